/*
 * Computes frustum corners and bounding spheres, and clips polygons for culling bounds. The corner
 * arrays share one order, with the near rectangle in 0 to 3 and corner i + 4 at the far end of the
 * edge from corner i; the interpolation, the sphere and the face table all index by it.
 * ClipFrustumToBoxAndExtrude sends the faces through ClipPolygonByPlane one box plane at a time,
 * each plane working on the output of the one before. ClippedPolygonsNDCBox clips homogeneous
 * points instead, because it must do so before dividing by w.
 */
#include "Runtime/Geometry/BoundingUtils.h"

#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

#include <cmath>

namespace
{
    // Cube corner order of [-1, 1]^3.
    const float kCubeCorners[8][3] = {
        { -1, -1, -1 }, { 1, -1, -1 }, { 1, 1, -1 }, { -1, 1, -1 },
        { -1, -1, 1 }, { 1, -1, 1 }, { 1, 1, 1 }, { -1, 1, 1 },
    };

    // The values s0 to s5 are the minors of rows 2 and 3 for the column pairs 01, 02, 03, 12, 13
    // and 23. From them c0 to c3 are built as the 3x3 minors of rows 1 to 3 with column 0, 1, 2 or
    // 3 left out, and the signs alternate in the final sum. Swapping two columns of the input
    // flips the sign of the result, which the circumsphere formula depends on.
    double Determinant4x4(const double m[4][4])
    {
        // Laplace expansion along the first row with 2x2 minors of the lower rows.
        const double s0 = m[2][0] * m[3][1] - m[2][1] * m[3][0];
        const double s1 = m[2][0] * m[3][2] - m[2][2] * m[3][0];
        const double s2 = m[2][0] * m[3][3] - m[2][3] * m[3][0];
        const double s3 = m[2][1] * m[3][2] - m[2][2] * m[3][1];
        const double s4 = m[2][1] * m[3][3] - m[2][3] * m[3][1];
        const double s5 = m[2][2] * m[3][3] - m[2][3] * m[3][2];
        const double c0 = m[1][1] * s5 - m[1][2] * s4 + m[1][3] * s3;
        const double c1 = m[1][0] * s5 - m[1][2] * s2 + m[1][3] * s1;
        const double c2 = m[1][0] * s4 - m[1][1] * s2 + m[1][3] * s0;
        const double c3 = m[1][0] * s3 - m[1][1] * s1 + m[1][2] * s0;
        return m[0][0] * c0 - m[0][1] * c1 + m[0][2] * c2 - m[0][3] * c3;
    }

    // One Sutherland-Hodgman pass of homogeneous points against value(p) >= 0, where value is
    // w (plane 0) or z + w (plane 1). Returns the output count.
    int ClipHomogeneous(const Vector4f* in, int count, int plane, Vector4f* out)
    {
        if (count == 0)
            return 0;
        int outCount = 0;
        for (int i = 0; i < count; ++i)
        {
            const Vector4f& a = in[i];
            // The modulo joins the last point to the first, closing the polygon.
            const Vector4f& b = in[(i + 1) % count];
            const float va = plane == 0 ? a.w : a.z + a.w;
            const float vb = plane == 0 ? b.w : b.z + b.w;
            const bool aInside = va >= 0.0f;
            const bool bInside = vb >= 0.0f;
            if (aInside != bInside)
            {
                // One value is >= 0 and the other is negative, so the divisor can't be zero.
                // Values 1 and -3 give t = 0.25, a quarter of the way from a to b.
                const float t = va / (va - vb);
                out[outCount++] = Vector4f(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t);
            }
            // Only the end point is output here, since the start point was handled as the end of
            // the preceding edge. The crossing has to come first to keep the points in order round
            // the polygon.
            if (bInside)
                out[outCount++] = b;
        }
        return outCount;
    }

    // Polygons stored one after another, with their point counts.
    struct PolygonList
    {
        // No start offsets are kept: a reader finds each polygon by adding up the counts before
        // it, so points and counts must change together.
        dynamic_array<Vector3f> points;
        dynamic_array<int> counts;

