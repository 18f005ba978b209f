/*
 * Checks that the state of a whole workbench can be turned into a session record and back without
 * loss. The first tests call the conversion functions alone; the others push a record into a
 * MainComponent with applySession() and read it out with buildSessionData(), some of them through
 * the session panel and a real file. The reference levels and the microphone calibration live in
 * process-wide stores that outlast a workbench, so the fixture sets them before each test. Several
 * tests also rely on the workbench remembering what a loaded file held, even where the panels and
 * stores hold something else.
 */
#include "app/DemoFeed.h"
#include "app/MainComponent.h"
#include "app/SessionAssembly.h"
#include "docs/SessionPanel.h"
#include "guide/auto/AutoFlow.h"
#include "guide/auto/AutoProgress.h"
#include "model/MicCalibration.h"
#include "model/ReferenceLevels.h"
#include "model/SessionFile.h"
#include "panels/acoustics/AcousticsPanel.h"
#include "panels/acoustics/DistortionPanel.h"
#include "panels/timealign/SweepPanel.h"
#include "panels/tuning/EQRecommendPanel.h"
#include "panels/tuning/XoverPanel.h"
#include "support/TempFolder.h"
#include "ui/WidgetTestSupport.h"

namespace
{
    // Each index gets its own value, so a shifted, cut or padded list shows itself: ramp (10,
    // 1.0f) runs from 1 to 10.
    std::vector<float> ramp (size_t n, float start)
    {
        std::vector<float> v (n);
        for (size_t i = 0; i < n; ++i)
            v[i] = start + (float) i;
        return v;
    }

    TEST (SessionAssemblyConversions, GainListsAreCutOrPaddedAndTheLastKeyWins)
    {
        const auto map = SessionAssembly::liveEqMap ({ { "a", ramp (10, 1.0f) },
                                                       { "b", ramp (40, 100.0f) },
                                                       { "a", ramp (31, -50.0f) },
                                                       { "c", {} } });
        ASSERT_EQ (map.size(), 3u);
        // The second "a" replaces the first, which would have left 1 here. Its ramp starts at -50,
        // so index 30 holds -50 + 30 = -20.
        EXPECT_EQ (map.at ("a")[0], -50.0f);
        EXPECT_EQ (map.at ("a")[30], -20.0f);
        // The 40 values of "b" start at 100 and are cut to 31, so the last one kept is 130.
        EXPECT_EQ (map.at ("b")[30], 130.0f);
        // An empty list still makes an entry, and its gains read 0.
        EXPECT_EQ (map.at ("c")[5], 0.0f);

        const auto short10 = SessionAssembly::liveEqMap ({ { "x", ramp (10, 1.0f) } }).at ("x");
        // Ten values, 1 to 10, fill indices 0 to 9. The padding starts at index 10 and runs to the
        // last one, 30.
        EXPECT_EQ (short10[9], 10.0f);
        EXPECT_EQ (short10[10], 0.0f);
        EXPECT_EQ (short10[30], 0.0f);

        // Unlike the map above, the history is a list in the order given, so its entries are
        // checked by position.
        const auto records = SessionAssembly::historyRecords ({ { "fl", ramp (10, 1.0f), 2 }, { "fr", ramp (40, 0.0f), 5 } });
        ASSERT_EQ (records.size(), 2u);
        EXPECT_EQ (records[0].key, "fl");
        EXPECT_EQ (records[0].round, 2);
        EXPECT_EQ (records[0].gains[9], 10.0f);
        EXPECT_EQ (records[0].gains[10], 0.0f);
        EXPECT_EQ (records[1].gains[30], 30.0f);

        // Back to the record: always 31 values, in the panel's order.
        const auto back = SessionAssembly::recommendations (records);
        ASSERT_EQ (back.size(), 2u);
        EXPECT_EQ (back[1].key, "fr");
        EXPECT_EQ (back[1].gains.size(), 31u);
        EXPECT_EQ (back[1].round, 5);
    }

