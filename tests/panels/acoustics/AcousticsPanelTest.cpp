#include "ui/WidgetTestSupport.h"

#include "PanelOnCar.h"
#include "panels/acoustics/AcousticsAnalysis.h"
#include "panels/acoustics/AcousticsPanel.h"
#include "support/CabinRecording.h"
#include "ui/Theme.h"

#include <cmath>

namespace
{
    juce::String korean (const char* text) { return juce::String::fromUTF8 (text); }

    /** One full-range speaker in a cabin whose tail falls 60 dB in @p t60 s. */
    SimulatedCarScenario reverberantCar (double t60, double reverbDb, double noiseDbfs)
    {
        auto scenario = oneSpeaker (140);
        scenario.t60Seconds = t60;
        scenario.reverbLevelDb = reverbDb;
        scenario.noiseDbfs = noiseDbfs;
        return scenario;
    }

    /** The cabin's true impulse response from its peak (a unit impulse played on output 1, no noise). */
    std::vector<double> trueImpulse (const SimulatedCarScenario& scenario, double seconds)
    {
        auto quiet = scenario;
        quiet.noiseDbfs = -300.0;
        const auto r = CabinRecording::play (quiet, 0, { 1.0f }, (int) (seconds * 48000.0));
        size_t peak = 0;
        for (size_t i = 0; i < r.mic.size(); ++i)
            if (std::abs (r.mic[i]) > std::abs (r.mic[peak]))
                peak = i;
        return { r.mic.begin() + (std::ptrdiff_t) peak, r.mic.end() };
    }

    /** Early decay time of the true impulse: least-squares line through its backward
        integral between 0 and -10 dB, extended to -60 dB. */
    double trueEdtMs (const SimulatedCarScenario& scenario)
    {
        const auto h = trueImpulse (scenario, 1.5);
        std::vector<double> level (h.size());
        double sum = 0.0;
        for (size_t i = h.size(); i-- > 0;)
            level[i] = (sum += h[i] * h[i]);
        double st = 0, sy = 0, stt = 0, sty = 0;
        int n = 0;
        for (size_t i = 0; i < h.size(); ++i)
        {
            const double db = 10.0 * std::log10 (level[i] / level[0]);
            if (db < -10.0)
                break;
            const double t = (double) i / 48.0;
            st += t; sy += db; stt += t * t; sty += t * db; ++n;
        }
        const double slope = (n * sty - st * sy) / (n * stt - st * st);
        return -60.0 / slope;
    }

    /** Clarity of the cabin's true impulse response (a unit impulse played on output 1). */
    RoomAcoustics::Clarity trueClarity (const SimulatedCarScenario& scenario, double seconds)
    {
        auto quiet = scenario;
        quiet.noiseDbfs = -300.0;
        const auto r = CabinRecording::play (quiet, 0, { 1.0f }, (int) (seconds * 48000.0));
        int peak = 0;
        for (size_t i = 0; i < r.mic.size(); ++i)
            if (std::abs (r.mic[i]) > std::abs (r.mic[(size_t) peak]))
                peak = (int) i;
        double early50 = 0, late50 = 0, early80 = 0, late80 = 0;
        for (size_t i = (size_t) peak; i < r.mic.size(); ++i)
        {
            const double e = (double) r.mic[i] * r.mic[i], t = (double) (i - (size_t) peak) / 48000.0;
            (t < 0.05 ? early50 : late50) += e;
            (t < 0.08 ? early80 : late80) += e;
        }
        RoomAcoustics::Clarity c;
        c.c50Db = (float) (10.0 * std::log10 (early50 / late50));
        c.c80Db = (float) (10.0 * std::log10 (early80 / late80));
        c.d50Pct = (float) (100.0 * early50 / (early50 + late50));
        return c;
    }
}

