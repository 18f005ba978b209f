#include "SetupTestSupport.h"
#include "support/MessagePump.h"

#include "app/MainComponent.h"
#include "panels/live/LiveEQPanel.h"
#include "panels/live/RTAPanel.h"
#include "panels/setup/ChannelsPanel.h"
#include "panels/setup/DevicePanel.h"
#include "panels/setup/LRLevelPanel.h"
#include "panels/setup/LevelMatchPanel.h"
#include "panels/setup/ReferenceLevelPanel.h"
#include "panels/timealign/SweepPanel.h"

using SetupWiringTest = SetupPanelTest;

// The shell builds the real setup panels, routes catalogue changes to the channels panel
// first, reads its set for the crossover question, and closes open channel editors
// before its panels go.
TEST_F (SetupWiringTest, ShellUsesTheSetupPanels)
{
    auto main = std::make_unique<MainComponent>();
    ASSERT_NE (main->panelAs<DevicePanel> ("device"), nullptr);
    auto* channels = main->panelAs<ChannelsPanel> ("channels");
    ASSERT_NE (channels, nullptr);
    EXPECT_EQ (main->getCurrentKey(), "device");

    channels->setEnabledChannels ({ "sub" });
    ChannelCatalogue::instance().add ("Door Left", "Door", 2, 0);
    EXPECT_EQ (channels->getEnabledChannels(), (std::set<juce::String> { "door_left", "sub" }));
    EXPECT_EQ (fileText(), "[\"door_left\", \"sub\"]");

    // The sweep panel lists the new channel and has it switched on.
    auto* sweep = main->panelAs<SweepPanel> ("sweep");
    ASSERT_NE (sweep, nullptr);
    EXPECT_EQ (sweep->channels.back().key, "door_left");
    EXPECT_EQ (sweep->enabledChannels, (std::set<juce::String> { "door_left", "sub" }));

    // With channels switched on the crossover panel opens without a question.
    main->showPanel ("xover");
    EXPECT_EQ (main->getCurrentKey(), "xover");

    ChannelEditDialog::show();
    ASSERT_EQ (ChannelEditDialog::openEditors().size(), 1u);
    main.reset();
    EXPECT_TRUE (ChannelEditDialog::openEditors().empty());
    EXPECT_FALSE ((bool) ChannelCatalogue::instance().onChanged);
}

// The switched-on set reaches the per-channel panels once at start and after every change.
TEST_F (SetupWiringTest, PerChannelPanelsFollowTheSwitchedOnSet)
{
    ASSERT_TRUE (EnabledChannels::file().replaceWithText ("[\"fl_tw\", \"sub\"]"));
    MainComponent main;
    auto* liveEq = main.panelAs<LiveEQPanel> ("liveeq");
    ASSERT_NE (liveEq, nullptr);
    EXPECT_EQ (liveEq->listedChannelIds, (std::vector<juce::String> { "fl_tw", "sub" }));
    auto* sweep = main.panelAs<SweepPanel> ("sweep");
    ASSERT_NE (sweep, nullptr);
    EXPECT_EQ (sweep->enabledChannels, (std::set<juce::String> { "fl_tw", "sub" }));

    auto* levelMatch = main.panelAs<LevelMatchPanel> ("levelmatch");
    ASSERT_NE (levelMatch, nullptr);
    const auto rowIds = [levelMatch]
    {
        std::vector<juce::String> ids;
        for (const auto& row : levelMatch->getRows())
            ids.push_back (row.id);
        return ids;
    };
    EXPECT_EQ (rowIds(), (std::vector<juce::String> { "fl_tw", "sub" }));

    main.panelAs<ChannelsPanel> ("channels")->setEnabledChannels ({ "fr_tw", "sub" });
    EXPECT_EQ (liveEq->listedChannelIds, (std::vector<juce::String> { "fr_tw", "sub" }));
    EXPECT_EQ (sweep->enabledChannels, (std::set<juce::String> { "fr_tw", "sub" }));
    EXPECT_EQ (rowIds(), (std::vector<juce::String> { "fr_tw", "sub" }));

    // A renamed channel reaches the level-match rows through the catalogue.
    auto& catalogue = ChannelCatalogue::instance();
    catalogue.channels[1].name = "Right Tweeter";
    catalogue.onChanged();
    EXPECT_EQ (levelMatch->getRows()[0].name, "Right Tweeter");
}

// The reference-level and speaker-level panels are the real ones; a calibration reaches
// the shell, and leaving the panel stops its audio.
TEST_F (SetupWiringTest, LevelPanelsAreBuiltAndConnected)
{
    MainComponent main;
    auto* reference = main.panelAs<ReferenceLevelPanel> ("reflevel");
    ASSERT_NE (reference, nullptr);
    EXPECT_TRUE ((bool) reference->onCalibrationChanged);
    ASSERT_NE (main.panelAs<LRLevelPanel> ("lr_level"), nullptr);

    // A calibration reaches the RTA; clearing it there too.
    auto* rta = main.panelAs<RTAPanel> ("rta");
    ASSERT_NE (rta, nullptr);
    reference->onCalibrationChanged (110.0f, true);
    EXPECT_EQ (rta->calibrationLabel.getText(), juce::String::fromUTF8 ("보정값 110.0 dB  (dB SPL)"));
    reference->clearButton.triggerClick();
    MessagePump::flush();
    EXPECT_EQ (rta->calibrationLabel.getText(), juce::String::fromUTF8 ("보정 안 됨 (dBFS)"));

    main.showPanel ("reflevel");
    reference->monitorButton.triggerClick();
    MessagePump::flush();
    main.showPanel ("device");
    EXPECT_FALSE (reference->isAudioActive());
    EXPECT_FALSE (reference->monitorButton.getToggleState());
}
