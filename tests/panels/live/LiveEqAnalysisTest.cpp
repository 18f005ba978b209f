#include "panels/live/LiveEqAnalysis.h"
#include "dsp/BandPower.h"
#include "dsp/SpectrumSmoothing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace LiveEqAnalysis;

namespace
{
    constexpr double fs = 48000.0;
    constexpr int bins = 8193;
    constexpr double df = fs / 16384.0;

    const Target flatTarget { { 20.0f, 20000.0f }, { 0.0f, 0.0f } };

    int bandIndex (float hz)
    {
        const auto& fc = bandCentres();
        return (int) (std::find (fc.begin(), fc.end(), hz) - fc.begin());
    }

    /** 0 dB everywhere, plus @p db on the bins that only the 1 kHz third octave reads
        (above the 800 Hz band's top, below the 1250 Hz band's bottom). */
    std::vector<float> bumpAt1k (float db, float base = 0.0f)
    {
        std::vector<float> x (bins, base);
        for (int k = (int) std::ceil (800.0 * 1.1225 / df) + 1; k < (int) std::floor (1250.0 * 0.8909 / df); ++k)
            x[(size_t) k] += db;
        return x;
    }
}

TEST (LiveEqAnalysis, StepBandGainAndCorrection)
{
    const struct { float gain, change, expected; } steps[] {
        { 2.5f, 1.5f, 3.0f },     // a raise stops at +3 dB
        { 3.0f, 1.5f, 3.0f },     // at +3 dB never raised further
        { 4.0f, 1.0f, 4.0f },
        { -11.5f, -1.5f, -12.0f },
        { 5.0f, -1.5f, 3.5f },
        { -2.0f, 1.5f, -0.5f },
    };
    for (const auto& s : steps)
        EXPECT_FLOAT_EQ (stepBandGain (s.gain, s.change), s.expected) << s.gain << " " << s.change;

    const struct { float deviation, correction; } corrections[] {
        { 5.0f, -1.5f }, { 1.0f, -0.7f }, { 0.7f, 0.0f }, { -0.79f, 0.0f }, { -4.0f, 1.5f }, { -2.0f, 1.4f },
    };
    for (const auto& c : corrections)
        EXPECT_FLOAT_EQ (correctionFor (c.deviation), c.correction) << c.deviation;
}

TEST (LiveEqAnalysis, BandLevelsAndDeviations)
{
    EXPECT_NEAR (thirdOctaveLevel (std::vector<float> (bins, -10.0f), df, 1000.0f), -10.0f, 1e-4);
    EXPECT_FLOAT_EQ (thirdOctaveLevel ({}, df, 1000.0f), -200.0f);
    EXPECT_FLOAT_EQ (thirdOctaveLevel ({ 0.0f, 0.0f }, 0.0, 1000.0f), -200.0f);

    // Without a target a flat spectrum is equally loud up to 2 kHz and increasingly too
    // loud above, 3 dB per octave.
    const auto flat = bandDeviations (std::vector<float> (bins, -30.0f), df, Target {});
    const float at2k = flat[(size_t) bandIndex (2000.0f)];
    for (float hz : { 20.0f, 100.0f, 1000.0f })
        EXPECT_NEAR (flat[(size_t) bandIndex (hz)], at2k, 1e-3) << hz;
    EXPECT_NEAR (flat[(size_t) bandIndex (4000.0f)] - at2k, 3.0f, 1e-3);
    EXPECT_NEAR (flat[(size_t) bandIndex (16000.0f)] - at2k, 9.0f, 1e-3);

    // A bump is found in its band; the overall level never matters.
    const auto bump = bandDeviations (bumpAt1k (10.0f), df, flatTarget);
    const auto louder = bandDeviations (bumpAt1k (10.0f, 25.0f), df, flatTarget);
    for (int i = 0; i < numBands; ++i)
    {
        EXPECT_NEAR (bump[(size_t) i], louder[(size_t) i], 1e-3) << i;
        if (i != bandIndex (1000.0f))
        {
            EXPECT_LT (std::abs (bump[(size_t) i]), 0.8f) << i;
        }
    }
    EXPECT_GT (bump[(size_t) bandIndex (1000.0f)], 5.0f);

    EXPECT_EQ (bandDeviations ({ 1.0f, 2.0f, 3.0f }, df, flatTarget), Gains {});
}

