#include "guide/auto/AutoGuideContent.h"
#include "guide/auto/AutoStatusBar.h"
#include "guide/auto/AutoStepList.h"
#include "support/Gallery.h"
#include "ui/WidgetTestSupport.h"

namespace
{
    using State = AutoFlow::Verdict::State;
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    class AutoBarTest : public WidgetTest {};
}

// The counter, the required mark, "◀ 이전" and the stripe per state; every button runs
// only its own callback.
TEST_F (AutoBarTest, BarTextsStripeAndCallbacks)
{
    AutoStatusBar bar;
    bar.setSize (1200, 56);

    bar.setStep (0, 19, "first", true);
    EXPECT_EQ (bar.stepLabel.getText(), utf8 ("단계 1 / 19  ·  필수"));
    EXPECT_EQ (bar.titleLabel.getText(), "first");
    EXPECT_FALSE (bar.prevButton.isEnabled());
    bar.setStep (4, 19, "fifth", false);
    EXPECT_EQ (bar.stepLabel.getText(), utf8 ("단계 5 / 19"));
    EXPECT_TRUE (bar.prevButton.isEnabled());

    const struct { State state; juce::Colour colour; } stripes[] = {
        { State::notJudged, juce::Colour (0xff6f8094) }, { State::good, juce::Colour (0xff34d399) },
        { State::warning, juce::Colour (0xfffbbf24) }, { State::bad, juce::Colour (0xfff87171) },
    };
    for (const auto& s : stripes)
    {
        bar.setState (s.state);
        EXPECT_TRUE (near (snapshot (bar).getPixelAt (2, 28), s.colour)) << (int) s.state;
    }
    EXPECT_EQ (stateColour (static_cast<State> (9)), juce::Colour (0xff6f8094));

    juce::String calls;
    bar.onPrev = [&] { calls << "p"; };
    bar.onNext = [&] { calls << "n"; };
    bar.onGuide = [&] { calls << "g"; };
    bar.onList = [&] { calls << "l"; };
    bar.onExit = [&] { calls << "x"; };
    for (auto* b : { &bar.prevButton, &bar.nextButton, &bar.guideButton, &bar.listButton, &bar.exitButton })
        b->triggerClick();
    MessagePump::flush();
    EXPECT_EQ (calls, "pngl" "x");

    // From the right: exit, next, guide, list, previous; the title takes what is left.
    EXPECT_EQ (bar.exitButton.getBounds(), juce::Rectangle<int> (1200 - 16 - 104, 8, 104, 40));
    EXPECT_EQ (bar.prevButton.getRight(), bar.listButton.getX() - 6);
    EXPECT_EQ (bar.stepLabel.getBounds(), juce::Rectangle<int> (16, 8, 140, 40));
    EXPECT_EQ (bar.titleLabel.getRight(), bar.prevButton.getX() - 14);

    bar.setStep (2, 19, utf8 ("기준 레벨 정하기"), true);
    bar.setState (State::warning);
    EXPECT_TRUE (saveToGallery (snapshot (bar), "auto-bar.png"));
}

// The rows: one per step, the current one highlighted, grey dots past the states, and
// the list scrolls at 19 steps.
TEST_F (AutoBarTest, StepListGeometryAndColours)
{
    std::vector<State> states { State::good, State::bad };
    auto rows = std::make_unique<AutoStepList::Rows> (1, states, nullptr);
    auto* r = rows.get();
    const int n = (int) AutoFlow::steps().size();
    EXPECT_EQ (r->getHeight(), 16 + 40 * n);
    ASSERT_EQ (r->buttons.size(), n);
    EXPECT_EQ (r->buttons[0]->getButtonText(), "1.  " + AutoFlow::steps()[0].title + utf8 ("   (필수)"));
    EXPECT_EQ (r->buttons[1]->findColour (juce::TextButton::buttonColourId), juce::Colour (0x471592c8));
    EXPECT_EQ (r->buttons[0]->findColour (juce::TextButton::buttonColourId), juce::Colour (0xff132231));
    EXPECT_EQ (r->buttons[3]->getBounds(), juce::Rectangle<int> (30, 128, 700 - 42, 34));

    const auto image = snapshot (*r);
    EXPECT_TRUE (near (image.getPixelAt (15, 28), juce::Colour (0xff34d399)));
    EXPECT_TRUE (near (image.getPixelAt (15, 68), juce::Colour (0xfff87171)));
    EXPECT_TRUE (near (image.getPixelAt (15, 108), juce::Colour (0xff6f8094)));
    EXPECT_TRUE (saveToGallery (image, "auto-step-list.png"));

    const auto view = AutoStepList::makeView (std::move (rows));
    EXPECT_EQ (view->getWidth(), 720);
    EXPECT_EQ (view->getHeight(), juce::jmin (16 + 40 * n + 4, 760));
}

