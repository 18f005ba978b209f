#include "app/MainComponent.h"
#include "docs/SessionPanel.h"
#include "model/DataFolder.h"
#include "model/SessionFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

// A session whose notes are one word of range(0) characters, loaded through the session
// panel and painted: from the click to the panel's first picture with the notes shown.
static void BM_SessionPanelLongNotes (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    Session::Data data;
    data.channels.resize (1);
    data.notes = juce::String::repeatedString ("x", (int) state.range (0));
    const auto file = juce::File::createTempFile ("sorvex");
    juce::String error;
    Session::save (data, file, error);

    for (auto _ : state)
    {
        SessionPanel panel;
        panel.setSize (1328, 756);
        panel.chooseFile = [&] (const ReportFiles::ChooserRequest&, ReportFiles::ChooserResult result) { result (file); };
        panel.button (SessionPanel::Action::load).onClick();
        while (panel.isBusy())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        benchmark::DoNotOptimize (panel.createComponentSnapshot (panel.getLocalBounds()));
    }
    state.counters["notesKB"] = (double) data.notes.length() / 1024.0;
    file.deleteFile();
}
BENCHMARK (BM_SessionPanelLongNotes)->Arg (16384)->Arg (65536)->Arg (1 << 20)->Unit (benchmark::kMillisecond)->Iterations (1);

// The longest time the message thread is kept from its queue while the workbench opens
// and saves again a session of 19 channels of range(0)-sample curves through the session
// panel (the file holds each channel and its baseline: 292 MB at 480,000 samples).
// "loadStallMs" and "saveStallMs" are the longest gaps between two turns of the message
// loop from the click to the status line; "applyMs" and "assembleMs" time the two parts
// that run on the message thread: handing the loaded record to the panels and building the
// record a save writes (its curves are added on the save's own thread).
static void BM_SessionPanelLargeSessionStall (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto folder = juce::File::createTempFile ("sorvex-stall-bench");
    folder.createDirectory();
    DataFolder::setOverride (folder);

    Session::Data data;
    for (int c = 0; c < 19; ++c)
    {
        ChannelMeasurement m;
        m.id = "ch" + juce::String (c);
        m.name = m.id;
        m.ir.resize ((size_t) state.range (0));
        for (size_t i = 0; i < m.ir.size(); ++i)
            m.ir[i] = std::sin (0.01f * (float) i) * (float) (c + 1);
        m.magDb = m.ir;
        m.phaseDeg = m.ir;
        data.channels.push_back (std::move (m));
    }
    data.baseline = data.channels;
    const auto file = folder.getChildFile ("large.sorvex"), again = folder.getChildFile ("again.sorvex");
    juce::String error;
    Session::save (data, file, error);
    data = {};

    double loadStall = 0.0, saveStall = 0.0, apply = 0.0, assemble = 0.0;
    for (auto _ : state)
    {
        MainComponent main;
        main.setSize (1440, 900);
        auto* panel = main.panelAs<SessionPanel> ("session");
        const auto connectedApply = panel->onSessionLoaded;
        panel->onSessionLoaded = [&] (const Session::Data& record)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            connectedApply (record);
            apply = juce::Time::getMillisecondCounterHiRes() - start;
        };
        const auto connectedAssemble = panel->getSaveRecord;
        panel->getSaveRecord = [&]
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            auto record = connectedAssemble();
            assemble = juce::Time::getMillisecondCounterHiRes() - start;
            return record;
        };

        const auto longestTurn = [&] (juce::Button& button, const juce::File& chosen)
        {
            panel->chooseFile = [chosen] (const ReportFiles::ChooserRequest&, ReportFiles::ChooserResult result) { result (chosen); };
            double longest = 0.0;
            auto last = juce::Time::getMillisecondCounterHiRes();
            button.onClick();
            do
            {
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
                const auto now = juce::Time::getMillisecondCounterHiRes();
                longest = std::max (longest, now - last);
                last = now;
            } while (panel->isBusy());
            return std::max (longest, juce::Time::getMillisecondCounterHiRes() - last);
        };

        loadStall = longestTurn (panel->button (SessionPanel::Action::load), file);
        saveStall = longestTurn (panel->button (SessionPanel::Action::save), again);
        if (! again.existsAsFile())
            state.SkipWithError (panel->getStatusText().toRawUTF8());
        again.deleteFile();
    }
    state.counters["loadStallMs"] = loadStall;
    state.counters["saveStallMs"] = saveStall;
    state.counters["applyMs"] = apply;
    state.counters["assembleMs"] = assemble;
    state.counters["fileMB"] = (double) file.getSize() / 1.0e6;

    DataFolder::setOverride ({});
    folder.deleteRecursively();
}
BENCHMARK (BM_SessionPanelLargeSessionStall)->Arg (48000)->Arg (480000)->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();
