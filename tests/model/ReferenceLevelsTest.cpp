/*
 * These tests pin how ReferenceLevels reads, limits and writes its settings, mostly by creating an
 * object, destroying it and loading the same file into a second one. The helpers prepare the file:
 * one hands out a path with nothing behind it, another fills it through JUCE directly, a third
 * checks the level defaults. Where loading would hide what was stored, a test opens the file as a
 * plain juce::PropertiesFile instead. Files live in the data folder and many stay there after a
 * run, so a test has to clear its file before using it.
 */
#include "model/DataFolder.h"
#include "model/ReferenceLevels.h"

#include <gtest/gtest.h>

namespace
{
    // Returns a path, not a file: nothing exists there until a test or a ReferenceLevels writes
    // it. Tests that share a name would share the file.
    juce::File freshSettingsFile (const juce::String& name)
    {
        auto file = DataFolder::file (name + ".settings");
        file.deleteFile();
        return file;
    }

    // Writes keys the way another run of the program would have left them.
    void writeSettings (const juce::File& file, const juce::StringPairArray& values)
    {
        juce::PropertiesFile props (file, DataFolder::settingsOptions (ReferenceLevels::settingsName));
        for (const auto& key : values.getAllKeys())
            props.setValue (key, values[key]);
        // Saved explicitly so that a failed write is seen here. ASSERT_TRUE returns from this
        // helper only; the calling test carries on.
        ASSERT_TRUE (props.saveIfNeeded());
    }

    // The six level defaults (the microphone channel has none of its own to return to).
    void expectDefaultLevels (const ReferenceLevels& levels)
    {
        EXPECT_FLOAT_EQ (levels.outputRefDBFS.load(), -20.0f);
        EXPECT_FLOAT_EQ (levels.targetSPL.load(), 85.0f);
        EXPECT_FLOAT_EQ (levels.micRefSPL.load(), 94.0f);
        EXPECT_FLOAT_EQ (levels.micCalOffset.load(), 0.0f);
        EXPECT_FALSE (levels.micCalibrated.load());
        EXPECT_FLOAT_EQ (levels.inputTargetDBFS.load(), -18.0f);
    }
}

TEST (ReferenceLevels, MissingFileGivesTheDefaults)
{
    ReferenceLevels levels (freshSettingsFile ("missing"));
    expectDefaultLevels (levels);
    // Checked apart from the helper because resetDefaults keeps the channel, so the helper cannot
    // expect a value for it.
    EXPECT_EQ (levels.micInputChannel.load(), 0);
    EXPECT_FALSE (levels.isDriverOnRight());
    EXPECT_TRUE (levels.getMicCalPath().isEmpty());
}

TEST (ReferenceLevels, ValuesOutsideTheirRangesAreClampedOnLoad)
{
    // The member pointer lets one loop check different fields. The stored value is text so that
    // "nan" and "inf" can be written as well.
    struct Case { const char* key; const char* stored; std::atomic<float> ReferenceLevels::* field; float loaded; };
    // Each row holds one key. "-75" lies below the lower limit of outputRefDBFS and loads as -60,
    // "250" is above that of micCalOffset and loads as 200, while "12.5" is within range and stays
    // as it is.
    const Case cases[] = {
        { "outputRefDBFS", "-75", &ReferenceLevels::outputRefDBFS, -60.0f },
        { "outputRefDBFS", "3", &ReferenceLevels::outputRefDBFS, 0.0f },
        { "targetSPL", "120", &ReferenceLevels::targetSPL, 110.0f },
        { "targetSPL", "10", &ReferenceLevels::targetSPL, 50.0f },
        { "micRefSPL", "140", &ReferenceLevels::micRefSPL, 130.0f },
        { "micCalOffset", "250", &ReferenceLevels::micCalOffset, 200.0f },
        { "micCalOffset", "-61", &ReferenceLevels::micCalOffset, -60.0f },
        { "inputTargetDBFS", "-1", &ReferenceLevels::inputTargetDBFS, -3.0f },
        { "inputTargetDBFS", "-70", &ReferenceLevels::inputTargetDBFS, -60.0f },
        { "micCalOffset", "12.5", &ReferenceLevels::micCalOffset, 12.5f },
        // Not a number: the default, since no range can hold it; infinities are clamped.
        { "micCalOffset", "nan", &ReferenceLevels::micCalOffset, 0.0f },
        { "targetSPL", "NaN", &ReferenceLevels::targetSPL, 85.0f },
        { "micRefSPL", "inf", &ReferenceLevels::micRefSPL, 130.0f },
        { "outputRefDBFS", "-inf", &ReferenceLevels::outputRefDBFS, -60.0f },
    };

    for (const auto& c : cases)
    {
        // Starting without a file keeps the key of the previous row out of this one.
        const auto file = freshSettingsFile ("clamp");
        juce::StringPairArray values;
        values.set (c.key, c.stored);
        writeSettings (file, values);
        // The file has to be complete by now, since the constructor is what loads it.
        ReferenceLevels levels (file);
        // The inner parentheses are needed: without them the call to load() would bind to c.field
        // before the member pointer is applied.
        EXPECT_FLOAT_EQ ((levels.*c.field).load(), c.loaded) << c.key << " = " << c.stored;
    }
}

