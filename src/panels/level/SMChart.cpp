/*
 * Draws one kind of measurement chart from a live trace and a set of named saved traces, or a
 * spectrogram from a rolling history of rows. The window in xMin, xMax, yMin and yMax is the state
 * shared by mouse handling, zooming and painting; zooms, drags and wheel moves alter it and then
 * pass it through clampView. Traces are stored as given and resampled to the pixel columns by
 * sampleTrace at each paint, so a view change needs no new data. Times are in milliseconds on the
 * impulse chart, while the other types use a logarithmic frequency axis.
 */
#include "panels/level/SMChart.h"

#include "panels/level/SoundMeterResponse.h"
#include "ui/LayoutBands.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr juce::uint32 paneBackground = 0xff07101c, plotFill = 0xff050d17, frameColour = 0xff1a2e4a;
// Colours are written as alpha, red, green, blue. The grid colours are white at about 21 % and 7 %
// opacity, so they lighten whatever lies beneath.
constexpr juce::uint32 gridStrong = 0x35ffffff, gridWeak = 0x12ffffff, dimText = 0xff3d5978;
constexpr juce::uint32 liveColour = 0xff4fc3f7, arrivalColour = 0xfffbbf24;

// The order must follow the SMChartType values: the box's item ids are the value plus one and are
// cast straight back to the enum.
const char* const typeNames[] { "임펄스", "크기", "위상", "코히런스", "군지연", "스펙트럼", "스펙트로그램" };

// Bounds for the vertical window: span is its smallest height, minLow to minHigh is where its
// lower end may lie, and maxHigh is the highest upper end. With keepZero set, the window must
// include zero.
struct VerticalLimits
{
    float span, minLow, minHigh, maxHigh;
    bool keepZero;
};

// In each row minHigh + span must not exceed maxHigh, because clampView uses yMin + span and
// maxHigh as the two bounds of std::clamp, which needs them in order. Phase, for instance, has 180
// + 20 against 220.
VerticalLimits verticalLimits (SMChartType t)
{
    switch (t)
    {
        case SMChartType::impulse:    return { 0.2f, -2.0f, 1.8f, 2.0f, true };
        case SMChartType::phase:      return { 20.0f, -220.0f, 180.0f, 220.0f, true };
        case SMChartType::coherence:  return { 0.1f, -0.05f, 0.9f, 1.05f, false };
        case SMChartType::groupDelay: return { 2.0f, -100.0f, 98.0f, 100.0f, true };
        default:                      return { 5.0f, -100.0f, 35.0f, 40.0f, true };
    }
}

/** lo … hi scaled by factor about its centre. */
void scaleAboutCentre (float& lo, float& hi, float factor)
{
    const float c = 0.5f * (lo + hi), half = 0.5f * (hi - lo) * factor;
    lo = c - half;
    hi = c + half;
}

// Cuts the decimals off, so 31.5 reads "31" and 2000 reads "2k".
juce::String frequencyLabel (float hz, const char* thousands)
{
    return hz < 1000.0f ? juce::String ((int) hz) : juce::String ((int) (hz / 1000.0f)) + thousands;
}
}

SMChart::SMChart (SMChartType t) : type (t)
{
    resetView();
    for (int i = 0; i < 7; ++i)
        typeBox.addItem (juce::String::fromUTF8 (typeNames[i]), i + 1);
    // Set silently, so that showing the current type doesn't run onChange and reset the view
    // again.
    typeBox.setSelectedId ((int) type + 1, juce::dontSendNotification);
    typeBox.onChange = [this]
    {
        const int id = typeBox.getSelectedId();
        if (id >= 1 && id <= 7)
            setType ((SMChartType) (id - 1));
    };
    addAndMakeVisible (typeBox);
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
    chartZoom.onZoomX = [this] (float f) { zoomX (f); };
    chartZoom.onZoomY = [this] (float f) { zoomY (f); };
    chartZoom.attachTo (*this, ChartZoom::both);
}

// The old window is dropped because its units mean nothing on another type's axes. The stored
// traces stay.
void SMChart::setType (SMChartType newType)
{
    type = newType;
    resetView();
    typeBox.setSelectedId ((int) type + 1, juce::dontSendNotification);
    repaint();
}

void SMChart::setLive (const Trace& trace)
{
    live = trace;
    hasLive = true;
    repaint();
}

// Hiding keeps the trace and hasLive, so the prompt for an empty chart doesn't come back.
void SMChart::setLiveVisible (bool shouldShow)
{
    liveShown = shouldShow;
    repaint();
}

