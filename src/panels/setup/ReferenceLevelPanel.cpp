/*
 * Runs a screen on which the user sets output and microphone reference levels and watches the
 * microphone level live. Slider and button handlers store their values in the shared
 * ReferenceLevels object and save it; the calibration handlers also pass the new offset on through
 * a callback. Playing the reference noise and monitoring the microphone are two separate requests,
 * and syncAudio turns them into one registration of the panel as an audio callback. The audio
 * thread writes the level, peak and clip values, and a timer on the message thread turns them into
 * label text and repaints. Layout is computed by one static function that resized and paint both
 * use, so the controls stay inside the painted cards.
 */
#include "panels/setup/ReferenceLevelPanel.h"

#include "engine/CallbackBlocks.h"
#include "engine/AudioEngine.h"
#include "engine/PinkNoise.h"
#include "engine/VirtualCarDsp.h"
#include "model/MicCalibration.h"
#include "model/ReferenceLevels.h"
#include "panels/setup/ReferenceLevelTexts.h"
#include "ui/ButtonStyles.h"
#include "ui/LayoutBands.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The literals hold Korean text in UTF-8, and juce::String's plain const char* constructor
    // expects ASCII, so text goes through this conversion.
    juce::String k (const char* utf8) { return juce::String::fromUTF8 (utf8); }

    using namespace ReferenceLevelTexts;

    // 66 ms refreshes the meter about 15 times a second while audio runs; 250 ms is enough for
    // labels that change only with the settings.
    constexpr int activePeriodMs = 66, idlePeriodMs = 250;
    const juce::Colour meterTarget { 0xffffb547 };
    const juce::Colour peakMark { 0xccecf1f6 };
    // The cast picks the 0 to 255 overload of withAlpha; a plain int would be ambiguous between
    // that one and the float one. 0x99 is 60 percent opacity.
    const juce::Colour cardOutline = Theme::outline.withAlpha ((juce::uint8) 0x99);

    void styleNoteLabel (juce::Label& label, juce::Colour colour, float height)
    {
        label.setColour (juce::Label::textColourId, colour);
        label.setFont (juce::Font (height));
        label.setJustificationType (juce::Justification::topLeft);
    }

    void styleSectionLabel (juce::Label& label, const char* text)
    {
        label.setText (k (text), juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, Theme::bodyText);
        label.setFont (juce::Font (11.5f, juce::Font::bold));
    }

    void styleLevelSlider (juce::Slider& slider)
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        // The false leaves the text box editable, so a level can be typed as well as dragged.
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 84, 22);
        slider.setColour (juce::Slider::textBoxTextColourId, Theme::valueText);
        slider.setColour (juce::Slider::textBoxBackgroundColourId, Theme::controlFill);
        slider.setColour (juce::Slider::textBoxOutlineColourId, Theme::outline);
        slider.setColour (juce::Slider::textBoxHighlightColourId, Theme::accent.withAlpha ((juce::uint8) 0x66));
    }

    // The range is set before the value because a slider confines its value to the range it has at
    // that moment, and snaps it to steps of 0.5. The value is set silently, so filling a slider
    // from the stored levels never writes back to them.
    void setUpSlider (juce::Slider& slider, double low, double high, float value, const char* suffix)
    {
        styleLevelSlider (slider);
        slider.setRange (low, high, 0.5);
        slider.setValue (value, juce::dontSendNotification);
        slider.setTextValueSuffix (suffix);
    }

    void styleFlatButton (juce::TextButton& button, const char* text, juce::Colour fill, juce::Colour textColour)
    {
        button.setButtonText (k (text));
        button.setColour (juce::TextButton::buttonColourId, fill);
        button.setColour (juce::TextButton::textColourOffId, textColour);
    }

    // Sets text and colour together, so that a label never shows a new state in the colour of the
    // previous one. The line carries its colour as a raw number, which is turned into a
    // juce::Colour here.
    void show (juce::Label& label, const ReferenceLevelTexts::Line& line)
    {
        label.setText (line.text, juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, juce::Colour (line.colour));
    }

    /** Cuts rows of fixed height off the top of a column; the last ones get what is left. */
    struct Column
    {
        juce::Rectangle<int> area;
        juce::Rectangle<int> row (int height) { return LayoutBands::top (area, height); }
        void gap (int height) { LayoutBands::top (area, height); }
    };

    // The area for controls inside a card: 14 px in from the sides and bottom and 44 px down,
    // below the title and subtitle that drawCard puts in the top 40 px. The std::max keeps the
    // height at zero instead of negative for a card less than 58 px high.
    Column columnOf (juce::Rectangle<int> card)
    {
        return { juce::Rectangle<int>::leftTopRightBottom (card.getX() + 14, card.getY() + 44, card.getRight() - 14,
                                                           std::max (card.getY() + 44, card.getBottom() - 14)) };
    }
}

