/*
 * Checks the calculations and Korean texts behind a live spectrum panel: the 480-point log grid,
 * smoothing, octave bands, NC rating, level history, running average, target deviation, advice and
 * gauge readings. Synthetic tones, noise and shaped curves go in, and results are compared with
 * closed-form values, sums recomputed from scratch or a table read from disk. The band tests take
 * their spectra from the real analyser through analysedSpectrum; the deviation tests mostly build
 * grid curves directly with curveWithBump. The tests share only constants, the flat target and
 * helper functions, so they can run in any order.
 */
#include "engine/SpectrumAnalyser.h"
#include "panels/live/RtaAnalysis.h"
#include "dsp/SpectrumSmoothing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

using namespace RtaAnalysis;

namespace
{
    // Used both to generate the samples and to interpret the spectrum; if the two uses differed, a
    // 1 kHz tone would land at another frequency and the band tests would fail.
    constexpr double fs = 48000.0;
    constexpr double pi = 3.14159265358979323846;

    // The expected Korean texts need this route, because juce::String's plain const char*
    // constructor expects ASCII.
    juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }

    /** The engine's 16384-point analyser spectrum of @p frames successive frames,
        averaged in power (a long look at a noise). */
    std::vector<float> analysedSpectrum (const std::function<float (int)>& sample, int frames = 1)
    {
        // 16384 points at 48 kHz put the bins 2.93 Hz apart. Each pass below pushes exactly one
        // full block, so one new spectrum is read per frame, and t runs on across frames so a tone
        // keeps its phase.
        SpectrumAnalyser analyser (16384);
        std::vector<double> power;
        std::vector<float> out;
        int t = 0;
        for (int f = 0; f < frames; ++f)
        {
            std::vector<float> block (16384);
            for (auto& s : block)
                s = sample (t++);
            analyser.push (block.data(), (int) block.size());
            EXPECT_TRUE (analyser.getSpectrum (out));
            // The first frame sizes the sum and zeroes it; later calls change nothing as long as
            // the spectrum keeps its length.
            power.resize (out.size(), 0.0);
            for (size_t k = 0; k < out.size(); ++k)
                power[k] += std::pow (10.0, out[k] / 10.0) / frames;
        }
        // Converted back to dB only after all frames are summed. Averaging the dB values instead
        // would read noise too low, since the mean of logarithms lies below the logarithm of the
        // mean.
        for (size_t k = 0; k < out.size(); ++k)
            out[k] = (float) (10.0 * std::log10 (power[k]));
        return out;
    }

    /** The published NC table (a copy of the reference table kept with the tests). */
    std::vector<NcRow> publishedNcRows()
    {
        // The macro must expand to a string literal for the concatenation to compile. A file that
        // fails to open yields no rows, which the table test's size assertion stops at before any
        // row is indexed.
        std::ifstream in (SORVEX_TEST_DATA_DIR "/nc-curves.csv");
        std::vector<NcRow> rows;
        std::string line;
        while (std::getline (in, line))
        {
            // Only lines starting with a digit are data, so headings and blank lines drop out. The
            // cast is needed because isdigit is undefined for negative char values, which
            // non-ASCII bytes can be.
            if (line.empty() || ! std::isdigit ((unsigned char) line[0]))
                continue;
            std::stringstream cells (line);
            std::string cell;
            NcRow row {};
            std::getline (cells, cell, ',');
            row.nc = std::stoi (cell);
            // The cells after the NC number are taken in the order of the limits array, so the
            // file's columns must follow the octave bands from low to high.
            for (auto& limit : row.limits)
            {
                std::getline (cells, cell, ',');
                limit = std::stof (cell);
            }
            rows.push_back (row);
        }
        return rows;
    }
}

//==============================================================================
TEST (RtaGrid, FourHundredEightyLogPointsFrom20HzTo20kHz)
{
    EXPECT_FLOAT_EQ (gridFrequency (0), 20.0f);
    // 480 points span 479 intervals, so index 479, not 480, reaches the full factor of 1000 over
    // 20 Hz.
    EXPECT_NEAR (gridFrequency (479), 20000.0f, 0.05f);
    for (int i : { 1, 100, 240, 478 })
        EXPECT_NEAR (gridFrequency (i), 20.0 * std::pow (1000.0, i / 479.0), 1.0e-5 * gridFrequency (i)) << i;
}

