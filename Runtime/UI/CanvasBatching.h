#pragma once

// A canvas's records of its elements (batch data) and what a rebuild makes of them (render
// data): draw items in hierarchy order, ordered by a spatial depth grid, cut into batches (one
// material) and draw calls (one property sheet, at most 65,535 vertices).

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/UI/UIVertex.h"
#include "Runtime/Utilities/SharedObject.h"

#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

class ShaderPropertySheet;
class GfxDevice;
struct GfxBuffer;

// A shared object whose count is changed on one thread only.
template<typename T, typename ReleaseOp = SharedObjectDeleteReleaseOp<T> >
using SingleThreadedSharedObject = SharedObject<T, false, ReleaseOp>;

namespace UI
{
struct CanvasBatchData;
struct CanvasRenderData;
}

// A renderer's handle on its record: {owning batch data, record index, link index (position in
// the links array), absolute depth}; unlinked it is {null, -1, -1, -1}.
struct CanvasRecordLink
{
    UI::CanvasBatchData* batchData = nullptr;
    int32_t recordIndex = -1;
    int32_t linkIndex = -1;
    int32_t absoluteDepth = -1;

    bool IsLinked() const { return batchData != nullptr; }
    void Reset()
    {
        batchData = nullptr;
        recordIndex = linkIndex = absoluteDepth = -1;
    }
};

namespace UI
{
// Request bits of the batch data.
enum : uint16_t
{
    kCanvasDirtyRenderData = 2, // rebuild the render data
    kCanvasDirtyOrder = 4       // re-collect the records
};

constexpr int kCanvasMaxRecordDraws = 8;
constexpr int kCanvasMaxDrawCallVertices = 65535;
// Cells one item may cover in the depth grid; an item that would cover more is drawn as a
// barrier (above everything before it), since a tiny cell or a huge rectangle could otherwise
// mean billions of cells.
constexpr int64_t kCanvasMaxItemCells = 4096;

// One record per drawn renderer (two with a pop instruction) or nested canvas. What a rebuild
// reads of every record comes first, the fields its item job tests before the ones it copies,
// then the materials, the matrix and box, and the sub-meshes (the job reads only the drawn ones;
// the local bounds, last, it does not read at all).
struct CanvasRendererRecord
{
    int32_t drawCount;
    uint8_t placeholder;
    uint8_t cull;
    uint8_t cullTransparentMesh;
    uint8_t flat;
    SharedMeshData* meshData; // counted reference
    float rectA[4]; // (min.x, min.y, -max.x, -max.y) of the canvas-space box
    float rectB[4]; // (max.x, max.y, -min.x, -min.y)
    ColorRGBAf color;
    float inheritedAlpha;
    int32_t textureId;
    int32_t alphaTextureId;
    int32_t recordIndex;
    float textureInfo[4]; // texel width, texel height, width, height ("_MainTex_TexelSize")
    float clipRect[4]; // x, y, width, height
    uint8_t alphaOnlyTexture;
    uint8_t rectClipping;
    uint16_t changeKind;
    int32_t materialIds[kCanvasMaxRecordDraws];
    Matrix4x4f matrix; // record geometry to root-canvas space
    MinMaxBox canvasBounds;
    SubMesh subMeshes[kCanvasMaxRecordDraws];
    MinMaxBox localBounds;

    CanvasRendererRecord();
    // Copies take one more mesh-data reference; the destructor does not release it (the batch
    // data drops references explicitly, as records move when the array grows).
};

// A canvas's records in hierarchy order, placeholders included.
struct CanvasBatchData
{
    Matrix4x4f canvasMatrix; // world-to-local of the root canvas's transform
    dynamic_array<CanvasRecordLink*> links;
    dynamic_array<CanvasRendererRecord> records;
    int32_t vertexTotal = 0;
    int32_t indexTotal = 0;
    uint16_t requestBits = 0;
    // The owning canvas's rebuild, whose jobs read the records: linking and unlinking wait for it,
    // as a renderer can move in from, or be destroyed out of, a canvas whose rebuild still runs.
    CanvasRenderData* renderData = nullptr;

    CanvasBatchData();
    ~CanvasBatchData();
    CanvasBatchData(const CanvasBatchData&) = delete;
    CanvasBatchData& operator=(const CanvasBatchData&) = delete;