//==============================================================================
ReferenceLevelPanel::ReferenceLevelPanel (AudioEngine& e)
    : engine (e), levels (&ReferenceLevels::instance())
{
    introLabel.setText (k ("앱이 차량 앰프/DSP로 보내는 출력 레벨과, 마이크 입력 레벨이 절대 dB SPL로 얼마인지를 정합니다.\n"
                           "절대 음압을 보여주는 모든 화면(목표 대비 점수, RTA, 응답 분석)이 여기서 정한 마이크 기준을 씁니다."),
                        juce::dontSendNotification);
    styleNoteLabel (introLabel, Theme::bodyText, 11.5f);
    styleSectionLabel (outputRefLabel, "출력 기준 레벨   (테스트 신호, dBFS RMS)");
    styleSectionLabel (targetSplLabel, "청취 위치 목표 SPL   (dB SPL)");

    setUpSlider (outputRefSlider, -40.0, -6.0, levels->outputRefDBFS.load(), " dBFS");
    outputRefSlider.onValueChange = [this] { outputRefChanged(); };
    setUpSlider (targetSplSlider, 50.0, 110.0, levels->targetSPL.load(), " dB");
    targetSplSlider.onValueChange = [this] { targetSplChanged(); };
    setUpSlider (calibratorSlider, 50.0, 130.0, levels->micRefSPL.load(), " dB");
    calibratorSlider.onValueChange = [this] { calibratorChanged(); };
    setUpSlider (inputTargetSlider, -40.0, -3.0, levels->inputTargetDBFS.load(), " dBFS");
    inputTargetSlider.onValueChange = [this] { inputTargetChanged(); };

    playButton.setButtonText (k ("기준 신호 재생"));
    styleStartStopButton (playButton);
    playButton.onClick = [this] { playClicked(); };

    styleNoteLabel (referenceStatusLabel, Theme::accent, 12.0f);
    usageLabel.setText (k ("사용법: 기준 신호를 재생한 뒤, 측정 SPL이 위 목표와 같아질 때까지 헤드유닛/DSP 마스터 볼륨을 올리세요. "
                           "그 볼륨 위치를 기록해 두세요 -- 이후 모든 측정의 출발점입니다."),
                        juce::dontSendNotification);
    styleNoteLabel (usageLabel, Theme::secondaryText, 11.0f);

    monitorButton.setButtonText (k ("마이크 모니터 시작"));
    styleStartStopButton (monitorButton);
    monitorButton.onClick = [this] { monitorClicked(); };

    virtualDspButton.setButtonText (k ("가상 차량 DSP"));
    virtualDspButton.setTooltip (k ("가상 차량의 DSP 창: 입력 게인(마이크 프리앰프)을 여기서 조절합니다."));
    virtualDspButton.onClick = [this] { if (onOpenVirtualDsp) onOpenVirtualDsp(); };
    // Added without being made visible and left out of the list at the end of the constructor;
    // visibilityChanged decides when it appears.
    addChildComponent (virtualDspButton);

    inputLevelLabel.setText (k ("입력: -- dBFS"), juce::dontSendNotification);
    inputLevelLabel.setColour (juce::Label::textColourId, Theme::secondaryText);
    inputLevelLabel.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::bold));

    styleSectionLabel (calibratorLabel, "기준기 음압   (dB SPL)");
    // calibratorChosen tests for these item ids, so the two have to be changed together. Ids start
    // at 1 because a ComboBox uses 0 for "nothing selected".
    calibratorBox.addItem (k ("94 dB SPL  (캘리브레이터, 1 kHz)"), 1);
    calibratorBox.addItem (k ("114 dB SPL  (캘리브레이터, 1 kHz)"), 2);
    calibratorBox.addItem (k ("직접 입력"), 3);
    calibratorBox.onChange = [this] { calibratorChosen(); };

    styleFlatButton (calibrateButton, "마이크 보정", Theme::accent, Theme::white);
    calibrateButton.onClick = [this] { calibrateClicked(); };
    styleFlatButton (clearButton, "지우기", Theme::controlFill, Theme::bodyText);
    clearButton.onClick = [this] { clearClicked(); };
    styleNoteLabel (calibrationLabel, Theme::secondaryText, 11.5f);

    styleSectionLabel (calFileLabel, "마이크 보정 파일   (주파수 응답)");
    styleFlatButton (loadFileButton, "보정 파일 불러오기...", Theme::controlFill, Theme::valueText);
    loadFileButton.onClick = [this] { loadFileClicked(); };
    styleFlatButton (removeFileButton, "제거", Theme::controlFill, Theme::bodyText);
    removeFileButton.onClick = [this] { removeFileClicked(); };
    styleNoteLabel (calFileStatusLabel, Theme::secondaryText, 11.5f);
    calFileStatusLabel.setJustificationType (juce::Justification::centredLeft);
    refreshCalibrationFile();

    styleSectionLabel (inputTargetLabel, "목표 입력 레벨   (마이크 녹음 레벨, dBFS RMS)");
    styleNoteLabel (inputHintLabel, Theme::secondaryText, 11.0f);

    styleFlatButton (resetButton, "기본값으로", Theme::controlFill, Theme::bodyText);
    resetButton.onClick = [this] { resetClicked(); };
    styleNoteLabel (footerLabel, Theme::secondaryText, 11.0f);
    footerLabel.setJustificationType (juce::Justification::centredLeft);
    footerLabel.setText (k ("값은 자동 저장되고 다음 실행 때 복원됩니다."), juce::dontSendNotification);

    // Selected silently: a notification would run calibratorChosen, which writes to the slider and
    // through it to the stored levels.
    calibratorBox.setSelectedId (calibratorItemFor (levels->micRefSPL.load()), juce::dontSendNotification);
    refreshCalibrationLabel();
    timerCallback();
    startTimer (idlePeriodMs);

    for (auto* c : std::initializer_list<juce::Component*> {
             &introLabel, &outputRefLabel, &targetSplLabel, &outputRefSlider, &targetSplSlider, &playButton,
             &referenceStatusLabel, &usageLabel, &monitorButton, &inputLevelLabel, &calibratorLabel, &calibratorBox,
             &calibratorSlider, &calibrateButton, &clearButton, &calibrationLabel, &calFileLabel, &loadFileButton,
             &removeFileButton, &calFileStatusLabel, &inputTargetLabel, &inputTargetSlider, &inputHintLabel,
             &resetButton, &footerLabel })
        addAndMakeVisible (c);
}

