/*
 * Turns the alpha channel of a pixel block into closed outlines and a triangle mesh. Generate
 * marks the corners of solid pixels in a bit grid, then repeatedly traces one contour from a
 * working copy and erases it, which exposes whatever lies nested inside. Each contour that passes
 * the size and hole tests becomes a shape with few points, which is simplified by moving or
 * removing vertices away from the solid side and finally rounded to whole pixels. The query
 * methods read the shapes left by the last Generate, so it has to run first, and each run replaces
 * the earlier result. Orientation carries meaning throughout: outer contours run counterclockwise
 * with y up and holes clockwise, and the normals, the removal costs and the winding rule of the
 * tessellation all depend on it.
 */
#include "Runtime/2D/OutlineGenerator.h"

#include "Runtime/2D/PolygonTessellator.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// VertexGrid

void VertexGrid::Create(int32_t w, int32_t h)
{
    width = w;
    height = h;
    // Widened before multiplying so that the product is formed in 64 bits; the word count rounds
    // up, so 33 corners take two words.
    int64_t count = (int64_t)w * h;
    bits.clear();
    // The preceding clear makes every word a new element, so a reused grid starts with no bit left
    // over from its previous contents.
    bits.resize_initialized((size_t)((count + 31) / 32), 0u);
}

// Corners outside the grid read as unset, which lets the contour walk probe all eight neighbours
// of a border corner without checks of its own.
bool VertexGrid::IsSet(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return false;
    // Row-major bit index: with a width of 10, corner (3, 4) is bit 43, which is bit 11 of word 1.
    int64_t i = x + (int64_t)y * width;
    return (bits[(size_t)(i / 32)] >> (i % 32)) & 1u;
}

void VertexGrid::Set(int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    int64_t i = x + (int64_t)y * width;
    bits[(size_t)(i / 32)] |= 1u << (i % 32);
}

void VertexGrid::Clear(int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    int64_t i = x + (int64_t)y * width;
    bits[(size_t)(i / 32)] &= ~(1u << (i % 32));
}

// Inverts one corner. Toggling the same corner twice restores it, and EraseContour relies on that
// to cancel overlapping spans.
void VertexGrid::Toggle(int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    int64_t i = x + (int64_t)y * width;
    bits[(size_t)(i / 32)] ^= 1u << (i % 32);
}

// ---------------------------------------------------------------------------------------------
// Small vector helpers

namespace
{
    inline float Cross(float ux, float uy, float vx, float vy) { return ux * vy - uy * vx; }

    // Sets the unit normal of point i as the normalized sum of the normals of its two edges. An
    // edge (dx, dy) has the normal (dy, -dx): a bottom edge running towards +x gets (0, -1), which
    // points out of a counterclockwise outline. On a clockwise hole the same formula points into
    // the hole, so in both cases the normal leads away from the solid side.
    void ComputeNormal(dynamic_array<OutlinePoint>& pts, int i)
    {
        int n = (int)pts.size();
        OutlinePoint& c = pts[i];
        c.nx = c.ny = 0;
        if (n < 3)
            return;
        const OutlinePoint& p = pts[(i + n - 1) % n];
        const OutlinePoint& nn = pts[(i + 1) % n];
        float e1x = 0, e1y = 0, e2x = 0, e2y = 0;
        float l1 = std::sqrt((c.x - p.x) * (c.x - p.x) + (c.y - p.y) * (c.y - p.y));
        // An edge of almost no length contributes nothing, which avoids a division by zero when
        // neighbouring points coincide.
        if (l1 > 1e-5f) { e1x = (c.y - p.y) / l1; e1y = (p.x - c.x) / l1; }
        float l2 = std::sqrt((nn.x - c.x) * (nn.x - c.x) + (nn.y - c.y) * (nn.y - c.y));
        if (l2 > 1e-5f) { e2x = (nn.y - c.y) / l2; e2y = (c.x - nn.x) / l2; }
        float sx = e1x + e2x, sy = e1y + e2y;
        float l = std::sqrt(sx * sx + sy * sy);
        // When the two edges double back on each other their normals cancel, and the point keeps a
        // zero normal.
        if (l > 1e-5f) { c.nx = sx / l; c.ny = sy / l; }
    }

    // Classifies point i by the side of the line from its predecessor to its successor on which it
    // lies: 1 for a dent, -1 for a bulge. For the counterclockwise corner (0, 0), (1, 0), (1, 1)
    // the cross product is -1, so it is a bulge.
    void ComputeTurn(dynamic_array<OutlinePoint>& pts, int i)
    {
        int n = (int)pts.size();
        if (n < 3)
            return;
        OutlinePoint& c = pts[i];
        const OutlinePoint& p = pts[(i + n - 1) % n];
        const OutlinePoint& nn = pts[(i + 1) % n];
        float v = Cross(nn.x - p.x, nn.y - p.y, c.x - p.x, c.y - p.y);
        if (v > 0)
            c.turn = 1;
        else if (v < 0 || std::isnan(v))
            c.turn = -1;
        else
            c.turn = (p.y == nn.y ? nn.x < p.x : p.y < nn.y) ? 1 : -1;
    }

