/*
 * Stores the bytes of a memory file in three ways: one contiguous buffer, a list of fixed-size
 * blocks with holes, and a queue of blocks filled by one writer and drained by a reader. The first
 * two kinds do their work under a single mutex, and LockContents returns with that mutex held
 * until UnlockContents. In the ring, a block passes from the pool to the writer, then to the
 * queue, and back to the pool through DiscardBefore, with separate locks for queue and pool. Two
 * semaphores carry the news of added data and freed blocks. Allocation failures show up as short
 * counts, false or null.
 */
#include "Runtime/File/MemoryFileData.h"

#include <cstring>
#include <limits>

namespace
{
    std::uint64_t Min(std::uint64_t a, std::uint64_t b) { return a < b ? a : b; }

    // position + size without wrapping; false when it would not fit.
    bool EndOf(std::uint64_t position, std::uint64_t size, std::uint64_t& end)
    {
        // The builtin returns true when the sum wraps, hence the negation. After a false result
        // end holds the wrapped sum, so callers test the result before they look at end.
        return !__builtin_add_overflow(position, size, &end);
    }

    // Half the range of size_t. Sizes up to this limit survive the cast to size_t, and a capacity
    // of at most half of it can be doubled without wrapping.
    const std::uint64_t kMaxAddressable = static_cast<std::uint64_t>(std::numeric_limits<size_t>::max() / 2);
}

// ---------------------------------------------------------------------------------------------
// SingleBlockMemoryFileData

SingleBlockMemoryFileData::SingleBlockMemoryFileData(MemLabelId label, void* buffer, std::uint64_t size, bool takeOwnership)
    : MemoryFileData(label), m_BufferLabel(label), m_Data(nullptr), m_Size(0), m_Capacity(0), m_Owned(true)
{
    // An empty object keeps m_Owned true with a null m_Data, so later writes treat it as an owned
    // buffer of capacity 0 and grow it.
    if (buffer != nullptr && size != 0)
    {
        m_Data = static_cast<std::uint8_t*>(buffer);
        m_Size = size;
        m_Capacity = size;
        m_Owned = takeOwnership;
    }
    else if (buffer == nullptr && size != 0)
    {
        // Only the capacity changes here; m_Size stays 0, so reserved bytes cannot be read before
        // they are written.
        Reserve(size);
    }
    else if (buffer != nullptr && takeOwnership)
    {
        // A buffer of size 0 is not kept in m_Data, so the destructor would never see it.
        // Ownership was handed over, so it is freed at once.
        FreeWithLabel(buffer, label);
    }
}

SingleBlockMemoryFileData::~SingleBlockMemoryFileData()
{
    if (m_Owned && m_Data != nullptr)
        FreeWithLabel(m_Data, m_BufferLabel);
}

bool SingleBlockMemoryFileData::OwnsBuffer()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Owned;
}

