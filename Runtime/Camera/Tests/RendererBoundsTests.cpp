// The boxes of a game object's renderers, through the renderer transform query.

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/Camera/RendererTransformInfo.h"
#include "Runtime/Geometry/RendererBounds.h"
#include "Runtime/Transform/Tests/SceneTestClasses.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
    // Transform data per renderer, as the renderer subsystem would keep it.
    std::map<const Renderer*, RendererTransformInfo>& FakeInfos()
    {
        // Built on first use and shared by FakeQuery and InfoFor. It outlives the single test, so
        // SetUp and TearDown both empty it; an entry left behind would be keyed by the address of
        // a destroyed renderer.
        static std::map<const Renderer*, RendererTransformInfo> infos;
        return infos;
    }
    int gQueryCalls = 0;

    const RendererTransformInfo* FakeQuery(Renderer& renderer)
    {
        // Counted before the lookup, so asking about a renderer without an entry counts too. The
        // tests read the counter to see how many renderers a box query looked at.
        ++gQueryCalls;
        std::map<const Renderer*, RendererTransformInfo>::iterator it = FakeInfos().find(&renderer);
        // The pointer goes into the map's own node. std::map keeps nodes in place when others are
        // inserted, so it stays good until the map is cleared.
        return it != FakeInfos().end() ? &it->second : nullptr;
    }

    class RendererBoundsTest : public SceneFixture
    {
    protected:
        void SetUp() override
        {
            SceneFixture::SetUp();
            FakeInfos().clear();
            gQueryCalls = 0;
            SetRendererTransformInfoQuery(&FakeQuery);
        }
        void TearDown() override
        {
            // The query is taken out before its data and the scene's objects go, so nothing can
            // ask for an entry during the teardown.
            SetRendererTransformInfoQuery(nullptr);
            FakeInfos().clear();
            SceneFixture::TearDown();
        }

        RendererTransformInfo& InfoFor(Renderer& renderer, const AABB& local, const Matrix4x4f& world, Transform* transform)
        {
            RendererTransformInfo& info = FakeInfos()[&renderer];
            info.worldMatrix = world;
            info.localAABB = local;
            // The world box is derived, so it can't disagree with the matrix: extent (1, 2, 3) at
            // scale 2 and position (10, 0, 0) gives centre (10, 0, 0) and extent (2, 4, 6).
            TransformBoxAffine(local, world, info.worldAABB);
            info.transform = transform;
            return info;
        }
    };

    Matrix4x4f TranslateScale(const Vector3f& t, float s)
    {
        Matrix4x4f m;
        // Scale first, then position, so a point p lands at s * p + t and the translation itself
        // is not scaled.
        m.SetScale(Vector3f(s, s, s));
        m.SetPosition(t);
        return m;
    }
}

TEST_F(RendererBoundsTest, WithoutARendererTheBoxesAreZero)
{
    GameObject& go = MakeObject("Bare");
    // Starts non-zero, so a failing query that left the box untouched would show.
    AABB box(Vector3f(5, 5, 5), Vector3f(5, 5, 5));
    EXPECT_FALSE(GetRendererWorldBox(go, box));
    EXPECT_EQ(AABB::zero, box);
    box = AABB(Vector3f(5, 5, 5), Vector3f(5, 5, 5));
    EXPECT_FALSE(GetRendererLocalBox(go, box));
    EXPECT_EQ(AABB::zero, box);
    EXPECT_EQ(AABB::zero, GetRendererWorldBox(go));
    EXPECT_EQ(0, gQueryCalls);
}

TEST_F(RendererBoundsTest, WorldBoxIsTheFirstRenderersUpdatedBox)
{
    GameObject& go = MakeObject("Lamp");
    MeshRenderer& first = AddComponent<MeshRenderer>(go);
    MeshRenderer& second = AddComponent<MeshRenderer>(go);
    Transform& transform = go.GetComponent<Transform>();
    InfoFor(first, AABB(Vector3f(0, 0, 0), Vector3f(1, 2, 3)), TranslateScale(Vector3f(10, 0, 0), 2), &transform);
    // A larger box than the first renderer's: merging the two, or taking the last, would give an
    // extent of at least 9.
    InfoFor(second, AABB(Vector3f(0, 0, 0), Vector3f(9, 9, 9)), TranslateScale(Vector3f(0, 0, 0), 1), &transform);

    AABB box;
    ASSERT_TRUE(GetRendererWorldBox(go, box));
    EXPECT_EQ(Vector3f(10, 0, 0), box.m_Center);
    EXPECT_EQ(Vector3f(2, 4, 6), box.m_Extent);
    // One query for two renderers: the second was not asked. Checked before the next call raises
    // the counter.
    EXPECT_EQ(1, gQueryCalls);
    EXPECT_EQ(box, GetRendererWorldBox(go));

    // A renderer without transform data (no renderer subsystem) gives no box.
    SetRendererTransformInfoQuery(nullptr);
    // The box still holds the result from above, so the failure has to overwrite it.
    EXPECT_FALSE(GetRendererWorldBox(go, box));
    EXPECT_EQ(AABB::zero, box);
}

TEST_F(RendererBoundsTest, LocalBoxSkipsRenderersWithoutExtentAndIsInTheTransformsSpace)
{
    GameObject& go = MakeObject("Sign");
    Transform& transform = go.GetComponent<Transform>();
    transform.SetPosition(Vector3f(10, 0, 0));
    MeshRenderer& empty = AddComponent<MeshRenderer>(go);
    MeshRenderer& sized = AddComponent<MeshRenderer>(go);
    // The centre is non-zero and only the extent is zero, so the skip has to look at the extent.
    InfoFor(empty, AABB(Vector3f(4, 4, 4), Vector3f(0, 0, 0)), TranslateScale(Vector3f(10, 0, 0), 1), &transform);
    // The renderer draws its mesh at twice the transform's scale.
    InfoFor(sized, AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)), TranslateScale(Vector3f(10, 0, 0), 2), &transform);

    AABB box;
    ASSERT_TRUE(GetRendererLocalBox(go, box));
    // In the world the centre is 2 * 1 + 10 = 12 with extent 2; taking off the transform's 10
    // leaves centre 2, extent 2. The renderer's raw local box would have given 1 and 1.
    EXPECT_NEAR(2.0f, box.m_Center.x, 1e-6f);
    EXPECT_NEAR(0.0f, box.m_Center.y, 1e-6f);
    EXPECT_NEAR(2.0f, box.m_Extent.x, 1e-6f);
    EXPECT_NEAR(2.0f, box.m_Extent.y, 1e-6f);
    EXPECT_NEAR(2.0f, box.m_Extent.z, 1e-6f);
    // The renderer without extent is queried as well, since its box must be read before it can be
    // passed over.
    EXPECT_EQ(2, gQueryCalls);

    // Only renderers without extent: no box.
    GameObject& flat = MakeObject("Flat");
    MeshRenderer& zero = AddComponent<MeshRenderer>(flat);
    InfoFor(zero, AABB(Vector3f(1, 1, 1), Vector3f(0, 0, 0)), TranslateScale(Vector3f(0, 0, 0), 1), &flat.GetComponent<Transform>());
    EXPECT_FALSE(GetRendererLocalBox(flat, box));
    EXPECT_EQ(AABB::zero, box);
}
