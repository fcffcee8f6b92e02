// The serialized mesh and vertex data: bytes written by hand from the layout, round trips
// through every backend (plain, compressed, cloned, converted, byte-swapped), the older layouts,
// the compressed mesh's bit patterns, and refused bad data.

#include "Runtime/BaseClasses/Tests/ObjectTransferTestHelpers.h"
#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestEnvironment.h"
#include "Runtime/Serialization/Tests/HandWrittenBytes.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Testing/LogCapture.h"
#include "Tools/ContentBuilder/TypeTreeWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

using Bytes = SerializationTests::LayoutBytes;

namespace
{
    // Copies into a standard vector, so that gtest can compare whole buffers and print the
    // differing elements.
    std::vector<uint8_t> ToStd(const dynamic_array<uint8_t>& d) { return std::vector<uint8_t>(d.begin(), d.end()); }

    // Builds the meshes that the tests write, read and compare. Make keeps a plain pointer to each
    // mesh and TearDown destroys them all, so a test must not destroy one itself. MakeTriangle is
    // small enough to write its bytes by hand, while MakeRich fills enough channels to reach the
    // packing and conversion paths.
    class MeshSerializationTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { EnsureObjectLayerForMeshTests(); }
        Mesh& Make(const char* name = "m")
        {
            Mesh* mesh = CreateObjectFromCode<Mesh>();
            mesh->SetName(name);
            m_Meshes.push_back(mesh);
            return *mesh;
        }
        void TearDown() override
        {
            for (Mesh* mesh : m_Meshes)
                DestroySingleObject(mesh);
        }

        // One triangle with positions (0,0,0), (1,0,0), (0,2,0).
        Mesh& MakeTriangle()
        {
            Mesh& mesh = Make();
            const Vector3f p[3] = { Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 2, 0) };
            EXPECT_TRUE(mesh.SetVertices(p, 3));
            const uint32_t i[3] = { 0, 1, 2 };
            // The hand-written bytes expect a box with centre (0.5, 1, 0) and the same extent,
            // although no bounds are recalculated explicitly here.
            EXPECT_TRUE(mesh.SetSubMeshIndices(i, 3, 0, kPrimitiveTriangles, 0));
            return mesh;
        }

        // A richer mesh: normals, tangents, colours, two uv sets, skin, 32-bit indices.
        Mesh& MakeRich(uint32_t n = 8)
        {
            // n must be at least 2, because vertex 1 gets a skin entry of its own below.
            Mesh& mesh = Make("rich");
            std::vector<Vector3f> p(n), nrm(n);
            std::vector<Vector4f> tan(n);
            std::vector<ColorRGBA> col(n);
            std::vector<float> uv0(2 * n), uv1(3 * n);
            std::vector<BoneWeights4> skin(n);
            for (uint32_t v = 0; v < n; ++v)
            {
                const float a = 0.7f * v;
                // Points on a helix of radius 10: x and y stay within -10 to 10 while z runs from
                // 0 to n - 1. The compressed test derives its tolerances from these spans.
                p[v] = Vector3f(std::cos(a) * 10, std::sin(a) * 10, float(v));
                // Still unit length, since cos² + sin² = 1. Odd vertices have z negated, so the
                // stored normal signs vary.
                nrm[v] = Vector3f(std::cos(a), 0, std::sin(a) * (v % 2 ? -1.0f : 1.0f));
                // w is -1 on vertices 0, 3, 6 and 1 on the others, which makes the handedness sign
                // matter in a round trip.
                tan[v] = Vector4f(0, std::cos(a), std::sin(a), v % 3 ? 1.0f : -1.0f);
                col[v] = ColorRGBA(uint8_t(v * 30), 255, uint8_t(255 - v * 20), 128);
                // With eight vertices, set 0 peaks at 3.5 and set 1 goes down to -7. The uv values
                // therefore span 10.5, from which the bit-pattern test derives its uv bit size.
                uv0[2 * v] = 0.1f * v;
                uv0[2 * v + 1] = 3.5f - 0.3f * v;
                uv1[3 * v] = -float(v);
                uv1[3 * v + 1] = 1;
                uv1[3 * v + 2] = 2;
                // Two equal influences, on bones v and v + 1. The weight 0.5 has no exact 5-bit
                // form, so it shows how packing splits the rounding.
                skin[v] = { { 0.5f, 0.5f, 0, 0 }, { int32_t(v), int32_t(v + 1), 0, 0 } };
            }
            // One vertex with four influences, where the fourth weight has to be recovered from
            // the other three.
            skin[1] = { { 0.25f, 0.25f, 0.25f, 0.25f }, { 4, 5, 6, 7 } };
            EXPECT_TRUE(mesh.SetVertices(p.data(), n));
            mesh.SetNormals(nrm.data(), n);
            mesh.SetTangents(tan.data(), n);
            mesh.SetColors32(col.data(), n);
            mesh.SetUVs(0, uv0.data(), 2, n);
            mesh.SetUVs(1, uv1.data(), 3, n);
            mesh.SetBoneWeights(skin.data(), n);
            // Set while the index buffer is still empty, so the indices assigned below are stored
            // as 32-bit values from the start.
            mesh.SetIndexFormatRaw(kIndexFormat32);
            std::vector<uint32_t> indices;
            // A triangle starts at each vertex that has two successors: eight vertices give 6
            // triangles and 18 indices. Writing v + 2 < n avoids the unsigned wrap that n - 2
            // would have for a small n.
            for (uint32_t v = 0; v + 2 < n; ++v)
                indices.insert(indices.end(), { v, v + 1, v + 2 });
            EXPECT_TRUE(mesh.SetSubMeshIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, 0));
            return mesh;
        }

        std::vector<Mesh*> m_Meshes;
    };

    // Compares layout and raw bytes, not values within a tolerance, so it suits lossless paths
    // only. Name, skeleton data and blend shapes are not covered. A failed assert leaves just this
    // helper, and the calling test goes on.
    void ExpectSameGeometry(const Mesh& a, const Mesh& b)
    {
        EXPECT_EQ(a.GetVertexCount(), b.GetVertexCount());
        EXPECT_EQ(a.GetVertexData().GetChannelMask(), b.GetVertexData().GetChannelMask());
        EXPECT_EQ(0, memcmp(a.GetVertexData().GetChannels(), b.GetVertexData().GetChannels(), sizeof(ChannelInfo) * kShaderChannelCount));
        // The sizes must match before the memcmp below, which reads a's size from both buffers.
        ASSERT_EQ(a.GetVertexData().GetDataSize(), b.GetVertexData().GetDataSize());
        EXPECT_EQ(0, memcmp(a.GetVertexData().GetDataPtr(), b.GetVertexData().GetDataPtr(), a.GetVertexData().GetDataSize()));
        EXPECT_EQ(ToStd(a.GetIndexBuffer()), ToStd(b.GetIndexBuffer()));
        EXPECT_EQ(a.GetIndexFormat(), b.GetIndexFormat());
        // Stops here on a mismatch, since the loop uses a's count to index both meshes.
        ASSERT_EQ(a.GetSubMeshCount(), b.GetSubMeshCount());
        for (uint32_t s = 0; s < a.GetSubMeshCount(); ++s)
        {
            EXPECT_EQ(a.GetSubMesh(s).indexCount, b.GetSubMesh(s).indexCount);
            EXPECT_EQ(a.GetSubMesh(s).localAABB, b.GetSubMesh(s).localAABB);
        }
        EXPECT_EQ(a.GetBounds(), b.GetBounds());
    }
}

