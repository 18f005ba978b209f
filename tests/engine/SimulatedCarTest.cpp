/*
 * Plays known signals through a simulated car and compares what its microphone and loopback return
 * with values worked out separately. The acoustic tests set up a scenario, render it offline in
 * blocks and measure correlation, tone amplitude or energy. The scenario tests read settings from
 * JSON and from a file named in the environment. The device tests put the simulation behind a
 * juce::AudioDeviceManager, where blocks run either when the test pumps them or on a real-time
 * clock. Expected arrival times are counted in samples from the start of playback and include the
 * interface latency as well as the acoustic path.
 */
#include "engine/AudioDeviceTypes.h"
#include "engine/CabinSimulator.h"
#include "support/AllocationCounter.h"
#include "support/CabinRecording.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

namespace
{
    constexpr double fs = 48000.0;
    constexpr int block = 256;

    CabinRecording play (const SimulatedCarScenario& scenario, int output, const std::vector<float>& signal, int length)
    {
        return CabinRecording::play (scenario, output, signal, length, fs, block);
    }

    // Uniform noise between -amplitude and +amplitude. The seed fixes the sequence, so a failing
    // comparison can be repeated with the same samples.
    std::vector<float> whiteNoise (int length, int seed, float amplitude = 0.5f)
    {
        juce::Random random (seed);
        std::vector<float> s ((size_t) length);
        for (auto& v : s)
            v = amplitude * (2.0f * random.nextFloat() - 1.0f);
        return s;
    }

    // Projects y, read lag samples later, onto the first count samples of x and divides by the
    // energy of x. A path y[i + lag] = g * x[i] therefore gives g itself, with its sign. The
    // caller keeps lag + count within y, and x must hold some signal, or the division is by zero.
    double crossCorrelation (const std::vector<float>& x, const std::vector<float>& y, int lag, int count)
    {
        double sum = 0.0, energy = 0.0;
        for (int i = 0; i < count; ++i)
        {
            sum += (double) x[(size_t) i] * y[(size_t) (i + lag)];
            energy += (double) x[(size_t) i] * x[(size_t) i];
        }
        return sum / energy;  // gain of the path at that lag
    }

    // Turns a delay in samples into the path length that causes it at 343 m/s, so tests can state
    // delays in samples: 100 samples at 48 kHz are about 0.715 m.
    double distanceForSamples (double samples) { return samples * 343.0 / fs; }

    // Rounds up to whole blocks: 256 stays 256 and 257 becomes 512. The DSP test renders full
    // blocks into buffers of this length, so a length that is not a multiple of the block would
    // run past their end.
    int blocksFor (int samples) { return (samples + block - 1) / block * block; }

    /** Amplitude of @p freq in 24000 samples of @p x from @p from, by correlation. */
    double toneAmplitude (const std::vector<float>& x, double freq, int from)
    {
        // Half a second holds a whole number of cycles of any frequency that is a multiple of 2
        // Hz, so the tones used here and their harmonics do not leak into each other. The caller
        // keeps from + 24000 within x.
        double re = 0, im = 0;
        for (int i = 0; i < 24000; ++i)
        {
            const double ph = 2.0 * juce::MathConstants<double>::pi * freq * i / fs;
            re += x[(size_t) (from + i)] * std::cos (ph);
            im += x[(size_t) (from + i)] * std::sin (ph);
        }
        // A tone of amplitude A builds up a correlation of A * 24000 / 2, hence the factor 2 /
        // 24000. Joining the sine and cosine parts makes the result independent of phase, and so
        // of the delay of the path.
        return 2.0 * std::sqrt (re * re + im * im) / 24000.0;
    }

    // Plays one second of a sine at amplitude 0.25 on output 0 and gives the change in level in
    // dB. Measuring from sample 16000 to 40000 leaves out the arrival and the settling of the
    // filters, and ends before the tone does.
    double toneGainDb (const SimulatedCarScenario& scenario, double freq)
    {
        std::vector<float> tone (48000);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = (float) (0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * freq * (double) i / fs));
        const auto r = play (scenario, 0, tone, blocksFor (48000 + 2000));
        return 20.0 * std::log10 (toneAmplitude (r.mic, freq, 16000) / 0.25);
    }
}

// Independent truth: a path of known delay, polarity and gain is found back exactly by
// cross-correlating what was played with what the microphone heard.
TEST (SimulatedCar, DelayPolarityAndGainComeBackFromCrossCorrelation)
{
    struct Case { double delay; bool inverted; double gainDb; };
    for (const auto& c : { Case { 100.0, false, 0.0 }, Case { 37.0, true, -6.0 }, Case { 412.0, false, 3.0 } })
    {
        auto scenario = SimulatedCarScenario::anechoic();
        scenario.speakers[3].distanceMetres = distanceForSamples (c.delay);
        scenario.speakers[3].inverted = c.inverted;
        scenario.speakers[3].gainDb = c.gainDb;

        // Prepared with the same scenario just to read its latency; the sound itself comes from
        // play.
        CabinSimulator probe;
        probe.prepare (scenario, fs, block);
        const int latency = probe.latencySamples();
        const int n = 8192;
        const auto signal = whiteNoise (n, 3);
        // The 1000 extra samples keep the longest comparison, n samples at a lag of latency + 799,
        // inside the recording.
        const auto r = play (scenario, 3, signal, blocksFor (n + latency + 1000));

        int bestLag = 0;
        double best = 0.0;
        for (int lag = 0; lag < latency + 800; ++lag)
        {
            const double v = crossCorrelation (signal, r.mic, lag, n);
            // Magnitudes are compared but the signed value is kept, so an inverted path is found
            // at its true lag and still shows its negative gain.
            if (std::abs (v) > std::abs (best))
                best = v, bestLag = lag;
        }

        EXPECT_EQ (bestLag, latency + (int) c.delay);
        // The second case, inverted at -6 dB, expects about -0.501 at 37 samples after the
        // latency.
        EXPECT_NEAR (best, (c.inverted ? -1.0 : 1.0) * std::pow (10.0, c.gainDb / 20.0), 1.0e-4);
    }
}

