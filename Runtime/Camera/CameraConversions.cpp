// Conversions between a camera's screen space (pixels of its target, origin bottom left,
// z = distance in front of the camera), viewport space (0..1 over its pixel rectangle, same z) and
// world space; rays from screen points; the frustum corners at a distance.

#include "Runtime/Camera/Camera.h"

#include "Runtime/Logging/LogAssert.h"

#include <cmath>

namespace
{
    // These functions convert points between world, screen, viewport and camera space and build
    // picking rays. World points go through the world-to-clip matrix, are divided by their weight
    // and scaled to the pixel viewport. The way back inverts that matrix, finds one point on the
    // pixel's line and moves it to the requested distance. The Camera methods first choose
    // matrices for one eye or for the ordinary view, then call the shared CameraProject and
    // CameraUnProject. Viewport variants are built on the screen ones through the pixel rectangle.
    constexpr float kWeightEpsilon = 1e-7f;
    // The clip-space depth at which screen points are unprojected before scaling to a distance.
    constexpr float kUnprojectDepth = 0.95f;

    // The weight (w) of a world point after the matrix, computed alone so that a point without a
    // usable weight is rejected before x and y are worked out.
    float Row3Dot(const Matrix4x4f& m, const Vector3f& p)
    {
        return m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    }

    // A homogeneous point divided by its weight; false when the weight is (nearly) 0.
    bool ProjectHomogeneous(const Matrix4x4f& m, const Vector3f& p, Vector3f& out)
    {
        const Vector4f h = m.MultiplyVector4(Vector4f(p.x, p.y, p.z, 1.0f));
        // Written as a negated comparison so that a NaN weight fails too; a plain "less or equal"
        // test would let it through to the division.
        if (!(std::fabs(h.w) > kWeightEpsilon))
        {
            out = Vector3f(0.0f, 0.0f, 0.0f);
            return false;
        }
        out = Vector3f(h.x / h.w, h.y / h.w, h.z / h.w);
        return true;
    }
}

