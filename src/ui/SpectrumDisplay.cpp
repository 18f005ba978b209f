/*
 * Draws level-over-frequency curves on a logarithmic Hz axis and a linear dB axis, with a target
 * band, held peaks and a legend, and lets the user pan and zoom. Owners push data through the
 * setters, which store it and mark the display changed; paint then draws from that stored state.
 * The conversions between Hz, dB and pixels share the current view limits, so panning or zooming
 * only moves those limits and repaints. A per-frame check compares a snapshot of the settings with
 * the last painted one, so settings altered without a setter also reach the screen.
 */
#include "ui/SpectrumDisplay.h"

#include "ui/ChartPaths.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The left margin holds the dB labels, which are drawn right-aligned in the first 44 pixels.
    constexpr int plotLeft = 52, plotTop = 10;
    const juce::Colour labelColour = Theme::bodyText;

    // A pan that pins one bound at its limit shrinks the view, but never below these spans,
    // so the axis can neither collapse nor turn over.
    constexpr float minimumHzRatio = 1.05f, minimumDbSpan = 1.0f;

    juce::Colour withAlphaByte (juce::uint32 argb, juce::uint8 alpha)
    {
        return juce::Colour (argb).withAlpha (alpha);
    }

    // Whole kilohertz are shortened, so 2000 gives "2k". The unit is added only to a label within
    // 0.1 % of the view's upper limit: with maxHz at 20000 the last label reads "20k Hz" and the
    // others stay bare numbers.
    juce::String frequencyLabel (float f, float maxHz)
    {
        auto text = f >= 1000.0f ? juce::String ((int) (f / 1000.0f)) + "k" : juce::String ((int) f);
        if (f >= 0.999f * maxHz)
            text << " Hz";
        return text;
    }

    juce::PathStrokeType roundStroke (float width)
    {
        return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    }
}

SpectrumDisplay::SpectrumDisplay()
{
    // The component has no window while it is being constructed, so attaching to the frames waits
    // for one timer tick.
    startTimer (tickMs);
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
    zoom.attachTo (*this, ChartZoom::both);
    zoom.onZoomX = [this] (float factor) { zoomFrequency (factor); };
    zoom.onZoomY = [this] (float factor) { zoomDb (factor); };
}

SpectrumDisplay::~SpectrumDisplay() = default;

// Takes levels on an even bin grid from 0 Hz to half the sample rate. The empty frequency list
// passed on is what tells the drawing methods to work out bin positions themselves. Only slot 0
// feeds the peak hold, and only while it is switched on.
void SpectrumDisplay::setCurve (int index, const std::vector<float>& values, juce::uint32 colour,
                                const std::string& name, bool fill, bool lineInBarMode)
{
    if (! validSlot (index))
        return;

    setCurvePoints (index, {}, values, colour, name, fill, lineInBarMode);

    if (peakHold && index == 0)
    {
        // Peaks are kept per bin, so a different bin count gives the old ones no matching
        // frequency and the hold restarts from the floor.
        if (peakDb.size() != values.size())
            peakDb.assign (values.size(), floorDb);
        for (size_t i = 0; i < values.size(); ++i)
            peakDb[i] = std::max (peakDb[i], values[i]);
    }
}

// Stores a curve whose points carry their own frequencies, or an even bin grid when freqs is
// empty. The comparison with the old contents has to come before the assignments, and a hidden
// slot always counts as changed because it was not drawn.
void SpectrumDisplay::setCurvePoints (int index, const std::vector<float>& freqs, const std::vector<float>& values,
                                      juce::uint32 colour, const std::string& name, bool fill, bool lineInBarMode)
{
    if (! validSlot (index))
        return;

    auto& curve = curves[(size_t) index];
    // A live curve is handed over every tick; one that would be drawn exactly as it is (a
    // microphone at rest below the plot's floor) costs no repaint.
    const bool drawnAlike = curve.visible && curve.colour == colour && curve.name == name && curve.fill == fill
                            && curve.lineInBarMode == lineInBarMode && curve.freqs == freqs
                            && valuesDrawnAlike (curve.values, values, ! freqs.empty());
    // The new values are stored even when they draw alike, since a later pan or zoom may bring the
    // difference into view.
    curve.values = values;
    curve.freqs = freqs;
    curve.colour = colour;
    curve.name = name;
    curve.fill = fill;
    curve.lineInBarMode = lineInBarMode;
    curve.visible = true;
    if (! drawnAlike)
        markChanged();
}

