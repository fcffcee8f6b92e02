#pragma once

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Threading/Mutex.h"

#include <atomic>

// Guard-page allocator selected by "-debugallocator": every block has its own mapping and
// ends just before the mapping's last page, which is made inaccessible (mode 2), read-only
// (mode 1) or left writable (mode 0), so an overrun faults at once. Addresses are handed out
// upward from a cursor and never reused while the process lives.
class DebugAllocator : public BaseAllocator
{
public:
    enum { kHeaderSize = 16 };
    static constexpr uint32_t kTag = 0x0D09F00D;

    explicit DebugAllocator(const char* name);

    // 0: guard page writable, 1: read-only, 2: no access (default).
    void SetProtectionMode(int mode) { m_ProtectionMode = mode; }
    int GetProtectionMode() const { return m_ProtectionMode; }
    size_t GetPageSize() const { return m_PageSize; }

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;

private:
    struct Header
    {
        uint64_t size;
        uint16_t offset;     // from the mapping start to the user pointer
        uint16_t lengthDiff; // mapping length minus requested size
        uint32_t tag;
    };

    void* ReserveMapping(size_t length);

    size_t m_PageSize;
    size_t m_Granularity;
    int m_ProtectionMode;
    Mutex m_Mutex;
    std::atomic<uint64_t> m_NextAddress;
};
