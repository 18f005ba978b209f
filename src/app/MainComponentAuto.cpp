// The AUTO controller of MainComponent: the step, one verdict state per step, the bar,
// the guide and the progress file that lets a later start resume.

#include "app/MainComponent.h"

#include "app/StageMenu.h"
#include "guide/auto/AutoGuideContent.h"
#include "guide/auto/AutoProgress.h"
#include "guide/auto/AutoStepList.h"
#include "model/DataFolder.h"
#include "model/SettingsLoader.h"

namespace
{

    // The progress file is found by this name, so changing it leaves progress saved earlier
    // unread.
    const char* const progressName = "Sorvex Auto Progress";

    // Cast to a signed int because step indices can be -1, both as the "resume" argument and as
    // the "not found" result of AutoFlow::indexOf.
    int stepCount() { return (int) AutoFlow::steps().size(); }
}

// Ends in goToAutoStep, which does the clamping and the finishing: with 19 steps, a firstStep of
// 25 finishes AUTO at once. The bar is created on the first start and reused afterwards.
void MainComponent::startAutoMode (int firstStep)
{
    if (autoBar == nullptr)
    {
        autoBar = std::make_unique<AutoStatusBar>();
        autoBar->onPrev = [this] { goToAutoStep (autoStep - 1); };
        autoBar->onNext = [this] { advanceAutoStep(); };
        autoBar->onGuide = [this] { showAutoGuide (false); };
        // The list's callback may run after this component is gone, hence the SafePointer; the
        // bar's own callbacks can capture this because the component owns the bar.
        autoBar->onList = [this]
        {
            AutoStepList::show (autoStep, autoStates, [safe = juce::Component::SafePointer<MainComponent> (this)] (int i)
            {
                if (safe != nullptr)
                    safe->goToAutoStep (i);
            });
        };
        autoBar->onExit = [this] { exitAutoMode(); };
        // Adds the bar hidden; setVisible below shows it on this start and on each later one.
        addChildComponent (*autoBar);
    }

    autoBar->setVisible (true);
    autoMode = true;

    if (firstStep < 0)
    {
        // A failed load has changed nothing, so the fresh lists and step 0 are set here.
        if (! loadAutoProgress())
        {
            autoStates = AutoProgress::freshStates();
            autoChecked.assign (autoStates.size(), false);
            autoStep = 0;
        }
    }
    else
    {
        autoStates = AutoProgress::freshStates();
        autoChecked.assign (autoStates.size(), false);
        autoStep = firstStep;
    }

    // Showing a child does not lay out its parent again, so this is called explicitly, before
    // goToAutoStep brings up the step's panel.
    resized();
    goToAutoStep (autoStep);
}

void MainComponent::goToAutoStep (int index)
{
    const int count = stepCount();
    if (count == 0)
        return;

    // Stepping on from the last step ends here: with 19 steps, index 19 finishes AUTO, while 18 is
    // still a step.
    if (index >= count)
    {
        autoFinishedText = AutoFlow::completionText (
            AutoFlow::openSteps (buildAutoContext(), AutoProgress::skippedSteps (autoStates, autoChecked)));
        // Keeps autoStep a valid index after the end, as it would otherwise be free to point past
        // the list.
        autoStep = count - 1;
        clearAutoProgress();
        autoMode = false;
        if (autoBar != nullptr)
            autoBar->setVisible (false);
        resized();
        refreshNavigation();
        if (showAutoFinished)
            showAutoFinished();
        return;
    }

    // Only the lower bound matters by now: "previous" on step 0 passes -1 and stays at 0.
    const int c = juce::jlimit (0, count - 1, index);
    autoStep = c;
    const auto& step = AutoFlow::steps()[(size_t) c];

    if (autoBar != nullptr)
    {
        autoBar->setStep (c, count, step.title, step.required);
        // The bar starts unjudged even when autoStates holds a verdict from an earlier visit; that
        // stored verdict is left alone.
        autoBar->setState (AutoFlow::Verdict::State::notJudged);
    }

    if (step.panelId.isNotEmpty())
        showPanel (step.panelId);

    // Saved on arrival, so a resume reopens this step even if it was never judged.
    saveAutoProgress();
    // Only a preflight step is judged on arrival; the others open their guide unjudged.
    showAutoGuide (step.checkKind == AutoFlow::CheckKind::preflight);
}

void MainComponent::advanceAutoStep()
{
    const int count = stepCount();
    if (! juce::isPositiveAndBelow (autoStep, count))
        return;

    const auto& step = AutoFlow::steps()[(size_t) autoStep];
    auto verdict = AutoFlow::evaluate (step, buildAutoContext());

    if (autoBar != nullptr)
        autoBar->setState (verdict.state);
    if (juce::isPositiveAndBelow (autoStep, (int) autoStates.size()))
        autoStates[(size_t) autoStep] = verdict.state;
    // A list read from the progress file can be shorter than the step list, and the write below
    // needs the index to exist.
    if (autoChecked.size() < (size_t) count)
        autoChecked.resize ((size_t) count, false);
    autoChecked[(size_t) autoStep] = true;
    // Written before the guide opens, so the verdict is kept whatever the user does with the
    // guide.
    saveAutoProgress();
    refreshNavigation();

    using State = AutoFlow::Verdict::State;
    // With nothing to report there is no result guide; the next step opens directly, or AUTO
    // finishes after the last one.
    if (verdict.state == State::notJudged)
    {
        goToAutoStep (autoStep + 1);
        return;
    }

    // Only a bad result on a required step stops the primary button from moving on; it then leads
    // back to the step's panel. A bad optional step still advances.
    const bool blocking = verdict.state == State::bad && step.required;
    verdict.afterStep = true;
    openGuideForCurrentStep (std::move (verdict), ! blocking);
}

