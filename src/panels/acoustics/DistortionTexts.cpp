/*
 * Turns an analysed sweep into the Korean texts of the result labels and into a session block, and
 * translates combo box ids into sweep settings. The result path runs through shown(), which either
 * joins headline, table and status or, for a sweep too close to the noise, returns a notice with a
 * table of dashes. No function keeps state, so they can be called in any order.
 */
#include "panels/acoustics/DistortionTexts.h"

#include "dsp/SweepBackgroundStep.h"
#include "model/DisplayNumbers.h"

#include <algorithm>
#include <cmath>

namespace DistortionTexts
{
namespace
{
    // The literals hold Hangul and symbols as UTF-8 bytes; juce::String's plain char constructor
    // expects ASCII and would garble them.
    juce::String korean (const char* text) { return juce::String::fromUTF8 (text); }

    juce::String truncated (float v) { return juce::String ((juce::int64) v); }

    juce::String padded (const juce::String& s)
    {
        // Right-aligns to 8 characters, so the table lines up only in a monospaced font. The max
        // stops a negative count: longer text goes through uncut and shifts the cells after it.
        return juce::String::repeatedString (" ", std::max (0, 8 - s.length())) + s;
    }

    constexpr double columns[] { 31.5, 63.0, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0 };
}

juce::String columnTitle (double hz)
{
    if (hz < 1000.0)
        return juce::String ((juce::int64) hz);
    return juce::String (hz / 1000.0, 0) + "k";
}

juce::String headline (const HarmonicProfile& p)
{
    auto s = korean ("최대 THD (사용 대역) ") + juce::String (p.worstThdPct, 2) + "% @ " + DisplayNumbers::wholeHz (p.worstThdHz);
    if (p.worstHighOrderPct > 0.0f)
        s << "      Rub&Buzz " << juce::String (p.worstHighOrderPct, 2) << "% @ " << DisplayNumbers::wholeHz (p.worstHighOrderHz);
    return s;
}

juce::String table (const HarmonicProfile& p, bool withFigures)
{
    juce::String hz ("Hz     "), thd ("THD%   "), rub ("Rub%   ");
    for (const double c : columns)
    {
        // Linear search for the profile point nearest the column; -1 marks an empty profile. The
        // strict comparison lets the earlier point win a tie.
        int best = -1;
        double bestDiff = 0.0;
        for (size_t i = 0; i < p.freqHz.size(); ++i)
        {
            const double d = std::abs ((double) p.freqHz[i] - c);
            if (best < 0 || d < bestDiff)
            {
                best = (int) i;
                bestDiff = d;
            }
        }
        // A point counts only within a quarter of the column's frequency: for 1000 Hz it must lie
        // above 750 and below 1250. A firstStrongHz of zero or less switches the band test off.
        const bool has = withFigures && best >= 0 && bestDiff < 0.25 * c && (p.firstStrongHz <= 0.0f || c >= p.firstStrongHz);
        const auto cellOf = [&] (const std::vector<float>& v)
        {
            // The value vectors may be shorter than freqHz; a missing entry becomes a dash instead
            // of an out-of-range read.
            return has && best < (int) v.size() ? juce::String (v[(size_t) best], 2) : juce::String ("-");
        };
        hz << padded (columnTitle (c));
        thd << padded (cellOf (p.thdPct));
        rub << padded (cellOf (p.highOrderPct));
    }
    return hz + "\n" + thd + "\n" + rub;
}

juce::String status (const HarmonicProfile& p)
{
    auto s = korean ("대표값 기준 대역 ") + truncated (p.firstStrongHz) + korean (" Hz 이상 (유닛이 제 출력을 내는 구간)") + "\n"
           + korean ("표시 구간 ") + truncated (p.firstHz) + " ~ " + truncated (p.lastHz) + " Hz"
           + korean ("   (기본파가 주변 소음보다 12 dB 이상 높은 구간만 표시합니다 — 스피커가 내지 못하는 대역에서는 왜율 비율 자체가 의미를 잃습니다)")
           + "\n" + korean ("측정 노이즈 플로어 ") + juce::String (p.noisePct, 3) + korean ("% — 이보다 낮은 값은 측정 한계입니다.");
    // Both tests must hold: 1.2 % against a worst THD of 2 % warns (limit 1 %), against 3 % it
    // does not (half is 1.5 %).
    if (p.worstHighOrderPct > 1.0f && p.worstHighOrderPct > 0.5f * p.worstThdPct)
        s << korean ("   ※ 고차 왜율이 높습니다 — 트림 떨림·그릴 접촉·보이스코일 마찰을 의심하세요.");
    return s;
}

Shown shown (const HarmonicProfile& p, std::optional<float> sweepOverNoiseDb)
{
    // The notice below dereferences sweepOverNoiseDb, so drownedInNoise has to be false for an
    // empty optional.
    if (! SweepSteps::drownedInNoise (sweepOverNoiseDb))
        return { headline (p), table (p), status (p) };

    // An idling engine's firing tones fall where the harmonics are read: a clean driver reads
    // 80-98 %. Nothing of it may look like a finding.
    return { korean ("차 안 소음이 너무 커서 왜율을 판단할 수 없습니다 — 스윕이 소음보다 ")
                 + juce::String (std::max (0, juce::roundToInt (*sweepOverNoiseDb))) + korean (" dB 컸을 뿐입니다."),
             table (p, false),
             korean ("시동을 끄거나 더 조용한 곳으로 옮겨 소음을 줄인 뒤 다시 측정하세요 — 소음 속 수치는 유닛의 왜율이 아닙니다. "
                     "판단하려면 스윕이 소음보다 ")
                 + juce::String (juce::roundToInt (SweepSteps::judgeableSweepOverNoiseDb)) + korean (" dB 이상 커야 합니다.") };
}

juce::String notComputable()
{
    return korean ("왜율을 계산할 수 없습니다 — 마이크에 들어온 신호가 주변 소음보다 충분히 크지 않습니다. 재생 레벨을 올리거나, "
                   "스윕 길이를 늘리거나, 마이크를 스피커에 더 가까이 두고 다시 측정하세요.");
}

Session::Distortion sessionBlock (const HarmonicProfile& p, const juce::String& channelName, std::optional<float> levelDbfs,
                                  const juce::StringArray& channels)
{
    Session::Distortion d;
    // An invalid profile leaves the block at its defaults; present is set only past this check.
    if (! p.valid)
        return d;
    d.present = true;
    d.channelName = channelName;
    d.levelDbfs = levelDbfs;
    d.channels = channels;
    d.freqs = p.freqHz;
    d.thdPct = p.thdPct;
    d.rubBuzzPct = p.highOrderPct;
    d.worstThdPct = p.worstThdPct;
    d.worstThdHz = p.worstThdHz;
    d.worstRubPct = p.worstHighOrderPct;
    d.worstRubHz = p.worstHighOrderHz;
    d.noiseFloorPct = p.noisePct;
    return d;
}

juce::String outputText (int id)
{
    return id <= 1 ? korean ("출력: 전체") : korean ("출력: ") + juce::String (id - 1);
}

// Id 2 gives index 0, the output that outputText labels 1. Ids of 1 or less, including the 0 of a
// box without a selection, give -1 for all outputs.
int outputIndexForId (int id) noexcept { return id > 1 ? id - 2 : -1; }

float levelForId (int id) noexcept
{
    static constexpr float levels[] { 0.1f, 0.25f, 0.5f };
    // The clamp keeps the index inside the array: id 0 reads 0.1, id 7 reads 0.5.
    return levels[juce::jlimit (1, 3, id) - 1];
}

int lengthMsForId (int id) noexcept
{
    static constexpr int lengths[] { 1000, 2000, 4000 };
    return lengths[juce::jlimit (1, 3, id) - 1];
}
}
