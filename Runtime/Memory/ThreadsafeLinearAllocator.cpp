/*
 * Serves temporary allocations from a small set of fixed-size blocks by bumping an atomic word per
 * block that holds the live count and the used bytes together, so a block is reused as a whole
 * once nothing lives in it. Where blocks are large enough, each thread carves small requests from
 * a chunk of its own and touches the shared block word only when it claims a chunk or lets one go.
 * Requests that no block can take go to the kMemTempOverflow label. A header before each
 * allocation records its origin, and Deallocate follows it back to the chunk, the block or the
 * overflow allocator. FrameMaintenance moves through a ring of frame slots and warns about
 * allocations still alive when their slot comes round again.
 */
#include "Runtime/Memory/ThreadsafeLinearAllocator.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

thread_local constinit ThreadsafeLinearAllocator::ChunkCursor linearchunks::t_Cursors[linearchunks::kCursorSlots] = {};

namespace
{
    // Layout of the information word in front of an allocation: block index in bits 0 to 7,
    // overflow flag in bit 8, distance in bits 9 to 31, tag in bits 32 to 59, frame slot from bit
    // 60. The fields adjoin (9 + 23 = 32, 32 + 28 = 60), so widening one means moving the next.
    const uint64_t kOverflowFlag = 1ull << 8;
    const int kDistanceShift = 9;
    const uint64_t kDistanceMask = (1ull << 23) - 1;
    const int kTagShift = 32;
    const uint64_t kTagMask = 0xFFFFFFFull;
    const int kFrameSlotShift = 60;
    using linearchunks::kChunkFlag;
    using linearchunks::kBias;
    using linearchunks::LiveOf;
    using linearchunks::t_Cursors;
    thread_local constinit bool t_CursorsClosed = false; // the thread is ending

    // The allocators that serve chunks, so that a thread ending after an allocator is gone does
    // not touch its blocks.
    struct ChunkAllocatorEntry
    {
        // The address alone does not identify an allocator, since a later one may be built at the
        // same place; the serial tells them apart.
        const ThreadsafeLinearAllocator* allocator;
        uint64_t serial;
    };
    const int kChunkAllocatorSlots = 64;
    std::mutex s_ChunkAllocatorsMutex;
    ChunkAllocatorEntry s_ChunkAllocators[kChunkAllocatorSlots];
    std::atomic<uint64_t> s_NextSerial(1);

    // Callers hold s_ChunkAllocatorsMutex and keep it while they act on the answer; otherwise the
    // allocator could be destroyed in between.
    bool IsChunkAllocatorAlive(const ThreadsafeLinearAllocator* allocator, uint64_t serial)
    {
        for (const ChunkAllocatorEntry& entry : s_ChunkAllocators)
        {
            if (entry.allocator == allocator && entry.serial == serial)
                return true;
        }
        return false;
    }

