#pragma once

#include "app/ClosingNotice.h"
#include "app/PanelRegistry.h"
#include "app/ShellServices.h"
#include "app/WindowBackground.h"
#include "screen/PanelShot.h"
#include "app/SessionAssembly.h"
#include "app/FlowBar.h"
#include "app/MenuInfoPanel.h"
#include "app/StageRail.h"
#include "app/StatusBar.h"
#include "app/TopBar.h"
#include "docs/ReportSnapshots.h"
#include "engine/AudioEngine.h"
#include "guide/assist/AssistantDrawer.h"
#include "guide/auto/AutoStatusBar.h"
#include "model/SettingsFile.h"
#include "panels/setup/VirtualCarDspWindow.h"
#include "panels/timealign/SweepOffThread.h"
#include "ui/RestingTooltips.h"
#include "ui/SorvexLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

/** The workbench: the content of the main window, or a component without a window in
    the screenshot mode. It owns the look-and-feel, the one audio engine, the bars around
    the content area and all 30 panels for the whole run; navigation only hides one panel
    and shows another. */
class MainComponent final : public juce::Component,
                            private juce::Timer
{
public:
    /** Opens the audio device, builds every panel with @p makePanel and shows "device".
        @p beforeAudio, when set, runs on the engine before it opens a device (tests
        register and choose a device type of their own there). */
    explicit MainComponent (PanelRegistry::Factory makePanel = PanelRegistry::create,
                            std::function<void (AudioEngine&)> beforeAudio = {});
    ~MainComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The 500 ms refresh of the calibration badge and the AUTO counter. */
    void timerCallback() override;

    juce::Rectangle<int> contentArea() const;
    void layoutMenuInfo();

    //==============================================================================
    /** The panel of a key, or null; no fallback. */
    juce::Component* panelForKey (const juce::String& key) const;

    template <typename Panel>
    Panel* panelAs (const juce::String& key) const { return dynamic_cast<Panel*> (panelForKey (key)); }

    /** The only way the visible panel changes: stops the panel left, asks before the
        crossover panel while no channel is switched on, shows "liveeq" for a key that
        names no panel (keeping the key as the current one). */
    void showPanel (const juce::String& key);

    void updateMenuInfo (const juce::String& key);

    /** The panel of @p key drawn at width × height without disturbing the screen, with
        the rectangles of the buttons whose texts are given. Empty for an unknown key,
        the manual, or a size that is not positive. */
    PanelShot capturePanel (const juce::String& key, int width, int height, const juce::StringArray& buttonTexts);

    /** The titled panel pictures for the reports, in their fixed order, of the panels that
        hold a result; a picture that could not be made is left out. */
    Report::Snapshots reportShots();

    /** The session panel's record: the reference levels, the calibration file and the
        panels' results and corrections, with what a loaded file held that nothing has
        replaced since. Changes no panel. */
    Session::Data buildSessionData (bool withCurves = true) const;

    /** A loaded record to the sweep, live-EQ, EQ-recommendation and crossover panels;
        the rest of it is kept for the next save. */
    void applySession (const Session::Data& record);

    /** The record's outline (names and settings, no curves) with what a loaded file held
        that nothing has replaced since. */
    Session::Data sessionOutline() const;

    /** For a session being loaded: the work that readies its time-alignment results on the
        load's thread, for applySession to adopt; empty without a time-alignment panel. */
    std::function<void (Session::Data&)> prepareSessionLoad();

    //==============================================================================
    /** Opens a stage where the user last left it (nothing when it is current). */
    void selectStage (int stage);
    void selectStageItem (int stage, int group);

    /** Remembers the current key per stage and group and redraws the bars for it. */
    void refreshNavigation();

    //==============================================================================
    /** Renders one PNG per key (every stage-menu item when there are none) into
        @p folder. Returns false when the folder could not be made or any image was not
        written; every image that can be written is written. */
    bool writeShots (const juce::File& folder, const juce::StringArray& keys);

    const juce::String& getCurrentKey() const noexcept { return currentKey; }
    juce::Component* getCurrentPanel() const noexcept { return currentPanel; }
    const std::map<juce::String, juce::String>& getNavigationMemory() const noexcept { return navigationMemory; }
    AudioEngine& getEngine() noexcept { return engine; }
    StageRail& getStageRail() noexcept { return *stageRail; }
    TopBar& getTopBar() noexcept { return *topBar; }
    FlowBar& getFlowBar() noexcept { return *flowBar; }
    MenuInfoPanel& getMenuInfoPanel() noexcept { return *menuInfoPanel; }
    AssistantDrawer& getAssistantDrawer() noexcept { return *assistantDrawer; }

    /** A fresh snapshot of what has been measured and set, for the assistant and AUTO.
        Message thread only. */
    AutoFlow::Context buildAutoContext() const;

    /** The measured parts of a session record from the panels that hold them: reference
        levels, sweep results and baseline, crossover settings, the distortion and room
        results, and the AUTO state. Without @p withCurves, an outline: the sweep results
        hold only their ids and names, the baseline nothing (cheap for a large session). */
    Session::Data measuredSession (bool withCurves = true) const;

    /** The top bar's assistant button: closes the drawer when it is open or opening,
        else brings it to the front and opens it. */
    void toggleAssistant();

    /** The calibration file's name as the badge shows it: cut before its first ".". */
    static juce::String calibrationBadgeName (const juce::String& fileName);

    /** "AUTO 3/19" while AUTO runs at the third of 19 steps, else empty. */
    static juce::String autoCounterText (bool autoRunning, int step, int numSteps);

    //==============================================================================
    // The AUTO procedure. Message thread only.

    /** @p firstStep >= 0 starts at that step with every state reset; -1 resumes from the
        progress file. */
    void startAutoMode (int firstStep);

    /** Makes a step current (clamped below to 0), or finishes AUTO past the last step. */
    void goToAutoStep (int index);

    /** Judges the current step, then moves on or opens the guide. */
    void advanceAutoStep();

    /** The guide of the current step, judged first when @p evaluate is set (only shown). */
    void showAutoGuide (bool evaluate);

    /** Leaves AUTO mode; the progress file keeps the step and states for a resume. */
    void exitAutoMode();

    void saveAutoProgress();

    /** Reads the step and states from the progress file; false (and nothing changed) when
        it names no known step. */
    bool loadAutoProgress();

    /** Removes the step and states from the progress file. */
    void clearAutoProgress();

    /** The progress file, opened on first use. */
    SettingsFile& autoProgressFile();

    /** Per numbered stage, the share of its AUTO steps judged good or with a warning; all
        zero while AUTO is off. */
    static std::vector<float> autoStageFractions (bool autoRunning, const std::vector<AutoFlow::Verdict::State>& states);

    AutoStatusBar* getAutoBar() const noexcept { return autoBar.get(); }

    /** Opens the guide; tests replace it to see what would be shown. */
    std::function<void (const AutoFlow::Step&, int, int, AutoFlow::Verdict,
                        std::function<void()>, std::function<void()>, std::function<void()>)> openAutoGuide;

    /** Shows the message that AUTO is finished; tests replace it. */
    std::function<void()> showAutoFinished;
    /** What the box at AUTO's end says: done, or every step not yet green and what to do. */
    juce::String autoFinishedText;

    /** Shows, once, what went wrong with the program's files: damaged files set aside (the
        channel catalogue, the switched-on channels, the reference levels, the AUTO progress) and a remembered
        microphone calibration that did not load. A message box by default; screenshot runs
        and tests replace it. Called from the message loop after construction. */
    std::function<void (const juce::String&)> showLoadProblems;

    /** The Korean messages about the program's files not handed out before, one
        paragraph each; empty when there is nothing new to tell. */
    juce::String loadProblems();

    /** A file problem found by a service the application starts beside this window (the
        update check's settings): joins the start's message when that is still to come,
        and is shown on its own after it. */
    void reportLoadProblem (const juce::String& text);

    /** Closing while a session save runs: the window says so and @p close runs once the
        file is complete, instead of the window freezing while it waits (a save is never
        abandoned half-way). False, doing nothing, when no save runs and the caller may
        close at once; true while a close already waits. */
    bool closeAfterSave (std::function<void()> close);

    /** The notice of a close that waits for a save, or null. */
    ClosingNotice* getClosingNotice() const noexcept { return closingNotice.get(); }

    /** Opens (or brings to the front) the simulated car's "가상 차량 DSP" window, placed for
        the screen shown. */
    void openVirtualDsp();

    /** What the car's DSP window leaves in sight, in screen coordinates: what the screen shown
        declares (`KeepInSight`) with the shell's own, and, where that leaves a choice, what
        comes next on any screen. */
    using VirtualDspAreas = VirtualCarDspWindow::Needs;
    VirtualDspAreas virtualDspAreas();
    /** The open car's DSP window moves off what the screen shown (and AUTO's bar) needs now. */
    void makeRoomForTheScreen();

    /** That window once it was opened, else null. */
    VirtualCarDspWindow* getVirtualDspWindow() const noexcept { return virtualDspWindow.get(); }

private:
    void buildUI (const PanelRegistry::Factory& makePanel);
    /** The bars around the content area, with their navigation callbacks. */
    void buildBars();
    /** The assistant drawer, hidden, with the top bar's button that opens it. */
    void buildAssistant();
    /** The 30 panels in registry order; a key the factory leaves empty gets its placeholder. */
    void createPanels (const PanelRegistry::Factory& makePanel);
    /** The message boxes shown by default at AUTO's end and for the files' problems. */
    void installMessageBoxes();
    /** The header's group and item tabs, where they are on the screen (empty while hidden). */
    juce::RectangleList<int> headerTabsOnScreen();

    juce::StringArray laterProblems;   // reported before the start's message was shown
    bool startProblemsTold = false;

    /** The connections, installed once after every panel exists: each screen connects
        itself over the shell's services (PanelRegistry::connect); the shell adds its own
        (the assistant's context, the car's DSP window following a screen's needs, the
        stored calibration and the catalogue's changes). */
    void wirePanels();

    /** Writing screenshots: the folder made (false, told, when it cannot be), and a key's
        screen shown as its picture needs it. */
    bool makeShotFolder (const juce::File& folder);
    void showForShot (const juce::String& key);

    /** The switched-on channels of the channels panel (none while it cannot hold any). */
    std::set<juce::String> enabledChannels() const;

    /** Switches every catalogue channel on in the channels panel. */
    void switchOnAllChannels();

    /** showPanel without the crossover question. */
    void switchToPanel (const juce::String& key);

    /** A hidden panel's own timer stops (an idle workbench polls nothing it does not
        show) and starts again at its interval when the panel is shown. */
    void pausePanelTimer (juce::Component& panel);
    void resumePanelTimer (juce::Component& panel);

    void askForChannelsBeforeCrossover();

    /** The guide of the current step; its primary button shows the step's panel unless
        @p primaryAdvances, when it moves on like the later button. */
    void openGuideForCurrentStep (AutoFlow::Verdict verdict, bool primaryAdvances);
    void toggleMenuInfo();

    //==============================================================================
    SorvexLookAndFeel lookAndFeel;
    AudioEngine engine;

    std::unique_ptr<StageRail> stageRail;
    std::unique_ptr<TopBar> topBar;
    std::unique_ptr<FlowBar> flowBar;
    std::unique_ptr<StatusBar> statusBar;

    // Declared before the panels, so it goes after them.
    std::unique_ptr<AssistantDrawer> assistantDrawer;

    std::map<juce::String, juce::String> navigationMemory;

    // What the screens reach each other through; declared before them, so it outlives them.
    std::unique_ptr<ShellServices> services;

    // The 30 panels in creation order (PanelRegistry::keys()); destroyed in reverse.
    std::vector<std::unique_ptr<juce::Component>> panels;

    juce::Component* currentPanel = nullptr;
    juce::String currentKey;

    // Interval of each hidden panel's timer that pausePanelTimer stopped.
    std::map<juce::Component*, int> pausedTimers;

    std::unique_ptr<MenuInfoPanel> menuInfoPanel;
    std::unique_ptr<VirtualCarDspWindow> virtualDspWindow;
    RestingTooltips tooltipWindow { *this };

    std::unique_ptr<AutoStatusBar> autoBar;
    std::unique_ptr<SettingsFile> autoProgress;
    std::unique_ptr<ClosingNotice> closingNotice;

public:
    bool autoMode = false;
    int autoStep = 0;
    std::vector<AutoFlow::Verdict::State> autoStates;
    /** Per step: checked with "확인하고 다음" in this run (the rest that stay not judged were skipped). */
    std::vector<bool> autoChecked;

private:
    bool menuInfoVisible = false;
    WindowBackground background;

    /** The panels' record alone, without what a loaded file carries. */
    Session::Data assembleSessionData (bool withCurves = true) const;
    SessionAssembly::Carry sessionCarry;
    /** The time-alignment results of the session being loaded, readied on the load's thread. */
    std::shared_ptr<SweepOffThread::Prepared> preparedRestore;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
