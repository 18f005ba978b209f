/*
 * Checks the impedance measurement at three levels: the ImpedanceAnalysis functions on made-up
 * curves and signals, the ImpedancePanel running against a simulated jig, and the ohm axis of
 * ImpedanceDisplay. The jig's own driverImpedance serves as the reference for the measured curves.
 * Panel tests start a measurement, pump the simulated device so that samples reach the panel, and
 * call timerCallback by hand, because the end of a run is noticed there and not in the audio
 * callback alone. Time is therefore split in two: device time moves only by pumping, and the
 * panel's wall clock is replaced through nowMs where a test depends on it.
 */
#include "panels/acoustics/ImpedanceAnalysis.h"
#include "panels/acoustics/ImpedancePanel.h"

#include "../../support/EngineOnCar.h"
#include "../../support/Gallery.h"
#include "ui/SorvexLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    juce::String k (const char* utf8) { return juce::String::fromUTF8 (utf8); }

    // The values here are the expected results of the tests that use the jig, which read fsHz and
    // driverImpedance back from the scenario instead of repeating numbers. The reference
    // resistance scales the whole curve, so it has to agree with the 10 ohms the core test passes
    // to compute.
    SimulatedCarScenario jigScenario()
    {
        auto scenario = SimulatedCarScenario::anechoic();
        auto& jig = scenario.impedanceJig;
        jig.enabled = true;
        jig.referenceOhms = 10.0;
        jig.reOhms = 6.2;
        jig.leHenry = 0.0004;
        jig.fsHz = 62.0;
        jig.qms = 4.0;
        jig.qes = 0.55;
        return scenario;
    }

    /** Runs one measurement on the panel through the manual clock; stops as the timer would.
        The panel's wall clock stands still: only device time passes, so a slow machine
        cannot make the no-input watchdog end a run that is still receiving. */
    void measure (ImpedancePanel& panel, EngineOnCar& car)
    {
        // Must be set before startMeasurement, so that the start time and the later timer checks
        // come from the same clock.
        panel.nowMs = [] { return 0.0; };
        panel.startMeasurement();
        // The cap of 400 rounds, 3200 blocks, keeps a run that never finishes from hanging the
        // test; the caller then sees isMeasuring still true.
        for (int round = 0; round < 400 && panel.isMeasuring(); ++round)
        {
            car.device().pump (8);
            panel.timerCallback();
        }
    }

    ImpedanceAnalysis::Curve curveFrom (const std::vector<float>& ohms, float firstHz = 20.0f)
    {
        ImpedanceAnalysis::Curve c;
        for (size_t i = 0; i < ohms.size(); ++i)
        {
            // Points are spaced evenly on a log axis from firstHz up to just under 1000 times
            // firstHz. With 400 points from 20 Hz, index 200 lies at 20 * 1000^0.5, about 632 Hz.
            c.freqHz.push_back (firstHz * std::pow (1000.0f, (float) i / (float) ohms.size()));
            c.ohms.push_back (ohms[i]);
            c.phaseDeg.push_back (0.0f);
        }
        return c;
    }
}

TEST (ImpedancePanel, MeasuresTheSimulatedJigAgainstTheCircuit)
{
    const auto scenario = jigScenario();
    EngineOnCar car (scenario);
    ImpedancePanel panel (car.engine);
    measure (panel, car);

    ASSERT_FALSE (panel.isMeasuring());
    EXPECT_EQ (panel.getStatusText(), k ("완료"));

    const auto& jig = scenario.impedanceJig;
    ASSERT_TRUE (panel.getDisplay().hasData());

    // The result text carries Fs and Z_min; the curve itself is checked with the core below.
    const auto text = panel.getResultText();
    // Without a resonance the text begins with "Fs:" instead, and the number parsed below would
    // mean nothing, so the test stops here.
    ASSERT_TRUE (text.startsWith ("Fs = ")) << text;
    const float fs = text.fromFirstOccurrenceOf ("Fs = ", false, false).getFloatValue();
    EXPECT_NEAR (fs, jig.fsHz, 0.03 * jig.fsHz);

    // Z_min of the circuit: scan it finely between 20 Hz and 20 kHz.
    double zMin = 1e9;
    // Steps of 0.05 % give close to 14000 points over the three decades, far finer than the 3 %
    // tolerance needs.
    for (double f = 20.0; f <= 20000.0; f *= 1.0005)
        zMin = std::min (zMin, std::abs (jig.driverImpedance (f)));
    const float measuredMin = text.fromFirstOccurrenceOf ("Z_min = ", false, false).getFloatValue();
    // The added 0.05 ohm covers the rounding of Z_min to one decimal in the text.
    EXPECT_NEAR (measuredMin, zMin, 0.03 * zMin + 0.05);
}

