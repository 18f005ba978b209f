#include "app/MainComponent.h"
#include "app/MainLayout.h"
#include "guide/auto/AutoChecks.h"
#include "guide/auto/AutoProgress.h"
#include "model/DataFolder.h"
#include "model/SettingsLoader.h"
#include "panels/level/SoundMeterPanel.h"
#include "panels/timealign/SweepPanel.h"
#include "panels/timealign/SweepPanelOnCar.h"
#include "support/Gallery.h"
#include "support/MessagePump.h"
#include "ui/WidgetTestSupport.h"

namespace
{
    using State = AutoFlow::Verdict::State;

    struct GuideCall
    {
        juce::String stepId;
        AutoFlow::Verdict verdict;
        std::function<void()> go, later, back;
    };

    /** The shell with its guide and completion message caught instead of opened, and a
        progress file of its own. */
    class AutoControllerTest : public WidgetTest
    {
    protected:
        void SetUp() override
        {
            WidgetTest::SetUp();
            progress().deleteFile();
            main = makeMain();
        }

        void TearDown() override
        {
            main.reset();
            progress().deleteFile();
            WidgetTest::TearDown();
        }

        std::unique_ptr<MainComponent> makeMain()
        {
            auto m = std::make_unique<MainComponent>();
            m->openAutoGuide = [this] (const AutoFlow::Step& step, int, int, AutoFlow::Verdict verdict,
                                       std::function<void()> go, std::function<void()> later, std::function<void()> back)
            {
                guides.push_back ({ step.id, std::move (verdict), std::move (go), std::move (later), std::move (back) });
            };
            m->showAutoFinished = [this] { ++finished; };
            m->showLoadProblems = [this] (const juce::String& text) { problems.add (text); };
            return m;
        }

        static juce::File progress() { return DataFolder::settingsFile ("Sorvex Auto Progress"); }

        static void writeProgress (const juce::String& step, const juce::String& states)
        {
            juce::String problem;
            auto file = SettingsLoader::open (progress(), problem);
            file->setValue ("step", step);
            file->setValue ("states", states);
            ASSERT_TRUE (file->save());
        }

        static juce::PropertiesFile::Options options() { return DataFolder::settingsOptions ("Sorvex Auto Progress"); }

        static juce::String storedValue (const juce::String& key)
        {
            juce::PropertiesFile file (progress(), options());
            return file.getValue (key, "<none>");
        }

        int indexOf (const char* id) const { return AutoFlow::indexOf (id); }

        std::unique_ptr<MainComponent> main;
        std::vector<GuideCall> guides;
        int finished = 0;
        juce::StringArray problems;
    };
}

// A fresh start: the bar shows the first step, the pre-flight step is judged on arrival
// without its state changing, and the file names the first step.
TEST_F (AutoControllerTest, FreshStartShowsTheJudgedPreflightGuide)
{
    main->autoStates.assign (AutoFlow::steps().size(), State::good);
    main->startAutoMode (0);

    ASSERT_NE (main->getAutoBar(), nullptr);
    EXPECT_TRUE (main->autoMode);
    EXPECT_TRUE (main->getAutoBar()->isVisible());
    EXPECT_EQ (main->getAutoBar()->getBounds(), MainLayout::compute (main->getWidth(), main->getHeight(), true).autoBar);
    EXPECT_FALSE (main->getAutoBar()->prevButton.isEnabled());
    EXPECT_EQ (main->autoStates, AutoProgress::freshStates());

    ASSERT_EQ (guides.size(), 1u);
    EXPECT_EQ (guides[0].stepId, "prep");
    EXPECT_NE (guides[0].verdict.state, State::notJudged);
    EXPECT_EQ (main->autoStates[0], State::notJudged);

    EXPECT_EQ (storedValue ("step"), "prep");
    EXPECT_TRUE (storedValue ("states").startsWith ("prep=3;device=3;"));

    // The bar under the panel at the usual and the smallest window, with the AUTO counter
    // in the top bar.
    main->timerCallback();
    EXPECT_TRUE (saveToGallery (snapshot (*main), "main-auto-1440x900.png"));
    main->setSize (MainLayout::minWindowWidth, MainLayout::minWindowHeight);
    EXPECT_EQ (main->getAutoBar()->getBounds(), MainLayout::compute (main->getWidth(), main->getHeight(), true).autoBar);
    EXPECT_TRUE (saveToGallery (snapshot (*main), "main-auto-smallest.png"));

}

