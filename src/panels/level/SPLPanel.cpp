/*
 * Measures microphone level and spectrum, and scores the spectrum against a target curve. start()
 * hooks the panel into the audio device, starts the output and a timer, and switches the engine's
 * live EQ and crossover off; stopActivity() undoes this. The audio thread pushes microphone
 * samples into capture, while the spectra come from the engine's analysers. On each timer tick
 * updateLevel() refreshes the level first, then showSpectrum() blends the new bins into
 * displaySpectrum, which feeds the chart, the score and the height of the target. The two sides
 * meet through atomics, and generation tells one run from the next.
 */
#include "panels/level/SPLPanel.h"

#include "engine/CallbackBlocks.h"
#include "dsp/CurveFunctions.h"
#include "dsp/CurveHelpers.h"
#include "dsp/VolumeLaw.h"
#include "engine/AudioEngine.h"
#include "model/MicCalibration.h"
#include "dsp/BandPower.h"
#include "dsp/SpectrumSmoothing.h"
#include "ui/ButtonStyles.h"
#include "ui/CellRow.h"
#include "ui/LayoutBands.h"
#include "ui/NumberEntry.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The plain juce::String constructor expects ASCII, so Korean literals have to pass through
    // here to be decoded properly.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    const char* const targetLevelTip =
        "목표 커브는 Harman 점수가 비교하는 높이(21개 밴드의 평균 차이)에 그려집니다.\n"
        "이 값을 옮기면 그려지는 높이만 바뀌고 점수는 바뀌지 않습니다 —\n"
        "'맞춤'을 누르면 다시 점수가 비교하는 높이를 따라갑니다.\n"
        "점수가 낮으면 레벨이 아니라 주파수 밸런스가 다른 것입니다.";

    // The sliders have no text box of their own: the values appear in separate labels, which each
    // slider's onValueChange keeps up to date.
    void setupSlider (juce::Slider& slider, double low, double high, double step)
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (low, high, step);
    }

    void setupLabel (juce::Label& label, juce::Colour colour)
    {
        label.setColour (juce::Label::textColourId, colour);
    }
}

