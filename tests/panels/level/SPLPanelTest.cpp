#include "panels/level/SPLPanel.h"

#include "dsp/CurveFunctions.h"
#include "support/EngineOnCar.h"
#include "ui/Theme.h"
#include "ui/WidgetTestSupport.h"

#include <cmath>

namespace
{
    juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }

    /** Runs the car and the panel's 200 ms tick (19 blocks of 512 at 48 kHz) @p ticks times. */
    void run (EngineOnCar& car, SPLPanel& panel, int ticks)
    {
        for (int i = 0; i < ticks; ++i)
        {
            car.device().pump (19);
            panel.timerCallback();
        }
    }

    /** Only the cabin's pink background noise at @p noiseDbfs reaches the microphone. */
    SimulatedCarScenario noiseOnly (double noiseDbfs)
    {
        auto scenario = SimulatedCarScenario::anechoic();
        for (auto& speaker : scenario.speakers)
            speaker.connected = false;
        scenario.noiseDbfs = noiseDbfs;
        return scenario;
    }
}

using SPLPanelTest = WidgetTest;

// A response that follows its target scores 100; a known step between them costs what
// the score's definition says: 100 - 8.333 x the spread of the 21 band differences.
TEST_F (SPLPanelTest, ScoreOfAResponseAgainstItsTarget)
{
    AudioEngine engine;
    SPLPanel panel (engine);
    panel.smoothingBox.setSelectedId (5, juce::sendNotificationSync);
    panel.measuredDbfs = -20.0f;

    // Pink noise as the bins see it (-10 dB per decade) against a flat target: 100, but
    // for the few whole bins that make up the lowest third-octave bands.
    std::vector<float> pink (8193);
    for (size_t k = 0; k < pink.size(); ++k)
        pink[k] = -30.0f - 10.0f * std::log10 ((float) std::max<size_t> (k, 1) * 24000.0f / 8192.0f);
    panel.setTargetCurve ({ 20.0f, 20000.0f }, { 4.0f, 4.0f });
    panel.showSpectrum (pink);
    EXPECT_NEAR (panel.score, 100.0f, 0.2f);
    EXPECT_EQ (panel.statusLabel.getText(), utf8 ("Harman 점수: ") + juce::String ((int) panel.score) + " / 100");

    // 6 dB more in the target's ten bands above 1 kHz: the differences split 11 to 10, a
    // spread of sqrt (11 x 10 / 21²) x 6 = 2.997 dB, so the score is 75.03.
    panel.setTargetCurve ({ 20.0f, 1050.0f, 1100.0f, 20000.0f }, { 0.0f, 0.0f, 6.0f, 6.0f });
    EXPECT_NEAR (panel.calcHarmanScore (panel.displaySpectrum), 100.0 - 8.333333 * std::sqrt (110.0 / 441.0) * 6.0, 0.2);

    // With a band width the curve is the band power, already flat for pink noise: the same
    // scores without the tilt.
    panel.smoothingBox.setSelectedId (2, juce::sendNotificationSync);
    panel.displaySpectrum.clear();
    panel.showSpectrum (pink);
    EXPECT_NEAR (panel.displaySpectrum[(size_t) (125.0 / (24000.0 / 8192.0))], panel.displaySpectrum[(size_t) (8000.0 / (24000.0 / 8192.0))], 0.2f);
    EXPECT_NEAR (panel.calcHarmanScore (panel.displaySpectrum), 100.0 - 8.333333 * std::sqrt (110.0 / 441.0) * 6.0, 0.3);
    panel.setTargetCurve ({ 20.0f, 20000.0f }, { 4.0f, 4.0f });
    EXPECT_NEAR (panel.calcHarmanScore (panel.displaySpectrum), 100.0f, 0.3f);
}

