/*
 * Walks the main window through a complete demonstration: stop the audio engine, hand measurements
 * and crossovers to the panels, push generated noise into both analysers, compute the equaliser
 * suggestion, then print a PDF report. Measurements go in before the suggestion is computed, and
 * the equaliser gains after the noise. Steps aimed at a panel are skipped when its lookup gives
 * null, while the report is written either way.
 */
#include "app/DemoFeed.h"

#include "app/DemoData.h"
#include "app/MainComponent.h"
#include "docs/PdfVector.h"
#include "docs/ReportPages.h"
#include "docs/SessionPanel.h"
#include "model/ChannelCatalogue.h"
#include "panels/acoustics/WaterfallPanel.h"
#include "panels/live/LiveEQPanel.h"
#include "panels/live/RTAPanel.h"
#include "panels/setup/ChannelsPanel.h"
#include "panels/timealign/SweepPanel.h"
#include "panels/tuning/EQRecommendPanel.h"
#include "panels/tuning/XoverPanel.h"

namespace Demo
{
static juce::String runningVersion()
{
    // Without a running JUCEApplication a fixed version is returned.
    if (auto* app = dynamic_cast<juce::JUCEApplication*> (juce::JUCEApplicationBase::getInstance()))
        return app->getApplicationVersion();
    return "2.0.0";
}

void load (MainComponent& main, const juce::File& folder, juce::StringArray& keys)
{
    // The analysers take one writer at a time: a running device would push into them
    // while the demonstration does, and corrupt them.
    main.getEngine().shutdown();

    if (auto* channelsPanel = main.panelAs<ChannelsPanel> ("channels"))
    {
        std::set<juce::String> ids;
        for (const auto& row : channels())
            ids.insert (row.key);
        channelsPanel->setEnabledChannels (ids);
    }

    const auto current = currentResults();
    const auto baseline = baselineResults();

    if (auto* xover = main.panelAs<XoverPanel> ("xover"))
        xover->setSettings (crossovers());

    if (auto* sweep = main.panelAs<SweepPanel> ("sweep"))
    {
        sweep->restoreResults (current);
        sweep->setBaseline (baseline);
        if (sweep->onSweepMeasured)
        {
            // Index 1 is fl_mw, the second row of channels(); its baseline carries the 7 dB bump
            // at 120 Hz.
            const auto& m = baseline[1];
            sweep->onSweepMeasured (m.ir, sampleRate, m.magDb, m.phaseDeg);
            if (auto* waterfall = main.panelAs<WaterfallPanel> ("waterfall"))
            {
                const auto* def = ChannelCatalogue::instance().find (m.id);
                // A key absent from the catalogue falls back to the sweep panel's own display
                // name.
                waterfall->setChannelName (def != nullptr ? def->name : sweep->displayName (m.id));
            }
        }
    }

    main.showPanel ("liveeq");
    main.resized();

    auto& engine = main.getEngine();
    auto* rta = main.panelAs<RTAPanel> ("rta");
    auto* liveEq = main.panelAs<LiveEQPanel> ("liveeq");
    NoiseSource noise;
    std::vector<float> sent ((size_t) NoiseSource::blockSize), heard ((size_t) NoiseSource::blockSize);
    // 60 blocks of 4096 samples are 5.12 s of noise at 48 kHz.
    for (int block = 0; block < 60; ++block)
    {
        noise.next (sent.data(), heard.data());
        if (engine.outputAnalyser != nullptr)
            engine.outputAnalyser->push (sent.data(), NoiseSource::blockSize);
        if (engine.inputAnalyser != nullptr)
            engine.inputAnalyser->push (heard.data(), NoiseSource::blockSize);

        // The first blocks only fill the analysers' windows.
        if (block >= 4)
        {
            // The loop does not return to the message loop between blocks, so the panels' timer
            // callbacks are called by hand. Even blocks update one panel and odd blocks the other,
            // which gives each 28 updates over blocks 4 to 59.
            if (block % 2 == 0 && rta != nullptr)
                rta->timerCallback();
            else if (block % 2 == 1 && liveEq != nullptr)
                liveEq->timerCallback();
        }
    }

    main.showPanel ("eq_recommend");
    main.resized();
    if (auto* recommend = main.panelAs<EQRecommendPanel> ("eq_recommend"))
        recommend->compute();

    keys.add ("eq_recommend");
    keys.add ("compare");

    if (liveEq != nullptr)
        liveEq->setChannelEqs (liveEqGains(), true);

    // The report prints the record the session panel would save, plus a neutral title
    // and enough notes to show the overflow page; the panel itself is left as it is.
    Session::Data record;
    if (auto* session = main.panelAs<SessionPanel> ("session"); session != nullptr && session->getSession)
        record = session->getSession();
    else
    {
        // Without the shell's provider the report still shows the demonstration results.
        record.channels = current;
        record.baseline = baseline;
    }
    // The record is moved from here, so later code must read printed instead.
    const auto printed = reportRecord (std::move (record), runningVersion());

    const Report::Snapshots noShots;
    juce::String error;
    // Page count and painting take the same record and the same empty snapshots, so the number of
    // pages matches what is drawn. 595 by 842 points is A4.
    PdfVector::write (Report::pageCount (printed, noShots), 595.0f, 842.0f,
                      [&] (juce::Graphics& g, int page) { Report::paintPage (g, printed, noShots, page, 72); },
                      folder.getChildFile ("demo-report.pdf"), error);
}
}