// Replaces a trace of the same name completely, including its colour and visibility.
void SMChart::setTrace (const juce::String& name, const Trace& trace)
{
    saved[name] = trace;
    repaint();
}

void SMChart::removeTrace (const juce::String& name)
{
    saved.erase (name);
    repaint();
}

// Does nothing if the new name is taken, so a rename can't overwrite another trace. The trace is
// moved out before its entry is erased, as erasing destroys what the entry still holds.
void SMChart::renameTrace (const juce::String& oldName, const juce::String& newName)
{
    if (oldName == newName || saved.count (newName) != 0)
        return;
    const auto it = saved.find (oldName);
    if (it == saved.end())
        return;
    auto trace = std::move (it->second);
    saved.erase (it);
    saved.emplace (newName, std::move (trace));
    repaint();
}

// Here and in setTraceVisible an unknown name is ignored without a repaint.
void SMChart::setTraceColour (const juce::String& name, juce::uint32 colour)
{
    if (auto it = saved.find (name); it != saved.end())
    {
        it->second.colour = colour;
        repaint();
    }
}

void SMChart::setTraceVisible (const juce::String& name, bool shouldShow)
{
    if (auto it = saved.find (name); it != saved.end())
    {
        it->second.visible = shouldShow;
        repaint();
    }
}

// A negative value means no reference: each trace is then drawn relative to its own arrival, and
// labels show absolute delays.
void SMChart::setReferenceDelay (float ms)
{
    referenceDelayMs = ms;
    repaint();
}

//==============================================================================
void SMChart::resetView()
{
    switch (type)
    {
        // Returns at once because its horizontal axis is time, -5 to 80 ms; the other types go on
        // to the common 20 Hz to 20 kHz below.
        case SMChartType::impulse:    xMin = -5.0f; xMax = 80.0f; yMin = -1.2f; yMax = 1.2f; return;
        case SMChartType::phase:      yMin = -180.0f; yMax = 180.0f; break;
        case SMChartType::coherence:  yMin = 0.0f; yMax = 1.0f; break;
        case SMChartType::groupDelay: yMin = -20.0f; yMax = 20.0f; break;
        case SMChartType::spectrogram: yMin = -90.0f; yMax = 0.0f; break;
        default:                      yMin = -80.0f; yMax = 15.0f; break;
    }
    xMin = 20.0f;
    xMax = 20000.0f;
}

// Brings the window back within its limits after a change. The horizontal ends are settled first,
// then the height, and last the shift that brings zero into view.
void SMChart::clampView()
{
    if (isImpulse())
    {
        // A time window is at least 2 ms wide, which also keeps the divisor in xToScreen above
        // zero.
        if (xMax - xMin < 2.0f)
            xMax = xMin + 2.0f;
        xMin = std::clamp (xMin, -2000.0f, 9000.0f);
        xMax = std::clamp (xMax, xMin + 2.0f, 10000.0f);
    }
    else
    {
        // Width on a log axis is a ratio, so a window that is too narrow or inverted is widened to
        // 1.05 times its lower end: 1000 to 1010 Hz becomes 1000 to 1050.
        const float provisional = std::max (xMax, 1.05f * xMin);
        xMin = std::clamp (xMin, 10.0f, 24000.0f);
        xMax = std::clamp (provisional, 1.05f * xMin, 25000.0f);
    }

    const auto l = verticalLimits (type);
    // Too small a height grows upwards: on the coherence chart 0.5 to 0.55 becomes 0.5 to 0.6.
    if (yMax - yMin < l.span)
        yMax = yMin + l.span;
    yMin = std::clamp (yMin, l.minLow, l.minHigh);
    yMax = std::clamp (yMax, yMin + l.span, l.maxHigh);
    // Shifts the window without changing its height: 5 to 25 becomes 0 to 20, and -90 to -30
    // becomes -60 to 0.
    if (l.keepZero)
    {
        if (yMin > 0.0f)
        {
            yMax -= yMin;
            yMin = 0.0f;
        }
        else if (yMax < 0.0f)
        {
            yMin -= yMax;
            yMax = 0.0f;
        }
    }
}

