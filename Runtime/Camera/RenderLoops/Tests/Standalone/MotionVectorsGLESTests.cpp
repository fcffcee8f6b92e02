// Motion vectors through the engine's own frame path on the OpenGL ES device (llvmpipe, 64x64): a
// camera asking for depth and motion vectors, a unit cube with a mesh renderer, two frames with the
// frame step between them (the renderers' frame counter and the cameras' view-projections rolled
// over). Between the frames the cube, the camera or both move parallel to the image plane. The
// test reads the camera's motion-vector texture while the camera still holds it and compares every
// pixel well inside the cube's front face with the displacement its own perspective formula gives
// for that face, 0.5 * P * (cube move - camera move) / depth, and every pixel well away from the
// cube (at the far plane) with the same formula at the far distance.
// Runs in its own process: it installs the main device and the managers.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStackRenderingState.h"
#include "Runtime/Camera/RenderLoops/MotionVectors.h"
#include "Runtime/Camera/RenderLoops/Tests/Standalone/RenderPathSceneGLES.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/Tests/RendererIdentityTransformCleanup.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace glestest;

namespace
{
constexpr int kMotionSize = 64;
constexpr double kMotionFov = 60.0, kMotionNear = 0.3, kMotionFar = 100.0;
constexpr double kMotionCubeZ = 5.0; // the cube's centre; its front face is half a unit nearer

testing::Environment* const g_MotionIdentityCleanup = testing::AddGlobalTestEnvironment(new RendererIdentityTransformCleanup);

// A flat colour, and a caster pass (the same program) so that the cube reaches the camera's depth
// texture.
std::string MotionCubeSource()
{
    const std::string pass = std::string("State ZTest 4\nState ZWrite 1\nState Cull 2\nGLSL\n#version 300 es\n") + TransformOnlyVertexStage() + R"(#ifdef FRAGMENT
layout(location = 0) out mediump vec4 fragColor;
void main() { fragColor = vec4(0.5, 0.5, 0.5, 1.0); }
#endif
ENDGLSL
EndPass
)";
    return "Shader \"Test/MotionCube\"\nSubShader\nTag RenderType Opaque\nPass\nName BASE\nTag LightMode ForwardBase\n" + pass +
           "Pass\nName CASTER\nTag LightMode ShadowCaster\n" + pass + "EndSubShader\n";
}

// What the camera's motion-vector texture held (rg per pixel), read during the camera's render.
std::vector<float> g_MotionPixels;
bool g_MotionPublished = false;

void MotionReadTexture(Camera&)
{
    g_MotionPixels.clear();
    RenderManager* manager = GetRenderManagerPtr();
    CameraStackRenderingState* stack = manager != nullptr ? manager->GetCurrentCameraStack() : nullptr;
    RenderTexture* texture = stack != nullptr ? stack->GetExistingBuiltinTexture(15) : nullptr;
    if (texture == nullptr)
        return;
    GfxDeviceGLES& d = static_cast<GfxDeviceGLES&>(GetGfxDevice());
    const TextureRecordGLES* record = d.GetTextureRecord(texture->GetTextureID());
    if (record == nullptr)
        return;
    GLInterfaceGLES& api = d.GetApi();
    const GLNameWithOwner old = api.GetFramebufferBinding(1);
    GLNameWithOwner fb = api.GenFramebuffer();
    api.BindFramebuffer(1, fb.name, fb.owner);
    api.gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, record->name, 0);
    std::vector<float> rgba(size_t(kMotionSize * kMotionSize * 4), -7.0f);
    api.gl.glReadPixels(0, 0, kMotionSize, kMotionSize, GL_RGBA, GL_FLOAT, rgba.data());
    api.BindFramebuffer(1, old.name, old.owner);
    api.DeleteFramebuffer(fb, old);
    g_MotionPixels = rgba;
    g_MotionPublished = texture->GetTextureID() != 0;
}

struct MotionCase
{
    const char* name;
    double cubeMove[2];   // x, y between the frames
    double cameraMove[2];
    int mode; // the renderer's motion-vector mode: 0 camera motion only, 1 its own, 2 forced still
};

void PrintTo(const MotionCase& c, std::ostream* out) { *out << c.name; }

