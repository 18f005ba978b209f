#include "app/FlowBar.h"
#include "app/MainComponent.h"
#include "app/MainLayout.h"
#include "app/StageRail.h"
#include "app/TopBar.h"
#include "engine/SimulatedCarDevice.h"
#include "model/ChannelCatalogue.h"
#include "model/DataFolder.h"
#include "panels/setup/ChannelGroupBox.h"
#include "panels/setup/DevicePanel.h"
#include "panels/setup/LevelMatchPanel.h"
#include "panels/timealign/SweepPanel.h"
#include "panels/tuning/ChannelTargetPanel.h"
#include "screen/KeepInSight.h"
#include "support/Gallery.h"
#include "support/WindowPress.h"
#include "ui/WidgetTestSupport.h"

#include <memory>

namespace
{
    /** The workbench on a fresh data folder with the program's own simulated car, shown on
        the screen (Xvfb, no window manager: the main window's moves are the program's). */
    class VirtualDspWindow : public WidgetTest
    {
    protected:
        void SetUp() override
        {
            WidgetTest::SetUp();
            previousFolder = DataFolder::get();
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("sorvex-dspwindow-" + juce::Uuid().toString(), "", false);
            ASSERT_TRUE (folder.createDirectory());
            DataFolder::setOverride (folder);
            ChannelCatalogue::instance().load();
            main = std::make_unique<MainComponent> (PanelRegistry::create, [] (AudioEngine& engine)
            {
                engine.deviceManager.addAudioDeviceType (std::make_unique<SimulatedCarDeviceType> (SimulatedCarDevice::Clock::manual));
                engine.deviceManager.setCurrentAudioDeviceType (SimulatedCarDeviceType::typeName, true);
            });
            main->addToDesktop (0);
            main->setVisible (true);
            ASSERT_TRUE (MessagePump::until ([&] { return main->isShowing(); }));
            display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
            ASSERT_NE (display, nullptr);
        }

        void TearDown() override
        {
            main.reset();
            DataFolder::setOverride (previousFolder);
            ChannelCatalogue::instance().load();
            folder.deleteRecursively();
            WidgetTest::TearDown();
        }

        /** A click as the button takes it, waited for until handled. */
        static void click (juce::Button& button)
        {
            button.triggerClick();
            EXPECT_TRUE (MessagePump::flush());
        }

        /** The button "가상 차량 DSP" of the screen @p key. */
        juce::Button* opener (const juce::String& key) const
        {
            if (auto* device = main->panelAs<DevicePanel> (key))
                return &device->virtualDspButton;
            if (auto* levels = main->panelAs<LevelMatchPanel> (key))
                return &levels->virtualDspButton;
            if (auto* sweep = main->panelAs<SweepPanel> (key))
                return &sweep->virtualDspButton;
            if (auto* target = main->panelAs<ChannelTargetPanel> (key))
                return &target->virtualDspButton;
            return nullptr;
        }

        VirtualCarDspWindow& openOn (const juce::String& key)
        {
            main->showPanel (key);
            if (auto* open = main->getVirtualDspWindow())
                open->closeButtonPressed();
            auto* button = opener (key);
            EXPECT_TRUE (button != nullptr && button->isShowing()) << key;
            if (button != nullptr)
                click (*button);
            auto* window = main->getVirtualDspWindow();
            EXPECT_TRUE (window != nullptr && window->isVisible()) << key;
            return *window;
        }

