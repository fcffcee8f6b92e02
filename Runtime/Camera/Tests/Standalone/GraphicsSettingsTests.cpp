// The project's graphics settings: the stored layout written by hand, the version-10 rule for
// the light switches and the lights' colour refresh on change, the feature table, tiers, reset
// and the define record of the running platform. Runs in its own process: it installs the
// process-wide light refresh and warm-up entries.

#include "Runtime/Camera/GraphicsSettings.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Serialization/Tests/HandWrittenBytes.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Testing/LogCapture.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
using SerializationTests::LayoutBytes;

// Settings in stored order: deferred, deferred reflections, screen-space shadows, legacy
// deferred, depth normals, motion vectors, light halo, lens flare, with modes 10..17.
LayoutBytes HandWrittenLayout(bool linearIntensity, bool colorTemperature)
{
    // The bytes are written by hand so that the stored order is checked independently of the code
    // that reads and writes it. Altogether they come to 286 bytes: 128 of shader settings, 8 of
    // list counts, 24 of references, 16 of sorting, 48 of tiers, 60 of defines and 2 of switches.
    LayoutBytes b;
    for (int i = 0; i < 8; ++i)
    {
        b.U32(uint32_t(10 + i)); // m_Mode
        // Twelve zero bytes stand for an empty reference, so one setting takes 16 bytes and
        // setting n starts at byte 16 * n.
        b.Zeros(12);   // m_Shader
    }
    b.U32(uint32_t(0));     // m_AlwaysIncludedShaders
    b.U32(uint32_t(0));     // m_PreloadedShaders
    b.Zeros(12);  // m_SpritesDefaultMaterial
    b.Zeros(12);  // m_CustomRenderPipeline
    b.U32(uint32_t(2));     // m_TransparencySortMode
    b.F32(0.25f);
    b.F32(-1.0f);
    b.F32(0.5f);
    for (int tier = 0; tier < 3; ++tier)
    {
        b.U32(uint32_t(tier + 1));   // renderingPath
        b.U32(uint32_t(2));          // hdrMode
        b.U32(uint32_t(25 * tier));  // realtimeGICPUUsage
        // Each of these three flags is true in exactly one tier, so reading two of them in the
        // wrong order would show up. The four one-byte flags also fill the tier up to 16 bytes.
        b.U8(uint8_t(tier == 0)); // useCascadedShadowMaps
        b.U8(uint8_t(tier == 1)); // prefer32BitShadowMaps
        b.U8(uint8_t(tier == 2)); // enableLPPV
        b.U8(uint8_t(1));         // useHDR
    }
    b.U32(uint32_t(2)); // m_ShaderDefinesPerShaderCompiler
    for (int entry = 0; entry < 2; ++entry)
    {
        b.U32(uint32_t(entry == 0 ? 9 : 14)); // shaderPlatform
        for (int tier = 0; tier < 3; ++tier)
        {
            // Each tier's define bits are stored as a counted list of 32-bit words, here with one
            // word.
            b.U32(uint32_t(1));
            // The word names its own place: entry 0, tier 1 gives 0x101 and entry 1, tier 2 gives
            // 0x202. The tests look for these values to see which record and tier were read.
            b.U32(uint32_t(int32_t(0x100u * uint32_t(entry + 1) + uint32_t(tier))));
        }
    }
    // The two switches end the record as one byte each, with no padding after them; the size sum
    // in the layout test counts on that.
    b.U8(uint8_t(linearIntensity));
    b.U8(uint8_t(colorTemperature));
    return b;
}

// Global because the refresh entry is a plain function that carries no context. It holds one
// element for each call, in call order.
std::vector<bool> gRefreshes;
void RecordRefresh(bool linear) { gRefreshes.push_back(linear); }

class GraphicsSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The list outlives each test, so calls recorded by the previous one have to be dropped
        // here.
        gRefreshes.clear();
        SetLightsFinalColorRefresh(&RecordRefresh);
        m_Settings = CreateObjectFromCode<GraphicsSettings>();
    }
    void TearDown() override
    {
        // The entry is process-wide; taking it out before the settings are destroyed keeps later
        // code from reporting into this fixture.
        SetLightsFinalColorRefresh(nullptr);
        DestroySingleObject(m_Settings);
    }
    // Reads the bytes over the existing m_Settings, so a field the read doesn't reach keeps the
    // value it had. The result is what EndRead reports, which equals the record's size when all of
    // it was consumed.
    size_t ReadBinary(const std::vector<uint8_t>& bytes)
    {
        // The reader is given a pointer to this source's cacher, so the source has to stay alive
        // until EndRead has returned.
        SerializationTests::ByteSource source(bytes);
        BinaryReadTransfer reader(0, m_Settings->GetMemoryLabel());
        reader.SetupRead(&source.Cacher(), 0, bytes.size());
        m_Settings->TransferBinaryRead(reader);
        return reader.EndRead();
    }
    GraphicsSettings* m_Settings = nullptr;
};
}

TEST_F(GraphicsSettingsTest, ConstructionDefaults)
{
    for (int type = 0; type < GraphicsSettings::kBuiltinShaderTypeCount; ++type)
    {
        // A new setting starts in mode 1 with no shader. The hand-written layout uses modes 10 to
        // 17, so a value that was read can't be mistaken for a default.
        EXPECT_EQ(1, m_Settings->GetBuiltinShaderSettings(type).m_Mode) << type;
        EXPECT_TRUE(m_Settings->GetBuiltinShaderSettings(type).m_Shader.IsNull()) << type;
    }
    EXPECT_EQ(0, m_Settings->GetTransparencySortMode());
    EXPECT_EQ(Vector3f(0, 0, 1), m_Settings->GetTransparencySortAxis());
    EXPECT_EQ(0, m_Settings->GetTierSettings(2).renderingPath);
    EXPECT_FALSE(m_Settings->GetTierSettings(1).useHDR);
    EXPECT_FALSE(m_Settings->GetLightsUseLinearIntensity());
    // No platform has been chosen yet, so the current define record is still empty.
    EXPECT_EQ(0u, m_Settings->GetCurrentPlatformShaderDefines().defines_Tier1.bits);
    EXPECT_TRUE(m_Settings->GetCustomRenderPipeline().IsNull());
}

