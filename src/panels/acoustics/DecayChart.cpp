/*
 * Draws a level curve over time with dashed decay lines on top, and lets the user zoom and pan it.
 * The visible window (viewStartMs to viewEndMs, minDb to maxDb) ties the class together: the
 * gestures rewrite it, clampView() pulls it back within limits, and paint() maps samples and lines
 * through it with xFor() and yFor(). Curve and markers arrive by separate calls, so a new curve
 * leaves the old markers standing until setMarker() replaces them.
 */
#include "panels/acoustics/DecayChart.h"

#include "ui/Theme.h"

#include <cmath>

DecayChart::DecayChart()
{
    zoom.attachTo (*this, ChartZoom::both);
    zoom.onZoomX = [this] (float f) { zoomTime (f); };
    zoom.onZoomY = [this] (float f) { zoomDb (f); };
}

// Sample i lies at i * 1000 / fs ms, so 24000 samples at 48 kHz give a length of 500 ms. A very
// short curve still gets 50 ms.
void DecayChart::setCurve (const std::vector<float>& newCurve, double fs)
{
    curve = newCurve;
    // The rate is a divisor here and in paint(), so zero or a negative value falls back to 48 kHz.
    sampleRate = fs > 0.0 ? fs : 48000.0;
    // An empty curve keeps the previous length, which leaves the reset view a usable span.
    if (! curve.empty())
        lengthMs = std::max ((float) (curve.size() * 1000.0 / sampleRate), 50.0f);
    resetView();
    repaint();
}

// A visible marker is the straight line from 0 dB at 0 ms to -60 dB at rtMs: with rtMs at 300 it
// crosses -20 dB at 100 ms.
void DecayChart::setMarker (int index, bool visible, float rtMs, juce::uint32 colour, const juce::String& label)
{
    if (index < 0 || index > 2)
        return;
    markers[(size_t) index] = { visible, 0.0f, 0.0f, visible ? rtMs : 0.0f, visible ? -60.0f : 0.0f, colour, label };
    repaint();
}

// Does not repaint; its callers here do that themselves.
void DecayChart::resetView()
{
    viewStartMs = 0.0f;
    viewEndMs = lengthMs;
    minDb = -80.0f;
    maxDb = 5.0f;
}

// Scales the span about its middle. With f = 0.5, a view of 0 to 1000 ms becomes 250 to 750 ms.
void DecayChart::zoomTime (float f)
{
    const float centre = 0.5f * (viewStartMs + viewEndMs), half = 0.5f * (viewEndMs - viewStartMs) * f;
    viewStartMs = centre - half;
    viewEndMs = centre + half;
    clampView();
    repaint();
}

void DecayChart::zoomDb (float f)
{
    const float centre = 0.5f * (minDb + maxDb), half = 0.5f * (maxDb - minDb) * f;
    minDb = centre - half;
    maxDb = centre + half;
    clampView();
    repaint();
}

// Limits the edges one by one, so a pan past a limit shortens the span: with lengthMs at 1000,
// -400 to 600 ms becomes -250 to 600 ms. The start is settled before the end, and minDb before
// maxDb, because the second edge is checked against the first.
void DecayChart::clampView()
{
    if (viewEndMs - viewStartMs < 2.0f)
        viewEndMs = viewStartMs + 2.0f;
    viewStartMs = viewStartMs < -0.25f * lengthMs ? -0.25f * lengthMs : std::min (viewStartMs, lengthMs);
    viewEndMs = viewEndMs < viewStartMs + 2.0f ? viewStartMs + 2.0f : std::min (viewEndMs, 1.25f * lengthMs + 10.0f);
    if (maxDb - minDb < 5.0f)
        maxDb = minDb + 5.0f;
    minDb = juce::jlimit (-160.0f, 0.0f, minDb);
    // Raising minDb can shrink the span again, hence the second 5 dB test. As minDb is at most 0
    // here, the minimum span fits under the 40 dB ceiling.
    maxDb = maxDb < minDb + 5.0f ? minDb + 5.0f : std::min (maxDb, 40.0f);
}

