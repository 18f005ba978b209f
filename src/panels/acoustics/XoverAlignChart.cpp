/*
 * Plots response curves on a logarithmic frequency axis and a dB axis, with an optional shaded
 * band behind them. Buttons, wheel and drag change the visible limits fMin, fMax, dbTop and
 * dbBottom, and paint places everything through xFor and yFor, which read them. A second pair of
 * levels, set by fitLevels, is what resetView returns to.
 */
#include "panels/acoustics/XoverAlignChart.h"

#include "ui/Theme.h"

#include <cmath>

XoverAlignChart::XoverAlignChart()
{
    zoom.attachTo (*this, ChartZoom::both);
    zoom.onZoomX = [this] (float f) { zoomFrequency (f); };
    zoom.onZoomY = [this] (float f) { zoomLevel (f); };
}

juce::Rectangle<float> XoverAlignChart::plotArea() const
{
    // Leaves 44 pixels at each side for the level labels, 14 above and 34 below for the frequency
    // labels: a 400 by 300 component has a 312 by 252 plot.
    return { 44.0f, 14.0f, (float) juce::jmax (getWidth() - 88, 0), (float) juce::jmax (juce::jmax (getHeight() - 28, 0) - 20, 0) };
}

float XoverAlignChart::xFor (float f) const
{
    // Frequencies outside the view are pinned to its nearest edge, as yFor does with levels. This
    // keeps curves and band inside the plot, since paint sets no clip region.
    return 44.0f + (std::log10 (juce::jlimit (fMin, fMax, f)) - std::log10 (fMin)) / (std::log10 (fMax) - std::log10 (fMin)) * plotArea().getWidth();
}

float XoverAlignChart::yFor (float v) const
{
    return 14.0f + (dbTop - juce::jlimit (dbBottom, dbTop, v)) / (dbTop - dbBottom) * plotArea().getHeight();
}

void XoverAlignChart::setCurves (std::vector<Curve>&& newCurves)
{
    curves = std::move (newCurves);
    // A moved-from vector has an unspecified content; clearing it leaves the caller with an empty
    // one for certain.
    newCurves.clear();
    repaint();
}

void XoverAlignChart::setBand (float lo, float hi)
{
    // paint shades the band only when hi > lo > 0, so passing zeros hides it.
    bandLo = lo;
    bandHi = hi;
    repaint();
}

void XoverAlignChart::setFrequencyAbout (float c, float factor)
{
    // Scales the log distance of both ends from c, which keeps c in place unless a limit bites: 20
    // to 2000 Hz about 200 Hz at factor 0.8 becomes about 32 to 1262 Hz. The 5 % minimum span
    // keeps the divisor in xFor above zero. Callers repaint.
    fMin = juce::jlimit (10.0f, 19000.0f, c / std::pow (c / fMin, factor));
    fMax = juce::jmax (fMin * 1.05f, juce::jmin (25000.0f, c * std::pow (fMax / c, factor)));
}

void XoverAlignChart::zoomFrequency (float factor)
{
    setFrequencyAbout (std::sqrt (fMin * fMax), factor);
    repaint();
}

void XoverAlignChart::zoomLevel (float factor)
{
    // Scales about the middle of the view: 10 to -50 dB at factor 0.85 becomes 5.5 to -45.5 dB.
    const float half = (dbTop - dbBottom) * 0.5f * factor, mid = (dbTop + dbBottom) * 0.5f;
    dbTop = juce::jlimit (minTop, maxTop, mid + half);
    dbBottom = juce::jlimit (minBottom, maxBottom, mid - half);
    // The two ends are clamped separately, so the span is checked afterwards; at least 6 dB
    // remain, made up by raising the top.
    if (dbTop - dbBottom < 6.0f)
        dbTop = dbBottom + 6.0f;
    repaint();
}

void XoverAlignChart::resetView()
{
    fMin = 20.0f;
    fMax = 20000.0f;
    dbTop = homeTop;
    dbBottom = homeBottom;
    repaint();
}

void XoverAlignChart::fitLevels (float topDb)
{
    // A top of 85 dB shows 85 down to 25 dB. Once the top is clamped, the bottom lies between -100
    // and 100 dB, inside its own limits, so the depth stays 60 dB. The frequency view is left
    // alone.
    homeTop = dbTop = juce::jlimit (minTop, maxTop, topDb);
    homeBottom = dbBottom = juce::jlimit (minBottom, maxBottom, dbTop - 60.0f);
    repaint();
}

void XoverAlignChart::resized()
{
    zoom.layout (plotArea().toNearestInt());
}

void XoverAlignChart::mouseDown (const juce::MouseEvent& e)
{
    // The drag is computed from these start values and the total movement, so coming back to the
    // start point restores the view.
    dragStartPos = e.position;
    dragFMin = fMin;
    dragFMax = fMax;
    dragTop = dbTop;
    dragBottom = dbBottom;
}

void XoverAlignChart::mouseDrag (const juce::MouseEvent& e)
{
    const auto plot = plotArea();
    if (plot.getWidth() < 2.0f || plot.getHeight() < 2.0f)
        return;
    const float dx = e.position.x - dragStartPos.x, dy = e.position.y - dragStartPos.y;
    // A ratio moves both ends equally on the log axis; dragging right gives r below 1 and brings
    // lower frequencies into view.
    const float r = std::pow (10.0f, -std::log10 (dragFMax / dragFMin) * dx / plot.getWidth());
    fMin = juce::jlimit (10.0f, 19000.0f, dragFMin * r);
    fMax = juce::jmax (fMin * 1.05f, juce::jmin (25000.0f, dragFMax * r));
    // Both ends take the same shift, so the span is kept. In a 60 dB view 240 pixels high,
    // dragging down by 40 raises the limits by 10 dB and the curves follow the pointer.
    const float shift = dy / plot.getHeight() * (dragTop - dragBottom);
    dbTop = dragTop + shift;
    dbBottom = dragBottom + shift;
    repaint();
}

