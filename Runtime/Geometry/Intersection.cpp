/*
 * Tests boxes, spheres, rays and segments against planes, boxes and triangles. Plane tests treat a
 * negative signed distance as outside and reject a volume when it lies wholly behind one plane.
 * The grouped tests need planes packed by PlanesToGroupsOfFour and take its padded plane count,
 * whereas PrepareOptimizedPlanes returns a number of groups, a quarter of that.
 */
#include "Runtime/Geometry/Intersection.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
    // The whole box is behind the plane.
    inline bool BoxOutsidePlane(const AABB& box, const Plane& plane)
    {
        // The last term is the box's reach along the normal. For normal (0, 1, 0), distance 0 and
        // centre y = -3, extent 2 gives -1 and is outside, while extent 3 gives 0 and is not.
        return Dot(plane.normal, box.m_Center) + plane.distance + Dot(Abs(plane.normal), box.m_Extent) < 0.0f;
    }

    inline float Cross2D(const Vector2f& a, const Vector2f& b)
    {
        return a.x * b.y - a.y * b.x;
    }
}

bool SphereIntersectsBox(const AABB& box, const Sphere& sphere)
{
    // The comparison is strict, so a sphere that just touches the box fails, and so does one of
    // radius 0 inside it.
    return SqrDistanceToAABB(sphere.m_Center, box) < sphere.m_Radius * sphere.m_Radius;
}

bool SphereIntersectsTransformedBox(const AABB& localBox, const Matrix4x4f& matrix, int transformFlags, const Sphere& sphere)
{
    const float radius = sphere.m_Radius;
    // Without non-uniform scale the sphere stays a sphere in the box's space, so it is moved
    // there. The flags must describe the matrix correctly, as this path doesn't check them.
    if ((transformFlags & kTransformNonUniformScale) == 0)
    {
        float s = 1.0f;
        if (transformFlags & kTransformUniformScale)
            s = 1.0f / Magnitude(matrix.GetAxisX());
        const Vector3f offset = sphere.m_Center - matrix.GetPosition();
        const float s2 = s * s;
        // The columns are perpendicular and of equal length, so the inverse is the transpose
        // divided by the squared length. With scale 2, s2 is 0.25: an offset of 4 along x gives 2
        // × 4 × 0.25 = 2 local units.
        const Vector3f localCenter(s2 * Dot(matrix.GetAxisX(), offset), s2 * Dot(matrix.GetAxisY(), offset), s2 * Dot(matrix.GetAxisZ(), offset));
        const float localRadius = s * radius;
        return SqrDistanceToAABB(localCenter, localBox) < localRadius * localRadius;
    }

    const Vector3f d = sphere.m_Center - matrix.MultiplyPoint3(localBox.m_Center);
    const float radiusSqr = radius * radius;
    // The box's centre is inside the sphere, so no axis needs testing.
    if (SqrMagnitude(d) < radiusSqr)
        return true;

    Vector3f columns[3] = { matrix.GetAxisX(), matrix.GetAxisY(), matrix.GetAxisZ() };
    Vector3f axes[3];
    float lengths[3];
    for (int i = 0; i < 3; ++i)
    {
        lengths[i] = Magnitude(columns[i]);
        // A zero-length column stays zero instead of being divided. Its dot products are 0, so in
        // the perpendicular case it adds no gap.
        axes[i] = lengths[i] > 0.0f ? columns[i] / lengths[i] : columns[i];
    }

    const float kOrthogonalEpsilon = 1e-4f;
    // The axes have unit length, so the limit bounds the cosine of the angle between them,
    // whatever the scale.
    const bool orthogonal = std::fabs(Dot(axes[0], axes[1])) <= kOrthogonalEpsilon
        && std::fabs(Dot(axes[0], axes[2])) <= kOrthogonalEpsilon
        && std::fabs(Dot(axes[1], axes[2])) <= kOrthogonalEpsilon;
    if (orthogonal)
    {
        Vector3f gap;
        for (int i = 0; i < 3; ++i)
        {
            // The column length turns the local half size into world units, matching the sphere.
            float g = std::fabs(Dot(d, axes[i])) - lengths[i] * localBox.m_Extent[i];
            gap[i] = g > 0.0f ? g : 0.0f;
        }
        // Perpendicular gaps add up by Pythagoras: 3 and 4 give 25, which is compared with the
        // squared radius.
        return Dot(gap, gap) < radiusSqr;
    }

    // Skewed axes: the faces' normals are the rows of the inverse of the axis matrix.
    Matrix3x3f axisMatrix;
    for (int i = 0; i < 3; ++i)
        axisMatrix.SetColumn(i, axes[i]);
    axisMatrix.Invert();
    // Brings the rows of the inverse into columns, so that GetColumn returns the normals.
    axisMatrix.Transpose();
    float maxGap = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        Vector3f normal = axisMatrix.GetColumn(i);
        const float length = Magnitude(normal);
        normal = length < 1e-5f ? Vector3f(0.0f, 0.0f, 0.0f) : normal / length;
        // Normal i is perpendicular to the other two axes, so only column i contributes to the
        // box's half thickness along it.
        float g = std::fabs(Dot(d, normal)) - std::fabs(localBox.m_Extent[i] * Dot(columns[i], normal));
        if (g < 0.0f)
            g = 0.0f;
        if (i == 0 || g > maxGap)
            maxGap = g;
    }
    // Skewed normals aren't perpendicular, so their gaps can't be summed as squares. The largest
    // gap is never more than the true distance, so the test leans towards true near edges and
    // corners.
    return maxGap < radius;
}

