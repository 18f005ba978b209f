#include "app/MainComponent.h"
#include "app/MainLayout.h"
#include "screen/MenuInfo.h"
#include "screen/PanelActivity.h"
#include "app/PanelRegistry.h"
#include "app/StageMenu.h"
#include "docs/SessionPanel.h"
#include "model/SessionFile.h"
#include "engine/SimulatedCarDevice.h"
#include "engine/VirtualCarDsp.h"
#include "model/DataFolder.h"
#include "guide/assist/AssistReplies.h"
#include "panels/setup/ChannelsPanel.h"
#include "model/ChannelCatalogue.h"
#include "panels/acoustics/AcousticsPanel.h"
#include "panels/acoustics/DistortionPanel.h"
#include "model/MicCalibration.h"
#include "model/ReferenceLevels.h"
#include "panels/live/RTAPanel.h"
#include "panels/tuning/EQRecommendPanel.h"
#include "panels/tuning/TargetPanel.h"
#include "panels/acoustics/ComparePanel.h"
#include "panels/acoustics/ImpedancePanel.h"
#include "panels/acoustics/WaterfallPanel.h"
#include "panels/acoustics/XoverAlignPanel.h"
#include "panels/timealign/SweepPanel.h"
#include "support/Gallery.h"
#include "support/TempFolder.h"
#include "ui/Motion.h"
#include "ui/WidgetTestSupport.h"

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    struct CountingPanel final : public juce::Component, public PanelActivity
    {
        void stopActivity() override { ++stops; }
        int stops = 0;
    };

    /** Buttons nested one level deep, to find by their texts. */
    struct ButtonPanel final : public juce::Component
    {
        ButtonPanel()
        {
            addAndMakeVisible (start);
            addAndMakeVisible (box);
            box.addAndMakeVisible (stop);
        }
        void resized() override
        {
            start.setBounds (10, 10, 100, 30);
            box.setBounds (getWidth() - 220, getHeight() - 60, 200, 50);
            stop.setBounds (20, 10, 120, 30);
        }
        juce::TextButton start { utf8 ("측정 시작") }, stop { utf8 ("정지") };
        juce::Component box;
    };

    class MainComponentTest : public WidgetTest
    {
    protected:
        void SetUp() override
        {
            WidgetTest::SetUp();
            main = std::make_unique<MainComponent> ([this] (const juce::String& key, AudioEngine& engine)
                                                        -> std::unique_ptr<juce::Component>
            {
                if (key == "rta")
                {
                    auto p = std::make_unique<CountingPanel>();
                    rta = p.get();
                    return p;
                }
                if (key == "spl")
                {
                    auto p = std::make_unique<CountingPanel>();
                    spl = p.get();
                    return p;
                }
                if (key == "compare")
                    return std::make_unique<juce::Component>();
                if (key == "sweep")
                    return std::make_unique<ButtonPanel>();
                return PanelRegistry::create (key, engine);
            });
        }

        void TearDown() override
        {
            main.reset();
            WidgetTest::TearDown();
        }

        int visiblePanels() const
        {
            int n = 0;
            for (const auto& key : PanelRegistry::keys())
                n += main->panelForKey (key)->isVisible() ? 1 : 0;
            return n;
        }

        static bool pumpUntil (std::function<bool()> done) { return MessagePump::until (done); }

        static juce::AlertWindow* openBox()
        {
            return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        }

        std::unique_ptr<MainComponent> main;
        CountingPanel* rta = nullptr;
        CountingPanel* spl = nullptr;
    };
}

TEST_F (MainComponentTest, StartsOnTheDevicePanelAtFullSize)
{
    EXPECT_EQ (main->getWidth(), 1440);
    EXPECT_EQ (main->getHeight(), 900);
    EXPECT_EQ (main->getCurrentKey(), "device");
    EXPECT_EQ (main->getCurrentPanel(), main->panelForKey ("device"));
    EXPECT_EQ (visiblePanels(), 1);
    EXPECT_EQ (main->getCurrentPanel()->getBounds(), juce::Rectangle<int> (122, 142, 1296, 682));
    EXPECT_EQ (main->getNavigationMemory(),
               (std::map<juce::String, juce::String> { { "0:0", "device" }, { "S0", "0" } }));
    EXPECT_EQ (main->panelForKey ("nope"), nullptr);

    // The panel follows the window.
    main->setSize (1100, 700);
    EXPECT_EQ (main->getCurrentPanel()->getBounds(), juce::Rectangle<int> (122, 142, 956, 482));
}

TEST_F (MainComponentTest, LeavingAPanelStopsItOnce)
{
    main->showPanel ("rta");
    EXPECT_EQ (rta->stops, 0);

    // The same key again: hidden and shown, bounds re-applied, nothing stopped.
    rta->setBounds (0, 0, 10, 10);
    main->showPanel ("rta");
    EXPECT_EQ (rta->stops, 0);
    EXPECT_TRUE (rta->isVisible());
    EXPECT_EQ (rta->getBounds(), main->contentArea());

    main->showPanel ("compare");   // a panel without the activity interface
    EXPECT_EQ (rta->stops, 1);
    EXPECT_FALSE (rta->isVisible());
    main->showPanel ("spl");
    EXPECT_EQ (rta->stops, 1);
    EXPECT_EQ (spl->stops, 0);
    main->showPanel ("liveeq");
    EXPECT_EQ (spl->stops, 1);
    EXPECT_EQ (visiblePanels(), 1);
}