TEST_F(MeshSerializationTest, PlainLayoutMatchesHandWrittenBytes)
{
    Mesh& mesh = MakeTriangle();
    // Each component has a different value, so two swapped fields would show in the bytes.
    BlendShapeVertex shape;
    shape.vertex = Vector3f(1, 2, 3);
    shape.normal = Vector3f(4, 5, 6);
    shape.tangent = Vector3f(7, 8, 9);
    shape.index = 2;
    // The vertex is added without any shape that refers to it; index 2 is the highest one that
    // three vertices allow.
    mesh.GetBlendShapeData().vertices.push_back(shape);
    Matrix4x4f pose(Matrix4x4f::kIdentity);
    pose.SetPosition(Vector3f(10, 20, 30));
    // Makes the matrix asymmetric: element (1, 0) is 0.5 while (0, 1) is 0, so a transposed write
    // would not match.
    pose.Get(1, 0) = 0.5f; // row 1, column 0
    mesh.SetBindPoses(&pose, 1);
    mesh.SetRootBoneNameHash(0xA1B2C3D4u);
    mesh.SetMeshUsageFlags(0x18);

    Bytes e;
    // A string takes a 4-byte length, its characters and padding to a multiple of four, so "m"
    // takes 8 bytes.
    e.Str("m");
    // Sub-meshes: count, then 48 bytes each.
    e.U32(1).U32(0).U32(3).U32(0).U32(0).U32(0).U32(3).F32(0.5f).F32(1).F32(0).F32(0.5f).F32(1).F32(0);
    // Blend shapes: one 40-byte vertex, no shapes, channels or weights.
    e.U32(1).F32(1).F32(2).F32(3).F32(4).F32(5).F32(6).F32(7).F32(8).F32(9).U32(2).U32(0).U32(0).U32(0);
    // Bind pose in row order: e00 e01 e02 e03 e10 ...; translation is the last of each row.
    e.U32(1).F32(1).F32(0).F32(0).F32(10).F32(0.5f).F32(1).F32(0).F32(20).F32(0).F32(0).F32(1).F32(30).F32(0).F32(0).F32(0).F32(1);
    // A zero count for the empty bone hash array, then the root bone hash.
    e.U32(0).U32(0xA1B2C3D4u);
    e.U8(0).U8(1).U8(0).U8(0);   // compression, readable, keep vertices, keep indices
    e.U32(0);                    // 16-bit indices
    // Six bytes hold the indices 0, 1, 2 as little-endian 16-bit values. Align then pads them to
    // eight, so that the vertex data starts on a 4-byte boundary.
    e.U32(6).U8(0).U8(0).U8(1).U8(0).U8(2).U8(0).Align();
    // Vertex data: count, 14 descriptors (position only), 36 bytes of vertices.
    e.U32(3).U32(14).U8(0).U8(0).U8(0).U8(3).Zeros(13 * 4).U32(36);
    // Three positions of 12 bytes each make up the 36 bytes announced above.
    e.F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0).F32(2).F32(0);
    // Empty compressed mesh: five float vectors of 20 bytes, five integer vectors of 12, uv info.
    e.Zeros(4 * 20 + 3 * 12 + 20 + 2 * 12 + 4);
    // The mesh bounds as centre and extent, the same six numbers as in the sub-mesh, because that
    // one sub-mesh covers the whole mesh.
    e.F32(0.5f).F32(1).F32(0).F32(0.5f).F32(1).F32(0);
    e.U32(0x18).U32(0).U32(0).F32(1).F32(1);

    WrittenData data;
    WriteObject(mesh, data);
    EXPECT_EQ(e.b, ToStd(data.Bytes()));

    // Starts with another name, so the name check below proves that reading replaced it.
    Mesh& back = Make("other");
    // The read reports how many bytes it consumed; equality with the size shows that nothing was
    // left over or read past.
    EXPECT_EQ(data.Size(), ReadObject(back, data));
    ExpectSameGeometry(mesh, back);
    EXPECT_STREQ("m", back.GetName());
    ASSERT_EQ(1u, back.GetBindPoses().size());
    EXPECT_EQ(pose, back.GetBindPoses()[0]);
    EXPECT_EQ(2u, back.GetBlendShapeData().vertices[0].index);
    EXPECT_EQ(Vector3f(7, 8, 9), back.GetBlendShapeData().vertices[0].tangent);
    EXPECT_EQ(0xA1B2C3D4u, back.GetRootBoneNameHash());
}

TEST_F(MeshSerializationTest, RoundTripsThroughEveryBackend)
{
    // This mesh stays unmodified as the reference for all the comparisons; each path reads into a
    // mesh of its own.
    Mesh& mesh = MakeRich();
    mesh.SetMeshMetric(0, 2.5f);

    // Exact layout.
    WrittenData data;
    WriteObject(mesh, data);
    Mesh& binary = Make();
    ReadObject(binary, data);
    ExpectSameGeometry(mesh, binary);
    EXPECT_EQ(2.5f, binary.GetMeshMetric(0));

    // Converting reader under the current tree.
    TypeTree tree(kMemTypeTree);
    // The tree describes the same layout as the bytes in data, so the converting reader goes
    // through its whole matching path with nothing to convert.
    BuildObjectTree(mesh, tree);
    Mesh& converted = Make();
    ReadObjectWithTree(converted, tree, data);
    ExpectSameGeometry(mesh, converted);

    // The other byte order: a mesh whose vertex floats and index bytes are stored big-endian (the
    // tree walk swaps every other value), read back into the mesh it came from.
    Mesh& stored = MakeRich();
    stored.SetMeshMetric(0, 2.5f);
    // Index and vertex bytes are stored as plain byte arrays, whose contents the tree walk can't
    // swap because it sees no wider values in them. They are put in the other order here, before
    // writing.
    stored.SwapIndexBufferEndianess();
    stored.GetSharedMeshDataForWrite().m_VertexData.SwapEndianess();
    WrittenData storedData;
    WriteObject(stored, storedData);
    std::vector<uint8_t> swapped = ToStd(storedData.Bytes());
    std::string error;
    // Swaps the buffer in place. The tree was built from mesh, but it fits stored as well, since
    // both have the same layout.
    ASSERT_TRUE(ContentBuilder::SwapObjectDataByteOrder(tree, swapped, &error)) << error;
    Mesh& bigEndian = Make();
    SerializationTests::ByteSource source(swapped);
    // The swap flag makes the reader turn values back to native order, and the mesh must do the
    // same for its raw index and vertex bytes.
    TypeTreeReadTransfer read(kTransferSwapEndianess, bigEndian.GetMemoryLabel());
    read.SetupRead(tree, &source.Cacher(), 0, swapped.size());
    bigEndian.TransferTypeTreeRead(read);
    ExpectSameGeometry(mesh, bigEndian);
    EXPECT_EQ(2.5f, bigEndian.GetMeshMetric(0));

    // The reference walk visits the mesh without changing it.
    PPtrRemapTransfer remap(0, nullptr, false);
    mesh.TransferPPtrRemap(remap);
    // binary was read before the walk, so a change the walk made to the mesh's geometry would show
    // as a difference here.
    ExpectSameGeometry(mesh, binary);
}

