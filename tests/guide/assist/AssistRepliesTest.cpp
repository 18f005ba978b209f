#include "AssistFixtures.h"

#include "guide/assist/AssistReplies.h"

#include <set>

using namespace AssistTest;

namespace
{
    juce::String wide (juce::juce_wchar c) { return juce::String::charToString (c); }

    int rowOf (const char* id)
    {
        const auto& table = Assist::symptoms();
        for (size_t i = 0; i < table.size(); ++i)
            if (juce::String (table[i].id) == id)
                return (int) i;
        return -1;
    }

    juce::String titleOf (const char* id) { return ko (Assist::symptoms()[(size_t) rowOf (id)].title); }

    /** Device open, microphone curve and target loaded, left and right tweeters measured alike. */
    AutoFlow::Context measuredPair()
    {
        AutoFlow::Context c;
        c.deviceOpen = true;
        c.micCurveLoaded = true;
        flatTarget (c);
        c.channelsOn = 2;
        c.channelsWithCrossover = 2;
        c.bands["fl_tw"] = { 2500.0f, 0.0f };
        c.bands["fr_tw"] = { 2500.0f, 0.0f };
        c.session.channels = { timed ("fl_tw", 1.0f), timed ("fr_tw", 1.0f) };
        return c;
    }
}

// The table: 31 rows with distinct ids, every row with a headline, text and action.
TEST (AssistSymptoms, Table)
{
    const auto& table = Assist::symptoms();
    ASSERT_EQ (table.size(), 31u);
    EXPECT_EQ (&table, &Assist::symptoms());

    std::set<juce::String> ids;
    for (const auto& s : table)
    {
        ids.insert (s.id);
        EXPECT_FALSE (Assist::splitList (s.keywords, '|').isEmpty()) << s.id;
        EXPECT_FALSE (Assist::splitList (s.findings, ',').isEmpty()) << s.id;
        EXPECT_TRUE (ko (s.headline).isNotEmpty() && ko (s.explanation).isNotEmpty() && ko (s.actionLabel).isNotEmpty());
    }
    EXPECT_EQ (ids.size(), 31u);
    EXPECT_EQ (juce::String (table[30].panelId), "auto");
}

TEST (AssistSymptoms, SplitList)
{
    EXPECT_EQ (Assist::splitList (" a | b||  |c ", '|'), juce::StringArray ("a", "b", "c"));
    EXPECT_EQ (Assist::splitList ("x,y", '|'), juce::StringArray ("x,y"));
    EXPECT_TRUE (Assist::splitList ("", ',').isEmpty());
}

