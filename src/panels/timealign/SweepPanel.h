#pragma once

#include "screen/ConnectedScreen.h"
#include "screen/KeepInSight.h"

#include "screen/PanelActivity.h"
#include "engine/AudioEngine.h"
#include "engine/CaptureHandOff.h"
#include "panels/timealign/CarPlanView.h"
#include "panels/timealign/ChannelCards.h"
#include "panels/timealign/DspValuesCard.h"
#include "panels/timealign/IRLanes.h"
#include "dsp/SweepAnalysis.h"
#include "panels/timealign/SweepChart.h"
#include "panels/timealign/SweepOffThread.h"
#include "panels/timealign/SweepTable.h"
#include "ui/Motion.h"
#include "ui/QualityGauge.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

/** The time-alignment panel (key "sweep"): one sweep of one channel (or of the loopback
    calibration) through its own audio callback on the engine's device manager, the analysis
    of the finished recording, the per-channel results and baseline, the all-channel
    sequence, the results table with the DSP delay advice, the charts and the four result
    views, the card menu with trace colours, and the results it exchanges with the shell.

    Threads: the callback records into buffers sized before it is registered and, when the
    recording is full, hands the end over to the message thread without allocating; there the
    callback is removed and the analysis runs. A start is refused until that analysis has run.
    The hand-over carries a generation and lives and dies with the panel, so a stop or a
    deleted panel turns a pending one into nothing. */
