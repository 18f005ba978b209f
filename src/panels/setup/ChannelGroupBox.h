#pragma once

#include "model/ChannelCatalogue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** One switchable row of a channel list: coloured dot, name, band label and, while on,
    a "켜짐" badge. A press (any button) flips the state and reports it; the owner may
    also write `on` directly (no report) and repaints after. */
class ChannelBtn final : public juce::Component
{
public:
    ChannelBtn (const juce::String& id, const juce::String& name, juce::uint32 colour, const juce::String& bandLabel);

    std::function<void (const juce::String& id, bool on)> onToggle;

    const juce::String& getId() const noexcept { return id; }
    const juce::String& getChannelName() const noexcept { return name; }

    bool on = false;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Where a row draws its name, band label and "켜짐" badge (empty: not drawn). */
    struct Parts
    {
        juce::Rectangle<float> name, band, badge;
    };

    /** The parts of a row @p width x @p height whose name is @p nameWidth wide and band label
        @p bandWidth (0: none): the usual places where the name fits whole there; else the
        band label and the badge give way where that shows the name whole. */
    static Parts layout (int width, int height, float nameWidth, float bandWidth, bool on);

    /** This row's parts at its size. */
    Parts parts() const;

    /** Whether the name shows whole, on or off, at the row's size. */
    bool showsWholeName() const;

private:
    static juce::Font nameFont (bool isOn);
    static juce::Font bandFont();

    const juce::String id;
    const juce::String name;
    const juce::String bandLabel;
    const juce::uint32 colour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelBtn)
};

/** A framed box titled with a catalogue group's name that stacks its channel rows. The
    rows are its children but the owner owns them, and deletes a box's rows only
    together with the box (rows first), so the box never lays out a deleted row. */
class ChannelGroupBox final : public juce::Component
{
public:
    explicit ChannelGroupBox (const ChannelGroupDef& group);

    /** Appends a row; a null pointer takes a place but shows nothing. */
    void addButton (ChannelBtn* button);

    /** The height that shows every row: 36 + 44 per row. */
    int preferredHeight() const noexcept;

    const juce::String& getTitle() const noexcept { return title; }
    const std::vector<ChannelBtn*>& getButtons() const noexcept { return buttons; }

    /** Bounds of row @p index in a box @p boxWidth wide. */
    static juce::Rectangle<int> rowBounds (int index, int boxWidth) noexcept;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    const juce::String title;
    std::vector<ChannelBtn*> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelGroupBox)
};