TEST (LiveEqAnalysis, SmoothingIsThePowerMeanOfTheOctaveWindow)
{
    std::vector<float> x (bins, 0.0f);
    const int spike = 2000;
    x[(size_t) spike] = 30.0f;
    auto smoothed = x;
    smoothSpectrum (smoothed, fs, 1.0f / 3.0f);

    // The spike's own bin averages the spike's power with that of its window.
    const int lo = (int) (std::pow (2.0, -1.0 / 6.0) * spike), hi = (int) (std::pow (2.0, 1.0 / 6.0) * spike);
    const double m = hi - lo + 1;
    EXPECT_NEAR (smoothed[(size_t) spike], 10.0 * std::log10 ((1000.0 + (m - 1.0)) / m), 1e-3);
    EXPECT_NEAR (smoothed[100], 0.0f, 1e-4);   // far from the spike
    EXPECT_EQ (smoothed[0], x[0]);

    for (float width : { 0.0f, -1.0f })
    {
        auto same = x;
        smoothSpectrum (same, fs, width);
        EXPECT_EQ (same, x);
    }
    std::vector<float> shortOne { 1.0f, 30.0f, 2.0f };
    smoothSpectrum (shortOne, fs, 1.0f);
    EXPECT_EQ (shortOne, (std::vector<float> { 1.0f, 30.0f, 2.0f }));
}

TEST (LiveEqAnalysis, DisplayGridAndMicLevel)
{
    const auto empty = resampleToDisplayGrid ({}, fs);
    ASSERT_EQ (empty.size(), 100u);
    EXPECT_EQ (empty, std::vector<float> (100, -200.0f));
    for (float v : resampleToDisplayGrid (std::vector<float> (bins, -42.0f), fs))
        EXPECT_NEAR (v, -42.0f, 1e-3);

    // 3379 bins of -20 dB lie between 100 Hz and 10 kHz at 48 kHz / 16384.
    EXPECT_NEAR (micLevelDb (std::vector<float> (bins, -20.0f), fs), 10.0 * std::log10 (3379.0) - 20.0, 1e-3);
    EXPECT_FLOAT_EQ (micLevelDb ({}, fs), -120.0f);
}

// The ceilings stand for the drawn microphone curve at rest: no point of the curve the
// panel would draw (band powers at the chosen width, then the display grid) may lie above
// its ceiling, for noise of any tilt, a tone, a loud bin 0, wild random levels, short
// spectra and the FFT's own bins (width 0). Background-like pink noise that draws below
// -90 dB must get ceilings below -90 dB too, or the panel at rest would never save work.
TEST (LiveEqAnalysis, DisplayGridCeilingsBoundTheDrawnCurve)
{
    std::mt19937 random (7);
    std::exponential_distribution<double> chiSquare (1.0);
    std::uniform_real_distribution<double> anyLevel (-160.0, 10.0);
    const auto spectrum = [&] (int kind, int n, double rate)
    {
        std::vector<float> x ((size_t) n);
        for (int k = 0; k < n; ++k)
        {
            const double hz = std::max (1, k) * rate / (2.0 * (n - 1));
            const double tilt = kind == 1 ? 0.0 : -10.0 * std::log10 (hz / 1000.0);
            x[(size_t) k] = kind == 3 ? (float) anyLevel (random)
                                      : (float) (-110.0 + tilt + 10.0 * std::log10 (chiSquare (random)));
        }
        if (kind == 2)
            x[0] = 0.0f;
        if (kind == 4)
            x[(size_t) n / 3] = -6.0f;
        return x;
    };

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int n : { bins, 4097, 65, 5 })
            for (const float width : { 1.0f / 3.0f, 1.0f / 6.0f, 1.0f / 24.0f, 0.0f })
                for (int kind = 0; kind < 5; ++kind)
                {
                    const auto x = spectrum (kind, n, rate);
                    auto bands = x;
                    bandPowerSpectrum (bands, width);
                    const auto drawn = resampleToDisplayGrid (bands, rate);
                    std::vector<double> power;
                    binPowers (x, power);
                    const auto ceilings = displayGridCeilings (power, rate, width);
                    ASSERT_EQ (ceilings.size(), drawn.size());
                    for (size_t i = 0; i < drawn.size(); ++i)
                        ASSERT_LE (drawn[i], ceilings[i]) << rate << " " << n << " " << width << " " << kind << " " << i;
                }

    // Pink background noise at about -80 dB over 100 Hz to 10 kHz.
    auto pink = spectrum (0, bins, fs);
    for (auto& v : pink)
        v -= 2.0f;
    std::vector<double> power;
    binPowers (pink, power);
    ASSERT_NEAR (micLevelDbOfPowers (power, fs), -80.0f, 1.5f);
    EXPECT_NEAR (micLevelDbOfPowers (power, fs), micLevelDb (pink, fs), 1e-4);
    const auto ceilings = displayGridCeilings (power, fs, 1.0f / 6.0f);
    EXPECT_LT (*std::max_element (ceilings.begin(), ceilings.end()), -90.0f);
    EXPECT_EQ (displayGridCeilings ({}, fs, 1.0f / 6.0f), std::vector<float> (100, -200.0f));
}

