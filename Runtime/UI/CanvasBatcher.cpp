// Depth assignment with a spatial grid, the sort by depth, material and texture, and the cut of
// the sorted items into batches and draw calls.

#include "Runtime/UI/CanvasBatching.h"

#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace UI
{
namespace
{
    struct CanvasDepthRect
    {
        float minX, minY, maxX, maxY;
    };

    // One recorded item in one list of a cell (the cell's own or one of its bins): its rectangle
    // as (min.x, min.y, -max.x, -max.y), its local depth and its position in the item array, kept
    // in the link itself so that a lookup reads one record per entry.
    struct CanvasDepthEntry
    {
        float lows[4];
        int32_t depth;
        int32_t index;
        int32_t next; // the next link of the same list, -1 at the end
        int32_t unused; // 32 bytes: a link's position is a shift away
    };

    // The four sides of a rectangle as (max.x, max.y, -min.x, -min.y): it overlaps an entry
    // exactly when every one of them is above the entry's lows (each strict comparison of the
    // two boxes is one lane; negation is exact, so the lanes compare as the sides do).
    struct CanvasDepthHighs
    {
#if defined(__SSE2__)
        __m128 v;
        explicit CanvasDepthHighs(const float* lows)
        {
            const __m128 a = _mm_loadu_ps(lows);
            v = _mm_xor_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(1, 0, 3, 2)), _mm_set1_ps(-0.0f));
        }
        bool Overlaps(const CanvasDepthEntry& e) const { return _mm_movemask_ps(_mm_cmpgt_ps(v, _mm_loadu_ps(e.lows))) == 0xF; }
#else
        float v[4];
        explicit CanvasDepthHighs(const float* lows) : v{-lows[2], -lows[3], -lows[0], -lows[1]} {}
        bool Overlaps(const CanvasDepthEntry& e) const { return v[0] > e.lows[0] && v[1] > e.lows[1] && v[2] > e.lows[2] && v[3] > e.lows[3]; }
#endif
    };

    // The bins of one cell that a rectangle's closed, normalised extent touches, [x0, x1] x
    // [y0, y1].
    struct CanvasBinRange
    {
        int x0, x1, y0, y1;
    };

    // The links of all the cells' lists, appended in order. Its own array rather than a vector:
    // a vector's push works out its size from two pointers on every append.
    struct CanvasDepthLinks
    {
        std::unique_ptr<CanvasDepthEntry[]> data;
        int32_t size = 0;
        int32_t capacity = 0;

        const CanvasDepthEntry& operator[](int32_t l) const { return data[(size_t)l]; }
        // Appends an entry with next as its successor; returns its position.
        __attribute__((always_inline)) int32_t Push(const float* lows, int32_t depth, int32_t index, int32_t next)
        {
            if (size == capacity)
                Grow(capacity * 2);
            CanvasDepthEntry& link = data[(size_t)size];
            std::memcpy(link.lows, lows, sizeof(link.lows));
            link.depth = depth;
            link.index = index;
            link.next = next;
            return size++;
        }
        __attribute__((noinline)) void Grow(int32_t wanted)
        {
            const int32_t newCapacity = std::max<int32_t>(64, wanted);
            std::unique_ptr<CanvasDepthEntry[]> grown(new CanvasDepthEntry[(size_t)newCapacity]);
            if (size > 0)
                std::memcpy(static_cast<void*>(grown.get()), data.get(), sizeof(CanvasDepthEntry) * (size_t)size);
            data = std::move(grown);
            capacity = newCapacity;
        }
    };

    // A cell with many entries links them into kCanvasCellBins x kCanvasCellBins bins as well, so
    // that a lookup only tests the entries of the bins the item's rectangle touches.
    constexpr int kCanvasCellBins = 8;
    constexpr int32_t kCanvasCellBinnedAt = 8;
}

struct CanvasDepthGrid;

// The items recorded in one cell (a list through the grid's links) and the greatest local depth
// among them: a cell cannot raise an item above that depth + 1.
//
// While every entry of a cell is at local depth 0 and has one look, an item of that look can
// share a draw call with any entry it overlaps, so its depth in the cell is 0 whatever it
// overlaps: no entry is tested, and the cell is binned only once an item of another look needs a
// lookup (most canvases draw from one atlas and material).
struct CanvasDepthCell
{
    int32_t x, y;
    float originX, originY; // the cell's corner, where its bins are counted from
    int32_t slot; // in the grid's table
    int32_t head;     // newest link first; the order of the entries does not change any depth
    int32_t count;
    int32_t maxDepth;
    int32_t firstBin; // into the grid's bin heads, -1 while the cell is not binned
    bool uniform;     // every entry at depth 0 with the look below (set by the first entry)
    CanvasItemLook look;

    // The depth of item in the cell is 0 without a lookup.
    bool TakesNoLookup(const CanvasDrawItem& item) const { return count == 0 || (uniform && look.Matches(item)); }
    // Keeps the uniform state up to date for an entry of item at depth about to be recorded.
    void NoteEntry(const CanvasDrawItem& item, int32_t depth)
    {
        if (count == 0)
        {
            uniform = depth == 0;
            look = CanvasItemLook::Of(item);
        }
        else if (uniform && (depth != 0 || !look.Matches(item)))
            uniform = false;
    }

    static int GetDepth(const CanvasDepthCell& cell, const CanvasDepthGrid& grid, const CanvasDrawItem& item, const CanvasDrawItem* items);
    // GetDepth with the item's rectangle and its bins in the cell worked out by the caller, who
    // records the item with the same bins.
    static int GetDepth(const CanvasDepthCell& cell, const CanvasDepthGrid& grid, const CanvasDepthHighs& highs, const CanvasBinRange& bins,
                        const CanvasDrawItem& item, const CanvasDrawItem* items);
};

