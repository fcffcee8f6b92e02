// Renderers in the program-wide renderer scene: flags and sorting keys of new renderers,
// registration and its switches, the lock with its pending lists, swap removal, entered/left-view
// frames, the per-type transform update with its bounds, the probe-anchor count and material
// slots. Own process: the scene, the update manager and the change dispatch are global.

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerLoopSteps.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/RendererBounds.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include "Runtime/BaseClasses/EventManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

// Counts the visibility messages its game object receives.
class VisibilityCounter : public Zolva::Component
{
    ZOLVA_DECLARE_CLASS(VisibilityCounter, Zolva::Component)
public:
    VisibilityCounter(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
    static void InitializeClass()
    {
        // Both handlers are registered per class, so a component on a game object that gets these
        // messages runs them; each one only adds to a counter.
        REGISTER_MESSAGE_VOID(VisibilityCounter, kOnBecameVisible, OnBecameVisible);
        REGISTER_MESSAGE_VOID(VisibilityCounter, kOnBecameInvisible, OnBecameInvisible);
    }
    void OnBecameVisible() { ++visible; }
    void OnBecameInvisible() { ++invisible; }
    // Both counts start at zero with each component and are never reset, so a test that runs
    // through several visibility spans compares running totals.
    int visible = 0;
    int invisible = 0;
};
ZOLVA_IMPLEMENT_CLASS(VisibilityCounter, 911951, kClassNoFlags)
ZOLVA_REGISTER_TEST_CLASS(VisibilityCounter, "Test");

// Asks its game object for "OnWillRenderObject".
class WillRenderRequester : public Zolva::Component
{
    ZOLVA_DECLARE_CLASS(WillRenderRequester, Zolva::Component)
public:
    WillRenderRequester(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
    // Answers with a mask holding the single bit at position messageID; an ID of 3 would give 8.
    // The shift needs an ID of zero or more, which the test using this class asserts first.
    uint32_t GetSupportedMessages() override { return 1u << kOnWillRenderObject.messageID; }
};
ZOLVA_IMPLEMENT_CLASS(WillRenderRequester, 911952, kClassNoFlags)
ZOLVA_REGISTER_TEST_CLASS(WillRenderRequester, "Test");

namespace
{
    // The renderer's event listeners, with the message count the counter had at each event.
    struct VisibilityEventLog
    {
        // Must point at a live counter before the callback is added, because RecordVisibilityEvent
        // dereferences it without a null check.
        VisibilityCounter* counter = nullptr;
        // Each pair is the event code, then the count of the matching message at that moment.
        std::vector<std::pair<int, int>> events;
    };
    void RecordVisibilityEvent(void* user, Object*, int code)
    {
        VisibilityEventLog& log = *static_cast<VisibilityEventLog*>(user);
        // An event that comes before its message records the count without that message, so the
        // first visible event gives 0; one that comes after gives 1. Every code other than the
        // visible one is paired with the invisible count.
        log.events.push_back({code, code == kObjectEventBecameVisible ? log.counter->visible : log.counter->invisible});
    }

    // Net references per anchor, cleared in SetUp. Reading through operator[] inserts a zero
    // entry, so an anchor that was never counted compares as 0.
    std::map<InstanceID, int> g_AnchorReferences;
    // Sums the signed deltas, so a reference taken twice shows as 2 and an unbalanced release as a
    // negative number.
    void CountAnchorReference(InstanceID anchor, int delta) { g_AnchorReferences[anchor] += delta; }

    // The fixture does not reset this, so a test that uses it must set it to zero before making
    // sheets.
    int g_SheetsDestroyed = 0;
    class CountedSheet : public ShaderPropertySheet
    {
    public:
        explicit CountedSheet(MemLabelId label) : ShaderPropertySheet(label) {}
        // The destructor is the evidence that the last reference to a sheet is gone, not merely
        // that a slot was emptied.
        ~CountedSheet() override { ++g_SheetsDestroyed; }
    };

    // The job contract's box: centre through the matrix, extents through |3x3|.
    AABB ExpectedWorldBox(const AABB& local, const Matrix4x4f& m)
    {
        Vector3f c, e;
        // The pointer arrays let the loop below address x, y and z by row number.
        float* cc[3] = { &c.x, &c.y, &c.z };
        float* ee[3] = { &e.x, &e.y, &e.z };
        const float lc[3] = { local.m_Center.x, local.m_Center.y, local.m_Center.z };
        const float le[3] = { local.m_Extent.x, local.m_Extent.y, local.m_Extent.z };
        for (int r = 0; r < 3; ++r)
        {
            *cc[r] = m.Get(r, 3);
            *ee[r] = 0.0f;
            // The centre keeps the matrix signs, while the extents add absolute values, since a
            // rotated box reaches equally far both ways. A row (1.414, 0, 0.707) with extents
            // (0.5, 1, 2) gives 0.707 + 1.414 = 2.121.
            for (int k = 0; k < 3; ++k)
            {
                *cc[r] += m.Get(r, k) * lc[k];
                *ee[r] += std::fabs(m.Get(r, k)) * le[k];
            }
        }
        return AABB(c, e);
    }

    void ExpectBoxNear(const AABB& expected, const AABB& actual)
    {
        // Compares with an absolute tolerance per component, for boxes computed along two routes
        // whose rounding can differ. Tests that expect a stored box to be moved or left untouched
        // use exact equality instead.
        EXPECT_NEAR(expected.m_Center.x, actual.m_Center.x, 1e-4f);
        EXPECT_NEAR(expected.m_Center.y, actual.m_Center.y, 1e-4f);
        EXPECT_NEAR(expected.m_Center.z, actual.m_Center.z, 1e-4f);
        EXPECT_NEAR(expected.m_Extent.x, actual.m_Extent.x, 1e-4f);
        EXPECT_NEAR(expected.m_Extent.y, actual.m_Extent.y, 1e-4f);
        EXPECT_NEAR(expected.m_Extent.z, actual.m_Extent.z, 1e-4f);
    }

