#include "panels/timealign/CarPlanView.h"
#include "panels/timealign/ChannelCards.h"
#include "panels/timealign/DspValuesCard.h"
#include "panels/timealign/IRLanes.h"
#include "panels/timealign/SpeakerLabels.h"
#include "panels/timealign/SweepLayout.h"

#include "model/ReferenceLevels.h"
#include "ui/Clipboard.h"
#include "ui/Theme.h"
#include "ui/WidgetTestSupport.h"
#include "ViewShot.h"

namespace
{
    juce::String korean (const char* text) { return juce::String::fromUTF8 (text); }

    /** Animations off, as in the screenshot mode, for the length of a test. */
    struct NoAnimations
    {
        NoAnimations() { animationsEnabled = false; }
        ~NoAnimations() { animationsEnabled = true; }
    };

    ChannelDef channel (const char* name, const char* group, int driverType, int side)
    {
        ChannelDef c;
        c.id = makeChannelId (name);
        c.name = name;
        c.group = group;
        c.driverType = driverType;
        c.side = side;
        return c;
    }

    CarPlanView::Speaker speakerFor (const ChannelDef& c, int status = 0, juce::String value = {})
    {
        return { c.id, speakerShortLabel (c), c.driverType, c.side, c.group, status, value };
    }
}

using TimeAlignViews = WidgetTest;

// Zones and short labels: driver abbreviation, side, "R" before the rear sides, "C" in the
// centre zone, subwoofers by type or group.
TEST_F (TimeAlignViews, SpeakerZonesAndShortLabels)
{
    struct Case { ChannelDef c; int zone; const char* label; };
    const Case cases[] = {
        { channel ("FL Tweeter", "Front Left", 0, 0), frontZone, "TW L" },
        { channel ("RR Woofer", "Rear Right", 3, 1), rearZone, "WF RR" },
        { channel ("Ctr Mid", "CENTRE dash", 2, 0), centreZone, "MW C" },
        { channel ("Ctr Tweeter", "Center (Dash)", 0, 2), centreZone, "TW C" },
        { channel ("Rear Bass", "Rear Sub", 3, 0), subZone, "WF L" },
        { channel ("Sub Center", "Subwoofer", 4, 2), subZone, "SUB" },
        { channel ("Sub Right", "Trunk", 4, 1), subZone, "SUB R" },
        { channel ("exciter", "Front", 5, 3), frontZone, "EXC" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.c.name);
        EXPECT_EQ (speakerZone (c.c.driverType, c.c.group), c.zone);
        EXPECT_EQ (speakerShortLabel (c.c), c.label);
    }
}

// Placement: the table's places, stacked 0.14 lower per repeat (at most eight steps);
// middle speakers go to the shorter label column; labels at least 15 px apart.
TEST_F (TimeAlignViews, CarPlanPlacesSpeakersAndLabels)
{
    CarPlanView view;
    view.setSize (700, 600);

    std::vector<CarPlanView::Speaker> speakers;
    for (int i = 0; i < 10; ++i)
        speakers.push_back (speakerFor (channel (("FL Tweeter " + juce::String (i)).toRawUTF8(), "Front Left", 0, 0)));
    view.setSpeakers (speakers);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_FLOAT_EQ (view.positions[(size_t) i].first, -0.58f);
        EXPECT_NEAR (view.positions[(size_t) i].second, 0.56f - 0.14f * std::min (i, 8), 1e-5f);
    }
    for (size_t i = 1; i < view.labelBoxes.size(); ++i)
        EXPECT_GE (view.labelBoxes[i].y - view.labelBoxes[i - 1].y, 15.0f - 1e-3f);

    // Two left, one right: a centre speaker's label goes right; with equal columns, left.
    view.setSpeakers ({ speakerFor (channel ("a", "Front Left", 0, 0)), speakerFor (channel ("b", "Front Left", 3, 0)),
                        speakerFor (channel ("c", "Front Right", 0, 1)), speakerFor (channel ("d", "Center", 0, 2)) });
    EXPECT_FLOAT_EQ (view.positions[3].first, 0.0f);
    EXPECT_FALSE (view.labelBoxes[3].leftSide);
    view.setSpeakers ({ speakerFor (channel ("a", "Front Left", 0, 0)), speakerFor (channel ("c", "Front Right", 0, 1)),
                        speakerFor (channel ("d", "Center", 0, 2)) });
    EXPECT_TRUE (view.labelBoxes[2].leftSide);

    // A narrow view keeps a 40 px body and no negative column.
    view.setSize (200, 400);
    EXPECT_FLOAT_EQ (view.carArea().getWidth(), 40.0f);
    for (const auto& box : view.labelBoxes)
        EXPECT_GE (box.width, 0.0f);
}

