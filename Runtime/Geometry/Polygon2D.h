#pragma once

// A 2D shape made of closed paths of points (the last point connects to the first). Paths need not
// be convex or non-empty, and a polygon may have no path at all. Every path the polygon creates
// carries the polygon's memory label.

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>

class Sprite;

class Polygon2D
{
public:
    typedef dynamic_array<Vector2f> TPath;
    typedef dynamic_array<TPath> TPaths;

    explicit Polygon2D(MemLabelId label = kMemPhysics2D);

    MemLabelId GetMemoryLabel() const { return m_Paths.get_memory_label(); }

    // Destroys every path and frees the path list.
    void Clear();
    // New paths are empty; removed paths are destroyed.
    void SetPathCount(int count);
    // As SetPathCount, but new paths are copies of path.
    void ResizePathsWithCopies(int count, const TPath& path);
    // Frees the path's points (size and capacity 0).
    static void ClearPath(TPath& path);
    // Index 0 on a polygon without paths creates the first path; an index out of range logs
    // "Failed setting path. Index is out of bounds." and changes nothing.
    void SetPath(int index, const TPath& points);
    void SetPath(int index, const Vector2f* points, size_t count);

    // The sprite's physics shapes, one path each, or else the sprite's traced outline; offset is
    // added to every point when it is not (0, 0).
    void SetFromSpriteShapes(const Sprite* sprite, const Vector2f& offset, float detail, uint8_t alphaMode, float tolerance);
    // One path of count points round the centre, the first straight above it, counter-clockwise.
    void SetRegularPolygon(int count, const Vector2f& radii, const Vector2f& center);
    // Points with an infinite or NaN coordinate become (0, 0).
    void ReplaceNonFinitePoints();

    int GetPathCount() const { return (int)m_Paths.size(); }
    const TPath& GetPath(int index) const { return m_Paths[index]; }
    TPath& GetPath(int index) { return m_Paths[index]; }
    const TPaths& GetPaths() const { return m_Paths; }
    // Points over all paths.
    size_t GetTotalPointCount() const;
    bool IsEmpty() const { return GetTotalPointCount() == 0; }

private:
    TPaths m_Paths;
};
