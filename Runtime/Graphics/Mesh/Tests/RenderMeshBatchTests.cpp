// Mesh batch drawing against a recording device: which runs become dynamic batches, merged
// static-batch ranges or single draws (the limits per sub-mesh and per batch), the bytes a dynamic
// batch copies, the rebased index copies with strip joins, and the statistics of a batch.

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/RenderMeshBatch.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Builds small meshes with predictable contents, queues them as render nodes and draws them
    // through RenderMeshBatch into a device that logs its calls. The tests count log lines to see
    // which path a run took: DrawChunk for a dynamic batch, DrawBuffers for single or merged
    // static draws. Where the contents matter, they read the vertex and index bytes from the
    // device's recording buffer. The fixture installs the device before a test makes meshes, and
    // afterwards clears the queue, releases the buffers and removes the device, in that order.
    // Rule tests without the fixture call the mask and index helpers directly.
    constexpr uint32_t kBatchPos = 1u << 0, kBatchNormal = 1u << 1, kBatchColor = 1u << 3, kBatchUV0 = 1u << 4;
    // Four channels per vertex, so the vertex-channel product in the limit tests is simply four
    // times the vertex count.
    constexpr uint32_t kBatchFourChannels = kBatchPos | kBatchNormal | kBatchColor | kBatchUV0;

    class RenderMeshBatchTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { EnsureObjectLayerForMeshTests(); }
        // RenderMeshBatch is not handed a device, so the recording one has to be installed
        // globally before a test draws.
        void SetUp() override { SetGfxDevice(&m_Device); }
        void TearDown() override
        {
            // The nodes were filled from the meshes, so they go before the meshes are destroyed.
            m_Queue.Clear(false);
            for (Mesh* mesh : m_Meshes)
            {
                // Buffers were created on m_Device and are released on it while it is still
                // installed. The cast is needed because the accessor returns a const reference.
                const_cast<SharedMeshRenderingData&>(mesh->GetSharedMeshRenderingData()).ReleaseBuffers(m_Device);
                DestroySingleObject(mesh);
            }
            // m_Device dies with the fixture, so the global pointer must not outlive this call.
            SetGfxDevice(nullptr);
        }

        // A mesh of `vertexCount` vertices with positions, normals, colours and UVs (values derived
        // from `seed`) and one sub-mesh per entry of `indexCounts` (consecutive triangle indices).
        Mesh& MakeMesh(uint32_t vertexCount, std::vector<uint32_t> indexCounts, float seed, bool indices32 = false)
        {
            Mesh* mesh = CreateObjectFromCode<Mesh>();
            mesh->SetName("batched");
            // Registered for TearDown, which destroys every mesh made here; tests only hold
            // references.
            m_Meshes.push_back(mesh);
            std::vector<Vector3f> p(vertexCount), n(vertexCount);
            std::vector<ColorRGBA> c(vertexCount);
            std::vector<float> uv(vertexCount * 2);
            for (uint32_t v = 0; v < vertexCount; ++v)
            {
                // x carries the seed, so vertices with the same number in two meshes can be told
                // apart.
                p[v] = Vector3f(seed + float(v), float(v) * 0.5f, -seed);
                n[v] = Vector3f(0, 1, 0);
                c[v] = ColorRGBA(uint8_t(v), uint8_t(seed), 7, 255);
                uv[v * 2] = float(v) / 100.0f;
                uv[v * 2 + 1] = seed;
            }
            EXPECT_TRUE(mesh->SetVertices(p.data(), vertexCount));
            mesh->SetNormals(n.data(), vertexCount);
            mesh->SetColors32(c.data(), vertexCount);
            mesh->SetUVs(0, uv.data(), 2, vertexCount);
            // Chosen before any sub-mesh receives its indices, so that they are set under the
            // wider format.
            if (indices32)
                mesh->SetIndexFormatRaw(kIndexFormat32);
            mesh->SetSubMeshCount(uint32_t(indexCounts.size()), false);
            // Indices run on from one sub-mesh to the next and wrap at vertexCount. With 300
            // vertices, a second sub-mesh of 300 starts again at vertex 0; with 200 vertices,
            // index 299 refers to vertex 99.
            uint32_t next = 0;
            for (size_t s = 0; s < indexCounts.size(); ++s)
            {
                std::vector<uint32_t> idx(indexCounts[s]);
                for (uint32_t k = 0; k < indexCounts[s]; ++k)
                    idx[k] = (next + k) % vertexCount;
                next += indexCounts[s];
                EXPECT_TRUE(mesh->SetSubMeshIndices(idx.data(), uint32_t(idx.size()), uint32_t(s), kPrimitiveTriangles, 0));
            }
            EXPECT_TRUE(mesh->UploadToGpu(m_Device));
            return *mesh;
        }

        // Returns the node's position in the queue, which counts from 0 after a clear. Tests rely
        // on this when they name nodes 0 and 1 directly. A nonzero staticBatch marks the node as
        // part of that static batch.
        uint32_t AddNode(Mesh& mesh, int transformType = 0, int32_t staticBatch = 0)
        {
            const uint32_t index = m_Queue.AddNode();
            RendererData data;
            data.Reset(kRendererTypeMesh);
            // Must be set before FlattenBasicData, which carries the renderer data into the node.
            data.m_TransformType = transformType;
            FlattenBasicData(data, 0, m_Queue.GetNode(index), 0.0f);
            EXPECT_TRUE(FillMeshRenderNodeData(m_Queue, index, mesh, nullptr, 100 + int(index), staticBatch));
            return index;
        }

        void Draw(const std::vector<RenderNodeBatchItem>& items, uint32_t mask, bool dynamicBatching = true)
        {
            // Drops what earlier draws and uploads logged, so Count sees only this batch.
            m_Device.log.clear();
            RenderNodeBatch batch = { items.data(), int(items.size()), RenderNodeBatchSettings { dynamicBatching, nullptr } };
            RenderMeshBatch(m_Queue, batch, mask);
        }

        // Matches at the start of a line only. A prefix may be a bare call name or include
        // arguments, which then have to match too.
        int Count(const char* prefix) const
        {
            int n = 0;
            for (const std::string& line : m_Device.log)
                n += line.rfind(prefix, 0) == 0 ? 1 : 0;
            return n;
        }

        RecordingGfxDevice m_Device;
        RenderNodeQueue m_Queue { kMemDefault };
        std::vector<Mesh*> m_Meshes;
    };

    std::vector<RenderNodeBatchItem> Items(std::initializer_list<uint32_t> nodes, uint32_t subMesh = 0)
    {
        std::vector<RenderNodeBatchItem> out;
        for (uint32_t n : nodes)
            out.push_back(RenderNodeBatchItem { n, subMesh, 0 });
        return out;
    }
}

