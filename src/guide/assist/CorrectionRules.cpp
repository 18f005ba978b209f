/*
 * Judges the equaliser corrections in a session and how measured curves sit against the target.
 * Each rule reads the context and appends finished items to the list passed in, so rules share
 * nothing but that list. Two look at stored equaliser gains; the others work on measured curves.
 * The before/after rule calls targetDeviation twice, once on the baseline and once on the current
 * measurement, and compares the two figures. The left/right rule needs no target and compares the
 * two sides of a stereo pair directly.
 */
#include "guide/assist/AssistRules.h"

#include "dsp/Biquad.h"

namespace Assist
{
    // Reduces the distance from the target to one figure: the RMS of the deviation around its own
    // median, inside the usable range of the channel. Because the median is taken out, a curve
    // lying a constant 5 dB above its target scores 0, so shape counts and level does not. Returns
    // false, leaving deviationDb untouched, when the channel cannot be judged.
    bool targetDeviation (const AutoFlow::Context& context, const ChannelMeasurement& m, double& deviationDb)
    {
        if (context.targetFreqs.size() < 2)
            return false;

        const auto curve = logCurve (m, 30.0, 16000.0);
        if (curve.freqs.size() < 64)
            return false;

        const auto band = bandFor (context, m.id);
        std::vector<double> deviation;
        if (! Rules::driverTargetDeviation (context, m, curve, band, deviation))
            return false;

        const auto range = usableRange (band);
        const auto picked = Rules::inRange (curve, deviation, range.first, range.second);
        if (picked.size() < 10)
            return false;

        // The dereference relies on the size check above: at least ten values are present here.
        const double m50 = *Rules::median (picked);
        double sum = 0.0;
        for (double d : picked)
            sum += (d - m50) * (d - m50);

        const double rms = std::sqrt (sum / (double) picked.size());
        // One NaN or infinite value in the range carries through the sum to here, so a damaged
        // curve is refused, not scored.
        if (! std::isfinite (rms))
            return false;

        deviationDb = rms;
        return true;
    }

    namespace Rules
    {
        namespace
        {
            // An entry with an empty channel is the one labelled as common to all channels; others
            // go by their channel's name.
            juce::String entryName (const LiveEqEntry& entry)
            {
                return entry.channel.isEmpty() ? ko ("공통 EQ") : channelDisplayName (entry.channel, entry.channel);
            }

            /** Same curve value by value; a NaN never equals anything, so it counts as new. */
            bool sameCurve (const std::vector<float>& a, const std::vector<float>& b)
            {
                if (a.size() != b.size())
                    return false;
                for (size_t i = 0; i < a.size(); ++i)
                    if (! (a[i] == b[i]))
                        return false;
                return true;
            }
        }

        // Reports the largest boost of each entry when it exceeds 6 dB; exactly 6 dB stays silent.
        // With gains of 3, 7.5 and 7.5 the item names the second band, since a later equal gain
        // does not replace the first.
        void eqBoostBig (const Context& c, Items& items)
        {
            for (const auto& entry : c.session.corrections.liveEq)
            {
                // Starting from zero means cuts are never picked, and a NaN gain loses the
                // comparison. If band is still -1 after the loop, the entry holds no boost.
                float largest = 0.0f;
                int band = -1;
                for (size_t k = 0; k < entry.gains.size(); ++k)
                    if (entry.gains[k] > largest)
                    {
                        largest = entry.gains[k];
                        band = (int) k;
                    }

                if (band < 0 || ! (largest > 6.0f) || ! std::isfinite (largest))
                    continue;

                const auto& centres = isoThirdOctaveCentres();
                // Gains and centres are matched by index. A band past the end of the centre table
                // is labelled 1000 Hz, so the table is not read out of bounds.
                const double hz = band < (int) centres.size() ? (double) centres[(size_t) band] : 1000.0;

                items.push_back (makeItem ("eq_boost_big", 4,
                                           entryName (entry) + ko (" EQ가 ") + formatHz (hz) + ko ("에서 ") + formatSignedDb (largest, 0) + ko (" 올라가 있어요"),
                                           ko ("부스트 6 dB는 앰프 출력이 네 배 필요하다는 뜻이에요. 크게 틀면 그 대역부터 찌그러져요. 이만큼 모자란 곳은 대개 상쇄나 위치 문제라서, EQ를 +3 dB 안으로 줄이고 원인을 먼저 보세요."),
                                           { { formatHz (hz) + " " + formatSignedDb (largest, 1), true } },
                                           "실시간 보정 열기", "liveeq"));
            }
        }

        void eqRail (const Context& c, Items& items)
        {
            for (const auto& entry : c.session.corrections.liveEq)
            {
                // The threshold sits half a decibel above the -12 dB limit named in the message,
                // so -11.5 counts as railed and -11.4 does not.
                const auto railed = std::count_if (entry.gains.begin(), entry.gains.end(), [] (float g) { return g <= -11.5f; });
                if (railed <= 0)
                    continue;

                items.push_back (makeItem ("eq_rail", 3, entryName (entry) + ko (" EQ가 한계(−12 dB)까지 깎였어요"),
                                           ko ("이만큼 깎아야 하는 봉우리는 EQ보다 스피커 위치, 크로스오버, 공진 같은 물리적인 원인이 더 커요. 그 대역에서 무엇이 울리는지 먼저 확인하세요."),
                                           { { juce::String ((int) railed) + ko ("개 밴드가 −12 dB"), true } },
                                           "실시간 보정 열기", "liveeq"));
            }
        }

