#pragma once

// The polygon collider: closed paths (optionally re-tiled for a sliced or tiled sprite) that are
// tessellated into convex polygon shapes of at most 8 vertices. Main thread, except the tiling
// generator's job, which it waits for.

#include "Modules/Physics2D/Collider2D.h"
#include "Runtime/Geometry/Polygon2D.h"
#include "Runtime/Graphics/Mesh/SpriteTilingProperty.h"

#include <cstdint>

// The tiling part of a 2D collider: whether it follows its sprite renderer and the record its
// shapes are tiled for (the renderer-facing side is ColliderTilingExtension).
class Collider2DTilingState
{
public:
    virtual ~Collider2DTilingState() {}
    virtual void OnTilingChanged() = 0;
    bool IsTilingActive() const { return m_AutoTiling && m_SpriteTilingProperty.drawMode != 0; }

    bool m_AutoTiling = false;
    SpriteTilingProperty m_SpriteTilingProperty;
};

class PolygonCollider2D : public Collider2D, public Collider2DTilingState
{
    ZOLVA_DECLARE_CLASS(PolygonCollider2D, Collider2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    PolygonCollider2D(MemLabelId label, ObjectCreationMode mode);
    ~PolygonCollider2D() override;

    static void InitializeClass();

    void CheckConsistency() override;
    void Reset() override;
    void SmartReset() override;
    int GetCompositeCapability() const override { return 2; }
    bool CreateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& matrix) override;
    // The integer paths (units of 1e-7) a composite collider would merge; false when none.
    bool GetCompositePaths(dynamic_array<dynamic_array<int64_t>>& paths, const Matrix4x4f& matrix);
    void OnTilingChanged() override;

    // An empty list changes nothing. Otherwise the path is stored (index 0 on a collider without
    // paths creates it; an index past the paths logs an error and stores nothing) and the
    // collider is rebuilt.
    void SetPath(int index, const Vector2f* points, size_t count);
    // New paths are empty, removed ones freed; then the collider is rebuilt.
    void SetPathCount(int count);
    void OnSetPolygon2D(const Polygon2D& polygon);
    // Stores a changed tiling record and, with auto tiling on, rebuilds.
    void SetSpriteTilingProperty(const SpriteTilingProperty& property);
    void SetAutoTiling(bool value) { m_AutoTiling = value; }

    const Polygon2D& GetPolygon() const { return m_Points; }

    // Tolerance of the decomposition: closer vertices are one (squared: 6.25e-6).
    static constexpr float kTolerance = 0.0025f;
    // A placed path point farther than this (squared) from the origin rejects its path.
    static constexpr float kMaxPointDistance2 = 1e12f;
    // Integer paths given to the clipping library are in units of 1e-7.
    static constexpr double kIntegerScale = 1e7;

private:
    Polygon2D m_Points;
};

// Whether the vertices give a proper convex polygon (3 to 8 points, welded at tolerance2, a
// gift-wrapped hull of 3 to 8 points with edges longer than the solver's limit and a positive
// finite area): the conditions under which the solver's polygon set-up is sound.
bool IsValidConvexPolygon2D(const Vector2f* vertices, int count, float tolerance2);

// Unites closed integer paths (non-zero fill) and cleans the result (distance 1.415). Each
// path holds x, y pairs. False when nothing remains.
bool UnitePolygonPaths2D(const dynamic_array<dynamic_array<int64_t>>& paths, dynamic_array<dynamic_array<int64_t>>& result);
