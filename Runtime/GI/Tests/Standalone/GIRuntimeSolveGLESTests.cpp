// The realtime-GI runtime on the OpenGL ES device (llvmpipe), from a scene's GI files to the
// atlas texels: scene synchronisation loads a wall system written here, registers it with the
// kit and binds its outputs into an atlas; the frame updates render its albedo with the meta
// pass, send a point light and solve. The irradiance texels, decoded from RGB9e5, must be the
// one-bounce formula the test works out itself (albedo x (light colour x falloff x N.L)).
// Runs in its own process: it installs the device and the managers.

#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightProbes/LightProbes.h"
#include "Runtime/GI/Tests/GIFalloffReference.h"
#include "Runtime/GI/Tests/Standalone/GIGLESSceneTest.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIDataFileWriter.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Graphics/Format/FormatEnums.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// The wall's meta pass: its colour as albedo, no emission.
const char* kSolveWallSource = R"(Shader "Test/SolveWall"
Property _Color Color 1 1 1 1
SubShader
Pass
Tag LightMode Meta
State ZTest 8
State ZWrite 0
State Cull 0
Variant
GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 zolva_MatrixVP;
uniform highp vec4 zolva_DynamicLightmapST;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD1;
void main() { gl_Position = zolva_MatrixVP * vec4(in_TEXCOORD1 * zolva_DynamicLightmapST.xy + zolva_DynamicLightmapST.zw, 0.0, 1.0); }
#endif
#ifdef FRAGMENT
uniform highp vec4 _Color;
uniform highp vec4 zolva_MetaFragmentControl;
out highp vec4 fragColor;
void main() { fragColor = zolva_MetaFragmentControl.x > 0.5 ? vec4(_Color.rgb, 1.0) : vec4(0.0, 0.0, 0.0, 1.0); }
#endif
ENDGLSL
EndPass
EndSubShader
)";

constexpr int kSolveOutput = 8;  // the system's output side; its texture side is half of it
constexpr int kSolveTexture = kSolveOutput / 2;

void SolveDecodeRGB9e5(uint32_t v, double out[3])
{
    const double scale = std::ldexp(1.0, int(v >> 27) - 15 - 9);
    out[0] = (v & 511u) * scale;
    out[1] = ((v >> 9) & 511u) * scale;
    out[2] = ((v >> 18) & 511u) * scale;
}

// A clock that reads from a script of times (ms), the last one repeated.
std::vector<uint64_t> gSolveClockScript;
size_t gSolveClockRead = 0;
uint64_t SolveScriptedClock()
{
    if (gSolveClockScript.empty())
        return 0;
    const size_t i = std::min(gSolveClockRead++, gSolveClockScript.size() - 1);
    return gSolveClockScript[i] * 1000000ull;
}

// Time stands still: the 8 ms slices never run out, whatever llvmpipe takes to draw.
uint64_t SolveFrozenClock()
{
    return 1000;
}

class GIRuntimeSolveGLESTest : public GIGLESSceneTest
{
protected:
    void SetUp() override
    {
        GIGLESSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        SetGIClock(&SolveFrozenClock);
        lightmaps->SetLightmapsMode(0);
        savedUsage = GetGraphicsCaps().formatUsage[(int)GraphicsFormat::RGB9E5_UFloatPack32];
        GetGraphicsCaps().formatUsage[(int)GraphicsFormat::RGB9E5_UFloatPack32] |= kFormatUsageSample;
        SelectGIOutputFormat();
        // Flat black ambient: only the light reaches the wall.
        scene.settings->m_AmbientMode = RenderSettings::kAmbientFlat;
        scene.settings->m_AmbientSkyColor = ColorRGBAf(0, 0, 0, 1);
    }
    void TearDown() override
    {
        manager.reset();
        SetGIClock(nullptr);
        GetGraphicsCaps().formatUsage[(int)GraphicsFormat::RGB9E5_UFloatPack32] = savedUsage;
        SelectGIOutputFormat();
        GIGLESSceneTest::TearDown();
    }

