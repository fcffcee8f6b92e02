/*
 * Builds small lighting mappings in memory and checks how renderer lookups, scene merges, scene
 * removal and terrain chunk queries treat their indices. The fixtures fill the public arrays by
 * hand, so the renderer lookup has to be rebuilt before queries by instance ID. Merge cases first
 * record the existing content as a scene range, then append further mappings and remove one by its
 * position in the range list. Expected values are written out as numbers, because the subject is
 * how system, renderer, atlas and probe set indices shift together. Several cases store indices
 * beyond their arrays and expect an empty answer or a partial cut.
 */
#include "Runtime/GI/EnlightenSceneMapping.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // A mapping of `systems` systems, each with `renderersPerSystem` renderers (IDs from idBase),
    // one atlas per `systemsPerAtlas` systems, and `probeSets` probe sets.
    EnlightenSceneMapping MakeGIMapping(int systems, int renderersPerSystem, int systemsPerAtlas, int probeSets, int idBase, uint64_t hashBase)
    {
        EnlightenSceneMapping m;
        for (int s = 0; s < systems; ++s)
        {
            EnlightenSystemInformation system;
            system.rendererIndex = (uint32_t)(s * renderersPerSystem);
            system.rendererSize = (uint32_t)renderersPerSystem;
            // Integer division groups consecutive systems: with 3 systems and 2 per atlas the
            // indices are 0, 0, 1. The atlas itself is pushed below when a group's first system is
            // reached, so this index matches its position in m_SystemAtlases.
            system.atlasIndex = s / systemsPerAtlas;
            // The second hash word tells the kinds apart (1 input, 2 radiosity, 3 probe set), so a
            // query with the wrong kind of hash can't match by accident. Mappings that are merged
            // take different hash bases to keep their systems distinct.
            system.inputSystemHash = Hash128(hashBase + (uint64_t)s, 1);
            system.radiositySystemHash = Hash128(hashBase + (uint64_t)s, 2);
            m.m_Systems.push_back(system);
            for (int r = 0; r < renderersPerSystem; ++r)
            {
                EnlightenRendererInformation renderer;
                renderer.renderer.SetInstanceID(idBase + s * renderersPerSystem + r);
                renderer.systemId = s;
                m.m_Renderers.push_back(renderer);
            }
            if (s % systemsPerAtlas == 0)
            {
                EnlightenSystemAtlasInformation atlas;
                atlas.atlasSize = 64;
                atlas.firstSystemId = s;
                m.m_SystemAtlases.push_back(atlas);
            }
        }
        for (int p = 0; p < probeSets; ++p)
            m.m_Probesets.push_back(Hash128(hashBase + 1000 + (uint64_t)p, 3));
        m.RebuildRendererLookup();
        return m;
    }

    // Collects the system ids in renderer order, so one vector comparison checks both the order of
    // the renderers and their renumbering.
    std::vector<int> SystemIdsOf(const EnlightenSceneMapping& m)
    {
        std::vector<int> out;
        for (const EnlightenRendererInformation& r : m.m_Renderers)
            out.push_back(r.systemId);
        return out;
    }
}

// The five renderers hold three distinct IDs. ID 10 sits at indices 1 and 3 and must give 1; ID 30
// sits at 0 and 4 and must give 0.
TEST(EnlightenSceneMappingTests, DuplicateRendererResolvesToItsLowerIndex)
{
    EnlightenSceneMapping m;
    const int ids[] = {30, 10, 20, 10, 30};
    for (int id : ids)
    {
        EnlightenRendererInformation r;
        r.renderer.SetInstanceID(id);
        r.systemId = (int)m.m_Renderers.size();
        m.m_Renderers.push_back(r);
    }
    m.RebuildRendererLookup();
    ASSERT_EQ(3u, m.m_RendererLookup.size());
    EXPECT_EQ(&m.m_Renderers[1], m.GetRendererInformation(10));
    EXPECT_EQ(&m.m_Renderers[0], m.GetRendererInformation(30));
    EXPECT_EQ(&m.m_Renderers[2], m.GetRendererInformation(20));
    // 15 falls between stored IDs and 40 lies above the largest, so both kinds of miss are
    // covered.
    EXPECT_EQ(nullptr, m.GetRendererInformation(15));
    EXPECT_EQ(nullptr, m.GetRendererInformation(40));
}

