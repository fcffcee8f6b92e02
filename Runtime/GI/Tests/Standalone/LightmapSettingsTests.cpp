// Lightmap settings: the lightmap limit, per-scene ranges and renumbering, the copy-on-write render
// data, and the stored layout with its upgrades from older versions.

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Graphics/Format/FormatEnums.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Testing/LogCapture.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
    // Tests lightmap settings as an edited object, as shared render data, as stored data and as
    // part of a multi-scene setup, along with the material hash used for GI. SomeLightmaps
    // supplies default entries where only the number matters. Upgrade tests write a small
    // old-style struct, describe it with a type tree and read both into a real LightmapSettings.
    // Merging tests make one settings object the active manager and pass scene objects through the
    // load, activate and unload handlers. Managers, the colour space query, the realtime output
    // format and the scene registry are global, so tests that change them also reset them.
    dynamic_array<LightmapData> SomeLightmaps(size_t count)
    {
        dynamic_array<LightmapData> list(kMemDynamicArray);
        list.resize_initialized(count);
        return list;
    }

    class LightmapSettingsTest : public testing::Test
    {
    protected:
        void SetUp() override { m_Settings = CreateObjectFromCode<LightmapSettings>(); }
        void TearDown() override { DestroySingleObject(m_Settings); }
        LightmapSettings* m_Settings = nullptr;
    };

    // ---- older stored layouts, built under the class's type names ----

    struct OldGISettingsV1
    {
        // writeDynamicEnv steers the test and is never stored. When it is false the field is
        // missing from both the bytes and the type tree, as both come from the same Transfer.
        DECLARE_SERIALIZE_NO_PPTR(GISettings)
        bool writeDynamicEnv = true;
        bool dynamicEnv = true;
    };
    template<class TransferFunction> void OldGISettingsV1::Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        // A value to look for after reading: it shows that the rest of the nested settings arrives
        // even when the environment field is absent.
        float bounce = 2.0f;
        transfer.Transfer(bounce, "m_BounceScale");
        if (writeDynamicEnv)
            transfer.Transfer(dynamicEnv, "m_DynamicEnv");
        // A bool takes one byte, so the stream is padded before whatever follows.
        transfer.Align();
    }

    // The write flags decide whether a field exists at all, which is not the same as storing its
    // default. In version 10 a stored m_UseShadowMask of false reads as off, while a missing one
    // reads as on.
    struct OldLightmapSettings
    {
        DECLARE_SERIALIZE_NO_PPTR(LightmapSettings)
        int version = 11;
        int lightmapsMode = 1;
        bool writeShadowMaskMode = false;
        int shadowMaskMode = 0;
        bool writeUseShadowMask = false;
        bool useShadowMask = true;
        bool writeOldGISettings = false;
        OldGISettingsV1 oldGISettings;
        bool enableRealtime = true;
    };
    template<class TransferFunction> void OldLightmapSettings::Transfer(TransferFunction& transfer)
    {
        // Taken from a member so that one struct can pose as any version from 1 to 11.
        transfer.SetVersion(version);
        transfer.Transfer(lightmapsMode, "m_LightmapsMode");
        if (writeShadowMaskMode)
            transfer.Transfer(shadowMaskMode, "m_ShadowMaskMode");
        if (writeUseShadowMask)
        {
            transfer.Transfer(useShadowMask, "m_UseShadowMask");
            transfer.Align();
        }
        if (writeOldGISettings)
            transfer.Transfer(oldGISettings, "m_GISettings");
    }

    void ReadOldLayout(LightmapSettings& settings, OldLightmapSettings& stored)
    {
        // Bytes and type tree must come from the same object with unchanged write flags; otherwise
        // the tree would describe fields the bytes do not have.
        const std::vector<uint8_t> bytes = ContentBuilder::WriteBinary(stored, 0);
        std::shared_ptr<TypeTree> tree = ContentBuilder::BuildTypeTree(stored, "LightmapSettings", 0);
        SerializationTests::ByteSource source(bytes);
        TypeTreeReadTransfer reader(0);
        reader.SetupRead(*tree, &source.Cacher(), 0, bytes.size());
        // Reads by the stored tree instead of the current layout, which is what lets renamed or
        // missing fields reach the upgrade code.
        settings.TransferTypeTreeRead(reader);
        reader.EndRead();
    }
}

TEST_F(LightmapSettingsTest, AppendStopsExactlyAtTheLightmapLimit)
{
    LogCapture log;
    // 65500 + 33 = 65533, exactly the limit, so both appends must succeed.
    ASSERT_TRUE(m_Settings->AppendLightmaps(1, SomeLightmaps(65500)));
    ASSERT_TRUE(m_Settings->AppendLightmaps(2, SomeLightmaps(33)));
    EXPECT_EQ(65533u, m_Settings->GetLightmaps().size());
    // The render data keeps its own texture ids, and their number has to follow the list.
    EXPECT_EQ(65533, m_Settings->GetSharedData()->GetLightmapTextureIDCount());
    EXPECT_EQ(2u, m_Settings->GetSceneLightmapRanges().size());
    log.ForbidAll();
    EXPECT_TRUE(log.Verify());

    // Back to 65500 entries, where 34 more would make 65534, one too many.
    m_Settings->RemoveSceneLightmaps(2);
    ASSERT_EQ(65500u, m_Settings->GetLightmaps().size());
    log.Expect(kLogTypeError, "Can't append 34 lightmaps, since that would exceed the 65533 lightmaps limit. ");
    EXPECT_FALSE(m_Settings->AppendLightmaps(3, SomeLightmaps(34)));
    // A refused append changes nothing: neither the list nor the scene ranges grow.
    EXPECT_EQ(65500u, m_Settings->GetLightmaps().size());
    EXPECT_EQ(1u, m_Settings->GetSceneLightmapRanges().size());
    // The total would be 135500, which cut to 16 bits is 4428 and would seem to fit, so the check
    // needs a wider type.
    log.Expect(kLogTypeError, "Can't append 70000 lightmaps, since that would exceed the 65533 lightmaps limit. ");
    EXPECT_FALSE(m_Settings->AppendLightmaps(4, SomeLightmaps(70000)));
    EXPECT_TRUE(log.Verify());
}