TEST (ImpedancePanel, CoreMatchesTheAnalyticImpedanceFrom20HzTo10kHz)
{
    const auto scenario = jigScenario();
    EngineOnCar car (scenario);
    const auto sweep = ImpedanceAnalysis::makeSweep (48000.0);
    ASSERT_EQ (sweep.size(), 96000u);

    // Play the sweep on output 1 and record both inputs as the panel does.
    struct Player : juce::AudioIODeviceCallback
    {
        const std::vector<float>* sweep = nullptr;
        size_t pos = 0;
        std::vector<float> in1, in2;
        void audioDeviceIOCallbackWithContext (const float* const* ins, int numIns, float* const* outs, int numOuts, int n,
                                               const juce::AudioIODeviceCallbackContext&) override
        {
            // Every output channel gets the same sample, and zeros follow once the sweep is used
            // up, so the recording ends with a silent tail.
            for (int c = 0; c < numOuts; ++c)
                for (int i = 0; i < n; ++i)
                    outs[c][i] = pos + (size_t) i < sweep->size() ? (*sweep)[pos + (size_t) i] : 0.0f;
            pos += (size_t) n;
            // Both inputs are appended in the same block or not at all, which keeps the two
            // recordings equally long and aligned sample by sample.
            if (numIns > 1)
            {
                in1.insert (in1.end(), ins[0], ins[0] + n);
                in2.insert (in2.end(), ins[1], ins[1] + n);
            }
        }
        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}
    } player;
    player.sweep = &sweep;
    car.engine.deviceManager.removeAudioCallback (&car.recorder);
    car.engine.deviceManager.addAudioCallback (&player);
    // 110400 samples are the 96000 of the sweep plus 14400, 0.3 s at 48 kHz, for the tail. The
    // division rounds down, so the two extra blocks make sure the whole length is recorded.
    car.device().pump ((int) (110400 / EngineOnCar::blockSize) + 2);
    // The device manager keeps a plain pointer to the callback. The player is a local declared
    // after the car and dies first, so it has to be taken off the device before the test ends.
    car.engine.deviceManager.removeAudioCallback (&player);

    const auto curve = ImpedanceAnalysis::compute (player.in1, player.in2, sweep.size(), 48000.0, 10.0f);
    ASSERT_GT (curve.freqHz.size(), 100000u);
    EXPECT_NEAR (curve.freqHz.front(), 20.0f, 0.2f);

    const auto& jig = scenario.impedanceJig;
    double worst = 0.0;
    float worstAt = 0.0f;
    // The curve has over 100000 points, so checking one in 37 is enough. Leaving the loop at 10
    // kHz relies on the frequencies being in ascending order.
    for (size_t i = 0; i < curve.freqHz.size(); i += 37)
    {
        if (curve.freqHz[i] > 10000.0f)
            break;
        const auto z = jig.driverImpedance (curve.freqHz[i]);
        const double error = std::abs (curve.ohms[i] - std::abs (z)) / std::abs (z);
        // Only the largest relative error is kept, so a failure reports one figure and its
        // frequency instead of thousands of lines.
        if (error > worst)
        {
            worst = error;
            worstAt = curve.freqHz[i];
        }
    }
    EXPECT_LT (worst, 0.03) << "worst at " << worstAt << " Hz";

    // Phase at the resonance is resistive, above it the coil turns it inductive.
    const auto figures = ImpedanceAnalysis::figures (curve);
    ASSERT_TRUE (figures.hasResonance);
    EXPECT_NEAR (figures.resonanceHz, jig.fsHz, 0.03 * jig.fsHz);
}

