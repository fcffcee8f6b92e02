// The probe manager's culling data, per-camera probe culling of oriented boxes, the per-node
// choice of two probes with their blend factor, and probe anchors. Expected values come from box
// overlaps worked out in each test. Runs in its own process: it installs the probe manager.

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbeAnchorManager.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbes.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Tests/CameraTestObjects.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestEnvironment.h"
#include "Runtime/Graphics/Tests/RendererIdentityTransformCleanup.h"
#include "Runtime/Math/Quaternion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// Sits outside the anonymous namespace, so it has external linkage and other translation units can
// link to it.
void EnsureObjectLayerForTests() { EnsureObjectLayerForMeshTests(); }

// The renderer test registers a renderer, which makes the hidden identity transform.
testing::Environment* const g_ProbeBlendIdentityCleanup = testing::AddGlobalTestEnvironment(new RendererIdentityTransformCleanup);

namespace
{
// A camera record of a probe: box, importance, a texture id standing for the probe, box
// projection, manager index.
CameraReflectionProbeRecord BlendRecord(const AABB& box, int importance, uint32_t texture, uint64_t index, bool boxProjection = false)
{
    // Builds a record without a manager or scene objects, so the choice tests control each input
    // themselves.
    CameraReflectionProbeRecord r;
    // Clears padding as well as members, so the fields not set below hold zero instead of stack
    // garbage and a choice made from the record is repeatable.
    std::memset(static_cast<void*>(&r), 0, sizeof(r));
    r.box = box;
    r.data.importance = importance;
    r.data.texture = texture;
    r.data.boxProjection = boxProjection;
    r.data.localToWorld = Matrix4x4f(Matrix4x4f::kIdentity);
    // Column 3 holds the translation. The matrix therefore places the probe at its box centre, as
    // for a probe with no box offset and no rotation.
    r.data.localToWorld.Get(0, 3) = box.m_Center.x;
    r.data.localToWorld.Get(1, 3) = box.m_Center.y;
    r.data.localToWorld.Get(2, 3) = box.m_Center.z;
    // Independent of the record's place in the array: a forced probe is looked up by this number,
    // while candidate lists use array positions.
    r.managerIndex = index;
    r.inView = true;
    return r;
}

// The default record the tests expect back wherever no probe takes a slot. Texture 999 is used by
// no test record, so a slot that came from here is recognisable, and the blend factor stays zero
// from the clearing.
NodeReflectionProbeData BlendDefault()
{
    NodeReflectionProbeData d;
    // The tests compare these records with memcmp, so padding bytes must be defined too.
    std::memset(static_cast<void*>(&d), 0, sizeof(d));
    for (NodeReflectionProbeSlot& s : d.slots)
    {
        // Infinite extents mean a default with no bounds; the culling data test finds the same in
        // the manager's own default record.
        for (float& e : s.extents)
            e = std::numeric_limits<float>::infinity();
        s.cubeTexture = 999;
    }
    return d;
}

// Both slots are filled alike, so slot 0 serves as the expected value for slot 1 of a result. The
// initialiser depends on no other global, so static initialisation order across files does not
// matter.
const NodeReflectionProbeData kBlendDefault = BlendDefault();

// Runs the per-node choice with every record as a candidate and the node's own box as the lookup
// box. Left at 0xFFFF, the last two arguments mean that no probe is forced; otherwise forcedIndex
// is a manager index, not a position in records.
NodeReflectionProbeData Choose(const std::vector<CameraReflectionProbeRecord>& records, const AABB& node, int usage,
                               int forcedIndex = 0xFFFF, int forcedImportance = 0xFFFF)
{
    std::vector<int> indices;
    // Candidates are array positions 0 to n-1, whatever managerIndex the records carry.
    for (size_t i = 0; i < records.size(); ++i)
        indices.push_back((int)i);
    return CalculateNodeReflectionProbes(BlendDefault(), records.data(), (int)records.size(), indices.data(), (int)indices.size(), usage, node,
                                         forcedIndex, forcedImportance);
}

// For tests that need real probe components and an installed manager; the plain tests above it in
// name, ReflectionProbeBlend, work on hand-made records alone.
class ReflectionProbeBlendTest : public CameraObjectsTest
{
protected:
    // The manager must exist before a test calls ProbeAt, because probes register with it when
    // their component is added.
    void SetUp() override
    {
        CameraObjectsTest::SetUp();
        InitializeReflectionProbes();
    }
    // Undoes SetUp in reverse order. The manager keeps raw pointers to registered probes and
    // disabling a probe unregisters it there, so the manager goes last, after the base fixture has
    // finished with its objects.
    void TearDown() override
    {
        CameraObjectsTest::TearDown();
        CleanupReflectionProbes();
    }
    // Places the transform first and adds the probe component last, so the probe starts out at its
    // final position and rotation. Tests then write box, importance and type straight into the
    // members, which is why they call RebuildCullingData before reading culling data or manager
    // indices.
    ReflectionProbe& ProbeAt(const char* name, const Vector3f& position, const Quaternionf& rotation = Quaternionf::identity())
    {
        GameObject& go = Keep(CreateGameObject(name, "Transform", nullptr));
        go.QueryComponent<Transform>()->SetPosition(position);
        go.QueryComponent<Transform>()->SetRotation(rotation);
        return *static_cast<ReflectionProbe*>(AddComponent(go, TypeOf<ReflectionProbe>()));
    }
};
}

