#include "model/DataFolder.h"

#include <juce_data_structures/juce_data_structures.h>

namespace
{
    juce::CriticalSection overrideLock;
    juce::File overrideFolder;
}

namespace DataFolder
{
    void setOverride (const juce::File& folder)
    {
        const juce::ScopedLock sl (overrideLock);
        overrideFolder = folder;
    }

    juce::File get()
    {
        juce::File folder;
        {
            const juce::ScopedLock sl (overrideLock);
            folder = overrideFolder;
        }

        if (folder == juce::File())
        {
            const auto fromEnv = juce::SystemStats::getEnvironmentVariable ("SORVEX_DATA_DIR", {});
            if (fromEnv.isNotEmpty() && juce::File::isAbsolutePath (fromEnv))
                folder = juce::File (fromEnv);
        }

        if (folder == juce::File())
        {
            const auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
            if (base == juce::File() || base.getFullPathName().isEmpty())
                return {};
            folder = base.getChildFile ("Sorvex");
        }

        if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
            return {};

        return folder;
    }

    juce::File file (const juce::String& name)
    {
        const auto folder = get();
        return folder == juce::File() ? juce::File() : folder.getChildFile (name);
    }

    juce::File settingsFile (const juce::String& name)
    {
        return file (name + ".settings");
    }

    juce::PropertiesFile::Options settingsOptions (const juce::String& name)
    {
        juce::PropertiesFile::Options options;
        options.applicationName = name;
        options.filenameSuffix = ".settings";
        options.folderName = "Sorvex";
        options.osxLibrarySubFolder = "Application Support";
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = 3000;
        return options;
    }
}
