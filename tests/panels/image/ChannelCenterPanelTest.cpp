#include "panels/image/ChannelCenterPanel.h"
#include "ImageOnCar.h"

#include "panels/image/ImageTexts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using ImageTexts::korean;

    /** Runs one row or blend to its end: the device while a pass records, timer ticks
        otherwise. Bounded, never timed. */
    void run (ImageOnCar& car, ChannelCenterPanel& panel)
    {
        for (int round = 0; round < 100000 && panel.phase != 0; ++round)
        {
            if (panel.recording.load())
                car.device().pump (8);
            else
                panel.timerCallback();
        }
    }

    void runUntilPhase (ImageOnCar& car, ChannelCenterPanel& panel, int phase)
    {
        for (int round = 0; round < 100000 && panel.phase != phase; ++round)
        {
            if (panel.recording.load())
                car.device().pump (8);
            else
                panel.timerCallback();
        }
    }
}

// The pair's differences are what the car was built with: the later, quieter right side
// gives a negative delay difference and a positive level difference.
TEST (ChannelCenterPanel, PairDifferencesMatchTheCar)
{
    struct Case { double rightLaterMs, rightGainDb; };
    for (const auto& c : { Case { 0.35, 0.0 }, Case { 0.35, -3.0 }, Case { -0.2, 2.0 }, Case { 0.0, 0.0 } })
    {
        ImageOnCar car (ImageOnCar::pair (c.rightLaterMs, c.rightGainDb));
        ChannelCenterPanel panel (car.engine);
        panel.startRow (1);
        EXPECT_EQ (panel.rowStatus[1], korean ("왼쪽 측정 중..."));
        run (car, panel);

        const auto& r = panel.rowResults[1];
        ASSERT_TRUE (r.valid) << c.rightLaterMs;
        EXPECT_NEAR (r.delayDiffMs, -c.rightLaterMs, 0.05);
        EXPECT_NEAR (r.levelDiffDb, -c.rightGainDb, 0.2);   // the car's fractional delay dulls the top octave a little
        const float expected = juce::jlimit (-1.0f, 1.0f, (float) (-c.rightLaterMs / 0.7 + c.rightGainDb / 10.0));
        EXPECT_NEAR (ChannelCenter::pairPosition (r), expected, 0.03f);
        EXPECT_TRUE (panel.rowStatus[1].isEmpty());
        EXPECT_FALSE (panel.callbackRegistered);
    }
}

// The same output on both sides: 0 dB and 0 ms.
TEST (ChannelCenterPanel, OneOutputOnBothSidesIsCentred)
{
    ImageOnCar car (ImageOnCar::pair (0.3, -4.0));
    ChannelCenterPanel panel (car.engine);
    panel.rightList.toggle (1)->setToggleState (false, juce::dontSendNotification);
    panel.rightList.toggle (0)->setToggleState (true, juce::dontSendNotification);
    panel.startRow (0);
    run (car, panel);
    ASSERT_TRUE (panel.rowResults[0].valid);
    EXPECT_NEAR (panel.rowResults[0].delayDiffMs, 0.0f, 0.01f);
    EXPECT_NEAR (panel.rowResults[0].levelDiffDb, 0.0f, 0.05f);
}