TEST(RenderMeshBatchRules, BatchMaskFillsTheGapBetweenTheLowestAndHighestMiddleChannel)
{
    // Bits 3 and 6 are the ends of the span, so 4 and 5 are added. Bit 2 stays clear although bits
    // 1 and 3 are set: position and normal do not open a span.
    EXPECT_EQ(kBatchPos | kBatchNormal | kBatchColor | (1u << 4) | (1u << 5) | (1u << 6), ComputeBatchChannelMask(kBatchPos | kBatchNormal | kBatchColor | (1u << 6)));
    EXPECT_EQ(kBatchPos | kBatchNormal, ComputeBatchChannelMask(kBatchPos | kBatchNormal));
    // Bits above 11 are not spanned.
    EXPECT_EQ(kBatchColor | (1u << 13), ComputeBatchChannelMask(kBatchColor | (1u << 13)));
}

TEST(RenderMeshBatchRules, IndexCopiesRebaseAndJoinStrips)
{
    const uint16_t first[5] = { 0, 1, 2, 3, 4 };
    const uint16_t second[4] = { 10, 11, 12, 13 };
    std::vector<uint16_t> out(16, 0xEEEE);
    // A strip of 5 writes 5 + 1 (odd repeat); the next strip of 4 at vertex base 5 (its vertices
    // start at 10) writes 2 joining indices + 4.
    uint32_t n = CopyBatchIndices(out.data(), first, 0, 5, 0, 0, true);
    EXPECT_EQ(6u, n);
    n += CopyBatchIndices(out.data() + n, second, 0, 4, 10, 5, true);
    // The first join index repeats the 4 that ends the previous strip, the second the 5 that
    // starts the new one, so the triangles between them have no area. Repeating the last index of
    // an odd strip keeps the count even, which preserves the winding of the strip that follows.
    EXPECT_EQ(12u, n);
    EXPECT_EQ(std::vector<uint16_t>({ 0, 1, 2, 3, 4, 4, 4, 5, 5, 6, 7, 8 }), std::vector<uint16_t>(out.begin(), out.begin() + 12));

    // Lists: no joins, the byte offset selects the source start.
    const uint16_t tris[6] = { 9, 9, 9, 20, 21, 22 };
    uint16_t dst[3] = {};
    // Byte offset 6 skips three 16-bit indices. Each index then loses the source's first vertex
    // and gains the new base: 22 - 20 + 300 = 302.
    EXPECT_EQ(3u, CopyBatchIndices(dst, tris, 6, 3, 20, 300, false));
    EXPECT_EQ(300, dst[0]);
    EXPECT_EQ(302, dst[2]);
    // An empty strip writes nothing, not even joining indices.
    EXPECT_EQ(0u, CopyBatchIndices(dst, tris, 0, 0, 0, 0, true));
}

