/*
 * Draws impulse responses as stacked waveforms on one shared millisecond axis and slides them by
 * their planned delays. setLanes stores the lanes and starts their fades, setAligned sets the
 * target of the slide, and the ticker's step advances both and repaints. Each paint with lanes to
 * draw derives the axis anew through axisFor and hands it to paintLane. takeDrawnPart cuts a long
 * impulse beforehand, so it needs the axis that those same lanes will give. lanesArea is the
 * common geometry of grid, waveforms and meeting line.
 */
#include "panels/timealign/IRLanes.h"

#include "model/DelayPlan.h"
#include "model/DspChange.h"
#include "ui/LayoutBands.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
    juce::String korean (const char* text) { return juce::String::fromUTF8 (text); }

    juce::Font monospaced (float height, int style = juce::Font::plain)
    {
        return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, style);
    }

    // JUCE lets only one button at a time be on among siblings that share this id.
    constexpr int radioGroup = 9123;
}

// Returns the default 0 to 10 ms when no lane is measured. One lane arriving at 5.3 ms and peaking
// at 6.1 ms gives floor (4.3) = 4 to ceil (10.1) = 11, a span of 7 with a tick each ms. The span
// is widened to at least 6 ms, and painting divides by it.
IRLanes::Axis IRLanes::axisFor (const std::vector<Lane>& lanes)
{
    Axis axis;
    bool any = false;
    float lo = 0.0f, hi = 0.0f;
    // From the earliest arrival to the latest peak, so a subwoofer's impulse, which peaks
    // its filters' hold after its arrival, stays on the axis.
    for (const auto& lane : lanes)
        if (lane.measured)
        {
            const auto peak = (float) lane.peak.ms();
            // Takes the earlier of the two, so that an arrival later than the peak cannot push the
            // peak off the left edge.
            const float start = lane.arrival ? std::min ((float) lane.arrival->ms(), peak) : peak;
            lo = any ? std::min (lo, start) : start;
            hi = any ? std::max (hi, peak) : peak;
            any = true;
        }

    if (any)
    {
        axis.tMin = std::floor (lo - 1.0f);
        axis.tMax = std::ceil (hi + 4.0f);
        if (axis.tMax - axis.tMin < 6.0f)
            axis.tMax = axis.tMin + 6.0f;
    }

    const float span = axis.tMax - axis.tMin;
    axis.step = span <= 12.0f ? 1.0f : span <= 30.0f ? 2.0f : span <= 60.0f ? 5.0f : span <= 150.0f ? 10.0f : 50.0f;
    return axis;
}

IRLanes::IRLanes()
    : ticker (*this, [this] (double dt) { return step (dt); })
{
    ticker.running = false;
    asMeasuredButton.setButtonText (korean ("측정 그대로"));
    delayAppliedButton.setButtonText (korean ("지연 적용 후"));
    for (auto* b : { &asMeasuredButton, &delayAppliedButton })
    {
        b->setClickingTogglesState (true);
        b->setRadioGroupId (radioGroup);
        addAndMakeVisible (*b);
    }
    asMeasuredButton.setToggleState (true, juce::dontSendNotification);

    asMeasuredButton.onClick = [this]
    {
        setAligned (false);
        if (onAlignedChanged)
            onAlignedChanged (false);
    };
    delayAppliedButton.onClick = [this]
    {
        setAligned (true);
        if (onAlignedChanged)
            onAlignedChanged (true);
    };
}

