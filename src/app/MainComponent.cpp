#include "app/MainComponent.h"

#include "engine/VirtualCarDsp.h"
#include "dsp/SweepAnalysis.h"
#include "app/DemoFeed.h"

#include "app/MainLayout.h"
#include "screen/KeepInSight.h"
#include "screen/PanelActivity.h"
#include "app/PngQueue.h"
#include "app/ShotPlan.h"
#include "app/StageMenu.h"
#include "docs/SessionPanel.h"
#include "guide/mode/ModeSelectDialog.h"
#include "model/ChannelCatalogue.h"
#include "model/MicCalibration.h"
#include "model/ReferenceLevels.h"
#include "panels/acoustics/AcousticsPanel.h"
#include "panels/acoustics/DistortionPanel.h"
#include "panels/acoustics/XoverAlignPanel.h"
#include "panels/level/SoundMeterPanel.h"
#include "panels/setup/ChannelEditDialog.h"
#include "panels/setup/ChannelsPanel.h"
#include "panels/setup/LevelMatchPanel.h"
#include "panels/timealign/SweepPanel.h"
#include "panels/tuning/ChannelTargetPanel.h"
#include "panels/tuning/EQRecommendPanel.h"
#include "panels/tuning/TargetPanel.h"
#include "panels/tuning/XoverPanel.h"
#include "ui/Motion.h"
#include "ui/StayingAlert.h"
#include "ui/Theme.h"

#include <algorithm>
#include <iostream>

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    void reportShotProblem (const juce::String& text)
    {
        std::cerr << text.toStdString() << std::endl;
    }

    /** Depth first, each child before its own children. */
    juce::Button* findButton (juce::Component& parent, const juce::String& text)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* button = dynamic_cast<juce::Button*> (child))
                if (button->getButtonText() == text)
                    return button;
            if (auto* found = findButton (*child, text))
                return found;
        }
        return nullptr;
    }
}

//==============================================================================
MainComponent::MainComponent (PanelRegistry::Factory makePanel, std::function<void (AudioEngine&)> beforeAudio)
{
    setLookAndFeel (&lookAndFeel);
    // The backdrop covers every pixel: nothing behind the component is drawn for a repaint,
    // and a screenshot is an opaque picture (no alpha to fill, blend and store).
    setOpaque (true);

    // A calibration file that cannot be read now (a USB stick not plugged in) stays
    // remembered for the next start; only removing it in its panel forgets it.
    MicCalibration::instance().restoreFromSettings();

    installMessageBoxes();

    if (beforeAudio)
        beforeAudio (engine);
    engine.initialise();
    buildUI (makePanel);
    startTimer (500);
    setSize (1440, 900);

    // After construction, so the caller may replace the way it is shown.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MainComponent> (this)]
    {
        if (safe == nullptr)
            return;
        if (! safe->showLoadProblems)
        {
            safe->startProblemsTold = true;
            return;
        }
        if (const auto text = safe->loadProblems(); text.isNotEmpty())
            safe->showLoadProblems (text);
    });
}

void MainComponent::installMessageBoxes()
{
    showAutoFinished = [this]
    {
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::InfoIcon)
                                          .withTitle (utf8 ("AUTO 모드 완료"))
                                          .withMessage (autoFinishedText)
                                          .withButton (TRANS ("OK"))
                                          .withAssociatedComponent (this),
                                      nullptr);
    };

    showLoadProblems = [this] (const juce::String& text)
    {
        StayingAlert::show (juce::MessageBoxOptions()
                                .withIconType (juce::MessageBoxIconType::WarningIcon)
                                .withTitle (utf8 ("파일 문제"))
                                .withMessage (text)
                                .withButton (utf8 ("확인"))
                                .withAssociatedComponent (this));
    };
}

