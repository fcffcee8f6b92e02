#include "Runtime/Logging/LogAssertInternal.h"
#include "Runtime/Memory/MemoryManager.h"

// The logging's own allocations (handler chain, long texts) are few and under the "Log" label.
// A refused allocation is not reported: the caller drops its extra work instead, because the
// report would come back here.
void* LogAllocate(size_t size)
{
    return MallocWithLabel(size, kDefaultMemoryAlignment, kMemLog, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}

void LogFree(void* p)
{
    if (p != nullptr)
        FreeWithLabel(p, kMemLog);
}
