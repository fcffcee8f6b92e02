// A shadowed scene drawn through the engine's frame path on the OpenGL ES device (64x64): a ground
// slab that receives shadows, a tall occluder box and a directional light with hard shadows in two
// cascades, drawn with the player's diffuse shader; the camera's depth texture, the light's
// cascaded map and the screen-space shadow mask are all made by the frame. The test casts its own
// ray through each pixel centre (the inverse of its own perspective projection) to find the ground
// point the pixel shows, decides by its own ray test against the occluder whether the sun reaches
// that point, and expects albedo x ambient in shadow and albedo x (ambient + sun x N.L) in the
// light, on the forward, deferred and light pre-pass paths. Points within a few shadow texels of
// the shadow's edge are skipped. A second scene puts a shadowed point light above a floating
// occluder: the same checks with the lamp's own ray and falloff, and its lit occluder top.
// Runs in its own process: it installs the main device and the managers.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/NodeBatcher.h"
#include "Runtime/Camera/RenderLoops/LegacyDeferredRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Shadows/ShadowReceivers.h"
#include "Runtime/Camera/Shadows/Tests/ShadowSceneGLES.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/Tests/ForwardSceneGLES.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/Tests/RenderTargetTestSupportGLES.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestEnvironment.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/Tests/RendererIdentityTransformCleanup.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/ShaderNameRegistry.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/ContentBuilder/BuiltinShaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace glestest;