void XoverAlignChart::mouseDoubleClick (const juce::MouseEvent&)
{
    resetView();
}

void XoverAlignChart::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto plot = plotArea();
    const float x = e.position.x, y = e.position.y;
    if (! (x >= 44.0f && x < 44.0f + plot.getWidth() && y >= 14.0f && y < 14.0f + plot.getHeight()))
        return;

    if (e.mods.isCtrlDown())
    {
        // The inverse of yFor gives the level under the pointer, which the zoom holds in place:
        // with 10 to -50 dB and the pointer at 0 dB, a factor of 0.85 gives 8.5 to -42.5 dB.
        const float v = dbTop - (y - 14.0f) / juce::jmax (plot.getHeight(), 1.0f) * (dbTop - dbBottom);
        const float c = wheel.deltaY > 0 ? 0.85f : 1.18f;
        dbTop = juce::jlimit (minTop, maxTop, (dbTop - v) * c + v);
        dbBottom = juce::jlimit (minBottom, maxBottom, v - (v - dbBottom) * c);
        if (dbTop - dbBottom < 6.0f)
            dbTop = dbBottom + 6.0f;
    }
    else
    {
        // The frequency under the pointer, from the inverse of xFor: halfway across 20 to 20000 Hz
        // it is about 632 Hz.
        const float fm = fMin * std::pow (fMax / fMin, (x - 44.0f) / juce::jmax (plot.getWidth(), 1.0f));
        setFrequencyAbout (fm, wheel.deltaY > 0 ? 0.8f : 1.25f);
    }
    repaint();
}

void XoverAlignChart::paint (juce::Graphics& g)
{
    g.fillAll (Theme::plotFill);
    const auto plot = plotArea();
    const float pw = plot.getWidth(), ph = plot.getHeight();

    // Drawn first so that grid and curves lie on top of the tint.
    if (bandHi > bandLo && bandLo > 0.0f)
    {
        g.setColour (juce::Colour (0x1a1592c8));
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (xFor (bandLo), 14.0f, xFor (bandHi), 14.0f + ph));
    }

    g.setFont (juce::Font (9.5f));
    const float gridHz[] = { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };
    const char* gridText[] = { "20", "50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k" };
    for (int i = 0; i < 10; ++i)
    {
        // Cutting to a whole pixel keeps the one-pixel line sharp.
        const float x = (float) (int) xFor (gridHz[i]);
        if (ph > 0.0f)
        {
            g.setColour (juce::Colour (0x59253a4f));
            g.fillRect (x, 14.0f, 1.0f, ph);
        }
        g.setColour (Theme::secondaryText);
        g.drawText (gridText[i], juce::Rectangle<float> (x - 18.0f, 14.0f + ph + 3.0f, 36.0f, 14.0f), juce::Justification::centred, false);
    }

    // Lines count down from the top of the view in 10 dB steps, so 10 to -50 dB gives seven. The
    // stronger colour needs a step that lands exactly on 0.
    for (float v = dbTop; v >= dbBottom; v -= 10.0f)
    {
        const float y = (float) (int) yFor (v);
        if (pw > 0.0f)
        {
            g.setColour (juce::Colour (v == 0.0f ? 0xb2253a4fu : 0x4c253a4fu));
            g.fillRect (44.0f, y, pw, 1.0f);
        }
        g.setColour (Theme::secondaryText);
        g.drawText (juce::String ((int) v), juce::Rectangle<float> (0.0f, y - 7.0f, 39.0f, 14.0f), juce::Justification::centredRight, false);
    }

    if (curves.empty())
    {
        g.setColour (Theme::secondaryText);
        g.setFont (juce::Font (13.0f));
        g.drawText (juce::String::fromUTF8 ("타임 얼라인먼트 화면에서 두 채널 이상 측정한 뒤 여기서 합산을 확인하세요."), getLocalBounds(),
                    juce::Justification::centred, true);
    }
    else
    {
        for (const auto& c : curves)
        {
            // A curve needs one level per frequency and at least two points to form a line. One
            // that is skipped here still gets its legend entry below.
            if (c.freqs.size() != c.levelsDb.size() || c.freqs.size() < 2)
                continue;
            juce::Path path;
            path.startNewSubPath (xFor (c.freqs[0]), yFor (c.levelsDb[0]));
            for (size_t i = 1; i < c.freqs.size(); ++i)
                path.lineTo (xFor (c.freqs[i]), yFor (c.levelsDb[i]));
            g.setColour (c.colour);
            g.strokePath (path, juce::PathStrokeType (c.width, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
        }

        // The legend starts right of the Y+/Y− zoom buttons in the plot's top-left corner.
        g.setFont (juce::Font (10.5f, juce::Font::bold));
        float x = legendLeft;
        for (const auto& c : curves)
        {
            g.setColour (c.colour);
            g.fillRect (x, 20.0f, 14.0f, 3.0f);
            g.drawText (c.name, juce::Rectangle<float> (x + 18.0f, 14.0f, 130.0f, 14.0f), juce::Justification::centredLeft, false);
            // Advances by an estimate from the name's length instead of measured text: five
            // characters move the next entry by 74 pixels.
            x += 8.0f * (float) c.name.length() + 34.0f;
        }
    }

    g.setColour (juce::Colour (0x99253a4f));
    g.drawRect (plot, 1.0f);
}
