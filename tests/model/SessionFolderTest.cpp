#include "model/SessionFolder.h"

#include "model/SessionFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

// A session folder is the user's: a save or load there, or the next start for the last
// one used, removes the temporaries a killed save left, and nothing that is not exactly
// our own session temporary.
TEST (SessionFolder, KilledSavesLeaveNothingBehindAndOthersFilesStay)
{
    TempFolder user;
    const auto session = user.getChildFile ("car.sorvex");
    const juce::StringArray stale { ".car_temp1a2b3c4d.sorvex", ".other_tempf.sorvex" };
    const juce::StringArray others { ".car_temp1a.json", ".notes_temp1a.txt", ".car_temp.sorvex", ".car_tempXYZ.sorvex",
                                     ".car_temp123456789.sorvex", "car_temp1a.sorvex", ".car_temp1a.sorvex.bak", "car.sorvex.damaged" };
    const auto plant = [&]
    {
        for (const auto& names : { stale, others })
            for (const auto& name : names)
                ASSERT_TRUE (user.getChildFile (name).replaceWithText ("half"));
    };
    const auto expectTidied = [&]
    {
        for (const auto& name : stale)
            EXPECT_FALSE (user.getChildFile (name).exists()) << name;
        for (const auto& name : others)
            EXPECT_TRUE (user.getChildFile (name).existsAsFile()) << name;
    };

    plant();
    EXPECT_EQ (SessionFolder::tidy (session), 2);   // before a load of any session there
    expectTidied();

    // At start, for the folder last used.
    SessionFolder::remember (session);
    EXPECT_EQ (SessionFolder::lastUsed(), user.folder);
    plant();
    EXPECT_EQ (SessionFolder::tidyLastUsed(), 2);
    expectTidied();

    // A remembered folder that is gone tidies nothing.
    user.folder.deleteRecursively();
    EXPECT_EQ (SessionFolder::lastUsed(), juce::File());
    EXPECT_EQ (SessionFolder::tidyLastUsed(), 0);
}