namespace
{
testing::Environment* const g_ShadowSceneIdentityCleanup = testing::AddGlobalTestEnvironment(new RendererIdentityTransformCleanup);

std::string ShadowSceneSourceFile(const char* relative)
{
    const char* root = std::getenv("ZOLVA_SOURCE_DIR");
    if (root == nullptr)
        return std::string();
    std::ifstream file(std::string(root) + "/" + relative);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}


class ShadowSceneGLES : public testing::Test, protected ForwardSceneGLES
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Create(kShadowSceneSize));
        UseShadowSceneQuality(*quality);
        build = CreateObjectFromCode<BuildSettings>();
        UseShadowSceneBuild(*build);
        SetManagerInContext(ManagerContext::kBuildSettings, build);
        UseShadowSceneTiers(*graphics);
    }
    void TearDown() override
    {
        if (target != nullptr)
        {
            eye->SetTargetTexture(nullptr);
            DestroySingleObject(target);
            target = nullptr;
        }
        if (mapper != nullptr)
        {
            ClearBlitMaterialCache();
            SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
            DestroySingleObject(mapper);
            mapper = nullptr;
        }
        DestroyObjects();
        ReleaseScreenSpaceShadowMaterial();
        // The light pre-pass keeps its lighting material between renders; it is made on this
        // test's shader, which goes with the test.
        CleanupLegacyDeferredMaterial();
        if (build != nullptr)
        {
            SetManagerInContext(ManagerContext::kBuildSettings, nullptr);
            DestroySingleObject(build);
            build = nullptr;
        }
        Destroy();
    }

    GameObject& NewObject(const char* name, SceneVec position, const Quaternionf& rotation)
    {
        return ForwardSceneGLES::NewObject(name, SceneToEngine(position), rotation);
    }

    // The light pre-pass's lighting shader, made the built-in one (null when it does not load).
    Shader* UseLightPrePassLighting()
    {
        Shader* lighting = made.LoadShader(ContentBuilder::FindBuiltinShaderSource("Hidden/Internal-PrePassLighting"));
        if (lighting != nullptr)
            graphics->GetBuiltinShaderSettings(GraphicsSettings::kLegacyDeferredLighting).m_Shader = PPtr<Shader>(lighting);
        return lighting;
    }

    // The deferred path draws through the camera stack's intermediate, which reaches the screen
    // through the built-in copy (named by a script mapper, released in TearDown), and lights the
    // G-buffer with the built-in shading shader.
    void UseDeferredPathShaders()
    {
        mapper = CreateObjectFromCode<ScriptMapper>();
        SetManagerInContext(ManagerContext::kScriptMapper, mapper);
        Shader* copy = made.LoadShader(ContentBuilder::FindBuiltinShaderSource("Hidden/BlitCopy"));
        ASSERT_NE(nullptr, copy);
        mapper->GetShaders().m_ObjectToName[PPtr<Shader>(copy)] = "Hidden/BlitCopy";
        mapper->GetShaders().RebuildNameIndex();
        ClearBlitMaterialCache();
        Shader* shading = made.LoadShader(ContentBuilder::FindBuiltinShaderSource("Hidden/Internal-DeferredShading"));
        ASSERT_NE(nullptr, shading);
        graphics->GetBuiltinShaderSettings(GraphicsSettings::kDeferredShading).m_Shader = PPtr<Shader>(shading);
    }

    // The scene target into target (released in TearDown).
    void MakePrePassTarget()
    {
        target = MakeShadowSceneTarget();
        ASSERT_NE(nullptr, target);
    }

    // The camera on the light pre-pass path, drawing into the scene target.
    void DrawThroughPrePassIntoTarget()
    {
        ASSERT_NO_FATAL_FAILURE(MakePrePassTarget());
        eye->SetTargetTexture(target);
        eye->SetRenderingPath(Camera::kRenderPathPrePass);
    }

    void RenderOffScreenFrame() { RenderShadowSceneCameras(*device, true); }

    // The ground compared with shadows expected (CheckGround), and more than the given numbers
    // of shadowed and lit points among the pixels compared.
    void ExpectShadowedGround(const ShadowScene& scene, int minShadowed, int minLit, const RenderTexture* from = nullptr)
    {
        int lit = 0, shadowed = 0;
        CheckGround(scene, true, lit, shadowed, from);
        EXPECT_GT(shadowed, minShadowed) << "the shadow covers part of the view";
        EXPECT_GT(lit, minLit) << (scene.lamp ? "the lamp lights the ground around it" : "most of the ground is lit");
    }

    // The ground compared with every point expected lit, the points a shadow would cover among them.
    void ExpectUnshadowedGround(const ShadowScene& scene)
    {
        int lit = 0, shadowed = 0;
        CheckGround(scene, false, lit, shadowed);
        EXPECT_GT(shadowed, 40) << "the points the shadow would cover are drawn lit";
    }

    static void ExpectNoErrorLogged(const LogCapture& log)
    {
        for (const CapturedLogEntry& entry : log.Entries())
            EXPECT_NE(kLogTypeError, entry.type) << entry.message;
    }

    bool BuildScene(const ShadowScene& scene)
    {
        const std::string diffuse = ShadowSceneSourceFile("SampleData/PlayerData/Shaders/Diffuse.shader");
        EXPECT_FALSE(diffuse.empty()) << "the player's shader is read from ZOLVA_SOURCE_DIR (ctest sets it)";
        const char* collector = ContentBuilder::FindBuiltinShaderSource(kScreenSpaceShadowShaderName);
        EXPECT_NE(nullptr, collector);
        if (diffuse.empty() || collector == nullptr)
            return false;
        Shader* collectorShader = made.LoadShader(collector);
        if (collectorShader == nullptr)
            return false;
        graphics->GetBuiltinShaderSettings(GraphicsSettings::kScreenSpaceShadows).m_Shader = PPtr<Shader>(collectorShader);

        return MakeUnitBox() && BuildShadowSceneObjects<ForwardSceneGLES>(*this, scene, diffuse, eye);
    }

    void RenderFrame() { RenderShadowSceneCameras(*device, false); }

    // A camera target's pixels, read straight from its texture.
    std::vector<uint8_t> ReadTargetTexture(const RenderTexture& target)
    {
        std::vector<uint8_t> out(size_t(kShadowSceneSize * kShadowSceneSize * 4), 0);
        const TextureRecordGLES* record = device->GetTextureRecord(target.GetTextureID());
        EXPECT_NE(nullptr, record);
        if (record == nullptr)
            return out;
        GLInterfaceGLES& api = device->GetApi();
        const GLNameWithOwner old = api.GetFramebufferBinding(1);
        GLNameWithOwner fb = api.GenFramebuffer();
        api.BindFramebuffer(1, fb.name, fb.owner);
        api.gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, record->name, 0);
        api.gl.glReadPixels(0, 0, kShadowSceneSize, kShadowSceneSize, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        api.BindFramebuffer(1, old.name, old.owner);
        api.DeleteFramebuffer(fb, old);
        return out;
    }

    // The lamp scene's occluder top: the nearest caster the lamp sees there is that face itself,
    // so it is lit (a map holding anything nearer than the caster's own distance would darken
    // it). Returns the number of pixels compared.
    int CheckLampLitOccluderTop(const ShadowScene& scene, const RenderTexture* target = nullptr)
    {
        const std::vector<uint8_t> image = target != nullptr ? ReadTargetTexture(*target) : ReadAll(*device, kShadowSceneSize, kShadowSceneSize);
        const double top = scene.boxCentre.y + scene.boxSize.y * 0.5;
        int compared = 0, wrong = 0;
        for (int y = 0; y < kShadowSceneSize; ++y)
            for (int x = 0; x < kShadowSceneSize; ++x)
            {
                const SceneVec ray = scene.Ray(x + 0.5, y + 0.5);
                const double t = ShadowScene::HitBox(scene.cameraPosition, ray, scene.boxCentre, scene.boxSize);
                if (t <= 0.0)
                    continue;
                const SceneVec p = scene.cameraPosition + ray * t;
                // On the top face, away from its edges.
                if (std::fabs(p.y - top) > 1e-6 || std::fabs(p.x - scene.boxCentre.x) > scene.boxSize.x * 0.5 - 0.15 ||
                    std::fabs(p.z - scene.boxCentre.z) > scene.boxSize.z * 0.5 - 0.15)
                    continue;
                const SceneVec toLamp = scene.lampPosition - p;
                const double d2 = SceneDot(toLamp, toLamp);
                const double share = std::max(0.0, toLamp.y / std::sqrt(d2)) * ShadowScene::LampAttenuation(d2 / (scene.lampRange * scene.lampRange));
                const uint8_t* got = &image[size_t((y * kShadowSceneSize + x) * 4)];
                bool ok = true;
                for (int c = 0; c < 3; ++c)
                {
                    const double want = std::min(1.0, scene.boxAlbedo[c] * (scene.ambient[c] + scene.lampColor[c] * scene.lampIntensity * share));
                    ok = ok && std::abs(int(got[c]) - int(Unorm8(want))) <= 3;
                }
                ++compared;
                if (!ok && ++wrong <= 4)
                    ADD_FAILURE() << "occluder top pixel (" << x << ", " << y << "): got " << int(got[0]) << "," << int(got[1]) << "," << int(got[2]);
            }
        EXPECT_EQ(0, wrong);
        return compared;
    }

    // Compares the ground pixels with the lit or shadowed colour; returns the counts of each kind
    // compared. expectShadows false: every ground pixel is expected lit.
    void CheckGround(const ShadowScene& scene, bool expectShadows, int& litCount, int& shadowCount, const RenderTexture* target = nullptr)
    {
        const std::vector<uint8_t> image = target != nullptr ? ReadTargetTexture(*target) : ReadAll(*device, kShadowSceneSize, kShadowSceneSize);
        // About three texels of the far cascade's map (or of the lamp's cube faces).
        const double edgeMargin = 0.25;
        litCount = shadowCount = 0;
        int wrong = 0;
        for (int y = 0; y < kShadowSceneSize; ++y)
            for (int x = 0; x < kShadowSceneSize; ++x)
            {
                const SceneVec ray = scene.Ray(x + 0.5, y + 0.5);
                if (ray.y >= -1e-6)
                    continue;
                // The ground plane y = 0, unless the occluder is seen first.
                const double t = -scene.cameraPosition.y / ray.y;
                const double tBox = ShadowScene::HitBox(scene.cameraPosition, ray, scene.boxCentre, scene.boxSize);
                if (tBox > 0.0 && tBox < t + 0.3)
                    continue;
                const SceneVec p = scene.cameraPosition + ray * t;
                if (std::fabs(p.x - scene.groundCentre.x) > scene.groundSize.x * 0.5 - 0.5 ||
                    std::fabs(p.z - scene.groundCentre.z) > scene.groundSize.z * 0.5 - 0.5)
                    continue;
                const double viewDepth = SceneDot(p - scene.cameraPosition, scene.cameraForward);
                if (viewDepth > 19.0) // beyond the shadow distance's fade
                    continue;
                const bool shadowed = scene.InShadow(p);
                bool nearEdge = false;
                for (const SceneVec d : {SceneVec{edgeMargin, 0, 0}, SceneVec{-edgeMargin, 0, 0}, SceneVec{0, 0, edgeMargin},
                                               SceneVec{0, 0, -edgeMargin}})
                    nearEdge = nearEdge || scene.InShadow(p + d) != shadowed;
                if (nearEdge)
                    continue;
                const bool dark = expectShadows && shadowed;
                double want[3], lit[3], unlit[3];
                scene.Ground(p, !dark, want);
                scene.Ground(p, true, lit);
                scene.Ground(p, false, unlit);
                // Counted only where light and shadow differ clearly (a lamp fades with distance).
                if (Unorm8(lit[0]) - Unorm8(unlit[0]) >= 12)
                    (shadowed ? shadowCount : litCount) += 1;
                const uint8_t* got = &image[size_t((y * kShadowSceneSize + x) * 4)];
                bool ok = true;
                for (int c = 0; c < 3; ++c)
                    ok = ok && std::abs(int(got[c]) - int(Unorm8(want[c]))) <= 3;
                if (!ok && ++wrong <= 8)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") ground point (" << p.x << ", " << p.z << ") " << (shadowed ? "in shadow" : "lit")
                                  << ": got " << int(got[0]) << "," << int(got[1]) << "," << int(got[2]) << ", expected " << int(Unorm8(want[0])) << ","
                                  << int(Unorm8(want[1])) << "," << int(Unorm8(want[2]));
            }
        EXPECT_EQ(0, wrong);
    }

    BuildSettings* build = nullptr;
    Camera* eye = nullptr;
    ScriptMapper* mapper = nullptr;
    RenderTexture* target = nullptr;
};
} // namespace

