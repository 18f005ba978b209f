/*
 * Follows data between the EQ recommendation, the channel target and the rest of the shell: the
 * applied target curve, crossover corners and sweep results flow in, and gains for the live EQ
 * flow out. The first test walks that path in one MainComponent, swapping in a synthetic response
 * where a recommendation is needed. The second feeds both panels the same kind of response through
 * their provider callbacks, without the shell, and writes pictures of the results.
 */
#include "ui/WidgetTestSupport.h"

#include "app/MainComponent.h"
#include "dsp/RbjCookbook.h"
#include "model/ChannelCatalogue.h"
#include "panels/live/LiveEQPanel.h"
#include "panels/setup/ChannelsPanel.h"
#include "panels/timealign/SweepPanel.h"
#include "panels/tuning/ChannelTargetPanel.h"
#include "panels/tuning/EQRecommendPanel.h"
#include "panels/tuning/TargetPanel.h"
#include "panels/tuning/XoverPanel.h"
#include "support/EngineOnCar.h"

namespace
{
    class TuningTwoPanels : public WidgetTest {};

    std::vector<float> bumpy (double fs)
    {
        // A made-up response with something to correct: a 7 dB peak at 180 Hz, a 5 dB dip at 3
        // kHz, and a fall of 3 dB per octave above 2 kHz. The inner maximum keeps the fall at zero
        // below 2 kHz; at 8 kHz it is 3 * log2 (4) = 6 dB.
        std::vector<float> db (8193);
        const auto a = RbjCookbook::peaking (180.0, 7.0, 2.5, fs), b = RbjCookbook::peaking (3000.0, -5.0, 1.5, fs);
        for (size_t i = 0; i < db.size(); ++i)
        {
            // Bin i lies at i * fs / 16384, about 2.93 Hz apart at 48 kHz. Bin 0 would be 0 Hz, so
            // it is evaluated at 1 Hz instead.
            const double f = std::max (1.0, i * fs / 2.0 / 8192.0);
            db[i] = (float) (a.db (f, fs) + b.db (f, fs) - 3.0 * std::log2 (std::max (f, 2000.0) / 2000.0));
        }
        return db;
    }
}

TEST_F (TuningTwoPanels, ShellWiresThemToTargetCrossoverAndLiveEq)
{
    ChannelCatalogue::instance().load();
    MainComponent main;
    auto* recommend = main.panelAs<EQRecommendPanel> ("eq_recommend");
    auto* channelTarget = main.panelAs<ChannelTargetPanel> ("channel_target");
    auto* target = main.panelAs<TargetPanel> ("target");
    auto* liveEq = main.panelAs<LiveEQPanel> ("liveeq");
    auto* xover = main.panelAs<XoverPanel> ("xover");
    ASSERT_NE (recommend, nullptr);
    ASSERT_NE (channelTarget, nullptr);

    main.panelAs<ChannelsPanel> ("channels")->setEnabledChannels ({ "fl_tw", "fr_mr" });
    EXPECT_EQ (channelTarget->enabledChannels, (std::set<juce::String> { "fl_tw", "fr_mr" }));
    ASSERT_EQ (channelTarget->rows.size(), 2u);

    target->applyButton.triggerClick();
    MessagePump::flush();
    std::vector<float> f, db;
    target->getTarget (f, db);
    EXPECT_EQ (recommend->targetDb, db);
    EXPECT_EQ (channelTarget->state.targetDb, db);

    // Crossover band of the channel target comes from the crossover panel.
    XoverPanel::ChannelSettings tw;
    tw.channel = "fl_tw";
    tw.hpfHz = 2500.0f;
    xover->setSettings ({ tw });
    ChannelTarget::Band band;
    // The band is asked for through the callback the shell installed, so it reflects the settings
    // just given to the crossover panel. A channel without any corner would return false here.
    ASSERT_TRUE (channelTarget->getCrossoverBand ("fl_tw", band));
    EXPECT_FLOAT_EQ (band.hpHz, 2500.0f);

    // The sweep panel's results reach both panels; a finished sweep refreshes the list of
    // the EQ recommendation.
    auto* sweep = main.panelAs<SweepPanel> ("sweep");
    ASSERT_NE (sweep, nullptr);
    ChannelMeasurement m;
    m.id = "fr_mr";
    m.name = "FR Midrange";
    m.magDb = bumpy (48000.0);
    m.phaseDeg.assign (m.magDb.size(), 0.0f);
    m.snrDb = 40.0f;
    sweep->restoreResults ({ m });
    ASSERT_TRUE (sweep->onSweepMeasured != nullptr);
    // Stands in for the end of a real sweep. The arguments carry no measurement, so the entry
    // expected below can only come from the results restored into the sweep panel.
    sweep->onSweepMeasured ({}, 48000.0, {}, {});
    ASSERT_EQ (recommend->measured.size(), 1u);
    EXPECT_EQ (recommend->measured[0].key, "fr_mr");
    EXPECT_EQ (recommend->measured[0].magnitudeDb, m.magDb);
    channelTarget->refreshMeasured();
    ASSERT_EQ (channelTarget->measured.size(), 1u);
    EXPECT_FLOAT_EQ (channelTarget->measured[0].snrDb, 40.0f);

    // A recommendation reaches the live EQ under its channel.
    recommend->measuredProvider = [] { return std::vector<EQRecommendPanel::Measured> { { "fl_tw", "FL Tweeter", bumpy (48000.0), 48000.0 } }; };
    // The provider has just been replaced, so this works on the synthetic tweeter response and no
    // longer on the sweep panel's fr_mr. A result must exist before it is applied.
    recommend->compute();
    ASSERT_TRUE (recommend->hasResult);
    recommend->applyToLiveEq();
    EXPECT_TRUE (liveEq->isEqOn());
    for (int b = 0; b < EqFit::numBands; ++b)
        EXPECT_FLOAT_EQ (liveEq->gains[(size_t) b], recommend->result.gains[b]);

    // Channel-target corrections land in the live EQ, which is then shown.
    channelTarget->onApplyCorrections ({ { 1000.0f, -3.0f }, { 1100.0f, -2.0f } });
    EXPECT_EQ (main.getCurrentKey(), "liveeq");
    // Corrections that fall on the same band add up: 1100 Hz is a ratio of 1.1 from 1000 Hz but
    // about 1.14 from 1250 Hz, so both land on band 17 and give -3 + -2 = -5 dB.
    EXPECT_FLOAT_EQ (liveEq->gains[17], -5.0f);   // both nearest the 1 kHz band
}