// Picking a row closes the list's dialog first and then calls back once; the close
// button calls nothing.
TEST_F (AutoBarTest, PickingARowClosesTheListThenCallsBack)
{
    int picked = -1, calls = 0;
    AutoStepList::show (0, {}, [&] (int i) { picked = i; ++calls; });
    MessagePump::flush();

    juce::DialogWindow* dialog = nullptr;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* d = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            dialog = d;
    ASSERT_NE (dialog, nullptr);
    auto* rows = dynamic_cast<AutoStepList::Rows*> (dynamic_cast<juce::Viewport*> (dialog->getContentComponent())->getViewedComponent());
    ASSERT_NE (rows, nullptr);
    juce::Component::SafePointer<juce::Component> safe (dialog);
    rows->buttons[4]->triggerClick();
    MessagePump::flush();
    EXPECT_EQ (picked, 4);
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (safe.getComponent(), nullptr);
}

// The guide: button texts by step kind, the back button only with a back target, the
// size for the work areas, and the body height with and without a verdict.
TEST_F (AutoBarTest, GuideButtonsSizeAndBody)
{
    EXPECT_EQ (AutoGuideContent::sizeFor ({ 0, 0, 800, 560 }), juce::Rectangle<int> (0, 0, 760, 500));
    EXPECT_EQ (AutoGuideContent::sizeFor ({ 0, 0, 1920, 1080 }), juce::Rectangle<int> (0, 0, 1020, 860));
    EXPECT_EQ (AutoGuideContent::sizeFor ({ 0, 0, 1366, 728 }), juce::Rectangle<int> (0, 0, 1020, 648));

    const auto& steps = AutoFlow::steps();
    const auto& prep = steps[(size_t) AutoFlow::indexOf ("prep")];
    const auto& noise = steps[(size_t) AutoFlow::indexOf ("noise")];
    const auto& unit = steps[(size_t) AutoFlow::indexOf ("unitcheck")];

    AutoGuideContent plain (prep, 0, 19, {});
    plain.setSize (900, 600);
    EXPECT_EQ (plain.goButton.getButtonText(), utf8 ("확인했습니다"));
    EXPECT_EQ (plain.laterButton.getButtonText(), utf8 ("나중에 하기 (필수 단계)"));
    EXPECT_FALSE (plain.backButton.isVisible());
    EXPECT_EQ (plain.laterButton.getX(), 22);
    EXPECT_EQ (plain.goButton.getRight(), 900 - 22);
    EXPECT_EQ (AutoGuideContent::headerText (0, 19, true), utf8 ("단계 1 / 19   ·   필수"));
    EXPECT_FALSE (plain.showsVerdict());

    AutoGuideContent optional (noise, 3, 19, {});
    EXPECT_EQ (optional.goButton.getButtonText(), utf8 ("이 화면으로 이동"));
    EXPECT_EQ (optional.laterButton.getButtonText(), utf8 ("건너뛰기"));

    AutoFlow::Verdict bad;
    bad.state = State::bad;
    bad.headline = utf8 ("앰프 게인을 확인하세요");
    bad.lines = { "a", "b" };
    AutoGuideContent judged (unit, 8, 19, bad);
    judged.setSize (900, 600);
    EXPECT_TRUE (judged.backButton.isVisible());
    EXPECT_EQ (judged.backButton.getButtonText(), utf8 ("크로스오버로 돌아가기"));
    EXPECT_EQ (judged.backButton.getRight(), judged.goButton.getX() - 10);
    AutoGuideContent unjudged (unit, 8, 19, {});
    EXPECT_GT (judged.bodyHeight (900), unjudged.bodyHeight (900) + 40 + 2 * 27);

    // A long text scrolls vertically only.
    EXPECT_GT (judged.body.getHeight(), 0);
    EXPECT_FALSE (judged.viewport.isHorizontalScrollBarShown());
    EXPECT_TRUE (saveToGallery (snapshot (judged), "auto-guide-judged.png"));

    // The same step as a result: titled as one; a passed step's button says it goes on (and
    // is the only way on), a warning's also offers to stay and mend the step, a failed
    // required step's sends the user back to redo it.
    struct Case { AutoFlow::Verdict::State state; const char* primary; bool later; const char* laterText; };
    for (const auto& c : { Case { State::good, "다음 단계로  →", false, "" },
                           Case { State::warning, "다음 단계로  →", true, "이 단계 다시 하기" },
                           Case { State::bad, "다시 하러 가기", true, "나중에 하기 (필수 단계)" } })
    {
        auto result = bad;
        result.state = c.state;
        result.afterStep = true;
        AutoGuideContent shown (unit, 8, 19, result);
        shown.setSize (900, 600);
        EXPECT_EQ (shown.goButton.getButtonText(), utf8 (c.primary));
        EXPECT_EQ (shown.laterButton.isVisible(), c.later);
        if (c.later)
        {
            EXPECT_EQ (shown.laterButton.getButtonText(), utf8 (c.laterText));
        }
        EXPECT_EQ (AutoGuideContent::titleText (unit, result), unit.title + utf8 (" — 결과"));
    }
    EXPECT_EQ (AutoGuideContent::titleText (unit, bad), unit.title);
}

