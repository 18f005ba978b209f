/*
 * Drives a measurement screen: a sound meter, up to three stacked response charts and a list of
 * saved traces. The audio device calls this panel, which passes its blocks on to `meter`; a 66 ms
 * timer ticks the meter, takes a new analyser result into `curves` and feeds the visible charts
 * from there. Starting and stopping set `running` before updateListening(), which registers or
 * removes the device callback to match. Saved traces live in `savedTraces` and the charts know
 * them by name, so an edit goes to both. The rows of the list carry plain indices into
 * `savedTraces`, so they are rebuilt whenever it grows or shrinks.
 */
#include "panels/level/SoundMeterPanel.h"

#include "engine/AudioEngine.h"
#include "model/ReferenceLevels.h"
#include "ui/ButtonStyles.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr juce::uint32 background = 0xff07101c, textColour = 0xffb8cce0, dimText = 0xff3d5978;
constexpr juce::uint32 green = 0xff34d399;

// The literals hold Korean text as UTF-8 bytes, and juce::String's plain char constructor is meant
// for ASCII, so such text has to come through here.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// Ids count from 1 because a JUCE combo box keeps 0 for "nothing selected"; the handlers turn an
// id back into an index by subtracting 1. The selection is made silently, so filling a box does
// not run its onChange.
void fill (juce::ComboBox& box, std::initializer_list<const char*> items, int selected)
{
    int id = 1;
    for (auto* text : items)
        box.addItem (utf8 (text), id++);
    box.setSelectedId (selected, juce::dontSendNotification);
}

/** Takes cells off the left of a row, each limited to what is left and shrunk by 1 px. */
struct RowCutter
{
    // What is still free of the row; resized() also cuts the save button off its right end
    // directly.
    juce::Rectangle<int> row;
    void gap (int w) { row.removeFromLeft (std::min (w, row.getWidth())); }
    // With 50 px left, a control asking for 62 gets 50, or 48 after the 1 px border. Once the row
    // is used up, the controls that follow get no width instead of overlapping.
    void place (juce::Component& c, int w) { c.setBounds (row.removeFromLeft (std::min (w, row.getWidth())).reduced (1)); }
};

// Two decimals with the unit attached, so 3.5 gives "3.50dB"; parseOffset() drops the letters
// again when such a text is edited.
juce::String dbText (float db) { return juce::String (db, 2) + "dB"; }
}

const juce::uint32 SoundMeterPanel::savePalette[6] { 0xfffbbf24, 0xff34d399, 0xfff87171, 0xffa78bfa, 0xff60a5fa, 0xfffd8c73 };
// The first six entries repeat savePalette in the same order, so cycleColour() finds the colour of
// a newly saved trace and steps on from it.
const juce::uint32 SoundMeterPanel::cyclePalette[10] { 0xfffbbf24, 0xff34d399, 0xfff87171, 0xffa78bfa, 0xff60a5fa,
                                                       0xfffd8c73, 0xff2dd4bf, 0xfffca5a5, 0xffff6eb4, 0xffccff00 };

