/*
 * Plays a logarithmic sweep through the chosen output, records the microphone and turns the
 * recording into distortion figures for the chart and labels. startSweep() prepares the sweep and
 * buffers and then joins the device's callbacks; the audio callback plays, records and posts the
 * end of the run through handOff; handOver() leaves the device and either computes the result or
 * reports missing input. The callback and the rest of the panel share atomics and a recording
 * guarded by captureMutex. The generation counter ties a posted message to its run, so one that
 * arrives after a stop or restart is ignored.
 */
#include "panels/acoustics/DistortionPanel.h"

#include "engine/CallbackBlocks.h"
#include "engine/VirtualCarDsp.h"
#include "dsp/SweepBackgroundStep.h"
#include "dsp/SweepDsp.h"
#include "panels/acoustics/DistortionTexts.h"
#include "panels/acoustics/MeasurementRun.h"
#include "ui/ButtonStyles.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
    juce::String korean (const char* text) { return juce::String::fromUTF8 (text); }
}

DistortionPanel::DistortionPanel (AudioEngine& e) : engine (e)
{
    chart = std::make_unique<DistortionChart>();
    addAndMakeVisible (*chart);

    startButton.setButtonText (korean ("스윕 시작"));
    styleStartStopButton (startButton);
    // One button serves both ways; measuring decides which.
    startButton.onClick = [this]
    {
        if (measuring)
            stopActivity();
        else
            startSweep();
    };
    addAndMakeVisible (startButton);

    lengthBox.addItemList ({ korean ("1초"), korean ("2초"), korean ("4초") }, 1);
    lengthBox.setSelectedId (2, juce::dontSendNotification);
    addAndMakeVisible (lengthBox);

    levelBox.addItemList ({ "-20 dBFS", "-12 dBFS", "-6 dBFS" }, 1);
    levelBox.setSelectedId (2, juce::dontSendNotification);
    levelBox.onChange = [this] { level = DistortionTexts::levelForId (levelBox.getSelectedId()); };
    // The selection above was made without notification, so the handler is called by hand to give
    // level its first value.
    levelBox.onChange();
    addAndMakeVisible (levelBox);

    for (int id = 1; id <= 9; ++id)
        outputBox.addItem (DistortionTexts::outputText (id), id);
    outputBox.setSelectedId (1, juce::dontSendNotification);
    outputBox.onChange = [this] { outputIndex = DistortionTexts::outputIndexForId (outputBox.getSelectedId()); };
    outputBox.setTooltip (korean ("테스트 신호를 인터페이스의 어느 출력으로 내보낼지 고릅니다.\nAll = 모든 출력으로 동시에. 1~8 = 그 출력 하나로만.\n"
                                  "채널을 하나씩 재려면 그 스피커가 연결된 출력 번호를 고르세요."));
    addAndMakeVisible (outputBox);

    virtualDspButton.setButtonText (korean ("가상 차량 DSP"));
    virtualDspButton.setTooltip (korean ("가상 차량의 DSP 창: 잴 스피커 하나만 켜 두려면 그 줄의 '이것만'을 누르세요."));
    virtualDspButton.onClick = [this] { if (onOpenVirtualDsp) onOpenVirtualDsp(); };
    // Added hidden; visibilityChanged() shows it when the virtual car is the current device.
    addChildComponent (virtualDspButton);

    statusLabel.setColour (juce::Label::textColourId, Theme::secondaryText);
    statusLabel.setFont (juce::Font (11.5f));
    statusLabel.setJustificationType (juce::Justification::topLeft);
    statusLabel.setText (korean ("측정 레벨은 실제 청취 음량 근처로 두세요 — 왜율은 레벨에 따라 크게 달라집니다."), juce::dontSendNotification);
    addAndMakeVisible (statusLabel);

    headlineLabel.setColour (juce::Label::textColourId, Theme::valueText);
    headlineLabel.setFont (juce::Font (13.0f, juce::Font::bold));
    addAndMakeVisible (headlineLabel);

    tableLabel.setColour (juce::Label::textColourId, Theme::bodyText);
    tableLabel.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 11.5f, juce::Font::plain));
    tableLabel.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (tableLabel);
}

// The device must stop calling this object before its members go.
DistortionPanel::~DistortionPanel()
{
    stopActivity();
}