    // The wall system's files: 4 x 4 texels on the plane z = 0 facing +z, x and y from -1.5 to 1.5.
    void WriteWallFiles(const std::string& folder) { WriteWallFilesFor(folder, guid, systemHash); }
    void WriteWallFilesFor(const std::string& folder, const Hash128& guid, const Hash128& systemHash)
    {
        std::vector<float> texels;
        for (int y = 0; y < kSolveTexture; ++y)
            for (int x = 0; x < kSolveTexture; ++x)
            {
                const float t[6] = {float(x) - 1.5f, float(y) - 1.5f, 0.0f, 0.0f, 0.0f, 1.0f};
                texels.insert(texels.end(), t, t + 6);
            }
        GIDataFileWriter::Bytes precompute(texels.size() * 4);
        std::memcpy(precompute.data(), texels.data(), precompute.size());
        GIDataFileWriter::WriteFile(folder, systemHash, "iws", true, GIDataFileWriter::InputWorkspace(guid, {GIDataFileWriter::Bytes(32, 1)}));
        GIDataFileWriter::WriteFile(folder, systemHash, "vis", false, GIDataFileWriter::Visibility(GIDataFileWriter::Bytes(4, 2)));
        GIDataFileWriter::WriteFile(folder, systemHash, "caw", false, GIDataFileWriter::MaterialData(guid, {GIDataFileWriter::Bytes(16, 3)}));
        GIDataFileWriter::WriteFile(folder, systemHash, "rsc", true, GIDataFileWriter::SystemCore(guid, kSolveOutput, kSolveOutput, {precompute}));
        GIDataFileWriter::WriteFile(folder, systemHash, "rgb", false,
                                    GIDataFileWriter::RGBXTexture(kSolveOutput, kSolveOutput, std::vector<uint32_t>(kSolveOutput * kSolveOutput, 0x80808080u)));
        GIDataFileWriter::WriteFile(folder, systemHash, "ecm", false,
                                    GIDataFileWriter::ChartMask(kSolveOutput, kSolveOutput, std::vector<uint32_t>(kSolveOutput * kSolveOutput, 1)));
    }

    // A white wall renderer (a unit quad over the whole UV square) and the mapping that puts it
    // alone in one system of one 8 x 8 atlas.
    void BuildWall()
    {
        Material* material = scene.MakeMaterial(kSolveWallSource);
        ASSERT_NE(nullptr, material);
        wall = NewQuadRenderer("Wall", material);

        EnlightenSceneMapping& mapping = lightmaps->GetEnlightenSceneMapping();
        EnlightenRendererInformation renderer;
        renderer.renderer = PPtr<Object>(wall->GetInstanceID());
        mapping.m_Renderers.push_back(renderer);
        EnlightenSystemInformation system;
        system.rendererIndex = 0;
        system.rendererSize = 1;
        system.inputSystemHash = guid;
        system.radiositySystemHash = systemHash;
        mapping.m_Systems.push_back(system);
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = kSolveOutput;
        atlas.atlasHash = Hash128(77, 78);
        atlas.firstSystemId = 0;
        mapping.m_SystemAtlases.push_back(atlas);
    }

    Light& NewLamp(const Vector3f& position, float range)
    {
        Light& lamp = *static_cast<Light*>(AddComponent(scene.NewObject("Lamp", position, Quaternionf::identity()), TypeOf<Light>()));
        lamp.SetLightType(kLightPoint);
        lamp.SetRange(range);
        lamp.SetIntensity(1.0f);
        lamp.SetColor(ColorRGBAf(1, 1, 1, 1));
        return lamp;
    }

    void Frame()
    {
        manager->FrameUpdate();
        manager->PeekUpdateManager()->FlushCommands();
    }

    // The wall's irradiance texels as the kit wrote them into the atlas texture.
    std::vector<uint32_t> WallTexels()
    {
        Texture2D* irradiance = manager->GetSystemOutputTexture(systemHash, 0);
        std::vector<uint32_t> out;
        if (irradiance == nullptr)
            return out;
        const uint8_t* pixels = irradiance->GetSharedTextureData()->GetImageData(0);
        for (int y = 0; y < kSolveTexture; ++y)
            for (int x = 0; x < kSolveTexture; ++x)
            {
                uint32_t v;
                std::memcpy(&v, pixels + (size_t)(y * kSolveOutput + x) * 4, 4);
                out.push_back(v);
            }
        return out;
    }