TEST_F(LightmapSettingsTest, AppendingAnEmptyListAddsNoRange)
{
    LogCapture log;
    log.ForbidAll();
    // Nothing to add still counts as success, so a true result does not prove that the scene now
    // has a range.
    EXPECT_TRUE(m_Settings->AppendLightmaps(1, SomeLightmaps(0)));
    EXPECT_TRUE(m_Settings->GetSceneLightmapRanges().empty());
    EXPECT_TRUE(log.Verify());
}

TEST_F(LightmapSettingsTest, RemovingSceneRangesGivesTheShiftForLaterScenes)
{
    // After the three appends scene 10 holds indices 0 and 1, scene 20 holds 2 to 4, and scene 30
    // holds 5.
    ASSERT_TRUE(m_Settings->AppendLightmaps(10, SomeLightmaps(2)));
    ASSERT_TRUE(m_Settings->AppendLightmaps(20, SomeLightmaps(3)));
    ASSERT_TRUE(m_Settings->AppendLightmaps(30, SomeLightmaps(1)));
    // An unknown scene gives (-1, 0), meaning no index has to move.
    EXPECT_EQ(LightmapIndexShift(-1, 0), m_Settings->RemoveSceneLightmaps(99));
    // Scene 20 ended before index 5 and had 3 lightmaps, so indices from 5 up move down by 3 and
    // scene 30 goes from 5 to 2.
    EXPECT_EQ(LightmapIndexShift(5, -3), m_Settings->RemoveSceneLightmaps(20));
    ASSERT_EQ(2u, m_Settings->GetSceneLightmapRanges().size());
    // For lightmap ranges firstSystem holds the first lightmap index, here the shifted 2.
    EXPECT_EQ(2, m_Settings->GetSceneLightmapRanges()[1].firstSystem);
    EXPECT_EQ(3u, m_Settings->GetLightmaps().size());
    // The last range has nothing behind it, so the result equals that for an unknown scene
    // although a lightmap was removed. Callers cannot tell the two apart by the shift.
    EXPECT_EQ(LightmapIndexShift(-1, 0), m_Settings->RemoveSceneLightmaps(30));
    EXPECT_EQ(2u, m_Settings->GetLightmaps().size());
}

TEST_F(LightmapSettingsTest, OffsetMovesIndicesAtOrAboveTheThresholdAndNeverTheMarkers)
{
    struct Row
    {
        // One 32-bit word carries both indices, baked in the low half and realtime in the high
        // half, each with its own threshold and shift.
        uint16_t baked, realtime;
        uint16_t bakedAfter, realtimeAfter;
    };
    // Baked (5, -3), realtime (2, -1).
    const Row rows[] = {
        {4, 1, 4, 1}, {5, 2, 2, 1}, {7, 9, 4, 8}, {0xFFFD, 0xFFFD, 0xFFFA, 0xFFFC}, {0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE}, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
    };
    for (const Row& row : rows)
    {
        // For the row {7, 9}, 7 is at least 5 and becomes 4, and 9 is at least 2 and becomes 8.
        // 0xFFFD still moves, while 0xFFFE and 0xFFFF stay as they are.
        const uint32_t moved = LightmapSettings::OffsetLightmapIndexWord(row.baked | ((uint32_t)row.realtime << 16), {5, -3}, {2, -1});
        EXPECT_EQ(row.bakedAfter, moved & 0xFFFF) << row.baked;
        EXPECT_EQ(row.realtimeAfter, moved >> 16) << row.realtime;
    }
    // An additive load shifts up from 0.
    EXPECT_EQ(2u | (3u << 16), LightmapSettings::OffsetLightmapIndexWord(0u | (1u << 16), {0, 2}, {0, 2}));
    // With threshold 0 both markers pass the comparison, and adding 2 would wrap 0xFFFF to 1 and
    // 0xFFFE to 0, so they need a test of their own.
    EXPECT_EQ(0xFFFFu | (0xFFFEu << 16), LightmapSettings::OffsetLightmapIndexWord(0xFFFFu | (0xFFFEu << 16), {0, 2}, {0, 2}));

    MeshRenderer* renderer = CreateObjectFromCode<MeshRenderer>();
    renderer->SetLightmapIndex(7);
    renderer->SetLightmapIndexDynamic(0xFFFF);
    // The null entry checks that gaps in the renderer list are skipped.
    Renderer* list[2] = {renderer, nullptr};
    // The realtime shift (0, 4) applies from index 0, so the 0xFFFF set above survives only
    // because it is a marker.
    LightmapSettings::OffsetRendererLightmapIndices(list, 2, {5, -3}, {0, 4});
    EXPECT_EQ(4, renderer->GetLightmapIndex());
    EXPECT_EQ(0xFFFF, renderer->GetLightmapIndexDynamic());
    DestroySingleObject(renderer);
}

TEST_F(LightmapSettingsTest, ARenderHolderKeepsItsSnapshotWhileTheMainThreadEdits)
{
    ASSERT_TRUE(m_Settings->AppendLightmaps(1, SomeLightmaps(2)));
    // Set before the data is acquired, so 3 belongs to the snapshot the reader compares against.
    m_Settings->GetGISettings().m_BounceScale = 3.0f;
    SharedLightmapSettingsData* held = m_Settings->AcquireSharedData();
    // One reference belongs to the settings and one to this test.
    EXPECT_EQ(2, held->GetRefCount());

    std::atomic<bool> stop{false};
    std::atomic<int> changes{0};
    // The thread reads only the held snapshot and takes no lock. That works as long as the main
    // thread never writes to data someone else holds.
    std::thread reader([&] {
        while (!stop.load())
        {
            if (held->m_GISettings.m_BounceScale != 3.0f || held->GetLightmapTextureIDCount() != 2 || held->m_Data.lightmapCount != 2)
                ++changes;
        }
    });
    // Edits go through the GI settings, the list and the mode, so each of these paths has to move
    // to its own copy before writing.
    for (int i = 0; i < 200; ++i)
    {
        m_Settings->GetGISettings().m_BounceScale = (float)i;
        m_Settings->SetLightmaps(SomeLightmaps((size_t)(i % 5)));
        m_Settings->SetLightmapsMode(i % 2);
    }
    // Must be set before join, or the reader would loop forever.
    stop = true;
    reader.join();
    EXPECT_EQ(0, changes.load());
    EXPECT_NE(held, m_Settings->GetSharedData());
    // The settings dropped their reference when they moved to a copy, leaving the test as the only
    // holder.
    EXPECT_EQ(1, held->GetRefCount());
    EXPECT_EQ(199.0f, m_Settings->GetGISettings().m_BounceScale);
    // Comes after join because the reader used this data; it gives up the last reference.
    held->Release();
}

