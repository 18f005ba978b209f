#include "app/MainComponent.h"
#include "engine/SimulatedCarDevice.h"
#include "model/ChannelCatalogue.h"
#include "model/DataFolder.h"
#include "panels/live/RTAPanel.h"
#include "panels/setup/DevicePanel.h"
#include "support/TempFolder.h"
#include "ui/WidgetTestSupport.h"

namespace
{
    juce::String korean (const char* text) { return juce::String::fromUTF8 (text); }

    /** The RTA on the program's own simulated car (manual clock) with a fresh data folder,
        as a person without hardware uses it: the head unit's pink noise is chosen in the
        virtual car's window, the RTA is started and stopped with its own buttons. */
    class RtaOnTheCar : public WidgetTest
    {
    protected:
        void SetUp() override
        {
            WidgetTest::SetUp();
            DataFolder::setOverride (dataFolder.folder);
            ChannelCatalogue::instance().load();
            main = std::make_unique<MainComponent> (PanelRegistry::create, [] (AudioEngine& engine)
            {
                engine.deviceManager.addAudioDeviceType (
                    std::make_unique<SimulatedCarDeviceType> (SimulatedCarDevice::Clock::manual));
                engine.deviceManager.setCurrentAudioDeviceType (SimulatedCarDeviceType::typeName, true);
            });
            main->setSize (1440, 900);

            // The virtual car's window stays open above the main window while the RTA runs.
            main->showPanel ("device");
            click (main->panelAs<DevicePanel> ("device")->virtualDspButton);
            ASSERT_NE (main->getVirtualDspWindow(), nullptr);
            main->showPanel ("rta");
            rta = main->panelAs<RTAPanel> ("rta");
            ASSERT_NE (rta, nullptr);
            ASSERT_TRUE (rta->isVisible());
        }

        void TearDown() override
        {
            main.reset();
            DataFolder::setOverride (previousFolder);
            ChannelCatalogue::instance().load();
            WidgetTest::TearDown();
        }

        SimulatedCarDevice& device()
        {
            return *dynamic_cast<SimulatedCarDevice*> (main->getEngine().deviceManager.getCurrentAudioDevice());
        }

        /** A click as the button takes it (posted), delivered. */
        static void click (juce::Button& button)
        {
            button.triggerClick();
            EXPECT_TRUE (MessagePump::flush());
        }

        /** The head unit's source box: 1 "끔", 2 "핑크노이즈". */
        void headUnit (int id)
        {
            auto* window = main->getVirtualDspWindow();
            ASSERT_NE (window, nullptr);
            window->getEditor().headUnitSourceBox.setSelectedId (id, juce::sendNotificationSync);
            EXPECT_EQ (device().getCabin().headUnitPlaying(), id == 2);
        }

        /** Audio for @p seconds with no analyser running. */
        void listen (double seconds) { device().pump ((int) (seconds * 48000.0 / 512.0)); }

        /** @p ticks of the RTA's 33 ms step, with the audio of each. */
        void ticks (int n)
        {
            for (int t = 0; t < n; ++t)
            {
                device().pump (3);
                rta->timerCallback();
            }
        }

        void startOrStop (bool running)
        {
            click (rta->startButton);
            ASSERT_EQ (rta->running, running);
        }

        bool advisesOnBackground() const { return rta->adviceText.startsWith (korean ("마이크에 배경 소음만 들려요")); }

        /** Nothing on the card, the gauges, the chart or the next step judges the curve. */
        void expectNoJudgement (const char* when)
        {
            SCOPED_TRACE (when);
            EXPECT_TRUE (rta->onlyBackground);
            EXPECT_FALSE (rta->deviation.has);
            EXPECT_FALSE (rta->deviationGauge.hasValue);
            EXPECT_FALSE (rta->chart.highlight.shown);
            const auto rows = rta->resultRows();
            EXPECT_EQ (rows.target, "--");
            EXPECT_EQ (rows.largest, "--");
            EXPECT_TRUE (rows.note.isEmpty());
            EXPECT_TRUE (advisesOnBackground()) << rta->adviceText;
            EXPECT_FALSE (rta->adviceButton.isVisible());
        }

        /** The curve is judged against the target, and the card, highlight and advice agree. */
        void expectJudgement (const char* when)
        {
            SCOPED_TRACE (when);
            EXPECT_FALSE (rta->onlyBackground);
            ASSERT_TRUE (rta->deviation.has);
            EXPECT_TRUE (rta->deviationGauge.hasValue);
            const auto rows = rta->resultRows();
            EXPECT_TRUE (rows.target.startsWith (korean ("평균 "))) << rows.target;
            EXPECT_EQ (rta->chart.highlight.shown, rta->deviation.significant);
            EXPECT_EQ (rows.largest != "--", rta->deviation.significant);
            EXPECT_FALSE (advisesOnBackground()) << rta->adviceText;
            EXPECT_TRUE (rta->adviceButton.isVisible());
        }

        /** The signal-to-noise gauge's number (-1 when cleared). */
        int snr() const { return rta->snrGauge.hasValue ? rta->snrGauge.text.getIntValue() : -1; }

