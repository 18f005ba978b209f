/*
 * Runs the imaging panel's left-then-right measurement on a simulated car and checks the verdict,
 * regions, failures, preview and drawing limits that follow. An ImageOnCar is built with a known
 * difference between its sides, the panel works on that car's engine, and measure() moves both
 * forward by hand, so results do not depend on the clock. The ImagingAnalysis tests skip the audio
 * and feed hand-made side results straight to the analysis functions. Panel state such as phase,
 * recording and regions is read, and at times set, directly.
 */
#include "panels/image/ImagingPanel.h"
#include "ImageOnCar.h"

#include "panels/image/ImageTexts.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using ImageTexts::korean;

    /** Runs the whole left-pause-right sequence: the device while a side records, timer ticks
        otherwise. Bounded, never timed. */
    void measure (ImageOnCar& car, ImagingPanel& panel, int seconds = 2)
    {
        // The item id is the number of seconds itself. It must be set before the start.
        panel.durationBox.setSelectedId (seconds, juce::dontSendNotification);
        panel.startMeasurement();
        // The bound turns a run that never reaches Idle into failed expectations in the caller
        // instead of a hung test.
        for (int round = 0; round < 100000 && panel.phase != ImagingPanel::Idle; ++round)
        {
            if (panel.recording.load())
                car.device().pump (8);
            else
                panel.timerCallback();
        }
    }

    // A valid side with the same level at every grid point, so a difference between two such sides
    // is exactly what the test puts in.
    Imaging::SideResult side (const std::vector<float>& grid, float levelDb, float arrivalMs)
    {
        Imaging::SideResult s;
        s.valid = true;
        s.failure = Imaging::Failure::none;
        s.smoothedDb.assign (grid.size(), levelDb);
        s.arrivalMs = arrivalMs;
        return s;
    }
}

// The image moves to the louder, earlier side by p = dt/0.7 − c/10 with the difference the
// car was built with: right 0.35 ms later and 3 dB quieter puts it at −0.8 (left).
TEST (ImagingPanel, PositionFollowsTheCarsLevelAndDelay)
{
    // A positive rightLaterMs delays the right speaker and pulls the image left. In the second
    // case the right is 0.14 ms early: 0.14 / 0.7 = +0.2, to the right.
    struct Case { double rightLaterMs, rightGainDb; float position; const char* headline; };
    const Case cases[] = {
        { 0.35, -3.0, -0.35f / 0.7f - 0.3f, "왼쪽으로 치우쳐 있습니다" },
        { -0.14, 0.0, 0.2f, "오른쪽으로 치우쳐 있습니다" },
        { 0.0, 0.0, 0.0f, "중앙 - 대시보드 정중앙에서 들립니다" },
    };
    for (const auto& c : cases)
    {
        ImageOnCar car (ImageOnCar::pair (c.rightLaterMs, c.rightGainDb));
        ImagingPanel panel (car.engine);
        measure (car, panel);

        ASSERT_TRUE (panel.left.valid && panel.right.valid) << c.rightLaterMs;
        // The arrival difference is left minus right, hence the opposite sign to rightLaterMs.
        EXPECT_NEAR (panel.left.arrivalMs - panel.right.arrivalMs, -c.rightLaterMs, 0.01);
        const auto verdict = panel.imagePosition();
        EXPECT_NEAR (verdict.position, c.position, 0.02) << c.rightLaterMs;
        EXPECT_EQ (verdict.headline, korean (c.headline));
        EXPECT_EQ (panel.statusLabel.getText(), korean ("측정 완료"));
        EXPECT_FALSE (panel.callbackRegistered);
    }
}