// Clicks on a marker or its label measure that speaker; the drive-side switch is stored and
// a click on the side already chosen writes nothing.
TEST_F (TimeAlignViews, CarPlanClicksAndDriveSide)
{
    ReferenceLevels::instance().setDriverOnRight (false);
    CarPlanView view;
    view.setSize (800, 600);
    view.setSpeakers ({ speakerFor (channel ("FL Tweeter", "Front Left", 0, 0)), speakerFor (channel ("Sub", "Trunk", 4, 2)) });

    juce::StringArray clicked;
    view.onSpeakerClicked = [&] (const juce::String& key) { clicked.add (key); };
    const auto marker = view.toView (view.positions[1].first, view.positions[1].second);
    view.mouseUp (mouseAt (view, marker + juce::Point<float> (5.0f, 5.0f)));
    const auto& box = view.labelBoxes[0];
    view.mouseUp (mouseAt (view, { box.x + 2.0f, box.y + 7.0f }));
    view.mouseUp (mouseAt (view, { 400.0f, 20.0f }));
    EXPECT_EQ (clicked, juce::StringArray ({ "sub", "fl_tweeter" }));

    view.mouseUp (mouseAt (view, view.rhdButton.getCentre()));
    EXPECT_TRUE (view.driverOnRight);
    EXPECT_TRUE (ReferenceLevels::instance().isDriverOnRight());
    EXPECT_EQ (view.microphonePoint(), view.toView (0.4f, 0.02f));
    view.mouseUp (mouseAt (view, view.lhdButton.getCentre()));
    EXPECT_FALSE (ReferenceLevels::instance().isDriverOnRight());
    EXPECT_TRUE (clicked.size() == 2);
}

// The 19 catalogue channels on the plan, some measured, one being measured.
TEST_F (TimeAlignViews, CarPlanPicture)
{
    const NoAnimations still;
    CarPlanView view;
    view.setSize (620, 560);
    std::vector<CarPlanView::Speaker> speakers;
    int i = 0;
    for (const auto& c : ChannelCatalogue::defaults())
    {
        const int status = i % 5 == 4 ? 0 : 2 + i % 3;
        speakers.push_back (speakerFor (c, status, status != 0 ? "+" + juce::String (0.37 * i, 2) : juce::String()));
        ++i;
    }
    view.setSpeakers (speakers);
    view.setMeasuring ("fr_mw");
    const auto image = snapshot (view);
    const auto mic = view.microphonePoint();
    EXPECT_TRUE (colourNear (image, mic.x, mic.y, Theme::targetTrace, 2));
    const auto sub = view.toView (view.positions[13].first, view.positions[13].second);
    EXPECT_TRUE (colourNear (image, sub.x, sub.y, juce::Colour (CarPlanView::statusColour (speakers[13].status)), 3));
    writeViewShot (view, "timealign-carplan");
}

// The click hint gives way where label columns climb into the heading row (the card at the
// smallest window) and stays in a roomy card.
TEST_F (TimeAlignViews, CarPlanHintGivesWayToLabels)
{
    const NoAnimations still;
    CarPlanView view;
    std::vector<CarPlanView::Speaker> speakers;
    for (const auto& c : ChannelCatalogue::defaults())
        if (speakers.size() < 6)
            speakers.push_back (speakerFor (c, speakers.empty() ? 2 : 0, speakers.empty() ? "+0.00" : juce::String()));
    view.setSpeakers (speakers);

    const auto hintClear = [&]
    {
        const auto hint = view.hintArea();
        for (int i = 0; i < (int) speakers.size(); ++i)
            if (view.labelTextArea (i).intersects (hint))
                return false;
        return true;
    };

    view.setSize (620, 560);
    EXPECT_FALSE (view.hintArea().isEmpty());
    EXPECT_TRUE (hintClear());

    view.setSize (316, 84);
    EXPECT_TRUE (view.hintArea().isEmpty());
    EXPECT_TRUE (hintClear());
    writeViewShot (view, "timealign-carplan-short");
}

