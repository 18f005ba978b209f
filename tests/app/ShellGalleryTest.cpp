/*
 * Renders the shell's bars, information card and update dialog to PNG files, checking only that
 * each picture gets written, not how it looks. A frame component places the widgets by hand from
 * one window size and gives them fixed sample state, so no main window is needed. Both frames
 * share one engine, which is declared before the loop and so outlives them.
 */
#include "app/FlowBar.h"
#include "app/MenuInfoPanel.h"
#include "app/StageMenu.h"
#include "app/StageRail.h"
#include "app/StatusBar.h"
#include "app/TopBar.h"
#include "app/UpdateDialog.h"
#include "engine/AudioEngine.h"
#include "ui/Theme.h"
#include "ui/WidgetTestSupport.h"

namespace
{
    /** The bars and the information card where the main window puts them. */
    class ShellFrame final : public juce::Component
    {
    public:
        ShellFrame (AudioEngine& engine, int width, int height) : status (engine)
        {
            for (auto* c : std::initializer_list<juce::Component*> { &rail, &top, &flow, &status, &info })
                addAndMakeVisible (c);
            setSize (width, height);
            rail.setBounds (0, 0, 100, height - 64);
            top.setBounds (100, 0, width - 100, 80);
            flow.setBounds (100, 80, width - 100, 50);
            status.setBounds (0, height - 64, width, 64);

            const auto position = StageMenu::locate ("lr_level");
            rail.setCurrentStage (position.stage);
            rail.setCompletedStages ({ true, false, false, false, false, false });
            top.setPosition (position);
            top.setAutoText ("AUTO 5/19");
            top.setMicBadge (true, "ECM8000");
            top.setInfoActive (true);
            flow.setProgress ({ 1.0f, 0.4f }, position.stage);
            // The peak goes in before the callback is called by hand, so the picture need not wait
            // for a timer tick.
            engine.inputPeak = 0.3f;
            status.timerCallback();

            info.showKey ("lr_level");
            // The 130 is the top bar's 80 plus the flow bar's 50. At 1100 x 700 this leaves 506,
            // so the card's height is held between 70 and 466; the inner jmax keeps the upper
            // limit from falling below the lower one.
            const int contentH = height - 64 - 130;
            info.setBounds (112, 142, width - 124,
                            juce::jlimit (70, juce::jmax (70, contentH - 40), info.preferredHeight (width - 124)));
        }

        void paint (juce::Graphics& g) override { g.fillAll (Theme::panelBackground); }

        StageRail rail;
        TopBar top;
        FlowBar flow;
        StatusBar status;
        MenuInfoPanel info;
    };

    using ShellGallery = WidgetTest;
}

// Pictures of the shell at the usual and the smallest window size and of the update
// dialog, <build>/gallery/shell-*.png, for a look by eye.
TEST_F (ShellGallery, RendersTheBarsAndTheDialog)
{
    animationsEnabled = false;
    AudioEngine engine;
    for (const auto& [w, h] : { std::pair<int, int> { 1440, 900 }, { 1100, 700 } })
    {
        ShellFrame frame (engine, w, h);
        EXPECT_TRUE (writeGalleryImage (snapshot (frame), "shell-" + juce::String (w) + "x" + juce::String (h) + ".png"));
    }
    // Expectations do not end the test, so this restore is reached even after a failed write.
    animationsEnabled = true;

    UpdateChecker::Info info;
    info.version = "2.1.0";
    info.date = "2026-12-01";
    info.title = juce::String::fromUTF8 ("측정 속도 개선");
    info.notes.add (juce::String::fromUTF8 ("스윕 분석이 두 배 빨라졌습니다"));
    info.notes.add ("Faster report export");
    UpdateDialog dialog (info);
    EXPECT_TRUE (writeGalleryImage (snapshot (dialog), "shell-update-dialog.png"));
}
