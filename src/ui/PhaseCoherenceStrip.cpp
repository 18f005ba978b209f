/*
 * Draws phase and coherence traces over a shared logarithmic frequency axis and lets the mouse pan
 * and zoom that axis. setData and clear replace the stored bins. Dragging, the wheel and the zoom
 * control change minHz and maxHz through setView, which keeps them in range, and then ask for a
 * repaint. paint takes its rectangles from phaseArea and coherenceArea and places bins and grid
 * lines through frequencyToX, so traces and grid stay aligned.
 */
#include "ui/PhaseCoherenceStrip.h"

#include "ui/ChartPaths.h"
#include "ui/LayoutBands.h"
#include "ui/Theme.h"

#include <cmath>

namespace
{
    // Room for the axis numbers: their boxes are 38 pixels wide from the left edge, which leaves a
    // gap of 4 before the plot. plotWidth subtracts 46, these 42 pixels plus 4 at the right edge.
    constexpr int areaLeft = 42;

    void drawAxisLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box,
                        juce::Justification justification)
    {
        g.setColour (Theme::secondaryText);
        g.setFont (juce::Font ("Consolas", Theme::smallestText, juce::Font::plain));
        g.drawText (text, box, justification, true);
    }
}

PhaseCoherenceStrip::PhaseCoherenceStrip()
{
    zoom.attachTo (*this, ChartZoom::horizontalOnly);
    zoom.onZoomX = [this] (float factor) { zoomFrequency (factor); };
    // The titles keep the technical terms; the tooltip says them in Korean.
    setTooltip (juce::String::fromUTF8 ("Phase: 주파수별 위상(도)   ·   Coherence: 측정 신뢰도 (1에 가까울수록 믿을 수 있는 구간)"));
}

// Copies both vectors, so the caller's may change afterwards. A rate of zero or below becomes
// 48000, which keeps the bin frequencies in binPoints meaningful.
void PhaseCoherenceStrip::setData (const std::vector<float>& phase, const std::vector<float>& coherenceValues, double rate)
{
    phaseDeg = phase;
    coherence = coherenceValues;
    sampleRate = rate > 0.0 ? rate : 48000.0;
    repaint();
}

void PhaseCoherenceStrip::clear()
{
    phaseDeg.clear();
    coherence.clear();
    repaint();
}

void PhaseCoherenceStrip::setShowCoherence (bool show)
{
    showCoherence = show;
    // The phase area changes height with this flag although the component's size does not, so the
    // zoom control has to be laid out again by hand.
    resized();
    repaint();
}

// The upper bound is derived from the limited lower one, so the order matters. Even at the lower
// bound's limit there is room: 1.05 * 19000 is 19950, below 24000. maxHz therefore stays above
// minHz, and the logarithms divided by in frequencyToX differ.
void PhaseCoherenceStrip::setView (float lo, float hi)
{
    minHz = juce::jlimit (10.0f, 19000.0f, lo);
    maxHz = std::max (1.05f * minHz, std::min (hi, 24000.0f));
}

void PhaseCoherenceStrip::zoomFrequency (float factor)
{
    // The centre is the geometric mean, the middle of a logarithmic axis: for 20 to 20000 Hz it is
    // about 632 Hz.
    const auto span = ChartZoom::scaleLogSpan (minHz, maxHz, std::sqrt (minHz * maxHz), factor);
    setView (span.getStart(), span.getEnd());
    repaint();
}

// With both areas shown, a strip 120 high gives phase the rows 2 to 58 and coherence the rows 72
// to 118. The 14 pixels between them hold the frequency labels, which are 12 high and start 2
// below the phase area. Without coherence, 16 pixels stay free at the bottom for the same labels.
juce::Rectangle<int> PhaseCoherenceStrip::phaseArea() const
{
    const int h = getHeight();
    const int height = showCoherence ? std::min (std::max (0, h - 4), h / 2 - 4) : std::max (0, h - 18);
    return { areaLeft, 2, plotWidth(), std::max (0, height) };
}

juce::Rectangle<int> PhaseCoherenceStrip::coherenceArea() const
{
    const int h = getHeight();
    const int c = std::max (0, std::min (std::max (0, h - 4), h / 2 - 14));
    return { areaLeft, h - 2 - c, plotWidth(), c };
}

