#include "model/SessionFile.h"

#include "support/FileFailures.h"
#include "support/RichSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <regex>
#include <unistd.h>

namespace
{
    const float nanValue = std::numeric_limits<float>::quiet_NaN();
    const float infValue = std::numeric_limits<float>::infinity();

    juce::String utf8 (const char* text)     { return juce::String::fromUTF8 (text); }

    class SessionFile : public ::testing::Test
    {
    protected:
        TempFolder temp;
        const juce::File& folder = temp.folder;

        juce::File file (const char* name) const   { return folder.getChildFile (name); }

        juce::File write (const char* name, const juce::String& text) const
        {
            auto f = file (name);
            f.replaceWithText (text, false, false, nullptr);
            return f;
        }

        /** Loads @p text; the record starts with a marker that a failed load must keep. */
        Session::Data load (const juce::String& text, bool expectOk = true, juce::String* errorOut = nullptr)
        {
            Session::Data d;
            d.title = "unchanged";
            juce::String error;
            EXPECT_EQ (Session::load (d, write ("in.sorvex", text), error), expectOk) << error;
            if (errorOut != nullptr)
                *errorOut = error;
            return d;
        }
    };

    bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
    {
        return a.size() == b.size() && (a.empty() || std::memcmp (a.data(), b.data(), a.size() * 4) == 0);
    }

    ChannelMeasurement channel (const char* id, float delayMs)
    {
        ChannelMeasurement m;
        m.id = id;
        m.name = utf8 ("앞 왼쪽 \"트위터\"");
        m.colour = 0x00001234;
        m.ir = { 1.0f, -0.5f, 0.1f, 1.0e-42f /* denormal */, -0.0f, nanValue, infValue, -infValue };
        m.magDb = { -3.25f, 1.0e-30f, 6.0e20f };
        m.phaseDeg = { 179.99f };
        m.sampleRate = 44100.0;
        m.delayMs = delayMs;
        m.snrDb = 62.125f;
        m.levelDb = -12.5f;
        m.peakLagMs = 0.1875f;
        m.polarityPositive = false;
        m.polarityCertain = false;
        m.clipped = true;
        return m;
    }

    Session::Data fullRecord()
    {
        Session::Data d;
        d.title = utf8 ("쏘나타 <튜닝> & \"최종\"");
        d.vehicle = utf8 ("현대 쏘나타");
        d.engineer = utf8 ("김민수");
        d.notes = utf8 ("첫 줄\n둘째 줄\t탭\\") + juce::String::charToString (1);
        d.createdAt = "stale";
        d.format = 1;
        d.app = "2.0.8";
        d.outputRefDBFS = -20.0f;
        d.targetSPL = 85.3f;
        d.inputTargetDBFS = -18.75f;
        d.micCalOffset = 0.1f;
        d.micCalibrated = true;
        d.micCalFile = utf8 ("마이크.cal");
        d.channels = { channel ("fl_tw", 1.2345f), channel ("sub", 3.0e-7f) };
        d.baseline = { channel ("fl_tw", 2.5f) };
        d.baseline[0].delayKind = DelayKind::impulsePeak;   // kept from a session saved before
        d.corrections.liveEq = { { "fl_tw", std::vector<float> (31, 0.1f) }, { "", { -12.0f, 11.9f } } };
        d.corrections.liveEqOn = true;
        d.corrections.recommend = { { "front", { 1.5f, -2.25f }, 3 } };
        d.corrections.crossover = { { "fl_tw", 2500.5f, 48, 2, 0.0f, 24, 0, { { 3150.0f, -4.5f, 2.2f }, { 20.0f, 0.1f, 0.3f } } } };
        d.autoState.step = 4;
        d.autoState.states = { { "device", 0 }, { "mic_near", 2 }, { "level", 3 } };
        d.distortion = { true, utf8 ("출력: 전체"), { 100.0f, 1000.5f }, { 0.5f, 2.5f }, { 0.01f }, 2.5f, 1000.5f, 0.01f, 100.0f, 0.003f, -12.0f };
        d.distortion.sweepOverNoiseDb = 4.5f;   // swept with the engine idling
        d.acoustics = { true, 80.0f, 120.5f, 130.25f, 4.5f, -1.5f, 61.0f, 25.5f, 0.62f, { 125.0f, 1000.0f }, { 130.0f, 110.5f } };
        return d;
    }

