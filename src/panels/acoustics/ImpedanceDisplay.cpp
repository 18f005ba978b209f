/*
 * Draws impedance and phase over a logarithmic frequency axis and lets the user move and zoom the
 * view. setData stores a measurement; dragging, the wheel, a double click and the zoom control
 * then change the limits minHz, maxHz, minOhms and maxOhms. xFor and yFor map values through these
 * limits, and paint uses them for grid and curves alike. Both mappings divide by the visible
 * range, so the drag and zoom handlers keep at least a factor of 1.05 in frequency and 1 ohm in
 * height.
 */
#include "panels/acoustics/ImpedanceDisplay.h"

#include "guide/auto/VerdictNumbers.h"
#include "ui/Theme.h"

#include <cmath>
#include <limits>

ImpedanceDisplay::ImpedanceDisplay()
{
    zoom.attachTo (*this, ChartZoom::both);
    zoom.onZoomX = [this] (float z)
    {
        // The geometric mean is the middle of a logarithmic axis: about 632 Hz for 20 Hz to 20
        // kHz.
        zoomFrequencyAbout (std::sqrt (minHz * maxHz), z);
        repaint();
    };
    zoom.onZoomY = [this] (float z)
    {
        // Centre and half height are taken before either limit changes. A z below 1 zooms in: 0 to
        // 32 ohms with 0.8 becomes 3.2 to 28.8.
        const float m = (minOhms + maxOhms) * 0.5f, half = (maxOhms - minOhms) * 0.5f * z;
        minOhms = juce::jmax (0.0f, m - half);
        maxOhms = juce::jmax (minOhms + 1.0f, juce::jmin (m + half, 4000.0f));
        repaint();
    };
}

void ImpedanceDisplay::setData (const std::vector<float>& f, const std::vector<float>& z, const std::vector<float>& p)
{
    freqHz = f;
    ohms = z;
    phaseDeg = p;
    float largest = 0.0f;
    for (auto v : ohms)
        largest = juce::jmax (largest, v);
    // Leaves 10 % of headroom above the highest value but never shows less than 32 ohms: a 50 ohm
    // peak gives 55. The value is kept for the double click to return to.
    autoTopOhms = ohms.empty() ? 32.0f : juce::jmax (32.0f, 1.1f * largest);
    maxOhms = autoTopOhms;
    minHz = 20.0f;
    maxHz = 20000.0f;
    repaint();
}

juce::Rectangle<float> ImpedanceDisplay::plotArea() const
{
    // The margins hold the axis labels: 50 pixels on each side, 10 above and 34 below. A component
    // smaller than its margins gets an empty plot, not a negative one.
    return { 50.0f, 10.0f, (float) juce::jmax (0, getWidth() - 100), (float) juce::jmax (0, getHeight() - 44) };
}

float ImpedanceDisplay::xFor (float hz) const
{
    // The floor of 1 Hz keeps the logarithm finite. Frequencies outside the view map outside the
    // plot, where paint's clip region cuts them off.
    return 50.0f + std::log10 (juce::jmax (hz, 1.0f) / minHz) / std::log10 (maxHz / minHz) * plotArea().getWidth();
}

float ImpedanceDisplay::yFor (float ohm) const
{
    const auto plot = plotArea();
    return plot.getBottom() - (ohm - minOhms) / (maxOhms - minOhms) * plot.getHeight();
}

void ImpedanceDisplay::zoomFrequencyAbout (float centre, float z)
{
    // Scales the logarithmic distance from centre to each end by z, so centre keeps its place
    // unless a limit clamps. From 20 Hz to 20 kHz about 632 Hz, z = 0.8 gives about 40 Hz to 10
    // kHz. Callers repaint.
    minHz = juce::jlimit (10.0f, 19000.0f, centre / std::pow (centre / minHz, z));
    maxHz = juce::jmax (minHz * 1.05f, juce::jmin (centre * std::pow (maxHz / centre, z), 24000.0f));
}

float ImpedanceDisplay::ohmStep (float lo, float hi)
{
    // Aims at about eight lines, in multiples of half an ohm: 0 to 32 gives 8 / 2 = 4. The minimum
    // of 0.5 also keeps paint's grid loop advancing when a narrow range rounds to zero.
    return juce::jmax (0.5f, std::round ((hi - lo) / 4.0f) / 2.0f);
}

juce::String ImpedanceDisplay::ohmLabel (float value, float step)
{
    return (step < 1.0f ? juce::String (value, 1) : AutoFlow::formatGeneral (value)) + "O";
}

