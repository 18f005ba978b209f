/*
 * Drives the reference-level panel on an engine whose audio device is a simulated car, and checks
 * its sound, meter, texts, stored settings and layout. A typical test clicks buttons or moves
 * sliders, pumps audio blocks through the device by hand, and then compares the panel with the
 * recorded output and microphone signals. Blocks must be pumped before a level is read, because
 * the meter averages over half a second, and timerCallback is called directly to refresh the
 * labels. Settings are checked twice over: in the shared store and in a fresh copy loaded from
 * disk. The advice texts and the layout arithmetic are tested as plain functions with chosen
 * numbers.
 */
#include "LevelTestSupport.h"
#include "support/MessagePump.h"
#include "SetupTestSupport.h"

#include "engine/PinkNoise.h"
#include "model/DataFolder.h"
#include "model/MicCalibration.h"
#include "model/ReferenceLevels.h"
#include "panels/setup/ReferenceLevelPanel.h"
#include "app/MainLayout.h"
#include "panels/setup/ReferenceLevelTexts.h"

namespace
{
    // The Korean literals are UTF-8, and juce::String's plain const char* constructor expects
    // ASCII, so expected texts with Korean in them have to pass through here.
    juce::String k (const char* utf8) { return juce::String::fromUTF8 (utf8); }

    /** The reference-level store and the microphone calibration are process-wide: each
        test starts from and leaves the defaults. */
    class ReferenceLevelPanelTest : public SetupPanelTest
    {
    protected:
        // The base fixture goes first and the level defaults second; TearDown runs the same steps
        // in reverse, so the defaults are saved while the base fixture's state is still in place.
        void SetUp() override
        {
            SetupPanelTest::SetUp();
            restoreDefaults();
        }

        void TearDown() override
        {
            restoreDefaults();
            SetupPanelTest::TearDown();
        }

        // Resetting alone changes only the store in memory. The save puts the defaults in the
        // settings file too, so that reread() in the next test does not pick up values left by
        // this one.
        static void restoreDefaults()
        {
            auto& levels = ReferenceLevels::instance();
            levels.resetDefaults();
            levels.save();
            MicCalibration::instance().clear();
        }

        /** The store as the next start reads it from its settings file. */
        static std::unique_ptr<ReferenceLevels> reread()
        {
            // A second object built from the file, not the shared instance: a value that was
            // changed in memory but never saved fails the expectation.
            return std::make_unique<ReferenceLevels> (DataFolder::settingsFile (ReferenceLevels::settingsName));
        }

        // Writes a calibration file into the data folder and notes it for deletion. A second call
        // with the same name replaces the text.
        juce::File calFile (const juce::String& name, const char* text)
        {
            auto file = DataFolder::get().getChildFile (name);
            file.replaceWithText (juce::String::fromUTF8 (text));
            written.add (file);
            return file;
        }

        // GoogleTest destroys the fixture after TearDown, so the files still exist while the
        // calibration is being cleared and go only after that.
        ~ReferenceLevelPanelTest() override
        {
            for (auto& f : written)
                f.deleteFile();
        }

        juce::Array<juce::File> written;
    };

    /** A click as the user makes it: the button toggles itself, then its handler runs. */
    void click (juce::Button& button)
    {
        // triggerClick only posts a message. Without the flush the expectations after a click
        // would run before the button's handler had.
        button.triggerClick();
        MessagePump::flush();
    }

    /** One second of the car: the meter's 0.5 s window is full of what plays now. */
    void runOneSecond (EngineOnCar& car) { car.device().pump (94); }

    // 376 blocks are four times the 94 of one second. Reading the last 144000 samples, three
    // seconds at 48 kHz, then skips the first second, in which the previous level or the start-up
    // may still be heard.
    void runFourSeconds (EngineOnCar& car) { car.device().pump (376); }
}