TEST (RtaGrid, SpectrumResamplingInterpolatesBetweenBins)
{
    // A spectrum whose value is its own frequency: linear interpolation returns the grid
    // frequency itself, wherever a point falls between bins.
    std::vector<float> bins (8193);
    const double binHz = fs / 2 / 8192;
    for (size_t k = 0; k < bins.size(); ++k)
        bins[k] = (float) (k * binHz);

    const auto grid = resampleSpectrum (bins, fs);
    ASSERT_EQ (grid.size(), 480u);
    // The tolerance is 0.01 Hz up to 1 kHz and grows in proportion above it, to 0.2 Hz at 20 kHz,
    // because float rounding grows with the value.
    for (int i = 0; i < 480; i += 7)
        EXPECT_NEAR (grid[(size_t) i], gridFrequency (i), 0.01f * std::max (1.0f, gridFrequency (i) / 1000.0f)) << i;

    // Points beyond the last bin hold its slope; too few bins or no rate give nothing.
    EXPECT_NEAR (resampleSpectrum (std::vector<float> (4, -10.0f), 8000.0).back(), -10.0f, 1.0e-6f);
    // Four bins were accepted just above and three are refused here, which fixes the smallest
    // usable spectrum at four.
    EXPECT_TRUE (resampleSpectrum (std::vector<float> (3, 0.0f), fs).empty());
    EXPECT_TRUE (resampleSpectrum (bins, 0.0).empty());
}

TEST (RtaGrid, CurveResamplingIsLinearInLogFrequencyAndHeldAtTheEnds)
{
    const auto target = resampleCurve ({ 20.0f, 1000.0f, 20000.0f }, { 0.0f, 0.0f, -6.0f });
    ASSERT_EQ (target.size(), 480u);
    for (int i = 0; i < 480; ++i)
    {
        const double f = gridFrequency (i);
        // In log frequency the fall from 1 to 20 kHz is a straight line: at 4472 Hz, halfway on
        // that axis, the target stands at -3 dB. Interpolating in plain Hz would give about -1.1
        // dB there.
        const double expected = f <= 1000.0 ? 0.0 : -6.0 * std::log10 (f / 1000.0) / std::log10 (20.0);
        EXPECT_NEAR (target[(size_t) i], expected, 1.0e-3) << f;
    }

    const auto late = resampleCurve ({ 100.0f, 1000.0f }, { 3.0f, -3.0f });
    EXPECT_FLOAT_EQ (late.front(), 3.0f);
    EXPECT_FLOAT_EQ (late.back(), -3.0f);
    // Point 160 lies at about 201 Hz, 0.303 of the decade from 100 Hz to 1 kHz, so a 6 dB fall
    // from +3 has reached about 1.18 dB.
    EXPECT_NEAR (late[(size_t) 160], 3.0f - 6.0f * std::log10 (gridFrequency (160) / 100.0f), 1.0e-3f);

    // 0 Hz counts as 1 Hz: 20 Hz lies 1.301 of 3 decades up from 1 Hz to 1 kHz.
    EXPECT_NEAR (resampleCurve ({ 0.0f, 1000.0f }, { 0.0f, -30.0f }).front(), -30.0f * std::log10 (20.0f) / 3.0f, 1.0e-3f);

    // A curve needs at least two points, and one level per frequency; otherwise the result is
    // empty rather than a guess.
    EXPECT_TRUE (resampleCurve ({ 1000.0f }, { 0.0f }).empty());
    EXPECT_TRUE (resampleCurve ({ 100.0f, 200.0f }, { 0.0f }).empty());
}

TEST (RtaSmoothing, PowerMeanOverTheOctaveWindowAndNoneAtZeroWidth)
{
    // A single loud bin spreads as its power over the bins whose window holds it.
    std::vector<float> bins (2049, -100.0f);
    bins[1000] = 0.0f;
    auto smoothed = bins;
    smoothSpectrum (smoothed, fs, 1.0f / 3.0f);

    const double binHz = fs / 2 / 2048;
    for (int i : { 900, 1000, 1100 })
    {
        // A third of an octave reaches a sixth to either side, with both edges truncated to whole
        // bins. The windows are 801 to 1010, 890 to 1122 and 979 to 1234, so each of the three
        // holds the loud bin 1000.
        const int lo = (int) (std::pow (2.0, -1.0 / 6) * i * binHz / binHz), hi = (int) (std::pow (2.0, 1.0 / 6) * i * binHz / binHz);
        const double inside = (lo <= 1000 && hi >= 1000) ? 1.0 : 0.0;
        // 1e-10 is the power of the -100 dB floor. Around bin 1000 the window has 233 bins, so the
        // mean is about 1/233, or -23.7 dB; averaging dB values would give about -99.6.
        const double mean = (inside + (hi - lo + 1 - inside) * 1e-10) / (hi - lo + 1);
        EXPECT_NEAR (smoothed[(size_t) i], 10.0 * std::log10 (mean), 1.0e-3) << i;
    }
    // A window proportional to frequency shrinks to bin 0 alone at 0 Hz, so that bin keeps its
    // value.
    EXPECT_FLOAT_EQ (smoothed[0], bins[0]);

    auto untouched = bins;
    // The comparison is exact, so zero width has to leave the data alone; a round trip through
    // power could already change the last digits.
    smoothSpectrum (untouched, fs, 0.0f);
    EXPECT_EQ (untouched, bins);
}

