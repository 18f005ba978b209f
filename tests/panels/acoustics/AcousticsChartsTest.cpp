/*
 * Tests the three charts of the acoustics panels without any audio: axis steps, view limits,
 * labels and colours are checked on the objects themselves, and two drawing tests read pixels from
 * a snapshot. The view tests depend on order, since one chart is zoomed in, zoomed out, reset and
 * dragged in turn, each step starting from the view the last one left. The pixel tests work out
 * their coordinates from the chart's layout, so a change to margins or ranges there must be
 * carried over here.
 */
#include "ui/WidgetTestSupport.h"

#include "panels/acoustics/BandRTStrip.h"
#include "panels/acoustics/DecayChart.h"
#include "panels/acoustics/DistortionChart.h"
#include "ui/Theme.h"

TEST (DecayChart, NiceStep)
{
    // The expected steps are 1, 2 or 5 times a power of ten close to span / count, above or below
    // it: 1500 / 8 = 187.5 gives 200, and 5 / 7 = 0.71 gives 0.5. A span of zero or less gives 1,
    // so the caller still gets a positive step.
    const struct { double span; int count; double step; } cases[] {
        { 85.0, 7, 10.0 }, { 1500.0, 8, 200.0 }, { 0.0, 7, 1.0 }, { -3.0, 8, 1.0 },
        { 10.0, 7, 1.0 }, { 5.0, 7, 0.5 }, { 50.0, 8, 5.0 }, { 2.0, 8, 0.2 }, { 100.0, 8, 10.0 }, { 70.0, 7, 10.0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (DecayChart::niceStep (c.span, c.count), c.step) << c.span << " / " << c.count;
}

TEST (DecayChart, ViewFollowsTheCurveAndKeepsItsLimits)
{
    DecayChart chart;
    chart.setSize (600, 300);
    chart.setCurve (std::vector<float> (1000, -10.0f), 48000.0);   // 20.8 ms
    EXPECT_FLOAT_EQ (chart.lengthMs, 50.0f);
    EXPECT_FLOAT_EQ (chart.viewEndMs, 50.0f);

    chart.setCurve (std::vector<float> (48000, -10.0f), 48000.0);
    EXPECT_FLOAT_EQ (chart.lengthMs, 1000.0f);
    chart.setCurve ({}, 0.0);                                    // an empty curve keeps the length
    EXPECT_FLOAT_EQ (chart.lengthMs, 1000.0f);
    // The rate of 0 passed with the empty curve must not replace the stored one.
    EXPECT_EQ (chart.sampleRate, 48000.0);

    // Ten halvings divide a span by 1024, which would take even 1000 ms below the 2 ms floor
    // expected next.
    for (int i = 0; i < 10; ++i)
    {
        chart.zoomTime (0.5f);
        chart.zoomDb (0.5f);
    }
    EXPECT_NEAR (chart.viewEndMs - chart.viewStartMs, 2.0f, 1.0e-3f);
    EXPECT_NEAR (chart.maxDb - chart.minDb, 5.0f, 1.0e-3f);

    for (int i = 0; i < 60; ++i)
    {
        chart.zoomTime (2.0f);
        chart.zoomDb (2.0f);
    }
    // The time limits lie 250 ms before zero and 260 ms past the 1000 ms curve.
    EXPECT_FLOAT_EQ (chart.viewStartMs, -250.0f);
    EXPECT_FLOAT_EQ (chart.viewEndMs, 1260.0f);
    EXPECT_FLOAT_EQ (chart.minDb, -160.0f);
    EXPECT_FLOAT_EQ (chart.maxDb, 40.0f);

    // A drag to the left shows later times, down shows higher levels; the limits hold.
    chart.resetView();
    const auto plot = chart.plotArea();
    const juce::Point<float> from (plot.getCentreX(), plot.getCentreY());
    chart.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), from, {}, 1.0f, 0, 0, 0, 0, &chart, &chart,
                                       juce::Time(), from, juce::Time(), 1, false));
    // One full plot width to the left, and down by the height of 10 dB on an axis that spans 85
    // dB.
    const auto to = from.translated (-plot.getWidth(), plot.getHeight() / 85.0f * 10.0f);
    chart.mouseDrag (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), to, {}, 1.0f, 0, 0, 0, 0, &chart, &chart,
                                       juce::Time(), from, juce::Time(), 1, false));
    // The start moves on to 1000 ms while the end stops at its 1260 ms limit, so the view narrows
    // to 260 ms. The level range has room to move and keeps its 85 dB, from -80..5 to -70..15.
    EXPECT_FLOAT_EQ (chart.viewStartMs, 1000.0f);
    EXPECT_FLOAT_EQ (chart.viewEndMs, 1260.0f);
    EXPECT_NEAR (chart.minDb, -70.0f, 1.0e-3f);
    EXPECT_NEAR (chart.maxDb, 15.0f, 1.0e-3f);

    chart.setMarker (1, true, 300.0f, Theme::t20Marker.getARGB(), "T20");
    EXPECT_FLOAT_EQ (chart.markers[1].l1Db, -60.0f);
    chart.setMarker (2, false, 300.0f, Theme::t30Marker.getARGB(), "T30");
    // A hidden marker does not take over the time passed with it.
    EXPECT_EQ (chart.markers[2].t1Ms, 0.0f);
    chart.setMarker (3, true, 1.0f, 0, "x");   // ignored
}

using DecayChartPaint = WidgetTest;

