/*
 * Turns the arrival times and polarities of the session's channels into findings for the
 * assistant. The first four rules each build the delay plan from the context and read its entries
 * by the channel's index in the session, so plan.entries and session.channels must stay in the
 * same order. They use a channel only when its plan entry arrives and arrivalOf finds a time for
 * it. The last rule leaves the plan aside and compares polarity between channels whose crossover
 * bands meet. No state is kept between rules.
 */
#include "guide/assist/AssistRules.h"

namespace Assist::Rules
{
    namespace
    {
        juce::String msText (double ms) { return formatNumber (ms, 2) + " ms"; }
    }

    // Lists the channels with a usable time, orders them by arrival and shows the plan's reference
    // first, followed by the channels that need the most delay.
    void referenceChannel (const Context& c, Items& items)
    {
        // The reference is the delay plan's, as the screen's card names it: of arrivals a
        // sweep cannot tell apart, the channel the others were delayed to.
        const auto plan = delayPlan (c);
        const auto& channels = c.session.channels;
        // Holds indices, not channels, so that sorting keeps each one tied to both its channel and
        // its plan entry.
        std::vector<size_t> timed;
        for (size_t i = 0; i < channels.size(); ++i)
            if (plan.entries[i].arrives && arrivalOf (channels[i]))
                timed.push_back (i);

        // One channel alone has nothing to be aligned with. The search also guards the indexing
        // below: a negative reference turns into a huge index that is not in the list, so the rule
        // ends here.
        if (timed.size() < 2 || std::find (timed.begin(), timed.end(), (size_t) plan.reference) == timed.end())
            return;

        // Earliest first, because the earliest channel has the longest wait for the reference and
        // so needs the most delay. Channels with equal times keep their session order.
        std::stable_sort (timed.begin(), timed.end(),
                          [&plan] (size_t a, size_t b) { return plan.entries[a].timeMs < plan.entries[b].timeMs; });

        const auto& reference = channels[(size_t) plan.reference];
        std::vector<Evidence> lines { { ko ("기준 ") + displayName (reference) + " " + DelayPlan::timeText (plan.kind, plan.entries[(size_t) plan.reference]),
                                        false } };
        for (const auto i : timed)
        {
            // The reference already fills the first line, so at most three other channels are
            // shown. With six timed channels, the two that need the least delay are left out.
            if (lines.size() >= 4)
                break;
            // A change inside its own doubt is named with the doubt and its cure, never as a value.
            if ((int) i != plan.reference)
                lines.push_back (plan.entries[i].withheld
                                     ? Evidence { displayName (channels[i]) + " " + DelayPlan::withheldLine (plan.entries[i]), true }
                                     : Evidence { displayName (channels[i]) + " " + DspChange::shortDelayText (plan.entries[i].changeMs), false });
        }

        // Only a plan made from impulse peaks gets the extra sentence, since its values line up
        // peaks and not path arrivals.
        items.push_back (makeItem ("reference_channel", 3, displayName (reference) + ko ("가 가장 늦게 도착해서 기준이 돼요"),
                                   ko ("측정할 때 DSP에 들어 있던 지연을 거쳐 잰 값이에요. 기준 채널의 지연은 지금 값 그대로 두고, 나머지 채널의 지금 지연에 "
                                      "기준과의 차이만큼 더하세요. 가장 많이 늦춰야 하는 채널부터 보여 드려요.")
                                       + (plan.kind == DelayKind::impulsePeak ? ko (" 이전 버전 세션이라 임펄스 피크끼리 맞춘 값이에요.") : juce::String()),
                                   std::move (lines), "DSP 입력값 보기", "sweep"));
    }

