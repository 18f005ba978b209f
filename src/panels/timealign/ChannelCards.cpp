/*
 * Shows a row of channel cards with distance, value, detail, progress bar and state pill, and
 * reports clicks by card key. The cards share the width equally, and cardWidth is the common
 * measure for painting and hit testing, so both agree on where a card lies. setMeasuring names the
 * active card and restarts the ticker; step then moves the light running round that card's
 * outline, while setProgress feeds its bar. An active card is painted as measuring whatever its
 * stored state says.
 */
#include "panels/timealign/ChannelCards.h"

#include "ui/Theme.h"

namespace
{
    juce::Font monospaced (float height, int style = juce::Font::plain)
    {
        return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, style);
    }

    /** Takes a row of @p height off the top of @p area, never more than is left. */
    juce::Rectangle<float> takeTop (juce::Rectangle<float>& area, float height)
    {
        return area.removeFromTop (std::min (height, area.getHeight()));
    }
}

// A number outside 1 to 7 reads as waiting. stateColour switches over the same numbers, so a new
// state has to be added to both.
juce::String ChannelCards::stateText (int state)
{
    switch (state)
    {
        case 1:  return juce::String::fromUTF8 ("측정 중");
        case 2:  return juce::String::fromUTF8 ("완료");
        case 3:  return juce::String::fromUTF8 ("극성 반대");
        case 4:  return juce::String::fromUTF8 ("극성 확인");
        case 5:  return juce::String::fromUTF8 ("과부하");
        case 6:  return juce::String::fromUTF8 ("신호 없음");
        case 7:  return juce::String::fromUTF8 ("소음에 묻힘");
        default: return juce::String::fromUTF8 ("대기");
    }
}

juce::uint32 ChannelCards::stateColour (int state)
{
    switch (state)
    {
        case 1:  return Theme::measuring.getARGB();
        case 2:  return Theme::good.getARGB();
        case 3:  return Theme::bad.getARGB();
        case 4:  return Theme::caution.getARGB();
        case 5:  return Theme::bad.getARGB();
        case 6:  return Theme::bad.getARGB();
        case 7:  return Theme::caution.getARGB();
        default: return Theme::secondaryText.getARGB();
    }
}

