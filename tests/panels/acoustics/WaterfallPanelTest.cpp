/*
 * Checks a waterfall analysis against decaying sines whose slice counts, levels and fall rate can
 * be worked out by hand, then the panel and display that show such results. The same synthetic
 * impulse goes straight into WaterfallAnalysis::compute in the first two tests and through
 * setMeasurement in the panel test. That panel test is one long sequence: the measurement, the
 * chosen view and the delay text left by one step are what the next step checks, so its order
 * matters. The colour and zoom tests need neither an engine nor an impulse.
 */
#include "panels/acoustics/WaterfallAnalysis.h"
#include "panels/acoustics/WaterfallPanel.h"

#include "../../support/Gallery.h"
#include "engine/AudioEngine.h"
#include "ui/SorvexLookAndFeel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
    // The expected texts are UTF-8 literals, so they must be decoded as such; juce::String's plain
    // const char* constructor is meant for ASCII.
    juce::String k (const char* utf8) { return juce::String::fromUTF8 (utf8); }

    /** A resonance at @p hz decaying with time constant @p tau seconds. */
    std::vector<float> ringing (double seconds, double hz = 1000.0, double tau = 0.05, double rate = 48000.0)
    {
        std::vector<float> ir ((size_t) (seconds * rate));
        for (size_t i = 0; i < ir.size(); ++i)
        {
            const double t = (double) i / rate;
            // The envelope drops to 1/e, about 8.7 dB, in every tau seconds, which is the rate the
            // decay test relies on.
            ir[i] = (float) (std::exp (-t / tau) * std::sin (juce::MathConstants<double>::twoPi * hz * t));
        }
        return ir;
    }
}

TEST (Waterfall, SlicesSizesAndStatusFollowTheWindow)
{
    // The expected f0 is two FFT bins, 2 * 48000 / 1024 = 93.75 Hz in the first row, but not under
    // 20 Hz: 8192 points would give 11.7 Hz, so that row expects 20. The slice count is the 500 ms
    // span over the window, 500 / 5 = 100.
    struct Case { float windowMs; int fft; float f0; const char* f0Text; int slicesIn500; };
    const auto ir = ringing (1.0);
    for (const auto& c : { Case { 5, 1024, 93.75f, "93.75", 100 }, Case { 10, 2048, 46.875f, "46.875", 50 },
                           Case { 20, 4096, 23.4375f, "23.4375", 25 }, Case { 50, 8192, 20.0f, "20", 10 } })
    {
        const auto r = WaterfallAnalysis::compute (ir, 48000.0, c.windowMs, 500.0f);
        EXPECT_EQ (r.fftSize, c.fft);
        EXPECT_FLOAT_EQ (r.lowestHz, c.f0);
        // A wrong count ends the test here, before the loops and front() and back() read the
        // containers.
        ASSERT_EQ ((int) r.slices.size(), c.slicesIn500);
        ASSERT_EQ (r.freqs.size(), 61u);
        EXPECT_FLOAT_EQ (r.freqs.front(), c.f0);
        EXPECT_NEAR (r.freqs.back(), 20000.0f, 0.5f);
        EXPECT_EQ (WaterfallAnalysis::statusText (r),
                   juce::String (c.slicesIn500) + k ("개 구간  |  ") + juce::String ((int) c.windowMs) + k (" ms/구간  |  ")
                       + juce::String (c.fft) + k ("점 창 (") + c.f0Text + k (" Hz 최소)"));

        float loudest = -1e30f;
        for (const auto& slice : r.slices)
            for (float v : slice)
                loudest = std::max (loudest, v);
        // Levels are relative to the loudest cell of all slices together, so that cell is exactly
        // 0 and no tolerance is needed.
        EXPECT_EQ (loudest, 0.0f);
    }

    // At 44.1 kHz the same sizes give a lower f0.
    EXPECT_NEAR (WaterfallAnalysis::compute (ir, 44100.0, 5.0f, 200.0f).lowestHz, 86.13f, 0.01f);

    // An impulse shorter than the span: the slices stop at its end.
    EXPECT_EQ (WaterfallAnalysis::compute (ringing (0.3), 48000.0, 10.0f, 2000.0f).slices.size(), 30u);
    // One shorter than a hop: one slice.
    EXPECT_EQ (WaterfallAnalysis::compute (ringing (0.004), 48000.0, 10.0f, 500.0f).slices.size(), 1u);
}

TEST (Waterfall, ADecayingResonanceFallsAtItsRateAcrossSlices)
{
    // Shifting an exponential decay by one hop scales every windowed spectrum by e^(-hop/tau),
    // while the Hann window still lies wholly inside the impulse.
    const double tau = 0.05;
    const auto r = WaterfallAnalysis::compute (ringing (1.0, 1000.0, tau), 48000.0, 10.0f, 500.0f);
    // About 8.69 dB per tau times 10 ms / 50 ms gives 1.74 dB from one slice to the next.
    const double perSlice = 20.0 * std::log10 (std::exp (1.0)) * 0.010 / tau;
    size_t j = 0;
    // Takes the first grid frequency at or above the resonance; the fall rate is the same in every
    // bin, so it need not hit 1000 Hz exactly.
    while (r.freqs[j] < 1000.0f)
        ++j;
    // Slice 19 starts at 190 ms and its 2048-point window lasts about 43 ms, far from the end of
    // the 1 s impulse, where a cut-off window would break the constant step.
    for (int s = 1; s < 20; ++s)
        EXPECT_NEAR (r.slices[(size_t) s - 1][j] - r.slices[(size_t) s][j], perSlice, 0.02) << s;
    EXPECT_EQ (*std::max_element (r.slices[0].begin(), r.slices[0].end()), 0.0f);  // the loudest cell comes first
}

