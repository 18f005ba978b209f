#include "ui/WidgetTestSupport.h"

#include "dsp/ChannelTarget.h"
#include "dsp/TargetCurves.h"
#include "engine/AudioEngine.h"
#include "guide/auto/AutoChecks.h"
#include "model/ChannelCatalogue.h"
#include "dsp/ChannelTargetScoring.h"
#include "panels/tuning/EQRecommendPanel.h"
#include "dsp/EqRecommend.h"

#include <cmath>
#include <map>
#include <random>

// One reading of a driver's band for every screen: the channel-target card, the EQ
// recommendation and AUTO's check read the same corners, within a third of an octave of the
// filters' analytic -3 dB points, for every driver type behind second- and fourth-order
// Butterworth and Linkwitz-Riley filters, however narrow the band-pass; a bump or dip inside
// the band moves no corner, opens or closes no side, and is advised, on a clean sweep and
// under noise alike.
namespace
{
    constexpr double fs = 48000.0;
    constexpr int bins = 8193;

    double binHz (int k) { return std::max (1.0, k * fs * 0.5 / (bins - 1)); }

    struct Flank
    {
        const char* name;
        int order;     // of the Butterworth response, or of each of a Linkwitz-Riley's two halves
        bool squared;  // Linkwitz-Riley
        int slope, type;
    };
    const Flank flanks[] = { { "BW12", 2, false, 12, 1 }, { "BW24", 4, false, 24, 1 },
                             { "LR12", 1, true, 12, 0 }, { "LR24", 2, true, 24, 0 } };

    double flankDb (const Flank& k, double ratio)
    {
        return (k.squared ? 2.0 : 1.0) * -10.0 * std::log10 (1.0 + std::pow (ratio, 2 * k.order));
    }

    struct Driver
    {
        const char* name;
        const char* id;   // a catalogue channel of the driver type
        double hp, lp;
    };
    const Driver drivers[] = { { "tweeter", "fl_tw", 3500, 0 },   { "midrange", "fl_mr", 250, 4000 },
                               { "midwoofer", "fl_mw", 60, 3500 }, { "woofer", "rl_wf", 80, 1800 },
                               { "subwoofer", "sub_c", 0, 80 },   { "subwoofer 25/63", "sub_c", 25, 63 },
                               { "subwoofer 30/63", "sub_c", 30, 63 } };

    double filtersDb (const Driver& d, const Flank& k, double f)
    {
        return (d.hp > 0.0 ? flankDb (k, d.hp / f) : 0.0) + (d.lp > 0.0 ? flankDb (k, f / d.lp) : 0.0);
    }

    /** The analytic -3 dB points of the filters, against their own top. */
    void minus3 (const Driver& d, const Flank& k, double& hp, double& lp)
    {
        double peak = -1e9, peakHz = 1000.0;
        for (double f = 10.0; f < 40000.0; f *= 1.001)
            if (const double v = filtersDb (d, k, f); v > peak)
            {
                peak = v;
                peakHz = f;
            }
        const auto edge = [&] (double outside)
        {
            double inside = peakHz;
            for (int i = 0; i < 100; ++i)
            {
                const double mid = std::sqrt (inside * outside);
                (filtersDb (d, k, mid) > peak - 3.0 ? inside : outside) = mid;
            }
            return inside;
        };
        hp = d.hp > 0.0 ? edge (1.0) : 0.0;
        lp = d.lp > 0.0 ? edge (1.0e6) : 0.0;
    }

    /** An analogue peaking section's magnitude, dB. */
    double peakingDb (double f, double centre, double gainDb, double q)
    {
        const double a = std::pow (10.0, gainDb / 40.0), w = f, w0 = centre;
        const double d = (w0 * w0 - w * w) * (w0 * w0 - w * w);
        return 10.0 * std::log10 ((d + std::pow (a * w0 * w / q, 2)) / (d + std::pow (w0 * w / (a * q), 2)));
    }

    struct Shape
    {
        double hz = 0.0, gainDb = 0.0, q = 1.0;
    };

    /** The driver as a sweep reads it: its filters, a bump or dip, and with @p noisy a car's
        rumble 35 dB under the band (falling 9 dB an octave from 30 Hz) and a scatter of the
        bins a short recording leaves. */
    std::vector<float> curveOf (const Driver& d, const Flank& k, const Shape& shape, bool noisy)
    {
        std::mt19937 random (7);
        std::normal_distribution<double> scatter (0.0, 0.7);
        std::vector<float> db (bins);
        for (int i = 0; i < bins; ++i)
        {
            const double f = binHz (i);
            double v = filtersDb (d, k, f) + (shape.hz > 0.0 ? peakingDb (f, shape.hz, shape.gainDb, shape.q) : 0.0);
            if (noisy)
            {
                const double rumble = -35.0 - 9.0 * std::log2 (std::max (f, 30.0) / 30.0);
                v = 10.0 * std::log10 (std::pow (10.0, v / 10.0) + std::pow (10.0, rumble / 10.0)) + scatter (random);
            }
            db[(size_t) i] = (float) v;
        }
        return db;
    }