        const juce::File previousFolder = DataFolder::get();
        TempFolder dataFolder;
        std::unique_ptr<MainComponent> main;
        RTAPanel* rta = nullptr;
    };
}

// The head unit's pink noise stands some 50 dB above the cabin's background whether it
// started before the run or during it: the run that began with the source playing compares
// it with the quiet the microphone heard before, not with its own quietest moment (the
// source itself). Once the source stops, only the background is heard and nothing is judged.
TEST_F (RtaOnTheCar, PinkNoiseFromTheHeadUnitIsNoBackgroundWhicheverStartedFirst)
{
    listen (1.5);
    headUnit (2);
    listen (2.0);
    startOrStop (true);
    ASSERT_FALSE (rta->targetCurve480.empty()) << "the target panel's curve";
    ticks (45);
    expectJudgement ("the head unit played before the run");
    EXPECT_GT (snr(), 40);
    writeGalleryImage (snapshot (*rta), "rta-source-first.png");

    headUnit (1);
    ticks (60);
    expectNoJudgement ("the head unit stopped during the run");
    EXPECT_GE (snr(), 0);
    EXPECT_LT (snr(), 10);
    startOrStop (false);
    expectNoJudgement ("after the run");
    EXPECT_EQ (snr(), -1) << "the live gauges leave with the run";

    startOrStop (true);
    ticks (45);
    expectNoJudgement ("a run with nothing playing");
    headUnit (2);
    ticks (45);
    expectJudgement ("the head unit started during the run");
    EXPECT_GT (snr(), 40);
    startOrStop (false);
    expectJudgement ("after the run, its result stays");
    writeGalleryImage (snapshot (*rta), "rta-source-second.png");
    headUnit (1);
}

// Nothing playing at all: the cabin's background alone, from the first run after start.
TEST_F (RtaOnTheCar, NothingPlayingIsOnlyBackground)
{
    listen (1.0);
    startOrStop (true);
    ticks (45);
    expectNoJudgement ("nothing playing");
    EXPECT_GE (snr(), 0);
    EXPECT_LT (snr(), 10);
    EXPECT_TRUE (rta->levelGauge.hasValue);
    writeGalleryImage (snapshot (*rta), "rta-nothing-playing.png");
    main->setSize (1100, 700);   // the smallest window: the advice still reads whole
    writeGalleryImage (snapshot (*rta), "rta-nothing-playing-small.png");
    startOrStop (false);
}

// A source playing before the microphone heard anything quieter (here from the moment the
// device opened) cannot be told from the background: the advice asks for a short pause,
// and after it the same source is judged.
TEST_F (RtaOnTheCar, ASourceHeardFromTheStartIsToldApartOncePausedAsAdvised)
{
    headUnit (2);
    startOrStop (true);
    ticks (45);
    expectNoJudgement ("nothing quieter heard yet");
    EXPECT_TRUE (rta->adviceText.contains (korean ("잠시 껐다 켜서"))) << rta->adviceText;

    headUnit (1);
    ticks (30);
    headUnit (2);
    ticks (45);
    expectJudgement ("after the pause the advice asked for");
    startOrStop (false);
    headUnit (1);
}

// A new run and the other mode start without the previous run's results: no card values,
// gauge, highlight or advice left from it.
TEST_F (RtaOnTheCar, ANewRunOrModeClearsThePreviousResults)
{
    listen (1.0);
    headUnit (2);
    listen (1.0);
    startOrStop (true);
    ticks (45);
    startOrStop (false);
    ASSERT_TRUE (rta->deviation.has) << "the run's result stays after it stops";

    // The analyser holds no audio newer than the start, so a tick of the panel's own timer
    // while a loaded machine handles the click finds nothing to bring back.
    main->getEngine().inputAnalyser->reset();
    startOrStop (true);
    EXPECT_FALSE (rta->deviation.has);
    EXPECT_FALSE (rta->onlyBackground);
    EXPECT_FALSE (rta->chart.highlight.shown);
    EXPECT_TRUE (rta->levelHistory.values.empty());
    EXPECT_TRUE (rta->displayCurve.empty());
    EXPECT_EQ (rta->resultRows().target, "--");
    EXPECT_EQ (rta->resultRows().largest, "--");
    EXPECT_FALSE (rta->deviationGauge.hasValue);
    ticks (45);
    startOrStop (false);
    ASSERT_TRUE (rta->deviation.has);

    rta->modeBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FALSE (rta->deviation.has);
    EXPECT_TRUE (rta->levelHistory.values.empty());
    EXPECT_EQ (rta->resultRows().target, "--");
    EXPECT_EQ (rta->resultRows().largest, "--");
    EXPECT_FALSE (rta->deviationGauge.hasValue);
    EXPECT_FALSE (rta->adviceButton.isVisible());

    rta->modeBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_TRUE (rta->displayCurve.empty());
    EXPECT_TRUE (rta->adviceText.startsWith (korean ("측정 시작을 누르면"))) << rta->adviceText;
    headUnit (1);
}