SoundMeterPanel::SoundMeterPanel (AudioEngine& e) : engine (e), meter (e)
{
    // The order is top to bottom on screen. A lower pane count hides from the end, so the impulse
    // chart stays longest. `panes` must not hold more entries than this table, which is indexed by
    // the same counter.
    const SMChartType types[] { SMChartType::impulse, SMChartType::phase, SMChartType::magnitude };
    for (size_t i = 0; i < panes.size(); ++i)
    {
        panes[i] = std::make_unique<SMChart> (types[i]);
        addAndMakeVisible (*panes[i]);
    }

    fill (paneCountBox, { "1개", "2개", "3개" }, 3);
    paneCountBox.onChange = [this]
    {
        const int id = paneCountBox.getSelectedId();
        // An empty selection (id 0) counts as one pane. The count has to stay at 1 or more because
        // resized() divides by it.
        paneCount = id <= 0 ? 1 : std::clamp (id, 1, 3);
        resized();
    };
    addAndMakeVisible (paneCountBox);

    generatorToggle.setColour (juce::ToggleButton::textColourId, juce::Colour (textColour));
    generatorToggle.onClick = [this]
    {
        const bool on = generatorToggle.getToggleState();
        meter.generatorOn = on;
        // Only switching on resets the analyser, so that its result starts anew with the generator
        // signal; switching off leaves it as it is.
        if (on && meter.transferFunction != nullptr)
        {
            meter.transferFunction->reset();
            meter.transferFunction->enabled = true;
        }
    };
    addAndMakeVisible (generatorToggle);
    generatorLabel.setText ("0dB", juce::dontSendNotification);
    generatorLabel.setColour (juce::Label::textColourId, juce::Colour (dimText));
    generatorLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (generatorLabel);

    // Id 1 stands for all outputs and output n has id n + 1. The handler below reverses that: id 1
    // gives channel -1, output 1 (id 2) gives channel 0 and output 8 (id 9) gives channel 7.
    outputBox.addItem (utf8 ("출력: 전체"), 1);
    for (int n = 1; n <= 8; ++n)
        outputBox.addItem (utf8 ("출력: ") + juce::String (n), n + 1);
    outputBox.setSelectedId (1, juce::dontSendNotification);
    outputBox.setTooltip (utf8 ("테스트 신호를 인터페이스의 어느 출력으로 내보낼지 고릅니다.\n전체 = 모든 출력으로 동시에. "
                                "1~8 = 그 출력 하나로만.\n채널을 하나씩 재려면 그 스피커가 연결된 출력 번호를 고르세요."));
    // The short texts of these controls stand as they are; the tooltips say what they mean.
    averagingTypeBox.setTooltip (utf8 ("평균 방식: LPF = 지수 평균, FIFO = 최근 스펙트럼 몇 개의 평균, 끔 = 평균 없음"));
    averagingTimeBox.setTooltip (utf8 ("평균 시간: 0.25Hz/4 … FIFO 100. 길수록 곡선이 안정되지만 늦게 따라옵니다."));
    calibrateButton.setTooltip (utf8 ("마이크에 94 dB 캘리브레이터를 끼운 채 누르면, 지금 읽는 레벨을 94 dB SPL로 맞춥니다."));
    weightingBox.setTooltip (utf8 ("레벨의 주파수 가중: Z (flat) = 가중 없음, A, C"));
    fftSizeBox.setTooltip (utf8 ("FFT 크기: Power:14 = 2의 14제곱(16384) 포인트. 클수록 저역 해상도가 높고 반응이 느립니다."));
    windowBox.setTooltip (utf8 ("FFT 창 함수"));
    smoothingBox.setTooltip (utf8 ("스무딩: ppo:12 = 옥타브당 12포인트(1/12 옥타브), ppo:off = 스무딩 없음"));
    micInputBox.setTooltip (utf8 ("M: 측정 마이크가 들어오는 입력 채널"));
    referenceInputBox.setTooltip (utf8 ("R: 기준 신호(루프백)가 들어오는 입력 채널"));
    referenceButton.setTooltip (utf8 ("켜면 R: 입력을 기준 신호로 써서 응답과 지연을 잽니다. 끄면 발생기 신호가 기준입니다."));
    paneCountBox.setTooltip (utf8 ("보이는 그래프 수"));

    outputBox.onChange = [this]
    {
        const int id = outputBox.getSelectedId();
        meter.outputChannel = id > 1 ? id - 2 : -1;
    };
    addAndMakeVisible (outputBox);

    // The two averaging boxes have no onChange; timerCallback() reads them on each tick, so a
    // change takes effect within about 66 ms.
    fill (averagingTypeBox, { "LPF", "FIFO", "끔" }, 1);
    fill (averagingTimeBox, { "0.25Hz/4", "0.5Hz/8", "1Hz/16", "FIFO 32", "FIFO 64", "FIFO 100" }, 1);
    fill (weightingBox, { "Z (flat)", "A", "C" }, 2);
    weightingBox.onChange = [this]
    {
        const int id = weightingBox.getSelectedId();
        // Ids 1 to 3 become 0 (Z), 1 (A) and 2 (C); ids outside that range fall to the nearest
        // end.
        meter.weighting = id <= 0 ? 0 : id > 3 ? 2 : id - 1;
    };
    for (auto* box : { &averagingTypeBox, &averagingTimeBox, &weightingBox })
        addAndMakeVisible (*box);

    calibrateButton.setButtonText (utf8 ("보정..."));
    calibrateButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
    calibrateButton.setColour (juce::TextButton::textColourOffId, juce::Colour (dimText));
    calibrateButton.onClick = [this] { meter.calibrate(); };
    addAndMakeVisible (calibrateButton);

    styleOffsetRow (magnitudeDown, magnitudeOffsetLabel, magnitudeUp);
    magnitudeDown.onClick = [this] { meter.magnitudeOffsetDb -= 0.5f; magnitudeOffsetLabel.setText (dbText (meter.magnitudeOffsetDb), juce::dontSendNotification); };
    magnitudeUp.onClick = [this] { meter.magnitudeOffsetDb += 0.5f; magnitudeOffsetLabel.setText (dbText (meter.magnitudeOffsetDb), juce::dontSendNotification); };
    // The handler writes the normalised value back into the same label without a notification, so
    // it does not call itself again.
    magnitudeOffsetLabel.onTextChange = [this] { setMagnitudeOffsetText (magnitudeOffsetLabel.getText()); };
    styleOffsetRow (referenceDown, referenceGainLabel, referenceUp);
    referenceDown.onClick = [this] { meter.referenceGainDb -= 0.5f; updateReferenceGain(); };
    referenceUp.onClick = [this] { meter.referenceGainDb += 0.5f; updateReferenceGain(); };
    referenceGainLabel.onTextChange = [this] { setReferenceGainText (referenceGainLabel.getText()); };

    // Shown only until the first tick replaces it with the meter's own text.
    levelLabel.setText ("94 dB", juce::dontSendNotification);
    levelLabel.setColour (juce::Label::textColourId, juce::Colour (green));
    levelLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (levelLabel);
    calibrationLabel.setColour (juce::Label::textColourId, Theme::caution);
    calibrationLabel.setFont (juce::Font (12.0f));
    calibrationLabel.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (calibrationLabel);

    delayButton.setButtonText ("---.-- ms");
    delayButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0a1828));
    delayButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff60a5fa));
    delayButton.onClick = [this] { toggleDelayReference(); };
    addAndMakeVisible (delayButton);
    delayCheckLabel.setText ("---", juce::dontSendNotification);
    delayCheckLabel.setColour (juce::Label::textColourId, juce::Colour (dimText));
    delayCheckLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (delayCheckLabel);

    // These three boxes are read while the response is processed: FFT size and window go into the
    // analyser settings, smoothing is applied when a result is taken.
    fill (fftSizeBox, { "Power:12", "Power:13", "Power:14", "Power:15", "Power:16" }, 3);
    fill (windowBox, { "Hann", "Hamming", "Blackman", "Rect" }, 1);
    fill (smoothingBox, { "ppo:off", "ppo:6", "ppo:12", "ppo:24" }, 3);
    for (auto* box : { &fftSizeBox, &windowBox, &smoothingBox, &micInputBox, &referenceInputBox })
        addAndMakeVisible (*box);
    // The choice goes to the engine for immediate use and to ReferenceLevels, which is saved. Id 3
    // means channel 2; id 1 or an empty selection means channel 0.
    micInputBox.onChange = [this]
    {
        const int id = micInputBox.getSelectedId();
        const int channel = id >= 2 ? id - 1 : 0;
        engine.micInputChannel = channel;
        auto& levels = ReferenceLevels::instance();
        levels.micInputChannel = channel;
        levels.save();
    };
    // Unlike the microphone input, this choice is kept in the meter only and is not saved here.
    referenceInputBox.onChange = [this]
    {
        const int id = referenceInputBox.getSelectedId();
        meter.referenceChannel = id >= 2 ? id - 1 : 0;
    };
    // Comes after the handlers are set but does not run them: it selects silently and writes the
    // channels itself.
    refreshInputChoices();

    referenceButton.setButtonText (utf8 ("기준: 끔"));
    // The button does not flip itself; the handler sets text and toggle state from the flag in the
    // meter, so the three change together.
    referenceButton.setClickingTogglesState (false);
    referenceButton.onClick = [this]
    {
        const bool on = ! meter.referenceEnabled.load();
        meter.referenceEnabled = on;
        referenceButton.setButtonText (utf8 (on ? "기준: 켬" : "기준: 끔"));
        referenceButton.setToggleState (on, juce::dontSendNotification);
    };
    addAndMakeVisible (referenceButton);

    saveButton.setButtonText (utf8 ("저장"));
    saveButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0d2a40));
    saveButton.setColour (juce::TextButton::textColourOffId, juce::Colour (livePalette));
    saveButton.onClick = [this] { saveTrace(); };
    addAndMakeVisible (saveButton);

    startButton.setButtonText (utf8 ("시작"));
    stylePrimaryButton (startButton);
    startButton.onClick = [this] { if (running) stopMeasurement(); else startMeasurement(); };
    addAndMakeVisible (startButton);

    // Matches the "A" entry preselected above (id 2, index 1), because the silent selection did
    // not run the handler that would set it.
    meter.weighting = 1;

    listContent.setSize (162, 400);
    // The panel owns listContent as a member, so the viewport is told not to delete it.
    listView.setViewedComponent (&listContent, false);
    listView.setScrollBarsShown (true, false);
    addAndMakeVisible (listView);
    rebuildSourceRows();

    // Runs when the message loop gets control again. The panel may have been deleted by then, in
    // which case the SafePointer is null and nothing is touched.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<SoundMeterPanel> (this)]
    {
        if (safe != nullptr)
        {
            safe->paneCount = 3;
            safe->resized();
        }
    });

    // Kept last because it registers the panel with the audio device: from here on callbacks can
    // arrive on another thread, and the first tick uses all the controls set up above.
    startMeasurement();
}

