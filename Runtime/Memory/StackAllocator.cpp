/*
 * Carves allocations off the top of a malloc'd block and passes what does not fit to the fallback
 * label's allocator. Frees, reallocations and size queries compare the address with the block's
 * bounds to pick the side that handles the pointer. The methods reach the stack through m_State,
 * so MoveState can switch between the allocator's own state and a thread's storage while the block
 * stays where it is.
 */
#include "Runtime/Memory/StackAllocator.h"

#include <cstdlib>
#include <cstring>

namespace
{
    // Raises a power of two to at least 16: 8 gives (7 | 15) + 1 = 16, while 64 gives (63 | 15) +
    // 1 = 64.
    inline size_t FallbackAlignment(size_t alignment)
    {
        return ((alignment - 1) | 15) + 1;
    }

    using tempstack::HeaderOf;
    using tempstack::IsFreed;
    using tempstack::Load;
    using tempstack::SizeOf;
    using tempstack::Store;

    void CopyState(const tempstack::State& from, tempstack::State& to)
    {
        Store(to.block, Load(from.block));
        Store(to.end, Load(from.end));
        Store(to.lastAlloc, Load(from.lastAlloc));
        Store(to.top, Load(from.top));
        Store(to.freedInside, Load(from.freedInside));
        Store(to.pushed, Load(from.pushed));
        Store(to.popped, Load(from.popped));
        Store(to.peakBytes, Load(from.peakBytes));
        Store(to.servedCount, Load(from.servedCount));
        Store(to.owner, Load(from.owner));
    }

    // The inline path of a thread whose stack is gone must find nothing: the room test fails
    // first (end at null), the most recent block last.
    void ClearState(tempstack::State& s)
    {
        Store(s.end, (char*)nullptr);
        Store(s.block, (char*)nullptr);
        Store(s.top, (char*)nullptr);
        Store(s.lastAlloc, (char*)nullptr);
        Store(s.freedInside, (int64_t)0);
        Store(s.pushed, (uint64_t)0);
        Store(s.popped, (uint64_t)0);
        Store(s.peakBytes, (uint64_t)0);
        Store(s.servedCount, (uint64_t)0);
        Store(s.owner, (void*)nullptr);
    }
}

StackAllocator::StackAllocator(size_t blockSize, MemLabelId fallbackLabel, const char* name)
    : BaseAllocator(name)
    , m_NextBound(nullptr)
    , m_State(&m_OwnState)
    , m_OwnState()
    , m_BlockSize(blockSize)
    , m_DefaultBlockSize(blockSize)
    , m_FallbackLabel(fallbackLabel.identifier)
{
    m_OwnState.owner = this;
    char* block = (char*)malloc(blockSize);
    SetBlock(block, block != nullptr ? blockSize : 0); // no block: everything goes to the fallback allocator
}

StackAllocator::~StackAllocator()
{
    // The owner of a bound stack moves its state back before destroying it.
    free(Load(m_State->block));
}

void StackAllocator::MoveState(tempstack::State* where)
{
    tempstack::State* target = where != nullptr ? where : &m_OwnState;
    // Without this return, a move to the current place would copy the state onto itself and then
    // clear it, losing the block.
    if (target == m_State)
        return;
    CopyState(*m_State, *target);
    ClearState(*m_State);
    m_State = target;
}

// Leaves lastAlloc alone, so the stack must hold no allocations when this is called. With null and
// 0, end equals block and InBlock is false for every address.
void StackAllocator::SetBlock(char* block, size_t size)
{
    Store(m_State->block, block);
    Store(m_State->end, block + size);
    Store(m_State->top, block);
    m_BlockSize = size;
    m_TotalReservedBytes = size;
}

BaseAllocator* StackAllocator::FallbackAllocator() const
{
    return GetMemoryManager().GetAllocator(MakeMemLabel(m_FallbackLabel));
}

void* StackAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment < kMinAlignment)
        alignment = kMinAlignment;
    if (Load(m_State->block) != nullptr)
    {
        if (void* p = tempstack::TryAllocate(*m_State, size, alignment))
            return p;
    }
    // The size word holds 31 bits of size; anything larger never fits a stack block.
    BaseAllocator* fallback = FallbackAllocator();
    return fallback != nullptr ? fallback->Allocate(size, FallbackAlignment(alignment)) : nullptr;
}

