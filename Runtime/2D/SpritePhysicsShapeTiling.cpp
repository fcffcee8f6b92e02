/*
 * Turns a sprite outline into collider pieces for a new sprite size, in stages that share one
 * heap-allocated job block. The calling thread cuts the source paths into nine lists, with
 * coordinates relative to each region's lower-left corner, and lays out the cells; both must be
 * done before the jobs are scheduled. A job reads its region's list and writes the output list of
 * the same region, and since no two cells share a region the jobs need no lock. The completion
 * step runs last, hands the pieces over and destroys the block.
 */
#include "Runtime/2D/SpritePhysicsShapeTiling.h"

#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace
{
    const float kTilingInfinity = std::numeric_limits<float>::infinity();

    // Cut lines of the old sprite relative to its pivot, with the border read as left, bottom,
    // right, top. For size 10 by 10, pivot 0.5 and borders of 2, x0 is -5, leftX is -3 and rightX
    // is 3. Regions are numbered 0 to 8, row by row from the bottom left.
    struct TilingGrid
    {
        float x0, y0, leftX, rightX, bottomY, topY;

        explicit TilingGrid(const SpriteTilingProperty& p)
        {
            x0 = -p.oldSize.x * p.pivot.x;
            y0 = -p.oldSize.y * p.pivot.y;
            leftX = x0 + p.border.x;
            rightX = x0 + p.oldSize.x - p.border.z;
            bottomY = y0 + p.border.y;
            topY = y0 + p.oldSize.y - p.border.w;
        }

        // Ties go up and right.
        int RegionOf(const Vector2f& p) const
        {
            // The higher line is tested first, so where large borders put topY below bottomY, a
            // point at or above topY still counts as row 2. Columns work alike.
            const int row = p.y >= topY ? 2 : p.y >= bottomY ? 1 : 0;
            const int column = p.x >= rightX ? 2 : p.x >= leftX ? 1 : 0;
            return row * 3 + column;
        }

        Vector2f Corner(int region) const
        {
            const float xs[3] = { x0, leftX, rightX };
            const float ys[3] = { y0, bottomY, topY };
            return Vector2f(xs[region % 3], ys[region / 3]);
        }

        // Moves p to the nearest point of the region. Outer sides are unbounded, so outline that
        // overhangs the sprite keeps its distance: with leftX at -3, an x of -8 stays -8 in column
        // 0 but becomes -3 in column 1.
        Vector2f Clamp(int region, const Vector2f& p) const
        {
            const float xMin[3] = { -kTilingInfinity, leftX, rightX }, xMax[3] = { leftX, rightX, kTilingInfinity };
            const float yMin[3] = { -kTilingInfinity, bottomY, topY }, yMax[3] = { bottomY, topY, kTilingInfinity };
            const int c = region % 3, r = region / 3;
            return Vector2f(std::min(std::max(p.x, xMin[c]), xMax[c]), std::min(std::max(p.y, yMin[r]), yMax[r]));
        }
    };

    float TilingDistance(const Vector2f& a, const Vector2f& b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)); }

    // Appends to path index of a region's list (grown with empty paths), skipping a point within
    // 1e-5 of the path's last or first point.
    void TilingAppendPoint(Polygon2D::TPaths& paths, size_t index, const Vector2f& point)
    {
        // The index has to stay that of the source path, or pieces of two source paths would join
        // into one. Readers must therefore expect empty paths.
        while (paths.size() < index + 1)
            paths.emplace_back();
        Polygon2D::TPath& path = paths[index];
        if (!path.empty() && (TilingDistance(point, path.back()) <= 1e-5f || TilingDistance(point, path.front()) <= 1e-5f))
            return;
        path.push_back(point);
    }

    bool TilingNear(const Polygon2D::TPath& path, const Vector2f& p, float tolerance)
    {
        for (const Vector2f& q : path)
            if (TilingDistance(p, q) <= tolerance)
                return true;
        return false;
    }

    void SortByDistance(dynamic_array<Vector2f>& points, const Vector2f& from)
    {
        // Being stable, the sort leaves points at equal distance in the order they were added.
        std::stable_sort(points.begin(), points.end(), [&](const Vector2f& a, const Vector2f& b) { return TilingDistance(a, from) < TilingDistance(b, from); });
    }

    // Tile counts of an axis, capped so that a tiny tile cannot make the walk run for ever.
    float CapTileCount(float count)
    {
        // NaN alone differs from itself; it becomes zero tiles, so the tile loops never start.
        // Infinity passes this test and is capped below.
        if (!(count == count))
            return 0.0f;
        if (count > (float)kMaxTilesPerAxis)
        {
            WarningString("Sprite tiling needs too many tiles for a collider outline; the tile count is capped");
            return (float)kMaxTilesPerAxis;
        }
        return count;
    }

    // Maps one path into the tile at colOffset, rowOffset and appends at most one path to outputs.
    // fx and fy are the kept fractions of the tile: at 1 points are only scaled and moved, below 1
    // the path is clipped at the right and top cuts. The input must not be empty, because the walk
    // starts from its last point to close the loop.
    void TileOnePath(const TiledShapeJobData& data, const TilingCell& cell, const Polygon2D::TPath& input, const Vector2f& tile, const Vector2f& scale,
                     const Vector2f& shrink, float colOffset, float rowOffset, float fx, float fy, Polygon2D::TPaths& outputs)
    {
        const int s = cell.region;
        // A side is open when it faces the outside of the sprite, where outline may overhang; a
        // closed side borders on another region. Region 2 is open to the right and at the bottom.
        const bool leftOpen = s % 3 == 0, rightOpen = s % 3 == 2, bottomOpen = s / 3 == 0, topOpen = s / 3 == 2;
        const float ow = cell.oldSize.x, oh = cell.oldSize.y;
        const float qx = cell.newPosition.x, qy = cell.newPosition.y;
        const float tolerance = data.tolerance;
        const bool partial = fx < 1.0f || fy < 1.0f;
        Polygon2D::TPath out(kMemSprites);
        Vector2f prev = input.back();
        for (const Vector2f& p : input)
        {
            if (!partial)
            {
                // Returns an offset from the tile's centre. Inside the cell it scales; an overhang
                // keeps its unscaled distance from the edge. With size 10 and scale 2, v = 10
                // gives 10 and v = 12 gives 12, still 2 past the edge; v = -1 on an open low side
                // gives -11.
                auto map = [](float v, float size, bool lowClosed, float scaleAxis) {
                    if (v <= size && (v >= 0.0f || lowClosed))
                        return scaleAxis * (v - size / 2);
                    const float sign = v > 0.0f ? 1.0f : -1.0f;
                    return sign * (std::fabs(v - size / 2) - size / 2 + (size / 2) * scaleAxis);
                };
                const Vector2f point(qx + colOffset + tile.x / 2 + map(p.x, ow, !leftOpen, scale.x),
                                     qy + rowOffset + tile.y / 2 + map(p.y, oh, !bottomOpen, scale.y));
                if (!TilingNear(out, point, tolerance))
                    out.push_back(point);
            }
            else
            {
                const float W = tile.x * fx, H = tile.y * fy;
                // Partial tiles arise only where the tile has the old cell's size, so the two
                // halves cancel and base is the tile's lower-left corner.
                const Vector2f base(qx + colOffset + tile.x / 2 - ow / 2, qy + rowOffset + tile.y / 2 - oh / 2);
                // One edge can yield up to three points, its end point and a hit on each cut,
                // which are gathered here to be ordered before they join the path.
                dynamic_array<Vector2f> batch(kMemSprites);
                float x = p.x, y = p.y;
                if (x <= W && y <= H)
                {
                    if (!leftOpen)
                        x = std::max(x, 0.0f);
                    if (!bottomOpen)
                        y = std::max(y, 0.0f);
                    const Vector2f point(base.x + x, base.y + y);
                    if (!TilingNear(out, point, tolerance))
                        batch.push_back(point);
                }
                else if (rightOpen || topOpen)
                {
                    // An overhanging point moves with the edge: if the old width is 4 and the new
                    // one 3, shrink.x is -1 and x = 5 becomes 4, again 1 past the edge. Points
                    // between the cut and the old edge land on the cut.
                    if (x > ow)
                        x += shrink.x;
                    else if (x > W)
                        x = W;
                    if (y > oh)
                        y += shrink.y;
                    else if (y > H)
                        y = H;
                    const Vector2f point(base.x + x, base.y + y);
                    if (!TilingNear(out, point, tolerance))
                        batch.push_back(point);
                    // The edge's start gets moved as well, so that the intersections below see
                    // both ends in the same coordinates. This lasts for one edge only, as prev is
                    // then replaced by the unmodified p.
                    if (prev.y > oh)
                    {
                        if (prev.y > H)
                            prev.y += shrink.y;
                    }
                    else if (prev.y > H)
                        prev.y = H;
                    if (prev.x > ow)
                    {
                        if (prev.x > W)
                            prev.x += shrink.x;
                    }
                    else if (prev.x > W)
                        prev.x = W;
                }
                Vector2f hit;
                // An open right side has no cut to intersect, since its overhang was shifted
                // instead. The line through the cut is infinite, so a hit can lie above H and is
                // limited to H when the top is closed.
                if (!rightOpen && IntersectSegmentWithLine(Vector2f(x, y), prev, Vector2f(W, 0), Vector2f(W, H), hit))
                {
                    const Vector2f point(base.x + std::min(hit.x, W), base.y + (!topOpen ? std::min(hit.y, H) : hit.y));
                    if (!TilingNear(out, point, tolerance) && !TilingNear(batch, point, tolerance))
                        batch.push_back(point);
                }
                if (!topOpen && IntersectSegmentWithLine(Vector2f(x, y), prev, Vector2f(0, H), Vector2f(W, H), hit))
                {
                    const Vector2f point(base.x + std::min(hit.x, W), base.y + std::min(hit.y, H));
                    if (!TilingNear(out, point, tolerance) && !TilingNear(batch, point, tolerance))
                        batch.push_back(point);
                }
                // Points must join the path in the direction of travel from prev, or the clipped
                // outline could cross itself.
                SortByDistance(batch, Vector2f(qx + colOffset + prev.x, qy + rowOffset + prev.y));
                for (const Vector2f& b : batch)
                    out.push_back(b);
            }
            prev = p;
        }
        if ((int32_t)out.size() >= data.minimumPoints)
            outputs.push_back(out);
    }
}

