#include "WidgetTestSupport.h"

#include "ui/PhaseCoherenceStrip.h"

#include <cmath>

namespace
{
    const juce::Colour phaseColour (0xffffd60a), plotColour (0xff09131d);

    /** 600 x 160: phase area (42, 2, 554, 76), coherence area (42, 92, 554, 66). */
    struct StripTest : WidgetTest
    {
        StripTest() { strip.setSize (600, 160); }

        void expectView (float lo, float hi)
        {
            EXPECT_NEAR (strip.minHz, lo, lo * 1e-3f);
            EXPECT_NEAR (strip.maxHz, hi, hi * 1e-3f);
        }

        PhaseCoherenceStrip strip;
    };
}

TEST_F (StripTest, Geometry)
{
    EXPECT_EQ (strip.phaseArea(), juce::Rectangle<int> (42, 2, 554, 76));
    EXPECT_EQ (strip.coherenceArea(), juce::Rectangle<int> (42, 92, 554, 66));
    EXPECT_EQ (strip.zoom.xIn.getBounds(), juce::Rectangle<int> (552, 60, 20, 16));
    EXPECT_EQ (strip.getNumChildComponents(), 2);   // "X+" and "X-" only

    strip.setShowCoherence (false);
    EXPECT_EQ (strip.phaseArea(), juce::Rectangle<int> (42, 2, 554, 142));
    EXPECT_EQ (strip.zoom.xOut.getBounds(), juce::Rectangle<int> (574, 126, 20, 16));

    const auto area = strip.phaseArea();
    EXPECT_FLOAT_EQ (strip.frequencyToX (20.0f, area), 42.0f);
    EXPECT_FLOAT_EQ (strip.frequencyToX (5.0f, area), 42.0f);          // clamped to the area
    EXPECT_FLOAT_EQ (strip.frequencyToX (40000.0f, area), 596.0f);
    EXPECT_NEAR (strip.frequencyToX (std::sqrt (20.0f * 20000.0f), area), 42.0f + 277.0f, 1e-3f);
}

TEST_F (StripTest, PhaseAndCoherenceLandWhereTheyBelong)
{
    // Phase 90 degrees everywhere; coherence 0.5 up to 2 kHz and 1.5 (drawn as 1) above.
    std::vector<float> phase (1025, 90.0f), coherence (1025);
    for (size_t k = 0; k < coherence.size(); ++k)
        coherence[k] = k * 24000.0f / 1024.0f < 2000.0f ? 0.5f : 1.5f;
    strip.setData (phase, coherence, 0.0);
    EXPECT_EQ (strip.sampleRate, 48000.0);

    const auto image = snapshot (strip);
    const auto phaseArea = strip.phaseArea();
    const float phaseY = (float) phaseArea.getBottom() - 270.0f / 360.0f * (float) phaseArea.getHeight();
    EXPECT_TRUE (colourNear (image, strip.frequencyToX (700.0f, phaseArea), phaseY, phaseColour, 1, 70));   // a 1.5 px stroke: partly covered pixels
    EXPECT_FALSE (colourNear (image, strip.frequencyToX (700.0f, phaseArea), phaseY + 6.0f, phaseColour, 1, 70));

    const auto area = strip.coherenceArea();
    const auto fill = plotColour.overlaidWith (juce::Colour (0x5934d399));
    const auto at = [&] (float f, float level) {
        return image.getPixelAt ((int) strip.frequencyToX (f, area) + 2, (int) ((float) area.getBottom() - (float) area.getHeight() * level));
    };
    EXPECT_TRUE (near (at (300.0f, 0.3f), fill, 3));
    EXPECT_TRUE (near (at (300.0f, 0.6f), plotColour, 3));
    EXPECT_TRUE (near (at (6000.0f, 0.9f), fill, 3));

    // A single value draws no trace and no area.
    strip.setData ({ 90.0f }, { 0.5f }, 48000.0);
    const auto single = snapshot (strip);
    EXPECT_EQ (count (single, phaseArea, phaseColour, 20), 0);
    EXPECT_EQ (count (single, area, fill, 3), 0);
    strip.clear();
    EXPECT_TRUE (strip.phaseDeg.empty() && strip.coherence.empty());
}