// The audio callback must be unregistered before the meter and the atomics it writes to are
// destroyed, and a playing reference must give the engine its EQ and crossover settings back.
ReferenceLevelPanel::~ReferenceLevelPanel()
{
    stopActivity();
}

// Safe to call in any state, since each step checks first. With the monitor on, the syncAudio
// inside stopReference still sees a request and keeps the callback; only the last call, after
// monitorRequested is cleared, removes it.
void ReferenceLevelPanel::stopActivity()
{
    if (referencePlaying)
        stopReference();
    if (monitorRequested)
    {
        monitorRequested = false;
        showMonitorButton();
    }
    syncAudio();
}

//==============================================================================
void ReferenceLevelPanel::playClicked()
{
    if (referencePlaying)
        stopReference();
    else
        startReference();
    // A click toggles the button by itself: it shows what plays, whatever happened.
    playButton.setToggleState (referencePlaying, juce::dontSendNotification);
}

// Expects that no reference is playing, which playClicked checks: a second start would save the
// already disabled EQ and crossover flags over the user's own. Both are switched off so that they
// don't alter the noise whose level is being set.
void ReferenceLevelPanel::startReference()
{
    savedLiveEq = engine.liveEqEnabled.load();
    savedCrossover = engine.crossoverEnabled.load();
    engine.liveEqEnabled.store (false);
    engine.crossoverEnabled.store (false);

    // The gain comes from the wanted RMS and the noise's own RMS level, and is stored before the
    // output starts so that the noise doesn't begin at an earlier gain.
    engine.outputGain.store (referenceGain ((float) outputRefSlider.getValue(), pinkNoiseReferenceRmsDb()));
    engine.startOutput (1);

    referencePlaying = true;
    playButton.setButtonText (k ("중지"));
    playButton.setToggleState (true, juce::dontSendNotification);
    syncAudio();
}

// The counterpart of startReference, to be called only after it, because it writes back the flags
// saved there. They are restored after the output is stopped. If the monitor is still on,
// syncAudio leaves the microphone callback in place.
void ReferenceLevelPanel::stopReference()
{
    engine.stopOutput();
    engine.liveEqEnabled.store (savedLiveEq);
    engine.crossoverEnabled.store (savedCrossover);

    referencePlaying = false;
    playButton.setButtonText (k ("기준 신호 재생"));
    playButton.setToggleState (false, juce::dontSendNotification);
    syncAudio();
}

void ReferenceLevelPanel::monitorClicked()
{
    monitorRequested = ! monitorRequested;
    showMonitorButton();
    syncAudio();
}

