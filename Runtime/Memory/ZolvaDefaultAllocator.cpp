/*
 * Emits the system-heap allocator's code, which the header's extern template declaration keeps
 * includers from instantiating implicitly.
 */
#include "Runtime/Memory/ZolvaDefaultAllocatorImpl.h"
#include "Runtime/Memory/LowLevelAllocator.h"

template class ZolvaDefaultAllocator<LowLevelAllocator>;
