#include "panels/timealign/SweepPanel.h"
#include "support/SimulatedSweep.h"
#include "SweepPanelOnCar.h"
#include "panels/timealign/SweepTable.h"
#include "ViewShot.h"
#include "ui/WidgetTestSupport.h"

#include "model/ChannelCatalogue.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    juce::String korean (const char* text) { return juce::String::fromUTF8 (text); }

    struct Item
    {
        int id;
        juce::String text;
        bool enabled, ticked;
    };

    /** The menu's items, submenu items after their parent, as (id, text, enabled, ticked). */
    std::vector<Item> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<Item> items;
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        {
            const auto& i = it.getItem();
            items.push_back ({ i.itemID, i.text, i.isEnabled, i.isTicked });
        }
        return items;
    }

    ChannelMeasurement measurement (const char* id, float delayMs, double fs = 48000.0)
    {
        ChannelMeasurement m;
        m.id = id;
        m.name = "stored name";
        m.colour = 0xff123456;
        m.ir = { 0.0f, 0.5f, -1.0f, 1.0f, 0.2f };
        m.magDb = { 0.0f, -1.0f, -2.0f };
        m.phaseDeg = { 0.0f, 10.0f, 20.0f };
        m.sampleRate = fs;
        m.delayMs = delayMs;
        m.snrDb = 40.0f;
        m.polarityPositive = false;
        m.polarityCertain = true;
        return m;
    }
}

// The card menu: what it offers for a channel with and without a result and while busy, and
// what each choice does (remeasure, output assignment and its removal, hide, colour).
TEST (SweepCardMenu, ItemsAndActions)
{
    PanelOnCar car (SimulatedCarScenario::defaultCar());
    auto& panel = *car.panel;
    const auto key = PanelOnCar::key (2);
    panel.outputAssignments.erase (key);

    auto items = itemsOf (panel.buildCardMenu (key));
    ASSERT_EQ (items.size(), 12u);  // measure, the submenu, its nine outputs, colour
    EXPECT_EQ (items[0].text, korean ("이 채널 측정"));
    EXPECT_TRUE (items[0].enabled);
    EXPECT_EQ (items[1].text, korean ("출력 지정 (연속 측정 자동 진행)"));
    EXPECT_EQ (items[2].id, 100);
    EXPECT_TRUE (items[2].ticked);
    EXPECT_EQ (items[5].text, juce::String::fromUTF8 ("출력 3"));
    EXPECT_EQ (items.back().id, 3);
    EXPECT_EQ (items.back().text, korean ("그래프 색 바꾸기..."));

    panel.cardMenuResult (key, 103);  // output index 2
    EXPECT_EQ (panel.outputAssignments.at (key), 2);
    items = itemsOf (panel.buildCardMenu (key));
    EXPECT_FALSE (items[2].ticked);
    EXPECT_TRUE (items[5].ticked);

    // Remeasure through the menu: the sweep goes to the assigned output.
    panel.outputAssignments[key] = 2;
    panel.cardMenuResult (key, 1);
    EXPECT_EQ (panel.outputIndex.load(), 2);
    car.run();
    ASSERT_EQ (panel.details.count (key), 1u);
    EXPECT_NEAR (panel.details.at (key).delayMs, expectedDelayMs (car.scenario, 2), std::max (1000.0 / 48000.0, pathToleranceMs (car.scenario, 2)));

    // The assignment removed: the next measurement follows the output choice again.
    panel.cardMenuResult (key, 100);
    EXPECT_EQ (panel.outputAssignments.count (key), 0u);
    EXPECT_EQ (panel.outputForChannel (key), -1);

    // With a result the menu offers hiding; hiding reaches the charts and dims the card.
    items = itemsOf (panel.buildCardMenu (key));
    ASSERT_EQ (items.size(), 13u);
    EXPECT_EQ (items[11].id, 2);
    EXPECT_EQ (items[11].text, korean ("그래프에서 숨기기"));
    panel.cardMenuResult (key, 2);
    EXPECT_FALSE (panel.details.at (key).visible);
    for (auto* chart : { &panel.impulseChart, &panel.magnitudeChart, &panel.phaseChart })
        EXPECT_FALSE (chart->traces.at (key).visible);
    EXPECT_TRUE (panel.cards.cards[2].dimmed);
    EXPECT_EQ (itemsOf (panel.buildCardMenu (key))[11].text, korean ("그래프에 표시"));

    // While a sweep runs, measuring is offered disabled; a dismissed menu does nothing.
    panel.measureChannel (PanelOnCar::key (0));
    EXPECT_FALSE (itemsOf (panel.buildCardMenu (key))[0].enabled);
    panel.cardMenuResult (key, 0);
    EXPECT_FALSE (panel.details.at (key).visible);
    panel.stopMeasurement();

    // Hiding a channel whose result was cleared while the menu was open does nothing.
    panel.cardMenuResult ("gone", 2);
    EXPECT_EQ (panel.details.count ("gone"), 0u);
}

