/*
 * Maps level curves onto a logarithmic frequency axis and a linear dB axis, and lets the mouse
 * move that window. The setters store their data and ask for a repaint; setCurrent also starts the
 * ticker, whose frames run animationStep to bring displayed towards live and let peak sink. The
 * view is the four numbers fMin, fMax, dbMin and dbMax: the mouse handlers change them, and
 * frequencyToX and levelToY read them for everything drawn against the axes. paint layers grid,
 * bands, traces and highlight under narrowing clips, then adds the legend and the empty text.
 */
#include "panels/live/RtaChart.h"

#include "ui/SymbolText.h"
#include "ui/CardPaint.h"
#include "ui/Theme.h"

#include <cmath>

namespace
{
    // Left and top margins of the plot in pixels. The axis mappings and the drawing code use them
    // directly as well as through plotArea, so the plot's origin must stay at these values.
    constexpr float left = 58.0f, top = 40.0f;
    // The outer limits of the frequency view in decades, about 1.301 to 4.301. Panning and zooming
    // clamp against them, which also keeps fMin above zero for the logarithms.
    const float gridLow = std::log10 (20.0f), gridHigh = std::log10 (20000.0f);

    const juce::Colour snapshotColours[2] { Theme::assistant, Theme::bodyText };

    juce::Font monoFont (float height)
    {
        return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, juce::Font::plain);
    }

    // tracePath turns an index into a frequency through gridFrequency, so a curve of another
    // length would land on the wrong frequencies. drawTraces therefore skips it, which also covers
    // curves that are still empty.
    bool onGrid (const std::vector<float>& v) { return (int) v.size() == RtaAnalysis::gridSize; }

    juce::PathStrokeType roundStroke (float width)
    {
        return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    }

    // createDashedStroke yields the outline of the dashes, so the result is filled rather than
    // stroked. The rounded ends reach half the width into the gap on both sides: a 5 px gap at
    // width 2 shows as about 3 px.
    void strokeDashed (juce::Graphics& g, const juce::Path& path, float width, float dash, float gap)
    {
        const float pattern[] { dash, gap };
        juce::Path dashed;
        roundStroke (width).createDashedStroke (dashed, path, pattern, 2);
        g.fillPath (dashed);
    }
}

RtaChart::RtaChart()
    : ticker (*this, [this] (double dt) { return animationStep (dt); })
{
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
}

//==============================================================================
void RtaChart::setCurrent (const std::vector<float>& levels)
{
    live = levels;
    // Empty input takes the trace away at once and lets paint show the empty text. peak is left as
    // it was, and animationStep leaves it alone while live is empty.
    if (levels.empty())
    {
        displayed.clear();
        repaint();
        return;
    }

    // Easing works point by point and needs equal sizes, so a first or resized curve is taken over
    // whole. The same happens while the chart is hidden or animations are off, so no stale curve
    // glides in later.
    if (displayed.size() != levels.size() || ! isShowing() || ! animationsEnabled.load())
        displayed = levels;

    if (peakHold)
    {
        // An empty peak, after clearPeak or a fresh start of the hold, is seeded from this curve.
        // The loop below then indexes both vectors by the same size.
        if (peak.size() != levels.size())
            peak = levels;
        for (size_t i = 0; i < levels.size(); ++i)
            peak[i] = std::max (levels[i], peak[i]);
    }

    ticker.restart();
    repaint();
}

void RtaChart::setAverage (const std::vector<float>& levels)               { average = levels; repaint(); }
// The index is clamped: 0 and below store snapshot A, 1 and above store B. An empty vector removes
// the snapshot from the chart and from the legend.
void RtaChart::setSnapshot (int index, const std::vector<float>& levels)   { snapshots[(size_t) juce::jlimit (0, 1, index)] = levels; repaint(); }
void RtaChart::setTarget (const std::vector<float>& levels)                { target = levels; repaint(); }
void RtaChart::setShowTarget (bool show)                                   { showTarget = show; repaint(); }
// With the hold still on, the next non-empty setCurrent starts the peaks again from its own
// levels.
void RtaChart::clearPeak()                                                 { peak.clear(); repaint(); }
void RtaChart::setUnitLabel (const juce::String& unit)                     { unitLabel = unit; repaint(); }
void RtaChart::setEmptyText (const juce::String& text)                     { emptyText = text; repaint(); }
void RtaChart::setHighlight (const Highlight& h)                           { highlight = h; repaint(); }

