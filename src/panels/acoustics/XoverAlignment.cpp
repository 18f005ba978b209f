#include "panels/acoustics/XoverAlignment.h"

#include <cmath>
#include <complex>

namespace XoverAlignment
{
    namespace
    {
        juce::String k (const char* utf8) { return juce::String::fromUTF8 (utf8); }

        float gridFrequency (int i) { return 20.0f * std::pow (1000.0f, (float) i / (float) (gridPoints - 1)); }

        std::complex<float> at (const PreparedChannel& c, size_t i, float extraPhase = 0.0f)
        {
            return std::polar (c.magnitude[i], c.phase[i] + extraPhase);
        }

        float delayPhase (float hz, float delayMs) { return -2.0f * 3.1415927f * hz * delayMs * 0.001f; }

        float peak (const PreparedChannel& c)
        {
            float p = 0.0f;
            for (auto v : c.magnitude)
                p = juce::jmax (p, v);
            return p + 1.0e-20f;
        }

        juce::String whole (float hz) { return juce::String ((juce::int64) hz); }
    }

    PreparedChannel prepareChannel (const Measured& m)
    {
        PreparedChannel p;
        const int n = (int) juce::jmin (m.magDb.size(), m.phaseDeg.size());
        if (n < 4)
            return p;

        const double df = m.sampleRate * 0.5 / juce::jmax (n - 1, 1);
        for (int i = 0; i < gridPoints; ++i)
        {
            const float f = gridFrequency (i);
            const int bin = (int) juce::jlimit (1L, (long) (n - 1), std::lround (f / df));
            p.freqs.push_back (f);
            p.magnitude.push_back (std::pow (10.0f, m.magDb[(size_t) bin] / 20.0f));
            p.phase.push_back (m.phaseDeg[(size_t) bin] * 3.1415927f / 180.0f);
        }
        return p;
    }

    Band overlapBand (const PreparedChannel& a, const PreparedChannel& b)
    {
        Band band;
        const float peakA = peak (a), peakB = peak (b);
        bool found = false;
        for (size_t i = 0; i < a.magnitude.size() && i < b.magnitude.size(); ++i)
        {
            const float la = 20.0f * std::log10 (a.magnitude[i] / peakA + 1.0e-20f);
            const float lb = 20.0f * std::log10 (b.magnitude[i] / peakB + 1.0e-20f);
            if (la > -15.0f && lb > -15.0f && std::abs (la - lb) < 10.0f)
            {
                if (! found)
                    band.lo = a.freqs[i];
                band.hi = a.freqs[i];
                found = true;
            }
        }
        return band;
    }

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
            total += std::abs (at (a, i) + s * at (b, i, delayPhase (f, delayMs)));
            ++count;
        }
        return count > 0 ? (float) (total / count) : noScore;
    }

    Levels levels (const PreparedChannel& a, const PreparedChannel& b, float delayMs, bool invertB)
    {
        Levels l;
        const float s = invertB ? -1.0f : 1.0f;
        const auto db = [] (float v) { return 20.0f * std::log10 (v + 1.0e-9f); };
        for (size_t i = 0; i < a.freqs.size() && i < b.freqs.size(); ++i)
        {
            const auto A = at (a, i), B = at (b, i), Bd = at (b, i, delayPhase (a.freqs[i], delayMs));
            l.a.push_back (db (a.magnitude[i]));
            l.b.push_back (db (b.magnitude[i]));
            l.sumBefore.push_back (db (std::abs (A + B)));
            l.sumCorrected.push_back (db (std::abs (A + s * Bd)));
        }
        return l;
    }

    Best search (const PreparedChannel& a, const PreparedChannel& b, float lo, float hi)
    {
        Best best;
        for (bool invert : { false, true })
            for (int step = -300; step <= 300; ++step)
            {
                const float delay = (float) step * 0.01f;
                const float score = sumScore (a, b, delay, invert, lo, hi);
                if (score > best.score)
                    best = { score, delay, invert };
            }
        return best;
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

    juce::String recommendationText (const juce::String& nameB, const Best& best, Band band, float baseScore)
    {
        return k ("권장: ") + nameB + k (" 에 지연 ") + juce::String (best.delayMs, 2) + " ms"
             + (best.invert ? k (" + 극성 반전") : k (" (극성 그대로)")) + k ("   →  겹침 대역 ") + whole (band.lo) + "~"
             + whole (band.hi) + k (" Hz 합산 ") + gainDb (best.score, baseScore, true) + " dB";
    }

    juce::String noOverlapText() { return k ("두 채널이 겹치는 대역이 없습니다 — 크로스오버가 서로 떨어져 있으면 정합할 것이 없습니다."); }
    juce::String noOverlapForAutoText() { return k ("겹치는 대역이 없어 자동 정합을 할 수 없습니다."); }
    juce::String selectTwoText() { return k ("서로 다른 두 채널을 선택하세요."); }
    juce::String measureTwoText() { return k ("타임 얼라인먼트 화면에서 두 개 이상의 채널을 측정하세요."); }
}