bool SpectrumDisplay::valuesDrawnAlike (const std::vector<float>& a, const std::vector<float>& b, bool pointwise) const
{
    if (a.size() != b.size())
        return false;
    // Interpolated curves mix neighbouring values, so only equal ones draw alike; a curve
    // drawn point by point also draws alike where both values lie below the plot, where
    // every line and bar is clamped to the same place.
    const float clampedBelow = clampedBelowY();
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && ! (pointwise && dbToY (a[i]) >= clampedBelow && dbToY (b[i]) >= clampedBelow))
            return false;
    return true;
}

float SpectrumDisplay::clampedBelowY() const
{
    return (float) plotArea().getBottom() + 2.0f;
}

bool SpectrumDisplay::drawnBelowPlot (const std::vector<float>& levels) const
{
    const float clampedBelow = clampedBelowY();
    return std::all_of (levels.begin(), levels.end(), [&] (float v) { return dbToY (v) >= clampedBelow; });
}

// Tells whether the slot already shows this colour and name with its whole line under the plot. It
// answers false for bin-grid curves, and the check for empty values is needed because all_of is
// true for an empty list.
bool SpectrumDisplay::curveDrawnBelowPlot (int index, juce::uint32 colour, const std::string& name) const
{
    if (! validSlot (index))
        return false;
    const auto& curve = curves[(size_t) index];
    return curve.visible && curve.colour == colour && curve.name == name && ! curve.freqs.empty()
           && ! curve.values.empty() && drawnBelowPlot (curve.values);
}

// Colour and name stay in the slot, and held peaks are left alone; resetPeakHold clears those.
void SpectrumDisplay::clearCurve (int index)
{
    if (! validSlot (index))
        return;

    auto& curve = curves[(size_t) index];
    curve.values.clear();
    curve.freqs.clear();
    curve.visible = false;
    markChanged();
}

void SpectrumDisplay::clearCurves()
{
    for (int i = 0; i < numSlots; ++i)
        clearCurve (i);
}

// The two lists are paired by index, and drawTarget uses only as many points as the shorter one
// has.
void SpectrumDisplay::setTarget (const std::vector<float>& freqsHz, const std::vector<float>& levelsDb)
{
    targetHz = freqsHz;
    targetDb = levelsDb;
    targetVisible = true;
    markChanged();
}

void SpectrumDisplay::clearTarget()
{
    targetHz.clear();
    targetDb.clear();
    targetVisible = false;
    markChanged();
}

void SpectrumDisplay::resetPeakHold()
{
    std::fill (peakDb.begin(), peakDb.end(), floorDb);
    markChanged();
}

// Sets both the current view and the one a double-click returns to. The ceiling for later zooming
// and panning is at least 30 dB, so a range ending at 10 can still be moved up to 30, while one
// ending at 40 stops at 40.
void SpectrumDisplay::setDbRange (float newMinDb, float newMaxDb)
{
    homeMinDb = minDb = newMinDb;
    homeMaxDb = maxDb = newMaxDb;
    dbCeiling = std::max (newMaxDb, 30.0f);
    repaint();
}

void SpectrumDisplay::setFrequencyRange (float newMinHz, float newMaxHz)
{
    homeMinHz = minHz = newMinHz;
    homeMaxHz = maxHz = newMaxHz;
    repaint();
}

void SpectrumDisplay::setFftSize (int size)
{
    fftSize = size;
    repaint();
}

// The geometric mean is the middle of a logarithmic axis: for 20 to 20000 Hz that is about 632 Hz,
// not 10010, so both ends move by the same distance on screen.
void SpectrumDisplay::zoomFrequency (float factor)
{
    zoomFrequencyAbout (std::sqrt (minHz * maxHz), factor);
    repaint();
}

// Scales the span about its middle; a factor below 1 zooms in. With -60 to 0 dB and a factor of
// 0.5 the view becomes -45 to -15. Each end is clipped on its own, so at a limit the view stops
// being centred on the old middle.
void SpectrumDisplay::zoomDb (float factor)
{
    const float middle = (minDb + maxDb) / 2.0f, half = (maxDb - minDb) / 2.0f * factor;
    minDb = std::max (middle - half, floorDb);
    maxDb = std::min (middle + half, dbCeiling);
    repaint();
}

