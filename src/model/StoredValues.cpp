/*
 * Decides whether a stored level is usable and builds the Korean notices for channels whose stored
 * level or noise allowance is not.
 */
#include "model/StoredValues.h"

#include <cmath>

namespace StoredValues
{
    bool levelKnown (float levelDb) noexcept
    {
        // NaN is rejected along with the infinities, and -0.0f compares equal to 0, so it counts
        // as unknown too.
        return std::isfinite (levelDb) && levelDb != 0.0f;
    }

    juce::String levelsUnknownText()
    {
        return juce::String::fromUTF8 ("레벨을 모르는 채널이 있어 (레벨을 저장하기 전의 세션이거나 저장된 값이 손상됨) "
                                       "모든 곡선을 저장된 그대로 (각자 1 kHz에서 0 dB) 합쳤습니다. 실제로 함께 울리는 합과 "
                                       "다를 수 있으니 타임 얼라인먼트에서 다시 측정하세요.");
    }

    juce::String allowanceDamagedText (const juce::StringArray& names)
    {
        if (names.isEmpty())
            return {};
        return names.joinIntoString (", ")
             + juce::String::fromUTF8 (": 저장된 소음 허용치를 읽을 수 없습니다 (파일 손상). 소음 판단 없이 계산했으니 "
                                       "타임 얼라인먼트에서 다시 측정하세요.");
    }
}
