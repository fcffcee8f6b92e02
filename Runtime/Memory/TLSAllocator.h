#pragma once

#include "Runtime/Memory/BaseAllocator.h"

#include <atomic>
#include <cstdint>

// The calling thread's allocator binding: a plain thread-local read on the hot path. A binding
// counts only while its generation is the current one; dropping every thread's binding at
// once (the run-time clean-up) starts a new generation.
namespace tlsbinding
{
    struct Binding
    {
        void* allocator;
        uint32_t generation;
    };
    extern thread_local constinit Binding t_Binding;
    extern std::atomic<uint32_t> s_Generation;

    inline void* Current()
    {
        const Binding& binding = t_Binding;
        return binding.generation == s_Generation.load(std::memory_order_relaxed) ? binding.allocator : nullptr;
    }
}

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

    // Drops every thread's binding (run-time clean-up of the static-initialisation registry).
    static void ResetThreadBindings();
    static int GetInstanceCount();

private:
    T* m_ThreadAllocators[kMaxThreadAllocators];
};

class StackAllocator;
extern template class TLSAllocator<StackAllocator>;