    // Links a renderer: a default record at the end and the link pointer; sets both request bits.
    // Waits for the owner's rebuild first (the records may move).
    static void AddRecord(CanvasBatchData& batchData, CanvasRecordLink& link);
    // Unlinks: drops the record's mesh reference and its link pointer (the record stays until the
    // next re-collection); sets both request bits in every case. Waits for the owner's rebuild
    // first (its jobs read the mesh).
    static void RemoveRecord(CanvasRecordLink& link, CanvasBatchData& batchData);
    // Resets every link, drops every record's mesh reference, empties both arrays, zeroes the
    // totals and request bits; freeStorage also releases the arrays' memory.
    void Clear(bool freeStorage);
    // Appends a placeholder record for a nested canvas: matrix maps the nested canvas's local
    // space into root-canvas space, (x, y, width, height) is its rectangle. Returns its index.
    int AddPlaceholderRecord(const Matrix4x4f& matrix, float x, float y, float width, float height);
};

// What the batch step and the fill read of an item's sub-mesh (the record keeps the whole one).
struct CanvasItemSubMesh
{
    uint32_t firstByte;
    uint32_t indexCount;
    uint32_t firstVertex;
    uint32_t vertexCount;
};

// One drawn (record, material slot) pair, in four cache lines: what the depth grid and the sort
// read of every item (rectangle, ids, flags, clipping) and the mesh data; the matrix, which only
// the buffer fill reads; what the batch step reads of every item; and what it reads once per
// draw call, with the second rectangle.
struct alignas(64) CanvasDrawItem
{
    float rectA[4];
    int32_t materialId;
    int32_t textureId;
    int32_t recordIndex;
    int32_t index; // position in the unsorted item array
    float clipRect[4];
    uint8_t sampleAdd;
    uint8_t clip;
    uint8_t placeholder;
    uint8_t flat;
    uint8_t drawn;
    SharedMeshData* meshData; // one counted reference held by the item
    Matrix4x4f matrix;
    CanvasItemSubMesh subMesh;
    MinMaxBox bounds; // root-canvas space
    ColorRGBAf color;
    float alphaFactor;
    int32_t alphaTextureId;
    Vector4f texelSize;
    float rectB[4];
};

// What decides whether two grid items can share a draw call (besides being one record): items
// of one look always can (the clip rectangle equal, not merely within the batching tolerance).
struct CanvasItemLook
{
    int32_t materialId, textureId;
    uint8_t clip, sampleAdd;
    float clipRect[4];

    static CanvasItemLook Of(const CanvasDrawItem& item)
    {
        CanvasItemLook look;
        look.materialId = item.materialId;
        look.textureId = item.textureId;
        look.clip = item.clip;
        look.sampleAdd = item.sampleAdd;
        for (int i = 0; i < 4; ++i)
            look.clipRect[i] = item.clipRect[i];
        return look;
    }
    bool Matches(int32_t material, int32_t texture, uint8_t clipping, uint8_t add, const float* rect) const
    {
        if (material != materialId || texture != textureId || clipping != clip || add != sampleAdd)
            return false;
        return !clipping || (rect[0] == clipRect[0] && rect[1] == clipRect[1] && rect[2] == clipRect[2] && rect[3] == clipRect[3]);
    }
    bool Matches(const CanvasDrawItem& item) const { return Matches(item.materialId, item.textureId, item.clip, item.sampleAdd, item.clipRect); }
    bool Matches(const CanvasItemLook& other) const { return Matches(other.materialId, other.textureId, other.clip, other.sampleAdd, other.clipRect); }
};

// Whether the grid candidates (flat items that are not placeholders) of some items all have one
// look. The item jobs tally the items of their ranges as they make them, and the combine step
// merges the tallies in range order, so that the sort need not read every item again for it.
struct CanvasLookTally
{
    bool any = false; // a candidate was seen
    bool one = true;  // every candidate seen has the look below
    CanvasItemLook look = {};

