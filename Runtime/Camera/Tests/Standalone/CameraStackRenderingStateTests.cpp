// The camera stack's built-in texture table, the matrix scopes and loaders, the viewport helpers,
// the stereo suspension and the frustum planes of a matrix, on the recording device. Own
// process: the temporary pool and the device are process-wide.

#include "Runtime/Camera/CameraStackRenderingState.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CubemapFiltering.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// Each test gets its own recording device, installed both as the current and as the real device,
// and a new temporary pool. The device is a member, so it is destroyed only after TearDown has
// run, and the pool can still be cleaned up against it.
class CameraStackTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        device.logging = false;
        // The caps are process-wide and TearDown does not restore them, so these settings stay in
        // force after the test. SetUp writes them again each time, which keeps a test independent
        // of the one before it.
        for (uint32_t& word : GetGraphicsCaps().formatUsage)
            word |= 0xFFFFu;
        GetGraphicsCaps().npotRenderTextureSupport = 2;
        InitRenderBufferManager();
    }
    void TearDown() override
    {
        // The pool is emptied while the device is still installed, because its textures were made
        // on that device; clearing the device pointers first would leave the cleanup without one.
        CleanupRenderBufferManager();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }

    // Compares bytes rather than values, so it suits matrices that were stored and put back. A
    // recomputed matrix that is off by one rounding, or holds -0 instead of 0, counts as
    // different.
    static bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b) { return std::memcmp(&a, &b, sizeof(Matrix4x4f)) == 0; }
    // Element i is base + i, so no two elements are equal. With bases 1, 20 and 40 the ranges are
    // 1..16, 20..35 and 40..55, which do not overlap, so a matrix restored into the wrong slot
    // cannot pass for the right one.
    static Matrix4x4f Numbered(float base)
    {
        Matrix4x4f m;
        for (int i = 0; i < 16; ++i)
            m[i] = base + float(i);
        return m;
    }

    RecordingGfxDevice device;
};
}

TEST_F(CameraStackTest, ABuiltinTextureIsMadeOncePerStackWhateverTheLaterRequestsAsk)
{
    RenderTexture* first = nullptr;
    {
        CameraStackRenderingState stack;
        first = stack.GetBuiltinTexture(5, 64, 32, 0, 0, 0, 0, 1, 0);
        ASSERT_NE(nullptr, first);
        EXPECT_EQ(64, first->GetDescriptor().width);
        // The type alone selects the slot: this 128x128 request gets the 64x32 texture made above,
        // and the pool still counts one texture taken.
        EXPECT_EQ(first, stack.GetBuiltinTexture(5, 128, 128, 2, 2, 1, 0, 1, 0)) << "the other arguments are not compared";
        EXPECT_EQ(first, stack.m_BuiltinTextures[5]);
        EXPECT_EQ(1, GetRenderBufferManager().GetTextures().CountTakenTextures());
        stack.ReleaseBuiltinTextures();
        for (RenderTexture* t : stack.m_BuiltinTextures)
            EXPECT_EQ(nullptr, t);
        EXPECT_EQ(0, GetRenderBufferManager().GetTextures().CountTakenTextures()) << "back in the pool";
    }
    CameraStackRenderingState next;
    // The new stack starts with an empty table, so it goes to the pool. The texture returned there
    // is 64x32 and must not serve a 16x16 request, hence the different pointer.
    RenderTexture* again = next.GetBuiltinTexture(5, 16, 16, 0, 0, 0, 0, 1, 0);
    ASSERT_NE(nullptr, again);
    EXPECT_NE(first, again);
    EXPECT_EQ(16, again->GetDescriptor().width) << "the next stack borrows with its own size";

    // A stack that allows dynamic resolution asks for dynamically scaled textures.
    GetGraphicsCaps().hasDynamicResolution = true;
    // Made while the caps already allow dynamic resolution but the stack does not, which shows
    // that the capability alone does not set the flag. The scaled request then needs another type,
    // since type 7 would return this same texture.
    RenderTexture* plainTexture = next.GetBuiltinTexture(7, 16, 16, 0, 0, 0, 0, 1, 0);
    next.SetAllowsDynamicResolution(true);
    RenderTexture* scaled = next.GetBuiltinTexture(8, 16, 16, 0, 0, 0, 0, 1, 0);
    // Put back before the ASSERT below, which can leave the test early, because the caps outlive
    // the test.
    GetGraphicsCaps().hasDynamicResolution = false;
    ASSERT_TRUE(plainTexture != nullptr && scaled != nullptr);
    EXPECT_EQ(0u, plainTexture->GetDescriptor().flags & RenderTextureCreationFlags::DynamicallyScalable);
    EXPECT_NE(0u, scaled->GetDescriptor().flags & RenderTextureCreationFlags::DynamicallyScalable);
}