    TEST (SessionAssemblyConversions, AutoProgressRestoredWithClampsAndUnknownIdsSkipped)
    {
        using State = AutoFlow::Verdict::State;
        const auto& steps = AutoFlow::steps();
        const int numSteps = (int) steps.size();
        int step = 7;
        std::vector<State> states { State::warning, State::warning };

        // An empty record is refused and must leave both arguments as they were. They start at
        // step 7 and two warnings so that any overwriting would show.
        EXPECT_FALSE (SessionAssembly::restoreAutoState ({}, numSteps, step, states));
        EXPECT_EQ (step, 7);
        EXPECT_EQ (states.size(), 2u);

        Session::AutoState record;
        record.step = 99;
        // Each entry tries a different way in: a state above the range, one below it, an unknown
        // id, an id that differs only in case, and a plain valid one.
        record.states = { { steps[0].id, 7 }, { steps[1].id, -2 }, { "no-such-step", 1 },
                          { steps[2].id.toUpperCase(), 1 }, { steps[3].id, 2 } };
        ASSERT_TRUE (SessionAssembly::restoreAutoState (record, numSteps, step, states));
        // Step 99 is clamped to the last step, so the restored index can always be used on the
        // list of steps.
        EXPECT_EQ (step, numSteps - 1);
        ASSERT_EQ ((int) states.size(), numSteps);
        // State 7 is clamped down to the highest value, which is notJudged, and -2 below is
        // clamped up to 0, which is good.
        EXPECT_EQ (states[0], State::notJudged);
        EXPECT_EQ (states[1], State::good);
        // Ids match by case. Had the upper-case id been accepted, this state would be a warning.
        EXPECT_EQ (states[2], State::notJudged);
        EXPECT_EQ (states[3], State::bad);
        // A step that the record does not name becomes notJudged; the warnings passed in do not
        // survive a successful restore.
        EXPECT_EQ (states[4], State::notJudged);
    }

    //==============================================================================
    ChannelMeasurement measurement (const juce::String& id, float delayMs, bool clipped = false)
    {
        // The name and colour are made up here, not taken from the catalogue, so results that come
        // back from the sweep panel have to be compared with sameMeasuredValues(), which leaves
        // both out.
        ChannelMeasurement m;
        m.id = id;
        m.name = id.toUpperCase();
        m.colour = 0xff336699;
        m.ir = { 0.0f, 1.0f, -0.5f };
        m.magDb = ramp (64, -10.0f);
        m.phaseDeg = ramp (64, 0.0f);
        m.sampleRate = 44100.0;
        m.delayMs = delayMs;
        m.snrDb = 40.0f;
        m.polarityPositive = false;
        m.polarityCertain = false;
        m.clipped = clipped;
        return m;
    }

    /** The measured values; the sweep panel names and colours its results from the
        channel catalogue. */
    bool sameMeasuredValues (const ChannelMeasurement& a, const ChannelMeasurement& b)
    {
        // Floats are compared exactly, on purpose for a round trip: a value that was rounded or
        // recomputed on the way makes this false.
        return a.id == b.id && a.ir == b.ir && a.magDb == b.magDb
            && a.phaseDeg == b.phaseDeg && a.sampleRate == b.sampleRate && a.delayMs == b.delayMs
            && a.snrDb == b.snrDb && a.polarityPositive == b.polarityPositive
            && a.polarityCertain == b.polarityCertain && a.clipped == b.clipped;
    }

    // The strict comparison, for lists that keep their names and colours: the baseline, and
    // results that have already been through the sweep panel once.
    bool sameMeasurement (const ChannelMeasurement& a, const ChannelMeasurement& b)
    {
        return sameMeasuredValues (a, b) && a.name == b.name && a.colour == b.colour;
    }

    // Keeps the list's order, so one comparison checks both which channels are there and how they
    // are sorted.
    std::vector<juce::String> ids (const std::vector<ChannelMeasurement>& list)
    {
        std::vector<juce::String> out;
        for (const auto& m : list)
            out.push_back (m.id);
        return out;
    }