// A right speaker that is a midwoofer (55 Hz to 4 kHz) leaves the left side louder below and
// above its band and nowhere inside it.
TEST (ImagingPanel, RegionsLieWhereTheDriverBandsDiffer)
{
    ImageOnCar car (ImageOnCar::pair (0.0, 0.0, 2));
    ImagingPanel panel (car.engine);
    measure (car, panel);

    ASSERT_FALSE (panel.regions.empty());
    EXPECT_EQ (panel.selectedRegion, 0);
    bool coversTreble = false;
    for (const auto& r : panel.regions)
    {
        // The mean is left minus right, so a positive value means the left is louder.
        EXPECT_GT (r.meanDiffDb, 1.5f);
        EXPECT_TRUE (r.hiHz < 200.0f || r.loHz > 2000.0f) << r.loHz << " - " << r.hiHz;
        // 8 kHz lies an octave above the midwoofer's upper limit, so some region has to contain
        // it.
        coversTreble = coversTreble || (r.loHz <= 8000.0f && r.hiHz >= 8000.0f);
    }
    EXPECT_TRUE (coversTreble);

    // A finer grid re-smooths the stored spectra: no new measurement, regions again.
    panel.resolutionBox.setSelectedId (12, juce::sendNotificationSync);
    // Twelve points per octave over ten octaves.
    EXPECT_EQ (panel.frequencyGrid.size(), 120u);
    EXPECT_FALSE (panel.regions.empty());
}

// Failed sides say so: outputs the device does not have, a speaker that is not connected,
// and a microphone that never delivers.
TEST (ImagingPanel, FailuresAreReportedNotCompleted)
{
    {
        ImageOnCar car (ImageOnCar::pair (0.0, 0.0));
        ImagingPanel panel (car.engine);
        // Toggles count from 0: the right side moves from its default output 2 to output 3.
        panel.rightList.toggle (1)->setToggleState (false, juce::dontSendNotification);
        panel.rightList.toggle (2)->setToggleState (true, juce::dontSendNotification);   // output 3: nothing connected
        measure (car, panel);
        EXPECT_TRUE (panel.left.valid);
        EXPECT_FALSE (panel.right.valid);
        EXPECT_EQ (panel.right.failure, Imaging::Failure::noSweep);
        EXPECT_TRUE (panel.statusLabel.getText().startsWith (korean ("측정 실패: 오른쪽")));
        // One valid side is not enough for a verdict, so the headline stays at "not measured".
        EXPECT_EQ (panel.imagePosition().headline, korean ("측정 전"));
    }
    {
        ImageOnCar car (ImageOnCar::pair (0.0, 0.0));
        ImagingPanel panel (car.engine);
        // The panel has to exist before the device changes: its right side still has output index
        // 1 selected when only channel 0 is reopened.
        car.engine.deviceManager.closeAudioDevice();   // built with eight outputs, now none
        auto setup = car.engine.deviceManager.getAudioDeviceSetup();
        setup.outputChannels.clear();
        setup.outputChannels.setRange (0, 1, true);
        ASSERT_TRUE (car.engine.deviceManager.setAudioDeviceSetup (setup, true).isEmpty());
        measure (car, panel);
        EXPECT_EQ (panel.right.failure, Imaging::Failure::noOutputs);
        EXPECT_TRUE (panel.statusLabel.getText().contains (korean ("출력 채널이 장치에 없습니다")));
    }
    {
        ImageOnCar car (ImageOnCar::pair (0.0, 0.0), false);
        ImagingPanel panel (car.engine);
        panel.startMeasurement();
        // Device and timer both advance in each round. measure() would not tick the timer while a
        // side records, and here the tick has to run even though no input arrives.
        for (int tick = 0; tick < 100 && panel.phase != ImagingPanel::Idle; ++tick)
        {
            car.device().pump (10);
            panel.timerCallback();
        }
        EXPECT_EQ (panel.phase, ImagingPanel::Idle);
        EXPECT_EQ (panel.statusLabel.getText(), ImageTexts::noInput());
        EXPECT_FALSE (panel.callbackRegistered);
    }
}