// Solves for t along a to b using cross products; the negated comparisons also reject NaN, and
// point is left alone on failure. From (0,0) to (4,2) against the line x = 1 given by (1,0) and
// (1,1), den is 4, t is 0.25 and the point is (1, 0.5).
bool IntersectSegmentWithLine(const Vector2f& a, const Vector2f& b, const Vector2f& c, const Vector2f& d, Vector2f& point)
{
    const Vector2f e(b.x - a.x, b.y - a.y), f(d.x - c.x, d.y - c.y);
    const float den = e.x * f.y - e.y * f.x;
    if (!(std::fabs(den) > 1e-6f))
        return false;
    const float t = ((c.x - a.x) * f.y - f.x * (c.y - a.y)) / den;
    if (!(t >= -1e-5f && t <= 1.0f + 1e-5f))
        return false;
    point = Vector2f(a.x + t * e.x, a.y + t * e.y);
    return true;
}

void PartitionOutlineIntoRegions(const SpriteTilingProperty& property, const Polygon2D& source, Polygon2D::TPaths regions[kTilingRegionCount])
{
    const TilingGrid grid(property);
    for (int i = 0; i < source.GetPathCount(); ++i)
    {
        const Polygon2D::TPath& path = source.GetPath(i);
        if (path.empty())
            continue;
        // Starting from the last point includes the closing edge of the polygon.
        Vector2f prev = path.back();
        for (const Vector2f& p : path)
        {
            const int r = grid.RegionOf(prev);
            const Vector2f corner = grid.Corner(r);
            // Only prev is added here; p follows as prev of the next edge. Each vertex thus comes
            // before the crossings of the edge that leaves it.
            TilingAppendPoint(regions[r], (size_t)i, Vector2f(prev.x - corner.x, prev.y - corner.y));
            const int r2 = grid.RegionOf(p);
            if (r2 != r)
            {
                dynamic_array<Vector2f> crossings[kTilingRegionCount];
                const int lo = std::min(r, r2), hi = std::max(r, r2);
                // Going from region 1 to region 7 tests both horizontal lines. A hit goes to all
                // six regions beside the line, clamped into each, so regions the edge misses also
                // get boundary points. That is how an outline running around the whole sprite
                // still gives the centre region its four corners.
                for (int h = lo / 3; h < hi / 3; ++h)
                {
                    const float lineY = h == 0 ? grid.bottomY : grid.topY;
                    Vector2f hit;
                    if (IntersectSegmentWithLine(p, prev, Vector2f(0, lineY), Vector2f(1, lineY), hit))
                        for (int rr = 3 * h; rr <= 3 * h + 5; ++rr)
                            crossings[rr].push_back(grid.Clamp(rr, hit));
                }
                // Only vertical lines from lo mod 3 to hi mod 3 are tested, as the layout defines it:
                // an edge from region 2 to region 3 gets no vertical crossings.
                for (int v = lo % 3; v < hi % 3; ++v)
                {
                    const float lineX = v == 0 ? grid.leftX : grid.rightX;
                    Vector2f hit;
                    if (IntersectSegmentWithLine(p, prev, Vector2f(lineX, 0), Vector2f(lineX, 1), hit))
                    {
                        // The two columns beside the line, in all three rows: v = 0 gives 0, 1, 3,
                        // 4, 6 and 7.
                        const int targets[6] = { v, v + 1, v + 3, v + 4, v + 6, v + 7 };
                        for (int rr : targets)
                            crossings[rr].push_back(grid.Clamp(rr, hit));
                    }
                }
                for (int rr = 0; rr < kTilingRegionCount; ++rr)
                {
                    SortByDistance(crossings[rr], prev);
                    const Vector2f c = grid.Corner(rr);
                    for (const Vector2f& q : crossings[rr])
                        TilingAppendPoint(regions[rr], (size_t)i, Vector2f(q.x - c.x, q.y - c.y));
                }
            }
            prev = p;
        }
    }
    // A region goes only if none of its paths has two points, as happens when it received just one
    // clamped corner. A kept region may still hold shorter paths.
    for (int r = 0; r < kTilingRegionCount; ++r)
    {
        bool keep = false;
        for (const Polygon2D::TPath& path : regions[r])
            keep = keep || path.size() > 1;
        if (!keep)
            regions[r].clear();
    }
}

