// The mesh's device buffers against a recording device: one buffer per stream with the stream's
// bytes, the triangle-list form of strips and quads behind the stored indices, draw ranges,
// in-place updates of dynamic meshes, skinning ids of skinned streams, and meshes with broken
// bounds.

#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestEnvironment.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace
{
    // Owns the recording device and every mesh that Make creates. A test that uploads to a device
    // of its own has to release those buffers through that device before it goes out of scope,
    // because TearDown only knows m_Device.
    class MeshGpuDataTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { EnsureObjectLayerForMeshTests(); }
        void SetUp() override { m_Device.logging = true; }
        void TearDown() override
        {
            // Buffers go back to the device before their mesh is destroyed. The accessor returns a
            // const reference, hence the cast.
            for (Mesh* mesh : m_Meshes)
            {
                const_cast<SharedMeshRenderingData&>(mesh->GetSharedMeshRenderingData()).ReleaseBuffers(m_Device);
                DestroySingleObject(mesh);
            }
        }
        // Vertex v sits at (v, 1, 2), so every vertex has different bytes. The mesh is registered
        // for TearDown before anything is checked. EXPECT is used since ASSERT needs a function
        // that returns void.
        Mesh& Make(uint32_t vertexCount)
        {
            Mesh* mesh = CreateObjectFromCode<Mesh>();
            mesh->SetName("gpu");
            m_Meshes.push_back(mesh);
            std::vector<Vector3f> p(vertexCount);
            for (uint32_t v = 0; v < vertexCount; ++v)
                p[v] = Vector3f(float(v), 1, 2);
            EXPECT_TRUE(mesh->SetVertices(p.data(), vertexCount));
            return *mesh;
        }
        // Reads the device's index buffer as 16-bit values, so it only makes sense for meshes with
        // 16-bit indices. The result holds the whole buffer, including converted triangle lists
        // behind the stored indices.
        std::vector<uint16_t> IndexBytes(const Mesh& mesh)
        {
            const std::vector<uint8_t>& b = RecordingGfxDevice::BytesOf(mesh.GetSharedMeshRenderingData().m_IndexBuffer);
            std::vector<uint16_t> out(b.size() / 2);
            memcpy(out.data(), b.data(), b.size());
            return out;
        }

        RecordingGfxDevice m_Device;
        std::vector<Mesh*> m_Meshes;
    };
}

TEST_F(MeshGpuDataTest, StreamsAndIndicesUploadWithTheirBytes)
{
    Mesh& mesh = Make(4);
    const ColorRGBA colors[4] = { ColorRGBA(1, 2, 3, 4), ColorRGBA(5, 6, 7, 8), ColorRGBA(9, 10, 11, 12), ColorRGBA(13, 14, 15, 16) };
    mesh.SetColors32(colors, 4);
    BoneWeights4 weights[4] = {};
    // Only vertex 2 is weighted, fully on bone 3, so a single non-zero index can be looked up in
    // the uploaded skin stream below.
    weights[2] = { { 1, 0, 0, 0 }, { 3, 0, 0, 0 } };
    mesh.SetBoneWeights(weights, 4);
    const uint32_t indices[6] = { 0, 1, 2, 0, 2, 3 };
    ASSERT_TRUE(mesh.SetSubMeshIndices(indices, 6, 0, kPrimitiveTriangles, 0));
    ASSERT_TRUE(mesh.UploadToGpu(m_Device));
    // A successful upload clears both dirty flags.
    EXPECT_EQ(0, mesh.GetDirtyFlags() & (kMeshVertexDataDirty | kMeshIndexDataDirty));

    const VertexData& vd = mesh.GetVertexData();
    const SharedMeshRenderingData& r = mesh.GetSharedMeshRenderingData();
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        // A stride of 0 marks an unused stream, which must not get a device buffer.
        if (vd.GetStream(s).stride == 0)
        {
            EXPECT_EQ(nullptr, r.m_VertexStreams[s].buffer) << s;
            continue;
        }
        ASSERT_NE(nullptr, r.m_VertexStreams[s].buffer) << s;
        EXPECT_EQ(vd.GetStream(s).stride, r.m_VertexStreams[s].stride);
        EXPECT_EQ(uint32_t(kGfxBufferTargetVertex), r.m_VertexStreams[s].buffer->desc.target);
        const std::vector<uint8_t>& bytes = RecordingGfxDevice::BytesOf(r.m_VertexStreams[s].buffer);
        // A stream's data is one contiguous block in the vertex data, starting at the stream's
        // offset and vertexCount * stride bytes long, so one comparison covers it.
        ASSERT_EQ(size_t(4) * vd.GetStream(s).stride, bytes.size());
        EXPECT_EQ(0, memcmp(bytes.data(), vd.GetDataPtr() + vd.GetStream(s).offset, bytes.size())) << s;
    }
    EXPECT_EQ(std::vector<uint16_t>({ 0, 1, 2, 0, 2, 3 }), IndexBytes(mesh));
    EXPECT_EQ(2u, r.m_IndexBuffer->desc.stride);
    // The skin stream holds vertex 2's bone index 3 at byte 16 of its 32-byte record.
    const int skinStream = vd.GetChannel(13).stream;
    EXPECT_EQ(3, RecordingGfxDevice::BytesOf(r.m_VertexStreams[skinStream].buffer)[2 * 32 + 16]);
}

