#include "ui/WidgetTestSupport.h"

#include "dsp/Biquad.h"
#include "dsp/RbjCookbook.h"
#include "engine/AudioEngine.h"
#include "engine/PinkNoise.h"
#include "support/SimulatedSweep.h"
#include "panels/tuning/EQRecommendPanel.h"
#include "ui/Clipboard.h"

#include <cmath>

namespace
{
    juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

    /** The time-alignment measurement of output 1 of an anechoic car whose full-range
        speaker has extra resonances; @p eq (31 gains or null) is the live EQ in the path.
        The cabin is linear, so filtering its recording equals filtering what it plays. */
    ChannelMeasurement measure (const std::vector<RbjCookbook::Section>& resonances, const float* eq)
    {
        auto scenario = SimulatedCarScenario::anechoic();
        auto run = SimulatedSweep::record (scenario, 0);

        std::vector<DoubleBiquad> sections;
        for (const auto& s : resonances)
            sections.push_back ({ s.b0, s.b1, s.b2, s.a1, s.a2 });
        if (eq != nullptr)
        {
            Biquad live[EqFit::numBands];
            AudioEngine::designLiveEq (eq, live, 48000.0);
            for (const auto& s : live)
                sections.push_back ({ s.b0, s.b1, s.b2, s.a1, s.a2 });
        }
        for (auto& v : run.input.recording)
        {
            double x = v;
            for (auto& s : sections)
                x = s.process (x);
            v = (float) x;
        }

        const auto result = SweepAnalysis::analyse (run.input);
        EXPECT_TRUE (result.analysed);
        return SweepAnalysis::buildChannelMeasurement ("fl_mw", "Front L", 0xff34d399, result.detail);
    }

    EQRecommendPanel::Measured record (const ChannelMeasurement& m)
    {
        return { m.id, m.name, m.magDb, m.sampleRate };
    }

    class EQRecommendPanelTest : public WidgetTest
    {
    protected:
        void SetUp() override
        {
            WidgetTest::SetUp();
            panel = std::make_unique<EQRecommendPanel> (engine);
            panel->setSize (1340, 706);
            panel->measuredProvider = [this] { return measured; };
            panel->onApply = [this] (const juce::StringArray& keys, const EqRecommend::Gains& g)
            {
                appliedKeys = keys;
                applied = g;
            };
        }

        void TearDown() override
        {
            Clipboard::setHandler ({});
            panel.reset();
            WidgetTest::TearDown();
        }

        static EQRecommendPanel::Measured flat (const char* key, const char* name, float bumpHz = 0.0f)
        {
            std::vector<float> db (4097, 0.0f);
            for (size_t i = 0; i < db.size() && bumpHz > 0.0f; ++i)
            {
                const double f = i * 24000.0 / 4096.0;
                db[i] = (float) RbjCookbook::peaking (bumpHz, 8.0, 2.0, 48000.0).db (std::max (f, 1.0), 48000.0);
            }
            return { key, u (name), db, 48000.0 };
        }

        AudioEngine engine;
        std::unique_ptr<EQRecommendPanel> panel;
        std::vector<EQRecommendPanel::Measured> measured;
        juce::StringArray appliedKeys;
        EqRecommend::Gains applied {};
    };
}