    bool nearCorner (float read, double truth)
    {
        return truth <= 0.0 ? read == 0.0f : read > 0.0f && std::abs (std::log2 (read / truth)) <= 1.0 / 3.0;
    }

    class ChannelBandReader : public WidgetTest
    {
    protected:
        void SetUp() override
        {
            WidgetTest::SetUp();
            ChannelCatalogue::instance().load();
            grid = TargetCurves::grid();
            flat.assign (grid.size(), 0.0f);
        }

        ChannelTargetScoring::Outcome card (const Driver& d, const std::vector<float>& curve, const ChannelTarget::Band* typed)
        {
            ChannelTargetScoring::State state;
            state.rows = { { d.id, d.name, 0, -1 } };
            state.selection = { d.id };
            state.targetFreqs = grid;
            state.targetDb = flat;
            state.measured = { { d.id, d.name, 0, curve, fs, 40.0f } };
            if (typed != nullptr)
                state.getCrossoverBand = [typed] (const juce::String&, ChannelTarget::Band& b)
                {
                    b = *typed;
                    return true;
                };
            return ChannelTargetScoring::evaluate (state, false);
        }

        AutoFlow::Verdict autoCheck (const Driver& d, const std::vector<float>& curve, const ChannelTarget::Band* typed)
        {
            AutoFlow::Context context;
            context.targetFreqs = grid;
            context.targetDb = flat;
            ChannelMeasurement m;
            m.id = d.id;
            m.name = d.name;
            m.magDb = curve;
            m.sampleRate = fs;
            m.snrDb = 40.0f;
            context.session.channels = { m };
            if (typed != nullptr)
                context.bands[d.id] = *typed;
            AutoFlow::Step step;
            step.checkKind = AutoFlow::CheckKind::channelTarget;
            return AutoFlow::evaluate (step, context);
        }

        std::vector<float> grid, flat;
    };
}

// Every driver type behind every filter, measured with no crossover set: the card, the EQ
// recommendation and AUTO read one band, its corners on the analytic -3 dB points; the
// subwoofer's narrow band-pass (31 to 50 Hz behind 25/63 Hz LR24) is a band and is scored.
// No screen asks for a high-pass the curve already has.
TEST_F (ChannelBandReader, EveryScreenReadsOneBandOnTheFiltersCorners)
{
    AudioEngine engine;
    EQRecommendPanel eq (engine);
    std::vector<EQRecommendPanel::Measured> eqMeasured;
    eq.measuredProvider = [&eqMeasured] { return eqMeasured; };

    for (const auto& d : drivers)
        for (const auto& k : flanks)
        {
            double trueHp = 0.0, trueLp = 0.0;
            minus3 (d, k, trueHp, trueLp);
            SCOPED_TRACE (juce::String (d.name) + " " + k.name + " (-3 dB " + juce::String (trueHp, 1) + " / "
                          + juce::String (trueLp, 1) + " Hz)");
            const auto curve = curveOf (d, k, {}, false);

            ChannelTarget::Band read;
            ASSERT_TRUE (ChannelTarget::detectPassband (curve, fs, read));
            EXPECT_TRUE (nearCorner (read.hpHz, trueHp)) << "HP read " << read.hpHz;
            EXPECT_TRUE (nearCorner (read.lpHz, trueLp)) << "LP read " << read.lpHz;

            const auto o = card (d, curve, nullptr);
            ASSERT_TRUE (o.score.valid);
            EXPECT_EQ (o.bandSource, 1);
            EXPECT_EQ (o.band.hpHz, read.hpHz);
            EXPECT_EQ (o.band.lpHz, read.lpHz);
            EXPECT_EQ (o.score.driverHighPassHz, 0.0f);
            EXPECT_EQ (o.score.driverLowPassHz, 0.0f);
            EXPECT_GE (o.score.score, 90.0f);

            // The EQ recommendation, with the panel's defaults, works in the same band.
            eqMeasured = { { d.id, d.name, curve, fs } };
            eq.refreshChannels();
            ChannelTarget::Band eqBand;
            ASSERT_TRUE (EqRecommend::sourceBand (eq.measured, eq.sources.front(), {}, grid, flat, eqBand));
            EXPECT_EQ (eqBand.hpHz, read.hpHz);
            EXPECT_EQ (eqBand.lpHz, read.lpHz);
            eq.compute();
            ASSERT_TRUE (eq.hasResult);
            for (int b = 0; b < EqFit::numBands; ++b)
                if (const float g = eq.result.gains[b]; g > 0.0f)
                {
                    const float hz = isoThirdOctaveCentres()[(size_t) b];
                    EXPECT_TRUE ((trueHp <= 0.0 || hz > trueHp) && (trueLp <= 0.0 || hz < trueLp)) << "EQ boost at " << hz;
                }

            // AUTO scores the channel and asks for no crossover it already has.
            const auto verdict = autoCheck (d, curve, nullptr);
            const auto text = verdict.lines.joinIntoString ("\n");
            EXPECT_FALSE (text.contains (juce::String::fromUTF8 ("채점에서 뺐습니다"))) << text;
            EXPECT_FALSE (text.contains (juce::String::fromUTF8 ("하이패스를"))) << text;
            EXPECT_TRUE (text.contains (juce::String::fromUTF8 ("점 (스윕)"))) << text;
        }
}