    void expectSameChannels (const std::vector<ChannelMeasurement>& a, const std::vector<ChannelMeasurement>& b)
    {
        ASSERT_EQ (a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
        {
            EXPECT_EQ (a[i].id, b[i].id);
            EXPECT_EQ (a[i].name, b[i].name);
            EXPECT_EQ (a[i].colour, b[i].colour);
            EXPECT_TRUE (sameBits (a[i].ir, b[i].ir));   // NaN and infinities included
            EXPECT_TRUE (sameBits (a[i].magDb, b[i].magDb));
            EXPECT_TRUE (sameBits (a[i].phaseDeg, b[i].phaseDeg));
            EXPECT_EQ (a[i].sampleRate, b[i].sampleRate);
            EXPECT_EQ (a[i].delayMs, b[i].delayMs);
            EXPECT_EQ (a[i].snrDb, b[i].snrDb);
            EXPECT_EQ (a[i].levelDb, b[i].levelDb);
            EXPECT_EQ (a[i].peakLagMs, b[i].peakLagMs);
            EXPECT_EQ (a[i].delayKind, b[i].delayKind);
            EXPECT_EQ (a[i].polarityPositive, b[i].polarityPositive);
            EXPECT_EQ (a[i].polarityCertain, b[i].polarityCertain);
            EXPECT_EQ (a[i].clipped, b[i].clipped);
        }
    }

    /** Several megabytes: curves longer than the reading window, a note of many pieces
        without a space, and numbers enough to cross every buffer edge. */
    Session::Data largeRecord()
    {
        auto d = fullRecord();
        for (auto& m : d.channels)
        {
            m.magDb.resize (300001);
            for (size_t i = 0; i < m.magDb.size(); ++i)
                m.magDb[i] = std::sin ((float) i * 0.001f) * 40.0f;
        }
        d.notes = juce::String::repeatedString (utf8 ("측정값1.5\"메모\"\n"), 150000);
        auto& gains = d.corrections.liveEq[0].gains;
        gains.resize (200000);
        for (size_t i = 0; i < gains.size(); ++i)
            gains[i] = (float) (i % 2401) / 100.0f - 12.0f;
        return d;
    }

    juce::String maskedCreatedAt (juce::String text)
    {
        const int start = text.indexOf ("\"createdAt\": \"") + 14;
        return text.replaceSection (start, text.indexOfChar (start, '"') - start, "*");
    }
}

TEST_F (SessionFile, SaveThenLoadGivesBackEveryValueBitForBit)
{
    const auto original = fullRecord();
    juce::String error;
    std::atomic<float> saved { -1.0f }, loaded { -1.0f };
    ASSERT_TRUE (Session::save (original, file ("s.sorvex"), error, &saved)) << error;

    Session::Data d;
    ASSERT_TRUE (Session::load (d, file ("s.sorvex"), error, &loaded)) << error;
    EXPECT_EQ (saved.load(), 1.0f);
    EXPECT_EQ (loaded.load(), 1.0f);

    EXPECT_EQ (d.format, 2);
    EXPECT_NE (d.createdAt, "stale");
    for (auto s : { &Session::Data::title, &Session::Data::vehicle, &Session::Data::engineer,
                           &Session::Data::notes, &Session::Data::micCalFile, &Session::Data::app })
        EXPECT_EQ (d.*s, original.*s);
    for (auto f : { &Session::Data::outputRefDBFS, &Session::Data::targetSPL,
                           &Session::Data::inputTargetDBFS, &Session::Data::micCalOffset })
        EXPECT_EQ (d.*f, original.*f);
    EXPECT_TRUE (d.micCalibrated);

    expectSameChannels (d.channels, original.channels);
    expectSameChannels (d.baseline, original.baseline);

    const auto& c = d.corrections;
    ASSERT_EQ (c.liveEq.size(), 2u);
    EXPECT_EQ (c.liveEq[1].channel, "");
    EXPECT_TRUE (sameBits (c.liveEq[0].gains, original.corrections.liveEq[0].gains));
    EXPECT_TRUE (sameBits (c.liveEq[1].gains, original.corrections.liveEq[1].gains));
    EXPECT_TRUE (c.liveEqOn);
    ASSERT_EQ (c.recommend.size(), 1u);
    EXPECT_EQ (c.recommend[0].key, "front");
    EXPECT_EQ (c.recommend[0].round, 3);
    EXPECT_TRUE (sameBits (c.recommend[0].gains, original.corrections.recommend[0].gains));
    ASSERT_EQ (c.crossover.size(), 1u);
    const auto& x = c.crossover[0];
    const auto& ox = original.corrections.crossover[0];
    EXPECT_EQ (x.channel, ox.channel);
    EXPECT_EQ (x.hpfHz, ox.hpfHz);
    EXPECT_EQ (x.hpfSlope, 48);
    EXPECT_EQ (x.hpfType, 2);
    EXPECT_EQ (x.lpfHz, 0.0f);
    ASSERT_EQ (x.peqs.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ (x.peqs[i].hz, ox.peqs[i].hz);
        EXPECT_EQ (x.peqs[i].gainDb, ox.peqs[i].gainDb);
        EXPECT_EQ (x.peqs[i].q, ox.peqs[i].q);
    }

    EXPECT_EQ (d.autoState.step, 4);
    EXPECT_EQ (d.autoState.states, original.autoState.states);

    const auto& s = d.distortion;
    EXPECT_TRUE (s.present);
    EXPECT_EQ (s.channelName, original.distortion.channelName);
    EXPECT_TRUE (sameBits (s.freqs, original.distortion.freqs));
    EXPECT_TRUE (sameBits (s.thdPct, original.distortion.thdPct));
    EXPECT_TRUE (sameBits (s.rubBuzzPct, original.distortion.rubBuzzPct));
    EXPECT_EQ (s.worstThdPct, 2.5f);
    EXPECT_EQ (s.worstThdHz, 1000.5f);
    EXPECT_EQ (s.worstRubPct, 0.01f);
    EXPECT_EQ (s.noiseFloorPct, 0.003f);
    EXPECT_EQ (s.levelDbfs, std::optional<float> (-12.0f));
    EXPECT_EQ (s.sweepOverNoiseDb, std::optional<float> (4.5f));

    const auto& a = d.acoustics;
    const auto& oa = original.acoustics;
    EXPECT_TRUE (a.present);
    for (auto f : { &Session::Acoustics::edtMs, &Session::Acoustics::t20Ms, &Session::Acoustics::t30Ms,
                           &Session::Acoustics::c50Db, &Session::Acoustics::c80Db, &Session::Acoustics::d50Pct,
                           &Session::Acoustics::tsMs, &Session::Acoustics::sti })
        EXPECT_EQ (a.*f, oa.*f);
    EXPECT_TRUE (sameBits (a.bandCentres, oa.bandCentres));
    EXPECT_TRUE (sameBits (a.bandT20Ms, oa.bandT20Ms));
}

// Files far larger than the writer's buffer and the reader's window come back exactly,
// whatever falls on their edges (a character of several bytes, a number, a curve).
TEST_F (SessionFile, LargeFilesRoundTripAcrossBufferEdges)
{
    const auto saved = largeRecord();
    juce::String error;
    ASSERT_TRUE (Session::save (saved, file ("large.sorvex"), error)) << error;
    EXPECT_GT (file ("large.sorvex").getSize(), (juce::int64) 8 << 20);

    Session::Data loaded;
    ASSERT_TRUE (Session::load (loaded, file ("large.sorvex"), error)) << error;
    expectSameChannels (loaded.channels, saved.channels);
    expectSameChannels (loaded.baseline, saved.baseline);
    EXPECT_EQ (loaded.notes, saved.notes);
    EXPECT_EQ (loaded.corrections.liveEq[0].gains, saved.corrections.liveEq[0].gains);
    EXPECT_EQ (loaded.acoustics.bandT20Ms, saved.acoustics.bandT20Ms);
}

TEST_F (SessionFile, WhatASaveLeavesOut)
{
    Session::Data d;
    d.autoState.states = { { "device", 1 } };           // step -1: no AUTO object, states lost
    d.distortion.worstThdPct = 9.0f;                      // not present: not written
    d.acoustics.t20Ms = 300.0f;
    d.corrections.crossover = { { "", 100.0f } };         // no channel: dropped
    d.outputRefDBFS = nanValue;                                 // written as null, read as 0
    d.corrections.liveEq = { { "fl", { infValue, 2.0f } } };

    juce::String error;
    ASSERT_TRUE (Session::save (d, file ("s.sorvex"), error));
    const auto text = file ("s.sorvex").loadFileAsString();
    EXPECT_FALSE (text.contains ("\"auto\""));
    EXPECT_FALSE (text.contains ("\"distortion\""));
    EXPECT_FALSE (text.contains ("\"acoustics\""));
    EXPECT_TRUE (text.contains ("\"outputRefDBFS\": null"));

    Session::Data back;
    back.autoState.step = 7;
    ASSERT_TRUE (Session::load (back, file ("s.sorvex"), error));
    EXPECT_EQ (back.autoState.step, -1);
    EXPECT_TRUE (back.autoState.states.empty());
    EXPECT_FALSE (back.distortion.present);
    EXPECT_EQ (back.distortion.worstThdPct, 0.0f);
    EXPECT_FALSE (back.acoustics.present);
    EXPECT_EQ (back.acoustics.t20Ms, 0.0f);
    EXPECT_TRUE (back.corrections.crossover.empty());
    EXPECT_EQ (back.outputRefDBFS, 0.0f);
    EXPECT_EQ (back.corrections.liveEq[0].gains, (std::vector<float> { 0.0f, 2.0f }));
}

// The bytes of a small record, written out by hand from the file's layout rules.
TEST_F (SessionFile, FileBytesFollowTheLayout)
{
    Session::Data d;
    d.app = "0.1.0";
    d.title = utf8 ("시험 1");
    d.engineer = utf8 ("김");
    d.notes = utf8 ("줄1\n줄2") + juce::String::charToString (1);
    d.outputRefDBFS = -20.0f;
    d.targetSPL = 85.5f;
    d.inputTargetDBFS = -18.0f;
    d.micCalOffset = 0.1f;
    d.micCalibrated = true;
    d.micCalFile = "mic.txt";
    d.corrections.liveEq = { { "fl", { 0.5f, -3.0f } } };
    d.corrections.liveEqOn = true;
    d.corrections.recommend = { { "front", {}, 2 } };
    d.corrections.crossover = { { "sub", 0.0f, 24, 0, 80.0f, 12, 1, { { 50.0f, -2.5f, 4.0f } } } };
    d.autoState.step = 2;
    d.autoState.states = { { "device", 0 }, { "mic_near", 3 }, { "device", 1 } };
    ChannelMeasurement m;
    m.id = "fl";
    m.name = utf8 ("앞 왼쪽");
    m.colour = 0xff1592c8;
    m.ir = { 1.0f };
    m.delayMs = 1.5f;
    m.snrDb = 60.0f;
    m.polarityCertain = false;
    d.channels = { m };
    d.acoustics.present = true;
    d.acoustics.t20Ms = 250.0f;
    d.acoustics.sti = 0.1f;
    d.acoustics.tsMs = 2.0e6f;
    d.acoustics.bandCentres = { 125.0f, 1000.0f };

    juce::String error;
    ASSERT_TRUE (Session::save (d, file ("s.sorvex"), error));

    juce::MemoryBlock bytes;
    file ("s.sorvex").loadFileAsData (bytes);
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());

