#pragma once

#include "panels/setup/LevelNoisePanel.h"

#include <memory>
#include <set>
#include <vector>

/** The "levelmatch" screen: quiet pink noise to one output or all of them, the
    microphone's 0.5 s RMS per switched-on channel, a stored level per channel and each
    stored level's difference to a chosen reference channel, coloured by tolerance; the
    calibrated microphone spectrum below. Nothing measured here leaves the panel. */
class LevelMatchPanel final : public LevelNoisePanel
{
public:
    struct ChannelEntry
    {
        juce::String id, name;
        juce::uint32 colour = 0;
    };

    struct Row
    {
        juce::String id, name;
        juce::uint32 colour = 0;
        float currentDb = -120.0f;
        float savedDb = -120.0f;
        bool saved = false;
        bool noSignal = false;   // its last save heard only the background: nothing stored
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
        "저장됨" when there is none to compare with, "신호 없음" when its save heard only the
        background, nothing when it is not saved. */
    juce::String differenceShown (int index) const;

    /** A level this close to the background (read while the microphone runs and no row
        plays) is the background itself: a speaker that plays nothing. */
    static constexpr float minimumAboveBackgroundDb = 10.0f;

    /** Whether @p levelDb is only the background, when one is known. */
    bool onlyBackground (float levelDb) const noexcept;

    float getBackgroundDb() const noexcept { return backgroundDb; }
    bool isBackgroundKnown() const noexcept { return backgroundKnown; }

    const std::vector<Row>& getRows() const noexcept { return rows; }
    int getReferenceIndex() const noexcept { return referenceIndex; }
    juce::Rectangle<int> listBounds() const { return viewport.getBounds(); }
    juce::Component& list() noexcept;

    juce::Label referenceLabel;

private:
    class ListContent;

    std::vector<juce::TextButton*> playButtons() override;
    juce::String playText (int index, bool playing) const override;
    int indexOf (const juce::String& id) const;
    void repaintAll();
    void paintList (juce::Graphics&, juce::Rectangle<int> area);

    std::vector<Row> rows;
    juce::Viewport viewport;
    std::unique_ptr<ListContent> listContent;
    int referenceIndex = -1;
    float backgroundDb = -120.0f;
    bool backgroundKnown = false;
    int quietTicks = 0;          // timer ticks the microphone has run with no row playing
    std::vector<ChannelEntry> channels;
    std::set<juce::String> enabledIds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMatchPanel)
};