// Cells by their (x, y) coordinates (an open-addressing table), the entries, the links of the
// cells' lists and bins, and the depth every local depth is counted from.
struct CanvasDepthGrid
{
    std::vector<CanvasDepthCell> cells;
    std::vector<int32_t> table; // cell index + 1, 0 for a free slot; a power of two long
    CanvasDepthLinks links;
    std::vector<int32_t> binHeads;
    std::vector<int32_t> itemCells; // the cells of the item being placed
    float cellSize = 1.0f;
    float binsPerUnit = 1.0f;
    int32_t lastCell = -1; // consecutive items mostly fall into one cell
    int32_t baseDepth = 0;

    static uint32_t Hash(int32_t x, int32_t y)
    {
        uint64_t k = ((uint64_t)(uint32_t)x << 32) | (uint32_t)y;
        k ^= k >> 33;
        k *= 0xff51afd7ed558ccdull;
        k ^= k >> 33;
        return (uint32_t)k;
    }

    void Empty(int32_t newBase)
    {
        // Only the slots in use: a canvas with many barriers empties the grid many times.
        for (const CanvasDepthCell& cell : cells)
            table[(size_t)cell.slot] = 0;
        cells.clear();
        lastCell = -1;
        links.size = 0;
        binHeads.clear();
        baseDepth = newBase;
    }

    __attribute__((always_inline)) CanvasDepthCell& FindOrCreate(int32_t x, int32_t y)
    {
        if (lastCell >= 0 && cells[(size_t)lastCell].x == x && cells[(size_t)lastCell].y == y)
            return cells[(size_t)lastCell];
        CanvasDepthCell& cell = FindOrCreateInTable(x, y);
        lastCell = (int32_t)(&cell - cells.data());
        return cell;
    }

    __attribute__((noinline)) CanvasDepthCell& FindOrCreateInTable(int32_t x, int32_t y)
    {
        if ((cells.size() + 1) * 2 > table.size())
            Grow();
        const uint32_t mask = (uint32_t)table.size() - 1;
        uint32_t slot = Hash(x, y) & mask;
        for (;; slot = (slot + 1) & mask)
        {
            const int32_t c = table[slot];
            if (c == 0)
                break;
            CanvasDepthCell& cell = cells[(size_t)c - 1];
            if (cell.x == x && cell.y == y)
                return cell;
        }
        CanvasDepthCell cell = {};
        cell.x = x;
        cell.y = y;
        cell.originX = (float)x * cellSize;
        cell.originY = (float)y * cellSize;
        cell.slot = (int32_t)slot;
        cell.head = -1;
        cell.firstBin = -1;
        cells.push_back(cell);
        table[slot] = (int32_t)cells.size();
        return cells.back();
    }

    void Grow()
    {
        table.assign(std::max<size_t>(64, table.size() * 2), 0);
        const uint32_t mask = (uint32_t)table.size() - 1;
        for (size_t c = 0; c < cells.size(); ++c)
        {
            uint32_t slot = Hash(cells[c].x, cells[c].y) & mask;
            while (table[slot] != 0)
                slot = (slot + 1) & mask;
            table[slot] = (int32_t)c + 1;
            cells[c].slot = (int32_t)slot;
        }
    }

    // A cell's bins come from one non-decreasing function of the coordinate (its offset from the
    // cell's corner in bins, clamped to the cell): the extents of two overlapping rectangles
    // intersect, so their bin ranges in every cell both are in intersect as well. The rectangle
    // comes as its lows (min.x, min.y, -max.x, -max.y); every lane is worked out as
    // min(kCanvasCellBins - 1, max(0, (coordinate - corner) x binsPerUnit)), truncated.
    __attribute__((always_inline)) CanvasBinRange BinRange(const CanvasDepthCell& cell, const float* lows) const
    {
#if defined(__SSE2__)
        const __m128 a = _mm_loadu_ps(lows);
        const __m128 r = _mm_xor_ps(a, _mm_setr_ps(0.0f, 0.0f, -0.0f, -0.0f)); // min.x, min.y, max.x, max.y
        const __m128 swapped = _mm_shuffle_ps(r, r, _MM_SHUFFLE(1, 0, 3, 2));
        // Low ends then high ends (a rectangle turned inside out still gives an ordered range).
        const __m128 ends = _mm_shuffle_ps(_mm_min_ps(r, swapped), _mm_max_ps(r, swapped), _MM_SHUFFLE(1, 0, 1, 0));
        const __m128 origin = _mm_setr_ps(cell.originX, cell.originY, cell.originX, cell.originY);
        const __m128 t = _mm_mul_ps(_mm_sub_ps(ends, origin), _mm_set1_ps(binsPerUnit));
        const __m128 clamped = _mm_min_ps(_mm_max_ps(t, _mm_setzero_ps()), _mm_set1_ps((float)(kCanvasCellBins - 1)));
        alignas(16) int32_t b[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(b), _mm_cvttps_epi32(clamped));
        return {b[0], b[2], b[1], b[3]};
#else
        auto binOf = [this](float coordinate, float origin) {
            const float t = (coordinate - origin) * binsPerUnit;
            return (int)std::min((float)(kCanvasCellBins - 1), std::max(0.0f, t));
        };
        const float minX = lows[0], minY = lows[1], maxX = -lows[2], maxY = -lows[3];
        return {binOf(std::min(minX, maxX), cell.originX), binOf(std::max(minX, maxX), cell.originX), binOf(std::min(minY, maxY), cell.originY),
                binOf(std::max(minY, maxY), cell.originY)};
#endif
    }

