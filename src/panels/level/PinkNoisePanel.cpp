/*
 * Plays generated noise on the audio thread and charts the microphone spectrum from a timer on the
 * message thread. The two sides share just the atomics gain and sampleRate. start clears the
 * averages, registers the audio callback and starts the timer; each tick hands a spectrum to
 * takeFrame, which corrects, bands, averages and draws it. stopActivity undoes the registration
 * and may be called at any time.
 */
#include "panels/level/PinkNoisePanel.h"

#include "dsp/BandPower.h"
#include "dsp/VolumeLaw.h"
#include "engine/AudioEngine.h"
#include "model/MicCalibration.h"
#include "ui/ButtonStyles.h"
#include "ui/CellRow.h"
#include "ui/LayoutBands.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
}

PinkNoisePanel::PinkNoisePanel (AudioEngine& e) : engine (e)
{
    display = std::make_unique<SpectrumDisplay>();
    display->sampleRate = 48000.0;
    display->setDbRange (-90.0f, 15.0f);
    display->showLegend = true;
    addAndMakeVisible (*display);

    startButton.setButtonText (utf8 ("시작"));
    styleStartStopButton (startButton);
    startButton.onClick = [this] { if (running) stopActivity(); else start(); };
    addAndMakeVisible (startButton);

    volumeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    volumeSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    volumeSlider.setRange (5.0, 100.0, 1.0);
    volumeSlider.setTooltip (utf8 ("핑크노이즈 재생 레벨"));
    volumeSlider.onValueChange = [this]
    {
        const double v = volumeSlider.getValue();
        const float g = (float) juce::jlimit (0.0, 1.0, v / 100.0);
        // The slider is squared into a gain for finer control at the low end: 50 % gives 0.25 and
        // 100 % gives 1.
        gain = g * g;
        volumeLabel.setText (volumeText (v), juce::dontSendNotification);
    };
    volumeSlider.setValue (gainToVolumePercent (0.1), juce::dontSendNotification);
    // Called by hand because the value above was set without a notification; otherwise gain would
    // stay at 0 and the label empty.
    volumeSlider.onValueChange();
    addAndMakeVisible (volumeSlider);

    volumeLabel.setFont (juce::Font (10.5f));
    volumeLabel.setColour (juce::Label::textColourId, Theme::bodyText);
    addAndMakeVisible (volumeLabel);

    // The ids 1 to 4, less one, index framesForChoice, so items and table must keep the same
    // order.
    averagingBox.addItem (utf8 ("즉시"), 1);
    averagingBox.addItem (utf8 ("평균 x3"), 2);
    averagingBox.addItem (utf8 ("평균 x5"), 3);
    averagingBox.addItem (utf8 ("평균 x10"), 4);
    averagingBox.setSelectedId (2, juce::dontSendNotification);
    addAndMakeVisible (averagingBox);

    snapshotButton.setButtonText (utf8 ("스냅샷"));
    snapshotButton.onClick = [this] { takeSnapshot(); };
    addAndMakeVisible (snapshotButton);

    statusLabel.setColour (juce::Label::textColourId, Theme::secondaryText);
    // The chart starts empty: say what fills it.
    statusLabel.setText (utf8 ("'시작'을 누르면 핑크노이즈 스펙트럼을 그립니다."), juce::dontSendNotification);
    addAndMakeVisible (statusLabel);
}

// The callback has to be unregistered while the noise generator it uses still exists.
PinkNoisePanel::~PinkNoisePanel()
{
    stopActivity();
}

void PinkNoisePanel::paint (juce::Graphics& g)
{
    g.fillAll (Theme::panelBackground);
}

void PinkNoisePanel::resized()
{
    auto area = getLocalBounds().reduced (6);
    const auto row = LayoutBands::top (area, 38);
    layoutCellRow (row.getX(), row.getY(), row.getWidth(), row.getHeight(), 0,
                   { { &startButton, 80 }, { &volumeSlider, 120 }, { &volumeLabel, 88 },
                     { &averagingBox, 90 }, { &snapshotButton, 90 }, { &statusLabel, -1 } });
    for (auto* c : std::initializer_list<juce::Component*> { &startButton, &volumeSlider, &volumeLabel,
                                                             &averagingBox, &snapshotButton, &statusLabel })
        c->setBounds (c->getBounds().reduced (2));
    LayoutBands::top (area, 4);
    display->setBounds (area);
}

void PinkNoisePanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device != nullptr)
        sampleRate = device->getCurrentSampleRate();
}

