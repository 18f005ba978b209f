/*
 * Draws a titled card whose help text sits in a viewport and scrolls when it is taller than the
 * room left. setContent stores new text and runs resized, which measures it through bodyHeight and
 * sizes the body; the body's own paint then lays out the same makeBodyText at that width. While
 * the card is hidden this layout is put off until visibilityChanged.
 */
#include "app/MenuInfoPanel.h"

#include "ui/Theme.h"

#include "screen/MenuInfo.h"

#include <cmath>

MenuInfoPanel::MenuInfoPanel()
{
    // The body is a member, so the viewport must not delete it.
    viewport.setViewedComponent (&body, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (10);
    auto& bar = viewport.getVerticalScrollBar();
    bar.setColour (juce::ScrollBar::thumbColourId, Theme::secondaryText);
    bar.setColour (juce::ScrollBar::trackColourId, Theme::controlFill);
    addAndMakeVisible (viewport);
    setInterceptsMouseClicks (false, false);
}

juce::AttributedString MenuInfoPanel::makeBodyText (const juce::String& text)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::topLeft);
    s.setWordWrap (juce::AttributedString::byWord);
    s.setLineSpacing (8.0f);
    s.append (text, juce::Font (17.5f, juce::Font::plain), Theme::bodyText);
    return s;
}

int MenuInfoPanel::bodyHeight (int width) const
{
    // Raised before the lookup, so all widths under 40 share one cached height.
    width = juce::jmax (width, 40);
    if (const auto known = heights.find (width); known != heights.end())
        return known->second;
    juce::TextLayout layout;
    layout.createLayout (makeBodyText (body.text), (float) width);
    return heights[width] = (int) std::ceil (layout.getHeight());
}

int MenuInfoPanel::preferredHeight (int width) const
{
    // Mirrors resized: 32 is its two side margins, 60 its 46 px header plus 14 px bottom margin. A
    // text 100 px high asks for 160, which leaves a viewport of exactly 100 and no scrolling;
    // change both together.
    return bodyHeight (juce::jmax (width - 32, 40)) + 60;
}

void MenuInfoPanel::setContent (const juce::String& newTitle, const juce::String& text)
{
    title = newTitle;
    // Compared before the old text is overwritten, and cleared before resized asks for heights
    // again. A new title alone keeps the cache.
    if (text != body.text)
        heights.clear();
    body.text = text;
    viewport.setViewPosition (0, 0);
    resized();
    body.repaint();
    repaint();
}

void MenuInfoPanel::showKey (const juce::String& key)
{
    if (const auto* row = MenuInfo::find (key))
        setContent (row->title, row->description);
    else
        setContent (key, {});
}

void MenuInfoPanel::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour (Theme::cardFill.withAlpha ((juce::uint8) 0xf5));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 16.0f);
    g.setColour (Theme::accent.withAlpha ((juce::uint8) 0x80));
    // Inset by half a pixel so the 1 px stroke lies wholly inside the card.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 16.0f, 1.0f);
    g.setColour (Theme::accent);
    g.setFont (juce::Font (19.0f, juce::Font::bold));
    g.drawText (title, juce::Rectangle<int> (16, 12, juce::jmax (getWidth() - 32, 0), juce::jmin (juce::jmax (getHeight() - 24, 0), 28)),
                juce::Justification::topLeft, true);
}

void MenuInfoPanel::visibilityChanged()
{
    if (isVisible() && layoutPending)
        resized();
}

void MenuInfoPanel::resized()
{
    // Also reached from setContent with the size unchanged, so the flag records new text as well
    // as a new size.
    layoutPending = ! isVisible();
    if (layoutPending)
        return;

    const int w = getWidth(), h = juce::jmax (getHeight(), 0);
    const int headerH = juce::jmin (h, 46);
    const int rest = h - headerH;
    // The bottom margin gives way first: a card 50 px high has 4 px under its header, and the
    // viewport gets 0.
    const int viewportH = rest - juce::jmin (rest, 14);
    viewport.setBounds (16, headerH, juce::jmax (w - 32, 0), viewportH);

    int bodyW = juce::jmax (w - 32, 0);
    int bodyH = bodyHeight (bodyW);
    // Decided at the full width first. Only a text that overflows is measured again 10 px
    // narrower, the thickness of the scroll bar: a 400 px card goes from 368 to 358.
    scrolling = bodyH > viewportH;
    if (scrolling)
    {
        // Leave room for the scroll bar.
        bodyW = juce::jmax (w - 42, 40);
        bodyH = bodyHeight (bodyW);
    }
    body.setBounds (0, 0, bodyW, bodyH);

    // The card never takes clicks; its scroll bar does, but only while it is needed.
    setInterceptsMouseClicks (false, scrolling);
}

void MenuInfoPanel::BodyView::paint (juce::Graphics& g)
{
    juce::TextLayout layout;
    // Must wrap at the width resized measured, or the text would not match the body's height.
    layout.createLayout (makeBodyText (text), (float) getWidth());
    layout.draw (g, getLocalBounds().toFloat());
}