TEST_F(LightmapSettingsTest, TheActiveSettingsOwnTheRenderData)
{
    SetManagerInContext(ManagerContext::kLightmapSettings, m_Settings);
    ASSERT_TRUE(m_Settings->AppendLightmaps(1, SomeLightmaps(3)));
    // Compared by address: the global getter must return the active settings' own data, not a copy
    // with equal values. Checked after the append, which may replace the data.
    EXPECT_EQ(m_Settings->GetSharedData(), &GetSharedLightmapSettingsData());
    EXPECT_EQ(3, GetSharedLightmapSettingsData().m_Data.lightmapCount);
    // Removes the manager before TearDown destroys the settings, so the context is not left
    // pointing at a dead object. The getter then falls back to other data.
    SetManagerInContext(ManagerContext::kLightmapSettings, nullptr);
    EXPECT_NE(m_Settings->GetSharedData(), &GetSharedLightmapSettingsData());
}

namespace
{
    // The query is a plain function pointer and cannot capture anything, so a test passes the
    // colour space through this global.
    int gTestColorSpace = 0;
    int TestColorSpace() { return gTestColorSpace; }
}

TEST_F(LightmapSettingsTest, DecodeValuesFollowTheFirstLightmapAndTheColourSpace)
{
    SetActiveColorSpaceQuery(&TestColorSpace);
    gTestColorSpace = 0;
    // No lightmap: the plain values, in the render data too once the list changes.
    EXPECT_EQ(Vector4f(1.0f, 1.0f, 0.0f, 0.0f), m_Settings->GetLightmapDecodeValues());
    // 0.45454547 is 1 / 2.2. The exponent follows the colour space, while the factor 5 follows the
    // realtime format.
    EXPECT_EQ(Vector4f(5.0f, 0.45454547f, 0.0f, 0.0f), m_Settings->GetRealtimeLightmapDecodeValues());

    Texture2D* rgbm = CreateObjectFromCode<Texture2D>();
    // The two textures get different usage modes so that the result tells which one decided. The
    // values with factor 5 and a last component of 1 come from the first.
    rgbm->SetUsageMode(2);
    Texture2D* second = CreateObjectFromCode<Texture2D>();
    second->SetUsageMode(0);
    dynamic_array<LightmapData> lightmaps = SomeLightmaps(2);
    lightmaps[0].m_Lightmap = rgbm;
    lightmaps[1].m_Lightmap = second;
    ASSERT_TRUE(m_Settings->AppendLightmaps(1, lightmaps));
    EXPECT_EQ(Vector4f(5.0f, 1.0f, 0.0f, 1.0f), m_Settings->GetLightmapDecodeValues());
    EXPECT_EQ(Vector4f(5.0f, 1.0f, 0.0f, 1.0f), m_Settings->GetSharedData()->m_Data.hdrDecode);
    // The realtime values in the render data are refreshed by the same list change, although no
    // realtime lightmap was added.
    EXPECT_EQ(Vector4f(5.0f, 0.45454547f, 0.0f, 0.0f), m_Settings->GetSharedData()->m_Data.dynamicHdrDecode);

    gTestColorSpace = 1;
    // Worked out on each call, so the new colour space shows without touching the list. 34.493244
    // is 5 raised to 2.2, and 2.2 is now the exponent.
    EXPECT_EQ(Vector4f(34.493244f, 2.2f, 0.0f, 1.0f), m_Settings->GetLightmapDecodeValues());
    LightmapSettings::SetRealtimeGIOutputFormat((int)TextureFormat::RGB9e5);
    // RGB9e5 needs no range factor, so the first value is 1; in colour space 1 the exponent is 1
    // as well.
    EXPECT_EQ(Vector4f(1.0f, 1.0f, 0.0f, 0.0f), m_Settings->GetRealtimeLightmapDecodeValues());
    // Also leaves RGBAHalf selected, so the RGB9e5 choice does not reach later tests.
    LightmapSettings::SetRealtimeGIOutputFormat((int)TextureFormat::RGBAHalf);
    EXPECT_EQ(Vector4f(5.0f, 1.0f, 0.0f, 0.0f), m_Settings->GetRealtimeLightmapDecodeValues());

    SetActiveColorSpaceQuery(nullptr);
    DestroySingleObject(rgbm);
    DestroySingleObject(second);
}

// Realtime lightmaps published into settings without a baked lightmap bring their decode values
// into the render data (the baked list never changes there to refresh them).
TEST_F(LightmapSettingsTest, PublishedRealtimeLightmapsBringTheirDecodeValues)
{
    SetActiveColorSpaceQuery(&TestColorSpace);
    gTestColorSpace = 0;
    LightmapSettings::SetRealtimeGIOutputFormat((int)TextureFormat::RGB9e5);
    const LightmapEntryTextures records[1] = {{7, 0, 0}};
    // Only the realtime ids are published here, with the baked list left empty, so this call has
    // to refresh the decode values itself.
    m_Settings->SetRealtimeLightmapTextureIDs(records, 1);
    // The factor 1 comes from RGB9e5 and 1 / 2.2 from colour space 0, the one pairing the test
    // above does not cover.
    EXPECT_EQ(Vector4f(1.0f, 0.45454547f, 0.0f, 0.0f), m_Settings->GetSharedData()->m_Data.dynamicHdrDecode);
    LightmapSettings::SetRealtimeGIOutputFormat((int)TextureFormat::RGBAHalf);
    SetActiveColorSpaceQuery(nullptr);
}