// Works in milliseconds from the peak, then turns them into samples. With an axis of 4 to 11 ms,
// the peak at 6.1 ms, 2 ms to add, 48 kHz and peakIndex 1000, the range is -5.1 to 5.9 ms, samples
// 753 up to 1287, and peakIndex becomes 247. The lane's sampleRate, peak, peakIndex and
// delayToAddMs must be set before, and impulse must not be lane.impulse itself, since assign
// cannot read from the vector it fills.
void IRLanes::takeDrawnPart (Lane& lane, const std::vector<float>& impulse, const Axis& axis)
{
    // The lane draws t over the axis at t − shift from the peak, the shift going from the
    // peak to the peak plus the delay to add; a millisecond and a few samples of margin.
    const double perMs = lane.sampleRate / 1000.0;
    // A negative delay moves the waveform left, so max and min with 0 cover both the measured and
    // the moved position.
    const double earliestMs = axis.tMin - (lane.peak.ms() + std::max (0.0f, lane.delayToAddMs)) - 1.0;
    const double latestMs = axis.tMax - (lane.peak.ms() + std::min (0.0f, lane.delayToAddMs)) + 1.0;
    lane.measuredLength = impulse.size();
    if (! std::isfinite (earliestMs) || ! std::isfinite (latestMs))
    {
        lane.impulse = impulse;   // a damaged arrival: nothing to cut by, the lane draws nothing of it
        return;
    }

    const auto n = (double) impulse.size();
    const auto clampIndex = [n] (double i) { return (size_t) juce::jlimit (0.0, n, i); };
    auto first = clampIndex (std::floor (lane.peakIndex + earliestMs * perMs) - 2.0);
    auto last = clampIndex (std::ceil (lane.peakIndex + latestMs * perMs) + 3.0);
    // Keeps the peak sample inside the cut even when the axis does not reach it, since paintLane
    // reads the dot's height there. It also makes first no greater than last, which assign needs.
    first = std::min (first, clampIndex (lane.peakIndex));
    last = std::max (last, clampIndex (lane.peakIndex + 1.0));

    lane.impulse.assign (impulse.begin() + (std::ptrdiff_t) first, impulse.begin() + (std::ptrdiff_t) last);
    lane.peakIndex -= (int) first;
}

void IRLanes::setLanes (std::vector<Lane> newLanes, DelayKind planKind)
{
    meetBy = planKind;
    const bool animate = animationsEnabled.load() && isShowing();
    for (auto& lane : newLanes)
    {
        lane.fade.timeConstant = 0.16f;
        const Lane* old = nullptr;
        // Lanes are matched by key, not by position, so a fade survives channels being added or
        // reordered.
        for (const auto& o : lanes)
            if (o.key == lane.key)
            {
                old = &o;
                break;
            }

        if (! lane.measured)
        {
            lane.fade.current = lane.fade.target = 0.0f;
            continue;
        }

        // A new measurement fades in; the drawn part's length moves with the axis, so the
        // whole impulse's length tells.
        const auto lengthOf = [] (const Lane& l) { return l.measuredLength > 0 ? l.measuredLength : l.impulse.size(); };
        // Compares with the previous lanes, so this must run before they are replaced below. A new
        // name or delay alone does not count as a change, and such a lane carries on with its fade
        // where it was.
        const bool changed = old == nullptr || ! old->measured || lengthOf (*old) != lengthOf (lane)
                          || old->peak != lane.peak || old->arrival != lane.arrival;
        if (changed)
        {
            lane.fade.target = 1.0f;
            lane.fade.current = animate ? 0.0f : 1.0f;
        }
        else
        {
            lane.fade = old->fade;
        }
    }

    lanes = std::move (newLanes);
    ticker.restart();
    repaint();
}

// The toggle states are set without notification, so a call from code triggers neither onClick nor
// onAlignedChanged. While animated only the target changes here; the waveforms are placed by
// alignment.current, which step moves towards it.
void IRLanes::setAligned (bool shouldBeAligned)
{
    aligned = shouldBeAligned;
    alignment.target = aligned ? 1.0f : 0.0f;
    if (! animationsEnabled.load() || ! isShowing())
        alignment.current = alignment.target;

    asMeasuredButton.setToggleState (! aligned, juce::dontSendNotification);
    delayAppliedButton.setToggleState (aligned, juce::dontSendNotification);
    ticker.restart();
    repaint();
}

// An empty key marks no lane, and an empty caption gives its place in the heading back to the
// legend. The fraction is stored as it comes; paintLane limits it to 0 to 1.
void IRLanes::setProgress (const juce::String& key, float fraction, const juce::String& caption)
{
    progressKey = key;
    progress = fraction;
    progressCaption = caption;
    repaint();
}

bool IRLanes::step (double dt)
{
    bool moving = alignment.step (dt);
    // The call stands left of the ||, so that a lane's fade advances even when something else is
    // already moving.
    for (auto& lane : lanes)
        moving = lane.fade.step (dt) || moving;
    repaint();
    return moving;
}

// Leaves 100 px on the left for the names, 78 on the right, 44 above for the heading and 26 below
// for the tick texts. The max calls keep a tiny component from giving a negative size.
juce::Rectangle<float> IRLanes::lanesArea() const
{
    return { 100.0f, 44.0f, std::max (0.0f, (float) getWidth() - 178.0f), std::max (0.0f, (float) getHeight() - 70.0f) };
}