TEST_F(MeshGpuDataTest, StripsAndQuadsGetTriangleListsBehindTheStoredIndices)
{
    Mesh& mesh = Make(8);
    mesh.SetSubMeshCount(3, false);
    // The strip's windows are (0,1,2), (1,2,2) and (2,2,3). The last two repeat a vertex and are
    // dropped from the list, leaving one triangle.
    const uint32_t strip[5] = { 0, 1, 2, 2, 3 };
    // Six indices make one quad, 4 5 6 7, split into (4,5,6) and (4,6,7). The trailing 1 and 2 do
    // not fill a quad and are ignored.
    const uint32_t quads[6] = { 4, 5, 6, 7, 1, 2 };
    const uint32_t tris[3] = { 7, 6, 5 };
    ASSERT_TRUE(mesh.SetSubMeshIndices(strip, 5, 0, kPrimitiveTriangleStrip, 0));
    ASSERT_TRUE(mesh.SetSubMeshIndices(quads, 6, 1, kPrimitiveQuads, 0));
    ASSERT_TRUE(mesh.SetSubMeshIndices(tris, 3, 2, kPrimitiveTriangles, 0));
    // Holding a second reference makes the mesh's data shared, so the upload has to move to a copy
    // before it writes the converted ranges.
    SharedMeshData* snapshot = mesh.AcquireSharedMeshData();
    ASSERT_TRUE(mesh.UploadToGpu(m_Device));
    // Stored indices first, then the strip's (0,1,2) and the one complete quad.
    EXPECT_EQ(std::vector<uint16_t>({ 0, 1, 2, 2, 3, 4, 5, 6, 7, 1, 2, 7, 6, 5, 0, 1, 2, 4, 5, 6, 4, 6, 7 }), IndexBytes(mesh));
    EXPECT_EQ(14u, mesh.GetTotalIndexCount()); // the mesh's own index buffer is unchanged
    // The converted ranges were written to the mesh's own copy, not to the held snapshot.
    EXPECT_EQ(0u, snapshot->m_SubMeshes[0].convertedIndexCount);
    snapshot->Release();

    // With `true` the strip is drawn from its triangle list, which starts behind the 14 stored
    // 16-bit indices: 14 * 2 = 28 bytes.
    const MeshDrawRange s = mesh.GetSubMeshDrawRange(0, true);
    EXPECT_EQ(int32_t(kPrimitiveTriangles), s.topology);
    EXPECT_EQ(28u, s.firstByte);
    EXPECT_EQ(3u, s.indexCount);
    // With `false` the strip keeps its own topology and all five stored indices, degenerate ones
    // included.
    const MeshDrawRange unconverted = mesh.GetSubMeshDrawRange(0, false);
    EXPECT_EQ(int32_t(kPrimitiveTriangleStrip), unconverted.topology);
    EXPECT_EQ(5u, unconverted.indexCount);
    // Quads are drawn from their triangle list even with `false`. It follows the strip's three
    // converted indices: (14 + 3) * 2 = 34 bytes.
    const MeshDrawRange q = mesh.GetSubMeshDrawRange(1, false);
    EXPECT_EQ(int32_t(kPrimitiveTriangles), q.topology);
    EXPECT_EQ(34u, q.firstByte);
    EXPECT_EQ(6u, q.indexCount);
    // Plain triangles are not converted and stay at their stored place, behind 5 + 6 = 11 indices,
    // or 22 bytes. Indices 7, 6, 5 give the vertex range 5 to 7.
    const MeshDrawRange t = mesh.GetSubMeshDrawRange(2, true);
    EXPECT_EQ(22u, t.firstByte);
    EXPECT_EQ(5u, t.firstVertex);
    EXPECT_EQ(3u, t.vertexCount);
}

