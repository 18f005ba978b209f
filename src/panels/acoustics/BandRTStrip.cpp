/*
 * Draws one column per octave band, with the T20 in seconds on top, a bar below it and the band's
 * frequency at the foot. setBands replaces the whole set and asks for a repaint, and paint derives
 * everything it shows from bands. Bar heights are relative to the longest valid T20 of the set,
 * while the colours follow fixed limits in seconds.
 */
#include "panels/acoustics/BandRTStrip.h"

#include "ui/Theme.h"

void BandRTStrip::setBands (std::vector<RoomAcoustics::BandDecay> newBands)
{
    bands = std::move (newBands);
    repaint();
}

juce::Colour BandRTStrip::colourFor (float s)
{
    return s < 0.35f ? Theme::shortDecay : (s < 0.6f ? Theme::mediumDecay : Theme::longDecay);
}

juce::String BandRTStrip::bandLabel (float hz)
{
    // Both branches cut off the fraction: 31.5 Hz reads "31" and 2000 Hz reads "2k".
    return hz >= 1000.0f ? juce::String ((int) (hz / 1000.0f)) + "k" : juce::String ((int) hz);
}

void BandRTStrip::paint (juce::Graphics& g)
{
    const float W = (float) std::max (getWidth() - 12, 0), H = (float) std::max (getHeight() - 12, 0);
    g.fillAll (Theme::plotFill);

    const float titleH = std::min (H, 15.0f);
    g.setColour (Theme::bodyText);
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawText (juce::String::fromUTF8 ("옥타브 밴드별 T20 (초)"), juce::Rectangle<float> (6.0f, 6.0f, W, titleH),
                juce::Justification::centredLeft, true);
    const float y0 = 6.0f + titleH, body = H - titleH;

    if (bands.empty())
    {
        g.setColour (Theme::secondaryText);
        g.drawText (juce::String::fromUTF8 ("측정을 시작하면 밴드별 잔향시간이 표시됩니다."), juce::Rectangle<float> (6.0f, y0, W, body),
                    juce::Justification::centred, true);
        return;
    }

    // A full bar stands for the longest valid T20. With 0.2 s and 0.5 s the bars fill 40 % and 100
    // % of barArea. The floor of 0.1 s keeps the division below away from zero when no band is
    // valid or the values are tiny.
    float scale = 0.1f;
    for (const auto& b : bands)
        if (b.t20Valid)
            scale = std::max (scale, b.t20Ms / 1000.0f);

    const float c = W / (float) bands.size();
    // The label row takes its height first, then the value row, and the bars get what is left, so
    // a low strip loses its bars before its text and no height goes negative.
    const float labelH = std::min (body, 13.0f), valueH = std::min (body - labelH, 13.0f), barArea = body - labelH - valueH;
    for (size_t i = 0; i < bands.size(); ++i)
    {
        const auto& b = bands[i];
        const float x = (float) i * c + 6.0f, cw = std::round (c - 3.0f);
        const juce::Rectangle<float> valueRow (x, y0, cw, valueH), labelRow (x, y0 + body - labelH, cw, labelH);
        g.setFont (juce::Font (10.5f, juce::Font::bold));
        if (b.t20Valid)
        {
            const float s = b.t20Ms / 1000.0f;
            // At least 2 px, so that a valid but very short decay still shows a bar.
            const float h = std::max (barArea * juce::jlimit (0.0f, 1.0f, s / scale), 2.0f);
            g.setColour (colourFor (s));
            g.fillRoundedRectangle (x, y0 + valueH + barArea - h, cw, h, 3.0f);
            g.setColour (Theme::valueText);
            g.drawText (juce::String (s, 2), valueRow, juce::Justification::centred, false);
        }
        else
        {
            g.setColour (Theme::secondaryText);
            g.drawText ("-", valueRow, juce::Justification::centred, false);
        }
        g.setColour (Theme::secondaryText);
        g.setFont (juce::Font (9.5f, juce::Font::bold));
        g.drawText (bandLabel (b.centreHz), labelRow, juce::Justification::centred, false);
    }
}
