#include "app/MainComponent.h"

#include "engine/VirtualCarDsp.h"
#include "app/DemoFeed.h"

#include "app/MainLayout.h"
#include "screen/KeepInSight.h"
#include "screen/PanelActivity.h"
#include "app/PngQueue.h"
#include "app/ShotPlan.h"
#include "app/StageMenu.h"
#include "docs/SessionPanel.h"
#include "guide/manual/ManualPanel.h"
#include "guide/mode/ModeSelectDialog.h"
#include "model/ChannelCatalogue.h"
#include "model/HeardChanges.h"
#include "model/MicCalibration.h"
#include "model/ReferenceLevels.h"
#include "panels/acoustics/AcousticsPanel.h"
#include "panels/acoustics/ComparePanel.h"
#include "panels/acoustics/DistortionPanel.h"
#include "panels/acoustics/WaterfallPanel.h"
#include "panels/acoustics/XoverAlignPanel.h"
#include "panels/live/LiveEQPanel.h"
#include "panels/level/SPLPanel.h"
#include "panels/level/SoundMeterPanel.h"
#include "panels/live/RTAPanel.h"
#include "panels/setup/ChannelEditDialog.h"
#include "panels/setup/ChannelsPanel.h"
#include "panels/setup/DevicePanel.h"
#include "panels/setup/LevelMatchPanel.h"
#include "panels/setup/ReferenceLevelPanel.h"
#include "panels/timealign/SweepPanel.h"
#include "panels/tuning/ChannelTargetPanel.h"
#include "panels/tuning/DelayCalcPanel.h"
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

    for (const auto& key : PanelRegistry::keys())
    {
        auto panel = makePanel (key, engine);
        if (panel == nullptr)
            panel = PanelRegistry::createPlaceholder (key);
        panels.push_back (std::move (panel));
    }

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
        const auto areas = virtualDspAreas();
        virtualDspWindow->makeRoom (this, areas.keepClear, areas.alsoClear);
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
        virtualDspWindow = std::make_unique<VirtualCarDspWindow> (engine, &lookAndFeel);
    const auto areas = virtualDspAreas();
    virtualDspWindow->present (this, areas.keepClear, areas.alsoClear);
}

