#pragma once

#include <juce_core/juce_core.h>

/** The folder where sessions were last saved or opened, and the temporary files a killed
    save left there. A session folder is the user's, so only our own session temporaries
    (".<name>_temp<hex>.sorvex", nothing else) are ever removed from it. */
namespace SessionFolder
{
    /** Removes the stale session temporaries beside @p sessionFile; returns how many. Any
        thread: it touches no shared state. */
    int tidy (const juce::File& sessionFile);

    /** Remembers @p sessionFile's folder as the last one used (in the data folder's
        "Sorvex Sessions" settings). Message thread. */
    void remember (const juce::File& sessionFile);

    /** The remembered folder, or File() when none is remembered or it is gone. */
    juce::File lastUsed();

    /** At start: the remembered folder's stale session temporaries; returns how many. */
    int tidyLastUsed();
}
