#include "model/NoSignalTexts.h"

#include <cmath>

namespace
{
    juce::String korean (const char* text) { return juce::String::fromUTF8 (text); }
}

namespace NoSignalTexts
{
    juce::String stateWord (bool buried)
    {
        return korean (buried ? "소음에 묻힘" : "신호 없음");
    }

    juce::String noiseLevelText (float noiseDbfs)
    {
        if (noiseDbfs == 0.0f || ! std::isfinite (noiseDbfs))
            return {};
        return korean ("소음 ") + juce::String (juce::roundToInt (noiseDbfs)) + " dBFS";
    }

    juce::String cardDetail (bool buried, float noiseDbfs)
    {
        const auto level = noiseLevelText (noiseDbfs);
        return buried && level.isNotEmpty() ? level : buried ? korean ("소음 큼 · 조용히 재측정") : korean ("출력·케이블·뮤트 확인");
    }

    juce::String advice (bool buried, float noiseDbfs)
    {
        if (! buried)
            return korean ("신호가 들어오지 않았습니다 (잡음과 구별되지 않음) — 출력 번호, 케이블 연결, DSP·앰프 뮤트를 확인하거나 "
                           "출력을 올려 다시 측정하세요");

        // The speaker may well have played: the noise in its band was loud enough to hide it.
        // What lifts a sweep above the noise is a quieter car, more output, a longer sweep or
        // more of them averaged (each doubling about 3 dB).
        const auto level = noiseLevelText (noiseDbfs);
        return korean ("소음에 묻혀 도착이 드러나지 않았습니다") + (level.isNotEmpty() ? " (" + level + ")" : juce::String())
             + korean (" — 엔진·공조를 끄고 조용할 때 재거나, 출력을 올리거나, 스윕을 4초로 길게·평균을 4회로 늘려 다시 측정하세요. "
                       "조용한 차에서도 신호가 없으면 출력·케이블·뮤트를 확인하세요");
    }
}
