/*
 * Tests, transforms and intersects axis-aligned boxes. The corner-based transforms start from the
 * empty box and grow it by each transformed corner, while TransformBoxAffine works on centre and
 * half size directly. IntersectMinMaxBoxes relies on MinMaxBoxesOverlap to reject separated boxes
 * before it writes its result.
 */
#include "Runtime/Geometry/AABB.h"

#include "Runtime/Math/Matrix4x4.h"

#include <limits>

const AABB AABB::zero(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));

namespace
{
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
}

// The inverted infinities are the neutral start for Min and Max. Against a box with finite corners
// MinMaxBoxesOverlap gives false, because +inf exceeds every finite maximum.
const MinMaxBox kEmptyMinMaxBox(Vector3f(kInfinity, kInfinity, kInfinity), Vector3f(-kInfinity, -kInfinity, -kInfinity));
alignas(16) const uint32_t kGeometryXYZMask[4] = { 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0u };

void MinMaxBox::Init()
{
    m_Min = Vector3f(kInfinity, kInfinity, kInfinity);
    m_Max = Vector3f(-kInfinity, -kInfinity, -kInfinity);
}

MinMaxBox MinMaxBox::Empty()
{
    MinMaxBox box;
    box.Init();
    return box;
}

float SqrDistanceToAABB(const Vector3f& point, const AABB& box)
{
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        // With centre 0 and extent 2, a point at 5 is 3 beyond the face and adds 9; a point at 1
        // gives -1, which is raised to 0.
        float d = std::fabs(point[i] - box.m_Center[i]) - box.m_Extent[i];
        if (d < 0.0f)
            d = 0.0f;
        sum += d * d;
    }
    return sum;
}

void GetBoxCorners(const AABB& box, Vector3f outCorners[8])
{
    const Vector3f mn = box.GetMin();
    const Vector3f mx = box.GetMax();
    // Corner 5 (binary 101) is max x, min y, max z. Corner 2 is (min, max, min) here but (max,
    // max, min) in cube corner order, so the two orders can't be mixed.
    for (int k = 0; k < 8; ++k)
        outCorners[k] = Vector3f((k & 1) ? mx.x : mn.x, (k & 2) ? mx.y : mn.y, (k & 4) ? mx.z : mn.z);
}

void TransformBoxAffine(const AABB& box, const Matrix4x4f& matrix, AABB& out)
{
    const Vector3f center = matrix.MultiplyPoint3(box.m_Center);
    Vector3f extent;
    for (int i = 0; i < 3; ++i)
    {
        // The absolute values give the farthest reach of any corner along output axis i. A quarter
        // turn about z takes extent (1, 2, 3) to (2, 1, 3).
        extent[i] = std::fabs(matrix.Get(i, 0)) * box.m_Extent.x
            + std::fabs(matrix.Get(i, 1)) * box.m_Extent.y
            + std::fabs(matrix.Get(i, 2)) * box.m_Extent.z;
    }
    // Written last, so out may be the same object as box.
    out.m_Center = center;
    out.m_Extent = extent;
}

void TransformBoxByCorners(const AABB& box, const Matrix4x4f& matrix, AABB& out)
{
    Vector3f corners[8];
    GetBoxCorners(box, corners);
    MinMaxBox bounds = MinMaxBox::Empty();
    for (int k = 0; k < 8; ++k)
        bounds.Encapsulate(matrix.MultiplyPoint3(corners[k]));
    out.m_Center = bounds.GetCenter();
    out.m_Extent = bounds.GetExtent();
}

void TransformMinMaxBoxByCorners(const MinMaxBox& box, const Matrix4x4f& matrix, MinMaxBox& out)
{
    const Vector3f& a = box.m_Min;
    const Vector3f& b = box.m_Max;
    // Cube corner order: round the low-z face, then round the high-z face.
    const Vector3f corners[8] = {
        Vector3f(a.x, a.y, a.z), Vector3f(b.x, a.y, a.z), Vector3f(b.x, b.y, a.z), Vector3f(a.x, b.y, a.z),
        Vector3f(a.x, a.y, b.z), Vector3f(b.x, a.y, b.z), Vector3f(b.x, b.y, b.z), Vector3f(a.x, b.y, b.z),
    };
    MinMaxBox result = MinMaxBox::Empty();
    for (int k = 0; k < 8; ++k)
        result.Encapsulate(matrix.MultiplyPoint3(corners[k]));
    out = result;
}

bool IsBoxInsideBox(const AABB& a, const AABB& b)
{
    const Vector3f aMin = a.GetMin(), aMax = a.GetMax();
    const Vector3f bMin = b.GetMin(), bMax = b.GetMax();
    for (int i = 0; i < 3; ++i)
    {
        // The negated form makes a NaN on either side return false.
        if (!(aMin[i] >= bMin[i] && aMax[i] <= bMax[i]))
            return false;
    }
    return true;
}

bool BoxesOverlap(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
    {
        // Extents 1 and 1 with centres 2 apart give 2 < 2, so touching boxes fail. NaN fails too.
        if (!(std::fabs(b.m_Center[i] - a.m_Center[i]) < a.m_Extent[i] + b.m_Extent[i]))
            return false;
    }
    return true;
}

bool MinMaxBoxesOverlap(const MinMaxBox& a, const MinMaxBox& b)
{
    for (int i = 0; i < 3; ++i)
    {
        if (a.m_Min[i] > b.m_Max[i] || a.m_Max[i] < b.m_Min[i])
            return false;
    }
    return true;
}

bool IntersectMinMaxBoxes(const MinMaxBox& a, const MinMaxBox& b, MinMaxBox& out)
{
    if (!MinMaxBoxesOverlap(a, b))
        return false;
    // For [0, 1] and [1, 2] the result is the flat range [1, 1].
    out.m_Min = Max(a.m_Min, b.m_Min);
    out.m_Max = Min(a.m_Max, b.m_Max);
    return true;
}
