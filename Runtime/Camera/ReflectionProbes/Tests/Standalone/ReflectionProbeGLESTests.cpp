// A real-time reflection probe rendered on the OpenGL ES device (llvmpipe, 64x64): the probe
// camera clears every face of the probe's cube to the probe's background colour, the final copy
// hands the cube to the probe, the per-node choice gives that cube to an object inside the probe
// box, and a reflective surface sampling it along its reflection vectors takes the uniform colour
// times the probe's intensity; the same cube reaches an object drawn by the forward loop through
// the per-draw probe state, from the probe culling and the per-object probe lists. Own process: it installs the main device, the job system and the
// process-wide registries.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CubemapFiltering.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbes.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/PerObjectLights.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/Tests/ForwardSceneGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestEnvironment.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/ShaderNameRegistry.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace glestest;

namespace
{
constexpr int kProbePixelSize = 64;

// A flat surface facing the viewer (normal +z) over the whole target: each pixel's view ray
// through a 90-degree frustum is reflected and the cube is read along it, scaled by the decode
// vector's x (the probe's intensity for an 8-bit cube).
// A flat surface facing the camera that reflects its view rays into a cube: the shader's name and
// head (properties, pass tags), the cube's and its decode values' uniform names are the caller's.
std::string ReflectiveSource(const char* name, const char* head, const char* cube, const char* decode)
{
    return std::string("Shader \"") + name + "\"\n" + head + R"(State ZTest 8
State ZWrite 0
State Cull 0
Variant
GLSL
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
out highp vec3 viewRay;
void main()
{
    gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0);
    viewRay = vec3(in_POSITION0.xy, -1.0);
}
#endif
#ifdef FRAGMENT
uniform lowp samplerCube )" + cube + R"(;
uniform highp vec4 )" + decode + R"(;
in highp vec3 viewRay;
out mediump vec4 fragColor;
void main()
{
    highp vec3 r = reflect(normalize(viewRay), vec3(0.0, 0.0, 1.0));
    fragColor = vec4(textureLod()" + cube + R"(, r, 0.0).rgb * )" + decode + R"(.x, 1.0);
}
#endif
ENDGLSL
EndPass
EndSubShader
)";
}

const std::string kReflectiveSource =
    ReflectiveSource("Test/Reflective", "Property _Cube Texture 4 grey\nProperty _HDR Vector 1 1 0 0\nSubShader\nPass\n", "_Cube", "_HDR");

// The same surface as a forward base pass reading the per-draw probe cube and its decode values.
const std::string kForwardReflectiveSource = ReflectiveSource("Test/ForwardReflective", "SubShader\nPass\nName BASE\nTag LightMode ForwardBase\n",
                                                              "zolva_SpecCube0", "zolva_SpecCube0_HDR");

QuadGLES* g_ForwardQuad = nullptr;
void DrawForwardQuad(const RenderNodeQueue&, uint32_t, uint32_t, int)
{
    if (g_ForwardQuad != nullptr)
        g_ForwardQuad->Draw();
}