// Whatever the audio callback reads has to be in place before addAudioCallback(), because blocks
// may arrive from that moment on another thread.
void DistortionPanel::startSweep()
{
    if (measuring)
        return;

    // With no open device the last known rate is kept.
    if (auto* device = engine.deviceManager.getCurrentAudioDevice())
        sampleRate = device->getCurrentSampleRate();
    const double fs = sampleRate.load();

    sweep = LogSweep (fs, DistortionTexts::lengthMsForId (lengthBox.getSelectedId()), 20.0, 20000.0);
    // Half a second beyond the sweep leaves room for latency and the room's decay: 96000 sweep
    // samples at 48 kHz make a target of 120000.
    targetLength = (int) sweep.sweep.size() + (int) (0.5 * fs);
    // Two more seconds of device time are allowed before the run counts as stalled, 216000 samples
    // in the same example.
    stallLimitSamples = targetLength + (juce::int64) (2.0 * fs);
    {
        const std::lock_guard<std::mutex> lock (captureMutex);
        recording.clear();
        // Reserved here so that the callback can append without allocating; the extra 4096 take
        // the part of the last block that runs past the target.
        recording.reserve ((size_t) targetLength + 4096);
    }
    // From the sweep alone (its harmonic floor) to the longest recording.
    SweepDsp::prepareDeconvolution ((long long) sweep.sweep.size(), (long long) targetLength + 4096, sweep);

    ++generation;
    playPosition = 0;
    deviceSamples = 0;
    // The boxes can be changed during a run, so what was selected at the start is kept for
    // labelling the result.
    measuringOutputText = outputBox.getText();
    // The level box's own figure (-20, -12 or -6 dBFS), not the rounding of its gain.
    measuringLevelDbfs = std::round (20.0f * std::log10 (level.load()));
    measuringLevelText = levelBox.getText();
    measuringChannels = VirtualCarDsp::speakersHeard (engine.deviceManager, outputIndex.load());
    // The previous reading is wiped before the run, so a failed sweep does not leave old figures
    // that look like its own. The results list is not touched.
    chart->clear();
    profile = {};
    resultOutputText = {};
    resultChannels.clear();
    resultLevelDbfs.reset();
    resultSweepOverNoiseDb.reset();
    headlineLabel.setText ({}, juce::dontSendNotification);
    tableLabel.setText ({}, juce::dontSendNotification);
    statusLabel.setText (korean ("측정 중... 차 안에서 조용히 해주세요."), juce::dontSendNotification);

    startedAtMs = juce::Time::getMillisecondCounterHiRes();
    playing = true;
    recordingActive = true;
    measuring = true;
    // Armed before the callback is added, since the callback is what posts through it.
    handOff.arm();
    engine.deviceManager.addAudioCallback (this);

    MeasurementRun::showRunning (startButton, true, korean ("스윕 시작"));
    startTimer (200);
}

// Does nothing when idle, so the destructor and the button can call it freely. Raising generation
// turns a message already posted into a stale one, and lowering the flags silences the callback
// even before it is removed.
void DistortionPanel::stopActivity()
{
    if (! measuring)
        return;
    ++generation;
    measuring = false;
    recordingActive = false;
    playing = false;
    engine.deviceManager.removeAudioCallback (this);
    handOff.disarm();
    stopTimer();
    MeasurementRun::showRunning (startButton, false, korean ("스윕 시작"));
}

void DistortionPanel::endWithoutResult (const juce::String& message)
{
    // Stops first and writes the message last, so it is the text that remains.
    stopActivity();
    statusLabel.setText (message, juce::dontSendNotification);
}

// Uses the wall clock, which catches a device that delivers no blocks at all; the callback's own
// sample count cannot advance then. A target of 120000 samples at 48 kHz is 2500 ms, so the run
// ends after 4500 ms.
void DistortionPanel::checkForStall (double nowMs)
{
    // Once the callback has posted its outcome the flag is down, and handOver() decides how the
    // run ends.
    if (! recordingActive.load())
        return;
    const double expectedMs = (double) targetLength * 1000.0 / sweep.sampleRate;
    if (nowMs - startedAtMs > expectedMs + 2000.0)
        endWithoutResult (MeasurementRun::noInputText());
}

void DistortionPanel::timerCallback()
{
    if (recordingActive.load())
    {
        size_t size = 0;
        {
            // Held just long enough to read the size, because the audio callback waits on the same
            // mutex.
            const std::lock_guard<std::mutex> lock (captureMutex);
            size = recording.size();
        }
        // The product is formed in 64 bits, as size times 100 passes the 32-bit limit at about
        // 21.5 million samples.
        const int percent = targetLength <= 0 ? 0 : juce::jlimit (0, 100, (int) ((juce::int64) size * 100 / targetLength));
        statusLabel.setText (korean ("측정 중... ") + juce::String (percent) + "%", juce::dontSendNotification);
    }
    checkForStall (juce::Time::getMillisecondCounterHiRes());
}

