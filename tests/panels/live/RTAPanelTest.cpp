#include "panels/live/LiveEQPanel.h"
#include "panels/live/RTAPanel.h"
#include "engine/PinkNoise.h"
#include "dsp/Biquad.h"
#include "dsp/RbjCookbook.h"
#include "panels/live/RtaAnalysis.h"
#include "support/EngineOnCar.h"
#include "ui/Theme.h"
#include "ui/WidgetTestSupport.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double fs = 48000.0;
    constexpr double pi = 3.14159265358979323846;

    juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }

    struct AnimationsOff
    {
        AnimationsOff() { animationsEnabled = false; }
        ~AnimationsOff() { animationsEnabled = true; }
    };

    /** Fills the engine's input analyser with a tone of @p rmsDb dBFS at @p hz. */
    void hearTone (AudioEngine& engine, double hz, double rmsDb)
    {
        const double amplitude = std::sqrt (2.0) * std::pow (10.0, rmsDb / 20.0);
        std::vector<float> block (16384);
        for (size_t t = 0; t < block.size(); ++t)
            block[t] = (float) (amplitude * std::sin (2.0 * pi * hz * (double) t / fs));
        engine.inputAnalyser->push (block.data(), (int) block.size());
    }

    /** Every child's bounds, to check a layout. */
    std::vector<juce::Rectangle<int>> childBounds (juce::Component& c)
    {
        std::vector<juce::Rectangle<int>> r;
        for (auto* child : c.getChildren())
            r.push_back (child->getBounds());
        return r;
    }
}

class RTAPanelTest : public WidgetTest
{
protected:
    AnimationsOff off;
    AudioEngine engine;
};

TEST_F (RTAPanelTest, TickTurnsTheSpectrumIntoLevelsCurvesAndAColumn)
{
    RTAPanel panel (engine);
    panel.setSize (1440, 800);

    panel.timerCallback();
    EXPECT_TRUE (panel.displayCurve.empty()) << "no frame yet: nothing changes";
    EXPECT_EQ (panel.spectrogram.columnCount, 0);

    hearTone (engine, 1000.0, -20.0);
    panel.timerCallback();
    EXPECT_NEAR (panel.totalLevelDb, -20.0f, 0.05f);
    EXPECT_NEAR (panel.bandLevels[4], -20.0f, 0.05f);
    EXPECT_LT (panel.bandLevels[2], -80.0f);
    ASSERT_EQ (panel.displayCurve.size(), 480u);
    EXPECT_EQ (panel.chart.displayed, panel.displayCurve) << "animations off: the chart shows the frame as it is";
    EXPECT_EQ (panel.spectrogram.columnCount, 1);
    EXPECT_EQ (panel.levelHistory.values.size(), 1u);
    EXPECT_EQ (panel.ncRating, -1) << "not calibrated";

    // A 1/6-octave band holds the tone's whole power: it reads its RMS level, on a bin
    // or between two; without a band ("FFT") the bin reads the Hann window's peak,
    // 1.76 dB under the RMS level.
    const double onBin = 341.0 * fs / 16384.0;
    for (double hz : { onBin, onBin + 0.5 * fs / 16384.0 })
    {
        hearTone (engine, hz, -20.0);
        panel.timerCallback();
        EXPECT_NEAR (panel.currentCurve[341], -20.0, 0.05) << hz;
    }
    panel.smoothingChoice.setSelected (4, true);
    hearTone (engine, onBin, -20.0);
    panel.timerCallback();
    EXPECT_NEAR (panel.currentCurve[341], -20.0 + 10.0 * std::log10 (1.0 / 1.5), 0.02);
}