// Projects a world point to pixels plus a distance. Only a weight near 0 fails; a point behind the
// camera still succeeds and can be told by its negative z. On failure out is zero.
bool CameraProject(const Vector3f& p, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip, const RectInt& viewport,
                   Vector3f& out)
{
    const float w = Row3Dot(worldToClip, p);
    if (!(std::fabs(w) > kWeightEpsilon))
    {
        out = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    const float x = worldToClip.Get(0, 0) * p.x + worldToClip.Get(0, 1) * p.y + worldToClip.Get(0, 2) * p.z + worldToClip.Get(0, 3);
    const float y = worldToClip.Get(1, 0) * p.x + worldToClip.Get(1, 1) * p.y + worldToClip.Get(1, 2) * p.z + worldToClip.Get(1, 3);
    // Maps -1..1 onto the viewport. With x = 0 and width 800, a clip position of 0.5 gives (0.5 +
    // 1) * 800 * 0.5 = 600.
    out.x = float(viewport.x) + (x / w + 1.0f) * float(viewport.width) * 0.5f;
    out.y = float(viewport.y) + (y / w + 1.0f) * float(viewport.height) * 0.5f;
    // The camera looks down its -z axis: the distance in front is along -z.
    out.z = -Dot(p - cameraToWorld.GetPosition(), cameraToWorld.GetAxisZ());
    return true;
}

// Turns a pixel and a distance into a world point. It fails, with out left at zero, for a viewport
// without width or height, a point without a usable weight, or a reference point lying in the
// camera's own plane.
bool CameraUnProject(const Vector3f& p, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld, const RectInt& viewport,
                     Vector3f& out)
{
    out = Vector3f(0.0f, 0.0f, 0.0f);
    if (viewport.width == 0 || viewport.height == 0)
        return false;
    // The reverse of the pixel mapping: pixel 600 of an 800 wide viewport gives 600 * 2 / 800 - 1
    // = 0.5. The fixed depth merely picks some point on the pixel's line; the final distance comes
    // from p.z below.
    const Vector3f clip((p.x - float(viewport.x)) * 2.0f / float(viewport.width) - 1.0f,
                        (p.y - float(viewport.y)) * 2.0f / float(viewport.height) - 1.0f, kUnprojectDepth);
    Vector3f point;
    if (!ProjectHomogeneous(clipToWorld, clip, point))
        return false;
    const Vector3f position = cameraToWorld.GetPosition();
    const Vector3f zAxis = cameraToWorld.GetAxisZ();
    const float distance = -Dot(point - position, zAxis);
    // The perspective branch divides by this distance, so values near 0 are refused, and so is NaN
    // through the negated test.
    if (!(std::fabs(distance) >= 1e-6f))
        return false;
    // A bottom row of 0, 0, 0, 1 means the matrix has no perspective divide, so the lines of all
    // pixels are parallel. The comparison is exact.
    const bool orthographic = clipToWorld.Get(3, 0) == 0.0f && clipToWorld.Get(3, 1) == 0.0f && clipToWorld.Get(3, 2) == 0.0f &&
                              clipToWorld.Get(3, 3) == 1.0f;
    if (orthographic)
    {
        const Vector3f forward = -zAxis;
        // Parallel lines: slide along the view direction. A reference point at distance 9 with p.z
        // = 2 moves back by 7.
        out = point - forward * (distance - p.z);
    }
    else
        out = position + (point - position) * (p.z / distance);
    // The perspective case scales the offset from the camera position: with a reference distance
    // of 4 and p.z = 10 the offset grows 2.5 times.
    return true;
}

namespace
{
    struct EyeMatrices
    {
        Matrix4x4f cameraToWorld;
        Matrix4x4f worldToClip;
    };

    // Any eye value other than left or right selects the ordinary matrices. A stereo eye offers a
    // view matrix, so its camera-to-world matrix is obtained by inversion.
    EyeMatrices MatricesOfEye(const Camera& camera, int eye)
    {
        EyeMatrices m;
        if (eye == Camera::kLeftEye || eye == Camera::kRightEye)
        {
            InvertMatrix4x4Full(camera.GetStereoViewMatrix(eye), m.cameraToWorld);
            m.worldToClip = camera.GetStereoWorldToClipMatrix(eye);
        }
        else
        {
            m.cameraToWorld = camera.GetCameraToWorldMatrix();
            m.worldToClip = camera.GetWorldToClipMatrix();
        }
        return m;
    }

    // What unprojection needs: the eye's matrices with the world-to-clip inverted, and the viewport.
    struct UnprojectionSetup
    {
        EyeMatrices m;
        Matrix4x4f clipToWorld;
        RectInt viewport;
    };

    // Gathers everything once, so that a caller unprojecting two points, as ScreenPointToRay does,
    // inverts the matrix a single time.
    UnprojectionSetup UnprojectionOfEye(const Camera& camera, int eye)
    {
        UnprojectionSetup u;
        u.m = MatricesOfEye(camera, eye);
        InvertMatrix4x4Full(u.m.worldToClip, u.clipToWorld);
        u.viewport = camera.GetScreenViewportRect();
        return u;
    }

    Matrix4x4f ProjectionOfEye(const Camera& camera, int eye)
    {
        return eye == Camera::kLeftEye || eye == Camera::kRightEye ? camera.GetStereoProjectionMatrix(eye) : camera.GetProjectionMatrix();
    }
}

Vector3f Camera::WorldToScreenPoint(const Vector3f& p, int eye, bool* success) const
{
    const EyeMatrices m = MatricesOfEye(*this, eye);
    Vector3f out;
    const bool ok = CameraProject(p, m.cameraToWorld, m.worldToClip, GetScreenViewportRect(), out);
    if (success != nullptr)
        *success = ok;
    return out;
}

// A failed unprojection logs an error and returns the world origin, which a caller cannot tell
// from a real result.
Vector3f Camera::ScreenToWorldPoint(const Vector3f& p, int eye) const
{
    const UnprojectionSetup u = UnprojectionOfEye(*this, eye);
    const RectInt& viewport = u.viewport;
    Vector3f out;
    if (!CameraUnProject(p, u.m.cameraToWorld, u.clipToWorld, viewport, out))
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(),
                        "Screen position out of view frustum (screen pos %f, %f, %f) (Camera rect %d %d %d %d)", p.x, p.y, p.z,
                        viewport.x, viewport.y, viewport.width, viewport.height);
        return Vector3f(0.0f, 0.0f, 0.0f);
    }
    return out;
}

// Starts the ray on the near plane and aims it through a second point on the same pixel's line. If
// either point fails, the result starts at the camera position and points along world +z.
Ray Camera::ScreenPointToRay(const Vector2f& p, int eye) const
{
    const UnprojectionSetup u = UnprojectionOfEye(*this, eye);
    const EyeMatrices& m = u.m;
    const Matrix4x4f& clipToWorld = u.clipToWorld;
    const RectInt& viewport = u.viewport;
    const float zNear = GetNear();
    Vector3f p0, p1;
    bool ok = CameraUnProject(Vector3f(p.x, p.y, zNear), m.cameraToWorld, clipToWorld, viewport, p0);
    if (ok)
    {
        // All orthographic rays share the view direction, so no second point is needed.
        if (m_Orthographic)
            return Ray(p0, NormalizeSafe(-m.cameraToWorld.GetAxisZ(), Vector3f(0.0f, 0.0f, 1.0f)));
        // The second point lies 1000 units beyond the first, for example 0.3 and 1000.3; p1 - p0
        // then gives the direction of the pixel's line.
        ok = CameraUnProject(Vector3f(p.x, p.y, zNear + 1000.0f), m.cameraToWorld, clipToWorld, viewport, p1);
        if (ok)
            return Ray(p0, NormalizeSafe(p1 - p0, Vector3f(0.0f, 0.0f, 1.0f)));
    }
    // An empty or negative viewport has no screen to be outside of: silent.
    if (viewport.x > 0 || viewport.y > 0 || viewport.width > 0 || viewport.height > 0)
        LogStringFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(),
                        "Screen position out of view frustum (screen pos %f, %f) (Camera rect %d %d %d %d)", p.x, p.y, viewport.x,
                        viewport.y, viewport.width, viewport.height);
    return Ray(m.cameraToWorld.GetPosition(), Vector3f(0.0f, 0.0f, 1.0f));
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& p, int eye) const
{
    return ScreenToViewportPoint(WorldToScreenPoint(p, eye));
}

