#include "dsp/SweepAnalysis.h"
#include "support/ColouredNoise.h"
#include "support/BandInTheCarDsp.h"
#include "support/SimulatedSweep.h"

#include "model/DspChange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

// Delay and polarity of drivers behind every kind of filter, read in noise against the truths
// the simulated car knows: the polarity is the wiring, the arrival the acoustic path.
namespace
{
    constexpr double fs = 48000.0;
    constexpr int sweepMs = 500;
    constexpr float shownPolarity = 0.25f;   // the line above which a polarity is shown as decided

    using Colour = ColouredNoise::Colour;

    struct Case
    {
        juce::String label;
        int driver = 5;
        ChannelTarget::Band crossover;   // 0 Hz: that side open
        std::optional<ChannelTarget::Band> played;   // what the car's DSP plays, where not the crossover typed
        bool inverted = false;
        bool cabin = true;
        double peakHz = 0.0, peakDb = 0.0;   // a resonance of the driver
        bool withTweeter = false;            // a tweeter high-passed at the woofer's low-pass, same path, same output
        double distance = 1.0;
        int number = 0;                      // its place in the survey's list: the seeds of its recordings and noise
    };

    ChannelTarget::Band band (double hp, double lp, int hpSlope, int hpType, int lpSlope, int lpType)
    {
        ChannelTarget::Band b;
        b.hpHz = (float) hp;
        b.lpHz = (float) lp;
        b.hpSlope = hpSlope;
        b.lpSlope = lpSlope;
        b.hpType = hpType;
        b.lpType = lpType;
        return b;
    }

    constexpr int output = 3, tweeterOutput = 6;

    SimulatedCarScenario scenarioOf (const Case& c, int seed)
    {
        SimulatedCarScenario s;
        if (c.cabin)
        {
            juce::Random random (seed);
            s = SweepArrivalTruth::randomSoloScenario (random, output, c.driver);
        }
        else
        {
            s = SimulatedCarScenario::anechoic();
            for (int i = 0; i < SimulatedCarScenario::numOutputs; ++i)
                s.speakers[(size_t) i].connected = i == output;
        }
        s.noiseDbfs = -300.0;
        auto& speaker = s.speakers[(size_t) output];
        speaker.driverType = c.driver;
        speaker.inverted = c.inverted;
        speaker.distanceMetres = c.distance;
        speaker.peakHz = c.peakHz;
        speaker.peakDb = c.peakDb;
        speaker.peakQ = 2.0;
        setDsp (speaker, c.played.value_or (c.crossover));
        if (c.withTweeter)
        {
            auto& tweeter = s.speakers[(size_t) tweeterOutput];
            tweeter = speaker;
            tweeter.driverType = 0;
            tweeter.peakHz = 0.0;
            tweeter.a2 = tweeter.a3 = 0.0;
            tweeter.connected = true;
            setDsp (tweeter, band (c.crossover.lpHz, 0.0, c.crossover.lpSlope, c.crossover.lpType, 24, 0));
            tweeter.dsp.input = output;
        }
        return s;
    }

    /** What the screen shows of one reading, against the truth. */
    struct Outcome
    {
        bool noSignal = false;
        bool shown = false;          // polarity decided
        bool right = false;          // decided and the wiring's
        double errorMs = 0.0;        // delay less the path
        double doubtMs = 0.0;
        bool doubtful = false;       // shown with its doubt
    };

    Outcome judge (const SweepChannelDetail& d, const Case& c, double pathMs)
    {
        Outcome o;
        o.noSignal = d.noSignal;
        o.shown = ! d.noSignal && d.polarityCertainty > shownPolarity;
        o.right = o.shown && d.polarityPositive == ! c.inverted;
        o.errorMs = d.delayMs - pathMs;
        o.doubtMs = d.arrivalUncertaintyMs;
        o.doubtful = DspChange::arrivalDoubtful (d.arrivalUncertaintyMs, DspChange::arrivalDoubtLimitMs (c.driver, fs));
        return o;
    }

    /** One case's clean recording, and its readings at @p snrDb in noise of @p colour (seed
        @p seed), with nothing typed and with its crossover typed on the crossover screen. */
    struct Recorded
    {
        SimulatedSweep clean;
        double pathMs = 0.0, peakEnergy = 0.0;

        explicit Recorded (const Case& c, int seed)
        {
            const auto scenario = scenarioOf (c, seed);
            clean = SimulatedSweep::record (scenario, output, fs, sweepMs);
            pathMs = expectedDelayMs (scenario, output);
            const auto ir = SweepDsp::deconvolve (clean.input.recording, *clean.sweep);
            peakEnergy = SweepDsp::peakEnergy (ir.impulse, ir.peakIndex, fs);
        }

        /** @p snrDb above 200: no noise at all. */
        std::pair<Outcome, Outcome> read (const Case& c, double snrDb, const std::vector<float>& noise, double noiseRms) const
        {
            auto input = clean.input;
            if (snrDb < 200.0)
            {
                const float gain = (float) (peakEnergy / (noiseRms * std::pow (10.0, snrDb / 20.0)));
                input.recordPeak = 0.0f;
                for (size_t i = 0; i < input.recording.size(); ++i)
                {
                    input.recording[i] += gain * noise[i];
                    input.recordPeak = std::max (input.recordPeak, std::abs (input.recording[i]));
                }
            }
            const auto manual = judge (SweepAnalysis::analyse (input).detail, c, pathMs);
            if (c.withTweeter || (c.crossover.hpHz <= 0.0f && c.crossover.lpHz <= 0.0f))
                return { manual, manual };
            SweepAnalysis::setCrossover (input, c.crossover);
            return { manual, judge (SweepAnalysis::analyse (input).detail, c, pathMs) };
        }
    };

    /** The corners each driver type is crossed over at: high-pass, low-pass. */
    std::pair<double, double> cornersOf (int driver)
    {
        switch (driver)
        {
            case 0:  return { 2600.0, 12000.0 };
            case 1:  return { 300.0, 5000.0 };
            case 2:  return { 60.0, 3500.0 };
            case 3:  return { 80.0, 474.0 };
            case 4:  return { 30.0, 63.0 };
            default: return { 250.0, 4000.0 };
        }
    }

    /** The grid: every driver type behind a high-, low- and band-pass of 12, 24 and 48 dB/oct,
        Butterworth and Linkwitz-Riley, wired either way, in a cabin and anechoic. */
    std::vector<Case> grid (const juce::String& drivers)
    {
        std::vector<Case> cases;
        int index = 0;
        for (int driver = 0; driver < 6; ++driver)
        {
            if (! drivers.containsChar ((juce::juce_wchar) ('0' + driver)))
                continue;
            const auto [hp, lp] = cornersOf (driver);
            for (const int shape : { 0, 1, 2 })
                for (const int slope : { 12, 24, 48 })
                    for (const int type : { 0, 1 })
                        for (const bool inverted : { false, true })
                            for (const bool cabin : { true, false })
                            {
                                Case c;
                                c.driver = driver;
                                c.crossover = band (shape == 1 ? 0.0 : hp, shape == 0 ? 0.0 : lp, slope, type, slope, type);
                                c.inverted = inverted;
                                c.cabin = cabin;
                                c.distance = 0.45 + 0.137 * (index++ % 23);
                                c.label = "driver " + juce::String (driver) + " " + juce::String ((int) c.crossover.hpHz) + "/"
                                          + juce::String ((int) c.crossover.lpHz) + " Hz " + juce::String (slope)
                                          + (type == 0 ? " LR" : " BW") + (inverted ? " inverted" : "") + (cabin ? " cabin" : " anechoic");
                                cases.push_back (c);
                            }
        }
        return cases;
    }