// Trace colours: custom, then catalogue, then white; the chooser stores opaque colours only
// from the user's changes, and a panel deleted with the chooser open is no longer told.
TEST (SweepCardMenu, ColoursAndTheChooser)
{
    PanelOnCar car (SimulatedCarScenario::defaultCar());
    auto& panel = *car.panel;
    const auto key = PanelOnCar::key (0);
    EXPECT_EQ (panel.channelColour (key), 0xff00ff00u);
    EXPECT_EQ (panel.channelColour ("unknown"), 0xffffffffu);

    panel.restoreResults ({ measurement ("out1", 2.0f) });
    panel.cardMenuResult (key, 3);
    ASSERT_NE (panel.colourChooserBox(), nullptr);
    MessagePump::flush();
    EXPECT_TRUE (panel.customColours.empty());  // opening changes nothing

    juce::ColourSelector* selector = nullptr;
    for (auto* child : panel.colourChooserBox()->getChildren())
        if (auto* s = dynamic_cast<juce::ColourSelector*> (child))
            selector = s;
    ASSERT_NE (selector, nullptr);
    selector->setCurrentColour (juce::Colour (0x80336699));
    ASSERT_TRUE (MessagePump::until ([&] { return panel.customColours.count (key) > 0; }));
    EXPECT_EQ (panel.customColours.at (key), 0xff336699u);
    EXPECT_EQ (panel.channelColour (key), 0xff336699u);
    EXPECT_EQ (panel.impulseChart.traces.at (key).colour, 0xff336699u);

    // A panel deleted with the chooser open closes it and hears no further change.
    juce::Component::SafePointer<juce::CallOutBox> box (panel.colourChooserBox());
    juce::Component::SafePointer<juce::ColourSelector> chooser (selector);
    car.panel.reset();
    if (auto* s = chooser.getComponent())
        s->setCurrentColour (juce::Colour (0xff112233));
    EXPECT_TRUE (MessagePump::until ([&] { return box.getComponent() == nullptr; }));
}

// What the shell reads and writes: results, baseline and restored results, damaged ones too.
TEST (SweepExchange, ResultsBaselineAndRestore)
{
    PanelOnCar car (SimulatedCarScenario::defaultCar());
    auto& panel = *car.panel;
    EXPECT_TRUE (panel.getResults().empty());
    EXPECT_TRUE (panel.getBaseline().empty());

    auto damaged = measurement ("out2", 3.0f, 0.0);
    damaged.ir = { 0.0f, -1.0f, 1.0f };
    auto notFinite = measurement ("out3", std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<double>::infinity());
    auto noPhase = measurement ("out4", 1.0f);
    noPhase.phaseDeg.clear();
    auto clipped = measurement ("out5", 4.0f);
    clipped.clipped = true;
    auto uncertain = measurement ("out6", 5.0f);
    uncertain.polarityCertain = false;

    panel.restoreResults ({ measurement ("out1", 9.0f), measurement ("out1", 2.0f), damaged, notFinite, noPhase, clipped, uncertain });
    EXPECT_EQ (panel.details.size(), 6u);
    EXPECT_EQ (panel.details.at ("out1").delayMs, 2.0f);  // the later of two with one id
    EXPECT_EQ (panel.details.at ("out2").sampleRate, 48000.0);
    EXPECT_NEAR (panel.details.at ("out2").peakTimeMs, 1.0f / 48.0f, 1.0e-6f);  // the first of two equal peaks
    EXPECT_EQ (panel.details.at ("out3").sampleRate, 48000.0);
    EXPECT_EQ (panel.details.at ("out1").peakTimeMs, 2.0f / 48.0f);

    // No chart view is broken by a damaged value.
    for (auto* chart : { &panel.impulseChart, &panel.magnitudeChart, &panel.phaseChart })
        for (float v : { chart->view.xMin, chart->view.xMax, chart->view.yMin, chart->view.yMax })
            EXPECT_TRUE (std::isfinite (v));
    for (float x : panel.magnitudeChart.traces.at ("out2").x)
        EXPECT_TRUE (std::isfinite (x));

    const auto results = panel.getResults();
    ASSERT_EQ (results.size(), 5u);  // out4 has no phase
    EXPECT_EQ (results[0].id, "out1");
    EXPECT_EQ (results[0].name, juce::String::fromUTF8 ("앞 왼쪽"));  // the current list's name, not the stored one
    EXPECT_EQ (results[0].colour, 0xff00ff00u);
    EXPECT_EQ (results[0].ir, measurement ("out1", 2.0f).ir);
    EXPECT_EQ (results[0].magDb, measurement ("out1", 2.0f).magDb);
    EXPECT_EQ (results[0].delayMs, 2.0f);
    EXPECT_FALSE (results[0].polarityPositive);
    EXPECT_TRUE (results[0].polarityCertain);
    EXPECT_FALSE (results[4].polarityCertain);
    EXPECT_EQ (results[1].sampleRate, 48000.0);

    // The baseline from the current results leaves the clipped channel out; a handed-over
    // baseline keeps it, the later of one id winning.
    panel.setBaseline ({ clipped });
    panel.setBaselineFromCurrent();
    EXPECT_EQ (panel.getBaseline().size(), 4u);
    EXPECT_EQ (panel.baseline.count ("out5"), 0u);
    panel.setBaseline ({ clipped, measurement ("out1", 7.0f), measurement ("out1", 8.0f) });
    const auto baseline = panel.getBaseline();
    ASSERT_EQ (baseline.size(), 2u);
    EXPECT_EQ (baseline[0].delayMs, 8.0f);
    EXPECT_TRUE (baseline[1].clipped);
    EXPECT_EQ (panel.details.size(), 6u);  // the results are not touched
}

