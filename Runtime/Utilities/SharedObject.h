#pragma once

// The one intrusive reference count of the engine's shared objects: a memory label and a
// 32-bit count (1 at construction) right after the virtual table. The release that brings the
// count to 0 runs the release operation, which by default destroys the object and frees it
// under its own label. The thread-shared form changes the count atomically.

#include "Runtime/Memory/MemoryManager.h"

#include <cstdint>
#include <type_traits>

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

// The part every shared object has whatever its type: the hooks, the label and the count.
class SharedObjectBase
{
public:
    explicit SharedObjectBase(MemLabelId label) : m_Label(label), m_RefCount(1) {}

    SharedObjectBase(const SharedObjectBase&) = delete;
    SharedObjectBase& operator=(const SharedObjectBase&) = delete;

    // First virtual operation of every shared object; does nothing.
    virtual void SharedObjectNoOp() {}
    virtual ~SharedObjectBase() {}

    MemLabelId GetMemoryLabel() const { return m_Label; }

protected:
    // Runs the object's own release operation once the last reference is gone.
    virtual void ReleaseLastReference() = 0;

    MemLabelId m_Label;
    int32_t m_RefCount;
};

// Any thread-shared object, whatever its type: code that does not know the type (the graphics
// device, which drops references on its own thread) releases through this.
class ThreadSharedObjectBase : public SharedObjectBase
{
public:
    explicit ThreadSharedObjectBase(MemLabelId label) : SharedObjectBase(label) {}

    void Release()
    {
        if (__atomic_sub_fetch(&m_RefCount, 1, __ATOMIC_ACQ_REL) == 0)
            ReleaseLastReference();
    }
};

template<typename T, bool kThreadSafe, typename ReleaseOp = SharedObjectDeleteReleaseOp<T> >
class SharedObject : public std::conditional_t<kThreadSafe, ThreadSharedObjectBase, SharedObjectBase>
{
    typedef std::conditional_t<kThreadSafe, ThreadSharedObjectBase, SharedObjectBase> Base;

public:
    explicit SharedObject(MemLabelId label) : Base(label) {}

    void Retain()
    {
        if (kThreadSafe)
            __atomic_add_fetch(&this->m_RefCount, 1, __ATOMIC_RELAXED);
        else
            ++this->m_RefCount;
    }

    // count references at once (count >= 0): one atomic step where a loop of Retain calls
    // would bounce the count's cache line between threads that share the object.
    void Retain(int32_t count)
    {
        if (kThreadSafe)
            __atomic_add_fetch(&this->m_RefCount, count, __ATOMIC_RELAXED);
        else
            this->m_RefCount += count;
    }

    // Drops count references at once (count >= 1, at most the references the caller holds).
    void Release(int32_t count)
    {
        int32_t remaining;
        if (kThreadSafe)
            remaining = __atomic_sub_fetch(&this->m_RefCount, count, __ATOMIC_ACQ_REL);
        else
            remaining = (this->m_RefCount -= count);
        if (remaining == 0)
            ReleaseOp::Release(static_cast<T*>(this));
    }

    void Release()
    {
        int32_t remaining;
        if (kThreadSafe)
            remaining = __atomic_sub_fetch(&this->m_RefCount, 1, __ATOMIC_ACQ_REL);
        else
            remaining = --this->m_RefCount;
        if (remaining == 0)
            ReleaseOp::Release(static_cast<T*>(this));
    }

    // Acquire: a holder that finds itself alone (1) may write the object, so it must see
    // every access of the holders whose releases brought the count down.
    int32_t GetRefCount() const
    {
        return kThreadSafe ? __atomic_load_n(&this->m_RefCount, __ATOMIC_ACQUIRE) : this->m_RefCount;
    }

protected:
    void ReleaseLastReference() override { ReleaseOp::Release(static_cast<T*>(this)); }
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