// Time is scaled about the middle of the window, frequency about its geometric mean, so both
// halves change by the same number of octaves. With 20 Hz to 20 kHz and a factor of 0.5 the centre
// is 632 Hz and the window becomes about 112 Hz to 3.56 kHz.
void SMChart::zoomX (float factor)
{
    if (isImpulse())
    {
        scaleAboutCentre (xMin, xMax, factor);
    }
    else
    {
        const float c = std::sqrt (xMin * xMax);
        xMin = std::max (c / std::pow (c / xMin, factor), 10.0f);
        xMax = std::min (c * std::pow (xMax / c, factor), 25000.0f);
    }
    clampView();
    repaint();
}

void SMChart::zoomY (float factor)
{
    scaleAboutCentre (yMin, yMax, factor);
    clampView();
    repaint();
}

// Painting, dragging, the wheel and the zoom buttons use this one rectangle. A component smaller
// than its margins gives an empty plot, not a negative size.
juce::Rectangle<int> SMChart::plotArea() const
{
    return { leftMargin, titleHeight, std::max (0, getWidth() - 48), std::max (0, getHeight() - 44) };
}

// The log branch needs v and xMin above zero; the 10 Hz floor on xMin sees to the latter. With 20
// Hz to 20 kHz, 2 kHz lies two thirds across. Values outside the window land outside the plot.
float SMChart::xToScreen (float v, juce::Rectangle<float> p) const
{
    if (isImpulse())
        return p.getX() + (v - xMin) / (xMax - xMin) * p.getWidth();
    return p.getX() + std::log10 (v / xMin) / std::log10 (xMax / xMin) * p.getWidth();
}

float SMChart::yToScreen (float v, juce::Rectangle<float> p) const
{
    return p.getY() + p.getHeight() - (v - yMin) / (yMax - yMin) * p.getHeight();
}

//==============================================================================
void SMChart::mouseDown (const juce::MouseEvent& e)
{
    // A press in the title strip starts no drag, and the flag makes the drag events that follow it
    // do nothing.
    dragging = e.position.y >= (float) titleHeight;
    if (! dragging)
        return;
    pressX = e.position.x;
    pressY = e.position.y;
    // The window at the press is kept, and each drag event is worked out from it, so clamping and
    // rounding don't build up and moving the pointer back restores the view.
    xMin0 = xMin; xMax0 = xMax; yMin0 = yMin; yMax0 = yMax;
}

void SMChart::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;
    const auto plot = plotArea();
    // At least 1, as both are divisors below.
    const float w = (float) std::max (1, plot.getWidth()), h = (float) std::max (1, plot.getHeight());
    const float dx = e.position.x - pressX, dy = e.position.y - pressY;
    if (isImpulse())
    {
        // The window moves against the pointer so the curve follows it: at 85 ms over 850 px, 100
        // px to the right shows times 10 ms earlier.
        const float s = (xMax0 - xMin0) / w * dx;
        xMin = xMin0 - s;
        xMax = xMax0 - s;
    }
    else
    {
        // On the log axis a shift is a common ratio for both ends. Dragging right by a third of
        // the width from 20 Hz to 20 kHz gives 0.1, so the upper end becomes 2 kHz while the lower
        // is held at 10 Hz.
        const float f = std::pow (xMax0 / xMin0, -dx / w);
        xMin = std::max (xMin0 * f, 10.0f);
        xMax = std::min (xMax0 * f, 25000.0f);
    }
    // The screen's y grows downwards, so dragging down raises both ends and the curve moves down
    // with the pointer.
    const float s = (yMax0 - yMin0) / h * dy;
    yMin = yMin0 + s;
    yMax = yMax0 + s;
    clampView();
    repaint();
}

void SMChart::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.position.y < (float) titleHeight)
        return;
    resetView();
    repaint();
}

void SMChart::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (e.position.y < (float) titleHeight)
        return;
    const auto plot = plotArea();
    const float w = (float) std::max (1, plot.getWidth()), h = (float) std::max (1, plot.getHeight());
    // The two factors are nearly reciprocal, 0.82 × 1.22 ≈ 1.0004, so a step in and a step out
    // return almost to the same view.
    const float factor = wheel.deltaY > 0.0f ? 0.82f : 1.22f;

    if (e.mods.isCtrlDown())
    {
        if (isImpulse())
        {
            scaleAboutCentre (yMin, yMax, factor);
        }
        else
        {
            // The value under the pointer stays in place while both ends move towards or away from
            // it. With -80 to 15 on a plot 400 px high, a pointer 100 px below the top holds
            // -8.75.
            const float v = yMin + (h - (e.position.y - (float) titleHeight)) / h * (yMax - yMin);
            yMax = v + (yMax - v) * factor;
            yMin = v - (v - yMin) * factor;
        }
    }
    else if (isImpulse())
    {
        // The time under the pointer, which stays fixed like the value above.
        const float v = xMin + (e.position.x - (float) leftMargin) / w * (xMax - xMin);
        xMax = v + (xMax - v) * factor;
        xMin = v - (v - xMin) * factor;
    }
    else
    {
        // The frequency under the pointer stays fixed, and the octaves on either side scale by the
        // factor. At 1 kHz in a 20 Hz to 20 kHz window, one step in gives about 40 Hz to 11.7 kHz.
        const float v = xMin * std::pow (xMax / xMin, (e.position.x - (float) leftMargin) / w);
        const float lo = std::max (v / std::pow (v / xMin, factor), 10.0f);
        const float hi = std::min (v * std::pow (xMax / v, factor), 25000.0f);
        xMin = lo;
        xMax = hi;
    }
    clampView();
    repaint();
}