SoundMeterPanel::~SoundMeterPanel()
{
    // Takes the panel off the device and stops the timer while the members they use still exist.
    stopMeasurement();
    // The rows are children of listContent, so they are destroyed first and leave it by
    // themselves.
    sourceRows.clear();
}

void SoundMeterPanel::styleOffsetRow (juce::TextButton& down, juce::Label& label, juce::TextButton& up)
{
    for (auto* b : { &down, &up })
    {
        b->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0d1828));
        b->setColour (juce::TextButton::textColourOffId, juce::Colour (0xff4a90d9));
        addAndMakeVisible (*b);
    }
    label.setText ("0.00dB", juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, juce::Colour (0xff4a90d9));
    label.setColour (juce::Label::backgroundColourId, juce::Colour (0xff0a1830));
    label.setJustificationType (juce::Justification::centred);
    // One click starts editing, and losing the focus keeps the typed text rather than discarding
    // it.
    label.setEditable (true, false, false);
    addAndMakeVisible (label);
}

//==============================================================================
float SoundMeterPanel::parseOffset (const juce::String& text)
{
    // Accepts a decimal comma and a trailing unit: "-3,5 dB" becomes "-3.5" and gives -3.5. Text
    // without digits gives 0. Letters are dropped, so exponents are not understood.
    const auto kept = text.replaceCharacter (',', '.').retainCharacters ("-+0123456789.");
    const auto value = kept.getDoubleValue();
    return std::isfinite (value) ? (float) value : 0.0f;
}

