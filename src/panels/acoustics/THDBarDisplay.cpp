/*
 * Draws a distortion result as coloured bars with a percentage above each and the total at the
 * top, or a prompt while there are no bars. setResult stores a copy of the figures and asks for a
 * repaint, and paint works from that copy alone. The exact title "IMD" selects the intermodulation
 * wording; other titles get the harmonic one.
 */
#include "panels/acoustics/THDBarDisplay.h"

#include "ui/Theme.h"

void THDBarDisplay::setResult (const std::vector<Bar>& newBars, float newTotalPct, const juce::String& newTitle,
                               const juce::String& newPrefix)
{
    bars = newBars;
    totalPct = newTotalPct;
    title = newTitle;
    prefix = newPrefix;
    // The title keeps the technical term; the tooltip says it in Korean.
    setTooltip (juce::String::fromUTF8 (title == "IMD" ? "IMD: 상호변조 왜율 (SMPTE)   ·   IM2…: 각 상호변조 성분의 크기"
                                                       : "THD: 전고조파 왜율   ·   H2…: 각 차수 고조파의 크기"));
    repaint();
}

float THDBarDisplay::barHeight (float levelDb, float plotHeight)
{
    // The level is clamped first. With a 200 px plot, -20 dB gives 200 * 60/80 * 0.85 = 127.5 px.
    return std::max (2.0f, plotHeight * ((juce::jlimit (-80.0f, 0.0f, levelDb) + 80.0f) / 80.0f) * 0.85f);
}

void THDBarDisplay::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (Theme::plotFill);

    if (bars.empty())
    {
        g.setColour (Theme::secondaryText);
        g.drawText (juce::String::fromUTF8 ("시작을 누르면 측정합니다: ")
                        + juce::String::fromUTF8 (title == "IMD" ? "상호변조 성분" : "고조파"),
                    getLocalBounds(), juce::Justification::centred, true);
        return;
    }

    {
        const float W = (float) std::max (0, w - 16), H = (float) std::max (0, h - 16);
        // Title strip, label strip and plot share the height inside an 8 px margin, and the min
        // calls keep them from going negative. A height of 216 gives T = 24, L = 16, P = 160.
        const float T = std::min (H, 24.0f), L = std::min (H - T, 16.0f), P = H - T - L;
        const float baseline = 8.0f + T + P;
        const int n = (int) bars.size();

        for (int m = 0; m < n; ++m)
        {
            const auto& bar = bars[(size_t) m];
            // Centres divide the width into n + 1 equal steps. With W = 200 and four bars they lie
            // 40 px apart, and each bar is 26 px wide.
            const float x = 8.0f + W * (float) (m + 1) / (float) (n + 1);
            const float width = 0.65f * W / (float) (n + 1);
            const float height = barHeight (bar.levelDb, P);
            const auto colour = Theme::componentBars[m % 9];

            g.setColour (colour);
            g.fillRect (x - width / 2.0f, baseline - height, width, height);

            g.setColour (Theme::secondaryText);
            g.setFont (9.0f);
            g.drawText (prefix + juce::String (bar.order), juce::Rectangle<float> ((float) (int) x - 16.0f, baseline, 32.0f, L),
                        juce::Justification::centred, false);

            g.setColour (colour);
            g.setFont (Theme::smallestText);
            // A full bar leaves 15 % of the plot free, which is under the 12 px of this text once
            // P is below 80. The limit then keeps it out of the title strip.
            const int y = (int) std::max (T + 8.0f, baseline - height - 12.0f);
            g.drawText (juce::String (bar.percent, 2) + "%", (int) x - 18, y, 36, 12, juce::Justification::centred, false);
        }

        g.setColour (Theme::accent);
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        g.drawText (title + " = " + juce::String (totalPct, 3) + "%", juce::Rectangle<float> (12.0f, 8.0f, 240.0f, T),
                    juce::Justification::centredLeft, true);
    }

    g.setColour (Theme::outline.withAlpha ((juce::uint8) 0x99));
    g.drawRect (1, 1, std::max (0, w - 2), std::max (0, h - 2), 1);
}
