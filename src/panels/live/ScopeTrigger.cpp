/*
 * Turns the time base into a sample count, finds where in the CH1 history the displayed window
 * starts, and formats the measurements of that window.
 */
#include "panels/live/ScopeTrigger.h"

#include <algorithm>
#include <cmath>

namespace ScopeTrigger
{
int windowLength (float timePerDivMs, double sampleRate)
{
    // 10 ms per division at 48000 Hz: 0.01 s * 48000 * 10 divisions = 4800 samples.
    return (int) ((double) timePerDivMs * 0.001 * sampleRate * 10.0);
}

int findTrigger (const std::vector<float>& ch1, int window, float level)
{
    const int last = (int) ch1.size() - window;
    if (last <= 1)
        return 0;
    // Searching backwards from the last start that still leaves a whole window makes the first hit
    // the newest one.
    for (int i = last; i >= 1; --i)
        if (ch1[(size_t) i - 1] < level && level <= ch1[(size_t) i])
            return i;
    return last;
}

juce::String readout (const std::vector<float>& window, float timePerDivMs)
{
    if (window.empty())
        return {};
    const auto [lo, hi] = std::minmax_element (window.begin(), window.end());
    double sumSquares = 0.0;
    for (float x : window)
        sumSquares += (double) x * x;
    const double rms = std::sqrt (sumSquares / (double) window.size());
    return "CH1: Vpp=" + juce::String (*hi - *lo, 3) + "  RMS=" + juce::String (rms, 3) + "  "
           + juce::String (timePerDivMs, 1) + "ms/div";
}
}
