// Screen, viewport and world conversions of cameras checked against a projection written out
// here (a point in the camera's local frame, divided by its depth and the half-angle tangent),
// round trips, rays, frustum corners and the failure texts.

#include "Runtime/Camera/Camera.h"

#include "Runtime/Camera/Tests/CameraTestObjects.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tests/ObjectTestEnvironment.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    // Expected values are worked out in double, so that their own rounding stays small beside the
    // float results they are compared with.
    double Radians(double degrees) { return degrees * 3.14159265358979323846 / 180.0; }

    // One camera setup. The viewport is in fractions of the 64x64 target: (0.25, 0.25, 0.5, 0.5)
    // covers pixels 16 to 48 on both axes.
    struct Pose
    {
        Vector3f position;
        double yawDegrees;   // about the world y axis
        Rectf viewport;
        bool ortho;
    };

    // Local and ExpectedScreen work from the Pose alone and never ask the camera, so an error in
    // the camera's matrices cannot slip into the expected values.
    class CameraConversionTest : public CameraObjectsTest
    {
    protected:
        // A 64x64 target; field of view 60, near 0.3, far 1000, orthographic size 5.
        Camera& Make(const Pose& pose)
        {
            // Field of view, clip planes and orthographic size are not set here: the tests write
            // out a new camera's values as constants, so a changed default breaks their
            // expectations.
            Camera& camera = CameraOnObject("Camera", pose.position);
            const double half = Radians(pose.yawDegrees) / 2.0;
            // A quaternion takes half the angle: a yaw of 30 degrees gives (0, sin 15, 0, cos 15),
            // about (0, 0.259, 0, 0.966).
            camera.GetGameObject()->QueryComponent<Transform>()->SetRotation(
                Quaternionf(0.0f, float(std::sin(half)), 0.0f, float(std::cos(half))));
            RenderInto(camera, NewTexture(64, 64));
            camera.SetOrthographic(pose.ortho);
            // Set after the target, whose aspect is 1. ExpectedScreen takes the aspect from the
            // viewport's own pixels, so the camera's aspect has to follow this call: the last
            // pose, 32x64 pixels, needs 0.5.
            camera.SetNormalizedViewportRect(pose.viewport);
            return camera;
        }

        // The point in the camera's frame: x right, y up, z the depth in front (the camera looks
        // along its transform's +z, with yaw about y).
        static Vector3f Local(const Pose& pose, const Vector3f& p)
        {
            const Vector3f d = p - pose.position;
            const double a = Radians(pose.yawDegrees);
            // Inverse yaw: rotate by -a about y.
            return Vector3f(float(std::cos(a) * d.x - std::sin(a) * d.z), d.y, float(std::sin(a) * d.x + std::cos(a) * d.z));
        }

        // Screen point of p by the projection's definition.
        static Vector3f ExpectedScreen(const Pose& pose, const Vector3f& p)
        {
            const Vector3f l = Local(pose, p);
            const double w = pose.viewport.width * 64.0, h = pose.viewport.height * 64.0;
            const double aspect = w / h;
            double nx, ny;
            if (pose.ortho)
            {
                // Half the visible height is the orthographic size, half the width that times the
                // aspect; depth plays no part. In the last pose the half-width is 2.5, so local x
                // 1.5 gives nx 0.6.
                nx = l.x / (5.0 * aspect);
                ny = l.y / 5.0;
            }
            else
            {
                // At depth z the view is z * t high on either side of the axis. With the first
                // pose, local (1.5, -0.75, 4) gives nx of about 0.65 and so screen x of about
                // 52.8.
                const double t = std::tan(Radians(60.0) / 2.0);
                nx = l.x / (l.z * t * aspect);
                ny = l.y / (l.z * t);
            }
            // Maps -1..1 onto the viewport's pixels and adds its corner, since screen points count
            // from the target's origin. In the last pose nx 0.6 becomes 32 + 1.6 * 16 = 57.6. The
            // third component stays the plain depth.
            return Vector3f(float(pose.viewport.x * 64.0 + (nx + 1.0) * w / 2.0), float(pose.viewport.y * 64.0 + (ny + 1.0) * h / 2.0), l.z);
        }
    };

    const Pose kPoses[] = {
        {Vector3f(0, 0, 0), 0.0, Rectf(0, 0, 1, 1), false},
        {Vector3f(1, 2, 3), 30.0, Rectf(0, 0, 1, 1), false},
        {Vector3f(-4, 0.5f, 2), -75.0, Rectf(0.25f, 0.25f, 0.5f, 0.5f), false},
        {Vector3f(0, 0, 0), 0.0, Rectf(0, 0, 1, 1), true},
        {Vector3f(2, -1, 5), 120.0, Rectf(0.5f, 0, 0.5f, 1), true},
    };
}