TEST (SimulatedCar, FractionalDelayIsHalfwayBetweenSamples)
{
    auto scenario = SimulatedCarScenario::anechoic();
    scenario.speakers[0].distanceMetres = distanceForSamples (80.5);
    CabinSimulator probe;
    probe.prepare (scenario, fs, block);
    // The whole-sample part of the delay; the true arrival lies between this lag and the next one.
    const int at = probe.latencySamples() + 80;

    // Band-limited noise (a 4-tap average) keeps the interpolator inside its pass band;
    // the correlation is then symmetric about 80.5 samples.
    auto signal = whiteNoise (8192, 5);
    // Runs from the end downwards so that each average reads samples not yet replaced. Going
    // upwards would feed averaged values back in and turn the average into a recursive filter.
    for (size_t i = signal.size() - 1; i >= 3; --i)
        signal[i] = 0.25f * (signal[i] + signal[i - 1] + signal[i - 2] + signal[i - 3]);
    const auto r = play (scenario, 0, signal, blocksFor (8192 + at + 200));

    const double before = crossCorrelation (signal, r.mic, at, 8000);
    const double after = crossCorrelation (signal, r.mic, at + 1, 8000);
    // Equal correlation at 80 and 81 samples puts the peak halfway between them. The check one
    // sample earlier then shows that the curve is rising towards that point and is not merely
    // flat.
    EXPECT_NEAR (before, after, 0.01 * before);
    EXPECT_GT (before, crossCorrelation (signal, r.mic, at - 1, 8000));
}

TEST (SimulatedCar, LoopbackIsOutputOneAfterTheInterfaceLatency)
{
    const auto scenario = SimulatedCarScenario::defaultCar();
    CabinSimulator probe;
    probe.prepare (scenario, fs, block);
    // Both directions count: a signal passes the output side and the input side of the interface
    // before it is back in the loopback.
    EXPECT_EQ (probe.latencySamples(), probe.reportedInputLatency() + probe.reportedOutputLatency());

    const auto signal = whiteNoise (2000, 9);
    const auto r = play (scenario, 0, signal, blocksFor (2000 + probe.latencySamples()));
    // Compared without a tolerance, since the loopback must be the played samples themselves, only
    // later, with nothing of the room, the speakers or the noise in it.
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ (r.loop[(size_t) (i + probe.latencySamples())], signal[(size_t) i]);
}

TEST (SimulatedCar, NoiseHasTheSetLevel)
{
    auto scenario = SimulatedCarScenario::anechoic();
    scenario.noiseDbfs = -40.0;
    // With nothing played and no reverberation, the microphone holds the noise alone, so its mean
    // square is the noise power: -40 dBFS is a mean square of 0.0001.
    const auto r = play (scenario, 0, {}, blocksFor (96000));
    double sum = 0.0;
    for (float v : r.mic)
        sum += (double) v * v;
    EXPECT_NEAR (10.0 * std::log10 (sum / (double) r.mic.size()), -40.0, 0.5);
}

// The tail's energy decay (Schroeder backward integral) falls 60 dB in the set T60.
TEST (SimulatedCar, ReverberantTailDecaysAtTheSetT60)
{
    auto scenario = SimulatedCarScenario::anechoic();
    scenario.t60Seconds = 0.3;
    scenario.reverbLevelDb = -10.0;
    // One sample of 1.0 makes the recording the impulse response of the path, which is what the
    // backward integration needs.
    std::vector<float> impulse { 1.0f };
    auto r = play (scenario, 0, impulse, blocksFor (48000));

    // Only the tail: drop the direct sound (latency + 1 m).
    CabinSimulator probe;
    probe.prepare (scenario, fs, block);
    // A path of 1 m takes about 139.9 samples and is rounded up to 140; 40 more samples clear the
    // end of the direct sound. Leaving any of it in would add a step at the start of the decay
    // curve and spoil the -5 dB point.
    const int direct = probe.latencySamples() + (int) std::ceil (probe.acousticDelaySamples (0)) + 40;
    r.mic.erase (r.mic.begin(), r.mic.begin() + direct);

    // One entry longer than the tail: the last one stays zero and starts the backward sum, so
    // energy[i] is the energy from sample i to the end.
    std::vector<double> energy (r.mic.size() + 1, 0.0);
    // The index is unsigned, so it is tested before it is decremented; the loop body sees size - 1
    // down to 0 without wrapping round.
    for (size_t i = r.mic.size(); i-- > 0;)
        energy[i] = energy[i + 1] + (double) r.mic[i] * r.mic[i];

    // The first time at which the remaining energy has fallen by db from the total. The curve can
    // only fall, so there is a single crossing; a level that is not reached gives 0.
    const auto timeAt = [&] (double db) {
        for (size_t i = 0; i < r.mic.size(); ++i)
            if (10.0 * std::log10 (energy[i] / energy[0]) <= db)
                return (double) i / fs;
        return 0.0;
    };
    // From -5 to -25 dB is a fall of 20 dB, a third of 60, so a T60 of 0.3 s shows as 0.1 s here.
    // The range leaves out the uneven start of the tail and its end, where the finite recording
    // bends the curve down.
    const double t60 = 3.0 * (timeAt (-25.0) - timeAt (-5.0));
    EXPECT_NEAR (t60, 0.3, 0.3 * 0.05);
}

