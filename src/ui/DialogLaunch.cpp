#include "ui/DialogLaunch.h"

#include "ui/Theme.h"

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
    // prevention), and X11 windows from JUCE carry no transient-for hint: a modal dialog
    // hidden behind the window it blocks looks like a frozen program. It stays on top.
    if (auto* window = options.launchAsync())
        window->setAlwaysOnTop (true);
}

void closeEnclosingDialog (juce::Component& c)
{
    if (auto* dialog = c.findParentComponentOfClass<juce::DialogWindow>())
        dialog->exitModalState (0);
}
