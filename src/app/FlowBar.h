#pragma once

#include "ui/Motion.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The strip of the six numbered stages under the top bar: each segment filled by the
    stage's AUTO progress (green with a check mark when complete), the current one outlined.
    Fill changes animate; a click reports the stage. */
class FlowBar final : public juce::Component
{
public:
    FlowBar();

    /** Six completion fractions (missing ones count as 0) and the current stage. */
    void setProgress (const std::vector<float>& fractions, int currentStage);

    /** Stage 0-5 a click at x selects; -1 for none. Clicks use their own pitch, (W - 48) / 6. */
    int stageAt (int x) const;

    /** Label of segment i at fraction f. */
    static juce::String segmentLabel (int i, float fraction);

    /** Drawn rectangle of segment i. */
    juce::Rectangle<float> segmentBounds (int i) const;

    float getProgress (int i) const { return progress[(size_t) i].current; }
    int getCurrentStage() const noexcept { return currentStage; }
    Motion::Ticker& getTicker() noexcept { return ticker; }

    std::function<void (int)> onStage;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    bool stepProgress (double dt);

    std::vector<Motion::Smoothed> progress;
    int currentStage = 0;
    Motion::Ticker ticker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlowBar)
};
