#include "panels/level/SMChart.h"

#include "support/Gallery.h"
#include "ui/WidgetTestSupport.h"

#include <cmath>

using SMChartTest = WidgetTest;

TEST_F (SMChartTest, HomeViewsOfEachType)
{
    struct Case { SMChartType type; float xMin, xMax, yMin, yMax; };
    for (const auto& c : { Case { SMChartType::impulse, -5.0f, 80.0f, -1.2f, 1.2f },
                           Case { SMChartType::magnitude, 20.0f, 20000.0f, -80.0f, 15.0f },
                           Case { SMChartType::phase, 20.0f, 20000.0f, -180.0f, 180.0f },
                           Case { SMChartType::coherence, 20.0f, 20000.0f, 0.0f, 1.0f },
                           Case { SMChartType::groupDelay, 20.0f, 20000.0f, -20.0f, 20.0f },
                           Case { SMChartType::spectrum, 20.0f, 20000.0f, -80.0f, 15.0f },
                           Case { SMChartType::spectrogram, 20.0f, 20000.0f, -90.0f, 0.0f } })
    {
        SMChart chart (SMChartType::impulse);
        chart.typeBox.setSelectedId ((int) c.type + 1, juce::sendNotificationSync);
        EXPECT_EQ (chart.getType(), c.type);
        EXPECT_EQ (chart.xMin, c.xMin);
        EXPECT_EQ (chart.xMax, c.xMax);
        EXPECT_EQ (chart.yMin, c.yMin);
        EXPECT_EQ (chart.yMax, c.yMax) << (int) c.type;
    }
}

TEST_F (SMChartTest, ViewLimits)
{
    SMChart chart (SMChartType::magnitude);
    chart.setSize (448, 244);   // a 400 × 200 plot
    // Zooming in on the log axis stops at a ratio of 1.05, never below 10 Hz or above 25 kHz.
    for (int i = 0; i < 200; ++i)
        chart.zoomX (0.5f);
    EXPECT_NEAR (chart.xMax / chart.xMin, 1.05f, 1e-4f);
    chart.xMin = 1.0f;
    chart.xMax = 90000.0f;
    chart.clampView();
    EXPECT_EQ (chart.xMin, 10.0f);
    EXPECT_EQ (chart.xMax, 25000.0f);

    // A magnitude pane panned far up keeps 0 dB inside, its span unchanged; its grid then
    // starts at the new yMin.
    chart.resetView();
    chart.yMin = 20.0f;
    chart.yMax = 35.0f;
    chart.clampView();
    EXPECT_EQ (chart.yMin, 0.0f);
    EXPECT_EQ (chart.yMax, 15.0f);
    chart.resetView();
    chart.yMin += 3.0f;
    chart.yMax += 3.0f;
    chart.clampView();
    EXPECT_EQ (chart.valueGrid().front(), -77.0f);
    EXPECT_EQ (chart.valueGrid()[1], -67.0f);

    // Coherence stays within -0.05 ... 1.05; the impulse keeps a 2 ms span.
    chart.setType (SMChartType::coherence);
    chart.yMin = -3.0f;
    chart.yMax = 4.0f;
    chart.clampView();
    EXPECT_EQ (chart.yMin, -0.05f);
    EXPECT_EQ (chart.yMax, 1.05f);
    chart.setType (SMChartType::impulse);
    chart.xMin = 9500.0f;
    chart.xMax = 9500.5f;
    chart.clampView();
    EXPECT_EQ (chart.xMin, 9000.0f);
    EXPECT_EQ (chart.xMax, 9502.0f);   // the 2 ms span is set before xMin is limited

    // A wheel delta of exactly 0 zooms out, about the pointer; the title strip ignores it.
    chart.setType (SMChartType::impulse);
    juce::MouseWheelDetails wheel {};
    const auto at = [&] (float x, float y)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, {}, 0.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, &chart, &chart, juce::Time(), { x, y }, juce::Time(), 1, false);
    };
    chart.mouseWheelMove (at (244.0f, 100.0f), wheel);   // the middle of the plot: 37.5 ms
    EXPECT_NEAR (chart.xMin, 37.5f - 42.5f * 1.22f, 1e-3f);
    EXPECT_NEAR (chart.xMax, 37.5f + 42.5f * 1.22f, 1e-3f);
    chart.mouseWheelMove (at (244.0f, 10.0f), wheel);
    EXPECT_NEAR (chart.xMin, 37.5f - 42.5f * 1.22f, 1e-3f);
    chart.mouseDoubleClick (at (244.0f, 100.0f));
    EXPECT_EQ (chart.xMin, -5.0f);
}

