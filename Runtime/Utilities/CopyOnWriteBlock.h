#pragma once

// A counted block of data with one writer. Readers on other threads (the render thread, jobs,
// upload records) take their own reference and see the block as it was when they took it; the
// owner copies the block before changing it while anyone else holds it. T is a thread-shared
// object (Retain, Release, GetRefCount) offering Clone(): a private copy with count 1, or null
// when none can be made.

#include <cstdint>

template<class T>
class CopyOnWriteBlock
{
public:
    CopyOnWriteBlock() = default;
    // Takes over the caller's reference.
    explicit CopyOnWriteBlock(T* adopted) : m_Block(adopted) {}
    ~CopyOnWriteBlock() { Reset(); }
    CopyOnWriteBlock(const CopyOnWriteBlock&) = delete;
    CopyOnWriteBlock& operator=(const CopyOnWriteBlock&) = delete;

    T* Get() const { return m_Block; }
    T* operator->() const { return m_Block; }
    T& operator*() const { return *m_Block; }
    bool IsNull() const { return m_Block == nullptr; }

    // Drops the held reference and takes over the caller's (null: holds nothing).
    void Reset(T* adopted = nullptr)
    {
        T* old = m_Block;
        m_Block = adopted;
        if (old != nullptr)
            old->Release();
    }
    // Another reference for a reader, who releases it.
    T* Acquire() const
    {
        if (m_Block != nullptr)
            m_Block->Retain();
        return m_Block;
    }
    // Makes the block writable; see the static form.
    bool Unshare() { return Unshare(m_Block); }

    // A block held by others is replaced by a private copy (their reference keeps the original
    // alive and unchanged). True when the block may be written: it is the only reference, or the
    // copy was made; false for a null block or a copy that could not be made (the block stays).
    static bool Unshare(T*& block)
    {
        if (block == nullptr)
            return false;
        if (block->GetRefCount() == 1)
            return true;
        T* copy = block->Clone();
        if (copy == nullptr)
            return false;
        block->Release();
        block = copy;
        return true;
    }

private:
    T* m_Block = nullptr;
};