void SMChart::resized()
{
    typeBox.setBounds (getWidth() - 118, 3, 116, 20);
    chartZoom.layout (plotArea());
}

//==============================================================================
std::vector<float> SMChart::valueGrid() const
{
    // The grid counts from the lower end of the window, so its lines move with the view. Each
    // value is computed from its index to avoid summing rounding errors, and the 0.001 margin
    // keeps a line that falls on the upper end: phase from -180 to 180 in steps of 45 gives nine
    // values.
    float step = 10.0f;
    switch (type)
    {
        case SMChartType::impulse:    step = 0.5f; break;
        case SMChartType::phase:      step = 45.0f; break;
        case SMChartType::coherence:  step = 0.2f; break;
        case SMChartType::groupDelay: step = 5.0f; break;
        default: break;
    }
    std::vector<float> values;
    for (int i = 0; i < 1000; ++i)
    {
        const float v = yMin + (float) i * step;
        if (v > yMax + 0.001f)
            break;
        values.push_back (v);
    }
    return values;
}

// Gives one value for each pixel boundary, columns + 1 in all, interpolated between the stored
// values. The result is empty for fewer than two values, and for an impulse chart when the trace
// isn't time aligned; drawTrace then draws nothing.
std::vector<float> SMChart::sampleTrace (const Trace& trace, int columns) const
{
    const int count = (int) trace.values.size();
    if (count < 2)
        return {};
    const int n = std::max (2, columns);
    std::vector<float> points ((size_t) n + 1, 0.0f);
    const double sr = trace.sampleRate > 0.0 ? trace.sampleRate : 48000.0;

    if (isImpulse())
    {
        if (! trace.timeAligned)
            return {};
        const double ref = referenceDelayMs >= 0.0f ? referenceDelayMs : trace.delayMs;
        const double msPerSample = 1000.0 / sr;
        // Time of sample 0, found by counting back from the peak, which lies at delayMs. With a 10
        // ms delay and the peak at sample 480 of a 48 kHz trace it is 0; with the trace's own
        // delay as reference, t = 0 then falls on sample 480.
        const double start = trace.delayMs - trace.peakIndex * msPerSample;
        for (int i = 0; i <= n; ++i)
        {
            const double t = xMin + (double) (xMax - xMin) * i / n;
            const double s = (t + ref - start) / msPerSample;
            // floor, not a plain cast, which would turn -0.5 into sample 0. Columns before the
            // first or after the last sample keep the preset 0.
            const int k = (int) std::floor (s);
            if (k < 0 || k + 1 >= count)
                continue;
            const double frac = s - k;
            points[(size_t) i] = (float) (trace.values[(size_t) k] * (1.0 - frac) + trace.values[(size_t) k + 1] * frac);
        }
        return points;
    }

    // The values are spread evenly from 0 Hz to half the sample rate, both included: 4097 values
    // at 48 kHz lie 5.86 Hz apart.
    const double binHz = (sr / 2.0) / std::max (1, count - 1);
    const bool phase = type == SMChartType::phase;
    for (int i = 0; i <= n; ++i)
    {
        const double f = xMin * std::pow ((double) xMax / xMin, (double) i / n);
        const double s = f / binHz;
        if (s <= 0.0)
        {
            points[(size_t) i] = trace.values.front();
            continue;
        }
        // Beyond the last bin the curve holds its final value, and this test also keeps k + 1
        // below in range.
        if (s >= count - 1)
        {
            points[(size_t) i] = trace.values.back();
            continue;
        }
        const int k = (int) s;
        const double frac = s - k;
        const double a = trace.values[(size_t) k], b = trace.values[(size_t) k + 1];
        if (phase)
        {
            // Angles are blended as unit vectors so that the wrap at ±180 degrees does no harm:
            // halfway between 170 and -170 comes out at ±180, where a plain mean would give 0.
            const double ra = juce::degreesToRadians (a), rb = juce::degreesToRadians (b);
            const double y = (1.0 - frac) * std::sin (ra) + frac * std::sin (rb);
            const double x = (1.0 - frac) * std::cos (ra) + frac * std::cos (rb);
            points[(size_t) i] = (float) juce::radiansToDegrees (std::atan2 (y, x));
        }
        else
        {
            points[(size_t) i] = (float) (a * (1.0 - frac) + b * frac);
        }
    }
    return points;
}