void SpectrumDisplay::zoomFrequencyAbout (float centre, float factor)
{
    const auto span = ChartZoom::scaleLogSpan (minHz, maxHz, centre, factor);
    minHz = std::max (span.getStart(), lowestHz);
    maxHz = std::min (span.getEnd(), highestHz);
}

// The widths taken off are both side margins (52 + 52) and the top and bottom ones (10 + 38); the
// bottom one holds the frequency labels. A 604 by 348 component gets a 500 by 300 plot, and a tiny
// one gets an empty plot instead of a negative size.
juce::Rectangle<int> SpectrumDisplay::plotArea() const
{
    return { plotLeft, plotTop, std::max (0, getWidth() - 104), std::max (0, getHeight() - 48) };
}

// Equal frequency ratios take equal widths: with 20 to 20000 Hz over 300 pixels, 200 Hz lies one
// third across, 100 pixels from the left edge. Zero and negative values have no logarithm and go
// to the left edge. Other frequencies outside the view give positions outside the plot.
float SpectrumDisplay::frequencyToX (float f) const
{
    if (f <= 0.0f)
        return (float) plotLeft;
    const auto plot = plotArea();
    return (float) plotLeft + (float) plot.getWidth() * (std::log10 (f) - std::log10 (minHz))
                                  / (std::log10 (maxHz) - std::log10 (minHz));
}

// Inverse of frequencyToX. It divides by the plot width, so callers must rule out an empty plot
// first.
float SpectrumDisplay::xToFrequency (float x) const
{
    return minHz * std::pow (maxHz / minHz, (x - (float) plotLeft) / (float) plotArea().getWidth());
}

// minDb lies on the bottom edge and maxDb on the top one; the result is not clamped. With -60 to 0
// dB over 300 pixels, -20 dB is 200 pixels above the bottom.
float SpectrumDisplay::dbToY (float v) const
{
    const auto plot = plotArea();
    return (float) plot.getBottom() - (float) plot.getHeight() * (v - minDb) / (maxDb - minDb);
}

float SpectrumDisplay::yToDb (float y) const
{
    const auto plot = plotArea();
    return minDb + ((float) plot.getBottom() - y) / (float) plot.getHeight() * (maxDb - minDb);
}

// Clamps to 2 pixels beyond the plot's top and bottom, so a line outside the range runs just past
// the edge. The lower bound must equal clampedBelowY, or valuesDrawnAlike would skip repaints that
// are needed.
float SpectrumDisplay::lineY (float db) const
{
    return juce::jlimit (8.0f, (float) plotArea().getBottom() + 2.0f, dbToY (db));
}

// The limits are remembered because mouseDrag works from the total distance since the press, which
// keeps rounding and clipping from building up over a long drag.
void SpectrumDisplay::mouseDown (const juce::MouseEvent& e)
{
    dragStart = e.position;
    dragStartMinHz = minHz;
    dragStartMinDb = minDb;
    dragStartMaxHz = maxHz;
    dragStartMaxDb = maxDb;
}

void SpectrumDisplay::mouseDrag (const juce::MouseEvent& e)
{
    const auto plot = plotArea();
    const auto delta = e.position - dragStart;

    if (plot.getWidth() > 0)
    {
        // A shift on a logarithmic axis is a multiplication. With 100 to 10000 Hz, dragging right
        // by half the width gives g = 100^-0.5 = 0.1 and a view of 10 to 1000 Hz before the limits
        // apply.
        const float g = std::pow (dragStartMaxHz / dragStartMinHz, -delta.x / (float) plot.getWidth());
        minHz = std::max (dragStartMinHz * g, lowestHz);
        maxHz = std::min (dragStartMaxHz * g, highestHz);
        if (maxHz < minHz * minimumHzRatio)
        {
            // Moving towards lower frequencies pins minHz, so maxHz gives way; in the other
            // direction maxHz is pinned and minHz gives way. Changing the pinned end instead would
            // push it past its limit.
            if (g < 1.0f)
                maxHz = minHz * minimumHzRatio;
            else
                minHz = maxHz / minimumHzRatio;
        }
    }

    if (plot.getHeight() > 0)
    {
        // Screen y grows downwards, so dragging down raises both limits and the picture follows
        // the pointer: 50 pixels on a 300 pixel plot spanning 60 dB moves the view up by 10 dB.
        const float s = (dragStartMaxDb - dragStartMinDb) / (float) plot.getHeight() * delta.y;
        minDb = std::max (dragStartMinDb + s, floorDb);
        maxDb = std::min (dragStartMaxDb + s, dbCeiling);
        if (maxDb - minDb < minimumDbSpan)
        {
            if (s > 0.0f)
                minDb = maxDb - minimumDbSpan;
            else
                maxDb = minDb + minimumDbSpan;
        }
    }

    repaint();
}