// Going to a step: below 0 selects the first, a step with a panel shows it and opens an
// unjudged guide; "◀ 이전" is enabled from the second step; the bar's stripe is reset.
TEST_F (AutoControllerTest, GoToStepClampsShowsThePanelAndResetsTheStripe)
{
    main->startAutoMode (0);
    guides.clear();

    main->goToAutoStep (indexOf ("levelmatch"));
    EXPECT_EQ (main->getCurrentKey(), "levelmatch");
    ASSERT_EQ (guides.size(), 1u);
    EXPECT_EQ (guides[0].verdict.state, State::notJudged);
    EXPECT_TRUE (guides[0].verdict.headline.isEmpty());
    EXPECT_TRUE (main->getAutoBar()->prevButton.isEnabled());
    EXPECT_EQ (storedValue ("step"), "levelmatch");

    // A step without a panel keeps the current one.
    main->goToAutoStep (indexOf ("mic_seat"));
    EXPECT_EQ (main->getCurrentKey(), "levelmatch");

    main->getAutoBar()->setState (State::bad);
    main->goToAutoStep (-5);
    EXPECT_EQ (main->autoStep, 0);
    EXPECT_EQ (main->getAutoBar()->getState(), State::notJudged);
}

// Advancing judges the step and stores its state; the guide's buttons then act on the
// step current when they are pressed.
TEST_F (AutoControllerTest, AdvanceStoresTheVerdictAndTheGuideMovesOn)
{
    main->startAutoMode (indexOf ("timealign"));
    guides.clear();

    // No sweep results: time alignment, a required step, is bad; its primary button goes
    // to the panel, the later button moves on.
    main->advanceAutoStep();
    const int at = indexOf ("timealign");
    EXPECT_EQ (main->autoStates[(size_t) at], State::bad);
    EXPECT_EQ (main->getAutoBar()->getState(), State::bad);
    EXPECT_TRUE (storedValue ("states").contains ("timealign=2"));
    ASSERT_EQ (guides.size(), 1u);
    main->showPanel ("rta");
    guides[0].go();
    EXPECT_EQ (main->getCurrentKey(), "sweep");
    EXPECT_EQ (main->autoStep, at);
    guides[0].later();
    EXPECT_EQ (main->autoStep, at + 1);

    // A bad optional step or a warning: the first button advances, the second stays on the
    // step and shows its screen to mend it.
    main->goToAutoStep (indexOf ("noise"));
    guides.clear();
    // The meter judges once it has heard the car; the simulated car at rest delivers its
    // blocks in bursts, and "확인하고 다음" pressed before the first would find nothing to judge.
    auto* meter = main->panelAs<SoundMeterPanel> ("soundmeter");
    ASSERT_NE (meter, nullptr);
    ASSERT_TRUE (MessagePump::until ([&]
    {
        const float level = meter->levelNowDb();
        return level < 0.0f && level > AutoFlow::Checks::digitalSilenceDbfs;
    }));
    main->advanceAutoStep();
    ASSERT_EQ (guides.size(), 1u);
    ASSERT_NE (guides[0].verdict.state, State::good);
    main->showPanel ("rta");
    guides[0].later();
    EXPECT_EQ (main->autoStep, indexOf ("noise"));
    EXPECT_EQ (main->getCurrentKey(), AutoFlow::steps()[(size_t) indexOf ("noise")].panelId);
    guides[0].go();
    EXPECT_EQ (main->autoStep, indexOf ("noise") + 1);

    // A step that gives no judgement moves on at once, without a guide of its own.
    main->goToAutoStep (indexOf ("mic_near"));
    guides.clear();
    main->advanceAutoStep();
    EXPECT_EQ (main->autoStep, indexOf ("mic_near") + 1);
    ASSERT_EQ (guides.size(), 1u);
    EXPECT_EQ (guides[0].stepId, "polarity");
}

