/*
 * Judges the setup steps that come before a measurement and writes each result into the Verdict
 * handed in. A check reads the Context, tests its blocking conditions first and returns at the
 * first one that holds, so the good verdict at its end is reached only when none of them did. The
 * preflight works differently: it goes through its whole list, adds a line per item and sets state
 * and headline itself instead of calling judge.
 */
#include "guide/auto/AutoChecks.h"

#include <algorithm>

namespace AutoFlow::Checks
{
    using State = Verdict::State;

    namespace
    {
        /** Switched-on channels with a crossover. A hand-built context may claim more than
            are switched on; no headline may count more channels than that. */
        int crossoverCount (const Context& c)
        {
            // With 5 claimed and 3 switched on this gives 3, so crossovers reports 3 channels.
            return std::min (c.channelsWithCrossover, c.channelsOn);
        }
    }

    void device (const Context& c, Verdict& v)
    {
        if (! c.deviceOpen)
            return judge (v, State::bad, ko ("오디오 장치가 열려 있지 않습니다."),
                          { "준비 › 장치·마이크에서 드라이버와 장치를 선택하세요." });

        // Asked after the open test, so a closed device is reported as closed and not as lacking
        // an input.
        if (c.inputChannels < 1)
            return judge (v, State::bad, ko ("입력 채널이 없습니다 — 마이크를 받을 수 없습니다."),
                          { "입력이 있는 장치를 고르고, 마이크가 꽂힌 채널을 활성화하세요." });

        // The rate is shown in kHz with one decimal: 44100 reads "44.1", 48000 reads "48.0".
        judge (v, State::good,
               c.deviceName + "  ·  " + formatFixed (c.sampleRate / 1000.0, 1) + " kHz  ·  "
                   + ko ("입력 ") + juce::String (c.inputChannels) + "ch");
    }

    void noise (const Context& c, Verdict& v)
    {
        // The scale of this number depends on micCalibrated: dBFS without a calibration, dB SPL
        // with one. The two branches must not share limits.
        const float n = c.noiseDbSpl;
        const auto notYet = [&v]
        {
            judge (v, State::notJudged,
                   ko ("검증 › 응답 분석(종합)의 미터가 몇 초 재면 여기서 판정합니다 (미터가 멈춰 있으면 '시작'을 누르세요)."));
        };

        // Without a calibration the meter reads dBFS, below zero (it holds 0 until it has
        // run): a reading above digital silence is a reading, to be judged by ear rather
        // than waited for.
        if (! c.micCalibrated)
        {
            // Both ends are open: 0 and the silence floor itself count as no reading. NaN fails
            // both comparisons and, through the negation, also waits.
            if (! (n < 0.0f && n > digitalSilenceDbfs))
                return notYet();
            return judge (v, State::warning,
                          ko ("마이크 보정이 없어 절대 SPL로는 판정할 수 없습니다 (읽은 값 ") + formatFixed (n, 1) + ko (" dBFS)."),
                          { "귀로 판단하세요. 대화 소리가 편하게 들리는 정도면 측정 가능합니다." });
        }

        if (! (n > 0.0f)) // no reading yet (or an unreadable one)
            return notYet();

        // The limits run from loud to quiet, so the order matters: 65 stops here, 55 falls through
        // to the warning. Exactly 60 is still a warning and exactly 50 is good.
        if (n > 60.0f)
            return judge (v, State::bad,
                          ko ("배경 소음 ") + formatFixed (n, 1) + ko (" dB SPL — 이 상태로는 측정값을 믿을 수 없습니다."),
                          { "엔진·공조를 껐는지, 문이 모두 닫혔는지 확인하세요.",
                            "주변이 시끄러우면 조용한 곳으로 차를 옮기세요." });

        if (n > 50.0f)
            return judge (v, State::warning,
                          ko ("배경 소음 ") + formatFixed (n, 1) + ko (" dB SPL — 측정은 되지만 저역과 왜율 값이 흔들릴 수 있습니다."),
                          { "가능하면 더 조용한 곳에서 다시 하세요." });

        judge (v, State::good, ko ("배경 소음 ") + formatFixed (n, 1) + ko (" dB SPL — 측정하기 좋은 조건입니다."));
    }

