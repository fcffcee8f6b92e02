/*
 * Implements a chain that owns a heap copy of its vertices and presents each neighbouring pair as
 * one child segment. CreateChain fills the array, and GetChildEdge turns a child index into an
 * edge whose ghost vertices come from the neighbours inside the chain, or from m_prevVertex and
 * m_nextVertex at its two ends. Ray casts and bounds work on one child, while the point test walks
 * all of them.
 */
#include "Modules/Physics2D/Solver/b2ChainShape.h"

#include "Modules/Physics2D/Solver/b2EdgeShape.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstring>
#include <new>

static_assert(sizeof(b2ChainShape) == 48, "the fixture frees chains as 48-byte blocks");

b2ChainShape::b2ChainShape()
{
    m_type = e_chain;
    m_radius = b2_polygonRadius;
    m_vertices = nullptr;
    m_count = 0;
    m_prevVertex.SetZero();
    m_nextVertex.SetZero();
    m_hasPrevVertex = false;
    m_hasNextVertex = false;
}

b2ChainShape::~b2ChainShape()
{
    if (m_vertices)
        b2Free(m_vertices);
    m_vertices = nullptr;
    m_count = 0;
}

void b2ChainShape::CreateChain(const b2Vec2* vertices, int32 count)
{
    if (vertices == nullptr || count < 2)
    {
        ErrorString("b2ChainShape::CreateChain needs at least 2 vertices; the chain is left empty");
        return;
    }
    if (m_vertices)
        b2Free(m_vertices);
    m_count = count;
    m_vertices = (b2Vec2*)b2Alloc(count * (int32)sizeof(b2Vec2));
    std::memcpy(m_vertices, vertices, count * sizeof(b2Vec2));
    // The ghosts belonged to the ends of the old line, so they are dropped; callers have to set
    // new ones after this call.
    m_prevVertex.SetZero();
    m_nextVertex.SetZero();
    m_hasPrevVertex = false;
    m_hasNextVertex = false;
}

b2Shape* b2ChainShape::Clone(b2BlockAllocator* allocator) const
{
    void* mem = allocator->Allocate(sizeof(b2ChainShape));
    b2ChainShape* clone = new (mem) b2ChainShape;
    clone->m_radius = m_radius;
    // An empty chain skips CreateChain, which would log an error for it. The ghosts are copied
    // afterwards because CreateChain clears them.
    if (m_count >= 2)
        clone->CreateChain(m_vertices, m_count);
    clone->m_prevVertex = m_prevVertex;
    clone->m_nextVertex = m_nextVertex;
    clone->m_hasPrevVertex = m_hasPrevVertex;
    clone->m_hasNextVertex = m_hasNextVertex;
    return clone;
}

void b2ChainShape::GetChildEdge(b2EdgeShape* edge, int32 index) const
{
    edge->m_type = e_edge;
    edge->m_radius = m_radius;
    // A bad index writes only the type and radius; the edge keeps the vertices it came with.
    if (index < 0 || index + 1 >= m_count)
        return;
    edge->m_vertex1 = m_vertices[index];
    edge->m_vertex2 = m_vertices[index + 1];
    if (index > 0)
    {
        edge->m_vertex0 = m_vertices[index - 1];
        edge->m_hasVertex0 = true;
    }
    else
    {
        edge->m_vertex0 = m_prevVertex;
        edge->m_hasVertex0 = m_hasPrevVertex;
    }
    // With 4 vertices the children are 0 to 2: child 1 gets vertices 0 and 3 as ghosts, while
    // child 2 has no vertex 4 and takes m_nextVertex.
    if (index < m_count - 2)
    {
        edge->m_vertex3 = m_vertices[index + 2];
        edge->m_hasVertex3 = true;
    }
    else
    {
        edge->m_vertex3 = m_nextVertex;
        edge->m_hasVertex3 = m_hasNextVertex;
    }
}

bool b2ChainShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    b2Vec2 local = b2MulT(xf, p);
    // Only the radius beyond the default skin counts, so at b2_polygonRadius this is 0 and a point
    // has to lie on the line itself.
    float radius = b2Max(0.0f, m_radius - b2_polygonRadius);
    for (int32 i = 0; i + 1 < m_count; ++i)
        if (b2CapsuleContainsPoint(m_vertices[i], m_vertices[i + 1], radius, local))
            return true;
    return false;
}

bool b2ChainShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32 childIndex) const
{
    if (childIndex < 0 || childIndex >= GetChildCount())
        return false;
    b2EdgeShape edge;
    edge.m_radius = m_radius;
    int32 i2 = childIndex + 1 == m_count ? 0 : childIndex + 1;
    edge.m_vertex1 = m_vertices[childIndex];
    edge.m_vertex2 = m_vertices[i2];
    return edge.RayCast(output, input, xf, 0);
}

void b2ChainShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32 childIndex, bool includeEdgeRadius) const
{
    if (childIndex < 0 || childIndex >= GetChildCount())
    {
        // A bad index still gives a valid box, shrunk to the transform's origin.
        aabb->lowerBound = xf.p;
        aabb->upperBound = xf.p;
        return;
    }
    int32 i2 = childIndex + 1 == m_count ? 0 : childIndex + 1;
    b2CapsuleAABB(aabb, b2Mul(xf, m_vertices[childIndex]), b2Mul(xf, m_vertices[i2]), includeEdgeRadius ? GetEdgeRadius() : 0.0f);
}

void b2ChainShape::ComputeMass(b2MassData* massData, float) const
{
    massData->mass = 0.0f;
    massData->center.SetZero();
    massData->I = 0.0f;
    massData->area = 0.0f;
}
