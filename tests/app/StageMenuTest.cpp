/*
 * Holds the stage menu and the panel description table to the same 30 keys, listed once more in
 * allKeys as the reference. The menu tests walk stages, groups and items and look keys up by
 * position; the MenuInfo tests look up rows and then take each description apart with headingsOf.
 * A new panel needs its key in allKeys, both counts of 30 raised and, unless its description has
 * just the three plain headings, an entry in the special map.
 */
#include "screen/MenuInfo.h"
#include "app/StageMenu.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
    const char* const allKeys[] = { "liveeq", "rta", "scope", "sweep", "levelmatch", "device", "reflevel", "session",
                                    "waterfall", "thd", "impedance", "distortion", "target", "xover", "spl",
                                    "delay_calc", "eq_recommend", "channel_target", "pinknoise", "lr_level", "imaging",
                                    "dashpos", "channelcenter", "spectrogram", "channels", "soundmeter", "acoustics",
                                    "compare", "xoveralign", "manual" };
}

TEST (StageMenu, EveryPanelKeyOccursExactlyOnce)
{
    // Looking up a key the menu lacks inserts it with count 0, so a missing panel fails the check
    // for 1 below. Together with the total of 30, one hit for each of the 30 reference keys leaves
    // no room for an unlisted key.
    std::map<juce::String, int> seen;
    int items = 0;
    for (const auto& stage : StageMenu::stages())
        for (const auto& group : stage.groups)
            for (const auto& item : group.items)
            {
                ++seen[item.key];
                ++items;
            }

    EXPECT_EQ (items, 30);
    for (const auto* key : allKeys)
        EXPECT_EQ (seen[key], 1) << key;

    // Stops the test here on a wrong size, since the loop below indexes eight stages without a
    // bounds check.
    ASSERT_EQ (StageMenu::stages().size(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (StageMenu::stages()[(size_t) i].index, i);
}

TEST (StageMenu, LocateFindsKnownKeysAndRefusesOthers)
{
    // Expected position by zero-based stage, group and item. A miss is -1 in all three; the last
    // four rows show that lookup neither ignores case nor trims blanks.
    struct Case { const char* key; int stage, group, item; };
    const Case cases[] = {
        { "device", 0, 0, 0 },   { "manual", 7, 0, 0 },       { "liveeq", 3, 1, 1 },  { "lr_level", 1, 0, 1 },
        { "channelcenter", 1, 1, 2 }, { "thd", 4, 2, 1 },     { "impedance", 6, 1, 0 },
        { "", -1, -1, -1 },      { "Device", -1, -1, -1 },    { "device ", -1, -1, -1 }, { "nothing", -1, -1, -1 },
    };
    for (const auto& c : cases)
    {
        const auto p = StageMenu::locate (c.key);
        EXPECT_EQ (p, (StageMenu::Position { c.stage, c.group, c.item })) << c.key;
    }

    // Texts are the exact UTF-8 labels with a middle dot between blanks.
    const auto& stage0 = StageMenu::stages()[0];
    EXPECT_EQ (stage0.title, juce::String::fromUTF8 ("1단계 \xc2\xb7 준비"));
    EXPECT_EQ (StageMenu::stages()[4].groups[1].items[1].label, juce::String::fromUTF8 ("워터폴 \xc2\xb7 위상"));
}

TEST (MenuInfo, FindIsExactAndTheTableCoversEveryPanel)
{
    const auto& rows = MenuInfo::entries();
    ASSERT_EQ (rows.size(), 30u);
    EXPECT_EQ (rows.front().key, "device");
    EXPECT_EQ (rows.back().key, "manual");

    ASSERT_NE (MenuInfo::find ("device"), nullptr);
    // Compares addresses: find hands out the row inside the table, not a copy.
    EXPECT_EQ (MenuInfo::find ("device"), &rows.front());
    EXPECT_EQ (MenuInfo::find ("Device"), nullptr);
    EXPECT_EQ (MenuInfo::find (""), nullptr);
    EXPECT_EQ (MenuInfo::find ("device "), nullptr);

    for (const auto* key : allKeys)
    {
        const auto* row = MenuInfo::find (key);
        ASSERT_NE (row, nullptr) << key;
        EXPECT_NE (StageMenu::locate (key).stage, -1) << key;
        // Passes over the row itself by address, so a second row with the same key fails even if
        // its texts are identical.
        for (const auto& other : rows)
            EXPECT_TRUE (&other == row || other.key != row->key) << key;
    }

    EXPECT_EQ (MenuInfo::find ("lr_level")->title, juce::String::fromUTF8 ("레벨 매칭 \xe2\x80\xba 좌우 비교"));
    EXPECT_EQ (MenuInfo::find ("waterfall")->title,
               juce::String::fromUTF8 ("응답 분석 \xe2\x80\xba 워터폴 \xc2\xb7 위상"));
}

namespace
{
    // Returns the bracketed headings in order of appearance. A format error is written to fault,
    // which is left untouched when the text is well formed, so the caller must pass it in empty.
    // Later errors overwrite earlier ones, so only the last is reported.
    juce::StringArray headingsOf (const juce::String& description, juce::String& fault)
    {
        juce::StringArray headings;
        // fromTokens breaks at single characters, not at a sequence, so each blank line first
        // becomes the one control character 1. Splitting at "\n" directly would cut sections into
        // lines.
        auto sections = juce::StringArray::fromTokens (description.replace ("\n\n", juce::String::charToString (1)),
                                                       juce::String::charToString (1), {});
        for (const auto& section : sections)
        {
            if (! section.startsWithChar ('[') || ! section.containsChar (']'))
            {
                fault = "section without heading: " + section.substring (0, 30);
                // No heading is added either, so the list the caller compares lacks this section.
                continue;
            }
            const auto heading = section.upToFirstOccurrenceOf ("]", true, false);
            headings.add (heading);
            const auto firstLine = section.upToFirstOccurrenceOf ("\n", false, false);
            // True when nothing follows the closing bracket on its line: "[개요]\n..." gives true,
            // "[팁] text" gives false. A section of a single line counts as its own first line.
            const bool alone = firstLine == heading;
            if ((heading == "[개요]" || heading == "[측정법]" || heading == "[사용법]") && ! alone)
                fault = heading + " must stand alone";
            if (heading == "[팁]" && alone)
                fault = "[팁] must carry its first sentence";

            // Numbered steps count from 1 within their section.
            int expected = 1;
            // Matches one digit followed by ") ", so "3) text" is step 3. In "10) text" the two
            // characters after the first are "0)", so that line is neither checked nor counted.
            for (const auto& line : juce::StringArray::fromLines (section))
                if (line.length() > 2 && juce::CharacterFunctions::isDigit (line[0]) && line.substring (1, 3) == ") ")
                {
                    if (line.getIntValue() != expected)
                        fault = heading + " step " + line.substring (0, 3) + " out of order";
                    // Advances after a mismatch too: steps 1, 3, 3 report a fault at the second
                    // line only.
                    ++expected;
                }
        }
        return headings;
    }
}

TEST (MenuInfo, DescriptionsKeepTheFormatTheManualParses)
{
    const auto u = [] (const char* s) { return juce::String::fromUTF8 (s); };
    // Panels whose headings differ from the plain three, with the full list in the order required.
    // The 13 keys not named here fall back to plain.
    const std::map<juce::String, juce::StringArray> special = {
        { "reflevel", { u ("[개요]"), u ("[측정법 - 출력 기준]"), u ("[측정법 - 마이크 입력 기준]"), u ("[팁]") } },
        { "lr_level", { u ("[개요]"), u ("[측정법]"), u ("['출력:' 이란]"), u ("[팁]") } },
        { "imaging", { u ("[개요]"), u ("[마이크는 운전석에 둡니다 -- 가운데가 아닙니다]"), u ("[다만 알아 둘 것]"),
                       u ("[측정법]"), u ("[그래프 읽는 법]"), u ("[치우친 대역 목록]"), u ("[사인파로 확인]"),
                       u ("[판정 기준]"), u ("[아래 막대기]"), u ("[바로잡는 순서]"), u ("[0Hz가 아닌 이유]") } },
        { "dashpos", { u ("[개요]"), u ("[중앙 = 룸미러, 그리고 각 자리는 패닝값이기도 합니다]"),
                       u ("[듣기: 미드우퍼 · 미드레인지 · 트위터]"), u ("[좌우 출력]") } },
        { "channelcenter", { u ("[개요]"), u ("[좌우 출력]"), u ("[채널별 좌우 센터]"),
                             u ("[서브우퍼 블렌드 -- 서브가 앞에 붙는가]") } },
        { "sweep", { u ("[개요]"), u ("[측정법]"), u ("[팁]"), u ("[극성 판정]") } },
        { "acoustics", { u ("[개요]"), u ("[측정법]"), u ("[팁]"), u ("[옥타브 밴드별 잔향]") } },
        { "waterfall", { u ("[개요]"), u ("[측정법]"), u ("[위상 종류]"), u ("[팁]") } },
        { "spectrogram", { u ("[개요]"), u ("[색이 뜻하는 것]"), u ("[쓰임새]"), u ("[측정법]"), u ("[시작]"),
                           u ("[핑크노이즈 재생]") } },
        { "channel_target", { u ("[개요]"), u ("[측정법]"), u ("[여러 개 묶어서 재기]"), u ("[묶었을 때의 목표]"),
                              u ("[채점 구간]"), u ("[소리가 충분히 커야 합니다]"), u ("[그래프 보는 법]"),
                              u ("[점수 읽는 법]"), u ("[성향 · 레벨]"), u ("[팁]") } },
        { "spl", { u ("[개요]"), u ("[측정법]"), u ("[주의]"), u ("[팁]") } },
        { "eq_recommend", { u ("[개요]"), u ("[측정법]"), u ("[안전 규칙]"), u ("[팁]") } },
        { "liveeq", { u ("[개요]"), u ("[측정법]"), u ("[자동 EQ]"), u ("[팁]") } },
        { "distortion", { u ("[개요]"), u ("[측정법]"), u ("[판단 기준]"), u ("[팁]") } },
        { "xoveralign", { u ("[개요]"), u ("[측정법]"), u ("[그래프 읽는 법]"), u ("[팁]") } },
        { "session", { u ("[개요]"), u ("[사용법]"), u ("[팁]") } },
        { "manual", { u ("[개요]"), u ("[사용법]"), u ("[팁]") } },
    };
    const juce::StringArray plain { u ("[개요]"), u ("[측정법]"), u ("[팁]") };

    for (const auto& row : MenuInfo::entries())
    {
        const auto& text = row.description;
        EXPECT_TRUE (text.startsWith (u ("[개요]\n"))) << row.key;
        // A carriage return would also hide section breaks, since "\r\n\r\n" contains no "\n\n"
        // for headingsOf to split at.
        EXPECT_FALSE (text.containsAnyOf ("\t\r")) << row.key;
        EXPECT_FALSE (text.endsWithChar ('\n')) << row.key;
        // With three line feeds in a row the split would leave one at the start of the next
        // section, which would then no longer begin with '['.
        EXPECT_FALSE (text.contains ("\n\n\n")) << row.key;
        EXPECT_LT (text.length(), 2300) << row.key;

        juce::String fault;
        const auto headings = headingsOf (text, fault);
        EXPECT_TRUE (fault.isEmpty()) << row.key << ": " << fault;
        const auto it = special.find (row.key);
        // Array equality takes order into account, so swapped sections fail as well as missing or
        // extra ones.
        EXPECT_EQ (headings, it != special.end() ? it->second : plain) << row.key;
    }
}