void RtaChart::setPeakHold (bool on)
{
    peakHold = on;
    if (! on)
        peak.clear();
    repaint();
}

void RtaChart::setOctaveBands (const std::vector<float>& limits, const std::vector<float>& levels)
{
    bandLimits = limits;
    bandLevels = levels;
    repaint();
}

// Sets the home range and the current view together, so panning or zooming of the level axis is
// lost. hi must lie above lo, because levelToY divides by their difference.
void RtaChart::setDbRange (float lo, float hi)
{
    homeDbMin = dbMin = lo;
    homeDbMax = dbMax = hi;
    repaint();
}

void RtaChart::resetView()
{
    dbMin = homeDbMin;
    dbMax = homeDbMax;
    fMin = 20.0f;
    fMax = 20000.0f;
    repaint();
}

// Runs one frame in two independent parts, easing and peak fall, and reports whether either still
// had more than 0.05 dB to go. The easing gap is measured before the step, so the frame that
// closes it still counts as moving.
bool RtaChart::animationStep (double dt)
{
    bool moving = false;
    if (! live.empty() && displayed.size() == live.size())
    {
        // Exponential easing with a time constant of 70 ms: at 60 frames a second dt is 0.0167 and
        // a about 0.21, so each frame covers a fifth of the remaining gap. Deriving a from dt
        // makes the speed independent of the frame rate. With animations off, a is 1 and the trace
        // jumps to its goal.
        const float a = animationsEnabled.load() ? (float) (1.0 - std::exp (-dt / 0.07)) : 1.0f;
        for (size_t i = 0; i < live.size(); ++i)
        {
            moving = moving || std::abs (live[i] - displayed[i]) > 0.05f;
            displayed[i] += (live[i] - displayed[i]) * a;
        }
    }

    if (peakHold && ! peak.empty() && ! live.empty())
    {
        // Peaks sink by 3 dB per second, so 0.05 dB in a frame of 1/60 s, and stop at the live
        // level.
        const auto fall = (float) (3.0 * dt);
        for (size_t i = 0; i < std::min (peak.size(), live.size()); ++i)
        {
            peak[i] = std::max (live[i], peak[i] - fall);
            moving = moving || peak[i] > live[i] + 0.05f;
        }
    }

    repaint();
    return moving;
}

//==============================================================================
juce::Rectangle<float> RtaChart::plotArea() const
{
    // Leaves 18 px at the right and 30 px below for the frequency labels: a component of 800 by
    // 400 gives a plot of 724 by 330. A component smaller than its margins gives zero, never a
    // negative size, and the mouse code tests for that zero before dividing.
    const auto pw = std::max (std::max ((float) getWidth() - left, 0.0f) - 18.0f, 0.0f);
    const auto ph = std::max (std::max ((float) getHeight() - top, 0.0f) - 30.0f, 0.0f);
    return { left, top, pw, ph };
}

// Places f by its share of the visible decades. In the view from 20 to 20000 Hz, 200 Hz is one
// decade of three, so it sits a third of the way across. Frequencies below 1 Hz count as 1 to keep
// the logarithm finite; results outside the view are not clamped and rely on the clip in paint.
float RtaChart::frequencyToX (float f) const
{
    const auto pw = plotArea().getWidth();
    return left + (std::log10 (std::max (f, 1.0f)) - std::log10 (fMin)) / (std::log10 (fMax) - std::log10 (fMin)) * pw;
}

