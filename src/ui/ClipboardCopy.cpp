#include "ui/ClipboardCopy.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ClipboardCopy
{
namespace
{
    std::function<bool (const juce::String&)>& testCopier()
    {
        static std::function<bool (const juce::String&)> copier;
        return copier;
    }
}

bool copy (const juce::String& text)
{
    if (auto& copier = testCopier())
        return copier (text);

    // JUCE reports nothing: read the clipboard back to know whether it took the text.
    juce::SystemClipboard::copyTextToClipboard (text);
    return juce::SystemClipboard::getTextFromClipboard() == text;
}

void setCopier (std::function<bool (const juce::String&)> copier)
{
    testCopier() = std::move (copier);
}
}