    const char* expected =
        "{\r\n"
        "  \"format\": 2,\r\n"
        "  \"app\": \"0.1.0\",\r\n"
        "  \"createdAt\": \"*\",\r\n"
        "  \"title\": \"시험 1\",\r\n"
        "  \"vehicle\": \"\",\r\n"
        "  \"engineer\": \"김\",\r\n"
        "  \"notes\": \"줄1\\n줄2\\u0001\",\r\n"
        "  \"reference\": {\r\n"
        "    \"outputRefDBFS\": -20.0,\r\n"
        "    \"targetSPL\": 85.5,\r\n"
        "    \"inputTargetDBFS\": -18.0,\r\n"
        "    \"micCalOffset\": 0.100000001490116,\r\n"
        "    \"micCalibrated\": true,\r\n"
        "    \"micCalFile\": \"mic.txt\"\r\n"
        "  },\r\n"
        "  \"baseline\": [],\r\n"
        "  \"corrections\": {\r\n"
        "    \"liveEq\": [\r\n"
        "      {\r\n"
        "        \"channel\": \"fl\",\r\n"
        "        \"gains\": [\r\n"
        "          0.5,\r\n"
        "          -3.0\r\n"
        "        ]\r\n"
        "      }\r\n"
        "    ],\r\n"
        "    \"liveEqOn\": true,\r\n"
        "    \"recommend\": [\r\n"
        "      {\r\n"
        "        \"key\": \"front\",\r\n"
        "        \"gains\": [],\r\n"
        "        \"round\": 2\r\n"
        "      }\r\n"
        "    ],\r\n"
        "    \"crossover\": [\r\n"
        "      {\r\n"
        "        \"channel\": \"sub\",\r\n"
        "        \"hpfHz\": 0.0,\r\n"
        "        \"hpfSlope\": 24,\r\n"
        "        \"hpfType\": 0,\r\n"
        "        \"lpfHz\": 80.0,\r\n"
        "        \"lpfSlope\": 12,\r\n"
        "        \"lpfType\": 1,\r\n"
        "        \"peqs\": [\r\n"
        "          {\r\n"
        "            \"hz\": 50.0,\r\n"
        "            \"gainDb\": -2.5,\r\n"
        "            \"q\": 4.0\r\n"
        "          }\r\n"
        "        ]\r\n"
        "      }\r\n"
        "    ]\r\n"
        "  },\r\n"
        "  \"auto\": {\r\n"
        "    \"step\": 2,\r\n"
        "    \"states\": {\r\n"
        "      \"device\": 1,\r\n"
        "      \"mic_near\": 3\r\n"
        "    }\r\n"
        "  },\r\n"
        "  \"channels\": [\r\n"
        "    {\r\n"
        "      \"id\": \"fl\",\r\n"
        "      \"name\": \"앞 왼쪽\",\r\n"
        "      \"colour\": \"ff1592c8\",\r\n"
        "      \"sampleRate\": 48000.0,\r\n"
        "      \"delayMs\": 1.5,\r\n"
        "      \"delayKind\": \"arrival\",\r\n"
        "      \"snrDb\": 60.0,\r\n"
        "      \"polarityPositive\": true,\r\n"
        "      \"polarityCertain\": false,\r\n"
        "      \"clipped\": false,\r\n"
        "      \"ir\": \"AACAPw==\",\r\n"
        "      \"magDb\": \"\",\r\n"
        "      \"phaseDeg\": \"\"\r\n"
        "    }\r\n"
        "  ],\r\n"
        "  \"acoustics\": {\r\n"
        "    \"edtMs\": 0.0,\r\n"
        "    \"t20Ms\": 250.0,\r\n"
        "    \"t30Ms\": 0.0,\r\n"
        "    \"c50Db\": 0.0,\r\n"
        "    \"c80Db\": 0.0,\r\n"
        "    \"d50Pct\": 0.0,\r\n"
        "    \"tsMs\": 2.0e6,\r\n"
        "    \"sti\": 0.100000001490116,\r\n"
        "    \"bandCentres\": [\r\n"
        "      125.0,\r\n"
        "      1000.0\r\n"
        "    ],\r\n"
        "    \"bandT20Ms\": []\r\n"
        "  }\r\n"
        "}";
    EXPECT_EQ (maskedCreatedAt (text), utf8 (expected));
    EXPECT_NE ((juce::uint8) text.toRawUTF8()[0], 0xef);   // no byte-order mark