    class RendererSceneTest : public ::testing::Test
    {
    protected:
        // Runs once, before the first test. The classes, object layer and job system it sets up
        // stay in place for the whole suite.
        static void SetUpTestSuite()
        {
            RunStaticInitCreate();
            RegisterAllClasses();
            ObjectLayerInitializeNoGraphics();
            ObjectLayerInitializeGraphics();
            // The job system is process-wide and may already exist, so it is created only when
            // absent.
            if (!IsJobSystemCreated())
                CreateJobSystem();
        }
        static void TearDownTestSuite()
        {
            // Frees the hidden identity transform the first registration made.
            Renderer::CleanupClass();
            // Runs after the last TearDown, and proves that the cleanup also resets the pointer
            // rather than leaving it to a destroyed transform.
            EXPECT_EQ(nullptr, Renderer::GetInternalIdentityTransform());
        }
        void SetUp() override
        {
            g_AnchorReferences.clear();
            Renderer::SetProbeAnchorReferenceFunction(&CountAnchorReference);
            // Several tests expect handles counted from 0, which holds only in an empty scene. A
            // fatal failure in SetUp keeps the test body from running on leftover nodes.
            ASSERT_EQ(0u, Scene().GetNodeCount()) << "a previous test left nodes behind";
        }
        void TearDown() override
        {
            // A test that stops at a failed ASSERT can leave the scene locked, and removals made
            // under the lock would only be queued. The loop also covers a lock taken more than
            // once.
            while (Scene().IsLocked())
                Scene().SetLocked(false);
            // Goes from the newest object to the oldest. The test happens before the decrement, so
            // a size of 3 visits 2, 1, 0 and an empty list visits nothing. Looking up by ID skips
            // objects that are already gone.
            for (size_t i = m_Objects.size(); i-- > 0;)
                if (Object* o = Object::IDToPointer(m_Objects[i]))
                    DestroyObjectHighLevel(o);
            m_Objects.clear();
            // Applies whatever is still queued, so that the next SetUp finds no nodes. The anchor
            // function is reset only afterwards, so references dropped here still go through the
            // counter.
            Scene().ProcessPending();
            Renderer::SetProbeAnchorReferenceFunction(nullptr);
        }

        static RendererScene& Scene() { return GetRendererScene(); }

        // The transform is attached before activation, so an active object has one by the time a
        // renderer is added. Only the game object's ID is recorded for TearDown, not those of its
        // components.
        GameObject& MakeObject(bool active = true)
        {
            GameObject* go = CreateObjectFromCode<GameObject>();
            go->SetName("Node");
            m_Objects.push_back(go->GetInstanceID());
            go->AddComponentInternal(CreateObjectFromCode<Transform>());
            if (active)
                go->Activate();
            return *go;
        }
        // Attaches to the object as it stands: a MeshRenderer added to an active object is
        // registered by the time this returns, while on an inactive one it waits for the
        // activation.
        template<class T>
        T& Add(GameObject& go)
        {
            T* component = CreateObjectFromCode<T>();
            go.AddComponentInternal(component);
            return *component;
        }
        // Each call makes a separate game object, so renderers made this way share neither a
        // transform nor an activity state.
        MeshRenderer& MakeRenderer(bool active = true) { return Add<MeshRenderer>(MakeObject(active)); }
        template<class T>
        T& MakeAsset()
        {
            T* asset = CreateObjectFromCode<T>();
            // An asset belongs to no game object, so its own ID has to be recorded for TearDown.
            m_Objects.push_back(asset->GetInstanceID());
            return *asset;
        }

