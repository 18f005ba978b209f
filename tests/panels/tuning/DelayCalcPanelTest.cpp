#include "ui/WidgetTestSupport.h"

#include "engine/AudioEngine.h"
#include "model/ChannelCatalogue.h"
#include "panels/tuning/DelayCalc.h"
#include "panels/tuning/DelayCalcPanel.h"
#include "ui/Clipboard.h"
#include "ui/Theme.h"

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** Sound travels d metres in d / c seconds: the truth the delays are checked against. */
    double travelMs (double cm, double metresPerSecond) { return cm / 100.0 / metresPerSecond * 1000.0; }

    class DelayCalcPanelTest : public WidgetTest
    {
    protected:
        void SetUp() override
        {
            WidgetTest::SetUp();
            ChannelCatalogue::instance().load();
            panel = std::make_unique<DelayCalcPanel> (engine);
            panel->setSize (1340, 706);
            MessagePump::flush();  // the constructor's async values
        }

        void TearDown() override
        {
            panel.reset();
            Clipboard::setHandler ({});
            WidgetTest::TearDown();
        }

        void setDistance (int row, double cm)
        {
            panel->rows[(size_t) row].slider->setValue (cm, juce::sendNotificationSync);
        }

        AudioEngine engine;
        std::unique_ptr<DelayCalcPanel> panel;
    };
}

// The speed of sound from 331.3 + 0.606 T m/s, and the time sound needs for the distance
// difference at that speed.
TEST (DelayCalc, DelaysAreTheTravelTimeOfTheDistanceDifference)
{
    const std::pair<float, double> temperatures[] = { { 20.0f, 343.42 }, { 25.0f, 346.45 }, { -20.0f, 319.18 }, { 60.0f, 367.66 } };
    for (const auto& [celsius, speed] : temperatures)
    {
        EXPECT_NEAR (DelayCalc::speedMetresPerMs (celsius) * 1000.0, speed, 1.0e-3) << celsius;
        const auto delays = DelayCalc::delaysMs ({ 420.0f, 350.0f, 300.0f, 420.0f }, 0, celsius);
        EXPECT_EQ (delays[0], 0.0f);
        EXPECT_NEAR (delays[1], travelMs (70.0, speed), 1.0e-4) << celsius;
        EXPECT_NEAR (delays[2], travelMs (120.0, speed), 1.0e-4) << celsius;
        EXPECT_EQ (delays[3], 0.0f);
    }
    EXPECT_EQ (DelayCalc::speedText (20.0f), "343.42");
    EXPECT_EQ (DelayCalc::speedText (-20.0f), "319.18");

    // The farthest row is the automatic reference, the first one on ties.
    EXPECT_EQ (DelayCalc::referenceRow ({ 300.0f, 420.0f, 420.0f }, -1), 1);
    EXPECT_EQ (DelayCalc::referenceRow ({ 300.0f, 420.0f }, 0), 0);
    EXPECT_EQ (DelayCalc::referenceRow ({ 300.0f, 420.0f }, 5), 1);
    EXPECT_EQ (DelayCalc::referenceRow ({}, -1), -1);
    EXPECT_TRUE (DelayCalc::referenceIsFarthest ({ 420.0f, 419.995f }, 1));
    EXPECT_FALSE (DelayCalc::referenceIsFarthest ({ 420.0f, 419.5f }, 1));
}

// Names holding a comma, a quote or a line break are quoted as RFC 4180 does; plain
// names are written as they are.
TEST (DelayCalc, TableQuotesFieldsThatNeedIt)
{
    const auto text = DelayCalc::csvTable ({ { "Front L Tweeter", 350.0f, 2.0382f },
                                             { "Door, left", 300.0f, 3.494f },
                                             { "Sub \"big\"", 420.0f, -0.5f },
                                             { "Two\nlines", 100.0f, 0.0f } });
    EXPECT_EQ (text, "Channel,Distance(cm),DelayToAdd(ms)\n"
                     "Front L Tweeter,350,2.038\n"
                     "\"Door, left\",300,3.494\n"
                     "\"Sub \"\"big\"\"\",420,-0.500\n"
                     "\"Two\nlines\",100,0.000\n");
}

