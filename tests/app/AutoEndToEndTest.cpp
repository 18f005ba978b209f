#include "app/MainComponent.h"
#include "dsp/RbjCookbook.h"
#include "engine/SimulatedCarDevice.h"
#include "guide/assist/AssistReplies.h"
#include "guide/auto/AutoGuideContent.h"
#include "model/ChannelCatalogue.h"
#include "model/DataFolder.h"
#include "model/ReferenceLevels.h"
#include "panels/acoustics/AcousticsPanel.h"
#include "panels/acoustics/DistortionPanel.h"
#include "panels/level/SoundMeterPanel.h"
#include "panels/live/LiveEQPanel.h"
#include "panels/setup/ChannelsPanel.h"
#include "panels/setup/LevelMatchPanel.h"
#include "panels/setup/ReferenceLevelPanel.h"
#include "panels/timealign/SweepPanel.h"
#include "panels/tuning/EQRecommendPanel.h"
#include "panels/tuning/XoverPanel.h"
#include "support/DisplayPrecision.h"
#include "support/EngineOnCar.h"
#include "ui/WidgetTestSupport.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
    using State = AutoFlow::Verdict::State;

    juce::String korean (const char* text) { return juce::String::fromUTF8 (text); }

    /** The name the checks and the assistant give a channel. */
    juce::String nameOf (const char* key) { return channelDisplayName (key, {}); }

    /** The channel on each output of the faulty car, in output order. */
    const char* const channelOnOutput[] = { "fl_mw", "fr_mw", "fl_tw", "sub_c", "rl_wf" };
    constexpr int numChannels = (int) std::size (channelOnOutput);

    constexpr double bumpHz = 160.0, bumpDb = 8.0;

    /** A car with one known fault in every area: the front left midwoofer plays 6 dB low,
        the front right one has a broad +8 dB resonance at 160 Hz, the front left tweeter is
        wired in reverse, the subwoofer sits 3.3 m from the seat (more than 2.4 m behind the
        front drivers), the rear left woofer rubs, and the cabin rings for 0.8 s. */
    SimulatedCarScenario faultyCar()
    {
        auto s = SimulatedCarScenario::defaultCar();
        for (auto& speaker : s.speakers)
            speaker.connected = false;

        const auto place = [&s] (int output, const char* name, int driver, double metres)
        {
            auto& sp = s.speakers[(size_t) output];
            sp = {};
            sp.name = name;
            sp.driverType = driver;
            sp.distanceMetres = metres;
            return &sp;
        };
        place (0, "FL Midwoofer", 2, 0.95)->gainDb = -6.0;
        auto* bump = place (1, "FR Midwoofer", 2, 1.30);
        bump->peakHz = bumpHz;
        bump->peakDb = bumpDb;
        bump->peakQ = 1.4;
        place (2, "FL Tweeter", 0, 0.85)->inverted = true;
        place (3, "Subwoofer", 4, 3.30);
        place (4, "RL Woofer", 3, 1.60)->rubBuzz = 1.0;
        // The sweeps stay clear of overload; the rubbing woofer plays loud enough to rub.
        for (auto& speaker : s.speakers)
            speaker.gainDb -= 8.0;
        s.speakers[4].gainDb = -1.0;

        s.t60Seconds = 0.8;
        s.reverbLevelDb = -26.0;
        // Near silent: at the parked car's noise its meter reads about 52 dB SPL, which the noise
        // step rightly only warns of, and the reverb time reads no T30.
        s.noiseDbfs = -80.0;
        return s;
    }

    struct GuideCall
    {
        juce::String stepId;
        AutoFlow::Verdict verdict;
        std::function<void()> go, later, back;
    };

    /** What one sweep pass measured of the channels that matter, for comparing the first
        measurement with the verification. */
    struct Pass
    {
        std::map<juce::String, ChannelMeasurement> byKey;

        float arrivalSpread() const { return AutoFlow::delaySpread (list()); }

        float level (const char* key) const { return *AutoFlow::midBandLevel (byKey.at (key)); }

        /** Height of the bump: the third-octave level at its centre above the mean level
            from 400 Hz to 1 kHz, where the driver is flat. */
        float bumpHeight() const
        {
            const auto& m = byKey.at ("fr_mw");
            const auto bandLevel = [&m] (double from, double to)
            {
                const double bin = m.sampleRate / 2.0 / (double) (m.magDb.size() - 1);
                double sum = 0.0;
                int count = 0;
                for (auto k = (size_t) std::ceil (from / bin); k <= (size_t) (to / bin) && k < m.magDb.size(); ++k, ++count)
                    sum += std::pow (10.0, m.magDb[k] / 10.0);
                return (float) (10.0 * std::log10 (sum / std::max (count, 1)));
            };
            return bandLevel (bumpHz / 1.12, bumpHz * 1.12) - bandLevel (400.0, 1000.0);
        }

        std::vector<ChannelMeasurement> list() const
        {
            std::vector<ChannelMeasurement> all;
            for (const auto& [key, m] : byKey)
                all.push_back (m);
            return all;
        }
    };

    /** The whole workbench on the faulty car with the manual clock, its guide dialogs and
        completion message caught, driven as an installer's clicks drive it. */
    class AutoEndToEnd : public WidgetTest
    {
    protected:
        void SetUp() override
        {
            WidgetTest::SetUp();
            progress().deleteFile();
            ChannelCatalogue::catalogueFile().deleteFile();
            ChannelCatalogue::instance().load();

            main = std::make_unique<MainComponent> (PanelRegistry::create, [this] (AudioEngine& engine)
            {
                engine.deviceManager.addAudioDeviceType (
                    std::make_unique<SimulatedCarDeviceType> (SimulatedCarDevice::Clock::manual, car));
                engine.deviceManager.setCurrentAudioDeviceType (SimulatedCarDeviceType::typeName, true);
            });
            ASSERT_TRUE (openEveryChannel (main->getEngine(), 48000.0).isEmpty());

            main->openAutoGuide = [this] (const AutoFlow::Step& step, int, int, AutoFlow::Verdict verdict,
                                          std::function<void()> go, std::function<void()> later, std::function<void()> back)
            {
                shownVerdictTexts.add (verdict.headline);
                shownVerdictTexts.addArray (verdict.lines);
                guides.push_back ({ step.id, std::move (verdict), std::move (go), std::move (later), std::move (back) });
            };
            main->showAutoFinished = [this] { ++finished; };
        }

        void TearDown() override
        {
            if (auto* reference = main->panelAs<ReferenceLevelPanel> ("reflevel"))
                reference->clearClicked();
            main.reset();
            progress().deleteFile();
            WidgetTest::TearDown();
        }

        juce::StringArray shownVerdictTexts;

        static juce::File progress() { return DataFolder::settingsFile ("Sorvex Auto Progress"); }

        SimulatedCarDevice& device()
        {
            return *dynamic_cast<SimulatedCarDevice*> (main->getEngine().deviceManager.getCurrentAudioDevice());
        }

        /** Runs @p seconds of the car's time, delivering posted messages now and then. */
        void play (double seconds)
        {
            const int blocks = (int) std::ceil (seconds * 48000.0 / device().getCurrentBufferSizeSamples());
            for (int done = 0; done < blocks; done += 16)
            {
                device().pump (std::min (16, blocks - done));
                dispatch (0);
            }
        }

        static void dispatch (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

        template <typename Panel>
        Panel& panel (const char* key)
        {
            auto* p = main->panelAs<Panel> (key);
            EXPECT_NE (p, nullptr) << key;
            return *p;
        }

        const AutoFlow::Step& currentStep() const { return AutoFlow::steps()[(size_t) main->autoStep]; }

        /** "확인하고 다음 ▶" on the step @p id: its stored state and the verdict the guide
            showed (not judged moves on without one); the guide's way on moves on. */
        std::pair<State, AutoFlow::Verdict> checkAndNext (const char* id)
        {
            EXPECT_EQ (currentStep().id, id);
            const auto index = (size_t) main->autoStep;
            guides.clear();
            main->advanceAutoStep();
            const auto state = main->autoStates[index];
            AutoFlow::Verdict shown;
            if (state != State::notJudged)
            {
                EXPECT_FALSE (guides.empty()) << id;
                if (! guides.empty())
                {
                    EXPECT_EQ (guides.front().stepId, id);
                    shown = guides.front().verdict;
                    // A result that lets the user on goes on by its first button.
                    if (AutoGuideContent::blocks (currentStep(), shown))
                        guides.front().later();
                    else
                        guides.front().go();
                }
            }
            EXPECT_EQ (main->autoStep, (int) index + 1) << id;
            return { state, shown };
        }

        /** Sweeps every channel of the car in turn through the time-alignment panel's card
            menu and returns what it measured. */
        Pass sweepAll()
        {
            auto& sweep = panel<SweepPanel> ("sweep");
            sweep.lengthChoice.setSelectedId (1, juce::sendNotificationSync);   // 0.5 s sweeps
            for (int output = 0; output < numChannels; ++output)
            {
                sweep.cardMenuResult (channelOnOutput[output], 101 + output);
                sweep.cardMenuResult (channelOnOutput[output], 1);
                for (int round = 0; round < 20000 && (sweep.isBusy() || sweep.averageCount > 0); ++round)
                {
                    if (sweep.recording.load())
                        device().pump (4);
                    else
                        dispatch (2);
                }
            }

            Pass pass;
            for (const auto& m : sweep.getResults())
                pass.byKey[m.id] = m;
            EXPECT_EQ ((int) pass.byKey.size(), numChannels);
            return pass;
        }

        /** The assistant's findings as the drawer would show them on opening. */
        std::vector<Assist::Item> assistantFindings()
        {
            return Assist::summary (main->getAssistantDrawer().contextProvider()).items;
        }

        static const Assist::Item* finding (const std::vector<Assist::Item>& items, const char* id)
        {
            for (const auto& item : items)
                if (item.id == id)
                    return &item;
            return nullptr;
        }

        static int outputOf (const juce::String& key)
        {
            for (int i = 0; i < numChannels; ++i)
                if (key == channelOnOutput[i])
                    return i;
            return -1;
        }

        /** What the installer has entered into the car's DSP, per output. */
        std::map<int, SimulatedCarScenario::OutputDsp> entered;

        void enter (int output, std::function<void (SimulatedCarScenario::OutputDsp&)> change)
        {
            ASSERT_GE (output, 0);
            change (entered[output]);
            device().setOutputDsp (output, entered[output]);
        }

        SimulatedCarScenario car = faultyCar();
        std::unique_ptr<MainComponent> main;
        std::vector<GuideCall> guides;
        int finished = 0;
    };
}