int ComputeTilingCells(const SpriteTilingProperty& property, TilingCell cells[kTilingRegionCount])
{
    const Vector4f& b = property.border;
    const Vector2f S(b.x + b.z, b.y + b.w);
    const Vector2f N(std::fabs(property.newSize.x), std::fabs(property.newSize.y));
    // Borders that do not fit are scaled down to share the new size. Borders 2 and 2 in a width of
    // 3 give k = 0.75 and columns of 1.5, -1 and 1.5; the negative middle counts as zero width and
    // gets no cell.
    const Vector2f k(S.x > N.x ? N.x / S.x : 1.0f, S.y > N.y ? N.y / S.y : 1.0f);
    const float colOld[3] = { b.x, property.oldSize.x - S.x, b.z }, colNew[3] = { k.x * b.x, N.x - S.x, k.x * b.z };
    const float rowOld[3] = { b.y, property.oldSize.y - S.y, b.w }, rowNew[3] = { k.y * b.y, N.y - S.y, k.y * b.w };
    float colPos[3], rowPos[3];
    bool colValid[3], rowValid[3];
    float runNew = 0;
    for (int c = 0; c < 3; ++c)
    {
        colValid[c] = colOld[c] > 0 && colNew[c] > 0;
        colPos[c] = runNew;
        runNew += std::max(colNew[c], 0.0f);
    }
    runNew = 0;
    for (int r = 0; r < 3; ++r)
    {
        rowValid[r] = rowOld[r] > 0 && rowNew[r] > 0;
        rowPos[r] = runNew;
        runNew += std::max(rowNew[r], 0.0f);
    }
    // A negative size keeps cell sizes positive and only shifts the start: width -4 with pivot 0.5
    // gives origin 2 and flip -4, so the cells span -2 to 2.
    const Vector2f origin(-(property.newSize.x * property.pivot.x), -(property.newSize.y * property.pivot.y));
    const Vector2f flip(property.newSize.x < 0 ? property.newSize.x : 0.0f, property.newSize.y < 0 ? property.newSize.y : 0.0f);
    int count = 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3 && rowValid[r]; ++c)
        {
            if (!colValid[c])
                continue;
            TilingCell& cell = cells[count++];
            cell.region = r * 3 + c;
            cell.oldSize = Vector2f(colOld[c], rowOld[r]);
            cell.newPosition = Vector2f(origin.x + colPos[c] + flip.x, origin.y + rowPos[r] + flip.y);
            cell.newSize = Vector2f(colNew[c], rowNew[r]);
        }
    return count;
}