class MotionVectorsGLES : public testing::TestWithParam<MotionCase>, protected RenderPathSceneGLES
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Create(kMotionSize));
    }
    void TearDown() override
    {
        CleanupMotionVectorMaterial();
        Destroy();
    }

    // The motion-vector shader in the graphics settings, the cube with its renderer's motion mode,
    // the camera at the origin looking along +z with the depth texture mode given.
    bool BuildScene(int motionMode, int depthTextureMode)
    {
        Shader* motionShader = UseBuiltinShader("Hidden/Internal-MotionVectors", GraphicsSettings::kMotionVectors);
        if (motionShader == nullptr || !motionShader->IsSupported())
            return false;
        EXPECT_TRUE(MotionVectorsSupported());

        Material* material = made.MakeMaterial(MotionCubeSource().c_str());
        if (!MakeUnitBox() || material == nullptr)
            return false;
        cube = &NewObject("Cube", Vector3f(0.0f, 0.0f, float(kMotionCubeZ)), Quaternionf::identity());
        MeshRenderer& renderer = AddBoxRenderer(*cube, *material);
        EXPECT_EQ(1, renderer.GetMotionVectors()) << "renderers draw their own motion by default";
        renderer.SetMotionVectors(motionMode);

        eye = &NewObject("Eye", Vector3f(0, 0, 0), Quaternionf::identity());
        Camera& camera = *static_cast<Camera*>(AddComponent(*eye, TypeOf<Camera>()));
        camera.SetTargetTexture(nullptr);
        camera.SetClearFlags(Camera::kSolidColor);
        camera.SetFieldOfView(float(kMotionFov));
        camera.SetNear(float(kMotionNear));
        camera.SetFar(float(kMotionFar));
        camera.SetDepthTextureMode(depthTextureMode);
        return true;
    }

    void RenderFrame()
    {
        GetRendererUpdateManager().UpdateAll(GetRendererScene());
        device->SetViewport(RectInt{0, 0, kMotionSize, kMotionSize});
        device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        GetRenderManager().RenderCameras(0, &MotionReadTexture);
    }

    // The frame step of the player loop for motion vectors.
    static void NextFrame()
    {
        if (GetRenderManager().AnyCameraNeedsMotionVectors())
        {
            GetRendererUpdateManager().AdvanceFrameCounter();
            GetRenderManager().UpdatePreviousViewProjection();
        }
    }

    GameObject* cube = nullptr;
    GameObject* eye = nullptr;
};

class MotionVectorsNeedDepthGLES : public MotionVectorsGLES
{
};
}