TEST (SimulatedCar, DriverNonlinearityAndBand)
{
    // y = x + a2 x^2: a sine of amplitude A gives a second harmonic of a2 A^2 / 2.
    auto scenario = SimulatedCarScenario::anechoic();
    scenario.speakers[0].a2 = 0.1;
    const double a = 0.5, f0 = 1000.0;
    std::vector<float> tone (48000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = (float) (a * std::sin (2.0 * juce::MathConstants<double>::pi * f0 * (double) i / fs));
    const auto r = play (scenario, 0, tone, blocksFor (48000 + 2000));

    EXPECT_NEAR (toneAmplitude (r.mic, f0, 10000), a, 1e-3);
    // With a2 = 0.1 and an amplitude of 0.5, the second harmonic is 0.1 * 0.25 / 2 = 0.0125.
    EXPECT_NEAR (toneAmplitude (r.mic, 2 * f0, 10000), 0.1 * a * a / 2.0, 1e-4);

    // A tweeter passes 10 kHz and keeps 200 Hz far down.
    scenario = SimulatedCarScenario::anechoic();
    scenario.speakers[0].driverType = 0;
    for (double f : { 200.0, 10000.0 })
    {
        // Refills the same one-second buffer for each frequency, so both are measured at the same
        // input amplitude of 0.5, which the level below is taken against.
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * f * (double) i / fs));
        const auto t = play (scenario, 0, tone, blocksFor (48000 + 2000));
        const double db = 20.0 * std::log10 (toneAmplitude (t.mic, f, 10000) / 0.5);
        if (f < 1000.0)
            EXPECT_LT (db, -25.0);
        else
            EXPECT_NEAR (db, 0.0, 0.5);
    }
}

// A peaking resonance reaches its gain at its centre and leaves frequencies four octaves
// away alone; the DSP's opposite band of the same Q cancels it exactly.
TEST (SimulatedCar, ResonanceHitsItsGainAndTheDspEqCancelsIt)
{
    auto scenario = SimulatedCarScenario::anechoic();
    // A reference into the scenario, so the DSP band added further down is part of the car in the
    // later measurements.
    auto& speaker = scenario.speakers[0];
    speaker.peakHz = 150.0;
    speaker.peakDb = 8.0;
    speaker.peakQ = 1.4;

    EXPECT_NEAR (toneGainDb (scenario, 150.0), 8.0, 0.05);
    EXPECT_NEAR (toneGainDb (scenario, 2400.0), 0.0, 0.2);

    speaker.dsp.eq = { { 150.0f, -8.0f, 1.4f } };
    // The centre and a point on either side: a band with the right gain but another width would
    // cancel at 150 Hz and leave an error at 90 and 240 Hz.
    for (double f : { 90.0, 150.0, 240.0 })
        EXPECT_NEAR (toneGainDb (scenario, f), 0.0, 0.02) << f;
}

