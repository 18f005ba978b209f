#include "ui/WidgetTestSupport.h"

#include "PanelOnCar.h"
#include "panels/acoustics/DistortionPanel.h"
#include "panels/acoustics/DistortionTexts.h"
#include "dsp/SweepBackgroundStep.h"
#include "support/AllocationCounter.h"

#include <cmath>

namespace
{
    juce::String korean (const char* text) { return juce::String::fromUTF8 (text); }

    /** A profile over the given frequencies with one THD and rub & buzz value per point. */
    HarmonicProfile profileOf (std::vector<float> freqs, float thd, float rub)
    {
        HarmonicProfile p;
        p.valid = true;
        p.freqHz = freqs;
        for (auto* v : { &p.thdPct, &p.h2Pct, &p.h3Pct, &p.h4Pct, &p.h5Pct })
            v->assign (freqs.size(), thd);
        p.highOrderPct.assign (freqs.size(), rub);
        p.firstHz = freqs.front();
        p.lastHz = freqs.back();
        return p;
    }

    std::vector<float> twelfthOctaves (double from, double to)
    {
        std::vector<float> f;
        for (double v = from; v <= to * 1.0001; v *= std::pow (2.0, 1.0 / 12.0))
            f.push_back ((float) v);
        return f;
    }

    /** Starts a sweep and runs the device and the message loop until the panel is idle. */
    void measure (CarForPanel& car, DistortionPanel& panel)
    {
        panel.startSweep();
        for (int i = 0; i < 5000 && panel.recordingActive.load(); ++i)
            car.device().pump (4);
        ASSERT_TRUE (MessagePump::until ([&] { return ! panel.measuring; }));
    }
}

TEST (DistortionTexts, HeadlineAndRubBuzzWarning)
{
    const struct { float thd, rub; bool rubPart, warning; } cases[] {
        { 1.23f, 0.0f, false, false }, { 0.5f, 0.8f, true, false }, { 3.5f, 1.5f, true, false }, { 2.0f, 1.5f, true, true },
    };
    for (const auto& c : cases)
    {
        auto p = profileOf ({ 100.0f, 200.0f }, 1.0f, 0.1f);
        p.worstThdPct = c.thd;
        p.worstThdHz = 87.9f;
        p.worstHighOrderPct = c.rub;
        p.worstHighOrderHz = 1500.0f;
        const auto headline = DistortionTexts::headline (p);
        EXPECT_TRUE (headline.startsWith (korean ("최대 THD (사용 대역) ") + juce::String (c.thd, 2) + "% @ 87 Hz")) << headline;
        EXPECT_EQ (headline.contains ("      Rub&Buzz " + juce::String (c.rub, 2) + "% @ 1500 Hz"), c.rubPart);
        EXPECT_EQ (DistortionTexts::status (p).contains (korean ("※ 고차 왜율이 높습니다")), c.warning) << c.thd << " " << c.rub;
    }
}

TEST (DistortionTexts, TableColumns)
{
    auto p = profileOf (twelfthOctaves (24.0, 4000.0), 0.5f, 0.02f);
    p.firstStrongHz = 70.0f;
    const auto d = [] (float v) { return juce::String (v, 2).paddedLeft (' ', 8); };
    EXPECT_EQ (DistortionTexts::table (p),
               "Hz           31      63     125     250     500      1k      2k      4k\n"
               "THD%          -       -" + d (0.5f) + d (0.5f) + d (0.5f) + d (0.5f) + d (0.5f) + d (0.5f) + "\n"
               "Rub%          -       -" + d (0.02f) + d (0.02f) + d (0.02f) + d (0.02f) + d (0.02f) + d (0.02f));

    // A long value keeps its digits; a column without a point near it shows "-".
    auto wide = profileOf ({ 120.0f, 130.0f, 900.0f, 1100.0f, 2000.0f }, 123.46f, 0.0f);
    const auto rows = juce::StringArray::fromLines (DistortionTexts::table (wide));
    EXPECT_EQ (rows[1], "THD%          -       -  123.46       -       -  123.46  123.46       -");
}

