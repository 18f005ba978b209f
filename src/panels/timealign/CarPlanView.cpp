/*
 * Draws a car from above with a marker per speaker, label columns on both sides and a microphone
 * at the driver's seat, and turns clicks into measuring requests or a change of drive side.
 * setSpeakers stores the list, placeSpeakers derives plan positions and layoutLabels derives label
 * boxes; the three vectors share one index, so they must be rebuilt in that order. Positions are
 * in plan units and go through toView on use, so a resize recomputes just label boxes and buttons.
 * setMeasuring restarts the ticker, step advances the clock, and paint derives rings and pulse
 * from it.
 */
#include "panels/timealign/CarPlanView.h"

#include "model/ReferenceLevels.h"
#include "panels/timealign/SpeakerLabels.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The literals hold UTF-8 bytes and juce::String's plain char constructor expects ASCII, so
    // Korean text has to go through fromUTF8.
    juce::String korean (const char* text) { return juce::String::fromUTF8 (text); }

    // The microphone is drawn in the colour of the target trace: the one amber of the theme.
    const juce::Colour& amber = Theme::targetTrace;
}

// A value outside 1 to 4, 0 included, gets the muted text colour.
juce::uint32 CarPlanView::statusColour (int status)
{
    switch (status)
    {
        case 1:  return Theme::measuring.getARGB();
        case 2:  return Theme::good.getARGB();
        case 3:  return Theme::bad.getARGB();
        case 4:  return Theme::caution.getARGB();
        default: return Theme::secondaryText.getARGB();
    }
}

std::pair<float, float> CarPlanView::speakerPosition (const Speaker& speaker)
{
    // Side 0 is left, 1 is right and anything else lies on the centre line, so one set of
    // right-hand coordinates serves both sides by mirroring x. Driver type 1 on side 0 in the
    // default zone gives (-0.8, 0.42).
    const float s = speaker.side == 0 ? -1.0f : speaker.side == 1 ? 1.0f : 0.0f;
    switch (speakerZone (speaker.driverType, speaker.group))
    {
        case subZone:
            return { 0.38f * s, -0.84f };
        case rearZone:
            if (speaker.driverType == 0) return { 0.74f * s, -0.28f };
            if (speaker.driverType == 1) return { 0.84f * s, -0.44f };
            return { 0.84f * s, -0.6f };
        case centreZone:
            return { 0.0f, speaker.driverType == 0 ? 0.54f : 0.38f };
        default:
            switch (speaker.driverType)
            {
                case 0:  return { 0.58f * s, 0.56f };
                case 1:  return { 0.8f * s, 0.42f };
                case 2:  return { 0.84f * s, 0.22f };
                case 3:  return { 0.84f * s, 0.04f };
                default: return { 0.7f * s, 0.3f };
            }
    }
}

