/*
 * Finds peaks and dips in measured responses and sorts them by whether an equaliser can help.
 * Narrow dips are judged against a smoothed copy of the channel's own curve, so they need no
 * target. Broad peaks and dips go through eachBroadRun, which gets the median-centred shape from
 * shapeAgainstTarget, picks one run per channel and hands it to a callback that builds the item.
 * Each rule caps its number of items, so channels earlier in the session come first.
 */
#include "guide/assist/AssistRules.h"

namespace Assist::Rules
{
    namespace
    {
        constexpr double gridFromHz = 30.0, gridToHz = 16000.0;

        juce::String octaves (double widthOct) { return formatNumber (widthOct, 2) + " oct"; }

        /** A channel's analysis curve and its deviation from the driver target with the median
            offset (of the usable range) removed; false when the channel cannot be judged. */
        bool shapeAgainstTarget (const Context& c, const ChannelMeasurement& m, LogCurve& curve,
                                 std::vector<double>& deviation, std::pair<double, double>& range)
        {
            // The outputs are filled along the way, so after a false return they may hold partial
            // data and must not be used.
            curve = logCurve (m, gridFromHz, gridToHz);
            if (curve.freqs.size() < 64)
                return false;

            const auto band = bandFor (c, m.id);
            if (! driverTargetDeviation (c, m, curve, band, deviation))
                return false;

            range = usableRange (band);
            const auto picked = inRange (curve, deviation, range.first, range.second);
            if (picked.size() < 10)
                return false;

            // The median comes from the usable range but is subtracted from the whole curve. With
            // an offset of +4 dB, a point 9 dB above the target becomes a 5 dB peak, so a channel
            // that is merely loud shows no peak.
            const double offset = *median (picked);
            for (auto& d : deviation)
                d -= offset;
            return true;
        }

        /** The run with the most extreme value (sign +1 highest, -1 lowest) among those
            that pass @p accept; the first wins a tie. */
        template <typename Accept>
        std::optional<PeakDip> extreme (const std::vector<PeakDip>& runs, int sign, Accept accept)
        {
            // Multiplying by the sign lets one comparison serve both directions: for dips of -6
            // and -8 dB with sign -1 it compares 6 with 8 and keeps the -8 dB run. Stays empty
            // when no run is accepted.
            std::optional<PeakDip> chosen;
            for (const auto& r : runs)
                if (accept (r) && (! chosen || sign * r.value > sign * chosen->value))
                    chosen = r;
            return chosen;
        }
    }

    // Warns against boosting a narrow, deep dip. At most one dip per channel is reported, and at
    // most three channels in all.
    void narrowDip (const Context& c, Items& items)
    {
        int appended = 0;
        for (const auto& m : c.session.channels)
        {
            if (appended >= 3)
                return;

            const auto curve = logCurve (m, gridFromHz, gridToHz);
            if (curve.freqs.size() < 64)
                continue;

            // Half-octave smoothing flattens narrow features but follows broad ones, so the
            // difference keeps the narrow dips and drops the general slope of the response.
            const auto smoothed = smoothOctave (curve.db, 0.5);
            std::vector<double> deviation (curve.db.size());
            for (size_t k = 0; k < deviation.size(); ++k)
                deviation[k] = curve.db[k] - smoothed[k];

            const auto range = usableRange (bandFor (c, m.id));
            // The search stays within 80 Hz to 5 kHz and inside the driver's usable range,
            // whichever is tighter at each end.
            const auto runs = findPeaksDips (curve.freqs, deviation, std::max (80.0, range.first),
                                             std::min (5000.0, range.second), 3.0, -1);
            // The search threshold is 3 dB, but a dip must fall below -5 dB and be no wider than
            // 0.34 octave to count. A -6 dB dip 0.2 octave wide qualifies; the same depth over 0.5
            // octave does not.
            const auto dip = extreme (runs, -1, [] (const PeakDip& r) { return r.value < -5.0 && r.widthOct <= 0.34; });
            if (! dip)
                continue;

            items.push_back (makeItem ("narrow_dip", 5, displayName (m) + " " + formatHz (dip->hz) + ko (" 딥은 EQ로 채우지 마세요"),
                                       ko ("폭이 좁고 깊게 꺼진 곳은 반사나 위상으로 생긴 상쇄예요. EQ로 올려도 그 자리는 안 채워지고 앰프 출력과 왜율만 늘어요. 유닛 위치·극성·도착 시간을 먼저 확인하세요."),
                                       { { formatHz (dip->hz) + " " + formatSignedDb (dip->value, 1) + ko (" · 폭 ") + octaves (dip->widthOct), true } },
                                       "크로스오버 정렬 열기", "xoveralign"));
            ++appended;
        }
    }

