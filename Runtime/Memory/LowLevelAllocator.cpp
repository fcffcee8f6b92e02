#include "Runtime/Memory/LowLevelAllocator.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstdlib>
#include <cstring>

void* LowLevelAllocator::Calloc(size_t count, size_t size)
{
    size_t total;
    if (count != 0 && __builtin_mul_overflow(count, size, &total))
    {
        LogString("Overflow in memory allocator.", 0, "", __LINE__, kLogModeError | kLogModeErrorDetail);
        return nullptr;
    }
    total = count * size;
    void* p = std::malloc(total);
    if (p != nullptr)
        memset(p, 0, total);
    return p;
}