juce::String MainComponent::loadProblems()
{
    // The stores live for the process: each of their messages is shown once.
    static std::set<juce::String> shown;
    juce::StringArray problems;
    const auto* channels = panelAs<ChannelsPanel> ("channels");
    for (const auto& problem : { ChannelCatalogue::instance().getLoadProblem(), channels != nullptr ? channels->getLoadProblem() : juce::String(),
                                 ReferenceLevels::instance().getLoadProblem(), MicCalibration::instance().getRestoreProblem(),
                                 VirtualCarDsp::takeLoadProblem() })
        if (problem.isNotEmpty() && shown.insert (problem).second)
            problems.add (problem);
    for (const auto& problem : laterProblems)
        if (shown.insert (problem).second)
            problems.add (problem);
    laterProblems.clear();
    startProblemsTold = true;
    return problems.joinIntoString ("\n\n");
}

void MainComponent::reportLoadProblem (const juce::String& text)
{
    if (text.isEmpty())
        return;
    laterProblems.add (text);
    if (startProblemsTold && showLoadProblems)
        if (const auto problems = loadProblems(); problems.isNotEmpty())
            showLoadProblems (problems);
}

MainComponent::~MainComponent()
{
    closingNotice.reset();

    // Channel editors live in windows of their own and edit the catalogue, whose
    // callback reaches the panels: they close before anything here goes.
    ChannelEditDialog::closeAll();

    // The catalogue outlives this component: its callback must not reach a deleted one.
    ChannelCatalogue::instance().onChanged = nullptr;

    // It listens to the engine's device and draws with this look-and-feel.
    virtualDspWindow.reset();

    // A save copies the time-alignment results on its own thread: it ends before they go.
    if (auto* session = panelAs<SessionPanel> ("session"))
        session->finishJobNow();

    stopTimer();
    engine.shutdown();
    setLookAndFeel (nullptr);

    menuInfoPanel.reset();
    currentPanel = nullptr;
    while (! panels.empty())
        panels.pop_back();
}

//==============================================================================
void MainComponent::buildUI (const PanelRegistry::Factory& makePanel)
{
    buildBars();
    buildAssistant();
    createPanels (makePanel);
    wirePanels();

    for (auto& panel : panels)
    {
        addChildComponent (*panel);
        pausePanelTimer (*panel);
    }

    menuInfoPanel = std::make_unique<MenuInfoPanel>();
    addChildComponent (*menuInfoPanel);

    showPanel ("device");
}

void MainComponent::buildBars()
{
    stageRail = std::make_unique<StageRail>();
    stageRail->onStage = [this] (int stage) { selectStage (stage); };
    stageRail->onAuto = [this] { startAutoMode (-1); };
    addAndMakeVisible (*stageRail);

    topBar = std::make_unique<TopBar>();
    topBar->onGroup = [this] (int group) { selectStageItem (StageMenu::locate (currentKey).stage, group); };
    topBar->onItem = [this] (int index)
    {
        const auto p = StageMenu::locate (currentKey);
        if (p.stage < 0 || index < 0)
            return;
        const auto& items = StageMenu::stages()[(size_t) p.stage].groups[(size_t) p.group].items;
        if (index < (int) items.size())
            showPanel (items[(size_t) index].key);
    };
    topBar->onInfo = [this] { toggleMenuInfo(); };
    addAndMakeVisible (*topBar);

    flowBar = std::make_unique<FlowBar>();
    flowBar->onStage = [this] (int stage) { selectStage (stage); };
    addAndMakeVisible (*flowBar);

    statusBar = std::make_unique<StatusBar> (engine);
    addAndMakeVisible (*statusBar);
}

void MainComponent::buildAssistant()
{
    // One assistant drawer for the whole run, hidden until the top bar's button opens it;
    // its context provider is installed with the other connections (wirePanels).
    assistantDrawer = std::make_unique<AssistantDrawer>();
    assistantDrawer->onOpenPanel = [this] (const juce::String& key)
    {
        if (key == "auto")
            startAutoMode (-1);
        else
            showPanel (key);
    };
    addChildComponent (*assistantDrawer);
    topBar->onAssistant = [this] { toggleAssistant(); };
}

void MainComponent::createPanels (const PanelRegistry::Factory& makePanel)
{
    for (const auto& key : PanelRegistry::keys())
    {
        auto panel = makePanel (key, engine);
        if (panel == nullptr)
            panel = PanelRegistry::createPlaceholder (key);
        panels.push_back (std::move (panel));
    }
}

