#pragma once

#include "screen/ConnectedScreen.h"
#include "screen/PanelActivity.h"
#include "engine/SlidingRms.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <functional>
#include <memory>

class AudioEngine;

/** The "device" screen: the framework's device selector over the engine's device
    manager, the choice of the measurement microphone among the active inputs, and a
    loopback level monitor that shows the RMS level of one input, either of the engine's
    device or of a second input device the panel opens through a device manager of its
    own. The panel plays nothing: while the monitor runs its callback writes silence. */
class DevicePanel final : public juce::Component,
                          public juce::Timer,
                          public juce::AudioIODeviceCallback,
                          public juce::ChangeListener,
                          public PanelActivity,
                          public ConnectedScreen
{
public:
    /** Installs its callbacks over the shell's services. */
    void connect (ScreenServices& shell) override;

    /** The most outputs the selector lets the user switch on: as many as a channel card
        can be assigned to. */
    static constexpr int maxOutputs = 8;

    explicit DevicePanel (AudioEngine& engine);
    ~DevicePanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Stops the monitor and closes the panel's own device, that first. */
    void stopActivity() override;

    void refreshInputChannels();
    void micInputChanged();
    void loopbackToggled();
    void loopbackDeviceChanged();
    void loopbackChannelChanged();
    void monitorClicked();
    void startMonitor();
    void stopMonitor();

    bool isMonitoring() const noexcept { return monitoring; }
    bool isUsingOwnDevice() const noexcept { return usingOwnDevice; }

    /** The entries of the microphone list: "n: name" for each active input n (from 1),
        "Input channel 2" shown as "입력 2". */
    static juce::StringArray micInputEntries (const juce::StringArray& channelNames, const juce::BigInteger& activeInputs);

    /** The note under the microphone choice for a device type: JACK reports its ports'
        own latency, not the connections' path, so its users run the loopback calibration
        before time alignment. Empty for other types. */
    static juce::String latencyNote (const juce::String& deviceTypeName);

    /** "루프백: -23.4 dBFS", one decimal whatever the locale. */
    static juce::String levelText (float levelDb);

    /** The level bar: -60 … 0 dBFS, green, amber above 60 %, red above 85 %. */
    static void drawLevelMeter (juce::Graphics& g, juce::Rectangle<float> bounds, float levelDb);

    /** Gives the monitor's own device manager its device types (JUCE's and the
        simulated car); tests give it others. Runs once, before the first own device. */
    std::function<void (juce::AudioDeviceManager&)> addLoopbackDeviceTypes;

    /** Opens the simulated car's DSP window (the button shows while that car is the device). */
    std::function<void()> onOpenVirtualDsp;

    AudioEngine& engine;
    std::unique_ptr<juce::AudioDeviceSelectorComponent> selector;

    /** The selector sizes itself to its rows: in a small window it scrolls here rather
        than run under the microphone card. */
    juce::Viewport selectorView;
    juce::ComboBox micInputBox;
    juce::Label micInputLabel;
    juce::Label micHintLabel;
    juce::Label latencyNoteLabel;
    juce::Rectangle<int> micCardBounds;
    juce::ToggleButton loopbackToggle;
    juce::ComboBox loopbackDeviceBox;
    juce::ComboBox loopbackChannelBox;
    juce::TextButton monitorButton;
    juce::TextButton virtualDspButton;
    juce::Label loopbackNoteLabel;
    juce::Label loopbackLevelLabel;
    bool loopbackEnabled = false;
    std::atomic<int> loopbackChannel { 0 };
    SlidingRms meter;
    juce::AudioDeviceManager loopbackManager;

private:
    /** Opens @p name on loopbackManager; false with a Korean reason when it cannot, or
        when another device than the one named opened (then it is closed again). */
    bool openOwnDevice (const juce::String& name, juce::String& reason);
    void closeOwnDevice();
    void clearMeter();

    /** The button shows what runs, whatever a click or a failed start did to it. */
    void syncMonitorButton();

    bool monitoring = false;
    std::atomic<double> sampleRate { 48000.0 };
    bool usingOwnDevice = false;
    bool loopbackTypesAdded = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DevicePanel)
};