void ImpedanceDisplay::mouseDown (const juce::MouseEvent& e)
{
    // The drag is worked out from this snapshot, not from the previous event, so clamping does not
    // accumulate and moving the pointer back restores the view.
    dragStart = e.position;
    dragMinHz = minHz;
    dragMaxHz = maxHz;
    dragMinOhms = minOhms;
    dragMaxOhms = maxOhms;
}

void ImpedanceDisplay::mouseDrag (const juce::MouseEvent& e)
{
    const auto plot = plotArea();
    if (plot.getWidth() < 2.0f || plot.getHeight() < 2.0f)
        return;

    const float dx = e.position.x - dragStart.x, dy = e.position.y - dragStart.y;
    // A shift on a logarithmic axis is a factor on both limits. With three decades in view, a
    // thirtieth of the width to the right gives 10^-0.1, about 0.79, so the curve follows the
    // pointer.
    const float u = std::pow (10.0f, -std::log10 (dragMaxHz / dragMinHz) * dx / plot.getWidth());
    minHz = juce::jlimit (10.0f, 19000.0f, dragMinHz * u);
    maxHz = juce::jmax (minHz * 1.05f, juce::jmin (dragMaxHz * u, 24000.0f));
    // Screen y grows downwards, so dragging down raises both limits and the curve moves down with
    // the pointer. Each limit clamps separately: once minOhms stands at 0, dragging further up
    // shrinks the range.
    const float r = (dragMaxOhms - dragMinOhms) / plot.getHeight() * dy;
    minOhms = juce::jmax (0.0f, dragMinOhms + r);
    maxOhms = juce::jmax (minOhms + 1.0f, juce::jmin (dragMaxOhms + r, 4000.0f));
    repaint();
}

void ImpedanceDisplay::mouseDoubleClick (const juce::MouseEvent&)
{
    maxOhms = autoTopOhms;
    minOhms = 0.0f;
    minHz = 20.0f;
    maxHz = 20000.0f;
    repaint();
}

void ImpedanceDisplay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto plot = plotArea();
    const int x = e.getPosition().x, y = e.getPosition().y;
    // Besides ignoring the margins, this ensures a plot at least one pixel wide and high, so the
    // divisions below never meet zero.
    if (! (x >= 50 && y >= 10 && x < 50 + (int) plot.getWidth() && y < 10 + (int) plot.getHeight()))
        return;

    // The factors are reciprocal: one notch in and one out restore the view unless a limit
    // clamped.
    const float z = wheel.deltaY > 0 ? 0.8f : 1.25f;
    if (e.mods.isCtrlDown())
    {
        // The ohm value under the pointer, read before the limits change; scaling both distances
        // from it keeps it under the pointer.
        const float a = minOhms + (plot.getBottom() - (float) y) / plot.getHeight() * (maxOhms - minOhms);
        minOhms = juce::jmax (0.0f, a - (a - minOhms) * z);
        maxOhms = juce::jmax (minOhms + 1.0f, juce::jmin (a + (maxOhms - a) * z, 4000.0f));
    }
    else
    {
        // The first argument is the inverse of xFor: the frequency under the pointer.
        zoomFrequencyAbout (minHz * std::pow (maxHz / minHz, ((float) x - 50.0f) / plot.getWidth()), z);
    }
    repaint();
}

void ImpedanceDisplay::resized()
{
    zoom.layout (plotArea().toNearestInt());
}

