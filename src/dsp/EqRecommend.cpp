#include "dsp/EqRecommend.h"

#include "dsp/Biquad.h"
#include "dsp/NarrowBandFlanks.h"
#include "model/DisplayNumbers.h"
#include "model/NoSignalTexts.h"
#include "model/StoredValues.h"
#include "model/TextChars.h"
#include "dsp/SweepAnalysis.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace EqRecommend
{
    namespace
    {
        juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

        // Compares letter by letter after folding case, without the C locale, so "좌"/"우"
        // and Latin suffixes are matched the same way whatever the process runs under.
        bool endsWithIgnoreCase (const juce::String& text, const juce::String& suffix)
        {
            const int n = text.length(), m = suffix.length();
            if (m > n)
                return false;
            for (int i = 0; i < m; ++i)
                if (TextChars::toLower (text[n - m + i]) != TextChars::toLower (suffix[i]))
                    return false;
            return true;
        }

    }

    juce::String pairLeftRight (const juce::String& name, int& side)
    {
        static const std::pair<const char*, int> suffixes[] = {
            { "Left", 'L' }, { "Right", 'R' }, { "L", 'L' }, { "R", 'R' }, { "좌", 'L' }, { "우", 'R' },
        };

        const auto trimmed = TextChars::trim (name);
        const int n = trimmed.length();

        for (const auto& [text, suffixSide] : suffixes)
        {
            const auto suffix = utf8 (text);
            const int m = suffix.length();
            if (n <= m || ! endsWithIgnoreCase (trimmed, suffix))
                continue;

            const auto before = trimmed[n - m - 1];
            if (! (before == ' ' || before == '-' || before == '_' || ! TextChars::isLetter (before)))
                continue;

            auto base = trimmed.substring (0, n - m);
            while (base.isNotEmpty() && TextChars::isWhitespace (base.getLastCharacter()))
                base = base.dropLastCharacters (1);
            while (base.isNotEmpty() && (base.endsWithChar ('-') || base.endsWithChar ('_') || base.endsWithChar (' ')))
                base = base.dropLastCharacters (1);

            side = suffixSide;
            return base;
        }

        side = 0;
        return trimmed;
    }

    std::vector<Source> buildSources (const std::vector<Measured>& measured)
    {
        std::vector<Source> sources;
        for (const auto& m : measured)
            sources.push_back ({ m.name, juce::StringArray (m.key) });

        for (const auto& left : measured)
        {
            int leftSide = 0;
            const auto base = pairLeftRight (left.name, leftSide);
            if (leftSide != 'L')
                continue;

            for (const auto& right : measured)
            {
                if (&right == &left)
                    continue;
                int rightSide = 0;
                const auto rightBase = pairLeftRight (right.name, rightSide);
                if (rightSide == 'R' && rightBase == base)
                {
                    juce::StringArray keys;
                    keys.add (left.key);
                    keys.add (right.key);
                    sources.push_back ({ base + utf8 (" 좌우 평균"), keys });
                }
            }
        }

        if (measured.size() >= 2)
            sources.push_back ({ utf8 ("전체 채널 평균 (공통 EQ)"), {} });
        return sources;
    }

    juce::String historyKey (const Source& source)
    {
        return source.keys.isEmpty() ? juce::String ("*") : source.keys.joinIntoString ("+");
    }

    std::vector<float> logGrid (double stepOct)
    {
        std::vector<float> grid;
        const double ratio = std::pow (2.0, stepOct);
        for (double f = 20.0; f <= 20000.0; f *= ratio)
            grid.push_back ((float) f);
        return grid;
    }

    juce::String refusal (const std::vector<Measured>& measured, const Source& source)
    {
        // A speaker the car's noise buried may well be wired right: the noise is what to
        // act on, not a cable.
        const auto buriedText = [] (float noiseDbfs)
        {
            const auto level = NoSignalTexts::noiseLevelText (noiseDbfs);
            return utf8 (" 측정은 차 안 소음에 묻혔습니다") + (level.isNotEmpty() ? " (" + level + ")" : juce::String())
                 + utf8 (" — EQ를 계산하지 않습니다. 시동을 끄거나 공조를 끄고 조용할 때, 또는 출력을 올리거나 "
                         "스윕을 4초로 길게·평균을 4회로 늘려 타임 얼라인먼트에서 다시 측정하세요.");
        };
        const Measured* buried = nullptr;
        int usable = 0;
        for (const auto& m : measured)
        {
            if (! source.keys.isEmpty() && ! source.keys.contains (m.key))
                continue;
            if (! m.noSignal && ! m.clipped)
                ++usable;
            else if (! source.keys.isEmpty())
                return m.name + (m.clipped && ! m.noSignal ? utf8 (" 측정이 과부하입니다 — EQ를 계산하지 않습니다. "
                                                                     "마이크 게인이나 출력 볼륨을 낮추고 다시 측정하세요.")
                                 : m.noiseBuried ? buriedText (m.noiseDbfs)
                                                 : utf8 (" 측정에는 신호가 없고 잡음뿐입니다 — EQ를 계산하지 않습니다. "
                                                         "출력·케이블·뮤트를 확인하고 타임 얼라인먼트에서 다시 측정하세요."));
            else if (m.noiseBuried)
                buried = &m;
        }
        if (usable == 0 && source.keys.isEmpty())
            return buried != nullptr ? utf8 ("신호가 제대로 측정된 채널이 없습니다 — ") + buried->name + buriedText (buried->noiseDbfs)
                                     : utf8 ("신호가 제대로 측정된 채널이 없습니다 — EQ를 계산하지 않습니다. 타임 얼라인먼트에서 다시 측정하세요.");
        return {};
    }

    bool gatherMeasured (const std::vector<Measured>& measured, const Source& source,
                         std::vector<float>& hz, std::vector<float>& db)
    {
        std::vector<const Measured*> chosen;
        for (const auto& m : measured)
            if ((source.keys.isEmpty() || source.keys.contains (m.key)) && ! m.noSignal && ! m.clipped)
                chosen.push_back (&m);
        if (chosen.empty())
            return false;

        hz = logGrid (1.0 / 48.0);
        std::vector<double> sum (hz.size(), 0.0);
        // One level not known would count as 0 dB among channels tens of dB lower: then all as stored.
        const bool asPlayed = levelsKnown (measured, source);

        for (const auto* m : chosen)
        {
            const auto n = m->magnitudeDb.size();
            if (n < 4)
                continue;
            const double step = m->sampleRate * 0.5 / (double) std::max<size_t> (n - 1, 1);
            std::vector<float> binHz (n);
            for (size_t i = 0; i < n; ++i)
                binHz[i] = (float) ((double) i * step);
            // Each curve reads 0 dB at its own 1 kHz: averaged as they play, not as stored,
            // or a sub 40 dB down at 1 kHz would count 40 dB up below 100 Hz.
            for (size_t k = 0; k < hz.size(); ++k)
                sum[k] += std::pow (10.0, ((double) EqFit::bandAverage (binHz, m->magnitudeDb, hz[k], 1.0f / 96.0f)
                                           + (asPlayed ? m->levelDb : 0.0f)) / 10.0);
        }

        db.resize (hz.size());
        for (size_t k = 0; k < hz.size(); ++k)
            db[k] = (float) (10.0 * std::log10 (std::max (sum[k] / (double) chosen.size(), 1e-30)));
        return true;
    }

    // Several channels are fitted as the power they play together: in each band the sum is as
    // doubtful as the channels that make it, each counted by the power it adds there. A
    // tweeter's noise at 50 Hz, all it records there, is nothing beside the subwoofer's sound.
    void noiseAllowance (const std::vector<Measured>& measured, const Source& source, EqFit::Options& options)
    {
        const auto& centres = isoThirdOctaveCentres();
        const bool asPlayed = levelsKnown (measured, source);
        for (int b = 0; b < EqFit::numBands && (size_t) b < centres.size(); ++b)
        {
            double weighted = 0.0, total = 0.0;
            for (const auto& m : measured)
            {
                if (! ((source.keys.isEmpty() || source.keys.contains (m.key)) && ! m.noSignal && ! m.clipped)
                    || m.magnitudeDb.size() < 2)
                    continue;
                const double binHz = m.sampleRate * 0.5 / (double) (m.magnitudeDb.size() - 1);
                const double power = std::pow (10.0, ((double) ChannelTarget::audioBandLevelDb (m.magnitudeDb, binHz, centres[(size_t) b], 1.0f / 3.0f)
                                                      + (asPlayed ? m.levelDb : 0.0f)) / 10.0);
                if (! std::isfinite (power))
                    continue;
                weighted += power * ChannelTarget::noiseDoubtDb (centres[(size_t) b], m.noiseDoubtDb);
                total += power;
            }
            if (total > 0.0)
                options.noiseDoubtDb[b] = std::max (options.noiseDoubtDb[b], (float) (weighted / total));
        }
    }

    bool levelsKnown (const std::vector<Measured>& measured, const Source& source)
    {
        int summed = 0;
        bool known = true;
        for (const auto& m : measured)
            if ((source.keys.isEmpty() || source.keys.contains (m.key)) && ! m.noSignal && ! m.clipped)
            {
                ++summed;
                known = known && StoredValues::levelKnown (m.levelDb);
            }
        return known || summed < 2;
    }

    juce::String readingNotes (const std::vector<Measured>& measured, const Source& source)
    {
        juce::StringArray lines, damaged;
        if (! levelsKnown (measured, source))
            lines.add (StoredValues::levelsUnknownText());
        for (const auto& m : measured)
            if ((source.keys.isEmpty() || source.keys.contains (m.key)) && ! m.noSignal && ! m.clipped && m.noiseDoubtDamaged)
                damaged.add (m.name);
        if (! damaged.isEmpty())
            lines.add (StoredValues::allowanceDamagedText (damaged));
        return lines.joinIntoString ("\n");
    }

    juce::String noiseHeldText (const std::vector<float>& heldHz)
    {
        if (heldHz.empty())
            return {};
        juce::StringArray names;
        for (float hz : heldHz)
            names.add (DisplayNumbers::hz (hz));
        return juce::String::fromUTF8 ("소음 때문에 보류한 대역: ") + names.joinIntoString (", ")
             + juce::String::fromUTF8 (" — 측정의 소음으로도 생길 만한 차이라 보정하지 않았습니다. "
                                       "타임 얼라인먼트 화면의 '평균'을 2회나 4회로 골라 다시 재면 판단할 수 있습니다.");
    }

    void generatedTarget (int targetId, std::vector<float>& hz, std::vector<float>& db)
    {
        hz = logGrid (1.0 / 12.0);
        db.resize (hz.size());
        for (size_t k = 0; k < hz.size(); ++k)
            db[k] = targetId == flatId ? 0.0f
                                       : (float) (-3.0 * std::log2 (std::max ((double) hz[k], 2000.0) / 2000.0));
    }

    int maxBandsForId (int bandsId)
    {
        static const int counts[] = { 5, 7, 10, 15, 31 };
        return counts[juce::jlimit (0, 4, bandsId - 1)];
    }

    namespace
    {
        /** channelBand of @p m, from @p readBands where it was read before. */
        ChannelTarget::Band readChannelBand (const Measured& m, const ChannelTarget::Band* declared,
                                             const std::vector<float>& targetHz, const std::vector<float>& targetDb,
                                             ReadBands* readBands)
        {
            if (readBands != nullptr)
                if (const auto known = readBands->find (&m); known != readBands->end())
                    return known->second;
            int unused = 0;
            const auto band = ChannelTarget::channelBand (m.key, declared, &m.magnitudeDb, m.sampleRate, targetHz, targetDb, unused,
                                                          m.noiseDoubtDb);
            if (readBands != nullptr)
                (*readBands)[&m] = band;
            return band;
        }
    }

    bool sourceBand (const std::vector<Measured>& measured, const Source& source, const CrossoverBand& crossover,
                     const std::vector<float>& targetHz, const std::vector<float>& targetDb, ChannelTarget::Band& band,
                     ChannelTarget::Band* setBand, ReadBands* readBands)
    {
        if (setBand != nullptr)
            *setBand = ChannelTarget::Band();
        if (source.keys.isEmpty())
            return false;
        bool any = false;
        for (const auto& key : source.keys)
        {
            const Measured* m = nullptr;
            for (const auto& candidate : measured)
                if (candidate.key == key && ! candidate.noSignal && ! candidate.clipped && candidate.magnitudeDb.size() >= 16)
                    m = &candidate;
            if (m == nullptr)
                continue;

            ChannelTarget::Band declared;
            const bool crossed = crossover && crossover (key, declared);
            const auto b = readChannelBand (*m, crossed ? &declared : nullptr, targetHz, targetDb, readBands);
            if (setBand != nullptr && crossed)
            {
                setBand->hpHz = std::max (setBand->hpHz, declared.hpHz);
                setBand->lpHz = std::max (setBand->lpHz, declared.lpHz);
            }

            if (! any)
                band = b;
            else
            {
                band.hpHz = band.hpHz > 0.0f && b.hpHz > 0.0f ? std::min (band.hpHz, b.hpHz) : 0.0f;
                band.lpHz = band.lpHz > 0.0f && b.lpHz > 0.0f ? std::max (band.lpHz, b.lpHz) : 0.0f;
            }
            any = true;
        }
        return any;
    }

    void keepOffCorners (const std::vector<Measured>& measured, const Source& source, const CrossoverBand& crossover,
                         const std::vector<float>& targetHz, const std::vector<float>& targetDb, EqFit::Options& options,
                         ReadBands* readBands)
    {
        const auto& centres = isoThirdOctaveCentres();
        for (const auto& m : measured)
        {
            if ((! source.keys.isEmpty() && ! source.keys.contains (m.key)) || m.noSignal || m.clipped || m.magnitudeDb.size() < 16)
                continue;
            ChannelTarget::Band declared;
            const bool crossed = crossover && crossover (m.key, declared);
            const auto band = readChannelBand (m, crossed ? &declared : nullptr, targetHz, targetDb, readBands);
            // Where the channel target names an edge of this channel's band, no boost: the
            // same reading of the edges for the card, the channel's EQ and the common EQ (a
            // tweeter's 5 kHz named its band's end on the card was boosted by both EQs).
            for (size_t b = 0; b < centres.size() && b < (size_t) EqFit::numBands; ++b)
                if (ChannelTarget::withinEdgeReach (band, options.sampleRate, centres[b])
                    && ChannelTarget::boostOnEdge (band, m.magnitudeDb, m.sampleRate, centres[b]))
                    options.noBoost[b] = true;
        }
    }

    namespace
    {
        /** The range @p band is fitted over: its scoring range, from a third of an octave
            outside its boost range, as the fit boosts from a third inside its range (where a
            slope of low order is 3 dB down further in than its corner). Where that leaves less
            than a third of an octave (steep filters close on a narrow band: 48 dB/oct at
            25/63 or 30/80 Hz leave 0.1-0.2 octave between their 3 dB points, at 30/63 Hz
            none), the whole scoring range is fitted, its corners kept clear of boosts as any:
            narrowed, a +6 dB mode at 45 Hz went uncut without a word. */
        void fitRange (const ChannelTarget::Band& band, double sampleRate, float& loHz, float& hiHz)
        {
            float lo = 0.0f, hi = 0.0f, boostLo = 0.0f, boostHi = 0.0f;
            ChannelTarget::scoringRange (band, lo, hi);
            ChannelTarget::boostRange (band, sampleRate, boostLo, boostHi);
            const float third = std::pow (2.0f, 1.0f / 3.0f);
            loHz = std::max (lo, boostLo / third);
            hiHz = std::min (hi, boostHi * third);
            if (! (loHz * third < hiHz))
            {
                loHz = lo;
                hiHz = hi;
            }
        }
    }

    void boundToBand (const ChannelTarget::Band& band, EqFit::Options& options, std::vector<float>& targetHz,
                      std::vector<float>& targetDb)
    {
        float lo = 0.0f, hi = 0.0f;
        fitRange (band, options.sampleRate, lo, hi);
        options.lowHz = std::max (options.lowHz, lo);
        options.highHz = std::min (options.highHz, hi);

        std::vector<float> hz, db;
        ChannelTarget::simulateDriver (targetHz, targetDb, band, {}, options.sampleRate, hz, db);
        targetHz = std::move (hz);
        targetDb = std::move (db);
    }

    namespace
    {
        /** Where a narrow band lies level with the target, over where its target is within
            narrowBandReachDb of its top. With the crossover typed (@p typed), the target's
            flanks are the band's own: the level under the deviations once the one peak in the
            band that explains them best (a peaking section's shape) is taken off. A mode's
            skirts lift even the band's flanks, and a level read from them with it (a sub's
            6 dB mode at 45 Hz was cut to leave 1.8 dB). NaN where too few points. @p peakDb
            (or null): the height of the peak taken off (0: none). */
        float narrowBandLevel (const std::vector<float>& measHz, const std::vector<float>& measDb,
                               const std::vector<float>& targetHz, const std::vector<float>& targetDb,
                               const ChannelTarget::Band& band, bool typed, float* peakDb = nullptr, bool tilted = false)
        {
            const float top = *std::max_element (targetDb.begin(), targetDb.end());
            std::vector<double> hz, dev;
            for (size_t k = 0; k < measHz.size(); ++k)
                if (const float t = EqFit::interpolate (targetHz, targetDb, measHz[k]); t >= top - narrowBandReachDb)
                    if (const float d = measDb[k] - t; std::isfinite (d) && measHz[k] > 0.0f)
                    {
                        hz.push_back (measHz[k]);
                        dev.push_back (d);
                    }
            const size_t n = dev.size();
            if (n < 8)
                return std::numeric_limits<float>::quiet_NaN();
            if (! typed)
            {
                // The band read from the curve itself has flanks fitted to it, a mode's skirts
                // with them, and no shape of its own to take off: the middle of the shortest
                // span of deviations that holds a third of them.
                std::sort (dev.begin(), dev.end());
                const size_t span = n / 3;
                size_t from = 0;
                for (size_t i = 1; i + span < n; ++i)
                    if (dev[i + span] - dev[i] < dev[from + span] - dev[from])
                        from = i;
                return (float) (0.5 * (dev[from] + dev[from + span]));
            }

            // Under a target that rises or falls through the band (bass boost), a driver that
            // does not follow it leaves a tilt a peak would explain: the level is read beside
            // a tilt as well, at the band's middle.
            std::vector<double> at (n, 0.0);
            if (tilted)
                for (size_t k = 0; k < n; ++k)
                    at[k] = std::log2 (hz[k] / std::sqrt ((double) band.hpHz * band.lpHz));
            double atMean = 0.0, atSquares = 0.0;
            for (const double a : at)
                atMean += a / (double) n;
            for (const double a : at)
                atSquares += (a - atMean) * (a - atMean);
            // The level (at the band's middle) and the squared error of the line through
            // @p residual.
            const auto line = [&] (const std::vector<double>& residual, double& level)
            {
                double mean = 0.0, cross = 0.0;
                for (size_t k = 0; k < n; ++k)
                    mean += residual[k] / (double) n;
                for (size_t k = 0; k < n; ++k)
                    cross += (at[k] - atMean) * (residual[k] - mean);
                const double slope = atSquares > 0.0 ? cross / atSquares : 0.0;
                level = mean - slope * atMean;
                double error = 0.0;
                for (size_t k = 0; k < n; ++k)
                {
                    const double e = residual[k] - level - slope * at[k];
                    error += e * e;
                }
                return error;
            };
            std::vector<double> residual (dev);
            double bestLevel = 0.0, bestGain = 0.0;
            double bestError = line (residual, bestLevel);

            // The analogue peaking section's power response, |H|^2 = (x + a^2 y) / (x + y / a^2)
            // with x = (1 - r^2)^2 and y = (r / Q)^2, r = f / f0.
            std::vector<double> x (n), y (n), shape (n);
            // A mode inside the band, a third of an octave clear of its corners, where the
            // crossover's own slope does not read as one; a dip is no mode and is not filled.
            const double third = std::pow (2.0, 1.0 / 3.0);
            for (double f0 = band.hpHz * third; f0 <= band.lpHz / third; f0 *= std::pow (2.0, 1.0 / 24.0))
                for (const double q : { 1.0, 1.41, 2.0, 2.8, 4.0, 5.6 })
                {
                    for (size_t k = 0; k < n; ++k)
                    {
                        const double r = hz[k] / f0;
                        x[k] = (1.0 - r * r) * (1.0 - r * r);
                        y[k] = (r / q) * (r / q);
                    }
                    for (double gain = 0.25; gain <= 9.01; gain += 0.25)
                    {
                        const double a2 = std::pow (10.0, gain / 20.0);
                        for (size_t k = 0; k < n; ++k)
                        {
                            shape[k] = 10.0 * std::log10 ((x[k] + a2 * y[k]) / (x[k] + y[k] / a2));
                            residual[k] = dev[k] - shape[k];
                        }
                        double level = 0.0;
                        const double error = line (residual, level);
                        if (error < bestError)
                        {
                            bestError = error;
                            bestLevel = level;
                            bestGain = gain;
                        }
                    }
                }
            if (peakDb != nullptr)
                *peakDb = (float) bestGain;
            return (float) bestLevel;
        }

        /** A narrow band read from one channel's measurement (no crossover typed) has the
            target through the roll-offs its reading fitted (ChannelTarget::ReadRollOffs), not
            through Butterworth flanks at the band's -3 dB points: a subwoofer's Linkwitz-Riley
            pair between 25 and 80 Hz lies up to 3 dB off those on its flanks, where its level
            is read (a +6 dB mode at 45 Hz was cut by 2.5 dB). Then its flanks are the band's
            own, as a typed crossover's are. Where a crossover's flank and the driver's own
            roll-off in series explain the curve clearly better (NarrowBandFlanks: the default
            car's sub behind its DSP's band-pass), those are the flanks, and @p levelDb the
            level beside them (else NaN). @p previousGains (or null): the EQ in place when it
            was measured, taken off first. @p targetHz, @p targetDb: the target as given;
            @p boundHz, @p boundDb: through the band (boundToBand), replaced. False, changing
            nothing, where the source is not one channel or its curve against the target
            reads no narrow band with both flanks, or one with neither a mode nor flanks
            NarrowBandFlanks takes. @p modeDb: the height of the mode read beside the flanks. */
        bool readFlanks (const std::vector<Measured>& measured, const Source& source, const std::vector<float>& targetHz,
                         const std::vector<float>& targetDb, const float* previousGains, double eqSampleRate,
                         const ChannelTarget::Band* typedBand, std::vector<float>& boundHz, std::vector<float>& boundDb,
                         float& levelDb, float& modeDb)
        {
            if (source.keys.size() != 1)
                return false;
            const Measured* m = nullptr;
            for (const auto& candidate : measured)
                if (candidate.key == source.keys[0] && ! candidate.noSignal && ! candidate.clipped && candidate.magnitudeDb.size() >= 16)
                    m = &candidate;
            if (m == nullptr)
                return false;
            // Read from the curve against the target (held flat): the driver as measured
            // holds the target's own shape (a bass rise) beside its flanks, and the target
            // goes through them here.
            std::vector<float> hz, db;
            ChannelTarget::simulateDriver (targetHz, targetDb, ChannelTarget::Band(), {}, m->sampleRate, hz, db);
            auto against = m->magnitudeDb;
            const double df = (m->sampleRate / 2.0) / (double) (against.size() - 1);
            for (size_t k = 1; k < against.size(); ++k)
                against[k] -= EqFit::interpolate (hz, db, (float) std::clamp (k * df, 20.0, 20000.0));
            auto asMeasured = m->magnitudeDb;
            // Measured again with the EQ the fit continues from in place, the car is read
            // without it: its cuts over a mode leave a ripple that reads as neither mode nor
            // flank, and the reading would follow the EQ rather than the car.
            if (previousGains != nullptr)
            {
                const auto eqHz = logGrid (1.0 / 48.0);
                std::vector<float> eqDb (eqHz.size());
                for (size_t i = 0; i < eqHz.size(); ++i)
                    eqDb[i] = (float) EqFit::graphicEqResponseDb (previousGains, eqHz[i], eqSampleRate);
                for (size_t k = 1; k < against.size(); ++k)
                {
                    const float eq = EqFit::interpolate (eqHz, eqDb, (float) (k * df));
                    against[k] -= eq;
                    asMeasured[k] -= eq;
                }
            }
            ChannelTarget::Band read;
            ChannelTarget::ReadRollOffs rollOffs;
            const std::vector<float> flatHz { 20.0f, 20000.0f }, flatDb { 0.0f, 0.0f };
            const bool readOk = ChannelTarget::detectPassband (against, m->sampleRate, read, flatHz, flatDb, m->noiseDoubtDb, nullptr, &rollOffs);
            if (typedBand != nullptr)
            {
                // The crossover typed is the one in the car's DSP: held as typed, only the
                // driver's own roll-offs and the mode are read beside it.
                const float modeHz = readOk ? rollOffs.modeHz : 0.0f, readModeDb = readOk ? rollOffs.modeDb : 0.0f;
                rollOffs = {};
                rollOffs.hpShape = ChannelTarget::ReadRollOffs::shapeOf (typedBand->hpSlope, typedBand->hpType);
                rollOffs.lpShape = ChannelTarget::ReadRollOffs::shapeOf (typedBand->lpSlope, typedBand->lpType);
                rollOffs.hpHz = typedBand->hpHz;
                rollOffs.lpHz = typedBand->lpHz;
                rollOffs.modeHz = modeHz;
                rollOffs.modeDb = readModeDb;
                read = *typedBand;
                if (rollOffs.hpShape < 0 || rollOffs.lpShape < 0)
                    return false;
            }
            else if (! readOk || ! isNarrowBand (read) || rollOffs.hpShape < 0 || rollOffs.lpShape < 0)
                return false;
            // The roll-offs and the mode again, each side a crossover's flank and the driver's
            // own roll-off in series, from sixth-octave levels of the curve around the band,
            // each weighed by what the noise can make of it.
            const auto readFrom = [&] (const std::vector<float>& curve)
            {
                std::vector<double> pointHz, pointDb, weight;
                for (double f = std::max (20.0, 0.5 * read.hpHz); f <= std::min (20000.0, 2.0 * read.lpHz); f *= std::pow (2.0, 1.0 / 24.0))
                {
                    const float doubt = m->noiseDoubtDb.empty() ? 0.0f : ChannelTarget::noiseDoubtInBandDb ((float) f, m->noiseDoubtDb);
                    pointHz.push_back (f);
                    pointDb.push_back (ChannelTarget::audioBandLevelDb (curve, df, (float) f, 1.0f / 12.0f));
                    weight.push_back (doubt < ChannelTarget::bandReadDoubtDb && std::isfinite (pointDb.back())
                                          ? 1.0 / (0.25 * 0.25 + (double) doubt * doubt) : 0.0);
                }
                const double top = *std::max_element (pointDb.begin(), pointDb.end());
                for (size_t p = 0; p < pointDb.size(); ++p)
                    if (pointDb[p] < top - 30.0)
                        weight[p] = 0.0;
                return NarrowBandFlanks::read (pointHz, pointDb, weight, rollOffs, typedBand != nullptr);
            };
            auto flanks = readFrom (against);
            if (typedBand != nullptr)
            {
                // Beside a typed crossover the driver may follow the target's shape (then its
                // own roll-offs are read against the target) or not (a sub flat under a bass
                // rise: then they are read as measured, or they would take the rise in): the
                // reading that explains its curve the better.
                if (const auto measuredFlanks = readFrom (asMeasured); measuredFlanks.error < flanks.error)
                    flanks = measuredFlanks;
                // Explained best by the crossover alone, the band is the typed one.
                if (! flanks.ok)
                    return false;
            }
            if (! flanks.ok && ! (rollOffs.modeDb > 0.0f))
                return false;
            for (size_t i = 0; i < hz.size(); ++i)
                db[i] += (float) (flanks.ok ? flanks.flanksDb (hz[i]) : rollOffs.db (hz[i]));
            boundHz = std::move (hz);
            boundDb = std::move (db);
            modeDb = flanks.ok ? (float) flanks.modeDb : rollOffs.modeDb;
            // On the scale gatherMeasured puts the curve on: each channel at the level it plays.
            // Read as measured beside a typed crossover, the level is the target's: it is read
            // under the deviations from the target so bound, as for any typed band.
            levelDb = flanks.ok && typedBand == nullptr ? (float) flanks.levelDb + (levelsKnown (measured, source) ? m->levelDb : 0.0f)
                                                        : std::numeric_limits<float>::quiet_NaN();
            return true;
        }

        /** A band under two octaves (a subwoofer crossed at 25 and 80 Hz) is fitted over its
            scoring range, below the screen's usual 40 Hz, and aligned to the target where most
            of its band and flanks lie level with it (narrowBandLevel). In an octave a mode
            lifts most of the points, and the median with them: a 6 dB mode at 45 Hz read 2 dB
            and got no band. @p peakDb: as narrowBandLevel gives it. */
        void fitNarrowBand (const std::vector<float>& measHz, const std::vector<float>& measDb, const ChannelTarget::Band& band,
                            const ChannelTarget::Band& setBand, const std::vector<float>& targetHz,
                            const std::vector<float>& targetDb, bool flanksRead, EqFit::Options& options, float& peakDb,
                            bool tilted)
        {
            if (! isNarrowBand (band) || targetHz.empty())
                return;
            const bool typed = (setBand.hpHz > 0.0f && setBand.lpHz > 0.0f) || flanksRead;
            const float level = narrowBandLevel (measHz, measDb, targetHz, targetDb, band, typed, &peakDb, tilted);
            if (! std::isfinite (level))
                return;
            options.offsetDb = level;
            options.evenError = typed;
            float lo = 0.0f, hi = 0.0f;
            fitRange (band, options.sampleRate, lo, hi);
            options.lowHz = lo;
        }
    }

    namespace
    {
        /** What a narrow band's fit was read beside: the mode's height, and the doubts of the
            level read with it. */
        struct NarrowDoubts
        {
            float modeDb = 0.0f, noiseDb = 0.0f, targetSpanDb = 0.0f;
            float levelDb = std::numeric_limits<float>::quiet_NaN();   // as read beside the mode, held or not
        };

        /** Fills @p d's noise (the most the noise moves a third of an octave the reading of
            @p band stands on: its scored range and a third beyond each end, from the source's
            per-band @p noiseDoubtDb) and how far the target itself moves over the scored range. */
        void narrowDoubts (const ChannelTarget::Band& band, const float (&noiseDoubtDb)[EqFit::numBands],
                           const std::vector<float>& targetHz, const std::vector<float>& targetDb, NarrowDoubts& d)
        {
            float lo = 0.0f, hi = 0.0f;
            ChannelTarget::scoringRange (band, lo, hi);
            const float third = std::pow (2.0f, 1.0f / 3.0f);
            const auto& centres = isoThirdOctaveCentres();
            for (size_t b = 0; b < centres.size() && b < (size_t) EqFit::numBands; ++b)
                if (centres[b] >= lo / third && centres[b] <= hi * third)
                    d.noiseDb = std::max (d.noiseDb, noiseDoubtDb[b]);
            float lowest = std::numeric_limits<float>::max(), highest = std::numeric_limits<float>::lowest();
            for (float hz = lo; hz <= hi; hz *= std::pow (2.0f, 1.0f / 24.0f))
            {
                const float t = EqFit::interpolate (targetHz, targetDb, hz);
                lowest = std::min (lowest, t);
                highest = std::max (highest, t);
            }
            d.targetSpanDb = highest >= lowest ? highest - lowest : 0.0f;
        }

        /** fitSource within the band its channels play: @p f's band and target bound to it
            (@p f.targetHz, @p f.targetDb as given on entry), each channel's corners kept clear
            of boosts, and a narrow band's level and flanks read into @p options and the target.
            The level read beside a mode places the fit only where the reading holds it
            (NarrowBandReading::holds); elsewhere the median of the fitted range does, as the
            channel target's card places it: in noise the level read beside the flanks moved
            every band with it (a sub with no mode at 35 dB was cut 2-4 dB at 31.5-63 Hz).
            @p doubts (or null): what the narrow band's level was read beside. */
        void fitWithinBand (const std::vector<Measured>& measured, const Source& source, const CrossoverBand& crossover,
                            const std::vector<float>& targetHz, const std::vector<float>& targetDb, const float* previousGains,
                            EqFit::Options& options, Fitted& f, NarrowDoubts* doubts = nullptr)
        {
            // Within the channel's own band only: beyond its corners a boost fights the crossover and
            // the slope is no dip to fill.
            ReadBands readBands;
            f.bounded = sourceBand (measured, source, crossover, f.targetHz, f.targetDb, f.band, &f.setBand, &readBands);
            // Each channel's corners are kept clear of boosts also where the curve averages several
            // (the all-channel average has no one band to be bounded to).
            keepOffCorners (measured, source, crossover, f.targetHz, f.targetDb, options, &readBands);
            if (f.bounded)
            {
                boundToBand (f.band, options, f.targetHz, f.targetDb);
                const bool nothingSet = ! (f.setBand.hpHz > 0.0f) && ! (f.setBand.lpHz > 0.0f);
                const bool bothSet = f.setBand.hpHz > 0.0f && f.setBand.lpHz > 0.0f;
                float readLevel = std::numeric_limits<float>::quiet_NaN(), readMode = 0.0f, peakDb = 0.0f;
                const bool flanksRead = (nothingSet || bothSet) && isNarrowBand (f.band)
                                     && readFlanks (measured, source, targetHz, targetDb, previousGains, options.sampleRate,
                                                    bothSet ? &f.band : nullptr, f.targetHz, f.targetDb, readLevel, readMode);
                // Measured again with an EQ the fit continues from, the level is the car's without
                // it, as the fit takes the EQ off the curve before it starts.
                auto carDb = f.measDb;
                if (previousGains != nullptr)
                    for (size_t k = 0; k < carDb.size(); ++k)
                        carDb[k] -= (float) EqFit::graphicEqResponseDb (previousGains, f.measHz[k], options.sampleRate);
                NarrowDoubts d;
                if (isNarrowBand (f.band))
                    narrowDoubts (f.band, options.noiseDoubtDb, targetHz, targetDb, d);
                fitNarrowBand (f.measHz, carDb, f.band, f.setBand, f.targetHz, f.targetDb, flanksRead, options, peakDb,
                               bothSet && d.targetSpanDb >= tiltedTargetDb);
                // Where the flanks were read with the driver's own roll-offs, the level beside them.
                const bool besideFlanks = flanksRead && std::isfinite (readLevel);
                if (besideFlanks)
                    options.offsetDb = readLevel;
                if (isNarrowBand (f.band) && std::isfinite (options.offsetDb))
                {
                    d.modeDb = besideFlanks || peakDb == 0.0f ? readMode : peakDb;
                    d.levelDb = options.offsetDb;
                    if (! NarrowBandReading::holds (d.modeDb, d.noiseDb))
                        options.offsetDb = std::numeric_limits<float>::quiet_NaN();
                    if (doubts != nullptr)
                        *doubts = d;
                }
            }
        }
    }

    Fitted fitSource (const std::vector<Measured>& measured, const Source& source, const CrossoverBand& crossover,
                      const std::vector<float>& targetHz, const std::vector<float>& targetDb, EqFit::Options options,
                      const float* previousGains)
    {
        Fitted f;
        if (refusal (measured, source).isNotEmpty() || ! gatherMeasured (measured, source, f.measHz, f.measDb))
            return f;
        f.targetHz = targetHz;
        f.targetDb = targetDb;
        noiseAllowance (measured, source, options);
        NarrowDoubts doubts;
        fitWithinBand (measured, source, crossover, targetHz, targetDb, previousGains, options, f, &doubts);
        f.result = EqFit::recommend (f.measHz, f.measDb, f.targetHz, f.targetDb, options, previousGains);
        f.options = options;
        // A mode read through the noise is held back, and named so: what it would cut is no
        // sure advice, nor is its absence a channel on target.
        if (std::isfinite (doubts.levelDb) && NarrowBandReading::heldForNoise (doubts.modeDb, doubts.noiseDb))
        {
            auto beside = options;
            beside.offsetDb = doubts.levelDb;
            const auto cut = EqFit::recommend (f.measHz, f.measDb, f.targetHz, f.targetDb, beside, previousGains);
            auto& held = f.result.heldForNoiseHz;
            for (int b = 0; b < EqFit::numBands; ++b)
                if (cut.gains[b] <= -options.minCorrectionDb && std::abs (f.result.gains[b]) < 0.05f)
                    held.push_back (isoThirdOctaveCentres()[(size_t) b]);
            std::sort (held.begin(), held.end());
            held.erase (std::unique (held.begin(), held.end()), held.end());
        }
        f.ok = true;
        return f;
    }

    NarrowBandReading narrowBandReading (const Measured& m, const CrossoverBand& crossover, const std::vector<float>& targetHz,
                                         const std::vector<float>& targetDb)
    {
        NarrowBandReading r;
        const std::vector<Measured> measured { m };
        const Source source { m.name, juce::StringArray (m.key) };
        Fitted f;
        if (targetHz.empty() || refusal (measured, source).isNotEmpty() || ! gatherMeasured (measured, source, f.measHz, f.measDb))
            return r;
        f.targetHz = targetHz;
        f.targetDb = targetDb;
        EqFit::Options options;
        options.sampleRate = m.sampleRate;
        noiseAllowance (measured, source, options);
        NarrowDoubts d;
        fitWithinBand (measured, source, crossover, targetHz, targetDb, nullptr, options, f, &d);
        r.modeDb = d.modeDb;
        r.noiseDb = d.noiseDb;
        if (! f.bounded || ! isNarrowBand (f.band) || ! std::isfinite (d.levelDb))
            return r;
        r.ok = true;
        r.band = f.band;
        r.targetHz = std::move (f.targetHz);
        r.targetDb = std::move (f.targetDb);
        r.levelDb = d.levelDb - (levelsKnown (measured, source) ? m.levelDb : 0.0f);
        return r;
    }

    bool isNarrowBand (const ChannelTarget::Band& band)
    {
        return band.hpHz > 0.0f && band.lpHz > 0.0f && band.lpHz < narrowBandRatio * band.hpHz;
    }

    Curves displayCurves (const std::vector<float>& measHz, const std::vector<float>& measDb,
                          const EqFit::Result& result, const float* previousGains, double sampleRate)
    {
        Curves c;
        c.shown.resize (measHz.size());
        c.predicted.resize (measHz.size());
        c.eq.resize (measHz.size());
        for (size_t k = 0; k < measHz.size(); ++k)
        {
            const double f = measHz[k];
            c.shown[k] = EqFit::bandAverage (measHz, measDb, (float) f, 1.0f / 12.0f) - result.offsetDb;
            c.eq[k] = (float) EqFit::graphicEqResponseDb (result.gains, f, sampleRate);
            double predicted = (double) c.shown[k] + c.eq[k];
            if (previousGains != nullptr)
                predicted -= EqFit::graphicEqResponseDb (previousGains, f, sampleRate);
            c.predicted[k] = (float) predicted;
        }
        return c;
    }

    juce::String edgeShortfallText (const std::vector<float>& measHz, const Curves& curves,
                                    const std::vector<float>& targetHz, const std::vector<float>& targetDb,
                                    const EqFit::Options& options, const ChannelTarget::Band& band,
                                    const ChannelTarget::Band& setBand)
    {
        const float third = std::pow (2.0f, 1.0f / 3.0f);
        // How far the predicted response lies under the target over [from, to]; 0 without points.
        const auto shortBy = [&] (float from, float to)
        {
            double sum = 0.0;
            int count = 0;
            for (size_t k = 0; k < measHz.size() && k < curves.predicted.size(); ++k)
                if (measHz[k] >= from && measHz[k] <= to)
                {
                    sum += EqFit::interpolate (targetHz, targetDb, measHz[k]) - curves.predicted[k];
                    ++count;
                }
            return count > 0 ? (float) (sum / count) : 0.0f;
        };
        float worst = 0.0f, at = 0.0f;
        bool crossoverEnds = false;
        if (band.hpHz > 0.0f)
            if (const float s = shortBy (options.lowHz, options.lowHz * third); s > worst)
            {
                worst = s;
                at = options.lowHz;
                crossoverEnds = setBand.hpHz > 0.0f;
            }
        if (band.lpHz > 0.0f)
            if (const float s = shortBy (options.highHz / third, options.highHz); s > worst)
            {
                worst = s;
                at = options.highHz;
                crossoverEnds = setBand.lpHz > 0.0f;
            }
        if (! (worst >= options.minCorrectionDb))
            return {};
        // Where no crossover is set the driver ends its band by itself: there are no crossover
        // settings to check.
        return DisplayNumbers::hz (at) + utf8 (" 부근이 목표보다 ") + SweepAnalysis::fixed (worst, 1)
             + (crossoverEnds ? utf8 (" dB 낮습니다 — 대역 끝은 크로스오버가 정합니다. EQ로 올리지 말고, 모자라면 크로스오버 주파수와 슬로프를 확인하세요")
                              : utf8 (" dB 낮습니다 — 대역 끝은 유닛 자체의 롤오프입니다 (크로스오버를 차량 DSP에만 넣었다면 그 크로스오버입니다). EQ로 올리지 마세요"));
    }

    juce::String resultText (const EqFit::Result& result, bool continued, int round, float maxChangeDb,
                             float minCorrectionDb)
    {
        auto text = utf8 ("오차 ") + SweepAnalysis::fixed (result.rmsBeforeDb, 1) + utf8 (" → ")
                  + SweepAnalysis::fixed (result.rmsAfterDb, 1) + " dB RMS";
        if (continued)
        {
            text << utf8 (" · ") << juce::String (round) << utf8 ("회차");
            if (maxChangeDb < minCorrectionDb)
                text << utf8 (" · 수렴 — 더 바꿀 필요 없음");
            else
                text << utf8 (" · 최대 변화 ") << SweepAnalysis::fixed (maxChangeDb, 1) << " dB";
        }
        return text;
    }

    juce::String tableText (const float gains[EqFit::numBands])
    {
        const auto& centres = isoThirdOctaveCentres();
        juce::String text ("Freq(Hz),Gain(dB),Q\n");
        for (int b = 0; b < EqFit::numBands; ++b)
        {
            if (std::abs (gains[b]) < 0.05f)
                continue;
            const float f = centres[(size_t) b];
            text << (f < 100.0f ? SweepAnalysis::fixed (f, 1) : juce::String (juce::roundToInt (f))) << ","
                 << SweepAnalysis::fixed (gains[b], 1) << ",1.41\n";
        }
        return text;
    }

    float pinkLevelChangeDb (const std::vector<float>& hz, const std::vector<float>& db,
                             const float gains[EqFit::numBands], const float* previousGains, double sampleRate)
    {
        double before = 0.0, after = 0.0;
        for (size_t k = 0; k < std::min (hz.size(), db.size()); ++k)
        {
            double change = EqFit::graphicEqResponseDb (gains, hz[k], sampleRate);
            if (previousGains != nullptr)
                change -= EqFit::graphicEqResponseDb (previousGains, hz[k], sampleRate);
            const double power = std::pow (10.0, db[k] / 10.0);
            before += power;
            after += power * std::pow (10.0, change / 10.0);
        }
        return before > 0.0 && after > 0.0 ? (float) (10.0 * std::log10 (after / before)) : 0.0f;
    }

    juce::String levelChangeText (float levelChangeDb, bool pinkNoiseReading)
    {
        if (! std::isfinite (levelChangeDb) || std::round (std::abs (levelChangeDb) * 10.0f) < 1.0f)
            return {};
        return utf8 ("레벨 ") + gainText (levelChangeDb) + (pinkNoiseReading ? utf8 (" (핑크 노이즈)") : juce::String())
             + utf8 (" → 현재 DSP 게인에 ")
             + gainText (-levelChangeDb) + utf8 (" 함께 입력 — 맞춘 채널 레벨 유지");
    }

    juce::String gainText (float gainDb)
    {
        return (gainDb > 0.0f ? "+" : "") + SweepAnalysis::fixed (gainDb, 1) + " dB";
    }

    juce::String dipText (const EqFit::NarrowDip& dip)
    {
        return DisplayNumbers::hz (dip.hz) + utf8 (" 좁은 딥 −") + DisplayNumbers::db (dip.depthDb)
             + utf8 (" — EQ로 메우지 않음. 딜레이·극성·마이크 위치를 확인하세요.");
    }

    juce::String usableRangeText (float lowHz, float highHz)
    {
        return utf8 ("보정 범위 ") + DisplayNumbers::hz (lowHz) + utf8 (" – ") + DisplayNumbers::hz (highHz)
             + utf8 (" (스피커 재생 대역 밖은 건드리지 않음)");
    }

    juce::String appliedText (const juce::String& label, int activeBands, int round)
    {
        return label + utf8 (" — ") + juce::String (activeBands) + utf8 ("밴드 적용 (") + juce::String (round)
             + utf8 ("회차)");
    }
}
