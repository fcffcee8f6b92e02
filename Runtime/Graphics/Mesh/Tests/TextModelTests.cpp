// The builder's text model format: records into a mesh, refused models leave the mesh alone,
// and models stored compressed come back through the serialized form.

#include "Runtime/BaseClasses/Tests/ObjectTransferTestHelpers.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestEnvironment.h"
#include "Tools/ContentBuilder/TextModel.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace
{
    // Feeds text models to ReadTextModel through an in-memory stream and checks either the mesh
    // that results or the exact error text. The meshes come from Make, which records them so that
    // TearDown can destroy them after the test, whatever its outcome. One full model, kQuadModel,
    // supplies the accepted case and also the starting state for the refusal test, where its
    // counts must survive a series of bad texts. The bind pose test works the same way with a
    // smaller two-vertex model: accepted reads come first, then refusals against the mesh they
    // left.
    class TextModelTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { EnsureObjectLayerForMeshTests(); }
        // The fixture keeps ownership of the returned mesh. A test must not destroy it, or
        // TearDown would destroy it a second time.
        Mesh& Make()
        {
            Mesh* mesh = CreateObjectFromCode<Mesh>();
            m_Meshes.push_back(mesh);
            return *mesh;
        }
        void TearDown() override
        {
            // Runs even when an ASSERT has ended the test early, so meshes made before the failure
            // are still destroyed.
            for (Mesh* mesh : m_Meshes)
                DestroySingleObject(mesh);
        }
        // Each call wraps the text in a new stream, so line numbers in errors start again at 1.
        // The name "model" is the prefix the expected messages begin with.
        bool Read(Mesh& mesh, const std::string& text, std::string* error)
        {
            std::istringstream in(text);
            return ReadTextModel(in, "model", mesh, error);
        }
        std::vector<Mesh*> m_Meshes;
    };

    // The refusal test relies on this text giving four vertices and two sub-meshes. A skin record
    // is four pairs of bone index and weight, so vertex 1 is bound half to bone 1 and half to bone
    // 2.
    const char* const kQuadModel =
        "# two sub-meshes over four vertices\n"
        "compression 1\n"
        "readable 0\n"
        "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 0 1 0   # trailing comment\n"
        "n 0 0 1\nn 0 0 1\nn 0 0 1\nn 0 0 1\n"
        "uv 0 0\nuv 1 0\nuv 1 1\nuv 0 1\n"
        "c 255 0 0 255\nc 0 255 0 255\nc 0 0 255 255\nc 9 9 9 9\n"
        "skin 0 1 0 0 0 0 0 0\nskin 1 0.5 2 0.5 0 0 0 0\nskin 0 1 0 0 0 0 0 0\nskin 0 1 0 0 0 0 0 0\n"
        "submesh triangles\ni 0 1 2\ni 0 2 3\n"
        "submesh quads\ni 0 1 2 3\n";
}

TEST_F(TextModelTest, RecordsBecomeChannelsSubMeshesAndFlags)
{
    Mesh& mesh = Make();
    std::string error;
    ASSERT_TRUE(Read(mesh, kQuadModel, &error)) << error;
    EXPECT_EQ(4u, mesh.GetVertexCount());
    // One skin record feeds two channels, weights and indices. Comparing the whole mask also shows
    // that no channel was added without a record.
    const uint32_t expected = ChannelBit(ShaderChannel::Position) | ChannelBit(ShaderChannel::Normal) | ChannelBit(ShaderChannel::TexCoord0)
        | ChannelBit(ShaderChannel::Color) | ChannelBit(ShaderChannel::BlendWeight) | ChannelBit(ShaderChannel::BlendIndices);
    EXPECT_EQ(expected, mesh.GetVertexData().GetChannelMask());
    ASSERT_EQ(2u, mesh.GetSubMeshCount());
    EXPECT_EQ(6u, mesh.GetSubMesh(0).indexCount);
    EXPECT_EQ(int32_t(kPrimitiveQuads), mesh.GetSubMesh(1).topology);
    // x runs from 0 to 2 and y from 0 to 1, so centre and half-size are both (1, 0.5, 0).
    EXPECT_EQ(AABB(Vector3f(1, 0.5f, 0), Vector3f(1, 0.5f, 0)), mesh.GetBounds());
    EXPECT_EQ(1, mesh.GetMeshCompression());
    EXPECT_FALSE(mesh.IsReadable());
    ColorRGBA colors[4];
    ASSERT_TRUE(mesh.GetColors32(colors));
    EXPECT_EQ(9, colors[3].a);
    const BoneWeights4* skin = static_cast<const BoneWeights4*>(mesh.GetSkinTable(4));
    // Must hold before the table is indexed. Vertex 1 has bone 2 as its second influence, hence
    // skin[1] and slot 1 below.
    ASSERT_NE(nullptr, skin);
    EXPECT_EQ(2, skin[1].boneIndex[1]);
    EXPECT_EQ(0.5f, skin[1].weight[1]);

    // Stored compressed and read back: the geometry survives within the level's precision.
    WrittenData data;
    WriteObject(mesh, data);
    Mesh& back = Make();
    ReadObject(back, data);
    EXPECT_EQ(1, back.GetMeshCompression());
    EXPECT_EQ(4u, back.GetVertexCount());
    EXPECT_NEAR(2.0f, GetVertexChannelView<Vector3f>(back, ShaderChannel::Position, VertexFormat::Float, 3)[2].x, 1e-5f);
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    // Sub-mesh 1 is stored as the quad 0 1 2 3; asking for triangles splits it along the 0-2
    // diagonal into 0 1 2 and 0 2 3.
    ASSERT_TRUE(back.GetTriangles(triangles, 1));
    EXPECT_EQ(std::vector<uint32_t>({ 0, 1, 2, 0, 2, 3 }), std::vector<uint32_t>(triangles.begin(), triangles.end()));
}

