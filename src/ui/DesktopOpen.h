#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Opens a web page or a file we wrote with the desktop's default application. JUCE's own
    launcher runs a shell with the target in quotes and executes files with the exec bit;
    this starts "xdg-open" with the target as one argument and refuses anything else. */
namespace DesktopOpen
{
    /** True for an absolute https:// address with a host and no blanks or control characters. */
    bool isSafeWebAddress (const juce::String& address);

    /** Opens an absolute https:// address; false (and nothing started) for anything else. */
    bool openWebPage (const juce::String& address);

    /** Opens an existing regular file that is not executable; false otherwise. */
    bool openFile (const juce::File& file);

    /** Replaces the launcher (tests record the target instead of starting a program);
        an empty function restores xdg-open. */
    void setLauncher (std::function<bool (const juce::String&)> launcher);
}
