#pragma once

#include "screen/PanelActivity.h"
#include "engine/AudioEngine.h"
#include "panels/image/ImagingAnalysis.h"
#include "panels/image/OutputToggleList.h"
#include "ui/ChartZoom.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <mutex>
#include <vector>

/** Where a centred stereo image is heard at the listening seat: a sweep on the left
    outputs, a pause, the same sweep on the right outputs, the microphone recorded during
    each; from the two sides the image position, the difference graph and the frequency
    regions where one side is louder, each of which can be heard as a sine tone.

    Threads: the callback plays, records and adds the preview tone; the output lists are
    handed over under a lock the callback only tries, the recording under a mutex. The
    timer steps the sequence and ends a side that gets no microphone blocks. */
class ImagingPanel final : public juce::Component,
                           public juce::Timer,
                           public juce::AudioIODeviceCallback,
                           public PanelActivity
{
public:
    using SideResult = Imaging::SideResult;
    using Region = Imaging::Region;
    using ImageVerdict = Imaging::ImageVerdict;

    enum Phase { Idle = 0, Left = 1, Switching = 2, Right = 3, Done = 4 };
    enum Side { leftSide = 0, rightSide = 1 };

    /** The list of imbalanced regions beside the graph. */
    class RegionList final : public juce::Component
    {
    public:
        explicit RegionList (ImagingPanel& owner) : panel (owner) {}
        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent& e) override;

        /** The region row under @p y, −1 above the first row or past the last. */
        int rowAt (int y) const;

    private:
        ImagingPanel& panel;
    };

    struct Layout
    {
        juce::Rectangle<int> controls, outputCard, hint, main, regionList, graph, previewRow, bar, verdict;
    };

    explicit ImagingPanel (AudioEngine& engine);
    ~ImagingPanel() override;

    //==============================================================================
    void startMeasurement();
    void stopMeasurement();
    void stopActivity() override;
    std::vector<int> selectedOutputs (Side side) const;

    void setResolution (int n);
    void findRegions();
    ImageVerdict imagePosition() const { return Imaging::imagePosition (left, right, frequencyGrid); }

    void startPreview (int side);
    void stopPreview();
    void updatePreviewControls();

    void zoomFrequency (float factor);
    void zoomDb (float factor);
    float frequencyToX (float f, juce::Rectangle<float> plot) const;
    float dbToY (float d, juce::Rectangle<float> plot) const;

    /** The level lines of the graph for the current range. */
    std::vector<int> levelLines() const;

    /** A segment's colour for the mean difference of its two points in a colour mode. */
    static juce::Colour segmentColour (int mode, float mid);

    Layout computeLayout() const;

    /** The sequence's step, every 100 ms; also ends a side that records nothing. */
    void timerCallback() override;

    //==============================================================================
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    //==============================================================================
    AudioEngine& engine;

    LogSweep sweep;
    SideResult left, right;
    std::vector<float> frequencyGrid;
    int resolution = 3;
    Phase phase = Idle;
    int switchTicks = 0;
    int sideTicks = 0;                       // timer ticks since the running side started
    std::atomic<double> sampleRate { 48000.0 };   // the preview tone reads it on the audio thread
    bool callbackRegistered = false;

    std::atomic<bool> playing { false };
    std::atomic<int> playPosition { 0 };
    std::atomic<bool> recording { false };
    std::vector<int> sideOutputs;
    juce::CriticalSection outputLock;
    std::vector<float> recordingBuffer;
    std::mutex recordingMutex;
    int targetLength = 0;

    std::vector<Region> regions;
    int selectedRegion = -1;
    std::atomic<int> previewSide { 0 };
    std::atomic<float> previewFrequency { 1000.0f };
    std::atomic<float> previewTargetGain { 0.0f };
    float previewGain = 0.0f;
    double previewPhase = 0.0;
    std::vector<int> previewLeftOutputs, previewRightOutputs;

    int colourMode = 1;
    float minHz = 20.0f, maxHz = 20000.0f, dbRange = 12.0f;
    bool hover = false;
    juce::Point<float> mousePosition;
    ChartZoom zoom;

    juce::TextButton measureButton, stopButton;
    juce::ComboBox durationBox, resolutionBox, colourBox;
    juce::Label statusLabel, hintLabel, leftHeading, rightHeading, previewLabel;
    OutputToggleList leftList, rightList;
    RegionList regionList { *this };
    juce::TextButton previewLeftButton, previewRightButton, previewBothButton, previewStopButton;

private:
    void startSide (Side side);
    void finishSide (Side side);
    bool sideReachesDevice (const std::vector<int>& outputs) const;
    void removeCallbackIfUnused();
    void paintGraph (juce::Graphics& g, juce::Rectangle<int> area);
    int deviceOutputs() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImagingPanel)
};