// Must be called with the mutex held, or from the constructor. On failure the old buffer, size and
// capacity stay as they were.
bool SingleBlockMemoryFileData::Reserve(std::uint64_t capacity)
{
    if (capacity <= m_Capacity && m_Owned)
        return true;
    if (capacity > kMaxAddressable)
        return false;
    // A caller's buffer can get here with a request below its capacity, since it is copied
    // whatever the size. The new block then keeps the old capacity: a request for 50 on a buffer
    // of 100 allocates 100, so the m_Size bytes copied below fit.
    if (capacity < m_Capacity)
        capacity = m_Capacity;
    std::uint8_t* block;
    if (m_Owned)
    {
        block = static_cast<std::uint8_t*>(ReallocWithLabel(m_Data, static_cast<size_t>(capacity), kDefaultMemoryAlignment, m_BufferLabel, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    }
    else
    {
        block = static_cast<std::uint8_t*>(MallocWithLabel(static_cast<size_t>(capacity), kDefaultMemoryAlignment, m_BufferLabel, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
        if (block != nullptr && m_Size != 0)
            std::memcpy(block, m_Data, static_cast<size_t>(m_Size));
    }
    if (block == nullptr)
        return false;
    // The members change only after the allocation succeeded. In the unowned case the caller's
    // buffer is simply let go, not freed.
    m_Data = block;
    m_Capacity = capacity;
    m_Owned = true;
    return true;
}

// Returns with the mutex held, even when outData is null, so each call needs its UnlockContents.
// The lock keeps Reserve from moving the buffer while the pointer is in use.
bool SingleBlockMemoryFileData::LockContents(void*& outData)
{
    m_Mutex.Lock();
    outData = m_Size != 0 ? m_Data : nullptr;
    return true;
}

void SingleBlockMemoryFileData::UnlockContents(void* data)
{
    m_Mutex.Unlock();
}

std::uint64_t SingleBlockMemoryFileData::Read(std::uint64_t position, std::uint64_t size, void* destination)
{
    Mutex::AutoLock lock(m_Mutex);
    if (position >= m_Size || size == 0)
        return 0;
    // The test above guarantees position < m_Size, so the subtraction cannot wrap. Reading 8 bytes
    // at 10 from 14 bytes gives 4.
    const std::uint64_t count = Min(size, m_Size - position);
    std::memcpy(destination, m_Data + position, static_cast<size_t>(count));
    return count;
}

std::uint64_t SingleBlockMemoryFileData::Write(std::uint64_t position, std::uint64_t size, const void* source)
{
    Mutex::AutoLock lock(m_Mutex);
    if (size == 0)
        return 0;
    std::uint64_t end;
    if (!EndOf(position, size, end))
        return 0;
    if (!m_Owned)
    {
        // A caller's buffer never grows: the write is clipped at its capacity.
        if (position >= m_Capacity)
            return 0;
        end = Min(end, m_Capacity);
    }
    else if (end > m_Capacity)
    {
        // Doubling keeps a run of small appends from reallocating each time. With a capacity of
        // 16, a write ending at 20 asks for 32 and one ending at 50 asks for 50. If the larger
        // request fails, the exact end is tried before giving up.
        const std::uint64_t doubled = m_Capacity > kMaxAddressable / 2 ? kMaxAddressable : m_Capacity * 2;
        if (!Reserve(end > doubled ? end : doubled) && !Reserve(end))
            return 0;
    }
    // A write past the end leaves a gap of zeros, not old memory.
    if (position > m_Size)
        std::memset(m_Data + m_Size, 0, static_cast<size_t>(position - m_Size));
    // Taken from end, which may have been clipped above: a write of 10 at 95 into a caller's
    // buffer of 100 has end 100 and stores 5.
    const std::uint64_t count = end - position;
    std::memcpy(m_Data + position, source, static_cast<size_t>(count));
    if (end > m_Size)
        m_Size = end;
    return count;
}

void SingleBlockMemoryFileData::SetLength(std::uint64_t size)
{
    Mutex::AutoLock lock(m_Mutex);
    // A caller's buffer goes through Reserve even to shrink, so after a successful call the data
    // is owned. When memory runs out the length is left unchanged.
    if ((size > m_Capacity || !m_Owned) && !Reserve(size))
        return;
    // Owned memory past m_Size may hold bytes from before an earlier shrink, so the new range is
    // cleared.
    if (size > m_Size)
        std::memset(m_Data + m_Size, 0, static_cast<size_t>(size - m_Size));
    m_Size = size;
}

std::uint64_t SingleBlockMemoryFileData::GetSize()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Size;
}

MemoryFileData* SingleBlockMemoryFileData::Clone()
{
    Mutex::AutoLock lock(m_Mutex);
    // With a null buffer the constructor only reserves m_Size bytes. The copy's size is set below
    // once its bytes are in place, so a failed reservation leaves an empty clone.
    SingleBlockMemoryFileData* copy = NewSharedObject<SingleBlockMemoryFileData>(kMemFile, nullptr, m_Size, false);
    if (m_Size != 0 && copy->m_Data != nullptr)
    {
        std::memcpy(copy->m_Data, m_Data, static_cast<size_t>(m_Size));
        copy->m_Size = m_Size;
    }
    return copy;
}

// ---------------------------------------------------------------------------------------------
// MultiBlocksMemoryFileData

MultiBlocksMemoryFileData::MultiBlocksMemoryFileData(MemLabelId label, std::uint64_t blockSize)
    : MemoryFileData(label), m_BlockLabel(label), m_BlockSize(blockSize != 0 ? blockSize : static_cast<std::uint64_t>(kDefaultBlockSize)),
    m_Blocks(nullptr), m_BlockCount(0), m_BlockCapacity(0), m_Size(0)
{
    // The list holds pointers only, and blocks are allocated when first needed. If this fails the
    // capacity stays 0 and EnsureBlockCount tries again later.
    m_Blocks = static_cast<std::uint8_t**>(MallocWithLabel(64 * sizeof(std::uint8_t*), kDefaultMemoryAlignment, GetMemoryLabel(), kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (m_Blocks != nullptr)
        m_BlockCapacity = 64;
}

MultiBlocksMemoryFileData::~MultiBlocksMemoryFileData()
{
    // Entries below m_BlockCount are either a live block or null for a hole, and FreeBlock skips
    // null.
    for (size_t i = 0; i < m_BlockCount; ++i)
        FreeBlock(m_Blocks[i]);
    if (m_Blocks != nullptr)
        FreeWithLabel(m_Blocks, GetMemoryLabel());
}

std::uint8_t* MultiBlocksMemoryFileData::AllocateBlock()
{
    std::uint8_t* block = static_cast<std::uint8_t*>(MallocWithLabel(static_cast<size_t>(m_BlockSize), 16, m_BlockLabel, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    // A block is written in part; the rest must read as zeros like a hole.
    if (block != nullptr)
        std::memset(block, 0, static_cast<size_t>(m_BlockSize));
    return block;
}

void MultiBlocksMemoryFileData::FreeBlock(std::uint8_t* block)
{
    if (block != nullptr)
        FreeWithLabel(block, m_BlockLabel);
}

// Makes entries, not blocks: the new ones are holes. Must be called with the mutex held, or on an
// object no other thread can reach yet.
bool MultiBlocksMemoryFileData::EnsureBlockCount(std::uint64_t count)
{
    if (count <= m_BlockCount)
        return true;
    // Bounds the count so that neither the doubling nor the multiplication by the pointer size
    // below can wrap.
    if (count > kMaxAddressable / sizeof(std::uint8_t*))
        return false;
    if (count > m_BlockCapacity)
    {
        std::uint64_t capacity = m_BlockCapacity * 2;
        if (capacity < count)
            capacity = count;
        std::uint8_t** blocks = static_cast<std::uint8_t**>(ReallocWithLabel(m_Blocks, static_cast<size_t>(capacity * sizeof(std::uint8_t*)), kDefaultMemoryAlignment, GetMemoryLabel(), kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
        if (blocks == nullptr)
            return false;
        m_Blocks = blocks;
        m_BlockCapacity = static_cast<size_t>(capacity);
    }
    // Entries past m_BlockCount are not only new memory: SetLength lowers the count and leaves
    // freed pointers behind in the list. Clearing them here keeps those from being used again.
    for (size_t i = m_BlockCount; i < count; ++i)
        m_Blocks[i] = nullptr;
    m_BlockCount = static_cast<size_t>(count);
    return true;
}

bool MultiBlocksMemoryFileData::LockContents(void*& outData)
{
    m_Mutex.Lock();
    outData = nullptr;
    if (m_Size == 0)
        return true;
    // The content fits in block 0, so its address is handed out without a copy. Bytes written
    // through the pointer change the file itself, unlike those written to the copy made below.
    if (m_Size <= m_BlockSize)
    {
        // Block 0 may be a hole, for instance after SetLength(100) on empty data. It is given
        // real, zeroed memory so that the caller has something to point at.
        if (m_BlockCount != 0 && m_Blocks[0] == nullptr)
            m_Blocks[0] = AllocateBlock();
        outData = m_BlockCount != 0 ? m_Blocks[0] : nullptr;
        return true;
    }
    if (m_Size > kMaxAddressable)
        return true;
    std::uint8_t* copy = static_cast<std::uint8_t*>(MallocWithLabel(static_cast<size_t>(m_Size), 16, m_BlockLabel, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    // The result is still true and the mutex still held, with outData null, so the caller must
    // unlock here as well.
    if (copy == nullptr)
        return true;
    for (std::uint64_t done = 0; done < m_Size;)
    {
        // done grows by whole blocks until the last step, so each copy starts at the beginning of
        // a block and no offset is needed.
        const std::uint64_t index = done / m_BlockSize;
        const std::uint64_t count = Min(m_BlockSize, m_Size - done);
        if (index < m_BlockCount && m_Blocks[index] != nullptr)
            std::memcpy(copy + done, m_Blocks[index], static_cast<size_t>(count));
        else
            std::memset(copy + done, 0, static_cast<size_t>(count));
        done += count;
    }
    outData = copy;
    return true;
}

void MultiBlocksMemoryFileData::UnlockContents(void* data)
{
    // A pointer other than block 0 must be the copy made by LockContents. The comparison is
    // reliable because the mutex, held since then, keeps the list from changing. It is released
    // last for that reason.
    if (data != nullptr && (m_BlockCount == 0 || data != m_Blocks[0]))
        FreeWithLabel(data, m_BlockLabel);
    m_Mutex.Unlock();
}

std::uint64_t MultiBlocksMemoryFileData::Read(std::uint64_t position, std::uint64_t size, void* destination)
{
    Mutex::AutoLock lock(m_Mutex);
    std::uint64_t end;
    // Covers both a wrapped sum and a range past the end. A position equal to m_Size leaves size
    // 0, so the loop does not run.
    if (!EndOf(position, size, end) || end > m_Size)
    {
        if (position > m_Size)
            return 0;
        size = m_Size - position;
    }
    std::uint8_t* out = static_cast<std::uint8_t*>(destination);
    std::uint64_t done = 0;
    while (done < size)
    {
        // Each turn stops at a block edge. With blocks of 8192, 10000 bytes at 8000 are handled as
        // 192, 8192 and 1616.
        const std::uint64_t at = position + done;
        const std::uint64_t index = at / m_BlockSize;
        const std::uint64_t offset = at % m_BlockSize;
        const std::uint64_t count = Min(m_BlockSize - offset, size - done);
        if (index < m_BlockCount && m_Blocks[index] != nullptr)
            std::memcpy(out + done, m_Blocks[index] + offset, static_cast<size_t>(count));
        else
            std::memset(out + done, 0, static_cast<size_t>(count));
        done += count;
    }
    return done;
}

std::uint64_t MultiBlocksMemoryFileData::Write(std::uint64_t position, std::uint64_t size, const void* source)
{
    Mutex::AutoLock lock(m_Mutex);
    if (size == 0)
        return 0;
    std::uint64_t end;
    // The list is sized before any byte is copied, so the indexes in the loop are in range. When
    // end falls on a block edge this gives one entry more than needed, but that entry is a hole
    // and takes no block memory.
    if (!EndOf(position, size, end) || !EnsureBlockCount(end / m_BlockSize + 1))
        return 0;
    const std::uint8_t* in = static_cast<const std::uint8_t*>(source);
    std::uint64_t done = 0;
    while (done < size)
    {
        const std::uint64_t at = position + done;
        const std::uint64_t index = at / m_BlockSize;
        const std::uint64_t offset = at % m_BlockSize;
        const std::uint64_t count = Min(m_BlockSize - offset, size - done);
        if (m_Blocks[index] == nullptr)
        {
            m_Blocks[index] = AllocateBlock();
            // Out of memory in the middle of a write: the bytes already stored stay, and the
            // caller learns of it from the smaller count.
            if (m_Blocks[index] == nullptr)
                break;
        }
        std::memcpy(m_Blocks[index] + offset, in + done, static_cast<size_t>(count));
        done += count;
    }
    if (position + done > m_Size)
        m_Size = position + done;
    return done;
}

void MultiBlocksMemoryFileData::SetLength(std::uint64_t size)
{
    Mutex::AutoLock lock(m_Mutex);
    // The same rule as in Write, so the block containing position size is kept even when size
    // falls on a block edge.
    const std::uint64_t count = size / m_BlockSize + 1;
    if (count < m_BlockCount)
    {
        for (size_t i = static_cast<size_t>(count); i < m_BlockCount; ++i)
            FreeBlock(m_Blocks[i]);
        m_BlockCount = static_cast<size_t>(count);
    }
    else if (!EnsureBlockCount(count))
    {
        return;
    }
    if (size < m_Size)
    {
        // With blocks of 4096, a new size of 2 clears 4094 bytes of block 0, and a new size of
        // 4096 clears the whole of block 1 if it exists. Growing clears nothing itself and relies
        // on this.
        const std::uint64_t index = size / m_BlockSize;
        const std::uint64_t offset = size % m_BlockSize;
        if (index < m_BlockCount && m_Blocks[index] != nullptr)
            std::memset(m_Blocks[index] + offset, 0, static_cast<size_t>(m_BlockSize - offset));
    }
    m_Size = size;
}

std::uint64_t MultiBlocksMemoryFileData::GetSize()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Size;
}

size_t MultiBlocksMemoryFileData::GetAllocatedBlockCount()
{
    Mutex::AutoLock lock(m_Mutex);
    size_t count = 0;
    for (size_t i = 0; i < m_BlockCount; ++i)
        if (m_Blocks[i] != nullptr)
            ++count;
    return count;
}

MemoryFileData* MultiBlocksMemoryFileData::Clone()
{
    Mutex::AutoLock lock(m_Mutex);
    MultiBlocksMemoryFileData* copy = NewSharedObject<MultiBlocksMemoryFileData>(kMemFile, m_BlockSize);
    // Blocks are freed with m_BlockLabel, so the copy takes over the label its blocks are
    // allocated with below.
    copy->m_BlockLabel = m_BlockLabel;
    // Called without the copy's own mutex, which is fine since no other thread has seen the copy
    // yet. If the list cannot grow, the copy stays empty with size 0.
    if (copy->EnsureBlockCount(m_BlockCount))
    {
        for (size_t i = 0; i < m_BlockCount; ++i)
        {
            if (m_Blocks[i] == nullptr)
                continue;
            copy->m_Blocks[i] = static_cast<std::uint8_t*>(MallocWithLabel(static_cast<size_t>(m_BlockSize), 16, m_BlockLabel, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
            if (copy->m_Blocks[i] != nullptr)
                std::memcpy(copy->m_Blocks[i], m_Blocks[i], static_cast<size_t>(m_BlockSize));
        }
        copy->m_Size = m_Size;
    }
    return copy;
}

// ---------------------------------------------------------------------------------------------
// RingBufferMemoryFileData

RingBufferMemoryFileData::RingBufferMemoryFileData(MemLabelId label)
    : MemoryFileData(label), m_BlockLabel(label), m_AllocatedBlocks(0), m_BlockSize(kBlockSize), m_MaximumBlocks(kDefaultMaximumBlocks),
    m_WriteOffset(0), m_CurrentBlock(nullptr), m_Start(0), m_Available(0), m_Queue(label), m_Pool(label),
    m_GrowPastMaximum(true), m_Finished(false), m_Blocking(false)
{
    m_Queue.reserve(kDefaultMaximumBlocks);
    m_Pool.reserve(kDefaultMaximumBlocks);
}

RingBufferMemoryFileData::~RingBufferMemoryFileData()
{
    m_BlockFreed.Signal();
    m_DataAdded.Signal();
    // Outside a running call a block is in one place only, as current block, in the queue or in
    // the pool, so these three steps free each block once.
    if (m_CurrentBlock != nullptr)
        FreeWithLabel(m_CurrentBlock, m_BlockLabel);
    for (size_t i = 0; i < m_Queue.size(); ++i)
        FreeWithLabel(m_Queue[i], m_BlockLabel);
    for (size_t i = 0; i < m_Pool.size(); ++i)
        FreeWithLabel(m_Pool[i], m_BlockLabel);
}

// Takes a pooled block first, then allocates if the limit permits, then waits if blocking is on.
// Null means that no block can be had now.
std::uint8_t* RingBufferMemoryFileData::GetFreeBlock()
{
    Mutex::AutoLock lock(m_PoolMutex);
    if (m_Pool.empty())
    {
        if (m_GrowPastMaximum.load() || m_AllocatedBlocks < m_MaximumBlocks)
        {
            std::uint8_t* block = static_cast<std::uint8_t*>(MallocWithLabel(m_BlockSize, kDefaultMemoryAlignment, m_BlockLabel, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
            if (block != nullptr)
                ++m_AllocatedBlocks;
            return block;
        }
        if (!m_Blocking.load())
            return nullptr;
        while (m_Pool.empty())
        {
            // The pool mutex is released during the wait, or DiscardBefore could not put a block
            // back. It is taken again before the pool is looked at and before returning, because
            // the AutoLock unlocks it at the end.
            m_PoolMutex.Unlock();
            m_BlockFreed.WaitForSignal();
            m_PoolMutex.Lock();
            // A wake-up does not prove that a block is there, so the pool is checked again. With
            // blocking turned off an empty pool ends the wait, but a block that did arrive is
            // still used.
            if (m_Pool.empty() && !m_Blocking.load())
                return nullptr;
        }
    }
    std::uint8_t* block = m_Pool.back();
    m_Pool.pop_back();
    return block;
}

// m_CurrentBlock and m_WriteOffset are used without a lock, so only one thread may write. Of 40000
// bytes, 32768 are queued and 7232 stay in the current block, unseen by readers until it fills or
// FinishWriting queues it.
std::uint64_t RingBufferMemoryFileData::Write(std::uint64_t position, std::uint64_t size, const void* source)
{
    if (m_Finished.load() || size == 0)
        return 0;
    const std::uint8_t* in = static_cast<const std::uint8_t*>(source);
    std::uint64_t done = 0;
    while (done < size)
    {
        if (m_CurrentBlock == nullptr)
        {
            m_CurrentBlock = GetFreeBlock();
            m_WriteOffset = 0;
            if (m_CurrentBlock == nullptr)
                break;
        }
        const std::uint64_t chunk = Min(m_BlockSize - m_WriteOffset, size - done);
        std::memcpy(m_CurrentBlock + m_WriteOffset, in + done, static_cast<size_t>(chunk));
        m_WriteOffset += static_cast<std::uint32_t>(chunk);
        done += chunk;
        if (m_WriteOffset == m_BlockSize)
        {
            {
                // The block and its byte count are published under one lock, so a reader never
                // sees one without the other.
                Mutex::AutoLock lock(m_QueueMutex);
                m_Queue.push_back(m_CurrentBlock);
                m_Available += m_BlockSize;
            }
            // The block now belongs to the queue. Dropping the pointer makes the next turn fetch
            // another, so queued bytes are not overwritten.
            m_CurrentBlock = nullptr;
            m_WriteOffset = 0;
            m_DataAdded.Signal();
        }
    }
    return done;
}

std::uint64_t RingBufferMemoryFileData::Read(std::uint64_t position, std::uint64_t size, void* destination)
{
    std::uint8_t* out = static_cast<std::uint8_t*>(destination);
    std::uint64_t copied = 0;
    while (copied < size)
    {
        std::uint8_t* block = nullptr;
        std::uint64_t offset = 0;
        std::uint64_t count = 0;
        bool finished = false;
        {
            Mutex::AutoLock lock(m_QueueMutex);
            const std::uint64_t at = position + copied;
            // These bytes were already discarded and cannot come back, so waiting would be
            // pointless.
            if (at < m_Start)
                return copied;
            // Positions count from the start of the stream while the queue begins at m_Start. With
            // m_Start at 32768, position 40000 is block 0, offset 7232.
            const std::uint64_t index = (at - m_Start) / m_BlockSize;
            offset = (at - m_Start) % m_BlockSize;
            // The last queued block may be only partly filled, so the end comes from the byte
            // count and not from the number of blocks.
            const std::uint64_t end = m_Start + m_Available;
            if (index < m_Queue.size() && at < end)
            {
                block = m_Queue[static_cast<size_t>(index)];
                count = Min(Min(m_BlockSize - offset, end - at), size - copied);
            }
            // Read under the same lock and at the same moment as the queue. FinishWriting queues
            // the last block before it sets the flag, so true with no block found means that
            // nothing is left.
            finished = m_Finished.load();
        }
        if (block != nullptr)
        {
            // A queued block is never written again, so it is read outside the lock.
            std::memcpy(out + copied, block + offset, static_cast<size_t>(count));
            copied += count;
            continue;
        }
        // Nothing more will come after the writer finished.
        if (finished || !m_Blocking.load())
            return copied;
        // Waits with no lock held, so the writer can queue a block. The loop then looks again from
        // the start, since a signal alone does not say that this position is ready.
        m_DataAdded.WaitForSignal();
    }
    return copied;
}

// Bytes in the writer's current block are not counted. Discarding a full block moves its size from
// m_Available to m_Start and leaves the sum as it was.
std::uint64_t RingBufferMemoryFileData::GetSize()
{
    Mutex::AutoLock lock(m_QueueMutex);
    return m_Start + m_Available;
}

void RingBufferMemoryFileData::DiscardBefore(std::uint64_t position)
{
    // Blocks are gathered here under the queue lock and handed to the pool under the pool lock, so
    // this method never holds both.
    dynamic_array<std::uint8_t*> freed(m_BlockLabel);
    {
        Mutex::AutoLock lock(m_QueueMutex);
        if (position < m_Start + m_BlockSize)
            return;
        size_t count = 0;
        // Stops at the first block that reaches past position. From m_Start 0, position 40000
        // frees one block and moves m_Start to 32768.
        while (count < m_Queue.size() && m_Start + m_BlockSize <= position)
        {
            freed.push_back(m_Queue[count]);
            ++count;
            m_Start += m_BlockSize;
            m_Available -= Min(m_BlockSize, m_Available);
        }
        if (count != 0)
            m_Queue.erase(m_Queue.begin(), m_Queue.begin() + count);
    }
    if (freed.empty())
        return;
    {
        Mutex::AutoLock lock(m_PoolMutex);
        for (size_t i = 0; i < freed.size(); ++i)
            m_Pool.push_back(freed[i]);
    }
    // Signalled once the blocks are in the pool. One signal is enough for several blocks, since
    // the writer empties the pool before it waits again.
    m_BlockFreed.Signal();
}

// Touches the writer's own block and offset, so it belongs on the writing thread, after its last
// Write.
void RingBufferMemoryFileData::FinishWriting()
{
    if (m_CurrentBlock != nullptr)
    {
        Mutex::AutoLock lock(m_QueueMutex);
        if (m_WriteOffset != 0)
        {
            m_Queue.push_back(m_CurrentBlock);
            // Only the bytes written count: after 40000 bytes this adds 7232, and Read stops there
            // instead of at the block's end.
            m_Available += m_WriteOffset;
        }
        else
        {
            Mutex::AutoLock poolLock(m_PoolMutex);
            m_Pool.push_back(m_CurrentBlock);
        }
        m_CurrentBlock = nullptr;
        m_WriteOffset = 0;
    }
    {
        Mutex::AutoLock lock(m_QueueMutex);
        m_Finished.store(true);
    }
    m_DataAdded.Signal();
}

void RingBufferMemoryFileData::SetMaximumBlocks(std::uint32_t count)
{
    // The limit is compared with all blocks ever allocated, because used blocks return to the pool
    // and are not freed before the destructor.
    Mutex::AutoLock lock(m_PoolMutex);
    if (count > m_MaximumBlocks)
        m_MaximumBlocks = count;
}

void RingBufferMemoryFileData::SetGrowPastMaximum(bool grow)
{
    m_GrowPastMaximum.store(grow);
}

void RingBufferMemoryFileData::SetBlocking(bool blocking)
{
    // The flag changes before the signals. A waiter woken first would still see blocking on and go
    // back to sleep.
    m_Blocking.store(blocking);
    if (!blocking)
    {
        m_BlockFreed.Signal();
        m_DataAdded.Signal();
    }
}

std::uint32_t RingBufferMemoryFileData::GetAllocatedBlockCount()
{
    Mutex::AutoLock lock(m_PoolMutex);
    return m_AllocatedBlocks;
}