    void micCalibration (const Context& c, Verdict& v)
    {
        // Looked at only once micCalibrated is set. The limits 60 and 130 are inclusive and wider
        // than the 70 to 110 dB the hint calls usual, so 65 passes without a warning.
        const float o = c.micCalOffset;

        if (! c.micCalibrated)
            return judge (v, State::warning, ko ("마이크 보정이 없습니다 — 절대 SPL은 믿을 수 없습니다."),
                          { "캘리브레이터가 있으면 기준 레벨 화면에서 '마이크 보정'을 하세요.",
                            "없다면 이대로 진행해도 됩니다. 레벨 매칭·타임 얼라인·EQ는 상대값만으로 정확합니다." });

        // Written as "not inside" so that an unreadable offset is not passed as good.
        if (! (o >= 60.0f && o <= 130.0f))
            return judge (v, State::warning,
                          ko ("마이크 보정값 ") + formatFixed (o, 1) + ko (" dB는 일반적인 측정 마이크의 범위를 벗어납니다."),
                          { "보통 70~110 dB 사이입니다. 캘리브레이터 레벨(94 dB)과 입력 게인을 확인하고 다시 보정하세요." });

        judge (v, State::good,
               ko ("출력 기준 ") + formatFixed (c.outputRefDbfs, 1) + ko (" dBFS · 마이크 보정 ") + formatFixed (o, 1) + " dB"
                   + ko (c.micCurveLoaded ? " · 보정 곡선 적용됨" : " · 보정 곡선 없음"));
    }

    void channels (const Context& c, Verdict& v)
    {
        if (c.channelsOn < 1)
            return judge (v, State::bad, ko ("선택된 채널이 없습니다."),
                          { "채널 구성 화면에서 이 차에 달린 유닛을 켜세요." });

        judge (v, State::good, juce::String (c.channelsOn) + ko ("개 채널이 선택되었습니다."));
    }

    void crossovers (const Context& c, Verdict& v)
    {
        // Without this test an empty setup would pass as good, since 0 < 0 is false below.
        if (c.channelsOn < 1)
            return judge (v, State::bad, ko ("채널을 먼저 선택하세요."));

        const int withCrossover = crossoverCount (c);

        // Only counts are known here, not which channels lack a crossover, so the hints cover both
        // the subwoofer and the tweeter. With 4 of 6 set the headline names 2.
        if (withCrossover < c.channelsOn)
            return judge (v, State::warning,
                          juce::String (c.channelsOn - withCrossover) + ko ("개 채널에 크로스오버가 설정되지 않았습니다."),
                          { "서브우퍼처럼 LPF만 쓰는 채널은 이대로도 됩니다.",
                            "트위터에 HPF가 없다면 반드시 지금 거세요 — 유닛이 상합니다." });

        judge (v, State::good, juce::String (withCrossover) + ko ("개 채널에 크로스오버가 설정되었습니다."),
               { "같은 값을 DSP에도 넣었는지 확인하세요." });
    }

    void preflight (const Context& c, Verdict& v)
    {
        struct Item
        {
            bool ready;
            const char* readyText;
            const char* missingText;
        };

        // The order here is the order of the lines shown. The last item asks for channelsOn > 0
        // first, because with no channels 0 >= 0 would count it as ready. An output reference of 0
        // counts as not set.
        const Item items[] = {
            { c.deviceOpen && c.inputChannels > 0, "오디오 장치와 마이크 입력 준비됨", "오디오 장치/마이크 입력 없음 — 다음 단계에서 고릅니다" },
            { c.micCurveLoaded, "마이크 보정 파일 적용됨", "마이크 보정 파일 없음 — UMIK 류라면 불러오세요" },
            { c.micCalibrated, "마이크 감도(SPL) 보정됨", "마이크 감도 미보정 — 상대 측정만 가능" },
            { c.outputRefDbfs < 0.0f, "출력 기준 레벨 정해짐", "출력 기준 레벨 미설정" },
            { c.channelsOn > 0, "측정할 채널 지정됨", "켜진 채널 없음 — 채널 구성에서 켭니다" },
            { c.channelsOn > 0 && crossoverCount (c) >= c.channelsOn, "모든 채널에 크로스오버 설정됨", "크로스오버 없는 채널 있음 — 트위터는 반드시 먼저" },
        };

        int ready = 0;
        for (const auto& item : items)
        {
            ready += item.ready ? 1 : 0;
            // Appended after whatever v.lines already holds.
            v.lines.add (item.ready ? "[" + ko ("준비됨") + "] " + ko (item.readyText)
                                    : "[" + ko ("필요") + "] " + ko (item.missingText));
        }

        // Taken from the array, so a new item changes the total by itself.
        const int count = (int) std::size (items);
        // A missing item gives a warning here, even where the step's own check rates the same lack
        // as bad.
        v.state = ready == count ? State::good : State::warning;
        v.headline = ko ("시작 전 점검: ") + juce::String (ready) + " / " + juce::String (count)
                     + ko (ready == count ? " — 바로 측정할 수 있습니다." : " — 부족한 항목은 해당 단계에서 채웁니다.");
    }
}
