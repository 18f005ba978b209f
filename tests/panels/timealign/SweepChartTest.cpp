#include "panels/timealign/SweepChart.h"
#include "panels/timealign/SweepChartView.h"

#include "ui/CardBackground.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace SweepChartView;

namespace
{
    void expectView (const View& v, float xMin, float xMax, float yMin, float yMax, float tolerance = 1.0e-3f)
    {
        EXPECT_NEAR (v.xMin, xMin, tolerance);
        EXPECT_NEAR (v.xMax, xMax, tolerance);
        EXPECT_NEAR (v.yMin, yMin, tolerance);
        EXPECT_NEAR (v.yMax, yMax, tolerance);
    }
}

// The limits of each mode: spans never below their minimum, nothing beyond the outer
// bounds, and the zero line always inside.
TEST (SweepChart, ViewLimits)
{
    struct Case { Mode mode; View in; View out; };
    const Case cases[] = {
        // Minimum spans.
        { impulse,   { 10.0f, 10.5f, 0.0f, 0.1f },       { 10.0f, 12.0f, 0.0f, 0.2f } },
        { frequency, { 1000.0f, 1010.0f, -10.0f, -8.0f }, { 1000.0f, 1050.0f, -5.0f, 0.0f } },
        { phase,     { 100.0f, 100.0f, -10.0f, 0.0f },    { 100.0f, 105.0f, -10.0f, 10.0f } },
        // Outer bounds.
        { impulse,   { -5000.0f, 20000.0f, -5.0f, 5.0f }, { -2000.0f, 10000.0f, -2.0f, 2.0f } },
        { frequency, { 1.0f, 90000.0f, -300.0f, 300.0f }, { 10.0f, 25000.0f, -100.0f, 40.0f } },
        { phase,     { 24500.0f, 24600.0f, -500.0f, 500.0f }, { 24000.0f, 25000.0f, -220.0f, 220.0f } },
        // The zero line is pulled back into view, keeping the span.
        { frequency, { 20.0f, 20000.0f, 10.0f, 30.0f },   { 20.0f, 20000.0f, 0.0f, 20.0f } },
        { frequency, { 20.0f, 20000.0f, -60.0f, -20.0f }, { 20.0f, 20000.0f, -40.0f, 0.0f } },
        { impulse,   { 0.0f, 80.0f, 0.5f, 1.5f },         { 0.0f, 80.0f, 0.0f, 1.0f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.mode);
        const auto v = clampView (c.mode, c.in);
        expectView (v, c.out.xMin, c.out.xMax, c.out.yMin, c.out.yMax, 0.01f);
    }

    expectView (homeView (impulse), -5.0f, 80.0f, -1.2f, 1.2f);
    expectView (homeView (frequency), 20.0f, 20000.0f, -40.0f, 20.0f);
    expectView (homeView (phase), 20.0f, 20000.0f, -180.0f, 180.0f);
}

// Zoom buttons, wheel and drag: the frequency axis stops at 10 … 25000 Hz going out and at a
// ratio of 1.05 going in; drags move the curves with the pointer and stop at the zero line.
TEST (SweepChart, ZoomWheelAndDrag)
{
    auto v = homeView (frequency);
    for (int i = 0; i < 40; ++i)
        v = zoomX (frequency, v, 1.25f);
    expectView (v, 10.0f, 25000.0f, -40.0f, 20.0f, 0.01f);
    for (int i = 0; i < 200; ++i)
        v = zoomX (frequency, v, 0.8f);
    EXPECT_GE (v.xMax, v.xMin * 1.05f * 0.9999f);
    EXPECT_LT (v.xMax / v.xMin, 1.06f);

    // Impulse zoom about the centre, both axes.
    v = zoomX (impulse, homeView (impulse), 0.8f);
    expectView (v, 37.5f - 34.0f, 37.5f + 34.0f, -1.2f, 1.2f);
    v = zoomY (impulse, v, 1.25f);
    expectView (v, 3.5f, 71.5f, -1.5f, 1.5f);

    // The wheel keeps the value under the pointer in place.
    const int plotWidth = 1000;
    const float pointer = 44.0f + 250.0f;  // a quarter into the plot
    v = wheel (impulse, homeView (impulse), 1.0f, pointer, plotWidth);
    EXPECT_NEAR (v.xMin + 0.25f * (v.xMax - v.xMin), -5.0f + 0.25f * 85.0f, 1.0e-3f);
    EXPECT_NEAR (v.xMax - v.xMin, 85.0f * 0.82f, 1.0e-3f);
    const auto f = wheel (frequency, homeView (frequency), 1.0f, pointer, plotWidth);
    const float anchor = 20.0f * std::pow (1000.0f, 0.25f);
    EXPECT_NEAR (f.xMin * std::pow (f.xMax / f.xMin, 0.25f), anchor, anchor * 1.0e-4f);

    // Dragging right by a tenth of the plot shows earlier times; down shows higher values.
    v = drag (impulse, homeView (impulse), 100.0f, 0.0f, plotWidth, 400);
    expectView (v, -13.5f, 71.5f, -1.2f, 1.2f);
    v = drag (frequency, homeView (frequency), 0.0f, -4000.0f, plotWidth, 400);
    EXPECT_FLOAT_EQ (v.yMax, 0.0f);
    v = drag (frequency, homeView (frequency), 0.0f, 4000.0f, plotWidth, 400);
    EXPECT_FLOAT_EQ (v.yMin, 0.0f);
}

TEST (SweepChart, EnsureTimeVisible)
{
    const auto home = homeView (impulse);
    EXPECT_TRUE (ensureTimeVisible (impulse, home, -3.0f, 12.0f) == home);

    auto v = ensureTimeVisible (impulse, home, 120.0f, 120.0f);
    expectView (v, 120.0f - 42.5f, 120.0f + 42.5f, -1.2f, 1.2f);

    v = ensureTimeVisible (impulse, { 50.0f, 60.0f, -1.2f, 1.2f }, 1.2f, 3.4f);
    expectView (v, 2.3f - 43.6f, 2.3f + 43.6f, -1.2f, 1.2f);

    const auto freq = homeView (frequency);
    EXPECT_TRUE (ensureTimeVisible (frequency, freq, 120.0f, 300.0f) == freq);

    // The component keeps its view across new traces and recentres only in the impulse mode.
    SweepChart chart;
    chart.setSize (600, 300);
    chart.ensureTimeVisible (300.0f, 400.0f);
    expectView (chart.view, 350.0f - 92.5f, 350.0f + 92.5f, -1.2f, 1.2f);
    chart.setTrace ("a", { { 0.0f, 1.0f }, { 0.0f, 1.0f } });
    chart.clearTraces();
    expectView (chart.view, 350.0f - 92.5f, 350.0f + 92.5f, -1.2f, 1.2f);
    chart.setMode (SweepChartView::phase);
    chart.ensureTimeVisible (300.0f, 400.0f);
    expectView (chart.view, 20.0f, 20000.0f, -180.0f, 180.0f);

    EXPECT_EQ (plotArea (30, 10).width, 0);
    EXPECT_EQ (plotArea (30, 10).height, 0);
}

// Long curves are cut down to at most two points per pixel column, keeping each column's
// lowest and highest value; short ones are drawn point for point.
TEST (SweepChart, DecimatesToThePixelGrid)
{
    const int n = 131073;
    std::vector<float> x ((size_t) n), y ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        x[(size_t) i] = (float) i * 24000.0f / (float) (n - 1);
        y[(size_t) i] = (i % 97 == 0) ? 15.0f : (i % 89 == 0 ? -35.0f : -10.0f);
    }
    const Plot plot { 44, 4, 1000, 300 };
    const auto view = homeView (frequency);
    const auto points = decimate (frequency, view, plot, x.data(), y.data(), n);
    EXPECT_LE (points.size(), 2u * 1000u + 4u);
    EXPECT_GT (points.size(), 1000u);

    // Every column in the dense part still reaches both extremes.
    int columnsWithBoth = 0;
    for (size_t i = 0; i + 1 < points.size(); ++i)
        if ((int) points[i].px == (int) points[i + 1].px && std::min (points[i].y, points[i + 1].y) == -35.0f
            && std::max (points[i].y, points[i + 1].y) == 15.0f)
            ++columnsWithBoth;
    EXPECT_GT (columnsWithBoth, 300);

    // With the block summaries (whole blocks per column) the same outline comes out: at
    // most two points a column, every column still reaching both extremes where dense, and
    // a sparse view exactly as before.
    const auto blocks = BlockExtremes::of (x.data(), y.data(), n);
    const auto fast = decimate (frequency, view, plot, x.data(), y.data(), n, Order::ascending, &blocks);
    EXPECT_LE (fast.size(), 2u * 1000u + 4u);
    int fastBoth = 0;
    for (size_t i = 0; i + 1 < fast.size(); ++i)
        if ((int) fast[i].px == (int) fast[i + 1].px && std::min (fast[i].y, fast[i + 1].y) == -35.0f
            && std::max (fast[i].y, fast[i + 1].y) == 15.0f)
            ++fastBoth;
    EXPECT_GE (fastBoth, columnsWithBoth * 9 / 10);  // blocks straddling a column edge count with one column
    const View narrow { 9000.0f, 9100.0f, -40.0f, 20.0f };
    const auto full = decimate (frequency, narrow, plot, x.data(), y.data(), n, Order::ascending);
    const auto sparse2 = decimate (frequency, narrow, plot, x.data(), y.data(), n, Order::ascending, &blocks);
    ASSERT_EQ (full.size(), sparse2.size());
    for (size_t i = 0; i < full.size(); ++i)
        EXPECT_EQ (full[i].y, sparse2[i].y) << i;

    // One point beyond each edge, none further.
    EXPECT_LT (points.front().px, (float) plot.x);
    EXPECT_GT (points.back().px, (float) (plot.x + plot.width));
    EXPECT_GT (points[1].px, (float) plot.x);

    // Sparse curves, and curves whose x does not ascend, come through whole.
    const float sx[] = { 0.0f, 10.0f, 5.0f, 60.0f }, sy[] = { 0.0f, 1.0f, -1.0f, 0.5f };
    const auto sparse = decimate (impulse, homeView (impulse), plot, sx, sy, 4);
    ASSERT_EQ (sparse.size(), 4u);
    EXPECT_FLOAT_EQ (sparse[2].y, -1.0f);
}