TEST_F(GraphicsSettingsTest, HandWrittenLayoutReadsAndWritesBack)
{
    const LayoutBytes bytes = HandWrittenLayout(true, false);
    // Guards the helper itself: if the hand-written record had the wrong length, the comparisons
    // below would mean nothing.
    ASSERT_EQ(8u * 16 + 4 + 4 + 12 + 12 + 4 + 12 + 3 * 16 + 4 + 2 * (4 + 3 * 8) + 2, bytes.b.size());
    EXPECT_EQ(bytes.b.size(), ReadBinary(bytes.b));

    // Type index -> stored position (the memory order differs from the stored one).
    const int expectedMode[] = {10, 11, 13, 12, 14, 15, 16, 17};
    for (int type = 0; type < 8; ++type)
        EXPECT_EQ(expectedMode[type], m_Settings->GetBuiltinShaderSettings(type).m_Mode) << type;
    // A type outside 0..7, negative ones included, falls back to the setting of type 0, whose
    // stored mode is 10.
    for (int other : {8, 9, -1, 1000})
        EXPECT_EQ(10, m_Settings->GetBuiltinShaderSettings(other).m_Mode) << "type " << other << " gives the deferred setting";

    EXPECT_EQ(2, m_Settings->GetTransparencySortMode());
    EXPECT_EQ(Vector3f(0.25f, -1.0f, 0.5f), m_Settings->GetTransparencySortAxis());
    for (int tier = 0; tier < 3; ++tier)
    {
        const TierGraphicsSettings& t = m_Settings->GetTierSettings(tier);
        EXPECT_EQ(tier + 1, t.renderingPath);
        EXPECT_EQ(2, t.hdrMode);
        EXPECT_EQ(25 * tier, t.realtimeGICPUUsage);
        EXPECT_EQ(tier == 0, t.useCascadedShadowMaps);
        EXPECT_EQ(tier == 1, t.prefer32BitShadowMaps);
        EXPECT_EQ(tier == 2, t.enableLPPV);
        EXPECT_TRUE(t.useHDR);
    }
    ASSERT_EQ(2u, m_Settings->GetShaderDefinesPerShaderCompiler().size());
    EXPECT_EQ(14, m_Settings->GetShaderDefinesPerShaderCompiler()[1].shaderPlatform);
    // Entry 1, third tier: 0x100 * 2 + 2 = 0x202.
    EXPECT_EQ(0x202u, m_Settings->GetShaderDefinesPerShaderCompiler()[1].defines_Tier3.bits);
    EXPECT_TRUE(m_Settings->GetLightsUseLinearIntensity());
    EXPECT_FALSE(m_Settings->GetLightsUseColorTemperature());
    // The linear switch goes from its default false to true, which gives one call with the
    // argument true. The temperature switch stays false and adds none.
    EXPECT_EQ(std::vector<bool>{true}, gRefreshes) << "the changed switch refreshed the lights once";

    // Writing has to give back the same bytes, which also shows that no field was lost or
    // reordered on the way through memory.
    EXPECT_EQ(bytes.b, ContentBuilder::WriteBinary(*m_Settings, 0));
}

TEST_F(GraphicsSettingsTest, TypeTreeNamesTheStoredFields)
{
    std::shared_ptr<TypeTree> tree = ContentBuilder::BuildTypeTree(*m_Settings, "GraphicsSettings", 0);
    ASSERT_NE(nullptr, tree);
    std::vector<std::string> names;
    const TypeTreeIterator root = tree->Root();
    // Only the direct children of the root are visited, so the fields inside a setting, a tier or
    // a list don't appear among the names.
    for (TypeTreeIterator child = root.Children(); !child.IsNull(); child = child.Next())
        names.push_back(std::string(child.Name()) + ":" + child.Type());
    const std::vector<std::string> expected = {
        "m_Deferred:BuiltinShaderSettings", "m_DeferredReflections:BuiltinShaderSettings", "m_ScreenSpaceShadows:BuiltinShaderSettings",
        "m_LegacyDeferred:BuiltinShaderSettings", "m_DepthNormals:BuiltinShaderSettings", "m_MotionVectors:BuiltinShaderSettings",
        "m_LightHalo:BuiltinShaderSettings", "m_LensFlare:BuiltinShaderSettings", "m_AlwaysIncludedShaders:vector",
        "m_PreloadedShaders:vector", "m_SpritesDefaultMaterial:PPtr<Material>", "m_CustomRenderPipeline:PPtr<MonoBehaviour>",
        "m_TransparencySortMode:int", "m_TransparencySortAxis:Vector3f", "m_TierSettings_Tier1:TierGraphicsSettings",
        "m_TierSettings_Tier2:TierGraphicsSettings", "m_TierSettings_Tier3:TierGraphicsSettings",
        "m_ShaderDefinesPerShaderCompiler:vector", "m_LightsUseLinearIntensity:bool", "m_LightsUseColorTemperature:bool"};
    EXPECT_EQ(expected, names);
    // The version is part of the stored layout: readers use it to decide whether the light
    // switches of a record count.
    EXPECT_EQ(12, root.GetNode()->m_Version);
}