TEST_F (ReferenceLevelPanelTest, ReferenceNoisePlaysAtItsLevelAndTheMeterReadsTheMicrophone)
{
    // Only output 1 reaches the microphone, 6 dB down.
    EngineOnCar car (oneSpeaker (48, false, -6.0));
    // Declared after the car, so it is destroyed first: the panel is built on car.engine and must
    // not outlive it.
    ReferenceLevelPanel panel (car.engine);
    panel.setSize (1440, 900);
    // Both flags start as true so that the test can tell the two steps apart: playing has to
    // switch them off, and stopActivity has to bring them back.
    car.engine.liveEqEnabled.store (true);
    car.engine.crossoverEnabled.store (true);

    click (panel.playButton);
    ASSERT_TRUE (panel.isReferencePlaying());
    EXPECT_TRUE (panel.isAudioActive()) << "the meter runs while the reference plays";
    EXPECT_TRUE (panel.playButton.getToggleState());
    EXPECT_FALSE (car.engine.liveEqEnabled.load());
    EXPECT_FALSE (car.engine.crossoverEnabled.load());
    // The generator has its own RMS level, so the gain is only the distance from there to the
    // wanted level. If the noise measured -14 dBFS, a target of -20 would need -6 dB, a factor of
    // about 0.501.
    EXPECT_NEAR (car.engine.outputGain.load(), std::pow (10.0, (-20.0 - pinkNoiseReferenceRmsDb()) / 20.0), 1e-5);

    // Pink noise wanders by tenths of a dB even over seconds (and the generator's own
    // level is an estimate over two): the output is read over three seconds, loosely;
    // the speaker's 6 dB is exact, the same noise on both inputs.
    runFourSeconds (car);
    EXPECT_NEAR (tailRmsDb (car.recorder.loopback, 144000), -20.0, 0.75) << "the output itself";
    EXPECT_NEAR (tailRmsDb (car.recorder.mic, 144000) - tailRmsDb (car.recorder.loopback, 144000), -6.0, 0.1);
    // 24000 samples are half a second at 48 kHz, the same stretch the meter averages, so this
    // comparison can be much tighter than the one with the nominal level.
    EXPECT_NEAR (panel.inputLevelDb(), tailRmsDb (car.recorder.mic, 24000), 0.05) << "the meter's last half second";
    panel.timerCallback();
    EXPECT_TRUE (panel.referenceStatusLabel.getText().startsWith (k ("핑크노이즈 재생 중: -20.0 dBFS.\n")));

    // The playing level follows the slider at once; the store keeps it.
    panel.outputRefSlider.setValue (-30.0, juce::sendNotificationSync);
    // Checked before any further block is pumped: the slider's handler itself sets the gain, and
    // the audio need not run for it.
    EXPECT_NEAR (car.engine.outputGain.load(), std::pow (10.0, (-30.0 - pinkNoiseReferenceRmsDb()) / 20.0), 1e-6);
    EXPECT_FLOAT_EQ (reread()->outputRefDBFS.load(), -30.0f);
    runFourSeconds (car);
    EXPECT_NEAR (tailRmsDb (car.recorder.loopback, 144000), -30.0, 0.75);
    EXPECT_NEAR (tailRmsDb (car.recorder.mic, 144000) - tailRmsDb (car.recorder.loopback, 144000), -6.0, 0.1);
    EXPECT_NEAR (panel.inputLevelDb(), tailRmsDb (car.recorder.mic, 24000), 0.05);

    // Leaving the panel stops the noise, restores the engine's flags and the meter.
    panel.stopActivity();
    EXPECT_FALSE (car.engine.outputEnabled.load());
    EXPECT_TRUE (car.engine.liveEqEnabled.load());
    EXPECT_TRUE (car.engine.crossoverEnabled.load());
    EXPECT_FALSE (panel.isAudioActive());
    EXPECT_FALSE (panel.playButton.getToggleState());
    EXPECT_EQ (panel.playButton.getButtonText(), k ("기준 신호 재생"));
    // The meter falls back to its floor of -120 dBFS when the audio stops, instead of keeping the
    // last reading.
    EXPECT_FLOAT_EQ (panel.inputLevelDb(), -120.0f);
    // Dropping the earlier recording leaves only samples made after the stop. Pure silence gives
    // -300 dB in tailRmsDb, because of the 1e-30 under its logarithm, so -150 leaves ample room.
    car.recorder.clear();
    runOneSecond (car);
    EXPECT_LT (tailRmsDb (car.recorder.loopback, 24000), -150.0);
}