ChannelCards::ChannelCards()
    : ticker (*this, [this] (double dt) { return step (dt); })
{
    ticker.running = false;
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ChannelCards::setCards (std::vector<Card> newCards)
{
    cards = std::move (newCards);
    if (hoverIndex >= (int) cards.size())
        hoverIndex = -1;
    repaint();
}

void ChannelCards::setMeasuring (const juce::String& key)
{
    // A repeated key must return early, or the bar would drop back to zero in mid-measurement.
    if (key == measuringKey)
        return;
    measuringKey = key;
    progress = 0.0f;
    if (animationsEnabled.load() && isShowing())
        ticker.restart();
    repaint();
}

void ChannelCards::setProgress (float fraction)
{
    progress = juce::jlimit (0.0f, 1.0f, fraction);
    // While the ticker runs, step repaints anyway, so the new value needs its own repaint just
    // when the ticker stands still.
    if (! ticker.running)
        repaint();
}

int ChannelCards::minimumWidth (int width) const
{
    // A card needs 132 px and a gap 8, with no gap after the last: five cards need 5 * 140 - 8 =
    // 692. An empty list counts as one card.
    return std::max (width, std::max (1, (int) cards.size()) * 140 - 8);
}

float ChannelCards::cardWidth() const
{
    // At least one, so an empty list does not divide by zero. Five cards in 692 px have four gaps
    // and share 660, which is 132 each.
    const int n = std::max (1, (int) cards.size());
    return (float) (getWidth() - (n * 8 - 8)) / (float) n;
}

juce::Rectangle<float> ChannelCards::cardBounds (int index) const
{
    const float w = cardWidth();
    return { (w + 8.0f) * (float) index, 2.0f, w, (float) getHeight() - 4.0f };
}

int ChannelCards::cardAt (juce::Point<float> p) const
{
    if (cards.empty() || p.y < 2.0f || p.y >= (float) getHeight() - 2.0f)
        return -1;
    const float w = cardWidth();
    for (int i = 0; i < (int) cards.size(); ++i)
    {
        // Same spacing as cardBounds. The left edge belongs to the card and the right one does
        // not, and a point in the 8 px gap matches no card.
        const float left = (w + 8.0f) * (float) i;
        if (p.x >= left && p.x < left + w)
            return i;
    }
    return -1;
}

bool ChannelCards::step (double dt)
{
    if (measuringKey.isEmpty())
    {
        repaint();
        return false;
    }
    // At 0.55 laps a second the light goes round in about 1.8 s; the wrap keeps the phase below 1.
    phase = (float) std::fmod (phase + 0.55 * dt, 1.0);
    repaint();
    return true;
}

void ChannelCards::mouseMove (const juce::MouseEvent& e)
{
    const int i = cardAt (e.position);
    if (i != hoverIndex)
    {
        hoverIndex = i;
        repaint();
    }
}

void ChannelCards::mouseExit (const juce::MouseEvent&)
{
    if (hoverIndex != -1)
    {
        hoverIndex = -1;
        repaint();
    }
}

void ChannelCards::mouseUp (const juce::MouseEvent& e)
{
    const int i = cardAt (e.position);
    if (i < 0)
        return;
    // Copied rather than referenced, because a handler that calls setCards would destroy the card
    // holding the key.
    const auto key = cards[(size_t) i].key;
    auto& callback = e.mods.isRightButtonDown() ? onCardMenu : onCardClicked;
    if (callback)
        callback (key);
}

void ChannelCards::paint (juce::Graphics& g)
{
    for (int i = 0; i < (int) cards.size(); ++i)
        paintCard (g, i);
}

void ChannelCards::paintCard (juce::Graphics& g, int i)
{
    const auto& card = cards[(size_t) i];
    const bool active = measuringKey.isNotEmpty() && card.key == measuringKey;
    const float w = cardWidth(), height = (float) getHeight() - 4.0f;
    // The active card is drawn 3 px higher; the hit test keeps to the resting place.
    const juce::Rectangle<float> r ((w + 8.0f) * (float) i, active ? -1.0f : 2.0f, w, height);

    g.setColour (i == hoverIndex ? Theme::controlFill : Theme::cardFill);
    g.fillRoundedRectangle (r, 12.0f);

    const auto outline = juce::Rectangle<float> (r.getX() + 0.5f, r.getY() + 0.5f,
                                                 std::max (0.0f, r.getWidth() - 1.0f), std::max (0.0f, r.getHeight() - 1.0f));
    // State 6 shares the pill colour of these two but keeps the neutral outline.
    const bool alarm = card.state == 3 || card.state == 5;
    g.setColour (alarm ? Theme::bad.withAlpha (0.55f) : Theme::outline.withAlpha (0.7f));
    g.drawRoundedRectangle (outline, 12.0f, 1.0f);

    if (active)
    {
        // A tail of 22 % of the outline, brightening towards its head.
        juce::Path path;
        path.addRoundedRectangle (outline, 12.0f);
        const float length = path.getLength (juce::AffineTransform(), 0.6f);
        // A zero length would make fmod return NaN, so an outline without length gets no tail.
        if (length > 0.0f)
            for (int k = 0; k < 28; ++k)
            {
                // On a 400 px outline the tail is 88 px, in 28 pieces of about 3.1 px. The wrap
                // sends pieces beyond the end back to the start, so the tail crosses the seam of
                // the path unbroken.
                const float a = std::fmod ((float) k * 0.22f * length / 28.0f + phase * length, length);
                const float b = std::fmod ((float) (k + 1) * 0.22f * length / 28.0f + phase * length, length);
                g.setColour (Theme::measuring.withAlpha ((float) (k + 1) * 0.9f / 28.0f));
                g.drawLine (juce::Line<float> (path.getPointAlongPath (a, {}, 0.6f), path.getPointAlongPath (b, {}, 0.6f)), 2.0f);
            }
    }

    // The rows take 16 + 4 + 26 + 16 + 4 + 3 = 69 px from the top and 20 from the bottom, which
    // with padding and margins fits from a component height of 111. In a shorter card the later
    // rows shrink, down to nothing.
    auto area = juce::Rectangle<float> (r.getX() + 11.0f, r.getY() + 9.0f, std::max (0.0f, w - 22.0f), std::max (0.0f, height - 18.0f));
    const float W = area.getWidth();

    const auto title = takeTop (area, 16.0f);
    // The name takes what the distance leaves, squeezed a little before it is cut: with many
    // channels the cards are narrow and "FL Midrange" must still read as itself.
    const auto distanceFont = monospaced (10.5f);
    // The 6 px keep name and distance apart, and the cap at W keeps the trim for the distance text
    // from going negative.
    const float distanceWidth = card.distanceText.isEmpty()
                                    ? 0.0f
                                    : std::min (W, distanceFont.getStringWidthFloat (card.distanceText) + 6.0f);
    g.setFont (juce::Font (12.5f));
    g.setColour (Theme::bodyText);
    g.drawFittedText (card.name, title.withWidth (std::max (0.0f, W - distanceWidth)).toNearestInt(),
                      juce::Justification::centredLeft, 1, 0.75f);
    g.setFont (distanceFont);
    g.setColour (Theme::secondaryText);
    g.drawText (card.distanceText, title.withTrimmedLeft (W - distanceWidth), juce::Justification::centredRight, true);

    takeTop (area, 4.0f);
    const auto value = takeTop (area, 26.0f).toNearestInt();
    g.setFont (monospaced (20.0f, juce::Font::bold));
    // States 0 and 1 have no finished result, so their value is muted.
    g.setColour (juce::Colour (card.state < 2 ? Theme::secondaryText
                                                                 : card.dimmed ? Theme::bodyText : Theme::valueText));
    g.drawFittedText (card.valueText, value, juce::Justification::centredLeft, 1, 0.5f);

    const auto detail = takeTop (area, 16.0f);
    g.setFont (monospaced (11.0f));
    g.setColour (Theme::secondaryText);
    g.drawText (card.detailText, detail, juce::Justification::centredLeft, true);

    takeTop (area, 4.0f);
    const auto bar = takeTop (area, 3.0f);
    g.setColour (Theme::track);
    g.fillRoundedRectangle (bar, 1.5f);
    if (active)
    {
        if (progress > 0.0f)
        {
            g.setColour (Theme::measuring);
            g.fillRoundedRectangle (bar.withWidth (W * progress), 1.5f);
        }
    }
    else if (card.state >= 2)
    {
        // States from 2 up fill the bar, unsuccessful ones included: it shows that the run has
        // ended, and the pill shows how.
        g.setColour (Theme::good.withAlpha (0.6f));
        g.fillRoundedRectangle (bar, 1.5f);
    }

    const auto bottom = area.removeFromBottom (std::min (area.getHeight(), 20.0f));
    const int state = active ? 1 : card.state;
    const auto pillText = stateText (state);
    const juce::Colour pillColour (stateColour (state));
    const juce::Font pillFont (11.0f, juce::Font::bold);
    const float p = pillFont.getStringWidthFloat (pillText) + 16.0f;
    // A pill that fits starts at the left edge. A wider one overhangs both sides equally: W = 100
    // and p = 120 give an offset of -10.
    const juce::Rectangle<float> pill (bottom.getX() + (std::min (W, p) - p) / 2.0f, bottom.getCentreY() - 9.5f, p, 19.0f);
    g.setColour (pillColour.withAlpha (0.15f));
    g.fillRoundedRectangle (pill, 9.5f);
    g.setColour (pillColour);
    g.setFont (pillFont);
    g.drawText (pillText, pill, juce::Justification::centred, false);

    g.setFont (monospaced (10.5f));
    g.setColour (Theme::secondaryText);
    // The output text gets what the pill leaves, which is nothing once the pill fills the row.
    g.drawText (card.outputText, bottom.withTrimmedLeft (std::min (W, p)), juce::Justification::centredRight, true);
}
