#pragma once

#include <utility>
#include <vector>

/** The view arithmetic of the sweep chart, without a window: home views, limits, zoom, pan,
    the time range kept in view, pixel mapping and the decimation of long curves to the
    pixel grid. Impulse views are in ms against amplitude; frequency and phase views in Hz
    (logarithmic) against dB or degrees. */
namespace SweepChartView
{
    enum Mode { impulse = 0, frequency = 1, phase = 2 };

    struct View
    {
        float xMin = 0.0f, xMax = 1.0f, yMin = 0.0f, yMax = 1.0f;
        bool operator== (const View& o) const noexcept { return xMin == o.xMin && xMax == o.xMax && yMin == o.yMin && yMax == o.yMax; }
    };

    struct Plot
    {
        int x = 0, y = 0, width = 0, height = 0;
        int bottom() const noexcept { return y + height; }
    };

    View homeView (Mode mode) noexcept;

    /** Keeps a view inside its mode's limits and minimum spans; the zero line stays in view. */
    View clampView (Mode mode, View v) noexcept;

    /** Zoom about the centre (geometric for frequencies); 0.8 narrows, 1.25 widens. */
    View zoomX (Mode mode, View v, float factor) noexcept;
    View zoomY (Mode mode, View v, float factor) noexcept;

    /** Horizontal zoom anchored at the pointer, in by 0.82 for a wheel turned up, else out by 1.22. */
    View wheel (Mode mode, View v, float wheelDeltaY, float pointerX, int plotWidth) noexcept;

    /** Pan from the view at the drag's start by the pointer offset; the curves follow the pointer. */
    View drag (Mode mode, View start, float dx, float dy, int plotWidth, int plotHeight) noexcept;

    /** In the impulse mode, recentres on fromMs..toMs unless already inside the view; other
        modes and views that already show the range come back unchanged. */
    View ensureTimeVisible (Mode mode, View v, float fromMs, float toMs) noexcept;

    /** (44, 4, width − 48, height − 22), no size below 0. */
    Plot plotArea (int width, int height) noexcept;

    float xToPixel (Mode mode, const View& v, float value, const Plot& plot) noexcept;
    float yToPixel (const View& v, float value, const Plot& plot) noexcept;

    /** One point of a curve as drawn: its pixel x and its value. */
    struct DrawPoint
    {
        float px;
        float y;
        bool spanWithNext = false;  // this and the next point are one pixel column's extremes
    };

    /** The points of a curve worth drawing at this view and plot size. Points outside the
        view are dropped but for one on each side, so the curve runs to the plot's edges;
        where several points fall in one pixel column only the lowest and the highest are
        kept, in their order, so the drawn outline stays the same. Curves whose x values do
        not ascend are mapped point by point (their order is found when not given);
        frequency modes skip x ≤ 0. */
    enum class Order { unknown, ascending, unordered };

    /** Per whole block of 64 points of an ascending curve: its first x and where its lowest
        and highest y first occur. A pixel column of thousands of points then reads a few
        summaries instead of all its points (made once per curve). */
    struct BlockExtremes
    {
        static constexpr int size = 64;
        struct Entry
        {
            float startX = 0.0f, low = 0.0f, high = 0.0f;
            int lowIndex = 0, highIndex = 0;
        };
        std::vector<Entry> entries;
        static BlockExtremes of (const float* x, const float* y, int n);
    };

    std::vector<DrawPoint> decimate (Mode mode, const View& v, const Plot& plot, const float* x, const float* y, int n,
                                     Order order = Order::unknown, const BlockExtremes* blocks = nullptr);

    /** Whether a curve's x values ascend (the chart checks once per curve, not per paint). */
    Order orderOf (const float* x, int n);
}