// Returns the text and sets the colour. Without a reference it is the trace's absolute delay; with
// one, it is the signed difference from the reference, coloured by its size.
juce::String SMChart::arrivalLabel (const Trace& trace, juce::Colour& colour) const
{
    if (referenceDelayMs < 0.0f)
    {
        colour = juce::Colour (arrivalColour);
        return juce::String (trace.delayMs, 2) + " ms";
    }
    const float d = trace.delayMs - referenceDelayMs;
    colour = juce::Colour (SoundMeterResponse::differenceColour (d));
    return SoundMeterResponse::signedMs (d, " ms");
}

void SMChart::drawTrace (juce::Graphics& g, const Trace& trace, juce::Rectangle<float> plot, juce::Colour colour,
                         float thickness)
{
    const int n = std::max (2, (int) plot.getWidth());
    const auto points = sampleTrace (trace, n);
    if (points.empty())
        return;

    g.setColour (colour);
    const auto row = [&] (float v)
    {
        // Values off the scale run along the edge of the plot, within the 2 px by which paint
        // widens the clip region.
        return std::clamp (yToScreen (v, plot), plot.getY() - 2.0f, plot.getBottom() + 2.0f);
    };
    juce::Path path;
    for (int i = 0; i <= n; ++i)
    {
        const float x = plot.getX() + (float) i, y = row (points[(size_t) i]);
        // A jump of more than 160 degrees between columns is taken as a wrap, such as 175 to -175.
        // The path is stroked and restarted there, or a vertical line would cross the plot.
        if (i == 0)
            path.startNewSubPath (x, y);
        else if (type == SMChartType::phase && std::abs (points[(size_t) i] - points[(size_t) i - 1]) > 160.0f)
        {
            g.strokePath (path, juce::PathStrokeType (thickness));
            path.clear();
            path.startNewSubPath (x, y);
        }
        else
            path.lineTo (x, y);
    }
    g.strokePath (path, juce::PathStrokeType (thickness));

    if (isImpulse())
    {
        // Without a reference this is the trace's own delay, so its marker sits at time zero.
        const float ref = referenceDelayMs >= 0.0f ? referenceDelayMs : trace.delayMs;
        const float at = trace.delayMs - ref;
        if (at >= xMin && at <= xMax)
        {
            // The marker is placed at the height of 1.0, not at the trace's own value there.
            const float x = xToScreen (at, plot), y = yToScreen (1.0f, plot);
            g.setColour (juce::Colour (arrivalColour));
            g.fillEllipse (x - 4.0f, y - 4.0f, 8.0f, 8.0f);
            juce::Colour labelColour;
            const auto label = arrivalLabel (trace, labelColour);
            g.setColour (labelColour);
            g.setFont (juce::Font (9.0f));
            g.drawText (label, juce::Rectangle<float> (x + 6.0f, y - 10.0f, 80.0f, 14.0f), juce::Justification::centredLeft);
        }
        if (xMin <= 0.0f && xMax >= 0.0f)
        {
            const float x = xToScreen (0.0f, plot);
            const float dashes[] { 4.0f, 3.0f };
            g.setColour (juce::Colour (0x665eead4));
            g.drawDashedLine ({ x, plot.getY(), x, plot.getBottom() }, dashes, 2, 1.0f);
        }
    }
}