// Seven channels of a typical install, measured, on the plan card of the panel in the
// smallest window: the car keeps a drawable size and every label keeps clear of the
// others, stays below the heading row (title and drive-side switch) and inside the card.
TEST_F (TimeAlignViews, CarPlanLabelsFitTheSmallestWindow)
{
    const NoAnimations still;
    SweepLayout::Input in;
    in.width = 956;    // the panel in a 1100 x 700 window
    in.height = 482;
    in.cardsWidth = 956;
    const auto card = SweepLayout::compute (in).planCard;

    CarPlanView view;
    view.setSize (card.getWidth(), card.getHeight());
    std::vector<CarPlanView::Speaker> speakers;
    for (const auto& c : { channel ("FL Tweeter", "Front Left", 0, 0), channel ("FL Midwoofer", "Front Left", 2, 0),
                           channel ("FR Tweeter", "Front Right", 0, 1), channel ("FR Midwoofer", "Front Right", 2, 1),
                           channel ("RL Woofer", "Rear Left", 3, 0), channel ("Sub Center", "Subwoofer", 4, 2),
                           channel ("RR Woofer", "Rear Right", 3, 1) })
        speakers.push_back (speakerFor (c, 2, "+3.30"));
    view.setSpeakers (speakers);

    EXPECT_GE (view.carArea().getHeight(), 50.0f);
    const auto inside = view.getLocalBounds().toFloat();
    for (int i = 0; i < (int) speakers.size(); ++i)
    {
        const auto text = view.labelTextArea (i);
        EXPECT_TRUE (inside.contains (text)) << i;
        EXPECT_GE (text.getY(), view.lhdButton.getBottom()) << i;   // below the heading row
        for (int j = i + 1; j < (int) speakers.size(); ++j)
            EXPECT_FALSE (text.intersects (view.labelTextArea (j))) << i << " " << j;
    }
    writeViewShot (view, "timealign-carplan-smallest");
}

