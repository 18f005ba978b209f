#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What the measuring panels of this folder share about a run. */
namespace MeasurementRun
{
    /** The start/stop button of a run: "중지" and on while running, else @p idleText and off. */
    inline void showRunning (juce::TextButton& button, bool running, const juce::String& idleText)
    {
        button.setButtonText (running ? juce::String::fromUTF8 ("중지") : idleText);
        button.setToggleState (running, juce::dontSendNotification);
    }

    /** The end of a run that got no microphone samples. */
    inline juce::String noInputText()
    {
        return juce::String::fromUTF8 ("입력 신호가 들어오지 않아 측정을 끝냈습니다. 마이크 입력과 오디오 장치 연결을 확인하세요.");
    }
}
