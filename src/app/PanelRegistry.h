#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class AudioEngine;
class ScreenServices;

/** Which class builds the panel of each key. The table in PanelRegistry.cpp is the one
    place that changes when a panel is built: its row names the panel class instead of
    the placeholder. */
namespace PanelRegistry
{
    /** Makes the panel of a key; MainComponent takes one so tests can put panels of their
        own in. */
    using Factory = std::function<std::unique_ptr<juce::Component> (const juce::String& key, AudioEngine& engine)>;

    /** The 30 panel keys in the order of creation. */
    const juce::StringArray& keys();

    /** The panel of @p key: the real panel once it exists, else its placeholder; null for
        a key that names no panel (compared byte for byte). */
    std::unique_ptr<juce::Component> create (const juce::String& key, AudioEngine& engine);

    /** The stand-in card of a key, titled from the menu table. */
    std::unique_ptr<juce::Component> createPlaceholder (const juce::String& key);

    /** Lets a screen that exchanges data with others (a `ConnectedScreen`) install its
        callbacks over the shell's services; any other screen is left as it is. Called once
        per screen, after every screen exists. */
    void connect (juce::Component& panel, ScreenServices& shell);
}