void SpectrumDisplay::mouseDoubleClick (const juce::MouseEvent&)
{
    minHz = homeMinHz;
    maxHz = homeMaxHz;
    minDb = homeMinDb;
    maxDb = homeMaxDb;
    repaint();
}

void SpectrumDisplay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto plot = plotArea();
    // The bounds test also rejects every position when the plot is empty, so the conversions below
    // never divide by a zero width or height.
    const int x = (int) e.position.x, y = (int) e.position.y;
    // A sideways-only scroll (deltaY 0) is not a zoom request.
    if (x < plotLeft || y < plotTop || x >= plot.getRight() || y >= plot.getBottom() || wheel.deltaY == 0.0f)
        return;

    if (e.mods.isCtrlDown())
    {
        // With Ctrl held the level under the pointer stays in place while both distances to it are
        // scaled. At -20 dB in a view of -60 to 0, zooming in by 0.85 gives -54 to -3. The two
        // factors nearly cancel, so one step in and one out almost restores the view.
        const float c = yToDb (e.position.y);
        const float factor = wheel.deltaY > 0.0f ? 0.85f : 1.18f;
        maxDb = std::min (c + (maxDb - c) * factor, dbCeiling);
        minDb = std::max (c - (c - minDb) * factor, floorDb);
    }
    else
    {
        zoomFrequencyAbout (xToFrequency (e.position.x),
                            wheel.deltaY > 0.0f ? ChartZoom::zoomInFactor : ChartZoom::zoomOutFactor);
    }
    repaint();
}

// The values are listed in the order of the Settings members. A setting that should trigger a
// repaint by itself when altered has to be part of this snapshot.
SpectrumDisplay::Settings SpectrumDisplay::currentSettings() const noexcept
{
    return { sampleRate, fftSize, minHz, maxHz, minDb, maxDb, targetToleranceDb, peakHold, barMode, targetVisible };
}

void SpectrumDisplay::markChanged()
{
    // Drawn at the window's next frame, where JUCE gathers repaints anyway: a 16 ms tick of
    // its own woke the timer and message threads twice more for every step of an owner, at
    // rest four times a second. Hidden, the paint that shows it again draws it.
    changed = true;
    if (onScreen())
        repaint();
}

