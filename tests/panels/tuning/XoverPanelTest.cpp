#include "ui/WidgetTestSupport.h"

#include "engine/AudioEngine.h"
#include "model/ChannelCatalogue.h"
#include "panels/tuning/XoverPanel.h"

#include <cmath>
#include <limits>

namespace
{
    class XoverPanelTest : public WidgetTest
    {
    protected:
        void SetUp() override
        {
            WidgetTest::SetUp();
            ChannelCatalogue::instance().load();
            panel = std::make_unique<XoverPanel> (engine);
            panel->setSize (1340, 706);
        }

        void TearDown() override
        {
            panel.reset();
            WidgetTest::TearDown();
        }

        static XoverPanel::ChannelSettings record (const char* id, float hp, int hpSlope, int hpType, float lp = 0.0f)
        {
            XoverPanel::ChannelSettings r;
            r.channel = id;
            r.hpfHz = hp;
            r.hpfSlope = hpSlope;
            r.hpfType = hpType;
            r.lpfHz = lp;
            return r;
        }

        /** Types into a slider's text box as the user would. */
        static void type (juce::Slider& slider, const juce::String& text)
        {
            slider.setValue (slider.getValueFromText (text), juce::sendNotificationSync);
        }

        AudioEngine engine;
        std::unique_ptr<XoverPanel> panel;
    };

    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
}

TEST (XoverFrequencyText, ReadsHertzAndKilohertz)
{
    const std::pair<const char*, double> cases[] = {
        { "2500", 2500.0 }, { "2.5k", 2500.0 }, { "2.5 kHz", 2500.0 }, { "2,500 Hz", 2500.0 }, { "3K", 3000.0 },
        { "1.2khz", 1200.0 }, { "  80 hz ", 80.0 }, { "0", 0.0 }, { "", 0.0 }, { "Hz", 0.0 }, { "abc", 0.0 },
        { "12.5.3", 12.5 }, { "63 Hz (sub)", 63.0 },
    };
    for (const auto& [text, hz] : cases)
        EXPECT_DOUBLE_EQ (XoverModel::parseFrequencyText (juce::String::fromUTF8 (text)), hz) << text;
}

// Before any switched-on set arrives every catalogue channel is listed and the first is
// selected; the prediction reaches onResponse on the 8193-bin grid.
TEST_F (XoverPanelTest, StartsWithEveryChannelAndTheFirstSelected)
{
    const auto& channels = ChannelCatalogue::instance().channels;
    ASSERT_EQ (panel->channelButtons.size(), (int) channels.size());
    EXPECT_EQ (panel->selectedChannel, channels.front().id);
    EXPECT_TRUE (panel->channelButton (0)->getToggleState());
    EXPECT_EQ (panel->settings.size(), channels.size());

    std::vector<float> freqs, db;
    panel->onResponse = [&] (const std::vector<float>& f, const std::vector<float>& d) { freqs = f; db = d; };
    type (panel->hpfSlider, "2.5k");
    EXPECT_EQ (panel->settings[channels.front().id].hpfHz, 2500.0f);
    EXPECT_EQ (panel->hpfLabel.getText(), "HPF: 2500 Hz");
    ASSERT_EQ (freqs.size(), 8193u);
    ASSERT_EQ (db.size(), 8193u);
    EXPECT_NEAR (db[(size_t) std::lround (2500.0 * 16384 / 48000.0)], -6.0f, 0.3f);
    EXPECT_EQ (panel->display->curves[0].values, db);

    // A corner advised below 100 Hz keeps its tenth, as the advice writes it.
    type (panel->hpfSlider, "31.5 Hz");
    EXPECT_EQ (panel->settings[channels.front().id].hpfHz, 31.5f);
    EXPECT_EQ (panel->hpfLabel.getText(), "HPF: 31.5 Hz");
    EXPECT_EQ (panel->hpfSlider.getTextFromValue (panel->hpfSlider.getValue()), "31.5 Hz");

    type (panel->hpfSlider, "0");
    EXPECT_EQ (panel->hpfLabel.getText(), juce::String::fromUTF8 ("HPF: 끔"));
    EXPECT_EQ (db[1000], 0.0f);
}