// The channel list and the switched-on set: new panels switch every catalogue channel on; a
// handed-over set decides the cards and the hidden selector; an empty one switches all off.
TEST (SweepExchange, ChannelListAndSwitchedOnSet)
{
    AudioEngine engine;
    SweepPanel panel (engine);
    const auto& catalogue = ChannelCatalogue::instance().channels;
    ASSERT_EQ (panel.channels.size(), catalogue.size());
    EXPECT_EQ (panel.enabledChannels.size(), catalogue.size());
    EXPECT_EQ (panel.cards.cards.size(), catalogue.size());
    EXPECT_EQ (panel.currentView, 1);
    EXPECT_EQ (panel.outputIndex.load(), -1);
    EXPECT_EQ (panel.smoothingChoice.getText(), "1/6 oct");
    EXPECT_EQ (panel.offsetSlider.getValue(), 0.0);

    panel.setSelectedChannels (std::set<juce::String> { catalogue[3].id, catalogue[1].id, "not in the catalogue" });
    ASSERT_EQ (panel.cards.cards.size(), 2u);
    EXPECT_EQ (panel.cards.cards[0].key, catalogue[1].id);  // catalogue order
    EXPECT_EQ (panel.channelChoice.getNumItems(), 2);
    EXPECT_EQ (panel.channelChoice.getItemText (0), catalogue[1].name);
    EXPECT_EQ (panel.channelChoice.getSelectedId(), 1);

    panel.setSelectedChannels (std::set<juce::String>());
    EXPECT_TRUE (panel.cards.cards.empty());
    EXPECT_EQ (panel.channelChoice.getNumItems(), 0);

    // Views: the frequency view shows both charts and the phase choice only.
    panel.selectView (3);
    EXPECT_TRUE (panel.magnitudeChart.isVisible() && panel.phaseChart.isVisible() && panel.phaseChoice.isVisible());
    EXPECT_FALSE (panel.irLanes.isVisible() || panel.impulseChart.isVisible() || panel.table.isVisible()
                  || panel.offsetSlider.isVisible());
    EXPECT_TRUE (panel.viewButtons[2].getToggleState());
    EXPECT_FALSE (panel.viewButtons[0].getToggleState());

    // "자동" with no results changes nothing; with results it takes the earliest, hidden or not.
    panel.autoOffset();
    EXPECT_EQ (panel.offsetSlider.getValue(), 0.0);
    panel.restoreResults ({ measurement ("a", 5.0f), measurement ("b", 3.2f), measurement ("c", 7.9f) });
    panel.setAllVisible (false);
    panel.autoOffset();
    EXPECT_NEAR (panel.offsetSlider.getValue(), 3.2, 1.0e-6);
}

