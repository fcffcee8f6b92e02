/*
 * Checks where a scene's baked lighting data goes and whether the baker's files can be read by the
 * engine. The first test maps scene paths to folders and expects paths that would leave the data
 * folder to be refused. The second bakes one system and one probe set into a temporary folder,
 * then opens the results with the engine's readers. Both sides get just the folder and a hash, so
 * they have to arrive at the same file names by themselves.
 */
#include "Platform/Enlighten/GeoBase.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Tools/ContentBuilder/GIDataBaker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

TEST(GIDataBakerTests, SceneGIFoldersStayInsideTheDataFolder)
{
    struct Row
    {
        const char* scene;
        const char* folder;  // after "<data>/"; null: refused
    };
    // GI goes between the directory and the scene's name, and only the final .zolva is dropped, so
    // c.x.zolva becomes c.x. The refused rows are parent steps, an absolute path, a path with a
    // scheme and a path without a name.
    const Row rows[] = {
        {"Scenes/Level.zolva", "Scenes/GI/Level"}, {"Level", "GI/Level"}, {"a/b/c.x.zolva", "a/b/GI/c.x"},
        {"../Level.zolva", nullptr}, {"Scenes/../../Level", nullptr}, {"/etc/Level", nullptr}, {"archive:/x/Level", nullptr}, {"Scenes/", nullptr},
    };
    for (const Row& row : rows)
    {
        std::string folder, error;
        const bool ok = ContentBuilder::GIDataFolderOfScene("/data", row.scene, folder, &error);
        EXPECT_EQ(row.folder != nullptr, ok) << row.scene;
        if (row.folder != nullptr)
        {
            EXPECT_EQ(std::string("/data/") + row.folder, folder);
        }
        else
        {
            EXPECT_FALSE(error.empty()) << row.scene;
        }
    }
}

TEST(GIDataBakerTests, BakedFilesReadBackThroughTheEngineReaders)
{
    TemporaryFolder data;
    std::string folder, error;
    ASSERT_TRUE(ContentBuilder::GIDataFolderOfScene(data.Path(), "Scenes/Level.zolva", folder, &error));
    ContentBuilder::BakedGISystem system;
    system.inputSystemHash = Hash128(11, 12);
    // The files are found by this hash, and the different halves make its byte order visible in
    // their names.
    system.radiositySystemHash = Hash128(0xabull, 0x1234ull);
    // 4 by 2 gives 8 texels, the number of entries in both rgbTexels and chartMask.
    system.outputWidth = 4;
    system.outputHeight = 2;
    system.workspace = {1, 2, 3};
    system.visibility = {9, 9};
    system.material = {4};
    system.precompute = {5, 6};
    system.rgbTexels = {1, 2, 3, 4, 5, 6, 7, 8};
    system.chartMask = {0, 0, 1, 1, 0, 0, 1, 1};
    ASSERT_TRUE(ContentBuilder::BakeGISystem(folder, system, &error)) << error;
    ContentBuilder::BakedGIProbeSet probes;
    probes.hash = Hash128(77, 78);
    probes.core = {1};
    probes.positions = {0, 1, 2, 0};
    ASSERT_TRUE(ContentBuilder::BakeGIProbeSet(folder, probes, &error)) << error;

    struct stat info;
    // The name is the hash's bytes in memory order: 0xab gives "ab" and seven zero bytes, 0x1234
    // gives "3412" and six. The first byte also names the subfolder.
    EXPECT_EQ(0, stat((data.Path() + "/Scenes/GI/Level/ab/ab000000000000003412000000000000.iws.neo").c_str(), &info));

    // Set up after baking and verified at the end, so it covers the readers.
    LogCapture log;
    log.ForbidAll();
    const core::string f(folder.c_str());
    const Hash128 h = system.radiositySystemHash;
    Enlighten::InputWorkspace* workspace = nullptr;
    ASSERT_TRUE(ReadInputWorkspaceFile(&workspace, f, h));
    EXPECT_EQ(3u, workspace->main.length);
    // The workspace carries the input hash inside, although its file is found by the radiosity
    // hash.
    EXPECT_EQ(0, std::memcmp(&workspace->systemId, &system.inputSystemHash, 16));
    Enlighten::ReleaseInputWorkspace(workspace);
    GIVisibilityData visibility;
    ASSERT_TRUE(ReadVisibilityFile(&visibility, f, h));
    EXPECT_EQ(2u, visibility.length);
    ReleaseGIVisibilityData(visibility);
    Enlighten::ClusterAlbedoWorkspaceMaterialData* material = nullptr;
    ASSERT_TRUE(ReadMaterialDataFile(&material, f, h));
    Enlighten::ReleaseMaterialData(material);
    Enlighten::RadSystemCore* core = nullptr;
    ASSERT_TRUE(ReadSystemCoreFile(&core, f, h));
    uint32_t w = 0, hh = 0;
    core->GetOutputSize(w, hh);
    EXPECT_EQ(4u, w);
    EXPECT_EQ(2u, hh);
    Enlighten::ReleaseSystemCore(core);
    Geo::GeoRGBXTexture* texture = nullptr;
    ASSERT_TRUE(ReadRGBXTextureFile(&texture, f, h));
    // Index 7 is the last of the 8 texels, so a shortened or shifted array would show here.
    EXPECT_EQ(8u, texture->GetTexels()[7]);
    texture->Release();
    GIImage* mask = nullptr;
    ASSERT_TRUE(ReadChartMaskFile(&mask, f, h));
    EXPECT_EQ(1u, mask->pixels[3]);
    ReleaseGIImage(mask);
    Enlighten::RadProbeSetCore* probeCore = nullptr;
    // Probe files are found by the probe set's own hash, not the system's.
    ASSERT_TRUE(ReadProbeSetCoreFile(&probeCore, f, probes.hash));
    Enlighten::ReleaseProbeSetCore(probeCore);
    ProbeSetPositions* positions = nullptr;
    ASSERT_TRUE(ReadProbePositionsFile(&positions, f, probes.hash));
    // The third number of the flat array is the first position's z.
    EXPECT_EQ(2.0f, positions->m_Positions[0].z);
    ProbeSetPositions::Destroy(positions);
    EXPECT_TRUE(log.Verify());
}
