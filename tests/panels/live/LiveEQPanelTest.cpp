#include "ui/WidgetTestSupport.h"

#include "support/EngineOnCar.h"
#include "model/ChannelCatalogue.h"
#include "panels/live/LiveEQPanel.h"

#include <cmath>

namespace
{
    using Gains = LiveEQPanel::Gains;

    int bandOf (float hz)
    {
        const auto& fc = LiveEqAnalysis::bandCentres();
        return (int) (std::find (fc.begin(), fc.end(), hz) - fc.begin());
    }

    Gains oneBand (int band, float db)
    {
        Gains g {};
        g[(size_t) band] = db;
        return g;
    }

    std::vector<float> displayed (const LiveEQPanel& panel) { return panel.eqDisplay->bandGains; }

    std::vector<float> asVector (const Gains& g) { return { g.begin(), g.end() }; }

    /** A mono 16-bit WAV of a quiet sine. */
    juce::File writeWav (const juce::String& name, double rate, int samples)
    {
        auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
        file.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), rate, 1, 16, {}, 0));
        juce::AudioBuffer<float> buffer (1, samples);
        for (int i = 0; i < samples; ++i)
            buffer.setSample (0, i, 0.1f * std::sin (0.05f * (float) i));
        writer->writeFromAudioSampleBuffer (buffer, 0, samples);
        return file;
    }

    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
}

class LiveEQPanelTest : public WidgetTest
{
protected:
    EngineOnCar car { SimulatedCarScenario::anechoic() };
    LiveEQPanel panel { car.engine };
    const std::vector<ChannelDef>& channels = ChannelCatalogue::instance().channels;
};

