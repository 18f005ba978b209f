#include "ui/DialogLaunch.h"

#include "ui/Theme.h"
#include "ui/WindowStacking.h"

juce::Rectangle<int> dialogBounds (juce::Rectangle<int> workArea, int width, int height)
{
    // Room for a title bar, above the window or pushed in above its content by a window
    // manager that moves the window down by it: either way its buttons stay on the screen.
    constexpr int titleRoom = 40;
    const auto usable = workArea.reduced (0, titleRoom);
    const int w = juce::jmin (width, workArea.getWidth()), h = juce::jmax (juce::jmin (height, 200), juce::jmin (height, usable.getHeight()));
    return juce::Rectangle<int> (w, h).withCentre (usable.getCentre()).constrainedWithin (workArea);
}

namespace
{
    const juce::Identifier usableBesideDialogs ("usableBesideDialogs");

    /** JUCE's own dialog of LaunchOptions, letting through the windows marked to stay usable:
        a modal dialog otherwise blocks every other window of the program. */
    class LaunchedDialog final : public juce::DialogWindow
    {
    public:
        LaunchedDialog (const juce::String& title, juce::Component* content)
            : juce::DialogWindow (title, Theme::panelBackground, true, true)
        {
            setContentOwned (content, true);
            centreAroundComponent (nullptr, getWidth(), getHeight());
            setResizable (true, false);
            setUsingNativeTitleBar (true);
        }

        void closeButtonPressed() override { setVisible (false); }

        bool canModalEventBeSentToComponent (const juce::Component* target) override
        {
            const auto* top = target != nullptr ? target->getTopLevelComponent() : nullptr;
            return top != nullptr && top != this && (bool) top->getProperties()[usableBesideDialogs];
        }
    };
}

void keepUsableBesideDialogs (juce::Component& window)
{
    window.getProperties().set (usableBesideDialogs, true);
}

void launchDialog (const juce::String& title, juce::Component* content)
{
    // Window managers may open a new window behind the active one (focus-stealing
    // prevention), and a modal dialog hidden behind the window it blocks looks like a frozen
    // program. It belongs to the window it was opened over, so it stays above that window
    // alone: a PDF viewer or a file chooser opened from it can still come to the front.
    // The owner is named before the window is first shown: a window unmapped and mapped again
    // to take it is placed anew by some window managers, at the screen's corner.
    auto* owner = WindowStacking::ownerFor (nullptr);
    auto* window = new LaunchedDialog (title, content);
    // JUCE centres a dialog without a component around the active window: the dialog that
    // just closed, which a window manager had moved down by its title bar. Each dialog then
    // opened lower than the last until its buttons left the screen. Placed on the work
    // area itself, before it is first shown, every dialog opens at the same place.
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = owner != nullptr ? displays.getDisplayForRect (owner->getScreenBounds()) : displays.getPrimaryDisplay();
    window->setBounds (dialogBounds (display != nullptr ? display->userArea : juce::Rectangle<int> (0, 0, 1920, 1040),
                                     window->getWidth(), window->getHeight()));
    if (owner != nullptr && owner != window)
        WindowStacking::keepAboveOwner (*window, *owner);
    window->enterModalState (true, nullptr, true);
}

void closeEnclosingDialog (juce::Component& c)
{
    if (auto* dialog = c.findParentComponentOfClass<juce::DialogWindow>())
        dialog->exitModalState (0);
}