namespace
{
// A layout of an older version: the light switches only (the rest is absent and keeps its value).
struct OldGraphicsSettings
{
    DECLARE_SERIALIZE_NO_PPTR(GraphicsSettings)
    int version = 10;
    // Both switches are on by default here, the opposite of a new GraphicsSettings, so a switch
    // that is taken over makes a visible change.
    bool linear = true;
    bool temperature = true;
};
template<class TransferFunction>
void OldGraphicsSettings::Transfer(TransferFunction& transfer)
{
    // The version comes from a field, so one struct can write records of several versions with
    // otherwise identical content.
    transfer.SetVersion(version);
    transfer.Transfer(linear, "m_LightsUseLinearIntensity");
    transfer.Transfer(temperature, "m_LightsUseColorTemperature");
}
}

TEST_F(GraphicsSettingsTest, LightSwitchesOfVersionTenAndOlderReadAsOffAndChangesRefreshTheLights)
{
    struct Case
    {
        int version;
        bool linear, temperature;
        bool expectLinear, expectTemperature;
        std::vector<bool> refreshes;
    };
    // The expected refresh list holds the argument of each call, which is the linear switch: in
    // the fourth case only the temperature changes, and the call still passes false.
    const Case cases[] = {
        {10, true, true, false, false, {}},     // both dropped: nothing changed
        {9, true, false, false, false, {}},
        {11, true, true, true, true, {true}},
        {12, false, true, false, true, {false}}, // colour temperature alone still refreshes
        {12, false, false, false, false, {}},
    };
    for (const Case& c : cases)
    {
        gRefreshes.clear();
        // A new object for each case, because a refresh depends on the change from the previous
        // values and both switches must start as false.
        GraphicsSettings* s = CreateObjectFromCode<GraphicsSettings>();
        OldGraphicsSettings old;
        old.version = c.version;
        old.linear = c.linear;
        old.temperature = c.temperature;
        const std::vector<uint8_t> bytes = ContentBuilder::WriteBinary(old, 0);
        // The tree is built from the same struct as the bytes, so it describes exactly the two
        // fields that were written.
        std::shared_ptr<TypeTree> tree = ContentBuilder::BuildTypeTree(old, "GraphicsSettings", 0);
        SerializationTests::ByteSource source(bytes);
        // The record lacks most fields of the current layout, so it has to be read by name through
        // its type tree; the plain binary reader expects every field in order.
        TypeTreeReadTransfer reader(0);
        reader.SetupRead(*tree, &source.Cacher(), 0, bytes.size());
        s->TransferTypeTreeRead(reader);
        EXPECT_EQ(bytes.size(), reader.EndRead());
        EXPECT_EQ(c.expectLinear, s->GetLightsUseLinearIntensity()) << c.version;
        EXPECT_EQ(c.expectTemperature, s->GetLightsUseColorTemperature()) << c.version;
        // This separates a dropped switch from one that is set and cleared again: for version 10
        // with both switches on, there must be no call at all.
        EXPECT_EQ(c.refreshes, gRefreshes) << c.version;
        DestroySingleObject(s);
    }
}

