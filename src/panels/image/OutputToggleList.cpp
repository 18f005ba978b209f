/*
 * Builds a numbered set of toggles and arranges them in a grid whose column count follows the
 * visible width. build replaces the buttons and lays them out at once, and selected reads their
 * state directly, so no second copy of the choice has to be kept in step.
 */
#include "panels/image/OutputToggleList.h"

#include "ui/Theme.h"

OutputToggleList::OutputToggleList()
{
    // The false keeps the viewport from deleting the content, which is a member of this class.
    setViewedComponent (&content, false);
    setScrollBarsShown (true, false);
}

void OutputToggleList::build (int count, int onIndex)
{
    toggles.clear();
    for (int k = 0; k < count; ++k)
    {
        auto toggle = std::make_unique<juce::ToggleButton> (juce::String::fromUTF8 ("출력 ") + juce::String (k + 1));
        toggle->setColour (juce::ToggleButton::textColourId, Theme::bodyText);
        toggle->setToggleState (k == onIndex, juce::dontSendNotification);
        content.addAndMakeVisible (*toggle);
        toggles.push_back (std::move (toggle));
    }
    resized();
}

std::vector<int> OutputToggleList::selected() const
{
    std::vector<int> indices;
    for (int k = 0; k < (int) toggles.size(); ++k)
        if (toggles[(size_t) k]->getToggleState())
            indices.push_back (k);
    return indices;
}

juce::ToggleButton* OutputToggleList::toggle (int index) const
{
    return index >= 0 && index < (int) toggles.size() ? toggles[(size_t) index].get() : nullptr;
}

void OutputToggleList::resized()
{
    juce::Viewport::resized();
    const int width = getMaximumVisibleWidth() > 0 ? getMaximumVisibleWidth() : getWidth();
    const int columns = std::max (1, width / 96);
    // Rounds up: 300 px gives 3 columns, so 7 toggles need 3 rows, 72 px.
    const int rows = ((int) toggles.size() + columns - 1) / columns;
    content.setSize (std::max (0, width), std::max (getHeight(), rows * 24));
    for (int k = 0; k < (int) toggles.size(); ++k)
        toggles[(size_t) k]->setBounds ((k % columns) * 96, (k / columns) * 24, 92, 24);
}

int OutputToggleList::outputCount (AudioEngine& engine)
{
    // Counts the active channels, not those the device offers.
    if (auto* device = engine.deviceManager.getCurrentAudioDevice())
        return std::max (2, device->getActiveOutputChannels().countNumberOfSetBits());
    return 2;
}