// Our pink-noise generator heard by the microphone: the averaged curve ("누적") reads the
// same from 31.5 Hz to 16 kHz within 0.5 dB in the third- and sixth-octave modes (the mean
// power of the bins, which the curve showed before, falls 27 dB over that range), and a
// flat target drawn over it lies on it.
TEST_F (RTAPanelTest, PinkNoiseReadsFlat)
{
    for (int choice : { 0, 1 })
    {
        RTAPanel panel (engine);
        panel.smoothingChoice.setSelected (choice, true);
        panel.averagingChoice.setSelected (2, true);
        panel.setTargetCurve ({ 20.0f, 20000.0f }, { 0.0f, 0.0f });

        juce::Random random (31 + choice);
        PinkNoise pink;
        std::vector<float> block (16384);
        for (int tick = 0; tick < 800; ++tick)
        {
            for (auto& v : block)
                v = 0.3f * pink.next (2.0 * random.nextDouble() - 1.0);
            engine.inputAnalyser->push (block.data(), (int) block.size());
            panel.timerCallback();
        }

        const auto& mean = panel.average.mean();
        ASSERT_EQ (mean.size(), 480u);
        const auto at = [&] (double hz) { return mean[(size_t) std::lround (479.0 * std::log10 (hz / 20.0) / 3.0)]; };
        for (int i = -15; i <= 12; ++i)
        {
            const double hz = 1000.0 * std::pow (10.0, i / 10.0);
            EXPECT_NEAR (at (hz), at (1000.0), 0.5) << "choice " << choice << " at " << hz << " Hz";
            EXPECT_NEAR (at (hz), panel.chart.target[(size_t) std::lround (479.0 * std::log10 (hz / 20.0) / 3.0)], 0.5) << hz;
        }
        EXPECT_LT (panel.deviation.rmsDb, 0.2f);
    }
}

TEST_F (RTAPanelTest, CalibrationFromAReferenceToneAndItsLimits)
{
    RTAPanel panel (engine);
    panel.startMeasurement();
    hearTone (engine, 1000.0, -30.0);
    panel.timerCallback();
    ASSERT_NEAR (panel.totalLevelDb, -30.0f, 0.05f);

    panel.calibrateFromReference();
    EXPECT_TRUE (panel.calibrated);
    EXPECT_NEAR (panel.splOffsetDb, 124.0f, 0.05f);
    EXPECT_EQ (panel.calibrationLabel.getText(), utf8 ("보정값 124.0 dB  (dB SPL)"));
    EXPECT_EQ (panel.rangeBox.getSelectedId(), 7);
    EXPECT_EQ (panel.chart.unitLabel, "dB SPL");
    EXPECT_EQ (panel.chart.dbMin, 20.0f);

    // Bands are now in dB SPL, the tone at 94 dB; the NC read-out follows the choice.
    panel.ncBox.setSelectedId (12, juce::sendNotificationSync);
    hearTone (engine, 1000.0, -30.0);
    panel.timerCallback();
    EXPECT_NEAR (panel.bandLevels[4], 94.0f, 0.1f);
    EXPECT_EQ (panel.ncRating, RtaAnalysis::ncAboveTable);
    EXPECT_EQ (panel.ncLabel.getText(), utf8 ("측정 NC: NC-65 초과"));
    EXPECT_EQ (panel.chart.bandLimits.size(), 8u);
    EXPECT_EQ (panel.chart.bandLevels.size(), 8u);
    panel.ncBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_TRUE (panel.chart.bandLimits.empty());

    // Clearing: an SPL range goes back to dBFS, a dBFS one stays.
    panel.rangeBox.setSelectedId (8, juce::sendNotificationSync);
    panel.calibrateFromReference();
    EXPECT_FALSE (panel.calibrated);
    EXPECT_EQ (panel.rangeBox.getSelectedId(), 1);
    EXPECT_EQ (panel.calibrationLabel.getText(), utf8 ("보정 안 됨 (dBFS)"));
    panel.rangeBox.setSelectedId (4, juce::sendNotificationSync);
    panel.setCalibration (false, 0.0f);
    EXPECT_EQ (panel.rangeBox.getSelectedId(), 4);

    // -80 dBFS is enough to calibrate, -80.1 is not.
    panel.totalLevelDb = -80.1f;
    panel.calibrateFromReference();
    EXPECT_FALSE (panel.calibrated);
    EXPECT_EQ (panel.calibrationLabel.getText(), utf8 ("기준 신호를 먼저 재생하세요 (입력 없음)"));
    panel.totalLevelDb = -80.0f;
    panel.calibrateFromReference();
    EXPECT_TRUE (panel.calibrated);

    panel.stopActivity();
    panel.setCalibration (false, 0.0f);
    panel.calibrateFromReference();
    EXPECT_FALSE (panel.calibrated) << "no measurement running";
}