TEST (ImpedancePanel, IdenticalInputsGiveTheReferenceResistanceAndZeroPhase)
{
    // Noise has energy across the whole band, so the ratio of the inputs is defined at each
    // frequency, and the fixed seed repeats the same signal on each run.
    std::vector<float> signal (4800);
    juce::Random random (3);
    for (auto& s : signal)
        s = random.nextFloat() - 0.5f;

    // Equal inputs have a ratio of one, so the curve must equal the reference resistance. A second
    // value shows that the result follows rRef and is not fixed at 10 ohms.
    for (float rRef : { 10.0f, 8.0f })
    {
        const auto curve = ImpedanceAnalysis::compute (signal, signal, signal.size(), 48000.0, rRef);
        ASSERT_FALSE (curve.ohms.empty());
        for (size_t i = 0; i < curve.ohms.size(); ++i)
        {
            ASSERT_NEAR (curve.ohms[i], rRef, 1e-4f * rRef);
            ASSERT_NEAR (curve.phaseDeg[i], 0.0f, 1e-3f);
        }
        const auto text = ImpedanceAnalysis::resultText (ImpedanceAnalysis::figures (curve));
        // A constant curve has no peak, so the text reports no resonance but still gives Z_min,
        // here the reference itself.
        EXPECT_EQ (text, k ("Fs: 측정 범위 안에 공진 없음") + "  |  Z_min = " + juce::String (rRef, 1) + " Ohm");
    }
}

TEST (ImpedancePanel, ResonanceSearchRules)
{
    // A bump 10 % above the floor is no resonance; one 50 % above is.
    std::vector<float> flat (400, 6.0f);
    auto small = flat, large = flat;
    for (int i = 150; i < 250; ++i)
    {
        // Half a sine wave that reaches 1 at index 200. On the 6 ohm floor the small bump peaks at
        // 6.6 ohms and the large one at 9.
        const float shape = std::sin ((float) (i - 150) / 100.0f * juce::MathConstants<float>::pi);
        small[(size_t) i] += 0.6f * shape;
        large[(size_t) i] += 3.0f * shape;
    }
    EXPECT_FALSE (ImpedanceAnalysis::figures (curveFrom (small)).hasResonance);
    const auto found = ImpedanceAnalysis::figures (curveFrom (large));
    ASSERT_TRUE (found.hasResonance);
    EXPECT_FLOAT_EQ (found.resonanceHz, curveFrom (large).freqHz[200]);
    EXPECT_FLOAT_EQ (found.minimumOhms, 6.0f);

    // Two equal peaks: the lower frequency.
    auto twin = flat;
    for (int i = 0; i < 60; ++i)
    {
        const float shape = std::sin ((float) i / 60.0f * juce::MathConstants<float>::pi) * 4.0f;
        // Both peaks reach 10 ohms, at indices 90 and 290, or about 95 Hz and 2990 Hz.
        twin[(size_t) (60 + i)] += shape;
        twin[(size_t) (260 + i)] += shape;
    }
    const auto twins = ImpedanceAnalysis::figures (curveFrom (twin));
    ASSERT_TRUE (twins.hasResonance);
    EXPECT_FLOAT_EQ (twins.resonanceHz, curveFrom (twin).freqHz[90]);

    // Fewer than 16 points: no search.
    EXPECT_FALSE (ImpedanceAnalysis::figures (curveFrom (std::vector<float> (15, 6.0f))).hasResonance);
    EXPECT_EQ (ImpedanceAnalysis::resultText ({ true, 62.5f, 6.3f }), "Fs = 62.5 Hz  |  Z_min = 6.3 Ohm");
}

TEST (ImpedancePanel, NoInputTimesOutWithAMessage)
{
    EngineOnCar car (jigScenario());
    ImpedancePanel panel (car.engine);
    double clock = 0.0;
    // The panel reads the test's variable by reference, so assigning to clock moves its time. It
    // has to be in place before the start, which then counts from 0.
    panel.nowMs = [&clock] { return clock; };

    panel.startMeasurement();   // the device is never pumped: nothing arrives
    ASSERT_TRUE (panel.isMeasuring());
    // 2300 ms is the 2 s sweep plus the 0.3 s tail. The panel waits about 2 s beyond that, so it
    // must still be running at 4200 ms and have given up at 4400 ms.
    clock = 2300.0 + 1900.0;
    panel.timerCallback();
    EXPECT_TRUE (panel.isMeasuring());
    clock = 2300.0 + 2100.0;
    panel.timerCallback();
    EXPECT_FALSE (panel.isMeasuring());
    EXPECT_EQ (panel.getStatusText(), k ("입력 신호가 없어 측정 시간이 초과되었습니다 -- 입력 장치와 채널을 확인하세요"));
    EXPECT_TRUE (panel.getResultText().isEmpty());
}

