/*
 * Checks the sound level meter by calling its audio callback directly with synthetic microphone
 * blocks, then reading back the level, its text, the offsets and the output channels. Level tests
 * follow one path: feed() pushes samples, updateLevel() turns the newest ones into a reading, and
 * calibrate() sets the offset that makes the present input read 94 dB. The averaging test skips
 * audio and hands spectra straight to the meter. The last test calibrates in the same direct way,
 * then lets a simulated car device drive the meter.
 */
#include "engine/SoundLevelMeter.h"

#include "../support/EngineOnCar.h"
#include "engine/AudioEngine.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    /** Runs the meter's callback on one microphone input and @p numOutputs outputs. */
    std::vector<std::vector<float>> feed (SoundLevelMeter& meter, const std::vector<float>& mic, int numOutputs = 2,
                                          int block = 480)
    {
        // Outputs start at 7.0 so that a channel the callback leaves unwritten cannot pass for
        // silence.
        std::vector<std::vector<float>> outs ((size_t) numOutputs, std::vector<float> (mic.size(), 7.0f));
        for (size_t start = 0; start < mic.size(); start += (size_t) block)
        {
            // The last block may be shorter: 22050 samples in blocks of 480 make 45 full blocks
            // and one of 450.
            const int n = (int) std::min ((size_t) block, mic.size() - start);
            const float* ins[] { mic.data() + start };
            std::vector<float*> o;
            for (auto& c : outs)
                o.push_back (c.data() + start);
            meter.audioDeviceIOCallbackWithContext (ins, 1, o.data(), numOutputs, n, {});
        }
        return outs;
    }

    std::vector<float> sine (double hz, double fs, int length, float amplitude = 1.0f)
    {
        std::vector<float> x ((size_t) length);
        for (int i = 0; i < length; ++i)
            x[(size_t) i] = amplitude * (float) std::sin (2.0 * pi * hz * i / fs);
        return x;
    }
}

TEST (SoundLevelMeter, FullScaleSineReadsMinusThreeWithEveryWeightingAndCalibratesTo94)
{
    AudioEngine engine;
    for (double fs : { 44100.0, 48000.0, 96000.0 })
        for (int w : { 0, 1, 2 })
        {
            // A new meter for each combination, so no offset or filter state carries over from the
            // previous one.
            SoundLevelMeter meter (engine);
            meter.prepare (fs, 512);
            meter.weighting = w;
            // Half a second is ten level windows, so the start of the sine has left the window by
            // the time it is read. At 1 kHz the A and C curves are at 0 dB, so one expected level
            // serves all three weightings.
            feed (meter, sine (1000.0, fs, (int) fs / 2));
            SCOPED_TRACE (testing::Message() << "fs " << fs << " weighting " << w);
            EXPECT_NEAR (meter.updateLevel(), -3.01f, 0.02f);
            // Uncalibrated: relative to full scale, never dB(A) (or Z, C) as if it were SPL.
            EXPECT_EQ (meter.levelText(), juce::String ("-3.0") + (w == 0 ? " dBFS (Z)" : w == 1 ? " dBFS (A)" : " dBFS (C)"));

            meter.calibrate();
            // 94 - (-3.01) = 97.01.
            EXPECT_NEAR (meter.levelOffsetDb, 97.01f, 0.02f);
            EXPECT_NEAR (meter.updateLevel(), 94.0f, 1e-3f);
            EXPECT_EQ (meter.levelText(), juce::String ("94.0") + (w == 0 ? " dB(Z)" : w == 1 ? " dB(A)" : " dB(C)"));
            const float offset = meter.levelOffsetDb;
            meter.calibrate();   // the same input again changes nothing
            EXPECT_NEAR (meter.levelOffsetDb, offset, 1e-4f);
            EXPECT_EQ (meter.magnitudeOffsetDb, meter.levelOffsetDb);
        }
}

TEST (SoundLevelMeter, SilenceAndTheReferenceCalibration)
{
    AudioEngine engine;
    SoundLevelMeter meter (engine);
    EXPECT_EQ (meter.currentLevelDb, 0.0f);   // the AUTO context's value before any run
    meter.updateLevel();
    // No weighting has been set here, so the (A) also pins the default. The next check shows that
    // the text follows a changed weighting without another updateLevel().
    EXPECT_EQ (meter.levelText(), "-200.0 dBFS (A)");
    meter.weighting = 2;
    EXPECT_EQ (meter.levelText(), "-200.0 dBFS (C)");

    meter.setCalibration (12.5f, true);
    EXPECT_FLOAT_EQ (meter.levelOffsetDb, 12.5f);
    EXPECT_FLOAT_EQ (meter.magnitudeOffsetDb, 12.5f);
    // The offset is added to the silence floor as well: -200 + 12.5 = -187.5.
    EXPECT_NEAR (meter.updateLevel(), -187.5f, 1e-3f);
    // With false the value passed is ignored and both offsets return to zero.
    meter.setCalibration (12.5f, false);
    EXPECT_EQ (meter.levelOffsetDb, 0.0f);
    EXPECT_EQ (meter.magnitudeOffsetDb, 0.0f);
}