// Building the panel already writes engine.outputGain, because the volume handler is called once
// below. The audio callback and the timer wait for start().
SPLPanel::SPLPanel (AudioEngine& e) : engine (e)
{
    // Sized for the rate known so far; audioDeviceAboutToStart() sizes it again if the device's
    // rate needs another window length.
    capture.reset (SlidingRms::windowFor (sampleRate.load(), 1.0));

    display = std::make_unique<SpectrumDisplay>();
    display->sampleRate = 48000.0;
    display->setDbRange (-90.0f, 15.0f);
    display->barMode = false;
    display->showLegend = true;
    addAndMakeVisible (*display);
    gauge = std::make_unique<HarmanGaugeComponent>();
    addAndMakeVisible (*gauge);

    startButton.setButtonText (utf8 ("시작"));
    styleStartStopButton (startButton);
    startButton.onClick = [this] { if (running) stopActivity(); else start(); };

    setupSlider (volumeSlider, 5.0, 100.0, 1.0);
    volumeLabel.setFont (juce::Font (10.5f));
    setupLabel (volumeLabel, Theme::bodyText);
    // Converts percent to dB and then to linear gain: -20 dB gives 10^(-20/20) = 0.1. At -100 dB
    // or below the gain becomes exactly zero, so the bottom of the law is true silence.
    volumeSlider.onValueChange = [this]
    {
        const double v = volumeSlider.getValue();
        const float db = volumePercentToDb (v);
        engine.outputGain = db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f);
        volumeLabel.setText (volumeText (v), juce::dontSendNotification);
    };
    // A gain of 0.064 is about -23.9 dB. The slider snaps to whole percents, so the gain the
    // handler then writes can differ slightly from it.
    volumeSlider.setValue (gainToVolumePercent (0.064), juce::dontSendNotification);
    volumeSlider.setTooltip (utf8 ("핑크노이즈 재생 레벨"));
    // The value was set without notification, so the handler is called by hand; otherwise neither
    // the label nor the engine's gain would match the slider.
    volumeSlider.onValueChange();

    setupSlider (refSlider, 50.0, 130.0, 0.1);
    setupLabel (refLabel, Theme::bodyText);
    refSlider.onValueChange = [this]
    {
        refLabel.setText (utf8 ("기준 SPL: ") + juce::String (refSlider.getValue(), 1) + " dBSPL", juce::dontSendNotification);
    };
    refSlider.setValue (94.0, juce::dontSendNotification);
    refSlider.setTooltip (utf8 ("보정 기준 SPL: 캘리브레이터나 음압계가 가리키는 값"));
    refSlider.onValueChange();
    NumberEntry::attach (refLabel, refSlider, 1, nullptr);

    calibrateButton.setButtonText (utf8 ("보정"));
    calibrateButton.onClick = [this] { calibrate(); };
    setupLabel (calLabel, Theme::secondaryText);
    calLabel.setText (utf8 ("보정 안 됨"), juce::dontSendNotification);

    setupLabel (levelLabel, Theme::accent);
    levelLabel.setText (utf8 ("마이크: -- dBFS"), juce::dontSendNotification);

    setupSlider (targetLevelSlider, -60.0, 15.0, 0.1);
    setupLabel (targetLevelLabel, Theme::targetTrace);
    // Updates the label and nothing else. The chart picks up the slider's value at the next
    // showSpectrum().
    targetLevelSlider.onValueChange = [this]
    {
        targetLevelLabel.setText (utf8 ("목표 레벨: ") + juce::String (targetLevelSlider.getValue(), 1) + " dB",
                                  juce::dontSendNotification);
    };
    targetLevelSlider.setValue (-10.0, juce::dontSendNotification);
    targetLevelSlider.onValueChange();
    targetLevelSlider.setTooltip (utf8 (targetLevelTip));
    // A drag by the user ends the automatic following, or the next tick would overwrite the chosen
    // level. Setting the value from code does not come through here; fitTargetLevel() turns
    // following back on.
    targetLevelSlider.onDragStart = [this] { targetFollowsScore = false; };

    fitButton.setButtonText (utf8 ("맞춤"));
    fitButton.setTooltip (utf8 (targetLevelTip));
    fitButton.onClick = [this] { fitTargetLevel(); };

    smoothingBox.addItem ("1/3 oct", 1);
    smoothingBox.addItem ("1/6 oct", 2);
    smoothingBox.addItem ("1/12 oct", 3);
    smoothingBox.addItem ("1/24 oct", 4);
    smoothingBox.addItem (utf8 ("끔"), 5);
    // Selected silently and before onChange exists, so smoothingOctaves is not written here: its
    // initial value has to be 1/6 octave for the box and the curve to agree.
    smoothingBox.setSelectedId (2, juce::dontSendNotification);
    smoothingBox.onChange = [this]
    {
        // Item ids start at 1 and the array at 0, so id 3 gives widths[2], 1/12 octave. The clamp
        // keeps id 0, no selection, inside the array. Width 0 means off, which also brings in the
        // pink tilt of the score.
        const float widths[] { 1.0f / 3.0f, 1.0f / 6.0f, 1.0f / 12.0f, 1.0f / 24.0f, 0.0f };
        smoothingOctaves = widths[juce::jlimit (1, 5, smoothingBox.getSelectedId()) - 1];
    };

    barButton.setButtonText (utf8 ("막대"));
    // The button does not toggle itself; its state is copied from display->barMode after the
    // change, so the two cannot drift apart.
    barButton.setClickingTogglesState (false);
    barButton.onClick = [this]
    {
        display->barMode = ! display->barMode;
        display->repaint();
        barButton.setToggleState (display->barMode, juce::dontSendNotification);
    };

    tfButton.setButtonText (utf8 ("전달함수"));
    tfButton.onClick = [this]
    {
        tfMode = ! tfMode;
        tfButton.setToggleState (tfMode, juce::dontSendNotification);
        // During a run the panel holds the transfer function exactly while tfMode is on. start()
        // and stopActivity() acquire and release by the same flag, so a change in mid-run has to
        // be balanced here; when idle, start() does it later.
        if (running)
        {
            if (tfMode)
                engine.acquireTransferFunction();
            else
                engine.releaseTransferFunction();
        }
    };

    setupLabel (statusLabel, Theme::secondaryText);
    // The chart starts empty: say what fills it.
    statusLabel.setText (utf8 ("'시작'을 누르면 측정합니다"), juce::dontSendNotification);

    for (auto* c : std::initializer_list<juce::Component*> {
             &startButton, &volumeSlider, &volumeLabel, &refSlider, &refLabel, &calibrateButton, &calLabel,
             &levelLabel, &targetLevelSlider, &targetLevelLabel, &fitButton, &smoothingBox, &barButton,
             &tfButton, &statusLabel })
        addAndMakeVisible (c);
    // The gauge lies over the chart's top right corner, so it must stay above it. The false leaves
    // the keyboard focus where it is.
    gauge->toFront (false);
}