    // Cost of dropping a dent: twice the area of the triangle with its neighbours, which the
    // outline gains when the two are joined directly. A negative cost marks a vertex that can't be
    // removed.
    void ComputeDentCost(dynamic_array<OutlinePoint>& pts, int i)
    {
        int n = (int)pts.size();
        if (n < 3)
            return;
        OutlinePoint& c = pts[i];
        const OutlinePoint& p = pts[(i + n - 1) % n];
        const OutlinePoint& nn = pts[(i + 1) % n];
        float f = Cross(nn.x - p.x, nn.y - p.y, c.x - p.x, c.y - p.y);
        c.cost = f >= 0 ? f : -1;
        c.offset = 0;
    }

    uint32_t FloatBits(float f)
    {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        return b;
    }

    // Cost of dropping a bulge without cutting into the solid. Both neighbours slide along their
    // normals by the same distance t until the line between them passes through this point. The
    // distance goes to offset, and cost becomes twice the area gained. It reads the neighbours'
    // normals, so those have to be current.
    void ComputeBulgeCost(dynamic_array<OutlinePoint>& pts, int i)
    {
        int n = (int)pts.size();
        if (n < 5)
            return;
        OutlinePoint& c = pts[i];
        const OutlinePoint& p = pts[(i + n - 1) % n];
        const OutlinePoint& nn = pts[(i + 1) % n];
        const OutlinePoint& pp = pts[(i + n - 2) % n];
        const OutlinePoint& n2 = pts[(i + 2) % n];
        c.cost = -1;
        c.offset = 0;
        float d = p.nx * nn.nx + p.ny * nn.ny;
        // Comparing bit patterns measures closeness in representable float steps. Neighbour
        // normals that are within 10 steps of parallel, or at a right angle or more apart, leave
        // the vertex marked as not removable.
        uint32_t bits = FloatBits(d);
        int64_t fromOne = (int64_t)bits - (int64_t)FloatBits(1.0f);
        if (std::isnan(d) || d < 0 || d == 0 || bits <= 10 || (fromOne >= -10 && fromOne <= 10))
            return;
        // The condition that the point lies on the shifted line is the quadratic a*t*t - b*t + cc
        // = 0. With neighbours (1, 0) and (-1, 0), normals (0.6, 0.8) and (-0.6, 0.8) and the
        // point at (0, 1), a is -0.96, b is 0.4 and cc is 2. The roots are about -1.67 and 1.25,
        // and t = 1.25 lifts both neighbours to y = 1.
        float a = Cross(nn.nx, nn.ny, p.nx, p.ny);
        float b = Cross(nn.nx - p.nx, nn.ny - p.ny, c.x - p.x, c.y - p.y) + Cross(p.x - nn.x, p.y - nn.y, p.nx, p.ny);
        float cc = Cross(p.x - nn.x, p.y - nn.y, c.x - p.x, c.y - p.y);
        float t;
        // With a near zero the equation is linear, and dividing by a would blow up.
        if (std::fabs(a) < 1e-5f)
        {
            if (std::fabs(b) <= 1e-5f)
                return;
            t = cc / b;
        }
        else
        {
            float disc = b * b - 4 * a * cc;
            if (disc < 0)
                return;
            float root = std::sqrt(disc);
            float r1 = (b + root) * (0.5f / a);
            float r2 = (b - root) * (0.5f / a);
            // Two positive roots give the smaller shift; otherwise the larger root is taken, and
            // the test below rejects it if it is still negative.
            t = (r1 > 0 && r2 > 0) ? std::min(r1, r2) : std::max(r1, r2);
        }
        // Written as a negation so that a NaN is rejected too.
        if (!(t >= 0))
            return;
        float p2x = p.x + t * p.nx, p2y = p.y + t * p.ny;
        float n2x = nn.x + t * nn.nx, n2y = nn.y + t * nn.ny;
        // Sums four triangles, between the old and the shifted boundary, from the point before the
        // first neighbour to the point after the second. Like the dent cost it is twice an area,
        // so the two kinds compare directly.
        c.cost = Cross(p2x - pp.x, p2y - pp.y, p.x - pp.x, p.y - pp.y)
            + Cross(c.x - p2x, c.y - p2y, p.x - p2x, p.y - p2y)
            + Cross(n2x - c.x, n2y - c.y, nn.x - c.x, nn.y - c.y)
            + Cross(n2.x - n2x, n2.y - n2y, nn.x - n2x, nn.y - n2y);
        c.offset = t;
    }

    // Halves go towards positive infinity for either sign: 2.5 becomes 3 and -0.5 becomes 0.
    float RoundHalfUp(float v) { return std::floor(v + 0.5f); }
}

// ---------------------------------------------------------------------------------------------
// OutlineShape