TEST_F(GraphicsSettingsTest, ResetKeepsShadersAndListsButClearsModesTiersAndSwitches)
{
    // Fills the settings with values other than the defaults first, so the checks after Reset can
    // fail if a field is left alone.
    ReadBinary(HandWrittenLayout(true, true).b);
    // The IDs used here belong to no loaded object; only the stored ID is compared, and nothing is
    // resolved.
    m_Settings->GetBuiltinShaderSettings(GraphicsSettings::kLightHalo).m_Shader = PPtr<Shader>(InstanceID(4242));
    m_Settings->GetAlwaysIncludedShaders().push_back(PPtr<Shader>(InstanceID(77)));
    m_Settings->GetPreloadedShaders().push_back(ShaderVariantCollectionRef{InstanceID(88)});
    m_Settings->Reset();
    for (int type = 0; type < 8; ++type)
        EXPECT_EQ(1, m_Settings->GetBuiltinShaderSettings(type).m_Mode) << type;
    EXPECT_EQ(InstanceID(4242), m_Settings->GetBuiltinShaderSettings(GraphicsSettings::kLightHalo).m_Shader.GetInstanceID());
    EXPECT_EQ(1u, m_Settings->GetAlwaysIncludedShaders().size());
    // The preloaded list is emptied, unlike the always-included shaders and the define list, which
    // both keep their entries.
    EXPECT_TRUE(m_Settings->GetPreloadedShaders().empty());
    EXPECT_EQ(2u, m_Settings->GetShaderDefinesPerShaderCompiler().size()) << "the define list stays";
    for (int tier = 0; tier < 3; ++tier)
    {
        EXPECT_EQ(0, m_Settings->GetTierSettings(tier).renderingPath);
        EXPECT_FALSE(m_Settings->GetTierSettings(tier).useHDR);
    }
    EXPECT_EQ(0, m_Settings->GetTransparencySortMode());
    EXPECT_EQ(Vector3f(0, 0, 1), m_Settings->GetTransparencySortAxis());
    EXPECT_FALSE(m_Settings->GetLightsUseLinearIntensity());
    EXPECT_FALSE(m_Settings->GetLightsUseColorTemperature());
}

TEST_F(GraphicsSettingsTest, ActiveTierAndPlatformDefines)
{
    ReadBinary(HandWrittenLayout(false, false).b);
    for (int tier : {0, 1, 2})
    {
        // The active tier is process-wide state and not part of the settings. Tier t was stored
        // with rendering path t + 1, so the path tells which tier was picked.
        SetActiveGraphicsTier(tier);
        EXPECT_EQ(tier + 1, m_Settings->GetActiveTierSettings().renderingPath);
        EXPECT_EQ(tier + 1, m_Settings->GetTierRenderingPath());
    }
    SetActiveGraphicsTier(7);
    EXPECT_EQ(2, GetActiveGraphicsTier()) << "kept in 0..2";
    // Put back to 0 so that tests running later in this process don't start on another tier.
    SetActiveGraphicsTier(0);

    // The first record of the platform is copied; an unknown platform keeps the previous record.
    m_Settings->GetShaderDefinesPerShaderCompiler().push_back(m_Settings->GetShaderDefinesPerShaderCompiler()[1]);
    // The list now has two records for platform 14 which differ in the first tier. The expected
    // 0x200 below comes from the earlier one, so a search that took the last match would give
    // 0xDEAD.
    m_Settings->GetShaderDefinesPerShaderCompiler().back().defines_Tier1.bits = 0xDEAD;
    m_Settings->InitializeShaderDefinesForPlatform(14);
    EXPECT_EQ(14, m_Settings->GetCurrentPlatformShaderDefines().shaderPlatform);
    EXPECT_EQ(0x200u, m_Settings->GetCurrentPlatformShaderDefines().defines_Tier1.bits);
    // Platform 3 has no record in the list.
    m_Settings->InitializeShaderDefinesForPlatform(3);
    EXPECT_EQ(14, m_Settings->GetCurrentPlatformShaderDefines().shaderPlatform);
    m_Settings->InitializeShaderDefinesForPlatform(9);
    EXPECT_EQ(0x101u, m_Settings->GetCurrentPlatformShaderDefines().defines_Tier2.bits);
}