// Each dense pixel column keeps its lowest and highest value where they first occur, in
// their order, whether the column is scanned or read from block summaries: columns of 3 to
// 300 points of noise with repeated values, signed zeros, infinities and damaged (NaN)
// values, checked against a plain scan of each column's points.
TEST (SweepChart, ColumnExtremesMatchAPlainScan)
{
    const Plot plot { 44, 4, 200, 100 };
    const View view { 0.0f, 200.0f, -10.0f, 10.0f };  // impulse: one unit of x per pixel
    juce::Random random (11);
    std::vector<float> x, y;
    std::vector<std::pair<size_t, size_t>> columns;  // [first, end) of each column's points
    for (int col = 0; col < 200; ++col)
    {
        const int count = col < 100 ? 3 + col % 20 : 60 + random.nextInt (240);
        columns.push_back ({ x.size(), x.size() + (size_t) count });
        for (int k = 0; k < count; ++k)
        {
            // Inside the column, clear of its edges.
            x.push_back ((float) col + 0.1f + 0.8f * (float) k / (float) count);
            const int kind = random.nextInt (40);
            y.push_back (kind == 0 ? std::numeric_limits<float>::quiet_NaN()
                         : kind == 1 ? std::numeric_limits<float>::infinity()
                         : kind == 2 ? -0.0f
                         : kind == 3 ? 0.0f
                                     : (float) random.nextInt (9) - 4.0f);  // many ties
        }
        if (col % 7 == 0)
            y[columns.back().first] = std::numeric_limits<float>::quiet_NaN();  // a damaged first value
    }
    const int n = (int) x.size();

    // Where the lowest and the highest value first occur, by the plain definition.
    const auto expected = [&] (size_t first, size_t end)
    {
        size_t low = first, high = first;
        for (size_t k = first + 1; k < end; ++k)
        {
            if (y[k] < y[low]) low = k;
            if (y[k] > y[high]) high = k;
        }
        return std::make_pair (std::min (low, high), std::max (low, high));
    };
    const auto same = [] (float a, float b) { return (std::isnan (a) && std::isnan (b)) || std::memcmp (&a, &b, sizeof a) == 0; };

    const auto blocks = BlockExtremes::of (x.data(), y.data(), n);
    for (int b = 0; b < (int) blocks.entries.size(); ++b)
    {
        const auto [first, second] = expected ((size_t) b * 64, (size_t) b * 64 + 64);
        const auto& e = blocks.entries[(size_t) b];
        EXPECT_EQ (std::min (e.lowIndex, e.highIndex), (int) first) << b;
        EXPECT_EQ (std::max (e.lowIndex, e.highIndex), (int) second) << b;
    }

    for (const auto* summaries : { (const BlockExtremes*) nullptr, &blocks })
    {
        const auto points = decimate (impulse, view, plot, x.data(), y.data(), n, Order::ascending, summaries);
        size_t at = 0;
        for (int col = 0; col < 200 && at + 1 < points.size(); ++col)
        {
            // A column that holds whole blocks reads their summaries and may take the few
            // points of its last block that lie past its edge: those are checked above.
            if (summaries != nullptr && col >= 100)
                break;
            const auto [first, second] = expected (columns[(size_t) col].first, columns[(size_t) col].second);
            EXPECT_TRUE (same (points[at].y, y[first]) && same (points[at + 1].y, y[second]))
                << "column " << col << (summaries != nullptr ? " with blocks" : "");
            EXPECT_TRUE (points[at].spanWithNext);
            at += 2;
        }
    }
}