// A sweep that did not stand clear of the car's noise shows no figure: the headline says it
// cannot be judged and by how little it stood over the noise, the table's cells are empty and
// the status says what to do. From the line on, and where it is not known, the figures show.
TEST (DistortionTexts, NoFigureFromASweepInTheNoise)
{
    const auto p = profileOf (twelfthOctaves (24.0, 4000.0), 87.5f, 91.25f);
    struct Case { std::optional<float> over; bool judged; };
    const Case cases[] = { { 3.6f, false }, { 29.9f, false }, { -4.0f, false }, { 30.0f, true }, { std::nullopt, true } };
    for (const auto& c : cases)
    {
        const auto texts = DistortionTexts::shown (p, c.over);
        const auto all = texts.headline + "\n" + texts.table + "\n" + texts.status;
        SCOPED_TRACE (c.over ? juce::String (*c.over) : juce::String ("none"));
        EXPECT_EQ (all.contains ("87.50"), c.judged) << all;
        EXPECT_EQ (all.contains ("91.25"), c.judged) << all;
        EXPECT_EQ (texts.headline.startsWith (korean ("차 안 소음이 너무 커서 왜율을 판단할 수 없습니다")), ! c.judged) << all;
        EXPECT_EQ (texts.status.contains (korean ("시동을 끄거나")), ! c.judged) << all;
        const auto expectedTable = c.judged ? DistortionTexts::table (p)
                                            : DistortionTexts::table (p).upToFirstOccurrenceOf ("\n", true, false)
                                                  + "THD%          -       -       -       -       -       -       -       -\n"
                                                  + "Rub%          -       -       -       -       -       -       -       -";
        EXPECT_EQ (texts.table, expectedTable);
    }
    EXPECT_TRUE (DistortionTexts::shown (p, 3.6f).headline.contains (korean ("스윕이 소음보다 4 dB 컸을 뿐입니다")));
    EXPECT_TRUE (DistortionTexts::shown (p, -4.0f).headline.contains (korean ("스윕이 소음보다 0 dB")));
}

TEST (DistortionTexts, ChoicesAndSessionBlock)
{
    EXPECT_EQ (DistortionTexts::outputText (1), korean ("출력: 전체"));
    EXPECT_EQ (DistortionTexts::outputText (4), korean ("출력: 3"));
    EXPECT_EQ (DistortionTexts::outputIndexForId (1), -1);
    EXPECT_EQ (DistortionTexts::outputIndexForId (4), 2);
    EXPECT_FLOAT_EQ (DistortionTexts::levelForId (3), 0.5f);
    EXPECT_FLOAT_EQ (DistortionTexts::levelForId (7), 0.5f);
    EXPECT_EQ (DistortionTexts::lengthMsForId (0), 1000);
    EXPECT_EQ (DistortionTexts::columnTitle (31.5), "31");
    EXPECT_EQ (DistortionTexts::columnTitle (4000.0), "4k");

    auto p = profileOf ({ 100.0f, 200.0f }, 1.0f, 0.3f);
    p.worstThdPct = 1.0f; p.worstThdHz = 100.0f; p.worstHighOrderPct = 0.3f; p.worstHighOrderHz = 200.0f; p.noisePct = 0.01f;
    const auto s = DistortionTexts::sessionBlock (p, korean ("출력: 2"));
    EXPECT_TRUE (s.present);
    EXPECT_EQ (s.channelName, korean ("출력: 2"));
    EXPECT_EQ (s.freqs, p.freqHz);
    EXPECT_EQ (s.rubBuzzPct, p.highOrderPct);
    EXPECT_FLOAT_EQ (s.worstRubHz, 200.0f);
    EXPECT_FLOAT_EQ (s.noiseFloorPct, 0.01f);
    p.valid = false;
    EXPECT_FALSE (DistortionTexts::sessionBlock (p, "x").present);
}

// The whole panel on the simulated car against the driver's polynomial: H2 = a2·A/2 and
// H3 = a3·A²/4 of a fundamental 1 + 3/4·a3·A² (A the sweep amplitude), within 0.5 dB
// wherever the analysis' own floor is 25 dB below them; rub & buzz rises with the
// scenario's rub & buzz, and a linear driver reads at the floor.
TEST (DistortionPanel, MeasuresTheSimulatedDriver)
{
    constexpr double a2 = 0.08, a3 = 0.06, A = 0.5;
    const double fundamental = 1.0 + 0.75 * a3 * A * A;
    const double h2 = 100.0 * a2 * A / 2.0 / fundamental, h3 = 100.0 * a3 * A * A / 4.0 / fundamental;
    const float floorLimit = (float) std::pow (10.0, -25.0 / 20.0);

    const auto run = [&] (const SimulatedCarScenario& scenario)
    {
        CarForPanel car (scenario);
        DistortionPanel panel (car.engine);
        panel.lengthBox.setSelectedId (1, juce::dontSendNotification);
        panel.levelBox.setSelectedId (3, juce::sendNotificationSync);
        measure (car, panel);
        EXPECT_TRUE (panel.profile.valid);
        EXPECT_EQ (panel.startButton.getButtonText(), korean ("스윕 시작"));
        return std::make_pair (panel.profile, panel.headlineLabel.getText());
    };

    const auto [p, headline] = run (nonlinearSpeaker (a2, a3));
    ASSERT_EQ (p.freqHz.size(), 89u);
    int h2Points = 0, h3Points = 0;
    for (size_t i = 0; i < p.freqHz.size(); ++i)
    {
        if (p.floorThdPct[i] < floorLimit * h3)
        {
            EXPECT_NEAR (20.0 * std::log10 (p.h2Pct[i] / h2), 0.0, 0.5) << p.freqHz[i] << " Hz";
            EXPECT_NEAR (20.0 * std::log10 (p.h3Pct[i] / h3), 0.0, 0.5) << p.freqHz[i] << " Hz";
            ++h3Points;
        }
        h2Points += p.floorThdPct[i] < floorLimit * h2 ? 1 : 0;
    }
    EXPECT_GE (h3Points, 70);
    EXPECT_GE (h2Points, 75);
    EXPECT_NEAR (p.worstThdPct, std::hypot (h2, h3), 0.1 * std::hypot (h2, h3));
    EXPECT_TRUE (headline.startsWith (korean ("최대 THD (사용 대역) ") + juce::String (p.worstThdPct, 2) + "% @ "));

    const auto [linear, linearHeadline] = run (nonlinearSpeaker (0.0, 0.0));
    EXPECT_LT (linear.worstThdPct, SweepDsp::analysisFloorLimitPct);
    EXPECT_LT (linear.worstHighOrderPct, SweepDsp::analysisFloorLimitPct);

    const auto [buzzing, buzzHeadline] = run (nonlinearSpeaker (0.0, 0.0, 0.5));
    EXPECT_GT (buzzing.worstHighOrderPct, 0.5f);
    EXPECT_GT (buzzing.worstHighOrderPct, 20.0f * std::max (linear.worstHighOrderPct, 0.001f));
    EXPECT_TRUE (buzzHeadline.contains ("Rub&Buzz"));
}

