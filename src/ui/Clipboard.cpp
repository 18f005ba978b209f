#include "ui/Clipboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    std::function<bool (const juce::String&)>& handler()
    {
        static std::function<bool (const juce::String&)> h;
        return h;
    }
}

namespace Clipboard
{
    bool copyText (const juce::String& text)
    {
        if (handler())
            return handler() (text);

        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            return false;

        juce::SystemClipboard::copyTextToClipboard (text);
        return juce::SystemClipboard::getTextFromClipboard() == text;
    }

    void setHandler (std::function<bool (const juce::String&)> h)
    {
        handler() = std::move (h);
    }
}