    /** The shapes beside the grid: a first-order high-pass, an asymmetric band-pass, a
        subwoofer behind a subsonic filter and its low-pass, a woofer and a tweeter summed, a
        resonance at a corner, and the steep shapes that read wrong without noise. */
    std::vector<Case> extras()
    {
        std::vector<Case> cases;
        const auto add = [&] (const char* label, int driver, ChannelTarget::Band b, double peakHz = 0.0, double peakDb = 0.0,
                              bool withTweeter = false)
        {
            for (const bool inverted : { false, true })
                for (const bool cabin : { true, false })
                {
                    Case c;
                    c.label = juce::String (label) + (inverted ? " inverted" : "") + (cabin ? " cabin" : " anechoic");
                    c.driver = driver;
                    c.crossover = b;
                    c.inverted = inverted;
                    c.cabin = cabin;
                    c.peakHz = peakHz;
                    c.peakDb = peakDb;
                    c.withTweeter = withTweeter;
                    c.distance = 0.7 + 0.31 * (double) cases.size();
                    cases.push_back (c);
                }
        };
        add ("tweeter behind 6 dB/oct at 2.6 kHz", 0, band (2600.0, 0.0, 6, 1, 24, 0));
        add ("tweeter behind BW12 at 2.6 kHz", 0, band (2600.0, 0.0, 12, 1, 12, 1));
        add ("midrange behind LR24 300 Hz / BW12 5 kHz", 1, band (300.0, 5000.0, 24, 0, 12, 1));
        add ("subwoofer behind BW24 20 Hz subsonic and LR24 80 Hz", 4, band (20.0, 80.0, 24, 1, 24, 0));
        add ("subwoofer behind BW48 21/78 Hz", 4, band (21.0, 78.0, 48, 1, 48, 1));
        add ("subwoofer behind LR24 30/63 Hz", 4, band (30.0, 63.0, 24, 0, 24, 0));
        add ("woofer alone", 3, band (0.0, 0.0, 24, 0, 24, 0));
        add ("woofer behind BW48 474 Hz", 3, band (0.0, 474.0, 48, 1, 48, 1));
        add ("woofer and tweeter summed at LR24 2 kHz", 3, band (0.0, 2000.0, 24, 0, 24, 0), 0.0, 0.0, true);
        add ("woofer with a 6 dB resonance at its LR24 80 Hz corner", 3, band (80.0, 1800.0, 24, 0, 24, 0), 80.0, 6.0);
        return cases;
    }

    /** How close an arrival must come to its path: a sample, a subwoofer's 0.1 ms. */
    double closeMs (int driver)
    {
        return driver == 4 ? 0.1 : 1000.0 / fs;
    }

    struct Tally
    {
        int readings = 0, noSignal = 0, wrong = 0, undecided = 0, right = 0;
        int undecidedWide = 0;       // from 30 dB: a band of an octave or more left undecided
        int timed = 0, close = 0;    // from 40 dB: arrivals shown plain, and those within closeMs
        int plainBeyond = 0;         // shown plain beyond the doubt line
        int doubtful = 0;
        int typedApart = 0;          // typed and manual more than 0.05 ms apart, both plain
        std::vector<double> errors;  // from 40 dB, plain

        void add (const Outcome& o, double snrDb, int driver)
        {
            ++readings;
            if (o.noSignal)
            {
                ++noSignal;
                return;
            }
            wrong += o.shown && ! o.right ? 1 : 0;
            undecided += o.shown ? 0 : 1;
            right += o.right ? 1 : 0;
            if (snrDb >= 30.0 && ! o.shown)
                ++undecidedWide;
            doubtful += o.doubtful ? 1 : 0;
            const double limit = DspChange::arrivalDoubtLimitMs (driver, fs);
            if (! o.doubtful && std::abs (o.errorMs) > limit)
                ++plainBeyond;
            if (snrDb >= 40.0 && ! o.doubtful)
            {
                ++timed;
                close += std::abs (o.errorMs) <= closeMs (driver) ? 1 : 0;
                errors.push_back (std::abs (o.errorMs));
            }
        }
    };

    const char* driverName (int driver)
    {
        static const char* const names[] = { "tweeter", "midrange", "midwoofer", "woofer", "subwoofer", "full range", "extras" };
        return names[juce::jlimit (0, 6, driver)];
    }

    /** The seeds of a case's @p seed th recording and of its noise, from its place in the survey's list. */
    int recordingSeed (const Case& c, int seed)
    {
        return 7000 + c.number * 31 + seed;
    }

    int noiseSeed (const Case& c, int seed, Colour colour)
    {
        return 90000 + c.number * 131 + seed * 7 + (int) colour;
    }

    /** A case's @p seed th recording read in noise of @p colour at @p snrDb, as the survey reads it. */
    std::pair<Outcome, Outcome> readAsSurveyed (const Case& c, int seed, Colour colour, double snrDb)
    {
        const Recorded recorded (c, recordingSeed (c, seed));
        const auto noise = ColouredNoise::make (colour, (int) recorded.clean.input.recording.size(), fs, noiseSeed (c, seed, colour));
        return recorded.read (c, snrDb, noise, SweepDsp::noiseRmsThroughInverse (noise, recorded.clean.sweep->inverse));
    }

    /** The grid's case of @p label as the survey of every @p stride th case from the @p offset th
        reads it (its place in that list gives its recordings' and noise's seeds). */
    Case surveyedCase (const juce::String& label, int stride = 10, int offset = 0)
    {
        const auto all = grid ("012345");
        for (size_t i = (size_t) offset, number = 0; i < all.size(); i += (size_t) stride, ++number)
            if (all[i].label == label)
            {
                auto c = all[i];
                c.number = (int) number;
                return c;
            }
        ADD_FAILURE() << "no surveyed case " << label;
        return {};
    }

    const std::vector<double> levels { 25.0, 30.0, 40.0, 60.0, 80.0, 1000.0 };
    const Colour colours[] = { Colour::pink, Colour::white, Colour::engine };

    /** Every case read at every level in every colour of noise (@p seeds recordings of each),
        typed and manual, on @p threads threads; a line per wrong or misplaced reading when
        @p each. Tallies by driver type (6: the extras) and level, and one over all levels. */
    struct Survey
    {
        std::map<std::pair<int, double>, Tally> byLevel;
        std::map<int, Tally> byDriver;

        void run (const std::vector<Case>& cases, bool extra, int firstSeed, int seeds, int threads, bool each)
        {
            std::mutex lock;
            std::atomic<size_t> next { 0 };
            const auto work = [&]
            {
                for (size_t i = next++; i < cases.size(); i = next++)
                {
                    const auto& c = cases[i];
                    const int row = extra ? 6 : c.driver;
                    for (int seed = firstSeed; seed < firstSeed + seeds; ++seed)
                    {
                        const Recorded recorded (c, recordingSeed (c, seed));
                        const int length = (int) recorded.clean.input.recording.size();
                        for (const auto colour : colours)
                        {
                            const auto noise = ColouredNoise::make (colour, length, fs, noiseSeed (c, seed, colour));
                            const double rms = SweepDsp::noiseRmsThroughInverse (noise, recorded.clean.sweep->inverse);
                            for (const double snr : levels)
                            {
                                if (snr > 200.0 && (seed > firstSeed || colour != Colour::pink))
                                    continue;
                                const auto [manual, typed] = recorded.read (c, snr, noise, rms);
                                const std::lock_guard<std::mutex> guard (lock);
                                for (const auto* o : { &manual, &typed })
                                {
                                    byLevel[{ row, snr }].add (*o, snr, c.driver);
                                    byDriver[row].add (*o, snr, c.driver);
                                    const bool misplaced = ! o->noSignal && ! o->doubtful && std::abs (o->errorMs) > DspChange::arrivalDoubtLimitMs (c.driver, fs);
                                    if (std::getenv ("SORVEX_SURVEY_PLAIN") != nullptr && ! o->noSignal && ! o->doubtful)
                                        std::printf ("PLAIN #%d %s, %s %.0f dB seed %d, %s: error %+.3f ms doubt %.3f ms\n", c.number,
                                                     c.label.toRawUTF8(), ColouredNoise::name (colour), snr, seed,
                                                     o == &manual ? "manual" : "typed", o->errorMs, o->doubtMs);
                                    if (each && ((o->shown && ! o->right) || misplaced))
                                        std::printf ("MISREAD #%d %s, %s %.0f dB seed %d, %s: %s, error %+.3f ms doubt %.3f ms\n", c.number,
                                                     c.label.toRawUTF8(), ColouredNoise::name (colour), snr, seed,
                                                     o == &manual ? "manual" : "typed",
                                                     o->shown ? (o->right ? "right" : "WRONG SIGN") : "undecided", o->errorMs, o->doubtMs);
                                }
                                if (! manual.noSignal && ! typed.noSignal && ! manual.doubtful && ! typed.doubtful
                                    && std::abs (manual.errorMs - typed.errorMs) > 0.05)
                                {
                                    ++byLevel[{ row, snr }].typedApart;
                                    ++byDriver[row].typedApart;
                                }
                            }
                        }
                    }
                }
            };
            std::vector<std::thread> pool;
            for (int t = 1; t < threads; ++t)
                pool.emplace_back (work);
            work();
            for (auto& t : pool)
                t.join();
        }