// Linear and upside down, as y grows downwards: dbMin lies on the bottom edge and dbMax on the
// top. In the range from -90 to 15, a level of -37.5 is halfway up. Values out of range land
// outside the plot.
float RtaChart::levelToY (float v) const
{
    const auto ph = plotArea().getHeight();
    return top + ph - (v - dbMin) / (dbMax - dbMin) * ph;
}

//==============================================================================
void RtaChart::mouseDown (const juce::MouseEvent&)
{
    // mouseDrag computes from this copy rather than from the previous event, so rounding does not
    // add up and the view follows the pointer back after hitting a limit. The order fMin, fMax,
    // dbMin, dbMax is what its indices 0 to 3 rely on.
    dragStart = { fMin, fMax, dbMin, dbMax };
}

void RtaChart::mouseDrag (const juce::MouseEvent& e)
{
    const auto plot = plotArea();
    const auto dx = (float) e.getDistanceFromDragStartX(), dy = (float) e.getDistanceFromDragStartY();

    if (plot.getWidth() > 0.0f)
    {
        const float s0 = std::log10 (dragStart[0]), s1 = std::log10 (dragStart[1]);
        // Both ends move by the same number of decades, which keeps the zoom. From 200 to 2000 Hz,
        // dragging right by half the width gives a shift of -0.5 and a view of about 63 to 632 Hz.
        float shift = -dx / plot.getWidth() * (s1 - s0);
        // Stops the view at the grid's ends without squeezing it: in that example the shift cannot
        // go below -1, which is 20 to 200 Hz. At full view both limits are 0, so a drag does not
        // move the frequencies.
        shift = shift < gridLow - s0 ? gridLow - s0 : std::min (shift, gridHigh - s1);
        fMin = std::pow (10.0f, s0 + shift);
        fMax = std::pow (10.0f, s1 + shift);
    }
    if (plot.getHeight() > 0.0f)
    {
        // Dragging down raises both level limits, so the curves follow the pointer. Unlike the
        // frequency axis, this one has no end stop.
        const float move = dy / plot.getHeight() * (dragStart[3] - dragStart[2]);
        dbMin = dragStart[2] + move;
        dbMax = dragStart[3] + move;
    }
    repaint();
}

void RtaChart::mouseDoubleClick (const juce::MouseEvent&)
{
    resetView();
}

void RtaChart::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto plot = plotArea();
    // The two factors are reciprocal, so a step in and a step out at the same spot restore the
    // span unless a limit intervened.
    const float c = wheel.deltaY > 0.0f ? 0.85f : 1.1764705f;

    if (e.mods.isShiftDown())
    {
        if (plot.getHeight() > 0.0f)
        {
            // Inverts levelToY to find the level under the pointer. Scaling the distances to both
            // limits around it keeps that level in place.
            const float v = dbMin + (top + plot.getHeight() - (float) e.getPosition().y) / plot.getHeight() * (dbMax - dbMin);
            dbMax = (dbMax - v) * c + v;
            dbMin = v - (v - dbMin) * c;
            // The span never gets below 6 dB: 6.5 dB zoomed in would be 5.5, and is widened to 6
            // around its own middle.
            if (dbMax - dbMin < 6.0f)
            {
                const float mid = (dbMax + dbMin) * 0.5f;
                dbMin = mid - 3.0f;
                dbMax = mid + 3.0f;
            }
        }
    }
    else if (plot.getWidth() > 0.0f)
    {
        const float lo = std::log10 (fMin), hi = std::log10 (fMax);
        // Inverts frequencyToX, but stays in decades. From full view with the pointer in the
        // middle, h is about 2.80 (632 Hz), and one step in gives about 34 Hz to 11.9 kHz.
        const float h = ((float) e.getPosition().x - left) / plot.getWidth() * (hi - lo) + lo;
        const float upper = std::min ((hi - h) * c + h, gridHigh);
        const float lower = std::max (h - (h - lo) * c, gridLow);
        // The limits are clamped to the grid first, then the step is dropped whole if 0.15 decades
        // or less would remain, a frequency ratio of about 1.4.
        if (upper - lower > 0.15f)
        {
            fMin = std::pow (10.0f, lower);
            fMax = std::pow (10.0f, upper);
        }
    }
    repaint();
}

