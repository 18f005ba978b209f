/*
 * Keeps the spectrogram as a small image with one pixel per frame and row, which paint stretches
 * over the plot area. pushColumn updates the falling reference maximum, shifts the image left,
 * colours the freed right-hand column and asks for a repaint. The history exists only as colours,
 * so a later change of the reference leaves older columns as they were drawn.
 */
#include "panels/live/SpectrogramStrip.h"

#include "ui/CardPaint.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

SpectrogramStrip::SpectrogramStrip()
    : image (juce::Image::RGB, columns, rows, true)
{
    image.clear (image.getBounds(), Theme::plotFill);
    setInterceptsMouseClicks (false, false);
}

juce::Colour SpectrogramStrip::colourFor (float h)
{
    // Hue runs from 200 degrees at h = 0 to 35 at h = 1, while lightness rises from 0.06 to 0.56.
    return juce::Colour::fromHSL ((200.0f - 165.0f * h) / 360.0f, 0.85f, 0.06f + 0.5f * h, 1.0f);
}

void SpectrogramStrip::pushColumn (const std::vector<float>& levels)
{
    const int n = (int) levels.size();
    if (n < 2)
        return;

    float m = -200.0f;
    for (auto v : levels)
        m = std::max (m, v);
    // A louder frame raises the reference at once; otherwise it sinks 0.2 dB per column, so 10 dB
    // takes 50 columns.
    referenceMax = std::max (referenceMax - 0.2f, m);

    if (image.isValid())
    {
        // One column less than the image: columns 1 to 239 move to 0 to 238 and the last is
        // rewritten below.
        const int w = std::min (image.getWidth(), columns) - 1, h = std::min (image.getHeight(), rows);
        if (w > 0 && h > 0)
            image.moveImageSection (0, 0, 1, 0, w, h);

        for (int r = 0; r < rows; ++r)
        {
            // Row 0 takes the last value and row 95 the first. With 480 values, row 47 reads index
            // 242.
            const auto k = juce::jlimit (0, n - 1, (int) std::round ((1.0 - r / 95.0) * (n - 1)));
            // A level 10 dB below the reference gives 30 / 40 = 0.75.
            const float v = juce::jlimit (0.0f, 1.0f, (levels[(size_t) k] - (referenceMax - 40.0f)) / 40.0f);
            if (image.getWidth() > columns - 1 && r < image.getHeight())
                image.setPixelAt (columns - 1, r, colourFor (v));
        }
    }

    ++columnCount;
    repaint();
}

juce::Rectangle<int> SpectrogramStrip::plotArea() const
{
    // The left 48 px hold the frequency labels and the top 32 px the title; the clamps keep a tiny
    // component from yielding negative sizes.
    return { 48, 32, std::max (std::max (getWidth() - 48, 0) - 14, 0), std::max (std::max (getHeight() - 32, 0) - 10, 0) };
}

void SpectrogramStrip::paint (juce::Graphics& g)
{
    paintCard (g, getLocalBounds().toFloat(), Theme::cardFill, Theme::disabledOutline);

    g.setColour (Theme::valueText);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawText (juce::String::fromUTF8 ("스펙트로그램"), 16, 8, 120, 18, juce::Justification::centredLeft, false);
    g.setColour (Theme::secondaryText);
    g.setFont (juce::Font (12.0f));
    g.drawText (juce::String::fromUTF8 ("지난 8초 · 오른쪽이 지금"), 120, 8, 260, 18, juce::Justification::centredLeft, false);

    const auto plot = plotArea();
    {
        juce::Graphics::ScopedSaveState state (g);
        juce::Path clip;
        clip.addRoundedRectangle (plot.toFloat(), 6.0f);
        g.reduceClipRegion (clip);
        g.drawImage (image, plot.toFloat(), juce::RectanglePlacement::stretchToFit);
    }

    g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 10.5f, juce::Font::plain));
    const float lo = std::log10 (20.0f), hi = std::log10 (20000.0f);
    const std::pair<float, const char*> labels[] { { 100.0f, "100" }, { 1000.0f, "1k" }, { 10000.0f, "10k" } };
    for (const auto& [f, text] : labels)
    {
        // Places the label on a log axis: 1 kHz lies about 0.566 of the height above the bottom.
        // The final 7 px are half the label's height, centring it on its frequency.
        const float y = 32.0f + (float) plot.getHeight() - (std::log10 (f) - lo) / (hi - lo) * (float) plot.getHeight() - 7.0f;
        g.drawText (text, juce::Rectangle<float> (4.0f, y, 38.0f, 14.0f), juce::Justification::centredRight, false);
    }

    if (columnCount == 0)
    {
        g.setFont (juce::Font (13.0f));
        g.drawText (juce::String::fromUTF8 ("측정을 시작하면 시간에 따른 변화가 흐릅니다"), plot, juce::Justification::centred, true);
    }
}
