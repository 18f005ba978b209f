/*
 * Paints a set of keyed curves over a grid and turns mouse and button input into a new view.
 * Setters store data and ask for a repaint; wheel, drag and zoom input passes a view computed by
 * the SweepChartView functions to setView. paint then draws the surround, the grid, the curves in
 * key order and, in impulse mode, the arrival marks. Beside each curve lies an index under the
 * same key, with the points decimated for the last mode, view and plot, so traces and indexes must
 * change together.
 */
#include "panels/timealign/SweepChart.h"

#include "model/ReleaseOffThread.h"
#include "ui/LayoutBands.h"
#include "ui/Theme.h"

#include <cmath>

using namespace SweepChartView;

namespace
{
    // Alpha 0x30 is 48 of 255, about 19 percent, against 18 of 255, about 7 percent, for the
    // ordinary lines, so the reference line stands out without covering the curves.
    const juce::Colour zeroLine = Theme::white.withAlpha ((juce::uint8) 0x30);
    const juce::Colour gridLine = Theme::white.withAlpha ((juce::uint8) 0x12);

    juce::Font numberFont (float height)
    {
        return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, juce::Font::plain);
    }

    juce::String frequencyLabel (float hz)
    {
        // Truncates to whole numbers: 31.5 gives "31" and 16000 gives "16k". The grid's values
        // from 1000 up are whole thousands, so they lose nothing.
        return hz < 1000.0f ? juce::String ((int) hz) : juce::String ((int) (hz / 1000.0f)) + "k";
    }
}

SweepChart::SweepChart()
{
    // The callbacks capture this; zoom is a member and goes with the chart, so they need no
    // unregistering.
    zoom.onZoomX = [this] (float f) { zoomX (f); };
    zoom.onZoomY = [this] (float f) { zoomY (f); };
    zoom.attachTo (*this, ChartZoom::both);
    setMode (mode);
}

void SweepChart::setMode (Mode newMode)
{
    // The curves stay as they are. Their cached points carry the mode they were made for, so the
    // next paint rebuilds them.
    mode = newMode;
    // The chart's title keeps the technical term; the tooltip says it in Korean.
    const char* tips[] = { "Impulse: 임펄스 응답 — 소리가 도착한 시각과 극성",
                           "Frequency: 주파수 응답 — 주파수별 레벨",
                           "Phase: 위상 응답 — 주파수별 위상" };
    // Indexed by the mode's integer value, as are the titles in paint: both arrays must follow the
    // order of the Mode enum.
    setTooltip (juce::String::fromUTF8 (tips[(int) mode]));
    resetView();
    repaint();
}

void SweepChart::resetView()
{
    view = homeView (mode);
}

void SweepChart::setView (View v)
{
    view = v;
    repaint();
}

SweepChart::CurveIndex SweepChart::indexOf (const ChartTrace& trace)
{
    // Only the part where x and y both have values counts; paintCurve cuts the curve the same way,
    // so block positions stay inside both arrays.
    const int n = (int) std::min (trace.x.size(), trace.y.size());
    CurveIndex index;
    index.order = orderOf (trace.x.data(), n);
    index.blocks = BlockExtremes::of (trace.x.data(), trace.y.data(), n);
    return index;
}

void SweepChart::setTrace (const juce::String& key, ChartTrace trace)
{
    // Must come before the move, which may leave the trace empty. It reads the whole curve on the
    // calling thread; the overload below avoids that cost.
    auto index = indexOf (trace);
    setTrace (key, std::move (trace), std::move (index));
}

void SweepChart::setTrace (const juce::String& key, ChartTrace trace, CurveIndex index)
{
    traces[key] = std::move (trace);
    // The index has to be built from this same curve, since its blocks hold positions in the
    // arrays. A fresh one also has pointsValid false; the cache check compares mode, view and plot
    // but not the data, so a kept index would go on showing the old curve.
    indexes[key] = std::move (index);
    repaint();
}

void SweepChart::setTraceVisible (const juce::String& key, bool visible)
{
    if (auto it = traces.find (key); it != traces.end())
    {
        // The flag lives in the curve itself, so a later setTrace brings its own. The index is
        // kept, and showing the curve again in an unchanged view decimates nothing.
        it->second.visible = visible;
        repaint();
    }
}