void OutlineShape::SplitSpan(int32_t a0, int32_t b0, const dynamic_array<OutlinePoint>& contour, dynamic_array<int32_t>& keep) const
{
    // Depth first, the span (a, f) before (f, b): an explicit stack keeps long contours safe.
    int32_t n = (int32_t)contour.size();
    dynamic_array<std::pair<int32_t, int32_t>> stack;
    stack.push_back({a0, b0});
    while (!stack.empty())
    {
        std::pair<int32_t, int32_t> span = stack.back();
        stack.pop_back();
        int32_t a = span.first, b = span.second;
        // Nothing lies between the ends. Each finished span contributes just its end index, so
        // consecutive spans don't repeat the point they share.
        if (b == (a + 1) % n || b == a)
        {
            keep.push_back(b);
            continue;
        }
        const OutlinePoint& A = contour[a];
        const OutlinePoint& B = contour[b];
        float best = -1;
        int32_t f = b;
        for (int32_t k = (a + 1) % n;; k = (k + 1) % n)
        {
            float v = std::fabs(Cross(B.x - A.x, B.y - A.y, contour[k].x - A.x, contour[k].y - A.y));
            if (v > best)
            {
                best = v;
                f = k;
            }
            if (k == b)
                break;
        }
        // The cross product divided by the longer axis extent is the deviation along the other
        // axis, so a span is split when a point is more than half a pixel off the chord. For the
        // chord (0, 0) to (10, 1), the point (5, 1) gives 5, which is not above 5, and is dropped;
        // (4, 1) gives 6 and splits the span.
        if (best > 0.5f * std::max(std::fabs(B.x - A.x), std::fabs(B.y - A.y)) && f != b)
        {
            // Pushed in reverse so that the first half is popped first and the indices in keep
            // follow the contour order.
            stack.push_back({f, b});
            stack.push_back({a, f});
        }
        else
            keep.push_back(b);
    }
}

// Tests a candidate edge against every current edge. Edges that share an end point with it, by
// exact coordinates, are skipped, because a new edge necessarily meets its neighbours there.
bool OutlineShape::SegmentCrossesOutline(const Vector2f& a, const Vector2f& b) const
{
    int n = (int)points.size();
    for (int k = 1; k <= n; ++k)
    {
        const OutlinePoint& es = points[k - 1];
        const OutlinePoint& ee = points[k % n];
        if ((a.x == es.x && a.y == es.y) || (b.x == ee.x && b.y == ee.y) || (b.x == es.x && b.y == es.y) || (a.x == ee.x && a.y == ee.y))
            continue;
        float den = (ee.y - es.y) * (b.x - a.x) - (ee.x - es.x) * (b.y - a.y);
        // Nearly parallel pairs count as not crossing, even if they overlap.
        if (std::fabs(den) < 1e-5f)
            continue;
        double ua = (double)((ee.x - es.x) * (a.y - es.y) - (ee.y - es.y) * (a.x - es.x)) / den;
        double ub = (double)((a.y - es.y) * (b.x - a.x) - (a.x - es.x) * (b.y - a.y)) / den;
        // The ends are included, so merely touching an edge counts as a crossing.
        if (ua >= 0 && ua <= 1 && ub >= 0 && ub <= 1)
            return true;
    }
    return false;
}

// Removes the vertex with the lowest sum of its own and its inherited cost, and leaves in
// pendingIndices the vertices whose values must be recomputed. Returns false when fewer than five
// points remain or no candidate passes the crossing test.
bool OutlineShape::RemoveCheapestVertex()
{
    int m = (int)points.size();
    if (m < 5)
        return false;
    for (;;)
    {
        int best = -1;
        float bestValue = 0;
        for (int i = 0; i < m; ++i)
        {
            // Skips vertices marked with -1, and also a NaN cost.
            if (!(points[i].cost >= 0))
                continue;
            // Inherited cost makes vertices next to earlier removals dearer, which spreads the
            // simplification around the outline.
            float v = points[i].cost + points[i].accumulatedCost;
            if (best < 0 || v < bestValue)
            {
                best = i;
                bestValue = v;
            }
        }
        if (best < 0)
            return false;
        int i = best;
        OutlinePoint& c = points[i];
        int ip = (i + m - 1) % m, in = (i + 1) % m, ipp = (i + m - 2) % m, inn = (i + 2) % m;
        OutlinePoint& p = points[ip];
        OutlinePoint& nn = points[in];
        // A bulge takes its shifted neighbours with it, so all three new edges are checked before
        // anything is changed.
        if (c.turn <= 0)
        {
            Vector2f p2(p.x + c.offset * p.nx, p.y + c.offset * p.ny);
            Vector2f n2(nn.x + c.offset * nn.nx, nn.y + c.offset * nn.ny);
            Vector2f pp(points[ipp].x, points[ipp].y);
            Vector2f nnn(points[inn].x, points[inn].y);
            if (SegmentCrossesOutline(pp, p2) || SegmentCrossesOutline(p2, n2) || SegmentCrossesOutline(n2, nnn))
            {
                // The mark takes this vertex out of the running and the search repeats. It stays
                // until a nearby removal has the cost recomputed, and since each retry uses up a
                // candidate the loop ends.
                c.cost = -1;
                continue;
            }
            p.x = p2.x; p.y = p2.y;
            nn.x = n2.x; nn.y = n2.y;
            p.accumulatedCost += c.cost;
            nn.accumulatedCost += c.cost;
            // Moving both neighbours also changes the normals and turns of the points beyond them,
            // so four vertices are queued here, against two for a dent.
            pendingIndices.push_back(ipp);
            pendingIndices.push_back(ip);
            pendingIndices.push_back(in);
            pendingIndices.push_back(inn);
        }
        else
        {
            if (SegmentCrossesOutline(Vector2f(p.x, p.y), Vector2f(nn.x, nn.y)))
            {
                c.cost = -1;
                continue;
            }
            p.accumulatedCost += c.cost;
            nn.accumulatedCost += c.cost;
            pendingIndices.push_back(ip);
            pendingIndices.push_back(in);
        }
        points.erase(points.begin() + i);
        // The queued indices were taken before the erase, so those behind the removed vertex move
        // down by one. With five or more points none of them equals i.
        for (size_t k = 0; k < pendingIndices.size(); ++k)
            if (pendingIndices[k] > i)
                --pendingIndices[k];
        return true;
    }
}