TEST_F(MeshGpuDataTest, DynamicMeshesUpdateTheirBuffersInPlaceUntilSizesChange)
{
    Mesh& mesh = Make(3);
    // The flag is set before the first upload, so the buffer is already created with the dynamic
    // usage checked below.
    mesh.SetDirtyFlags(kMeshDynamicBuffers);
    ASSERT_TRUE(mesh.UploadToGpu(m_Device));
    GfxBuffer* first = mesh.GetSharedMeshRenderingData().m_VertexStreams[0].buffer;
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(1u, first->desc.usage);
    const Vector3f moved[3] = { Vector3f(9, 9, 9), Vector3f(1, 1, 1), Vector3f(2, 2, 2) };
    // The same vertex count keeps the buffer size, which is the condition for an in-place update.
    ASSERT_TRUE(mesh.SetVertices(moved, 3));
    // Clears what the first upload logged, so the search below sees only the second one.
    m_Device.log.clear();
    ASSERT_TRUE(mesh.UploadToGpu(m_Device));
    // The same pointer alone would not show that data arrived, so the new x of vertex 0 is read
    // back from the buffer too.
    EXPECT_EQ(first, mesh.GetSharedMeshRenderingData().m_VertexStreams[0].buffer);
    float x;
    memcpy(&x, RecordingGfxDevice::BytesOf(first).data(), 4);
    EXPECT_EQ(9.0f, x);
    for (const std::string& line : m_Device.log)
        EXPECT_EQ(std::string::npos, line.find("DeleteBuffer")) << line;

    const Vector3f four[4] = {};
    // Four vertices of 12 bytes need 48 bytes instead of 36. The buffer is looked up again
    // afterwards, since `first` need not outlive the size change.
    ASSERT_TRUE(mesh.SetVertices(four, 4));
    ASSERT_TRUE(mesh.UploadToGpu(m_Device));
    EXPECT_EQ(48u, mesh.GetSharedMeshRenderingData().m_VertexStreams[0].buffer->desc.size);
}

TEST_F(MeshGpuDataTest, BrokenBoundsClearTheMeshInsteadOfUploading)
{
    Mesh& mesh = Make(3);
    const float inf = std::numeric_limits<float>::infinity();
    mesh.SetBounds(AABB(Vector3f(inf, 0, 0), Vector3f(1, 2, 3)));
    // Replaces the bounds set just before, and only these appear in the message. Centre (1.5, inf,
    // 0) with extent (0.25, 0, 1) gives min (1.25, inf, -1) and max (1.75, inf, 1).
    mesh.SetBounds(AABB(Vector3f(1.5f, inf, 0), Vector3f(0.25f, 0, 1)));
    LogCapture log;
    EXPECT_FALSE(mesh.UploadToGpu(m_Device));
    log.Expect(kLogTypeError,
               "Mesh 'gpu': abnormal mesh bounds - most likely it has some invalid vertices (+/-inifinity or NANs) due to errors exporting.\n"
               "Mesh bounds min=(1.25, inf, -1.00), max=(1.75, inf, 1.00). Please make sure the mesh is exported without any errors.");
    // The failed upload leaves an empty mesh: no vertices, zero bounds and no device buffer.
    EXPECT_EQ(0u, mesh.GetVertexCount());
    EXPECT_EQ(AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), mesh.GetBounds());
    EXPECT_EQ(nullptr, mesh.GetSharedMeshRenderingData().m_VertexStreams[0].buffer);
}

