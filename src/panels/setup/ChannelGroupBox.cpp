/*
 * Draws a channel group as a titled box with one clickable row per channel. A row flips its own
 * state on a press and reports it through onToggle. Where its name, band label and badge go is
 * decided by the static layout function, which both painting and showsWholeName use, so the two
 * agree on whether a name fits. The box keeps the rows as plain pointers in display order and
 * derives their bounds from their index.
 */
#include "panels/setup/ChannelGroupBox.h"

#include "ui/Theme.h"

#include <cmath>

ChannelBtn::ChannelBtn (const juce::String& channelId, const juce::String& channelName, juce::uint32 channelColour,
                        const juce::String& band)
    : id (channelId), name (channelName), bandLabel (band), colour (channelColour)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ChannelBtn::mouseDown (const juce::MouseEvent&)
{
    // Acts on the press, not the release. The state is flipped before the callback, so a handler
    // that reads the row sees the new value.
    on = ! on;
    repaint();
    if (onToggle)
        onToggle (id, on);
}

void ChannelBtn::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const juce::Colour channelColour (colour);
    // Inset by 1 px so that the 2 px outline of a row that is on, centred on this edge, is not
    // clipped.
    const juce::Rectangle<float> frame (1.0f, 1.0f, (float) juce::jmax (0, w - 2), (float) juce::jmax (0, h - 2));

    g.setColour (on ? Theme::channelRowOn : Theme::channelRowOff);
    g.fillRoundedRectangle (frame, 12.0f);
    if (on)
    {
        g.setColour (channelColour);
        g.drawRoundedRectangle (frame, 12.0f, 2.0f);
    }
    else
    {
        g.setColour (Theme::outline.withAlpha ((juce::uint8) 0x99));
        g.drawRoundedRectangle (frame, 12.0f, 1.0f);
    }

    const juce::Rectangle<float> dot (8.0f, (float) h * 0.5f - 6.0f, 12.0f, 12.0f);
    if (on)
    {
        g.setColour (channelColour);
        g.fillEllipse (dot);
    }
    else
    {
        g.setColour (channelColour.withAlpha ((juce::uint8) 0x80));
        g.drawEllipse (dot, 2.0f);
    }

    // An empty rectangle means the part has no room or is not wanted, and it is skipped below.
    const auto p = parts();
    if (! p.name.isEmpty())
    {
        g.setColour (on ? Theme::channelNameOn : Theme::channelNameOff);
        g.setFont (nameFont (on));
        g.drawText (name, p.name, juce::Justification::centredLeft, true);
    }

    if (! p.band.isEmpty())
    {
        g.setColour (Theme::channelBandText);
        g.setFont (bandFont());
        g.drawText (bandLabel, p.band, juce::Justification::centredRight, true);
    }

    if (! p.badge.isEmpty())
    {
        g.setColour (channelColour);
        g.fillRoundedRectangle (p.badge, 8.0f);
        g.setColour (Theme::black);
        g.setFont (juce::Font (9.0f, juce::Font::bold));
        g.drawText (juce::String::fromUTF8 ("켜짐"), p.badge, juce::Justification::centred, true);
    }
}

ChannelBtn::Parts ChannelBtn::layout (int width, int height, float nameWidth, float bandWidth, bool isOn)
{
    // The usual places: the name after the dot, the badge 98 px from the right edge, the band
    // label in the last 68 px. A row narrower than 98 px has no room for the name.
    constexpr float nameLeft = 28.0f, edge = 6.0f, badgeWidth = 26.0f, badgeHeight = 16.0f;
    const auto w = (float) width, h = (float) height;
    // Integer division keeps the badge on whole pixels: a 38 px row puts it at y = 11.
    const float badgeY = (float) ((height - (int) badgeHeight) / 2);
    Parts usual;
    if (w - 98.0f > 0.0f)
        usual.name = { nameLeft, 0.0f, w - 98.0f, h };
    if (bandWidth > 0.0f)
        usual.band = { w - 68.0f, 0.0f, 62.0f, h };
    if (isOn)
        usual.badge = { w - 98.0f, badgeY, badgeWidth, badgeHeight };
    // At 120 px wide the usual name area is 22 px and the widened one 120 - 6 - 28 = 86. A 60 px
    // name gets the widened area; a 90 px name fits neither, so it is cut in the usual layout and
    // the label and badge stay.
    if (usual.name.getWidth() >= nameWidth)
        return usual;

    // A name cut there ("FL T…" in a narrow window) takes the band label's and the badge's
    // room instead, where that shows it whole: the filled dot and the coloured frame still
    // say the row is on.
    if (w - edge - nameLeft < nameWidth)
        return usual;
    // Band and badge are left empty here, which makes paint skip them.
    Parts narrow;
    narrow.name = { nameLeft, 0.0f, w - edge - nameLeft, h };
    return narrow;
}

