#pragma once

#include "panels/timealign/SweepAnalysis.h"
#include "support/CabinRecording.h"

#include <cmath>
#include <array>
#include <complex>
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
        return s;
    }
};

/** The band filter the simulated car gives a driver type: second-order Butterworth high-
    and low-pass sections at the type's corners, designed here from the bilinear transform. */
struct DriverBand
{
    struct Section { double b0, b1, b2, a1, a2; };
    std::vector<Section> sections;

    DriverBand (int driverType, double fs)
    {
        struct Corner { double highPass, lowPass; };
        const Corner corners[] = { { 1800, 0 }, { 250, 7000 }, { 55, 4000 }, { 35, 2000 }, { 22, 120 } };
        if (driverType < 0 || driverType > 4)
            return;
        const auto design = [&] (double f, bool highPass)
        {
            const double w = 2.0 * M_PI * f / fs, alpha = std::sin (w) / std::sqrt (2.0), c = std::cos (w), a0 = 1.0 + alpha;
            const double b0 = (highPass ? (1.0 + c) : (1.0 - c)) / 2.0 / a0;
            sections.push_back ({ b0, (highPass ? -2.0 : 2.0) * b0, b0, -2.0 * c / a0, (1.0 - alpha) / a0 });
        };
        if (corners[driverType].highPass > 0)
            design (corners[driverType].highPass, true);
        if (corners[driverType].lowPass > 0)
            design (corners[driverType].lowPass, false);
    }

    double db (double hz, double fs) const
    {
        std::complex<double> h (1.0);
        const auto z1 = std::polar (1.0, -2.0 * M_PI * hz / fs);
        for (const auto& s : sections)
            h *= (s.b0 + s.b1 * z1 + s.b2 * z1 * z1) / (1.0 + s.a1 * z1 + s.a2 * z1 * z1);
        return 20.0 * std::log10 (std::abs (h));
    }

    /** Peak time of the impulse response in samples, refined by a parabola: the arrival
        peak lies this much after the acoustic path. */
    double peakSamples() const
    {
        std::vector<double> h (8192);
        std::vector<std::array<double, 4>> state (sections.size(), { 0, 0, 0, 0 });
        for (size_t n = 0; n < h.size(); ++n)
        {
            double v = n == 0 ? 1.0 : 0.0;
            for (size_t i = 0; i < sections.size(); ++i)
            {
                const auto& s = sections[i];
                auto& z = state[i];
                const double y = s.b0 * v + s.b1 * z[0] + s.b2 * z[1] - s.a1 * z[2] - s.a2 * z[3];
                z = { v, z[0], y, z[2] };
                v = y;
            }
            h[n] = v;
        }

        size_t w = 0;
        for (size_t n = 1; n < h.size(); ++n)
            if (std::abs (h[n]) > std::abs (h[w]))
                w = n;
        if (w == 0)
            return 0.0;
        const double l = std::abs (h[w - 1]), c = std::abs (h[w]), r = std::abs (h[w + 1]);
        return (double) w + 0.5 * (l - r) / (l - 2.0 * c + r);
    }
};