// Typed values are limited to ±40 dB, and the label then shows what was kept: "55" turns into
// "40.00dB".
void SoundMeterPanel::setMagnitudeOffsetText (const juce::String& text)
{
    meter.magnitudeOffsetDb = std::clamp (parseOffset (text), -40.0f, 40.0f);
    magnitudeOffsetLabel.setText (dbText (meter.magnitudeOffsetDb), juce::dontSendNotification);
}

void SoundMeterPanel::setReferenceGainText (const juce::String& text)
{
    meter.referenceGainDb = parseOffset (text);
    updateReferenceGain();
}

// Callers change meter.referenceGainDb first and then come here. The label is written after the
// meter's setter has run, so it shows the value the meter holds at that point.
void SoundMeterPanel::updateReferenceGain()
{
    meter.setReferenceGainDb (meter.referenceGainDb);
    referenceGainLabel.setText (dbText (meter.referenceGainDb), juce::dontSendNotification);
}

void SoundMeterPanel::setCalibration (float offsetDb, bool calibrated)
{
    meter.setCalibration (offsetDb, calibrated);
}

//==============================================================================
void SoundMeterPanel::visibilityChanged()
{
    // Hiding or showing changes whether the analyser may run. When the panel appears, the inputs
    // are counted again, since the device can have changed while it was hidden.
    updateListening();
    if (isVisible())
    {
        refreshInputChoices();
        resized();
    }
}

void SoundMeterPanel::parentSizeChanged() { resized(); }

// Having a parent or not is part of the condition in updateListening(), so it is evaluated again
// here.
void SoundMeterPanel::parentHierarchyChanged() { updateListening(); }

void SoundMeterPanel::updateListening()
{
    // A panel inside a parent lets the analyser run only while it is visible. Without a parent it
    // counts as in use, as when the constructor starts the measurement before the panel has been
    // added anywhere.
    if (auto* tf = meter.transferFunction.get())
        tf->enabled = running && (getParentComponent() == nullptr || isVisible());
    // The device callback follows `running` alone, so a hidden panel still receives microphone
    // blocks. `listening` remembers what was registered last, which keeps adding and removing
    // paired and makes repeated calls harmless.
    if (running == listening)
        return;
    listening = running;
    if (listening)
        engine.deviceManager.addAudioCallback (this);
    else
        engine.deviceManager.removeAudioCallback (this);
}

// While running, the level is worked out afresh on request, without waiting for the next tick;
// when stopped, the last one is returned.
float SoundMeterPanel::levelNowDb()
{
    return running ? meter.updateLevel() : meter.currentLevelDb;
}

void SoundMeterPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (background));
}

void SoundMeterPanel::resized()
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    auto area = getLocalBounds();
    auto strip = area.removeFromBottom (std::min (56, area.getHeight())).reduced (4, 3);
    // The strip is 50 px high after its margins, so each row gets 25. The order matters: cutting
    // the upper row shortens `strip`, and what remains becomes the lower row.
    RowCutter upper { strip.removeFromTop (strip.getHeight() / 2) };
    RowCutter lower { strip };

    // The upper row needs 768 px in total, which means a panel 776 px wide with the margins. In a
    // narrower one the controls at the right end shrink and vanish first, beginning with the delay
    // check.
    upper.place (startButton, 62);
    upper.gap (4);
    upper.place (averagingTypeBox, 52);
    upper.place (averagingTimeBox, 68);
    upper.gap (4);
    upper.place (calibrateButton, 84);
    upper.gap (4);
    upper.place (magnitudeDown, 18);
    upper.place (magnitudeOffsetLabel, 58);
    upper.place (magnitudeUp, 18);
    upper.gap (6);
    upper.place (referenceDown, 18);
    upper.place (referenceGainLabel, 58);
    upper.place (referenceUp, 18);
    upper.gap (4);
    upper.place (weightingBox, 74);
    upper.place (levelLabel, 74);
    upper.place (delayButton, 82);
    upper.place (delayCheckLabel, 62);

    // Cut from the right before the others are placed, so the save button keeps its full width
    // when the lower row gets tight and the reference button gives way instead.
    saveButton.setBounds (lower.row.removeFromRight (std::min (62, lower.row.getWidth())).reduced (1));
    lower.place (fftSizeBox, 108);
    lower.place (windowBox, 96);
    lower.place (smoothingBox, 92);
    lower.place (micInputBox, 76);
    lower.place (referenceInputBox, 76);
    lower.place (referenceButton, 80);

    auto side = area.removeFromRight (std::min (170, area.getWidth())).reduced (4);
    paneCountBox.setBounds (side.removeFromTop (24).reduced (1));
    side.removeFromTop (4);
    auto generatorRow = side.removeFromTop (22);
    // The column is normally 162 px wide after its margins, which gives the toggle 116 px and the
    // level text the other 46.
    generatorToggle.setBounds (generatorRow.removeFromLeft ((int) (0.72 * side.getWidth())).reduced (1));
    generatorLabel.setBounds (generatorRow.reduced (1));
    side.removeFromTop (2);
    outputBox.setBounds (side.removeFromTop (22).reduced (1));
    side.removeFromTop (4);
    calibrationLabel.setBounds (side.removeFromTop (34));
    side.removeFromTop (2);
    listView.setBounds (side);

    // Each edge is computed from the full height, so rounding leaves no gap or overlap and the
    // last pane ends at the bottom: 100 px in three panes gives edges 0, 33, 66 and 100. Panes
    // beyond the count are hidden, and feedPanes() then skips them.
    const int h = area.getHeight();
    for (int i = 0; i < (int) panes.size(); ++i)
    {
        const bool shown = i < paneCount;
        panes[(size_t) i]->setVisible (shown);
        if (shown)
            panes[(size_t) i]->setBounds (area.getX(), area.getY() + i * h / paneCount, area.getWidth(),
                                          (i + 1) * h / paneCount - i * h / paneCount);
    }
}

