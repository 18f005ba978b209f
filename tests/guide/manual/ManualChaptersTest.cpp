/*
 * Checks how the manual's chapters are put together from fixed text and the menu's own help texts.
 * parseDescription turns a help text into blocks, and makeChapters asks a lookup for each panel's
 * title and description and places the parsed blocks after a heading and a picture. The tests run
 * this on the real menu, so a changed menu row, panel key or AutoFlow step that no longer fits the
 * manual fails here.
 */
#include "guide/manual/ManualPanel.h"

#include "screen/MenuInfo.h"
#include "guide/auto/AutoFlow.h"

#include <gtest/gtest.h>

namespace
{
    // The literals hold Korean text, which juce::String must be told to read as UTF-8.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** A block list in one line: S subheading, P paragraph, L list (items joined by ';'),
        N note, each followed by ':' and its text, blocks joined by '|'. */
    juce::String describe (const std::vector<ManualPanel::Block>& blocks)
    {
        juce::StringArray parts;
        for (const auto& b : blocks)
        {
            switch (b.kind)
            {
                case ManualPanel::subheading:   parts.add ("S:" + b.text); break;
                case ManualPanel::paragraph:    parts.add ("P:" + b.text); break;
                case ManualPanel::numberedList: parts.add ("L:" + b.items.joinIntoString (";")); break;
                case ManualPanel::note:         parts.add ("N:" + b.text); break;
                // An unexpected kind shows as ? and its number, so the comparison fails readably
                // instead of losing the block.
                default:                        parts.add ("?" + juce::String (b.kind)); break;
            }
        }
        return parts.joinIntoString ("|");
    }

    std::vector<ManualPanel::Chapter> chaptersFromMenu (const juce::String& skippedKey = {})
    {
        // The lookup answers nullopt both for a key the menu lacks and for skippedKey, which lets
        // a test take one panel out without touching the menu.
        return ManualPanel::makeChapters ([skippedKey] (const juce::String& key)
                                              -> std::optional<std::pair<juce::String, juce::String>>
        {
            const auto* entry = MenuInfo::find (key);
            if (entry == nullptr || key == skippedKey)
                return std::nullopt;
            return std::make_pair (entry->title, entry->description);
        });
    }

    // Collects titles, block texts, list items and both halves of each callout, so that a word
    // search reaches them all. The line breaks keep a match from running across two pieces.
    juce::String allText (const std::vector<ManualPanel::Chapter>& chapters)
    {
        juce::String all;
        for (const auto& c : chapters)
        {
            all << c.title << "\n";
            for (const auto& b : c.blocks)
            {
                all << b.text << "\n" << b.items.joinIntoString ("\n") << "\n";
                for (const auto& [label, text] : b.callouts)
                    all << label << "\n" << text << "\n";
            }
        }
        return all;
    }
}

