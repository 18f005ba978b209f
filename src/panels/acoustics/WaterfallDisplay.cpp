/*
 * Draws a grid of levels as coloured cells and lets the user zoom and pan over it. The visible
 * window is held in fMin, fMax, tMin and tMax, which the zoom buttons, wheel and drag change and
 * which xFor and yFor read to place each cell and label. New data or a double-click puts that
 * window back to the full extent of the data. Frequency moves by ratios because its axis is
 * logarithmic, time by differences.
 */
#include "panels/acoustics/WaterfallDisplay.h"

#include "guide/auto/VerdictNumbers.h"
#include "ui/Theme.h"

#include <cmath>

WaterfallDisplay::WaterfallDisplay()
{
    zoom.attachTo (*this, ChartZoom::both);
    zoom.onZoomX = [this] (float f) { zoomFrequency (f); };
    zoom.onZoomY = [this] (float f) { zoomTime (f); };
}

juce::Rectangle<float> WaterfallDisplay::plotArea() const
{
    return { 50.0f, 8.0f, (float) juce::jmax (0, getWidth() - 100), (float) juce::jmax (0, getHeight() - 36) };
}

float WaterfallDisplay::xFor (float f) const
{
    // The result is not held inside the plot: frequencies outside the view land beyond its edges,
    // and paint relies on that to skip their cells. Raising f to 1 Hz keeps the logarithm finite.
    return 50.0f + plotArea().getWidth() * std::log10 (juce::jmax (f, 1.0f) / fMin) / std::log10 (fMax / fMin);
}

float WaterfallDisplay::yFor (float t) const
{
    return 8.0f + plotArea().getHeight() * (t - tMin) / juce::jmax (tMax - tMin, 0.001f);
}

void WaterfallDisplay::setData (const std::vector<std::vector<float>>& s, const std::vector<float>& f, float ms)
{
    slices = s;
    freqs = f;
    sliceMs = ms;
    // With fewer than two frequencies there is no range to take, so the previous data range stays.
    if (freqs.size() >= 2)
    {
        fMinData = freqs.front();
        fMaxData = freqs.back();
    }
    // The 1 ms minimum keeps the time view from having zero height when there are no slices.
    totalMs = juce::jmax ((float) slices.size() * sliceMs, 1.0f);
    fMin = fMinData;
    fMax = fMaxData;
    tMin = 0.0f;
    tMax = totalMs;
    repaint();
}

void WaterfallDisplay::zoomFrequencyAbout (float c, float factor)
{
    // Scales the distance of both ends from c on the log axis, so c stays where it is unless a
    // limit bites. For 20 to 20000 Hz about 632 Hz, a factor of 0.5 gives about 112 to 3557 Hz.
    // The upper end stays at least 5 % above the lower, which keeps the log ratio in xFor above
    // zero. Callers repaint.
    fMin = juce::jlimit (10.0f, 19000.0f, c / std::pow (c / fMin, factor));
    fMax = juce::jmax (fMin * 1.05f, juce::jmin (c * std::pow (fMax / c, factor), 24000.0f));
}

void WaterfallDisplay::zoomFrequency (float factor)
{
    // The geometric mean is the middle of a logarithmic axis.
    zoomFrequencyAbout (std::sqrt (fMin * fMax), factor);
    repaint();
}

void WaterfallDisplay::zoomTime (float factor)
{
    const float m = (tMin + tMax) / 2.0f, half = (tMax - tMin) / 2.0f * factor;
    // Zooming out stops a quarter of the total before zero and half of it past the end: 0 to 200
    // ms at factor 1.25 becomes -25 to 225 ms. Zooming in stops at a 1 ms view.
    tMin = juce::jmax (m - half, -0.25f * totalMs);
    tMax = m + half < tMin + 1.0f ? tMin + 1.0f : juce::jmin (m + half, 1.5f * totalMs);
    repaint();
}

juce::Colour WaterfallDisplay::levelColour (float levelDb)
{
    // Maps -60 to 0 dB onto 0 to 1, then evaluates one cubic per colour channel. The ends come out
    // as (68, 1, 83) and (69, 243, 127).
    const float t = juce::jlimit (0.0f, 1.0f, (levelDb + 60.0f) / 60.0f);
    const float red = (((1.22f - 1.22f * t) * t + 0.004f) * t + 0.267f) * 255.0f;
    const float green = ((1.398f - (0.725f - 0.277f * t) * t) * t + 0.005f) * 255.0f;
    const float blue = ((1.747f - (3.534f - 1.958f * t) * t) * t + 0.329f) * 255.0f;
    const auto channel = [] (float v) { return (juce::uint8) (int) juce::jlimit (0.0f, 255.0f, v); };
    return juce::Colour (channel (red), channel (green), channel (blue));
}

void WaterfallDisplay::mouseDown (const juce::MouseEvent& e)
{
    // mouseDrag works from this snapshot and the total distance moved, so rounding and clamping do
    // not build up from event to event.
    dragStart = e.position;
    dragFMin = fMin;
    dragFMax = fMax;
    dragTMin = tMin;
    dragTMax = tMax;
}

void WaterfallDisplay::mouseDrag (const juce::MouseEvent& e)
{
    const auto plot = plotArea();
    if (plot.getWidth() < 2.0f || plot.getHeight() < 2.0f)
        return;
    // A drag across the full width shifts the view by its whole log span. From 100 to 10000 Hz,
    // half a width to the right gives k = 0.1 and a view of 10 to 1000 Hz.
    const float k = std::pow (10.0f, -std::log10 (dragFMax / dragFMin) * (e.position.x - dragStart.x) / plot.getWidth());
    fMin = juce::jlimit (10.0f, 19000.0f, dragFMin * k);
    fMax = juce::jmax (fMin * 1.05f, juce::jmin (dragFMax * k, 24000.0f));
    const float dt = (dragTMax - dragTMin) / plot.getHeight() * (e.position.y - dragStart.y);
    tMin = dragTMin - dt;
    tMax = juce::jmax (dragTMax - dt, tMin + 1.0f);
    repaint();
}

