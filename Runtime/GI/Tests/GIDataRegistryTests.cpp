/*
 * Checks how GIDataRegistry loads, lists, commits and unloads radiosity systems and probe sets,
 * using small files written to a temporary folder for each hash. Loading a system core puts its
 * hash on a list of new systems, and CommitNewData empties that list into the loaded one.
 * Unloading is tried by hash, by a set of needed hashes, by callback and all at once. Tests that
 * compare Geo::AlignedLiveCount take it before the first load and again after the last unload.
 */
#include "Platform/Enlighten/GeoBase.h"
#include "Runtime/GI/Enlighten/GIDataFileWriter.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
    // Writes all six files of a system (output 64 x 32) or both files of a probe set.
    void WriteGISystemFiles(const std::string& folder, const Hash128& hash, bool withRGB = true)
    {
        GIDataFileWriter::WriteFile(folder, hash, "iws", true, GIDataFileWriter::InputWorkspace(hash, {GIDataFileWriter::Bytes(32, 1)}));
        GIDataFileWriter::WriteFile(folder, hash, "vis", false, GIDataFileWriter::Visibility(GIDataFileWriter::Bytes(4, 2)));
        GIDataFileWriter::WriteFile(folder, hash, "caw", false, GIDataFileWriter::MaterialData(hash, {GIDataFileWriter::Bytes(16, 3)}));
        GIDataFileWriter::WriteFile(folder, hash, "rsc", true, GIDataFileWriter::SystemCore(hash, 64, 32, {GIDataFileWriter::Bytes(8, 4)}));
        // Leaving this file out gives a system whose core is readable but whose texture is
        // missing, as the undo test needs.
        if (withRGB)
            GIDataFileWriter::WriteFile(folder, hash, "rgb", false, GIDataFileWriter::RGBXTexture(1, 1, {9}));
        GIDataFileWriter::WriteFile(folder, hash, "ecm", false, GIDataFileWriter::ChartMask(2, 1, {1, 2}));
    }

    bool LoadWholeGISystem(GIDataRegistry& registry, const std::string& folder, const Hash128& hash)
    {
        const core::string f(folder.c_str());
        // Stops at the first failure, so later parts are not tried. There is no call for the
        // texture or chart mask, because LoadSystemCore deals with them.
        return registry.LoadInputWorkspace(f, hash) && registry.LoadVisibilityData(f, hash) && registry.LoadSystemCore(f, hash) && registry.LoadMaterialData(f, hash);
    }

    bool GIRegistryNoneRegistered(const Hash128&, void*) { return false; }
    // Tests the lowest bit of the hash's first word: (3, 1) counts as registered and (2, 1) does
    // not. The user pointer is unused, and the tests pass null.
    bool GIRegistryOddRegistered(const Hash128& h, void*) { return (h.hashData.u64[0] & 1) != 0; }
}

TEST(GIDataRegistryTests, LoadCommitAndUnloadSystems)
{
    TemporaryFolder folder;
    const size_t live = Geo::AlignedLiveCount();
    // Files are written for all three, but c is never loaded, so it can later stand for a needed
    // system that isn't there.
    const Hash128 a(1, 0), b(2, 0), c(3, 0);
    for (const Hash128& h : {a, b, c})
        WriteGISystemFiles(folder.Path(), h);
    GIDataRegistry registry;
    ASSERT_TRUE(LoadWholeGISystem(registry, folder.Path(), a));
    ASSERT_TRUE(registry.LoadSystemCore(folder.Path().c_str(), a));  // twice: listed twice
    ASSERT_TRUE(LoadWholeGISystem(registry, folder.Path(), b));
    // The core of a was loaded twice and that of b once, which makes three entries. The other
    // loads add none.
    EXPECT_EQ(3u, registry.m_NewSystems.Size());
    // Sorting also removes duplicates, which takes the count from 3 to 2.
    registry.m_NewSystems.Sort();
    EXPECT_EQ(2u, registry.m_NewSystems.Size());
    registry.CommitNewData();
    EXPECT_EQ(0u, registry.m_NewSystems.Size());
    registry.m_LoadedSystems.Sort();
    EXPECT_EQ(2u, registry.m_LoadedSystems.Size());

    registry.UnloadSystem(Hash128(99, 99));  // unknown: nothing changes
    EXPECT_EQ(2u, registry.m_SystemData.size());

    GI::HashSet needed;
    needed.Append(b);
    needed.Append(c);
    // Removes what is loaded but not in the set. That is a alone: b is needed, and c is merely
    // absent, which is not an error.
    registry.UnloadSystemsNotIn(needed);
    EXPECT_EQ(nullptr, registry.FindSystemData(a));
    EXPECT_NE(nullptr, registry.FindSystemData(b));

    // The callback denies every hash, so b goes as well, and the live count must be back at its
    // starting value.
    registry.UnloadUnregistered(&GIRegistryNoneRegistered, &GIRegistryNoneRegistered, nullptr);
    EXPECT_TRUE(registry.m_SystemData.empty());
    EXPECT_EQ(live, Geo::AlignedLiveCount());
}

