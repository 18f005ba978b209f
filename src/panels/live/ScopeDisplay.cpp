/*
 * Keeps a short queue of sample windows per channel and draws them as paths over a divided grid.
 * pushTraces fills the queues and derives the math window; paint draws grid, traces, snapshots,
 * trigger, zero marks, cursors and labels in that order. Traces and marks share one formula, found
 * in both valueToY and buildTracePath, so the two must change together. Members that are set
 * directly show up at the next repaint, which the caller has to request.
 */
#include "panels/live/ScopeDisplay.h"

#include "ui/Theme.h"

#include <cmath>

namespace
{
    constexpr juce::uint32 ch1Colour = 0xff4fd1ff, ch2Colour = 0xffffd60a, mathColour = 0xffa78bfa;

    // The newest window is at the back, so the oldest is dropped from the front. drawHistory
    // relies on this order for its fading.
    void keepNewest (std::deque<std::vector<float>>& history)
    {
        while (history.size() > ScopeDisplay::historyLength)
            history.pop_front();
    }
}

ScopeDisplay::ScopeDisplay()
{
    zoom.attachTo (*this, ChartZoom::both);
    // The callbacks are looked up when a zoom happens, not here, so the owner may set or replace
    // them after construction and may leave them empty.
    zoom.onZoomX = [this] (float factor) { if (onZoomX) onZoomX (factor); };
    zoom.onZoomY = [this] (float factor) { if (onZoomY) onZoomY (factor); };
}

ScopeDisplay::~ScopeDisplay() = default;

void ScopeDisplay::pushTraces (const std::vector<float>& ch1, const std::vector<float>& ch2)
{
    if (! ch1.empty())
    {
        ch1History.push_back (ch1);
        keepNewest (ch1History);
    }
    if (! ch2.empty())
    {
        ch2History.push_back (ch2);
        keepNewest (ch2History);
    }
    // The windows are combined sample by sample, hence the equal lengths. Mode 1 adds, 2
    // multiplies and other values subtract: 0.5 and 0.2 give 0.7, 0.1 and 0.3. The result is
    // stored, so a change of mathMode affects later windows only.
    if (showMath && ! ch1.empty() && ch1.size() == ch2.size())
    {
        std::vector<float> math (ch1.size());
        for (size_t i = 0; i < ch1.size(); ++i)
            math[i] = mathMode == 1 ? ch1[i] + ch2[i] : mathMode == 2 ? ch1[i] * ch2[i] : ch1[i] - ch2[i];
        mathHistory.push_back (std::move (math));
        keepNewest (mathHistory);
    }
    repaint();
}

void ScopeDisplay::clearHistory()
{
    ch1History.clear();
    ch2History.clear();
    mathHistory.clear();
    repaint();
}

void ScopeDisplay::setPersistence (bool on)
{
    persistence = on;
    if (! on)
        clearHistory();
}

void ScopeDisplay::setSnapshots (const std::vector<Snapshot>& list)
{
    // A caller may edit the public member and pass it back in; then there is nothing to copy and
    // only the repaint is needed.
    if (&list != &snapshots)
        snapshots = list;
    repaint();
}

juce::Rectangle<int> ScopeDisplay::plotArea() const
{
    // Margins are 40 px at both sides, 8 px above and 28 px below. paint and the cursor code
    // repeat the 40 and the 8 as plain numbers.
    return { 40, 8, juce::jmax (getWidth() - 80, 0), juce::jmax (getHeight() - 36, 0) };
}

float ScopeDisplay::valueToY (float value, float scale, float offset) const
{
    const auto p = plotArea();
    const float c = 8.0f + (float) (p.getHeight() / 2);
    // The height covers eight divisions of scale units, and offset is added before scaling. At 400
    // px and 0.5 per division, one unit is 100 px, so a value of 0.5 lies 50 px above the centre
    // at 208. scale must not be zero.
    return c - (value + offset) * (float) p.getHeight() / (scale * 8.0f);
}

