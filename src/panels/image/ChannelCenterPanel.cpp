/*
 * Runs a two-pass measurement across the timer and the audio callback. startRow or startSubBlend
 * checks the selection, registers the callback and starts pass one; the callback plays the burst,
 * fills capture and clears recording when done. timerCallback polls that flag and hands the
 * finished capture to advance, which keeps the first arrival in pending, pauses, and later
 * subtracts the second. The phase field orders all this and must be 0 before a new run can start.
 * Two locks guard what both sides touch: outputLock for passOutputs, captureMutex for capture.
 */
#include "panels/image/ChannelCenterPanel.h"

#include "engine/CallbackBlocks.h"
#include "panels/image/ImageTexts.h"
#include "ui/ButtonStyles.h"
#include "ui/Theme.h"

#include <cmath>

namespace
{
    using ImageTexts::korean;
    constexpr int tickMs = 50;
}

ChannelCenterPanel::ChannelCenterPanel (AudioEngine& e) : engine (e)
{
    // Without an open device the default of 48000 Hz stands until audioDeviceAboutToStart reports
    // another rate.
    if (auto* device = engine.deviceManager.getCurrentAudioDevice())
        sampleRate = device->getCurrentSampleRate();
    burst = ChannelCenter::makeMatchedNoise (sampleRate);

    holder.draw = [this] (juce::Graphics& g) { drawContent (g); };
    // The false leaves ownership of holder here; it is a member, so the viewport must not delete
    // it.
    viewport.setViewedComponent (&holder, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);

    description.setText (korean ("지금 위 좌우 출력에 물린 실제 채널이 그 자체로 중앙에 맞는지 확인합니다 -- '대시보드 5지점' 화면이 자리를 옮겨 가며 귀로 듣는 화면이라면, 여기는 이 채널 하나를 정합 필터로 재는 화면입니다."),
                         juce::dontSendNotification);
    description.setFont (juce::Font (13.0f));
    description.setColour (juce::Label::textColourId, Theme::secondaryText);
    description.setJustificationType (juce::Justification::topLeft);
    holder.addAndMakeVisible (description);

    for (int r = 0; r < 4; ++r)
    {
        auto& button = rowButtons[(size_t) r];
        button.setButtonText (korean ("재생"));
        stylePrimaryButton (button);
        button.onClick = [this, r] { startRow (r); };
        holder.addAndMakeVisible (button);
    }
    blendButton.setButtonText (korean ("재생"));
    stylePrimaryButton (blendButton);
    blendButton.onClick = [this] { startSubBlend(); };
    holder.addAndMakeVisible (blendButton);

    const int outputs = OutputToggleList::outputCount (engine);
    leftList.build (outputs, 0);
    rightList.build (outputs, 1);
    subList.build (outputs, -1);
    for (auto* list : { &leftList, &rightList, &subList })
        holder.addAndMakeVisible (*list);

    startTimer (tickMs);
}

ChannelCenterPanel::~ChannelCenterPanel()
{
    // The timer stops first so no tick can start another pass, and the callback is removed before
    // the buffers it uses are destroyed.
    stopTimer();
    playing = false;
    recording = false;
    phase = 0;
    removeCallback();
}

//==============================================================================
std::vector<int> ChannelCenterPanel::selectedOutputs (Side side) const
{
    return side == leftSide ? leftList.selected() : rightList.selected();
}

int ChannelCenterPanel::subSourceRow() const
{
    // Row 2 wins when both rows are valid, and -1 means neither is. The blend check and the blend
    // plot both rely on this choice.
    return rowResults[2].valid ? 2 : (rowResults[3].valid ? 3 : -1);
}

void ChannelCenterPanel::removeCallback()
{
    // The flag makes repeated calls harmless, as endPass, stopActivity and the destructor can
    // follow one another.
    if (callbackRegistered)
        engine.deviceManager.removeAudioCallback (this);
    callbackRegistered = false;
}

