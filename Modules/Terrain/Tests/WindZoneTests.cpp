/*
 * These tests drive the wind code at three levels: the force of a single zone on a box, the sums
 * over registered zones, and the tree updates with their cached global wind. Tests that register
 * zones go through a fixture, because the zone list is shared by the whole process and a leftover
 * zone would change later results. The start-up tests use no fixture and instead check what the
 * static-init nodes have already created, so those nodes must have run before the tests begin.
 */
#include "Modules/Terrain/WindZones.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>

namespace
{
    // Makes a cube; e is half the edge length, so MakeBox(0, 3, 0, 0.5f) spans 2.5 to 3.5 in y.
    WindAABB MakeBox(float x, float y, float z, float e)
    {
        WindAABB box;
        box.center = WindVector3{x, y, z};
        box.extent = WindVector3{e, e, e};
        return box;
    }

    // Zones registered for one test, owned by the fixture so they outlive the test body and
    // are removed at its end.
    class WindZoneTest : public ::testing::Test
    {
    protected:
        void TearDown() override
        {
            for (WindZone& zone : m_Zones)
                GetWindManager().RemoveZone(zone);
            // Fails the test that left a foreign zone behind, rather than some later test that
            // would feel its wind.
            EXPECT_TRUE(GetWindManager().IsEmpty());
        }
        WindZone& AddZone()
        {
            WindZone& zone = m_Zones.emplace_back();
            GetWindManager().AddZone(zone);
            return zone;
        }
        // A deque, because the manager links zones by address and emplace_back on a deque leaves
        // existing elements where they are. A vector could move them and break the list.
        std::deque<WindZone> m_Zones;
    };
}

// With no directional zone the global wind is zero, so the dirty entry keeps its direction and
// gets a target strength of 0.
TEST_F(WindZoneTest, NoZonesNoWindAndDirtyTreesKeepTheirDirectionWithoutStrength)
{
    const WindVector3 wind = GetWindManager().ComputeWindVector(MakeBox(0, 0, 0, 1), 0);
    EXPECT_EQ(0.0f, wind.x);
    EXPECT_EQ(0.0f, wind.y);
    EXPECT_EQ(0.0f, wind.z);

    TreeWindManager manager;
    TreeWind tree;
    const float east[3] = {1, 0, 0};
    tree.SetTarget(east, 0.5f);
    tree.Advance(true, 100.0);  // settle on the target
    manager.winds.push_back(TreeWindEntry{&tree, true});
    manager.UpdateTreeWinds(200.0f);
    EXPECT_FALSE(manager.winds[0].dirty);
    // The entry is no longer dirty, so this call just passes the time on to the tree, and the
    // manager stores 300.
    manager.UpdateTreeWinds(300.0f);
    EXPECT_NEAR(1.0f, tree.GetDirection()[0], 1e-5f);
    EXPECT_NEAR(0.0f, tree.GetStrength(), 1e-5f);
    EXPECT_EQ(300.0f, manager.GetCurrentTime());
}

TEST_F(WindZoneTest, ADirectionalZoneBlowsAlongItsForwardAxis)
{
    WindZone& zone = AddZone();
    const float s = std::sqrt(0.5f);
    zone.rotation[1] = s;  // a quarter turn about y: forward (0, 0, 1) becomes (1, 0, 0)
    zone.rotation[3] = s;
    zone.strength = 2.0f;
    TreeWindManager manager;
    // A new manager has stored time 0 and cache time -1, so this first call computes the wind.
    const WindVector3 global = manager.GetGlobalWind();
    EXPECT_NEAR(2.0f, global.x, 1e-5f);
    EXPECT_NEAR(0.0f, global.y, 1e-5f);
    EXPECT_NEAR(0.0f, global.z, 1e-5f);

    // A negative z scale turns it round.
    zone.scale.z = -3.0f;
    // Asks the zone manager directly: the tree manager's time has not changed, so it would still
    // return the cached wind of +2. The empty box is fine because directional zones ignore the
    // bounds.
    EXPECT_NEAR(-2.0f, GetWindManager().ComputeWindVector(WindAABB(), 0).x, 1e-5f);
    // Spherical zones do not count for the directional sum, nor the other way round.
    EXPECT_EQ(0.0f, GetWindManager().ComputeWindVector(MakeBox(0, 0, 0, 1), 1).x);
}