// Starts over from the unsimplified points on each call, so results don't build on an earlier
// simplification. Outlines with fewer than five points skip the removal and are only clipped.
void OutlineShape::Simplify(float simplification)
{
    points = unsimplifiedPoints;
    int n = (int)points.size();
    if (n >= 5)
    {
        // The number of points aimed for: 40 points at 0.75 give 10, with a floor of 5.
        int target = (int)((1.0f - std::min(simplification, 1.0f)) * n);
        if (target < 5)
            target = 5;
        pendingIndices.clear();
        for (int i = 0; i < n; ++i)
            pendingIndices.push_back(i);
        for (;;)
        {
            int m = (int)points.size();
            // Normals and turns of all queued points are refreshed before any cost, because a
            // bulge cost reads the normals of both neighbours.
            for (size_t k = 0; k < pendingIndices.size(); ++k)
            {
                int i = pendingIndices[k] % m;
                ComputeNormal(points, i);
                ComputeTurn(points, i);
            }
            for (size_t k = 0; k < pendingIndices.size(); ++k)
            {
                int i = pendingIndices[k] % m;
                if (points[i].turn < 1)
                    ComputeBulgeCost(points, i);
                else
                    ComputeDentCost(points, i);
            }
            pendingIndices.clear();
            bool removed = RemoveCheapestVertex();
            // m is the count before the removal just made, so a removal is also attempted at the
            // target itself: an outline aimed at 5 points can end with 4.
            if (!(m > target && removed))
                break;
        }
    }
    // Moving bulges outward can push an outer outline past its bounds. Holes move away from the
    // solid, into their own interior, and are not clipped.
    if (kind == '+')
        ClipToBounds();
}

// Cuts the polygon against the left, right, bottom and top bounds in turn, each pass working on
// the result of the one before. The bounds are those BuildShape recorded, already limited to the
// block.
void OutlineShape::ClipToBounds()
{
    for (int pass = 0; pass < 4; ++pass)
    {
        int n = (int)points.size();
        if (n == 0)
            return;
        auto inside = [&](const OutlinePoint& p) {
            switch (pass)
            {
                case 0: return p.x >= xMin;
                case 1: return p.x <= xMax;
                case 2: return p.y >= yMin;
                default: return p.y <= yMax;
            }
        };
        auto intersect = [&](const OutlinePoint& first, const OutlinePoint& second) {
            OutlinePoint r;
            // Callers pass the inside point first, so an edge gives the same crossing whichever
            // way it is walked. In the first two passes the ends lie on different sides of a
            // vertical line, so the divisor isn't zero.
            float m = (second.y - first.y) / (second.x - first.x);
            double q = (double)first.y - (double)first.x * m;
            if (pass < 2)
            {
                float X = pass == 0 ? xMin : xMax;
                r.x = X;
                r.y = (float)(q + (double)m * X);
            }
            else
            {
                float Y = pass == 2 ? yMin : yMax;
                r.y = Y;
                // A vertical edge has no finite slope, and its crossing keeps the x of the edge.
                if (std::isinf(m) || std::isnan(m))
                    r.x = first.x;
                else
                    r.x = (float)((Y - q) / m);
            }
            return r;
        };
        dynamic_array<OutlinePoint> out;
        // Each edge emits its end point if that is inside, plus a crossing when it changes sides;
        // the start was already emitted by the previous edge.
        for (int k = 1; k <= n; ++k)
        {
            const OutlinePoint& s = points[k - 1];
            const OutlinePoint& e = points[k % n];
            bool si = inside(s), ei = inside(e);
            if (si && ei)
                out.push_back(e);
            else if (si && !ei)
                out.push_back(intersect(s, e));
            else if (!si && ei)
            {
                out.push_back(intersect(e, s));
                out.push_back(e);
            }
        }
        points = out;
    }
}