void DistortionPanel::handOver (int kind, int gen)
{
    // A stop or a new start since the post: that run is over already.
    if (gen != generation.load() || ! measuring)
        return;

    handOff.disarm();
    // The callback is removed before the result is computed, so the sweep and the recording are no
    // longer in use by the device.
    engine.deviceManager.removeAudioCallback (this);
    if (kind == completed)
        finishMeasurement();
    else
        endWithoutResult (MeasurementRun::noInputText());
}

// Ends the run by itself instead of through stopActivity(), as handOver() has already disarmed
// handOff and removed the callback. The state is back to idle before the computation, so the early
// return below leaves the button ready for another sweep.
void DistortionPanel::finishMeasurement()
{
    std::vector<float> copy;
    {
        const std::lock_guard<std::mutex> lock (captureMutex);
        copy = recording;
    }
    ++generation;
    measuring = false;
    recordingActive = false;
    playing = false;
    stopTimer();
    MeasurementRun::showRunning (startButton, false, korean ("스윕 시작"));

    const auto impulse = SweepDsp::deconvolve (copy, sweep);
    if (! impulse.valid)
    {
        statusLabel.setText (korean ("측정 실패 — 마이크 입력이 없거나 신호가 너무 약합니다."), juce::dontSendNotification);
        return;
    }

    // The floor depends on the sweep alone, so it is computed again only when the sweep differs
    // from the one it was made for.
    if (! floor.belongsTo (sweep))
        floor = SweepDsp::harmonicFloor (sweep);
    profile = SweepDsp::harmonicDistortion (impulse, sweep, floor);
    // These fields and profile must be set before sessionBlock() is called below, because it reads
    // them.
    resultOutputText = measuringOutputText;
    resultChannels = measuringChannels;
    resultLevelDbfs = measuringLevelDbfs;
    // Measured on the raw recording, not on the impulse.
    resultSweepOverNoiseDb = SweepSteps::sweepOverBackgroundDb (copy, sweep.sweep.size(), sweep.sampleRate);
    if (profile.valid)
    {
        // The same channels measured again replace their result; others keep theirs. The
        // latest comes last, so a verdict can name the sweep just made.
        UnitResult r { measuringChannels, measuringOutputText, measuringLevelText, sessionBlock() };
        const auto same = std::find_if (results.begin(), results.end(), [&r] (const UnitResult& x)
        {
            // When the channels are unknown, two empty sets would match, so the output text must
            // agree too: runs on outputs 1 and 2 are then kept apart.
            return x.channels == r.channels && (! r.channels.isEmpty() || x.output == r.output);
        });
        if (same != results.end())
            results.erase (same);
        results.push_back (std::move (r));
    }
    chart->setProfile (profile);
    // Set on every valid impulse; the empty string removes a text left by an earlier profile.
    chart->setNotJudged (SweepSteps::drownedInNoise (resultSweepOverNoiseDb)
                             ? korean ("소음 속 측정 — 곡선은 유닛의 왜율이 아니라 차 안 소음입니다") : juce::String());
    updateResultText();
}

void DistortionPanel::updateResultText()
{
    // Headline and table were emptied in startSweep(), so the status line alone has to change
    // here.
    if (! profile.valid)
    {
        statusLabel.setText (DistortionTexts::notComputable(), juce::dontSendNotification);
        return;
    }
    const auto texts = DistortionTexts::shown (profile, resultSweepOverNoiseDb);
    headlineLabel.setText (texts.headline, juce::dontSendNotification);
    tableLabel.setText (texts.table, juce::dontSendNotification);
    statusLabel.setText (texts.status, juce::dontSendNotification);
    // Chosen anew for each result, or the caution colour would stay after a noisy sweep.
    headlineLabel.setColour (juce::Label::textColourId, SweepSteps::drownedInNoise (resultSweepOverNoiseDb) ? Theme::caution
                                                                                                             : Theme::valueText);
}

Session::Distortion DistortionPanel::sessionBlock() const
{
    auto d = DistortionTexts::sessionBlock (profile, resultOutputText, resultLevelDbfs, resultChannels);
    // The noise margin is attached only to a block that holds a result.
    if (d.present)
        d.sweepOverNoiseDb = resultSweepOverNoiseDb;
    return d;
}

void DistortionPanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // A running sweep is unaffected: it was built in startSweep() and keeps its own rate.
    if (device != nullptr)
        sampleRate = device->getCurrentSampleRate();
}

void DistortionPanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                                        int numOutputs, int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    const juce::ScopedNoDenormals noDenormals;

    // Silence comes first, since only the chosen outputs are written below and the early return
    // writes none.
    CallbackBlocks::clearOutputs (outputs, numOutputs, numSamples);

    if (! recordingActive.load())
        return;

    // Counts time on the device whether or not a microphone delivers, which is what the stall test
    // needs.
    deviceSamples += numSamples;

    if (playing.load())
    {
        const int length = (int) sweep.sweep.size();
        const int out = outputIndex.load();
        const float gain = level.load();
        // playPosition carries over between blocks, so the sweep continues where the last block
        // ended.
        for (int i = 0; i < numSamples && playPosition < length; ++i, ++playPosition)
        {
            const float x = gain * sweep.sweep[(size_t) playPosition];
            // A negative index plays on all outputs at once; an index the device does not have
            // plays nowhere.
            if (out < 0)
            {
                for (int c = 0; c < numOutputs; ++c)
                    if (outputs[c] != nullptr)
                        outputs[c][i] = x;
            }
            else if (out < numOutputs && outputs[out] != nullptr)
            {
                outputs[out][i] = x;
            }
        }
        // Recording goes on after this to catch the tail up to targetLength.
        if (playPosition >= length)
            playing = false;
    }

    const float* in = nullptr;
    // The selected microphone is clamped to the inputs present: channel 5 on a device with two
    // inputs reads the second one if numbering starts at 0.
    if (numInputs > 0)
        in = inputs[juce::jlimit (0, numInputs - 1, engine.micInputChannel.load())];

    const std::lock_guard<std::mutex> lock (captureMutex);
    if (in != nullptr)
        CallbackBlocks::appendWithinReserve (recording, in, numSamples);

    if ((int) recording.size() >= targetLength && ! playing.load())
    {
        // The exchange lets one party end the run: if the flag was already lowered by a stop,
        // nothing is posted.
        if (recordingActive.exchange (false))
            handOff.post (completed, generation.load());
    }
    else if (deviceSamples.load() >= stallLimitSamples)
    {
        // Blocks keep coming but carry no microphone: end instead of waiting for ever.
        if (recordingActive.exchange (false))
        {
            playing = false;
            handOff.post (noInput, generation.load());
        }
    }
}

void DistortionPanel::paint (juce::Graphics& g)
{
    g.fillAll (Theme::panelBackground);
}

void DistortionPanel::visibilityChanged()
{
    const bool simulated = VirtualCarDsp::isCurrentDevice (engine.deviceManager);
    // The row is laid out again only when the button's state changes, since the button takes width
    // from the headline.
    if (isVisible() && simulated != virtualDspButton.isVisible())
    {
        virtualDspButton.setVisible (simulated);
        resized();
    }
}

void DistortionPanel::resized()
{
    auto area = getLocalBounds().reduced (6);
    auto top = area.removeFromTop (std::min (38, area.getHeight()));
    // Slices are capped at the width that is left, so in a narrow panel the last controls shrink
    // to nothing instead of overlapping.
    const auto take = [&top] (int w) { return top.removeFromLeft (std::min (w, top.getWidth())).reduced (2); };
    startButton.setBounds (take (110));
    lengthBox.setBounds (take (80));
    levelBox.setBounds (take (110));
    outputBox.setBounds (take (100));
    if (virtualDspButton.isVisible())
        virtualDspButton.setBounds (take (120));
    headlineLabel.setBounds (top.reduced (6, 2));

    area.removeFromTop (std::min (4, area.getHeight()));
    // The status runs to three lines (four when the panel is narrow): room for all of them.
    auto bottom = area.removeFromBottom (std::min (112, area.getHeight()));
    // Of the 112 px at the bottom the table takes 48 and the status the remaining 64; the chart
    // gets what is left above.
    tableLabel.setBounds (bottom.removeFromTop (std::min (48, bottom.getHeight())).reduced (4, 0));
    statusLabel.setBounds (bottom.reduced (4, 0));
    chart->setBounds (area.withTrimmedBottom (std::min (4, area.getHeight())));
}

KeepInSight::Areas DistortionPanel::keepInSight() const
{
    // The row of controls (one speaker is switched on in the window between sweeps) and the
    // chart its result is read from.
    Areas areas;
    addShown (areas.now, *this, { &startButton, &lengthBox, &levelBox, &outputBox, &virtualDspButton, chart.get() });
    return areas;
}

//==============================================================================
void DistortionPanel::connect (ScreenServices& shell)
{
    // The handler holds the shell by reference, so the shell must exist for as long as the button
    // can be clicked.
    onOpenVirtualDsp = [&shell] { shell.openVirtualDsp(); };
}