    // Adds one item for each stereo pair whose sides arrive at least 0.1 ms apart, naming the side
    // that is heard first.
    void lrArrival (const Context& c, Items& items)
    {
        const auto plan = delayPlan (c);
        // The index comes from the pointer's distance to the start of the session's channel list.
        // The pointers of stereoPairs must therefore point into that list; a pointer to a copy
        // would give a meaningless index.
        const auto entryOf = [&] (const ChannelMeasurement* m) -> const DelayPlan::Entry& { return plan.entries[(size_t) (m - c.session.channels.data())]; };
        const auto timeOf = [&] (const ChannelMeasurement* m) { return entryOf (m).timeMs; };
        for (const auto& [left, right] : stereoPairs (c))
        {
            // Only times the plan reads (a clipped channel keeps a delay the plan leaves at 0).
            if (! arrivalOf (*left) || ! arrivalOf (*right) || ! entryOf (left).arrives || ! entryOf (right).arrives)
                continue;

            // Positive when the right side is later. With the left at 3.00 ms and the right at
            // 3.45 ms, d is 0.45, so the left side is named as 0.45 ms early.
            const double d = timeOf (right) - timeOf (left);
            if (std::abs (d) < 0.1)
                continue;

            const auto* earlier = d > 0.0 ? left : right;
            items.push_back (makeItem ("lr_arrival", 5,
                                       displayName (*earlier) + ko (" 소리가 ") + msText (std::abs (d)) + ko (" 먼저 도착해요"),
                                       ko ("먼저 도착하는 쪽으로 소리가 쏠려 들려요. 운전석이 그쪽 스피커에 더 가깝기 때문이고, 그 쪽 채널에 차이만큼 지연을 넣으면 가운데로 모입니다."),
                                       { { displayName (*left) + " " + msText (timeOf (left)), false },
                                         { displayName (*right) + " " + msText (timeOf (right)), false } },
                                       "타임 얼라인먼트 보기", "sweep"));
        }
    }

    // Compares the latest subwoofer with the earliest channel that is not one, which gives the
    // largest lag the session holds between the two groups.
    void subLate (const Context& c, Items& items)
    {
        const auto plan = delayPlan (c);
        const auto& channels = c.session.channels;
        // -1 stands for no subwoofer yet and the empty optional for no other channel yet; both
        // must be filled before a lag can be taken.
        int sub = -1;
        std::optional<double> earliestOther;

        for (size_t i = 0; i < channels.size(); ++i)
        {
            if (! plan.entries[i].arrives || ! arrivalOf (channels[i]))
                continue;

            const double t = plan.entries[i].timeMs;
            if (isSub (channels[i].id))
            {
                // The test for -1 has to come first, as it keeps the entry from being read with a
                // negative index.
                if (sub < 0 || t > plan.entries[(size_t) sub].timeMs)
                    sub = (int) i;
            }
            else if (! earliestOther || t < *earliestOther)
            {
                earliestOther = t;
            }
        }

        if (sub < 0 || ! earliestOther)
            return;

        const double subMs = plan.entries[(size_t) sub].timeMs;
        const double lag = subMs - *earliestOther;
        // A subwoofer at 9.5 ms and an earliest other channel at 3.1 ms give a lag of 6.4 ms,
        // which is reported. A subwoofer that arrives first gives a negative lag and ends here.
        if (! (lag >= 2.0))
            return;
        // A lag inside the subwoofer's own doubt (an idling engine's rumble) tells nothing.
        if (const auto& e = plan.entries[(size_t) sub]; e.doubtful && ! (lag > e.uncertaintyMs))
            return;

        // What the delay holds: the path alone, or an older session's peak with the filters' hold.
        const auto why = plan.kind == DelayKind::pathArrival
                           ? ko ("서브우퍼가 앞 스피커보다 멀리 있어 소리가 늦게 닿는 정상적인 차이예요. 이 지연은 소리가 경로를 따라 도착한 시간이라 "
                                 "저음 필터가 늦추는 시간은 빠져 있어요.")
                           : ko ("이전 버전 세션의 지연은 임펄스 피크 시간이라 거리에 저음 필터의 지연까지 더해져 있어요. 다시 측정하면 필터의 지연을 뺀 "
                                 "도달 시간으로 맞춥니다.");
        // The advice is the same for both kinds of plan; only the explanation in front of it
        // changes, since a lag between peaks also holds the delay of the low filters.
        items.push_back (makeItem ("sub_late", 3, displayName (channels[(size_t) sub]) + ko ("가 앞 스피커보다 ") + msText (lag) + ko (" 늦게 도착해요"),
                                   why + ko (" 서브를 당길 수는 없으니, 앞쪽 채널을 늦춰서 맞추세요. 맞추지 않으면 저음이 뒤에서 따로 들려요."),
                                   { { displayName (channels[(size_t) sub]) + " " + msText (subMs), false },
                                     { ko ("가장 빠른 앞 채널 ") + msText (*earliestOther), false } },
                                   "크로스오버 정렬 열기", "xoveralign"));
    }