        PolygonList() : points(kMemTempAlloc), counts(kMemTempAlloc) {}

        void Add(const Vector3f* p, int count)
        {
            const size_t start = points.size();
            // Growing may move the storage, so p must not point into this list's own points.
            points.resize_uninitialized(start + (size_t)count);
            for (int i = 0; i < count; ++i)
                points[start + (size_t)i] = p[i];
            counts.push_back(count);
        }
    };

    // The ray from point along dir against the box, slab by slab (z, then y, then x). Appends the
    // exit point, or else the entry point; nothing for a miss.
    void AppendExtrudedPoint(const Vector3f& point, const Vector3f& dir, const MinMaxBox& box, dynamic_array<Vector3f>& out)
    {
        // Stands for "no limit found yet" and is compared against at the end.
        const float kUnbounded = 1e30f;
        float entry = -kUnbounded;
        float exit = kUnbounded;
        for (int axis = 2; axis >= 0; --axis)
        {
            const float d = dir[axis];
            const float p = point[axis];
            // A ray nearly parallel to the slab never crosses its faces, so it either stays
            // between them or misses the box. This also avoids dividing by a value near zero.
            if (std::fabs(d) <= 1e-10f)
            {
                if (p < box.m_Min[axis] || p > box.m_Max[axis])
                    return;
                continue;
            }
            float t0 = (box.m_Min[axis] - p) / d;
            float t1 = (box.m_Max[axis] - p) / d;
            // A negative direction component meets the max face first. For slab [0, 10], p = 4 and
            // d = -1 the values are 4 and -6, which become entry -6 and exit 4.
            if (t0 > t1)
            {
                const float swap = t0;
                t0 = t1;
                t1 = swap;
            }
            if (t0 > entry)
                entry = t0;
            if (t1 < exit)
                exit = t1;
            // The ray leaves one slab before it enters another, so it misses the box.
            if (entry > exit)
                return;
        }
        // A direction near zero on all three axes leaves both limits at their start values, and
        // nothing is appended. A negative exit means the box lies behind the start; entry is then
        // negative too, so again nothing is appended.
        if (exit < kUnbounded && exit >= 0.0f)
            out.push_back(point + dir * exit);
        else if (entry > -kUnbounded && entry >= 0.0f)
            out.push_back(point + dir * entry);
    }
}

void GetCubeCornersThroughMatrix(const Matrix4x4f& matrix, Vector3f outCorners[8])
{
    for (int k = 0; k < 8; ++k)
    {
        const Vector4f v = matrix.MultiplyVector4(Vector4f(kCubeCorners[k][0], kCubeCorners[k][1], kCubeCorners[k][2], 1.0f));
        if (std::fabs(v.w) > 1e-7f)
            outCorners[k] = Vector3f(v.x / v.w, v.y / v.w, v.z / v.w);
        else
            outCorners[k] = Vector3f(0.0f, 0.0f, 0.0f);
    }
}

void LerpFrustumCorners(const Vector3f corners[8], Vector3f outCorners[8], float a, float b)
{
    for (int i = 0; i < 4; ++i)
    {
        // Both values are computed before anything is written, so outCorners may be the same array
        // as corners. An edge running from z = 0 to z = 100 with a = 0.25 and b = 0.5 gives 25 and
        // 50.
        const Vector3f nearCorner = corners[i];
        const Vector3f depth = corners[i + 4] - corners[i];
        outCorners[i] = nearCorner + depth * a;
        outCorners[i + 4] = nearCorner + depth * b;
    }
}

void GetPyramidCorners(const Matrix4x4f& matrix, float range, float ratio, Vector3f outCorners[5])
{
    // Range 10 and ratio 2 give a half size of 5, so ratio must not be 0. The axes are used
    // without normalising here, so scale in the matrix also scales the pyramid.
    const float s = range / ratio;
    const Vector3f position = matrix.GetPosition();
    const Vector3f right = matrix.GetAxisX();
    const Vector3f up = matrix.GetAxisY();
    const Vector3f baseCenter = position + matrix.GetAxisZ() * range;
    outCorners[0] = position;
    // The base corners go round the rectangle from (-right, -up), so neighbours in the array share
    // an edge.
    outCorners[1] = baseCenter + (-right - up) * s;
    outCorners[2] = baseCenter + (right - up) * s;
    outCorners[3] = baseCenter + (right + up) * s;
    outCorners[4] = baseCenter + (-right + up) * s;
}