// Any channel may be stored and saved as it is; loading keeps only 0 or 1.
TEST (ReferenceLevels, MicrophoneChannelIsSavedAsSetAndLoadsAsZeroOrOne)
{
    struct Case { int stored; int loaded; };
    for (const auto& c : { Case { 3, 1 }, Case { 1, 1 }, Case { -2, 0 }, Case { 0, 0 } })
    {
        const auto file = freshSettingsFile ("channel");
        {
            ReferenceLevels levels (file);
            levels.micInputChannel = c.stored;
            levels.save();
        }

        // Read past ReferenceLevels on purpose: for a stored 3 the file must hold 3, but a loaded
        // object would already show 1.
        juce::PropertiesFile raw (file, DataFolder::settingsOptions (ReferenceLevels::settingsName));
        EXPECT_EQ (raw.getIntValue ("micInputChannel"), c.stored);
        EXPECT_EQ (ReferenceLevels (file).micInputChannel.load(), c.loaded) << c.stored;
    }
}

TEST (ReferenceLevels, ValuesSurviveASaveAndResetKeepsTheChannelWithoutSaving)
{
    const auto file = freshSettingsFile ("roundtrip");
    {
        ReferenceLevels levels (file);
        // All values differ from the defaults and lie inside the load limits, so neither a lost
        // key nor clamping can go unnoticed.
        levels.outputRefDBFS = -12.5f;
        levels.targetSPL = 90.0f;
        levels.micRefSPL = 114.0f;
        levels.micCalOffset = 123.25f;
        levels.micCalibrated = true;
        levels.inputTargetDBFS = -24.0f;
        levels.micInputChannel = 1;
        levels.save();

        // Reset comes after the save, and the object is then destroyed, so the reload below also
        // shows that destruction does not write the reset levels.
        levels.resetDefaults();
        expectDefaultLevels (levels);
        EXPECT_EQ (levels.micInputChannel.load(), 1);
    }

    // The reset was not saved: the file still holds the values saved before it.
    ReferenceLevels reloaded (file);
    EXPECT_FLOAT_EQ (reloaded.outputRefDBFS.load(), -12.5f);
    EXPECT_FLOAT_EQ (reloaded.targetSPL.load(), 90.0f);
    EXPECT_FLOAT_EQ (reloaded.micRefSPL.load(), 114.0f);
    EXPECT_FLOAT_EQ (reloaded.micCalOffset.load(), 123.25f);
    EXPECT_TRUE (reloaded.micCalibrated.load());
    EXPECT_FLOAT_EQ (reloaded.inputTargetDBFS.load(), -24.0f);
    EXPECT_EQ (reloaded.micInputChannel.load(), 1);
}

TEST (ReferenceLevels, DriverSideAndCalibrationPathAreSavedAtOnce)
{
    const auto file = freshSettingsFile ("paths");
    // Contains a space and non-ASCII letters, so it must go through fromUTF8; a juce::String made
    // from a plain literal expects ASCII.
    const auto path = juce::String::fromUTF8 ("/home/설치/mic 1.cal");
    {
        ReferenceLevels levels (file);
        // No save() follows: the setters write by themselves, and the next object can only learn
        // the values from the file.
        levels.setDriverOnRight (true);
        levels.setMicCalPath (path);
    }
    {
        ReferenceLevels levels (file);
        EXPECT_TRUE (levels.isDriverOnRight());
        EXPECT_EQ (levels.getMicCalPath(), path);
        levels.setMicCalPath ({});
    }

    juce::PropertiesFile raw (file, DataFolder::settingsOptions (ReferenceLevels::settingsName));
    // An empty path removes its key. getMicCalPath() could not show this, as it returns an empty
    // string for a missing key too.
    EXPECT_FALSE (raw.containsKey ("micCalPath"));
    EXPECT_TRUE (raw.getBoolValue ("driverOnRight"));
}