// What is drawn: a phase wrap breaks the stroke, hidden and one-point curves draw nothing,
// and vectors of different lengths draw their common part.
TEST (SweepChart, PaintsCurves)
{
    SweepChart chart;
    chart.setMode (SweepChartView::phase);
    chart.setSize (448, 222);  // a 400 × 200 plot
    const auto plot = chart.plotArea();

    const auto render = [&chart]
    {
        juce::Image image (juce::Image::RGB, chart.getWidth(), chart.getHeight(), true);
        juce::Graphics g (image);
        chart.paintEntireComponent (g, false);
        return image;
    };
    const auto red = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 80; };

    // +170 then -170 deg halfway across: two strokes, nothing in the middle of the chart.
    ChartTrace wrap;
    wrap.x = { 20.0f, 600.0f, 700.0f, 20000.0f, 30000.0f };
    wrap.y = { 170.0f, 170.0f, -170.0f, -170.0f };
    wrap.colour = 0xffff0000;
    chart.setTrace ("a", wrap);
    auto image = render();
    const int midX = (int) SweepChartView::xToPixel (SweepChartView::phase, chart.view, 650.0f, plot);
    const int midY = plot.y + plot.height / 2;
    EXPECT_FALSE (red (image.getPixelAt (midX, midY)));
    EXPECT_TRUE (red (image.getPixelAt (plot.x + 100, (int) SweepChartView::yToPixel (chart.view, 170.0f, plot))));

    // A jump of exactly 160 deg stays one stroke, crossing the middle.
    wrap.y = { 80.0f, 80.0f, -80.0f, -80.0f };
    chart.setTrace ("a", wrap);
    image = render();
    bool crossed = false;
    for (int dx = -3; dx <= 3; ++dx)
        crossed = crossed || red (image.getPixelAt (midX + dx, midY));
    EXPECT_TRUE (crossed);

    chart.setTraceVisible ("a", false);
    image = render();
    for (int px = plot.x; px < plot.x + plot.width; px += 5)
        EXPECT_FALSE (red (image.getPixelAt (px, midY)));
    chart.setTraceVisible ("missing", true);  // no such key: nothing happens
    EXPECT_EQ (chart.traces.size(), 1u);

    ChartTrace single;
    single.x = { 1000.0f };
    single.y = { 0.0f };
    single.colour = 0xffff0000;
    single.label = "label";
    chart.clearTraces();
    chart.setTrace ("b", single);
    image = render();
    for (int px = plot.x; px < plot.x + plot.width; ++px)
        EXPECT_FALSE (red (image.getPixelAt (px, midY)));
}