TEST_F (ReferenceLevelPanelTest, CalibratorToneSetsTheOffsetAndTooWeakAnInputIsRefused)
{
    // The offset is what must be added to a dBFS reading to get dB SPL: calibrator level minus
    // reading.
    EngineOnCar car (oneSpeaker (48));
    ReferenceLevelPanel panel (car.engine);
    std::vector<std::pair<float, bool>> notified;
    panel.onCalibrationChanged = [&] (float offset, bool calibrated) { notified.emplace_back (offset, calibrated); };

    // Without the audio running nothing can be read.
    click (panel.calibrateButton);
    EXPECT_EQ (panel.footerLabel.getText(), k ("보정 전에 마이크 모니터를 켜세요."));

    // The tone plays through the device manager beside the engine. The manager keeps only a
    // pointer to it, and the tone is destroyed before the car, so it has to be removed again
    // before the test ends.
    ToneOnFirstOutput weak (-85.0);
    car.engine.deviceManager.addAudioCallback (&weak);
    click (panel.monitorButton);
    EXPECT_TRUE (panel.monitorButton.getToggleState());
    EXPECT_EQ (panel.monitorButton.getButtonText(), k ("마이크 모니터 중지"));
    runOneSecond (car);
    click (panel.calibrateButton);
    EXPECT_EQ (panel.footerLabel.getText(), k ("입력이 너무 작아 보정할 수 없습니다 -- 마이크와 게인을 확인하세요."));
    // A refused calibration changes nothing: the store, the file and the listener are all left as
    // they were.
    EXPECT_FALSE (ReferenceLevels::instance().micCalibrated.load());
    EXPECT_FALSE (reread()->micCalibrated.load());
    EXPECT_TRUE (notified.empty());
    car.engine.deviceManager.removeAudioCallback (&weak);

    // A 94 dB SPL calibrator that the interface reads at -30 dBFS.
    ToneOnFirstOutput calibrator (-30.0);
    car.engine.deviceManager.addAudioCallback (&calibrator);
    // A full second replaces the weak tone in the half-second window; calibrating earlier would
    // average both tones.
    runOneSecond (car);
    click (panel.calibrateButton);
    car.engine.deviceManager.removeAudioCallback (&calibrator);

    const auto stored = reread();
    EXPECT_TRUE (stored->micCalibrated.load());
    // 94 dB SPL - (-30 dBFS) = 124 dB.
    EXPECT_NEAR (stored->micCalOffset.load(), 124.0f, 0.1f);
    ASSERT_EQ (notified.size(), 1u);
    EXPECT_NEAR (notified[0].first, 124.0f, 0.1f);
    EXPECT_TRUE (notified[0].second);
    EXPECT_EQ (panel.calibrationLabel.getText(), k ("보정됨:   오프셋 +124.0 dB      0 dBFS = 124.0 dB SPL"));
    EXPECT_EQ (panel.footerLabel.getText(), k ("마이크를 94.0 dB SPL 기준으로 보정했습니다."));

    // The live line now shows dB SPL: the calibrator's own level while it is held on.
    panel.timerCallback();
    // The tone is already removed, but no block has been pumped since, so the meter still holds
    // it. 124 - 30 gives 94 dB SPL, and the offset's tolerance of 0.1 dB may move the printed
    // digit by one either way.
    EXPECT_TRUE (panel.inputLevelLabel.getText().contains ("=  94.0 dB SPL")
                 || panel.inputLevelLabel.getText().contains ("=  93.9 dB SPL")
                 || panel.inputLevelLabel.getText().contains ("=  94.1 dB SPL")) << panel.inputLevelLabel.getText();

    click (panel.clearButton);
    EXPECT_FALSE (reread()->micCalibrated.load());
    // Clearing also sets the offset back to 0, so an old value cannot come back with the next
    // start.
    EXPECT_FLOAT_EQ (reread()->micCalOffset.load(), 0.0f);
    ASSERT_EQ (notified.size(), 2u);
    EXPECT_EQ (notified[1], std::make_pair (0.0f, false));
    EXPECT_EQ (panel.calibrationLabel.getText(), k ("보정 안 됨 -- SPL 값이 dBFS 원값으로 표시됩니다."));
    EXPECT_EQ (panel.footerLabel.getText(), k ("마이크 보정을 지웠습니다 -- 다시 dBFS 원값으로 표시됩니다."));
}

