#pragma once

#include <juce_core/juce_core.h>

/** Texts shared by the stereo-image panels. */
namespace ImageTexts
{
    inline juce::String korean (const char* text) { return juce::String::fromUTF8 (text); }

    /** A measurement that got no microphone blocks for its length plus 2 s. */
    inline juce::String noInput()
    {
        return korean ("입력 신호가 들어오지 않아 측정을 끝냈습니다. 마이크 입력과 오디오 장치 연결을 확인하세요.");
    }

    /** The same, short enough for a row's status beside its bar. */
    inline juce::String noInputShort()
    {
        return korean ("입력 신호 없음 -- 마이크를 확인하세요");
    }

    /** "+12%", "-40%", "+0%": a left/right position in −1 … 1 as a percentage. */
    inline juce::String percentText (float p)
    {
        return (p >= 0.0f ? "+" : "") + juce::String (juce::roundToInt (p * 100.0f)) + "%";
    }
}
