#include "ui/DialogLaunch.h"

#include "ui/Theme.h"
#include "ui/WindowStacking.h"

void launchDialog (const juce::String& title, juce::Component* content)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = title;
    options.dialogBackgroundColour = Theme::panelBackground;
    options.content.setOwned (content);
    options.componentToCentreAround = nullptr;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = true;
    options.useBottomRightCornerResizer = false;
    // Window managers may open a new window behind the active one (focus-stealing
    // prevention), and a modal dialog hidden behind the window it blocks looks like a frozen
    // program. It belongs to the window it was opened over, so it stays above that window
    // alone: a PDF viewer or a file chooser opened from it can still come to the front.
    // The owner is named before the window is first shown: a window unmapped and mapped again
    // to take it is placed anew by some window managers, at the screen's corner.
    auto* owner = WindowStacking::ownerFor (nullptr);
    auto* window = options.create();
    if (owner != nullptr && owner != window)
        WindowStacking::keepAboveOwner (*window, *owner);
    window->enterModalState (true, nullptr, true);
}

void closeEnclosingDialog (juce::Component& c)
{
    if (auto* dialog = c.findParentComponentOfClass<juce::DialogWindow>())
        dialog->exitModalState (0);
}
