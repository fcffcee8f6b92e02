// Static batching's combination: vertices transformed into one mesh (normals by scale class,
// texture coordinate dimensions, lightmap scale-offsets, default colours and additional
// streams), and indices per sub-mesh moved by the vertex offset and reversed under mirroring.

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/StaticBatchCombine.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    // The tests build small source meshes, combine them into an empty target and read the result
    // back as floats. NewMesh records each mesh, so TearDown destroys it even when a failed ASSERT
    // ends the test early.
    class StaticBatchCombineTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { EnsureObjectLayerForMeshTests(); }
        void TearDown() override
        {
            for (Mesh* m : m_Meshes)
                DestroySingleObject(m);
        }
        // The reference stays valid as more meshes are added: the vector holds pointers, so its
        // growth moves no mesh.
        Mesh& NewMesh()
        {
            Mesh* m = CreateObjectFromCode<Mesh>();
            m_Meshes.push_back(m);
            return *m;
        }
        // A triangle (0,0,0) (1,0,0) (0,1,0) with normals +z and the given uv0 dimension.
        Mesh& Triangle(int uv0Dim = 2)
        {
            Mesh& m = NewMesh();
            const Vector3f p[3] = { Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0) };
            // The third normal points along +x, so each instance's last vertex shows how x is
            // treated while the others show z.
            const Vector3f n[3] = { Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(1, 0, 0) };
            EXPECT_TRUE(m.SetVertices(p, 3));
            m.SetNormals(n, 3);
            // A dimension of 0 leaves the mesh without texture coordinates.
            if (uv0Dim > 0)
            {
                std::vector<float> uv(size_t(3 * uv0Dim));
                // The values run on across all components, so a mixed-up vertex or component
                // shows. With two dimensions vertex 1 gets (0.3, 0.4).
                // RealtimeLightmapScaleOffsetGoesIntoUV2 repeats this formula, so change both
                // together.
                for (size_t i = 0; i < uv.size(); ++i)
                    uv[i] = 0.1f * float(i + 1);
                m.SetUVs(0, uv.data(), uv0Dim, 3);
            }
            const uint32_t idx[3] = { 0, 1, 2 };
            EXPECT_TRUE(m.SetSubMeshIndices(idx, 3, 0, kPrimitiveTriangles, 0));
            return m;
        }
        // The result is tightly packed: component c of vertex v is at v * dim + c, whatever the
        // mesh's own stream layout.
        static std::vector<float> Floats(const Mesh& m, ShaderChannel ch, int dim)
        {
            std::vector<float> out(size_t(m.GetVertexCount()) * size_t(dim));
            EXPECT_TRUE(m.ExtractChannelAsFloats(ch, dim, out.data()));
            return out;
        }
        // Scales first, then moves. A single negative factor mirrors the mesh.
        static Matrix4x4f Scale(float x, float y, float z, Vector3f move = Vector3f(0, 0, 0))
        {
            Matrix4x4f m(Matrix4x4f::kIdentity);
            m.Get(0, 0) = x; m.Get(1, 1) = y; m.Get(2, 2) = z;
            m.Get(0, 3) = move.x; m.Get(1, 3) = move.y; m.Get(2, 3) = move.z;
            return m;
        }
        std::vector<Mesh*> m_Meshes;
    };
}

TEST_F(StaticBatchCombineTest, EmptyInputGivesPositionsOnly)
{
    Mesh& target = NewMesh();
    CombineMeshVertices(nullptr, 0, target);
    EXPECT_EQ(0u, target.GetVertexCount());
    // Or-ing Position into the mask accepts both an empty mask and Position alone; any further
    // channel fails the comparison.
    EXPECT_EQ(ChannelBit(ShaderChannel::Position), target.GetVertexData().GetChannelMask() | ChannelBit(ShaderChannel::Position));
    EXPECT_FALSE(target.GetVertexData().HasChannel(ShaderChannel::Normal));
}