TEST(EnlightenSceneMappingTests, LookupsOutsideTheArraysAnswerNothing)
{
    EnlightenSceneMapping m = MakeGIMapping(2, 1, 1, 0, 100, 0);
    struct Row
    {
        int systemIndex;
        bool found;
    };
    const Row rows[] = {{-1, false}, {0, true}, {1, true}, {2, false}, {1 << 30, false}};
    for (const Row& row : rows)
    {
        EXPECT_EQ(row.found, m.GetRendererInformationOfSystem(row.systemIndex) != nullptr) << row.systemIndex;
        EXPECT_EQ(row.found ? 1u : 0u, m.GetRendererCountOfSystem(row.systemIndex)) << row.systemIndex;
    }
    // Indices stored past their arrays (bad data) answer nothing either.
    m.m_Systems[1].rendererIndex = 99;
    m.m_Systems[1].atlasIndex = 7;
    m.m_Renderers[0].systemId = 5;
    EXPECT_EQ(nullptr, m.GetRendererInformationOfSystem(1));
    EXPECT_EQ(nullptr, m.GetAtlasOfSystem(&m.m_Systems[1]));
    // Renderer 100 now names system 5 of 2, so it gets the default hash, while renderer 101 still
    // resolves through system 1.
    EXPECT_EQ(Hash128(), m.GetInputSystemHashOfRenderer(100));
    EXPECT_EQ(Hash128(1, 1), m.GetInputSystemHashOfRenderer(101));
    EXPECT_EQ(1, m.FindSystemIndex(Hash128(1, 1)));
    // This is the radiosity hash of system 1; the search matches input hashes, so it finds
    // nothing.
    EXPECT_EQ(-1, m.FindSystemIndex(Hash128(1, 2)));
    EXPECT_EQ(nullptr, m.GetAtlasOfSystem(nullptr));
}

TEST(EnlightenSceneMappingTests, ResetSceneRangesAndMergeIntoEmpty)
{
    EnlightenSceneMapping empty;
    // With neither systems nor probe sets there is nothing to record, so the later merge leaves
    // scene 9 as the sole range.
    empty.ResetSceneRanges(7);
    EXPECT_TRUE(empty.m_SceneRanges.empty());

    EnlightenSceneMapping other = MakeGIMapping(3, 2, 2, 4, 500, 0);
    empty.Merge(9, other);
    ASSERT_EQ(1u, empty.m_SceneRanges.size());
    const SceneRange& r = empty.m_SceneRanges[0];
    EXPECT_EQ((std::vector<int>{9, 0, 3, 0, 4}), (std::vector<int>{r.sceneHandle, r.firstSystem, r.systemCount, r.firstProbeSet, r.probeSetCount}));
    EXPECT_EQ(SystemIdsOf(other), SystemIdsOf(empty));
    for (size_t i = 0; i < other.m_Systems.size(); ++i)
    {
        EXPECT_EQ(other.m_Systems[i].rendererIndex, empty.m_Systems[i].rendererIndex);
        EXPECT_EQ(other.m_Systems[i].atlasIndex, empty.m_Systems[i].atlasIndex);
    }
    // Renderer 503 is the second one of system 1: 1 * 2 + 1 = index 3. Finding it shows that Merge
    // also brings the lookup up to date.
    EXPECT_EQ(&empty.m_Renderers[3], empty.GetRendererInformation(503));
}