    // A candidate of that material, texture, clip flag, sample-add flag and clip rectangle.
    void Add(int32_t material, int32_t texture, uint8_t clip, uint8_t add, const float* rect)
    {
        if (!any)
        {
            any = true;
            look.materialId = material;
            look.textureId = texture;
            look.clip = clip;
            look.sampleAdd = add;
            for (int i = 0; i < 4; ++i)
                look.clipRect[i] = rect[i];
        }
        else if (one && !look.Matches(material, texture, clip, add, rect))
            one = false;
    }
    void Add(const CanvasItemLook& c) { Add(c.materialId, c.textureId, c.clip, c.sampleAdd, c.clipRect); }
    // The candidates of later come after those tallied so far.
    void Merge(const CanvasLookTally& later)
    {
        if (!later.any)
            return;
        Add(later.look);
        if (!later.one)
            one = false;
    }
    // True when no two candidates differ (also when there are none).
    bool OneLook() const { return !any || one; }
};

// A running union of boxes (MinMaxBox::Encapsulate of each non-empty box's corners), kept in
// four lanes while a job walks its items: each lane takes the same smaller or larger value.
struct CanvasBoxAccumulator
{
#if defined(__SSE2__)
    __m128 lo, hi;
    CanvasBoxAccumulator() : lo(_mm_set1_ps(std::numeric_limits<float>::infinity())), hi(_mm_set1_ps(-std::numeric_limits<float>::infinity())) {}
    void Add(const MinMaxBox& box)
    {
        // Both corners from the box's own 24 bytes (the fourth lanes are not used).
        const __m128 a = _mm_loadu_ps(&box.m_Min.x), z = _mm_loadu_ps(&box.m_Min.z);
        const __m128 b = _mm_shuffle_ps(z, z, _MM_SHUFFLE(3, 3, 2, 1));
        // MinMaxBox::IsEmpty, a minimum above its maximum, in three lanes at once.
        if (_mm_movemask_ps(_mm_cmpgt_ps(a, b)) & 7)
            return;
        // Min(m, p) is m < p ? m : p, as the lane minimum of (m, p) is.
        lo = _mm_min_ps(_mm_min_ps(lo, a), b);
        hi = _mm_max_ps(_mm_max_ps(hi, a), b);
    }
    MinMaxBox Result() const
    {
        alignas(16) float l[4], h[4];
        _mm_store_ps(l, lo);
        _mm_store_ps(h, hi);
        return MinMaxBox(Vector3f(l[0], l[1], l[2]), Vector3f(h[0], h[1], h[2]));
    }
#else
    MinMaxBox box = MinMaxBox::Empty();
    void Add(const MinMaxBox& b)
    {
        if (b.IsEmpty())
            return;
        box.Encapsulate(b.m_Min);
        box.Encapsulate(b.m_Max);
    }
    MinMaxBox Result() const { return box; }
#endif
};

struct CanvasSortKey
{
    int32_t index;
    int32_t depth;
    int32_t materialId;
    uint32_t textureId;
};

struct CanvasBatch
{
    uint8_t nestedCanvas;
    // Some draw call's sheet has "_UseClipRect" not 0 (what BatchUsesClipRect finds), noted by
    // the batch step that writes those sheets, so that a frame need not look it up again.
    uint8_t usesClip;
    int32_t materialId;
    int32_t firstDrawCall;
    int32_t drawCallCount;
};

// The range handed to the device's buffer draw; laid out like DrawBuffersRange.
struct CanvasDrawRange
{
    int32_t topology;
    uint32_t indexByteOffset;
    uint32_t indexCount;
    uint32_t baseVertex;
    uint32_t firstVertex;
    uint32_t vertexCount;
    uint32_t reserved0;
    uint32_t reserved1;
};
static_assert(sizeof(CanvasDrawRange) == 32, "the device's range record is eight 32-bit fields");

struct CanvasDrawCall
{
    ShaderPropertySheet* sheet = nullptr; // counted reference, shared with render nodes
    CanvasDrawRange range = {-1, 0, 0, 0, 0, 0, 0, 0};
};

// One per item, in sorted order, for the buffer fill: one cache line. The matrix is the item's
// own, not a copy: the items stay until the fill is done with them.
struct alignas(64) CanvasGeometryInstruction
{
    SharedMeshData* meshData; // counted reference
    const Matrix4x4f* matrix;
    int32_t firstVertex;
    int32_t vertexCount;
    int32_t firstIndexByte;
    int32_t indexCount;
    float color[4];
    int32_t baseVertex; // first vertex of the item's draw call in the canvas buffer
    // Where the fill writes the item's vertices and indices in the canvas buffers (where it would,
    // for one it skips): a part of the fill starts from these.
    uint32_t bufferVertex;
    uint32_t bufferIndex;
    uint8_t drawn;
};
static_assert(sizeof(CanvasGeometryInstruction) == 64, "a geometry instruction is one cache line");

// A canvas's vertex and index buffers; the count is changed on the main thread only.
struct CanvasBuffers : public SingleThreadedSharedObject<CanvasBuffers>
{
    explicit CanvasBuffers(MemLabelId label) : SingleThreadedSharedObject<CanvasBuffers>(label) {}
    ~CanvasBuffers() override;

    GfxBuffer* m_VertexBuffer = nullptr;
    GfxBuffer* m_IndexBuffer = nullptr;
};

struct CanvasRenderData
{
    dynamic_array<CanvasBatch> batches;
    dynamic_array<CanvasDrawCall> drawCalls; // constructed draw calls, kept across rebuilds
    int32_t usedDrawCalls = 0;
    MinMaxBox bounds = MinMaxBox::Empty();
    CanvasBuffers* canvasBuffers = nullptr;
    int32_t channelMask = 0;
    JobFence jobFence;
    uint32_t fillHandle = 0;
    // The last rebuild's records drew more sub-meshes than one each: the next one counts its item
    // slots first instead of starting from one per record.
    uint8_t severalDrawsPerRecord = 0;