void MainComponent::wirePanels()
{
    // Connections between panels, in this order. Each is installed once its panel
    // exists; a connection whose other end is not built yet waits for it. Each has its
    // own paragraph, so branches that add different ones merge without conflict.

    // The assistant drawer's context provider.
    assistantDrawer->contextProvider = [this] { return buildAutoContext(); };

    // The simulated car's DSP window, from every screen with its button; it leaves in sight
    // what the screen shown declares (virtualDspAreas).
    if (auto* device = panelAs<DevicePanel> ("device"))
        device->onOpenVirtualDsp = [this] { openVirtualDsp(); };
    if (auto* levels = panelAs<LevelMatchPanel> ("levelmatch"))
        levels->onOpenVirtualDsp = [this] { openVirtualDsp(); };
    if (auto* channelTarget = panelAs<ChannelTargetPanel> ("channel_target"))
        channelTarget->onOpenVirtualDsp = [this] { openVirtualDsp(); };
    if (auto* sweep = panelAs<SweepPanel> ("sweep"))
    {
        sweep->onOpenVirtualDsp = [this] { openVirtualDsp(); };
        sweep->onVirtualDspChanged = [this] { if (virtualDspWindow != nullptr) virtualDspWindow->getEditor().rebuild(); };
    }
    if (auto* xover = panelAs<XoverPanel> ("xover"))
        xover->onOpenVirtualDsp = [this] { openVirtualDsp(); };
    if (auto* rta = panelAs<RTAPanel> ("rta"))
        rta->onOpenVirtualDsp = [this] { openVirtualDsp(); };

    // The RTA's target provider and open-panel callback.
    if (auto* rta = panelAs<RTAPanel> ("rta"))
    {
        rta->targetProvider = [this] (std::vector<float>& freqs, std::vector<float>& db)
        {
            if (auto* target = panelAs<TargetPanel> ("target"))
                target->getTarget (freqs, db);
            return ! freqs.empty();
        };
        rta->onOpenPanel = [this] (const juce::String& key) { showPanel (key); };
    }

    // The crossover each channel has in the crossover panel, for whoever judges a response.
    const auto crossoverOf = [this] (const juce::String& key, ChannelTarget::Band& band)
    {
        auto* xover = panelAs<XoverPanel> ("xover");
        return xover != nullptr && xover->getCrossover (key, band);
    };
    if (auto* sweep = panelAs<SweepPanel> ("sweep"))
        sweep->getCrossoverBand = crossoverOf;

    // A screen whose needs changed while it is shown (a card revealed): the window moves off.
    for (auto& panel : panels)
        if (auto* screen = dynamic_cast<KeepInSight*> (panel.get()))
            screen->onKeepInSightChanged = [this, shown = panel.get()]
            {
                if (shown == currentPanel)
                    makeRoomForTheScreen();
            };

    // The channel target's measured provider, band provider and corrections callback.
    if (auto* channelTarget = panelAs<ChannelTargetPanel> ("channel_target"))
    {
        channelTarget->getMeasured = [this]
        {
            std::vector<ChannelTargetPanel::Measured> list;
            if (auto* sweep = panelAs<SweepPanel> ("sweep"))
                for (const auto& m : sweep->getResults())
                    if (m.hasValues())   // noise or an overload is no response to score
                        list.push_back ({ m.id, m.name, m.colour, m.magDb, m.sampleRate, m.snrDb, sweep->measuredAt (m.id), m.noiseDoubtDb, m.levelDb,
                                          m.noiseDoubtDamaged });
            return list;
        };
        channelTarget->getCrossoverBand = crossoverOf;
        channelTarget->getHeardChange = [] (const juce::String& key) { return HeardChanges::instance().lastHeard (key); };
        channelTarget->onApplyCorrections = [this] (const std::vector<std::pair<float, float>>& corrections)
        {
            if (auto* liveEq = panelAs<LiveEQPanel> ("liveeq"))
            {
                liveEq->applyBandCorrections (corrections);
                showPanel ("liveeq");
            }
        };
    }

    // The compare panel's before, after, target and rebase members.
    if (auto* compare = panelAs<ComparePanel> ("compare"))
    {
        compare->getBefore = [this]
        {
            auto* sweep = panelAs<SweepPanel> ("sweep");
            return sweep != nullptr ? CompareAnalysis::takesFrom (sweep->getBaseline()) : std::vector<ComparePanel::Take>();
        };
        compare->getAfter = [this]
        {
            auto* sweep = panelAs<SweepPanel> ("sweep");
            return sweep != nullptr ? CompareAnalysis::takesFrom (sweep->getResults()) : std::vector<ComparePanel::Take>();
        };
        compare->getTarget = [this] (std::vector<float>& freqs, std::vector<float>& db)
        {
            if (auto* target = panelAs<TargetPanel> ("target"))
                target->getTarget (freqs, db);
            return ! freqs.empty();
        };
        compare->onRebase = [this]
        {
            if (auto* sweep = panelAs<SweepPanel> ("sweep"))
                sweep->setBaselineFromCurrent();
        };
    }

    // The crossover alignment's measured provider, each channel with its crossover.
    if (auto* align = panelAs<XoverAlignPanel> ("xoveralign"))
        align->getMeasured = [this, crossoverOf]
        {
            std::vector<XoverAlignPanel::Measured> list;
            if (auto* sweep = panelAs<SweepPanel> ("sweep"))
            {
                auto results = sweep->getResults();
                std::stable_sort (results.begin(), results.end(), [] (const auto& x, const auto& y) { return x.id < y.id; });
                for (const auto& r : results)
                    if (r.hasValues() && ! r.ir.empty() && ! r.magDb.empty())
                    {
                        list.push_back ({ r.id, r.name, r.colour, r.magDb, r.phaseDeg, r.sampleRate, r.delayMs,
                                          r.peakLagMs, r.levelDb });
                        if (ChannelTarget::Band band; crossoverOf (r.id, band))
                        {
                            list.back().highPassHz = band.hpHz;
                            list.back().lowPassHz = band.lpHz;
                        }
                    }
            }
            return list;
        };

    // The manual's picture provider.
    if (auto* manual = panelAs<ManualPanel> ("manual"))
        manual->shotProvider = [this] (const juce::String& key, int width, int height, const juce::StringArray& labels)
        {
            return capturePanel (key, width, height, labels);
        };

    // The sweep panel's after-sweep callback: the waterfall takes the measurement, then
    // the EQ recommendation re-reads its channel list.
    if (auto* sweep = panelAs<SweepPanel> ("sweep"))
        sweep->onSweepMeasured = [this] (const std::vector<float>& ir, double sampleRate, const std::vector<float>& magDb,
                                         const std::vector<float>& phaseDeg)
        {
            if (auto* waterfall = panelAs<WaterfallPanel> ("waterfall"))
            {
                // The channel just measured is the one the sweep panel's gauge shows.
                juce::String name;
                if (auto* sweepPanel = panelAs<SweepPanel> ("sweep"); sweepPanel != nullptr && sweepPanel->gaugeChannelKey.isNotEmpty())
                {
                    const auto* def = ChannelCatalogue::instance().find (sweepPanel->gaugeChannelKey);
                    name = def != nullptr ? def->name : sweepPanel->displayName (sweepPanel->gaugeChannelKey);
                }
                waterfall->setChannelName (name);
                waterfall->setMeasurement (ir, sampleRate, magDb, phaseDeg);
            }
            if (auto* recommend = panelAs<EQRecommendPanel> ("eq_recommend"))
                recommend->refreshChannels();
        };

    // The EQ recommendation's target provider, measured provider and apply callback.
    if (auto* recommend = panelAs<EQRecommendPanel> ("eq_recommend"))
    {
        recommend->measuredProvider = [this]
        {
            std::vector<EQRecommendPanel::Measured> list;
            if (auto* sweep = panelAs<SweepPanel> ("sweep"))
                for (const auto& m : sweep->getResults())
                    list.push_back ({ m.id, m.name, m.magDb, m.sampleRate, m.noSignal, m.clipped, m.noiseDoubtDb, m.levelDb,
                                      m.noiseDoubtDamaged });
            return list;
        };
        recommend->targetProvider = [this] (std::vector<float>& hz, std::vector<float>& db)
        {
            auto* target = panelAs<TargetPanel> ("target");
            if (target == nullptr)
                return false;
            target->getTarget (hz, db);
            return ! hz.empty();
        };
        recommend->crossoverBand = crossoverOf;
        recommend->onApply = [this] (const juce::StringArray& keys, const EqRecommend::Gains& gains)
        {
            if (auto* liveEq = panelAs<LiveEQPanel> ("liveeq"))
                liveEq->applyEqToChannels (keys, gains);
        };
    }

    // The target panel's apply callback: the curve to the EQ recommendation, RTA, live
    // EQ, SPL and channel-target panels, in that order.
    if (auto* target = panelAs<TargetPanel> ("target"))
        target->onApply = [this] (const std::vector<float>& freqs, const std::vector<float>& db)
        {
            if (auto* recommend = panelAs<EQRecommendPanel> ("eq_recommend"))
                recommend->setTarget (freqs, db);
            if (auto* rta = panelAs<RTAPanel> ("rta"))
                rta->setTargetCurve (freqs, db);
            if (auto* liveEq = panelAs<LiveEQPanel> ("liveeq"))
                liveEq->setTargetCurve (freqs, db);
            if (auto* spl = panelAs<SPLPanel> ("spl"))
                spl->setTargetCurve (freqs, db);
            if (auto* channelTarget = panelAs<ChannelTargetPanel> ("channel_target"))
                channelTarget->setTarget (freqs, db);
        };

    // The channel target scores against the target panel's curve from the start, as AUTO's
    // channel-target step does: one target, so the screen and the verdict advise alike.
    if (auto* target = panelAs<TargetPanel> ("target"))
        if (auto* channelTarget = panelAs<ChannelTargetPanel> ("channel_target"))
        {
            std::vector<float> freqs, db;
            target->getTarget (freqs, db);
            if (freqs.size() >= 2 && freqs.size() == db.size())
                channelTarget->setTarget (freqs, db);
        }

    // The reference-level panel's calibration callback, then the stored calibration
    // handed to the SPL, RTA and sound-meter panels.
    if (auto* reference = panelAs<ReferenceLevelPanel> ("reflevel"))
        reference->onCalibrationChanged = [this] (float offsetDb, bool calibrated) { calibrationChanged (offsetDb, calibrated); };
    if (const auto& levels = ReferenceLevels::instance(); levels.micCalibrated.load())
        calibrationChanged (levels.micCalOffset.load(), true);

    // The session panel's record provider, load callback and picture provider.
    if (auto* session = panelAs<SessionPanel> ("session"))
    {
        session->getSession = [this] { return buildSessionData(); };
        session->getOutline = [this]
        {
            auto outline = measuredSession (false);
            sessionCarry.fill (outline);
            return outline;
        };
        session->onSessionLoaded = [this] (const Session::Data& record) { applySession (record); };
        session->getSaveRecord = [this]
        {
            SessionPanel::SaveRecord save;
            save.record = buildSessionData (false);
            if (auto* sweep = panelAs<SweepPanel> ("sweep"))
                save.addCurves = [sweep, names = sweep->labels()] (Session::Data& record)
                {
                    sweep->copyResults (record.channels, record.baseline, names);
                };
            return save;
        };
        session->getLoadPreparation = [this]() -> SessionPanel::RecordWork
        {
            auto* sweep = panelAs<SweepPanel> ("sweep");
            if (sweep == nullptr)
                return {};
            auto prepared = std::make_shared<SweepOffThread::Prepared>();
            preparedRestore = prepared;
            return [prepared, settings = sweep->restoreSettings()] (Session::Data& record)
            {
                const auto from = record.baseline.empty() ? SweepOffThread::Baseline::fromResults : SweepOffThread::Baseline::given;
                *prepared = SweepOffThread::prepare (std::move (record.channels), std::move (record.baseline), from, settings);
                record.channels.clear();
                record.baseline.clear();
            };
        };
        session->getReportShots = [this] { return reportShots(); };
    }

    // The channels panel's enabled-set callback, then the current set handed to the
    // crossover, level-match, sweep, live-EQ, channel-target and delay panels.
    if (auto* channels = panelAs<ChannelsPanel> ("channels"))
    {
        channels->onEnabledChanged = [this] (const std::set<juce::String>& ids) { enabledChannelsChanged (ids); };
        enabledChannelsChanged (channels->getEnabledChannels());
    }

    // The catalogue's change callback.
    ChannelCatalogue::instance().onChanged = [this] { catalogueChanged(); };

    // The crossover panel's curve callback.
    if (auto* xover = panelAs<XoverPanel> ("xover"))
        xover->onResponse = [this] (const std::vector<float>& freqs, const std::vector<float>& db)
        {
            if (auto* liveEq = panelAs<LiveEQPanel> ("liveeq"))
                liveEq->setCrossoverCurve (freqs, db);
        };

    // The simulated car's DSP window also from the reference-level screen (its input gain)
    // and the distortion screen (one speaker on at a time).
    if (auto* reference = panelAs<ReferenceLevelPanel> ("reflevel"))
        reference->onOpenVirtualDsp = [this] { openVirtualDsp(); };
    if (auto* distortion = panelAs<DistortionPanel> ("distortion"))
        distortion->onOpenVirtualDsp = [this] { openVirtualDsp(); };
}

