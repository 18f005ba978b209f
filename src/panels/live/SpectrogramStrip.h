#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The scrolling spectrogram under the analyser chart: 240 columns of one frame each
    (about 8 s at the analyser's tick), 96 rows from 20 kHz at the top to 20 Hz at the
    bottom, coloured over the 40 dB below a slowly falling reference maximum. Takes the
    same 480-point frames as the chart; ignores the mouse. */
class SpectrogramStrip : public juce::Component
{
public:
    static constexpr int columns = 240, rows = 96;

    SpectrogramStrip();

    /** Scrolls one pixel left and writes the frame as the newest column; frames of fewer
        than 2 values are ignored. */
    void pushColumn (const std::vector<float>& levels);

    /** The colour of a level @p fraction (0 = 40 dB or more below the reference, 1 = at it). */
    static juce::Colour colourFor (float fraction);

    juce::Rectangle<int> plotArea() const;
    void paint (juce::Graphics&) override;

    juce::Image image;
    float referenceMax = -200.0f;
    int columnCount = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrogramStrip)
};