TEST (ImpedancePanel, SweepFollowsTheOpenDevicesRate)
{
    auto setup = [] (double rate)
    {
        EngineOnCar car (jigScenario());
        auto conf = car.engine.deviceManager.getAudioDeviceSetup();
        conf.sampleRate = rate;
        // setAudioDeviceSetup returns an error text, which is empty on success. Without this check
        // a refused rate would look like a fault of the panel.
        EXPECT_EQ (car.engine.deviceManager.setAudioDeviceSetup (conf, true), juce::String());
        ImpedancePanel panel (car.engine);
        panel.startMeasurement();
        const double used = panel.getSampleRate();
        panel.computeImpedance();
        return used;
    };
    EXPECT_EQ (setup (96000.0), 96000.0);
    EXPECT_EQ (setup (44100.0), 44100.0);

    // With no device open there is no rate to follow, and the panel falls back to 48 kHz.
    // Computing with nothing recorded must give a message and not a result.
    AudioEngine noDevice;
    ImpedancePanel panel (noDevice);
    panel.startMeasurement();
    EXPECT_EQ (panel.getSampleRate(), 48000.0);
    panel.computeImpedance();
    EXPECT_EQ (panel.getStatusText(), k ("입력 신호가 녹음되지 않았습니다 -- 입력 장치와 채널을 확인하세요"));
}

TEST (ImpedancePanel, StopEarlyAndLeavingComputeFromWhatWasRecorded)
{
    EngineOnCar car (jigScenario());
    ImpedancePanel panel (car.engine);
    panel.stopActivity();   // idle: nothing happens
    EXPECT_TRUE (panel.getStatusText().isEmpty());

    panel.startMeasurement();
    // Roughly half of the 2 s sweep, so the stop below has to compute from a partial recording.
    car.device().pump (94);  // about 1 s
    panel.stopActivity();
    EXPECT_FALSE (panel.isMeasuring());
    EXPECT_EQ (panel.getStatusText(), k ("완료"));
    EXPECT_NEAR ((double) panel.recordedSamples(), 48000.0, 1000.0);
}

TEST (ImpedanceDisplay, OhmAxisFollowsTheData)
{
    ImpedanceDisplay display;
    display.setSize (800, 400);

    struct Case { float largest; float top; float step; };
    // The top is the largest value plus a tenth: 40 gives 44, and 29 gives 31.9, which becomes 32.
    // The steps are an eighth of that, 5.5 and 4.
    for (const auto& c : { Case { 40.0f, 44.0f, 5.5f }, Case { 29.0f, 32.0f, 4.0f } })
    {
        display.setData ({ 20.0f, 1000.0f }, { 6.0f, c.largest }, { 0.0f, 0.0f });
        EXPECT_FLOAT_EQ (display.getMaxOhms(), c.top);
        EXPECT_FLOAT_EQ (ImpedanceDisplay::ohmStep (display.getMinOhms(), display.getMaxOhms()), c.step);
    }
    // With a step of 5.5 a whole value drops its decimal, while with a step of 0.5 even 2.0 keeps
    // it.
    EXPECT_EQ (ImpedanceDisplay::ohmLabel (11.0f, 5.5f), "11O");
    EXPECT_EQ (ImpedanceDisplay::ohmLabel (5.5f, 5.5f), "5.5O");
    // An eighth of 3 would be 0.375; the step comes out as 0.5.
    EXPECT_FLOAT_EQ (ImpedanceDisplay::ohmStep (0.0f, 3.0f), 0.5f);
    EXPECT_EQ (ImpedanceDisplay::ohmLabel (2.5f, 0.5f), "2.5O");
    EXPECT_EQ (ImpedanceDisplay::ohmLabel (2.0f, 0.5f), "2.0O");
}

TEST (ImpedancePanel, PictureAfterAMeasurement)
{
    // Declared before the panel so that it outlives it, since components use the default look and
    // feel through a pointer.
    SorvexLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    EngineOnCar car (jigScenario());
    ImpedancePanel panel (car.engine);
    for (auto size : { juce::Point<int> (1440, 900), juce::Point<int> (760, 480) })
    {
        panel.setSize (size.x, size.y);
        // Only the first size runs a measurement; the second draws the same data in the smaller
        // layout.
        if (! panel.getDisplay().hasData())
            measure (panel, car);
        const auto image = panel.createComponentSnapshot (panel.getLocalBounds());
        EXPECT_TRUE (saveToGallery (image, "impedance-" + juce::String (size.x) + ".png"));
    }
    // The default is global to the process, so it is reset before the local object goes away and
    // later tests would find a dangling pointer.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