        static double quantile (std::vector<double> v, double q)
        {
            std::sort (v.begin(), v.end());
            return v.empty() ? 0.0 : v[(size_t) std::llround (q * (double) (v.size() - 1))];
        }

        void print() const
        {
            std::printf ("%-11s %5s %6s %6s %6s %6s %6s | %6s %6s %8s %8s | %6s %6s %6s\n", "driver", "dB", "reads", "wrong", "undec",
                         "right", "nosig", ">=40dB", "close", "err50%", "err95%", "doubt", "plain>", "typed");
            const auto line = [] (const char* name, const juce::String& level, const Tally& t)
            {
                std::printf ("%-11s %5s %6d %6d %6d %6d %6d | %6d %6d %8.3f %8.3f | %6d %6d %6d\n", name, level.toRawUTF8(), t.readings,
                             t.wrong, t.undecided, t.right, t.noSignal, t.timed, t.close, quantile (t.errors, 0.5),
                             quantile (t.errors, 0.95), t.doubtful, t.plainBeyond, t.typedApart);
            };
            for (const auto& [row, tally] : byDriver)
            {
                for (const double snr : levels)
                    if (const auto it = byLevel.find ({ row, snr }); it != byLevel.end())
                        line (driverName (row), snr > 200.0 ? juce::String ("clean") : juce::String ((int) snr), it->second);
                line (driverName (row), "all", tally);
            }
        }
    };
}

// A survey, not run by default (--gtest_also_run_disabled_tests): the whole grid of driver
// types, filter shapes, slopes, kinds and wirings, in a cabin and anechoic, with the shapes
// beside it, read with nothing typed and with the crossover typed, at 25 to 80 dB impulse SNR
// in pink, white and engine noise, SORVEX_SURVEY_SEEDS recordings of each (4 unless set), from
// the SORVEX_SURVEY_FIRST_SEED th (0 unless set: a later start reads a fresh draw of the grid).
// SORVEX_SURVEY_DRIVERS limits the driver types (a list of digits, "012345" unless set),
// SORVEX_SURVEY_THREADS the threads (3), SORVEX_SURVEY_EACH lists every misread,
// SORVEX_SURVEY_PLAIN every arrival shown plain, with its error,
// SORVEX_SURVEY_MATCH keeps the cases whose label holds its text.
TEST (ExcessReadingInNoise, DISABLED_Survey)
{
    const auto env = [] (const char* name, const char* fallback)
    {
        const char* value = std::getenv (name);
        return juce::String (value != nullptr ? value : fallback);
    };
    const int seeds = std::max (1, env ("SORVEX_SURVEY_SEEDS", "4").getIntValue());
    const int threads = std::max (1, env ("SORVEX_SURVEY_THREADS", "3").getIntValue());
    const int firstSeed = std::max (0, env ("SORVEX_SURVEY_FIRST_SEED", "0").getIntValue());
    const bool each = std::getenv ("SORVEX_SURVEY_EACH") != nullptr;
    Survey survey;
    // SORVEX_SURVEY_STRIDE: every so many cases of the grid, the first at SORVEX_SURVEY_OFFSET.
    // Cabin and anechoic alternate in the grid: an even stride reads only one of them.
    const int stride = std::max (1, env ("SORVEX_SURVEY_STRIDE", "1").getIntValue());
    const int offset = env ("SORVEX_SURVEY_OFFSET", "0").getIntValue();
    std::vector<Case> cases;
    const auto all = grid (env ("SORVEX_SURVEY_DRIVERS", "012345"));
    for (size_t i = 0; i < all.size(); ++i)
        if ((int) i % stride == offset % stride)
            cases.push_back (all[i]);
    // SORVEX_SURVEY_MATCH: only the cases whose label holds this text, each read as in the
    // whole list.
    const auto match = env ("SORVEX_SURVEY_MATCH", "");
    const auto matching = [&match] (std::vector<Case> list)
    {
        for (size_t i = 0; i < list.size(); ++i)
            list[i].number = (int) i;
        list.erase (std::remove_if (list.begin(), list.end(), [&match] (const Case& c) { return ! c.label.contains (match); }),
                    list.end());
        return list;
    };
    survey.run (matching (cases), false, firstSeed, seeds, threads, each);
    if (env ("SORVEX_SURVEY_EXTRAS", "1") != "0")
        survey.run (matching (extras()), true, firstSeed, seeds, threads, each);
    survey.print();
}

namespace
{
    /** The readings the noise used to turn over, in a cabin and anechoic, with nothing typed
        and with the crossover typed, in pink, white and engine noise at 30 and 60 dB: no sign
        shown wrong; typed and manual alike where both are plain; with @p doubtLine, no
        arrival shown plain beyond its doubt line. */
    void readTheReadingsNoiseTurnedOver (bool doubtLine)
    {
        std::vector<Case> cases;
        const auto add = [&] (int driver, ChannelTarget::Band b, bool inverted, bool cabin)
        {
            Case c;
            c.driver = driver;
            c.crossover = b;
            c.inverted = inverted;
            c.cabin = cabin;
            c.distance = 0.83 + 0.29 * (double) cases.size();
            c.label = "driver " + juce::String (driver) + " " + juce::String ((int) b.hpHz) + "/" + juce::String ((int) b.lpHz)
                      + (inverted ? " inverted" : "") + (cabin ? " cabin" : " anechoic");
            cases.push_back (c);
        };
        add (0, band (2600.0, 0.0, 12, 1, 12, 1), false, true);
        add (0, band (2600.0, 0.0, 12, 1, 12, 1), true, false);
        add (3, band (0.0, 0.0, 24, 0, 24, 0), false, false);
        add (4, band (30.0, 63.0, 24, 0, 24, 0), true, true);

        int index = 0;
        for (const auto& c : cases)
        {
            const Recorded recorded (c, 4242 + index++);
            const int length = (int) recorded.clean.input.recording.size();
            for (const auto colour : colours)
            {
                const auto noise = ColouredNoise::make (colour, length, fs, 777 + index * 3 + (int) colour);
                const double rms = SweepDsp::noiseRmsThroughInverse (noise, recorded.clean.sweep->inverse);
                for (const double snr : { 30.0, 60.0 })
                {
                    SCOPED_TRACE (c.label + ", " + ColouredNoise::name (colour) + " noise at " + juce::String ((int) snr) + " dB");
                    const auto [manual, typed] = recorded.read (c, snr, noise, rms);
                    for (const auto* o : { &manual, &typed })
                    {
                        if (o->noSignal)
                            continue;
                        EXPECT_TRUE (! o->shown || o->right) << "shown wrong";
                        if (doubtLine && ! o->doubtful)
                        {
                            EXPECT_LE (std::abs (o->errorMs), DspChange::arrivalDoubtLimitMs (c.driver, fs)) << "doubt " << o->doubtMs;
                        }
                    }
                    if (! manual.doubtful && ! typed.doubtful)
                    {
                        EXPECT_NEAR (manual.errorMs, typed.errorMs, 0.05);
                    }
                }
            }
        }
    }
}

// (Before, the tweeter behind a 2.6 kHz high-pass read reversed at 40 to 80 dB, the woofer
// with no crossover 4.6 samples late, the subwoofer behind 30/63 Hz 1.5 ms late, all shown
// as sure.)
TEST (ExcessReadingInNoise, TheReadingsNoiseTurnedOver)
{
    readTheReadingsNoiseTurnedOver (false);
}

// Not yet held: the tweeter behind the 2.6 kHz high-pass, in the cabin in white noise at
// 30 dB, reads 2.3 samples off, its doubt (1.5 samples) under the line. (The woofer with no
// crossover now holds, its own roll-off past where the noise ends its band in its doubt, and
// so do the tweeter's other readings that were 2.9 to 3.5 samples off.)
TEST (ExcessReadingInNoise, DISABLED_TheArrivalsNoiseMovedStayWithinTheirDoubt)
{
    readTheReadingsNoiseTurnedOver (true);
}

