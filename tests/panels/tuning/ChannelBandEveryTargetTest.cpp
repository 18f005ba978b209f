#include "ui/WidgetTestSupport.h"

#include "dsp/Biquad.h"
#include "dsp/TargetCurves.h"
#include "engine/AudioEngine.h"
#include "guide/auto/AutoChecks.h"
#include "model/ChannelCatalogue.h"
#include "dsp/ChannelTargetScoring.h"
#include "panels/tuning/EQRecommendPanel.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

namespace
{
    constexpr double fs = 48000.0;
    constexpr int bins = 8193;

    double binHz (int k) { return std::max (1.0, k * fs * 0.5 / (bins - 1)); }

    /** A crossover flank by its analogue power response: Butterworth of order 2 or 4
        (-3 dB at the corner) or Linkwitz-Riley of order 2 or 4 (-6 dB at the corner). */
    struct Flank
    {
        const char* name;
        int butterworthOrder; // order of the Butterworth response it is, or is the square of
        bool squared;         // Linkwitz-Riley: a Butterworth of half the order, squared
    };
    const Flank flanks[] = { { "BW2", 2, false }, { "BW4", 4, false }, { "LR2", 1, true }, { "LR4", 2, true } };

    double flankDb (const Flank& k, double ratio) // ratio: corner / f for a high-pass, f / corner for a low-pass
    {
        return (k.squared ? 2.0 : 1.0) * -10.0 * std::log10 (1.0 + std::pow (ratio, 2 * k.butterworthOrder));
    }

    struct Driver
    {
        const char* name;
        double hp, lp;
    };
    const Driver drivers[] = { { "tweeter HP 1k", 1000, 0 },    { "tweeter HP 2.5k", 2500, 0 }, { "woofer HP 40", 40, 0 },
                               { "midwoofer 50-4k", 50, 4000 }, { "midwoofer 70-2.5k", 70, 2500 },
                               { "sub LP 80", 0, 80 },          { "sub 25-80", 25, 80 } };

    double driverDb (const Driver& d, const Flank& k, double f)
    {
        return (d.hp > 0.0 ? flankDb (k, d.hp / f) : 0.0) + (d.lp > 0.0 ? flankDb (k, f / d.lp) : 0.0);
    }

    /** The driver's -3 dB point on one side, against the top of its response. */
    double minus3 (const Driver& d, const Flank& k, bool high)
    {
        double peak = -1e9, peakHz = 1000.0;
        for (double f = 10.0; f < 40000.0; f *= 1.001)
            if (const double v = driverDb (d, k, f); v > peak)
            {
                peak = v;
                peakHz = f;
            }
        double inside = peakHz, outside = high ? 1.0e6 : 1.0;
        for (int i = 0; i < 100; ++i)
        {
            const double mid = std::sqrt (inside * outside);
            (driverDb (d, k, mid) > peak - 3.0 ? inside : outside) = mid;
        }
        return inside;
    }

    struct Target
    {
        juce::String name;
        std::vector<float> hz, db;
        int shape = TargetCurves::flat;
        std::vector<float> userGains;
    };

    std::vector<Target> everyTarget()
    {
        static const char* names[] = { "", "in-car", "harman 2018", "flat", "bass boost", "B&K", "diffuse field",
                                       "X curve", "harman 2015", "house", "smile" };
        std::vector<Target> list;
        const auto& grid = TargetCurves::grid();
        for (int shape = TargetCurves::harmanInCar; shape <= TargetCurves::smile; ++shape)
            list.push_back ({ names[shape], grid, TargetCurves::target (shape, 0.0f, {}, grid), shape, {} });
        // A user curve with a bass rise: +8 dB up to 40 Hz, gone by 160 Hz.
        std::vector<float> gains;
        for (const float c : isoThirdOctaveCentres())
            gains.push_back (c <= 40.0f ? 8.0f : c < 160.0f ? 4.0f * std::log2 (160.0f / c) : 0.0f);
        list.push_back ({ "user bass rise", grid, TargetCurves::target (TargetCurves::user, 0.0f, gains, grid), TargetCurves::user, gains });
        return list;
    }