TEST (LiveEqAnalysis, BackgroundGatesTheBands)
{
    Background background;
    const std::vector<float> noise (bins, -60.0f);
    EXPECT_TRUE (background.bandAbove (std::vector<float> (bins, -55.0f), df, 1000.0f));   // no frames yet
    for (int i = 0; i < 10; ++i)
        background.add (noise);
    EXPECT_EQ (background.frames, 10);
    EXPECT_NEAR (background.levelDb (500), -60.0f, 1e-3);
    EXPECT_FALSE (background.bandAbove (std::vector<float> (bins, -51.0f), df, 1000.0f));
    EXPECT_TRUE (background.bandAbove (std::vector<float> (bins, -50.0f), df, 1000.0f));
    EXPECT_TRUE (background.bandAbove (std::vector<float> (100, -70.0f), df, 1000.0f));     // another length

    // The power average: one frame 10 dB louder moves the estimate by 10 log10(0.9 + 0.1 x 10).
    background.add (std::vector<float> (bins, -50.0f));
    EXPECT_NEAR (background.levelDb (500), -60.0f + 10.0f * std::log10 (1.9f), 1e-3);
    background.add (std::vector<float> (10, 0.0f));
    EXPECT_EQ (background.frames, 1);
}

TEST (LiveEqAnalysis, TransferFunctionStepIsWeightedByCoherence)
{
    const int band = bandIndex (1000.0f);
    const auto mag = bumpAt1k (10.0f, -12.0f);
    const struct { float coherence, change; } cases[] {
        { 1.0f, -1.5f }, { 0.7f, -1.5f }, { 0.5f, -0.75f }, { 0.3f, 0.0f }, { 0.1f, 0.0f },
    };
    for (const auto& c : cases)
    {
        Gains gains {};
        const bool changed = transferFunctionStep (gains, mag, std::vector<float> (bins, c.coherence), fs, flatTarget);
        EXPECT_EQ (changed, c.change != 0.0f) << c.coherence;
        EXPECT_NEAR (gains[(size_t) band], c.change, 1e-5) << c.coherence;
        for (int i = 0; i < numBands; ++i)
            if (i != band)
            {
                EXPECT_EQ (gains[(size_t) i], 0.0f) << i;
            }
    }
}

TEST (LiveEqAnalysis, SpectrumStepCorrectsAndPullsNeighbours)
{
    const int band = bandIndex (1000.0f);
    const std::vector<float> source (bins, -40.0f);
    Background background;

    Gains gains {};
    ASSERT_TRUE (spectrumStep (gains, bumpAt1k (10.0f, -40.0f), source, df, flatTarget, background));
    // -1.5 dB at the band, then 15 % of the way to its neighbours' mean, which pulls them too.
    EXPECT_NEAR (gains[(size_t) band], -1.5f + 0.15f * 1.5f, 1e-5);
    EXPECT_NEAR (gains[(size_t) band - 1], 0.15f * -0.75f, 1e-5);
    EXPECT_NEAR (gains[(size_t) band + 1], 0.15f * -0.75f, 1e-5);
    EXPECT_EQ (gains[0], 0.0f);

    // A played signal that never exceeds -80 dB changes nothing.
    Gains quiet {};
    EXPECT_FALSE (spectrumStep (quiet, bumpAt1k (10.0f, -90.0f), std::vector<float> (bins, -85.0f), df, flatTarget,
                               background));
    EXPECT_EQ (quiet, Gains {});

    // Within 10 dB of the background the band is left alone.
    for (int i = 0; i < 10; ++i)
        background.add (bumpAt1k (1.0f, -49.0f));
    Gains masked {};
    EXPECT_FALSE (spectrumStep (masked, bumpAt1k (10.0f, -40.0f), source, df, flatTarget, background));
    EXPECT_EQ (masked, Gains {});
}