    /** A session file's worth of everything, as a loaded record would hold it. */
    Session::Data filledRecord()
    {
        // Each call builds a new record, so a test may change its copy freely and call again for
        // an untouched one to compare with.
        Session::Data d;
        d.outputRefDBFS = -14.0f;
        d.targetSPL = 91.0f;
        d.inputTargetDBFS = -9.0f;
        d.micCalOffset = 3.5f;
        d.micCalibrated = true;
        d.micCalFile = "umik-7000.txt";
        d.channels = { measurement ("fl_tw", 1.25f), measurement ("sub", 6.0f) };
        d.baseline = { measurement ("fl_tw", 1.0f) };

        // Gain lists need exactly 31 values here. A list of another length would come back cut or
        // padded and no longer equal the record's.
        std::vector<float> common (31, 0.0f);
        common[4] = -3.0f;
        std::vector<float> tweeter (31, 0.0f);
        tweeter[20] = 2.5f;
        d.corrections.liveEq = { { "", common }, { "fl_tw", tweeter } };
        d.corrections.liveEqOn = true;
        d.corrections.recommend = { { "fl_tw", ramp (31, -3.0f), 2 } };
        XoverChannelSettings x;
        x.channel = "fl_tw";
        x.hpfHz = 3000.0f;
        x.hpfSlope = 12;
        x.hpfType = 1;
        x.peqs = { { 5000.0f, -2.0f, 1.4f } };
        d.corrections.crossover = { x };

        // A result counts only with this flag set. Without it, a later save takes what the
        // distortion panel holds instead.
        d.distortion.present = true;
        d.distortion.channelName = juce::String::fromUTF8 ("출력: 2");
        // The text is not ASCII, so it must go through fromUTF8(); the plain constructor of
        // juce::String expects ASCII characters.
        d.distortion.freqs = { 100.0f, 1000.0f };
        d.distortion.thdPct = { 1.0f, 0.5f };
        d.distortion.rubBuzzPct = { 0.1f, 0.05f };
        d.distortion.worstThdPct = 1.0f;
        d.distortion.worstThdHz = 100.0f;

        d.acoustics.present = true;
        d.acoustics.t20Ms = 180.0f;
        d.acoustics.sti = 0.7f;
        d.acoustics.bandCentres = { 500.0f, 1000.0f };
        d.acoustics.bandT20Ms = { 190.0f, 170.0f };
        return d;
    }

    // Gives each test a new workbench over known levels: -20 and -18 dBFS, 85 dB SPL and no
    // calibration. Tests compare against these numbers to tell a value of the store from one of a
    // file, whose levels in filledRecord() all differ. The previous levels come back afterwards,
    // while the microphone calibration is only cleared beforehand, so a test that loads one has to
    // clear it itself.
    class SessionAssemblyTest : public WidgetTest
    {
    protected:
        void SetUp() override
        {
            WidgetTest::SetUp();
            auto& levels = ReferenceLevels::instance();
            // The order matters, since TearDown() reads these back by index: output reference,
            // target, input target, microphone offset.
            savedLevels = { levels.outputRefDBFS.load(), levels.targetSPL.load(), levels.inputTargetDBFS.load(),
                      levels.micCalOffset.load() };
            savedCalibrated = levels.micCalibrated.load();
            levels.outputRefDBFS = -20.0f;
            levels.targetSPL = 85.0f;
            levels.inputTargetDBFS = -18.0f;
            levels.micCalOffset = 0.0f;
            levels.micCalibrated = false;
            MicCalibration::instance().clear();
            // Built last, so that its construction already finds the levels set above and no
            // calibration from an earlier test.
            main = std::make_unique<MainComponent>();
        }

        void TearDown() override
        {
            // The workbench goes first, while the base fixture it was built under still stands and
            // before the levels change beneath it.
            main.reset();
            auto& levels = ReferenceLevels::instance();
            levels.outputRefDBFS = savedLevels[0];
            levels.targetSPL = savedLevels[1];
            levels.inputTargetDBFS = savedLevels[2];
            levels.micCalOffset = savedLevels[3];
            levels.micCalibrated = savedCalibrated;
            WidgetTest::TearDown();
        }

        std::unique_ptr<MainComponent> main;
        std::array<float, 4> savedLevels {};
        bool savedCalibrated = false;
    };

    TEST_F (SessionAssemblyTest, NothingMeasuredGivesEmptyListsAndTheStoredLevels)
    {
        // Differs from the 85 set before the workbench was built, so finding it in the record
        // shows that the level is read when the record is made.
        ReferenceLevels::instance().targetSPL = 88.5f;
        const auto d = main->buildSessionData();

        EXPECT_TRUE (d.channels.empty());
        EXPECT_TRUE (d.baseline.empty());
        EXPECT_TRUE (d.corrections.liveEq.empty());
        EXPECT_TRUE (d.corrections.recommend.empty());
        EXPECT_TRUE (d.corrections.crossover.empty());
        // No AUTO progress is written as -1 and not as 0, because 0 is a real step, the first one.
        EXPECT_EQ (d.autoState.step, -1);
        EXPECT_FALSE (d.distortion.present);
        EXPECT_FALSE (d.acoustics.present);
        EXPECT_EQ (d.targetSPL, 88.5f);
        EXPECT_EQ (d.outputRefDBFS, -20.0f);
        EXPECT_TRUE (d.micCalFile.isEmpty());
        // The title is not the workbench's to give: it is typed into the session panel.
        EXPECT_TRUE (d.title.isEmpty());
        EXPECT_TRUE (d.app.isEmpty());
    }