        /** The window on the screen: wholly on the display, over neither the rail nor the
            menu bars nor what the screen shown declares, and showing whole across, without a
            sideways scroll, the columns the screen needs in every row (the rows may scroll). */
        void expectInSight (VirtualCarDspWindow& window, const juce::String& where)
        {
            ASSERT_TRUE (window.isVisible()) << where;
            const auto placed = window.getScreenBounds();
            const auto at = where + ": window " + placed.toString();
            EXPECT_TRUE (display->userArea.contains (placed)) << at;
            for (const juce::Component* bar : { (juce::Component*) &main->getStageRail(), (juce::Component*) &main->getTopBar(),
                                                (juce::Component*) &main->getFlowBar() })
                EXPECT_FALSE (placed.intersects (bar->getScreenBounds())) << at << " over " << bar->getScreenBounds().toString();

            // The channel target at the main window's first size fills its content area with
            // chips, chart, corrections and controls: on a 1920 x 1080 screen the 240 px
            // either side of the main window hold no strip with a speaker's delay, gain and EQ.
            // The rail and the menu bars lead everywhere and a chip or button hidden cannot be
            // pressed, so those stay clear; the strip takes the screen's edge and may hide the
            // edge of what is read there, never more than a sixth of any of it (the corrections'
            // figures and the score stay readable).
            auto* screen = main->getCurrentPanel();
            const bool roomForAll = ! (main->getCurrentKey() == "channel_target" && main->getWidth() == 1440);
            int columns = 0;
            if (auto* declares = dynamic_cast<KeepInSight*> (screen))
            {
                const auto needs = declares->keepInSight();
                for (const auto& r : needs.now)
                {
                    const auto onScreen = screen->localAreaToGlobal (r);
                    const auto hidden = placed.getIntersection (onScreen);
                    const double share = (double) hidden.getWidth() * hidden.getHeight() / juce::jmax (1, onScreen.getWidth() * onScreen.getHeight());
                    if (roomForAll)
                        EXPECT_FALSE (placed.intersects (onScreen)) << at << " over " << onScreen.toString();
                    else
                        EXPECT_LT (share, 1.0 / 6.0) << at << " over " << onScreen.toString();
                }
                if (auto* target = dynamic_cast<ChannelTargetPanel*> (screen))
                {
                    std::vector<const juce::Component*> pressed { &target->playButton, &target->clearButton, &target->applyButton,
                                                                  &target->outputCombo, &target->levelSlider };
                    for (const auto* chip : target->channelButtons)
                        pressed.push_back (chip);
                    for (const auto* c : pressed)
                        EXPECT_FALSE (c->isShowing() && placed.intersects (c->getScreenBounds())) << at << " over " << c->getScreenBounds().toString();
                }
                columns = needs.columns;
            }

            auto& editor = window.getEditor();
            auto* view = dynamic_cast<juce::Viewport*> (window.getContentComponent());
            ASSERT_NE (view, nullptr);
            const auto seen = view->getViewArea();
            ASSERT_GT (editor.numRows(), 0);
            for (int i = 0; i < editor.numRows(); ++i)
            {
                auto& row = editor.row (i);
                std::vector<juce::Component*> shown { &row.onToggle, &row.nameLabel, &row.soloButton };
                const std::pair<int, juce::Component*> optional[] = { { KeepInSight::polarityColumn, &row.polarityToggle },
                                                                      { KeepInSight::delayColumn, &row.delaySlider },
                                                                      { KeepInSight::gainColumn, &row.gainSlider },
                                                                      { KeepInSight::eqColumn, &row.eqButton } };
                for (const auto& [flag, c] : optional)
                    if ((columns & flag) != 0)
                        shown.push_back (c);
                for (auto* c : shown)
                {
                    EXPECT_TRUE (c->isVisible()) << at << " " << row.name;
                    EXPECT_TRUE (seen.getX() <= c->getX() && c->getRight() <= seen.getRight())
                        << at << " " << row.name << " " << c->getBounds().toString() << " out of " << seen.toString();
                }
            }
        }

        void picture (VirtualCarDspWindow& window, const juce::String& name)
        {
            const auto screen = display->totalArea;
            juce::Image image (juce::Image::RGB, screen.getWidth(), screen.getHeight(), true);
            juce::Graphics g (image);
            for (juce::Component* c : { (juce::Component*) main.get(), (juce::Component*) &window })
                g.drawImageAt (c->createComponentSnapshot (c->getLocalBounds()), c->getScreenX(), c->getScreenY());
            g.setColour (juce::Colours::yellow);
            g.drawRect (window.getScreenBounds(), 3);
            EXPECT_TRUE (saveToGallery (image, "dsp-window-follows-" + name + ".png"));
        }