//==============================================================================
juce::Path RtaChart::tracePath (const std::vector<float>& levels) const
{
    juce::Path p;
    for (int i = 0; i < (int) levels.size(); ++i)
    {
        const juce::Point<float> pt (frequencyToX (gridFrequency (i)), levelToY (levels[(size_t) i]));
        if (i == 0)
            p.startNewSubPath (pt);
        else
            p.lineTo (pt);
    }
    return p;
}

void RtaChart::paint (juce::Graphics& g)
{
    paintCard (g, getLocalBounds().toFloat(), Theme::plotFill, Theme::disabledOutline);

    const auto plot = plotArea();
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (getLocalBounds().reduced (1));
        g.setFont (monoFont (11.0f));
        drawGrid (g, plot);

        // The grid had to come first, since its labels lie outside the plot. From here on drawing
        // is cut to the plot plus 2 px above and below, so curves outside the view cannot cover
        // the labels. The legend is drawn after the saved state is restored, because it sits above
        // this region.
        g.reduceClipRegion (juce::Rectangle<float> (left, 38.0f, plot.getWidth(), plot.getHeight() + 4.0f).toNearestInt());
        drawBands (g);
        drawTraces (g, plot);
        drawHighlight (g, plot);
    }

    drawLegend (g);

    if (displayed.empty() && emptyText.isNotEmpty())
    {
        g.setColour (Theme::secondaryText);
        g.setFont (juce::Font (15.0f));
        g.drawFittedText (emptyText, plot.toNearestInt(), juce::Justification::centred, 2);
    }
}

void RtaChart::drawGrid (juce::Graphics& g, juce::Rectangle<float> plot)
{
    const float ph = plot.getHeight(), pw = plot.getWidth();
    for (float e : { 10.0f, 100.0f, 1000.0f, 10000.0f })
        for (int j = 1; j <= 9; ++j)
        {
            // Runs through 1 to 9 times each decade, which gives the usual logarithmic spacing.
            // The multiples 1, 2 and 5 are brighter and labelled, such as 20, 50, 100 and 2k.
            const float d = (float) j * e;
            if (d < fMin || d > fMax)
                continue;
            const bool major = j == 1 || j == 2 || j == 5;
            const float x = std::round (frequencyToX (d));
            if (ph > 0.0f)
            {
                g.setColour (Theme::bodyText.withAlpha (major ? 0.1f : 0.04f));
                g.fillRect (x, top, 1.0f, ph);
            }
            if (major)
            {
                const auto label = d >= 1000.0f ? juce::String (juce::roundToInt (d / 1000.0f)) + "k"
                                                : juce::String (juce::roundToInt (d));
                g.setColour (Theme::secondaryText);
                g.drawText (label, juce::Rectangle<float> (x - 24.0f, top + ph + 6.0f, 48.0f, 16.0f),
                            juce::Justification::centred, false);
            }
        }

    const float span = dbMax - dbMin;
    // The step follows the zoom to keep the labels apart: 105 dB uses steps of 10, 50 dB steps of
    // 5 and 20 dB steps of 2.
    const float step = span > 60.0f ? 10.0f : span > 25.0f ? 5.0f : 2.0f;
    // Starts at the first multiple of step inside the range, so -83 with step 10 begins at -80.
    // The 0.01 keeps a line that falls exactly on dbMax despite rounding.
    for (float level = std::ceil (dbMin / step) * step; level <= dbMax + 0.01f; level += step)
    {
        const float y = std::round (levelToY (level));
        if (pw > 0.0f)
        {
            g.setColour (Theme::bodyText.withAlpha (0.08f));
            g.fillRect (left, y, pw, 1.0f);
        }
        g.setColour (Theme::secondaryText);
        g.drawText (juce::String (juce::roundToInt (level)), juce::Rectangle<float> (6.0f, y - 8.0f, 44.0f, 16.0f),
                    juce::Justification::centredRight, false);
    }

    g.setColour (Theme::secondaryText);
    g.drawText (unitLabel, juce::Rectangle<float> (6.0f, 14.0f, 60.0f, 14.0f), juce::Justification::centredLeft, false);
}

