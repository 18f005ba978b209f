/*
 * Runs a left-then-right sweep measurement as a sequence of phases stepped by a timer, while the
 * audio callback does the playing and recording. startMeasurement builds the sweep and registers
 * the callback; startSide then resets the buffers and raises the playing and recording flags. The
 * callback lowers the flags itself once the sweep is out and enough samples are in, and
 * timerCallback takes the lowered recording flag as its cue for finishSide, which analyses the
 * take and moves to the pause or to the end. The same callback serves the preview tone, so it is
 * registered on demand and removed when neither a measurement nor a preview needs it.
 */
#include "panels/image/ImagingPanel.h"

#include "dsp/SweepDsp.h"
#include "engine/CallbackBlocks.h"
#include "panels/image/ImageTexts.h"
#include "ui/ButtonStyles.h"
#include "ui/LayoutBands.h"
#include "ui/Theme.h"

#include <cmath>

namespace
{
    using ImageTexts::korean;
    // Also the unit of sideTicks and switchTicks, so changing it changes the length of the pause
    // between the sides.
    constexpr int tickMs = 100;
}

//==============================================================================
ImagingPanel::ImagingPanel (AudioEngine& e) : engine (e)
{
    measureButton.setButtonText (korean ("측정 시작"));
    stylePrimaryButton (measureButton);
    measureButton.onClick = [this] { startMeasurement(); };
    stopButton.setButtonText (korean ("중지"));
    styleDangerButton (stopButton);
    stopButton.onClick = [this]
    {
        stopMeasurement();
        statusLabel.setText (korean ("중지됨"), juce::dontSendNotification);
    };

    // The item ids are the values themselves, here seconds and below the n of 1/n octave, so
    // getSelectedId() is used without a lookup table.
    for (int id : { 2, 5, 10, 20, 30, 60 })
        durationBox.addItem (juce::String (id) + juce::String::fromUTF8 ("초"), id);
    durationBox.setSelectedId (5, juce::dontSendNotification);
    for (int id : { 3, 6, 12, 24 })
        resolutionBox.addItem ("1/" + juce::String (id) + korean (" 옥타브"), id);
    resolutionBox.setSelectedId (3, juce::dontSendNotification);
    resolutionBox.onChange = [this] { setResolution (resolutionBox.getSelectedId()); };
    // Ids start at 1 because a ComboBox uses 0 for "nothing selected"; colourMode is the id minus
    // 1, so the initial id 2 gives mode 1.
    colourBox.addItem (korean ("단색"), 1);
    colourBox.addItem (korean ("좌우 색"), 2);
    colourBox.addItem (korean ("편차 색"), 3);
    colourBox.setSelectedId (2, juce::dontSendNotification);
    colourBox.onChange = [this] { colourMode = colourBox.getSelectedId() - 1; repaint(); };

    statusLabel.setFont (juce::Font (15.0f));
    statusLabel.setColour (juce::Label::textColourId, Theme::bodyText);
    hintLabel.setFont (juce::Font (13.0f));
    hintLabel.setColour (juce::Label::textColourId, Theme::secondaryText);
    hintLabel.setJustificationType (juce::Justification::topLeft);
    hintLabel.setText (korean ("마이크는 운전석 헤드레스트, 귀 높이에 두세요. 좌우 스피커에서 거리가 같은 곳이 아니라, 실제로 듣는 자리에서 재야 합니다."),
                       juce::dontSendNotification);
    leftHeading.setText (korean ("왼쪽 출력"), juce::dontSendNotification);
    rightHeading.setText (korean ("오른쪽 출력"), juce::dontSendNotification);
    for (auto* heading : { &leftHeading, &rightHeading })
    {
        heading->setFont (juce::Font (13.0f, juce::Font::bold));
        heading->setColour (juce::Label::textColourId, Theme::bodyText);
    }
    previewLabel.setFont (juce::Font (13.0f));
    previewLabel.setColour (juce::Label::textColourId, Theme::bodyText);

    previewLeftButton.setButtonText (korean ("왼쪽만"));
    previewRightButton.setButtonText (korean ("오른쪽만"));
    previewBothButton.setButtonText (korean ("양쪽"));
    previewStopButton.setButtonText (korean ("정지"));
    styleDangerButton (previewStopButton);
    previewLeftButton.onClick = [this] { startPreview (1); };
    previewRightButton.onClick = [this] { startPreview (2); };
    previewBothButton.onClick = [this] { startPreview (3); };
    previewStopButton.onClick = [this] { stopPreview(); };

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &measureButton, &stopButton, &durationBox, &resolutionBox, &colourBox, &statusLabel, &hintLabel,
             &leftHeading, &rightHeading, &leftList, &rightList, &regionList, &previewLabel, &previewLeftButton,
             &previewRightButton, &previewBothButton, &previewStopButton })
        addAndMakeVisible (*c);

    zoom.attachTo (*this, ChartZoom::both);
    zoom.onZoomX = [this] (float f) { zoomFrequency (f); };
    zoom.onZoomY = [this] (float f) { zoomDb (f); };

    const int outputs = OutputToggleList::outputCount (engine);
    leftList.build (outputs, 0);
    rightList.build (outputs, 1);

    // The boxes were set without notification, so their onChange has not run. These calls bring
    // the grid, the regions, the colour mode and the enabled state of the buttons in line with the
    // initial choices.
    setResolution (resolutionBox.getSelectedId());
    colourMode = colourBox.getSelectedId() - 1;
    stopMeasurement();
    startTimer (tickMs);
}

