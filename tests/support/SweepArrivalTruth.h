#pragma once

#include "dsp/RbjCookbook.h"
#include "dsp/SweepDsp.h"
#include "engine/CabinSimulator.h"
#include "support/CabinRecording.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <vector>

/** Independent truth for sweep arrivals through the simulated car: where the driver band's
    own impulse peaks (from the Butterworth design, band-limited to the sweep's range and
    evaluated at an eighth of a sample), and a recording made at a chosen impulse SNR. */
namespace SweepArrivalTruth
{
    struct BandPeak
    {
        double offsetSamples = 0.0;  // peak of the band's impulse after the path delay
        bool negative = false;       // its largest lobe is negative
    };

    inline BandPeak bandPeak (int driverType, double fs, double sweepLowHz = 20.0, double sweepHighHz = 20000.0)
    {
        const auto band = CabinSimulator::driverBand (driverType);
        std::vector<RbjCookbook::Section> sections;
        if (band.highPass > 0.0)
            sections.push_back (RbjCookbook::butterworth (band.highPass, true, fs));
        if (band.lowPass > 0.0)
            sections.push_back (RbjCookbook::butterworth (band.lowPass, false, fs));

        constexpr int order = 18, oversample = 8;
        const int size = 1 << order;                  // points at fs·oversample
        const double binHz = fs * oversample / size;
        std::vector<std::complex<float>> spectrum ((size_t) size), h ((size_t) size);
        for (int k = 1; k < size / 2; ++k)
        {
            const double f = k * binHz;
            if (f < sweepLowHz || f > std::min (sweepHighHz, 0.5 * fs))
                continue;
            std::complex<double> H (1.0, 0.0);
            for (const auto& s : sections)
                H *= s.at (f, fs);
            spectrum[(size_t) k] = std::complex<float> (H);
            spectrum[(size_t) (size - k)] = std::conj (std::complex<float> (H));
        }
        juce::dsp::FFT (order).perform (spectrum.data(), h.data(), true);

        BandPeak peak;
        float largest = 0.0f;
        for (int j = 0; j < size / 2; ++j)   // causal part: the first half of the circle
        {
            if (std::abs (h[(size_t) j].real()) > largest)
            {
                largest = std::abs (h[(size_t) j].real());
                peak.offsetSamples = (double) j / oversample;
                peak.negative = h[(size_t) j].real() < 0.0f;
            }
        }
        return peak;
    }

    /** The microphone while the sweep plays on @p output after @p preRoll samples of
        silence, its clean part and the scenario's background noise recorded apart, then
        mixed so that the impulse SNR (peak energy against the noise through the inverse
        filter) is @p snrDb. */
    struct Trial
    {
        std::vector<float> recording;
        int latency = 0;
        float snrDb = 0.0f;   // measured after mixing
    };

    inline Trial record (const SimulatedCarScenario& scenario, int output, const LogSweep& sweep,
                         int length, double snrDb, int preRoll = 0)
    {
        auto clean = scenario;
        clean.noiseDbfs = -300.0;
        std::vector<float> excitation ((size_t) preRoll, 0.0f);
        excitation.insert (excitation.end(), sweep.sweep.begin(), sweep.sweep.end());
        const auto signal = CabinRecording::play (clean, output, excitation, length, sweep.sampleRate);

        auto quiet = scenario;
        quiet.noiseDbfs = -40.0;
        for (auto& s : quiet.speakers)
            s.connected = false;
        const auto noise = CabinRecording::play (quiet, output, {}, length, sweep.sampleRate);

        const auto ir = SweepDsp::deconvolve (signal.mic, sweep);
        const double A = SweepDsp::peakEnergy (ir.impulse, ir.peakIndex, sweep.sampleRate);
        // Every sample of the noise recording counts, as a pre-roll of that length would.
        const double B = SweepDsp::noiseRmsThroughInverse (noise.mic, sweep.inverse);
        const double gain = A / (B * std::pow (10.0, snrDb / 20.0));

        Trial t;
        t.latency = signal.latency;
        t.recording.resize (signal.mic.size());
        for (size_t i = 0; i < t.recording.size(); ++i)
            t.recording[i] = signal.mic[i] + (float) gain * noise.mic[i];
        t.snrDb = (float) (20.0 * std::log10 (A / (gain * B)));
        return t;
    }
    /** The default car with only @p output connected, its speaker of @p driver type at a
        random distance, polarity, gain and distortion, in a random cabin decay. */
    inline SimulatedCarScenario randomSoloScenario (juce::Random& random, int output, int driver)
    {
        auto s = SimulatedCarScenario::defaultCar();
        for (size_t i = 0; i < s.speakers.size(); ++i)
            s.speakers[i].connected = (int) i == output;
        auto& sp = s.speakers[(size_t) output];
        sp.driverType = driver;
        sp.distanceMetres = 0.4 + 3.2 * random.nextDouble();
        sp.inverted = random.nextBool();
        sp.gainDb = -6.0 + 6.0 * random.nextDouble();
        sp.a2 = 0.03 * random.nextDouble();
        sp.a3 = 0.03 * random.nextDouble();
        s.t60Seconds = 0.06 + 0.3 * random.nextDouble();
        s.reverbLevelDb = -26.0 + 12.0 * random.nextDouble();
        s.seed = random.nextInt (1 << 30);
        return s;
    }
}