    const char* const kLeakWarning =
        "Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak";
    const char* const kLeakDebugHint =
        "To Debug, enable the define: TLA_DEBUG_STACK_LEAK in ThreadsafeLinearAllocator. This will output the callstacks of the leaked allocations";
    const char* const kRemainingAllocations =
        "Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance";
}

ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(int blockSize, int maxBlockCount, bool reportLeaks, const char* name)
    : BaseAllocator(name)
    , m_Blocks(nullptr)
    , m_CurrentBlock(-1)
    , m_BlockCount(0)
    , m_OverflowCount(0)
    , m_BlockSize(blockSize > 0 ? blockSize : 0)
    , m_MaxBlockCount(maxBlockCount)
    , m_FrameSlot(0)
    , m_ReportLeaks(reportLeaks)
    , m_ChunkSize(0)
    , m_Serial(s_NextSerial.fetch_add(1, std::memory_order_relaxed))
{
    // The block index has 8 bits in the information word.
    if (m_MaxBlockCount > 256)
        m_MaxBlockCount = 256;
    if (m_MaxBlockCount < 0)
        m_MaxBlockCount = 0;
    // The inner loop runs up to and including kSlotCount because the last row belongs to the
    // threads that share one index.
    for (int i = 0; i < kFrameSlotCount; ++i)
    {
        m_FrameBaseline[i].store(0, std::memory_order_relaxed);
        for (int t = 0; t <= threadslots::kSlotCount; ++t)
            m_FrameCounters[t].live[i].store(0, std::memory_order_relaxed);
    }

    if (m_MaxBlockCount > 0)
    {
        m_Blocks = (Block*)malloc(sizeof(Block) * (size_t)m_MaxBlockCount);
        if (m_Blocks == nullptr)
        {
            // With no block table the current index stays at -1, and requests are served by the
            // overflow allocator.
            m_MaxBlockCount = 0;
        }
        else
        {
            for (int i = 0; i < m_MaxBlockCount; ++i)
            {
                m_Blocks[i].memory = nullptr;
                // The array comes from malloc, so each atomic has to be constructed in place
                // before its first use.
                new (&m_Blocks[i].state) std::atomic<uint64_t>(0);
            }
        }
    }

    // The first block exists from the start, so that the first requests do not overflow.
    if (m_MaxBlockCount > 0 && m_BlockSize > 0)
    {
        m_Blocks[0].memory = (char*)malloc((size_t)m_BlockSize);
        if (m_Blocks[0].memory != nullptr)
        {
            m_BlockCount.store(1, std::memory_order_release);
            m_CurrentBlock.store(0, std::memory_order_release);
        }
    }

    // Chunks pay off only where a block holds many of them; their claims split the block into
    // whole chunks (of a power-of-two size) so that an allocation finds its chunk's start from
    // its block.
    int chunkSize = m_BlockSize / 16 < kLargestChunkSize ? m_BlockSize / 16 : (int)kLargestChunkSize;
    // A 256 KiB block gives 16 KiB chunks, if kLargestChunkSize allows that much. The block must
    // be an exact multiple of the chunk, so that a claim rounded up to whole chunks can still end
    // exactly at the block's end.
    if (m_BlockSize >= kMinChunkedBlockSize && (chunkSize & (chunkSize - 1)) == 0 && m_BlockSize % chunkSize == 0)
    {
        std::lock_guard<std::mutex> lock(s_ChunkAllocatorsMutex);
        // Chunks are used only if an entry is free. With all 64 taken, m_ChunkSize stays 0 and the
        // allocator works by claims straight from its blocks.
        for (ChunkAllocatorEntry& entry : s_ChunkAllocators)
        {
            if (entry.allocator == nullptr)
            {
                entry.allocator = this;
                entry.serial = m_Serial;
                m_ChunkSize = chunkSize;
                break;
            }
        }
    }
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    if (m_ChunkSize != 0)
    {
        // The entry goes before the blocks are freed. A thread ending at the same time either
        // retires its chunk first, under this mutex, or no longer finds the allocator and leaves
        // the chunk's memory alone.
        std::lock_guard<std::mutex> lock(s_ChunkAllocatorsMutex);
        for (ChunkAllocatorEntry& entry : s_ChunkAllocators)
        {
            if (entry.allocator == this && entry.serial == m_Serial)
                entry = ChunkAllocatorEntry{};
        }
    }
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
        free(m_Blocks[i].memory);
    free(m_Blocks);
}

uint32_t ThreadsafeLinearAllocator::GetBlockUsedBytes(int index) const
{
    return UsedBytes(m_Blocks[index].state.load(std::memory_order_acquire));
}

int ThreadsafeLinearAllocator::GetBlockLiveCount(int index) const
{
    return (int)LiveCount(m_Blocks[index].state.load(std::memory_order_acquire));
}

void* ThreadsafeLinearAllocator::AllocateOverflow(size_t total, size_t size, size_t alignment)
{
    // Raised before the pointer exists, because Deallocate reads the header of a pointer outside
    // the blocks only while this count is above zero.
    m_OverflowCount.fetch_add(1, std::memory_order_acq_rel);
    char* region = (char*)MallocWithLabel(total, 16, kMemTempOverflow, kAllocateOptionNone, __FILE__, __LINE__);
    if (region == nullptr)
    {
        // Nothing was handed out, so nothing will lower the count again.
        m_OverflowCount.fetch_sub(1, std::memory_order_acq_rel);
        return nullptr;
    }
    int slot = m_FrameSlot.load(std::memory_order_acquire);
    void* user = PlaceAllocation(region, size, alignment, kOverflowFlag, slot);
    CountFrameAllocation(slot, 1);
    return user;
}

// A single row can be negative, as a thread may free what another allocated: 3 allocations on one
// thread and 2 frees on another give +3 and -2, and only the sum of 1 means anything. The rows are
// read one after another, so the total is not a snapshot while other threads run.
int64_t ThreadsafeLinearAllocator::SumFrameAllocations(int frameSlot) const
{
    int64_t total = 0;
    for (int i = 0; i <= threadslots::kSlotCount; ++i)
        total += m_FrameCounters[i].live[frameSlot & 3].load(std::memory_order_relaxed);
    return total;
}