void StackAllocator::FreeInBlock(char* p)
{
    tempstack::State& s = *m_State;
    tempstack::RemoveAllocated(s, SizeOf(p), 1);
    HeaderOf(p)->sizeWord |= 1;
    if (p != Load(s.lastAlloc))
    {
        Store(s.freedInside, Load(s.freedInside) + 1); // its space comes back once everything above it is freed
        return;
    }
    char* last = HeaderOf(p)->previous;
    int64_t freedInside = Load(s.freedInside);
    // Unwinds over neighbours freed earlier. With A, B and C stacked, freeing B only sets
    // freedInside to 1; freeing C then steps past B, brings the count back to 0 and puts the top
    // at the end of A.
    for (; last != nullptr && IsFreed(last); last = HeaderOf(last)->previous)
        --freedInside;
    Store(s.freedInside, freedInside);
    Store(s.lastAlloc, last);
    Store(s.top, last != nullptr ? last + SizeOf(last) : Load(s.block));
}

void StackAllocator::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    if (InBlock(p))
    {
        FreeInBlock((char*)p);
        return;
    }
    // The fallback allocator refuses (and reports) what it did not give out.
    BaseAllocator* fallback = FallbackAllocator();
    if (fallback != nullptr)
        fallback->Deallocate(p);
}

bool StackAllocator::TryDeallocate(void* p)
{
    Deallocate(p);
    return true;
}

void* StackAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    if (alignment < kMinAlignment)
        alignment = kMinAlignment;

    if (!InBlock(p))
    {
        BaseAllocator* fallback = FallbackAllocator();
        return fallback != nullptr ? fallback->Reallocate(p, size, FallbackAlignment(alignment)) : nullptr;
    }

    tempstack::State& s = *m_State;
    char* block = (char*)p;
    size_t oldSize = SizeOf(block);
    size_t spaceLeft = (size_t)(Load(s.end) - Load(s.top));
    bool aligned = ((uintptr_t)block & (alignment - 1)) == 0;
    const bool last = block == Load(s.lastAlloc);
    // Only the last block can grow in place, since anything else has a neighbour above it. The
    // comparison is strict: a last block of 100 bytes with 50 left can grow to 149, but 150 moves.
    // Shrinking a lower block leaves the top alone; the gap returns when the blocks above it are
    // unwound.
    if ((oldSize >= size || last) && aligned && oldSize + spaceLeft > size)
    {
        tempstack::Header* header = HeaderOf(block);
        header->sizeWord = (uint32_t)(size << 1) | (header->sizeWord & 1);
        if (last)
            Store(s.top, block + size);
        // It is still the same allocation, so the byte total changes and the count moves by 0.
        if (size >= oldSize)
            tempstack::AddAllocated(s, size - oldSize, 0);
        else
            tempstack::RemoveAllocated(s, oldSize - size, 0);
        return block;
    }

    return MoveToNewBlock(block, oldSize, size, alignment);
}

bool StackAllocator::Contains(const void* p) const
{
    char* last = Load(m_State->lastAlloc);
    if (p != nullptr && p == last)
        return true;
    // A range test: while anything is allocated, an address inside a block counts too, not just
    // its start.
    if (last != nullptr && InBlock(p))
        return true;
    BaseAllocator* fallback = FallbackAllocator();
    return fallback != nullptr && fallback->Contains(p);
}

size_t StackAllocator::GetPtrSize(const void* p) const
{
    if (InBlock(p))
        return SizeOf(p);
    BaseAllocator* fallback = FallbackAllocator();
    return fallback != nullptr ? fallback->GetPtrSize(p) : 0;
}

void StackAllocator::FrameMaintenance(bool cleanup)
{
    // realloc may move the block, which would leave handed-out pointers dangling, so this waits
    // for an empty stack. If the constructor got no block, m_BlockSize is 0 and realloc of null
    // acts as malloc, a second try.
    if (Load(m_State->lastAlloc) != nullptr || m_BlockSize == m_DefaultBlockSize)
        return;
    char* resized = (char*)realloc(Load(m_State->block), m_DefaultBlockSize);
    // A failed realloc leaves the old block valid, so the state can keep pointing at it.
    if (resized == nullptr)
        return;
    SetBlock(resized, m_DefaultBlockSize);
}