TEST(ReflectionProbeBlend, IntersectionVolumeOfBoxes)
{
    // The second vector is half the size, so this box spans [-1, 1] on each axis and has volume 8.
    const AABB node(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    // The probe spans x in [4, 6], a real gap from the node. The result is exactly -1, which keeps
    // a miss apart from the tiny positive volume of a mere touch.
    EXPECT_EQ(-1.0f, IntersectionVolume(node, AABB(Vector3f(5, 0, 0), Vector3f(1, 1, 1))));
    // x overlap [0.5, 1], full in y and z: 0.5 * 2 * 2.
    EXPECT_FLOAT_EQ(2.0f, IntersectionVolume(node, AABB(Vector3f(1.5f, 0, 0), Vector3f(1, 5, 5))));
    // The node lies wholly inside, so the result is the node's full 2 * 2 * 2 and the probe's
    // larger size adds nothing.
    EXPECT_FLOAT_EQ(8.0f, IntersectionVolume(node, AABB(Vector3f(0, 0, 0), Vector3f(10, 10, 10))));
    // Touching faces overlap in a flat box: the smallest volume, still positive.
    EXPECT_FLOAT_EQ(1e-5f, IntersectionVolume(node, AABB(Vector3f(2, 0, 0), Vector3f(1, 1, 1))));
}

// Importance is compared before volume: the leader covers 4 of the node's 8 units while the less
// important probe covers all 8. The factor is the leader's share, 4 / 8.
TEST(ReflectionProbeBlend, TheMoreImportantProbeLeadsWithItsOverlapShare)
{
    const AABB node(Vector3f(0, 0, 0), Vector3f(1, 1, 1)); // volume 8
    std::vector<CameraReflectionProbeRecord> records = {
        BlendRecord(AABB(Vector3f(0, 0, 0), Vector3f(10, 10, 10)), 1, 11, 0),
        // x in [0, 4]: half the node.
        BlendRecord(AABB(Vector3f(2, 0, 0), Vector3f(2, 10, 10)), 2, 22, 1),
    };
    const NodeReflectionProbeData d = Choose(records, node, 1);
    EXPECT_EQ(22u, d.slots[0].cubeTexture);
    EXPECT_EQ(11u, d.slots[1].cubeTexture);
    EXPECT_FLOAT_EQ(0.5f, d.blendFactor);
    // The x of the leading record's centre, which shows that the slot's position and texture come
    // from the same record.
    EXPECT_EQ(2.0f, d.slots[0].probePosition[0]);
}

// Covers the tie-breaks below importance and the three ways the factor is worked out: leader
// inside the other box, second box inside the leader, and neither inside the other.
TEST(ReflectionProbeBlend, EqualImportanceOrdersByVolumeThenByCentreDistance)
{
    const AABB node(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    // Both hold the node whole (8 each): the nearer centre leads; the leader lies inside the
    // other, so the factor is its own share, 1.
    std::vector<CameraReflectionProbeRecord> tie = {
        BlendRecord(AABB(Vector3f(5, 0, 0), Vector3f(10, 10, 10)), 1, 11, 0),
        BlendRecord(AABB(Vector3f(0.5f, 0, 0), Vector3f(3, 3, 3)), 1, 22, 1),
    };
    NodeReflectionProbeData d = Choose(tie, node, 1);
    // Centre distances from the node are 5 and 0.5, so the second record wins although it is
    // listed later and has the smaller box.
    EXPECT_EQ(22u, d.slots[0].cubeTexture);
    EXPECT_FLOAT_EQ(1.0f, d.blendFactor);
    std::swap(tie[0], tie[1]);
    EXPECT_EQ(22u, Choose(tie, node, 1).slots[0].cubeTexture) << "the input order does not matter";

    // The small probe holds half the node (x in [0, 2]): the big one leads; the small one lies
    // inside it, so the factor is 1 - 4/8.
    std::vector<CameraReflectionProbeRecord> nested = {
        BlendRecord(AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)), 1, 22, 1),
        BlendRecord(AABB(Vector3f(0, 0, 0), Vector3f(10, 10, 10)), 1, 11, 0),
    };
    // The volumes are 8 and 4. A plain share of the two would give 8 / 12, so the expected 0.5
    // tells the containment rule apart from the share rule.
    d = Choose(nested, node, 1);
    EXPECT_EQ(11u, d.slots[0].cubeTexture);
    EXPECT_FLOAT_EQ(0.5f, d.blendFactor);

    // Neither inside the other: the shares of the two volumes (6 of the node in one, 2 in the other).
    std::vector<CameraReflectionProbeRecord> apart = {
        BlendRecord(AABB(Vector3f(-2.5f, 0, 0), Vector3f(3, 5, 5)), 1, 11, 0), // x [-5.5, 0.5]: 1.5 * 4 = 6
        BlendRecord(AABB(Vector3f(3, 0, 0), Vector3f(2.5f, 5, 5)), 1, 22, 1),  // x [0.5, 5.5]: 0.5 * 4 = 2
    };
    // The boxes meet at x = 0.5 and together fill the node, so 6 + 2 is also the node's volume and
    // the leader's share is 6 / 8.
    d = Choose(apart, node, 1);
    EXPECT_EQ(11u, d.slots[0].cubeTexture);
    EXPECT_FLOAT_EQ(6.0f / 8.0f, d.blendFactor);
}