    namespace
    {
        /** Walks the channels in session order until @p limit findings: the most extreme
            run beyond 3 dB (sign +1 peaks, -1 dips) of each channel's shape against the
            driver target, at least @p minWidthOct wide, goes to @p report. */
        template <typename Report>
        void eachBroadRun (const Context& c, size_t limit, int sign, double minWidthOct, Items& items, Report report)
        {
            if (c.targetFreqs.size() < 2)
                return;

            // The list may already hold items from other rules, so the limit is counted from its
            // size on entry.
            const size_t start = items.size();
            for (const auto& m : c.session.channels)
            {
                if (items.size() - start >= limit)
                    return;

                LogCurve curve;
                std::vector<double> deviation;
                std::pair<double, double> range;
                if (! shapeAgainstTarget (c, m, curve, deviation, range))
                    continue;

                const auto runs = findPeaksDips (curve.freqs, deviation, range.first, range.second, 3.0, sign);
                // Width is tested before the extreme is chosen, so a narrow spike cannot hide a
                // broad run. Given a 9 dB peak 0.1 octave wide and a 5 dB peak 0.6 octave wide,
                // with a minimum of 0.33, the 5 dB one is reported.
                if (const auto run = extreme (runs, sign, [minWidthOct] (const PeakDip& r) { return r.widthOct >= minWidthOct; }))
                    items.push_back (report (m, *run));
            }
        }
    }

    void broadPeak (const Context& c, Items& items)
    {
        // Up to three channels, with runs at least 0.33 octave wide. A 4.3 dB peak doubles to 8.6,
        // rounds to 9 and halves to 4.5, so the suggestion is -4.5 dB; a 7.8 dB peak rounds to 8
        // and is held at -6 dB.
        eachBroadRun (c, 3, +1, 0.33, items, [] (const ChannelMeasurement& m, const PeakDip& peak)
        {
            // The height to the nearest 0.5 dB (halves away from zero), cut by at most 6 dB.
            const double gain = -std::min (std::round (2.0 * peak.value) / 2.0, 6.0);
            const auto where = formatHz (peak.hz);

            return makeItem ("broad_peak", 4, displayName (m) + " " + where + ko (" 봉우리는 EQ로 줄이기 좋아요"),
                             ko ("넓고 완만하게 솟은 곳이라 한 밴드로 깔끔하게 줄어요. 줄이는 쪽(컷)이라 앰프 여유도 늘어납니다. 제안: ")
                                 + where + " " + formatSignedDb (gain, 1) + ", Q " + formatNumber (bandwidthToQ (peak.widthOct), 1),
                             { { where + " " + formatSignedDb (peak.value, 1) + ko (" · 목표 대비"), false },
                               { ko ("폭 ") + octaves (peak.widthOct), false } },
                             "EQ 추천 열기", "eq_recommend");
        });
    }

    // Stricter than broadPeak: at least half an octave wide, and two channels at most.
    void broadDip (const Context& c, Items& items)
    {
        eachBroadRun (c, 2, -1, 0.5, items, [] (const ChannelMeasurement& m, const PeakDip& dip)
        {
            // The dip value is negative, so it is negated before the 3 dB cap. A dip of -4.2 dB
            // suggests no more than +3 dB, while the evidence still shows the full depth.
            const double boost = std::min (-dip.value, 3.0);
            const auto where = formatHz (dip.hz);

            return makeItem ("broad_dip", 3, displayName (m) + " " + where + ko (" 대역이 목표보다 낮아요"),
                             ko ("넓게 낮은 곳이라 EQ로 올릴 수는 있지만, 부스트는 ") + formatSignedDb (boost, 0)
                                 + ko ("까지만 하세요. 그 이상 모자라면 EQ보다 그 유닛의 레벨이나 위치를 다시 보는 게 맞아요."),
                             { { where + " " + formatSignedDb (dip.value, 1) + ko (" · 목표 대비"), true },
                               { ko ("폭 ") + octaves (dip.widthOct), false } },
                             "EQ 추천 열기", "eq_recommend");
        });
    }
}