//==============================================================================
void SoundMeterPanel::startMeasurement()
{
    // Emptied before the panel is registered with the device, so a new run does not continue from
    // the spectra of the last one.
    meter.smoothedSpectrum.clear();
    meter.spectrumFrames.clear();
    if (auto* tf = meter.transferFunction.get())
    {
        tf->sampleRate = meter.sampleRate.load();
        tf->reset();
        tf->enabled = true;
        // Marks the result published so far as already seen, so the first ticks wait for one that
        // belongs to this run.
        seenResult = tf->publishedSequence();
    }
    // Has to come before updateListening(), which reads it. That call also settles the analyser
    // flag again, so a start while hidden inside a parent leaves the analyser off.
    running = true;
    updateListening();
    startButton.setButtonText (utf8 ("중지"));
    styleDangerButton (startButton);
    startTimer (66);
}

void SoundMeterPanel::stopMeasurement()
{
    // The `curves` are left alone, so the last measurement can still be saved after stopping.
    // Stopping twice does no harm, since updateListening() sees no change the second time.
    stopTimer();
    if (auto* tf = meter.transferFunction.get())
        tf->enabled = false;
    running = false;
    updateListening();
    startButton.setButtonText (utf8 ("시작"));
    stylePrimaryButton (startButton);
}

void SoundMeterPanel::stopActivity() { stopMeasurement(); }

void SoundMeterPanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                        float* const* outputs, int numOutputs, int numSamples,
                                                        const juce::AudioIODeviceCallbackContext& context)
{
    // This runs on the audio thread; flushing denormals for the block keeps decaying signals from
    // slowing the arithmetic down.
    const juce::ScopedNoDenormals noDenormals;
    meter.audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);
}

// Also called while the panel is being registered if a device is already running, so the meter
// hears of the device before its first block.
void SoundMeterPanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    meter.audioDeviceAboutToStart (device);
}

void SoundMeterPanel::refreshInputChoices()
{
    int n = 0;
    if (auto* device = engine.deviceManager.getCurrentAudioDevice())
        n = device->getActiveInputChannels().countNumberOfSetBits();
    // The highest usable channel index: 3 with four active inputs, 0 with one input or no device.
    const int c = n >= 2 ? n - 1 : 0;
    const int mic = std::clamp (engine.micInputChannel.load(), 0, c);
    const int ref = std::clamp (meter.referenceChannel.load(), 0, c);

    micInputBox.clear (juce::dontSendNotification);
    referenceInputBox.clear (juce::dontSendNotification);
    // There is at least one entry even without a device, so the selections below always find their
    // id.
    for (int i = 1; i <= std::max (n, 1); ++i)
    {
        micInputBox.addItem ("M:" + juce::String (i), i);
        referenceInputBox.addItem ("R:" + juce::String (i), i);
    }
    micInputBox.setSelectedId (mic + 1, juce::dontSendNotification);
    referenceInputBox.setSelectedId (ref + 1, juce::dontSendNotification);
    micInputBox.setEnabled (n > 1);
    referenceInputBox.setEnabled (n > 1);
    // Writes the limited channels back, so nothing points past the device: channel 5 on a
    // two-input device becomes 1. ReferenceLevels is not touched, so the saved choice is not
    // overwritten by a smaller device.
    engine.micInputChannel = mic;
    meter.referenceChannel = ref;
}

//==============================================================================
void SoundMeterPanel::timerCallback()
{
    // Set before tick(), so that a changed averaging already applies to this tick. An empty
    // selection falls back to the first entry of either box.
    meter.setAveraging ((SoundLevelMeter::AveragingType) std::clamp (averagingTypeBox.getSelectedId() - 1, 0, 2),
                        std::max (0, averagingTimeBox.getSelectedId() - 1));
    meter.tick();
    levelLabel.setText (meter.levelText(), juce::dontSendNotification);
    // As the RTA says it: without a calibration the level is relative to full scale.
    calibrationLabel.setText (meter.isCalibrated() ? juce::String() : utf8 ("레벨 보정 전 -- dB SPL이 아닙니다. '보정...'으로 맞추세요."),
                              juce::dontSendNotification);
    processResponse();
}

