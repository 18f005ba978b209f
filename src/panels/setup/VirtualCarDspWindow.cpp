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

void VirtualCarDspWindow::present()
{
    editor->rebuild();
    if (! isVisible())
        centreWithSize (getWidth(), getHeight());
    setVisible (true);
    toFront (true);
}