    // The entry's rectangle is read from memory (the item's or a copy): built up in registers
    // it would be taken apart again for every store.
    __attribute__((always_inline)) void LinkIntoBins(CanvasDepthCell& cell, const float* lows, int32_t depth, int32_t index, const CanvasBinRange& bins)
    {
        // Room for one link per bin of the cell first, so the appends below need no test.
        if (links.size > links.capacity - kCanvasCellBins * kCanvasCellBins)
            links.Grow(links.capacity * 2);
        CanvasDepthEntry* data = links.data.get();
        int32_t* heads = binHeads.data() + cell.firstBin;
        int32_t n = links.size;
        for (int bx = bins.x0; bx <= bins.x1; ++bx)
            for (int by = bins.y0; by <= bins.y1; ++by)
            {
                int32_t& head = heads[bx * kCanvasCellBins + by];
                std::memcpy(data[n].lows, lows, sizeof(data[n].lows));
                data[n].depth = depth;
                data[n].index = index;
                data[n].next = head;
                head = n++;
                // One or two bins a row: a vector form of this loop costs more to set up than
                // it saves, and the barrier keeps the compiler from making one.
                __asm__ volatile("" ::: "memory");
            }
        links.size = n;
    }

    // Records an entry of item (its rectangle (min.x, min.y, -max.x, -max.y)) at the given local
    // depth and item position; bins, when the cell has them, are the rectangle's.
    __attribute__((always_inline)) void Record(CanvasDepthCell& cell, const CanvasDrawItem& item, int32_t depth, int32_t index, const CanvasBinRange& bins)
    {
        cell.NoteEntry(item, depth);
        ++cell.count;
        cell.maxDepth = std::max(cell.maxDepth, depth);
        if (cell.firstBin >= 0)
        {
            LinkIntoBins(cell, item.rectA, depth, index, bins);
            return;
        }
        cell.head = links.Push(item.rectA, depth, index, cell.head);
        if (cell.count >= kCanvasCellBinnedAt && !cell.uniform)
            MakeBins(cell);
    }

    // Before a lookup in the cell: a uniform cell was left unbinned, but a lookup needs its bins.
    __attribute__((always_inline)) void PrepareLookup(CanvasDepthCell& cell)
    {
        if (cell.firstBin < 0 && cell.count >= kCanvasCellBinnedAt)
            MakeBins(cell);
    }

    // Once a cell has kCanvasCellBinnedAt entries, they are linked into its bins as well.
    __attribute__((noinline)) void MakeBins(CanvasDepthCell& cell)
    {
        cell.firstBin = (int32_t)binHeads.size();
        binHeads.resize(binHeads.size() + (size_t)(kCanvasCellBins * kCanvasCellBins), -1);
        for (int32_t l = cell.head; l >= 0; l = links[l].next)
        {
            const CanvasDepthEntry e = links[l]; // a copy: linking grows the array
            LinkIntoBins(cell, e.lows, e.depth, e.index, BinRange(cell, e.lows));
        }
    }
};

namespace
{
    // The cell range of an item: [x0, x1) x [y0, y1). False when the range is not finite or
    // covers more than kCanvasMaxItemCells cells: such an item is drawn as a barrier.
    __attribute__((always_inline)) inline bool CanvasItemCellRange(const CanvasDrawItem& item, int cellSize, int32_t& x0, int32_t& x1, int32_t& y0, int32_t& y1)
    {
        // Below 10^9 in magnitude the floor and ceiling are too (a float that large is whole);
        // NaN fails every comparison, so it lands here too.
        const float kLimit = 1.0e9f;
#if defined(__SSE2__)
        // The four quotients at once (each lane is the same division), floors in the low lanes
        // and ceilings in the high ones through the truncation, exact in this range.
        const __m128 r = _mm_xor_ps(_mm_loadu_ps(item.rectA), _mm_setr_ps(0.0f, 0.0f, -0.0f, -0.0f)); // min.x, min.y, max.x, max.y
        const __m128 q = _mm_div_ps(r, _mm_set1_ps((float)cellSize));
        if (_mm_movemask_ps(_mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), q), _mm_set1_ps(kLimit))) != 0xF)
            return false;
        const __m128i t = _mm_cvttps_epi32(q);
        const __m128 back = _mm_cvtepi32_ps(t);
        const __m128i lows = _mm_setr_epi32(-1, -1, 0, 0);
        const __m128i above = _mm_and_si128(_mm_castps_si128(_mm_cmpgt_ps(back, q)), lows);     // -1: one less
        const __m128i below = _mm_andnot_si128(lows, _mm_castps_si128(_mm_cmplt_ps(back, q))); // -1: one more
        alignas(16) int32_t v[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(v), _mm_sub_epi32(_mm_add_epi32(t, above), below));
        x0 = v[0];
        y0 = v[1];
        x1 = v[2];
        y1 = v[3];
#else
        const CanvasDepthRect r = {item.rectA[0], item.rectA[1], -item.rectA[2], -item.rectA[3]};
        const float cs = (float)cellSize;
        const float qx0 = r.minX / cs, qx1 = r.maxX / cs, qy0 = r.minY / cs, qy1 = r.maxY / cs;
        if (!(std::fabs(qx0) < kLimit && std::fabs(qx1) < kLimit && std::fabs(qy0) < kLimit && std::fabs(qy1) < kLimit))
            return false;
        // Floor and ceiling through the truncation, exact in this range.
        auto floorOf = [](float q) {
            const int32_t t = (int32_t)q;
            return (float)t > q ? t - 1 : t;
        };
        auto ceilOf = [](float q) {
            const int32_t t = (int32_t)q;
            return (float)t < q ? t + 1 : t;
        };
        x0 = floorOf(qx0);
        x1 = ceilOf(qx1);
        y0 = floorOf(qy0);
        y1 = ceilOf(qy1);