ImagingPanel::~ImagingPanel()
{
    // The timer stops first so that no tick can start another side during teardown. The callback
    // has to be off the device manager before the members it reads, such as the sweep, the lists
    // and the locks, are destroyed.
    stopTimer();
    previewTargetGain = 0.0f;
    previewSide = 0;
    playing = false;
    recording = false;
    phase = Idle;
    if (callbackRegistered)
        engine.deviceManager.removeAudioCallback (this);
    callbackRegistered = false;
}

//==============================================================================
std::vector<int> ImagingPanel::selectedOutputs (Side side) const
{
    return side == leftSide ? leftList.selected() : rightList.selected();
}

int ImagingPanel::deviceOutputs() const
{
    // Counts active channels only, because the callback's output array holds just those. Without a
    // device the count is 0 and no side reaches it.
    if (auto* device = engine.deviceManager.getCurrentAudioDevice())
        return device->getActiveOutputChannels().countNumberOfSetBits();
    return 0;
}

// One reachable output is enough: with 2 device outputs, {1, 5} passes and {2, 3} does not.
bool ImagingPanel::sideReachesDevice (const std::vector<int>& outputs) const
{
    const int available = deviceOutputs();
    for (int index : outputs)
        if (index < available)
            return true;
    return false;
}

void ImagingPanel::removeCallbackIfUnused()
{
    // Both conditions matter because the two uses share one registration. Callers therefore set
    // phase or previewSide before calling this; called earlier, it would leave the callback
    // registered.
    if (callbackRegistered && phase == Idle && previewSide.load() == 0)
    {
        engine.deviceManager.removeAudioCallback (this);
        callbackRegistered = false;
    }
}

