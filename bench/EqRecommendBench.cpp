#include "dsp/ChannelTargetScoring.h"
#include "dsp/EqRecommend.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
    // The built-in car's subwoofer as a sweep reads it, on the linear bins of a 16k-point FFT at
    // 48 kHz: its own second-order roll-offs at 22 and 120 Hz behind a Linkwitz-Riley 24 dB/oct
    // band-pass at 25 and 80 Hz, and a +6 dB Q 2 mode at 45 Hz.
    std::vector<float> subwoofer()
    {
        constexpr int bins = 8193;
        constexpr double fs = 48000.0;
        std::vector<float> db (bins);
        const auto highPass = [] (double f, double corner, double order)
        {
            const double p = std::pow (f / corner, 2.0 * order);
            return 10.0 * std::log10 (p / (1.0 + p));
        };
        const auto lowPass = [] (double f, double corner, double order)
        {
            return -10.0 * std::log10 (1.0 + std::pow (f / corner, 2.0 * order));
        };
        for (int k = 0; k < bins; ++k)
        {
            const double f = std::max (1.0, k * fs / 2.0 / (bins - 1));
            double level = 2.0 * highPass (f, 25.0, 2.0) + 2.0 * lowPass (f, 80.0, 2.0) + highPass (f, 22.0, 2.0) + lowPass (f, 120.0, 2.0);
            const double r = f / 45.0, x = (1.0 - r * r) * (1.0 - r * r), y = (r / 2.0) * (r / 2.0), a2 = std::pow (10.0, 6.0 / 20.0);
            level += 10.0 * std::log10 ((x + a2 * y) / (x + y / a2));
            db[(size_t) k] = (float) level;
        }
        return db;
    }

    // The EQ recommendation's whole fit of the sub, as the screen's "EQ 계산" runs it: the band
    // read from the measurement (crossover only in the car's DSP) or typed.
    void BM_EqRecommendSubwoofer (benchmark::State& state, bool typed)
    {
        const std::vector<EqRecommend::Measured> measured { { "sub_c", "sub_c", subwoofer(), 48000.0 } };
        std::vector<float> tHz, tDb;
        EqRecommend::generatedTarget (EqRecommend::harmanId, tHz, tDb);
        const EqRecommend::CrossoverBand crossover = [typed] (const juce::String&, ChannelTarget::Band& b)
        {
            if (typed)
                b = { 25.0f, 80.0f, 24, 24, 0, 0 };
            return typed;
        };
        EqFit::Options options;
        options.maxBands = EqRecommend::maxBandsForId (EqRecommend::defaultBandsId);
        for (auto _ : state)
            benchmark::DoNotOptimize (EqRecommend::fitSource (measured, { "sub_c", juce::StringArray ("sub_c") }, crossover, tHz, tDb,
                                                              options, nullptr));
    }

    // The channel-target card of the same sub, read from its measurement: the first time (the
    // band with its mode and the narrow band's flanks read, as the EQ reads them) and again on
    // the same screen (a live average elsewhere re-scores every row three times a second).
    void BM_ChannelTargetSubwoofer (benchmark::State& state, bool again)
    {
        std::vector<float> tHz, tDb;
        EqRecommend::generatedTarget (EqRecommend::harmanId, tHz, tDb);
        ChannelTargetScoring::State card;
        card.rows = { { "sub_c", "sub_c" } };
        card.selection = { "sub_c" };
        card.measured = { { "sub_c", "sub_c", 0xffffffff, subwoofer(), 48000.0, 60.0f } };
        card.targetFreqs = tHz;
        card.targetDb = tDb;
        for (auto _ : state)
        {
            if (! again)
                card.narrowReadings = ChannelTargetScoring::newNarrowReadings();
            benchmark::DoNotOptimize (ChannelTargetScoring::evaluate (card));
        }
    }
}

BENCHMARK_CAPTURE (BM_EqRecommendSubwoofer, read, false)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_EqRecommendSubwoofer, typed, true)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_ChannelTargetSubwoofer, first, false)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_ChannelTargetSubwoofer, again, true)->Unit (benchmark::kMillisecond);
