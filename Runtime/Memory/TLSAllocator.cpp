#include "Runtime/Memory/TLSAllocator.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <atomic>
#include <new>

namespace tempstack
{
    thread_local constinit Binding t_Binding = {nullptr, 0, 0};
    // Read on every inline temporary allocation: on a line of its own.
    alignas(64) uint32_t s_Generation = 1;
}

namespace
{
    // The lock of the registries. Function-local so that it exists whenever the memory manager
    // is first used, even during static initialisation; never destroyed, since a thread may still
    // start or end while the process exits (an exit before the engine's threads were stopped).
    Mutex& RegistryMutex()
    {
        alignas(Mutex) static unsigned char s_Storage[sizeof(Mutex)];
        static Mutex* s_Mutex = new (s_Storage) Mutex();
        return *s_Mutex;
    }

    std::atomic<int> s_InstanceCount(0);
    // The registry whose allocators GetServedCount sums (there is only one instance).
    const void* s_Instance = nullptr;
    // Served counts of thread allocators already destroyed; changed under the registry lock.
    std::atomic<uint64_t> s_RetiredServedCount(0);

    // Created at load time, as the rest of the memory manager's process-wide state is.
    struct EarlyCreation
    {
        EarlyCreation() { RegistryMutex(); }
    } s_EarlyCreation;

    void DropAllBindings()
    {
        __atomic_fetch_add(&tempstack::s_Generation, 1, __ATOMIC_RELAXED);
    }

    // The run-time clean-up drops every thread's binding.
    void DropThreadBindings(void*)
    {
        DropAllBindings();
    }

    StaticInitRegistration s_ThreadAllocatorKeyNode(nullptr, DropThreadBindings, -1000000);

    void SetBinding(tempstack::State* state)
    {
        tempstack::t_Binding.state = state;
        // Generation 0 is never current: an unbound thread never reaches the inline path.
        tempstack::t_Binding.generation = state != nullptr ? __atomic_load_n(&tempstack::s_Generation, __ATOMIC_RELAXED) : 0;
    }
}

template<class T>
TLSAllocator<T>::TLSAllocator(const char* name)
    : BaseAllocator(name)
{
    for (int i = 0; i < kMaxThreadAllocators; ++i)
        m_ThreadAllocators[i] = nullptr;
    {
        Mutex::AutoLock lock(RegistryMutex());
        if (s_Instance == nullptr)
            s_Instance = this;
    }
    if (s_InstanceCount.fetch_add(1) > 0)
        ErrorString("Only one instance of the TLS allocator is allowed because of TLS implementation");
}

template<class T>
TLSAllocator<T>::~TLSAllocator()
{
    Mutex::AutoLock lock(RegistryMutex());
    for (int i = 0; i < kMaxThreadAllocators; ++i)
    {
        T* allocator = m_ThreadAllocators[i];
        if (allocator == nullptr)
            continue;
        m_ThreadAllocators[i] = nullptr;
        s_RetiredServedCount.fetch_add(allocator->GetServedCount(), std::memory_order_relaxed);
        allocator->~T();
        FreeWithLabel(allocator, kMemManager);
    }
    if (s_Instance == this)
        s_Instance = nullptr;
    s_InstanceCount.fetch_sub(1);
}

template<class T>
T* TLSAllocator<T>::GetCurrentAllocator() const
{
    tempstack::State* state = tempstack::Current();
    return state != nullptr ? static_cast<T*>(state->owner) : nullptr;
}

template<class T>
void* TLSAllocator<T>::Allocate(size_t size, size_t alignment)
{
    T* allocator = GetCurrentAllocator();
    return allocator != nullptr ? allocator->Allocate(size, alignment) : nullptr;
}

template<class T>
void* TLSAllocator<T>::Reallocate(void* p, size_t size, size_t alignment)
{
    T* allocator = GetCurrentAllocator();
    return allocator != nullptr ? allocator->Reallocate(p, size, alignment) : nullptr;
}

template<class T>
void TLSAllocator<T>::Deallocate(void* p)
{
    T* allocator = GetCurrentAllocator();
    if (allocator != nullptr)
        allocator->Deallocate(p);
}

template<class T>
bool TLSAllocator<T>::TryDeallocate(void* p)
{
    T* allocator = GetCurrentAllocator();
    if (allocator == nullptr)
        return false;
    allocator->Deallocate(p);
    return true;
}

