#include "Runtime/Memory/DynamicHeapAllocatorImpl.h"
#include "Runtime/Memory/LowLevelAllocator.h"

template class DynamicHeapAllocator<LowLevelAllocator>;
