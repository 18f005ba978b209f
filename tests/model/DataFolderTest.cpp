#include "model/AtomicFile.h"
#include "model/DataFolder.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A relative SORVEX_DATA_DIR was ignored without a word (the start ran on ~/.config/Sorvex):
// it names a folder inside the one the program started in.
TEST (DataFolder, ARelativeSettingIsTakenFromTheWorkingFolder)
{
    const juce::File work ("/home/user/car");
    struct Case { const char* value; const char* folder; };
    for (const auto& c : { Case { "data", "/home/user/car/data" }, Case { "./a/b", "/home/user/car/a/b" },
                           Case { "../shared", "/home/user/shared" }, Case { "/srv/sorvex", "/srv/sorvex" } })
        EXPECT_EQ (DataFolder::fromSetting (c.value, work).getFullPathName(), c.folder) << c.value;
    EXPECT_EQ (DataFolder::fromSetting ({}, work), juce::File());

    // Through the environment, as a start reads it.
    const auto testFolder = DataFolder::get();
    const auto previousWork = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (testFolder.setAsCurrentWorkingDirectory());
    DataFolder::setOverride ({});
    ::setenv ("SORVEX_DATA_DIR", "relative-data", 1);
    const auto folder = DataFolder::get();
    ::unsetenv ("SORVEX_DATA_DIR");
    DataFolder::setOverride (testFolder);
    previousWork.setAsCurrentWorkingDirectory();
    EXPECT_EQ (folder, testFolder.getChildFile ("relative-data"));
    EXPECT_TRUE (folder.isDirectory());
}

// A data folder that cannot be written is told at the start, naming the folder, not at the
// first save that fails: one that cannot be made, and one of another account's ("nobody"
// tries root's folder in a child process; without root the folder is made read-only).
TEST (DataFolder, AFolderThatCannotBeWrittenIsTold)
{
    const auto testFolder = DataFolder::get();
    EXPECT_EQ (DataFolder::writeProblem(), juce::String());

    const auto blocker = testFolder.getChildFile ("plain-file-2");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    DataFolder::setOverride (blocker.getChildFile ("Sorvex"));
    const auto cannotMake = DataFolder::writeProblem();
    DataFolder::setOverride (testFolder);
    EXPECT_TRUE (cannotMake.contains (blocker.getChildFile ("Sorvex").getFullPathName())) << cannotMake;

    const auto readOnly = testFolder.getChildFile ("read-only");
    ASSERT_TRUE (readOnly.createDirectory().wasOk());
    ASSERT_EQ (::chmod (readOnly.getFullPathName().toRawUTF8(), ::geteuid() == 0 ? 0755 : 0555), 0);
    const pid_t child = fork();
    if (child == 0)
    {
        if (::geteuid() == 0 && (::setgid (65534) != 0 || ::setuid (65534) != 0))
            _exit (3);
        DataFolder::setOverride (readOnly);
        const auto problem = DataFolder::writeProblem();
        _exit (problem.contains (readOnly.getFullPathName()) ? 0 : 1);
    }
    ASSERT_GT (child, 0);
    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    ::chmod (readOnly.getFullPathName().toRawUTF8(), 0755);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0) << "1: not told, 3: could not become another account";
    juce::Array<juce::File> left;
    readOnly.findChildFiles (left, juce::File::findFilesAndDirectories, false, "*");
    EXPECT_TRUE (left.isEmpty());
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

// A save killed while writing left its hidden temporary file (90 MB in the case tried)
// beside the target for ever: the next save of that target, and the start for the data
// folder, remove ours, by their exact name and nothing else.
TEST (AtomicFile, RemovesStaleTemporariesOfItsOwnOnly)
{
    const auto folder = DataFolder::get().getChildFile ("atomic-stale");
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("session.sorvex");

    const juce::StringArray stale { ".session_temp1a2b3c4d.sorvex", ".session_tempf.sorvex" };
    const juce::StringArray others { ".session_temp.sorvex", ".session_tempxyz.sorvex", ".session_temp123456789.sorvex",
                                     "session_temp1a.sorvex", ".session_temp1a.sorvex.bak",
                                     ".session_temp1A.sorvex", "session.sorvex.damaged" };
    const juce::StringArray ofOtherTargets { ".session_temp1a.json", ".other_temp1a.sorvex" };
    juce::StringArray all (stale);
    all.addArray (others);
    all.addArray (ofOtherTargets);
    for (const auto& name : all)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("half"));

    juce::String error;
    ASSERT_TRUE (AtomicFile::writeText (target, "{}", false, error)) << error;
    for (const auto& name : stale)
        EXPECT_FALSE (folder.getChildFile (name).exists()) << name;
    for (const auto& name : others)
        EXPECT_TRUE (folder.getChildFile (name).existsAsFile()) << name;
    for (const auto& name : ofOtherTargets)
        EXPECT_TRUE (folder.getChildFile (name).existsAsFile()) << name;
    EXPECT_EQ (target.loadFileAsString(), "{}");

    // At start, in the data folder: whatever target the temporary file names.
    ASSERT_TRUE (folder.getChildFile (".channel_catalogue_temp7f.json").replaceWithText ("["));
    ASSERT_TRUE (folder.getChildFile (".Sorvex Reference Levels_tempffffffff.settings").replaceWithText ("<"));
    ASSERT_TRUE (folder.getChildFile (".noextension_temp0").replaceWithText ("x"));
    EXPECT_EQ (AtomicFile::removeStaleTemporariesIn (folder), 5);  // those of "session.json" and "other.sorvex" too
    for (const auto& name : ofOtherTargets)
        EXPECT_FALSE (folder.getChildFile (name).exists()) << name;
    for (const auto& name : others)
        EXPECT_TRUE (folder.getChildFile (name).existsAsFile()) << name;
    folder.deleteRecursively();
}

// Saving into a folder that does not exist fails (the caller's "cannot save" message)
// rather than creating it; the data folder creates itself.
TEST (AtomicFile, NeverCreatesTheTargetsFolder)
{
    const auto missing = DataFolder::get().getChildFile ("no-such-folder");
    missing.deleteRecursively();
    juce::String error;
    EXPECT_FALSE (AtomicFile::writeText (missing.getChildFile ("a.sorvex"), "{}", false, error));
    EXPECT_TRUE (error.isNotEmpty());
    EXPECT_FALSE (missing.exists());
}