// A tweeter behind 2.6 kHz 48 dB/oct, its low edge fitted through the bins the noise's floor
// holds up at 60 dB (some 30 dB/oct in place of its 60), read reversed as sure, two samples
// late (doubt 0.001 ms): fitted from where the level stands clear it reads its sign, and its
// arrival within a sample. The survey's own recording and noise (the case's place in its list
// gives their seeds).
TEST (ExcessReadingInNoise, ALowEdgeIsFittedOnlyWhereItStandsClearOfTheNoise)
{
    Case c;
    c.driver = 0;
    c.crossover = band (2600.0, 12000.0, 48, 1, 48, 1);
    c.inverted = true;
    c.distance = 0.587;
    c.number = 7;
    const int seed = 1;
    const Recorded recorded (c, 7000 + c.number * 31 + seed);
    const int length = (int) recorded.clean.input.recording.size();
    const auto noise = ColouredNoise::make (Colour::pink, length, fs, 90000 + c.number * 131 + seed * 7 + (int) Colour::pink);
    const double rms = SweepDsp::noiseRmsThroughInverse (noise, recorded.clean.sweep->inverse);
    const auto [manual, typed] = recorded.read (c, 60.0, noise, rms);
    for (const auto* o : { &manual, &typed })
    {
        EXPECT_TRUE (o->right) << "shown " << o->shown << ", error " << o->errorMs << " ms, doubt " << o->doubtMs << " ms";
        EXPECT_LE (std::abs (o->errorMs), 1000.0 / fs);
    }
}

// A stretch read short past the peak spreads what lies under its band up into it: an idling
// engine's rumble, read over 10 ms past a tweeter's peak behind a 2.6 kHz 48 dB/oct band-pass,
// stood 11 dB above the noise's level at 625 Hz and was read as the tweeter's (its band run down
// two octaves below its high-pass), and the sign read reversed, as sure, at 80 dB. The
// survey's own recording and noise (its place in the list read every second case gives their
// seeds), and the draws beside it.
TEST (ExcessReadingInNoise, AShortStretchReadsNoRumbleBelowItsBand)
{
    const auto c = surveyedCase ("driver 0 2600/12000 Hz 48 LR cabin", 2);
    for (const int seed : { 0, 1 })
        for (const double snr : { 60.0, 80.0 })
        {
            SCOPED_TRACE ("recording " + juce::String (seed) + ", engine noise at " + juce::String ((int) snr) + " dB");
            const auto [manual, typed] = readAsSurveyed (c, seed, Colour::engine, snr);
            for (const auto* o : { &manual, &typed })
            {
                EXPECT_TRUE (! o->shown || o->right) << "shown wrong, " << o->errorMs << " ms off";
                if (snr == 80.0)
                {
                    EXPECT_TRUE (o->right);
                    EXPECT_LE (std::abs (o->errorMs), 1000.0 / fs);
                }
            }
        }
}

// The noise's level read from its quiet stretch cut square spread an idling engine's rumble
// up over a tweeter's band: its level there read 20 to 25 dB too high, the band's bottom
// octave was taken for noise, and edges guessed from 1.3 octaves above the high-pass turned
// the sign over, as sure, at 25 and 30 dB. The survey's own recordings and noise (their
// places in the list read every second case give their seeds).
TEST (ExcessReadingInNoise, AnEnginesRumbleIsNoNoiseInATweetersBand)
{
    struct Draw
    {
        const char* label;
        int seed;
        double snrDb;
    };
    for (const auto& draw : { Draw { "driver 0 2600/0 Hz 48 BW inverted cabin", 0, 30.0 },
                              Draw { "driver 0 2600/12000 Hz 24 BW cabin", 0, 25.0 },
                              Draw { "driver 0 2600/12000 Hz 24 BW cabin", 1, 25.0 },
                              Draw { "driver 0 2600/12000 Hz 24 BW inverted cabin", 0, 30.0 } })
    {
        const auto c = surveyedCase (draw.label, 2);
        SCOPED_TRACE (c.label + ", recording " + juce::String (draw.seed) + ", engine noise at " + juce::String ((int) draw.snrDb) + " dB");
        const auto [manual, typed] = readAsSurveyed (c, draw.seed, Colour::engine, draw.snrDb);
        for (const auto* o : { &manual, &typed })
        {
            EXPECT_TRUE (! o->shown || o->right) << "shown wrong, " << o->errorMs << " ms off";
        }
    }
}

// Readings whose excess stood turned under its envelope, its highest lobe of the other sign
// read as the arrival, as sure (doubt 0.001-0.08 ms against errors of 0.03-0.36 ms): a
// midrange and a full-range speaker whose band's top the noise ended at 25 dB, and a woofer
// and a tweeter summed at 2 kHz at 40 dB. None is shown wrong. Each is the survey's own
// recording and noise (the case's place in its list gives their seeds).
TEST (ExcessReadingInNoise, NoLobeOfTheOtherSignShownAsTheSign)
{
    struct Reading
    {
        int driver;
        ChannelTarget::Band crossover;
        bool inverted, cabin, withTweeter;
        double distance;
        int number, seed;
        Colour colour;
        double snrDb;
    };
    const auto bw48 = [] (double hp, double lp) { return band (hp, lp, 48, 1, 48, 1); };
    const auto summed = band (0.0, 2000.0, 24, 0, 24, 0);
    for (const auto& r : { Reading { 1, bw48 (300.0, 5000.0), false, true, false, 0.724, 14, 1, Colour::pink, 25.0 },
                           Reading { 5, bw48 (250.0, 4000.0), true, true, false, 2.642, 43, 1, Colour::pink, 25.0 },
                           Reading { 3, summed, true, true, true, 11.24, 34, 0, Colour::white, 40.0 },
                           Reading { 3, summed, false, false, true, 10.93, 33, 1, Colour::white, 40.0 },
                           Reading { 3, summed, false, false, true, 10.93, 33, 1, Colour::engine, 40.0 } })
    {
        Case c;
        c.driver = r.driver;
        c.crossover = r.crossover;
        c.inverted = r.inverted;
        c.cabin = r.cabin;
        c.withTweeter = r.withTweeter;
        c.distance = r.distance;
        c.number = r.number;
        SCOPED_TRACE ("driver " + juce::String (r.driver) + (r.withTweeter ? " with a tweeter" : "") + (r.inverted ? " inverted" : "")
                      + ", " + ColouredNoise::name (r.colour) + " noise at " + juce::String ((int) r.snrDb) + " dB");
        const Recorded recorded (c, 7000 + c.number * 31 + r.seed);
        const int length = (int) recorded.clean.input.recording.size();
        const auto noise = ColouredNoise::make (r.colour, length, fs, 90000 + c.number * 131 + r.seed * 7 + (int) r.colour);
        const double rms = SweepDsp::noiseRmsThroughInverse (noise, recorded.clean.sweep->inverse);
        const auto [manual, typed] = recorded.read (c, r.snrDb, noise, rms);
        for (const auto* o : { &manual, &typed })
        {
            ASSERT_FALSE (o->noSignal);
            EXPECT_TRUE (! o->shown || o->right) << "shown wrong, error " << o->errorMs << " ms, doubt " << o->doubtMs << " ms";
        }
    }
}

// A steep band's skirt read close to the noise: where the noise's level, read from a short
// quiet stretch, scatters by several dB, a woofer's 48 dB/oct high-pass skirt read a few dB
// above it was the noise's own level, fitted as a shallow edge, and the excess peaked on the
// next lobe, its sign reversed, as sure (a woofer behind Linkwitz-Riley 80/474 Hz in white
// noise at 25 to 40 dB, 1.5 to 4.4 ms late).
TEST (ExcessReadingInNoise, ASteepBandsSkirtNearTheNoiseShowsNoLaterLobesSign)
{
    Case c;
    c.driver = 3;
    c.crossover = band (80.0, 474.0, 48, 0, 48, 0);
    c.distance = 0.998;
    c.number = 28;
    for (const int seed : { 0, 1 })
        for (const double snr : { 25.0, 30.0, 40.0 })
        {
            SCOPED_TRACE ("recording " + juce::String (seed) + ", white noise at " + juce::String ((int) snr) + " dB");
            const auto [manual, typed] = readAsSurveyed (c, seed, Colour::white, snr);
            for (const auto* o : { &manual, &typed })
            {
                EXPECT_TRUE (o->noSignal || ! o->shown || o->right) << "shown wrong, " << o->errorMs << " ms off";
            }
        }
}

