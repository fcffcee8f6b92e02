#pragma once

// Axis-aligned boxes in the two forms the engine uses: centre and half size (AABB) for culling
// and bounds, minimum and maximum corners (MinMaxBox) for accumulating points.

#include "Runtime/Math/Vector3.h"

class Matrix4x4f;

struct AABB
{
    Vector3f m_Center;
    Vector3f m_Extent;  // half size per axis

    AABB() = default;
    constexpr AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}

    const Vector3f& GetCenter() const { return m_Center; }
    const Vector3f& GetExtent() const { return m_Extent; }
    Vector3f GetMin() const { return m_Center - m_Extent; }
    Vector3f GetMax() const { return m_Center + m_Extent; }

    bool operator==(const AABB& other) const { return m_Center == other.m_Center && m_Extent == other.m_Extent; }
    bool operator!=(const AABB& other) const { return !(*this == other); }

    // Centre and extent 0.
    static const AABB zero;
};
static_assert(sizeof(AABB) == 24, "AABB is six raw floats");

struct MinMaxBox
{
    Vector3f m_Min;
    Vector3f m_Max;

    MinMaxBox() = default;
    constexpr MinMaxBox(const Vector3f& min, const Vector3f& max) : m_Min(min), m_Max(max) {}

    // The empty box: min (+inf, +inf, +inf), max (-inf, -inf, -inf); any point encapsulated
    // into it becomes the whole box.
    void Init();
    bool IsEmpty() const { return m_Min.x > m_Max.x || m_Min.y > m_Max.y || m_Min.z > m_Max.z; }
    void Encapsulate(const Vector3f& p)
    {
        m_Min = Min(m_Min, p);
        m_Max = Max(m_Max, p);
    }
    Vector3f GetCenter() const { return (m_Min + m_Max) * 0.5f; }
    Vector3f GetExtent() const { return (m_Max - m_Min) * 0.5f; }

    bool operator==(const MinMaxBox& other) const { return m_Min == other.m_Min && m_Max == other.m_Max; }
    bool operator!=(const MinMaxBox& other) const { return !(*this == other); }

    static MinMaxBox Empty();
};
static_assert(sizeof(MinMaxBox) == 24, "MinMaxBox is six raw floats");

inline AABB MinMaxBoxToAABB(const MinMaxBox& box) { return AABB(box.GetCenter(), box.GetExtent()); }
inline MinMaxBox AABBToMinMaxBox(const AABB& box) { return MinMaxBox(box.GetMin(), box.GetMax()); }

// Squared distance from the point to the box: per axis max(|p - centre| - extent, 0), squared
// and summed (0 inside the box and on its faces).
float SqrDistanceToAABB(const Vector3f& point, const AABB& box);

// The eight corners: corner k is at the max side in x when bit 0 of k is set, in y for bit 1,
// in z for bit 2.
void GetBoxCorners(const AABB& box, Vector3f outCorners[8]);

// Affine transform of a box: centre through the matrix (with translation), extent through the
// absolute values of the upper-left 3x3.
void TransformBoxAffine(const AABB& box, const Matrix4x4f& matrix, AABB& out);
// The box around the eight corners transformed affinely (no perspective division).
void TransformBoxByCorners(const AABB& box, const Matrix4x4f& matrix, AABB& out);
// The same in min/max form; the corners are visited in cube corner order.
void TransformMinMaxBoxByCorners(const MinMaxBox& box, const Matrix4x4f& matrix, MinMaxBox& out);

// a inside b on every axis, faces included.
bool IsBoxInsideBox(const AABB& a, const AABB& b);
// Strict: boxes that only touch do not overlap.
bool BoxesOverlap(const AABB& a, const AABB& b);
// Inclusive: boxes that touch overlap.
bool MinMaxBoxesOverlap(const MinMaxBox& a, const MinMaxBox& b);
// The common part of two overlapping boxes (inclusive rule); false and out untouched otherwise.
bool IntersectMinMaxBoxes(const MinMaxBox& a, const MinMaxBox& b, MinMaxBox& out);

// The empty min/max box and the mask that keeps x, y and z of a 4-float vector.
extern const MinMaxBox kEmptyMinMaxBox;
alignas(16) extern const uint32_t kGeometryXYZMask[4];
