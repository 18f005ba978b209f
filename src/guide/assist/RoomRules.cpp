/*
 * Turns the room acoustics and distortion figures of a session into findings for the assistant.
 * Each rule reads the session in the context, returns without a finding when its part is absent or
 * its limit is not passed, and otherwise appends one item with its headline, advice and evidence.
 * The rules keep no state between them, so their order of calling decides only the order of the
 * items. The distortion rules split the cases by noise: judgeable holds back figures that the
 * noise could have made, and distortionFloor tells the user when noise is what limits the
 * measurement.
 */
#include "guide/assist/AssistRules.h"
#include "dsp/SweepBackgroundStep.h"
#include "model/MeasuredOutputName.h"

#include <algorithm>

namespace
{
    /** A distortion figure is a finding only where the sweep stood clear of the car's noise
        and the figure clear of the measurement's own floor (twice it, as AUTO's unit check
        reads it): below that it is the noise, whatever its size. */
    bool judgeable (const Session::Distortion& d, float pct)
    {
        // With a floor of 2 %, a reading of 3.5 % lies below 4 % and is held back, while exactly 4
        // % counts. A floor that is not a number makes the comparison false, so by itself it holds
        // nothing back.
        return ! SweepSteps::drownedInNoise (d.sweepOverNoiseDb) && ! (pct < 2.0f * d.noiseFloorPct);
    }
}

namespace Assist::Rules
{
    void reverbLong (const Context& c, Items& items)
    {
        const auto& a = c.session.acoustics;
        // The comparison is negated so that a T20 that is not a number leaves here too; exactly
        // 250 ms is not yet a finding.
        if (! a.present || ! (a.t20Ms > 250.0f))
            return;

        items.push_back (makeItem ("reverb_long", 2, ko ("잔향이 차 안치고 길어요"),
                                   ko ("소리가 뭉치고 답답하게 들릴 수 있어요. 시트·매트 같은 흡음이 적거나 마이크 주변이 단단한 면이면 이렇게 나와요."),
                                   { { "T20 " + formatNumber (a.t20Ms, 0) + " ms", true } },
                                   "실내 음향 열기", "acoustics"));
    }

    void reverbLf (const Context& c, Items& items)
    {
        const auto& a = c.session.acoustics;
        // The loop reads both lists with one index, so lists of unequal length are refused as a
        // whole.
        if (! a.present || a.bandCentres.empty() || a.bandCentres.size() != a.bandT20Ms.size())
            return;

        // The low bands keep their longest decay and its frequency, the middle bands a sum for
        // their mean: one ringing low band is enough for a finding, while the reference is evened
        // out.
        int lowCount = 0, midCount = 0;
        double lowT20 = 0.0, lowHz = 0.0, midSum = 0.0;

        for (size_t i = 0; i < a.bandCentres.size(); ++i)
        {
            const double t20 = a.bandT20Ms[i], centre = a.bandCentres[i];
            // A band without a decay, or with a value a damaged file left, takes no part.
            if (! (t20 > 0.0) || ! std::isfinite (t20) || ! std::isfinite (centre))
                continue;

            // Bands between 125 and 500 Hz, and those above 2 kHz, fall into neither group and do
            // not affect the result.
            if (centre <= 125.0)
            {
                ++lowCount;
                // lowT20 starts at 0 and only positive decays come this far, so the first low band
                // sets lowHz. Of equal decays the earlier band in the list stays.
                if (t20 > lowT20)
                {
                    lowT20 = t20;
                    lowHz = centre;
                }
            }
            else if (centre >= 500.0 && centre <= 2000.0)
            {
                ++midCount;
                midSum += t20;
            }
        }

        // Both groups need a band: midCount is the divisor below, and without a low band there is
        // nothing to name.
        if (lowCount == 0 || midCount == 0)
            return;

        const double midMean = midSum / midCount;
        // Middle bands of 150, 200 and 160 ms average 170 ms, so a low band is reported from 340
        // ms on; exactly twice the mean counts.
        if (! (lowT20 >= 2.0 * midMean))
            return;

        items.push_back (makeItem ("reverb_lf", 3, formatHz (lowHz) + ko (" 대역이 오래 울려요"),
                                   ko ("저음이 중음보다 두 배 넘게 오래 남아요. 부밍(웅웅거림)으로 들리고, 이 대역의 넓은 봉우리는 EQ 컷이 잘 듣습니다."),
                                   { { formatHz (lowHz) + " T20 " + formatNumber (lowT20, 0) + " ms", true },
                                     { ko ("중음 평균 ") + formatNumber (midMean, 0) + " ms", false } },
                                   "실내 음향 열기", "acoustics"));
    }

