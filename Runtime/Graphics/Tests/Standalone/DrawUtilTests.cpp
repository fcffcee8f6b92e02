// Draws of meshes from their CPU data into the dynamic vertex buffer on the Metal device kind, and
// procedural draws on a device that records what reaches it: quads emulated through the shared
// quad index buffer (counts, limits, messages), the capability checks of instanced and indirect
// draws, and the frame statistics each draw adds. Runs in its own process: it installs the main
// device and changes the process-wide capabilities.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

namespace
{
// One entry per device call. Fields a call has no value for hold null or zero: only indexed draws
// set indexBuffer, only indirect draws set arguments, and indirect draws leave count and instances
// at 0.
struct RecordedDraw
{
    std::string kind;
    int topology;
    int count;        // vertices, or indices of an indexed draw
    int instances;
    GfxBuffer* indexBuffer;
    ComputeBufferID arguments;
};

// Stands in at the end of the draw path: each override appends one entry and neither draws nor
// touches the frame statistics, so the totals the tests check have to be added outside these
// overrides.
class ProceduralRecordingDevice : public GfxDevice
{
public:
    void DrawProcedural(int topology, int vertexCount, int instanceCount) override
    {
        draws.push_back({"plain", topology, vertexCount, instanceCount, nullptr, 0});
    }
    void DrawProceduralIndexed(int topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount, int) override
    {
        draws.push_back({"indexed", topology, indexCount, instanceCount, indexBuffer, 0});
    }
    // Vertex and instance counts are not parameters here, they sit in the argument buffer. The
    // trailing integer is dropped, so a test can't assert on it.
    void DrawProceduralIndirect(int topology, ComputeBufferID arguments, uint32_t) override
    {
        draws.push_back({"indirect", topology, 0, 0, nullptr, arguments});
    }
    bool Supports32BitIndices() const override { return supports32; }

    std::vector<RecordedDraw> draws;
    // Answers separately from the has32BitIndexBuffer capability, which lets a case make the two
    // disagree and reach the failure to create the index buffer.
    bool supports32 = true;
};

// Installs the recording device and a known set of capabilities for each test. googletest builds a
// new fixture per test, so the draw list and statistics start fresh, but the capabilities are
// process-wide and must be put back.
class ProceduralDrawTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Copied before the first change below, since TearDown restores the whole structure from
        // it.
        savedCaps = GetGraphicsCaps();
        SetGfxDevice(&device);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.shaderCaps |= kShaderCapInstancing;
        caps.has32BitIndexBuffer = true;
        caps.hasNativeQuad = false;
        caps.hasComputeShader = true;
        caps.hasIndirectDraw = true;
    }
    void TearDown() override
    {
        // The global pointer is cleared first, so that nothing can reach the device through it
        // while its buffers are released and the fixture is destroyed.
        SetGfxDevice(nullptr);
        device.ReleaseDeviceBuffers();
        GetGraphicsCaps() = savedCaps;
    }

    ProceduralRecordingDevice device;
    GraphicsCaps savedCaps;
};