bool IRLanes::meetingPoint (float& ms) const
{
    const auto counts = [] (const Lane& lane) { return lane.measured && ! lane.clipped; };
    // One counted lane without an arrival switches all of them to peaks, as mixing the two kinds
    // would compare unlike times. It also means that the arrival read below is present whenever
    // byArrivals holds.
    const bool byArrivals = meetBy == DelayKind::pathArrival
                         && std::all_of (lanes.begin(), lanes.end(), [&] (const Lane& l) { return ! counts (l) || l.arrival.has_value(); });
    bool any = false;
    for (const auto& lane : lanes)
        if (counts (lane))
        {
            const float t = (float) (byArrivals ? lane.arrival->ms() : lane.peak.ms()) + lane.delayToAddMs;
            ms = any ? std::max (ms, t) : t;
            any = true;
        }
    return any;
}

juce::Rectangle<float> IRLanes::meetingLabelArea (float x) const
{
    const juce::Font font (12.0f, juce::Font::bold);
    const float width = font.getStringWidthFloat (korean ("모든 채널이 여기서 만남")) + 8.0f;
    const juce::Rectangle<float> centred (x - width / 2.0f, 18.0f, width, 16.0f);
    const auto buttons = asMeasuredButton.getBounds().getUnion (delayAppliedButton.getBounds()).toFloat();
    if (buttons.isEmpty() || ! centred.intersects (buttons))
        return centred;
    return LayoutBands::keepWithin (centred, 0.0f, buttons.getX() - 4.0f);
}

void IRLanes::resized()
{
    const int h = getHeight() < 30 ? getHeight() - 2 : 28;
    delayAppliedButton.setBounds (getWidth() - 112, 1, std::max (0, std::min (112, getWidth())), std::max (0, h));
    asMeasuredButton.setBounds (delayAppliedButton.getX() - 2 - 104, 1, 104, std::max (0, h));
}