TEST_F(CameraStackTest, ABuiltinTextureThePoolRefusesIsWarnedAndTriedAgain)
{
    CameraStackRenderingState stack;
    {
        LogCapture log;
        log.Expect(kLogTypeWarning, "Failed to create temporary builtin render texture (type 6 size 100x100 color format 0 depth format 0)");
        // The request that succeeds further down differs only in its size, 64x64, so the size is
        // what gets this cube refused.
        EXPECT_EQ(nullptr, stack.GetBuiltinTexture(6, 100, 100, 0, 0, 0, TempBufferFlags::kCube, 1, 0));
    }
    // The slot stays null after a refusal. A failure is not remembered, so the next request for
    // type 6 reaches the pool again and can still succeed with another size.
    EXPECT_EQ(nullptr, stack.m_BuiltinTextures[6]);
    {
        LogCapture log;
        log.Expect(kLogTypeWarning, "Failed to create temporary builtin render texture (type 6 size 100x100 color format 0 depth format 0)");
        EXPECT_EQ(nullptr, stack.GetBuiltinTexture(6, 100, 100, 0, 0, 0, TempBufferFlags::kCube, 1, 0)) << "a second try warns again";
    }
    EXPECT_NE(nullptr, stack.GetBuiltinTexture(6, 64, 64, 0, 0, 0, TempBufferFlags::kCube, 1, 0));
    EXPECT_EQ(nullptr, stack.GetBuiltinTexture(20, 64, 64, 0, 0, 0, 0, 1, 0)) << "out of the table";
    EXPECT_EQ(nullptr, stack.GetBuiltinTexture(-1, 64, 64, 0, 0, 0, 0, 1, 0));
}

