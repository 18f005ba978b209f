#include "ui/DesktopOpen.h"

#include <mutex>

#include <unistd.h>

namespace DesktopOpen
{
    namespace
    {
        std::mutex launcherLock;
        std::function<bool (const juce::String&)> launcherOverride;

        bool launch (const juce::String& target)
        {
            {
                const std::lock_guard<std::mutex> lock (launcherLock);
                if (launcherOverride)
                    return launcherOverride (target);
            }
            juce::ChildProcess process;
            return process.start (juce::StringArray { "xdg-open", target }, 0);
        }
    }

    bool isSafeWebAddress (const juce::String& address)
    {
        if (! address.startsWithIgnoreCase ("https://"))
            return false;
        for (auto p = address.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p <= 0x20 || *p == 0x7f)
                return false;
        const auto host = address.substring (8).upToFirstOccurrenceOf ("/", false, false)
                                 .upToFirstOccurrenceOf ("?", false, false)
                                 .upToFirstOccurrenceOf ("#", false, false)
                                 .fromLastOccurrenceOf ("@", false, false);
        return host.isNotEmpty() && ! host.startsWithChar (':');
    }

    bool openWebPage (const juce::String& address)
    {
        return isSafeWebAddress (address) && launch (address);
    }

    bool openFile (const juce::File& file)
    {
        // An executable could be run by the desktop's handler instead of opened.
        if (! file.existsAsFile() || ::access (file.getFullPathName().toRawUTF8(), X_OK) == 0)
            return false;
        return launch (file.getFullPathName());
    }

    void setLauncher (std::function<bool (const juce::String&)> launcher)
    {
        const std::lock_guard<std::mutex> lock (launcherLock);
        launcherOverride = std::move (launcher);
    }
}