// A band-pass typed on the crossover screen is scored however narrow: the subwoofer behind
// 30/63 Hz gets a score on the card and in AUTO, and its ends are the crossover's.
TEST_F (ChannelBandReader, ANarrowTypedBandPassGetsAVerdict)
{
    for (const auto& d : { drivers[5], drivers[6] })
        for (const auto& k : flanks)
        {
            SCOPED_TRACE (juce::String (d.name) + " " + k.name);
            const ChannelTarget::Band typed { (float) d.hp, (float) d.lp, k.slope, k.slope, k.type, k.type };
            const auto curve = curveOf (d, k, {}, false);
            const auto o = card (d, curve, &typed);
            ASSERT_TRUE (o.score.valid);
            EXPECT_EQ (o.bandSource, 0);
            EXPECT_GE (o.score.score, 90.0f);
            EXPECT_TRUE (o.score.crossoverLow && o.score.crossoverHigh);
            EXPECT_EQ (o.score.driverHighPassHz, 0.0f);
            const auto text = autoCheck (d, curve, &typed).lines.joinIntoString ("\n");
            EXPECT_FALSE (text.contains (juce::String::fromUTF8 ("채점에서 뺐습니다"))) << text;
            EXPECT_FALSE (text.contains (juce::String::fromUTF8 ("하이패스를"))) << text;
        }
}

// A bump or dip of 3 to 6 dB, Q 1 to 4, anywhere inside the band: the corners stay on the
// filters' -3 dB points, an open side stays open, and the card advises the opposite of the
// bump at its third of an octave, on a clean sweep and under the car's noise alike.
TEST_F (ChannelBandReader, ABumpOrDipInsideTheBandIsAdvisedAndMovesNoCorner)
{
    const Shape shapes[] = { { 0.0, 4.0, 2.0 }, { 0.0, -4.0, 2.0 }, { 0.0, 6.0, 1.0 }, { 0.0, -6.0, 4.0 }, { 0.0, 3.0, 4.0 } };
    int cases = 0;
    for (const auto& d : drivers)
    {
        // A subwoofer's octave has no room for a shape clear of its corners, and one with its
        // bottom open leaves under an octave and a half between the measurement's end at
        // 20 Hz and its low-pass.
        if ((d.hp > 0.0 && d.lp > 0.0 && d.lp < 4.0 * d.hp) || (d.hp <= 0.0 && d.lp < 100.0))
            continue;
        for (const auto& k : { flanks[0], flanks[3] })
        {
            double trueHp = 0.0, trueLp = 0.0;
            minus3 (d, k, trueHp, trueLp);
            // Across the band: an octave inside each corner, and the band's middle.
            const double lo = std::max (trueHp, 25.0), hi = trueLp > 0.0 ? trueLp : 18000.0;
            std::vector<double> places { std::sqrt (lo * hi) };
            if (hi > 8.0 * lo)
                places = { 2.0 * lo, std::sqrt (lo * hi), hi / 2.0 };
            for (const double at : places)
                for (auto shape : shapes)
                    for (const bool noisy : { false, true })
                    {
                        // A 6 dB bump of Q 1 spans two octaves: an octave from a corner it
                        // lifts the corner's own -3 dB point; it is placed in the middle.
                        if (shape.q < 2.0 && at != places[places.size() / 2])
                            continue;
                        shape.hz = at;
                        SCOPED_TRACE (juce::String (d.name) + " " + k.name + (shape.gainDb > 0 ? " +" : " ") + juce::String (shape.gainDb, 0)
                                      + " dB Q " + juce::String (shape.q, 0) + " at " + juce::String (at, 0) + " Hz"
                                      + (noisy ? ", noisy" : ", clean"));
                        ++cases;
                        const auto curve = curveOf (d, k, shape, noisy);
                        const auto o = card (d, curve, nullptr);
                        ASSERT_TRUE (o.score.valid);
                        EXPECT_TRUE (nearCorner (o.band.hpHz, trueHp)) << "HP read " << o.band.hpHz;
                        EXPECT_TRUE (nearCorner (o.band.lpHz, trueLp)) << "LP read " << o.band.lpHz;
                        bool advised = false;
                        for (const auto& c : o.score.corrections)
                            advised = advised || (std::abs (std::log2 (c.hz / at)) <= 1.0 / 3.0 + 0.01 && c.gainDb * shape.gainDb < 0.0f);
                        // A dip too deep to fill is named as a shortfall instead.
                        for (const auto& c : o.score.shortfalls)
                            advised = advised || (shape.gainDb < 0.0 && std::abs (std::log2 (c.hz / at)) <= 1.0 / 3.0 + 0.01);
                        EXPECT_TRUE (advised);
                    }
        }
    }
    EXPECT_GT (cases, 100);
}