bool BoxInsidePlanes(const AABB& box, const Plane* planes, int count)
{
    // True means that no single plane excludes the box; one lying past a corner of the volume can
    // still pass.
    for (int i = 0; i < count; ++i)
    {
        if (BoxOutsidePlane(box, planes[i]))
            return false;
    }
    return true;
}

bool BoxInsidePlanesMasked(const AABB& box, const Plane* planes, uint32_t mask)
{
    // Bit i selects planes[i], so mask 5 tests planes 0 and 2. The loop ends once no set bits
    // remain, and planes must reach up to the highest set bit.
    for (int i = 0; mask != 0; ++i, mask >>= 1)
    {
        if ((mask & 1u) && BoxOutsidePlane(box, planes[i]))
            return false;
    }
    return true;
}

int PlanesToGroupsOfFour(const Plane* planes, int count, PlaneGroup* outGroups)
{
    if (count <= 0)
        return 0;
    const int groupCount = (count + 3) / 4;
    for (int g = 0; g < groupCount; ++g)
    {
        PlaneGroup& group = outGroups[g];
        for (int lane = 0; lane < 4; ++lane)
        {
            int index = g * 4 + lane;
            // Repeating the last plane fills the spare lanes without changing any result. Six
            // planes make two groups, with plane 5 also in lanes 6 and 7, and the return value is
            // 8.
            if (index >= count)
                index = count - 1;
            group.nx[lane] = planes[index].normal.x;
            group.ny[lane] = planes[index].normal.y;
            group.nz[lane] = planes[index].normal.z;
            group.d[lane] = planes[index].distance;
        }
    }
    return groupCount * 4;
}

bool BoxInsidePlaneGroups(const AABB& box, const PlaneGroup* groups, int count)
{
    const Vector3f c = box.m_Center;
    const Vector3f e = box.m_Extent;
    // Expects the padded count: 8 visits two groups, but an unpadded 6 would visit one.
    for (int g = 0; g < count / 4; ++g)
    {
        const PlaneGroup& group = groups[g];
        float value[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            value[lane] = group.nx[lane] * c.x + group.ny[lane] * c.y + group.nz[lane] * c.z + group.d[lane]
                + (std::fabs(group.nx[lane]) * e.x + std::fabs(group.ny[lane]) * e.y + std::fabs(group.nz[lane]) * e.z);
        }
        if (value[0] < 0.0f || value[1] < 0.0f || value[2] < 0.0f || value[3] < 0.0f)
            return false;
    }
    return true;
}

bool SphereInsidePlaneGroups(const Sphere& sphere, const PlaneGroup* groups, int count)
{
    const Vector3f c = sphere.m_Center;
    const float negativeRadius = -sphere.m_Radius;
    for (int g = 0; g < count / 4; ++g)
    {
        const PlaneGroup& group = groups[g];
        float value[4];
        for (int lane = 0; lane < 4; ++lane)
            value[lane] = group.nx[lane] * c.x + group.ny[lane] * c.y + group.nz[lane] * c.z + group.d[lane];
        // A centre exactly one radius behind a plane still passes.
        if (value[0] < negativeRadius || value[1] < negativeRadius || value[2] < negativeRadius || value[3] < negativeRadius)
            return false;
    }
    return true;
}

int PrepareOptimizedPlanes(const Plane* planes, int count, PlaneGroup* out, int capacity)
{
    // Nine planes need three groups, so a capacity of 2 returns 0 and writes nothing.
    if (count <= 0 || (count + 3) / 4 > capacity)
        return 0;
    return PlanesToGroupsOfFour(planes, count, out) / 4;
}

bool IntersectAABBPlane(const AABB& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const Plane& p = planes[i];
        // Written as "not inside" so that a NaN anywhere rejects the box.
        if (!(Dot(p.normal, box.m_Center) + p.distance + Dot(Abs(p.normal), box.m_Extent) >= 0.0f))
            return false;
    }
    return true;
}

