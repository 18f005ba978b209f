#pragma once

#include "guide/auto/AutoFlow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The dialog listing every AUTO step with a dot in its verdict's colour; choosing a row
    closes the dialog and then calls back with the row's index. */
namespace AutoStepList
{
    /** The rows of the list, one button per step; exposed for tests. */
    class Rows final : public juce::Component
    {
    public:
        Rows (int current, std::vector<AutoFlow::Verdict::State> states, std::function<void (int)> onPick);

        void paint (juce::Graphics& g) override;
        void resized() override;

        /** "3.  제목", then "   (필수)" for a required step. */
        static juce::String rowText (int index, const AutoFlow::Step& step);

        const int current;
        const std::vector<AutoFlow::Verdict::State> states;
        const std::function<void (int)> onPick;
        juce::OwnedArray<juce::TextButton> buttons;

    private:
        void pick (int index);
    };

    /** The viewport holding @p rows, sized as the dialog shows it. */
    std::unique_ptr<juce::Viewport> makeView (std::unique_ptr<Rows> rows);

    /** Opens the list and returns at once. */
    void show (int current, const std::vector<AutoFlow::Verdict::State>& states, std::function<void (int)> onPick);
}