TEST_F(MeshSerializationTest, CompressedRoundTripAndCloning)
{
    Mesh& mesh = MakeRich();
    // Any level above 0 selects the packed form for an ordinary write; the mesh in memory keeps
    // its full data.
    mesh.SetMeshCompression(1);
    WrittenData data;
    WriteObject(mesh, data);
    Mesh& back = Make();
    ReadObject(back, data);
    // The per-vertex loop below indexes both meshes by this count, so a mismatch has to stop the
    // test.
    ASSERT_EQ(mesh.GetVertexCount(), back.GetVertexCount());
    EXPECT_EQ(ToStd(mesh.GetIndexBuffer()), ToStd(back.GetIndexBuffer())); // 32-bit indices restored exactly
    EXPECT_EQ(mesh.GetVertexData().GetChannelMask(), back.GetVertexData().GetChannelMask());
    VertexChannelView<Vector3f> p0 = GetVertexChannelView<Vector3f>(mesh, ShaderChannel::Position, VertexFormat::Float, 3);
    VertexChannelView<Vector3f> p1 = GetVertexChannelView<Vector3f>(back, ShaderChannel::Position, VertexFormat::Float, 3);
    VertexChannelView<Vector3f> n0 = GetVertexChannelView<Vector3f>(mesh, ShaderChannel::Normal, VertexFormat::Float, 3);
    VertexChannelView<Vector3f> n1 = GetVertexChannelView<Vector3f>(back, ShaderChannel::Normal, VertexFormat::Float, 3);
    for (uint32_t v = 0; v < mesh.GetVertexCount(); ++v)
    {
        // x spans 20 units, and 20 bits split that into 2^20 steps of about 0.00002. The tolerance
        // is two steps.
        EXPECT_NEAR(p0[v].x, p1[v].x, 20.0f / (1 << 20) * 2);
        EXPECT_NEAR(p0[v].z, p1[v].z, 7.0f / (1 << 20) * 2);
        // x is stored directly and needs little slack, while z is rebuilt from x and y. Near z = 0
        // a small error grows: x = 0.998 instead of 1 already gives z of about 0.06, hence the
        // 0.07 on the next line.
        EXPECT_NEAR(n0[v].x, n1[v].x, 0.01f);
        EXPECT_NEAR(n0[v].z, n1[v].z, 0.07f);
        // z is recovered through a square root, which loses the sign, so this checks the
        // separately stored sign bit.
        EXPECT_EQ(n0[v].z > 0, n1[v].z > 0);
    }
    // Channel 5 is the second uv set; its three components must survive rather than fall back to
    // two.
    EXPECT_EQ(3, back.GetVertexData().GetChannel(5).GetDimension());
    float uv[3 * 8];
    ASSERT_TRUE(back.ExtractChannel(1, 3, uv));
    // uv[21] is 3 * 7, the first component of vertex 7, which MakeRich set to -7.
    EXPECT_NEAR(-7.0f, uv[21], 1e-3f);
    ColorRGBA colors[8];
    ASSERT_TRUE(back.GetColors32(colors));
    EXPECT_EQ(128, colors[3].a);
    // Red was 3 * 30 = 90. An exact match is expected, since byte colours are not quantised
    // further here.
    EXPECT_EQ(90, colors[3].r);
    const BoneWeights4* skin = static_cast<const BoneWeights4*>(back.GetSkinTable(4));
    ASSERT_NE(nullptr, skin);
    // Weights are stored in 1/31 steps that sum to 31 per vertex. Half of 31 is 15.5, so the first
    // weight is cut to 15 and the second takes the remaining 16.
    EXPECT_FLOAT_EQ(float(15.0 / 31.0), skin[0].weight[0]);
    EXPECT_FLOAT_EQ(float(16.0 / 31.0), skin[0].weight[1]);
    EXPECT_EQ(1, skin[0].boneIndex[1]);
    // A quarter of 31 is 7.75, cut to 7 three times. The fourth weight isn't stored but rebuilt as
    // 31 - 21 = 10.
    EXPECT_FLOAT_EQ(float(7.0 / 31.0), skin[1].weight[2]);
    EXPECT_FLOAT_EQ(float(10.0 / 31.0), skin[1].weight[3]);
    EXPECT_EQ(7, skin[1].boneIndex[3]);

    // Cloning copies plain data whatever the level.
    WrittenData clone;
    // The clone flag is given to the write and the read alike, so both sides agree that the data
    // is uncompressed.
    WriteObject(mesh, clone, kTransferFlagCloneWrite);
    Mesh& copy = Make();
    ReadObject(copy, clone, kTransferFlagCloneWrite);
    ExpectSameGeometry(mesh, copy);
    // Confirms that the first write really was packed: the clone holds the same mesh and must be
    // larger.
    EXPECT_LT(data.Size(), clone.Size());
}

