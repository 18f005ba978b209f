/*
 * Computes harmonic and intermodulation distortion from a block of samples. Both analyses take a
 * windowed spectrum, check that the main tone stands clear of the noise, then add up narrow bands
 * around the expected components and relate them to that tone. An analysis that cannot go on
 * returns early, and resultText turns its status into a message. The functions keep no state of
 * their own between calls.
 */
#include "panels/acoustics/ThdMeasurement.h"

#include "dsp/FftCache.h"

#include <algorithm>
#include <cmath>

namespace ThdMeasurement
{
namespace
{
    juce::String korean (const char* text) { return juce::String::fromUTF8 (text); }

    struct Band
    {
        // The default is an empty range, so loops from lo to hi do nothing.
        int lo = 1, hi = 0;
    };

    Band bandAround (const std::vector<float>& mag, double freqHz, double binWidthHz)
    {
        Band b;
        if (mag.size() < 2 || ! (binWidthHz > 0.0))
            return b;
        const int last = (int) mag.size() - 1;
        const int centre = (int) std::lround (freqHz / binWidthHz);
        // Half width is 0.5 % of the frequency but at least 2 bins. For 1000 Hz and bins of 1.465
        // Hz, centre is 683 and half is 4, giving bins 679 to 687. A band wholly above the
        // spectrum ends up with lo > hi.
        const int half = std::max (2, (int) std::ceil (freqHz * 0.005 / binWidthHz));
        b.lo = std::max (1, centre - half);
        b.hi = std::min (centre + half, last);
        return b;
    }

    constexpr float noiseMargin = 4.0f;   // 12 dB

    /** Median of the spectrum's bins: the noise level of one bin, untouched by a few lines. */
    float medianBin (const std::vector<float>& mag)
    {
        if (mag.size() < 3)
            return 0.0f;
        // Bin 0 is left out so that a DC offset does not count. The copy is needed because
        // nth_element reorders its input.
        std::vector<float> v (mag.begin() + 1, mag.end());
        auto mid = v.begin() + (std::ptrdiff_t) (v.size() / 2);
        std::nth_element (v.begin(), mid, v.end());
        return *mid;
    }

