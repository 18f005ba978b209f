#pragma once

#include <cstddef>

/** Asks the system to back the whole 2 MiB pages inside [data, data + bytes) with huge pages
    when they are first touched. A fresh buffer of tens of megabytes (a long sweep's
    transforms) otherwise costs one page fault per 4 KiB, and on a virtual machine those
    faults cost more than the transforms. Call it on memory not yet written; it changes
    no contents, and where the system has no such pages it does nothing. */
void adviseHugePages (void* data, std::size_t bytes) noexcept;

/** Buffers at least this large are worth the advice. */
constexpr std::size_t hugePageAdviceBytes = (std::size_t) 4 << 20;