// The decay curve is drawn as one line: a straight 60 dB fall in 500 ms crosses the
// -30 dB grid line at 250 ms.
TEST_F (DecayChartPaint, DrawsTheCurve)
{
    DecayChart chart;
    chart.setSize (660, 376);   // plot 600 x 340
    std::vector<float> curve (48000);
    for (size_t i = 0; i < curve.size(); ++i)
        curve[i] = -60.0f * (float) i / 24000.0f;
    chart.setCurve (curve, 48000.0);
    const auto image = snapshot (chart);
    const auto plot = chart.plotArea();
    // The curve lasts 1000 ms, so 250 ms lies a quarter of the way across, 150 px into the plot.
    const int x = (int) (plot.getX() + 0.25f * plot.getWidth());
    // The axis starts at +5 dB, so -30 dB is 35 of 85 dB down: 140 px of 340.
    const int y = (int) (plot.getY() + plot.getHeight() * (5.0f + 30.0f) / 85.0f);
    int hits = 0;
    // Two rows either side allow for rounding and smoothing of the line; one bright pixel among
    // the five is enough.
    for (int dy = -2; dy <= 2; ++dy)
        hits += image.getPixelAt (x, y + dy).getBlue() > 200 ? 1 : 0;
    EXPECT_GE (hits, 1);
}

TEST (BandRTStrip, ColoursAndLabels)
{
    // The values straddle both thresholds and show that 0.35 s and 0.6 s already belong to the
    // longer class.
    const struct { float s; juce::Colour colour; } colours[] {
        { 0.34f, Theme::shortDecay }, { 0.35f, Theme::mediumDecay }, { 0.59f, Theme::mediumDecay }, { 0.6f, Theme::longDecay },
    };
    for (const auto& c : colours)
        EXPECT_EQ (BandRTStrip::colourFor (c.s), c.colour) << c.s;
    // Pins the theme colours themselves, which the comparisons above would accept whatever their
    // values.
    EXPECT_EQ (Theme::shortDecay.getARGB(), 0xff3ddc97u);
    EXPECT_EQ (Theme::mediumDecay.getARGB(), 0xffffb547u);
    EXPECT_EQ (Theme::longDecay.getARGB(), 0xffff5d6cu);

    juce::StringArray labels;
    for (const float c : RoomAcoustics::decayBandCentres)
        labels.add (BandRTStrip::bandLabel (c));
    EXPECT_EQ (labels.joinIntoString (" "), "63 125 250 500 1k 2k 4k 8k");
}

using BandStripPaint = WidgetTest;

// A valid band draws its bar in its colour; an invalid one only a "-".
TEST_F (BandStripPaint, BarsOnlyForValidBands)
{
    BandRTStrip strip;
    strip.setSize (412, 74);
    strip.setBands ({ { 500.0f, 300.0f, 0.0f, true, false }, { 1000.0f, 0.0f, 0.0f, false, false } });
    const auto image = snapshot (strip);
    // Column width 200: the first bar fills its column's foot, the second column has none.
    const int barFoot = 6 + 15 + (74 - 12 - 15) - 13 - 2;
    // The foot row works out at 53. The columns start 6 px in and are 200 px wide, so x = 100 and
    // x = 300 fall near their centres. The first band's 300 ms is under the 0.35 s threshold,
    // hence the short-decay colour.
    EXPECT_EQ (image.getPixelAt (100, barFoot).getARGB(), Theme::shortDecay.getARGB());
    EXPECT_EQ (image.getPixelAt (300, barFoot).getARGB(), Theme::plotFill.getARGB());
}

TEST (DistortionChart, RangesAndLabels)
{
    DistortionChart chart;
    chart.setSize (800, 400);
    // Factors above 1 widen the ranges, and 1.25 to the 40th is about 7500, enough to press
    // against the outer limits.
    for (int i = 0; i < 40; ++i)
    {
        chart.zoomHz (1.25f);
        chart.zoomPct (1.25f);
    }
    EXPECT_GE (chart.minHz, 5.0f);
    EXPECT_LE (chart.maxHz, 24000.0f);
    EXPECT_GE (chart.minPct, 0.0001f);
    EXPECT_LE (chart.maxPct, 200.0f);
    for (int i = 0; i < 80; ++i)
    {
        chart.zoomHz (0.8f);
        chart.zoomPct (0.8f);
    }
    // The narrowest view is a ratio of maximum to minimum, not a difference; the factor 0.9999
    // leaves room for float rounding.
    EXPECT_GE (chart.maxHz / chart.minHz, 1.05f * 0.9999f);
    EXPECT_GE (chart.maxPct / chart.minPct, 1.2f * 0.9999f);

    // From 1000 Hz on, the label counts in thousands with a "k".
    const struct { float hz; const char* text; } freqs[] { { 20, "20" }, { 300, "300" }, { 1000, "1k" }, { 5000, "5k" } };
    for (const auto& f : freqs)
        EXPECT_EQ (DistortionChart::frequencyLabel (f.hz), f.text);
    const struct { float pct; const char* text; } pcts[] { { 0.003f, "0.003%" }, { 0.02f, "0.02%" }, { 0.5f, "0.5%" },
                                                           { 1.0f, "1%" }, { 20.0f, "20%" }, { 100.0f, "100%" } };
    for (const auto& p : pcts)
        EXPECT_EQ (DistortionChart::percentLabel (p.pct), p.text);
}
