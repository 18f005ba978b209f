#include "engine/CabinSimulator.h"
#include "engine/LevelProbe.h"
#include "engine/SimulatedCarScenario.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

// Validation run rather than speed: how much one stored reading of the level-match screen
// wanders on the unchanged simulated car, for each speaker alone and each averaging time.
// The screen's quiet pink noise plays through the built-in car's virtual DSP with every other
// speaker switched off; the microphone's energy average over consecutive stretches of T
// seconds gives one reading each. The counters are the readings' standard deviation in dB
// ("<channel>_<T>s") and the largest distance of a reading from their mean ("…_worst").
// Runs once; run with --benchmark_filter=AccuracyLevelReading.
namespace
{
    constexpr double fs = 48000.0;
    constexpr int block = 512;
    constexpr double settleSeconds = 1.0;
    constexpr int readingsPerTime = 48;
    const double averagingSeconds[] = { 0.5, 1.0, 2.0, 4.0, 8.0 };

    /** The microphone while the level probe plays to every output and only @p speaker sounds. */
    std::vector<float> recordAlone (int speaker, double seconds)
    {
        auto scenario = SimulatedCarScenario::builtInCar();
        for (int i = 0; i < SimulatedCarScenario::numOutputs; ++i)
            scenario.speakers[(size_t) i].dsp.on = i == speaker;

        CabinSimulator cabin;
        cabin.prepare (scenario, fs, block);
        LevelProbe probe;
        probe.seedNoise (7 + speaker);
        probe.prepare (fs, block);
        probe.playing = true;

        std::vector<float> mic (block), loopback (block);
        std::vector<std::vector<float>> outputs (SimulatedCarScenario::numOutputs, std::vector<float> (block));
        std::vector<float*> outs;
        for (auto& o : outputs)
            outs.push_back (o.data());
        const float* ins[] = { mic.data(), loopback.data() };

        std::vector<float> recorded;
        const auto total = (size_t) (seconds * fs);
        recorded.reserve (total + block);
        while (recorded.size() < total)
        {
            cabin.renderInputs (mic.data(), loopback.data(), block);
            probe.process (ins, 2, outs.data(), (int) outs.size(), block, 0);
            cabin.pushOutputs (outs.data(), (int) outs.size(), block);
            recorded.insert (recorded.end(), mic.begin(), mic.end());
        }
        return recorded;
    }

    void AccuracyLevelReading (benchmark::State& state)
    {
        const auto scenario = SimulatedCarScenario::builtInCar();
        for (auto _ : state)
        {
            for (int speaker = 0; speaker < SimulatedCarScenario::numOutputs; ++speaker)
            {
                const auto& name = scenario.speakers[(size_t) speaker].channel.toStdString();
                const double longest = averagingSeconds[std::size (averagingSeconds) - 1];
                const auto mic = recordAlone (speaker, settleSeconds + longest * readingsPerTime);
                const auto start = (size_t) (settleSeconds * fs);

                for (double t : averagingSeconds)
                {
                    const auto length = (size_t) (t * fs);
                    std::vector<double> readings;
                    for (size_t from = start; from + length <= mic.size(); from += length)
                    {
                        double sum = 0.0;
                        for (size_t i = from; i < from + length; ++i)
                            sum += (double) mic[i] * mic[i];
                        readings.push_back (10.0 * std::log10 (sum / (double) length + 1e-30));
                    }
                    double mean = 0.0;
                    for (double r : readings)
                        mean += r;
                    mean /= (double) readings.size();
                    double variance = 0.0, worst = 0.0;
                    for (double r : readings)
                    {
                        variance += (r - mean) * (r - mean);
                        worst = std::max (worst, std::abs (r - mean));
                    }
                    const auto label = name + "_" + std::to_string (t).substr (0, 3) + "s";
                    state.counters[label] = std::sqrt (variance / (double) (readings.size() - 1));
                    state.counters[label + "_worst"] = worst;
                }
            }
        }
    }
}

BENCHMARK (AccuracyLevelReading)->Iterations (1)->Unit (benchmark::kSecond);