juce::Font ChannelBtn::nameFont (bool isOn) { return juce::Font (13.0f, isOn ? juce::Font::bold : juce::Font::plain); }
juce::Font ChannelBtn::bandFont() { return juce::Font (10.0f); }

ChannelBtn::Parts ChannelBtn::parts() const
{
    // Room for the name as it is drawn when on (bold), so choosing a row moves nothing.
    const float bandWidth = bandLabel.isEmpty() ? 0.0f : std::ceil (bandFont().getStringWidthFloat (bandLabel));
    // Text widths are rounded up so that a fraction of a pixel does not count as fitting.
    return layout (getWidth(), getHeight(), std::ceil (nameFont (true).getStringWidthFloat (name)), bandWidth, on);
}

bool ChannelBtn::showsWholeName() const
{
    // As a row turned on shows it: bold, with the badge where there is room for it.
    const float bandWidth = bandLabel.isEmpty() ? 0.0f : std::ceil (bandFont().getStringWidthFloat (bandLabel));
    const float nameWidth = std::ceil (nameFont (true).getStringWidthFloat (name));
    // The on state affects only the badge, never the name's area, so the answer is the same for a
    // row that is off.
    return layout (getWidth(), getHeight(), nameWidth, bandWidth, true).name.getWidth() >= nameWidth;
}

//==============================================================================
ChannelGroupBox::ChannelGroupBox (const ChannelGroupDef& group)
    : title (group.name)
{
}

void ChannelGroupBox::addButton (ChannelBtn* button)
{
    // A null button still takes a slot: it leaves a blank row, and preferredHeight counts it.
    // addAndMakeVisible does not take ownership of the button.
    buttons.push_back (button);
    if (button != nullptr)
    {
        addAndMakeVisible (button);
        button->setBounds (rowBounds ((int) buttons.size() - 1, getWidth()));
    }
}

int ChannelGroupBox::preferredHeight() const noexcept
{
    // Three rows give 168 px; the last one ends at 28 + 84 + 38 = 150, leaving 18 px below it.
    return 36 + 44 * (int) buttons.size();
}

juce::Rectangle<int> ChannelGroupBox::rowBounds (int index, int boxWidth) noexcept
{
    // Rows are 38 px high at a 42 px pitch, so 4 px separate them; index 2 starts at y = 112.
    return { 6, 28 + 42 * index, juce::jmax (0, boxWidth - 12), 38 };
}

void ChannelGroupBox::resized()
{
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i] != nullptr)
            buttons[i]->setBounds (rowBounds ((int) i, getWidth()));
}

void ChannelGroupBox::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();

    g.setColour (Theme::groupBoxFill);
    g.fillRoundedRectangle (juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h), 16.0f);
    g.setColour (Theme::outline.withAlpha ((juce::uint8) 0x99));
    // The half-pixel inset puts the 1 px outline on whole pixels inside the box.
    g.drawRoundedRectangle (juce::Rectangle<float> (0.5f, 0.5f, (float) juce::jmax (0, w - 1), (float) juce::jmax (0, h - 1)),
                            16.0f, 1.0f);

    g.setColour (Theme::bodyText);
    g.setFont (juce::Font (11.5f, juce::Font::bold));
    g.drawText (title, juce::Rectangle<float> (10.0f, 6.0f, (float) (w - 20), 18.0f),
                juce::Justification::centredLeft, true);
}
