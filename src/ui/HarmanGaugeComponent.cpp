/*
 * Draws a score as a round dial with coloured zones, ticks, a needle, the rounded number and a
 * caption. setScore and clearScore change the shared state and return early when it is unchanged,
 * otherwise they ask for a repaint; paint then derives the dial's radii from the component's
 * shorter side. The static helpers hold the scale and caption geometry, so a change to angleOf
 * moves bands, ticks, numbers and needle together.
 */
#include "ui/HarmanGaugeComponent.h"

#include "ui/Theme.h"
#include "model/SafeNumbers.h"

#include <cmath>
#include <limits>

namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;
    const juce::Colour red = Theme::bad, amber = Theme::caution, green = Theme::good, dim = Theme::secondaryText;
}

HarmanGaugeComponent::HarmanGaugeComponent() = default;

// hasScore is tested as well as the value because score starts at 0 and keeps its old value after
// clearScore; without that test a first score of 0 would never appear.
void HarmanGaugeComponent::setScore (float newScore)
{
    // Owners hand the score over on every tick: an unchanged one draws nothing new.
    if (hasScore && score == newScore)
        return;
    score = newScore;
    hasScore = true;
    repaint();
}

void HarmanGaugeComponent::clearScore (const juce::String& why)
{
    if (! hasScore && why == noScoreCaption)
        return;
    hasScore = false;
    noScoreCaption = why;
    repaint();
}

// The scale starts at 135 degrees and sweeps 270 clockwise: 0 sits at the lower right, 50 at 270
// degrees (left) and 100 at 405, that is 45 (upper right). Values outside 0 to 100 stop at the
// ends.
float HarmanGaugeComponent::angleOf (float value)
{
    return 3.0f * pi / 4.0f + juce::jlimit (0.0f, 1.0f, value / 100.0f) * 3.0f * pi / 2.0f;
}

// Both limits are exclusive, so exactly 70 is amber and exactly 40 is red. The unrounded value
// decides: 70.4 is green although the dial prints 70.
juce::Colour HarmanGaugeComponent::zoneColour (float value)
{
    return value > 70.0f ? green : value > 40.0f ? amber : red;
}

void HarmanGaugeComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const float cx = w / 2.0f, cy = h / 2.0f;
    // A 200 by 200 component gives R = 68, r = 58.5 (the band's centre line) and t = 9.5. The
    // band's outer edge is r + t / 2 = 0.93 R, just inside the disc.
    const float R = 0.34f * juce::jmin (w, h);
    const float r = 0.86f * R;
    const float t = 0.14f * R;
    const auto at = [&] (float radius, float angle) {
        // Sine gives x and minus cosine gives y because angles run clockwise from the top while y
        // grows downwards.
        return juce::Point<float> (cx + radius * std::sin (angle), cy - radius * std::cos (angle));
    };
    const auto disc = [&] (float radius) {
        return juce::Rectangle<float> (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
    };

    g.setColour (Theme::panelBackground.withAlpha ((juce::uint8) 0x8c));
    g.fillEllipse (disc (R + 8.0f));
    g.setColour (Theme::outline.withAlpha ((juce::uint8) 0x99));
    g.drawEllipse (disc (R + 6.0f), 1.5f);
    g.setColour (Theme::controlFill.withAlpha ((juce::uint8) 0xeb));
    g.fillEllipse (disc (R));

    const juce::uint8 bandAlpha = hasScore ? 217 : 46;
    const struct { float from, to; juce::Colour colour; } zones[] { { 0, 40, red }, { 40, 70, amber }, { 70, 100, green } };
    for (const auto& zone : zones)
    {
        juce::Path arc;
        arc.addCentredArc (cx, cy, r, r, 0.0f, angleOf (zone.from), angleOf (zone.to), true);
        g.setColour (zone.colour.withAlpha (bandAlpha));
        // Butt ends make neighbouring zones meet exactly at 40 and 70; rounded ends would overlap
        // and show darker there, as the colours are translucent.
        g.strokePath (arc, juce::PathStrokeType (t, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    g.setFont (juce::Font (11.0f, juce::Font::bold));
    for (int v = 0; v <= 100; v += 20)
    {
        const float angle = angleOf ((float) v);
        g.setColour (Theme::valueText.withAlpha ((juce::uint8) 0xd9));
        g.drawLine (juce::Line<float> (at (r - t / 2.0f - 2.0f, angle), at (r + t / 2.0f + 5.0f, angle)), 1.8f);
        const auto p = at (r + t / 2.0f + 13.0f, angle);
        g.setColour (dim);
        g.drawText (juce::String (v), (int) p.x - 16, (int) p.y - 8, 32, 16, juce::Justification::centred, false);
    }

    const auto needleColour = zoneColour (score);
    if (hasScore)
    {
        const float angle = angleOf (score);
        juce::Path needle;
        // The half turn puts the needle's short tail on the far side of the centre.
        needle.startNewSubPath (at (0.16f * R, angle + pi));
        needle.lineTo (at (0.78f * R, angle));
        g.setColour (needleColour);
        g.strokePath (needle, juce::PathStrokeType (3.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // The hub goes on after the needle so that it covers the crossing at the centre.
    g.setColour (Theme::valueText.withAlpha ((juce::uint8) (hasScore ? 255 : 89)));
    g.fillEllipse (disc (7.0f));
    g.setColour (hasScore ? needleColour : dim);
    g.fillEllipse (disc (3.5f));

    g.setColour (hasScore ? needleColour : dim);
    // The number is not clamped as the needle is: a score of 104 leaves the needle at 100 but
    // reads 104.
    g.setFont (juce::Font (0.42f * R, juce::Font::bold));
    // Rounded, as every verdict that quotes the score rounds it (79.6 is 80 in both).
    g.drawText (hasScore ? juce::String (SafeNumbers::toInt (std::round (score), std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0)) : juce::String ("--"),
                (int) (cx - R), (int) (cy + 0.12f * R), (int) (2.0f * R), (int) (0.5f * R), juce::Justification::centred, true);

    if (! showsCaption (hasScore, R))
        return;
    g.setColour (hasScore ? dim : amber);
    g.setFont (juce::Font (captionFontHeight (R), juce::Font::bold));
    g.drawFittedText (hasScore ? juce::String ("HARMAN SCORE") : noScoreCaption.isNotEmpty() ? noScoreCaption : juce::String::fromUTF8 ("신호 없음"),
                      captionArea (cx, cy, R).toNearestInt(), juce::Justification::centred, 1);
}

bool HarmanGaugeComponent::showsCaption (bool withScore, float R)
{
    // The limit is R = 9 / 0.13, about 69.2, so with paint's 0.34 factor the score caption needs a
    // shorter side of about 204 pixels.
    return ! withScore || 0.13f * R >= minCaptionFontHeight;
}

float HarmanGaugeComponent::captionFontHeight (float R)
{
    return juce::jmax (0.13f * R, minCaptionFontHeight);
}

juce::Rectangle<float> HarmanGaugeComponent::captionArea (float cx, float cy, float R)
{
    // At least one line of the caption font high; the box keeps its top, so a raised
    // height grows downwards into the dial's open side.
    const float height = juce::jmax (0.2f * R, captionFontHeight (R) + 2.0f);
    // For R = 40 the font is raised from 5.2 to 9, so the height is 11 instead of 8.
    return { std::floor (cx - R), std::floor (cy + 0.56f * R), std::floor (2.0f * R), std::floor (height) };
}