//==============================================================================
TEST (RtaBands, ToneReadsItsRmsLevelInItsOctaveOnly)
{
    // Amplitude 0.5 at 1 kHz: -9.03 dBFS RMS, in the 1 kHz band and nowhere else.
    const auto spectrum = analysedSpectrum ([] (int t) { return (float) (0.5 * std::sin (2.0 * pi * 1000.0 * t / fs)); });
    const auto bands = octaveBandLevels (spectrum, fs, 0.0f);
    // The RMS of a sine is its amplitude over √2. 1 kHz falls at bin 341.33, between two bins, so
    // the level is right only if the power spread over the neighbouring bins is summed and the
    // window's gain allowed for.
    const double rms = 20.0 * std::log10 (0.5 / std::sqrt (2.0));
    EXPECT_NEAR (bands[4], rms, 0.05);
    for (int b : { 0, 1, 2, 3, 6, 7 })
        EXPECT_LT (bands[(size_t) b], rms - 60.0) << b;
    EXPECT_NEAR (totalLevelDb (spectrum), rms, 0.05);

    // Two tones in one band add in power; an offset is added when it is above 0.001 dB.
    const auto two = analysedSpectrum ([] (int t) {
        // 250 and 300 Hz both lie in the octave from 177 to 354 Hz, index 2. Each tone reads
        // -15.05 dB, so together they give -12.04 dB.
        return (float) (0.25 * std::sin (2.0 * pi * 250.0 * t / fs) + 0.25 * std::sin (2.0 * pi * 300.0 * t / fs));
    });
    const double each = 20.0 * std::log10 (0.25 / std::sqrt (2.0));
    EXPECT_NEAR (octaveBandLevels (two, fs, 0.0f)[2], each + 10.0 * std::log10 (2.0), 0.05);
    EXPECT_NEAR (octaveBandLevels (two, fs, 94.0f)[2], each + 10.0 * std::log10 (2.0) + 94.0, 0.05);
    // Exactly 0.001 dB is not above the threshold, so the result must equal the one without an
    // offset.
    EXPECT_FLOAT_EQ (octaveBandLevels (two, fs, 0.001f)[2], octaveBandLevels (two, fs, 0.0f)[2]);
}

TEST (RtaBands, NoiseReadsItsBandPower)
{
    // White noise of RMS sigma: each octave holds sigma² · (its width / Nyquist).
    std::mt19937 rng (11);
    // Sigma 0.1 is a power of 0.01, or -20 dB in total. The fixed seed makes the draws repeatable
    // with a given standard library.
    std::normal_distribution<float> gauss (0.0f, 0.1f);
    const auto white = analysedSpectrum ([&] (int) { return gauss (rng); }, 24);
    const auto bands = octaveBandLevels (white, fs, 0.0f);
    // The two lowest octaves are left out: the one near 63 Hz is about 44 Hz wide, only some 15
    // bins, so its level scatters more than those of the wide bands even after 24 frames.
    for (int b = 2; b < 8; ++b)
    {
        const double fc = octaveCentres()[(size_t) b];
        // An octave runs from fc/√2 to fc·√2, a width of 0.707·fc. At 1 kHz that is 707 of 24000
        // Hz, so the band should read 10·log10(0.01 · 0.0295), about -35.3 dB.
        const double expected = 10.0 * std::log10 (0.01 * (fc * std::sqrt (2.0) - fc / std::sqrt (2.0)) / (fs / 2));
        EXPECT_NEAR (bands[(size_t) b], expected, 0.5) << fc;
    }
    EXPECT_NEAR (totalLevelDb (white), -20.0, 0.2);

    // Pink noise (Kellett's filter on white noise) holds equal power per octave.
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    // The filter states are captured by reference so they carry over from sample to sample and
    // across the 24 frames; restarting them would disturb the low frequencies, where the filter's
    // memory is longest.
    const auto pink = analysedSpectrum ([&] (int) {
        const double w = uniform (rng);
        b0 = 0.99886 * b0 + w * 0.0555179; b1 = 0.99332 * b1 + w * 0.0750759; b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856; b4 = 0.55000 * b4 + w * 0.5329522; b5 = -0.7616 * b5 - w * 0.0168980;
        const double out = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
        // Set after the sum, so b6 enters the output one sample late, as the filter requires;
        // moving this line above the sum would change its response.
        b6 = w * 0.115926;
        return (float) (out * 0.05);
    }, 24);
    const auto pinkBands = octaveBandLevels (pink, fs, 0.0f);
    // The bands are compared with the 1 kHz band and not with an absolute level, so the 0.05
    // scaling of the noise has no effect on the result.
    for (int b = 1; b < 8; ++b)
        EXPECT_NEAR (pinkBands[(size_t) b], pinkBands[4], 1.0) << octaveCentres()[(size_t) b];
}