// A start with one side empty is refused before any callback is registered, and only the status
// text tells why. Stopping a started run returns to Idle, removes the callback, clears the status
// and enables the measure button again, all before stopActivity() returns.
TEST (ImagingPanel, StartNeedsOutputsOnBothSidesAndLeavingStopsAtOnce)
{
    ImageOnCar car (ImageOnCar::pair (0.0, 0.0));
    ImagingPanel panel (car.engine);
    EXPECT_EQ (panel.selectedOutputs (ImagingPanel::leftSide), std::vector<int> { 0 });
    EXPECT_EQ (panel.selectedOutputs (ImagingPanel::rightSide), std::vector<int> { 1 });

    // This was the right side's only selected output.
    panel.rightList.toggle (1)->setToggleState (false, juce::dontSendNotification);
    panel.startMeasurement();
    EXPECT_EQ (panel.phase, ImagingPanel::Idle);
    EXPECT_FALSE (panel.callbackRegistered);
    EXPECT_EQ (panel.statusLabel.getText(), korean ("양쪽 출력 채널을 각각 하나 이상 선택하세요."));

    panel.rightList.toggle (1)->setToggleState (true, juce::dontSendNotification);
    panel.startMeasurement();
    car.device().pump (20);
    panel.stopActivity();
    EXPECT_EQ (panel.phase, ImagingPanel::Idle);
    EXPECT_FALSE (panel.recording.load());
    EXPECT_FALSE (panel.callbackRegistered);
    EXPECT_TRUE (panel.statusLabel.getText().isEmpty());
    EXPECT_TRUE (panel.measureButton.isEnabled());
}

// The sine preview of a region plays only on the chosen side's outputs, at 0.25 of full scale.
TEST (ImagingPanel, PreviewPlaysTheRegionCentreOnOneSide)
{
    ImageOnCar car (ImageOnCar::pair (0.0, 0.0));
    ImagingPanel panel (car.engine);
    // The preview plays the geometric centre of the region: sqrt (1015.9 * 1612.7) = 1280 Hz,
    // where the arithmetic mean would be 1314 Hz.
    panel.regions = { { 1015.9f, 1612.7f, 2.0f, 3 } };
    panel.selectedRegion = 0;
    // Regions written by hand bypass the measurement, so the label has to be refreshed explicitly.
    panel.updatePreviewControls();
    EXPECT_EQ (panel.previewLabel.getText(), "1280" + korean (" Hz 사인파로 듣기"));

    // Side 1 is the one that owns output 0, the left side's default.
    panel.startPreview (1);
    ASSERT_TRUE (panel.callbackRegistered);
    std::vector<float> out0 (512), out1 (512), out2 (512);
    float* outs[] = { out0.data(), out1.data(), out2.data() };
    for (int block = 0; block < 4; ++block)
        panel.audioDeviceIOCallbackWithContext (nullptr, 0, outs, 3, 512, {});
    // 512 samples hold several periods of 1280 Hz at the usual sample rates, so the largest sample
    // comes close to the true peak.
    EXPECT_NEAR (juce::FloatVectorOperations::findMaximum (out0.data(), 512), 0.25f, 0.002f);
    EXPECT_EQ (juce::FloatVectorOperations::findMaximum (out1.data(), 512), 0.0f);

    panel.stopPreview();
    EXPECT_FALSE (panel.callbackRegistered);
    EXPECT_FALSE (panel.previewStopButton.isEnabled());
}