template<class T>
bool TLSAllocator<T>::Contains(const void* p) const
{
    T* allocator = GetCurrentAllocator();
    return allocator != nullptr && allocator->Contains(p);
}

template<class T>
size_t TLSAllocator<T>::GetPtrSize(const void* p) const
{
    T* allocator = GetCurrentAllocator();
    return allocator != nullptr ? allocator->GetPtrSize(p) : 0;
}

template<class T>
bool TLSAllocator<T>::IsAssigned() const
{
    return GetCurrentAllocator() != nullptr;
}

template<class T>
size_t TLSAllocator<T>::GetAllocatedMemorySize() const
{
    Mutex::AutoLock lock(RegistryMutex());
    size_t total = 0;
    for (int i = 0; i < kMaxThreadAllocators; ++i)
        if (m_ThreadAllocators[i] != nullptr)
            total += m_ThreadAllocators[i]->GetAllocatedMemorySize();
    return total;
}

template<class T>
size_t TLSAllocator<T>::GetReservedMemorySize() const
{
    Mutex::AutoLock lock(RegistryMutex());
    size_t total = 0;
    for (int i = 0; i < kMaxThreadAllocators; ++i)
        if (m_ThreadAllocators[i] != nullptr)
            total += m_ThreadAllocators[i]->GetReservedMemorySize();
    return total;
}

template<class T>
size_t TLSAllocator<T>::GetBookkeepingMemorySize() const
{
    Mutex::AutoLock lock(RegistryMutex());
    size_t total = 0;
    for (int i = 0; i < kMaxThreadAllocators; ++i)
        if (m_ThreadAllocators[i] != nullptr)
            total += m_ThreadAllocators[i]->GetBookkeepingMemorySize();
    return total;
}

template<class T>
int TLSAllocator<T>::GetRegisteredAllocatorCount() const
{
    Mutex::AutoLock lock(RegistryMutex());
    int count = 0;
    for (int i = 0; i < kMaxThreadAllocators; ++i)
        if (m_ThreadAllocators[i] != nullptr)
            ++count;
    return count;
}

template<class T>
void TLSAllocator<T>::ThreadInitialize(BaseAllocator* allocator)
{
    SetBinding(static_cast<T*>(allocator)->GetState());
    Mutex::AutoLock lock(RegistryMutex());
    for (int i = 0; i < kMaxThreadAllocators; ++i)
    {
        if (m_ThreadAllocators[i] == nullptr)
        {
            m_ThreadAllocators[i] = static_cast<T*>(allocator);
            return;
        }
    }
    // All slots taken: the thread still uses it, it is only left out of the statistics.
}

template<class T>
void TLSAllocator<T>::ThreadCleanup()
{
    T* allocator = GetCurrentAllocator();
    if (allocator == nullptr)
        return;
    SetBinding(nullptr);
    {
        // Leaving the registry and handing over the served count happen under one lock, so a
        // concurrent sum counts the allocator exactly once.
        Mutex::AutoLock lock(RegistryMutex());
        for (int i = 0; i < kMaxThreadAllocators; ++i)
        {
            if (m_ThreadAllocators[i] == allocator)
            {
                m_ThreadAllocators[i] = nullptr;
                break;
            }
        }
        s_RetiredServedCount.fetch_add(allocator->GetServedCount(), std::memory_order_relaxed);
    }
    allocator->~T();
    FreeWithLabel(allocator, kMemManager);
}

template<class T>
void TLSAllocator<T>::FrameMaintenance(bool cleanup)
{
    T* allocator = GetCurrentAllocator();
    if (allocator != nullptr)
        allocator->FrameMaintenance(cleanup);
}

template<class T>
void TLSAllocator<T>::ResetThreadBindings()
{
    DropAllBindings();
}

template<class T>
uint64_t TLSAllocator<T>::GetServedCount()
{
    Mutex::AutoLock lock(RegistryMutex());
    uint64_t total = s_RetiredServedCount.load(std::memory_order_relaxed);
    if (const TLSAllocator* instance = static_cast<const TLSAllocator*>(s_Instance))
    {
        for (int i = 0; i < kMaxThreadAllocators; ++i)
            if (instance->m_ThreadAllocators[i] != nullptr)
                total += instance->m_ThreadAllocators[i]->GetServedCount();
    }
    return total;
}

template<class T>
int TLSAllocator<T>::GetInstanceCount()
{
    return s_InstanceCount.load();
}

template class TLSAllocator<StackAllocator>;