TEST (LiveEQPanelTime, FormatTime)
{
    const struct { double seconds; const char* text; } cases[] {
        { 0.0, "0:00" }, { 75.9, "1:15" }, { 3600.0, "60:00" }, { 9.99, "0:09" },
        { -5.0, "0:00" }, { std::nan (""), "0:00" }, { INFINITY, "0:00" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (LiveEQPanel::formatTime (c.seconds), c.text) << c.seconds;
}

TEST_F (LiveEQPanelTest, VolumeStartsAtAQuarterAndMutesAtZero)
{
    EXPECT_EQ (panel.volumeSlider.getValue(), 25.0);
    panel.applyVolume();
    EXPECT_NEAR (car.engine.outputGain.load(), 1.0f / 16.0f, 1e-6f);
    panel.volumeSlider.setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (car.engine.outputGain.load(), 0.0f);
    EXPECT_EQ (panel.volumeLabel.getText(), "0%  mute");
}

TEST_F (LiveEQPanelTest, PlayButtonFollowsTheRealStateAndTheTransferUser)
{
    int chooserLaunches = 0;
    panel.launchChooser = [&] { ++chooserLaunches; };

    // File source and no file: the click opens the chooser and the button stays idle.
    panel.sourceBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (chooserLaunches, 1);
    panel.playButton.triggerClick();
    MessagePump::flush();
    EXPECT_EQ (chooserLaunches, 2);
    EXPECT_FALSE (car.engine.outputEnabled.load());
    EXPECT_FALSE (panel.playButton.getToggleState());
    EXPECT_EQ (panel.playButton.getButtonText(), utf8 ("재생"));

    // Cancelled: back to pink noise.
    panel.onFileChosen ({});
    EXPECT_EQ (panel.sourceBox.getSelectedId(), 1);

    // Pink noise in transfer mode: one user while playing, none after the stop; toggling
    // while stopped changes no count.
    panel.transferButton.triggerClick();
    MessagePump::flush();
    EXPECT_EQ (car.engine.tfUsers, 0);
    panel.playButton.triggerClick();
    MessagePump::flush();
    EXPECT_TRUE (car.engine.outputEnabled.load());
    EXPECT_EQ (car.engine.mode.load(), 1);
    EXPECT_EQ (car.engine.tfUsers, 1);
    EXPECT_TRUE (panel.playButton.getToggleState());
    EXPECT_EQ (panel.playButton.getButtonText(), utf8 ("중지"));
    panel.playButton.triggerClick();
    MessagePump::flush();
    EXPECT_FALSE (car.engine.outputEnabled.load());
    EXPECT_EQ (car.engine.tfUsers, 0);
    EXPECT_FALSE (panel.playButton.getToggleState());

    // Output and a transfer-function user of another panel: switching the view off here
    // gives back nothing it did not take.
    car.engine.acquireTransferFunction();
    ASSERT_TRUE (car.engine.startOutput (1));
    panel.transferButton.triggerClick();
    MessagePump::flush();
    EXPECT_FALSE (panel.transferMode);
    EXPECT_EQ (car.engine.tfUsers, 1);
    panel.transferButton.triggerClick();
    MessagePump::flush();
    EXPECT_EQ (car.engine.tfUsers, 2);
    panel.stopActivity();
    EXPECT_EQ (car.engine.tfUsers, 1);
}

TEST_F (LiveEQPanelTest, ChosenFilesLoadAndPlay)
{
    panel.transferButton.triggerClick();
    MessagePump::flush();

    // A file that is no audio: the error in red, with the file's name and why, nothing starts.
    // A chosen file opens off the message thread; the label names it meanwhile.
    const auto arrived = [this] { return MessagePump::until ([this] { return ! car.engine.isLoadingFile(); }); };
    auto text = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("liveeq-not-audio.wav");
    text.replaceWithText ("no audio");
    panel.onFileChosen (text);
    EXPECT_EQ (panel.fileLabel.getText(), utf8 ("불러오는 중: liveeq-not-audio.wav"));
    ASSERT_TRUE (arrived());
    EXPECT_EQ (panel.fileLabel.getText(), car.engine.loadError);
    EXPECT_TRUE (panel.fileLabel.getText().contains ("liveeq-not-audio.wav"));
    EXPECT_TRUE (panel.fileLabel.getText().contains (utf8 ("소리 파일"))) << panel.fileLabel.getText();
    EXPECT_EQ (panel.fileLabel.findColour (juce::Label::textColourId), juce::Colour (0xffff5d6c));
    EXPECT_FALSE (car.engine.outputEnabled.load());
    EXPECT_EQ (panel.sourceBox.getSelectedId(), 1);

    // A 75.9 s file loaded while stopped starts at once with one transfer user.
    const auto first = writeWav ("liveeq-first.wav", 1000.0, 75900);
    panel.onFileChosen (first);
    ASSERT_TRUE (arrived());
    EXPECT_TRUE (car.engine.outputEnabled.load());
    EXPECT_EQ (car.engine.mode.load(), 2);
    EXPECT_EQ (car.engine.tfUsers, 1);
    EXPECT_EQ (panel.sourceBox.getSelectedId(), 2);
    EXPECT_EQ (panel.fileLabel.getText(), "liveeq-first.wav");
    EXPECT_EQ (panel.timeLabel.getText(), "0:00 / 1:15");
    EXPECT_EQ (panel.playButton.getButtonText(), utf8 ("중지"));

    // A second file while playing switches over and takes no further user.
    const auto second = writeWav ("liveeq-second.wav", 8000.0, 8000);
    panel.onFileChosen (second);
    EXPECT_EQ (panel.fileLabel.getText(), utf8 ("불러오는 중: liveeq-second.wav"));
    EXPECT_EQ (panel.timeLabel.getText(), "0:00 / 1:15");   // the first file plays on meanwhile
    panel.updatePlaybackUi();
    EXPECT_EQ (panel.fileLabel.getText(), utf8 ("불러오는 중: liveeq-second.wav"));
    ASSERT_TRUE (arrived());
    EXPECT_TRUE (car.engine.outputEnabled.load());
    EXPECT_EQ (car.engine.tfUsers, 1);
    EXPECT_EQ (panel.fileLabel.getText(), "liveeq-second.wav");

    // Dragging the position seeks once at release.
    panel.positionSlider.onDragStart();
    panel.positionSlider.setValue (0.5, juce::sendNotificationSync);
    EXPECT_EQ (panel.timeLabel.getText(), "0:00 / 0:01");
    EXPECT_EQ (car.engine.seekRequestSeconds.load(), -1.0);
    panel.positionSlider.onDragEnd();
    EXPECT_DOUBLE_EQ (car.engine.seekRequestSeconds.load(), 0.5);

    panel.stopActivity();
    EXPECT_EQ (car.engine.tfUsers, 0);
    for (auto f : { text, first, second })
        f.deleteFile();
}

TEST_F (LiveEQPanelTest, ControlsSetDelaySmoothingAndReset)
{
    panel.delayBox.setSelectedId (7, juce::sendNotificationSync);
    EXPECT_EQ (panel.graphDelayMs, 150);
    EXPECT_TRUE (panel.sourceFrames.frames.empty());
    panel.delayBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (panel.graphDelayMs, 0);
    panel.smoothingBox.setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (panel.smoothingOctaves, 0.0f);

    panel.eqDisplay->setBandGain (4, -3.0f);
    EXPECT_TRUE (panel.isEqOn());
    EXPECT_TRUE (car.engine.liveEqEnabled.load());
    EXPECT_EQ (panel.eqButton.getButtonText(), utf8 ("EQ: 켬"));
    panel.resetButton.triggerClick();
    MessagePump::flush();
    EXPECT_EQ (panel.gains, Gains {});
    EXPECT_EQ (displayed (panel), std::vector<float> (31, 0.0f));
    EXPECT_EQ (panel.channelEqs.count ({}), 0u);
    EXPECT_TRUE (panel.isEqOn());
}

TEST_F (LiveEQPanelTest, PerChannelSetsFollowTheSelector)
{
    ASSERT_GE (channels.size(), 3u);
    const auto a = channels[0].id, b = channels[1].id, c = channels[2].id;

    // With nothing selected the edit is stored under the empty id, and survives a save
    // and a restore with "(채널 없음)" still selected.
    panel.eqDisplay->setBandGain (3, 2.0f);
    auto saved = panel.getChannelEqs();
    ASSERT_EQ (saved.count ({}), 1u);
    panel.setChannelEqs (saved, true);
    EXPECT_EQ (panel.channelBox.getSelectedId(), 1);
    EXPECT_EQ (panel.gains[3], 2.0f);

    // Switching from A (edited) to B and back restores A's edits exactly.
    panel.channelBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (panel.selectedChannel, a);
    panel.eqDisplay->setBandGain (10, -4.5f);
    panel.channelBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (panel.selectedChannel, b);
    EXPECT_EQ (panel.gains, Gains {});
    panel.channelBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (panel.gains, oneBand (10, -4.5f));
    EXPECT_EQ (displayed (panel), asVector (oneBand (10, -4.5f)));

    // Saving drops flat sets; a single band at 0.05 dB counts.
    panel.setChannelEqs ({ { a, Gains {} }, { b, oneBand (0, 0.05f) }, { c, oneBand (1, 0.04f) } }, false);
    saved = panel.getChannelEqs();
    EXPECT_EQ (saved.size(), 1u);
    EXPECT_EQ (saved.count (b), 1u);
    EXPECT_FALSE (panel.isEqOn());
    EXPECT_FALSE (car.engine.liveEqEnabled.load());

    // Restoring a map whose only entry is the third listed channel selects and plays it;
    // a map of unlisted ids selects "(채널 없음)" with 31 zeros.
    panel.setChannelEqs ({ { c, oneBand (20, 5.0f) } }, true);
    EXPECT_EQ (panel.channelBox.getSelectedId(), 4);
    EXPECT_EQ (panel.selectedChannel, c);
    EXPECT_EQ (displayed (panel), asVector (oneBand (20, 5.0f)));
    EXPECT_EQ (panel.eqButton.getButtonText(), utf8 ("EQ: 켬"));
    panel.setChannelEqs ({ { "nowhere", oneBand (20, 5.0f) } }, true);
    EXPECT_EQ (panel.channelBox.getSelectedId(), 1);
    EXPECT_EQ (panel.gains, Gains {});
}

TEST_F (LiveEQPanelTest, GainsFromOtherPanels)
{
    ASSERT_GE (channels.size(), 2u);
    const auto a = channels[0].id, b = channels[1].id;

    // Corrections add up in the nearest band in log frequency, clamped to ±12 dB.
    panel.applyBandCorrections ({ { 1000.0f, 8.0f }, { 1000.0f, 8.0f }, { 1120.0f, -2.0f }, { 5.0f, 1.0f } });
    EXPECT_EQ (panel.gains[(size_t) bandOf (1000.0f)], 12.0f);
    EXPECT_EQ (panel.gains[(size_t) bandOf (1250.0f)], -2.0f);
    EXPECT_EQ (panel.gains[0], 1.0f);
    EXPECT_TRUE (panel.isEqOn());
    EXPECT_TRUE (car.engine.liveEqEnabled.load());
    EXPECT_EQ (panel.channelEqs[{}], panel.gains);

    // A set for two channels selects the first and stores the edited set first.
    const auto set = oneBand (7, -6.0f);
    panel.applyEqToChannels ({ b, a }, set);
    EXPECT_EQ (panel.selectedChannel, b);
    EXPECT_EQ (panel.channelBox.getSelectedId(), 3);
    EXPECT_EQ (panel.channelEqs[a], set);
    EXPECT_EQ (panel.channelEqs[b], set);
    EXPECT_EQ (panel.channelEqs[{}][(size_t) bandOf (1000.0f)], 12.0f);
    EXPECT_EQ (displayed (panel), asVector (set));

    panel.applyEqToChannels ({ "unknown" }, set);
    EXPECT_EQ (panel.channelBox.getSelectedId(), 1);
    EXPECT_EQ (panel.channelEqs[{}], set);
}

TEST_F (LiveEQPanelTest, SelectorListsTheSwitchedOnChannelsInCatalogueOrder)
{
    ASSERT_GE (channels.size(), 4u);
    EXPECT_EQ (panel.channelBox.getNumItems(), (int) channels.size() + 1);

    panel.channelBox.setSelectedId (2, juce::sendNotificationSync);
    panel.eqDisplay->setBandGain (0, 1.0f);
    panel.setEnabledChannels ({ channels[3].id, channels[1].id });
    EXPECT_EQ (panel.listedChannelIds, (std::vector<juce::String> { channels[1].id, channels[3].id }));
    EXPECT_EQ (panel.channelBox.getItemText (1), channels[1].name);

    // The dropped channel's gains stay playing, now under the empty id.
    EXPECT_EQ (panel.channelBox.getSelectedId(), 1);
    EXPECT_TRUE (panel.selectedChannel.isEmpty());
    EXPECT_EQ (panel.gains[0], 1.0f);
    panel.storeChannelEq();
    EXPECT_EQ (panel.channelEqs[{}][0], 1.0f);
}

TEST_F (LiveEQPanelTest, CrossoverOverlayShowsTheLatestResponse)
{
    panel.crossoverButton.triggerClick();
    MessagePump::flush();
    EXPECT_TRUE (panel.crossoverShown);
    EXPECT_TRUE (panel.display->curves[2].values.empty());

    const std::vector<float> freqs (8193, 1.0f), db (8193, -3.0f);
    panel.setCrossoverCurve (freqs, db);
    EXPECT_EQ (panel.display->curves[2].values, db);
    EXPECT_EQ (panel.display->curves[2].colour, 0xfffbbf24u);

    panel.crossoverButton.triggerClick();
    MessagePump::flush();
    EXPECT_TRUE (panel.display->curves[2].values.empty());
}

// A +6 dB bump at 1 kHz in the path to the microphone (the engine's crossover preview
// plays after the live EQ): with a flat target the automatic EQ cuts around 1 kHz, at
// most 1.5 dB a step, until what the microphone hears is flat there; it stops with the
// panel's playback and never corrects output another panel started.
TEST (LiveEQPanelAutoEq, ConvergesOnAKnownBumpAndStopsWithThePanelsPlayback)
{
    EngineOnCar car (oneSpeaker (140));
    car.engine.setNoiseSeed (3);
    car.engine.setCrossover (0.0f, 12, 0, 0.0f, 12, 0, { PeqBand { 1000.0f, 6.0f, 2.0f } });
    car.engine.crossoverEnabled = true;

    LiveEQPanel panel (car.engine);
    panel.stopTimer();
    const LiveEqAnalysis::Target flat { { 20.0f, 20000.0f }, { 0.0f, 0.0f } };
    panel.setTargetCurve (flat.freqs, flat.db);
    panel.volumeSlider.setValue (50.0, juce::sendNotificationSync);
    const int band = bandOf (1000.0f);

    const auto ticks = [&] (int n)
    {
        for (int i = 0; i < n; ++i)
        {
            car.device().pump (2);
            panel.timerCallback();
        }
    };

    // The response at the microphone relative to the played signal, band by band, from
    // 30 frames straight off the engine's analysers.
    const auto measuredDeviations = [&]
    {
        std::vector<float> mic, src, a (8193, 0.0f), b (8193, 0.0f);
        for (int i = 0; i < 30; ++i)
        {
            car.device().pump (2);
            car.engine.inputAnalyser->getSpectrum (mic);
            car.engine.outputAnalyser->getSpectrum (src);
            for (size_t k = 0; k < a.size(); ++k)
            {
                a[k] += mic[k] / 30.0f;
                b[k] += src[k] / 30.0f;
            }
        }
        for (size_t k = 0; k < a.size(); ++k)
            a[k] -= b[k];
        return LiveEqAnalysis::bandDeviations (a, 48000.0 / 16384.0, flat);
    };

    // Another panel's output: nothing is corrected.
    panel.autoButton.triggerClick();
    MessagePump::flush();
    ASSERT_TRUE (panel.autoEqOn);
    ASSERT_TRUE (car.engine.startOutput (1));
    ticks (70);
    EXPECT_EQ (panel.gains, Gains {});
    car.engine.stopOutput();

    panel.startPlayback();
    ASSERT_TRUE (car.engine.outputEnabled.load());
    car.device().pump (40);
    EXPECT_GT (measuredDeviations()[(size_t) band], 3.0f);   // the bump's third octave: about +4.7 dB

    // The first correction: no band cut by more than one step.
    ticks (30);
    EXPECT_LT (panel.gains[(size_t) band], -1.0f);
    for (float g : panel.gains)
        EXPECT_GE (g, -1.5f);

    ticks (8 * 30);
    const auto after = measuredDeviations();
    for (int i = bandOf (100.0f); i <= bandOf (10000.0f); ++i)
        EXPECT_LT (std::abs (after[(size_t) i]), 1.5f) << i;
    EXPECT_LT (std::abs (after[(size_t) band]), 1.0f);
    EXPECT_LT (panel.gains[(size_t) band], -2.0f);
    EXPECT_EQ (panel.eqDisplay->bandGains[(size_t) band], panel.gains[(size_t) band]);

    // The panel's stop ends the corrections even when the output runs again.
    panel.stopActivity();
    const auto settled = panel.gains;
    ASSERT_TRUE (car.engine.startOutput (1));
    ticks (70);
    EXPECT_EQ (panel.gains, settled);
}

// A microphone too quiet over 100 Hz to 10 kHz clears the score and suspends the
// automatic EQ; when it is loud enough again the score restarts without the old average.
TEST (LiveEQPanelScore, QuietMicrophoneClearsTheScore)
{
    EngineOnCar car (oneSpeaker (140));
    LiveEQPanel panel (car.engine);
    panel.stopTimer();
    panel.setVisible (true);
    panel.autoButton.triggerClick();
    MessagePump::flush();
    panel.startPlayback();

    const auto ticks = [&] (int n)
    {
        for (int i = 0; i < n; ++i)
        {
            car.device().pump (2);
            panel.timerCallback();
        }
    };

    ticks (20);
    EXPECT_TRUE (panel.gauge->hasScore);
    EXPECT_TRUE (panel.scoreValid);

    // Silence, far below -50 dB: the automatic EQ collects no frames (those it has wait).
    panel.volumeSlider.setValue (0.0, juce::sendNotificationSync);
    ticks (30);
    const auto collected = panel.micHistory.size();
    ticks (50);
    EXPECT_FALSE (panel.gauge->hasScore);
    EXPECT_FALSE (panel.scoreValid);
    EXPECT_EQ (panel.micHistory.size(), collected);
    EXPECT_EQ (panel.gains, Gains {});

    panel.volumeSlider.setValue (25.0, juce::sendNotificationSync);
    ticks (20);
    EXPECT_TRUE (panel.gauge->hasScore);
    panel.stopActivity();
}

// With nothing playing the panel steps four times a second;
// its own playback brings the 33 ms step back at once, and the rest pace returns with the
// first tick after the output stops. A stopped timer (ticks driven by hand) stays stopped.
TEST (LiveEQPanelRest, StepsSlowlyWhileNothingPlays)
{
    EngineOnCar car (oneSpeaker (140));
    LiveEQPanel panel (car.engine);
    ASSERT_TRUE (panel.isTimerRunning());
    ASSERT_FALSE (car.engine.outputEnabled.load());

    car.device().pump (4);
    panel.timerCallback();
    EXPECT_EQ (panel.getTimerInterval(), 250);

    panel.startPlayback();
    ASSERT_TRUE (car.engine.outputEnabled.load());
    EXPECT_EQ (panel.getTimerInterval(), 33);
    car.device().pump (2);
    panel.timerCallback();
    EXPECT_EQ (panel.getTimerInterval(), 33);

    panel.stopActivity();
    panel.timerCallback();
    EXPECT_EQ (panel.getTimerInterval(), 250);

    panel.stopTimer();
    panel.timerCallback();
    EXPECT_FALSE (panel.isTimerRunning());
}

// On screen at rest the window's frames take the panel's steps, and its timer stays on at a
// slow pace only as the shell's switch: a stopped timer stops the frames' steps too. The
// steps that no timer callback took are the frames'.
TEST (LiveEQPanelRest, OnScreenTheFramesTakeTheRestSteps)
{
    struct CountingPanel final : public LiveEQPanel
    {
        using LiveEQPanel::LiveEQPanel;
        void timerCallback() override { ++timerSteps; LiveEQPanel::timerCallback(); }
        int timerSteps = 0;
    };

    EngineOnCar car (SimulatedCarScenario::defaultCar());
    CountingPanel panel (car.engine);
    car.device().pump (40);   // a full analysis frame of background
    panel.timerCallback();
    EXPECT_EQ (panel.getTimerInterval(), 250) << "off screen the timer steps";

    juce::Component window;
    window.setBounds (40, 40, 1400, 820);
    panel.setBounds (window.getLocalBounds());
    window.addAndMakeVisible (panel);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (MessagePump::until ([&] { return panel.getTimerInterval() == 1000; }));

    const auto frameSteps = [&] { return panel.background.frames - panel.timerSteps; };
    const int before = frameSteps();
    EXPECT_TRUE (MessagePump::until ([&] { return frameSteps() >= before + 3; }));

    panel.volumeSlider.setValue (20.0, juce::sendNotificationSync);
    panel.startPlayback();
    EXPECT_EQ (panel.getTimerInterval(), 33);
    panel.stopActivity();
    EXPECT_TRUE (MessagePump::until ([&] { return panel.getTimerInterval() == 1000; })) << "back on the frames";

    // The shell hides a panel by stopping its timer: no step runs until it starts again.
    panel.stopTimer();
    const int stopped = panel.background.frames;
    int frames = 0;
    juce::VBlankAttachment counter (&window, [&frames] { ++frames; });
    ASSERT_TRUE (MessagePump::until ([&] { return frames >= 20; }));
    EXPECT_EQ (panel.background.frames, stopped);
    EXPECT_FALSE (panel.isTimerRunning());
}

// At rest on a quiet car the microphone hears only its background noise, which the
// chart draws below its floor: the curve stays drawn there while the background estimate
// takes every step. A stopped output leaves its last spectrum in the analyser, and the
// played signal's curve stays as it was until the smoothing changes. Pink noise arriving
// draws the microphone above the floor at the next step.
TEST (LiveEQPanelRest, TheBackgroundStaysBelowTheFloorUntilASignalArrives)
{
    // Quieter than the parked car, whose noise the chart draws above its floor.
    auto quiet = SimulatedCarScenario::defaultCar();
    quiet.noiseDbfs = -78.0;
    EngineOnCar car (quiet);
    LiveEQPanel panel (car.engine);
    panel.stopTimer();
    panel.setBounds (0, 0, 1400, 820);
    panel.setVisible (true);
    const auto& mic = panel.display->curves[1];
    const auto ticks = [&] (int n)
    {
        for (int i = 0; i < n; ++i)
        {
            car.device().pump (2);
            panel.timerCallback();
        }
    };

    car.device().pump (40);   // a full analysis frame of background
    ticks (12);
    EXPECT_EQ (panel.background.frames, 12);
    ASSERT_EQ (mic.values.size(), LiveEqAnalysis::displayGrid().size());
    EXPECT_TRUE (panel.display->drawnBelowPlot (mic.values));
    EXPECT_EQ (mic.name, utf8 ("마이크").toStdString());
    const float restLevel = panel.background.levelDb (1000);
    EXPECT_LT (restLevel, -90.0f);

    panel.volumeSlider.setValue (50.0, juce::sendNotificationSync);
    panel.startPlayback();
    ticks (20);
    EXPECT_FALSE (panel.display->drawnBelowPlot (mic.values));
    EXPECT_EQ (panel.background.frames, 12);   // frozen while something plays

    panel.stopActivity();
    ticks (1);
    const auto played = panel.display->curves[0].values;
    ASSERT_FALSE (played.empty());
    ticks (3);
    EXPECT_EQ (panel.display->curves[0].values, played);
    panel.smoothingBox.setSelectedId (1, juce::sendNotificationSync);   // 1/3 octave
    ticks (1);
    EXPECT_NE (panel.display->curves[0].values, played);
    EXPECT_EQ (panel.background.frames, 17);
}