TEST_F(WindZoneTest, SphericalZonesReachBoxesWithinTheirRadius)
{
    struct Case { WindVector3 zone; float radius; WindAABB box; bool reaches; WindVector3 direction; };
    // Second row traced: the box starts at y 2.5, so d2 is 6.25 against r2 of 25, and 1 - 0.25 is
    // above 0. In the first row the gap is 9.5, d2 is 90.25 and the result is negative.
    const Case cases[] = {
        {{0, 0, 0}, 5, MakeBox(0, 10, 0, 0.5f), false, {}},
        {{0, 0, 0}, 5, MakeBox(0, 3, 0, 0.5f), true, {0, 1, 0}},
        {{0, 0, 0}, 0, MakeBox(0, 0, 0, 0.5f), false, {}},           // no radius reaches nothing
        {{0, 0, 0}, 5, MakeBox(0, 0.1f, 0, 1), true, {0, 1, 0}},     // inside the box: distance 0
        {{3, 0.5f, 0}, 3, MakeBox(0, 0, 0, 1), true, {-1, 0, 0}},    // sampled halfway up the box: (0, 0.5, 0)
        {{3, 0.5f, 0}, 2, MakeBox(0, 0, 0, 1), false, {}},           // exactly at the radius: 1 - d2/r2 is 0
    };
    for (const Case& c : cases)
    {
        // Not registered, since ComputeWindForce takes the zone as an argument and never consults
        // the list.
        WindZone zone;
        zone.mode = 1;
        zone.position = c.zone;
        zone.radius = c.radius;
        zone.strength = 3.0f;
        WindForce force{};
        EXPECT_EQ(c.reaches, ComputeWindForce(zone, c.box, force));
        // A zone that does not reach the box leaves force untouched, so there is nothing further
        // to compare.
        if (!c.reaches)
            continue;
        EXPECT_NEAR(c.direction.x, force.x, 1e-5f);
        EXPECT_NEAR(c.direction.y, force.y, 1e-5f);
        EXPECT_NEAR(c.direction.z, force.z, 1e-5f);
        // Exact equality holds because strength is copied through without any falloff over
        // distance.
        EXPECT_EQ(3.0f, force.strength);
    }
}

TEST_F(WindZoneTest, LocalWindsAddTheSphericalZonesAndTheGlobalWindIsCachedPerTime)
{
    WindZone& sphere = AddZone();
    sphere.mode = 1;
    sphere.radius = 10.0f;
    sphere.strength = 4.0f;
    TreeWindManager manager;
    TreeWind tree;
    // The sphere at the origin pushes straight up with strength 4, and with no directional zone
    // that is the whole wind, (0, 4, 0).
    manager.localWinds.push_back(LocalTreeWind{MakeBox(0, 3, 0, 0.5f), &tree, true});
    manager.UpdateTreeWinds(1.0f);
    EXPECT_NEAR(1.0f, tree.GetDirection()[1], 1e-5f);  // the target direction is taken at once
    EXPECT_FALSE(manager.localWinds[0].dirty);

    // This is 1: the first update computed the global wind for the initial time 0 and then stored
    // time 1.
    const int before = manager.GetGlobalWindComputations();
    manager.UpdateTreeWinds(2.0f);
    manager.UpdateTreeWinds(2.0f);
    manager.UpdateTreeWinds(2.0f);
    // The cache follows the stored time one update behind: once for time 1, once for time 2,
    // and not again while the time stays.
    EXPECT_EQ(before + 2, manager.GetGlobalWindComputations());
}

TEST(TerrainStartup, TheTreeWindManagerAndItsStepExistFromStartUp)
{
    ASSERT_NE(nullptr, GetTreeWindManager());
    const float before = GetTreeWindManager()->GetCurrentTime();
    EXPECT_TRUE(PlayerLoopStepTable::Get().RunNativeStep("PreUpdate", "WindUpdate"));
    // Without a time manager the step runs at time 0.
    EXPECT_EQ(0.0f, GetTreeWindManager()->GetCurrentTime());
    (void)before;
}