    void ExpectWallLitBy(const Vector3f& lamp, float range)
    {
        const std::vector<uint32_t> texels = WallTexels();
        ASSERT_EQ(size_t(kSolveTexture * kSolveTexture), texels.size());
        for (int y = 0; y < kSolveTexture; ++y)
            for (int x = 0; x < kSolveTexture; ++x)
            {
                const double p[3] = {x - 1.5, y - 1.5, 0.0};
                const double d[3] = {lamp.x - p[0], lamp.y - p[1], lamp.z - p[2]};
                const double distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                const double want = GIReferenceFalloff(distance / range) * std::max(0.0, d[2] / distance);
                double got[3];
                SolveDecodeRGB9e5(texels[(size_t)(y * kSolveTexture + x)], got);
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(want, got[c], 3.0 / 255.0) << x << "," << y << " channel " << c;
            }
    }

    MeshRenderer* wall = nullptr;
    std::unique_ptr<EnlightenRuntimeManager> manager;
    uint32_t savedUsage = 0;
    const Hash128 guid{0x1111, 0x2222};
    const Hash128 systemHash{0x3333, 0x4444};
};

// Synchronisation registers the wall, binds its outputs into the atlas and publishes the atlas;
// the frames after render its albedo, send the lamp and solve it to the formula; moving the lamp
// changes the wall.
TEST_F(GIRuntimeSolveGLESTest, TheWallIsSolvedToTheOneBounceFormula)
{
    TemporaryFolder folder;
    WriteWallFiles(folder.Path());
    BuildWall();
    const Vector3f first(0.5f, 0.25f, 2.0f);
    Light& lamp = NewLamp(first, 6.0f);
    manager.reset(new EnlightenRuntimeManager());
    {
        LogCapture log;
        manager->SyncSceneSystems(0, false, folder.Path().c_str());
        for (const CapturedLogEntry& e : log.Entries())
            ADD_FAILURE() << e.message;
    }
    ASSERT_EQ(1u, manager->GetSystemCount());
    EXPECT_TRUE(manager->IsSystemRegistered(systemHash));
    Texture2D* irradiance = manager->GetSystemOutputTexture(systemHash, 0);
    ASSERT_NE(nullptr, irradiance);
    ASSERT_EQ(1, lightmaps->GetSharedData()->GetRealtimeLightmapTextureIDCount());
    EXPECT_EQ(irradiance->GetTextureID(), lightmaps->GetSharedData()->GetRealtimeLightmapTextureIDs()[0].color);
    EXPECT_EQ(1u, manager->m_PendingMaterialUpdates.Size());

    // Material render, albedo apply and light in the first frame; a solve in each.
    Frame();
    EXPECT_EQ(0u, manager->m_PendingMaterialUpdates.Size());
    EXPECT_EQ(0u, manager->m_PendingAlbedoApplies.Size());
    Frame();
    ExpectWallLitBy(first, 6.0f);

    const std::vector<uint32_t> before = WallTexels();
    const Vector3f second(-1.0f, 1.0f, 1.0f);
    lamp.GetTransform()->SetPosition(second);
    Frame();
    Frame();
    EXPECT_NE(before, WallTexels());
    ExpectWallLitBy(second, 6.0f);
}

// Realtime lightmaps off: synchronisation still loads and registers, the frame update solves
// nothing.
TEST_F(GIRuntimeSolveGLESTest, WithRealtimeLightmapsOffSystemsLoadButNothingIsSolved)
{
    TemporaryFolder folder;
    WriteWallFiles(folder.Path());
    BuildWall();
    NewLamp(Vector3f(0, 0, 2), 6.0f);
    lightmaps->GetGISettings().m_EnableRealtimeLightmaps = false;
    manager.reset(new EnlightenRuntimeManager());
    manager->SyncSceneSystems(0, false, folder.Path().c_str());
    ASSERT_EQ(1u, manager->GetSystemCount());
    Frame();
    Frame();
    EXPECT_EQ(0u, manager->GetSolverStepCount());
    for (uint32_t v : WallTexels())
        EXPECT_EQ(0u, v);
}

// With the player verbose: a publish line whenever a frame uploaded changed output (the first
// solve, the lamp's move), none on frames where nothing changed; with realtime lightmaps off, one
// line at synchronisation saying the systems loaded and nothing is solved.
size_t GISolveCountConsole(const LogCapture& log, const std::string& text)
{
    size_t count = 0;
    for (const CapturedConsoleText& line : log.ConsoleOutput())
        count += line.text == text ? 1 : 0;
    return count;
}