// The DSP's delay moves the arrival by exactly that delay, its inversion flips the
// polarity (also of a speaker wired in reverse) and its gain scales the path; values
// entered while the car plays act like values read from the scenario.
TEST (SimulatedCar, DspDelayPolarityAndGainActOnTheArrival)
{
    // The last member chooses how the DSP settings get in: false writes them into the scenario
    // before the cabin is prepared, true swaps a finished stage into a cabin that is already
    // prepared.
    struct Case { double delayMs; bool dspInverted; bool wiredInverted; double gainDb; bool entered; };
    for (const auto& c : { Case { 1.5, false, false, 0.0, false }, Case { 0.0, true, false, -6.0, false },
                           Case { 10.0, true, true, 3.0, false }, Case { 2.0, true, false, -3.0, true } })
    {
        auto scenario = SimulatedCarScenario::anechoic();
        scenario.speakers[2].distanceMetres = distanceForSamples (50.0);
        scenario.speakers[2].inverted = c.wiredInverted;
        SimulatedCarScenario::OutputDsp dsp;
        dsp.delayMs = c.delayMs;
        dsp.inverted = c.dspInverted;
        dsp.gainDb = c.gainDb;

        CabinSimulator cabin;
        if (! c.entered)
            scenario.speakers[2].dsp = dsp;
        // Settings in the scenario have to be there by now, as the cabin is built from it. In the
        // entered case the speaker still has its default DSP at this point.
        cabin.prepare (scenario, fs, block);
        if (c.entered)
        {
            // Built ahead; putting it in place is what a playing car's clock may wait for.
            // A flat band gives the stage memory that a copy would have to allocate.
            dsp.eq = { PeqBand { 1000.0f, 0.0f, 1.0f } };
            auto stage = cabin.makeDspStage (2, dsp);
            // Counting covers the swap alone. Building the stage may allocate, which is why it is
            // done beforehand.
            AllocationCounter::start();
            cabin.swapDspStage (2, stage);
            EXPECT_EQ (AllocationCounter::stop(), 0);
        }

        const int n = 8192;
        const auto signal = whiteNoise (n, 4);
        const int latency = cabin.latencySamples();
        // Leaves room for the search below: n samples compared at a lag of up to latency + 1199.
        const int total = blocksFor (n + latency + 1600);
        std::vector<float> mic ((size_t) total), loop ((size_t) total), silent ((size_t) block, 0.0f), out ((size_t) block);
        // The outputs share one silent block, apart from output index 2, which points at the
        // buffer refilled for each block. The pointers stay the same throughout, so out must not
        // be resized.
        std::vector<const float*> outs (SimulatedCarScenario::numOutputs, silent.data());
        outs[2] = out.data();
        for (int start = 0; start < total; start += block)
        {
            // Inputs are rendered before the outputs of the same block are pushed, as in an audio
            // callback, where the input handed over cannot yet contain what is about to be
            // written.
            cabin.renderInputs (mic.data() + start, loop.data() + start, block);
            for (int i = 0; i < block; ++i)
                out[(size_t) i] = start + i < n ? signal[(size_t) (start + i)] : 0.0f;
            cabin.pushOutputs (outs.data(), (int) outs.size(), block);
        }

        int bestLag = 0;
        double best = 0.0;
        for (int lag = 0; lag < latency + 1200; ++lag)
        {
            const double v = crossCorrelation (signal, mic, lag, n);
            if (std::abs (v) > std::abs (best))
                best = v, bestLag = lag;
        }

        // 1.5 ms are 72 samples at 48 kHz, so the first case peaks at latency + 122. The longest
        // delay, 10 ms or 480 samples, gives latency + 530, still inside the range searched.
        EXPECT_EQ (bestLag, latency + 50 + (int) std::lround (c.delayMs * fs / 1000.0)) << c.delayMs;
        // Two inversions cancel: the third case has both and expects a positive gain of about
        // 1.413 for its +3 dB.
        const double sign = c.dspInverted != c.wiredInverted ? -1.0 : 1.0;
        EXPECT_NEAR (best, sign * std::pow (10.0, c.gainDb / 20.0), 1.0e-4) << c.delayMs;
    }
}

TEST (SimulatedCar, RubAndBuzzAddsHighOrderHarmonicsOnlyWhenLoud)
{
    // Gives the high-frequency energy that a 100 Hz tone leaves in the microphone for a given rub
    // and buzz setting and playing level, each time in a new anechoic car.
    const auto highBandEnergy = [] (double rubBuzz, double amplitude) {
        auto scenario = SimulatedCarScenario::anechoic();
        scenario.speakers[0].rubBuzz = rubBuzz;
        std::vector<float> tone (24000);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 100.0 * (double) i / fs));
        const auto r = play (scenario, 0, tone, blocksFor (24000));
        // Energy above 2 kHz after removing the 100 Hz tone with a crude difference filter.
        double e = 0.0;
        // A second difference scales a tone by about the square of its frequency: roughly 0.00017
        // at 100 Hz and 0.068 at 2 kHz, some 400 times more, so the harmonics stand out. Starting
        // at sample 6000 skips the arrival of the tone and keeps i - 2 in range.
        for (size_t i = 6000; i < 20000; ++i)
        {
            const double d = r.mic[i] - 2.0 * r.mic[i - 1] + r.mic[i - 2];
            e += d * d;
        }
        return e;
    };

    // The same car without the defect is the yardstick, so what the difference filter lets through
    // of the plain tone is in both sides. At 0.8 the defect must add at least a hundredfold; at
    // 0.2 it must add nothing.
    EXPECT_GT (highBandEnergy (0.5, 0.8), 100.0 * highBandEnergy (0.0, 0.8));
    EXPECT_NEAR (highBandEnergy (0.5, 0.2), highBandEnergy (0.0, 0.2), 1e-9);
}