        /** The pointer moved to @p screenPoint over the window @p top, no button down: the
            display's own pointer too, whose moves the window system reports as well. */
        static void moveTo (juce::Component& top, juce::Point<int> screenPoint)
        {
            auto* peer = top.getPeer();
            ASSERT_NE (peer, nullptr);
            juce::Desktop::setMousePosition (screenPoint);
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, (screenPoint - top.getScreenPosition()).toFloat(),
                                    juce::ModifierKeys(), juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
        }

        SimulatedCarDevice& device()
        {
            return *dynamic_cast<SimulatedCarDevice*> (main->getEngine().deviceManager.getCurrentAudioDevice());
        }

        static constexpr std::pair<int, int> sizes[] = { { 1440, 900 }, { MainLayout::minWindowWidth, MainLayout::minWindowHeight } };

        juce::File folder, previousFolder;
        std::unique_ptr<MainComponent> main;
        const juce::Displays::Display* display = nullptr;
    };
}

// On every screen that opens it, at the main window's first size and its smallest: first
// opened, after the main window moved (it once stayed over "전 채널 연속 측정" and the
// sequence's prompt), after a resize (it stayed over the time-alignment screen's cards), and
// back with the main window after a minimise, it leaves the rail, the menu bars and what the
// screen declares in sight, and shows the columns the screen needs in every row (on the
// channel target it once sat in a 363 px gap with its delay, gain and EQ out of sight).
TEST_F (VirtualDspWindow, FollowsTheMainWindowAndLeavesEachScreenInSight)
{
    const auto area = display->userArea;
    for (const auto& [w, h] : sizes)
        for (const juce::String key : { "device", "levelmatch", "sweep", "channel_target" })
        {
            main->setBounds (area.withSizeKeepingCentre (w, h));
            auto& window = openOn (key);
            const auto where = key + " " + juce::String (w) + " x " + juce::String (h);
            expectInSight (window, where + " first open");
            picture (window, key + "-" + juce::String (w));

            main->setTopLeftPosition (main->getX() - 150, main->getY() - 40);
            expectInSight (window, where + " after a move up and left");
            main->setTopLeftPosition (main->getX() + 300, main->getY() + 80);
            expectInSight (window, where + " after a move down and right");
            picture (window, key + "-" + juce::String (w) + "-moved");

            const bool large = w == 1440;
            main->setBounds (area.withSizeKeepingCentre (large ? MainLayout::minWindowWidth : 1440, large ? MainLayout::minWindowHeight : 900));
            expectInSight (window, where + " after a resize");

            // Minimised, the main window takes it along; restored elsewhere, it comes back.
            window.ownerMinimised (true);
            EXPECT_FALSE (window.isVisible()) << where;
            main->setBounds (area.withSizeKeepingCentre (w, h).withPosition (area.getX() + 40, area.getY() + 30));
            window.ownerMinimised (false);
            expectInSight (window, where + " after a minimise");
        }
}

