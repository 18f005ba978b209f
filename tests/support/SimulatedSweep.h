#pragma once

#include "dsp/SweepAnalysis.h"
#include "support/CabinRecording.h"
#include "support/SweepArrivalTruth.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

/** One time-alignment recording made on the simulated car without a device: 0.3 s of
    silence, the sweep at 0.7 of full scale on one output, 0.5 s of tail, as the run plays
    and records it. The interface latency is reported exactly, as the simulated device does. */
struct SimulatedSweep
{
    std::shared_ptr<LogSweep> sweep;
    SweepAnalysis::Input input;
    int roundTrip = 0;

    static SimulatedSweep record (const SimulatedCarScenario& scenario, int output, double fs = 48000.0,
                                  int lengthMs = 1000, bool fromLoopback = false)
    {
        SimulatedSweep s;
        s.sweep = std::make_shared<LogSweep> (fs, lengthMs, 20.0, 20000.0);
        const int preRoll = (int) (0.3 * fs);
        const int recordLength = (int) (((double) lengthMs / 1000.0 + 0.5) * fs) + (int) (0.3 * fs);

        std::vector<float> signal ((size_t) preRoll, 0.0f);
        for (auto v : s.sweep->sweep)
            signal.push_back (0.7f * v);

        auto r = CabinRecording::play (scenario, output, signal, recordLength, fs);
        auto& recorded = fromLoopback ? r.loop : r.mic;
        recorded.resize ((size_t) recordLength);

        s.roundTrip = r.latency;
        s.input.recording = recorded;
        s.input.preRollSamples = preRoll;
        s.input.sweep = s.sweep.get();
        for (auto v : recorded)
            s.input.recordPeak = std::max (s.input.recordPeak, std::abs (v));
        s.input.clipped = s.input.recordPeak > SweepAnalysis::overloadThreshold;
        s.input.latency.outputLatencySamples = r.latency;
        s.input.band = SweepAnalysis::driverBandHz (scenario.speakers[(size_t) output].driverType);
        s.input.driverType = scenario.speakers[(size_t) output].driverType;
        return s;
    }

    /** @p averages recordings of one sweep summed and divided, as an averaging run does: the
        same speaker each time, the car of @p carOf (draw) around it (its noise drawn anew). */
    static SimulatedSweep recordAveraged (const std::function<SimulatedCarScenario (int draw)>& carOf, int output,
                                          double fs, int lengthMs, int averages)
    {
        auto s = record (carOf (0), output, fs, lengthMs);
        for (int a = 1; a < averages; ++a)
        {
            const auto next = record (carOf (a), output, fs, lengthMs);
            for (size_t i = 0; i < s.input.recording.size(); ++i)
                s.input.recording[i] += next.input.recording[i];
            s.input.recordPeak = std::max (s.input.recordPeak, next.input.recordPeak);
        }
        for (auto& v : s.input.recording)
            v /= (float) std::max (1, averages);
        return s;
    }

    /** The same recording with the scenario's background noise mixed in at the level that
        puts the impulse @p snrDb above it (peak energy against the noise through the
        inverse filter, at the clean impulse's peak). */
    static SimulatedSweep recordAtSnr (const SimulatedCarScenario& scenario, int output, double snrDb,
                                       double fs = 48000.0, int lengthMs = 1000);
};

/** A clean recording and the scenario's background noise recorded apart, to be mixed at any
    impulse SNR (peak energy against the noise through the inverse filter, at the clean
    impulse's peak). */
struct NoisySweep
{
    SimulatedSweep clean;
    std::vector<float> noise;
    double peakEnergy = 0.0, noiseRms = 0.0;

    static NoisySweep record (const SimulatedCarScenario& scenario, int output, double fs = 48000.0, int lengthMs = 1000)
    {
        NoisySweep n;
        auto silent = scenario;
        silent.noiseDbfs = -300.0;
        n.clean = SimulatedSweep::record (silent, output, fs, lengthMs);

        auto quiet = scenario;
        quiet.noiseDbfs = -40.0;
        for (auto& speaker : quiet.speakers)
            speaker.connected = false;
        n.noise = SimulatedSweep::record (quiet, output, fs, lengthMs).input.recording;

        const auto ir = SweepDsp::deconvolve (n.clean.input.recording, *n.clean.sweep);
        n.peakEnergy = SweepDsp::peakEnergy (ir.impulse, ir.peakIndex, n.clean.sweep->sampleRate);
        n.noiseRms = SweepDsp::noiseRmsThroughInverse (n.noise, n.clean.sweep->inverse);
        return n;
    }

    SimulatedSweep at (double snrDb) const
    {
        auto s = clean;
        const float gain = (float) (peakEnergy / (noiseRms * std::pow (10.0, snrDb / 20.0)));
        s.input.recordPeak = 0.0f;
        for (size_t i = 0; i < s.input.recording.size(); ++i)
        {
            s.input.recording[i] += gain * noise[i];
            s.input.recordPeak = std::max (s.input.recordPeak, std::abs (s.input.recording[i]));
        }
        s.input.clipped = s.input.recordPeak > SweepAnalysis::overloadThreshold;
        return s;
    }
};

inline SimulatedSweep SimulatedSweep::recordAtSnr (const SimulatedCarScenario& scenario, int output, double snrDb,
                                                   double fs, int lengthMs)
{
    return NoisySweep::record (scenario, output, fs, lengthMs).at (snrDb);
}

/** One speaker of @p driver type alone in a random cabin (SweepArrivalTruth::randomSoloScenario
    on a random output, written to @p output), its path redrawn between 0.3 and 3 m. */
inline SimulatedCarScenario randomPanelScenario (juce::Random& random, int driver, int& output)
{
    output = random.nextInt (SimulatedCarScenario::numOutputs);
    auto scenario = SweepArrivalTruth::randomSoloScenario (random, output, driver);
    scenario.speakers[(size_t) output].distanceMetres = 0.3 + 2.7 * random.nextDouble();
    return scenario;
}

/** Where the arrival of one output of a scenario lies after the interface latency, in ms: the
    acoustic path alone (the time the driver's own filters hold its peak back is not part of
    it); and whether it arrives the right way round, as the speaker is wired. */
inline double expectedDelayMs (const SimulatedCarScenario& scenario, int output, double = 48000.0)
{
    return scenario.speakers[(size_t) output].distanceMetres / scenario.speedOfSound * 1000.0;
}

inline bool expectedPositive (const SimulatedCarScenario& scenario, int output, double = 48000.0)
{
    return ! scenario.speakers[(size_t) output].inverted;
}

/** How closely the arrival of one output can be read against its path, in ms: the DSP values'
    0.05 ms, or a twentieth of a period at the lowest corner the driver plays down to (its own
    or its crossover's, the sweep's 20 Hz without either) where that is longer: below the
    sweep and the noise a band's edge is carried on, not measured, and its phase reaches
    across the band. */
inline double pathToleranceMs (const SimulatedCarScenario& scenario, int output)
{
    const auto& speaker = scenario.speakers[(size_t) output];
    double lowest = CabinSimulator::driverBand (speaker.driverType).highPass;
    if (! (lowest > 0.0))
        lowest = 20.0;
    if (speaker.dsp.hpfHz > 0.0)
        lowest = std::max (lowest, speaker.dsp.hpfHz);
    return std::max (0.05, 1000.0 / lowest / 20.0);
}