    // The session panel's connections are the shell's own assembly and application.
    TEST_F (SessionAssemblyTest, SessionPanelIsConnected)
    {
        auto* session = main->panelAs<SessionPanel> ("session");
        ASSERT_NE (session, nullptr);
        ASSERT_TRUE (session->getSession && session->onSessionLoaded);

        session->onSessionLoaded (filledRecord());
        // The record goes in through one connection and comes out through the other, so this holds
        // only if both lead to the same workbench.
        EXPECT_EQ (ids (session->getSession().channels), ids (filledRecord().channels));
    }

    TEST_F (SessionAssemblyTest, SavedPanelsRestoreInAFreshWorkbench)
    {
        const auto record = filledRecord();
        main->applySession (record);

        // What the panels were given comes back from them.
        auto* sweep = main->panelAs<SweepPanel> ("sweep");
        ASSERT_EQ (sweep->getResults().size(), 2u);
        EXPECT_TRUE (sameMeasuredValues (sweep->getResults()[1], record.channels[1]));
        ASSERT_EQ (sweep->getBaseline().size(), 1u);
        // The baseline is not renamed from the catalogue, so the strict comparison holds for it
        // even on the first pass.
        EXPECT_TRUE (sameMeasurement (sweep->getBaseline()[0], record.baseline[0]));
        EXPECT_EQ (main->panelAs<LiveEQPanel> ("liveeq")->getChannelEqs().at ("fl_tw")[20], 2.5f);
        EXPECT_TRUE (main->panelAs<LiveEQPanel> ("liveeq")->isEqOn());
        const auto history = main->panelAs<EQRecommendPanel> ("eq_recommend")->getHistory();
        ASSERT_EQ (history.size(), 1u);
        EXPECT_EQ (history[0].round, 2);
        const auto xover = main->panelAs<XoverPanel> ("xover")->getSettings();
        ASSERT_EQ (xover.size(), 1u);
        EXPECT_EQ (xover[0].hpfHz, 3000.0f);
        EXPECT_EQ (xover[0].hpfType, 1);

        // Saved from there, the record restores a second workbench to the same state.
        const auto first = main->buildSessionData();
        // The old workbench dies here and the panel pointers taken above die with it, so any panel
        // has to be fetched again before use.
        main = std::make_unique<MainComponent>();
        main->applySession (first);
        const auto again = main->buildSessionData();

        ASSERT_EQ (again.channels.size(), record.channels.size());
        for (size_t i = 0; i < record.channels.size(); ++i)
        {
            EXPECT_TRUE (sameMeasuredValues (again.channels[i], record.channels[i])) << i;
            // The first pass may have renamed and recoloured the results, so the strict comparison
            // is made with the first save and not with the original record. It shows that a second
            // pass changes nothing more.
            EXPECT_TRUE (sameMeasurement (again.channels[i], first.channels[i])) << i;
        }
        ASSERT_EQ (again.baseline.size(), 1u);
        EXPECT_TRUE (sameMeasurement (again.baseline[0], record.baseline[0]));
        ASSERT_EQ (again.corrections.liveEq.size(), 2u);
        EXPECT_EQ (again.corrections.liveEq[0].channel, "");
        // The common gains come before the channel's own in the saved list, as they did in the
        // record, so both can be compared by index.
        EXPECT_EQ (again.corrections.liveEq[0].gains, record.corrections.liveEq[0].gains);
        EXPECT_EQ (again.corrections.liveEq[1].gains, record.corrections.liveEq[1].gains);
        EXPECT_TRUE (again.corrections.liveEqOn);
        ASSERT_EQ (again.corrections.recommend.size(), 1u);
        EXPECT_EQ (again.corrections.recommend[0].gains, record.corrections.recommend[0].gains);
        ASSERT_EQ (again.corrections.crossover.size(), 1u);
        EXPECT_EQ (again.corrections.crossover[0].hpfSlope, 12);
        ASSERT_EQ (again.corrections.crossover[0].peqs.size(), 1u);
        EXPECT_EQ (again.corrections.crossover[0].peqs[0].gainDb, -2.0f);
        EXPECT_EQ (again.targetSPL, record.targetSPL);
        EXPECT_EQ (again.micCalFile, record.micCalFile);
        EXPECT_TRUE (SessionAssembly::sameDistortion (again.distortion, record.distortion));
        EXPECT_TRUE (SessionAssembly::sameAcoustics (again.acoustics, record.acoustics));
    }