// One click rule: a click the person did not see land changes nothing, and every click
// after the window is in front does one thing. A double click on a switch turns it once (it
// turned twice and undid itself); a click right after the program brought the window forward
// (the second click of a double click on "가상 차량 DSP") and one while it is behind only bring
// it forward, and the click after each is a change.
TEST_F (VirtualDspWindow, EachClickSeenDoesOneThing)
{
    main->setBounds (display->userArea.withSizeKeepingCentre (1440, 900));
    auto& window = openOn ("device");
    const auto polarityOf = [&] { return &window.getEditor().rowFor ("fr_tw")->polarityToggle; };
    const auto inverted = [&] { return device().getOutputDsp (window.getEditor().rowFor ("fr_tw")->speaker).inverted; };
    ASSERT_NE (window.getEditor().rowFor ("fr_tw"), nullptr);
    const auto switchAt = polarityOf()->getScreenBounds().getCentre();
    ASSERT_TRUE (MessagePump::until ([&] { return window.getPeer()->contains (switchAt - window.getScreenPosition(), true); }));

    // Right after the program brought it forward (where it was): the first click changes
    // nothing, the next does.
    const bool before = inverted();
    main->openVirtualDsp();
    ASSERT_EQ (polarityOf()->getScreenBounds().getCentre(), switchAt);
    ASSERT_TRUE (window.justPutByProgram());
    pressOn (window, switchAt);
    EXPECT_EQ (inverted(), before);
    EXPECT_TRUE (window.isInFront());
    pressOn (window, switchAt);
    EXPECT_EQ (inverted(), ! before);

    // In front and settled: a double click turns the switch once.
    ASSERT_TRUE (MessagePump::until ([&] { return ! window.justPutByProgram() && ! window.isSecondClickOnSwitchPending(); }));
    pressOn (window, switchAt);
    pressOn (window, switchAt);
    EXPECT_EQ (inverted(), before);

    // Behind another window of ours: the first click only brings it forward, the next is a change.
    ASSERT_TRUE (MessagePump::until ([&] { return ! window.isSecondClickOnSwitchPending(); }));
    juce::DocumentWindow other ("other", juce::Colours::black, 0);
    other.setBounds (0, 0, 200, 100);
    other.setVisible (true);
    other.toFront (true);
    ASSERT_FALSE (other.getScreenBounds().contains (switchAt));
    ASSERT_TRUE (MessagePump::until ([&] { return ! window.isInFront(); }));
    pressOn (window, switchAt);
    EXPECT_EQ (inverted(), before);
    EXPECT_TRUE (window.isInFront());
    pressOn (window, switchAt);
    EXPECT_EQ (inverted(), ! before);
}

// The pointer resting on the window (no move since) clicks where the person sees it: once
// the program's moment is over, on the switch (it stayed with the guard the window was
// judged to have under the pointer while brought forward, and the click changed nothing);
// once another window of ours came in front, only bringing this one forward.
TEST_F (VirtualDspWindow, AClickWhereThePointerRestsIsJudgedAsSeenNow)
{
    main->setBounds (display->userArea.withSizeKeepingCentre (1440, 900));
    auto& window = openOn ("device");
    ASSERT_NE (window.getEditor().rowFor ("fr_tw"), nullptr);
    // The window reads the car again when brought forward: its rows are made anew.
    const auto polarity = [&] { return (juce::Component*) &window.getEditor().rowFor ("fr_tw")->polarityToggle; };
    const auto inverted = [&] { return device().getOutputDsp (window.getEditor().rowFor ("fr_tw")->speaker).inverted; };
    const auto switchAt = polarity()->getScreenBounds().getCentre();
    ASSERT_TRUE (MessagePump::until ([&] { return window.getPeer()->contains (switchAt - window.getScreenPosition(), true); }));
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();

    // Brought forward by the program, the pointer comes to rest on the switch at once.
    main->openVirtualDsp();
    ASSERT_TRUE (window.justPutByProgram());
    ASSERT_EQ (polarity()->getScreenBounds().getCentre(), switchAt);
    moveTo (window, switchAt);
    if (window.justPutByProgram())
    {
        EXPECT_NE (mouse.getComponentUnderMouse(), polarity());
    }
    ASSERT_TRUE (MessagePump::until ([&] { return ! window.justPutByProgram() && mouse.getComponentUnderMouse() == polarity(); }));
    const bool before = inverted();
    pressOn (window, switchAt);
    EXPECT_EQ (inverted(), ! before);

    // Another window of ours comes in front while the pointer rests on the switch.
    ASSERT_TRUE (MessagePump::until ([&] { return ! window.isSecondClickOnSwitchPending() && mouse.getComponentUnderMouse() == polarity(); }));
    juce::DocumentWindow other ("other", juce::Colours::black, 0);
    other.setBounds (0, 0, 200, 100);
    other.setVisible (true);
    other.toFront (true);
    ASSERT_TRUE (MessagePump::until ([&] { return ! window.isInFront() && mouse.getComponentUnderMouse() != polarity(); }));
    pressOn (window, switchAt);
    EXPECT_EQ (inverted(), ! before);
    EXPECT_TRUE (window.isInFront());
}