#endif
        if (x1 - x0 == 1 && y1 - y0 == 1)
            return true; // most items: one cell
        const int64_t w = std::max<int64_t>(0, (int64_t)x1 - x0), h = std::max<int64_t>(0, (int64_t)y1 - y0);
        return w * h <= kCanvasMaxItemCells;
    }

    // Folds one recorded entry into a lookup: the greatest overlapped depth and whether every
    // overlapped entry at it can share a draw call with the item.
    struct CanvasDepthLookup
    {
        int32_t best = -1;
        bool batchable = true;

        __attribute__((always_inline)) void Visit(const CanvasDepthEntry& e, const CanvasDepthHighs& highs, const CanvasDrawItem& item,
                                                  const CanvasDrawItem* items)
        {
            // Strict: rectangles that only touch do not overlap.
            if (!highs.Overlaps(e))
                return;
            if (e.depth > best)
            {
                best = e.depth;
                batchable = true;
            }
            if (e.depth == best && batchable)
                batchable = CanvasBatcher::CanBatchWith(items[e.index], item) == 0;
        }
        int32_t Result() const { return best < 0 ? 0 : (batchable ? best : best + 1); }
    };
}

// Inlined into the item loop: it runs once per item and cell.
__attribute__((always_inline)) inline int CanvasDepthCell::GetDepth(const CanvasDepthCell& cell, const CanvasDepthGrid& grid, const CanvasDepthHighs& highs,
                                                                    const CanvasBinRange& bins, const CanvasDrawItem& item, const CanvasDrawItem* items)
{
    CanvasDepthLookup lookup;
    if (cell.firstBin < 0)
    {
        for (int32_t l = cell.head; l >= 0; l = grid.links[l].next)
            lookup.Visit(grid.links[l], highs, item, items);
        return lookup.Result();
    }
    // An entry linked into several of these bins is visited more than once, which changes
    // neither the greatest depth nor the batching verdict.
    for (int bx = bins.x0; bx <= bins.x1; ++bx)
        for (int by = bins.y0; by <= bins.y1; ++by)
            for (int32_t l = grid.binHeads[(size_t)cell.firstBin + (size_t)(bx * kCanvasCellBins + by)]; l >= 0; l = grid.links[l].next)
                lookup.Visit(grid.links[l], highs, item, items);
    return lookup.Result();
}

int CanvasDepthCell::GetDepth(const CanvasDepthCell& cell, const CanvasDepthGrid& grid, const CanvasDrawItem& item, const CanvasDrawItem* items)
{
    return GetDepth(cell, grid, CanvasDepthHighs(item.rectA), grid.BinRange(cell, item.rectA), item, items);
}