// A band's excess can be a pair of lobes of either sign, near alike, where the minimum phase
// was read from a level the noise blurs: a subwoofer behind Linkwitz-Riley 30/63 Hz read on
// the later one, reversed, as sure (6 to 8 ms late, in an idling engine's noise at 40 dB and
// in pink noise at 25 dB). Where the other lobe explains the excess as well, the sign is left
// to be checked and the arrival's doubt reaches that lobe.
TEST (ExcessReadingInNoise, ASubwoofersLobesOfEitherSignLeaveItsSignOpen)
{
    struct Draw
    {
        int number;
        bool inverted;
        int seed;
        Colour colour;
        double snrDb;
    };
    for (const auto& draw : { Draw { 21, false, 1, Colour::engine, 40.0 }, Draw { 23, true, 0, Colour::pink, 25.0 } })
    {
        Case c;
        c.driver = 4;
        c.crossover = band (30.0, 63.0, 24, 0, 24, 0);
        c.inverted = draw.inverted;
        c.cabin = false;
        c.distance = 0.7 + 0.31 * draw.number;
        c.number = draw.number;
        SCOPED_TRACE (juce::String (draw.inverted ? "inverted, " : "") + ColouredNoise::name (draw.colour) + " noise at "
                      + juce::String ((int) draw.snrDb) + " dB");
        const auto [manual, typed] = readAsSurveyed (c, draw.seed, draw.colour, draw.snrDb);
        for (const auto* o : { &manual, &typed })
        {
            EXPECT_TRUE (o->noSignal || ! o->shown || o->right) << "shown wrong, " << o->errorMs << " ms off";
            EXPECT_TRUE (o->noSignal || o->doubtful || std::abs (o->errorMs) <= DspChange::arrivalDoubtLimitMs (c.driver, fs))
                << o->errorMs << " ms off, shown plain";
        }
    }
}

// A woofer with no crossover, its top ended by white noise at 25 dB near 2 kHz while its level
// there still stands near the band's top: its own roll-off just past that end, unseen, holds the
// arrival back 2 to 5 samples, and the arrival read 0.06 to 0.1 ms late was shown plain.
TEST (ExcessReadingInNoise, ARollOffPastWhereTheNoiseEndsTheBandIsInTheDoubt)
{
    for (const int number : { 25, 26 })
        for (const int seed : { 0, 1 })
        {
            Case c;
            c.driver = 3;
            c.crossover = band (0.0, 0.0, 24, 0, 24, 0);
            c.inverted = number == 26;
            c.cabin = number == 26;
            c.distance = 0.7 + 0.31 * number;
            c.number = number;
            SCOPED_TRACE ("case " + juce::String (number) + ", recording " + juce::String (seed));
            const auto reading = readAsSurveyed (c, seed, Colour::white, 25.0).first;
            EXPECT_TRUE (reading.noSignal || reading.doubtful || std::abs (reading.errorMs) <= DspChange::arrivalDoubtLimitMs (c.driver, fs))
                << reading.errorMs << " ms off, shown plain with " << reading.doubtMs << " ms";
        }
}

namespace
{
    struct SurveyedDraw
    {
        const char* label;
        int seed;
        Colour colour;
        double snrDb;
        bool manualPlain = false, typedPlain = false;   // those readings expected plain, not only within the line
        int stride = 10;                                 // of the survey that read it
    };

    /** @p draw read as the survey reads it, with nothing typed and typed: no sign shown wrong,
        each reading doubtful or within its driver type's line, and plain where the draw says. */
    void expectWithinLineOrDoubtful (const SurveyedDraw& draw)
    {
        const auto c = surveyedCase (draw.label, draw.stride);
        SCOPED_TRACE (c.label + ", recording " + juce::String (draw.seed) + ", " + ColouredNoise::name (draw.colour) + " noise at "
                      + juce::String ((int) draw.snrDb) + " dB");
        const double line = DspChange::arrivalDoubtLimitMs (c.driver, fs);
        const auto [manual, typed] = readAsSurveyed (c, draw.seed, draw.colour, draw.snrDb);
        for (const auto* o : { &manual, &typed })
        {
            ASSERT_FALSE (o->noSignal);
            EXPECT_TRUE (! o->shown || o->right) << "shown wrong";
            if (o == &manual ? draw.manualPlain : draw.typedPlain)
            {
                EXPECT_FALSE (o->doubtful) << "doubt " << o->doubtMs << " ms";
            }
            EXPECT_TRUE (o->doubtful || std::abs (o->errorMs) <= line) << o->errorMs << " ms off, shown plain with " << o->doubtMs << " ms";
        }
    }
}

// A crossover's steep low-pass just past where the noise ends a band, its level there not yet
// fallen, shows in the band's level by nothing and holds the arrival back: a midwoofer and a
// midrange read 0.1 to 0.27 ms late were shown plain with 0.02 to 0.04 ms. Where the noise
// leaves the low-pass's skirt in the band (60 dB), the arrival stays plain and on its path.
TEST (ExcessReadingInNoise, ASteepLowPassWhereTheNoiseEndsAnUnfallenBandIsInTheDoubt)
{
    for (const auto& draw : { SurveyedDraw { "driver 2 0/3500 Hz 48 BW inverted cabin", 0, Colour::white, 30.0 },
                              SurveyedDraw { "driver 2 0/3500 Hz 12 LR inverted cabin", 0, Colour::white, 25.0 },
                              SurveyedDraw { "driver 1 0/5000 Hz 24 BW inverted cabin", 0, Colour::white, 25.0 },
                              SurveyedDraw { "driver 1 0/5000 Hz 24 BW inverted cabin", 0, Colour::pink, 30.0 },
                              SurveyedDraw { "driver 2 0/3500 Hz 48 BW inverted cabin", 0, Colour::white, 60.0, true, true } })
        expectWithinLineOrDoubtful (draw);
}

// Where the band's end has begun to fall, by less than a corner's 3 dB, the edge fitted over
// the band's top takes the fall as a shallow slope, and a crossover's knee there holds the
// arrival back further: midranges at 5 kHz and midwoofers at 3.5 kHz, behind 12 to 48 dB/oct,
// read 0.05 to 0.27 ms late at 25 to 30 dB were shown plain with 0.02 to 0.04 ms. With the
// low-pass typed below where the band ends, no crossover's knee lies there: a reading on its
// path stays plain.
TEST (ExcessReadingInNoise, ASteepKneeAtABandEndThatHasBegunToFallIsInTheDoubt)
{
    for (const auto& draw : { SurveyedDraw { "driver 2 60/3500 Hz 48 LR inverted cabin", 1, Colour::white, 30.0 },
                              SurveyedDraw { "driver 2 60/3500 Hz 24 LR cabin", 1, Colour::white, 30.0 },
                              SurveyedDraw { "driver 2 0/3500 Hz 12 LR inverted cabin", 0, Colour::pink, 30.0 },
                              SurveyedDraw { "driver 1 300/5000 Hz 48 BW cabin", 0, Colour::white, 25.0 },
                              SurveyedDraw { "driver 1 0/5000 Hz 12 BW cabin", 1, Colour::white, 30.0 },
                              SurveyedDraw { "driver 1 0/5000 Hz 12 BW cabin", 0, Colour::white, 40.0, false, true } })
        expectWithinLineOrDoubtful (draw);
}

// A crossover's low-pass of 24 dB/oct typed on the crossover screen whose knee lies where the
// noise ends the band, the band read past the typed corner: the edge fitted over the band's top
// takes the knee for a shallow slope, and the arrival read 0.07 to 0.14 ms late was shown plain
// with 0.01 to 0.04 ms (with nothing typed, the same readings were doubted). Where the noise
// leaves the low-pass's skirt in the band (60 dB), the arrival stays plain and on its path.
TEST (ExcessReadingInNoise, ATypedSteepLowPassWhereTheNoiseEndsTheBandIsInTheDoubt)
{
    for (const auto& draw : { SurveyedDraw { "driver 2 0/3500 Hz 24 BW cabin", 0, Colour::pink, 25.0 },
                              SurveyedDraw { "driver 2 0/3500 Hz 24 BW cabin", 0, Colour::pink, 30.0 },
                              SurveyedDraw { "driver 2 60/3500 Hz 24 LR cabin", 0, Colour::pink, 25.0 },
                              SurveyedDraw { "driver 5 250/4000 Hz 24 BW cabin", 0, Colour::pink, 30.0 },
                              SurveyedDraw { "driver 1 300/5000 Hz 24 LR inverted cabin", 0, Colour::pink, 25.0 },
                              SurveyedDraw { "driver 2 0/3500 Hz 24 BW cabin", 0, Colour::pink, 60.0, true, true } })
        expectWithinLineOrDoubtful (draw);
}