        // IDs instead of pointers, because an object may be destroyed before TearDown reaches it
        // and a stale pointer could not be detected.
        std::vector<InstanceID> m_Objects;
    };
}

TEST_F(RendererSceneTest, ANewRendererHasTheDefaultFlagsKeysAndLightmapFields)
{
    // On an inactive game object the renderer stays out of the scene, so its fields are seen
    // before a registration can change them, and its scene handle is still -1.
    MeshRenderer& r = MakeRenderer(false);
    const RendererData& d = r.GetRendererData();
    EXPECT_EQ((uint32_t)MeshRenderer::kRendererType, r.GetRendererType());
    EXPECT_EQ(1, r.GetCastShadows());
    EXPECT_TRUE(r.GetReceiveShadows());
    EXPECT_EQ(1, r.GetMotionVectors());
    EXPECT_FALSE(r.IsVisibleFlagSet());
    EXPECT_EQ(1, r.GetReflectionProbeUsage());
    EXPECT_EQ(1, r.GetLightProbeUsage());
    EXPECT_TRUE(r.GetDynamicOccludee());
    // Bit by bit: type 1, cast 1 (bit 6), receive (8), motion vectors 1 (10), reflection probes 1
    // (13), light probes 1 (15), dynamic occludee (18).
    const uint32_t expected = 1u | (1u << 6) | (1u << 8) | (1u << 10) | (1u << 13) | (1u << 15) | (1u << 18);
    // The sum is 0x4A541. Comparing the whole word also catches a stray bit outside the fields
    // that have getters.
    EXPECT_EQ(expected, d.m_Flags);
    EXPECT_EQ(0xFFFFu, d.m_LightmapIndex);
    EXPECT_EQ(0xFFFFu, d.m_LightmapIndexDynamic);
    EXPECT_EQ(Vector4f(1, 1, 0, 0), d.m_LightmapST);
    EXPECT_EQ(Vector4f(1, 1, 0, 0), d.m_LightmapSTDynamic);
    EXPECT_EQ(0xFFFFFFFFu, d.m_RenderingLayerMask);
    // Layer 0 and order 0 are each stored with an offset of 0x8000, which gives 0x8000 in both
    // halves.
    EXPECT_EQ(0x80008000u, d.m_SortingKey);
    // The upper 20 bits are all ones, the same 0xFFFFF that GetSortingGroupIndex gives for a
    // renderer without a group; the lower 12 bits are zero.
    EXPECT_EQ(0xFFFFF000u, d.m_SortingGroup);
    EXPECT_EQ(-1, r.GetSceneHandle());
    EXPECT_EQ(-1, r.GetLightProbeTetrahedronHint());
    EXPECT_EQ(-1, r.GetStreamingIndex());

    // Setting one packed field leaves the others.
    r.SetCastShadows(3);
    r.SetLightProbeUsage(2);
    // The value 3 fills bits 6 and 7, right below the receive-shadows bit 8, and 2 clears bit 15
    // and sets bit 16, above the reflection-probe field. A write one bit too wide or shifted
    // wrongly would show in the neighbours checked next.
    EXPECT_EQ(3, r.GetCastShadows());
    EXPECT_EQ(2, r.GetLightProbeUsage());
    EXPECT_EQ(1, r.GetReflectionProbeUsage());
    EXPECT_TRUE(r.GetReceiveShadows());
    EXPECT_EQ(1u, r.GetRendererType());
}

TEST_F(RendererSceneTest, SortingKeysOrderByLayerThenOrder)
{
    // The keys are written out as literals, so the table and the rule in the loop check each other
    // before the renderer is compared with either.
    struct Case { int16_t layer, order; uint32_t key; };
    const Case cases[] = {
        { 0, 0, 0x80008000u },
        { -1, 5, 0x7FFF8005u },
        { 1, -32768, 0x80010000u },
        { 32767, 32767, 0xFFFFFFFFu },
        { -32768, -32768, 0x00000000u },
    };
    MeshRenderer& r = MakeRenderer(false);
    for (const Case& c : cases)
    {
        // Layer and order are set separately, and each case leaves its values for the next one, so
        // each setter must replace its own half and keep the other.
        r.SetSortingLayerValue(c.layer);
        r.SetSortingOrder(c.order);
        // The key's halves from the rule: layer XOR 0x8000, order + 0x8000, both 16-bit.
        const uint32_t rule = ((uint32_t)((uint16_t)c.layer ^ 0x8000u) << 16) | (uint16_t)(c.order + 0x8000);
        // For layer -1 and order 5: 0xFFFF XOR 0x8000 is 0x7FFF, and 5 + 0x8000 is 0x8005, so the
        // key is 0x7FFF8005. Flipping the sign bit makes an unsigned compare follow the signed
        // order.
        EXPECT_EQ(rule, c.key);
        EXPECT_EQ(c.key, r.GetRendererData().m_SortingKey) << c.layer << "/" << c.order;
    }
    // The highest order in layer -1 gives 0x7FFFFFFF and the lowest in layer 0 gives 0x80000000,
    // so no order value can lift a renderer past the next layer.
    EXPECT_LT(BaseRenderer::ComputeSortingWordLow(-1, 32767), BaseRenderer::ComputeSortingWordLow(0, -32768));
    EXPECT_EQ(0xFFFFF000u, r.GetRendererData().m_SortingGroup) << "the key leaves the group field";
}

TEST_F(RendererSceneTest, RegistrationFollowsTheTwoSwitchesAndTheGameObjectsActivity)
{
    GameObject& go = MakeObject();
    // Set before the renderer exists, so the node must pick the layer up at registration and not
    // through a later change message.
    go.SetLayer(5);
    MeshRenderer& r = Add<MeshRenderer>(go);
    ASSERT_TRUE(r.IsInScene());
    ASSERT_EQ(1u, Scene().GetNodeCount());
    // This reference points into the scene's node array, so it is read only before the first
    // removal below.
    const SceneNode& node = Scene().GetNodes()[r.GetSceneHandle()];
    EXPECT_EQ(static_cast<BaseRenderer*>(&r), node.m_Renderer);
    EXPECT_EQ(5, node.m_Layer);
    EXPECT_EQ(-1, node.m_StaticObjectIndex);
    EXPECT_EQ(1u, (node.m_Flags & SceneNode::kFlagShadowCastingMask) >> SceneNode::kFlagShadowCastingShift);
    EXPECT_NE(0u, node.m_RendererFlags & kSceneNodeDynamicOccludee);
    EXPECT_EQ(go.GetSceneCullingMask(), node.m_SceneCullingMask);
    EXPECT_EQ(0u, node.GetLODGroupIndex()) << "no LOD group";
    EXPECT_EQ(0u, node.m_LODIndexMask) << "no LOD group";

    // Each switch is turned off while the other stays on, which shows that either one alone takes
    // the node out, and that turning it back on is enough to restore it.
    r.SetEnabled(false);
    EXPECT_FALSE(r.IsInScene());
    EXPECT_EQ(0u, Scene().GetNodeCount());
    r.SetEnabled(true);
    EXPECT_TRUE(r.IsInScene());
    r.SetAllowedInScene(false);
    EXPECT_FALSE(r.IsInScene());
    EXPECT_EQ(0u, Scene().GetNodeCount());
    r.SetAllowedInScene(true);
    EXPECT_TRUE(r.IsInScene());
    // Both switches are still on here, so the game object's activity is the only cause of the
    // removal.
    go.Deactivate(0);
    EXPECT_FALSE(r.IsInScene());
    EXPECT_EQ(0u, Scene().GetNodeCount());

    // An inactive game object's renderer is never registered, whatever its switches.
    MeshRenderer& hidden = MakeRenderer(false);
    hidden.SetEnabled(true);
    hidden.SetAllowedInScene(true);
    EXPECT_FALSE(hidden.IsInScene());
    EXPECT_EQ(0u, Scene().GetNodeCount());
}

TEST_F(RendererSceneTest, LayerAndShadowChangesReachTheNode)
{
    GameObject& go = MakeObject();
    MeshRenderer& r = Add<MeshRenderer>(go);
    go.SetLayer(9);
    // The layer reaches the node through this message, which the test sends itself after SetLayer.
    go.SendMessage(kOnLayersChanged);
    EXPECT_EQ(9, Scene().GetNode(r.GetSceneHandle()).m_Layer);
    r.SetCastShadows(3);
    r.SetDynamicOccludee(false);
    r.RefreshSceneRegistration();
    // The node is fetched again through the current handle for every check, so the result holds
    // even if the refresh gave the renderer a different slot.
    EXPECT_EQ(3u, (Scene().GetNode(r.GetSceneHandle()).m_Flags & SceneNode::kFlagShadowCastingMask) >> SceneNode::kFlagShadowCastingShift);
    EXPECT_EQ(0u, Scene().GetNode(r.GetSceneHandle()).m_RendererFlags & kSceneNodeDynamicOccludee);
}

TEST_F(RendererSceneTest, TheFirstAndLastRendererOfAGameObjectSwitchItsParentInterest)
{
    // The value -1 stands for no system and must be ruled out before the cast to an index.
    ASSERT_NE(-1, Renderer::GetParentHierarchySystem());
    const TransformHierarchyChangeDispatch::SystemIndex system = (TransformHierarchyChangeDispatch::SystemIndex)Renderer::GetParentHierarchySystem();
    GameObject& go = MakeObject();
    Transform& t = *go.QueryComponent<Transform>();
    EXPECT_FALSE(GetTransformHierarchyChangeDispatch().IsSystemInterested(t.GetTransformAccess(), system));
    MeshRenderer& a = Add<MeshRenderer>(go);
    MeshRenderer& b = Add<MeshRenderer>(go);
    ASSERT_TRUE(a.IsInScene());
    ASSERT_TRUE(b.IsInScene());
    // The count is kept per game object ID. Going from 0 to 1 switches the interest on, 2 to 1
    // must leave it alone, and 1 to 0 switches it off.
    EXPECT_EQ(2, Renderer::GetGameObjectRendererCount(go.GetInstanceID()));
    EXPECT_TRUE(GetTransformHierarchyChangeDispatch().IsSystemInterested(t.GetTransformAccess(), system));
    a.SetEnabled(false);
    EXPECT_EQ(1, Renderer::GetGameObjectRendererCount(go.GetInstanceID()));
    EXPECT_TRUE(GetTransformHierarchyChangeDispatch().IsSystemInterested(t.GetTransformAccess(), system));
    b.SetEnabled(false);
    EXPECT_EQ(0, Renderer::GetGameObjectRendererCount(go.GetInstanceID()));
    EXPECT_FALSE(GetTransformHierarchyChangeDispatch().IsSystemInterested(t.GetTransformAccess(), system));

    // While interested, a re-parent takes the renderer out of its sorting group.
    b.SetEnabled(true);
    // Only b is registered now. Its group index 7 must be replaced by the re-parent, whereas a was
    // never given a group and keeps the default 0xFFFFF.
    b.SetSortingGroupIndex(7, 0);
    b.SetSortingGroupOrder(3, 0);
    Transform& parent = *MakeObject().QueryComponent<Transform>();
    t.SetParent(&parent, true);
    EXPECT_EQ((uint32_t)BaseRenderer::kNoSortingGroup, b.GetSortingGroupIndex(0));
    EXPECT_EQ(0xFFFFFu, a.GetSortingGroupIndex(0));
    // TearDown destroys the newer parent first, so the child is detached to let the two objects be
    // destroyed independently.
    t.SetParent(nullptr, true);
}

TEST_F(RendererSceneTest, RemovalSwapsTheLastNodeIntoTheFreedSlot)
{
    MeshRenderer* r[5];
    for (int i = 0; i < 5; ++i)
    {
        r[i] = &MakeRenderer();
        // An empty scene hands out handles in creation order, which lets the loop index double as
        // the handle when the arrays are filled.
        ASSERT_EQ(i, r[i]->GetSceneHandle());
        // Each node gets a different centre, and only the last one a visibility bit, so the data
        // found in slot 3 later can be traced back to node 4.
        Scene().GetBoundingBoxes()[i] = AABB(Vector3f((float)i, 0, 0), Vector3f(1, 1, 1));
        Scene().GetVisibilityBytes()[i] = (uint8_t)(i == 4 ? kSceneVisiblePreviousFrame : 0);
    }
    // Removing handle 3 of five moves node 4 into slot 3 and shortens the arrays to four. Renderer
    // 4 must learn its new handle, and slots 0 to 2 must not move.
    r[3]->SetEnabled(false);
    ASSERT_EQ(4u, Scene().GetNodeCount());
    EXPECT_EQ(-1, r[3]->GetSceneHandle());
    EXPECT_EQ(3, r[4]->GetSceneHandle());
    EXPECT_EQ(static_cast<BaseRenderer*>(r[4]), Scene().GetNodes()[3].m_Renderer);
    EXPECT_EQ(AABB(Vector3f(4, 0, 0), Vector3f(1, 1, 1)), Scene().GetBoundingBoxes()[3]) << "the box moves with its node";
    EXPECT_EQ(kSceneVisiblePreviousFrame, Scene().GetVisibilityBytes()[3]) << "so does the visibility byte";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(i, r[i]->GetSceneHandle());
    // The bit was set by hand, without a visibility call, so it is cleared before TearDown removes
    // the node.
    Scene().GetVisibilityBytes()[3] = 0;
}

TEST_F(RendererSceneTest, RemovalsWhileLockedAreAppliedFromTheHighestHandleDown)
{
    MeshRenderer* r[5];
    for (int i = 0; i < 5; ++i)
        r[i] = &MakeRenderer();
    // While the lock is held, handles must stay valid for whoever is walking the arrays, so a
    // disable may only flag the node and queue its removal.
    Scene().SetLocked(true);
    r[1]->SetEnabled(false);
    r[3]->SetEnabled(false);
    EXPECT_EQ(5u, Scene().GetNodeCount()) << "nothing moves during a cull";
    EXPECT_NE(0u, Scene().GetNodes()[1].m_Flags & SceneNode::kFlagRemovalPending);
    EXPECT_NE(0u, Scene().GetNodes()[3].m_Flags & SceneNode::kFlagRemovalPending);
    EXPECT_EQ(2u, Scene().GetPendingRemovals().size());
    Scene().SetLocked(false);
    // Each removal pulls the last node into the gap. With the highest handle first, the moved node
    // is never one still waiting, so the queued lower handles stay right. Here r[4] goes to slot
    // 3, then to slot 1, leaving r[0], r[4], r[2].
    Scene().ProcessPending();
    ASSERT_EQ(3u, Scene().GetNodeCount());
    for (MeshRenderer* m : { r[0], r[2], r[4] })
    {
        // Checked fatally because the next line uses the handle as an index. The slots themselves
        // are not compared; only handle and node must agree.
        ASSERT_NE(-1, m->GetSceneHandle());
        EXPECT_EQ(static_cast<BaseRenderer*>(m), Scene().GetNodes()[m->GetSceneHandle()].m_Renderer);
    }
    EXPECT_EQ(-1, r[1]->GetSceneHandle());
    EXPECT_EQ(-1, r[3]->GetSceneHandle());
    EXPECT_TRUE(Scene().GetPendingRemovals().empty());
}

TEST_F(RendererSceneTest, EnablingDuringALockWaitsInThePendingList)
{
    MeshRenderer& r = MakeRenderer();
    // Removed before the lock is taken, so no old node remains and the later add has nothing to
    // wait for. That is why processFirst is true here.
    r.SetEnabled(false);
    Scene().SetLocked(true);
    r.SetEnabled(true);
    EXPECT_EQ(-1, r.GetSceneHandle());
    EXPECT_EQ(0u, Scene().GetNodeCount());
    ASSERT_EQ(1u, Scene().GetPendingAdds().size());
    EXPECT_TRUE(Scene().GetPendingAdds()[0].processFirst);
    Scene().ProcessPending(); // still locked: everything keeps waiting
    EXPECT_EQ(0u, Scene().GetNodeCount());
    EXPECT_EQ(1u, Scene().GetPendingAdds().size());
    Scene().SetLocked(false);
    Scene().ProcessPending();
    EXPECT_EQ(0, r.GetSceneHandle());
    EXPECT_EQ(1u, Scene().GetNodeCount());
    EXPECT_TRUE(Scene().GetPendingAdds().empty());

    // A deactivation while pending only drops the pending entry.
    r.SetEnabled(false);
    Scene().SetLocked(true);
    r.SetEnabled(true);
    // The renderer has no node yet, so taking it out must cancel the queued add; otherwise
    // unlocking would register a renderer that had been removed.
    r.RemoveFromScene();
    Scene().SetLocked(false);
    Scene().ProcessPending();
    EXPECT_EQ(-1, r.GetSceneHandle());
    EXPECT_EQ(0u, Scene().GetNodeCount());
}

TEST_F(RendererSceneTest, DisabledAndReenabledDuringALockEndsUpRegisteredOnce)
{
    MeshRenderer& other = MakeRenderer();
    MeshRenderer& r = MakeRenderer();
    ASSERT_EQ(1, r.GetSceneHandle());
    Scene().SetLocked(true);
    r.SetEnabled(false);
    // The old node is still in place, flagged for removal, so the renderer now waits in both
    // lists. Adding it first would give it two nodes, and the removal could then hit the wrong
    // handle.
    r.SetEnabled(true);
    ASSERT_EQ(1u, Scene().GetPendingAdds().size());
    EXPECT_FALSE(Scene().GetPendingAdds()[0].processFirst) << "added only after its old node is gone";
    Scene().SetLocked(false);
    Scene().ProcessPending();
    ASSERT_EQ(2u, Scene().GetNodeCount());
    // The nodes are counted by owner, since a total of 2 alone would not rule out two nodes for r
    // and none for the other renderer.
    int nodesOfR = 0;
    for (size_t i = 0; i < Scene().GetNodeCount(); ++i)
        nodesOfR += Scene().GetNodes()[i].m_Renderer == static_cast<BaseRenderer*>(&r) ? 1 : 0;
    EXPECT_EQ(1, nodesOfR);
    EXPECT_EQ(static_cast<BaseRenderer*>(&r), Scene().GetNodes()[r.GetSceneHandle()].m_Renderer);
    EXPECT_EQ(static_cast<BaseRenderer*>(&other), Scene().GetNodes()[other.GetSceneHandle()].m_Renderer);
}

TEST_F(RendererSceneTest, AnOutOfRangeHandleIsRefusedWithAnError)
{
    // With one node the only valid handle is 0. The loop tries one below the range, the first one
    // past the end and one far beyond it.
    MakeRenderer();
    for (int handle : { -1, 1, 1000 })
    {
        // A new capture for every handle makes the expected single error count for that handle
        // alone.
        LogCapture log;
        log.Expect(kLogTypeError, "Invalid SceneHandle").Times(1);
        EXPECT_EQ(nullptr, Scene().RemoveRenderer(handle));
        EXPECT_TRUE(log.Verify()) << handle;
        EXPECT_EQ(1u, Scene().GetNodeCount());
    }
}

TEST_F(RendererSceneTest, EnteredAndLeftViewAreSentOncePerVisibilitySpan)
{
    GameObject& go = MakeObject();
    VisibilityCounter& counter = Add<VisibilityCounter>(go);
    MeshRenderer& r = Add<MeshRenderer>(go);
    MeshRenderer& unseen = MakeRenderer();
    // Taken once and reused for every frame, which works because no node is added or removed until
    // the renderer is disabled at the end.
    const int seenByCull[] = { r.GetSceneHandle() };
    // The callback holds a pointer to this local, so it is removed again before the test ends.
    VisibilityEventLog events;
    events.counter = &counter;
    EventManager::AddCallback(r, &RecordVisibilityEvent, &events);

    // Frame 1: two cameras see it.
    Scene().NotifyEnteredView(seenByCull, 1);
    Scene().NotifyEnteredView(seenByCull, 1);
    // The second call in the same frame adds nothing: the message marks the start of a visible
    // span, not each camera.
    EXPECT_EQ(1, counter.visible);
    EXPECT_TRUE(r.IsVisibleFlagSet());
    Scene().EndFrameVisibility();
    // Frame 2: seen again, no new call.
    Scene().NotifyEnteredView(seenByCull, 1);
    // The frame end in between kept the renderer visible, because it had been seen in the frame
    // that was closing.
    EXPECT_EQ(1, counter.visible);
    EXPECT_EQ(0, counter.invisible);
    Scene().EndFrameVisibility();
    // Frame 3: nobody sees it.
    Scene().EndFrameVisibility();
    // The previous call closed a frame in which nothing reported the renderer, and that is what
    // sends the invisible message. A renderer thus hears of it one frame end after it was last
    // seen.
    EXPECT_EQ(1, counter.visible);
    EXPECT_EQ(1, counter.invisible);
    EXPECT_FALSE(r.IsVisibleFlagSet());
    EXPECT_FALSE(unseen.IsVisibleFlagSet());
    // Frame 4: nothing more.
    Scene().EndFrameVisibility();
    EXPECT_EQ(1, counter.invisible);
    // Listeners hear "visible" before the game object's message and "invisible" after it.
    const std::vector<std::pair<int, int>> expectedEvents = {{kObjectEventBecameVisible, 0}, {kObjectEventBecameInvisible, 1}};
    EXPECT_EQ(expectedEvents, events.events);
    EventManager::RemoveCallback(r, &RecordVisibilityEvent, &events);

    // A visible renderer that is disabled is told on its way out.
    Scene().NotifyEnteredView(seenByCull, 1);
    EXPECT_EQ(2, counter.visible);
    // The node is about to go, so no later frame end could report it. The message therefore has to
    // come from the removal itself, without EndFrameVisibility.
    r.SetEnabled(false);
    EXPECT_EQ(2, counter.invisible);
    EXPECT_FALSE(r.IsVisibleFlagSet());
}

TEST_F(RendererSceneTest, RegistrationsWaitingForTheLockAreAppliedAtTheEndOfTheFrame)
{
    // Culls and visibility calls hold the lock: a renderer enabled meanwhile waits for the frame end.
    MeshRenderer& r = MakeRenderer();
    MeshRenderer& late = MakeRenderer();
    late.SetEnabled(false);
    Scene().SetLocked(true);
    EXPECT_EQ(1, (int)Scene().GetIntermediateRenderers().GetPreventAddCount()) << "the lock holds the intermediate list too";
    late.SetEnabled(true);
    EXPECT_EQ(-1, late.GetSceneHandle());
    Scene().SetLocked(false);
    EXPECT_EQ(0, (int)Scene().GetIntermediateRenderers().GetPreventAddCount());
    // Releasing the lock applies nothing by itself; the queued add stays queued until something
    // processes the list.
    EXPECT_EQ(-1, late.GetSceneHandle());
    Scene().EndFrameVisibility(); // processes the pending list after unlocking
    EXPECT_NE(-1, late.GetSceneHandle());
    EXPECT_NE(-1, r.GetSceneHandle());
}

// ---- the per-type transform update ----

TEST_F(RendererSceneTest, BoundsFollowTheTransformThroughTheChangeDispatch)
{
    RendererUpdateManager& updates = GetRendererUpdateManager();
    ASSERT_TRUE(updates.GetTypeEntry(MeshRenderer::kRendererType).registered);
    GameObject& go = MakeObject();
    Transform& t = *go.QueryComponent<Transform>();
    MeshRenderer& r = Add<MeshRenderer>(go);
    const AABB local(Vector3f(1, 2, 3), Vector3f(0.5f, 1, 2));
    r.SetLocalAABB(local);
    // Changing the local box is enough to make the renderer count as out of date, even though its
    // transform has not moved.
    EXPECT_FALSE(updates.IsRendererTransformCurrent(r));
    updates.UpdateAll(Scene());
    EXPECT_TRUE(updates.IsRendererTransformCurrent(r));
    // The transform is still at its defaults, so the world box equals the local one.
    ExpectBoxNear(local, r.GetRendererData().m_WorldAABB);
    EXPECT_EQ(r.GetRendererData().m_WorldMatrix, r.GetRendererData().m_PreviousWorldMatrix) << "no motion on the first update";

    t.SetPosition(Vector3f(10, 0, -4));
    t.SetLocalScale(Vector3f(2, 3, 1));
    // A quaternion holds the half angle: 0.38268343 is the sine and 0.92387953 the cosine of 22.5
    // degrees.
    t.SetLocalRotation(Quaternionf(0.0f, 0.38268343f, 0.0f, 0.92387953f)); // 45 degrees about y
    EXPECT_FALSE(updates.IsRendererTransformCurrent(r));
    updates.UpdateAll(Scene());
    EXPECT_TRUE(updates.IsRendererTransformCurrent(r));
    const Matrix4x4f world = t.GetLocalToWorldMatrix();
    // With scale (2, 3, 1) and this rotation, the extents (0.5, 1, 2) become about 2.121, 3 and
    // 2.121. The rotation mixes x and z, so an update that dropped the absolute values or the
    // rotation would miss the box.
    const AABB expected = ExpectedWorldBox(local, world);
    ExpectBoxNear(expected, r.GetRendererData().m_WorldAABB);
    ExpectBoxNear(expected, Scene().GetBoundingBoxes()[r.GetSceneHandle()]);
    EXPECT_EQ(world, r.GetRendererData().m_WorldMatrix);
    // Masked before comparing, because the type may carry other bits as well. The three scale
    // factors differ, so this bit must be set.
    EXPECT_EQ((int)kNonUniformScaleTransform, r.GetRendererData().m_TransformType & kNonUniformScaleTransform);

    // An idle second pass writes nothing.
    r.GetRendererData().m_WorldAABB = AABB(Vector3f(-7, -7, -7), Vector3f(0, 0, 0));
    // The planted box would be overwritten by any recalculation, so finding it unchanged proves
    // that a renderer without changes is skipped.
    updates.UpdateAll(Scene());
    EXPECT_EQ(AABB(Vector3f(-7, -7, -7), Vector3f(0, 0, 0)), r.GetRendererData().m_WorldAABB);

    // A material-count change marks the renderer changed.
    r.SetMaterialCount(2);
    EXPECT_FALSE(updates.IsRendererTransformCurrent(r));
    updates.UpdateAll(Scene());
    // The planted box is gone and the real one is back, so the pass recalculated the bounds
    // although the transform stayed the same.
    ExpectBoxNear(expected, r.GetRendererData().m_WorldAABB);
}

TEST_F(RendererSceneTest, PreviousMatricesFollowTheMotionVectorFrameCounter)
{
    RendererUpdateManager& updates = GetRendererUpdateManager();
    GameObject& go = MakeObject();
    Transform& t = *go.QueryComponent<Transform>();
    MeshRenderer& r = Add<MeshRenderer>(go);
    updates.UpdateAll(Scene());
    // Copied by value, since the next update overwrites the renderer's matrix and this one is
    // needed as the expected previous matrix.
    const Matrix4x4f first = r.GetRendererData().m_WorldMatrix;

    // Frame n: some camera needs motion vectors, the renderer moves.
    updates.AdvanceFrameCounter();
    t.SetPosition(Vector3f(1, 0, 0));
    // The counter advances before the update, which tells the update that the stored matrix
    // belongs to an earlier frame and should become the previous one.
    updates.UpdateAll(Scene());
    EXPECT_EQ(first, r.GetRendererData().m_PreviousWorldMatrix);
    EXPECT_EQ(t.GetLocalToWorldMatrix(), r.GetRendererData().m_WorldMatrix);
    EXPECT_EQ(updates.GetFrameCounter(), r.GetLastTransformUpdateFrame());

    // Frame n+1: it stands still; the first update copies the matrix over the previous one.
    updates.AdvanceFrameCounter();
    updates.UpdateAll(Scene());
    // The transform did not change in this frame, yet the previous matrix still had to be
    // rewritten. Left alone, it would keep the old position and the resting renderer would appear
    // to move.
    EXPECT_EQ(r.GetRendererData().m_WorldMatrix, r.GetRendererData().m_PreviousWorldMatrix);
    EXPECT_EQ(updates.GetFrameCounter(), updates.GetLastProcessedFrame());
}

TEST_F(RendererSceneTest, BoundsOfAnUnregisteredRendererLeaveTheSceneBoxesAlone)
{
    MeshRenderer& registered = MakeRenderer();
    GetRendererUpdateManager().UpdateAll(Scene());
    // A copy and not a reference, so that a later write to the scene's array cannot change both
    // sides of the comparison.
    const AABB before = Scene().GetBoundingBoxes()[0];
    GameObject& go = MakeObject();
    go.QueryComponent<Transform>()->SetPosition(Vector3f(0, 5, 0));
    MeshRenderer& r = Add<MeshRenderer>(go);
    // Without a node the handle is -1, which is no valid index into the boxes, so an update of
    // this renderer must skip the scene arrays.
    r.SetEnabled(false);
    r.SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    ASSERT_FALSE(r.IsInScene());
    // Brings the renderer's own data up to date on request, with no UpdateAll since the transform
    // was moved.
    const RendererData& data = r.GetTransformInfo();
    ExpectBoxNear(AABB(Vector3f(0, 5, 0), Vector3f(1, 1, 1)), data.m_WorldAABB);
    EXPECT_EQ(1u, Scene().GetNodeCount());
    EXPECT_EQ(before, Scene().GetBoundingBoxes()[0]);
    EXPECT_EQ(0, registered.GetSceneHandle());
}

TEST_F(RendererSceneTest, ANonFiniteTransformGivesTheInvalidBoxAndSparesTheOthers)
{
    RendererUpdateManager& updates = GetRendererUpdateManager();
    GameObject& bad = MakeObject();
    MeshRenderer& broken = Add<MeshRenderer>(bad);
    MeshRenderer& fine = MakeRenderer();
    broken.SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    fine.SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One NaN coordinate spreads through the matrix into the computed centre. The second renderer
    // goes through the same update and shows that the damage stays with its own node.
    bad.QueryComponent<Transform>()->SetLocalPosition(Vector3f(nan, 0, 0));
    updates.UpdateAll(Scene());
    const AABB& box = Scene().GetBoundingBoxes()[broken.GetSceneHandle()];
    EXPECT_FALSE(IsValidRendererBounds(box));
    EXPECT_EQ(GetInvalidRendererBounds(), box);
    EXPECT_TRUE(std::isfinite(box.m_Center.x) && std::isfinite(box.m_Center.y) && std::isfinite(box.m_Center.z))
        << "distances to the centre stay finite";
    EXPECT_TRUE(IsValidRendererBounds(Scene().GetBoundingBoxes()[fine.GetSceneHandle()]));
    // A plane test (n.c + d < -|n|.e means outside) rejects the invalid box for any plane.
    const Vector3f normals[] = { Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0.6f, 0, 0.8f) };
    for (const Vector3f& n : normals)
    {
        // The plane offset of 1000 puts an ordinary box near the origin far inside: for normal (1,
        // 0, 0), centre 0 and extent 1 the test reads 1000 < -1, which is false. The invalid box
        // has to fail it even so.
        const float distance = n.x * box.m_Center.x + n.y * box.m_Center.y + n.z * box.m_Center.z + 1000.0f;
        const float radius = std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y + std::fabs(n.z) * box.m_Extent.z;
        EXPECT_LT(distance, -radius);
    }
}

// ---- anchors and materials ----

TEST_F(RendererSceneTest, TheProbeAnchorIsCountedOnceWhateverRegistersTheRenderer)
{
    Transform& anchor = *MakeObject().QueryComponent<Transform>();
    Transform& other = *MakeObject().QueryComponent<Transform>();
    // A renderer loaded with an anchor and registered by its first load-awake: one reference.
    GameObject& go = MakeObject(false);
    MeshRenderer& r = Add<MeshRenderer>(go);
    // The anchor is set while the object is inactive. The activation then both wakes the renderer
    // and registers it, and if each of these took a reference the count would be 2.
    r.ReadProbeAnchor(anchor.GetInstanceID());
    go.Activate();
    ASSERT_TRUE(r.IsInScene());
    EXPECT_EQ(1, g_AnchorReferences[anchor.GetInstanceID()]);
    r.SetEnabled(false);
    EXPECT_EQ(0, g_AnchorReferences[anchor.GetInstanceID()]) << "unregistration drops the one reference";

    // A renderer registered before a reload moves its reference to the new anchor.
    r.SetEnabled(true);
    EXPECT_EQ(1, g_AnchorReferences[anchor.GetInstanceID()]);
    r.ReadProbeAnchor(other.GetInstanceID());
    // The renderer is already registered, so no new registration would count the new anchor. The
    // awake must release the old one and take the new one, and both counts are checked to catch
    // half a move.
    r.AwakeFromLoad(kAwakeFromLoadFromFile);
    EXPECT_EQ(0, g_AnchorReferences[anchor.GetInstanceID()]);
    EXPECT_EQ(1, g_AnchorReferences[other.GetInstanceID()]);
    r.SetEnabled(false);
    EXPECT_EQ(0, g_AnchorReferences[other.GetInstanceID()]);
}

TEST_F(RendererSceneTest, MaterialSlotsAreRangeChecked)
{
    Material& a = MakeAsset<Material>();
    MeshRenderer& r = MakeRenderer(false);
    // Two slots make 0 and 1 valid; the cases take the values on both sides of each limit.
    r.SetMaterialCount(2);
    struct Case { int index; bool stored; };
    const Case cases[] = { { -1, false }, { 0, true }, { 1, true }, { 2, false }, { 1000, false } };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.stored, r.SetMaterialSlot(c.index, a.GetInstanceID())) << c.index;
        // Reading a refused index gives the empty ID, so the getter checks its range as the setter
        // does.
        EXPECT_EQ(c.stored ? a.GetInstanceID() : kInstanceIDNone, r.GetMaterialID(c.index)) << c.index;
    }
    EXPECT_EQ(2, r.GetMaterialCount()) << "a refused slot does not grow the list";
}