void RtaChart::drawBands (juce::Graphics& g)
{
    // Both vectors are indexed by band below, so the bands are drawn only when both are complete.
    // Passing empty vectors to setOctaveBands hides them.
    if (bandLimits.size() != RtaAnalysis::numOctaveBands || bandLevels.size() != RtaAnalysis::numOctaveBands)
        return;

    juce::Path limits, levels;
    for (int b = 0; b < RtaAnalysis::numOctaveBands; ++b)
    {
        const float x = frequencyToX (RtaAnalysis::octaveCentres()[(size_t) b]);
        const juce::Point<float> l (x, levelToY (bandLimits[(size_t) b])), m (x, levelToY (bandLevels[(size_t) b]));
        if (b == 0)
        {
            limits.startNewSubPath (l);
            levels.startNewSubPath (m);
        }
        else
        {
            limits.lineTo (l);
            levels.lineTo (m);
        }
    }

    g.setColour (Theme::bad.withAlpha (0.6f));
    strokeDashed (g, limits, 1.5f, 4.0f, 4.0f);

    g.setColour (Theme::good.withAlpha (0.8f));
    g.strokePath (levels, juce::PathStrokeType (1.5f));
    for (int b = 0; b < RtaAnalysis::numOctaveBands; ++b)
        g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (
            { frequencyToX (RtaAnalysis::octaveCentres()[(size_t) b]), levelToY (bandLevels[(size_t) b]) }));
}

// The order decides what covers what: snapshots lie at the bottom, then target, live trace,
// average and the peak marks on top.
void RtaChart::drawTraces (juce::Graphics& g, juce::Rectangle<float> plot)
{
    for (int s = 0; s < 2; ++s)
        if (onGrid (snapshots[(size_t) s]))
        {
            g.setColour (snapshotColours[s].withAlpha (s == 0 ? 0.6f : 0.45f));
            g.strokePath (tracePath (snapshots[(size_t) s]), roundStroke (1.4f));
        }

    if (showTarget && onGrid (target))
    {
        g.setColour (Theme::targetTrace);
        strokeDashed (g, tracePath (target), 2.0f, 7.0f, 5.0f);
    }

    if (onGrid (displayed))
    {
        const auto line = tracePath (displayed);
        auto area = line;
        // Runs down to the two bottom corners to turn the open line into an area for the gradient,
        // which fades to nothing at the plot's floor.
        area.lineTo (left + plot.getWidth(), top + plot.getHeight());
        area.lineTo (left, top + plot.getHeight());
        area.closeSubPath();
        g.setGradientFill (juce::ColourGradient (Theme::measuring.withAlpha ((juce::uint8) 0x47), 0.0f, top,
                                                 Theme::measuring.withAlpha ((juce::uint8) 0x00), 0.0f, top + plot.getHeight(), false));
        g.fillPath (area);

        // The glow is the same line stroked from wide and faint to narrow and solid; another order
        // would let the haze tint the core.
        g.setColour (Theme::measuring.withAlpha ((juce::uint8) 0x12));
        g.strokePath (line, roundStroke (8.0f));
        g.setColour (Theme::measuring.withAlpha ((juce::uint8) 0x24));
        g.strokePath (line, roundStroke (4.5f));
        g.setColour (Theme::measuring);
        g.strokePath (line, roundStroke (2.2f));
    }

    if (onGrid (average))
    {
        g.setColour (Theme::good);
        g.strokePath (tracePath (average), roundStroke (1.8f));
    }

    if (peakHold && onGrid (peak))
    {
        g.setColour (Theme::valueText.withAlpha (0.55f));
        // Marks every third grid point, so the hold reads as a row of ticks rather than another
        // line.
        for (int i = 0; i < RtaAnalysis::gridSize; i += 3)
            g.fillRect (frequencyToX (gridFrequency (i)) - 1.5f, levelToY (peak[(size_t) i]) - 1.0f, 3.0f, 2.0f);
    }
}

