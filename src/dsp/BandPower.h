#pragma once

#include <vector>

/** Running sums of the bin powers of a dB spectrum on FFT bins, for the power of any
    stretch of them: bin k counts as covering k - 0.5 … k + 0.5 (in bins), and an edge inside
    a bin takes its share of that bin, so a band's power does not step where it gains a bin. */
class BinPowerSums
{
public:
    explicit BinPowerSums (const std::vector<float>& spectrumDb);

    /** The power from position @p from to position @p to, in bins (clamped to the
        spectrum; 0 when to is not above from). */
    double between (double from, double to) const;

    int size() const noexcept { return (int) prefix.size() - 1; }

private:
    double below (double position) const;

    std::vector<double> prefix;  // prefix[k] = power of bins 0 … k-1
};

/** Fractional-octave band power of a dB spectrum on FFT bins (n values evenly spaced from
    0 Hz, each the power of its bin, as the spectrum analyser gives them): every bin from 1
    on becomes the total power of the band widthOctaves wide centred on it (BinPowerSums).
    This is what a fractional-octave analyser shows, so pink noise reads flat and a steady
    tone reads its own power; the mean-power smoothing (smoothSpectrum) instead falls 3 dB
    per octave on pink noise. A band narrower than a bin (a narrow band at the lowest
    frequencies) holds its share of the bin's power; a tone whose window lobe (about four
    bins) is wider than the band reads up to 3 dB low there. Bin 0 keeps its value. Nothing
    happens for a width of 0 or less or fewer than 4 bins. */
void bandPowerSpectrum (std::vector<float>& spectrumDb, float widthOctaves);

/** The power of the band @p widthOctaves wide centred on each of @p frequencies (Hz), in
    dB, from a dB spectrum on FFT bins at @p sampleRate (BinPowerSums: an edge inside a bin
    takes its share). Linear in the bins' powers, so the power mean of many frames' levels
    is the level of their mean spectrum. Empty for fewer than 4 bins, a sample rate of 0 or
    less or a width of 0 or less. */
std::vector<float> bandPowerAt (const std::vector<float>& spectrumDb, double sampleRate,
                                const std::vector<float>& frequencies, float widthOctaves);