void TileRegionJob(void* userData, unsigned index)
{
    TiledShapeJobData& data = *static_cast<TiledShapeJobData*>(userData);
    const TilingCell& cell = data.cells[index];
    const Polygon2D::TPaths& inputs = data.regionInputs[cell.region];
    if (inputs.empty())
        return;
    const float ow = cell.oldSize.x, oh = cell.oldSize.y, nw = cell.newSize.x, nh = cell.newSize.y;
    const SpriteTilingProperty& p = data.property;
    Vector2f tile, counts;
    if (p.drawMode == 1)
    {
        // Draw mode 1 uses a single tile as large as the cell, which leaves all stretching to
        // scale.
        tile = Vector2f(nw, nh);
        counts = Vector2f(1, 1);
    }
    else
    {
        // A cell 25 wide with old width 10 needs 2.5 tiles: without adaptive tiling, two full ones
        // at 0 and 10 and one at 20 with fx = 0.5.
        counts = Vector2f(CapTileCount(nw / ow), CapTileCount(nh / oh));
        if (p.adaptiveTiling)
        {
            // Gives a whole number of at least 1, so the division below is defined and no tile is
            // cut. If 2.5 becomes 3, each tile is 25 / 3 wide.
            auto fit = [&](float count, float old) {
                float n = std::floor(count);
                if (count - n > old * p.adaptiveTilingThreshold)
                    n += 1;
                return std::max(1.0f, n);
            };
            counts = Vector2f(fit(counts.x, ow), fit(counts.y, oh));
            tile = Vector2f(nw / counts.x, nh / counts.y);
        }
        else
            tile = Vector2f(ow, oh);
    }
    if (!(counts.y > 0))
        return;
    const Vector2f scale(tile.x / ow, tile.y / oh);
    const Vector2f shrink(ow > nw ? nw - ow : 0.0f, oh > nh ? nh - oh : 0.0f);
    Polygon2D::TPaths& outputs = data.regionOutputs[cell.region];
    float rowsLeft = counts.y, rowOffset = 0;
    while (rowsLeft > 0)
    {
        float colsLeft = counts.x, colOffset = 0;
        while (colsLeft > 0)
        {
            const float fx = colsLeft > 1 || p.adaptiveTiling ? 1.0f : colsLeft;
            const float fy = rowsLeft > 1 || p.adaptiveTiling ? 1.0f : rowsLeft;
            for (const Polygon2D::TPath& input : inputs)
                if (!input.empty())
                    TileOnePath(data, cell, input, tile, scale, shrink, colOffset, rowOffset, fx, fy, outputs);
            colsLeft -= 1;
            colOffset += tile.x;
        }
        rowsLeft -= 1;
        rowOffset += tile.y;
    }
}