double DecayChart::niceStep (double span, int count)
{
    if (span <= 0.0)
        return 1.0;
    // For a span of 85 and 7 lines, raw is 12.14, p is 10 and m is 1.21, which gives a step of 10.
    const double raw = span / count;
    const double p = std::pow (10.0, std::floor (std::log10 (raw)));
    const double m = raw / p;
    return p * (m < 1.5 ? 1.0 : m < 3.5 ? 2.0 : m < 7.5 ? 5.0 : 10.0);
}

// The margins hold the level labels on the left and the time labels below. xFor(), yFor() and
// mouseWheelMove() repeat the 52 and 8 offsets, so these must change together.
juce::Rectangle<float> DecayChart::plotArea() const
{
    return { 52.0f, 8.0f, (float) std::max (getWidth() - 60, 0), (float) std::max (getHeight() - 36, 0) };
}

float DecayChart::xFor (float t) const
{
    const auto p = plotArea();
    return 52.0f + (t - viewStartMs) / std::max (viewEndMs - viewStartMs, 0.001f) * p.getWidth();
}

// Screen y grows downwards, so the level is subtracted from the bottom edge. Levels outside the
// view land outside the plot and are left to the clip in paint().
float DecayChart::yFor (float l) const
{
    const auto p = plotArea();
    return 8.0f + p.getHeight() - (l - minDb) / std::max (maxDb - minDb, 0.001f) * p.getHeight();
}

juce::String DecayChart::gridLabel (double value, double step)
{
    // The narrowest clamped views give steps of 0.2 ms and 0.5 dB, so one decimal is enough.
    return step < 1.0 ? juce::String (value, 1) : juce::String (value, 0);
}

void DecayChart::mouseDown (const juce::MouseEvent& e)
{
    // The drag is measured from this snapshot, not from the last event, so limits hit on the way
    // do not add up.
    dragStart = e.position;
    dragStartMs = viewStartMs; dragEndMs = viewEndMs; dragMinDb = minDb; dragMaxDb = maxDb;
}

void DecayChart::mouseDrag (const juce::MouseEvent& e)
{
    const auto p = plotArea();
    if (p.getWidth() < 2.0f || p.getHeight() < 2.0f)
        return;
    // Pixels become units at the scale of the press: with 1000 ms over 500 px, moving 50 px right
    // shifts the view 100 ms earlier, and the curve follows the pointer.
    const float dx = (e.position.x - dragStart.x) * (dragEndMs - dragStartMs) / p.getWidth();
    const float dy = (e.position.y - dragStart.y) * (dragMaxDb - dragMinDb) / p.getHeight();
    viewStartMs = dragStartMs - dx;
    viewEndMs = dragEndMs - dx;
    minDb = dragMinDb + dy;
    maxDb = dragMaxDb + dy;
    clampView();
    repaint();
}

void DecayChart::mouseDoubleClick (const juce::MouseEvent&)
{
    resetView();
    repaint();
}

void DecayChart::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto p = plotArea();
    // The half-open test also rejects a plot of zero width or height, which keeps the divisions
    // below defined.
    if (! (e.position.x >= 52.0f && e.position.x < 52.0f + p.getWidth() && e.position.y >= 8.0f && e.position.y < 8.0f + p.getHeight()))
        return;
    const float f = wheel.deltaY > 0.0f ? 0.82f : 1.22f;
    if (e.mods.isCtrlDown())
    {
        const float l = (8.0f + p.getHeight() - e.position.y) / p.getHeight() * (maxDb - minDb) + minDb;
        maxDb = l + (maxDb - l) * f;
        minDb = l - (l - minDb) * f;
    }
    else
    {
        // The time under the pointer stays in place. At t = 250 in a view of 0 to 1000 ms, f =
        // 0.82 gives 45 to 865 ms.
        const float t = (e.position.x - 52.0f) / p.getWidth() * (viewEndMs - viewStartMs) + viewStartMs;
        viewEndMs = t + (viewEndMs - t) * f;
        viewStartMs = t - (t - viewStartMs) * f;
    }
    clampView();
    repaint();
}

void DecayChart::resized()
{
    zoom.layout (plotArea().toNearestInt());
}