// Callers must have checked that autoStep is a valid index, because the step is read here without
// a test.
void MainComponent::openGuideForCurrentStep (AutoFlow::Verdict verdict, bool primaryAdvances)
{
    // Every callback reads the step when it runs, not when the guide opened.
    auto safe = juce::Component::SafePointer<MainComponent> (this);
    // Returns null once the component is gone or the index is out of range, so the callbacks built
    // on it then do nothing.
    const auto currentStep = [safe]() -> const AutoFlow::Step*
    {
        if (safe == nullptr || ! juce::isPositiveAndBelow (safe->autoStep, stepCount()))
            return nullptr;
        return &AutoFlow::steps()[(size_t) safe->autoStep];
    };
    std::function<void()> next = [safe] { if (safe != nullptr) safe->goToAutoStep (safe->autoStep + 1); };
    std::function<void()> back = [safe, currentStep]
    {
        if (const auto* step = currentStep())
            if (const int target = AutoFlow::indexOf (step->backTarget); target >= 0)
                safe->goToAutoStep (target);
    };
    std::function<void()> showStepPanel = [safe, currentStep]
    {
        if (const auto* step = currentStep())
            if (step->panelId.isNotEmpty())
                safe->showPanel (step->panelId);
    };

    const auto& step = AutoFlow::steps()[(size_t) autoStep];
    // Both buttons are chosen before the verdict is moved into the guide, since offersRedo still
    // needs to read it.
    auto primary = primaryAdvances ? next : showStepPanel;
    // A result that lets the user on without a pass also offers to stay and mend it.
    auto secondary = AutoGuideContent::offersRedo (step, verdict) ? showStepPanel : next;
    if (openAutoGuide)
        openAutoGuide (step, autoStep, stepCount(), std::move (verdict), std::move (primary), std::move (secondary), back);
    else
        AutoGuideContent::show (step, autoStep, stepCount(), std::move (verdict), std::move (primary), std::move (secondary), back);
}

void MainComponent::showAutoGuide (bool evaluate)
{
    const int count = stepCount();
    if (! juce::isPositiveAndBelow (autoStep, count))
        return;

    AutoFlow::Verdict verdict;
    if (evaluate)
        verdict = AutoFlow::evaluate (AutoFlow::steps()[(size_t) autoStep], buildAutoContext());

    // The verdict goes to the guide only: autoStates, autoChecked and the progress file stay as
    // they were.
    openGuideForCurrentStep (std::move (verdict), false);
}

void MainComponent::exitAutoMode()
{
    autoMode = false;
    // Hidden rather than destroyed, because this can run from the bar's own onExit callback.
    if (autoBar != nullptr)
        autoBar->setVisible (false);
    resized();
    refreshNavigation();
}

//==============================================================================
SettingsFile& MainComponent::autoProgressFile()
{
    if (autoProgress == nullptr)
    {
        // A damaged file is set aside by the loader; the progress then starts afresh.
        juce::String problem;
        autoProgress = SettingsLoader::open (DataFolder::settingsFile (progressName), problem);
        if (problem.isNotEmpty() && showLoadProblems)
            showLoadProblems (problem);
    }
    return *autoProgress;
}

void MainComponent::saveAutoProgress()
{
    auto& file = autoProgressFile();
    // Stored as the step's id, not its number, so loading can look up where that step stands in
    // the current list.
    file.setValue ("step", AutoProgress::stepIdAt (autoStep));
    file.setValue ("states", AutoProgress::formatStates (autoStates));
    file.setValue ("checked", AutoProgress::formatChecked (autoChecked));
    file.saveIfNeeded();
}

bool MainComponent::loadAutoProgress()
{
    auto& file = autoProgressFile();
    const int index = AutoFlow::indexOf (file.getValue ("step"));
    if (index < 0)
        return false;

    // Members are assigned only after the id was found, which is what keeps a failed load free of
    // side effects.
    autoStates = AutoProgress::parseStates (file.getValue ("states"));
    // A file from before the list was kept meant by its states which steps were gone through.
    autoChecked = file.containsKey ("checked") ? AutoProgress::parseChecked (file.getValue ("checked"))
                                               : AutoProgress::checkedBefore (index);
    autoStep = index;
    return true;
}

void MainComponent::clearAutoProgress()
{
    auto& file = autoProgressFile();
    file.removeValue ("step");
    file.removeValue ("states");
    file.removeValue ("checked");
    file.saveIfNeeded();
}

// For example, a stage with four steps judged good, good, warning and bad gets 3 / 4 = 0.75.
std::vector<float> MainComponent::autoStageFractions (bool autoRunning, const std::vector<AutoFlow::Verdict::State>& states)
{
    std::vector<float> fractions (6, 0.0f);
    if (! autoRunning)
        return fractions;

    int counted[6] = {}, done[6] = {};
    const auto& steps = AutoFlow::steps();
    for (size_t i = 0; i < steps.size(); ++i)
    {
        const int s = StageMenu::locate (steps[i].panelId).stage;
        // Steps whose panel lies outside stages 0 to 5 count towards no stage.
        if (s < 0 || s > 5)
            continue;
        ++counted[s];
        // A step without an entry in a shorter states list still counts in the total, but not as
        // done.
        if (i < states.size() && (states[i] == AutoFlow::Verdict::State::good || states[i] == AutoFlow::Verdict::State::warning))
            ++done[s];
    }
    // A stage without AUTO steps gets 0 instead of a division by zero.
    for (int s = 0; s < 6; ++s)
        fractions[(size_t) s] = counted[s] > 0 ? (float) done[s] / (float) counted[s] : 0.0f;
    return fractions;
}