void ImagingPanel::startMeasurement()
{
    if (selectedOutputs (leftSide).empty() || selectedOutputs (rightSide).empty())
    {
        statusLabel.setText (korean ("양쪽 출력 채널을 각각 하나 이상 선택하세요."), juce::dontSendNotification);
        return;
    }

    engine.stopOutput();
    if (auto* device = engine.deviceManager.getCurrentAudioDevice())
        sampleRate = device->getCurrentSampleRate();

    int seconds = durationBox.getSelectedId();
    // An empty selection has id 0 and becomes 2 s; the upper limit is 60 s.
    seconds = seconds <= 1 ? 2 : std::min (seconds, 60);
    sweep = LogSweep (sampleRate, seconds * 1000, 20.0, 20000.0);

    left = {};
    right = {};

    // The preview is ended before the sequence begins, so its tone does not mix into the sweep.
    // previewSide has to be 0 before the controls are updated, since it decides whether the
    // preview's stop button is enabled.
    previewTargetGain = 0.0f;
    previewSide = 0;
    updatePreviewControls();

    if (callbackRegistered && phase == Idle)
    {
        engine.deviceManager.removeAudioCallback (this);
        callbackRegistered = false;
    }
    // playing and recording are still false here, so the callback only puts out silence until
    // startSide raises them.
    if (! callbackRegistered)
    {
        engine.deviceManager.addAudioCallback (this);
        callbackRegistered = true;
    }

    phase = Left;
    startSide (leftSide);
}

void ImagingPanel::startSide (Side side)
{
    {
        const juce::ScopedLock sl (outputLock);
        sideOutputs = selectedOutputs (side);
    }
    {
        const std::lock_guard<std::mutex> lock (recordingMutex);
        recordingBuffer.clear();
        // Reserves the sweep plus one second, while targetLength is the sweep plus half a second,
        // so the recording can reach its target within the reserve. For 240000 sweep samples at 48
        // kHz the target is 264000 and the reserve 288000.
        recordingBuffer.reserve (sweep.sweep.size() + (size_t) sampleRate.load());
    }
    targetLength = (int) sweep.sweep.size() + (int) std::floor (0.5 * sampleRate.load());
    SweepDsp::prepareDeconvolution (targetLength, (long long) sweep.sweep.size() + (long long) sampleRate.load(), sweep);
    sideTicks = 0;
    // The position, the buffer and targetLength are set before the flags, because the callback
    // starts using them as soon as it sees playing or recording as true.
    playPosition = 0;
    playing = true;
    recording = true;

    measureButton.setEnabled (false);
    stopButton.setEnabled (true);
    statusLabel.setText (side == leftSide ? korean ("왼쪽 측정 중...") : korean ("오른쪽 측정 중..."), juce::dontSendNotification);
    updatePreviewControls();
}

void ImagingPanel::finishSide (Side side)
{
    std::vector<float> copy;
    {
        const std::lock_guard<std::mutex> lock (recordingMutex);
        copy = recordingBuffer;
    }

    std::vector<int> outputs;
    {
        const juce::ScopedLock sl (outputLock);
        outputs = sideOutputs;
    }

    // Uses the rate stored with the sweep, not the panel's sampleRate, which
    // audioDeviceAboutToStart can change in the meantime.
    auto result = Imaging::analyseSide (copy, sweep, sweep.sampleRate, frequencyGrid, resolution);
    // Whatever the microphone picked up is discarded when none of the side's outputs exists on the
    // device. Resetting the result empties smoothedDb, so smooth() is called again to give it one
    // NaN per grid frequency.
    if (! sideReachesDevice (outputs))
    {
        result = {};
        result.failure = Imaging::Failure::noOutputs;
        Imaging::smooth (result, frequencyGrid, resolution);
    }
    (side == leftSide ? left : right) = std::move (result);

    if (side == leftSide)
    {
        phase = Switching;
        switchTicks = 5;
        statusLabel.setText (korean ("전환 중..."), juce::dontSendNotification);
    }
    else
    {
        phase = Done;
        // The regions come before stopMeasurement, which sets phase to Idle and updates the
        // preview controls; those read regions and selectedRegion. Done therefore lasts only
        // within this branch, and the preview is available straight afterwards.
        findRegions();
        stopMeasurement();
        statusLabel.setText (Imaging::finishedStatus (left, right), juce::dontSendNotification);
        regionList.repaint();
    }
    repaint();
}

