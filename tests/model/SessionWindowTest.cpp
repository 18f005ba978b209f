// The session reader takes the file through a window: the first 4096 bytes, then refills of
// 1 MiB. No value may depend on where those edges fall.
#include "model/SessionFile.h"

#include "model/Base64Floats.h"

#include "support/JsonWalk.h"
#include "support/RichSession.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace
{
    juce::String utf8 (const char* text)     { return juce::String::fromUTF8 (text); }

    std::string bytesOf (const juce::File& f)
    {
        juce::MemoryBlock bytes;
        EXPECT_TRUE (f.loadFileAsData (bytes)) << f.getFullPathName();
        return std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
    }

    class SessionWindows : public ::testing::Test
    {
    protected:
        TempFolder temp;

        juce::File put (const std::string& text, const char* name = "w.sorvex") const
        {
            auto f = temp.getChildFile (name);
            EXPECT_TRUE (f.replaceWithData (text.data(), text.size()));
            return f;
        }

        std::string saved (const Session::Data& d, const char* name = "saved.sorvex") const
        {
            juce::String error;
            EXPECT_TRUE (Session::save (d, temp.getChildFile (name), error)) << error;
            return bytesOf (temp.getChildFile (name));
        }

        /** What the program's own load gives for @p text, as the session reader's text. */
        std::string loaded (const std::string& text) const
        {
            Session::Data d;
            juce::String error;
            if (! Session::load (d, put (text), error))
                return "refused";
            return "format " + std::to_string (d.format) + "\n" + SessionDigest::of (d);
        }
    };

    /** The byte ranges [first, last) of every number literal after @p from, outside strings. */
    std::vector<std::pair<size_t, size_t>> numbersAfter (const std::string& text, size_t from)
    {
        std::vector<std::pair<size_t, size_t>> found;
        for (size_t i = from; i < text.size();)
        {
            const char c = text[i];
            if (c == '"')
            {
                for (++i; i < text.size() && text[i] != '"'; ++i)
                    if (text[i] == '\\')
                        ++i;
                ++i;
            }
            else if (c == '-' || (c >= '0' && c <= '9'))
            {
                const auto first = i;
                while (i < text.size() && std::strchr ("0123456789+-.eE", text[i]) != nullptr)
                    ++i;
                found.emplace_back (first, i);
            }
            else
            {
                ++i;
            }
        }
        return found;
    }

    /** Three channels with short curves and every other block: all its numbers fit in the
        first 4096 bytes after notes of a few characters. */
    Session::Data threeChannels()
    {
        auto d = RichSession::full();
        d.notes = "n";
        d.baseline.clear();
        for (auto& m : d.channels)
        {
            m.ir.resize (2);
            m.magDb.resize (3);
            m.phaseDeg.resize (1);
        }
        d.corrections.liveEq = { { "fl_tw", { -1.5f, 0.25f } } };
        d.corrections.recommend = { { "front", { 2.0f }, 3 } };
        return d;
    }

    /** The lengths of ASCII notes that put some number of @p text (saved with notes of
        length @p savedLength) across the file's byte @p edge, a byte either side included:
        at every byte of it, or (for large files) at its two ends, a byte inside each end
        and its middle. */
    std::set<size_t> lengthsAcross (const std::string& text, size_t savedLength, size_t edge, bool everyByte)
    {
        const auto notesStart = text.find ("\"notes\": \"") + 10;
        const auto tailStart = notesStart + savedLength;
        std::set<size_t> lengths;
        for (const auto& [first, last] : numbersAfter (text, tailStart + 1))   // after the closing quote
        {
            // With notes of length L the number lies at [first, last) + L - savedLength.
            const auto a = first - tailStart, b = last - tailStart;
            std::set<size_t> cuts;
            for (size_t at = a - 1; at <= b + 1; ++at)
                if (everyByte || at < a + 2 || at + 2 > b || at == (a + b) / 2)
                    cuts.insert (at);
            for (const auto at : cuts)
                if (edge >= notesStart + at && edge - notesStart - at >= 1)
                    lengths.insert (edge - notesStart - at);
        }
        return lengths;
    }
}