TEST (RtaBands, TooFewBinsOrNoRateLeaveTheFloor)
{
    for (const auto& bands : { octaveBandLevels (std::vector<float> (3, 0.0f), fs, 0.0f),
                               octaveBandLevels (std::vector<float> (64, 0.0f), 0.0, 0.0f) })
        for (auto b : bands)
            EXPECT_FLOAT_EQ (b, -120.0f);

    // A band narrower than one bin (lo == hi) stays at the floor.
    const auto coarse = octaveBandLevels (std::vector<float> (5, 0.0f), 400.0, 0.0f);
    // Five bins up to 200 Hz lie 50 Hz apart, wider than the roughly 44 Hz of the lowest octave.
    EXPECT_FLOAT_EQ (coarse[0], -120.0f);
}

//==============================================================================
TEST (RtaNoiseCriterion, TableIsThePublishedOne)
{
    const auto published = publishedNcRows();
    // The file may hold more curves than the built-in table but not fewer, since the loop indexes
    // it by the table's rows. The fatal assertion keeps that access in range.
    ASSERT_GE (published.size(), ncTable().size());
    for (size_t r = 0; r < ncTable().size(); ++r)
    {
        EXPECT_EQ (ncTable()[r].nc, published[r].nc);
        // Limits are compared exactly as floats, so even a small rounding of a table entry fails
        // the test.
        EXPECT_EQ (ncTable()[r].limits, published[r].limits) << published[r].nc;
    }
}

TEST (RtaNoiseCriterion, RatingIsTheFirstCurveNoBandExceeds)
{
    for (const auto& row : ncTable())
    {
        EXPECT_EQ (ncRating (row.limits), row.nc) << "levels on the curve pass it";
        auto above = row.limits;
        // 0.1 dB too much in one band is enough to fail a curve. The next one, 5 NC higher, must
        // then take it, and above NC-65 there is no curve left.
        above[3] += 0.1f;
        EXPECT_EQ (ncRating (above), row.nc == 65 ? ncAboveTable : row.nc + 5);
    }

    BandLevels quiet;
    quiet.fill (-120.0f);
    // The rating cannot go below the table: even near silence gets its lowest curve, NC-15.
    EXPECT_EQ (ncRating (quiet), 15);

    BandLevels rumble = quiet;
    // One band over its NC-65 limit decides the rating, though the others sit at -120 dB.
    rumble[0] = 80.5f;
    EXPECT_EQ (ncRating (rumble), ncAboveTable);
}

TEST (RtaNoiseCriterion, ReadoutAndTileTexts)
{
    // A null readout means that text is not checked for the case. A rating of -1 stands for no
    // rating yet. Only the readout depends on the box: box 1 shows dashes where box 5 shows the
    // rating, while the tile is the same for both.
    struct Case { int boxId; bool calibrated; int rating; const char* readout; const char* tile; };
    const Case cases[] {
        { 1, true, 30, "측정 NC: --", "NC-30" },
        { 5, true, 30, "측정 NC: NC-30", "NC-30" },
        { 5, true, ncAboveTable, "측정 NC: NC-65 초과", "> 65" },
        { 5, false, -1, "측정 NC: 보정 후 표시", "보정 필요" },
        { 1, false, -1, "측정 NC: --", "보정 필요" },
        { 5, true, -1, nullptr, "--" },
    };
    for (const auto& c : cases)
    {
        if (c.readout != nullptr)
        {
            EXPECT_EQ (ncReadout (c.boxId, c.calibrated, c.rating), utf8 (c.readout));
        }
        EXPECT_EQ (ncTileText (c.calibrated, c.rating), utf8 (c.tile));
    }
}

//==============================================================================
TEST (RtaLevelHistory, LeqIsTheEnergyMeanOfTheLast15Levels)
{
    LevelHistory history;
    // Ten ticks at -40 then five at -20: energy mean 10·log10((10·1e-4 + 5·1e-2) / 15).
    for (int i = 0; i < 10; ++i)
        history.add (-40.0f);
    // Fourteen values are in after this loop, one short of a full window; the next add is the one
    // that creates the background.
    for (int i = 0; i < 4; ++i)
        history.add (-20.0f);
    EXPECT_FALSE (history.hasBackground) << "no background before 15 values";
    history.add (-20.0f);
    // The powers are 0.001 and 0.05, so the mean is 0.051/15 = 0.0034, or -24.7 dB. The five loud
    // ticks dominate; a plain mean of the dB values would be -33.3.
    const double expected = 10.0 * std::log10 ((10 * 1e-4 + 5 * 1e-2) / 15.0);
    EXPECT_NEAR (history.leqDb, expected, 1.0e-4);
    ASSERT_TRUE (history.hasBackground);
    EXPECT_NEAR (history.backgroundDb, expected, 1.0e-4);

    // Older values drop out; the background only falls.
    for (int i = 0; i < 15; ++i)
        history.add (-10.0f);
    EXPECT_EQ (history.values.size(), 15u);
    EXPECT_NEAR (history.leqDb, -10.0f, 1.0e-4);
    // The Leq has risen to -10 dB, but the background is the lowest full-window Leq so far and
    // stays at -24.7 until quieter levels fill the window below.
    EXPECT_NEAR (history.backgroundDb, expected, 1.0e-4);
    for (int i = 0; i < 15; ++i)
        history.add (-60.0f);
    EXPECT_NEAR (history.backgroundDb, -60.0f, 1.0e-4);

    // Both the values and the background must go, or a new run would be judged against the quiet
    // of the previous one.
    history.restart();
    EXPECT_TRUE (history.values.empty());
    EXPECT_FALSE (history.hasBackground);
}