TEST_F(ShadowSceneGLES, GroundShowsAmbientInTheOccludersShadowAndSunlightOutsideIt)
{
    const ShadowScene scene;
    ASSERT_TRUE(BuildScene(scene));
    ASSERT_NO_FATAL_FAILURE(UseDeferredPathShaders());
    for (int path : {int(Camera::kRenderPathForward), int(Camera::kRenderPathDeferred)})
    {
        SCOPED_TRACE(testing::Message() << "rendering path " << path);
        eye->SetRenderingPath(path);
        ASSERT_EQ(path, eye->GetRenderingPath()) << "the device runs the path";
        LogCapture log;
        // Two frames: the second runs with everything the first made warm.
        int taken[2] = {0, 0};
        for (int frame = 0; frame < 2; ++frame)
        {
            SCOPED_TRACE(testing::Message() << "frame " << frame);
            RenderFrame();
            ExpectShadowedGround(scene, 40, 400);
            taken[frame] = GetRenderBufferManager().GetTextures().CountTakenTextures();
        }
        EXPECT_EQ(taken[0], taken[1]) << "the second frame takes no more pooled textures than the first";
        ExpectNoErrorLogged(log);
    }
}

// The light pre-pass reads the depth of the camera's target: a texture of its own here (the
// surfaceless back buffer's depth cannot be copied into a texture).
TEST_F(ShadowSceneGLES, TheLightPrePassPathShadowsTheSamePointsInATargetTexture)
{
    const ShadowScene scene;
    ASSERT_TRUE(BuildScene(scene));
    ASSERT_NE(nullptr, UseLightPrePassLighting());
    ASSERT_NO_FATAL_FAILURE(DrawThroughPrePassIntoTarget());
    ASSERT_EQ(int(Camera::kRenderPathPrePass), eye->GetRenderingPath()) << "the device runs the path";
    LogCapture log;
    for (int frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        RenderOffScreenFrame();
        ExpectShadowedGround(scene, 40, 400, target);
    }
    ExpectNoErrorLogged(log);
}

