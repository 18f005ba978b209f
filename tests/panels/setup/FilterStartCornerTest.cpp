#include "panels/setup/FilterStartCorner.h"

#include "dsp/FilterDesign.h"
#include "engine/CabinSimulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
    /** What the car plays: the level of the sections it runs for a high- or low-pass at
        @p hz, from their coefficients. */
    double playedDb (double hz, double corner, int slope, int type, bool highPass, double fs)
    {
        DoubleBiquad sections[FilterDesign::maxCascadeSections];
        const int count = FilterDesign::cascade (sections, corner, slope, type, highPass, fs);
        const auto z1 = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz / fs);
        std::complex<double> h = 1.0;
        for (int i = 0; i < count; ++i)
        {
            const auto& s = sections[i];
            h *= (s.b0 + s.b1 * z1 + s.b2 * z1 * z1) / (1.0 + s.a1 * z1 + s.a2 * z1 * z1);
        }
        return 20.0 * std::log10 (std::abs (h));
    }
}

// For every driver the car knows (tweeter, midrange, midwoofer, woofer, subwoofer, full
// range) at each rate: a high-pass switched on from off sits at the audio band's bottom or
// below and takes at most half a decibel at the bottom of the driver's band (its own
// high-pass corner, else 20 Hz), whatever slope and type it then gets; a low-pass starts at
// the top it is given (20 kHz in the window), taking at most 1 dB at the top of a driver's
// band where it has one (a steep Bessel's early knee takes 0.7 dB at a midrange's 7 kHz).
TEST (FilterStartCorner, PassesEveryDriversBandAtEverySlopeAndType)
{
    constexpr double top = 20000.0;
    for (double fs : { 44100.0, 48000.0, 96000.0 })
        for (int driver = 0; driver <= 5; ++driver)
        {
            SCOPED_TRACE (juce::String (fs) + " Hz, driver " + juce::String (driver));
            const auto band = CabinSimulator::driverBand (driver);
            const double bottom = std::max (20.0, band.highPass);

            const double high = FilterStartCorner::corner (true, driver, fs, top);
            const double low = FilterStartCorner::corner (false, driver, fs, top);
            EXPECT_GE (high, 1.0);
            EXPECT_LE (high, 20.0);
            EXPECT_EQ (low, top);
            for (int slope = 6; slope <= 48; slope += 6)
                for (int type = 0; type <= 2; ++type)
                {
                    EXPECT_GE (playedDb (bottom, high, slope, type, true, fs), -0.5) << slope << " dB/oct, type " << type;
                    if (band.lowPass > 0.0)
                    {
                        EXPECT_GE (playedDb (band.lowPass, low, slope, type, false, fs), -1.0) << slope << " dB/oct, type " << type;
                    }
                }
        }
}