void FrustumSliceBoundingSphere(const Vector3f corners[8], Vector3f& outCenter, float& outRadius)
{
    const Vector3f& c0 = corners[0];
    const Vector3f& c3 = corners[3];
    const Vector3f& c5 = corners[5];
    const Vector3f& c7 = corners[7];

    // The sphere on the far diagonal 5-7 when it holds 0 and 3.
    Vector3f center = (c5 + c7) * 0.5f;
    float radius = Magnitude(c5 - c7) * 0.5f;
    float radiusSqr = radius * radius;
    // Succeeds for slices that are wide for their depth. With a far half size of 4 x 3 the radius
    // is 5; a near corner at 2 x 1.5 and depth 4 away has squared distance 4 + 2.25 + 16 = 22.25,
    // within 25.
    if (SqrMagnitude(c0 - center) <= radiusSqr && SqrMagnitude(c3 - center) <= radiusSqr)
    {
        outCenter = center;
        outRadius = radius;
        return;
    }

    // The sphere on the near diagonal 0-3 when it holds 5 and 7.
    center = (c0 + c3) * 0.5f;
    radius = Magnitude(c0 - c3) * 0.5f;
    radiusSqr = radius * radius;
    if (SqrMagnitude(c5 - center) <= radiusSqr && SqrMagnitude(c7 - center) <= radiusSqr)
    {
        outCenter = center;
        outRadius = radius;
        return;
    }

    // Neither two-point sphere held the other pair, so the sphere has to pass through all four
    // points.
    const Vector3f points[4] = { c0, c3, c5, c7 };
    CircumsphereOf4Points(points, outCenter, outRadius);
}

void CircumsphereOf4Points(const Vector3f points[4], Vector3f& outCenter, float& outRadius)
{
    double a[4][4], dx[4][4], dy[4][4], dz[4][4], c[4][4];
    for (int i = 0; i < 4; ++i)
    {
        const double x = points[i].x, y = points[i].y, z = points[i].z;
        // The sphere through the points satisfies s = 2 cx x + 2 cy y + 2 cz z + k, with k =
        // radius squared minus the squared length of the centre. This is linear in the four
        // unknowns, so Cramer's rule solves it: dx, dy and dz put s in place of one coordinate
        // column of a.
        const double s = x * x + y * y + z * z;
        a[i][0] = x; a[i][1] = y; a[i][2] = z; a[i][3] = 1.0;
        dx[i][0] = s; dx[i][1] = y; dx[i][2] = z; dx[i][3] = 1.0;
        dy[i][0] = x; dy[i][1] = s; dy[i][2] = z; dy[i][3] = 1.0;
        dz[i][0] = x; dz[i][1] = y; dz[i][2] = s; dz[i][3] = 1.0;
        // Holds s in front of x, y and z, which is the matrix for k with its columns rotated by
        // one place. That rotation flips the determinant's sign, hence the subtraction in the
        // radius formula.
        c[i][0] = s; c[i][1] = x; c[i][2] = y; c[i][3] = z;
    }
    const double detA = Determinant4x4(a);
    if (detA == 0.0)
    {
        // Coplanar points: no circumsphere. A sphere that still holds all four keeps callers
        // (culling bounds) conservative instead of handing them infinities.
        const Vector3f centroid = (points[0] + points[1] + points[2] + points[3]) * 0.25f;
        float radiusSqr = 0.0f;
        for (int i = 0; i < 4; ++i)
        {
            const float d = SqrMagnitude(points[i] - centroid);
            if (d > radiusSqr)
                radiusSqr = d;
        }
        outCenter = centroid;
        outRadius = std::sqrt(radiusSqr);
        return;
    }
    // The factor 0.5 is there because the solved unknown is twice the centre coordinate.
    const double cx = Determinant4x4(dx) * 0.5 / detA;
    const double cy = Determinant4x4(dy) * 0.5 / detA;
    const double cz = Determinant4x4(dz) * 0.5 / detA;
    // For (1, 0, 0), (-1, 0, 0), (0, 1, 0) and (0, 0, 1) every s is 1. The dx, dy and dz matrices
    // then have two equal columns, so the centre is 0; the determinant of c is minus detA, so the
    // squared radius is 1.
    const double radiusSqr = cx * cx + cy * cy + cz * cz - Determinant4x4(c) / detA;
    outCenter = Vector3f((float)cx, (float)cy, (float)cz);
    // Rounding can push a tiny squared radius below 0, and the clamp keeps the square root from
    // returning NaN.
    outRadius = (float)std::sqrt(radiusSqr > 0.0 ? radiusSqr : 0.0);
}