// A third speaker equal to the pair and at the same distance, as the subwoofer: the blend's
// second pass plays three equal arrivals where the first played two, a rise of 20·log10(3/2).
TEST (ChannelCenterPanel, SubBlendRiseOfAnEqualThirdSpeaker)
{
    auto scenario = ImageOnCar::pair (0.0, 0.0);
    scenario.speakers[4].connected = true;
    scenario.speakers[4].distanceMetres = 1.0;
    ImageOnCar car (scenario);
    ChannelCenterPanel panel (car.engine);

    panel.startSubBlend();
    EXPECT_EQ (panel.blendStatus, korean ("먼저 미드우퍼 또는 우퍼를 좌우 측정하세요."));
    EXPECT_EQ (panel.phase, 0);

    panel.startRow (3);
    run (car, panel);
    ASSERT_EQ (panel.subSourceRow(), 3);

    panel.startSubBlend();
    EXPECT_EQ (panel.blendStatus, korean ("서브우퍼 출력 채널을 선택하세요."));
    panel.subList.toggle (4)->setToggleState (true, juce::dontSendNotification);
    panel.leftList.toggle (0)->setToggleState (false, juce::dontSendNotification);   // one side alone is enough
    panel.startSubBlend();
    EXPECT_EQ (panel.blendStatus, korean ("서브 없이 측정 중..."));
    run (car, panel);

    ASSERT_TRUE (panel.blendResult.valid);
    EXPECT_NEAR (-panel.blendResult.levelDiffDb, 20.0 * std::log10 (2.0), 0.1);   // right alone, then right + sub
    EXPECT_NEAR (panel.blendResult.delayDiffMs, 0.0f, 0.02f);
}

// Leaving between the passes commits nothing: a new row stays not measured, a measured row
// keeps its earlier result, and the statuses are cleared.
TEST (ChannelCenterPanel, InterruptedRowKeepsItsEarlierState)
{
    ImageOnCar car (ImageOnCar::pair (0.35, 0.0));
    ChannelCenterPanel panel (car.engine);

    panel.startRow (2);
    runUntilPhase (car, panel, 2);
    EXPECT_EQ (panel.rowStatus[2], korean ("전환 중..."));
    panel.stopActivity();
    EXPECT_FALSE (panel.rowResults[2].valid);
    EXPECT_TRUE (panel.rowStatus[2].isEmpty());
    EXPECT_FALSE (panel.callbackRegistered);

    panel.startRow (2);
    run (car, panel);
    const auto measured = panel.rowResults[2];
    ASSERT_TRUE (measured.valid);

    panel.startRow (2);
    runUntilPhase (car, panel, 3);
    panel.stopActivity();
    EXPECT_EQ (panel.phase, 0);
    EXPECT_TRUE (panel.rowResults[2].valid);
    EXPECT_EQ (panel.rowResults[2].delayDiffMs, measured.delayDiffMs);
}

TEST (ChannelCenterPanel, FailuresAndTimeOut)
{
    {
        ImageOnCar car (ImageOnCar::pair (0.0, 0.0));
        ChannelCenterPanel panel (car.engine);
        panel.leftList.toggle (0)->setToggleState (false, juce::dontSendNotification);
        panel.startRow (0);
        EXPECT_EQ (panel.phase, 0);
        EXPECT_EQ (panel.rowStatus[0], korean ("좌우 출력 채널을 각각 하나 이상 선택하세요."));
    }
    {
        // No microphone: the pass ends 2 s after its recording should have.
        auto scenario = ImageOnCar::pair (0.0, 0.0);
        ImageOnCar car (scenario, false);
        ChannelCenterPanel panel (car.engine);
        panel.startRow (1);
        for (int tick = 0; tick < 200 && panel.phase != 0; ++tick)
        {
            car.device().pump (5);
            panel.timerCallback();
        }
        EXPECT_EQ (panel.phase, 0);
        EXPECT_EQ (panel.rowStatus[1], ImageTexts::noInputShort());
        EXPECT_FALSE (panel.rowResults[1].valid);
        EXPECT_FALSE (panel.callbackRegistered);
    }
}

