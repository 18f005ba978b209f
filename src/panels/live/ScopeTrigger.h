#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/* The oscilloscope's window cutting: where a window of ten divisions starts in the
   recorded CH1 history, and the readout of what it shows. */
namespace ScopeTrigger
{
    /** Samples of ten divisions of timePerDivMs at sampleRate (truncated). */
    int windowLength (float timePerDivMs, double sampleRate);

    /** Start of the newest complete window that begins on a rising crossing of level
        (previous sample below it, this one at or above it); the newest complete window
        when CH1 never crosses, 0 when the history is at most one sample longer than
        the window. */
    int findTrigger (const std::vector<float>& ch1, int window, float level);

    /** "CH1: Vpp=0.998  RMS=0.353  10.0ms/div" for a non-empty window. */
    juce::String readout (const std::vector<float>& window, float timePerDivMs);
}
