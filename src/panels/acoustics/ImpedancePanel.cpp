/*
 * Plays a sweep on the outputs while recording two inputs, then turns the recordings into an
 * impedance curve, a result line and a status text. startMeasurement prepares the buffers and
 * registers the audio callback, which plays and records while a 200 ms timer watches for enough
 * samples or the time limit. Timer, stop button and stopActivity all end in computeImpedance. The
 * sweep and play position reach the audio thread without a lock, so they may change only while no
 * callback is registered.
 */
#include "panels/acoustics/ImpedancePanel.h"

#include "engine/CallbackBlocks.h"
#include "engine/AudioEngine.h"
#include "panels/acoustics/ImpedanceAnalysis.h"
#include "ui/ButtonStyles.h"
#include "ui/NumberEntry.h"
#include "ui/Theme.h"

namespace
{
    juce::String k (const char* utf8) { return juce::String::fromUTF8 (utf8); }

    // A measurement that gets no input ends this long after its expected length.
    constexpr double noInputGraceMs = 2000.0;
}

ImpedancePanel::ImpedancePanel (AudioEngine& e) : engine (e)
{
    display = std::make_unique<ImpedanceDisplay>();
    addAndMakeVisible (*display);

    referenceSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    referenceSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    referenceSlider.setRange (1.0, 100.0, 0.1);
    referenceSlider.setValue (10.0, juce::dontSendNotification);
    // computeImpedance reads referenceOhms at the end of a run, so a change during the sweep still
    // counts for it, while a finished curve is not recalculated.
    referenceSlider.onValueChange = [this]
    {
        referenceOhms = (float) referenceSlider.getValue();
        referenceLabel.setText (juce::String::fromUTF8 ("기준 저항 ") + juce::String (referenceSlider.getValue(), 1) + juce::String::fromUTF8 (" Ω"), juce::dontSendNotification);
    };
    addAndMakeVisible (referenceSlider);

    referenceLabel.setText (juce::String::fromUTF8 ("기준 저항 10.0 Ω"), juce::dontSendNotification);
    referenceLabel.setTooltip (juce::String::fromUTF8 ("R_ref: 스피커와 직렬로 연결한 기준 저항의 값"));
    referenceLabel.setColour (juce::Label::textColourId, Theme::bodyText);
    NumberEntry::attach (referenceLabel, referenceSlider, 1, nullptr);
    addAndMakeVisible (referenceLabel);

    measureButton.setButtonText (k ("측정"));
    stylePrimaryButton (measureButton);
    measureButton.onClick = [this] { startMeasurement(); };
    addAndMakeVisible (measureButton);

    stopButton.setButtonText (k ("중지"));
    styleDangerButton (stopButton);
    stopButton.setEnabled (false);
    stopButton.onClick = [this] { computeImpedance(); };
    addAndMakeVisible (stopButton);

    statusLabel.setColour (juce::Label::textColourId, Theme::secondaryText);
    addAndMakeVisible (statusLabel);

    resultLabel.setColour (juce::Label::textColourId, Theme::accent);
    resultLabel.setFont (juce::Font (12.0f, juce::Font::bold));
    addAndMakeVisible (resultLabel);
}

ImpedancePanel::~ImpedancePanel()
{
    stopTimer();
    // The device manager holds a pointer to this panel, so it must let go before the members are
    // destroyed.
    if (recordingActive.load())
        engine.deviceManager.removeAudioCallback (this);
}

void ImpedancePanel::startMeasurement()
{
    // A second start would rebuild the sweep while the audio thread is reading it.
    if (recordingActive.load())
        return;

    // The sweep must match the device that will play it, not the rate of the last run.
    auto* device = engine.deviceManager.getCurrentAudioDevice();
    const double deviceRate = device != nullptr ? device->getCurrentSampleRate() : 0.0;
    sampleRate = deviceRate > 0.0 ? deviceRate : 48000.0;

    sweepSignal = ImpedanceAnalysis::makeSweep (sampleRate);
    targetLength = ImpedanceAnalysis::targetLength (sampleRate);
    {
        const std::lock_guard<std::mutex> lock (captureMutex);
        speakerCapture.clear();
        referenceCapture.clear();
        // The reserve limits how far the audio callback fills the captures. Below targetLength,
        // the timer would not see enough samples and the run would last to its time limit.
        speakerCapture.reserve ((size_t) targetLength + 4096);
        referenceCapture.reserve ((size_t) targetLength + 4096);
    }
    playPosition = 0;
    timedOut = false;
    startedMs = nowMs();
    // Both flags are set before the callback is registered, so its first block already plays and
    // records, and the captures begin in the same block as the sweep.
    playing = true;
    recordingActive = true;
    engine.deviceManager.addAudioCallback (this);

    measureButton.setEnabled (false);
    stopButton.setEnabled (true);
    statusLabel.setText (k ("임피던스 측정 중..."), juce::dontSendNotification);
    startTimer (200);
}

void ImpedancePanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // Also runs during addAudioCallback when a device is already running. A rate of zero is
    // ignored because the time limit divides by sampleRate.
    if (device != nullptr && device->getCurrentSampleRate() > 0.0)
        sampleRate = device->getCurrentSampleRate();
}

void ImpedancePanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                                       int numOutputs, int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    juce::ScopedNoDenormals noDenormals;

    CallbackBlocks::clearOutputs (outputs, numOutputs, numSamples);

    if (playing.load())
    {
        const int sweepLength = (int) sweepSignal.size();
        // playPosition carries over from block to block. With a 1000-sample sweep and blocks of
        // 512, the second block writes 488 samples and its last 24 stay silent from the clearing
        // above.
        for (int i = 0; i < numSamples && playPosition < sweepLength; ++i, ++playPosition)
            for (int c = 0; c < numOutputs; ++c)
                if (outputs[c] != nullptr)
                    outputs[c][i] = sweepSignal[(size_t) playPosition];
        if (playPosition >= sweepLength)
            playing = false;
    }

    if (! recordingActive.load())
        return;

    const std::lock_guard<std::mutex> lock (captureMutex);
    // Set anew for each recorded block, so the last one decides whether the run had a reference
    // channel.
    referencePresent = numInputs > 1 && inputs[1] != nullptr;
    // Never grow past the reserve: the stop may come late, the capture must not allocate.
    if (numInputs > 0 && inputs[0] != nullptr)
        CallbackBlocks::appendWithinReserve (speakerCapture, inputs[0], numSamples);
    if (referencePresent.load())
        CallbackBlocks::appendWithinReserve (referenceCapture, inputs[1], numSamples);
}

size_t ImpedancePanel::recordedSamples()
{
    const std::lock_guard<std::mutex> lock (captureMutex);
    return speakerCapture.size();
}

void ImpedancePanel::timerCallback()
{
    if (! recordingActive.load())
        return;

    if (! playing.load() && recordedSamples() >= (size_t) targetLength)
    {
        computeImpedance();
        return;
    }

    // Ends a run whose samples come too slowly or not at all. A target of 96000 samples at 48 kHz
    // takes 2000 ms, so with the grace time the limit is 4000 ms.
    if (nowMs() - startedMs > targetLength / sampleRate.load() * 1000.0 + noInputGraceMs)
    {
        timedOut = true;
        computeImpedance();
    }
}

void ImpedancePanel::stopActivity()
{
    // An idle panel keeps its last result, since computeImpedance would rewrite the labels.
    if (recordingActive.load())
        computeImpedance();
}

void ImpedancePanel::computeImpedance()
{
    const bool wasRecording = recordingActive.exchange (false);
    playing = false;
    // The callback is removed before captureMutex is taken. Removal waits for a running callback,
    // which may itself be waiting for that mutex, so the opposite order could deadlock.
    if (wasRecording)
        engine.deviceManager.removeAudioCallback (this);
    stopTimer();
    measureButton.setEnabled (true);
    stopButton.setEnabled (false);

    const std::lock_guard<std::mutex> lock (captureMutex);
    if (speakerCapture.empty())
    {
        statusLabel.setText (timedOut ? k ("입력 신호가 없어 측정 시간이 초과되었습니다 -- 입력 장치와 채널을 확인하세요")
                                      : k ("입력 신호가 녹음되지 않았습니다 -- 입력 장치와 채널을 확인하세요"),
                             juce::dontSendNotification);
        resultLabel.setText ({}, juce::dontSendNotification);
        return;
    }

    if (! referencePresent.load() || referenceCapture.empty())
    {
        statusLabel.setText (k ("입력 2채널 필요: CH1 = 스피커, CH2 = R_ref 양단"), juce::dontSendNotification);
        resultLabel.setText (k ("기준 채널이 없어 임피던스를 계산할 수 없습니다"), juce::dontSendNotification);
        return;
    }

    if (std::min ({ speakerCapture.size(), referenceCapture.size(), sweepSignal.size() }) == 0)
        return;

    const auto curve = ImpedanceAnalysis::compute (speakerCapture, referenceCapture, sweepSignal.size(), sampleRate.load(), referenceOhms);
    display->setData (curve.freqHz, curve.ohms, curve.phaseDeg);
    resultLabel.setText (ImpedanceAnalysis::resultText (ImpedanceAnalysis::figures (curve)), juce::dontSendNotification);
    statusLabel.setText (k ("완료"), juce::dontSendNotification);
}

void ImpedancePanel::paint (juce::Graphics& g)
{
    g.fillAll (Theme::panelBackground);
}

void ImpedancePanel::resized()
{
    auto area = getLocalBounds().reduced (6);
    // The controls take the lower 76 px, or the full height of a smaller panel. At a height of 200
    // the reduced area is 188: 112 for the curve, 34 for the button row and 42 for the result.
    const int block = juce::jmin (area.getHeight(), 76);
    auto bottom = area.removeFromBottom (block);
    display->setBounds (area);

    auto row = bottom.removeFromTop (34);
    measureButton.setBounds (row.removeFromLeft (90).reduced (2));
    stopButton.setBounds (row.removeFromLeft (72).reduced (2));
    referenceSlider.setBounds (row.removeFromLeft (130).reduced (2));
    referenceLabel.setBounds (row.removeFromLeft (140).reduced (2));
    statusLabel.setBounds (row.reduced (2));
    resultLabel.setBounds (bottom.reduced (2));
}
