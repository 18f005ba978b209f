/*
 * Works as a chain of functions that keep nothing between calls. prepareChannel turns each
 * measurement into magnitude and phase on a shared grid, overlapBand picks the range where the two
 * compete, and sumScore rates a delay and polarity by the mean sum there. search tries the
 * settings, advise weighs its winner against plain time alignment, and worthChanging decides
 * whether the gain matters. The text functions word that outcome, and defaultPair chooses the
 * channels to begin with. Combining two channels relies on equal indices meaning equal
 * frequencies.
 */
#include "panels/acoustics/XoverAlignment.h"

#include "model/ChannelCatalogue.h"
#include "model/DspChange.h"
#include "model/StoredValues.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <tuple>

namespace XoverAlignment
{
    namespace
    {
        juce::String k (const char* utf8) { return juce::String::fromUTF8 (utf8); }

        // Logarithmic from 20 Hz at index 0 to 20 kHz at the last, each point about 2.2 % above
        // the one before, so every octave has about the same number of points.
        float gridFrequency (int i) { return 20.0f * std::pow (1000.0f, (float) i / (float) (gridPoints - 1)); }

        // One grid point as a complex number, so that adding two of them takes phase into account.
        // extraPhase, in radians, is where a trial delay enters.
        std::complex<float> at (const PreparedChannel& c, size_t i, float extraPhase = 0.0f)
        {
            return std::polar (c.magnitude[i], c.phase[i] + extraPhase);
        }

        // A delay turns the phase backwards in proportion to frequency: 0.5 ms at 1000 Hz is half
        // a turn, -pi.
        float delayPhase (float hz, float delayMs) { return -2.0f * 3.1415927f * hz * delayMs * 0.001f; }

        // The tiny offset keeps the result above zero, as overlapBand divides by it.
        float peak (const PreparedChannel& c)
        {
            float p = 0.0f;
            for (auto v : c.magnitude)
                p = juce::jmax (p, v);
            return p + 1.0e-20f;
        }

        // Cuts off the fraction rather than rounding: 1999.7 reads 1999.
        juce::String whole (float hz) { return juce::String ((juce::int64) hz); }
    }

    bool levelsKnown (const Measured& a, const Measured& b)
    {
        return StoredValues::levelKnown (a.levelDb) && StoredValues::levelKnown (b.levelDb);
    }

    juce::String helpText (bool known)
    {
        if (! known)
            return StoredValues::levelsUnknownText();
        // The 0.5 dB and 3 dB written in this text are minimumGainDb and mendsCancellationDb;
        // change them together.
        return k ("두 유닛의 응답이 겹치는 대역(파란 띠)에서 합이 최대가 되는 지연·극성을 찾습니다. "
                  "측정은 지금 DSP 값을 거친 것이므로, 권장은 지금 값에서 바꿀 만큼입니다. "
                  "합이 0.5 dB도 늘지 않으면 바꾸지 않고, 타임 얼라인먼트나 극성을 되돌리는 변경은 "
                  "합이 3 dB 넘게 꺼질 때만 권합니다.");
    }

    float arrivalApartMs (const Measured& a, const Measured& b)
    {
        const auto arrivalA = MeasuredTimes::pathArrival (a), arrivalB = MeasuredTimes::pathArrival (b);
        if (arrivalA && arrivalB)
            return (float) (arrivalA->ms() - arrivalB->ms());
        return (float) (MeasuredTimes::impulsePeak (a).ms() - MeasuredTimes::impulsePeak (b).ms());
    }