TEST_F (EQRecommendPanelTest, FitOnTheSimulatedCarIsConfirmedByMeasuringAgain)
{
    // Resonances of known size: +8 dB at 250 Hz and +6 dB at 2.5 kHz.
    const std::vector<RbjCookbook::Section> resonances = { RbjCookbook::peaking (250.0, 8.0, 2.0, 48000.0),
                                                           RbjCookbook::peaking (2500.0, 6.0, 2.0, 48000.0) };
    measured = { record (measure (resonances, nullptr)) };
    panel->targetBox.setSelectedId (EqRecommend::flatId, juce::dontSendNotification);
    panel->bandsBox.setSelectedId (3, juce::dontSendNotification);   // ten bands: the live EQ takes them all
    panel->compute();

    ASSERT_TRUE (panel->hasResult);
    EXPECT_LT (panel->result.rmsAfterDb, panel->result.rmsBeforeDb - 1.5f);
    const auto& centres = isoThirdOctaveCentres();
    for (int b = 0; b < EqFit::numBands; ++b)
    {
        if (centres[(size_t) b] == 250.0f || centres[(size_t) b] == 2500.0f)
        {
            EXPECT_LT (panel->result.gains[b], -2.0f) << centres[(size_t) b];
        }
    }

    panel->applyToLiveEq();
    EXPECT_EQ (appliedKeys, juce::StringArray ("fl_mw"));
    EXPECT_EQ (panel->statusLabel.getText().upToFirstOccurrenceOf (u (" —"), false, false), "Front L");

    // Measured again with the live EQ in the path: the prediction holds within 1 dB.
    std::vector<float> hz, before, after;
    panel->gatherMeasured (panel->sources[0], hz, before);
    const auto curves = EqRecommend::displayCurves (hz, before, panel->result, nullptr, 48000.0);
    const std::vector<EQRecommendPanel::Measured> again = { record (measure (resonances, applied.data())) };
    ASSERT_TRUE (EqRecommend::gatherMeasured (again, panel->sources[0], hz, after));
    for (size_t k = 0; k < hz.size(); ++k)
    {
        if (hz[k] < 60.0f || hz[k] > 12000.0f)
            continue;
        const float remeasured = EqFit::bandAverage (hz, after, hz[k], 1.0f / 12.0f) - panel->result.offsetDb;
        EXPECT_NEAR (remeasured, curves.predicted[k], 1.0f) << hz[k];
    }
}

TEST_F (EQRecommendPanelTest, CardNamesTheGainThatKeepsTheChannelsPinkNoiseLevel)
{
    // A woofer-like channel (high-pass 80 Hz) with a +8 dB resonance at 250 Hz: cutting it
    // lowers the channel's level in pink noise, which the level step had matched.
    const std::vector<RbjCookbook::Section> channel = { RbjCookbook::butterworth (80.0, true, 48000.0),
                                                        RbjCookbook::peaking (250.0, 8.0, 2.0, 48000.0) };
    std::vector<float> db (8193);
    for (size_t i = 0; i < db.size(); ++i)
    {
        const double f = std::max (1.0, i * 24000.0 / 8192.0);
        db[i] = (float) (channel[0].db (f, 48000.0) + channel[1].db (f, 48000.0));
    }
    measured = { { "rl_wf", u ("Rear L"), db, 48000.0 } };
    panel->targetBox.setSelectedId (EqRecommend::flatId, juce::dontSendNotification);
    panel->compute();
    ASSERT_TRUE (panel->hasResult);

    // The truth: pink noise through the channel, without and with the recommended EQ.
    Biquad live[EqFit::numBands];
    AudioEngine::designLiveEq (panel->result.gains, live, 48000.0);
    PinkNoise pink;
    juce::Random random (7);
    std::vector<DoubleBiquad> path;
    for (const auto& s : channel)
        path.push_back ({ s.b0, s.b1, s.b2, s.a1, s.a2 });
    auto withEq = path;
    for (const auto& s : live)
        withEq.push_back ({ s.b0, s.b1, s.b2, s.a1, s.a2 });
    double plain = 0.0, equalised = 0.0;
    for (int n = 0; n < 48000 * 20; ++n)
    {
        double x = pink.next (random.nextDouble() * 2.0 - 1.0), y = x;
        for (auto& s : path)
            x = s.process (x);
        for (auto& s : withEq)
            y = s.process (y);
        if (n >= 48000)
        {
            plain += x * x;
            equalised += y * y;
        }
    }
    const double truth = 10.0 * std::log10 (equalised / plain);
    ASSERT_LT (truth, -0.3);
    EXPECT_NEAR (panel->levelChangeDb, truth, 0.2);
    EXPECT_TRUE (panel->levelLine.contains (u ("현재 DSP 게인에 ") + EqRecommend::gainText (-panel->levelChangeDb)))
        << panel->levelLine;

    // A flat channel needs no EQ and so no gain.
    measured = { flat ("a", "Alpha") };
    panel->compute();
    EXPECT_TRUE (panel->levelLine.isEmpty()) << panel->levelLine;
}