TEST_F (StripTest, WheelDragAndDoubleClick)
{
    // The wheel anywhere, over the labels too, zooms about the frequency under the cursor
    // clamped to the area: at the far left that is minHz.
    strip.mouseWheelMove (mouseAt (strip, { 10.0f, 40.0f }), wheel (1.0f));
    expectView (20.0f, 20.0f * std::pow (1000.0f, 0.8f));
    strip.mouseDoubleClick (mouseAt (strip, { 10.0f, 40.0f }));
    expectView (20.0f, 20000.0f);

    const float x = strip.frequencyToX (1000.0f, strip.phaseArea());
    strip.mouseWheelMove (mouseAt (strip, { x, 120.0f }), wheel (1.0f));
    EXPECT_NEAR (strip.frequencyToX (1000.0f, strip.phaseArea()), x, 0.05f);

    for (int i = 0; i < 30; ++i)
        strip.zoom.xOut.onClick();
    expectView (10.0f, 24000.0f);
    for (int i = 0; i < 60; ++i)
        strip.zoom.xIn.onClick();
    EXPECT_NEAR (strip.maxHz / strip.minHz, 1.05f, 1e-3f);

    // Drag: the frequency under the mouse follows it; vertical movement is ignored.
    strip.mouseDoubleClick (mouseAt (strip, {}));
    const juce::Point<float> start (300.0f, 40.0f);
    const float startHz = strip.minHz * std::pow (strip.maxHz / strip.minHz, (start.x - 42.0f) / 554.0f);
    strip.mouseDown (mouseAt (strip, start));
    strip.mouseDrag (mouseAt (strip, { 310.0f, 140.0f }));
    EXPECT_NEAR (strip.minHz * std::pow (strip.maxHz / strip.minHz, (310.0f - 42.0f) / 554.0f), startHz, startHz * 1e-3f);
    EXPECT_NEAR (strip.maxHz / strip.minHz, 1000.0f, 0.5f);

    // Far to the right: minHz pinned at 10 Hz, maxHz down to 5 % above it.
    strip.mouseDrag (mouseAt (strip, { 3000.0f, 40.0f }));
    expectView (10.0f, 10.5f);
}

// Axis labels are centred on their grid lines, also at the ends of the axes where the
// strip's edge cuts them: the top phase label sits on y 2, the bottom coherence label on
// the strip's last rows.
TEST_F (StripTest, AxisLabelsSitOnTheirGridLines)
{
    const auto image = snapshot (strip);
    const auto inkRows = [&] (int top, int bottom) {
        juce::Range<int> rows;
        for (int y = juce::jmax (top, 0); y < juce::jmin (bottom, image.getHeight()); ++y)
            if (ink (image, { 0, y, 38, 1 }, juce::Colour (0xff07101a)) > 0)
                rows = rows.isEmpty() ? juce::Range<int> (y, y + 1) : rows.getUnionWith ({ y, y + 1 });
        return rows;
    };

    const auto phase = strip.phaseArea(), coherent = strip.coherenceArea();
    const auto centreOf = [] (juce::Range<int> rows) { return (float) (rows.getStart() + rows.getEnd() - 1) / 2.0f; };

    // -90 on the phase axis and 0.5 on the coherence axis: whole labels, centred on their lines.
    const int minus90 = (int) ((float) phase.getBottom() - 90.0f / 360.0f * (float) phase.getHeight());
    const int half = (int) ((float) coherent.getBottom() - 0.5f * (float) coherent.getHeight());
    EXPECT_NEAR (centreOf (inkRows (minus90 - 6, minus90 + 6)), (float) minus90, 1.0f);
    EXPECT_NEAR (centreOf (inkRows (half - 6, half + 6)), (float) half, 1.0f);

    // 180 at y 2 and 0.0 at the coherence bottom keep the same offset from their lines,
    // so the strip's edge cuts them.
    const auto top = inkRows (-4, 8);
    const auto whole = inkRows (minus90 - 6, minus90 + 6);
    EXPECT_EQ (top.getStart(), 0);
    EXPECT_EQ (top.getEnd() - 2, whole.getEnd() - minus90);
    const int zero = coherent.getBottom();
    const auto bottom = inkRows (zero - 6, zero + 6);
    EXPECT_EQ (bottom.getStart() - zero, whole.getStart() - minus90);
}

// Frequency labels stay centred under their lines, except at the strip's edges, where they
// move inside rather than being cut (the 20k line of a strip as wide as its chart).
TEST_F (StripTest, FrequencyLabelsStayInsideTheStrip)
{
    struct Case { int x, width, expectedX; };
    for (const auto c : { Case { 400, 800, 384 }, Case { 795, 800, 768 }, Case { 5, 800, 0 }, Case { 10, 20, 0 } })
    {
        const auto box = PhaseCoherenceStrip::frequencyLabelBox (c.x, 100, c.width);
        EXPECT_EQ (box, juce::Rectangle<int> (c.expectedX, 102, 32, 12)) << c.x;
    }
}