// With a pixel rectangle at x = 100 and width 400, screen x = 300 gives 0.5. The rectangle must
// have a width and a height, since both are divisors.
Vector3f Camera::ScreenToViewportPoint(const Vector3f& p) const
{
    const Rectf r = GetPixelRect();
    return Vector3f((p.x - r.x) / r.width, (p.y - r.y) / r.height, p.z);
}

Vector3f Camera::ViewportToScreenPoint(const Vector3f& p) const
{
    const Rectf r = GetPixelRect();
    return Vector3f(r.x + p.x * r.width, r.y + p.y * r.height, p.z);
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& p, int eye) const
{
    return ScreenToWorldPoint(ViewportToScreenPoint(p), eye);
}

// Uses the inverse projection alone, so the camera's position and rotation play no part. The z of
// the result is the z passed in, also when the weight is too small and x and y fall back to 0.
Vector3f Camera::ViewportToCameraPoint(const Vector3f& p, int eye) const
{
    Matrix4x4f inverse;
    InvertMatrix4x4Full(ProjectionOfEye(*this, eye), inverse);
    // A linear depth over the far distance, as the callers expect.
    const float e = (p.z - m_NearClip) / m_FarClip;
    const Vector4f h = inverse.MultiplyVector4(Vector4f(2.0f * p.x - 1.0f, 2.0f * p.y - 1.0f, 2.0f * e - 1.0f, 1.0f));
    if (std::fabs(h.w) > kWeightEpsilon)
        return Vector3f(h.x / h.w, h.y / h.w, p.z);
    return Vector3f(0.0f, 0.0f, p.z);
}

void Camera::CalculateFrustumCorners(const Rectf& viewport, float distance, int eye, Vector3f outCorners[4]) const
{
    Matrix4x4f inverse;
    InvertMatrix4x4Full(ProjectionOfEye(*this, eye), inverse);
    // The order is bottom left, top left, top right, bottom right, and callers receive the corners
    // in this order.
    const Vector2f uv[4] = {Vector2f(viewport.x, viewport.y), Vector2f(viewport.x, viewport.y + viewport.height),
                            Vector2f(viewport.x + viewport.width, viewport.y + viewport.height),
                            Vector2f(viewport.x + viewport.width, viewport.y)};
    for (int i = 0; i < 4; ++i)
    {
        Vector3f corner;
        ProjectHomogeneous(inverse, Vector3f(2.0f * uv[i].x - 1.0f, 2.0f * uv[i].y - 1.0f, kUnprojectDepth), corner);
        // Positive in front of the camera, then scaled onto the requested distance.
        corner.z = -corner.z;
        // Scaling the whole vector keeps the corner on its line: (1, 1, 2) at distance 10 becomes
        // (5, 5, 10). A corner that could not be projected is all zero and is left so, which also
        // avoids dividing by 0.
        if (corner.z != 0.0f)
            corner = corner * (distance / corner.z);
        outCorners[i] = corner;
    }
}

float Camera::GetFrustumWidthAtFar() const
{
    // An explicit projection matrix need not agree with the field of view, so its width is
    // measured between the two bottom corners unprojected at the far distance.
    if (m_projectionMatrixMode != kProjectionMatrixModeExplicit)
        return GetFrustumSize(m_FarClip).x;
    const Rectf r = GetPixelRect();
    const Vector3f a = ScreenToWorldPoint(Vector3f(r.x, r.y, m_FarClip));
    const Vector3f b = ScreenToWorldPoint(Vector3f(r.x + r.width, r.y, m_FarClip));
    return Magnitude(b - a);
}

Vector3f Camera::GetLensShiftOffset() const
{
    if (m_projectionMatrixMode != kProjectionMatrixModePhysical)
        return Vector3f(0.0f, 0.0f, 1.0f);
    // Half the view height at distance 1. For a field of view of 60 degrees t is about 0.577; with
    // aspect 2 and a shift of 0.1 on both axes the offset is about (0.231, 0.115, 1). Without the
    // physical mode the neutral (0, 0, 1) is returned.
    const float t = std::tan(m_PhysicalFieldOfView * 0.5f * (kPI / 180.0f));
    return Vector3f(m_Aspect * m_PhysicalLensShift.x * 2.0f * t, m_PhysicalLensShift.y * 2.0f * t, 1.0f);
}