// Every golden and generated session reads the same whole, through each window of 1 to 64
// bytes (handed out whole or a few bytes at a time), and through the program's own load.
TEST_F (SessionWindows, EveryWindowGivesTheSameRecord)
{
    const juce::File data (SORVEX_TEST_DATA_DIR);
    std::vector<std::pair<std::string, std::string>> texts;
    for (const char* name : { "session-plain.sorvex", "session-rich.sorvex", "session-rich-read-and-saved.sorvex" })
        texts.emplace_back (name, bytesOf (data.getChildFile (name)));
    texts.emplace_back ("saved rich", saved (RichSession::full()));
    texts.emplace_back ("saved three channels", saved (threeChannels()));
    texts.emplace_back ("saved sweep extras", saved (RichSession::withSweepExtras()));

    // Damaged extras: allowances that are no list of 31 numbers, doubts out of range, ids
    // that are no text or hold a NUL. Read the same through every window.
    texts.emplace_back ("damaged extras", R"({ "format": 2, "channels": [
        { "id": "a", "noiseDoubtDb": "AAD", "arrivalUncertaintyMs": "x" },
        { "id": "b", "noiseDoubtDb": 12, "arrivalUncertaintyMs": -1 },
        { "id": "c", "noiseDoubtDb": null, "arrivalUncertaintyMs": 0.5 } ],
        "distortion": { "channels": [ "fl_tw", "a\u0000b", [ "x" ], 5, "", "sub" ] } })");

    // Format 1: curves as number arrays (read as empty lists) and numbers on every line.
    std::string format1 = "{\r\n  \"format\": 1,\r\n  \"title\": \"1.x\",\r\n  \"channels\": [\r\n";
    for (int c = 0; c < 3; ++c)
    {
        format1 += "    { \"id\": \"ch" + std::to_string (c) + "\", \"sampleRate\": 48000, \"delayMs\": " + std::to_string (c * 0.37)
                 + ", \"magDb\": [";
        for (int i = 0; i < 300; ++i)
            format1 += (i > 0 ? ", " : "") + std::to_string (-3.0 + i * 0.0123456789);
        format1 += "] }" + std::string (c < 2 ? "," : "") + "\r\n";
    }
    texts.emplace_back ("format 1", format1 + "  ]\r\n}\r\n");

    // An object where text belongs reads as no text (JUCE's text for it is an address).
    const std::string objects = "{ \"format\": 2, \"createdAt\": { \"a\": 1 }, \"title\": [ 1 ], \"channels\": [ { \"name\": {} } ] }";
    texts.emplace_back ("objects for text", objects);
    {
        Session::Data d;
        juce::String error;
        ASSERT_TRUE (Session::load (d, put (objects), error)) << error;
        EXPECT_TRUE (d.createdAt.isEmpty()) << d.createdAt;
        EXPECT_TRUE (d.channels.at (0).name.isEmpty()) << d.channels[0].name;
    }

    for (const auto& [name, text] : texts)
    {
        const auto expected = JsonWalk::sessionWhole (text);
        ASSERT_NE (expected, "refused") << name;
        EXPECT_EQ (loaded (text), expected) << name;
        for (size_t window = 1; window <= 64; ++window)
            for (const size_t step : { (size_t) 1 << 20, (size_t) 3 })
                ASSERT_EQ (JsonWalk::sessionWindowed (text, step, window), expected) << name << " window " << window << " step " << step;
    }
}

// Notes of every length that puts a number on byte 4096, or on the first 1 MiB refill,
// within a byte of either side; each file is the program's own save (its notes, ASCII,
// lengthened in place: the bytes a save with those notes writes) and must read back as
// the whole text reads.
TEST_F (SessionWindows, NotesLengthsWalkEveryNumberAcrossTheEdges)
{
    const auto walk = [&] (const Session::Data& record, size_t savedLength, size_t edgeAfterNotes, std::set<size_t> extra)
    {
        const auto probe = saved (record);
        const auto notesStart = probe.find ("\"notes\": \"") + 10;
        auto lengths = edgeAfterNotes == 0 ? lengthsAcross (probe, savedLength, 4096, true)
                                           : lengthsAcross (probe, savedLength, notesStart + edgeAfterNotes, false);
        lengths.insert (extra.begin(), extra.end());
        for (const auto length : lengths)
        {
            const auto text = probe.substr (0, notesStart) + std::string (length, 'n') + probe.substr (notesStart + savedLength);
            if (loaded (text) != JsonWalk::sessionWhole (text))
            {
                ADD_FAILURE() << "notes of " << length << " characters read otherwise through the window";
                break;
            }
        }
        return numbersAfter (probe, notesStart + savedLength + 1).size();
    };

    // Before byte 4096: all numbers of three channels, and the length a report named.
    auto d = threeChannels();
    EXPECT_GT (walk (d, 1, 0, { 3428 }), 60u);

    // Notes across byte 4096 make the refill start at them: its edge lies 1 MiB further.
    // Each file is a megabyte: one channel and one crossover carry every form of number.
    d.channels.resize (1);
    d.corrections = {};
    d.corrections.crossover = { { "sub", 80.5f, 24, 1, 0.0f, 12, 0, {} } };
    d.autoState = {};
    d.distortion.present = d.acoustics.present = false;
    d.notes = juce::String::repeatedString ("n", 600000);
    EXPECT_GT (walk (d, 600000, (size_t) 1 << 20, {}), 10u);
}