void SweepChart::clearTraces()
{
    size_t values = 0;
    for (const auto& [key, t] : traces)
        values += t.x.size() + t.y.size();
    // Long curves are freed away from the message thread: see releaseOffThread.
    if (values > (1u << 20))
        releaseOffThread (std::make_pair (std::move (traces), std::move (indexes)));
    // Still needed after the move above, which leaves the maps valid but with unspecified
    // contents.
    traces.clear();
    indexes.clear();
    arrivalMarks.clear();
    repaint();
}

void SweepChart::setArrivalMark (const juce::String& key, float ms)
{
    // A mark may be set before its curve exists: it is stored regardless, and painting skips it
    // until a visible curve has the same key.
    arrivalMarks[key] = ms;
    repaint();
}

void SweepChart::paintArrivalMarks (juce::Graphics& g, const Plot& plot) const
{
    // A dashed line from the top to the zero line and a small triangle over it: the curve's
    // own colour tells whose arrival it is.
    const float top = (float) plot.y;
    // The lower limit is the triangle's tip, so the dashed line never runs upwards when zero lies
    // near or above the top.
    const float zero = juce::jlimit (top + 7.0f, (float) plot.bottom(), yToPixel (view, 0.0f, plot));
    for (const auto& [key, ms] : arrivalMarks)
    {
        const auto trace = traces.find (key);
        if (trace == traces.end() || ! trace->second.visible || ! std::isfinite (ms))
            continue;
        const float x = SweepChartView::xToPixel (mode, view, ms, plot);
        if (x < (float) plot.x || x > (float) (plot.x + plot.width))
            continue;
        const auto colour = juce::Colour (trace->second.colour);
        juce::Path line, dashed;
        line.startNewSubPath (x, top + 7.0f);
        line.lineTo (x, zero);
        const float dashes[] = { 4.0f, 3.0f };
        juce::PathStrokeType (1.2f).createDashedStroke (dashed, line, dashes, 2);
        g.setColour (colour.withAlpha (0.75f));
        g.fillPath (dashed);
        juce::Path triangle;
        triangle.addTriangle (x - 4.0f, top + 1.0f, x + 4.0f, top + 1.0f, x, top + 7.0f);
        g.setColour (colour);
        g.fillPath (triangle);
    }
}

void SweepChart::ensureTimeVisible (float fromMs, float toMs)
{
    // Arrivals at 90 to 100 ms, outside the home view of -5 to 80, give centre 95 and half width 5
    // + 42.5, so 47.5 to 142.5. Arrivals already in view return the view unchanged, and the
    // comparison below then saves a repaint.
    const auto v = SweepChartView::ensureTimeVisible (mode, view, fromMs, toMs);
    if (! (v == view))
        setView (v);
}

// A factor below 1 narrows the view about its centre, geometric on the logarithmic axes. In
// impulse mode 0.5 turns -5 to 80 into 16.25 to 58.75.
void SweepChart::zoomX (float factor) { setView (SweepChartView::zoomX (mode, view, factor)); }
void SweepChart::zoomY (float factor) { setView (SweepChartView::zoomY (mode, view, factor)); }

void SweepChart::resized()
{
    const auto p = plotArea();
    zoom.layout ({ p.x, p.y, p.width, p.height });
}

//==============================================================================
void SweepChart::mouseDown (const juce::MouseEvent& e)
{
    dragging = true;
    dragStart = e.position;
    // Each drag step is worked out from this saved view and the total distance, not from the
    // previous step, so stops at the view's limits do not add up and moving the pointer back
    // restores the view.
    dragStartView = view;
}

void SweepChart::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;
    const auto p = plotArea();
    setView (drag (mode, dragStartView, e.position.x - dragStart.x, e.position.y - dragStart.y, p.width, p.height));
}

void SweepChart::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
}

void SweepChart::mouseDoubleClick (const juce::MouseEvent&)
{
    resetView();
    // resetView only stores the view, so the repaint has to be asked for here.
    repaint();
}

void SweepChart::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheelDetails)
{
    // A positive delta narrows the span to 0.82 of itself and keeps the value under the pointer in
    // place. At the plot's left edge in the impulse home view, -5 to 80 becomes -5 to 64.7.
    setView (wheel (mode, view, wheelDetails.deltaY, e.position.x, plotArea().width));
}