TEST(EnlightenSceneMappingTests, MergeThenRemoveTheMiddleSceneRenumbersExactly)
{
    EnlightenSceneMapping active = MakeGIMapping(2, 1, 1, 1, 100, 0);  // scene 1: 2 systems, 2 atlases
    active.ResetSceneRanges(1);
    EnlightenSceneMapping middle = MakeGIMapping(3, 2, 3, 2, 200, 10);  // scene 2: 3 systems in 1 atlas
    EnlightenTerrainChunksInformation terrain;
    // The id is local to the mapping that holds the terrain. Merging adds the number of systems
    // already present: 1 + 2 = 3 for the middle scene and 1 + 5 = 6 for the last.
    terrain.firstSystemId = 1;
    terrain.numChunksInX = 2;
    terrain.numChunksInY = 1;
    middle.m_TerrainChunks.push_back(terrain);
    EnlightenSceneMapping last = MakeGIMapping(2, 1, 1, 1, 300, 20);  // scene 3: 2 systems, 2 atlases
    last.m_TerrainChunks.push_back(terrain);
    active.Merge(2, middle);
    active.Merge(3, last);

    // After the merges: systems 0-1 | 2-4 | 5-6, renderers 0-1 | 2-7 | 8-9, atlases 0-1 | 2 | 3-4.
    ASSERT_EQ(7u, active.m_Systems.size());
    EXPECT_EQ(8u, active.m_Systems[5].rendererIndex);
    EXPECT_EQ(3, active.m_Systems[5].atlasIndex);
    EXPECT_EQ(5, active.m_SystemAtlases[3].firstSystemId);
    EXPECT_EQ(6, active.m_TerrainChunks[1].firstSystemId);

    const LightmapIndexShift shift = active.RemoveScene(active.FindSceneRange(2));
    // The pair gives the first atlas index that moves and the amount. Atlas 2 goes away, so
    // indices from 3 up drop by one: 3 becomes 2 and 4 becomes 3.
    EXPECT_EQ(LightmapIndexShift(3, -1), shift);
    ASSERT_EQ(4u, active.m_Systems.size());
    ASSERT_EQ(4u, active.m_Renderers.size());
    ASSERT_EQ(4u, active.m_SystemAtlases.size());
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), SystemIdsOf(active));
    // The middle scene took 3 systems with 2 renderers each, so the last scene's renderer indices
    // drop by six, from 8 and 9 to 2 and 3.
    EXPECT_EQ(2u, active.m_Systems[2].rendererIndex);
    EXPECT_EQ(3u, active.m_Systems[3].rendererIndex);
    EXPECT_EQ(2, active.m_Systems[2].atlasIndex);
    EXPECT_EQ(3, active.m_Systems[3].atlasIndex);
    EXPECT_EQ(2, active.m_SystemAtlases[2].firstSystemId);
    EXPECT_EQ(3, active.m_SystemAtlases[3].firstSystemId);
    ASSERT_EQ(1u, active.m_TerrainChunks.size());  // the middle scene's terrain went with it
    EXPECT_EQ(3, active.m_TerrainChunks[0].firstSystemId);
    EXPECT_EQ(2u, active.m_Probesets.size());
    ASSERT_EQ(2u, active.m_SceneRanges.size());
    EXPECT_EQ(2, active.m_SceneRanges[1].firstSystem);
    // Scene 3 had its probe set at 1 + 2 = 3; removing the middle scene's two brings it back to 1.
    EXPECT_EQ(1, active.m_SceneRanges[1].firstProbeSet);
    EXPECT_EQ(nullptr, active.GetRendererInformation(200));
    EXPECT_EQ(&active.m_Renderers[2], active.GetRendererInformation(300));

    // The last record: (-1, 0).
    EXPECT_EQ(LightmapIndexShift(-1, 0), active.RemoveScene(active.FindSceneRange(3)));
    EXPECT_EQ(2u, active.m_Systems.size());
    // One range is left at this point, so -1 and 5 are both outside the list and report no shift.
    EXPECT_EQ(LightmapIndexShift(-1, 0), active.RemoveScene(-1));
    EXPECT_EQ(LightmapIndexShift(-1, 0), active.RemoveScene(5));
}

TEST(EnlightenSceneMappingTests, RemovingASceneWithoutSystemsStillRemovesItsProbeSets)
{
    EnlightenSceneMapping active = MakeGIMapping(1, 1, 1, 1, 100, 0);
    active.ResetSceneRanges(1);
    EnlightenSceneMapping probesOnly = MakeGIMapping(0, 0, 1, 3, 0, 50);
    EnlightenSceneMapping after = MakeGIMapping(1, 1, 1, 1, 300, 80);
    active.Merge(2, probesOnly);
    active.Merge(3, after);
    ASSERT_EQ(5u, active.m_Probesets.size());
    // The argument is a position in the range list, here scene 2. No atlas disappears with it, so
    // no shift is reported even though another scene follows.
    EXPECT_EQ(LightmapIndexShift(-1, 0), active.RemoveScene(1));
    EXPECT_EQ(2u, active.m_Probesets.size());
    EXPECT_EQ(Hash128(80 + 1000, 3), active.m_Probesets[1]);
    EXPECT_EQ(1, active.m_SceneRanges[1].firstProbeSet);
    EXPECT_EQ(1, active.m_SceneRanges[1].firstSystem);
}