TEST_F(RenderMeshBatchTest, DynamicBatchingLimitsPerSubMesh)
{
    struct Case { uint32_t vertices; uint32_t mask; bool batchable; };
    // Both limits are inclusive: 900 vertex-channels and 300 vertices still pass. The last case
    // has only 301 vertex-channels, so the vertex limit alone refuses it.
    const Case cases[] = {
        { 200, kBatchFourChannels, true },   // 800 vertex-channels
        { 225, kBatchFourChannels, true },   // 900
        { 250, kBatchFourChannels, false },  // 1,000
        { 300, kBatchPos | kBatchNormal, true },  // 600, at the vertex limit
        { 301, kBatchPos, false },           // over 300 vertices
    };
    for (const Case& c : cases)
    {
        // Three indices are enough, because the vertex count to be judged is passed to the check
        // separately.
        Mesh& mesh = MakeMesh(c.vertices, { 3 }, 1.0f);
        EXPECT_EQ(c.batchable, CanDynamicBatchMesh(mesh, c.mask, int(c.vertices), 0)) << c.vertices;
        if (c.batchable)
        {
            // The same mesh that passed is refused once its base vertex is not zero.
            EXPECT_FALSE(CanDynamicBatchMesh(mesh, c.mask, int(c.vertices), 1)) << "base vertex " << c.vertices;
        }
    }
}

TEST_F(RenderMeshBatchTest, TwoSmallMeshesBecomeOneDynamicBatchWithTheirBytes)
{
    // Both index counts exceed 200, so each sub-mesh spans all of its mesh's vertices and the
    // batch holds 400.
    Mesh& a = MakeMesh(200, { 300 }, 1.0f);
    Mesh& b = MakeMesh(200, { 240 }, 2.0f); // a sub-mesh's vertex range is the span its indices use
    AddNode(a);
    AddNode(b);
    Draw(Items({ 0, 1 }), kBatchFourChannels);
    EXPECT_EQ(1, Count("DrawChunk(0, 400)"));
    EXPECT_EQ(0, Count("DrawBuffers("));

    RecordingDynamicVBO& vbo = m_Device.GetRecordingVBO();
    ASSERT_EQ(1u, vbo.drawn.size());
    // Position (12) normal (12) colour (4) uv (8) per vertex, packed in channel order.
    const uint32_t stride = 36;
    ASSERT_EQ(size_t(400) * stride, vbo.drawn[0].size());
    // The first and last vertex of each mesh, so a wrong offset at the seam between 199 and 200
    // would show.
    for (uint32_t v : { 0u, 199u, 200u, 399u })
    {
        const Mesh& src = v < 200 ? a : b;
        const uint32_t sv = v % 200;
        Vector3f p;
        memcpy(&p, vbo.drawn[0].data() + size_t(v) * stride, 12);
        // The source is read with the mesh's own stride, which need not equal the packed stride of
        // the batch.
        const Vector3f expected = reinterpret_cast<const Vector3f*>(src.GetVertexData().GetChannelDataPtr(ShaderChannel::Position)
                                                                    + size_t(sv) * src.GetVertexData().GetChannelStride(ShaderChannel::Position))[0];
        EXPECT_EQ(expected.x, p.x) << v;
        EXPECT_EQ(expected.y, p.y) << v;
        // Red sits at byte 24, after position and normal, and holds the vertex number; 199 still
        // fits in a byte.
        EXPECT_EQ(uint8_t(sv), uint8_t(vbo.drawn[0][size_t(v) * stride + 24])) << v; // colour r
    }
    // Indices: the first mesh's as they are, the second's moved past the first's 200 vertices.
    ASSERT_EQ(1u, vbo.drawnIndices.size());
    // 300 + 240 indices of two bytes each.
    ASSERT_EQ(size_t(540) * 2, vbo.drawnIndices[0].size());
    std::vector<uint16_t> idx(540);
    memcpy(idx.data(), vbo.drawnIndices[0].data(), idx.size() * 2);
    EXPECT_EQ(199, idx[199]);
    EXPECT_EQ(99, idx[299]); // 299 % 200
    EXPECT_EQ(200, idx[300]);
    EXPECT_EQ(200 + 39, idx[539]); // 239 % 200, moved by 200

    const DynamicBatchState& state = GetDynamicBatchState(m_Device);
    // The batch must be closed when drawing returns, or the next one would start inside it.
    EXPECT_FALSE(state.active);
}

