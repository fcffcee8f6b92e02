// Meshes: construction, copy-on-write against held snapshots, bounds and normals, editing of
// channels, indices and sub-meshes, skin tables, loading, and the listener notifications.

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestEnvironment.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace
{
    // gtest builds a fresh fixture for each test, so the mesh list starts empty every time and no
    // mesh carries over from one test to the next.
    class MeshTest : public ::testing::Test
    {
    protected:
        // Runs before the suite's first test, because meshes cannot be created until the class
        // registry and object layer are up. The helper keeps its own flag, so calling it again
        // does nothing.
        static void SetUpTestSuite() { EnsureObjectLayerForMeshTests(); }

        // The fixture keeps ownership of the returned mesh. A test must not destroy it, or
        // TearDown would destroy it a second time.
        Mesh& Make()
        {
            Mesh* mesh = CreateObjectFromCode<Mesh>();
            // The name matters: some expected log messages contain TestMesh.
            mesh->SetName("TestMesh");
            m_Meshes.push_back(mesh);
            return *mesh;
        }
        // gtest calls this even after a failed ASSERT has left the test body early, so the meshes
        // are still destroyed then.
        void TearDown() override
        {
            for (Mesh* mesh : m_Meshes)
                DestroySingleObject(mesh);
        }

        // A quad of two triangles in the xy plane.
        Mesh& MakeQuad()
        {
            Mesh& mesh = Make();
            const Vector3f positions[4] = { Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0) };
            // Positions go in before indices, since indices are checked against the current vertex
            // count.
            EXPECT_TRUE(mesh.SetVertices(positions, 4));
            // Both triangles share the diagonal 0-2. The highest index is 3, so this mesh needs at
            // least four vertices from here on.
            const uint32_t indices[6] = { 0, 1, 2, 0, 2, 3 };
            EXPECT_TRUE(mesh.SetSubMeshIndices(indices, 6, 0, kPrimitiveTriangles, 0));
            return mesh;
        }

        std::vector<Mesh*> m_Meshes;
    };

    // Two separate counters let a test tell a change notification from a destruction one.
    class CountingListener : public MeshChangeListener
    {
    public:
        void OnMeshDestroyed(Mesh&) override { ++destroyed; }
        void OnMeshChanged(Mesh&) override { ++changed; }
        int destroyed = 0;
        int changed = 0;
    };

    // Turns the engine array into a type that gtest can compare and print element by element.
    std::vector<uint32_t> ToVector(const dynamic_array<uint32_t>& a) { return std::vector<uint32_t>(a.begin(), a.end()); }
}

// Pins the defaults other tests start from: one empty sub-mesh, no channels, 16-bit indices, a
// zero box, metrics of 1 and both data parts marked dirty.
TEST_F(MeshTest, FreshMeshState)
{
    Mesh& mesh = Make();
    EXPECT_EQ(1u, mesh.GetSubMeshCount());
    EXPECT_EQ(0u, mesh.GetSubMesh(0).indexCount);
    EXPECT_EQ(0u, mesh.GetVertexCount());
    EXPECT_EQ(0u, mesh.GetVertexData().GetChannelMask());
    EXPECT_EQ(uint32_t(kIndexFormat16), mesh.GetIndexFormat());
    EXPECT_EQ(AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), mesh.GetBounds());
    EXPECT_EQ(1.0f, mesh.GetMeshMetric(0));
    EXPECT_EQ(1.0f, mesh.GetMeshMetric(1));
    EXPECT_EQ(kMeshVertexDataDirty | kMeshIndexDataDirty, mesh.GetDirtyFlags());
    EXPECT_TRUE(mesh.CanAccessFromScript());
    LogCapture log;
    mesh.SetMeshMetric(1, 3.0f);
    // Index 2 is outside the range of metrics. The read falls back to 1 and logs an error, which
    // is why the capture has to exist before this call.
    EXPECT_EQ(1.0f, mesh.GetMeshMetric(2));
    EXPECT_EQ(3.0f, mesh.GetMeshMetric(1));
    log.Expect(kLogTypeError, "Invalid uvSetIndex 2 for GetMeshMetric on TestMesh");
}