TEST_F(GraphicsSettingsTest, WarmUpVisitsEveryPreloadedCollection)
{
    // Static because the warm-up entry takes a lambda without captures, which can still reach a
    // static variable. It is cleared by hand since it keeps its content between runs of the test.
    static std::vector<InstanceID> s_Warmed;
    s_Warmed.clear();
    m_Settings->GetPreloadedShaders().push_back(ShaderVariantCollectionRef{InstanceID(12)});
    // An empty reference between two real ones: it must be skipped without ending the walk, so 34
    // is still reached.
    m_Settings->GetPreloadedShaders().push_back(ShaderVariantCollectionRef{kInstanceIDNone});
    m_Settings->GetPreloadedShaders().push_back(ShaderVariantCollectionRef{InstanceID(34)});
    m_Settings->WarmUpPreloadedShaders(); // nothing installed: nothing happens
    SetShaderVariantCollectionWarmUp([](InstanceID id) {
        s_Warmed.push_back(id);
        return true;
    });
    m_Settings->WarmUpPreloadedShaders();
    SetShaderVariantCollectionWarmUp(nullptr);
    EXPECT_EQ((std::vector<InstanceID>{InstanceID(12), InstanceID(34)}), s_Warmed);
}

TEST_F(GraphicsSettingsTest, GraphicsStartUpPicksTheRunningPlatformsDefinesAndWarmsUp)
{
    static int s_Warmed = 0;
    s_Warmed = 0;
    // Worked out the same way for whatever renderer the test process reports, so the test doesn't
    // depend on a particular platform number.
    const int platform = GetShaderCompilerPlatform(GetGraphicsCaps().rendererId);
    PlatformShaderDefines other, running;
    // The foreign record goes into the list first, so choosing by position instead of by platform
    // would give 0x1.
    other.shaderPlatform = platform + 1;
    other.defines_Tier1.bits = 0x1;
    running.shaderPlatform = platform;
    running.defines_Tier1.bits = 0x80000000u;
    m_Settings->GetShaderDefinesPerShaderCompiler().push_back(other);
    m_Settings->GetShaderDefinesPerShaderCompiler().push_back(running);
    m_Settings->GetPreloadedShaders().push_back(ShaderVariantCollectionRef{InstanceID(5)});
    SetShaderVariantCollectionWarmUp([](InstanceID) {
        ++s_Warmed;
        return true;
    });
    Object* previous = GetManagerPtrFromContext(ManagerContext::kGraphicsSettings);
    // The start-up callback takes no settings argument, so it has to find this object through the
    // manager context.
    SetManagerInContext(ManagerContext::kGraphicsSettings, m_Settings);
    GlobalCallbacks::Get().initializedEngineGraphics.Invoke();
    // Restored before TearDown destroys m_Settings, so the context is not left pointing at a
    // destroyed object.
    SetManagerInContext(ManagerContext::kGraphicsSettings, previous);
    SetShaderVariantCollectionWarmUp(nullptr);
    EXPECT_EQ(0x80000000u, m_Settings->GetCurrentPlatformShaderDefines().defines_Tier1.bits);
    EXPECT_EQ(1, s_Warmed);
}

TEST_F(GraphicsSettingsTest, TruncatedRecordLogsAndStopsReading)
{
    const LayoutBytes bytes = HandWrittenLayout(true, true);
    // Byte 140 lies 4 bytes into the 12 of m_SpritesDefaultMaterial, which starts at 136. The
    // eight shader settings end at 128 and are complete; tiers and switches come after the cut.
    const std::vector<uint8_t> cut(bytes.b.begin(), bytes.b.begin() + 140);
    // The capture has to exist before the read, otherwise the error would be logged without being
    // seen here.
    LogCapture log;
    ReadBinary(cut);
    bool corrupted = false;
    for (const CapturedLogEntry& e : log.Entries())
        corrupted = corrupted || (e.type == kLogTypeError && e.message.find("corrupted") != std::string::npos);
    EXPECT_TRUE(corrupted);
    EXPECT_EQ(17, m_Settings->GetBuiltinShaderSettings(GraphicsSettings::kLensFlare).m_Mode) << "read before the cut";
    EXPECT_FALSE(m_Settings->GetLightsUseLinearIntensity()) << "nothing past the end is taken";
    // The stored path of the first tier is 1, so 0 shows that the default was kept.
    EXPECT_EQ(0, m_Settings->GetTierSettings(0).renderingPath);
}
