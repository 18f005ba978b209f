#pragma once

#include "guide/auto/AutoFlow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Colour of a verdict state: green, amber, red, grey for not judged (and any other value). */
juce::Colour stateColour (AutoFlow::Verdict::State state);

/** Dark button with light text: the guide's and the AUTO bar's secondary actions. */
void styleSecondaryButton (juce::TextButton& button);

/** The dialog content that explains one AUTO step: header, guide text, an optional manual
    figure, the verdict box when the step was judged, and three buttons that close the
    dialog and then call back. It judges and stores nothing. */
class AutoGuideContent final : public juce::Component
{
public:
    /** @p step must outlive the content (entries of the step table do). */
    AutoGuideContent (const AutoFlow::Step& step, int index, int count, AutoFlow::Verdict verdict);

    /** Opens the guide in its own asynchronous dialog and returns at once. */
    static void show (const AutoFlow::Step& step, int index, int count, AutoFlow::Verdict verdict,
                      std::function<void()> onGo, std::function<void()> onLater, std::function<void()> onBack);

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The guide's size for a display's work area: width − 60 within 760 … 1020, height − 80
        within 500 … 860. */
    static juce::Rectangle<int> sizeFor (juce::Rectangle<int> workArea);

    /** The primary display's work area, or 1920 × 1040 without a display. */
    static juce::Rectangle<int> workArea();

    /** "단계 3 / 19", then "   ·   필수" for a required step. */
    static juce::String headerText (int index, int count, bool required);

    /** Whether a step's result keeps the user on it: a required step judged bad. */
    static bool blocks (const AutoFlow::Step& step, const AutoFlow::Verdict& verdict);

    /** Whether a result lets the user go on while it is not a pass (a warning, or a failed
        optional step): the secondary button then leads back to the step's screen to mend it. */
    static bool offersRedo (const AutoFlow::Step&, const AutoFlow::Verdict&);

    /** The primary button: "다음 단계로  →" after a passed step, "다시 하러 가기" after a
        failed required one, "이 화면으로 이동" (or "확인했습니다") on an introduction. */
    static juce::String primaryText (const AutoFlow::Step& step, const AutoFlow::Verdict& verdict);

    /** The step's title, with " — 결과" when the dialog shows the step's result. */
    static juce::String titleText (const AutoFlow::Step& step, const AutoFlow::Verdict& verdict);

    /** Height of the scrolled body at content width @p width. */
    int bodyHeight (int width) const;

    /** The laid-out text of one verdict line ("· " and the line), wrapped to @p width and
        never cut, from (x, y). */
    static juce::GlyphArrangement verdictLineLayout (const juce::String& line, float x, float y, float width);

    /** The row one verdict line takes at @p width: 27 px, or as many as its wrapped lines need. */
    static int verdictLineHeight (const juce::String& line, float width);

    bool showsVerdict() const;

    std::function<void()> onGo, onLater, onBack;

    struct Body final : public juce::Component
    {
        void paint (juce::Graphics& g) override;
        AutoGuideContent* owner = nullptr;
    };

    const AutoFlow::Step& step;
    const int index, count;
    const AutoFlow::Verdict verdict;

    juce::Viewport viewport;
    Body body;
    juce::TextButton goButton, laterButton, backButton;

private:
    void click (const std::function<void()>& callback);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoGuideContent)
};