CarPlanView::CarPlanView()
    : driverOnRight (ReferenceLevels::instance().isDriverOnRight()),
      ticker (*this, [this] (double dt) { return step (dt); })
{
    // Parked until setMeasuring restarts it, as nothing moves while no channel is being measured.
    ticker.running = false;
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void CarPlanView::setSpeakers (std::vector<Speaker> newSpeakers)
{
    speakers = std::move (newSpeakers);
    // Must follow the move above: it reads the new list and refills positions and label boxes to
    // the same length.
    placeSpeakers();
    if (hoverIndex >= (int) speakers.size())
        hoverIndex = -1;
    repaint();
}

void CarPlanView::setMeasuring (const juce::String& key)
{
    // Repeating the current key must not set the clock back, or the rings would jump in
    // mid-measurement.
    if (key == measuringKey)
        return;
    measuringKey = key;
    time = 0.0;
    if (animationsEnabled.load() && isShowing())
        ticker.restart();
    repaint();
}

bool CarPlanView::step (double dt)
{
    // An empty key means nothing is being measured. One more repaint wipes the rings, and false
    // reports that no further frames are needed.
    if (measuringKey.isEmpty())
    {
        repaint();
        return false;
    }
    time += dt;
    repaint();
    return true;
}

// Works in list order, so earlier speakers keep their nominal spot and later ones give way. Of
// three at (0.58, 0.56), the second ends at y 0.42 and the third, finding that taken too, at 0.28.
// Distances are in plan units, so the result does not depend on the view size.
void CarPlanView::placeSpeakers()
{
    positions.clear();
    for (const auto& speaker : speakers)
    {
        auto candidate = speakerPosition (speaker);
        // Several speakers of one kind and zone stack downwards instead of overlapping.
        for (int moves = 0; moves < 8; ++moves)
        {
            // One step of 0.14 exceeds the 0.12 limit and so clears a neighbour at the same spot.
            // After eight moves the candidate is used even if still crowded, which bounds the
            // loop.
            const bool crowded = std::any_of (positions.begin(), positions.end(), [&] (const auto& p)
            {
                return std::hypot (p.first - candidate.first, p.second - candidate.second) < 0.12f;
            });
            if (! crowded)
                break;
            candidate.second -= 0.14f;
        }
        positions.push_back (candidate);
    }
    layoutLabels();
}

// Fits a car 2.05 times as high as wide below the heading row, centred across the view, with 192
// px kept beside it for the label columns. A 600 by 482 view gives H = 410, A = 584 and a car of
// 200 by 410 at (200, 60).
juce::Rectangle<float> CarPlanView::carArea() const
{
    const float H = std::max (0.0f, std::max (0.0f, (float) getHeight() - 54.0f) - 12.0f - 6.0f);
    const float A = std::max (0.0f, (float) getWidth() - 16.0f);
    float b = H / 2.05f, h = H;
    // In a narrow view the width decides instead: at 300 px, A is 284 and the car becomes 92 wide
    // and 188.6 high, around the same centre. It never gets narrower than 40 px here.
    if (b > A - 192.0f)
    {
        b = std::max (A - 192.0f, 40.0f);
        h = b * 2.05f;
    }
    return { A / 2.0f + 8.0f - b / 2.0f, H / 2.0f + 60.0f - h / 2.0f, b, h };
}

// Flips y, because the plan counts towards the front and the screen counts downwards. In a 200 by
// 410 car at (200, 60), the plan point (-0.4, 0.02) lands at (260, 260.9).
juce::Point<float> CarPlanView::toView (float x, float y) const
{
    const auto car = carArea();
    return { car.getX() + car.getWidth() / 2.0f + x * car.getWidth() / 2.0f,
             car.getY() + car.getHeight() / 2.0f - y * car.getHeight() / 2.0f };
}

juce::Point<float> CarPlanView::microphonePoint() const
{
    // The 0.4 is repeated in paint for the front seats and the wheel, so a change here has to be
    // made there too.
    return toView (driverOnRight ? 0.4f : -0.4f, 0.02f);
}

void CarPlanView::layoutLabels()
{
    labelBoxes.assign (speakers.size(), LabelBox());
    std::vector<int> left, right, middle;
    for (int i = 0; i < (int) positions.size(); ++i)
    {
        const float x = positions[(size_t) i].first;
        (x < -0.05f ? left : x > 0.05f ? right : middle).push_back (i);
    }
    // Speakers near the centre line join the shorter column, a tie going left. With two on the
    // left and one on the right, the first goes right and the next, now at two each, goes left.
    for (int i : middle)
        (right.size() < left.size() ? right : left).push_back (i);

    layoutSide (left, true);
    layoutSide (right, false);
}

void CarPlanView::layoutSide (const std::vector<int>& list, bool left)
{
    // Taking the last centre further down needs at least one entry.
    if (list.empty())
        return;

    const juce::Rectangle<float> region (8.0f, 44.0f, std::max (0.0f, (float) getWidth() - 16.0f),
                                         std::max (0.0f, (float) getHeight() - 48.0f));
    // Labels run from front to rear like their markers; the stable sort keeps list order for
    // markers at equal height.
    auto sorted = list;
    std::stable_sort (sorted.begin(), sorted.end(), [this] (int a, int b)
    {
        return positions[(size_t) a].second > positions[(size_t) b].second;
    });

    std::vector<float> centres;
    // The far negative start lets the first label sit level with its marker. Each later one sits
    // level too, or 15 px (one box height) below the previous if that is lower: markers at 100,
    // 105 and 140 give centres 100, 115 and 140.
    float c = -1.0e9f;
    for (int i : sorted)
    {
        c = std::max (c + 15.0f, toView (positions[(size_t) i].first, positions[(size_t) i].second).y);
        centres.push_back (c);
    }
    // A box reaches 7.5 px below its centre. If the last one passes the region, the whole column
    // moves up by the excess and keeps its spacing: a centre at 400 with the bottom at 396 shifts
    // everything by 11.5.
    const float overflow = centres.back() + 7.5f - region.getBottom();
    if (overflow > 0.0f)
        for (auto& centre : centres)
            centre -= overflow;

    const auto car = carArea();
    // A 14 px gap separates car and column, and the leader line ends 4 px into that gap. With the
    // car from 200 to 400 in a 600 px view, the left column spans 8 to 186 and its anchor is at
    // 190.
    const float columnLeft = left ? region.getX() : car.getRight() + 14.0f;
    const float columnRight = left ? car.getX() - 14.0f : region.getRight();
    const float anchorX = left ? columnRight + 4.0f : columnLeft - 4.0f;

    for (size_t j = 0; j < sorted.size(); ++j)
    {
        auto& box = labelBoxes[(size_t) sorted[j]];
        box = { columnLeft, centres[j] - 7.5f, std::max (0.0f, columnRight - columnLeft), 15.0f, anchorX, centres[j], left };
    }
}

// The lowest index whose marker or label box is hit wins, and -1 means none. The 14 px reach is
// wider than the drawn disc, and a label counts over its whole box, not just its text.
int CarPlanView::speakerAt (juce::Point<float> p) const
{
    for (int i = 0; i < (int) speakers.size() && i < (int) positions.size(); ++i)
    {
        const auto marker = toView (positions[(size_t) i].first, positions[(size_t) i].second);
        if (marker.getDistanceFrom (p) < 14.0f)
            return i;
        if (i < (int) labelBoxes.size())
        {
            const auto& box = labelBoxes[(size_t) i];
            if (juce::Rectangle<float> (box.x, box.y, box.width, box.height).contains (p))
                return i;
        }
    }
    return -1;
}

void CarPlanView::resized()
{
    // The two halves meet without a gap and end 16 px from the right edge: 480 to 532 and 532 to
    // 584 in a 600 px view. hintArea measures its room from here.
    lhdButton = { (float) getWidth() - 16.0f - 104.0f, 8.0f, 52.0f, 24.0f };
    rhdButton = lhdButton.translated (52.0f, 0.0f);
    layoutLabels();
    repaint();
}

void CarPlanView::mouseMove (const juce::MouseEvent& e)
{
    const int i = speakerAt (e.position);
    if (i != hoverIndex)
    {
        hoverIndex = i;
        repaint();
    }
}

void CarPlanView::mouseExit (const juce::MouseEvent&)
{
    if (hoverIndex != -1)
    {
        hoverIndex = -1;
        repaint();
    }
}

void CarPlanView::mouseUp (const juce::MouseEvent& e)
{
    // The switch is tested first and returns even when the side stays the same, so a click on it
    // cannot also reach a speaker label beneath it.
    if (lhdButton.contains (e.position) || rhdButton.contains (e.position))
    {
        const bool onRight = rhdButton.contains (e.position);
        if (onRight != driverOnRight)
        {
            // Speaker positions do not depend on the drive side, so a repaint is enough and the
            // labels keep their places.
            driverOnRight = onRight;
            ReferenceLevels::instance().setDriverOnRight (onRight);
            repaint();
        }
        return;
    }

    const int i = speakerAt (e.position);
    if (i >= 0 && onSpeakerClicked)
        onSpeakerClicked (speakers[(size_t) i].key);
}

juce::String CarPlanView::labelText (int i) const
{
    const auto& s = speakers[(size_t) i];
    return s.valueText.isEmpty() ? s.label : s.label + "  " + s.valueText;
}

namespace
{
    juce::Font labelFont() { return juce::Font (juce::Font::getDefaultMonospacedFontName(), 11.5f, juce::Font::plain); }
}

// Mirrors the alignment in paint: text in the left column ends at the car side, text in the right
// column starts there. A left box at 8, 178 wide, with 80 px of text gives 106 to 186. The index
// must be valid for both speakers and labelBoxes.
juce::Rectangle<float> CarPlanView::labelTextArea (int index) const
{
    const auto& box = labelBoxes[(size_t) index];
    const float w = std::min (box.width, labelFont().getStringWidthFloat (labelText (index)));
    return { box.leftSide ? box.x + box.width - w : box.x, box.y, w, box.height };
}

juce::Rectangle<float> CarPlanView::hintArea() const
{
    // The row starts at 112, right of the heading, and stops 8 px before the switch: a 600 px view
    // leaves 480 - 120 = 360.
    const float hintWidth = lhdButton.getX() - 8.0f - 112.0f;
    if (hintWidth <= 60.0f)
        return {};

    // In a short card the label columns are pushed up into the heading row; a hint drawn
    // over them would hide the speaker names, so it gives way.
    const juce::Rectangle<float> hint (112.0f, 8.0f, hintWidth, 24.0f);
    // Overlap is tested against the words alone, so a label beyond their end does not hide the
    // hint. Text and font size have to match those in paint.
    const float textWidth = std::min (hintWidth, juce::Font (12.0f).getStringWidthFloat (korean ("스피커를 누르면 측정")));
    const auto drawn = hint.withWidth (textWidth);
    for (int i = 0; i < (int) labelBoxes.size() && i < (int) speakers.size(); ++i)
        if (labelTextArea (i).intersects (drawn))
            return {};
    return hint;
}

void CarPlanView::paint (juce::Graphics& g)
{
    const auto car = carArea();
    const float bw = car.getWidth(), bh = car.getHeight();

    g.setColour (Theme::valueText);
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText (korean ("차량 평면도"), juce::Rectangle<float> (16, 8, 100, 24), juce::Justification::centredLeft, true);

    const auto hint = hintArea();
    if (! hint.isEmpty())
    {
        g.setColour (Theme::secondaryText);
        g.setFont (juce::Font (12.0f));
        g.drawText (korean ("스피커를 누르면 측정"), hint, juce::Justification::centredLeft, true);
    }

    // Drive-side switch.
    const auto both = lhdButton.getUnion (rhdButton);
    g.setColour (Theme::controlFill);
    g.fillRoundedRectangle (both, both.getHeight() / 2.0f);
    const auto selected = (driverOnRight ? rhdButton : lhdButton).reduced (2.0f);
    g.setColour (Theme::accent);
    g.fillRoundedRectangle (selected, selected.getHeight() / 2.0f);
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    g.setColour (driverOnRight ? Theme::bodyText : Theme::valueText);
    g.drawText (korean ("좌핸들"), lhdButton, juce::Justification::centred, false);
    g.setColour (driverOnRight ? Theme::valueText : Theme::bodyText);
    g.drawText (korean ("우핸들"), rhdButton, juce::Justification::centred, false);

    // Body, windows, seats, wheel.
    g.setColour (Theme::plotFill);
    g.fillRoundedRectangle (car, 0.3f * bw);
    g.setColour (Theme::outline);
    g.drawRoundedRectangle (car, 0.3f * bw, 1.5f);

    const auto planRect = [this] (float x1, float y1, float x2, float y2)
    {
        // The larger plan y is the upper edge on screen, hence the crossed corners.
        return juce::Rectangle<float> (toView (x1, y2), toView (x2, y1));
    };
    g.setColour (Theme::measuring.withAlpha (0.08f));
    g.fillRoundedRectangle (planRect (-0.84f, 0.62f, 0.84f, 0.76f), 0.1f * bw);
    g.setColour (Theme::measuring.withAlpha (0.05f));
    g.fillRoundedRectangle (planRect (-0.8f, -0.8f, 0.8f, -0.7f), 0.1f * bw);

    const auto seat = [&] (float x, float y, float f, float gh)
    {
        // Seat sizes are in plan units, in which the car is 2 wide, so they are halved: 0.52 in a
        // 200 px car is 52 px.
        const auto r = juce::Rectangle<float> (f * bw / 2.0f, gh * bh / 2.0f).withCentre (toView (x, y));
        g.setColour (Theme::controlFill);
        g.fillRoundedRectangle (r, 5.0f);
        g.setColour (Theme::disabledOutline);
        g.drawRoundedRectangle (r, 5.0f, 1.0f);
    };
    seat (-0.4f, 0.02f, 0.52f, 0.18f);
    seat (0.4f, 0.02f, 0.52f, 0.18f);
    seat (0.0f, -0.42f, 1.36f, 0.15f);

    const auto mic = microphonePoint();
    g.setColour (Theme::secondaryText.withAlpha (0.8f));
    g.drawEllipse (juce::Rectangle<float> (0.26f * bw, 0.13f * 0.9f * bw).withCentre (toView (driverOnRight ? 0.4f : -0.4f, 0.22f)), 1.6f);

    g.setColour (Theme::secondaryText);
    g.setFont (juce::Font (12.0f));
    g.drawText (korean ("앞"), juce::Rectangle<float> (car.getX() + bw / 2.0f - 20.0f, car.getY() - 16.0f, 40.0f, 14.0f),
                juce::Justification::centred, false);

    // Leader lines from each marker to its label.
    for (int i = 0; i < (int) speakers.size() && i < (int) labelBoxes.size(); ++i)
    {
        const auto marker = toView (positions[(size_t) i].first, positions[(size_t) i].second);
        const auto& box = labelBoxes[(size_t) i];
        const juce::Point<float> anchor (box.anchorX, box.anchorY);
        const float d = marker.getDistanceFrom (anchor);
        // The line starts 9 px from the marker's centre, so a shorter distance leaves nothing to
        // draw. The skip also keeps d away from zero in the division.
        if (d <= 10.0f)
            continue;
        g.setColour (Theme::secondaryText.withAlpha (i == hoverIndex ? 0.7f : 0.3f));
        g.drawLine (juce::Line<float> (marker + (anchor - marker) * (9.0f / d), anchor), 1.0f);
    }

    // Sound paths.
    const bool pulsing = measuringKey.isNotEmpty();
    for (int i = 0; i < (int) speakers.size() && i < (int) positions.size(); ++i)
    {
        const auto marker = toView (positions[(size_t) i].first, positions[(size_t) i].second);
        const float d = marker.getDistanceFrom (mic);
        if (pulsing && speakers[(size_t) i].key == measuringKey)
        {
            for (int j = 0; j < 3; ++j)
            {
                // Three rings run a third of a cycle apart, each taking 1 / 0.9 or about 1.1 s
                // from marker to microphone. At time 0, u is 0, 1/3 and 2/3; opacity falls with u,
                // so a ring fades as it travels.
                const float u = (float) std::fmod ((double) j / 3.0 + 0.9 * time, 1.0);
                const float radius = u * d + 8.0f;
                g.setColour (Theme::measuring.withAlpha ((1.0f - u) * 0.55f));
                g.drawEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (marker), 2.0f);
            }
            juce::Path line, dashed;
            line.startNewSubPath (marker);
            line.lineTo (mic);
            const float dashes[] = { 3.0f, 4.0f };
            juce::PathStrokeType (1.2f).createDashedStroke (dashed, line, dashes, 2);
            g.setColour (Theme::measuring.withAlpha (0.55f));
            g.fillPath (dashed);
        }
        else if (speakers[(size_t) i].status != 0)
        {
            g.setColour (Theme::bodyText.withAlpha (0.16f));
            g.drawLine (juce::Line<float> (marker, mic), 1.0f);
        }
    }

    // Microphone.
    const float pulse = pulsing && animationsEnabled.load() ? 1.0f + 0.15f * (float) std::sin (6.0 * time) : 1.0f;
    g.setColour (amber.withAlpha (0.16f));
    // The halo swings between 22.1 and 29.9 px about once a second while the core keeps its size.
    g.fillEllipse (juce::Rectangle<float> (26.0f * pulse, 26.0f * pulse).withCentre (mic));
    g.setColour (amber);
    g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (mic));
    g.setFont (juce::Font (12.0f));
    g.drawText (korean ("마이크"), juce::Rectangle<float> (mic.x - 30.0f, mic.y + 12.0f, 60.0f, 14.0f), juce::Justification::centred, false);

    // Markers and labels.
    for (int i = 0; i < (int) speakers.size() && i < (int) positions.size(); ++i)
    {
        const auto& s = speakers[(size_t) i];
        // Measuring overrides the stored status, so a channel measured again does not show its
        // previous result meanwhile.
        const bool measuring = pulsing && s.key == measuringKey;
        const juce::Colour colour (measuring ? Theme::measuring.getARGB() : statusColour (s.status));
        const auto marker = toView (positions[(size_t) i].first, positions[(size_t) i].second);
        const float radius = i == hoverIndex ? 10.0f : 8.0f;
        const auto disc = juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (marker);
        // The opaque-looking base goes down after the lines, so their ends do not show through the
        // ring.
        g.setColour (Theme::cardFill);
        g.fillEllipse (disc);
        g.setColour (colour);
        g.drawEllipse (disc, 1.8f);
        // An unmeasured speaker stays an empty ring; the dot marks one that has a status or is
        // being measured.
        if (s.status != 0 || measuring)
            g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre (marker));

        if (i < (int) labelBoxes.size())
        {
            const auto& box = labelBoxes[(size_t) i];
            g.setFont (labelFont());
            g.setColour (juce::Colour (i == hoverIndex ? Theme::valueText : s.status != 0 ? Theme::bodyText : Theme::secondaryText));
            g.drawText (labelText (i), juce::Rectangle<float> (box.x, box.y, box.width, box.height),
                        box.leftSide ? juce::Justification::centredRight : juce::Justification::centredLeft, true);
        }
    }
}