namespace CanvasBatcher
{
int CanBatchWith(const CanvasDrawItem& recorded, const CanvasDrawItem& item)
{
    if (&recorded == &item || recorded.recordIndex == item.recordIndex)
        return 0;
    if (!item.flat)
        return 1;
    if (item.placeholder)
        return 2;
    if (recorded.materialId != item.materialId)
        return 4;
    if (recorded.clip != item.clip)
        return 8;
    if (recorded.textureId != item.textureId)
        return 16;
    if (recorded.sampleAdd != item.sampleAdd)
        return 32;
    if (item.clip)
        for (int i = 0; i < 4; ++i)
            if (std::fabs(recorded.clipRect[i] - item.clipRect[i]) > 1e-6f)
                return 64;
    return 0;
}

int CellSizeFromExtent(float extent, float bucket)
{
    const float v = std::fabs(extent) * bucket;
    // NaN and negative buckets give 0; the caller raises the size to the canvas's minimum.
    if (!(v > 0.0f))
        return 0;
    return (int)std::min(v, 2147483520.0f);
}

int ComputeDepthCellSize(bool hasRect, float width, float height, float bucket)
{
    if (!hasRect)
        return 120;
    const int size = CellSizeFromExtent(std::max(width, height), bucket);
    return size < 2 ? 1 : size;
}

// The local depth of an item over several cells, each found or made, then the item recorded in
// all of them. Out of line: the one-cell path below is the hot one.
__attribute__((noinline)) static int32_t ComputeLocalDepthOverCells(CanvasDepthGrid& grid, const CanvasDrawItem& item, int32_t position,
                                                                    const CanvasDrawItem* items, int32_t x0, int32_t x1, int32_t y0, int32_t y1)
{
    const CanvasDepthHighs highs(item.rectA);
    int32_t local = 0;
    grid.itemCells.clear();
    for (int32_t x = x0; x < x1; ++x)
        for (int32_t y = y0; y < y1; ++y)
        {
            // A cell whose deepest entry is below the depth found so far cannot raise it.
            CanvasDepthCell& cell = grid.FindOrCreate(x, y);
            grid.itemCells.push_back((int32_t)(&cell - grid.cells.data()));
            if (local <= cell.maxDepth && !cell.TakesNoLookup(item))
            {
                grid.PrepareLookup(cell);
                const CanvasBinRange bins = cell.firstBin >= 0 ? grid.BinRange(cell, item.rectA) : CanvasBinRange{0, 0, 0, 0};
                local = std::max(local, CanvasDepthCell::GetDepth(cell, grid, highs, bins, item, items));
            }
        }
    for (int32_t c : grid.itemCells)
    {
        CanvasDepthCell& cell = grid.cells[(size_t)c];
        const CanvasBinRange bins = cell.firstBin >= 0 ? grid.BinRange(cell, item.rectA) : CanvasBinRange{0, 0, 0, 0};
        grid.Record(cell, item, local, position, bins);
    }
    return local;
}

// The local depth of an item in one cell (most items lie in one): nothing to collect, and no
// cell can come after it. Its own function, so that the lookup has the registers to itself
// instead of sharing them with the item loop.
__attribute__((noinline)) static int32_t ComputeLocalDepthInCell(CanvasDepthGrid& grid, const CanvasDrawItem& item, int32_t position,
                                                                 const CanvasDrawItem* items, int32_t x, int32_t y)
{
    CanvasDepthCell& cell = grid.FindOrCreate(x, y);
    if (cell.TakesNoLookup(item))
    {
        const CanvasBinRange bins = cell.firstBin >= 0 ? grid.BinRange(cell, item.rectA) : CanvasBinRange{0, 0, 0, 0};
        grid.Record(cell, item, 0, position, bins);
        return 0;
    }
    grid.PrepareLookup(cell);
    const CanvasBinRange bins = cell.firstBin >= 0 ? grid.BinRange(cell, item.rectA) : CanvasBinRange{0, 0, 0, 0};
    const int32_t local = CanvasDepthCell::GetDepth(cell, grid, CanvasDepthHighs(item.rectA), bins, item, items);
    grid.Record(cell, item, local, position, bins);
    return local;
}

// The grid item's depth: base depth + the greatest local depth over the cells it covers; the
// item is then recorded in every one of them. A cell's bins are worked out only once it has them.
__attribute__((always_inline)) static inline int ComputeItemDepth(CanvasDepthGrid& grid, const CanvasDrawItem& item, int32_t position,
                                                                  const CanvasDrawItem* items, int32_t x0, int32_t x1, int32_t y0, int32_t y1)
{
    if (x1 - x0 != 1 || y1 - y0 != 1)
        return grid.baseDepth + ComputeLocalDepthOverCells(grid, item, position, items, x0, x1, y0, y1);
    return grid.baseDepth + ComputeLocalDepthInCell(grid, item, position, items, x0, y0);
}

CanvasLookTally TallyItemLooks(const CanvasDrawItem* items, int count)
{
    CanvasLookTally tally;
    for (int i = 0; i < count; ++i)
    {
        // The items come from the item jobs' threads: asked for some ahead (the depth loop then
        // finds them at hand).
        if (i + 8 < count)
            __builtin_prefetch(&items[i + 8]);
        if (items[i].flat && !items[i].placeholder)
        {
            tally.Add(CanvasItemLook::Of(items[i]));
            if (!tally.one)
                break;
        }
    }
    return tally;
}

// The depth of every item in array order, handed to emit(position, depth).
// When every grid item has one look (oneLook), every grid item is at local depth 0: its depth is
// the base depth its barrier runs give, and nothing is recorded in the grid.
template<typename Emit>
static void AssignItemDepths(const CanvasDrawItem* items, int count, int cellSize, bool oneLook, Emit emit)
{
    if (cellSize < 1)
        cellSize = 1;
    CanvasDepthGrid grid;
    grid.cellSize = (float)cellSize;
    // Any non-decreasing function of the coordinate gives consistent bins; a product is cheaper
    // than a quotient.
    grid.binsPerUnit = (float)kCanvasCellBins / (float)cellSize;
    if (!oneLook)
        grid.links.Grow((int32_t)std::min<int64_t>((int64_t)count * 4, int64_t(1) << 24));
    int32_t maxDepth = 0;
    bool inBarrierRun = false;
    for (int i = 0; i < count; ++i)
    {
        const CanvasDrawItem& item = items[i];
        int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        const bool gridItem = item.flat && !item.placeholder && CanvasItemCellRange(item, cellSize, x0, x1, y0, y1);
        int32_t depth;
        if (gridItem)
        {
            if (inBarrierRun)
            {
                grid.Empty(maxDepth + 1);
                inBarrierRun = false;
            }
            // The depth grid looks items up by their position in this array.
            depth = oneLook ? grid.baseDepth : ComputeItemDepth(grid, item, i, items, x0, x1, y0, y1);
            maxDepth = std::max(maxDepth, depth);
        }
        else
        {
            depth = ++maxDepth;
            inBarrierRun = true;
        }
        emit(i, depth);
    }
}

void ComputeItemDepths(const CanvasDrawItem* items, int count, int32_t* depths, int cellSize)
{
    if (count <= 0)
        return;
    AssignItemDepths(items, count, cellSize, TallyItemLooks(items, count).OneLook(), [depths](int i, int32_t depth) { depths[i] = depth; });
}

bool SortItemOrder(const CanvasDrawItem* items, int count, int32_t* order, int cellSize)
{
    if (count <= 0)
        return true;
    return SortItemOrder(items, count, order, cellSize, TallyItemLooks(items, count));
}

bool SortItemOrder(const CanvasDrawItem* items, int count, int32_t* order, int cellSize, const CanvasLookTally& looks)
{
    if (count <= 0)
        return true;
    if (looks.OneLook())
    {
        // Every grid item then takes the base depth of its grid, which never falls along the
        // array (a barrier takes the next depth up and the grid after it is based above that),
        // and the items of one depth are grid items of one material and texture: the keys come
        // in array order whatever the depths are.
        for (int i = 0; i < count; ++i)
            order[i] = i;
        return true;
    }
    auto less = [](const CanvasSortKey& a, const CanvasSortKey& b) {
        if (a.depth != b.depth)
            return a.depth < b.depth;
        if (a.materialId != b.materialId)
            return a.materialId < b.materialId;
        if (a.textureId != b.textureId)
            return a.textureId < b.textureId;
        return a.index < b.index;
    };
    // The depths go into the order array as they come, with a note of whether the keys come in
    // order already (canvases of one material at one depth do): then there is nothing to sort,
    // and no keys are made.
    bool ordered = true;
    CanvasSortKey previous = {0, 0, 0, 0};
    AssignItemDepths(items, count, cellSize, false, [&](int i, int32_t depth) {
        order[i] = depth;
        const CanvasSortKey key = {i, depth, items[i].materialId, (uint32_t)items[i].textureId};
        if (i > 0 && ordered && less(key, previous))
            ordered = false;
        previous = key;
    });
    if (ordered)
    {
        for (int i = 0; i < count; ++i)
            order[i] = i;
        return true;
    }
    std::unique_ptr<CanvasSortKey[]> keys(new CanvasSortKey[(size_t)count]); // every key is written
    for (int i = 0; i < count; ++i)
        keys[(size_t)i] = {i, order[i], items[i].materialId, (uint32_t)items[i].textureId};
    std::sort(keys.get(), keys.get() + count, less);
    for (int i = 0; i < count; ++i)
        order[i] = keys[(size_t)i].index;
    return false;
}

void SortItems(const CanvasDrawItem* items, int count, CanvasDrawItem* output, int cellSize)
{
    if (count <= 0)
        return;
    std::vector<int32_t> order((size_t)count);
    SortItemOrder(items, count, order.data(), cellSize);
    for (int i = 0; i < count; ++i)
        output[i] = items[order[(size_t)i]];
}
}