TEST (SoundLevelMeter, LevelWindowAndAveragingConstants)
{
    // The window is 50 ms, 0.05 * 48000 = 2400; at 5 MHz that would be 250000 samples, so the ring
    // size limits it.
    EXPECT_EQ (SoundLevelMeter::levelWindow (48000.0), 2400);
    EXPECT_EQ (SoundLevelMeter::levelWindow (44100.0), 2205);
    EXPECT_EQ (SoundLevelMeter::levelWindow (96000.0), 4800);
    EXPECT_EQ (SoundLevelMeter::levelWindow (192000.0), 9600);
    EXPECT_EQ (SoundLevelMeter::levelWindow (5.0e6), SoundLevelMeter::ringSize);

    // alpha = 1 - exp (-2 pi fc / 15) for a tick of 1/15 s.
    const float alphas[] { 0.0994f, 0.1890f, 0.3422f, 0.0994f, 0.0994f, 0.0994f };
    const int frames[] { 4, 8, 16, 32, 64, 100 };
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_NEAR (SoundLevelMeter::lpfAlpha (SoundLevelMeter::averagingTimes[i].cutoffHz), alphas[i], 1e-4f);
        EXPECT_EQ (SoundLevelMeter::averagingTimes[i].frames, frames[i]);
    }
    // Alpha is held between 0.01 and 0.99, so the average neither freezes nor drops its past
    // entirely.
    EXPECT_FLOAT_EQ (SoundLevelMeter::lpfAlpha (100.0f), 0.99f);
    EXPECT_FLOAT_EQ (SoundLevelMeter::lpfAlpha (0.0f), 0.01f);
}

TEST (SoundLevelMeter, SpectrumAveraging)
{
    AudioEngine engine;
    SoundLevelMeter meter (engine);
    auto frame = [] (float v) { return std::vector<float> (8, v); };

    // LPF: the first spectrum is shown unchanged, then each moves it by alpha.
    meter.setAveraging (SoundLevelMeter::lpf, 2);
    meter.averageSpectrum (frame (-40.0f));
    EXPECT_EQ (meter.displaySpectrum, frame (-40.0f));
    meter.averageSpectrum (frame (-20.0f));
    // Entry 2 has alpha 0.3422, so a step from -40 to -20 dB moves the display to about -33.16.
    EXPECT_NEAR (meter.displaySpectrum[3], -40.0f + 0.3422f * 20.0f, 1e-3f);

    // FIFO "0.25Hz/4": after ten spectra the mean of the last four.
    meter.setAveraging (SoundLevelMeter::fifo, 0);
    for (int i = 1; i <= 10; ++i)
        meter.averageSpectrum (frame ((float) -i));
    // The mean is taken over the dB values themselves, not over powers: -34 / 4 = -8.5.
    EXPECT_FLOAT_EQ (meter.displaySpectrum[0], -(7.0f + 8.0f + 9.0f + 10.0f) / 4.0f);

    meter.setAveraging (SoundLevelMeter::off, 0);
    meter.averageSpectrum (frame (-3.0f));
    EXPECT_EQ (meter.displaySpectrum, frame (-3.0f));
}

TEST (SoundLevelMeter, GeneratorOutputsAndLongBlocks)
{
    AudioEngine engine;
    SoundLevelMeter meter (engine);
    meter.prepare (48000.0, 256);
    const std::vector<float> silence (3000, 0.0f);   // longer than the buffers: taken in pieces

    // The whole signal goes in as one callback of 3000 samples, although the meter was prepared
    // for 256.
    auto outs = feed (meter, silence, 2, 3000);
    for (auto& c : outs)
        EXPECT_EQ (*std::max_element (c.begin(), c.end()), 0.0f);

    meter.generatorOn = true;
    outs = feed (meter, silence, 2, 3000);
    EXPECT_EQ (outs[0], outs[1]);
    EXPECT_GT (*std::max_element (outs[0].begin(), outs[0].end()), 0.01f);

    // Output channels count from zero, so 1 selects the second output and the first must fall
    // silent.
    meter.outputChannel = 1;
    outs = feed (meter, silence, 2, 3000);
    EXPECT_EQ (*std::max_element (outs[0].begin(), outs[0].end()), 0.0f);
    EXPECT_GT (*std::max_element (outs[1].begin(), outs[1].end()), 0.01f);

    meter.outputChannel = 7;   // output 8 on a two-output device: silence
    outs = feed (meter, silence, 2, 3000);
    for (auto& c : outs)
        EXPECT_EQ (*std::max_element (c.begin(), c.end()), 0.0f);

    meter.setReferenceGainDb (0.0f);
    EXPECT_FLOAT_EQ (meter.referenceScale.load(), 1.0f);
    meter.setReferenceGainDb (-40.0f);
    EXPECT_NEAR (meter.referenceScale.load(), 0.01f, 1e-7f);
}

TEST (SoundLevelMeter, PinkNoiseOnTheSimulatedCarReadsItsLevelAfterCalibration)
{
    // No speaker, only the cabin's pink background noise at -30 dBFS at the microphone.
    auto scenario = SimulatedCarScenario::anechoic();
    for (auto& speaker : scenario.speakers)
        speaker.connected = false;
    scenario.noiseDbfs = -30.0;
    EngineOnCar car (scenario);

    SoundLevelMeter meter (car.engine);
    // Z weighting leaves the pink spectrum unshaped; the default A would change its level.
    meter.weighting = 0;
    // A 94 dB SPL calibrator that reaches the input at full scale (-3.01 dBFS RMS).
    feed (meter, sine (1000.0, 48000.0, 24000));
    meter.updateLevel();
    meter.calibrate();

    meter.start();
    // 40 blocks of 512 samples push the calibration sine out of the 2400-sample window before
    // measuring starts.
    car.device().pump (40);
    double power = 0.0;
    const int windows = 200;
    for (int i = 0; i < windows; ++i)
    {
        car.device().pump (5);   // 2560 samples: one fresh level window each time
        // Taking off the 97.01 offset returns to dBFS. Powers are averaged instead of decibels,
        // because the mean of fluctuating dB readings lies below the true level.
        power += std::pow (10.0, (meter.updateLevel() - 97.01) / 10.0);
    }
    meter.stop();
    EXPECT_NEAR (10.0 * std::log10 (power / windows) + 97.01, 97.01 - 30.0, 0.3);
}
