#include "Runtime/Memory/LowLevelAllocator.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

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

void LowLevelAllocator::ZeroFill(void* p, size_t size)
{
    char* begin = (char*)p;
    if (size < kZeroFillReleaseBytes)
    {
        memset(begin, 0, size);
        return;
    }
    const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
    char* first = (char*)(((uintptr_t)begin + page - 1) & ~(page - 1));
    char* last = (char*)(((uintptr_t)begin + size) & ~(page - 1));
    // Allocations are private anonymous memory, which reads as zero once its pages are dropped.
    if (madvise(first, (size_t)(last - first), MADV_DONTNEED) != 0)
    {
        memset(begin, 0, size);
        return;
    }
    memset(begin, 0, (size_t)(first - begin));
    memset(last, 0, (size_t)(begin + size - last));
}

void LowLevelAllocator::FixMapThreshold()
{
    // Setting it ends the library's adjustment of both thresholds (the trim one keeps its
    // default); under a sanitizer's heap the call changes nothing.
    mallopt(M_MMAP_THRESHOLD, (int)kMapThresholdBytes);
}