TEST_F(StaticBatchCombineTest, VerticesAreTransformedAndNormalsFollowTheScaleClass)
{
    Mesh& a = Triangle();
    Mesh& b = Triangle();
    CombineInstance in[2];
    in[0].mesh = &a;
    in[0].transform = Scale(2, 2, 2, Vector3f(10, 0, 0)); // uniform
    in[1].mesh = &b;
    in[1].transform = Scale(1, 4, 1);                      // non-uniform
    Mesh& target = NewMesh();
    CombineMeshVertices(in, 2, target);
    ASSERT_EQ(6u, target.GetVertexCount());
    const std::vector<float> p = Floats(target, ShaderChannel::Position, 3);
    EXPECT_FLOAT_EQ(12.0f, p[3]);  // (1,0,0) * 2 + 10
    // Vertex 5 is the third vertex of the second instance, because instances are laid out one
    // after another, three vertices each.
    EXPECT_FLOAT_EQ(4.0f, p[3 * 5 + 1]); // (0,1,0) scaled by 4 in y
    const std::vector<float> n = Floats(target, ShaderChannel::Normal, 3);
    // Uniform scale: divided by the scale, still unit. Non-uniform: transpose of the inverse,
    // normalised: a normal (1,0,0) stays (1,0,0); +z stays +z.
    EXPECT_FLOAT_EQ(1.0f, n[2]);
    EXPECT_FLOAT_EQ(1.0f, n[3 * 5 + 0]);
    EXPECT_FLOAT_EQ(1.0f, n[3 * 3 + 2]);

    // A normal along a stretched diagonal: (1,1,0)/sqrt2 under scale (1,4,1) becomes
    // (1, 1/4, 0) normalised.
    Mesh& c = NewMesh();
    const Vector3f cp[3] = { Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0) };
    const float s = 1.0f / std::sqrt(2.0f);
    const Vector3f cn[3] = { Vector3f(s, s, 0), Vector3f(s, s, 0), Vector3f(s, s, 0) };
    ASSERT_TRUE(c.SetVertices(cp, 3));
    c.SetNormals(cn, 3);
    const uint32_t idx[3] = { 0, 1, 2 };
    ASSERT_TRUE(c.SetSubMeshIndices(idx, 3, 0, kPrimitiveTriangles, 0));
    CombineInstance one;
    one.mesh = &c;
    one.transform = Scale(1, 4, 1);
    Mesh& t2 = NewMesh();
    CombineMeshVertices(&one, 1, t2);
    const std::vector<float> n2 = Floats(t2, ShaderChannel::Normal, 3);
    // The inverse transpose turns (s, s, 0) into (s, s / 4, 0), and s cancels when normalised,
    // leaving about (0.970, 0.243, 0). Multiplying by the matrix itself would give the two values
    // swapped, which is why this case is checked besides the axis-aligned normals.
    const float len = std::sqrt(1.0f + 1.0f / 16.0f);
    EXPECT_NEAR(1.0f / len, n2[0], 1e-5f);
    EXPECT_NEAR(0.25f / len, n2[1], 1e-5f);
}