namespace
{
    /** Where the given controls are on the screen, those showing. */
    juce::RectangleList<int> onScreen (std::initializer_list<const juce::Component*> controls)
    {
        juce::RectangleList<int> list;
        for (const auto* c : controls)
            if (c != nullptr && c->isShowing())
                list.add (c->getScreenBounds());
        return list;
    }
}

MainComponent::VirtualDspAreas MainComponent::virtualDspAreas()
{
    // What the screen shown declares it needs in sight (KeepInSight), with the shell's own:
    // the AUTO step's "확인하고 다음", what every step's screen asks for at its end, and the
    // header's tabs where the screen leads on through them. Then what comes next: the AUTO
    // bar's buttons after each step's entries, and whatever a screen will show to be read
    // once a measurement has run, laid out where it will show it, shown yet or not.
    VirtualDspAreas areas;
    // The stage rail and the menu bars lead everywhere: never under the window.
    areas.never.add (onScreen ({ stageRail.get(), topBar.get(), flowBar.get() }));
    if (autoBar != nullptr && autoMode)
    {
        areas.keepClear.add (onScreen ({ &autoBar->nextButton }));
        areas.alsoClear.add (onScreen ({ &autoBar->prevButton, &autoBar->nextButton, &autoBar->guideButton, &autoBar->listButton }));
    }
    if (auto* screen = dynamic_cast<KeepInSight*> (currentPanel); screen != nullptr && currentPanel->isShowing())
    {
        const auto declared = screen->keepInSight();
        for (const auto& r : declared.now)
            areas.keepClear.add (currentPanel->localAreaToGlobal (r));
        if (declared.headerTabs)
            areas.keepClear.add (headerTabsOnScreen());
        areas.columns = declared.columns;
    }
    for (auto& panel : panels)
        if (auto* screen = dynamic_cast<KeepInSight*> (panel.get()))
        {
            if (! panel->isVisible())
                panel->setBounds (contentArea());
            if (isShowing())
                for (const auto& r : screen->keepInSight().later)
                    areas.alsoClear.add (panel->localAreaToGlobal (r));
        }
    return areas;
}

void MainComponent::makeRoomForTheScreen()
{
    if (virtualDspWindow != nullptr && virtualDspWindow->isVisible() && isShowing())
    {
        virtualDspWindow->makeRoom (this);
    }
}

juce::RectangleList<int> MainComponent::headerTabsOnScreen()
{
    juce::RectangleList<int> tabs;
    if (topBar == nullptr || ! topBar->isShowing())
        return tabs;
    for (const auto& entry : topBar->layoutEntries())
        if (entry.kind == TopBar::Entry::Kind::group || entry.kind == TopBar::Entry::Kind::item)
            tabs.add (topBar->localAreaToGlobal (entry.bounds));
    return tabs;
}

void MainComponent::openVirtualDsp()
{
    if (virtualDspWindow == nullptr)
    {
        virtualDspWindow = std::make_unique<VirtualCarDspWindow> (engine, &lookAndFeel);
        // Asked again whenever the window is placed: as it opens, and as the main window
        // moves, is minimised or comes back.
        virtualDspWindow->needsNow = [this] { return virtualDspAreas(); };
    }
    virtualDspWindow->present (this);
}

void MainComponent::wirePanels()
{
    // The assistant drawer's context provider.
    assistantDrawer->contextProvider = [this] { return buildAutoContext(); };

    // Each screen that exchanges data with others connects itself over the shell's services,
    // once every screen exists; a new screen needs nothing here.
    services = std::make_unique<ShellServices> (*this);
    for (auto& panel : panels)
        PanelRegistry::connect (*panel, *services);

    // A screen whose needs changed while it is shown (a card revealed): the car's DSP window
    // moves off (virtualDspAreas).
    for (auto& panel : panels)
        if (auto* screen = dynamic_cast<KeepInSight*> (panel.get()))
            screen->onKeepInSightChanged = [this, shown = panel.get()]
            {
                if (shown == currentPanel)
                    makeRoomForTheScreen();
            };

    // The stored calibration handed to the screens that show dB SPL.
    if (const auto& levels = ReferenceLevels::instance(); levels.micCalibrated.load())
        services->calibrationChanged (levels.micCalOffset.load(), true);

    // Every change of the channel catalogue reaches the screens that list channels.
    ChannelCatalogue::instance().onChanged = [this] { services->catalogueChanged(); };
}