// ---------------------------------------------------------------------------------------------
// Collinear points

namespace
{
    // Measures to the nearest point of the segment rather than of the endless line, so the tip of
    // a spike that overshoots an end isn't taken for collinear. A segment of zero length acts as a
    // point.
    bool PointOnSegment(const Vector2f& p, const Vector2f& a, const Vector2f& b)
    {
        float dx = b.x - a.x, dy = b.y - a.y;
        float len2 = dx * dx + dy * dy;
        float t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
        float cx, cy;
        if (t <= 0) { cx = a.x; cy = a.y; }
        else if (t >= 1) { cx = b.x; cy = b.y; }
        else { cx = a.x + t * dx; cy = a.y + t * dy; }
        float ex = p.x - cx, ey = p.y - cy;
        return std::sqrt(ex * ex + ey * ey) <= 1e-4f;
    }
}

void RemoveCollinearPoints(dynamic_array<Vector2f>& outline)
{
    if (outline.size() < 3)
        return;
    size_t a = 0;
    // After an erase the start index stays put, so the next point is tested against the same
    // start: (0, 0), (1, 0), (2, 0), (2, 2) loses (1, 0).
    while (a + 2 < outline.size())
    {
        if (PointOnSegment(outline[a + 1], outline[a], outline[a + 2]))
            outline.erase(outline.begin() + a + 1);
        else
            ++a;
    }
    // The loop above doesn't test the first and last points, whose neighbours wrap around; they
    // are handled here.
    if (outline.size() >= 3 && PointOnSegment(outline[0], outline[outline.size() - 1], outline[1]))
        outline.erase(outline.begin());
    if (outline.size() >= 3 && PointOnSegment(outline[outline.size() - 1], outline[outline.size() - 2], outline[0]))
        outline.pop_back();
}

// ---------------------------------------------------------------------------------------------
// OutlineGenerator

namespace
{
    // The eight neighbours in counterclockwise order with y up, starting at the left. The walk
    // turns by stepping through the indices, so the order matters.
    const int kTraceOffsets[8][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};

    // Numbers the eight directions so that adjacent ones differ by 1 modulo 8, which BuildShape
    // uses to measure turns. Two equal points give -1.
    int StepDirection(float dx, float dy)
    {
        int sx = dx > 0 ? 1 : (dx < 0 ? -1 : 0);
        int sy = dy > 0 ? 1 : (dy < 0 ? -1 : 0);
        static const int table[3][3] = {
            // sy: -1, 0, +1
            {6, 5, 4}, // sx -1
            {7, -1, 3}, // sx 0
            {0, 1, 2}, // sx +1
        };
        return table[sx + 1][sy + 1];
    }
}

// Finds the first set corner in row order, walks the boundary from it and erases the result from
// the working grid. Returns false once that grid is empty. The start isn't repeated at the end of
// the contour, and an isolated corner yields one point with area 0.
bool OutlineGenerator::TraceNextContour(dynamic_array<OutlinePoint>& contour, int32_t& kind, float& area)
{
    contour.clear();
    area = 0;
    int sx = -1, sy = -1;
    for (int y = 0; y < work.height && sx < 0; ++y)
    {
        // skip empty words quickly
        for (int x = 0; x < work.width; ++x)
        {
            if (work.IsSet(x, y))
            {
                sx = x;
                sy = y;
                break;
            }
        }
    }
    if (sx < 0)
        return false;
    // A start corner that is also set in the untouched grid is solid, so this is an outer outline.
    // Otherwise the bit was switched on by erasing an enclosing contour, and this is a hole.
    kind = reference.IsSet(sx, sy) ? '+' : '-';
    // The scan came from the left, so that neighbour is unset or outside the grid and is a valid
    // place to begin the turn.
    int px = sx - 1, py = sy;
    int cx = sx, cy = sy;
    // A boundary walk visits each corner a bounded number of times.
    int64_t limit = 8 * (int64_t)work.width * work.height + 8;
    for (int64_t step = 0; step < limit; ++step)
    {
        OutlinePoint point;
        point.x = (float)cx;
        point.y = (float)cy;
        contour.push_back(point);
        int from = 0;
        for (int k = 0; k < 8; ++k)
            if (cx + kTraceOffsets[k][0] == px && cy + kTraceOffsets[k][1] == py)
                from = k;
        int nx = 0, ny = 0;
        bool found = false;
        // The search begins just after the corner the walk came from and reaches that corner last,
        // so the walk turns back only at a dead end.
        for (int k = 1; k <= 8; ++k)
        {
            int e = (from + k) % 8;
            int tx = cx + kTraceOffsets[e][0], ty = cy + kTraceOffsets[e][1];
            if (work.IsSet(tx, ty))
            {
                nx = tx;
                ny = ty;
                found = true;
                break;
            }
        }
        if (!found)
            break;
        // Running shoelace sum; the sign shows the direction of the walk, positive for
        // counterclockwise. The closing edge is included because the test for the start comes
        // after it.
        area += ((float)cx * ny - (float)cy * nx) * 0.5f;
        if (nx == sx && ny == sy)
            break;
        px = cx;
        py = cy;
        cx = nx;
        cy = ny;
    }
    EraseContour(contour);
    return true;
}