TEST_F(StaticBatchCombineTest, TextureCoordinatesLightmapsAndColours)
{
    // Lightmap scale-offset (0.5, 0.5, 0.5, 0) on a mesh with only uv0: uv1 = uv0 * 0.5 + (0.5, 0).
    Mesh& a = Triangle(2);
    CombineInstance in;
    in.mesh = &a;
    // x and y scale, z and w offset. Vertex 1 with uv0 (0.3, 0.4) becomes (0.5 + 0.15, 0 + 0.2) =
    // (0.65, 0.2) in uv1.
    in.lightmapScaleOffset = Vector4f(0.5f, 0.5f, 0.5f, 0.0f);
    Mesh& target = NewMesh();
    CombineMeshVertices(&in, 1, target);
    ASSERT_TRUE(target.GetVertexData().HasChannel(ShaderChannel::TexCoord1));
    EXPECT_FALSE(target.GetVertexData().HasChannel(ShaderChannel::TexCoord2));
    const std::vector<float> uv0 = Floats(target, ShaderChannel::TexCoord0, 2);
    const std::vector<float> uv1 = Floats(target, ShaderChannel::TexCoord1, 2);
    for (int v = 0; v < 3; ++v)
    {
        EXPECT_FLOAT_EQ(0.5f + 0.5f * uv0[v * 2], uv1[v * 2]) << v;
        EXPECT_FLOAT_EQ(0.0f + 0.5f * uv0[v * 2 + 1], uv1[v * 2 + 1]) << v;
    }
    // No colours anywhere: no colour channel.
    EXPECT_FALSE(target.GetVertexData().HasChannel(ShaderChannel::Color));

    // Dimensions 2 and 3 combined with uv0 of dimension 4: both become 4.
    Mesh& b = Triangle(2);
    // Three vertices with three components each. The constant 0.25 is easy to tell from the zero
    // that pads the fourth component.
    std::vector<float> uv3(9, 0.25f);
    b.SetUVs(1, uv3.data(), 3, 3);
    Mesh& c = Triangle(4);
    CombineInstance two[2];
    two[0].mesh = &b;
    two[1].mesh = &c;
    Mesh& t2 = NewMesh();
    CombineMeshVertices(two, 2, t2);
    // The target channel takes the largest dimension any instance supplies. For uv1 that is 4
    // rather than 3, because the second mesh supplies its four-component uv0 there.
    EXPECT_EQ(4, t2.GetVertexData().GetChannel(ChannelIndex(ShaderChannel::TexCoord0)).GetDimension());
    EXPECT_EQ(4, t2.GetVertexData().GetChannel(ChannelIndex(ShaderChannel::TexCoord1)).GetDimension());
    // The second mesh has no uv1: it takes its uv0 (the highest set at or below).
    const std::vector<float> t2uv1 = Floats(t2, ShaderChannel::TexCoord1, 4);
    const std::vector<float> t2uv0 = Floats(t2, ShaderChannel::TexCoord0, 4);
    // Index 4 * 3 + 3 is the fourth component of vertex 3, the first vertex of the second mesh.
    EXPECT_FLOAT_EQ(t2uv0[4 * 3 + 3], t2uv1[4 * 3 + 3]);
    EXPECT_FLOAT_EQ(0.25f, t2uv1[2]);      // first mesh's uv1, third component
    EXPECT_FLOAT_EQ(0.0f, t2uv1[3]);       // padded

    // Additional streams with colours override the first instance only; the other gets white.
    Mesh& d = Triangle();
    Mesh& e = Triangle();
    Mesh& streams = NewMesh();
    // All positions have x = 7, which the mesh itself never has, so the position check below shows
    // which source was used.
    const Vector3f sp[3] = { Vector3f(7, 0, 0), Vector3f(7, 0, 0), Vector3f(7, 0, 0) };
    ASSERT_TRUE(streams.SetVertices(sp, 3));
    // The last alpha differs so that the check on colors[2] also proves the vertex order, not only
    // the colour.
    const ColorRGBA red[3] = { ColorRGBA(255, 0, 0, 255), ColorRGBA(255, 0, 0, 255), ColorRGBA(255, 0, 0, 128) };
    streams.SetColors32(red, 3);
    CombineInstance withStreams[2];
    withStreams[0].mesh = &d;
    withStreams[0].additionalVertexStreams = &streams;
    withStreams[1].mesh = &e;
    Mesh& t3 = NewMesh();
    CombineMeshVertices(withStreams, 2, t3);
    std::vector<ColorRGBA> colors(6);
    ASSERT_TRUE(t3.GetColors32(colors.data()));
    EXPECT_EQ(128, colors[2].a);
    EXPECT_EQ(0, colors[2].g);
    // Green is 0 in the additional streams, so 255 here can only be the white default given to the
    // second instance.
    EXPECT_EQ(255, colors[3].g);
    EXPECT_EQ(255, colors[5].a);
    // Every channel the additional mesh has comes from it, positions included; the second
    // instance keeps its own.
    EXPECT_FLOAT_EQ(7.0f, Floats(t3, ShaderChannel::Position, 3)[3]);
    // Vertex 4 is the second vertex of the second instance, whose own x is 1.
    EXPECT_FLOAT_EQ(1.0f, Floats(t3, ShaderChannel::Position, 3)[3 * 4]);
}