    // Local time with milliseconds and the zone.
    const auto createdAt = text.fromFirstOccurrenceOf ("\"createdAt\": \"", false, false).upToFirstOccurrenceOf ("\"", false, false);
    EXPECT_TRUE (std::regex_match (createdAt.toStdString(),
                                   std::regex (R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d))"))) << createdAt;

    // An AUTO object whose state list is empty keeps JUCE's two-line empty object.
    d.autoState.states.clear();
    ASSERT_TRUE (Session::save (d, file ("s.sorvex"), error));
    EXPECT_TRUE (file ("s.sorvex").loadFileAsString().contains ("\"states\": {\r\n    }\r\n"));
}

// tests/data holds what an earlier writer wrote for records that reach every corner of
// the layout (and what it wrote again after its reader had read the richer file): the
// writer gives the same bytes but for the line saying which time each delay is, and the
// reader the same record, so files written before read as they did. That writer's delays
// were peaks: read back and saved again, they say so.
TEST_F (SessionFile, SameBytesAsThePreviousWriter)
{
    const juce::File data (SORVEX_TEST_DATA_DIR);
    const auto bytesOf = [] (const juce::File& f)
    {
        juce::MemoryBlock bytes;
        EXPECT_TRUE (f.loadFileAsData (bytes)) << f.getFullPathName();
        return bytes;
    };
    // The earlier bytes with the kind after every channel's delay.
    const auto withKind = [&bytesOf] (const juce::File& f, const char* kind)
    {
        const auto before = bytesOf (f);
        juce::String text = juce::String::fromUTF8 (static_cast<const char*> (before.getData()), (int) before.getSize());
        juce::StringArray lines;
        lines.addTokens (text, "\n", "");
        juce::StringArray out;
        for (const auto& line : lines)
        {
            out.add (line);
            if (line.trimStart().startsWith ("\"delayMs\": "))
                out.add (line.upToFirstOccurrenceOf ("\"", false, false) + "\"delayKind\": \"" + kind + "\",\r");
        }
        const auto joined = out.joinIntoString ("\n");
        return juce::MemoryBlock (joined.toRawUTF8(), joined.getNumBytesAsUTF8());
    };

    const std::pair<const char*, Session::Data> records[] = { { "session-rich.sorvex", RichSession::full() },
                                                              { "session-plain.sorvex", RichSession::plain() } };
    juce::String error;
    for (const auto& [name, record] : records)
    {
        ASSERT_TRUE (Session::save (record, file ("s.sorvex"), error));
        EXPECT_TRUE (RichSession::withFixedTime (bytesOf (file ("s.sorvex"))) == withKind (data.getChildFile (name), "arrival")) << name;
    }

    Session::Data back;
    ASSERT_TRUE (Session::load (back, data.getChildFile ("session-rich.sorvex"), error)) << error;
    EXPECT_EQ (back.createdAt, "2026-01-02T03:04:05.678+09:00");
    ASSERT_FALSE (back.channels.empty());
    for (const auto* list : { &back.channels, &back.baseline })
        for (const auto& m : *list)
            EXPECT_EQ (m.delayKind, DelayKind::impulsePeak) << m.id;
    ASSERT_TRUE (Session::save (back, file ("again.sorvex"), error));
    EXPECT_TRUE (RichSession::withFixedTime (bytesOf (file ("again.sorvex")))
                 == withKind (data.getChildFile ("session-rich-read-and-saved.sorvex"), "peak"));
}

TEST (SessionTimestamp, OffsetsAndLeadingZeros)
{
    const auto* previous = std::getenv ("TZ");
    const std::string saved = previous != nullptr ? previous : "";
    const struct { const char* zone; const char* text; } cases[] = {
        { "UTC0", "2026-03-04T05:06:07.089Z" },
        { "KST-9", "2026-03-04T14:06:07.089+09:00" },
        { "NST3:30", "2026-03-04T01:36:07.089-03:30" },
        { "XXX0:30", "2026-03-04T04:36:07.089-00:30" },   // the minus of a sub-hour offset stays
    };
    const auto utc = juce::Time (2026, 2, 4, 5, 6, 7, 89, false);
    for (const auto& c : cases)
    {
        setenv ("TZ", c.zone, 1);
        tzset();
        EXPECT_EQ (Session::isoTimestamp (utc), c.text) << c.zone;
    }
    if (previous != nullptr)
        setenv ("TZ", saved.c_str(), 1);
    else
        unsetenv ("TZ");
    tzset();
}

TEST (SessionBase64, StrictDecoding)
{
    EXPECT_EQ (Session::floatsToBase64 ({ 1.0f }), "AACAPw==");   // 00 00 80 3F
    EXPECT_EQ (Session::floatsToBase64 ({}), "");
    EXPECT_EQ (Session::floatsToBase64 ({ 1.0f, -2.0f, 0.5f }), "AACAPwAAAMAAAAA/");

    const struct { const char* text; std::vector<float> values; } cases[] = {
        { "AACAPw==", { 1.0f } },
        { "AACAPwAAAMAAAAA/", { 1.0f, -2.0f, 0.5f } },
        { "AACAPwAA", { 1.0f } },          // six bytes: the two extra are dropped
        { "AACAPw==AACAPw==", { 1.0f, 1.0f } },   // decoding goes on after a padded group
        { "", {} },
        { "AACAPw=", {} },                  // the text ends inside a group
        { "AACA Pw==", {} },                // white space
        { "AACAPw==\r\n", {} },
        { "A=CAPw==", {} },                 // padding as a group's second character
        { "AACA-w==", {} },                 // URL-safe alphabet is not ours
        { "AACAPw\xc3\xa9=", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Session::floatsFromBase64 (utf8 (c.text)), c.values) << c.text;

    // Every padding, and every byte value, as JUCE's own encoder writes them.
    juce::Random random (11);
    for (size_t count : { 1u, 2u, 3u, 4u, 5u, 6u, 1000u })
    {
        std::vector<float> values (count);
        for (auto& v : values)
        {
            const auto bits = (juce::uint32) random.nextInt();
            std::memcpy (&v, &bits, 4);
        }
        const auto text = Session::floatsToBase64 (values);
        EXPECT_EQ (text, juce::Base64::toBase64 (values.data(), count * 4)) << count;
        EXPECT_TRUE (sameBits (Session::floatsFromBase64 (text), values)) << count;
    }
}

TEST_F (SessionFile, LenientReadingOfKeysAndValues)
{
    auto d = load (R"({ "format": 2.7,
        "channels": [ { "id": "only" }, 5, { "id": "c", "colour": "#FF1592C8", "polarityPositive": null, "snrDb": "12.5" },
                      { "colour": "123456789" }, { "colour": "0", "sampleRate": 96000 } ],
        "corrections": { "liveEq": [ 3, { "channel": "fl", "gains": [ 1, null, "2" ] } ],
                         "crossover": [ { "hpfHz": 100 }, { "channel": "", "lpfHz": 100 }, { "channel": "mid", "peqs": [ {} ] } ] },
        "auto": { "states": { "device": 2.9, "x": "1" } },
        "distortion": {}, "title": null, "unknown": [ 1, { "a": 2 } ] })");

    EXPECT_EQ (d.format, 2);
    EXPECT_EQ (d.title, "");
    ASSERT_EQ (d.channels.size(), 5u);
    const auto& only = d.channels[0];
    EXPECT_EQ (only.id, "only");
    EXPECT_EQ (only.colour, 0xffffffffu);
    EXPECT_EQ (only.sampleRate, 48000.0);
    EXPECT_TRUE (only.polarityPositive && only.polarityCertain && ! only.clipped);
    EXPECT_TRUE (only.ir.empty() && only.magDb.empty() && only.phaseDeg.empty());
    EXPECT_EQ (d.channels[1].id, "");                    // a number: a default measurement
    EXPECT_EQ (d.channels[1].colour, 0xffffffffu);
    EXPECT_EQ (d.channels[2].colour, 0xff1592c8u);
    EXPECT_FALSE (d.channels[2].polarityPositive);       // null reads as false
    EXPECT_EQ (d.channels[2].snrDb, 12.5f);
    EXPECT_EQ (d.channels[3].colour, 0x23456789u);       // the last eight digits
    EXPECT_EQ (d.channels[4].colour, 0u);
    EXPECT_EQ (d.channels[4].sampleRate, 96000.0);

    ASSERT_EQ (d.corrections.liveEq.size(), 2u);
    EXPECT_EQ (d.corrections.liveEq[0].channel, "");
    EXPECT_TRUE (d.corrections.liveEq[0].gains.empty());
    EXPECT_EQ (d.corrections.liveEq[1].gains, (std::vector<float> { 1.0f, 0.0f, 2.0f }));
    ASSERT_EQ (d.corrections.crossover.size(), 1u);     // no channel, empty channel: dropped
    ASSERT_EQ (d.corrections.crossover[0].peqs.size(), 1u);
    EXPECT_EQ (d.corrections.crossover[0].peqs[0].hz, 1000.0f);
    EXPECT_EQ (d.corrections.crossover[0].peqs[0].q, 1.0f);
    EXPECT_EQ (d.corrections.crossover[0].hpfSlope, 24);

    EXPECT_EQ (d.autoState.step, -1);                    // no "step" key
    EXPECT_EQ (d.autoState.states, (std::vector<std::pair<juce::String, int>> { { "device", 2 }, { "x", 1 } }));
    EXPECT_TRUE (d.distortion.present);
    EXPECT_TRUE (d.distortion.freqs.empty());
    EXPECT_EQ (d.distortion.worstThdHz, 0.0f);
    EXPECT_FALSE (d.acoustics.present);

    EXPECT_EQ (load (R"({ "format": "2" })").format, 2);
    EXPECT_EQ (load (R"({ "format": 1, "channels": [ { "id": "a" } ] })").format, 1);
}

// Files from before the no-signal mark kept channels measured from noise with their noise
// "delay": such a record (an undecidable polarity at the SNR noise alone reads) loads as no
// signal; the mark itself, set or cleared, survives a save and a load.
TEST_F (SessionFile, ChannelsMeasuredFromNoise)
{
    auto d = load (R"({ "format": 2, "channels": [
        { "id": "noise", "delayMs": 87.52, "snrDb": 20.8, "polarityCertain": false },
        { "id": "quiet", "delayMs": 2.1, "snrDb": 20.8, "polarityCertain": true },
        { "id": "faint", "delayMs": 2.1, "snrDb": 30.0, "polarityCertain": false },
        { "id": "marked", "delayMs": 2.1, "snrDb": 50.0, "noSignal": true } ] })");
    ASSERT_EQ (d.channels.size(), 4u);
    EXPECT_TRUE (d.channels[0].noSignal);
    EXPECT_FALSE (d.channels[0].hasValues());
    EXPECT_FALSE (d.channels[1].noSignal);
    EXPECT_FALSE (d.channels[2].noSignal);
    EXPECT_TRUE (d.channels[3].noSignal);

    // A real but faint channel of an undecidable polarity keeps its values through a save.
    d.channels[0].noSignal = false;
    juce::String error;
    ASSERT_TRUE (Session::save (d, file ("out.sorvex"), error)) << error;
    Session::Data back;
    ASSERT_TRUE (Session::load (back, file ("out.sorvex"), error)) << error;
    ASSERT_EQ (back.channels.size(), 4u);
    EXPECT_FALSE (back.channels[0].noSignal);
    EXPECT_TRUE (back.channels[3].noSignal);
}