TEST_F(CameraStackTest, ACameraAnswersBuiltinTypesFromItselfAndElseFromItsStack)
{
    RenderTexture* own[3];
    for (RenderTexture*& t : own)
    {
        // These textures come from no pool, so the test destroys them itself at the end. Only
        // their addresses are compared.
        t = CreateObjectFromCode<RenderTexture>();
        t->AwakeFromLoad(kAwakeFromLoadDefault);
    }
    CameraStackRenderingState stack;
    RenderTexture* gbuffer = stack.GetBuiltinTexture(10, 16, 16, 0, 0, 0, 0, 1, 0);
    ASSERT_NE(nullptr, gbuffer);
    struct Case
    {
        int type;
        bool inStack;
        RenderTexture* want;
    };
    // The three own textures answer types 4, 3 and 2, in that order. Type 10 needs the stack: null
    // outside, the texture made above inside. Type 11 was not requested from this stack and stays
    // null, so resolving does not create a texture. Type 25 lies beyond the table.
    const Case cases[] = {
        {4, false, own[0]}, {3, false, own[1]}, {2, false, own[2]}, {1, false, nullptr}, {10, false, nullptr}, {0, false, nullptr},
        {4, true, own[0]},  {10, true, gbuffer}, {11, true, nullptr}, {25, true, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.want, CameraStackRenderingState::ResolveCameraBuiltinTexture(c.type, own[0], own[1], own[2], c.inStack ? &stack : nullptr))
            << c.type << (c.inStack ? " in a stack" : " outside");
    for (RenderTexture* t : own)
        DestroySingleObject(t);
}

TEST_F(CameraStackTest, MatrixScopesPutBackWhatTheyFound)
{
    const Matrix4x4f world = Numbered(1), view = Numbered(20), projection = Numbered(40);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    device.SetProjectionMatrix(projection);
    {
        SavedMVPMatrices saved(device);
        LoadFullScreenOrthoMatrix(-1.0f, 100.0f, device);
        device.SetWorldMatrix(Numbered(60));
        // Guards the checks after the block: had the loader left the projection alone, finding it
        // unchanged afterwards would prove nothing.
        EXPECT_FALSE(SameMatrix(projection, device.GetProjectionMatrix()));
    }
    EXPECT_TRUE(SameMatrix(world, device.GetWorldMatrix()));
    EXPECT_TRUE(SameMatrix(view, device.GetViewMatrix()));
    EXPECT_TRUE(SameMatrix(projection, device.GetProjectionMatrix()));
    {
        SavedViewProjMatrices saved(device);
        // The last argument asks for the view to be reset to identity as well. The scope here
        // covers view and projection only, so the world matrix is not checked after it.
        LoadPixelMatrix(RectFloat{0, 0, 10, 20}, device, true);
        EXPECT_TRUE(SameMatrix(Matrix4x4f(Matrix4x4f::kIdentity), device.GetViewMatrix()));
    }
    EXPECT_TRUE(SameMatrix(view, device.GetViewMatrix()));
    EXPECT_TRUE(SameMatrix(projection, device.GetProjectionMatrix()));
}

TEST_F(CameraStackTest, PixelAndFullScreenMatricesMapTheirRectanglesOntoClipSpace)
{
    struct Case
    {
        RectFloat rect;
        float px, py;   // a point
        float cx, cy;   // its clip position, computed by hand
    };
    // Each axis maps its range to -1..1. In the last row x runs from 10 to 30, so 15 is a quarter
    // of the way: 2 * 0.25 - 1 = -0.5. y runs from 20 to 60, so 50 is three quarters: 2 * 0.75 - 1
    // = 0.5.
    const Case cases[] = {
        {{0, 0, 100, 50}, 0, 0, -1, -1},
        {{0, 0, 100, 50}, 100, 50, 1, 1},
        {{0, 0, 100, 50}, 25, 25, -0.5f, 0},
        {{10, 20, 20, 40}, 15, 50, -0.5f, 0.5f},
    };
    for (const Case& c : cases)
    {
        device.SetViewMatrix(Numbered(3));
        LoadPixelMatrix(c.rect, device, false);
        EXPECT_TRUE(SameMatrix(Numbered(3), device.GetViewMatrix())) << "view untouched unless asked";
        const Vector3f clip = device.GetProjectionMatrix().MultiplyPoint3(Vector3f(c.px, c.py, 0));
        EXPECT_NEAR(c.cx, clip.x, 1e-6f);
        EXPECT_NEAR(c.cy, clip.y, 1e-6f);
    }
    LoadFullScreenOrthoMatrix(-1.0f, 100.0f, device);
    // (1, 0) lands on (1, -1), so x and y of the full-screen matrix run from 0 to 1 with y = 0 at
    // the bottom.
    const Vector3f corner = device.GetProjectionMatrix().MultiplyPoint3(Vector3f(1, 0, 0));
    EXPECT_NEAR(1.0f, corner.x, 1e-6f);
    EXPECT_NEAR(-1.0f, corner.y, 1e-6f);
    EXPECT_TRUE(SameMatrix(Matrix4x4f(Matrix4x4f::kIdentity), device.GetViewMatrix()));
}

TEST_F(CameraStackTest, ViewportsAreRoundedAtTheirCorners)
{
    struct Case
    {
        RectFloat rect;
        RectInt want;
    };
    // Both corners are rounded and the size is their difference. In the second row x goes from 0.4
    // to 10.6, giving 0 and 11, so the width is 11 although 10.2 alone would round to 10; y goes
    // from 0.6 to 10.8, giving 1 and 11, so the height is 10. The third row shows a half rounding
    // up: 10.5 gives 11.
    const Case cases[] = {
        {{0, 0, 64, 64}, {0, 0, 64, 64}},
        {{0.4f, 0.6f, 10.2f, 10.2f}, {0, 1, 11, 10}},
        {{10.5f, 2.49f, 5.0f, 5.02f}, {11, 2, 5, 6}},
    };
    for (const Case& c : cases)
    {
        SetDeviceViewport(c.rect, device);
        const RectInt v = device.GetViewport();
        EXPECT_TRUE(v == c.want) << v.x << " " << v.y << " " << v.width << " " << v.height;
    }
}

TEST_F(CameraStackTest, StereoIsSuspendedOnlyWhenItWasOn)
{
    {
        // With stereo off, the scope must neither enable it nor leave a mode behind when it ends.
        SuspendStereoScope scope(device);
        EXPECT_EQ(0, device.GetSinglePassStereo());
    }
    EXPECT_EQ(0, device.GetSinglePassStereo());
    device.SetSinglePassStereo(2);
    ASSERT_EQ(2, device.GetSinglePassStereo());
    {
        SuspendStereoScope scope(device);
        EXPECT_EQ(0, device.GetSinglePassStereo());
    }
    EXPECT_EQ(2, device.GetSinglePassStereo());
    device.SetSinglePassStereo(0);
}

TEST_F(CameraStackTest, ProjectionPlanesBoundTheFrustumInTheirOrder)
{
    // A symmetric perspective (90 degrees, aspect 1, near 1, far 11) looking down -z: the test
    // knows each plane by a point just inside and just outside it.
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 1.0f, 11.0f);
    Plane planes[6];
    float farDistance = 0;
    ExtractProjectionPlanesAndFar(projection, planes, &farDistance);
    struct Probe
    {
        Vector3f inside, outside;
    };
    // At 90 degrees and aspect 1 the half width equals the depth, so at z = -5 the sides lie at 5,
    // between the probes 4.9 and 5.1. The rows follow the order of the extracted planes, so two
    // swapped planes would fail.
    const Probe probes[6] = {
        {{-4.9f, 0, -5}, {-5.1f, 0, -5}}, // left: x = z
        {{4.9f, 0, -5}, {5.1f, 0, -5}},   // right
        {{0, -4.9f, -5}, {0, -5.1f, -5}}, // bottom
        {{0, 4.9f, -5}, {0, 5.1f, -5}},   // top
        {{0, 0, -1.1f}, {0, 0, -0.9f}},   // near
        {{0, 0, -10.9f}, {0, 0, -11.1f}}, // far
    };
    for (int i = 0; i < 6; ++i)
    {
        // The normals point into the frustum: a positive distance means inside. They must also
        // have unit length, or the value would not be a true distance.
        EXPECT_GT(planes[i].GetDistanceToPoint(probes[i].inside), 0.0f) << i;
        EXPECT_LT(planes[i].GetDistanceToPoint(probes[i].outside), 0.0f) << i;
        const float length = std::sqrt(Dot(planes[i].normal, planes[i].normal));
        EXPECT_NEAR(1.0f, length, 1e-5f) << i;
    }
    // The far plane: normal (0, 0, 1), distance 11 (z = -11 is on it).
    EXPECT_NEAR(11.0f, farDistance, 1e-4f);
    EXPECT_NEAR(1.0f, planes[5].normal.z, 1e-6f);
    Plane again[6];
    ExtractProjectionPlanes(projection, again);
    EXPECT_EQ(0, std::memcmp(planes, again, sizeof(planes)));
}

TEST_F(CameraStackTest, ConvolutionLevelsFollowThePowerCurve)
{
    // Worked by hand for a 128-wide cube: k = v / 6, C = k^1.9 x 256, F = floor(log2 C).
    struct Case
    {
        int mip;
        float level;
    };
    // The level is F - 2 + C / 2^F. For mip 1 that is 3 - 2 + 8.505 / 8 = 2.063, for mip 3 it is 6
    // - 2 + 68.59 / 64 = 5.072. Mip 7 would come to about 7.34 by the same formula, so the
    // expected 7 shows that the level is capped.
    const Case cases[] = {
        {1, 2.0632f}, // C = 8.505: F = 3
        {3, 5.0717f}, // C = 68.59: F = 6
        {6, 7.0f},    // C = 256: F = 8
        {7, 7.0f},    // the 1x1 mip
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.level, ConvolutionLevelForMip(c.mip, 128), 2e-3f) << c.mip;
    EXPECT_EQ(-1, ConvolveCubemap(nullptr, nullptr, 0, 63, 0, 7, true));
    EXPECT_FALSE(BlendCubemap(nullptr, nullptr, nullptr, 0.5f)) << "no blend shader registered";
}