TEST_F(MeshGpuDataTest, HeldRenderingDataKeepsItsHandlesWhenTheMeshUnshares)
{
    Mesh& mesh = Make(3);
    ASSERT_TRUE(mesh.UploadToGpu(m_Device));
    // The extra reference is what forces UnshareMeshRenderingData to make a copy.
    SharedMeshRenderingData* held = mesh.AcquireSharedMeshRenderingData();
    GfxBuffer* buffer = held->m_VertexStreams[0].buffer;
    mesh.UnshareMeshRenderingData();
    EXPECT_NE(held, &mesh.GetSharedMeshRenderingData());
    // The copy takes over the handles and creates no new device buffers, so both objects name the
    // same buffer. TearDown releases it once, through the mesh's current data.
    EXPECT_EQ(buffer, mesh.GetSharedMeshRenderingData().m_VertexStreams[0].buffer);
    EXPECT_EQ(buffer, held->m_VertexStreams[0].buffer);
    held->Release();
}

namespace
{
    // Counts declaration requests and hands out a distinct fake declaration per layout.
    class DeclarationCountingDevice : public RecordingGfxDevice
    {
    public:
        VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) override
        {
            ++requests;
            layouts.push_back(channels);
            // The pointer is only a distinct number to compare and must not be dereferenced. The
            // layout is pushed first, so the first declaration is 0x1010 and none is null.
            return reinterpret_cast<VertexDeclaration*>(uintptr_t(0x1000 + 16 * layouts.size()));
        }
        int requests = 0;
        std::vector<VertexChannelsInfo> layouts;
    };

    // Copies the mesh's channel table into the form MeshVertexFormat takes, so a format can be
    // tested without an upload.
    VertexChannelsInfo LayoutOf(const Mesh& mesh)
    {
        VertexChannelsInfo layout;
        memcpy(layout.channels, mesh.GetVertexData().GetChannels(), sizeof(layout.channels));
        return layout;
    }
}

TEST_F(MeshGpuDataTest, IdenticalLayoutsShareOneFormat)
{
    Mesh& a = Make(3);
    Mesh& b = Make(5);
    ASSERT_TRUE(a.UploadToGpu(m_Device));
    ASSERT_TRUE(b.UploadToGpu(m_Device));
    ASSERT_NE(nullptr, a.GetSharedMeshRenderingData().m_VertexFormat);
    // The vertex counts differ, 3 and 5, but the format depends only on the channel layout, so
    // both meshes point at the same object.
    EXPECT_EQ(a.GetSharedMeshRenderingData().m_VertexFormat, b.GetSharedMeshRenderingData().m_VertexFormat);
    const Vector3f normals[5] = {};
    b.SetNormals(normals, 5);
    ASSERT_TRUE(b.UploadToGpu(m_Device));
    // Adding normals changes b's layout and moves b to another format, while a keeps its own.
    EXPECT_NE(a.GetSharedMeshRenderingData().m_VertexFormat, b.GetSharedMeshRenderingData().m_VertexFormat);
    EXPECT_EQ(ChannelBit(ShaderChannel::Position) | ChannelBit(ShaderChannel::Normal), b.GetSharedMeshRenderingData().m_VertexFormat->GetChannelMask());
}