// The average is the mean power of the frames the panel analysed, read at each point,
// band by band from 25 Hz up, for pink noise and for a subwoofer's band (pink noise behind
// a 25 Hz high-pass and an 80 Hz low-pass, 24 dB/oct each). Averaging each frame's
// points interpolated in dB read pink noise 0.6 dB and the subwoofer 0.7 dB low at 25 Hz.
TEST_F (RTAPanelTest, TheAverageIsTheFramesPowerMeanInEveryBand)
{
    const std::vector<RbjCookbook::Section> sub { RbjCookbook::butterworth (25.0, true, fs), RbjCookbook::butterworth (25.0, true, fs),
                                                  RbjCookbook::butterworth (80.0, false, fs), RbjCookbook::butterworth (80.0, false, fs) };
    for (const bool subwoofer : { false, true })
    {
        SCOPED_TRACE (subwoofer ? "subwoofer" : "pink noise");
        RTAPanel panel (engine);
        panel.averagingChoice.setSelected (2, true);

        constexpr int ticks = 300, block = 16384;
        juce::Random random (7);
        PinkNoise pink;
        std::vector<float> signal ((size_t) ticks * block);
        for (auto& v : signal)
            v = 0.3f * pink.next (2.0 * random.nextDouble() - 1.0);
        if (subwoofer)
            for (const auto& section : sub)
                section.run (signal);

        // The independent reading: each bin's power averaged over the frames the panel
        // analysed, then the power of the band around each point summed from those bins
        // (a bin covering half a bin either side, an edge inside it taking its share).
        std::vector<double> power;
        std::vector<float> frame;
        for (int tick = 0; tick < ticks; ++tick)
        {
            engine.inputAnalyser->push (signal.data() + (size_t) tick * block, block);
            panel.timerCallback();
            ASSERT_TRUE (engine.inputAnalyser->getSpectrum (frame));
            power.resize (frame.size(), 0.0);
            for (size_t k = 0; k < power.size(); ++k)
                power[k] += std::pow (10.0, frame[k] / 10.0) / ticks;
        }
        const double binHz = fs * 0.5 / (double) (power.size() - 1);
        const auto below = [&] (double position)
        {
            double sum = 0.0;
            for (size_t k = 0; k < power.size(); ++k)
                sum += power[k] * std::clamp (position - ((double) k - 0.5), 0.0, 1.0);
            return sum;
        };
        const double half = std::pow (2.0, panel.smoothingOctaves / 2.0);
        const auto& mean = panel.average.mean();
        ASSERT_EQ (mean.size(), 480u);
        for (const float centre : isoThirdOctaveCentres())
        {
            if (centre < 25.0f || (subwoofer && centre > 250.0f))
                continue;
            const int i = (int) std::lround (479.0 * std::log10 (centre / 20.0) / 3.0);
            const double at = RtaAnalysis::gridFrequency (i) / binHz;
            const double independent = 10.0 * std::log10 (below (at * half) - below (at / half));
            EXPECT_NEAR (mean[(size_t) i], independent, 0.02) << centre << " Hz";
        }
    }
}