TEST (SimulatedCarScenario, JsonIsReadAndBadFilesFallBackToTheDefaultCar)
{
    SimulatedCarScenario s;
    juce::String error;
    ASSERT_TRUE (SimulatedCarScenario::fromJson (
        R"({"t60": 0.4, "noiseDbfs": -60, "speakers": [{"distance": 2.0, "inverted": true, "driver": "tweeter", "gainDb": -3}]})",
        s, error)) << error;
    EXPECT_DOUBLE_EQ (s.t60Seconds, 0.4);
    EXPECT_DOUBLE_EQ (s.noiseDbfs, -60.0);
    // The text names neither a background nor a second speaker: the background is then parked, and
    // the speaker keeps the name it has in the default car.
    EXPECT_EQ (s.background, SimulatedCarScenario::Background::parked);
    EXPECT_DOUBLE_EQ (s.speakers[0].distanceMetres, 2.0);
    EXPECT_TRUE (s.speakers[0].inverted);
    EXPECT_EQ (s.speakers[0].driverType, 0);
    EXPECT_EQ (s.speakers[1].name, SimulatedCarScenario::defaultCar().speakers[1].name);

    // A resonance and the DSP of an output.
    ASSERT_TRUE (SimulatedCarScenario::fromJson (
        R"({"speakers": [{"peakHz": 160, "peakDb": 8, "peakQ": 2,
                          "dsp": {"delayMs": 2.5, "inverted": true, "gainDb": -4, "eq": [{"hz": 160, "gainDb": -6, "q": 1.41}]}}]})",
        s, error)) << error;
    EXPECT_DOUBLE_EQ (s.speakers[0].peakHz, 160.0);
    EXPECT_DOUBLE_EQ (s.speakers[0].peakDb, 8.0);
    EXPECT_DOUBLE_EQ (s.speakers[0].peakQ, 2.0);
    EXPECT_DOUBLE_EQ (s.speakers[0].dsp.delayMs, 2.5);
    EXPECT_TRUE (s.speakers[0].dsp.inverted);
    EXPECT_DOUBLE_EQ (s.speakers[0].dsp.gainDb, -4.0);
    ASSERT_EQ (s.speakers[0].dsp.eq.size(), 1u);
    EXPECT_FLOAT_EQ (s.speakers[0].dsp.eq[0].gainDb, -6.0f);
    EXPECT_TRUE (s.speakers[1].dsp.eq.empty());
    // The engine running, at a level of its own.
    ASSERT_TRUE (SimulatedCarScenario::fromJson (R"({"background": "engineIdling", "engineNoiseDbfs": -12})", s, error)) << error;
    EXPECT_EQ (s.background, SimulatedCarScenario::Background::engineIdling);
    EXPECT_DOUBLE_EQ (s.engineNoiseDbfs, -12.0);

    // These are well-formed JSON, refused for their content: a delay or level out of range, an
    // array where an object belongs, a frequency too low, or a background name that does not
    // exist.
    for (const auto* bad : { R"({"speakers": [{"dsp": {"delayMs": 25}}]})", R"({"speakers": [{"dsp": []}]})",
                             R"({"speakers": [{"dsp": {"eq": [{"hz": 5}]}}]})", R"({"background": "racing"})",
                             R"({"engineNoiseDbfs": 6})" })
        EXPECT_FALSE (SimulatedCarScenario::fromJson (bad, s, error)) << bad;

    // The impedance jig: output counted from 1, members in their units.
    ASSERT_TRUE (SimulatedCarScenario::fromJson (
        R"({"impedanceJig": {"output": 3, "rRef": 8, "re": 3.4, "le": 0.0002, "fs": 40, "qms": 5, "qes": 0.4}})", s, error)) << error;
    EXPECT_TRUE (s.impedanceJig.enabled);
    EXPECT_EQ (s.impedanceJig.output, 2);
    EXPECT_DOUBLE_EQ (s.impedanceJig.referenceOhms, 8.0);
    EXPECT_DOUBLE_EQ (s.impedanceJig.reOhms, 3.4);
    EXPECT_DOUBLE_EQ (s.impedanceJig.fsHz, 40.0);
    // At resonance the driver is Re + Re * Qms / Qes plus the coil's reactance.
    EXPECT_NEAR (s.impedanceJig.driverImpedance (40.0).real(), 3.4 + 3.4 * 5.0 / 0.4, 1e-9);
    // At resonance the moving part of the driver is purely resistive, so the real part is 3.4 +
    // 42.5 = 45.9 ohms and the coil alone gives the imaginary part, about 0.05 ohm.
    EXPECT_NEAR (s.impedanceJig.driverImpedance (40.0).imag(), 2.0 * juce::MathConstants<double>::pi * 40.0 * 0.0002, 1e-9);

    // A numeric driver beyond int is clamped before it becomes one.
    ASSERT_TRUE (SimulatedCarScenario::fromJson (R"({"speakers": [{"driver": 1e10}, {"driver": -1e10}]})", s, error)) << error;
    // The ends of the accepted range, 5 and 0. Converting a double beyond the range of int is
    // undefined in C++, so the limit has to be applied while the value is still a double.
    EXPECT_EQ (s.speakers[0].driverType, 5);
    EXPECT_EQ (s.speakers[1].driverType, 0);

    // Text that must be refused as a whole, among it a root that is not an object, numbers too
    // large to hold, members of the wrong type, a negative decay time, nine speakers and bytes
    // that are not text.
    for (const char* bad : { "", "[1,2]", "{\"t60\": 1e9999999999}", "{\"seed\": 22222222222222222222}", "{\"t60\": \"long\"}", "{\"t60\": -1}", "{\"speakers\": 3}",
                             "{\"speakers\": [1]}", "{\"impedanceJig\": 2}", "{\"impedanceJig\": {\"output\": 9}}", "\x01\x02\xff", "{\"speakers\": [{},{},{},{},{},{},{},{},{}]}" })
    {
        // Cleared for each text, or the message of the one before would satisfy the check that a
        // reason is given.
        error.clear();
        EXPECT_FALSE (SimulatedCarScenario::fromJson (bad, s, error)) << bad;
        EXPECT_TRUE (error.isNotEmpty()) << bad;
    }

    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("sorvex-bad-scenario.json");
    file.replaceWithText ("{ not json");
    setenv ("SORVEX_SIM_SCENARIO", file.getFullPathName().toRawUTF8(), 1);
    // The variable names a file that is not JSON. The caller still gets a usable car, the default
    // one, and learns of the problem through error.
    const auto fallback = SimulatedCarScenario::fromEnvironment (error);
    EXPECT_TRUE (error.isNotEmpty());
    EXPECT_EQ (fallback.speakers[4].name, SimulatedCarScenario::defaultCar().speakers[4].name);
    setenv ("SORVEX_SIM_SCENARIO", "/nonexistent/sorvex.json", 1);
    SimulatedCarScenario::fromEnvironment (error);
    EXPECT_TRUE (error.isNotEmpty());

    // Only a byte-order mark: JUCE's decoding read past its buffer.
    ASSERT_TRUE (file.replaceWithData ("\xef\xbb\xbf", 3));
    setenv ("SORVEX_SIM_SCENARIO", file.getFullPathName().toRawUTF8(), 1);
    SimulatedCarScenario::fromEnvironment (error);
    EXPECT_TRUE (error.isNotEmpty());
    // The environment belongs to the whole process, so a path left here would be picked up by
    // later tests that read their scenario from it.
    unsetenv ("SORVEX_SIM_SCENARIO");
    file.deleteFile();
}