bool ClipPolygonByPlane(const Vector3f* points, int count, const Plane& plane, Vector3f* outPoints, int& outCount,
                        Vector3f* cutPoints, int& cutCount)
{
    // Only outCount is reset. cutCount carries on from the caller's value so that the cuts of
    // several polygons collect in one array; the caller must set it before the first call.
    outCount = 0;
    if (count < 3 || count > kMaxClipPolygonPoints)
        return false;

    bool inside[kMaxClipPolygonPoints];
    // Each point is classified once, so the two edges that share it agree on its side.
    for (int i = 0; i < count; ++i)
        inside[i] = plane.GetDistanceToPoint(points[i]) >= 0.0f;

    for (int i = 0; i < count; ++i)
    {
        const int next = i + 1 < count ? i + 1 : 0;
        const bool firstInside = inside[i];
        const bool secondInside = inside[next];
        if (firstInside != secondInside)
        {
            Vector3f crossing;
            // The segment test refuses an edge whose ends differ by no more than 1e-6 in signed
            // distance. No crossing is then output, even though the ends were classified
            // differently.
            if (IntersectSegmentPlane(points[i], points[next], plane, crossing))
            {
                outPoints[outCount++] = crossing;
                if (cutPoints != nullptr)
                    cutPoints[cutCount++] = crossing;
            }
        }
        // An edge outputs at most a crossing and its end point, which is why outPoints needs 2 ×
        // count. A triangle with one point behind the plane becomes four points: two kept and two
        // crossings.
        if (secondInside)
            outPoints[outCount++] = points[next];
    }
    return outCount > 0;
}

void ClippedPolygonsNDCBox(const Vector3f* points, const uint8_t* counts, int polygonCount, const Matrix4x4f& matrix, MinMaxBox& outBox)
{
    MinMaxBox box = MinMaxBox::Empty();
    // Each stage can at most double a polygon's point count.
    Vector4f clip[kMaxClipPolygonPoints];
    Vector4f stage1[2 * kMaxClipPolygonPoints];
    Vector4f stage2[4 * kMaxClipPolygonPoints];

    const Vector3f* polygon = points;
    for (int p = 0; p < polygonCount; ++p)
    {
        // An 8-bit count can't exceed 255, the size of clip, so the copy below stays in bounds.
        const int count = counts[p];
        for (int i = 0; i < count; ++i)
            clip[i] = matrix.MultiplyVector4(Vector4f(polygon[i], 1.0f));
        polygon += count;

        // Clipping has to come before the division: a point with negative w would land on the
        // opposite side, as x = 2 with w = -1 gives -2.
        const int count1 = ClipHomogeneous(clip, count, 0, stage1);
        const int count2 = ClipHomogeneous(stage1, count1, 1, stage2);
        for (int i = 0; i < count2; ++i)
        {
            const Vector4f& v = stage2[i];
            box.Encapsulate(Vector3f(v.x / v.w, v.y / v.w, v.z / v.w));
        }
    }

    // When no point survived, the box is still empty and takes this branch as well.
    if (box.m_Min.x > 1.0f || box.m_Min.y > 1.0f || box.m_Min.z > 1.0f
        || box.m_Max.x < -1.0f || box.m_Max.y < -1.0f || box.m_Max.z < -1.0f)
        box.Init();
    // An x range of -3 to 0.5 becomes -1 to 0.5. An empty box stays empty, because its infinities
    // already lie beyond these limits.
    box.m_Min = Max(box.m_Min, Vector3f(-1.0f, -1.0f, -1.0f));
    box.m_Max = Min(box.m_Max, Vector3f(1.0f, 1.0f, 1.0f));
    outBox = box;
}

