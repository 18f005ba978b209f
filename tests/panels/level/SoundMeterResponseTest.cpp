/*
 * Checks the arithmetic behind the sound meter's charts with hand-made data, needing no panel,
 * audio device or running analyser. Numbered choices become analyser settings, curves are smoothed
 * in place, an arrival is compared with a stored reference, and an analyser snapshot becomes
 * display curves. No state passes between the tests. Within the last one, a single Curves object
 * takes the same snapshot three times: refused at first, then with two pairs of smoothing and
 * offset.
 */
#include "panels/level/SoundMeterResponse.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    float power (float db) { return std::pow (10.0f, db / 10.0f); }
}

// The analyser's window after the peak is 85 % of a frame less the 5 ms before it,
// limited to 50 ... 3000 ms; the other settings follow the choices one to one.
TEST (SoundMeterResponse, AnalyserSettingsFromTheChoices)
{
    struct Case { int fftChoice; double rate; int order; float postMs; };
    // 4096 samples at 48 kHz last 85.33 ms: 0.85 x 85.33 - 5 = 67.53. At 96 kHz the same sum gives
    // 31.27, raised to 50; 65536 samples at 8 kHz exceed the upper limit. Choice 9 lies past the
    // list and reads as 5.
    for (const auto& c : { Case { 1, 48000.0, 12, 67.53f }, Case { 2, 48000.0, 13, 140.07f },
                           Case { 3, 48000.0, 14, 285.13f }, Case { 4, 48000.0, 15, 575.27f },
                           Case { 5, 48000.0, 16, 1155.53f }, Case { 5, 8000.0, 16, 3000.0f },
                           Case { 1, 96000.0, 12, 50.0f }, Case { 9, 48000.0, 16, 1155.53f } })
    {
        const auto s = SoundMeterResponse::analyserSettings (c.fftChoice, 1, 1, c.rate);
        EXPECT_EQ (s.fftOrder, c.order);
        EXPECT_NEAR (s.irPostMs, c.postMs, 0.01f) << c.fftChoice << " at " << c.rate;
        EXPECT_EQ (s.irPreMs, 5.0f);
        EXPECT_EQ (s.minFrames, 20);
    }
    EXPECT_EQ (SoundMeterResponse::analyserSettings (3, 1, 1, 48000.0).averaging, 0.96f);
    EXPECT_EQ (SoundMeterResponse::analyserSettings (3, 2, 1, 48000.0).averaging, 0.78f);
    EXPECT_EQ (SoundMeterResponse::analyserSettings (3, 3, 1, 48000.0).averaging, 0.65f);
    // Ids outside 1 ... 4 take the nearest valid window: 0 gives type 0, 7 gives type 3.
    for (int id : { 0, 1, 2, 3, 4, 7 })
        EXPECT_EQ (SoundMeterResponse::analyserSettings (3, 1, id, 48000.0).windowType, std::clamp (id, 1, 4) - 1);
}

// Mean power over ±1/(2 ppo) octave: at 1/12 octave bin 1 stands alone, bin 8 spans bins
// 7 and 8, bin 0 copies bin 1; a flat curve stays flat and "ppo:off" changes nothing.
TEST (SoundMeterResponse, PowerSmoothingPerPointsPerOctave)
{
    EXPECT_EQ (SoundMeterResponse::pointsPerOctave (1), 0);
    EXPECT_EQ (SoundMeterResponse::pointsPerOctave (2), 6);
    EXPECT_EQ (SoundMeterResponse::pointsPerOctave (3), 12);
    EXPECT_EQ (SoundMeterResponse::pointsPerOctave (4), 24);

    std::vector<float> m (64);
    // Neighbouring bins differ by 4 or 7 dB, so a band one bin too wide or narrow shows in the
    // mean.
    for (size_t i = 0; i < m.size(); ++i)
        m[i] = (float) ((i * 7) % 11) - 20.0f;
    const auto original = m;
    SoundMeterResponse::smoothMagnitude (m, 12);
    EXPECT_EQ (m[1], original[1]);
    EXPECT_EQ (m[0], m[1]);
    EXPECT_NEAR (m[8], 10.0f * std::log10 ((power (original[7]) + power (original[8])) / 2.0f), 1e-4f);
    // 1/6 octave about bin 48: bins 45 ... 50.
    auto six = original;
    // Half the width is a factor of 2^(1/12) = 1.0595: 48 / 1.0595 = 45.3 and 48 x 1.0595 = 50.9,
    // both cut to whole bins.
    SoundMeterResponse::smoothMagnitude (six, 6);
    float sum = 0.0f;
    for (int k = 45; k <= 50; ++k)
        sum += power (original[(size_t) k]);
    EXPECT_NEAR (six[48], 10.0f * std::log10 (sum / 6.0f), 1e-4f);

    std::vector<float> flat (200, -12.0f);
    SoundMeterResponse::smoothMagnitude (flat, 24);
    for (float v : flat)
        ASSERT_NEAR (v, -12.0f, 1e-4f);

    auto off = original;
    SoundMeterResponse::smoothMagnitude (off, 0);
    EXPECT_EQ (off, original);
}

