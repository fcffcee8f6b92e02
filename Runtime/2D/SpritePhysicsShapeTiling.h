#pragma once

// Reshapes a sprite's physics outline for a nine-sliced or tiled sprite drawn at another size: the
// outline is cut into the nine regions of the nine-slice grid, the cells of the new size are laid
// out, one job per cell maps its region's pieces into every tile of the cell, and a completion
// step gathers the pieces into the result (the caller unites and cleans them).

#include "Runtime/Geometry/Polygon2D.h"
#include "Runtime/Graphics/Mesh/SpriteTilingProperty.h"
#include "Runtime/Jobs/JobTypes.h"

#include <cstdint>

// One cell of the nine-slice layout at the new size.
struct TilingCell
{
    int32_t region = 0;
    Vector2f oldSize = Vector2f(0, 0);
    Vector2f newPosition = Vector2f(0, 0);  // lower-left corner
    Vector2f newSize = Vector2f(0, 0);
};

enum
{
    kTilingRegionCount = 9,
    // Tiles per axis of one cell: a tile far smaller than its cell would otherwise loop for ever.
    kMaxTilesPerAxis = 4096
};

struct TiledShapeJobData
{
    TilingCell cells[kTilingRegionCount];
    int32_t cellCount = 0;
    Polygon2D::TPaths regionInputs[kTilingRegionCount];
    Polygon2D::TPaths regionOutputs[kTilingRegionCount];
    SpriteTilingProperty property;
    Polygon2D* result = nullptr;
    float tolerance = 0.0f;
    int32_t minimumPoints = 0;
};

// Whether segment (a, b) meets the infinite line through c and d, and where.
bool IntersectSegmentWithLine(const Vector2f& a, const Vector2f& b, const Vector2f& c, const Vector2f& d, Vector2f& point);

// Cuts the outline's paths into the nine regions (points relative to each region's corner).
void PartitionOutlineIntoRegions(const SpriteTilingProperty& property, const Polygon2D& source, Polygon2D::TPaths regions[kTilingRegionCount]);
// The cells of the new size, bottom row first, left to right; returns their count (at most 9).
int ComputeTilingCells(const SpriteTilingProperty& property, TilingCell cells[kTilingRegionCount]);
// Job item: the pieces of one cell.
void TileRegionJob(void* userData, unsigned index);
// Completion: appends the cells' pieces to the result and frees the job data.
void CombineTiledRegions(void* userData);

// Fills fence; the result (paths appended) must not be read before the fence is synced.
void GenerateTiledPhysicsShape(JobFence& fence, const SpriteTilingProperty& property, int minimumPoints, const Polygon2D& source, Polygon2D& result,
                               float tolerance);