namespace
{
    struct CanvasSheetPropertyIds
    {
        // With their derived vectors' names: every draw call adds both textures to its sheet.
        FastTexturePropertyName mainTex = ShaderPropertySheet::ResolveTextureName(PropertyNameToID("_MainTex"));
        int mainTexTexelSize = PropertyNameToID("_MainTex_TexelSize");
        FastTexturePropertyName alphaTex = ShaderPropertySheet::ResolveTextureName(PropertyNameToID("_AlphaTex"));
        int textureSampleAdd = PropertyNameToID("_TextureSampleAdd");
        int useClipRect = PropertyNameToID("_UseClipRect");
        int clipRect = PropertyNameToID("_ClipRect");
    };
    const CanvasSheetPropertyIds& CanvasSheetIds()
    {
        static const CanvasSheetPropertyIds ids;
        return ids;
    }

    float CanvasQuantizeChannel(float v)
    {
        v = std::min(1.0f, std::max(0.0f, v));
        return (float)(uint8_t)(v * 255.0f + 0.5f) / 255.0f;
    }


    // Whether an item may join the draw call of its first item: not a placeholder, the same
    // material, texture, clip and sample-add flags, and with clipping the clip rectangle within
    // 1e-6. The first item's words are read once: material and texture as one, the sample-add,
    // clip and placeholder flags as another (the first item of a draw call is never a
    // placeholder, so an item matches its flags only when it is none either).
    static_assert(offsetof(CanvasDrawItem, textureId) == offsetof(CanvasDrawItem, materialId) + 4, "material and texture ids are one word");
    static_assert(offsetof(CanvasDrawItem, clip) == offsetof(CanvasDrawItem, sampleAdd) + 1
                      && offsetof(CanvasDrawItem, placeholder) == offsetof(CanvasDrawItem, sampleAdd) + 2,
                  "the sample-add, clip and placeholder flags are three bytes in a row");
    struct CanvasDrawCallKey
    {
        uint64_t ids;
        uint32_t flags;
        const CanvasDrawItem* first;

        static uint64_t IdsOf(const CanvasDrawItem& item)
        {
            uint64_t v;
            std::memcpy(&v, &item.materialId, 8);
            return v;
        }
        static uint32_t FlagsOf(const CanvasDrawItem& item)
        {
            uint32_t v;
            std::memcpy(&v, &item.sampleAdd, 4);
            return v & 0xFFFFFFu;
        }
        explicit CanvasDrawCallKey(const CanvasDrawItem& q0) : ids(IdsOf(q0)), flags(FlagsOf(q0)), first(&q0) {}
        __attribute__((always_inline)) bool Matches(const CanvasDrawItem& q) const
        {
            if (IdsOf(q) != ids || FlagsOf(q) != flags)
                return false;
            if (first->clip)
                for (int i = 0; i < 4; ++i)
                    if (std::fabs(q.clipRect[i] - first->clipRect[i]) > 1e-6f)
                        return false;
            return true;
        }
    };

