#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The program's data folder: "Sorvex" under the user's application-data folder
    (~/.config/Sorvex here), created on demand. Settings and the program's JSON files
    live there. The environment variable SORVEX_DATA_DIR, or setOverride, redirects it
    (tests use this so they never touch the real home folder); a relative SORVEX_DATA_DIR
    is taken from the folder the program was started in. */
namespace DataFolder
{
    /** The folder a SORVEX_DATA_DIR of @p value names: an absolute path as it stands, a
        relative one inside @p workingFolder; File() for an empty value. */
    juce::File fromSetting (const juce::String& value, const juce::File& workingFolder);

    /** The folder in use, whether or not it exists yet (File() when none can be named). */
    juce::File location();

    /** Empty when the folder exists (or can be made) and a file can be written in it;
        otherwise a Korean message naming the folder and what to do. It makes and removes
        a small file to know. */
    juce::String writeProblem();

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
