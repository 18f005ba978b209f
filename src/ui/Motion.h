#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

/** Process-wide switch for animation. Screenshots clear it once so that every animated
    value shows its final state at once. */
inline std::atomic<bool> animationsEnabled { true };

namespace Motion
{
    /** A value that approaches its target exponentially when stepped. Owners set target
        directly, and also current when the value must jump (animations off, not showing). */
    struct Smoothed
    {
        float current = 0.0f;
        float target = 0.0f;
        float timeConstant = 0.12f;   // seconds; 0 or less jumps

        /** Moves towards the target by dt seconds; false once settled on it. */
        bool step (double dt);

        /** Sets the target; jumps to it when animations are off or @p showing is false. */
        void setTarget (float newTarget, bool showing);
    };

    /** Calls a function once per display frame of a component with the seconds since the
        previous frame, until the function returns false. Frames come from the display's
        vertical blank, so only while the component is on screen; tick() can be driven
        directly (tests do). */
    class Ticker
    {
    public:
        Ticker (juce::Component& component, std::function<bool (double)> function);
        ~Ticker();

        /** One frame now (the high-resolution clock). */
        void tick();

        /** One frame at @p nowSeconds: dt = 1/60 s for a first frame, else the time since
            the previous frame within 0..0.1 s. */
        void tickAt (double nowSeconds);

        /** The next frame counts as a first frame and reaches the function again. */
        void restart() { running = true; lastTime = 0.0; }

        std::function<bool (double)> callback;
        bool running = true;
        double lastTime = 0.0;
        juce::VBlankAttachment attachment;

        JUCE_DECLARE_NON_COPYABLE (Ticker)
    };
}