// The same on the simulated car: pink noise from a full-range speaker in a free field
// nearly matches a flat target, and the step costs what the definition allows: the
// spread of the sum lies within the step's spread plus or minus the measured one.
TEST_F (SPLPanelTest, ScoreOnTheSimulatedCar)
{
    EngineOnCar car (oneSpeaker (48));
    car.engine.setNoiseSeed (11);
    SPLPanel panel (car.engine);
    panel.stopTimer();
    panel.setTargetCurve ({ 20.0f, 20000.0f }, { 0.0f, 0.0f });
    panel.volumeSlider.setValue (60.0, juce::sendNotificationSync);
    panel.start();
    run (car, panel, 25);
    ASSERT_TRUE (panel.gauge->hasScore);
    const float flat = panel.score;
    EXPECT_GT (flat, 95.0f);

    panel.setTargetCurve ({ 20.0f, 1050.0f, 1100.0f, 20000.0f }, { 0.0f, 0.0f, 6.0f, 6.0f });
    const double measuredSpread = (100.0 - flat) / 8.333333;
    const double stepSpread = std::sqrt (110.0 / 441.0) * 6.0;
    const double stepped = panel.calcHarmanScore (panel.displaySpectrum);
    EXPECT_GE (stepped, 100.0 - 8.333333 * (stepSpread + measuredSpread) - 1e-3);
    EXPECT_LE (stepped, 100.0 - 8.333333 * (stepSpread - measuredSpread) + 1e-3);

    // The next tick draws the target where the score compares it: over the score's 21
    // bands the shown curve lies on the drawn target on average.
    run (car, panel, 1);
    ASSERT_TRUE (panel.display->targetVisible);
    const auto drawnGap = [&]
    {
        const double binHz = 24000.0 / (double) (panel.displaySpectrum.size() - 1);
        double sum = 0.0;
        for (int i = 0; i < 21; ++i)
        {
            const auto fc = (float) (1000.0 * std::pow (2.0, (i - 10) / 3.0));
            sum += bandLevelDb (panel.displaySpectrum, binHz, fc, 1.0f / 3.0f)
                 - interpolateCurve (panel.display->targetHz, panel.display->targetDb, fc);
        }
        return sum / 21.0;
    };
    EXPECT_NEAR (drawnGap(), 0.0, 0.01);
    EXPECT_NEAR (panel.targetLevelSlider.getValue(), juce::jlimit (-60.0f, 15.0f, panel.scoredTargetLevel()), 0.05);

    // Moved by hand it stays where it was put; "맞춤" brings it back and it follows again.
    panel.targetLevelSlider.onDragStart();
    panel.targetLevelSlider.setValue (-50.0, juce::sendNotificationSync);
    run (car, panel, 2);
    EXPECT_FLOAT_EQ (panel.display->targetDb[2], 6.0f - 0.0f + -50.0f);
    panel.fitButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    run (car, panel, 1);
    EXPECT_NEAR (drawnGap(), 0.0, 0.01);
    panel.stopActivity();
}

TEST_F (SPLPanelTest, LevelReadsTheNoiseAndTheCalibration)
{
    EngineOnCar car (noiseOnly (-30.0));
    SPLPanel panel (car.engine);
    panel.stopTimer();
    EXPECT_EQ (panel.levelLabel.getText(), utf8 ("마이크: -- dBFS"));
    EXPECT_EQ (panel.calLabel.getText(), utf8 ("보정 안 됨"));

    panel.setCalibration (100.0f, true);
    EXPECT_EQ (panel.calLabel.getText(), utf8 ("보정 오프셋: 100.0 dB  (기준 레벨)"));
    EXPECT_EQ (panel.calLabel.findColour (juce::Label::textColourId), Theme::good);

    panel.start();
    run (car, panel, 10);
    EXPECT_NEAR (panel.measuredDbfs, -30.0f, 0.6f);   // one second of pink noise
    const float spl = panel.measuredDbfs + 100.0f;
    EXPECT_EQ (panel.levelLabel.getText(), "SPL: " + juce::String (spl, 1) + " dBSPL  ("
                                               + juce::String (panel.measuredDbfs, 1) + " dBFS)");
    EXPECT_TRUE (panel.gauge->hasScore);

    // The calibrate button: the reference level minus what was measured.
    panel.refSlider.setValue (94.0, juce::sendNotificationSync);
    panel.calibrate();
    EXPECT_NEAR (panel.calOffsetDb, 94.0f - panel.measuredDbfs, 1e-4f);
    EXPECT_EQ (panel.calLabel.getText(), utf8 ("보정 오프셋: ") + juce::String (panel.calOffsetDb, 1) + " dB");

    panel.setCalibration (7.0f, false);
    EXPECT_EQ (panel.calOffsetDb, 0.0f);
    EXPECT_EQ (panel.calLabel.getText(), utf8 ("보정 안 됨"));
    panel.stopActivity();
}