// The back action leads to the crossover step; steps without a back target do nothing.
TEST_F (AutoControllerTest, BackTargetLeadsToTheCrossoverStep)
{
    main->startAutoMode (indexOf ("unitcheck"));
    ASSERT_FALSE (guides.empty());
    guides.back().back();
    EXPECT_EQ (main->autoStep, indexOf ("xover"));

    guides.back().back();   // the crossover step has no back target
    EXPECT_EQ (main->autoStep, indexOf ("xover"));
}

// Passing the last step finishes AUTO, removes the progress keys and says so once; a
// resume then starts from the first step.
TEST_F (AutoControllerTest, PassingTheLastStepFinishesAndClearsTheProgress)
{
    const int count = (int) AutoFlow::steps().size();
    main->startAutoMode (count - 1);
    main->advanceAutoStep();   // the last step gives no judgement

    EXPECT_FALSE (main->autoMode);
    EXPECT_FALSE (main->getAutoBar()->isVisible());
    EXPECT_EQ (main->autoStep, count - 1);
    EXPECT_EQ (finished, 1);
    EXPECT_EQ (storedValue ("step"), "<none>");
    EXPECT_EQ (storedValue ("states"), "<none>");
    EXPECT_EQ (main->contentArea(), MainLayout::contentArea (main->getWidth(), main->getHeight(), false));

    main->startAutoMode (-1);
    EXPECT_EQ (main->autoStep, 0);
}

// Steps left by "건너뛰기" are named as skipped in the closing box, also one whose check would
// pass on what was measured elsewhere (left/right from the sweeps) and those without a check;
// a step without a check that was gone through with "확인하고 다음" is named to look at.
TEST_F (AutoControllerTest, TheClosingBoxNamesEverySkippedStep)
{
    const auto& steps = AutoFlow::steps();
    const auto titled = [&steps] (const char* id)
    {
        return juce::String (AutoFlow::indexOf (id) + 1) + ". " + steps[(size_t) AutoFlow::indexOf (id)].title;
    };
    main->startAutoMode (indexOf ("chcenter"));
    ASSERT_FALSE (guides.empty());
    guides.back().later();                       // 14 skipped
    ASSERT_EQ (main->autoStep, indexOf ("xoversum"));
    main->advanceAutoStep();                     // 15 gone through
    ASSERT_EQ (main->autoStep, indexOf ("leftright"));
    guides.back().later();                       // 16 skipped
    ASSERT_EQ (main->autoStep, indexOf ("eq"));
    main->advanceAutoStep();                     // 17 gone through
    ASSERT_EQ (main->autoStep, indexOf ("listen"));
    guides.back().later();                       // 18 skipped
    ASSERT_EQ (main->autoStep, indexOf ("verify"));
    main->advanceAutoStep();                     // 19 gone through: the end
    ASSERT_EQ (finished, 1);

    const auto& text = main->autoFinishedText;
    for (const auto* id : { "chcenter", "leftright", "listen" })
        EXPECT_TRUE (text.contains (titled (id) + juce::String::fromUTF8 (" — 건너뜀"))) << id << "\n" << text;
    for (const auto* id : { "xoversum", "eq", "verify" })
    {
        EXPECT_TRUE (text.contains ("\n" + titled (id) + "\n") || text.endsWith ("\n" + titled (id))) << id << "\n" << text;
        EXPECT_FALSE (text.contains (titled (id) + juce::String::fromUTF8 (" — 건너뜀"))) << id;
    }
    EXPECT_TRUE (text.contains (juce::String::fromUTF8 ("자동 판정이 없는 3개 단계"))) << text;
}

