#pragma once

#include "ui/ChartZoom.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <map>
#include <vector>

enum class SMChartType { impulse = 0, magnitude, phase, coherence, groupDelay, spectrum, spectrogram };

/** One chart pane of the sound meter: the live curve of its type and saved curves by
    name, or a scrolling spectrogram of the input. It keeps, maps and draws what the panel
    hands it; it measures nothing. */
class SMChart : public juce::Component
{
public:
    struct Trace
    {
        std::vector<float> values;
        double sampleRate = 48000.0;
        float delayMs = 0.0f;
        float peakIndex = 0.0f;
        juce::uint32 colour = 0;
        juce::String name;
        bool visible = true;
        bool timeAligned = false;
    };

    /** Saved curves in byte-wise order of their UTF-8 names. */
    struct ByteOrder
    {
        bool operator() (const juce::String& a, const juce::String& b) const
        {
            return std::strcmp (a.toRawUTF8(), b.toRawUTF8()) < 0;
        }
    };

    static constexpr int maxSpectrogramRows = 512;
    static constexpr int titleHeight = 26, leftMargin = 44;

    explicit SMChart (SMChartType type);

    SMChartType getType() const noexcept { return type; }
    void setType (SMChartType newType);

    void setLive (const Trace& trace);
    void setLiveVisible (bool shouldShow);
    void setTrace (const juce::String& name, const Trace& trace);
    void removeTrace (const juce::String& name);
    void renameTrace (const juce::String& oldName, const juce::String& newName);
    void setTraceColour (const juce::String& name, juce::uint32 colour);
    void setTraceVisible (const juce::String& name, bool shouldShow);
    void setReferenceDelay (float ms);

    /** A dB spectrum of count bins from 0 Hz to half of @p sampleRate, reduced to the
        log bands of the spectrogram. */
    void pushSpectrogramRow (const std::vector<float>& spectrumDb, double sampleRate);
    static juce::Colour spectrogramColour (float level);
    /** Bands of the spectrogram rows: 24 a octave over 20 Hz … 20 kHz. */
    static int spectrogramBandCount() noexcept;

    /** Where the spectrogram's colour bar and its two level labels go: inside the plot,
        left of the zoom buttons, each label box as wide as its text in @p font. */
    struct SpectrogramLegend { juce::Rectangle<int> bar, top, bottom; };
    static SpectrogramLegend spectrogramLegend (juce::Rectangle<int> plot, const juce::Font& font,
                                                const juce::String& topText, const juce::String& bottomText);
    static constexpr float legendFontHeight = 9.0f;

    void resetView();
    void clampView();
    void zoomX (float factor);
    void zoomY (float factor);
    juce::Rectangle<int> plotArea() const;
    float xToScreen (float value, juce::Rectangle<float> plot) const;
    float yToScreen (float value, juce::Rectangle<float> plot) const;
    /** The grid values of the vertical axis: from yMin in the type's step. */
    std::vector<float> valueGrid() const;
    /** One value per pixel column of a curve over the current view, as drawn. */
    std::vector<float> sampleTrace (const Trace& trace, int columns) const;
    /** The arrival marker's label of a time-aligned impulse. */
    juce::String arrivalLabel (const Trace& trace, juce::Colour& colour) const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    juce::ComboBox typeBox;
    SMChartType type;
    float referenceDelayMs = -1.0f;
    Trace live;
    bool hasLive = false, liveShown = true;
    std::map<juce::String, Trace, ByteOrder> saved;
    float xMin = 20.0f, xMax = 20000.0f, yMin = -80.0f, yMax = 15.0f;
    bool dragging = false;
    float pressX = 0.0f, pressY = 0.0f;
    float xMin0 = 0.0f, xMax0 = 0.0f, yMin0 = 0.0f, yMax0 = 0.0f;
    ChartZoom chartZoom;
    std::deque<std::vector<float>> history;
    int bandsPerOctave = 24;

private:
    bool isImpulse() const noexcept { return type == SMChartType::impulse; }
    void drawTrace (juce::Graphics&, const Trace&, juce::Rectangle<float> plot, juce::Colour, float thickness);
    void paintSpectrogram (juce::Graphics&, juce::Rectangle<int> plot);
    void paintGrid (juce::Graphics&, juce::Rectangle<float> plot);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SMChart)
};
