#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The arithmetic of the distance-to-delay calculator: delays that make every channel
    arrive with a reference channel, their texts and colours, and the CSV table. */
namespace DelayCalc
{
    /** Speed of sound in metres per millisecond at @p celsius: (0.606 T + 331.3) / 1000. */
    float speedMetresPerMs (float celsius);

    /** "343.42" at 20 °C: the speed in m/s in the general form. */
    juce::String speedText (float celsius);

    /** The row of @p chosen when it is a row index, else the farthest row (the first on
        ties); -1 without rows. */
    int referenceRow (const std::vector<float>& distancesCm, int chosen);

    /** Delay in ms to add to each row so it arrives with the reference row. */
    std::vector<float> delaysMs (const std::vector<float>& distancesCm, int reference, float celsius);

    /** False when the reference is nearer than the farthest row by more than 0.01 cm:
        the others would need negative delays. */
    bool referenceIsFarthest (const std::vector<float>& distancesCm, int reference);

    /** "350 cm  |  추가 +2.04 ms", with "  (기준)" on the reference row. */
    juce::String rowText (float distanceCm, float delayMs, bool isReference);

    /** Green below 0.5 ms, orange below 3 ms, red from 3 ms (by magnitude). */
    juce::Colour rowColour (float delayMs);

    struct TableRow
    {
        juce::String name;
        float distanceCm = 0.0f;
        float delayMs = 0.0f;
    };

    /** "Channel,Distance(cm),DelayToAdd(ms)" and one line per row, "\n" after each; a
        name holding a comma, a quote or a line break is quoted with its quotes doubled. */
    juce::String csvTable (const std::vector<TableRow>& rows);

    /** One CSV field: as it is, or quoted when it must be. */
    juce::String csvField (const juce::String& text);
}
