#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <initializer_list>

/** What a screen asks the shell to leave in sight while a window of the shell's own (the
    car's DSP window) is open over it: the controls a person presses and the things they
    read between that window's own controls. Rectangles are in the screen's own coordinates;
    the shell turns them into places on the display and leaves the window's placement to its
    placement piece. A screen that needs nothing in particular does not implement it. */
class KeepInSight
{
public:
    virtual ~KeepInSight() = default;

    struct Areas
    {
        /** Pressed or read now, while the window is open: the window covers none of it
            where it can help it, made smaller if it must. */
        juce::RectangleList<int> now;
        /** Read once a measurement has run, wherever the screen lays it out at its size,
            shown yet or not: kept clear where the other screens' needs leave a choice. */
        juce::RectangleList<int> later;
        /** The header's tabs lead on from this screen: they stay in sight too. */
        bool headerTabs = false;
        /** The window's columns the person sets from this screen (`Column` flags): where no
            place of the window's own size leaves the areas above in sight, it opens as a
            narrower strip that shows these whole, beside each speaker's name and "이것만". */
        int columns = 0;
    };

    /** The car's DSP window's columns a screen may ask for. */
    enum Column
    {
        polarityColumn = 1,
        delayColumn = 2,
        gainColumn = 4,
        eqColumn = 8     // the "필터 · EQ" choice, with the chosen speaker's crossover and EQ below
    };

    virtual Areas keepInSight() const = 0;

    /** Set by the shell: a screen calls it when what it needs in sight changed while it is
        shown (a card it reveals once a measurement has run), so an open window moves off it. */
    std::function<void()> onKeepInSightChanged;

    /** Adds the bounds of those of @p controls that @p screen shows (visible up to it), in
        @p screen's coordinates. */
    static void addShown (juce::RectangleList<int>& list, const juce::Component& screen,
                          std::initializer_list<const juce::Component*> controls)
    {
        for (const auto* c : controls)
            if (shownWithin (screen, c))
                list.add (screen.getLocalArea (c->getParentComponent(), c->getBounds()));
    }

    /** Whether @p control and every parent up to @p screen are visible. */
    static bool shownWithin (const juce::Component& screen, const juce::Component* control)
    {
        if (control == nullptr || control->getWidth() <= 0 || control->getHeight() <= 0)
            return false;
        for (auto* c = control; c != nullptr; c = c->getParentComponent())
        {
            if (c == &screen)
                return true;
            if (! c->isVisible())
                return false;
        }
        return false;
    }
};
