// Shadow-map rendering on the recording device: the cascade cells and their viewports, the
// one-pixel scissor border of a single cascade, the light's command buffers at their events and
// pass masks, cube faces cleared one by one with the back-face flag, the bias values the test
// computes from the header, stereo switched off around the map, and the "Shadowmap" texture from
// the pool. Runs in its own process: it installs the recording device and the texture pool.

#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Camera/Shadows/ShadowMapRendering.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Format/GraphicsFormat.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"
#include "Runtime/Camera/Shadows/Tests/Standalone/ShadowCasterTestScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
    // Passes OR into this flag, so a single caster pass with the keyword leaves it true. The
    // MapScene constructor resets it, which keeps one scene's passes out of the next scene's
    // result.
    bool g_StereoKeywordSeenInPass = false;
    // The billboard camera values each caster pass saw.
    std::vector<Vector4f> g_BillboardParamsSeen;
    // Installed as the node batcher's pass function. It records what the pass sees at the moment
    // it is applied, then hands all arguments on to CasterFakePass and returns its result, so the
    // recorded draws stay those of the plain caster scene.
    int MapFakePass(SharedMaterialData& material, ShaderPassContext& values, Shader* shader, Glimra::Pass& pass, int passIndex,
                    const RenderStateOverride* o, Glimra::SubProgram** programs)
    {
        g_StereoKeywordSeenInPass |= values.keywords.IsEnabled(kShaderKeywordStereoInstancingOn);
        int billboardIndex = -1;
        // The value is read from the engine's current device, which is the scene's recording
        // device while a map renders. Reading it here, during the pass, catches values that are
        // put back before RenderShadowMap returns.
        if (LookupBuiltinVector("zolva_BillboardCameraParams", &billboardIndex))
            g_BillboardParamsSeen.push_back(GetGfxDevice().GetBuiltinParamValues().GetVectorParam(billboardIndex));
        return CasterFakePass(material, values, shader, pass, passIndex, o, programs);
    }

    // Clear colours of the light's command buffers tell the events apart (red component).
    const float kRedMap = 1.0f, kRedEvent0 = 0.25f, kRedEvent1 = 0.125f, kRedEvent4 = 0.5f, kRedEvent5 = 0.75f;

    // A caster scene with a light, a filled job header and the render input, ready for one shadow
    // map. It works through process-wide state (device, pass function, graphics caps), so the
    // scene built last is the one whose device is current; a test with two scenes renders the
    // first before it builds the second.
    struct MapScene : CasterScene
    {
        // Fills the header with defaults that a test then changes before calling Render. The
        // cascade, cube face and spot data are filled for all light types, and lightType decides
        // which of them the map uses.
        MapScene(int lightType, int cascades)
        {
            SetNodeBatcherPassFunction(&MapFakePass);
            g_StereoKeywordSeenInPass = false;
            g_BillboardParamsSeen.clear();
            CasterShader(); // parsed before the recording device is the engine's device
            SetGfxDevice(&device);
            // The texture pool is created by the first scene and shared by later ones in the
            // process, so a scene must give its texture back rather than rely on the pool going
            // away.
            if (GetRenderBufferManagerPtr() == nullptr)
                InitRenderBufferManager();
            GetGraphicsCaps().hasRenderToCubemap = true;
            GetGraphicsCaps().hasRenderToCubemapDepth = true;
            // The shadow-map format renders on this device.
            GetGraphicsCaps().formatUsage[ToInt(GetGraphicsFormatForRenderTextureFormat(RenderTextureFormat::ShadowMap, false))] |= 1u << 3;
            // The scene holds a reference to the light and another to the header, and the
            // destructor releases both.
            light = new SharedLightData(kMemDefault);
            light->m_Type = lightType;
            header = ZOLVA_NEW(ShadowMapJobHeader, kMemTempJobAlloc)(*light);
            header->lightType = lightType;
            header->shadowMapWidth = header->shadowMapHeight = 64;
            header->renderTextureFormat = 3;
            header->cubeMap = lightType == kLightPoint;
            header->cascadeCount = cascades;
            // The layout must match the map size set above. Two cascades on this 64x64 map give
            // cells 32 wide and 64 high, since the height is split only from a second row on.
            header->layout = CalculateShadowCascadeLayout(cascades, 64, 64);
            header->shadowBias = 0.05f;
            header->shadowNormalBias = 0.4f;
            header->lightRange = 10.0f;
            header->lightPosition = Vector3f(1.0f, 2.0f, 3.0f);
            header->lightDirection = Vector3f(0.0f, -1.0f, 0.0f);
            // Cascades get different depth scales and texel sizes so that a bias taken from the
            // wrong cascade shows. For i = 3 the depth scale is 0.04 and the texel size is (0.4,
            // 0.2).
            for (int i = 0; i < kMaxShadowCascades; ++i)
            {
                // Cascades past the requested count are marked as not rendered. A test can also
                // clear the flag of a lower one to leave a gap.
                header->cascades[i].rendered = i < cascades;
                header->cascades[i].viewMatrix = Matrix4x4f(Matrix4x4f::kIdentity);
                header->cascades[i].projMatrix = CasterDepthProjection();
                header->cascades[i].projMatrix.Get(2, 2) = 0.01f * float(i + 1);
                header->cascades[i].texelSize = Vector2f(0.1f * float(i + 1), 0.05f * float(i + 1));
            }
            // All six faces share an identity view and a 90 degree projection with near 0.5 and
            // far 10. Faces therefore see the same casters, and the expected projection parameters
            // follow from these two distances.
            for (int f = 0; f < 6; ++f)
            {
                header->cubeFaces[f].viewMatrix = Matrix4x4f(Matrix4x4f::kIdentity);
                header->cubeFaces[f].projMatrix.SetPerspective(90.0f, 1.0f, 0.5f, 10.0f);
            }
            header->spot.viewMatrix = Matrix4x4f(Matrix4x4f::kIdentity);
            header->spot.projMatrix = CasterDepthProjection();
            // The input borrows pointers to the scene's own members, so it is valid no longer than
            // the scene itself.
            input.device = &device;
            input.casterNodes = &queue;
            input.casters = &casters;
            input.slots = &slots;
        }
        // Order matters: the texture returns to the pool and the references are dropped while the
        // recording device is still installed. The device pointer is cleared last, because the
        // device is a member and is destroyed right after this body.
        ~MapScene()
        {
            if (texture != nullptr)
                GetRenderBufferManager().ReleaseTempBuffer(texture);
            header->Release();
            light->Release();
            SetGfxDevice(nullptr);
        }
        // Attaches a command buffer holding a single clear, whose red value later identifies the
        // event in the log. The mask selects the passes it runs in: 0x40 shifted by the cascade
        // index for cascades, 1 shifted by the face index for cube faces, and -1 for all bits.
        void AddEventBuffer(int event, int mask, float red)
        {
            RenderingCommandBuffer* buffer = new RenderingCommandBuffer(kMemDefault);
            buffer->ClearRenderTarget(false, true, ColorRGBAf(red, 0.0f, 0.0f, 1.0f));
            light->GetCommandBuffers().AddBuffer(event, buffer, mask);
            // Drops the creating reference once the light's list has the buffer, so the light is
            // left to keep it until the map is rendered.
            buffer->Release();
        }
        // The device calls the test reads: clears named by their colour, viewports, scissors,
        // the back-face and stereo switches and the draws.
        std::vector<std::string> Render()
        {
            // Removes calls made during setup. The stereo test, for example, switches stereo to 2
            // beforehand, and that call must not appear ahead of the ones the map makes.
            device.log.clear();
            // The member keeps just the latest result for the destructor to release, so a scene
            // should produce at most one texture. The test that calls Render twice expects null
            // both times.
            texture = RenderShadowMap(*header, state, input);
            std::vector<std::string> out;
            const std::vector<std::string>& log = device.log;
            for (size_t i = 0; i < log.size(); ++i)
            {
                const std::string& line = log[i];
                if (line.rfind("Clear(", 0) == 0)
                {
                    // Zeros are the fallback if the line does not parse; a red of 0 matches no
                    // known clear and comes out as "clear ?".
                    float values[2] = {};
                    std::sscanf(line.c_str(), "Clear(%f, %f", &values[0], &values[1]);
                    // The second number of the logged clear is the red component. The red
                    // constants are binary fractions such as 0.125, so comparing them with ==
                    // after the trip through text is exact.
                    const float red = values[1];
                    if (red == kRedMap)
                    {
                        out.push_back("clear map");
                        continue;
                    }
                    // A command buffer's clear brings its own scissor around it: not the map's.
                    if (!out.empty() && out.back().rfind("SetScissorRect", 0) == 0)
                        out.pop_back();
                    // Drops the scissor reset that follows the buffer's clear by stepping over it.
                    // With a rect, a clear, a reset and then the border rect (1, 1, 62, 62) in the
                    // log, the output is "event 4" followed by the border, which is what the
                    // single-cascade test compares.
                    if (i + 1 < log.size() && log[i + 1] == "DisableScissor()")
                        ++i;
                    // An unknown red becomes "clear ?", so an unexpected clear breaks the
                    // comparison instead of vanishing.
                    out.push_back(red == kRedEvent0 ? "event 0" : red == kRedEvent1 ? "event 1" : red == kRedEvent4 ? "event 4" : red == kRedEvent5 ? "event 5" : "clear ?");
                }
                else if (line.rfind("SetViewport", 0) == 0 || line.rfind("SetScissorRect", 0) == 0 || line.rfind("DisableScissor", 0) == 0 ||
                         line.rfind("SetUserBackfaceMode", 0) == 0 || line.rfind("SetSinglePassStereo", 0) == 0 || line.rfind("batch", 0) == 0 ||
                         line.rfind("draw", 0) == 0)
                    out.push_back(line);
            }
            return out;
        }
        // Reads a builtin vector from the recording device as it stands now. After Render this is
        // the value written last, so with several cascades the bias is that of the last one drawn.
        Vector4f Builtin(const char* name)
        {
            int index = -1;
            EXPECT_TRUE(LookupBuiltinVector(name, &index)) << name;
            return device.GetBuiltinParamValues().GetVectorParam(index);
        }

        SharedLightData* light;
        ShadowMapJobHeader* header;
        ShadowMapRenderInput input;
        // Stays null until Render returns a map, and null tells the destructor there is nothing to
        // give back to the pool.
        RenderTexture* texture = nullptr;
    };
}