void ReferenceLevelPanel::showMonitorButton()
{
    monitorButton.setButtonText (k (monitorRequested ? "마이크 모니터 중지" : "마이크 모니터 시작"));
    monitorButton.setToggleState (monitorRequested, juce::dontSendNotification);
}

// The one place that adds or removes the audio callback. It compares what the two requests need
// with what is registered, so it can be called after any change and never registers the panel
// twice. The reference needs the callback too, because its status line compares the microphone
// level with the target SPL.
void ReferenceLevelPanel::syncAudio()
{
    const bool wanted = monitorRequested || referencePlaying;
    if (wanted == audioActive)
        return;

    if (wanted)
    {
        engine.deviceManager.addAudioCallback (this);
        audioActive = true;
    }
    else
    {
        // Removal waits for a running callback: the meter is ours again afterwards.
        engine.deviceManager.removeAudioCallback (this);
        audioActive = false;
        // A window length of zero means the meter has not been sized by a device yet, so there is
        // nothing to reset.
        if (meter.windowLength() > 0)
            meter.reset (meter.windowLength());
        // Back to the starting values, so that the next run doesn't open with the old level, peak
        // or clip warning.
        meter.levelDb.store (SlidingRms::initialLevelDb);
        peakHoldDb.store (-120.0f);
        clipped.store (false);
    }

    // Starting a running timer again only changes its interval. The direct timerCallback call
    // updates the labels now instead of one period later, and the repaint is needed because the
    // timer stops repainting once audio is inactive.
    startTimer (audioActive ? activePeriodMs : idlePeriodMs);
    timerCallback();
    repaint();
}

//==============================================================================
void ReferenceLevelPanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    sampleRate.store (device->getCurrentSampleRate());
    meter.resetKeepingLevel (SlidingRms::windowFor (sampleRate.load(), 0.5));
}

// Runs on the audio thread and hands its results over through atomics only; it touches no
// component and takes no lock.
void ReferenceLevelPanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                            float* const* outputs, int numOutputs, int numSamples,
                                                            const juce::AudioIODeviceCallbackContext&)
{
    juce::ScopedNoDenormals noDenormals;

    // This comes before any early return. The device manager mixes the outputs of its callbacks,
    // so buffers left unfilled would put stray samples on top of the reference noise; zeros add
    // nothing.
    CallbackBlocks::clearOutputs (outputs, numOutputs, numSamples);

    if (numInputs < 1)
        return;

    // The configured channel may not exist on the current device, so it is clamped to the
    // available inputs: with two inputs, channel 3 becomes 1 and -1 becomes 0.
    const int channel = std::min (std::max (0, engine.micInputChannel.load()), numInputs - 1);
    const float* input = inputs[channel];
    // JUCE may pass a null pointer for an inactive channel.
    if (input == nullptr || meter.windowLength() == 0 || numSamples <= 0)
        return;

    meter.push (input, numSamples);

    const auto range = juce::FloatVectorOperations::findMinAndMax (input, numSamples);
    // The largest excursion may be negative: a range of -0.8 to 0.5 gives a peak of 0.8.
    const float peak = std::max (std::abs (range.getStart()), std::abs (range.getEnd()));
    if (peak >= 0.999f)
        clipped.store (true);

    // The small addend avoids the logarithm of zero: digital silence gives -200 dB instead of
    // minus infinity. A peak of 0.5 gives about -6 dB.
    const float p = 20.0f * std::log10 (peak + 1e-10f);
    const float held = peakHoldDb.load();
    // A higher peak is taken at once, otherwise the mark sinks by 0.5 dB per block: from -6 dB, a
    // block at -20 dB moves it to -6.5. The speed depends on the block size; 480 samples at 48 kHz
    // make 100 blocks, or 50 dB, a second.
    peakHoldDb.store (p > held ? p : held - 0.5f);
}

//==============================================================================
void ReferenceLevelPanel::timerCallback()
{
    const float level = meter.levelDb.load();
    const float offset = levels->micCalOffset.load();
    const bool calibrated = levels->micCalibrated.load();
    const bool clip = clipped.load();

    show (inputLevelLabel, inputLevel (audioActive, level, peakHoldDb.load(), clip, calibrated, offset));
    show (inputHintLabel, inputHint (audioActive, level, clip, (float) inputTargetSlider.getValue()));
    show (referenceStatusLabel, referenceStatus (referencePlaying, calibrated, (float) outputRefSlider.getValue(), level,
                                                 offset, (float) targetSplSlider.getValue()));
    // The meter moves only while audio runs; when idle, the handlers repaint after the changes
    // that are visible in the painting.
    if (audioActive)
        repaint();
}

