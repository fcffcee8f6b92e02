// Canvas batching on a device that keeps buffer bytes: depth-grid order, the 65,535-vertex cut,
// nested-canvas placeholders, draw-call sheets and colours, and a whole rebuild through the jobs
// and the buffer fill with the bytes it writes. Runs in its own process: it installs the main
// device and creates engine objects.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestEnvironment.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/UI/CanvasBatchRendering.h"
#include "Runtime/UI/CanvasGeometryJobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using namespace UI;

namespace
{
// Buffers with their bytes; every mapped range writes into its own staging block.
class ByteBufferDevice : public GfxDevice
{
public:
    struct Buffer : GfxBuffer
    {
        std::vector<uint8_t> bytes;
    };
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override
    {
        Buffer* b = new Buffer();
        b->desc = desc;
        b->bytes.assign(desc.size, 0);
        ++created;
        return b;
    }
    void UpdateBuffer(GfxBuffer*, const void*, uint32_t) override {}
    void DeleteBuffer(GfxBuffer* b) override
    {
        ++deleted;
        delete static_cast<Buffer*>(b);
    }
    void* BeginBufferWrite(GfxBuffer* b, size_t offset, size_t size) override
    {
        Buffer* buffer = static_cast<Buffer*>(b);
        if (refuseMaps || offset + size > buffer->bytes.size())
            return nullptr;
        std::vector<uint8_t>& staging = m_Staging[b];
        staging.assign(size, 0xCD);
        m_Offsets[b] = offset;
        return staging.data();
    }
    void EndBufferWrite(GfxBuffer* b, size_t written) override
    {
        Buffer* buffer = static_cast<Buffer*>(b);
        std::memcpy(buffer->bytes.data() + m_Offsets[b], m_Staging[b].data(), written);
        ++unmaps;
    }
    void DrawBuffers(GfxBuffer* indexBuffer, int indexSize, std::span<const VertexStreamSource> streams, std::span<const DrawBuffersRange> ranges,
                     VertexDeclaration*) override
    {
        for (const DrawBuffersRange& r : ranges)
            draws.push_back({indexBuffer, streams.empty() ? 0u : streams[0].stride, r});
    }

    struct Draw
    {
        GfxBuffer* indexBuffer;
        uint32_t stride;
        DrawBuffersRange range;
    };
    std::vector<Draw> draws;
    int created = 0, deleted = 0, unmaps = 0;
    bool refuseMaps = false;

private:
    std::map<GfxBuffer*, std::vector<uint8_t> > m_Staging;
    std::map<GfxBuffer*, size_t> m_Offsets;
};

// A draw item with the rectangle (x0, y0)-(x1, y1) in canvas space.
CanvasDrawItem Item(int index, float x0, float y0, float x1, float y1, int material, int texture, uint32_t vertices = 4)
{
    CanvasDrawItem item;
    std::memset(static_cast<void*>(&item), 0, sizeof(item));
    item.index = index;
    item.recordIndex = index;
    item.materialId = material;
    item.textureId = texture;
    item.rectA[0] = x0;
    item.rectA[1] = y0;
    item.rectA[2] = -x1;
    item.rectA[3] = -y1;
    item.rectB[0] = x1;
    item.rectB[1] = y1;
    item.rectB[2] = -x0;
    item.rectB[3] = -y0;
    item.bounds = MinMaxBox(Vector3f(x0, y0, 0.0f), Vector3f(x1, y1, 0.0f));
    item.matrix = Matrix4x4f(Matrix4x4f::kIdentity);
    item.color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    item.alphaFactor = 1.0f;
    item.flat = 1;
    item.drawn = 1;
    item.subMesh.vertexCount = vertices;
    item.subMesh.indexCount = vertices / 4 * 6;
    return item;
}

CanvasDrawItem Placeholder(int index)
{
    CanvasDrawItem item = Item(index, 0.0f, 0.0f, 100.0f, 100.0f, 0, 0, 0);
    item.placeholder = 1;
    return item;
}

struct Batched
{
    std::vector<CanvasDrawItem> sorted;
    std::vector<CanvasGeometryInstruction> instructions;
};

// Sorts and batches items into renderData (no jobs).
Batched SortAndBatch(CanvasRenderData& renderData, std::vector<CanvasDrawItem> items, int cellSize = 10, float alpha = 1.0f)
{
    Batched out;
    out.sorted.resize(items.size());
    out.instructions.resize(items.size());
    CanvasBatcher::SortItems(items.data(), (int)items.size(), out.sorted.data(), cellSize);
    renderData.batches.clear();
    renderData.usedDrawCalls = 0;
    CanvasBatcher::BatchItems(renderData, out.sorted.data(), out.instructions.data(), (int)items.size(), 1.0f, 1.0f, 1.0f, alpha);
    return out;
}

std::vector<int> SortedRecords(const Batched& b)
{
    std::vector<int> order;
    for (const CanvasDrawItem& item : b.sorted)
        order.push_back(item.recordIndex);
    return order;
}

class CanvasBatchingTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EnsureObjectLayerForMeshTests();
        if (!IsJobSystemCreated())
            CreateJobSystem();
    }
    void SetUp() override { SetGfxDevice(&device); }
    void TearDown() override
    {
        renderData.reset();
        for (Mesh* mesh : meshes)
            DestroySingleObject(mesh);
        for (Material* material : materials)
            DestroySingleObject(material);
        SetGfxDevice(nullptr);
    }

    // A mesh of quads (x0, y0, x1, y1) with vertex colours and uv0 = corner index.
    Mesh& QuadMesh(const std::vector<std::array<float, 4> >& quads, ColorRGBA color)
    {
        Mesh* mesh = CreateObjectFromCode<Mesh>();
        meshes.push_back(mesh);
        std::vector<Vector3f> positions;
        std::vector<ColorRGBA> colors;
        std::vector<float> uvs;
        std::vector<uint16_t> indices;
        for (const auto& q : quads)
        {
            const uint16_t base = (uint16_t)positions.size();
            positions.push_back(Vector3f(q[0], q[1], 0.0f));
            positions.push_back(Vector3f(q[0], q[3], 0.0f));
            positions.push_back(Vector3f(q[2], q[3], 0.0f));
            positions.push_back(Vector3f(q[2], q[1], 0.0f));
            for (int k = 0; k < 4; ++k)
            {
                colors.push_back(color);
                uvs.push_back((float)k);
                uvs.push_back((float)(10 + k));
            }
            for (uint16_t i : {0, 1, 2, 2, 3, 0})
                indices.push_back((uint16_t)(base + i));
        }
        EXPECT_TRUE(mesh->SetVertices(positions.data(), (uint32_t)positions.size()));
        mesh->SetColors32(colors.data(), (uint32_t)colors.size());
        mesh->SetUVs(0, uvs.data(), 2, (uint32_t)colors.size());
        EXPECT_TRUE(mesh->SetSubMeshIndices(indices.data(), (uint32_t)indices.size(), 0, kPrimitiveTriangles, Mesh::SourceIs16Bit));
        return *mesh;
    }

    Material* NewMaterial()
    {
        Material* material = CreateObjectFromCode<Material>();
        materials.push_back(material);
        return material;
    }

    // Links a record for the mesh into the batch data, placed by matrix.
    CanvasRendererRecord& AddRecord(Mesh& mesh, int material, int texture, const Matrix4x4f& matrix = Matrix4x4f(Matrix4x4f::kIdentity))
    {
        links.emplace_back(new CanvasRecordLink());
        CanvasBatchData::AddRecord(batchData, *links.back());
        CanvasRendererRecord& r = batchData.records.back();
        const SharedMeshData& shared = mesh.GetSharedMeshData();
        r.meshData = const_cast<SharedMeshData*>(&shared);
        r.meshData->Retain();
        r.drawCount = 1;
        r.materialIds[0] = material;
        r.textureId = texture;
        r.subMeshes[0] = shared.m_SubMeshes[0];
        r.matrix = matrix;
        MinMaxBox box = MinMaxBox::Empty();
        const VertexData& vd = shared.GetVertexData();
        const uint8_t* p = vd.GetChannelDataPtr(ShaderChannel::Position);
        for (uint32_t i = 0; i < vd.GetVertexCount(); ++i)
        {
            Vector3f corner;
            std::memcpy(&corner, p + (size_t)vd.GetChannelStride(ShaderChannel::Position) * i, sizeof(corner));
            box.Encapsulate(matrix.MultiplyPoint3(corner));
        }
        r.canvasBounds = box;
        const float a[4] = {box.m_Min.x, box.m_Min.y, -box.m_Max.x, -box.m_Max.y}, b[4] = {box.m_Max.x, box.m_Max.y, -box.m_Min.x, -box.m_Min.y};
        std::memcpy(r.rectA, a, sizeof(a));
        std::memcpy(r.rectB, b, sizeof(b));
        batchData.vertexTotal += (int)r.subMeshes[0].vertexCount;
        batchData.indexTotal += (int)r.subMeshes[0].indexCount;
        return r;
    }

    void Rebuild(const CanvasGeometrySettings& settings = CanvasGeometrySettings(), float alpha = 1.0f)
    {
        GenerateCanvasBatches(*renderData, (int)batchData.records.size(), batchData.records.data(), batchData.vertexTotal, batchData.indexTotal, settings,
                              alpha);
        WaitForCanvasRenderData(*renderData);
    }

    const std::vector<uint8_t>& VertexBytes() { return static_cast<ByteBufferDevice::Buffer*>(renderData->canvasBuffers->m_VertexBuffer)->bytes; }
    std::vector<uint16_t> Indices()
    {
        const std::vector<uint8_t>& bytes = static_cast<ByteBufferDevice::Buffer*>(renderData->canvasBuffers->m_IndexBuffer)->bytes;
        std::vector<uint16_t> out(bytes.size() / 2);
        std::memcpy(out.data(), bytes.data(), out.size() * 2);
        return out;
    }

    ByteBufferDevice device;
    std::vector<Mesh*> meshes;
    std::vector<Material*> materials;
    std::vector<std::unique_ptr<CanvasRecordLink> > links;
    CanvasBatchData batchData;
    std::unique_ptr<CanvasRenderData> renderData = std::make_unique<CanvasRenderData>();
};
}

// ---------------------------------------------------------------------------------------------
// Depth grid and sort

TEST(CanvasDepthOrder, OverlapsDecideDepthAndDrawCalls)
{
    struct Case
    {
        const char* name;
        std::vector<CanvasDrawItem> items;
        std::vector<int> order;    // record indices in draw order
        int drawCalls;
    };
    const Case cases[] = {
        // A, T over A with another texture, B over T with A's texture: A 0, T 1, B 2.
        {"stacked", {Item(0, 0, 0, 10, 10, 1, 5), Item(1, 5, 5, 15, 15, 1, 6), Item(2, 12, 12, 20, 20, 1, 5)}, {0, 1, 2}, 3},
        // B clear of T: depth 0, batched with A before T.
        {"apart", {Item(0, 0, 0, 10, 10, 1, 5), Item(1, 5, 5, 15, 15, 1, 6), Item(2, 30, 30, 40, 40, 1, 5)}, {0, 2, 1}, 2},
        // Rectangles that only touch along an edge do not overlap.
        {"touching", {Item(0, 0, 0, 10, 10, 1, 5), Item(1, 10, 0, 20, 10, 1, 6), Item(2, 20, 0, 30, 10, 1, 5)}, {0, 2, 1}, 2},
        // Two non-overlapping images of one material and texture share a draw call in any order.
        {"same", {Item(0, 40, 40, 50, 50, 1, 5), Item(1, 0, 0, 10, 10, 1, 5)}, {0, 1}, 1},
        // An overlapping item that can batch with the topmost stays at its depth.
        {"batchable", {Item(0, 0, 0, 10, 10, 1, 5), Item(1, 5, 5, 15, 15, 1, 5)}, {0, 1}, 1},
        // Material sorts before texture at one depth.
        {"material", {Item(0, 0, 0, 10, 10, 2, 5), Item(1, 30, 30, 40, 40, 1, 6)}, {1, 0}, 2},
    };
    for (const Case& c : cases)
    {
        CanvasRenderData renderData;
        const Batched b = SortAndBatch(renderData, c.items);
        EXPECT_EQ(c.order, SortedRecords(b)) << c.name;
        EXPECT_EQ(c.drawCalls, renderData.usedDrawCalls) << c.name;
    }
}