// Inverts the inside of the contour and clears its corners. Solid interior disappears while holes
// in it become set, so later scans find them as contours of their own, and islands inside holes
// reappear in the same way.
void OutlineGenerator::EraseContour(const dynamic_array<OutlinePoint>& contour)
{
    size_t n = contour.size();
    if (n == 0)
        return;
    int x0 = (int)contour[0].x;
    int prevY = (int)contour[n - 1].y;
    size_t j = 0;
    while (j < n)
    {
        int y = (int)contour[j].y;
        int runX = (int)contour[j].x;
        size_t k = j + 1;
        for (; k < n && (int)contour[k].y == y; ++k)
        {
            int px = (int)contour[k].x;
            if ((px > runX && prevY < y) || (px < runX && prevY > y))
                runX = px;
        }
        // Every boundary run toggles up to the same column x0, so spans on the same side of it
        // cancel where they overlap. With x0 at 4 and sides at 2 and 6, corners 2 to 5 are
        // toggled, and corner 6 goes when the contour itself is cleared.
        int lo = std::min(runX, x0), hi = std::max(runX, x0);
        for (int x = lo; x < hi; ++x)
            work.Toggle(x, y);
        // A run that returns to the row it came from is a local top or bottom and doesn't cross
        // the row, so its toggle is undone.
        if (k < n && prevY != y && (int)contour[k].y == prevY)
            for (int x = lo; x < hi; ++x)
                work.Toggle(x, y);
        prevY = y;
        j = k;
    }
    // Comes last because the toggles may have switched contour corners either way.
    for (size_t i = 0; i < n; ++i)
        work.Clear((int)contour[i].x, (int)contour[i].y);
}

// Reduces a traced contour to its significant points, shifts them along their normals and records
// the bounds. The contour must already have the direction that fits its kind, or the offset would
// move it towards the solid.
void OutlineGenerator::BuildShape(dynamic_array<OutlinePoint>& contour, int32_t kind, float area, int32_t w, int32_t h, float outlineOffset)
{
    OutlineShape& shape = shapes.emplace_back();
    shape.width = w;
    shape.height = h;
    shape.kind = kind;
    shape.area = area;
    int n = (int)contour.size();

    // Corners: where the run of step directions turns by more than one eighth or wanders.
    dynamic_array<int32_t> corners;
    corners.push_back(0);
    int runDir = -1;
    uint32_t seen = 0;
    for (int i = 0; i < n; ++i)
    {
        const OutlinePoint& a = contour[i];
        const OutlinePoint& b = contour[(i + 1) % n];
        int dir = StepDirection(b.x - a.x, b.y - a.y);
        if (dir < 0)
            continue;
        if (runDir < 0)
        {
            runDir = dir;
            seen = 1u << dir;
            continue;
        }
        seen |= 1u << dir;
        int diff = (dir - runDir + 8) % 8;
        int seenCount = __builtin_popcount(seen);
        // A straight edge at a slant alternates between two adjacent directions. Directions 1, 1,
        // 2, 1 stay in one run, while 1, 2, 0 brings a third and 1, 3 turns by two steps, so both
        // start a new corner.
        if ((diff == 0 || diff == 1 || diff == 7) && seenCount < 3)
            continue;
        corners.push_back(i);
        runDir = dir;
        seen = 1u << dir;
    }

    dynamic_array<int32_t> keep;
    // The last span wraps round to corner 0, which is how point 0 gets into keep.
    for (size_t k = 0; k < corners.size(); ++k)
        shape.SplitSpan(corners[k], corners[(k + 1) % corners.size()], contour, keep);
    for (size_t k = 0; k < keep.size(); ++k)
        shape.points.push_back(contour[keep[k]]);

    for (size_t i = 0; i < shape.points.size(); ++i)
        ComputeNormal(shape.points, (int)i);
    // Kept apart from the loop above: a normal depends on the neighbours' positions, so all must
    // be computed before any point moves.
    for (size_t i = 0; i < shape.points.size(); ++i)
    {
        shape.points[i].x += outlineOffset * shape.points[i].nx;
        shape.points[i].y += outlineOffset * shape.points[i].ny;
    }

    // Taken after the offset but before simplification, and limited to the block; ClipToBounds and
    // GetBounds both use these values.
    if (!shape.points.empty())
    {
        shape.xMin = shape.xMax = shape.points[0].x;
        shape.yMin = shape.yMax = shape.points[0].y;
        for (const OutlinePoint& p : shape.points)
        {
            shape.xMin = std::min(shape.xMin, p.x);
            shape.xMax = std::max(shape.xMax, p.x);
            shape.yMin = std::min(shape.yMin, p.y);
            shape.yMax = std::max(shape.yMax, p.y);
        }
        auto clampTo = [](float v, float limit) { return v < 0 ? 0.0f : std::min(v, limit); };
        shape.xMin = clampTo(shape.xMin, (float)w);
        shape.xMax = clampTo(shape.xMax, (float)w);
        shape.yMin = clampTo(shape.yMin, (float)h);
        shape.yMax = clampTo(shape.yMax, (float)h);
    }
    shape.unsimplifiedPoints = shape.points;
}

