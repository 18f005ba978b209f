/*
 * Decides which folder holds the program's data and hands out paths inside it. The choice is made
 * without touching the disk: an override wins, then the environment variable, then the user's
 * application-data folder. Creating the folder is a separate step on top of that choice, and file
 * paths are built on the created folder. An empty File() means "no folder" at each stage, so
 * callers have to test for it. One lock guards both the override and the remembered environment
 * setting.
 */
#include "model/DataFolder.h"

#include <juce_data_structures/juce_data_structures.h>

#include <fcntl.h>
#include <unistd.h>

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

    juce::File fromSetting (const juce::String& value, const juce::File& workingFolder)
    {
        if (value.isEmpty())
            return {};
        if (juce::File::isAbsolutePath (value))
            return juce::File (value);
        // A relative value has no meaning without a base. With the base /home/a, "data" gives
        // /home/a/data.
        if (workingFolder == juce::File())
            return {};
        return workingFolder.getChildFile (value);
    }

    juce::File location()
    {
        {
            // The inner block releases the lock before the environment is read.
            const juce::ScopedLock sl (overrideLock);
            if (overrideFolder != juce::File())
                return overrideFolder;
        }

        const auto fromEnv = juce::SystemStats::getEnvironmentVariable ("SORVEX_DATA_DIR", {});
        if (fromEnv.isNotEmpty())
        {
            // A relative setting is resolved once, against the folder the program started in,
            // so the data folder never moves while it runs.
            static juce::String resolvedSetting;
            static juce::File resolvedFolder;
            const juce::ScopedLock sl (overrideLock);
            // The result is kept under the setting's text, so the working directory is consulted
            // again only when that text changes.
            if (fromEnv != resolvedSetting)
            {
                resolvedSetting = fromEnv;
                resolvedFolder = fromSetting (fromEnv, juce::File::getCurrentWorkingDirectory());
            }
            // A setting that names no folder falls through to the default below.
            if (resolvedFolder != juce::File())
                return resolvedFolder;
        }

        const auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
        if (base == juce::File() || base.getFullPathName().isEmpty())
            return {};
        return base.getChildFile ("Sorvex");
    }

    juce::File get()
    {
        const auto folder = location();
        if (folder == juce::File())
            return {};

        // An existing folder is accepted as it is; creation is tried only when it is missing.
        if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
            return {};

        return folder;
    }

    juce::String writeProblem()
    {
        const auto folder = location();
        const auto name = folder == juce::File() ? juce::String::fromUTF8 ("(알 수 없음)") : folder.getFullPathName();
        const auto whatToDo = juce::String::fromUTF8 (
            " 설정, 채널과 측정 세션이 저장되지 않습니다. 폴더의 권한을 고치거나, 쓸 수 있는 폴더를 "
            "SORVEX_DATA_DIR 환경 변수로 지정한 뒤 다시 시작하세요.");

        // get() may create the folder here. The name was taken from location() beforehand, so the
        // message can still name a folder that could not be made.
        if (get() == juce::File())
            return juce::String::fromUTF8 ("데이터 폴더를 만들 수 없습니다: ") + name + "." + whatToDo;

        // Only a file actually made tells: a read-only mount, the folder's mode and the
        // account's rights all show here alike (root passes a mode check, not a mount).
        const auto probe = folder.getChildFile (".sorvex-write-check-" + juce::String (juce::Time::currentTimeMillis())
                                                + "-" + juce::String::toHexString (juce::Random().nextInt()));
        // O_EXCL makes the open fail if the name already exists, so the probe cannot open, and
        // then delete, a file that was there before.
        const int fd = ::open (probe.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return juce::String::fromUTF8 ("데이터 폴더에 쓸 수 없습니다(읽기 전용): ") + name + "." + whatToDo;
        ::close (fd);
        ::unlink (probe.getFullPathName().toRawUTF8());
        return {};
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
        // settingsFile() appends the same suffix; a change to one needs the other changed too.
        options.filenameSuffix = ".settings";
        options.folderName = "Sorvex";
        options.osxLibrarySubFolder = "Application Support";
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = 3000;
        return options;
    }
}
