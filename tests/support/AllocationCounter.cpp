#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

// Every allocation in the test process goes through here; only those made on a thread that
// is counting are counted. JUCE's own containers (HeapBlock: arrays, audio buffers, the
// message queue) take their memory from malloc, not from operator new, so outside the
// sanitizer builds (which own malloc themselves) malloc, calloc and realloc are counted too,
// and operator new is counted through them.
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define SORVEX_COUNT_MALLOC 0
#else
 #define SORVEX_COUNT_MALLOC 1
#endif

namespace
{
    thread_local bool countingThisThread = false;
    thread_local int allocationsOnThisThread = 0;

    void* allocate (std::size_t size)
    {
        if (! SORVEX_COUNT_MALLOC && countingThisThread)
            ++allocationsOnThisThread;
        if (void* p = std::malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }
}

#if SORVEX_COUNT_MALLOC
extern "C"
{
    // glibc's allocator under its internal names: the replacements below only count.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)
    {
        if (countingThisThread)
            ++allocationsOnThisThread;
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        if (countingThisThread)
            ++allocationsOnThisThread;
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        if (countingThisThread)
            ++allocationsOnThisThread;
        return __libc_realloc (p, size);
    }

    void free (void* p) { __libc_free (p); }
}
#endif

void AllocationCounter::start() noexcept
{
    allocationsOnThisThread = 0;
    countingThisThread = true;
}

int AllocationCounter::stop() noexcept
{
    countingThisThread = false;
    return allocationsOnThisThread;
}

bool AllocationCounter::countsMalloc() noexcept
{
    return SORVEX_COUNT_MALLOC != 0;
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    if (! SORVEX_COUNT_MALLOC && countingThisThread)
        ++allocationsOnThisThread;
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
// GCC cannot see that these deletes pair with the replaced news above, which use malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
#pragma GCC diagnostic pop