// Counts relative to the baseline taken when the slot last became current, so leftovers from an
// earlier round are not included.
int ThreadsafeLinearAllocator::GetFrameAllocationCount(int slot) const
{
    return (int)(SumFrameAllocations(slot) - m_FrameBaseline[slot & 3].load(std::memory_order_acquire));
}

// Gives the calling thread's chunks back when it ends.
struct ChunkCursorsAtThreadExit
{
    bool touched = false;
    ~ChunkCursorsAtThreadExit()
    {
        // Held across RetireChunk, which may take m_Mutex in ReleaseFromBlock. The order is
        // therefore this mutex first, then m_Mutex; taking them the other way round elsewhere
        // could deadlock.
        std::lock_guard<std::mutex> lock(s_ChunkAllocatorsMutex);
        for (ThreadsafeLinearAllocator::ChunkCursor& cursor : t_Cursors)
        {
            if (cursor.chunk != nullptr && IsChunkAllocatorAlive(cursor.allocator, cursor.serial))
                const_cast<ThreadsafeLinearAllocator*>(cursor.allocator)->RetireChunk(cursor);
            cursor = ThreadsafeLinearAllocator::ChunkCursor{};
        }
        // Destructors that run later on this thread may still allocate. With this set they get no
        // cursor, whose chunk nobody would retire any more.
        t_CursorsClosed = true;
    }
};
static thread_local ChunkCursorsAtThreadExit t_CursorsAtThreadExit;

void* ThreadsafeLinearAllocator::AllocateInNewChunk(size_t size, size_t alignment, size_t total)
{
    ChunkCursor* cursor = FindCursor();
    if (cursor == nullptr && !t_CursorsClosed)
    {
        std::lock_guard<std::mutex> lock(s_ChunkAllocatorsMutex);
        for (ChunkCursor& candidate : t_Cursors)
        {
            // A slot is free when unused or when its allocator is gone (its blocks with it).
            if (candidate.allocator == nullptr || !IsChunkAllocatorAlive(candidate.allocator, candidate.serial))
            {
                candidate = ChunkCursor{this, m_Serial, nullptr, nullptr, nullptr, 0, 0};
                cursor = &candidate;
                // This write is what brings the thread_local object into being on this thread and
                // so registers its destructor; without a use here the chunks would not be given
                // back at thread end.
                t_CursorsAtThreadExit.touched = true;
                break;
            }
        }
    }

    int index;
    // The allocation made here carries no chunk flag, so its free lowers the block's live count
    // directly instead of looking for a count at the chunk's start.
    if (cursor == nullptr)
    {
        // No slot: a claim of whole chunks in the block, as for larger requests.
        return AllocateInBlock((uint32_t)m_ChunkSize, size, alignment, total);
    }

    // The old chunk's unused tail is given up. Its allocations live on, and the last of them to be
    // freed releases the block.
    if (cursor->chunk != nullptr)
        RetireChunk(*cursor);
    char* chunk = ClaimInBlock((uint32_t)m_ChunkSize, index);
    if (chunk == nullptr)
        return AllocateOverflow(total, size, alignment);
    // The chunk's live count sits in its first bytes, which is why allocations start
    // kChunkHeaderSize further on. The bias keeps frees by other threads from bringing it to zero
    // while this thread still holds the chunk.
    new (chunk) std::atomic<int64_t>(kBias);
    cursor->chunk = chunk;
    cursor->next = chunk + kChunkHeaderSize;
    cursor->end = chunk + m_ChunkSize;
    cursor->count = 0;
    cursor->block = index;
    char* region = (char*)BumpInChunk(*cursor, size, alignment); // a small request always fits
    int slot = m_FrameSlot.load(std::memory_order_acquire);
    void* user = PlaceAllocation(region, size, alignment, (uint64_t)index | kChunkFlag, slot);
    CountFrameAllocation(slot, 1);
    return user;
}