//==============================================================================
void ReferenceLevelPanel::outputRefChanged()
{
    levels->outputRefDBFS.store ((float) outputRefSlider.getValue());
    if (referencePlaying)
        engine.outputGain.store (referenceGain ((float) outputRefSlider.getValue(), pinkNoiseReferenceRmsDb()));
    levels->save();
    repaint();
}

// Needs no repaint: nothing painted depends on this target, and the next timer tick brings it into
// the status label.
void ReferenceLevelPanel::targetSplChanged()
{
    levels->targetSPL.store ((float) targetSplSlider.getValue());
    levels->save();
}

void ReferenceLevelPanel::inputTargetChanged()
{
    levels->inputTargetDBFS.store ((float) inputTargetSlider.getValue());
    levels->save();
    // Moves the target mark that drawMeter takes from this slider.
    repaint();
}

// The two fixed items move the slider, and its synchronous notification runs calibratorChanged,
// which stores and saves the value. The third item, for direct entry, leaves the slider where it
// is.
void ReferenceLevelPanel::calibratorChosen()
{
    const int id = calibratorBox.getSelectedId();
    if (id == 1)
        calibratorSlider.setValue (94.0, juce::sendNotificationSync);
    else if (id == 2)
        calibratorSlider.setValue (114.0, juce::sendNotificationSync);
}

// Keeps the box in step with the slider: moving away from a preset selects the matching item. The
// box is set silently so that it doesn't call calibratorChosen and move the slider in turn. Only
// the reference SPL changes here; the calibration offset stays as it is until calibrateClicked
// runs.
void ReferenceLevelPanel::calibratorChanged()
{
    const double value = calibratorSlider.getValue();
    levels->micRefSPL.store ((float) value);
    const int id = calibratorItemFor (value);
    if (calibratorBox.getSelectedId() != id)
        calibratorBox.setSelectedId (id, juce::dontSendNotification);
    levels->save();
}

//==============================================================================
void ReferenceLevelPanel::calibrateClicked()
{
    if (! audioActive)
    {
        footerLabel.setText (k ("보정 전에 마이크 모니터를 켜세요."), juce::dontSendNotification);
        return;
    }

    const float level = meter.levelDb.load();
    // A level this low suggests that no calibrator tone reaches the input, and an offset taken
    // from it would make later readings far too high.
    if (level < -80.0f)
    {
        footerLabel.setText (k ("입력이 너무 작아 보정할 수 없습니다 -- 마이크와 게인을 확인하세요."), juce::dontSendNotification);
        return;
    }

    const double reference = calibratorSlider.getValue();
    // With a 94 dB SPL reference and a level of -26 dBFS the offset is 94 - (-26) = 120, so an
    // input at -50 dBFS then stands for 70 dB SPL. The offset is stored before the flag, so a
    // reader that sees the flag turn true finds the new offset in place.
    levels->micCalOffset.store ((float) (reference - level));
    levels->micCalibrated.store (true);
    levels->save();
    refreshCalibrationLabel();
    notifyCalibration();
    footerLabel.setText (k ("마이크를 ") + oneDecimal (reference) + k (" dB SPL 기준으로 보정했습니다."),
                         juce::dontSendNotification);
}

// Drops only the level offset. The frequency response file is held by MicCalibration and is not
// affected.
void ReferenceLevelPanel::clearClicked()
{
    levels->micCalOffset.store (0.0f);
    levels->micCalibrated.store (false);
    levels->save();
    refreshCalibrationLabel();
    notifyCalibration();
    footerLabel.setText (k ("마이크 보정을 지웠습니다 -- 다시 dBFS 원값으로 표시됩니다."), juce::dontSendNotification);
}

void ReferenceLevelPanel::resetClicked()
{
    levels->resetDefaults();
    // These three sliders are set silently and don't write back, so the literals have to agree
    // with what resetDefaults stores.
    outputRefSlider.setValue (-20.0, juce::dontSendNotification);
    targetSplSlider.setValue (85.0, juce::dontSendNotification);
    inputTargetSlider.setValue (-18.0, juce::dontSendNotification);
    // This one notifies, so that calibratorChanged also brings the calibrator box back to the
    // matching item.
    calibratorSlider.setValue (94.0, juce::sendNotificationSync);
    // A playing reference follows its slider, as when the user moves it.
    if (referencePlaying)
        engine.outputGain.store (referenceGain (-20.0f, pinkNoiseReferenceRmsDb()));
    levels->save();
    refreshCalibrationLabel();
    notifyCalibration();
    footerLabel.setText (k ("기본값으로 되돌렸습니다."), juce::dontSendNotification);
    repaint();
}

// Sends what is stored, so the callers store the new offset and flag first. The callback is empty
// until connect has run, hence the check.
void ReferenceLevelPanel::notifyCalibration()
{
    if (onCalibrationChanged)
        onCalibrationChanged (levels->micCalOffset.load(), levels->micCalibrated.load());
}