TEST_F(GIRuntimeSolveGLESTest, AVerbosePlayerLogsEachPublishOfChangedOutputOnce)
{
    TemporaryFolder folder;
    WriteWallFiles(folder.Path());
    BuildWall();
    Light& lamp = NewLamp(Vector3f(0.5f, 0.25f, 2.0f), 6.0f);
    manager.reset(new EnlightenRuntimeManager());
    SetPlayerVerbose(true);
    LogCapture log;
    manager->SyncSceneSystems(0, false, folder.Path().c_str());
    const std::string published = "Realtime GI published: lightmap atlases 1, light probes 0.\n";
    Frame();
    Frame();
    const size_t first = GISolveCountConsole(log, published);
    const uint32_t publishes = manager->GetPublishCount();
    EXPECT_GE(first, 1u);
    EXPECT_EQ(size_t(publishes), first);
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(first, GISolveCountConsole(log, published)) << "idle frames publish nothing";
    EXPECT_EQ(publishes, manager->GetPublishCount());
    lamp.GetTransform()->SetPosition(Vector3f(-1.0f, 1.0f, 1.0f));
    Frame();
    Frame();
    EXPECT_GT(GISolveCountConsole(log, published), first);
    EXPECT_GT(manager->GetPublishCount(), publishes);
    EXPECT_EQ(0u, GISolveCountConsole(log, "Realtime GI is disabled in the scene's lightmap settings: systems 1 and probe sets 0 loaded, none solved.\n"));

    lightmaps->GetGISettings().m_EnableRealtimeLightmaps = false;
    manager.reset(new EnlightenRuntimeManager());
    manager->SyncSceneSystems(0, false, folder.Path().c_str());
    Frame();
    SetPlayerVerbose(false);
    EXPECT_EQ(1u, GISolveCountConsole(log, "Realtime GI is disabled in the scene's lightmap settings: systems 1 and probe sets 0 loaded, none solved.\n"));
    EXPECT_EQ(0u, manager->GetPublishCount());
}

// Missing files of a registered system: one load failure line and no system; the run goes on.
TEST_F(GIRuntimeSolveGLESTest, MissingGIFilesAreLoggedAndSkipped)
{
    TemporaryFolder folder;
    BuildWall();
    manager.reset(new EnlightenRuntimeManager());
    LogCapture log;
    manager->SyncSceneSystems(0, false, folder.Path().c_str());
    EXPECT_EQ(0u, manager->GetSystemCount());
    EXPECT_TRUE(log.Contains(kLogTypeError, "Failed loading Enlighten system data for hash: 0x" + std::string(GIHashToString(systemHash).c_str())));
    EXPECT_TRUE(log.Contains(kLogTypeError, "Error adding Enlighten system data: " + std::string(GIHashToString(systemHash).c_str()) + ". RadiosityData is missing."));
}
}

