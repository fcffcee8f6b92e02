#pragma once

// An allocator installed under a run-time label for the duration of a test: it serves the
// label from the C heap and records every request, so tests can check the exact sizes,
// alignments and frees that containers make under their label.

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

class RecordingAllocator : public BaseAllocator
{
public:
    struct Request
    {
        size_t size;
        size_t alignment;
    };

    RecordingAllocator() : BaseAllocator("TEST_RECORDING")
    {
        m_Label = GetMemoryManager().AddCustomAllocator(this);
    }

    ~RecordingAllocator() override
    {
        GetMemoryManager().RemoveCustomAllocator(m_Label);
        for (auto& block : m_Live)
            free(block.first);
    }

    MemLabelId GetLabel() const { return m_Label; }

    // Requests larger than this are refused (null), as an exhausted heap would.
    void RefuseAbove(size_t size) { m_RefuseAbove = size; }

    void* Allocate(size_t size, size_t alignment) override
    {
        if (size > m_RefuseAbove)
            return nullptr;
        void* p = nullptr;
        if (posix_memalign(&p, alignment < sizeof(void*) ? sizeof(void*) : alignment, size) != 0)
            return nullptr;
        m_Requests.push_back(Request{ size, alignment });
        m_Live[p] = size;
        return p;
    }

    void* Reallocate(void* p, size_t size, size_t alignment) override
    {
        void* q = Allocate(size, alignment);
        if (q != nullptr && p != nullptr)
        {
            size_t old = m_Live[p];
            memcpy(q, p, old < size ? old : size);
            Deallocate(p);
        }
        ++m_Reallocations;
        return q;
    }

    void Deallocate(void* p) override
    {
        auto it = m_Live.find(p);
        if (it == m_Live.end())
        {
            ++m_ForeignFrees;
            return;
        }
        m_Frees.push_back(p);
        m_Live.erase(it);
        free(p);
    }

    bool Contains(const void* p) const override { return m_Live.count(const_cast<void*>(p)) != 0; }
    size_t GetPtrSize(const void* p) const override
    {
        auto it = m_Live.find(const_cast<void*>(p));
        return it == m_Live.end() ? 0 : it->second;
    }

    const std::vector<Request>& Requests() const { return m_Requests; }
    const std::vector<void*>& Frees() const { return m_Frees; }
    size_t LiveBlocks() const { return m_Live.size(); }
    int Reallocations() const { return m_Reallocations; }
    int ForeignFrees() const { return m_ForeignFrees; }

private:
    MemLabelId m_Label;
    std::vector<Request> m_Requests;
    std::vector<void*> m_Frees;
    std::map<void*, size_t> m_Live;
    int m_Reallocations = 0;
    int m_ForeignFrees = 0;
    size_t m_RefuseAbove = (size_t)-1;
};

// Allocations the memory manager served on this thread since construction.
class ThreadAllocationCounter
{
public:
    ThreadAllocationCounter() : m_Start(MemoryManager::GetThreadAllocationCount()) {}
    uint64_t Count() const { return MemoryManager::GetThreadAllocationCount() - m_Start; }

private:
    uint64_t m_Start;
};