void ReferenceLevelPanel::refreshCalibrationLabel()
{
    show (calibrationLabel, calibration (levels->micCalibrated.load(), levels->micCalOffset.load()));
}

//==============================================================================
juce::File ReferenceLevelPanel::chooserStartFolder()
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    if (documents.isDirectory())
        return documents;
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

void ReferenceLevelPanel::loadFileClicked()
{
    // The chooser is a member because it has to outlive this method: launchAsync returns while the
    // dialog is still open.
    fileChooser = std::make_unique<juce::FileChooser> (k ("마이크 보정 파일 선택"), chooserStartFolder(),
                                                       "*.txt;*.cal;*.frd;*.csv");
    // The panel may be deleted before the dialog answers; the SafePointer then becomes null and
    // the result is dropped.
    juce::Component::SafePointer<ReferenceLevelPanel> safe (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safe] (const juce::FileChooser& chooser)
                              {
                                  if (safe != nullptr)
                                      safe->fileChosen (chooser.getResult());
                              });
}

void ReferenceLevelPanel::fileChosen (const juce::File& file)
{
    if (file == juce::File())
        return;

    juce::String error;
    if (MicCalibration::instance().load (file, error))
        footerLabel.setText (k ("마이크 보정 파일을 적용했습니다: ") + file.getFileName(), juce::dontSendNotification);
    else
        footerLabel.setText (error, juce::dontSendNotification);
    // Refreshed after a failure as well, so the status line shows what MicCalibration holds now,
    // while the footer gives the reason for the failure.
    refreshCalibrationFile();
}

void ReferenceLevelPanel::removeFileClicked()
{
    MicCalibration::instance().clear();
    refreshCalibrationFile();
    footerLabel.setText (k ("마이크 보정 파일을 해제했습니다 -- 이제 마이크 자체의 응답 오차가 측정에 그대로 남습니다."),
                         juce::dontSendNotification);
}

// Shows one of three states, in this order: a file in use, a remembered file that could not be
// restored, or none.
void ReferenceLevelPanel::refreshCalibrationFile()
{
    auto& calibration = MicCalibration::instance();
    const bool loaded = calibration.isLoaded();
    if (loaded)
    {
        auto text = calibration.getFileName() + "   " + calibration.getSummary();
        if (calibration.hasSensitivity())
            text << k ("  ·  감도 ") << juce::String (calibration.getSensitivity(), 3) << " dB";
        calFileStatusLabel.setText (text, juce::dontSendNotification);
        calFileStatusLabel.setColour (juce::Label::textColourId, Theme::good);
    }
    else if (const auto problem = calibration.getRestoreProblem(); problem.isNotEmpty())
    {
        // The remembered file stays remembered (a USB stick may be out): say why it is not in use.
        calFileStatusLabel.setText (problem, juce::dontSendNotification);
        calFileStatusLabel.setColour (juce::Label::textColourId, Theme::caution);
    }
    else
    {
        calFileStatusLabel.setText (k ("없음 -- 마이크 자체의 주파수 특성이 측정값에 그대로 섞입니다."), juce::dontSendNotification);
        calFileStatusLabel.setColour (juce::Label::textColourId, Theme::secondaryText);
    }
    // The label shares its row with two buttons and may cut the text short; the tooltip gives it
    // in full.
    calFileStatusLabel.setTooltip (calFileStatusLabel.getText());
    // Also enabled for a file that could not be restored, so that the user can dismiss it without
    // having to load it first.
    removeFileButton.setEnabled (loaded || calibration.getRestoreProblem().isNotEmpty());
}

//==============================================================================
ReferenceLevelPanel::Layout ReferenceLevelPanel::computeLayout (juce::Rectangle<int> bounds)
{
    Layout layout;
    auto area = bounds.reduced (4);
    layout.header = LayoutBands::top (area, 46);
    layout.footer = LayoutBands::bottom (area, 34);
    LayoutBands::top (area, 4);

    juce::Rectangle<int> first, second;
    // The 8 is the 4 px margin on both sides, so the cards stand side by side from a width of 868:
    // two halves of 430 px, each 422 px wide after its own margin. The second card takes the
    // remainder, including an odd pixel.
    if (bounds.getWidth() - 8 >= 860)
    {
        first = LayoutBands::left (area, area.getWidth() / 2);
        second = area;
    }
    else
    {
        first = LayoutBands::top (area, area.getHeight() / 2);
        second = area;
    }
    layout.outputCard = first.reduced (4);
    layout.inputCard = second.reduced (4);
    return layout;
}