// The same where the band's end has fallen by more than a corner's 3 dB, less than a
// Linkwitz-Riley's 6: the knee lies in the band, and the edge fitted there over fractions of an
// order takes it for a shallower slope than it is (midwoofers and a full-range speaker behind 24
// to 48 dB/oct, read 0.07 to 0.22 ms late with 0.03 to 0.04 ms, shown plain with their low-pass
// typed; a midrange behind 48 dB/oct at 5 kHz whose band the noise ended at 4.8 to 4.9 kHz, under
// the typed corner, 0.11 to 0.12 ms late). With nothing typed a crossover may lie there as well,
// and they read the same. Where the noise leaves the skirt in the band (60 dB), the arrival
// stays plain and on its path.
TEST (ExcessReadingInNoise, ASteepLowPassWhoseKneeHasFallenAtTheBandsEndIsInTheDoubt)
{
    for (const auto& draw : { SurveyedDraw { "driver 2 0/3500 Hz 48 BW inverted cabin", 0, Colour::pink, 30.0 },
                              SurveyedDraw { "driver 5 250/4000 Hz 48 BW inverted cabin", 1, Colour::white, 25.0 },
                              SurveyedDraw { "driver 2 60/3500 Hz 24 LR cabin", 0, Colour::pink, 40.0 },
                              SurveyedDraw { "driver 2 0/3500 Hz 24 BW cabin", 0, Colour::white, 40.0 },
                              SurveyedDraw { "driver 1 0/5000 Hz 48 LR cabin", 0, Colour::pink, 40.0, false, false, 2 },
                              SurveyedDraw { "driver 1 0/5000 Hz 48 LR cabin", 1, Colour::white, 40.0, false, false, 2 },
                              SurveyedDraw { "driver 2 60/3500 Hz 24 LR cabin", 0, Colour::pink, 60.0, true, true } })
        expectWithinLineOrDoubtful (draw);
}

// A woofer behind a 48 dB/oct low-pass at 474 Hz, its band ended by the noise at 40 dB on the
// skirt's first 12 to 16 dB: over that knee an edge of 60 dB/oct fits as well as the crossover's
// own, and, carried on, read the arrival 0.23 to 0.33 ms early, shown plain with 0.01 to 0.03
// ms. The crossover's edge is tried too, and the way to its arrival is the doubt: each reading is
// within its doubt, or plain within its line. The survey's own recordings and noise.
TEST (ExcessReadingInNoise, AnEdgeFittedSteeperThanACrossoverAboveAWoofersBandLeavesTheArrivalInTheDoubt)
{
    struct Draw
    {
        int number;   // in the list of shapes beside the grid: 28 to 31, in a cabin or anechoic, wired either way
        int seed;
        Colour colour;
    };
    for (const auto& draw : { Draw { 28, 1, Colour::engine }, Draw { 29, 0, Colour::white }, Draw { 30, 0, Colour::white },
                              Draw { 31, 0, Colour::white } })
    {
        Case c;
        c.driver = 3;
        c.crossover = band (0.0, 474.0, 48, 1, 48, 1);
        c.inverted = draw.number >= 30;
        c.cabin = draw.number % 2 == 0;
        c.distance = 0.7 + 0.31 * draw.number;
        c.number = draw.number;
        SCOPED_TRACE ("case " + juce::String (draw.number) + ", recording " + juce::String (draw.seed) + ", "
                      + ColouredNoise::name (draw.colour) + " noise at 40 dB");
        const auto [manual, typed] = readAsSurveyed (c, draw.seed, draw.colour, 40.0);
        for (const auto* o : { &manual, &typed })
        {
            ASSERT_FALSE (o->noSignal);
            EXPECT_TRUE (! o->shown || o->right) << "shown wrong";
            EXPECT_LE (std::abs (o->errorMs), o->doubtful ? o->doubtMs : DspChange::arrivalDoubtLimitMs (c.driver, fs))
                << (o->doubtful ? "shown with " : "shown plain with ") << o->doubtMs << " ms";
        }
    }
}

// A woofer's own roll-off at 2 kHz behind a crossover's 48 dB/oct skirt at 474 Hz changes the
// level only where it stands under the noise, or past the sweep's 70 dB: unseen, it held the
// arrival back, read 0.07 to 0.13 ms late and shown plain, at 40 dB and without noise. Each
// reading is within its doubt, or plain within its line. The survey's own recordings and noise.
TEST (ExcessReadingInNoise, ARollOffBehindASteepSkirtIsInTheDoubt)
{
    const auto expectWithinDoubt = [] (const Case& c, int seed, Colour colour, double snrDb)
    {
        SCOPED_TRACE (c.label + ", recording " + juce::String (seed) + ", " + ColouredNoise::name (colour) + " noise at "
                      + juce::String ((int) snrDb) + " dB");
        const auto [manual, typed] = readAsSurveyed (c, seed, colour, snrDb);
        for (const auto* o : { &manual, &typed })
        {
            ASSERT_FALSE (o->noSignal);
            EXPECT_TRUE (! o->shown || o->right) << "shown wrong";
            EXPECT_LE (std::abs (o->errorMs), o->doubtful ? o->doubtMs : DspChange::arrivalDoubtLimitMs (c.driver, fs))
                << (o->doubtful ? "shown with " : "shown plain with ") << o->doubtMs << " ms";
        }
    };
    Case anechoic;
    anechoic.driver = 3;
    anechoic.crossover = band (0.0, 474.0, 48, 1, 48, 1);
    anechoic.cabin = false;
    anechoic.distance = 0.7 + 0.31 * 29;
    anechoic.number = 29;
    anechoic.label = "woofer behind BW48 474 Hz anechoic";
    expectWithinDoubt (anechoic, 1, Colour::white, 40.0);
    expectWithinDoubt (anechoic, 0, Colour::engine, 40.0);
    expectWithinDoubt (surveyedCase ("driver 3 80/474 Hz 48 LR cabin"), 0, Colour::pink, 1000.0);
}

// Not yet held: above a subwoofer's band the edge is fitted over the last octave its level
// stands clear of the noise and carried on at the slope it takes there, yet its filters'
// cascade (a crossover's low-pass nearing its full slope, the driver's own roll-off joining it)
// goes on steepening past that end: behind low-passes at 63 Hz, their band ended by the noise
// near 130 to 250 Hz, the edge read an order or two short of theirs (or as a straight slope,
// its knee unseen) and the arrival 1.8 to 2.8 ms late, shown plain with 0.3 to 0.6 ms. Doubting
// half of what the edges that fit alike leave open and of what a driver's own roll-off joining
// the edge past the band's end moves the arrival (all of it behind a straight slope) holds
// these and, over the survey's slice, all but four of the 34 readings, but then five subwoofers in
// random cabins read within 0.25 ms at 30 to 40 dB are shown with a doubt of 0.72 to 1.02 ms
// (their cascade is the driver's own roll-off alone, already fitted), and the built-in car's
// subwoofer stands at 0.6 ms of its 0.7 ms line. Kept to edges of four orders or more (a
// crossover's, past which the driver's roll-off may join), it still holds all but the one
// behind 12 dB/oct (fitted as one order), yet the built-in car's subwoofer, its crossovers
// typed, on the first use's sequence is shown with 1 ms where its four readings agree within
// 0.06 ms, and its delay is withheld; doubting the roll-off's move alone, its knee half an
// octave past the end, still leaves that reading past the line. The level cannot tell these
// apart. Nor does the low-pass typed for the channel: its own shape carried on past the
// band's end in place of the fitted edge moves the typed readings by 0.0 to 0.5 ms (behind
// Linkwitz-Riley 24 dB/oct the edge fitted there already falls at its four orders), and with
// a driver's two-order roll-off at the band's end on top of it by 0.9 to 1.4 ms, short of the
// 1.8 to 2.8 ms they read late.
TEST (ExcessReadingInNoise, DISABLED_ASubwoofersSkirtSteepeningPastTheBandsEndIsInTheDoubt)
{
    for (const auto& draw : { SurveyedDraw { "driver 4 0/63 Hz 24 LR cabin", 1, Colour::engine, 60.0 },
                              SurveyedDraw { "driver 4 0/63 Hz 48 LR inverted cabin", 1, Colour::engine, 80.0 },
                              SurveyedDraw { "driver 4 30/63 Hz 24 BW inverted cabin", 1, Colour::white, 25.0 },
                              SurveyedDraw { "driver 4 30/63 Hz 12 BW cabin", 0, Colour::pink, 30.0 },
                              SurveyedDraw { "driver 4 30/63 Hz 12 BW cabin", 1, Colour::white, 80.0, true, true } })
        expectWithinLineOrDoubtful (draw);
}