    // Finds the latest and the earliest time over all usable channels, subwoofers included, and
    // reports a spread too wide for distances inside a car.
    void delayOutlier (const Context& c, Items& items)
    {
        const auto plan = delayPlan (c);
        const auto& channels = c.session.channels;
        int late = -1;
        double smallest = 0.0;

        for (size_t i = 0; i < channels.size(); ++i)
        {
            if (! plan.entries[i].arrives || ! arrivalOf (channels[i]))
                continue;
            const double t = plan.entries[i].timeMs;
            // Must run before late is updated: late below 0 marks the first usable channel, whose
            // time starts the minimum. The other way round, the minimum would be taken against the
            // initial 0 and the spread would come out too large.
            smallest = late < 0 ? t : std::min (smallest, t);
            if (late < 0 || t > plan.entries[(size_t) late].timeMs)
                late = (int) i;
        }

        if (late < 0)
            return;

        // Times of 2.5, 3.0 and 15.0 ms give a spread of 12.5 ms and a finding. A single usable
        // channel gives 0 and none.
        const double spread = plan.entries[(size_t) late].timeMs - smallest;
        if (! (spread >= 12.0))
            return;

        items.push_back (makeItem ("delay_outlier", 5, displayName (channels[(size_t) late]) + ko (" 도달 시간이 비정상적으로 늦어요"),
                                   ko ("차 안에서 스피커 사이 거리 차이는 보통 몇 ms 안쪽이에요. 반사음을 잡았거나 다른 채널 소리가 났을 수 있으니 출력 채널을 확인하고 다시 재 주세요."),
                                   { { ko ("최대 차이 ") + msText (spread), true } },
                                   "다시 측정", "sweep"));
    }

    // Looks for two channels on one side that share a crossover and have opposite polarity. Both
    // orders of a pair are tried, since a is read for its low-pass and b for its high-pass.
    void xoverPolarity (const Context& c, Items& items)
    {
        const auto& channels = c.session.channels;

        for (size_t i = 0; i < channels.size(); ++i)
            for (size_t j = 0; j < channels.size(); ++j)
            {
                const auto& a = channels[i];
                const auto& b = channels[j];

                if (i == j || ! isMeasured (a) || ! isMeasured (b))
                    continue;
                // An uncertain polarity on either channel drops the pair, so a doubtful reading is
                // not reported as a cancellation.
                if (! a.polarityCertain || ! b.polarityCertain || a.polarityPositive == b.polarityPositive)
                    continue;

                const auto* defA = catalogueEntry (a.id);
                const auto* defB = catalogueEntry (b.id);
                // Sides come from the catalogue, so a channel it does not hold cannot be paired
                // and is passed over.
                if (defA == nullptr || defB == nullptr || defA->side != defB->side)
                    continue;

                const float lp = bandFor (c, a.id).lpHz;
                const float hp = bandFor (c, b.id).hpHz;
                // A corner of 0 counts as no filter; the test also keeps the division below from a
                // zero divisor.
                if (! (lp > 0.0f) || ! (hp > 0.0f))
                    continue;

                // The limits are close to each other's inverse (1 / 0.7 is about 1.43), so a gap
                // and an overlap of the same proportion are treated alike. A low-pass at 3000 Hz
                // with a high-pass at 2500 Hz gives 1.2 and passes; 250 Hz with 400 Hz gives 0.625
                // and does not.
                const auto ratio = (double) (lp / hp);
                if (! (ratio >= 0.7 && ratio <= 1.43))
                    continue;

                // The geometric mean lies midway between the corners on a logarithmic frequency
                // scale: 2500 and 3000 Hz give about 2739 Hz.
                const double fx = std::sqrt ((double) hp * (double) lp);
                auto polarityLine = [] (const ChannelMeasurement& m) {
                    return Evidence { displayName (m) + (m.polarityPositive ? ko (" 정상") : ko (" 반대")), ! m.polarityPositive };
                };

                // The two polarities differ, so exactly one of the first two evidence lines
                // carries the flag: the inverted channel's.
                items.push_back (makeItem ("xover_polarity", 7,
                                           displayName (a) + ko ("와 ") + displayName (b) + ko ("가 ") + formatHz (fx) + ko (" 부근에서 상쇄돼요"),
                                           ko ("두 유닛이 만나는 크로스오버 대역에서 극성이 서로 반대예요. 이 대역이 움푹 꺼지는데, EQ로는 채워지지 않아요. 한쪽 극성을 바꾼 뒤 크로스오버 정렬에서 합산을 확인하세요."),
                                           { polarityLine (a), polarityLine (b), { ko ("크로스오버 ") + formatHz (fx), false } },
                                           "크로스오버 정렬 열기", "xoveralign"));
            }
    }
}