TEST_F(MeshGpuDataTest, DeclarationSlotsAndMissingChannels)
{
    Mesh& mesh = Make(3);
    const float uv[6] = { 0, 1, 2, 3, 4, 5 };
    // The mesh now has position and TexCoord0 in one stream. Every "missing" channel below is
    // measured against these two.
    mesh.SetUVs(0, uv, 2, 3);
    MeshVertexFormat format(LayoutOf(mesh));
    const uint32_t pos = ChannelBit(ShaderChannel::Position), nrm = ChannelBit(ShaderChannel::Normal);
    const uint32_t uv0 = ChannelBit(ShaderChannel::TexCoord0), uv1 = ChannelBit(ShaderChannel::TexCoord1);
    struct Case { uint32_t required; uint32_t slot; };
    // The slot adds 1 for a normal, 8 for a skin channel and 2, 4 or 6 depending on the highest
    // texture coordinate asked for. The last case has all three: 1 + 6 + 8 = 15. Position and
    // TexCoord0 add nothing.
    const Case cases[] = {
        { pos | uv0, 0 },
        { pos | nrm, 1 },
        { pos | uv1, 2 },
        { pos | ChannelBit(ShaderChannel::TexCoord3), 4 },
        { pos | ChannelBit(ShaderChannel::TexCoord5), 6 },
        { pos | ChannelBit(ShaderChannel::BlendWeight), 8 },
        { nrm | ChannelBit(ShaderChannel::TexCoord7) | ChannelBit(ShaderChannel::BlendIndices), 15 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.slot, format.GetDeclarationSlot(c.required)) << c.required;

    // A missing normal is read from the default stream, the next free stream, at offset 0.
    VertexChannelsInfo withNormal = format.BuildDeclarationChannels(format.GetSlotChannels(1), nullptr);
    // The mesh fills stream 0 only, so the default stream is stream 1. Its record is 16 bytes,
    // with the normal at 0, the colour at 8 and TexCoord0 at 12.
    EXPECT_EQ(1, withNormal.channels[1].stream);
    EXPECT_EQ(0, withNormal.channels[1].offset);
    EXPECT_EQ(FormatByte(VertexFormat::Color), withNormal.channels[1].format);
    EXPECT_EQ(8, withNormal.channels[3].offset);
    EXPECT_EQ(0, memcmp(&withNormal.channels[0], &format.GetChannels().channels[0], sizeof(ChannelInfo)));
    // A missing TexCoord1 borrows TexCoord0's data.
    VertexChannelsInfo withUV1 = format.BuildDeclarationChannels(format.GetSlotChannels(2), nullptr);
    EXPECT_EQ(0, memcmp(&withUV1.channels[5], &format.GetChannels().channels[4], sizeof(ChannelInfo)));
    // The first mask is what is required, the second what the mesh has. TexCoord1 can borrow from
    // TexCoord0, so nothing is left for the default stream to supply.
    EXPECT_FALSE(NeedsDefaultStream(pos | uv1, pos | uv0));
    // Only TexCoord1 present: a TexCoord0 request needs the default stream (offset 12).
    EXPECT_TRUE(NeedsDefaultStream(pos | uv0, pos | uv1));
    // Here TexCoord0 is missing as well, so there is nothing to borrow from. Channels that the
    // mesh has beyond the request, as in the next check, do not matter.
    EXPECT_TRUE(NeedsDefaultStream(pos | uv1, pos));
    EXPECT_FALSE(NeedsDefaultStream(pos, pos | nrm));
    // The missing TexCoord1 is served by the default stream's TexCoord0 entry, so the mask names
    // TexCoord0 and not TexCoord1.
    EXPECT_EQ(nrm | uv0, GetDefaultStreamChannels(pos | nrm | uv1, pos));
    EXPECT_EQ(0u, GetDefaultStreamChannels(pos | uv1, pos | uv0));

    // Declarations are cached per slot: the same request twice asks the device once.
    DeclarationCountingDevice device;
    // This upload goes to the local device, whose request count starts at 0, so the counts below
    // belong to the GetMeshBuffers calls.
    ASSERT_TRUE(mesh.UploadToGpu(device));
    MeshBuffers buffers;
    ASSERT_TRUE(mesh.GetMeshBuffers(device, buffers, pos | nrm));
    EXPECT_EQ(2u, buffers.streamCount); // the mesh's stream and the default stream
    EXPECT_EQ(16u, buffers.streams[1].stride);
    VertexDeclaration* first = buffers.vertexDeclaration;
    // The tangent does not change the slot: normal and tangent share slot 1, so the cached
    // declaration is returned and the device is not asked again.
    ASSERT_TRUE(mesh.GetMeshBuffers(device, buffers, pos | nrm | ChannelBit(ShaderChannel::Tangent)));
    EXPECT_EQ(first, buffers.vertexDeclaration);
    EXPECT_EQ(1, device.requests);
    // Slot 0 has not been used yet, so the device is asked a second time. The mesh has both
    // channels and the default stream is left out.
    ASSERT_TRUE(mesh.GetMeshBuffers(device, buffers, pos | uv0));
    EXPECT_EQ(1u, buffers.streamCount);
    EXPECT_EQ(2, device.requests);
    // The buffers belong to the local device and have to be released before it goes out of scope.
    // TearDown would pass m_Device instead.
    const_cast<SharedMeshRenderingData&>(mesh.GetSharedMeshRenderingData()).ReleaseBuffers(device);
}

TEST_F(MeshGpuDataTest, NeverUploadedOrEmptyMeshesHaveNothingToDraw)
{
    // Created without Make, which would already give it vertices, and never uploaded.
    Mesh* mesh = CreateObjectFromCode<Mesh>();
    m_Meshes.push_back(mesh);
    MeshBuffers buffers;
    // A stale count shows that a failed fill still resets the output instead of leaving old
    // streams in it.
    buffers.streamCount = 3;
    EXPECT_FALSE(FillMeshBuffers(m_Device, buffers, mesh->GetSharedMeshData(), nullptr, mesh->GetSharedMeshRenderingData(), nullptr, 1));
    EXPECT_EQ(0u, buffers.streamCount);
    EXPECT_EQ(nullptr, buffers.indexBuffer);
}

TEST_F(MeshGpuDataTest, SnapshotsDrawWhatTheyHeldAndClampTheSubMesh)
{
    Mesh& mesh = Make(4);
    mesh.SetSubMeshCount(2, false);
    // The mesh stores 3 + 4 = 7 indices. The quad's triangle list follows them, which is where the
    // first byte of 14 checked below comes from.
    const uint32_t a[3] = { 0, 1, 2 }, b[4] = { 0, 1, 2, 3 };
    ASSERT_TRUE(mesh.SetSubMeshIndices(a, 3, 0, kPrimitiveTriangles, 0));
    ASSERT_TRUE(mesh.SetSubMeshIndices(b, 4, 1, kPrimitiveQuads, 0));
    ASSERT_TRUE(mesh.UploadToGpu(m_Device));
    MeshRenderSnapshot snapshot;
    Mesh::AcquireMeshRenderSnapshot(snapshot, mesh, nullptr, 77);
    EXPECT_EQ(77, snapshot.owner);
    // One reference is the mesh's and one the snapshot's.
    EXPECT_EQ(2, snapshot.sharedData->GetRefCount());

    const Vector3f moved[5] = {};
    // The snapshot still refers to the data, so the mesh moves to a copy of its own before
    // changing to five vertices. The snapshot keeps the four it was taken with.
    ASSERT_TRUE(mesh.SetVertices(moved, 5));
    MeshBuffers buffers;
    MeshDrawRange range;
    // Sub-mesh 9 does not exist and is clamped to the last one, the quad in sub-mesh 1.
    ASSERT_TRUE(GetSnapshotDrawData(m_Device, buffers, range, snapshot, ChannelBit(ShaderChannel::Position), 9, false));
    EXPECT_EQ(int32_t(kPrimitiveTriangles), range.topology); // quads drawn as their triangle list
    EXPECT_EQ(14u, range.firstByte);
    EXPECT_EQ(6u, range.indexCount);
    EXPECT_EQ(4u, snapshot.sharedData->m_VertexData.GetVertexCount());
    EXPECT_EQ(1, snapshot.sharedData->GetRefCount()); // the mesh moved to its own copy
    // Drops the snapshot's references and nulls its pointers, so it cannot be used for drawing
    // afterwards.
    Mesh::ReleaseMeshRenderSnapshot(snapshot);
    EXPECT_EQ(nullptr, snapshot.sharedData);
}

namespace
{
    // Hands out skinning ids from 100 on and records what comes back.
    class SkinningIDRecordingDevice : public RecordingGfxDevice
    {
    public:
        uint32_t AllocateSkinningID() override
        {
            // The size is read before the element is added, so ids run 100, 101 and so on. None is
            // 0, the value the test expects on a buffer without an id.
            allocated.push_back(100 + uint32_t(allocated.size()));
            return allocated.back();
        }
        void ReleaseSkinningID(uint32_t id) override { released.push_back(id); }
        std::vector<uint32_t> allocated, released;
    };
}

TEST_F(MeshGpuDataTest, SkinnedStreamsGetSkinningIDsThatTheirReplacementsKeepAndReleaseHandsBack)
{
    struct Case
    {
        const char* what;
        bool capability;
        bool skinned;
    };
    const Case cases[] = {
        {"skinned, device with skinning buffers", true, true},
        {"skinned, device without them", false, true},
        {"not skinned, device with them", true, false},
    };
    // The caps are process-wide. The old value is kept so that later tests do not see the last
    // case's setting.
    const bool savedCapability = GetGraphicsCaps().hasGpuSkinningBuffers;
    for (const Case& c : cases)
    {
        SkinningIDRecordingDevice device;
        // Ids are handed back through the real device and not through the one passed to
        // ReleaseBuffers alone, so this device has to fill both roles.
        SetRealGfxDevice(&device);
        GetGraphicsCaps().hasGpuSkinningBuffers = c.capability;
        Mesh& mesh = Make(4);
        const ColorRGBA colors[4] = {};
        // The colour gives the skinned mesh a stream that skinning does not touch, which must stay
        // without an id.
        mesh.SetColors32(colors, 4);
        if (c.skinned)
        {
            BoneWeights4 weights[4] = {};
            weights[1] = {{1, 0, 0, 0}, {2, 0, 0, 0}};
            mesh.SetBoneWeights(weights, 4);
        }
        // Marks the buffers dynamic, so the second upload can update them in place.
        mesh.SetDirtyFlags(kMeshDynamicBuffers);
        ASSERT_TRUE(mesh.UploadToGpu(device)) << c.what;

        // The streams that hold a channel a skinning pass touches (position, normal, tangent, the
        // two skin channels) carry an id; the others (colour) do not.
        const VertexData& vd = mesh.GetVertexData();
        const SharedMeshRenderingData& r = mesh.GetSharedMeshRenderingData();
        std::vector<uint32_t> expectedIDs;
        int streams = 0;
        for (int s = 0; s < kMaxVertexStreams; ++s)
        {
            const GfxBuffer* buffer = r.m_VertexStreams[s].buffer;
            if (vd.GetStream(s).stride == 0)
                continue;
            ASSERT_NE(nullptr, buffer) << c.what << " stream " << s;
            ++streams;
            // 0x3007 has bits 0, 1 and 2 for position, normal and tangent, and bits 12 and 13 for
            // the two skin channels. An id needs the capability, a skinned mesh and one of these
            // channels in the stream.
            const bool carries = c.capability && c.skinned && (vd.GetStream(s).channelMask & 0x3007u) != 0;
            // 1 is the plain vertex target. 5 keeps that bit and adds one more (4) for buffers
            // that carry an id.
            EXPECT_EQ(carries ? 5u : 1u, buffer->desc.target) << c.what << " stream " << s;
            if (carries)
            {
                // Ids are asked for in stream order, so the first carrying stream has 100 and the
                // next 101.
                EXPECT_EQ(100u + uint32_t(expectedIDs.size()), buffer->desc.computeBufferID) << c.what << " stream " << s;
                expectedIDs.push_back(buffer->desc.computeBufferID);
            }
            else
                EXPECT_EQ(0u, buffer->desc.computeBufferID) << c.what << " stream " << s;
        }
        EXPECT_EQ(c.skinned ? 3 : 1, streams) << c.what << ": a skinned mesh keeps geometry, the other channels and the skin apart";
        EXPECT_EQ(expectedIDs, device.allocated) << c.what;
        if (c.capability && c.skinned)
        {
            EXPECT_EQ(2u, expectedIDs.size()) << c.what << ": the position and skin streams";
        }

        // Same sizes: updated in place, ids unchanged, nothing new asked.
        std::vector<const GfxBuffer*> before;
        // The pointers are stored now because the second upload is judged by whether they stay the
        // same.
        for (int s = 0; s < kMaxVertexStreams; ++s)
            before.push_back(r.m_VertexStreams[s].buffer);
        const Vector3f moved[4] = {Vector3f(9, 9, 9), Vector3f(8, 8, 8), Vector3f(7, 7, 7), Vector3f(6, 6, 6)};
        ASSERT_TRUE(mesh.SetVertices(moved, 4));
        ASSERT_TRUE(mesh.UploadToGpu(device)) << c.what;
        const SharedMeshRenderingData& again = mesh.GetSharedMeshRenderingData();
        for (int s = 0; s < kMaxVertexStreams; ++s)
            EXPECT_EQ(before[s], again.m_VertexStreams[s].buffer) << c.what << " stream " << s;
        EXPECT_EQ(expectedIDs, device.allocated) << c.what;

        // More vertices: new buffers, which keep the old ids; none is released or asked.
        mesh.SetVertexCountAndChannels(6, vd.GetChannelMask());
        ASSERT_TRUE(mesh.UploadToGpu(device)) << c.what;
        const SharedMeshRenderingData& grown = mesh.GetSharedMeshRenderingData();
        std::vector<uint32_t> keptIDs;
        for (int s = 0; s < kMaxVertexStreams; ++s)
            if (grown.m_VertexStreams[s].buffer != nullptr && grown.m_VertexStreams[s].buffer->desc.computeBufferID != 0)
            {
                EXPECT_EQ(5u, grown.m_VertexStreams[s].buffer->desc.target) << c.what << " stream " << s;
                // The size for six vertices shows that the buffer was really replaced, so the id
                // in it was carried over from the old one.
                EXPECT_EQ(6u * mesh.GetVertexData().GetStream(s).stride, grown.m_VertexStreams[s].buffer->desc.size) << c.what << " stream " << s;
                keptIDs.push_back(grown.m_VertexStreams[s].buffer->desc.computeBufferID);
            }
        EXPECT_EQ(expectedIDs, keptIDs) << c.what;
        EXPECT_EQ(expectedIDs, device.allocated) << c.what;
        // An id moves from the old buffer to the new one. Handing it back and asking again would
        // show up in one of these two lists.
        EXPECT_TRUE(device.released.empty()) << c.what;

        // Releasing the buffers hands every id back to the real device.
        const_cast<SharedMeshRenderingData&>(grown).ReleaseBuffers(device);
        EXPECT_EQ(expectedIDs, device.released) << c.what;
        // Make appended this mesh last, so pop_back removes exactly it. It is destroyed here while
        // its device still exists, and TearDown must not destroy it a second time.
        m_Meshes.pop_back();
        DestroySingleObject(&mesh);
        // The device is local to this pass of the loop, so the global pointer is cleared before it
        // goes out of scope.
        SetRealGfxDevice(nullptr);
    }
    GetGraphicsCaps().hasGpuSkinningBuffers = savedCapability;
}