// The rows and gaps added up here mirror the input column in resized; a height changed there has
// to be changed here too, or the hint loses its space.
int ReferenceLevelPanel::inputSectionGap (int columnHeight)
{
    // Rows and small gaps of the column, then two lines of the 11 px hint.
    constexpr int fixedRows = 34 + 4 + 20 + 18 + 28 + 8 + 32 + 6 + 22 + 18 + 30 + 18 + 28 + 6;
    constexpr int hintHeight = 24;
    // The fixed rows come to 272 px, so the column needs 272 + 36 + 24 = 332 px for full gaps. The
    // shortfall is split over the three gaps and rounded up: at 325 px it is 7, each gap gives up
    // 3 and becomes 9. From 316 px down the gaps stay at 6, and below 314 px the hint gets less
    // than its two lines.
    const int shortfall = fixedRows + 3 * 12 + hintHeight - columnHeight;
    return shortfall <= 0 ? 12 : std::max (6, 12 - (shortfall + 2) / 3);
}

// The device is checked only when the panel is shown. The button takes its place in the monitor
// row only while visible, so a change calls for a new layout.
void ReferenceLevelPanel::visibilityChanged()
{
    const bool simulated = VirtualCarDsp::isCurrentDevice (engine.deviceManager);
    if (isVisible() && simulated != virtualDspButton.isVisible())
    {
        virtualDspButton.setVisible (simulated);
        resized();
    }
}

// Each row is cut from what the previous ones left, so the order of the calls is the order on
// screen, and an added row pushes down all that follow.
void ReferenceLevelPanel::resized()
{
    const auto layout = computeLayout (getLocalBounds());
    introLabel.setBounds (layout.header.reduced (10, 2));

    auto out = columnOf (layout.outputCard);
    outputRefLabel.setBounds (out.row (18));
    outputRefSlider.setBounds (out.row (28));
    out.gap (10);
    targetSplLabel.setBounds (out.row (18));
    targetSplSlider.setBounds (out.row (28));
    out.gap (14);
    playButton.setBounds (out.row (34).withWidth (std::min (200, out.area.getWidth())));
    out.gap (10);
    referenceStatusLabel.setBounds (out.row (46));
    out.gap (6);
    usageLabel.setBounds (out.area);

    auto in = columnOf (layout.inputCard);
    // Taken before the first row is cut, as the calculation needs the height of the whole column.
    const int sectionGap = inputSectionGap (in.area.getHeight());
    const int v = in.area.getWidth();
    {
        auto row = in.row (34);
        monitorButton.setBounds (LayoutBands::left (row, std::min (170, v)));
        LayoutBands::left (row, 10);
        if (virtualDspButton.isVisible())
        {
            virtualDspButton.setBounds (LayoutBands::left (row, std::min (120, row.getWidth())));
            LayoutBands::left (row, 10);
        }
        inputLevelLabel.setBounds (row);
    }
    in.gap (4);
    // The meter is painted, not a component, so its place is kept for drawMeter.
    meterBounds = in.row (20);
    in.gap (sectionGap);
    calibratorLabel.setBounds (in.row (18));
    {
        auto row = in.row (28);
        calibratorBox.setBounds (LayoutBands::left (row, std::min (v / 2, 220)));
        LayoutBands::left (row, 10);
        calibratorSlider.setBounds (row);
    }
    in.gap (8);
    {
        auto row = in.row (32);
        calibrateButton.setBounds (LayoutBands::left (row, std::min (v, 140)));
        LayoutBands::left (row, 8);
        clearButton.setBounds (LayoutBands::left (row, std::min (80, row.getWidth())));
    }
    in.gap (6);
    calibrationLabel.setBounds (in.row (22));
    in.gap (sectionGap);
    calFileLabel.setBounds (in.row (18));
    {
        auto row = in.row (30);
        loadFileButton.setBounds (LayoutBands::left (row, std::min (v, 140)));
        LayoutBands::left (row, 8);
        removeFileButton.setBounds (LayoutBands::left (row, std::min (84, row.getWidth())));
        LayoutBands::left (row, 10);
        calFileStatusLabel.setBounds (row);
    }
    in.gap (sectionGap);
    inputTargetLabel.setBounds (in.row (18));
    inputTargetSlider.setBounds (in.row (28));
    in.gap (6);
    // The hint takes whatever is left, which is why the gaps above it shrink first.
    inputHintLabel.setBounds (in.area);

    auto footer = layout.footer.reduced (10, 2);
    resetButton.setBounds (LayoutBands::left (footer, std::min (150, footer.getWidth())).reduced (0, 2));
    LayoutBands::left (footer, 12);
    footerLabel.setBounds (footer);
}

