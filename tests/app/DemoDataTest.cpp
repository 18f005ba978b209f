#include "app/DemoData.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    const Demo::Channel& row (const char* key)
    {
        for (const auto& r : Demo::channels())
            if (r.key == key)
                return r;
        throw std::runtime_error (key);
    }

    // Bin spacing is 48000 / 16384 ≈ 2.93 Hz: bin 41 is 120.1 Hz, bin 853 is 2499 Hz.
    float dbAt (const ChannelMeasurement& m, double hz)
    {
        return m.magDb[(size_t) std::lround (hz * (1 << Demo::transformOrder) / Demo::sampleRate)];
    }
}

// A peaking filter has exactly its gain at its centre, whatever else the channel holds,
// so the difference to the same channel without the bump or dip is the bump or dip.
TEST (DemoData, BumpsAndDipsLandWhereTheyBelong)
{
    struct Case { const char* key; bool current; double hz; float expectedDb; };
    const Case cases[] {
        { "fl_mw", true, 120.0, 1.5f },   { "fl_mw", false, 120.0, 7.0f },
        { "fr_mw", true, 120.0, 1.5f },   { "fl_tw", true, 2500.0, -1.0f },
        { "ce_tw", false, 2500.0, -5.0f }, { "fl_tw", true, 120.0, 0.0f },
        { "sub_l", true, 120.0, 0.0f },   { "sub_l", false, 2500.0, 0.0f },
        { "fl_mw", false, 2500.0, 0.0f },
    };
    const auto current = Demo::currentResults();
    const auto baseline = Demo::baselineResults();
    for (const auto& c : cases)
    {
        const auto& list = c.current ? current : baseline;
        const auto it = std::find_if (list.begin(), list.end(), [&] (const auto& m) { return m.id == c.key; });
        ASSERT_NE (it, list.end()) << c.key;
        const auto plain = Demo::makeMeasurement (row (c.key), 0.0f, 0.0f);
        EXPECT_NEAR (dbAt (*it, c.hz) - dbAt (plain, c.hz), c.expectedDb, 0.1f)
            << c.key << (c.current ? " current at " : " baseline at ") << c.hz;
    }
}

TEST (DemoData, ChannelsAreSixPlausibleMeasurements)
{
    const auto current = Demo::currentResults();
    ASSERT_EQ (current.size(), 6u);
    const juce::StringArray keys { "fl_tw", "fl_mw", "fr_tw", "fr_mw", "ce_tw", "sub_l" };
    for (size_t i = 0; i < current.size(); ++i)
    {
        const auto& m = current[i];
        EXPECT_EQ (m.id, keys[(int) i]);
        EXPECT_EQ (m.name, m.id);
        EXPECT_EQ (m.ir.size(), 4800u);
        EXPECT_EQ (m.magDb.size(), 8192u);
        EXPECT_EQ (m.phaseDeg.size(), 8192u);
        EXPECT_DOUBLE_EQ (m.sampleRate, 48000.0);
        EXPECT_FLOAT_EQ (m.snrDb, 52.0f);
        EXPECT_TRUE (m.polarityPositive && m.polarityCertain && ! m.clipped);
    }

    // Passbands and stopbands: a tweeter is loud at 8 kHz and silent at 100 Hz, the
    // subwoofer the other way round.
    EXPECT_GT (dbAt (current[0], 8000.0) - dbAt (current[0], 100.0), 60.0f);
    EXPECT_GT (dbAt (current[5], 50.0) - dbAt (current[5], 2000.0), 60.0f);
}

// The arrival delay only shifts the impulse and its level only scales it; the phase has
// the delay taken out, so it is the same as without one.
TEST (DemoData, DelayShiftsTheImpulseAndLeavesThePhase)
{
    auto zero = row ("fl_mw");
    zero.delayMs = 0.0f;
    zero.levelDb = 0.0f;
    auto late = zero;
    late.delayMs = 2.4f;    // 115.2 samples: 115
    late.levelDb = -6.0f;

    const auto a = Demo::makeMeasurement (zero, 1.5f, 0.0f);
    const auto b = Demo::makeMeasurement (late, 1.5f, 0.0f);
    const float scale = std::pow (10.0f, -0.3f);

    EXPECT_NE (a.ir[0], 0.0f);   // the direct sound at sample 0
    for (int i = 0; i < 115; ++i)
        ASSERT_EQ (b.ir[(size_t) i], 0.0f) << i;
    for (int i = 0; i + 115 < 4800; i += 7)
        ASSERT_NEAR (b.ir[(size_t) i + 115], scale * a.ir[(size_t) i], 1.0e-5f) << i;

    for (int k = 100; k < 8000; k += 97)
    {
        if (a.magDb[(size_t) k] <= -60.0f)
            continue;
        EXPECT_NEAR (std::remainder (a.phaseDeg[(size_t) k] - b.phaseDeg[(size_t) k], 360.0f), 0.0f, 0.5f) << k;
    }
}

TEST (DemoData, CrossoversAndLiveEq)
{
    const auto x = Demo::crossovers();
    ASSERT_EQ (x.size(), 6u);
    for (const auto& s : x)
        EXPECT_TRUE (s.hpfSlope == 24 && s.lpfSlope == 24 && s.hpfType == 0 && s.lpfType == 0 && s.peqs.empty());
    EXPECT_EQ (x[5].channel, "sub_l");
    EXPECT_EQ (x[5].hpfHz, 0.0f);
    EXPECT_EQ (x[5].lpfHz, 70.0f);

    const auto eq = Demo::liveEqGains();
    ASSERT_EQ (eq.size(), 3u);
    float sum = 0.0f;
    for (auto g : eq.at ("fl_mw"))
        sum += g;
    EXPECT_FLOAT_EQ (sum, -4.5f);             // every other band stays flat
    EXPECT_FLOAT_EQ (eq.at ("fr_mw")[8], -4.0f);   // 125 Hz
}

// The same seed gives the same noise every run, well below full scale, and what the
// analysers hear differs from what was sent.
TEST (DemoData, NoiseIsRepeatableAndQuiet)
{
    Demo::NoiseSource first, second;
    constexpr int n = Demo::NoiseSource::blockSize;
    std::vector<float> sent (n), heard (n), sent2 (n), heard2 (n);
    for (int j = 0; j < 3; ++j)
    {
        first.next (sent.data(), heard.data());
        second.next (sent2.data(), heard2.data());
    }
    EXPECT_EQ (sent, sent2);
    EXPECT_EQ (heard, heard2);

    float peak = 0.0f;
    for (auto v : sent)
        peak = std::max (peak, std::abs (v));
    EXPECT_GT (peak, 0.01f);
    EXPECT_LT (peak, 0.5f);
    EXPECT_NE (sent, heard);
}

TEST (DemoData, ReportRecordHasANeutralTitleAndAWorkMemo)
{
    Session::Data given;
    given.notes = "x\n";
    given.channels = Demo::currentResults();
    const auto r = Demo::reportRecord (given, "2.0.8");
    EXPECT_EQ (r.title, juce::String::fromUTF8 ("데모 차량"));
    EXPECT_EQ (r.app, "2.0.8");
    EXPECT_EQ (r.channels.size(), 6u);
    const auto lines = juce::StringArray::fromLines (r.notes.trimEnd());
    // The given notes, then a memo of distinct lines (not one line repeated).
    ASSERT_GT (lines.size(), 5);
    EXPECT_EQ (lines[0], "x");
    for (int i = 2; i < lines.size(); ++i)
        EXPECT_NE (lines[i], lines[i - 1]);
    EXPECT_TRUE (r.notes.endsWith ("\n"));
}