// Both panels at the panel size of a 1440 x 900 window and of the smallest one, with a
// result, written to build/gallery for a look by eye.
TEST_F (TuningTwoPanels, Gallery)
{
    ChannelCatalogue::instance().load();
    EngineOnCar car (SimulatedCarScenario::defaultCar());

    EQRecommendPanel recommend (car.engine);
    recommend.measuredProvider = []
    {
        return std::vector<EQRecommendPanel::Measured> { { "fl_mw", "Front L", bumpy (48000.0), 48000.0 },
                                                         { "fr_mw", "Front R", bumpy (48000.0), 48000.0 } };
    };
    // No notification is sent because the explicit compute on the next line picks up the chosen
    // band count.
    recommend.bandsBox.setSelectedId (4, juce::dontSendNotification);
    recommend.compute();

    ChannelTargetPanel channelTarget (car.engine);
    channelTarget.getMeasured = []
    {
        return std::vector<ChannelTargetPanel::Measured> { { "fl_mw", "FL Midwoofer", 0xff34d399, bumpy (48000.0), 48000.0, 35.0f } };
    };
    channelTarget.setEnabledChannels ({ "fl_tw", "fl_mw", "fr_mw", "sub_c" });
    // The measurements are loaded before channels are toggled. Of the four channels switched on,
    // only fl_mw has a response, so the valid score expected below rests on that one.
    channelTarget.refreshMeasured();
    channelTarget.toggleChannel ("fl_tw");
    channelTarget.toggleChannel ("fl_mw");
    EXPECT_TRUE (channelTarget.score.valid);

    const std::pair<int, int> sizes[] { { 1340, 706 }, { 1000, 506 } };
    for (const auto& [w, h] : sizes)
    {
        // The same two panels are laid out again for each size and keep their results, and the
        // width in the file name keeps the second pass from overwriting the first.
        recommend.setSize (w, h);
        channelTarget.setSize (w, h);
        const auto size = juce::String (w);
        EXPECT_TRUE (writeGalleryImage (snapshot (recommend), "eq_recommend-" + size + ".png"));
        EXPECT_TRUE (writeGalleryImage (snapshot (channelTarget), "channel_target-" + size + ".png"));
    }
}