//==============================================================================
void SweepChart::paint (juce::Graphics& g)
{
    const auto plot = plotArea();
    const juce::Rectangle<int> plotRect (plot.x, plot.y, plot.width, plot.height);
    // The card's fill around the plot only: each pixel is filled once.
    juce::RectangleList<int> around (getLocalBounds());
    around.subtract (plotRect);
    g.setColour (Theme::cardFill);
    g.fillRectList (around);
    g.setColour (Theme::plotFill);
    g.fillRect (plotRect);

    if (plot.width > 0 && plot.height > 0)
        paintGrid (g, plot);

    g.setColour (Theme::outline);
    g.drawRect (plotRect, 1);

    const char* titles[] = { "Impulse", "Frequency", "Phase" };
    g.setFont (juce::Font (10.0f));
    g.setColour (Theme::bodyText.withAlpha (0.7f));
    // The box ends at plot.width + 42, two pixels inside the plot's right edge at plot.width + 44.
    // The curves are painted later and run over it.
    g.drawText (titles[(int) mode], plot.width - 36, 7, 78, 12, juce::Justification::centredRight, true);

    if (plot.width > 0 && plot.height > 0)
    {
        // Curves reach past the plot, with a point beyond each side and values pinned above or
        // below it, so they need the clip. The grid's labels lie outside the plot and are
        // therefore drawn before it is set.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (plotRect);
        for (const auto& [key, trace] : traces)
            paintCurve (g, plot, trace, indexes[key]);
        if (mode == SweepChartView::impulse)
            paintArrivalMarks (g, plot);
    }

    g.setFont (juce::Font (Theme::smallestText));
    g.setColour (Theme::secondaryText.withAlpha (0.3f));
    g.drawText ("Wheel:zoom  Drag:pan  DblClick:reset", 92, 7, 240, 11, juce::Justification::centredLeft, true);
}

void SweepChart::paintGrid (juce::Graphics& g, const Plot& plot) const
{
    const auto font = numberFont (Theme::smallestText);
    g.setFont (font);
    const float top = (float) plot.y, bottom = (float) plot.bottom();
    LayoutBands::LabelSpacing columns, rows;

    // Labels at the right edge move inside; one that would overprint its neighbour is left out.
    const auto verticalLine = [&] (float value, bool zero, const juce::String& label)
    {
        const int px = (int) xToPixel (mode, view, value, plot);
        g.setColour (zero ? zeroLine : gridLine);
        g.fillRect ((float) px, top, 1.0f, bottom - top);
        const auto box = LayoutBands::keepWithin (juce::Rectangle<float> ((float) px - 14.0f, (float) plot.bottom() + 2.0f, 28.0f, 14.0f),
                                                  0.0f, (float) getWidth());
        // Spacing is tested with the text's own width plus 4 pixels, not the 28 pixel box. A
        // refused label leaves its line, which is already drawn.
        if (! columns.keep (box.withSizeKeepingCentre (font.getStringWidthFloat (label) + 4.0f, box.getHeight())))
            return;
        g.setColour (Theme::secondaryText);
        g.drawText (label, box, juce::Justification::centred, false);
    };

    if (mode == impulse)
    {
        const float span = view.xMax - view.xMin;
        const float step = span > 60.0f ? 20.0f : span > 30.0f ? 10.0f : 5.0f;
        // Starts at the first multiple of the step inside the view: with -5 to 80 the step is 20
        // and the lines fall at 0, 20, 40, 60 and 80.
        for (float t = std::ceil (view.xMin / step) * step; t <= view.xMax; t += step)
            verticalLine (t, std::abs (t) < 0.01f, juce::String ((int) t));
    }
    else
    {
        for (float hz : { 20.0f, 31.5f, 63.0f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f, 8000.0f, 16000.0f, 20000.0f })
            if (hz >= view.xMin && hz <= view.xMax)
                verticalLine (hz, hz == 1000.0f, frequencyLabel (hz));
    }

    const float step = mode == impulse ? 0.5f : mode == frequency ? 10.0f : 45.0f;
    const float span = view.yMax - view.yMin;
    // The step is added repeatedly in floating point; the 0.001 margin keeps the top line when the
    // sum lands slightly above yMax.
    for (float v = view.yMin; v <= view.yMax + 0.001f; v += step)
    {
        const float p = bottom - (v - view.yMin) / span * (float) plot.height;
        if (p < 3.0f || p > (float) plot.height + 5.0f)
            continue;
        g.setColour (std::abs (v) < 0.001f ? zeroLine : gridLine);
        g.fillRect ((float) plot.x, (float) (int) p, (float) plot.width, 1.0f);
        if (! rows.keep ({ 0.0f, p - font.getHeight() / 2.0f, 42.0f, font.getHeight() }))
            continue;
        g.setColour (Theme::secondaryText);
        const auto text = mode == frequency ? juce::String ((int) v) : juce::String (v, 1);
        g.drawText (text, 0, (int) p - 7, 42, 14, juce::Justification::centredRight, false);
    }
}

