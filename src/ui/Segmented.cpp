/*
 * Builds a row of toggle buttons from a list of texts and keeps one index as the selection. A
 * click goes through setSelected with notify true, which updates the buttons and calls onChange;
 * setOptions uses the same method silently. idealWidth and resized both measure texts with
 * optionWidth, so the buttons share the available width in the proportions of their ideal widths.
 */
#include "ui/Segmented.h"

#include "ui/Theme.h"

#include <cmath>

Segmented::Segmented() = default;

float Segmented::optionWidth (const juce::String& text)
{
    return juce::Font (13.0f).getStringWidthFloat (text) + 22.0f;
}

void Segmented::setOptions (const juce::StringArray& options)
{
    // The array owns the buttons, so this deletes the old ones. The click handlers below capture
    // positions that match the new list.
    buttons.clear();
    for (int i = 0; i < options.size(); ++i)
    {
        auto* button = buttons.add (new juce::TextButton (options[i]));
        button->setColour (juce::TextButton::buttonColourId, Theme::transparent);
        button->setColour (juce::TextButton::buttonOnColourId, Theme::track);
        button->setColour (juce::TextButton::textColourOffId, Theme::bodyText);
        button->setColour (juce::TextButton::textColourOnId, Theme::valueText);
        button->onClick = [this, i] { setSelected (i, true); };
        addAndMakeVisible (button);
    }

    // Keeps the old selection where possible: index 3 with two new options becomes 1, and an empty
    // list gives 0.
    setSelected (buttons.isEmpty() ? 0 : juce::jlimit (0, buttons.size() - 1, selected), false);
    resized();
}

// onChange also runs when the option already selected is clicked, since the old index is not
// compared.
void Segmented::setSelected (int index, bool notify)
{
    selected = index;
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setToggleState (i == index, juce::dontSendNotification);
    repaint();
    if (notify && onChange)
        onChange (index);
}

int Segmented::idealWidth() const
{
    float total = 6.0f;
    for (auto* button : buttons)
        total += optionWidth (button->getButtonText());
    return (int) std::ceil (total);
}

void Segmented::resized()
{
    if (buttons.isEmpty())
        return;

    const float innerWidth = (float) juce::jmax (getWidth() - 6, 0);
    const int innerHeight = juce::jmax (getHeight() - 6, 0);
    const float total = (float) juce::jmax (idealWidth() - 6, 1);

    float x = 3.0f;
    for (auto* button : buttons)
    {
        // Ideal widths of 50 and 70 in 240 inner pixels become 100 and 140. x adds up the
        // unrounded widths, so rounding errors do not build up along the row.
        const float width = innerWidth * optionWidth (button->getButtonText()) / total;
        button->setBounds (juce::roundToInt (x), 3, juce::roundToInt (width), innerHeight);
        x += width;
    }
}

void Segmented::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (Theme::cardFill);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 10.0f);
    g.setColour (Theme::disabledOutline);
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 10.0f, 1.0f);
}