// Draws vertical lines first, then horizontal ones, with a separate spacing record for each set of
// labels. A line is drawn before its label is tested, so a crowded label is left out while its
// line stays.
void SMChart::paintGrid (juce::Graphics& g, juce::Rectangle<float> plot)
{
    const juce::Font font (juce::Font::getDefaultMonospacedFontName(), Theme::smallestText, juce::Font::plain);
    g.setFont (font);
    LayoutBands::LabelSpacing columns, rows;
    const auto column = [&] (float v, bool strong, const juce::String& label)
    {
        const float x = xToScreen (v, plot);
        if (x < plot.getX() || x > plot.getRight())
            return;
        g.setColour (juce::Colour (strong ? gridStrong : gridWeak));
        g.drawVerticalLine ((int) x, plot.getY(), plot.getBottom());
        const auto box = LayoutBands::keepWithin (juce::Rectangle<float> (x - 14.0f, plot.getBottom() + 2.0f, 28.0f, 14.0f),
                                                  0.0f, (float) getWidth());
        // The spacing test uses the width of the text plus 4 px, because the 28 px box would make
        // short labels seem to collide.
        const float inkWidth = font.getStringWidthFloat (label) + 4.0f;
        if (! columns.keep (box.withSizeKeepingCentre (inkWidth, box.getHeight())))
            return;
        g.setColour (juce::Colour (dimText));
        g.drawText (label, box, juce::Justification::centred);
    };

    if (isImpulse())
    {
        const float span = xMax - xMin;
        // The default 85 ms window takes steps of 10. The loop starts at the first multiple inside
        // the window, so -5 to 80 gives lines at 0, 10 and so on to 80.
        const float step = span > 200.0f ? 50.0f : span > 50.0f ? 10.0f : span > 20.0f ? 5.0f : 2.0f;
        for (float v = std::ceil (xMin / step) * step; v <= xMax + 0.001f; v += step)
            column (v, std::abs (v) < 0.01f, juce::String ((int) v));
    }
    else
    {
        for (float f : { 20.0f, 31.5f, 63.0f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f, 8000.0f, 16000.0f, 20000.0f })
            if (f >= xMin && f <= xMax)
                column (f, f == 1000.0f, frequencyLabel (f, "k"));
    }

    // These types have grid steps of 0.5 and 0.2, which whole numbers couldn't show.
    const bool oneDecimal = isImpulse() || type == SMChartType::coherence;
    for (float v : valueGrid())
    {
        const float y = yToScreen (v, plot);
        if (y < plot.getY() - 1.0f || y > plot.getBottom() + 1.0f)
            continue;
        // The small tolerance still recognises the zero line when yMin plus the steps misses 0 by
        // a rounding error.
        g.setColour (juce::Colour (std::abs (v) < 0.001f ? gridStrong : gridWeak));
        g.fillRect (plot.getX(), std::round (y), plot.getWidth(), 1.0f);
        if (! rows.keep ({ 0.0f, y - font.getHeight() / 2.0f, 42.0f, font.getHeight() }))
            continue;
        g.setColour (juce::Colour (dimText));
        g.drawText (oneDecimal ? juce::String (v, 1) : juce::String ((int) v),
                    juce::Rectangle<float> (0.0f, y - 7.0f, 42.0f, 14.0f), juce::Justification::centredRight);
    }
}

// The spectrogram has its own painter and returns at once, so traces aren't drawn on that type.
// Otherwise the saved traces come first and the live one on top.
void SMChart::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (paneBackground));
    const auto plotInt = plotArea();
    if (type == SMChartType::spectrogram)
    {
        paintSpectrogram (g, plotInt);
        return;
    }
    const auto plot = plotInt.toFloat();
    g.setColour (juce::Colour (plotFill));
    g.fillRect (plot);
    paintGrid (g, plot);
    g.setColour (juce::Colour (frameColour));
    g.drawRect (plot, 1.0f);

    {
        // Restores the full clip region at the end of the block, so the hints below aren't cut to
        // the plot.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (plotInt.expanded (0, 2));
        for (const auto& [name, trace] : saved)
            if (trace.visible)
                drawTrace (g, trace, plot, juce::Colour (trace.colour).withAlpha ((juce::uint8) 0xd1), 1.6f);
        if (hasLive && liveShown)
            drawTrace (g, live, plot, juce::Colour (liveColour), 2.0f);
    }

    if (! hasLive && saved.empty())
    {
        g.setColour (Theme::secondaryText);
        g.setFont (juce::Font (13.0f));
        g.drawText (juce::String::fromUTF8 ("오른쪽 '발생기'를 켜면 측정 신호를 내보내고, 마이크가 들은 응답이 여기에 그려집니다."),
                    plotInt.reduced (8), juce::Justification::centred, true);
    }

    g.setColour (juce::Colour (0x4c3d5978));
    g.setFont (juce::Font (Theme::smallestText));
    g.drawText (juce::String::fromUTF8 ("휠: 확대  Ctrl+휠: Y  끌기: 이동  더블클릭: 초기화"),
                juce::Rectangle<int> (92, 29, 280, 11), juce::Justification::centredLeft);
}

