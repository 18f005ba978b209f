/*
 * Tells whether the setup is ready to measure and whether the measurements already taken can be
 * relied on. The setup rules look at counts and flags in the context and add at most one item
 * each. The measurement rules walk the session's channels; most gather the affected channels as
 * evidence lines under a single item, while inverted polarity gets an item per channel. No rule
 * depends on another having run, but their conditions are matched so that related items do not
 * repeat each other.
 */
#include "guide/assist/AssistRules.h"

namespace Assist::Rules
{
    namespace
    {
        juce::String snrLine (const ChannelMeasurement& m)
        {
            return displayName (m) + " SNR " + formatNumber (m.snrDb, 1) + " dB";
        }
    }

    // Carries no evidence lines, since the closed device is the whole finding.
    void deviceClosed (const Context& c, Items& items)
    {
        if (c.deviceOpen)
            return;

        items.push_back (makeItem ("device_closed", 9, ko ("오디오 장치가 열려 있지 않아요"),
                                   ko ("장치 화면에서 출력 장치와 마이크 입력을 고르면 측정을 시작할 수 있어요."),
                                   {}, "장치 화면 열기", "device"));
    }

    void xoverUnset (const Context& c, Items& items)
    {
        // channelsWithCrossover counts switched-on channels only (AutoFlow::fillChannelSetup),
        // so settings kept for switched-off channels cannot hide an unprotected one.
        const int n = c.channelsOn, x = c.channelsWithCrossover;
        // With no channel switched on there is nothing to protect, so the rule stays silent. Six
        // channels on and four with a crossover give a count of 2 and the evidence "4 / 6".
        if (! (n > 0 && x < n))
            return;

        items.push_back (makeItem ("xover_unset", 8,
                                   ko ("크로스오버가 없는 채널이 ") + juce::String (n - x) + ko ("개 있어요"),
                                   ko ("필터 없이 스윕을 크게 틀면 트위터가 상할 수 있어요. 측정 전에 크로스오버부터 설정하세요."),
                                   { { juce::String (x) + " / " + juce::String (n) + ko (" 채널 설정됨"), true } },
                                   "크로스오버 열기", "xover"));
    }

    // Also silent with no channel on. The evidence is not highlighted, because unmeasured channels
    // are unfinished work and not a bad result.
    void notMeasured (const Context& c, Items& items)
    {
        const int n = c.channelsOn, m = countMeasured (c);
        if (! (n > 0 && m < n))
            return;

        items.push_back (makeItem ("not_measured", 2,
                                   ko ("아직 측정하지 않은 채널이 ") + juce::String (n - m) + ko ("개 있어요"),
                                   ko ("켜 둔 채널을 모두 측정해야 지연값과 레벨을 한꺼번에 맞출 수 있어요."),
                                   { { juce::String (m) + " / " + juce::String (n) + ko (" 측정됨"), false } },
                                   "타임 얼라인먼트 측정", "sweep"));
    }

    // Waits for the first measured channel, because before that there is no response to hold
    // against a target.
    void targetUnset (const Context& c, Items& items)
    {
        if (! c.targetFreqs.empty() || countMeasured (c) == 0)
            return;

        items.push_back (makeItem ("target_unset", 1, ko ("목표 곡선이 정해지지 않았어요"),
                                   ko ("목표 곡선이 있어야 EQ로 줄일 곳과 둘 곳을 구분해 드릴 수 있어요."),
                                   {}, "목표 곡선 열기", "target"));
    }

    // Like targetUnset, this waits until something has been measured.
    void micCurve (const Context& c, Items& items)
    {
        if (c.micCurveLoaded || countMeasured (c) == 0)
            return;

        items.push_back (makeItem ("mic_curve", 1, ko ("마이크 보정 파일이 없어요"),
                                   ko ("UMIK-1처럼 개별 보정 파일이 있는 마이크라면 불러오세요. 마이크 자체의 고음 편차가 측정에서 빠집니다."),
                                   {}, "장치 화면 열기", "device"));
    }

    // Needs a positive noise reading, so it does not appear before the microphone has delivered a
    // level. It excludes noiseHigh, which requires the calibration whose absence is reported here.
    void micSpl (const Context& c, Items& items)
    {
        if (c.micCalibrated || ! (c.noiseDbSpl > 0.0f))
            return;

        items.push_back (makeItem ("mic_spl", 1, ko ("절대 음압 기준이 아직 없어요"),
                                   ko ("기준 레벨에서 마이크 입력을 맞춰야 dB SPL 숫자를 다른 날과 비교할 수 있어요."),
                                   {}, "기준 레벨 열기", "reflevel"));
    }

    void noiseHigh (const Context& c, Items& items)
    {
        const float n = c.noiseDbSpl;
        // The limits are absolute sound pressure levels, so they mean nothing until the microphone
        // is calibrated.
        if (! c.micCalibrated || ! (n > 50.0f))
            return;

        // Above 50 and up to 60 dB SPL gives the mild wording, above 60 the severe one with
        // highlighted evidence. So 55 yields 2 and 65 yields 4 as the second argument.
        const bool severe = n > 60.0f;
        items.push_back (makeItem ("noise_high", severe ? 4 : 2, ko ("배경 소음이 커요"),
                                   severe ? ko ("이 소음이면 저음과 잔향 측정을 믿기 어려워요. 엔진과 공조를 끄고 문을 닫은 뒤 다시 재 보세요. 40 dB 아래면 좋은 조건이에요.")
                                          : ko ("측정은 되지만 저음과 잔향이 흔들릴 수 있어요. 가능하면 엔진과 공조를 끄세요."),
                                   { { ko ("배경 소음 ") + formatNumber (n, 1) + " dB SPL", severe } },
                                   "사운드 미터 열기", "soundmeter"));
    }