TEST(EnlightenSceneMappingTests, TerrainChunkScaleAndOffset)
{
    EnlightenSceneMapping m = MakeGIMapping(8, 1, 8, 0, 700, 0);
    for (int s = 1; s < 8; ++s)
        m.m_Renderers[s].renderer.SetInstanceID(700);  // one terrain object over eight chunks
    // The instance IDs changed after the helper built the lookup, so it must be built again before
    // any query by ID.
    m.RebuildRendererLookup();
    EnlightenTerrainChunksInformation terrain;
    terrain.firstSystemId = 0;
    terrain.numChunksInX = 4;
    terrain.numChunksInY = 2;
    m.m_TerrainChunks.push_back(terrain);

    Vector4f st;
    ASSERT_TRUE(m.GetTerrainChunkST(700, Hash128(5, 1), st));
    // Scale comes first, then offset. System 5 in a grid 4 wide is column 5 % 4 = 1, row 5 / 4 =
    // 1, giving offsets 1 * 0.25 and 1 * 0.5.
    EXPECT_EQ(Vector4f(0.25f, 0.5f, 0.25f, 0.5f), st);
    ASSERT_TRUE(m.GetTerrainChunkST(700, Hash128(2, 1), st));
    EXPECT_EQ(Vector4f(0.25f, 0.5f, 0.5f, 0.0f), st);
    EXPECT_FALSE(m.GetTerrainChunkST(701, Hash128(5, 1), st));
    EXPECT_FALSE(m.GetTerrainChunkST(700, Hash128(9, 1), st));
    int first = -1, x = 0, y = 0;
    // An output that isn't wanted may be passed as null.
    EXPECT_TRUE(m.GetTerrainChunksOfRenderer(700, &first, &x, nullptr));
    EXPECT_EQ(0, first);
    EXPECT_EQ(4, x);
    EXPECT_TRUE(m.GetTerrainChunkCounts(Hash128(0, 1), &x, &y));
    EXPECT_EQ(2, y);
    // System 1 is a chunk of the same terrain, but the counts are found through the hash of the
    // terrain's first system.
    EXPECT_FALSE(m.GetTerrainChunkCounts(Hash128(1, 1), &x, &y));

    // Chunk counts that run past the system list (bad data) stop at its end.
    m.m_TerrainChunks[0].numChunksInY = 1 << 20;
    // The grid now claims 4 * 2^20 chunks against 8 systems. The hash matches none of them, so the
    // search has to end with the list.
    EXPECT_FALSE(m.GetTerrainChunkST(700, Hash128(99, 1), st));
}

// Systems and probe sets are checked separately: a bad probe set range leaves the probe sets alone
// but still lets the systems be cut, as the third row shows.
TEST(EnlightenSceneMappingTests, RemovingRangesWithIndicesPastTheArraysCutsOnlyWhatFits)
{
    struct Row
    {
        int firstSystem, systemCount, firstProbeSet, probeSetCount;
        uint32_t rendererIndex;  // of the range's first system, when it has one
        size_t systemsLeft, probeSetsLeft;
    };
    const Row rows[] = {
        {0, 99, 0, 0, 0, 3, 2},           // more systems than exist: nothing cut
        {-5, 2, 0, 0, 0, 3, 2},           // a negative first system
        {1, 1, 0, 99, 0, 2, 2},           // probe sets past the end: those stay
        {0, 1, 0, 0, 1u << 30, 2, 2},     // its renderers start past the renderer list
        {2, 1, 1, 1, 0, 2, 1},            // a good range, for comparison
    };
    for (const Row& row : rows)
    {
        EnlightenSceneMapping m = MakeGIMapping(3, 1, 1, 2, 100, 0);
        // A zero in the table keeps the index the helper assigned, so the last row's system 2
        // still points at renderer 2. The bounds test keeps the row with -5 from indexing the
        // vector.
        if (row.firstSystem >= 0 && row.firstSystem < 3)
            m.m_Systems[(size_t)row.firstSystem].rendererIndex = row.rendererIndex == 0 ? m.m_Systems[(size_t)row.firstSystem].rendererIndex : row.rendererIndex;
        SceneRange range;
        range.sceneHandle = 1;
        range.firstSystem = row.firstSystem;
        range.systemCount = row.systemCount;
        range.firstProbeSet = row.firstProbeSet;
        range.probeSetCount = row.probeSetCount;
        // The range is pushed by hand so that it can hold values that don't fit the arrays.
        m.m_SceneRanges.push_back(range);
        m.RemoveScene(0);
        EXPECT_EQ(row.systemsLeft, m.m_Systems.size()) << row.firstSystem << " " << row.systemCount;
        EXPECT_EQ(row.probeSetsLeft, m.m_Probesets.size()) << row.firstProbeSet << " " << row.probeSetCount;
        // The lookup has at most one entry per renderer, so one left stale after renderers were
        // cut would be larger than the list.
        EXPECT_LE(m.m_RendererLookup.size(), m.m_Renderers.size());
    }
}
