#include "app/MainComponent.h"
#include "engine/SimulatedCarDevice.h"
#include "guide/auto/AutoChecks.h"
#include "guide/auto/AutoFlow.h"
#include "model/ChannelCatalogue.h"
#include "model/DataFolder.h"
#include "panels/setup/DevicePanel.h"
#include "panels/setup/LevelMatchPanel.h"
#include "panels/setup/ReferenceLevelPanel.h"
#include "panels/setup/VirtualCarDspWindow.h"
#include "ui/WidgetTestSupport.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace
{
    using State = AutoFlow::Verdict::State;

    juce::String korean (const char* text) { return juce::String::fromUTF8 (text); }

    /** The workbench on a fresh data folder with the program's own simulated car (manual
        clock), driven through what a person clicks, chooses and types: the level screens. */
    class FirstUseLevels : public WidgetTest
    {
    protected:
        void SetUp() override
        {
            WidgetTest::SetUp();
            previousFolder = DataFolder::get();
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("sorvex-firstuse", "", false);
            ASSERT_TRUE (folder.createDirectory());
            DataFolder::setOverride (folder);
            ChannelCatalogue::instance().load();

            main = std::make_unique<MainComponent> (PanelRegistry::create, [] (AudioEngine& engine)
            {
                engine.deviceManager.addAudioDeviceType (
                    std::make_unique<SimulatedCarDeviceType> (SimulatedCarDevice::Clock::manual));
                engine.deviceManager.setCurrentAudioDeviceType (SimulatedCarDeviceType::typeName, true);
            });
            main->openAutoGuide = [this] (const AutoFlow::Step& step, int, int, AutoFlow::Verdict verdict,
                                          std::function<void()>, std::function<void()>, std::function<void()>)
            {
                guides.push_back ({ step.id, std::move (verdict) });
            };
            main->showAutoFinished = [] {};
        }

        void TearDown() override
        {
            main.reset();
            DataFolder::setOverride (previousFolder);
            ChannelCatalogue::instance().load();
            folder.deleteRecursively();
            WidgetTest::TearDown();
        }

        SimulatedCarDevice& device()
        {
            return *dynamic_cast<SimulatedCarDevice*> (main->getEngine().deviceManager.getCurrentAudioDevice());
        }

        static void dispatch (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

        /** A click as the button takes it (posted), waited for until it has been handled. */
        static void click (juce::Button& button)
        {
            button.triggerClick();
            auto handled = std::make_shared<bool> (false);
            juce::MessageManager::callAsync ([handled] { *handled = true; });
            for (int i = 0; i < 20000 && ! *handled; ++i)
                dispatch (1);
            EXPECT_TRUE (*handled);
        }

        /** The car's audio for about @p seconds, in whole blocks. */
        void play (double seconds)
        {
            device().pump ((int) std::ceil (seconds * device().getCurrentSampleRate() / device().getCurrentBufferSizeSamples()));
        }

        VirtualCarDspEditor& dspWindow()
        {
            auto* window = main->getVirtualDspWindow();
            EXPECT_NE (window, nullptr);
            EXPECT_TRUE (window != nullptr && window->isVisible());
            return window->getEditor();
        }

        LevelMatchPanel& levelMatch() { return *main->panelAs<LevelMatchPanel> ("levelmatch"); }

        /** Every row of the level-match screen measured as a person does it: the
            microphone started and left a moment on the quiet car; the virtual DSP opened
            from the screen's own button; per row its speaker alone on ("이것만"), "재생",
            the noise left on until the row reads "안정됨", "저장"; at the end the noise
            stopped and every speaker on again ("전체 켜기"). Returns the stored levels. */
        std::map<juce::String, float> measureLevels()
        {
            std::map<juce::String, float> stored;
            auto& panel = levelMatch();
            if (! panel.isMicRunning())
            {
                click (panel.micButton);
                for (int tick = 0; tick < 8; ++tick)
                {
                    play (0.1);
                    panel.timerCallback();
                }
                EXPECT_TRUE (panel.isBackgroundKnown());
            }
            EXPECT_TRUE (panel.virtualDspButton.isVisible());
            click (panel.virtualDspButton);
            auto& editor = dspWindow();
            for (int i = 0; i < (int) panel.getRows().size(); ++i)
            {
                const auto& row = panel.getRows()[(size_t) i];
                auto* speaker = editor.rowFor (row.id);
                if (speaker == nullptr)
                {
                    ADD_FAILURE() << row.id;
                    continue;
                }
                click (speaker->soloButton);
                if (panel.getPlayingIndex() != i)
                    click (*row.playButton);
                for (int tick = 0; tick < 200 && panel.averagingShown (i) != korean ("안정됨"); ++tick)
                {
                    play (0.1);
                    panel.timerCallback();
                }
                EXPECT_EQ (panel.averagingShown (i), korean ("안정됨")) << row.id;
                EXPECT_GE (row.averagedSeconds, LevelMatchPanel::settledSeconds) << row.id;
                const float shown = row.currentDb;
                click (*row.saveButton);
                EXPECT_TRUE (row.saved) << row.id;
                EXPECT_EQ (row.savedDb, shown) << "what the row showed is what it stored";
                stored[row.id] = row.savedDb;
            }
            if (panel.getPlayingIndex() >= 0)
                click (*panel.getRows()[(size_t) panel.getPlayingIndex()].playButton);
            EXPECT_EQ (panel.getPlayingIndex(), -1);
            click (editor.allOnButton);
            return stored;
        }

        /** AUTO's "확인하고 다음" on the current step, and the verdict its guide shows. */
        AutoFlow::Verdict checkStep (const juce::String& id)
        {
            guides.clear();
            click (main->getAutoBar()->nextButton);
            for (const auto& guide : guides)
                if (guide.stepId == id && guide.verdict.state != State::notJudged)
                    return guide.verdict;
            ADD_FAILURE() << "no verdict for " << id;
            return {};
        }

        static float spreadOf (const std::map<juce::String, float>& levels)
        {
            const auto [lo, hi] = std::minmax_element (levels.begin(), levels.end(),
                                                       [] (const auto& a, const auto& b) { return a.second < b.second; });
            return hi->second - lo->second;
        }

        juce::File folder, previousFolder;
        std::unique_ptr<MainComponent> main;
        struct Guide { juce::String stepId; AutoFlow::Verdict verdict; };
        std::vector<Guide> guides;
    };
}

// AUTO's level step on the default car, done as a person does it: the virtual DSP opened
// from the level screen, each speaker alone played until its row has settled and stored,
// the verdict's gains added to the DSP's gains, everything measured again. The step ends
// green, whatever the noise happened to be: a stored level is an average over seconds, not
// a half-second reading of a subwoofer that wanders by a dB.
TEST_F (FirstUseLevels, LevelStepEndsGreenWhenItsAdviceIsFollowed)
{
    main->startAutoMode (AutoFlow::indexOf ("levelmatch"));
    ASSERT_EQ (main->getCurrentKey(), "levelmatch");
    ASSERT_EQ (levelMatch().getRows().size(), (size_t) SimulatedCarScenario::numOutputs);

    const auto before = measureLevels();
    ASSERT_EQ (before.size(), (size_t) SimulatedCarScenario::numOutputs);
    const auto advice = checkStep ("levelmatch");
    EXPECT_EQ (advice.state, State::warning) << advice.headline;

    // "<name> : 현재 DSP 게인에 -3.2 dB   (화면 …)" or "<name> : 그대로 (기준)", one line per
    // channel: the quietest stored channel stays, every other comes down to it.
    const float quietest = std::min_element (before.begin(), before.end(),
                                             [] (const auto& a, const auto& b) { return a.second < b.second; })->second;
    int entered = 0;
    for (const auto& line : advice.lines)
        for (const auto& [key, db] : before)
            if (line.startsWith (channelDisplayName (key, {}) + " : "))
            {
                const bool keep = line.contains (korean ("그대로 (기준)"));
                const double gain = keep ? 0.0 : line.fromFirstOccurrenceOf (korean ("DSP 게인에 "), false, false).getDoubleValue();
                EXPECT_EQ (keep, std::abs (db - quietest) < 0.3f) << line;
                EXPECT_NEAR (gain, quietest - db, 0.051) << line;

                // Added to the gain the DSP holds, as the line says, within what it takes.
                auto* row = dspWindow().rowFor (key);
                ASSERT_NE (row, nullptr) << key;
                const double typed = row->gainSlider.getValue() + gain;
                EXPECT_GE (typed, row->gainSlider.getMinimum()) << key;
                EXPECT_LE (typed, row->gainSlider.getMaximum()) << key;
                row->gainSlider.setValue (typed, juce::sendNotificationSync);
                EXPECT_NEAR (device().getOutputDsp (row->speaker).gainDb, typed, 0.001) << key;
                ++entered;
            }
    EXPECT_EQ (entered, (int) before.size()) << advice.lines.joinIntoString ("\n");

    const auto after = measureLevels();
    const auto verdict = checkStep ("levelmatch");
    EXPECT_EQ (verdict.state, State::good) << verdict.headline << "\n" << verdict.lines.joinIntoString ("\n");
    EXPECT_LE (spreadOf (after), AutoFlow::Checks::matchedLevelDb);
    EXPECT_LT (spreadOf (after), spreadOf (before));
}

// The reference-level screen's advice on the input gain, typed into the virtual DSP's input
// gain (the interface's preamp), brings the input to the target within the screen's own
// tolerance, from above and from below, and the screen then says it is reached.
TEST_F (FirstUseLevels, InputGainAdviceReachesTheTarget)
{
    auto* devicePanel = main->panelAs<DevicePanel> ("device");
    ASSERT_NE (devicePanel, nullptr);
    click (devicePanel->virtualDspButton);
    auto& gainSlider = dspWindow().inputGainSlider;

    main->showPanel ("reflevel");
    auto* panel = main->panelAs<ReferenceLevelPanel> ("reflevel");
    ASSERT_NE (panel, nullptr);
    click (panel->monitorButton);
    click (panel->playButton);
    ASSERT_TRUE (panel->isReferencePlaying());
    const auto read = [&]
    {
        play (1.0);
        panel->timerCallback();
        return panel->inputHintLabel.getText();
    };
    read();
    const float start = panel->inputLevelDb();
    ASSERT_GT (start, -70.0f);

    // Down first: at the default reference the car's input peaks within a few dB of full scale.
    for (const float away : { -9.0f, 6.0f })
    {
        panel->inputTargetSlider.setValue (std::round (2.0f * (panel->inputLevelDb() + away)) / 2.0f, juce::sendNotificationSync);
        const float target = (float) panel->inputTargetSlider.getValue();
        const auto advice = read();
        const auto raise = korean (" dB 올리세요."), lower = korean (" dB 낮추세요.");
        ASSERT_TRUE (advice.startsWith (korean ("목표 입력 레벨이 되도록 입력 게인을 "))) << advice;
        ASSERT_TRUE (advice.endsWith (away > 0.0f ? raise : lower)) << advice;
        const double change = advice.fromFirstOccurrenceOf (korean ("입력 게인을 "), false, false).getDoubleValue();
        EXPECT_NEAR (change, std::abs (target - panel->inputLevelDb()), 0.051);

        gainSlider.setValue (gainSlider.getValue() + (away > 0.0f ? change : -change), juce::sendNotificationSync);
        EXPECT_EQ (read(), korean ("입력 레벨이 목표에 맞습니다.")) << "target " << target << ", level " << panel->inputLevelDb();
        EXPECT_LE (std::abs (panel->inputLevelDb() - target), 1.5f);
        EXPECT_FALSE (panel->isClipped());
    }
    click (panel->playButton);
}
