#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class AudioEngine;

/** The strip along the bottom of the main window: microphone input level with a held peak
    and a dBFS read-out, a short level history, the open device and the program version. */
class StatusBar final : public juce::Component,
                        private juce::Timer
{
public:
    static constexpr int historySize = 130;

    explicit StatusBar (AudioEngine& engine);
    ~StatusBar() override;

    /** One 33 ms tick: takes the engine's input peak, moves the hold and the history,
        describes the device and repaints when any of that looks different (a quiet input
        on an idle workbench costs no drawing). Tests call it directly. */
    void timerCallback() override;

    void paint (juce::Graphics&) override;

    float getHeldLevelDb() const noexcept { return heldLevelDb; }
    const juce::String& getDeviceLine() const noexcept { return deviceLine; }
    const std::vector<float>& getLevelHistory() const noexcept { return levelHistory; }

    /** "48 kHz · 512 샘플   출력 <out> · 입력 <in>", names cut before their first "(". */
    static juce::String describeDevice (double sampleRate, int bufferSize, const juce::String& outputName,
                                        const juce::String& inputName);
    static juce::String noDeviceText();
    /** The line while a device that went away is awaited back. */
    static juce::String lostDeviceText (const juce::String& deviceName);

    /** A device name without its parenthesised suffix, trimmed. */
    static juce::String shortDeviceName (const juce::String& name);

    /** "-- dBFS" at or below -89, else the rounded level and " dBFS". */
    static juce::String readoutText (float heldDb);

    /** dBFS of a peak sample; -90 for a peak at or below 1e-6. */
    static float peakToDb (float peak);

    static juce::String versionText();

private:
    /** What paint draws, at the resolution it shows: equal looks mean no repaint. */
    std::vector<int> drawnLook() const;

    AudioEngine* engine;
    std::vector<int> paintedLook;
    std::vector<float> levelHistory;
    float heldLevelDb = -90.0f;
    juce::String deviceLine;
    bool deviceLost = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusBar)
};