float PhaseCoherenceStrip::frequencyToX (float f, juce::Rectangle<int> area) const
{
    // Zero has no logarithm, so it and negative values go to the left edge. Other frequencies
    // outside the view are limited to the nearer edge.
    if (f <= 0.0f)
        return (float) area.getX();
    const float t = (std::log10 (f) - std::log10 (minHz)) / (std::log10 (maxHz) - std::log10 (minHz));
    return (float) area.getX() + (float) area.getWidth() * juce::jlimit (0.0f, 1.0f, t);
}

std::vector<juce::Point<float>> PhaseCoherenceStrip::binPoints (const std::vector<float>& values, juce::Rectangle<int> area,
                                                                const std::function<float (float)>& toY) const
{
    std::vector<juce::Point<float>> points;
    const size_t n = values.size();
    for (size_t i = 0; i < n; ++i)
    {
        // With 1025 values at 48000 Hz, bin 1 lies at about 23.4 Hz and bin 1024 at 24000 Hz. A
        // single value would divide by zero, which is why paint checks for two before calling.
        // Bins outside the view are dropped, so a trace begins at the first bin inside it, and the
        // result can be empty.
        const auto f = (float) ((double) i * (sampleRate / 2.0) / (double) (n - 1));
        if (f >= minHz && f <= maxHz)
            points.push_back ({ frequencyToX (f, area), toY (values[i]) });
    }
    return points;
}

// Remembers the view as well as the position, because mouseDrag works out each view from the start
// of the drag and not from the previous event. Dragging into a limit and back therefore restores
// the original span.
void PhaseCoherenceStrip::mouseDown (const juce::MouseEvent& e)
{
    dragStart = e.position;
    dragStartMinHz = minHz;
    dragStartMaxHz = maxHz;
}

void PhaseCoherenceStrip::mouseDrag (const juce::MouseEvent& e)
{
    const int w = plotWidth();
    if (w < 2)
        return;

    const float dx = e.position.x - dragStart.x;
    // A drag over the full plot width shifts the view by its whole logarithmic span. With 100 to
    // 1000 Hz, half a width to the right gives a factor of 10^-0.5, about 0.316, and a view of
    // about 31.6 to 316 Hz.
    const float g = std::pow (10.0f, -(std::log10 (dragStartMaxHz / dragStartMinHz) * dx / (float) w));
    setView (dragStartMinHz * g, dragStartMaxHz * g);
    repaint();
}

void PhaseCoherenceStrip::mouseDoubleClick (const juce::MouseEvent&)
{
    minHz = 20.0f;
    maxHz = 20000.0f;
    repaint();
}

void PhaseCoherenceStrip::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const int w = plotWidth();
    // A sideways-only scroll (deltaY 0) is not a zoom request.
    if (w < 2 || wheel.deltaY == 0.0f)
        return;

    const float factor = wheel.deltaY > 0.0f ? ChartZoom::zoomInFactor : ChartZoom::zoomOutFactor;
    const float t = juce::jlimit (0.0f, 1.0f, (e.position.x - (float) areaLeft) / (float) w);
    // The frequency under the pointer, the inverse of frequencyToX: halfway across 20 to 20000 Hz
    // this is 20 * 1000^0.5, about 632 Hz.
    const float c = minHz * std::pow (maxHz / minHz, t);
    const auto span = ChartZoom::scaleLogSpan (minHz, maxHz, c, factor);
    setView (span.getStart(), span.getEnd());
    repaint();
}

void PhaseCoherenceStrip::resized()
{
    zoom.layout (phaseArea());
}