juce::Path ScopeDisplay::buildTracePath (const std::vector<float>& trace, juce::Rectangle<float> area, float s,
                                         float o)
{
    juce::Path path;
    const size_t n = trace.size();
    if (n == 0)
        return path;

    // Thins long windows by whole steps: 4800 samples use every fourth and give 1200 points, while
    // 2399 still use all of them.
    const size_t step = std::max<size_t> (1, n / 1200);
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // Rounded down to match the integer halving in valueToY; otherwise traces and markers would
    // differ by half a pixel at odd heights.
    const float mid = y + std::floor (h / 2.0f);
    for (size_t i = 0; i < n; i += step)
    {
        const float px = x + (float) i / (float) n * w;
        // drawHistory sets no clip, so this limit is what stops a trace that is too large from
        // running across the rest of the component.
        const float py = juce::jlimit (y - 2.0f, y + h + 2.0f, mid - (o + trace[i]) * h / (s * 8.0f));
        if (i == 0)
            path.startNewSubPath (px, py);
        else
            path.lineTo (px, py);
    }
    return path;
}

void ScopeDisplay::resized()
{
    zoom.layout (plotArea());
}

//==============================================================================
void ScopeDisplay::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    triggerLevel = juce::jlimit (-1.0f, 1.0f, triggerLevel + wheel.deltaY * 0.05f);
    repaint();
}

void ScopeDisplay::mouseDown (const juce::MouseEvent& e)
{
    if (! showCursors)
        return;
    const float w = (float) plotArea().getWidth();
    const float xa = 40.0f + cursorA * w, xb = 40.0f + cursorB * w;
    // The drag takes the cursor nearer to the press. On a tie B wins, so when both lie on one spot
    // it is B that can be pulled away.
    activeCursor = std::abs (e.position.x - xb) <= std::abs (e.position.x - xa) ? 1 : 0;
}

void ScopeDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (! showCursors || activeCursor < 0)
        return;
    const float w = (float) plotArea().getWidth();
    // A plot of no width has no position: the cursor stays where it is.
    if (w <= 0.0f)
        return;
    // Cursors are stored as fractions of the width and so keep their place in time when the chart
    // is resized. With 800 px, a pointer at x 240 gives 0.25.
    const float t = juce::jlimit (0.0f, 1.0f, (e.position.x - 40.0f) / w);
    (activeCursor == 1 ? cursorB : cursorA) = t;
    repaint();
}

//==============================================================================
void ScopeDisplay::drawHistory (juce::Graphics& g, const std::deque<std::vector<float>>& history,
                                juce::uint32 colour, float scale, float offset)
{
    const auto area = plotArea().toFloat();
    const int n = (int) history.size();
    for (int i = 0; i < n; ++i)
    {
        const bool newest = i == n - 1;
        // Older traces fade with age, up to half opacity: of four, the alphas are 32, 64, 96 and
        // 255 for the newest.
        const int alpha = persistence && ! newest ? juce::roundToInt (255.0 * 0.5 * (i + 1) / n) : 255;
        g.setColour (juce::Colour (colour).withAlpha ((juce::uint8) alpha));
        g.strokePath (buildTracePath (history[(size_t) i], area, scale, offset),
                      juce::PathStrokeType (newest ? 2.0f : 1.0f, juce::PathStrokeType::curved,
                                            juce::PathStrokeType::rounded));
    }
}