std::set<juce::String> MainComponent::enabledChannels() const
{
    // The channels panel's set; a stand-in panel has none.
    if (auto* channels = panelAs<ChannelsPanel> ("channels"))
        return channels->getEnabledChannels();
    return {};
}

void MainComponent::switchOnAllChannels()
{
    // Hands every catalogue channel id to the channels panel once it exists.
    if (auto* channels = panelAs<ChannelsPanel> ("channels"))
    {
        std::set<juce::String> all;
        for (const auto& c : ChannelCatalogue::instance().channels)
            all.insert (c.id);
        channels->setEnabledChannels (all);
    }
}

//==============================================================================
void MainComponent::paint (juce::Graphics& g)
{
    background.paint (g, getWidth(), getHeight(), MainLayout::railWidth);
}

void MainComponent::resized()
{
    const auto areas = MainLayout::compute (getWidth(), getHeight(), autoMode);
    stageRail->setBounds (areas.stageRail);
    topBar->setBounds (areas.topBar);
    flowBar->setBounds (areas.flowBar);
    statusBar->setBounds (areas.statusBar);

    assistantDrawer->setBounds (areas.drawer);

    if (currentPanel != nullptr)
        currentPanel->setBounds (areas.content);

    if (autoBar != nullptr && autoMode)
        autoBar->setBounds (areas.autoBar);

    layoutMenuInfo();

    if (closingNotice != nullptr)
        closingNotice->setBounds (getLocalBounds());

    // At the main window's new size the screen's areas lie elsewhere: the car's DSP window
    // moves off them (where the person put it, only when it now covers them).
    makeRoomForTheScreen();
}

bool MainComponent::closeAfterSave (std::function<void()> close)
{
    if (closingNotice != nullptr)
        return true;
    auto* session = panelAs<SessionPanel> ("session");
    if (session == nullptr || ! session->isSaving())
        return false;

    closingNotice = std::make_unique<ClosingNotice> (
        [session] { return session->getJobProgress(); },
        [session] { return ! session->isSaving(); },
        std::move (close));
    addAndMakeVisible (*closingNotice);
    closingNotice->setBounds (getLocalBounds());
    closingNotice->toFront (false);
    return true;
}

void MainComponent::toggleAssistant()
{
    if (assistantDrawer->isOpen())
    {
        assistantDrawer->close();
        return;
    }
    assistantDrawer->toFront (false);
    assistantDrawer->open();
}