void ImagingPanel::stopMeasurement()
{
    playing = false;
    recording = false;
    // Has to precede the two calls that test for Idle: the callback's removal and the update of
    // the preview controls. A running preview keeps the callback registered.
    phase = Idle;
    removeCallbackIfUnused();
    measureButton.setEnabled (true);
    stopButton.setEnabled (false);
    updatePreviewControls();
}

void ImagingPanel::stopActivity()
{
    // Clearing previewSide first lets stopMeasurement remove the callback as well.
    previewTargetGain = 0.0f;
    previewSide = 0;
    stopMeasurement();
    statusLabel.setText ({}, juce::dontSendNotification);
}

void ImagingPanel::timerCallback()
{
    if (phase == Left || phase == Right)
    {
        const Side side = phase == Left ? leftSide : rightSide;
        // The callback lowers recording when the take is complete. stopMeasurement lowers it too,
        // but also sets phase to Idle, so a stopped side does not get here.
        if (! recording.load())
        {
            finishSide (side);
            return;
        }

        // A side that gets no microphone blocks ends 2 s after its recording should have.
        const double expectedMs = targetLength * 1000.0 / std::max (sampleRate.load(), 1.0) + 2000.0;
        // For 264000 samples at 48 kHz the limit is 5500 + 2000 = 7500 ms, so the 76th tick ends
        // the side. The measurement stops as a whole; the other side is not tried.
        if (++sideTicks * tickMs > expectedMs)
        {
            stopMeasurement();
            statusLabel.setText (ImageTexts::noInput(), juce::dontSendNotification);
            repaint();
        }
    }
    else if (phase == Switching)
    {
        // Starting from 5, the fifth tick starts the right side, about half a second after the
        // left one finished.
        if (--switchTicks <= 0)
        {
            phase = Right;
            startSide (rightSide);
        }
    }
}

//==============================================================================
void ImagingPanel::setResolution (int n)
{
    // Zero or a negative n falls back to 3. The grid is replaced before both sides are smoothed on
    // it, and the regions come last because they compare the sides at the same grid indices. Since
    // each side keeps its power spectrum, a new resolution needs no new measurement.
    resolution = n > 0 ? n : 3;
    frequencyGrid = Imaging::frequencyGrid (resolution);
    Imaging::smooth (left, frequencyGrid, resolution);
    Imaging::smooth (right, frequencyGrid, resolution);
    findRegions();
    regionList.repaint();
    updatePreviewControls();
    repaint();
}

void ImagingPanel::findRegions()
{
    regions = Imaging::findRegions (left, right, frequencyGrid);
    // The list is sorted strongest first, so index 0 preselects the strongest region; −1 means
    // there is none.
    selectedRegion = regions.empty() ? -1 : 0;
}

void ImagingPanel::updatePreviewControls()
{
    const bool canPlay = selectedRegion >= 0 && selectedRegion < (int) regions.size() && phase == Idle;
    for (auto* b : { &previewLeftButton, &previewRightButton, &previewBothButton })
        b->setEnabled (canPlay);
    previewStopButton.setEnabled (previewSide.load() != 0);
    // The label and startPreview take the frequency from the same function: a region from 1000 to
    // 4000 Hz shows and plays 2000 Hz.
    previewLabel.setText (canPlay ? juce::String (juce::roundToInt (Imaging::previewFrequency (regions[(size_t) selectedRegion])))
                                        + korean (" Hz 사인파로 듣기")
                                  : korean ("목록에서 대역을 고르면 그 주파수를 들려줍니다"),
                          juce::dontSendNotification);
}

