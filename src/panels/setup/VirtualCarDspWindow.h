#pragma once

#include "panels/setup/VirtualCarDspEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The window "가상 차량 DSP" around its editor. Its owner keeps one; closing it hides it,
    so the editor's selection stays for the next opening. */
class VirtualCarDspWindow final : public juce::DocumentWindow
{
public:
    VirtualCarDspWindow (AudioEngine& engine, juce::LookAndFeel* look);

    void closeButtonPressed() override { setVisible (false); }

    /** Shows the window in front, reading the car again. The first time it is placed low
        on the screen of @p mainWindowArea (screen coordinates), so the prompt and the
        continue button at the top of the panel stay in sight. */
    void present (juce::Rectangle<int> mainWindowArea = {});

    VirtualCarDspEditor& getEditor() { return *editor; }

private:
    VirtualCarDspEditor* editor = nullptr;
    bool placed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirtualCarDspWindow)
};
