#pragma once

#include "screen/PanelActivity.h"
#include "engine/AudioEngine.h"
#include "panels/image/ChannelCenterAnalysis.h"
#include "panels/image/OutputToggleList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

/** Whether one real channel pair images at the centre, and how the subwoofer blends: a
    matched noise burst three times on the left outputs, a pause, the same on the right; the
    arrival delay and level of each pass come from cross-correlating its recording with the
    burst. The blend plays left and right together, then with the subwoofer added, and keeps
    the level rise the subwoofer brings.

    A row or the blend takes its new result only once both passes are analysed: leaving the
    panel between them keeps what it showed before. A pass that gets no microphone blocks
    ends 2 s after its recording should have. */
class ChannelCenterPanel final : public juce::Component,
                                 public juce::Timer,
                                 public juce::AudioIODeviceCallback,
                                 public PanelActivity
{
public:
    using PairResult = ChannelCenter::PairResult;
    using Arrival = ChannelCenter::Arrival;

    enum Side { leftSide = 0, rightSide = 1 };
    static constexpr int contentHeight = 1044;

    /** The scrolling page: draws what its owner gives it. */
    struct Holder final : public juce::Component
    {
        std::function<void (juce::Graphics&)> draw;
        void paint (juce::Graphics& g) override { if (draw) draw (g); }
    };

    explicit ChannelCenterPanel (AudioEngine& engine);
    ~ChannelCenterPanel() override;

    //==============================================================================
    void startRow (int row);
    void startSubBlend();
    int subSourceRow() const;
    std::vector<int> selectedOutputs (Side side) const;
    std::vector<int> selectedSubOutputs() const { return subList.selected(); }
    void stopActivity() override;

    /** Every 50 ms: ends a pass whose recording is complete, counts the pause, and ends a
        pass that records nothing. */
    void timerCallback() override;

    //==============================================================================
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    void paint (juce::Graphics& g) override;
    void resized() override;
    void drawContent (juce::Graphics& g);
    void drawRowBar (juce::Graphics& g, juce::Rectangle<float> bar, const PairResult& result, const juce::String& status);

    //==============================================================================
    AudioEngine& engine;

    std::array<PairResult, 4> rowResults;
    std::array<juce::String, 4> rowStatus;
    PairResult blendResult;
    juce::String blendStatus;
    bool blendMode = false;
    int row = -1;
    int phase = 0;                // 0 idle, 1 first pass, 2 pause, 3 second pass
    int pauseTicks = 0;
    int passTicks = 0;            // timer ticks since the running pass started
    PairResult pending;           // the running measurement's first pass
    bool pendingNoSignal = false; // its first pass heard only noise
    bool callbackRegistered = false;

    std::vector<float> burst;
    std::atomic<bool> playing { false };
    std::atomic<int> playPosition { 0 };
    std::vector<int> passOutputs;
    juce::CriticalSection outputLock;
    std::atomic<bool> recording { false };
    std::vector<float> capture;
    std::mutex captureMutex;
    int targetLength = 0;
    double sampleRate = 48000.0;

    juce::Viewport viewport;
    Holder holder;
    juce::Label description;
    OutputToggleList leftList, rightList, subList;
    std::array<juce::TextButton, 4> rowButtons;
    juce::TextButton blendButton;

private:
    void startMeasurement (bool firstPass);
    void advance (bool firstPass);
    void endPass();
    juce::String& currentStatus() { return blendMode ? blendStatus : rowStatus[(size_t) juce::jlimit (0, 3, row)]; }
    void removeCallback();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelCenterPanel)
};