// The card background: a 1 × 1 card gets an outline of no size; the outline lies inside.
TEST (CardBackground, OutlineInsideTheCard)
{
    EXPECT_EQ (cardOutlineArea ({ 3.0f, 4.0f, 1.0f, 1.0f }), juce::Rectangle<float> (3.5f, 4.5f, 0.0f, 0.0f));
    EXPECT_EQ (cardOutlineArea ({ 0.0f, 0.0f, 100.0f, 50.0f }), juce::Rectangle<float> (0.5f, 0.5f, 99.0f, 49.0f));

    juce::Image image (juce::Image::ARGB, 40, 30, true);
    {
        juce::Graphics g (image);
        drawCardBackground (g, { 5.0f, 5.0f, 30.0f, 20.0f }, 4.0f);
    }
    EXPECT_EQ (image.getPixelAt (4, 15).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (5, 15).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (35, 15).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (20, 15), Theme::cardFill);
}

// A chart keeps the points it drew until the curve, the view, the size or the mode
// changes: after each such change its picture is the one a chart painting for the first
// time makes.
TEST (SweepChart, RepaintAfterAChangeMatchesAFreshChart)
{
    ChartTrace curve;
    for (int i = 1; i < 20000; ++i)
    {
        curve.x.push_back ((float) i * 1.2f);
        curve.y.push_back (8.0f * std::sin ((float) i * 0.01f) + 3.0f * std::sin ((float) i * 0.37f));
    }
    curve.colour = 0xffff0000;

    const auto render = [] (SweepChart& chart)
    {
        juce::Image image (juce::Image::RGB, chart.getWidth(), chart.getHeight(), true);
        juce::Graphics g (image);
        chart.paintEntireComponent (g, false);
        return image;
    };
    const auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };
    const auto fresh = [&] (const SweepChart& like, const ChartTrace& trace)
    {
        SweepChart chart;
        chart.setMode (like.getMode());
        chart.setSize (like.getWidth(), like.getHeight());
        chart.view = like.view;
        chart.setTrace ("a", trace);
        return render (chart);
    };

    SweepChart chart;
    chart.setMode (SweepChartView::frequency);
    chart.setSize (600, 300);
    chart.setTrace ("a", curve);
    EXPECT_TRUE (same (render (chart), fresh (chart, curve)));

    chart.zoomX (0.5f);
    EXPECT_TRUE (same (render (chart), fresh (chart, curve))) << "zoomed";
    chart.setSize (500, 260);
    EXPECT_TRUE (same (render (chart), fresh (chart, curve))) << "resized";
    chart.setMode (SweepChartView::phase);
    EXPECT_TRUE (same (render (chart), fresh (chart, curve))) << "other mode";

    auto lower = curve;
    for (auto& v : lower.y)
        v -= 20.0f;
    chart.setTrace ("a", lower);
    EXPECT_TRUE (same (render (chart), fresh (chart, lower))) << "new curve";
    EXPECT_FALSE (same (render (chart), fresh (chart, curve)));
}