void ReferenceLevelPanel::drawCard (juce::Graphics& g, juce::Rectangle<int> card, const juce::String& title,
                                    const juce::String& subtitle) const
{
    const auto area = card.toFloat();
    g.setColour (Theme::cardFill);
    g.fillRoundedRectangle (area, 16.0f);
    g.setColour (cardOutline);
    // Half a pixel inward, so that the 1 px line falls on whole pixels and stays within the card.
    g.drawRoundedRectangle (area.reduced (0.5f), 16.0f, 1.0f);

    const int width = std::max (0, card.getWidth() - 28);
    g.setColour (Theme::valueText);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawText (title, card.getX() + 14, card.getY() + 8, width, 18, juce::Justification::centredLeft, true);
    g.setColour (Theme::secondaryText);
    g.setFont (juce::Font (10.5f));
    g.drawText (subtitle, card.getX() + 14, card.getY() + 26, width, 14, juce::Justification::centredLeft, true);
}

void ReferenceLevelPanel::drawMeter (juce::Graphics& g) const
{
    if (meterBounds.getWidth() <= 0 || meterBounds.getHeight() <= 0)
        return;

    const auto m = meterBounds.toFloat();
    const float x = m.getX(), y = m.getY(), w = m.getWidth(), h = m.getHeight();
    g.setColour (Theme::controlFill);
    g.fillRoundedRectangle (m, 8.0f);

    const float level = meter.levelDb.load();
    if (audioActive && level > -60.0f)
    {
        // Maps -60 to 0 dBFS onto 0 to 1: -30 dBFS fills half the bar. The colour changes at about
        // -18 dBFS (0.7) and again at about -6 dBFS (0.9).
        const float fraction = juce::jlimit (0.0f, 1.0f, (level + 60.0f) / 60.0f);
        g.setColour (fraction < 0.7f ? Theme::good : fraction < 0.9f ? Theme::caution : Theme::bad);
        g.fillRoundedRectangle (x + 2.0f, y + 2.0f, std::max (1.0f, (w - 4.0f) * fraction), h - 4.0f, 8.0f);
    }

    g.setColour (meterTarget);
    // Drawn even when audio is off, so the target can be set before monitoring starts. Subtracting
    // 1 centres the 2 px mark on its position.
    g.fillRect (meterX (x, w, (float) inputTargetSlider.getValue()) - 1.0f, y, 2.0f, h);

    const float peak = peakHoldDb.load();
    if (audioActive && peak > -60.0f)
    {
        g.setColour (peakMark);
        g.fillRect (meterX (x, w, peak) - 1.0f, y + 2.0f, 2.0f, h - 4.0f);
    }

    g.setColour (cardOutline);
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, w - 1.0f, h - 1.0f, 8.0f, 1.0f);
}

void ReferenceLevelPanel::paint (juce::Graphics& g)
{
    g.fillAll (Theme::panelBackground);
    const auto layout = computeLayout (getLocalBounds());
    drawCard (g, layout.outputCard, k ("출력 기준   (차량 앰프 / DSP로)"),
              k ("앱이 재생하는 테스트 신호 레벨과 운전석에서 나와야 할 SPL"));
    drawCard (g, layout.inputCard, k ("마이크 입력 기준"), k ("마이크 입력 레벨을 절대 dB SPL로 환산하는 값과 게인 목표"));
    drawMeter (g);

    // With peaks about 12 dB above the RMS, a setting of -11.5 dBFS would peak near +0.5 dBFS,
    // past full scale. The warning is right-aligned on the same line as the card's subtitle.
    if (outputRefSlider.getValue() > -12.0)
    {
        const auto& card = layout.outputCard;
        g.setColour (Theme::caution);
        g.setFont (juce::Font (10.0f, juce::Font::bold));
        g.drawText (k ("피크가 클리핑될 수 있습니다 (핑크노이즈 피크는 RMS보다 약 12 dB 높음)"), card.getX() + 14, card.getY() + 26,
                    std::max (0, card.getWidth() - 28), 14, juce::Justification::centredRight, true);
    }
}

KeepInSight::Areas ReferenceLevelPanel::keepInSight() const
{
    // The output level and its test signal, set while the input gain is turned in the window.
    Areas areas;
    addShown (areas.now, *this, { &outputRefSlider, &playButton });
    return areas;
}

//==============================================================================
void ReferenceLevelPanel::connect (ScreenServices& shell)
{
    // The calibration to the screens that show dB SPL; the car's DSP window for its input gain.
    onCalibrationChanged = [&shell] (float offsetDb, bool calibrated) { shell.calibrationChanged (offsetDb, calibrated); };
    onOpenVirtualDsp = [&shell] { shell.openVirtualDsp(); };
}