    // Samples the measurement at the grid frequencies. Fewer than four bins common to both curves
    // give an empty channel, which callers must check for.
    PreparedChannel prepareChannel (const Measured& m, bool withLevel)
    {
        PreparedChannel p;
        const int n = (int) juce::jmin (m.magDb.size(), m.phaseDeg.size());
        if (n < 4)
            return p;

        // The bins run from 0 Hz to half the sample rate inclusive, so n bins make n - 1 steps:
        // 4097 bins at 48 kHz are 5.86 Hz apart.
        const double df = m.sampleRate * 0.5 / juce::jmax (n - 1, 1);
        const float level = withLevel && std::isfinite (m.levelDb) ? m.levelDb : 0.0f;
        const double peakMs = MeasuredTimes::impulsePeak (m).ms();
        const double arrivalMs = std::isfinite (peakMs) ? peakMs : 0.0;
        for (int i = 0; i < gridPoints; ++i)
        {
            const float f = gridFrequency (i);
            // The nearest bin, without interpolation: with that spacing 1000 Hz falls at 170.7 and
            // takes bin 171. The lower limit avoids the 0 Hz bin; the upper one reuses the last
            // bin where the grid goes beyond half the sample rate.
            const int bin = (int) juce::jlimit (1L, (long) (n - 1), std::lround (f / df));
            p.freqs.push_back (f);
            p.magnitude.push_back (std::pow (10.0f, (m.magDb[(size_t) bin] + level) / 20.0f));
            // In double and wrapped: milliseconds of arrival are many turns at the top.
            const double turns = (double) f * arrivalMs * 0.001;
            // Only the fraction of a turn matters: 20 kHz arriving at 5.125 ms is 102.5 turns,
            // which leaves half a turn, -pi. Dropping whole turns before the cast to float keeps
            // the precision.
            const double arrival = -2.0 * juce::MathConstants<double>::pi * (turns - std::floor (turns));
            p.phase.push_back (m.phaseDeg[(size_t) bin] * 3.1415927f / 180.0f + (float) arrival);
        }
        return p;
    }

    // Compares the channels each against its own peak, so a difference in overall level does not
    // move the band.
    Band overlapBand (const PreparedChannel& a, const PreparedChannel& b)
    {
        Band band;
        const float peakA = peak (a), peakB = peak (b);
        bool found = false;
        for (size_t i = 0; i < a.magnitude.size() && i < b.magnitude.size(); ++i)
        {
            const float la = 20.0f * std::log10 (a.magnitude[i] / peakA + 1.0e-20f);
            const float lb = 20.0f * std::log10 (b.magnitude[i] / peakB + 1.0e-20f);
            // Both must be within 15 dB of their peaks and less than 10 dB apart: -3 and -12 dB
            // count, -2 and -14 dB do not.
            if (la > -15.0f && lb > -15.0f && std::abs (la - lb) < 10.0f)
            {
                // lo is the first point that qualifies and hi the last, so a gap between them is
                // included. With no such point the band stays 0 to 0.
                if (! found)
                    band.lo = a.freqs[i];
                band.hi = a.freqs[i];
                found = true;
            }
        }
        return band;
    }

    // The mean of the summed amplitude over the grid points from lo to hi, linear rather than in
    // dB. Two channels of magnitude 1 score 2 in phase and 0 in opposition. Channels of different
    // length, empty ones, or a range without points give noScore.
    float sumScore (const PreparedChannel& a, const PreparedChannel& b, float delayMs, bool invertB, float lo, float hi)
    {
        if (a.magnitude.size() != b.magnitude.size() || a.magnitude.empty())
            return noScore;

        const float s = invertB ? -1.0f : 1.0f;
        double total = 0.0;
        int count = 0;
        for (size_t i = 0; i < a.freqs.size(); ++i)
        {
            const float f = a.freqs[i];
            if (f < lo || f > hi)
                continue;
            // Only B is shifted or turned over; A stays the reference.
            total += std::abs (at (a, i) + s * at (b, i, delayPhase (f, delayMs)));
            ++count;
        }
        return count > 0 ? (float) (total / count) : noScore;
    }

    Levels levels (const PreparedChannel& a, const PreparedChannel& b, float delayMs, bool invertB)
    {
        Levels l;
        const float s = invertB ? -1.0f : 1.0f;
        // The offset puts complete cancellation at -180 dB instead of minus infinity.
        const auto db = [] (float v) { return 20.0f * std::log10 (v + 1.0e-9f); };
        for (size_t i = 0; i < a.freqs.size() && i < b.freqs.size(); ++i)
        {
            // B is needed twice: as measured for the sum before, and delayed for the corrected
            // sum. Its own curve uses the magnitude alone, which a delay does not change.
            const auto A = at (a, i), B = at (b, i), Bd = at (b, i, delayPhase (a.freqs[i], delayMs));
            l.a.push_back (db (a.magnitude[i]));
            l.b.push_back (db (b.magnitude[i]));
            l.sumBefore.push_back (db (std::abs (A + B)));
            l.sumCorrected.push_back (db (std::abs (A + s * Bd)));
        }
        return l;
    }

