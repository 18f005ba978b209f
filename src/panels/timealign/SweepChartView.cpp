#include "panels/timealign/SweepChartView.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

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

namespace
{
    /** xToPixel with the view's span worked out once, for mapping many points. */
    struct XMap
    {
        XMap (Mode mode, const View& v, const Plot& plot) noexcept
            : logX (logarithmic (mode)), xMin (v.xMin), left ((float) plot.x), width ((float) plot.width),
              span (logX ? std::log10 (v.xMax / v.xMin) : v.xMax - v.xMin)
        {
        }

        float operator() (float value) const noexcept
        {
            if (logX)
                return left + width * std::log10 (value / xMin) / span;
            return left + width * (value - xMin) / span;
        }

        bool logX;
        float xMin, left, width, span;
    };
}

float xToPixel (Mode mode, const View& v, float value, const Plot& plot) noexcept
{
    return XMap (mode, v, plot) (value);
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
    /** The first index in v[0..count) holding @p value (which is there). */
    int firstEqual (const float* v, int count, float value) noexcept
    {
        int k = 0;
       #if defined (__SSE2__)
        // One bit per value, sixty-four values a test: where the extremes of noisy data
        // fall is a coin toss, and a branch per value (or per four) mispredicts.
        const __m128 q = _mm_set1_ps (value);
        const int whole = count & ~3;
        while (k < whole)
        {
            const int chunk = std::min (64, whole - k);
            std::uint64_t equal = 0;
            for (int j = 0; j < chunk; j += 4)
                equal |= (std::uint64_t) _mm_movemask_ps (_mm_cmpeq_ps (_mm_loadu_ps (v + k + j), q)) << j;
            if (equal != 0)
                return k + __builtin_ctzll (equal);
            k += chunk;
        }
       #endif
        while (k < count - 1 && ! (v[k] == value))
            ++k;
        return k;
    }

    /** Moves low and high (both before @p to) on to where the lowest and the highest value
        of y[from .. to) first occur if they beat y[low] and y[high]: what a scan with strict
        comparisons finds (a NaN met on the way never wins, a NaN held is never beaten; the
        range may start at low itself). The extremes are found four lanes at a time and
        their first places looked up after: the scan's dependent compare-and-reload on
        noisy data costs more than the arithmetic. */
    void scanExtremes (const float* y, int from, int to, int& low, int& high) noexcept
    {
        if (to <= from)
            return;
        const float lowValue = y[low], highValue = y[high];
        float newLow = lowValue, newHigh = highValue;
        int k = from;
       #if defined (__SSE2__)
        if (to - from >= 8)
        {
            // _mm_min_ps (a, b) is a < b ? a : b, the scan's own step, lane by lane: a lane
            // that starts with a number holds numbers only, so the lanes' order no longer
            // matters; one that starts with NaN keeps it.
            __m128 lows = _mm_set1_ps (lowValue), highs = _mm_set1_ps (highValue);
            for (; k + 4 <= to; k += 4)
            {
                const __m128 q = _mm_loadu_ps (y + k);
                lows = _mm_min_ps (q, lows);
                highs = _mm_max_ps (q, highs);
            }
            lows = _mm_min_ps (lows, _mm_shuffle_ps (lows, lows, _MM_SHUFFLE (1, 0, 3, 2)));
            lows = _mm_min_ps (lows, _mm_shuffle_ps (lows, lows, _MM_SHUFFLE (2, 3, 0, 1)));
            highs = _mm_max_ps (highs, _mm_shuffle_ps (highs, highs, _MM_SHUFFLE (1, 0, 3, 2)));
            highs = _mm_max_ps (highs, _mm_shuffle_ps (highs, highs, _MM_SHUFFLE (2, 3, 0, 1)));
            newLow = _mm_cvtss_f32 (lows);
            newHigh = _mm_cvtss_f32 (highs);
        }
       #endif
        for (; k < to; ++k)
        {
            newLow = y[k] < newLow ? y[k] : newLow;
            newHigh = y[k] > newHigh ? y[k] : newHigh;
        }
        if (newLow < lowValue)
            low = from + firstEqual (y + from, to - from, newLow);
        if (newHigh > highValue)
            high = from + firstEqual (y + from, to - from, newHigh);
    }

    /** Where the lowest and the highest value of y[i..j) first occur; whole blocks are
        taken from their summary. */
    std::pair<int, int> extremes (const float* y, int i, int j, const BlockExtremes* blocks)
    {
        int low = i, high = i;
        const int size = BlockExtremes::size;
        if (blocks == nullptr || j - i <= 2 * size)
        {
            scanExtremes (y, i, j, low, high);
            return { low, high };
        }

        const int firstBlock = (i + size - 1) / size, endBlock = j / size;
        scanExtremes (y, i, firstBlock * size, low, high);
        for (int b = firstBlock; b < endBlock; ++b)
        {
            const auto& e = blocks->entries[(size_t) b];
            if (e.low < y[low]) low = e.lowIndex;
            if (e.high > y[high]) high = e.highIndex;
        }
        scanExtremes (y, endBlock * size, j, low, high);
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
    b.entries.resize ((size_t) std::max (0, n / size));
    auto* e = b.entries.data();
    for (int start = 0; start + size <= n; start += size, ++e)
    {
        int low = start, high = start;
        scanExtremes (y, start, start + size, low, high);  // y[start] beats nothing: whole aligned lanes
        e->startX = x[start];
        e->lowIndex = low;
        e->highIndex = high;
        e->low = y[low];
        e->high = y[high];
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
        const XMap toPixel (mode, v, plot);
        const auto emit = [&] (int k) { out.push_back ({ toPixel (x[k]), y[k] }); };
        int i = begin;
        while (i < end)
        {
            // One pixel column: its right boundary found once, its points by comparison.
            const float col = std::floor (toPixel (x[i]));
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
                    scanExtremes (y, i, b * size, low, high);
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
    if (x == nullptr || n <= 0)
        return Order::ascending;
    // Every pair compared, without the early exit of std::is_sorted: the loop vectorises,
    // and curves that ascend (nearly all) are read to the end either way.
    int descents = 0;
    for (int i = 1; i < n; ++i)
        descents |= x[i] < x[i - 1] ? 1 : 0;
    return descents != 0 ? Order::unordered : Order::ascending;
}
}
