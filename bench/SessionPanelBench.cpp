#include "docs/SessionPanel.h"
#include "model/SessionFile.h"

#include <benchmark/benchmark.h>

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