// A write to shared mesh data must first move the mesh to a copy of its own, so a holder of the
// old data keeps seeing the old content.
TEST_F(MeshTest, EditingWhileASnapshotIsHeldLeavesTheSnapshotAlone)
{
    Mesh& mesh = MakeQuad();
    // Acquiring adds a reference: one for the mesh and one for this test make the count of 2
    // checked next.
    SharedMeshData* snapshot = mesh.AcquireSharedMeshData();
    EXPECT_EQ(2, snapshot->GetRefCount());
    const Vector3f moved[4] = { Vector3f(5, 5, 5), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0) };
    ASSERT_TRUE(mesh.SetVertices(moved, 4));
    EXPECT_NE(snapshot, &mesh.GetSharedMeshData());
    // The mesh let go of the old data when it took its copy, so the count falls from 2 to 1 and
    // this test is the last holder.
    EXPECT_EQ(1, snapshot->GetRefCount());
    const float* held = reinterpret_cast<const float*>(snapshot->m_VertexData.GetChannelDataPtr(ShaderChannel::Position));
    EXPECT_EQ(0.0f, held[0]);
    // The buffer size is in bytes: six 16-bit indices take 12 bytes, and 12 / 2 = 6.
    EXPECT_EQ(6u, snapshot->m_IndexBuffer.size() / 2);
    EXPECT_EQ(5.0f, GetVertexChannelView<Vector3f>(mesh, ShaderChannel::Position, VertexFormat::Float, 3)[0].x);
    // The copy has its own index buffer with the same content.
    EXPECT_EQ(mesh.GetTotalIndexCount(), 6u);
    // Acquired references must be given back by hand. This one is the last, so the snapshot must
    // not be used afterwards.
    snapshot->Release();
}

// Converting channel formats rewrites vertex data too, so it has to follow the same copy-first
// rule as the setters.
TEST_F(MeshTest, AdaptingFormatsOnLoadUnsharesFirst)
{
    Mesh& mesh = MakeQuad();
    const ColorRGBA colors[4] = { ColorRGBA(255, 0, 0), ColorRGBA(0, 255, 0), ColorRGBA(0, 0, 255), ColorRGBA(10, 20, 30, 40) };
    mesh.SetColors32(colors, 4);
    SharedMeshData* snapshot = mesh.AcquireSharedMeshData();
    GraphicsCaps caps;
    // Format 0 is the one format this pretend device supports, which forces the colour channel to
    // be converted to floats.
    for (int f = 0; f < kVertexFormatCount; ++f)
        caps.vertexFormatComponents[f] = f == 0 ? 0xF : 0;
    mesh.AdaptVertexFormatsToDevice(caps);
    EXPECT_EQ(FormatByte(VertexFormat::Color), snapshot->m_VertexData.GetChannel(3).format);
    EXPECT_EQ(FormatByte(VertexFormat::Float), mesh.GetVertexData().GetChannel(3).format);
    ColorRGBAf back[4];
    ASSERT_TRUE(mesh.GetColors(back));
    // The byte value 40 becomes 40/255, about 0.157, so conversion maps 0..255 onto 0..1 and keeps
    // alpha.
    EXPECT_FLOAT_EQ(40.0f / 255.0f, back[3].a);
    snapshot->Release();
}

TEST_F(MeshTest, BoundsFollowPositionsIgnoreNaNAndIncludeBlendShapes)
{
    Mesh& mesh = MakeQuad();
    // AABB takes a centre and an extent (half size): positions from 0 to 1 give 0.5 for both in x
    // and y.
    EXPECT_EQ(AABB(Vector3f(0.5f, 0.5f, 0), Vector3f(0.5f, 0.5f, 0)), mesh.GetBounds());
    EXPECT_EQ(AABB(Vector3f(0.5f, 0.5f, 0), Vector3f(0.5f, 0.5f, 0)), mesh.GetSubMesh(0).localAABB);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vector3f withNaN[5] = { Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0), Vector3f(nan, 9, 0) };
    ASSERT_TRUE(mesh.SetVertices(withNaN, 5));
    // The NaN is skipped per component, not per vertex: x still spans 0..1 while the same vertex's
    // y of 9 counts, giving the centre (0.5, 4.5, 0).
    EXPECT_EQ(Vector3f(1, 9, 0) * 0.5f, mesh.GetBounds().GetCenter());

    BlendShapeVertex delta;
    delta.vertex = Vector3f(0, 0, 4);
    delta.index = 2;
    // This writes straight into the blend shape data, so the bounds are recalculated explicitly
    // afterwards.
    mesh.GetBlendShapeData().vertices.push_back(delta);
    mesh.RecalculateBounds();
    // Vertex 2 lies at z = 0 and its delta adds 4, so z spans 0..4 and the extent is 2. The
    // sub-mesh box leaves blend shapes out and stays flat.
    EXPECT_EQ(2.0f, mesh.GetBounds().GetExtent().z);
    EXPECT_EQ(0.0f, mesh.GetSubMesh(0).localAABB.GetExtent().z);

    CountingListener listener;
    mesh.AddChangeListener(listener);
    // A negative extent is no valid box, but SetBounds is expected to store it unchanged and not
    // correct it.
    const AABB odd(Vector3f(1, 2, 3), Vector3f(-1, -1, -1));
    mesh.SetBounds(odd);
    EXPECT_EQ(odd, mesh.GetBounds());
    EXPECT_EQ(1, listener.changed);
    // The listener lives on the stack while the mesh lives until TearDown, so it must be unlinked
    // before the test ends. The count staying at 1 below shows the removal worked.
    mesh.RemoveChangeListener(listener);
    mesh.RecalculateBounds();
    EXPECT_EQ(1, listener.changed);
}

