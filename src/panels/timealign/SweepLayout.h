#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where every child of the time-alignment panel goes at a given size: a control row at the
    top, a status row, the card strip at the bottom, the right column (car plan above the
    gauges) and the main card on the left holding the selected view. Bands are taken off the
    sides of what remains, never more than remains. */
namespace SweepLayout
{
    struct Input
    {
        int width = 0, height = 0;
        bool stopVisible = false;
        bool virtualDspVisible = false;  // the simulated car's DSP window can be opened
        int cardsWidth = 0;          // the cards' minimum width at this panel width
        int dspPreferredHeight = 58;
    };

    struct Areas
    {
        juce::Rectangle<int> sequenceButton, stopButton, loopbackButton, lengthChoice, averagingChoice,
                             outputChoice, smoothingChoice, resetButton;
        juce::Rectangle<int> viewButtons[4];
        juce::Rectangle<int> statusLabel, loopbackLabel, activityLabel, virtualDspButton;
        juce::Rectangle<int> cardViewport, cards;
        juce::Rectangle<int> mainCard, planCard, gaugeCard, snrGauge, clarityGauge;
        juce::Rectangle<int> inner;  // the main card's content: lanes and the impulse chart
        juce::Rectangle<int> phaseChoice, magnitudeChart, phaseChart;
        juce::Rectangle<int> offsetLabel, offsetSlider, autoOffsetButton, zeroOffsetButton, referenceChoice,
                             showAllButton, hideAllButton, table, dspTextLabel;
        juce::Rectangle<int> dspCard;
    };

    Areas compute (const Input& input);

    /** The car plan's height that the gauge card makes room for, and the least the gauge
        card keeps for itself. */
    constexpr int minPlanCardHeight = 150, minGaugeCardHeight = 110;

    /** The right column's width: a third of the panel, 300 to 390, no more than the panel. */
    int rightColumnWidth (int width) noexcept;
}
