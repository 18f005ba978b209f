#include "dsp/EqFit.h"
#include "dsp/RoomAcoustics.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
struct Curve
{
    std::vector<float> hz, db;
};

// 19 channels as the recommendation panel passes them: 1/48-octave curves from 20 Hz to
// 20 kHz, each with its own roll-offs, ripple and a few narrow dips.
std::vector<Curve> nineteenChannels()
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> u (0.0, 1.0);
    std::vector<Curve> channels (19);
    for (auto& c : channels)
    {
        const double hp = 30.0 + 400.0 * u (rng), lp = 2000.0 + 16000.0 * u (rng);
        const double a = 1.0 + 4.0 * u (rng), p = 6.0 * u (rng), dip = 300.0 + 3000.0 * u (rng);
        for (int k = 0; k < 479; ++k)
        {
            const double f = 20.0 * std::pow (2.0, k / 48.0);
            double db = -10.0 * std::log10 (1.0 + std::pow (hp / f, 4.0)) - 10.0 * std::log10 (1.0 + std::pow (f / lp, 4.0));
            db += a * std::sin (3.0 * std::log2 (f / 20.0) + p) + 0.7 * std::sin (9.0 * std::log2 (f / 20.0));
            db -= 9.0 * std::exp (-std::pow (std::log2 (f / dip) * 20.0, 2.0));
            c.hz.push_back ((float) f);
            c.db.push_back ((float) (db + 0.3 * (u (rng) - 0.5)));
        }
    }
    return channels;
}

// One 1 s impulse at 48 kHz: decaying noise with a 0.6 s reverberation time over a -70 dB floor.
std::vector<float> oneSecondImpulse()
{
    std::mt19937 rng (3);
    std::normal_distribution<double> g;
    const double k = std::log (1.0e6) / 0.6;
    std::vector<float> x (48000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (g (rng) * (std::exp (-0.5 * k * (double) i / 48000.0) + std::pow (10.0, -70.0 / 20.0)));
    x[0] = 4.0f;
    return x;
}
} // namespace

// EqFit::recommend for each of 19 channels (default options: 40 Hz..16 kHz, 10 bands).
static void BM_EqFitRecommend19Channels (benchmark::State& state)
{
    const auto channels = nineteenChannels();
    const std::vector<float> targetHz { 20.0f, 2000.0f, 20000.0f }, targetDb { 0.0f, 0.0f, -10.0f };
    EqFit::Options options;
    options.maxBands = (int) state.range (0);
    for (auto _ : state)
        for (const auto& c : channels)
            benchmark::DoNotOptimize (EqFit::recommend (c.hz, c.db, targetHz, targetDb, options, nullptr));
}
BENCHMARK (BM_EqFitRecommend19Channels)->Arg (10)->Arg (31)->Unit (benchmark::kMillisecond);

// What the acoustics panel runs on every result: Schroeder curve, EDT/T20/T30, INR, clarity.
static void analyseEveryResult (const std::vector<float>& x)
{
    const int n = (int) x.size();
    benchmark::DoNotOptimize (RoomAcoustics::decayFigures (x.data(), n, 48000.0, n));
    benchmark::DoNotOptimize (RoomAcoustics::clarity (x.data(), n, 48000.0));
}

static void BM_RoomAcousticsDecayAndClarity1s (benchmark::State& state)
{
    const auto x = oneSecondImpulse();
    for (auto _ : state)
        analyseEveryResult (x);
}
BENCHMARK (BM_RoomAcousticsDecayAndClarity1s)->Unit (benchmark::kMillisecond);

static void BM_RoomAcousticsSti1s (benchmark::State& state)
{
    const auto x = oneSecondImpulse();
    for (auto _ : state)
        benchmark::DoNotOptimize (RoomAcoustics::speechTransmissionIndex (x.data(), (int) x.size(), 48000.0));
}
BENCHMARK (BM_RoomAcousticsSti1s)->Unit (benchmark::kMillisecond);

static void BM_RoomAcousticsBandDecay1s (benchmark::State& state)
{
    const auto x = oneSecondImpulse();
    for (auto _ : state)
        benchmark::DoNotOptimize (RoomAcoustics::bandDecay (x.data(), (int) x.size(), 48000.0, (int) x.size()));
}
BENCHMARK (BM_RoomAcousticsBandDecay1s)->Unit (benchmark::kMillisecond);

// The whole analysis of one result, STI and octave bands included.
static void BM_RoomAcousticsFull1s (benchmark::State& state)
{
    const auto x = oneSecondImpulse();
    for (auto _ : state)
    {
        analyseEveryResult (x);
        benchmark::DoNotOptimize (RoomAcoustics::speechTransmissionIndex (x.data(), (int) x.size(), 48000.0));
        benchmark::DoNotOptimize (RoomAcoustics::bandDecay (x.data(), (int) x.size(), 48000.0, (int) x.size()));
    }
}
BENCHMARK (BM_RoomAcousticsFull1s)->Unit (benchmark::kMillisecond);