// The overlap test on each side of a rectangle R (10..20 x 10..20): another item of a texture
// that sorts first (4 against R's 5) goes below R when it only touches R, above it when it
// reaches one unit in. One cell holds both, so only the overlap test decides.
TEST(CanvasDepthOrder, TouchingOnEachSideIsNoOverlapOneUnitInIs)
{
    struct Case
    {
        const char* name;
        float x0, y0, x1, y1;
        bool overlaps;
    };
    const Case cases[] = {
        {"left, touching", 0, 10, 10, 20, false},   {"left, one in", 1, 10, 11, 20, true},
        {"right, touching", 20, 10, 30, 20, false}, {"right, one in", 19, 10, 29, 20, true},
        {"below, touching", 10, 0, 20, 10, false},  {"below, one in", 10, 1, 20, 11, true},
        {"above, touching", 10, 20, 20, 30, false}, {"above, one in", 10, 19, 20, 29, true},
        {"corner, touching", 20, 20, 30, 30, false}, {"corner, one in", 19, 19, 29, 29, true},
    };
    for (const Case& c : cases)
    {
        CanvasRenderData renderData;
        const Batched b = SortAndBatch(renderData, {Item(0, 10, 10, 20, 20, 1, 5), Item(1, c.x0, c.y0, c.x1, c.y1, 1, 4)}, 1000);
        EXPECT_EQ(c.overlaps ? (std::vector<int>{0, 1}) : (std::vector<int>{1, 0}), SortedRecords(b)) << c.name;
        EXPECT_EQ(2, renderData.usedDrawCalls) << c.name;
    }
}

TEST(CanvasDepthOrder, BarriersSplitTheGrid)
{
    // A non-flat item, an item with NaN bounds and one with bounds far beyond any cell count all
    // draw above everything before them, and everything after them draws after them.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<CanvasDrawItem> items = {Item(0, 0, 0, 10, 10, 1, 5), Item(1, 20, 20, 30, 30, 1, 5), Item(2, 40, 40, 50, 50, 1, 5)};
    CanvasDrawItem rotated = Item(3, 0, 0, 10, 10, 1, 5);
    rotated.flat = 0;
    CanvasDrawItem broken = Item(4, nan, 0, 10, 10, 1, 5);
    CanvasDrawItem huge = Item(5, -3e30f, -3e30f, 3e30f, 3e30f, 1, 5);
    items.insert(items.begin() + 1, rotated);
    items.insert(items.begin() + 3, broken);
    items.insert(items.begin() + 4, huge);
    // Array: A(0) rotated(3) B(1) broken(4) huge(5) C(2); a cell size of 1 would give the huge
    // item 10^61 cells.
    CanvasRenderData renderData;
    const Batched b = SortAndBatch(renderData, items, 1);
    EXPECT_EQ((std::vector<int>{0, 3, 1, 4, 5, 2}), SortedRecords(b));

    // Without the barriers A, B and C (apart, one material and texture) form one draw call.
    CanvasRenderData plain;
    SortAndBatch(plain, {Item(0, 0, 0, 10, 10, 1, 5), Item(1, 20, 20, 30, 30, 1, 5), Item(2, 40, 40, 50, 50, 1, 5)}, 1);
    EXPECT_EQ(1, plain.usedDrawCalls);
}

TEST(CanvasDepthOrder, CanBatchWithGivesTheFirstReason)
{
    const CanvasDrawItem base = Item(0, 0, 0, 10, 10, 1, 5);
    auto with = [&](auto change) {
        CanvasDrawItem other = Item(1, 0, 0, 10, 10, 1, 5);
        change(other);
        return CanvasBatcher::CanBatchWith(base, other);
    };
    EXPECT_EQ(0, with([](CanvasDrawItem&) {}));
    EXPECT_EQ(0, with([](CanvasDrawItem& o) { o.recordIndex = 0; o.materialId = 9; }));
    EXPECT_EQ(1, with([](CanvasDrawItem& o) { o.flat = 0; o.materialId = 9; }));
    EXPECT_EQ(2, with([](CanvasDrawItem& o) { o.placeholder = 1; o.materialId = 9; }));
    EXPECT_EQ(4, with([](CanvasDrawItem& o) { o.materialId = 9; o.textureId = 9; }));
    EXPECT_EQ(8, with([](CanvasDrawItem& o) { o.clip = 1; }));
    EXPECT_EQ(16, with([](CanvasDrawItem& o) { o.textureId = 9; o.sampleAdd = 1; }));
    EXPECT_EQ(32, with([](CanvasDrawItem& o) { o.sampleAdd = 1; }));
    EXPECT_EQ(0, with([](CanvasDrawItem& o) { o.alphaTextureId = 77; }));
    // Clip rectangles are compared only when clipping is on, within 1e-6.
    EXPECT_EQ(0, with([](CanvasDrawItem& o) { o.clipRect[0] = 5.0f; }));
}

TEST(CanvasDepthOrder, CellSizes)
{
    EXPECT_EQ(100, CanvasBatcher::CellSizeFromExtent(1000.0f, 0.1f));
    EXPECT_EQ(100, CanvasBatcher::CellSizeFromExtent(-1000.0f, 0.1f));
    EXPECT_EQ(2147483520, CanvasBatcher::CellSizeFromExtent(3e38f, 1.0f));
    EXPECT_EQ(0, CanvasBatcher::CellSizeFromExtent(std::numeric_limits<float>::quiet_NaN(), 0.1f));
    EXPECT_EQ(120, CanvasBatcher::ComputeDepthCellSize(false, 800.0f, 600.0f, 0.1f));
    EXPECT_EQ(80, CanvasBatcher::ComputeDepthCellSize(true, 800.0f, 600.0f, 0.1f));
    EXPECT_EQ(1, CanvasBatcher::ComputeDepthCellSize(true, 15.0f, 10.0f, 0.1f));
}

namespace
{
// The depths of the grid sort computed pairwise: an item looks at every earlier item recorded
// since the last barrier run that shares a cell with it and overlaps it (strictly).
std::vector<int32_t> ReferenceDepths(const std::vector<CanvasDrawItem>& items, int cellSize)
{
    struct Recorded
    {
        int index;
        int32_t local;
        int64_t x0, x1, y0, y1;
    };
    std::vector<Recorded> recorded;
    std::vector<int32_t> depths;
    int32_t base = 0, maxDepth = 0;
    bool inBarrierRun = false;
    const float cs = (float)cellSize;
    for (size_t i = 0; i < items.size(); ++i)
    {
        const CanvasDrawItem& item = items[i];
        const float minX = item.rectA[0], minY = item.rectA[1], maxX = -item.rectA[2], maxY = -item.rectA[3];
        const int64_t x0 = (int64_t)std::floor(minX / cs), x1 = (int64_t)std::ceil(maxX / cs);
        const int64_t y0 = (int64_t)std::floor(minY / cs), y1 = (int64_t)std::ceil(maxY / cs);
        const int64_t cells = std::max<int64_t>(0, x1 - x0) * std::max<int64_t>(0, y1 - y0);
        if (!item.flat || item.placeholder || cells > kCanvasMaxItemCells)
        {
            depths.push_back(++maxDepth);
            inBarrierRun = true;
            continue;
        }
        if (inBarrierRun)
        {
            recorded.clear();
            base = maxDepth + 1;
            inBarrierRun = false;
        }
        int32_t best = -1;
        bool batchable = true;
        for (const Recorded& e : recorded)
        {
            const CanvasDrawItem& other = items[(size_t)e.index];
            // An item of no width or height on a cell boundary covers no cell.
            const bool shareCell = cells > 0 && e.x0 < x1 && x0 < e.x1 && e.y0 < y1 && y0 < e.y1;
            const bool overlap = maxX > other.rectA[0] && maxY > other.rectA[1] && minX < -other.rectA[2] && minY < -other.rectA[3];
            if (!shareCell || !overlap)
                continue;
            if (e.local > best)
            {
                best = e.local;
                batchable = true;
            }
            if (e.local == best && batchable)
                batchable = CanvasBatcher::CanBatchWith(other, item) == 0;
        }
        const int32_t local = best < 0 ? 0 : (batchable ? best : best + 1);
        if (cells > 0)
            recorded.push_back({(int)i, local, x0, x1, y0, y1});
        depths.push_back(base + local);
        maxDepth = std::max(maxDepth, base + local);
    }
    return depths;
}

// How the items of RandomDepthItems look (material, texture, clipping, sample-add flag).
struct RandomLooks
{
    // 0: every item looks as it happens to; n: one item in n does, the others share one look.
    int otherLookEvery = 0;
    bool sharedLookClips = false; // the shared look clips to one rectangle
    bool oneLookOnly = false;     // no item differs from the shared look
};

// Items on a lattice (so that edges often touch exactly), copies and nested rectangles, several
// materials, textures and clip rectangles, sub-meshes of one record, a few rectangles turned
// inside out, and a few barriers.
std::vector<CanvasDrawItem> RandomDepthItems(uint32_t seed, int count, int extent, int maxSize, float step, RandomLooks looks = RandomLooks())
{
    std::mt19937 random(seed);
    auto below = [&random](int n) { return (int)(random() % (uint32_t)n); };
    std::vector<CanvasDrawItem> items;
    int record = 0;
    for (int i = 0; i < count; ++i)
    {
        CanvasDrawItem item;
        const int shape = below(20);
        if (shape == 0 && !items.empty())
            item = items[(size_t)below((int)items.size())]; // the same rectangle again
        else if (shape == 1 && !items.empty())
        {
            // Inside an earlier rectangle.
            const CanvasDrawItem& outer = items[(size_t)below((int)items.size())];
            const float w = -outer.rectA[2] - outer.rectA[0], h = -outer.rectA[3] - outer.rectA[1];
            const float x0 = outer.rectA[0] + w * 0.25f, y0 = outer.rectA[1] + h * 0.25f;
            item = Item(0, x0, y0, x0 + w * 0.5f, y0 + h * 0.5f, 1, 5);
        }
        else if (shape == 2)
        {
            // Bad input: a rectangle whose minimum lies past its maximum on one axis.
            const float x0 = (float)below(extent) * step, y0 = (float)below(extent) * step, h = (float)below(maxSize + 1) * step;
            item = Item(0, x0 + 0.6f * step, y0, x0 + 0.3f * step, y0 + h, 1, 5);
        }
        else
        {
            const float x0 = (float)below(extent) * step, y0 = (float)below(extent) * step;
            // Some rectangles have no width or no height.
            const float w = (float)below(maxSize + 1) * step, h = (float)below(maxSize + 1) * step;
            item = Item(0, x0, y0, x0 + w, y0 + h, 1, 5);
        }
        if (looks.otherLookEvery == 0)
        {
            item.materialId = 1 + below(3);
            item.textureId = 5 + below(2);
            item.clip = below(8) == 0 ? 1 : 0;
            item.clipRect[0] = (float)below(2);
            item.sampleAdd = below(10) == 0 ? 1 : 0;
        }
        else
        {
            item.materialId = 1;
            item.textureId = 5;
            item.clip = looks.sharedLookClips ? 1 : 0;
            item.clipRect[0] = 1.0f;
            item.sampleAdd = 0;
            // The others differ from the shared look in one respect.
            if (!looks.oneLookOnly && below(looks.otherLookEvery) == 0)
                switch (below(6))
                {
                    case 0: item.materialId = 2; break;
                    case 1: item.textureId = 6; break;
                    case 2: item.clip ^= 1; break;
                    case 3: item.clipRect[0] = 0.0f; break;
                    case 4: item.clipRect[0] += 5e-7f; break; // within the batching tolerance, not equal
                    default: item.sampleAdd = 1; break;
                }
        }
        item.flat = below(100) == 0 ? 0 : 1;
        item.placeholder = 0;
        // A record's further sub-meshes follow it directly and share its rectangle.
        if (below(6) != 0 || items.empty())
            ++record;
        else
            std::memcpy(item.rectA, items.back().rectA, sizeof(item.rectA));
        item.recordIndex = record;
        item.index = i;
        items.push_back(item);
    }
    return items;
}
}