// Only the shown panel's own timer runs: the hidden ones poll nothing while the workbench
// sits idle, and each starts again at its own interval when shown.
TEST_F (MainComponentTest, OnlyTheShownPanelsTimerRuns)
{
    // Panels whose constructors start their timers: live EQ 33 ms, imaging 100 ms,
    // channel centre 50 ms.
    const auto timerOf = [this] (const char* key) { return dynamic_cast<juce::Timer*> (main->panelForKey (key)); };
    for (const auto* key : { "liveeq", "imaging", "channelcenter" })
    {
        ASSERT_NE (timerOf (key), nullptr) << key;
        EXPECT_FALSE (timerOf (key)->isTimerRunning()) << key;
    }

    main->showPanel ("liveeq");
    EXPECT_TRUE (timerOf ("liveeq")->isTimerRunning());
    EXPECT_EQ (timerOf ("liveeq")->getTimerInterval(), 33);
    main->showPanel ("liveeq");  // shown again: still running
    EXPECT_TRUE (timerOf ("liveeq")->isTimerRunning());

    main->showPanel ("imaging");
    EXPECT_FALSE (timerOf ("liveeq")->isTimerRunning());
    EXPECT_TRUE (timerOf ("imaging")->isTimerRunning());
    EXPECT_EQ (timerOf ("imaging")->getTimerInterval(), 100);
    EXPECT_FALSE (timerOf ("channelcenter")->isTimerRunning());

    main->showPanel ("liveeq");
    EXPECT_TRUE (timerOf ("liveeq")->isTimerRunning());
    EXPECT_EQ (timerOf ("liveeq")->getTimerInterval(), 33);
    EXPECT_FALSE (timerOf ("imaging")->isTimerRunning());
}

// The time-alignment panel keeps a 500 ms timer for its whole life; hidden, it must stop
// like the others (the shell reaches it through the panel's Timer base).
TEST (MainComponentTimers, HiddenTimeAlignmentPanelTimerStops)
{
    MainComponent main (PanelRegistry::create, [] (AudioEngine& engine)
    {
        engine.deviceManager.addAudioDeviceType (std::make_unique<SimulatedCarDeviceType> (SimulatedCarDevice::Clock::manual));
        engine.deviceManager.setCurrentAudioDeviceType (SimulatedCarDeviceType::typeName, true);
    });
    auto* sweep = dynamic_cast<juce::Timer*> (main.panelForKey ("sweep"));
    ASSERT_NE (sweep, nullptr);
    EXPECT_FALSE (sweep->isTimerRunning());

    main.showPanel ("sweep");
    EXPECT_TRUE (sweep->isTimerRunning());
    EXPECT_EQ (sweep->getTimerInterval(), 500);
    main.showPanel ("manual");
    EXPECT_FALSE (sweep->isTimerRunning());
}

TEST_F (MainComponentTest, UnknownKeyShowsTheLiveEqButKeepsTheKey)
{
    main->showPanel ("rta");
    const auto memory = main->getNavigationMemory();

    for (const char* key : { "nope", "RTA", "", "demo", "modeselect", "assistant" })
    {
        main->showPanel (key);
        EXPECT_EQ (main->getCurrentKey(), key);
        EXPECT_EQ (main->getCurrentPanel(), main->panelForKey ("liveeq")) << key;
        EXPECT_EQ (visiblePanels(), 1);
    }
    EXPECT_EQ (rta->stops, 1);
    EXPECT_EQ (main->getNavigationMemory(), memory);
}

TEST_F (MainComponentTest, CrossoverWithoutChannelsAsksFirst)
{
    // A first start on the simulated car switches its channels on: off, as a user may.
    main->panelAs<ChannelsPanel> ("channels")->disableAll();
    main->showPanel ("rta");
    main->showPanel ("xover");

    // Nothing changes while the question is open.
    EXPECT_EQ (main->getCurrentKey(), "rta");
    EXPECT_TRUE (rta->isVisible());
    EXPECT_FALSE (main->panelForKey ("xover")->isVisible());
    EXPECT_EQ (rta->stops, 0);

    auto* box = openBox();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), utf8 ("채널 선택 필요"));
    EXPECT_EQ (box->getNumButtons(), 2);

    box->exitModalState (0);   // "취소" or closed: the bars are only redrawn
    ASSERT_TRUE (pumpUntil ([] { return openBox() == nullptr; }));
    EXPECT_EQ (main->getCurrentKey(), "rta");
    EXPECT_EQ (rta->stops, 0);

    main->showPanel ("xover");
    box = openBox();
    ASSERT_NE (box, nullptr);
    box->exitModalState (1);   // "확인": the channels panel instead
    ASSERT_TRUE (pumpUntil ([this] { return main->getCurrentKey() == "channels"; }));
    EXPECT_TRUE (main->panelForKey ("channels")->isVisible());
    EXPECT_FALSE (main->panelForKey ("xover")->isVisible());
    EXPECT_EQ (rta->stops, 1);
}

TEST_F (MainComponentTest, AnswerArrivingAfterTheComponentIsGoneDoesNothing)
{
    main->panelAs<ChannelsPanel> ("channels")->disableAll();
    main->showPanel ("xover");
    auto* box = openBox();
    ASSERT_NE (box, nullptr);
    main.reset();
    box->exitModalState (1);
    EXPECT_TRUE (pumpUntil ([] { return openBox() == nullptr; }));
}

TEST_F (MainComponentTest, StagesAndGroupsReopenWhereTheUserLeftThem)
{
    main->showPanel ("pinknoise");   // stage 3, group 0
    main->showPanel ("liveeq");      // stage 3, group 1
    main->selectStage (0);
    EXPECT_EQ (main->getCurrentKey(), "device");
    main->selectStage (3);
    EXPECT_EQ (main->getCurrentKey(), "liveeq");

    // The group "목표 대비 점수" opens "spl" first, then whichever of its items was last.
    main->selectStageItem (3, 2);
    EXPECT_EQ (main->getCurrentKey(), "spl");
    main->showPanel ("channel_target");
    main->selectStageItem (3, 0);
    EXPECT_EQ (main->getCurrentKey(), "pinknoise");
    main->selectStageItem (3, 2);
    EXPECT_EQ (main->getCurrentKey(), "channel_target");

    // A stage never visited opens its first group's first item.
    main->selectStage (2);
    EXPECT_EQ (main->getCurrentKey(), "sweep");
    EXPECT_EQ (main->getNavigationMemory().at ("S3"), "2");
    EXPECT_EQ (main->getNavigationMemory().at ("3:2"), "channel_target");
}