namespace
{
// The preload budget: an exact hit gives false (asked again), one millisecond less gives true;
// data already loaded is kept.
TEST_F(GIRuntimeSolveGLESTest, PreloadIsFalseOnAnExactBudgetHit)
{
    TemporaryFolder folder;
    WriteWallFiles(folder.Path());
    BuildWall();
    manager.reset(new EnlightenRuntimeManager());
    manager->BeginSceneLoad();
    struct PreloadCase
    {
        uint64_t afterLoadMs;
        bool done;
    };
    const PreloadCase cases[] = {{20, false}, {19, true}};
    for (const PreloadCase& c : cases)
    {
        manager->m_DataRegistry.UnloadAll();
        gSolveClockScript = {0, c.afterLoadMs};
        gSolveClockRead = 0;
        SetGIClock(&SolveScriptedClock);
        EXPECT_EQ(c.done, manager->PreloadSceneDataFromFolder(20, folder.Path().c_str(), 0, lightmaps)) << c.afterLoadMs;
        EXPECT_EQ(!c.done, manager->IsSceneLoading()) << c.afterLoadMs;
        EXPECT_NE(nullptr, manager->m_DataRegistry.FindSystemData(systemHash)) << c.afterLoadMs;
    }
    SetGIClock(&SolveFrozenClock);
}

// A non-additive synchronisation removes the systems the mapping no longer names; an additive
// one removes none.
TEST_F(GIRuntimeSolveGLESTest, AdditiveSyncRemovesNoneAndAFullSyncRemovesTheGone)
{
    TemporaryFolder folder;
    WriteWallFiles(folder.Path());
    const Hash128 otherGuid(0x5555, 0x6666), otherHash(0x7777, 0x8888);
    WriteWallFilesFor(folder.Path(), otherGuid, otherHash);
    BuildWall();
    EnlightenSceneMapping& mapping = lightmaps->GetEnlightenSceneMapping();
    EnlightenSystemInformation other = mapping.m_Systems[0];
    other.inputSystemHash = otherGuid;
    other.radiositySystemHash = otherHash;
    other.atlasOffsetX = kSolveOutput / 2;
    mapping.m_SystemAtlases[0].atlasSize = kSolveOutput * 2;
    mapping.m_Systems.push_back(other);
    SceneRange range;
    range.sceneHandle = 5;
    range.firstSystem = 1;
    range.systemCount = 1;
    mapping.m_SceneRanges.push_back(range);

    manager.reset(new EnlightenRuntimeManager());
    manager->SyncSceneSystems(0, false, folder.Path().c_str());
    EXPECT_EQ(2u, manager->GetSystemCount());
    // Additive for scene 5 (the second system only): the first stays.
    manager->SyncSceneSystems(5, true, folder.Path().c_str());
    EXPECT_EQ(2u, manager->GetSystemCount());
    EXPECT_TRUE(manager->IsSystemRegistered(systemHash));
    // The second system's scene went: a full synchronisation removes it and its data.
    mapping.m_Systems.pop_back();
    mapping.m_SceneRanges.clear();
    manager->SyncSceneSystems(0, false, folder.Path().c_str());
    EXPECT_EQ(1u, manager->GetSystemCount());
    EXPECT_TRUE(manager->IsSystemRegistered(systemHash));
    EXPECT_FALSE(manager->IsSystemRegistered(otherHash));
    EXPECT_EQ(nullptr, manager->m_DataRegistry.FindSystemData(otherHash));
    Frame();
}

// A system whose rectangle leaves its atlas is refused with a message and gets no outputs; the
// other systems go on.
TEST_F(GIRuntimeSolveGLESTest, ARectangleOutsideItsAtlasIsRefused)
{
    TemporaryFolder folder;
    WriteWallFiles(folder.Path());
    BuildWall();
    lightmaps->GetEnlightenSceneMapping().m_Systems[0].atlasOffsetX = 4;
    manager.reset(new EnlightenRuntimeManager());
    LogCapture log;
    manager->SyncSceneSystems(0, false, folder.Path().c_str());
    // Both outputs refuse, then the system gets no solution space.
    EXPECT_EQ(2u, log.Count(LogExpectation().Type(kLogTypeError).Message(
                      "Realtime GI system rectangle (4, 0) 8x8 leaves its 8x8 atlas; the system gets no output.")));
    EXPECT_TRUE(log.Contains(kLogTypeError, "Error adding Enlighten system " + std::string(GIHashToString(systemHash).c_str()) +
                                                ": Failed to allocate system solution space."));
    EXPECT_EQ(nullptr, manager->GetSystemOutputTexture(systemHash, 0));
    Frame();
}
}