void PhaseCoherenceStrip::paint (juce::Graphics& g)
{
    const auto phase = phaseArea();
    const auto coherent = coherenceArea();

    g.fillAll (Theme::panelBackground);
    g.setColour (Theme::plotFill);
    g.fillRect (phase);
    if (showCoherence)
        g.fillRect (coherent);

    for (int d = -180; d <= 180; d += 90)
    {
        // -180 degrees falls on the bottom edge, 0 in the middle and 180 on the top edge. The
        // trace below uses the same formula, so a change to one has to be made in both.
        const int y = (int) ((float) phase.getBottom() - (float) (d + 180) / 360.0f * (float) phase.getHeight());
        g.setColour (Theme::white.withAlpha ((juce::uint8) (d == 0 ? 0x28 : 0x14)));
        g.fillRect (phase.getX(), y, phase.getWidth(), 1);
        drawAxisLabel (g, juce::String (d), { 0, y - 6, 38, 12 }, juce::Justification::centredRight);
    }

    // Frequency labels go under the phase area: in the two-area layout they sit in the gap
    // between the areas, where labels under the coherence area would fall off the strip.
    drawFrequencyGrid (g, phase, true);

    if (phaseDeg.size() >= 2)
    {
        const auto trace = binPoints (phaseDeg, phase, [&] (float degrees) {
            return (float) phase.getBottom() - (degrees + 180.0f) / 360.0f * (float) phase.getHeight();
        });
        g.setColour (Theme::phaseTrace);
        g.strokePath (polyline (trace), juce::PathStrokeType (1.5f));
    }

    const auto levelY = [&] (float level) {
        return (float) coherent.getBottom() - (float) coherent.getHeight() * level;
    };

    if (showCoherence)
    {
        for (float level : { 0.0f, 0.5f, 1.0f })
        {
            const int y = (int) levelY (level);
            g.setColour (Theme::white.withAlpha ((juce::uint8) 0x14));
            g.fillRect (coherent.getX(), y, coherent.getWidth(), 1);
            drawAxisLabel (g, juce::String (level, 1), { 0, y - 6, 38, 12 }, juce::Justification::centredRight);
        }

        juce::Path reference, dashed;
        reference.startNewSubPath ((float) coherent.getX(), levelY (0.7f));
        reference.lineTo ((float) coherent.getRight(), levelY (0.7f));
        const float dashes[] { 4.0f, 3.0f };
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, reference, dashes, 2);
        g.setColour (Theme::coherenceReference);
        g.fillPath (dashed);

        drawFrequencyGrid (g, coherent, false);

        if (coherence.size() >= 2)
        {
            auto outline = binPoints (coherence, coherent, [&] (float c) { return levelY (juce::jlimit (0.0f, 1.0f, c)); });
            // A narrow view can fall between two bins and leave no points, and front() and back()
            // must not be called on an empty vector.
            if (! outline.empty())
            {
                const auto bottom = (float) coherent.getBottom();
                // A foot point on the bottom edge under the first and last bin turns the open
                // trace into an area that can be filled.
                outline.insert (outline.begin(), { outline.front().x, bottom });
                outline.push_back ({ outline.back().x, bottom });
                auto area = polyline (outline);
                area.closeSubPath();
                g.setColour (Theme::coherenceFill);
                g.fillPath (area);
            }
        }
    }

    g.setColour (Theme::bodyText);
    g.setFont (juce::Font (9.5f, juce::Font::bold));
    g.drawText ("Phase", phase.getRight() - 44, phase.getY() + 2, 40, 12, juce::Justification::centredRight, true);
    if (showCoherence)
        g.drawText ("Coherence", coherent.getRight() - 64, coherent.getY() + 2, 60, 12, juce::Justification::centredRight, true);
}

juce::Rectangle<int> PhaseCoherenceStrip::frequencyLabelBox (int x, int areaBottom, int componentWidth)
{
    // Centred under its line, but moved inside the strip where the area reaches its edge
    // (the 20k line of a strip as wide as its chart).
    return LayoutBands::keepWithin (juce::Rectangle<int> (x - 16, areaBottom + 2, 32, 12), 0, componentWidth);
}

void PhaseCoherenceStrip::drawFrequencyGrid (juce::Graphics& g, juce::Rectangle<int> area, bool withLabels)
{
    for (float f : { 10.0f, 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f, 50000.0f })
    {
        if (f < minHz || f > maxHz)
            continue;
        const int x = (int) frequencyToX (f, area);
        g.setColour (Theme::white.withAlpha ((juce::uint8) 0x14));
        g.fillRect (x, area.getY(), 1, area.getHeight());
        if (withLabels)
        {
            const auto text = f >= 1000.0f ? juce::String ((int) (f / 1000.0f)) + "k" : juce::String ((int) f);
            drawAxisLabel (g, text, frequencyLabelBox (x, area.getBottom(), getWidth()), juce::Justification::centred);
        }
    }

    // Drawn after the grid lines so that the frame stays unbroken where they meet it.
    g.setColour (Theme::outline.withAlpha ((juce::uint8) 0x99));
    g.drawRect (area, 1);
}