// A shadowed point light above a floating occluder: the lamp's cube map, rendered face by face,
// darkens the ground points the test's own ray from the lamp finds blocked, on the forward and
// deferred paths (drawn to the screen) and on the light pre-pass path (drawn into a texture).
TEST_F(ShadowSceneGLES, APointLightShadowsTheGroundBelowItsOccluderOnEveryPath)
{
    const ShadowScene scene = ShadowScene::LampScene();
    ASSERT_TRUE(BuildScene(scene));
    ASSERT_NO_FATAL_FAILURE(UseDeferredPathShaders());
    ASSERT_NE(nullptr, UseLightPrePassLighting());
    LogCapture log;

    for (int path : {int(Camera::kRenderPathForward), int(Camera::kRenderPathDeferred)})
    {
        eye->SetRenderingPath(path);
        ASSERT_EQ(path, eye->GetRenderingPath()) << "the device runs the path";
        for (int frame = 0; frame < 2; ++frame)
        {
            SCOPED_TRACE(testing::Message() << "rendering path " << path << ", frame " << frame);
            RenderFrame();
            ExpectShadowedGround(scene, 30, 100);
            EXPECT_GT(CheckLampLitOccluderTop(scene), 10);
        }
    }

    ASSERT_NO_FATAL_FAILURE(DrawThroughPrePassIntoTarget());
    ASSERT_EQ(int(Camera::kRenderPathPrePass), eye->GetRenderingPath()) << "the device runs the path";
    for (int frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE(testing::Message() << "light pre-pass, frame " << frame);
        RenderOffScreenFrame();
        ExpectShadowedGround(scene, 30, 100, target);
        EXPECT_GT(CheckLampLitOccluderTop(scene, target), 10);
    }
    ExpectNoErrorLogged(log);
}

TEST_F(ShadowSceneGLES, OneAndFourCascadesAndCloseFitShadowTheSamePoints)
{
    const ShadowScene scene;
    ASSERT_TRUE(BuildScene(scene));
    QualitySetting& level = quality->m_QualitySettings[size_t(quality->m_CurrentQuality)];
    level.shadowCascade4Split = {0.1f, 0.25f, 0.5f};
    struct Case
    {
        int cascades, projection;
    };
    // Projection 1 picks a pixel's cascade by the split spheres, 0 by the split distances.
    for (const Case c : {Case{1, 1}, Case{4, 1}, Case{2, 0}, Case{4, 0}})
    {
        SCOPED_TRACE(testing::Message() << c.cascades << " cascades, projection " << c.projection);
        level.shadowCascades = c.cascades;
        level.shadowProjection = c.projection;
        RenderFrame();
        ExpectShadowedGround(scene, 40, 400);
    }
}

