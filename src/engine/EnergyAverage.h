#pragma once

#include <atomic>
#include <cstdint>

/** The energy average (Leq) of one channel since it was last restarted, for a level that
    is stored rather than watched. The first settleSamples after a restart are left out:
    they still hold what sounded before, the path's latency and the room's tail. Every
    sample after them counts, so the figure steadies with the time it has run.

    The owner's audio callback pushes every block; the message thread asks for a restart
    and reads the figure of its own restart only, never one the callback has not yet
    caught up with. prepare runs where no push can (audioDeviceAboutToStart, or before
    the owner's callback is registered). */
class EnergyAverage
{
public:
    /** Leaves out @p settleSamples after each restart; restarts at once (a new device's
        sound is not the old one's). */
    void prepare (int settleSamples, double sampleRate) noexcept;

    /** Asks for a fresh average from the next block on; returns its number, which read
        takes. Any thread. */
    uint32_t restart() noexcept { return requested.fetch_add (1) + 1; }

    /** The number of the latest restart asked for. */
    uint32_t latest() const noexcept { return requested.load(); }

    /** Adds a block. Allocates nothing. */
    void push (const float* data, int count) noexcept;

    /** The average of restart @p which in dBFS and the seconds it covers; false while the
        callback has not yet begun that restart. */
    bool read (uint32_t which, float& levelDb, double& seconds) const noexcept;

private:
    void begin (uint32_t which) noexcept;
    void publish (float levelDb, double seconds) noexcept;

    std::atomic<uint32_t> requested { 0 };
    // The published figure, written under an odd sequence number and read only when the
    // number was even and unchanged around the read.
    std::atomic<uint32_t> sequence { 0 };
    std::atomic<uint32_t> published { 0 };
    std::atomic<float> publishedDb { -120.0f };
    std::atomic<double> publishedSeconds { 0.0 };

    // The callback's own.
    int64_t settle = 0, sinceRestart = 0, counted = 0;
    double sumSquares = 0.0, rate = 48000.0;
    uint32_t running = 0;
};