TEST (ImagingAnalysis, VerdictAtTheCentreBounds)
{
    const auto grid = Imaging::frequencyGrid (3);
    ASSERT_EQ (grid.size(), 30u);
    // Matches a grid that starts at 20 Hz with three points per octave: 20 * 2^(29/3) = 16255.
    EXPECT_NEAR (grid.back(), 16255.0f, 1.0f);

    struct Case { float c, dt, position; const char* headline; const char* detailPart; };
    const Case cases[] = {
        { 1.0f, 0.0f, -0.1f, "중앙 - 대시보드 정중앙에서 들립니다", "왼쪽이 빠름" },
        { 1.01f, 0.0f, -0.101f, "왼쪽으로 치우쳐 있습니다", "1.01 dB (왼쪽이 큼)" },
        { 0.0f, 0.35f, 0.5f, "오른쪽으로 치우쳐 있습니다", "0.350 ms (오른쪽이 빠름)" },
        { -20.0f, 0.0f, 1.0f, "오른쪽으로 치우쳐 있습니다", "-20.00 dB (오른쪽이 큼)" },
    };
    for (const auto& c : cases)
    {
        const auto v = Imaging::imagePosition (side (grid, 60.0f + c.c, c.dt), side (grid, 60.0f, 0.0f), grid);
        EXPECT_NEAR (v.position, c.position, 1e-4f) << c.c;
        EXPECT_EQ (v.headline, korean (c.headline));
        EXPECT_TRUE (v.detail.contains (korean (c.detailPart))) << v.detail;
    }
    // A default-constructed result counts as not measured, whatever the other side holds.
    Imaging::SideResult notMeasured;
    EXPECT_EQ (Imaging::imagePosition (side (grid, 0, 0), notMeasured, grid).headline, korean ("측정 전"));
}

// A region is a run of neighbouring points that differ by at least 1.5 dB with the same sign. The
// shortest run allowed grows with the resolution: two points are enough at 3 per octave, while 24
// per octave needs seven.
TEST (ImagingAnalysis, RegionRunsAndRanking)
{
    const auto grid = Imaging::frequencyGrid (3);
    const auto regionsFor = [&] (std::vector<std::pair<int, float>> diffs, const std::vector<float>& g)
    {
        // Both sides start out equal, so only the listed points differ, and a positive entry makes
        // the left louder.
        auto l = side (g, 60.0f, 0.0f), r = side (g, 60.0f, 0.0f);
        for (auto [i, d] : diffs)
            l.smoothedDb[(size_t) i] += d;
        return Imaging::findRegions (l, r, g);
    };

    auto one = regionsFor ({ { 10, 2.0f }, { 11, 3.0f } }, grid);
    ASSERT_EQ (one.size(), 1u);
    EXPECT_FLOAT_EQ (one[0].meanDiffDb, 2.5f);
    EXPECT_EQ (one[0].points, 2);
    // The change of sign splits the pair into two runs of one point, each too short.
    EXPECT_TRUE (regionsFor ({ { 10, 2.0f }, { 11, -3.0f } }, grid).empty());
    EXPECT_EQ (regionsFor ({ { 10, 1.5f }, { 11, 1.5f } }, grid).size(), 1u);
    // 1.49 dB misses the bound, which leaves a single point.
    EXPECT_TRUE (regionsFor ({ { 10, 1.49f }, { 11, 1.5f } }, grid).empty());
    EXPECT_TRUE (regionsFor ({ { 10, 30.0f }, { 11, 30.0f } }, grid).size() == 1u);   // the rest lies 30 dB below

    // Heavier first: 2 points at 4 dB (8) before 3 points at 2.5 dB (7.5).
    auto ranked = regionsFor ({ { 3, 2.5f }, { 4, 2.5f }, { 5, 2.5f }, { 20, 4.0f }, { 21, 4.0f } }, grid);
    ASSERT_EQ (ranked.size(), 2u);
    // The point count tells which region came first.
    EXPECT_EQ (ranked[0].points, 2);

    const auto fine = Imaging::frequencyGrid (24);
    std::vector<std::pair<int, float>> six, seven;
    for (int i = 100; i < 106; ++i) six.push_back ({ i, 2.0f });
    for (int i = 100; i < 107; ++i) seven.push_back ({ i, 2.0f });
    EXPECT_TRUE (regionsFor (six, fine).empty());
    EXPECT_EQ (regionsFor (seven, fine).size(), 1u);

    // Titles show one decimal below 100 Hz and from 1 kHz up to 10 kHz, otherwise whole numbers.
    EXPECT_EQ (Imaging::regionTitle ({ 1015.9f, 1612.7f, 2.0f, 3 }), "1.0k - 1.6k");
    EXPECT_EQ (Imaging::regionTitle ({ 63.5f, 100.8f, 2.0f, 3 }), "63.5 - 101");
    EXPECT_EQ (Imaging::regionTitle ({ 10240.0f, 16255.0f, 2.0f, 3 }), "10k - 16k");
    // A negative mean makes the right side the louder one; the text gives the amount without its
    // sign.
    EXPECT_EQ (Imaging::regionAdvice ({ 100.0f, 200.0f, -2.04f, 3 }),
               korean ("오른쪽이 2.0 dB 큼  ·  오른쪽을 2.0 dB 내리거나 왼쪽을 그만큼 올리세요"));
}