void ClipFrustumToBoxAndExtrude(const Vector3f corners[8], const Vector3f& direction, const MinMaxBox& box, dynamic_array<Vector3f>& outPoints)
{
    // Each row goes round one face in cube corner order: near, far, low x, high x, low y, high y.
    // Neighbouring entries must share an edge, or the clipper would cut across the face.
    static const int kFaces[6][4] = {
        { 0, 1, 2, 3 }, { 7, 6, 5, 4 }, { 0, 3, 7, 4 }, { 1, 5, 6, 2 }, { 4, 5, 1, 0 }, { 6, 7, 3, 2 },
    };
    // The normals point into the box, so a signed distance >= 0 means inside: the first plane
    // gives y - min y, the second max y - y.
    const Plane planes[6] = {
        Plane(0.0f, 1.0f, 0.0f, -box.m_Min.y), Plane(0.0f, -1.0f, 0.0f, box.m_Max.y),
        Plane(1.0f, 0.0f, 0.0f, -box.m_Min.x), Plane(-1.0f, 0.0f, 0.0f, box.m_Max.x),
        Plane(0.0f, 0.0f, 1.0f, -box.m_Min.z), Plane(0.0f, 0.0f, -1.0f, box.m_Max.z),
    };

    PolygonList current;
    for (int f = 0; f < 6; ++f)
    {
        const Vector3f face[4] = { corners[kFaces[f][0]], corners[kFaces[f][1]], corners[kFaces[f][2]], corners[kFaces[f][3]] };
        current.Add(face, 4);
    }

    dynamic_array<Vector3f> clipped(kMemTempAlloc);
    dynamic_array<Vector3f> cuts(kMemTempAlloc);
    for (int planeIndex = 0; planeIndex < 6; ++planeIndex)
    {
        PolygonList next;
        // The cuts belong to a single plane, so the array and its count start again together.
        cuts.resize_uninitialized(0);
        int cutCount = 0;
        // Stays valid through the inner loop because new polygons go to next, not to current.
        const Vector3f* polygon = current.points.data();
        for (size_t p = 0; p < current.counts.size(); ++p)
        {
            const int count = current.counts[p];
            clipped.resize_uninitialized(2 * (size_t)count);
            // Makes room for this polygon's crossings behind those already gathered. It must
            // happen before data() is taken below, since growing may move the storage.
            cuts.resize_uninitialized((size_t)cutCount + 2 * (size_t)count);
            int clippedCount = 0;
            if (ClipPolygonByPlane(polygon, count, planes[planeIndex], clipped.data(), clippedCount, cuts.data(), cutCount))
                next.Add(clipped.data(), clippedCount);
            polygon += count;
        }
        // The section of the frustum by this plane closes the clipped solid.
        if (planeIndex < 5 && cutCount > 0)
            next.Add(cuts.data(), cutCount);
        // The clipped set becomes the input of the next plane, and the old one goes away with
        // next.
        current.points.swap(next.points);
        current.counts.swap(next.counts);
    }

    // The frustum and the box have no common part on any face, and outPoints is left as it was.
    if (current.points.empty())
        return;
    const Vector3f extrusion = -direction;
    // Each point adds itself and at most one extruded point. Existing contents are kept, and a
    // corner shared by several faces is added once for each of them.
    outPoints.reserve(outPoints.size() + 2 * current.points.size());
    for (size_t i = 0; i < current.points.size(); ++i)
    {
        const Vector3f point = current.points[i];
        outPoints.push_back(point);
        AppendExtrudedPoint(point, extrusion, box, outPoints);
    }
}
