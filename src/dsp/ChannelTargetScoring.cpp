#include "dsp/ChannelTargetScoring.h"

#include "model/DisplayNumbers.h"
#include "model/HeardChanges.h"
#include "model/StoredValues.h"

#include "dsp/Biquad.h"
#include "dsp/CurveFunctions.h"
#include "dsp/FilterDesign.h"
#include "dsp/SweepAnalysis.h"
#include "dsp/EqRecommend.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ChannelTargetScoring
{
    struct NarrowReadings
    {
        struct Entry
        {
            juce::uint64 hash = 0;
            EqRecommend::NarrowBandReading reading;
        };
        std::vector<Entry> entries;   // newest last
    };

    std::shared_ptr<NarrowReadings> newNarrowReadings()
    {
        return std::make_shared<NarrowReadings>();
    }

    namespace
    {
        juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

        const ChannelTarget::Band noFilters {};

        /** Points a live average's signal and noise levels are compared over, inside the
            scored range: for the channel shown, and for each unit of the unit average. */
        constexpr int snrPoints = 25;
        constexpr int unitSnrPoints = 13;
        /** How many of its wanders a live band's deviation must exceed to be advised: a
            correction within that could come from the average's own movement. */
        constexpr float liveWanderSpread = 2.0f;

        double binWidth (double sampleRate, size_t bins)
        {
            return sampleRate * 0.5 / (double) std::max<size_t> (bins > 0 ? bins - 1 : 0, 1);
        }

        const Measured* lastMeasured (const State& state, const juce::String& key)
        {
            const Measured* found = nullptr;
            for (const auto& m : state.measured)
                if (m.key == key && ! m.magnitudeDb.empty())
                    found = &m;
            return found;
        }

        /** FNV-1a over @p bytes, continuing from @p hash. */
        juce::uint64 hashBytes (juce::uint64 hash, const void* bytes, size_t size)
        {
            const auto* p = static_cast<const unsigned char*> (bytes);
            for (size_t i = 0; i < size; ++i)
                hash = (hash ^ p[i]) * 0x100000001b3ull;
            return hash;
        }

        juce::uint64 hashFloats (juce::uint64 hash, const std::vector<float>& values)
        {
            const auto n = (juce::uint64) values.size();
            hash = hashBytes (hash, &n, sizeof (n));
            return values.empty() ? hash : hashBytes (hash, values.data(), values.size() * sizeof (float));
        }

        /** Names in @p score's heldForNoise each of @p asked that @p score neither advises
            nor holds already, in increasing frequency. */
        void holdForNoise (ChannelTarget::Score& score, const std::vector<ChannelTarget::Correction>& asked)
        {
            const auto has = [] (const std::vector<ChannelTarget::Correction>& list, float hz)
            {
                return std::any_of (list.begin(), list.end(), [hz] (const ChannelTarget::Correction& c) { return c.hz == hz; });
            };
            for (const auto& c : asked)
                if (! has (score.corrections, c.hz) && ! has (score.heldForNoise, c.hz))
                    score.heldForNoise.push_back (c);
            std::sort (score.heldForNoise.begin(), score.heldForNoise.end(),
                       [] (const ChannelTarget::Correction& a, const ChannelTarget::Correction& b) { return a.hz < b.hz; });
        }

        /** The sweep @p m of one channel as its EQ recommendation reads a band under two
            octaves (EqRecommend::narrowBandReading), against the target tilted as @p tiltDbPerOct
            asks; from the state's store where the same was read before. */
        EqRecommend::NarrowBandReading narrowReading (const State& state, const Measured& m, float tiltDbPerOct)
        {
            std::vector<float> targetHz = state.targetFreqs, targetDb = state.targetDb;
            if (tiltDbPerOct != 0.0f)
                ChannelTarget::simulateDriver (state.targetFreqs, state.targetDb, noFilters, { tiltDbPerOct, 0.0f }, m.sampleRate,
                                               targetHz, targetDb);
            ChannelTarget::Band declared = noFilters;
            const bool crossed = state.getCrossoverBand && state.getCrossoverBand (m.key, declared);

            juce::uint64 hash = 0xcbf29ce484222325ull;
            hash = hashBytes (hash, m.key.toRawUTF8(), m.key.getNumBytesAsUTF8());
            hash = hashFloats (hash, m.magnitudeDb);
            hash = hashFloats (hash, m.noiseDoubtDb);
            hash = hashFloats (hash, targetHz);
            hash = hashFloats (hash, targetDb);
            const float numbers[] = { (float) m.sampleRate, m.levelDb, crossed ? 1.0f : 0.0f, declared.hpHz, declared.lpHz,
                                      (float) declared.hpSlope, (float) declared.lpSlope, (float) declared.hpType, (float) declared.lpType };
            hash = hashBytes (hash, numbers, sizeof (numbers));

            auto* store = state.narrowReadings.get();
            if (store != nullptr)
                for (const auto& e : store->entries)
                    if (e.hash == hash)
                        return e.reading;
            const EqRecommend::Measured asEq { m.key, m.name, m.magnitudeDb, m.sampleRate, false, false, m.noiseDoubtDb, m.levelDb };
            const EqRecommend::CrossoverBand crossover = [crossed, declared] (const juce::String&, ChannelTarget::Band& b)
            {
                if (crossed)
                    b = declared;
                return crossed;
            };
            auto reading = EqRecommend::narrowBandReading (asEq, crossover, targetHz, targetDb);
            if (store != nullptr)
            {
                // One per channel and target is all a screen asks for at a time.
                if (store->entries.size() >= 32)
                    store->entries.erase (store->entries.begin());
                store->entries.push_back ({ hash, reading });
            }
            return reading;
        }

        const LiveAverage* liveFor (const State& state, const juce::String& key)
        {
            const auto it = state.liveAverages.find (key);
            return it != state.liveAverages.end() && it->second.frames >= minLiveFrames ? &it->second : nullptr;
        }

        /** The microphone spectrum of pink noise as a response: pink noise falls 3 dB per
            octave in every FFT bin, so each bin gets back 10·log10(f / 1 kHz). */
        std::vector<float> asResponse (const std::vector<float>& spectrumDb, double sampleRate)
        {
            std::vector<float> out (spectrumDb.size());
            const double bw = binWidth (sampleRate, spectrumDb.size());
            for (size_t i = 0; i < out.size(); ++i)
                out[i] = spectrumDb[i] + (float) (10.0 * std::log10 ((double) std::max<size_t> (i, 1) * bw / 1000.0));
            return out;
        }

        bool hasNoise (const LiveAverage& live)
        {
            return live.noiseDb.size() == live.spectrumDb.size() && live.noiseFrames >= 1;
        }

        /** Mean band level of signal and of noise over @p points log-spaced centres of lo..hi. */
        void meanLevels (const LiveAverage& live, float lo, float hi, int points, double& signal, double& noise)
        {
            const double bw = binWidth (live.sampleRate, live.spectrumDb.size());
            signal = noise = 0.0;
            for (int i = 0; i < points; ++i)
            {
                const float f = lo * std::pow (hi / lo, (float) i / (float) (points - 1));
                signal += bandLevelDb (live.spectrumDb, bw, f, 1.0f / 3.0f);
                noise += bandLevelDb (live.noiseDb, bw, f, 1.0f / 3.0f);
            }
            signal /= points;
            noise /= points;
        }

        /** Pink-noise level change through @p responseDb from entering @p corrections and
                moving the crossover corners to those @p moved asks for, from @p declared's. */
        float changedLevelDb (const std::vector<float>& responseDb, double sampleRate,
                              const std::vector<ChannelTarget::Correction>& corrections, const ChannelTarget::Score* moved,
                              const ChannelTarget::Band* declared)
        {
            const bool movesHighPass = moved != nullptr && moved->driverHighPassHz > 0.0f;
            const bool movesLowPass = moved != nullptr && moved->driverLowPassHz > 0.0f;
            if ((corrections.empty() && ! movesHighPass && ! movesLowPass) || responseDb.size() < 2 || ! (sampleRate > 0.0))
                return 0.0f;
            // The corner moves within the crossover the channel has, or comes in at the crossover
            // screen's usual filter (24 dB/octave Linkwitz-Riley).
            const ChannelTarget::Band now = declared != nullptr ? *declared : ChannelTarget::Band {};
            const auto cornerDb = [&] (double f, float hz, int slope, int type, bool highPass)
            {
                return hz > 0.0f ? ChannelTarget::filterMagnitudeDb (f, sampleRate, hz, slope, type, highPass) : 0.0;
            };
            std::vector<DoubleBiquad> bands (corrections.size());
            for (size_t b = 0; b < corrections.size(); ++b)
                FilterDesign::peaking (bands[b], corrections[b].hz, corrections[b].gainDb, corrections[b].q, sampleRate);

            // Pink noise gives each bin a power falling as 1/f; what a sweep measures is heard
            // from 20 Hz to 20 kHz.
            const double bw = binWidth (sampleRate, responseDb.size());
            double before = 0.0, after = 0.0;
            for (size_t i = 1; i < responseDb.size(); ++i)
            {
                const double f = (double) i * bw;
                if (f < 20.0 || f > 20000.0)
                    continue;
                double changeDb = 0.0;
                for (const auto& band : bands)
                    changeDb += FilterDesign::magnitudeDb (band, f, sampleRate);
                if (movesHighPass)
                    changeDb += cornerDb (f, moved->driverHighPassHz, now.hpSlope, now.hpType, true)
                              - cornerDb (f, now.hpHz, now.hpSlope, now.hpType, true);
                if (movesLowPass)
                    changeDb += cornerDb (f, moved->driverLowPassHz, now.lpSlope, now.lpType, false)
                              - cornerDb (f, now.lpHz, now.lpSlope, now.lpType, false);
                const double power = std::pow (10.0, responseDb[i] / 10.0) / f;
                before += power;
                after += power * std::pow (10.0, changeDb / 10.0);
            }
            return before > 0.0 && after > 0.0 ? (float) (10.0 * std::log10 (after / before)) : 0.0f;
        }

        void unitAverage (const State& state, Outcome& out)
        {
            out.unitScoreSum = 0.0f;
            out.unitCount = 0;
            for (const auto& row : state.rows)
            {
                const std::vector<float>* source = nullptr;
                std::vector<float> liveResponse;
                double fs = 48000.0;
                float sweepSnr = 0.0f;
                const auto* live = liveFor (state, row.key);
                if (live != nullptr)
                {
                    if (changedSince (state, row.key, live->startedAt))
                        continue;
                    liveResponse = asResponse (live->spectrumDb, live->sampleRate);
                    source = &liveResponse;
                    fs = live->sampleRate;
                }
                else if (const auto* m = lastMeasured (state, row.key))
                {
                    if (changedSince (state, row.key, m->takenAt))
                        continue;
                    source = &m->magnitudeDb;
                    fs = m->sampleRate;
                    sweepSnr = m->snrDb;
                }
                else
                    continue;

                // A band already read from this row's live average is the one its own score
                // uses, so the count does not flicker as the average settles.
                int bandSource = 2;
                auto band = bandForChannel (state, row.key, source, fs, bandSource);
                const bool declared = bandSource == 0;
                if (bandSource == 1 && live != nullptr && live->hasBand)
                    band = live->band;

                const auto scoreIn = [&] (const ChannelTarget::Band& b)
                {
                    std::vector<float> tf, td;
                    ChannelTarget::simulateDriver (state.targetFreqs, state.targetDb, b, {}, fs, tf, td);
                    return ChannelTarget::scoreAgainstTarget (*source, fs, tf, td, b);
                };
                // A sweep's narrow band is scored as the card scores it alone.
                ChannelTarget::Score s;
                if (const auto* m = live == nullptr ? lastMeasured (state, row.key) : nullptr; m != nullptr && EqRecommend::isNarrowBand (band))
                    if (const auto r = narrowReading (state, *m, 0.0f); r.holdsMode())
                        s = ChannelTarget::scoreAgainstTarget (*source, fs, r.targetHz, r.targetDb, band, 0.0f, {}, r.levelDb);
                if (! s.valid)
                    s = scoreIn (band);
                // A band read too narrow to score is judged over the driver type's band, as
                // AUTO's channel-target step judges it.
                if (! s.valid && s.hiHz > 0.0f && ! declared)
                    s = scoreIn (ChannelTarget::defaultBand (row.key));
                if (! s.valid)
                    continue;

                if (live == nullptr && sweepSnr > 0.0f && sweepSnr < minSnrDb)
                    continue;
                if (live != nullptr && hasNoise (*live))
                {
                    double signal = 0.0, noise = 0.0;
                    meanLevels (*live, s.loHz, s.hiHz, unitSnrPoints, signal, noise);
                    if (signal - noise < minSnrDb)
                        continue;
                }
                out.unitScoreSum += s.score;
                ++out.unitCount;
            }
        }
    }

    juce::String selectionKey (const std::set<juce::String>& selection)
    {
        juce::StringArray keys;
        for (const auto& k : selection)
            keys.add (k);
        return keys.joinIntoString ("+");
    }

    juce::String selectionLabel (const std::vector<Row>& rows, const std::set<juce::String>& selection)
    {
        if (selection.empty())
            return {};
        if (selection.size() == 1)
        {
            for (const auto& row : rows)
                if (row.key == *selection.begin())
                    return row.name;
            return {};
        }
        juce::StringArray names;
        int count = 0;
        for (const auto& row : rows)
            if (selection.count (row.key) != 0)
                if (++count <= 2)
                    names.add (row.name);
        auto label = names.joinIntoString (" + ");
        if (count > 2)
            label << utf8 (" 외 ") << juce::String (count - 2) << utf8 ("개");
        return label;
    }

    juce::String formatFrequency (float hz)
    {
        return DisplayNumbers::hz (hz);
    }

    ChannelTarget::Band bandForChannel (const State& state, const juce::String& key, const std::vector<float>* spectrum,
                                        double sampleRate, int& source)
    {
        // Where the channel was swept, its band is read from the sweep: its bins resolve a
        // driver's corner at the bottom, where a live spectrum's do not (its bins lie 6 Hz
        // apart, a third of an octave at 20 Hz holds less than one), so a subwoofer's corner
        // came and went with the noise and the two methods judged it in different bands.
        // A sweep taken before the channel's crossover or EQ changed no longer shows its band.
        const std::vector<float>* curve = spectrum;
        double curveRate = sampleRate;
        static const std::vector<float> noneKnown;
        const std::vector<float>* noiseDoubt = &noneKnown;
        if (const auto* swept = lastMeasured (state, key); swept != nullptr && ! (spectrum != nullptr && changedSince (state, key, swept->takenAt)))
        {
            curve = &swept->magnitudeDb;
            curveRate = swept->sampleRate;
            noiseDoubt = &swept->noiseDoubtDb;
        }

        ChannelTarget::Band declared = noFilters;
        const bool crossed = state.getCrossoverBand && state.getCrossoverBand (key, declared);
        return ChannelTarget::channelBand (key, crossed ? &declared : nullptr, curve, curveRate, state.targetFreqs,
                                           state.targetDb, source, *noiseDoubt);
    }

    namespace
    {
        /** What the sweeps behind a scored response say of their own noise. */
        struct SweepNoise
        {
            float snrDb = 0.0f;                 // 0: not a sweep, or not known
            std::vector<float> doubtDb;         // per third-octave centre; empty: not known
        };

        /** The response of a live average of the selection, stale when the car changed since
            the noise started. */
        void takeLiveSource (const State& state, const LiveAverage& live, Outcome& out)
        {
            out.sourceDb = asResponse (live.spectrumDb, live.sampleRate);
            out.sampleRate = live.sampleRate;
            out.liveSource = true;
            for (const auto& k : state.selection)
                out.stale = out.stale || changedSince (state, k, live.startedAt);
        }

        /** The latest sweep of a channel selected alone; false when it has none. */
        bool takeOneSweep (const State& state, const juce::String& key, Outcome& out, SweepNoise& noise)
        {
            const auto* m = lastMeasured (state, key);
            if (m == nullptr)
                return false;
            out.sourceDb = m->magnitudeDb;
            out.sampleRate = m->sampleRate;
            noise.snrDb = m->snrDb;
            noise.doubtDb = m->noiseDoubtDb;
            if (m->noiseDoubtDamaged)
                out.allowanceDamaged.add (m->name);
            out.stale = changedSince (state, key, m->takenAt);
            return true;
        }

        /** The power sum of the selected channels' sweeps, each as it plays; false unless
            every selected channel has one. */
        bool sumSweeps (const State& state, Outcome& out, SweepNoise& noise)
        {
            std::vector<double> sum, doubtSum, powerSum;
            int contributing = 0;
            bool doubtKnown = true;
            const auto& centres = isoThirdOctaveCentres();
            // One level not known would count as 0 dB among channels tens of dB lower: then all as stored.
            bool asPlayed = true;
            for (const auto& k : state.selection)
                for (const auto& m : state.measured)
                    if (m.key == k && ! m.magnitudeDb.empty())
                        asPlayed = asPlayed && StoredValues::levelKnown (m.levelDb);
            for (const auto& k : state.selection)
                for (const auto& m : state.measured)
                {
                    if (m.key != k || m.magnitudeDb.empty())
                        continue;
                    if (contributing == 0)
                    {
                        sum.assign (m.magnitudeDb.size(), 0.0);
                        out.sampleRate = m.sampleRate;
                        noise.snrDb = m.snrDb;
                    }
                    else if (m.magnitudeDb.size() != sum.size())
                        continue;
                    // Each curve reads 0 dB at its own 1 kHz: summed as the channels play, or a
                    // subwoofer 40 dB down at 1 kHz would count 40 dB up in the bass.
                    for (size_t i = 0; i < sum.size(); ++i)
                        sum[i] += std::pow (10.0, (m.magnitudeDb[i] + (asPlayed ? m.levelDb : 0.0f)) / 10.0);
                    noise.snrDb = contributing == 0 ? m.snrDb : std::min (noise.snrDb, m.snrDb);
                    out.stale = out.stale || changedSince (state, k, m.takenAt);
                    // In each band the sum is as doubtful as the channels that play there, each
                    // counted by its power; one part not known leaves it unknown.
                    doubtKnown = doubtKnown && m.noiseDoubtDb.size() == centres.size();
                    if (doubtKnown)
                    {
                        doubtSum.resize (centres.size(), 0.0);
                        powerSum.resize (centres.size(), 0.0);
                        const double df = binWidth (m.sampleRate, m.magnitudeDb.size());
                        for (size_t b = 0; b < centres.size(); ++b)
                        {
                            const double power = std::pow (10.0, (ChannelTarget::audioBandLevelDb (m.magnitudeDb, df, centres[b], 1.0f / 3.0f)
                                                                  + (asPlayed ? m.levelDb : 0.0f)) / 10.0);
                            if (std::isfinite (power))
                            {
                                doubtSum[b] += power * m.noiseDoubtDb[b];
                                powerSum[b] += power;
                            }
                        }
                    }
                    if (m.noiseDoubtDamaged)
                        out.allowanceDamaged.add (m.name);
                    ++contributing;
                }
            if (contributing == (int) state.selection.size())
            {
                out.levelsUnknown = ! asPlayed;
                out.sourceDb.resize (sum.size());
                for (size_t i = 0; i < sum.size(); ++i)
                    out.sourceDb[i] = (float) (10.0 * std::log10 (sum[i] + 1e-30));
                out.sweepSum = true;
                if (doubtKnown && ! powerSum.empty())
                {
                    noise.doubtDb.assign (centres.size(), 0.0f);
                    for (size_t b = 0; b < centres.size(); ++b)
                        noise.doubtDb[b] = powerSum[b] > 0.0 ? (float) (doubtSum[b] / powerSum[b]) : 0.0f;
                }
                return true;
            }
            if (contributing == 0)
                out.sampleRate = 48000.0;
            return false;
        }

        /** The response to score: the selection's live average, else the sweep of a channel
            alone, else the sum of the selected channels' sweeps. */
        bool takeSource (const State& state, const juce::String& key, bool single, Outcome& out, SweepNoise& noise)
        {
            if (const auto* live = liveFor (state, key))
            {
                takeLiveSource (state, *live, out);
                return true;
            }
            return single ? takeOneSweep (state, key, out, noise) : sumSweeps (state, out, noise);
        }

        /** The combined band: the widest reach of the selected channels. */
        void combineBands (const State& state, bool single, Outcome& out)
        {
            bool first = true;
            for (const auto& k : state.selection)
            {
                int source = 2;
                const auto b = bandForChannel (state, k, single ? &out.sourceDb : nullptr, out.sampleRate, source);
                if (first)
                {
                    out.band = b;
                    out.bandSource = source;
                    if (source == 0)
                        state.getCrossoverBand (k, out.setBand);
                    first = false;
                    continue;
                }
                out.bandSource = std::max (out.bandSource, source);
                out.band.hpHz = (out.band.hpHz <= 0.0f || b.hpHz <= 0.0f) ? 0.0f : std::min (out.band.hpHz, b.hpHz);
                out.band.lpHz = (out.band.lpHz <= 0.0f || b.lpHz <= 0.0f) ? 0.0f : std::max (out.band.lpHz, b.lpHz);
            }
        }

        /** A band read from a live measurement stays fixed until the average restarts, so the
            score does not jump as the average settles. */
        void freezeLiveBand (State& state, const juce::String& key, Outcome& out)
        {
            if (! (out.bandSource == 1 && out.liveSource))
                return;
            auto& live = state.liveAverages[key];
            if (live.hasBand)
                out.band = live.band;
            else
            {
                live.band = out.band;
                live.hasBand = true;
            }
        }

        /** The target through the channel's band (the power sum of each selected channel's). */
        void shapeTarget (const State& state, bool single, const ChannelTarget::Trim& trim, Outcome& out)
        {
            if (single)
            {
                ChannelTarget::simulateDriver (state.targetFreqs, state.targetDb, out.band, trim, out.sampleRate,
                                               out.targetHz, out.targetDbOut);
                return;
            }
            std::vector<double> power;
            for (const auto& k : state.selection)
            {
                int unused = 2;
                const auto b = bandForChannel (state, k, nullptr, out.sampleRate, unused);
                std::vector<float> f, d;
                ChannelTarget::simulateDriver (state.targetFreqs, state.targetDb, b, trim, out.sampleRate, f, d);
                if (power.empty())
                {
                    power.assign (d.size(), 0.0);
                    out.targetHz = f;
                }
                for (size_t i = 0; i < d.size() && i < power.size(); ++i)
                    power[i] += std::pow (10.0, d[i] / 10.0);
            }
            out.targetDbOut.resize (power.size());
            for (size_t i = 0; i < power.size(); ++i)
                out.targetDbOut[i] = (float) (10.0 * std::log10 (power[i] + 1e-30));
        }

        /** @p placedDb: as scoreAgainstTarget takes it. */
        void placeAndScore (const TargetAdjust& adj, const SweepNoise& noise, Outcome& out,
                            float placedDb = std::numeric_limits<float>::quiet_NaN())
        {
            // A live average is in dBFS per bin, far below a sweep's response: it is drawn
            // at the target's level, which changes nothing the score judges.
            if (out.liveSource)
            {
                const float shift = ChannelTarget::placementDb (out.sourceDb, out.sampleRate, out.targetHz, out.targetDbOut, out.band);
                for (auto& v : out.sourceDb)
                    v -= shift;
            }
            // Bands a sweep's noise lifts do not set the level the clean ones are judged at.
            std::function<float (float)> noiseDb;
            if (! out.liveSource && ! noise.doubtDb.empty())
                noiseDb = [&noise] (float hz) { return ChannelTarget::noiseDoubtInBandDb (hz, noise.doubtDb); };
            out.score = ChannelTarget::scoreAgainstTarget (out.sourceDb, out.sampleRate, out.targetHz, out.targetDbOut, out.band,
                                                           adj.levelDb, noiseDb, placedDb);
        }

        /** Which ends of the band a crossover sets: each side set for every selected channel. */
        void markCrossoverEnds (const State& state, Outcome& out)
        {
            if (out.bandSource != 0)
                return;
            out.score.crossoverLow = out.score.crossoverHigh = true;
            for (const auto& k : state.selection)
            {
                ChannelTarget::Band declared;
                const bool crossed = state.getCrossoverBand && state.getCrossoverBand (k, declared);
                out.score.crossoverLow = out.score.crossoverLow && crossed && declared.hpHz > 0.0f;
                out.score.crossoverHigh = out.score.crossoverHigh && crossed && declared.lpHz > 0.0f;
            }
        }

        /** The measurement's signal-to-noise ratio over the scored range; too quiet below minSnrDb. */
        void judgeQuietness (State& state, const juce::String& key, const SweepNoise& noise, Outcome& out)
        {
            if (out.liveSource)
            {
                const auto& live = state.liveAverages[key];
                if (hasNoise (live))
                {
                    double signal = 0.0, level = 0.0;
                    meanLevels (live, out.score.loHz, out.score.hiHz, snrPoints, signal, level);
                    out.signalLevelDb = (float) signal;
                    out.snrDb = (float) (signal - level);
                    out.tooQuiet = out.snrDb < minSnrDb;
                }
            }
            else if (noise.snrDb > 0.0f)
            {
                out.snrDb = noise.snrDb;
                out.tooQuiet = out.snrDb < minSnrDb;
            }
        }

        /** Nothing advised from a measurement too quiet or taken before a change, and no
            correction the measuring method alone could have made. */
        void holdBackDoubtful (State& state, const juce::String& key, const SweepNoise& noise, Outcome& out)
        {
            if (out.tooQuiet || out.stale)
            {
                out.score.corrections.clear();
                out.score.further.clear();
                out.score.shortfalls.clear();
                out.score.driverHighPassHz = out.score.driverLowPassHz = 0.0f;
            }
            // Pink noise reads a band's level only to within its wander: a correction the noise
            // alone could have made would come and go as the average moves (a subwoofer's
            // 31.5 Hz advised +2 dB one moment and nothing the next).
            if (out.liveSource)
            {
                const auto& live = state.liveAverages[key];
                ChannelTarget::dropDoubtful (out.score, [&live] (float hz)
                                             { return liveWanderSpread * liveBandWanderDb (hz, live.sampleRate, live.spectrumDb.size(), live.frames); });
            }
            else
                ChannelTarget::dropSweepDoubtful (out.score, noise.doubtDb);
        }
    }

    Outcome evaluate (State& state, bool withUnitAverage)
    {
        Outcome out;
        if (state.rows.empty())
            return out;

        out.stage = Stage::noSelection;
        if (state.selection.empty())
            return out;

        const auto key = selectionKey (state.selection);
        const bool single = state.selection.size() == 1;
        SweepNoise noise;
        const bool haveSource = takeSource (state, key, single, out, noise);

        for (const auto& row : state.rows)
            if (row.key == *state.selection.begin())
            {
                out.colour = row.colour;
                break;
            }

        if (! haveSource)
        {
            out.stage = Stage::noSource;
            if (single)
                for (const auto& m : state.measured)
                    if (m.key == key && m.magnitudeDb.empty())
                        out.sweepFault = m.fault;
            if (withUnitAverage)
                unitAverage (state, out);
            return out;
        }
        out.stage = Stage::scored;

        combineBands (state, single, out);
        freezeLiveBand (state, key, out);

        const auto adjIt = state.targetAdjust.find (key);
        const auto adj = adjIt != state.targetAdjust.end() ? adjIt->second : TargetAdjust {};
        // The level is applied where the score places the target, at the measurement's own level.
        const ChannelTarget::Trim trim { adj.tiltDbPerOct, 0.0f };

        shapeTarget (state, single, trim, out);
        // One channel's sweep whose band is under two octaves is judged as its EQ
        // recommendation fits it: a subwoofer's mode is most of its scored range, and against
        // the median of it a +6 dB mode scored 92 with nothing to fix while the EQ cut it.
        EqRecommend::NarrowBandReading narrow;
        std::vector<ChannelTarget::Correction> besideMode;
        if (single && ! out.liveSource && EqRecommend::isNarrowBand (out.band))
            if (const auto* m = lastMeasured (state, key))
                narrow = narrowReading (state, *m, adj.tiltDbPerOct);
        if (narrow.holdsMode())
        {
            out.targetHz = narrow.targetHz;
            out.targetDbOut = narrow.targetDb;
            placeAndScore (adj, noise, out, narrow.levelDb);
        }
        else
        {
            placeAndScore (adj, noise, out);
            // A mode read through the noise: what it asks is named as held for the noise, not
            // left out as if the band were on target.
            if (narrow.heldForNoise() && out.score.valid)
            {
                auto beside = out;
                beside.targetHz = narrow.targetHz;
                beside.targetDbOut = narrow.targetDb;
                placeAndScore (adj, noise, beside, narrow.levelDb);
                besideMode = beside.score.corrections;
            }
        }

        // A band read too narrow to score (an EQ hump, a boost) is judged over the driver
        // type's band, as AUTO's channel-target step judges it, rather than showing nothing.
        if (single && ! out.score.valid && out.score.hiHz > 0.0f && out.bandSource == 1)
        {
            out.band = ChannelTarget::defaultBand (key);
            out.bandSource = 2;
            shapeTarget (state, single, trim, out);
            placeAndScore (adj, noise, out);
        }
        if (out.score.valid)
            for (auto& v : out.targetDbOut)
                v += out.score.targetOffsetDb;
        markCrossoverEnds (state, out);

        if (out.score.valid)
        {
            judgeQuietness (state, key, noise, out);
            holdBackDoubtful (state, key, noise, out);
            holdForNoise (out.score, besideMode);
            // The corrections and a crossover corner moved move the channel as a whole too,
            // which the level step had matched.
            ChannelTarget::Band declared;
            const bool hasDeclared = single && state.getCrossoverBand && state.getCrossoverBand (key, declared);
            out.levelChangeDb = changedLevelDb (out.sourceDb, out.sampleRate, out.score.corrections, &out.score,
                                                hasDeclared ? &declared : nullptr);
        }

        if (withUnitAverage)
            unitAverage (state, out);
        return out;
    }

    std::vector<Reading> readings (const State& state)
    {
        std::vector<Reading> list;
        auto alone = state;
        for (const auto& row : state.rows)
        {
            alone.selection = { row.key };
            auto outcome = evaluate (alone, false);
            if (outcome.stage == Stage::scored)
                list.push_back ({ row.key, row.name, std::move (outcome) });
        }
        return list;
    }

    void takeMeasured (State& state, std::vector<Measured> fresh, const juce::String& playingKey)
    {
        std::set<juce::String> sweptAgain;
        for (const auto& m : fresh)
        {
            if (m.magnitudeDb.empty())   // no response: nothing the live average heard is replaced
                continue;
            const auto before = std::find_if (state.measured.begin(), state.measured.end(), [&m] (const Measured& old) { return old.key == m.key; });
            if (before == state.measured.end() || before->magnitudeDb != m.magnitudeDb)
                sweptAgain.insert (m.key);
        }
        for (auto it = state.liveAverages.begin(); it != state.liveAverages.end();)
        {
            bool outdated = false;
            for (const auto& key : juce::StringArray::fromTokens (it->first, "+", {}))
                outdated = outdated || sweptAgain.count (key) != 0;
            it = outdated && it->first != playingKey ? state.liveAverages.erase (it) : std::next (it);
        }
        state.measured = std::move (fresh);
    }

    juce::String infoLine (const Outcome& o, float targetLevelDb)
    {
        juce::String text = o.liveSource ? utf8 ("핑크노이즈 실시간") : o.sweepSum ? utf8 ("스윕 합산(추정)") : utf8 ("스윕 측정값");
        text << utf8 (" · ")
             << (o.bandSource == 0 ? utf8 ("크로스오버 설정 기준") : o.bandSource == 1 ? utf8 ("측정에서 읽은 대역") : utf8 ("기본값 기준"));
        // A side the crossover leaves open is the driver's own, read from the measurement.
        const auto side = [&o] (const char* name, float hz, float setHz)
        {
            if (! (hz > 0.0f))
                return juce::String (name) + utf8 (" 없음");
            return juce::String (name) + " " + formatFrequency (hz) + (o.bandSource == 0 && ! (setHz > 0.0f) ? utf8 (" (측정)") : juce::String());
        };
        text << "   " << side ("HP", o.band.hpHz, o.setBand.hpHz);
        text << utf8 (" · ") << side ("LP", o.band.lpHz, o.setBand.lpHz);
        if (o.score.valid)
            text << "   " << utf8 ("채점 구간 ") << formatFrequency (o.score.loHz) << " ~ " << formatFrequency (o.score.hiHz);
        if (o.signalLevelDb > -119.0f)
            text << "   " << SweepAnalysis::fixed (o.signalLevelDb, 1) << " dBFS" << utf8 ("  ·  신호 대 잡음 ")
                 << DisplayNumbers::fixed (o.snrDb, 1) << " dB";
        if (std::abs (targetLevelDb) > 0.05f)
            text << utf8 ("   ·  목표 레벨 ") << (targetLevelDb > 0.0f ? "+" : "") << SweepAnalysis::fixed (targetLevelDb, 1) << " dB";
        return text;
    }

    juce::String statusText (const Outcome& o, bool playing, bool noisePhase, bool liveWaiting)
    {
        if (o.stage == Stage::noRows)
            return utf8 ("채널 구성 화면에서 채널을 먼저 선택해 주세요.");
        if (o.stage == Stage::noSelection)
            return utf8 ("잴 채널을 하나 이상 눌러 주세요. 두 개 이상 고르면 함께 울려서 잽니다.");
        if (! o.score.valid)
        {
            if (playing && noisePhase)
                return utf8 ("차 안 소음을 먼저 재고 있습니다. 조용히 해주세요...");
            if (playing && liveWaiting)
                return utf8 ("측정 중입니다. 잠시만 기다려 주세요...");
            // The sweep was taken: asking for one again without the reason would repeat it.
            if (! playing && o.sweepFault == SweepFault::buried)
                return utf8 ("이 채널의 스윕이 차 안 소음에 묻혔습니다 — 시동·공조를 끄거나 스윕을 4초로·평균을 4회로 늘려 다시 재세요. "
                             "'핑크노이즈 재생'으로도 잴 수 있습니다.");
            if (! playing && o.sweepFault == SweepFault::silent)
                return utf8 ("이 채널의 스윕에서 스피커 소리가 들리지 않았습니다 — 배선과 DSP 출력을 확인한 뒤 다시 재세요.");
            if (! playing && o.sweepFault == SweepFault::clipped)
                return utf8 ("이 채널의 스윕이 과부하였습니다 — 입력 게인이나 출력을 낮춘 뒤 다시 재세요.");
            return utf8 ("'핑크노이즈 재생'을 눌러 고른 채널을 측정하세요.");
        }
        if (o.stale)
            return utf8 ("잰 뒤에 크로스오버나 DSP 값이 바뀌었습니다 — 다시 재면 점수와 고칠 곳이 나옵니다.");
        if (o.tooQuiet)
            return utf8 ("소리가 너무 작습니다 — 소음보다 ") + DisplayNumbers::fixed (o.snrDb, 1)
                 + utf8 (" dB 클 뿐입니다 (채점에는 ") + juce::String ((int) minSnrDb)
                 + utf8 (" dB 이상 필요). 출력을 올리고 다시 재세요.");
        if (o.snrDb > 0.0f && o.snrDb < 20.0f)
            return utf8 ("신호가 소음보다 ") + DisplayNumbers::fixed (o.snrDb, 1)
                 + utf8 (" dB 큽니다. 점수는 나오지만, 출력을 조금 더 올리면 더 정확합니다.");
        return {};
    }

    juce::StringArray shortfallLines (const ChannelTarget::Score& score)
    {
        juce::StringArray lines;
        for (const auto& c : score.shortfalls)
        {
            // Beyond the driver's own corner, with the crossover set further out: the number
            // to enter is the crossover's.
            const bool belowDriver = score.driverHighPassHz > 0.0f && c.hz <= score.driverHighPassHz;
            const bool aboveDriver = score.driverLowPassHz > 0.0f && c.hz >= score.driverLowPassHz;
            if (belowDriver || aboveDriver)
            {
                // The corner to set has its own line (crossoverLine): this one says why.
                lines.add (formatFrequency (c.hz) + utf8 (" : ") + DisplayNumbers::fixed (-c.deviationDb, 1)
                           + utf8 (" dB 낮음 — 유닛이 내지 못하는 대역이라 EQ로 메우지 마세요 (위의 ")
                           + (belowDriver ? utf8 ("하이패스") : utf8 ("로우패스")) + utf8 (")"));
                continue;
            }
            // Near a corner the band's end sets the level, so that edge is mended there; so is
            // a boost no larger than EQ may give that stands on the slope. Only a shortfall past
            // what a boost should fill is a cancellation to look for. Where no crossover is set,
            // the driver ends the band by itself: there are no crossover settings to check.
            if (ChannelTarget::atBandEdge (score, c.hz) || ! (c.gainDb > ChannelTarget::maxBoostDb))
            {
                lines.add (formatFrequency (c.hz) + utf8 (" : 목표보다 ") + DisplayNumbers::fixed (-c.deviationDb, 1)
                           + (ChannelTarget::crossoverEndsBandAt (score, c.hz)
                                  ? utf8 (" dB 낮음 — 대역 끝은 크로스오버가 정합니다. EQ로 올리지 말고, 모자라면 크로스오버 주파수와 슬로프를 확인하세요")
                                  : utf8 (" dB 낮음 — 대역 끝은 유닛 자체의 롤오프입니다 (크로스오버를 차량 DSP에만 넣었다면 그 크로스오버입니다). EQ로 올리지 마세요")));
                continue;
            }
            lines.add (formatFrequency (c.hz) + utf8 (" : 목표보다 ") + DisplayNumbers::fixed (-c.deviationDb, 1)
                       + utf8 (" dB 낮음 — +") + DisplayNumbers::fixed (ChannelTarget::maxBoostDb, 0)
                       + utf8 (" dB 넘게 올리지 마세요. 극성·지연(상쇄), 마이크 위치, 크로스오버를 확인하세요"));
        }
        return lines;
    }

    juce::String unitAverageText (const Outcome& o)
    {
        if (o.unitCount < 1)
            return {};
        const double avg = (double) o.unitScoreSum / o.unitCount;
        return utf8 ("유닛 평균 ") + juce::String ((long long) std::round (avg)) + utf8 ("점  ·  측정된 유닛 ")
             + juce::String (o.unitCount) + utf8 ("개");
    }

    juce::uint32 scoreColour (float score)
    {
        return score >= 85.0f ? 0xff30d158 : score >= 70.0f ? 0xffffd60a : 0xffff453a;
    }

    int computeOutputMask (const std::vector<Row>& rows, const std::set<juce::String>& selection)
    {
        if (rows.empty())
            return -1;
        int mask = 0;
        for (const auto& row : rows)
            if (selection.count (row.key) != 0 && row.outputIndex >= 0)
                mask |= 1 << std::min (row.outputIndex, 31);
        return mask == 0 ? -1 : mask;
    }

    juce::String noiseLevelText (const std::vector<float>& noiseDb, double sampleRate)
    {
        const double bw = binWidth (sampleRate, noiseDb.size());
        double sum = 0.0;
        for (int i = 0; i <= 12; ++i)
            sum += bandLevelDb (noiseDb, bw, (float) (100.0 * std::pow (100.0, i / 12.0)), 1.0f / 3.0f);
        return utf8 ("차 안 소음을 먼저 재고 있습니다. 조용히 해주세요...   ") + SweepAnalysis::fixed (sum / 13.0, 1) + " dBFS";
    }

    float correctionLevelChangeDb (const std::vector<float>& responseDb, double sampleRate,
                                   const std::vector<ChannelTarget::Correction>& corrections)
    {
        return changedLevelDb (responseDb, sampleRate, corrections, nullptr, nullptr);
    }

    float crossoverLevelChangeDb (const std::vector<float>& responseDb, double sampleRate, const ChannelTarget::Score& score,
                                  const ChannelTarget::Band* declared)
    {
        return changedLevelDb (responseDb, sampleRate, {}, &score, declared);
    }

    juce::String readingNotes (const Outcome& outcome)
    {
        juce::StringArray lines;
        if (outcome.levelsUnknown)
            lines.add (StoredValues::levelsUnknownText());
        if (! outcome.allowanceDamaged.isEmpty())
            lines.add (StoredValues::allowanceDamagedText (outcome.allowanceDamaged));
        return lines.joinIntoString ("\n");
    }

    juce::String noiseHeldLine (const ChannelTarget::Score& score)
    {
        if (score.heldForNoise.empty())
            return {};
        juce::StringArray names;
        for (const auto& c : score.heldForNoise)
            names.add (formatFrequency (c.hz));
        return utf8 ("소음 때문에 보류: ") + names.joinIntoString (", ")
             + utf8 (" — 측정의 소음으로도 생길 만한 차이입니다. 타임 얼라인먼트 화면의 '평균'을 2회나 4회로 골라 다시 재면 판단할 수 있습니다.");
    }

    juce::String levelLine (const Outcome& outcome)
    {
        const auto& s = outcome.score;
        const bool advises = ! s.corrections.empty() || s.driverHighPassHz > 0.0f || s.driverLowPassHz > 0.0f;
        return advises ? EqRecommend::levelChangeText (outcome.levelChangeDb, outcome.liveSource) : juce::String();
    }

    juce::String crossoverLine (const ChannelTarget::Score& score)
    {
        juce::StringArray moves;
        if (score.driverHighPassHz > 0.0f)
            moves.add (utf8 ("하이패스를 ") + formatFrequency (score.driverHighPassHz) + utf8 ("에"));
        if (score.driverLowPassHz > 0.0f)
            moves.add (utf8 ("로우패스를 ") + formatFrequency (score.driverLowPassHz) + utf8 ("에"));
        if (moves.isEmpty())
            return {};
        return utf8 ("먼저 크로스오버 ") + moves.joinIntoString (", ")
             + utf8 (" 두세요 — 유닛이 그 밖을 내지 못합니다 (크로스오버 화면과 DSP 둘 다). EQ로 메우지 마세요.");
    }

    juce::String correctionsIntro (const ChannelTarget::Score& score, bool oneChannel)
    {
        if (! oneChannel)
            return utf8 ("고른 채널들에 공통으로 걸 보정입니다. 한 유닛만의 문제라면 그 유닛만 골라 다시 재세요.");
        float lowQ = 0.0f, highQ = 0.0f;
        for (const auto& c : score.corrections)
        {
            lowQ = lowQ > 0.0f ? std::min (lowQ, c.q) : c.q;
            highQ = std::max (highQ, c.q);
        }
        // Towards half the sample rate a band keeps a third of an octave with a lower Q: the
        // rows name theirs.
        return utf8 ("DSP에서 이 채널의 아래 밴드를 그만큼 올리거나 내리세요 (") + DisplayNumbers::qRange (lowQ, highQ)
             + (lowQ < highQ ? utf8 (", 줄마다 적힌 Q") : juce::String()) + utf8 ("). 고칠 때마다 점수가 바로 움직입니다.");
    }

    bool changedSince (const State& state, const juce::String& key, juce::int64 measuredAt)
    {
        return state.getHeardChange && HeardChanges::outdates (state.getHeardChange (key), measuredAt);
    }

    float liveBandWanderDb (float centreHz, double sampleRate, size_t bins, int frames)
    {
        if (bins < 2 || ! (sampleRate > 0.0) || ! (centreHz > 0.0f) || frames < 1)
            return 0.0f;
        const double binHz = binWidth (sampleRate, bins);
        const double windowSeconds = 2.0 * (double) (bins - 1) / sampleRate;
        // A Hann window's neighbouring bins share half their noise, and frames a tick apart
        // share most of their samples: count independent looks, not bins and frames.
        const double looks = std::max (1.0, 0.2316 * centreHz / binHz / 1.5)
                           * std::max (1.0, std::min (frames, averagingFrames) * liveFrameSeconds / windowSeconds);
        return (float) (10.0 / std::log (10.0) / std::sqrt (looks));
    }

    int accumulate (std::vector<float>& average, int frames, const std::vector<float>& frame)
    {
        if (average.size() != frame.size())
        {
            average = frame;
            return 1;
        }
        // A spectrum of noise scatters by several dB from bin to bin and from frame to frame,
        // and frames a timer tick apart share most of their samples: an average of the last
        // few (in dB, as this was) held about one window's worth, and its bass, a few bins
        // to a band, advised random cuts and boosts that a sweep of the same car did not.
        const int count = frames + 1;
        const double weight = 1.0 / std::min (std::max (count, 1), averagingFrames);
        for (size_t i = 0; i < frame.size(); ++i)
        {
            const double power = std::pow (10.0, 0.1 * average[i]);
            const double next = power + weight * (std::pow (10.0, 0.1 * frame[i]) - power);
            average[i] = (float) (10.0 * std::log10 (std::max (next, 1.0e-30)));
        }
        return count;
    }
}