void MainComponent::calibrationChanged (float offsetDb, bool calibrated)
{
    // The microphone's SPL offset to each panel that shows absolute levels, in this order.

    // The SPL panel: setCalibration (offset, calibrated).
    if (auto* spl = panelAs<SPLPanel> ("spl"))
        spl->setCalibration (offsetDb, calibrated);

    // The RTA panel, which takes the flag first.
    if (auto* rta = panelAs<RTAPanel> ("rta"))
        rta->setCalibration (calibrated, offsetDb);

    // The sound-meter panel: setCalibration (offset, calibrated).
    if (auto* soundMeter = panelAs<SoundMeterPanel> ("soundmeter"))
        soundMeter->setCalibration (offsetDb, calibrated);
}

void MainComponent::enabledChannelsChanged (const std::set<juce::String>& ids)
{
    // The same set to each panel that works per channel, in this order.

    // The crossover panel.
    if (auto* xover = panelAs<XoverPanel> ("xover"))
        xover->setEnabledChannels (ids);

    // The level-match panel.
    if (auto* levelMatch = panelAs<LevelMatchPanel> ("levelmatch"))
        levelMatch->setEnabledChannels (ids);

    // The sweep panel.
    if (auto* sweep = panelAs<SweepPanel> ("sweep"))
        sweep->setSelectedChannels (ids);

    // The live-EQ panel.
    if (auto* liveEq = panelAs<LiveEQPanel> ("liveeq"))
        liveEq->setEnabledChannels (ids);

    // The channel-target panel.
    if (auto* channelTarget = panelAs<ChannelTargetPanel> ("channel_target"))
        channelTarget->setEnabledChannels (ids);

    // The delay panel.
    if (auto* delay = panelAs<DelayCalcPanel> ("delay_calc"))
        delay->setEnabledChannels (ids);
}