// Ends a run before the members go, so that the device manager no longer calls into this object
// and the engine gets its EQ and crossover settings back.
SPLPanel::~SPLPanel()
{
    stopActivity();
}

void SPLPanel::paint (juce::Graphics& g)
{
    g.fillAll (Theme::panelBackground);
}

void SPLPanel::resized()
{
    auto area = getLocalBounds().reduced (6);
    const auto row1 = LayoutBands::top (area, 38);
    const auto row2 = LayoutBands::top (area, 30);
    layoutCellRow (row1.getX(), row1.getY(), row1.getWidth(), row1.getHeight(), 0,
                   { { &startButton, 80 }, { &volumeSlider, 90 }, { &volumeLabel, 88 }, { &refSlider, 110 },
                     { &refLabel, 170 }, { &calibrateButton, 90 }, { &calLabel, -1 } });
    layoutCellRow (row2.getX(), row2.getY(), row2.getWidth(), row2.getHeight(), 0,
                   { { &levelLabel, 220 }, { &targetLevelSlider, 110 }, { &targetLevelLabel, 120 },
                     { &fitButton, 48 }, { &smoothingBox, 90 }, { &barButton, 60 }, { &tfButton, 90 },
                     { &statusLabel, -1 } });
    for (auto* c : std::initializer_list<juce::Component*> {
             &startButton, &volumeSlider, &volumeLabel, &refSlider, &refLabel, &calibrateButton, &calLabel,
             &levelLabel, &targetLevelSlider, &targetLevelLabel, &fitButton, &smoothingBox, &barButton,
             &tfButton, &statusLabel })
        c->setBounds (c->getBounds().reduced (2));

    LayoutBands::top (area, 4);
    display->setBounds (area);

    // 40 % of the chart's shorter side, kept between 170 and 260 pixels: a 900 x 500 area gives
    // 200, while 900 x 300 would give 120 and is raised to 170.
    const int side = juce::jlimit (170, 260, (int) (0.4f * (float) std::min (area.getWidth(), area.getHeight())));
    gauge->setBounds (area.getRight() - 10 - side, area.getY() + 10, side, side);
}

//==============================================================================
void SPLPanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return;
    sampleRate = device->getCurrentSampleRate();
    const int window = SlidingRms::windowFor (sampleRate.load(), 1.0);
    if (capture.windowLength() != window)
        capture.resetKeepingLevel (window);
}

// The call may come from another thread, so the work is posted to the message thread, and the
// SafePointer covers a panel deleted meanwhile. Example: stopActivity() moves generation from 1 to
// 2 and this captures 2; if start() makes it 3 before the message runs, the new run is left alone.
void SPLPanel::audioDeviceStopped()
{
    // The device stopped under a run (closed or restarting): end the run, which puts the
    // engine's switches back. Our own stop removes the callback after ending the run, so
    // its call here finds a newer generation and does nothing.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<SPLPanel> (this), g = generation]
    {
        if (safe != nullptr && safe->running && safe->generation == g)
            safe->stopActivity();
    });
}

void SPLPanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                                 int numOutputs, int numSamples,
                                                 const juce::AudioIODeviceCallbackContext&)
{
    juce::ScopedNoDenormals noDenormals;

    // Comes before the early returns, because JUCE does not promise cleared output buffers:
    // leaving without writing them could play leftover data.
    CallbackBlocks::clearOutputs (outputs, numOutputs, numSamples);

    if (numInputs < 1)
        return;
    // The chosen channel may not exist on this device: channel 3 with two inputs falls back to
    // index 1.
    const float* mic = inputs[std::clamp (engine.micInputChannel.load(), 0, numInputs - 1)];
    if (mic == nullptr)
        return;
    capture.push (mic, numSamples);
    // Set after the push, so that updateLevel() does not show a level before a block has gone in.
    captured.store (true);
}

//==============================================================================
void SPLPanel::start()
{
    if (running)
        return;
    // A new number for this run makes stop messages still queued from an earlier one ineffective.
    ++generation;
    engine.deviceManager.addAudioCallback (this);
    engine.startOutput (1);
    if (tfMode)
        engine.acquireTransferFunction();
    // Both switches are saved before being turned off. stopActivity() writes these values back, so
    // a change made to them elsewhere during the run is lost.
    savedLiveEq = engine.liveEqEnabled.load();
    savedCrossover = engine.crossoverEnabled.load();
    engine.liveEqEnabled = false;
    engine.crossoverEnabled = false;
    running = true;
    startButton.setButtonText (utf8 ("중지"));
    startButton.setToggleState (true, juce::dontSendNotification);
    startTimer (200);
}