void DecayChart::paint (juce::Graphics& g)
{
    const auto plot = plotArea();
    g.fillAll (Theme::panelBackground);
    g.setColour (Theme::plotFill);
    g.fillRect (plot);
    g.setFont (juce::Font ("Consolas", 9.5f, juce::Font::plain));

    const double levelStep = niceStep (maxDb - minDb, 7);
    // Starts at the first multiple of the step inside the view; the small slack keeps a last line
    // that rounding pushed just past maxDb.
    for (double v = std::ceil (minDb / levelStep) * levelStep; v <= maxDb + 1.0e-9; v += levelStep)
    {
        const float y = yFor ((float) v);
        g.setColour (Theme::white.withAlpha ((juce::uint8) (std::abs (v) < 0.001 ? 0x30 : 0x18)));
        g.fillRect (plot.getX(), y, plot.getWidth(), 1.0f);
        g.setColour (Theme::secondaryText);
        g.drawText (gridLabel (v, levelStep) + " dB", juce::Rectangle<float> (0.0f, y - 7.0f, 48.0f, 14.0f),
                    juce::Justification::centredRight, false);
    }

    const double timeStep = niceStep (viewEndMs - viewStartMs, 8);
    for (double v = std::ceil (viewStartMs / timeStep) * timeStep; v <= viewEndMs + 1.0e-9; v += timeStep)
    {
        const float x = xFor ((float) v);
        g.setColour (Theme::white.withAlpha ((juce::uint8) 0x18));
        g.fillRect (x, plot.getY(), 1.0f, plot.getHeight());
        g.setColour (Theme::secondaryText);
        // The last label is kept inside the chart rather than cut at its edge.
        const float left = std::min (x - 18.0f, (float) getWidth() - 36.0f);
        g.drawText (gridLabel (v, timeStep), juce::Rectangle<float> (left, plot.getHeight() + 10.0f, 36.0f, 14.0f),
                    juce::Justification::centred, false);
    }

    {
        // The clip ends with this block, so the outline below is drawn whole.
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (plot.toNearestInt());

        if (curve.size() >= 2)
        {
            // Thins long curves to about four points per pixel: 48000 samples over 600 px give a
            // stride of 20.
            const int stride = std::max (1, (int) curve.size() / std::max (4 * (int) plot.getWidth(), 1));
            const double strideMs = stride * 1000.0 / sampleRate;
            juce::Path path;
            bool started = false;
            for (size_t i = 0; i < curve.size(); i += (size_t) stride)
            {
                const double t = i * 1000.0 / sampleRate;
                // One stride beyond either edge is kept, so the trace runs out to the border
                // instead of stopping short of it.
                if (t < viewStartMs - strideMs)
                    continue;
                if (t > viewEndMs + strideMs)
                    break;
                const juce::Point<float> pt (xFor ((float) t), yFor (curve[i]));
                if (started)
                    path.lineTo (pt);
                else
                    path.startNewSubPath (pt);
                started = true;
            }
            g.setColour (Theme::decayTrace);
            g.strokePath (path, juce::PathStrokeType (2.0f));
        }

        juce::Array<juce::Rectangle<float>> labelAreas;
        for (const auto& m : markers)
        {
            if (! m.visible)
                continue;
            juce::Path line, dashed;
            line.startNewSubPath (xFor (m.t0Ms), yFor (m.l0Db));
            line.lineTo (xFor (m.t1Ms), yFor (m.l1Db));
            const float dashes[] { 5.0f, 4.0f };
            juce::PathStrokeType (2.0f).createDashedStroke (dashed, line, dashes, 2);
            g.setColour (juce::Colour (m.colour));
            g.fillPath (dashed);
            g.setFont (juce::Font (10.5f, juce::Font::bold));
            // Lines that end close together (T20 and T30 of a clean decay) stack their labels.
            juce::Rectangle<float> area (xFor (m.t1Ms) + 4.0f, yFor (m.l1Db) - 7.0f, 30.0f, 14.0f);
            // A label that meets an earlier one moves up by its own height, 14 px, so two lines
            // ending at the same point get labels one above the other.
            for (int guard = 0; guard < 3; ++guard)
            {
                bool clear = true;
                for (const auto& other : labelAreas)
                    clear = clear && ! other.intersects (area);
                if (clear)
                    break;
                area.translate (0.0f, -14.0f);
            }
            labelAreas.add (area);
            g.drawText (m.label, area.withWidth (60.0f), juce::Justification::centredLeft, false);
        }
    }

    g.setColour (Theme::outline);
    g.drawRect (plot, 1.0f);
}
