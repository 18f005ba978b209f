/*
 * Paints a button whose background comes from the look-and-feel and whose icon and text are placed
 * here as one centred group. paintButton picks the colour and sets it on the graphics context, and
 * drawIcon draws with whatever colour is set there. The icon is read afresh on each paint, so
 * changing it needs only a repaint.
 */
#include "ui/IconButton.h"

#include <cmath>

IconButton::IconButton (const juce::String& buttonText, int iconKind)
    : juce::TextButton (buttonText), icon (iconKind)
{
}

void IconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    getLookAndFeel().drawButtonBackground (g, *this, findColour (buttonColourId), highlighted, down);

    auto colour = findColour (getToggleState() ? textColourOnId : textColourOffId);
    const auto* parent = getParentComponent();
    if (! isEnabled() || (parent != nullptr && ! parent->isEnabled()))
        colour = colour.withAlpha ((juce::uint8) 0x73);

    const juce::Font font (15.0f, juce::Font::bold);
    const float textWidth = font.getStringWidthFloat (getButtonText());
    const auto h = (float) getHeight();
    const bool withIcon = icon != none;
    // The 28 pixels are an 18 pixel icon cell and a 10 pixel gap. With a width of 120 and text 40
    // wide, x is 60 - 34 = 26, the text starts at 54 and ends at 94, leaving 26 on both sides.
    float x = (float) getWidth() / 2.0f - (withIcon ? textWidth + 28.0f : textWidth) / 2.0f;

    g.setColour (colour);
    if (withIcon)
    {
        drawIcon (g, icon, x, h);
        x += 28.0f;
    }

    g.setFont (font);
    // The 2 extra pixels give the measured width some slack, so rounding does not cut the last
    // letter.
    g.drawText (getButtonText(), juce::Rectangle<float> (x, 0.0f, textWidth + 2.0f, h),
                juce::Justification::centredLeft, false);
}

void IconButton::drawIcon (juce::Graphics& g, int kind, float x, float h)
{
    const float cx = x + 9.0f, cy = h / 2.0f;
    const juce::PathStrokeType stroke (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path p;

    switch (kind)
    {
        case reset:
        {
            // The arc runs clockwise from -60 to 230 degrees, leaving a 70 degree gap; the arrow
            // head sits at its start, so the arrow points anticlockwise.
            const float start = juce::degreesToRadians (-60.0f);
            p.addCentredArc (cx, cy, 7.0f, 7.0f, 0.0f, start, juce::degreesToRadians (230.0f), true);
            g.strokePath (p, stroke);
            const float px = cx + 7.0f * std::sin (start), py = cy - 7.0f * std::cos (start);
            juce::Path head;
            head.addTriangle (px - 4.5f, py - 1.5f, px + 1.0f, py - 5.0f, px + 1.5f, py + 1.5f);
            g.fillPath (head);
            break;
        }
        case add:
            p.startNewSubPath (cx - 7.0f, cy);
            p.lineTo (cx + 7.0f, cy);
            p.startNewSubPath (cx, cy - 7.0f);
            p.lineTo (cx, cy + 7.0f);
            g.strokePath (p, stroke);
            break;
        case play:
            p.addTriangle (cx - 5.0f, cy - 7.0f, cx - 5.0f, cy + 7.0f, cx + 7.0f, cy);
            g.strokePath (p, stroke);
            break;
        case stop:
            g.fillRoundedRectangle (x + 3.0f, h / 2.0f - 6.0f, 12.0f, 12.0f, 2.0f);
            break;
        case link:
            p.addRoundedRectangle (-8.0f, -3.5f, 10.0f, 7.0f, 3.5f);
            p.addRoundedRectangle (-2.0f, -3.5f, 10.0f, 7.0f, 3.5f);
            // Both capsules are laid out around the origin, overlapping by 4 pixels, because the
            // rotation turns about the origin; the move to the icon's centre must come after it.
            p.applyTransform (juce::AffineTransform::rotation (juce::degreesToRadians (-45.0f)).translated (cx, cy));
            g.strokePath (p, stroke);
            break;
        default:
            // Icon kinds without a case draw nothing.
            break;
    }
}