AutoFlow::Context MainComponent::buildAutoContext() const
{
    // What the shell holds today; the AUTO controller completes this method with what it
    // adds.
    AutoFlow::Context context;

    // The sound meter's level now (calibration included) as the background noise, whether
    // or not its panel was ever shown.
    if (auto* soundMeter = panelAs<SoundMeterPanel> ("soundmeter"))
        context.noiseDbSpl = soundMeter->levelNowDb();

    if (auto* device = engine.deviceManager.getCurrentAudioDevice())
    {
        context.deviceOpen = true;
        context.inputChannels = device->getActiveInputChannels().countNumberOfSetBits();
        context.deviceName = device->getName();
        context.sampleRate = device->getCurrentSampleRate();
    }

    auto& levels = ReferenceLevels::instance();
    context.micCalibrated = levels.micCalibrated.load();
    context.micCalOffset = levels.micCalOffset.load();
    context.outputRefDbfs = levels.outputRefDBFS.load();
    context.micCurveLoaded = MicCalibration::instance().isLoaded();

    const auto enabled = enabledChannels();
    std::vector<XoverChannelSettings> crossovers;
    if (auto* xover = panelAs<XoverPanel> ("xover"))
        crossovers = xover->getSettings();
    AutoFlow::fillChannelSetup (context, std::vector<juce::String> (enabled.begin(), enabled.end()), crossovers);

    if (auto* target = panelAs<TargetPanel> ("target"))
        target->getTarget (context.targetFreqs, context.targetDb);

    if (auto* levelMatch = panelAs<LevelMatchPanel> ("levelmatch"))
    {
        const auto& rows = levelMatch->getRows();
        // A row the background buried is told to the noise, with the background's level.
        for (const auto& row : rows)
            if (row.saved || row.noSignal || row.buried)
                context.storedLevels.push_back ({ row.id, row.name, row.savedDb, row.noSignal || row.buried,
                                                  row.buried ? levelMatch->getBackgroundDb() : 0.0f });
        const int reference = levelMatch->getReferenceIndex();
        if (reference >= 0 && reference < (int) rows.size() && rows[(size_t) reference].saved)
            context.levelReference = rows[(size_t) reference].id;
    }

    // The unit check judges every channel the distortion screen measured, not its last sweep.
    if (auto* distortion = panelAs<DistortionPanel> ("distortion"))
        for (const auto& r : distortion->unitResults())
            context.unitResults.push_back ({ r.channels, r.output, r.level, r.result });

    // The session panel's record when its provider is installed; until then the same
    // measurement parts straight from the panels that hold them.
    auto* sessionPanel = panelAs<SessionPanel> ("session");
    if (sessionPanel != nullptr && sessionPanel->getSession)
        context.session = sessionPanel->getSession();
    else
        context.session = measuredSession();

    // The channel-target step judges what that screen shows: each channel's latest
    // measurement, live pink noise or sweep, in the band and against the target it uses.
    if (auto* channelTarget = panelAs<ChannelTargetPanel> ("channel_target"))
        for (const auto& r : channelTarget->readings())
            context.channelTargetReadings.push_back ({ r.key, r.name, r.outcome.score, r.outcome.liveSource, r.outcome.tooQuiet,
                                                          r.outcome.stale });

    return context;
}

Session::Data MainComponent::measuredSession (bool withCurves) const
{
    Session::Data data;

    auto& levels = ReferenceLevels::instance();
    data.outputRefDBFS = levels.outputRefDBFS.load();
    data.targetSPL = levels.targetSPL.load();
    data.inputTargetDBFS = levels.inputTargetDBFS.load();
    data.micCalOffset = levels.micCalOffset.load();
    data.micCalibrated = levels.micCalibrated.load();
    data.micCalFile = MicCalibration::instance().getFileName();

    if (auto* sweep = panelAs<SweepPanel> ("sweep"))
    {
        data.channels = sweep->getResults (withCurves);
        if (withCurves)
            data.baseline = sweep->getBaseline();
    }

    if (auto* xover = panelAs<XoverPanel> ("xover"))
        data.corrections.crossover = xover->getSettings();

    if (auto* distortion = panelAs<DistortionPanel> ("distortion"))
        data.distortion = distortion->sessionBlock();

    if (auto* acoustics = panelAs<AcousticsPanel> ("acoustics"))
        if (auto result = acoustics->getResult(); result.present)
            data.acoustics = std::move (result);

    // The AUTO state is recorded while AUTO runs or once any step was judged.
    const bool anyJudged = std::any_of (autoStates.begin(), autoStates.end(),
                                        [] (auto s) { return s != AutoFlow::Verdict::State::notJudged; });
    if (autoMode || anyJudged)
    {
        data.autoState.step = autoStep;
        const auto& steps = AutoFlow::steps();
        for (size_t i = 0; i < steps.size() && i < autoStates.size(); ++i)
            data.autoState.states.emplace_back (steps[i].id, (int) autoStates[i]);
    }

    return data;
}

juce::Rectangle<int> MainComponent::contentArea() const
{
    return MainLayout::contentArea (getWidth(), getHeight(), autoMode);
}

void MainComponent::layoutMenuInfo()
{
    // Hidden, the card is placed when "?" shows it.
    if (menuInfoPanel == nullptr || ! menuInfoPanel->isVisible())
        return;
    const auto area = contentArea();
    menuInfoPanel->setBounds (MainLayout::menuInfoBounds (area, menuInfoPanel->preferredHeight (area.getWidth())));
}