TEST (ManualParser, LinesBecomeSubheadingsParagraphsListsAndNotes)
{
    // Two rules are easy to miss. A tip without text leaves no note, and an empty line ends a
    // list, so "1) a", an empty line and "2) b" give L:a|L:b, not one list. Only the exact tip
    // word in brackets opens a note; a longer heading that begins with it is an ordinary
    // subheading and ends the note before it.
    const struct { const char* text; const char* expected; } cases[] = {
        { "", "" },
        { "\n\n   \n", "" },
        // Runs of lines keep their breaks; several empty lines make no empty blocks.
        { "a\n b \n\n\n\nc", "P:a\nb|P:c" },
        // Text after a bracket follows as a paragraph; brackets are removed from the heading.
        { "[측정법] 먼저\n이어서\n[개요]", "S:측정법|P:먼저\n이어서|S:개요" },
        { "[열린 제목", "S:열린 제목" },
        // A list flushes the paragraph before it and ends at the next ordinary line.
        { "앞\n1) 하나\n2)  둘 \n뒤", "P:앞|L:하나;둘|P:뒤" },
        // Two digits, or a digit and ")" alone, are ordinary lines.
        { "10) 열\n1)", "P:10) 열\n1)" },
        // A tip opens a note; an empty line starts another; numbers stay inside it.
        { "[팁] 첫째\n1) 단계\n\n둘째\n[팁이 아님]\n셋째", "N:첫째\n1) 단계|N:둘째|S:팁이 아님|P:셋째" },
        { "[팁]\n\n[개요]\n1) a\n\n2) b", "S:개요|L:a|L:b" },
        // Every line ending is one break.
        { "a\r\nb\rc\n\r\nd", "P:a\nb\nc|P:d" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (describe (ManualPanel::parseDescription (utf8 (c.text))), utf8 (c.expected)) << c.text;
}

TEST (ManualChapters, ThirtyFiveChaptersInMenuOrder)
{
    const auto chapters = chaptersFromMenu();
    ASSERT_EQ (chapters.size(), 35u);

    EXPECT_EQ (chapters[0].title, utf8 ("1. 시작하기"));
    EXPECT_EQ (chapters[6].title, utf8 ("7. 타임 얼라인먼트"));
    EXPECT_EQ (chapters[34].title, utf8 ("35. 문제 해결"));

    // Seven fixed chapters come first, then one per key, then troubleshooting: 7 + 27 + 1 = 35.
    // Key i therefore sits at index i + 7 and is numbered i + 8.
    const auto& keys = ManualPanel::chapterKeys();
    ASSERT_EQ (keys.size(), 27);
    for (const char* absent : { "compare", "channel_target", "manual" })
        EXPECT_FALSE (keys.contains (absent));

    for (int i = 0; i < keys.size(); ++i)
    {
        const auto& chapter = chapters[(size_t) i + 7];
        const auto* row = MenuInfo::find (keys[i]);
        ASSERT_NE (row, nullptr);
        EXPECT_EQ (chapter.title, juce::String (i + 8) + ". " + row->title);

        // Heading, then the picture (also without callouts), the parsed help text and the example.
        ASSERT_GE (chapter.blocks.size(), 2u);
        EXPECT_EQ (chapter.blocks[0].kind, ManualPanel::heading);
        EXPECT_EQ (chapter.blocks[0].text, row->title);
        EXPECT_EQ (chapter.blocks[1].kind, ManualPanel::screen);
        EXPECT_EQ (chapter.blocks[1].panelKey, keys[i]);
        EXPECT_EQ (chapter.blocks[1].callouts, ManualPanel::screenCallouts (keys[i]));

        const auto parsed = ManualPanel::parseDescription (row->description);
        const auto example = ManualPanel::exampleFor (keys[i]);
        // The exact count also shows that a panel with an empty example gets no example block.
        ASSERT_EQ (chapter.blocks.size(), 2 + parsed.size() + (example.isEmpty() ? 0u : 1u)) << keys[i];
        if (example.isNotEmpty())
        {
            EXPECT_EQ (chapter.blocks.back().kind, ManualPanel::example);
            EXPECT_EQ (chapter.blocks.back().text, example);
        }
    }
}

TEST (ManualChapters, PanelWithoutMenuRowShiftsLaterNumbers)
{
    // Numbers follow the chapters actually built, not the positions in chapterKeys. Without xover,
    // 34 chapters remain, reflevel is number 10 and troubleshooting drops from 35 to 34.
    const auto chapters = chaptersFromMenu ("xover");
    ASSERT_EQ (chapters.size(), 34u);
    EXPECT_EQ (chapters[9].title, utf8 ("10. ") + MenuInfo::find ("reflevel")->title);
    EXPECT_EQ (chapters.back().title, utf8 ("34. 문제 해결"));
}

TEST (ManualChapters, CalloutsAndExamplesPerPanel)
{
    // Keys are matched by case: "device" has two callouts, "Device" none. An unknown or empty key
    // gives an empty list and an empty example, so callers need no check of their own.
    const struct { const char* key; size_t callouts; bool example; } cases[] = {
        { "device", 2, true },  { "channels", 2, false }, { "xover", 3, true },       { "reflevel", 3, false },
        { "levelmatch", 2, true }, { "imaging", 2, false }, { "pinknoise", 2, false }, { "sweep", 3, true },
        { "scope", 3, false },  { "soundmeter", 3, false }, { "rta", 4, true },        { "waterfall", 1, false },
        { "target", 1, false }, { "spl", 3, true },      { "liveeq", 4, true },        { "acoustics", 1, false },
        { "thd", 1, false },    { "impedance", 1, false }, { "delay_calc", 2, false }, { "eq_recommend", 3, false },
        { "distortion", 1, true }, { "xoveralign", 2, true }, { "session", 5, true },
        { "lr_level", 0, false }, { "dashpos", 0, false }, { "channelcenter", 0, false }, { "spectrogram", 0, false },
        { "Device", 0, false }, { "", 0, false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (ManualPanel::screenCallouts (c.key).size(), c.callouts) << c.key;
        EXPECT_EQ (ManualPanel::exampleFor (c.key).isNotEmpty(), c.example) << c.key;
    }

    const auto session = ManualPanel::screenCallouts ("session");
    EXPECT_EQ (session.front().first, utf8 ("리포트 미리보기"));
    EXPECT_EQ (session.back().first, utf8 ("HTML 리포트 만들기..."));
}

TEST (ManualChapters, AutoChapterListsEveryStepOfTheProcedure)
{
    const auto chapters = chaptersFromMenu();
    const auto& blocks = chapters[1].blocks;
    ASSERT_EQ (blocks.size(), 14u);
    // The count 19 is compared as fixed text, while the lines below are compared with
    // AutoFlow::steps(). A change in the number of steps therefore means changing these literals
    // together with the manual's wording.
    EXPECT_EQ (blocks[9].text, utf8 ("19단계"));

    juce::StringArray lines;
    lines.addLines (blocks[10].text);
    const auto& steps = AutoFlow::steps();
    ASSERT_EQ (lines.size(), (int) steps.size());
    for (int i = 0; i < lines.size(); ++i)
    {
        // The chapter writes two hyphens where a step title has a long dash, so the title is
        // converted before comparing.
        const auto title = steps[(size_t) i].title.replace (utf8 ("—"), "--");
        EXPECT_TRUE (lines[i].startsWith (juce::String (i + 1) + ". " + title)) << lines[i];
    }
    EXPECT_TRUE (blocks[1].text.contains (utf8 ("19단계를")));
    EXPECT_FALSE (allText (chapters).contains (utf8 ("17단계")));
}

TEST (ManualChapters, NoStepNeedsAnotherSystem)
{
    // The search covers the help texts from the menu as well as the fixed chapters. It is
    // case-sensitive, so only these spellings are caught.
    const auto all = allText (chaptersFromMenu());
    for (const char* word : { "Windows", "ASIO", "WASAPI" })
        EXPECT_FALSE (all.contains (word)) << word;
    EXPECT_TRUE (all.contains ("JACK"));
    EXPECT_TRUE (all.contains ("PipeWire/PulseAudio"));
}