// Above a low band the noise's level is read from a short quiet stretch, one or two draws of
// it to a sixth of an octave: a subwoofer behind a 20 Hz subsonic and Linkwitz-Riley 80 Hz in
// the cabin had its skirt judged clear of the noise where its level dipped by 8 to 10 dB near
// 200 Hz, fitted through the noise as 18 dB/oct in place of 36, and read 2.4 ms late in pink
// noise at 40 dB, 1.5 ms in white at 30 dB, 0.72 ms in white at 40 dB, all shown plain with
// about 0.2 ms. Not yet held: judging the skirt against the noise's level averaged over more
// of its draws holds these, but then another subwoofer's skirt, fitted over less of it, reads
// its edge an order or two short of its crossover and its own 120 Hz roll-off together, 1.9
// to 2.1 ms late at 60 dB: an edge fitted over one octave of a skirt cannot tell them apart.
TEST (ExcessReadingInNoise, DISABLED_ASkirtIsFittedOnlyWhereItStandsClearOfTheNoisesOwnScatter)
{
    struct Draw
    {
        int seed;
        Colour colour;
        double snrDb;
    };
    Case c;
    c.driver = 4;
    c.crossover = band (20.0, 80.0, 24, 1, 24, 0);
    c.inverted = true;
    c.distance = 0.7 + 0.31 * 14;
    c.number = 14;
    for (const auto& draw : { Draw { 0, Colour::pink, 40.0 }, Draw { 1, Colour::white, 30.0 }, Draw { 1, Colour::white, 40.0 } })
    {
        SCOPED_TRACE ("recording " + juce::String (draw.seed) + ", " + ColouredNoise::name (draw.colour) + " noise at "
                      + juce::String ((int) draw.snrDb) + " dB");
        const auto [manual, typed] = readAsSurveyed (c, draw.seed, draw.colour, draw.snrDb);
        for (const auto* o : { &manual, &typed })
        {
            ASSERT_FALSE (o->noSignal);
            EXPECT_TRUE (! o->shown || o->right);
            EXPECT_TRUE (o->doubtful ? std::abs (o->errorMs) <= o->doubtMs : std::abs (o->errorMs) <= DspChange::arrivalDoubtLimitMs (c.driver, fs))
                << o->errorMs << " ms off, doubt " << o->doubtMs << " ms";
        }
    }
}

namespace
{
    /** A full-range speaker behind Linkwitz-Riley 48 dB/oct at 4 kHz in the cabin: the
        survey's own recording and noise (its place in the list, 40, gives their seeds). */
    Case fullRangeBehindASteepLowPass()
    {
        Case c;
        c.driver = 5;
        c.crossover = band (0.0, 4000.0, 48, 0, 48, 0);
        c.distance = 0.45 + 0.137 * 9;
        c.number = 40;
        return c;
    }

    /** Its readings in pink noise at @p snrDb, recording @p seed: none shown plain beyond its
        doubt line, no sign shown wrong. */
    void expectWithinDoubt (int seed, double snrDb)
    {
        const auto c = fullRangeBehindASteepLowPass();
        SCOPED_TRACE ("recording " + juce::String (seed) + ", pink noise at " + juce::String ((int) snrDb) + " dB");
        const auto [manual, typed] = readAsSurveyed (c, seed, Colour::pink, snrDb);
        for (const auto* o : { &manual, &typed })
        {
            ASSERT_FALSE (o->noSignal);
            EXPECT_TRUE (! o->shown || o->right);
            EXPECT_LE (std::abs (o->errorMs), o->doubtful ? o->doubtMs : DspChange::arrivalDoubtLimitMs (c.driver, fs))
                << (o->doubtful ? "shown with " : "shown plain with ") << o->doubtMs << " ms";
        }
    }
}

// Where the edges past its band leave the excess's arrival too open, the time is read at the
// peak, which the filters hold back by what the excess says, give or take what it leaves open.
// (Before, its doubt was what filters at the driver type's band edges hold a peak, 0.02 ms for
// a full-range speaker: this one, its excess leaving 0.19 ms open about a lag of 0.05 ms, read
// 0.23 ms late at 25 dB shown plain, and 0.24 ms late at 40 dB, lag 0.18, open 0.18 ms.)
TEST (ExcessReadingInNoise, AnArrivalReadAtThePeakDoubtsWhatItsEdgesLeaveOpen)
{
    expectWithinDoubt (0, 25.0);
    expectWithinDoubt (0, 40.0);
}

// Not yet held: a crossover's steep low-pass can begin just past where the noise ends a band
// at its level: the same speaker, its band ended by pink noise at 30 dB near 3.3 kHz, reads
// 0.16 to 0.21 ms late with a doubt of 0.02 to 0.03 ms, which takes out only a driver's own
// roll-off there. Doubting a 48 dB/oct low-pass at the band's end holds it, but gives a
// doubt of a few samples to arrivals read within one (midwoofers in random cabins at 25 to
// 40 dB) and of milliseconds to subwoofers read within 0.2 ms.
TEST (ExcessReadingInNoise, DISABLED_ASteepLowPassPastWhereTheNoiseEndsTheBandIsInTheDoubt)
{
    expectWithinDoubt (0, 30.0);
    expectWithinDoubt (1, 30.0);
}

// A crossover typed on the crossover screen that the DSP does not play as typed (no high-pass
// entered yet, a shallower one, or one higher up): at 30 to 40 dB the noise buries the octave
// below the corner, where the typed and played shapes part, so nothing in the response can
// confirm the typed one. A tweeter's low edge carried on as the typed shape there read reversed,
// as sure, where the readings with nothing typed were right. The survey's own recordings and
// noise (the case's place in its list gives their seeds).
TEST (ExcessReadingInNoise, ACrossoverTypedButPlayedOtherwiseShowsNoWrongSign)
{
    struct Reading
    {
        ChannelTarget::Band typed, played;
        bool inverted;
        double distance;
        int number, seed;
        Colour colour;
        double snrDb;
    };
    const auto bw48 = band (2600.0, 0.0, 48, 1, 48, 1), bw48Band = band (2600.0, 12000.0, 48, 1, 48, 1);
    const auto lr12 = band (2600.0, 0.0, 12, 0, 48, 1), lr12Band = band (2600.0, 12000.0, 12, 0, 48, 1);
    const auto none = band (0.0, 0.0, 48, 1, 48, 1);
    const auto higher = band (3640.0, 12000.0, 48, 1, 48, 1);
    for (const auto& r : { Reading { bw48, none, false, 3.19, 2, 1, Colour::pink, 30.0 },
                           Reading { bw48Band, band (0.0, 12000.0, 48, 1, 48, 1), true, 0.587, 7, 0, Colour::pink, 30.0 },
                           Reading { bw48, lr12, false, 3.19, 2, 0, Colour::engine, 30.0 },
                           Reading { bw48Band, lr12Band, true, 0.587, 7, 1, Colour::pink, 40.0 },
                           Reading { bw48Band, higher, true, 0.587, 7, 1, Colour::pink, 30.0 } })
    {
        Case c;
        c.driver = 0;
        c.crossover = r.typed;
        c.played = r.played;
        c.inverted = r.inverted;
        c.distance = r.distance;
        c.number = r.number;
        SCOPED_TRACE ("typed high-pass " + juce::String ((int) r.typed.hpHz) + " Hz " + juce::String (r.typed.hpSlope) + ", played "
                      + juce::String ((int) r.played.hpHz) + " Hz " + juce::String (r.played.hpSlope) + ", "
                      + ColouredNoise::name (r.colour) + " noise at " + juce::String ((int) r.snrDb) + " dB");
        const auto [manual, typed] = readAsSurveyed (c, r.seed, r.colour, r.snrDb);
        for (const auto* o : { &manual, &typed })
        {
            ASSERT_FALSE (o->noSignal);
            EXPECT_TRUE (! o->shown || o->right) << "shown wrong, error " << o->errorMs << " ms, doubt " << o->doubtMs << " ms";
        }
    }
}