TEST_F(LightmapSettingsTest, WritingBakedEnvironmentWithBakedLightmapsOffStoresRealtime)
{
    struct Row
    {
        unsigned mode;
        bool baked;
        unsigned stored;
    };
    // Only the first row changes on writing: mode 1 with baked lightmaps off is stored as 0. The
    // others show that mode 1 survives with baking on and that 0 stays 0.
    const Row rows[] = {{1, false, 0}, {1, true, 1}, {0, false, 0}};
    for (const Row& row : rows)
    {
        GISettings& gi = m_Settings->GetGISettings();
        gi.m_EnvironmentLightingMode = row.mode;
        gi.m_EnableBakedLightmaps = row.baked;
        const std::vector<uint8_t> bytes = ContentBuilder::WriteBinary(*m_Settings, 0);
        // The replacement is made in the written value alone, so saving does not alter the
        // settings being edited.
        EXPECT_EQ(row.mode, m_Settings->GetGISettings().m_EnvironmentLightingMode) << "the held value stays";
        LightmapSettings* read = CreateObjectFromCode<LightmapSettings>();
        SerializationTests::ByteSource source(bytes);
        BinaryReadTransfer reader(0, read->GetMemoryLabel());
        reader.SetupRead(&source.Cacher(), 0, bytes.size());
        read->TransferBinaryRead(reader);
        // EndRead returns the bytes consumed; matching the full size shows that writer and reader
        // agree on the layout.
        EXPECT_EQ(bytes.size(), reader.EndRead());
        EXPECT_EQ(row.stored, read->GetGISettings().m_EnvironmentLightingMode) << row.mode << row.baked;
        EXPECT_EQ(row.baked, read->GetGISettings().m_EnableBakedLightmaps);
        DestroySingleObject(read);
    }
}

TEST_F(LightmapSettingsTest, OlderStoredVersionsUpgrade)
{
    // A row is one stored layout and the three values expected after the upgrade. A value whose
    // write flag is false never reaches the stream.
    struct Row
    {
        const char* what;
        int version;
        int mode;
        bool writeShadowMaskMode;
        int shadowMaskMode;
        bool writeUseShadowMask;
        bool useShadowMask;
        int expectMode;
        bool expectShadowmask;
        bool expectRealtime;
    };
    // Mode 2 becomes 1 in version 8 but is kept in version 9, and mode 0 becomes 1 in versions 1
    // and 3 but is kept in version 11. A stored shadow mask mode of 0 means off, 1 and 2 mean on.
    // Without any shadow mask field, versions 1 and 8 end up off, versions 10 and 11 on.
    const Row rows[] = {
        {"v8 mode 2", 8, 2, false, 0, false, true, 1, false, true},
        {"v9 mode 2 stays 2", 9, 2, true, 2, false, true, 2, true, true},
        {"v3 always mode 1", 3, 0, true, 1, false, true, 1, true, true},
        {"v9 shadow mask mode 0", 9, 1, true, 0, false, true, 1, false, true},
        {"v9 shadow mask mode 2", 9, 1, true, 2, false, true, 1, true, true},
        {"v10 use shadow mask false", 10, 1, false, 0, true, false, 1, false, true},
        {"v10 without the field", 10, 1, false, 0, false, false, 1, true, true},
        {"v11 keeps the mode", 11, 0, false, 0, false, false, 0, true, true},
        {"v1 baked only", 1, 0, false, 0, false, false, 1, false, false},
    };
    for (const Row& row : rows)
    {
        // New settings for every row, so a value read for one row cannot pass for the result of a
        // missing field in the next.
        LightmapSettings* settings = CreateObjectFromCode<LightmapSettings>();
        OldLightmapSettings stored;
        stored.version = row.version;
        stored.lightmapsMode = row.mode;
        stored.writeShadowMaskMode = row.writeShadowMaskMode;
        stored.shadowMaskMode = row.shadowMaskMode;
        stored.writeUseShadowMask = row.writeUseShadowMask;
        stored.useShadowMask = row.useShadowMask;
        ReadOldLayout(*settings, stored);
        EXPECT_EQ(row.expectMode, settings->GetLightmapsMode()) << row.what;
        EXPECT_EQ(row.expectShadowmask, settings->GetUseShadowmask()) << row.what;
        EXPECT_EQ(row.expectRealtime, settings->GetGISettings().m_EnableRealtimeLightmaps) << row.what;
        DestroySingleObject(settings);
    }
}

TEST_F(LightmapSettingsTest, OldGISettingsTakeTheEnvironmentFromDynamicEnv)
{
    struct Row
    {
        bool write;
        bool dynamicEnv;
        unsigned expect;
    };
    // The old flag is turned round: dynamicEnv false gives mode 1, true gives mode 0, and a
    // missing flag counts as true.
    const Row rows[] = {{true, false, 1}, {true, true, 0}, {false, false, 0}};
    for (const Row& row : rows)
    {
        LightmapSettings* settings = CreateObjectFromCode<LightmapSettings>();
        // 7 is neither of the expected results, so the check proves that the upgrade sets the mode
        // even when the old field is absent.
        settings->GetGISettings().m_EnvironmentLightingMode = 7;
        OldLightmapSettings stored;
        // The outer settings stay at version 11 while the nested block is version 1, so the nested
        // upgrade has to go by its own version.
        stored.writeOldGISettings = true;
        stored.oldGISettings.writeDynamicEnv = row.write;
        stored.oldGISettings.dynamicEnv = row.dynamicEnv;
        ReadOldLayout(*settings, stored);
        EXPECT_EQ(row.expect, settings->GetGISettings().m_EnvironmentLightingMode) << row.write << row.dynamicEnv;
        EXPECT_EQ(2.0f, settings->GetGISettings().m_BounceScale);
        DestroySingleObject(settings);
    }
}

TEST_F(LightmapSettingsTest, BakeWorkflowTwoFoldsAfterATransfer)
{
    m_Settings->SetBakeWorkflow(2);
    // Starts as false so that the true expected below can only come from the folding.
    m_Settings->GetGISettings().m_EnableBakedLightmaps = false;
    // The bytes are ignored; the transfer itself is what counts. Unlike the environment mode, this
    // change is made in the live settings, so even a save turns workflow 2 into 1.
    ContentBuilder::WriteBinary(*m_Settings, 0);
    EXPECT_EQ(1, m_Settings->GetBakeWorkflow());
    EXPECT_TRUE(m_Settings->GetGISettings().m_EnableBakedLightmaps);
    EXPECT_FALSE(m_Settings->GetGISettings().m_EnableRealtimeLightmaps);
}

