#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Putting text on the system clipboard, through one seam so that a panel never claims a
    copy that did not happen and tests never touch the real clipboard. */
namespace ClipboardCopy
{
    /** Places @p text on the clipboard; true only when the clipboard holds it afterwards
        (without a display it cannot). */
    bool copy (const juce::String& text);

    /** Replaces the clipboard for tests; an empty function restores the real one. */
    void setCopier (std::function<bool (const juce::String&)> copier);
}
