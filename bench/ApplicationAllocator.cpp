#include "app/AllocatorPolicy.h"

// Every benchmark runs with the allocator settings the application starts with.
static const bool allocatorPolicyApplied = (AllocatorPolicy::apply(), true);