// Swaps the bias for the holder's own count in one atomic step. With count at 3 and one free by
// another thread, the header holds kBias - 1, and adding 3 - kBias leaves 2. Whoever brings the
// result to zero, this call or a later free, releases the chunk's single claim on the block. The
// chunk must not be read after the addition, since another thread may then free the last
// allocation and let the block be recycled.
void ThreadsafeLinearAllocator::RetireChunk(ChunkCursor& cursor)
{
    const int64_t change = cursor.count - kBias;
    const int64_t left = LiveOf(cursor.chunk).fetch_add(change, std::memory_order_acq_rel) + change;
    const int index = cursor.block;
    cursor.chunk = nullptr;
    cursor.next = cursor.end = nullptr;
    cursor.count = 0;
    if (left == 0)
        ReleaseFromBlock(index);
}

void ThreadsafeLinearAllocator::FreeInChunk(void* p, uint64_t info)
{
    const int index = (int)(info & 0xFF);
    char* memory = m_Blocks[index].memory;
    char* chunk = ChunkOf(memory, p);
    ChunkCursor* cursor = FindCursor();
    // For the chunk this thread holds, the free goes through its cursor; for other chunks it must
    // be atomic on the shared count in the chunk.
    if (cursor != nullptr && cursor->chunk == chunk)
    {
        FreeInHeldChunk(*cursor, chunk);
        return;
    }
    // A previous value of 1 means the chunk was already retired and this was its last allocation.
    if (LiveOf(chunk).fetch_sub(1, std::memory_order_acq_rel) == 1)
        ReleaseFromBlock(index);
}

// Only the chunk is let go. The cursor still belongs to this allocator, so the thread's next small
// request claims a new chunk into it.
void ThreadsafeLinearAllocator::ThreadCleanup()
{
    ChunkCursor* cursor = m_ChunkSize != 0 ? FindCursor() : nullptr;
    if (cursor != nullptr && cursor->chunk != nullptr)
        RetireChunk(*cursor);
}

void* ThreadsafeLinearAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment < kMinAlignment)
        alignment = kMinAlignment;
    // Room for the 16-byte header, up to alignment - 1 bytes of padding and the user bytes: size
    // 100 at alignment 64 gives 179 = 16 + 63 + 100.
    size_t total = size + alignment + 15;
    if (total < size)
        return nullptr; // the request wraps the address space

    if (m_ChunkSize != 0 && total <= (size_t)m_ChunkSize / 4)
    {
        if (void* user = TryAllocateInChunk(size, alignment))
            return user;
        return AllocateInNewChunk(size, alignment, total);
    }

    if (total >= (size_t)m_BlockSize)
        return AllocateOverflow(total, size, alignment);

    // With chunks, every claim is of whole chunks so that chunks start at whole multiples.
    uint32_t claim = (uint32_t)total;
    // With 16 KiB chunks a total of 20000 claims 32768 bytes. The result cannot exceed the block,
    // because total is below the block size and the block size is a multiple of the chunk size.
    if (m_ChunkSize != 0)
        claim = (uint32_t)((total + (size_t)m_ChunkSize - 1) / (size_t)m_ChunkSize * (size_t)m_ChunkSize);
    return AllocateInBlock(claim, size, alignment, total);
}

void* ThreadsafeLinearAllocator::AllocateInBlock(uint32_t claim, size_t size, size_t alignment, size_t total)
{
    int index;
    char* region = ClaimInBlock(claim, index);
    if (region == nullptr)
        return AllocateOverflow(total, size, alignment);
    int slot = m_FrameSlot.load(std::memory_order_acquire);
    void* user = PlaceAllocation(region, size, alignment, (uint64_t)index, slot);
    CountFrameAllocation(slot, 1);
    return user;
}

// Claims bytes and one live count in a single atomic addition, and returns null only when no block
// is current. The claim must not exceed m_BlockSize: no block could ever satisfy it, and the loop
// could go on recycling blocks without end.
char* ThreadsafeLinearAllocator::ClaimInBlock(uint32_t bytes, int& index)
{
    const uint64_t claim = kOneLive + bytes;
    for (;;)
    {
        index = m_CurrentBlock.load(std::memory_order_acquire);
        if (index == -1)
            return nullptr;

        Block& block = m_Blocks[index];
        // The live count rises together with the used bytes, so AcquireBlock's exchange to zero
        // fails once a claim is in. That also covers a thread whose index went stale after the
        // load above.
        uint64_t state = block.state.fetch_add(claim, std::memory_order_acq_rel) + claim;
        uint32_t used = UsedBytes(state);
        if (used <= (uint32_t)m_BlockSize)
            return block.memory + used - bytes;

        // The block is full: withdraw (its used bytes stay) and change blocks.
        block.state.fetch_sub(kOneLive, std::memory_order_acq_rel);
        bool overflow = false;
        {
            Mutex::AutoLock lock(m_Mutex);
            // Several threads can find the same block full. The first to get the lock changes it;
            // the others see a different index and simply try again.
            if (m_CurrentBlock.load(std::memory_order_acquire) == index)
            {
                AcquireBlock(index);
                int expected = index;
                // The index is unchanged only if AcquireBlock found nothing. From then on -1 sends
                // requests to the overflow allocator until ReleaseFromBlock brings back an empty
                // block.
                if (m_CurrentBlock.load(std::memory_order_acquire) == index)
                    overflow = m_CurrentBlock.compare_exchange_strong(expected, -1, std::memory_order_acq_rel);
            }
        }
        if (overflow)
            return nullptr;
    }
}