TEST (Waterfall, ColourMapStops)
{
    // The last two rows lie outside -60 to 0 dB and must give the colours of the nearest end.
    struct Stop { float db; juce::uint32 argb; };
    for (const auto& s : { Stop { -60.0f, 0xff440153 }, Stop { -45.0f, 0xff524f92 }, Stop { -30.0f, 0xff6b8e8f },
                           Stop { -15.0f, 0xff70c279 }, Stop { 0.0f, 0xff45f37f }, Stop { -90.0f, 0xff440153 }, Stop { 6.0f, 0xff45f37f } })
        EXPECT_EQ (WaterfallDisplay::levelColour (s.db).getARGB(), s.argb) << s.db;
}

TEST (Waterfall, PanelTextsAndPhaseView)
{
    AudioEngine engine;
    WaterfallPanel panel (engine);
    panel.setSize (1200, 800);
    EXPECT_EQ (panel.getStatusText(), k ("타임 얼라인먼트 측정 결과 불러오기"));
    panel.computeWaterfall();
    EXPECT_EQ (panel.getStatusText(), k ("임펄스 데이터가 없습니다. 타임 얼라인먼트를 먼저 측정하세요."));

    // A pure delay of 24 samples: minimum phase is flat, the excess is the delay, 0.5 ms.
    const int bins = 8193;
    std::vector<float> mag ((size_t) bins, 0.0f), phase ((size_t) bins);
    // Bin i turns by -360 * i * 24 / 16384 degrees, and remainder wraps that into ±180 as a
    // measured phase would be.
    for (int i = 0; i < bins; ++i)
        phase[(size_t) i] = (float) std::remainder (-360.0 * i * 24.0 / 16384.0, 360.0);
    panel.setMeasurement (ringing (1.0), 48000.0, mag, phase);
    EXPECT_TRUE (panel.getStatusText().startsWith (k ("50개 구간"))) << panel.getStatusText();
    EXPECT_EQ (panel.getDisplay().getTotalMs(), 500.0f);
    EXPECT_TRUE (panel.getDelayText().isEmpty());

    // The synchronous notification runs the box's handler before the next line reads the text,
    // which was empty in the view shown until now.
    panel.getPhaseBox().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (panel.getDelayText(), k ("지연 보정 +0.500 ms"));
    EXPECT_EQ (WaterfallAnalysis::delayText (-0.2f), k ("지연 보정 -0.200 ms"));

    // Phase and magnitude of different lengths: the delay text stays.
    panel.setMeasurement (ringing (0.3), 48000.0, std::vector<float> (100, 0.0f), phase);
    EXPECT_EQ (panel.getDelayText(), k ("지연 보정 +0.500 ms"));
    // 30 slices of 10 ms, not the 500 ms that the longer impulse filled.
    EXPECT_EQ (panel.getDisplay().getTotalMs(), 300.0f);   // the span stopped at the end of the impulse

    // The slice box acts only on refresh.
    panel.getWindowBox().setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (panel.getDisplay().getTotalMs(), 300.0f);

    SorvexLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    panel.getWindowBox().setSelectedId (2, juce::dontSendNotification);
    panel.setMeasurement (ringing (1.0, 300.0, 0.08), 48000.0, mag, phase);

    // The legend says whose response and waterfall these are.
    panel.setChannelName (k ("앞 왼쪽"));
    ASSERT_EQ (panel.getSpectrum().legendItems().size(), 1u);
    EXPECT_EQ (panel.getSpectrum().legendItems()[0].name, k ("앞 왼쪽 · 주파수 응답"));
    for (auto size : { juce::Point<int> (1440, 900), juce::Point<int> (760, 480) })
    {
        panel.setSize (size.x, size.y);
        EXPECT_TRUE (saveToGallery (panel.createComponentSnapshot (panel.getLocalBounds()), "waterfall-" + juce::String (size.x) + ".png"));
    }
    // The look-and-feel is a local declared after the panel, so it is destroyed first; the default
    // must stop pointing at it before then.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (Waterfall, TimeZoomStaysInItsLimits)
{
    WaterfallDisplay display;
    display.setSize (600, 400);
    // Twenty slices 10 ms apart make 200 ms of data, so the limits checked below leave room on
    // both sides of it.
    display.setData (std::vector<std::vector<float>> (20, std::vector<float> (61, -10.0f)), std::vector<float> (61, 100.0f), 10.0f);
    // Factors above 1 widen the view: 1.25 to the 30th is about 800, far more than the limits
    // allow.
    for (int i = 0; i < 30; ++i)
        display.zoomTime (1.25f);
    EXPECT_GE (display.getTimeView().getStart(), -50.0f);
    EXPECT_LE (display.getTimeView().getEnd(), 300.0f);
    // Factors below 1 narrow it, and 60 steps would shrink it nearly a million times, so the
    // minimum length must hold.
    for (int i = 0; i < 60; ++i)
        display.zoomTime (0.8f);
    EXPECT_GE (display.getTimeView().getLength(), 1.0f - 1e-4f);
    for (int i = 0; i < 60; ++i)
        display.zoomFrequency (0.8f);
    // The frequency limit is a ratio, not a width: the top stays at least 5 % above the bottom.
    EXPECT_GE (display.getFrequencyView().getEnd(), display.getFrequencyView().getStart() * 1.05f - 1e-3f);
}
