/*
 * A two-level segregated-fit heap that lives inside memory the caller supplies: the control
 * structure comes first and the pool follows it. Free blocks sit in lists sorted by size class,
 * with two levels of bitmap marking the non-empty lists, so finding a block takes a fixed number
 * of steps. An allocation maps its size to a list, unlinks the head, splits off the excess and
 * marks the block used; a free merges with free physical neighbours before listing the result.
 * Blocks also form a physical chain through their sizes, which merging and CheckPool follow.
 * Nothing here locks, so callers must serialise use of a heap.
 */
#include "Runtime/Memory/Tlsf.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tlsf
{
namespace
{
    // A block: the previous physical block pointer (stored in the last word of the previous
    // block, valid only while that block is free), the size word, and the free-list links
    // (valid only while this block is free). The user data starts after the size word.
    struct BlockHeader
    {
        BlockHeader* prevPhysical;
        size_t size; // bit 0: this block is free; bit 1: the previous block is free
        BlockHeader* nextFree;
        BlockHeader* prevFree;
    };

    // Sizes are multiples of kAlignSize, which leaves the low bits of the size word free for these
    // flags. Read a size through GetSize, never from the raw word.
    const size_t kBlockFreeBit = 1;
    const size_t kBlockPrevFreeBit = 2;
    const size_t kBlockHeaderOverhead = sizeof(size_t);
    const size_t kBlockStartOffset = offsetof(BlockHeader, size) + sizeof(size_t);
    // The minimum leaves room inside a free block for its two links and, in its last word, the
    // prevPhysical of the block after it: three words, 24 bytes.
    const size_t kBlockSizeMin = sizeof(BlockHeader) - sizeof(BlockHeader*);
    const size_t kBlockSizeMax = (size_t)1 << kFirstLevelIndexMax;

    struct Control
    {
        BlockHeader blockNull; // every empty list points here
        uint32_t firstLevelBitmap;
        uint32_t secondLevelBitmap[kFirstLevelIndexCount];
        BlockHeader* blocks[kFirstLevelIndexCount][kSecondLevelIndexCount];
    };

    // CreateWithPool puts the pool straight after this struct, so its size fixes where the first
    // user pointer lies: 6536 + 8 = 6544 bytes from the heap's start, a multiple of 16.
    static_assert(sizeof(Control) == 6536, "control layout");
    static_assert(kBlockSizeMin == 24, "minimum block");

    inline int FindFirstSet(uint32_t word) { return word ? __builtin_ctz(word) : -1; }
    inline int FindLastSet(size_t size) { return size ? 63 - __builtin_clzll((unsigned long long)size) : -1; }

    inline size_t GetSize(const BlockHeader* b) { return b->size & ~(kBlockFreeBit | kBlockPrevFreeBit); }
    // Keeps both flag bits already in the word, so on fresh memory the caller has to clear or set
    // them itself.
    inline void SetSize(BlockHeader* b, size_t size) { b->size = size | (b->size & (kBlockFreeBit | kBlockPrevFreeBit)); }
    inline bool IsLast(const BlockHeader* b) { return GetSize(b) == 0; }
    inline bool IsFree(const BlockHeader* b) { return (b->size & kBlockFreeBit) != 0; }
    inline void SetFree(BlockHeader* b) { b->size |= kBlockFreeBit; }
    inline void SetUsed(BlockHeader* b) { b->size &= ~kBlockFreeBit; }
    inline bool IsPrevFree(const BlockHeader* b) { return (b->size & kBlockPrevFreeBit) != 0; }
    inline void SetPrevFree(BlockHeader* b) { b->size |= kBlockPrevFreeBit; }
    inline void SetPrevUsed(BlockHeader* b) { b->size &= ~kBlockPrevFreeBit; }

    inline BlockHeader* FromPtr(const void* p) { return (BlockHeader*)((uint8_t*)p - kBlockStartOffset); }
    inline void* ToPtr(const BlockHeader* b) { return (void*)((uint8_t*)b + kBlockStartOffset); }
    inline BlockHeader* OffsetToBlock(const void* p, ptrdiff_t offset) { return (BlockHeader*)((uint8_t*)p + offset); }

    // Steps back one word because the next header begins in this block's last word. With b at
    // 0x1000 and size 24, the data starts at 0x1010, the next header at 0x1020 and its data at
    // 0x1030, so a used block costs 8 bytes beyond its data.
    inline BlockHeader* Next(const BlockHeader* b)
    {
        return OffsetToBlock(ToPtr(b), (ptrdiff_t)(GetSize(b) - kBlockHeaderOverhead));
    }
    inline BlockHeader* LinkNext(BlockHeader* b)
    {
        BlockHeader* next = Next(b);
        next->prevPhysical = b;
        return next;
    }
    // Writes this block's address into the last word of its own data, so the block's contents must
    // no longer be needed. Does not list the block; that is BlockInsert's job.
    inline void MarkAsFree(BlockHeader* b)
    {
        BlockHeader* next = LinkNext(b);
        SetPrevFree(next);
        SetFree(b);
    }
    inline void MarkAsUsed(BlockHeader* b)
    {
        BlockHeader* next = Next(b);
        SetPrevUsed(next);
        SetUsed(b);
    }

    // Works for powers of two: 13 aligned to 8 gives (13 + 7) & ~7 = 16.
    inline size_t AlignUp(size_t x, size_t align) { return (x + (align - 1)) & ~(align - 1); }
    inline size_t AlignDown(size_t x, size_t align) { return x - (x & (align - 1)); }
    inline void* AlignPtr(const void* p, size_t align) { return (void*)AlignUp((uintptr_t)p, align); }

    // Rounds a request up to the alignment and the minimum block; 0 for a request too large.
    inline size_t AdjustRequestSize(size_t size, size_t align)
    {
        if (size == 0 || size > kBlockSizeMax)
            return 0;
        size_t aligned = AlignUp(size, align);
        if (aligned >= kBlockSizeMax)
            return 0;
        return aligned < kBlockSizeMin ? kBlockSizeMin : aligned;
    }

    // The list a block of this size is found in when the search rounds up to the next list,
    // so that any block of that list satisfies the request.
    inline void MappingSearch(size_t size, int* fl, int* sl)
    {
        if (size >= (size_t)kSmallBlockSize)
        {
            // Adds one list width less one. With 32 lists per power of two, 1000 becomes 1015 and
            // maps to the list for 1008 to 1023; without this it would map to 992 to 1007, whose
            // head might be too small. A size at a list's lower bound, such as 992, stays in its
            // own list.
            size_t round = ((size_t)1 << (FindLastSet(size) - kSecondLevelIndexCountLog2)) - 1;
            size += round;
        }
        MappingInsert(size, fl, sl);
    }

    // Looks first in the same first-level class at list sl or above, then takes the smallest
    // non-empty list of the next non-empty class. The indices are written back because
    // RemoveFreeBlock needs the list the block really came from.
    BlockHeader* SearchSuitableBlock(Control* control, int* fli, int* sli)
    {
        int fl = *fli;
        int sl = *sli;
        uint32_t slMap = control->secondLevelBitmap[fl] & (~0u << sl);
        if (slMap == 0)
        {
            // Shifting a 32-bit value by 32 is undefined, hence the test on fl + 1.
            uint32_t flMap = (fl + 1 < 32) ? (control->firstLevelBitmap & (~0u << (fl + 1))) : 0;
            if (flMap == 0)
                return nullptr;
            fl = FindFirstSet(flMap);
            *fli = fl;
            slMap = control->secondLevelBitmap[fl];
        }
        sl = FindFirstSet(slMap);
        *sli = sl;
        return control->blocks[fl][sl];
    }

    // fl and sl must name the list holding the block, or the head and bitmaps would not be
    // updated.
    void RemoveFreeBlock(Control* control, BlockHeader* block, int fl, int sl)
    {
        BlockHeader* prev = block->prevFree;
        BlockHeader* next = block->nextFree;
        // At either end of a list these writes land in blockNull, whose links are never read, so
        // no end-of-list test is needed.
        next->prevFree = prev;
        prev->nextFree = next;
        if (control->blocks[fl][sl] == block)
        {
            control->blocks[fl][sl] = next;
            if (next == &control->blockNull)
            {
                control->secondLevelBitmap[fl] &= ~(1u << sl);
                if (control->secondLevelBitmap[fl] == 0)
                    control->firstLevelBitmap &= ~(1u << fl);
            }
        }
    }

    // Pushes at the head, so the most recently freed block of a class is reused first.
    void InsertFreeBlock(Control* control, BlockHeader* block, int fl, int sl)
    {
        BlockHeader* current = control->blocks[fl][sl];
        block->nextFree = current;
        block->prevFree = &control->blockNull;
        current->prevFree = block;
        control->blocks[fl][sl] = block;
        control->firstLevelBitmap |= (1u << fl);
        control->secondLevelBitmap[fl] |= (1u << sl);
    }

    // Finds the list from the block's present size, so a block must be taken out before its size
    // changes.
    void BlockRemove(Control* control, BlockHeader* block)
    {
        int fl, sl;
        MappingInsert(GetSize(block), &fl, &sl);
        RemoveFreeBlock(control, block, fl, sl);
    }

    void BlockInsert(Control* control, BlockHeader* block)
    {
        int fl, sl;
        MappingInsert(GetSize(block), &fl, &sl);
        InsertFreeBlock(control, block, fl, sl);
    }

    // Requires a remainder of at least the minimum: splitting at 96 needs 96 + 32 = 128, which
    // leaves 128 - 104 = 24. A block of 120 is handed out whole.
    inline bool CanSplit(const BlockHeader* block, size_t size) { return GetSize(block) >= sizeof(BlockHeader) + size; }

    // Leaves the remainder marked free but in no list. Its size word lies in old user data and
    // SetSize keeps the stale flag bits there: MarkAsFree settles the free bit, and each caller
    // must settle the previous-free bit.
    BlockHeader* Split(BlockHeader* block, size_t size)
    {
        BlockHeader* remaining = OffsetToBlock(ToPtr(block), (ptrdiff_t)(size - kBlockHeaderOverhead));
        size_t remainSize = GetSize(block) - (size + kBlockHeaderOverhead);
        SetSize(remaining, remainSize);
        SetSize(block, size);
        MarkAsFree(remaining);
        return remaining;
    }

    // The absorbed block's size word becomes data, hence the added overhead: 24 and 40 join as 72.
    // Adding an aligned size leaves prev's flags alone, and LinkNext repoints the following block
    // at prev.
    BlockHeader* Absorb(BlockHeader* prev, BlockHeader* block)
    {
        prev->size += GetSize(block) + kBlockHeaderOverhead;
        LinkNext(prev);
        return prev;
    }

    BlockHeader* MergePrev(Control* control, BlockHeader* block)
    {
        if (IsPrevFree(block))
        {
            // prevPhysical may be read here because the flag was tested; behind a used block that
            // word is user data.
            BlockHeader* prev = block->prevPhysical;
            BlockRemove(control, prev);
            block = Absorb(prev, block);
        }
        return block;
    }

    BlockHeader* MergeNext(Control* control, BlockHeader* block)
    {
        BlockHeader* next = Next(block);
        if (IsFree(next))
        {
            BlockRemove(control, next);
            block = Absorb(block, next);
        }
        return block;
    }

    // The block is still flagged free here, so the remainder is linked and flagged to match;
    // MarkAsUsed in PrepareUsed then clears the remainder's previous-free bit. No merge is needed,
    // since a free block's next neighbour is in use.
    void TrimFree(Control* control, BlockHeader* block, size_t size)
    {
        if (CanSplit(block, size))
        {
            BlockHeader* remaining = Split(block, size);
            LinkNext(block);
            SetPrevFree(remaining);
            BlockInsert(control, remaining);
        }
    }

    // Unlike TrimFree, the block was in use, so its next neighbour may be free and must be merged
    // with the remainder to keep free blocks from touching.
    void TrimUsed(Control* control, BlockHeader* block, size_t size)
    {
        if (CanSplit(block, size))
        {
            BlockHeader* remaining = Split(block, size);
            SetPrevUsed(remaining);
            remaining = MergeNext(control, remaining);
            BlockInsert(control, remaining);
        }
    }

    BlockHeader* TrimFreeLeading(Control* control, BlockHeader* block, size_t size)
    {
        BlockHeader* remaining = block;
        if (CanSplit(block, size))
        {
            // Splitting one word short makes the remainder's data start exactly size bytes after
            // the block's: for 80, the leading block holds 72 and the remainder's data begins at
            // 72 - 8 + 16 = 80. The leading part is listed and the unlisted remainder returned.
            remaining = Split(block, size - kBlockHeaderOverhead);
            SetPrevFree(remaining);
            LinkNext(block);
            BlockInsert(control, block);
        }
        return remaining;
    }

    BlockHeader* LocateFree(Control* control, size_t size)
    {
        int fl = 0, sl = 0;
        BlockHeader* block = nullptr;
        if (size != 0)
        {
            MappingSearch(size, &fl, &sl);
            // Rounding up in MappingSearch can push a size just below the maximum past the last
            // first-level class, which would index outside the arrays.
            if (fl < kFirstLevelIndexCount)
                block = SearchSuitableBlock(control, &fl, &sl);
        }
        if (block != nullptr && block != &control->blockNull)
        {
            RemoveFreeBlock(control, block, fl, sl);
            return block;
        }
        return nullptr;
    }

    void* PrepareUsed(Control* control, BlockHeader* block, size_t size)
    {
        if (block == nullptr)
            return nullptr;
        TrimFree(control, block, size);
        MarkAsUsed(block);
        return ToPtr(block);
    }

    void ConstructControl(Control* control)
    {
        control->blockNull.nextFree = &control->blockNull;
        control->blockNull.prevFree = &control->blockNull;
        control->blockNull.prevPhysical = nullptr;
        control->blockNull.size = 0;
        control->firstLevelBitmap = 0;
        for (int i = 0; i < kFirstLevelIndexCount; ++i)
        {
            control->secondLevelBitmap[i] = 0;
            for (int j = 0; j < kSecondLevelIndexCount; ++j)
                control->blocks[i][j] = &control->blockNull;
        }
    }

    void AddPool(Control* control, void* memory, size_t bytes)
    {
        // The two reserved words are the first block's size word and that of the end marker. From
        // 1024 bytes, one block of 1008 results and the marker's size word fills bytes 1016 to
        // 1023.
        size_t poolBytes = AlignDown(bytes - 2 * kBlockHeaderOverhead, kAlignSize);
        // The first block's previous-block word lies outside the pool; it is never touched
        // because the block is flagged as having a used predecessor.
        BlockHeader* block = OffsetToBlock(memory, -(ptrdiff_t)kBlockHeaderOverhead);
        block->size = 0;
        SetSize(block, poolBytes);
        SetFree(block);
        SetPrevUsed(block);
        BlockInsert(control, block);

        // The end marker has size 0 and is flagged used, so MergeNext never runs past the pool and
        // physical walks stop here.
        BlockHeader* next = LinkNext(block);
        next->size = 0;
        SetUsed(next);
        SetPrevFree(next);
    }
}

size_t ControlSize() { return sizeof(Control); }
size_t PoolOverhead() { return 2 * kBlockHeaderOverhead; }
size_t BlockSizeMin() { return kBlockSizeMin; }
size_t MinimumHeapSize() { return sizeof(Control) + 2 * kBlockHeaderOverhead + kBlockSizeMin; }

// Small sizes share class 0 in lists of equal width; above that, each power of two is divided
// evenly. With 32 lists per class, 1000 has its top bit at 9, and 1000 >> 4 = 62, which without
// its leading bit is list 30.
void MappingInsert(size_t size, int* fli, int* sli)
{
    int fl, sl;
    if (size < (size_t)kSmallBlockSize)
    {
        fl = 0;
        sl = (int)size / (kSmallBlockSize / kSecondLevelIndexCount);
    }
    else
    {
        fl = FindLastSet(size);
        sl = (int)(size >> (fl - kSecondLevelIndexCountLog2)) ^ (1 << kSecondLevelIndexCountLog2);
        fl -= (kFirstLevelIndexShift - 1);
    }
    *fli = fl;
    *sli = sl;
}

// The returned heap is the memory block itself, so the caller keeps ownership and must keep it in
// place while the heap is used. The least accepted size is 6536 + 16 + 24 = 6576 bytes.
Heap CreateWithPool(void* memory, size_t bytes)
{
    if (memory == nullptr || bytes < MinimumHeapSize())
    {
        printf("tlsf_create: Pool size must be at least %d bytes.\n", (int)MinimumHeapSize());
        return nullptr;
    }
    Control* control = (Control*)memory;
    ConstructControl(control);
    size_t poolBytes = bytes - sizeof(Control);
    if (poolBytes - PoolOverhead() > kBlockSizeMax)
        poolBytes = kBlockSizeMax + PoolOverhead();
    AddPool(control, (uint8_t*)memory + sizeof(Control), poolBytes);
    return control;
}

// A size of 0 or one too large is adjusted to 0, for which LocateFree finds nothing, so the result
// is null.
void* Malloc(Heap heap, size_t size)
{
    Control* control = (Control*)heap;
    size_t adjust = AdjustRequestSize(size, kAlignSize);
    BlockHeader* block = LocateFree(control, adjust);
    return PrepareUsed(control, block, adjust);
}

void* Memalign(Heap heap, size_t alignment, size_t size)
{
    Control* control = (Control*)heap;
    size_t adjust = AdjustRequestSize(size, kAlignSize);
    if (adjust == 0)
        return nullptr;

    // Room for a leading free block in case the aligned position is too close to the start.
    const size_t gapMinimum = sizeof(BlockHeader);
    // Covers the worst shift of the start. For 104 bytes aligned to 64, 104 + 64 + 32 = 200 rounds
    // up to 256.
    size_t withGap = AdjustRequestSize(adjust + alignment + gapMinimum, alignment);
    size_t alignedSize = (alignment <= (size_t)kAlignSize) ? adjust : withGap;
    if (alignedSize == 0)
        return nullptr;

    BlockHeader* block = LocateFree(control, alignedSize);
    if (block != nullptr)
    {
        void* ptr = ToPtr(block);
        void* aligned = AlignPtr(ptr, alignment);
        size_t gap = (size_t)((uint8_t*)aligned - (uint8_t*)ptr);
        // A gap under 32 bytes cannot hold a free block, so the next aligned position is taken.
        // With data at 0x1030 and alignment 64, 0x1040 leaves 16; adding 64 gives 0x1080 and a gap
        // of 80.
        if (gap != 0 && gap < gapMinimum)
        {
            size_t gapRemain = gapMinimum - gap;
            size_t offset = gapRemain > alignment ? gapRemain : alignment;
            void* nextAligned = (uint8_t*)aligned + offset;
            aligned = AlignPtr(nextAligned, alignment);
            gap = (size_t)((uint8_t*)aligned - (uint8_t*)ptr);
        }
        if (gap != 0)
            block = TrimFreeLeading(control, block, gap);
    }
    return PrepareUsed(control, block, adjust);
}

// p must be null or a live allocation of this heap. Marking comes first so that the following
// block's link and flag are set before merging. Freeing 40 between free blocks of 24 and 64 lists
// one block of 24 + 40 + 8 + 64 + 8 = 144.
void Free(Heap heap, void* p)
{
    if (p == nullptr)
        return;
    Control* control = (Control*)heap;
    BlockHeader* block = FromPtr(p);
    MarkAsFree(block);
    block = MergePrev(control, block);
    block = MergeNext(control, block);
    BlockInsert(control, block);
}

// Resizes in place when p is already aligned and the block, with a free next neighbour if needed,
// is big enough; otherwise it moves. When it returns null for a non-zero size, p is still
// allocated and unchanged.
void* ReallocAligned(Heap heap, void* p, size_t alignment, size_t size)
{
    if (p != nullptr && size == 0)
    {
        Free(heap, p);
        return nullptr;
    }
    if (p == nullptr)
        return alignment > (size_t)kAlignSize ? Memalign(heap, alignment, size) : Malloc(heap, size);

    Control* control = (Control*)heap;
    BlockHeader* block = FromPtr(p);
    BlockHeader* next = Next(block);
    size_t currentSize = GetSize(block);
    size_t combined = currentSize + GetSize(next) + kBlockHeaderOverhead;
    size_t adjust = AdjustRequestSize(size, kAlignSize);
    if (adjust == 0)
        return nullptr;

    bool misaligned = ((uintptr_t)p & (alignment - 1)) != 0;
    if (misaligned || (adjust > currentSize && (!IsFree(next) || adjust > combined)))
    {
        void* moved = alignment > (size_t)kAlignSize ? Memalign(heap, alignment, size) : Malloc(heap, size);
        if (moved != nullptr)
        {
            memcpy(moved, p, currentSize < size ? currentSize : size);
            Free(heap, p);
        }
        return moved;
    }

    if (adjust > currentSize)
    {
        // The merge takes the neighbour out of its list, and MarkAsUsed then clears the
        // previous-free bit on the block beyond. TrimUsed gives back what the request does not
        // need.
        MergeNext(control, block);
        MarkAsUsed(block);
    }
    TrimUsed(control, block, adjust);
    return p;
}

void* Realloc(Heap heap, void* p, size_t size)
{
    return ReallocAligned(heap, p, kAlignSize, size);
}

// Returns the usable size, which may exceed the request because of rounding or an unsplit block.
size_t BlockSize(const void* p)
{
    return p ? GetSize(FromPtr(p)) : 0;
}

// Walks the free lists and returns 0 when they agree with the bitmaps, flags and size classes;
// each violation found lowers the result by one.
int Check(Heap heap)
{
    Control* control = (Control*)heap;
    int status = 0;
    for (int i = 0; i < kFirstLevelIndexCount; ++i)
    {
        for (int j = 0; j < kSecondLevelIndexCount; ++j)
        {
            uint32_t flMap = control->firstLevelBitmap & (1u << i);
            uint32_t slList = control->secondLevelBitmap[i];
            uint32_t slMap = slList & (1u << j);
            BlockHeader* block = control->blocks[i][j];

            if (flMap == 0 && slList != 0)
                status--; // second-level map set without its first-level bit
            if (slMap == 0)
            {
                if (block != &control->blockNull)
                    status--; // a list head without its bit
                continue;
            }
            if (flMap == 0)
                status--;
            if (block == &control->blockNull)
                status--; // a bit set for an empty list

            while (block != &control->blockNull)
            {
                if (!IsFree(block))
                    status--;
                if (IsPrevFree(block))
                    status--; // two free neighbours were not merged
                if (IsFree(Next(block)))
                    status--;
                if (!IsPrevFree(Next(block)))
                    status--;
                if (GetSize(block) < kBlockSizeMin)
                    status--;
                int fli, sli;
                MappingInsert(GetSize(block), &fli, &sli);
                if (fli != i || sli != j)
                    status--;
                block = block->nextFree;
            }
        }
    }
    return status;
}

// Walks blocks in address order, used ones included, and checks that each previous-free bit
// matches the block before it. Complements Check, which starts from the lists.
int CheckPool(Heap heap)
{
    int status = 0;
    BlockHeader* block = OffsetToBlock((uint8_t*)heap + sizeof(Control), -(ptrdiff_t)kBlockHeaderOverhead);
    bool prevFree = false;
    while (block != nullptr && !IsLast(block))
    {
        if (IsPrevFree(block) != prevFree)
            status--;
        if (GetSize(block) < kBlockSizeMin)
        {
            status--;
            // Stepping on from a damaged size could lead anywhere, so the walk ends here.
            break;
        }
        prevFree = IsFree(block);
        block = Next(block);
    }
    // The end marker is not visited by the loop, so its flag is compared here.
    if (block != nullptr && IsPrevFree(block) != prevFree)
        status--;
    return status;
}
}
