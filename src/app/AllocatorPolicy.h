#pragma once

/** How the C library's allocator treats large blocks, set once at start.

    On this platform a page of fresh memory costs 25–45 µs on first touch (a measured
    virtual-machine trait), so returning freed blocks to the system and asking for them
    again costs far more than the work done in them: loading a session of 19 channels
    spends most of its time faulting in the 42 MB of its curves when the previous record's
    memory was handed back. glibc adapts its thresholds upward on its own after a large
    block is freed; this starts them at that upper bound, so blocks below 32 MiB come from
    the heap and up to 64 MiB of freed heap stays for reuse. Elsewhere it does nothing. */
namespace AllocatorPolicy
{
    void apply();
}
