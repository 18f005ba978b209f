#include "guide/assist/Assist.h"

#include "dsp/FilterDesign.h"
#include "model/DataFolder.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// A fully measured car as the time-alignment panel stores it: the 19 catalogue channels
// with 1 s sweeps at 48 kHz (131073 magnitude bins each), every one measured again after
// correction, a target, crossovers and a live EQ: every curve rule has work to do.
AutoFlow::Context measuredCar()
{
    AutoFlow::Context c;
    c.deviceOpen = true;
    c.targetFreqs = { 20.0f, 200.0f, 20000.0f };
    c.targetDb = { 6.0f, 0.0f, -4.0f };

    const double fs = 48000.0;
    const int bins = 131073;
    int index = 0;
    for (const auto& def : ChannelCatalogue::defaults())
    {
        DoubleBiquad peak;
        FilterDesign::peaking (peak, 200.0 * (1 + index % 7), 6.0, 2.0, fs);

        ChannelMeasurement m;
        m.id = def.id;
        m.sampleRate = fs;
        m.delayMs = 1.0f + 0.3f * (float) index;
        m.snrDb = 40.0f;
        m.magDb.resize ((size_t) bins);
        for (int k = 0; k < bins; ++k)
        {
            const double hz = std::max (k, 1) * (fs / 2.0) / (bins - 1);
            m.magDb[(size_t) k] = (float) (FilterDesign::magnitudeDb (peak, hz, fs) + std::sin (k * 0.01));
        }
        c.session.baseline.push_back (m);
        for (auto& v : m.magDb)
            v *= 0.5f;
        c.session.channels.push_back (m);
        c.bands[def.id] = ChannelTarget::defaultBand (def.id);
        ++index;
    }

    c.session.corrections.liveEq.push_back ({ "", std::vector<float> (31, 2.0f) });
    c.channelsOn = c.channelsWithCrossover = (int) c.session.channels.size();
    return c;
}

void AssistRunMeasuredCar (benchmark::State& state)
{
    // The catalogue lives in the data folder: use a scratch one, never the user's.
    const auto folder = juce::File::createTempFile ("sorvex-bench");
    folder.createDirectory();
    DataFolder::setOverride (folder);
    ChannelCatalogue::instance().load();

    const auto context = measuredCar();
    size_t findings = 0;
    for (auto _ : state)
    {
        const auto items = Assist::run (context);
        findings = items.size();
        benchmark::DoNotOptimize (items.data());
    }
    state.counters["findings"] = (double) findings;

    DataFolder::setOverride ({});
    folder.deleteRecursively();
}
}

BENCHMARK (AssistRunMeasuredCar)->Unit (benchmark::kMillisecond);
