#pragma once

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"

#include <atomic>
#include <cstdint>

// Serves the calling thread's allocator of type T (one per thread, bound by ThreadInitialize).
// Only one instance may exist: the binding is one process-wide thread-local value.
template<class T>
class TLSAllocator : public BaseAllocator
{
public:
    enum { kMaxThreadAllocators = 128 };

    explicit TLSAllocator(const char* name);
    ~TLSAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;

    // True when the calling thread has its own allocator.
    bool IsAssigned() const override;

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetBookkeepingMemorySize() const override;

    void ThreadInitialize(BaseAllocator* allocator) override;
    void ThreadCleanup() override;
    void FrameMaintenance(bool cleanup) override;

    // The calling thread's allocator, or null.
    T* GetCurrentAllocator() const;
    // How many thread allocators this instance has registered.
    int GetRegisteredAllocatorCount() const;

    // Allocations the manager's inline path served from every thread's allocator, including
    // those of threads that have ended.
    static uint64_t GetServedCount();

    // Drops every thread's binding (run-time clean-up of the static-initialisation registry).
    static void ResetThreadBindings();
    static int GetInstanceCount();

private:
    T* m_ThreadAllocators[kMaxThreadAllocators];
};

class StackAllocator;
extern template class TLSAllocator<StackAllocator>;