TEST_F (MainComponentTest, CurrentStageAndOutOfRangeIndexesDoNothing)
{
    main->showPanel ("rta");
    main->selectStage (3);   // already there: not even re-shown
    main->selectStageItem (3, 0);   // re-shows rta itself: same key, no stop
    EXPECT_EQ (rta->stops, 0);

    for (auto [stage, group] : { std::pair { -1, 0 }, { 8, 0 }, { 3, -1 }, { 3, 3 }, { 5, 1 } })
    {
        main->selectStageItem (stage, group);
        EXPECT_EQ (main->getCurrentKey(), "rta") << stage << ":" << group;
    }
    main->selectStage (-1);
    main->selectStage (8);
    EXPECT_EQ (main->getCurrentKey(), "rta");
    EXPECT_EQ (rta->stops, 0);

    // From a key outside the menu every stage counts as another stage.
    main->showPanel ("nope");
    main->selectStage (3);
    EXPECT_EQ (main->getCurrentKey(), "rta");
}

TEST_F (MainComponentTest, CaptureDrawsAPanelAtAnySizeAndPutsItBack)
{
    main->showPanel ("rta");
    auto* sweep = main->panelForKey ("sweep");
    const auto before = sweep->getBounds();

    const auto shot = main->capturePanel ("sweep", 1230, 700, { utf8 ("측정 시작"), utf8 ("정지"), "missing" });
    ASSERT_TRUE (shot.image.isValid());
    EXPECT_EQ (shot.image.getWidth(), 1230);
    EXPECT_EQ (shot.image.getHeight(), 700);
    EXPECT_EQ (shot.buttons.size(), 2u);
    EXPECT_EQ (shot.buttons.at (utf8 ("측정 시작")), juce::Rectangle<int> (10, 10, 100, 30));
    EXPECT_EQ (shot.buttons.at (utf8 ("정지")), juce::Rectangle<int> (1030, 650, 120, 30));

    EXPECT_EQ (sweep->getBounds(), before);
    EXPECT_FALSE (sweep->isVisible());
    EXPECT_TRUE (rta->isVisible());

    // The visible panel keeps its visibility too.
    EXPECT_TRUE (main->capturePanel ("rta", 300, 200, {}).image.isValid());
    EXPECT_TRUE (rta->isVisible());
    EXPECT_EQ (rta->getBounds(), main->contentArea());

    for (const auto& [key, w, h] : { std::tuple { "manual", 800, 600 }, { "nope", 800, 600 },
                                     { "rta", 0, 600 }, { "rta", 800, -1 } })
    {
        const auto empty = main->capturePanel (key, w, h, { utf8 ("측정 시작") });
        EXPECT_FALSE (empty.image.isValid()) << key;
        EXPECT_TRUE (empty.buttons.empty());
    }
}

// The reports picture the distortion and acoustics panels only while they hold a result.
TEST_F (MainComponentTest, ReportPicturesOfPanelsWithAResult)
{
    EXPECT_TRUE (main->reportShots().empty());

    main->panelAs<AcousticsPanel> ("acoustics")->acoustics.present = true;
    auto shots = main->reportShots();
    ASSERT_EQ (shots.size(), 1u);
    EXPECT_EQ (shots[0].first, juce::String::fromUTF8 ("실내 음향"));
    EXPECT_EQ (shots[0].second.getWidth(), 1230);
    EXPECT_EQ (shots[0].second.getHeight(), 700);

    main->panelAs<DistortionPanel> ("distortion")->profile.valid = true;
    shots = main->reportShots();
    ASSERT_EQ (shots.size(), 2u);
    EXPECT_EQ (shots[0].first, juce::String::fromUTF8 ("왜율 › 전 대역"));
    EXPECT_EQ (shots[1].first, juce::String::fromUTF8 ("실내 음향"));
}

TEST_F (MainComponentTest, CatalogueCallbackIsClearedWithTheComponent)
{
    EXPECT_TRUE ((bool) ChannelCatalogue::instance().onChanged);
    main.reset();
    EXPECT_FALSE ((bool) ChannelCatalogue::instance().onChanged);
}

//==============================================================================
namespace
{
    class ScreenshotTest : public MainComponentTest
    {
    protected:
        void TearDown() override
        {
            MainComponentTest::TearDown();
            animationsEnabled = true;
        }

        TempFolder temp;
    };
}

TEST_F (ScreenshotTest, WithoutKeysEveryMenuItemIsWrittenAtFullSize)
{
    const auto folder = temp.getChildFile ("my shots");   // a blank in the path
    EXPECT_TRUE (main->writeShots (folder, {}));
    EXPECT_FALSE (animationsEnabled);

    const auto files = folder.findChildFiles (juce::File::findFiles, false, "*.png");
    EXPECT_EQ (files.size(), 30);
    for (const auto& stage : StageMenu::stages())
        for (const auto& group : stage.groups)
            for (const auto& item : group.items)
            {
                const auto image = juce::ImageFileFormat::loadFrom (folder.getChildFile (item.key + ".png"));
                ASSERT_TRUE (image.isValid()) << item.key;
                EXPECT_EQ (image.getWidth(), 1440);
                EXPECT_EQ (image.getHeight(), 900);
            }
    EXPECT_EQ (main->getCurrentKey(), "manual");
    EXPECT_EQ (main->getEngine().deviceManager.getCurrentAudioDevice(), nullptr);   // no callback while drawing
}