// The simulated cabin's tail falls 60 dB in exactly 0.3 s: T20 and T30 within 5 %; EDT and
// the clarity figures against those of the cabin's true impulse response. The frame is
// chosen several times longer than the decay, as the transfer function needs.
TEST (AcousticsPanel, ReverberantCabinDecayAndClarity)
{
    const auto scenario = reverberantCar (0.3, 12.0, -100.0);
    CarForPanel car (scenario);
    AcousticsPanel panel (car.engine);
    panel.fftCombo.setSelectedId (6, juce::sendNotificationSync);
    panel.windowCombo.setSelectedId (6, juce::sendNotificationSync);
    panel.seedNoise (1);
    panel.startButton.triggerClick();
    MessagePump::flush();
    ASSERT_TRUE (panel.running);
    EXPECT_EQ (panel.startButton.getButtonText(), korean ("중지"));
    // The impulse keeps its late lags at their level, and with them the estimate's noise:
    // a dozen results let the average settle, as the panel's hint asks the user to wait.
    car.analyseResults (panel, 12);
    panel.stopActivity();

    const auto a = panel.getResult();
    ASSERT_TRUE (a.present);
    EXPECT_NEAR (a.t20Ms, 300.0, 15.0);
    EXPECT_NEAR (a.t30Ms, 300.0, 15.0);
    const double edt = trueEdtMs (scenario);
    EXPECT_NEAR (a.edtMs, edt, 0.05 * edt);

    const auto c = trueClarity (scenario, 1.5);
    EXPECT_NEAR (a.c50Db, c.c50Db, 0.75);
    EXPECT_NEAR (a.c80Db, c.c80Db, 0.75);
    EXPECT_NEAR (a.d50Pct, c.d50Pct, 2.0);

    ASSERT_EQ (a.bandCentres.size(), 8u);
    EXPECT_FLOAT_EQ (a.bandCentres.front(), 63.0f);
    EXPECT_FLOAT_EQ (a.bandCentres.back(), 8000.0f);
    // Each band against the same band of the cabin's true impulse (from 286 ms at 250 Hz
    // to 332 ms at 1 kHz: the early reflections shape each band's decay).
    const auto h = trueImpulse (scenario, 1.5);
    const std::vector<float> hf (h.begin(), h.end());
    const auto trueBands = RoomAcoustics::bandDecay (hf.data(), (int) hf.size(), 48000.0, (int) hf.size());
    ASSERT_EQ (trueBands.size(), 8u);
    for (size_t i = 1; i < 8; ++i)   // 125 Hz … 8 kHz
        EXPECT_NEAR (a.bandT20Ms[i], trueBands[i].t20Ms, 0.03 * trueBands[i].t20Ms) << a.bandCentres[i];
    EXPECT_EQ (panel.bandStrip->bands.size(), 8u);

    EXPECT_EQ (panel.t20Label.getText(), "T20: " + juce::String (a.t20Ms / 1000.0f, 2) + " s");
    EXPECT_EQ (panel.t20Label.findColour (juce::Label::textColourId), Theme::valueText);
    EXPECT_EQ (panel.d50Label.getText(), "D50: " + juce::String (juce::roundToInt (a.d50Pct)) + " %");   // a whole percent, not six digits
    EXPECT_TRUE (panel.hintLabel.getText().startsWith (korean ("T20")));
    EXPECT_EQ (panel.stiLabel.getText(), korean ("STI (근사): ") + juce::String (a.sti, 2) + " - " + RoomAcoustics::stiGrade (a.sti));
    EXPECT_GT (a.sti, 0.3f);
    EXPECT_FALSE (panel.decayChart->curve.empty());
    EXPECT_TRUE (panel.decayChart->markers[1].visible);
    EXPECT_FLOAT_EQ (panel.decayChart->markers[1].t1Ms, a.t20Ms);

    // Stopped: the analyser takes nothing; the results stay.
    EXPECT_FALSE (panel.analyser->enabled.load());
    EXPECT_EQ (panel.startButton.getButtonText(), korean ("시작"));
    EXPECT_TRUE (panel.getResult().present);
}

// Background noise the decay sinks into: T20 and T30 are shown with the warning but not kept.
TEST (AcousticsPanel, NoisyCabinWithholdsT20AndT30)
{
    CarForPanel car (reverberantCar (0.3, 12.0, -45.0));
    AcousticsPanel panel (car.engine);
    panel.seedNoise (2);
    panel.start();
    car.analyseResults (panel, 3);
    panel.stopActivity();

    const auto a = panel.getResult();
    ASSERT_TRUE (a.present);
    EXPECT_EQ (a.t20Ms, 0.0f);
    EXPECT_EQ (a.t30Ms, 0.0f);
    EXPECT_GT (a.edtMs, 0.0f);
    EXPECT_TRUE (panel.t20Label.getText() == "T20: --" || panel.t20Label.getText().endsWith (korean (" (신호 부족)")));
    EXPECT_EQ (panel.t20Label.findColour (juce::Label::textColourId), Theme::caution);
    EXPECT_TRUE (panel.hintLabel.getText().startsWith (korean ("감쇠가 소음보다 10 dB 이상 큰 채로")));
}