// The gauges of one channel: SNR and peak clarity with their colour bands, overload, and
// nothing once the channel's result is gone.
TEST (SweepExchange, QualityGauges)
{
    AudioEngine engine;
    SweepPanel panel (engine);
    struct Case { float certainty; const char* text; juce::Colour colour; };
    for (const auto& c : { Case { 0.2f, "20%", Theme::bad }, Case { 0.4f, "40%", Theme::caution }, Case { 0.6f, "60%", Theme::good },
                           Case { -0.5f, "0%", Theme::bad }, Case { 1.5f, "100%", Theme::good } })
    {
        SweepChannelDetail d;
        d.polarityCertainty = c.certainty;
        d.snrDb = 12.5f;
        panel.details["k"] = d;
        panel.gaugeChannelKey = "k";
        panel.updateQualityGauges();
        EXPECT_EQ (panel.clarityGauge.text, c.text);
        EXPECT_EQ (panel.clarityGauge.colour, c.colour) << c.text;
    }
    EXPECT_EQ (panel.snrGauge.text, "12 dB");  // halves round to even
    EXPECT_EQ (panel.snrGauge.colour, Theme::caution);

    panel.details["k"].clipped = true;
    panel.updateQualityGauges();
    EXPECT_EQ (panel.snrGauge.text, korean ("과부하"));
    EXPECT_EQ (panel.snrGauge.colour, Theme::bad);

    panel.details.clear();
    panel.refreshCards();
    EXPECT_TRUE (panel.gaugeChannelKey.isEmpty());
    EXPECT_FALSE (panel.snrGauge.hasValue);
}

// An arrival the noise leaves doubtful is read whole where the delay is shown: the table's
// Delay cell holds "… ± 0.8 ms" in its column, and the DSP values card gives the doubt and
// its cure ("± 0.8 ms — 평균 측정 권장") a line it fits, its value staying beside the name.
class SweepDoubtfulArrival : public WidgetTest {};   // the program's typefaces, as the screen measures and draws

TEST_F (SweepDoubtfulArrival, TheDoubtIsReadWholeInTheTableAndTheCard)
{
    PanelOnCar car (SimulatedCarScenario::defaultCar());
    auto& panel = *car.panel;
    panel.setSize (1280, 800);
    auto sub = measurement ("out5", 13.27f);
    sub.arrivalUncertaintyMs = 0.74f;
    panel.restoreResults ({ measurement ("out1", 2.0f), sub });

    const auto doubt = korean ("± 0.8 ms — 평균 측정 권장");
    const auto width = panel.table.getHeader().getColumnWidth (SweepTable::delayColumn);
    int doubtfulRows = 0;
    for (const auto& row : panel.tableModel.rows)
    {
        const auto text = SweepTable::cellText (row, SweepTable::delayColumn);
        if (! text.contains (korean ("±")))
            continue;
        ++doubtfulRows;
        EXPECT_EQ (text, korean ("13.27 ± 0.8 ms"));
        // The widest a delay reads, with two digits before the point and a doubt of 9.9 ms.
        for (const auto& t : { text, korean ("19.99 ± 9.9 ms") })
            EXPECT_LE (juce::Font (13.0f).getStringWidthFloat (t) + 8.0f, (float) width) << t;
    }
    EXPECT_EQ (doubtfulRows, 1);

    const auto cardWidth = (float) panel.dspCard.getWidth();
    ASSERT_GT (cardWidth, 0.0f);
    int doubtfulCardRows = 0;
    for (const auto& row : panel.dspCard.rows)
    {
        // The delay slot, squeezed at most to 70 %, takes the value whole.
        const auto mono = juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::bold);
        EXPECT_LE (0.7f * mono.getStringWidthFloat (row.delayText), cardWidth - 210.0f) << row.delayText;
        if (row.noteText.isEmpty())
            continue;
        ++doubtfulCardRows;
        EXPECT_EQ (row.noteText, doubt);
        EXPECT_LE (juce::Font (12.0f).getStringWidthFloat (row.noteText), cardWidth - 28.0f);
    }
    EXPECT_EQ (doubtfulCardRows, 1);
    EXPECT_TRUE (DspValuesCard::clipboardText (panel.dspCard.rows).contains (doubt));
    EXPECT_EQ (panel.dspCard.getHeight(), panel.dspCard.preferredHeight());

    panel.dspCard.setRevealed (true);
    writeViewShot (panel.dspCard, "timealign-doubtful-dspcard");
    panel.selectView (4);
    writeViewShot (panel, "timealign-doubtful-table");
}