TEST_F (ReferenceLevelPanelTest, ClippingHoldsUntilTheAudioStopsAndThePeakFallsPerBlock)
{
    EngineOnCar car (oneSpeaker (48));
    ReferenceLevelPanel panel (car.engine);
    {
        // The argument is an RMS level, and a sine peaks at the square root of 2 above it: 1.41421
        // x 10^(-3/20) is about 1.001, just past full scale.
        ToneOnFirstOutput fullScale (-3.0);   // peaks at 1.0
        car.engine.deviceManager.addAudioCallback (&fullScale);
        click (panel.monitorButton);
        car.device().pump (20);
        // Must come before the closing brace, which destroys the tone while the device manager
        // would still be calling it.
        car.engine.deviceManager.removeAudioCallback (&fullScale);
    }
    car.device().pump (4);   // the tone's tail through the cabin's latency
    EXPECT_TRUE (panel.isClipped());
    const float peak = panel.peakHold();
    car.device().pump (10);
    // Ten blocks at 0.5 dB each make 5 dB. The fall is counted in blocks, not in time on the
    // clock, so the pumped number decides the result exactly.
    EXPECT_NEAR (panel.peakHold(), peak - 5.0f, 1e-3f) << "0.5 dB per silent block";

    panel.timerCallback();
    EXPECT_TRUE (panel.inputLevelLabel.getText().endsWith (k ("    클리핑"))) << "the flag stays after the tone";
    EXPECT_EQ (panel.inputLevelLabel.findColour (juce::Label::textColourId), juce::Colour (0xffff5d6c));

    click (panel.monitorButton);
    // Stopping the monitor is what clears the clipping flag. The restart below, on a silent input,
    // shows that it does not return by itself.
    EXPECT_FALSE (panel.isClipped());
    EXPECT_EQ (panel.inputLevelLabel.getText(), k ("입력: -- dBFS   (모니터 꺼짐)"));
    click (panel.monitorButton);
    car.device().pump (10);
    EXPECT_FALSE (panel.isClipped());
}

TEST_F (ReferenceLevelPanelTest, CalibratorChoiceAndResetKeepTheStoreInStep)
{
    EngineOnCar car (oneSpeaker (48));
    ReferenceLevelPanel panel (car.engine);
    // Set away from 0 beforehand, so that the check after the reset can tell a kept channel from a
    // default one.
    ReferenceLevels::instance().micInputChannel.store (1);
    int notifications = 0;
    panel.onCalibrationChanged = [&] (float, bool) { ++notifications; };

    // The synchronous notification runs the panel's handler before the call returns, so unlike a
    // button click it needs no message flush.
    panel.calibratorBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (panel.calibratorSlider.getValue(), 114.0);
    EXPECT_FLOAT_EQ (reread()->micRefSPL.load(), 114.0f);

    // "직접 입력" keeps the level; typing 94 selects the 94 dB item again.
    panel.calibratorBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (panel.calibratorSlider.getValue(), 114.0);
    panel.calibratorSlider.setValue (101.5, juce::sendNotificationSync);
    // 101.5 matches neither fixed calibrator level, so the free-entry item stays selected.
    EXPECT_EQ (panel.calibratorBox.getSelectedId(), 3);
    panel.calibratorSlider.setValue (94.0, juce::sendNotificationSync);
    EXPECT_EQ (panel.calibratorBox.getSelectedId(), 1);

    // All four levels are moved off their defaults (-20, 85, -18 and 94) first; otherwise an
    // expectation below could hold without the reset doing anything.
    panel.outputRefSlider.setValue (-8.0, juce::sendNotificationSync);
    panel.targetSplSlider.setValue (90.0, juce::sendNotificationSync);
    panel.inputTargetSlider.setValue (-10.0, juce::sendNotificationSync);
    panel.calibratorSlider.setValue (114.0, juce::sendNotificationSync);
    click (panel.resetButton);

    const auto stored = reread();
    EXPECT_FLOAT_EQ (stored->outputRefDBFS.load(), -20.0f);
    EXPECT_FLOAT_EQ (stored->targetSPL.load(), 85.0f);
    EXPECT_FLOAT_EQ (stored->micRefSPL.load(), 94.0f);
    EXPECT_FLOAT_EQ (stored->inputTargetDBFS.load(), -18.0f);
    EXPECT_FALSE (stored->micCalibrated.load());
    EXPECT_EQ (stored->micInputChannel.load(), 1) << "the microphone channel is not a level default";
    EXPECT_DOUBLE_EQ (panel.outputRefSlider.getValue(), -20.0);
    EXPECT_EQ (panel.calibratorBox.getSelectedId(), 1);
    // Only the reset reports a calibration change. Choosing a calibrator or moving the sliders
    // above did not.
    EXPECT_EQ (notifications, 1);
    EXPECT_EQ (panel.footerLabel.getText(), k ("기본값으로 되돌렸습니다."));
    // The store is shared by the whole process, so the channel is put back by hand for the tests
    // that follow; TearDown then saves it.
    ReferenceLevels::instance().micInputChannel.store (0);
}