// The screen itself, with an idling engine over a clean driver: the engine's firing tones
// read as its harmonics, and nothing on the screen shows them as the driver's distortion.
TEST (DistortionPanel, EngineNoiseShowsNoFigure)
{
    auto scenario = nonlinearSpeaker (0.0, 0.0);
    scenario.background = SimulatedCarScenario::Background::engineIdling;
    CarForPanel car (scenario);
    DistortionPanel panel (car.engine);
    panel.lengthBox.setSelectedId (1, juce::dontSendNotification);
    measure (car, panel);
    ASSERT_TRUE (panel.profile.valid);
    ASSERT_TRUE (panel.sessionBlock().sweepOverNoiseDb.has_value());
    EXPECT_LT (*panel.sessionBlock().sweepOverNoiseDb, SweepSteps::judgeableSweepOverNoiseDb);
    const auto shown = panel.headlineLabel.getText() + "\n" + panel.tableLabel.getText() + "\n" + panel.statusLabel.getText();
    EXPECT_TRUE (panel.headlineLabel.getText().startsWith (korean ("차 안 소음이 너무 커서 왜율을 판단할 수 없습니다"))) << shown;
    EXPECT_FALSE (shown.contains ("% @")) << shown;
    for (const auto& row : juce::StringArray::fromLines (panel.tableLabel.getText()))
        EXPECT_TRUE (row.startsWith ("Hz") || ! row.containsAnyOf ("0123456789")) << row;
    EXPECT_TRUE (panel.chart->notJudgedText().isNotEmpty());

    // The same driver on the quiet car: figures, and a chart that is judged.
    CarForPanel quiet (nonlinearSpeaker (0.0, 0.0));
    DistortionPanel quietPanel (quiet.engine);
    quietPanel.lengthBox.setSelectedId (1, juce::dontSendNotification);
    measure (quiet, quietPanel);
    EXPECT_TRUE (quietPanel.headlineLabel.getText().startsWith (korean ("최대 THD (사용 대역) ")));
    EXPECT_TRUE (quietPanel.chart->notJudgedText().isEmpty());
}

// The result keeps the output and the level it was measured at; a post still pending when
// the user stops and starts again does nothing; stopping keeps the status text.
TEST (DistortionPanel, ResultLabelAndStalePosts)
{
    CarForPanel car (nonlinearSpeaker (0.05, 0.0));
    DistortionPanel panel (car.engine);
    panel.lengthBox.setSelectedId (1, juce::dontSendNotification);
    panel.outputBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (panel.outputIndex.load(), 0);
    measure (car, panel);
    ASSERT_TRUE (panel.profile.valid);
    panel.outputBox.setSelectedId (5, juce::sendNotificationSync);
    panel.levelBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (panel.sessionBlock().channelName, korean ("출력: 1"));
    EXPECT_EQ (panel.sessionBlock().levelDbfs, std::optional<float> (-12.0f)) << "the default -12 dBFS it played at";
    EXPECT_EQ (panel.sessionBlock().freqs, panel.profile.freqHz);

    // A finished recording whose analysis is still posted, then stop and a new start.
    panel.outputBox.setSelectedId (2, juce::sendNotificationSync);
    panel.startSweep();
    for (int i = 0; i < 5000 && panel.recordingActive.load(); ++i)
        car.device().pump (4);
    panel.stopActivity();
    panel.startSweep();
    MessagePump::flush();
    EXPECT_TRUE (panel.measuring);                 // the stale post neither analysed nor ended the new run
    EXPECT_FALSE (panel.profile.valid);
    EXPECT_TRUE (panel.headlineLabel.getText().isEmpty());
    car.device().pump (8);
    panel.timerCallback();
    EXPECT_TRUE (panel.statusLabel.getText().startsWith (korean ("측정 중... ")));
    panel.stopActivity();
    EXPECT_FALSE (panel.measuring);
    EXPECT_EQ (panel.startButton.getButtonText(), korean ("스윕 시작"));
}