bool SpectrumDisplay::onScreen() const
{
    // isShowing() also asks the window system whether the window is minimised, a round trip
    // to the X server that cost more than the rest of a tick.
    for (auto* c = static_cast<const juce::Component*> (this); c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;
    return getPeer() != nullptr;
}

void SpectrumDisplay::timerCallback()
{
    // One tick after construction: in a window, the display's frames take over. A 16 ms timer
    // of its own woke JUCE's timer thread and the message thread sixty times a second, and four
    // times a second at rest, for looks the frames give for nothing. Without a window nothing
    // is drawn; being put in one brings the frames (parentHierarchyChanged).
    stopTimer();
    followFrames();
    if (onScreen())
        repaintIfChanged();
}

// May be called repeatedly: it attaches once, and only when a window exists. The timer, the
// visibility and parent callbacks and paint all call it, so whichever first sees a window starts
// the frames.
void SpectrumDisplay::followFrames()
{
    if (frames.isEmpty() && getPeer() != nullptr)
        frames = juce::VBlankAttachment (this, [this]
        {
            // Hidden (its panel not shown), a frame costs this look at the parents; the paint
            // that shows the chart again draws what changed meanwhile.
            if (onScreen())
                repaintIfChanged();
        });
}

void SpectrumDisplay::repaintIfChanged()
{
    const auto now = currentSettings();
    if (! changed && now == painted)
        return;
    // The flag and snapshot are updated before the repaint is requested, so the next frame does
    // not ask again for the same change.
    changed = false;
    painted = now;
    repaint();
}

void SpectrumDisplay::resized()
{
    zoom.layout (plotArea());
}

void SpectrumDisplay::visibilityChanged()
{
    followFrames();
}

void SpectrumDisplay::parentHierarchyChanged()
{
    followFrames();
}

void SpectrumDisplay::paint (juce::Graphics& g)
{
    followFrames();
    // What is drawn below is the current state, so a change noted before this point needs no
    // further repaint, including one made while the display was hidden.
    changed = false;
    painted = currentSettings();
    const auto plot = plotArea();
    g.fillAll (Theme::panelBackground);
    g.setColour (Theme::plotFill);
    g.fillRect (plot);

    drawGrid (g);
    if (targetVisible && ! targetHz.empty())
        drawTarget (g);
    if (peakHold && ! peakDb.empty())
        drawPeakHold (g);

    // Slots are drawn from last to first so that slot 0 ends up on top.
    for (int i = numSlots; --i >= 0;)
    {
        const auto& curve = curves[(size_t) i];
        if (! curve.visible || curve.values.empty())
            continue;
        if (barMode && ! curve.lineInBarMode)
            drawBars (g, curve);
        else
            drawCurve (g, curve);
    }

    g.setColour (Theme::outline.withAlpha ((juce::uint8) 0x99));
    g.drawRect (plot, 1);
    drawLegend (g);

    g.setColour (labelColour);
    g.setFont (juce::Font (12.0f));
    // The unit sits beside the highest multiple of ten in view: with maxDb at 25 it is level with
    // the 20 dB line.
    g.drawText ("dB", 4, (int) dbToY (std::floor (maxDb / 10.0f) * 10.0f) - 7, 22, 14, juce::Justification::centredLeft, true);
}

namespace
{
    constexpr float legendText = 11.0f, legendRow = 15.0f, legendSwatch = 14.0f;
    static_assert (legendText >= Theme::smallestText, "legend text stays readable");
}

// Lists the visible, named curves in slot order and then the target. legendLayout and drawLegend
// pair boxes and items by index, so both depend on this order.
std::vector<SpectrumDisplay::LegendItem> SpectrumDisplay::legendItems() const
{
    std::vector<LegendItem> items;
    for (const auto& c : curves)
        if (c.visible && ! c.values.empty() && ! c.name.empty())
            items.push_back ({ juce::String::fromUTF8 (c.name.c_str()), juce::Colour (c.colour), false });
    if (targetVisible && ! targetHz.empty() && targetName.isNotEmpty())
        items.push_back ({ targetName, Theme::targetTrace, true });
    return items;
}

std::vector<juce::Rectangle<float>> SpectrumDisplay::legendLayout() const
{
    std::vector<juce::Rectangle<float>> boxes;
    if (! showLegend)
        return boxes;

    // Right of the level zoom buttons (the plot's top left 46 px), so nothing covers them.
    const auto plot = plotArea().toFloat();
    const float left = plot.getX() + 50.0f, right = plot.getRight() - 6.0f;
    float x = left, y = plot.getY() + 3.0f;
    const juce::Font font (legendText);
    for (const auto& item : legendItems())
    {
        const float w = legendSwatch + 5.0f + (float) font.getStringWidthFloat (item.name);
        // A row's first item never wraps, which gives a name wider than the plot a row of its own
        // instead of leaving an empty one; its box is then cut at the right edge.
        if (x > left && x + w > right)
        {
            x = left;
            y += legendRow;
        }
        boxes.push_back ({ x, y, std::min (w, std::max (0.0f, right - x)), legendRow });
        x += w + 12.0f;
    }
    return boxes;
}

void SpectrumDisplay::drawLegend (juce::Graphics& g)
{
    const auto boxes = legendLayout();
    if (boxes.empty())
        return;
    const auto items = legendItems();

    // A backing of the plot's own colour keeps the names readable over the curves.
    auto backing = boxes.front();
    for (const auto& b : boxes)
        backing = backing.getUnion (b);
    g.setColour (Theme::plotFill.withAlpha (0.85f));
    g.fillRoundedRectangle (backing.expanded (5.0f, 2.0f), 4.0f);

    g.setFont (juce::Font (legendText));
    for (size_t i = 0; i < boxes.size() && i < items.size(); ++i)
    {
        const auto& b = boxes[i];
        const float midY = b.getCentreY();
        g.setColour (items[i].colour);
        if (items[i].dashed)
        {
            g.fillRect (b.getX(), midY - 1.0f, 5.0f, 2.0f);
            g.fillRect (b.getX() + 8.0f, midY - 1.0f, 5.0f, 2.0f);
        }
        else
        {
            g.fillRoundedRectangle (b.getX(), midY - 1.5f, legendSwatch, 3.0f, 1.5f);
        }
        g.setColour (Theme::bodyText);
        g.drawText (items[i].name, b.withTrimmedLeft (legendSwatch + 5.0f), juce::Justification::centredLeft, true);
    }
}

// Returns how many 10 dB lines apart the labels must be to clear each other. With 10 pixels per
// line and a label height of 16, one step is too tight and two give 20, so every second line is
// labelled.
int SpectrumDisplay::dbLabelEvery (float pixelsPer10Db, float labelHeight)
{
    for (int every : { 1, 2, 5 })
        if ((float) every * pixelsPer10Db >= labelHeight)
            return every;
    return 10;
}

void SpectrumDisplay::drawGrid (juce::Graphics& g)
{
    const auto plot = plotArea();
    const int right = plot.getRight(), bottom = plot.getBottom();
    g.setFont (juce::Font (12.5f));

    const int every = dbLabelEvery (std::abs (dbToY (0.0f) - dbToY (10.0f)));
    // Starts at the first multiple of ten inside the view: a minDb of -57 gives -50.
    for (float v = std::ceil (minDb / 10.0f) * 10.0f; v <= maxDb; v += 10.0f)
    {
        const int y = (int) dbToY (v);
        if (right > plotLeft)
        {
            g.setColour (Theme::white.withAlpha ((juce::uint8) (v == 0.0f ? 0x30 : 0x18)));
            g.fillRect (plotLeft, y, right - plotLeft, 1);
        }
        // Counting from 0 dB rather than from the first visible line keeps the same levels
        // labelled while the view is panned: with every at 2 these are 0, -20, -40 and so on.
        if (juce::roundToInt (v / 10.0f) % every != 0)
            continue;
        g.setColour (labelColour);
        g.drawText (juce::String ((int) v), 0, y - 8, 44, 16, juce::Justification::centredRight, true);
    }

    const auto verticalLine = [&] (float f, juce::uint8 whiteAlpha) {
        const int x = (int) frequencyToX (f);
        if (bottom > plotTop)
        {
            g.setColour (Theme::white.withAlpha (whiteAlpha));
            g.fillRect (x, plotTop, 1, bottom - plotTop);
        }
        return x;
    };

    for (float f : { 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f })
    {
        if (f < minHz || f > maxHz)
            continue;
        const int x = verticalLine (f, 0x20);
        g.setColour (labelColour);
        g.drawText (frequencyLabel (f, maxHz), x - 30, bottom + 6, 60, 16, juce::Justification::centred, true);
    }

    for (float f : { 30.0f, 40.0f, 60.0f, 70.0f, 80.0f, 150.0f, 300.0f, 400.0f, 700.0f, 800.0f, 1500.0f,
                     3000.0f, 4000.0f, 7000.0f, 8000.0f, 15000.0f })
        if (f >= minHz && f <= maxHz)
            verticalLine (f, 0x0d);
}

void SpectrumDisplay::drawTarget (juce::Graphics& g)
{
    const size_t n = std::min (targetHz.size(), targetDb.size());
    std::vector<juce::Point<float>> line, upper, lower;
    for (size_t i = 0; i < n; ++i)
    {
        const float f = targetHz[i];
        // Points outside the view are dropped, not clipped, so the trace ends at the last point
        // inside it.
        if (f < minHz || f > maxHz)
            continue;
        const float x = frequencyToX (f);
        line.push_back ({ x, lineY (targetDb[i]) });
        upper.push_back ({ x, lineY (targetDb[i] + targetToleranceDb) });
        lower.push_back ({ x, lineY (targetDb[i] - targetToleranceDb) });
    }
    if (line.empty())
        return;

    if (targetToleranceDb > 0.0f && line.size() >= 2)
    {
        // The upper edge runs left to right and the lower one is appended backwards, which makes a
        // single outline; appended forwards, the band would cross itself.
        upper.insert (upper.end(), lower.rbegin(), lower.rend());
        auto band = polyline (upper);
        band.closeSubPath();
        g.setColour (Theme::targetTrace.withAlpha ((juce::uint8) 0x1a));
        g.fillPath (band);
    }

    const float dashes[] { 6.0f, 4.0f };
    juce::Path dashed;
    roundStroke (2.0f).createDashedStroke (dashed, polyline (line), dashes, 2);
    g.setColour (Theme::targetTrace.withAlpha ((juce::uint8) 0xe6));
    g.fillPath (dashed);
}

void SpectrumDisplay::drawPeakHold (juce::Graphics& g)
{
    // Too short to place on the bin grid: nothing to show.
    const int n = (int) peakDb.size();
    if (n < 2)
        return;

    // The n bins cover 0 Hz to half the sample rate: 2048 bins at 48000 Hz are about 11.7 Hz
    // apart, so 1000 Hz falls in bin 85.
    const double binHz = sampleRate / (2.0 * n);
    std::vector<juce::Point<float>> points;
    for (int i = 0; i < 400; ++i)
    {
        // Sampling in equal ratios spreads the 400 points evenly across the plot's width, however
        // narrow the view is.
        const float f = minHz * std::pow (maxHz / minHz, (float) i / 399.0f);
        if (f < 20.0f || f > 24000.0f)
            continue;
        const int k = juce::jlimit (0, n - 2, (int) (f / binHz));
        points.push_back ({ frequencyToX (f), lineY (peakDb[(size_t) k]) });
    }

    g.setColour (Theme::bad.withAlpha ((juce::uint8) 0xcc));
    g.strokePath (polyline (points), roundStroke (1.2f));
}

// Draws a slot as a smoothed line with an optional fill down to the plot's bottom. Bin-grid curves
// are resampled at 600 evenly spaced screen positions, while curves with their own frequencies use
// their points as given.
void SpectrumDisplay::drawCurve (juce::Graphics& g, const Curve& curve)
{
    std::vector<juce::Point<float>> points;
    const auto add = [&] (float f, float level) {
        points.push_back ({ frequencyToX (f), lineY (juce::jlimit (floorDb, dbCeiling, level)) });
    };

    if (curve.freqs.empty())
    {
        // Interpolation needs two neighbouring bins: a shorter curve draws nothing.
        const int n = (int) curve.values.size();
        if (n < 2)
            return;

        const double binHz = sampleRate / (2.0 * n);
        points.reserve (600);
        for (int i = 0; i < 600; ++i)
        {
            const float f = minHz * std::pow (maxHz / minHz, (float) i / 599.0f);
            if (f < 20.0f || f > 24000.0f)
                continue;
            // Clamped before the conversion: a sample rate of 0 makes the position infinite.
            const double p = juce::jlimit (0.0, (double) (n - 1), std::isfinite (f / binHz) ? f / binHz : 0.0);
            int k = (int) p;
            const auto t = (float) (p - k);
            k = juce::jlimit (0, n - 2, k);
            // Blends the two neighbouring bins. At 48000 Hz with 2048 bins, 1000 Hz is position
            // 85.33, so bin 85 counts two thirds and bin 86 one third. The limit of n - 2 above
            // keeps k + 1 inside the list.
            add (f, (1.0f - t) * curve.values[(size_t) k] + t * curve.values[(size_t) k + 1]);
        }
    }
    else
    {
        const size_t n = std::min (curve.values.size(), curve.freqs.size());
        for (size_t i = 0; i < n; ++i)
            if (curve.freqs[i] >= minHz && curve.freqs[i] <= maxHz)
                add (curve.freqs[i], curve.values[i]);
    }

    if (points.empty())
        return;

    const auto bottom = (float) plotArea().getBottom();
    juce::Path line, area;
    line.startNewSubPath (points.front());
    area.startNewSubPath (points.front().x, bottom);
    area.lineTo (points.front());
    for (size_t i = 1; i < points.size(); ++i)
    {
        const auto previous = points[i - 1], p = points[i];
        const float midX = (previous.x + p.x) / 2.0f;
        // Both control points lie halfway across at the heights of the two end points, so the line
        // is level at each point and cannot overshoot the values between them.
        line.cubicTo (midX, previous.y, midX, p.y, p.x, p.y);
        area.lineTo (p);
    }

    if (curve.fill)
    {
        area.lineTo (points.back().x, bottom);
        area.closeSubPath();
        g.setColour (withAlphaByte (curve.colour, 0x2e));
        g.fillPath (area);
    }

    g.setColour (juce::Colour (curve.colour));
    g.strokePath (line, roundStroke (curve.lineWidth));
}

// Draws a slot as bars: 60 equal-width ones for a bin grid, or one around each point for a curve
// with its own frequencies.
void SpectrumDisplay::drawBars (juce::Graphics& g, const Curve& curve)
{
    const auto plot = plotArea();
    const auto bottom = (float) plot.getBottom();
    const auto bar = [&] (float x0, float x1, float level) {
        // Bars stop at the plot's edges, unlike lines, so a level at or below minDb has no height
        // and draws nothing.
        const float top = juce::jlimit ((float) plotTop, bottom, dbToY (juce::jlimit (floorDb, dbCeiling, level)));
        if (bottom - top <= 0.0f)
            return;
        // One pixel is left free between neighbours, but a bar is never thinner than one pixel.
        const juce::Rectangle<float> r (x0, top, std::max (x1 - x0 - 1.0f, 1.0f), bottom - top);
        g.setColour (withAlphaByte (curve.colour, 0x8c));
        g.fillRect (r);
        g.setColour (juce::Colour (curve.colour));
        g.drawRect (r, 1.0f);
    };

    if (curve.freqs.empty())
    {
        const int n = (int) curve.values.size();
        if (n < 2)
            return;

        const double binHz = sampleRate / (2.0 * n);
        const float ratio = maxHz / minHz;
        for (int i = 0; i < 60; ++i)
        {
            // Each bar spans the same frequency ratio, and its height is the level of the single
            // bin at its geometric centre. From 20 to 20000 Hz a bar is about 12 % wide in
            // frequency, the first running from 20 to 22.4 Hz.
            const float lo = minHz * std::pow (ratio, (float) i / 60.0f);
            const float hi = minHz * std::pow (ratio, (float) (i + 1) / 60.0f);
            const float centre = std::sqrt (lo * hi);
            if (centre < 20.0f || centre > 24000.0f)
                continue;
            const int k = juce::jlimit (0, n - 1, (int) (centre / binHz));
            bar (frequencyToX (lo), frequencyToX (hi), curve.values[(size_t) k]);
        }
        return;
    }

    const int n = (int) std::min (curve.values.size(), curve.freqs.size());
    const auto lnF = [&] (int i) { return std::log (curve.freqs[(size_t) i]); };
    const auto edgeX = [&] (float lnEdge) {
        return juce::jlimit ((float) plotLeft, (float) plot.getRight(), frequencyToX (std::exp (lnEdge)));
    };
    for (int i = 0; i < n; ++i)
    {
        const float f = curve.freqs[(size_t) i];
        if (f < minHz || f > maxHz)
            continue;
        // Edges lie halfway to the neighbours on the logarithmic axis, so points at 1000 and 2000
        // Hz meet at about 1414 Hz. The first and last bars have no outer neighbour and reach out
        // a whole step: with 100 and 200 Hz the first starts at 50. A lone point gets zero width,
        // which bar widens to one pixel. The frequencies must be in ascending order.
        const float left = i > 0 ? (lnF (i - 1) + lnF (i)) / 2.0f : lnF (0) - (lnF (std::min (1, n - 1)) - lnF (0));
        const float right = i < n - 1 ? (lnF (i) + lnF (i + 1)) / 2.0f : lnF (i) + (lnF (i) - lnF (std::max (i - 1, 0)));
        bar (edgeX (left), edgeX (right), curve.values[(size_t) i]);
    }
}