    /** The file's text with the save time blanked: the format stamps every save with the
        moment it was written, so two saves of the same state differ there and only there. */
    juce::String withoutSaveTime (const juce::File& file)
    {
        auto text = file.loadFileAsString();
        const juce::String key ("\"createdAt\"");
        const int at = text.indexOf (key);
        if (at < 0)
            return text;
        // The search starts behind the whole key, as the key's own closing quote would otherwise
        // be taken for the start of the value. A missing opening quote gives -1, which makes the
        // next search start at 0; the check after it then returns the text unchanged.
        const int open = text.indexOfChar (at + key.length(), '"');
        const int close = text.indexOfChar (open + 1, '"');
        if (open < 0 || close < 0)
            return text;
        // Both quotes stay and only what is between them goes: "createdAt": "abc" becomes
        // "createdAt": "".
        return text.substring (0, open + 1) + text.substring (close);
    }

    // Saved through the session panel, opened in a fresh workbench and saved again, a
    // filled workbench writes the same file: nothing a panel shows is lost on the way.
    TEST_F (SessionAssemblyTest, SavedLoadedAndSavedAgainWritesTheSameFile)
    {
        TempFolder temp;
        juce::StringArray keys;
        Demo::load (*main, temp.folder, keys);

        // A correction round the recommendation panel remembers (computing alone keeps none).
        std::vector<float> round (31, 0.0f);
        // Gives -2 to +2 dB in half steps, starting over at every ninth index: index 8 gives 0.5 *
        // 8 - 2 = 2 and index 9 gives -2 again. Such values are exact in a float.
        for (size_t i = 0; i < round.size(); ++i)
            round[i] = 0.5f * (float) (i % 9) - 2.0f;
        main->panelAs<EQRecommendPanel> ("eq_recommend")->setHistory (SessionAssembly::historyRecords ({ { "fl_tw", round, 2 } }));

        auto& levels = ReferenceLevels::instance();
        // Both levels differ from the fixture's, so they can be recognised after the reload.
        levels.targetSPL = 89.5f;
        levels.outputRefDBFS = -16.0f;
        // No measurement runs in this test, so the results are written straight into the members
        // that a save reads.
        auto& distortion = main->panelAs<DistortionPanel> ("distortion")->profile;
        distortion.valid = true;
        distortion.freqHz = { 100.0f, 1000.0f };
        distortion.thdPct = { 2.0f, 0.4f };
        distortion.highOrderPct = { 0.2f, 0.01f };
        auto& acoustics = main->panelAs<AcousticsPanel> ("acoustics")->acoustics;
        acoustics.present = true;
        acoustics.t20Ms = 210.0f;
        acoustics.sti = 0.66f;
        acoustics.bandCentres = { 500.0f, 1000.0f };
        acoustics.bandT20Ms = { 230.0f, 190.0f };

        juce::File answer;
        // Replaces the file dialog with one that answers at once. It captures the variable by
        // reference, so setting answer before a click decides which file that click uses.
        const auto chooser = [&answer] (const ReportFiles::ChooserRequest&, ReportFiles::ChooserResult result) { result (answer); };
        auto* session = main->panelAs<SessionPanel> ("session");
        session->chooseFile = chooser;
        session->editor (SessionPanel::Field::title).setText (juce::String::fromUTF8 ("데모 차량"), false);
        session->editor (SessionPanel::Field::notes).setText ("first\nsecond", false);

        const auto first = temp.getChildFile ("first.sorvex");
        // Saving and loading run on a thread of their own: wait for each (bounded).
        const auto finish = [] (SessionPanel& panel)
        {
            // At most 4000 turns of about 5 ms, some 20 seconds in all. The wait runs the message
            // loop instead of sleeping, so that messages posted to this thread meanwhile are
            // delivered.
            for (int i = 0; i < 4000 && panel.isBusy(); ++i)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            EXPECT_FALSE (panel.isBusy());
        };

        answer = first;
        session->button (SessionPanel::Action::save).onClick();
        finish (*session);
        ASSERT_TRUE (first.existsAsFile()) << session->getStatusText();

        // The file holds every kind of result, so the comparison below covers each.
        Session::Data saved;
        juce::String error;
        ASSERT_TRUE (Session::load (saved, first, error)) << error;
        ASSERT_FALSE (saved.channels.empty());
        ASSERT_FALSE (saved.baseline.empty());
        ASSERT_FALSE (saved.corrections.liveEq.empty());
        ASSERT_FALSE (saved.corrections.recommend.empty());
        ASSERT_FALSE (saved.corrections.crossover.empty());
        ASSERT_TRUE (saved.distortion.present && saved.acoustics.present);

        // The levels live in a store the fresh workbench shares: back to the defaults,
        // so only the file can bring them back.
        main = std::make_unique<MainComponent>();
        levels.targetSPL = 85.0f;
        levels.outputRefDBFS = -20.0f;
        // The earlier pointer belonged to the workbench just replaced. The new panel has its own
        // chooser, which must be replaced again before the click.
        session = main->panelAs<SessionPanel> ("session");
        session->chooseFile = chooser;
        // answer still names the first file, so that is the one loaded here.
        session->button (SessionPanel::Action::load).onClick();
        finish (*session);

        const auto second = temp.getChildFile ("second.sorvex");
        answer = second;
        session->button (SessionPanel::Action::save).onClick();
        finish (*session);
        ASSERT_TRUE (second.existsAsFile()) << session->getStatusText();

        // Comparing the whole text also covers fields that no check here names, the title and the
        // notes among them.
        EXPECT_EQ (withoutSaveTime (second), withoutSaveTime (first));
    }