// A damaged settings file is kept aside and reported; the levels start from their
// defaults and save normally afterwards.
TEST (ReferenceLevels, DamagedFileIsKeptAsideAndReported)
{
    const auto file = freshSettingsFile ("damaged");
    const auto aside = file.getSiblingFile (file.getFileName() + ".damaged");
    // A copy left by an earlier run would satisfy the content check below even if nothing had been
    // moved aside.
    aside.deleteFile();
    ASSERT_TRUE (file.replaceWithText ("<PROPERTIES><?a?>x"));

    ReferenceLevels levels (file);
    expectDefaultLevels (levels);
    EXPECT_TRUE (levels.getLoadProblem().contains (".damaged"));
    EXPECT_EQ (aside.loadFileAsString(), "<PROPERTIES><?a?>x");
    levels.targetSPL = 90.0f;
    EXPECT_TRUE (levels.save());
    EXPECT_TRUE (levels.getLastSaveError().isEmpty());
    // Reads 90 from a new file at the original path; falling back to the default would give 85.
    EXPECT_FLOAT_EQ (ReferenceLevels (file).targetSPL.load(), 90.0f);
}

// The calibration path is the user's: one that looks like XML became a child element in
// JUCE's save, so the next start refused the file and reset every level.
TEST (ReferenceLevels, AnyCalibrationPathSurvivesARestartWithTheLevels)
{
    const auto file = freshSettingsFile ("xml-path");
    const juce::String path ("/cal/<a b=\"1\"/>.txt");
    {
        ReferenceLevels levels (file);
        levels.targetSPL = 95.0f;
        EXPECT_TRUE (levels.save());
        // The second write must keep the level saved just before it, so both are checked after the
        // reload.
        EXPECT_TRUE (levels.setMicCalPath (path));
    }
    ReferenceLevels again (file);
    EXPECT_TRUE (again.getLoadProblem().isEmpty()) << again.getLoadProblem();
    EXPECT_EQ (again.getMicCalPath(), path);
    EXPECT_FLOAT_EQ (again.targetSPL.load(), 95.0f);
    file.deleteFile();
}

// Every save reports whether the file was written.
TEST (ReferenceLevels, FailedSavesAreReported)
{
    // Its folder is a plain file: nothing can be written there.
    const auto blocker = freshSettingsFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    // Construction still succeeds with an unusable path; the failure shows up only when something
    // is written.
    ReferenceLevels levels (blocker.getChildFile ("levels.settings"));
    levels.targetSPL = 91.0f;
    EXPECT_FALSE (levels.save());
    EXPECT_TRUE (levels.getLastSaveError().isNotEmpty());
    // The setters write at once, so they return the result just as save() does.
    EXPECT_FALSE (levels.setDriverOnRight (true));
    EXPECT_FALSE (levels.setMicCalPath ("/x.cal"));
    blocker.deleteFile();
}

TEST (ReferenceLevels, WithoutASettingsFileNothingIsWritten)
{
    // Braces are required: with parentheses this line would declare a function taking a
    // juce::File.
    ReferenceLevels levels { juce::File() };
    levels.setDriverOnRight (true);
    levels.setMicCalPath ("x");
    levels.save();
    // The setters leave no trace even within the same object: both getters still give their
    // defaults.
    EXPECT_FALSE (levels.isDriverOnRight());
    EXPECT_TRUE (levels.getMicCalPath().isEmpty());
}

TEST (ReferenceLevels, TheInstanceLivesInTheDataFolder)
{
    auto& levels = ReferenceLevels::instance();
    EXPECT_EQ (&levels, &ReferenceLevels::instance());
    // Saved before the check, so that the file exists even if no earlier run or test has written
    // it.
    levels.save();
    EXPECT_TRUE (DataFolder::file ("Sorvex Reference Levels.settings").existsAsFile());
}