// Takes a new result if there is one, then feeds the charts on every tick, and only then passes
// the current box settings to the analyser, where they count for later results.
void SoundMeterPanel::processResponse()
{
    auto* tf = meter.transferFunction.get();
    if (tf != nullptr)
    {
        TransferFunctionAnalyser::Snapshot result;
        if (tf->takeResultIfNew (seenResult, result))
            takeResult (result);
    }
    feedPanes();
    if (tf != nullptr)
        tf->setSettings (SoundMeterResponse::analyserSettings (fftSizeBox.getSelectedId(), averagingTypeBox.getSelectedId(),
                                                               windowBox.getSelectedId(), meter.sampleRate.load()));
}

void SoundMeterPanel::takeResult (const TransferFunctionAnalyser::Snapshot& result)
{
    // Smoothing and magnitude offset are applied here, as the result is taken, so changing either
    // one shows with the next result. If the result is not accepted, the delay texts stay as they
    // were.
    if (! curves.take (result, SoundMeterResponse::pointsPerOctave (smoothingBox.getSelectedId()),
                       meter.magnitudeOffsetDb, meter.sampleRate.load()))
        return;
    delayButton.setButtonText (juce::String (curves.delayMs, 2) + " ms");
    // A negative value means that no reference delay is set, and the check text is then left
    // alone.
    if (referenceDelayMs >= 0.0f)
    {
        const auto check = SoundMeterResponse::delayCheck (curves.delayMs, referenceDelayMs);
        delayCheckLabel.setText (check.text, juce::dontSendNotification);
        delayCheckLabel.setColour (juce::Label::textColourId, juce::Colour (check.colour));
    }
}

void SoundMeterPanel::feedPanes()
{
    for (auto& pane : panes)
    {
        if (! pane->isVisible())
            continue;
        const std::vector<float>* data = nullptr;
        switch (pane->getType())
        {
            case SMChartType::impulse:    data = &curves.impulse; break;
            case SMChartType::magnitude:  data = &curves.magnitudeDb; break;
            case SMChartType::phase:      data = &curves.phaseDeg; break;
            case SMChartType::coherence:  data = &curves.coherence; break;
            case SMChartType::groupDelay: data = &curves.groupDelayMs; break;
            case SMChartType::spectrum:   data = &meter.displaySpectrum; break;
            case SMChartType::spectrogram:
                // Needs a new row on every tick rather than a trace; the `continue` goes on to the
                // next pane and skips the trace code below.
                pane->pushSpectrogramRow (meter.displaySpectrum, meter.sampleRate.load());
                continue;
        }
        // An empty curve leaves the pane with the live trace it already has.
        if (data->empty())
            continue;
        SMChart::Trace trace;
        trace.values = *data;
        trace.sampleRate = meter.sampleRate.load();
        trace.delayMs = curves.delayMs;
        trace.peakIndex = curves.peakIndex;
        trace.colour = livePalette;
        trace.name = utf8 ("측정");
        trace.timeAligned = pane->getType() == SMChartType::impulse;
        pane->setLive (trace);
    }
}

void SoundMeterPanel::toggleDelayReference()
{
    // -1 marks "no reference". Otherwise the present delay becomes the reference, so the deviation
    // is zero at this moment and can be written without waiting for a result.
    if (referenceDelayMs >= 0.0f)
    {
        referenceDelayMs = -1.0f;
        delayButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0a1828));
        delayButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff60a5fa));
        delayCheckLabel.setText ("---", juce::dontSendNotification);
        delayCheckLabel.setColour (juce::Label::textColourId, juce::Colour (dimText));
    }
    else
    {
        referenceDelayMs = curves.delayMs;
        delayButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0a2a18));
        delayButton.setColour (juce::TextButton::textColourOffId, juce::Colour (green));
        delayCheckLabel.setText ("+0.00 ms", juce::dontSendNotification);
        delayCheckLabel.setColour (juce::Label::textColourId, juce::Colour (green));
    }
    // The impulse chart is told in both cases; on switching off it receives the -1.
    for (auto& pane : panes)
        if (pane->getType() == SMChartType::impulse)
            pane->setReferenceDelay (referenceDelayMs);
}