// The inputs that crashed the program or were refused, rebuilt.
TEST_F (SessionWindows, NumbersOnTheFirstEdgeRead)
{
    // A title of 4014 "t", then "sampleRate": 48000.123456 at bytes 4084 to 4095; 4112 bytes.
    std::string crash = "{\"format\": 2, \"title\": \"" + std::string (4014, 't') + "\", \"channels\": [ {";
    crash += std::string (4084 - 14 - crash.size(), ' ') + "\"sampleRate\": 48000.123456";
    ASSERT_EQ (crash.find ("48000.123456"), 4084u);
    crash += " } ] }";
    crash += std::string (4112 - crash.size(), '\n');

    // A number across byte 4096.
    std::string across = "{\"format\": 2, \"notes\": \"" + std::string (4000, 'x') + "\", \"channels\": [ {";
    across += std::string (4090 - 11 - across.size(), ' ') + "\"delayMs\": 1.23456789e-1 } ] }";
    ASSERT_EQ (across.find ("1.23456789e-1"), 4090u);

    for (const auto* text : { &crash, &across })
    {
        Session::Data d;
        juce::String error;
        ASSERT_TRUE (Session::load (d, put (*text), error)) << error;
        ASSERT_EQ (d.channels.size(), 1u);
        EXPECT_EQ (loaded (*text), JsonWalk::sessionWhole (*text));
    }

    Session::Data d;
    juce::String error;
    ASSERT_TRUE (Session::load (d, put (crash), error));
    EXPECT_EQ (d.channels[0].sampleRate, 48000.123456);
    EXPECT_EQ (d.title.length(), 4014);
}

// What the program writes it reads, at the size of 19 channels of 480,000-sample curves
// and their baseline (292 MB), and a save it could not read again is refused unwritten.
TEST_F (SessionWindows, LargestSessionsSaveAndLoadOrAreRefusedBeforeWriting)
{
    Session::Data big;
    big.title = utf8 ("큰 세션");
    for (int c = 0; c < 19; ++c)
    {
        ChannelMeasurement m;
        m.id = "ch" + juce::String (c);
        m.ir = RichSession::curve (480000, 0.5f + (float) c);
        m.magDb = m.ir;
        m.phaseDeg = m.ir;
        m.magDb[7] = (float) c;
        big.channels.push_back (m);
    }
    big.baseline = big.channels;

    const auto target = temp.getChildFile ("big.sorvex");
    juce::String error;
    ASSERT_TRUE (Session::save (big, target, error)) << error;
    EXPECT_GT (target.getSize(), (juce::int64) 290000000);
    Session::Data back;
    ASSERT_TRUE (Session::load (back, target, error)) << error;
    ASSERT_EQ (back.channels.size(), 19u);
    ASSERT_EQ (back.baseline.size(), 19u);
    for (size_t c = 0; c < 19; ++c)
    {
        EXPECT_TRUE (back.channels[c].ir == big.channels[c].ir);
        EXPECT_TRUE (back.channels[c].magDb == big.channels[c].magDb);
        EXPECT_TRUE (back.baseline[c].phaseDeg == big.baseline[c].phaseDeg);
    }
    target.deleteFile();
    back = {};

    // Beyond what a load takes: refused with a reason, and no file appears.
    Session::Data tooMany;
    tooMany.channels.resize (Session::maxChannels + 1);
    Session::Data tooLong;
    tooLong.channels.resize (1);
    tooLong.channels[0].magDb.resize (Session::maxValues + 1);
    for (const auto* record : { &tooMany, &tooLong })
    {
        EXPECT_FALSE (Session::save (*record, target, error));
        EXPECT_TRUE (error.contains (utf8 ("너무 커서"))) << error;
        EXPECT_FALSE (target.exists());
    }
    EXPECT_TRUE (Session::tooLargeToSave (big).isEmpty());
}

// Files beyond those bounds are named for what they are, not as another format.
TEST_F (SessionWindows, OversizedFilesAreCalledTooLarge)
{
    const auto refusal = [&] (const std::string& text)
    {
        Session::Data d;
        d.title = "unchanged";
        juce::String error;
        EXPECT_FALSE (Session::load (d, put (text), error));
        EXPECT_EQ (d.title, "unchanged");
        return error;
    };

    std::string channels = "{ \"format\": 2, \"channels\": [";
    for (size_t i = 0; i <= Session::maxChannels; ++i)
        channels += i > 0 ? ",{}" : "{}";
    EXPECT_TRUE (refusal (channels + "] }").contains (utf8 ("채널이 너무 많은"))) << channels.size();

    std::string entries = "{ \"format\": 2, \"corrections\": { \"liveEq\": [";
    for (size_t i = 0; i <= Session::maxEntries; ++i)
        entries += i > 0 ? ",{}" : "{}";
    EXPECT_TRUE (refusal (entries + "] } }").contains (utf8 ("목록이 너무 깁니다")));

    const std::string curve = "{ \"format\": 2, \"channels\": [ { \"ir\": \""
                            + std::string (Base64Floats::encodedSize (Session::maxValues) + 4, 'A') + "\" } ] }";
    EXPECT_TRUE (refusal (curve).contains (utf8 ("목록이 너무 깁니다")));

    // Exactly at the bounds is a session.
    std::string most = "{ \"format\": 2, \"channels\": [";
    for (size_t i = 0; i < Session::maxChannels; ++i)
        most += i > 0 ? ",{}" : "{}";
    Session::Data d;
    juce::String error;
    EXPECT_TRUE (Session::load (d, put (most + "] }"), error)) << error;
    EXPECT_EQ (d.channels.size(), Session::maxChannels);
}
