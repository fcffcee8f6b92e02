#pragma once

#include "Runtime/Memory/BaseAllocator.h"

// The allocator behind operator new and delete ("IOS new_delete"): the system heap, without
// statistics. The system heap of this platform cannot tell its own blocks from foreign
// pointers, so every block carries a 16-byte tagged header {offset from the system block to
// the user pointer, tag} by which the allocator recognises it.
class IphoneNewLabelAllocator : public BaseAllocator
{
public:
    enum { kHeaderSize = 16 };
    static constexpr uint64_t kTag = 0x4E45574C41424C39ull;

    explicit IphoneNewLabelAllocator(const char* name);

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    // The usable size of the system block behind the pointer.
    size_t GetPtrSize(const void* p) const override;
};
