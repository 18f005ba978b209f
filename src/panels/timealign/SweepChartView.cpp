#include "panels/timealign/SweepChartView.h"

#include <algorithm>
#include <cmath>

namespace SweepChartView
{
namespace
{
    constexpr float lowestHz = 10.0f, highestHz = 25000.0f, highestLeftHz = 24000.0f, minimumRatio = 1.05f;

    bool logarithmic (Mode mode) noexcept { return mode != impulse; }

    struct YLimits
    {
        float lowest, highestBottom, highest, minimumSpan;
    };

    YLimits yLimits (Mode mode) noexcept
    {
        switch (mode)
        {
            case frequency: return { -100.0f, 35.0f, 40.0f, 5.0f };
            case phase:     return { -220.0f, 180.0f, 220.0f, 20.0f };
            case impulse:   break;
        }
        return { -2.0f, 1.8f, 2.0f, 0.2f };
    }
}

View homeView (Mode mode) noexcept
{
    switch (mode)
    {
        case frequency: return { 20.0f, 20000.0f, -40.0f, 20.0f };
        case phase:     return { 20.0f, 20000.0f, -180.0f, 180.0f };
        case impulse:   break;
    }
    return { -5.0f, 80.0f, -1.2f, 1.2f };
}

View clampView (Mode mode, View v) noexcept
{
    if (logarithmic (mode))
    {
        const float m = std::max (v.xMax, v.xMin * minimumRatio);
        v.xMin = std::clamp (v.xMin, lowestHz, highestLeftHz);
        v.xMax = m < v.xMin * minimumRatio ? v.xMin * minimumRatio : std::min (m, highestHz);
    }
    else
    {
        if (v.xMax - v.xMin < 2.0f)
            v.xMax = v.xMin + 2.0f;
        v.xMin = std::clamp (v.xMin, -2000.0f, 9000.0f);
        v.xMax = v.xMax < v.xMin + 2.0f ? v.xMin + 2.0f : std::min (v.xMax, 10000.0f);
    }

    const auto lim = yLimits (mode);
    if (v.yMax - v.yMin < lim.minimumSpan)
        v.yMax = v.yMin + lim.minimumSpan;
    v.yMin = std::clamp (v.yMin, lim.lowest, lim.highestBottom);
    v.yMax = std::clamp (v.yMax, v.yMin + lim.minimumSpan, lim.highest);

    // The zero line never leaves the chart.
    if (v.yMin > 0.0f)
    {
        v.yMax -= v.yMin;
        v.yMin = 0.0f;
    }
    else if (v.yMax < 0.0f)
    {
        v.yMin -= v.yMax;
        v.yMax = 0.0f;
    }
    return v;
}

View zoomX (Mode mode, View v, float factor) noexcept
{
    if (logarithmic (mode))
    {
        const float c = std::sqrt (v.xMin * v.xMax);
        v.xMin = std::max (c / std::pow (c / v.xMin, factor), lowestHz);
        v.xMax = std::min (c * std::pow (v.xMax / c, factor), highestHz);
    }
    else
    {
        const float c = (v.xMin + v.xMax) / 2.0f, h = (v.xMax - v.xMin) * factor / 2.0f;
        v.xMin = c - h;
        v.xMax = c + h;
    }
    return clampView (mode, v);
}

View zoomY (Mode mode, View v, float factor) noexcept
{
    const float c = (v.yMin + v.yMax) / 2.0f, h = (v.yMax - v.yMin) * factor / 2.0f;
    v.yMin = c - h;
    v.yMax = c + h;
    return clampView (mode, v);
}

View wheel (Mode mode, View v, float wheelDeltaY, float pointerX, int plotWidth) noexcept
{
    if (plotWidth <= 0)
        return v;
    const float factor = wheelDeltaY > 0.0f ? 0.82f : 1.22f;
    const float t = (pointerX - 44.0f) / (float) plotWidth;
    if (logarithmic (mode))
    {
        const float a = v.xMin * std::pow (v.xMax / v.xMin, t);
        v.xMin = std::max (a / std::pow (a / v.xMin, factor), lowestHz);
        v.xMax = std::min (a * std::pow (v.xMax / a, factor), highestHz);
    }
    else
    {
        const float s = v.xMax - v.xMin;
        v.xMin = v.xMin + s * t - s * factor * t;
        v.xMax = v.xMin + s * factor;
    }
    return clampView (mode, v);
}

View drag (Mode mode, View start, float dx, float dy, int plotWidth, int plotHeight) noexcept
{
    if (plotWidth <= 0 || plotHeight <= 0)
        return start;
    View v = start;
    if (logarithmic (mode))
    {
        const float r = std::pow (start.xMax / start.xMin, -dx / (float) plotWidth);
        v.xMax = std::min (start.xMax * r, highestHz);
        v.xMin = std::max (start.xMin * r, lowestHz);
    }
    else
    {
        const float d = (start.xMax - start.xMin) / (float) plotWidth * dx;
        v.xMin = start.xMin - d;
        v.xMax = start.xMax - d;
    }
    const float e = (start.yMax - start.yMin) / (float) plotHeight * dy;
    v.yMin = start.yMin + e;
    v.yMax = start.yMax + e;
    return clampView (mode, v);
}

View ensureTimeVisible (Mode mode, View v, float fromMs, float toMs) noexcept
{
    if (mode != impulse || (fromMs >= v.xMin && toMs <= v.xMax))
        return v;
    const float c = (fromMs + toMs) / 2.0f;
    const float h = std::max ((toMs - fromMs) / 2.0f + 42.5f, 42.5f);
    v.xMin = c - h;
    v.xMax = c + h;
    return clampView (mode, v);
}

Plot plotArea (int width, int height) noexcept
{
    return { 44, 4, std::max (0, width - 48), std::max (0, height - 22) };
}

float xToPixel (Mode mode, const View& v, float value, const Plot& plot) noexcept
{
    if (logarithmic (mode))
        return (float) plot.x + (float) plot.width * std::log10 (value / v.xMin) / std::log10 (v.xMax / v.xMin);
    return (float) plot.x + (float) plot.width * (value - v.xMin) / (v.xMax - v.xMin);
}

float yToPixel (const View& v, float value, const Plot& plot) noexcept
{
    return (float) plot.y + (float) plot.height - (value - v.yMin) / (v.yMax - v.yMin) * (float) plot.height;
}

namespace
{
    /** The x value at pixel @p px: the inverse of xToPixel. */
    float pixelToX (Mode mode, const View& v, float px, const Plot& plot) noexcept
    {
        const float t = (px - (float) plot.x) / (float) std::max (1, plot.width);
        if (logarithmic (mode))
            return v.xMin * std::pow (v.xMax / v.xMin, t);
        return v.xMin + t * (v.xMax - v.xMin);
    }

