#include "panels/setup/VirtualCarDspWindow.h"

#include "ui/Theme.h"

VirtualCarDspWindow::VirtualCarDspWindow (AudioEngine& engine, juce::LookAndFeel* look)
    : juce::DocumentWindow (juce::String::fromUTF8 ("가상 차량 DSP"), Theme::panelBackground,
                            juce::DocumentWindow::closeButton)
{
    if (look != nullptr)
        setLookAndFeel (look);
    setUsingNativeTitleBar (true);
    editor = new VirtualCarDspEditor (engine);
    setContentOwned (editor, true);
    setResizable (true, false);
    setResizeLimits (900, 560, 1600, 1200);
}

void VirtualCarDspWindow::present (juce::Rectangle<int> mainWindowArea)
{
    editor->rebuild();
    if (! placed)
    {
        placed = true;
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        const auto* display = mainWindowArea.isEmpty() ? displays.getPrimaryDisplay()
                                                       : displays.getDisplayForRect (mainWindowArea);
        if (display != nullptr)
        {
            const auto screen = display->userArea;
            const int w = std::min (getWidth(), screen.getWidth()), h = std::min (getHeight(), screen.getHeight());
            const int centreX = mainWindowArea.isEmpty() ? screen.getCentreX() : mainWindowArea.getCentreX();
            setBounds (juce::Rectangle<int> (centreX - w / 2, screen.getBottom() - h, w, h).constrainedWithin (screen));
        }
        else
        {
            centreWithSize (getWidth(), getHeight());
        }
    }
    setVisible (true);
    toFront (true);
}