// Whether the car's noise could have buried a channel without an arrival, and how loud that
// noise was, survive a save and a load; a level no converter gives reads as unknown, and the
// mark on a channel that did arrive means nothing.
TEST_F (SessionFile, ANoiseThatBuriedAChannelIsKept)
{
    auto d = load (R"({ "format": 2, "channels": [
        { "id": "buried", "snrDb": 21.0, "noSignal": true, "noiseBuried": true, "noiseDbfs": -17.25 },
        { "id": "silent", "snrDb": 20.0, "noSignal": true, "noiseDbfs": -61.5 },
        { "id": "arrived", "delayMs": 2.1, "snrDb": 50.0, "noiseBuried": true, "noiseDbfs": 1.0e9 },
        { "id": "old", "delayMs": 2.1, "snrDb": 50.0 } ] })");
    ASSERT_EQ (d.channels.size(), 4u);
    EXPECT_TRUE (d.channels[0].noiseBuried);
    EXPECT_FLOAT_EQ (d.channels[0].noiseDbfs, -17.25f);
    EXPECT_FALSE (d.channels[1].noiseBuried);
    EXPECT_FLOAT_EQ (d.channels[1].noiseDbfs, -61.5f);
    EXPECT_FALSE (d.channels[2].noiseBuried);
    EXPECT_EQ (d.channels[2].noiseDbfs, 0.0f);
    EXPECT_EQ (d.channels[3].noiseDbfs, 0.0f);

    juce::String error;
    ASSERT_TRUE (Session::save (d, file ("out.sorvex"), error)) << error;
    Session::Data back;
    ASSERT_TRUE (Session::load (back, file ("out.sorvex"), error)) << error;
    ASSERT_EQ (back.channels.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (back.channels[i].noiseBuried, d.channels[i].noiseBuried) << i;
        EXPECT_FLOAT_EQ (back.channels[i].noiseDbfs, d.channels[i].noiseDbfs) << i;
    }
}

// A session says which time its delays are. One written before the key holds where each
// impulse peaked, unless its channels kept the filters' hold beside their delays (only a
// writer that took the hold out wrote "peakLagMs", and only where it was not 0); the key,
// where present, decides, and an unknown value reads as no key.
TEST_F (SessionFile, WhichTimeADelayIs)
{
    auto d = load (R"({ "format": 2, "channels": [
        { "id": "old", "delayMs": 21.5 },
        { "id": "arrival", "delayMs": 6.5, "peakLagMs": 15.0, "delayKind": "arrival" },
        { "id": "peak", "delayMs": 21.5, "delayKind": "peak" },
        { "id": "plain", "delayMs": 2.0, "delayKind": "arrival" },
        { "id": "odd", "delayMs": 3.0, "delayKind": "later" } ] })");
    ASSERT_EQ (d.channels.size(), 5u);
    const DelayKind want[] = { DelayKind::impulsePeak, DelayKind::pathArrival, DelayKind::impulsePeak,
                               DelayKind::pathArrival, DelayKind::impulsePeak };
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ (d.channels[i].delayKind, want[i]) << d.channels[i].id;

    // A writer that took the hold out: a channel without it beside one with it holds an
    // arrival (its peak the same time); a list where no channel kept it holds peaks.
    const auto held = load (R"({ "format": 2, "channels": [
        { "id": "tw", "delayMs": 2.4 }, { "id": "held", "delayMs": 6.5, "peakLagMs": 15.0 } ],
        "baseline": [ { "id": "tw", "delayMs": 2.4 }, { "id": "mw", "delayMs": 3.0 } ] })");
    ASSERT_EQ (held.channels.size(), 2u);
    EXPECT_EQ (held.channels[0].delayKind, DelayKind::pathArrival);
    EXPECT_EQ (held.channels[1].delayKind, DelayKind::pathArrival);
    ASSERT_EQ (held.baseline.size(), 2u);
    EXPECT_EQ (held.baseline[0].delayKind, DelayKind::impulsePeak);
    EXPECT_EQ (held.baseline[1].delayKind, DelayKind::impulsePeak);

    // Read through their kinds: the old one has no arrival, and every one peaks where it did.
    EXPECT_FALSE (MeasuredTimes::pathArrival (d.channels[0]).has_value());
    EXPECT_EQ (MeasuredTimes::impulsePeak (d.channels[0]).ms(), 21.5);
    EXPECT_EQ (MeasuredTimes::pathArrival (held.channels[1])->ms(), 6.5);
    EXPECT_EQ (MeasuredTimes::impulsePeak (held.channels[1]).ms(), 21.5);

    // Saved again, each says what it is, and reads back the same.
    juce::String error;
    ASSERT_TRUE (Session::save (d, file ("kinds.sorvex"), error)) << error;
    Session::Data back;
    ASSERT_TRUE (Session::load (back, file ("kinds.sorvex"), error)) << error;
    ASSERT_EQ (back.channels.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ (back.channels[i].delayKind, want[i]) << back.channels[i].id;

    // The juce::var form the comparisons use carries it too.
    EXPECT_EQ (Session::channelFromJson (Session::channelToJson (d.channels[0])).delayKind, DelayKind::impulsePeak);
    EXPECT_EQ (Session::channelFromJson (Session::channelToJson (held.channels[1])).delayKind, DelayKind::pathArrival);
}