// Lower case and the dropped characters do not depend on the process locale: the
// ideographic space is white space and full-width capitals fold to full-width small.
TEST (AssistSymptoms, Normalise)
{
    struct Case { juce::String in, out; };
    const Case cases[] = {
        { "EQ", "eq" },
        { ko ("  크로스오버,  부근!?  "), ko ("크로스오버부근") },
        { ko ("몇 ms?") , ko ("몇ms") },
        { ko ("a·b…c") + wide (0x2212) + "d", "abcd" },
        { ko ("크로스오버") + wide (0x3000) + ko ("부근"), ko ("크로스오버부근") },
        { wide (0xff25) + wide (0xff31), wide (0xff45) + wide (0xff51) },
        { ko ("‘보컬’") + "\t\n", ko ("‘보컬’") },
        { "-_=+#@", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Assist::normalise (c.in), c.out) << c.in;
}

// Every title asked as a question finds its own row, except three whose keywords tie with or
// lose to an earlier row.
TEST (AssistSymptoms, TitlesMatchTheirRows)
{
    const std::map<juce::String, const char*> other { { "score_low", "stage_low" },
                                                      { "tweeter_safe", "tweeter_loud" },
                                                      { "vocal_thin", "image_shift" } };
    for (const auto& s : Assist::symptoms())
    {
        const auto found = other.find (s.id);
        EXPECT_EQ (Assist::matchSymptom (ko (s.title)), rowOf (found == other.end() ? s.id : found->second)) << s.id;
    }
}

TEST (AssistSymptoms, Matching)
{
    struct Case { juce::String question; int row; };
    const Case cases[] = {
        { "", -1 },
        { "   ?!  ", -1 },
        { ko ("쏠"), -1 },                                      // one-character keyword scores 1
        { ko ("뭐라고요"), -1 },
        { "EQ", rowOf ("eq_howmuch") },                         // "eq" scores 2
        { ko ("EQ 는 몇 dB?"), rowOf ("eq_howmuch") },
        { ko ("저음이 좀 약해요"), rowOf ("bass_weak") },          // partial words
        { ko ("소리가\u3000답답…"), rowOf ("muffled") },
        { ko ("트렁크에서 들려요"), rowOf ("sub_where") },         // "트렁크에서" 5 beats "트렁크" 3
        { ko ("DSP에 넣을 값"), rowOf ("delay_how") },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Assist::matchSymptom (c.question), c.row) << c.question;
}

// A question that matches nothing offers the three best rows; with no keyword at all those
// are the first three of the table.
TEST_F (WithDefaultCatalogue, UnmatchedQuestion)
{
    const juce::StringArray firstThree (ko ("보컬이 한쪽으로 쏠려요"), ko ("저음이 부족해요"), ko ("서브가 따로 놀아요"));
    for (const auto& question : { juce::String(), juce::String (" . "), ko ("날씨 어때요") })
    {
        const auto reply = Assist::answer (question, {});
        EXPECT_EQ (reply.question, question);
        EXPECT_FALSE (reply.matched);
        EXPECT_EQ (reply.text, ko ("이 질문에는 준비된 답이 없어요. 비슷한 증상을 골라 주시면 측정값으로 확인해 드릴게요."));
        EXPECT_TRUE (reply.items.empty());
        EXPECT_EQ (reply.chips, firstThree);
    }

    // "쏠" alone scores 1 on row 1 and 0 elsewhere.
    const auto one = Assist::answer (ko ("쏠"), {});
    EXPECT_FALSE (one.matched);
    EXPECT_EQ (one.chips[0], titleOf ("image_shift"));
}

TEST_F (WithDefaultCatalogue, MatchedQuestion)
{
    // The device is closed: the finding that explains the symptom is shown, whole.
    const auto explained = Assist::answer (ko ("측정이 안 돼요"), {});
    EXPECT_TRUE (explained.matched);
    EXPECT_TRUE (explained.chips.isEmpty());
    EXPECT_EQ (explained.text, ko ("‘측정이 안 돼요’ — 이 차의 측정값으로 확인한 내용이에요."));
    EXPECT_EQ (ids (explained.items).joinIntoString (","), juce::StringArray ("device_closed").joinIntoString (","));

    // Nothing explains it: the symptom's own checklist card.
    const auto fallback = Assist::answer (ko ("크로스오버 부근이 비어요"), {});
    EXPECT_TRUE (fallback.matched);
    EXPECT_EQ (fallback.text, ko ("‘크로스오버 부근이 비어요’ — 지금 측정값에서는 원인이 보이지 않아요. 이렇게 확인해 보세요."));
    ASSERT_EQ (fallback.items.size(), 1u);
    const auto& card = fallback.items[0];
    EXPECT_EQ (card.id, "fallback");
    EXPECT_EQ (card.title, ko ("두 유닛의 크로스오버가 같은지, 극성이 맞는지 보세요"));
    EXPECT_TRUE (card.text.startsWith (ko ("두 유닛이 만나는 주파수가")));
    EXPECT_EQ (card.actionLabel, ko ("크로스오버 정렬 열기"));
    EXPECT_EQ (card.panelId, "xoveralign");
    EXPECT_EQ (card.priority, 0);
    EXPECT_TRUE (card.evidence.empty());

    // The informational finding is shown when the symptom lists it.
    const auto report = Assist::answer (ko ("고객에게 리포트 설명"), measuredPair());
    EXPECT_TRUE (ids (report.items).contains ("quality_ok"));
}

TEST_F (WithDefaultCatalogue, SummaryTexts)
{
    // Only the closed device: one thing to check before measuring.
    const auto closed = Assist::summary ({});
    EXPECT_EQ (closed.text, ko ("아직 측정한 채널이 없어요. 측정 전에 확인할 것이 1개 있어요."));
    EXPECT_TRUE (closed.question.isEmpty() && closed.matched && closed.chips.isEmpty());
    EXPECT_EQ (ids (closed.items).joinIntoString (","), juce::StringArray ("device_closed").joinIntoString (","));

    // One clean channel: only the informational finding.
    auto c = measuredPair();
    const auto keepOnlyLeft = [] (AutoFlow::Context& context)
    {
        context.session.channels.pop_back();
        context.channelsOn = context.channelsWithCrossover = 1;
        context.bands.erase ("fr_tw");
    };
    keepOnlyLeft (c);
    const auto good = Assist::summary (c);
    EXPECT_EQ (ids (good.items).joinIntoString (","), juce::StringArray ("quality_ok").joinIntoString (","));
    EXPECT_EQ (good.text, ko ("측정 상태가 좋아요."));

    // Two channels: the reference channel is a minor note (priority 3).
    c = measuredPair();
    const auto pair = Assist::summary (c);
    EXPECT_EQ (ids (pair.items).joinIntoString (","), juce::StringArray ("reference_channel", "quality_ok").joinIntoString (","));
    EXPECT_EQ (pair.text, ko ("2개 채널 측정을 읽었어요. 큰 문제는 없고, 다듬을 곳이 1개 있어요."));

    // An inverted channel is urgent; without minor findings P is written as 0.
    c.session.channels[1].polarityPositive = false;
    const auto inverted = Assist::summary (c);
    EXPECT_EQ (ids (inverted.items).joinIntoString (","), juce::StringArray ("polarity_inverted", "reference_channel", "quality_ok").joinIntoString (","));
    EXPECT_GE (inverted.items[0].priority, 5);
    EXPECT_EQ (inverted.text, ko ("2개 채널 측정을 읽었어요. 먼저 고쳐야 할 곳이 1개, 다듬을 곳이 1개 있어요."));
    keepOnlyLeft (c);
    c.session.channels[0].polarityPositive = false;
    const auto single = Assist::summary (c);
    EXPECT_EQ (ids (single.items).joinIntoString (","), juce::StringArray ("polarity_inverted", "quality_ok").joinIntoString (","));
    EXPECT_EQ (single.text, ko ("1개 채널 측정을 읽었어요. 먼저 고쳐야 할 곳이 1개, 다듬을 곳이 0개 있어요."));
}

// The closed device explains two symptoms (row 12 before row 31); the fixed list tops up
// without repeating "where_start".
TEST_F (WithDefaultCatalogue, SuggestedQuestions)
{
    EXPECT_EQ (Assist::suggestChips ({}),
               juce::StringArray (ko ("측정이 안 돼요"), ko ("어디서부터 시작해야 하나요"),
                                  ko ("보컬이 한쪽으로 쏠려요"), ko ("저음이 부족해요")));

    // "reference_channel" explains rows 14, 19 and 24 (in table order); priority-0
    // "quality_ok" raises nothing; the fixed list adds one title.
    EXPECT_EQ (Assist::suggestChips (measuredPair()),
               juce::StringArray (titleOf ("delay_how"), titleOf ("timing_off"), titleOf ("report_explain"),
                                  titleOf ("where_start")));
}
