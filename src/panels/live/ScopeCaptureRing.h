#pragma once

#include <cstddef>
#include <vector>

/** The oscilloscope's sample store between its audio callback and its display timer:
    a ring of fixed capacity that keeps the newest samples of one channel. It takes no
    lock of its own; the owner guards every push, copy and reset with one mutex. */
class ScopeCaptureRing
{
public:
    /** Sizes the ring (zero-filled) and forgets what it held. Capacity 0 makes it inert.
        Call before the device starts: the audio thread never allocates here. */
    void reset (size_t capacity);

    /** Appends samples; a block longer than the capacity keeps only its newest samples.
        No allocation (audio thread). */
    void push (const float* samples, int count) noexcept;

    /** Replaces out with the held samples, oldest first; allocates only when out must grow. */
    void copyTo (std::vector<float>& out) const;

    size_t capacity() const noexcept { return buffer.size(); }

    std::vector<float> buffer;
    size_t writePos = 0;
    bool wrapped = false;
};
