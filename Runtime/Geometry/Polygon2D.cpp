/*
 * Builds and edits a list of point paths, with the list's memory label as the source of the label
 * for its paths. The fillers set the list's length through SetPathCount and then write the paths
 * in place. Negative path and point counts are taken as 0. SetPath and ResizePathsWithCopies copy
 * the caller's points before they overwrite or move anything the points could belong to.
 */
#include "Runtime/Geometry/Polygon2D.h"

#include "Runtime/2D/SpriteShapes.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FloatConversion.h"

#include <cmath>

Polygon2D::Polygon2D(MemLabelId label)
    : m_Paths(label)
{
}

void Polygon2D::Clear()
{
    m_Paths.clear_dealloc();
}

void Polygon2D::SetPathCount(int count)
{
    // New elements take the list's label (dynamic_array constructs them with it).
    m_Paths.resize(count > 0 ? (size_t)count : 0);
}

void Polygon2D::ResizePathsWithCopies(int count, const TPath& path)
{
    const size_t newCount = count > 0 ? (size_t)count : 0;
    const size_t oldCount = m_Paths.size();
    // The source may be one of this polygon's paths: copy it before the list moves.
    TPath source(path, GetMemoryLabel());
    m_Paths.resize(newCount);
    // Runs only when the list grew: going from 2 to 5 paths fills indices 2, 3 and 4, while
    // shrinking leaves the surviving paths as they were.
    for (size_t i = oldCount; i < newCount; ++i)
        m_Paths[i] = source;
}

void Polygon2D::ClearPath(TPath& path)
{
    path.clear_dealloc();
}

void Polygon2D::SetPath(int index, const TPath& points)
{
    SetPath(index, points.data(), points.size());
}

void Polygon2D::SetPath(int index, const Vector2f* points, size_t count)
{
    if (index == 0 && m_Paths.empty())
        SetPathCount(1);
    if (index < 0 || (size_t)index >= m_Paths.size())
    {
        ErrorString("Failed setting path. Index is out of bounds.");
        return;
    }
    TPath& path = m_Paths[(size_t)index];
    // The points may lie in the path being replaced.
    TPath copy(GetMemoryLabel());
    copy.assign(points, points + count);
    // The old storage is released before the label changes, so the path holds no block from its
    // former label when it takes the new one.
    ClearPath(path);
    path.set_memory_label(GetMemoryLabel());
    path.swap(copy);
}

void Polygon2D::SetFromSpriteShapes(const Sprite* sprite, const Vector2f& offset, float detail, uint8_t alphaMode, float tolerance)
{
    // Clearing first means a null sprite leaves a polygon without paths, and the offset loop below
    // then has nothing to move.
    Clear();
    if (sprite != nullptr)
    {
        const SpriteShapePaths* shapes = GetSpritePhysicsShapes(*sprite);
        if (shapes == nullptr || shapes->empty())
        {
            SpriteShapePaths outline(GetMemoryLabel());
            GenerateSpriteOutline(*sprite, detail, alphaMode, outline, 0, tolerance);
            SetPathCount((int)outline.size());
            for (size_t i = 0; i < outline.size(); ++i)
                m_Paths[i] = outline[i];
        }
        else
        {
            SetPathCount((int)shapes->size());
            for (size_t i = 0; i < shapes->size(); ++i)
                m_Paths[i] = (*shapes)[i];
        }
    }

    if (offset.x != 0.0f || offset.y != 0.0f)
    {
        for (size_t p = 0; p < m_Paths.size(); ++p)
        {
            TPath& path = m_Paths[p];
            for (size_t i = 0; i < path.size(); ++i)
                path[i] += offset;
        }
    }
}

void Polygon2D::SetRegularPolygon(int count, const Vector2f& radii, const Vector2f& center)
{
    SetPathCount(1);
    TPath& path = m_Paths[0];
    const size_t pointCount = count > 0 ? (size_t)count : 0;
    path.resize_uninitialized(pointCount);
    // The single path stays, but empty; returning here also keeps a count of 0 out of the division
    // below.
    if (pointCount == 0)
        return;
    // One full turn in radians shared out over the points. With count 4 and radii (1, 1) round (0,
    // 0) the points are about (0, 1), (-1, 0), (0, -1) and (1, 0).
    const float step = 6.2831855f / (float)count;
    float angle = 0.0f;
    for (size_t k = 0; k < pointCount; ++k)
    {
        path[k] = Vector2f(center.x - radii.x * std::sin(angle), center.y + radii.y * std::cos(angle));
        angle += step;
    }
}

void Polygon2D::ReplaceNonFinitePoints()
{
    for (size_t p = 0; p < m_Paths.size(); ++p)
    {
        TPath& path = m_Paths[p];
        for (size_t i = 0; i < path.size(); ++i)
        {
            // One bad coordinate resets both, so (3, NaN) becomes (0, 0) and not (3, 0).
            if (!IsFiniteBits(path[i].x) || !IsFiniteBits(path[i].y))
                path[i] = Vector2f(0.0f, 0.0f);
        }
    }
}

size_t Polygon2D::GetTotalPointCount() const
{
    size_t total = 0;
    for (size_t p = 0; p < m_Paths.size(); ++p)
        total += m_Paths[p].size();
    return total;
}
