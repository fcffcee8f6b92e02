#pragma once

#include <cstdint>

// Reads bytes that may belong to another block, or to no live block, when an allocator checks
// whether a pointer is its own (callers make sure the bytes are in a mapped page). The
// sanitizers would report such reads, so in their builds the reads are made out of line and
// uninstrumented; otherwise they stay inline on the allocation path.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__has_feature)
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZOLVA_FOREIGN_READ_OUT_OF_LINE 1
#elif __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZOLVA_FOREIGN_READ_OUT_OF_LINE 1
#endif
#endif

#if defined(ZOLVA_FOREIGN_READ_OUT_OF_LINE)
#define ZOLVA_FOREIGN_READ __attribute__((noinline, no_sanitize("address", "thread"))) inline
#else
#define ZOLVA_FOREIGN_READ inline
#endif

ZOLVA_FOREIGN_READ uint64_t ReadForeignWord64(const void* address)
{
    return *(const volatile uint64_t*)address;
}

ZOLVA_FOREIGN_READ uint32_t ReadForeignWord32(const void* address)
{
    return *(const volatile uint32_t*)address;
}