TEST_F(MeshSerializationTest, CompressedBitPatterns)
{
    Mesh& mesh = MakeRich();
    CompressedMesh c;
    // Packs directly, without a serializer, so the vectors can be inspected before anything
    // decodes them.
    c.Compress(mesh, kMeshCompressionBits[1]);
    // Weights (0.5, 0.5) are stored as 15 and 16; (0.25 x4) as 7, 7, 7 and the fourth bone alone.
    std::vector<uint32_t> weights(c.m_Weights.m_NumItems), bones(c.m_BoneIndices.m_NumItems);
    // The buffers were sized from the vectors' item counts, which is how many values UnpackInts
    // writes.
    ASSERT_TRUE(c.m_Weights.UnpackInts(weights.data()));
    ASSERT_TRUE(c.m_BoneIndices.UnpackInts(bones.data()));
    // Vertex 0 gives 15, 16, vertex 1 gives 7, 7, 7 and vertex 2 gives 15, 16. A vertex ends once
    // its weights reach 31 or three are stored, so no per-vertex count is needed.
    EXPECT_EQ(std::vector<uint32_t>({ 15, 16, 7, 7, 7, 15, 16 }), std::vector<uint32_t>(weights.begin(), weights.begin() + 7));
    // Bones follow the same grouping: 0, 1 for vertex 0, then 4 to 7 for vertex 1, then 2, 3.
    // Vertex 1 has one more bone than weights, because its fourth weight is implied.
    EXPECT_EQ(std::vector<uint32_t>({ 0, 1, 4, 5, 6, 7, 2, 3 }), std::vector<uint32_t>(bones.begin(), bones.begin() + 8));
    EXPECT_EQ(5, c.m_Weights.m_BitSize); // 16 needs 5 bits
    // UV info: set 0 present with 2 components (0b110), set 1 with 3 (0b110 << 4 | ...).
    EXPECT_EQ(0x65u, c.m_UVInfo);
    // uv values span -7 to 3.5: 16 bits plus ceil(log2 10.5) = 4.
    EXPECT_EQ(20, c.m_UV.m_BitSize);
    EXPECT_EQ(20, c.m_Vertices.m_BitSize);
    // The 10 bits apply to x and y of each normal; z is left to the sign vector checked next.
    EXPECT_EQ(10, c.m_Normals.m_BitSize);
    EXPECT_EQ(8u, c.m_NormalSigns.m_NumItems);  // one sign per vertex
    EXPECT_EQ(16u, c.m_TangentSigns.m_NumItems);         // two per vertex
    // 32-bit indices are packed as their 16-bit halves.
    EXPECT_EQ(mesh.GetTotalIndexCount() * 2, c.m_Triangles.m_NumItems);
    EXPECT_TRUE(c.IsValid());
}

TEST_F(MeshSerializationTest, DecompressionEdgeCases)
{
    // A colour component above 1 makes the colour channel float.
    {
        Mesh& mesh = MakeTriangle();
        // 1.2 does not fit a byte colour, whose components end at 1, so restoring the channel as
        // bytes would clip it.
        const ColorRGBAf colors[3] = { ColorRGBAf(1.2f, 0, 0, 1), ColorRGBAf(0, 0.5f, 0, 1), ColorRGBAf(0, 0, 1, 0) };
        mesh.SetColors(colors, 3);
        CompressedMesh c;
        c.Compress(mesh, kMeshCompressionBits[1]);
        Mesh& back = Make();
        ASSERT_TRUE(c.Decompress(back));
        // Channel 3 is the colour; its format has to follow the packed values and not the default
        // of four bytes.
        EXPECT_EQ(FormatByte(VertexFormat::Float), back.GetVertexData().GetChannel(3).format);
        ColorRGBAf out[3];
        ASSERT_TRUE(back.GetColors(out));
        EXPECT_NEAR(1.2f, out[0].r, 0.01f);
    }
    // Without uv info, 2n values give TexCoord0 only and 4n values TexCoord0 and TexCoord1.
    for (int sets : { 1, 2 })
    {
        CompressedMesh c;
        const float positions[6] = { 0, 0, 0, 1, 1, 1 };
        // Two vertices of three floats, 12 bytes apart, are packed in 16 bits, so n is 2 in this
        // case.
        c.m_Vertices.PackFloats(positions, 3, 12, 2, 16, false);
        // Two vertices with two components per set: 4 values for one set and 8 for two. m_UVInfo
        // stays at its default, so the value count alone has to tell the number of sets.
        std::vector<float> uv(size_t(2 * 2 * sets));
        for (size_t i = 0; i < uv.size(); ++i)
            uv[i] = float(i);
        c.m_UV.PackFloats(uv.data(), int(uv.size()), 0, 1, 16, true);
        Mesh& back = Make();
        ASSERT_TRUE(c.Decompress(back));
        EXPECT_TRUE(back.GetVertexData().HasChannel(ShaderChannel::TexCoord0));
        EXPECT_EQ(sets == 2, back.GetVertexData().HasChannel(ShaderChannel::TexCoord1));
        float t0[4];
        ASSERT_TRUE(back.ExtractChannel(0, 2, t0));
        // Values equal their position in the packed list. t0[3] is v of vertex 1 in the first set,
        // and 3 shows that sets lie one after another; interleaved by vertex, two sets would give
        // 5 here.
        EXPECT_NEAR(3.0f, t0[3], 1e-3f);
    }
    // A quantised normal outside the unit circle decodes to its normalised x, y and z 0.
    {
        CompressedMesh c;
        const float positions[3] = { 0, 0, 0 };
        c.m_Vertices.PackFloats(positions, 3, 12, 1, 16, false);
        // Two items are x and y of a single normal. With a bit size of 0 there are no stored
        // bytes, and both items take the value m_Start.
        c.m_Normals.m_NumItems = 2;
        c.m_Normals.m_BitSize = 0;
        c.m_Normals.m_Start = 0.9f; // x = y = 0.9
        const uint32_t sign = 1;
        c.m_NormalSigns.PackInts(&sign, 1);
        Mesh& back = Make();
        ASSERT_TRUE(c.Decompress(back));
        VertexChannelView<Vector3f> n = GetVertexChannelView<Vector3f>(back, ShaderChannel::Normal, VertexFormat::Float, 3);
        // 0.9² + 0.9² = 1.62 exceeds 1, which leaves no real z. Dividing by the square root of
        // 1.62 gives about 0.7071 for x and y.
        EXPECT_NEAR(std::sqrt(0.5f), n[0].x, 1e-6f);
        EXPECT_EQ(0.0f, n[0].z);
    }
    // No vertices: nothing per vertex runs.
    {
        CompressedMesh c;
        // The target starts with three vertices, so a count of 0 afterwards shows that the empty
        // data replaced them.
        Mesh& back = MakeTriangle();
        ASSERT_TRUE(c.Decompress(back));
        EXPECT_EQ(0u, back.GetVertexCount());
    }
}