TEST_F(RenderMeshBatchTest, RunsThatBreakALimitAreDrawnSingly)
{
    struct Case
    {
        const char* name;
        uint32_t vertices;
        int secondTransform;
        bool dynamicAllowed;
        bool indices32;
    };
    // Each case breaks one rule. Apart from the first, 100 vertices with four channels give 400
    // vertex-channels, well inside the limit, so only the named condition can prevent batching.
    const Case cases[] = {
        { "1,000 vertex-channels", 250, 0, true, false },
        { "odd negative scale", 100, 4, true, false },
        { "batching off", 100, 0, false, false },
        { "32-bit indices", 100, 0, true, true },
    };
    for (const Case& c : cases)
    {
        // Node numbers must restart at 0 for each case, as the items below name nodes 0 and 1.
        m_Queue.Clear(true);
        // Rounds up to whole triangles: 250 vertices give 252 indices, of which the last two wrap
        // to vertices 0 and 1.
        const uint32_t indexCount = (c.vertices + 2) / 3 * 3; // every vertex used
        Mesh& a = MakeMesh(c.vertices, { indexCount }, 1.0f, c.indices32);
        Mesh& b = MakeMesh(c.vertices, { indexCount }, 2.0f, c.indices32);
        AddNode(a);
        // Only the second node gets the special transform, so the run mixes two kinds.
        AddNode(b, c.secondTransform);
        Draw(Items({ 0, 1 }), kBatchFourChannels, c.dynamicAllowed);
        EXPECT_EQ(0, Count("DrawChunk(")) << c.name;
        EXPECT_EQ(2, Count("DrawBuffers(")) << c.name;
    }
}

TEST_F(RenderMeshBatchTest, IndexTotalSplitsTheDynamicBatch)
{
    // 11 meshes of 100 vertices and 2,997 indices: ten fit in 32,000 indices, the eleventh is
    // left alone and drawn singly.
    std::vector<RenderNodeBatchItem> items;
    for (uint32_t k = 0; k < 11; ++k)
    {
        // Ten meshes give 29,970 indices and an eleventh would make 32,967. At 100 vertices and
        // one channel each, no per-mesh limit interferes.
        Mesh& m = MakeMesh(100, { 2997 }, float(k));
        items.push_back(RenderNodeBatchItem { AddNode(m), 0, 0 });
    }
    Draw(items, kBatchPos);
    EXPECT_EQ(1, Count("DrawChunk(0, 1000)"));
    EXPECT_EQ(1, Count("DrawBuffers("));
}

