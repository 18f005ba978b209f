#include "ui/DisplayPacing.h"

#include <cmath>

void paceUnratedDisplays()
{
    // The desktop hands its display list out read-only, but owns it as a plain object; a
    // window reads the rate only when it opens or moves.
    auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    for (auto& display : displays.displays)
    {
        const double hz = display.verticalFrequencyHz.value_or (0.0);
        if (! std::isfinite (hz) || hz < 1.0)
            display.verticalFrequencyHz = unratedDisplayHz;
    }
}

juce::VBlankAttachment keepDisplaysPaced (juce::Component& window)
{
    return juce::VBlankAttachment (&window, [] { paceUnratedDisplays(); });
}
