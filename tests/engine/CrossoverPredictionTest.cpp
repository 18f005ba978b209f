#include "dsp/ChannelTarget.h"
#include "dsp/XoverResponse.h"
#include "support/EngineOnCar.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
    constexpr double fs = EngineOnCar::sampleRate;
    constexpr int fftOrder = 16, length = 1 << fftOrder;
    constexpr int noiseBlocks = 32, totalBlocks = length / EngineOnCar::blockSize;

    /** A car whose only input of interest is the loopback of output 1: what the engine played. */
    SimulatedCarScenario loopbackOnly()
    {
        auto scenario = SimulatedCarScenario::anechoic();
        for (auto& speaker : scenario.speakers)
            speaker.connected = false;
        return scenario;
    }

    /** A burst of seeded pink noise, then silence while the filters ring out, through the
        engine with or without its crossover preview, as the loopback records it. */
    std::vector<float> playBurst (bool crossover, const XoverSettings& x)
    {
        EngineOnCar car (loopbackOnly());
        car.engine.setNoiseSeed (99);
        car.engine.outputGain = 0.5f;
        car.engine.setCrossover (x.hpfHz, x.hpfSlope, x.hpfType, x.lpfHz, x.lpfSlope, x.lpfType, x.peqs);
        car.engine.crossoverEnabled = crossover;
        EXPECT_TRUE (car.engine.startOutput (1));
        car.device().pump (noiseBlocks);
        car.engine.outputGain = 0.0f;  // the output stays on, so the filter tails play out
        car.device().pump (totalBlocks - noiseBlocks);
        car.recorder.loopback.resize ((size_t) length);
        return car.recorder.loopback;
    }

    std::vector<float> playBurst (bool crossover, float hpHz, float lpHz, int slope, int type)
    {
        XoverSettings x;
        x.hpfHz = hpHz;
        x.lpfHz = lpHz;
        x.hpfSlope = x.lpfSlope = slope;
        x.hpfType = x.lpfType = type;
        return playBurst (crossover, x);
    }

    std::vector<std::complex<float>> spectrum (const std::vector<float>& x)
    {
        std::vector<std::complex<float>> in (x.begin(), x.end()), out (x.size());
        juce::dsp::FFT (fftOrder).perform (in.data(), out.data(), false);
        return out;
    }

    /** The strongest of five bins around @p hz: a bin where the noise happens to be nearly
        silent would measure the rounding of the float path instead. */
    size_t strongestBinNear (const std::vector<std::complex<float>>& x, double hz)
    {
        auto k = (size_t) std::lround (hz * length / fs);
        for (auto j = k - 2; j <= k + 2; ++j)
            if (std::abs (x[j]) > std::abs (x[k]))
                k = j;
        return k;
    }
}

// What the channel-target prediction says a crossover does is what the engine plays: the
// same seeded noise with and without the preview, recorded on the device's loopback, gives
// the played response, which matches the prediction from 20 Hz to 20 kHz for every type and
// slope the editor offers, and for slopes beyond the four-section limit. Where the response
// is below -50 dB the rounding noise of the float sections (raised by their poles near
// z = 1) comes within 40 dB of the signal, so the comparison stops there.
TEST (CrossoverPrediction, MatchesTheEnginesOutputForEveryTypeAndSlope)
{
    constexpr float hpHz = 150.0f, lpHz = 3000.0f;
    const auto x = spectrum (playBurst (false, 0.0f, 0.0f, 24, 0));

    for (int type : { 0, 1, 2 })
        for (int slope : { 6, 12, 18, 24, 30, 36, 42, 48, 54, 96 })
        {
            // The whole burst and its tail fit in the transform, so Y = H X at every bin.
            const auto y = spectrum (playBurst (true, hpHz, lpHz, slope, type));
            int compared = 0;
            for (double f = 20.0; f <= 20000.0; f *= std::pow (2.0, 1.0 / 12.0))
            {
                const auto k = strongestBinNear (x, f);
                const double hz = (double) k * fs / length;
                const double predicted = ChannelTarget::filterMagnitudeDb (hz, fs, hpHz, slope, type, true)
                                       + ChannelTarget::filterMagnitudeDb (hz, fs, lpHz, slope, type, false);
                if (predicted < -50.0)
                    continue;
                ++compared;
                ASSERT_NEAR (20.0 * std::log10 (std::abs (y[k]) / std::abs (x[k])), predicted, 0.1)
                    << "type " << type << ", " << slope << " dB/oct at " << hz << " Hz";
            }
            EXPECT_GT (compared, 60) << "type " << type << ", " << slope << " dB/oct";
        }
}

// The crossover panel's drawing against what the preview plays: the same settings (a
// Butterworth high-pass, a Bessel low-pass and two bands) sent to the engine and played
// through the simulated car match the drawn response within 0.5 dB wherever the drawing
// passes more than -6 dB.
TEST (CrossoverPrediction, PreviewPlaysWhatThePanelDraws)
{
    XoverSettings x;
    x.hpfHz = 80.0f;    x.hpfSlope = 18; x.hpfType = 1;
    x.lpfHz = 6300.0f;  x.lpfSlope = 36; x.lpfType = 2;
    x.peqs = { PeqBand { 400.0f, 6.0f, 2.0f }, PeqBand { 2500.0f, -8.0f, 1.2f } };

    const auto dry = spectrum (playBurst (false, XoverSettings {}));
    const auto wet = spectrum (playBurst (true, x));

    int compared = 0;
    for (double f = 20.0; f <= 20000.0; f *= std::pow (2.0, 1.0 / 24.0))
    {
        const auto k = strongestBinNear (dry, f);
        const auto hz = (float) ((double) k * fs / length);
        float drawn = XoverResponse::filterDb (hz, x.hpfHz, x.hpfSlope, x.hpfType, true, fs)
                    + XoverResponse::filterDb (hz, x.lpfHz, x.lpfSlope, x.lpfType, false, fs);
        for (const auto& band : x.peqs)
            drawn += XoverResponse::bandDb (hz, band, fs);
        if (drawn < -6.0f)
            continue;
        ++compared;
        EXPECT_NEAR (20.0 * std::log10 (std::abs (wet[k]) / std::abs (dry[k])), drawn, 0.5) << hz << " Hz";
    }
    EXPECT_GT (compared, 100);
}
