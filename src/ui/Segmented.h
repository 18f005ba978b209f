#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A row of mutually exclusive option buttons in one rounded frame. A click selects and
    notifies; the owner's own selection passes notify = false. */
class Segmented : public juce::Component
{
public:
    Segmented();

    void setOptions (const juce::StringArray& options);
    void setSelected (int index, bool notify);

    /** Width that fits every option text: 6 + sum of (text width at 13 px + 22). */
    int idealWidth() const;

    void resized() override;
    void paint (juce::Graphics&) override;

    std::function<void (int)> onChange;
    juce::OwnedArray<juce::TextButton> buttons;
    int selected = 0;

private:
    static float optionWidth (const juce::String& text);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Segmented)
};