    CanvasRenderData() = default;
    ~CanvasRenderData();
    CanvasRenderData(const CanvasRenderData&) = delete;
    CanvasRenderData& operator=(const CanvasRenderData&) = delete;

    // Back to the empty state: sheets, fill handle and buffers released, arrays freed.
    static void Clear(CanvasRenderData& renderData);
};

// A canvas of up to this many records makes one item range (see SplitCanvasRecordRanges).
enum : int32_t { kCanvasRecordsPerRange = 1024 };

// Built by the canvas update for a rebuild.
struct CanvasGeometrySettings
{
    uint8_t screenSpace = 1;
    float sortingBucketSize = 0.1f;
    int32_t minimumCellSize = 1;
    int32_t additionalShaderChannels = 0;
    // A rebuild of at most this many records runs every step on the calling thread: one item
    // range, so the steps run one after another either way, and each hand-off to a worker costs
    // about as much as a step of a small canvas. The same batches, draw calls and bytes either way.
    int32_t inlineRecordLimit = kCanvasRecordsPerRange;
};

// Additional shader channels (bits of the canvas setting).
enum : int32_t
{
    kCanvasChannelUV1 = 1,
    kCanvasChannelUV2 = 2,
    kCanvasChannelUV3 = 4,
    kCanvasChannelNormal = 8,
    kCanvasChannelTangent = 16
};

// The interleaved canvas vertex layout: 24 bytes plus 12 normal, 16 tangent, 8 per extra uv.
uint32_t GetCanvasVertexStride(int32_t additionalChannels);
// The shader-channel mask of that layout (position, colour and uv0 always).
uint32_t GetCanvasShaderChannelMask(int32_t additionalChannels);

// Rebuilds the render data from the records with jobs and a buffer fill; results are there once
// the render data's job fence and fill are done (WaitForCanvasRenderData).
void GenerateCanvasBatches(CanvasRenderData& renderData, int recordCount, const CanvasRendererRecord* records, int vertexTotal, int indexTotal,
                           const CanvasGeometrySettings& settings, float canvasAlpha);
void EnsureCanvasBuffers(CanvasRenderData& renderData, int vertexTotal, int indexTotal, int32_t channels);
// True when the item is emitted.
bool BuildCanvasDrawEntry(CanvasDrawItem& item, const CanvasRendererRecord& record, int subMeshIndex, bool screenSpace);
// Waits for the rebuild jobs and the buffer fill of the render data.
void WaitForCanvasRenderData(CanvasRenderData& renderData);

// The sort and batch steps of a rebuild (run by the rebuild jobs; callable alone).
namespace CanvasBatcher
{
    // Assigns depths with the depth grid and writes the items into output in sorted order.
    void SortItems(const CanvasDrawItem* items, int count, CanvasDrawItem* output, int cellSize);
    // The same order as positions into items (order has count elements): the rebuild batches
    // through it instead of copying every item. True when it is the array order (the rebuild
    // then batches the items as they are).
    bool SortItemOrder(const CanvasDrawItem* items, int count, int32_t* order, int cellSize);
    // The same with the items' look tally known (the rebuild's item jobs make it).
    bool SortItemOrder(const CanvasDrawItem* items, int count, int32_t* order, int cellSize, const CanvasLookTally& looks);
    // The look tally of the items.
    CanvasLookTally TallyItemLooks(const CanvasDrawItem* items, int count);
    // The depth the sort gives each item (depths has count elements).
    void ComputeItemDepths(const CanvasDrawItem* items, int count, int32_t* depths, int cellSize);
    // Builds batches, draw calls, count instructions and the bounds from the sorted items; the
    // instructions point at the items' matrices.
    void BatchItems(CanvasRenderData& renderData, const CanvasDrawItem* sortedItems, CanvasGeometryInstruction* instructions, int count, float tintR,
                    float tintG, float tintB, float tintA);
    // BatchItems over items[order[0]], items[order[1]], ...
    void BatchItemsInOrder(CanvasRenderData& renderData, const CanvasDrawItem* items, const int32_t* order, CanvasGeometryInstruction* instructions,
                           int count, float tintR, float tintG, float tintB, float tintA);
    // The first reason why item may not share a draw call with recorded (0: it may).
    int CanBatchWith(const CanvasDrawItem& recorded, const CanvasDrawItem& item);
    // int(min(|extent| x bucket, 2147483520)), NaN giving 0.
    int CellSizeFromExtent(float extent, float bucket);
    // The cell size of a canvas rectangle: 120 without one; results below 2 become 1.
    int ComputeDepthCellSize(bool hasRect, float width, float height, float bucket);
}

}
