#include "ui/WidgetTestSupport.h"

#include "app/MainComponent.h"
#include "model/ChannelCatalogue.h"
#include "panels/live/LiveEQPanel.h"
#include "panels/live/OscilloscopePanel.h"

using LivePanelsWiring = WidgetTest;

// The shell creates the real panels under their keys, and a catalogue change reaches the
// live EQ's channel selector.
TEST_F (LivePanelsWiring, ShellHoldsThePanelsAndPassesCatalogueChanges)
{
    MainComponent main;
    auto* liveEq = main.panelAs<LiveEQPanel> ("liveeq");
    ASSERT_NE (liveEq, nullptr);
    ASSERT_NE (main.panelAs<OscilloscopePanel> ("scope"), nullptr);

    auto& catalogue = ChannelCatalogue::instance();
    const int before = liveEq->channelBox.getNumItems();
    const auto id = catalogue.add ("Wiring Test", "Custom", 5, 3);
    EXPECT_EQ (liveEq->channelBox.getNumItems(), before + 1);
    EXPECT_EQ (liveEq->listedChannelIds.back(), id);
    catalogue.remove (id);
    EXPECT_EQ (liveEq->channelBox.getNumItems(), before);
}