void ChannelCenterPanel::startRow (int r)
{
    if (r < 0 || r > 3 || phase != 0)
        return;
    if (selectedOutputs (leftSide).empty() || selectedOutputs (rightSide).empty())
    {
        rowStatus[(size_t) r] = korean ("좌우 출력 채널을 각각 하나 이상 선택하세요.");
        holder.repaint();
        return;
    }
    engine.stopOutput();
    blendMode = false;
    row = r;
    phase = 1;
    // Registering comes before startMeasurement because JUCE calls audioDeviceAboutToStart from
    // here when a device is open, and that may change the rate and burst from which the pass
    // length is computed.
    if (! callbackRegistered)
    {
        engine.deviceManager.addAudioCallback (this);
        callbackRegistered = true;
    }
    startMeasurement (true);
}

void ChannelCenterPanel::startSubBlend()
{
    if (phase != 0)
        return;
    if (subSourceRow() < 0)
    {
        blendStatus = korean ("먼저 미드우퍼 또는 우퍼를 좌우 측정하세요.");
        holder.repaint();
        return;
    }
    // One chosen side is enough here, unlike in startRow, because both blend passes play the union
    // of left and right.
    if (selectedOutputs (leftSide).empty() && selectedOutputs (rightSide).empty())
    {
        blendStatus = korean ("좌우 출력 채널을 선택하세요.");
        holder.repaint();
        return;
    }
    if (selectedSubOutputs().empty())
    {
        blendStatus = korean ("서브우퍼 출력 채널을 선택하세요.");
        holder.repaint();
        return;
    }
    engine.stopOutput();
    blendMode = true;
    phase = 1;
    if (! callbackRegistered)
    {
        engine.deviceManager.addAudioCallback (this);
        callbackRegistered = true;
    }
    startMeasurement (true);
}

void ChannelCenterPanel::startMeasurement (bool firstPass)
{
    const auto l = selectedOutputs (leftSide), r = selectedOutputs (rightSide);
    std::vector<int> outputs;
    // The second blend pass adds only the subwoofer outputs, so first minus second is negative
    // when the subwoofer raises the level.
    if (blendMode)
        outputs = firstPass ? ChannelCenter::mergeOutputLists ({ l, r }) : ChannelCenter::mergeOutputLists ({ l, r, selectedSubOutputs() });
    else
        outputs = firstPass ? l : r;
    {
        const juce::ScopedLock sl (outputLock);
        passOutputs = std::move (outputs);
    }

    const int m = (int) burst.size();
    // At 48000 Hz this is 86400 + 14400 = 100800 samples, or 2.1 s. The extra 0.3 s catches the
    // last repeat when it arrives late.
    targetLength = 3 * m + (int) (0.3 * sampleRate);
    {
        // Room for the whole pass and a second of blocks beyond it, so appends never reallocate.
        const std::lock_guard<std::mutex> lock (captureMutex);
        capture.clear();
        capture.reserve ((size_t) (targetLength + (int) sampleRate));
    }
    passTicks = 0;
    playPosition = 0;
    // The flags go up last, once outputs, capture and position are ready, since the callback acts
    // on them from its next block.
    playing = true;
    recording = true;

    if (blendMode)
        blendStatus = firstPass ? korean ("서브 없이 측정 중...") : korean ("서브 포함 측정 중...");
    else
        currentStatus() = (firstPass ? korean ("왼쪽") : korean ("오른쪽")) + korean (" 측정 중...");
    holder.repaint();
}

void ChannelCenterPanel::endPass()
{
    playing = false;
    recording = false;
    phase = 0;
    removeCallback();
}

void ChannelCenterPanel::advance (bool firstPass)
{
    std::vector<float> copy;
    {
        const std::lock_guard<std::mutex> lock (captureMutex);
        // Copying under the lock keeps the lock short; the transforms then run on the copy.
        copy = capture;
    }
    const auto arrival = ChannelCenter::analyse (copy, burst, sampleRate);

    if (firstPass)
    {
        // pending holds the absolute delay and level of the first pass until the second is
        // subtracted. The second pass runs even if this one was not valid.
        pending.levelDiffDb = arrival.valid ? arrival.levelDb : 0.0f;
        pending.delayDiffMs = arrival.valid ? arrival.delayMs : 0.0f;
        pending.valid = arrival.valid;
        pendingNoSignal = arrival.noSignal;
        phase = 2;
        pauseTicks = 4;
        currentStatus() = korean ("전환 중...");
    }
    else
    {
        if (pending.valid && arrival.valid)
        {
            // A first arrival at 12.0 ms and a second at 11.6 ms leave a difference of 0.4 ms.
            // Latency common to both passes drops out.
            pending.levelDiffDb -= arrival.levelDb;
            pending.delayDiffMs -= arrival.delayMs;
        }
        else
        {
            pending.valid = false;
        }
        (blendMode ? blendResult : rowResults[(size_t) juce::jlimit (0, 3, row)]) = pending;
        endPass();
        // An empty status lets drawRowBar show the result. endPass leaves blendMode and row alone,
        // so currentStatus still finds the right text.
        currentStatus() = pending.valid ? juce::String()
                        : pendingNoSignal || arrival.noSignal
                            ? korean ("신호가 들어오지 않았습니다 -- 출력, 케이블, 뮤트를 확인하고 다시 시도하세요")
                            : korean ("측정 실패 -- 다시 시도하세요");
    }
    holder.repaint();
}

