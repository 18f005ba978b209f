#include "panels/timealign/SweepPanel.h"
#include "support/SimulatedSweep.h"
#include "SweepPanelOnCar.h"
#include "ViewShot.h"

#include "app/MainLayout.h"
#include "model/ChannelCatalogue.h"
#include "ui/SorvexLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
    juce::String korean (const char* text) { return juce::String::fromUTF8 (text); }

    /** Seven catalogue channels wired to the built-in car's outputs (the centre left out). */
    const std::pair<const char*, int> wiring[] = { { "fl_tw", 6 }, { "fl_mw", 0 }, { "fr_tw", 7 }, { "fr_mw", 1 },
                                                   { "rl_wf", 2 }, { "sub_c", 4 }, { "rr_wf", 3 } };

    /** The panel on the car with its own catalogue channel list, the wired ones switched on
        and assigned to their outputs, and no pause between channels. */
    struct CatalogueOnCar : PanelOnCar
    {
        explicit CatalogueOnCar (const SimulatedCarScenario& s = SimulatedCarScenario::defaultCar()) : PanelOnCar (s)
        {
            panel->reloadChannelList();
            panel->sequencePauseMs = 1;
            std::set<juce::String> on;
            panel->outputAssignments.clear();
            for (const auto& [key, output] : wiring)
            {
                on.insert (key);
                panel->outputAssignments[key] = output;
            }
            panel->setSelectedChannels (on);
        }
    };

    int cardState (const SweepPanel& panel, const juce::String& key)
    {
        for (const auto& c : panel.cards.cards)
            if (c.key == key)
                return c.state;
        return -1;
    }

    /** Every text a label, button or choice of the component shows, its children included. */
    void collectTexts (juce::Component& parent, juce::StringArray& texts)
    {
        for (auto* child : parent.getChildren())
        {
            if (! child->isVisible())
                continue;
            if (auto* label = dynamic_cast<juce::Label*> (child))
                texts.add (label->getText());
            else if (auto* button = dynamic_cast<juce::Button*> (child))
                texts.add (button->getButtonText());
            else if (auto* box = dynamic_cast<juce::ComboBox*> (child))
                texts.add (box->getText());
            collectTexts (*child, texts);
        }
    }

    void writePanelShot (SweepPanel& panel, int width, int height, const juce::String& name)
    {
        panel.setSize (width, height);
        writeViewShot (panel, name);
    }
}

