#include "panels/live/RTAPanel.h"
#include "panels/live/RtaAnalysis.h"
#include "dsp/RbjCookbook.h"
#include "support/BandTruth.h"
#include "ui/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    /** A 480-point curve read at @p hz, interpolated in power and log frequency; below the
        grid's first point, that point. */
    double readAt (const std::vector<float>& curve, double hz)
    {
        int i = 0;
        while (i < RtaAnalysis::gridSize - 2 && RtaAnalysis::gridFrequency (i + 1) < hz)
            ++i;
        const double f0 = RtaAnalysis::gridFrequency (i), f1 = RtaAnalysis::gridFrequency (i + 1);
        const double t = std::clamp (std::log (hz / f0) / std::log (f1 / f0), 0.0, 1.0);
        const double p0 = std::pow (10.0, curve[(size_t) i] / 10.0), p1 = std::pow (10.0, curve[(size_t) i + 1] / 10.0);
        return 10.0 * std::log10 (p0 + (p1 - p0) * t);
    }
}

namespace
{
    struct AnimationsOff
    {
        AnimationsOff() { animationsEnabled = false; }
        ~AnimationsOff() { animationsEnabled = true; }
    };
}

class RtaBandsPanelTest : public WidgetTest
{
protected:
    AnimationsOff off;
    AudioEngine engine;
};

// The live curve through the panel at 96 kHz, white noise and a subwoofer's band (pink-ish
// noise behind 24 dB/oct at 25 and 80 Hz): its power mean over 200 frames (136 s) reads the
// bands from 20 to 40 Hz at their power, 0.15 dB on their mean (each band alone scatters by
// up to 0.3 dB over so many frames). Each point's band was read between the bands of the two
// bins around it, in dB, which read a band of a bin or two low on the mean of the frames:
// 0.3 dB for white noise and 0.6 dB for the subwoofer on the mean of these bands, 1.0 dB at
// the subwoofer's 25 Hz.
TEST_F (RtaBandsPanelTest, TheLiveCurveReadsTheLowestBandsPowerOnTheMeanOfItsFrames)
{
    constexpr double fs = 96000.0;
    constexpr int ticks = 200, block = 65536;
    // Kellett's three-pole pink filter: parallel one-poles and a direct path.
    constexpr double pole[3] { 0.99765, 0.96300, 0.57000 }, weight[3] { 0.0990460, 0.2965164, 1.0526913 };
    constexpr double direct = 0.1848, pinkGain = 0.05, whiteGain = 0.1;

    for (const bool sub : { false, true })
    {
        SCOPED_TRACE (sub ? "subwoofer" : "white noise");
        RTAPanel panel (engine);
        panel.sampleRate = fs;
        panel.smoothingChoice.setSelected (0, true);
        ASSERT_FLOAT_EQ (panel.smoothingOctaves, 1.0f / 3.0f);

        const std::vector<RbjCookbook::Section> sections { RbjCookbook::butterworth (25.0, true, fs),
                                                           RbjCookbook::butterworth (25.0, true, fs),
                                                           RbjCookbook::butterworth (80.0, false, fs),
                                                           RbjCookbook::butterworth (80.0, false, fs) };
        // The density of what is generated below: uniform white noise (variance 1/3) through
        // the filters, one-sided.
        const BandTruth::Density density = [&] (double hz)
        {
            double gain = whiteGain * whiteGain;
            if (sub)
            {
                const auto z1 = std::polar (1.0, -2.0 * pi * hz / fs);
                std::complex<double> h = direct;
                for (int p = 0; p < 3; ++p)
                    h += weight[p] / (1.0 - pole[p] * z1);
                gain = pinkGain * pinkGain * std::norm (h);
                for (const auto& section : sections)
                    gain *= std::norm (section.at (hz, fs));
            }
            return 2.0 * gain / 3.0 / fs;
        };

        struct Stage { RbjCookbook::Section c; double x1 = 0, x2 = 0, y1 = 0, y2 = 0; };
        std::vector<Stage> filters;
        for (const auto& section : sections)
            filters.push_back ({ section });
        double pinkState[3] {};

        juce::Random random (41);
        std::vector<double> mean (RtaAnalysis::gridSize, 0.0);
        std::vector<float> samples ((size_t) block);
        for (int tick = 0; tick < ticks; ++tick)
        {
            for (auto& v : samples)
            {
                const double white = 2.0 * random.nextDouble() - 1.0;
                if (! sub)
                {
                    v = (float) (whiteGain * white);
                    continue;
                }
                double x = direct * white;
                for (int p = 0; p < 3; ++p)
                    x += (pinkState[p] = pole[p] * pinkState[p] + weight[p] * white);
                x *= pinkGain;
                for (auto& f : filters)
                {
                    const double y = f.c.b0 * x + f.c.b1 * f.x1 + f.c.b2 * f.x2 - f.c.a1 * f.y1 - f.c.a2 * f.y2;
                    f.x2 = f.x1;
                    f.x1 = x;
                    f.y2 = f.y1;
                    f.y1 = y;
                    x = y;
                }
                v = (float) x;
            }

            engine.inputAnalyser->push (samples.data(), block);
            panel.longLook.push (samples.data(), block);
            panel.timerCallback();
            ASSERT_EQ (panel.displayCurve.size(), mean.size());
            for (size_t i = 0; i < mean.size(); ++i)
                mean[i] += std::pow (10.0, panel.displayCurve[i] / 10.0) / ticks;
        }

        std::vector<float> meanDb;
        for (double p : mean)
            meanDb.push_back ((float) (10.0 * std::log10 (p)));
        double sum = 0.0;
        int count = 0;
        for (auto band : BandTruth::thirdOctaves())
        {
            if (band.centre > 45.0)
                break;
            // The display begins at 20 Hz: the lowest band is read there, its edges with it.
            if (band.centre < RtaAnalysis::gridFrequency (0))
                band = { 20.0, 20.0 * band.lo / band.centre, 20.0 * band.hi / band.centre };
            const double error = readAt (meanDb, band.centre) - BandTruth::bandDb (density, band, fs);
            EXPECT_NEAR (error, 0.0, 0.4) << band.centre << " Hz";
            sum += error;
            ++count;
        }
        EXPECT_NEAR (sum / count, 0.0, 0.15);
    }
}