    // Tries all 601 delays in both polarities. The score rises and falls repeatedly as the delay
    // turns the phase, so climbing from one starting point could stop at a lesser maximum. Should
    // no setting score, the result keeps noScore.
    Best search (const PreparedChannel& a, const PreparedChannel& b, float lo, float hi)
    {
        Best best;
        for (bool invert : { false, true })
            for (int step = -300; step <= 300; ++step)
            {
                // Computed from an integer step, so rounding errors do not build up along the
                // range.
                const float delay = (float) step * 0.01f;
                const float score = sumScore (a, b, delay, invert, lo, hi);
                if (score > best.score)
                    best = { score, delay, invert };
            }
        return best;
    }

    Best advise (const PreparedChannel& a, const PreparedChannel& b, float lo, float hi, float aligningMs, const Best& best)
    {
        // Brought onto search's own grid and range: 1.237 ms becomes 1.24 and 4.1 becomes 3.0. An
        // arrival difference that is not finite counts as 0.
        const float aligning = juce::jlimit (-3.0f, 3.0f, std::round (std::isfinite (aligningMs) ? aligningMs * 100.0f : 0.0f) / 100.0f);
        const Best aligned { sumScore (a, b, aligning, false, lo, hi), aligning, false };
        // With 0.5 for the aligned pair, a best of 0.8 gains 4.1 dB and is advised; with 0.7 it
        // gains only 1.2 dB and the alignment stands.
        const float more = 20.0f * std::log10 ((best.score + 1.0e-9f) / (aligned.score + 1.0e-9f));
        return more >= mendsCancellationDb ? best : aligned;
    }

    juce::String gainDb (float score, float baseScore, bool plusSign)
    {
        const float gain = 20.0f * std::log10 ((score + 1.0e-9f) / (baseScore + 1.0e-9f));
        return (plusSign && gain >= 0.0f ? "+" : "") + juce::String (gain, 1);
    }

    juce::String analysisText (Band band, float gain, bool invertB)
    {
        return k ("겹침 대역 ") + whole (band.lo) + "~" + whole (band.hi) + " Hz" + k ("      현재 설정 합산 이득 ")
             + juce::String (gain, 1) + " dB" + (invertB ? k ("  (B 극성 반전)") : juce::String());
    }

    // noScore is ruled out first, because a negative score has no logarithm. The threshold of 0.5
    // dB is a ratio of about 1.059, so 1.06 against 1.00 passes and 1.05 does not.
    bool worthChanging (const Best& best, float baseScore)
    {
        return best.score > noScore && 20.0f * std::log10 ((best.score + 1.0e-9f) / (baseScore + 1.0e-9f)) >= minimumGainDb;
    }

    juce::String recommendationText (const juce::String& nameA, const juce::String& nameB, const Best& best, Band band,
                                     float baseScore)
    {
        const auto bandText = k ("겹침 대역 ") + whole (band.lo) + "~" + whole (band.hi) + " Hz";
        if (! worthChanging (best, baseScore))
            return k ("권장: 바꿀 것 없음 — 지금 설정이 ") + bandText + k (" 합산 최대에서 ") + juce::String (minimumGainDb, 1)
                 + k (" dB 안입니다 (지연·극성 그대로).");

        // The measurement went through the DSP's settings: what is advised is a change to them.
        const auto delay = juce::String (std::abs (best.delayMs), 2);
        juce::String change;
        // Below 0.005 ms the delay would print as 0.00, so it is left out. A negative delay can be
        // taken from B or added to A, as only the difference between the two affects the sum.
        if (best.delayMs >= 0.005f)
            change = nameB + k (" 의 현재 지연에 +") + delay + " ms";
        else if (best.delayMs <= -0.005f)
            change = nameB + k (" 의 현재 지연에서 ") + delay + k (" ms 빼기 (그만큼 지연이 없으면 ") + nameA + k (" 에 +")
                   + delay + " ms)";
        // Names B only when no delay text came before it, since that text already does.
        if (best.invert)
            change << (change.isEmpty() ? nameB + k (" 의 극성을 지금과 반대로 (지연 그대로)") : k (", 극성은 지금과 반대로"));
        return k ("권장: ") + change + k ("   →  ") + bandText + k (" 합산 ") + gainDb (best.score, baseScore, true) + " dB";
    }

