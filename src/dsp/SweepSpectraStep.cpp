#include "dsp/SweepSpectraStep.h"

#include "dsp/CurveHelpers.h"
#include "dsp/SweepCorrectionStep.h"
#include "dsp/SweepWindowStep.h"
#include "model/MicCalibration.h"

#include <juce_core/juce_core.h>

namespace SweepSteps
{
    ResponseSpectrum responseSpectrum (const std::vector<float>& response, int peakAt, float peakMs,
                                       int transformSize, double fs, const LogSweep* sweep)
    {
        ResponseSpectrum spectrum;
        if (transformSize < 2 || ! juce::isPowerOfTwo (transformSize))
            return spectrum;

        const int n = transformSize;
        std::vector<float> magnitude, phase;
        windowedSpectrum (response, n, fs, magnitude, phase);
        addDelayPhase (phase, fs, peakMs);

        // What a flat system still reads through the same division and window is taken
        // out, leaving the system's own response (the division fades at the sweep's ends).
        if (sweep != nullptr)
            removeExcitation (magnitude, phase, *sweep, n, peakAt, (int) response.size() - peakAt);

        MicCalibration::instance().applyTo (magnitude, fs);

        const int reference = juce::jlimit (0, n / 2, (int) (1000.0 / (fs * 0.5 / std::max (n / 2, 1))));
        const float atReference = magnitude[(size_t) reference];
        for (auto& value : magnitude)
            value -= atReference;
        spectrum.levelDb = atReference;
        spectrum.magDb = std::move (magnitude);
        spectrum.phaseDeg = std::move (phase);
        return spectrum;
    }
}
