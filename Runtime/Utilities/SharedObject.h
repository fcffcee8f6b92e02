#pragma once

// The one intrusive reference count of the engine's shared objects: a memory label and a
// 32-bit count (1 at construction) right after the virtual table. The release that brings the
// count to 0 runs the release operation, which by default destroys the object and frees it
// under its own label. The thread-shared form changes the count atomically.

#include "Runtime/Memory/MemoryManager.h"

#include <cstdint>

template<typename T>
struct SharedObjectDeleteReleaseOp
{
    static void Release(T* object)
    {
        MemLabelId label = object->GetMemoryLabel();
        object->~T();
        FreeWithLabel((void*)object, label);
    }
};

template<typename T, bool kThreadSafe, typename ReleaseOp = SharedObjectDeleteReleaseOp<T> >
class SharedObject
{
public:
    explicit SharedObject(MemLabelId label) : m_Label(label), m_RefCount(1) {}

    SharedObject(const SharedObject&) = delete;
    SharedObject& operator=(const SharedObject&) = delete;

    // First virtual operation of every shared object; does nothing.
    virtual void SharedObjectNoOp() {}
    virtual ~SharedObject() {}

    void Retain()
    {
        if (kThreadSafe)
            __atomic_add_fetch(&m_RefCount, 1, __ATOMIC_RELAXED);
        else
            ++m_RefCount;
    }

    void Release()
    {
        int32_t remaining;
        if (kThreadSafe)
            remaining = __atomic_sub_fetch(&m_RefCount, 1, __ATOMIC_ACQ_REL);
        else
            remaining = --m_RefCount;
        if (remaining == 0)
            ReleaseOp::Release(static_cast<T*>(this));
    }

    int32_t GetRefCount() const
    {
        return kThreadSafe ? __atomic_load_n(&m_RefCount, __ATOMIC_RELAXED) : m_RefCount;
    }

    MemLabelId GetMemoryLabel() const { return m_Label; }

protected:
    MemLabelId m_Label;
    int32_t m_RefCount;
};

template<typename T, typename ReleaseOp = SharedObjectDeleteReleaseOp<T> >
class ThreadSharedObject : public SharedObject<T, true, ReleaseOp>
{
public:
    explicit ThreadSharedObject(MemLabelId label) : SharedObject<T, true, ReleaseOp>(label) {}
};

// Allocates and constructs a shared object under label (count 1).
template<typename T, typename... Args>
T* NewSharedObject(MemLabelId label, Args&&... args)
{
    void* memory = MallocWithLabel(sizeof(T), alignof(T) > 16 ? alignof(T) : 16, label, kAllocateOptionNone, __FILE__, __LINE__);
    return new (memory) T(label, static_cast<Args&&>(args)...);
}