// Switching the selected channel off selects the first one still on; an empty set lists
// everything again and keeps the selection; a new catalogue channel keeps it too.
TEST_F (XoverPanelTest, ChannelListFollowsTheSwitchedOnSet)
{
    panel->selectChannel ("fr_tw");
    panel->setEnabledChannels ({ "fr_mr", "sub_l" });
    EXPECT_EQ (panel->selectedChannel, "fr_mr");
    int visible = 0;
    for (int i = 0; i < panel->channelButtons.size(); ++i)
        visible += panel->channelButton (i)->isVisible() ? 1 : 0;
    EXPECT_EQ (visible, 2);

    panel->setEnabledChannels ({});
    EXPECT_EQ (panel->selectedChannel, "fr_mr");
    for (int i = 0; i < panel->channelButtons.size(); ++i)
        EXPECT_TRUE (panel->channelButton (i)->isVisible());

    panel->setEnabledChannels ({ "fr_mr", "sub_l" });
    auto& catalogue = ChannelCatalogue::instance();
    const auto added = catalogue.add ("Door Test", "Custom", 5, 3);
    panel->rebuildChannelButtons();
    EXPECT_EQ (panel->selectedChannel, "fr_mr");
    const auto index = std::find (panel->channelIds.begin(), panel->channelIds.end(), juce::String ("fr_mr")) - panel->channelIds.begin();
    EXPECT_TRUE (panel->channelButton ((int) index)->getToggleState());
    EXPECT_EQ (panel->settings.count (added), 1u);
    catalogue.remove (added);
}

// setSettings: an empty list keeps everything; otherwise every entry returns to defaults,
// type codes other than 1 and 2 become 0, a channel listed twice keeps the later filters
// and both records' bands. getSettings lists channels with a filter or bands, in key order.
TEST_F (XoverPanelTest, SettingsExchangeFollowsTheRecords)
{
    panel->setSettings ({ record ("fl_tw", 2000.0f, 24, 1) });
    panel->setSettings ({});
    ASSERT_EQ (panel->getSettings().size(), 1u);

    auto twice = record ("sub_l", 0.0f, 24, 0, 80.0f);
    twice.peqs = { PeqBand { 45.0f, 3.0f, 2.0f } };
    auto later = record ("sub_l", 25.0f, 12, 7, 90.0f);
    later.peqs = { PeqBand { 60.0f, -2.0f, 1.0f } };
    auto bandsOnly = record ("fl_mr", 0.0f, 24, 0);
    bandsOnly.peqs = { PeqBand { 500.0f, -3.0f, 1.5f } };
    panel->setSettings ({ twice, later, bandsOnly, record ("zz_off", 0.0f, 24, 0) });

    const auto out = panel->getSettings();
    ASSERT_EQ (out.size(), 2u);
    EXPECT_EQ (out[0].channel, "fl_mr");
    EXPECT_EQ (out[1].channel, "sub_l");
    EXPECT_EQ (out[1].hpfHz, 25.0f);
    EXPECT_EQ (out[1].hpfSlope, 12);
    EXPECT_EQ (out[1].hpfType, 0);
    EXPECT_EQ (out[1].lpfHz, 90.0f);
    ASSERT_EQ (out[1].peqs.size(), 2u);
    EXPECT_EQ (out[1].peqs[0].hz, 45.0f);
    EXPECT_EQ (out[1].peqs[1].hz, 60.0f);
    EXPECT_EQ (panel->countChannelsWithCrossover(), 1);  // bands alone do not count

    ChannelTarget::Band band;
    EXPECT_TRUE (panel->getCrossover ("sub_l", band));
    EXPECT_EQ (band.hpHz, 25.0f);
    EXPECT_EQ (band.lpSlope, 24);
    EXPECT_FALSE (panel->getCrossover ("fl_mr", band));
    const auto entries = panel->settings.size();
    EXPECT_FALSE (panel->getCrossover ("nowhere", band));
    EXPECT_EQ (panel->settings.size(), entries);
}

