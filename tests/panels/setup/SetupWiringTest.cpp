#include "SetupTestSupport.h"

#include "app/MainComponent.h"
#include "panels/live/LiveEQPanel.h"
#include "panels/setup/ChannelsPanel.h"
#include "panels/setup/DevicePanel.h"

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

    main.panelAs<ChannelsPanel> ("channels")->setEnabledChannels ({ "fr_tw", "sub" });
    EXPECT_EQ (liveEq->listedChannelIds, (std::vector<juce::String> { "fr_tw", "sub" }));
}