TEST_F(RenderMeshBatchTest, AdjacentStaticBatchSubMeshesDrawAsOneRange)
{
    // Sub-meshes at byte offsets 0 and 600 with 300 indices each, and a third one after a gap.
    Mesh& mesh = MakeMesh(300, { 300, 300, 30 }, 1.0f);
    // Both nodes share one mesh and the same nonzero static batch number, and each draws its own
    // sub-mesh.
    AddNode(mesh, 0, 9);
    AddNode(mesh, 0, 9);
    std::vector<RenderNodeBatchItem> items = { { 0, 0, 0 }, { 1, 1, 0 } };
    Draw(items, kBatchPos);
    ASSERT_EQ(1, Count("DrawBuffers("));

    // Zeroed first because the checksum covers every byte of the struct, including fields that are
    // not set here.
    DrawBuffersRange expected = {};
    expected.topology = kPrimitiveTriangles;
    expected.firstIndexByte = 0;
    expected.indexCount = 600;
    // Both sub-meshes use vertices 0 to 299, so the merged range still covers 300 vertices
    // although its indices double to 600.
    expected.firstVertex = 0;
    expected.vertexCount = 300;
    char sum[64];
    // The log holds the number of ranges and a checksum of their bytes, so the expected range is
    // compared through its own checksum.
    snprintf(sum, sizeof(sum), "[1: sum %08x]", RecordingGfxDevice::Checksum(&expected, sizeof(expected)));
    std::string line;
    for (const std::string& l : m_Device.log)
        if (l.rfind("DrawBuffers(", 0) == 0)
            line = l;
    EXPECT_NE(std::string::npos, line.find(sum)) << line;

    // Sub-meshes 0 and 2 are not adjacent: two ranges.
    const SubMeshArray subs = { mesh.GetSharedMeshData().m_SubMeshes.data(), 3 };
    const RenderNodeBatchItem apart[2] = { { 0, 0, 0 }, { 1, 2, 0 } };
    DrawBuffersRange ranges[2];
    // Sub-mesh 0 ends at byte 600 and sub-mesh 2 starts at (300 + 300) x 2 = 1200, so they cannot
    // merge. The output array needs room for one range per item, the case where nothing merges.
    ASSERT_EQ(2, BuildMergedSubMeshRanges(subs, apart, 2, false, ranges));
    EXPECT_EQ(1200u, ranges[1].firstIndexByte);
    EXPECT_EQ(30u, ranges[1].indexCount);
}

TEST_F(RenderMeshBatchTest, QuadBatchCountsTrianglePrimitives)
{
    // Only the vertices of this mesh are used; the quad indices are supplied by hand below.
    Mesh& mesh = MakeMesh(40, { 3 }, 1.0f);
    std::vector<uint16_t> quads(40);
    for (uint16_t k = 0; k < 40; ++k)
        quads[k] = k;
    // The statistics add up over the frame, so the test compares with the value before the batch.
    const uint64_t before = m_Device.GetFrameStats().primitives;
    uint32_t stride = 0;
    BuildBatchVertexLayout(mesh.GetVertexData(), kBatchPos, &stride);
    // The immediate calls must come in this order: begin fixes the channels, stride and topology,
    // add copies geometry in, and end issues the draw that the statistics count.
    ImmediateBeginBatch(m_Device, kBatchPos, kBatchPos, stride, nullptr, 40, 40, kPrimitiveQuads);
    RenderNode node = {};
    ImmediateAddBatchGeometry(m_Device, node, mesh.GetVertexData(), 0, 40, quads.data(), 40);
    ImmediateEndBatch(m_Device, 0);
    // 40 indices make 10 quads, counted as 20 triangles, and each quad's four indices grow to six,
    // which gives the 60 below.
    EXPECT_EQ(before + 20, m_Device.GetFrameStats().primitives);
    RecordingDynamicVBO& vbo = m_Device.GetRecordingVBO();
    ASSERT_EQ(1u, vbo.drawnIndices.size());
    std::vector<uint16_t> idx(vbo.drawnIndices[0].size() / 2);
    memcpy(idx.data(), vbo.drawnIndices[0].data(), idx.size() * 2);
    ASSERT_EQ(60u, idx.size());
    // Quad k (4k..4k+3) becomes (a, b, c, a, c, d).
    EXPECT_EQ(std::vector<uint16_t>({ 4, 5, 6, 4, 6, 7 }), std::vector<uint16_t>(idx.begin() + 6, idx.begin() + 12));
}