TEST_F(ShadowSceneGLES, AProjectionSetByHandUnprojectsTheDepthAndShadowsTheSamePoints)
{
    const ShadowScene scene;
    ASSERT_TRUE(BuildScene(scene));
    // The same perspective, set explicitly: its fourth row is not (0, 0, 0, 1), so the mask pass
    // rebuilds each point through the inverse projection instead of the corner rays.
    Matrix4x4f projection;
    projection.SetPerspective(float(scene.fovDegrees), 1.0f, float(scene.nearClip), float(scene.farClip));
    eye->SetProjectionMatrix(projection);
    ASSERT_TRUE(ScreenSpaceShadowsForceInverseProjection(*eye));
    RenderFrame();
    ExpectShadowedGround(scene, 40, 400);
}

TEST_F(ShadowSceneGLES, NoShadowsWithoutAPositiveDistanceOrWithShadowsOffInTheBuild)
{
    const ShadowScene scene;
    ASSERT_TRUE(BuildScene(scene));
    QualitySetting& level = quality->m_QualitySettings[size_t(quality->m_CurrentQuality)];
    EXPECT_TRUE(AreShadowsEnabled(true));
    for (const float distance : {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        SCOPED_TRACE(testing::Message() << "shadow distance " << distance);
        level.shadowDistance = distance;
        EXPECT_FALSE(AreShadowsEnabled(true));
        EXPECT_TRUE(AreShadowsEnabled(false)) << "only callers that need a distance are refused";
        RenderFrame();
        ExpectUnshadowedGround(scene);
    }
    level.shadowDistance = 20.0f;
    build->hasShadows = false;
    EXPECT_FALSE(AreShadowsEnabled(false));
    RenderFrame();
    ExpectUnshadowedGround(scene);
}

TEST_F(ShadowSceneGLES, WithScreenSpaceShadowsTurnedOffTheFrameWarnsOnceAndDrawsUnshadowed)
{
    const ShadowScene scene;
    ASSERT_TRUE(BuildScene(scene));
    graphics->GetBuiltinShaderSettings(GraphicsSettings::kScreenSpaceShadows).m_Mode = BuiltinShaderSettings::kModeDisabled;
    LogCapture log;
    log.Expect(kLogTypeWarning, kScreenSpaceShadowsDisabledMessage).Times(1);
    int taken[3] = {0, 0, 0};
    for (int frame = 0; frame < 3; ++frame)
    {
        RenderFrame();
        ExpectUnshadowedGround(scene);
        taken[frame] = GetRenderBufferManager().GetTextures().CountTakenTextures();
    }
    // The maps the mask pass did not take went back to the pool: frames hold no more than the first.
    EXPECT_EQ(taken[0], taken[1]);
    EXPECT_EQ(taken[0], taken[2]);
}

namespace
{
// A shader whose passes carry the given "ShadowmapFilter" values (empty: no tag).
std::string ShadowScenePassTagShader(const char* name, const std::vector<std::string>& tags)
{
    std::string text = std::string("Shader \"") + name + "\"\nSubShader\n";
    for (const std::string& tag : tags)
    {
        text += "Pass\n";
        if (!tag.empty())
            text += "Tag ShadowmapFilter " + tag + "\n";
        text += "Variant\nGLSL\n#version 300 es\n#ifdef VERTEX\nvoid main() { gl_Position = vec4(0.0); }\n#endif\n"
                "#ifdef FRAGMENT\nout mediump vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\nENDGLSL\nEndPass\n";
    }
    return text + "EndSubShader\n";
}
} // namespace

TEST_F(ShadowSceneGLES, MaskPassFollowsSoftnessAndForcedInversionWithFallbacks)
{
    const std::string all = ShadowScenePassTagShader("Test/AllFilters", {"", "PCF_SOFT", "PCF_SOFT_FORCE_INV_PROJECTION_IN_PS", "HardShadow_FORCE_INV_PROJECTION_IN_PS"});
    const std::string softOnly = ShadowScenePassTagShader("Test/SoftOnly", {"", "PCF_SOFT"});
    const std::string untagged = ShadowScenePassTagShader("Test/Untagged", {""});
    Shader* shaders[3] = {made.LoadShader(all.c_str()), made.LoadShader(softOnly.c_str()), made.LoadShader(untagged.c_str())};
    for (Shader* s : shaders)
        ASSERT_NE(nullptr, s);
    struct Case
    {
        int shader;
        bool soft, forceInverse;
        int pass;
    };
    const Case cases[] = {
        {0, true, true, 2}, {0, true, false, 1}, {0, false, true, 3}, {0, false, false, 0},
        // No forced-inverse soft pass: the plain soft one; no hard forced-inverse pass: pass 0.
        {1, true, true, 1}, {1, false, true, 0},
        {2, true, true, 0}, {2, true, false, 0}, {2, false, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.pass, ChooseScreenSpaceShadowPass(*shaders[c.shader], c.soft, c.forceInverse))
            << "shader " << c.shader << " soft " << c.soft << " force-inverse " << c.forceInverse;

    // Forced inversion: only an explicitly set projection whose fourth row is not (0, 0, 0, 1).
    Camera& camera = *static_cast<Camera*>(AddComponent(NewObject("Eye", {0, 0, 0}, Quaternionf::identity()), TypeOf<Camera>()));
    EXPECT_FALSE(ScreenSpaceShadowsForceInverseProjection(camera));
    Matrix4x4f perspective;
    perspective.SetPerspective(60.0f, 1.0f, 0.3f, 50.0f);
    camera.SetProjectionMatrix(perspective);
    EXPECT_TRUE(ScreenSpaceShadowsForceInverseProjection(camera));
    Matrix4x4f ortho;
    ortho.SetOrtho(-2.0f, 2.0f, -2.0f, 2.0f, 0.3f, 50.0f);
    camera.SetProjectionMatrix(ortho);
    EXPECT_FALSE(ScreenSpaceShadowsForceInverseProjection(camera));
    camera.ResetProjectionMatrix();
    EXPECT_FALSE(ScreenSpaceShadowsForceInverseProjection(camera));
}


// Once a path has drawn a few frames, everything a frame needs is kept across frames (arrays
// cleared rather than freed, pooled targets, temporary-allocator scratch), so a warm frame takes
// no block from the heap on any path.
TEST_F(ShadowSceneGLES, AWarmShadowedFrameTakesNoHeapAllocationOnEveryPath)
{
    const ShadowScene scene;
    ASSERT_TRUE(BuildScene(scene));
    ASSERT_NO_FATAL_FAILURE(UseDeferredPathShaders());
    ASSERT_NE(nullptr, UseLightPrePassLighting());
    ASSERT_NO_FATAL_FAILURE(MakePrePassTarget());

    LogCapture log;
    for (int path : {int(Camera::kRenderPathForward), int(Camera::kRenderPathDeferred), int(Camera::kRenderPathPrePass)})
    {
        SCOPED_TRACE(testing::Message() << "rendering path " << path);
        const bool prePass = path == int(Camera::kRenderPathPrePass);
        // The light pre-pass reads its target's depth, so it draws into a texture of its own.
        eye->SetTargetTexture(prePass ? target : nullptr);
        eye->SetRenderingPath(path);
        ASSERT_EQ(path, eye->GetRenderingPath()) << "the device runs the path";
        auto frame = [&]() { RunShadowScenePlayerFrame(*device, prePass); };
        // Pools and free lists reach the size the frame needs within the first frames.
        for (int warm = 0; warm < 8; ++warm)
            frame();
        uint64_t heap[3];
        for (int k = 0; k < 3; ++k)
        {
            const uint64_t before = MemoryManager::GetHeapAllocationCount();
            frame();
            heap[k] = MemoryManager::GetHeapAllocationCount() - before;
        }
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(0u, heap[k]) << "heap allocations in warm frame " << k;
        // The frames still draw the shadow: a frame that skipped its work would allocate nothing too.
        ExpectShadowedGround(scene, 40, 400, prePass ? target : nullptr);
    }
    ExpectNoErrorLogged(log);
}

// The light pre-pass keeps its lighting material between renders. When someone else destroys it
// (here directly; the shader's owner does the same when the shader goes), the next render makes
// a new one instead of reaching the destroyed one, and still shadows the same points.
TEST_F(ShadowSceneGLES, TheLightPrePassMakesItsMaterialAgainAfterItWasDestroyed)
{
    const ShadowScene scene;
    ASSERT_TRUE(BuildScene(scene));
    ASSERT_NE(nullptr, UseLightPrePassLighting());
    ASSERT_NO_FATAL_FAILURE(DrawThroughPrePassIntoTarget());
    LogCapture log;
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(testing::Message() << "round " << round);
        RenderOffScreenFrame();
        Material* kept = GetLegacyDeferredMaterial();
        ASSERT_NE(nullptr, kept);
        ExpectShadowedGround(scene, 40, 400, target);
        DestroySingleObject(kept);
        EXPECT_EQ(nullptr, GetLegacyDeferredMaterial()) << "a destroyed material is not handed out";
    }
    ExpectNoErrorLogged(log);
}

namespace
{
// The scene with its occluder floating above the camera, out of its view: its shadow falls on the
// ground in view, from the light's own casters.
ShadowScene OutOfViewOccluderScene()
{
    ShadowScene scene;
    scene.boxCentre = {-3.0, 8.5, 5.0};
    scene.boxSize = {2.0, 1.0, 2.0};
    return scene;
}

// The pixels whose rays meet the occluder (none when it is out of view).
int ShadowSceneOccluderPixels(const ShadowScene& scene)
{
    int seen = 0;
    for (int y = 0; y < kShadowSceneSize; ++y)
        for (int x = 0; x < kShadowSceneSize; ++x)
            if (ShadowScene::HitBox(scene.cameraPosition, scene.Ray(x + 0.5, y + 0.5), scene.boxCentre, scene.boxSize) > 0.0)
                ++seen;
    return seen;
}
} // namespace

TEST_F(ShadowSceneGLES, AnOccluderOutsideTheViewShadowsTheGroundInItOnEveryPath)
{
    const ShadowScene scene = OutOfViewOccluderScene();
    ASSERT_EQ(0, ShadowSceneOccluderPixels(scene)) << "no pixel shows the occluder";
    ASSERT_TRUE(BuildScene(scene));
    ASSERT_NO_FATAL_FAILURE(UseDeferredPathShaders());
    ASSERT_NE(nullptr, UseLightPrePassLighting());
    ASSERT_NO_FATAL_FAILURE(MakePrePassTarget());
    LogCapture log;
    for (int path : {int(Camera::kRenderPathForward), int(Camera::kRenderPathDeferred), int(Camera::kRenderPathPrePass)})
    {
        SCOPED_TRACE(testing::Message() << "rendering path " << path);
        const bool prePass = path == int(Camera::kRenderPathPrePass);
        eye->SetTargetTexture(prePass ? target : nullptr);
        eye->SetRenderingPath(path);
        ASSERT_EQ(path, eye->GetRenderingPath()) << "the device runs the path";
        if (prePass)
            RenderOffScreenFrame();
        else
            RenderFrame();
        ExpectShadowedGround(scene, 40, 400, prePass ? target : nullptr);
    }
    ExpectNoErrorLogged(log);
}

namespace
{
// What the deferred lighting of a frame reads as the shadow fade's centre and type: the built-in
// as the G-buffer starts (the forward runs after the deferred one set it again themselves).
Vector4f g_ShadowSceneFadeAtGBuffer;
bool g_ShadowSceneFadeSeen = false;
RenderLoopCameraSteps g_ShadowSceneSavedSteps;
void ShadowSceneRecordFadeAtGBuffer(Camera& camera, int cameraEvent, ShaderPassContext& passContext)
{
    if (cameraEvent == kCameraEventBeforeGBuffer)
    {
        int index = -1;
        if (LookupBuiltinVector("zolva_ShadowFadeCenterAndType", &index))
        {
            g_ShadowSceneFadeAtGBuffer = GetGfxDevice().GetBuiltinParamValues().GetVectorParam(index);
            g_ShadowSceneFadeSeen = true;
        }
    }
    if (g_ShadowSceneSavedSteps.runCommandBuffers != nullptr)
        g_ShadowSceneSavedSteps.runCommandBuffers(camera, cameraEvent, passContext);
}
} // namespace

// The deferred and light pre-pass paths fade shadows around the shadow sphere's centre: 0.4 x
// (1 - fov / 180) of the shadow distance along the view from the camera, type 1 (a sphere).
TEST_F(ShadowSceneGLES, TheDeferredPathsSetTheShadowFadeCentreAndTypeBeforeTheirBasePass)
{
    const ShadowScene scene;
    ASSERT_TRUE(BuildScene(scene));
    ASSERT_NO_FATAL_FAILURE(UseDeferredPathShaders());
    ASSERT_NE(nullptr, UseLightPrePassLighting());
    ASSERT_NO_FATAL_FAILURE(MakePrePassTarget());
    int index = -1;
    ASSERT_TRUE(LookupBuiltinVector("zolva_ShadowFadeCenterAndType", &index));
    const double shadowDistance = 20.0; // the quality level's, nearer than the far plane
    const double f = 0.4 * std::clamp(1.0 - scene.fovDegrees / 180.0, 0.0, 1.0);
    const Vector3f want = SceneToEngine(scene.cameraPosition + scene.cameraForward * (f * shadowDistance));

    g_ShadowSceneSavedSteps = GetRenderLoopCameraSteps();
    RenderLoopCameraSteps spy = g_ShadowSceneSavedSteps;
    spy.runCommandBuffers = &ShadowSceneRecordFadeAtGBuffer;
    for (int path : {int(Camera::kRenderPathDeferred), int(Camera::kRenderPathPrePass)})
    {
        SCOPED_TRACE(testing::Message() << "rendering path " << path);
        const bool prePass = path == int(Camera::kRenderPathPrePass);
        eye->SetTargetTexture(prePass ? target : nullptr);
        eye->SetRenderingPath(path);
        ASSERT_EQ(path, eye->GetRenderingPath());
        device->GetBuiltinParamValues().SetVectorParam(index, Vector4f(-99.0f, -99.0f, -99.0f, -99.0f));
        g_ShadowSceneFadeSeen = false;
        SetRenderLoopCameraSteps(spy);
        if (prePass)
            RenderOffScreenFrame();
        else
            RenderFrame();
        SetRenderLoopCameraSteps(g_ShadowSceneSavedSteps);
        ASSERT_TRUE(g_ShadowSceneFadeSeen) << "the base pass's camera event ran";
        EXPECT_NEAR(want.x, g_ShadowSceneFadeAtGBuffer.x, 1e-3);
        EXPECT_NEAR(want.y, g_ShadowSceneFadeAtGBuffer.y, 1e-3);
        EXPECT_NEAR(want.z, g_ShadowSceneFadeAtGBuffer.z, 1e-3);
        EXPECT_EQ(1.0f, g_ShadowSceneFadeAtGBuffer.w);
        // The frame still shadows the ground with the fade in place.
        ExpectShadowedGround(scene, 40, 400, prePass ? target : nullptr);
    }
}

namespace
{
// The forward base passes applied with a given material, and whether each had shadows on.
struct ShadowScenePassRecord
{
    SharedMaterialData* material;
    bool shadowed;
};
std::vector<ShadowScenePassRecord> g_ShadowScenePasses;
int ShadowSceneRecordPass(SharedMaterialData& material, ShaderPassContext& values, Shader* shader, Glimra::Pass& pass, int passIndex,
                          const RenderStateOverride* stateOverride, Glimra::SubProgram** programs)
{
    if (pass.m_PassType == kShaderLightModeForwardBase)
        g_ShadowScenePasses.push_back(
            {&material, values.keywords.IsEnabled(kShaderKeywordShadowsScreen) || values.keywords.IsEnabled(kShaderKeywordShadowsDepth)});
    return ApplySharedMaterialPass(material, values, shader, pass, passIndex, nullptr, programs, stateOverride);
}
} // namespace

// A ground tile beyond the shadow sphere shares the ground's material: it lies outside the
// receiver volume, so it does not join the ground's shadowed batch but gets its base pass again
// with shadows off.
TEST_F(ShadowSceneGLES, AReceiverBeyondTheShadowDistanceIsAppliedApartWithShadowsOff)
{
    const ShadowScene scene = OutOfViewOccluderScene();
    ASSERT_TRUE(BuildScene(scene));
    ASSERT_FALSE(objects.empty());
    GameObject* ground = dynamic_cast<GameObject*>(Object::IDToPointer(objects[0]));
    ASSERT_NE(nullptr, ground);
    ASSERT_STREQ("Ground", ground->GetName());
    MeshRenderer* groundRenderer = ground->QueryComponent<MeshRenderer>();
    ASSERT_NE(nullptr, groundRenderer);
    Material* shared = groundRenderer->GetMaterialPPtr(0).Get();
    ASSERT_NE(nullptr, shared);

    // z 17..21 on the ground plane: in view, and nearer no point than 19 to the shadow sphere's
    // centre (radius 14.2).
    GameObject& tile = NewObject("FarTile", SceneVec{0.0, -0.1, 19.0}, Quaternionf::identity());
    tile.QueryComponent<Transform>()->SetLocalScale(Vector3f(6.0f, 0.2f, 4.0f));
    static_cast<MeshFilter*>(AddComponent(tile, TypeOf<MeshFilter>()))->SetSharedMesh(mesh);
    MeshRenderer* tileRenderer = static_cast<MeshRenderer*>(AddComponent(tile, TypeOf<MeshRenderer>()));
    tileRenderer->SetMaterialCount(1);
    tileRenderer->SetMaterial(PPtr<Material>(shared), 0);
    tileRenderer->SetCastShadows(0);

    eye->SetRenderingPath(Camera::kRenderPathForward);
    g_ShadowScenePasses.clear();
    SetNodeBatcherPassFunction(&ShadowSceneRecordPass);
    RenderFrame();
    SetNodeBatcherPassFunction(nullptr);
    ExpectShadowedGround(scene, 40, 400);

    SharedMaterialData* data = shared->AcquireSharedMaterialData();
    ASSERT_NE(nullptr, data);
    int shadowed = 0, unshadowed = 0;
    for (const ShadowScenePassRecord& record : g_ShadowScenePasses)
        if (record.material == data)
            (record.shadowed ? shadowed : unshadowed) += 1;
    ReleaseSharedMaterialData(data);
    EXPECT_EQ(1, shadowed) << "the ground's base pass, with its shadows";
    EXPECT_EQ(1, unshadowed) << "the far tile's base pass, applied again without shadows";
}
