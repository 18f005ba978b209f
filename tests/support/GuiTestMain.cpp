#include "support/TestEnvironment.h"

#include "ui/DesktopOpen.h"
#include "ui/WindowSystemAtoms.h"

#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new TestDataFolder());

    // Tests never start the desktop's browser or file handler.
    DesktopOpen::setLauncher ([] (const juce::String&) { return true; });

    // Lets tests put components on the desktop of a bare Xvfb.
    ensureWindowSystemAtoms();

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        result = RUN_ALL_TESTS();
    }
    return result;
}