// The microphone hears only the background until the level rises 10 dB above it: above
// the run's quietest moment, or, for a source that already played when the run began
// (whose quietest moment is the source itself), above the quiet heard before the run.
TEST (RtaLevelHistory, OnlyBackgroundUntilSomethingStandsAboveIt)
{
    // Fifteen ticks at -70 dB fill the window and set the background; fifteen more at the given
    // level replace them all, so the final Leq is that level and the rise is simply the level plus
    // 70.
    const auto quietThen = [] (float level) { std::vector<float> v (15, -70.0f); v.insert (v.end(), 15, level); return v; };
    struct Case { std::vector<float> levels; float heardRise; bool onlyBackground; float rise; };
    // The rise is the larger of the Leq over the run's own background and the rise passed in. A
    // steady run is its own background and contributes 0, a run of 10 ticks has no background and
    // also contributes 0, and a NaN counts as no rise. 9.9 dB is still only background, 11 dB is
    // not.
    const Case cases[] = {
        { std::vector<float> (30, -70.0f), 0.0f, true, 0.0f },     // nothing playing: SNR 0
        { std::vector<float> (30, -20.0f), 50.0f, false, 50.0f },  // a source since before the run
        { std::vector<float> (30, -20.0f), 9.9f, true, 9.9f },
        { std::vector<float> (10, -20.0f), 0.0f, true, 0.0f },     // too short to tell
        { std::vector<float> (10, -20.0f), 40.0f, false, 40.0f },  // too short, but heard rising
        { quietThen (-61.0f), 0.0f, true, 9.0f },
        { quietThen (-59.0f), 0.0f, false, 11.0f },
        { quietThen (-59.0f), 3.0f, false, 11.0f },                // the larger rise counts
        { std::vector<float> (30, -70.0f), std::nanf (""), true, 0.0f },
    };
    for (const auto& c : cases)
    {
        LevelHistory history;
        for (float level : c.levels)
            history.add (level);
        EXPECT_EQ (hearsOnlyBackground (history, c.heardRise), c.onlyBackground) << c.levels.size() << " " << c.levels.back() << " " << c.heardRise;
        EXPECT_NEAR (riseOverBackgroundDb (history, c.heardRise), c.rise, 0.01f) << c.levels.size() << " " << c.heardRise;
    }
    EXPECT_TRUE (backgroundOnlyAdvice().target.isEmpty());
}

//==============================================================================
TEST (RtaRunningAverage, EqualsThePowerMeanOfTheHeldFramesWhateverItHeld)
{
    // Reference: the mean power over the held frames, recomputed from scratch.
    std::mt19937 rng (5);
    // Levels span 100 dB, so with a limit of 1 a frame of power 10 can be followed by one of 1e-9.
    // Nothing of the loud frame may linger in the mean, or the quiet one would read far too high.
    std::uniform_real_distribution<float> level (-90.0f, 10.0f);
    for (int limit : { 1, 3, 150 })
    {
        RunningAverage average;
        average.setLimit (limit);
        std::deque<std::vector<float>> held;
        for (int n = 0; n < 400; ++n)
        {
            // Now and then a frame is empty or has only 300 points, to check that a change of
            // length neither breaks the mean nor loses the frames already held.
            const size_t size = n % 97 == 50 ? 0 : n % 89 == 10 ? 300 : 480;
            std::vector<float> frame (size);
            for (auto& v : frame)
                v = level (rng);
            average.add (frame);
            held.push_back (frame);
            // The oldest frame leaves only once the limit is exceeded, so with 400 frames even the
            // window of 150 fills up and slides.
            if ((int) held.size() > limit)
                held.pop_front();

            // The mean takes the length of the newest frame, so it is empty right after an empty
            // one, yet that frame still counts among those held.
            ASSERT_EQ (average.mean().size(), size);
            ASSERT_EQ (average.frameCount(), held.size());
            for (size_t j = 0; j < size; j += 37)
            {
                // A held frame too short to reach bin j adds no power but still counts in the
                // divisor, so it pulls the mean down there.
                double power = 0.0;
                for (const auto& f : held)
                    if (j < f.size())
                        power += std::pow (10.0, f[j] / 10.0) / (double) held.size();
                ASSERT_NEAR (average.mean()[j], 10.0 * std::log10 (power), 1.0e-3) << limit << " " << n << " " << j;
            }
        }
    }

    RunningAverage cleared;
    cleared.add (std::vector<float> (480, 1.0f));
    // Setting the limit discards the frames held; otherwise the +1 dB frame would still weigh on
    // the mean after the -3 dB one.
    cleared.setLimit (100000);
    EXPECT_TRUE (cleared.mean().empty());
    cleared.add (std::vector<float> (480, -3.0f));
    EXPECT_NEAR (cleared.mean()[7], -3.0f, 1.0e-5f) << "a new choice restarts the mean";

    // Two frames 10 dB apart: their powers' mean, 7.4 dB above the quieter (not 5 dB).
    RunningAverage two;
    two.add (std::vector<float> (480, -30.0f));
    two.add (std::vector<float> (480, -20.0f));
    EXPECT_NEAR (two.mean()[0], -30.0f + 10.0f * std::log10 (5.5f), 1.0e-4f);
}

