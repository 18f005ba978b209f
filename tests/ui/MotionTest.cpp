/*
 * Drives the frame ticker and the smoothed value with hand-picked times, so no result depends on
 * the real frame rate. A ticker passes the elapsed seconds to its function and runs until that
 * returns false, which is what a smoothed value's step returns once it has settled; chaining the
 * two makes an animation stop by itself. The last test applies each button style to a fresh button
 * and reads back its colours and toggling.
 */
#include "ui/ButtonStyles.h"
#include "ui/Motion.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (Motion, TickerFrameTimes)
{
    juce::Component owner;
    std::vector<double> dts;
    bool keepGoing = true;
    Motion::Ticker ticker (owner, [&] (double dt) { dts.push_back (dt); return keepGoing; });
    EXPECT_TRUE (ticker.running);

    ticker.tickAt (100.0);    // first frame
    ticker.tickAt (100.5);    // late frame: at most 0.1 s
    // Gives 0 rather than a negative step, yet the earlier time is remembered: the next frame at
    // 100.47 measures 0.02 s from 100.45.
    ticker.tickAt (100.45);   // clock stepped back
    ticker.tickAt (100.47);
    ASSERT_EQ (dts.size(), 4u);
    EXPECT_DOUBLE_EQ (dts[0], 1.0 / 60.0);
    EXPECT_DOUBLE_EQ (dts[1], 0.1);
    EXPECT_DOUBLE_EQ (dts[2], 0.0);
    EXPECT_NEAR (dts[3], 0.02, 1e-9);

    keepGoing = false;
    // This frame still reaches the function, whose false result stops the ticker, hence five
    // entries below.
    ticker.tickAt (100.5);
    EXPECT_FALSE (ticker.running);
    EXPECT_EQ (ticker.lastTime, 0.0);
    ticker.tickAt (101.0);
    ticker.tick();
    EXPECT_EQ (dts.size(), 5u);   // stopped: nothing reaches the function

    ticker.restart();
    // The 99.5 s spent stopped are not counted: a restarted ticker begins with a nominal 1/60 s
    // frame, not the 0.1 s cap.
    ticker.tickAt (200.0);
    ASSERT_EQ (dts.size(), 6u);
    EXPECT_DOUBLE_EQ (dts.back(), 1.0 / 60.0);
}

TEST (Motion, SmoothedApproachesAndSettles)
{
    Motion::Smoothed value;
    value.target = 1.0f;
    EXPECT_TRUE (value.step (1.0 / 60.0));
    EXPECT_NEAR (value.current, 1.0f - std::exp (-1.0f / 60.0f / 0.12f), 1e-6f);   // about 13 %

    // Within 1e-4 * (|target| + 1) = 2e-4 it snaps onto the target.
    value.current = 1.0f - 1.5e-4f;
    // A microsecond step hardly moves the value, so the snap distance alone decides the result:
    // 1.5e-4 is within it, 3e-4 below is not.
    EXPECT_FALSE (value.step (1e-6));
    EXPECT_EQ (value.current, 1.0f);
    value.current = 1.0f - 3e-4f;
    EXPECT_TRUE (value.step (1e-6));

    int frames = 0;
    value.current = 0.0f;
    // The gap shrinks by exp (-1/7.2) per frame and falls under 2e-4 after about 62 frames,
    // roughly one second. The loop ends only because the value snaps; a pure exponential would
    // keep it going far longer.
    while (value.step (1.0 / 60.0))
        ++frames;
    EXPECT_EQ (value.current, 1.0f);
    EXPECT_GT (frames, 30);
    EXPECT_LT (frames, 120);

    Motion::Smoothed immediate { 0.0f, 3.0f, 0.0f };
    EXPECT_FALSE (immediate.step (1.0 / 60.0));
    EXPECT_EQ (immediate.current, 3.0f);
}

TEST (Motion, AnimationsOffJumps)
{
    juce::Component owner;
    Motion::Smoothed value;
    int frames = 0;
    Motion::Ticker ticker (owner, [&] (double dt) { ++frames; return value.step (dt); });

    animationsEnabled = false;
    value.setTarget (5.0f, true);
    EXPECT_EQ (value.current, 5.0f);
    // Written directly, bypassing setTarget, so the jump to 7 has to come from step itself.
    value.target = 7.0f;
    ticker.tickAt (1.0);
    ticker.tickAt (1.1);
    // The switch is shared by all animations, so it goes back on before the checks; the glide at
    // the end needs it too.
    animationsEnabled = true;
    EXPECT_EQ (value.current, 7.0f);
    EXPECT_EQ (frames, 1);   // the first step settles, so the ticker stops after one frame

    value.setTarget (2.0f, false);   // not on screen: jump too
    EXPECT_EQ (value.current, 2.0f);
    value.setTarget (4.0f, true);    // on screen with animations: glide
    EXPECT_EQ (value.current, 2.0f);
}

TEST (ButtonStyles, ColoursAndToggling)
{
    // A toggles value of -1 means the style must leave the button's click toggling as it found it;
    // 1 means it must switch it on.
    const struct { void (*style) (juce::TextButton&); int toggles; juce::uint32 off, textOff, on, textOn; } cases[] {
        { stylePrimaryButton, -1, 0xff1592c8, 0xffffffff, 0xff1592c8, 0xffffffff },
        { styleDangerButton, -1, 0xffff5d6c, 0xffffffff, 0xffff5d6c, 0xffffffff },
        { styleStartStopButton, 1, 0xff1592c8, 0xffffffff, 0xffff5d6c, 0xffffffff },
        { styleChoiceButton, 1, 0xff0d5e81, 0xff5db3d9, 0xff1592c8, 0xffffffff },
    };
    for (const auto& c : cases)
    {
        // Both starting states are needed: with one alone, a style that forces that state would
        // pass as leaving it untouched.
        for (bool toggledBefore : { false, true })
        {
            juce::TextButton button;
            button.setClickingTogglesState (toggledBefore);
            c.style (button);
            EXPECT_EQ (button.getClickingTogglesState(), c.toggles < 0 ? toggledBefore : true);
            EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId).getARGB(), c.off);
            EXPECT_EQ (button.findColour (juce::TextButton::textColourOffId).getARGB(), c.textOff);
            EXPECT_EQ (button.findColour (juce::TextButton::buttonOnColourId).getARGB(), c.on);
            EXPECT_EQ (button.findColour (juce::TextButton::textColourOnId).getARGB(), c.textOn);
        }
    }
}