// With no positions to enclose, the result must be a zero box, not the inverted or infinite box a
// min/max search starts from. This holds for the sub-meshes as well.
TEST_F(MeshTest, MeshWithoutVerticesHasZeroBounds)
{
    Mesh& mesh = Make();
    mesh.SetSubMeshCount(2, false);
    mesh.RecalculateBounds();
    EXPECT_EQ(AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), mesh.GetBounds());
    EXPECT_EQ(AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), mesh.GetSubMesh(1).localAABB);
}

// Triangle 0, 1, 2 has edges (1,0,0) and (0,1,0), whose cross product is (0,0,1). Triangle 0, 1, 4
// lies wholly on the x axis, so its cross product is zero and it must not disturb the normals of
// vertices 0 and 1.
TEST_F(MeshTest, NormalsAreAreaWeightedAndZeroForUnusedVertices)
{
    Mesh& mesh = Make();
    const Vector3f positions[5] = { Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(3, 3, 3), Vector3f(2, 0, 0) };
    ASSERT_TRUE(mesh.SetVertices(positions, 5));
    const uint32_t indices[6] = { 0, 1, 2, 0, 1, 4 }; // the second triangle is degenerate
    ASSERT_TRUE(mesh.SetSubMeshIndices(indices, 6, 0, kPrimitiveTriangles, 0));
    mesh.RecalculateNormals();
    VertexChannelView<Vector3f> n = GetVertexChannelView<Vector3f>(mesh, ShaderChannel::Normal, VertexFormat::Float, 3);
    ASSERT_TRUE(n.IsValid());
    for (int v : { 0, 1, 2 })
        EXPECT_EQ(Vector3f(0, 0, 1), n[v]);
    // Vertex 3 is in no triangle and vertex 4 is in the degenerate one alone. Their sums have zero
    // length, and normalising must yield zero, not NaN.
    EXPECT_EQ(Vector3f(0, 0, 0), n[3]);
    EXPECT_EQ(Vector3f(0, 0, 0), n[4]);

    // Line topology contributes nothing and is reported.
    LogCapture log;
    const uint32_t line[2] = { 0, 1 };
    // The line replaces the triangles of the sole sub-mesh, so nothing is left to contribute to
    // any normal.
    ASSERT_TRUE(mesh.SetSubMeshIndices(line, 2, 0, kPrimitiveLines, 0));
    mesh.RecalculateNormals();
    log.Expect(kLogTypeError, "Failed getting triangles. Submesh topology is lines or points.");
    // This view was made before the second pass. Reading zero through it shows that the pass
    // overwrote the earlier (0,0,1).
    EXPECT_EQ(Vector3f(0, 0, 0), n[0]);
}

// Shrinking below the highest used index is refused, while growing keeps the old vertices' other
// channels and gives the new vertices defaults.
TEST_F(MeshTest, SetVerticesChecksIndicesAndFillsNewVertices)
{
    Mesh& mesh = MakeQuad();
    const ColorRGBA colors[4] = { ColorRGBA(1, 2, 3, 4), ColorRGBA(1, 2, 3, 4), ColorRGBA(1, 2, 3, 4), ColorRGBA(1, 2, 3, 4) };
    mesh.SetColors32(colors, 4);
    const Vector3f normals[4] = { Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1) };
    mesh.SetNormals(normals, 4);

    LogCapture log;
    // Three vertices would leave index 3 of the quad dangling, so the call must fail and change
    // nothing.
    const Vector3f three[3] = {};
    EXPECT_FALSE(mesh.SetVertices(three, 3));
    log.Expect(kLogTypeError,
               "Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the triangles array.");
    EXPECT_EQ(4u, mesh.GetVertexCount());

    const Vector3f six[6] = { Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0), Vector3f(7, 7, 7), Vector3f(8, 8, 8) };
    ASSERT_TRUE(mesh.SetVertices(six, 6));
    ColorRGBA back[6];
    ASSERT_TRUE(mesh.GetColors32(back));
    EXPECT_EQ(4, back[3].a);
    // New vertices get white, opaque colours, while vertex 3 above keeps its alpha of 4. New
    // normals are zero.
    EXPECT_EQ(255, back[4].r);
    EXPECT_EQ(255, back[5].a);
    VertexChannelView<Vector3f> n = GetVertexChannelView<Vector3f>(mesh, ShaderChannel::Normal, VertexFormat::Float, 3);
    EXPECT_EQ(Vector3f(0, 0, 0), n[5]);
    EXPECT_EQ(Vector3f(0, 0, 1), n[3]);
    // x now spans 0..8, hence an extent of 4.
    EXPECT_EQ(4.0f, mesh.GetBounds().GetExtent().x); // recalculated on a count change
}