// side works as two bits: 1 is left, 2 is right and 3 is both. A call during a running preview
// switches side and frequency without registering the callback again.
void ImagingPanel::startPreview (int side)
{
    if (selectedRegion < 0 || selectedRegion >= (int) regions.size() || phase != Idle || side < 1 || side > 3)
        return;
    {
        const juce::ScopedLock sl (outputLock);
        previewLeftOutputs = selectedOutputs (leftSide);
        previewRightOutputs = selectedOutputs (rightSide);
    }
    previewFrequency = Imaging::previewFrequency (regions[(size_t) selectedRegion]);
    previewSide = side;
    previewTargetGain = 0.25f;
    if (! callbackRegistered)
    {
        engine.deviceManager.addAudioCallback (this);
        callbackRegistered = true;
    }
    updatePreviewControls();
}

void ImagingPanel::stopPreview()
{
    previewTargetGain = 0.0f;
    previewSide = 0;
    updatePreviewControls();
    removeCallbackIfUnused();
}

//==============================================================================
void ImagingPanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device != nullptr)
        sampleRate = device->getCurrentSampleRate();
}

void ImagingPanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                                     int numOutputs, int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    const juce::ScopedNoDenormals noDenormals;

    CallbackBlocks::clearOutputs (outputs, numOutputs, numSamples);

    if (playing.load())
    {
        // The callback must not wait for the message thread. If the lock is taken, this block
        // stays silent and playPosition does not move, so the sweep continues from the same sample
        // in the next block.
        const juce::ScopedTryLock tl (outputLock);
        if (tl.isLocked())
        {
            const int length = (int) sweep.sweep.size();
            int position = playPosition.load();
            for (int j = 0; j < numSamples && position < length; ++j, ++position)
            {
                const float v = sweep.sweep[(size_t) position] * 0.7f;
                // Assigns rather than adds, which is why the preview tone has to be mixed in after
                // this step.
                for (int index : sideOutputs)
                    if (index < numOutputs && outputs[index] != nullptr)
                        outputs[index][j] = v;
            }
            playPosition = position;
            if (position >= length)
                playing = false;
        }
    }

    const int side = previewSide.load();
    if (side != 0 || previewGain > 0.00001f)
    {
        const juce::ScopedTryLock tl (outputLock);
        if (tl.isLocked())
        {
            const double fs = sampleRate;
            // The gain moves by at most 1/(0.01·fs) per sample, which avoids a click. At 48 kHz
            // that is 1/480, so reaching 0.25 takes 120 samples or 2.5 ms.
            const float step = 1.0f / (float) std::max (0.01 * fs, 1.0);
            const double phaseStep = juce::MathConstants<double>::twoPi * previewFrequency.load() / fs;
            const float target = previewTargetGain.load();
            for (int i = 0; i < numSamples; ++i)
            {
                const float d = target - previewGain;
                previewGain += std::abs (d) <= step ? d : (d > 0.0f ? step : -step);
                const float v = (float) std::sin (previewPhase) * previewGain;
                previewPhase += phaseStep;
                // Keeping the phase within one turn preserves the precision of the sine during a
                // long preview.
                if (previewPhase > juce::MathConstants<double>::twoPi)
                    previewPhase -= juce::MathConstants<double>::twoPi;
                if (side == 1 || side == 3)
                    CallbackBlocks::addToOutputs (previewLeftOutputs, outputs, numOutputs, i, v);
                if (side == 2 || side == 3)
                    CallbackBlocks::addToOutputs (previewRightOutputs, outputs, numOutputs, i, v);
            }
        }
    }

    if (recording.load() && numInputs > 0)
    {
        const int mic = engine.micInputChannel.load();
        // A negative setting means the first input, and one past the end is clamped: channel 5 on
        // a device with 2 inputs records input 1.
        const int input = mic < 0 ? 0 : std::min (mic, numInputs - 1);
        if (const float* in = inputs[input])
        {
            const std::lock_guard<std::mutex> lock (recordingMutex);
            // Both conditions are needed: blocks skipped on the output lock delay the sweep but
            // not the recording, so the target length can be reached while the sweep is still
            // playing.
            if ((int) CallbackBlocks::appendWithinReserve (recordingBuffer, in, numSamples) >= targetLength && ! playing.load())
                recording = false;
        }
    }
}