// Ignores the inputs. The noise is generated once, into the first channel that has a buffer, and
// copied to the others, so the outputs carry the same signal and the generator advances one step
// per sample however many channels there are. Null channels are skipped.
void PinkNoisePanel::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs,
                                                       int numOutputs, int numSamples,
                                                       const juce::AudioIODeviceCallbackContext&)
{
    juce::ScopedNoDenormals noDenormals;

    float* first = nullptr;
    for (int c = 0; c < numOutputs && first == nullptr; ++c)
        first = outputs[c];
    if (first == nullptr)
        return;

    // Read once, so the gain is constant within a block and a slider change takes effect from the
    // next one.
    const float g = gain.load();
    // nextFloat gives 0 up to but not including 1, which is stretched here to -1 to 1.
    for (int i = 0; i < numSamples; ++i)
        first[i] = noise.next (2.0 * random.nextFloat() - 1.0) * g;

    for (int c = 0; c < numOutputs; ++c)
        if (outputs[c] != nullptr && outputs[c] != first)
            std::copy (first, first + numSamples, outputs[c]);
}

// A second call while running does nothing, so the callback isn't added twice. lastLive and the
// snapshots survive a restart.
void PinkNoisePanel::start()
{
    if (running)
        return;
    frameCount = 0;
    average.clear();
    frames.clear();
    engine.deviceManager.addAudioCallback (this);
    running = true;
    startButton.setButtonText (utf8 ("중지"));
    startButton.setToggleState (true, juce::dontSendNotification);
    statusLabel.setText (utf8 ("측정 중..."), juce::dontSendNotification);
    startTimer (33);
}

void PinkNoisePanel::stopActivity()
{
    if (! running)
        return;
    running = false;
    startButton.setButtonText (utf8 ("시작"));
    startButton.setToggleState (false, juce::dontSendNotification);
    statusLabel.setText (utf8 ("정지  (") + juce::String (frameCount) + utf8 (" 프레임)"), juce::dontSendNotification);
    engine.deviceManager.removeAudioCallback (this);
    stopTimer();
}

void PinkNoisePanel::timerCallback()
{
    std::vector<float> spectrum;
    // Without an analyser or a spectrum the tick passes and the frame count stays as it is.
    if (engine.inputAnalyser == nullptr || ! engine.inputAnalyser->getSpectrum (spectrum))
        return;
    takeFrame (std::move (spectrum));
}

// Calibration comes first because it corrects the single bins, which the band sums then combine.
void PinkNoisePanel::takeFrame (std::vector<float> s)
{
    MicCalibration::instance().applyTo (s, sampleRate.load());
    // The power in each third-octave band, so the noise this panel plays reads flat.
    bandPowerSpectrum (s, bandOctaves);

    // Id 2 gives index 1, three frames. The limit turns an empty selection, id 0, into one frame.
    const int n = framesForChoice[juce::jlimit (1, 4, averagingBox.getSelectedId()) - 1];
    if (n <= 1)
    {
        average = s;
        // Old frames are dropped so that a later return to averaging doesn't mix them in.
        frames.clear();
    }
    else
    {
        // Averaged in power: a mean of dB values would read the narrow low bands low.
        std::vector<float> power (s.size());
        // For example, -20 and -30 dB are 0.01 and 0.001 in power; their mean, 0.0055, is -22.6
        // dB, not -25.
        for (size_t i = 0; i < s.size(); ++i)
            power[i] = std::pow (10.0f, s[i] / 10.0f);
        average = frames.add (power, n);
        for (auto& v : average)
            v = 10.0f * std::log10 (v + 1e-30f);
    }

    ++frameCount;
    lastLive = s;

    display->sampleRate = sampleRate.load();
    display->setCurve (0, s, Theme::measuring.getARGB(), utf8 ("실시간").toStdString(), true, false);
    display->setCurve (1, average, Theme::good.getARGB(), utf8 ("평균").toStdString(), false, false);
    statusLabel.setText (utf8 ("측정 중... (") + juce::String (frameCount) + utf8 (" 프레임)"), juce::dontSendNotification);
}

// Keeps the latest live curve, not the average, and works after a stop too. The chart shows the
// last four: the fifth snapshot takes slot 2 again, but with the fifth colour, so it looks
// different from the one it replaces.
void PinkNoisePanel::takeSnapshot()
{
    if (lastLive.empty())
        return;
    snapshots.push_back (lastLive);
    const int n = (int) snapshots.size();
    display->setCurve (snapshotSlot (n), snapshots.back(), Theme::snapshotTraces[(n - 1) % 5].getARGB(),
                       (utf8 ("스냅 ") + juce::String (n)).toStdString(), false, false);
    statusLabel.setText (utf8 ("스냅샷 ") + juce::String (n) + utf8 (" 저장됨"), juce::dontSendNotification);
}
