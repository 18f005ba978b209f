/*
 * Builds the update dialog and the window that holds it. The window's constructor creates the
 * dialog as its owned content, and show() then fills in onSkip and onClose, which the buttons
 * call. The window's own close button goes through the same onClose, so the rule that the window
 * is deleted once sits in one place. The dialog fixes its size in its constructor from the number
 * of notes, and the window fits itself around that.
 */
#include "app/UpdateDialog.h"

#include "ui/Theme.h"

#include "ui/DesktopOpen.h"
#include "ui/KoreanFonts.h"

namespace
{
    juce::String u (const char* text) { return juce::String::fromUTF8 (text); }

    /** The dialog's window. It lives outside the main component, so it draws with the
        framework's own look (with the Hangul face) rather than the workbench's. */
    class Window final : public juce::DocumentWindow
    {
    public:
        explicit Window (const UpdateChecker::Info& info)
            : juce::DocumentWindow (u ("Sorvex - 업데이트"), Theme::windowBackground, juce::DocumentWindow::closeButton)
        {
            // The fonts go into the look before the window adopts it and before the dialog is
            // created, so nothing is laid out with other fonts first.
            KoreanFonts::installDefaults (look);
            setLookAndFeel (&look);
            setUsingNativeTitleBar (true);
            dialog = new UpdateDialog (info);
            // The window takes ownership and fits itself to the dialog, so the dialog must have
            // its size by the end of its constructor. The next line only centres the size found
            // here.
            setContentOwned (dialog, true);
            centreWithSize (getWidth(), getHeight());
            setResizable (false, false);
            setVisible (true);
            toFront (true);
        }

        ~Window() override
        {
            // The dialog is deleted while the look still exists. The look is a member and dies
            // after this body, so the window has to let go of it first.
            clearContentComponent();
            setLookAndFeel (nullptr);
        }

        void closeButtonPressed() override
        {
            // onClose is empty until show() sets it, so an earlier close request does nothing.
            if (dialog != nullptr && dialog->onClose)
                dialog->onClose();
        }

        // Owned by the window as its content; kept here only so that show() can reach the
        // callbacks.
        UpdateDialog* dialog = nullptr;
        bool deletionPosted = false;

    private:
        juce::LookAndFeel_V4 look;
    };
}