//==============================================================================
namespace
{
    /** A flat target and a curve with a dip or peak shaped as a raised cosine on log
        frequency, @p widthOctaves wide at half its depth. */
    std::vector<float> curveWithBump (float centreHz, float depthDb, float widthOctaves, float offsetDb = 0.0f)
    {
        std::vector<float> c (480);
        for (int i = 0; i < 480; ++i)
        {
            // x is the distance from the centre in widths. At x = 0 the cosine term gives the full
            // depth, at 0.5 half of it and at 1 nothing, so the whole bump covers twice
            // widthOctaves.
            const double x = std::log2 (gridFrequency (i) / centreHz) / widthOctaves; // half depth at |x| = 0.5
            c[(size_t) i] = offsetDb + (std::abs (x) < 1.0 ? (float) (depthDb * 0.5 * (1.0 + std::cos (pi * x))) : 0.0f);
        }
        return c;
    }

    const std::vector<float> flat (480, 0.0f);
}

TEST (RtaDeviation, MeanOffsetIsRemoved)
{
    const auto d = analyseDeviation (std::vector<float> (480, 5.0f), flat);
    ASSERT_TRUE (d.has);
    EXPECT_NEAR (d.rmsDb, 0.0f, 1.0e-5f);
    EXPECT_FALSE (d.significant);

    // The flags are, in order, transfer function mode, a measurement present and a target present;
    // false, true, true is the combination that lets the deviation decide the advice.
    const auto advice = advise (false, true, true, d);
    EXPECT_EQ (advice.target, "spl");
    EXPECT_EQ (advice.text, utf8 ("목표 곡선에 잘 맞아요 (평균 0.0 dB). 목표 대비 점수에서 최종 확인하세요."));
    EXPECT_EQ (advice.button, utf8 ("목표 대비 점수 열기 →"));
}

// The chart draws the target where the deviation compares it: the target shifted by the
// mean difference over 200 Hz to 8 kHz, so at the reported peak the gap between the curve
// and the drawn target is the reported deviation, whatever the levels.
TEST (RtaDeviation, TargetIsDrawnAtTheOffsetTheDeviationUses)
{
    std::vector<float> sloped (480);
    for (int i = 0; i < 480; ++i)
        sloped[(size_t) i] = 3.0f - 2.0f * std::log2 (gridFrequency (i) / 1000.0f);

    // The levels stand for a curve in dBFS, one around zero and one in dB SPL; only the shape may
    // influence the deviation, so all three must pass alike.
    for (float level : { -65.0f, 0.0f, 80.0f })
    {
        const auto curve = curveWithBump (2000.0f, -6.0f, 1.0f, level);
        const std::vector<float>* targets[] { &flat, &sloped };
        for (const auto* target : targets)
        {
            const auto d = analyseDeviation (curve, *target);
            const auto drawn = placeTarget (curve, *target);
            ASSERT_TRUE (d.significant);
            ASSERT_EQ (drawn.size(), 480u);
            EXPECT_NEAR (curve[(size_t) d.peakIndex] - drawn[(size_t) d.peakIndex], d.peakDb, 1e-3f) << level;

            // Outside the bump the curve lies on the drawn target up to the bump's mean.
            double mean = 0.0;
            // The mean is worked out here independently of the code under test, over the 256 grid
            // points from 200 Hz to 8 kHz. For the flat target at level 0 the dip pulls it to
            // about -1.13 dB, which leaves a peak deviation near -4.87 dB instead of -6.
            int count = 0;
            for (int i = 0; i < 480; ++i)
                if (gridFrequency (i) >= 200.0f && gridFrequency (i) <= 8000.0f)
                {
                    mean += curve[(size_t) i] - (*target)[(size_t) i];
                    ++count;
                }
            EXPECT_NEAR (targetOffsetDb (curve, *target), mean / count, 1e-3);
            // Point 0 is 20 Hz, outside the averaging range, so this shows that the whole target
            // is shifted by one constant and not only the part that was compared.
            EXPECT_NEAR (drawn[0] - (*target)[0], mean / count, 1e-3);
        }
    }

    // Nothing to place against: the target as it is.
    EXPECT_EQ (targetOffsetDb ({}, flat), 0.0f);
    // A curve that does not have 480 points cannot be compared, so the target comes back
    // unshifted.
    EXPECT_EQ (placeTarget (std::vector<float> (300, 9.0f), sloped), sloped);
}