TEST_F(TextModelTest, RefusedModelsLeaveTheMeshAlone)
{
    struct Case { const char* text; const char* error; };
    // A message about one record carries its line number, as in "model:3:" for the -1 on the third
    // line. A message about the model as a whole, such as a count mismatch, has none. A
    // "malformed" record may lack numbers or hold one out of range: 256 does not fit a colour
    // byte.
    const Case cases[] = {
        { "v 0 0 0\nsubmesh triangles\ni 0 0 1\n", "model: sub-mesh 0 uses vertex 1 of 1" },
        { "v 0 0 0\nn 0 0 1\nv 1 0 0\n", "model: normals, uvs, colours and skin need one record per vertex" },
        { "v 0 0 0\nsubmesh triangles\ni 0 0\n", "model: sub-mesh 0 has a triangle list whose length is not a multiple of 3" },
        { "v 0 0 0\nsubmesh fans\n", "model:2: a sub-mesh is triangles, strip or quads" },
        { "i 0 1 2\n", "model:1: indices before any sub-mesh" },
        { "v 0 0\n", "model:1: malformed \"v\" record" },
        { "c 0 0 0 256\n", "model:1: malformed \"c\" record" },
        { "compression 4\n", "model:1: malformed \"compression\" record" },
        { "vertex 0 0 0\n", "model:1: unknown record \"vertex\"" },
        { "# nothing\n", "model: the model has no vertices" },
        { "v 0 0 0\nsubmesh strip\ni 0 -1\n", "model:3: an index is out of range" },
    };
    Mesh& mesh = Make();
    std::string error;
    // The mesh has to hold a good model first. None of the refused texts has four vertices or two
    // sub-meshes, so a partly applied one would change the counts checked in the loop.
    ASSERT_TRUE(Read(mesh, kQuadModel, &error));
    for (const Case& c : cases)
    {
        EXPECT_FALSE(Read(mesh, c.text, &error)) << c.text;
        // The same string is reused for all cases, so equality also shows that a refusal replaces
        // the earlier message instead of adding to it.
        EXPECT_EQ(c.error, error);
        EXPECT_EQ(4u, mesh.GetVertexCount());
        EXPECT_EQ(2u, mesh.GetSubMeshCount());
    }
}

TEST_F(TextModelTest, BindPosesAreReadRowByRowAndSkinIsChecked)
{
    // Two vertices, two bones; the second bind pose moves by -0.6 along x.
    const std::string head = "v 0 0 0\nv 1 0 0\n";
    // Sixteen numbers per record. The -0.6 is the fourth, which puts it in row 0, column 3.
    const std::string poses = "bindpose 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\nbindpose 1 0 0 -0.6 0 1 0 0 0 0 1 0 0 0 0 1\n";
    Mesh& mesh = Make();
    std::string error;
    ASSERT_TRUE(Read(mesh, head + "skin 0 1 0 0 0 0 0 0\nskin 0 0.5 1 0.5 0 0 0 0\n" + poses, &error)) << error;
    ASSERT_EQ(2u, mesh.GetBindPoses().size());
    EXPECT_EQ(-0.6f, mesh.GetBindPoses()[1].Get(0, 3));
    // Reading the numbers column by column would have put the -0.6 here.
    EXPECT_EQ(0.0f, mesh.GetBindPoses()[1].Get(3, 0));
    EXPECT_EQ(1.0f, mesh.GetBindPoses()[1].Get(3, 3));
    // The last bone index with a bind pose is taken; weights within 1e-4 of a sum of 1 are too.
    EXPECT_TRUE(Read(mesh, head + "skin 1 1 0 0 0 0 0 0\nskin 0 0.50005 1 0.5 0 0 0 0\n" + poses, &error)) << error;

    struct Case { std::string text; const char* error; };
    const Case cases[] = {
        { head + "skin 2 1 0 0 0 0 0 0\nskin 0 1 0 0 0 0 0 0\n" + poses, "model: vertex 0 uses bone 2 of 2 bind poses" },
        { head + "skin 0 1 0 0 0 0 0 0\nskin 0 0.5 1 0.4 0 0 0 0\n" + poses, "model: the weights of vertex 1 do not sum to 1" },
        { head + "skin 0 1 0 0 0 0 0 0\nskin 0 1.2 1 -0.2 0 0 0 0\n" + poses, "model: vertex 1 has a negative weight" },
        { head + poses, "model: bind poses without skin records" },
        { head + "bindpose 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0\n", "model:3: malformed \"bindpose\" record" },
        { head + "bindpose 1 0 0 nan 0 1 0 0 0 0 1 0 0 0 0 1\n", "model:3: malformed \"bindpose\" record" },
        { head + "skin 0 1 0 0 0 0 0 0\n" + poses, "model: normals, uvs, colours and skin need one record per vertex" },
    };
    for (const Case& c : cases)
    {
        EXPECT_FALSE(Read(mesh, c.text, &error)) << c.text;
        EXPECT_EQ(c.error, error) << c.text;
        EXPECT_EQ(2u, mesh.GetBindPoses().size());
    }
}