// Card states: pill text and colour, the measuring card drawn as measuring whatever its
// state; hit-testing leaves the gaps and edges out; right clicks ask for the menu.
TEST_F (TimeAlignViews, ChannelCardStatesAndClicks)
{
    struct Case { int state; const char* text; juce::Colour colour; };
    for (const auto& c : { Case { 0, "대기", Theme::secondaryText }, Case { 1, "측정 중", Theme::measuring },
                           Case { 2, "완료", Theme::good }, Case { 3, "극성 반대", Theme::bad },
                           Case { 4, "극성 확인", Theme::caution }, Case { 5, "과부하", Theme::bad },
                           Case { 9, "대기", Theme::secondaryText } })
    {
        EXPECT_EQ (ChannelCards::stateText (c.state), korean (c.text));
        EXPECT_EQ (ChannelCards::stateColour (c.state), c.colour.getARGB());
    }

    ChannelCards cards;
    cards.setSize (3 * 140 - 8, 110);
    EXPECT_EQ (cards.cardAt ({ 10.0f, 50.0f }), -1);  // no cards
    cards.setCards ({ { "a", "A", 2, "+1.00 ms" }, { "b", "B", 0, "- ms" }, { "c", "C", 5, korean ("재측정") } });
    EXPECT_EQ (cards.minimumWidth (100), 412);
    EXPECT_EQ (cards.cardAt ({ 10.0f, 50.0f }), 0);
    EXPECT_EQ (cards.cardAt ({ 134.0f, 50.0f }), -1);  // the gap after card 0
    EXPECT_EQ (cards.cardAt ({ 141.0f, 50.0f }), 1);
    EXPECT_EQ (cards.cardAt ({ 141.0f, 1.0f }), -1);
    EXPECT_EQ (cards.cardAt ({ 141.0f, 108.5f }), -1);

    juce::StringArray clicked, menus;
    cards.onCardClicked = [&] (const juce::String& k) { clicked.add (k); };
    cards.onCardMenu = [&] (const juce::String& k) { menus.add (k); };
    cards.mouseUp (mouseAt (cards, { 300.0f, 50.0f }));
    cards.mouseUp (mouseAt (cards, { 150.0f, 50.0f }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    cards.mouseUp (mouseAt (cards, { 136.0f, 50.0f }));
    EXPECT_EQ (clicked, juce::StringArray ({ "c" }));
    EXPECT_EQ (menus, juce::StringArray ({ "b" }));

    cards.mouseMove (mouseAt (cards, { 300.0f, 50.0f }));
    EXPECT_EQ (cards.hoverIndex, 2);
    cards.setCards ({ { "a", "A" } });
    EXPECT_EQ (cards.hoverIndex, -1);
}

// The cards drawn in every state, the last one being measured half-way.
TEST_F (TimeAlignViews, ChannelCardsPicture)
{
    const NoAnimations still;
    ChannelCards cards;
    cards.setSize (6 * 140 - 8, 110);
    cards.setCards ({ { "w", "FL Tweeter", 0, "- ms", korean ("누르면 측정") },
                      { "d", "FR Tweeter", 2, "+0.84 ms", "SNR 62 dB", korean ("≈0.86 m"), "Out 2" },
                      { "i", "Rear Left", 3, "+2.10 ms", "SNR 48 dB" },
                      { "u", "Center", 4, "+0.00 ms", "SNR 12 dB", {}, {}, true },
                      { "o", "Subwoofer", 5, korean ("재측정"), "SNR 80 dB" },
                      { "m", "Rear Right", 4, "+1.02 ms", "SNR 40 dB" } });
    cards.setMeasuring ("m");
    cards.setProgress (0.5f);
    const auto image = snapshot (cards);

    // The measuring card's bar is half filled; a finished card's bar is full and green.
    const auto bar = cards.cardBounds (5);
    const int barY = (int) (bar.getY() - 3.0f + 9.0f + 16 + 4 + 26 + 16 + 4 + 1);
    EXPECT_TRUE (colourNear (image, bar.getX() + 11.0f + 0.25f * (bar.getWidth() - 22.0f), (float) barY, Theme::measuring, 1));
    EXPECT_FALSE (colourNear (image, bar.getX() + 11.0f + 0.75f * (bar.getWidth() - 22.0f), (float) barY, Theme::measuring, 1));
    writeViewShot (cards, "timealign-cards");
}

// The time axis over the measured lanes, the meeting point without clipped lanes, and the
// fades: a refresh with the same data restarts nothing, and without animation a new result
// shows at once.
// The meeting label sits centred over its line, but never under the view buttons in the
// heading row (a narrow panel puts the line near them).
TEST_F (TimeAlignViews, MeetingLabelKeepsClearOfTheViewButtons)
{
    IRLanes lanes;
    lanes.setSize (600, 300);
    const auto buttons = lanes.asMeasuredButton.getBounds().getUnion (lanes.delayAppliedButton.getBounds()).toFloat();
    const auto free = lanes.meetingLabelArea (200.0f);
    EXPECT_FLOAT_EQ (free.getCentreX(), 200.0f);
    for (const float x : { 300.0f, 380.0f, 450.0f, 590.0f })
    {
        const auto area = lanes.meetingLabelArea (x);
        EXPECT_FALSE (area.intersects (buttons)) << x;
        EXPECT_GE (area.getX(), 0.0f) << x;
        EXPECT_FLOAT_EQ (area.getWidth(), free.getWidth()) << x;
    }
}

TEST_F (TimeAlignViews, ImpulseLanesAxisMeetingAndFades)
{
    const auto lane = [] (const char* key, float arrival, float toAdd, bool clipped = false)
    {
        IRLanes::Lane l;
        l.key = key;
        l.name = key;
        l.impulse.assign (600, 0.0f);
        l.impulse[240] = 1.0f;
        l.peakIndex = 240;
        l.peak = ImpulsePeak (arrival);
        l.arrival = PathArrival (arrival);
        l.delayToAddMs = toAdd;
        l.measured = true;
        l.clipped = clipped;
        return l;
    };

    auto axis = IRLanes::axisFor ({ lane ("a", 0.0f, 0.0f) });
    EXPECT_EQ (axis.tMin, -1.0f);
    EXPECT_EQ (axis.tMax, 5.0f);
    EXPECT_EQ (axis.step, 1.0f);
    axis = IRLanes::axisFor ({ lane ("a", -3.0f, 0.0f), lane ("b", 40.0f, 0.0f) });
    EXPECT_EQ (axis.tMin, -4.0f);
    EXPECT_EQ (axis.tMax, 44.0f);
    EXPECT_EQ (axis.step, 5.0f);
    axis = IRLanes::axisFor ({});
    EXPECT_EQ (axis.tMin, 0.0f);
    EXPECT_EQ (axis.tMax, 10.0f);

    IRLanes lanes;
    lanes.setSize (900, 300);
    lanes.setLanes ({ lane ("a", 1.0f, 3.0f), lane ("b", 4.0f, 0.0f), lane ("c", 9.0f, 0.0f, true) });
    float meeting = 0.0f;
    ASSERT_TRUE (lanes.meetingPoint (meeting));
    EXPECT_EQ (meeting, 4.0f);
    for (const auto& l : lanes.lanes)
        EXPECT_EQ (l.fade.current, 1.0f);  // not showing: no fade

    // A plan read by peaks (a channel switched off holds an older session's peak) changes
    // the delays by peaks: the lanes meet where their peaks do, though each knows its arrival.
    auto held = lane ("a", 1.0f, 3.5f);
    held.peak = ImpulsePeak (1.5);
    lanes.setLanes ({ held, lane ("b", 4.75f, 0.0f) }, DelayKind::impulsePeak);
    ASSERT_TRUE (lanes.meetingPoint (meeting));
    EXPECT_EQ (meeting, 5.0f);
    lanes.setLanes ({ held, lane ("b", 4.75f, 0.0f) });
    ASSERT_TRUE (lanes.meetingPoint (meeting));
    EXPECT_EQ (meeting, 4.75f);
    lanes.setLanes ({ lane ("a", 1.0f, 3.0f), lane ("b", 4.0f, 0.0f), lane ("c", 9.0f, 0.0f, true) });

    lanes.lanes[0].fade.current = 0.3f;  // mid-fade
    lanes.setLanes ({ lane ("a", 1.0f, 3.0f), lane ("b", 4.5f, 0.0f) });
    EXPECT_EQ (lanes.lanes[0].fade.current, 0.3f);  // unchanged: keeps its fade
    EXPECT_EQ (lanes.lanes[1].fade.current, 1.0f);

    lanes.setAligned (true);
    EXPECT_EQ (lanes.alignment.current, 1.0f);
    EXPECT_TRUE (lanes.delayAppliedButton.getToggleState());
    EXPECT_FALSE (lanes.asMeasuredButton.getToggleState());

    bool reported = false;
    lanes.onAlignedChanged = [&] (bool aligned) { reported = ! aligned; };
    lanes.asMeasuredButton.triggerClick();
    EXPECT_TRUE (MessagePump::until ([&] { return reported; }));
    EXPECT_EQ (lanes.alignment.current, 0.0f);
}

// Lanes as measured and with the delays applied: the peaks meet at the dashed line.
TEST_F (TimeAlignViews, ImpulseLanesPicture)
{
    const NoAnimations still;
    IRLanes lanes;
    lanes.setSize (900, 320);

    std::vector<IRLanes::Lane> list;
    const float arrivals[] = { 2.68f, 4.02f, 5.40f, 8.06f };
    const char* names[] = { "Front Left", "Front Right", "Rear Right", "Subwoofer" };
    for (int i = 0; i < 4; ++i)
    {
        IRLanes::Lane l;
        l.key = names[i];
        l.name = names[i];
        l.impulse.resize (2000);
        for (int n = 0; n < 2000; ++n)
            l.impulse[(size_t) n] = (float) (std::exp (-std::abs (n - 240) / (8.0 + 30.0 * i)) * std::cos ((n - 240) * 0.35 / (1 + i)));
        l.peakIndex = 240;
        l.peak = ImpulsePeak (arrivals[i]);
        l.arrival = PathArrival (arrivals[i]);
        l.delayToAddMs = 8.06f - arrivals[i];
        l.measured = true;
        l.inverted = i == 2;
        l.clipped = i == 3;
        list.push_back (l);
    }
    IRLanes::Lane waiting;
    waiting.key = waiting.name = "Center";
    list.push_back (waiting);
    lanes.setLanes (list);
    lanes.setProgress ("Center", 0.4f, korean ("Center 스윕 632 Hz"));
    writeViewShot (lanes, "timealign-lanes-measured");

    lanes.setAligned (true);
    const auto image = snapshot (lanes);
    const auto area = lanes.lanesArea();
    const auto axis = IRLanes::axisFor (lanes.lanes);
    const float x = area.getX() + (8.06f - axis.tMin) / (axis.tMax - axis.tMin) * area.getWidth();
    // Front left's peak has moved to the meeting point.
    const float laneHeight = area.getHeight() / 5.0f, y = 44.0f + 0.5f * laneHeight - 0.42f * laneHeight;
    EXPECT_TRUE (colourNear (image, x, y, Theme::measuring, 3, 40));
    writeViewShot (lanes, "timealign-lanes-aligned");
}

// A lane keeps only the part of a long impulse it can draw: the picture is the same, as
// measured and with the delays applied, for arrivals close together and far apart.
TEST_F (TimeAlignViews, ImpulseLanesDrawTheSameFromTheDrawnPart)
{
    const NoAnimations still;
    const auto picture = [] (const std::vector<IRLanes::Lane>& list, bool aligned)
    {
        IRLanes lanes;
        lanes.setSize (900, 320);
        lanes.setLanes (list);
        lanes.setAligned (aligned);
        return snapshot (lanes);
    };

    for (const float spread : { 0.4f, 6.0f, 90.0f })
    {
        // Ten seconds of impulse at 48 kHz, the peak two seconds in.
        std::vector<IRLanes::Lane> whole, trimmed;
        for (int i = 0; i < 3; ++i)
        {
            IRLanes::Lane l;
            l.key = l.name = juce::String (i);
            l.impulse.resize (480000);
            for (size_t n = 0; n < l.impulse.size(); ++n)
            {
                const double k = (double) n - 96000.0;
                l.impulse[n] = (float) (std::exp (-std::abs (k) / (20.0 + 40.0 * i)) * std::cos (k * 0.3 / (1 + i)));
            }
            l.peakIndex = 96000;
            l.peak = ImpulsePeak (2.0f + spread * (float) i / 2.0f);
            l.arrival = PathArrival (2.0f + spread * (float) i / 2.0f);
            l.delayToAddMs = 2.0f + spread - (float) l.peak.ms();
            l.measured = true;
            whole.push_back (l);
        }
        const auto axis = IRLanes::axisFor (whole);
        for (const auto& l : whole)
        {
            auto part = l;
            IRLanes::takeDrawnPart (part, l.impulse, axis);
            EXPECT_LT (part.impulse.size(), 20000u) << spread;
            trimmed.push_back (std::move (part));
        }

        for (const bool aligned : { false, true })
        {
            const auto a = picture (whole, aligned), b = picture (trimmed, aligned);
            int differing = 0;
            for (int y = 0; y < a.getHeight(); ++y)
                for (int x = 0; x < a.getWidth(); ++x)
                    differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
            EXPECT_EQ (differing, 0) << spread << " " << aligned;
        }
    }

    // A lane already shown keeps its fade when another measurement moves the axis, and so
    // the length of its drawn part.
    const auto trimmedLane = [] (float arrival, const IRLanes::Axis& axis)
    {
        IRLanes::Lane l;
        l.key = l.name = "a";
        std::vector<float> impulse (480000, 0.0f);
        impulse[96000] = 1.0f;
        l.peakIndex = 96000;
        l.peak = ImpulsePeak (arrival);
        l.arrival = PathArrival (arrival);
        l.measured = true;
        IRLanes::takeDrawnPart (l, impulse, axis);
        return l;
    };
    IRLanes lanes;
    lanes.setLanes ({ trimmedLane (2.0f, { -1.0f, 6.0f, 1.0f }) });
    lanes.lanes[0].fade.current = 0.3f;
    lanes.setLanes ({ trimmedLane (2.0f, { -1.0f, 60.0f, 5.0f }) });
    EXPECT_EQ (lanes.lanes[0].fade.current, 0.3f);
}

// The clipboard text, the copy through the seam (a failed copy never reads "복사됨"), the
// fade without animation, and a deleted card within the 1400 ms.
TEST_F (TimeAlignViews, DspValuesCardCopiesItsTable)
{
    EXPECT_EQ (DspValuesCard::clipboardText ({}), korean ("채널\t극성\t지연\n"));
    const std::vector<DspValuesCard::Row> rows { { "FL Tweeter", korean ("정상"), "+1.23 ms" },
                                                 { korean ("서브"), korean ("극성 반전"), korean ("재측정 필요"), true } };
    EXPECT_EQ (DspValuesCard::clipboardText (rows),
               korean ("채널\t극성\t지연\nFL Tweeter\t정상\t+1.23 ms\n서브\t극성 반전\t재측정 필요\n"));

    juce::String copied;
    bool works = true;
    Clipboard::setHandler ([&] (const juce::String& text) { copied = text; return works; });

    const NoAnimations still;
    auto card = std::make_unique<DspValuesCard>();
    card->setRows (rows);
    card->setSize (360, card->preferredHeight());
    EXPECT_EQ (card->getHeight(), 102);
    card->copyButton.triggerClick();
    MessagePump::flush();
    EXPECT_EQ (copied, DspValuesCard::clipboardText (rows));
    EXPECT_EQ (card->copyButton.getButtonText(), korean ("복사됨"));

    works = false;
    card->copyToClipboard();
    EXPECT_EQ (card->copyButton.getButtonText(), korean ("복사 실패"));
    Clipboard::setHandler ({});

    card->setRevealed (true);
    EXPECT_TRUE (card->isVisible());
    EXPECT_EQ (card->getAlpha(), 1.0f);
    writeViewShot (*card, "timealign-dspcard");
    card->setRevealed (false);
    EXPECT_FALSE (card->isVisible());
    EXPECT_EQ (card->getAlpha(), 0.0f);

    // The button's delayed reset then finds no card: a delay of ours, started later and no
    // shorter, has run only once the card's has.
    card.reset();
    bool later = false;
    juce::Timer::callAfterDelay (1400, [&later] { later = true; });
    EXPECT_TRUE (MessagePump::until ([&] { return later; }));
}

// On screen the card fades; hiding it half-way reverses the fade and leaves it invisible
// once it is transparent. A new result fades its lane in from the left; the same data again
// restarts nothing.
TEST_F (TimeAlignViews, FadesOnScreen)
{
    juce::Component window;
    DspValuesCard card;
    IRLanes lanes;
    window.addChildComponent (card);
    window.addAndMakeVisible (lanes);
    card.setBounds (0, 0, 300, 80);
    lanes.setBounds (0, 100, 600, 200);
    window.setBounds (50, 50, 620, 320);
    window.addToDesktop (0);
    window.setVisible (true);
    MessagePump::until ([&] { return lanes.isShowing(); });

    card.setRevealed (true);
    ASSERT_TRUE (card.isShowing());
    card.ticker.running = true;
    double t = 1.0;
    card.ticker.tickAt (t);
    card.ticker.tickAt (t += 0.05);
    const float halfWay = card.opacity.current;
    EXPECT_GT (halfWay, 0.0f);
    EXPECT_LT (halfWay, 1.0f);

    card.setRevealed (false);
    EXPECT_TRUE (card.isVisible());
    for (int frame = 0; frame < 200 && card.ticker.running; ++frame)
        card.ticker.tickAt (t += 0.05);
    EXPECT_FALSE (card.isVisible());
    EXPECT_EQ (card.getAlpha(), 0.0f);

    IRLanes::Lane lane;
    lane.key = lane.name = "a";
    lane.impulse.assign (100, 0.0f);
    lane.measured = true;
    lanes.setLanes ({ lane });
    EXPECT_EQ (lanes.lanes[0].fade.current, 0.0f);
    EXPECT_EQ (lanes.lanes[0].fade.target, 1.0f);
    lanes.ticker.tickAt (t += 0.05);
    lanes.ticker.tickAt (t += 0.05);
    const float part = lanes.lanes[0].fade.current;
    EXPECT_GT (part, 0.0f);
    lanes.setLanes ({ lane });
    EXPECT_EQ (lanes.lanes[0].fade.current, part);

    window.removeFromDesktop();
}