    void CanvasPrepareSheet(CanvasDrawCall& drawCall, const CanvasDrawItem& q0)
    {
        if (drawCall.sheet == nullptr || drawCall.sheet->GetRefCount() >= 2)
        {
            // Render nodes and batch renderers still draw the old sheet: leave it to them.
            if (drawCall.sheet != nullptr)
                drawCall.sheet->Release();
            drawCall.sheet = NewSharedObject<ShaderPropertySheet>(kMemDefault);
        }
        ShaderPropertySheet& sheet = *drawCall.sheet;
        const CanvasSheetPropertyIds& ids = CanvasSheetIds();
        // The setters take a record by reference: copies of the shared ones, which other threads'
        // batch steps read too.
        FastTexturePropertyName mainTex = ids.mainTex, alphaTex = ids.alphaTex;
        sheet.Clear(true);
        sheet.ReserveProperties(6);
        sheet.SetTextureWithDimension(mainTex, (uint32_t)q0.textureId, 2, 0);
        const float texel[4] = {q0.texelSize.x, q0.texelSize.y, q0.texelSize.z, q0.texelSize.w};
        sheet.SetVector(ids.mainTexTexelSize, texel, 0);
        sheet.SetTextureWithDimension(alphaTex, (uint32_t)q0.alphaTextureId, 2, 0);
        const float add = q0.sampleAdd ? 1.0f : 0.0f;
        const float sampleAdd[4] = {add, add, add, 0.0f};
        sheet.SetVector(ids.textureSampleAdd, sampleAdd, 0);
        sheet.SetFloat(ids.useClipRect, 0, q0.clip ? 1.0f : 0.0f);
        const float inf = std::numeric_limits<float>::infinity();
        float clip[4] = {-inf, -inf, inf, inf};
        if (q0.clip)
        {
            clip[0] = q0.clipRect[0];
            clip[1] = q0.clipRect[1];
            clip[2] = q0.clipRect[0] + q0.clipRect[2];
            clip[3] = q0.clipRect[1] + q0.clipRect[3];
        }
        sheet.SetVector(ids.clipRect, clip, 0);
    }

    void CanvasSkipInstruction(CanvasGeometryInstruction& e, uint32_t bufferVertex, uint32_t bufferIndex)
    {
        e = CanvasGeometryInstruction();
        e.meshData = nullptr;
        e.bufferVertex = bufferVertex;
        e.bufferIndex = bufferIndex;
        e.drawn = 0;
    }
}

namespace
{
// The canvas tint, times which the batch step writes every colour.
#if defined(__SSE2__)
typedef __m128 CanvasTint;
#else
typedef const float* CanvasTint;
#endif

// The instruction of a drawn item: its mesh range and matrix, its colour times the tint (alpha
// times the inherited alpha as well), where its draw call and its bytes start.
__attribute__((always_inline)) inline void CanvasDrawnInstruction(CanvasGeometryInstruction& e, const CanvasDrawItem& item, CanvasTint tint, bool linear,
                                                                  uint32_t baseVertex, uint32_t fillV, uint32_t fillI)
{
    e.meshData = item.meshData;
    e.matrix = &item.matrix;
#if defined(__SSE2__)
    // (firstByte, indexCount, firstVertex, vertexCount) become (firstVertex, vertexCount,
    // firstIndexByte, indexCount).
    static_assert(offsetof(CanvasGeometryInstruction, firstIndexByte) == offsetof(CanvasGeometryInstruction, firstVertex) + 8
                      && offsetof(CanvasGeometryInstruction, indexCount) == offsetof(CanvasGeometryInstruction, firstVertex) + 12
                      && offsetof(CanvasGeometryInstruction, firstVertex) % 16 == 0 && offsetof(CanvasDrawItem, subMesh) % 16 == 0,
                  "the instruction's ranges are the item's sub-mesh in another order");
    _mm_store_si128(reinterpret_cast<__m128i*>(&e.firstVertex),
                    _mm_shuffle_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(&item.subMesh)), _MM_SHUFFLE(1, 0, 3, 2)));
#else
    e.firstVertex = (int32_t)item.subMesh.firstVertex;
    e.vertexCount = (int32_t)item.subMesh.vertexCount;
    e.firstIndexByte = (int32_t)item.subMesh.firstByte;
    e.indexCount = (int32_t)item.subMesh.indexCount;
#endif
#if defined(__SSE2__)
    // The same four products (and alpha's second one), lane for lane.
    static_assert(sizeof(ColorRGBAf) == 16, "a colour is four floats");
    __m128 c = _mm_loadu_ps(&item.color.r);
    if (linear)
        c = _mm_setr_ps(GammaToLinearSpace(item.color.r), GammaToLinearSpace(item.color.g), GammaToLinearSpace(item.color.b), item.color.a);
    const __m128 product = _mm_mul_ps(tint, c);
    _mm_storeu_ps(e.color, product);
    e.color[3] = _mm_cvtss_f32(_mm_shuffle_ps(product, product, _MM_SHUFFLE(3, 3, 3, 3))) * item.alphaFactor;
#else
    ColorRGBAf c = item.color;
    if (linear)
    {
        c.r = GammaToLinearSpace(c.r);
        c.g = GammaToLinearSpace(c.g);
        c.b = GammaToLinearSpace(c.b);
    }
    e.color[0] = tint[0] * c.r;
    e.color[1] = tint[1] * c.g;
    e.color[2] = tint[2] * c.b;
    e.color[3] = tint[3] * c.a * item.alphaFactor;
#endif
    e.baseVertex = (int32_t)baseVertex;
    e.bufferVertex = fillV;
    e.bufferIndex = fillI;
    e.drawn = 1;
}

// Where the batch step is: the vertices and indices so far (all drawn items' and the fill's,
// which skips items without mesh data) and the bounds.
struct CanvasBatchCursor
{
    uint32_t V = 0, I = 0;
    uint32_t fillV = 0, fillI = 0;
    CanvasBoxAccumulator bounds;
};

