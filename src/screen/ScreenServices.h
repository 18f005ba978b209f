#pragma once

#include "docs/ReportSnapshots.h"
#include "dsp/ChannelTarget.h"
#include "dsp/EqFit.h"
#include "model/ChannelMeasurement.h"
#include "model/SessionData.h"
#include "screen/PanelShot.h"

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <set>
#include <utility>
#include <vector>

/** What the shell offers a screen to connect itself with: the data other screens hold
    (asked for at call time, so a screen never holds a pointer to another) and the actions
    that reach past the screen. A provider whose source is missing returns nothing (an empty
    list, false); an action whose receiver is missing does nothing. Message thread only. */
class ScreenServices
{
public:
    virtual ~ScreenServices() = default;

    //==============================================================================
    // Navigation and the shell's own windows.

    /** Shows the screen of a key, as the menu does. */
    virtual void showPanel (const juce::String& key) = 0;

    /** Opens (or brings forward) the simulated car's DSP window, placed for the screen shown. */
    virtual void openVirtualDsp() = 0;

    /** The car's DSP values were changed from a screen: an open DSP window shows them. */
    virtual void virtualDspChanged() = 0;

    /** A screen drawn at a size, with the rectangles of the buttons of the given texts. */
    virtual PanelShot capturePanel (const juce::String& key, int width, int height, const juce::StringArray& buttonTexts) = 0;

    //==============================================================================
    // What the time alignment measured.

    /** The measured channels now, in their order. */
    virtual std::vector<ChannelMeasurement> measuredChannels() = 0;

    /** The measurements kept as "before" for the comparison. */
    virtual std::vector<ChannelMeasurement> baselineChannels() = 0;

    /** When a channel was last measured (0 when never). */
    virtual juce::int64 measuredAt (const juce::String& key) = 0;

    /** The measurements now become the "before". */
    virtual void rebaseMeasurements() = 0;

    /** One channel has just been measured: the screens that follow each sweep take it. */
    virtual void channelMeasured (const juce::String& name, const std::vector<float>& ir, double sampleRate,
                                  const std::vector<float>& magDb, const std::vector<float>& phaseDeg) = 0;

    //==============================================================================
    // Target, crossover and EQ.

    /** The target curve into @p freqs and @p db; false when there is none. */
    virtual bool targetCurve (std::vector<float>& freqs, std::vector<float>& db) = 0;

    /** A target curve was applied: every screen that scores or draws against it takes it. */
    virtual void applyTargetCurve (const std::vector<float>& freqs, const std::vector<float>& db) = 0;

    /** The crossover pass band a channel has; false when it has none set. */
    virtual bool crossoverBand (const juce::String& key, ChannelTarget::Band& band) = 0;

    /** The predicted response of the crossover chosen now, for the live EQ to draw. */
    virtual void crossoverCurveChanged (const std::vector<float>& freqs, const std::vector<float>& db) = 0;

    /** (frequency, dB) corrections into the live EQ, which is then shown. */
    virtual void applyBandCorrections (const std::vector<std::pair<float, float>>& corrections) = 0;

    /** 31 band gains into the live EQ of the given channels; the screen shown stays. */
    virtual void applyEqToChannels (const juce::StringArray& keys, const std::array<float, EqFit::numBands>& gains) = 0;

    //==============================================================================
    // Channels and the microphone.

    /** The switched-on channels changed: every screen that works per channel takes the set. */
    virtual void enabledChannelsChanged (const std::set<juce::String>& ids) = 0;

    /** The microphone's SPL calibration changed: every screen that shows dB SPL takes it. */
    virtual void calibrationChanged (float offsetDb, bool calibrated) = 0;

    //==============================================================================
    // The session record.

    using RecordWork = std::function<void (Session::Data&)>;

    /** The whole record (the curves left out without @p withCurves). */
    virtual Session::Data sessionRecord (bool withCurves) = 0;

    /** The record's outline: names and settings, no curves. */
    virtual Session::Data sessionOutline() = 0;

    /** A loaded record to the screens that hold its parts. */
    virtual void applySession (const Session::Data& record) = 0;

    /** Adds the measured curves to a record, off the message thread; empty when none. */
    virtual RecordWork sessionCurves() = 0;

    /** Readies a loaded record's measurements off the message thread; empty when none. */
    virtual RecordWork sessionLoadPreparation() = 0;

    /** The titled screen pictures for the reports. */
    virtual Report::Snapshots reportShots() = 0;
};
