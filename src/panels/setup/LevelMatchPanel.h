#pragma once

#include "screen/ConnectedScreen.h"
#include "screen/KeepInSight.h"

#include "panels/setup/LevelNoisePanel.h"

#include <functional>
#include <memory>
#include <set>
#include <vector>

/** The "levelmatch" screen: quiet pink noise to one output or all of them, the
    microphone's level per switched-on channel, a stored level per channel and each
    stored level's difference to a chosen reference channel, coloured by tolerance; the
    calibrated microphone spectrum below. Nothing measured here leaves the panel.

    A row's level is the energy average of the microphone over the time it has played
    (the first half-second left out), not the last half-second: half a second of pink
    noise through a subwoofer reads a dB apart from one moment to the next, too much to
    match levels to within one. What the playing row shows is what "저장" stores. */
class LevelMatchPanel final : public LevelNoisePanel,
                              public KeepInSight,
                              public ConnectedScreen
{
public:
    /** Installs its callbacks over the shell's services. */
    void connect (ScreenServices& shell) override;

    /** What stays in sight while the car's DSP window is open over this screen. */
    Areas keepInSight() const override;

    struct ChannelEntry
    {
        juce::String id, name;
        juce::uint32 colour = 0;
    };

    struct Row
    {
        juce::String id, name;
        juce::uint32 colour = 0;
        float currentDb = -120.0f;   // the speaker's level now: what is heard less the background; -120 where
                                     // it does not stand clear of it
        float heardDb = -120.0f;     // what the microphone hears while it plays, background included
        float savedDb = -120.0f;
        bool saved = false;
        bool noSignal = false;   // its last save heard only a quiet background: nothing played, nothing stored
        bool buried = false;     // its last save heard nothing clear of a background loud enough to hide a
                                 // speaker: no level, nothing stored
        double averagedSeconds = 0.0;   // what currentDb averages while it plays; 0: the 0.5 s meter
        bool savedWhilePlaying = false; // saved since its average last started
        std::unique_ptr<juce::TextButton> playButton, saveButton, referenceButton;
    };

    /** The parts of one list row. */
    struct RowParts
    {
        juce::Rectangle<int> row, strip, name, bar, level, difference, buttons;
    };

    explicit LevelMatchPanel (AudioEngine& engine);
    ~LevelMatchPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void visibilityChanged() override;

    void setEnabledChannels (const std::set<juce::String>& ids);
    void collectChannels();
    void rebuildChannelList();

    void togglePlay (const juce::String& id);
    void saveRow (const juce::String& id);
    void toggleReference (const juce::String& id);
    void clearSaved();
    void outputChanged();

    static RowParts rowLayout (juce::Rectangle<int> row);

    /** The difference of a stored level to the reference's: "+0.0" style, and its
        verdict colour (under 0.5 dB good, under 3 dB caution, else bad). */
    static juce::String differenceText (float differenceDb);
    static juce::Colour differenceColour (float differenceDb);

    /** What row @p index shows beside its level: its difference to the saved reference,
        "저장됨" when there is none to compare with, "신호 없음" when its save heard only a quiet
        background, "소음에 묻힘" when the background buried it, nothing when it is not saved. */
    juce::String differenceShown (int index) const;

    /** Whether row @p index is matched to the reference (its difference takes the verdict
        colours): a subwoofer is set apart from the mains, so across the two it is not. */
    bool comparedWithReference (int index) const;

    /** Seconds of average after which a playing row's level reads "안정됨". On the
        simulated car a subwoofer's stored level then wanders by 0.18 dB (one standard
        deviation; 0.6 dB for half a second, 0.24 dB for four seconds), so eight stored
        channels meet a 1 dB rule on their own merit, not by chance. */
    static constexpr double settledSeconds = 8.0;

    /** A half-second reading this far from the running average means the sound changed
        (a speaker switched on or off, a gain entered) rather than wandered: the average
        starts again. */
    static constexpr float changedDb = 3.0f;

    /** What row @p index shows while it plays and is not saved since its average began:
        "측정 중" until the average is shown, then "평균 2.1초", and "안정됨" from
        settledSeconds on, or "소음에 묻힘" while the background buries it; empty otherwise. */
    juce::String averagingShown (int index) const;

    /** What a row heard at @p heardDb, against the background (read while the microphone
        runs and no row plays): a speaker's level (clear of the background by
        LevelOverBackground::clearDb, its power taken off); a speaker the noise buries (heard
        over it, but not clear, or a background as loud as an idling engine, which would hide
        one); or only a quiet background, so nothing played. Without a background known,
        what was heard is the level. */
    enum class Heard { level, buried, nothing };
    Heard heardAs (float heardDb) const noexcept;

    float getBackgroundDb() const noexcept { return backgroundDb; }
    bool isBackgroundKnown() const noexcept { return backgroundKnown; }

    const std::vector<Row>& getRows() const noexcept { return rows; }
    int getReferenceIndex() const noexcept { return referenceIndex; }
    juce::Rectangle<int> listBounds() const { return viewport.getBounds(); }
    /** The part of the list its rows fill, in sight: the list's room below the last row is
        empty and may be covered. */
    juce::Rectangle<int> rowsBounds() const;
    juce::Component& list() noexcept;

    juce::Label referenceLabel;

    /** "가상 차량 DSP": shown only while the simulated car is the device, so a person can
        leave one speaker on ("이것만") for each row. */
    juce::TextButton virtualDspButton;
    std::function<void()> onOpenVirtualDsp;

private:
    class ListContent;

    std::vector<juce::TextButton*> playButtons() override;
    juce::String playText (int index, bool playing) const override;
    int indexOf (const juce::String& id) const;
    void restartAverage();
    void repaintAll();
    void paintList (juce::Graphics&, juce::Rectangle<int> area);

    std::vector<Row> rows;
    juce::Viewport viewport;
    std::unique_ptr<ListContent> listContent;
    int referenceIndex = -1;
    float backgroundDb = -120.0f;
    bool backgroundKnown = false;
    int quietTicks = 0;          // timer ticks the microphone has run with no row playing
    double quietPower = 0.0;     // the meter's power summed over this quiet spell's ticks that hold only it
    int quietReadings = 0;
    std::vector<ChannelEntry> channels;
    std::set<juce::String> enabledIds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMatchPanel)
};
