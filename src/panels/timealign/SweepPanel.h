#pragma once

#include "app/PanelActivity.h"
#include "engine/AudioEngine.h"
#include "panels/timealign/CarPlanView.h"
#include "panels/timealign/ChannelCards.h"
#include "panels/timealign/DspValuesCard.h"
#include "panels/timealign/IRLanes.h"
#include "panels/timealign/SweepAnalysis.h"
#include "panels/timealign/SweepTable.h"
#include "ui/Motion.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <vector>

/** The time-alignment panel's measuring part: one sweep of one channel (or of the loopback
    calibration) through its own audio callback on the engine's device manager, the analysis
    of the finished recording, the per-channel results and baseline, the results table with
    the DSP delay advice, and the four result views it drives. Charts, layout and the
    exchange with the shell are added on top of this.

    Threads: the callback records into buffers sized before it is registered, removes itself
    when the recording is full and posts the analysis to the message thread; a start is
    refused until that analysis has run. Posts carry a safe pointer and a generation, so a
    stop or a deleted panel turns a pending post into nothing. */
class SweepPanel : public juce::Component,
                   public juce::AudioIODeviceCallback,
                   public PanelActivity,
                   private juce::Timer
{
public:
    using ChannelDetail = SweepChannelDetail;
    using TableRow = SweepTableRow;

    /** One channel the panel knows: key, display name and list colour. */
    struct ChannelEntry
    {
        juce::String key;
        juce::String name;
        juce::uint32 colour = 0xffffffff;
    };

    /** Draws the rows of the results table. */
    class TableModel final : public juce::TableListBoxModel
    {
    public:
        int getNumRows() override { return (int) rows.size(); }
        void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
        void paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;

        std::vector<TableRow> rows;
    };

    explicit SweepPanel (AudioEngine& engine);
    ~SweepPanel() override;

    //==============================================================================
    void measureChannel (const juce::String& key);
    int outputForChannel (const juce::String& key) const;
    void startMeasurement (const juce::String& key);
    void stopMeasurement();
    void startLoopbackCalibration();
    void leave();
    void stopActivity() override { leave(); }

    /** The analysis of the finished recording (the posted message runs it). */
    void processResult (const juce::String& key);

    /** The "초기화" action: every result and baseline cleared, the advice with them. */
    void resetResults();

    void clearMeasuringMarks();
    void updateTable();

    /** Rebuilds the lanes, car-plan markers, cards and DSP value rows of the switched-on channels. */
    void refreshCards();
    void refreshDisplayCurves();

    /** True while a sweep records or its analysis has not run yet. */
    bool isBusy() const noexcept { return recording.load() || analysisPending.load(); }

    /** The timer's body: activity text and the watchdog of a measurement that gets no blocks. */
    void timerCallback() override;

    /** Ends a measurement that has run @p nowMs − start longer than its recording plus 2 s. */
    void checkForStall (double nowMs);

    juce::String displayName (const juce::String& key) const;
    juce::uint32 channelColour (const juce::String& key) const;
    ChannelMeasurement buildChannelMeasurement (const juce::String& key, const ChannelDetail& detail) const;

    /** The length of the current sweep in ms, from lengthChoice. */
    int sweepLengthMs() const;
    int averagingCount() const;

    //==============================================================================
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    //==============================================================================
    /** Installed by the shell: the measured impulse and the displayed curves. */
    std::function<void (const std::vector<float>& ir, double sampleRate, const std::vector<float>& magDb,
                        const std::vector<float>& phaseDeg)> onSweepMeasured;
    /** After every change of results, once the views are refreshed: the charts are rebuilt from details. */
    std::function<void()> onResultsChanged;
    /** A channel's result is stored (a sequence moves on). */
    std::function<void (const juce::String& key)> onChannelAnalysed;
    /** A recording ended without a result (incomplete, no input): a sequence stops. */
    std::function<void()> onRecordingFailed;

    //==============================================================================
    AudioEngine& engine;

    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<int> outputLatencySamples { 0 };
    std::atomic<int> inputLatencySamples { 0 };

    LogSweep currentSweep;               // the sweep and inverse filter of the running measurement
    const std::vector<float>& sweep = currentSweep.sweep;
    const std::vector<float>& inverseFilter = currentSweep.inverse;
    int preRollSamples = 0;
    int recordLength = 0;
    std::vector<float> recordBuffer;
    int playPosition = 0;
    std::atomic<int> recordPosition { 0 };
    std::atomic<float> recordPeak { 0.0f };
    std::atomic<bool> recording { false };
    std::atomic<bool> playing { false };
    std::atomic<int> outputIndex { -1 };
    juce::String currentChannelKey;

    std::vector<float> averageSum;
    int averageCount = 0;
    bool averageClipped = false;
    juce::String averageChannelKey;

    bool loopbackCalibrated = false;
    float loopbackLatencyMs = 0.0f;
    double loopbackSampleRate = 0.0;
    juce::String loopbackDeviceName;

    std::map<juce::String, ChannelDetail> details;
    std::map<juce::String, ChannelMeasurement> baseline;
    juce::String gaugeChannelKey;

    std::vector<ChannelEntry> channels;
    std::set<juce::String> enabledChannels;
    float timeOffsetMs = 0.0f;           // subtracted from every arrival in the impulse views
    std::map<juce::String, int> outputAssignments;
    std::map<juce::String, juce::uint32> customColours;
    bool sequenceRunning = false;

    float smoothingOctaves = 1.0f / 6.0f;
    juce::String referenceKey;
    juce::StringArray referenceKeys;

    juce::ComboBox lengthChoice, averagingChoice, outputChoice, smoothingChoice, phaseChoice, referenceChoice;
    juce::TextButton loopbackButton, resetButton;
    juce::Label loopbackLabel, statusLabel, activityLabel, dspTextLabel;
    TableModel tableModel;
    juce::TableListBox table;

    IRLanes irLanes;
    CarPlanView carPlan;
    ChannelCards cards;
    DspValuesCard dspCard;
    Motion::Ticker progressTicker;

private:
    bool progressStep (double dt);
    SweepAnalysis::LatencySource latencySource() const;
    juce::String currentDeviceName() const;
    void readDevice();
    void postToMessageThread (int kind);
    void endWithoutResult (const juce::String& message);

    enum PostKind { completed, restartForRate, noInput };

    // Written on the message thread before the callback is registered; read by it.
    double builtSampleRate = 48000.0;
    juce::int64 stallLimitSamples = 0;
    double startedAtMs = 0.0;

    std::atomic<bool> analysisPending { false };
    std::atomic<bool> rateChanged { false };
    std::atomic<juce::int64> deviceSamples { 0 };
    std::atomic<int> generation { 0 };
    juce::Component::SafePointer<SweepPanel> self { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SweepPanel)
};
