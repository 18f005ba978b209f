#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The program's data folder: "Sorvex" under the user's application-data folder
    (~/.config/Sorvex here), created on demand. Settings and the program's JSON files
    live there. The environment variable SORVEX_DATA_DIR, or setOverride, redirects it
    (tests use this so they never touch the real home folder). */
namespace DataFolder
{
    /** The folder, created if needed. Returns an invalid File (File()) when it cannot
        be determined or created, so callers never fall back to the working directory. */
    juce::File get();

    /** A file inside the data folder, or File() when there is no usable folder. */
    juce::File file (const juce::String& name);

    /** Redirects the folder for this process; File() removes the redirection. */
    void setOverride (const juce::File& folder);

    /** The options for a settings file named @p name (".settings", XML, 3000 ms save
        delay) whose location is pinned into the data folder. */
    juce::PropertiesFile::Options settingsOptions (const juce::String& name);

    /** The settings file itself, inside the data folder. */
    juce::File settingsFile (const juce::String& name);
}