// The average of every channel (the common EQ) keeps its boosts off each channel's corners
// as each speaker's own EQ does: a tweeter behind 3.5 kHz, midwoofers to 3.5 kHz and rears
// from 80 Hz, all short of the target beside their corners, get no boost there.
TEST_F (ChannelBandReader, TheCommonEqBoostsBesideNoChannelsCorner)
{
    AudioEngine engine;
    EQRecommendPanel eq (engine);
    std::vector<EQRecommendPanel::Measured> eqMeasured;
    // Each driver 3 dB short of the target from its corner to an octave inside it.
    const auto shortBeside = [] (const Driver& d, const Flank& k)
    {
        std::vector<float> db (bins);
        for (int i = 0; i < bins; ++i)
        {
            const double f = binHz (i);
            const bool beside = (d.hp > 0.0 && f > d.hp && f < 2.0 * d.hp) || (d.lp > 0.0 && f < d.lp && f > d.lp / 2.0);
            db[(size_t) i] = (float) (filtersDb (d, k, f) - (beside ? 3.0 : 0.0));
        }
        return db;
    };
    const Driver tweeter { "tweeter", "fl_tw", 3500, 0 }, midwoofer { "midwoofer", "fl_mw", 60, 3500 }, rear { "rear", "rl_wf", 80, 1800 };
    eqMeasured = { { "fl_tw", "FL Tweeter", shortBeside (tweeter, flanks[0]), fs },
                   { "fl_mw", "FL Midwoofer", shortBeside (midwoofer, flanks[3]), fs },
                   { "rl_wf", "RL Woofer", shortBeside (rear, flanks[3]), fs } };
    eq.measuredProvider = [&eqMeasured] { return eqMeasured; };
    eq.targetBox.setSelectedId (EqRecommend::flatId, juce::dontSendNotification);
    eq.refreshChannels();
    ASSERT_EQ (eq.sources.back().keys.size(), 0);
    eq.channelBox.setSelectedId ((int) eq.sources.size(), juce::dontSendNotification);
    eq.compute();
    ASSERT_TRUE (eq.hasResult);

    const float corners[] = { 3500.0f, 93.0f, 1800.0f * 0.8f, 60.0f * 1.25f };
    for (int b = 0; b < EqFit::numBands; ++b)
        if (const float g = eq.result.gains[b]; g > 0.0f)
        {
            const float hz = isoThirdOctaveCentres()[(size_t) b];
            for (const float corner : corners)
                EXPECT_GT (std::abs (std::log2 (hz / corner)), 1.0f / 3.0f) << "boost " << g << " dB at " << hz << " Hz";
        }
}

// The card's line for a shortfall at an end of the band names who ends it: the crossover
// where one is set on that side, else the driver's own roll-off, with no crossover settings
// to check.
TEST_F (ChannelBandReader, TheEdgeTextNamesWhoEndsTheBand)
{
    ChannelTarget::Score score;
    score.valid = true;
    score.loHz = 4400.0f;
    score.hiHz = 20000.0f;
    score.shortfalls = { { 5000.0f, 2.5f, -2.5f } };
    const auto crossover = juce::String::fromUTF8 ("대역 끝은 크로스오버가 정합니다");
    const auto own = juce::String::fromUTF8 ("대역 끝은 유닛 자체의 롤오프입니다");
    for (const bool set : { true, false })
    {
        score.crossoverLow = set;
        const auto lines = ChannelTargetScoring::shortfallLines (score).joinIntoString ("\n");
        SCOPED_TRACE (lines);
        EXPECT_EQ (lines.contains (crossover), set);
        EXPECT_EQ (lines.contains (own), ! set);
        EXPECT_EQ (lines.contains (juce::String::fromUTF8 ("크로스오버 주파수")), set);
    }
    // The top's end is the top's: a crossover set at the bottom alone does not end the top.
    score.crossoverLow = true;
    score.shortfalls = { { 16000.0f, 2.5f, -2.5f } };
    EXPECT_TRUE (ChannelTargetScoring::shortfallLines (score).joinIntoString ("\n").contains (own));
}