// Runs each row through the same call and compares the single recorded draw, the log and the
// statistics. Four vertices make a quad and six indices draw it, with leftover vertices dropped: 7
// vertices give 7 / 4 = 1 quad and 6 indices, while 3 give no quad and no message.
TEST_F(ProceduralDrawTest, QuadsAreDrawnAsIndexedTrianglesOfWholeQuads)
{
    struct Case
    {
        int vertices, instances;
        // has32 is the capability and device32 the device's own answer. They matter only above
        // 65536 vertices: 16384 quads end at index 65535, the last that fits 16 bits, while 65540
        // vertices need index 65539.
        bool nativeQuads, has32, device32;
        const char* kind;      // null: nothing drawn
        int topology, count;
        const char* message;   // null: no message
    };
    const Case cases[] = {
        {7, 1, false, true, true, "indexed", kPrimitiveTriangles, 6, nullptr},
        {8, 3, false, true, true, "indexed", kPrimitiveTriangles, 12, nullptr},
        {3, 1, false, true, true, nullptr, 0, 0, nullptr},
        {65536, 1, false, false, false, "indexed", kPrimitiveTriangles, 6 * 16384, nullptr},
        {65540, 1, false, false, true, nullptr, 0, 0, "Too much quads for DrawProcedural (platform does not support 32bits index buffer)"},
        {65540, 1, false, true, true, "indexed", kPrimitiveTriangles, 6 * 16385, nullptr},
        {65540, 1, false, true, false, nullptr, 0, 0, "Unable to create ProceduralQuad Index Buffer"},
        {7, 2, true, true, true, "plain", kPrimitiveQuads, 7, nullptr},
    };
    for (const Case& c : cases)
    {
        GetGraphicsCaps().hasNativeQuad = c.nativeQuads;
        GetGraphicsCaps().has32BitIndexBuffer = c.has32;
        device.supports32 = c.device32;
        device.draws.clear();
        // Statistics accumulate over draws, so without this reset the exact totals below would
        // include earlier rows.
        device.GetFrameStats() = GfxDeviceStats();
        LogCapture log;
        Graphics::DrawProcedural(kPrimitiveQuads, c.vertices, c.instances);
        const std::string label = std::to_string(c.vertices) + " vertices";
        if (c.message != nullptr)
            EXPECT_TRUE(log.Contains(kLogTypeError, c.message)) << label;
        else
            EXPECT_EQ(0u, log.Count(kLogTypeError)) << label;
        if (c.kind == nullptr)
        {
            EXPECT_TRUE(device.draws.empty()) << label;
            EXPECT_EQ(0u, device.GetFrameStats().drawCalls) << label;
            continue;
        }
        // Must be fatal: the next line indexes the first entry.
        ASSERT_EQ(1u, device.draws.size()) << label;
        const RecordedDraw& draw = device.draws[0];
        EXPECT_EQ(c.kind, draw.kind) << label;
        EXPECT_EQ(c.topology, draw.topology) << label;
        EXPECT_EQ(c.count, draw.count) << label;
        EXPECT_EQ(c.instances, draw.instances) << label;
        if (draw.kind == "indexed")
        {
            // Six indices per quad turn the count back into quads, 12 / 6 = 2. Comparing pointers
            // shows the draw used the shared buffer and not one of its own.
            EXPECT_EQ(device.GetQuadIndexBuffer(c.count / 6), draw.indexBuffer) << "the device's shared quad indices";
        }
        const GfxDeviceStats& stats = device.GetFrameStats();
        EXPECT_EQ(1u, stats.drawCalls) << label;
        EXPECT_EQ(1u, stats.batches) << label;
        // Counts the vertices asked for, not the indices drawn: 7 vertices in one instance add 7
        // although 6 indices are drawn, and 8 in three instances add 24. The primitives figure
        // expects the same product.
        EXPECT_EQ(uint64_t(c.vertices) * uint64_t(c.instances), stats.vertices) << label;
        EXPECT_EQ(uint64_t(c.vertices) * uint64_t(c.instances), stats.primitives) << label;
    }
}

TEST_F(ProceduralDrawTest, OtherTopologiesGoStraightToTheDeviceUnlessInstancingIsMissing)
{
    Graphics::DrawProcedural(kPrimitiveTriangles, 9, 4);
    ASSERT_EQ(1u, device.draws.size());
    EXPECT_EQ("plain", device.draws[0].kind);
    EXPECT_EQ(kPrimitiveTriangles, device.draws[0].topology);
    EXPECT_EQ(9, device.draws[0].count);
    EXPECT_EQ(4, device.draws[0].instances);
    EXPECT_EQ(36u, device.GetFrameStats().vertices);

    // Removes only the instancing bit. TearDown brings it back with the rest of the capabilities.
    GetGraphicsCaps().shaderCaps &= ~uint32_t(kShaderCapInstancing);
    device.draws.clear();
    {
        LogCapture log;
        log.Expect(kLogTypeError, "Can't do instanced Graphics.DrawProcedural");
        Graphics::DrawProcedural(kPrimitiveTriangles, 9, 2);
    }
    EXPECT_TRUE(device.draws.empty());
    Graphics::DrawProcedural(kPrimitiveLines, 4, 1);
    ASSERT_EQ(1u, device.draws.size()) << "one instance needs no instancing";
    EXPECT_EQ(kPrimitiveLines, device.draws[0].topology);
}