void MainComponent::catalogueChanged()
{
    // The panels that list channels rebuild their lists, in this order.

    // The channels panel first: the per-channel panels get the reconciled set before
    // they rebuild.
    if (auto* channels = panelAs<ChannelsPanel> ("channels"))
        channels->refreshChannels();

    // The crossover panel.
    if (auto* xover = panelAs<XoverPanel> ("xover"))
        xover->rebuildChannelButtons();

    // The sweep panel.
    if (auto* sweep = panelAs<SweepPanel> ("sweep"))
        sweep->catalogueChanged();

    // The level-match panel.
    if (auto* levelMatch = panelAs<LevelMatchPanel> ("levelmatch"))
    {
        levelMatch->collectChannels();
        levelMatch->rebuildChannelList();
    }

    // The live-EQ panel.
    if (auto* liveEq = panelAs<LiveEQPanel> ("liveeq"))
        liveEq->rebuildChannelCombo();

    // The delay panel.
    if (auto* delay = panelAs<DelayCalcPanel> ("delay_calc"))
        delay->refreshChannels();

    // The channel-target panel.
    if (auto* channelTarget = panelAs<ChannelTargetPanel> ("channel_target"))
        channelTarget->refreshMeasured();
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
        for (const auto& row : rows)
            if (row.saved || row.noSignal)
                context.storedLevels.push_back ({ row.id, row.name, row.savedDb, row.noSignal });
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

    bool allWritten = true;
    if (const auto made = folder.createDirectory(); made.failed())
    {
        reportShotProblem (utf8 ("출력 폴더를 만들 수 없습니다: ") + folder.getFullPathName() + " (" + made.getErrorMessage() + ")");
        allWritten = false;
    }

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

        auto picture = snapshot();
        if (pictures.size() < 8 && std::none_of (pictures.begin(), pictures.end(), [&picture] (const juce::Image& p) { return p == picture; }))
            pictures.push_back (picture);
        shots.add (picture, folder.getChildFile (key + ".png"));
    }

    return shots.finish() && allWritten;
}
