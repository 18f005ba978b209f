#pragma once

#include "guide/auto/AutoFlow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The bar under the panel area while AUTO runs: the current step, a stripe in the colour
    of its verdict and five buttons. Passive: each button only runs the callback the AUTO
    controller installed, and the controller says what to show. */
class AutoStatusBar final : public juce::Component
{
public:
    AutoStatusBar();

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::function<void()> onPrev, onNext, onGuide, onList, onExit;

    /** Shows step @p index (zero-based) of @p count; "◀ 이전" is enabled from the second step. */
    void setStep (int index, int count, const juce::String& title, bool isRequired);
    void setState (AutoFlow::Verdict::State newState);

    /** "단계 3 / 19", followed by "  ·  필수" for a required step. */
    static juce::String stepText (int index, int count, bool isRequired);

    AutoFlow::Verdict::State getState() const noexcept { return state; }
    bool isRequired() const noexcept { return required; }

    juce::Label stepLabel, titleLabel;
    juce::TextButton prevButton, nextButton, guideButton, listButton, exitButton;

private:
    AutoFlow::Verdict::State state = AutoFlow::Verdict::State::notJudged;
    bool required = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoStatusBar)
};