// The items of the draw call that starts with item p: writes their instructions and returns the
// position after its last item. Its own function, without calls on its common path, so that the
// running sums and bounds stay in registers.
template<typename ItemAt>
__attribute__((noinline)) int CanvasBatchDrawCallItems(ItemAt at, int p, int count, CanvasGeometryInstruction* instructions, const float* tint, bool linear,
                                                        CanvasBatchCursor& cursor)
{
    uint32_t V = cursor.V, I = cursor.I, fillV = cursor.fillV, fillI = cursor.fillI;
    CanvasBoxAccumulator bounds = cursor.bounds;
    const uint32_t baseVertex = V;
    const CanvasDrawCallKey key(at(p));
#if defined(__SSE2__)
    // In a register for the whole loop (the instructions' stores could otherwise alias it).
    const CanvasTint tintValue = _mm_loadu_ps(tint);
#else
    const CanvasTint tintValue = tint;
#endif
    int q = p;
    while (q < count)
    {
        const CanvasDrawItem& item = at(q);
        // Items come from the item jobs' threads: the two lines read of each are asked for some
        // items ahead.
        if (q + 16 < count)
        {
            const CanvasDrawItem& ahead = at(q + 16);
            __builtin_prefetch(&ahead.materialId);
            __builtin_prefetch(&ahead.subMesh);
        }
        const uint32_t vc = item.subMesh.vertexCount;
        // V - baseVertex: the vertices of the draw call so far.
        if (q != p && (!key.Matches(item) || (uint64_t)(V - baseVertex) + vc > (uint64_t)kCanvasMaxDrawCallVertices))
            break;
        CanvasGeometryInstruction& e = instructions[q];
        // An item bigger than a draw call cannot be indexed with 16 bits; the gathering drops
        // such items, this only guards the arithmetic.
        if (item.drawn && vc <= (uint32_t)kCanvasMaxDrawCallVertices)
        {
            const uint32_t ic = item.subMesh.indexCount;
            CanvasDrawnInstruction(e, item, tintValue, linear, baseVertex, fillV, fillI);
            // The fill writes nothing for an instruction without mesh data.
            if (item.meshData != nullptr)
            {
                fillV += vc;
                fillI += ic;
            }
            V += vc;
            I += ic;
            bounds.Add(item.bounds);
        }
        else
        {
            if (item.drawn && item.meshData != nullptr)
                item.meshData->Release();
            CanvasSkipInstruction(e, fillV, fillI);
        }
        ++q;
    }
    cursor.V = V;
    cursor.I = I;
    cursor.fillV = fillV;
    cursor.fillI = fillI;
    cursor.bounds = bounds;
    return q;
}

// The batch step over the items in draw order: at(p) is the p-th item to draw, and instruction p
// is its instruction.
template<typename ItemAt>
void CanvasBatchInOrder(CanvasRenderData& renderData, ItemAt at, CanvasGeometryInstruction* instructions, int count, float tintR, float tintG, float tintB,
                        float tintA)
{
    float tint[4] = {CanvasQuantizeChannel(tintR), CanvasQuantizeChannel(tintG), CanvasQuantizeChannel(tintB), CanvasQuantizeChannel(tintA)};
    const bool linear = GetActiveColorSpace() == 1;
    if (linear)
        for (int c = 0; c < 3; ++c)
            tint[c] = GammaToLinearSpace(tint[c]);

    CanvasBatchCursor cursor;
    int p = 0;
    while (p < count)
    {
        renderData.batches.push_back(CanvasBatch{0, 0, 0, 0, 0});
        CanvasBatch& batch = renderData.batches.back();
        if (at(p).placeholder)
        {
            batch.nestedCanvas = 1;
            CanvasSkipInstruction(instructions[p], cursor.fillV, cursor.fillI);
            ++p;
            continue;
        }
        batch.materialId = at(p).materialId;
        batch.firstDrawCall = renderData.usedDrawCalls;
        do
        {
            if ((size_t)renderData.usedDrawCalls == renderData.drawCalls.size())
                renderData.drawCalls.push_back(CanvasDrawCall());
            CanvasDrawCall& drawCall = renderData.drawCalls[(size_t)renderData.usedDrawCalls++];
            CanvasPrepareSheet(drawCall, at(p));
            batch.usesClip |= at(p).clip ? 1 : 0;
            const uint32_t baseVertex = cursor.V, firstIndex = cursor.I;
            drawCall.range = CanvasDrawRange{0, 2 * firstIndex, 0, baseVertex, 0, 0, 0, 0};
            p = CanvasBatchDrawCallItems(at, p, count, instructions, tint, linear, cursor);
            drawCall.range.vertexCount = cursor.V - baseVertex;
            drawCall.range.indexCount = cursor.I - firstIndex;
            ++batch.drawCallCount;
        } while (p < count && !at(p).placeholder && at(p).materialId == batch.materialId);
    }
    renderData.bounds = cursor.bounds.Result();
}
}

namespace CanvasBatcher
{
void BatchItems(CanvasRenderData& renderData, const CanvasDrawItem* items, CanvasGeometryInstruction* instructions, int count, float tintR, float tintG,
                float tintB, float tintA)
{
    CanvasBatchInOrder(renderData, [items](int p) -> const CanvasDrawItem& { return items[p]; }, instructions, count, tintR, tintG, tintB, tintA);
}

void BatchItemsInOrder(CanvasRenderData& renderData, const CanvasDrawItem* items, const int32_t* order, CanvasGeometryInstruction* instructions, int count,
                       float tintR, float tintG, float tintB, float tintA)
{
    CanvasBatchInOrder(renderData, [items, order](int p) -> const CanvasDrawItem& { return items[order[p]]; }, instructions, count, tintR, tintG, tintB,
                       tintA);
}
}
}