void ThreadsafeLinearAllocator::AcquireBlock(int observedIndex)
{
    // Called under m_Mutex. Leaves the current index unchanged when no block can be had.
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        if (i == observedIndex)
            continue;
        uint64_t state = m_Blocks[i].state.load(std::memory_order_acquire);
        if (LiveCount(state) != 0)
            continue;
        // Recycle only while nothing lives in it; a racing allocation makes this fail.
        if (!m_Blocks[i].state.compare_exchange_strong(state, 0, std::memory_order_acq_rel))
            continue;
        m_CurrentBlock.store(i, std::memory_order_release);
        return;
    }

    if (count < m_MaxBlockCount)
    {
        char* memory = (char*)malloc((size_t)m_BlockSize);
        if (memory != nullptr)
        {
            // Memory and state are written before the count is published. Readers load the count
            // with acquire and look only at indices below it, so they never meet a half-filled
            // entry.
            m_Blocks[count].memory = memory;
            m_Blocks[count].state.store(0, std::memory_order_release);
            m_BlockCount.store(count + 1, std::memory_order_release);
            m_CurrentBlock.store(count, std::memory_order_release);
        }
    }
}

void ThreadsafeLinearAllocator::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    // A pointer outside the blocks while no overflow allocation lives is refused before its
    // header is read: that header may not even be mapped (a stray or uninitialised pointer).
    uint64_t* header = (uint64_t*)p - 2;
    uint64_t info = InAnyBlock(p) || m_OverflowCount.load(std::memory_order_acquire) > 0 ? header[1] : 0;
    if (((info >> kTagShift) & kTagMask) != kLiveTag)
    {
        ErrorString("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!");
        return;
    }
    // The tag changes before the release below, since afterwards the memory may already belong to
    // another allocation. The later steps work from the local copy of the word for the same
    // reason.
    header[1] = (info & ~(kTagMask << kTagShift)) | ((uint64_t)kFreedTag << kTagShift);
    // The slot comes from the header, not from the current frame: an allocation made in slot 1 and
    // freed during slot 3 lowers the count of slot 1.
    CountFrameAllocation((int)(info >> kFrameSlotShift) & 3, -1);

    if (info & kOverflowFlag)
    {
        uint64_t distance = (info >> kDistanceShift) & kDistanceMask;
        // The overflow allocator needs the start of the region it returned, which lies distance
        // bytes before the user pointer.
        FreeWithLabel((char*)p - distance, kMemTempOverflow);
        m_OverflowCount.fetch_sub(1, std::memory_order_acq_rel);
        return;
    }

    if (info & kChunkFlag)
        FreeInChunk(p, info);
    else
        ReleaseFromBlock((int)(info & 0xFF));
}

void ThreadsafeLinearAllocator::ReleaseFromBlock(int index)
{
    Block& block = m_Blocks[index];
    uint64_t state = block.state.fetch_sub(kOneLive, std::memory_order_acq_rel) - kOneLive;
    // While another block is current, an emptied block is just left as it is; AcquireBlock finds
    // it by its zero live count when the current one fills up.
    if (LiveCount(state) != 0 || m_CurrentBlock.load(std::memory_order_acquire) != -1)
        return;

    // Every block was full; this one just became empty, so requests may use it again.
    Mutex::AutoLock lock(m_Mutex);
    // Checked again under the lock, as another thread may have restored a block in the meantime
    // and its choice must not be overwritten.
    if (m_CurrentBlock.load(std::memory_order_acquire) != -1)
        return;
    uint64_t expected = block.state.load(std::memory_order_acquire);
    if (LiveCount(expected) == 0 && block.state.compare_exchange_strong(expected, 0, std::memory_order_acq_rel))
        m_CurrentBlock.store(index, std::memory_order_release);
}