TEST (RtaDeviation, PeakFrequencyWidthAndClass)
{
    // The bump's half-depth width is its true width; the region's ends are grid points.
    const float step = std::log2 (gridFrequency (1) / gridFrequency (0));
    // An empty adviceKey means the advice target is not checked for that case.
    struct Case { float depth, width; const char* kind; const char* adviceKey; };
    const Case cases[] {
        { -6.0f, 0.2f, "EQ보다 위치·위상 확인", "sweep" },
        { -6.0f, 0.5f, "넓은 딥 · 부스트는 +3 dB 이내로", "" },
        { 6.0f, 0.2f, "좁은 봉우리 · 공진 확인 후 좁은 컷", "" },
        { 6.0f, 0.5f, "EQ로 줄이기 좋음", "" },
    };
    for (const auto& c : cases)
    {
        const auto curve = curveWithBump (1000.0f, c.depth, c.width);
        const auto d = analyseDeviation (curve, flat);
        ASSERT_TRUE (d.significant);
        // 1 kHz lies between grid points 271 and 272, so the peak can only be found to within one
        // step, about 0.021 octaves.
        EXPECT_NEAR (std::log2 (d.peakFrequency / 1000.0f), 0.0f, step);
        EXPECT_EQ (d.peakDb > 0.0f, c.depth > 0.0f);
        // 2.5 steps are about 0.05 octaves, far less than the 0.3 between the narrow and the wide
        // cases, so a width within tolerance cannot be mistaken for the other class.
        EXPECT_NEAR (d.widthOctaves, c.width, 2.5f * step) << c.kind;
        EXPECT_EQ (d.kind, utf8 (c.kind));
        if (*c.adviceKey != 0)
        {
            EXPECT_EQ (advise (false, true, true, d).target, c.adviceKey);
        }
    }

    // The wide dip with an RMS under 3 dB asks for the final check, a larger one for EQ.
    const auto wide = analyseDeviation (curveWithBump (1000.0f, -6.0f, 0.5f), flat);
    // Asserts the premise before the advice is checked: this dip's RMS around its mean is about
    // 1.5 dB, while the 20 dB dip two octaves wide below reaches about 7.5 dB.
    ASSERT_LE (wide.rmsDb, 3.0f);
    EXPECT_EQ (advise (false, true, true, wide).target, "spl");
    const auto deep = analyseDeviation (curveWithBump (1000.0f, -20.0f, 2.0f), flat);
    ASSERT_GT (deep.rmsDb, 3.0f);
    EXPECT_EQ (advise (false, true, true, deep).target, "eq_recommend");
    EXPECT_TRUE (advise (false, true, true, deep).text.startsWith (utf8 ("목표와 평균 ") + juce::String (deep.rmsDb, 1) + " dB"));
}

TEST (RtaDeviation, SmallDeviationsBandLimitsAndTies)
{
    const auto small = analyseDeviation (curveWithBump (1000.0f, 1.4f, 1.0f), flat);
    ASSERT_TRUE (small.has);
    // A comparison was possible, so has is true, but a bump of 1.4 dB is too small to be marked
    // and therefore gets no class.
    EXPECT_FALSE (small.significant);
    EXPECT_TRUE (small.kind.isEmpty());

    // Outside 200 Hz…8 kHz nothing counts.
    const auto outside = analyseDeviation (curveWithBump (60.0f, -20.0f, 0.5f), flat);
    EXPECT_NEAR (outside.rmsDb, 0.0f, 1.0e-4f);

    // Equal deviations of opposite sign: the lower frequency is marked.
    auto both = flat;
    // Zero doubles as "not found yet", which works because grid point 0 is 20 Hz and can be
    // neither of the two points sought.
    int low = 0, high = 0;
    for (int i = 0; i < 480; ++i)
    {
        if (low == 0 && gridFrequency (i) >= 500.0f) low = i;
        if (high == 0 && gridFrequency (i) >= 3000.0f) high = i;
    }
    // The two spikes cancel in the mean, so removing it leaves them equal in size; any other pair
    // of values would break the tie.
    both[(size_t) low] = -4.0f;
    both[(size_t) high] = 4.0f;
    const auto tie = analyseDeviation (both, flat);
    EXPECT_EQ (tie.peakIndex, low);
    EXPECT_LT (tie.peakDb, 0.0f);

    EXPECT_FALSE (analyseDeviation (std::vector<float> (479, 0.0f), flat).has);
    EXPECT_FALSE (analyseDeviation (flat, {}).has);
}