// Three channels at 420, 350 and 300 cm at 20 °C: 0.00, 2.04 and 3.49 ms, coloured green,
// orange and red; the reference carries "(기준)"; the copied table holds the same delays.
TEST_F (DelayCalcPanelTest, ThreeChannelsAgainstTheFarthest)
{
    EXPECT_EQ (panel->speedLabel.getText(), utf8 ("음속: 343.42 m/s"));
    EXPECT_EQ (panel->temperatureLabel.getText(), utf8 ("온도: 20.0 °C"));
    panel->setEnabledChannels ({ "fl_tw", "fl_mr", "fl_mw" });
    ASSERT_EQ (panel->rows.size(), 3u);
    setDistance (0, 420.0);
    setDistance (1, 350.0);
    setDistance (2, 300.0);

    EXPECT_EQ (panel->rows[0].valueLabel->getText(), utf8 ("420 cm  |  추가 +0.00 ms  (기준)"));
    EXPECT_EQ (panel->rows[1].valueLabel->getText(), utf8 ("350 cm  |  추가 +2.04 ms"));
    EXPECT_EQ (panel->rows[2].valueLabel->getText(), utf8 ("300 cm  |  추가 +3.49 ms"));
    EXPECT_EQ (panel->rows[0].valueLabel->findColour (juce::Label::textColourId), Theme::good);
    EXPECT_EQ (panel->rows[1].valueLabel->findColour (juce::Label::textColourId), Theme::caution);
    EXPECT_EQ (panel->rows[2].valueLabel->findColour (juce::Label::textColourId), Theme::bad);

    juce::String copied;
    Clipboard::setHandler ([&] (const juce::String& t) { copied = t; return true; });
    panel->copyButton.triggerClick();
    MessagePump::flush();
    EXPECT_EQ (copied, "Channel,Distance(cm),DelayToAdd(ms)\n"
                       "FL Tweeter,420,0.000\nFL Midrange,350,2.038\nFL Midwoofer,300,3.494\n");

    Clipboard::setHandler ([] (const juce::String&) { return false; });
    EXPECT_FALSE (panel->copyTable());
}

// A nearer reference gives negative delays and the warning; the reference choice and the
// typed distances survive switching channels off and on.
TEST_F (DelayCalcPanelTest, ReferenceChoiceAndDistancesSurviveRebuilds)
{
    panel->setEnabledChannels ({ "fl_tw", "fl_mr", "fl_mw" });
    setDistance (0, 420.0);
    setDistance (1, 350.0);
    setDistance (2, 300.0);

    panel->referenceBox.setSelectedId (3, juce::sendNotificationSync);  // FL Midrange
    EXPECT_EQ (panel->rows[0].valueLabel->getText(), utf8 ("420 cm  |  추가 -2.04 ms"));
    EXPECT_TRUE (panel->rows[1].valueLabel->getText().endsWith (utf8 ("(기준)")));
    EXPECT_TRUE (panel->speedLabel.getText().contains (utf8 ("음수 지연은 넣을 수 없습니다")));

    panel->setEnabledChannels ({ "fl_mr", "fl_mw" });
    EXPECT_EQ (panel->referenceBox.getText(), "FL Midrange");
    panel->setEnabledChannels ({ "fl_tw", "fl_mr", "fl_mw" });
    EXPECT_EQ (panel->rows[0].distanceCm, 420.0f);
    EXPECT_EQ (panel->rows[2].distanceCm, 300.0f);
    EXPECT_EQ (panel->referenceBox.getSelectedId(), 3);

    panel->setEnabledChannels ({ "fl_tw", "fl_mw" });
    EXPECT_EQ (panel->referenceBox.getSelectedId(), 1);  // the chosen channel left: automatic again
    EXPECT_FALSE (panel->speedLabel.getText().contains (utf8 ("음수")));

    // A channel never listed before starts at 100 cm plus 5 per position; temperatures
    // snap to half degrees within their range.
    auto& catalogue = ChannelCatalogue::instance();
    const auto added = catalogue.add ("Door Test", "Custom", 5, 3);
    panel->setEnabledChannels ({ "fl_tw", "fl_mw", added });
    EXPECT_EQ (panel->rows[2].distanceCm, 110.0f);
    catalogue.remove (added);
    panel->temperatureSlider.setValue (-25.3, juce::sendNotificationSync);
    EXPECT_EQ (panel->temperatureLabel.getText(), utf8 ("온도: -20.0 °C"));
    EXPECT_EQ (panel->speedLabel.getText(), utf8 ("음속: 319.18 m/s"));
}