void ImpedanceDisplay::paint (juce::Graphics& g)
{
    g.fillAll (Theme::plotFill);
    const juce::Colour frame { 0x99253a4f }, grid { 0x15ffffff };

    const auto plot = plotArea();
    g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), Theme::smallestText, juce::Font::plain));

    const float step = ohmStep (minOhms, maxOhms);
    // Starts at the first multiple of step inside the view: from 3.2 ohms with a step of 3, at 6.
    for (float v = std::ceil (minOhms / step) * step; v <= maxOhms; v += step)
    {
        const float y = yFor (v);
        if (y < 10.0f)
            break;
        g.setColour (grid);
        if (plot.getWidth() > 0)
            g.fillRect (plot.getX(), (float) (int) y, plot.getWidth(), 1.0f);
        g.setColour (Theme::secondaryText);
        g.drawText (ohmLabel (v, step), juce::Rectangle<float> (0.0f, y - 7.0f, 48.0f, 14.0f), juce::Justification::centredRight, false);
    }

    // Lines at 1, 2 and 5 times each decade. The last decade reaches 50 kHz, past the 24 kHz the
    // view can extend to.
    for (float decade = 1.0f; decade <= 10000.0f; decade *= 10.0f)
        for (float mult : { 1.0f, 2.0f, 5.0f })
        {
            const float f = decade * mult;
            if (f < minHz || f > maxHz)
                continue;
            const float x = (float) (int) xFor (f);
            g.setColour (grid);
            g.fillRect (x, plot.getY(), 1.0f, plot.getHeight());
            g.setColour (Theme::secondaryText);
            const auto label = f < 1000.0f ? juce::String ((int) f) : juce::String ((int) (f / 1000.0f)) + "k";
            g.drawText (label, juce::Rectangle<float> (x - 14.0f, plot.getHeight() + 12.0f, 28.0f, 14.0f), juce::Justification::centred, false);
        }

    // Empty, the chart keeps its axes and says what fills it.
    if (freqHz.empty())
    {
        g.setColour (Theme::secondaryText);
        g.setFont (juce::Font (14.0f));
        g.drawText (juce::String::fromUTF8 ("기준 저항(R_ref)을 연결한 뒤 '측정'을 누르세요"), plot.toNearestInt(),
                    juce::Justification::centred, true);
        g.setColour (frame);
        g.drawRect (getLocalBounds().reduced (1), 1);
        return;
    }

    juce::Graphics::ScopedSaveState save (g);
    // Set only now, because the axis labels drawn above lie outside the plot and would be clipped
    // away.
    g.reduceClipRegion (plot.toNearestInt());

    g.setColour (juce::Colour (0x40ffffff));
    for (float ref : { 4.0f, 8.0f, 16.0f })
        if (minOhms < ref && ref < maxOhms)
            g.fillRect (plot.getX(), (float) (int) yFor (ref), plot.getWidth(), 1.0f);

    // A measurement holds some 10^5 points: each curve keeps per pixel column only the
    // lowest and highest value it passes, which draws the same picture.
    struct Decimated
    {
        juce::Path path;
        int column = std::numeric_limits<int>::min();
        float low = 0, high = 0, first = 0, last = 0;

        void add (float x, float y)
        {
            // A new pixel column first writes out the finished one, then starts its own extremes
            // at this point. Points must arrive in order of x, or a column would be drawn in
            // several pieces.
            if ((int) x != column)
            {
                flush();
                column = (int) x;
                low = high = first = y;
            }
            low = juce::jmin (low, y);
            high = juce::jmax (high, y);
            last = y;
        }

        void flush()
        {
            if (column == std::numeric_limits<int>::min())
                return;
            const float x = (float) column;
            path.isEmpty() ? path.startNewSubPath (x, first) : path.lineTo (x, first);
            // Visits both extremes between the first and last value, the low one first when the
            // column ends no lower than it began: first 10, low 5, high 30, last 20 draws 10, 5,
            // 30, 20.
            if (high > low)
            {
                path.lineTo (x, first <= last ? low : high);
                path.lineTo (x, first <= last ? high : low);
            }
            path.lineTo (x, last);
        }
    } magnitude, phase;

    const float middle = 10.0f + plot.getHeight() / 2.0f;
    for (size_t i = 0; i < freqHz.size(); ++i)
    {
        const float x = xFor (freqHz[i]);
        // Read without a length check: setData has to be given at least as many ohms as
        // frequencies. Phase may be shorter or empty.
        magnitude.add (x, yFor (ohms[i]));
        // Zero phase sits at mid-height and 90 degrees is 45 % of the height away, so ±90 nearly
        // fills the plot. Larger angles are held two pixels beyond its edge.
        if (i < phaseDeg.size())
            phase.add (x, juce::jlimit (8.0f, plot.getHeight() + 12.0f, middle - phaseDeg[i] / 90.0f * 0.45f * plot.getHeight()));
    }
    // The last column is still pending after the loop and would be missing from the curve without
    // these calls.
    magnitude.flush();
    phase.flush();

    g.setColour (Theme::measuring);
    g.strokePath (magnitude.path, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered));
    if (! phaseDeg.empty())
    {
        g.setColour (Theme::phaseTrace.withAlpha ((juce::uint8) 0xb2));
        g.strokePath (phase.path, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    g.setColour (frame);
    g.drawRect (plot, 1.0f);
}