    // A load readies the charts on its own thread with the smoothing chosen when it began;
    // a smoothing chosen while it reads is the one the loaded curves are shown with.
    TEST_F (SessionAssemblyTest, SmoothingChosenDuringALoadIsTheOneShown)
    {
        TempFolder temp;
        auto record = filledRecord();
        for (auto& m : record.channels)
            for (size_t i = 0; i < m.magDb.size(); ++i)
                m.magDb[i] = (i % 2 == 0) ? 6.0f : -6.0f;   // a comb every smoothing changes
        const auto file = temp.getChildFile ("comb.sorvex");
        juce::String error;
        ASSERT_TRUE (Session::save (record, file, error)) << error;

        auto* session = main->panelAs<SessionPanel> ("session");
        auto* sweep = main->panelAs<SweepPanel> ("sweep");
        session->chooseFile = [&] (const ReportFiles::ChooserRequest&, ReportFiles::ChooserResult result) { result (file); };
        session->button (SessionPanel::Action::load).onClick();
        // Checked straight after the click, with no turn of the message loop between, because the
        // test means something only if the choice below is made while the load is still running.
        ASSERT_TRUE (session->isBusy());
        sweep->smoothingChoice.setSelectedId (4);   // 1/3 octave, while the file is read

        for (int i = 0; i < 4000 && session->isBusy(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        ASSERT_FALSE (session->isBusy());

        ASSERT_EQ (sweep->details.size(), 2u);
        for (const auto& [key, d] : sweep->details)
        {
            // A copy is smoothed afresh at 1/3 octave and must equal what is already shown. With
            // this comb a curve prepared at another width would differ, so equality proves that
            // the later choice won.
            auto expected = d;
            SweepAnalysis::prepareDisplay (expected, 1.0f / 3.0f, false);
            EXPECT_EQ (d.magDb, expected.magDb) << key;
            EXPECT_EQ (d.phaseDeg, expected.phaseDeg) << key;
        }
        // The details alone could be right while the chart still shows older curves, so the drawn
        // trace is checked too. It leaves out the first value of the curve, hence the comparison
        // from the second one on.
        EXPECT_EQ (sweep->magnitudeChart.traces.at ("sub").y,
                   std::vector<float> (sweep->details.at ("sub").magDb.begin() + 1, sweep->details.at ("sub").magDb.end()));
    }

    TEST_F (SessionAssemblyTest, FlatLiveEqChannelComesBackAbsent)
    {
        auto record = filledRecord();
        // A gain of 0.04 dB is not zero but still counts as flat, so the channel is dropped and a
        // save lists two entries instead of three.
        std::vector<float> nearlyFlat (31, 0.04f);
        record.corrections.liveEq.push_back ({ "sub", nearlyFlat });
        main->applySession (record);

        const auto d = main->buildSessionData();
        ASSERT_EQ (d.corrections.liveEq.size(), 2u);
        EXPECT_EQ (d.corrections.liveEq[1].channel, "fl_tw");
    }

    TEST_F (SessionAssemblyTest, EmptyBaselineTakesTheUnclippedChannels)
    {
        auto record = filledRecord();
        // One of the three channels is clipped. With no baseline in the record, the results
        // themselves become the baseline, but only the two unclipped ones and in their order,
        // while the result list keeps all three.
        record.channels = { measurement ("fl_tw", 1.0f), measurement ("fr_tw", 1.1f, true), measurement ("sub", 6.0f) };
        record.baseline.clear();
        record.corrections = {};
        main->applySession (record);

        const auto d = main->buildSessionData();
        EXPECT_EQ (ids (d.channels), (std::vector<juce::String> { "fl_tw", "fr_tw", "sub" }));
        EXPECT_EQ (ids (d.baseline), (std::vector<juce::String> { "fl_tw", "sub" }));
        EXPECT_TRUE (d.corrections.liveEq.empty());
        EXPECT_TRUE (d.corrections.crossover.empty());
    }

    // Loading leaves the levels, the calibration and the two results in the stores and
    // panels untouched; saving again must still write the file's own.
    TEST_F (SessionAssemblyTest, LoadThenSaveKeepsWhatThePanelsDidNotReplace)
    {
        // An earlier distortion result on the panel, not the file's.
        auto& profile = main->panelAs<DistortionPanel> ("distortion")->profile;
        // 9 % at 200 Hz cannot be mistaken for the file's 1 % at 100 Hz, so a save that took the
        // panel's result would fail the comparison below.
        profile.valid = true;
        profile.freqHz = { 200.0f };
        profile.thdPct = { 9.0f };
        profile.highOrderPct = { 0.0f };

        TempFolder temp;
        const auto file = temp.getChildFile ("car.sorvex");
        juce::String error;
        ASSERT_TRUE (Session::save (filledRecord(), file, error)) << error;
        Session::Data loaded;
        ASSERT_TRUE (Session::load (loaded, file, error)) << error;
        main->applySession (loaded);

        const auto resaved = main->buildSessionData();
        // The store still holds the fixture's -20, 85 and -18, so these values can only come from
        // what the workbench remembers of the file.
        EXPECT_EQ (resaved.outputRefDBFS, -14.0f);
        EXPECT_EQ (resaved.targetSPL, 91.0f);
        EXPECT_EQ (resaved.inputTargetDBFS, -9.0f);
        EXPECT_EQ (resaved.micCalOffset, 3.5f);
        EXPECT_TRUE (resaved.micCalibrated);
        EXPECT_EQ (resaved.micCalFile, "umik-7000.txt");
        EXPECT_TRUE (SessionAssembly::sameDistortion (resaved.distortion, loaded.distortion));
        EXPECT_TRUE (SessionAssembly::sameAcoustics (resaved.acoustics, loaded.acoustics));

        // Once the user changes a level or measures again, the new values are saved.
        ReferenceLevels::instance().targetSPL = 80.0f;
        auto& acoustics = main->panelAs<AcousticsPanel> ("acoustics")->acoustics;
        acoustics.present = true;
        acoustics.t20Ms = 420.0f;
        const auto changed = main->buildSessionData();
        // The levels switch as a set: changing the target alone makes the save read the store for
        // the others too. The output reference goes from the file's -14 to the store's -20, and
        // the calibration flag from true to false.
        EXPECT_EQ (changed.targetSPL, 80.0f);
        EXPECT_EQ (changed.outputRefDBFS, -20.0f);
        EXPECT_FALSE (changed.micCalibrated);
        // The two results are judged separately. The acoustics were measured anew and are saved
        // from the panel, while the untouched distortion result is still the file's.
        EXPECT_EQ (changed.acoustics.t20Ms, 420.0f);
        EXPECT_TRUE (SessionAssembly::sameDistortion (changed.distortion, loaded.distortion));
        // The name of the calibration file does not follow the levels to the store: it stays the
        // loaded file's until another session is applied.
        EXPECT_EQ (changed.micCalFile, "umik-7000.txt");

        // A later file without results or levels keeps neither the earlier file's nor
        // its own zeros: the panels' and the store's are saved.
        main->applySession (Session::Data {});
        const auto next = main->buildSessionData();
        // The panel's own result from the start of the test, passed over while the earlier file's
        // was remembered, is the one saved now.
        EXPECT_EQ (next.distortion.freqs, std::vector<float> { 200.0f });
        EXPECT_EQ (next.acoustics.t20Ms, 420.0f);
        EXPECT_TRUE (next.micCalFile.isEmpty());
        EXPECT_EQ (next.targetSPL, 80.0f);
        EXPECT_EQ (next.outputRefDBFS, -20.0f);
    }

    // A file that held no calibration writes none again, even with one loaded now.
    TEST_F (SessionAssemblyTest, FileWithoutCalibrationKeepsItsUncalibratedLevels)
    {
        TempFolder temp;
        const auto calFile = temp.getChildFile ("mic.cal.txt");
        ASSERT_TRUE (calFile.replaceWithText ("20 -1.0\n100 0.0\n1000 0.0\n10000 1.5\n"));
        juce::String error;
        ASSERT_TRUE (MicCalibration::instance().load (calFile, error)) << error;
        // The store now says the opposite of the record on both counts, so a save that read it
        // would give true and 2 instead of false and 0.
        ReferenceLevels::instance().micCalibrated = true;
        ReferenceLevels::instance().micCalOffset = 2.0f;

        auto record = filledRecord();
        record.micCalFile = {};
        record.micCalibrated = false;
        record.micCalOffset = 0.0f;
        main->applySession (record);
        const auto d = main->buildSessionData();
        // Cleared as soon as the record is taken, because TearDown() does not restore this store
        // and a later test would find the calibration loaded.
        MicCalibration::instance().clear();

        EXPECT_TRUE (d.micCalFile.isEmpty());
        EXPECT_FALSE (d.micCalibrated);
        EXPECT_EQ (d.micCalOffset, 0.0f);
        // Shows that the file's levels are in force, so the false and the 0 above are the file's
        // own values.
        EXPECT_EQ (d.targetSPL, 91.0f);
    }

    // The AUTO progress a file held is restored without entering AUTO mode, and the next
    // save writes it again; a file without one leaves the current progress alone.
    TEST_F (SessionAssemblyTest, AutoProgressRestoredAndSavedAgain)
    {
        using State = AutoFlow::Verdict::State;
        const auto& steps = AutoFlow::steps();
        auto record = filledRecord();
        record.autoState.step = 3;
        // States are stored as numbers: 0 is good, 2 is bad and 3 is not judged. Only two steps
        // are named, leaving the others to be filled in.
        record.autoState.states = { { steps[0].id, 0 }, { steps[2].id, 2 } };
        main->applySession (record);

        EXPECT_FALSE (main->autoMode);
        EXPECT_EQ (main->autoStep, 3);
        ASSERT_EQ (main->autoStates.size(), steps.size());
        EXPECT_EQ (main->autoStates[2], State::bad);

        const auto saved = main->buildSessionData();
        EXPECT_EQ (saved.autoState.step, 3);
        // The save writes one entry for each step, not just the two that the file named. The
        // second step, which it left out, appears as 3.
        ASSERT_EQ (saved.autoState.states.size(), steps.size());
        EXPECT_EQ (saved.autoState.states[0], std::make_pair (steps[0].id, 0));
        EXPECT_EQ (saved.autoState.states[1].second, 3);

        // This record holds no AUTO progress, so step 3 and the verdicts restored above must stay.
        main->applySession (filledRecord());
        EXPECT_EQ (main->autoStep, 3);
        EXPECT_EQ (main->autoStates[0], State::good);

        // Puts fresh progress in place and saves it, so that what this test restored is not left
        // behind for a later workbench.
        main->autoStates = AutoProgress::freshStates();
        main->autoStep = 0;
        main->saveAutoProgress();
    }
}
