#include "dsp/SweepArrivalStep.h"
#include "dsp/SweepBackgroundStep.h"
#include "dsp/SweepCorrectionStep.h"
#include "dsp/SweepNoiseAllowanceStep.h"
#include "dsp/SweepPolarityStep.h"
#include "dsp/SweepSpectraStep.h"
#include "dsp/SweepWindowStep.h"

#include "dsp/Biquad.h"
#include "dsp/ChannelTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace
{
    constexpr double fs = 48000.0;

    /** A one-second sweep's impulse of a flat system delayed by @p delay samples (sign @p sign),
        with white noise of @p noiseRms added to the recording, pre-roll @p preRoll. */
    struct Recorded
    {
        LogSweep sweep { fs, 1000, 20.0, 20000.0 };
        std::vector<float> recording;
        SweepImpulse impulse;
        int preRoll = 4800;

        Recorded (int delay, float sign, float noiseRms, unsigned seed = 1)
        {
            const int length = preRoll + (int) sweep.sweep.size() + 9600;
            recording.assign ((size_t) length, 0.0f);
            for (size_t i = 0; i < sweep.sweep.size(); ++i)
                recording[(size_t) (preRoll + delay) + i] = sign * 0.5f * sweep.sweep[i];
            std::mt19937 random (seed);
            std::normal_distribution<float> gauss (0.0f, noiseRms);
            if (noiseRms > 0.0f)
                for (auto& x : recording)
                    x += gauss (random);
            impulse = SweepDsp::deconvolve (recording, sweep);
        }
    };

    /** The energy of the response window's fades over a stretch of @p length, per transform
        point (Parseval over the whole transform of @p n): what white noise of unit density
        keeps of its power per bin through that window. */
    double windowEnergy (size_t length, int n)
    {
        std::vector<float> window, phase;
        SweepSteps::windowedSpectrum (std::vector<float> (length, 1.0f), n, fs, window, phase);
        double energy = 0.0;
        for (size_t k = 0; k < window.size(); ++k)
            energy += (k == 0 || k + 1 == window.size() ? 1.0 : 2.0) * std::pow (10.0, window[k] / 10.0);
        return energy / n;
    }
}

// The arrival step finds a known delay, to a fraction of a sample, and says when only noise came.
TEST (SweepSteps, ArrivalReadsAKnownDelayAndNoiseAsNothing)
{
    const Recorded clean (240, 1.0f, 0.0f);
    const auto search = SweepSteps::arrivalSearch ((int) clean.recording.size(), clean.preRoll, (int) clean.sweep.sweep.size(), fs,
                                                   0.0f, false, 0.1);
    EXPECT_EQ (search.zeroDelay, clean.preRoll + (int) clean.sweep.sweep.size() - 1);
    EXPECT_NEAR (search.maxDelaySec, 0.1, 1.0e-9);
    const auto reading = SweepSteps::readArrival (clean.impulse.impulse, search, fs, 0.0f, 0.0f, 16.0f);
    ASSERT_TRUE (reading.arrival.found);
    EXPECT_FALSE (reading.noSignal);
    EXPECT_NEAR (reading.refined - search.zeroDelay, 240.0, 0.1);

    // A loopback searches the whole recording after the zero time.
    const auto whole = SweepSteps::arrivalSearch ((int) clean.recording.size(), clean.preRoll, (int) clean.sweep.sweep.size(), fs,
                                                  0.0f, true, 0.1);
    EXPECT_NEAR (whole.maxDelaySec, (double) ((int) clean.recording.size() - 1 - clean.preRoll) / fs, 1.0e-9);

    // Noise alone: nothing arrived.
    Recorded silent (0, 0.0f, 0.01f);
    const auto none = SweepSteps::readArrival (silent.impulse.impulse, search, fs, 0.0f, 0.0f, 16.0f);
    EXPECT_TRUE (none.noSignal);
}

// The polarity step reads each sign of a clean arrival surely, and two equal arrivals of
// opposite sign as a toss-up.
TEST (SweepSteps, PolarityOfOneArrivalAndOfTwoOppositeOnes)
{
    for (const float sign : { 1.0f, -1.0f })
    {
        const Recorded r (240, sign, 0.0f);
        const auto search = SweepSteps::arrivalSearch ((int) r.recording.size(), r.preRoll, (int) r.sweep.sweep.size(), fs, 0.0f, false, 0.1);
        const auto a = SweepSteps::readArrival (r.impulse.impulse, search, fs, 0.0f, 0.0f, 16.0f);
        const auto p = SweepSteps::polarityAtPeak (r.impulse.impulse, a.index, search.zeroDelay, fs, 0.0f, 0.0f,
                                                   ! a.arrival.inverted, a.arrival.found);
        EXPECT_EQ (p.positive, sign > 0.0f);
        EXPECT_GT (p.certainty, 0.5f);
    }

    auto h = Recorded (240, 1.0f, 0.0f).impulse.impulse;
    const auto second = Recorded (250, -1.0f, 0.0f).impulse.impulse;
    for (size_t i = 0; i < h.size() && i < second.size(); ++i)
        h[i] += second[i];
    const Recorded shape (240, 1.0f, 0.0f);
    const auto search = SweepSteps::arrivalSearch ((int) shape.recording.size(), shape.preRoll, (int) shape.sweep.sweep.size(), fs, 0.0f, false, 0.1);
    const auto a = SweepSteps::readArrival (h, search, fs, 0.0f, 0.0f, 16.0f);
    const auto p = SweepSteps::polarityAtPeak (h, a.index, search.zeroDelay, fs, 0.0f, 0.0f, ! a.arrival.inverted, a.arrival.found);
    EXPECT_LT (p.certainty, 0.25f);
}

