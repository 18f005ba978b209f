/*
 * Feeds 480-point level curves to a spectrum chart and a scrolling spectrogram, then reads their
 * fields or the pixels they draw. Time passes through explicit animationStep calls, so decay and
 * easing can be checked against exact seconds. Expected pixel positions come from the chart's own
 * frequencyToX and levelToY, which ties the drawing checks to those mappings rather than to fixed
 * coordinates. Whether a new curve jumps or eases depends on a global flag, which AnimationsOff
 * clears for the length of a scope.
 */
#include "panels/live/RtaChart.h"
#include "panels/live/SpectrogramStrip.h"
#include "ui/Theme.h"
#include "ui/WidgetTestSupport.h"

#include <cmath>

namespace
{
    /** Animations off for one test, as in screenshots. */
    struct AnimationsOff
    {
        AnimationsOff() { animationsEnabled = false; }
        // Sets the flag to true whatever it was before, so an inner instance would end the effect
        // of an outer one.
        ~AnimationsOff() { animationsEnabled = true; }
    };

    std::vector<float> flatAt (float db) { return std::vector<float> (480, db); }
}

class RtaChartTest : public WidgetTest {};

TEST_F (RtaChartTest, FramesJumpWithoutAnimationAndEaseWithIt)
{
    RtaChart chart;
    {
        // Lives for this block alone: the easing checks below need animations on again.
        AnimationsOff off;
        chart.setCurrent (flatAt (-30.0f));
        EXPECT_EQ (chart.displayed, flatAt (-30.0f));
        EXPECT_FALSE (chart.animationStep (0.02)) << "nothing moves";
    }

    // Eased: after one time constant 63.2 % of the way.
    chart.live = flatAt (-10.0f);
    // Setting live directly leaves displayed at -30 dB, so this step has 20 dB to cover. 0.07 s is
    // the time constant: -30 + 20 · 0.632 = -17.36 dB.
    EXPECT_TRUE (chart.animationStep (0.07));
    EXPECT_NEAR (chart.displayed[100], -30.0f + 20.0f * (1.0f - std::exp (-1.0f)), 1.0e-3f);

    // An empty frame empties the trace; another length is stored but not drawn.
    chart.setCurrent ({});
    EXPECT_TRUE (chart.displayed.empty());
    chart.setCurrent (std::vector<float> (100, 0.0f));
    EXPECT_EQ (chart.displayed.size(), 100u);
}

TEST_F (RtaChartTest, PeakHoldKeepsMaximaAndFallsThreeDbPerSecond)
{
    AnimationsOff off;
    RtaChart chart;
    chart.setCurrent (flatAt (0.0f));
    EXPECT_TRUE (chart.peak.empty()) << "the hold starts with the next frame";

    chart.setPeakHold (true);
    chart.setCurrent (flatAt (0.0f));
    // The second frame is 20 dB lower, so a peak still at 0 dB shows that the maximum is held.
    chart.setCurrent (flatAt (-20.0f));
    EXPECT_FLOAT_EQ (chart.peak[200], 0.0f);

    // Ten steps of 0.05 s make half a second, 1.5 dB at 3 dB/s.
    for (int i = 0; i < 10; ++i)
        chart.animationStep (0.05);
    EXPECT_NEAR (chart.peak[200], -1.5f, 1.0e-4f);

    int frames = 0;
    // The remaining 18.5 dB fall by 0.3 dB a step, about 62 steps. The limit of 1000 ends the loop
    // if the chart never reports that it has settled.
    while (chart.animationStep (0.1) && frames < 1000)
        ++frames;
    EXPECT_NEAR (frames, (20.0 - 1.5) / 0.3, 2.0) << "falls until it meets the live trace";
    // The last step must stop on the live level and not overshoot it by part of 0.3 dB.
    EXPECT_FLOAT_EQ (chart.peak[200], -20.0f);

    chart.clearPeak();
    EXPECT_TRUE (chart.peak.empty());
    chart.setCurrent (flatAt (-5.0f));
    chart.setPeakHold (false);
    EXPECT_TRUE (chart.peak.empty());
}

