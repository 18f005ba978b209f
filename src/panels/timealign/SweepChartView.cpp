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
            if (count > 2)
                out.back().spanWithNext = true;
            if (count >= 2)
                emit (count > 2 ? (lowFirst ? high : low) : second);
            count = 0;
        }
    };
}

namespace
{
    /** Where the lowest and the highest value of y[i..j) first occur; whole blocks are
        taken from their summary. */
    std::pair<int, int> extremes (const float* y, int i, int j, const BlockExtremes* blocks)
    {
        int low = i, high = i;
        const auto scan = [&] (int from, int to)
        {
            for (int k = from; k < to; ++k)
            {
                const float value = y[k];
                if (value < y[low]) low = k;
                if (value > y[high]) high = k;
            }
        };

        const int size = BlockExtremes::size;
        if (blocks == nullptr || j - i <= 2 * size)
        {
            scan (i + 1, j);
            return { low, high };
        }

        const int firstBlock = (i + size - 1) / size, endBlock = j / size;
        scan (i + 1, firstBlock * size);
        for (int b = firstBlock; b < endBlock; ++b)
        {
            const auto& e = blocks->entries[(size_t) b];
            if (e.low < y[low]) low = e.lowIndex;
            if (e.high > y[high]) high = e.highIndex;
        }
        scan (endBlock * size, j);
        return { low, high };
    }

    /** The first index in [from, end) whose x is not below @p bound: with block starts, a
        gallop over them (a few cache lines) and then a search inside one block; without,
        a gallop from @p from. */
    int firstNotBelow (const float* x, int from, int end, float bound, const BlockExtremes* blocks)
    {
        const int size = BlockExtremes::size;
        int lo = from, hi = end;
        if (blocks != nullptr)
        {
            const auto& e = blocks->entries;
            const int blockCount = (int) e.size();
            int b = from / size + 1;  // the next block start after from
            if (b < blockCount && e[(size_t) b].startX < bound)
            {
                int step = 1;
                while (b + step < blockCount && e[(size_t) (b + step)].startX < bound)
                {
                    b += step;
                    step *= 2;
                }
                int top = std::min (b + step, blockCount);
                while (top - b > 1)
                {
                    const int mid = (b + top) / 2;
                    (e[(size_t) mid].startX < bound ? b : top) = mid;
                }
                lo = b * size;  // x[lo] < bound
                hi = top < blockCount ? top * size : end;
            }
            else
            {
                hi = b < blockCount ? b * size : end;
            }
            // Inside one block a forward scan is cheaper than a search: it reads in order.
            hi = std::min (hi, end);
            while (lo < hi && x[lo] < bound)
                ++lo;
            return lo;
        }

        int step = 1;
        while (lo + step < end && x[lo + step] < bound)
        {
            lo += step;
            step *= 2;
        }
        return (int) (std::lower_bound (x + lo, x + std::min (lo + step, end), bound) - x);
    }
}

BlockExtremes BlockExtremes::of (const float* x, const float* y, int n)
{
    BlockExtremes b;
    b.entries.reserve ((size_t) std::max (0, n / size));
    for (int start = 0; start + size <= n; start += size)
    {
        Entry e;
        e.startX = x[start];
        e.lowIndex = e.highIndex = start;
        for (int k = start + 1; k < start + size; ++k)
        {
            if (y[k] < y[e.lowIndex]) e.lowIndex = k;
            if (y[k] > y[e.highIndex]) e.highIndex = k;
        }
        e.low = y[e.lowIndex];
        e.high = y[e.highIndex];
        b.entries.push_back (e);
    }
    return b;
}

std::vector<DrawPoint> decimate (Mode mode, const View& v, const Plot& plot, const float* x, const float* y, int n, Order order,
                                 const BlockExtremes* blocks)
{
    std::vector<DrawPoint> out;
    if (n <= 0 || x == nullptr || y == nullptr)
        return out;

    const bool logX = logarithmic (mode);
    const bool ascending = order == Order::ascending || (order == Order::unknown && std::is_sorted (x, x + n));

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
        const auto emit = [&] (int k) { out.push_back ({ xToPixel (mode, v, x[k], plot), y[k] }); };
        int i = begin;
        while (i < end)
        {
            // One pixel column: its right boundary found once, its points by comparison.
            const float col = std::floor (xToPixel (mode, v, x[i], plot));
            int j = i + 1;
            const bool inside = col >= (float) plot.x && col < (float) (plot.x + plot.width);
            const float bound = inside ? pixelToX (mode, v, col + 1.0f, plot) : x[i];

            if (inside && blocks != nullptr)
            {
                // A column wider than a block takes whole blocks, each by where it starts,
                // reading only their summaries; the points of its last block that lie past
                // the column's edge (under a pixel) count with it.
                const auto& e = blocks->entries;
                const int size = BlockExtremes::size, count = (int) e.size();
                int b = (i + size - 1) / size;
                if (b + 1 < count && e[(size_t) (b + 1)].startX < bound && (b + 1) * size <= end)
                {
                    int low = i, high = i;
                    for (int k = i + 1; k < b * size; ++k)
                    {
                        if (y[k] < y[low]) low = k;
                        if (y[k] > y[high]) high = k;
                    }
                    for (; b < count && e[(size_t) b].startX < bound && (b + 1) * size <= end; ++b)
                    {
                        if (e[(size_t) b].low < y[low]) low = e[(size_t) b].lowIndex;
                        if (e[(size_t) b].high > y[high]) high = e[(size_t) b].highIndex;
                    }
                    const float centre = col + 0.5f;
                    out.push_back ({ centre, y[std::min (low, high)], true });
                    out.push_back ({ centre, y[std::max (low, high)] });
                    i = b * size;
                    continue;
                }
            }
            if (inside)
                j = firstNotBelow (x, j, end, bound, blocks);

            if (j - i <= 2)
            {
                for (int k = i; k < j; ++k)
                    emit (k);
            }
            else
            {
                const auto [low, high] = extremes (y, i, j, blocks);
                emit (std::min (low, high));
                out.back().spanWithNext = true;
                emit (std::max (low, high));
            }
            i = j;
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

namespace SweepChartView
{
Order orderOf (const float* x, int n)
{
    return x != nullptr && n > 0 && ! std::is_sorted (x, x + n) ? Order::unordered : Order::ascending;
}
}