// Files written by hand or by other programs for JUCE's reader read as they did.
TEST_F (SessionFile, ReadsWhatJucesReaderRead)
{
    const struct { std::string text; const char* title; } cases[] = {
        { R"({ "format": 2, "title": "a", "x": [ 1, 2, ], })", "a" },       // a comma before a closing bracket
        { "{ \"format\": 2, \"title\": 'x\"y' }", "x\"y" },              // a single-quoted value
        { R"({ "format": 2, "title": "\a\x\/\'\u00e9\u00C9" })", "\ax/'\xc3\xa9\xc3\x89" },
        { R"({ "format": 2, "title": "\ud83c\udfb5 \udfb5" })", "\xf0\x9f\x8e\xb5 \xef\xbf\xbd" },   // a pair, and a surrogate alone
        { R"({ "format": 2, "title": "t" } and then [[[ anything)", "t" },  // text after the object
        { "\t\x0b\x0c{\x0b\"format\"\x0c:2,\r\n\"title\" : \"w\"}", "w" },
        { R"({ "format": 3, "title": "first", "format": 2, "title": "last" })", "last" },
        { "\xef\xbb\xbf{ \"format\": 2, \"title\": \"bom\" }", "bom" },
        { "{ \"format\": 2, \"title\": \"a\" }\x7f" "x", "a" },
    };
    for (const auto& c : cases)
    {
        const auto& bytes = c.text;
        file ("in.sorvex").replaceWithData (bytes.data(), bytes.size());
        Session::Data d;
        juce::String error;
        EXPECT_TRUE (Session::load (d, file ("in.sorvex"), error)) << bytes;
        EXPECT_EQ (d.title, utf8 (c.title)) << bytes;
    }

    // UTF-16 with its byte-order mark, either way round; a NUL ends the text as it ends JUCE's.
    for (const bool little : { true, false })
    {
        const auto text = utf8 ("{ \"format\": 2, \"title\": \"제목 \U0001F3B5\" }");
        const auto utf16 = text.toUTF16();
        juce::MemoryOutputStream out;
        out.writeShort (little ? (short) 0xfeff : (short) 0xfffe);
        for (auto* unit = reinterpret_cast<const juce::uint16*> (utf16.getAddress()); *unit != 0; ++unit)
            out.writeShort ((short) (little ? *unit : juce::ByteOrder::swap (*unit)));
        file ("in.sorvex").replaceWithData (out.getData(), out.getDataSize());
        Session::Data d;
        juce::String error;
        EXPECT_TRUE (Session::load (d, file ("in.sorvex"), error)) << little;
        EXPECT_EQ (d.title, utf8 ("제목 \U0001F3B5")) << little;
    }
    const char nul[] = "{ \"format\": 2, \"title\": \"a\" }\0{ garbage";
    file ("in.sorvex").replaceWithData (nul, sizeof (nul));
    {
        Session::Data d;
        juce::String error;
        EXPECT_TRUE (Session::load (d, file ("in.sorvex"), error));
        EXPECT_EQ (d.title, "a");
    }

    // A repeated key counts with its last value; a repeated step id keeps its first place.
    const auto d = load (R"({ "format": 2, "reference": { "targetSPL": 85 }, "reference": 5,
        "channels": [ { "id": "a" } ], "channels": [ { "id": "b", "id": "c" } ],
        "auto": { "step": 1, "states": { "x": 1, "y": 2, "x": 3 } } })");
    EXPECT_EQ (d.targetSPL, 0.0f);
    ASSERT_EQ (d.channels.size(), 1u);
    EXPECT_EQ (d.channels[0].id, "c");
    EXPECT_EQ (d.autoState.states, (std::vector<std::pair<juce::String, int>> { { "x", 3 }, { "y", 2 } }));
}

TEST_F (SessionFile, RefusedFilesKeepTheRecord)
{
    const auto versionText = [] (const char* n) { return utf8 ("이 버전에서 열 수 없는 측정 파일입니다 (형식 ") + n + ")."; };
    const auto notSession = utf8 ("측정 파일 형식이 아닙니다.");

    juce::String good;
    {
        juce::String error;
        ASSERT_TRUE (Session::save (fullRecord(), file ("good.sorvex"), error));
        good = file ("good.sorvex").loadFileAsString();
    }

    const struct { juce::String text; juce::String error; } cases[] = {
        { "not json at all", notSession },
        { "[ { \"format\": 2 } ]", notSession },
        { "", notSession },
        { good.substring (0, good.length() / 2), notSession },                 // truncated
        { "{ \"title\": \"x\" }", versionText ("0") },
        { "{ \"format\": 3 }", versionText ("3") },
        { "{ \"format\": -1e300 }", versionText ("-2147483648") },
        { "{ \"format\": 0.5 }", versionText ("0") },
        { "{ \"\": 1, \"format\": 2 }", notSession },                       // JUCE refuses an empty key,
        { "{ \"format\": 2, \"title\": \"a\\u0000b\" }", notSession },   // an escaped NUL,
        { "{ \"format\": 2, \"x\": -.5 }", notSession },                    // and numbers it cannot read
        { "{ \"format\": 2, \"x\": 1.5.3 }", notSession },
        { "{ \"format\": 2, \"x\": 1e }", notSession },
        { "{ \"format\": 2, \"x\": tru }", notSession },
        { "{ \"format\": 2 \"title\": \"x\" }", notSession },
    };
    for (const auto& c : cases)
    {
        juce::String error;
        const auto d = load (c.text, false, &error);
        EXPECT_EQ (error, c.error) << c.text.substring (0, 40);
        EXPECT_EQ (d.title, "unchanged");
    }

    // Text that is not UTF-8 where the record takes it.
    const char notUtf8[] = "{ \"format\": 2, \"title\": \"\xff\xfe\" }";
    file ("in.sorvex").replaceWithData (notUtf8, sizeof (notUtf8) - 1);
    {
        Session::Data d;
        d.title = "unchanged";
        juce::String error;
        EXPECT_FALSE (Session::load (d, file ("in.sorvex"), error));
        EXPECT_EQ (error, notSession);
        EXPECT_EQ (d.title, "unchanged");
    }

    Session::Data d;
    juce::String error;
    EXPECT_FALSE (Session::load (d, file ("missing.sorvex"), error));
    EXPECT_EQ (error, utf8 ("파일을 찾을 수 없습니다."));
    EXPECT_FALSE (Session::load (d, folder, error));
    EXPECT_EQ (error, utf8 ("파일을 찾을 수 없습니다."));
}