TEST_F(MeshTest, ChannelSettersCheckSizesAndRemoveOnEmpty)
{
    Mesh& mesh = MakeQuad();
    LogCapture log;
    const Vector3f three[3] = {};
    // Three normals for four vertices are refused as a whole, and no partly filled channel is
    // created.
    mesh.SetNormals(three, 3);
    log.Expect(kLogTypeError, "Mesh.normals is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.");
    EXPECT_FALSE(mesh.GetVertexData().HasChannel(ShaderChannel::Normal));
    const Vector3f four[4] = { Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(1, 1, 1) };
    mesh.SetNormals(four, 4);
    EXPECT_TRUE(mesh.GetVertexData().HasChannel(ShaderChannel::Normal));
    // A null array with a count of zero is the way to remove a channel, not an error.
    mesh.SetNormals(nullptr, 0);
    EXPECT_FALSE(mesh.GetVertexData().HasChannel(ShaderChannel::Normal));

    const float uv3[12] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
    // UV set 2 is stored in channel 6, with three floats for each of the four vertices.
    mesh.SetUVs(2, uv3, 3, 4);
    EXPECT_EQ(3, mesh.GetVertexData().GetChannel(6).GetDimension());
    float back[8];
    // Reads the three-float channel as two floats per vertex and drops the third: vertex 1 is
    // (3,4,5), so back[2] is 3, and vertex 3 is (9,10,11), so back[7] is 10.
    ASSERT_TRUE(mesh.ExtractChannel(2, 2, back));
    EXPECT_EQ(3.0f, back[2]);
    EXPECT_EQ(10.0f, back[7]);

    // Script-facing forms: a dimension of 5 does nothing; channel 12 has no setter.
    EXPECT_TRUE(MeshScripting::SetMeshComponentFromArrayFromScript(mesh, 5, 0, 5, uv3, 4));
    EXPECT_FALSE(mesh.GetVertexData().HasChannel(ShaderChannel::TexCoord1));
    EXPECT_FALSE(MeshScripting::SetMeshComponentFromArrayFromScript(mesh, 12, 0, 4, uv3, 4));
    log.Expect(kLogTypeError, "Mesh component setting not implemented");
    EXPECT_TRUE(MeshScripting::HasChannel(mesh, 6));
    // A negative channel number must give a plain false and not be used as an index.
    EXPECT_FALSE(MeshScripting::HasChannel(mesh, -1));
    dynamic_array<uint8_t> extracted(kMemTempAlloc);
    EXPECT_TRUE(MeshScripting::AllocExtractMeshComponentFromScript(mesh, 6, 0, 4, extracted));
    // Four floats make 16 bytes per vertex, although the channel itself holds three.
    ASSERT_EQ(4u * 16u, extracted.size());
    float w;
    // Byte 12 is where the fourth float of vertex 0 starts. The output is a raw byte array, so the
    // float is copied out.
    memcpy(&w, extracted.data() + 12, 4);
    EXPECT_EQ(0.0f, w); // widened float channel: w = 0 outside positions
    EXPECT_FALSE(MeshScripting::AllocExtractMeshComponentFromScript(mesh, 6, 0, 1, extracted));
    MeshScripting::PrintErrorCantAccessChannel(mesh, 1);
    log.Expect(kLogTypeError, "Not allowed to access normals on mesh 'TestMesh' (isReadable is false; Read/Write must be enabled in import settings)");
}

