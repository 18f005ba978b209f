#pragma once

#include "ui/ChartZoom.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <string>
#include <vector>

/** The shared frequency-response chart: log frequency axis, dB axis, six curve slots, a
    dashed target with an optional tolerance band, peak hold of slot 0 and a bar mode.
    Owners push data through the setters and the public members; a setter's change is drawn
    at the window's next frame, and while it is showing the chart looks for changes written
    into those members (an idle chart costs no drawing, a hidden one a look at its parents
    per frame). Wheel zooms (frequency, or level with Ctrl) about the cursor, drag pans,
    double-click returns to the home view. */
class SpectrumDisplay : public juce::Component, private juce::Timer
{
public:
    struct Curve
    {
        std::string name;
        juce::uint32 colour = 0;
        std::vector<float> values;     // dB
        std::vector<float> freqs;      // Hz per value; empty: value k lies at k * sampleRate / (2 N)
        bool visible = true;
        float lineWidth = 2.0f;
        bool fill = false;
        bool lineInBarMode = false;
    };

    static constexpr int numSlots = 6;
    static constexpr float lowestHz = 15.0f, highestHz = 25000.0f, floorDb = -200.0f;

    SpectrumDisplay();
    ~SpectrumDisplay() override;

    void setCurve (int index, const std::vector<float>& values, juce::uint32 colour, const std::string& name,
                   bool fill = false, bool lineInBarMode = false);
    void setCurvePoints (int index, const std::vector<float>& freqs, const std::vector<float>& values,
                         juce::uint32 colour, const std::string& name, bool fill = false, bool lineInBarMode = false);
    void clearCurve (int index);
    void clearCurves();
    void setTarget (const std::vector<float>& freqsHz, const std::vector<float>& levelsDb);
    void clearTarget();
    void resetPeakHold();

    void setDbRange (float newMinDb, float newMaxDb);
    void setFrequencyRange (float newMinHz, float newMaxHz);
    void setFftSize (int size);
    void zoomFrequency (float factor);
    void zoomDb (float factor);

    /** Whether every level would be drawn clamped below the plot, where all lines and
        bars of a curve drawn point by point land at the same place. */
    bool drawnBelowPlot (const std::vector<float>& levelsDb) const;
    /** Whether the slot shows a curve drawn point by point, in this colour and name, that
        lies wholly below the plot: any other such curve would be drawn the same. */
    bool curveDrawnBelowPlot (int index, juce::uint32 colour, const std::string& name) const;

    juce::Rectangle<int> plotArea() const;
    float frequencyToX (float f) const;
    float xToFrequency (float x) const;
    float dbToY (float v) const;
    float yToDb (float y) const;

    /** One legend entry: a curve's (or the target's) name and colour. */
    struct LegendItem
    {
        juce::String name;
        juce::Colour colour;
        bool dashed = false;
    };

    /** What the legend names, in slot order, then the target: every visible curve with
        values and a name, and the target while it is drawn. */
    std::vector<LegendItem> legendItems() const;

    /** Where each legend entry goes: rows from the top left of the plot, right of the
        level zoom buttons, wrapping within the plot's width. Empty when the legend is
        off or names nothing. */
    std::vector<juce::Rectangle<float>> legendLayout() const;

    /** Every how many 10 dB grid lines carries a number: 1, 2, 5 or 10, the first that puts
        the 16 px labels at least @p labelHeight apart (a short plot over a wide range would
        stack them). */
    static int dbLabelEvery (float pixelsPer10Db, float labelHeight = 16.0f);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    std::array<Curve, numSlots> curves;
    double sampleRate = 48000.0;
    int fftSize = 16384;
    float homeMinDb = -90.0f, homeMaxDb = 15.0f;
    float homeMinHz = 20.0f, homeMaxHz = 20000.0f;
    float minHz = 20.0f, maxHz = 20000.0f;
    float minDb = -90.0f, maxDb = 15.0f;
    float dbCeiling = 30.0f;
    juce::Point<float> dragStart;
    float dragStartMinHz = 20.0f, dragStartMinDb = -90.0f, dragStartMaxHz = 20000.0f, dragStartMaxDb = 15.0f;
    bool peakHold = false;
    std::vector<float> peakDb;
    bool barMode = false;
    std::vector<float> targetHz, targetDb;
    bool targetVisible = false;
    float targetToleranceDb = 0.0f;
    /** Names the curves in a legend at the plot's top left (off by default). */
    bool showLegend = false;
    juce::String targetName { juce::String::fromUTF8 ("목표 곡선") };
    ChartZoom zoom;

private:
    void timerCallback() override;
    void markChanged();
    bool onScreen() const;
    bool valuesDrawnAlike (const std::vector<float>& a, const std::vector<float>& b, bool pointwise) const;
    /** Where a level below the plot is drawn: at or below this y. */
    float clampedBelowY() const;

    /** In a window, looks at the public settings at each of the display's frames, where
        JUCE draws what was asked for anyway. */
    void followFrames();
    /** Repaints when a setter marked a change or a public setting differs from the painted one. */
    void repaintIfChanged();

    // One 16 ms tick after construction looks for a window; being put in one later brings the
    // display's frames too. Settings written straight into the public members are seen at the
    // next frame, drawn in that same frame.
    static constexpr int tickMs = 16;
    juce::VBlankAttachment frames;

    /** The public settings a paint depends on, compared between ticks. */
    struct Settings
    {
        double sampleRate;
        int fftSize;
        float minHz, maxHz, minDb, maxDb, toleranceDb;
        bool peakHold, barMode, targetVisible;
        bool operator== (const Settings& o) const noexcept
        {
            return sampleRate == o.sampleRate && fftSize == o.fftSize && minHz == o.minHz && maxHz == o.maxHz
                   && minDb == o.minDb && maxDb == o.maxDb && toleranceDb == o.toleranceDb && peakHold == o.peakHold
                   && barMode == o.barMode && targetVisible == o.targetVisible;
        }
    };
    Settings currentSettings() const noexcept;

    bool changed = true;
    Settings painted {};

    void drawGrid (juce::Graphics&);
    void drawTarget (juce::Graphics&);
    void drawPeakHold (juce::Graphics&);
    void drawCurve (juce::Graphics&, const Curve&);
    void drawBars (juce::Graphics&, const Curve&);
    void drawLegend (juce::Graphics&);

    void zoomFrequencyAbout (float centre, float factor);

    /** y of a level, kept within 2 pixels of the plot. */
    float lineY (float db) const;
    static bool validSlot (int index) { return index >= 0 && index < numSlots; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumDisplay)
};