TEST_F(MeshSerializationTest, InconsistentCompressedDataLeavesTheMeshAlone)
{
    // Each case damages one aspect of a valid compressed mesh. The functions capture nothing, so a
    // plain function pointer can hold them.
    struct Case { const char* what; void (*spoil)(CompressedMesh&); };
    // The uv case announces a third set of four components, 32 more values for eight vertices,
    // without packing any. The first case sets the bit size to 0, so its four items ask for no
    // bytes and the count itself is what fails.
    const Case cases[] = {
        { "vertex count not a multiple of 3", [](CompressedMesh& c) { c.m_Vertices.m_NumItems = 4; c.m_Vertices.m_BitSize = 0; } },
        { "normals without signs", [](CompressedMesh& c) { c.m_NormalSigns = PackedBitVectorInt(); } },
        { "bit size past 24", [](CompressedMesh& c) { c.m_Vertices.m_BitSize = 30; } },
        { "data shorter than the items", [](CompressedMesh& c) { c.m_Triangles.m_Data.resize_uninitialized(1); } },
        { "uv info announcing more values", [](CompressedMesh& c) { c.m_UVInfo |= 0x7u << 8; } },
        { "more weights than bone indices", [](CompressedMesh& c) { c.m_BoneIndices.m_NumItems = 1; } },
    };
    for (const Case& x : cases)
    {
        // The rich mesh fills all the vectors the cases touch, so the spoiled field is the sole
        // inconsistency in the data.
        Mesh& source = MakeRich();
        CompressedMesh c;
        c.Compress(source, kMeshCompressionBits[2]);
        x.spoil(c);
        // A target with known contents, so a refusal that had already overwritten part of the mesh
        // would be noticed.
        Mesh& target = MakeTriangle();
        // The capture must exist before Decompress runs, or the expected error would not be
        // recorded.
        LogCapture log;
        EXPECT_FALSE(c.Decompress(target)) << x.what;
        log.Expect(kLogTypeError, "Corrupt compressed mesh");
        // Vertex and index counts are still those of the triangle, so the checks ran before the
        // target was touched.
        EXPECT_EQ(3u, target.GetVertexCount()) << x.what;
        EXPECT_EQ(3u, target.GetTotalIndexCount()) << x.what;
    }
}

// Counts that the bytes do not bound (vectors of equal values hold no bytes) are bounded by the
// vertex count, and the vertex and index counts by their bytes: each case at its limit loads, one
// past it is refused before anything is allocated.
TEST_F(MeshSerializationTest, CompressedCountsAreBoundedBeforeAnythingIsAllocated)
{
    // Must match the two positions that base packs, because the limits in the table are multiples
    // of it.
    const uint32_t n = 2;
    auto base = [] {
        CompressedMesh c;
        const float positions[6] = { 0, 0, 0, 1, 2, 3 };
        c.m_Vertices.PackFloats(positions, 3, 12, 2, 16, false);
        return c;
    };
    // Turns a vector into count equal values. With a bit size of 0 no data bytes are needed, so
    // the item count can be anything without failing the check against the stored bytes. It is
    // generic because both float and integer vectors go through it.
    auto equal = [](auto& vector, uint32_t count) {
        vector.m_NumItems = count;
        vector.m_BitSize = 0;
        vector.m_Data.clear();
    };
    // These cases capture n and equal, so they need std::function where the table of the previous
    // test could use function pointers.
    struct Case
    {
        const char* what;
        std::function<void(CompressedMesh&)> shape;
        bool loads;
    };
    // With two vertices the limits are 64 uv values (eight sets of four), 8 without the info word
    // (two sets of two), 6 weights and 8 bone indices. Positions and indices without bytes are
    // limited to three items, one vertex or one triangle. In the last case 0xFFFFFFFC is a
    // multiple of 3, so the divisibility check lets it through and the bound on the count has to
    // refuse it.
    const Case cases[] = {
        { "equal positions of one vertex", [&](CompressedMesh& c) { equal(c.m_Vertices, 3); }, true },
        { "equal positions of two vertices", [&](CompressedMesh& c) { equal(c.m_Vertices, 6); }, false },
        { "equal indices of one triangle", [&](CompressedMesh& c) { equal(c.m_Triangles, 3); }, true },
        { "equal indices past one triangle", [&](CompressedMesh& c) { equal(c.m_Triangles, 4); }, false },
        { "eight sets of four coordinates", [&](CompressedMesh& c) { c.m_UVInfo = 0x77777777u; equal(c.m_UV, 32 * n); }, true },
        { "a coordinate past eight sets of four", [&](CompressedMesh& c) { c.m_UVInfo = 0x77777777u; equal(c.m_UV, 32 * n + 1); }, false },
        { "two sets without the info word", [&](CompressedMesh& c) { equal(c.m_UV, 4 * n); }, true },
        { "a coordinate past two sets without the info word", [&](CompressedMesh& c) { equal(c.m_UV, 4 * n + 1); }, false },
        { "three weights and four bones a vertex", [&](CompressedMesh& c) { equal(c.m_Weights, 3 * n); equal(c.m_BoneIndices, 4 * n); }, true },
        { "a weight past three a vertex", [&](CompressedMesh& c) { equal(c.m_Weights, 3 * n + 1); equal(c.m_BoneIndices, 4 * n); }, false },
        { "a bone index past four a vertex", [&](CompressedMesh& c) { equal(c.m_Weights, 3 * n); equal(c.m_BoneIndices, 4 * n + 1); }, false },
        // A few bytes that once asked for gigabytes: billions of equal positions and indices.
        { "a hostile record", [&](CompressedMesh& c) { equal(c.m_Vertices, 0xFFFFFFFCu); equal(c.m_Triangles, 0xFFFFFFFFu); equal(c.m_UV, 0xFFFFFFFFu); }, false },
    };
    for (const Case& x : cases)
    {
        // A fresh mesh for each case, since the shape functions modify it.
        CompressedMesh c = base();
        x.shape(c);
        Mesh& target = MakeTriangle();
        LogCapture log;
        EXPECT_EQ(x.loads, c.Decompress(target)) << x.what;
        if (x.loads)
            EXPECT_EQ(c.m_Vertices.m_NumItems / 3, target.GetVertexCount()) << x.what;
        else
        {
            log.Expect(kLogTypeError, "Corrupt compressed mesh");
            EXPECT_EQ(3u, target.GetVertexCount()) << x.what;
        }
    }
}

// ---------------------------------------------------------------- vertex data bytes

TEST(VertexDataSerialization, HandWrittenBytesReadAndWrite)
{
    // Two vertices, position (Float x3) in stream 0 and colour (Color x4) in stream 1.
    Bytes in;
    // The 14 descriptors are position, two unused, colour in stream 1 with format 2 and four
    // components, then ten unused. Each one is four bytes: stream, offset, format and dimension.
    in.U32(2).U32(14).U8(0).U8(0).U8(0).U8(3).Zeros(2 * 4).U8(1).U8(0).U8(2).U8(4).Zeros(10 * 4);
    // 40 bytes are 32 for the padded position stream and 8 for two colours of four bytes.
    in.U32(40);
    in.F32(1).F32(2).F32(3).F32(4).F32(5).F32(6).Zeros(8); // stream 0, padded to 32
    in.U32(0x11223344u).U32(0x55667788u);
    VertexData vd;
    EXPECT_EQ(in.b.size(), SerializationTests::ReadBinary(vd, in.b));
    EXPECT_EQ(2u, vd.GetVertexCount());
    // Two positions take 24 bytes, but the next stream starts at 32. Without that padding the
    // colours would be read from the wrong place.
    EXPECT_EQ(32u, vd.GetStream(1).offset);
    EXPECT_EQ(40u, vd.GetDataSize());
    EXPECT_TRUE(vd.HasCompleteData());
    // Byte 4 is the first byte of the second colour. 0x55667788 is written in little-endian order,
    // so its lowest byte, 0x88, comes first.
    EXPECT_EQ(0x88, vd.GetChannelDataPtr(ShaderChannel::Color)[4]);
    // Writing gives back the exact input, including the padding between the streams.
    EXPECT_EQ(in.b, SerializationTests::Write(vd));

    // Without a buffer: the descriptors and a byte count of 0.
    VertexData empty;
    // Sets up a layout for five vertices without allocating their data.
    empty.UpdateStreams(5, ChannelBit(ShaderChannel::Normal), 0, kDefaultVertexStreamsLayout, kDefaultChannelFormats);
    Bytes out;
    // One unused descriptor for position, then the normal with three floats, then twelve unused
    // ones, which again makes 14.
    out.U32(5).U32(14).Zeros(4).U8(0).U8(0).U8(0).U8(3).Zeros(12 * 4).U32(0);
    EXPECT_EQ(out.b, SerializationTests::Write(empty));
}