// Checks how other topologies become triangle lists, and when a sub-mesh's base vertex is added to
// the result.
TEST_F(MeshTest, TrianglesFromStripsQuadsAndBaseVertices)
{
    Mesh& mesh = Make();
    std::vector<Vector3f> positions(20, Vector3f(0, 0, 0));
    ASSERT_TRUE(mesh.SetVertices(positions.data(), 20));
    mesh.SetSubMeshCount(3, false);
    // The third and fourth strip triangles, (2,3,3) and (3,3,4), repeat an index and are dropped.
    // The second is odd, so (1,2,3) comes out as (2,1,3) to keep the winding the same.
    const uint32_t strip[6] = { 0, 1, 2, 3, 3, 4 };
    ASSERT_TRUE(mesh.SetSubMeshIndices(strip, 6, 0, kPrimitiveTriangleStrip, 0));
    // Four indices make one quad, split into 0,1,2 and 0,2,3. The leftover 5 and 6 are stored but
    // yield no triangle.
    const uint32_t quads[6] = { 0, 1, 2, 3, 5, 6 };
    ASSERT_TRUE(mesh.SetSubMeshIndices(quads, 6, 1, kPrimitiveQuads, 0, 10));
    const uint32_t tris[3] = { 2, 1, 0 };
    ASSERT_TRUE(mesh.SetSubMeshIndices(tris, 3, 2, kPrimitiveTriangles, 0, 5));

    dynamic_array<uint32_t> out(kMemTempAlloc);
    ASSERT_TRUE(mesh.GetTriangles(out, 0));
    EXPECT_EQ(std::vector<uint32_t>({ 0, 1, 2, 2, 1, 3 }), ToVector(out));
    ASSERT_TRUE(mesh.GetTriangles(out, 1, false));
    EXPECT_EQ(std::vector<uint32_t>({ 0, 1, 2, 0, 2, 3 }), ToVector(out));
    // Sub-mesh -1 means all sub-meshes in order. Base vertices are added here even though false is
    // passed: the quad moves up by 10, and 2,1,0 with base 5 becomes 7,6,5.
    ASSERT_TRUE(mesh.GetTriangles(out, -1, false));
    EXPECT_EQ(std::vector<uint32_t>({ 0, 1, 2, 2, 1, 3, 10, 11, 12, 10, 12, 13, 7, 6, 5 }), ToVector(out));
    // GetIndices returns the stored list without splitting it, so the leftover indices appear too,
    // as 15 and 16 after adding the base of 10.
    ASSERT_TRUE(mesh.GetIndices(out, 1, true));
    EXPECT_EQ(std::vector<uint32_t>({ 10, 11, 12, 13, 15, 16 }), ToVector(out));

    LogCapture log;
    // Unlike GetTriangles, GetIndices gives -1 no special meaning and rejects it.
    EXPECT_FALSE(mesh.GetIndices(out, -1, false));
    log.Expect(kLogTypeError, "Failed getting indices. Submesh index is out of bounds.");
    EXPECT_FALSE(mesh.GetTriangles(out, 3));
    log.Expect(kLogTypeError, "Failed getting triangles. Submesh index is out of bounds.");
}