// The window keeps the arrival whole: it opens before a slow rise and closes 250 ms after the peak.
TEST (SweepSteps, WindowOpensBeforeTheRiseAndClosesAfterThePeak)
{
    std::vector<float> h (48000, 0.0f);
    const int peak = 20000;
    // A low driver's lobe: rises over 10 ms to its peak.
    for (int i = peak - 480; i <= peak; ++i)
        h[(size_t) i] = (float) std::sin (0.5 * juce::MathConstants<double>::pi * (i - (peak - 480)) / 480.0);
    const LogSweep sweep (fs, 1000, 20.0, 20000.0);
    const auto window = SweepSteps::impulseWindow (h, peak, 0, fs, sweep);
    EXPECT_LE (window.start, peak - 480 - 240);     // 5 ms before the rise
    EXPECT_EQ (window.end, std::min (peak + 12000, (int) h.size()));
    EXPECT_LE (window.responseStart, window.start);
    EXPECT_GE (window.responseStart, peak - 6000);   // never past the 125 ms lead
}

// The sweep's own impulse divided by itself is a flat system's: one spike, and its spectrum
// reads flat through the correction, inside the sweep's range.
TEST (SweepSteps, CorrectionAndSpectraReadAFlatSystemFlat)
{
    const Recorded r (0, 1.0f, 0.0f);
    const int n = (int) r.impulse.impulse.size();
    const auto division = SweepSteps::sweepDivision (r.sweep, n);
    ASSERT_NE (division, nullptr);
    const auto divided = SweepSteps::dividedBySweep (r.impulse.impulse, *division);
    const int peak = (int) (std::max_element (divided.begin(), divided.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); })
                            - divided.begin());
    EXPECT_EQ (peak, r.preRoll + (int) r.sweep.sweep.size() - 1);

    const int lead = SweepSteps::responseLead (r.sweep, fs), after = 12000;
    std::vector<float> response (divided.begin() + peak - lead, divided.begin() + peak + after);
    const auto spectrum = SweepSteps::responseSpectrum (response, lead, (float) (lead * 1000.0 / fs), n, fs, &r.sweep);
    ASSERT_EQ ((int) spectrum.magDb.size(), n / 2 + 1);
    const double binHz = fs / n;
    for (const double hz : { 25.0, 63.0, 250.0, 1000.0, 4000.0, 16000.0 })
        EXPECT_NEAR (spectrum.magDb[(size_t) std::lround (hz / binHz)], 0.0, 0.1) << hz;
    EXPECT_TRUE (SweepSteps::responseSpectrum (response, lead, 0.0f, n - 1, fs, &r.sweep).magDb.empty());
}

// The noise allowance is nothing without noise, and covers at least the bias of noise as
// loud as the band (3 dB) where it is.
TEST (SweepSteps, NoiseAllowanceFollowsTheNoiseAgainstTheBand)
{
    std::vector<float> ir (4800, 0.0f);
    ir[240] = 1.0f;
    const int n = 65536;
    const std::vector<double> none (1025, 0.0);
    const auto quiet = SweepSteps::bandNoiseDoubtDb (ir, n, fs, 1.0, none);
    ASSERT_EQ (quiet.size(), isoThirdOctaveCentres().size());
    for (auto d : quiet)
        EXPECT_NEAR (d, 0.0f, 1.0e-3f);

    // White noise whose density equals the spike's flat power per bin: N = S in every band.
    const double energy = windowEnergy (ir.size(), n);
    std::vector<float> spike, unused;
    SweepSteps::windowedSpectrum (ir, n, fs, spike, unused);
    const double signalPerBin = std::pow (10.0, spike[1000] / 10.0);
    const std::vector<double> loud (1025, signalPerBin / energy);
    const auto doubt = SweepSteps::bandNoiseDoubtDb (ir, n, fs, 1.0, loud);
    for (size_t i = 0; i < doubt.size(); ++i)
        EXPECT_GE (doubt[i], 3.0f) << isoThirdOctaveCentres()[i];
}