namespace
{
    /** A recording the survey of every second case read, with its noise and level. */
    struct SignDraw
    {
        const char* label;
        int offset;   // of the survey of every second case that read it
        int seed;
        Colour colour;
        double snrDb;
        int stride = 2;   // the survey read every so many cases
    };

    /** @p draw read as the survey reads it, with nothing typed and typed: no sign shown wrong. */
    void expectNoSignShownWrong (const SignDraw& draw)
    {
        const auto c = surveyedCase (draw.label, draw.stride, draw.offset);
        SCOPED_TRACE (c.label + ", recording " + juce::String (draw.seed) + ", " + ColouredNoise::name (draw.colour) + " noise at "
                      + juce::String ((int) draw.snrDb) + " dB");
        const auto [manual, typed] = readAsSurveyed (c, draw.seed, draw.colour, draw.snrDb);
        for (const auto* o : { &manual, &typed })
        {
            ASSERT_FALSE (o->noSignal);
            EXPECT_TRUE (! o->shown || o->right) << "shown wrong, error " << o->errorMs << " ms, doubt " << o->doubtMs << " ms";
        }
    }
}

// Under some 28 dB of impulse SNR the noise moves the edges the excess is read behind further
// than the certainty allows for: a tweeter, midranges, a midwoofer and a subwoofer behind
// high-, low- and band-passes, in a cabin and anechoic, read in the survey at 25 dB (26 to 27
// on the table), were shown with the wrong sign at certainties of 0.69 to 0.81. There only a
// sure sign is shown. The survey's own recordings and noise (their places in the lists read
// every second case, from the first and from the second, give their seeds).
TEST (ExcessReadingInNoise, InANoisierRecordingOnlyASureSignIsShown)
{
    for (const auto& draw : { SignDraw { "driver 0 2600/0 Hz 24 BW inverted cabin", 0, 1, Colour::engine, 25.0 },
                              SignDraw { "driver 2 60/0 Hz 48 LR cabin", 0, 1, Colour::pink, 25.0 },
                              SignDraw { "driver 4 30/0 Hz 48 BW cabin", 0, 1, Colour::pink, 25.0 },
                              SignDraw { "driver 1 300/5000 Hz 48 LR inverted anechoic", 1, 1, Colour::pink, 25.0 },
                              SignDraw { "driver 1 300/5000 Hz 48 LR inverted anechoic", 1, 1, Colour::white, 25.0 },
                              SignDraw { "driver 1 0/5000 Hz 24 BW inverted anechoic", 1, 0, Colour::engine, 25.0 } })
        expectNoSignShownWrong (draw);
}

// A sign the excess leaves less than two thirds sure (the other sign, or the noise, reaching a
// third of the arrival's value) is a toss-up the noise can turn: a midwoofer, a woofer, a
// full-range speaker and a subwoofer behind 12 and 48 dB/oct filters, read in the survey at 30
// and 40 dB, were shown with the wrong sign at certainties of 0.60 to 0.66. The survey's own
// recordings and noise.
TEST (ExcessReadingInNoise, ASignLessThanTwoThirdsSureIsNotShown)
{
    for (const auto& draw : { SignDraw { "driver 2 0/3500 Hz 12 BW cabin", 0, 3, Colour::pink, 30.0 },
                              SignDraw { "driver 2 60/0 Hz 12 LR inverted cabin", 0, 3, Colour::engine, 30.0 },
                              SignDraw { "driver 5 250/4000 Hz 12 BW cabin", 0, 2, Colour::pink, 30.0 },
                              SignDraw { "driver 3 0/474 Hz 12 LR anechoic", 1, 7, Colour::pink, 30.0 },
                              SignDraw { "driver 4 30/0 Hz 48 BW inverted anechoic", 1, 6, Colour::engine, 40.0 } })
        expectNoSignShownWrong (draw);
}

// A sign the noise chose, which another draw of the same noise turns over as surely or leaves
// open: tweeters behind 2.6 kHz high-passes in white noise at 30 and 40 dB, their bands read
// over three octaves, a midrange and a full-range speaker in an idling engine's noise and in
// pink noise, were shown reversed at 0.75 to 0.86, typed and not, most with the peak agreeing,
// and a draw read them the right way as surely. Tweeters behind 2.6/12 kHz 48 dB/oct in the
// engine's noise at 25 dB, a midrange behind 300/5000 Hz 48 dB/oct and woofers behind 80/474 Hz
// at 30 and 40 dB, shown reversed, were left open by both draws. The survey of every case's own
// recordings and noise.
TEST (ExcessReadingInNoise, ASignAnotherDrawOfTheNoiseTurnsIsNotShown)
{
    for (const auto& draw : { SignDraw { "driver 0 2600/0 Hz 24 LR cabin", 0, 0, Colour::white, 40.0, 1 },
                              SignDraw { "driver 0 2600/0 Hz 24 BW cabin", 0, 3, Colour::white, 40.0, 1 },
                              SignDraw { "driver 0 2600/0 Hz 24 BW anechoic", 0, 1, Colour::white, 30.0, 1 },
                              SignDraw { "driver 1 0/5000 Hz 24 LR anechoic", 0, 1, Colour::engine, 25.0, 1 },
                              SignDraw { "driver 1 300/5000 Hz 12 LR inverted cabin", 0, 2, Colour::engine, 25.0, 1 },
                              SignDraw { "driver 5 250/0 Hz 12 LR inverted cabin", 0, 0, Colour::pink, 30.0, 1 },
                              SignDraw { "driver 0 2600/12000 Hz 48 LR anechoic", 0, 1, Colour::engine, 25.0, 1 },
                              SignDraw { "driver 0 2600/12000 Hz 48 LR anechoic", 0, 2, Colour::engine, 25.0, 1 },
                              SignDraw { "driver 1 300/5000 Hz 48 LR cabin", 0, 3, Colour::pink, 30.0, 1 },
                              SignDraw { "driver 3 80/474 Hz 24 BW anechoic", 0, 3, Colour::engine, 40.0, 1 },
                              SignDraw { "driver 3 80/474 Hz 48 BW inverted cabin", 0, 3, Colour::engine, 40.0, 1 } })
        expectNoSignShownWrong (draw);
}

// A band the noise ends well down a low-pass's skirt above some 2 kHz: a driver's own roll-off
// just past its end is a corner no edge fitted there has, and it holds the arrival back.
// Midranges behind a 48 dB/oct Linkwitz-Riley at 5 kHz (their own roll-off at 7 kHz) and
// midwoofers behind a 48 dB/oct Butterworth at 3.5 kHz (theirs at 4 kHz), their bands ended
// down the skirt at 40 and 60 dB, read 0.04 to 0.09 ms late, shown plain with 0.02 to 0.04 ms,
// typed or not. Each now lies within the line or carries its doubt.
TEST (ExcessReadingInNoise, AnOwnRollOffPastWhereTheNoiseEndsASkirtIsInTheArrival)
{
    for (const auto& draw : { SurveyedDraw { "driver 1 300/5000 Hz 48 LR cabin", 0, Colour::white, 60.0, false, false, 2 },
                              SurveyedDraw { "driver 1 300/5000 Hz 48 LR inverted cabin", 0, Colour::white, 40.0, false, false, 2 },
                              SurveyedDraw { "driver 1 300/5000 Hz 48 LR inverted cabin", 1, Colour::white, 40.0, false, false, 2 },
                              SurveyedDraw { "driver 1 300/5000 Hz 48 LR inverted cabin", 1, Colour::white, 60.0, false, false, 2 },
                              SurveyedDraw { "driver 1 0/5000 Hz 48 LR cabin", 0, Colour::white, 60.0, false, false, 2 },
                              SurveyedDraw { "driver 2 0/3500 Hz 48 BW inverted cabin", 0, Colour::pink, 60.0, false, false, 2 },
                              SurveyedDraw { "driver 2 60/3500 Hz 48 BW cabin", 0, Colour::pink, 60.0, false, false, 2 } })
        expectWithinLineOrDoubtful (draw);
}