TEST_F(LightmapSettingsTest, CopyFromTakesLightmapsAndMappingButNotTheModes)
{
    LightmapSettings* other = CreateObjectFromCode<LightmapSettings>();
    ASSERT_TRUE(other->AppendLightmaps(4, SomeLightmaps(3)));
    EnlightenSystemInformation system;
    system.inputSystemHash = Hash128(9, 9);
    other->GetEnlightenSceneMapping().m_Systems.push_back(system);
    // Differs from the mode 1 that the target has, so a copied mode would be noticed below.
    other->SetLightmapsMode(0);
    const LightmapEntryTextures realtime[2] = {{5, 6, 7}, {8, 9, 10}};
    other->SetRealtimeLightmapTextureIDs(realtime, 2);
    m_Settings->CopyFrom(*other);
    // Copying from itself must change nothing. If the target were cleared before reading the
    // source, everything checked below would be lost.
    m_Settings->CopyFrom(*m_Settings);
    EXPECT_EQ(3u, m_Settings->GetLightmaps().size());
    EXPECT_EQ(1u, m_Settings->GetSceneLightmapRanges().size());
    // Index 0 is the copied system, found by its hash in the target's own mapping.
    EXPECT_EQ(0, m_Settings->GetEnlightenSceneMapping().FindSystemIndex(Hash128(9, 9)));
    EXPECT_EQ(1, m_Settings->GetLightmapsMode());
    ASSERT_EQ(2, m_Settings->GetSharedData()->GetRealtimeLightmapTextureIDCount());
    // The last id of the second record, so whole records are copied and not only their first
    // field.
    EXPECT_EQ(10, m_Settings->GetSharedData()->GetRealtimeLightmapTextureIDs()[1].shadowMask);
    DestroySingleObject(other);
}

TEST(LightmapSettingsMath, BarycentricCoordinatesInEachDroppedAxis)
{
    struct Row
    {
        Vector3f p0, p1, p2, q;
    };
    // Each triangle lies flat in a coordinate plane, so the axis along its normal is the one to
    // drop. Dropping another would squash it to a line with zero area and leave the division
    // without a usable divisor.
    const Row rows[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.25f, 0.25f, 0}},   // normal along z
        {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0.5f, 0, 0.25f}},    // along y
        {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0.1f, 0.7f}},     // along x
    };
    for (const Row& row : rows)
    {
        float b[3];
        LightmapSettings::CalculateBarycentricCoordinates(row.p0, row.p1, row.p2, row.q, b);
        // Rebuilds the point from the weights. In the first row the weights are 0.5, 0.25 and
        // 0.25, which lead back to (0.25, 0.25, 0).
        const Vector3f back(b[0] * row.p0.x + b[1] * row.p1.x + b[2] * row.p2.x, b[0] * row.p0.y + b[1] * row.p1.y + b[2] * row.p2.y,
                            b[0] * row.p0.z + b[1] * row.p1.z + b[2] * row.p2.z);
        EXPECT_NEAR(row.q.x, back.x, 1e-6f);
        EXPECT_NEAR(row.q.y, back.y, 1e-6f);
        EXPECT_NEAR(row.q.z, back.z, 1e-6f);
        // The first corner is the origin in every row, so b[0] adds nothing to the rebuilt point.
        // This sum is the only check on it.
        EXPECT_NEAR(1.0f, b[0] + b[1] + b[2], 1e-6f);
    }
}

// ---- multi-scene merging ----

#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GI/SceneLightmapMerging.h"

namespace
{
    // Sets up two scenes of different size: A is active with 2 baked lightmaps and no realtime
    // atlas, B has 1 baked lightmap, 1 system, 1 atlas and two renderers. The different counts
    // make it visible which one a shift was taken from.
    class SceneLightmapMergingTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // Scenes left in the global registry would be counted in the consistency warnings, so
            // it is emptied before and after each test.
            ClearSceneLightingRegistry();
            m_A = CreateObjectFromCode<LightmapSettings>();
            m_B = CreateObjectFromCode<LightmapSettings>();
            ASSERT_TRUE(m_A->AppendLightmaps(-1, SomeLightmaps(2)));
            ASSERT_TRUE(m_B->AppendLightmaps(-1, SomeLightmaps(1)));
            EnlightenSceneMapping& mapping = m_B->GetEnlightenSceneMapping();
            EnlightenSystemInformation system;
            system.inputSystemHash = Hash128(0xB0, 1);
            system.rendererSize = 1;
            mapping.m_Systems.push_back(system);
            mapping.m_SystemAtlases.push_back(EnlightenSystemAtlasInformation());
            for (int i = 0; i < 2; ++i)
            {
                MeshRenderer* renderer = CreateObjectFromCode<MeshRenderer>();
                // Renderer 1 points past B's single lightmap. That does no harm here, as the tests
                // look only at how far the index moves.
                renderer->SetLightmapIndex((uint16_t)i);
                // Renderer 0 uses realtime lightmap 0 and renderer 1 has none, so both a moving
                // index and a marker are covered.
                renderer->SetLightmapIndexDynamic(i == 0 ? 0 : 0xFFFF);
                m_BRenderers.push_back(renderer);
            }
            EnlightenRendererInformation info;
            info.renderer.SetInstanceID(m_BRenderers[0]->GetInstanceID());
            mapping.m_Renderers.push_back(info);
            // Records were pushed directly into the list, so the lookup by instance id has to be
            // rebuilt before it can find them.
            mapping.RebuildRendererLookup();
            SetManagerInContext(ManagerContext::kLightmapSettings, m_A);
        }
        void TearDown() override
        {
            // Registry and manager are cleared while the settings still exist, so neither is left
            // holding destroyed objects.
            ClearSceneLightingRegistry();
            SetManagerInContext(ManagerContext::kLightmapSettings, nullptr);
            for (MeshRenderer* r : m_BRenderers)
                DestroySingleObject(r);
            DestroySingleObject(m_A);
            DestroySingleObject(m_B);
        }
        // Lists what scene B would bring on loading: its settings first, then the renderers whose
        // indices are to be shifted.
        dynamic_array<Object*> BObjects()
        {
            dynamic_array<Object*> objects(kMemTempAlloc);
            objects.push_back(m_B);
            for (MeshRenderer* r : m_BRenderers)
                objects.push_back(r);
            return objects;
        }
        LightmapSettings* m_A = nullptr;
        LightmapSettings* m_B = nullptr;
        std::vector<MeshRenderer*> m_BRenderers;
    };
}