    juce::String keptAlignmentText (const Best& loudest, const Best& kept, const juce::String& noChange)
    {
        // Measured against the kept setting, not the untouched pair: a search result that adds too
        // little to it needs no explanation.
        if (! worthChanging (loudest, kept.score))
            return noChange;
        juce::String change;
        if (! DspChange::keepsDelay (loudest.delayMs))
            change << k ("B 지연 ") << (loudest.delayMs > 0.0f ? "+" : "") << juce::String (loudest.delayMs, 2) << " ms";
        if (loudest.invert)
            change << (change.isEmpty() ? k ("B ") : juce::String (", ")) << k ("극성 반대");
        // Neither a delay nor a polarity differs, so there is nothing that was passed over.
        if (change.isEmpty())
            return noChange;
        // One line of the result row: what was passed over, its gain, and why.
        return k ("권장: 바꿀 것 없음 (지연·극성 그대로) — ") + change + k ("면 합산 ") + gainDb (loudest.score, kept.score, true)
             + k (" dB이나 타임 얼라인먼트·극성을 되돌립니다");
    }

    namespace
    {
        struct Corners { float hp = 0.0f, lp = 0.0f; };

        Corners cornersOf (const Measured& m)
        {
            return { m.highPassHz, m.lowPassHz };
        }

        // An id the catalogue does not hold gets 3, which defaultPair does not count as left or
        // right.
        int sideOf (const juce::String& id)
        {
            const auto* def = ChannelCatalogue::instance().find (id);
            return def != nullptr ? def->side : 3;
        }
    }

    // Tries each ordered pair as lower and upper channel and keeps the one with the smallest rank.
    std::pair<int, int> defaultPair (const std::vector<Measured>& list)
    {
        if (list.size() < 2)
            return { -1, -1 };

        std::vector<Corners> corners;
        for (const auto& m : list)
            corners.push_back (cornersOf (m));

        // Two pass bands meet where the lower one's low-pass lies within half an octave of
        // the upper one's high-pass.
        std::pair<int, int> best { 0, 1 };
        // Worse than any real candidate, whose first element is at most 2, so the first match
        // replaces the fallback pair.
        auto bestRank = std::make_tuple (3, 1.0e9f, (int) list.size(), (int) list.size());
        for (int lower = 0; lower < (int) list.size(); ++lower)
            for (int upper = 0; upper < (int) list.size(); ++upper)
            {
                const auto& l = corners[(size_t) lower];
                const auto& u = corners[(size_t) upper];
                // Both corners at the meeting point must be set, and the lower channel's high-pass
                // must lie below the upper one's, so the pair is not taken in reverse.
                if (lower == upper || l.lp <= 0.0f || u.hp <= 0.0f || l.hp >= u.hp)
                    continue;
                // At least 1 whichever corner is higher. Corners at 80 and 100 Hz give 1.25 and
                // match; 80 and 120 Hz give 1.5, over the limit of 1.414.
                const float ratio = std::max (l.lp, u.hp) / std::min (l.lp, u.hp);
                if (ratio > std::sqrt (2.0f))
                    continue;
                const int sideA = sideOf (list[(size_t) lower].id), sideB = sideOf (list[(size_t) upper].id);
                // 0 for two channels both on side 0 or both on side 1, 1 for two that share
                // another value, 2 for different sides.
                const int sides = sideA != sideB ? 2 : sideA <= 1 ? 0 : 1;
                // Tuples compare from the left, so a pair on one side at ratio 1.3 beats a mixed
                // pair at 1.0; the indices only settle ties.
                const auto rank = std::make_tuple (sides, ratio, std::min (lower, upper), std::max (lower, upper));
                if (rank < bestRank)
                {
                    bestRank = rank;
                    best = { lower, upper };
                }
            }
        return best;
    }

    float levelViewTop (const Levels& levels)
    {
        float loudest = -1.0e9f;
        for (const auto* curve : { &levels.a, &levels.b })
            for (auto v : *curve)
                if (std::isfinite (v))
                    loudest = std::max (loudest, v);
        if (loudest < -1.0e8f)
            return 10.0f;
        // 6 dB is the most that two equal curves gain in phase, and 2 dB is room above it. A
        // loudest point of 74 dB gives 82 and so a top of 90.
        return 10.0f * std::ceil ((loudest + 6.0f + 2.0f) / 10.0f);
    }

    juce::String noOverlapText() { return k ("두 채널이 겹치는 대역이 없습니다 — 크로스오버가 서로 떨어져 있으면 정합할 것이 없습니다."); }
    juce::String noOverlapForAutoText() { return k ("겹치는 대역이 없어 자동 정합을 할 수 없습니다."); }
    juce::String selectTwoText() { return k ("서로 다른 두 채널을 선택하세요."); }
    juce::String measureTwoText() { return k ("타임 얼라인먼트 화면에서 두 개 이상의 채널을 측정하세요."); }
}
