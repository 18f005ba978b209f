#include "ui/WidgetTestSupport.h"

#include "app/MainComponent.h"
#include "model/ChannelCatalogue.h"
#include "panels/live/LiveEQPanel.h"
#include "panels/live/OscilloscopePanel.h"
#include "panels/setup/ChannelsPanel.h"
#include "panels/setup/EnabledChannels.h"

using LivePanelsWiring = WidgetTest;

// The shell creates the real panels under their keys, and a catalogue change reaches the
// live EQ's channel selector through the channels panel's switched-on set.
TEST_F (LivePanelsWiring, ShellHoldsThePanelsAndPassesCatalogueChanges)
{
    MainComponent main;
    auto* liveEq = main.panelAs<LiveEQPanel> ("liveeq");
    ASSERT_NE (liveEq, nullptr);
    ASSERT_NE (main.panelAs<OscilloscopePanel> ("scope"), nullptr);

    // Every channel switched on: a new one is switched on too and joins the list.
    auto& catalogue = ChannelCatalogue::instance();
    auto* channels = main.panelAs<ChannelsPanel> ("channels");
    ASSERT_NE (channels, nullptr);
    channels->enableAll();
    const int before = liveEq->channelBox.getNumItems();
    EXPECT_EQ (before, (int) catalogue.channels.size() + 1);
    const auto id = catalogue.add ("Wiring Test", "Custom", 5, 3);
    EXPECT_EQ (liveEq->channelBox.getNumItems(), before + 1);
    EXPECT_EQ (liveEq->listedChannelIds.back(), id);
    catalogue.remove (id);
    EXPECT_EQ (liveEq->channelBox.getNumItems(), before);
    EnabledChannels::file().deleteFile();   // later tests start with nothing switched on
}