TEST_F(RendererSceneTest, MaterialCountClampsTheStaticBatchAndReleasesSheetsBeyondIt)
{
    // The counter lasts for the whole process, so it starts from zero here.
    g_SheetsDestroyed = 0;
    MeshRenderer& r = MakeRenderer(false);
    r.SetMaterialCount(4);
    // The test keeps no reference to the sheets, so releasing a slot must destroy its sheet at
    // once.
    for (int i = 0; i < 4; ++i)
        r.SetMaterialProperties(i, NewSharedObject<CountedSheet>(kMemRenderer));
    // The qualified call names the Renderer version of the function explicitly, whatever
    // MeshRenderer declares under the same name.
    r.Renderer::SetStaticBatchInfo(0, 4);
    r.SetMaterialCount(1);
    // Going from 4 slots to 1 drops slots 1, 2 and 3, hence three sheets. The batch range of 4
    // submeshes is cut to 1 to match.
    EXPECT_EQ(3, g_SheetsDestroyed);
    EXPECT_EQ(1u, r.GetMaterialPropertiesCount());
    EXPECT_EQ(1u, r.GetStaticBatchInfo().subMeshCount);

    // A renderer that never had a sheet must keep an empty list; the resize may shorten that list
    // but not grow it to the material count.
    MeshRenderer& plain = MakeRenderer(false);
    plain.SetMaterialCount(3);
    plain.SetMaterialCount(1);
    EXPECT_EQ(0u, plain.GetMaterialPropertiesCount());
}