TEST_F (RTAPanelTest, AveragingSnapshotsAndTarget)
{
    RTAPanel panel (engine);
    panel.averagingChoice.setSelected (1, true);
    for (double level : { -20.0, -30.0, -40.0 })
    {
        hearTone (engine, 1000.0, level);
        panel.timerCallback();
    }
    ASSERT_EQ (panel.average.frameCount(), 3u);
    // The tone's grid point: the mean power of its three readings (-20, -30, -40 dB).
    const int at1k = (int) std::lround (479.0 * std::log10 (1000.0 / 20.0) / 3.0);
    const float powerMean = 10.0f * std::log10 ((0.01f + 0.001f + 0.0001f) / 3.0f);
    EXPECT_NEAR (panel.average.mean()[(size_t) at1k], panel.displayCurve[(size_t) at1k] + (powerMean + 40.0f), 0.01f);
    EXPECT_EQ (panel.chart.average, panel.average.mean());

    panel.storeSnapshot (0);
    EXPECT_EQ (panel.snapshotA, panel.average.mean()) << "with averaging on, the snapshot is the average";
    EXPECT_EQ (panel.chart.snapshots[0], panel.snapshotA);

    panel.averagingChoice.setSelected (2, true);
    EXPECT_EQ (panel.average.frameCount(), 0u);
    EXPECT_TRUE (panel.chart.average.empty());
    EXPECT_EQ (panel.average.getLimit(), 100000);

    // A target makes the advice judge the curve; without one it asks for one.
    panel.updateAdvice();
    EXPECT_EQ (panel.adviceTarget, "target");
    EXPECT_TRUE (panel.adviceButton.isVisible());
    panel.setTargetCurve ({ 20.0f, 20000.0f }, { -40.0f, -40.0f });
    EXPECT_EQ (panel.targetCurve480.size(), 480u);
    EXPECT_TRUE (panel.deviation.has);
    EXPECT_TRUE (panel.chart.highlight.shown) << "the tone stands far above the flat target";
    EXPECT_EQ (panel.adviceTarget, "eq_recommend");

    // An empty snapshot source says so in the NC read-out.
    RTAPanel fresh (engine);
    fresh.storeSnapshot (1);
    EXPECT_EQ (fresh.ncLabel.getText(), utf8 ("먼저 측정을 시작하세요"));
    EXPECT_TRUE (fresh.snapshotB.empty());
}

TEST_F (RTAPanelTest, TargetIsFetchedOnceWhenShown)
{
    RTAPanel panel (engine);
    int asked = 0;
    panel.targetProvider = [&] (std::vector<float>& f, std::vector<float>& g) {
        ++asked;
        f = { 20.0f, 20000.0f };
        g = { 0.0f, 0.0f };
        return true;
    };
    panel.setVisible (false);
    panel.setVisible (true);
    EXPECT_EQ (asked, 1);
    EXPECT_EQ (panel.targetCurve480.size(), 480u);
    panel.setVisible (false);
    panel.setVisible (true);
    EXPECT_EQ (asked, 1) << "a target already held is not fetched again";

    juce::String opened;
    panel.onOpenPanel = [&] (const juce::String& key) { opened = key; };
    panel.adviceTarget = "spl";
    panel.adviceButton.triggerClick();
    MessagePump::flush();
    EXPECT_EQ (opened, "spl");
}

// The side column at the panel size of the smallest window left the results card 30 px,
// a title over nothing; now the next-step and quality cards give way until its two value
// tiles show, and a roomy panel keeps the full cards.
TEST_F (RTAPanelTest, SideColumnKeepsTheResultsReadable)
{
    struct Case { int rest, quality, results, nextStep; };
    for (const auto c : { Case { 600, 176, 244, 156 }, Case { 480, 176, 124, 156 }, Case { 386, 138, 124, 100 },
                          Case { 300, 128, 48, 100 }, Case { 100, 100, 0, 0 } })
    {
        const auto column = RTAPanel::sideColumn (c.rest);
        EXPECT_EQ (column.quality, c.quality) << c.rest;
        EXPECT_EQ (column.results, c.results) << c.rest;
        EXPECT_EQ (column.nextStep, c.nextStep) << c.rest;
    }

    RTAPanel panel (engine);
    panel.setSize (976, 488);   // the content area of the smallest window
    EXPECT_GE (panel.resultsCard.getHeight(), 124);
    EXPECT_EQ (panel.qualityCard.getBottom() + 12, panel.resultsCard.getY());
    EXPECT_EQ (panel.resultsCard.getBottom() + 12, panel.nextStepCard.getY());
    EXPECT_EQ (panel.nextStepCard.getBottom(), 488);
}

