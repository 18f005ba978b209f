#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

/** The information card over the top of the content area: the current panel's title and
    its help text, scrolled when it does not fit. Clicks pass through the card unless the
    text needs its scroll bar. */
class MenuInfoPanel final : public juce::Component
{
public:
    MenuInfoPanel();

    /** Shows a title and a help text from the top. */
    void setContent (const juce::String& title, const juce::String& text);

    /** The menu row of a panel key; a key without a row shows itself and no text. */
    void showKey (const juce::String& key);

    int preferredHeight (int width) const;

    /** Height of the help text laid out at max(width, 40), rounded up. */
    int bodyHeight (int width) const;

    static juce::AttributedString makeBodyText (const juce::String& text);

    bool needsScrolling() const noexcept { return scrolling; }
    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getText() const noexcept { return body.text; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::Component& getBody() noexcept { return body; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;

    class BodyView final : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;
        juce::String text;
    };

private:
    juce::String title;
    juce::Viewport viewport;
    BodyView body;
    bool scrolling = false;
    // Heights of the current text by width: laying out a long Korean text costs
    // milliseconds, and every panel switch asks for the same widths several times.
    mutable std::map<int, int> heights;
    // Hidden, the card is laid out when it is shown: every panel switch hands it new text.
    bool layoutPending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuInfoPanel)
};