void SPLPanel::stopActivity()
{
    if (! running)
        return;
    // Cleared before anything is torn down, so a repeated call returns at once. generation also
    // has to move before removeAudioCallback(), which can call audioDeviceStopped() on this panel.
    running = false;
    ++generation;
    startButton.setButtonText (utf8 ("시작"));
    startButton.setToggleState (false, juce::dontSendNotification);
    engine.deviceManager.removeAudioCallback (this);
    if (tfMode)
        engine.releaseTransferFunction();
    engine.stopOutput();
    stopTimer();
    engine.liveEqEnabled = savedLiveEq;
    engine.crossoverEnabled = savedCrossover;
}

// Without a calibration the offset is 0, so the SPL reading equals the dBFS reading.
void SPLPanel::setCalibration (float offsetDb, bool calibrated)
{
    calOffsetDb = calibrated ? offsetDb : 0.0f;
    if (calibrated)
    {
        calLabel.setText (utf8 ("보정 오프셋: ") + juce::String (offsetDb, 1) + utf8 (" dB  (기준 레벨)"),
                          juce::dontSendNotification);
        calLabel.setColour (juce::Label::textColourId, Theme::good);
    }
    else
    {
        calLabel.setText (utf8 ("보정 안 됨"), juce::dontSendNotification);
        calLabel.setColour (juce::Label::textColourId, Theme::secondaryText);
    }
}

// The points pair up by index, so both vectors need the same length. The chart shows the new curve
// from the next showSpectrum().
void SPLPanel::setTargetCurve (const std::vector<float>& freqs, const std::vector<float>& db)
{
    targetFreqs = freqs;
    targetDb = db;
}

void SPLPanel::calibrate()
{
    // The offset is what must be added to the measured dBFS to read the reference. With 94 dBSPL
    // set and -26 dBFS measured it is 120, and a later -30 dBFS then reads 90 dBSPL.
    calOffsetDb = (float) refSlider.getValue() - measuredDbfs;
    calLabel.setText (utf8 ("보정 오프셋: ") + juce::String (calOffsetDb, 1) + " dB", juce::dontSendNotification);
}

void SPLPanel::fitTargetLevel()
{
    // Set before the check for an empty spectrum, so that a press before the first measurement
    // still takes effect once a spectrum arrives.
    targetFollowsScore = true;
    if (displaySpectrum.empty())
        return;
    targetLevelSlider.setValue (scoredTargetLevel(), juce::sendNotificationSync);
}

float SPLPanel::scoredTargetLevel() const
{
    // Must stay the same rule as in calcHarmanScore(); otherwise the target would be drawn at a
    // height other than the one the score compares.
    const bool pinkTilt = ! tfMode && ! (smoothingOctaves > 0.0f);
    return targetAt (1000.0f)
         + harmanOffsetDb (displaySpectrum, sampleRate.load(), [this] (float hz) { return targetAt (hz); }, pinkTilt);
}

// Flat at 0 dB up to 2 kHz, then falling 3 dB per octave: -3 dB at 4 kHz, -6 dB at 8 kHz. The
// negated test also catches NaN, which would pass a check for hz <= 0.
float SPLPanel::defaultTargetDb (float hz) noexcept
{
    if (! (hz > 0.0f))
        return 0.0f;
    return -3.0f * std::log2 (std::max (hz, 2000.0f) / 2000.0f);
}

float SPLPanel::targetAt (float hz) const
{
    return hasTarget() ? interpolateCurve (targetFreqs, targetDb, hz) : defaultTargetDb (hz);
}

float SPLPanel::calcHarmanScore (const std::vector<float>& spectrum) const
{
    // Band power is flat for pink noise already; only the bins themselves (no smoothing)
    // still need the pink tilt taken out.
    const bool pinkTilt = ! tfMode && ! (smoothingOctaves > 0.0f);
    return harmanScore (spectrum, sampleRate.load(), [this] (float hz) { return targetAt (hz); }, pinkTilt);
}

//==============================================================================
void SPLPanel::updateLevel()
{
    if (! captured.load())
        return;
    // The level is kept in dBFS without the offset, since calibrate() and the low signal check in
    // showSpectrum() both need the raw value.
    measuredDbfs = capture.levelDb.load();
    const float spl = measuredDbfs + calOffsetDb;
    levelLabel.setText ("SPL: " + juce::String (spl, 1) + " dBSPL  (" + juce::String (measuredDbfs, 1) + " dBFS)",
                        juce::dontSendNotification);
}

