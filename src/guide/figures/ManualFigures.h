#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The explanatory pictures of the manual and the AUTO guide, drawn with vector graphics
    from fixed numbers and texts. Stateless; message thread only. */
namespace ManualFigures
{
    enum class Kind : int
    {
        signalPath = 0,
        workOrder = 1,
        seatMic = 2,
        inputLevel = 3,
        beforeAfter = 4,
        crossover = 5,
        delayFromDistance = 6,
        nearFieldMic = 7,
        channelCentre = 8
    };

    constexpr int numKinds = 9;

    /** Height for a width (clamped to 520 … 1100 for the rule); 200 for an unknown kind. */
    int height (int kind, int width);

    /** Caption under the figure; empty for an unknown kind. */
    juce::String caption (int kind);

    /** Draws the figure into exactly @p area; nothing for an unknown kind. */
    void draw (juce::Graphics& g, int kind, juce::Rectangle<int> area);

    //==============================================================================
    // Painters and shared elements.
    void drawPanel (juce::Graphics& g, juce::Rectangle<int> area);
    void drawBox (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& title, juce::Colour accent,
                  const juce::String& subtitle, float fontSize);
    void drawArrow (juce::Graphics& g, juce::Point<float> start, juce::Point<float> tip, juce::Colour colour, float thickness);
    void drawNote (juce::Graphics& g, juce::Rectangle<int> box, const juce::String& text, juce::Colour colour,
                   juce::Justification justification, float fontSize);

    void drawSignalPath (juce::Graphics& g, juce::Rectangle<int> area);
    void drawWorkOrder (juce::Graphics& g, juce::Rectangle<int> area);
    void drawSeatMic (juce::Graphics& g, juce::Rectangle<int> area);
    void drawInputLevel (juce::Graphics& g, juce::Rectangle<int> area);
    void drawBeforeAfter (juce::Graphics& g, juce::Rectangle<int> area);
    void drawCrossover (juce::Graphics& g, juce::Rectangle<int> area);
    void drawDelayFromDistance (juce::Graphics& g, juce::Rectangle<int> area);
    void drawNearFieldMic (juce::Graphics& g, juce::Rectangle<int> area);
    void drawChannelCentre (juce::Graphics& g, juce::Rectangle<int> area);

    /** A chart's rectangle and level range. */
    struct ChartArea
    {
        float x = 0, y = 0, width = 0, height = 0;
        float dbTop = 0, dbBottom = 0;
    };

    /** Log axis 20 Hz … 20 kHz; outside frequencies at the edges. */
    float xForFrequency (const ChartArea& a, float f);

    /** Levels outside the range are drawn on the edges. */
    float yForDb (const ChartArea& a, float db);

    /** Input-level bar position of a level from -60 to 0 dBFS. */
    float xForDbfs (float left, float width, float dbfs);

    /** The response curves of the before/after figure and the crossover figure. */
    float targetTilt (float f);
    float beforeCorrection (float f, int i);
    float afterCorrection (float f, int i);
    float lowPassLr24 (float f, float fc);
    float highPassLr24 (float f, float fc);
}