namespace
{
// Probe sets: one in the scene's probe table is registered and solved into the probes' records
// (the L0 term: light x falloff, no surface); one missing from the table is skipped without a
// message; one whose probes would run past the scene's probes is refused with one.
TEST_F(GIRuntimeSolveGLESTest, ProbeSetsFollowTheSceneProbeTable)
{
    TemporaryFolder folder;
    BuildWall();
    const Hash128 inTable(0xA1, 0xA2), notInTable(0xB1, 0xB2), tooLong(0xC1, 0xC2);
    const float probePositions[4][3] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 2}, {-1, -1, 0.5f}};
    std::vector<float> four;
    for (const auto& p : probePositions)
        four.insert(four.end(), {p[0], p[1], p[2], 1.0f});
    for (const Hash128& h : {inTable, notInTable, tooLong})
    {
        GIDataFileWriter::WriteFile(folder.Path(), h, "rpc", true, GIDataFileWriter::ProbeSetCore(Hash128(h.hashData.u64[0] + 1, 5), {}));
        GIDataFileWriter::WriteFile(folder.Path(), h, "pos", false, GIDataFileWriter::ProbePositions(four));
    }
    LightProbes* probes = CreateObjectFromCode<LightProbes>();
    LightProbeData data;
    for (const auto& p : probePositions)
        data.m_Positions.push_back(Vector3f(p[0], p[1], p[2]));
    ProbeSetIndex a;
    a.m_Hash = inTable;
    a.m_Offset = 0;
    a.m_Size = 4;
    ProbeSetIndex c;
    c.m_Hash = tooLong;
    c.m_Offset = 2;
    c.m_Size = 2;
    data.m_ProbeSets.push_back(a);
    data.m_ProbeSets.push_back(c);
    dynamic_array<SphericalHarmonicsL2> baked(kMemTempAlloc);
    baked.resize_initialized(4);
    dynamic_array<LightProbeOcclusion> occlusion(kMemTempAlloc);
    occlusion.resize_initialized(4);
    ASSERT_TRUE(probes->SetData(data, baked, occlusion));
    lightmaps->SetLightProbes(probes);
    EnlightenSceneMapping& mapping = lightmaps->GetEnlightenSceneMapping();
    mapping.m_Systems.clear();
    mapping.m_SystemAtlases.clear();
    mapping.m_Probesets.clear();
    for (const Hash128& h : {inTable, notInTable, tooLong})
        mapping.m_Probesets.push_back(h);
    const Vector3f lampAt(0.5f, 0.5f, 3.0f);
    NewLamp(lampAt, 8.0f);

    manager.reset(new EnlightenRuntimeManager());
    {
        LogCapture log;
        manager->SyncSceneSystems(0, false, folder.Path().c_str());
        EXPECT_EQ(1u, log.Count());
        EXPECT_TRUE(log.Contains(kLogTypeError, "Realtime GI probe set " + std::string(GIHashToString(tooLong).c_str()) +
                                                    " (probes 2 to 5) lies past the scene's 4 light probes; it is not registered."));
    }
    EXPECT_EQ(1u, manager->GetProbeSetCount());
    ASSERT_EQ(4u, manager->m_ProbeOutput.size());
    EXPECT_EQ(&manager->m_ProbeOutput, probes->GetRealtimeCoefficients());
    Frame();
    Frame();
    for (int i = 0; i < 4; ++i)
    {
        const double d[3] = {lampAt.x - probePositions[i][0], lampAt.y - probePositions[i][1], lampAt.z - probePositions[i][2]};
        const double want = GIReferenceFalloff(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) / 8.0);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(want, manager->m_ProbeOutput[(size_t)i].GetCoefficient(ch, 0), 1e-5) << i << " " << ch;
    }
    manager.reset();
    EXPECT_EQ(nullptr, probes->GetRealtimeCoefficients());
    lightmaps->SetLightProbes(nullptr);
    DestroySingleObject(probes);
}
}

namespace
{
// Ten thousand realtime lights all reach the kit (its command ring makes the issuer wait, it
// drops none), and a frame with nothing changed sends none again.
TEST_F(GIRuntimeSolveGLESTest, TenThousandLightsReachTheKitOnce)
{
    TemporaryFolder folder;
    WriteWallFiles(folder.Path());
    BuildWall();
    constexpr int kLights = 10000;
    for (int i = 0; i < kLights; ++i)
        NewLamp(Vector3f(float(i % 100) * 0.5f, float(i / 100) * 0.5f, 2.0f), 0.25f);
    manager.reset(new EnlightenRuntimeManager());
    manager->SyncSceneSystems(0, false, folder.Path().c_str());
    Frame();
    EXPECT_EQ(size_t(kLights), manager->m_Lights.Size());
    EXPECT_EQ(size_t(kLights), manager->PeekUpdateManager()->GetLights().size());
    const uint32_t steps = manager->GetSolverStepCount();
    Frame();
    EXPECT_EQ(steps + 1, manager->GetSolverStepCount());
    EXPECT_EQ(size_t(kLights), manager->PeekUpdateManager()->GetLights().size());
    // Half of them go: the kit loses exactly those.
    for (int i = 0; i < kLights / 2; ++i)
        if (Object* o = Object::IDToPointer(scene.objects[(size_t)(scene.objects.size() - 1 - (size_t)i)]))
            DestroyObjectHighLevel(o);
    Frame();
    EXPECT_EQ(size_t(kLights / 2), manager->m_Lights.Size());
    EXPECT_EQ(size_t(kLights / 2), manager->PeekUpdateManager()->GetLights().size());
}
}