// Each rejected row breaks one condition and expects its message, no draw and no batch. Quads are
// refused without native support, as the indirect path has no emulation through the quad index
// buffer.
TEST_F(ProceduralDrawTest, IndirectDrawsNeedTheCapabilityABufferAndQuadSupport)
{
    struct Case
    {
        bool compute, indirect, nativeQuads;
        int topology;
        ComputeBufferID buffer;
        const char* message;   // null: drawn
    };
    const Case cases[] = {
        {true, true, false, kPrimitiveTriangles, 5, nullptr},
        {false, true, false, kPrimitiveTriangles, 5, "Can't do indirect Graphics.DrawProcedural"},
        {true, false, false, kPrimitiveTriangles, 5, "Can't do indirect Graphics.DrawProcedural"},
        {true, true, false, kPrimitiveTriangles, 0, "Graphics.DrawProceduralIndirect with invalid buffer"},
        {true, true, false, kPrimitiveQuads, 5, "DrawProceduralIndirect can't draw quads if platform does not support quad topology"},
        {true, true, true, kPrimitiveQuads, 5, nullptr},
    };
    for (const Case& c : cases)
    {
        GetGraphicsCaps().hasComputeShader = c.compute;
        GetGraphicsCaps().hasIndirectDraw = c.indirect;
        GetGraphicsCaps().hasNativeQuad = c.nativeQuads;
        device.draws.clear();
        device.GetFrameStats() = GfxDeviceStats();
        LogCapture log;
        Graphics::DrawProceduralIndirect(c.topology, c.buffer, 16);
        if (c.message != nullptr)
        {
            EXPECT_TRUE(log.Contains(kLogTypeError, c.message)) << c.message;
            EXPECT_TRUE(device.draws.empty()) << c.message;
            EXPECT_EQ(0u, device.GetFrameStats().batches);
            continue;
        }
        EXPECT_EQ(0u, log.Count(kLogTypeError));
        ASSERT_EQ(1u, device.draws.size());
        EXPECT_EQ("indirect", device.draws[0].kind);
        EXPECT_EQ(c.topology, device.draws[0].topology);
        EXPECT_EQ(c.buffer, device.draws[0].arguments);
        const GfxDeviceStats& stats = device.GetFrameStats();
        EXPECT_EQ(1u, stats.drawCalls);
        EXPECT_EQ(1u, stats.batches);
        // The real counts are in the argument buffer, so an indirect draw is expected to add just
        // 1 vertex and 1 primitive.
        EXPECT_EQ(1u, stats.vertices);
        EXPECT_EQ(1u, stats.primitives);
    }
}

// On the Metal device kind a mesh is copied into one dynamic-buffer chunk: its vertex bytes as
// stored and the sub-mesh's indices in the mesh's index size, moved by the sub-mesh's base vertex.
TEST(DrawMeshFromSystemMemoryTest, TheMetalKindCopiesTheMeshIntoOneChunk)
{
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    // The cast is unchecked and relies on the recording device handing out a recording buffer.
    RecordingDynamicVBO& vbo = static_cast<RecordingDynamicVBO&>(*device.GetDynamicVBO());
    Mesh* mesh = CreateObjectFromCode<Mesh>();
    const Vector3f p[6] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(2, 0, 0), Vector3f(3, 0, 0), Vector3f(3, 1, 0)};
    ASSERT_TRUE(mesh->SetVertices(p, 6));
    mesh->SetSubMeshCount(2);
    const uint32_t first[3] = {0, 1, 2};
    // Same values as the first sub-mesh. Only the base vertex of 3 passed below makes them mean
    // vertices 3 to 5.
    const uint32_t second[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetSubMeshIndices(first, 3, 0, kPrimitiveTriangles, 0));
    ASSERT_TRUE(mesh->SetSubMeshIndices(second, 3, 1, kPrimitiveTriangles, 0, 3));
    const VertexData& data = mesh->GetVertexData();
    const uint32_t stride = data.GetStream(0).stride;
    // A copy taken before drawing, covering six vertices of stream 0, so the comparison doesn't
    // depend on the mesh's memory afterwards.
    const std::vector<char> stored(reinterpret_cast<const char*>(data.GetDataPtr()), reinterpret_cast<const char*>(data.GetDataPtr()) + 6 * stride);

    DrawMeshFromSystemMemory(1u, *mesh, 1);
    ASSERT_EQ(1u, vbo.drawn.size());
    EXPECT_EQ(stored, vbo.drawn[0]) << "every vertex, as stored";
    ASSERT_EQ(1u, vbo.drawnIndices.size());
    const size_t indexSize = mesh->GetIndexFormat() == kIndexFormat32 ? 4 : 2;
    ASSERT_EQ(3 * indexSize, vbo.drawnIndices[0].size());
    for (int i = 0; i < 3; ++i)
    {
        // Zeroed because a 16-bit index fills only two of the four bytes; on a little-endian
        // machine the rest must be 0 for the value to read correctly.
        uint32_t value = 0;
        std::memcpy(&value, vbo.drawnIndices[0].data() + i * indexSize, indexSize);
        // Stored indices 0, 1, 2 come out as 3, 4, 5, which is right only because the chunk holds
        // all six vertices and not just the sub-mesh's own.
        EXPECT_EQ(uint32_t(3 + i), value) << "sub-mesh 1's index " << i << " moved by its base vertex";
    }

    DrawMeshFromSystemMemory(1u, *mesh, 9);
    ASSERT_EQ(2u, vbo.drawn.size()) << "an index past the last sub-mesh draws the last";
    // Makes the buffer refuse chunks from here on, so the draw count must stay at the 2 reached
    // above.
    vbo.failChunks = true;
    DrawMeshFromSystemMemory(1u, *mesh, 0);
    EXPECT_EQ(2u, vbo.drawn.size()) << "no chunk, no draw";
    // The device is a local variable, so the global pointer has to be cleared before the test
    // returns.
    SetGfxDevice(nullptr);
    DestroySingleObject(mesh);
}
}
