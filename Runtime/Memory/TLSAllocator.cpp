#include "Runtime/Memory/TLSAllocator.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <atomic>

namespace tlsbinding
{
    thread_local constinit Binding t_Binding = {nullptr, 0};
    std::atomic<uint32_t> s_Generation{1};
}

namespace
{
    // The lock of the registries. Function-local so that it exists whenever the memory manager
    // is first used, even during static initialisation.
    Mutex& RegistryMutex()
    {
        static Mutex s_Mutex;
        return s_Mutex;
    }

    std::atomic<int> s_InstanceCount(0);

    // Created at load time, as the rest of the memory manager's process-wide state is.
    struct EarlyCreation
    {
        EarlyCreation() { RegistryMutex(); }
    } s_EarlyCreation;

    void DropAllBindings()
    {
        tlsbinding::s_Generation.fetch_add(1, std::memory_order_relaxed);
    }

    // The run-time clean-up drops every thread's binding.
    void DropThreadBindings(void*)
    {
        DropAllBindings();
    }

    StaticInitRegistration s_ThreadAllocatorKeyNode(nullptr, DropThreadBindings, -1000000);

    void SetBinding(void* allocator)
    {
        tlsbinding::t_Binding.allocator = allocator;
        tlsbinding::t_Binding.generation = tlsbinding::s_Generation.load(std::memory_order_relaxed);
    }
}

template<class T>
TLSAllocator<T>::TLSAllocator(const char* name)
    : BaseAllocator(name)
{
    for (int i = 0; i < kMaxThreadAllocators; ++i)
        m_ThreadAllocators[i] = nullptr;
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
        allocator->~T();
        FreeWithLabel(allocator, kMemManager);
    }
    s_InstanceCount.fetch_sub(1);
}

template<class T>
T* TLSAllocator<T>::GetCurrentAllocator() const
{
    return static_cast<T*>(tlsbinding::Current());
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
    SetBinding(allocator);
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
        Mutex::AutoLock lock(RegistryMutex());
        for (int i = 0; i < kMaxThreadAllocators; ++i)
        {
            if (m_ThreadAllocators[i] == allocator)
            {
                m_ThreadAllocators[i] = nullptr;
                break;
            }
        }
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
int TLSAllocator<T>::GetInstanceCount()
{
    return s_InstanceCount.load();
}

template class TLSAllocator<StackAllocator>;
