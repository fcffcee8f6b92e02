#include "Runtime/Memory/LowLevelAllocator.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

void* LowLevelAllocator::Calloc(size_t count, size_t size)
{
    size_t total;
    if (count != 0 && __builtin_mul_overflow(count, size, &total))
    {
        LogString("Overflow in memory allocator.", 0, "", __LINE__, kLogModeError | kLogModeErrorDetail);
        return nullptr;
    }
    // The C library's calloc leaves freshly mapped pages alone: they are zero already and stay
    // non-resident until written.
    return std::calloc(count, size);
}

void LowLevelAllocator::ConfigureSystemHeap()
{
    mallopt(M_MMAP_THRESHOLD, (int)kSystemHeapMapThreshold);
    mallopt(M_TRIM_THRESHOLD, (int)kSystemHeapTrimThreshold);
}
