#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The navigation column at the left edge: a logo box, the six numbered stages at the top
    and AUTO, tools and help at the bottom. It paints everything itself, reports clicks and
    shows only what the main component pushes into it. */
class StageRail final : public juce::Component
{
public:
    struct Entry
    {
        int stage = -1;   // index into StageMenu::stages(); -1 for AUTO
        juce::Rectangle<int> bounds;
    };

    StageRail();

    void setCurrentStage (int stage);
    void setCompletedStages (const std::vector<bool>& completed);

    /** Entries in list order: stages 0-5, help, tools, AUTO. */
    std::vector<Entry> layoutEntries() const;

    /** List position of the entry under (x, y); -1 for none. */
    int entryAt (int x, int y) const;

    /** Row height for a rail of the given height. */
    static int rowHeight (int height);

    int getCurrentStage() const noexcept { return currentStage; }
    int getHoverEntry() const noexcept { return hoverEntry; }

    std::function<void (int)> onStage;
    std::function<void()> onAuto;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    int currentStage = 0;
    int hoverEntry = -1;
    std::vector<bool> completedStages;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StageRail)
};

/** The line icon of a stage (0-7; anything else is the AUTO triangle) in a 24-unit grid
    scaled to @p area. */
void drawStageIcon (juce::Graphics& g, int number, juce::Rectangle<float> area, juce::Colour colour);