void SweepChart::paintCurve (juce::Graphics& g, const Plot& plot, const ChartTrace& trace, CurveIndex& index) const
{
    const int n = (int) std::min (trace.x.size(), trace.y.size());
    if (! trace.visible || n < 2)
        return;

    const bool samePlot = index.pointsPlot.x == plot.x && index.pointsPlot.y == plot.y
                          && index.pointsPlot.width == plot.width && index.pointsPlot.height == plot.height;
    // Any difference in mode, view or plot rebuilds the points, because they hold x in pixels.
    // Their y stays in chart units and is mapped below.
    if (! (index.pointsValid && index.pointsMode == mode && index.pointsView == view && samePlot))
    {
        index.points = decimate (mode, view, plot, trace.x.data(), trace.y.data(), n, index.order, &index.blocks);
        index.pointsMode = mode;
        index.pointsView = view;
        index.pointsPlot = plot;
        index.pointsValid = true;
    }
    const auto& points = index.points;
    if (points.empty())
        return;

    const float bottom = (float) plot.bottom(), span = view.yMax - view.yMin;
    // Values off the scale are pinned 2 pixels outside the plot, where a line reaching 0.9 pixels
    // to each side stays hidden by the clip, and huge values never reach the renderer as huge
    // coordinates.
    const auto yPixel = [&] (float y) { return juce::jlimit (2.0f, bottom + 2.0f, bottom - (y - view.yMin) / span * (float) plot.height); };
    const auto colour = juce::Colour (trace.colour);
    // Phase going from 175 to -178 differs by 353 and counts as a wrap; from -40 to 60 differs by
    // 100 and is joined.
    const auto wraps = [this] (float a, float b) { return mode == phase && std::abs (a - b) > 160.0f; };
    const auto column = [] (const DrawPoint& p) { return std::floor (p.px); };
    constexpr float halfWidth = 0.9f;  // of the 1.8 px line
    g.setColour (colour);

    // Where the curve is sparse it is a path of midpoint cubics; where a pixel column holds
    // more than one point it is drawn as that column's vertical extent, joined to the point
    // before it, which looks the same at this scale and costs a rectangle instead of a
    // stroked zigzag. The pieces of path between those columns share one stroke, made when
    // the curve is done: a stroke costs the renderer an edge table however short it is, and
    // where a curve turns from sparse to dense it breaks into hundreds of pieces.
    juce::Path path, pieces;
    bool pathOpen = false;
    // The last point drawn, or null at the start and after a gap. It points into index.points,
    // which must not change while the loop runs.
    const DrawPoint* last = nullptr;
    float qx = 0.0f, qy = 0.0f;

    const auto stroke = [&g] (const juce::Path& line, const juce::PathStrokeType& type)
    {
        if (line.isEmpty())
            return;
        juce::Path outline;
        type.createStrokedPath (outline, line, {}, g.getInternalContext().getPhysicalPixelScaleFactor());
        // The renderer sizes a path's edge table to the clip, so a stroke under the whole
        // plot's clip costs every row of the plot; clipped to its own bounds it touches
        // only its rows, and the pixels are the same.
        const juce::Graphics::ScopedSaveState own (g);
        // A clip can only shrink, so the saved state above has to restore it before the next
        // stroke.
        g.reduceClipRegion (outline.getBounds().getSmallestIntegerContainer().expanded (1));
        g.fillPath (outline);
    };

    // The last piece ends the curve with round caps and smooth joints.
    const auto strokeOpenPath = [&] (bool finished)
    {
        // With finished false nothing is drawn: the open path is only set aside in pieces and a
        // new one can start.
        if (pathOpen && ! finished)
            pieces.addPath (path);
        if (finished)
        {
            stroke (pieces, juce::PathStrokeType (1.8f));
            if (pathOpen)
                stroke (path, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
        path.clear();
        pathOpen = false;
    };

    const auto extendPath = [&] (const DrawPoint& p)
    {
        const float px = p.px, py = yPixel (p.y);
        if (! pathOpen)
        {
            path.startNewSubPath (px, py);
            pathOpen = true;
        }
        else if (std::abs (px - qx) < 1.5f)
        {
            path.lineTo (px, py);  // within a pixel the midpoint curve is a straight line
        }
        else
        {
            const float mid = (qx + px) / 2.0f;
            // Both control points sit at the middle x, one at each end's height, so the curve
            // leaves and arrives level and never overshoots its points: (10, 50) to (20, 30) uses
            // (15, 50) and (15, 30).
            path.cubicTo (mid, qy, mid, py, px, py);
        }
        qx = px;
        qy = py;
    };

    // One pixel column's vertical extent, two pixels wide (the line is 1.8), on whole
    // pixels: the renderer's fastest fill.
    const auto fillSpan = [&] (float x, float yA, float yB)
    {
        // For x 100.7 and heights 50 to 60 this fills columns 100 and 101 from row 49 up to, not
        // including, row 61. A flat span at 50 still gets two rows, 49 and 50.
        const int top = (int) std::floor (std::min (yA, yB) - halfWidth);
        const int low = (int) std::ceil (std::max (yA, yB) + halfWidth);
        g.fillRect ((int) std::floor (x - halfWidth + 0.5f), top, 2, std::max (1, low - top));
    };

    const size_t count = points.size();
    for (size_t i = 0; i < count;)
    {
        const auto& p = points[i];
        if (! std::isfinite (p.y))
        {
            // A damaged value is a gap in the curve.
            strokeOpenPath (false);
            last = nullptr;
            ++i;
            continue;
        }
        // If the second point of a pair is not finite, the first is treated as a single point and
        // the next pass makes the gap.
        if (i + 1 < count && (p.spanWithNext || column (points[i + 1]) == column (p)) && std::isfinite (points[i + 1].y))
        {
            const auto& q = points[i + 1];
            const bool joined = last != nullptr && ! wraps (last->y, p.y);
            // Leads the path up to this column before it is set aside, so that no gap shows
            // between the two.
            if (pathOpen && joined)
                extendPath (p);
            strokeOpenPath (false);

            // A wrap inside one column gets two short marks, as a full span would draw the very
            // line across the chart that wraps avoids.
            if (wraps (p.y, q.y))
            {
                if (joined)
                    fillSpan (p.px, yPixel (last->y), yPixel (p.y));
                else
                    fillSpan (p.px, yPixel (p.y), yPixel (p.y));
                fillSpan (q.px, yPixel (q.y), yPixel (q.y));
            }
            else
            {
                const float a = yPixel (p.y), b = yPixel (q.y);
                // Stretching the span to the previous point's height closes the step between
                // columns: with the last point at 80 and this pair at 60 and 70, rows 60 to 80 are
                // filled.
                const float from = joined ? yPixel (last->y) : a;
                fillSpan (p.px, std::min ({ from, a, b }), std::max ({ from, a, b }));
            }
            last = &q;
            i += 2;
            continue;
        }

        if (last != nullptr && wraps (last->y, p.y))
        {
            // A wrap: no line across the chart.
            strokeOpenPath (false);
        }
        else if (! pathOpen && last != nullptr)
        {
            // After a dense column the path restarts from that column's last point, which joins
            // the sparse part to it.
            extendPath (*last);
        }
        extendPath (p);
        last = &p;
        ++i;
    }
    // Without this call the sparse parts would never show: until here they have only been
    // collected.
    strokeOpenPath (true);

    if (trace.label.isNotEmpty())
    {
        // Takes the height of the middle sample by index, not of the one at the view's centre; n
        // is at least 2 here, so the index exists.
        const float middle = trace.y[(size_t) (n / 2)];
        const int p = (int) (bottom - (middle - view.yMin) / span * (float) plot.height);
        g.setFont (juce::Font (9.0f));
        g.setColour (colour.withAlpha (0.9f));
        g.drawText (trace.label, plot.width - 38, p - 6, 80, 12, juce::Justification::centredLeft, true);
    }
}