TEST(GIDataRegistryTests, AFailedTextureOrChartMaskUndoesTheSystem)
{
    TemporaryFolder folder;
    const Hash128 h(5, 5);
    WriteGISystemFiles(folder.Path(), h, false);
    GIDataRegistry registry;
    const core::string f(folder.Path().c_str());
    // Loaded first so that an entry for this hash already exists. The failure below must then
    // remove the workspace too, not just the core it was reading.
    ASSERT_TRUE(registry.LoadInputWorkspace(f, h));
    LogCapture log;
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("Failed opening GI file at relative path: '05/05000000000000000500000000000000.rgb'."));
    EXPECT_FALSE(registry.LoadSystemCore(f, h));
    EXPECT_TRUE(log.Verify());
    EXPECT_EQ(nullptr, registry.FindSystemData(h)) << "the partial entry is gone";
    // A failed system must not stay listed as new, or a later commit would take it for loaded.
    EXPECT_EQ(0u, registry.m_NewSystems.Size());
}

TEST(GIDataRegistryTests, DynamicBuffersFollowTheSystemTextureSize)
{
    TemporaryFolder folder;
    const size_t live = Geo::AlignedLiveCount();
    const Hash128 h(7, 0);
    WriteGISystemFiles(folder.Path(), h);
    GIDataRegistry registry;
    ASSERT_TRUE(LoadWholeGISystem(registry, folder.Path(), h));
    RadiosityData* data = registry.FindSystemData(h);
    ASSERT_NE(nullptr, data);
    int w = 0, hh = 0;
    ASSERT_TRUE(data->GetSystemTextureSize(w, hh));
    // The system texture is half the core's output in both directions: 64 x 32 becomes 32 x 16.
    EXPECT_EQ(32, w);
    EXPECT_EQ(16, hh);
    // Peek reports what exists and creates nothing, whereas the Get call below makes the buffer on
    // first use. The order of these two lines matters.
    EXPECT_EQ(nullptr, data->PeekAlbedoTextureData());
    uint8_t* albedo = data->GetAlbedoTextureData();
    ASSERT_NE(nullptr, albedo);
    // 32 x 16 x 4 = 2048 and 4096 zero bytes.
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ(0, albedo[i]) << i;
    // Emissive data takes 8 bytes a texel: 32 x 16 x 8 = 4096. It can be peeked at here without a
    // Get of its own, so asking for albedo has created both.
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(0, data->PeekEmissiveTextureData()[i]) << i;
    EXPECT_NE(nullptr, data->GetAlbedoBuffer());
    EXPECT_NE(nullptr, data->GetDynamicMaterialWorkspace());

    // Without an input workspace nothing is made.
    RadiosityData partial;
    // These are borrowed from the registry's entry, which still owns them, so partial must not be
    // used after UnloadAll.
    partial.system = data->system;
    partial.materialData = data->materialData;
    // Counted again here because the buffers made above are still alive. A refused request has to
    // leave this number unchanged.
    const size_t before = Geo::AlignedLiveCount();
    EXPECT_EQ(nullptr, partial.GetAlbedoBuffer());
    EXPECT_EQ(before, Geo::AlignedLiveCount());
    registry.UnloadAll();
    EXPECT_EQ(live, Geo::AlignedLiveCount());
}

TEST(GIDataRegistryTests, ProbeSetsLoadAndUnload)
{
    TemporaryFolder folder;
    const size_t live = Geo::AlignedLiveCount();
    const Hash128 even(2, 1), odd(3, 1), broken(5, 1);
    for (const Hash128& h : {even, odd, broken})
        GIDataFileWriter::WriteFile(folder.Path(), h, "rpc", true, GIDataFileWriter::ProbeSetCore(h, {GIDataFileWriter::Bytes(4, 1)}));
    GIDataFileWriter::WriteFile(folder.Path(), even, "pos", false, GIDataFileWriter::ProbePositions({1, 2, 3, 4}));
    GIDataFileWriter::WriteFile(folder.Path(), odd, "pos", false, GIDataFileWriter::ProbePositions({}));
    GIDataFileWriter::Bytes shortPositions = GIDataFileWriter::ProbePositions({1, 2, 3, 4, 5, 6, 7, 8});
    // One byte short: the count still says two positions, but the last float is incomplete.
    shortPositions.resize(shortPositions.size() - 1);
    GIDataFileWriter::WriteFile(folder.Path(), broken, "pos", false, shortPositions);
    GIDataRegistry registry;
    const core::string f(folder.Path().c_str());
    ASSERT_TRUE(registry.LoadProbeSet(f, even));
    ASSERT_TRUE(registry.LoadProbeSet(f, odd));
    {
        LogCapture log;
        // Names the positions file, so the core had been read by then. The next check shows that
        // it was dropped along with the entry.
        log.Expect(kLogTypeError, "Failed reading from: '05/05000000000000000100000000000000.pos'.\n");
        EXPECT_FALSE(registry.LoadProbeSet(f, broken));
        EXPECT_TRUE(log.Verify());
    }
    EXPECT_EQ(nullptr, registry.FindProbeSetData(broken));
    // Four floats make one position. The empty set of odd is valid too and keeps its entry.
    EXPECT_EQ(1u, registry.FindProbeSetData(even)->positions->m_Positions.size());
    EXPECT_TRUE(registry.FindProbeSetData(odd)->positions->m_Positions.empty());
    registry.CommitNewData();
    // Keeps the hashes that the callback accepts, so odd stays and even goes.
    registry.UnloadUnregistered(&GIRegistryOddRegistered, &GIRegistryOddRegistered, nullptr);
    EXPECT_EQ(nullptr, registry.FindProbeSetData(even));
    EXPECT_NE(nullptr, registry.FindProbeSetData(odd));
    registry.UnloadAll();
    EXPECT_EQ(live, Geo::AlignedLiveCount());
}
