#include "guide/auto/AutoChecks.h"

#include "dsp/CurveFunctions.h"
#include "dsp/EqRecommend.h"
#include "dsp/LevelOverBackground.h"
#include "dsp/SameSpeakerCheck.h"
#include "dsp/SweepAnalysis.h"
#include "dsp/SweepBackgroundStep.h"
#include "model/ChannelCatalogue.h"
#include "model/DisplayNumbers.h"
#include "model/DelayPlan.h"
#include "model/DspChange.h"
#include "model/MeasuredOutputName.h"
#include "model/NoSignalTexts.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace AutoFlow::Checks
{
    using State = Verdict::State;

    namespace
    {
        juce::String nameOf (const ChannelMeasurement& m)
        {
            return channelDisplayName (m.id, m.name);
        }

        /** A channel with its mid-band level, for the checks that compare levels. */
        struct Level
        {
            const ChannelMeasurement* channel;
            float db;
        };

        /** Channels without a usable level take no part, and neither do subwoofers: they
            play below 200 Hz, so their level there is their stop band, and matching the
            other channels to it would turn them all down by tens of dB. */
        std::vector<Level> midBandLevels (const std::vector<ChannelMeasurement>& channels)
        {
            std::vector<Level> levels;
            for (const auto& m : channels)
            {
                if (! m.hasValues())
                    continue;
                const auto* def = ChannelCatalogue::instance().find (m.id);
                if (def != nullptr && def->driverType == 4)
                    continue;
                if (const auto level = midBandLevel (m))
                    levels.push_back ({ &m, *level });
            }
            return levels;
        }
    }

    namespace
    {
        /** The line for a channel whose recording holds no values: noise, or an overload. */
        juce::String withoutValuesLine (const ChannelMeasurement& m)
        {
            if (m.noSignal && m.noiseBuried)
            {
                const auto level = NoSignalTexts::noiseLevelText (m.noiseDbfs);
                return ko (" : 소음에 묻힘") + (level.isNotEmpty() ? " (" + level + ")" : juce::String())
                     + ko (" — 엔진·공조를 끄거나, 스윕을 4초로·평균을 4회로 늘려 이 채널을 다시 측정하세요");
            }
            return m.noSignal ? ko (" : 신호 없음 — 출력·케이블·뮤트를 확인하고 다시 측정하세요")
                              : ko (" : 입력 과부하 — 게인을 낮추고 다시 측정하세요");
        }
    }

    juce::String correctionHint (const ChannelTarget::Correction& c)
    {
        // Near half the sample rate a band needs a lower Q to stay a third of an octave wide:
        // entered at the usual one it would not move what was measured.
        return DisplayNumbers::hz (c.hz) + " " + (c.gainDb > 0.0f ? "+" : "") + formatFixed (c.gainDb, 1) + " dB"
             + (std::abs (c.q - 4.32f) >= 0.005f ? " (Q " + formatFixed (c.q, 2) + ")" : juce::String());
    }

    juce::String shortfallHint (const ChannelTarget::Correction& c, const ChannelTarget::Score& score)
    {
        // At the scored band's edge, or a boost within what EQ may give on the crossover's
        // slope, a shortfall is the driver's own roll-off or a crossover set past it, not a
        // cancellation.
        return DisplayNumbers::hz (c.hz) + ko (" 부근이 ") + formatFixed (-c.deviationDb, 1)
             + (! ChannelTarget::atBandEdge (score, c.hz) && c.gainDb > ChannelTarget::maxBoostDb
                    ? ko (" dB 모자랍니다 — EQ로 메우지 말고 극성·지연(상쇄)과 마이크 위치를 확인하세요")
                    : ChannelTarget::crossoverEndsBandAt (score, c.hz)
                        ? ko (" dB 모자랍니다 — 대역 끝은 크로스오버가 정합니다: EQ로 올리지 말고, 모자라면 크로스오버 주파수와 슬로프를 확인하세요")
                        : ko (" dB 모자랍니다 — 대역 끝은 유닛 자체의 롤오프입니다 (크로스오버를 차량 DSP에만 넣었다면 그 크로스오버입니다): EQ로 올리지 마세요"));
    }

    juce::String crossoverHint (const ChannelTarget::Score& score)
    {
        juce::StringArray moves;
        if (score.driverHighPassHz > 0.0f)
            moves.add (ko ("하이패스를 ") + DisplayNumbers::hz (score.driverHighPassHz) + ko ("에 두세요"));
        if (score.driverLowPassHz > 0.0f)
            moves.add (ko ("로우패스를 ") + DisplayNumbers::hz (score.driverLowPassHz) + ko ("에 두세요"));
        return moves.joinIntoString (", ") + ko (" — 유닛이 그 밖을 내지 못합니다 (크로스오버 화면과 DSP 둘 다)");
    }

    void polarity (const Context& c, Verdict& v)
    {
        const auto& channels = c.session.channels;

        if (channels.empty())
            return judge (v, State::bad, ko ("측정된 채널이 없습니다. 타임 얼라인먼트 화면에서 채널별로 스윕을 재생하세요."));

        int inverted = 0, uncertain = 0, judged = 0;

        for (const auto& m : channels)
        {
            if (! m.hasValues())
            {
                ++uncertain;
                v.lines.add (nameOf (m) + withoutValuesLine (m));
                continue;
            }
            ++judged;
            if (! m.polarityCertain)
            {
                ++uncertain;
                // Where the car's noise is the cause, more output soon clips: a longer,
                // averaged sweep or a quieter car lifts the speaker over it.
                v.lines.add (nameOf (m) + ko (" : 판정 불가 (SNR ") + formatFixed (m.snrDb, 1)
                             + ko (" dB) — 출력을 올리거나, 스윕을 4초로·평균을 4회로 늘려 다시 측정 (엔진·공조는 끄고)"));
            }
            else if (! m.polarityPositive)
            {
                ++inverted;
                v.lines.add (nameOf (m) + ko (" : 역상 → DSP에서 이 채널의 극성을 반전(Invert)하세요"));
            }
        }

        if (inverted + uncertain > 0)
            return judge (v, State::bad, ko ("역상 ") + juce::String (inverted) + ko ("개, 판정 불가 ")
                                             + juce::String (uncertain) + ko ("개 — 고친 뒤 다시 측정하세요."));

        judge (v, State::good, juce::String (judged) + ko ("개 채널 모두 정상 극성입니다."));
    }

    void timeAlignment (const Context& c, Verdict& v)
    {
        // A channel without a measured arrival (0, or unreadable) would pass for the nearest
        // driver and get a wrong delay: it is left out and named as not measured.
        std::vector<const ChannelMeasurement*> measured;
        juce::StringArray notMeasured;

        for (const auto& m : c.session.channels)
        {
            if (hasArrival (m))
                measured.push_back (&m);
            else if (! m.hasValues())
                notMeasured.add (nameOf (m) + withoutValuesLine (m));
            else
                notMeasured.add (nameOf (m) + ko (" : 도달 시간이 측정되지 않았습니다 — 지연 계산에서 뺐습니다"));
        }

        if (measured.size() < 2)
        {
            judge (v, State::bad, ko ("최소 두 개 채널을 측정해야 지연을 계산할 수 있습니다."));
            v.lines.addArray (notMeasured);
            return;
        }

        // The reference and every change as the time-alignment screen and the reports give
        // them: once all arrive within a sweep's precision, the channel the others were
        // delayed to, not whichever is a few µs late.
        const auto plan = DelayPlan::make (c.session.channels, c.session.baseline);
        const bool planned = plan.reference >= 0 && hasArrival (c.session.channels[(size_t) plan.reference]);
        const auto lowBandNote = planned ? DelayPlan::lowBandNote (plan) : juce::String();
        const auto entryOf = [&] (const ChannelMeasurement* m) -> const DelayPlan::Entry&
        {
            return plan.entries[(size_t) (m - c.session.channels.data())];
        };
        // Every time is the one the plan reads (arrivals, or an older session's peaks).
        const auto timeOf = [&] (const ChannelMeasurement* m) { return entryOf (m).timeMs; };
        const ChannelMeasurement* reference = planned ? &c.session.channels[(size_t) plan.reference] : measured.front();
        if (! planned)   // the latest arrival stands at exactly 0 ms: unreadable, left out
            for (const auto* m : measured)
                if (timeOf (m) > timeOf (reference))
                    reference = m;
        const auto changeOf = [&] (const ChannelMeasurement* m)
        {
            return planned ? (float) entryOf (m).changeMs : (float) (timeOf (reference) - timeOf (m));
        };

        // The plan's own word on a change inside its doubt, as every view gives it.
        const auto withheld = [&] (const ChannelMeasurement* m)
        {
            return planned && entryOf (m).withheld;
        };

        bool haveSnr = false;
        float minSnr = 0.0f;

        for (const auto* m : measured)
        {
            if (std::isfinite (m->snrDb))
            {
                minSnr = haveSnr ? std::min (minSnr, m->snrDb) : m->snrDb;
                haveSnr = true;
            }
        }

        // Every arrival was measured through the delays already in the DSP: the lines are
        // changes to them, and the reference keeps whatever it holds (never "0 ms").
        v.lines.add (ko ("기준(가장 늦게 도착): ") + nameOf (*reference) + ko ("  —  현재 지연 유지"));
        if (plan.kind == DelayKind::impulsePeak)
            v.lines.add (DelayPlan::peakSessionLine());

        float largest = 0.0f;

        for (const auto* m : measured)
        {
            if (m == reference)
                continue;

            // A change inside its own doubt (or below the reference, where no delay can go) is
            // no value to enter: the doubt and what to do are named below.
            const float d = changeOf (m);
            if (withheld (m))
                continue;
            // The distance of the delay as shown ("0.00 ms" never reads as "0.1 cm"); in float,
            // so an absurd arrival from a damaged file overflows to "—".
            const float cm = std::round (d * 100.0f) / 100.0f * 34.3f;
            largest = std::max (largest, d);
            if (DspChange::keepsDelay (d))
                v.lines.add (nameOf (*m) + ko (" : DSP 지연 유지"));
            else
                v.lines.add (nameOf (*m) + ko (" : DSP 지연 현재 값에 +") + formatFixed (d, 2) + ko (" ms   (거리차 ")
                             + formatFixed (cm, 1) + " cm)");
        }

        v.lines.addArray (notMeasured);

        if (haveSnr && minSnr < 10.0f)
        {
            judge (v, State::bad, ko ("SNR이 ") + formatFixed (minSnr, 1) + ko (" dB까지 떨어진 채널이 있습니다 — 이 값은 믿을 수 없습니다."));
            v.lines.insert (0, ko ("출력을 올리거나 주변 소음을 줄이고 다시 측정하세요."));
            return;
        }

        // Channels that all recorded one speaker (a DSP left with one speaker on) arrive
        // together whatever their delays: that is no alignment, and no delay can be read.
        {
            std::vector<SweepChannelDetail> recordings;
            recordings.reserve (measured.size());
            for (const auto* m : measured)
                recordings.push_back (SweepAnalysis::detailFromMeasurement (*m));
            std::vector<const SweepChannelDetail*> heard;
            for (const auto& d : recordings)
                heard.push_back (&d);
            if (SameSpeakerCheck::allOneSpeaker (heard))
            {
                v.lines = notMeasured;
                return judge (v, State::bad, SameSpeakerCheck::warningText());
            }
        }

        // An arrival the noise can move past the delay's precision cannot show the channels
        // aligned, nor give a value to enter: averaged sweeps read it closer.
        int doubtful = 0;
        for (const auto* m : measured)
            if (DspChange::arrivalDoubtful (m->arrivalUncertaintyMs, DspChange::arrivalDoubtLimitMs (m->id, m->sampleRate)))
            {
                ++doubtful;
                v.lines.add (nameOf (*m) + ko (" : ")
                             + (withheld (m) ? DelayPlan::withheldLine (entryOf (m))
                                             : ko ("도달 시간 ") + DspChange::arrivalDoubtText (m->arrivalUncertaintyMs)));
            }
        // Averaging lifts a sweep some 15 dB over a steady noise; where a band lies in the
        // engine's own tones even that is not enough, and only a quieter car reads it.
        if (doubtful > 0)
            return judge (v, State::warning, ko ("도달 시간이 소음에 흔들린 채널이 ") + juce::String (doubtful)
                                                 + ko ("개 있습니다 — 타임 얼라인먼트 화면에서 '평균'을 2회나 4회로 골라 다시 재세요. "
                                                       "그래도 흔들리면 시동과 공조를 끄고 다시 재세요."));

        if (DspChange::keepsDelay (largest))
        {
            if (notMeasured.isEmpty())
                return judge (v, State::good, ko ("모든 채널의 도달 시간이 0.05 ms 안으로 맞았습니다") + lowBandNote + ko (". 정렬 완료입니다."));

            return judge (v, State::warning,
                          ko ("측정된 채널의 도달 시간은 0.05 ms 안으로 맞았습니다") + lowBandNote
                              + ko (". 측정되지 않은 채널을 재고 다시 확인하세요."));
        }

        const float current = delaySpread (c.session.channels);
        const float before = delaySpread (c.session.baseline);
        const auto baselineMeasured = std::count_if (c.session.baseline.begin(), c.session.baseline.end(),
                                                     [] (const ChannelMeasurement& m) { return hasArrival (m); });

        // An older session's first measurement holds peaks: no spread of them tells how far
        // arrivals came.
        const bool sameKind = DelayPlan::make (c.session.baseline, {}).kind == plan.kind;
        if (baselineMeasured >= 2 && sameKind && before - 0.05f > current)
            return judge (v, State::warning, ko ("재측정: 정렬 오차 ") + formatFixed (before, 2) + ko (" → ") + formatFixed (current, 2)
                                                 + ko (" ms. 남은 값만 지금 값에 더하고 한 번 더 측정하세요."));

        judge (v, State::warning, ko ("아래 값을 측정할 때의 DSP 지연에 더하고, 다시 한 번 측정해 확인하세요."));
    }

    namespace
    {
        bool isSubwoofer (const juce::String& id)
        {
            const auto* def = ChannelCatalogue::instance().find (id);
            return def != nullptr && def->driverType == 4;
        }
    }

    void levelMatch (const Context& c, Verdict& v)
    {
        // Judged from the levels stored on the level-match screen, in its numbers: a channel
        // not stored there is not judged, whatever a sweep said about it. A subwoofer reads
        // quiet in broadband pink noise because it plays only the bottom octaves: matching
        // the mains to it would cut them all, so it is set apart and set by ear.
        std::vector<const Context::StoredLevel*> mains, subs;
        int buried = 0;
        for (const auto& level : c.storedLevels)
        {
            if (level.noSignal && level.backgroundDb != 0.0f)
            {
                ++buried;
                v.lines.add (channelDisplayName (level.id, level.name) + ko (" : 소음에 묻힘 (배경 ") + formatRounded (level.backgroundDb)
                             + ko (" dBFS) — 배경보다 ") + formatRounded (LevelOverBackground::clearDb)
                             + ko (" dB 크게 들리지 않아 레벨을 읽을 수 없습니다. 시동을 끄거나 공조를 끄고 조용할 때 다시 재생해 저장하세요"));
            }
            else if (level.noSignal)
                v.lines.add (channelDisplayName (level.id, level.name) + ko (" : 신호 없음 — 출력·케이블·뮤트를 확인하고 다시 저장하세요"));
            else if (std::isfinite (level.db))
                (isSubwoofer (level.id) ? subs : mains).push_back (&level);
        }

        // Where the noise buried the mains, no gain is advised and nothing is judged: the car is
        // too loud for the screen's quiet noise, whatever the speakers' levels are.
        if (mains.size() < 2 && buried > 0)
            return judge (v, State::warning, ko ("차 안 소음이 너무 커서 채널 레벨을 판단할 수 없습니다 — 시동을 끄거나 공조를 끄고 조용할 때 "
                                                 "레벨 매칭 화면에서 다시 재생해 저장하세요."));

        if (mains.size() < 2)
        {
            v.lines.add (ko ("채널마다 '재생' 후 '저장'을 누르세요. 저장한 채널끼리만 비교합니다 (서브우퍼는 따로 맞춥니다)."));
            return judge (v, State::warning, ko ("레벨 매칭 화면에 저장된 메인 채널이 두 개 이상 있어야 판정합니다."));
        }

        // The one reference: the quietest main, since only louder channels are turned down
        // (turning up costs headroom).
        const auto* reference = *std::min_element (mains.begin(), mains.end(), [] (const auto* a, const auto* b) { return a->db < b->db; });
        const float low = reference->db;
        float high = low;
        for (const auto* level : mains)
            high = std::max (high, level->db);
        const float spread = high - low;
        const auto referenceName = channelDisplayName (reference->id, reference->name);

        // The screen shows each level against its own reference; without one, the stored
        // level itself in dBFS.
        bool hasScreenReference = false;
        float screenReference = low;
        for (const auto& level : c.storedLevels)
            if (level.id == c.levelReference && ! level.noSignal && std::isfinite (level.db))
            {
                screenReference = level.db;
                hasScreenReference = true;
            }
        const auto onScreen = [&] (const Context::StoredLevel& level)
        {
            const float shown = level.db - screenReference;
            return ko ("   (화면 ") + (hasScreenReference ? (shown >= 0.0f ? "+" : "") + formatFixed (shown, 1) + " dB)"
                                                         : formatFixed (level.db, 1) + " dBFS)");
        };

        // The screen measures through whatever gains the DSP holds, so each value goes on
        // top of them.
        // Matched levels ask for nothing: a gain under what counts as matched would only move
        // a channel within the scatter of its own reading.
        const float leaveBelowDb = spread > matchedLevelDb ? 0.3f : std::numeric_limits<float>::infinity();
        v.lines.add (ko ("기준: ") + referenceName + ko (" (가장 작은 메인 채널) — 다른 메인 채널을 여기에 맞춰 내립니다"));
        for (const auto* level : mains)
        {
            const float g = low - level->db;
            const auto name = channelDisplayName (level->id, level->name);
            const auto what = level == reference ? ko ("기준 — 그대로")
                            : std::abs (g) < leaveBelowDb ? ko ("그대로")
                                                  : ko ("현재 DSP 게인에 ") + formatFixed (g, 1) + " dB";
            v.lines.add (name + " : " + what + onScreen (*level));
        }
        for (const auto* level : subs)
            v.lines.add (channelDisplayName (level->id, level->name) + ko (" : 메인과 따로 — 음악을 들으며 저음 양에 맞추세요")
                         + onScreen (*level));

        const auto named = ko (" (기준: ") + referenceName + ")";
        if (spread > 10.0f)
            return judge (v, State::warning,
                          ko ("메인 채널 간 차이가 ") + formatFixed (spread, 1)
                              + ko (" dB입니다 — 10 dB가 넘으면 DSP 게인만으로 맞추기보다 앰프 게인이나 유닛 배치를 먼저 확인하세요."));

        if (spread > matchedLevelDb)
            return judge (v, State::warning, ko ("메인 채널 간 차이 ") + formatFixed (spread, 1)
                                                 + ko (" dB. 아래 값을 지금 DSP 게인에 더하고 (내리는 방향입니다), 다시 재생해 저장하세요.") + named);

        judge (v, State::good, ko ("메인 채널 간 차이 ") + formatFixed (spread, 1) + ko (" dB — 레벨이 맞았습니다.") + named);
    }

    void leftRight (const Context& c, Verdict& v)
    {
        std::vector<float> left, right;

        for (const auto& level : midBandLevels (c.session.channels))
        {
            if (isLeftChannel (level.channel->id))
                left.push_back (level.db);
            else if (isRightChannel (level.channel->id))
                right.push_back (level.db);
        }

        // A side's channel whose mid band is mostly the car's noise has no level: left out
        // silently, its side's mean would stand for the other speakers alone.
        juce::StringArray buried;
        for (const auto& m : c.session.channels)
            if ((isLeftChannel (m.id) || isRightChannel (m.id)) && ! isSubwoofer (m.id) && midBandBuriedInNoise (m))
                buried.add (nameOf (m) + ko (" : 소음에 묻힘 — 200 Hz~4 kHz에서 들린 것의 대부분이 소음이라 좌/우 비교에서 뺐습니다. "
                                             "엔진·공조를 끄거나, 스윕을 4초로·평균을 4회로 늘려 이 채널을 다시 측정하세요"));

        if (left.empty() || right.empty())
        {
            v.lines.addArray (buried);
            return buried.isEmpty() ? judge (v, State::notJudged, ko ("좌/우 채널이 모두 측정되면 여기서 자동으로 비교합니다."))
                                    : judge (v, State::warning, ko ("소음에 묻힌 채널이 있어 좌/우를 비교할 수 없습니다 — 아래 채널을 다시 재세요."));
        }

        const float diff = average (left) - average (right);
        const float a = std::abs (diff);

        if (! buried.isEmpty())
        {
            v.lines.addArray (buried);
            return judge (v, State::warning, ko ("소음에 묻힌 ") + juce::String (buried.size()) + ko ("개 채널을 빼고 좌/우 평균 레벨 차이 ")
                                                 + formatFixed (a, 1) + ko (" dB — 그 채널을 다시 재야 판정합니다."));
        }

        if (a > 3.0f)
        {
            judge (v, State::warning, ko ("좌/우 평균 레벨 차이가 ") + formatFixed (a, 1) + ko (" dB입니다."));
            v.lines.add (diff > 0.0f ? ko ("왼쪽이 더 큽니다 — DSP에서 왼쪽 그룹을 ") + formatFixed (diff, 1) + ko (" dB 내리세요.")
                                     : ko ("오른쪽이 더 큽니다 — DSP에서 오른쪽 그룹을 ") + formatFixed (-diff, 1) + ko (" dB 내리세요."));
            v.lines.add (ko ("레벨을 맞춰도 남는 차이는 유닛 위치와 반사 때문입니다. 좁은 딥은 EQ로 메우지 마세요."));
            return;
        }

        judge (v, State::good, ko ("좌/우 평균 레벨 차이 ") + formatFixed (a, 1) + ko (" dB — 3 dB 안쪽입니다."));
    }

    namespace
    {
        /** Whether every shortfall is one a boost would have filled but for standing on a
            crossover's slope: nothing to change, the crossover sets that edge. The score names
            no other shortfall within what a boost may give: it moved those boosts off the
            edges it reads (ChannelTarget::boostOnEdge), which reach further in than the scored
            range's ends where two roll-offs in series round a corner (a midwoofer's 125 Hz
            behind 70 Hz, 1 dB short, named by the card as the band's end and asked for here). */
        bool slopeOnly (const ChannelTarget::Score& score)
        {
            return std::all_of (score.shortfalls.begin(), score.shortfalls.end(),
                                [] (const ChannelTarget::Correction& k) { return k.gainDb <= ChannelTarget::maxBoostDb; });
        }

        /** First thing to change on a channel: a crossover set past the driver comes first
            (EQ under it would fill a roll-off), then the largest correction, then what to
            check where the level is short. */
        juce::String firstHint (const ChannelTarget::Score& score)
        {
            if (score.driverHighPassHz > 0.0f || score.driverLowPassHz > 0.0f)
                return crossoverHint (score);
            if (! score.corrections.empty())
                return correctionHint (score.corrections.front());
            if (! score.shortfalls.empty() && ! slopeOnly (score))
                return shortfallHint (score.shortfalls.front(), score);
            return {};
        }

        ScoredChannel scored (const juce::String& name, const ChannelTarget::Score& score, const juce::String& method)
        {
            ScoredChannel entry { name, score.score, firstHint (score), (int) score.corrections.size(), method };
            if (entry.hint.isEmpty() && ! score.shortfalls.empty())
                entry.edgeNote = DisplayNumbers::hz (score.shortfalls.front().hz) + ko (" 부근 ")
                               + formatFixed (-score.shortfalls.front().deviationDb, 1)
                               + (ChannelTarget::crossoverEndsBandAt (score, score.shortfalls.front().hz)
                                      ? ko (" dB 모자람은 대역 끝 — 크로스오버가 정합니다")
                                      : ko (" dB 모자람은 대역 끝 — 유닛 자체의 롤오프(또는 차량 DSP에만 넣은 크로스오버)입니다"));
            for (const auto& k : score.corrections)
            {
                entry.lowestQ = entry.lowestQ > 0.0f ? std::min (entry.lowestQ, k.q) : k.q;
                entry.highestQ = std::max (entry.highestQ, k.q);
            }
            return entry;
        }
    }

    void channelTarget (const Context& c, Verdict& v)
    {
        std::vector<ScoredChannel> entries;
        int quiet = 0;

        // What the channel-target screen shows is what a person has just measured and reads
        // there: judged by anything else (an older sweep under live pink noise, another band),
        // the step repeated advice already entered.
        if (! c.channelTargetReadings.empty())
        {
            for (const auto& r : c.channelTargetReadings)
            {
                if (r.tooQuiet)
                {
                    ++quiet;
                    continue;
                }
                if (! r.score.valid || ! std::isfinite (r.score.score))
                    continue;
                entries.push_back (scored (channelDisplayName (r.id, r.name), r.score, r.live ? ko ("핑크노이즈") : ko ("스윕")));
                entries.back().stale = r.stale;
            }
            return judgeScores (std::move (entries), quiet, v);
        }

        for (const auto& m : c.session.channels)
        {
            if (m.magDb.empty() || ! m.hasValues())
                continue;

            // An SNR of 0 or below means none was measured: such channels are still scored.
            if (m.snrDb > 0.0f && m.snrDb < 12.0f)
            {
                ++quiet;
                continue;
            }

            const auto scoreIn = [&] (const ChannelTarget::Band& band)
            {
                std::vector<float> targetFreqs, targetDb;
                ChannelTarget::simulateDriver (c.targetFreqs, c.targetDb, band, {}, m.sampleRate, targetFreqs, targetDb);
                return ChannelTarget::scoreAgainstTarget (m.magDb, m.sampleRate, targetFreqs, targetDb, band, 0.0f,
                                                          [&m] (float hz) { return ChannelTarget::noiseDoubtInBandDb (hz, m.noiseDoubtDb); });
            };

            // The crossover's band, else the one read from the curve; a channel whose band
            // leaves nothing to score is judged over its driver type's band, not left out.
            const auto declared = c.bands.find (m.id);
            int unused = 0;
            const auto band = ChannelTarget::channelBand (m.id, declared != c.bands.end() ? &declared->second : nullptr, &m.magDb,
                                                          m.sampleRate, c.targetFreqs, c.targetDb, unused, m.noiseDoubtDb);
            // A band under two octaves is judged as its EQ recommendation fits it, as the
            // channel-target screen judges it: a mode is most of its scored range.
            ChannelTarget::Score score;
            if (EqRecommend::isNarrowBand (band))
            {
                const EqRecommend::Measured asEq { m.id, m.name, m.magDb, m.sampleRate, false, false, m.noiseDoubtDb, m.levelDb };
                const EqRecommend::CrossoverBand crossover = [&] (const juce::String&, ChannelTarget::Band& b)
                {
                    if (declared == c.bands.end())
                        return false;
                    b = declared->second;
                    return true;
                };
                if (const auto r = EqRecommend::narrowBandReading (asEq, crossover, c.targetFreqs, c.targetDb); r.holdsMode())
                    score = ChannelTarget::scoreAgainstTarget (m.magDb, m.sampleRate, r.targetHz, r.targetDb, band, 0.0f,
                                                               [&m] (float hz) { return ChannelTarget::noiseDoubtInBandDb (hz, m.noiseDoubtDb); },
                                                               r.levelDb);
            }
            if (! score.valid)
                score = scoreIn (band);
            if (! score.valid && score.hiHz > 0.0f && declared == c.bands.end())
                score = scoreIn (ChannelTarget::defaultBand (m.id));
            score.crossoverLow = declared != c.bands.end() && declared->second.hpHz > 0.0f;
            score.crossoverHigh = declared != c.bands.end() && declared->second.lpHz > 0.0f;
            if (! score.valid && score.hiHz > 0.0f)
            {
                v.lines.add (nameOf (m) + ko (" : 크로스오버의 하이패스와 로우패스가 겹쳐 채점할 구간이 남지 않습니다 — 채점에서 뺐습니다"));
                continue;
            }

            // A damaged curve can score NaN, which would break the ordering of the scores.
            if (! score.valid || ! std::isfinite (score.score))
                continue;
            // Advised as the channel-target screen advises a sweep.
            ChannelTarget::dropSweepDoubtful (score, m.noiseDoubtDb);

            entries.push_back (scored (nameOf (m), score, ko ("스윕")));
        }

        judgeScores (std::move (entries), quiet, v);
    }

    void judgeScores (std::vector<ScoredChannel> entries, int quiet, Verdict& v)
    {
        if (entries.empty())
            return judge (v, State::warning,
                          ko (quiet > 0 ? "측정이 너무 조용해서 채점할 수 없습니다 — 출력을 올리고 다시 재세요."
                                        : "채점할 측정 데이터가 없습니다 — 타임 얼라인먼트에서 채널을 먼저 재세요."));

        // A measurement taken before its channel's crossover or EQ changed shows neither: its
        // score and advice would judge the old sound against the new band.
        juce::StringArray stale;
        for (auto it = entries.begin(); it != entries.end();)
        {
            if (! it->stale)
            {
                ++it;
                continue;
            }
            stale.add (it->name + ko (" : 잰 뒤 크로스오버나 DSP 값이 바뀌었습니다 — 다시 재세요 (지난 측정으로는 조언하지 않습니다)"));
            it = entries.erase (it);
        }
        if (entries.empty() && ! stale.isEmpty())
        {
            v.lines.addArray (stale);
            return judge (v, State::warning, ko ("크로스오버나 DSP 값을 바꾼 채널을 다시 재세요."));
        }

        if (quiet > 0)
            v.lines.add (juce::String (quiet) + ko ("개 채널은 소음 대비 신호가 작아 채점에서 뺐습니다 — 출력을 올려 다시 재세요."));

        std::stable_sort (entries.begin(), entries.end(),
                          [] (const ScoredChannel& a, const ScoredChannel& b) { return a.score < b.score; });

        const float lowest = entries.front().score;
        float sum = 0.0f;
        for (const auto& e : entries)
            sum += e.score;
        const float mean = sum / (float) entries.size();

        for (const auto& e : entries)
            v.lines.add (e.name + " : " + formatRounded (e.score) + ko ("점")
                         + (e.method.isEmpty() ? juce::String() : " (" + e.method + ")")
                         + (e.hint.isNotEmpty() ? ko ("  → 먼저 ") + e.hint
                            : e.edgeNote.isNotEmpty() ? ko ("  (EQ로 손댈 곳 없음 — ") + e.edgeNote + ")"
                                                      : ko ("  (손댈 곳 없음)")));

        v.lines.addArray (stale);

        // A line holds one correction per channel: where there are more, say where they are,
        // or a person who enters the lines alone needs a round of measuring for each. The Qs
        // named are those the screen gives its bands.
        if (lowest < 80.0f && std::any_of (entries.begin(), entries.end(), [] (const ScoredChannel& e) { return e.corrections > 1; }))
        {
            float lowQ = 0.0f, highQ = 0.0f;
            for (const auto& e : entries)
                if (e.corrections > 0)
                {
                    lowQ = lowQ > 0.0f ? std::min (lowQ, e.lowestQ) : e.lowestQ;
                    highQ = std::max (highQ, e.highestQ);
                }
            if (! (lowQ > 0.0f))
                lowQ = highQ = ChannelTarget::Correction {}.q;
            v.lines.add (ko ("나머지 보정값은 이 단계 화면의 '이렇게 맞추세요'에 있습니다 — 모두 넣고 (")
                         + DisplayNumbers::qRange (lowQ, highQ) + (lowQ < highQ ? ko (", 밴드마다 화면에 적힌 Q") : juce::String())
                         + ko (") 다시 재세요."));
        }

        if (lowest < 65.0f)
            return judge (v, State::bad, ko ("가장 낮은 채널이 ") + formatRounded (lowest) + ko ("점입니다. 아래 값을 DSP에 넣고 다시 측정해 주세요."));

        if (lowest < 80.0f)
            return judge (v, State::warning, ko ("평균 ") + formatRounded (mean) + ko ("점, 가장 낮은 채널 ") + formatRounded (lowest)
                                                 + ko ("점. 아래 값을 넣으면 더 좋아집니다."));

        if (! stale.isEmpty())
            return judge (v, State::warning, ko ("평균 ") + formatRounded (mean) + ko ("점. 크로스오버나 DSP 값을 바꾼 채널을 다시 재세요."));

        judge (v, State::good, ko ("평균 ") + formatRounded (mean) + ko ("점. 유닛별 음색은 맞았습니다."));
    }

    namespace
    {
        /** One unit's result judged: its state, headline, a short word for a list, and
            what to do. */
        struct UnitJudgement
        {
            State state = State::good;
            juce::String headline, word;
            juce::StringArray advice;
        };

        bool drownedInNoise (const Session::Distortion& d)
        {
            return SweepSteps::drownedInNoise (d.sweepOverNoiseDb);
        }

        UnitJudgement judgeUnit (const Session::Distortion& d)
        {
            // Unreadable figures (from a damaged file) would fall through every test to "normal".
            if (! std::isfinite (d.worstThdPct) || ! std::isfinite (d.worstRubPct))
                return { State::warning, ko ("왜율 측정값을 읽을 수 없습니다 — '왜율 › 전 대역' 화면에서 다시 측정하세요."),
                         ko ("읽을 수 없음"), {} };

            // An engine's firing tones land where a sweep's harmonics are read: a healthy
            // driver in them reads 80-98 % THD and rub & buzz. No figure of such a sweep is a
            // finding, and no trim or crossover change would move it.
            if (drownedInNoise (d))
                return { State::warning,
                         ko ("차 안 소음이 너무 커서 왜율을 판단할 수 없습니다 — 스윕이 소음보다 ")
                             + juce::String (std::max (0, juce::roundToInt (*d.sweepOverNoiseDb))) + ko (" dB 컸을 뿐입니다."),
                         ko ("소음이 커서 판단 불가"),
                         { ko ("시동을 끄거나 더 조용한 곳으로 옮겨 소음을 줄인 뒤 다시 측정하세요 — 소음 속 수치는 유닛의 왜율이 아닙니다.") } };

            // Under a floor this low nothing the step flags (rub & buzz from 3 %, THD from 10 %)
            // could hide: distortion down there is a clean unit, not a reading that cannot judge,
            // and louder or closer would not lift a clean driver's distortion above it.
            const bool underFloor = d.worstThdPct < 2.0f * d.noiseFloorPct;
            if (underFloor && d.noiseFloorPct < cleanBelowFloorPct && d.worstRubPct < 2.0f * d.noiseFloorPct)
                return { State::good, ko ("왜율 정상 (측정 한계 ") + formatFixed (d.noiseFloorPct, 2)
                                          + ko ("% 수준으로 깨끗합니다) — 다음 채널로 넘어가세요."), ko ("정상"), {} };

            if (underFloor)
                return { State::warning,
                         ko ("왜율이 측정 한계(") + formatFixed (d.noiseFloorPct, 2) + ko ("%)에 가깝습니다 — 이 값으로는 판단할 수 없습니다."),
                         ko ("측정 한계 근처"), { ko ("출력을 올리거나 마이크를 유닛에 더 가까이 두고 다시 측정하세요.") } };

            if (d.worstRubPct > 3.0f)
                return { State::bad,
                         ko ("Rub & Buzz가 ") + formatFixed (d.worstRubPct, 2) + ko ("%입니다 — 유닛이나 트림에서 물리적인 잡음이 납니다."),
                         ko ("Rub & Buzz"),
                         { ko ("해당 주파수를 재생하며 도어 트림·그릴·배선을 손으로 눌러 확인하세요."),
                           ko ("유닛 자체 문제라면 크로스오버를 올려도 사라지지 않습니다.") } };

            if (d.worstThdPct > 10.0f)
                return { State::warning, ko ("최대 THD ") + formatFixed (d.worstThdPct, 2) + ko ("% — 유닛이 무리하고 있습니다."),
                         ko ("THD 높음"),
                         { ko ("크로스오버 단계로 돌아가 이 채널의 크로스오버를 올리거나 슬로프를 가파르게 하고 다시 측정하세요.") } };

            return { State::good, ko ("왜율 정상 — 다음 채널로 넘어가세요."), ko ("정상"), {} };
        }

        int severity (State s) { return s == State::bad ? 2 : s == State::warning ? 1 : 0; }

        /** What a result measured: the channels that played, or the output when they are
            not known, and the level. */
        juce::String measuredName (const Context::UnitResult& r)
        {
            juce::StringArray names;
            for (const auto& id : r.channels)
                names.add (channelDisplayName (id, {}));
            const auto name = measuredSpeakersName (names, measuredOutputName (r.output));
            return r.level.isNotEmpty() ? name + " · " + r.level : name;
        }
    }

    void distortion (const Context& c, Verdict& v)
    {
        // Every channel measured on the screen is judged, each by its latest result: a good
        // last sweep does not clear a channel measured before it.
        auto results = c.unitResults;
        if (results.empty() && c.session.distortion.present)
            results.push_back ({ c.session.distortion.channels, c.session.distortion.channelName, {}, c.session.distortion });

        if (results.empty())
            return judge (v, State::bad, ko ("왜율 측정 결과가 없습니다. '왜율 › 전 대역' 화면에서 채널별로 측정하세요."));

        // The analysis points' frequencies carry no fraction worth reading: whole hertz, as
        // the panel and the report show them.
        const auto figures = [] (const Session::Distortion& d)
        {
            // A sweep the noise drowned shows no figure that could be read as a finding.
            if (drownedInNoise (d))
                return std::make_pair (ko ("최대 THD — (소음 속 측정)"), ko ("Rub & Buzz — (소음 속 측정)"));
            return std::make_pair (ko ("최대 THD ") + formatFixed (d.worstThdPct, 2) + "% @ " + DisplayNumbers::wholeHz (d.worstThdHz),
                                   "Rub & Buzz " + formatFixed (d.worstRubPct, 2) + "% @ " + DisplayNumbers::wholeHz (d.worstRubHz));
        };

        if (results.size() == 1)
        {
            const auto& r = results.front();
            const auto [thd, rub] = figures (r.result);
            v.lines.add (ko ("측정 채널: ") + measuredName (r));
            v.lines.add (thd);
            v.lines.add (rub);
            auto j = judgeUnit (r.result);
            v.lines.addArray (j.advice);
            v.state = j.state;
            v.headline = j.headline;
            return;
        }

        // The results come in the order they were last measured: of those judged worst the
        // headline names the latest, so the sweep just made is never told as an earlier one.
        size_t worst = 0;
        std::vector<UnitJudgement> judged;
        for (size_t i = 0; i < results.size(); ++i)
        {
            judged.push_back (judgeUnit (results[i].result));
            if (severity (judged[i].state) >= severity (judged[worst].state))
                worst = i;
            const auto [thd, rub] = figures (results[i].result);
            v.lines.add (measuredName (results[i]) + " : " + thd + ", " + rub + " — " + judged[i].word);
        }

        if (judged[worst].state == State::good)
            return judge (v, State::good, ko ("측정한 ") + juce::String ((int) results.size())
                                              + ko ("개 항목 모두 왜율 정상 — 남은 채널이 있으면 하나씩 재고, 없으면 다음 단계로 넘어가세요."));

        v.lines.addArray (judged[worst].advice);
        v.state = judged[worst].state;
        v.headline = measuredName (results[worst]) + " — " + judged[worst].headline;
    }
}
