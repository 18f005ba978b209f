#pragma once

#include <juce_core/juce_core.h>

#include <unistd.h>

/** A fresh folder under the system temp folder, deleted with everything in it when the
    object goes. Its name carries the process id: test processes run side by side, and two
    of them picking the same free name would delete each other's files. */
class TempFolder
{
public:
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }

    juce::File getChildFile (const juce::String& name) const { return folder.getChildFile (name); }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("sorvex-test-" + juce::String ((int) ::getpid()), "", false);

    JUCE_DECLARE_NON_COPYABLE (TempFolder)
};