void ScopeDisplay::paint (juce::Graphics& g)
{
    const auto p = plotArea();
    const int w = p.getWidth(), h = p.getHeight();
    const int bottom = 8 + h;
    // Equals 40 when the component has no room for a plot; the tests for right > 40 then leave out
    // the horizontal lines.
    const int right = getWidth() > 80 ? getWidth() - 40 : 40;
    const float c = 8.0f + (float) (h / 2);

    g.fillAll (Theme::panelBackground);
    g.setColour (Theme::plotFill);
    g.fillRect (p);

    const auto grid = [&] (juce::Colour colour, int vertical, int horizontal)
    {
        g.setColour (colour);
        if (h > 0)
            for (int k = 1; k < vertical; ++k)
                g.fillRect ((int) (40.0f + (float) k * (float) w / (float) vertical), 8, 1, h);
        if (right > 40)
            for (int k = 1; k < horizontal; ++k)
                g.fillRect (40, (int) (8.0f + (float) k * (float) h / (float) horizontal), right - 40, 1);
    };
    // Five fine steps make up one division, so the coarse lines drawn next fall on every fifth
    // fine one. The loops leave out the outer edges, which the frame covers.
    grid (Theme::white.withAlpha ((juce::uint8) 0x10), 50, 40);
    grid (Theme::white.withAlpha ((juce::uint8) 0x20), 10, 8);

    g.setColour (Theme::white.withAlpha ((juce::uint8) 0x40));
    g.fillRect (40, (int) c, juce::jmax (0, right - 40), 1);
    g.fillRect (40 + w / 2, 8, 1, h);
    g.setColour (Theme::outline.withAlpha ((juce::uint8) 0x99));
    g.drawRect (p, 1);

    if (showCh1)
        drawHistory (g, ch1History, ch1Colour, ch1VoltsPerDiv, ch1Offset);
    if (showCh2)
        drawHistory (g, ch2History, ch2Colour, ch2VoltsPerDiv, ch2Offset);
    if (showMath)
        drawHistory (g, mathHistory, mathColour, mathVoltsPerDiv, 0.0f);

    // Snapshots are CH1 windows and follow CH1's present scale and offset, so they stay comparable
    // with its live trace.
    for (const auto& s : snapshots)
    {
        if (s.trace.empty())
            continue;
        g.setColour (juce::Colour (s.colour).withAlpha ((juce::uint8) 0xbf));
        g.strokePath (buildTracePath (s.trace, p.toFloat(), ch1VoltsPerDiv, ch1Offset),
                      juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }

    // A trigger or zero level outside the visible range leaves its marker at the nearest edge
    // instead of letting it vanish.
    const auto clampY = [bottom] (float y) { return juce::jlimit (8.0f, (float) bottom, y); };
    const float ty = clampY (valueToY (triggerLevel, ch1VoltsPerDiv, ch1Offset));
    if (right > 40)
    {
        g.setColour (juce::Colour (0xaaf59e0b));
        g.fillRect (40, (int) ty, right - 40, 1);
    }
    juce::Path marker;
    marker.addTriangle (38.0f, ty - 5.0f, 38.0f, ty + 5.0f, 48.0f, ty);
    g.setColour (Theme::caution);
    g.fillPath (marker);

    const auto zeroMarker = [&] (juce::uint32 colour, float scale, float offset)
    {
        const float y0 = clampY (valueToY (0.0f, scale, offset));
        const float xr = (float) (40 + w);
        juce::Path t;
        t.addTriangle (xr + 2.0f, y0 - 5.0f, xr + 2.0f, y0 + 5.0f, xr - 8.0f, y0);
        g.setColour (juce::Colour (colour));
        g.fillPath (t);
    };
    if (showCh1)
        zeroMarker (ch1Colour, ch1VoltsPerDiv, ch1Offset);
    if (showCh2)
        zeroMarker (ch2Colour, ch2VoltsPerDiv, ch2Offset);

    if (showCursors)
    {
        g.setColour (Theme::white.withAlpha ((juce::uint8) 0x80));
        for (float t : { cursorA, cursorB })
            g.fillRect ((int) (40.0f + t * (float) w), 8, 1, h);
        // Both level cursors are read on CH1's scale, whichever channels are shown.
        if (right > 40)
            for (float level : { cursorLevel1, cursorLevel2 })
                g.fillRect (40, (int) valueToY (level, ch1VoltsPerDiv, ch1Offset), right - 40, 1);
    }

    g.setColour (Theme::secondaryText);
    g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), Theme::smallestText, juce::Font::plain));
    for (int i = -4; i <= 4; ++i)
    {
        const float value = (float) i * ch1VoltsPerDiv;
        const float y = valueToY (value, ch1VoltsPerDiv, ch1Offset);
        // The labels move with CH1's offset, and those pushed off the plot are skipped: at 0.5 per
        // division and offset 1, the labels 1.50 and 2.00 would lie above it.
        if (y >= 8.0f && y <= (float) bottom)
            g.drawText (juce::String (value, 2), 0, (int) y - 7, 38, 14, juce::Justification::centredRight, true);
    }
}
