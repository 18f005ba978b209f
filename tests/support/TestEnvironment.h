#pragma once

#include "model/DataFolder.h"

#include <gtest/gtest.h>

/** Every test process gets a data folder of its own under the system temp folder, so no
    test reads or writes the user's real settings. */
class TestDataFolder final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("sorvex-test-" + juce::String (juce::Time::currentTimeMillis())
                                    + "-" + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30)));
        folder.createDirectory();
        DataFolder::setOverride (folder);
    }

    void TearDown() override
    {
        DataFolder::setOverride ({});
        folder.deleteRecursively();
    }

    juce::File folder;
};