void IRLanes::paint (juce::Graphics& g)
{
    g.setColour (Theme::valueText);
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText (korean ("임펄스 응답 · 채널별"), juce::Rectangle<float> (0, 0, 180, 30), juce::Justification::centredLeft, true);

    if (progressCaption.isNotEmpty())
    {
        g.setColour (Theme::measuring);
        g.setFont (monospaced (12.0f));
        // 414 is the caption's start at 184 plus 230 kept free on the right: the two buttons take
        // 218 of it, which leaves a gap of 12 px.
        g.drawText (progressCaption, juce::Rectangle<float> (184, 0, (float) std::max (getWidth() - 414, 10), 30),
                    juce::Justification::centredLeft, true);
    }
    else if (getWidth() - 414 >= 170 && std::any_of (lanes.begin(), lanes.end(), [] (const Lane& l) { return l.measured; }))
    {
        // What the two marks of a lane are: the tick where the sound arrives, the dot where
        // the impulse peaks (a subwoofer's its filters' hold later).
        const float x = 190.0f, y = 15.0f;
        g.setColour (Theme::valueText.withAlpha (0.8f));
        g.fillRect (juce::Rectangle<float> (x - 0.75f, y - 5.0f, 1.5f, 10.0f));
        juce::Path triangle;
        triangle.addTriangle (x - 4.0f, y - 10.0f, x + 4.0f, y - 10.0f, x, y - 5.0f);
        g.fillPath (triangle);
        g.setColour (Theme::measuring);
        g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre ({ x + 84.0f, y }));
        g.setColour (Theme::secondaryText);
        g.setFont (juce::Font (11.0f));
        g.drawText (korean ("경로 도달"), juce::Rectangle<float> (x + 8.0f, 0.0f, 66.0f, 30.0f), juce::Justification::centredLeft, true);
        g.drawText (korean ("임펄스 피크"), juce::Rectangle<float> (x + 92.0f, 0.0f, 76.0f, 30.0f), juce::Justification::centredLeft, true);
    }

    const auto area = lanesArea();
    if (lanes.empty() || area.getHeight() < 20.0f)
    {
        g.setColour (Theme::secondaryText);
        g.setFont (juce::Font (15.0f));
        g.drawFittedText (korean ("채널 구성에서 측정할 채널을 켜세요."), getLocalBounds(), juce::Justification::centred, 2);
        return;
    }

    const auto axis = axisFor (lanes);
    const float span = axis.tMax - axis.tMin;
    const auto xOf = [&] (float t) { return area.getX() + (t - axis.tMin) / span * area.getWidth(); };

    g.setFont (monospaced (11.0f));
    // Starts at the first multiple of the step inside the axis, so that ticks fall on round
    // values: from -3 with a step of 2, ceil (-1.5) * 2 = -2.
    for (float tick = std::ceil (axis.tMin / axis.step) * axis.step; tick <= axis.tMax + 0.001f; tick += axis.step)
    {
        const float x = (float) (int) xOf (tick);
        g.setColour (Theme::white.withAlpha ((juce::uint8) 0x12));
        g.fillRect (x, 38.0f, 1.0f, area.getBottom() - 38.0f);
        g.setColour (Theme::secondaryText);
        g.drawText (juce::String (juce::roundToInt (tick)) + " ms", juce::Rectangle<float> (x - 30.0f, area.getBottom() + 6.0f, 60.0f, 16.0f),
                    juce::Justification::centred, false);
    }

    const bool anyMeasured = std::any_of (lanes.begin(), lanes.end(), [] (const Lane& l) { return l.measured; });
    if (! anyMeasured && progressKey.isEmpty())
    {
        g.setColour (Theme::secondaryText);
        g.setFont (juce::Font (13.0f));
        g.drawFittedText (korean ("'전 채널 연속 측정'을 누르거나, 아래 카드·차량의 스피커를 눌러 한 채널씩 측정하세요."),
                          juce::Rectangle<float> (100.0f, 44.0f, area.getWidth(), std::min (area.getHeight(), 24.0f)).toNearestInt(),
                          juce::Justification::centred, 1);
    }

    float meeting = 0.0f;
    // The line stands at the final meeting time from the start and only its opacity follows the
    // slide, while the waveforms move towards it.
    if (alignment.current > 0.02f && meetingPoint (meeting))
    {
        juce::Path line, dashed;
        line.startNewSubPath (xOf (meeting), 36.0f);
        line.lineTo (xOf (meeting), area.getBottom());
        const float dashes[] = { 5.0f, 5.0f };
        juce::PathStrokeType (1.2f).createDashedStroke (dashed, line, dashes, 2);
        g.setColour (Theme::good.withAlpha (0.7f * alignment.current));
        g.fillPath (dashed);
        g.setColour (Theme::good.withAlpha (alignment.current));
        g.setFont (juce::Font (12.0f, juce::Font::bold));
        g.drawText (korean ("모든 채널이 여기서 만남"), meetingLabelArea (xOf (meeting)), juce::Justification::centred, false);
    }

    for (int i = 0; i < (int) lanes.size(); ++i)
        paintLane (g, lanes[(size_t) i], i, axis);
}