// With a single candidate the second slot falls back to the default reflection. Under usage 2 the
// factor is the covered part of the node, 3 of 10 units; under usages 1 and 3 the probe counts in
// full.
TEST(ReflectionProbeBlend, OneProbeBlendsWithTheSkyOnlyForThatUsage)
{
    // The node spans x in [-5, 5]; the probe covers x in [2, 5]: 30 %.
    const AABB node(Vector3f(0, 0, 0), Vector3f(5, 0.5f, 0.5f));
    const std::vector<CameraReflectionProbeRecord> records = {BlendRecord(AABB(Vector3f(3.5f, 0, 0), Vector3f(1.5f, 10, 10)), 1, 11, 0)};
    struct Case
    {
        int usage;
        float factor;
    };
    for (const Case& c : {Case{2, 0.3f}, Case{1, 1.0f}, Case{3, 1.0f}})
    {
        const NodeReflectionProbeData d = Choose(records, node, c.usage);
        // A tolerance is used because 0.3 has no exact binary form and the factor comes from a
        // float division.
        EXPECT_NEAR(c.factor, d.blendFactor, 1e-5f) << c.usage;
        EXPECT_EQ(11u, d.slots[0].cubeTexture);
        EXPECT_EQ(0, std::memcmp(&d.slots[1], &kBlendDefault.slots[0], sizeof(d.slots[1]))) << "slot 1 is the default";
    }
}

