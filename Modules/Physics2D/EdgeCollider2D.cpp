/*
 * Makes a collider from an open line of points, given to the solver as one chain shape. The points
 * come from loading, the reset defaults, a renderer's bounds or SetPoints, and non-finite ones are
 * replaced by the origin. SetPoints and SetEdgeRadius end in the base class's Recreate, which
 * leads to CreateShapes. There the points are offset, placed by the matrix and thinned of near
 * duplicates, and fewer than two left means no shape.
 */
#include "Modules/Physics2D/EdgeCollider2D.h"

#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/Solver/b2ChainShape.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Polygon2D.h"
#include "Runtime/Geometry/RendererBounds.h"
#include "Runtime/Graphics/Mesh/SerializedVectorRecords.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <cmath>
#include <new>

ZOLVA_IMPLEMENT_CLASS(EdgeCollider2D, 68, kClassSealed)
IMPLEMENT_OBJECT_SERIALIZE(EdgeCollider2D)
INSTANTIATE_TEMPLATE_TRANSFER(EdgeCollider2D)

namespace
{
inline bool EdgePointIsFinite(const Vector2f& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Placed points of a short line stay on the stack; longer lines use the temporary allocator.
const size_t kEdgeStackScratchBytes = 1999;
// With 8 bytes for each b2Vec2 this is 1988 / 8, rounded down to 248: a line of 248 points stays
// on the stack and one of 249 does not.
const size_t kEdgeStackScratchPoints = (kEdgeStackScratchBytes - 11) / sizeof(b2Vec2);
}

EdgeCollider2D::EdgeCollider2D(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_EdgeRadius(0.0f), m_Points(kMemPhysics2D)
{
}

EdgeCollider2D::~EdgeCollider2D()
{
    m_Points.clear_dealloc();
}

template<class TransferFunction>
void EdgeCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_EdgeRadius);
    dynamic_array<SerializedVector2f> points(kMemTempAlloc);
    if (!transfer.IsReading())
    {
        points.reserve(m_Points.size());
        for (const Vector2f& p : m_Points)
            points.push_back(SerializedVector2f(p));
    }
    transfer.Transfer(points, "m_Points");
    // When converting from another layout, the points are replaced only if the field was really
    // read; otherwise the empty temporary would wipe them.
    if (transfer.IsReading() && (!transfer.IsConvertingTypeTree() || transfer.DidReadLastProperty()))
    {
        m_Points.clear();
        m_Points.reserve(points.size());
        for (const SerializedVector2f& p : points)
            m_Points.push_back(p.Get());
    }
}

void EdgeCollider2D::SetDefaultPoints()
{
    m_Points.clear();
    m_Points.push_back(Vector2f(-0.5f, 0.0f));
    m_Points.push_back(Vector2f(0.5f, 0.0f));
}

void EdgeCollider2D::Reset()
{
    Super::Reset();
    m_EdgeRadius = 0.0f;
    SetDefaultPoints();
}

void EdgeCollider2D::SmartReset()
{
    Super::SmartReset();
    if (m_GameObject == nullptr)
        return;
    AABB bounds;
    if (!GetRendererLocalBox(*m_GameObject, bounds))
        return;
    const Vector3f centre = bounds.GetCenter();
    const Vector3f extent = bounds.GetExtent();
    if (extent.x == 0.0f && extent.y == 0.0f && extent.z == 0.0f)
        return;
    if (extent.x < kWeldDistance2)
    {
        SetDefaultPoints();
        return;
    }
    // A flat line through the box's centre: a centre x of 2 with an extent of 1.5 runs from 0.5 to
    // 3.5.
    const Vector2f line[2] = {Vector2f(centre.x - extent.x, centre.y), Vector2f(centre.x + extent.x, centre.y)};
    SetPoints(line, 2);
}

void EdgeCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    // An infinite radius becomes 0 and not the maximum, because it is caught by the first test.
    if (!std::isfinite(m_EdgeRadius) || m_EdgeRadius < 0.0f)
        m_EdgeRadius = 0.0f;
    else if (m_EdgeRadius > kMaxEdgeRadius)
        m_EdgeRadius = kMaxEdgeRadius;
    // Bad points are replaced and not removed, so the count and the indices stay the same.
    for (Vector2f& p : m_Points)
        if (!EdgePointIsFinite(p))
            p = Vector2f(0.0f, 0.0f);
}

void EdgeCollider2D::SetEdgeRadius(float radius)
{
    m_EdgeRadius = radius;
    // Limits the raw value just stored, before Recreate builds it into the chain.
    CheckConsistency();
    Recreate(nullptr);
}

bool EdgeCollider2D::SetPoints(const Vector2f* points, size_t count)
{
    if (points == nullptr || count < 2)
        return false;
    // The old points go before the new ones are read, so the input must not point into this list.
    // Refused input has already returned and changes nothing.
    m_Points.clear();
    m_Points.reserve(count);
    for (size_t i = 0; i < count; ++i)
        m_Points.push_back(EdgePointIsFinite(points[i]) ? points[i] : Vector2f(0.0f, 0.0f));
    Recreate(nullptr);
    return true;
}

void EdgeCollider2D::OnSetPolygon2D(const Polygon2D& polygon)
{
    if (polygon.GetPathCount() == 0)
        return;
    // Only the first path is used; SetPoints refuses it if it has fewer than two points.
    const Polygon2D::TPath& path = polygon.GetPath(0);
    SetPoints(path.data(), path.size());
}

bool EdgeCollider2D::CreateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& matrix)
{
    if (m_GameObject == nullptr || !m_GameObject->IsActive())
        return false;
    const size_t count = m_Points.size();
    if (count < 2)
    {
        m_ShapeCreationState = kNoShape;
        return false;
    }
    b2World* world = GetPhysicsManager2D().GetWorld();
    if (world == nullptr)
        return false;

    b2Vec2 stackScratch[kEdgeStackScratchPoints];
    dynamic_array<b2Vec2> heapScratch(kMemTempAlloc);
    b2Vec2* placed = stackScratch;
    if (count > kEdgeStackScratchPoints)
    {
        heapScratch.resize_uninitialized(count);
        placed = heapScratch.data();
    }

    size_t kept = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const float a = m_Points[i].x + m_Offset.x, b = m_Points[i].y + m_Offset.y;
        // The points lie at z = 0, so the matrix's third column plays no part.
        const b2Vec2 p(matrix.Get(0, 0) * a + matrix.Get(0, 1) * b + matrix.Get(0, 3), matrix.Get(1, 0) * a + matrix.Get(1, 1) * b + matrix.Get(1, 3));
        if (!p.IsValid())
        {
            // One invalid point gives up the whole line instead of joining its neighbours across
            // the gap.
            m_ShapeCreationState = kNoShape;
            return false;
        }
        // The distance is measured from the last kept point and not from the previous input, so a
        // run of tiny steps still yields a point once it has gone far enough.
        if (kept == 0 || b2DistanceSquared(p, placed[kept - 1]) > kWeldDistance2)
            placed[kept++] = p;
    }
    // The welding above leaves no close neighbours; a collapsed line has fewer than 2 points left.
    if (kept < 2)
    {
        m_ShapeCreationState = kNoShape;
        return false;
    }
    // Create frees the shape by its type's size, so it must come from this allocator with exactly
    // this size.
    void* memory = world->m_blockAllocator.Allocate((int32)sizeof(b2ChainShape));
    b2ChainShape* chain = new (memory) b2ChainShape();
    chain->m_radius = m_EdgeRadius + b2_defaultContactOffset;
    chain->CreateChain(placed, (int32)kept);
    shapes.push_back(chain);
    return true;
}
