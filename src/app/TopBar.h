#pragma once

#include "app/StageMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The header right of the stage rail: stage title, large group name, group tabs, item tabs,
    the assistant and information buttons and the AUTO and microphone badges. It paints
    everything itself and only reports clicks; the main component pushes the state back. */
class TopBar final : public juce::Component
{
public:
    struct Entry
    {
        enum class Kind { group = 0, item = 1, assistant = 2, info = 3 };
        Kind kind = Kind::group;
        int index = 0;
        juce::Rectangle<int> bounds;
    };

    TopBar() = default;

    void setPosition (const StageMenu::Position& newPosition);
    void setMicBadge (bool calibrated, const juce::String& name);
    void setAutoText (const juce::String& text);
    void setInfoActive (bool active);

    /** Tabs, then the information and the assistant button; empty while no stage is shown. */
    std::vector<Entry> layoutEntries() const;

    /** Factor the tabs are drawn at: 1 unless the rows would reach the badges. */
    float tabScale() const;

    /** Tabs never shrink below 11 px text. */
    static constexpr float minTabScale = 11.0f / 15.0f;

    /** List position of the first entry containing (x, y); -1 for none. */
    int entryAt (int x, int y) const;

    /** Badge rectangles in drawing order (AUTO counter when shown, then calibration). */
    std::vector<juce::Rectangle<int>> badgeBounds() const;

    /** True when the tabs, even at their smallest, would run under the badges: the
        calibration badge then shows only its coloured dot. */
    bool micBadgeCompact() const;

    /** The calibration badge's text never takes more than this (a long calibration file
        name is cut with an ellipsis). */
    static constexpr int maxBadgeTextWidth = 200;

    /** Text of the calibration badge. */
    juce::String micBadgeText() const;

    const StageMenu::Position& getPosition() const noexcept { return position; }
    int getHoverEntry() const noexcept { return hoverEntry; }

    std::function<void (int)> onGroup;
    std::function<void (int)> onItem;
    std::function<void()> onAssistant;
    std::function<void()> onInfo;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

    static const juce::String assistantText;

private:
    std::vector<Entry> layout (float& scale, bool& compactMic) const;
    std::vector<juce::Rectangle<int>> badgeRow (int assistantX, bool compactMic) const;
    void drawTabFrame (juce::Graphics&, const std::vector<Entry>&, Entry::Kind) const;
    void drawBadge (juce::Graphics&, juce::Rectangle<int> bounds, const juce::String& text, juce::Colour dot) const;

    StageMenu::Position position;
    bool micCalibrated = false;
    juce::String micName;
    juce::String autoText;
    bool infoActive = false;
    int hoverEntry = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopBar)
};
