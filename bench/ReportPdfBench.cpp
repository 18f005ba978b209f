#include "docs/PdfVector.h"
#include "docs/ReportPages.h"

#include "../tests/support/ReportFixture.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// The PDF report of a fully measured session: 19 channels with Korean names, distortion
// and room acoustics, live EQ on six channels, notes, and four panel pictures of the size
// the main window captures (1328 × 756).
void ReportPdfWrite (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto record = ReportFixture::measuredSession (19);
    const auto shots = ReportFixture::snapshots ((int) state.range (0), 1328, 756);
    const auto file = juce::File::createTempFile (".pdf");
    juce::String error;
    int pages = 0;

    for (auto _ : state)
    {
        pages = Report::pageCount (record, shots);
        benchmark::DoNotOptimize (PdfVector::write (pages, 595.0f, 842.0f,
                                                    [&] (juce::Graphics& g, int page) { Report::paintPage (g, record, shots, page, 72); },
                                                    file, error));
    }
    state.counters["pages"] = pages;
    state.counters["fileKB"] = (double) file.getSize() / 1024.0;
    file.deleteFile();
}
}

BENCHMARK (ReportPdfWrite)->Arg (0)->Arg (4)->Unit (benchmark::kMillisecond);