TEST_F(SceneLightmapMergingTest, AdditiveLoadShiftsTheLoadedRenderersAndUnloadingTheFirstSceneMovesThemBack)
{
    const int sceneA = 1, sceneB = 2;
    dynamic_array<Object*> aObjects(kMemTempAlloc);
    aObjects.push_back(m_A);
    HandleSceneLoaded(sceneA, aObjects, kSceneLightingSingle);
    // A's 2 lightmaps come first, so B's baked indices 0 and 1 become 2 and 3.
    HandleSceneLoaded(sceneB, BObjects(), kSceneLightingAdditive);
    EXPECT_EQ(2, m_BRenderers[0]->GetLightmapIndex());
    EXPECT_EQ(3, m_BRenderers[1]->GetLightmapIndex());
    EXPECT_EQ(0, m_BRenderers[0]->GetLightmapIndexDynamic()) << "A has no atlases: shift 0";
    EXPECT_EQ(0xFFFF, m_BRenderers[1]->GetLightmapIndexDynamic());
    EXPECT_EQ(3u, m_A->GetLightmaps().size());
    ASSERT_EQ(1u, m_A->GetEnlightenSceneMapping().m_Systems.size());
    EXPECT_EQ(0, m_A->GetEnlightenSceneMapping().FindSystemIndex(Hash128(0xB0, 1)));
    // Looked up through A by the renderer's instance id: the merge must carry over the renderer
    // records and keep the lookup usable.
    EXPECT_NE(nullptr, m_A->GetEnlightenSceneMapping().GetRendererInformation(m_BRenderers[0]->GetInstanceID()));

    // B becomes active and takes the merged data, then A goes.
    HandleActiveSceneChanged(m_A, m_B);
    // The handler runs first because it hands A's merged data to B; only then does B become the
    // manager that the unload works on.
    SetManagerInContext(ManagerContext::kLightmapSettings, m_B);
    EXPECT_EQ(3u, m_B->GetLightmaps().size());
    // A's 2 lightmaps go from the front, so indices from 2 up move down by 2 and B's renderers
    // return to 0 and 1.
    HandleSceneUnloaded(sceneA);
    EXPECT_EQ(0, m_BRenderers[0]->GetLightmapIndex());
    EXPECT_EQ(1, m_BRenderers[1]->GetLightmapIndex());
    EXPECT_EQ(1u, m_B->GetLightmaps().size());
    // A had no systems, so B's only system must survive the unload.
    EXPECT_EQ(1u, m_B->GetEnlightenSceneMapping().m_Systems.size());
}

// The realtime shift is the active settings' atlas count: here 3 atlases, 1 system and 2 baked
// lightmaps, so a shift by either of the other counts shows.
TEST_F(SceneLightmapMergingTest, AdditiveLoadShiftsRealtimeIndicesByTheActiveAtlasCount)
{
    EnlightenSceneMapping& active = m_A->GetEnlightenSceneMapping();
    EnlightenSystemInformation system;
    system.inputSystemHash = Hash128(0xA0, 1);
    active.m_Systems.push_back(system);
    active.m_SystemAtlases.resize_initialized(3);
    // Systems and atlases were added by hand, so the scene ranges have to be set again, here for
    // scene 1, before another scene is appended.
    active.ResetSceneRanges(1);
    HandleSceneLoaded(2, BObjects(), kSceneLightingAdditive);
    EXPECT_EQ(3, m_BRenderers[0]->GetLightmapIndexDynamic());
    EXPECT_EQ(0xFFFF, m_BRenderers[1]->GetLightmapIndexDynamic()) << "no realtime lightmap stays none";
    EXPECT_EQ(2, m_BRenderers[0]->GetLightmapIndex()) << "baked: by the lightmap count";
    // The 3 atlases present plus the one from B.
    EXPECT_EQ(4u, active.m_SystemAtlases.size());
}

TEST_F(SceneLightmapMergingTest, ARefusedAppendLeavesRenderersPastTheListWhichRenderAsNoLightmap)
{
    // A already has 2 lightmaps, so this fills the list to exactly 65533 and leaves no room for
    // B's single one.
    ASSERT_TRUE(m_A->AppendLightmaps(-2, SomeLightmaps(65533 - 2)));
    LogCapture log;
    log.Expect(kLogTypeError, "Can't append 1 lightmaps, since that would exceed the 65533 lightmaps limit. ");
    HandleSceneLoaded(2, BObjects(), kSceneLightingAdditive);
    EXPECT_TRUE(log.Verify());
    // The shift is applied although the append was refused: 0 + 65533. That value is 0xFFFD, just
    // below the markers, so it does not by itself say "no lightmap".
    EXPECT_EQ(65533, m_BRenderers[0]->GetLightmapIndex());
    ShaderRenderState state(kMemDefault);
    BuiltinShaderParamValues builtins;
    InitBuiltinShaderParamValues(builtins);
    // Drawing must compare the index with the list size. The realtime index is 0xFFFF, so only the
    // baked one could turn the keyword on.
    SetupLightmaps(m_A->GetSharedData()->m_Data, m_BRenderers[0]->GetLightmapIndex(), 0xFFFF, state, builtins, false);
    EXPECT_FALSE(state.keywords.IsEnabled(kShaderKeywordLightmapOn));
}

TEST_F(SceneLightmapMergingTest, EmptyLoadedSettingsOnlyTakeTheLightProbeStep)
{
    LightmapSettings* empty = CreateObjectFromCode<LightmapSettings>();
    dynamic_array<Object*> objects(kMemTempAlloc);
    objects.push_back(empty);
    objects.push_back(m_BRenderers[0]);
    // Differs from the active mode 1, so this would normally bring the mode warning.
    empty->SetLightmapsMode(0);
    LogCapture log;
    log.ForbidAll();
    HandleSceneLoaded(3, objects, kSceneLightingAdditive);
    EXPECT_TRUE(log.Verify()) << "no mode warning for a scene without lighting";
    // A shift by A's 2 lightmaps would give 2; the index stays at 0 because settings without
    // lighting data cause no renumbering.
    EXPECT_EQ(0, m_BRenderers[0]->GetLightmapIndex());
    EXPECT_EQ(2u, m_A->GetLightmaps().size());
    DestroySingleObject(empty);
}