TEST_F (ReferenceLevelPanelTest, CalibrationFileRow)
{
    EngineOnCar car (oneSpeaker (48));
    ReferenceLevelPanel panel (car.engine);
    const auto none = k ("없음 -- 마이크 자체의 주파수 특성이 측정값에 그대로 섞입니다.");
    EXPECT_EQ (panel.calFileStatusLabel.getText(), none);
    EXPECT_FALSE (panel.removeFileButton.isEnabled());

    // A sensitivity header followed by four pairs of frequency and dB. The status line shows the
    // sensitivity with three decimals, hence -0.620 for -0.62.
    panel.fileChosen (calFile ("umik.txt", "*Sens Factor =-0.62dB\n20 1\n200 0\n2000 0\n20000 -2\n"));
    EXPECT_EQ (panel.footerLabel.getText(), k ("마이크 보정 파일을 적용했습니다: umik.txt"));
    // The middle part comes from MicCalibration itself, so this fixes how the row is put together
    // and not the wording of the summary.
    const auto loaded = k ("umik.txt   ") + MicCalibration::instance().getSummary() + k ("  ·  감도 -0.620 dB");
    EXPECT_EQ (panel.calFileStatusLabel.getText(), loaded);
    EXPECT_TRUE (panel.removeFileButton.isEnabled());
    EXPECT_EQ (ReferenceLevels::instance().getMicCalPath(), DataFolder::get().getChildFile ("umik.txt").getFullPathName());

    // A damaged file: the reader's message, the loaded file stays; a cancelled chooser does nothing.
    panel.fileChosen (calFile ("broken.cal", "not a calibration\n"));
    EXPECT_EQ (panel.footerLabel.getText(),
               k ("보정 데이터를 읽지 못했습니다. '주파수  dB' 두 열로 된 마이크 보정 파일인지 확인하세요."));
    EXPECT_EQ (panel.calFileStatusLabel.getText(), loaded);
    EXPECT_TRUE (panel.removeFileButton.isEnabled());
    // An empty juce::File is what a cancelled chooser hands back.
    panel.fileChosen (juce::File());
    EXPECT_EQ (panel.calFileStatusLabel.getText(), loaded);

    click (panel.removeFileButton);
    EXPECT_EQ (panel.footerLabel.getText(),
               k ("마이크 보정 파일을 해제했습니다 -- 이제 마이크 자체의 응답 오차가 측정에 그대로 남습니다."));
    EXPECT_EQ (panel.calFileStatusLabel.getText(), none);
    EXPECT_FALSE (panel.removeFileButton.isEnabled());
    EXPECT_TRUE (ReferenceLevels::instance().getMicCalPath().isEmpty());

    // Asked for after the file was removed, with no stored path to start from: the chooser must
    // still get an existing folder.
    EXPECT_TRUE (ReferenceLevelPanel::chooserStartFolder().isDirectory());
}