//==============================================================================
void SoundMeterPanel::saveTrace()
{
    // Nothing has been measured yet, so there is nothing to save.
    if (curves.impulse.empty() && curves.magnitudeDb.empty())
        return;
    SavedTrace t;
    t.impulse = curves.impulse;
    t.magnitudeDb = curves.magnitudeDb;
    t.phaseDeg = curves.phaseDeg;
    t.coherence = curves.coherence;
    t.groupDelayMs = curves.groupDelayMs;
    t.delayMs = curves.delayMs;
    t.peakIndex = curves.peakIndex;
    // The saved trace always carries a positive rate, even if the meter does not have one yet.
    t.sampleRate = meter.sampleRate.load() > 0.0 ? meter.sampleRate.load() : 48000.0;
    // The seventh save starts again with the first colour (6 % 6 = 0).
    t.colour = savePalette[traceColourCounter++ % 6];
    t.name = utf8 ("저장 ") + juce::String ((int) savedTraces.size() + 1);
    savedTraces.push_back (t);

    for (auto& pane : panes)
    {
        const auto type = pane->getType();
        // Chart types not named here get the magnitude curve.
        const auto& values = type == SMChartType::impulse      ? t.impulse
                           : type == SMChartType::phase        ? t.phaseDeg
                           : type == SMChartType::coherence    ? t.coherence
                           : type == SMChartType::groupDelay   ? t.groupDelayMs
                                                               : t.magnitudeDb;
        if (values.empty())
            continue;
        SMChart::Trace trace;
        trace.values = values;
        trace.sampleRate = t.sampleRate;
        trace.delayMs = t.delayMs;
        trace.peakIndex = t.peakIndex;
        trace.colour = t.colour;
        trace.name = t.name;
        trace.timeAligned = type == SMChartType::impulse;
        // Stored under the trace's name, the key that later colour, visibility, rename and delete
        // calls use.
        pane->setTrace (t.name, trace);
    }
    rebuildSourceRows();
}

void SoundMeterPanel::rebuildSourceRows()
{
    // Counts down so that removing a child does not shift the ones still to come. The rows are
    // only detached here; sourceRows owns them and deletes them next.
    for (int i = listContent.getNumChildComponents(); --i >= 0;)
        listContent.removeChildComponent (i);
    sourceRows.clear();

    // Leaves 8 px beside the rows. The list is normally 162 px wide, giving 154, which is also the
    // value used before the first layout has given it a width.
    const int w = listView.getWidth() < 11 ? 154 : listView.getWidth() - 8;
    auto add = [this, w] (std::unique_ptr<juce::Component> row, int y)
    {
        row->setBounds (0, y, w, 38);
        listContent.addAndMakeVisible (*row);
        sourceRows.push_back (std::move (row));
    };
    // The live row has no entry in savedTraces, hence the index -1. It sits at 4, and the saved
    // rows follow 40 px apart: 44, 84, 124.
    add (makeSourceRow (utf8 ("측정"), livePalette, 0.0f, true, -1, w), 4);
    for (int i = 0; i < (int) savedTraces.size(); ++i)
    {
        const auto& t = savedTraces[(size_t) i];
        add (makeSourceRow (t.name, t.colour, t.delayMs, false, i, w), 44 + 40 * i);
    }
    listContent.setSize (w, std::max (48 + 40 * (int) savedTraces.size(), listView.getHeight()));
    resized();
}

// Wraps an action so that calling the result only posts it. The actions capture `this` as a plain
// pointer, so the null check is what keeps them from running after the panel is gone.
std::function<void()> SoundMeterPanel::later (std::function<void()> action)
{
    // Row actions rebuild the rows, so they run after the clicked row's own handler.
    return [safe = juce::Component::SafePointer<SoundMeterPanel> (this), action]
    {
        juce::MessageManager::callAsync ([safe, action] { if (safe != nullptr) action(); });
    };
}