void IRLanes::paintLane (juce::Graphics& g, const Lane& lane, int i, const Axis& axis)
{
    const auto area = lanesArea();
    const float d = area.getHeight() / (float) lanes.size();
    // 44 repeats the top of lanesArea. With four lanes in 200 px, d is 50, the first centre line
    // is at 69 and a is 21 px; a sample limited to 1.2 then reaches 25.2 px, about half a lane.
    const float P = 44.0f + ((float) i + 0.5f) * d, a = 0.42f * d;
    const float span = axis.tMax - axis.tMin;
    const auto xOf = [&] (float t) { return area.getX() + (t - axis.tMin) / span * area.getWidth(); };

    g.setFont (juce::Font (12.5f));
    g.setColour (juce::Colour (lane.measured ? Theme::bodyText : Theme::secondaryText));
    g.drawFittedText (lane.hidden ? lane.name + korean (" (숨김)") : lane.name,
                      juce::Rectangle<float> (0.0f, P - 9.0f, 90.0f, 18.0f).toNearestInt(), juce::Justification::centredRight, 1);

    g.setColour (Theme::outline.withAlpha (0.5f));
    g.fillRect (area.getX(), P, area.getWidth(), 1.0f);

    float opacity = 1.0f;
    if (progressKey.isNotEmpty() && lane.key == progressKey)
    {
        const float end = area.getX() + area.getWidth() * juce::jlimit (0.0f, 1.0f, progress);
        g.setColour (Theme::measuring.withAlpha (0.7f));
        g.drawLine (area.getX(), P, end, P, 2.0f);
        g.setColour (Theme::measuring);
        g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre ({ end, P }));
        // An earlier waveform stays visible behind the progress line, but faint.
        opacity = 0.35f;
    }

    // Comes after the name, base line and progress, which a hidden or unmeasured lane shows too.
    if (! lane.measured || lane.hidden || lane.impulse.empty())
        return;

    const juce::Colour colour (lane.clipped ? Theme::caution : lane.inverted ? Theme::bad : Theme::measuring);
    const float moved = lane.delayToAddMs * alignment.current;
    // The time at which the peak is drawn: a peak at 6.1 ms with 2 ms to add stands at 7.1 halfway
    // through the slide.
    const float shift = (float) lane.peak.ms() + moved;
    // The fade uncovers the lane from left to right, and the marks below wait until it has reached
    // them.
    const float xEnd = area.getX() + area.getWidth() * lane.fade.current;
    const int count = (int) lane.impulse.size();

    juce::Path wave;
    bool started = false;
    for (float x = area.getX(); x <= xEnd; x += 1.5f)
    {
        const float t = axis.tMin + (x - area.getX()) / area.getWidth() * span;
        // Converts axis time back to a fractional sample: at t = shift it is peakIndex, and 1 ms
        // later it is 48 samples more at 48 kHz.
        const double u = (double) (t - shift) * lane.sampleRate / 1000.0 + lane.peakIndex;
        float value = 0.0f;
        // The last sample cannot be a starting point, since the interpolation reads k + 1. Outside
        // the impulse the line runs flat.
        if (u >= 0.0 && u < (double) count - 1.0)
        {
            const int k = (int) u;
            const float frac = (float) (u - k);
            value = juce::jlimit (-1.2f, 1.2f, lane.impulse[(size_t) k] * (1.0f - frac) + lane.impulse[(size_t) k + 1] * frac);
        }
        const juce::Point<float> point (x, P - value * a);
        if (! started)
            wave.startNewSubPath (point);
        else
            wave.lineTo (point);
        started = true;
    }

    if (started)
    {
        g.setColour (colour.withAlpha (0.16f * opacity));
        g.strokePath (wave, juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (colour.withAlpha (opacity));
        g.strokePath (wave, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    const float peakX = xOf (shift);
    if (xEnd + 1.0f >= peakX)
    {
        // An index outside the impulse puts the dot at full height instead of reading past the
        // vector.
        const float v = lane.peakIndex >= 0 && lane.peakIndex < count ? juce::jlimit (-1.2f, 1.2f, lane.impulse[(size_t) lane.peakIndex]) : 1.0f;
        g.setColour ((lane.uncertain ? Theme::caution : colour).withAlpha (opacity));
        g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre ({ peakX, P - v * a }));
    }

    // The path arrival, a tick across the lane where the sound arrives: the delays line these
    // up. An older session's lane knows only its peak, which its label then names.
    const float markX = lane.arrival ? xOf ((float) lane.arrival->ms() + moved) : peakX;
    if (lane.arrival && xEnd + 1.0f >= markX)
    {
        g.setColour (Theme::valueText.withAlpha (0.8f * opacity));
        g.fillRect (juce::Rectangle<float> (markX - 0.75f, P - 0.34f * d, 1.5f, 0.68f * d));
        juce::Path triangle;
        triangle.addTriangle (markX - 4.0f, P - 0.34f * d - 5.0f, markX + 4.0f, P - 0.34f * d - 5.0f, markX, P - 0.34f * d);
        g.fillPath (triangle);
    }

    if (xEnd + 1.0f >= markX)
    {
        // Aligned, each lane shows its change to the delay in force when measured.
        const auto label = alignment.current > 0.5f ? (lane.withheld ? DelayPlan::withheldText() : DspChange::shortDelayText (lane.delayToAddMs))
                         : lane.arrival            ? juce::String (lane.arrival->ms(), 2) + " ms"
                                                   : juce::String (lane.peak.ms(), 2) + korean (" ms (피크)");
        const float labelWidth = lane.arrival || alignment.current > 0.5f ? 80.0f : 110.0f;
        // The label goes right of the mark, or left of it where it would run out of the panel: a
        // mark at 700 in a width of 760 would need 788, so an 80 px label starts at 612.
        float labelX = markX + 8.0f;
        if (labelX + labelWidth > (float) getWidth())
            labelX = markX - labelWidth - 8.0f;
        g.setColour (Theme::valueText.withAlpha (opacity));
        g.setFont (monospaced (11.5f, juce::Font::bold));
        g.drawText (label, juce::Rectangle<float> (labelX, P - 0.18f * d - 8.0f, labelWidth, 16.0f), juce::Justification::centredLeft, false);
    }
}