TEST(CanvasDepthOrder, DepthsAndOrderMatchAPairwiseReference)
{
    struct Case
    {
        const char* name;
        uint32_t seed;
        int count, extent, maxSize;
        float step;
        int cellSize;
        RandomLooks looks;
    };
    const Case cases[] = {
        // Everything in one cell: the cell's entries are binned and pruned by depth.
        {"one cell", 11, 400, 40, 12, 1.0f, 1000},
        // Items over several cells of a dense grid.
        {"many cells", 12, 400, 60, 16, 1.0f, 7},
        // Cells of one unit: every item covers up to 16 x 16 cells.
        {"unit cells", 13, 300, 30, 16, 1.0f, 1},
        // Coordinates off the bins' boundaries, larger rectangles.
        {"fractional", 14, 400, 200, 60, 0.37f, 10},
        // Deep stacks in a small area.
        {"stacked", 15, 400, 6, 6, 1.0f, 4},
        // Mostly one look: cells stay free of lookups until an item of another look comes.
        {"one look in one cell", 16, 400, 40, 12, 1.0f, 1000, {6, false}},
        {"one clipped look over many cells", 17, 400, 60, 16, 1.0f, 7, {10, true}},
        {"one look stacked", 18, 400, 6, 6, 1.0f, 4, {5, false}},
        // One look only: every item of the grid is at the depth of the barriers before it.
        {"one look only", 19, 1000, 60, 16, 1.0f, 7, {1, true, true}},
    };
    for (const Case& c : cases)
    {
        const std::vector<CanvasDrawItem> items = RandomDepthItems(c.seed, c.count, c.extent, c.maxSize, c.step, c.looks);
        const std::vector<int32_t> expected = ReferenceDepths(items, c.cellSize);
        std::vector<int32_t> depths(items.size(), -7);
        CanvasBatcher::ComputeItemDepths(items.data(), (int)items.size(), depths.data(), c.cellSize);
        EXPECT_EQ(expected, depths) << c.name;
        // The cases must reach deep: a reference of all zeros would not test the pruning.
        EXPECT_GE(*std::max_element(expected.begin(), expected.end()), 6) << c.name;

        // Draw order: depth, material, texture, position.
        std::vector<int> expectedOrder(items.size());
        for (size_t i = 0; i < items.size(); ++i)
            expectedOrder[i] = (int)i;
        std::sort(expectedOrder.begin(), expectedOrder.end(), [&](int a, int b) {
            const CanvasDrawItem &x = items[(size_t)a], &y = items[(size_t)b];
            if (expected[(size_t)a] != expected[(size_t)b])
                return expected[(size_t)a] < expected[(size_t)b];
            if (x.materialId != y.materialId)
                return x.materialId < y.materialId;
            if (x.textureId != y.textureId)
                return (uint32_t)x.textureId < (uint32_t)y.textureId;
            return a < b;
        });
        std::vector<int32_t> order(items.size(), -1);
        const bool inArrayOrder = CanvasBatcher::SortItemOrder(items.data(), (int)items.size(), order.data(), c.cellSize);
        EXPECT_EQ(std::vector<int32_t>(expectedOrder.begin(), expectedOrder.end()), order) << c.name;
        EXPECT_EQ(std::is_sorted(expectedOrder.begin(), expectedOrder.end()), inArrayOrder) << c.name;
        std::vector<CanvasDrawItem> sorted(items.size());
        CanvasBatcher::SortItems(items.data(), (int)items.size(), sorted.data(), c.cellSize);
        std::vector<int> sortedPositions;
        for (const CanvasDrawItem& item : sorted)
            sortedPositions.push_back(item.index);
        EXPECT_EQ(expectedOrder, sortedPositions) << c.name;

        // Batching the copies and batching through the order give the same batches and draws.
        CanvasRenderData copied, indexed;
        std::vector<CanvasGeometryInstruction> a(items.size()), b(items.size());
        CanvasBatcher::BatchItems(copied, sorted.data(), a.data(), (int)items.size(), 1.0f, 1.0f, 1.0f, 1.0f);
        CanvasBatcher::BatchItemsInOrder(indexed, items.data(), order.data(), b.data(), (int)items.size(), 1.0f, 1.0f, 1.0f, 1.0f);
        ASSERT_EQ(copied.batches.size(), indexed.batches.size()) << c.name;
        if (!c.looks.oneLookOnly)
        {
            EXPECT_GT(copied.usedDrawCalls, 20) << c.name;
        }
        EXPECT_EQ(copied.usedDrawCalls, indexed.usedDrawCalls) << c.name;
        for (size_t i = 0; i < copied.batches.size(); ++i)
        {
            const CanvasBatch &x = copied.batches[i], &y = indexed.batches[i];
            EXPECT_EQ(std::make_tuple(x.nestedCanvas, x.materialId, x.firstDrawCall, x.drawCallCount),
                      std::make_tuple(y.nestedCanvas, y.materialId, y.firstDrawCall, y.drawCallCount))
                << c.name << " batch " << i;
        }
        for (int i = 0; i < copied.usedDrawCalls; ++i)
            EXPECT_EQ(0, std::memcmp(&copied.drawCalls[(size_t)i].range, &indexed.drawCalls[(size_t)i].range, sizeof(CanvasDrawRange))) << c.name;
        for (size_t i = 0; i < items.size(); ++i)
        {
            EXPECT_EQ(a[i].drawn, b[i].drawn) << c.name << " item " << i;
            EXPECT_EQ(a[i].vertexCount, b[i].vertexCount) << c.name << " item " << i;
            EXPECT_EQ(a[i].baseVertex, b[i].baseVertex) << c.name << " item " << i;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Batches and draw calls

// A frame makes one renderer per batch: its first draws take no allocation, the one past them
// moves the list into a block of its own, and the entries keep their order through the move.
TEST(CanvasBatches, BatchRendererHoldsItsFirstDrawsItself)
{
    CanvasBatchIntermediateRenderer* renderer = new CanvasBatchIntermediateRenderer();
    const size_t inline_ = CanvasBatchIntermediateRenderer::kInlineDrawCount;
    for (size_t i = 0; i <= inline_; ++i)
    {
        CanvasDrawCall call;
        call.range.indexCount = (uint32_t)(10 + i);
        call.range.firstVertex = (uint32_t)(3 * i);
        const uint64_t before = MemoryManager::GetThreadAllocationCount();
        renderer->AppendDraw(call);
        EXPECT_EQ(i < inline_ ? 0u : 1u, MemoryManager::GetThreadAllocationCount() - before) << "draw " << i;
    }
    ASSERT_EQ(inline_ + 1, renderer->GetDrawList().size());
    for (size_t i = 0; i <= inline_; ++i)
    {
        EXPECT_EQ((uint32_t)(10 + i), renderer->GetDrawList()[i].range.indexCount) << i;
        EXPECT_EQ((uint32_t)(3 * i), renderer->GetDrawList()[i].range.firstVertex) << i;
    }
    delete renderer;
}

namespace
{
// Every field of a renderer's data, for comparing two renderers.
std::vector<float> RendererFields(const BaseRenderer& renderer)
{
    const RendererData& d = renderer.GetRendererData();
    std::vector<float> out(d.m_WorldMatrix.m_Data, d.m_WorldMatrix.m_Data + 16);
    out.insert(out.end(), d.m_PreviousWorldMatrix.m_Data, d.m_PreviousWorldMatrix.m_Data + 16);
    for (const AABB* box : {&d.m_WorldAABB, &d.m_LocalAABB})
        for (const Vector3f* v : {&box->GetCenter(), &box->GetExtent()})
            out.insert(out.end(), {v->x, v->y, v->z});
    for (const Vector4f* v : {&d.m_LightmapST, &d.m_LightmapSTDynamic})
        out.insert(out.end(), {v->x, v->y, v->z, v->w});
    for (uint32_t word : {(uint32_t)d.m_TransformType, (uint32_t)d.m_StaticBatchFirstSubMesh, (uint32_t)d.m_StaticBatchSubMeshCount, d.m_SortingKey,
                          d.m_SortingGroup, (uint32_t)d.m_LightmapIndex, (uint32_t)d.m_LightmapIndexDynamic, d.m_Flags, d.m_RenderingLayerMask})
        out.push_back((float)word);
    return out;
}
}

// A batch renderer made with its settings is the default renderer initialised with them, field
// for field, also in a pool block that held other bytes before.
TEST(CanvasBatches, ARendererMadeWithItsSettingsIsTheDefaultOneInitialised)
{
    CanvasBatchRendererList list;
    Matrix4x4f m(Matrix4x4f::kIdentity);
    m.Get(0, 0) = 2.0f; // a scale on one axis: transform type 2
    m.Get(1, 3) = 5.0f;
    const AABB bounds(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    CanvasBatchIntermediateRenderer* reference = new CanvasBatchIntermediateRenderer();
    reference->Initialize(list, nullptr, 7, m, 3, bounds, 42, 40, true);

    void* block = CanvasBatchIntermediateRenderer::operator new(sizeof(CanvasBatchIntermediateRenderer));
    std::memset(block, 0xA5, sizeof(CanvasBatchIntermediateRenderer));
    CanvasBatchIntermediateRenderer::operator delete(block);
    CanvasBatchIntermediateRenderer* made = CreateBatchRenderer(list, nullptr, 7, m, 3, bounds, 42, 40, true);
    ASSERT_EQ(block, (void*)made) << "the pool hands the scribbled block back";

    EXPECT_EQ(RendererFields(*reference), RendererFields(*made));
    EXPECT_EQ(2, made->GetRendererData().m_TransformType);
    EXPECT_EQ(7.0f, made->GetRendererData().m_WorldAABB.GetCenter().y) << "centre 2 moved by 5";
    EXPECT_EQ(0, made->GetLayer()) << "a layer above 31 becomes 0";
    EXPECT_EQ(42, made->GetMaterialID(0));
    EXPECT_EQ(3, made->GetSortIndex());
    EXPECT_TRUE(made->UsesClip());
    EXPECT_EQ(nullptr, made->GetCanvasBuffers());
    EXPECT_EQ(nullptr, made->GetCustomProperties());
    EXPECT_TRUE(made->GetDrawList().empty());
    EXPECT_EQ(0, made->GetStaticBatchInfo().firstSubMesh);
    EXPECT_EQ(0, made->GetStaticBatchInfo().subMeshCount);
    EXPECT_EQ(2, list.Count());
    delete made;
    delete reference;
    EXPECT_EQ(0, list.Count());
}

TEST(CanvasBatches, DrawCallsStopAt65535Vertices)
{
    CanvasRenderData renderData;
    const Batched b = SortAndBatch(renderData, {Item(0, 0, 0, 10, 10, 1, 5, 30000), Item(1, 20, 0, 30, 10, 1, 5, 30000), Item(2, 40, 0, 50, 10, 1, 5, 30000)});
    ASSERT_EQ(1u, renderData.batches.size());
    EXPECT_EQ(2, renderData.batches[0].drawCallCount);
    ASSERT_EQ(2, renderData.usedDrawCalls);
    const CanvasDrawRange& first = renderData.drawCalls[0].range;
    const CanvasDrawRange& second = renderData.drawCalls[1].range;
    EXPECT_EQ(60000u, first.vertexCount);
    EXPECT_EQ(0u, first.baseVertex);
    EXPECT_EQ(30000u, second.vertexCount);
    EXPECT_EQ(60000u, second.baseVertex);
    EXPECT_EQ(2u * 90000u, second.indexByteOffset);
    EXPECT_EQ(45000u, second.indexCount);
    EXPECT_EQ(60000, b.instructions[2].baseVertex);
    // Exactly 65,535 still fits one draw call.
    CanvasRenderData exact;
    SortAndBatch(exact, {Item(0, 0, 0, 10, 10, 1, 5, 65531), Item(1, 20, 0, 30, 10, 1, 5, 4)});
    EXPECT_EQ(1, exact.usedDrawCalls);
}

TEST(CanvasBatches, PlaceholdersBecomeNestedBatches)
{
    CanvasRenderData renderData;
    const Batched b = SortAndBatch(renderData, {Item(0, 0, 0, 10, 10, 1, 5), Placeholder(1), Item(2, 20, 20, 30, 30, 1, 5)});
    EXPECT_EQ((std::vector<int>{0, 1, 2}), SortedRecords(b));
    ASSERT_EQ(3u, renderData.batches.size());
    EXPECT_EQ(0, renderData.batches[0].nestedCanvas);
    EXPECT_EQ(1, renderData.batches[1].nestedCanvas);
    EXPECT_EQ(0, renderData.batches[1].drawCallCount);
    EXPECT_EQ(0, renderData.batches[2].nestedCanvas);
    EXPECT_EQ(0, b.instructions[1].drawn);
    EXPECT_EQ(1, renderData.batches[2].firstDrawCall);

    // The overlay walk draws the nested canvas at the placeholder's place.
    std::vector<std::string> walk;
    struct Ctx
    {
        std::vector<std::string>* walk;
    } ctx{&walk};
    GfxDevice device;
    RenderOverlayBatches(device, renderData, Matrix4x4f(Matrix4x4f::kIdentity), 1,
                         [](void* c, int i) { static_cast<Ctx*>(c)->walk->push_back("nested" + std::to_string(i)); }, &ctx);
    EXPECT_EQ((std::vector<std::string>{"nested0"}), walk);
}

TEST(CanvasBatches, BoundsAreTheUnionOfTheDrawnItems)
{
    // Two drawn boxes make the bounds; a box turned inside out (empty), a nested canvas's
    // placeholder and an item that is not drawn add nothing.
    CanvasDrawItem deep = Item(1, 20, -5, 30, 30, 1, 5);
    deep.bounds = MinMaxBox(Vector3f(20, -5, -3), Vector3f(30, 30, 2));
    CanvasDrawItem inverted = Item(2, 40, 40, 50, 50, 1, 5);
    inverted.bounds = MinMaxBox(Vector3f(-50, -50, -50), Vector3f(-60, -60, -60));
    CanvasDrawItem hidden = Item(4, 60, 60, 70, 70, 1, 5);
    hidden.drawn = 0;
    hidden.bounds = MinMaxBox(Vector3f(-1000, -1000, -1000), Vector3f(1000, 1000, 1000));
    CanvasRenderData renderData;
    SortAndBatch(renderData, {Item(0, 0, 0, 10, 10, 1, 5), deep, inverted, Placeholder(3), hidden});
    const MinMaxBox& bounds = renderData.bounds;
    EXPECT_EQ(std::make_tuple(0.0f, -5.0f, -3.0f), std::make_tuple(bounds.m_Min.x, bounds.m_Min.y, bounds.m_Min.z));
    EXPECT_EQ(std::make_tuple(30.0f, 30.0f, 2.0f), std::make_tuple(bounds.m_Max.x, bounds.m_Max.y, bounds.m_Max.z));

    // Nothing drawn: the bounds stay empty.
    CanvasRenderData nothing;
    SortAndBatch(nothing, {Placeholder(0)});
    EXPECT_TRUE(nothing.bounds.IsEmpty());
}

TEST(CanvasBatches, SheetsColoursAndReuse)
{
    CanvasRenderData renderData;
    std::vector<CanvasDrawItem> items = {Item(0, 0, 0, 10, 10, 1, 5), Item(1, 20, 20, 30, 30, 2, 6)};
    items[0].alphaTextureId = 8;
    items[0].texelSize = Vector4f(0.25f, 0.5f, 4.0f, 2.0f);
    items[1].clip = 1;
    const float clip[4] = {1.0f, 2.0f, 30.0f, 40.0f};
    std::memcpy(items[1].clipRect, clip, sizeof(clip));
    items[1].sampleAdd = 1;
    items[1].color = ColorRGBAf(0.5f, 1.0f, 1.0f, 1.0f);
    items[1].alphaFactor = 0.5f;
    Batched b = SortAndBatch(renderData, items, 10, 0.5f);
    ASSERT_EQ(2, renderData.usedDrawCalls);
    const ShaderPropertySheet& s0 = *renderData.drawCalls[0].sheet;
    const ShaderPropertySheet& s1 = *renderData.drawCalls[1].sheet;
    float v[4];
    s0.GetVector(s0.FindVectorIndex(PropertyNameToID("_MainTex_TexelSize")), v);
    EXPECT_EQ(0.25f, v[0]);
    EXPECT_EQ(2.0f, v[3]);
    s0.GetVector(s0.FindVectorIndex(PropertyNameToID("_ClipRect")), v);
    EXPECT_EQ(-std::numeric_limits<float>::infinity(), v[0]);
    EXPECT_EQ(std::numeric_limits<float>::infinity(), v[3]);
    EXPECT_EQ(0.0f, s0.GetFloat(s0.FindPropertyIndex(PropertyNameToID("_UseClipRect"), ShaderPropertySheet::kFloat)));
    s1.GetVector(s1.FindVectorIndex(PropertyNameToID("_ClipRect")), v);
    EXPECT_EQ((std::vector<float>{1.0f, 2.0f, 31.0f, 42.0f}), std::vector<float>(v, v + 4));
    s1.GetVector(s1.FindVectorIndex(PropertyNameToID("_TextureSampleAdd")), v);
    EXPECT_EQ((std::vector<float>{1.0f, 1.0f, 1.0f, 0.0f}), std::vector<float>(v, v + 4));
    EXPECT_TRUE(BatchUsesClipRect(renderData, renderData.batches[1]));
    EXPECT_FALSE(BatchUsesClipRect(renderData, renderData.batches[0]));
    // The batch step notes the same, which the frames' submissions read instead of the sheets.
    EXPECT_EQ(1, renderData.batches[1].usesClip);
    EXPECT_EQ(0, renderData.batches[0].usesClip);
    {
        CanvasBatchRendererList list;
        uint16_t sortIndex = 0;
        const int camera = 9102;
        SubmitCanvasBatches(list, renderData, Matrix4x4f(Matrix4x4f::kIdentity), renderData.bounds, 0, camera, sortIndex, ComputeCanvasSortingWord(0, 0), 0,
                            nullptr, nullptr);
        IntermediateRenderers* own = GetCameraIntermediateRenderersMap().Find(camera);
        ASSERT_NE(nullptr, own);
        ASSERT_EQ(2u, own->GetCount());
        for (size_t i = 0; i < 2; ++i)
            EXPECT_EQ(BatchUsesClipRect(renderData, renderData.batches[i]),
                      static_cast<const CanvasBatchIntermediateRenderer*>(own->GetSceneNodes()[i].m_Renderer)->UsesClip())
                << i;
        GetCameraIntermediateRenderersMap().Remove(camera);
    }
    EXPECT_GE(s0.GetTextureValueOffset(PropertyNameToID("_AlphaTex")), 0);

    // Tint alpha 0.5 is quantized to 128/255; the item's alpha factor multiplies it.
    EXPECT_FLOAT_EQ(128.0f / 255.0f, b.instructions[0].color[3]);
    EXPECT_FLOAT_EQ(0.5f, b.instructions[1].color[0]);
    EXPECT_FLOAT_EQ(64.0f / 255.0f, b.instructions[1].color[3]);

    // A sheet held only by its draw call is rewritten in place; one shared with a renderer is
    // left to it and replaced.
    ShaderPropertySheet* own = renderData.drawCalls[0].sheet;
    ShaderPropertySheet* shared = renderData.drawCalls[1].sheet;
    shared->Retain();
    SortAndBatch(renderData, items);
    EXPECT_EQ(own, renderData.drawCalls[0].sheet);
    EXPECT_NE(shared, renderData.drawCalls[1].sheet);
    EXPECT_EQ(1, shared->GetRefCount());
    shared->Release();
}

// ---------------------------------------------------------------------------------------------
// A whole rebuild through the jobs and the fill

TEST_F(CanvasBatchingTest, RebuildWritesTransformedVerticesAndRelativeIndices)
{
    Material* m1 = NewMaterial();
    Mesh& a = QuadMesh({{0, 0, 10, 10}}, ColorRGBA(255, 128, 0, 255));
    Mesh& b = QuadMesh({{0, 0, 5, 5}, {6, 6, 8, 8}}, ColorRGBA(10, 20, 30, 200));
    AddRecord(a, m1->GetInstanceID(), 7);
    Matrix4x4f shift(Matrix4x4f::kIdentity);
    shift.SetTranslate(Vector3f(100.0f, 0.0f, 0.0f));
    AddRecord(b, m1->GetInstanceID(), 7, shift);
    // A second sub-mesh starting at vertex 4 of its mesh: its indices count from there.
    Mesh& c = QuadMesh({{0, 0, 1, 1}, {50, 50, 60, 60}}, ColorRGBA(1, 2, 3, 255));
    c.SetSubMeshCount(2);
    const uint16_t second[6] = {4, 5, 6, 6, 7, 4};
    ASSERT_TRUE(c.SetSubMeshIndices(second, 6, 1, kPrimitiveTriangles, Mesh::SourceIs16Bit));
    CanvasRendererRecord& rc = AddRecord(c, m1->GetInstanceID(), 7);
    rc.subMeshes[0] = c.GetSharedMeshData().m_SubMeshes[1];
    ASSERT_EQ(4u, rc.subMeshes[0].firstVertex);
    batchData.vertexTotal -= 4;
    batchData.indexTotal -= 6;
    Rebuild(CanvasGeometrySettings(), 0.5f);

    ASSERT_NE(nullptr, renderData->canvasBuffers);
    EXPECT_EQ(0x19, renderData->channelMask);
    ASSERT_EQ(1u, renderData->batches.size());
    ASSERT_EQ(1, renderData->usedDrawCalls);
    EXPECT_EQ(16u, renderData->drawCalls[0].range.vertexCount);
    EXPECT_EQ(24u, renderData->drawCalls[0].range.indexCount);
    EXPECT_EQ(Vector3f(108.0f, 60.0f, 0.0f), renderData->bounds.m_Max);

    // 24-byte vertices: position, colour, uv0. Vertex 5 is b's second corner moved by 100.
    const std::vector<uint8_t>& v = VertexBytes();
    ASSERT_EQ(24u * 16u, v.size());
    float pos[3], uv[2];
    std::memcpy(pos, v.data() + 24 * 5, 12);
    std::memcpy(uv, v.data() + 24 * 5 + 16, 8);
    EXPECT_EQ((std::vector<float>{100.0f, 5.0f, 0.0f}), std::vector<float>(pos, pos + 3));
    EXPECT_EQ((std::vector<float>{1.0f, 11.0f}), std::vector<float>(uv, uv + 2));
    // Colour times the canvas alpha (0.5 -> byte 128): a's (255, 128, 0, 255) and b's alpha 200.
    EXPECT_EQ((std::vector<uint8_t>{255, 128, 0, 128}), std::vector<uint8_t>(v.begin() + 12, v.begin() + 16));
    EXPECT_EQ((uint8_t)(200.0f * 128.0f / 255.0f / 255.0f * 255.0f + 0.5f), v[24 * 4 + 15]);
    // Indices relative to the draw call's first vertex, b's after a's four vertices.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4, 8, 9, 10, 10, 11, 8, 12, 13, 14, 14, 15, 12}), Indices());
    std::memcpy(pos, v.data() + 24 * 12, 12);
    EXPECT_EQ((std::vector<float>{50.0f, 50.0f, 0.0f}), std::vector<float>(pos, pos + 3));

    // The fill released the items' mesh references: only the records' remain.
    EXPECT_EQ(2, a.GetSharedMeshData().GetRefCount());
    batchData.Clear(false);
    EXPECT_EQ(1, a.GetSharedMeshData().GetRefCount());
    EXPECT_FALSE(links[0]->IsLinked());
}

TEST_F(CanvasBatchingTest, IndexCountsOfEveryRemainderAreOffsetAlike)
{
    // Sub-meshes of 3, 9, 6, 15 and 12 indices (3, 1, 2, 3 and no indices past the runs of four):
    // each index is its source minus the sub-mesh's first vertex plus the vertices before it.
    Material* m1 = NewMaterial();
    const std::vector<std::vector<uint16_t> > lists = {
        {0, 1, 2},
        {1, 2, 3, 3, 4, 1, 5, 6, 7},
        {2, 3, 4, 4, 5, 2},
        {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4, 8, 9, 10},
        {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4},
    };
    std::vector<uint16_t> expected;
    uint32_t v = 0;
    for (const std::vector<uint16_t>& list : lists)
    {
        Mesh& mesh = QuadMesh({{0, 0, 1, 1}, {2, 2, 3, 3}, {4, 4, 5, 5}}, ColorRGBA(255, 255, 255, 255));
        ASSERT_TRUE(mesh.SetSubMeshIndices(list.data(), (uint32_t)list.size(), 0, kPrimitiveTriangles, Mesh::SourceIs16Bit));
        const CanvasRendererRecord& r = AddRecord(mesh, m1->GetInstanceID(), 7);
        for (uint16_t i : list)
            expected.push_back((uint16_t)(i - r.subMeshes[0].firstVertex + v));
        v += r.subMeshes[0].vertexCount;
    }
    Rebuild();
    ASSERT_NE(nullptr, renderData->canvasBuffers);
    ASSERT_EQ(1, renderData->usedDrawCalls);
    EXPECT_EQ(expected, Indices());
}

TEST_F(CanvasBatchingTest, LinearColourSpaceConvertsVertexAndTintColours)
{
    Material* m1 = NewMaterial();
    Mesh& quad = QuadMesh({{0, 0, 10, 10}}, ColorRGBA(255, 128, 0, 255));
    AddRecord(quad, m1->GetInstanceID(), 1);
    SetActiveColorSpaceQuery([]() { return 1; });
    Rebuild();
    SetActiveColorSpaceQuery(nullptr);
    // 128 / 255 = 0.50196 is 0.21586 in linear space: 55.04, written as 55. Alpha is not converted.
    EXPECT_EQ((std::vector<uint8_t>{255, 55, 0, 255}), std::vector<uint8_t>(VertexBytes().begin() + 12, VertexBytes().begin() + 16));
    Rebuild();
    EXPECT_EQ((std::vector<uint8_t>{255, 128, 0, 255}), std::vector<uint8_t>(VertexBytes().begin() + 12, VertexBytes().begin() + 16));
}

TEST_F(CanvasBatchingTest, PlainVerticesMatchTheGeneralLoopInEveryForm)
{
    // The plain layout (position, colour, uv0) is written by loops made for the form of the mesh:
    // with or without colours and uvs, colours kept or multiplied, each position read in one
    // piece or coordinate by coordinate (a position at the very end of the vertex data), the
    // channels read through one pointer when they advance alike, else each through its own. A layout
    // with one more uv channel takes the general loop: the first 24 bytes of each of its vertices
    // are the plain vertex, whatever the mesh's streams, tint and colour space.
    Material* m1 = NewMaterial();
    Mesh& source = QuadMesh({{0, 0, 10, 10}, {20, 5, 31, 17}}, ColorRGBA(200, 128, 7, 220));
    const uint32_t position = ChannelBit(ShaderChannel::Position), color = ChannelBit(ShaderChannel::Color), uv = ChannelBit(ShaderChannel::TexCoord0);
    // The source's vertices in other streams, without the channels left out of channels.
    auto relaid = [&](const VertexStreamsLayout& streams, uint32_t channels) -> Mesh& {
        Mesh* mesh = CreateObjectFromCode<Mesh>();
        meshes.push_back(mesh);
        const VertexData& from = source.GetSharedMeshData().GetVertexData();
        ChannelFormat formats[kShaderChannelCount];
        from.GetChannelFormats(formats);
        EXPECT_TRUE(mesh->ResizeVertices(from.GetVertexCount(), channels, 0, formats, streams));
        const VertexData& to = mesh->GetSharedMeshData().GetVertexData();
        for (ShaderChannel c : {ShaderChannel::Position, ShaderChannel::Color, ShaderChannel::TexCoord0})
        {
            if ((channels & ChannelBit(c)) == 0)
                continue;
            const uint32_t size = GetChannelByteSize(from.GetChannel(ChannelIndex(c)));
            for (uint32_t v = 0; v < from.GetVertexCount(); ++v)
                std::memcpy(to.GetChannelDataPtr(c) + (size_t)to.GetChannelStride(c) * v, from.GetChannelDataPtr(c) + (size_t)from.GetChannelStride(c) * v,
                            size);
        }
        const SharedMeshData& shared = source.GetSharedMeshData();
        std::vector<uint16_t> indices(shared.m_SubMeshes[0].indexCount);
        std::memcpy(indices.data(), shared.m_IndexBuffer.data() + shared.m_SubMeshes[0].firstByte, indices.size() * 2);
        EXPECT_TRUE(mesh->SetSubMeshIndices(indices.data(), (uint32_t)indices.size(), 0, kPrimitiveTriangles, Mesh::SourceIs16Bit));
        return *mesh;
    };
    const VertexStreamsLayout oneStream = {{position | color | uv, 0, 0, 0}};
    const VertexStreamsLayout positionLast = {{color | uv, position, 0, 0}};
    const VertexStreamsLayout positionFirst = {{position, color | uv, 0, 0}};
    const VertexStreamsLayout uvsApart = {{position | color, uv, 0, 0}};
    struct Form
    {
        const char* name;
        Mesh* mesh;
    };
    const std::vector<Form> forms = {
        {"one stream", &relaid(oneStream, position | color | uv)},
        {"position alone in the last stream", &relaid(positionLast, position | color | uv)},
        {"position alone in the first stream", &relaid(positionFirst, position | color | uv)},
        {"uvs in a stream of their own, of another stride", &relaid(uvsApart, position | color | uv)},
        {"no colours", &relaid(oneStream, position | uv)},
        {"no uvs", &relaid(oneStream, position | color)},
        {"positions only, at the end of the data", &relaid(positionLast, position)},
    };
    // The last position of that form ends where the vertex data does: it is read coordinate by
    // coordinate.
    {
        const VertexData& vd = forms[1].mesh->GetSharedMeshData().GetVertexData();
        ASSERT_EQ(12u, vd.GetChannelStride(ShaderChannel::Position));
        ASSERT_GT(vd.GetChannelDataPtr(ShaderChannel::Position) + 12 * (vd.GetVertexCount() - 1) + 16, vd.GetDataPtr() + vd.GetDataSize());
    }
    Matrix4x4f place(Matrix4x4f::kIdentity);
    place.SetTRS(Vector3f(3.5f, -2.25f, 1.0f), Quaternionf::identity(), Vector3f(1.5f, 0.75f, 1.0f));
    place.Get(0, 1) = 0.125f; // a shear: every column counts
    for (const Form& form : forms)
        for (int linear = 0; linear < 2; ++linear)
            for (float alpha : {1.0f, 0.5f})
                for (float tint : {1.0f, 0.8f})
                {
                    SCOPED_TRACE(testing::Message() << form.name << (linear ? ", linear" : ", gamma") << ", alpha " << alpha << ", tint " << tint);
                    batchData.Clear(true);
                    links.clear();
                    AddRecord(*form.mesh, m1->GetInstanceID(), 1, place).color = ColorRGBAf(tint, 1.0f, tint, 1.0f);
                    AddRecord(*form.mesh, m1->GetInstanceID(), 1).inheritedAlpha = 0.9f;
                    if (linear)
                        SetActiveColorSpaceQuery([]() { return 1; });
                    std::vector<uint8_t> bytes[2];
                    for (int general = 0; general < 2; ++general)
                    {
                        renderData = std::make_unique<CanvasRenderData>();
                        CanvasGeometrySettings settings;
                        settings.additionalShaderChannels = general ? kCanvasChannelUV1 : 0;
                        Rebuild(settings, alpha);
                        ASSERT_NE(nullptr, renderData->canvasBuffers);
                        ASSERT_EQ(1, renderData->usedDrawCalls);
                        ASSERT_EQ((uint32_t)batchData.vertexTotal, renderData->drawCalls[0].range.vertexCount);
                        bytes[general] = VertexBytes();
                    }
                    SetActiveColorSpaceQuery(nullptr);
                    const size_t vertices = (size_t)batchData.vertexTotal;
                    ASSERT_EQ(24u * vertices, bytes[0].size());
                    ASSERT_EQ(32u * vertices, bytes[1].size());
                    for (size_t v = 0; v < vertices; ++v)
                        ASSERT_EQ(0, std::memcmp(bytes[0].data() + 24 * v, bytes[1].data() + 32 * v, 24)) << "vertex " << v;
                }
    renderData = std::make_unique<CanvasRenderData>();
}

TEST_F(CanvasBatchingTest, NestedCanvasPlaceholdersThroughTheJobs)
{
    Material* m1 = NewMaterial();
    Mesh& quad = QuadMesh({{0, 0, 10, 10}}, ColorRGBA(255, 255, 255, 255));
    AddRecord(quad, m1->GetInstanceID(), 1);
    batchData.AddPlaceholderRecord(Matrix4x4f(Matrix4x4f::kIdentity), 0.0f, 0.0f, 50.0f, 50.0f);
    AddRecord(quad, m1->GetInstanceID(), 1);
    Rebuild();
    // The second quad overlaps the first but comes after the nested canvas: three batches.
    ASSERT_EQ(3u, renderData->batches.size());
    EXPECT_EQ((std::vector<int>{0, 1, 0}),
              (std::vector<int>{renderData->batches[0].nestedCanvas, renderData->batches[1].nestedCanvas, renderData->batches[2].nestedCanvas}));
    EXPECT_EQ(2, renderData->usedDrawCalls);
    EXPECT_EQ(4u, renderData->drawCalls[1].range.baseVertex);
    // The placeholder took no mesh reference; the fill released the items' references.
    EXPECT_EQ(3, quad.GetSharedMeshData().GetRefCount());
}

TEST_F(CanvasBatchingTest, ManyRecordsKeepTheirOrderAcrossRanges)
{
    // 3,000 records give several range jobs (three runs of 1,000 whenever there are workers);
    // every third record is culled, so each range emits fewer items than it has slots and the
    // combine step must close the gaps in order.
    Material* m1 = NewMaterial();
    Mesh& quad = QuadMesh({{0, 0, 1, 1}}, ColorRGBA(255, 255, 255, 255));
    const int kCount = 3000;
    std::vector<int> drawn;
    for (int i = 0; i < kCount; ++i)
    {
        Matrix4x4f m(Matrix4x4f::kIdentity);
        m.SetTranslate(Vector3f((float)(i % 100) * 2.0f, (float)(i / 100) * 2.0f, 0.0f));
        CanvasRendererRecord& r = AddRecord(quad, m1->GetInstanceID(), 1, m);
        if (i % 3 == 1)
            r.cull = 1;
        else
            drawn.push_back(i);
    }
    Rebuild();
    ASSERT_EQ(1u, renderData->batches.size());
    EXPECT_EQ(4u * drawn.size(), renderData->drawCalls[0].range.vertexCount);
    const std::vector<uint8_t>& v = VertexBytes();
    const std::vector<uint16_t> indices = Indices();
    ASSERT_GE(v.size(), 24u * 4u * drawn.size()); // sized for every record, culled ones too
    ASSERT_GE(indices.size(), 6u * drawn.size());
    // Every vertex is the first quad's moved by its record's offset, colour and uv unchanged,
    // and every quad's indices are the first quad's moved on by four vertices a quad: a fill
    // split over several threads writes each part at its own place.
    for (size_t k = 0; k < drawn.size(); ++k)
    {
        const float dx = (float)(drawn[k] % 100) * 2.0f - (float)(drawn[0] % 100) * 2.0f;
        const float dy = (float)(drawn[k] / 100) * 2.0f - (float)(drawn[0] / 100) * 2.0f;
        for (size_t corner = 0; corner < 4; ++corner)
        {
            const uint8_t* vertex = v.data() + 24 * (4 * k + corner);
            const uint8_t* first = v.data() + 24 * corner;
            float pos[3], firstPos[3];
            std::memcpy(pos, vertex, 12);
            std::memcpy(firstPos, first, 12);
            ASSERT_EQ(firstPos[0] + dx, pos[0]) << k << " " << corner;
            ASSERT_EQ(firstPos[1] + dy, pos[1]) << k << " " << corner;
            ASSERT_EQ(firstPos[2], pos[2]) << k << " " << corner;
            ASSERT_EQ(0, std::memcmp(first + 12, vertex + 12, 12)) << k << " " << corner;
        }
        for (size_t t = 0; t < 6; ++t)
            ASSERT_EQ(indices[t] + 4 * k, (size_t)indices[6 * k + t]) << k << " " << t;
    }
    EXPECT_EQ(kCount + 1, quad.GetSharedMeshData().GetRefCount());
}

TEST_F(CanvasBatchingTest, OneOddLookInAnyRangeIsSortedToItsPlace)
{
    // 3,000 quads of one look side by side, but for one record (in the first, middle or last
    // range) of another material, texture, clipping or sample-add flag, laid over the first
    // quad: it is one depth up and drawn last, in a draw call of its own. A canvas of one look is
    // drawn in record order without working out depths: one odd look in any range must end that.
    Material* m1 = NewMaterial();
    Material* m2 = NewMaterial();
    Mesh& quad = QuadMesh({{0, 0, 1, 1}}, ColorRGBA(255, 255, 255, 255));
    const int a = m1->GetInstanceID(), b = m2->GetInstanceID();
    const int kCount = 3000;
    enum Odd
    {
        kMaterial,
        kTexture,
        kClip,
        kSampleAdd
    };
    struct Case
    {
        const char* name;
        int oddRecord;
        Odd odd;
    };
    const Case cases[] = {
        {"material, first range", 10, kMaterial},     {"material, middle range", 1500, kMaterial}, {"material, last record", kCount - 1, kMaterial},
        {"texture, first range", 10, kTexture},       {"texture, last range", 2500, kTexture},     {"clipping, last range", 2500, kClip},
        {"sample-add flag, middle range", 1500, kSampleAdd},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        batchData.Clear(true);
        links.clear();
        for (int i = 0; i < kCount; ++i)
        {
            Matrix4x4f m(Matrix4x4f::kIdentity);
            if (i == c.oddRecord)
                m.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
            else
                m.SetTranslate(Vector3f((float)(i % 100) * 2.0f, (float)(i / 100) * 2.0f, 0.0f));
            CanvasRendererRecord& r = AddRecord(quad, a, 1, m);
            if (i != c.oddRecord)
                continue;
            switch (c.odd)
            {
                case kMaterial: r.materialIds[0] = b; break;
                case kTexture: r.textureId = 2; break;
                case kClip:
                {
                    r.rectClipping = 1;
                    const float clip[4] = {0.0f, 0.0f, 1000.0f, 1000.0f};
                    std::memcpy(r.clipRect, clip, sizeof(clip));
                    break;
                }
                case kSampleAdd: r.alphaOnlyTexture = 1; break;
            }
        }
        renderData = std::make_unique<CanvasRenderData>();
        Rebuild();
        ASSERT_EQ(c.odd == kMaterial ? 2u : 1u, renderData->batches.size());
        ASSERT_EQ(2, renderData->usedDrawCalls);
        const CanvasDrawRange& others = renderData->drawCalls[0].range;
        const CanvasDrawRange& odd = renderData->drawCalls[1].range;
        EXPECT_EQ(4u * (kCount - 1), others.vertexCount);
        EXPECT_EQ(4u, odd.vertexCount);
        EXPECT_EQ(4u * (kCount - 1), odd.baseVertex);
        float first[3], last[3];
        std::memcpy(first, VertexBytes().data(), 12);
        std::memcpy(last, VertexBytes().data() + 24 * odd.baseVertex, 12);
        EXPECT_EQ(c.oddRecord == 0 ? 2.0f : 0.0f, first[0]);
        EXPECT_EQ(0.5f, last[0]);
        EXPECT_EQ(0.5f, last[1]);
    }
    renderData = std::make_unique<CanvasRenderData>();
}

namespace
{
// What a rebuild leaves for the renderer: batches, draw calls with their sheets' values, bounds,
// and the bytes of both buffers.
struct RebuildResult
{
    std::vector<std::tuple<int, int, int, int> > batches;
    std::vector<std::vector<float> > drawCalls;
    std::vector<float> bounds;
    std::vector<uint8_t> vertices;
    std::vector<uint8_t> indices;
};

RebuildResult TakeRebuildResult(const CanvasRenderData& data)
{
    RebuildResult out;
    for (const CanvasBatch& b : data.batches)
        out.batches.emplace_back(b.nestedCanvas, b.materialId, b.firstDrawCall, b.drawCallCount);
    for (int i = 0; i < data.usedDrawCalls; ++i)
    {
        const CanvasDrawCall& call = data.drawCalls[(size_t)i];
        const CanvasDrawRange& r = call.range;
        std::vector<float> values = {(float)r.topology, (float)r.indexByteOffset, (float)r.indexCount, (float)r.baseVertex, (float)r.firstVertex,
                                     (float)r.vertexCount};
        for (const char* name : {"_MainTex_TexelSize", "_ClipRect", "_TextureSampleAdd"})
        {
            float v[4] = {0, 0, 0, 0};
            const int index = call.sheet != nullptr ? call.sheet->FindVectorIndex(PropertyNameToID(name)) : -1;
            if (index >= 0)
                call.sheet->GetVector(index, v);
            values.insert(values.end(), v, v + 4);
        }
        const int clip = call.sheet != nullptr ? call.sheet->FindPropertyIndex(PropertyNameToID("_UseClipRect"), ShaderPropertySheet::kFloat) : -1;
        values.push_back(clip >= 0 ? call.sheet->GetFloat(clip) : -1.0f);
        out.drawCalls.push_back(values);
    }
    out.bounds = {data.bounds.m_Min.x, data.bounds.m_Min.y, data.bounds.m_Min.z, data.bounds.m_Max.x, data.bounds.m_Max.y, data.bounds.m_Max.z};
    if (data.canvasBuffers != nullptr)
    {
        out.vertices = static_cast<const ByteBufferDevice::Buffer*>(data.canvasBuffers->m_VertexBuffer)->bytes;
        out.indices = static_cast<const ByteBufferDevice::Buffer*>(data.canvasBuffers->m_IndexBuffer)->bytes;
    }
    return out;
}
}

TEST_F(CanvasBatchingTest, RebuildOnTheCallingThreadMatchesTheJobs)
{
    // Every canvas is rebuilt through the jobs and then with every step on the calling thread,
    // each into fresh render data: the batches, draw calls, sheets, bounds and bytes are the same.
    Material* m1 = NewMaterial();
    Material* m2 = NewMaterial();
    Mesh& quad = QuadMesh({{0, 0, 10, 10}}, ColorRGBA(255, 255, 255, 255));
    Mesh& tinted = QuadMesh({{0, 0, 6, 6}, {8, 8, 12, 12}}, ColorRGBA(200, 100, 50, 180));
    Mesh& twoParts = QuadMesh({{0, 0, 4, 4}, {20, 0, 24, 4}}, ColorRGBA(255, 255, 255, 255));
    twoParts.SetSubMeshCount(2);
    const uint16_t second[6] = {4, 5, 6, 6, 7, 4};
    ASSERT_TRUE(twoParts.SetSubMeshIndices(second, 6, 1, kPrimitiveTriangles, Mesh::SourceIs16Bit));
    auto at = [](float x, float y) {
        Matrix4x4f m(Matrix4x4f::kIdentity);
        m.SetTranslate(Vector3f(x, y, 0.0f));
        return m;
    };
    const int a = m1->GetInstanceID(), b = m2->GetInstanceID();
    struct Case
    {
        const char* name;
        std::function<void()> build;
        float alpha;
    };
    const std::vector<Case> cases = {
        {"three quads of one look", [&] { for (int i = 0; i < 3; ++i) AddRecord(quad, a, 1, at(20.0f * (float)i, 0.0f)); }, 1.0f},
        {"overlapping looks sorted by depth",
         [&] {
             AddRecord(quad, a, 1);
             AddRecord(tinted, b, 2, at(5.0f, 5.0f));
             AddRecord(quad, a, 1, at(40.0f, 0.0f));
             AddRecord(quad, b, 1, at(2.0f, 2.0f));
             AddRecord(tinted, a, 3, at(41.0f, 1.0f));
         },
         0.5f},
        {"a nested canvas between quads",
         [&] {
             AddRecord(quad, a, 1);
             const int nested = batchData.AddPlaceholderRecord(at(0.0f, 0.0f), 0.0f, 0.0f, 50.0f, 50.0f);
             // A nested canvas's box is no part of the bounds, whatever its record holds.
             batchData.records[(size_t)nested].canvasBounds = MinMaxBox(Vector3f(-100.0f, -100.0f, 0.0f), Vector3f(100.0f, 100.0f, 0.0f));
             AddRecord(quad, a, 1, at(3.0f, 3.0f));
         },
         1.0f},
        {"two sub-meshes of two materials, clipping and culls",
         [&] {
             CanvasRendererRecord& r = AddRecord(twoParts, a, 1);
             r.drawCount = 2;
             r.materialIds[1] = b;
             r.subMeshes[1] = twoParts.GetSharedMeshData().m_SubMeshes[1];
             batchData.vertexTotal += (int)r.subMeshes[1].vertexCount;
             batchData.indexTotal += (int)r.subMeshes[1].indexCount;
             CanvasRendererRecord& clipped = AddRecord(quad, b, 4, at(1.0f, 1.0f));
             clipped.rectClipping = 1;
             const float clip[4] = {0.0f, 0.0f, 5.0f, 5.0f};
             std::memcpy(clipped.clipRect, clip, sizeof(clip));
             clipped.inheritedAlpha = 0.25f;
             AddRecord(quad, a, 1, at(60.0f, 0.0f)).cull = 1;
             AddRecord(quad, 0, 1, at(80.0f, 0.0f));
         },
         1.0f},
        {"3,000 records over several ranges, every third culled",
         [&] {
             for (int i = 0; i < 3000; ++i)
                 AddRecord(quad, a, 1, at((float)(i % 100) * 11.0f, (float)(i / 100) * 11.0f)).cull = (uint8_t)(i % 3 == 1);
         },
         1.0f},
        {"1,500 overlapping records of two looks, filled in parts",
         [&] {
             for (int i = 0; i < 1500; ++i)
                 AddRecord(i % 2 ? tinted : quad, i % 3 ? a : b, 1 + i % 2, at((float)(i % 50) * 7.0f, (float)(i / 50) * 7.0f));
         },
         0.75f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        batchData.Clear(true);
        links.clear();
        c.build();
        RebuildResult results[2];
        for (int path = 0; path < 2; ++path)
        {
            renderData = std::make_unique<CanvasRenderData>();
            CanvasGeometrySettings settings;
            settings.inlineRecordLimit = path == 0 ? 0 : std::numeric_limits<int32_t>::max();
            GenerateCanvasBatches(*renderData, (int)batchData.records.size(), batchData.records.data(), batchData.vertexTotal, batchData.indexTotal,
                                  settings, c.alpha);
            // On the calling thread the batches are there before any wait; the jobs leave a fence.
            EXPECT_EQ(path == 0, renderData->jobFence.HasGroup());
            if (path == 1)
            {
                EXPECT_FALSE(renderData->batches.empty());
            }
            WaitForCanvasRenderData(*renderData);
            results[path] = TakeRebuildResult(*renderData);
        }
        ASSERT_FALSE(results[0].batches.empty());
        EXPECT_EQ(results[0].batches, results[1].batches);
        EXPECT_EQ(results[0].drawCalls, results[1].drawCalls);
        EXPECT_EQ(results[0].bounds, results[1].bounds);
        EXPECT_TRUE(results[0].vertices == results[1].vertices) << "vertex bytes differ";
        EXPECT_TRUE(results[0].indices == results[1].indices) << "index bytes differ";
        // The steps one by one from the items alone (each built from its record, sorted, batched
        // through the order): what the item jobs keep beside the items for the batch step gives
        // the same batches, draw calls and bounds.
        {
            std::vector<CanvasDrawItem> items;
            CanvasBoxAccumulator box;
            uint32_t vertices = 0;
            for (const CanvasRendererRecord& r : batchData.records)
                for (int k = 0; k < std::min(std::max(r.drawCount, 1), kCanvasMaxRecordDraws); ++k)
                {
                    CanvasDrawItem item;
                    if (!BuildCanvasDrawEntry(item, r, k, true))
                        continue;
                    item.index = (int32_t)items.size();
                    items.push_back(item);
                    box.Add(item.bounds);
                    vertices += item.subMesh.vertexCount;
                }
            const MinMaxBox extent = box.Result();
            int cellSize = 120;
            if (vertices != 0 && !extent.IsEmpty())
                cellSize = CanvasBatcher::CellSizeFromExtent(std::max(extent.m_Max.x - extent.m_Min.x, extent.m_Max.y - extent.m_Min.y), 0.1f);
            cellSize = std::max(cellSize, 1);
            std::vector<int32_t> order(items.size());
            CanvasBatcher::SortItemOrder(items.data(), (int)items.size(), order.data(), cellSize);
            std::vector<CanvasGeometryInstruction> instructions(items.size());
            CanvasRenderData stepByStep;
            const float tintAlpha = (float)(int)(c.alpha * 255.0f + 0.5f) / 255.0f;
            CanvasBatcher::BatchItemsInOrder(stepByStep, items.data(), order.data(), instructions.data(), (int)items.size(), 1.0f, 1.0f, 1.0f, tintAlpha);
            const RebuildResult reference = TakeRebuildResult(stepByStep);
            EXPECT_EQ(reference.batches, results[0].batches);
            EXPECT_EQ(reference.drawCalls, results[0].drawCalls);
            EXPECT_EQ(reference.bounds, results[0].bounds);
            // The instructions hold the drawn items' mesh references.
            for (const CanvasGeometryInstruction& e : instructions)
                if (e.drawn && e.meshData != nullptr)
                    e.meshData->Release();
        }
        // Both paths dropped the items' mesh references: only the records' remain.
        renderData.reset();
        int references = 0;
        for (const CanvasRendererRecord& r : batchData.records)
            references += r.meshData == &quad.GetSharedMeshData() ? 1 : 0;
        EXPECT_EQ(references + 1, quad.GetSharedMeshData().GetRefCount());
    }
    renderData = std::make_unique<CanvasRenderData>();
}

TEST_F(CanvasBatchingTest, RecordsOfSeveralSubMeshesMakeMoreItemsThanRecords)
{
    // A rebuild starts with an item slot per record; a range whose records draw more puts the rest
    // past its region, and the next rebuild of that render data counts the slots first. Records
    // of two sub-meshes each draw what twice as many records of one sub-mesh each, placed alike,
    // draw (the same batches, draw calls, bounds and bytes), in one range or several, through the
    // jobs or on the calling thread, the first time and the next; every item's mesh reference is
    // dropped again.
    Material* m1 = NewMaterial();
    Mesh& mesh = QuadMesh({{0, 0, 4, 4}, {5, 0, 9, 4}}, ColorRGBA(255, 255, 255, 255));
    mesh.SetSubMeshCount(2);
    const uint16_t first[6] = {0, 1, 2, 2, 3, 0}, second[6] = {4, 5, 6, 6, 7, 4};
    ASSERT_TRUE(mesh.SetSubMeshIndices(first, 6, 0, kPrimitiveTriangles, Mesh::SourceIs16Bit));
    ASSERT_TRUE(mesh.SetSubMeshIndices(second, 6, 1, kPrimitiveTriangles, Mesh::SourceIs16Bit));
    const SharedMeshData& shared = mesh.GetSharedMeshData();
    ASSERT_EQ(4u, shared.m_SubMeshes[0].vertexCount);
    ASSERT_EQ(4u, shared.m_SubMeshes[1].firstVertex);
    auto at = [](int i) {
        Matrix4x4f m(Matrix4x4f::kIdentity);
        m.SetTranslate(Vector3f(20.0f * (float)(i % 50), 10.0f * (float)(i / 50), 0.0f));
        return m;
    };
    // count places of two quads each, as one record each (split: two records each).
    auto build = [&](int count, bool split) {
        batchData.Clear(true);
        links.clear();
        for (int i = 0; i < count; ++i)
        {
            if (split)
                for (int k = 0; k < 2; ++k)
                    AddRecord(mesh, m1->GetInstanceID(), 1, at(i)).subMeshes[0] = shared.m_SubMeshes[k];
            else
            {
                CanvasRendererRecord& r = AddRecord(mesh, m1->GetInstanceID(), 1, at(i));
                r.drawCount = 2;
                r.materialIds[1] = m1->GetInstanceID();
                r.subMeshes[1] = shared.m_SubMeshes[1];
                batchData.vertexTotal += (int)r.subMeshes[1].vertexCount;
                batchData.indexTotal += (int)r.subMeshes[1].indexCount;
            }
        }
    };
    for (int count : {5, 1500})
        for (int path = 0; path < 2; ++path)
        {
            SCOPED_TRACE(testing::Message() << count << " places, " << (path == 0 ? "through the jobs" : "on the calling thread"));
            CanvasGeometrySettings settings;
            settings.inlineRecordLimit = path == 0 ? 0 : std::numeric_limits<int32_t>::max();
            build(count, true);
            renderData = std::make_unique<CanvasRenderData>();
            GenerateCanvasBatches(*renderData, (int)batchData.records.size(), batchData.records.data(), batchData.vertexTotal, batchData.indexTotal,
                                  settings, 1.0f);
            WaitForCanvasRenderData(*renderData);
            ASSERT_EQ(1, renderData->usedDrawCalls);
            ASSERT_EQ(8u * (uint32_t)count, renderData->drawCalls[0].range.vertexCount);
            EXPECT_EQ(0, renderData->severalDrawsPerRecord);
            const RebuildResult expected = TakeRebuildResult(*renderData);
            build(count, false);
            renderData = std::make_unique<CanvasRenderData>();
            for (int rebuild = 0; rebuild < 2; ++rebuild)
            {
                SCOPED_TRACE(rebuild == 0 ? "first rebuild" : "second rebuild");
                GenerateCanvasBatches(*renderData, (int)batchData.records.size(), batchData.records.data(), batchData.vertexTotal, batchData.indexTotal,
                                      settings, 1.0f);
                WaitForCanvasRenderData(*renderData);
                EXPECT_EQ(1, renderData->severalDrawsPerRecord);
                const RebuildResult result = TakeRebuildResult(*renderData);
                EXPECT_EQ(expected.batches, result.batches);
                EXPECT_EQ(expected.drawCalls, result.drawCalls);
                EXPECT_EQ(expected.bounds, result.bounds);
                EXPECT_TRUE(expected.vertices == result.vertices) << "vertex bytes differ";
                EXPECT_TRUE(expected.indices == result.indices) << "index bytes differ";
                // The second quad of the last place, moved to it: its first corner.
                float pos[3];
                std::memcpy(pos, result.vertices.data() + 24 * (8 * (size_t)(count - 1) + 4), 12);
                const Vector3f corner = at(count - 1).MultiplyPoint3(Vector3f(5.0f, 0.0f, 0.0f));
                EXPECT_EQ((std::vector<float>{corner.x, corner.y, corner.z}), std::vector<float>(pos, pos + 3));
            }
            renderData.reset();
            EXPECT_EQ(count + 1, shared.GetRefCount());
        }
    renderData = std::make_unique<CanvasRenderData>();
}

TEST(CanvasRecordRanges, UpToSixteenRangesOfAtLeastAThousandTwentyFourRecords)
{
    // The job budget is min(2 x workers + 2, ceil(records / 1024), 16), one job without workers;
    // the ranges are runs of ceil(records / budget) records, the last holding the rest.
    const int recordCounts[] = {1, 1023, 1024, 1025, 2048, 2049, 5000, 16 * 1024, 16 * 1024 + 1, 40000};
    const int workerCounts[] = {0, 1, 4, 7, 16};
    for (int workers : workerCounts)
        for (int records : recordCounts)
        {
            SCOPED_TRACE(testing::Message() << records << " records, " << workers << " workers");
            const int byRecords = (records + 1023) / 1024;
            const int budget = workers == 0 ? 1 : std::min({2 * workers + 2, byRecords, 16});
            const int runLength = (records + budget - 1) / budget;
            const int expected = (records + runLength - 1) / runLength;
            JobRange ranges[kMaxJobRanges + 1] = {};
            ASSERT_EQ(expected, UI::SplitCanvasRecordRanges(ranges, records, workers));
            ASSERT_LE(expected, 16);
            size_t next = 0;
            for (int r = 0; r < expected; ++r)
            {
                EXPECT_EQ(next, ranges[r].startIndex) << r;
                EXPECT_EQ(r + 1 < expected ? (size_t)runLength : (size_t)records - next, ranges[r].rangeSize) << r;
                EXPECT_EQ((size_t)expected, ranges[r].numRanges) << r;
                next += ranges[r].rangeSize;
            }
            EXPECT_EQ((size_t)records, next);
            EXPECT_EQ(0u, ranges[expected].rangeSize) << "nothing written past the last range";
        }
    JobRange none[1] = {};
    EXPECT_EQ(0, UI::SplitCanvasRecordRanges(none, 0, 4));
}

TEST_F(CanvasBatchingTest, NoDeviceBuildsNothing)
{
    Material* m1 = NewMaterial();
    Mesh& quad = QuadMesh({{0, 0, 10, 10}}, ColorRGBA(255, 255, 255, 255));
    AddRecord(quad, m1->GetInstanceID(), 1);
    Rebuild();
    ASSERT_EQ(1u, renderData->batches.size());
    SetGfxDevice(nullptr);
    LogCapture log;
    Rebuild();
    EXPECT_TRUE(log.Contains(kLogTypeError, "Canvas geometry cannot be built without a graphics device"));
    EXPECT_TRUE(renderData->batches.empty());
    SetGfxDevice(&device);
}

TEST_F(CanvasBatchingTest, RecordsThatDrawNothing)
{
    Material* m1 = NewMaterial();
    Mesh& quad = QuadMesh({{0, 0, 10, 10}}, ColorRGBA(255, 255, 255, 255));
    AddRecord(quad, m1->GetInstanceID(), 1);            // drawn
    AddRecord(quad, m1->GetInstanceID(), 1).cull = 1;   // culled
    AddRecord(quad, 0, 1);                              // no material
    AddRecord(quad, m1->GetInstanceID(), 1).color.a = 0.0f;
    CanvasRendererRecord& flat = AddRecord(quad, m1->GetInstanceID(), 1);
    flat.rectA[0] = 5.0f;
    flat.rectA[2] = -5.0f; // zero width: dropped on screen-space canvases only
    Rebuild();
    ASSERT_EQ(1, renderData->usedDrawCalls);
    EXPECT_EQ(4u, renderData->drawCalls[0].range.vertexCount);

    CanvasGeometrySettings world;
    world.screenSpace = 0;
    Rebuild(world);
    EXPECT_EQ(8u, renderData->drawCalls[0].range.vertexCount);

    // A destroyed material drops the draw silently.
    DestroySingleObject(m1);
    materials.clear();
    Rebuild(world);
    EXPECT_TRUE(renderData->batches.empty());

    // Canvas alpha 0: no records go in, the buffers are still made for the totals.
    Rebuild(CanvasGeometrySettings(), 0.0f);
    EXPECT_TRUE(renderData->batches.empty());
    EXPECT_NE(nullptr, renderData->canvasBuffers);
}

TEST_F(CanvasBatchingTest, SubMeshesPastTheVertexLimitAreNotDrawn)
{
    Material* m1 = NewMaterial();
    Mesh& quad = QuadMesh({{0, 0, 10, 10}}, ColorRGBA(255, 255, 255, 255));
    CanvasRendererRecord& record = AddRecord(quad, m1->GetInstanceID(), 1);
    CanvasDrawItem item;
    EXPECT_TRUE(BuildCanvasDrawEntry(item, record, 0, true));
    item.meshData->Release();
    // A sub-mesh claiming more vertices than a draw call can index, or indices past the mesh's
    // index data, is refused before it reaches a draw call.
    record.subMeshes[0].vertexCount = 65536;
    EXPECT_FALSE(BuildCanvasDrawEntry(item, record, 0, true));
    record.subMeshes[0] = quad.GetSharedMeshData().m_SubMeshes[0];
    record.subMeshes[0].indexCount = 1000;
    EXPECT_FALSE(BuildCanvasDrawEntry(item, record, 0, true));
}

TEST_F(CanvasBatchingTest, UnmappableBuffersStillReleaseMeshes)
{
    Material* m1 = NewMaterial();
    Mesh& quad = QuadMesh({{0, 0, 10, 10}}, ColorRGBA(255, 255, 255, 255));
    AddRecord(quad, m1->GetInstanceID(), 1);
    device.refuseMaps = true;
    Rebuild();
    EXPECT_EQ(1, renderData->usedDrawCalls);
    EXPECT_EQ(2, quad.GetSharedMeshData().GetRefCount());
    EXPECT_EQ(0, device.unmaps);
}

TEST_F(CanvasBatchingTest, BuffersLayoutAndReuse)
{
    EXPECT_EQ(24u, GetCanvasVertexStride(0));
    EXPECT_EQ(76u, GetCanvasVertexStride(31));
    EXPECT_EQ(0xFFu, GetCanvasShaderChannelMask(31));
    EnsureCanvasBuffers(*renderData, 10, 30, 0);
    CanvasBuffers* first = renderData->canvasBuffers;
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(240u, first->m_VertexBuffer->desc.size);
    EXPECT_EQ(60u, first->m_IndexBuffer->desc.size);
    // Smaller fits: kept. Larger, or shared with a batch renderer: replaced.
    EnsureCanvasBuffers(*renderData, 5, 6, 0);
    EXPECT_EQ(first, renderData->canvasBuffers);
    first->Retain();
    EnsureCanvasBuffers(*renderData, 5, 6, 0);
    EXPECT_NE(first, renderData->canvasBuffers);
    EXPECT_EQ(0, device.deleted);
    first->Release();
    EXPECT_EQ(2, device.deleted);
    EnsureCanvasBuffers(*renderData, 10, 0, 31);
    EXPECT_EQ(760u, renderData->canvasBuffers->m_VertexBuffer->desc.size);
    EXPECT_EQ(1u, renderData->canvasBuffers->m_IndexBuffer->desc.size);
    // Nothing to hold: kept while large enough, never made from nothing.
    EnsureCanvasBuffers(*renderData, 0, 0, 0);
    EXPECT_NE(nullptr, renderData->canvasBuffers);
    CanvasRenderData empty;
    EnsureCanvasBuffers(empty, 0, 0, 0);
    EXPECT_EQ(nullptr, empty.canvasBuffers);
}

TEST_F(CanvasBatchingTest, LinksAndPlaceholders)
{
    CanvasRecordLink a, b;
    CanvasBatchData::AddRecord(batchData, a);
    CanvasBatchData::AddRecord(batchData, b);
    EXPECT_EQ(1, b.recordIndex);
    EXPECT_EQ(1, b.linkIndex);
    batchData.requestBits = 0;
    CanvasBatchData::RemoveRecord(a, batchData);
    EXPECT_FALSE(a.IsLinked());
    EXPECT_EQ(nullptr, batchData.links[0]);
    EXPECT_EQ(2u, batchData.records.size());
    EXPECT_EQ(kCanvasDirtyOrder | kCanvasDirtyRenderData, batchData.requestBits);
    Matrix4x4f m(Matrix4x4f::kIdentity);
    m.SetTranslate(Vector3f(5.0f, 6.0f, 0.0f));
    const int index = batchData.AddPlaceholderRecord(m, 1.0f, 2.0f, 10.0f, 20.0f);
    const CanvasRendererRecord& p = batchData.records[(size_t)index];
    EXPECT_EQ(1, p.placeholder);
    EXPECT_EQ((std::vector<float>{6.0f, 8.0f, -16.0f, -28.0f}), std::vector<float>(p.rectA, p.rectA + 4));
    EXPECT_TRUE(p.canvasBounds.IsEmpty());
    batchData.Clear(true);
    EXPECT_FALSE(b.IsLinked());
    EXPECT_EQ(0u, batchData.records.size());
}

TEST(CanvasVertexStreams, CreateChecksEveryIndex)
{
    std::vector<UIVertex> verts(4, UIVertex::Default());
    for (int i = 0; i < 4; ++i)
        verts[(size_t)i].position = Vector3f((float)i, 0.0f, 0.0f);
    UIVertexStreams streams;
    SplitUIVertexStreamsInternal(verts, streams);
    std::vector<int32_t> indices = {0, 1, 2, 2, 3, 0};
    std::vector<UIVertex> out;
    ASSERT_TRUE(CreateUIVertexStreamInternal(out, streams, indices));
    ASSERT_EQ(6u, out.size());
    EXPECT_EQ(3.0f, out[4].position.x);
    EXPECT_EQ(-1.0f, out[4].normal.z);

    LogCapture log;
    streams.uv2S.resize(3);
    EXPECT_FALSE(CreateUIVertexStreamInternal(out, streams, indices));
    EXPECT_TRUE(log.Contains(kLogTypeError, "CreateUIVertexStream: index 3 at position 4 is outside the vertex streams (3 elements)"));
    EXPECT_EQ(6u, out.size());
    EXPECT_FALSE(CreateUIVertexStreamInternal(out, streams, {-1}));

    std::vector<int32_t> seq;
    SplitIndicesStreamsInternal(verts, seq);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3}), seq);
}

TEST(CanvasSubmission, SortingWord)
{
    const uint64_t word = ComputeCanvasSortingWord(0, 0);
    EXPECT_EQ(32768u, (word >> 16) & 0xFFFF);
    EXPECT_EQ(32768u, word & 0xFFFF);
    EXPECT_EQ(0u, (word >> 32) & 0xFFF);
    EXPECT_EQ(0xFFFFFu, word >> 44);
    EXPECT_EQ(0u, ComputeCanvasSortingWord(0, -32768) & 0xFFFF);
}

// A camera canvas's batches go to that camera's list in order, one renderer each with its sort
// index, also after a nested canvas submitted to other cameras in between (whose lists the map
// makes meanwhile); each renderer starts from the intermediate renderer's defaults. Without a
// camera and without a renderer scene nothing is kept: the renderers are deleted at once.
TEST(CanvasSubmission, BatchesGoToTheCameraListAroundANestedCanvas)
{
    CanvasRenderData renderData;
    SortAndBatch(renderData, {Item(0, 0, 0, 10, 10, 1, 5), Placeholder(1), Item(2, 20, 20, 30, 30, 2, 5)});
    ASSERT_EQ(3u, renderData.batches.size());
    ASSERT_EQ(1, renderData.batches[1].nestedCanvas);
    const Matrix4x4f identity(Matrix4x4f::kIdentity);
    const MinMaxBox bounds(Vector3f(0, 0, 0), Vector3f(30, 30, 0));
    const int camera = 9101;
    CanvasBatchRendererList list;
    struct Nested
    {
        CanvasBatchRendererList* list;
        CanvasRenderData* data;
        int calls;
    } nested{&list, &renderData, 0};
    uint16_t sortIndex = 0;
    SubmitCanvasBatches(list, renderData, identity, bounds, 3, camera, sortIndex, ComputeCanvasSortingWord(0, 0), 1,
                        [](void* c, int) {
                            Nested& n = *static_cast<Nested*>(c);
                            ++n.calls;
                            // Enough new cameras to make the map grow its table.
                            for (int k = 0; k < 100; ++k)
                                GetCameraIntermediateRenderersMap().GetOrCreate(20000 + k);
                            SubmitBatch(*n.list, *n.data, n.data->batches[0], Matrix4x4f(Matrix4x4f::kIdentity), MinMaxBox(Vector3f(0, 0, 0), Vector3f(1, 1, 0)), 3,
                                        20050, 77, 0);
                        },
                        &nested);
    EXPECT_EQ(1, nested.calls);
    EXPECT_EQ(2, sortIndex);
    IntermediateRenderers* own = GetCameraIntermediateRenderersMap().Find(camera);
    ASSERT_NE(nullptr, own);
    ASSERT_EQ(2u, own->GetCount());
    IntermediateRenderers* other = GetCameraIntermediateRenderersMap().Find(20050);
    ASSERT_NE(nullptr, other);
    ASSERT_EQ(1u, other->GetCount());
    EXPECT_EQ(3, list.Count());
    const int materials[2] = {1, 2};
    for (size_t i = 0; i < 2; ++i)
    {
        auto* renderer = static_cast<CanvasBatchIntermediateRenderer*>(own->GetSceneNodes()[i].m_Renderer);
        ASSERT_NE(nullptr, renderer);
        EXPECT_EQ((uint16_t)(i + 1), renderer->GetSortIndex()) << i;
        EXPECT_EQ(materials[i], renderer->GetMaterialID(0)) << i;
        EXPECT_EQ(3, renderer->GetLayer()) << i;
        EXPECT_EQ(1u, renderer->GetDrawList().size()) << i;
        // The intermediate renderer's type and defaults, then what the canvas sets.
        const RendererData& data = renderer->GetRendererData();
        EXPECT_EQ((uint32_t)IntermediateRenderer::kRendererType, renderer->GetRendererType()) << i;
        EXPECT_EQ(0, renderer->GetCastShadows()) << i;
        EXPECT_FALSE(renderer->GetReceiveShadows()) << i;
        EXPECT_TRUE(renderer->IsVisibleFlagSet()) << i;
        EXPECT_TRUE(renderer->GetDynamicOccludee()) << i;
        EXPECT_EQ(0xFFFFFFFFu, data.m_RenderingLayerMask) << i;
        EXPECT_EQ((uint16_t)RendererData::kNoLightmap, data.m_LightmapIndex) << i;
        EXPECT_EQ(ComputeCanvasSortingWord(0, 0), renderer->GetSortingWord()) << i;
    }
    GetCameraIntermediateRenderersMap().ClearAll();
    EXPECT_EQ(0, list.Count()) << "emptying the lists deletes the renderers, which leave the canvas's list";

    // Every camera's list needs the renderer scene; there is none in this program.
    ASSERT_EQ(nullptr, GetRendererScenePtr());
    sortIndex = 0;
    SubmitCanvasBatches(list, renderData, identity, bounds, 0, 0, sortIndex, ComputeCanvasSortingWord(0, 0), 1, nullptr, nullptr);
    EXPECT_EQ(2, sortIndex);
    EXPECT_EQ(0, list.Count());
    for (int k = 0; k < 100; ++k)
        GetCameraIntermediateRenderersMap().Remove(20000 + k);
    GetCameraIntermediateRenderersMap().Remove(camera);
    CanvasRenderData::Clear(renderData);
}
