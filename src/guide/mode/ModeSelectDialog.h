#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** One large clickable card of the start-mode chooser. */
class ModeCard final : public juce::Component
{
public:
    ModeCard (juce::String badge, juce::String tag, juce::String title, juce::String description,
              juce::StringArray bullets, juce::Colour accent, juce::String action);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;

    /** Text colour of the action bar: dark on a bright accent while hovered. */
    static juce::Colour actionTextColour (juce::Colour accent, bool hovered);

    std::function<void()> onClick;
    juce::String badge, tag, title, description, action;
    juce::StringArray bullets;
    juce::Colour accent;
    bool hover = false, pressed = false;
};

/** The chooser's content: title, two cards and a note; paints completely without a
    window, for the screenshot mode. */
class ModeSelectContent final : public juce::Component
{
public:
    ModeSelectContent();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    std::function<void (bool)> onChoose;
    std::unique_ptr<ModeCard> autoCard, manualCard;
    juce::Image logo;

private:
    juce::ComponentDragger dragger;
};

/** Asks at start whether to work in AUTO mode or in manual mode. */
namespace ModeSelectDialog
{
    /** Opens the chooser and returns at once; @p onChosen runs once, after the window is
        gone, with true for AUTO. Closing the window by the system quits the program.
        Returns the window. */
    juce::Component* show (std::function<void (bool)> onChosen);

    /** Centre of the chooser: the primary display's work area, or 1920 × 1040 without one. */
    juce::Rectangle<int> workArea();
}
