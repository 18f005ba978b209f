#pragma once

#include <juce_core/juce_core.h>

/** The order in which the user's measurements and changes happened, for the whole run: a
    measurement taken before a change to the settings it went through no longer shows them.
    Settings and measurements loaded from a file stand at 0, before anything done since. */
namespace ChangeOrder
{
    /** A number larger than every one handed out before (message thread and others alike). */
    juce::int64 next() noexcept;
}