// A button closes the dialog, then runs its callback once; Escape runs none.
TEST_F (AutoBarTest, GuideButtonClosesThenCallsBack)
{
    const auto& step = AutoFlow::steps()[1];
    int go = 0, later = 0;
    AutoGuideContent::show (step, 1, 19, {}, [&] { ++go; }, [&] { ++later; }, nullptr);
    MessagePump::flush();

    AutoGuideContent* guide = nullptr;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* d = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            if (auto* g = dynamic_cast<AutoGuideContent*> (d->getContentComponent()))
                guide = g;
    ASSERT_NE (guide, nullptr);
    juce::Component::SafePointer<juce::Component> safe (guide);
    guide->goButton.triggerClick();
    MessagePump::flush();
    EXPECT_EQ (go, 1);
    EXPECT_EQ (later, 0);
    EXPECT_EQ (safe.getComponent(), nullptr);
}

// A verdict line longer than the box (step 12's lines carry a channel, a score and the first
// band to change) wraps to as many rows as it needs and is drawn whole; a short one keeps its
// single row.
TEST_F (AutoBarTest, VerdictLinesAreWrappedWholeNotCut)
{
    const auto shortLine = utf8 ("FL 트위터 : 92점  (손댈 곳 없음)");
    const auto longLine = utf8 ("프론트 좌 미드우퍼 : 58점  → 먼저 크로스오버 하이패스를 80 Hz에 두세요 — 유닛이 그 밖을 내지 못합니다 "
                                "(크로스오버 화면과 DSP 둘 다), 그다음 250 Hz -3.5 dB, 1.25 kHz +2.0 dB (Q 4.32)");
    constexpr float width = 600.0f;
    EXPECT_EQ (AutoGuideContent::verdictLineHeight (shortLine, width), 27);
    EXPECT_GE (AutoGuideContent::verdictLineHeight (longLine, width), 2 * 20);

    // Every glyph of the long line lies inside the width it was given.
    auto glyphs = AutoGuideContent::verdictLineLayout (longLine, 0.0f, 0.0f, width);
    ASSERT_GT (glyphs.getNumGlyphs(), 0);
    EXPECT_EQ (glyphs.getGlyph (glyphs.getNumGlyphs() - 1).getCharacter(), (juce::juce_wchar) ')') << "the end is drawn";
    EXPECT_LE (glyphs.getBoundingBox (0, -1, true).getRight(), width + 0.5f);

    const auto& step = AutoFlow::steps()[(size_t) AutoFlow::indexOf ("chtarget")];
    AutoFlow::Verdict verdict;
    verdict.state = State::bad;
    verdict.headline = utf8 ("가장 낮은 채널이 58점입니다.");
    verdict.lines = { shortLine, longLine };
    auto shorter = verdict;
    shorter.lines = { shortLine, shortLine };
    AutoGuideContent wrapped (step, 11, 19, verdict), plain (step, 11, 19, shorter);
    EXPECT_GT (wrapped.bodyHeight (700), plain.bodyHeight (700));
    wrapped.setSize (760, 600);
    EXPECT_TRUE (saveToGallery (snapshot (wrapped), "auto-guide-wrapped-lines.png"));
}
