#pragma once

#include <deque>
#include <vector>

/** A running mean of the last N dB spectra, frame by frame. The mean is taken over the
    dB values, as the level panels show it. */
class FrameAverage
{
public:
    enum class Length { newest, oldest };

    /** Appends a frame, drops the oldest while more than @p maxFrames remain (at least
        one is kept) and returns the mean: as many bins as the newest (or the oldest held)
        frame has, each the sum over the held frames that have it, divided by the number
        of held frames. */
    const std::vector<float>& add (const std::vector<float>& frame, int maxFrames, Length length = Length::newest);

    void clear() { frames.clear(); mean.clear(); }
    int size() const noexcept { return (int) frames.size(); }
    const std::deque<std::vector<float>>& held() const noexcept { return frames; }
    const std::vector<float>& current() const noexcept { return mean; }

private:
    std::deque<std::vector<float>> frames;
    std::vector<float> mean;
};