// These functions receive each value as an argument and return text or numbers, so the test needs
// neither the fixture nor a car.
TEST (ReferenceLevelTexts, AdviceAtItsBoundaries)
{
    using namespace ReferenceLevelTexts;
    // -20 - (-14) = -6 dB, and -6 / 20 = -0.3 as the exponent.
    EXPECT_FLOAT_EQ (referenceGain (-20.0f, -14.0f), (float) std::pow (10.0, -0.3));
    // -120 dBFS counts as silence: the gain is exactly 0, not the tiny factor the formula would
    // give.
    EXPECT_EQ (referenceGain (-120.0f, -20.0f), 0.0f);

    struct Hint { float level; bool clipped; float target; const char* text; };
    // With a target of -18, the level is right up to 1.5 dB either side, both ends included: -19.5
    // and -16.5. Beyond that the advice is the full distance to the target, 3.0 dB up from -21 and
    // 6.0 dB down from -12. A level of exactly -80 still counts as a signal, so clipping can be
    // reported there.
    for (const auto& c : { Hint { -80.1f, false, -18.0f, "쓸 수 있는 입력 신호가 없습니다" },
                           Hint { -80.0f, true, -18.0f, "입력이 클리핑됩니다" },
                           Hint { -19.5f, false, -18.0f, "입력 레벨이 목표에 맞습니다." },
                           Hint { -16.5f, false, -18.0f, "입력 레벨이 목표에 맞습니다." },
                           Hint { -21.0f, false, -18.0f, "목표 입력 레벨이 되도록 입력 게인을 3.0 dB 올리세요." },
                           Hint { -12.0f, false, -18.0f, "목표 입력 레벨이 되도록 입력 게인을 6.0 dB 낮추세요." } })
        EXPECT_TRUE (inputHint (true, c.level, c.clipped, c.target).text.startsWith (k (c.text))) << c.level;

    // SPL = offset + level; a difference of exactly 1 dB is on target.
    struct Status { float level; float target; const char* second; };
    // With the offset of 124, -40 reads 84 dB SPL and -38 reads 86, each 1 dB from 85. -42.5 reads
    // 81.5, which is 3.5 too low, and -30 reads 94, which is 9 too high. -80.5 is treated as no
    // signal before any volume advice is given.
    for (const auto& c : { Status { -40.0f, 85.0f, "목표에 맞습니다" }, Status { -38.0f, 85.0f, "목표에 맞습니다" },
                           Status { -42.5f, 85.0f, "헤드유닛 볼륨을 3.5 dB 올리세요." },
                           Status { -30.0f, 85.0f, "헤드유닛 볼륨을 9.0 dB 낮추세요." },
                           Status { -80.5f, 85.0f, "마이크에 신호가 없습니다" } })
    {
        const auto text = referenceStatus (true, true, -20.0f, c.level, 124.0f, c.target).text;
        EXPECT_TRUE (text.startsWith (k ("재생 레벨 -20.0 dBFS   ->   측정 ")));
        EXPECT_TRUE (text.fromFirstOccurrenceOf ("\n", false, false).startsWith (k (c.second))) << text;
    }

    // 120 - 23.44 = 96.56, shown as 96.6.
    EXPECT_EQ (inputLevel (true, -23.44f, -6.0f, true, true, 120.0f).text,
               k ("입력: -23.4 dBFS    피크 -6.0 dBFS    =  96.6 dB SPL    클리핑"));
    // -3.25 has an exact binary value, so this is a true half, and it rounds away from zero to
    // -3.3.
    EXPECT_EQ (calibration (true, -3.25f).text, k ("보정됨:   오프셋 -3.3 dB      0 dBFS = -3.3 dB SPL"));
    // Zero carries no sign, while positive values get a plus, as in the +124.0 of the calibration
    // text.
    EXPECT_EQ (formatSignedDb (0.0f), "0.0");
    // A level within a small tolerance of 94 still selects the 94 dB item; 94.5 is too far off and
    // falls to free entry.
    EXPECT_EQ (calibratorItemFor (94.005), 1);
    EXPECT_EQ (calibratorItemFor (114.0), 2);
    EXPECT_EQ (calibratorItemFor (94.5), 3);
}

