#include "model/AtomicFile.h"
#include "model/DataFolder.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

TEST (DataFolder, RedirectedForTestsAndCreatedOnDemand)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto folder = DataFolder::get();
    ASSERT_TRUE (folder.isDirectory());
    EXPECT_FALSE (folder.isAChildOf (home)) << folder.getFullPathName();

    const auto nested = folder.getChildFile ("sub/Sorvex");
    DataFolder::setOverride (nested);
    EXPECT_EQ (DataFolder::get(), nested);
    EXPECT_TRUE (nested.isDirectory());
    EXPECT_EQ (DataFolder::file ("channel_catalogue.json"), nested.getChildFile ("channel_catalogue.json"));
    DataFolder::setOverride (folder);
}

TEST (DataFolder, UnusableFolderGivesNoFileRatherThanTheWorkingDirectory)
{
    const auto folder = DataFolder::get();
    const auto blocker = folder.getChildFile ("plain-file");
    ASSERT_TRUE (blocker.replaceWithText ("x"));

    DataFolder::setOverride (blocker.getChildFile ("Sorvex"));
    EXPECT_EQ (DataFolder::get(), juce::File());
    EXPECT_EQ (DataFolder::file ("a.json"), juce::File());
    DataFolder::setOverride (folder);
}

TEST (DataFolder, SettingsFilesLiveInTheDataFolder)
{
    const auto file = DataFolder::settingsFile ("Sorvex Reference Levels");
    EXPECT_EQ (file.getParentDirectory(), DataFolder::get());
    EXPECT_EQ (file.getFileName(), "Sorvex Reference Levels.settings");

    {
        juce::PropertiesFile props (file, DataFolder::settingsOptions ("Sorvex Reference Levels"));
        props.setValue ("targetSPL", 85.0);
        ASSERT_TRUE (props.saveIfNeeded());
    }
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.loadFileAsString().contains ("targetSPL"));
}

TEST (AtomicFile, ReplacesWholeFilesAndKeepsTheOldOneOnFailure)
{
    const auto target = DataFolder::file ("atomic.json");
    juce::String error;

    ASSERT_TRUE (AtomicFile::writeText (target, juce::String::fromUTF8 ("[\"미드 우퍼\"]"), false, error)) << error;
    EXPECT_EQ (target.loadFileAsString(), juce::String::fromUTF8 ("[\"미드 우퍼\"]"));

    ASSERT_TRUE (AtomicFile::writeText (target, "short", true, error));
    juce::MemoryBlock bytes;
    target.loadFileAsData (bytes);
    ASSERT_EQ (bytes.getSize(), 8u);
    EXPECT_EQ ((unsigned char) bytes[0], 0xef);

    // A target that is a folder, or that has no folder, fails with a message and leaves
    // nothing behind.
    const auto dir = DataFolder::get().getChildFile ("a-folder");
    dir.createDirectory();
    EXPECT_FALSE (AtomicFile::writeText (dir, "x", false, error));
    EXPECT_TRUE (error.isNotEmpty());
    EXPECT_FALSE (AtomicFile::writeText (juce::File(), "x", false, error));
    EXPECT_FALSE (AtomicFile::writeText (juce::File ("/proc/sorvex-cannot-write"), "x", false, error));

    juce::Array<juce::File> leftovers;
    DataFolder::get().findChildFiles (leftovers, juce::File::findFiles, false, "*temp*");
    EXPECT_TRUE (leftovers.isEmpty());
    EXPECT_TRUE (target.existsAsFile());
}
