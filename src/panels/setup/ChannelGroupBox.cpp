#include "panels/setup/ChannelGroupBox.h"

#include "ui/Theme.h"

ChannelBtn::ChannelBtn (const juce::String& channelId, const juce::String& channelName, juce::uint32 channelColour,
                        const juce::String& band)
    : id (channelId), name (channelName), bandLabel (band), colour (channelColour)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ChannelBtn::mouseDown (const juce::MouseEvent&)
{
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

    // A row narrower than 98 px has no room for the name; band label and badge keep
    // their places at the right edge.
    if (w - 98 > 0)
    {
        g.setColour (on ? Theme::channelNameOn : Theme::channelNameOff);
        g.setFont (juce::Font (13.0f, on ? juce::Font::bold : juce::Font::plain));
        g.drawText (name, juce::Rectangle<float> (28.0f, 0.0f, (float) (w - 98), (float) h),
                    juce::Justification::centredLeft, true);
    }

    if (bandLabel.isNotEmpty())
    {
        g.setColour (Theme::channelBandText);
        g.setFont (juce::Font (10.0f));
        g.drawText (bandLabel, juce::Rectangle<float> ((float) (w - 68), 0.0f, 62.0f, (float) h),
                    juce::Justification::centredRight, true);
    }

    if (on)
    {
        const juce::Rectangle<float> badge ((float) (w - 98), (float) ((h - 16) / 2), 26.0f, 16.0f);
        g.setColour (channelColour);
        g.fillRoundedRectangle (badge, 8.0f);
        g.setColour (Theme::black);
        g.setFont (juce::Font (9.0f, juce::Font::bold));
        g.drawText (juce::String::fromUTF8 ("켜짐"), badge, juce::Justification::centred, true);
    }
}

//==============================================================================
ChannelGroupBox::ChannelGroupBox (const ChannelGroupDef& group)
    : title (group.name)
{
}

void ChannelGroupBox::addButton (ChannelBtn* button)
{
    buttons.push_back (button);
    if (button != nullptr)
    {
        addAndMakeVisible (button);
        button->setBounds (rowBounds ((int) buttons.size() - 1, getWidth()));
    }
}

int ChannelGroupBox::preferredHeight() const noexcept
{
    return 36 + 44 * (int) buttons.size();
}

juce::Rectangle<int> ChannelGroupBox::rowBounds (int index, int boxWidth) noexcept
{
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
    g.drawRoundedRectangle (juce::Rectangle<float> (0.5f, 0.5f, (float) juce::jmax (0, w - 1), (float) juce::jmax (0, h - 1)),
                            16.0f, 1.0f);

    g.setColour (Theme::bodyText);
    g.setFont (juce::Font (11.5f, juce::Font::bold));
    g.drawText (title, juce::Rectangle<float> (10.0f, 6.0f, (float) (w - 20), 18.0f),
                juce::Justification::centredLeft, true);
}
