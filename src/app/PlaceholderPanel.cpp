/*
 * Paints a fixed card from a title and a menu description. The constructor cuts the description
 * down to one paragraph through overviewOf; paint then works down a single rectangle, slicing
 * title, notice and gaps off its top and leaving the rest to that paragraph.
 */
#include "app/PlaceholderPanel.h"

#include "ui/KoreanFonts.h"
#include "ui/Theme.h"

PlaceholderPanel::PlaceholderPanel (juce::String panelKey, juce::String panelTitle, juce::String description)
    : key (std::move (panelKey)), title (std::move (panelTitle)), overview (overviewOf (description))
{
    // Clicks go to whatever lies behind the card.
    setInterceptsMouseClicks (false, false);
}

juce::String PlaceholderPanel::overviewOf (const juce::String& description)
{
    auto lines = juce::StringArray::fromLines (description);
    int start = 0;
    // Blanks may follow the closing bracket but not precede the opening one.
    if (! lines.isEmpty() && lines[0].startsWith ("[") && lines[0].trimEnd().endsWith ("]"))
        start = 1;

    juce::StringArray paragraph;
    for (int i = start; i < lines.size(); ++i)
    {
        // "[A]", "one", "two", "", "three" gives "one two". An empty line straight after the
        // heading gives an empty overview.
        if (lines[i].trim().isEmpty())
            break;
        paragraph.add (lines[i].trim());
    }
    return paragraph.joinIntoString (" ");
}

void PlaceholderPanel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (Theme::cardFill);
    g.fillRoundedRectangle (bounds, 16.0f);
    g.setColour (Theme::outline);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 16.0f, 1.0f);

    auto area = getLocalBounds().reduced (32, 28);
    g.setColour (Theme::valueText);
    g.setFont (juce::Font (KoreanFonts::sansName, 26.0f, juce::Font::bold));
    g.drawFittedText (title, area.removeFromTop (36), juce::Justification::centredLeft, 1);

    area.removeFromTop (8);
    g.setColour (Theme::accent);
    g.setFont (juce::Font (KoreanFonts::sansName, 18.0f, juce::Font::bold));
    g.drawText (juce::String::fromUTF8 ("준비 중"), area.removeFromTop (26), juce::Justification::centredLeft);

    area.removeFromTop (14);
    juce::AttributedString text;
    text.append (overview, juce::Font (KoreanFonts::sansName, 16.0f, juce::Font::plain), Theme::bodyText);
    text.setLineSpacing (6.0f);
    text.setWordWrap (juce::AttributedString::byWord);
    juce::TextLayout layout;
    const auto textArea = area.withWidth (juce::jmin (area.getWidth(), 900));
    layout.createLayout (text, (float) textArea.getWidth());
    // Cuts off text too tall for the card. It limits all later drawing, so it follows the title
    // and notice.
    g.reduceClipRegion (textArea);
    layout.draw (g, textArea.toFloat());
}