TEST_F (ScreenshotTest, BadKeysAreRefusedAndTheRestWritten)
{
    const auto root = temp.folder;
    const auto folder = root.getChildFile ("out");
    EXPECT_FALSE (main->writeShots (folder, { "../escaped", "rta", "a/b", "nope", "xover" }));

    EXPECT_FALSE (root.getChildFile ("escaped.png").exists());
    EXPECT_FALSE (folder.getChildFile ("a").exists());
    EXPECT_TRUE (folder.getChildFile ("rta.png").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("nope.png").existsAsFile());    // the fallback panel, under its own name
    EXPECT_TRUE (folder.getChildFile ("xover.png").existsAsFile());   // no question in the way
    EXPECT_EQ (main->getCurrentKey(), "xover");
    EXPECT_EQ (openBox(), nullptr);
}

TEST_F (ScreenshotTest, FolderThatCannotBeMadeFails)
{
    const auto blocked = temp.getChildFile ("a file");
    ASSERT_TRUE (blocked.replaceWithText ("not a folder"));
    EXPECT_FALSE (main->writeShots (blocked.getChildFile ("out"), { "rta" }));
    EXPECT_FALSE (blocked.getChildFile ("out").exists());
}

//==============================================================================
TEST_F (MainComponentTest, BarsAndTheInfoCardFollowTheCurrentKey)
{
    main->showPanel ("lr_level");
    EXPECT_EQ (main->getStageRail().getCurrentStage(), 1);
    EXPECT_EQ (main->getTopBar().getPosition(), (StageMenu::Position { 1, 0, 1 }));
    EXPECT_EQ (main->getFlowBar().getCurrentStage(), 1);
    EXPECT_EQ (main->getMenuInfoPanel().getTitle(), MenuInfo::find ("lr_level")->title);

    main->showPanel ("nope");
    EXPECT_EQ (main->getStageRail().getCurrentStage(), -1);
    EXPECT_EQ (main->getTopBar().getPosition(), (StageMenu::Position {}));
    EXPECT_EQ (main->getMenuInfoPanel().getTitle(), "nope");
    EXPECT_TRUE (main->getMenuInfoPanel().getText().isEmpty());

    // A sub-tab click means nothing outside the menu.
    main->getTopBar().onItem (0);
    EXPECT_EQ (main->getCurrentKey(), "nope");
}

TEST_F (MainComponentTest, TopBarAndFlowBarClicksNavigate)
{
    main->showPanel ("pinknoise");
    auto& top = main->getTopBar();
    top.onItem (2);
    EXPECT_EQ (main->getCurrentKey(), "spectrogram");
    top.onItem (3);   // past the group's items
    top.onItem (-1);
    EXPECT_EQ (main->getCurrentKey(), "spectrogram");
    top.onGroup (1);
    EXPECT_EQ (main->getCurrentKey(), "eq_recommend");

    main->getFlowBar().onStage (4);
    EXPECT_EQ (main->getCurrentKey(), "compare");
    main->getStageRail().onStage (3);
    EXPECT_EQ (main->getCurrentKey(), "eq_recommend");

    // "?" shows and hides the card over the top of the content area.
    auto& card = main->getMenuInfoPanel();
    EXPECT_FALSE (card.isVisible());
    top.onInfo();
    EXPECT_TRUE (card.isVisible());
    EXPECT_EQ (card.getBounds().getPosition(), main->contentArea().getPosition());
    EXPECT_EQ (card.getWidth(), main->contentArea().getWidth());
    main->showPanel ("rta");
    EXPECT_TRUE (card.isVisible());
    EXPECT_EQ (card.getTitle(), MenuInfo::find ("rta")->title);
    top.onInfo();
    EXPECT_FALSE (card.isVisible());
}

TEST (MainComponentText, BadgeNameAndAutoCounter)
{
    const std::pair<const char*, const char*> names[] = { { "mic.cal.txt", "mic" }, { "umik", "umik" },
                                                          { "", "" }, { ".cal", "" } };
    for (const auto& [file, badge] : names)
        EXPECT_EQ (MainComponent::calibrationBadgeName (file), badge) << file;

    EXPECT_EQ (MainComponent::autoCounterText (true, 2, 19), "AUTO 3/19");
    EXPECT_EQ (MainComponent::autoCounterText (false, 2, 19), "");
}

TEST_F (MainComponentTest, TimerShowsTheLoadedCalibration)
{
    TempFolder temp;
    const auto file = temp.getChildFile ("mic.cal.txt");
    ASSERT_TRUE (file.replaceWithText ("20 -1.0\n100 0.0\n1000 0.0\n10000 1.5\n"));
    juce::String error;
    ASSERT_TRUE (MicCalibration::instance().load (file, error)) << error;

    main->timerCallback();
    EXPECT_EQ (main->getTopBar().micBadgeText(), utf8 ("mic 보정 적용"));

    MicCalibration::instance().clear();
    main->timerCallback();
    EXPECT_EQ (main->getTopBar().micBadgeText(), utf8 ("마이크 보정 없음"));
}

// A calibration file that cannot be read at start (a USB stick not plugged in) is not
// loaded, and its path stays remembered for the next start.
TEST (MainComponentStart, KeepsTheCalibrationPathOfAnUnreachableFile)
{
    ReferenceLevels::instance().setMicCalPath ("/nonexistent/folder/gone.cal");
    {
        MainComponent main;
        EXPECT_EQ (ReferenceLevels::instance().getMicCalPath(), "/nonexistent/folder/gone.cal");
        EXPECT_FALSE (MicCalibration::instance().isLoaded());
    }
    MicCalibration::instance().clear();
}