TEST_F (ReferenceLevelPanelTest, LayoutSplitsAt860AndNeverGoesNegative)
{
    // The switch happens within one pixel: at 868 wide the cards share a top edge, and at 867 they
    // share a left edge with the input card below.
    const auto wide = ReferenceLevelPanel::computeLayout ({ 0, 0, 868, 700 });
    EXPECT_EQ (wide.outputCard.getY(), wide.inputCard.getY());
    EXPECT_EQ (wide.outputCard, juce::Rectangle<int> (8, 58, 422, 600));
    const auto narrow = ReferenceLevelPanel::computeLayout ({ 0, 0, 867, 700 });
    EXPECT_EQ (narrow.outputCard.getX(), narrow.inputCard.getX());
    EXPECT_LT (narrow.outputCard.getBottom(), narrow.inputCard.getY());

    EngineOnCar car (oneSpeaker (48));
    ReferenceLevelPanel panel (car.engine);
    // The empty size comes last on purpose: JUCE lays a component out again only when its size
    // really changes, and a new panel already measures 0 by 0.
    for (auto size : { juce::Point<int> (1440, 900), juce::Point<int> (120, 90), juce::Point<int> (0, 0) })
    {
        panel.setSize (size.x, size.y);
        for (auto* child : panel.getChildren())
            EXPECT_TRUE (child->getWidth() >= 0 && child->getHeight() >= 0) << size.toString();
        EXPECT_GE (panel.meterBounds.getHeight(), 0);
    }
}

TEST_F (ReferenceLevelPanelTest, PictureWhileTheReferencePlays)
{
    EngineOnCar car (oneSpeaker (48, false, -6.0));
    ReferenceLevelPanel panel (car.engine);
    panel.fileChosen (calFile ("umik.txt", "*Sens Factor =-0.62dB\n20 1\n200 0\n2000 0\n20000 -2\n"));
    panel.outputRefSlider.setValue (-10.0, juce::sendNotificationSync);
    click (panel.playButton);
    click (panel.monitorButton);
    runOneSecond (car);
    panel.timerCallback();
    // 1440 is wide enough for the two cards side by side, and 800 is below the switch, so the two
    // pictures show both arrangements. The width in the name keeps one from overwriting the other.
    for (auto size : { juce::Point<int> (1440, 900), juce::Point<int> (800, 1000) })
    {
        panel.setSize (size.x, size.y);
        savePicture (panel, "reflevel-" + juce::String (size.x));
    }
}

// In the smallest window the input card narrows its three wide gaps so the input hint keeps
// two whole lines of its 11 px text (it was squeezed into one 16 px line); a roomy window
// keeps the 12 px gaps.
TEST_F (ReferenceLevelPanelTest, InputHintKeepsTwoLinesInTheSmallestWindow)
{
    EXPECT_EQ (ReferenceLevelPanel::inputSectionGap (600), 12);
    EXPECT_EQ (ReferenceLevelPanel::inputSectionGap (332), 12);
    // 324 is 8 px less than 332, where the full gaps still fit. Three gaps of 9 instead of 12 free
    // 9 px, which covers it. The next value shows the lower end, 6 px, however little room there
    // is.
    EXPECT_EQ (ReferenceLevelPanel::inputSectionGap (324), 9);
    EXPECT_EQ (ReferenceLevelPanel::inputSectionGap (100), 6);

    EngineOnCar car (oneSpeaker (48));
    ReferenceLevelPanel panel (car.engine);
    for (const auto& [windowW, windowH] : { std::pair<int, int> { MainLayout::minWindowWidth, MainLayout::minWindowHeight },
                                            { 1440, 900 } })
    {
        // The content area of the shell's own layout, so the panel is tested at the size it gets
        // inside a window, not at the size of the window.
        const auto content = MainLayout::compute (windowW, windowH, false).content;
        const int w = content.getWidth();
        panel.setSize (w, content.getHeight());
        const auto hint = panel.inputHintLabel.getBounds();
        // The font's own height is used, so the check stays right if the hint's text size changes.
        EXPECT_GE ((float) hint.getHeight(), 2.0f * panel.inputHintLabel.getFont().getHeight()) << w;
        EXPECT_FALSE (hint.intersects (panel.inputTargetSlider.getBounds())) << w;
        // The card is computed from the same bounds the panel was laid out in; a hint that gained
        // its height by running out of the card would fail here.
        EXPECT_LE (hint.getBottom(), ReferenceLevelPanel::computeLayout (panel.getLocalBounds()).inputCard.getBottom()) << w;
    }
}