// A side whose speaker plays nothing leaves the cabin's noise, whose correlation with the
// burst also has a largest value: that pass is no arrival, and the row says to check the
// output, the cable and the mute instead of placing a centre.
TEST (ChannelCenterPanel, ASilentSideIsNoCentre)
{
    for (const int silent : { 0, 1 })
    {
        auto scenario = ImageOnCar::pair (0.0, 0.0);
        scenario.noiseDbfs = -60.0;
        scenario.speakers[(size_t) silent].connected = false;
        ImageOnCar car (scenario);
        ChannelCenterPanel panel (car.engine);
        panel.startRow (1);
        run (car, panel);
        EXPECT_FALSE (panel.rowResults[1].valid) << silent;
        EXPECT_TRUE (panel.rowStatus[1].contains (korean ("신호가 들어오지 않았습니다"))) << panel.rowStatus[1];
    }

    // Noise alone against the burst, and the burst in that noise at a level a speaker gives.
    const auto burst = ChannelCenter::makeMatchedNoise (48000.0);
    juce::Random random (5);
    std::vector<float> noise (3 * burst.size() + 14400);
    for (auto& v : noise)
        v = 0.01f * (random.nextFloat() * 2.0f - 1.0f);
    const auto none = ChannelCenter::analyse (noise, burst, 48000.0);
    EXPECT_FALSE (none.valid);
    EXPECT_TRUE (none.noSignal);
    for (size_t k = 0; k < 3; ++k)
        for (size_t i = 0; i < burst.size(); ++i)
            noise[100 + k * burst.size() + i] += 0.01f * burst[i];
    const auto heard = ChannelCenter::analyse (noise, burst, 48000.0);
    EXPECT_TRUE (heard.valid);
    EXPECT_NEAR (heard.delayMs, 100.0f / 48.0f, 0.01f);
}

TEST (ChannelCenterAnalysis, BurstAndJudgement)
{
    const auto burst = ChannelCenter::makeMatchedNoise (48000.0);
    ASSERT_EQ (burst.size(), 28800u);
    EXPECT_EQ (burst.front(), 0.0f);
    EXPECT_EQ (burst.back(), 0.0f);
    EXPECT_EQ (burst, ChannelCenter::makeMatchedNoise (48000.0));

    // A copy of the burst repeated three times, 24 samples late and at half level.
    std::vector<float> recording (3 * burst.size() + 14400, 0.0f);
    for (size_t k = 0; k < 3; ++k)
        for (size_t i = 0; i < burst.size(); ++i)
            recording[24 + k * burst.size() + i] = 0.5f * burst[i];
    const auto late = ChannelCenter::analyse (recording, burst, 48000.0);
    ASSERT_TRUE (late.valid);
    EXPECT_NEAR (late.delayMs, 0.5f, 1e-3f);
    std::vector<float> full (recording.size(), 0.0f);
    for (size_t k = 0; k < 3; ++k)
        std::copy (burst.begin(), burst.end(), full.begin() + (std::ptrdiff_t) (k * burst.size()));
    EXPECT_NEAR (ChannelCenter::analyse (full, burst, 48000.0).levelDb - late.levelDb, 20.0 * std::log10 (2.0), 0.01);
    EXPECT_FALSE (ChannelCenter::analyse ({ 0.0f, 1.0f }, burst, 48000.0).valid);

    struct Case { float levelDb, delayMs; const char* text; juce::uint32 colour; };
    const Case cases[] = {
        { 0.0f, 0.07f, "+10%", 0xff3ddc97 },
        { 3.0f, 0.0f, "-30%", 0xffff9f43 },
        { 6.0f, 0.0f, "-60%", 0xffff5d6c },
        { -12.0f, 0.0f, "+100%", 0xffff5d6c },
        { 0.0f, -0.9f, "-100%", 0xffff5d6c },
        { 0.0f, 0.0f, "+0%", 0xff3ddc97 },
    };
    for (const auto& c : cases)
    {
        const float p = ChannelCenter::pairPosition ({ c.levelDb, c.delayMs, true });
        EXPECT_EQ (ImageTexts::percentText (p), c.text);
        EXPECT_EQ (ChannelCenter::positionColour (p), c.colour) << c.text;
    }

    EXPECT_EQ (ChannelCenter::mergeOutputLists ({ { 3, 1 }, { 1, 0 }, { 5 } }), (std::vector<int> { 0, 1, 3, 5 }));
}