//==============================================================================
int SMChart::spectrogramBandCount() noexcept
{
    // 1000 is the ratio of 20 kHz to 20 Hz, about 9.97 octaves, which gives 239 bands.
    return std::clamp ((int) (std::log2 (1000.0) * 24), 16, 512);
}

// Reduces a spectrum to bands of equal width in octaves from 20 Hz to 20 kHz and appends it to the
// history. An empty spectrum is refused, so the painter can rely on a row having at least one
// value; one of up to eight values is stored as it is.
void SMChart::pushSpectrogramRow (const std::vector<float>& spectrum, double sampleRate)
{
    if (spectrum.empty())
        return;
    const int count = (int) spectrum.size();
    std::vector<float> row;
    if (count > 8)
    {
        // Bin k lies at k · (rate/2) / (count − 1): the bands follow the rate of the row.
        const int n = std::clamp ((int) (std::log2 (1000.0) * bandsPerOctave), 16, 512);
        const double df = (std::max (sampleRate, 1.0) / 2.0) / (count - 1);
        row.assign ((size_t) n, -120.0f);
        for (int i = 0; i < n; ++i)
        {
            const double lowHz = 20.0 * std::pow (1000.0, (double) i / n);
            const double highHz = 20.0 * std::pow (1000.0, (double) (i + 1) / n);
            // Each band keeps the loudest bin it touches, so a narrow tone isn't averaged away.
            // Low bands can be narrower than a bin and then repeat it: with 239 bands and bins
            // 5.86 Hz apart, the first band, 20 to 20.6 Hz, lies wholly in bin 3.
            const int lo = std::clamp ((int) (lowHz / df), 0, count - 1);
            const int hi = std::clamp ((int) (highHz / df), 0, count - 1);
            for (int k = lo; k <= std::max (lo, hi); ++k)
                row[(size_t) i] = std::max (row[(size_t) i], spectrum[(size_t) k]);
        }
    }
    else
    {
        row = spectrum;
    }
    history.push_back (std::move (row));
    // The oldest rows leave at the front, which bounds the memory used.
    while ((int) history.size() > maxSpectrogramRows)
        history.pop_front();
    repaint();
}

juce::Colour SMChart::spectrogramColour (float level)
{
    // Tested first because NaN would pass through the clamp and has no defined conversion to an
    // integer.
    if (std::isnan (level))
        return juce::Colours::white;
    struct Stop { float at; int r, g, b; };
    static constexpr Stop stops[] { { 0.0f, 0, 0, 40 },    { 0.1f, 0, 0, 180 },   { 0.28f, 0, 200, 220 },
                                    { 0.48f, 0, 200, 0 },  { 0.65f, 220, 220, 0 }, { 0.8f, 255, 100, 0 },
                                    { 0.92f, 255, 0, 0 },  { 1.0f, 255, 255, 255 } };
    level = std::clamp (level, 0.0f, 1.0f);
    size_t s = 1;
    // Finds the pair of stops around the level; the bound keeps s on a valid stop. A level of 0.38
    // lies halfway between 0.28 and 0.48 and gives red 0, green 200, blue 110.
    while (s < std::size (stops) - 1 && level > stops[s].at)
        ++s;
    const auto& a = stops[s - 1];
    const auto& b = stops[s];
    const float t = (level - a.at) / (b.at - a.at);
    const auto mix = [t] (int x, int y) { return (juce::uint8) (int) ((float) x + ((float) y - (float) x) * t); };
    return juce::Colour (mix (a.r, b.r), mix (a.g, b.g), mix (a.b, b.b));
}