namespace
{
    // Plays a constant on output 1 and silence on the others, and keeps the last loopback sample
    // of each block. As the loopback repeats output 1, that sample shows the sum of what the
    // callbacks on the manager played. The counters are atomic because the device may call from
    // its own thread while the test reads them.
    struct ConstantCallback final : public juce::AudioIODeviceCallback
    {
        explicit ConstantCallback (float v) : value (v) {}

        void audioDeviceIOCallbackWithContext (const float* const* ins, int numIns, float* const* outs, int numOuts,
                                               int n, const juce::AudioIODeviceCallbackContext&) override
        {
            // Output pointers can be null for channels that are not active, so each one is checked
            // before it is written.
            for (int c = 0; c < numOuts; ++c)
                if (outs[c] != nullptr)
                    std::fill (outs[c], outs[c] + n, c == 0 ? value : 0.0f);
            if (numIns > 1 && ins[1] != nullptr)
                lastLoopback = ins[1][n - 1];
            samples += n;
        }

        void audioDeviceAboutToStart (juce::AudioIODevice*) override { ++starts; }
        void audioDeviceStopped() override { ++stops; }

        float value;
        std::atomic<float> lastLoopback { 0.0f };
        std::atomic<int> samples { 0 }, starts { 0 }, stops { 0 };
    };

    // Opens an anechoic car whose blocks run when the test pumps them. The type has to be
    // registered before it can be chosen, and chosen before the device is opened. The ASSERT
    // macros return from this helper alone, not from the test that calls it.
    void openManual (juce::AudioDeviceManager& manager)
    {
        manager.addAudioDeviceType (std::make_unique<SimulatedCarDeviceType> (SimulatedCarDevice::Clock::manual,
                                                                              SimulatedCarScenario::anechoic()));
        manager.setCurrentAudioDeviceType (SimulatedCarDeviceType::typeName, true);
        ASSERT_EQ (manager.initialise (2, 2, nullptr, false), juce::String());
        ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    }

    // Needs an open simulated car, since the result of the cast is used unchecked. The manager
    // owns the device and may replace it on reopening, so it is looked up on each call and not
    // kept.
    SimulatedCarDevice& device (juce::AudioDeviceManager& manager)
    {
        return *dynamic_cast<SimulatedCarDevice*> (manager.getCurrentAudioDevice());
    }
}

TEST (SimulatedCarDevice, CallbacksOnOneManagerAreSummed)
{
    juce::AudioDeviceManager manager;
    openManual (manager);
    ConstantCallback a (0.25f), b (0.5f);
    manager.addAudioCallback (&a);
    manager.addAudioCallback (&b);

    const auto& cabin = device (manager).getCabin();
    // Enough blocks for a new value to pass through the latency: at 600 samples and blocks of 256
    // this is 2 + 3 = 5. With fewer, the loopback would still show the output from before the
    // change.
    const int blocks = cabin.latencySamples() / manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples() + 3;
    ASSERT_TRUE (device (manager).pump (blocks));
    EXPECT_FLOAT_EQ (a.lastLoopback.load(), 0.75f);  // both outputs reached output 1

    manager.removeAudioCallback (&b);
    ASSERT_TRUE (device (manager).pump (blocks));
    EXPECT_FLOAT_EQ (a.lastLoopback.load(), 0.25f);
    // The callbacks are destroyed before the manager, which was declared first, so both must be
    // taken off it before the test ends.
    manager.removeAudioCallback (&a);
}

