/*
 * Shrinks a large buffer to the whole 2 MiB pages inside it and passes Linux that range.
 */
#include "dsp/HugePages.h"

#include <cstdint>

#if defined (__linux__)
 #include <sys/mman.h>
#endif

void adviseHugePages (void* data, std::size_t bytes) noexcept
{
   #if defined (__linux__) && defined (MADV_HUGEPAGE)
    constexpr std::uintptr_t hugePage = (std::uintptr_t) 2 << 20;
    if (data == nullptr || bytes < hugePageAdviceBytes)
        return;
    const auto begin = reinterpret_cast<std::uintptr_t> (data);
    // Start rounds up, end rounds down: 5 MiB beginning 1 MiB past a boundary leaves 4 MiB.
    const auto first = (begin + hugePage - 1) & ~(hugePage - 1);
    const auto last = (begin + bytes) & ~(hugePage - 1);
    if (last > first)
        madvise (reinterpret_cast<void*> (first), last - first, MADV_HUGEPAGE);
   #else
    (void) data;
    (void) bytes;
   #endif
}