class ReflectionProbeGLESTest : public testing::Test, protected ForwardSceneGLES
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Create(kProbePixelSize));
        mapper = CreateObjectFromCode<ScriptMapper>();
        SetManagerInContext(ManagerContext::kScriptMapper, mapper);
        for (QualitySetting& level : quality->m_QualitySettings)
            level.realtimeReflectionProbes = true;
        InitializeReflectionProbes();
    }
    void TearDown() override
    {
        DestroyObjects();
        if (ReflectionProbes* probes = GetReflectionProbesPtr())
        {
            probes->ReleaseFreeRenderContexts(true);
            if (Camera* camera = probes->GetProbeCamera())
                DestroyObjectHighLevel(camera->GetGameObject());
        }
        CleanupReflectionProbes();
        RenderTexture::SetActive(nullptr);
        ClearBlitMaterialCache();
        CleanupCubemapFilteringMaterials();
        if (mapper != nullptr)
        {
            SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
            DestroySingleObject(mapper);
            mapper = nullptr;
        }
        Destroy();
    }

    void Register(Shader* shader, const char* name)
    {
        mapper->GetShaders().m_ObjectToName[PPtr<Shader>(shader)] = name;
        mapper->GetShaders().RebuildNameIndex();
    }

    // A real-time probe at (2, 0, 0) with a 6-unit box whose faces are all its background colour,
    // rendered at once; null (with a failure) when the render did not hand over a cube.
    ReflectionProbe* RenderUniformProbe()
    {
        Shader* blend = made.LoadShader(CubeBlendShaderSource("Test/CubeBlend").c_str());
        EXPECT_NE(nullptr, blend);
        if (blend == nullptr)
            return nullptr;
        Register(blend, "Hidden/CubeBlend");
        // The camera's faces reach the cube through the blit copy.
        Shader* copy = made.LoadShader(SampleShaderSource("Test/BlitCopy", "c").c_str());
        EXPECT_NE(nullptr, copy);
        if (copy == nullptr)
            return nullptr;
        Register(copy, "Hidden/BlitCopy");
        ClearBlitMaterialCache();

        GameObject* go = CreateGameObject("probe", "Transform", nullptr);
        objects.push_back(go->GetInstanceID());
        go->QueryComponent<Transform>()->SetPosition(Vector3f(2, 0, 0));
        ReflectionProbe& probe = *static_cast<ReflectionProbe*>(AddComponent(*go, TypeOf<ReflectionProbe>()));
        probe.m_Mode = ReflectionProbe::kModeRealtime;
        probe.m_RefreshMode = ReflectionProbe::kRefreshViaScripting;
        probe.m_Resolution = 16;
        probe.m_HDR = false;
        probe.m_ClearFlags = 2; // solid colour
        probe.m_CullingMask.m_Bits = 0; // nothing drawn: every face is the background
        probe.m_BackGroundColor = ColorRGBAf(0.2f, 0.55f, 0.8f, 0.0f);
        probe.m_IntensityMultiplier = 0.75f;
        probe.m_BoxSize = Vector3f(6, 6, 6);

        probe.RenderProbe(ReflectionProbe::kNoTimeSlicing, kInstanceIDNone, false);
        GetReflectionProbesPtr()->RunScheduledUpdates();
        EXPECT_TRUE(probe.m_RealtimeTextureValid);
        EXPECT_NE(nullptr, probe.m_RealtimeTexture);
        if (!probe.m_RealtimeTextureValid || probe.m_RealtimeTexture == nullptr)
            return nullptr;
        EXPECT_EQ(4, probe.m_RealtimeTexture->GetDescriptor().dimension);
        return &probe;
    }

    ScriptMapper* mapper = nullptr;
};

// A colour component through the 8-bit background conversion and an 8-bit target.
double ProbeEightBit(float v) { return std::floor(std::min(std::max(v, 0.0f), 1.0f) * 255.0f + 0.5f) / 255.0; }
}