// Replaces all shapes with those of the given RGBA block. A negative simplification asks for an
// amount derived from the outlines themselves. Refused input, or a block with no pixel above the
// tolerance, leaves the generator without shapes.
void OutlineGenerator::Generate(const uint8_t* pixels, int32_t w, int32_t h, uint32_t alphaTolerance, bool holeDetection, int32_t extrude, float simplification, float outlineOffset)
{
    shapes.clear();
    // The grids hold (w + 1) x (h + 1) bits; blocks past 16384 on a side are refused.
    if (pixels == nullptr || w <= 0 || h <= 0 || w > 16384 || h > 16384)
        return;
    if (std::isnan(simplification))
        simplification = 0;
    if (!std::isfinite(outlineOffset))
        outlineOffset = 0;

    // Solid mask, dilated by a city-block distance transform inside the block.
    dynamic_array<int32_t> distance;
    distance.resize_uninitialized((size_t)w * h);
    // Larger than the greatest possible distance in the block, (w - 1) + (h - 1).
    const int32_t far = w + h;
    bool anySolid = false;
    for (int64_t i = 0; i < (int64_t)w * h; ++i)
    {
        // Strictly greater, so a tolerance of 255 or more makes no pixel solid.
        bool solid = (uint32_t)pixels[i * 4 + 3] > alphaTolerance;
        distance[i] = solid ? 0 : far;
        anySolid |= solid;
    }
    if (!anySolid)
        return;
    // The first pass carries distances down from smaller x and y, the second from larger x and y;
    // together they give the exact number of horizontal and vertical steps to the nearest solid
    // pixel.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            int32_t& d = distance[(size_t)y * w + x];
            if (y > 0) d = std::min(d, distance[(size_t)(y - 1) * w + x] + 1);
            if (x > 0) d = std::min(d, distance[(size_t)y * w + x - 1] + 1);
        }
    for (int y = h - 1; y >= 0; --y)
        for (int x = w - 1; x >= 0; --x)
        {
            int32_t& d = distance[(size_t)y * w + x];
            if (y < h - 1) d = std::min(d, distance[(size_t)(y + 1) * w + x] + 1);
            if (x < w - 1) d = std::min(d, distance[(size_t)y * w + x + 1] + 1);
        }

    // A pixel covers four corners, so the grid has one more column and row than the block.
    reference.Create(w + 1, h + 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (distance[(size_t)y * w + x] <= extrude)
            {
                reference.Set(x, y);
                reference.Set(x + 1, y);
                reference.Set(x, y + 1);
                reference.Set(x + 1, y + 1);
            }
    distance.clear_dealloc();
    // Tracing eats up the copy, while the reference stays intact to tell outlines from holes.
    work = reference;

    float netArea = 0;
    dynamic_array<OutlinePoint> contour;
    int32_t kind;
    float area;
    while (TraceNextContour(contour, kind, area))
    {
        // Drops specks: one pixel encloses 1 and is skipped, two by two pixels enclose 4 and stay.
        // A hole is traced along its unset corners, so a 3 x 3 pixel hole measures just 1.
        if (std::fabs(area) < 4)
            continue;
        // Gives outer outlines a positive and holes a negative direction, which the normals and
        // the winding rule expect.
        if ((kind == '+' && area < 0) || (kind == '-' && area > 0))
            std::reverse(contour.begin(), contour.end());
        area = std::fabs(area);
        if (kind == '-' && !holeDetection)
            continue;
        // When the amount is automatic, holes under a quarter of the block are filled in.
        if (kind == '-' && simplification < 0 && area < 0.25f * w * h)
            continue;
        BuildShape(contour, kind, area, w, h, outlineOffset);
        netArea += kind == '+' ? area : -area;
    }

    // Estimates the triangle count as points minus 2 per outline and 2 per hole; the more area
    // each triangle covers, the weaker the simplification. A net area of 10000 over 20 triangles
    // gives about 0.80.
    if (simplification < 0)
    {
        float t = 0;
        for (const OutlineShape& s : shapes)
            t += s.kind == '-' ? 2.0f : (float)s.points.size() - 2.0f;
        float amount = t != 0 ? 1.0f - 0.00040690103f * netArea / t : 1.0f;
        simplification = std::isnan(amount) ? 1.0f : std::min(std::max(amount, 0.0f), 1.0f);
    }
    for (OutlineShape& s : shapes)
        s.Simplify(simplification);
    for (OutlineShape& s : shapes)
        for (OutlinePoint& p : s.points)
        {
            p.x = RoundHalfUp(p.x);
            p.y = RoundHalfUp(p.y);
        }
}