// Clicks on the list's title select nothing; a click on a row selects it.
TEST (ImagingPanel, RegionListClicksBelowTheTitleOnly)
{
    ImageOnCar car (ImageOnCar::pair (0.0, 0.0));
    ImagingPanel panel (car.engine);
    panel.regionList.setSize (380, 300);
    // This height falls in the first row once there are regions.
    EXPECT_EQ (panel.regionList.rowAt (40), -1);    // no regions
    panel.regions = { { 100.0f, 200.0f, 2.0f, 3 }, { 1000.0f, 2000.0f, -2.0f, 3 } };
    EXPECT_EQ (panel.regionList.rowAt (20), -1);
    EXPECT_EQ (panel.regionList.rowAt (35), -1);
    // The title takes 36 px and a row 38 px: row 0 covers 36 to 73, row 1 covers 74 to 111, and
    // 112 is past the last row.
    EXPECT_EQ (panel.regionList.rowAt (36), 0);
    EXPECT_EQ (panel.regionList.rowAt (36 + 38), 1);
    EXPECT_EQ (panel.regionList.rowAt (36 + 76), -1);
}

// A zoom factor above 1 widens the view, one below 1 narrows it. The level range stays within 1 to
// 48 dB: 1.2 * 0.8 = 0.96 becomes 1, and 40 * 1.25 = 50 becomes 48.
TEST (ImagingPanel, GraphScaleAndZoomLimits)
{
    ImageOnCar car (ImageOnCar::pair (0.0, 0.0));
    ImagingPanel panel (car.engine);
    EXPECT_EQ (panel.levelLines(), (std::vector<int> { -9, -6, -3, 0, 3, 6, 9 }));
    panel.zoomDb (1.25f);
    EXPECT_EQ (panel.levelLines(), (std::vector<int> { -12, -6, 0, 6, 12 }));
    panel.dbRange = 1.2f;
    panel.zoomDb (0.8f);
    EXPECT_FLOAT_EQ (panel.dbRange, 1.0f);
    panel.dbRange = 40.0f;
    panel.zoomDb (1.25f);
    EXPECT_FLOAT_EQ (panel.dbRange, 48.0f);

    for (int i = 0; i < 5; ++i)
        panel.zoomFrequency (0.8f);
    // Zooming keeps the geometric centre, sqrt (20 * 20000) = 632.5 Hz, as long as neither end
    // meets its limit.
    EXPECT_NEAR (std::sqrt (panel.minHz * panel.maxHz), 632.5f, 1.0f);
    for (int i = 0; i < 30; ++i)
        panel.zoomFrequency (1.25f);
    EXPECT_NEAR (panel.minHz, 10.0f, 0.01f);
    EXPECT_NEAR (panel.maxHz, 24000.0f, 1.0f);

    panel.setSize (1100, 700);
    EXPECT_EQ (panel.computeLayout().regionList.getWidth(), 380);
    EXPECT_EQ (panel.computeLayout().graph.getWidth(), 672);

    // 1.0 dB already counts as caution, and the colour goes by the size of the difference, not its
    // sign.
    EXPECT_EQ (ImagingPanel::segmentColour (2, 0.95f), Theme::good);
    EXPECT_EQ (ImagingPanel::segmentColour (2, 1.0f), Theme::caution);
    EXPECT_EQ (ImagingPanel::segmentColour (2, -3.0f), Theme::bad);
}
