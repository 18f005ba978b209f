/*
 * Drives a six-stage bar without a window: synthetic clicks, hand-fed ticker times and painting
 * into an image stand in for the user, the clock and the screen. A shared fixture records the
 * stages the bar reports, so clicks are checked through the callback. Progress set on the bar
 * reaches its displayed value only through ticks when animations are on, and at once when they are
 * off.
 */
#include "app/FlowBar.h"
#include "ui/WidgetTestSupport.h"

namespace
{
    class FlowBarTest : public WidgetTest
    {
    protected:
        FlowBarTest()
        {
            bar.setSize (1340, 50);
            bar.onStage = [this] (int s) { clicked.push_back (s); };
        }

        // The animation switch is shared beyond this fixture, so it is put back here for the tests
        // that run afterwards, even when one ends early.
        ~FlowBarTest() override { animationsEnabled = true; }

        FlowBar bar;
        std::vector<int> clicked;
    };
}

TEST_F (FlowBarTest, LabelsMarkOnlyCompleteStages)
{
    EXPECT_EQ (FlowBar::segmentLabel (0, 0.0f), juce::String::fromUTF8 ("1. 준비"));
    EXPECT_EQ (FlowBar::segmentLabel (2, 1.0f), juce::String::fromUTF8 ("3. 시간 ✓"));
    EXPECT_EQ (FlowBar::segmentLabel (5, 0.999f), juce::String::fromUTF8 ("6. 리포트"));
}

TEST_F (FlowBarTest, ClicksUseTheirOwnPitch)
{
    const int p = (1340 - 48) / 6;   // 215
    // The hit test truncates toward zero: x = -190 gives -214 / 215 = 0, still stage 0, while x =
    // -191 gives -1. At the right, x = 1314 gives 1290 / 215 = 6, past the last stage.
    const std::pair<int, int> cases[] = { { 24, 0 },        { 24 - p + 1, 0 }, { 24 - p, -1 },   { 24 + p - 1, 0 },
                                          { 24 + p, 1 },    { 24 + 6 * p - 1, 5 }, { 24 + 6 * p, -1 }, { 1339, -1 } };
    for (const auto& [x, stage] : cases)
    {
        clicked.clear();
        bar.mouseDown (mouseAt (bar, { (float) x, 25.0f }));
        // Comparing the whole list also catches a click reported twice, or one reported outside
        // the stages.
        EXPECT_EQ (clicked, stage < 0 ? std::vector<int>() : std::vector<int> { stage }) << x;
    }

    // (40 - 48) / 6 is -1, so the pitch is held at 1; x = 29 is then stage 5.
    bar.setSize (40, 50);   // narrower than 54: pitch 1
    EXPECT_EQ (bar.stageAt (24), 0);
    EXPECT_EQ (bar.stageAt (29), 5);
    EXPECT_EQ (bar.stageAt (30), -1);
}

TEST_F (FlowBarTest, ProgressJumpsWithoutAnimationAndGlidesWithIt)
{
    animationsEnabled = false;
    bar.setProgress ({ 1.0f, 0.5f }, 1);
    EXPECT_FLOAT_EQ (bar.getProgress (0), 1.0f);
    EXPECT_FLOAT_EQ (bar.getProgress (1), 0.5f);
    EXPECT_FLOAT_EQ (bar.getProgress (2), 0.0f);   // missing fractions count as 0
    EXPECT_TRUE (bar.getTicker().running);
    bar.getTicker().tickAt (1.0);
    EXPECT_FALSE (bar.getTicker().running);        // the first frame finds nothing moving

    animationsEnabled = true;
    bar.setProgress ({ 0.0f, 0.0f, 1.0f }, 2);
    EXPECT_FLOAT_EQ (bar.getProgress (2), 0.0f);
    double t = 1.0;
    // This repeats the time of the earlier tick, yet the value must move: a restarted glide does
    // not wait for a time difference.
    bar.getTicker().tickAt (t);
    const float early = bar.getProgress (2);
    EXPECT_GT (early, 0.0f);
    EXPECT_LT (early, 0.2f);
    // The cap of 400 frames, about 6.7 s, ends the loop if the ticker never stops itself.
    for (int frame = 0; frame < 400 && bar.getTicker().running; ++frame)
        bar.getTicker().tickAt (t += 1.0 / 60.0);
    EXPECT_FALSE (bar.getTicker().running);
    EXPECT_FLOAT_EQ (bar.getProgress (2), 1.0f);
    EXPECT_FLOAT_EQ (bar.getProgress (0), 0.0f);
}

TEST_F (FlowBarTest, PaintsFillsAndTheCurrentOutline)
{
    animationsEnabled = false;
    const juce::Colour background (0xff07101a);
    juce::Image image (juce::Image::ARGB, 1340, 50, true);
    const auto paint = [&]
    {
        // The image is reused, so an outline from an earlier paint would otherwise remain.
        image.clear (image.getBounds(), background);
        juce::Graphics g (image);
        bar.paintEntireComponent (g, true);
    };
    const auto outlined = [&] (int i)
    {
        const auto r = bar.segmentBounds (i);
        return count (image, { (int) r.getCentreX() - 20, (int) r.getY(), 40, 2 }, juce::Colour (0xff4fd1ff), 40) > 10;
    };
    const auto filledWith = [&] (int i, juce::uint32 hue)
    {
        // Right end of the gradient, over the card colour.
        const auto r = bar.segmentBounds (i);
        // The hue has no alpha of its own; 0x57 adds 87/255, about 34 %.
        return colourNear (image, r.getRight() - 10.0f, r.getCentreY() + 10.0f, blend (0xff0d1925, 0x57000000u | hue), 2, 10);
    };

    // Outside AUTO: nothing filled, only the current stage outlined.
    bar.setProgress ({}, 0);
    paint();
    EXPECT_TRUE (outlined (0));
    for (int i = 1; i < 6; ++i)
        EXPECT_FALSE (outlined (i)) << i;
    EXPECT_FALSE (filledWith (1, 0x3ddc97));

    // A complete stage is green, a 0.999 one is still blue.
    bar.setProgress ({ 0.0f, 1.0f, 0.999f }, 6);
    paint();
    EXPECT_TRUE (filledWith (1, 0x3ddc97));
    EXPECT_TRUE (filledWith (2, 0x4fd1ff));
    EXPECT_FALSE (filledWith (2, 0x3ddc97));
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE (outlined (i)) << i;   // tools shown: no segment is current
}