// Handlers keep `index` as a number, which is valid only until savedTraces changes its length;
// rebuildSourceRows() then has to replace the rows. The live row can be shown or hidden, but not
// recoloured, renamed or deleted.
std::unique_ptr<juce::Component> SoundMeterPanel::makeSourceRow (const juce::String& name, juce::uint32 colour,
                                                                  float delayMs, bool isLive, int index, int w)
{
    // The row owns the widgets made for it, so a rebuild deletes them with it.
    struct SourceRow final : public juce::Component
    {
        ~SourceRow() override { deleteAllChildren(); }
    };
    auto row = std::make_unique<SourceRow>();
    row->setSize (w, 38);
    const auto c = juce::Colour (colour);

    auto* swatch = new juce::TextButton();
    swatch->setBounds (4, 4, 16, 16);
    swatch->setColour (juce::TextButton::buttonColourId, c);
    swatch->setColour (juce::TextButton::buttonOnColourId, c);
    swatch->setTooltip (utf8 ("눌러서 색 바꾸기"));
    if (! isLive)
        swatch->onClick = later ([this, index] { cycleColour (index); });

    auto* toggle = new juce::TextButton (isLive ? "M" : "S");
    toggle->setBounds (22, 4, 18, 16);
    toggle->getProperties().set ("cornerRadius", 4.0f);
    toggle->setClickingTogglesState (true);
    // For the live row the index is -1, so savedTraces is read only for saved rows.
    toggle->setToggleState (isLive ? liveVisible : savedTraces[(size_t) index].visible, juce::dontSendNotification);
    toggle->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0d1828));
    toggle->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff0d1828));
    toggle->setColour (juce::TextButton::textColourOffId, c.withAlpha ((juce::uint8) 0x80));
    toggle->setColour (juce::TextButton::textColourOnId, c);
    // Runs directly rather than through later(), because changing visibility does not rebuild the
    // rows and the button survives its own handler.
    toggle->onClick = [this, toggle, isLive, index]
    {
        if (isLive)
            setLiveVisible (toggle->getToggleState());
        else
            setTraceVisible (index, toggle->getToggleState());
    };

    auto* nameLabel = new juce::Label ({}, name);
    // Starts at 42 and leaves 24 px on the right: at a row width of 154 it ends at 130, just
    // before the delete button at 132.
    nameLabel->setBounds (42, 2, w - 66, 16);
    nameLabel->setColour (juce::Label::textColourId, c);
    nameLabel->setFont (juce::Font (10.0f));
    if (! isLive)
    {
        // A double click starts editing here, while a single click does nothing.
        nameLabel->setEditable (false, true, false);
        nameLabel->setTooltip (utf8 ("이름을 두 번 클릭하면 바꿀 수 있습니다."));
        nameLabel->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff0a1830));
        nameLabel->setColour (juce::TextEditor::textColourId, c);
        nameLabel->onTextChange = [this, nameLabel, index]
        {
            // The text is read now, because the label may have been replaced by the time the
            // posted action runs.
            const auto text = nameLabel->getText();
            later ([this, index, text] { renameTrace (index, text); }) ();
        };
    }

    // The live row leaves this empty; the live delay is on the delay button.
    auto* delayLabel = new juce::Label ({}, isLive ? juce::String() : juce::String (delayMs, 2) + " ms");
    delayLabel->setBounds (42, 18, w - 66, 12);
    delayLabel->setColour (juce::Label::textColourId, juce::Colour (dimText));
    delayLabel->setFont (juce::Font (Theme::smallestText));

    // The row deletes its children, so each widget created with `new` has to be added to it or it
    // would leak.
    for (juce::Component* child : std::initializer_list<juce::Component*> { swatch, toggle, nameLabel, delayLabel })
        row->addAndMakeVisible (child);

    if (! isLive)
    {
        auto* remove = new juce::TextButton ("x");
        remove->setBounds (w - 22, 4, 20, 30);
        remove->getProperties().set ("cornerRadius", 4.0f);
        remove->setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
        remove->setColour (juce::TextButton::textColourOffId, juce::Colour (0xfff87171));
        remove->setTooltip (utf8 ("저장된 측정을 삭제합니다."));
        remove->onClick = later ([this, index] { deleteTrace (index); });
        row->addAndMakeVisible (remove);
    }
    return row;
}

void SoundMeterPanel::cycleColour (int index)
{
    // The action was posted, so the list may have become shorter since the click.
    if (! validIndex (index))
        return;
    auto& t = savedTraces[(size_t) index];
    const auto* end = std::end (cyclePalette);
    const auto* it = std::find (std::begin (cyclePalette), end, t.colour);
    // Steps to the next colour and wraps from the last to the first; a colour not in the palette
    // also goes to the first. The test for `end` comes first, so `it + 1` is never formed from it.
    t.colour = (it == end || it + 1 == end) ? cyclePalette[0] : *(it + 1);
    for (auto& pane : panes)
        pane->setTraceColour (t.name, t.colour);
    rebuildSourceRows();
}

void SoundMeterPanel::setTraceVisible (int index, bool shouldShow)
{
    if (! validIndex (index))
        return;
    auto& t = savedTraces[(size_t) index];
    // Kept in the trace as well, so that a rebuilt row starts with the right toggle state. The row
    // itself needs no rebuild, as its button already shows the change.
    t.visible = shouldShow;
    for (auto& pane : panes)
        pane->setTraceVisible (t.name, shouldShow);
}

void SoundMeterPanel::setLiveVisible (bool shouldShow)
{
    // Remembered for the live row, which is created anew with each rebuild.
    liveVisible = shouldShow;
    for (auto& pane : panes)
        pane->setLiveVisible (shouldShow);
}

void SoundMeterPanel::renameTrace (int index, const juce::String& text)
{
    if (! validIndex (index))
        return;
    auto& t = savedTraces[(size_t) index];
    const auto newName = text.trim();
    if (newName.isEmpty())
    {
        rebuildSourceRows();   // the label shows the name again
        return;
    }
    if (newName == t.name)
        return;
    // Copied before the entry is overwritten, because the charts still hold the trace under its
    // old name.
    const auto oldName = t.name;
    t.name = newName;
    for (auto& pane : panes)
        if (pane->saved.count (oldName) != 0 && pane->saved.count (newName) == 0)
            pane->renameTrace (oldName, newName);
    rebuildSourceRows();
}

void SoundMeterPanel::deleteTrace (int index)
{
    if (! validIndex (index))
        return;
    const auto name = savedTraces[(size_t) index].name;
    for (auto& pane : panes)
        pane->removeTrace (name);
    // The traces behind it move down by one, so the old index 2 becomes 1 after deleting 0; the
    // rebuild below gives the rows their new indices.
    savedTraces.erase (savedTraces.begin() + index);
    rebuildSourceRows();
}