void CombineTiledRegions(void* userData)
{
    TiledShapeJobData* data = static_cast<TiledShapeJobData*>(userData);
    for (int c = 0; c < data->cellCount; ++c)
        for (const Polygon2D::TPath& path : data->regionOutputs[data->cells[c].region])
        {
            if (path.empty())
                continue;
            const int at = data->result->GetPathCount();
            data->result->SetPathCount(at + 1);
            data->result->SetPath(at, path);
        }
    // The block was built by placement new, so its destructor must run by hand to release the path
    // lists before the memory goes. No one may use the pointer afterwards.
    data->~TiledShapeJobData();
    FreeWithLabel(data, kMemSprites);
}

// The source and property are copied into the job block before this returns, but result is kept as
// a bare pointer and must outlive the jobs. If the allocation fails, nothing is scheduled and
// result is unchanged.
void GenerateTiledPhysicsShape(JobFence& fence, const SpriteTilingProperty& property, int minimumPoints, const Polygon2D& source, Polygon2D& result,
                               float tolerance)
{
    void* memory = MallocWithLabel(sizeof(TiledShapeJobData), 16, kMemSprites, kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return;
    TiledShapeJobData* data = new (memory) TiledShapeJobData();
    data->property = property;
    data->result = &result;
    data->tolerance = tolerance;
    data->minimumPoints = minimumPoints;
    PartitionOutlineIntoRegions(property, source, data->regionInputs);
    data->cellCount = ComputeTilingCells(property, data->cells);
    // Without cells no job would run, so the block is freed directly; nothing is appended and the
    // fence is not touched.
    if (data->cellCount == 0)
    {
        CombineTiledRegions(data);
        return;
    }
    // From here the block belongs to the jobs, and the completion may free it at any moment.
    ScheduleJobForEach(fence, &TileRegionJob, data, data->cellCount, &CombineTiledRegions, 0);
}