    // The small offset turns a ratio of zero into -240 dB instead of minus infinity.
    float levelDb (float ratio) { return (float) (20.0 * std::log10 ((double) ratio + 1.0e-12)); }
}

float levelForId (int id) noexcept
{
    static constexpr float levels[] { 0.5f, 0.25f, 0.125f, 0.063f };
    return levels[juce::jlimit (1, 4, id) - 1];
}

std::vector<float> spectrum (const float* samples, int count)
{
    if (samples == nullptr || count < 2)
        return {};
    // Rounds up to a power of two and pads with zeros: 24000 samples use a transform of 32768. The
    // transform works in place and needs twice that many floats.
    const int order = (int) std::ceil (std::log2 ((double) count));
    const int size = 1 << order;
    std::vector<float> buffer ((size_t) size * 2, 0.0f);
    const float twoPi = juce::MathConstants<float>::twoPi;
    for (int i = 0; i < count; ++i)
        buffer[(size_t) i] = samples[i] * 0.5f * (1.0f - std::cos (twoPi * (float) i / (float) count));
    cachedFft (order).performRealOnlyForwardTransform (buffer.data(), false);

    std::vector<float> mag ((size_t) size / 2 + 1);
    // Scaled by the real sample count, not the padded size. The window's constant gain cancels
    // when one band is divided by another.
    for (size_t k = 0; k < mag.size(); ++k)
        mag[k] = std::sqrt (buffer[2 * k] * buffer[2 * k] + buffer[2 * k + 1] * buffer[2 * k + 1]) * 2.0f / (float) count;
    return mag;
}

float bandAmplitude (const std::vector<float>& mag, double freqHz, double binWidthHz)
{
    const auto b = bandAround (mag, freqHz, binWidthHz);
    double sum = 0.0;
    for (int k = b.lo; k <= b.hi; ++k)
        sum += (double) mag[(size_t) k] * mag[(size_t) k];
    return (float) std::sqrt (sum);
}

float bandNoise (const std::vector<float>& mag, double freqHz, double binWidthHz)
{
    const auto b = bandAround (mag, freqHz, binWidthHz);
    // Noise adds by power, so it grows with the root of the band width. For 9 bins it is 3
    // medians, and the tone must reach 4 times that, or 12 medians.
    return b.lo > b.hi ? 0.0f : medianBin (mag) * std::sqrt ((float) (b.hi - b.lo + 1));
}

Analysis analyseThd (const std::vector<float>& samples, double toneHz, double sampleRate)
{
    Analysis a;
    const auto mag = spectrum (samples.data(), (int) samples.size());
    if (mag.empty() || ! (sampleRate > 0.0))
        return a;
    const double df = sampleRate / (double) ((mag.size() - 1) * 2);

    const float fundamental = bandAmplitude (mag, toneHz, df);
    // The absolute floor catches silence, where the noise is zero too and the ratio below would
    // divide by zero.
    if (fundamental < 1.0e-9f || fundamental < noiseMargin * bandNoise (mag, toneHz, df))
        return a;

    double sum = 0.0;
    for (int j = 2; j <= 10; ++j)
    {
        const double f = j * toneHz;
        // Harmonics end at half the sample rate. At 48 kHz a 9 kHz tone keeps only its second, and
        // a 13 kHz tone has none, which gives noComponent.
        if (f > sampleRate / 2.0)
            break;
        const float amp = bandAmplitude (mag, f, df);
        const float ratio = amp / fundamental;
        a.bars.push_back ({ j, (float) f, amp, levelDb (ratio), 100.0f * ratio });
        sum += (double) amp * amp;
    }
    if (a.bars.empty())
    {
        a.status = Status::noComponent;
        return a;
    }
    // Components add by power: harmonics of 3 % and 4 % total 5 %.
    a.totalPct = (float) (100.0 * std::sqrt (sum) / fundamental);
    a.status = Status::measured;
    return a;
}

Analysis analyseImd (const std::vector<float>& samples, double highHz, double lowHz, double sampleRate)
{
    Analysis a;
    const auto mag = spectrum (samples.data(), (int) samples.size());
    if (mag.empty() || ! (sampleRate > 0.0))
        return a;
    const double df = sampleRate / (double) ((mag.size() - 1) * 2);

    const float carrier = bandAmplitude (mag, highHz, df);
    if (carrier < 1.0e-9f || carrier < noiseMargin * bandNoise (mag, highHz, df))
        return a;

    double sum = 0.0;
    bool anySideband = false;
    for (int k = 1; k <= 4; ++k)
    {
        const double upper = highHz + k * lowHz, lower = highHz - k * lowHz;
        // A sideband outside the usable range counts as zero, but its bar remains, so there are
        // four bars. With tones of 100 and 60 Hz the lower side exists at 40 Hz for k = 1 and is
        // skipped from k = 2 on.
        const float u = upper < sampleRate / 2.0 ? bandAmplitude (mag, upper, df) : 0.0f;
        const float l = lower > 20.0 ? bandAmplitude (mag, lower, df) : 0.0f;
        anySideband = anySideband || upper < sampleRate / 2.0 || lower > 20.0;
        const float s = std::sqrt (u * u + l * l);
        const float ratio = s / carrier;
        a.bars.push_back ({ k, (float) upper, s, levelDb (ratio), 100.0f * ratio });
        sum += (double) s * s;
    }
    a.totalPct = (float) (100.0 * std::sqrt (sum) / carrier);
    a.status = anySideband ? Status::measured : Status::noComponent;
    return a;
}

juce::String resultText (const Analysis& a, bool imd)
{
    if (a.status == Status::toneBelowNoise)
        return imd ? korean ("IMD 측정 불가 — 고음 톤이 잡음보다 충분히 크지 않습니다. 레벨과 마이크 입력을 확인하세요.")
                   : korean ("THD 측정 불가 — 기본파가 잡음보다 충분히 크지 않습니다. 레벨과 마이크 입력을 확인하세요.");
    if (a.status == Status::noComponent)
        return imd ? korean ("IMD 측정 불가 — 측정할 수 있는 측대파가 없습니다. 주파수를 바꾸세요.")
                   : korean ("THD 측정 불가 — 2차 고조파가 나이퀴스트 주파수를 넘습니다. 톤 주파수를 낮추세요.");

    // The same total in decibels: 1 % reads -40.0 dB.
    const auto db = juce::String (20.0 * std::log10 (a.totalPct / 100.0 + 1.0e-12), 1);
    return (imd ? "IMD(SMPTE) = " : "THD = ") + juce::String (a.totalPct, 3) + "%  |  " + db + " dB";
}
}
