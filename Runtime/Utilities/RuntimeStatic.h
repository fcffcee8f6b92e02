#pragma once

// Holder of a lazily created engine singleton: {instance pointer, label, alignment, area name,
// object name, static-init node}. The node's create phase constructs the instance when it is
// still missing and its destroy phase destroys and frees it. Outside start-up, Get() creates a
// missing instance under one spin lock shared by all holders, so it is created exactly once;
// the pointer is published atomically. The holder's destructor (run at exit) unlinks the node.

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <cstddef>
#include <new>

// The spin lock all holders share while creating their instance.
void RuntimeStaticLock();
void RuntimeStaticUnlock();
// Copies a holder name (at most 31 characters).
void RuntimeStaticCopyName(char* destination, const char* name);

template<typename T>
class RuntimeStatic
{
public:
    enum { kNameSize = 32 };

    RuntimeStatic(MemLabelId label, size_t alignment, const char* areaName, const char* objectName, bool deferCreation, int order = 0)
        : m_Pointer(nullptr), m_Label(label), m_Alignment(alignment)
    {
        RuntimeStaticCopyName(m_AreaName, areaName);
        RuntimeStaticCopyName(m_ObjectName, objectName);
        RegisterStaticInitNode(&m_Node, &RuntimeStatic::StaticCreate, &RuntimeStatic::StaticDestroy, order, this);
        if (!deferCreation)
            Get();
    }

    ~RuntimeStatic() { UnregisterStaticInitNode(&m_Node); }

    RuntimeStatic(const RuntimeStatic&) = delete;
    RuntimeStatic& operator=(const RuntimeStatic&) = delete;

    // The instance, created when missing.
    T* Get()
    {
        T* instance = __atomic_load_n(&m_Pointer, __ATOMIC_ACQUIRE);
        if (instance != nullptr)
            return instance;
        RuntimeStaticLock();
        instance = __atomic_load_n(&m_Pointer, __ATOMIC_ACQUIRE);
        if (instance == nullptr)
        {
            void* memory = MallocWithLabel(sizeof(T), m_Alignment, m_Label, kAllocateOptionNone, __FILE__, __LINE__);
            instance = new (memory) T();
            __atomic_store_n(&m_Pointer, instance, __ATOMIC_RELEASE);
        }
        RuntimeStaticUnlock();
        return instance;
    }

    // The instance or null; never creates it.
    T* GetIfExists() const { return __atomic_load_n(&m_Pointer, __ATOMIC_ACQUIRE); }
    bool Exists() const { return GetIfExists() != nullptr; }
    T* operator->() { return Get(); }
    T& operator*() { return *Get(); }

    // Destroys and frees the instance; the pointer becomes null.
    void Destroy()
    {
        T* instance = __atomic_exchange_n(&m_Pointer, (T*)nullptr, __ATOMIC_ACQ_REL);
        if (instance == nullptr)
            return;
        instance->~T();
        FreeWithLabel(instance, m_Label);
    }

    MemLabelId GetMemoryLabel() const { return m_Label; }
    size_t GetAlignment() const { return m_Alignment; }
    const char* GetAreaName() const { return m_AreaName; }
    const char* GetObjectName() const { return m_ObjectName; }
    StaticInitNode& GetStaticInitNode() { return m_Node; }

private:
    static void StaticCreate(void* self) { static_cast<RuntimeStatic*>(self)->Get(); }
    static void StaticDestroy(void* self) { static_cast<RuntimeStatic*>(self)->Destroy(); }

    T* m_Pointer;
    MemLabelId m_Label;
    size_t m_Alignment;
    char m_AreaName[kNameSize];
    char m_ObjectName[kNameSize];
    StaticInitNode m_Node;
};

// A callback array created on first use.
typedef RuntimeStatic<CallbackArray> LazyCallbackArray;

// The process-wide lazily created callback array (label 6, alignment 16, created by its node
// of order 0 at start-up or on first use).
LazyCallbackArray& GetGlobalLazyCallbackArray();