void MainComponent::toggleMenuInfo()
{
    menuInfoVisible = ! menuInfoVisible;
    topBar->setInfoActive (menuInfoVisible);
    menuInfoPanel->setVisible (menuInfoVisible);
    layoutMenuInfo();
}

juce::String MainComponent::calibrationBadgeName (const juce::String& fileName)
{
    return fileName.containsChar ('.') ? fileName.upToFirstOccurrenceOf (".", false, false) : fileName;
}

juce::String MainComponent::autoCounterText (bool autoRunning, int step, int numSteps)
{
    return autoRunning ? "AUTO " + juce::String (step + 1) + "/" + juce::String (numSteps) : juce::String();
}

void MainComponent::timerCallback()
{
    auto& calibration = MicCalibration::instance();
    topBar->setMicBadge (calibration.isLoaded(), calibrationBadgeName (calibration.getFileName()));

    topBar->setAutoText (autoCounterText (autoMode, autoStep, (int) AutoFlow::steps().size()));

    // The simulated car chosen later, with a damaged settings file: told once, as at start.
    if (startProblemsTold)
        reportLoadProblem (VirtualCarDsp::takeLoadProblem());
}

//==============================================================================
juce::Component* MainComponent::panelForKey (const juce::String& key) const
{
    const int index = PanelRegistry::keys().indexOf (key);
    return juce::isPositiveAndBelow (index, (int) panels.size()) ? panels[(size_t) index].get() : nullptr;
}

void MainComponent::showPanel (const juce::String& key)
{
    if (key == "xover" && panelForKey ("channels") != nullptr && enabledChannels().empty())
    {
        askForChannelsBeforeCrossover();
        return;
    }
    switchToPanel (key);
}

void MainComponent::askForChannelsBeforeCrossover()
{
    // JUCE 7 has no OK/Cancel preset: the first button answers 1.
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::QuestionIcon)
                             .withTitle (utf8 ("채널 선택 필요"))
                             .withMessage (utf8 ("선택된 채널이 없습니다.\n채널 구성 화면으로 이동하시겠습니까?"))
                             .withButton (utf8 ("확인"))
                             .withButton (utf8 ("취소"))
                             .withAssociatedComponent (this);

    juce::AlertWindow::showAsync (options, [safe = juce::Component::SafePointer<MainComponent> (this)] (int result)
    {
        if (safe == nullptr)
            return;
        if (result == 1)
            safe->showPanel ("channels");
        else
            safe->refreshNavigation();
    });
}

void MainComponent::switchToPanel (const juce::String& key)
{
    if (currentPanel != nullptr && key != currentKey)
        if (auto* activity = dynamic_cast<PanelActivity*> (currentPanel))
            activity->stopActivity();

    if (currentPanel != nullptr)
    {
        currentPanel->setVisible (false);
        pausePanelTimer (*currentPanel);
    }

    currentKey = key;

    // The channel-target panel re-reads its measured channels here before it is shown.
    if (key == "channel_target")
        if (auto* channelTarget = panelAs<ChannelTargetPanel> ("channel_target"))
            channelTarget->refreshMeasured();

    currentPanel = panelForKey (key);
    if (currentPanel == nullptr)
        currentPanel = panelForKey ("liveeq");

    currentPanel->setVisible (true);
    resumePanelTimer (*currentPanel);
    currentPanel->setBounds (contentArea());

    // Still open from another screen, the car's DSP window moves off what this one needs.
    makeRoomForTheScreen();

    refreshNavigation();

    if (menuInfoPanel != nullptr)
    {
        updateMenuInfo (key);
        menuInfoPanel->toFront (false);
    }

    repaint();
}

void MainComponent::pausePanelTimer (juce::Component& panel)
{
    if (auto* timer = dynamic_cast<juce::Timer*> (&panel); timer != nullptr && timer->isTimerRunning())
    {
        pausedTimers[&panel] = timer->getTimerInterval();
        timer->stopTimer();
    }
}

