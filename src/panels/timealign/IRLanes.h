#pragma once

#include "model/MeasuredTime.h"
#include "ui/Motion.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

/** One lane per switched-on channel on a common time axis, each showing the channel's
    impulse where it was measured, its path arrival marked on it (a subwoofer's impulse peaks
    its filters' hold after that). Two buttons switch between the lanes as measured and as
    they will be once the DSP delays are entered; the switch slides every waveform to the
    marked meeting point. The lane being measured shows the sweep's progress. */
class IRLanes final : public juce::Component
{
public:
    struct Lane
    {
        juce::String key;
        juce::String name;
        std::vector<float> impulse;
        size_t measuredLength = 0;   // the whole impulse's, when impulse holds only the drawn part
        double sampleRate = 48000.0;
        int peakIndex = 0;                    // the sample at which the impulse peaked
        ImpulsePeak peak;                     // when it peaked, less the panel's time offset
        std::optional<PathArrival> arrival;   // when the sound arrived along its path, less the offset;
                                              // none for an older session's peak delay
        float delayToAddMs = 0.0f;            // the delay plan's change (of the plan's kind)
        bool withheld = false;                // the change lies inside its doubt: not moved, no value named
        bool measured = false;
        bool inverted = false;
        bool uncertain = false;
        bool clipped = false;
        bool hidden = false;
        Motion::Smoothed fade { 0.0f, 0.0f, 0.12f };
    };

    /** The time axis over the measured lanes: from, to and tick step in ms. */
    struct Axis
    {
        float tMin = 0.0f, tMax = 10.0f, step = 1.0f;
    };
    static Axis axisFor (const std::vector<Lane>& lanes);

    /** Gives @p lane the part of @p impulse (which peaked at lane.peakIndex) that it
        can draw on @p axis, as measured or moved by its delay, and moves peakIndex with it: a
        session's impulse may run for seconds, and a lane shows a few milliseconds. */
    static void takeDrawnPart (Lane& lane, const std::vector<float>& impulse, const Axis& axis);

    IRLanes();

    /** The lanes, and the kind of time the delay plan that gave their delayToAddMs reads:
        the meeting point is read by that kind, whatever each lane knows. */
    void setLanes (std::vector<Lane> newLanes, DelayKind planKind = DelayKind::pathArrival);
    void setAligned (bool shouldBeAligned);
    void setProgress (const juce::String& key, float fraction, const juce::String& caption);
    juce::Rectangle<float> lanesArea() const;

    /** Where all arrivals meet once the delays are entered (unclipped measured lanes); by their
        peaks when the plan reads peaks or a lane knows only its peak; false when none. */
    bool meetingPoint (float& ms) const;

    /** Where "모든 채널이 여기서 만남" goes for the meeting line at @p x: centred over it in the
        heading row, but moved left of the two view buttons it would run under (a meeting
        line near the right edge of a narrow panel). */
    juce::Rectangle<float> meetingLabelArea (float x) const;

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::function<void (bool aligned)> onAlignedChanged;

    std::vector<Lane> lanes;
    DelayKind meetBy = DelayKind::pathArrival;
    juce::String progressKey;
    juce::String progressCaption;
    float progress = 0.0f;
    bool aligned = false;
    Motion::Smoothed alignment { 0.0f, 0.0f, 0.22f };
    juce::TextButton asMeasuredButton, delayAppliedButton;
    Motion::Ticker ticker;

private:
    bool step (double dt);
    void paintLane (juce::Graphics& g, const Lane& lane, int index, const Axis& axis);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IRLanes)
};
