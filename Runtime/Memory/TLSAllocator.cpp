#include "Runtime/Memory/TLSAllocator.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <atomic>
#include <cstddef>
#include <new>

#include <pthread.h>

namespace tempstack
{
    thread_local constinit ThreadStack t_Stack = {};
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
    // Every stack whose state lives in a thread's storage (registered or not); under the lock.
    StackAllocator* s_BoundStacks = nullptr;

    // A thread that ends still bound (it never cleaned up) hands its stack's state back to the
    // allocator before its storage goes: a key whose destructor runs at thread exit, while the
    // thread's storage is still there.
    pthread_key_t s_ExitKey;
    bool s_ExitKeyCreated = false;

    // The thread whose storage holds `stack`'s state is ending, being unbound or losing the
    // stack: the state moves back into the allocator and the thread's storage is left all zero,
    // so its inline path finds nothing. Its served count stays the thread's. Under the lock.
    void UnbindLocked(StackAllocator* stack)
    {
        if (!stack->IsBoundToThread())
            return;
        tempstack::State* state = stack->GetState();
        tempstack::ThreadStack* thread = reinterpret_cast<tempstack::ThreadStack*>(reinterpret_cast<char*>(state) - offsetof(tempstack::ThreadStack, state));
        tempstack::Store(thread->servedBefore, tempstack::Load(thread->servedBefore) + stack->GetServedCount());
        stack->MoveState(nullptr);
        for (StackAllocator** link = &s_BoundStacks; *link != nullptr; link = &(*link)->m_NextBound)
        {
            if (*link == stack)
            {
                *link = stack->m_NextBound;
                break;
            }
        }
        stack->m_NextBound = nullptr;
    }

    void UnbindAtThreadExit(void*)
    {
        Mutex::AutoLock lock(RegistryMutex());
        if (void* owner = tempstack::Load(tempstack::t_Stack.state.owner))
            UnbindLocked(static_cast<StackAllocator*>(owner));
    }

    // Created at load time, as the rest of the memory manager's process-wide state is.
    struct EarlyCreation
    {
        EarlyCreation()
        {
            RegistryMutex();
            s_ExitKeyCreated = pthread_key_create(&s_ExitKey, UnbindAtThreadExit) == 0;
        }
    } s_EarlyCreation;

    void DropAllBindings()
    {
        Mutex::AutoLock lock(RegistryMutex());
        while (s_BoundStacks != nullptr)
            UnbindLocked(s_BoundStacks);
    }

    // The run-time clean-up drops every thread's binding.
    void DropThreadBindings(void*)
    {
        DropAllBindings();
    }

    StaticInitRegistration s_ThreadAllocatorKeyNode(nullptr, DropThreadBindings, -1000000);

    // Binds the calling thread to `stack` (null: to none). Under the lock.
    void BindLocked(StackAllocator* stack)
    {
        if (void* owner = tempstack::Load(tempstack::t_Stack.state.owner))
            UnbindLocked(static_cast<StackAllocator*>(owner));
        if (stack == nullptr)
            return;
        // A stack still bound to another thread is taken from it first: one thread at a time.
        UnbindLocked(stack);
        stack->MoveState(&tempstack::t_Stack.state);
        stack->m_NextBound = s_BoundStacks;
        s_BoundStacks = stack;
        if (s_ExitKeyCreated)
            pthread_setspecific(s_ExitKey, &tempstack::t_Stack);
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
        UnbindLocked(allocator); // a thread still bound to it finds nothing from now on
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
    Mutex::AutoLock lock(RegistryMutex());
    BindLocked(static_cast<T*>(allocator));
    // An allocator a thread left bound when it ended may be bound again; it keeps its one slot
    // (a second one would outlive it when it is destroyed).
    for (int i = 0; i < kMaxThreadAllocators; ++i)
    {
        if (m_ThreadAllocators[i] == allocator)
            return;
    }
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
    {
        // Unbinding, leaving the registry and handing over the served count happen under one
        // lock, so a concurrent sum counts the allocator exactly once.
        Mutex::AutoLock lock(RegistryMutex());
        BindLocked(nullptr);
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