TEST_F(SceneLightmapMergingTest, ModeMismatchWarnsAndKeepsTheActiveMode)
{
    // The two modes appear in the warning as words: 0 is Non-Directional and 1 is Directional.
    m_B->SetLightmapsMode(0);
    LogCapture log;
    log.ForbidUnexpected();
    log.Expect(kLogTypeWarning, "The loaded level has a different lightmaps mode than the current one. Current: Directional. Loaded: Non-Directional. Will use: Directional.");
    HandleSceneLoaded(2, BObjects(), kSceneLightingAdditive);
    EXPECT_TRUE(log.Verify());
    EXPECT_EQ(1, m_A->GetLightmapsMode());
}

TEST_F(SceneLightmapMergingTest, ConsistencyCountsFollowRegistrationOrder)
{
    // Realtime GI: on, off, off. "Different from the first" is 2 of 3 whatever the handles are.
    LightmapSettings* c = CreateObjectFromCode<LightmapSettings>();
    // A keeps realtime GI on. The second registration therefore reports 1 of 2 and the third 2 of
    // 3; the first has nothing to compare with.
    m_B->GetGISettings().m_EnableRealtimeLightmaps = false;
    c->GetGISettings().m_EnableRealtimeLightmaps = false;
    LogCapture log;
    log.ForbidUnexpected();
    log.Expect(kLogTypeWarning, "Your current multi-scene setup has inconsistent Lighting settings which may lead to different lighting when loading scenes individually or in a "
                                "different order! Consider homogenizing the following:\n1/2 scenes have different Realtime GI settings.\n");
    log.Expect(kLogTypeWarning, "Your current multi-scene setup has inconsistent Lighting settings which may lead to different lighting when loading scenes individually or in a "
                                "different order! Consider homogenizing the following:\n2/3 scenes have different Realtime GI settings.\n");
    // Handles are deliberately out of order. Sorted by handle, B would come first and only A would
    // differ from it, giving 1 of 3 instead of 2 of 3.
    RegisterSceneLighting(900, m_A, nullptr);
    RegisterSceneLighting(5, m_B, nullptr);
    RegisterSceneLighting(77, c, nullptr);
    EXPECT_TRUE(log.Verify());
    DestroySingleObject(c);
}

TEST_F(SceneLightmapMergingTest, AutoBakedScenesAreCountedAndTwoOfThemGetTheSecondText)
{
    LightmapSettings* c = CreateObjectFromCode<LightmapSettings>();
    // Workflow 0 is what the warning calls Auto. The third settings object keeps its default,
    // which is what makes the setups differ.
    m_A->SetBakeWorkflow(0);
    m_B->SetBakeWorkflow(0);
    const std::string second = "Your multi-scene setup may be improved by tending to the following issues:\n"
                               "Multiple scenes baked with Auto enabled can appear differently in Play mode when reloading them. Consider disabling Auto and rebaking.\n";
    LogCapture log;
    log.ForbidUnexpected();
    // With the first two scenes both on Auto nothing is inconsistent, so the second text appears
    // alone.
    log.Expect(kLogTypeWarning, second);
    // The third scene is not on Auto, so both texts are joined in one message, the count first.
    // Each registration checks all scenes again, which is why the second text comes back.
    log.Expect(kLogTypeWarning, "Your current multi-scene setup has inconsistent Lighting settings which may lead to different lighting when loading scenes individually or in a "
                                "different order! Consider homogenizing the following:\n2/3 scenes have Auto baking enabled.\n\n" + second);
    RegisterSceneLighting(1, m_A, nullptr);
    RegisterSceneLighting(2, m_B, nullptr);
    RegisterSceneLighting(3, c, nullptr);
    EXPECT_TRUE(log.Verify());
    DestroySingleObject(c);
}

TEST_F(SceneLightmapMergingTest, SkyboxesThatDifferFromTheActiveOneAreCountedOverTheLightmapCount)
{
    // Scenes 1 and 2 keep their own skyboxes, scene 3 has none: only the set one that differs from the
    // active settings' skybox counts, over the number of lightmap settings.
    Material* activeSky = Material::CreateMaterial(nullptr, 0);
    Material* otherSky = Material::CreateMaterial(nullptr, 0);
    RenderSettings* renders[3];
    for (RenderSettings*& r : renders)
        r = CreateObjectFromCode<RenderSettings>();
    renders[0]->m_SkyboxMaterial = activeSky;
    renders[1]->m_SkyboxMaterial = otherSky;
    // Kept so that the render settings manager can be put back at the end; the fixture resets only
    // the lightmap settings.
    Object* previous = GetManagerPtrFromContext(ManagerContext::kRenderSettings);
    // The first scene's render settings become the active ones, so its skybox is what the others
    // are compared with.
    SetManagerInContext(ManagerContext::kRenderSettings, renders[0]);
    const std::string head = "Your current multi-scene setup has inconsistent Lighting settings which may lead to different lighting when loading scenes individually or in a "
                             "different order! Consider homogenizing the following:\n";
    LogCapture log;
    log.ForbidUnexpected();
    // Once when scene 2 registers and again when scene 3 (no lightmap settings) does.
    log.Expect(kLogTypeWarning, head + "1/2 scenes use different skyboxes.\n").Times(2);
    RegisterSceneLighting(1, m_A, renders[0]);
    RegisterSceneLighting(2, m_B, renders[1]);
    RegisterSceneLighting(3, nullptr, renders[2]);
    EXPECT_TRUE(log.Verify());

    // The same skybox everywhere: nothing to say.
    ClearSceneLightingRegistry();
    renders[1]->m_SkyboxMaterial = activeSky;
    // A capture of its own, so the warnings already recorded above do not count against the silent
    // case.
    LogCapture quiet;
    quiet.ForbidAll();
    RegisterSceneLighting(1, m_A, renders[0]);
    RegisterSceneLighting(2, m_B, renders[1]);
    EXPECT_TRUE(quiet.Verify());
    // Put back before the loop below destroys renders[0], which is the current manager.
    SetManagerInContext(ManagerContext::kRenderSettings, previous);
    for (RenderSettings* r : renders)
        DestroySingleObject(r);
    DestroySingleObject(activeSky);
    DestroySingleObject(otherSky);
}

// ---- material change hash ----

#include "Runtime/GI/GIMaterialHash.h"
#include "Runtime/Shaders/FastPropertyName.h"