UpdateDialog::UpdateDialog (const UpdateChecker::Info& offered) : info (offered)
{
    headingLabel.setText (u ("새 버전이 있습니다"), juce::dontSendNotification);
    headingLabel.setFont (juce::Font (24.0f, juce::Font::bold));
    headingLabel.setColour (juce::Label::textColourId, Theme::valueText);

    versionLabel.setText (versionLine (info), juce::dontSendNotification);
    versionLabel.setFont (juce::Font (15.0f, juce::Font::plain));
    versionLabel.setColour (juce::Label::textColourId, Theme::bodyText);

    titleLabel.setText (info.title, juce::dontSendNotification);
    titleLabel.setFont (juce::Font (17.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, Theme::valueText);
    titleLabel.setJustificationType (juce::Justification::topLeft);

    notesEditor.setMultiLine (true, true);
    notesEditor.setReadOnly (true);
    notesEditor.setScrollbarsShown (true);
    notesEditor.setCaretVisible (false);
    notesEditor.setFont (juce::Font (15.0f, juce::Font::plain));
    notesEditor.setColour (juce::TextEditor::backgroundColourId, Theme::controlFill);
    notesEditor.setColour (juce::TextEditor::textColourId, Theme::bodyText);
    notesEditor.setColour (juce::TextEditor::outlineColourId, Theme::outline);
    notesEditor.setColour (juce::TextEditor::focusedOutlineColourId, Theme::outline);
    notesEditor.setText (notesText (info.notes), false);

    openButton.setButtonText (u ("다운로드 페이지 열기"));
    openButton.setColour (juce::TextButton::buttonColourId, Theme::accent);
    openButton.setColour (juce::TextButton::textColourOffId, Theme::white);
    // The page is opened before closing is requested. With the onClose that show() sets, the
    // deletion is only posted, so this button and its function live until the call returns.
    openButton.onClick = [this]
    {
        // Only an absolute https:// page, and never through a shell.
        if (info.page.isNotEmpty())
            DesktopOpen::openWebPage (info.page);
        if (onClose)
            onClose();
    };

    laterButton.setButtonText (u ("나중에"));
    laterButton.onClick = [this] { if (onClose) onClose(); };

    skipButton.setButtonText (u ("이 버전 건너뛰기"));
    skipButton.setColour (juce::TextButton::textColourOffId, Theme::secondaryText);
    // The skip is reported first, while the dialog certainly still exists, and closing follows.
    skipButton.onClick = [this]
    {
        if (onSkip)
            onSkip();
        if (onClose)
            onClose();
    };

    for (auto* c : std::initializer_list<juce::Component*> { &headingLabel, &versionLabel, &titleLabel, &notesEditor,
                                                             &openButton, &laterButton, &skipButton })
        addAndMakeVisible (c);

    // Comes last because setSize calls resized() at once, which places the children and reads
    // info.title.
    setSize (560, heightFor (info.notes.size()));
}

juce::String UpdateDialog::versionLine (const UpdateChecker::Info& info)
{
    auto line = UpdateChecker::currentVersion() + u ("  →  ") + info.version;
    if (info.date.isNotEmpty())
        line << "   (" << info.date << ")";
    return line;
}

juce::String UpdateDialog::notesText (const juce::StringArray& notes)
{
    juce::StringArray lines;
    for (const auto& note : notes)
        lines.add (u ("· ") + note);
    return lines.joinIntoString ("\n\n");
}

int UpdateDialog::heightFor (int numNotes)
{
    // No notes give 252, raised to 280; two give 360; six would give 576 and are held at 560,
    // where the editor scrolls instead.
    return juce::jlimit (280, 560, 252 + 54 * numNotes);
}

juce::DocumentWindow* UpdateDialog::show (const UpdateChecker::Info& info, std::function<void (juce::String)> skip)
{
    auto* window = new Window (info);
    auto* dialog = window->dialog;
    // Copied because the skip button is pressed long after show() has returned, when the caller's
    // info may be gone.
    const auto version = info.version;

    dialog->onSkip = [skip = std::move (skip), version]
    {
        if (skip)
            skip (version);
    };

    // Every way of closing ends here; the window is deleted once, however many requests
    // arrive before the posted deletion runs.
    juce::Component::SafePointer<Window> safe (window);
    dialog->onClose = [safe]
    {
        if (safe == nullptr || safe->deletionPosted)
            return;
        safe->deletionPosted = true;
        // Posted rather than done here: onClose runs inside a click or close callback of the very
        // window to be deleted. If something else deletes the window first, the safe pointer reads
        // null and the delete does nothing.
        juce::MessageManager::callAsync ([safe] { delete safe.getComponent(); });
    };
    return window;
}

void UpdateDialog::paint (juce::Graphics& g)
{
    g.fillAll (Theme::panelBackground);
    g.setColour (Theme::cardFill);
    g.fillRoundedRectangle (16.0f, 16.0f, (float) getWidth() - 32.0f, (float) getHeight() - 32.0f, 16.0f);
}

void UpdateDialog::resized()
{
    // 28 is the card's margin of 16 from paint() plus 12 of padding inside the card.
    auto area = getLocalBounds().reduced (28);
    headingLabel.setBounds (area.removeFromTop (34));
    area.removeFromTop (4);
    versionLabel.setBounds (area.removeFromTop (22));
    area.removeFromTop (16);
    if (info.title.isNotEmpty())
    {
        titleLabel.setBounds (area.removeFromTop (24));
        area.removeFromTop (8);
    }
    else
    {
        // Without a title the label takes no room, and the notes gain its 24 pixels and the gap of
        // 8.
        titleLabel.setBounds ({});
    }

    // The buttons are cut off the bottom before the notes get the remainder. At a height of 360
    // with a title, 134 pixels are left for the notes.
    auto buttons = area.removeFromBottom (46);
    area.removeFromBottom (16);
    notesEditor.setBounds (area);

    // At the width of 560 the row is 504 wide; the buttons and the gap use 458, which leaves 46
    // between "skip" and "later".
    skipButton.setBounds (buttons.removeFromLeft (150));
    openButton.setBounds (buttons.removeFromRight (190));
    buttons.removeFromRight (8);
    laterButton.setBounds (buttons.removeFromRight (110));
}