// Importance 5 does not help a probe whose box, x in [8, 10], misses the node: overlap is required
// before importance is compared.
TEST(ReflectionProbeBlend, NoOverlapOrUsageOffGivesTheDefaultRecord)
{
    const AABB node(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    const std::vector<CameraReflectionProbeRecord> records = {BlendRecord(AABB(Vector3f(9, 0, 0), Vector3f(1, 1, 1)), 5, 11, 0)};
    const NodeReflectionProbeData expected = BlendDefault();
    for (int usage : {0, 1, 2, 3})
    {
        const NodeReflectionProbeData d = Choose(records, node, usage);
        // Compares the whole record bytewise, so the blend factor and both slots must be those of
        // the default, not just the textures.
        EXPECT_EQ(0, std::memcmp(&d, &expected, sizeof(d))) << usage;
    }
    // Usage off ignores a probe that does overlap.
    const std::vector<CameraReflectionProbeRecord> over = {BlendRecord(AABB(Vector3f(0, 0, 0), Vector3f(3, 3, 3)), 1, 11, 0)};
    const NodeReflectionProbeData off = Choose(over, node, 0);
    EXPECT_EQ(0, std::memcmp(&off, &expected, sizeof(off)));
}

// The forced probe wins against a rival that holds the whole node and has importance 9 to its 1.
// The rival does not become the second slot either; that one stays the default.
TEST(ReflectionProbeBlend, AnAnchoredProbeIsForcedWithFactorOneEvenOutOfReach)
{
    const AABB node(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    const std::vector<CameraReflectionProbeRecord> records = {
        BlendRecord(AABB(Vector3f(0, 0, 0), Vector3f(5, 5, 5)), 9, 11, 3),
        BlendRecord(AABB(Vector3f(50, 0, 0), Vector3f(1, 1, 1)), 1, 22, 7),
    };
    // 7 is the manager index of the second record, which sits at position 1, so the lookup has to
    // go through managerIndex. Usage 2 would otherwise scale the factor by overlap, and this probe
    // has none.
    const NodeReflectionProbeData d = Choose(records, node, 2, 7, 1);
    EXPECT_EQ(22u, d.slots[0].cubeTexture);
    EXPECT_EQ(1.0f, d.blendFactor);
    EXPECT_EQ(0, std::memcmp(&d.slots[1], &kBlendDefault.slots[0], sizeof(d.slots[1])));
}

// A box-projected slot gets the union of the probe box and the node box, so no part of the node
// lies outside the box used for projection.
TEST(ReflectionProbeBlend, BoxProjectedSlotsGrowToHoldTheNode)
{
    const AABB node(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    const std::vector<CameraReflectionProbeRecord> records = {
        BlendRecord(AABB(Vector3f(1.5f, 0, 0), Vector3f(1, 0.5f, 3)), 2, 11, 0, true),
        BlendRecord(AABB(Vector3f(0, 0, 0), Vector3f(4, 4, 4)), 1, 22, 1, false),
    };
    const NodeReflectionProbeData d = Choose(records, node, 1);
    // Stops here if the order is wrong, since the numbers below hold just for the box-projected
    // record, which leads by importance 2 to 1.
    ASSERT_EQ(11u, d.slots[0].cubeTexture);
    // x: [0.5, 2.5] with [-1, 1] -> [-1, 2.5]; y: [-0.5, 0.5] with [-1, 1] -> [-1, 1]; z stays [-3, 3].
    EXPECT_FLOAT_EQ(0.75f, d.slots[0].centre[0]);
    // Half of the united span: (2.5 - -1) / 2 = 1.75, about the centre (2.5 + -1) / 2 = 0.75.
    EXPECT_FLOAT_EQ(1.75f, d.slots[0].extents[0]);
    EXPECT_FLOAT_EQ(1.0f, d.slots[0].extents[1]);
    EXPECT_FLOAT_EQ(3.0f, d.slots[0].extents[2]);
    EXPECT_EQ(4.0f, d.slots[1].extents[0]) << "without box projection the box stays";
}

TEST_F(ReflectionProbeBlendTest, CullingDataHoldsCubeProbesOnlyWithTheirBoxes)
{
    ReflectionProbe& cube = ProbeAt("cube", Vector3f(1, 2, 3));
    // The negative y size checks that extents are half the absolute size: 4 / 2 = 2, not -2.
    cube.m_BoxSize = Vector3f(2, -4, 6);
    cube.m_BoxOffset = Vector3f(0, 0, 1);
    cube.m_Importance = 3;
    cube.m_BoxProjection = true;
    ReflectionProbe& card = ProbeAt("card", Vector3f(0, 0, 0));
    card.m_Type = ReflectionProbe::kProbeTypeCard;
    ReflectionProbes& manager = *GetReflectionProbesPtr();
    // Registration does not depend on the type: the card probe is counted here and is left out
    // later, by the rebuild.
    ASSERT_EQ(2u, manager.GetRegisteredProbes().size());
    manager.RebuildCullingData();
    const ReflectionProbesCullingData& data = manager.GetCullingData();
    ASSERT_EQ(1u, data.probes.size());
    ASSERT_EQ(1u, data.boxes.size());
    // The manager index is a position in the culling arrays, not in the registered array; a probe
    // without culling data has -1.
    EXPECT_EQ(0, cube.m_ManagerIndex);
    EXPECT_EQ(-1, card.m_ManagerIndex);
    // The centre is position plus offset, (1, 2, 3) + (0, 0, 1), and the extents are half of (2,
    // 4, 6).
    EXPECT_EQ(AABB(Vector3f(1, 2, 4), Vector3f(1, 2, 3)), data.boxes[0]);
    EXPECT_EQ(3, data.probes[0].importance);
    EXPECT_TRUE(data.probes[0].boxProjection);
    EXPECT_EQ(cube.GetInstanceID(), data.probes[0].probeInstanceID);
    EXPECT_EQ(2.0f, data.probes[0].localToWorld.Get(1, 3));
    EXPECT_TRUE(std::isinf(data.defaultReflection.slots[0].extents[0]));
    EXPECT_EQ(0.0f, data.defaultReflection.blendFactor);

    // A removed probe leaves the registered array and the data; its index is forgotten.
    cube.SetEnabled(false);
    // Disabling resets the index by itself, before the rebuild, so a stale index cannot be used in
    // between.
    EXPECT_EQ(-1, cube.m_ManagerIndex);
    manager.RebuildCullingData();
    EXPECT_TRUE(manager.GetCullingData().probes.empty());
    ASSERT_EQ(1u, manager.GetRegisteredProbes().size());
    EXPECT_EQ(&card, manager.GetRegisteredProbes()[0]);
}

// Culling must use the oriented box. The stored axis-aligned box would give both probes the same
// answer, as they share position and size.
TEST_F(ReflectionProbeBlendTest, CullingTestsTheProbeBoxTurnedWithItsTransform)
{
    // The box (extent 1 about (10, 0, 0)) reaches x = 11 unturned and 10 + sqrt(2) turned 45
    // degrees about y. The plane keeps x >= 11.2.
    Quaternionf turned;
    // Looking along (1, 0, 1) with y up is a 45 degree turn, which points an edge of the box along
    // x.
    ASSERT_TRUE(LookRotationToQuaternion(Normalize(Vector3f(1, 0, 1)), Vector3f(0, 1, 0), &turned));
    ReflectionProbe& straight = ProbeAt("straight", Vector3f(10, 0, 0));
    ReflectionProbe& rotated = ProbeAt("rotated", Vector3f(10, 0, 0), turned);
    for (ReflectionProbe* p : {&straight, &rotated})
        p->m_BoxSize = Vector3f(2, 2, 2);
    ReflectionProbes& manager = *GetReflectionProbesPtr();
    manager.RebuildCullingData();
    // A point is inside when normal · point + distance is not negative, here x - 11.2 >= 0. That
    // lies between the two reaches, 11 and about 11.41.
    const Plane planes[1] = {Plane(Vector3f(1, 0, 0), -11.2f)};
    const int candidates[2] = {straight.m_ManagerIndex, rotated.m_ManagerIndex};
    dynamic_array<CameraReflectionProbeRecord> records(kMemTempAlloc);
    manager.CullProbes(planes, 1, candidates, 2, records);
    // A culled probe still gets its record, with inView false, so records[i] always belongs to
    // candidates[i].
    ASSERT_EQ(2u, records.size());
    EXPECT_FALSE(records[0].inView);
    EXPECT_TRUE(records[1].inView);
    EXPECT_EQ((uint64_t)rotated.m_ManagerIndex, records[1].managerIndex);

    // With the plane at x >= 10.5 both reach it.
    const Plane nearer[1] = {Plane(Vector3f(1, 0, 0), -10.5f)};
    // Passes the same array again. records[0] was false before and must now be true, so the call
    // refills the array instead of appending to it.
    manager.CullProbes(nearer, 1, candidates, 2, records);
    EXPECT_TRUE(records[0].inView);
    EXPECT_TRUE(records[1].inView);
}

// Follows an anchor through its life: references counted per id, position cached and refreshed by
// Update, lookup box and forced probe derived from it, and ids whose transform is not loaded.
TEST_F(ReflectionProbeBlendTest, AnchorsAreCountedTrackedAndForceTheirOwnProbe)
{
    ReflectionProbeAnchorManager* anchors = GetReflectionProbeAnchorManagerPtr();
    ASSERT_NE(nullptr, anchors);
    GameObject& go = Keep(CreateGameObject("anchor", "Transform", nullptr));
    Transform& anchor = *go.QueryComponent<Transform>();
    anchor.SetPosition(Vector3f(4, 5, 6));
    const InstanceID id = anchor.GetInstanceID();
    anchors->AddReference(id);
    anchors->AddReference(id);
    EXPECT_EQ(2, anchors->GetReferenceCount(id));
    // The position is there right after AddReference, without an Update in between.
    EXPECT_EQ(Vector3f(4, 5, 6), anchors->GetAnchorPosition(id));

    AABB lookup;
    int forced = 0, importance = 0;
    const AABB bounds(Vector3f(0, 0, 0), Vector3f(1, 2, 3));
    anchors->GetProbeLookup(id, bounds, lookup, forced, importance);
    EXPECT_EQ(AABB(Vector3f(4, 5, 6), Vector3f(1, 2, 3)), lookup) << "centred on the anchor with the renderer's size";
    EXPECT_EQ(0xFFFF, forced);

    anchor.SetPosition(Vector3f(-1, 0, 2));
    anchors->Update();
    EXPECT_EQ(Vector3f(-1, 0, 2), anchors->GetAnchorPosition(id)) << "a moved anchor is recomputed";

    // lookup still holds the anchor-centred box from the call before, so this also shows that the
    // outputs are overwritten when there is no anchor.
    anchors->GetProbeLookup(kInstanceIDNone, bounds, lookup, forced, importance);
    EXPECT_EQ(bounds, lookup);
    EXPECT_EQ(0xFFFF, forced);

    // An anchor holding a registered cube probe forces it.
    ReflectionProbe& probe = ProbeAt("anchored probe", Vector3f(30, 0, 0));
    probe.m_Importance = 4;
    // The forced index is a manager index, so the probe has to be in the culling data before the
    // lookup.
    GetReflectionProbesPtr()->RebuildCullingData();
    const InstanceID probeTransform = probe.GetGameObject()->QueryComponent<Transform>()->GetInstanceID();
    // This transform was never given a reference, yet its probe is found. The lookup box stays at
    // the renderer's bounds instead of moving to x = 30, because the choice of probe is already
    // settled.
    anchors->GetProbeLookup(probeTransform, bounds, lookup, forced, importance);
    EXPECT_EQ(probe.m_ManagerIndex, forced);
    EXPECT_EQ(4, importance);
    EXPECT_EQ(bounds, lookup);

    anchors->RemoveReference(id);
    // Two references were added, so the first removal must leave the anchor tracked and the second
    // ends it.
    EXPECT_TRUE(anchors->IsTracked(id));
    anchors->RemoveReference(id);
    EXPECT_FALSE(anchors->IsTracked(id));
    anchors->RemoveReference(id); // never harmful

    // An id with no loaded transform waits in the pending set.
    anchors->AddReference(987654321);
    EXPECT_TRUE(anchors->IsPending(987654321));
    anchors->RemoveReference(987654321);
    EXPECT_FALSE(anchors->IsPending(987654321));
}

// Probe i spans [3i - 1, 3i + 1], so i = 3 to 17 are in view, 15 probes. Both ends touch a plane
// exactly (9 + 1 = 10 and 51 - 1 = 50), which makes touching count as in view. With 40 probes
// there is enough work for more than one job of 16.
TEST_F(ReflectionProbeBlendTest, TheCullingStepKeepsTheProbesInFrontOfEveryPlaneWithAndWithoutWorkers)
{
    // 40 probes along x at 0, 3, 6, ...; the frustum keeps 10 <= x <= 50 (the other planes are
    // far away). A probe (extent 1) is in view when its box reaches into [10, 50].
    std::vector<ReflectionProbe*> probes;
    for (int i = 0; i < 40; ++i)
    {
        ReflectionProbe& p = ProbeAt("row", Vector3f(3.0f * i, 0, 0));
        p.m_BoxSize = Vector3f(2, 2, 2);
        probes.push_back(&p);
    }
    ReflectionProbes& manager = *GetReflectionProbesPtr();
    manager.RebuildCullingData();
    std::vector<int> candidates, expected;
    for (ReflectionProbe* p : probes)
    {
        candidates.push_back(p->m_ManagerIndex);
        const float x = p->GetPosition().x;
        // Works out the expected set from positions alone, independently of the plane test under
        // check.
        if (x + 1.0f >= 10.0f && x - 1.0f <= 50.0f)
            expected.push_back(p->m_ManagerIndex);
    }
    std::sort(expected.begin(), expected.end());
    // The pass without workers comes first, since the job system created for the second pass stays
    // up afterwards.
    for (bool workers : {false, true})
    {
        if (workers && !IsJobSystemCreated())
            CreateJobSystem();
        // A fresh result for each pass, so indices found inline cannot hide a job pass that finds
        // nothing.
        CullResults results;
        results.m_SceneCullingParameters.frustumPlanes[0] = Plane(Vector3f(1, 0, 0), -10.0f);
        // Keeps 50 - x >= 0, the upper end of the range.
        results.m_SceneCullingParameters.frustumPlanes[1] = Plane(Vector3f(-1, 0, 0), 50.0f);
        // Odd planes keep y >= -1000 and even ones y <= 1000. The probes lie at y = 0, so these
        // planes reject none of them.
        for (int p = 2; p < 6; ++p)
            results.m_SceneCullingParameters.frustumPlanes[p] = Plane(Vector3f(0, p & 1 ? 1.0f : -1.0f, 0), 1000.0f);
        ScheduleReflectionProbeCulling(candidates.data(), (int)candidates.size(), results, results.m_ReflectionProbeCullingFence,
                                       results.m_ReflectionProbeCompletionFence);
        // The follow-up job writes m_ReflectionProbes, so both fences must be waited for before
        // the list is read.
        SyncFence(results.m_ReflectionProbeCullingFence);
        SyncFence(results.m_ReflectionProbeCompletionFence);
        std::vector<int> inView(results.m_ReflectionProbes.begin(), results.m_ReflectionProbes.end());
        // Sorted because the test is about which probes are kept, not the order in which they are
        // joined.
        std::sort(inView.begin(), inView.end());
        EXPECT_EQ(expected, inView) << (workers ? "jobs" : "inline");
    }
}

TEST_F(ReflectionProbeBlendTest, NodePreparationTakesTheLookupBoxAndForcedProbeOfTheAnchor)
{
    GameObject& go = Keep(CreateGameObject("anchored renderer", "Transform", nullptr));
    MeshRenderer& renderer = *static_cast<MeshRenderer*>(AddComponent(go, TypeOf<MeshRenderer>()));
    // Prepares a node as far as the probe lookup needs. It reads the renderer's current anchor on
    // each call, so the test can change the anchor and flatten again.
    auto flatten = [&](const AABB& bounds) {
        RenderNode node;
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        BaseRenderer::FlattenBasicData(renderer, node, 0.0f);
        // The node's own bounds are what the renderer's world box was; the lookup starts there.
        node.m_ReflectionProbeLookupBox = bounds;
        SetNodeReflectionProbeLookup(node, renderer.GetProbeAnchorInstanceID());
        return node;
    };
    const AABB bounds(Vector3f(1, 1, 1), Vector3f(0.5f, 1, 2));

    RenderNode plain = flatten(bounds);
    // Zero is a valid manager index, so the cleared field would name a probe; "none" has to be
    // written as 0xFFFF.
    EXPECT_EQ(0xFFFF, plain.m_ForcedReflectionProbe) << "no anchor";
    EXPECT_EQ(bounds, plain.m_ReflectionProbeLookupBox);

    // An anchor transform: the lookup box is centred on its tracked position.
    GameObject& anchorObject = Keep(CreateGameObject("anchor point", "Transform", nullptr));
    Transform& anchor = *anchorObject.QueryComponent<Transform>();
    anchor.SetPosition(Vector3f(7, 8, 9));
    // Has the anchor's position tracked for the lookup; the RemoveReference at the end of the test
    // balances it.
    GetReflectionProbeAnchorManagerPtr()->AddReference(anchor.GetInstanceID());
    renderer.SetProbeAnchor(&anchor);
    RenderNode moved = flatten(bounds);
    EXPECT_EQ(0xFFFF, moved.m_ForcedReflectionProbe);
    EXPECT_EQ(AABB(Vector3f(7, 8, 9), Vector3f(0.5f, 1, 2)), moved.m_ReflectionProbeLookupBox);

    // An anchor holding a registered cube probe forces it with its importance.
    ReflectionProbe& probe = ProbeAt("anchor probe", Vector3f(-20, 0, 0));
    probe.m_Importance = 6;
    // Gives the probe its manager index, which the next flatten copies into the node.
    GetReflectionProbesPtr()->RebuildCullingData();
    renderer.SetProbeAnchor(probe.GetGameObject()->QueryComponent<Transform>());
    RenderNode forced = flatten(bounds);
    EXPECT_EQ(probe.m_ManagerIndex, (int)forced.m_ForcedReflectionProbe);
    EXPECT_EQ(6, (int)forced.m_ForcedReflectionProbeImportance);
    // As in the anchor test, a forced probe leaves the box where the renderer is and does not move
    // it to x = -20.
    EXPECT_EQ(bounds, forced.m_ReflectionProbeLookupBox);
    GetReflectionProbeAnchorManagerPtr()->RemoveReference(anchor.GetInstanceID());
}
