// The all-channel sequence of the time-alignment panel.
#include "panels/timealign/SweepPanel.h"

#include "dsp/SameSpeakerCheck.h"
#include "engine/VirtualCarDsp.h"
#include "panels/timealign/SweepTable.h"
#include "ui/ButtonStyles.h"

namespace
{
    juce::String korean (const char* text) { return juce::String::fromUTF8 (text); }
}

void SweepPanel::styleSequenceButton()
{
    if (waitingForContinue)
    {
        stylePrimaryButton (sequenceButton);
    }
    else if (sequenceRunning)
    {
        sequenceButton.setButtonText (korean ("측정 중지"));
        styleDangerButton (sequenceButton);
    }
    else
    {
        sequenceButton.setButtonText (korean ("전 채널 연속 측정"));
        stylePrimaryButton (sequenceButton);
    }
    // The button shows "on" exactly while a channel of the sequence is being measured.
    sequenceButton.setToggleState (sequenceRunning && ! waitingForContinue, juce::dontSendNotification);
}

void SweepPanel::startSequence()
{
    if (recording.load() || isBusy() || sequenceRunning)
        return;

    sequenceKeys.clear();
    for (const auto& c : channels)
        if (enabledChannels.count (c.key) > 0)
            sequenceKeys.push_back (c.key);

    if (sequenceKeys.empty())
    {
        statusLabel.setText (korean ("켜진 채널이 없습니다. 채널 구성에서 측정할 채널을 켜세요."), juce::dontSendNotification);
        return;
    }

    // The prompts have the user switch the simulated car's speakers one by one; the car gets
    // back what was on before, so what follows (RTA, levels, pink noise) hears every speaker.
    speakersBeforeSequence = VirtualCarDsp::speakersOn (engine.deviceManager);
    // Its one-speaker states are the sequence's, not the car's: the saved file keeps these.
    VirtualCarDsp::holdSpeakersOn (speakersBeforeSequence);

    sequenceRunning = true;
    ++sequenceGeneration;
    waitingForContinue = false;
    sequenceIndex = 0;
    dspCard.setRevealed (false);
    irLanes.setAligned (false);
    stopButton.setVisible (true);
    resized();
    sequenceStep (false);
}

void SweepPanel::sequenceStep (bool continueClicked)
{
    if (! sequenceRunning)
        return;

    if (sequenceIndex >= (int) sequenceKeys.size())
    {
        finishSequence();
        return;
    }

    const auto key = sequenceKeys[(size_t) sequenceIndex];
    const auto name = displayName (key);

    if (continueClicked || outputAssignments.count (key) > 0 || sequenceKeys.size() < 2)
    {
        waitingForContinue = false;
        styleSequenceButton();
        statusLabel.setText (korean ("연속 측정 ") + juce::String (sequenceIndex + 1) + " / " + juce::String ((int) sequenceKeys.size())
                                 + " : " + name,
                             juce::dontSendNotification);
        outputIndex = outputForChannel (key);
        startMeasurement (key);
        return;
    }

    waitingForContinue = true;
    sequenceButton.setButtonText (korean ("계속 — ") + name);
    styleSequenceButton();
    auto prompt = korean ("DSP에서 ") + name
                + korean ("만 소리 나게 한 뒤 '계속'을 누르세요. 카드를 오른쪽 클릭해 출력 번호를 지정하면 다음부터 멈추지 않습니다.");
    if (! speakersBeforeSequence.empty())
        prompt << korean (" 측정이 끝나면 가상 차량 DSP의 스피커는 시작 전 상태로 돌아갑니다.");
    statusLabel.setText (prompt, juce::dontSendNotification);
}

void SweepPanel::continueSequenceLater()
{
    ++sequenceIndex;
    juce::Timer::callAfterDelay (sequencePauseMs, [safe = self, gen = sequenceGeneration]
    {
        // A sequence stopped and started again in the pause is not this one.
        if (auto* panel = safe.getComponent())
            if (panel->sequenceRunning && panel->sequenceGeneration == gen && ! panel->waitingForContinue && ! panel->isBusy())
                panel->sequenceStep (false);
    });
}

juce::String SweepPanel::restoreSpeakers()
{
    const auto before = std::exchange (speakersBeforeSequence, {});
    if (before.empty() || ! VirtualCarDsp::restoreSpeakersOn (engine.deviceManager, before))
        return {};
    if (onVirtualDspChanged)
        onVirtualDspChanged();
    return korean (" 가상 차량 DSP의 스피커를 측정 전 상태로 되돌렸습니다.");
}

void SweepPanel::finishSequence()
{
    sequenceRunning = false;
    waitingForContinue = false;
    styleSequenceButton();
    stopButton.setVisible (false);

    refreshCards();
    // Channels that all heard one speaker are not aligned, whatever their arrivals say.
    if (SweepTable::oneSpeakerEverywhere (details))
    {
        statusLabel.setText (korean ("전 채널 측정 완료 — ") + SameSpeakerCheck::warningText() + restoreSpeakers(),
                             juce::dontSendNotification);
        return;
    }
    if (! details.empty())
    {
        dspCard.setRevealed (true);
        dspCard.setVisible (currentView == 1);
        irLanes.setAligned (true);
        resized();
        // The card the status line points to: the car's DSP window, open for the sequence's
        // "이것만", moves off it.
        if (onKeepInSightChanged)
            onKeepInSightChanged();
    }
    statusLabel.setText (korean ("전 채널 측정 완료 — 오른쪽 아래 DSP 변경 카드를 확인하세요.") + restoreSpeakers(),
                         juce::dontSendNotification);
}

void SweepPanel::stopSequence()
{
    const bool wasRunning = sequenceRunning;
    sequenceRunning = false;
    waitingForContinue = false;
    styleSequenceButton();
    stopButton.setVisible (false);

    if (wasRunning)
    {
        resized();
        statusLabel.setText (korean ("연속 측정을 멈췄습니다.") + restoreSpeakers(), juce::dontSendNotification);
    }
}

void SweepPanel::sequenceButtonClicked()
{
    if (waitingForContinue)
    {
        waitingForContinue = false;
        sequenceStep (true);
    }
    else if (recording.load() || isBusy() || sequenceRunning)
    {
        stopSequence();
        stopMeasurement();
        refreshCards();
    }
    else
    {
        startSequence();
    }
    styleSequenceButton();
}

void SweepPanel::stopClicked()
{
    stopSequence();
    stopMeasurement();
    refreshCards();
    styleSequenceButton();
}
