#pragma once

#include "ui/WidgetTestSupport.h"
#include "support/MessagePump.h"

#include "model/ChannelCatalogue.h"
#include "model/DataFolder.h"
#include "panels/setup/ChannelEditDialog.h"
#include "panels/setup/EnabledChannels.h"

/** A small catalogue of three groups, the enabled-channel file removed and no catalogue
    listener; the catalogue is process-wide, so the previous one is put back afterwards. */
class SetupPanelTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        EnabledChannels::file().deleteFile();
        auto& catalogue = ChannelCatalogue::instance();
        previousCatalogue = catalogue.channels;
        catalogue.onChanged = nullptr;
        catalogue.channels = smallCatalogue();
        ASSERT_TRUE (catalogue.save());
    }

    void TearDown() override
    {
        ChannelEditDialog::closeAll();
        auto& catalogue = ChannelCatalogue::instance();
        catalogue.onChanged = nullptr;
        catalogue.channels = previousCatalogue;
        catalogue.save();
        EnabledChannels::file().deleteFile();
        WidgetTest::TearDown();
    }

    std::vector<ChannelDef> previousCatalogue;

    static std::vector<ChannelDef> smallCatalogue()
    {
        return {
            { "fl_tw", "FL Tweeter", "Front Left", "1k-20kHz", 0xff5eead4, 0, 0, "fr_tw" },
            { "fr_tw", "FR Tweeter", "Front Right", "1k-20kHz", 0xfffbbf24, 0, 1, "fl_tw" },
            { juce::String::fromUTF8 ("미드"), juce::String::fromUTF8 ("미드"), "Front Left", "150-8kHz", 0xffa78bfa, 1, 0, "" },
            { "sub", "Sub", "Subwoofer", "20-200Hz", 0xff60a5fa, 4, 3, "" },
        };
    }

    static juce::String fileText()
    {
        return EnabledChannels::file().loadFileAsString();
    }

    /** Points the data folder at a plain file, so nothing can be saved, until restored. */
    struct UnusableDataFolder
    {
        UnusableDataFolder()
        {
            blocker.replaceWithText ("not a folder");
            DataFolder::setOverride (blocker);
        }
        ~UnusableDataFolder()
        {
            DataFolder::setOverride (previous);
            blocker.deleteFile();
        }

        const juce::File previous = DataFolder::get();
        const juce::File blocker = previous.getSiblingFile ("sorvex-blocked-" + juce::String (juce::Random().nextInt64()));
    };

    /** Runs the message loop until @p done holds (bounded generously). */
    template <typename Predicate>
    static bool pumpUntil (Predicate done) { return MessagePump::until (done); }

    /** Writes a picture of @p c into <build>/gallery for a look by eye. */
    static void savePicture (juce::Component& c, const juce::String& name)
    {
        EXPECT_TRUE (writeGalleryImage (snapshot (c), name + ".png")) << name;
    }
};