// The target is drawn at the offset the deviations remove: a spectrum that is the target
// plus a level reads that level, and the gap between a band's level and the drawn target
// is the band's deviation.
TEST (LiveEqAnalysis, TargetIsDrawnAtTheOffsetTheDeviationsUse)
{
    const Target sloped { { 20.0f, 1000.0f, 20000.0f }, { 4.0f, 0.0f, -6.0f } };
    for (float level : { -60.0f, 0.0f, 35.0f })
    {
        std::vector<float> onTarget (bins);
        for (int k = 0; k < bins; ++k)
            onTarget[(size_t) k] = level + sloped.at ((float) (k * df));
        EXPECT_NEAR (targetOffsetDb (onTarget, df, sloped), level, 0.05f);

        const auto bumped = bumpAt1k (8.0f, level);
        const auto drawn = placeTarget (bumped, df, flatTarget);
        const auto d = bandDeviations (bumped, df, flatTarget);
        const int band = bandIndex (1000.0f);
        ASSERT_EQ (drawn.size(), 2u);
        EXPECT_NEAR (thirdOctaveLevel (bumped, df, 1000.0f) - drawn[0], d[(size_t) band], 1e-3f) << level;
    }
    EXPECT_EQ (targetOffsetDb ({ 1.0f, 2.0f }, df, flatTarget), 0.0f);
}

// The automatic EQ takes microphone minus played signal, so how the spectra are shown
// cannot move it: with a +6 dB bump at 1 kHz and a 4 dB dip at 250 Hz in the path, it
// settles on the same gains whether the played signal is white or pink, and whether the
// spectra are the analyser's bins or band power; those gains undo the path.
TEST (LiveEqAnalysis, CorrectionConvergesToTheSameGainsWhateverTheSpectraShow)
{
    const auto path = [] (double hz)
    {
        const double a = std::log2 (hz / 1000.0) / 0.3, b = std::log2 (hz / 250.0) / 0.5;
        return 6.0 * std::exp (-a * a) - 4.0 * std::exp (-b * b);
    };
    // Each band's gain over its own third octave, as a graphic EQ of narrow bands would.
    const auto eqAt = [] (const Gains& g, double hz)
    {
        const auto& fc = bandCentres();
        int best = 0;
        for (int i = 1; i < numBands; ++i)
            if (std::abs (std::log (hz / fc[(size_t) i])) < std::abs (std::log (hz / fc[(size_t) best])))
                best = i;
        return (double) g[(size_t) best];
    };

    const auto settle = [&] (bool pink, bool asBandPower)
    {
        Gains gains {};
        const Background background;
        for (int step = 0; step < 40; ++step)
        {
            std::vector<float> source (bins), mic (bins);
            for (int k = 1; k < bins; ++k)
            {
                const double hz = k * df;
                source[(size_t) k] = (float) (-40.0 - (pink ? 10.0 * std::log10 (hz / 1000.0) : 0.0));
                mic[(size_t) k] = (float) (source[(size_t) k] + path (hz) + eqAt (gains, hz));
            }
            source[0] = mic[0] = -200.0f;
            if (asBandPower)
            {
                bandPowerSpectrum (source, 1.0f / 6.0f);
                bandPowerSpectrum (mic, 1.0f / 6.0f);
            }
            spectrumStep (gains, mic, source, df, flatTarget, background);
        }
        return gains;
    };

    const auto white = settle (false, false);
    EXPECT_LT (white[(size_t) bandIndex (1000.0f)], -3.0f);
    EXPECT_GT (white[(size_t) bandIndex (250.0f)], 1.5f);
    // Pink bins give exactly the white result; band power smooths the path a little within
    // each band, so it may stop on the other side of the 0.8 dB dead band, never further.
    for (const auto& [pink, asBandPower] : { std::pair { true, false }, std::pair { true, true }, std::pair { false, true } })
    {
        const auto other = settle (pink, asBandPower);
        for (int i = 0; i < numBands; ++i)
            EXPECT_NEAR (other[(size_t) i], white[(size_t) i], asBandPower ? 0.8f : 0.01f)
                << "pink " << pink << ", band power " << asBandPower << ", band " << i;
    }
}

TEST (LiveEqAnalysis, SourceHistoryDelaysThePlayedSignal)
{
    SourceHistory history;
    const std::vector<float>* picked = nullptr;
    for (int t = 0; t <= 330; t += 33)
        picked = &history.addAndPick (t, { (float) t }, 100);
    EXPECT_EQ ((*picked)[0], 198.0f);   // the newest frame at least 100 ms old

    EXPECT_EQ (history.addAndPick (363, { 363.0f }, 0)[0], 363.0f);
    history.addAndPick (800, { 800.0f }, 300);
    EXPECT_EQ (history.frames.size(), 1u);      // older than 400 ms: gone

    history.clear();
    EXPECT_EQ (history.addAndPick (900, { 900.0f }, 300)[0], 900.0f);   // nothing old enough yet
}
