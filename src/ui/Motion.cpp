/*
 * Eases values towards targets over time and supplies the frame times for doing so. Ticker turns
 * clock readings into bounded steps for its callback and stops when that returns false; restart is
 * then needed before the callback runs again.
 */
#include "ui/Motion.h"

#include <cmath>

namespace Motion
{
    bool Smoothed::step (double dt)
    {
        if (! animationsEnabled.load() || timeConstant <= 0.0f)
        {
            current = target;
            return false;
        }

        // The exponential makes progress independent of frame rate: after one timeConstant about
        // 37% of the gap remains, however many steps it took.
        const float k = std::exp ((float) -dt / timeConstant);
        current += (1.0f - k) * (target - current);
        if (std::abs (current - target) < 1e-4f * (std::abs (target) + 1.0f))
        {
            current = target;
            return false;
        }
        return true;
    }

    void Smoothed::setTarget (float newTarget, bool showing)
    {
        target = newTarget;
        if (! animationsEnabled.load() || ! showing)
            current = target;
    }

    Ticker::Ticker (juce::Component& component, std::function<bool (double)> function)
        : callback (std::move (function)),
          attachment (&component, [this] { tick(); })
    {
    }

    Ticker::~Ticker()
    {
        attachment = juce::VBlankAttachment();
    }

    void Ticker::tick()
    {
        tickAt (juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks()));
    }

    void Ticker::tickAt (double nowSeconds)
    {
        if (! running)
            return;

        // The cap keeps a stall from causing a leap: a 3 s pause counts as 0.1 s.
        const double dt = lastTime <= 0.0 ? 1.0 / 60.0 : juce::jlimit (0.0, 0.1, nowSeconds - lastTime);
        lastTime = nowSeconds;
        if (! callback (dt))
        {
            running = false;
            lastTime = 0.0;
        }
    }
}
