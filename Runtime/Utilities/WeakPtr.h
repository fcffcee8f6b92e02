#pragma once

// Weak pointers: an owner allocates one shared record under its own label, points it at
// itself and hands it to weak pointers; when the owner dies it clears the target, so holders
// test the target before use. The record lives until its last holder releases it, from any
// thread.

#include "Runtime/Utilities/SharedObject.h"

class WeakPtrSharedData : public ThreadSharedObject<WeakPtrSharedData, SharedObjectDeleteReleaseOp<WeakPtrSharedData> >
{
public:
    explicit WeakPtrSharedData(MemLabelId label) : ThreadSharedObject<WeakPtrSharedData, SharedObjectDeleteReleaseOp<WeakPtrSharedData> >(label) {}
    ~WeakPtrSharedData() override {}

    virtual void* GetTargetPointer() const = 0;
};

template<typename T>
class WeakPtr
{
public:
    class SharedData : public WeakPtrSharedData
    {
    public:
        SharedData(MemLabelId label, T* target) : WeakPtrSharedData(label), m_Target(target) {}

        void* GetTargetPointer() const override { return m_Target; }
        T* GetTarget() const { return __atomic_load_n(&m_Target, __ATOMIC_ACQUIRE); }
        // The owner clears the target when it dies.
        void SetTarget(T* target) { __atomic_store_n(&m_Target, target, __ATOMIC_RELEASE); }

    private:
        T* m_Target;
    };

    // A new record under label pointing at target; the caller holds its one reference.
    static SharedData* CreateSharedData(T* target, MemLabelId label) { return NewSharedObject<SharedData>(label, target); }

    WeakPtr() : m_Data(nullptr) {}
    explicit WeakPtr(SharedData* data) : m_Data(data)
    {
        if (m_Data != nullptr)
            m_Data->Retain();
    }
    WeakPtr(const WeakPtr& other) : WeakPtr(other.m_Data) {}
    ~WeakPtr() { Reset(); }

    WeakPtr& operator=(const WeakPtr& other)
    {
        if (m_Data != other.m_Data)
        {
            if (other.m_Data != nullptr)
                other.m_Data->Retain();
            Reset();
            m_Data = other.m_Data;
        }
        return *this;
    }

    void Reset()
    {
        if (m_Data != nullptr)
            m_Data->Release();
        m_Data = nullptr;
    }

    // The target, or null once the owner is gone.
    T* Get() const { return m_Data != nullptr ? m_Data->GetTarget() : nullptr; }
    bool IsValid() const { return Get() != nullptr; }
    SharedData* GetSharedData() const { return m_Data; }

private:
    SharedData* m_Data;
};
