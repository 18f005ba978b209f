#pragma once

#include "screen/PanelActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class AudioEngine;

/** A live scrolling spectrogram of the microphone ("spectrogram"): every 50 ms while
    running, the engine's input spectrum at 200 log-spaced frequencies (20 kHz at the top,
    20 Hz at the bottom) becomes the newest column of a 480 × 200 image, coloured against
    an automatic range that jumps up to a louder maximum and sinks 1 dB a second. The
    colours are relative loudness. A pink-noise switch plays the engine's generator. */
class SpectrogramPanel : public juce::Component,
                         public juce::Timer,
                         public PanelActivity
{
public:
    static constexpr int imageWidth = 480, imageHeight = 200;
    static constexpr float rangeDb = 70.0f, emptyCeilingDb = -60.0f, sinkPerStepDb = 0.05f;

    explicit SpectrogramPanel (AudioEngine& engine);
    ~SpectrogramPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void stopActivity() override;

    void start();
    void togglePinkNoise();
    void clearImage();
    /** One column from a dB spectrum whose bins are @p binWidthHz apart. */
    void addColumn (const std::vector<float>& spectrum, double binWidthHz);

    /** The five-stop heat scale for a level from 0 (floor) to 1 (ceiling). */
    static juce::Colour heatColour (float t) noexcept;
    /** Frequency shown by image row @p row: 20 · 1000^(1 − row/199) Hz. */
    static double rowFrequency (int row) noexcept;
    /** Where the image is drawn inside @p bounds (the panel's size), labels excluded. */
    static juce::Rectangle<int> imageArea (juce::Rectangle<int> bounds);

    //==============================================================================
    AudioEngine& engine;
    juce::Image image { juce::Image::RGB, imageWidth, imageHeight, true };
    float ceilingDb = emptyCeilingDb;
    juce::TextButton startButton, stopButton, clearButton, pinkButton;
    juce::Label statusLabel, noteLabel;
    bool running = false;
    bool pinkNoiseOn = false;

private:
    void enterStopped();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrogramPanel)
};