bool ThreadsafeLinearAllocator::TryDeallocate(void* p)
{
    Deallocate(p);
    return true;
}

void* ThreadsafeLinearAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    if (alignment < kMinAlignment)
        alignment = kMinAlignment;
    size_t oldSize = GetPtrSize(p);
    // A request that shrinks or keeps the size stays in place if the pointer is aligned enough,
    // and the recorded size is not lowered: going from 100 to 60 bytes leaves GetPtrSize at 100. A
    // size of 0 also returns p and frees nothing.
    if (oldSize >= size && ((uintptr_t)p & (alignment - 1)) == 0)
        return p;
    return MoveToNewBlock(p, oldSize, size, alignment);
}

bool ThreadsafeLinearAllocator::InAnyBlock(const void* p) const
{
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        const char* memory = m_Blocks[i].memory;
        if ((const char*)p >= memory && (const char*)p < memory + m_BlockSize)
            return true;
    }
    return false;
}

bool ThreadsafeLinearAllocator::Contains(const void* p) const
{
    if (InAnyBlock(p))
        return true;
    if (m_OverflowCount.load(std::memory_order_acquire) > 0)
    {
        BaseAllocator* overflow = GetMemoryManager().GetAllocator(kMemTempOverflow);
        return overflow != nullptr && overflow->Contains(p);
    }
    return false;
}

size_t ThreadsafeLinearAllocator::GetPtrSize(const void* p) const
{
    // The user size is the first of the two header words, 16 bytes before the pointer; the
    // information word is the second.
    return (size_t)((const uint64_t*)p)[-2];
}

size_t ThreadsafeLinearAllocator::GetAllocatedMemorySize() const
{
    size_t total = 0;
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        uint64_t state = m_Blocks[i].state.load(std::memory_order_acquire);
        // An emptied block keeps its used bytes until it is recycled, so it has to be skipped here
        // rather than counted.
        if (LiveCount(state) == 0)
            continue;
        uint32_t used = UsedBytes(state);
        // Withdrawn claims of a full block may have pushed the count past its end.
        total += used < (uint32_t)m_BlockSize ? used : (uint32_t)m_BlockSize;
    }
    return total;
}

size_t ThreadsafeLinearAllocator::GetReservedMemorySize() const
{
    return (size_t)m_BlockSize * (size_t)m_BlockCount.load(std::memory_order_acquire);
}

void ThreadsafeLinearAllocator::FrameMaintenance(bool cleanup)
{
    int next = (m_FrameSlot.load(std::memory_order_acquire) + 1) % kFrameSlotCount;
    int64_t now = SumFrameAllocations(next);
    // The slot about to be reused still counts what was allocated in its last round and not freed.
    // The baseline makes each leak count once: with 3 left over and a baseline of 0, old is 3 and
    // a warning follows; if the same 3 remain next time, 3 - 3 = 0 and it stays silent.
    int64_t old = now - m_FrameBaseline[next].exchange(now, std::memory_order_acq_rel);
    if (old > 0 && m_ReportLeaks)
    {
        LogString(kLeakWarning, 0, __FILE__, __LINE__, kLogModeWarningNoStackTrace);
        LogString(kLeakDebugHint, 0, __FILE__, __LINE__, kLogModeWarningNoStackTrace);
    }
    // Made current only after the baseline is taken, so that new allocations in this slot are not
    // mistaken for old ones.
    m_FrameSlot.store(next, std::memory_order_release);

    if (!cleanup)
        return;
    // Allocations still live in the blocks, counted exactly: a block's own live count also
    // holds chunks that threads keep with nothing in them.
    int64_t live = -(int64_t)m_OverflowCount.load(std::memory_order_acquire);
    // Overflow allocations are in the frame counters too, hence the negative start: 5 counted
    // allocations with 2 in overflow leave 3 in the blocks. Baselines play no part, so leaks
    // already reported count again.
    for (int i = 0; i < kFrameSlotCount; ++i)
        live += SumFrameAllocations(i);
    if (live > 0)
    {
        LogString(kRemainingAllocations, 0, __FILE__, __LINE__, kLogModeWarningNoStackTrace);
        LogString(kLeakDebugHint, 0, __FILE__, __LINE__, kLogModeWarningNoStackTrace);
    }
}
