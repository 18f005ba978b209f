#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

// Every allocation in the test process goes through here; only those made on a thread that
// is counting are counted.
namespace
{
    thread_local bool countingThisThread = false;
    thread_local int allocationsOnThisThread = 0;

    void* allocate (std::size_t size)
    {
        if (countingThisThread)
            ++allocationsOnThisThread;
        if (void* p = std::malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }
}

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

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    if (countingThisThread)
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