// Files set aside or not loaded at start were never mentioned: the user is told once,
// naming the files.
TEST (MainComponentStart, ToldOnceAboutDamagedAndUnloadedFiles)
{
    auto& catalogue = ChannelCatalogue::instance();
    const auto file = ChannelCatalogue::catalogueFile();
    const auto aside = file.getSiblingFile ("channel_catalogue.json.damaged");
    ASSERT_TRUE (file.replaceWithText ("[{\"id\": \"fl_tw\"}, {\"id\": "));  // cut short
    catalogue.load();
    const auto enabledFile = EnabledChannels::file();
    const auto enabledAside = enabledFile.getSiblingFile ("channels_enabled.json.damaged");
    ASSERT_TRUE (enabledFile.replaceWithText ("[\"fl_tw\", \"sub"));
    ReferenceLevels::instance().setMicCalPath ("/nonexistent/folder/umik.txt");

    juce::StringArray shown;
    const auto start = [&shown]
    {
        auto main = std::make_unique<MainComponent>();
        main->showLoadProblems = [&shown] (const juce::String& text) { shown.add (text); };
        // A service started beside the window reports before the start's message: one box.
        main->reportLoadProblem (juce::String::fromUTF8 ("\"update.settings\" 파일이 손상되어"));
        // Messages run in order: once this one has, the start's own call has too.
        auto passed = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([passed] { *passed = true; });
        for (int i = 0; i < 2000 && ! *passed; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        EXPECT_TRUE (*passed);
    };
    start();
    ASSERT_EQ (shown.size(), 1);
    EXPECT_TRUE (shown[0].contains ("channel_catalogue.json.damaged")) << shown[0];
    EXPECT_TRUE (shown[0].contains ("/nonexistent/folder/umik.txt")) << shown[0];
    EXPECT_TRUE (shown[0].contains ("channels_enabled.json.damaged")) << shown[0];
    EXPECT_EQ (enabledAside.loadFileAsString(), "[\"fl_tw\", \"sub");
    EXPECT_EQ (catalogue.channels.size(), 19u);

    EXPECT_TRUE (shown[0].contains ("update.settings")) << shown[0];

    start();
    EXPECT_EQ (shown.size(), 1);

    // After the start's message, a new problem gets a box of its own, once.
    {
        MainComponent main;
        juce::StringArray later;
        main.showLoadProblems = [&later] (const juce::String& text) { later.add (text); };
        auto passed = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([passed] { *passed = true; });
        for (int i = 0; i < 2000 && ! *passed; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        EXPECT_TRUE (later.isEmpty());
        main.reportLoadProblem ("late problem");
        main.reportLoadProblem ("late problem");
        EXPECT_EQ (later, juce::StringArray ("late problem"));
    }

    MicCalibration::instance().clear();
    enabledAside.deleteFile();
    enabledFile.deleteFile();
    aside.deleteFile();
    file.deleteFile();
    catalogue.load();
}

// The simulated car's saved DSP file, when it cannot be used as a whole or in part, is named
// once in the start's message and kept beside itself as ".damaged"; the usable entries stay
// in force, and a later start has nothing to tell.
TEST (MainComponentStart, ToldOnceAboutADamagedVirtualDspFile)
{
    struct Case { const char* text; std::vector<const char*> named; bool usableKept; };
    const Case cases[] = {
        { "{ \"speakers\": { \"fl_tw\": { \"delayMs\": 1.5 ", { "virtual_car_dsp.json.damaged" }, false },
        { R"({ "inputGainDb": 1e308, "speakers": { "fl_tw": { "delayMs": 1.5 }, "fr_tw": { "delayMs": -2 },
                                                   "rl_wf": { "gainDb": 1e308 } } })",
          { "virtual_car_dsp.json.damaged", "fr_tw", "rl_wf", "inputGainDb" }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        TempFolder temp;
        const auto previous = DataFolder::get();
        DataFolder::setOverride (temp.folder);
        ASSERT_TRUE (VirtualCarDsp::settingsFile().replaceWithText (c.text, false, false, nullptr));

        juce::StringArray shown;
        double flTweeterDelay = -1.0;
        const auto start = [&]
        {
            MainComponent main (PanelRegistry::create, [] (AudioEngine& engine)
            {
                engine.deviceManager.addAudioDeviceType (std::make_unique<SimulatedCarDeviceType> (SimulatedCarDevice::Clock::manual));
                engine.deviceManager.setCurrentAudioDeviceType (SimulatedCarDeviceType::typeName, true);
            });
            main.showLoadProblems = [&shown] (const juce::String& text) { shown.add (text); };
            auto passed = std::make_shared<bool> (false);
            juce::MessageManager::callAsync ([passed] { *passed = true; });
            for (int i = 0; i < 2000 && ! *passed; ++i)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            main.timerCallback();
            if (auto* car = dynamic_cast<SimulatedCarDevice*> (main.getEngine().deviceManager.getCurrentAudioDevice()))
                flTweeterDelay = car->getOutputDsp (6).delayMs;
        };
        start();
        ASSERT_EQ (shown.size(), 1);
        for (const auto* word : c.named)
            EXPECT_TRUE (shown[0].contains (word)) << shown[0];
        EXPECT_EQ (temp.folder.getChildFile ("virtual_car_dsp.json.damaged").loadFileAsString(), c.text);
        EXPECT_DOUBLE_EQ (flTweeterDelay, c.usableKept ? 1.5 : 0.0);

        start();
        EXPECT_EQ (shown.size(), 1);
        EXPECT_DOUBLE_EQ (flTweeterDelay, c.usableKept ? 1.5 : 0.0);
        DataFolder::setOverride (previous);
    }
}