// An impulse whose arrival sits at sample 240 of its window: time-aligned, the arrival
// is drawn at 0 ms without a reference and at delay − reference with one.
TEST_F (SMChartTest, TimeAlignedImpulseAndArrivalLabel)
{
    SMChart chart (SMChartType::impulse);
    chart.xMin = -5.0f;
    chart.xMax = 5.0f;
    SMChart::Trace t;
    t.values.assign (2400, 0.0f);
    t.values[240] = 1.0f;
    t.peakIndex = 240.0f;
    t.delayMs = 12.5f;
    t.timeAligned = true;

    const int columns = 480;   // one column per sample over 10 ms at 48 kHz
    auto points = chart.sampleTrace (t, columns);
    ASSERT_EQ (points.size(), 481u);
    EXPECT_FLOAT_EQ (points[240], 1.0f);   // 0 ms
    EXPECT_EQ (std::max_element (points.begin(), points.end()) - points.begin(), 240);
    juce::Colour colour;
    EXPECT_EQ (chart.arrivalLabel (t, colour), "12.50 ms");
    EXPECT_EQ (colour, juce::Colour (0xfffbbf24));

    chart.setReferenceDelay (12.45f);   // 0.05 ms before the arrival
    EXPECT_EQ (chart.arrivalLabel (t, colour), "+0.05 ms");
    EXPECT_EQ (colour, juce::Colour (0xff34d399));
    chart.setReferenceDelay (12.75f);   // 0.25 ms after: 12 samples earlier on screen
    points = chart.sampleTrace (t, columns);
    EXPECT_EQ (std::max_element (points.begin(), points.end()) - points.begin(), 240 - 12);
    EXPECT_EQ (chart.arrivalLabel (t, colour), "-0.25 ms");
    EXPECT_EQ (colour, juce::Colour (0xfff87171));

    t.timeAligned = false;
    EXPECT_TRUE (chart.sampleTrace (t, columns).empty());
    t.timeAligned = true;
    t.values.resize (1);
    EXPECT_TRUE (chart.sampleTrace (t, columns).empty());   // one value draws nothing
}

// The phase of a pure delay, wrapped: interpolated on the unit circle it follows the true
// unwrapped phase modulo 360 everywhere, also between bins either side of a wrap.
TEST_F (SMChartTest, PhaseIsInterpolatedOnTheCircle)
{
    SMChart chart (SMChartType::phase);
    const double delayMs = 0.4, fs = 48000.0;
    SMChart::Trace t;
    t.values.resize (1025);
    for (size_t k = 0; k < t.values.size(); ++k)
        t.values[k] = (float) std::remainder (-360.0 * (k * fs / 2048.0) * delayMs / 1000.0, 360.0);
    chart.xMin = 1000.0f;
    chart.xMax = 2000.0f;
    const int n = 400;
    const auto points = chart.sampleTrace (t, n);
    int jumps = 0;
    for (int i = 0; i <= n; ++i)
    {
        const double f = 1000.0 * std::pow (2.0, (double) i / n);
        const double truth = std::remainder (-360.0 * f * delayMs / 1000.0, 360.0);
        ASSERT_NEAR (std::remainder (points[(size_t) i] - truth, 360.0), 0.0, 0.5) << f;
        if (i > 0 && std::abs (points[(size_t) i] - points[(size_t) i - 1]) > 160.0f)
            ++jumps;
    }
    EXPECT_EQ (jumps, 1);   // -144° to -288° over 1 ... 2 kHz: one wrap, one stroke break
}

TEST_F (SMChartTest, SavedCurvesByName)
{
    SMChart chart (SMChartType::magnitude);
    SMChart::Trace t;
    t.values = { 1.0f, 2.0f };
    chart.setTrace ("b", t);
    chart.setTrace ("a", t);
    EXPECT_EQ (chart.saved.begin()->first, "a");
    chart.renameTrace ("a", "b");   // taken: both unchanged
    EXPECT_EQ (chart.saved.size(), 2u);
    chart.renameTrace ("a", "c");
    EXPECT_EQ (chart.saved.count ("a"), 0u);
    chart.setTraceColour ("c", 0xff123456);
    chart.setTraceVisible ("c", false);
    chart.setTraceColour ("zz", 0xff000000);
    EXPECT_EQ (chart.saved["c"].colour, 0xff123456u);
    EXPECT_FALSE (chart.saved["c"].visible);
    chart.removeTrace ("c");
    chart.removeTrace ("zz");
    EXPECT_EQ (chart.saved.size(), 1u);
    chart.setType (SMChartType::phase);   // a type change keeps the curves
    EXPECT_EQ (chart.saved.size(), 1u);
}

//==============================================================================
// A 1 kHz tone lands in the band holding 1 kHz whatever the rate of the spectrum.
TEST_F (SMChartTest, SpectrogramBandsFollowTheSampleRate)
{
    const int n = SMChart::spectrogramBandCount();
    ASSERT_EQ (n, 239);
    const int band = (int) (n * std::log (1000.0 / 20.0) / std::log (1000.0));
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        std::vector<float> spectrum (8193, -100.0f);
        spectrum[(size_t) std::lround (1000.0 / (rate / 16384.0))] = -10.0f;
        SMChart chart (SMChartType::spectrogram);
        chart.pushSpectrogramRow (spectrum, rate);
        const auto& row = chart.history.back();
        ASSERT_EQ ((int) row.size(), n);
        const auto loudest = (int) (std::max_element (row.begin(), row.end()) - row.begin());
        EXPECT_EQ (loudest, band) << rate;
        EXPECT_EQ (*std::min_element (row.begin(), row.end()), -100.0f);
    }
}

