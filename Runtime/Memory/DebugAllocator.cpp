#include "Runtime/Memory/DebugAllocator.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

namespace
{
    inline size_t RoundUp(size_t value, size_t granularity) { return (value + granularity - 1) / granularity * granularity; }
}

DebugAllocator::DebugAllocator(const char* name)
    : BaseAllocator(name)
    , m_PageSize((size_t)getpagesize())
    , m_Granularity((size_t)getpagesize())
    , m_ProtectionMode(2)
    , m_NextAddress(0)
{
    // Learn where the system places mappings. This platform places them top-down below the
    // shared libraries, so the region just above the probe is taken; the cursor starts 1 TiB
    // below it instead, in the empty space between the program's heap and the mapping area,
    // and moves upward from there. Where that space cannot be mapped (sanitizer builds keep
    // their own ranges) the cursor starts just above the probe.
    void* probe = mmap(nullptr, m_PageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    uint64_t start = 0;
    if (probe != MAP_FAILED)
    {
        start = (uint64_t)(uintptr_t)probe + m_PageSize;
        munmap(probe, m_PageSize);
    }
    const uint64_t kDistanceBelowMappings = (uint64_t)1 << 40;
    if (start > 4 * kDistanceBelowMappings)
    {
        uint64_t below = RoundUp(start - kDistanceBelowMappings, m_Granularity);
        void* test = mmap((void*)(uintptr_t)below, m_PageSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (test != MAP_FAILED)
        {
            if ((uint64_t)(uintptr_t)test == below)
                start = below;
            munmap(test, m_PageSize);
        }
    }
    m_NextAddress.store(RoundUp(start, m_Granularity), std::memory_order_relaxed);
}

void* DebugAllocator::ReserveMapping(size_t length)
{
    for (int attempt = 0; attempt <= 32; ++attempt)
    {
        uint64_t step = RoundUp(length + (m_PageSize << attempt) - m_PageSize, m_Granularity);
        uint64_t wanted = m_NextAddress.fetch_add(step, std::memory_order_relaxed);
        void* address = mmap((void*)(uintptr_t)wanted, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (address == MAP_FAILED)
            continue;
        if ((uint64_t)(uintptr_t)address + m_Granularity >= wanted)
            return address;
        munmap(address, length);
    }
    return nullptr;
}

void* DebugAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment < 16)
        alignment = 16;
    size_t raw;
    if (__builtin_add_overflow(size, alignment + 2 * m_PageSize + 15, &raw))
        return nullptr;
    size_t length = RoundUp(raw, m_PageSize);
    if (length < raw)
        return nullptr;
    // The header records both distances in 16 bits.
    if (length - size > 0xFFFF)
        return nullptr;

    uint8_t* start = (uint8_t*)ReserveMapping(length);
    if (start == nullptr)
        return nullptr;

    uint8_t* guard = start + length - m_PageSize;
    if (m_ProtectionMode == 2)
    {
        mprotect(guard, m_PageSize, PROT_NONE);
        madvise(guard, m_PageSize, MADV_DONTNEED);
    }
    else if (m_ProtectionMode == 1)
        mprotect(guard, m_PageSize, PROT_READ);

    uint8_t* user = (uint8_t*)(((uintptr_t)guard - size) & ~(uintptr_t)(alignment - 1));
    Header header;
    header.size = size;
    header.offset = (uint16_t)(user - start);
    header.lengthDiff = (uint16_t)(length - size);
    header.tag = kTag;
    memcpy(user - kHeaderSize, &header, sizeof(header));

    Mutex::AutoLock lock(m_Mutex);
    m_TotalReservedBytes += length;
    RegisterAllocationData(size, length - size);
    return user;
}

void DebugAllocator::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    Header header;
    memcpy(&header, (uint8_t*)p - kHeaderSize, sizeof(header));
    size_t length = header.size + header.lengthDiff;
    {
        Mutex::AutoLock lock(m_Mutex);
        m_TotalReservedBytes -= length;
        RegisterDeallocationData(header.size, length - header.size);
    }
    munmap((uint8_t*)p - header.offset, length);
}

void* DebugAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    return MoveToNewBlock(p, GetPtrSize(p), size, alignment);
}

// Reads the word before any pointer it is asked about, foreign ones included; the bytes there
// may belong to another block, which the sanitizers would otherwise report.
__attribute__((no_sanitize("address", "thread")))
bool DebugAllocator::Contains(const void* p) const
{
    if (p == nullptr)
        return false;
    uint32_t tag = *(const uint32_t*)((const uint8_t*)p - sizeof(uint32_t));
    return tag == kTag;
}

size_t DebugAllocator::GetPtrSize(const void* p) const
{
    uint64_t size;
    memcpy(&size, (const uint8_t*)p - kHeaderSize, sizeof(size));
    return (size_t)size;
}
