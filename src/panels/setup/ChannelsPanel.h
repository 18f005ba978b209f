#pragma once

#include "screen/ConnectedScreen.h"
#include "panels/setup/ChannelGroupBox.h"
#include "panels/setup/EnabledChannels.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <set>

class AudioEngine;

/** The "channels" screen: one box per catalogue group with a toggle row per channel.
    It keeps the set of switched-on channel ids, stores it in "channels_enabled.json",
    reports every change through onEnabledChanged and opens the catalogue editor. The
    shell calls refreshChannels first of all panels when the catalogue changes. */
class ChannelsPanel final : public juce::Component,
                            public ConnectedScreen
{
public:
    /** Installs its callbacks over the shell's services. */
    void connect (ScreenServices& shell) override;

    explicit ChannelsPanel (AudioEngine& engine);
    ~ChannelsPanel() override;

    /** Called with the whole set after every change of it, after the file is written. */
    std::function<void (const std::set<juce::String>&)> onEnabledChanged;

    /** Rebuilds the rows from the catalogue and reconciles the set with it: ids the
        catalogue lost are dropped, channels new since the last refresh switched on. */
    void refreshChannels();

    /** Replaces the set from outside (ids without a row are ignored); never writes the file. */
    void setEnabledChannels (const std::set<juce::String>& ids);
    std::set<juce::String> getEnabledChannels() const { return enabled; }

    void enableAll();
    void disableAll();
    void updateCountLabel();

    /** Writes the set. On failure the set in memory stays, the panel shows why, and the
        next change writes again. */
    bool saveEnabled();
    static std::set<juce::String> loadEnabled();

    /** Why the stored set could not be read at construction (the file kept aside), or "". */
    juce::String getLoadProblem() const { return loadProblem; }
    static juce::File enabledFile();

    /** Places of the group boxes in a content @p width wide: columns of at least 260 px,
        each box into the shortest column. @p contentHeight gets the content's height. */
    static std::vector<juce::Rectangle<int>> layoutGroupBoxes (int width, const std::vector<int>& boxHeights,
                                                               int& contentHeight);

    void paint (juce::Graphics&) override;
    void resized() override;

    // What tests and screenshots look at.
    const juce::OwnedArray<ChannelBtn>& getButtons() const noexcept { return buttons; }
    const juce::OwnedArray<ChannelGroupBox>& getGroupBoxes() const noexcept { return groupBoxes; }
    juce::String getCountText() const { return countLabel.getText(); }
    juce::String getNoticeText() const { return hintLabel.getText(); }
    juce::Component& getContent() noexcept { return content; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::TextButton& getEditButton() noexcept { return editButton; }

private:
    void toggled (const juce::String& id, bool on);
    void announce();
    void showSaveResult (bool ok, const juce::String& error);

    AudioEngine& engine;

    juce::Label hintLabel;
    juce::TextButton allOnButton, allOffButton, editButton;
    juce::Label countLabel;
    juce::Viewport viewport;
    juce::Component content;

    juce::OwnedArray<ChannelGroupBox> groupBoxes;
    juce::OwnedArray<ChannelBtn> buttons;

    std::set<juce::String> enabled;
    juce::String loadProblem;
    std::set<juce::String> knownIds;
    int totalChannels = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelsPanel)
};