TEST(ShadowMapRendering, CascadeCellsAreTheAtlasQuarters)
{
    struct Case
    {
        int cascades, width, height;
        std::vector<RectInt> cells;
    };
    // Cells run along x first, then y: in a 64x64 map with four cascades, index 1 is at (32, 0)
    // and index 2 at (0, 32). Two cascades form a single row, so a 64x32 map gives two 32x32
    // cells.
    const Case cases[] = {
        {1, 64, 64, {{0, 0, 64, 64}}},
        {2, 64, 32, {{0, 0, 32, 32}, {32, 0, 32, 32}}},
        {4, 64, 64, {{0, 0, 32, 32}, {32, 0, 32, 32}, {0, 32, 32, 32}, {32, 32, 32, 32}}},
        {4, 4096, 4096, {{0, 0, 2048, 2048}, {2048, 0, 2048, 2048}, {0, 2048, 2048, 2048}, {2048, 2048, 2048, 2048}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cascades);
        const ShadowCascadeLayout layout = CalculateShadowCascadeLayout(c.cascades, c.width, c.height);
        for (int i = 0; i < c.cascades; ++i)
        {
            const RectInt r = CalculateShadowCascadeViewport(layout, i);
            EXPECT_EQ(c.cells[(size_t)i].x, r.x) << i;
            EXPECT_EQ(c.cells[(size_t)i].y, r.y) << i;
            EXPECT_EQ(c.cells[(size_t)i].width, r.width) << i;
            EXPECT_EQ(c.cells[(size_t)i].height, r.height) << i;
            // The cells tile the map without overlap.
            EXPECT_LE(r.x + r.width, c.width);
            EXPECT_LE(r.y + r.height, c.height);
        }
    }
}

TEST(ShadowMapRendering, ScratchCountsFollowCasterCountAndJobs)
{
    struct Case
    {
        int casters, jobs, expected;
    };
    // The cases fit one scratch per started block of 128 casters, held between 1 and the smaller
    // of the job count and 64. 129 casters need 2; 1000 need 8 but 4 jobs limit them to 4; 100000
    // need 782 and stop at 64. Zero casters or zero jobs still give 1.
    const Case cases[] = {{0, 4, 1}, {1, 4, 1}, {128, 4, 1}, {129, 4, 2}, {1000, 4, 4}, {1000, 1, 1}, {1000, 0, 1}, {100000, 200, 64}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, CalculateShadowScratchCount(c.casters, c.jobs)) << c.casters << " casters, " << c.jobs << " jobs";
}

TEST(ShadowMapRendering, FourCascadesDrawIntoTheirCellsWithTheirPassMasks)
{
    MapScene scene(kLightDirectional, 4);
    SharedMaterialData* m = scene.Material(1, 0x100);
    // The last argument has one bit per cascade. Caster 0 is in cascade 0, caster 1 in cascade 2
    // and caster 2 in all four, so cascades 0 and 2 batch two casters while 1 and 3 draw caster 2
    // alone.
    scene.AddCaster(10.0f, m, 1 << 0);
    scene.AddCaster(20.0f, m, 1 << 2);
    scene.AddCaster(30.0f, m, 0xF);
    scene.AddEventBuffer(kShadowLightEventBeforeShadowMap, -1, kRedEvent0);
    // 0x40 << 1 picks cascade 1, so this clear must come after the second cell's viewport and
    // before its draw. The 0x40 << 3 of the next buffer places event 5 after the draw of the last
    // cell.
    scene.AddEventBuffer(kShadowLightEventBeforeShadowPass, 0x40 << 1, kRedEvent4);
    scene.AddEventBuffer(kShadowLightEventAfterShadowPass, 0x40 << 3, kRedEvent5);
    scene.AddEventBuffer(kShadowLightEventAfterShadowMap, -1, kRedEvent1);
    const std::vector<std::string> expected = {
        "SetUserBackfaceMode(false)", "SetViewport(0, 0, 64, 64)", "clear map", "event 0",
        "SetViewport(0, 0, 32, 32)", "batch 0 2",
        "SetViewport(32, 0, 32, 32)", "event 4", "draw 2/0",
        "SetViewport(0, 32, 32, 32)", "batch 1 2",
        "SetViewport(32, 32, 32, 32)", "draw 2/0", "event 5",
        "event 1", "SetUserBackfaceMode(false)",
    };
    EXPECT_EQ(expected, scene.Render());
    ASSERT_NE(nullptr, scene.texture);
    EXPECT_STREQ("Shadowmap", scene.texture->GetName());
    // The bias of the last cascade, from its projection and texel size.
    const ShadowCascadeInfo& last = scene.header->cascades[3];
    // With the fixture's numbers x is -0.05 * 0.04 = -0.002, and z is 0.4 * min(0.4, 0.2) = 0.08.
    // The smaller texel side sets the normal bias.
    const Vector4f bias = scene.Builtin("zolva_LightShadowBias");
    EXPECT_FLOAT_EQ(-0.05f * last.projMatrix.Get(2, 2), bias.x);
    EXPECT_EQ(1.0f, bias.y);
    EXPECT_FLOAT_EQ(0.4f * std::min(last.texelSize.x, last.texelSize.y), bias.z);
    // For a directional light this vector carries the light direction with w = 0; the spot light
    // test expects w = 1, the mark of a position.
    const Vector4f lightPos = scene.Builtin("_WorldSpaceLightPos0");
    EXPECT_EQ(-1.0f, lightPos.y);
    EXPECT_EQ(0.0f, lightPos.w);
}

TEST(ShadowMapRendering, SingleCascadeKeepsABorderAndSkipsCascadesNotRendered)
{
    MapScene scene(kLightDirectional, 1);
    SharedMaterialData* m = scene.Material(1, 0x100);
    scene.AddCaster(10.0f, m, 1);
    // A clear in the pass's command buffer must not take the border away from the casters.
    scene.AddEventBuffer(kShadowLightEventBeforeShadowPass, 0x40, kRedEvent4);
    // The border rect is the 64x64 viewport shrunk by one pixel on each side, hence 62. It is set
    // after the event buffer has run and removed after the draw.
    const std::vector<std::string> expected = {
        "SetUserBackfaceMode(false)", "SetViewport(0, 0, 64, 64)", "clear map", "SetViewport(0, 0, 64, 64)", "event 4", "SetScissorRect(1, 1, 62, 62)", "draw 0/0", "DisableScissor()",
        "SetUserBackfaceMode(false)",
    };
    EXPECT_EQ(expected, scene.Render());

    MapScene skipped(kLightDirectional, 2);
    SharedMaterialData* m2 = skipped.Material(1, 0x100);
    // Mask 3 puts the caster in both cascades, so its missing draw in the first cell can come only
    // from the cleared rendered flag.
    skipped.AddCaster(10.0f, m2, 3);
    skipped.header->cascades[0].rendered = false;
    // The skipped cascade gets neither a viewport nor a draw, and cascade 1 keeps its own cell at
    // x = 32 rather than moving up. With two cascades no scissor border is set.
    const std::vector<std::string> second = {"SetUserBackfaceMode(false)", "SetViewport(0, 0, 64, 64)", "clear map", "SetViewport(32, 0, 32, 64)", "draw 0/0",
                                               "SetUserBackfaceMode(false)"};
    EXPECT_EQ(second, skipped.Render());
}

TEST(ShadowMapRendering, SoftShadowsWidenTheNormalBias)
{
    struct Case
    {
        const char* name;
        int shadowType;
        bool capability, cascaded, build, buildSoft, deviceDisables;
        int qualityShadows;
        float distance;
        float factor;
    };
    // The first row meets all conditions and gets the factor 3.65; each later row breaks exactly
    // one of them and falls back to 1.
    const Case cases[] = {
        {"all conditions", 2, true, true, true, true, false, 2, 50.0f, 3.65f},
        {"hard shadows", 1, true, true, true, true, false, 2, 50.0f, 1.0f},
        {"no capability", 2, false, true, true, true, false, 2, 50.0f, 1.0f},
        {"no cascades in the tier", 2, true, false, true, true, false, 2, 50.0f, 1.0f},
        {"build without soft shadows", 2, true, true, true, false, false, 2, 50.0f, 1.0f},
        {"device disables soft shadows", 2, true, true, true, true, true, 2, 50.0f, 1.0f},
        {"quality hard only", 2, true, true, true, true, false, 1, 50.0f, 1.0f},
        {"no shadow distance", 2, true, true, true, true, false, 2, 0.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MapScene scene(kLightDirectional, 1);
        scene.header->shadowType = c.shadowType;
        scene.header->useCascadedShadowMaps = c.cascaded;
        scene.header->hasShadows = c.build;
        scene.header->hasSoftShadows = c.buildSoft;
        scene.header->qualityShadows = c.qualityShadows;
        scene.header->shadowDistance = c.distance;
        scene.input.softShadowCapability = c.capability;
        scene.input.deviceDisablesSoftShadows = c.deviceDisables;
        scene.Render();
        const ShadowCascadeInfo& cascade = scene.header->cascades[0];
        // Cascade 0 has texel size (0.1, 0.05), so the expected normal bias is 0.4 * 0.05 = 0.02
        // for a factor of 1 and 0.073 for 3.65.
        EXPECT_FLOAT_EQ(0.4f * c.factor * std::min(cascade.texelSize.x, cascade.texelSize.y), scene.Builtin("zolva_LightShadowBias").z);
    }
}

TEST(ShadowMapRendering, PointLightClearsEveryFaceAndRunsEventZeroOnce)
{
    MapScene scene(kLightPoint, 1);
    scene.AddEventBuffer(kShadowLightEventBeforeShadowMap, -1, kRedEvent0);
    // For cube maps the pass bit is the face index itself, so 1 << 2 runs this buffer after the
    // clear of the third face.
    scene.AddEventBuffer(kShadowLightEventBeforeShadowPass, 1 << 2, kRedEvent4);
    scene.AddEventBuffer(kShadowLightEventAfterShadowMap, -1, kRedEvent1);
    // Each face is made active (its full viewport) and cleared.
    const std::string face = "SetViewport(0, 0, 64, 64)";
    // Event 0 comes after the first face has been made active and cleared, and is not repeated for
    // the other five. With no casters in the scene the faces are still cleared, which gives six
    // viewport and clear pairs.
    const std::vector<std::string> expected = {
        "SetUserBackfaceMode(true)", face, "clear map", "event 0", face, "clear map", face, "clear map", "event 4", face, "clear map", face,
        "clear map", face, "clear map", "event 1", "SetUserBackfaceMode(false)",
    };
    EXPECT_EQ(expected, scene.Render());
    // Near 0.5 and far 10 of the faces' projection, as the receivers read them back.
    const float n = 0.5f, f = 10.0f;
    // For near 0.5 and far 10, x is 10 / -9.5, about -1.0526, and y is 5 / -9.5, about -0.5263. z
    // is the header's shadow bias.
    const Vector4f params = scene.Builtin("_LightProjectionParams");
    EXPECT_NEAR(f / (n - f), params.x, 1e-4f);
    EXPECT_NEAR(n * f / (n - f), params.y, 1e-4f);
    EXPECT_EQ(0.05f, params.z);
    EXPECT_EQ(0.97f, params.w);
    // Holds the light position in xyz and the inverse of the range in w, so a range of 10 gives
    // 0.1.
    const Vector4f range = scene.Builtin("_LightPositionRange");
    EXPECT_EQ(1.0f, range.x);
    EXPECT_FLOAT_EQ(0.1f, range.w);
}

TEST(ShadowMapRendering, PointFacesDrawOnlyCastersInsideTheirSidePlanes)
{
    // Faces look along +z with a 90 degree frustum: a caster straight ahead is inside, one
    // behind the light is outside the side planes of that face.
    MapScene scene(kLightPoint, 1);
    SharedMaterialData* m = scene.Material(1, 0x100);
    scene.AddCaster(-5.0f, m);   // ahead (the view looks down -z)
    scene.AddCaster(5.0f, m);    // behind
    // Batches are collected as well as single draws, so a face that wrongly took both casters
    // would show up as a batch and fail the comparison.
    std::vector<std::string> draws;
    for (const std::string& line : scene.Render())
        if (line.rfind("draw", 0) == 0 || line.rfind("batch", 0) == 0)
            draws.push_back(line);
    // Every face uses the same identity view here, so each draws the caster ahead only.
    EXPECT_EQ(std::vector<std::string>(6, "draw 0/0"), draws);
}

TEST(ShadowMapRendering, SpotBiasSignAndScale)
{
    struct Case
    {
        bool doubles, reversed;
        float expected;
    };
    // The expected value is the header's bias of 0.05, doubled when the device asks for it and
    // negated for reversed depth. The two switches are independent, so with both on the result is
    // -0.1.
    const Case cases[] = {{false, false, 0.05f}, {true, false, 0.1f}, {false, true, -0.05f}, {true, true, -0.1f}};
    for (const Case& c : cases)
    {
        MapScene scene(kLightSpot, 1);
        scene.input.deviceDoublesBias = c.doubles;
        scene.header->reversedDepth = c.reversed;
        scene.Render();
        EXPECT_FLOAT_EQ(c.expected, scene.Builtin("zolva_LightShadowBias").x) << c.doubles << c.reversed;
        EXPECT_EQ(1.0f, scene.Builtin("_WorldSpaceLightPos0").w);
    }
}

TEST(ShadowMapRendering, StereoIsSwitchedOffAroundTheMap)
{
    MapScene scene(kLightSpot, 1);
    SharedMaterialData* m = scene.Material(1, 0x100);
    scene.AddCaster(10.0f, m);
    // Sets the state that the map has to switch off and then restore. Render clears the log first,
    // so the final "SetSinglePassStereo(2)" in the expected list comes from the map.
    scene.device.SetSinglePassStereo(2);
    scene.state.keywords.Enable(kShaderKeywordStereoInstancingOn);
    const std::vector<std::string> lines = scene.Render();
    const std::vector<std::string> expected = {"SetSinglePassStereo(0)", "SetUserBackfaceMode(false)", "SetViewport(0, 0, 64, 64)", "clear map", "draw 0/0", "SetUserBackfaceMode(false)",
                                               "SetSinglePassStereo(2)"};
    EXPECT_EQ(expected, lines);
    // The flag would also be false if no pass had run; the "draw 0/0" in the expected list shows
    // that a caster was drawn.
    EXPECT_FALSE(g_StereoKeywordSeenInPass) << "the casters draw without the stereo keyword";
    EXPECT_TRUE(scene.state.keywords.IsEnabled(kShaderKeywordStereoInstancingOn));
    EXPECT_EQ(2, scene.device.GetSinglePassStereo());
}

TEST(ShadowMapRendering, CastersSeeTheLightViewsBillboardValuesAndTheCamerasComeBack)
{
    MapScene scene(kLightSpot, 1);
    SharedMaterialData* m = scene.Material(1, 0x100);
    scene.AddCaster(10.0f, m);
    // The light's eye at (1, 2, 3): its view moves the world by the opposite.
    scene.header->spot.viewMatrix.SetTranslate(Vector3f(-1.0f, -2.0f, -3.0f));
    int index = -1;
    ASSERT_TRUE(LookupBuiltinVector("zolva_BillboardCameraParams", &index));
    const Vector4f cameraValues(7.0f, 8.0f, 9.0f, 0.5f);
    // Puts recognisable camera values in place before the map, so the last check can tell a
    // restored vector from one left over from the light's view.
    scene.device.GetBuiltinParamValues().SetVectorParam(index, cameraValues);
    scene.Render();
    // One caster gives one recorded pass. This has to be an ASSERT because the lines below index
    // the first element.
    ASSERT_EQ(1u, g_BillboardParamsSeen.size());
    EXPECT_EQ(1.0f, g_BillboardParamsSeen[0].x);
    EXPECT_EQ(2.0f, g_BillboardParamsSeen[0].y);
    EXPECT_EQ(3.0f, g_BillboardParamsSeen[0].z);
    EXPECT_EQ(cameraValues, scene.device.GetBuiltinParamValues().GetVectorParam(index)) << "the camera's values after the map";
}

TEST(ShadowMapRendering, ScratchCopiesDropStereoKeywordsAndTheCommandBufferFlag)
{
    ShaderRenderState state(kMemDefault);
    state.keywords.Enable(kShaderKeywordStereoInstancingOn);
    state.keywords.Enable(kShaderKeywordStereoMultiviewOn);
    state.keywords.Enable(kShaderKeywordShadowsSoft);
    state.sheet.SetFloat(PropertyNameToID("_ShadowCopyValue"), 0, 3.0f);
    ShadowMapJobHeaderScratch a(kMemDefault), b(kMemDefault);
    // Both flags start at 1 so that the zero checked below must have been written by the copy.
    a.commandBufferFlag = b.commandBufferFlag = 1;
    ShadowMapJobHeaderScratch* both[2] = {&a, &b};
    CopyShaderStateToScratches(both, 2, state);
    // Both scratches are checked, since each one needs its own full copy: the two stereo keywords
    // removed, the soft shadow keyword kept and the single sheet property carried over.
    for (ShadowMapJobHeaderScratch* s : both)
    {
        EXPECT_FALSE(s->keywords.IsEnabled(kShaderKeywordStereoInstancingOn));
        EXPECT_FALSE(s->keywords.IsEnabled(kShaderKeywordStereoMultiviewOn));
        EXPECT_TRUE(s->keywords.IsEnabled(kShaderKeywordShadowsSoft));
        EXPECT_EQ(1, s->properties.GetPropertyCount());
        EXPECT_EQ(0, s->commandBufferFlag);
    }
    EXPECT_TRUE(state.keywords.IsEnabled(kShaderKeywordStereoInstancingOn)) << "the caller's state is only read";
}

TEST(ShadowMapRendering, MissingInputIsRefused)
{
    MapScene scene(kLightDirectional, 1);
    scene.input.casters = nullptr;
    LogCapture log;
    EXPECT_TRUE(scene.Render().empty());
    EXPECT_EQ(nullptr, scene.texture);
    EXPECT_TRUE(CasterLogged(log, "Shadow map rendering needs a device and the caster lists"));
    // The caster list is put back so that the second refusal can come only from the size. Width 0
    // with the default height of 64 gives the "0x64" in the message.
    scene.input.casters = &scene.casters;
    scene.header->shadowMapWidth = 0;
    EXPECT_TRUE(scene.Render().empty());
    EXPECT_TRUE(CasterLogged(log, "Shadow map size 0x64 cannot be rendered"));
}

TEST(ShadowMapRendering, TextureFilterAndDepthCode)
{
    struct Case
    {
        const char* name;
        int format;
        bool capability, cascaded;
        int shadowType;
        int stereo;
        bool depthOnlyDevice;
        int filter, depthCode;
    };
    // Filter 1 needs the shadow-map format plus at least one of the device flag, cascades or a
    // soft light; the depth format keeps 0 even with all three. The header asks for depth code 2,
    // which drops to 1 under single-pass stereo or on a depth-only device.
    const Case cases[] = {
        {"shadow-map format, device flag", 3, true, false, 1, 0, false, 1, 2},
        {"shadow-map format, cascades", 3, false, true, 1, 0, false, 1, 2},
        {"shadow-map format, soft light", 3, false, false, 2, 0, false, 1, 2},
        {"shadow-map format, hard and plain", 3, false, false, 1, 0, false, 0, 2},
        {"depth format stays point", 1, true, true, 2, 0, false, 0, 2},
        {"single-pass stereo forces depth code 1", 3, false, false, 1, 2, false, 0, 1},
        {"device kind without code 2", 3, false, false, 1, 0, true, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MapScene scene(kLightDirectional, 1);
        scene.header->renderTextureFormat = c.format;
        scene.header->depthBufferCode = 2;
        scene.header->useCascadedShadowMaps = c.cascaded;
        scene.header->shadowType = c.shadowType;
        scene.input.softShadowCapability = c.capability;
        scene.input.singlePassDepthOnly = c.depthOnlyDevice;
        // The constructor marks only the shadow-map format as renderable. The row with the depth
        // format needs the same usage bit, or its texture could not be created.
        GetGraphicsCaps().formatUsage[ToInt(GetGraphicsFormatForRenderTextureFormat(RenderTextureFormat::Depth, false))] |= 1u << 3;
        GetGraphicsCaps().hasDepthTexture = true;
        if (c.stereo != 0)
            scene.device.SetSinglePassStereo(c.stereo);
        scene.Render();
        ASSERT_NE(nullptr, scene.texture);
        EXPECT_EQ(c.filter, scene.texture->GetFilterMode());
        EXPECT_EQ(c.depthCode, scene.texture->GetDepthFormat());
    }
}

TEST(ShadowMapRendering, TextureThatCannotBeCreatedGivesNoMap)
{
    MapScene scene(kLightDirectional, 1);
    SharedMaterialData* m = scene.Material(1, 0x100);
    scene.AddCaster(10.0f, m, 1);
    // Clearing the usage bits of the format makes texture creation fail. The caps are shared by
    // the whole process, so the old value is saved here and written back at the end; the checks in
    // between are EXPECTs, which do not leave the test before that.
    const uint32_t index = ToInt(GetGraphicsFormatForRenderTextureFormat(RenderTextureFormat::ShadowMap, false));
    const uint32_t saved = GetGraphicsCaps().formatUsage[index];
    GetGraphicsCaps().formatUsage[index] = 0;
    // Counted before the render, so textures held by others do not matter and a difference
    // afterwards would mean the failed one was kept.
    const int takenBefore = GetRenderBufferManager().GetTextures().CountTakenTextures();
    LogCapture log;
    EXPECT_TRUE(scene.Render().empty()) << "nothing is drawn without a map";
    EXPECT_EQ(nullptr, scene.texture);
    EXPECT_TRUE(CasterLogged(log, "The shadow map texture could not be created"));
    EXPECT_EQ(takenBefore, GetRenderBufferManager().GetTextures().CountTakenTextures()) << "the failed texture went back to the pool";
    GetGraphicsCaps().formatUsage[index] = saved;
}

// Fills a source header with values that differ per element and copies it to a fresh one, so an
// element left out or copied from the wrong index is noticed. No device or scene is needed for
// this.
TEST(ShadowCasterMatrices, JobMatricesAreCopiedAndNothingElse)
{
    SharedLightData* light = new SharedLightData(kMemDefault);
    ShadowMapJobHeader* source = ZOLVA_NEW(ShadowMapJobHeader, kMemTempJobAlloc)(*light);
    ShadowMapJobHeader* destination = ZOLVA_NEW(ShadowMapJobHeader, kMemTempJobAlloc)(*light);
    source->cascadeCount = 4;
    source->layout = CalculateShadowCascadeLayout(4, 128, 128);
    source->splits.distances[2] = 7.0f;
    for (int i = 0; i < kMaxShadowCascades; ++i)
    {
        source->worldToShadow[i].SetScale(Vector3f(float(i + 2), 1.0f, 1.0f));
        source->cascadeSpheres[i] = Vector4f(float(i), 0.0f, 0.0f, 4.0f);
        source->cascades[i].rendered = true;
        source->cascades[i].texelSize = Vector2f(0.5f, float(i));
    }
    source->cubeFaces[5].projMatrix.SetPerspective(90.0f, 1.0f, 0.1f, 5.0f);
    source->spot.viewMatrix.SetTranslate(Vector3f(1, 2, 3));
    source->shadowMapWidth = 512;
    CopyShadowJobMatrices(*source, *destination);
    EXPECT_EQ(4, destination->cascadeCount);
    // Four cascades on a 128x128 map give cells 64 wide.
    EXPECT_EQ(64, destination->layout.cellWidth);
    EXPECT_EQ(7.0f, destination->splits.distances[2]);
    for (int i = 0; i < kMaxShadowCascades; ++i)
    {
        EXPECT_EQ(float(i + 2), destination->worldToShadow[i].Get(0, 0));
        EXPECT_EQ(float(i), destination->cascadeSpheres[i].x);
        EXPECT_TRUE(destination->cascades[i].rendered);
        EXPECT_EQ(float(i), destination->cascades[i].texelSize.y);
    }
    EXPECT_EQ(source->cubeFaces[5].projMatrix.Get(2, 3), destination->cubeFaces[5].projMatrix.Get(2, 3));
    // Element (2, 3) of a translation matrix is its z offset, here the 3 set on the source.
    EXPECT_EQ(3.0f, destination->spot.viewMatrix.Get(2, 3));
    // The source width is 512, so the 0 here is the destination's own initial value, left
    // untouched by the copy.
    EXPECT_EQ(0, destination->shadowMapWidth) << "only the matrix block is copied";
    // Both headers were constructed from the light, so they are released before it.
    source->Release();
    destination->Release();
    light->Release();
}