    // Tests the clipped flag without asking isMeasured, so an overloaded recording is listed even
    // if it does not count as measured.
    void overload (const Context& c, Items& items)
    {
        std::vector<Evidence> lines;
        for (const auto& m : c.session.channels)
            if (m.clipped)
                lines.push_back ({ displayName (m) + ko (" · 입력 과부하"), true });

        if (lines.empty())
            return;

        items.push_back (makeItem ("overload", 9, ko ("마이크 입력이 찌그러진 측정이 있어요"),
                                   ko ("과부하된 측정의 지연·응답·왜율은 믿을 수 없어요. 마이크 게인이나 출력 볼륨을 낮추고 그 채널을 다시 재 주세요."),
                                   std::move (lines), "다시 측정", "sweep"));
    }

    // Acts on channels whose polarity was determined and found negative. Undetermined ones belong
    // to polarityUncertain, so a channel never appears under both.
    void polarityInverted (const Context& c, Items& items)
    {
        for (const auto& m : c.session.channels)
        {
            if (! isMeasured (m) || ! m.polarityCertain || m.polarityPositive)
                continue;

            // The second evidence line shows the arrival delay when a path arrival is available,
            // and otherwise falls back to the time of the impulse peak, labelled as such.
            items.push_back (makeItem ("polarity_inverted", 8, displayName (m) + ko (" 극성이 반대예요"),
                                       ko ("임펄스 첫 봉우리가 아래로 향합니다. 이대로 지연값만 넣으면 짝을 이루는 유닛과 크로스오버 부근에서 서로 상쇄돼 소리가 비어요. 스피커 선의 +/−를 바꾸거나 DSP에서 극성을 반전한 뒤 다시 재 보세요."),
                                       { { displayName (m) + ko (" · 첫 피크 ") + minusText, true },
                                         { MeasuredTimes::pathArrival (m) ? ko ("도달 ") + formatNumber (m.delayMs, 2) + " ms"
                                                                          : ko ("피크 ") + formatNumber ((float) MeasuredTimes::impulsePeak (m).ms(), 2) + " ms",
                                           false } },
                                       "극성 바꾸고 다시 측정", "sweep"));
        }
    }

    // Shows the SNR of each channel as evidence because the message attributes the unclear first
    // peak to a weak signal.
    void polarityUncertain (const Context& c, Items& items)
    {
        std::vector<Evidence> lines;
        for (const auto& m : c.session.channels)
            if (isMeasured (m) && ! m.polarityCertain)
                lines.push_back ({ snrLine (m), true });

        if (lines.empty())
            return;

        items.push_back (makeItem ("polarity_uncertain", 4, ko ("극성을 판단할 수 없는 채널이 있어요"),
                                   ko ("신호가 소음에 비해 작아서 첫 봉우리 방향이 분명하지 않아요. 출력을 조금 올려 다시 재 주세요."),
                                   std::move (lines), "다시 측정", "sweep"));
    }

    // Lists SNR values above 0 and below 15 dB; zero means no figure and exactly 15 passes.
    // Channels with uncertain polarity are left out, as polarityUncertain already lists them with
    // their SNR.
    void lowSnr (const Context& c, Items& items)
    {
        std::vector<Evidence> lines;
        for (const auto& m : c.session.channels)
            if (isMeasured (m) && m.polarityCertain && m.snrDb > 0.0f && m.snrDb < 15.0f)
                lines.push_back ({ snrLine (m), true });

        if (lines.empty())
            return;

        items.push_back (makeItem ("low_snr", 4, ko ("신호 대 소음이 낮은 측정이 있어요"),
                                   ko ("15 dB보다 낮으면 지연과 응답 값이 흔들릴 수 있어요. 출력 레벨을 올리거나 소음을 줄이고 다시 재 보세요."),
                                   std::move (lines), "기준 레벨 열기", "reflevel"));
    }

    // Gives the all-clear, so one bad channel ends the rule with no item at all, while a channel
    // without a usable figure is merely not counted.
    void qualityOk (const Context& c, Items& items)
    {
        int count = 0;
        float smallest = 0.0f, largest = 0.0f;

        for (const auto& m : c.session.channels)
        {
            // A recording that overloaded or heard nothing spoils it whatever its numbers.
            if (m.clipped || m.noSignal)
                return;

            // No SNR, or one a damaged file made infinite, says nothing about quality.
            if (! isMeasured (m) || ! (m.snrDb > 0.0f) || ! std::isfinite (m.snrDb))
                continue;

            // The bar is higher than the 15 dB of lowSnr. A channel at 20 dB therefore triggers
            // neither the warning nor this item.
            if (! m.polarityCertain || m.snrDb < 25.0f)
                return;

            // The first counted channel sets both ends; starting from the initial zero would hold
            // the minimum at 0. Values of 28, 34 and 31 dB end as "28~34" with a count of 3.
            smallest = count == 0 ? m.snrDb : std::min (smallest, m.snrDb);
            largest = count == 0 ? m.snrDb : std::max (largest, m.snrDb);
            ++count;
        }

        // Without a single counted channel there is no range to show and no ground for praise.
        if (count < 1)
            return;

        items.push_back (makeItem ("quality_ok", 0, ko ("측정 품질은 좋아요"),
                                   ko ("모든 채널의 신호가 소음보다 충분히 크고 과부하도 없어서, 이 측정값은 믿어도 됩니다."),
                                   { { "SNR " + formatNumber (smallest, 0) + "~" + formatNumber (largest, 0) + " dB", false },
                                     { juce::String (count) + ko ("채널"), false } },
                                   "", ""));
    }
}