TEST_F(CameraConversionTest, WorldPointsProjectByTheFormulaAndComeBack)
{
    for (const Pose& pose : kPoses)
    {
        Camera& camera = Make(pose);
        // The points need not be visible: in the last pose x = -3 lies beyond the half-width of
        // 2.5 and lands at pixel 28.8, left of the viewport's edge at 32, yet the conversion must
        // still succeed.
        for (const Vector3f& inCamera : {Vector3f(0, 0, 10), Vector3f(1.5f, -0.75f, 4), Vector3f(-3, 2, 25), Vector3f(0.2f, 0.1f, 0.5f)})
        {
            // A point given in the camera's frame, placed in the world.
            const double a = Radians(pose.yawDegrees);
            // The forward yaw, the inverse of what Local does; the two sign patterns must stay
            // opposite.
            const Vector3f p = pose.position + Vector3f(float(std::cos(a) * inCamera.x + std::sin(a) * inCamera.z), inCamera.y,
                                                        float(-std::sin(a) * inCamera.x + std::cos(a) * inCamera.z));
            // Starts at the opposite of the expected value, so the check also proves that the call
            // wrote the flag.
            bool ok = false;
            const Vector3f screen = camera.WorldToScreenPoint(p, Camera::kMonoEye, &ok);
            const Vector3f expected = ExpectedScreen(pose, p);
            EXPECT_TRUE(ok);
            EXPECT_NEAR(expected.x, screen.x, 2e-3) << pose.yawDegrees << (pose.ortho ? " ortho" : "");
            EXPECT_NEAR(expected.y, screen.y, 2e-3) << pose.yawDegrees;
            EXPECT_NEAR(inCamera.z, screen.z, 1e-4) << "z is the distance in front";
            // The screen point can be fed straight back because its z carries the depth, which two
            // pixel coordinates alone would lose.
            const Vector3f back = camera.ScreenToWorldPoint(screen);
            EXPECT_NEAR(p.x, back.x, 2e-3);
            EXPECT_NEAR(p.y, back.y, 2e-3);
            EXPECT_NEAR(p.z, back.z, 2e-3);
            const Vector3f viewport = camera.WorldToViewportPoint(p);
            // Viewport coordinates are fractions of the viewport, not of the target: pixel 57.6 in
            // the last pose becomes (57.6 - 32) / 32 = 0.8.
            EXPECT_NEAR((expected.x - pose.viewport.x * 64.0) / (pose.viewport.width * 64.0), viewport.x, 1e-4);
            EXPECT_NEAR((expected.y - pose.viewport.y * 64.0) / (pose.viewport.height * 64.0), viewport.y, 1e-4);
            const Vector3f fromViewport = camera.ViewportToWorldPoint(viewport);
            EXPECT_NEAR(p.x, fromViewport.x, 2e-3);
            EXPECT_NEAR(p.z, fromViewport.z, 2e-3);
        }
    }
    // A point straight ahead lands in the middle of the viewport.
    Camera& camera = Make(kPoses[0]);
    const Vector3f centre = camera.WorldToScreenPoint(Vector3f(0, 0, 10));
    EXPECT_NEAR(32.0f, centre.x, 1e-4);
    EXPECT_NEAR(32.0f, centre.y, 1e-4);
    EXPECT_NEAR(10.0f, centre.z, 1e-5);
    // On the camera's own plane nothing projects: (0, 0, 0) and the flag.
    bool ok = true;
    // Depth is 0 here, so the perspective divide has no result.
    const Vector3f none = camera.WorldToScreenPoint(Vector3f(3, 1, 0), Camera::kMonoEye, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(0.0f, none.x + none.y + none.z);
}

TEST_F(CameraConversionTest, RaysStartOnTheNearPlaneAndPerspectiveOnesReachNearPlusAThousand)
{
    for (const Pose& pose : kPoses)
    {
        Camera& camera = Make(pose);
        const double a = Radians(pose.yawDegrees);
        const Vector3f forward(float(std::sin(a)), 0.0f, float(std::cos(a)));
        // These are pixels of the target, and some fall outside the smaller viewports, such as
        // (60, 5) in the one covering 16 to 48. Rays there must follow the same formula.
        for (const Vector2f& s : {Vector2f(32, 32), Vector2f(20, 50), Vector2f(60, 5)})
        {
            const Ray ray = camera.ScreenPointToRay(s);
            EXPECT_NEAR(0.3f, Local(pose, ray.GetOrigin()).z, 1e-3) << "origin on the near plane";
            const Vector3f onScreen = camera.WorldToScreenPoint(ray.GetOrigin());
            EXPECT_NEAR(s.x, onScreen.x, 2e-3);
            EXPECT_NEAR(s.y, onScreen.y, 2e-3);
            EXPECT_NEAR(1.0f, Magnitude(ray.GetDirection()), 1e-5);
            if (pose.ortho)
            {
                EXPECT_NEAR(forward.x, ray.GetDirection().x, 1e-5) << "parallel rays";
                EXPECT_NEAR(forward.z, ray.GetDirection().z, 1e-5);
            }
            else
            {
                // 1000.3 is the near distance 0.3 plus 1000. The direction is rebuilt from two
                // unprojected points of the same pixel, one on the near plane and one at this
                // depth.
                const Vector3f far = camera.ScreenToWorldPoint(Vector3f(s.x, s.y, 1000.3f));
                const Vector3f expected = Normalize(far - ray.GetOrigin());
                EXPECT_NEAR(expected.x, ray.GetDirection().x, 1e-4);
                EXPECT_NEAR(expected.y, ray.GetDirection().y, 1e-4);
                EXPECT_NEAR(expected.z, ray.GetDirection().z, 1e-4);
            }
        }
    }
}

TEST_F(CameraConversionTest, FailuresLogTheirTextsExceptRaysOfAnEmptyViewport)
{
    Camera& empty = Make({Vector3f(1, 2, 3), 0.0, Rectf(0, 0, 0, 0), false});
    {
        // The ray's count is taken before ScreenToWorldPoint runs, because that call logs the very
        // text which the ray must not.
        LogCapture log;
        const Ray ray = empty.ScreenPointToRay(Vector2f(5, 6));
        EXPECT_EQ(0u, log.Count(LogExpectation().MessageContains("Screen position out of view frustum")));
        EXPECT_NEAR(1.0f, ray.GetOrigin().x, 1e-5) << "the camera's position";
        EXPECT_EQ(Vector3f(0, 0, 1), ray.GetDirection());
        const Vector3f p = empty.ScreenToWorldPoint(Vector3f(1, 2, 3));
        EXPECT_EQ(Vector3f(0, 0, 0), p);
        EXPECT_EQ(1u, log.Count(LogExpectation()
                                    .Type(kLogTypeError)
                                    .Message("Screen position out of view frustum (screen pos 1.000000, 2.000000, 3.000000) (Camera rect 0 0 0 0)")));
    }
    // A projection that cannot be inverted fails every unprojection of a real viewport.
    Camera& broken = Make(kPoses[0]);
    Matrix4x4f zero;
    zero.SetZero();
    broken.SetProjectionMatrix(zero);
    LogCapture log;
    broken.ScreenPointToRay(Vector2f(5, 6));
    // A ray's message has two coordinates where a point's has three, and the rectangle is in
    // pixels: the full viewport reads 0 0 64 64.
    EXPECT_EQ(1u, log.Count(LogExpectation()
                                .Type(kLogTypeError)
                                .Message("Screen position out of view frustum (screen pos 5.000000, 6.000000) (Camera rect 0 0 64 64)")));
}

TEST_F(CameraConversionTest, FrustumCornersAndCameraPointsAtADistance)
{
    Camera& camera = Make(kPoses[0]);
    // Differs from the square target's aspect, so mixing up width and height would show.
    camera.SetAspect(1.5f);
    const double t = std::tan(Radians(60.0) / 2.0);
    Vector3f corners[4];
    // This camera sits unrotated at the origin, so camera and world coordinates agree. At distance
    // 5 the half-height is about 2.89 and the half-width about 4.33.
    camera.CalculateFrustumCorners(Rectf(0, 0, 1, 1), 5.0f, Camera::kMonoEye, corners);
    const float signs[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};   // BL, TL, TR, BR
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(5.0f, corners[i].z, 1e-4) << i;
        EXPECT_NEAR(signs[i][0] * 5.0 * t * 1.5, corners[i].x, 1e-3) << i;
        EXPECT_NEAR(signs[i][1] * 5.0 * t, corners[i].y, 1e-3) << i;
    }
    // A sub-rectangle's corners at its own fractions.
    camera.CalculateFrustumCorners(Rectf(0.5f, 0.5f, 0.25f, 0.5f), 2.0f, Camera::kMonoEye, corners);
    // A fraction f maps to 2f - 1: the rectangle's left edge 0.5 gives 0, its right edge 0.75
    // gives 0.5 and its top edge 1 gives 1.
    EXPECT_NEAR(0.0f, corners[0].x, 1e-4);
    EXPECT_NEAR(0.5 * 2.0 * t * 1.5, corners[2].x, 1e-3);
    EXPECT_NEAR(2.0 * t, corners[2].y, 1e-3);

    // Viewport to camera space: the depth maps linearly over the far distance, then through the
    // projection's inverse.
    const double n = 0.3, f = 1000.0;
    for (float z : {1.0f, 10.0f, 250.0f})
    {
        const Vector3f p = camera.ViewportToCameraPoint(Vector3f(1.0f, 0.75f, z));
        // For z = 10 ndc is -0.9806 and the depth only about 0.303. The resulting x and y are
        // sized for that depth, while the returned z is still the 10 passed in.
        const double ndc = 2.0 * (z - n) / f - 1.0;
        const double depth = 2.0 * f * n / ((f + n) - ndc * (f - n));
        EXPECT_NEAR(t * 1.5 * depth, p.x, 1e-3 * depth) << z;
        EXPECT_NEAR(0.5 * t * depth, p.y, 1e-3 * depth) << z;
        EXPECT_EQ(z, p.z);
    }

    // The width at the far distance, from the frustum size and from an explicit projection.
    const float implicitWidth = camera.GetFrustumWidthAtFar();
    EXPECT_NEAR(2.0 * f * t * 1.5, implicitWidth, 0.05);
    // Handing back the camera's own matrix leaves the view unchanged but makes the projection
    // explicit, so the same width must come out of the other calculation, within a wider
    // tolerance.
    camera.SetProjectionMatrix(camera.GetProjectionMatrix());
    EXPECT_NEAR(implicitWidth, camera.GetFrustumWidthAtFar(), 0.5) << "explicit: measured between two screen points";
    EXPECT_EQ(Vector3f(0, 0, 1), camera.GetLensShiftOffset()) << "no lens outside physical mode";
}