// Rebuilds both property sets independently, in the same order as the start-up code, and compares
// the hashes.
TEST(TerrainStartup, TheTwoTreeWindPropertySetsAreHashedAtStartUp)
{
    // Each set as the tree renderers fill it: "_WindEnabled", then the wind vectors, all zero.
    auto hashOf = [](std::initializer_list<const char*> vectors) {
        ShaderPropertySheet sheet(kMemShader);
        FastPropertyName name;
        name.Init("_WindEnabled");
        sheet.SetFloat(name.index, 0, 0.0f);
        const float zero[4] = {};
        for (const char* vector : vectors)
        {
            name.Init(vector);
            sheet.SetVector(name.index, zero, 0);
        }
        return sheet.ComputeHash();
    };
    const uint32_t full = hashOf({"_ST_WindVector", "_ST_WindGlobal", "_ST_WindBranch", "_ST_WindBranchTwitch", "_ST_WindBranchWhip",
                                  "_ST_WindBranchAnchor", "_ST_WindBranchAdherences", "_ST_WindTurbulences", "_ST_WindLeaf1Ripple",
                                  "_ST_WindLeaf1Tumble", "_ST_WindLeaf1Twitch", "_ST_WindLeaf2Ripple", "_ST_WindLeaf2Tumble",
                                  "_ST_WindLeaf2Twitch", "_ST_WindFrondRipple"});
    const uint32_t simple = hashOf({"_ST_WindVector", "_ST_WindGlobal", "_ST_WindBranchAdherences"});
    EXPECT_NE(0u, full);
    EXPECT_NE(full, simple);
    EXPECT_EQ(full, GetTreeWindPropertySetHash(0));
    EXPECT_EQ(simple, GetTreeWindPropertySetHash(1));
    // 0 is the answer for an unknown set, which is why the full hash is first checked to be
    // non-zero.
    EXPECT_EQ(0u, GetTreeWindPropertySetHash(2));
}

#include "Modules/Terrain/TerrainResources.h"

TEST(TerrainStartup, PoolsRecordsAndPropertyIdsExistAfterStartUp)
{
    struct Case { MemoryPool* pool; int blockSize; int blocks; };
    // The expected block counts equal whole divisions of the bubble size rounded up to a multiple
    // of 4096: 4096 / 288 gives 14, 40960 / 1904 gives 21 and 32768 / 64 gives 512.
    const Case cases[] = {{GetQuadTreeNodeRendererPool(), 288, 14}, {GetSpeedTreeLocalWindPool(), 1904, 21}, {GetMemPoolAllocPool(), 64, 512}};
    for (const Case& c : cases)
    {
        ASSERT_NE(nullptr, c.pool);
        EXPECT_EQ(c.blockSize, c.pool->GetBlockSize());
        EXPECT_EQ(c.blocks, c.pool->GetBlocksPerBubble()) << c.blockSize;
    }
    EXPECT_EQ(kMemTerrain, GetQuadTreeNodeRendererPool()->GetMemLabel());
    EXPECT_EQ(kMemPoolAlloc, GetMemPoolAllocPool()->GetMemLabel());
    dynamic_array<MemoryPool*>* list = GetMemoryPoolList();
    ASSERT_NE(nullptr, list);
    EXPECT_NE(list->end(), std::find(list->begin(), list->end(), GetMemPoolAllocPool()));
    EXPECT_EQ(16, GetTerrainSmallRecordCount());
    for (int i = 0; i < kTerrainPropertyNameCount; ++i)
    {
        EXPECT_TRUE(GetTerrainPropertyId(i).IsValid()) << GetTerrainPropertyName(i);
        // Checks that the stored id agrees with a fresh lookup of the same name, for every index
        // in the table.
        EXPECT_EQ(PropertyNameToID(GetTerrainPropertyName(i)), GetTerrainPropertyId(i).index);
    }
    // The same name resolves to the same id wherever it is asked for.
    EXPECT_EQ(GetTerrainPropertyId(9).index, GetTerrainPropertyId(60).index);
}
