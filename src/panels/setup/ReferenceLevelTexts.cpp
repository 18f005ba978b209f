/*
 * Computes the gain of the reference noise and builds coloured status lines and a meter position
 * from levels the caller passes in. Nothing is kept between calls, so a result depends on the
 * arguments alone. The hint and status functions test their conditions in order and return at the
 * first match, so the order of the ifs decides which message wins. SPL is taken throughout as
 * calibration offset plus dBFS level.
 */
#include "panels/setup/ReferenceLevelTexts.h"

#include <cmath>

namespace
{
    juce::String k (const char* utf8) { return juce::String::fromUTF8 (utf8); }

    constexpr juce::uint32 secondary = 0xff6f8094, good = 0xff3ddc97, caution = 0xffff9f43,
                           bad = 0xffff5d6c, accent = 0xff1592c8;
}

namespace ReferenceLevelTexts
{
float referenceGain (float referenceDbfs, float pinkRmsDb)
{
    const double difference = (double) referenceDbfs - (double) pinkRmsDb;
    // For -20 dBFS wanted from noise of -12 dB the difference is -8, and 10^(-0.4) gives about
    // 0.398. A NaN difference fails the comparison and yields 0.
    return difference > -100.0 ? (float) std::pow (10.0, difference * 0.05) : 0.0f;
}

juce::String oneDecimal (double value)
{
    // String (double, 1) formats with the classic locale.
    const double rounded = std::round (value * 10.0) / 10.0;
    // -0.04 rounds to -0.0, which equals 0.0 in the comparison and is replaced by the positive
    // zero.
    return juce::String (rounded == 0.0 ? 0.0 : rounded, 1);
}

juce::String formatSignedDb (float offsetDb)
{
    return (offsetDb > 0.0f ? "+" : "") + oneDecimal (offsetDb);
}

int calibratorItemFor (double levelSpl)
{
    if (std::abs (levelSpl - 94.0) < 0.01)
        return 1;
    if (std::abs (levelSpl - 114.0) < 0.01)
        return 2;
    return 3;
}

Line inputLevel (bool audioActive, float levelDb, float peakDb, bool clipped, bool calibrated, float offsetDb)
{
    if (! audioActive)
        return { k ("입력: -- dBFS   (모니터 꺼짐)"), secondary };

    auto text = k ("입력: ") + oneDecimal (levelDb) + k (" dBFS    피크 ") + oneDecimal (peakDb) + " dBFS";
    if (calibrated)
        text << "    =  " << oneDecimal ((double) offsetDb + levelDb) << " dB SPL";
    if (clipped)
        text << k ("    클리핑");
    return { text, clipped ? bad : accent };
}

Line inputHint (bool audioActive, float levelDb, bool clipped, float targetDbfs)
{
    if (! audioActive)
        return { k ("마이크 모니터를 켜고 기준 신호를 재생한 뒤, 입력 레벨이 위 목표에 닿을 때까지 오디오 인터페이스의 입력 게인을 조절하세요. "
                    "그래야 피크에 여유를 남기면서 작은 소리가 변환기 잡음에 묻히지 않습니다."), secondary };
    // Tested before clipping, so a level under -80 dBFS gets the cabling message even if the clip
    // flag is set.
    if (levelDb < -80.0f)
        return { k ("쓸 수 있는 입력 신호가 없습니다 -- 마이크, 케이블, 팬텀 전원을 확인하세요."), caution };
    if (clipped)
        return { k ("입력이 클리핑됩니다 -- 인터페이스 입력 게인을 낮추고 모니터를 다시 켜세요."), bad };

    const double gap = std::abs ((double) targetDbfs - levelDb);
    if (gap <= 1.5)
        return { k ("입력 레벨이 목표에 맞습니다."), good };
    return { k ("목표 입력 레벨이 되도록 입력 게인을 ") + oneDecimal (gap)
                 + k (targetDbfs > levelDb ? " dB 올리세요." : " dB 낮추세요."), caution };
}

Line referenceStatus (bool referencePlaying, bool calibrated, float referenceDbfs, float levelDb,
                      float offsetDb, float targetSpl)
{
    if (! referencePlaying)
        return { k ("기준 신호를 멈췄습니다."), secondary };
    if (! calibrated)
        return { k ("핑크노이즈 재생 중: ") + oneDecimal (referenceDbfs)
                     + k (" dBFS.\n마이크가 보정되지 않았습니다 -- 목표 SPL과 비교하려면 오른쪽에서 보정하세요."), caution };

    // An offset of 120 and a level of -40 dBFS give 80 dB SPL; against a target of 85 the gap is
    // 5.0 and the advice is to turn up.
    const double spl = (double) offsetDb + levelDb;
    const auto first = k ("재생 레벨 ") + oneDecimal (referenceDbfs) + k (" dBFS   ->   측정 ") + oneDecimal (spl)
                       + " dB SPL\n";
    if (levelDb < -80.0f)
        return { first + k ("마이크에 신호가 없습니다 -- 앰프가 켜져 있고 마이크가 청취 위치에 있는지 확인하세요."), caution };

    const double gap = std::abs ((double) targetSpl - spl);
    if (gap <= 1.0)
        return { first + k ("목표에 맞습니다 -- 지금 헤드유닛 볼륨 위치를 기록해 두세요."), good };
    return { first + k ("헤드유닛 볼륨을 ") + oneDecimal (gap) + k (targetSpl > spl ? " dB 올리세요." : " dB 낮추세요."),
             accent };
}

Line calibration (bool calibrated, float offsetDb)
{
    if (! calibrated)
        return { k ("보정 안 됨 -- SPL 값이 dBFS 원값으로 표시됩니다."), secondary };
    return { k ("보정됨:   오프셋 ") + formatSignedDb (offsetDb) + " dB      0 dBFS = " + oneDecimal (offsetDb) + " dB SPL",
             good };
}

float meterX (float x, float width, float levelDb)
{
    // -30 dBFS lies halfway: with x 10 and width 204 the result is 10 + 2 + 200 * 0.5 = 112.
    // Levels outside the range stop at the ends.
    return x + 2.0f + (width - 4.0f) * juce::jlimit (0.0f, 1.0f, (levelDb + 60.0f) / 60.0f);
}
}