// Returns a copy whose points are cleaned of collinear ones, which the rounding in Generate can
// create. Normals and costs of those points are reset to zero, and an index out of range gives an
// empty shape.
OutlineShape OutlineGenerator::GetOutline(int index) const
{
    OutlineShape copy;
    if (index < 0 || index >= (int)shapes.size())
        return copy;
    copy = shapes[index];
    dynamic_array<Vector2f> positions;
    for (const OutlinePoint& p : copy.points)
        positions.push_back(Vector2f(p.x, p.y));
    RemoveCollinearPoints(positions);
    copy.points.clear();
    for (const Vector2f& v : positions)
    {
        OutlinePoint p;
        p.x = v.x;
        p.y = v.y;
        copy.points.push_back(p);
    }
    return copy;
}

// Appends to the list without clearing it first.
void OutlineGenerator::GetOutlines(OutlineList& outlines) const
{
    for (int i = 0; i < (int)shapes.size(); ++i)
    {
        OutlineShape s = GetOutline(i);
        dynamic_array<Vector2f>& out = outlines.emplace_back();
        for (const OutlinePoint& p : s.points)
            out.push_back(Vector2f(p.x, p.y));
    }
}

// Joins the bounds recorded before simplification. Without shapes it returns false and leaves rect
// unchanged.
bool OutlineGenerator::GetBounds(OutlineRect& rect) const
{
    if (shapes.empty())
        return false;
    float x0 = shapes[0].xMin, y0 = shapes[0].yMin, x1 = shapes[0].xMax, y1 = shapes[0].yMax;
    for (const OutlineShape& s : shapes)
    {
        x0 = std::min(x0, s.xMin);
        y0 = std::min(y0, s.yMin);
        x1 = std::max(x1, s.xMax);
        y1 = std::max(y1, s.yMax);
    }
    rect.x = x0;
    rect.y = y0;
    rect.width = x1 - x0;
    rect.height = y1 - y0;
    return true;
}

bool OutlineGenerator::Triangulate(dynamic_array<Vector2f>& vertices, dynamic_array<uint16_t>& indices, bool snapToPixels) const
{
    if (shapes.empty())
        return false;
    vertices.clear();
    indices.clear();
    PolygonTessellator* tess = PolygonTessellator::Create(nullptr);
    if (tess == nullptr)
        return false;
    for (const OutlineShape& s : shapes)
    {
        dynamic_array<Vector2f> positions;
        for (const OutlinePoint& p : s.points)
            positions.push_back(Vector2f(p.x, p.y));
        RemoveCollinearPoints(positions);
        if (!positions.empty())
            tess->AddContour(2, positions.data(), sizeof(Vector2f), (int)positions.size());
    }
    // Under the nonzero rule an outline counts +1 and a hole inside it -1, so the hole sums to 0
    // and gets no triangles.
    bool ok = tess->Tessellate(kTessWindingNonZero, kTessPolygons, 3, 2, nullptr) != 0;
    const float* tv = tess->GetVertices();
    const int32_t* elements = tess->GetElements();
    int triangles = ok ? tess->GetElementCount() : 0;
    for (int t = 0; t < triangles && ok; ++t)
    {
        for (int c = 0; c < 3; ++c)
        {
            int v = elements[t * 3 + c];
            float x = tv[v * 2], y = tv[v * 2 + 1];
            size_t found = vertices.size();
            // Corners shared by triangles are merged by position; the linear search makes the cost
            // grow with the square of the vertex count.
            for (size_t k = 0; k < vertices.size(); ++k)
                if (std::fabs(vertices[k].x - x) <= 1e-5f && std::fabs(vertices[k].y - y) <= 1e-5f)
                {
                    found = k;
                    break;
                }
            if (found == vertices.size())
            {
                // Checked before adding, so the highest index handed out is 65535.
                if (vertices.size() >= (size_t)kMaxMeshVertices)
                {
                    // 16-bit indices would wrap: the caller keeps its rectangle mesh.
                    WarningString("Sprite outline mesh needs more than 65536 vertices; keeping the rectangle mesh.");
                    // The break leaves just the corner loop; the cleared flag ends the triangle
                    // loop and leads to the cleanup below.
                    ok = false;
                    break;
                }
                vertices.push_back(Vector2f(x, y));
            }
            indices.push_back((uint16_t)found);
        }
    }
    // Reached on success and failure alike, and after the last read of the tessellator's vertex
    // and element arrays.
    PolygonTessellator::Destroy(tess);
    if (!ok)
    {
        vertices.clear();
        indices.clear();
        return false;
    }
    // Snapping follows the merge, so vertices that land on the same pixel stay separate and the
    // indices remain valid.
    if (snapToPixels)
        for (Vector2f& v : vertices)
        {
            v.x = RoundHalfUp(v.x);
            v.y = RoundHalfUp(v.y);
        }
    return true;
}