class SweepPanel : public juce::Component,
                   public juce::AudioIODeviceCallback,
                   public PanelActivity,
                   public KeepInSight,
                   public juce::ChangeListener,
                   public juce::Timer,   // public: the shell pauses it while the panel is hidden
                   public ConnectedScreen
{
public:
    /** Installs its callbacks over the shell's services. */
    void connect (ScreenServices& shell) override;

    /** What stays in sight while the car's DSP window is open over this screen. */
    Areas keepInSight() const override;

    using ChannelDetail = SweepChannelDetail;
    using TableRow = SweepTableRow;

    /** One channel the panel knows: key, display name and list colour. */
    using ChannelEntry = SweepOffThread::Channel;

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
    /** Leaving the panel: the sequence first, then the running sweep. */
    void leave();
    void stopActivity() override { leave(); }

    //==============================================================================
    // The all-channel sequence.
    void startSequence();
    void sequenceStep (bool continueClicked);
    void finishSequence();
    /** Puts the simulated car's speakers back as they were when the sequence started; the
        words that say so, empty when nothing changed. */
    juce::String restoreSpeakers();
    void stopSequence();
    /** The sequence button: continue, stop or start. */
    void sequenceButtonClicked();
    /** The stop button: ends the sequence and the sweep. */
    void stopClicked();

    //==============================================================================
    // Views.
    void selectView (int view);
    void updateCharts();
    /** Hands the charts their curves: colour, label and visibility from the panel. */
    void applyChartCurves (std::map<juce::String, SweepOffThread::ChartCurves> curves);
    void updateQualityGauges();
    void showCardMenu (const juce::String& key);
    /** What a card menu item does (0 = dismissed); the menu's callback calls it. */
    void cardMenuResult (const juce::String& key, int result);
    /** The menu for @p key as it would open now. */
    juce::PopupMenu buildCardMenu (const juce::String& key) const;
    /** Opens the colour chooser for @p key (the menu's "그래프 색 바꾸기..."). */
    void openColourChooser (const juce::String& key);
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    /** The open colour chooser's box, or null. */
    juce::CallOutBox* colourChooserBox() const { return colourBox.getComponent(); }
    void setOffset (double ms);
    void autoOffset();
    void setAllVisible (bool visible);

    //==============================================================================
    // The exchange with the shell.
    /** The measured channels; without @p withCurves only their ids and names (cheap). */
    std::vector<ChannelMeasurement> getResults (bool withCurves = true) const;
    /** The measured channels with curves, named by @p labels. */
    std::vector<ChannelMeasurement> resultsWith (const SweepOffThread::Labels& labels) const;
    std::vector<ChannelMeasurement> getBaseline() const;
    /** The baseline's arrivals alone (no curves): what the delay plan reads of it. */
    std::vector<ChannelMeasurement> baselineArrivals() const;
    /** When this channel was last swept in this run (ChangeOrder); 0 for none or a result
        loaded from a session. */
    juce::int64 measuredAt (const juce::String& key) const;
    void setBaselineFromCurrent();
    void setBaseline (const std::vector<ChannelMeasurement>& list);
    void restoreResults (const std::vector<ChannelMeasurement>& list);
    /** The names, colours and display settings a restore prepared elsewhere works with. */
    SweepOffThread::Settings restoreSettings() const;
    /** Takes over results prepared away from the message thread: the maps are swapped, the
        chart curves moved in; display curves are made again only when the settings they
        were made with changed meanwhile. */
    void adoptRestored (SweepOffThread::Prepared prepared);
    /** The measured channels with their curves and the baseline, copied for a save on its own
        thread while the panel lives (@p labels taken on the message thread). The message
        thread, the only writer, holds the guard while it changes them, so it waits only
        when a result lands during the copy. */
    void copyResults (std::vector<ChannelMeasurement>& results, std::vector<ChannelMeasurement>& baselineCopy,
                      const SweepOffThread::Labels& labels) const;
    SweepOffThread::Labels labels() const { return { channels, customColours }; }
    void setSelectedChannels (const std::set<juce::String>& channelSet);
    void reloadChannelList();
    void catalogueChanged();
    void refreshChannelChoice();

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override { resized(); }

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
    /** A channel's result is stored (a sequence moves on). */
    std::function<void (const juce::String& key)> onChannelAnalysed;
    /** A recording ended without a result (incomplete, no input): a sequence stops. */
    std::function<void()> onRecordingFailed;
    /** Opens the simulated car's DSP window (the button shows while that car is the device). */
    std::function<void()> onOpenVirtualDsp;
    /** The channel's crossover as the crossover panel holds it (false: none set); the
        polarity allows for the ringing its filters add. */
    std::function<bool (const juce::String& key, ChannelTarget::Band& band)> getCrossoverBand;
    /** The sequence switched the simulated car's speakers back (its DSP window shows them again). */
    std::function<void()> onVirtualDspChanged;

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
    mutable std::mutex resultsGuard;   // see copyResults
    std::map<juce::String, juce::int64> takenAt;   // message thread
    juce::String gaugeChannelKey;

    std::vector<ChannelEntry> channels;
    std::set<juce::String> enabledChannels;
    std::map<juce::String, int> outputAssignments;
    std::map<juce::String, juce::uint32> customColours;
    juce::String colourEditKey;
    bool sequenceRunning = false;
    bool waitingForContinue = false;
    std::vector<juce::String> sequenceKeys;
    std::map<juce::String, bool> speakersBeforeSequence;   // the simulated car's, put back at the end
    int sequenceIndex = 0;
    int sequenceGeneration = 0;
    int sequencePauseMs = 450;           // before the next channel of a sequence
    int currentView = 1;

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

    juce::TextButton sequenceButton, stopButton, virtualDspButton;
    juce::TextButton viewButtons[4];
    juce::Viewport cardViewport;
    QualityGauge snrGauge, clarityGauge;
    juce::Slider offsetSlider;
    juce::Label offsetLabel;
    juce::TextButton autoOffsetButton, zeroOffsetButton, showAllButton, hideAllButton;
    SweepChart impulseChart, magnitudeChart, phaseChart;
    juce::ComboBox channelChoice;  // kept in step with the switched-on channels, never shown
    juce::Rectangle<int> mainCardArea, planCardArea, gaugeCardArea;

private:
    bool progressStep (double dt);
    SweepAnalysis::LatencySource latencySource() const;
    juce::String currentDeviceName() const;
    void readDevice();
    /** The end of a run, handed over from the callback: removes it and goes on. */
    void handOver (int kind, int gen);
    void endWithoutResult (const juce::String& message);
    void continueSequenceLater();
    /** The sequence button's text, colour and toggle state from the running state. */
    void styleSequenceButton();
    float offsetMs() const { return (float) offsetSlider.getValue(); }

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
    juce::Component::SafePointer<juce::CallOutBox> colourBox;
    juce::Component::SafePointer<juce::ColourSelector> colourSelector;
    void closeColourChooser();

    // Last, so it stops polling before anything its handler touches is gone.
    CaptureHandOff handOff { [this] (int kind, int gen) { handOver (kind, gen); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SweepPanel)
};
