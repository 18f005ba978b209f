/*
 * Writes samples in a circle, with writePos as the next slot and wrapped telling whether the slots
 * from there on hold data; copyTo unrolls them by age.
 */
#include "panels/live/ScopeCaptureRing.h"

void ScopeCaptureRing::reset (size_t capacity)
{
    buffer.assign (capacity, 0.0f);
    writePos = 0;
    wrapped = false;
}

void ScopeCaptureRing::push (const float* samples, int count) noexcept
{
    const size_t n = buffer.size();
    if (n == 0 || samples == nullptr)
        return;

    for (int i = 0; i < count; ++i)
    {
        buffer[writePos] = samples[i];
        if (++writePos >= n)
        {
            writePos = 0;
            wrapped = true;
        }
    }
}

void ScopeCaptureRing::copyTo (std::vector<float>& out) const
{
    const size_t n = buffer.size();
    const size_t held = wrapped ? n : writePos;
    // Once full, the next slot holds the oldest sample: 1 to 6 in capacity 4 lie as 5 6 3 4, and
    // start is 2.
    const size_t start = wrapped ? writePos : 0;

    out.resize (held);
    for (size_t i = 0; i < held; ++i)
        out[i] = buffer[(start + i) % n];
}
