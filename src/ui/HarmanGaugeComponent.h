#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The 0..100 target score as a round gauge: a 270-degree scale in red, amber and green
    zones (open towards the right), a needle, the value and a caption; "--" and "신호 없음"
    while no score is present. */
class HarmanGaugeComponent : public juce::Component
{
public:
    HarmanGaugeComponent();

    void setScore (float newScore);
    /** No score; @p why replaces "신호 없음" where there is a signal but no score to show
        (a reading taken before a change). */
    void clearScore (const juce::String& why = {});

    void paint (juce::Graphics&) override;

    /** Angle (clockwise from twelve o'clock, radians) of a value on the scale. */
    static float angleOf (float value);

    /** Zone colour of a score: green above 70, amber above 40, else red. */
    static juce::Colour zoneColour (float value);

    /** Where the caption ("HARMAN SCORE" or "신호 없음") goes and its font height for a dial of
        radius @p R centred at (cx, cy): 0.13 R, but never below 9 px, so the small dials of the
        live EQ and the channel target stay readable. */
    static juce::Rectangle<float> captionArea (float cx, float cy, float R);
    static float captionFontHeight (float R);
    static constexpr float minCaptionFontHeight = 9.0f;

    /** On a dial too small for a readable caption inside its scale, "HARMAN SCORE" is left
        out (the coloured number says it); "신호 없음" stays, as it carries the state. */
    static bool showsCaption (bool withScore, float R);

    float score = 0.0f;
    bool hasScore = false;
    juce::String noScoreCaption;   // empty: "신호 없음"

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HarmanGaugeComponent)
};