// Normals and tangents are renormalised only under a non-uniform scale: without scale or under a
// uniform one (divided out) a source of any length keeps it.
TEST_F(StaticBatchCombineTest, OnlyANonUniformScaleRenormalisesNormalsAndTangents)
{
    const float r = 1.0f / std::sqrt(2.0f);
    struct Case
    {
        const char* what;
        Matrix4x4f transform;
        Vector3f normal;
        Vector4f tangent;
        Vector3f wantNormal;
        Vector4f wantTangent;
    };
    // Tangents are multiplied by the matrix itself, unlike normals. Under scale (1, 4, 1), (r, r,
    // 0) becomes (r, 4r, 0) of length r * sqrt(17), which normalises to (k, 4k, 0), about (0.243,
    // 0.970, 0).
    const float k = 1.0f / std::sqrt(17.0f);
    // Lengths of 2 and 3 are used on purpose: with unit vectors, a combination that always
    // normalised would give the same results in the first two cases.
    const Case cases[] = {
        { "no scale keeps a long normal", Scale(1, 1, 1, Vector3f(3, 0, 0)), Vector3f(2, 0, 0), Vector4f(0, 0, 3, 1), Vector3f(2, 0, 0),
          Vector4f(0, 0, 3, 1) },
        { "a uniform scale is divided out, the length kept", Scale(2, 2, 2), Vector3f(0, 0, 3), Vector4f(r, r, 0, -1), Vector3f(0, 0, 3),
          Vector4f(r, r, 0, -1) },
        { "a non-uniform scale renormalises", Scale(1, 4, 1), Vector3f(0, 0, 3), Vector4f(r, r, 0, -1), Vector3f(0, 0, 1),
          Vector4f(k, 4.0f * k, 0, -1) },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Mesh& m = NewMesh();
        const Vector3f p[3] = { Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0) };
        const Vector3f n[3] = { c.normal, c.normal, c.normal };
        const Vector4f t[3] = { c.tangent, c.tangent, c.tangent };
        ASSERT_TRUE(m.SetVertices(p, 3));
        m.SetNormals(n, 3);
        m.SetTangents(t, 3);
        const uint32_t idx[3] = { 0, 1, 2 };
        ASSERT_TRUE(m.SetSubMeshIndices(idx, 3, 0, kPrimitiveTriangles, 0));
        CombineInstance in;
        in.mesh = &m;
        in.transform = c.transform;
        Mesh& target = NewMesh();
        CombineMeshVertices(&in, 1, target);
        const std::vector<float> normals = Floats(target, ShaderChannel::Normal, 3);
        const std::vector<float> tangents = Floats(target, ShaderChannel::Tangent, 4);
        for (int v = 0; v < 3; ++v)
        {
            EXPECT_NEAR(c.wantNormal.x, normals[size_t(v * 3)], 1e-5f) << v;
            EXPECT_NEAR(c.wantNormal.y, normals[size_t(v * 3 + 1)], 1e-5f) << v;
            EXPECT_NEAR(c.wantNormal.z, normals[size_t(v * 3 + 2)], 1e-5f) << v;
            EXPECT_NEAR(c.wantTangent.x, tangents[size_t(v * 4)], 1e-5f) << v;
            EXPECT_NEAR(c.wantTangent.y, tangents[size_t(v * 4 + 1)], 1e-5f) << v;
            EXPECT_NEAR(c.wantTangent.z, tangents[size_t(v * 4 + 2)], 1e-5f) << v;
            // Compared exactly: w holds the sign of the bitangent and passes through unscaled,
            // even when xyz is normalised.
            EXPECT_EQ(c.wantTangent.w, tangents[size_t(v * 4 + 3)]) << v;
        }
    }
}

