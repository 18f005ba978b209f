/*
 * Runs pink noise and a microphone meter for a panel of items: the message thread steers, the
 * audio thread makes the sound. A play click stores the item's index and raises the probe's flag,
 * then starts the microphone if it is off; that registers the panel as an audio callback, whose
 * blocks go through the probe. Buttons and their texts come from the derived panel through virtual
 * calls, so it has to stop the activity before its own part is destroyed.
 */
#include "panels/setup/LevelNoisePanel.h"

#include "engine/AudioEngine.h"
#include "engine/SpectrumAnalyser.h"
#include "model/MicCalibration.h"
#include "panels/setup/LevelPanelControls.h"
#include "ui/ButtonStyles.h"
#include "ui/SpectrumDisplay.h"
#include "ui/Theme.h"

namespace
{
    juce::String k (const char* utf8) { return juce::String::fromUTF8 (utf8); }

    constexpr int timerMs = 100;
}

LevelNoisePanel::LevelNoisePanel (AudioEngine& e) : engine (e)
{
    spectrum = std::make_unique<SpectrumDisplay>();
    spectrum->sampleRate = 48000.0;
    spectrum->setFftSize (16384);
    spectrum->setDbRange (-90.0f, 15.0f);
    addAndMakeVisible (*spectrum);

    micButton.setButtonText (k ("마이크 시작"));
    styleStartStopButton (micButton);
    micButton.onClick = [this] { toggleMic(); };

    LevelPanelControls::setUpOutputBox (outputBox);
    clearButton.setButtonText (k ("지우기"));

    addAndMakeVisible (micButton);
    addAndMakeVisible (clearButton);
    addAndMakeVisible (outputBox);
}

// stopActivity() cannot be called here: it reaches playButtons(), which is pure virtual at this
// level, and the derived part is already gone.
LevelNoisePanel::~LevelNoisePanel()
{
    // The derived panel has stopped already; this only makes sure no callback outlives us.
    engine.deviceManager.removeAudioCallback (this);
}

void LevelNoisePanel::toggleMic()
{
    if (micRunning)
    {
        stopActivity();
        return;
    }

    // With a device running, JUCE calls audioDeviceAboutToStart() from within this call, so the
    // probe is prepared before its first block.
    engine.deviceManager.addAudioCallback (this);
    micRunning = true;
    micButton.setButtonText (k ("마이크 중지"));
    micButton.setToggleState (true, juce::dontSendNotification);
    startTimer (timerMs);
}

void LevelNoisePanel::stopActivity()
{
    if (! micRunning)
    {
        // A click on a stopped button toggles it: it shows what runs.
        micButton.setToggleState (false, juce::dontSendNotification);
        return;
    }

    micRunning = false;
    stopNoise();
    micButton.setButtonText (k ("마이크 시작"));
    micButton.setToggleState (false, juce::dontSendNotification);

    // Once this returns, JUCE no longer calls the audio callback, so no block reaches the probe.
    engine.deviceManager.removeAudioCallback (this);
    stopTimer();
}

void LevelNoisePanel::stopNoise()
{
    probe.playing.store (false);
    playingIndex.store (-1);
    for (auto* button : playButtons())
        button->setToggleState (false, juce::dontSendNotification);
    refreshPlayButtons();
}

void LevelNoisePanel::playToggled (int index)
{
    if (isPlaying (index))
    {
        stopNoise();
        repaint();
        return;
    }

    playingIndex.store (index);
    probe.playing.store (true);
    const auto buttons = playButtons();
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setToggleState ((int) i == index, juce::dontSendNotification);
    // triggerClick() only posts the click: toggleMic() runs later from the message loop, when
    // index and flag are already set.
    if (! micRunning)
        micButton.triggerClick();
    refreshPlayButtons();
}

void LevelNoisePanel::refreshPlayButtons()
{
    const auto buttons = playButtons();
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        const bool playing = isPlaying ((int) i);
        LevelPanelControls::showPlayButton (*buttons[i], playing, playText ((int) i, playing));
    }
}

void LevelNoisePanel::showMicSpectrum()
{
    std::vector<float> mic;
    if (engine.inputAnalyser == nullptr || ! engine.inputAnalyser->getSpectrum (mic))
        return;

    // Correction and display take the same rate, so both place a bin at the same frequency; at
    // 48000 Hz and 16384 points a bin is about 2.9 Hz wide.
    const double rate = probe.sampleRate.load();
    MicCalibration::instance().applyTo (mic, rate);
    spectrum->sampleRate = rate;
    spectrum->setCurve (0, mic, Theme::measuring.getARGB(), juce::String::fromUTF8 ("마이크").toStdString(), true, false);
}

void LevelNoisePanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    probe.prepare (device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples());
}

void LevelNoisePanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                        float* const* outputs, int numOutputs, int numSamples,
                                                        const juce::AudioIODeviceCallbackContext&)
{
    juce::ScopedNoDenormals noDenormals;
    // The input channel is read for each block, so a changed choice holds from the next one on.
    probe.process (inputs, numInputs, outputs, numOutputs, numSamples, engine.micInputChannel.load());
}