TEST_F(RendererSceneTest, AnInstanceMaterialReplacesTheSlotAndIsReusedAfterwards)
{
    Material& a = MakeAsset<Material>();
    a.SetName("Paint");
    MeshRenderer& r = MakeRenderer(false);
    r.SetMaterialCount(1);
    r.SetMaterialSlot(0, a.GetInstanceID());
    LogCapture log;
    Material* instance = r.GetOrCreateMaterialInstance(0);
    ASSERT_NE(nullptr, instance);
    // The copy is an object of its own, so it is recorded for TearDown like the assets the test
    // makes.
    m_Objects.push_back(instance->GetInstanceID());
    EXPECT_NE(&a, instance);
    EXPECT_STREQ("Paint (Instance)", instance->GetName());
    EXPECT_EQ(instance->GetInstanceID(), r.GetMaterialID(0));
    // Without this reuse, every access would make another copy, and changes made through an
    // earlier pointer would no longer reach the slot.
    EXPECT_EQ(instance, r.GetOrCreateMaterialInstance(0)) << "a material the renderer owns is returned as is";

    // An index beyond the count grows the list first.
    r.SetMaterialSlot(0, a.GetInstanceID());
    Material* grown = r.GetOrCreateMaterialInstance(2);
    // Both outcomes are accepted. With a default material, index 2 grows the list to 3 and the
    // copy lands there; without one the call returns null and the count must still be 1.
    if (grown != nullptr) // an empty slot copies the default material, when there is one
    {
        m_Objects.push_back(grown->GetInstanceID());
        EXPECT_EQ(3, r.GetMaterialCount());
        EXPECT_EQ(grown->GetInstanceID(), r.GetMaterialID(2));
    }
    else
        EXPECT_EQ(1, r.GetMaterialCount());
}

