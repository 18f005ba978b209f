#pragma once

#include "dsp/SweepAnalysis.h"
#include "support/SimulatedSweep.h"

#include "dsp/RbjCookbook.h"

#include <cmath>
#include <vector>

/** A driver that plays exactly its crossover (Linkwitz-Riley sections from the cookbook,
    applied to the sweep here) with a car's background noise mixed in at a set impulse SNR,
    measured as the time-alignment screen keeps it: the sweep's own noise must not turn into
    advice. */
namespace NoisyDriver
{
    inline constexpr double fs = 48000.0;

    struct Driver
    {
        const char* name;
        float hpHz, lpHz;
    };

    // Every section twice: a Linkwitz-Riley 24 dB/oct corner.
    inline std::vector<RbjCookbook::Section> crossoverSections (const Driver& d)
    {
        std::vector<RbjCookbook::Section> s;
        for (int twice = 0; twice < 2; ++twice)
        {
            if (d.hpHz > 0.0f)
                s.push_back (RbjCookbook::butterworth (d.hpHz, true, fs));
            if (d.lpHz > 0.0f)
                s.push_back (RbjCookbook::butterworth (d.lpHz, false, fs));
        }
        return s;
    }

    inline std::vector<float> filtered (const std::vector<float>& x, const std::vector<RbjCookbook::Section>& sections)
    {
        std::vector<double> y (x.begin(), x.end());
        for (const auto& s : sections)
        {
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
            for (auto& v : y)
            {
                const double out = s.b0 * v + s.b1 * x1 + s.b2 * x2 - s.a1 * y1 - s.a2 * y2;
                x2 = x1; x1 = v; y2 = y1; y1 = out;
                v = out;
            }
        }
        return { y.begin(), y.end() };
    }

    /** The noise a sweep is recorded with: the simulated car's own (pink), an idling
        engine's (the car's with firing harmonics from 27 Hz and a rumble under 120 Hz, both
        well above it), or white. */
    enum class Noise { car, engine, white };

    inline std::vector<float> noiseOf (Noise kind, int seed, size_t length, int sweepMs)
    {
        std::vector<float> n (length, 0.0f);
        juce::Random random (seed * 7919 + 13);
        if (kind == Noise::white)
        {
            for (auto& v : n)
                v = 2.0f * random.nextFloat() - 1.0f;
            return n;
        }
        auto quiet = SimulatedCarScenario::defaultCar();
        quiet.seed = seed;
        quiet.noiseDbfs = -40.0;
        for (auto& speaker : quiet.speakers)
            speaker.connected = false;
        auto pink = SimulatedSweep::record (quiet, 0, fs, sweepMs).input.recording;   // noise only, as the run records it
        pink.resize (length, 0.0f);
        if (kind == Noise::car)
            return pink;

        std::vector<double> rumble (length);
        for (auto& v : rumble)
            v = 2.0 * random.nextDouble() - 1.0;
        for (int i = 0; i < 4; ++i)
            RbjCookbook::butterworth (120.0, false, fs).run (rumble);
        double pinkPower = 0.0, rumblePower = 0.0;
        for (size_t i = 0; i < length; ++i)
        {
            pinkPower += (double) pink[i] * pink[i];
            rumblePower += rumble[i] * rumble[i];
        }
        const double rumbleGain = 4.0 * std::sqrt (pinkPower / rumblePower), pinkRms = std::sqrt (pinkPower / (double) length);
        double phase[8];
        for (auto& p : phase)
            p = random.nextDouble() * 2.0 * RbjCookbook::pi;
        for (size_t i = 0; i < length; ++i)
        {
            double firing = 0.0;
            for (int h = 1; h <= 8; ++h)
                firing += 3.0 * pinkRms / h * std::sin (2.0 * RbjCookbook::pi * 26.7 * h * (double) i / fs + phase[h - 1]);
            n[i] = (float) (pink[i] + rumbleGain * rumble[i] + firing);
        }
        return n;
    }

    /** The measurement record the time-alignment screen keeps of that driver, its sweep
        (@p sweepMs long) recorded with noise of @p kind and @p seed at @p snrDb impulse SNR. */
    inline ChannelMeasurement measure (const std::vector<RbjCookbook::Section>& sections, int seed, double snrDb,
                                Noise kind = Noise::car, int sweepMs = 1000)
    {
        auto silent = SimulatedCarScenario::defaultCar();
        silent.noiseDbfs = -300.0;
        for (auto& speaker : silent.speakers)
            speaker.connected = false;
        auto s = SimulatedSweep::record (silent, 0, fs, sweepMs);
        const auto noise = noiseOf (kind, seed, s.input.recording.size(), sweepMs);

        std::vector<float> played ((size_t) s.input.preRollSamples, 0.0f);
        for (auto v : s.sweep->sweep)
            played.push_back (0.5f * v);
        played.resize (noise.size(), 0.0f);
        const auto clean = filtered (played, sections);

        const auto ir = SweepDsp::deconvolve (clean, *s.sweep);
        const double gain = SweepDsp::peakEnergy (ir.impulse, ir.peakIndex, fs)
                          / (SweepDsp::noiseRmsThroughInverse (noise, s.sweep->inverse) * std::pow (10.0, snrDb / 20.0));
        for (size_t i = 0; i < noise.size(); ++i)
            s.input.recording[i] = clean[i] + (float) gain * noise[i];
        s.input.latency = {};
        s.input.band = {};
        const auto result = SweepAnalysis::analyse (s.input);
        return SweepAnalysis::buildChannelMeasurement ("x", "x", 0xffffffff, result.detail);
    }

    /** A fall like the in-car target's (about 3 dB per octave above 2 kHz): three high
        shelves of -3 dB at 2.8, 5.6 and 11.2 kHz. A driver playing them behind its crossover
        is exactly on the target tabulated from them (inCarTable). */
    inline std::vector<RbjCookbook::Section> inCarShelves()
    {
        std::vector<RbjCookbook::Section> shelves;
        for (double hz : { 2800.0, 5600.0, 11200.0 })
        {
            auto s = RbjCookbook::lowShelf (hz, 3.0, fs);
            const double down = std::pow (10.0, -3.0 / 20.0);
            s.b0 *= down;
            s.b1 *= down;
            s.b2 *= down;
            shelves.push_back (s);
        }
        return shelves;
    }

    inline void inCarTable (std::vector<float>& hz, std::vector<float>& db)
    {
        const auto shelves = inCarShelves();
        for (double f = 20.0; f <= 20000.0; f *= std::pow (2.0, 1.0 / 24.0))
        {
            double level = 0.0;
            for (const auto& s : shelves)
                level += s.db (f, fs);
            hz.push_back ((float) f);
            db.push_back ((float) level);
        }
    }

    inline const char* noiseName (Noise kind) { return kind == Noise::engine ? "engine" : kind == Noise::white ? "white" : "car"; }

    inline std::vector<RbjCookbook::Section> onInCarTarget (const Driver& d)
    {
        auto sections = crossoverSections (d);
        const auto shelves = inCarShelves();
        sections.insert (sections.end(), shelves.begin(), shelves.end());
        return sections;
    }
}