// From "prep" to "verify" on a car with a fault in every area: each judged step reaches its
// verdict, the assistant names every fault, the values the panels recommend go into the
// car's DSP, and the verification measures a better car than the first pass did.
TEST_F (AutoEndToEnd, FaultyCarFromPrepToVerify)
{
    const auto& steps = AutoFlow::steps();
    main->startAutoMode (0);
    ASSERT_EQ (guides.size(), 1u);
    EXPECT_EQ (guides[0].stepId, "prep");

    // Pre-flight: the device is there, the rest is still to do.
    {
        const auto [state, verdict] = checkAndNext ("prep");
        EXPECT_EQ (state, State::warning);
        ASSERT_FALSE (verdict.lines.isEmpty());
        EXPECT_TRUE (verdict.lines[0].startsWith ("[" + korean ("준비됨") + "]"));
    }

    // The device panel shows the car's interface.
    EXPECT_EQ (main->getCurrentKey(), "device");
    EXPECT_EQ (checkAndNext ("device").first, State::good);

    // Reference level: the reference noise plays while the microphone reads it and an SPL
    // meter beside it reads 85 dB; calibrated, the step is good.
    {
        auto& reference = panel<ReferenceLevelPanel> ("reflevel");
        reference.monitorClicked();
        reference.playClicked();
        play (1.0);
        reference.calibratorSlider.setValue (85.0, juce::sendNotificationSync);
        reference.calibrateClicked();
        reference.playClicked();
        reference.monitorClicked();
        EXPECT_TRUE (ReferenceLevels::instance().micCalibrated.load());
        EXPECT_EQ (checkAndNext ("reflevel").first, State::good);
    }

    // Background noise: the sound meter reads the quiet car in dB SPL.
    {
        EXPECT_EQ (main->getCurrentKey(), "soundmeter");
        play (1.0);
        panel<SoundMeterPanel> ("soundmeter").timerCallback();
        const auto [state, verdict] = checkAndNext ("noise");
        EXPECT_EQ (state, State::good) << verdict.headline;
    }

    // Channels: the five that the car has.
    {
        auto& channels = panel<ChannelsPanel> ("channels");
        const std::set<juce::String> ids (std::begin (channelOnOutput), std::end (channelOnOutput));
        channels.setEnabledChannels (ids);
        EXPECT_EQ (channels.getEnabledChannels(), ids);
        EXPECT_EQ (checkAndNext ("channels").first, State::good);
    }

    // Crossovers, channel by channel with the panel's sliders.
    {
        auto& xover = panel<XoverPanel> ("xover");
        struct Corner { const char* key; double hp, lp; };
        for (const auto& c : { Corner { "fl_mw", 60, 2500 }, Corner { "fr_mw", 60, 2500 }, Corner { "fl_tw", 2500, 0 },
                               Corner { "sub_c", 0, 80 }, Corner { "rl_wf", 50, 2000 } })
        {
            xover.selectChannel (c.key);
            if (c.hp > 0)
                xover.hpfSlider.setValue (c.hp, juce::sendNotificationSync);
            if (c.lp > 0)
                xover.lpfSlider.setValue (c.lp, juce::sendNotificationSync);
        }
        EXPECT_EQ (xover.countChannelsWithCrossover(), numChannels);
        EXPECT_EQ (checkAndNext ("xover").first, State::good);
    }

    EXPECT_EQ (checkAndNext ("mic_near").first, State::notJudged);

    // Polarity: one sweep per channel; the reversed tweeter alone is named.
    const auto first = sweepAll();
    {
        const auto [state, verdict] = checkAndNext ("polarity");
        EXPECT_EQ (state, State::bad);
        EXPECT_TRUE (verdict.headline.startsWith (korean ("역상 1개, 판정 불가 0개"))) << verdict.headline;
        ASSERT_EQ (verdict.lines.size(), 1);
        EXPECT_TRUE (verdict.lines[0].startsWith (nameOf ("fl_tw")));
    }

    // Unit check: the swept distortion of the rubbing woofer.
    {
        EXPECT_EQ (main->getCurrentKey(), "distortion");
        auto& distortion = panel<DistortionPanel> ("distortion");
        distortion.lengthBox.setSelectedId (1, juce::dontSendNotification);
        distortion.levelBox.setSelectedId (3, juce::sendNotificationSync);
        distortion.outputBox.setSelectedId (2 + outputOf ("rl_wf"), juce::sendNotificationSync);
        distortion.startSweep();
        for (int i = 0; i < 5000 && distortion.recordingActive.load(); ++i)
            device().pump (4);
        ASSERT_TRUE (MessagePump::until ([&] { return ! distortion.measuring; }));
        ASSERT_TRUE (distortion.profile.valid);
        const auto [state, verdict] = checkAndNext ("unitcheck");
        EXPECT_EQ (state, State::bad) << verdict.headline;
        EXPECT_TRUE (verdict.headline.startsWith ("Rub & Buzz")) << verdict.headline;
    }

    EXPECT_EQ (checkAndNext ("mic_seat").first, State::notJudged);

    double shownDifference = 0.0;

    // Level match, first on the level-match panel: its pink noise played and stored for
    // each midwoofer in turn, with the left one as the reference, reads the right one up
    // by the 6 dB gain plus the energy the resonance adds to pink noise in its band.
    {
        EXPECT_EQ (main->getCurrentKey(), "levelmatch");
        auto& match = panel<LevelMatchPanel> ("levelmatch");
        match.seedNoise (2);
        const auto rowOf = [&match] (const char* key)
        {
            for (size_t i = 0; i < match.getRows().size(); ++i)
                if (match.getRows()[i].id == key)
                    return (int) i;
            ADD_FAILURE() << key;
            return 0;
        };
        for (const auto* key : { "fl_mw", "fr_mw" })
        {
            const auto& row = match.getRows()[(size_t) rowOf (key)];
            match.outputBox.setSelectedId (outputOf (key) + 2, juce::sendNotificationSync);
            row.playButton->triggerClick();
            MessagePump::flush();
            play (1.0);
            match.timerCallback();
            row.saveButton->triggerClick();
            MessagePump::flush();
        }
        match.getRows()[(size_t) rowOf ("fl_mw")].referenceButton->triggerClick();
        MessagePump::flush();
        match.stopActivity();

        // Pink noise has equal power per octave: the resonance's share, through the
        // midwoofer's band, integrated over log frequency.
        const auto low = RbjCookbook::butterworth (55.0, true, 48000.0), high = RbjCookbook::butterworth (4000.0, false, 48000.0);
        const auto resonance = RbjCookbook::peaking (bumpHz, bumpDb, 1.4, 48000.0);
        double plain = 0.0, boosted = 0.0;
        for (double hz = 20.0; hz < 20000.0; hz *= std::pow (2.0, 1.0 / 48.0))
        {
            const double band = std::norm (low.at (hz, 48000.0) * high.at (hz, 48000.0));
            plain += band;
            boosted += band * std::norm (resonance.at (hz, 48000.0));
        }
        const double expected = 6.0 + 10.0 * std::log10 (boosted / plain);
        const auto shown = match.differenceShown (rowOf ("fr_mw"));
        EXPECT_TRUE (shown.startsWithChar ('+')) << shown;
        EXPECT_NEAR (shown.getDoubleValue(), expected, 0.75) << shown;   // half a second of pink noise wanders
        shownDifference = shown.getDoubleValue();
    }

    // Level match, judged from the two levels the screen stored, in its numbers: the right
    // midwoofer is cut by the difference the screen shows; nothing else is named.
    {
        const auto [state, verdict] = checkAndNext ("levelmatch");
        EXPECT_EQ (state, State::warning) << verdict.headline;
        EXPECT_EQ (verdict.lines.size(), 3) << verdict.lines.joinIntoString (" | ");   // the reference, then the two
        const auto gainOf = [&verdict = verdict] (const char* key)
        {
            for (const auto& line : verdict.lines)
                if (line.startsWith (nameOf (key) + " : "))
                    return line.fromFirstOccurrenceOf (korean ("DSP 게인에 "), false, false).getFloatValue();
            ADD_FAILURE() << key;
            return 0.0f;
        };
        EXPECT_NEAR (gainOf ("fl_mw") - gainOf ("fr_mw"), shownDifference, 0.051);
        EXPECT_NEAR (first.level ("fr_mw") - first.level ("fl_mw"), 6.0f, 1.0f);
    }

    // Channel target: the resonance costs the right midwoofer points against its partner,
    // and its first correction is a cut at the resonance.
    {
        const auto [state, verdict] = checkAndNext ("chtarget");
        EXPECT_NE (state, State::notJudged);
        const auto lineOf = [&verdict = verdict] (const char* key)
        {
            return verdict.lines.joinIntoString ("\n").fromFirstOccurrenceOf (nameOf (key) + " : ", false, false)
                                                     .upToFirstOccurrenceOf ("\n", false, false);
        };
        EXPECT_TRUE (lineOf ("fr_mw").contains (korean ("먼저 160 Hz -"))) << lineOf ("fr_mw");
        EXPECT_LT (lineOf ("fr_mw").getIntValue() + 5, lineOf ("fl_mw").getIntValue());
    }

    // Time alignment: the subwoofer is the farthest, and the tweeter is told to wait the
    // 7.1 ms its 2.45 m head start is worth, to the DSP's 0.05 ms: the delays are path
    // arrivals, the filters' hold taken out.
    {
        const auto [state, verdict] = checkAndNext ("timealign");
        EXPECT_EQ (state, State::warning) << verdict.headline;
        ASSERT_FALSE (verdict.lines.isEmpty());
        EXPECT_TRUE (verdict.lines[0].contains (nameOf ("sub_c"))) << verdict.lines[0];
        const float headStartMs = (float) ((3.30 - 0.85) / car.speedOfSound * 1000.0);
        EXPECT_NEAR (first.arrivalSpread(), headStartMs, 0.05f);
    }

    EXPECT_EQ (checkAndNext ("chcenter").first, State::notJudged);
    EXPECT_EQ (checkAndNext ("xoversum").first, State::notJudged);
    // Left and right are judged on group averages, in which the loud rear-left woofer
    // makes up for the quiet front left: the pair itself is the assistant's to name.
    EXPECT_NE (checkAndNext ("leftright").first, State::notJudged);

    // The room: the acoustics panel measures the decay; its T30 is the cabin's 0.8 s.
    {
        auto& acoustics = panel<AcousticsPanel> ("acoustics");
        acoustics.fftCombo.setSelectedId (6, juce::sendNotificationSync);
        acoustics.windowCombo.setSelectedId (6, juce::sendNotificationSync);
        acoustics.seedNoise (1);
        acoustics.start();
        auto& tf = *acoustics.analyser;
        for (int done = 0, round = 0; done < 3 && round < 4000; ++round)
        {
            // Let the analyser's worker finish a frame before the next blocks.
            const auto before = tf.framesAnalysed.load();
            device().pump (16);
            for (int wait = 0; wait < 20000 && tf.framesAnalysed.load() == before && ! tf.hasNewResult.load(); ++wait)
                std::this_thread::sleep_for (std::chrono::microseconds (250));
            if (tf.hasNewResult.load())
            {
                if (++done == 3)
                    acoustics.tickCount = 14;
                acoustics.timerCallback();
            }
        }
        acoustics.stopActivity();
        const auto room = acoustics.getResult();
        ASSERT_TRUE (room.present);
        // Against the nominal decay: the cabin's own impulse, with its early reflections,
        // departs from it by up to 11 % (its band decays, measured from the true impulse).
        EXPECT_NEAR (room.t30Ms, car.t60Seconds * 1000.0, 0.15 * car.t60Seconds * 1000.0);
    }

    // The assistant, as the drawer shows it, names every fault: the channel and the kind.
    const auto findings = assistantFindings();
    {
        juce::StringArray ids;
        for (const auto& item : findings)
            ids.add (item.id + ": " + item.title);
        SCOPED_TRACE (ids.joinIntoString ("\n"));

        const auto* polarity = finding (findings, "polarity_inverted");
        ASSERT_NE (polarity, nullptr);
        EXPECT_TRUE (polarity->title.startsWith (nameOf ("fl_tw")));
        const auto* cancel = finding (findings, "xover_polarity");
        ASSERT_NE (cancel, nullptr);
        EXPECT_TRUE (cancel->title.startsWith (nameOf ("fl_mw") + korean ("와 ") + nameOf ("fl_tw")));

        const auto* late = finding (findings, "sub_late");
        ASSERT_NE (late, nullptr);
        EXPECT_TRUE (late->title.startsWith (nameOf ("sub_c")));

        const auto* level = finding (findings, "lr_level");
        ASSERT_NE (level, nullptr);
        EXPECT_TRUE (level->title.startsWith (nameOf ("fr_mw")));

        const auto* peak = finding (findings, "broad_peak");
        ASSERT_NE (peak, nullptr);
        EXPECT_TRUE (peak->title.startsWith (nameOf ("fr_mw")));
        const double peakHz = peak->title.fromFirstOccurrenceOf (nameOf ("fr_mw") + " ", false, false).getDoubleValue();
        EXPECT_NEAR (peakHz, bumpHz, 0.15 * bumpHz);

        EXPECT_NE (finding (findings, "reverb_long"), nullptr);

        const auto* rub = finding (findings, "rubbuzz");
        ASSERT_NE (rub, nullptr);
        EXPECT_EQ (rub->panelId, "distortion");
    }

    // EQ: the recommendation for the right midwoofer, applied to the live EQ.
    ASSERT_EQ (currentStep().id, "eq");
    {
        EXPECT_EQ (main->getCurrentKey(), "eq_recommend");
        auto& recommend = panel<EQRecommendPanel> ("eq_recommend");
        recommend.refreshChannels();
        int source = 0;
        for (size_t i = 0; i < recommend.sources.size(); ++i)
            if (recommend.sources[i].keys == juce::StringArray ("fr_mw"))
                source = (int) i + 1;
        ASSERT_GT (source, 0);
        recommend.channelBox.setSelectedId (source, juce::sendNotificationSync);
        recommend.compute();
        ASSERT_TRUE (recommend.hasResult);
        recommend.applyToLiveEq();
        EXPECT_EQ (checkAndNext ("eq").first, State::notJudged);
    }

    // Listening: the live EQ holds the right midwoofer's gains. They go into the car's
    // DSP with the polarity and delays of the time-alignment panel's DSP values and the
    // level the assistant gave.
    {
        EXPECT_EQ (main->getCurrentKey(), "liveeq");
        const auto eqs = panel<LiveEQPanel> ("liveeq").getChannelEqs();
        ASSERT_EQ (eqs.count ("fr_mw"), 1u);
        const auto& gains = eqs.at ("fr_mw");
        const auto& centres = isoThirdOctaveCentres();
        float cutNearBump = 0.0f;
        enter (outputOf ("fr_mw"), [&] (SimulatedCarScenario::OutputDsp& dsp)
        {
            for (size_t i = 0; i < gains.size(); ++i)
            {
                if (gains[i] != 0.0f)
                    dsp.eq.push_back ({ centres[i], gains[i], AudioEngine::liveEqQ });
                if (std::abs (std::log2 (centres[i] / bumpHz)) < 0.4)
                    cutNearBump = std::min (cutNearBump, gains[i]);
            }
        });
        EXPECT_LT (cutNearBump, -3.0f);

        const auto& sweep = panel<SweepPanel> ("sweep");
        ASSERT_EQ ((int) sweep.dspCard.rows.size(), numChannels);
        for (const auto& row : sweep.dspCard.rows)
        {
            juce::String key;
            for (const auto& [k, m] : first.byKey)
                if (m.name == row.name)
                    key = k;
            ASSERT_TRUE (key.isNotEmpty()) << row.name;
            // Changes to the DSP as it was measured: turned over, and added to.
            // The reference keeps its delay and is named as the reference ("유지 (기준)").
            const bool keep = row.delayText.startsWith (korean ("유지"));
            EXPECT_TRUE (keep || row.delayText.startsWith (korean ("현재 값에 +"))) << row.delayText;
            const bool turnOver = row.polarityText == korean ("반대로");
            const double change = keep ? 0.0 : row.delayText.fromFirstOccurrenceOf ("+", false, false).getDoubleValue();
            enter (outputOf (key), [&] (SimulatedCarScenario::OutputDsp& dsp)
            {
                dsp.inverted = dsp.inverted != turnOver;
                dsp.delayMs += change;
            });
        }
        for (int output = 0; output < numChannels; ++output)
            EXPECT_EQ (entered[output].inverted, output == outputOf ("fl_tw")) << output;
        EXPECT_EQ (entered[outputOf ("sub_c")].delayMs, 0.0);

        // The louder of the pair comes down by the difference the assistant named.
        const auto* level = finding (findings, "lr_level");
        ASSERT_NE (level, nullptr);
        const auto amount = level->title.fromFirstOccurrenceOf ("+", false, false).getDoubleValue();
        EXPECT_NEAR (amount, 6.0, 1.0);
        enter (outputOf ("fr_mw"), [&] (SimulatedCarScenario::OutputDsp& dsp) { dsp.gainDb = -amount; });

        EXPECT_EQ (checkAndNext ("listen").first, State::notJudged);
    }

    // Verification: the first pass becomes the baseline and every channel is measured again.
    ASSERT_EQ (currentStep().id, "verify");
    EXPECT_EQ (main->getCurrentKey(), "session");
    panel<SweepPanel> ("sweep").setBaselineFromCurrent();
    const auto last = sweepAll();

    for (const auto& [key, m] : last.byKey)
        EXPECT_TRUE (m.polarityPositive && m.polarityCertain) << key;
    EXPECT_LT (last.arrivalSpread(), 0.05f);
    EXPECT_LT (std::abs (last.level ("fr_mw") - last.level ("fl_mw")), 1.5f);
    EXPECT_GT (first.bumpHeight(), bumpDb - 1.5);
    EXPECT_LT (last.bumpHeight(), 2.0f);

    // The checks agree, and the assistant no longer reports what the DSP fixed; the rub
    // and the room are not the DSP's to fix.
    const auto context = main->buildAutoContext();
    EXPECT_EQ (context.session.baseline.size(), (size_t) numChannels);
    EXPECT_EQ (AutoFlow::evaluate (steps[(size_t) AutoFlow::indexOf ("polarity")], context).state, State::good);
    const auto timing = AutoFlow::evaluate (steps[(size_t) AutoFlow::indexOf ("timealign")], context);
    EXPECT_EQ (timing.state, State::good);
    // Measured through the delays just entered: every line keeps them, none asks for a value.
    for (const auto& line : timing.lines)
        EXPECT_TRUE (line.contains (korean ("유지")) && ! line.contains (korean ("입력"))) << line;
    const auto after = assistantFindings();
    for (const auto* fixed : { "polarity_inverted", "xover_polarity", "sub_late", "lr_arrival", "lr_level" })
        EXPECT_EQ (finding (after, fixed), nullptr) << fixed;
    const auto* peakAfter = finding (after, "broad_peak");
    EXPECT_TRUE (peakAfter == nullptr || ! peakAfter->title.startsWith (nameOf ("fr_mw")));
    EXPECT_NE (finding (after, "rubbuzz"), nullptr);
    EXPECT_NE (finding (after, "reverb_long"), nullptr);

    // The session record holds the run: both passes, the distortion and room results, and
    // the verdicts of the judged steps.
    {
        const auto record = main->buildSessionData();
        EXPECT_EQ (record.channels.size(), (size_t) numChannels);
        EXPECT_EQ (record.baseline.size(), (size_t) numChannels);
        EXPECT_TRUE (record.distortion.present);
        EXPECT_TRUE (record.acoustics.present);
        EXPECT_EQ (record.autoState.step, AutoFlow::indexOf ("verify"));
        const auto stateOf = [&record] (const char* id)
        {
            for (const auto& [step, state] : record.autoState.states)
                if (step == id)
                    return state;
            return -1;
        };
        EXPECT_EQ (stateOf ("polarity"), (int) State::bad);
        EXPECT_EQ (stateOf ("unitcheck"), (int) State::bad);
        EXPECT_EQ (stateOf ("timealign"), (int) State::warning);
        EXPECT_EQ (stateOf ("device"), (int) State::good);
    }

    // No verdict of the run, no verdict of any step on the measured car and no text on the
    // panels now showing their measurements carries more digits than its measurement has.
    {
        auto texts = shownVerdictTexts;
        for (const auto& step : steps)
        {
            const auto verdict = AutoFlow::evaluate (step, context);
            texts.add (verdict.headline);
            texts.addArray (verdict.lines);
        }
        std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
        {
            if (auto* label = dynamic_cast<juce::Label*> (&c))
                texts.add (label->getText());
            else if (auto* button = dynamic_cast<juce::Button*> (&c))
                texts.add (button->getButtonText());
            for (auto* child : c.getChildren())
                collect (*child);
        };
        for (const char* key : { "reflevel", "levelmatch", "lr_level", "sweep", "xover", "eq_recommend", "channel_target",
                                 "distortion", "acoustics", "soundmeter", "waterfall", "compare", "session" })
        {
            main->showPanel (key);
            if (auto* shown = main->panelAs<juce::Component> (key))
                collect (*shown);
        }
        for (const auto& text : texts)
        {
            if (text.contains (korean ("점 창")))   // the window's lowest frequency is exact: rate / length
                continue;
            EXPECT_TRUE (overPreciseNumbers (text).isEmpty()) << text << "\n  " << overPreciseNumbers (text).joinIntoString (", ");
        }
    }

    // Passing the last step finishes AUTO.
    main->advanceAutoStep();
    EXPECT_EQ (finished, 1);
    EXPECT_FALSE (main->autoMode);
}
