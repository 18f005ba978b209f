#pragma once

#include "app/UpdateChecker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Tells the user that a newer version exists, with its notes, and offers the download
    page, "later" or skipping the version. Opens in a window of its own that deletes itself
    once, whichever way it is closed. */
class UpdateDialog final : public juce::Component
{
public:
    explicit UpdateDialog (const UpdateChecker::Info& info);

    /** Opens the window centred on the screen and returns it (it deletes itself). The skip
        function gets the offered version. */
    static juce::DocumentWindow* show (const UpdateChecker::Info& info, std::function<void (juce::String)> skip);

    /** "2.0.8  →  2.1.0   (date)". */
    static juce::String versionLine (const UpdateChecker::Info& info);

    /** Notes as "· note" lines with a blank line between them. */
    static juce::String notesText (const juce::StringArray& notes);

    /** 252 + 54 per note, within 280..560. */
    static int heightFor (int numNotes);

    std::function<void()> onClose;
    std::function<void()> onSkip;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Label headingLabel, versionLabel, titleLabel;
    juce::TextEditor notesEditor;
    juce::TextButton openButton, laterButton, skipButton;

private:
    UpdateChecker::Info info;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateDialog)
};