TEST_F (EQRecommendPanelTest, ResultStaysWithTheChannelsItWasFittedFor)
{
    measured = { flat ("a", "Alpha", 1000.0f), flat ("b", "Beta", 500.0f) };
    panel->refreshChannels();
    panel->channelBox.setSelectedId (2, juce::dontSendNotification); // Beta
    panel->compute();
    ASSERT_TRUE (panel->hasResult);

    // A channel measured in between moves Beta to another index: the selection follows its
    // label and the result is applied to Beta.
    measured = { flat ("0", "Zero"), flat ("a", "Alpha", 1000.0f), flat ("b", "Beta", 500.0f) };
    panel->refreshChannels();
    EXPECT_EQ (panel->channelBox.getText(), "Beta");
    ASSERT_TRUE (panel->hasResult);
    panel->applyToLiveEq();
    EXPECT_EQ (appliedKeys, juce::StringArray ("b"));

    // Beta gone: the selection falls to the first entry and the result is withdrawn.
    measured = { flat ("0", "Zero"), flat ("a", "Alpha", 1000.0f) };
    panel->refreshChannels();
    EXPECT_EQ (panel->channelBox.getSelectedId(), 1);
    EXPECT_FALSE (panel->hasResult);
    appliedKeys.clear();
    panel->applyToLiveEq();
    EXPECT_TRUE (appliedKeys.isEmpty());
    EXPECT_EQ (panel->statusLabel.getText(), u ("먼저 EQ 계산을 누르세요"));
}

TEST_F (EQRecommendPanelTest, RoundsContinueFromTheAppliedGains)
{
    measured = { flat ("a", "Alpha", 1000.0f) };
    panel->targetBox.setSelectedId (EqRecommend::flatId, juce::dontSendNotification);
    panel->continueToggle.setToggleState (true, juce::dontSendNotification);
    panel->compute();
    EXPECT_EQ (panel->round, 1);   // no history yet: a fresh fit without round text
    EXPECT_FALSE (panel->statusLabel.getText().contains (u ("회차")));
    panel->applyToLiveEq();
    panel->applyToLiveEq();        // applying twice stores the same round
    ASSERT_EQ (panel->getHistory().size(), 1u);
    EXPECT_EQ (panel->getHistory()[0].round, 1);

    // Measured again unchanged: the gains already applied are still needed, so the next
    // round hardly changes them.
    panel->compute();
    EXPECT_EQ (panel->round, 2);
    EXPECT_TRUE (panel->statusLabel.getText().contains (u ("2회차")));
    panel->applyToLiveEq();
    EXPECT_EQ (panel->getHistory()[0].round, 2);

    // A session load replaces the history; a later record of one key wins.
    EQRecommendPanel::HistoryRecord first, second;
    first.key = second.key = "a";
    first.round = 4;
    second.round = 7;
    panel->setHistory ({ first, second });
    EXPECT_FALSE (panel->hasResult);
    ASSERT_EQ (panel->getHistory().size(), 1u);
    EXPECT_EQ (panel->getHistory()[0].round, 7);
}