void MainComponent::resumePanelTimer (juce::Component& panel)
{
    const auto paused = pausedTimers.find (&panel);
    if (paused == pausedTimers.end())
        return;

    // A panel that started its timer again itself keeps its own interval.
    if (auto* timer = dynamic_cast<juce::Timer*> (&panel); timer != nullptr && ! timer->isTimerRunning())
        timer->startTimer (paused->second);
    pausedTimers.erase (paused);
}

void MainComponent::updateMenuInfo (const juce::String& key)
{
    menuInfoPanel->showKey (key);
    layoutMenuInfo();
}

Report::Snapshots MainComponent::reportShots()
{
    Report::Snapshots shots;
    const auto add = [&] (const char* key, const char* title, bool included)
    {
        if (! included)
            return;
        auto shot = capturePanel (key, 1230, 700, {});
        if (shot.image.isValid())
            shots.emplace_back (juce::String::fromUTF8 (title), shot.image);
    };

    const auto* sweep = panelAs<SweepPanel> ("sweep");
    const bool measured = sweep != nullptr && ! sweep->getResults().empty();
    add ("sweep", "타임 얼라인먼트", measured);
    // The alignment reads the measurements when it is shown; a report must not wait for that.
    if (auto* align = panelAs<XoverAlignPanel> ("xoveralign"); align != nullptr && measured)
        align->refreshChannels();
    add ("xoveralign", "크로스오버 정렬", measured);
    const auto* distortion = panelAs<DistortionPanel> ("distortion");
    add ("distortion", "왜율 › 전 대역", distortion != nullptr && distortion->profile.valid);
    const auto* acoustics = panelAs<AcousticsPanel> ("acoustics");
    add ("acoustics", "실내 음향", acoustics != nullptr && acoustics->getResult().present);
    return shots;
}

PanelShot MainComponent::capturePanel (const juce::String& key, int width, int height,
                                       const juce::StringArray& buttonTexts)
{
    PanelShot shot;
    auto* panel = panelForKey (key);
    if (panel == nullptr || key == "manual" || width <= 0 || height <= 0)
        return shot;

    const auto oldBounds = panel->getBounds();
    const bool wasVisible = panel->isVisible();

    panel->setVisible (false);
    panel->setBounds (0, 0, width, height);
    shot.image = panel->createComponentSnapshot ({ 0, 0, width, height }, true, 1.0f);

    for (const auto& text : buttonTexts)
        if (auto* button = findButton (*panel, text))
            shot.buttons[text] = panel->getLocalArea (button->getParentComponent(), button->getBounds());

    panel->setBounds (oldBounds);
    panel->setVisible (wasVisible);
    return shot;
}

//==============================================================================
void MainComponent::selectStage (int stage)
{
    const int numStages = (int) StageMenu::stages().size();
    if (stage < 0 || stage >= numStages || stage == StageMenu::locate (currentKey).stage)
        return;

    const auto remembered = navigationMemory.find ("S" + juce::String (stage));
    const int group = remembered != navigationMemory.end() ? remembered->second.getIntValue() : 0;
    selectStageItem (stage, group);
}

void MainComponent::selectStageItem (int stage, int group)
{
    const auto& stages = StageMenu::stages();
    if (stage < 0 || stage >= (int) stages.size())
        return;
    const auto& groups = stages[(size_t) stage].groups;
    if (group < 0 || group >= (int) groups.size() || groups[(size_t) group].items.empty())
        return;

    const auto remembered = navigationMemory.find (juce::String (stage) + ":" + juce::String (group));
    showPanel (remembered != navigationMemory.end() ? remembered->second
                                                    : groups[(size_t) group].items.front().key);
}

void MainComponent::refreshNavigation()
{
    const auto p = StageMenu::locate (currentKey);
    if (p.stage >= 0)
    {
        navigationMemory[juce::String (p.stage) + ":" + juce::String (p.group)] = currentKey;
        navigationMemory["S" + juce::String (p.stage)] = juce::String (p.group);
    }

    stageRail->setCurrentStage (p.stage);
    topBar->setPosition (p);

    // Per-stage AUTO progress; all zero while AUTO is not running.
    const auto fractions = autoStageFractions (autoMode, autoStates);
    flowBar->setProgress (fractions, p.stage);

    std::vector<bool> completed;
    for (auto f : fractions)
        completed.push_back (f > 0.999f);
    stageRail->setCompletedStages (completed);
}