// The smallest window, with the information card open, for a look by eye:
// <build>/gallery/main-1100x700.png.
TEST_F (MainComponentTest, SmallestWindowKeepsEverythingInside)
{
    main->setSize (1100, 700);
    main->showPanel ("imaging");
    main->getTopBar().onInfo();

    const auto content = main->contentArea();
    EXPECT_EQ (main->getCurrentPanel()->getBounds(), content);
    EXPECT_TRUE (content.contains (main->getMenuInfoPanel().getBounds()));
    EXPECT_LE (main->getMenuInfoPanel().getHeight(), content.getHeight() - 40);

    EXPECT_TRUE (saveToGallery (snapshot (*main), "main-1100x700.png"));
}

//==============================================================================
// The assistant drawer sits over the right of the content area; the top bar's button
// toggles it, and its cards open panels through the shell.
TEST_F (MainComponentTest, AssistantDrawerPlacementAndToggle)
{
    animationsEnabled = false;
    auto& drawer = main->getAssistantDrawer();
    EXPECT_EQ (drawer.getBounds(), juce::Rectangle<int> (1440 - 416, 142, 392, 900 - 218));
    EXPECT_FALSE (drawer.isVisible());

    main->getTopBar().onAssistant();
    EXPECT_TRUE (drawer.isOpen() && drawer.isVisible());
    EXPECT_EQ (main->getIndexOfChildComponent (&drawer), main->getNumChildComponents() - 1);

    // It reads the shell's snapshot.
    const auto reply = drawer.getThread().messages.at (0).reply;
    EXPECT_EQ (reply.text, Assist::summary (main->buildAutoContext()).text);

    main->getTopBar().onAssistant();
    EXPECT_FALSE (drawer.isOpen() || drawer.isVisible());

    drawer.onOpenPanel ("spl");
    EXPECT_EQ (main->getCurrentKey(), "spl");
    main->openAutoGuide = [] (const AutoFlow::Step&, int, int, AutoFlow::Verdict,
                              std::function<void()>, std::function<void()>, std::function<void()>) {};
    drawer.onOpenPanel ("auto");   // resumes AUTO, never an unrelated panel
    EXPECT_TRUE (main->autoMode);
    main->exitAutoMode();

    main->setSize (1100, 700);
    EXPECT_EQ (drawer.getBounds(), juce::Rectangle<int> (1100 - 416, 142, 392, 700 - 218));
    main->getTopBar().onAssistant();
    EXPECT_TRUE (saveToGallery (snapshot (*main), "main-1100x700-assistant.png"));
    animationsEnabled = true;
}

// The snapshot holds what the shell has today: device, reference levels, calibration,
// switched-on channels with their crossovers, the target curve.
TEST_F (MainComponentTest, AutoContextFromTheShell)
{
    auto& levels = ReferenceLevels::instance();
    const float oldOffset = levels.micCalOffset.load();
    levels.micCalOffset = 12.5f;

    const auto context = main->buildAutoContext();
    auto* device = main->getEngine().deviceManager.getCurrentAudioDevice();
    EXPECT_EQ (context.deviceOpen, device != nullptr);
    if (device != nullptr)
    {
        EXPECT_EQ (context.deviceName, device->getName());
        EXPECT_EQ (context.sampleRate, device->getCurrentSampleRate());
    }
    EXPECT_EQ (context.micCalOffset, 12.5f);
    EXPECT_EQ (context.outputRefDbfs, levels.outputRefDBFS.load());
    EXPECT_EQ (context.micCurveLoaded, MicCalibration::instance().isLoaded());

    auto* channels = main->panelAs<ChannelsPanel> ("channels");
    ASSERT_NE (channels, nullptr);
    EXPECT_EQ (context.channelsOn, (int) channels->getEnabledChannels().size());
    EXPECT_EQ (context.targetFreqs.size(), 301u);
    EXPECT_EQ (context.targetDb.size(), 301u);

    levels.micCalOffset = oldOffset;
}

// "assistant" is the drawer open over the time-alignment panel; the next picture has it
// closed again.
TEST_F (ScreenshotTest, AssistantShotOpensTheDrawerOverTimeAlignment)
{
    const auto folder = temp.getChildFile ("shots");
    EXPECT_TRUE (main->writeShots (folder, { "assistant" }));
    EXPECT_EQ (main->getCurrentKey(), "sweep");
    EXPECT_TRUE (main->getAssistantDrawer().isOpen());

    EXPECT_TRUE (main->writeShots (folder, { "assistant", "rta" }));
    EXPECT_FALSE (main->getAssistantDrawer().isVisible());

    // The drawer's header divider line crosses the picture at y = 142 + 60.
    const auto withDrawer = juce::ImageFileFormat::loadFrom (folder.getChildFile ("assistant.png"));
    const auto without = juce::ImageFileFormat::loadFrom (folder.getChildFile ("rta.png"));
    ASSERT_TRUE (withDrawer.isValid() && without.isValid());
    const juce::Rectangle<int> divider (1440 - 416 + 100, 142 + 60, 200, 1);
    EXPECT_GT (count (withDrawer, divider, juce::Colour (0xff1e3043), 3), 150);
    EXPECT_EQ (count (without, divider, juce::Colour (0xff1e3043), 3), 0);
}

