// Skinned mesh renderers: each vertex moved by the weighted sum of its bones' world matrices times
// their bind poses, taken into the renderer's own (moved, turned and scaled) space, against the
// test's own double-precision products; the bind pose itself leaving the mesh where it was
// modelled; and skin the renderer cannot apply refused with one log line, never drawn.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestEnvironment.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerLoopSteps.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
    // Row-major 4x4 in double, the test's own affine algebra.
    using SkinTestMatrix = std::array<double, 16>;

    // Both operands are row-major and points are columns, so the product a b applies b first and
    // then a. Reading a chain from right to left gives the order in which a vertex meets the
    // matrices.
    SkinTestMatrix SkinTestProduct(const SkinTestMatrix& a, const SkinTestMatrix& b)
    {
        // The empty braces zero the sixteen sums; the innermost loop adds to them and never
        // assigns.
        SkinTestMatrix out{};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                for (int k = 0; k < 4; ++k)
                    out[r * 4 + c] += a[r * 4 + k] * b[k * 4 + c];
        return out;
    }

    // Translation t, rotation q (x, y, z, w), scale s: T R S.
    SkinTestMatrix SkinTestTRS(const std::array<double, 3>& t, const std::array<double, 4>& q, const std::array<double, 3>& s)
    {
        // The formula holds for a unit quaternion. For 90 degrees about y, y and w are both
        // 0.7071, so r[2] is 1 and r[6] is -1: local z turns to world x, and local x to world -z.
        const double x = q[0], y = q[1], z = q[2], w = q[3];
        const double r[9] = { 1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w),
                              2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
                              2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y) };
        SkinTestMatrix m{};
        for (int row = 0; row < 3; ++row)
        {
            // Multiplying column by column puts the scale to the right of the rotation, so a point
            // is scaled along its own axes before it is turned. Scaling the rows instead would
            // give S R, which differs as soon as the scale is uneven, as in the second moved bone.
            for (int col = 0; col < 3; ++col)
                m[row * 4 + col] = r[row * 3 + col] * s[col];
            m[row * 4 + 3] = t[row];
        }
        m[15] = 1;
        return m;
    }

    // The inverse of an affine matrix (3x3 by cofactors, then the translation).
    SkinTestMatrix SkinTestInverse(const SkinTestMatrix& m)
    {
        // The nine letters are the linear part read row by row; entries 3, 7 and 11 are skipped
        // because they hold the translation. The determinant must not be zero: it is 8 for the
        // renderer's pose and 1 for the bones at rest.
        const double a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
        const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
        // The cofactors stand already transposed, which is why the second entry is c h - b i and
        // not the one built from d, f, g and i.
        const double inv[9] = { (e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det,
                                (f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det,
                                (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det };
        SkinTestMatrix out{};
        for (int r = 0; r < 3; ++r)
        {
            for (int col = 0; col < 3; ++col)
                out[r * 4 + col] = inv[r * 3 + col];
            // Undoing x' = A x + t gives x = inv(A) x' - inv(A) t, so the new translation is the
            // old one taken through the inverted 3x3 and negated.
            out[r * 4 + 3] = -(inv[r * 3] * m[3] + inv[r * 3 + 1] * m[7] + inv[r * 3 + 2] * m[11]);
        }
        out[15] = 1;
        return out;
    }

    // Treats the point as having w = 1 and never reads the last row, so it is right for affine
    // matrices alone.
    std::array<double, 3> SkinTestPoint(const SkinTestMatrix& m, const Vector3f& p)
    {
        return { m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                 m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11] };
    }

    // Writes through Get(row, column), so the result does not depend on how Matrix4x4f orders its
    // storage. Narrowing to float comes last, after the products were formed in double.
    Matrix4x4f SkinTestToFloat(const SkinTestMatrix& m)
    {
        Matrix4x4f out;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                out.Get(r, c) = float(m[r * 4 + c]);
        return out;
    }

    std::array<double, 4> SkinTestAxisAngle(double ax, double ay, double az, double degrees)
    {
        // The axis is normalised here, so (1, 0, 1) can be passed as it is, but a zero axis would
        // divide by zero. Degrees times pi over 360 is the half angle in radians: 90 degrees gives
        // pi/4.
        const double n = std::sqrt(ax * ax + ay * ay + az * az), half = degrees * M_PI / 360.0;
        return { ax / n * std::sin(half), ay / n * std::sin(half), az / n * std::sin(half), std::cos(half) };
    }

    // One pose feeds both sides of the comparison: SkinTestPlace narrows it into a Transform and
    // SkinTestWorld turns it into a double matrix. The quaternion is ordered x, y, z, w.
    struct SkinTestPose
    {
        std::array<double, 3> t;
        std::array<double, 4> q;
        std::array<double, 3> s;
    };

    // Sets the local values. They equal the world values because the fixture gives none of its
    // objects a parent, which SkinTestWorld relies on.
    void SkinTestPlace(Transform& transform, const SkinTestPose& pose)
    {
        transform.SetLocalPosition(Vector3f(float(pose.t[0]), float(pose.t[1]), float(pose.t[2])));
        transform.SetLocalRotation(Quaternionf(float(pose.q[0]), float(pose.q[1]), float(pose.q[2]), float(pose.q[3])));
        transform.SetLocalScale(Vector3f(float(pose.s[0]), float(pose.s[1]), float(pose.s[2])));
    }

    SkinTestMatrix SkinTestWorld(const SkinTestPose& pose) { return SkinTestTRS(pose.t, pose.q, pose.s); }

    // The renderer's object, two bone objects (roots of their own) and the modelled vertices.
    const SkinTestPose kRendererPose = { { 1.0, 2.0, 3.0 }, SkinTestAxisAngle(0, 1, 0, 90), { 2.0, 2.0, 2.0 } };
    // Bone 0 rests at the renderer's own place and turn. Bone 1 is 1.2 further along world -z,
    // which is local +x after the 90 degree turn; divided by the renderer's scale of 2 this is x =
    // 0.6 in mesh space, the x of vertex 2.
    const SkinTestPose kBoneRest[2] = { { { 1.0, 2.0, 3.0 }, SkinTestAxisAngle(0, 1, 0, 90), { 1, 1, 1 } },
                                        { { 1.0, 2.0, 1.8 }, SkinTestAxisAngle(0, 1, 0, 90), { 1, 1, 1 } } };
    // The bones move differently, and the second also gets an uneven scale, so a wrong matrix
    // order or a swapped bone shows up in the expected positions.
    const SkinTestPose kBoneMoved[2] = { { { 0.5, 2.5, 3.0 }, SkinTestAxisAngle(1, 0, 1, 40), { 1, 1, 1 } },
                                         { { 0.2, 2.9, 1.4 }, SkinTestAxisAngle(0, 0, 1, -65), { 1, 1.5, 1 } } };
    const Vector3f kSkinTestVertices[4] = { Vector3f(0, 0, 0), Vector3f(0.3f, 0.1f, 0), Vector3f(0.6f, -0.1f, 0.05f), Vector3f(0.2f, 0.4f, -0.3f) };
    // Vertex 1 blends the two bones, vertex 3 names bone 1 in its second slot.
    const BoneWeights4 kSkinTestWeights[4] = { { { 1, 0, 0, 0 }, { 0, 0, 0, 0 } },
                                               { { 0.25f, 0.75f, 0, 0 }, { 0, 1, 0, 0 } },
                                               { { 1, 0, 0, 0 }, { 1, 0, 0, 0 } },
                                               { { 0.5f, 0.3f, 0.2f, 0 }, { 1, 1, 0, 0 } } };

    // Every test starts with the renderer 'Arm', a mesh of four vertices and two bones at rest.
    // The members are public because the refusal test's case functions reach them through a
    // reference to this base class, which protected access would not allow.
    class SkinnedMeshRendererTest : public ::testing::Test
    {
    public:
        static void SetUpTestSuite() { EnsureObjectLayerForMeshTests(); }
        void SetUp() override
        {
            // The device is in place before the first object is made, and TearDown takes it away
            // after the last one is destroyed.
            SetGfxDevice(&m_Device);
            GameObject& go = MakeObject("Arm");
            m_Renderer = static_cast<SkinnedMeshRenderer*>(AddComponent(go, TypeOf<SkinnedMeshRenderer>()));
            ASSERT_NE(nullptr, m_Renderer);
            SkinTestPlace(*go.QueryComponent<Transform>(), kRendererPose);
            // The order of this array gives the bones their numbers: the bone indices in the
            // weights and the positions of the bind poses both refer to it.
            dynamic_array<PPtr<Transform> > bones(kMemTempAlloc);
            for (int b = 0; b < 2; ++b)
            {
                m_Bones[b] = MakeObject(b == 0 ? "Upper" : "Lower").QueryComponent<Transform>();
                SkinTestPlace(*m_Bones[b], kBoneRest[b]);
                bones.push_back(PPtr<Transform>(m_Bones[b]));
            }
            m_Renderer->SetBones(bones);
            m_Mesh = CreateObjectFromCode<Mesh>();
            m_Objects.push_back(m_Mesh->GetInstanceID());
            m_Mesh->SetName("ArmMesh");
            ASSERT_TRUE(m_Mesh->SetVertices(kSkinTestVertices, 4));
            std::vector<Vector3f> normals(4, Vector3f(0, 0, -1));
            m_Mesh->SetNormals(normals.data(), 4);
            const uint32_t indices[6] = { 0, 1, 2, 1, 3, 2 };
            m_Mesh->SetSubMeshCount(1, false);
            ASSERT_TRUE(m_Mesh->SetSubMeshIndices(indices, 6, 0, kPrimitiveTriangles, 0));
            m_Mesh->SetBoneWeights(kSkinTestWeights, 4);
            // Bind poses: each bone's rest world matrix inverted, times the renderer's rest world
            // matrix (the mesh is modelled in the renderer's space).
            Matrix4x4f binds[2];
            // With the poses above, the first bind pose comes out as a scale by 2, and the second
            // as the same scale followed by -1.2 along x. Vertex 2 at x = 0.6 thus lands at 2 *
            // 0.6 - 1.2 = 0, on bone 1 itself.
            for (int b = 0; b < 2; ++b)
                binds[b] = SkinTestToFloat(SkinTestProduct(SkinTestInverse(SkinTestWorld(kBoneRest[b])), SkinTestWorld(kRendererPose)));
            m_Mesh->SetBindPoses(binds, 2);
            m_Mesh->RecalculateBounds();
            m_Renderer->SetMesh(m_Mesh);
        }
        void TearDown() override
        {
            // Ids are kept rather than pointers because a test may destroy an object itself, as
            // the missing bone case does; an id that no longer resolves is skipped.
            for (InstanceID id : m_Objects)
                if (Object* o = Object::IDToPointer(id))
                    DestroyObjectHighLevel(o);
            // The renderer registered a hidden identity transform; it would outlive the program.
            Renderer::DestroyInternalIdentityTransform();
            // The global pointer refers to a member of this fixture, so it has to be dropped
            // before the fixture goes.
            SetGfxDevice(nullptr);
        }
        // Records the id for TearDown and adds the Transform that callers query straight away, so
        // the object must not be destroyed by pointer elsewhere without expecting its id to remain
        // listed.
        GameObject& MakeObject(const char* name)
        {
            GameObject* go = CreateObjectFromCode<GameObject>();
            go->SetName(name);
            m_Objects.push_back(go->GetInstanceID());
            AddComponent(*go, TypeOf<Transform>());
            return *go;
        }
        // Call this after a successful update, since GetSkinnedMesh is null until a first one has
        // run. The check is an EXPECT because a fatal assertion cannot be used in a function that
        // returns a value.
        std::vector<Vector3f> SkinnedPositions() const
        {
            std::vector<float> raw(size_t(m_Renderer->GetSkinnedMesh()->GetVertexCount()) * 3);
            EXPECT_TRUE(m_Renderer->GetSkinnedMesh()->ExtractChannelAsFloats(ShaderChannel::Position, 3, raw.data()));
            std::vector<Vector3f> out;
            for (size_t v = 0; v * 3 < raw.size(); ++v)
                out.push_back(Vector3f(raw[v * 3], raw[v * 3 + 1], raw[v * 3 + 2]));
            return out;
        }

        RecordingGfxDevice m_Device;
        // TearDown leaves the ids in place, so a test that runs TearDown and SetUp itself has to
        // clear the list in between.
        std::vector<InstanceID> m_Objects;
        SkinnedMeshRenderer* m_Renderer = nullptr;
        Transform* m_Bones[2] = { nullptr, nullptr };
        Mesh* m_Mesh = nullptr;
    };
}

TEST_F(SkinnedMeshRendererTest, GetMeshAnswersTheReferencedMesh)
{
    EXPECT_EQ(m_Mesh, m_Renderer->GetMesh());
    m_Renderer->SetMesh(nullptr);
    EXPECT_EQ(nullptr, m_Renderer->GetMesh());
    LogCapture log;
    // Without a mesh there is nothing to skin and nothing to complain about.
    EXPECT_FALSE(m_Renderer->UpdateSkinnedMesh());
    EXPECT_EQ(0u, log.Count());
}

// At rest, inverse renderer world x bone world x bind pose cancels to the identity for both bones,
// and the weights of each vertex sum to 1, so the output must equal the input. The tolerance
// leaves room for float rounding in the inverses.
TEST_F(SkinnedMeshRendererTest, InTheBindPoseEveryVertexStaysWhereItWasModelled)
{
    LogCapture log;
    ASSERT_TRUE(m_Renderer->UpdateSkinnedMesh()) << m_Renderer->GetSkinFault();
    const std::vector<Vector3f> skinned = SkinnedPositions();
    ASSERT_EQ(4u, skinned.size());
    for (int v = 0; v < 4; ++v)
    {
        EXPECT_NEAR(kSkinTestVertices[v].x, skinned[v].x, 1e-5) << v;
        EXPECT_NEAR(kSkinTestVertices[v].y, skinned[v].y, 1e-5) << v;
        EXPECT_NEAR(kSkinTestVertices[v].z, skinned[v].z, 1e-5) << v;
    }
    EXPECT_EQ(0u, log.Count());
}

TEST_F(SkinnedMeshRendererTest, EachVertexFollowsItsWeightedBonesTimesTheirBindPoses)
{
    // The bind poses were computed from the rest poses in SetUp and stay as they are; moving the
    // bones now is what deforms the mesh.
    for (int b = 0; b < 2; ++b)
        SkinTestPlace(*m_Bones[b], kBoneMoved[b]);
    ASSERT_TRUE(m_Renderer->UpdateSkinnedMesh()) << m_Renderer->GetSkinFault();
    // The test's own skin: inverse renderer world x bone world x bind pose, blended by weight.
    const SkinTestMatrix toLocal = SkinTestInverse(SkinTestWorld(kRendererPose));
    SkinTestMatrix skin[2];
    for (int b = 0; b < 2; ++b)
        skin[b] = SkinTestProduct(SkinTestProduct(toLocal, SkinTestWorld(kBoneMoved[b])),
                                  SkinTestProduct(SkinTestInverse(SkinTestWorld(kBoneRest[b])), SkinTestWorld(kRendererPose)));
    const std::vector<Vector3f> skinned = SkinnedPositions();
    ASSERT_EQ(4u, skinned.size());
    for (int v = 0; v < 4; ++v)
    {
        std::array<double, 3> expected = { 0, 0, 0 };
        for (int k = 0; k < 4; ++k)
        {
            // Unused slots have weight 0 and index 0, so they read a valid matrix and add nothing.
            // Vertex 3 names bone 1 in two slots, which must add up to 0.5 + 0.3 = 0.8 beside 0.2
            // of bone 0.
            const double w = kSkinTestWeights[v].weight[k];
            const std::array<double, 3> p = SkinTestPoint(skin[kSkinTestWeights[v].boneIndex[k]], kSkinTestVertices[v]);
            for (int a = 0; a < 3; ++a)
                expected[a] += w * p[a];
        }
        EXPECT_NEAR(expected[0], skinned[v].x, 2e-5) << v;
        EXPECT_NEAR(expected[1], skinned[v].y, 2e-5) << v;
        EXPECT_NEAR(expected[2], skinned[v].z, 2e-5) << v;
    }
    // The two bones moved differently: the blended vertex sits strictly between its two
    // single-bone images, so a renderer using one bone per vertex misses it.
    const std::array<double, 3> byFirst = SkinTestPoint(skin[0], kSkinTestVertices[1]), bySecond = SkinTestPoint(skin[1], kSkinTestVertices[1]);
    // Guards the test itself: if both bones carried vertex 1 to nearly the same place, the blend
    // check above could not tell blending from picking one bone.
    EXPECT_GT(std::fabs(byFirst[0] - bySecond[0]) + std::fabs(byFirst[1] - bySecond[1]), 0.1);
    // The renderer's bounds are the deformed mesh's.
    const AABB& box = m_Renderer->GetLocalAABB();
    // A point lies in the box when its distance from the centre is at most the extent, which is
    // half the size, on the axis looked at.
    for (const Vector3f& p : skinned)
    {
        EXPECT_LE(std::fabs(p.x - box.GetCenter().x), box.GetExtent().x + 1e-5f);
        EXPECT_LE(std::fabs(p.y - box.GetCenter().y), box.GetExtent().y + 1e-5f);
    }
}

TEST_F(SkinnedMeshRendererTest, SkinThatCannotBeAppliedIsRefusedWithOneLogLine)
{
    // A case damages one thing in a sound fixture. The message is the whole log line; GetSkinFault
    // is expected to return it without the leading renderer name.
    struct Case
    {
        const char* what;
        std::function<void(SkinnedMeshRendererTest&)> breakIt;
        const char* message;
    };
    const Case cases[] = {
        { "a weighted bone index one past the bones",
          [](SkinnedMeshRendererTest& t) {
              BoneWeights4 w[4];
              std::copy(kSkinTestWeights, kSkinTestWeights + 4, w);
              // Two bones allow the indices 0 and 1. This slot has weight 1, so the bad index is
              // one that would be used.
              w[2].boneIndex[0] = 2;
              t.m_Mesh->SetBoneWeights(w, 4);
          },
          "SkinnedMeshRenderer 'Arm': vertex 2 uses bone 2 of 2" },
        { "weights summing to 0.9",
          [](SkinnedMeshRendererTest& t) {
              BoneWeights4 w[4];
              std::copy(kSkinTestWeights, kSkinTestWeights + 4, w);
              // Vertex 1 then sums to 0.25 + 0.65 = 0.9, with no weight negative and each index in
              // range.
              w[1].weight[1] = 0.65f;
              t.m_Mesh->SetBoneWeights(w, 4);
          },
          "SkinnedMeshRenderer 'Arm': the weights of vertex 1 sum to 0.9, not 1" },
        { "a negative weight",
          [](SkinnedMeshRendererTest& t) {
              BoneWeights4 w[4];
              std::copy(kSkinTestWeights, kSkinTestWeights + 4, w);
              // The first weight is raised along with this one, so the sum stays 0.9 + 0.3 - 0.2 =
              // 1 and the sum check cannot be what refuses the skin.
              w[3].weight[2] = -0.2f;
              w[3].weight[0] = 0.9f;
              t.m_Mesh->SetBoneWeights(w, 4);
          },
          "SkinnedMeshRenderer 'Arm': vertex 3 has a weight that is negative or not a number" },
        { "one bind pose for two bones",
          [](SkinnedMeshRendererTest& t) {
              // Copied out first, because the pointer handed to SetBindPoses would otherwise point
              // into the array that the call replaces.
              const Matrix4x4f one = t.m_Mesh->GetBindPoses()[0];
              t.m_Mesh->SetBindPoses(&one, 1);
          },
          "SkinnedMeshRenderer 'Arm': the mesh 'ArmMesh' has 1 bind poses for 2 bones" },
        { "a missing bone",
          [](SkinnedMeshRendererTest& t) { DestroyObjectHighLevel(t.m_Bones[1]->GetGameObject()); },
          "SkinnedMeshRenderer 'Arm': bone 1 is missing" },
        { "no bones",
          [](SkinnedMeshRendererTest& t) { t.m_Renderer->SetBones(dynamic_array<PPtr<Transform> >(kMemTempAlloc)); },
          "SkinnedMeshRenderer 'Arm': it has no bones" },
        { "a mesh without weights",
          [](SkinnedMeshRendererTest& t) {
              Mesh* plain = CreateObjectFromCode<Mesh>();
              t.m_Objects.push_back(plain->GetInstanceID());
              plain->SetName("Plain");
              plain->SetVertices(kSkinTestVertices, 4);
              // The bind poses match the two bones, leaving the absent weights as the one reason
              // to refuse this mesh.
              const Matrix4x4f binds[2] = { t.m_Mesh->GetBindPoses()[0], t.m_Mesh->GetBindPoses()[1] };
              plain->SetBindPoses(binds, 2);
              t.m_Renderer->SetMesh(plain);
          },
          "SkinnedMeshRenderer 'Arm': the mesh 'Plain' has no bone weights" },
    };
    for (const Case& c : cases)
    {
        // The fixture is rebuilt by hand for each case. The first pass discards the set the
        // framework made, and the framework's own TearDown removes the set left by the last case.
        TearDown();
        m_Objects.clear();
        SetUp();
        // Skinned once while sound, so a fault found later also stops the drawing.
        ASSERT_TRUE(m_Renderer->UpdateSkinnedMesh()) << c.what;
        c.breakIt(*this);
        // Opened after the damage is done, so the count covers the two updates alone. The second
        // update must be refused as well, but without repeating the line.
        LogCapture log;
        EXPECT_FALSE(m_Renderer->UpdateSkinnedMesh()) << c.what;
        EXPECT_FALSE(m_Renderer->UpdateSkinnedMesh()) << c.what;
        EXPECT_EQ(1u, log.Count()) << c.what;
        EXPECT_TRUE(log.Contains(kLogTypeError, c.message)) << c.what << ": " << m_Renderer->GetSkinFault();
        EXPECT_EQ(c.message, "SkinnedMeshRenderer 'Arm': " + m_Renderer->GetSkinFault()) << c.what;
        // The earlier good update had given the renderer real bounds, so a zero extent shows that
        // the refusal took them back.
        EXPECT_EQ(0.0f, m_Renderer->GetLocalAABB().GetExtent().x) << c.what;
    }
}

TEST_F(SkinnedMeshRendererTest, TheLastBoneIndexIsInRangeAndAMendedSkinDrawsAgain)
{
    BoneWeights4 w[4];
    std::copy(kSkinTestWeights, kSkinTestWeights + 4, w);
    w[2].boneIndex[0] = 1;  // the last bone: allowed
    m_Mesh->SetBoneWeights(w, 4);
    LogCapture log;
    EXPECT_TRUE(m_Renderer->UpdateSkinnedMesh()) << m_Renderer->GetSkinFault();
    // The skin changed after it was checked and applied: the next update checks it again.
    w[2].boneIndex[0] = 2;
    m_Mesh->SetBoneWeights(w, 4);
    EXPECT_FALSE(m_Renderer->UpdateSkinnedMesh());
    w[2].boneIndex[0] = 0;
    m_Mesh->SetBoneWeights(w, 4);
    EXPECT_TRUE(m_Renderer->UpdateSkinnedMesh());
    EXPECT_EQ("", m_Renderer->GetSkinFault());
    // One error for the whole test: the bad index logs once, while the two accepted skins log
    // nothing.
    EXPECT_EQ(1u, log.Count(kLogTypeError));
}

TEST_F(SkinnedMeshRendererTest, AMeshEditedAfterSkinningIsSkinnedAnewAtItsNewSize)
{
    ASSERT_TRUE(m_Renderer->UpdateSkinnedMesh()) << m_Renderer->GetSkinFault();
    ASSERT_EQ(4u, m_Renderer->GetSkinnedMesh()->GetVertexCount());
    // Fewer vertices (the first three), moved up by one: the drawn mesh follows them.
    const Vector3f moved[3] = { kSkinTestVertices[0] + Vector3f(0, 1, 0), kSkinTestVertices[1] + Vector3f(0, 1, 0), kSkinTestVertices[2] + Vector3f(0, 1, 0) };
    // The bind poses are not set again afterwards, so the update below depends on Clear(true)
    // keeping them.
    m_Mesh->Clear(true);
    ASSERT_TRUE(m_Mesh->SetVertices(moved, 3));
    m_Mesh->SetBoneWeights(kSkinTestWeights, 3);
    const uint32_t indices[3] = { 0, 1, 2 };
    m_Mesh->SetSubMeshCount(1, false);
    ASSERT_TRUE(m_Mesh->SetSubMeshIndices(indices, 3, 0, kPrimitiveTriangles, 0));
    ASSERT_TRUE(m_Renderer->UpdateSkinnedMesh()) << m_Renderer->GetSkinFault();
    const std::vector<Vector3f> skinned = SkinnedPositions();
    ASSERT_EQ(3u, skinned.size());
    for (int v = 0; v < 3; ++v)
        EXPECT_NEAR(moved[v].y, skinned[v].y, 1e-5) << v;
    // The index count falls from 6 to 3, so the triangles are taken over again and not just the
    // positions.
    EXPECT_EQ(3u, m_Renderer->GetSkinnedMesh()->GetTotalIndexCount());
}

TEST_F(SkinnedMeshRendererTest, TheFrameStepSkinsActiveEnabledRenderersOnlyAndForgetsDestroyedOnes)
{
    // The player loop's skinned-mesh step is this class's.
    EXPECT_EQ(&SkinnedMeshRenderer::UpdateAllSkinnedMeshes, GetPlayerGraphicsServices().updateAllSkinnedMeshes);
    for (int b = 0; b < 2; ++b)
        SkinTestPlace(*m_Bones[b], kBoneMoved[b]);
    m_Renderer->SetEnabled(false);
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes();
    // The skinned mesh is made by the first update that goes through, so null here proves that the
    // step passed the disabled renderer by.
    EXPECT_EQ(nullptr, m_Renderer->GetSkinnedMesh());
    m_Renderer->SetEnabled(true);
    m_Renderer->GetGameObject()->SetActive(false);
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes();
    EXPECT_EQ(nullptr, m_Renderer->GetSkinnedMesh());
    m_Renderer->GetGameObject()->SetActive(true);
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes();
    ASSERT_NE(nullptr, m_Renderer->GetSkinnedMesh());
    EXPECT_EQ(4u, m_Renderer->GetSkinnedMesh()->GetVertexCount());
    // A destroyed renderer takes its drawn mesh with it and leaves the step's list.
    const InstanceID drawn = m_Renderer->GetSkinnedMesh()->GetInstanceID();
    DestroyObjectHighLevel(m_Renderer);
    m_Renderer = nullptr;
    EXPECT_EQ(nullptr, Object::IDToPointer(drawn));
    // Runs the step once more with the renderer gone; an entry left in its list would now refer to
    // a destroyed object.
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes();
}