// The realtime lightmap scale-offset goes into uv2, taken from the highest set the mesh has at or
// below it (uv1, else uv0); an identity one adds no uv2.
TEST_F(StaticBatchCombineTest, RealtimeLightmapScaleOffsetGoesIntoUV2)
{
    struct Case
    {
        const char* what;
        bool ownUV1;
        Vector4f realtime;
        bool expectUV2;
    };
    const Case cases[] = {
        { "from uv0", false, Vector4f(0.25f, 0.5f, 0.1f, 0.2f), true },
        { "from the mesh's uv1", true, Vector4f(2.0f, 3.0f, -1.0f, 0.5f), true },
        { "identity: no uv2", false, Vector4f(1.0f, 1.0f, 0.0f, 0.0f), false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Mesh& m = Triangle(2);
        // Starts as a copy of the uv0 that Triangle(2) writes, the expected source when the mesh
        // has no uv1.
        std::vector<float> source(6);
        for (int i = 0; i < 6; ++i)
            source[size_t(i)] = 0.1f * float(i + 1);
        if (c.ownUV1)
        {
            // Falling values from 0.7 to 0.45 differ from uv0 at each index, so reading the wrong
            // set gives a wrong uv2.
            for (int i = 0; i < 6; ++i)
                source[size_t(i)] = 0.7f - 0.05f * float(i);
            m.SetUVs(1, source.data(), 2, 3);
        }
        CombineInstance in;
        in.mesh = &m;
        in.realtimeLightmapScaleOffset = c.realtime;
        Mesh& target = NewMesh();
        CombineMeshVertices(&in, 1, target);
        ASSERT_EQ(c.expectUV2, target.GetVertexData().HasChannel(ShaderChannel::TexCoord2));
        // Without the channel there is nothing for Floats to extract, and its own check would
        // fail.
        if (!c.expectUV2)
            continue;
        const std::vector<float> uv2 = Floats(target, ShaderChannel::TexCoord2, 2);
        for (int v = 0; v < 3; ++v)
        {
            // From uv0, vertex 1 (0.3, 0.4) gives 0.1 + 0.25 * 0.3 = 0.175 in u and 0.2 + 0.5 *
            // 0.4 = 0.4 in v. From uv1, vertex 1 (0.6, 0.55) gives -1 + 2 * 0.6 = 0.2 and 0.5 + 3
            // * 0.55 = 2.15, so results outside 0..1 are not clamped.
            EXPECT_FLOAT_EQ(c.realtime.z + c.realtime.x * source[size_t(v * 2)], uv2[size_t(v * 2)]) << v;
            EXPECT_FLOAT_EQ(c.realtime.w + c.realtime.y * source[size_t(v * 2 + 1)], uv2[size_t(v * 2 + 1)]) << v;
        }
        // The static lightmap's set keeps its own values (no scale-offset of its own here).
        if (target.GetVertexData().HasChannel(ShaderChannel::TexCoord1))
        {
            const std::vector<float> uv1 = Floats(target, ShaderChannel::TexCoord1, 2);
            for (int i = 0; i < 6; ++i)
                EXPECT_FLOAT_EQ(source[size_t(i)], uv1[size_t(i)]) << i;
        }
    }
}

TEST_F(StaticBatchCombineTest, IndicesMoveByTheVertexOffsetAndMirroringReverses)
{
    Mesh& a = Triangle();
    Mesh& b = Triangle();
    CombineInstance in[3];
    in[0].mesh = &a;
    in[1].mesh = &b;
    in[1].transform = Scale(-1, 1, 1); // mirrored
    // The caller supplies the offset: the number of target vertices before this instance, here the
    // three of the first mesh.
    in[1].vertexOffset = 3;
    in[2].mesh = &b;
    in[2].subMeshIndex = 5;            // no such sub-mesh: stays empty
    Mesh& target = NewMesh();
    // The third instance is left out here, as it only tests the index step. Vertices are combined
    // first because the sub-mesh bounds are computed from the target's vertices.
    CombineMeshVertices(in, 2, target);
    CombineMeshIndices(in, 3, target);
    ASSERT_EQ(3u, target.GetSubMeshCount());
    dynamic_array<uint32_t> t(kMemTempAlloc);
    ASSERT_TRUE(target.GetTriangles(t, 0));
    EXPECT_EQ(std::vector<uint32_t>({ 0, 1, 2 }), std::vector<uint32_t>(t.begin(), t.end()));
    ASSERT_TRUE(target.GetTriangles(t, 1));
    // 0, 1, 2 plus the offset 3 gives 3, 4, 5. Mirroring flips the winding, so the order is
    // reversed to keep the triangle facing the same way. GetTriangles replaces the earlier
    // contents of t, so the comparison sees this sub-mesh alone.
    EXPECT_EQ(std::vector<uint32_t>({ 5, 4, 3 }), std::vector<uint32_t>(t.begin(), t.end()));
    // An instance without a matching sub-mesh still takes its place in the target, so sub-mesh
    // numbers keep matching instance numbers.
    EXPECT_EQ(0u, target.GetSubMesh(2).indexCount);
    // The mirrored sub-mesh's bounds come from its moved vertices: x in -1..0.
    EXPECT_FLOAT_EQ(-0.5f, target.GetSubMesh(1).localAABB.GetCenter().x);
}

TEST_F(StaticBatchCombineTest, MoreThan16BitsOfVerticesKeepWholeIndices)
{
    // 70,000 vertices: the second instance's indices lie past 65,535.
    Mesh& big = NewMesh();
    // 35,000 vertices fit 16-bit indices on their own; only the combined mesh goes past the limit.
    std::vector<Vector3f> p(35000, Vector3f(0, 0, 0));
    ASSERT_TRUE(big.SetVertices(p.data(), uint32_t(p.size())));
    // The last three vertices give the largest indices. With the offset, 34997 becomes 69997,
    // which cut to 16 bits would read 69997 - 65536 = 4461.
    const uint32_t idx[3] = { 34997, 34998, 34999 };
    ASSERT_TRUE(big.SetSubMeshIndices(idx, 3, 0, kPrimitiveTriangles, 0));
    CombineInstance in[2];
    in[0].mesh = &big;
    in[1].mesh = &big;
    in[1].vertexOffset = 35000;
    Mesh& target = NewMesh();
    CombineMeshVertices(in, 2, target);
    CombineMeshIndices(in, 2, target);
    // Nothing here asks for 32-bit indices, so the combination has to choose them itself from the
    // size of the target.
    EXPECT_EQ(uint32_t(kIndexFormat32), target.GetIndexFormat());
    dynamic_array<uint32_t> t(kMemTempAlloc);
    ASSERT_TRUE(target.GetTriangles(t, 1));
    EXPECT_EQ(std::vector<uint32_t>({ 69997, 69998, 69999 }), std::vector<uint32_t>(t.begin(), t.end()));
}