// The analyser starts with the stored microphone calibration and its advice opens panels.
TEST (MainComponentStart, AnalyserGetsTheStoredCalibrationAndOpensPanels)
{
    auto& levels = ReferenceLevels::instance();
    levels.micCalibrated = true;
    levels.micCalOffset = 101.5f;
    MainComponent main;
    levels.micCalibrated = false;
    levels.micCalOffset = 0.0f;

    auto* rta = main.panelAs<RTAPanel> ("rta");
    ASSERT_NE (rta, nullptr);
    EXPECT_TRUE (rta->calibrated);
    EXPECT_FLOAT_EQ (rta->splOffsetDb, 101.5f);

    // The target panel's curve is there when the analyser is first shown, and every
    // applied curve follows.
    main.showPanel ("rta");
    EXPECT_EQ (rta->targetCurve480.size(), 480u);
    auto* target = main.panelAs<TargetPanel> ("target");
    ASSERT_NE (target, nullptr);
    ASSERT_TRUE (target->onApply);
    target->onApply ({ 20.0f, 20000.0f }, { 3.0f, 3.0f });
    EXPECT_FLOAT_EQ (rta->targetCurve480[240], 3.0f);

    ASSERT_TRUE (rta->onOpenPanel);
    rta->onOpenPanel ("spl");
    EXPECT_EQ (main.getCurrentKey(), "spl");
}

// The sweep panel feeds the waterfall after each sweep, and the comparison and crossover
// alignment read its results and baseline when they are shown.
TEST (MainComponentStart, SweepResultsReachTheAcousticPanels)
{
    MainComponent main;
    auto* sweep = main.panelAs<SweepPanel> ("sweep");
    auto* waterfall = main.panelAs<WaterfallPanel> ("waterfall");
    auto* compare = main.panelAs<ComparePanel> ("compare");
    auto* align = main.panelAs<XoverAlignPanel> ("xoveralign");
    ASSERT_TRUE (sweep != nullptr && waterfall != nullptr && compare != nullptr && align != nullptr);
    ASSERT_NE (main.panelAs<ImpedancePanel> ("impedance"), nullptr);

    ASSERT_TRUE (sweep->onSweepMeasured);
    std::vector<float> ir (48000, 0.0f);
    ir[10] = 1.0f;
    sweep->onSweepMeasured (ir, 48000.0, std::vector<float> (8193, 0.0f), std::vector<float> (8193, 0.0f));
    EXPECT_TRUE (waterfall->getStatusText().startsWith (juce::String::fromUTF8 ("50개 구간")));

    ASSERT_TRUE (compare->getBefore && compare->getAfter && compare->getTarget && compare->onRebase);
    EXPECT_EQ (compare->getAfter().size(), sweep->getResults().size());
    EXPECT_EQ (compare->getBefore().size(), sweep->getBaseline().size());
    ASSERT_TRUE (align->getMeasured);
    EXPECT_LE (align->getMeasured().size(), sweep->getResults().size());
}

// With sweep results the reports picture the time alignment and the crossover alignment,
// in that order, ahead of the acoustic panels; without results neither.
TEST (MainComponentStart, ReportPicturesOfTheSweepResults)
{
    MainComponent main;
    auto* sweep = main.panelAs<SweepPanel> ("sweep");
    ASSERT_NE (sweep, nullptr);
    main.panelAs<AcousticsPanel> ("acoustics")->acoustics.present = true;

    auto titles = [&main]
    {
        juce::StringArray list;
        for (const auto& shot : main.reportShots())
        {
            EXPECT_EQ (shot.second.getWidth(), 1230);
            list.add (shot.first);
        }
        return list.joinIntoString ("|");
    };
    EXPECT_EQ (titles(), juce::String::fromUTF8 ("실내 음향"));

    ChannelMeasurement m;
    m.id = "fl";
    m.name = "FL";
    m.ir = { 0.0f, 1.0f, -0.5f };
    m.magDb.assign (8193, 0.0f);
    m.phaseDeg.assign (8193, 0.0f);
    m.sampleRate = 48000.0;
    sweep->restoreResults ({ m });
    ASSERT_FALSE (sweep->getResults().empty());
    EXPECT_EQ (titles(), juce::String::fromUTF8 ("타임 얼라인먼트|크로스오버 정렬|실내 음향"));

    // The crossover-alignment picture is drawn from the measurements even when its panel
    // was never opened: its channel choices are filled for the picture.
    auto second = m;
    second.id = "fr";
    second.name = "FR";
    sweep->restoreResults ({ m, second });
    auto* align = main.panelAs<XoverAlignPanel> ("xoveralign");
    ASSERT_NE (align, nullptr);
    ASSERT_FALSE (align->isVisible());
    main.reportShots();
    EXPECT_EQ (align->getChoiceA().getNumItems(), 2) << "both measured channels, not only the first";
    EXPECT_EQ (align->getChoiceA().getSelectedItemIndex(), 0);
    EXPECT_FALSE (align->isVisible());
}

