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
    options.launchAsync();
}

void closeEnclosingDialog (juce::Component& c)
{
    if (auto* dialog = c.findParentComponentOfClass<juce::DialogWindow>())
        dialog->exitModalState (0);
}