bool IntersectAABBSphere(const AABB& box, const Vector3f& center, float radius)
{
    return SqrDistanceToAABB(center, box) < radius * radius;
}

float DistanceOutsidePlanes(const Vector3f& point, const Plane* planes, int count)
{
    bool behindAny = false;
    float nearest = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const float distance = planes[i].GetDistanceToPoint(point);
        // Keeps the negative distance closest to zero: -5, -2 and 3 give a result of 2.
        if (distance < 0.0f && (!behindAny || distance > nearest))
        {
            nearest = distance;
            behindAny = true;
        }
    }
    return behindAny ? -nearest : 0.0f;
}

bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& outT)
{
    const float denominator = Dot(ray.m_Direction, plane.normal);
    if (std::fabs(denominator) <= 1e-6f)
        return false;
    // Measured in multiples of the direction's length. It is written even when the plane is behind
    // the origin and the result is false, but not for a parallel ray.
    outT = (-Dot(plane.normal, ray.m_Origin) - plane.distance) / denominator;
    return outT > 0.0f;
}

bool RayHitsPlaneFromFront(const Ray& ray, const Plane& plane, float& outT)
{
    const float denominator = Dot(ray.m_Direction, plane.normal);
    // A positive value means the ray runs along the normal and would meet the plane from behind.
    if (std::fabs(denominator) <= 1e-6f || denominator > 0.0f)
        return false;
    outT = (-Dot(plane.normal, ray.m_Origin) - plane.distance) / denominator;
    return outT > 0.0f;
}

float RayNearestPlaneHit(const Ray& ray, const Plane* planes, int count, int& outIndex)
{
    outIndex = -1;
    float nearest = -1.0f;
    for (int i = 0; i < count; ++i)
    {
        float t;
        // The index marks whether a hit exists yet, as nearest starts at -1. Equal distances keep
        // the lower index.
        if (RayHitsPlaneFromFront(ray, planes[i], t) && (outIndex < 0 || t < nearest))
        {
            nearest = t;
            outIndex = i;
        }
    }
    return nearest;
}

bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f& outPoint)
{
    const Vector3f ab = b - a;
    // Equals the change in signed distance from a to b, so a very short segment can be refused
    // like a parallel one.
    const float denominator = Dot(ab, plane.normal);
    if (std::fabs(denominator) <= 1e-6f)
        return false;
    const float t = (-Dot(plane.normal, a) - plane.distance) / denominator;
    // Both ends count as hits, and a NaN is rejected.
    if (!(t >= 0.0f && t <= 1.0f))
        return false;
    outPoint = a + ab * t;
    return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& outT)
{
    const Vector3f e1 = b - a;
    const Vector3f e2 = c - a;
    // This is the Möller-Trumbore method: u and w are the weights of b and c at the hit, and a has
    // the rest. The absolute value of det is tested, so triangles are hit from both sides.
    const Vector3f p = Cross(ray.m_Direction, e2);
    const float det = Dot(e1, p);
    if (std::fabs(det) < 1e-6f)
        return false;
    const Vector3f s = ray.m_Origin - a;
    const float u = Dot(s, p) / det;
    if (!(u >= 0.0f && u <= 1.0f))
        return false;
    const Vector3f q = Cross(s, e1);
    const float w = Dot(ray.m_Direction, q) / det;
    if (!(w >= 0.0f && u + w <= 1.0f))
        return false;
    const float t = Dot(e2, q) / det;
    // An origin on the triangle counts as a hit at t = 0, unlike in IntersectRayPlane.
    if (!(t >= 0.0f))
        return false;
    outT = t;
    return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    float t;
    return IntersectRayTriangle(ray, a, b, c, t);
}

bool IntersectSegmentLine2D(const Vector2f& p1, const Vector2f& p2, const Vector2f& p3, const Vector2f& p4, Vector2f& outPoint)
{
    const Vector2f segment = p2 - p1;
    const Vector2f line = p4 - p3;
    const float denominator = Cross2D(segment, line);
    if (std::fabs(denominator) <= 1e-6f)
        return false;
    // Only the position on p1-p2 is limited; p3-p4 is endless. From (0, 0) to (4, 0) against the
    // line through (1, -1) and (1, 1), this is 2 / 8 = 0.25, giving the point (1, 0).
    const float t = Cross2D(p3 - p1, line) / denominator;
    // The small margin accepts crossings that rounding puts just past an end, so outPoint can lie
    // slightly outside the segment.
    if (!(t >= -1e-5f && t <= 1.00001f))
        return false;
    outPoint = p1 + segment * t;
    return true;
}
