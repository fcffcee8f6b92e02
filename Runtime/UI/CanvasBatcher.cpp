// Depth assignment with a spatial grid, the sort by depth, material and texture, and the cut of
// the sorted items into batches and draw calls.

#include "Runtime/UI/CanvasBatching.h"

#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

namespace UI
{
namespace
{
    // One recorded item of a cell with its rectangle (min x, min y, max x, max y).
    struct CanvasDepthEntry
    {
        int32_t index;
        int32_t depth;
        int32_t materialId;
        uint32_t textureId;
    };
    struct CanvasDepthRect
    {
        float minX, minY, maxX, maxY;
    };

    CanvasDepthRect CanvasItemRect(const CanvasDrawItem& item)
    {
        return {item.rectA[0], item.rectA[1], -item.rectA[2], -item.rectA[3]};
    }
}

// The items recorded in one cell, in order, with their rectangles.
struct CanvasDepthCell
{
    std::vector<CanvasDepthEntry> entries;
    std::vector<CanvasDepthRect> rects;

    static int GetDepth(const CanvasDepthCell& cell, const CanvasDrawItem& item, const CanvasDrawItem* items);
};

// Cells by their (x, y) coordinates, and the depth every local depth is counted from.
struct CanvasDepthGrid
{
    std::unordered_map<uint64_t, CanvasDepthCell> cells;
    int32_t baseDepth = 0;

    static uint64_t Key(int32_t x, int32_t y) { return ((uint64_t)(uint32_t)x << 32) | (uint32_t)y; }
    void Empty(int32_t newBase)
    {
        // Keep the cells' storage for the next run: emptying them is cheaper than rehashing.
        for (auto& cell : cells)
        {
            cell.second.entries.clear();
            cell.second.rects.clear();
        }
        baseDepth = newBase;
    }
};

namespace
{
    // The cell range of an item: [x0, x1) x [y0, y1). False when the range is not finite or
    // covers more than kCanvasMaxItemCells cells: such an item is drawn as a barrier.
    bool CanvasItemCellRange(const CanvasDrawItem& item, int cellSize, int32_t& x0, int32_t& x1, int32_t& y0, int32_t& y1)
    {
        const CanvasDepthRect r = CanvasItemRect(item);
        const float cs = (float)cellSize;
        const float fx0 = std::floor(r.minX / cs), fx1 = std::ceil(r.maxX / cs);
        const float fy0 = std::floor(r.minY / cs), fy1 = std::ceil(r.maxY / cs);
        const float kLimit = 1.0e9f;
        // NaN fails every comparison, so it lands here too.
        if (!(std::fabs(fx0) < kLimit && std::fabs(fx1) < kLimit && std::fabs(fy0) < kLimit && std::fabs(fy1) < kLimit))
            return false;
        x0 = (int32_t)fx0;
        x1 = (int32_t)fx1;
        y0 = (int32_t)fy0;
        y1 = (int32_t)fy1;
        const int64_t w = std::max<int64_t>(0, (int64_t)x1 - x0), h = std::max<int64_t>(0, (int64_t)y1 - y0);
        return w * h <= kCanvasMaxItemCells;
    }
}

int CanvasDepthCell::GetDepth(const CanvasDepthCell& cell, const CanvasDrawItem& item, const CanvasDrawItem* items)
{
    const CanvasDepthRect r = CanvasItemRect(item);
    int32_t best = -1;
    bool batchable = true;
    for (size_t i = 0; i < cell.entries.size(); ++i)
    {
        const CanvasDepthRect& e = cell.rects[i];
        // Strict: rectangles that only touch do not overlap.
        if (!(r.maxX > e.minX && r.maxY > e.minY && r.minX < e.maxX && r.minY < e.maxY))
            continue;
        const CanvasDepthEntry& entry = cell.entries[i];
        if (entry.depth > best)
        {
            best = entry.depth;
            batchable = true;
        }
        if (entry.depth == best && batchable)
            batchable = CanvasBatcher::CanBatchWith(items[entry.index], item) == 0;
    }
    if (best < 0)
        return 0;
    return batchable ? best : best + 1;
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

// The grid item's depth: base depth + the greatest local depth over the cells it covers; the
// item is then recorded in every one of them.
static int ComputeItemDepth(CanvasDepthGrid& grid, const CanvasDrawItem& item, int32_t position, const CanvasDrawItem* items, int32_t x0, int32_t x1,
                            int32_t y0, int32_t y1)
{
    int32_t local = 0;
    for (int32_t x = x0; x < x1; ++x)
        for (int32_t y = y0; y < y1; ++y)
        {
            CanvasDepthCell& cell = grid.cells[CanvasDepthGrid::Key(x, y)];
            local = std::max(local, CanvasDepthCell::GetDepth(cell, item, items));
        }
    const CanvasDepthRect rect = CanvasItemRect(item);
    for (int32_t x = x0; x < x1; ++x)
        for (int32_t y = y0; y < y1; ++y)
        {
            CanvasDepthCell& cell = grid.cells[CanvasDepthGrid::Key(x, y)];
            cell.rects.push_back(rect);
            cell.entries.push_back({position, local, item.materialId, (uint32_t)item.textureId});
        }
    return grid.baseDepth + local;
}

void SortItems(const CanvasDrawItem* items, int count, CanvasDrawItem* output, int cellSize)
{
    if (count <= 0)
        return;
    if (cellSize < 1)
        cellSize = 1;
    std::vector<CanvasSortKey> keys((size_t)count);
    CanvasDepthGrid grid;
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
            depth = ComputeItemDepth(grid, item, i, items, x0, x1, y0, y1);
            maxDepth = std::max(maxDepth, depth);
        }
        else
        {
            depth = ++maxDepth;
            inBarrierRun = true;
        }
        keys[(size_t)i] = {i, depth, item.materialId, (uint32_t)item.textureId};
    }
    std::sort(keys.begin(), keys.end(), [](const CanvasSortKey& a, const CanvasSortKey& b) {
        if (a.depth != b.depth)
            return a.depth < b.depth;
        if (a.materialId != b.materialId)
            return a.materialId < b.materialId;
        if (a.textureId != b.textureId)
            return a.textureId < b.textureId;
        return a.index < b.index;
    });
    for (int i = 0; i < count; ++i)
        output[i] = items[keys[(size_t)i].index];
}
}