// Sub-meshes share one index buffer, so resizing one must shift the data and offsets of those
// behind it. A rejected call must leave the buffer as it was.
TEST_F(MeshTest, SetSubMeshIndicesValidatesAndMovesFollowingSubMeshes)
{
    Mesh& mesh = Make();
    std::vector<Vector3f> positions(10, Vector3f(1, 2, 3));
    ASSERT_TRUE(mesh.SetVertices(positions.data(), 10));
    mesh.SetSubMeshCount(3, false);
    const uint32_t a[3] = { 0, 1, 2 }, b[3] = { 3, 4, 5 }, c[6] = { 6, 7, 8, 9, 8, 7 };
    ASSERT_TRUE(mesh.SetSubMeshIndices(a, 3, 0, kPrimitiveTriangles, 0));
    ASSERT_TRUE(mesh.SetSubMeshIndices(b, 3, 1, kPrimitiveTriangles, 0));
    ASSERT_TRUE(mesh.SetSubMeshIndices(c, 6, 2, kPrimitiveTriangles, 0));
    // Offsets are in bytes: three 16-bit indices take 6 bytes, so the sub-meshes start at 0, 6 and
    // 12.
    EXPECT_EQ(6u, mesh.GetSubMesh(1).firstByte);
    EXPECT_EQ(12u, mesh.GetSubMesh(2).firstByte);

    const uint16_t longer[6] = { 2, 1, 0, 0, 1, 2 };
    // The flag says that the source holds 16-bit values; the other calls here pass 32-bit ones.
    // Growing from 6 to 12 bytes pushes the next two sub-meshes to 12 and 18.
    ASSERT_TRUE(mesh.SetSubMeshIndices(longer, 6, 0, kPrimitiveTriangles, Mesh::SourceIs16Bit));
    EXPECT_EQ(12u, mesh.GetSubMesh(1).firstByte);
    EXPECT_EQ(18u, mesh.GetSubMesh(2).firstByte);
    dynamic_array<uint32_t> out(kMemTempAlloc);
    ASSERT_TRUE(mesh.GetIndices(out, 1, false));
    EXPECT_EQ(std::vector<uint32_t>({ 3, 4, 5 }), ToVector(out));
    ASSERT_TRUE(mesh.GetIndices(out, 2, false));
    EXPECT_EQ(std::vector<uint32_t>({ 6, 7, 8, 9, 8, 7 }), ToVector(out));
    EXPECT_EQ(0u, mesh.GetSubMesh(0).firstVertex);
    // This is the span of vertices used, not the number of indices: indices 0 to 2 give 2 - 0 + 1
    // = 3, although six are stored.
    EXPECT_EQ(3u, mesh.GetSubMesh(0).vertexCount);

    struct Bad { const uint32_t* indices; uint32_t count; uint32_t subMesh; int32_t topology; uint32_t baseVertex; const char* message; };
    // With ten vertices the valid indices are 0 to 9, so 10 is the first bad one.
    const uint32_t outside[3] = { 0, 1, 10 };
    // These fit by themselves, but the base vertex of 8 turns the last into 8 + 2 = 10. The range
    // check must therefore include the base.
    const uint32_t shifted[3] = { 0, 1, 2 };
    const Bad bad[] = {
        { nullptr, 3, 0, kPrimitiveTriangles, 0, "failed setting triangles. triangles is NULL" },
        { a, 3, 3, kPrimitiveTriangles, 0, "Failed setting triangles. Submesh index is out of bounds." },
        { a, 2, 0, kPrimitiveTriangles, 0, "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3." },
        { outside, 3, 0, kPrimitiveTriangles, 0, "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 10" },
        { shifted, 3, 0, kPrimitiveTriangles, 8, "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 10" },
    };
    for (const Bad& x : bad)
    {
        // A new capture for each case ties the message to that case alone.
        LogCapture log;
        EXPECT_FALSE(mesh.SetSubMeshIndices(x.indices, x.count, x.subMesh, x.topology, 0, x.baseVertex));
        log.Expect(kLogTypeError, x.message);
        ASSERT_TRUE(mesh.GetIndices(out, 0, false));
        // Sub-mesh 0 held six indices before the loop, and still having six shows that the failed
        // call did not resize it.
        EXPECT_EQ(6u, out.size());
    }
}

// Cut to 16 bits, 65538 would become 2, which is a valid vertex. The mesh would silently draw the
// wrong triangle, so the call must fail instead.
TEST_F(MeshTest, ThirtyTwoBitIndicesAreNeverCutToSixteen)
{
    Mesh& mesh = Make();
    std::vector<Vector3f> positions(70000, Vector3f(0, 0, 0));
    // 70000 vertices keep index 65538 within the vertex range, so the index format is the sole
    // reason for the refusal.
    ASSERT_TRUE(mesh.SetVertices(positions.data(), 70000));
    const uint32_t big[3] = { 0, 1, 65536 + 2 };
    LogCapture log;
    EXPECT_FALSE(mesh.SetSubMeshIndices(big, 3, 0, kPrimitiveTriangles, 0));
    log.Expect(kLogTypeError, "Failed setting triangles. Indices above 65535 do not fit the mesh's 16-bit index format.");
    EXPECT_EQ(0u, mesh.GetSubMesh(0).indexCount);
    // The format is switched while no indices are stored, and the same call then succeeds.
    mesh.SetIndexFormatRaw(kIndexFormat32);
    ASSERT_TRUE(mesh.SetSubMeshIndices(big, 3, 0, kPrimitiveTriangles, 0));
    dynamic_array<uint32_t> out(kMemTempAlloc);
    ASSERT_TRUE(mesh.GetIndices(out, 0, false));
    EXPECT_EQ(65538u, out[2]);
}

