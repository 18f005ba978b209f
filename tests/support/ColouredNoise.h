#pragma once

#include "engine/PinkNoise.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

/** Background noise of the kinds a car records, seeded: pink (a parked car's ventilation and
    road), white (electronics) and engine-like (an idling four-cylinder's firing at 27 Hz and
    its harmonics over a rumble that falls 12 dB an octave above 40 Hz: almost all of its
    power below 200 Hz). */
namespace ColouredNoise
{
    enum class Colour { pink, white, engine };

    inline const char* name (Colour c)
    {
        return c == Colour::pink ? "pink" : c == Colour::white ? "white" : "engine";
    }

    inline std::vector<float> make (Colour colour, int length, double fs, int seed)
    {
        juce::Random random (seed);
        std::vector<float> x ((size_t) std::max (0, length), 0.0f);
        if (colour == Colour::pink)
        {
            PinkNoise pink;
            for (auto& v : x)
                v = pink.next (2.0 * random.nextDouble() - 1.0);
            return x;
        }
        if (colour == Colour::white)
        {
            for (auto& v : x)
                v = (float) (2.0 * random.nextDouble() - 1.0);
            return x;
        }
        // Two one-pole low-passes at 40 Hz over white noise, and the firing harmonics.
        const double a = std::exp (-2.0 * juce::MathConstants<double>::pi * 40.0 / fs);
        double y1 = 0.0, y2 = 0.0;
        constexpr double firingHz = 26.7;
        double phases[6];
        for (auto& p : phases)
            p = 2.0 * juce::MathConstants<double>::pi * random.nextDouble();
        for (size_t i = 0; i < x.size(); ++i)
        {
            y1 = a * y1 + (1.0 - a) * (2.0 * random.nextDouble() - 1.0);
            y2 = a * y2 + (1.0 - a) * y1;
            double hum = 0.0;
            for (int n = 1; n <= 6; ++n)
                hum += std::sin (2.0 * juce::MathConstants<double>::pi * firingHz * n * (double) i / fs + phases[n - 1]) / n;
            x[i] = (float) (40.0 * y2 + 0.02 * hum);
        }
        return x;
    }
}
