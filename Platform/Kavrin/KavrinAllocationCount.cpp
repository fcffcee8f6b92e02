// The per-thread count of managed allocations: every collectable allocation the runtime makes for
// script code (objects, arrays, strings, boxes, coroutine frames) adds one on its thread.

#include "Platform/Kavrin/KavrinInternal.h"

namespace kavrin
{
thread_local uint64_t t_managedAllocations = 0;
}

uint64_t kavrin_thread_allocation_count() { return kavrin::t_managedAllocations; }