    /** Collects the points of one pixel column (x values, mapped to pixels only when handed
        on) and hands on at most its lowest and highest, in their order. */
    struct Column
    {
        Mode mode;
        const View& v;
        const Plot& plot;
        std::vector<DrawPoint>& out;
        int count = 0;
        DrawPoint first {}, second {}, low {}, high {};
        bool lowFirst = true;

        void add (float xv, float yv)
        {
            const DrawPoint p { xv, yv };
            if (count == 0)
            {
                first = low = high = p;
                lowFirst = true;
            }
            else
            {
                if (count == 1)
                    second = p;
                if (p.y < low.y) { low = p; lowFirst = false; }
                if (p.y > high.y) { high = p; lowFirst = true; }
            }
            ++count;
        }

        void emit (DrawPoint p) { out.push_back ({ xToPixel (mode, v, p.px, plot), p.y }); }

        void flush()
        {
            if (count >= 1)
                emit (count > 2 ? (lowFirst ? low : high) : first);
            if (count >= 2)
                emit (count > 2 ? (lowFirst ? high : low) : second);
            count = 0;
        }
    };
}

std::vector<DrawPoint> decimate (Mode mode, const View& v, const Plot& plot, const float* x, const float* y, int n)
{
    std::vector<DrawPoint> out;
    if (n <= 0 || x == nullptr || y == nullptr)
        return out;

    const bool logX = logarithmic (mode);
    const bool ascending = std::is_sorted (x, x + n);

    int begin = 0, end = n;
    if (ascending)
    {
        // One point beyond each side of the view, so the curve reaches the plot's edges.
        begin = (int) (std::lower_bound (x, x + n, v.xMin) - x) - 1;
        end = (int) (std::upper_bound (x, x + n, v.xMax) - x) + 1;
        begin = std::max (begin, 0);
        end = std::min (end, n);
        if (logX)
            begin = std::max (begin, (int) (std::upper_bound (x, x + n, 0.0f) - x));
    }

    out.reserve ((size_t) std::min (end - begin, 2 * plot.width + 8));
    Column column { mode, v, plot, out };

    if (ascending)
    {
        int i = begin;
        while (i < end)
        {
            // One pixel column: its right boundary found once, its points by comparison.
            const float px = xToPixel (mode, v, x[i], plot);
            const float col = std::floor (px);
            const bool inside = col >= (float) plot.x && col < (float) (plot.x + plot.width);
            const float upper = inside ? pixelToX (mode, v, col + 1.0f, plot) : x[i];
            column.add (x[i], y[i]);
            ++i;
            while (inside && i < end && x[i] < upper)
            {
                column.add (x[i], y[i]);
                ++i;
            }
            column.flush();
        }
        return out;
    }

    float lastColumn = -1.0e30f;
    for (int i = 0; i < n; ++i)
    {
        if (logX && ! (x[i] > 0.0f))
            continue;
        const float px = xToPixel (mode, v, x[i], plot);
        const float col = std::floor (px);
        if (col != lastColumn)
        {
            column.flush();
            lastColumn = col;
        }
        column.add (x[i], y[i]);
    }
    column.flush();
    return out;
}
}