TEST_F (RTAPanelTest, ModeSwitchStopsAndLayoutFollowsTheWidth)
{
    RTAPanel panel (engine);
    panel.setSize (1440, 900);
    EXPECT_EQ (panel.qualityCard.getWidth(), 360);
    EXPECT_EQ (panel.qualityCard.getY(), 96);
    EXPECT_EQ (panel.nextStepCard.getBottom(), 900);
    panel.setSize (1100, 700);
    EXPECT_EQ (panel.qualityCard.getWidth(), 300);

    panel.startMeasurement();
    EXPECT_EQ (panel.startButton.getButtonText(), utf8 ("측정 중지"));
    panel.modeBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FALSE (panel.running);
    EXPECT_EQ (panel.startButton.getButtonText(), utf8 ("측정 시작"));
    EXPECT_TRUE (panel.transferDisplay->isVisible());
    EXPECT_FALSE (panel.chart.isVisible());
    EXPECT_FALSE (panel.ncLabel.isVisible());
    EXPECT_TRUE (panel.clearPeakButton.isVisible());
    EXPECT_FALSE (panel.adviceButton.isVisible());
    EXPECT_FALSE (panel.snrGauge.hasValue || panel.levelGauge.hasValue || panel.deviationGauge.hasValue);

    // "초기화" brings a zoomed chart back to the whole range and the chosen levels.
    panel.modeBox.setSelectedId (1, juce::sendNotificationSync);
    panel.rangeBox.setSelectedId (3, juce::sendNotificationSync);
    panel.chart.setSize (800, 400);
    panel.chart.mouseWheelMove (mouseAt (panel.chart, { 400.0f, 200.0f }), wheel (1.0f));
    panel.chart.mouseWheelMove (mouseAt (panel.chart, { 400.0f, 200.0f }, juce::ModifierKeys::shiftModifier), wheel (1.0f));
    ASSERT_GT (panel.chart.fMin, 20.0f);
    panel.resetViewButton.onClick();
    EXPECT_FLOAT_EQ (panel.chart.fMin, 20.0f);
    EXPECT_FLOAT_EQ (panel.chart.fMax, 20000.0f);
    EXPECT_FLOAT_EQ (panel.chart.dbMin, -80.0f);
    EXPECT_FLOAT_EQ (panel.chart.dbMax, 10.0f);

    for (auto size : { juce::Point<int> (40, 30), juce::Point<int> (300, 120), juce::Point<int> (0, 0) })
    {
        panel.setSize (size.x, size.y);
        for (const auto& r : childBounds (panel))
            EXPECT_TRUE (r.getWidth() >= 0 && r.getHeight() >= 0) << size.toString();
    }
}

TEST_F (RTAPanelTest, TransferModeSharesTheAnalyserWithTheLiveEq)
{
    auto scenario = SimulatedCarScenario::anechoic();
    EngineOnCar car (scenario);
    RTAPanel panel (car.engine);
    panel.modeBox.setSelectedId (2, juce::sendNotificationSync);
    panel.startMeasurement();
    ASSERT_TRUE (car.engine.outputEnabled.load());

    // The live EQ switches to its transfer-function view while the noise plays, so it
    // holds a user of the analyser too and reads every result.
    LiveEQPanel liveEq (car.engine);
    liveEq.transferButton.onClick();
    ASSERT_TRUE (liveEq.transferUserHeld);
    auto& tf = *car.engine.tfAnalyser;

    for (int round = 0; round < 2; ++round)
    {
        const auto before = tf.publishedSequence();
        for (int i = 0; i < 400 && tf.publishedSequence() == before; ++i)
        {
            const auto frames = tf.framesAnalysed.load();
            car.device().pump (16);
            for (int wait = 0; wait < 20000 && tf.framesAnalysed.load() == frames && tf.publishedSequence() == before; ++wait)
                std::this_thread::sleep_for (std::chrono::microseconds (250));
        }
        ASSERT_GT (tf.publishedSequence(), before);

        // Whichever panel reads first, the other still gets the result.
        if (round == 0)
            liveEq.timerCallback();
        panel.transferDisplay->curves[0].values.clear();
        panel.timerCallback();
        EXPECT_FALSE (panel.transferDisplay->curves[0].values.empty()) << round;
        EXPECT_FALSE (panel.phaseStrip->phaseDeg.empty());
        if (round == 1)
            liveEq.timerCallback();
        EXPECT_GT (liveEq.transferSeen, before) << round;   // the worker may publish again meanwhile
    }

    panel.setSize (1296, 682);
    writeGalleryImage (snapshot (panel), "rta-transfer.png");

    // Leaving the panel stops the noise and its user; the live EQ keeps the analyser on.
    panel.stopActivity();
    EXPECT_FALSE (car.engine.outputEnabled.load());
    EXPECT_TRUE (tf.enabled.load());
    liveEq.stopActivity();
}

