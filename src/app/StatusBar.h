#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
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
        describes the device and repaints the parts that look different (a quiet input on
        an idle workbench costs no drawing). Tests call it directly. */
    void timerCallback() override;

    void paint (juce::Graphics&) override;
    void parentHierarchyChanged() override;

    /** True while the display's refresh paces the ticks (the bar is in a window on screen);
        otherwise a 33 ms timer does. */
    bool isPacedByDisplay() const noexcept { return pacedByDisplay; }

    /** The parts of the bar a tick repaints when they change: meter fill, read-out, level
        history and device line. */
    static juce::Rectangle<int> fillArea (int height)     { return { 104, 0, 204, height }; }
    static juce::Rectangle<int> readoutArea (int height)  { return { 308, 0, 92, height }; }
    static juce::Rectangle<int> historyArea (int height)  { return { 400, 0, 312, height }; }
    juce::Rectangle<int> deviceArea() const { return { 712, 0, juce::jmax (0, getWidth() - 712), getHeight() }; }

    /** The rounded panel's plain inside: clear of its outline and its corners. */
    juce::Rectangle<int> interiorArea() const;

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

    /** Height of the rounded panel inside a bar of the given height. */
    static int panelHeight (int barHeight);

    /** Width in whole pixels of the meter's fill for a held level: empty at -60 dBFS and
        below, full at 0 dBFS and above. */
    static int meterFillWidth (float heldDb);

    /** Half the height of the history band at one entry, in whole pixels: 0.36 of the
        panel's height at 0 dBFS, nothing at -70 dBFS and below. */
    static int historyHalfHeight (float levelDb, int panelHeight);

private:
    /** What paint draws, at the resolution it shows: equal looks mean no repaint. The
        entries are the meter fill, the read-out's text and colour, the device line's text
        and colour, then the history. */
    std::vector<int> drawnLook() const;

    void updateClock();
    void displayRefreshed();

    AudioEngine* engine;
    std::vector<int> paintedLook;

    // On screen the ticks ride the display's refresh, which wakes the message thread in
    // any case, instead of a timer of their own: an idle window has one wake-up fewer
    // thirty times a second. The timer takes over when the bar leaves the screen.
    juce::VBlankAttachment vblank;
    bool pacedByDisplay = false;
    double lastTickMs = 0.0;
    double lastDrawnMs = 0.0;   // when a tick last asked for drawing
    double owedMs = 0.0;

    std::vector<float> levelHistory;
    float heldLevelDb = -90.0f;
    static constexpr double burstGapMs = 250.0;   // longer without a block: the device stopped
    juce::uint32 countAtLastTick = 0;
    double lastBlocksMs = -1.0e9;
    float lastBurstDb = -90.0f;
    juce::String deviceLine;
    juce::AudioDeviceManager::AudioDeviceSetup describedSetup;   // what deviceLine describes
    bool deviceLost = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusBar)
};