TEST_F(RendererSceneTest, ABoundsQueryUpdatesARegisteredRendererAndItsSceneBoxAtOnce)
{
    GameObject& go = MakeObject();
    MeshRenderer& r = Add<MeshRenderer>(go);
    const AABB local(Vector3f(0, 1, 0), Vector3f(1, 2, 3));
    r.SetLocalAABB(local);
    // Starts from an up-to-date state, so that the query below has to notice the move made after
    // this update.
    GetRendererUpdateManager().UpdateAll(Scene());
    Transform& t = *go.QueryComponent<Transform>();
    t.SetPosition(Vector3f(-3, 2, 8));
    t.SetLocalScale(Vector3f(2, 2, 2));
    // With uniform scale 2 and position (-3, 2, 8), the centre (0, 1, 0) goes to (-3, 4, 8) and
    // the extents (1, 2, 3) to (2, 4, 6).
    const AABB expected = ExpectedWorldBox(local, t.GetLocalToWorldMatrix());
    // Through the geometry code's query, before any UpdateAll.
    ExpectBoxNear(expected, GetRendererWorldBox(go));
    // The query must leave the renderer marked as current and the scene's copy of the box
    // refreshed, so culling and the caller see the same bounds.
    EXPECT_TRUE(GetRendererUpdateManager().IsRendererTransformCurrent(r));
    ExpectBoxNear(expected, Scene().GetBoundingBoxes()[r.GetSceneHandle()]);
    AABB out;
    RunRendererTypeTransformCallback(r, out);
    ExpectBoxNear(expected, out);
}