TEST_F (RTAPanelTest, MeasuresTheSimulatedCarAndDrawsEveryPart)
{
    EngineOnCar car (SimulatedCarScenario::defaultCar());
    RTAPanel panel (car.engine);
    panel.setSize (1296, 682);   // the content area of a 1440 × 900 window
    panel.setTargetCurve ({ 20.0f, 200.0f, 1000.0f, 20000.0f }, { 6.0f, 0.0f, 0.0f, -6.0f });
    panel.setCalibration (true, 110.0f);
    panel.ncBox.setSelectedId (9, juce::sendNotificationSync);
    panel.peakHoldButton.triggerClick();
    MessagePump::flush();

    panel.startMeasurement();
    car.engine.setNoiseSeed (7);
    car.engine.startOutput (1);
    for (int tick = 0; tick < 20; ++tick)
    {
        car.device().pump (4);
        panel.timerCallback();
    }
    car.engine.stopOutput();
    for (int tick = 0; tick < 60; ++tick)   // long enough for the cabin's tail to leave the analyser
    {
        car.device().pump (4);
        panel.timerCallback();
    }

    // The scenario's pink noise stands far above its background noise (-78 dBFS).
    ASSERT_TRUE (panel.levelHistory.hasBackground);
    EXPECT_TRUE (panel.snrGauge.hasValue);
    EXPECT_TRUE (panel.levelGauge.hasValue);
    EXPECT_FALSE (panel.deviationGauge.hasValue) << "only the background is heard now";
    EXPECT_GT (panel.ncRating, 0);

    car.engine.startOutput (1);
    for (int tick = 0; tick < 20; ++tick)
    {
        car.device().pump (4);
        panel.timerCallback();
    }
    EXPECT_TRUE (panel.deviationGauge.hasValue);
    EXPECT_GT (panel.levelHistory.leqDb - panel.levelHistory.backgroundDb, 40.0f);
    EXPECT_NEAR (panel.levelHistory.backgroundDb, SimulatedCarScenario::defaultCar().noiseDbfs, 2.0)
        << "the background is the scenario's noise";

    writeGalleryImage (snapshot (panel), "rta-panel.png");
    panel.stopActivity();
    car.engine.stopOutput();

    panel.setSize (956, 482);    // and of the smallest window
    writeGalleryImage (snapshot (panel), "rta-panel-small.png");
}

// Started with nothing playing, the microphone hears the cabin's background noise alone: no
// deviation gauge, no highlight and no advice to correct it, only what to check; once pink
// noise plays the comparison with the target comes back. The quiet view goes to
// build/gallery for a look by eye.
TEST_F (RTAPanelTest, BackgroundNoiseAloneGetsNoAdvice)
{
    EngineOnCar car (SimulatedCarScenario::defaultCar());
    RTAPanel panel (car.engine);
    panel.setSize (1296, 682);
    panel.setTargetCurve ({ 20.0f, 200.0f, 1000.0f, 20000.0f }, { 6.0f, 0.0f, 0.0f, -6.0f });
    panel.startButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_TRUE (panel.running);

    for (int tick = 0; tick < 40; ++tick)
    {
        car.device().pump (4);
        panel.timerCallback();
    }
    EXPECT_TRUE (panel.snrGauge.hasValue);
    EXPECT_FALSE (panel.deviationGauge.hasValue);
    EXPECT_TRUE (panel.adviceText.startsWith (utf8 ("마이크에 배경 소음만 들려요"))) << panel.adviceText;
    EXPECT_FALSE (panel.adviceButton.isVisible());
    writeGalleryImage (snapshot (panel), "rta-background.png");

    car.engine.startOutput (1);
    for (int tick = 0; tick < 20; ++tick)
    {
        car.device().pump (4);
        panel.timerCallback();
    }
    EXPECT_TRUE (panel.deviationGauge.hasValue);
    EXPECT_FALSE (panel.adviceText.startsWith (utf8 ("마이크에 배경 소음만 들려요")));
    panel.stopActivity();
    car.engine.stopOutput();
}
