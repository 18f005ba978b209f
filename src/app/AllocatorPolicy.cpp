/*
 * Fixes glibc's mmap and trim thresholds, which also ends their automatic adjustment at run time.
 */
#include "app/AllocatorPolicy.h"

#if defined (__GLIBC__)
 #include <malloc.h>
#endif

namespace AllocatorPolicy
{
    void apply()
    {
       #if defined (__GLIBC__)
        mallopt (M_MMAP_THRESHOLD, 32 << 20);
        mallopt (M_TRIM_THRESHOLD, 64 << 20);
       #endif
    }
}