// A progress file from before the checked steps were kept: the steps without a check that
// lie behind the current one were gone through, not skipped; a judged step stays judged and
// one with a check left not judged is still named as skipped.
TEST_F (AutoControllerTest, AnOlderProgressFileKeepsTheStepsGoneThrough)
{
    const auto& steps = AutoFlow::steps();
    const int last = (int) steps.size() - 1;
    juce::StringArray tokens;
    juce::String leftOpen;
    for (int i = 0; i < last; ++i)
    {
        const bool withCheck = steps[(size_t) i].checkKind != AutoFlow::CheckKind::none;
        // The first step with a check is left not judged: that one was skipped.
        const bool skipped = withCheck && leftOpen.isEmpty();
        if (skipped)
            leftOpen = juce::String (i + 1) + ". " + steps[(size_t) i].title;
        tokens.add (steps[(size_t) i].id + "=" + juce::String (withCheck && ! skipped ? 0 : 3));
    }
    ASSERT_TRUE (leftOpen.isNotEmpty());
    writeProgress (steps[(size_t) last].id, tokens.joinIntoString (";"));
    ASSERT_EQ (storedValue ("checked"), "<none>");

    main->startAutoMode (-1);
    ASSERT_EQ (main->autoStep, last);
    ASSERT_EQ (steps[(size_t) last].checkKind, AutoFlow::CheckKind::none);
    main->advanceAutoStep();
    ASSERT_EQ (finished, 1);

    const auto skippedMark = juce::String::fromUTF8 (" — 건너뜀");
    const auto& text = main->autoFinishedText;
    EXPECT_EQ (text.indexOf (skippedMark), text.indexOf (leftOpen + skippedMark) + leftOpen.length()) << text;
    for (int i = 0; i < last; ++i)
    {
        if (steps[(size_t) i].checkKind == AutoFlow::CheckKind::none)
        {
            EXPECT_FALSE (text.contains (steps[(size_t) i].title + skippedMark)) << steps[(size_t) i].id << "\n" << text;
        }
    }
}

// "AUTO 종료" keeps the progress; the rail's AUTO entry resumes where it stopped with the
// stored states, and so does the assistant's "auto" card.
TEST_F (AutoControllerTest, ExitKeepsTheProgressAndTheRailResumes)
{
    main->startAutoMode (indexOf ("channels"));
    main->autoStates[1] = State::good;
    main->saveAutoProgress();
    main->getAutoBar()->onExit();
    EXPECT_FALSE (main->autoMode);

    auto second = makeMain();
    second->getStageRail().onAuto();
    EXPECT_TRUE (second->autoMode);
    EXPECT_EQ (second->autoStep, indexOf ("channels"));
    EXPECT_EQ (second->autoStates[1], State::good);

    second->getAutoBar()->onExit();
    second->autoStep = 0;
    second->getAssistantDrawer().onOpenPanel ("auto");
    EXPECT_EQ (second->autoStep, indexOf ("channels"));
}