void WaterfallDisplay::mouseDoubleClick (const juce::MouseEvent&)
{
    fMin = fMinData;
    fMax = fMaxData;
    tMin = 0.0f;
    tMax = totalMs;
    repaint();
}

void WaterfallDisplay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto plot = plotArea();
    const int x = e.getPosition().x, y = e.getPosition().y;
    // Besides ignoring the margins, this rules out a plot of zero width or height before the
    // divisions below.
    if (! (x >= 50 && x < 50 + (int) plot.getWidth() && y >= 8 && y < 8 + (int) plot.getHeight()))
        return;
    const float factor = wheel.deltaY > 0 ? 0.8f : 1.25f;
    if (e.mods.isCtrlDown())
    {
        // The time under the pointer keeps its place: in a 0 to 200 ms view with the pointer at 50
        // ms, a factor of 0.8 gives 10 to 170 ms.
        const float tm = ((float) y - 8.0f) / plot.getHeight() * (tMax - tMin) + tMin;
        tMin = tm - (tm - tMin) * factor;
        tMax = juce::jmax ((tMax - tm) * factor + tm, tMin + 1.0f);
    }
    else
    {
        // The inverse of xFor finds the frequency under the pointer, which then serves as the
        // fixed point of the zoom.
        zoomFrequencyAbout (fMin * std::pow (fMax / fMin, ((float) x - 50.0f) / plot.getWidth()), factor);
    }
    repaint();
}

void WaterfallDisplay::resized()
{
    zoom.layout (plotArea().toNearestInt());
}

void WaterfallDisplay::paint (juce::Graphics& g)
{
    g.fillAll (Theme::plotFill);
    const juce::Colour frame { 0x99253a4f };

    if (slices.empty())
    {
        g.setColour (Theme::secondaryText);
        g.drawText (juce::String::fromUTF8 ("타임 얼라인먼트 측정 후 새로고침을 누르세요"), getLocalBounds(), juce::Justification::centred, true);
        g.setColour (frame);
        g.drawRect (juce::Rectangle<float> (1.0f, 1.0f, (float) getWidth() - 2.0f, (float) getHeight() - 2.0f), 1.0f);
        return;
    }

    const auto plot = plotArea();
    const float W = plot.getWidth(), H = plot.getHeight();
    {
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (plot.toNearestInt());
        for (size_t i = 0; i < slices.size(); ++i)
        {
            const float y0 = yFor ((float) i * sliceMs), y1 = yFor ((float) (i + 1) * sliceMs);
            if (y1 < 8.0f || y0 > 8.0f + H)
                continue;
            // A column reaches from one frequency to the next, so 61 frequencies make 60 columns
            // and the last one only closes the final column.
            for (size_t j = 0; j + 1 < freqs.size(); ++j)
            {
                const float x0 = xFor (freqs[j]), x1 = xFor (freqs[j + 1]);
                if (x1 < 50.0f || x0 > 50.0f + W)
                    continue;
                // A slice shorter than the frequency list is filled up with the darkest colour.
                const float level = j < slices[i].size() ? slices[i][j] : -60.0f;
                g.setColour (levelColour (level));
                // The extra pixel makes neighbouring cells overlap, which hides gaps from
                // fractional edges.
                g.fillRect (x0, y0, juce::jmax (x1 - x0 + 1.0f, 1.0f), juce::jmax (y1 - y0 + 1.0f, 1.0f));
            }
        }
    }

    g.setColour (Theme::secondaryText);
    g.setFont (juce::Font (Theme::smallestText));
    for (float decade : { 10.0f, 100.0f, 1000.0f, 10000.0f })
        for (float m : { 1.0f, 2.0f, 5.0f })
        {
            const float f = decade * m;
            if (f < fMin || f > fMax)
                continue;
            const auto text = f >= 1000.0f ? juce::String ((int) f / 1000) + "k" : juce::String ((int) f);
            g.drawText (text, juce::Rectangle<float> ((float) (int) xFor (f) - 14.0f, H + 10.0f, 28.0f, 14.0f), juce::Justification::centred, false);
        }

    const float raw = (tMax - tMin) * 0.125f;
    const float p = std::pow (10.0f, std::floor (std::log10 (juce::jmax (raw, 0.001f))));
    const float r = raw / p;
    // Rounds an eighth of the visible time to 1, 2, 5 or 10 times a power of ten: 500 ms gives raw
    // 62.5, p = 10 and r = 6.25, hence a label every 50 ms.
    const float step = p * (r < 1.5f ? 1.0f : r < 3.5f ? 2.0f : r < 7.5f ? 5.0f : 10.0f);
    // Starts at the first multiple of the step inside the view, so labels keep round values while
    // panning.
    for (float t = std::ceil (tMin / step) * step; t <= tMax; t += step)
    {
        const auto text = (step < 1.0f ? juce::String (t, 1) : AutoFlow::formatGeneral (t)) + "ms";
        g.drawText (text, juce::Rectangle<float> (2.0f, (float) (int) yFor (t) - 7.0f, 46.0f, 14.0f), juce::Justification::centredRight, false);
    }

    g.setColour (frame);
    g.drawRect (plot, 1.0f);
}