TEST_F (SMChartTest, SpectrogramHistoryAndColours)
{
    SMChart chart (SMChartType::spectrogram);
    chart.pushSpectrogramRow ({}, 48000.0);
    EXPECT_TRUE (chart.history.empty());
    for (int i = 0; i < 600; ++i)
        chart.pushSpectrogramRow (std::vector<float> (8, (float) i), 48000.0);
    EXPECT_EQ (chart.history.size(), 512u);
    EXPECT_EQ (chart.history.front(), std::vector<float> (8, 88.0f));   // a short spectrum is kept as it is

    struct Case { float level; juce::uint32 argb; };
    for (const auto& c : { Case { 0.0f, 0xff000028 }, Case { -1.0f, 0xff000028 }, Case { 0.28f, 0xff00c8dc },
                           Case { 1.0f, 0xffffffff }, Case { 0.05f, 0xff00006e }, Case { 0.1f, 0xff0000b4 } })
        EXPECT_EQ (SMChart::spectrogramColour (c.level).getARGB(), c.argb) << c.level;
    EXPECT_EQ (SMChart::spectrogramColour (std::nanf ("")), juce::Colours::white);
}

// One row fills every column; a band at yMax is white, the rest (at yMin) dark blue.
TEST_F (SMChartTest, SpectrogramImageOfOneRow)
{
    SMChart chart (SMChartType::spectrogram);
    chart.setSize (448, 244);   // plot (44, 26, 400, 200)
    auto empty = snapshot (chart);
    EXPECT_EQ (empty.getPixelAt (300, 200), juce::Colour (0xff020810));

    const int n = SMChart::spectrogramBandCount();
    std::vector<float> spectrum (8193, -90.0f);
    for (int k = 320; k <= 362; ++k)   // 938 ... 1061 Hz at 48 kHz
        spectrum[(size_t) k] = 0.0f;
    chart.pushSpectrogramRow (spectrum, 48000.0);
    ASSERT_EQ ((int) chart.history.back().size(), n);

    const auto image = snapshot (chart);
    const int toneRow = 26 + (int) (200.0 * (1.0 - std::log (1000.0 / 20.0) / std::log (1000.0)));
    for (int x : { 50, 200, 340 })
    {
        EXPECT_EQ (image.getPixelAt (x, toneRow), juce::Colours::white) << x;
        EXPECT_EQ (image.getPixelAt (x, toneRow + 40), juce::Colour (0, 0, 40)) << x;
    }
}

// The level labels beside the colour bar are readable and fit their text, whatever the
// range, and keep clear of the zoom buttons in the plot's bottom-right corner.
TEST_F (SMChartTest, SpectrogramLegendFitsItsLabels)
{
    const juce::Rectangle<int> plot (44, 26, 400, 200);
    const juce::Rectangle<int> zoomButtons (plot.getRight() - 44, plot.getBottom() - 18, 42, 16);
    const juce::Font font (SMChart::legendFontHeight);
    EXPECT_GE (font.getHeight(), 9.0f);

    for (const auto& [top, bottom] : { std::pair<const char*, const char*> { "15dB", "-80dB" },
                                       { "0dB", "-120dB" }, { "100dB", "-100dB" } })
    {
        const auto legend = SMChart::spectrogramLegend (plot, font, top, bottom);
        EXPECT_GE ((float) legend.top.getWidth(), font.getStringWidthFloat (top)) << top;
        EXPECT_GE ((float) legend.bottom.getWidth(), font.getStringWidthFloat (bottom)) << bottom;
        EXPECT_GE ((float) legend.top.getHeight(), font.getHeight());
        EXPECT_TRUE (plot.contains (legend.top) && plot.contains (legend.bottom) && plot.contains (legend.bar));
        EXPECT_FALSE (legend.bottom.intersects (zoomButtons)) << bottom;
        EXPECT_FALSE (legend.top.intersects (legend.bottom));
        EXPECT_LT (legend.bar.getRight(), legend.top.getX());
    }
    // With short labels the bar keeps its place 80 px left of the plot's right edge.
    EXPECT_EQ (SMChart::spectrogramLegend (plot, juce::Font (7.5f), "0dB", "-9dB").bar.getX(), plot.getRight() - 80);

    SMChart chart (SMChartType::spectrogram);
    chart.setSize (448, 244);
    chart.pushSpectrogramRow (std::vector<float> (8193, -40.0f), 48000.0);
    EXPECT_TRUE (saveToGallery (snapshot (chart), "soundmeter-spectrogram.png"));
}
