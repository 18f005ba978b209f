/*
 * Draws a plain rounded panel with the figure's name in its centre, and supplies a matching height
 * and caption.
 */
#include "guide/manual/ManualFigureStandIn.h"

#include "ui/Theme.h"

namespace ManualFigureStandIn
{
    namespace
    {
        // UTF-8 bytes, so each use decodes them with fromUTF8; the index limits 0 and 7 must
        // follow the number of entries.
        const char* const names[] = { "신호 경로", "작업 순서", "좌석 마이크 위치", "입력 레벨",
                                      "보정 전후", "크로스오버", "거리와 지연", "근접 마이크" };
    }

    int height (int, int width)
    {
        // A width of 800 gives 200; below 480 it stays at 120.
        return juce::jlimit (120, 260, width / 4);
    }

    juce::String caption (int kind)
    {
        return juce::String::fromUTF8 ("그림 ") + juce::String (kind + 1) + " · "
             + juce::String::fromUTF8 (names[juce::jlimit (0, 7, kind)]);
    }

    void draw (juce::Graphics& g, int kind, juce::Rectangle<float> area)
    {
        g.setColour (Theme::controlFill);
        g.fillRoundedRectangle (area, 12.0f);
        g.setColour (Theme::outline);
        // The half-pixel inset keeps the 1 px outline inside the area.
        g.drawRoundedRectangle (area.reduced (0.5f), 12.0f, 1.0f);
        g.setColour (Theme::secondaryText);
        g.setFont (juce::Font (16.0f));
        g.drawText (juce::String::fromUTF8 (names[juce::jlimit (0, 7, kind)]), area.toNearestInt(),
                    juce::Justification::centred, true);
    }
}