// The run switches the live EQ and the crossover preview off and puts them back as they
// were: when stopped, when the panel is left, and when the device stops under it.
TEST_F (SPLPanelTest, EngineSwitchesComeBackHoweverTheRunEnds)
{
    EngineOnCar car (oneSpeaker (48));
    SPLPanel panel (car.engine);
    auto& engine = car.engine;

    const std::pair<bool, bool> states[] { { true, false }, { false, true }, { false, false } };
    for (const auto& [eq, xover] : states)
    {
        engine.liveEqEnabled = eq;
        engine.crossoverEnabled = xover;
        panel.start();
        EXPECT_FALSE (engine.liveEqEnabled.load());
        EXPECT_FALSE (engine.crossoverEnabled.load());
        EXPECT_TRUE (engine.outputEnabled.load());
        EXPECT_EQ (panel.startButton.getButtonText(), utf8 ("중지"));
        panel.stopActivity();   // the start button and leaving the panel both come here
        EXPECT_EQ (engine.liveEqEnabled.load(), eq);
        EXPECT_EQ (engine.crossoverEnabled.load(), xover);
        EXPECT_FALSE (engine.outputEnabled.load());
        EXPECT_EQ (panel.startButton.getButtonText(), utf8 ("시작"));
    }

    // The device closes in the middle of a run.
    engine.liveEqEnabled = true;
    panel.start();
    engine.deviceManager.closeAudioDevice();
    EXPECT_TRUE (MessagePump::until ([&] { return ! panel.running; }));
    EXPECT_TRUE (engine.liveEqEnabled.load());
    EXPECT_FALSE (panel.isTimerRunning());

    // A stop of our own leaves no stale post that ends the next run.
    engine.deviceManager.restartLastAudioDevice();
    panel.start();
    panel.stopActivity();
    panel.start();
    MessagePump::flush();
    EXPECT_TRUE (panel.running);
    panel.stopActivity();
}

TEST_F (SPLPanelTest, ControlsAndTheDefaultTarget)
{
    AudioEngine engine;
    SPLPanel panel (engine);
    // 25 % on the square law: -24.1 dB.
    EXPECT_EQ (panel.volumeSlider.getValue(), 25.0);
    EXPECT_NEAR (engine.outputGain.load(), 0.0625f, 1e-6f);
    EXPECT_EQ (panel.refLabel.getText(), utf8 ("기준 SPL: 94.0 dBSPL"));
    EXPECT_EQ (panel.targetLevelLabel.getText(), utf8 ("목표 레벨: -10.0 dB"));

    // Flat to 2 kHz, then -3 dB per octave.
    EXPECT_EQ (SPLPanel::defaultTargetDb (100.0f), 0.0f);
    EXPECT_EQ (SPLPanel::defaultTargetDb (2000.0f), 0.0f);
    EXPECT_NEAR (SPLPanel::defaultTargetDb (8000.0f), -6.0f, 1e-5f);
    EXPECT_EQ (SPLPanel::defaultTargetDb (0.0f), 0.0f);

    // Lengths that differ count as no target.
    panel.setTargetCurve ({ 100.0f, 1000.0f }, { 3.0f });
    EXPECT_FALSE (panel.hasTarget());
    EXPECT_NEAR (panel.targetAt (8000.0f), -6.0f, 1e-5f);

    // The fit button without a spectrum does nothing; with one it moves the drawn target
    // to the curve's level at 1 kHz.
    panel.fitTargetLevel();
    EXPECT_EQ (panel.targetLevelSlider.getValue(), -10.0);
    panel.smoothingBox.setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (panel.smoothingOctaves, 0.0f);
    panel.showSpectrum (std::vector<float> (8193, -23.44f));

    // Nothing measured yet (-120 dBFS): no score, and a warning.
    EXPECT_FALSE (panel.gauge->hasScore);
    EXPECT_EQ (panel.score, 0.0f);
    EXPECT_EQ (panel.statusLabel.getText(), utf8 ("신호가 너무 작습니다 (-120.0 dBFS) — 볼륨을 올리세요"));
    EXPECT_EQ (panel.statusLabel.findColour (juce::Label::textColourId), Theme::caution);
    // Fitted where the score lays the default target over it: the bins' level with the
    // pink tilt (0 on average over the 21 bands) above the target's mean, −28/21 dB.
    panel.fitTargetLevel();
    EXPECT_NEAR (panel.targetLevelSlider.getValue(), -22.1, 1e-9);
    EXPECT_EQ (panel.targetLevelLabel.getText(), utf8 ("목표 레벨: -22.1 dB"));

    // Time smoothing in power: each new spectrum counts 0.2.
    panel.showSpectrum (std::vector<float> (8193, -13.44f));
    EXPECT_NEAR (panel.displaySpectrum[100], 10.0 * std::log10 (0.2 * std::pow (10.0, -1.344) + 0.8 * std::pow (10.0, -2.344)), 1e-4);
}