//==============================================================================
bool MainComponent::writeShots (const juce::File& folder, const juce::StringArray& keys)
{
    // No measurement thread may run while panels are drawn.
    engine.shutdown();

    bool allWritten = makeShotFolder (folder);

    auto list = ShotPlan::keysToRender (keys);
    animationsEnabled = false;

    if (list.contains ("demo"))
    {
        list.removeString ("demo");
        Demo::load (*this, folder, list);
    }

    // Encoding a PNG runs on worker threads while the next panel is drawn. Two in flight
    // keep up with the drawing: every further picture held is a fresh 1440×900 image,
    // whose first drawing costs more in page faults than the panel itself.
    PngQueue shots (juce::jlimit (1, 2, juce::SystemStats::getNumCpus() - 1),
                    [] (const juce::File& file, const juce::String& error)
                    {
                        reportShotProblem (utf8 ("그림을 쓰지 못했습니다: ") + file.getFullPathName()
                                           + (error.isNotEmpty() ? " (" + error + ")" : juce::String()));
                    });

    if (enabledChannels().empty())
        switchOnAllChannels();

    // Pictures are drawn into images the encoder has given back: a fresh 1440×900 image per
    // panel costs more in first-touch page faults than drawing the panel.
    std::vector<juce::Image> pictures;
    const auto snapshot = [this, &pictures]
    {
        auto free = std::find_if (pictures.begin(), pictures.end(), [this] (const juce::Image& p)
                                  { return p.getReferenceCount() == 1 && p.getBounds() == getLocalBounds(); });
        if (free == pictures.end())
            return createComponentSnapshot (getLocalBounds(), true, 1.0f);
        // The window is opaque and its backdrop covers every pixel.
        if (! isOpaque())
            free->clear (free->getBounds());
        {
            juce::Graphics g (*free);
            paintEntireComponent (g, true);
        }
        return *free;
    };

    for (const auto& key : list)
    {
        if (! ShotPlan::isSafeFileKey (key))
        {
            reportShotProblem (utf8 ("파일 이름으로 쓸 수 없는 키를 건너뜁니다: ") + key.quoted());
            allWritten = false;
            continue;
        }

        // The start-mode chooser's content, drawn without its window.
        if (key == "modeselect")
        {
            ModeSelectContent chooser;
            shots.add (chooser.createComponentSnapshot (chooser.getLocalBounds(), true, 1.0f), folder.getChildFile (key + ".png"));
            continue;
        }

        showForShot (key);

        auto picture = snapshot();
        if (pictures.size() < 8 && std::none_of (pictures.begin(), pictures.end(), [&picture] (const juce::Image& p) { return p == picture; }))
            pictures.push_back (picture);
        shots.add (picture, folder.getChildFile (key + ".png"));
    }

    return shots.finish() && allWritten;
}

bool MainComponent::makeShotFolder (const juce::File& folder)
{
    if (const auto made = folder.createDirectory(); made.failed())
    {
        reportShotProblem (utf8 ("출력 폴더를 만들 수 없습니다: ") + folder.getFullPathName() + " (" + made.getErrorMessage() + ")");
        return false;
    }
    return true;
}

void MainComponent::showForShot (const juce::String& key)
{
    // A channels panel that cannot switch channels on must not stop a screenshot
    // with the crossover question. "assistant" is the drawer open over the
    // time-alignment panel; every other picture has it closed.
    if (key == "xover")
        switchToPanel (key);
    else
        showPanel (key == "assistant" ? juce::String ("sweep") : key);
    resized();
    if (key == "eq_recommend")
        if (auto* recommend = panelAs<EQRecommendPanel> ("eq_recommend"))
            recommend->compute();

    if (key == "assistant")
    {
        assistantDrawer->toFront (false);
        assistantDrawer->open();
    }
    else if (assistantDrawer->isOpen())
    {
        assistantDrawer->close();
    }
}