    void clarityLow (const Context& c, Items& items)
    {
        const auto& a = c.session.acoustics;
        // C50 compares the energy of the first 50 ms with what follows, so 0 dB means equal parts
        // and only a negative value is reported.
        if (! a.present || ! (a.c50Db < 0.0f))
            return;

        items.push_back (makeItem ("clarity_low", 2, ko ("말소리 명료도가 낮아요"),
                                   ko ("초반 50 ms 안의 소리보다 그 뒤 소리가 더 커요. 보컬이 흐리게 들릴 수 있어요."),
                                   { { "C50 " + formatSignedDb (a.c50Db, 1), true } },
                                   "실내 음향 열기", "acoustics"));
    }

    void thdHigh (const Context& c, Items& items)
    {
        const auto& d = c.session.distortion;
        // Passing 3 % is not enough: with a floor of 1.8 % the figure must also reach 3.6 %, or
        // judgeable holds it back.
        if (! d.present || ! (d.worstThdPct > 3.0f) || ! judgeable (d, d.worstThdPct))
            return;

        items.push_back (makeItem ("thd_high", 4, formatHz (d.worstThdHz) + ko ("에서 왜율이 높아요"),
                                   ko ("이 주파수에서 소리가 깨지기 시작해요. 그 대역의 EQ 부스트를 줄이거나, 크로스오버를 조금 올려 유닛 부담을 덜어 주세요."),
                                   { { "THD " + formatNumber (d.worstThdPct, 1) + "% @ " + formatHz (d.worstThdHz), true },
                                     { measuredOutputName (d.channelName), false } },
                                   "왜율 스윕 열기", "distortion"));
    }

    void rubBuzz (const Context& c, Items& items)
    {
        const auto& d = c.session.distortion;
        // The limit is lower than for THD, so the floor decides sooner: with a floor of 0.7 %, a
        // reading of 1.2 % passes 1 % but stays under 1.4 % and is left out.
        if (! d.present || ! (d.worstRubPct > 1.0f) || ! judgeable (d, d.worstRubPct))
            return;

        items.push_back (makeItem ("rubbuzz", 4, formatHz (d.worstRubHz) + ko ("에서 떨림 성분이 있어요"),
                                   ko ("6~10차 고조파가 튀는 건 도어 트림이나 패널이 떠는 소리일 가능성이 커요. 그 주파수의 톤을 틀어 놓고 떨리는 곳을 손으로 눌러 찾아 보세요."),
                                   { { "Rub & Buzz " + formatNumber (d.worstRubPct, 1) + "% @ " + formatHz (d.worstRubHz), true } },
                                   "왜율 스윕 열기", "distortion"));
    }

    void distortionFloor (const Context& c, Items& items)
    {
        const auto& d = c.session.distortion;
        if (! d.present)
            return;

        // A sweep the car's noise drowned: its figures are the noise's, and the one thing to
        // say is that it cannot be judged and what would let it be.
        if (SweepSteps::drownedInNoise (d.sweepOverNoiseDb))
        {
            // Reading the ratio needs drownedInNoise to be true only where a ratio is held. A
            // sweep below the noise is shown as 0 dB, not as a negative distance.
            items.push_back (makeItem ("distortion_floor", 1, ko ("소음이 커서 왜율을 판단할 수 없어요"),
                                       ko ("스윕이 차 안 소음보다 크게 서지 못해, 잰 수치는 유닛의 왜율이 아니라 소음이에요. "
                                           "시동을 끄거나 더 조용한 곳으로 옮겨 소음을 줄인 뒤 다시 재세요."),
                                       { { ko ("스윕이 소음보다 ") + formatNumber (std::max (0.0f, *d.sweepOverNoiseDb), 0) + " dB", true },
                                         { measuredOutputName (d.channelName), false } },
                                       "왜율 스윕 열기", "distortion"));
            // Leaving here keeps the rule to one item: a drowned sweep may have a high floor as
            // well, and would otherwise get a second item under the same id.
            return;
        }

        if (! (d.noiseFloorPct > 1.0f))
            return;

        items.push_back (makeItem ("distortion_floor", 1, ko ("왜율 측정의 바닥이 높아요"),
                                   ko ("소음 때문에 이보다 작은 왜율은 구분할 수 없어요. 출력을 올리거나 조용한 곳에서 다시 재면 더 작은 값까지 볼 수 있어요."),
                                   { { ko ("측정 한계 ") + formatNumber (d.noiseFloorPct, 1) + "%", false } },
                                   "왜율 스윕 열기", "distortion"));
    }
}
