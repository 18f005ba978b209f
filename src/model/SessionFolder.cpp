/*
 * Keeps one folder path in a settings file so that a later start can clear temporaries where
 * sessions were last used. remember stores the path, lastUsed reads it back and checks it against
 * the disk, and tidyLastUsed cleans only the folder lastUsed returns.
 */
#include "model/SessionFolder.h"

#include "model/AtomicFile.h"
#include "model/DataFolder.h"
#include "model/SettingsLoader.h"

namespace
{
    const char* const settingsName = "Sorvex Sessions";
    const char* const folderKey = "lastFolder";
}

namespace SessionFolder
{
    int tidy (const juce::File& sessionFile)
    {
        return AtomicFile::removeStaleTemporariesIn (sessionFile.getParentDirectory(), ".sorvex");
    }

    void remember (const juce::File& sessionFile)
    {
        const auto file = DataFolder::settingsFile (settingsName);
        if (file == juce::File())
            return;

        juce::String problem;
        auto settings = SettingsLoader::open (file, problem);
        const auto folder = sessionFile.getParentDirectory().getFullPathName();
        // Saving again in the same folder leaves the settings file unwritten.
        if (settings->getValue (folderKey) != folder)
        {
            settings->setValue (folderKey, folder);
            settings->save();
        }
    }

    juce::File lastUsed()
    {
        const auto file = DataFolder::settingsFile (settingsName);
        if (file == juce::File() || ! file.existsAsFile())
            return {};

        juce::String problem;
        const auto path = SettingsLoader::open (file, problem)->getValue (folderKey);
        // A missing key reads as an empty string, which is not absolute and ends here too;
        // juce::File must be built from an absolute path.
        if (! juce::File::isAbsolutePath (path))
            return {};
        const juce::File folder (path);
        return folder.isDirectory() ? folder : juce::File();
    }

    int tidyLastUsed()
    {
        const auto folder = lastUsed();
        return folder == juce::File() ? 0 : AtomicFile::removeStaleTemporariesIn (folder, ".sorvex");
    }
}
