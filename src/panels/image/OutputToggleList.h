#pragma once

#include "engine/AudioEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** One list of output toggles of the stereo-image panels: "출력 1" … "출력 n" for the
    device's active outputs (at least two), toggle k standing for the k-th output buffer the
    audio callback receives, in a viewport that scrolls vertically only. The toggles sit in
    cells of 96 × 24 px, as many columns as fit. */
class OutputToggleList final : public juce::Viewport
{
public:
    OutputToggleList();

    /** Replaces the toggles; only @p onIndex (−1 for none) starts ticked. */
    void build (int count, int onIndex);

    /** Ascending indices of the ticked toggles. */
    std::vector<int> selected() const;

    juce::ToggleButton* toggle (int index) const;
    int size() const noexcept { return (int) toggles.size(); }

    void resized() override;

    /** Active outputs of the engine's open device, at least two (two without a device). */
    static int outputCount (AudioEngine& engine);

private:
    juce::Component content;
    std::vector<std::unique_ptr<juce::ToggleButton>> toggles;
};