TEST_F(RendererSceneTest, ClearRemovesNodesWithoutRenderer)
{
    // Empty nodes are placed before and after the renderer's node, at 0, 2 and 3, so that clearing
    // has to move the one that stays.
    const int empty0 = Scene().AddNode(nullptr, 0);
    MeshRenderer& r = MakeRenderer();
    Scene().AddNode(nullptr, 2);
    const int empty2 = Scene().AddNode(nullptr, 3);
    ASSERT_EQ(0, empty0);
    ASSERT_EQ(1, r.GetSceneHandle());
    ASSERT_EQ(3, empty2);
    // A marker written by hand, to show that Clear also resets the index on a node that survives.
    Scene().GetNode(1).m_StaticObjectIndex = 17;
    Scene().Clear();
    ASSERT_EQ(1u, Scene().GetNodeCount());
    // The node moved from slot 1 to slot 0, so the renderer's handle had to be updated with it.
    EXPECT_EQ(0, r.GetSceneHandle());
    EXPECT_EQ(static_cast<BaseRenderer*>(&r), Scene().GetNodes()[0].m_Renderer);
    EXPECT_EQ(-1, Scene().GetNodes()[0].m_StaticObjectIndex);
}

TEST_F(RendererSceneTest, AStaticBatchWithoutRootIsDrawnInTheHiddenIdentityTransform)
{
    GameObject& go = MakeObject();
    Transform& own = *go.QueryComponent<Transform>();
    // A position away from the origin keeps the object's own matrix distinct from the identity
    // checked below.
    own.SetPosition(Vector3f(4, 5, 6));
    MeshRenderer& r = Add<MeshRenderer>(go);
    Transform* identity = Renderer::GetInternalIdentityTransform();
    ASSERT_NE(nullptr, identity) << "made by the first registration";
    ASSERT_NE(nullptr, identity->GetGameObject());
    EXPECT_STREQ("InternalIdentityTransform", identity->GetGameObject()->GetName());
    EXPECT_EQ(0x7D, identity->GetGameObject()->GetHideFlags());
    EXPECT_EQ(&own, r.GetRendererTransform());
    // A batch range without a root switches the renderer to the shared identity transform, so its
    // own position no longer takes part.
    r.Renderer::SetStaticBatchInfo(0, 1);
    EXPECT_EQ(identity, r.GetRendererTransform());
    EXPECT_EQ(Matrix4x4f(Matrix4x4f::kIdentity), r.GetRendererTransformMatrix());
    Transform& root = *MakeObject().QueryComponent<Transform>();
    root.SetPosition(Vector3f(1, 0, 0));
    // The root takes the place of the identity transform only while a batch range is set, as the
    // last check shows after clearing it.
    r.SetStaticBatchRoot(&root);
    EXPECT_EQ(&root, r.GetRendererTransform());
    EXPECT_EQ(root.GetLocalToWorldMatrix(), r.GetRendererTransformMatrix());
    r.ClearStaticBatchInfo();
    EXPECT_EQ(&own, r.GetRendererTransform()) << "without a range the root is not used";
}

