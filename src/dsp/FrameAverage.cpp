/*
 * Holds the latest frames and recomputes their bin-by-bin mean on each add, returning a reference
 * to a buffer that the next add overwrites.
 */
#include "dsp/FrameAverage.h"

#include <algorithm>

const std::vector<float>& FrameAverage::add (const std::vector<float>& frame, int maxFrames, Length length)
{
    frames.push_back (frame);
    while ((int) frames.size() > std::max (1, maxFrames))
        frames.pop_front();

    // Refilling with zeros discards the previous sums.
    mean.assign ((length == Length::newest ? frames.back() : frames.front()).size(), 0.0f);
    for (const auto& f : frames)
        for (size_t i = 0; i < std::min (f.size(), mean.size()); ++i)
            mean[i] += f[i];

    const float count = (float) frames.size();
    for (auto& v : mean)
        v /= count;
    return mean;
}