TEST_F (SessionFile, DeepOrHugeFilesAreRefusedBeforeParsing)
{
    const auto notSession = utf8 ("측정 파일 형식이 아닙니다.");
    juce::String error;

    // Deep enough to overflow a recursive parser's stack.
    const auto deep = "{ \"format\": 2, \"x\": " + juce::String::repeatedString ("[", 200000) + juce::String::repeatedString ("]", 200000) + " }";
    auto d = load (deep, false, &error);
    EXPECT_EQ (error, notSession);
    EXPECT_EQ (d.title, "unchanged");

    // The format's own depth passes; brackets inside strings do not count.
    const auto nested = R"({ "format": 2, "title": "[[[[[[[[[[{{{{{{{{\"", "corrections": { "crossover": [ { "channel": "a", "peqs": [ { "hz": [ [ 5 ] ] } ] } ] } })";
    d = load (nested);
    EXPECT_EQ (d.title, utf8 ("[[[[[[[[[[{{{{{{{{\""));
    EXPECT_EQ (load (R"({ "format": 2, "corrections": { "crossover": [ { "channel": "a", "peqs": [ { "hz": [ [ [ 5 ] ] ] } ] } ] } })", false, &error).title, "unchanged");

    // A sparse file above the limit costs no disk and is never read.
    auto huge = file ("huge.sorvex");
    {
        juce::FileOutputStream out (huge);
        ASSERT_TRUE (out.openedOk());
        out.writeText ("{ \"format\": 2 }", false, false, nullptr);
    }
    ASSERT_EQ (truncate (huge.getFullPathName().toRawUTF8(), Session::maxFileBytes + 1), 0);
    Session::Data h;
    h.title = "unchanged";
    EXPECT_FALSE (Session::load (h, huge, error));
    EXPECT_EQ (error, utf8 ("측정 파일이 너무 큽니다 (최대 512 MiB)."));
    EXPECT_EQ (h.title, "unchanged");
}

// What cannot begin a session (random bytes, another format) is refused from its first
// bytes, without reading the rest.
TEST_F (SessionFile, WhatCannotBeginASessionIsRefusedAtOnce)
{
    const auto notSession = utf8 ("측정 파일 형식이 아닙니다.");
    juce::MemoryBlock random (8 << 20);
    juce::Random generator (5);
    for (size_t i = 0; i < random.getSize(); ++i)
        random[i] = (char) generator.nextInt (256);
    random[0] = 'Z';

    const juce::MemoryBlock heads[] = {
        random,
        { "\x89PNG\r\n\x1a\n", 8 },
        { "[ { \"format\": 2 } ]", 19 },
        { "\xef\xbb\xbf  x", 6 },
        { "{ x: 1 }", 8 },
        { "\xff\xfe[\0", 4 },
        { "   ", 3 },
    };
    for (const auto& head : heads)
    {
        file ("in.sorvex").replaceWithData (head.getData(), head.getSize());
        Session::Data d;
        d.title = "unchanged";
        juce::String error;
        EXPECT_FALSE (Session::load (d, file ("in.sorvex"), error)) << head.getSize();
        EXPECT_EQ (error, notSession);
        EXPECT_EQ (d.title, "unchanged");
    }
}

// Values that reach the audio path or a division come back in their valid ranges.
TEST_F (SessionFile, LoadedValuesAreSanitised)
{
    const auto d = load (R"({ "format": 2,
        "channels": [ { "sampleRate": 0, "delayMs": 1e999, "snrDb": -1e999, "levelDb": 1e999 },
                      { "sampleRate": 1e999, "levelDb": -1e30 }, { "sampleRate": 1e7, "levelDb": 3e38 },
                      { "sampleRate": 7999, "levelDb": -37.5, "peakLagMs": 1e30 }, { "sampleRate": 384000, "peakLagMs": 0.25 },
                      { "delayMs": 1e300 } ],
        "corrections": {
          "liveEq": [ { "channel": "fl", "gains": [ 1e999, -50, 13, 5.5, 1e300 ] } ],
          "recommend": [ { "key": "k", "gains": [ 40, -12 ], "round": 1e30 } ],
          "crossover": [
            { "channel": "a", "hpfHz": -5, "hpfSlope": 25, "hpfType": 7, "lpfHz": 99999, "lpfSlope": 0, "lpfType": -1,
              "peqs": [ { "hz": 1e999, "gainDb": 40, "q": 0 }, { "hz": -3, "gainDb": -1e999, "q": -1 }, { "q": 1e999 },
                        { "hz": 30000, "gainDb": 3, "q": 0.05 } ] },
            { "channel": "b", "hpfHz": 1e999, "hpfSlope": 6, "hpfType": 2, "lpfHz": null, "lpfSlope": 48, "lpfType": 1 } ] },
        "reference": { "targetSPL": 1e999, "micCalOffset": -1e999 },
        "distortion": { "levelDbfs": 6 },
        "acoustics": { "t20Ms": 1e999, "bandT20Ms": [ 1e999, 5 ] } })");

    ASSERT_EQ (d.channels.size(), 6u);
    EXPECT_EQ (d.channels[0].sampleRate, 48000.0);
    EXPECT_EQ (d.channels[0].delayMs, 0.0f);
    EXPECT_EQ (d.channels[0].snrDb, 0.0f);
    EXPECT_EQ (d.channels[1].sampleRate, 48000.0);
    EXPECT_EQ (d.channels[2].sampleRate, 48000.0);
    EXPECT_EQ (d.channels[3].sampleRate, 48000.0);
    EXPECT_EQ (d.channels[4].sampleRate, 384000.0);
    EXPECT_EQ (d.channels[5].delayMs, 0.0f);              // finite as a double, not as a float
    for (int i : { 0, 1, 2 })
        EXPECT_EQ (d.channels[(size_t) i].levelDb, 0.0f) << i;   // unknown rather than absurd
    EXPECT_EQ (d.channels[3].levelDb, -37.5f);
    EXPECT_EQ (d.channels[3].peakLagMs, 0.0f);
    EXPECT_EQ (d.channels[4].peakLagMs, 0.25f);

    EXPECT_EQ (d.corrections.liveEq[0].gains, (std::vector<float> { 0.0f, -12.0f, 12.0f, 5.5f, 0.0f }));
    EXPECT_EQ (d.corrections.recommend[0].gains, (std::vector<float> { 12.0f, -12.0f }));
    EXPECT_EQ (d.corrections.recommend[0].round, std::numeric_limits<int>::max());

    ASSERT_EQ (d.corrections.crossover.size(), 2u);
    const auto& a = d.corrections.crossover[0];
    EXPECT_EQ (a.hpfHz, 0.0f);
    EXPECT_EQ (a.hpfSlope, 24);
    EXPECT_EQ (a.hpfType, 0);
    EXPECT_EQ (a.lpfHz, 24000.0f);
    EXPECT_EQ (a.lpfSlope, 24);
    EXPECT_EQ (a.lpfType, 0);
    ASSERT_EQ (a.peqs.size(), 4u);
    EXPECT_EQ (a.peqs[0].hz, 0.0f);       // not finite: 0 after the conversion, inside the range
    EXPECT_EQ (a.peqs[0].gainDb, 12.0f);
    EXPECT_EQ (a.peqs[0].q, 1.0f);
    EXPECT_EQ (a.peqs[1].hz, 0.0f);
    EXPECT_EQ (a.peqs[1].gainDb, 0.0f);
    EXPECT_EQ (a.peqs[1].q, 1.0f);
    EXPECT_EQ (a.peqs[2].q, 1.0f);
    EXPECT_EQ (a.peqs[3].hz, 24000.0f);
    EXPECT_EQ (a.peqs[3].gainDb, 3.0f);
    EXPECT_EQ (a.peqs[3].q, 0.05f);
    const auto& b = d.corrections.crossover[1];
    EXPECT_EQ (b.hpfHz, 0.0f);
    EXPECT_EQ (b.hpfSlope, 6);
    EXPECT_EQ (b.hpfType, 2);
    EXPECT_EQ (b.lpfSlope, 48);
    EXPECT_EQ (b.lpfType, 1);

    EXPECT_EQ (d.targetSPL, 0.0f);
    EXPECT_EQ (d.micCalOffset, 0.0f);
    EXPECT_EQ (d.acoustics.t20Ms, 0.0f);
    EXPECT_EQ (d.acoustics.bandT20Ms, (std::vector<float> { 0.0f, 5.0f }));
    EXPECT_FALSE (d.distortion.levelDbfs.has_value()) << "no output plays above full scale";
}

TEST_F (SessionFile, FailedWriteKeepsThePreviousFile)
{
    const auto target = file ("s.sorvex");
    juce::String error;
    Session::Data small;
    small.title = "old";
    ASSERT_TRUE (Session::save (small, target, error));
    juce::MemoryBlock before;
    target.loadFileAsData (before);
    const auto filesBefore = filesIn (folder);

    const auto failed = utf8 ("파일을 저장할 수 없습니다. 경로와 쓰기 권한을 확인하세요.");
    const auto tooLarge = utf8 ("\"s.sorvex\"이(가) 이 위치에 쓸 수 있는 크기를 넘어 저장하지 못했습니다. 다른 드라이브에 저장하세요.");
    {
        // No more than 4 KiB may be written: the new file, far larger, cannot be written whole.
        ScopedFileSizeLimit limit (4096);
        EXPECT_FALSE (Session::save (fullRecord(), target, error));
    }
    EXPECT_EQ (error, tooLarge);
    juce::MemoryBlock after;
    target.loadFileAsData (after);
    EXPECT_EQ (after, before);
    EXPECT_EQ (filesIn (folder), filesBefore);   // no temporary file left behind

    // The same when the limit is met after the first pieces of a large file went out.
    {
        ScopedFileSizeLimit limit (3 << 20);
        EXPECT_FALSE (Session::save (largeRecord(), target, error));
    }
    EXPECT_EQ (error, tooLarge);
    after.reset();
    target.loadFileAsData (after);
    EXPECT_EQ (after, before);
    EXPECT_EQ (filesIn (folder), filesBefore);

    // A folder that cannot exist (its parent is a file), and a file system that takes no files.
    error.clear();
    EXPECT_FALSE (Session::save (small, target.getChildFile ("s.sorvex"), error));
    EXPECT_EQ (error, failed);
    error.clear();
    EXPECT_FALSE (Session::save (small, juce::File ("/proc/sorvex-test.sorvex"), error));
    EXPECT_EQ (error, failed);
}

// The keys a sweep adds (its arrival's doubt, its noise allowance per third-octave band) and
// the ids of the speakers a distortion sweep played come back exactly; their damaged forms
// read as damaged, never as a noisy sweep, and one damaged id costs that id alone.
TEST_F (SessionFile, SweepExtrasAndDistortionIdsRoundTripAndDamageIsNamed)
{
    auto original = fullRecord();
    auto& m = original.channels[0];
    m.arrivalUncertaintyMs = 0.37f;
    m.noiseDoubtDb.resize (ChannelMeasurement::noiseBands);
    for (size_t b = 0; b < m.noiseDoubtDb.size(); ++b)
        m.noiseDoubtDb[b] = b == 0 ? 60.0f : 0.1f * (float) b;     // both ends of the range
    m.noiseShare.resize (ChannelMeasurement::noiseBands);
    for (size_t b = 0; b < m.noiseShare.size(); ++b)
        m.noiseShare[b] = b == 0 ? 1.0f : 0.03f * (float) b;
    original.distortion.channels = { "fl_tw", utf8 ("우퍼_좌") };
    juce::String error;
    ASSERT_TRUE (Session::save (original, file ("extras.sorvex"), error)) << error;
    Session::Data back;
    ASSERT_TRUE (Session::load (back, file ("extras.sorvex"), error)) << error;
    ASSERT_EQ (back.channels.size(), 2u);
    EXPECT_EQ (back.channels[0].arrivalUncertaintyMs, 0.37f);
    EXPECT_TRUE (sameBits (back.channels[0].noiseDoubtDb, m.noiseDoubtDb));
    EXPECT_FALSE (back.channels[0].noiseDoubtDamaged);
    EXPECT_TRUE (sameBits (back.channels[0].noiseShare, m.noiseShare));
    EXPECT_TRUE (back.channels[1].noiseShare.empty());
    EXPECT_EQ (back.channels[1].arrivalUncertaintyMs, 0.0f);   // not known: no key, none back
    EXPECT_TRUE (back.channels[1].noiseDoubtDb.empty());
    EXPECT_FALSE (back.channels[1].noiseDoubtDamaged);
    EXPECT_EQ (back.distortion.channels, original.distortion.channels);
    EXPECT_TRUE (back.damaged.isEmpty()) << back.damaged.joinIntoString ("\n");

    // Damaged noise allowances: one value not a number, text that is no list, a number, a
    // list one band short; a value beyond the range is clamped, null is no allowance.
    const auto base64 = [] (std::vector<float> v) { return "\"" + Session::floatsToBase64 (v) + "\""; };
    std::vector<float> withNan (31, 1.0f), over (31, 1.0f);
    withNan[7] = nanValue;
    over[3] = 80.0f;
    const struct { juce::String value; bool damaged; size_t bands; } allowances[] = {
        { base64 (withNan), true, 0 },
        { "\"not a list\"", true, 0 },
        { "\"\"", true, 0 },
        { "12", true, 0 },
        { base64 (std::vector<float> (30, 1.0f)), true, 0 },
        { base64 (over), false, 31 },
        { "null", false, 0 },
    };
    for (const auto& c : allowances)
    {
        const auto d = load ("{ \"format\": 2, \"title\": \"kept\", \"channels\": [ { \"id\": \"a\", \"noiseDoubtDb\": " + c.value
                             + " }, { \"id\": \"b\" } ] }");
        ASSERT_EQ (d.channels.size(), 2u) << c.value;
        EXPECT_EQ (d.title, "kept");
        EXPECT_EQ (d.channels[0].noiseDoubtDamaged, c.damaged) << c.value;
        EXPECT_EQ (d.channels[0].noiseDoubtDb.size(), c.bands) << c.value;
        EXPECT_FALSE (d.channels[1].noiseDoubtDamaged);
        EXPECT_EQ (d.damaged.joinIntoString ("\n").contains (utf8 ("소음 허용치를 읽을 수 없는 측정 1개")), c.damaged) << c.value;
    }
    // A damaged noise share reads as not known (the level then has the noise in, as in a
    // session saved before it), and is named with the allowances.
    for (const auto& c : allowances)
    {
        const auto d = load ("{ \"format\": 2, \"channels\": [ { \"id\": \"a\", \"noiseShare\": " + c.value + " } ] }");
        ASSERT_EQ (d.channels.size(), 1u) << c.value;
        EXPECT_EQ (d.channels[0].noiseShare.size(), c.bands) << c.value;
        EXPECT_FALSE (d.channels[0].noiseDoubtDamaged);
        EXPECT_EQ (d.damaged.joinIntoString ("\n").contains (utf8 ("소음 허용치를 읽을 수 없는 측정 1개")), c.damaged) << c.value;
    }
    EXPECT_EQ (load (R"({ "format": 2, "channels": [ { "noiseShare": ")" + Session::floatsToBase64 (over).toStdString()
                     + R"(" } ] })").channels[0].noiseShare[3], 1.0f);
    EXPECT_EQ (load (R"({ "format": 2, "channels": [ { "noiseDoubtDb": ")" + Session::floatsToBase64 (over).toStdString()
                     + R"(" } ] })").channels[0].noiseDoubtDb[3], 60.0f);

    // A damaged arrival doubt reads as not known.
    for (const char* value : { "\"x\"", "-1", "1e9", "null", "1e999" })
        EXPECT_EQ (load (juce::String ("{ \"format\": 2, \"channels\": [ { \"arrivalUncertaintyMs\": ") + value + " } ] }")
                       .channels[0].arrivalUncertaintyMs, 0.0f) << value;

    // Distortion ids: a NUL, a list, an object, a number, an empty or a control character in
    // one id drops that id; the session and the other ids are kept, and the load says so.
    const auto d = load (R"({ "format": 2, "title": "kept", "distortion": { "channelName": "x",
        "channels": [ "fl_tw", "a\u0000b", [ "x" ], { "y": 1 }, 5, "", "tab\there", "sub" ], "worstThdPct": 2 } })");
    EXPECT_EQ (d.title, "kept");
    EXPECT_EQ (d.distortion.channels, juce::StringArray ({ "fl_tw", "sub" }));
    EXPECT_EQ (d.distortion.worstThdPct, 2.0f);
    ASSERT_EQ (d.damaged.size(), 1);
    EXPECT_EQ (d.damaged[0], utf8 ("왜곡 측정의 채널 id 6개를 읽을 수 없어 뺐습니다"));
}