    std::vector<float> curveOf (const Driver& d, const Flank& k, const Target* times)
    {
        std::vector<float> db (bins);
        for (int i = 0; i < bins; ++i)
        {
            const double f = binHz (i);
            db[(size_t) i] = (float) (driverDb (d, k, f)
                                      + (times != nullptr ? TargetCurves::shapeDb (times->shape, (float) f, times->userGains) : 0.0));
        }
        return db;
    }

    std::vector<float> asPinkSpectrum (std::vector<float> db)
    {
        for (size_t i = 0; i < db.size(); ++i)
            db[i] += (float) (-60.0 - 10.0 * std::log10 (binHz ((int) i) / 1000.0));
        return db;
    }

    /** The frequency and gain of the first correction AUTO names, if it names one. */
    bool autoHint (const AutoFlow::Verdict& v, float& hz, float& gain)
    {
        for (const auto& line : v.lines)
        {
            const auto hint = line.fromFirstOccurrenceOf (juce::String::fromUTF8 ("→ 먼저 "), false, false);
            if (hint.isEmpty())
                continue;
            auto words = juce::StringArray::fromTokens (hint, " ", "");
            if (words.size() < 4 || ! (words[2].startsWithChar ('+') || words[2].startsWithChar ('-')))
                return false;
            hz = words[0].getFloatValue() * (words[1] == "kHz" ? 1000.0f : 1.0f);
            gain = words[2].getFloatValue();
            return true;
        }
        return false;
    }

    class ChannelBandEveryTarget : public WidgetTest
    {
    };
}