TEST (AcousticsPanel, LevelAndAnalyserSettings)
{
    const struct { int order, windowId; double fs; float irPostMs; } windows[] {
        { 16, 6, 48000.0, 1140.5333f }, { 16, 1, 48000.0, 200.0f }, { 17, 6, 48000.0, 2301.0667f },
        { 12, 1, 48000.0, 52.5333f },   { 12, 6, 48000.0, 52.5333f }, { 12, 1, 96000.0, 20.0f },
    };
    for (const auto& w : windows)
        EXPECT_NEAR (AcousticsAnalysis::irPostMsFor (w.order, w.windowId, w.fs), w.irPostMs, 0.001) << w.order << " " << w.windowId;

    CarForPanel car (reverberantCar (0.3, 12.0, -100.0));
    AcousticsPanel panel (car.engine);
    for (const auto& [value, gain] : { std::pair { 5.0, 0.0025f }, { 40.0, 0.16f }, { 100.0, 1.0f } })
    {
        panel.levelSlider.setValue (value, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (panel.gain.load(), gain);
        EXPECT_EQ (panel.levelLabel.getText(), juce::String ((int) value) + "%");
    }

    panel.start();
    panel.fftCombo.setSelectedId (2, juce::sendNotificationSync);   // takes effect while running
    EXPECT_EQ (panel.analyser->getSettings().fftOrder, 13);
    EXPECT_FLOAT_EQ (panel.analyser->getSettings().irPreMs, 20.0f);
    EXPECT_FLOAT_EQ (panel.analyser->getSettings().averaging, 0.92f);
    EXPECT_EQ (panel.settings.fftOrder, 13);
    panel.stopActivity();
}

// No microphone: the run ends 2 s after its start with a message instead of waiting for ever.
TEST (AcousticsPanel, NoInputEndsTheRun)
{
    CarForPanel car (reverberantCar (0.3, 12.0, -100.0));
    car.withoutInputs();
    AcousticsPanel panel (car.engine);
    // Times counted from before the start and from after the run: a busy machine may take
    // a while over the run, which must not count as the silence.
    const double beforeStart = juce::Time::getMillisecondCounterHiRes();
    panel.start();
    car.run (0.5);
    panel.checkForStall (beforeStart + 1900.0);
    EXPECT_TRUE (panel.running);
    panel.checkForStall (juce::Time::getMillisecondCounterHiRes() + 2100.0);
    EXPECT_FALSE (panel.running);
    EXPECT_EQ (panel.hintLabel.getText(), korean ("입력 신호가 들어오지 않아 측정을 끝냈습니다. 마이크 입력과 오디오 장치 연결을 확인하세요."));
    EXPECT_FALSE (panel.getResult().present);
}

// A device block longer than the noise buffer sized at the device start is played in pieces:
// every sample of it sounds, continuing the noise shorter blocks would have played.
TEST (AcousticsPanel, ALongBlockPlaysEverySample)
{
    CarForPanel car (reverberantCar (0.3, 12.0, -100.0));
    AcousticsPanel panel (car.engine);
    panel.audioDeviceAboutToStart (&car.device());
    const int longBlock = 3 * std::max (car.device().getCurrentBufferSizeSamples(), 4096) + 17;

    const auto play = [&] (std::initializer_list<int> blocks)
    {
        panel.seedNoise (5);
        std::vector<float> played;
        for (const int n : blocks)
        {
            std::vector<float> mic ((size_t) n, 0.01f), out ((size_t) n, 1.0f);
            const float* ins[] { mic.data() };
            float* outs[] { out.data() };
            panel.audioDeviceIOCallbackWithContext (ins, 1, outs, 1, n, {});
            played.insert (played.end(), out.begin(), out.end());
        }
        return played;
    };

    const auto whole = play ({ longBlock });
    EXPECT_EQ (whole, play ({ 300, 700, longBlock - 1000 }));
    const auto silent = std::count (whole.begin(), whole.end(), 0.0f);
    EXPECT_EQ (silent, 0);
    EXPECT_TRUE (std::all_of (whole.begin(), whole.end(), [] (float v) { return std::abs (v) < 1.0f; }));
}
