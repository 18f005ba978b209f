#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The one way text reaches the system clipboard. Panels build their text with a function
    of their own and hand it here; the answer says whether the copy worked, so "copied" is
    never shown after a failed one. */
namespace Clipboard
{
    /** Puts @p text on the clipboard; false without a display or when it does not read back. */
    bool copyText (const juce::String& text);

    /** Replaces the system clipboard (tests); an empty function restores it. */
    void setHandler (std::function<bool (const juce::String&)> handler);
}