TEST_F(RendererSceneTest, TheNodeAsksForWillRenderObjectWhileTheGameObjectSupportsIt)
{
    ASSERT_NE(0, kOnWillRenderObject.options & MessageIdentifier::kTracked);
    // The ID is used as a shift count in WillRenderRequester, so a negative one must stop the test
    // here.
    ASSERT_GE(kOnWillRenderObject.messageID, 0);
    GameObject& go = MakeObject();
    MeshRenderer& r = Add<MeshRenderer>(go);
    EXPECT_EQ(0u, Scene().GetNode(r.GetSceneHandle()).m_RendererFlags & kSceneNodeWillRenderObject);
    // The renderer already has a node, so the new component's support has to reach that node
    // without a fresh registration.
    Add<WillRenderRequester>(go);
    EXPECT_NE(0u, Scene().GetNode(r.GetSceneHandle()).m_RendererFlags & kSceneNodeWillRenderObject);
    // Registered again, the node is written from the game object's mask.
    r.SetEnabled(false);
    r.SetEnabled(true);
    EXPECT_NE(0u, Scene().GetNode(r.GetSceneHandle()).m_RendererFlags & kSceneNodeWillRenderObject);
}

TEST_F(RendererSceneTest, ThePlayerLoopStepsReachTheSceneAndTheUpdates)
{
    PlayerGraphicsServices& steps = GetPlayerGraphicsServices();
    // The steps are function pointers called directly below, so a null one ends the test instead
    // of crashing it.
    ASSERT_NE(nullptr, steps.notifyRenderersHidden);
    ASSERT_NE(nullptr, steps.updateAllRenderers);
    ASSERT_NE(nullptr, steps.clearIntermediateRenderers);
    GameObject& go = MakeObject();
    VisibilityCounter& counter = Add<VisibilityCounter>(go);
    MeshRenderer& r = Add<MeshRenderer>(go);
    r.SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    go.QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, 9));
    // Called through the loop step and not through the manager, so this checks that the step is
    // wired to the update of this scene.
    steps.updateAllRenderers();
    ExpectBoxNear(AABB(Vector3f(0, 0, 9), Vector3f(1, 1, 1)), Scene().GetBoundingBoxes()[r.GetSceneHandle()]);
    const int seen[] = { r.GetSceneHandle() };
    Scene().NotifyEnteredView(seen, 1);
    steps.notifyRenderersHidden(); // end of the frame it was seen in
    steps.notifyRenderersHidden(); // a frame nobody saw it
    // Two frame ends were needed: the first closes the frame that saw the renderer, and the second
    // finds it unseen and sends the message.
    EXPECT_EQ(1, counter.invisible);
    steps.clearIntermediateRenderers();
    EXPECT_EQ(0u, Scene().GetIntermediateRenderers().GetCount());
}