// The callback allocates nothing in any block of a run, the one that ends it included (with
// or without a microphone), and the result still arrives.
TEST (DistortionPanel, CallbackAllocatesNothingThroughAWholeRun)
{
    for (const bool withInputs : { true, false })
    {
        CarForPanel car (nonlinearSpeaker (0.05, 0.0));
        if (! withInputs)
            car.withoutInputs();
        DistortionPanel panel (car.engine);
        panel.lengthBox.setSelectedId (1, juce::dontSendNotification);
        panel.startSweep();

        // The counter stands in for the panel on the device from the first block on.
        CountingCallback counter (panel, 0);
        car.engine.deviceManager.removeAudioCallback (&panel);
        car.engine.deviceManager.addAudioCallback (&counter);
        for (int i = 0; i < 5000 && panel.recordingActive.load(); ++i)
            car.device().pump (4);
        MessagePump::until ([&] { return ! panel.measuring; });
        car.engine.deviceManager.removeAudioCallback (&counter);

        EXPECT_GT (counter.blocks, 100) << withInputs;
        EXPECT_EQ (counter.allocations, 0) << withInputs;
        EXPECT_FALSE (panel.measuring);
        EXPECT_EQ (panel.profile.valid, withInputs);
    }
}

// No microphone: the run ends 2 s after sweep and tail, with a message, never hanging.
TEST (DistortionPanel, NoInputEndsTheMeasurement)
{
    CarForPanel car (nonlinearSpeaker (0.0, 0.0));
    car.withoutInputs();
    DistortionPanel panel (car.engine);
    panel.lengthBox.setSelectedId (1, juce::dontSendNotification);
    panel.startSweep();
    int blocks = 0;
    for (; blocks < 1000 && panel.recordingActive.load(); ++blocks)
        car.device().pump (1);
    const int block = car.device().getCurrentBufferSizeSamples();
    EXPECT_EQ (blocks, (48000 + 24000 + 96000 + block - 1) / block);
    ASSERT_TRUE (MessagePump::until ([&] { return ! panel.measuring; }));
    EXPECT_EQ (panel.statusLabel.getText(), korean ("입력 신호가 들어오지 않아 측정을 끝냈습니다. 마이크 입력과 오디오 장치 연결을 확인하세요."));

    // No blocks at all: the timer's watchdog ends it.
    car.engine.deviceManager.closeAudioDevice();
    panel.startSweep();
    const double now = juce::Time::getMillisecondCounterHiRes();
    panel.checkForStall (now + 3400.0);
    EXPECT_TRUE (panel.measuring);
    panel.checkForStall (now + 3600.0);
    EXPECT_FALSE (panel.measuring);
}

// "-6 dBFS" on output 3 plays the sweep at 0.5 on that output only.
TEST (DistortionPanel, PlaysOnTheChosenOutput)
{
    CarForPanel car (nonlinearSpeaker (0.0, 0.0));
    DistortionPanel panel (car.engine);
    panel.levelBox.setSelectedId (3, juce::sendNotificationSync);
    panel.outputBox.setSelectedId (4, juce::sendNotificationSync);
    panel.engine.deviceManager.closeAudioDevice();
    panel.startSweep();

    std::vector<std::vector<float>> out (4, std::vector<float> (256, 1.0f));
    float* outs[] { out[0].data(), out[1].data(), out[2].data(), out[3].data() };
    std::vector<float> mic (256, 0.0f);
    const float* ins[] { mic.data() };
    panel.audioDeviceIOCallbackWithContext (ins, 1, outs, 4, 256, {});
    for (int i = 0; i < 256; ++i)
    {
        EXPECT_FLOAT_EQ (out[2][(size_t) i], 0.5f * panel.sweep.sweep[(size_t) i]);
        EXPECT_EQ (out[0][(size_t) i], 0.0f);
        EXPECT_EQ (out[3][(size_t) i], 0.0f);
    }
    EXPECT_EQ (panel.recording.size(), 256u);
    panel.stopActivity();
}