// Damaged records (a hand-edited session) are brought into what the editor and the audio
// path can hold: no NaN, no huge slope, no Q of zero, corners within Nyquist.
TEST_F (XoverPanelTest, DamagedSettingsAreBroughtIntoRange)
{
    auto r = record ("fl_tw", notANumber, 1 << 30, -3, 1.0e9f);
    r.lpfSlope = 20;
    r.lpfType = 2;
    r.peqs = { PeqBand { notANumber, notANumber, 0.0f }, PeqBand { -50.0f, 40.0f, -1.0f }, PeqBand { 1.0e6f, -40.0f, notANumber },
               PeqBand { 1000.0f, 4.0f, 2.5f } };
    auto inf = record ("fr_tw", std::numeric_limits<float>::infinity(), 6, 1, -5.0f);
    panel->setSettings ({ r, inf });

    const auto& s = panel->settings["fl_tw"];
    EXPECT_EQ (s.hpfHz, 0.0f);
    EXPECT_EQ (s.hpfSlope, 24);
    EXPECT_EQ (s.hpfType, 0);
    EXPECT_EQ (s.lpfHz, 24000.0f);
    EXPECT_EQ (s.lpfSlope, 24);
    EXPECT_EQ (s.lpfType, 2);
    ASSERT_EQ (s.peqs.size(), 4u);
    EXPECT_EQ (s.peqs[0].hz, 1000.0f);
    EXPECT_EQ (s.peqs[0].gainDb, 0.0f);
    EXPECT_EQ (s.peqs[0].q, 1.0f);
    EXPECT_EQ (s.peqs[1].hz, 20.0f);
    EXPECT_EQ (s.peqs[1].gainDb, 12.0f);
    EXPECT_EQ (s.peqs[1].q, 1.0f);
    EXPECT_EQ (s.peqs[2].hz, 20000.0f);
    EXPECT_EQ (s.peqs[2].gainDb, -12.0f);
    EXPECT_EQ (s.peqs[2].q, 1.0f);
    EXPECT_EQ (s.peqs[3].q, 2.5f);
    EXPECT_EQ (panel->settings["fr_tw"].hpfHz, 0.0f);
    EXPECT_EQ (panel->settings["fr_tw"].lpfHz, 0.0f);

    // The selected channel was redrawn from the cleaned values: every point is a number.
    for (float v : panel->display->curves[0].values)
        ASSERT_TRUE (std::isfinite (v));
}

// With the link on, filter changes are copied to the partner (never its bands); switching
// the link on copies at once; a channel without partner cannot link.
TEST_F (XoverPanelTest, LinkMirrorsFiltersToThePartner)
{
    panel->selectChannel ("fl_tw");
    EXPECT_TRUE (panel->linkButton.isEnabled());
    panel->settings["fr_tw"].peqs = { PeqBand { 3000.0f, 2.0f, 1.0f } };
    type (panel->hpfSlider, "2200");
    EXPECT_EQ (panel->settings["fr_tw"].hpfHz, 0.0f);  // link still off

    panel->linkButton.triggerClick();
    MessagePump::flush();
    EXPECT_TRUE (panel->linkOn);
    EXPECT_TRUE (panel->linkButton.getToggleState());
    EXPECT_EQ (panel->settings["fr_tw"].hpfHz, 2200.0f);

    panel->hpfSlopeBox.setSelectedId (8, juce::sendNotificationSync);
    panel->lpfTypeBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (panel->settings["fr_tw"].hpfSlope, 48);
    EXPECT_EQ (panel->settings["fr_tw"].lpfType, 2);
    ASSERT_EQ (panel->settings["fr_tw"].peqs.size(), 1u);

    panel->selectChannel ("fr_tw");
    EXPECT_EQ (panel->hpfSlopeBox.getSelectedId(), 8);
    EXPECT_EQ (panel->lpfTypeBox.getSelectedId(), 3);
    EXPECT_EQ (panel->hpfLabel.getText(), "HPF: 2200 Hz");

    panel->selectChannel ("ce_tw");
    EXPECT_FALSE (panel->linkButton.isEnabled());
}

// Reset returns the channel and all four boxes to 24 dB/oct Linkwitz-Riley with both filters off.
TEST_F (XoverPanelTest, ResetReturnsTheChannelToDefaults)
{
    panel->selectChannel ("fl_mw");
    type (panel->hpfSlider, "70");
    type (panel->lpfSlider, "3k");
    panel->hpfSlopeBox.setSelectedId (8, juce::sendNotificationSync);
    panel->lpfTypeBox.setSelectedId (2, juce::sendNotificationSync);
    panel->addBand();

    panel->resetButton.triggerClick();
    MessagePump::flush();
    const auto& s = panel->settings["fl_mw"];
    EXPECT_EQ (s.hpfHz, 0.0f);
    EXPECT_EQ (s.lpfHz, 0.0f);
    EXPECT_TRUE (s.peqs.empty());
    for (auto* box : { &panel->hpfSlopeBox, &panel->lpfSlopeBox })
        EXPECT_EQ (box->getSelectedId(), 4);
    for (auto* box : { &panel->hpfTypeBox, &panel->lpfTypeBox })
        EXPECT_EQ (box->getSelectedId(), 1);
    EXPECT_EQ (panel->hpfLabel.getText(), juce::String::fromUTF8 ("HPF: 끔"));
    EXPECT_EQ (panel->lpfLabel.getText(), juce::String::fromUTF8 ("LPF: 끔"));
    EXPECT_TRUE (panel->bandCard.isEmpty());
}