        // Reports channels whose distance from the target changed by more than 0.5 dB since the
        // baseline. Both measurements are judged with the same context, so a change of target or
        // bands affects the two figures alike.
        void afterVsBefore (const Context& c, Items& items)
        {
            const auto& baseline = c.session.baseline;

            for (const auto& now : c.session.channels)
            {
                const ChannelMeasurement* before = nullptr;
                for (const auto& b : baseline)
                    if (b.id == now.id)
                        before = &b;   // the last entry of the id is the reference

                // An identical curve means there is no new measurement to compare with the
                // baseline, so the channel is passed over along with those lacking data on either
                // side.
                if (before == nullptr || before->magDb.empty() || now.magDb.empty() || sameCurve (before->magDb, now.magDb))
                    continue;

                double devBefore = 0.0, devAfter = 0.0;
                if (! targetDeviation (c, *before, devBefore) || ! targetDeviation (c, now, devAfter))
                    continue;

                // Changes of up to 0.5 dB either way count as no change. From 3.0 dB before, 3.6
                // is worse, 2.4 is better, and 3.5 gives no item.
                const bool worse = devAfter > devBefore + 0.5;
                if (! worse && ! (devAfter < devBefore - 0.5))
                    continue;

                std::vector<Evidence> lines { { ko ("보정 전 ") + formatNumber (devBefore, 1) + " dB", false },
                                              { ko ("보정 후 ") + formatNumber (devAfter, 1) + " dB", worse } };

                if (worse)
                    items.push_back (makeItem ("after_worse", 6, displayName (now) + ko (" 보정 후 오히려 목표에서 멀어졌어요"),
                                               ko ("처음 측정보다 목표 곡선과의 차이가 커졌어요. 마지막에 바꾼 EQ나 지연을 되돌려 보고, 마이크 위치가 처음과 같은지 확인하세요."),
                                               std::move (lines), "전/후 비교 열기", "compare"));
                else
                    items.push_back (makeItem ("after_better", 0, displayName (now) + ko (" 보정이 효과가 있어요"),
                                               ko ("목표 곡선과의 차이가 처음 측정보다 줄었어요. 리포트에 전/후로 남겨 두세요."),
                                               std::move (lines), "전/후 비교 열기", "compare"));
            }
        }

        // Looks for the frequency where the two sides of a pair differ most in tone, after their
        // overall level difference is removed.
        void lrTonal (const Context& c, Items& items)
        {
            for (const auto& [left, right] : stereoPairs (c))
            {
                const auto curveL = logCurve (*left, 30.0, 16000.0);
                const auto curveR = logCurve (*right, 30.0, 16000.0);
                // The curves are subtracted index by index and read against the left frequencies,
                // so they must have equal length.
                if (curveL.freqs.size() < 64 || curveR.freqs.size() != curveL.freqs.size())
                    continue;

                const auto smoothL = smoothOctave (curveL.db, 1.0 / 3.0);
                const auto smoothR = smoothOctave (curveR.db, 1.0 / 3.0);
                std::vector<double> difference (smoothL.size());
                for (size_t i = 0; i < difference.size(); ++i)
                    difference[i] = smoothL[i] - smoothR[i];

                // The left channel's band sets the range for both sides, narrowed to 300 Hz to 5
                // kHz.
                const auto range = usableRange (bandFor (c, left->id));
                const double lo = std::max (300.0, range.first), hi = std::min (5000.0, range.second);
                const auto picked = inRange (curveL, difference, lo, hi);
                if (picked.size() < 10)
                    continue;

                // Taking out the median leaves tonal difference alone. If left minus right is
                // mostly +2 dB but +7 dB at 1 kHz, u becomes +5 at 1 kHz and the item names the
                // left side.
                const double middle = *median (picked);
                double u = 0.0, fx = 0.0;
                for (size_t i = 0; i < difference.size(); ++i)
                {
                    const double f = curveL.freqs[i];
                    if (f >= lo && f <= hi && std::abs (difference[i] - middle) > std::abs (u))
                    {
                        u = difference[i] - middle;
                        fx = f;
                    }
                }

                if (! (std::abs (u) >= 4.0))
                    continue;

                // The sign is relative to the median, so this is the side that stands out at fx,
                // not necessarily the one louder overall.
                const auto* louder = u > 0.0 ? left : right;
                items.push_back (makeItem ("lr_tonal", 3, formatHz (fx) + ko (" 부근에서 좌우 음색이 달라요"),
                                           displayName (*louder) + ko ("가 이 대역에서 ") + formatSignedDb (std::abs (u), 1)
                                               + ko (" 더 커요. 이 대역의 소리(보컬의 한 음역 같은)만 그쪽으로 끌려가요. 큰 쪽 채널의 EQ로 이 대역을 줄이세요."),
                                           { { formatHz (fx) + " " + formatSignedDb (u, 1) + ko (" (좌−우)"), true } },
                                           "실시간 보정 열기", "liveeq"));
            }
        }
    }
}
