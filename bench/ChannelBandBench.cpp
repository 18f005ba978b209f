#include "dsp/ChannelTarget.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
    // A driver behind a Linkwitz-Riley 24 dB/oct band-pass, with a +6 dB Q 2 mode at @p modeHz
    // (none at 0), on the linear bins of a 16k-point FFT at 48 kHz, as a sweep gives them.
    std::vector<float> bandPassed (double hpHz, double lpHz, double modeHz)
    {
        constexpr int bins = 8193;
        constexpr double fs = 48000.0;
        std::vector<float> db (bins);
        for (int k = 0; k < bins; ++k)
        {
            const double f = std::max (1.0, k * fs / 2.0 / (bins - 1));
            // LR24 = a squared second-order Butterworth: 20 log10 of |H|^2.
            const double hp = std::pow (f / hpHz, 4.0), lp = std::pow (f / lpHz, 4.0);
            double level = 10.0 * std::log10 (hp / (1.0 + hp)) * 2.0 + 10.0 * std::log10 (1.0 / (1.0 + lp)) * 2.0;
            if (modeHz > 0.0)
            {
                const double r = f / modeHz, x = (1.0 - r * r) * (1.0 - r * r), y = (r / 2.0) * (r / 2.0), a2 = std::pow (10.0, 6.0 / 20.0);
                level += 10.0 * std::log10 ((x + a2 * y) / (x + y / a2));
            }
            db[(size_t) k] = (float) level;
        }
        return db;
    }

    // One band reading, as the channel target's live reading asks for one every 100 ms.
    void BM_ChannelBand (benchmark::State& state, double hpHz, double lpHz, double modeHz)
    {
        const auto curve = bandPassed (hpHz, lpHz, modeHz);
        for (auto _ : state)
        {
            ChannelTarget::Band band;
            benchmark::DoNotOptimize (ChannelTarget::detectPassband (curve, 48000.0, band));
        }
    }
}

BENCHMARK_CAPTURE (BM_ChannelBand, midwoofer_70_2600, 70.0, 2600.0, 0.0)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_ChannelBand, sub_25_80, 25.0, 80.0, 0.0)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_ChannelBand, sub_25_80_mode_45, 25.0, 80.0, 45.0)->Unit (benchmark::kMillisecond);