namespace
{
    struct CanvasSheetPropertyIds
    {
        int mainTex = PropertyNameToID("_MainTex");
        int mainTexTexelSize = PropertyNameToID("_MainTex_TexelSize");
        int alphaTex = PropertyNameToID("_AlphaTex");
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


    bool CanvasSameDrawCall(const CanvasDrawItem& q0, const CanvasDrawItem& q)
    {
        if (q.placeholder || q.materialId != q0.materialId || q.clip != q0.clip || q.textureId != q0.textureId || q.sampleAdd != q0.sampleAdd)
            return false;
        if (q0.clip)
            for (int i = 0; i < 4; ++i)
                if (std::fabs(q.clipRect[i] - q0.clipRect[i]) > 1e-6f)
                    return false;
        return true;
    }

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
        sheet.Clear(true);
        sheet.ReserveProperties(6);
        sheet.SetTextureWithDimension(ids.mainTex, (uint32_t)q0.textureId, 2, 0);
        const float texel[4] = {q0.texelSize.x, q0.texelSize.y, q0.texelSize.z, q0.texelSize.w};
        sheet.SetVector(ids.mainTexTexelSize, texel, 0);
        sheet.SetTextureWithDimension(ids.alphaTex, (uint32_t)q0.alphaTextureId, 2, 0);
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

    void CanvasSkipInstruction(CanvasGeometryInstruction& e)
    {
        e = CanvasGeometryInstruction();
        e.meshData = nullptr;
        e.drawn = 0;
    }
}

namespace CanvasBatcher
{
void BatchItems(CanvasRenderData& renderData, const CanvasDrawItem* items, CanvasGeometryInstruction* instructions, int count, float tintR, float tintG,
                float tintB, float tintA)
{
    float tint[4] = {CanvasQuantizeChannel(tintR), CanvasQuantizeChannel(tintG), CanvasQuantizeChannel(tintB), CanvasQuantizeChannel(tintA)};
    const bool linear = GetActiveColorSpace() == 1;
    if (linear)
        for (int c = 0; c < 3; ++c)
            tint[c] = GammaToLinearSpace(tint[c]);

    uint32_t V = 0, I = 0;
    int k = 0;
    MinMaxBox bounds = MinMaxBox::Empty();
    int p = 0;
    while (p < count)
    {
        renderData.batches.push_back(CanvasBatch{0, 0, 0, 0});
        CanvasBatch& batch = renderData.batches.back();
        if (items[p].placeholder)
        {
            batch.nestedCanvas = 1;
            CanvasSkipInstruction(instructions[k++]);
            ++p;
            continue;
        }
        batch.materialId = items[p].materialId;
        batch.firstDrawCall = renderData.usedDrawCalls;
        do
        {
            if ((size_t)renderData.usedDrawCalls == renderData.drawCalls.size())
                renderData.drawCalls.push_back(CanvasDrawCall());
            CanvasDrawCall& drawCall = renderData.drawCalls[(size_t)renderData.usedDrawCalls++];
            const CanvasDrawItem& q0 = items[p];
            CanvasPrepareSheet(drawCall, q0);
            drawCall.range = CanvasDrawRange{0, 2 * I, 0, V, 0, 0, 0, 0};
            const uint32_t baseVertex = V;
            uint32_t callVertices = 0;
            int q = p;
            while (q < count)
            {
                const CanvasDrawItem& item = items[q];
                const uint32_t vc = item.subMesh.vertexCount;
                if (q != p && (!CanvasSameDrawCall(q0, item) || (uint64_t)callVertices + vc > (uint64_t)kCanvasMaxDrawCallVertices))
                    break;
                CanvasGeometryInstruction& e = instructions[k++];
                // An item bigger than a draw call cannot be indexed with 16 bits; the gathering
                // drops such items, this only guards the arithmetic.
                if (item.drawn && vc <= (uint32_t)kCanvasMaxDrawCallVertices)
                {
                    e.meshData = item.meshData;
                    e.firstVertex = (int32_t)item.subMesh.firstVertex;
                    e.vertexCount = (int32_t)vc;
                    e.firstIndexByte = (int32_t)item.subMesh.firstByte;
                    e.indexCount = (int32_t)item.subMesh.indexCount;
                    e.matrix = item.matrix;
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
                    e.baseVertex = (int32_t)baseVertex;
                    e.drawn = 1;
                    V += vc;
                    I += item.subMesh.indexCount;
                    callVertices += vc;
                    if (!item.bounds.IsEmpty())
                    {
                        bounds.Encapsulate(item.bounds.m_Min);
                        bounds.Encapsulate(item.bounds.m_Max);
                    }
                }
                else
                {
                    if (item.drawn && item.meshData != nullptr)
                        item.meshData->Release();
                    CanvasSkipInstruction(e);
                }
                ++q;
            }
            drawCall.range.vertexCount = V - baseVertex;
            drawCall.range.indexCount = I - drawCall.range.indexByteOffset / 2;
            ++batch.drawCallCount;
            p = q;
        } while (p < count && !items[p].placeholder && items[p].materialId == batch.materialId);
    }
    renderData.bounds = bounds;
}
}
}