// Spreads the whole history over the width, oldest on the left, so columns get narrower as rows
// arrive: 100 rows on 400 px take 4 px each. Frequency rises upwards.
void SMChart::paintSpectrogram (juce::Graphics& g, juce::Rectangle<int> plot)
{
    g.setColour (juce::Colour (0xff020810));
    g.fillRect (plot);
    const int w = plot.getWidth(), h = plot.getHeight();
    if (history.empty())
    {
        g.setColour (juce::Colour (0x801a3060));
        g.setFont (juce::Font (12.0f));
        g.drawText (juce::String::fromUTF8 ("스펙트로그램  --  측정을 시작하세요"), plot, juce::Justification::centred);
        return;
    }
    if (w <= 0 || h <= 0)
        return;

    juce::Image image (juce::Image::RGB, w, h, false);
    const int rows = (int) history.size();
    // The vertical window serves as the colour scale here, so zooming or dragging in y changes the
    // contrast, not the position.
    const float range = yMax - yMin;
    // The band of each pixel row depends only on the row's length: found once per length.
    std::vector<int> bandOfPixelRow ((size_t) h);
    // No row has this length, so the first column always fills the table.
    int bandsFor = -1;
    for (int x = 0; x < w; ++x)
    {
        const auto& row = history[(size_t) std::clamp ((int) ((float) x / (float) w * (float) rows), 0, rows - 1)];
        const int n = (int) row.size();
        if (n != bandsFor)
        {
            bandsFor = n;
            for (int y = 0; y < h; ++y)
            {
                const double f = xMin * std::pow ((double) xMax / xMin, 1.0 - (double) y / h);
                // Inverts the band edges of pushSpectrogramRow: with 239 bands, 632 Hz is halfway
                // up the log scale and falls in band 119. The view can reach from 10 Hz to 25 kHz,
                // and pixels beyond the bands take the nearest end band.
                bandOfPixelRow[(size_t) y] = std::clamp ((int) (n * std::log (f / 20.0) / std::log (1000.0)), 0, n - 1);
            }
        }
        for (int y = 0; y < h; ++y)
            image.setPixelAt (x, y, spectrogramColour ((row[(size_t) bandOfPixelRow[(size_t) y]] - yMin) / range));
    }
    g.drawImage (image, plot.toFloat());

    g.setFont (juce::Font (Theme::smallestText));
    for (float f : { 31.5f, 63.0f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f, 8000.0f, 16000.0f })
    {
        if (f < xMin || f > xMax)
            continue;
        // The same log mapping as the image, measured up from the bottom of the plot, so the lines
        // match the bands.
        const int y = (titleHeight + h) - (int) (h * std::log (f / xMin) / std::log (xMax / xMin));
        g.setColour (juce::Colour (0x22ffffff));
        g.fillRect (plot.getX(), y, w, 1);
        g.setColour (juce::Colour (0xff5a8aaa));
        g.drawText (frequencyLabel (f, "k"), juce::Rectangle<int> (0, y - 7, 42, 14), juce::Justification::centredRight);
    }

    // The legend sits inside the plot, left of the zoom buttons: the pane leaves no room
    // beside the plot.
    const juce::Font legendFont (legendFontHeight);
    const auto topText = juce::String ((int) yMax) + "dB", bottomText = juce::String ((int) yMin) + "dB";
    const auto legend = spectrogramLegend (plot, legendFont, topText, bottomText);
    for (int i = 0; i < h; ++i)
    {
        // Uses the image's own colour function, with the top standing for yMax, so scale and
        // picture can't drift apart.
        g.setColour (spectrogramColour (1.0f - (float) i / (float) h));
        g.fillRect (legend.bar.getX(), plot.getY() + i, legend.bar.getWidth(), 1);
    }
    g.setColour (juce::Colour (0xff6090b0));
    g.setFont (legendFont);
    g.drawText (topText, legend.top, juce::Justification::centredLeft, false);
    g.drawText (bottomText, legend.bottom, juce::Justification::centredLeft, false);
}

SMChart::SpectrogramLegend SMChart::spectrogramLegend (juce::Rectangle<int> plot, const juce::Font& font,
                                                       const juce::String& topText, const juce::String& bottomText)
{
    // Labels at least 24 px wide, ending 48 px left of the plot's right edge, clear of the
    // zoom buttons (the last 44 px of the bottom edge); the bar stays 8 px left of them.
    const int textWidth = std::max (24, (int) std::ceil (std::max (font.getStringWidthFloat (topText),
                                                                   font.getStringWidthFloat (bottomText))) + 1);
    const int boxHeight = std::max (10, (int) std::ceil (font.getHeight()) + 1);
    // With 24 px labels and the plot ending at 600, the text starts at 528 and the 6 px bar at
    // 520.
    const int textX = plot.getRight() - 48 - textWidth;
    SpectrogramLegend legend;
    legend.bar = { textX - 8, plot.getY(), 6, plot.getHeight() };
    legend.top = { textX, plot.getY(), textWidth, boxHeight };
    legend.bottom = { textX, plot.getBottom() - boxHeight, textWidth, boxHeight };
    return legend;
}