// Dropping to zero sub-meshes discards their indices. Clear always goes back to one sub-mesh, and
// its argument decides whether the channel layout survives.
TEST_F(MeshTest, SubMeshCountAndClear)
{
    Mesh& mesh = MakeQuad();
    const Matrix4x4f pose(Matrix4x4f::kIdentity);
    mesh.SetBindPoses(&pose, 1);
    const AABB bounds = mesh.GetBounds();
    mesh.SetSubMeshCount(0, false);
    EXPECT_EQ(0u, mesh.GetSubMeshCount());
    EXPECT_EQ(0u, mesh.GetTotalIndexCount());
    mesh.SetSubMeshCount(2, false);
    EXPECT_EQ(2u, mesh.GetSubMeshCount());

    const ColorRGBA colors[4] = {};
    // Changing the sub-mesh count leaves the vertices alone, so four colours still match the
    // vertex count.
    mesh.SetColors32(colors, 4);
    mesh.Clear(true);
    EXPECT_EQ(1u, mesh.GetSubMeshCount());
    EXPECT_EQ(0u, mesh.GetVertexCount());
    EXPECT_TRUE(mesh.GetVertexData().HasChannel(ShaderChannel::Color));
    EXPECT_EQ(FormatByte(VertexFormat::Color), mesh.GetVertexData().GetChannel(3).format);
    // Clear leaves the bounds and bind poses in place, so a caller that refills the mesh must not
    // expect them to be reset.
    EXPECT_EQ(bounds, mesh.GetBounds());
    EXPECT_EQ(1u, mesh.GetBindPoses().size());

    Mesh& other = MakeQuad();
    other.Clear(false);
    EXPECT_EQ(0u, other.GetVertexData().GetChannelMask());
}

// The mesh stores four weights per vertex, and tables for two or one bones are derived from them.
TEST_F(MeshTest, SkinTablesAndBoneWeights)
{
    Mesh& mesh = MakeQuad();
    EXPECT_EQ(nullptr, mesh.GetSkinTable(4));
    LogCapture log;
    BoneWeights4 weights[4] = {};
    EXPECT_FALSE(mesh.SetBoneWeightsChecked(weights, 3));
    log.Expect(kLogTypeError, "Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.");
    weights[1] = { { 0.6f, 0.2f, 0.2f, 0.0f }, { 7, 3, 1, 0 } };
    ASSERT_TRUE(mesh.SetBoneWeightsChecked(weights, 4));
    // Skin channels go to a stream of their own, 32 bytes per vertex.
    const VertexData& vd = mesh.GetVertexData();
    EXPECT_EQ(32, vd.GetStream(vd.GetChannel(12).stream).stride);
    EXPECT_NE(vd.GetChannel(0).stream, vd.GetChannel(12).stream);
    const BoneWeights2* two = static_cast<const BoneWeights2*>(mesh.GetSkinTable(2));
    ASSERT_NE(nullptr, two);
    // The first two weights, 0.6 and 0.2, are divided by their sum of 0.8 so that they add up to 1
    // again: 0.75 and 0.25.
    EXPECT_FLOAT_EQ(0.75f, two[1].weight[0]);
    EXPECT_FLOAT_EQ(0.25f, two[1].weight[1]);
    EXPECT_EQ(3, two[1].boneIndex[1]);
    // The one-bone table is a bare bone index per vertex, with no weight.
    const uint32_t* one = static_cast<const uint32_t*>(mesh.GetSkinTable(1));
    EXPECT_EQ(7u, one[1]);
    // There is no three-bone form, so asking for it gives null.
    EXPECT_EQ(nullptr, mesh.GetSkinTable(3));
}

TEST_F(MeshTest, NonReadableMeshDropsItsCpuCopyOnLoadUnlessSkinned)
{
    Mesh& plain = MakeQuad();
    plain.SetIsReadable(false);
    // Loading is the point where the CPU copy goes. The vertex count and channel layout remain, so
    // code must check the data pointer and not the count before reading vertices.
    plain.AwakeFromLoad(kAwakeFromLoadDefault);
    EXPECT_EQ(nullptr, plain.GetVertexData().GetDataPtr());
    EXPECT_EQ(4u, plain.GetVertexCount());
    EXPECT_TRUE(plain.GetVertexData().HasChannel(ShaderChannel::Position));
    EXPECT_EQ(0u, plain.GetTotalIndexCount());
    EXPECT_NE(0u, plain.GetMeshID());

    Mesh& skinned = MakeQuad();
    BoneWeights4 weights[4] = {};
    // Bone weights are the one difference from the plain mesh, and they are enough to keep both
    // vertices and indices.
    skinned.SetBoneWeights(weights, 4);
    skinned.SetIsReadable(false);
    skinned.AwakeFromLoad(kAwakeFromLoadDefault);
    EXPECT_NE(nullptr, skinned.GetVertexData().GetDataPtr());
    EXPECT_EQ(6u, skinned.GetTotalIndexCount());
    EXPECT_NE(plain.GetMeshID(), skinned.GetMeshID());
}