// Every driver of the table, of second and fourth order, Butterworth and Linkwitz-Riley,
// measured alone and already brought to the target, under every target the target screen
// offers, with no crossover set: the band each screen reads has its corners within a third
// of an octave of the driver's -3 dB points, and what each advises stays inside them: the
// channel-target card by sweep and by live pink noise, the EQ recommendation and AUTO's
// check. No correction or band centred outside the driver's band, no boost within a third of
// an octave inside a corner, none past the screen's own limit. SORVEX_BAND_TABLE=1 prints
// the table.
TEST_F (ChannelBandEveryTarget, EveryScreenReadsTheDriversBandAndAdvisesInsideIt)
{
    ChannelCatalogue::instance().load();
    const bool print = std::getenv ("SORVEX_BAND_TABLE") != nullptr;
    const float third = std::pow (2.0f, 1.0f / 3.0f);

    AudioEngine engine;
    EQRecommendPanel eq (engine);
    std::vector<EQRecommendPanel::Measured> eqMeasured;
    const Target* current = nullptr;
    eq.measuredProvider = [&eqMeasured] { return eqMeasured; };
    eq.targetProvider = [&current] (std::vector<float>& hz, std::vector<float>& db)
    {
        hz = current->hz;
        db = current->db;
        return true;
    };
    eq.targetBox.setSelectedId (EqRecommend::currentId, juce::dontSendNotification);

    const auto targets = everyTarget();
    for (const auto& d : drivers)
        for (const auto& k : flanks)
        {
            const double trueHp = d.hp > 0.0 ? minus3 (d, k, false) : 0.0;
            const double trueLp = d.lp > 0.0 ? minus3 (d, k, true) : 0.0;
            const auto near = [] (float read, double truth)
            { return truth <= 0.0 ? read == 0.0f : read > 0.0f && std::abs (std::log2 (read / truth)) <= 1.0 / 3.0; };
            // Advice centred inside the driver's band, and a boost a third of an octave clear of its corners.
            const auto inside = [&] (float hz, float gain)
            {
                const double lo = trueHp * (gain > 0.0f ? third : 1.0f), hi = trueLp / (gain > 0.0f ? third : 1.0f);
                return gain <= ChannelTarget::maxBoostDb + 0.01f && (trueHp <= 0.0 || hz >= lo * 0.99)
                    && (trueLp <= 0.0 || hz <= hi * 1.01);
            };

            for (const auto& target : targets)
                for (const bool times : { false, true })
                {
                    current = &target;
                    const auto label = juce::String (d.name) + " " + k.name + " (-3 dB " + juce::String (trueHp, 0) + " / "
                                     + juce::String (trueLp, 0) + " Hz), " + target.name + (times ? ", target x driver" : ", alone");
                    SCOPED_TRACE (label);
                    const auto curve = curveOf (d, k, times ? &target : nullptr);
                    juce::String row = label;

                    for (const bool live : { false, true })
                    {
                        ChannelTargetScoring::State state;
                        state.rows = { { "x", "X", 0, -1 } };
                        state.selection = { "x" };
                        state.targetFreqs = target.hz;
                        state.targetDb = target.db;
                        if (live)
                        {
                            auto& average = state.liveAverages["x"];
                            average.spectrumDb = asPinkSpectrum (curve);
                            average.frames = ChannelTargetScoring::averagingFrames;
                        }
                        else
                            state.measured = { { "x", "X", 0, curve, fs, 40.0f } };
                        const auto o = ChannelTargetScoring::evaluate (state, false);
                        SCOPED_TRACE (live ? "live pink noise" : "sweep");
                        ASSERT_TRUE (o.score.valid);
                        EXPECT_EQ (o.bandSource, 1);
                        EXPECT_TRUE (near (o.band.hpHz, trueHp)) << "HP read " << o.band.hpHz;
                        EXPECT_TRUE (near (o.band.lpHz, trueLp)) << "LP read " << o.band.lpHz;
                        row << " | " << (live ? "live" : "sweep") << " HP " << juce::String (o.band.hpHz, 0) << " LP "
                            << juce::String (o.band.lpHz, 0) << " score " << juce::String (o.score.score, 0) << ":";
                        for (const auto& c : o.score.corrections)
                        {
                            EXPECT_TRUE (inside (c.hz, c.gainDb)) << c.hz << " Hz " << c.gainDb << " dB";
                            row << " " << juce::String (c.hz, 0) << (c.gainDb > 0 ? " +" : " ") << juce::String (c.gainDb, 1);
                        }
                        for (const auto& c : o.score.shortfalls)
                            EXPECT_TRUE (trueHp <= 0.0 || c.hz >= trueHp * 0.99) << "shortfall " << c.hz;
                    }

                    eqMeasured = { { "x", "X", curve, fs } };
                    eq.compute();
                    ASSERT_TRUE (eq.hasResult);
                    row << " | EQ";
                    for (int b = 0; b < EqFit::numBands; ++b)
                        if (const float g = eq.result.gains[b]; std::abs (g) >= 0.05f)
                        {
                            const float hz = isoThirdOctaveCentres()[(size_t) b];
                            EXPECT_TRUE (inside (hz, g) && g <= (float) eq.boostSlider.getValue() + 0.01f) << "EQ " << hz << " Hz " << g << " dB";
                            row << " " << juce::String (hz, 0) << (g > 0 ? " +" : " ") << juce::String (g, 1);
                        }

                    AutoFlow::Context context;
                    context.targetFreqs = target.hz;
                    context.targetDb = target.db;
                    ChannelMeasurement m;
                    m.id = "x";
                    m.name = "X";
                    m.magDb = curve;
                    m.sampleRate = fs;
                    m.snrDb = 40.0f;
                    context.session.channels = { m };
                    AutoFlow::Step step;
                    step.checkKind = AutoFlow::CheckKind::channelTarget;
                    const auto verdict = AutoFlow::evaluate (step, context);
                    row << " | AUTO";
                    if (float hz = 0.0f, gain = 0.0f; autoHint (verdict, hz, gain))
                    {
                        EXPECT_TRUE (inside (hz, gain)) << "AUTO " << hz << " Hz " << gain << " dB";
                        row << " " << juce::String (hz, 0) << (gain > 0 ? " +" : " ") << juce::String (gain, 1);
                    }
                    if (print)
                        std::cout << row << "\n";
                }
        }
}