TEST_F (RtaChartTest, ZoomAndPanStayWithinTheirLimits)
{
    RtaChart chart;
    chart.setBounds (0, 0, 800, 400);
    for (int i = 0; i < 60; ++i)
        chart.mouseWheelMove (mouseAt (chart, { 400.0f, 200.0f }), wheel (1.0f));
    EXPECT_GT (std::log10 (chart.fMax / chart.fMin), 0.15 - 0.03);
    // The span is measured in decades; the full 20 Hz to 20 kHz is 3. The upper bound, 0.15 / 0.85
    // = 0.176, allows the zoom to stop one step of factor 0.85 short of 0.15.
    EXPECT_LT (std::log10 (chart.fMax / chart.fMin), 0.15 / 0.85 + 1.0e-3);

    // With shift held the wheel zooms the levels instead, down to a span of 6 dB.
    for (int i = 0; i < 60; ++i)
        chart.mouseWheelMove (mouseAt (chart, { 400.0f, 200.0f }, juce::ModifierKeys::shiftModifier), wheel (1.0f));
    EXPECT_NEAR (chart.dbMax - chart.dbMin, 6.0f, 1.0e-3f);

    // Zooming out around a point left of the centre widens the two sides unequally, so both
    // frequency limits have to hold on their own.
    for (int i = 0; i < 60; ++i)
        chart.mouseWheelMove (mouseAt (chart, { 100.0f, 200.0f }), wheel (-1.0f));
    EXPECT_GE (chart.fMin, 20.0f * 0.999f);
    EXPECT_LE (chart.fMax, 20000.0f * 1.001f);

    // Panning is held inside 20 Hz … 20 kHz; the level range moves freely.
    chart.resetView();
    // One step in leaves room to pan; over the full range fMin would stay at 20 Hz even if
    // dragging did nothing.
    chart.mouseWheelMove (mouseAt (chart, { 400.0f, 200.0f }), wheel (1.0f));
    chart.mouseDown (mouseAt (chart, { 400.0f, 200.0f }));
    // Built by hand because the press and the current position differ: 1600 px to the right, far
    // past the lower frequency limit, and 400 px down, the chart's whole height, which lifts dbMin
    // above 10 dB.
    const juce::MouseEvent drag (juce::Desktop::getInstance().getMainMouseSource(), { 2000.0f, 600.0f }, {},
                                 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &chart, &chart, juce::Time::getCurrentTime(),
                                 { 400.0f, 200.0f }, juce::Time::getCurrentTime(), 1, true);
    chart.mouseDrag (drag);
    EXPECT_NEAR (chart.fMin, 20.0f, 0.01f);
    EXPECT_GT (chart.dbMin, -90.0f + 100.0f);

    chart.mouseDoubleClick (mouseAt (chart, { 400.0f, 200.0f }));
    EXPECT_FLOAT_EQ (chart.fMin, 20.0f);
    EXPECT_FLOAT_EQ (chart.dbMin, -90.0f);
}

TEST_F (RtaChartTest, DrawsTracesWhereTheirLevelsAre)
{
    AnimationsOff off;
    RtaChart chart;
    chart.setBounds (0, 0, 900, 420);
    chart.setDbRange (-90.0f, 15.0f);
    chart.setEmptyText (juce::String::fromUTF8 ("측정 시작을 누르면 마이크가 듣는 스펙트럼이 여기에 나타납니다"));
    const auto empty = snapshot (chart);
    EXPECT_GT (count (empty, chart.plotArea().toNearestInt(), Theme::secondaryText, 40), 50) << "hint text";

    chart.setCurrent (flatAt (-30.0f));
    chart.setAverage (flatAt (-60.0f));
    chart.setTarget (flatAt (0.0f));
    const auto picture = snapshot (chart);
    // The traces are flat, so one x is enough to find them, and their levels lie 30 dB apart so
    // that they can't be mistaken for each other.
    const float x = chart.frequencyToX (1000.0f);
    EXPECT_TRUE (colourNear (picture, x, chart.levelToY (-30.0f), Theme::measuring, 1, 30));
    EXPECT_TRUE (colourNear (picture, x, chart.levelToY (-60.0f), Theme::good, 1, 30));
    EXPECT_TRUE (colourNear (picture, chart.frequencyToX (RtaChart::gridFrequency (10)), chart.levelToY (0.0f),
                             Theme::targetTrace, 2, 30));
    EXPECT_EQ (count (picture, chart.plotArea().toNearestInt(), Theme::secondaryText, 4), 0) << "no hint with data";

    // Near the right edge the label turns left of its point; in the upper half it sits below.
    RtaChart::Highlight h { true, 18000.0f, -30.0f, "18 kHz", Theme::caution };
    chart.setHighlight (h);
    const auto marked = snapshot (chart);
    const float hx = chart.frequencyToX (18000.0f);
    EXPECT_TRUE (colourNear (marked, hx + 7.0f, chart.levelToY (-30.0f), Theme::caution, 1, 30));
    // The box spans 80 to 12 px left of the point and 12 to 34 px below it. -30 dB counts as the
    // upper half because the middle of -90 to 15 dB is -37.5 dB.
    EXPECT_GT (count (marked, juce::Rectangle<int> ((int) hx - 80, (int) chart.levelToY (-30.0f) + 12, 68, 22), Theme::caution, 60), 0);
    writeGalleryImage (marked, "rta-chart.png");
}