TEST_F(ReflectionProbeGLESTest, AReflectiveObjectInsideTheProbeBoxTakesItsUniformCubeColour)
{
    ReflectionProbe* rendered = RenderUniformProbe();
    ASSERT_NE(nullptr, rendered);
    ReflectionProbe& probe = *rendered;
    ReflectionProbes& manager = *GetReflectionProbesPtr();

    // An object inside the probe box picks the probe for slot 0 with the whole weight.
    manager.RebuildCullingData();
    ASSERT_GE(probe.m_ManagerIndex, 0);
    const int candidate = probe.m_ManagerIndex;
    dynamic_array<CameraReflectionProbeRecord> records(kMemTempAlloc);
    manager.CullProbes(nullptr, 0, &candidate, 1, records);
    ASSERT_EQ(1u, records.size());
    const int first = 0;
    const AABB object(Vector3f(1.5f, 0.5f, 0), Vector3f(0.5f, 0.5f, 0.5f));
    const NodeReflectionProbeData chosen = CalculateNodeReflectionProbes(manager.GetCullingData().defaultReflection, records.data(), 1, &first, 1,
                                                                         1, object, 0xFFFF, 0xFFFF);
    ASSERT_EQ(probe.m_RealtimeTexture->GetTextureID(), chosen.slots[0].cubeTexture);
    EXPECT_EQ(1.0f, chosen.blendFactor);

    // The reflective surface reads the chosen cube with the chosen decode values.
    Material* material = made.MakeMaterial(kReflectiveSource.c_str());
    ASSERT_NE(nullptr, material);
    material->SetTexture(PropertyNameToID("_Cube"), probe.m_RealtimeTexture);
    material->SetVector(PropertyNameToID("_HDR"), chosen.slots[0].hdrDecode);
    RenderTexture::SetActive(nullptr);
    device->SetViewport({0, 0, kProbePixelSize, kProbePixelSize});
    device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    QuadGLES quad(*device);
    ASSERT_NE(-1, material->SetPass(0, *GetGlobalShaderRenderStatePtr(), 0));
    quad.Draw();

    // Gamma space, usage 0: the decode scale is the intensity itself.
    const double intensity = 0.75;
    const ColorRGBAf& c = probe.m_BackGroundColor;
    const std::vector<uint8_t> expected = [&] {
        std::vector<uint8_t> image((size_t)kProbePixelSize * kProbePixelSize * 4);
        for (size_t i = 0; i < image.size(); i += 4)
        {
            image[i + 0] = Unorm8(ProbeEightBit(c.r) * intensity);
            image[i + 1] = Unorm8(ProbeEightBit(c.g) * intensity);
            image[i + 2] = Unorm8(ProbeEightBit(c.b) * intensity);
            image[i + 3] = 255;
        }
        return image;
    }();
    EXPECT_EQ(0, CountMismatches(ReadAll(*device, kProbePixelSize, kProbePixelSize), expected, kProbePixelSize, 2, "reflection"));
}

