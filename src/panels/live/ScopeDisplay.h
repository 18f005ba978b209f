#pragma once

#include "ui/ChartZoom.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <functional>
#include <vector>

/** The oscilloscope's chart: ten by eight divisions with the recent CH1, CH2 and math
    traces (older ones fading with persistence), stored snapshots, the trigger marker, a
    zero marker per channel, two draggable time cursors and CH1's level labels. It holds
    no audio: the panel sets its members and hands it windows; its zoom buttons only
    report their factor. */
class ScopeDisplay : public juce::Component
{
public:
    struct Snapshot
    {
        std::vector<float> trace;    // a CH1 window
        juce::uint32 colour = 0;
    };

    static constexpr size_t historyLength = 4;

    ScopeDisplay();
    ~ScopeDisplay() override;

    /** Appends the windows (an empty one adds nothing) and derives the math window when
        both have the same length; at most four of each are kept. */
    void pushTraces (const std::vector<float>& ch1, const std::vector<float>& ch2);
    void clearHistory();
    void setPersistence (bool on);
    void setSnapshots (const std::vector<Snapshot>& list);

    /** The path of a trace spread over the whole width of the rectangle, at most about
        1200 to 2400 points, each kept within 2 px of it. */
    static juce::Path buildTracePath (const std::vector<float>& trace, juce::Rectangle<float> area, float scale,
                                      float offset);

    juce::Rectangle<int> plotArea() const;
    /** y of a value on a channel with this scale and offset. */
    float valueToY (float value, float scale, float offset) const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void (float)> onZoomX, onZoomY;
    std::deque<std::vector<float>> ch1History, ch2History, mathHistory;
    bool showCh1 = true, showCh2 = true, showMath = false;
    int mathMode = 0;
    float ch1VoltsPerDiv = 0.5f, ch2VoltsPerDiv = 0.5f, mathVoltsPerDiv = 0.5f;
    float ch1Offset = 0.0f, ch2Offset = 0.0f;
    float triggerLevel = 0.0f;
    bool persistence = false;
    bool showCursors = false;
    float cursorA = 0.25f, cursorB = 0.75f;
    float cursorLevel1 = 0.0f, cursorLevel2 = 0.0f;
    int activeCursor = -1;
    std::vector<Snapshot> snapshots;
    ChartZoom zoom;

private:
    void drawHistory (juce::Graphics&, const std::deque<std::vector<float>>&, juce::uint32 colour, float scale,
                      float offset);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScopeDisplay)
};