//==============================================================================
class SpectrogramStripTest : public WidgetTest {};

TEST_F (SpectrogramStripTest, ColourStopsAreDarkBlueAndLightOrange)
{
    // HSL(200°, 0.85, 0.06) and HSL(35°, 0.85, 0.56), converted by hand.
    EXPECT_TRUE (near (SpectrogramStrip::colourFor (0.0f), juce::Colour (2, 20, 28), 2));
    EXPECT_TRUE (near (SpectrogramStrip::colourFor (1.0f), juce::Colour (238, 159, 47), 2));
}

TEST_F (SpectrogramStripTest, ColumnsScrollLeftWithTheNewestAtTheRight)
{
    SpectrogramStrip strip;
    strip.pushColumn ({ 0.0f });
    EXPECT_EQ (strip.columnCount, 0) << "a frame of one value changes nothing";

    // A ramp from -100 dB at 20 Hz to 0 dB at 20 kHz: bright at the top, dark at the bottom.
    std::vector<float> ramp (480);
    for (int i = 0; i < 480; ++i)
        ramp[(size_t) i] = -100.0f + 100.0f * (float) i / 479.0f;
    strip.pushColumn (ramp);
    EXPECT_FLOAT_EQ (strip.referenceMax, 0.0f);
    // Column 239 is the newest and row 0 the highest frequency. Colours cover the 40 dB below the
    // reference, so -100 dB in row 95 is held at the dark end.
    EXPECT_TRUE (near (strip.image.getPixelAt (239, 0), SpectrogramStrip::colourFor (1.0f), 2));
    EXPECT_TRUE (near (strip.image.getPixelAt (239, 95), SpectrogramStrip::colourFor (0.0f), 2));
    // Row 30 shows grid point round(65/95 · 479) = 328, 31.5 dB below the top.
    EXPECT_TRUE (near (strip.image.getPixelAt (239, 30), SpectrogramStrip::colourFor ((ramp[328] + 40.0f) / 40.0f), 2));
    EXPECT_TRUE (near (strip.image.getPixelAt (238, 0), Theme::plotFill, 1));

    // A quiet frame: the reference falls 0.2 dB; the loud column moves one to the left.
    strip.pushColumn (std::vector<float> (480, -100.0f));
    EXPECT_FLOAT_EQ (strip.referenceMax, -0.2f);
    EXPECT_TRUE (near (strip.image.getPixelAt (238, 0), SpectrogramStrip::colourFor (1.0f), 2));
    EXPECT_TRUE (near (strip.image.getPixelAt (239, 0), SpectrogramStrip::colourFor (0.0f), 2));
    EXPECT_EQ (strip.columnCount, 2);

    // The reference falls to the quiet level (0.2 dB a frame), which then draws bright.
    for (int i = 0; i < 200; ++i)
        strip.pushColumn (std::vector<float> (480, -100.0f));
    EXPECT_NEAR (strip.referenceMax, -40.2f, 0.01f);
    // -100 dB is still 59.8 dB below the reference, outside the 40 dB range, so the row stays
    // dark.
    EXPECT_TRUE (near (strip.image.getPixelAt (239, 50), SpectrogramStrip::colourFor (0.2f / 40.0f), 2));
    // 59.8 dB at 0.2 dB a frame take 299 frames; the rest show that the reference stops at the
    // frame's own level.
    for (int i = 0; i < 400; ++i)
        strip.pushColumn (std::vector<float> (480, -100.0f));
    EXPECT_FLOAT_EQ (strip.referenceMax, -100.0f);
    EXPECT_TRUE (near (strip.image.getPixelAt (239, 50), SpectrogramStrip::colourFor (1.0f), 2));

    strip.setBounds (0, 0, 700, 150);
    writeGalleryImage (snapshot (strip), "rta-spectrogram.png");
}