TEST_F (EQRecommendPanelTest, CopyReportsWhatTheClipboardDid)
{
    juce::String copied;
    bool works = true;
    Clipboard::setHandler ([&] (const juce::String& text) { copied = text; return works; });

    EXPECT_FALSE (panel->copyTable());   // no result: nothing happens
    EXPECT_TRUE (copied.isEmpty());

    measured = { flat ("a", "Alpha", 1000.0f) };
    panel->compute();
    EXPECT_TRUE (panel->copyTable());
    EXPECT_TRUE (copied.startsWith ("Freq(Hz),Gain(dB),Q\n"));
    EXPECT_EQ (panel->statusLabel.getText(), u ("표를 클립보드에 복사했습니다"));

    works = false;
    EXPECT_FALSE (panel->copyTable());
    EXPECT_NE (panel->statusLabel.getText(), u ("표를 클립보드에 복사했습니다"));
}

TEST_F (EQRecommendPanelTest, TargetFallsBackFromProviderToCacheToDefault)
{
    std::vector<float> hz, db, harmanHz, harmanDb;
    EqRecommend::generatedTarget (EqRecommend::harmanId, harmanHz, harmanDb);
    panel->getTargetCurve (hz, db);
    EXPECT_EQ (db, harmanDb);

    panel->setTarget ({ 20.0f, 20000.0f }, { 1.0f, 1.0f });
    panel->getTargetCurve (hz, db);
    EXPECT_EQ (db, (std::vector<float> { 1.0f, 1.0f }));

    panel->targetProvider = [] (std::vector<float>& h, std::vector<float>& d) { h = { 20.0f, 20000.0f }; d = { 2.0f }; return true; };
    panel->getTargetCurve (hz, db);
    EXPECT_EQ (db, (std::vector<float> { 1.0f, 1.0f }));   // unequal lengths: the cache

    engine.sampleRate = 0.0;
    EXPECT_EQ (panel->makeOptions().sampleRate, 48000.0);
}

TEST_F (EQRecommendPanelTest, EmptyListAsksForAMeasurement)
{
    panel->refreshChannels();
    EXPECT_EQ (panel->statusLabel.getText(), u ("타임 얼라인먼트에서 채널을 먼저 측정하세요"));
    panel->compute();
    EXPECT_EQ (panel->statusLabel.getText(), u ("측정된 채널이 없습니다. 타임 얼라인먼트에서 먼저 측정하세요."));
    EXPECT_EQ (panel->channelBox.getSelectedId(), 0);
    EXPECT_EQ (panel->channelBox.getTextWhenNothingSelected(), u ("측정된 채널 없음"));
}

// The tweeter on an output that plays nothing: its sweep is noise, which the fit would turn
// into deep narrow dips. The panel refuses it with the reason and keeps no result; the other
// channel still gets its fit. The refusal goes to build/gallery for a look by eye.
TEST_F (EQRecommendPanelTest, RefusesASweepOfNoiseAlone)
{
    auto scenario = SimulatedCarScenario::defaultCar();
    scenario.speakers[6].connected = false;
    const auto result = SweepAnalysis::analyse (SimulatedSweep::record (scenario, 6).input);
    ASSERT_TRUE (result.noSignal);
    const auto noise = SweepAnalysis::buildChannelMeasurement ("fr_tw", "FR Tweeter", 0xffff0000, result.detail);
    measured = { flat ("fl_mw", "Front L", 1000.0f), { noise.id, noise.name, noise.magDb, noise.sampleRate, noise.noSignal, noise.clipped } };
    panel->refreshChannels();

    panel->channelBox.setSelectedId (2, juce::sendNotificationSync);
    panel->computeButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_TRUE (panel->statusLabel.getText().startsWith (u ("FR Tweeter 측정에는 신호가 없고 잡음뿐입니다"))) << panel->statusLabel.getText();
    EXPECT_FALSE (panel->hasResult);
    EXPECT_TRUE (writeGalleryImage (snapshot (*panel), "eq_recommend-nosignal.png"));

    panel->channelBox.setSelectedId (1, juce::sendNotificationSync);
    panel->computeButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_TRUE (panel->hasResult);
}