// What a band reads already holds the noise: noise half as loud as the reading is as loud as
// the driver's own part, which it lifts by 3 dB (10·log10 2) at the least; a reading that is all
// noise cannot be read at all. The old allowance weighed the noise against the reading, so
// its bias never passed 3 dB however loud the noise (2.5 dB for a band 6.5 dB lifted).
TEST (SweepSteps, NoiseAllowanceWeighsTheNoiseAgainstTheDriversOwnPart)
{
    // Half a second of response and of noise, as a measurement holds them.
    std::vector<float> ir (24000, 0.0f);
    ir[240] = 1.0f;
    const int n = 65536;
    const double energy = windowEnergy (ir.size(), n);
    std::vector<float> spike, unused;
    SweepSteps::windowedSpectrum (ir, n, fs, spike, unused);
    const double readingPerBin = std::pow (10.0, spike[1000] / 10.0);

    struct Case
    {
        double noiseShare;   // of the band's reading
        float atLeastDb, atMostDb;
    };
    // From 1 kHz up a band holds enough values for the noise to be read closely.
    for (const auto& c : { Case { 0.5, 3.01f, 30.0f }, Case { 0.8, 6.99f, ChannelTarget::notMeasurableDb },
                           Case { 1.0, ChannelTarget::notMeasurableDb, ChannelTarget::notMeasurableDb } })
    {
        const std::vector<double> density (8193, c.noiseShare * readingPerBin / energy);
        const auto doubt = SweepSteps::bandNoiseDoubtDb (ir, n, fs, 1.0, density);
        ASSERT_EQ (doubt.size(), isoThirdOctaveCentres().size());
        for (size_t i = 0; i < doubt.size(); ++i)
            if (isoThirdOctaveCentres()[i] >= 1000.0f)
            {
                EXPECT_GE (doubt[i], c.atLeastDb) << c.noiseShare << " at " << isoThirdOctaveCentres()[i];
                EXPECT_LE (doubt[i], c.atMostDb) << c.noiseShare << " at " << isoThirdOctaveCentres()[i];
            }
    }
}

// The background before a sweep, over the whole band and between a driver's corners, against
// tones of known level: 0.1 at 60 Hz (-23.0 dBFS RMS) and 0.01 at 5 kHz (-43.0). Silence and a
// stretch too short to say read -200.
TEST (SweepSteps, BackgroundLevelOverTheBandAndBetweenItsCorners)
{
    constexpr double pi = 3.14159265358979323846;
    std::vector<float> noise ((size_t) (0.3 * fs));
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = (float) (0.1 * std::sin (2.0 * pi * 60.0 * (double) i / fs) + 0.01 * std::sin (2.0 * pi * 5000.0 * (double) i / fs));

    const double both = 10.0 * std::log10 (0.5 * 0.01 + 0.5 * 0.0001);
    struct Case { float low, high; double expected; };
    for (const auto& c : { Case { 20.0f, 200.0f, -23.01 }, Case { 1000.0f, 20000.0f, -43.01 }, Case { 0.0f, 0.0f, both },
                           Case { 150.0f, 8000.0f, -43.01 } })
    {
        const auto b = SweepSteps::backgroundLevel (noise, fs, c.low, c.high);
        EXPECT_NEAR (b.levelDbfs, both, 0.05) << c.low;
        EXPECT_NEAR (b.bandLevelDbfs, c.expected, 0.3) << c.low << " - " << c.high << " Hz";
    }

    EXPECT_EQ (SweepSteps::backgroundLevel (std::vector<float> (14400, 0.0f), fs, 20.0f, 200.0f).bandLevelDbfs, -200.0f);
    EXPECT_EQ (SweepSteps::backgroundLevel (std::vector<float> (100, 0.1f), fs, 20.0f, 200.0f).levelDbfs, -200.0f);
}

// A driver that plays one part of a sweep stands above the noise by its own level there,
// whatever the rest of the sweep did; a recording too short for the tail says nothing.
TEST (SweepSteps, SweepOverBackgroundTakesTheLoudestStretchOverTheTail)
{
    constexpr double pi = 3.14159265358979323846;
    const auto sweepLength = (size_t) fs;
    std::vector<float> recording (sweepLength + (size_t) (0.5 * fs));
    std::mt19937 random (7);
    std::normal_distribution<float> white (0.0f, 0.001f);   // -60 dBFS RMS throughout
    for (auto& v : recording)
        v = white (random);
    // A tone of 0.1 peak (-23 dBFS RMS) in the sweep's last tenth alone: 37 dB over the noise.
    for (size_t i = sweepLength * 9 / 10; i < sweepLength; ++i)
        recording[i] += (float) (0.1 * std::sin (2.0 * pi * 3000.0 * (double) i / fs));

    const auto over = SweepSteps::sweepOverBackgroundDb (recording, sweepLength, fs);
    ASSERT_TRUE (over.has_value());
    EXPECT_NEAR (*over, 20.0 * std::log10 (0.1 / std::sqrt (2.0) / 0.001), 0.3);

    recording.resize (sweepLength + 1000);
    EXPECT_FALSE (SweepSteps::sweepOverBackgroundDb (recording, sweepLength, fs).has_value());
    EXPECT_FALSE (SweepSteps::sweepOverBackgroundDb (std::vector<float> (recording.size(), 0.0f), sweepLength, fs).has_value());
}