TEST(VertexDataSerialization, BadDescriptorsAndShortBytesAreRefused)
{
    struct Case { uint8_t stream, offset, format, dimension; };
    // Each row is the first descriptor of the record. In the fourth, three floats from offset 4
    // end at 16, past the 12-byte vertex that they form.
    const Case cases[] = {
        { 0, 0, 13, 3 },    // format past the table
        { 0, 0, 0, 5 },     // five components
        { 4, 0, 0, 3 },     // stream past the fourth
        { 0, 4, 0, 3 },     // bytes past the stream's vertex
        { 0, 0, 0, 0xF },   // a 4-bit dimension that would overflow the stride
    };
    for (const Case& c : cases)
    {
        Bytes in;
        // Sixteen bytes would be enough for one vertex of three floats, so the refusal comes from
        // the descriptor and not from a lack of data.
        in.U32(1).U32(14).U8(c.stream).U8(c.offset).U8(c.format).U8(c.dimension).Zeros(13 * 4).U32(16).Zeros(16);
        LogCapture log;
        VertexData vd;
        // All the input is consumed even when the layout is refused, so whatever follows the
        // vertex data in a mesh is still read from the right position.
        EXPECT_EQ(in.b.size(), SerializationTests::ReadBinary(vd, in.b));
        log.Expect(kLogTypeError, "Invalid vertex channel descriptor in serialized vertex data; the vertex layout is dropped");
        // The layout and the bytes go together; bytes without a layout would have no meaning.
        EXPECT_EQ(0u, vd.GetChannelMask());
        EXPECT_EQ(0u, vd.GetDataSize());
    }
    // Eight bytes for a layout of twelve: kept, reported, and never read past.
    Bytes shortBytes;
    shortBytes.U32(1).U32(14).U8(0).U8(0).U8(0).U8(3).Zeros(13 * 4).U32(8).F32(1).F32(2);
    LogCapture log;
    VertexData vd;
    SerializationTests::ReadBinary(vd, shortBytes.b);
    log.Expect(kLogTypeError, "Serialized vertex data holds 8 bytes but its layout needs 12; the vertices are not used");
    EXPECT_FALSE(vd.HasCompleteData());
    // Copies into the default layout, which means reading the source vertex by vertex and thus
    // meeting the missing third float.
    VertexData copy(kMemVertexData, vd, vd.GetChannelMask(), kDefaultVertexStreamsLayout, kDefaultChannelFormats);
    const float* copied = reinterpret_cast<const float*>(copy.GetDataPtr());
    EXPECT_EQ(2.0f, copied[1]);
    EXPECT_EQ(0.0f, copied[2]); // the missing bytes read as zero, not past the stored ones
}

// ---------------------------------------------------------------- older layouts