TEST (RtaAdvice, MissingPiecesComeFirst)
{
    // This narrow dip would give the "sweep" advice on its own, so the texts below show that mode,
    // missing measurement and missing target are each decided before the deviation is looked at.
    const auto d = analyseDeviation (curveWithBump (1000.0f, -6.0f, 0.2f), flat);
    EXPECT_EQ (advise (true, true, true, d).text, utf8 ("전달함수 모드는 핑크노이즈를 재생하며 응답·위상·코히런스를 봅니다."));
    EXPECT_TRUE (advise (true, true, true, d).target.isEmpty());
    EXPECT_EQ (advise (false, false, true, d).text, utf8 ("측정 시작을 누르면 결과와 다음 할 일을 알려 드려요."));
    const auto noTarget = advise (false, true, false, {});
    EXPECT_EQ (noTarget.target, "target");
    EXPECT_EQ (noTarget.button, utf8 ("목표 곡선 고르기 →"));
}

TEST (RtaTexts, FrequencyLevelAndNote)
{
    EXPECT_EQ (frequencyText (125.4f), "125 Hz");
    EXPECT_EQ (frequencyText (999.4f), "999 Hz");
    EXPECT_EQ (frequencyText (2468.0f), "2.5 kHz");
    EXPECT_EQ (frequencyText (12400.0f), "12 kHz");
    EXPECT_EQ (signedDbText (1.26f), "+1.3");
    EXPECT_EQ (signedDbText (0.0f), "+0.0");
    // The sign is U+2212, not the ASCII hyphen. The literal is split because a hex escape takes in
    // every hex digit that follows, so the 6 would otherwise become part of \x92.
    EXPECT_EQ (signedDbText (-6.04f), utf8 ("\xe2\x88\x92" "6.0"));

    Deviation dip;
    dip.significant = true;
    dip.peakFrequency = 2000.0f;
    dip.peakDb = -6.0f;
    dip.widthOctaves = 0.2f;
    dip.kind = utf8 ("EQ보다 위치·위상 확인");
    EXPECT_EQ (highlightLabel (dip), utf8 ("2.0 kHz −6.0 dB · EQ보다 위치·위상 확인"));
    EXPECT_EQ (deviationNote (dip), utf8 ("2.0 kHz는 좁고 깊은 딥이라 EQ로 채우기 어렵습니다. 스피커 위치나 위상을 먼저 확인하세요."));
    // Only the width changes while the kind text stays that of a narrow dip, so the note must be
    // chosen by the width and fall back to the plain label.
    dip.widthOctaves = 0.5f;
    EXPECT_EQ (deviationNote (dip), highlightLabel (dip));
}

TEST (RtaGauges, VerdictsAtTheirBoundaries)
{
    struct Case { float leq; Verdict verdict; };
    // The good range includes its ends at -6 and -50 dB. Outside it the reading turns to caution
    // on the quiet side as well as the loud one, and close to full scale it is bad.
    for (const auto& c : { Case { -0.5f, Verdict::bad }, Case { -3.0f, Verdict::caution }, Case { -55.0f, Verdict::caution },
                           Case { -20.0f, Verdict::good }, Case { -6.0f, Verdict::good }, Case { -50.0f, Verdict::good } })
        EXPECT_EQ (inputLevelReading (c.leq).verdict, c.verdict) << c.leq;
    // Rounding halves away from zero would give -21 here.
    EXPECT_EQ (inputLevelReading (-20.5f).text, "-20") << "halves to even";

    // Without a background there is nothing to subtract, so the gauge stays hidden whatever levels
    // are passed.
    EXPECT_FALSE (snrReading (false, -20.0f, -60.0f).shown);
    const auto snr = snrReading (true, -20.0f, -52.0f);
    EXPECT_EQ (snr.text, "32");
    EXPECT_EQ (snr.verdict, Verdict::good);
    EXPECT_EQ (snrReading (true, -20.0f, -36.0f).verdict, Verdict::caution);
    // The difference would be -10 dB, as the background passed in is louder than the level; the
    // text stops at 0.
    EXPECT_EQ (snrReading (true, -20.0f, -10.0f).text, "0") << "never negative";

    EXPECT_FLOAT_EQ (deviationReading (9.5f).value, 0.08f);
    // Both limits are inclusive: exactly 3 dB is still good and exactly 6 dB still caution, while
    // 6.1 dB is bad.
    EXPECT_EQ (deviationReading (3.0f).verdict, Verdict::good);
    EXPECT_EQ (deviationReading (6.0f).verdict, Verdict::caution);
    EXPECT_EQ (deviationReading (6.1f).verdict, Verdict::bad);
}