TEST (SimulatedCarDevice, RestartStopsAndStartsTheCallbacks)
{
    juce::AudioDeviceManager manager;
    openManual (manager);
    ConstantCallback cb (0.1f);
    manager.addAudioCallback (&cb);
    // The device is already open, so adding the callback starts it at once.
    EXPECT_EQ (cb.starts.load(), 1);

    auto setup = manager.getAudioDeviceSetup();
    setup.sampleRate = 96000.0;
    setup.bufferSize = 128;
    // A new rate and block size reopen the device, which the callback sees as one stop followed by
    // a second start.
    ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), juce::String());
    EXPECT_EQ (cb.stops.load(), 1);
    EXPECT_EQ (cb.starts.load(), 2);
    EXPECT_EQ (manager.getCurrentAudioDevice()->getCurrentSampleRate(), 96000.0);
    EXPECT_EQ (manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 128);
    // The reported output latency is one buffer plus the scenario's own figure, so it changes with
    // the block size.
    EXPECT_EQ (manager.getCurrentAudioDevice()->getOutputLatencyInSamples(), 128 + SimulatedCarScenario::anechoic().outputLatencySamples);

    manager.closeAudioDevice();
    EXPECT_EQ (cb.stops.load(), 2);
    manager.removeAudioCallback (&cb);
}

TEST (SimulatedCarDevice, RealTimeClockRunsOnItsOwnThread)
{
    juce::AudioDeviceManager manager;
    manager.addAudioDeviceType (std::make_unique<SimulatedCarDeviceType> (SimulatedCarDevice::Clock::realTime,
                                                                          SimulatedCarScenario::anechoic()));
    manager.setCurrentAudioDeviceType (SimulatedCarDeviceType::typeName, true);
    ASSERT_EQ (manager.initialise (2, 8, nullptr, false), juce::String());
    ConstantCallback cb (0.0f);
    manager.addAudioCallback (&cb);

    // Nothing is pumped here, so the sample count can grow only if the device's own thread calls
    // the callback.
    MessagePump::untilOnThisThread ([&] { return cb.samples.load() >= 4096; });
    EXPECT_GE (cb.samples.load(), 4096);
    // A device on the real-time clock refuses to be pumped by hand.
    EXPECT_FALSE (device (manager).pump (1));
    manager.removeAudioCallback (&cb);
    manager.closeAudioDevice();
}

TEST (AudioDeviceTypes, SimulatedCarIsRegisteredOnceAndChosenWithoutASoundCard)
{
    juce::AudioDeviceManager manager;
    // Registered twice on purpose: the second call must find the type already there and add
    // nothing.
    AudioDeviceTypes::registerAll (manager);
    AudioDeviceTypes::registerAll (manager);

    int simulated = 0;
    bool otherHasDevices = false;
    for (auto* type : manager.getAvailableDeviceTypes())
    {
        if (type->getTypeName() == SimulatedCarDeviceType::typeName)
            ++simulated;
        else
            otherHasDevices = otherHasDevices || ! type->getDeviceNames (false).isEmpty();
    }
    EXPECT_EQ (simulated, 1);
    EXPECT_GE (manager.getAvailableDeviceTypes().size(), 2);  // JUCE's own types are still there

    // With a sound card present the default choice may fall on it, so what follows can be expected
    // only on a machine without one.
    if (otherHasDevices)
        GTEST_SKIP() << "this machine has a sound card";

    // The last argument lets the manager pick a default device; no type is chosen by name here,
    // unlike in the tests above.
    EXPECT_EQ (manager.initialise (2, 2, nullptr, true), juce::String());
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), SimulatedCarDeviceType::typeName);
    manager.closeAudioDevice();
}

// Silence into a path at rest is skipped, not filtered: a click after seconds of silence
// (every filter, delay line and the reverberant tail back at rest) must sound exactly like
// the same click at the start, on every output.
TEST (SimulatedCar, AClickAfterLongSilenceSoundsLikeTheFirst)
{
    auto scenario = SimulatedCarScenario::anechoic();
    scenario.t60Seconds = 0.15;
    scenario.reverbLevelDb = -12.0;
    // Three seconds are twenty times the 0.15 s decay time, so the tail of the first click has
    // long died away when the second one plays. The half second compared after each click covers
    // more than three decay times.
    const int gap = 3 * 48000, span = 24000;

    for (int output = 0; output < SimulatedCarScenario::numOutputs; ++output)
    {
        std::vector<float> clicks ((size_t) gap + 1, 0.0f);
        // The buffer is gap + 1 samples long, so its last sample lies exactly gap samples after
        // its first.
        clicks.front() = clicks.back() = 0.5f;
        const auto r = play (scenario, output, clicks, blocksFor (gap + span));

        double energy = 0.0;
        for (int i = 0; i < span; ++i)
        {
            ASSERT_NEAR (r.mic[(size_t) (gap + i)], r.mic[(size_t) i], 1.0e-6f) << "output " << output << " sample " << i;
            energy += (double) r.mic[(size_t) i] * r.mic[(size_t) i];
        }
        // Two silent recordings would also match, so the click must have been heard on this
        // output.
        EXPECT_GT (energy, 1.0e-4) << output;
    }
}

namespace
{
    /** Plays two clicks on output 1 at fixed sample times, silence otherwise, and records the
        microphone; allocates nothing once built. */
    struct ClickRecorder final : public juce::AudioIODeviceCallback
    {
        explicit ClickRecorder (int length) : mic ((size_t) length) {}