void RtaChart::drawHighlight (juce::Graphics& g, juce::Rectangle<float> plot)
{
    if (! highlight.shown || highlight.frequencyHz < fMin || highlight.frequencyHz > fMax)
        return;

    const float x = frequencyToX (highlight.frequencyHz), y = levelToY (highlight.levelDb);
    const auto dot = juce::Rectangle<float> (14.0f, 14.0f).withCentre ({ x, y });
    g.setColour (Theme::plotFill);
    g.fillEllipse (dot);
    g.setColour (highlight.colour);
    g.drawEllipse (dot, 2.0f);

    const juce::Font font (12.0f, juce::Font::bold);
    g.setFont (font);
    const float tw = SymbolText::width (font, highlight.label) + 4.0f;
    // The label stands to the right of the dot unless it would cross the plot's edge. With the
    // edge at 782, x at 750 and tw at 40, it would end at 802, so it moves to the left and starts
    // at 698.
    const float bx = x + 12.0f + tw > left + plot.getWidth() ? x - 12.0f - tw : x + 12.0f;
    // In the upper half the label goes below the dot, in the lower half above it, which keeps it
    // clear of the nearer edge.
    const float by = y < top + plot.getHeight() / 2.0f ? y + 14.0f : y - 30.0f;
    SymbolText::draw (g, highlight.label, font, juce::Rectangle<float> (bx, by, tw + 1.0f, 18.0f).toNearestInt(),
                      juce::Justification::centredLeft);
}

void RtaChart::drawLegend (juce::Graphics& g)
{
    struct Item { const char* text; juce::Colour colour; bool dashed; bool shown; };
    // The colours repeat those in drawTraces and snapshotColours by hand, so a change there is
    // needed here too.
    const Item items[] {
        { "현재", Theme::measuring, false, ! displayed.empty() },
        { "평균", Theme::good, false, ! average.empty() },
        { "목표 곡선", Theme::targetTrace, true, showTarget && ! target.empty() },
        { "스냅샷 A", Theme::assistant, false, ! snapshots[0].empty() },
        { "스냅샷 B", Theme::bodyText, false, ! snapshots[1].empty() },
        { "피크 홀드", Theme::valueText.withAlpha (0.55f), false, peakHold },
    };

    const juce::Font font (12.0f);
    g.setFont (font);
    float x = left;
    const float y = 12.0f;
    for (const auto& item : items)
    {
        if (! item.shown)
            continue;
        // The labels are UTF-8 bytes outside ASCII, which juce::String's plain char constructor
        // does not accept.
        const auto text = juce::String::fromUTF8 (item.text);
        g.setColour (item.colour);
        if (item.dashed)
        {
            g.fillRect (x, y + 7.0f, 6.0f, 2.5f);
            g.fillRect (x + 9.0f, y + 7.0f, 6.0f, 2.5f);
        }
        else
        {
            g.fillRoundedRectangle (x, y + 6.5f, 16.0f, 3.0f, 1.5f);
        }
        const float tw = font.getStringWidthFloat (text);
        g.setColour (Theme::bodyText);
        g.drawText (text, juce::Rectangle<float> (x + 22.0f, y, tw + 4.0f, 16.0f), juce::Justification::centredLeft, false);
        // 22 px for the swatch and its gap, the text, then 18 px of space. Hidden entries add
        // nothing, so the shown ones close up.
        x += tw + 40.0f;
    }
}