TEST_P(MotionVectorsGLES, EveryPixelHoldsTheProjectedDisplacementOfWhatItSees)
{
    const MotionCase& c = GetParam();
    ASSERT_TRUE(BuildScene(c.mode, Camera::kDepthTexDepthBit | Camera::kDepthTexMotionVectorsBit));
    RenderFrame();
    ASSERT_EQ(size_t(kMotionSize * kMotionSize * 4), g_MotionPixels.size()) << "the first frame has a motion-vector texture";
    NextFrame();
    cube->QueryComponent<Transform>()->SetPosition(Vector3f(float(c.cubeMove[0]), float(c.cubeMove[1]), float(kMotionCubeZ)));
    eye->QueryComponent<Transform>()->SetPosition(Vector3f(float(c.cameraMove[0]), float(c.cameraMove[1]), 0.0f));
    g_MotionPixels.clear();
    g_MotionPublished = false;
    RenderFrame();
    ASSERT_EQ(size_t(kMotionSize * kMotionSize * 4), g_MotionPixels.size());
    EXPECT_TRUE(g_MotionPublished);

    // The test's own projection: a symmetric perspective of the field of view, aspect 1.
    const double p11 = 1.0 / std::tan(kMotionFov * M_PI / 360.0), p00 = p11;
    const double frontDepth = kMotionCubeZ - 0.5;
    // The world point seen through a pixel centre at a depth, for the camera now.
    auto seenAt = [&](double px, double py, double depth, double out[2]) {
        const double nx = px / kMotionSize * 2.0 - 1.0, ny = py / kMotionSize * 2.0 - 1.0;
        out[0] = c.cameraMove[0] + nx / p00 * depth;
        out[1] = c.cameraMove[1] + ny / p11 * depth;
    };
    auto onFront = [&](double px, double py) {
        double w[2];
        seenAt(px, py, frontDepth, w);
        return std::fabs(w[0] - c.cubeMove[0]) < 0.5 && std::fabs(w[1] - c.cubeMove[1]) < 0.5;
    };
    auto nearPrevious = [&](double px, double py) {
        // Where the cube stood in the first frame, seen by the camera now, widened by a pixel.
        double w[2];
        seenAt(px, py, frontDepth, w);
        return std::fabs(w[0]) < 0.6 && std::fabs(w[1]) < 0.6;
    };
    // A point at view depth z moving by d relative to the camera moves by 0.5 * P * d / z on screen.
    // Mode 0 leaves the cube to the camera's motion (as if it stood still), mode 2 writes none.
    const double cubeShare = c.mode == 1 ? 1.0 : 0.0, cameraShare = c.mode == 2 ? 0.0 : 1.0;
    const double frontMotion[2] = {0.5 * p00 * (cubeShare * c.cubeMove[0] - cameraShare * c.cameraMove[0]) / frontDepth,
                                   0.5 * p11 * (cubeShare * c.cubeMove[1] - cameraShare * c.cameraMove[1]) / frontDepth};
    const double farMotion[2] = {-0.5 * p00 * c.cameraMove[0] / kMotionFar, -0.5 * p11 * c.cameraMove[1] / kMotionFar};

    int face = 0, background = 0, wrong = 0;
    for (int y = 1; y < kMotionSize - 1; ++y)
        for (int x = 1; x < kMotionSize - 1; ++x)
        {
            bool allFront = true, noneFront = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const bool front = onFront(x + 0.5 + dx, y + 0.5 + dy);
                    allFront = allFront && front;
                    noneFront = noneFront && !front;
                }
            const double* want = nullptr;
            if (allFront)
            {
                want = frontMotion;
                ++face;
            }
            else if (noneFront && !nearPrevious(x + 0.5, y + 0.5))
            {
                want = farMotion;
                ++background;
            }
            if (want == nullptr)
                continue;
            const float* got = &g_MotionPixels[size_t((y * kMotionSize + x) * 4)];
            const bool ok = std::fabs(got[0] - want[0]) <= 2e-3 && std::fabs(got[1] - want[1]) <= 2e-3;
            if (!ok && ++wrong <= 8)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") " << (want == frontMotion ? "on the cube" : "far away") << ": got (" << got[0] << ", "
                              << got[1] << "), expected (" << want[0] << ", " << want[1] << ")";
        }
    EXPECT_EQ(0, wrong);
    EXPECT_GT(face, 60) << "the cube's front face was checked";
    EXPECT_GT(background, 500) << "the background was checked";
    // Where the cube draws its own motion, the motion is large enough that zeros would fail.
    if (c.mode == 1)
    {
        EXPECT_GT(std::fabs(frontMotion[0]) + std::fabs(frontMotion[1]), 0.02);
    }
}

INSTANTIATE_TEST_SUITE_P(Moves, MotionVectorsGLES,
                         testing::Values(MotionCase{"CubeMoves", {0.3, 0.2}, {0.0, 0.0}, 1}, MotionCase{"CameraMoves", {0.0, 0.0}, {0.25, -0.15}, 1},
                                         MotionCase{"BothMove", {-0.3, 0.25}, {0.2, 0.1}, 1},
                                         MotionCase{"CameraMotionOnlyIgnoresTheCube", {0.3, 0.2}, {0.2, 0.1}, 0},
                                         MotionCase{"ForcedStillWritesNoMotion", {0.3, 0.2}, {0.2, 0.1}, 2}),
                         [](const testing::TestParamInfo<MotionCase>& info) { return std::string(info.param.name); });

TEST_F(MotionVectorsNeedDepthGLES, ACameraAskingForMotionVectorsWithoutDepthGetsNoTexture)
{
    ASSERT_TRUE(BuildScene(1, Camera::kDepthTexMotionVectorsBit));
    g_MotionPixels.clear();
    RenderFrame();
    NextFrame();
    cube->QueryComponent<Transform>()->SetPosition(Vector3f(0.3f, 0.2f, float(kMotionCubeZ)));
    g_MotionPixels.clear();
    g_MotionPublished = false;
    RenderFrame();
    EXPECT_TRUE(g_MotionPixels.empty()) << "no motion-vector texture without the depth bit";
    EXPECT_FALSE(g_MotionPublished);
    EXPECT_EQ(nullptr, GetMotionVectorMaterial()) << "the pass never started";
}