        void audioDeviceIOCallbackWithContext (const float* const* ins, int numIns, float* const* outs, int numOuts,
                                               int n, const juce::AudioIODeviceCallbackContext&) override
        {
            // Sample times continue from block to block through this counter, so the clicks land
            // on the same samples whatever the block size.
            const int start = recorded.load();
            for (int c = 0; c < numOuts; ++c)
                if (outs[c] != nullptr)
                    std::fill (outs[c], outs[c] + n, 0.0f);
            for (int i = 0; i < n; ++i)
            {
                const int t = start + i;
                if ((t == clickA || t == clickB) && numOuts > 0 && outs[0] != nullptr)
                    outs[0][i] = 0.5f;
                // Blocks after the buffer is full are still counted but no longer stored, as the
                // device may run on past the wanted length.
                if (t < (int) mic.size() && numIns > 0 && ins[0] != nullptr)
                    mic[(size_t) t] = ins[0][i];
            }
            // Stored last, after the samples of the block are written: a thread that reads a count
            // of at least length can then rely on those samples being in place.
            recorded.store (start + n);
        }

        // The manager opens the device once without inputs when its type is chosen and again
        // with them: a device opened again starts a new car, so the recording starts again
        // with it (on the real-time clock the first opening may already have run blocks).
        void audioDeviceAboutToStart (juce::AudioIODevice*) override
        {
            std::fill (mic.begin(), mic.end(), 0.0f);
            recorded.store (0);
        }
        void audioDeviceStopped() override {}

        // At 48 kHz these leave about 0.19 s of silence before the first click and 0.65 s between
        // the two, long enough for quiet blocks to be run together ahead of each.
        static constexpr int clickA = 9000, clickB = 40000;
        std::vector<float> mic;
        std::atomic<int> recorded { 0 };
    };

    // Records the same scenario on either clock, so that the two results can be compared sample by
    // sample. The manual clock, pumped one block at a time, serves as the reference.
    std::vector<float> recordClicks (SimulatedCarDevice::Clock clock, int length)
    {
        auto scenario = SimulatedCarScenario::anechoic();
        // The noise makes the quiet stretches count: in pure silence a block dropped or run twice
        // would go unnoticed.
        scenario.noiseDbfs = -60.0;
        juce::AudioDeviceManager manager;
        manager.addAudioDeviceType (std::make_unique<SimulatedCarDeviceType> (clock, scenario));
        manager.setCurrentAudioDeviceType (SimulatedCarDeviceType::typeName, true);

        // Added before the device opens, so the recording begins with the device's first block.
        ClickRecorder recorder (length);
        manager.addAudioCallback (&recorder);
        // EXPECT and not ASSERT, because an ASSERT macro returns without a value and cannot be
        // used in a function that returns one.
        EXPECT_EQ (manager.initialise (1, 2, nullptr, false), juce::String());
        if (clock == SimulatedCarDevice::Clock::manual)
            while (recorder.recorded.load() < length)
                device (manager).pump (1);
        else
            EXPECT_TRUE (MessagePump::untilOnThisThread ([&] { return recorder.recorded.load() >= length; }));
        // The recorder is on the stack and the real-time thread may still be calling it, so it is
        // removed before its samples are copied out.
        manager.removeAudioCallback (&recorder);
        manager.closeAudioDevice();
        return recorder.mic;
    }
}

// While nothing plays, the real-time clock runs several blocks per wake-up; the samples
// must be those of a block at a time: the same noise, and each click after silence heard
// whole at its time, as on the manual clock.
TEST (SimulatedCarDevice, QuietBlocksRunTogetherGiveTheSameSamples)
{
    const int length = 60000;
    const auto manual = recordClicks (SimulatedCarDevice::Clock::manual, length);
    const auto realTime = recordClicks (SimulatedCarDevice::Clock::realTime, length);
    ASSERT_EQ (manual.size(), realTime.size());
    // No tolerance: running blocks together may not change a single sample, the noise included.
    EXPECT_TRUE (manual == realTime);

    // The clicks did reach the microphone, well above the noise.
    const auto peakFrom = [&] (int from, int to)
    {
        float peak = 0.0f;
        for (int i = from; i < to; ++i)
            peak = juce::jmax (peak, std::abs (realTime[(size_t) i]));
        return peak;
    };
    // Noise at -60 dBFS has an RMS of 0.001, so 0.02 is far above its peaks and well below the
    // clicks. It also shows that nothing is heard before the first click is played.
    EXPECT_LT (peakFrom (0, ClickRecorder::clickA), 0.02f);
    EXPECT_GT (peakFrom (ClickRecorder::clickA, ClickRecorder::clickB), 0.1f);
    EXPECT_GT (peakFrom (ClickRecorder::clickB, length), 0.1f);

    // About 100 ms of blocks per quiet wake-up, never less than one block: well inside the
    // quarter second after which the status bar takes a silent input for a stopped device.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int size : { 64, 128, 256, 480, 512, 1024, 2048 })
        {
            // At 48 kHz and 256 samples, 18 blocks last 96 ms and 19 would last about 101 ms, so
            // 18 is expected. The last check makes the result the largest count that fits, not
            // just one that is small enough.
            const int blocks = SimulatedCarDevice::quietBlocksPerWake (rate, size);
            EXPECT_GE (blocks, 1);
            EXPECT_TRUE (blocks == 1 || blocks * size / rate <= 0.1) << rate << " " << size;
            EXPECT_GT ((blocks + 1) * size / rate, 0.1) << rate << " " << size;
        }
}