namespace
{
// A new emissive colour for the wall's renderer adds its linear value to every wall texel at the
// next frame; a renderer in no system is refused.
TEST_F(GIRuntimeSolveGLESTest, SetRendererEmissiveAddsTheLinearColour)
{
    TemporaryFolder folder;
    WriteWallFiles(folder.Path());
    BuildWall();
    lightmaps->GetEnlightenSceneMapping().RebuildRendererLookup();
    const Vector3f at(0.0f, 0.0f, 2.0f);
    NewLamp(at, 6.0f);
    manager.reset(new EnlightenRuntimeManager());
    manager->SyncSceneSystems(0, false, folder.Path().c_str());
    Frame();
    Frame();
    const std::vector<uint32_t> before = WallTexels();
    const float red[4] = {0.5f, 0.0f, 0.0f, 1.0f};
    EXPECT_FALSE(manager->SetRendererEmissive(lightmaps, red));
    ASSERT_TRUE(manager->SetRendererEmissive(wall, red));
    EXPECT_EQ(1u, manager->m_PendingAlbedoApplies.Size());
    Frame();
    Frame();
    const std::vector<uint32_t> after = WallTexels();
    ASSERT_EQ(before.size(), after.size());
    ASSERT_FALSE(before.empty());
    for (size_t i = 0; i < after.size(); ++i)
    {
        double was[3], now[3];
        SolveDecodeRGB9e5(before[i], was);
        SolveDecodeRGB9e5(after[i], now);
        EXPECT_NEAR(was[0] + 0.214041, now[0], 3.0 / 255.0) << i;
        EXPECT_NEAR(was[1], now[1], 3.0 / 255.0) << i;
        EXPECT_NEAR(was[2], now[2], 3.0 / 255.0) << i;
    }
}
}

namespace
{
// A scene unloaded while its data preloads (its handle names no scene): one load failure per
// system, nothing read, and the load may go on.
TEST_F(GIRuntimeSolveGLESTest, PreloadOfASceneThatIsGoneLogsAndEnds)
{
    BuildWall();
    manager.reset(new EnlightenRuntimeManager());
    manager->BeginSceneLoad();
    LogCapture log;
    EXPECT_TRUE(manager->PreloadSceneData(20, 987654, lightmaps));
    EXPECT_FALSE(manager->IsSceneLoading());
    EXPECT_EQ(1u, log.Count());
    EXPECT_TRUE(log.Contains(kLogTypeError, "Failed loading Enlighten system data for hash: 0x" + std::string(GIHashToString(systemHash).c_str())));
    EXPECT_EQ(nullptr, manager->m_DataRegistry.FindSystemData(systemHash));
}
}

namespace
{
// A damaged system core (cut short): the reader's messages, the load failure, no system; the
// frame update still runs.
TEST_F(GIRuntimeSolveGLESTest, ADamagedSystemCoreIsLoggedAndSkipped)
{
    TemporaryFolder folder;
    WriteWallFiles(folder.Path());
    // The core file again, without its last bytes.
    GIDataFileWriter::Bytes core = GIDataFileWriter::SystemCore(guid, kSolveOutput, kSolveOutput, {GIDataFileWriter::Bytes(96, 0)});
    core.resize(core.size() - 10);
    GIDataFileWriter::WriteFile(folder.Path(), systemHash, "rsc", true, core);
    BuildWall();
    manager.reset(new EnlightenRuntimeManager());
    LogCapture log;
    manager->SyncSceneSystems(0, false, folder.Path().c_str());
    EXPECT_EQ(0u, manager->GetSystemCount());
    const std::string hex = GIHashToString(systemHash).c_str();
    EXPECT_TRUE(log.Contains(kLogTypeError, "Failed loading Enlighten system data for hash: 0x" + hex));
    EXPECT_TRUE(log.Contains(kLogTypeError, "Error adding Enlighten system data: " + hex + ". RadiosityData is missing."));
    Frame();
    EXPECT_EQ(1u, manager->GetSolverStepCount());
}
}