// Resuming from damaged or foreign progress: unknown ids are skipped, numbers clamped,
// an unknown step starts afresh.
TEST_F (AutoControllerTest, ResumeReadsDamagedTokensSafely)
{
    writeProgress ("xover", "xover=7;bogus=1;device=-2;;prep;reflevel=x;noise=99999999999999999999");
    main->startAutoMode (-1);
    EXPECT_EQ (main->autoStep, indexOf ("xover"));
    EXPECT_EQ (main->autoStates[(size_t) indexOf ("xover")], State::notJudged);
    EXPECT_EQ (main->autoStates[(size_t) indexOf ("device")], State::good);
    EXPECT_EQ (main->autoStates[(size_t) indexOf ("prep")], State::good);
    EXPECT_EQ (main->autoStates[(size_t) indexOf ("reflevel")], State::good);
    EXPECT_EQ (main->autoStates[(size_t) indexOf ("noise")], State::notJudged);
    EXPECT_EQ (main->autoStates[(size_t) indexOf ("channels")], State::notJudged);

    main.reset();
    writeProgress ("nosuchstep", "device=0");
    main = makeMain();
    main->startAutoMode (-1);
    EXPECT_EQ (main->autoStep, 0);
    EXPECT_EQ (main->autoStates, AutoProgress::freshStates());

    // A file that is not a properties file at all: set aside, and the user is told once.
    main.reset();
    ASSERT_TRUE (progress().replaceWithText ("<x>not progress"));
    main = makeMain();
    problems.clear();
    main->startAutoMode (-1);
    EXPECT_EQ (main->autoStep, 0);
    ASSERT_EQ (problems.size(), 1);
    EXPECT_TRUE (problems[0].contains ("Sorvex Auto Progress.settings.damaged")) << problems[0];
    progress().getSiblingFile ("Sorvex Auto Progress.settings.damaged").deleteFile();
}

// The flow bar's fractions count good and warning steps per stage, only while AUTO runs.
TEST (AutoStageFractions, CountGoodAndWarningStepsPerStage)
{
    auto states = AutoProgress::freshStates();
    EXPECT_EQ (MainComponent::autoStageFractions (true, states), std::vector<float> (6, 0.0f));

    for (auto& s : states)
        s = State::warning;
    const auto all = MainComponent::autoStageFractions (true, states);
    EXPECT_EQ (MainComponent::autoStageFractions (false, states), std::vector<float> (6, 0.0f));
    int full = 0;
    for (auto f : all)
        full += f > 0.999f ? 1 : 0;
    EXPECT_GE (full, 4);

    states[(size_t) AutoFlow::indexOf ("device")] = State::bad;
    EXPECT_LT (MainComponent::autoStageFractions (true, states)[0], all[0]);
}

// The context carries what the sweep panel measured on the simulated car: two channels
// with arrivals make the time-alignment check judge the delays rather than ask for
// measurements, and the device check sees the car's interface.
TEST_F (AutoControllerTest, ContextFromSweepResultsOnTheCarFeedsTheChecks)
{
    PanelOnCar car (SimulatedCarScenario::defaultCar());
    car.measure (0);
    car.measure (1);
    const auto results = car.panel->getResults();
    ASSERT_EQ (results.size(), 2u);

    const auto& steps = AutoFlow::steps();
    const auto& timeAlign = steps[(size_t) indexOf ("timealign")];
    EXPECT_EQ (AutoFlow::evaluate (timeAlign, main->buildAutoContext()).state, State::bad);

    auto* sweep = main->panelAs<SweepPanel> ("sweep");
    ASSERT_NE (sweep, nullptr);
    sweep->restoreResults (results);

    const auto context = main->buildAutoContext();
    ASSERT_EQ (context.session.channels.size(), 2u);
    EXPECT_EQ (context.session.autoState.step, -1);
    const auto verdict = AutoFlow::evaluate (timeAlign, context);
    EXPECT_NE (verdict.state, State::notJudged);
    EXPECT_NE (verdict.headline, AutoFlow::evaluate (timeAlign, AutoFlow::Context()).headline);

    const auto device = AutoFlow::evaluate (steps[(size_t) indexOf ("device")], context);
    EXPECT_EQ (device.state == State::bad, ! context.deviceOpen);

    // Once AUTO runs, the session part records its step and states.
    main->startAutoMode (2);
    const auto during = main->buildAutoContext();
    EXPECT_EQ (during.session.autoState.step, 2);
    EXPECT_EQ (during.session.autoState.states.size(), steps.size());
}
