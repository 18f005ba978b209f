/*
 * Checks levels between stereo sides and the crossover settings of the channels. The gap and
 * overlap rules both start from crossoverPairs, which works out which driver hands over to which
 * from the configured filters, and then classify the ratio of the two corner frequencies. The
 * tweeter and subwoofer rules skip pairing and test each configured band alone. All rules append
 * to the shared item list and change nothing in the context.
 */
#include "guide/assist/AssistRules.h"

namespace Assist
{
    // For each catalogue channel with a low-pass, finds the channel on the same side whose
    // high-pass lies nearest to it in octaves. A lower channel appears at most once in the result,
    // but the same upper channel may serve several lower ones. With a low-pass at 80 Hz, a
    // high-pass at 80 Hz (distance 0) beats one at 2500 Hz (about 5 octaves).
    std::vector<CrossoverPair> crossoverPairs (const AutoFlow::Context& context)
    {
        std::vector<CrossoverPair> pairs;
        const auto& catalogue = ChannelCatalogue::instance().channels;

        for (const auto& p : catalogue)
        {
            const auto lowerBand = context.bands.find (p.id);
            // A frequency of zero stands for a filter that is not set. The negated comparison also
            // turns away NaN.
            if (lowerBand == context.bands.end() || ! (lowerBand->second.lpHz > 0.0f))
                continue;

            const ChannelDef* best = nullptr;
            ChannelTarget::Band bestBand;
            double bestDistance = 1e9;

            for (const auto& q : catalogue)
            {
                // Comparing addresses works because p and q both refer to elements of the same
                // catalogue vector.
                if (&q == &p || q.side != p.side)
                    continue;

                const auto upperBand = context.bands.find (q.id);
                if (upperBand == context.bands.end())
                    continue;

                const auto& band = upperBand->second;
                // The partner must start higher than the lower channel itself does; otherwise two
                // drivers covering the same band could be paired. A lower channel without a
                // high-pass has 0 here and accepts any positive value.
                if (! (band.hpHz > 0.0f) || ! (band.hpHz > lowerBand->second.hpHz))
                    continue;

                // Both frequencies are known to be positive by now, so the logarithm is finite.
                // The absolute value ranks a gap and an overlap alike: for 80 Hz, partners at 40
                // and 160 Hz are both one octave away, and the earlier catalogue entry wins.
                const double distance = std::abs (std::log2 ((double) band.hpHz / (double) lowerBand->second.lpHz));
                if (distance < bestDistance)
                {
                    bestDistance = distance;
                    best = &q;
                    bestBand = band;
                }
            }

            if (best != nullptr)
                pairs.push_back ({ p, *best, lowerBand->second, bestBand });
        }
        return pairs;
    }

    namespace Rules
    {
        namespace
        {
            juce::String bandName (const juce::String& key) { return channelDisplayName (key, key); }

            /** hp / lp in single precision, as the thresholds are stated. */
            double crossoverRatio (const CrossoverPair& pair)
            {
                // The divisor is never zero, because crossoverPairs drops channels without a
                // low-pass. Above 1 the drivers leave a gap, below 1 they overlap.
                return (double) (pair.upperBand.hpHz / pair.lowerBand.lpHz);
            }
        }

        // Compares the mid-band levels of each stereo pair and reports a difference of 1.5 dB or
        // more. Levels of -20 and -22 dB give d = 2, so the left side is named as louder.
        void lrLevel (const Context& c, Items& items)
        {
            for (const auto& [left, right] : stereoPairs (c))
            {
                float levelL = 0.0f, levelR = 0.0f;
                // If either level is unavailable there is no comparison. Each side is then checked
                // for noise separately, so a pair can yield two items, one, or none.
                if (! midBandLevel (*left, levelL) || ! midBandLevel (*right, levelR))
                {
                    // A level the car's noise buried is named, not passed over as if the pair matched.
                    for (const auto* side : { left, right })
                        if (AutoFlow::midBandBuriedInNoise (*side))
                            items.push_back (makeItem ("lr_level", 4, displayName (*side) + ko (" 레벨은 소음에 묻혀 좌우를 비교하지 못했어요"),
                                                       ko ("200 Hz~4 kHz에서 들린 것의 대부분이 차 안 소음이에요. 엔진·공조를 끄거나, "
                                                           "스윕을 4초로·평균을 4회로 늘려 이 채널을 다시 재면 비교해 드려요."),
                                                       { { displayName (*side) + ko (" : 소음에 묻힘"), true } },
                                                       "다시 측정", "sweep"));
                    continue;
                }

                const float d = levelL - levelR;
                // Written as a negated test so that a NaN difference also ends here.
                if (! (std::abs ((double) d) >= 1.5))
                    continue;

                const auto* louder = d > 0.0f ? left : right;
                items.push_back (makeItem ("lr_level", 4, displayName (*louder) + ko ("가 ") + formatSignedDb (std::abs ((double) d), 1) + ko (" 더 커요"),
                                           ko ("200 Hz~4 kHz 평균 음량 차이예요. 1 dB만 달라도 음상이 큰 쪽으로 움직여요. 큰 쪽 채널의 게인을 차이만큼 낮추세요."),
                                           { { displayName (*left) + " " + formatNumber (levelL, 1) + " dB", false },
                                             { displayName (*right) + " " + formatNumber (levelR, 1) + " dB", false } },
                                           "좌우 레벨 열기", "lr_level"));
            }
        }

