/*
 * Paints a 270-degree gauge arc that follows an animated value. setValue and clear store what to
 * show and pass the new target to moveTo, which restarts the ticker. On each tick the ticker
 * advances smoothed, repaints, and reports whether there is still movement. paint reads
 * smoothed.current, so the arc may lag behind the text, which changes at once.
 */
#include "ui/QualityGauge.h"

QualityGauge::QualityGauge()
    : ticker (*this, [this] (double dt) {
          const bool moving = smoothed.step (dt);
          repaint();
          return moving;
      })
{
    setInterceptsMouseClicks (false, false);
}

void QualityGauge::moveTo (float fraction)
{
    smoothed.setTarget (fraction, isShowing());
    ticker.restart();
    repaint();
}

void QualityGauge::setValue (float fraction, const juce::String& valueText, juce::Colour valueColour)
{
    hasValue = true;
    text = valueText;
    colour = valueColour;
    moveTo (juce::jlimit (0.0f, 1.0f, fraction));
}

void QualityGauge::clear()
{
    // paint skips the coloured arc as soon as this is false, so the arc disappears at once while
    // smoothed still runs down to zero.
    hasValue = false;
    text = "-";
    moveTo (0.0f);
}

void QualityGauge::setCaption (const juce::String& newCaption)
{
    caption = newCaption;
    repaint();
}

void QualityGauge::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const float b = juce::jmax (h - 18.0f, 0.0f);
    // The 6 pixels leave room for the glow, whose stroke reaches 3 pixels beyond the ring on each
    // side. At 100 by 118, b is 100 and d is 94, so the glow's outer radius is 47 + 3, exactly
    // half of b.
    const float d = juce::jmin (b, w) - 6.0f;
    if (d <= 10.0f)
        return;

    const float x0 = w / 2.0f - d / 2.0f, y0 = b / 2.0f - d / 2.0f;
    const float cx = w / 2.0f, cy = b / 2.0f;
    const float s = juce::jmax (d * 0.11f, 6.0f);
    const float r = (d - s) / 2.0f;
    // JUCE measures these angles clockwise from the top: 225 is the lower left and 495, a full
    // turn past 135, the lower right. A value of 0.5 ends at 225 + 135 = 360, the top.
    const float start = juce::degreesToRadians (225.0f);

    const auto arc = [&] (float to, float width, juce::Colour c) {
        juce::Path p;
        p.addCentredArc (cx, cy, r, r, 0.0f, start, to, true);
        g.setColour (c);
        g.strokePath (p, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    arc (juce::degreesToRadians (495.0f), s, Theme::track);

    // The stroke has rounded ends, so even an arc of almost no length would show as a dot.
    if (hasValue && smoothed.current > 0.002f)
    {
        const float end = start + smoothed.current * juce::degreesToRadians (270.0f);
        arc (end, s + 6.0f, colour.withAlpha ((juce::uint8) 0x38));
        arc (end, s, colour);
    }

    g.setColour (hasValue ? Theme::valueText : Theme::secondaryText);
    g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), juce::jlimit (12.0f, 24.0f, d * 0.22f), juce::Font::bold));
    const auto textBox = juce::Rectangle<float> (x0 + s + 2.0f, y0 + s + 2.0f, juce::jmax (d - 2.0f * s - 4.0f, 0.0f),
                                                 juce::jmax (d - 2.0f * s - 4.0f, 0.0f)).toNearestInt();
    g.drawFittedText (text, textBox, juce::Justification::centred, 1);

    const int c = juce::jmin (getHeight(), 18);
    g.setColour (Theme::bodyText);
    g.setFont (juce::Font (12.0f));
    g.drawFittedText (caption, 0, getHeight() - c, getWidth(), c, juce::Justification::centred, 1);
}