void SPLPanel::timerCallback()
{
    // Runs first because showSpectrum() decides by measuredDbfs whether the signal is strong
    // enough to score. It also keeps the level moving on ticks that bring no new spectrum.
    updateLevel();

    std::vector<float> spectrum;
    if (tfMode)
    {
        if (engine.tfAnalyser == nullptr || ! engine.tfAnalyser->hasNewResult.load())
            return;
        const auto result = engine.tfAnalyser->getResult();
        if (! result.valid)
            return;
        spectrum = result.magnitudeDb;
        std::vector<float> input;
        // If the analyser has no input spectrum, the transfer function goes on at its own level
        // instead of being dropped.
        if (engine.inputAnalyser != nullptr && engine.inputAnalyser->getSpectrum (input))
        {
            // At the level of the microphone's band power, where the spectrum mode shows it.
            bandPowerSpectrum (input, smoothingOctaves);
            alignCurveLevel (spectrum, result.sampleRate, input, sampleRate.load());
        }
    }
    else if (engine.inputAnalyser == nullptr || ! engine.inputAnalyser->getSpectrum (spectrum))
    {
        return;
    }
    showSpectrum (std::move (spectrum));
}

// Corrects for the microphone, smooths over frequency, then blends over time with 20 % new and 80
// % old power. An old -40 dB and a new -30 dB give 0.00028, or -35.5 dB, where a mean of the dB
// values would give -38. The 1e-30 keeps the logarithm finite. A first spectrum, or one of another
// size, replaces the old one outright. It may be moved from there, so the code below reads
// displaySpectrum.
void SPLPanel::showSpectrum (std::vector<float> spectrum)
{
    const double fs = sampleRate.load();
    MicCalibration::instance().applyTo (spectrum, fs);
    // A transfer function is a response: smoothed. The microphone's own spectrum is shown
    // as the power in each band, so pink noise reads flat.
    if (tfMode)
        smoothSpectrum (spectrum, fs, smoothingOctaves);
    else
        bandPowerSpectrum (spectrum, smoothingOctaves);

    // Time smoothing in power: a mean of dB values reads noise low in bands of few bins.
    if (displaySpectrum.size() == spectrum.size())
        for (size_t i = 0; i < spectrum.size(); ++i)
            displaySpectrum[i] = (float) (10.0 * std::log10 (0.2 * std::pow (10.0, spectrum[i] / 10.0)
                                                             + 0.8 * std::pow (10.0, displaySpectrum[i] / 10.0) + 1e-30));
    else
        displaySpectrum = std::move (spectrum);

    display->sampleRate = fs;
    display->setCurve (0, displaySpectrum, Theme::measuring.getARGB(), "SPL", true, false);

    // Too weak a signal gets no score, as the curve would be mostly noise. The curve itself and
    // the target are still drawn.
    if (measuredDbfs < lowSignalDbfs)
    {
        score = 0.0f;
        gauge->clearScore();
        statusLabel.setColour (juce::Label::textColourId, Theme::caution);
        statusLabel.setText (utf8 ("신호가 너무 작습니다 (") + juce::String (measuredDbfs, 1)
                                 + utf8 (" dBFS) — 볼륨을 올리세요"), juce::dontSendNotification);
    }
    else
    {
        score = calcHarmanScore (displaySpectrum);
        gauge->setScore (score);
        statusLabel.setColour (juce::Label::textColourId, Theme::secondaryText);
        // The cast cuts the decimals off, so 87.9 is shown as 87.
        statusLabel.setText (utf8 ("Harman 점수: ") + juce::String ((int) score) + " / 100", juce::dontSendNotification);
    }

    if (hasTarget())
    {
        // Where the score compares it, unless the user moved it; the slider shows the
        // level (it cannot show one beyond its range, the drawing still can).
        float level = (float) targetLevelSlider.getValue();
        if (targetFollowsScore)
        {
            level = scoredTargetLevel();
            targetLevelSlider.setValue (level, juce::dontSendNotification);
            targetLevelSlider.onValueChange();
        }
        // Subtracting the target's own 1 kHz value makes level the height at 1 kHz. With 2 dB
        // there and a scored offset of -30, scoredTargetLevel() returns -28, and a 5 dB point is
        // drawn at 5 - 2 - 28 = -25 dB, which is the point plus the offset.
        const float t1k = interpolateCurve (targetFreqs, targetDb, 1000.0f);
        std::vector<float> drawn (targetDb.size());
        for (size_t i = 0; i < targetDb.size(); ++i)
            drawn[i] = targetDb[i] - t1k + level;
        display->setTarget (targetFreqs, drawn);
    }
}