// Closing while a session is being written: the window says so, with the save's progress,
// and closes once the file is complete, instead of freezing until it is. A second start
// meanwhile is told why it opened no window.
TEST_F (MainComponentTest, ClosingDuringASaveWaitsWithANoticeThenCloses)
{
    auto* session = main->panelAs<SessionPanel> ("session");
    ASSERT_NE (session, nullptr);
    main->setSize (1440, 900);

    auto release = std::make_shared<std::atomic<bool>> (false);
    session->getSaveRecord = [release]
    {
        SessionPanel::SaveRecord save;
        ChannelMeasurement channel;
        channel.id = "fl";
        channel.name = "FL";
        save.record.channels.push_back (channel);
        save.addCurves = [release] (Session::Data&)
        {
            while (! release->load())
                juce::Thread::sleep (1);
        };
        return save;
    };
    TempFolder temp;
    const auto file = temp.getChildFile ("closing.sorvex");
    session->chooseFile = [file] (const ReportFiles::ChooserRequest&, ReportFiles::ChooserResult result) { result (file); };

    int closes = 0;
    EXPECT_FALSE (main->closeAfterSave ([&] { ++closes; }));   // nothing is being written: close at once
    EXPECT_EQ (main->getClosingNotice(), nullptr);

    session->button (SessionPanel::Action::save).triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return session->isSaving(); }));
    // Gathering the curves has no fraction to show: busy, not a 0 % that does not move.
    ASSERT_TRUE (pumpUntil ([&] { return session->getJobProgress() < 0.0; }));
    EXPECT_TRUE (main->closeAfterSave ([&] { ++closes; }));
    EXPECT_TRUE (main->closeAfterSave ([&] { ++closes; }));    // a second close waits with the first

    auto* notice = main->getClosingNotice();
    ASSERT_NE (notice, nullptr);
    EXPECT_TRUE (notice->isVisible());
    EXPECT_EQ (notice->getBounds(), main->getLocalBounds());
    // In front of everything and taking the clicks meant for what lies beneath.
    EXPECT_EQ (main->getChildComponent (main->getNumChildComponents() - 1), notice);
    EXPECT_TRUE (notice->hitTest (700, 450));
    EXPECT_EQ (notice->getHeadline(), juce::String::fromUTF8 ("세션을 저장하는 중입니다 — 준비 중"));
    notice->anotherStartWasAsked();
    EXPECT_TRUE (saveToGallery (main->createComponentSnapshot (main->getLocalBounds()), "closing-notice.png"));
    EXPECT_TRUE (notice->getText().contains (juce::String::fromUTF8 ("창이 닫힌 뒤에 다시 시작하세요")));

    ASSERT_TRUE (MessagePump::flush());
    EXPECT_EQ (closes, 0);
    release->store (true);
    ASSERT_TRUE (pumpUntil ([&] { return closes > 0; }));
    ASSERT_TRUE (MessagePump::flush());
    EXPECT_EQ (closes, 1);
    EXPECT_FALSE (session->isSaving());

    Session::Data read;
    juce::String error;
    ASSERT_TRUE (Session::load (read, file, error)) << error;
    ASSERT_EQ (read.channels.size(), 1u);
    EXPECT_EQ (read.channels[0].id, "fl");
}

// "전체 채널 평균 (공통 EQ)" averages the channels as they play. Each sweep stores its curve at
// 0 dB at its own 1 kHz with the level aside: a subwoofer 40 dB down there once counted 40 dB
// up below 100 Hz, and a tweeter 30 dB up above 2 kHz, so the mid band, where every driver
// here plays, read as a deep hole. Against the power average worked out by hand from what
// each driver plays (one measured at 44.1 kHz on a coarser grid).
TEST (MainComponentCommonEq, TheAllChannelAverageIsThePowerAverageOfWhatEachChannelPlays)
{
    MainComponent main;
    auto* sweep = main.panelAs<SweepPanel> ("sweep");
    auto* recommend = main.panelAs<EQRecommendPanel> ("eq_recommend");
    ASSERT_NE (sweep, nullptr);
    ASSERT_NE (recommend, nullptr);

    // Played levels (dB) below and above a step, and the common level all are read at.
    constexpr float common = -20.0f;
    struct Driver { const char* id; double rate; size_t bins; float stepHz, belowDb, aboveDb; };
    const Driver drivers[] { { "fl_mw", 48000.0, 8193, 2000.0f, 0.0f, -30.0f },
                             { "fl_tw", 48000.0, 8193, 2000.0f, -30.0f, 0.0f },
                             { "sub_c", 44100.0, 2049, 100.0f, 0.0f, -40.0f } };
    std::vector<ChannelMeasurement> list;
    for (const auto& d : drivers)
    {
        ChannelMeasurement m;
        m.id = d.id;
        m.name = d.id;
        m.sampleRate = d.rate;
        const float atKilohertz = 1000.0f < d.stepHz ? d.belowDb : d.aboveDb;
        for (size_t i = 0; i < d.bins; ++i)
        {
            const double hz = (double) i * d.rate * 0.5 / (double) (d.bins - 1);
            m.magDb.push_back ((hz < d.stepHz ? d.belowDb : d.aboveDb) - atKilohertz);
        }
        m.phaseDeg.assign (d.bins, 0.0f);
        m.ir = { 0.0f, 1.0f, -0.5f };
        m.levelDb = common + atKilohertz;
        list.push_back (m);
    }
    sweep->restoreResults (list);
    recommend->refreshChannels();
    ASSERT_FALSE (recommend->sources.empty());
    const auto& all = recommend->sources.back();
    ASSERT_EQ (all.label, juce::String::fromUTF8 ("전체 채널 평균 (공통 EQ)"));
    std::vector<float> hz, db;
    ASSERT_TRUE (recommend->gatherMeasured (all, hz, db));

    const auto power = [] (std::initializer_list<double> levels)
    {
        double sum = 0.0;
        for (const auto l : levels)
            sum += std::pow (10.0, l / 10.0);
        return common + 10.0 * std::log10 (sum / (double) levels.size());
    };
    const struct { float hz; double expected; } cases[] {
        { 40.0f, power ({ 0.0, -30.0, 0.0 }) },      // woofer and sub
        { 500.0f, power ({ 0.0, -30.0, -40.0 }) },   // the woofer alone
        { 1000.0f, power ({ 0.0, -30.0, -40.0 }) },
        { 8000.0f, power ({ -30.0, 0.0, -40.0 }) },  // the tweeter alone
    };
    for (const auto& c : cases)
    {
        const auto k = (size_t) std::distance (hz.begin(), std::lower_bound (hz.begin(), hz.end(), c.hz));
        ASSERT_LT (k, hz.size());
        EXPECT_NEAR (db[k], c.expected, 0.05) << hz[k] << " Hz";
    }
}