void ChannelCenterPanel::timerCallback()
{
    if (phase == 1 || phase == 3)
    {
        if (! recording.load())
        {
            advance (phase == 1);
            return;
        }
        // For a pass of 100800 samples at 48000 Hz the limit is 4100 ms, so the 83rd tick ends it.
        // The stored results stay untouched.
        const double expectedMs = targetLength * 1000.0 / std::max (sampleRate, 1.0) + 2000.0;
        if (++passTicks * tickMs > expectedMs)
        {
            endPass();
            currentStatus() = blendMode ? ImageTexts::noInput() : ImageTexts::noInputShort();
            holder.repaint();
        }
    }
    else if (phase == 2)
    {
        // Counting down from 4 at 50 ms a tick gives a pause of about 200 ms between passes.
        if (--pauseTicks <= 0)
        {
            phase = 3;
            startMeasurement (false);
        }
    }
}

void ChannelCenterPanel::stopActivity()
{
    playing = false;
    recording = false;
    phase = 0;
    removeCallback();
    // Only the messages are cleared; the measured results stay and become visible again.
    for (auto& s : rowStatus)
        s = {};
    blendStatus = {};
    holder.repaint();
}

//==============================================================================
void ChannelCenterPanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return;
    const double fs = device->getCurrentSampleRate();
    // The burst length follows the rate, so it is rebuilt on a real change; differences up to 0.5
    // Hz are ignored.
    if (std::abs (fs - sampleRate) > 0.5)
    {
        sampleRate = fs;
        burst = ChannelCenter::makeMatchedNoise (fs);
    }
}

void ChannelCenterPanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                                           int numOutputs, int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    const juce::ScopedNoDenormals noDenormals;

    // Outputs outside passOutputs, and the samples after the last repeat, stay silent because of
    // this.
    CallbackBlocks::clearOutputs (outputs, numOutputs, numSamples);

    if (playing.load())
    {
        // The audio thread does not wait here: if the lock is taken, the block stays silent and
        // playPosition does not move.
        const juce::ScopedTryLock tl (outputLock);
        if (tl.isLocked())
        {
            const int m = (int) burst.size();
            int i = playPosition.load();
            for (int j = 0; j < numSamples && i < 3 * m; ++j, ++i)
            {
                // The modulo repeats the burst three times without a gap, at a peak of at most
                // 0.85 * 0.8 = 0.68.
                const float v = burst[(size_t) (i % m)] * 0.8f;
                for (int index : passOutputs)
                    if (index < numOutputs && outputs[index] != nullptr)
                        outputs[index][j] = v;
            }
            playPosition = i;
            if (i >= 3 * m)
                playing = false;
        }
    }

    if (recording.load() && numInputs > 0)
    {
        // A microphone channel beyond the device's inputs falls back to the last one: channel 3 of
        // 2 inputs reads index 1.
        const int input = juce::jlimit (0, numInputs - 1, engine.micInputChannel.load());
        if (const float* in = inputs[input])
        {
            const std::lock_guard<std::mutex> lock (captureMutex);
            // Recording ends only when the length is reached and playback is over. Clearing the
            // flag is the signal timerCallback waits for; with no input it stays set until the
            // time limit.
            if ((int) CallbackBlocks::appendWithinReserve (capture, in, numSamples) >= targetLength && ! playing.load())
                recording = false;
        }
    }
}