// The preview starts pink noise only when nothing plays, and stops only what it started.
TEST_F (XoverPanelTest, PreviewStartsAndStopsOnlyItsOwnNoise)
{
    panel->selectChannel ("fl_tw");
    type (panel->hpfSlider, "3000");

    panel->previewButton.triggerClick();
    MessagePump::flush();
    EXPECT_TRUE (engine.crossoverEnabled.load());
    EXPECT_TRUE (engine.outputEnabled.load());
    EXPECT_EQ (engine.mode.load(), 1);
    EXPECT_EQ (panel->previewButton.getButtonText(), juce::String::fromUTF8 ("미리듣기 중지"));
    panel->stopActivity();
    EXPECT_FALSE (engine.crossoverEnabled.load());
    EXPECT_FALSE (engine.outputEnabled.load());
    EXPECT_EQ (panel->previewButton.getButtonText(), juce::String::fromUTF8 ("미리듣기"));

    engine.startOutput (1);  // another panel's output
    panel->togglePreview();
    panel->togglePreview();
    EXPECT_FALSE (engine.crossoverEnabled.load());
    EXPECT_TRUE (engine.outputEnabled.load());
    engine.stopOutput();
}

// Band rows: deleting the middle of three renumbers the rest; a fourth band stops the card
// at three rows with room for the scroll bar; a typed "1.5k" is 1500 Hz.
TEST_F (XoverPanelTest, BandRowsFollowTheBands)
{
    panel->selectChannel ("fl_mr");
    panel->addBandButton.triggerClick();
    panel->addBand();
    panel->addBand();
    MessagePump::flush();
    ASSERT_EQ (panel->peqRows.size(), 3);
    EXPECT_EQ (panel->bandCard.getHeight(), 44 * 3 + 20);

    type (*panel->bandSlider (1, 0), "1.5k");
    type (*panel->bandSlider (1, 1), "-4.5");
    EXPECT_EQ (panel->settings["fl_mr"].peqs[1].hz, 1500.0f);
    EXPECT_FLOAT_EQ (panel->settings["fl_mr"].peqs[1].gainDb, -4.5f);
    EXPECT_NEAR (panel->display->curves[0].values[(size_t) std::lround (1500.0 * 16384 / 48000.0)], -4.5f, 0.05f);

    panel->settings["fl_mr"].peqs[2].hz = 4000.0f;
    panel->bandDeleteButton (1)->triggerClick();
    MessagePump::flush();
    ASSERT_EQ (panel->peqRows.size(), 2);
    EXPECT_EQ (panel->bandRowTitle (0), "PEQ 1");
    EXPECT_EQ (panel->bandRowTitle (1), "PEQ 2");
    EXPECT_EQ (panel->settings["fl_mr"].peqs[1].hz, 4000.0f);

    panel->addBand();
    panel->addBand();
    EXPECT_EQ (panel->bandCard.getHeight(), 44 * 3 + 20);
    EXPECT_EQ (panel->bandContent.getWidth(), panel->bandViewport.getWidth() - 10);

    while (! panel->settings["fl_mr"].peqs.empty())
    {
        panel->bandDeleteButton (0)->triggerClick();
        MessagePump::flush();
    }
    EXPECT_TRUE (panel->bandCard.isEmpty());
    EXPECT_FALSE (panel->bandViewport.isVisible());
}

// Without a selected channel the buttons change nothing.
TEST_F (XoverPanelTest, NothingSelectedChangesNothing)
{
    panel->selectedChannel = {};
    const auto before = panel->settings;
    panel->addBand();
    panel->resetChannel();
    type (panel->hpfSlider, "500");
    EXPECT_EQ (panel->hpfLabel.getText(), "HPF: 500 Hz");
    EXPECT_EQ (panel->getSettings().size(), 0u);
    EXPECT_EQ (panel->settings.size(), before.size());
}
