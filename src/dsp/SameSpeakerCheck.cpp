/*
 * Decides whether a set of channel recordings could all be of one speaker, first by arrival time
 * and then by response. allOneSpeaker drops recordings it cannot judge, requires the remaining
 * arrivals to lie close together, then has sameResponse compare each later recording with the
 * first. That comparison rests on bandLevel, whose NaN marks a band that cannot be read. Too
 * little evidence gives false, so no warning is raised on a guess.
 */
#include "dsp/SameSpeakerCheck.h"

#include "dsp/Biquad.h"
#include "model/DspChange.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace SameSpeakerCheck
{
namespace
{
    /** The band's power mean of the response, in dB at the recording's own level; NaN where
        the band lies outside the sweep or the curve. */
    double bandLevel (const SweepChannelDetail& d, double centreHz)
    {
        const auto& mag = d.rawMagDb;
        const double binHz = d.sampleRate / (2.0 * (double) (mag.size() - 1));
        const double edge = std::pow (2.0, 1.0 / 6.0);
        // Written as a negated <= so that a NaN limit is refused too. At 48 kHz the limit is 20
        // kHz: a 16 kHz band reaches 17.96 kHz and passes, a 20 kHz one does not.
        if (! (centreHz * edge <= std::min (20000.0, 0.45 * d.sampleRate)))
            return std::numeric_limits<double>::quiet_NaN();
        const auto lo = (size_t) std::max (1.0, std::ceil (centreHz / edge / binHz));
        const auto hi = std::min (mag.size() - 1, (size_t) std::floor (centreHz * edge / binHz));
        // Low bands can fall between two bins: with bins 5.86 Hz apart, 17.8 to 22.4 Hz gives lo =
        // 4 and hi = 3.
        if (hi < lo)
            return std::numeric_limits<double>::quiet_NaN();
        double power = 0.0;
        for (size_t k = lo; k <= hi; ++k)
            power += std::pow (10.0, (double) mag[k] / 10.0);
        return 10.0 * std::log10 (power / (double) (hi - lo + 1) + 1.0e-30) + (double) d.levelDb;
    }

    bool sameResponse (const SweepChannelDetail& a, const SweepChannelDetail& b)
    {
        // The bands where the first recording is loud (its speaker's own band, within 20 dB
        // of its loudest): the median difference of the third-octave levels there. Outside
        // that band the levels are the noise's, or depend on where each window starts.
        const auto& centres = isoThirdOctaveCentres();
        std::vector<double> levelsA;
        double loudest = -std::numeric_limits<double>::infinity();
        for (const auto centre : centres)
        {
            levelsA.push_back (bandLevel (a, centre));
            if (std::isfinite (levelsA.back()))
                loudest = std::max (loudest, levelsA.back());
        }
        std::vector<double> differences;
        for (size_t i = 0; i < centres.size(); ++i)
        {
            const double levelB = bandLevel (b, centres[i]);
            if (std::isfinite (levelsA[i]) && std::isfinite (levelB) && levelsA[i] >= loudest - 20.0)
                differences.push_back (std::abs (levelsA[i] - levelB));
        }
        // Fewer than four shared bands are too few to call two responses the same.
        if (differences.size() < 4)
            return false;
        // For an even count this is the upper of the two middle values: 0.2, 0.4, 1.8 and 3.0 dB
        // give 1.8, which fails the 1.5 dB limit.
        const auto middle = differences.begin() + (std::ptrdiff_t) (differences.size() / 2);
        std::nth_element (differences.begin(), middle, differences.end());
        return *middle <= (double) bandToleranceDb;
    }
}

bool allOneSpeaker (const std::vector<const SweepChannelDetail*>& recordings)
{
    // This filter also keeps what later steps rely on: two or more magnitude bins and a positive
    // rate for bandLevel's bin spacing, and finite delays, without which minmax_element has no
    // valid ordering.
    std::vector<const SweepChannelDetail*> heard;
    for (const auto* d : recordings)
        if (d != nullptr && ! d->noSignal && ! d->clipped && d->rawMagDb.size() >= 2 && d->sampleRate > 0.0
            && std::isfinite (d->delayMs) && ! DspChange::arrivalDoubtful (d->arrivalUncertaintyMs, arrivalToleranceMs))
            heard.push_back (d);
    if (heard.size() < 2)
        return false;

    const auto [earliest, latest] = std::minmax_element (heard.begin(), heard.end(),
                                                         [] (auto* x, auto* y) { return x->delayMs < y->delayMs; });
    float doubt = 0.0f;
    for (const auto* d : heard)
        if (std::isfinite (d->arrivalUncertaintyMs))
            doubt = std::max (doubt, d->arrivalUncertaintyMs);
    // Two arrivals may be off in opposite directions, so the largest doubt counts twice: 0.05 ms
    // of doubt allows a spread of 0.25 ms.
    if ((*latest)->delayMs - (*earliest)->delayMs > arrivalToleranceMs + 2.0f * doubt)
        return false;

    // The first recording kept sets the bands compared, so the order of the list can affect the
    // result.
    for (size_t i = 1; i < heard.size(); ++i)
        if (! sameResponse (*heard[0], *heard[i]))
            return false;
    return true;
}

juce::String warningText()
{
    return juce::String::fromUTF8 ("모든 채널에서 같은 스피커가 녹음되었습니다: 도착 시간과 주파수별 레벨이 측정 오차 안에서 모두 같아, "
                                   "지연이 맞았는지 알 수 없습니다. 채널마다 그 채널의 스피커만 소리 나는지 DSP의 스피커 켜기"
                                   "(가상 차량 DSP에서는 '이것만')와 출력 배선을 확인한 뒤 다시 측정하세요.");
}
}