// The switched-on channels of the car, one after the other without a stop: every card ends
// measured with the car's arrival, the callback fires once per channel, the DSP values and
// the aligned lanes come up; then pictures of the panel in its four views.
TEST (SweepSequence, MeasuresEverySwitchedOnChannel)
{
    CatalogueOnCar car;
    auto& panel = *car.panel;
    std::vector<double> measuredRates;
    panel.onSweepMeasured = [&] (const std::vector<float>&, double fs, const std::vector<float>&, const std::vector<float>&)
    {
        measuredRates.push_back (fs);
    };

    panel.sequenceButtonClicked();
    EXPECT_TRUE (panel.sequenceRunning);
    EXPECT_TRUE (panel.stopButton.isVisible());
    EXPECT_TRUE (panel.sequenceButton.getToggleState());
    EXPECT_EQ (panel.sequenceButton.getButtonText(), korean ("측정 중지"));
    car.run();

    EXPECT_FALSE (panel.sequenceRunning);
    EXPECT_EQ (measuredRates.size(), std::size (wiring));
    EXPECT_EQ (panel.details.size(), std::size (wiring));
    for (const auto& [key, output] : wiring)
    {
        SCOPED_TRACE (key);
        ASSERT_EQ (panel.details.count (key), 1u);
        const auto& d = panel.details.at (key);
        EXPECT_NEAR (d.delayMs, expectedDelayMs (car.scenario, output), std::max (1000.0 / 48000.0, pathToleranceMs (car.scenario, output)));
        EXPECT_FALSE (d.clipped);
        const int state = cardState (panel, key);  // measured: done, inverted or polarity unclear; not overloaded
        EXPECT_TRUE (state >= 2 && state <= 4) << state;
    }
    EXPECT_EQ (panel.cards.cards.size(), std::size (wiring));
    EXPECT_EQ (panel.details.count ("ce_wf"), 0u);

    EXPECT_EQ (panel.statusLabel.getText(), korean ("전 채널 측정 완료 — 오른쪽 아래 DSP 변경 카드를 확인하세요."));
    EXPECT_EQ (panel.sequenceButton.getButtonText(), korean ("전 채널 연속 측정"));
    EXPECT_FALSE (panel.sequenceButton.getToggleState());
    EXPECT_FALSE (panel.stopButton.isVisible());
    EXPECT_TRUE (panel.dspCard.revealed);
    EXPECT_TRUE (panel.dspCard.isVisible());
    EXPECT_TRUE (panel.irLanes.aligned);
    EXPECT_EQ (panel.dspCard.rows.size(), std::size (wiring));
    EXPECT_EQ (panel.impulseChart.traces.size(), std::size (wiring));
    EXPECT_EQ (panel.magnitudeChart.traces.size(), std::size (wiring));

    // The impulse chart keeps every arrival in view; the last one measured fills the gauges.
    for (const auto& [key, d] : panel.details)
    {
        EXPECT_GE (d.delayMs, panel.impulseChart.view.xMin);
        EXPECT_LE (d.delayMs, panel.impulseChart.view.xMax);
    }
    EXPECT_EQ (panel.gaugeChannelKey, "rr_wf");
    EXPECT_TRUE (panel.snrGauge.hasValue);

    // Channels appear by their names; no internal key ("fl_tw") is left on screen.
    panel.timerCallback();
    juce::StringArray texts;
    collectTexts (panel, texts);
    for (const auto& text : texts)
        for (const auto& [key, output] : wiring)
            EXPECT_FALSE (text.contains (key)) << text;

    // Pictures for a look by eye: the four views at the panel size of a 1440 × 900 window,
    // the channel view also at the smallest window.
    SorvexLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    animationsEnabled = false;
    panel.lookAndFeelChanged();
    const auto big = MainLayout::contentArea (1440, 900, false);
    const auto small = MainLayout::contentArea (MainLayout::minWindowWidth, MainLayout::minWindowHeight, false);
    panel.dspCard.setRevealed (true);
    writePanelShot (panel, big.getWidth(), big.getHeight(), "timealign-panel-channels");
    writePanelShot (panel, small.getWidth(), small.getHeight(), "timealign-panel-channels-small");
    const char* names[] = { "", "timealign-panel-impulse", "timealign-panel-frequency", "timealign-panel-table" };
    for (int view = 2; view <= 4; ++view)
    {
        panel.selectView (view);
        writePanelShot (panel, big.getWidth(), big.getHeight(), names[view - 1]);
    }
    panel.selectView (1);
    EXPECT_TRUE (panel.dspCard.isVisible());
    animationsEnabled = true;
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// The right tweeter's output plays nothing (its speaker is disconnected): its card reads no
// signal, it is neither the reference nor the latest arrival, and every other channel keeps
// the delay the car gives it, counted among the channels that arrived. Pictures of the
// channel and table views go to build/gallery.
TEST (SweepSequence, ASilentOutputReadsNoSignalAndSetsNothing)
{
    auto scenario = SimulatedCarScenario::defaultCar();
    scenario.speakers[7].connected = false;
    CatalogueOnCar car (scenario);
    auto& panel = *car.panel;
    int handedOn = 0;
    panel.onSweepMeasured = [&] (const std::vector<float>&, double, const std::vector<float>&, const std::vector<float>&) { ++handedOn; };

    panel.sequenceButtonClicked();
    car.run();
    EXPECT_FALSE (panel.sequenceRunning);
    EXPECT_EQ (handedOn, (int) std::size (wiring) - 1);

    ASSERT_EQ (panel.details.count ("fr_tw"), 1u);
    const auto& silent = panel.details.at ("fr_tw");
    EXPECT_TRUE (silent.noSignal);
    EXPECT_EQ (cardState (panel, "fr_tw"), 6);
    EXPECT_EQ (panel.baseline.count ("fr_tw"), 0u);

    float latest = 0.0f;
    for (const auto& [key, output] : wiring)
        if (output != 7)
        {
            SCOPED_TRACE (key);
            const auto& d = panel.details.at (key);
            EXPECT_FALSE (d.noSignal);
            EXPECT_NEAR (d.delayMs, expectedDelayMs (car.scenario, output), std::max (1000.0 / 48000.0, pathToleranceMs (car.scenario, output)));
            latest = std::max (latest, d.delayMs);
        }
    for (const auto& row : panel.dspCard.rows)
    {
        SCOPED_TRACE (row.name);
        if (row.name == panel.displayName ("fr_tw"))
        {
            EXPECT_EQ (row.delayText, korean ("신호 없음"));
            continue;
        }
        const float toAdd = row.delayText.upToFirstOccurrenceOf (" ", false, false).getFloatValue();
        EXPECT_GE (toAdd, 0.0f);
        EXPECT_LT (toAdd, latest + 0.01f);
    }
    EXPECT_FALSE (panel.dspTextLabel.getText().contains (panel.displayName ("fr_tw")));
    EXPECT_FALSE (panel.getResults().empty());
    for (const auto& m : panel.getResults())
        EXPECT_EQ (m.noSignal, m.id == "fr_tw") << m.id;

    panel.measureChannel ("fr_tw");
    car.run();
    EXPECT_TRUE (panel.statusLabel.getText().contains (korean ("신호가 들어오지 않았습니다"))) << panel.statusLabel.getText();

    SorvexLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    animationsEnabled = false;
    panel.lookAndFeelChanged();
    const auto big = MainLayout::contentArea (1440, 900, false);
    panel.dspCard.setRevealed (true);
    writePanelShot (panel, big.getWidth(), big.getHeight(), "timealign-panel-nosignal");
    panel.selectView (4);
    writePanelShot (panel, big.getWidth(), big.getHeight(), "timealign-panel-nosignal-table");
    panel.selectView (1);
    animationsEnabled = true;
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// Stopping in the middle keeps what was measured; a channel without an output waits for the
// user, one with an output runs at once on it; nothing switched on starts nothing.
TEST (SweepSequence, StopWaitAndContinue)
{
    CatalogueOnCar car;
    auto& panel = *car.panel;

    int analysed = 0;
    panel.onChannelAnalysed = [&] (const juce::String&) { ++analysed; };
    panel.startSequence();
    for (int round = 0; round < 20000 && analysed < 2; ++round)
    {
        if (panel.recording.load())
            car.device().pump (4);
        else
            PanelOnCar::dispatch (1);
    }
    ASSERT_EQ (analysed, 2);
    ASSERT_TRUE (MessagePump::until ([&] { return panel.recording.load(); }));  // the third channel plays
    panel.stopClicked();
    car.run();
    EXPECT_FALSE (panel.sequenceRunning);
    EXPECT_FALSE (panel.sequenceButton.getToggleState());
    EXPECT_EQ (panel.details.size(), 2u);
    EXPECT_EQ (panel.details.count ("fl_tw") + panel.details.count ("fl_mw"), 2u);
    EXPECT_EQ (panel.statusLabel.getText(), korean ("중지됨"));
    EXPECT_FALSE (panel.dspCard.revealed);

    // Three channels, the middle one assigned to output index 1.
    panel.resetResults();
    panel.setSelectedChannels ({ "fl_tw", "fr_mw", "rl_wf" });
    panel.outputAssignments.clear();
    panel.outputAssignments["fr_mw"] = 1;
    std::vector<juce::String> statuses;
    std::vector<int> outputs;
    panel.onChannelAnalysed = [&] (const juce::String&) { outputs.push_back (panel.outputIndex.load()); };

    panel.sequenceButtonClicked();
    EXPECT_TRUE (panel.waitingForContinue);
    EXPECT_FALSE (panel.recording.load());
    EXPECT_FALSE (panel.sequenceButton.getToggleState());
    EXPECT_EQ (panel.sequenceButton.getButtonText(), korean ("계속 — FL Tweeter"));
    EXPECT_TRUE (panel.statusLabel.getText().startsWith (korean ("DSP에서 FL Tweeter만 소리 나게 한 뒤 '계속'을 누르세요.")));

    panel.sequenceButtonClicked();  // continue: the first channel to every output
    EXPECT_EQ (panel.outputIndex.load(), -1);
    for (int round = 0; round < 20000 && (panel.sequenceRunning && ! panel.waitingForContinue); ++round)
    {
        if (panel.recording.load())
        {
            if (statuses.empty() || statuses.back() != panel.statusLabel.getText())
                statuses.push_back (panel.statusLabel.getText());
            car.device().pump (4);
        }
        else
        {
            PanelOnCar::dispatch (1);
        }
    }
    ASSERT_TRUE (panel.waitingForContinue);
    EXPECT_EQ (panel.sequenceButton.getButtonText(), korean ("계속 — RL Woofer"));
    EXPECT_EQ (outputs, (std::vector<int> { -1, 1 }));
    ASSERT_EQ (statuses.size(), 2u);
    EXPECT_EQ (statuses[1], korean ("연속 측정 2 / 3 : FR Midwoofer"));
    EXPECT_NEAR (panel.details.at ("fr_mw").delayMs, expectedDelayMs (car.scenario, 1), std::max (1000.0 / 48000.0, pathToleranceMs (car.scenario, 1)));

    // Stopping while waiting keeps both results.
    panel.stopClicked();
    EXPECT_FALSE (panel.sequenceRunning);
    EXPECT_EQ (panel.statusLabel.getText(), korean ("연속 측정을 멈췄습니다."));
    EXPECT_EQ (panel.details.size(), 2u);

    // Leaving the panel mid-sweep ends both; a sequence of one channel never waits.
    panel.setSelectedChannels ({ "rl_wf" });
    panel.outputAssignments.clear();
    panel.startSequence();
    EXPECT_TRUE (panel.recording.load());
    panel.leave();
    EXPECT_FALSE (panel.sequenceRunning);
    EXPECT_FALSE (panel.recording.load());
    EXPECT_EQ (panel.statusLabel.getText(), korean ("중지됨"));

    panel.setSelectedChannels ({});
    panel.startSequence();
    EXPECT_FALSE (panel.sequenceRunning);
    EXPECT_EQ (panel.statusLabel.getText(), korean ("켜진 채널이 없습니다. 채널 구성에서 측정할 채널을 켜세요."));
}
