#pragma once

#include "screen/PanelActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Stands in for a panel that is not built yet: a dark card with the panel's title, the
    overview of its description and "준비 중". It runs nothing and has no channels, so
    navigation, layout and screenshots work end to end before the panel exists. */
class PlaceholderPanel final : public juce::Component,
                               public PanelActivity
{
public:
    PlaceholderPanel (juce::String panelKey, juce::String title, juce::String description);

    /** The first paragraph of a menu description: the text under its leading heading up
        to the first empty line (the whole text when it has no heading). */
    static juce::String overviewOf (const juce::String& description);

    const juce::String key;
    const juce::String title;
    const juce::String overview;

    void paint (juce::Graphics& g) override;
};