TEST (SoundMeterResponse, DelayCheckAgainstAStoredReference)
{
    struct Case { float delay; const char* text; juce::uint32 colour; };
    // As floats, 5.1 - 5.0 is 0.0999999, so a plain comparison with 0.1f would leave the last two
    // cases green.
    for (const auto& c : { Case { 5.0f, "+0.00 ms", 0xff34d399 }, Case { 5.05f, "+0.05 ms", 0xff34d399 },
                           Case { 5.25f, "+0.25 ms", 0xfffbbf24 }, Case { 4.75f, "-0.25 ms", 0xfff87171 },
                           Case { 5.1f, "+0.10 ms", 0xfffbbf24 }, Case { 4.9f, "-0.10 ms", 0xfff87171 } })
    {
        const auto check = SoundMeterResponse::delayCheck (c.delay, 5.0f);
        EXPECT_EQ (check.text, c.text) << c.delay;
        EXPECT_EQ (check.colour, c.colour) << c.delay;
    }
    // A negative reference means none is stored.
    EXPECT_EQ (SoundMeterResponse::delayCheck (5.0f, -1.0f).text, "---");
}

// An invalid result changes nothing; a magnitude offset counts from 0.001 dB; the
// arrival's linear phase comes out with "ppo:off".
TEST (SoundMeterResponse, ResultProcessing)
{
    SoundMeterResponse::Curves curves;
    TransferFunctionAnalyser::Snapshot r;
    r.magnitudeDb.assign (1025, -6.0f);
    r.impulse = { 0.0f, 1.0f };
    // The snapshot already holds curves; only its valid flag, still unset, keeps them out.
    EXPECT_FALSE (curves.take (r, 0, 0.0f, 48000.0));
    EXPECT_TRUE (curves.magnitudeDb.empty());

    // A pure delay of 10 samples (0.2083 ms): its phase is -360 f t.
    const double fs = 48000.0, delayMs = 10.0 * 1000.0 / fs;
    r.valid = true;
    r.peakMs = (float) delayMs;
    r.delayMs = (float) delayMs;
    r.phaseDeg.resize (1025);
    for (size_t k = 0; k < r.phaseDeg.size(); ++k)
    {
        // 1025 bins come from a 2048-point frame, so the phase falls 1.758° per bin; bin 150, at
        // -263.7°, wraps to 96.3°.
        const double f = (double) k * fs / 2048.0;
        r.phaseDeg[k] = (float) std::remainder (-360.0 * f * delayMs / 1000.0, 360.0);
    }
    r.coherence.assign (1025, 1.0f);

    ASSERT_TRUE (curves.take (r, 0, 0.0005f, fs));
    EXPECT_EQ (curves.magnitudeDb[100], -6.0f);
    for (size_t k = 0; k < curves.phaseDeg.size(); k += 50)
        ASSERT_NEAR (curves.phaseDeg[k], 0.0f, 0.05f) << k;
    // Smoothing leaves a flat curve alone, so the change is the offset's, counted from the
    // snapshot's -6 dB.
    ASSERT_TRUE (curves.take (r, 12, 0.002f, fs));
    EXPECT_NEAR (curves.magnitudeDb[100], -5.998f, 1e-4f);
    EXPECT_EQ (curves.delayMs, (float) delayMs);
}