// Records of older layouts, written under the current type names with inline routines.
#define STORED_RECORD(TypeName) \
    static const char* GetTypeString() { return #TypeName; } \
    static constexpr bool MightContainPPtr() { return false; } \
    static constexpr bool AllowTypeNameConversion() { return false; }

namespace
{
    // Vertex data of version 1 with only the old channel mask.
    struct OldestVertexData
    {
        STORED_RECORD(VertexData)
        uint32_t m_CurrentChannels = 0;
        uint32_t m_VertexCount = 0;
        // Holds the vertex bytes themselves, in spite of its name, and the stored field uses that
        // same name.
        dynamic_array<uint8_t> m_DataSize;
        template<class T> void Transfer(T& transfer)
        {
            // The version goes into the type tree, where the reader finds it and picks the
            // conversion for this layout.
            transfer.SetVersion(1);
            TRANSFER(m_CurrentChannels);
            TRANSFER(m_VertexCount);
            transfer.TransferTypeless(m_DataSize, "m_DataSize");
        }
    };

    // The same four bytes as a current descriptor. The difference in the old layout is which
    // channel each position in the array stands for.
    struct OldChannel
    {
        STORED_RECORD(ChannelInfo)
        uint8_t stream = 0, offset = 0, format = 0, dimension = 0;
        template<class T> void Transfer(T& transfer) { TRANSFER(stream); TRANSFER(offset); TRANSFER(format); TRANSFER(dimension); }
    };

    // Vertex data of version 1 with descriptors in the old order.
    struct OldVertexData
    {
        STORED_RECORD(VertexData)
        uint32_t m_VertexCount = 0;
        dynamic_array<OldChannel> m_Channels;
        dynamic_array<uint8_t> m_DataSize;
        // The order of the transfers is the stored layout: count, descriptors, then the raw bytes.
        template<class T> void Transfer(T& transfer)
        {
            transfer.SetVersion(1);
            TRANSFER(m_VertexCount);
            TRANSFER(m_Channels);
            transfer.TransferTypeless(m_DataSize, "m_DataSize");
        }
    };

    // Stores a strip flag where the current sub-mesh has a topology, and no vertex range or box,
    // so the reader has to fill those in.
    struct OldSubMesh
    {
        STORED_RECORD(SubMesh)
        uint32_t firstByte = 0, indexCount = 0, isTriStrip = 0;
        template<class T> void Transfer(T& transfer)
        {
            transfer.SetVersion(1);
            TRANSFER(firstByte);
            TRANSFER(indexCount);
            TRANSFER(isTriStrip);
        }
    };

    // Members are written under the names x, y and z, because the converting reader matches fields
    // by name.
    struct V3 { STORED_RECORD(Vector3f) float x, y, z; template<class T> void Transfer(T& t) { t.Transfer(x, "x"); t.Transfer(y, "y"); t.Transfer(z, "z"); } };
    struct V2 { STORED_RECORD(Vector2f) float x, y; template<class T> void Transfer(T& t) { t.Transfer(x, "x"); t.Transfer(y, "y"); } };
    struct Skin
    {
        STORED_RECORD(BoneWeights4)
        float w[4] = {};
        int32_t b[4] = {};
        template<class T> void Transfer(T& t)
        {
            // The stored names are the strings with brackets, not the C++ members w and b.
            t.Transfer(w[0], "weight[0]"); t.Transfer(w[1], "weight[1]"); t.Transfer(w[2], "weight[2]"); t.Transfer(w[3], "weight[3]");
            t.Transfer(b[0], "boneIndex[0]"); t.Transfer(b[1], "boneIndex[1]"); t.Transfer(b[2], "boneIndex[2]"); t.Transfer(b[3], "boneIndex[3]");
        }
    };

    // A mesh of version 5: per-channel arrays, strip flags, bone weights in "m_Skin".
    struct MeshV5
    {
        // Lists only the fields this test needs. A converting read looks fields up by name, so
        // those missing from the record are not an error.
        STORED_RECORD(Mesh)
        core::string m_Name = "old";
        dynamic_array<OldSubMesh> m_SubMeshes;
        dynamic_array<uint8_t> m_IndexBuffer;
        dynamic_array<Skin> m_Skin;
        dynamic_array<V3> m_Vertices;
        dynamic_array<V2> m_UV;
        dynamic_array<V3> m_Normals;
        template<class T> void Transfer(T& transfer)
        {
            transfer.SetVersion(5);
            TRANSFER(m_Name);
            TRANSFER(m_SubMeshes);
            TRANSFER(m_IndexBuffer);
            TRANSFER(m_Skin);
            TRANSFER(m_Vertices);
            TRANSFER(m_UV);
            TRANSFER(m_Normals);
        }
    };

    // A mesh of version 9 around an old vertex data record.
    template<class VertexRecord>
    struct MeshWithVertexData
    {
        STORED_RECORD(Mesh)
        VertexRecord m_VertexData;
        template<class T> void Transfer(T& transfer)
        {
            // Version 9 keeps the mesh itself off the older per-channel path, so the vertex data
            // record inside, at version 1, is what gets converted.
            transfer.SetVersion(9);
            TRANSFER(m_VertexData);
        }
    };

    // Writes the old record and builds the tree from the same object, so bytes and tree agree. The
    // mesh is then read through the converting reader, the path that sees the stored version and
    // field names.
    template<class T>
    void ReadOld(Mesh& mesh, T& old)
    {
        std::vector<uint8_t> bytes = SerializationTests::Write(old);
        std::shared_ptr<TypeTree> tree = SerializationTests::BuildTree(old, "Mesh");
        SerializationTests::ByteSource source(bytes);
        TypeTreeReadTransfer read(0, mesh.GetMemoryLabel());
        read.SetupRead(*tree, &source.Cacher(), 0, bytes.size());
        mesh.TransferTypeTreeRead(read);
    }
}

TEST_F(MeshSerializationTest, VersionFiveArraysStripFlagsAndSkin)
{
    MeshV5 old;
    for (int v = 0; v < 4; ++v)
    {
        old.m_Vertices.push_back(V3 { float(v), 1, 2 });
        old.m_UV.push_back(V2 { 0.5f, float(v) });
        Skin s;
        // Full weight on bone v, so a skin entry that lands on the wrong vertex is visible in its
        // bone index.
        s.w[0] = 1;
        s.b[0] = v;
        old.m_Skin.push_back(s);
    }
    old.m_Normals.push_back(V3 { 0, 0, 1 }); // shorter than the vertices
    // Four indices form two triangles as a strip; as a list, four would not be a whole number of
    // triangles.
    const uint16_t strip[4] = { 0, 1, 2, 3 };
    old.m_IndexBuffer.resize_uninitialized(8);
    memcpy(old.m_IndexBuffer.data(), strip, 8);
    // First byte 0, four indices, strip flag set.
    old.m_SubMeshes.push_back(OldSubMesh { 0, 4, 1 });

    Mesh& mesh = Make();
    ReadOld(mesh, old);
    EXPECT_STREQ("old", mesh.GetName());
    EXPECT_EQ(4u, mesh.GetVertexCount());
    // The single skin array has to turn into two channels, weights and indices, next to the three
    // plain arrays.
    const uint32_t expectedMask = ChannelBit(ShaderChannel::Position) | ChannelBit(ShaderChannel::Normal) | ChannelBit(ShaderChannel::TexCoord0)
        | ChannelBit(ShaderChannel::BlendWeight) | ChannelBit(ShaderChannel::BlendIndices);
    EXPECT_EQ(expectedMask, mesh.GetVertexData().GetChannelMask());
    EXPECT_EQ(3.0f, GetVertexChannelView<Vector3f>(mesh, ShaderChannel::Position, VertexFormat::Float, 3)[3].x);
    VertexChannelView<Vector3f> n = GetVertexChannelView<Vector3f>(mesh, ShaderChannel::Normal, VertexFormat::Float, 3);
    EXPECT_EQ(1.0f, n[0].z);
    // One normal was stored for four vertices. The first keeps its value and the others are zero.
    EXPECT_EQ(0.0f, n[1].z);
    EXPECT_EQ(3.0f, GetVertexChannelView<Vector2f>(mesh, ShaderChannel::TexCoord0, VertexFormat::Float, 2)[3].y);
    // The strip flag 1 has become the strip topology, and the indices were not expanded into a
    // list.
    EXPECT_EQ(int32_t(kPrimitiveTriangleStrip), mesh.GetSubMesh(0).topology);
    const BoneWeights4* skin = static_cast<const BoneWeights4*>(mesh.GetSkinTable(4));
    ASSERT_NE(nullptr, skin);
    EXPECT_EQ(3, skin[3].boneIndex[0]);

    // A skin array of another size is reported and dropped.
    old.m_Skin.pop_back();
    Mesh& other = Make();
    LogCapture log;
    ReadOld(other, old);
    log.Expect(kLogTypeError, "Serialized bone weights have unexpected size");
    // The skin is dropped as a whole, not applied to the first three vertices.
    EXPECT_FALSE(other.HasBoneIndices());
}

TEST_F(MeshSerializationTest, OldVertexDataLayouts)
{
    // Oldest: mask 0x23 (position, normal, tangent), one stream of 40 bytes in the old order.
    MeshWithVertexData<OldestVertexData> oldest;
    // 0x23 sets bits 0, 1 and 5. Tangent was bit 5 in the old order and is bit 2 now, which is why
    // the mask read back is 0x7.
    oldest.m_VertexData.m_CurrentChannels = 0x23;
    oldest.m_VertexData.m_VertexCount = 2;
    // 80 bytes are two vertices of 12 + 12 + 16 = 40 bytes.
    oldest.m_VertexData.m_DataSize.resize_initialized(80, 0);
    float* f = reinterpret_cast<float*>(oldest.m_VertexData.m_DataSize.data());
    // A different number in each float, so bytes that moved would be found by the memcmp below.
    for (int i = 0; i < 20; ++i)
        f[i] = float(i);
    Mesh& a = Make();
    ReadOld(a, oldest);
    const VertexData& vd = a.GetVertexData();
    EXPECT_EQ(0x7u, vd.GetChannelMask());
    EXPECT_EQ(12, vd.GetChannel(1).offset);
    EXPECT_EQ(24, vd.GetChannel(2).offset);
    EXPECT_EQ(40, vd.GetStream(0).stride);
    // Position, normal and tangent already lie in the current order, so the bytes stay as they
    // were and only the description changes.
    EXPECT_EQ(0, memcmp(f, vd.GetDataPtr(), 80));

    // Old order with eight descriptors: position, normal, colour, four uv sets, tangent last.
    MeshWithVertexData<OldVertexData> old;
    old.m_VertexData.m_VertexCount = 1;
    // Each entry gives stream, offset, format and dimension. The offsets are packed without gaps,
    // and the tangent at 60 with four floats ends at 76, the size of the vertex.
    const OldChannel list[8] = { { 0, 0, 0, 3 }, { 0, 12, 0, 3 }, { 0, 24, 2, 1 }, { 0, 28, 0, 2 },
                                 { 0, 36, 0, 2 }, { 0, 44, 0, 2 }, { 0, 52, 0, 2 }, { 0, 60, 0, 4 } };
    for (const OldChannel& c : list)
        old.m_VertexData.m_Channels.push_back(c);
    old.m_VertexData.m_DataSize.resize_initialized(76, 0);
    // Float indices are the byte offsets divided by four: the normal at 12 is g[3], uv0 at 28 is
    // g[7] and the tangent at 60 is g[15].
    float* g = reinterpret_cast<float*>(old.m_VertexData.m_DataSize.data());
    g[3] = 42.0f;            // normal x
    g[6] = 0.0f;             // colour bytes
    memset(g + 6, 0x7F, 4);
    g[7] = 1.5f;             // uv0 x
    g[13] = 6.5f;            // uv3 x
    g[15] = 9.0f;            // tangent x
    g[18] = -1.0f;           // tangent w
    Mesh& b = Make();
    ReadOld(b, old);
    const VertexData& vb = b.GetVertexData();
    EXPECT_EQ(4, vb.GetChannel(3).GetDimension());       // old colour of dimension 1 becomes 4
    // The four old uv sets land in TexCoord0 to TexCoord3, and the tangent behind them must not
    // turn up as a fifth set.
    EXPECT_TRUE(vb.HasChannel(ShaderChannel::TexCoord3));
    EXPECT_FALSE(vb.HasChannel(ShaderChannel::TexCoord4));
    EXPECT_EQ(24, vb.GetChannel(2).offset);              // tangent right behind the normal
    float t[4];
    // Reads through the new layout, so it shows that the tangent's bytes moved along with its
    // descriptor, from offset 60 to 24.
    ASSERT_TRUE(b.ExtractChannelAsFloats(ShaderChannel::Tangent, 4, t));
    EXPECT_EQ(9.0f, t[0]);
    EXPECT_EQ(-1.0f, t[3]);
    float uv[2];
    // The last uv set lay just before the tangent in the old data; its value shows that the sets
    // kept their order while the tangent moved ahead of them.
    ASSERT_TRUE(b.ExtractChannel(3, 2, uv));
    EXPECT_EQ(6.5f, uv[0]);
    ASSERT_TRUE(b.ExtractChannel(0, 2, uv));
    EXPECT_EQ(1.5f, uv[0]);
    EXPECT_EQ(42.0f, GetVertexChannelView<Vector3f>(b, ShaderChannel::Normal, VertexFormat::Float, 3)[0].x);
}

TEST_F(MeshSerializationTest, LoadedIndicesAndRangesAreChecked)
{
    Mesh& mesh = MakeTriangle();
    BlendShapeVertex shape;
    // The highest valid index for three vertices, so a change to 3 is the smallest error possible.
    shape.index = 2;
    mesh.GetBlendShapeData().vertices.push_back(shape);
    WrittenData data;
    WriteObject(mesh, data);
    const std::vector<uint8_t> good = ToStd(data.Bytes());
    // Offsets from the layout: name 8 bytes, sub-mesh count at 8 (index count at 16); the blend
    // vertex (count at 60) has its index at 100; three empty shape arrays, the bind poses, bone
    // hashes, root hash, flags and index format take 104 to 136; the index byte count is at 136,
    // so the third index starts at 144.
    struct Case { size_t offset; uint8_t value; const char* message; bool indicesKept; bool shapesKept; };
    // Each case overwrites one byte, the low byte of a little-endian value: the index count 3
    // becomes 99, the last index 2 becomes 3, and the blend shape index 2 becomes 3. Bad indices
    // must leave the shapes alone, and a bad shape must leave the indices alone.
    const Case cases[] = {
        { 16, 99, "Mesh 'm': sub-mesh 0 lies outside the index buffer; the indices are dropped", false, true },
        { 144, 3, "Mesh 'm': sub-mesh 0 references vertex 3 of 3; the indices are dropped", false, true },
        { 100, 3, "Mesh 'm': blend shape vertex index 3 is past the vertex count 3; the blend shapes are dropped", true, false },
    };
    // Checks that these offsets still hit the intended values. If the layout changes, the test
    // stops here instead of changing unrelated bytes.
    ASSERT_EQ(2, good[144]);
    ASSERT_EQ(2, good[100]);
    for (const Case& c : cases)
    {
        // Starts from the good bytes each time, so the cases don't add up.
        std::vector<uint8_t> bytes = good;
        bytes[c.offset] = c.value;
        Mesh& back = Make();
        LogCapture log;
        SerializationTests::ByteSource source(bytes);
        // Reads in the exact layout without a type tree, which shows that the checks also run on
        // the direct path.
        BinaryReadTransfer read(0, back.GetMemoryLabel());
        read.SetupRead(&source.Cacher(), 0, bytes.size());
        back.TransferBinaryRead(read);
        log.Expect(kLogTypeError, c.message);
        EXPECT_EQ(c.indicesKept ? 3u : 0u, back.GetTotalIndexCount());
        // The sub-mesh's own count is reset with the buffer; otherwise it would still describe
        // indices that are gone.
        EXPECT_EQ(c.indicesKept ? 3u : 0u, back.GetSubMesh(0).indexCount);
        EXPECT_EQ(c.shapesKept ? 1u : 0u, back.GetBlendShapeData().vertices.size());
        dynamic_array<uint32_t> triangles(kMemTempAlloc);
        back.GetTriangles(triangles, -1);
        // The rule behind all the cases: no triangle refers to a vertex the mesh doesn't have.
        // Where the indices were dropped, the list is empty and the loop does nothing.
        for (uint32_t index : triangles)
            EXPECT_LT(index, back.GetVertexCount());
    }
}