TEST(GIMaterialHash, FollowsTheSavedPropertiesFlagsKeywordsColourSpaceAndBoost)
{
    // No material gives the default hash, whatever the boost and colour space.
    EXPECT_EQ(Hash128(), HashMaterialForGI(nullptr, 1.0f, 0));
    Material* material = CreateObjectFromCode<Material>();
    const int glossName = PropertyNameToID("_Glossiness");
    // The only saved property given to the material, so the expected hash below has just one entry
    // to work out.
    material->GetSavedProperties().m_Floats[glossName] = 0.5f;
    material->SetLightmapFlags(1);

    // The formula, worked here: the one entry's hash, then the chained fields.
    Hash128 entry;
    // The name goes in as text without its terminator, 11 characters, and not as its numeric id.
    entry.Append("_Glossiness", 11);
    const float half = 0.5f;
    entry.Append(&half, 4);
    Hash128 expected;
    // What is appended is the entry's finished 16-byte hash, not its name and value. The fields
    // after it are chained, so their order is part of the result.
    expected.Append(&entry, 16);
    const uint32_t flags = 1;
    expected.Append(&flags, 4);
    const core::string& keywords = material->GetShaderKeywords();
    expected.Append(keywords.c_str(), keywords.size());
    const int space = 1;
    expected.Append(&space, 4);
    const float boost = 1.5f;
    expected.Append(&boost, 4);
    EXPECT_EQ(expected, HashMaterialForGI(material, 1.5f, 1));

    // From here on one input at a time differs from the expected case, so each has to affect the
    // hash by itself.
    EXPECT_NE(expected, HashMaterialForGI(material, 1.0f, 1));
    EXPECT_NE(expected, HashMaterialForGI(material, 1.5f, 0));
    material->SetLightmapFlags(5);
    EXPECT_NE(expected, HashMaterialForGI(material, 1.5f, 1));
    // 5 includes the bit with value 1 and still does not count as realtime emissive, so testing
    // that bit alone is not enough.
    EXPECT_FALSE(IsRealtimeEmissive(*material));
    // Back to 1 so that the next hash differs only by the float.
    material->SetLightmapFlags(1);
    EXPECT_TRUE(IsRealtimeEmissive(*material));
    material->GetSavedProperties().m_Floats[glossName] = 0.25f;
    EXPECT_NE(expected, HashMaterialForGI(material, 1.5f, 1));
    DestroySingleObject(material);
}

// ---- LightmapData version 1 ----

#include "Runtime/Serialization/SerializedReferenceMapping.h"

namespace
{
    // Instance id n is stored as (0, n).
    class GIIdentityMapping : public SerializedReferenceMapping
    {
    public:
        // Ids pass through unchanged, so the numbers in the test can be compared directly after a
        // round trip.
        void InstanceIDToLocalIdentifier(int32_t instanceID, int32_t& fileID, int64_t& pathID) const override
        {
            fileID = 0;
            pathID = instanceID;
        }
        // The file id can be ignored because it is always written as 0, and the path id came from
        // a 32-bit id, so narrowing it loses nothing.
        int32_t LocalIdentifierToInstanceID(int32_t, int64_t pathID) const override { return (int32_t)pathID; }
    };

    struct OldLightmapDataV1
    {
        DECLARE_SERIALIZE(LightmapData)
        PPtr<Texture2D> lightmap;
        PPtr<Texture2D> indirect;
    };
    template<class TransferFunction> void OldLightmapDataV1::Transfer(TransferFunction& transfer)
    {
        // Version 1 stored the second texture as m_IndirectLightmap; the upgrade has to bring it
        // into m_DirLightmap.
        transfer.SetVersion(1);
        transfer.Transfer(lightmap, "m_Lightmap");
        transfer.Transfer(indirect, "m_IndirectLightmap");
    }

    struct OldLightmapSettingsWithData
    {
        DECLARE_SERIALIZE(LightmapSettings)
        std::vector<OldLightmapDataV1> lightmaps;
    };
    template<class TransferFunction> void OldLightmapSettingsWithData::Transfer(TransferFunction& transfer)
    {
        // The settings themselves carry version 11, so only the entries inside the list need
        // upgrading.
        transfer.SetVersion(11);
        transfer.Transfer(lightmaps, "m_Lightmaps");
    }
}

TEST_F(LightmapSettingsTest, LightmapDataVersionOneKeepsItsDirectionalLightmapUnderTheOldName)
{
    GIIdentityMapping mapping;
    OldLightmapSettingsWithData stored;
    stored.lightmaps.resize(2);
    stored.lightmaps[0].lightmap.SetInstanceID(40);
    stored.lightmaps[0].indirect.SetInstanceID(41);
    // This entry has no main lightmap, which shows that the old name is carried over for each
    // entry and does not depend on the other texture.
    stored.lightmaps[1].indirect.SetInstanceID(43);
    // Writing takes the mapping as an argument, while the reader below uses the global default.
    // Both sides need the serialized-file flag so that references are stored and read in the same
    // form.
    const std::vector<uint8_t> bytes = ContentBuilder::WriteBinary(stored, kTransferFlagReadWriteFromSerializedFile, &mapping);
    std::shared_ptr<TypeTree> tree = ContentBuilder::BuildTypeTree(stored, "LightmapSettings", 0);
    const SerializedReferenceMapping* previous = &GetDefaultSerializedReferenceMapping();
    // The mapping is a local object, so the global may point to it only while this test is
    // reading.
    SetDefaultSerializedReferenceMapping(&mapping);
    SerializationTests::ByteSource source(bytes);
    TypeTreeReadTransfer reader(kTransferFlagReadWriteFromSerializedFile);
    reader.SetupRead(*tree, &source.Cacher(), 0, bytes.size());
    m_Settings->TransferTypeTreeRead(reader);
    reader.EndRead();
    // Restored before the first ASSERT, which would leave the test early and keep a dangling
    // default mapping.
    SetDefaultSerializedReferenceMapping(previous);
    ASSERT_EQ(2u, m_Settings->GetLightmaps().size());
    EXPECT_EQ(40, m_Settings->GetLightmaps()[0].m_Lightmap.GetInstanceID());
    EXPECT_EQ(41, m_Settings->GetLightmaps()[0].m_DirLightmap.GetInstanceID());
    EXPECT_EQ(43, m_Settings->GetLightmaps()[1].m_DirLightmap.GetInstanceID());
}