TEST_F(MeshTest, CopyTransformedNormalisesNormalsAndKeepsBounds)
{
    Mesh& source = MakeQuad();
    const Vector3f normals[4] = { Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1) };
    source.SetNormals(normals, 4);
    Matrix4x4f m(Matrix4x4f::kIdentity);
    m.Get(0, 0) = 2;
    m.Get(2, 2) = 5;
    // The matrix scales x by 2 and z by 5, then moves by (1,2,3). Vertex 2 goes from (1,1,0) to
    // (2+1, 1+2, 0+3) = (3,3,3).
    m.SetPosition(Vector3f(1, 2, 3));
    Mesh& copy = Make();
    copy.CopyTransformed(source, m);
    VertexChannelView<Vector3f> p = GetVertexChannelView<Vector3f>(copy, ShaderChannel::Position, VertexFormat::Float, 3);
    EXPECT_EQ(Vector3f(3, 3, 3), p[2]);
    VertexChannelView<Vector3f> n = GetVertexChannelView<Vector3f>(copy, ShaderChannel::Normal, VertexFormat::Float, 3);
    // The z scale would change the normal's length, so it must be brought back to 1, and the
    // translation must not affect it.
    EXPECT_EQ(Vector3f(0, 0, 1), n[0]);
    // The source's box is copied, not fitted to the moved vertices: x now spans 1..3, yet the
    // centre stays at 0.5. A caller that needs a matching box has to recalculate it.
    EXPECT_EQ(source.GetBounds(), copy.GetBounds());
    EXPECT_EQ(6u, copy.GetTotalIndexCount());
}

TEST_F(MeshTest, ListenersHearDestructionOnce)
{
    // Created without Make because the test destroys the mesh itself, and TearDown must not do so
    // again.
    Mesh* mesh = CreateObjectFromCode<Mesh>();
    CountingListener a, b;
    mesh->AddChangeListener(a);
    mesh->AddChangeListener(b);
    DestroySingleObject(mesh);
    EXPECT_EQ(1, a.destroyed);
    EXPECT_EQ(1, b.destroyed);
    // Listeners are chained through their own link field. It must be cleared on destruction so
    // that a does not keep pointing at b.
    EXPECT_EQ(nullptr, a.m_NextListener);
}

// Runs the copy-on-write rule under real concurrency: one thread keeps reading the held snapshot
// while this one edits the mesh.
TEST_F(MeshTest, ASnapshotReadOnAnotherThreadNeverSeesTheEdits)
{
    Mesh& mesh = MakeQuad();
    const ColorRGBA colors[4] = { ColorRGBA(1, 2, 3, 4), ColorRGBA(5, 6, 7, 8), ColorRGBA(9, 10, 11, 12), ColorRGBA(13, 14, 15, 16) };
    mesh.SetColors32(colors, 4);
    SharedMeshData* snapshot = mesh.AcquireSharedMeshData();
    // Covers the vertex bytes and the colour channel's format, so a conversion done in place would
    // show up too. Unsigned overflow wraps, which is harmless here.
    auto checksum = [](const SharedMeshData& d) {
        uint64_t sum = 0;
        const VertexData& vd = d.m_VertexData;
        for (uint64_t i = 0; i < vd.GetDataSize(); ++i)
            sum = sum * 31 + vd.GetDataPtr()[i];
        return sum + vd.GetChannel(3).format;
    };
    // Taken before the reader starts and before any edit, as the reference for both later checks.
    const uint64_t expected = checksum(*snapshot);
    std::atomic<bool> stop { false };
    std::atomic<int> mismatches { 0 };
    std::thread reader([&] {
        while (!stop.load())
            if (checksum(*snapshot) != expected)
                ++mismatches;
    });
    GraphicsCaps floatOnly;
    for (int f = 0; f < kVertexFormatCount; ++f)
        floatOnly.vertexFormatComponents[f] = f == 0 ? 0xF : 0;
    for (int round = 0; round < 50; ++round)
    {
        mesh.AdaptVertexFormatsToDevice(floatOnly);
        // The x value differs from round to round, so a write that reached the snapshot would
        // alter its checksum.
        const Vector3f moved[4] = { Vector3f(float(round), 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0) };
        mesh.SetVertices(moved, 4);
        mesh.SetColors32(colors, 4);
    }
    // The flag must be set before the join, or the reader would never leave its loop.
    stop = true;
    reader.join();
    EXPECT_EQ(0, mismatches.load());
    // Repeats the check on this thread, so damage is noticed even if the reader had little or no
    // time to run.
    EXPECT_EQ(expected, checksum(*snapshot));
    // Released after the join, because the reader uses the snapshot until it ends.
    snapshot->Release();
}