        // Warns about tweeters, recognised here by driverType 0, whose high-pass is below a limit
        // that depends on its slope. Bands whose key is not in the catalogue are skipped, and so
        // is a high-pass that is not set.
        void tweeterHpfLow (const Context& c, Items& items)
        {
            for (const auto& [key, band] : c.bands)
            {
                const auto* def = catalogueEntry (key);
                if (def == nullptr || def->driverType != 0 || ! (band.hpHz > 0.0f))
                    continue;

                // A steeper filter lets less bass through, so it may start lower. A corner at 1800
                // Hz is reported with a 12 dB/oct slope but accepted with 24.
                const float limit = band.hpSlope >= 24 ? 1500.0f : 2000.0f;
                if (! (band.hpHz < limit))
                    continue;

                items.push_back (makeItem ("tweeter_hpf_low", 7, bandName (key) + ko (" 하이패스가 너무 낮아요"),
                                           ko ("트위터는 대부분 이 아래로 내려가면 진동판이 버티지 못해요. 크게 틀면 찌그러지거나 상할 수 있으니, ")
                                               + formatHz (limit) + ko (" 이상으로 올리거나 슬로프를 24 dB/oct 이상으로 가파르게 하세요."),
                                           { { "HPF " + formatHz (band.hpHz) + ko (" · ") + juce::String (band.hpSlope) + " dB/oct", true } },
                                           "크로스오버 열기", "xover"));
            }
        }

        // Covers driverType 4, the subwoofer of the message. Exactly 120 Hz passes, and a missing
        // low-pass, stored as 0, gives no item.
        void subLpfHigh (const Context& c, Items& items)
        {
            for (const auto& [key, band] : c.bands)
            {
                const auto* def = catalogueEntry (key);
                if (def == nullptr || def->driverType != 4 || ! (band.lpHz > 120.0f))
                    continue;

                items.push_back (makeItem ("sub_lpf_high", 3, bandName (key) + ko (" 로우패스가 높아요"),
                                           ko ("서브가 120 Hz 위까지 내면 귀가 소리의 위치를 알아채서, 저음이 트렁크에서 들리기 시작해요. 80 Hz 부근으로 낮추고 그 위는 앞 스피커에 맡기세요."),
                                           { { "LPF " + formatHz (band.lpHz), true } },
                                           "크로스오버 열기", "xover"));
            }
        }

        // Reports pairs whose high-pass is at least 1.5 times the low-pass. LPF 80 Hz with HPF 120
        // Hz gives exactly 1.5 and is reported; HPF 100 Hz gives 1.25 and is not.
        void xoverGap (const Context& c, Items& items)
        {
            for (const auto& pair : crossoverPairs (c))
            {
                if (! (crossoverRatio (pair) >= 1.5))
                    continue;

                const auto lp = formatHz (pair.lowerBand.lpHz), hp = formatHz (pair.upperBand.hpHz);
                items.push_back (makeItem ("xover_gap", 5, pair.lower.name + ko ("와 ") + pair.upper.name + ko (" 사이가 비어요"),
                                           ko ("아래 유닛은 ") + lp + ko ("에서 끝나고 위 유닛은 ") + hp
                                               + ko ("에서 시작해요. 그 사이 대역을 아무도 내지 않아 움푹 꺼져요. 두 주파수를 같게 맞추세요."),
                                           { { "LPF " + lp + " / HPF " + hp, true } },
                                           "크로스오버 열기", "xover"));
            }
        }

        // The counterpart of xoverGap for low ratios: LPF 4000 Hz with HPF 2000 Hz gives 0.5 and
        // is reported. Ratios between the two thresholds satisfy neither rule, so a pair never
        // gets both items.
        void xoverOverlap (const Context& c, Items& items)
        {
            for (const auto& pair : crossoverPairs (c))
            {
                if (! (crossoverRatio (pair) <= 2.0 / 3.0))
                    continue;

                // In an overlap the high-pass is the lower frequency, which is why the message
                // gives the shared range from hp to lp.
                const auto lp = formatHz (pair.lowerBand.lpHz), hp = formatHz (pair.upperBand.hpHz);
                items.push_back (makeItem ("xover_overlap", 3, pair.lower.name + ko ("와 ") + pair.upper.name + ko ("가 많이 겹쳐요"),
                                           ko ("두 유닛이 ") + hp + "~" + lp
                                               + ko (" 대역을 함께 내서 그 부분이 솟아오르고, 위치가 다른 두 소리가 섞여 음상이 흐려져요. 크로스오버 주파수를 하나로 맞추세요."),
                                           { { "HPF " + hp + " < LPF " + lp, true } },
                                           "크로스오버 열기", "xover"));
            }
        }
    }
}
