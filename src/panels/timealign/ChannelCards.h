#pragma once

#include "ui/Motion.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The row of per-channel cards: name, delay to add, SNR, distance, output, a progress bar
    and a status pill per switched-on channel. A left click asks to measure the channel, a
    right click for its menu. The card being measured is lifted and circled by a running
    light. It draws and hit-tests only; the texts come from the panel. */
class ChannelCards final : public juce::Component
{
public:
    struct Card
    {
        juce::String key;
        juce::String name;
        int state = 0;               // 0 waiting, 1 measuring, 2 done, 3 inverted, 4 check polarity, 5 overload, 6 no signal,
                                     // 7 buried in the noise
        juce::String valueText;
        juce::String detailText;
        juce::String distanceText;
        juce::String outputText;
        bool dimmed = false;
    };

    /** Pill text and colour of a state. */
    static juce::String stateText (int state);
    static juce::uint32 stateColour (int state);

    ChannelCards();

    void setCards (std::vector<Card> newCards);
    void setMeasuring (const juce::String& key);
    void setProgress (float fraction);
    int minimumWidth (int width) const;
    juce::Rectangle<float> cardBounds (int index) const;
    int cardAt (juce::Point<float> point) const;

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    std::function<void (const juce::String& key)> onCardClicked;
    std::function<void (const juce::String& key)> onCardMenu;

    std::vector<Card> cards;
    juce::String measuringKey;
    float progress = 0.0f;
    float phase = 0.0f;
    int hoverIndex = -1;
    Motion::Ticker ticker;

private:
    bool step (double dt);
    float cardWidth() const;
    void paintCard (juce::Graphics& g, int index);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelCards)
};
