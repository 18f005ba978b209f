#pragma once

#include "screen/PanelActivity.h"
#include "engine/AudioEngine.h"
#include "panels/image/DashSounds.h"
#include "panels/image/OutputToggleList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <vector>

/** A listening test of the stereo stage across the dashboard: five points from left to
    right, each a pan value from −100 % to +100 %. A click plays three synthetic notes (one
    per driver band) panned there with constant power, or the stereo recording made at that
    point. It measures nothing.

    Threads: the output lists are handed over under a lock the callback only tries; the
    gains, flags, indices and positions are atomics written before the flag that publishes
    them; the sounds are rebuilt only while the callback is not running. */
class DashPositionPanel final : public juce::Component,
                                public juce::AudioIODeviceCallback,
                                public PanelActivity
{
public:
    enum Side { leftSide = 0, rightSide = 1 };

    struct Areas
    {
        juce::Rectangle<int> dash, description, modeRow, bandRow, outputs;
    };

    explicit DashPositionPanel (AudioEngine& engine);
    ~DashPositionPanel() override;

    static juce::String pointName (int index);
    static float pointPan (int index);

    std::vector<int> selectedOutputs (Side side) const;
    void setPointPan();
    void playSound (int index);
    void playSoundSequence();
    void playRecording (int index, bool sequence);
    void setMode (int mode);
    void stopActivity() override;

    Areas layoutAreas() const;
    juce::Point<float> pointCentre (int index) const;
    /** The first point within 21 px of @p position, −1 for none. */
    int pointAt (juce::Point<float> position) const;

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    /** Picks the point under @p position, highlights it and plays it (mouseDown's body). */
    void clickAt (juce::Point<float> position);
    void mouseDown (const juce::MouseEvent& e) override { clickAt (e.position); }
    void paint (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    AudioEngine& engine;
    int selectedPoint = 2;
    int mode = 0;
    std::array<std::vector<float>, 3> sounds;
    std::array<juce::AudioBuffer<float>, DashSounds::numPoints> recordings;
    std::atomic<bool> recordingsDecoded { false };
    double sampleRate = 48000.0;
    std::vector<int> leftOutputs, rightOutputs;
    juce::CriticalSection outputLock;
    std::atomic<float> leftGain { 1.0f }, rightGain { 1.0f };
    std::atomic<bool> soundPlaying { false };
    std::atomic<int> soundIndex { 0 }, soundPosition { 0 }, soundsRemaining { 0 };
    std::atomic<bool> recordingPlaying { false };
    std::atomic<int> recordingIndex { 0 }, recordingPosition { 0 }, recordingsRemaining { 0 };
    bool callbackRegistered = false;

    std::array<juce::TextButton, 3> bandButtons;
    juce::TextButton sequenceButton, syntheticButton, recordingButton;
    juce::Label description, leftTitle, rightTitle;
    OutputToggleList leftList, rightList;

private:
    bool beginPlayback();
    void endPlaybackSetup();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DashPositionPanel)
};