// The forward loop's base pass of one node inside or outside the probe box: the probe culling
// puts the probe in view, the per-object job lists it for the nodes its box meets, and the draw
// sets the node's chosen cube as "zolva_SpecCube0" with its decode values. The material binds no
// cube: only the per-draw state can bring the probe's colour. Where the node does not use probes
// or lies outside the box, the default reflection (the black cube here) applies.
TEST_F(ReflectionProbeGLESTest, TheForwardLoopDrawsANodeWithItsChosenProbeCube)
{
    ReflectionProbe* probe = RenderUniformProbe();
    ASSERT_NE(nullptr, probe);
    ReflectionProbes& manager = *GetReflectionProbesPtr();
    manager.RebuildCullingData();
    ASSERT_GE(probe->m_ManagerIndex, 0);
    ASSERT_EQ(ReflectionProbeBlackCubeID(), manager.GetCullingData().defaultReflection.slots[0].cubeTexture)
        << "no default reflection texture: the default record is the black cube";

    Material* material = made.MakeMaterial(kForwardReflectiveSource.c_str());
    ASSERT_NE(nullptr, material);
    SharedMaterialData* shared = material->GetSharedMaterialData();
    ASSERT_NE(nullptr, shared);
    QuadGLES quad(*device);
    g_ForwardQuad = &quad;

    // Gamma space, 8-bit cube: the decode scale is the intensity itself.
    const double intensity = 0.75;
    const ColorRGBAf& c = probe->m_BackGroundColor;
    const uint8_t probeColour[3] = {Unorm8(ProbeEightBit(c.r) * intensity), Unorm8(ProbeEightBit(c.g) * intensity),
                                    Unorm8(ProbeEightBit(c.b) * intensity)};
    ASSERT_GT(probeColour[2], 100) << "a visible probe colour";

    struct Case
    {
        const char* name;
        int usage;
        Vector3f centre;
        bool takesProbe;
    };
    // The probe box spans x -1..5, y and z -3..3.
    const Case cases[] = {
        {"blend probes, inside the box", 1, Vector3f(1.5f, 0.5f, 0.0f), true},
        {"simple, inside the box", 3, Vector3f(3.0f, -1.0f, 1.0f), true},
        {"probes off, inside the box", 0, Vector3f(1.5f, 0.5f, 0.0f), false},
        {"blend probes, outside the box", 1, Vector3f(-4.0f, 0.0f, 0.0f), false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        RenderNodeQueue queue(kMemDefault);
        RenderNode& node = queue.GetNode(queue.AddNode());
        node.m_WorldMatrix.SetIdentity();
        node.m_WorldAABB = AABB(test.centre, Vector3f(0.5f, 0.5f, 0.5f));
        node.m_ReflectionProbeLookupBox = node.m_WorldAABB;
        node.m_ForcedReflectionProbe = kObjectNoProbeAnchor;
        node.m_ForcedReflectionProbeImportance = 0;
        node.m_Flags = (node.m_Flags & ~kObjectReflectionProbeUsageBits) | ((uint32_t)test.usage << 13);
        node.m_LightmapIndex = node.m_LightmapIndexDynamic = 0xFFFF;
        node.m_LightProbeProxyIndex = 0xFFFF;
        node.m_SortingKey = RendererData::kSortingKeyDefault;
        node.m_SortingGroup = RendererData::kSortingGroupNone;
        node.m_DrawCallback = &DrawForwardQuad;
        RenderNodeMaterial slot = {shared, -1};
        node.m_Materials = &slot;
        node.m_MaterialCount = 1;

        // Culling with no planes keeps every candidate in view; the per-object job lists the
        // in-view probes whose boxes the node meets (indices into the in-view list).
        const int candidate = probe->m_ManagerIndex;
        dynamic_array<CameraReflectionProbeRecord> culled(kMemTempAlloc);
        manager.CullProbes(nullptr, 0, &candidate, 1, culled);
        ASSERT_EQ(1u, culled.size());
        ASSERT_TRUE(culled[0].inView);
        const int inView[1] = {(int)culled[0].managerIndex};
        const ReflectionProbeRecord listed = {inView[0], culled[0].box};
        PerObjectProbeTable table;
        ScheduleObjectProbeLists(&queue.GetNode(0), 1, &listed, 1, table);
        SyncFence(table.fence);
        ASSERT_EQ(2u, table.offsets.size());

        ActiveLights lights;
        RenderLoopSceneData scene;
        scene.renderNodeQueue = &queue;
        scene.lights = &lights;
        scene.reflectionProbes = inView;
        scene.reflectionProbeCount = 1;
        scene.nodeProbeOffsets = table.offsets.data();
        scene.nodeProbeIndices = table.entries.data();
        RenderLoop* loop = CreateRenderLoop();
        RenderLoopContext& context = *CreateRenderLoopContext(nullptr, nullptr, scene, *loop);
        context.m_RenderRect[2] = context.m_RenderRect[3] = float(kProbePixelSize);
        BuildRenderObjectLists(context, ReplacementShaderRecord());
        ASSERT_EQ(1u, context.m_OpaqueObjects.size());

        RenderTexture::SetActive(nullptr);
        device->SetViewport({0, 0, kProbePixelSize, kProbePixelSize});
        device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        CullResults results;
        RunForwardRenderLoop(context, context.m_OpaqueObjects, results, true, false, false, 0, *GetGlobalShaderRenderStatePtr());
        DeleteRenderLoop(loop);
        node.m_Materials = nullptr;
        node.m_MaterialCount = 0;

        std::vector<uint8_t> expected((size_t)kProbePixelSize * kProbePixelSize * 4);
        for (size_t i = 0; i < expected.size(); i += 4)
        {
            for (int k = 0; k < 3; ++k)
                expected[i + k] = test.takesProbe ? probeColour[k] : 0;
            expected[i + 3] = 255;
        }
        EXPECT_EQ(0, CountMismatches(ReadAll(*device, kProbePixelSize, kProbePixelSize), expected, kProbePixelSize, 2, test.name));
    }
    g_ForwardQuad = nullptr;
}
