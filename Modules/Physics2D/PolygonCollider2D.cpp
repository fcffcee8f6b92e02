/*
 * Turns the collider's stored paths into convex solver polygons, or into integer paths for a
 * composite. CreateShapes places the points by matrix and offset, thins out near-duplicates,
 * tessellates the outlines into pieces of at most eight corners and checks each piece before it
 * builds a b2PolygonShape. With tiling active, the paths are first re-tiled by a job and united
 * through the Clipper library. The path setters replace non-finite points in m_Points before they
 * call Recreate, while loading only fills m_Points and leaves that repair to CheckConsistency.
 */
#include "Modules/Physics2D/PolygonCollider2D.h"

#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/Solver/b2PolygonShape.h"
#include "Runtime/2D/PolygonTessellator.h"
#include "Runtime/2D/SpritePhysicsShapeTiling.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/RendererBounds.h"
#include "Runtime/Graphics/Mesh/SerializedVectorRecords.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeConverter.h"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <new>

ZOLVA_IMPLEMENT_CLASS(PolygonCollider2D, 60, kClassSealed)
IMPLEMENT_OBJECT_SERIALIZE(PolygonCollider2D)
INSTANTIATE_TEMPLATE_TRANSFER(PolygonCollider2D)

namespace
{
// The stored form of the paths: a "Polygon2D" record holding "m_Paths".
struct SerializedPolygonPaths2D
{
    // This type name and the field name in Transfer are part of the stored data, so changing
    // either breaks the match with saved files.
    static const char* GetTypeString() { return "Polygon2D"; }
    static constexpr bool MightContainPPtr() { return false; }
    static constexpr bool AllowTypeNameConversion() { return false; }

    dynamic_array<dynamic_array<SerializedVector2f>> m_Paths{kMemTempAlloc};

    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Paths, "m_Paths");
    }
};

// Placed points of a short path stay on the stack; longer paths use the temporary allocator.
const size_t kPolygonStackScratchPoints = 2000 / sizeof(Vector2f);
// Placed coordinates closer to zero than this become exactly 0 before tessellation.
const float kPolygonSnapToZero = 1.1920929e-6f;
// A squared length: a hull edge of about 1.19e-7 units or less makes the polygon invalid.
const float kPolygonMinEdgeLength2 = 1.4210855e-14f;
const float kPolygonMinArea = 1.1920929e-7f;
// Sets the tessellator's piece size, the stride of its element list and the size of the fixed
// corner arrays, so these change together. Box2D's usual limit for a polygon is also 8.
const int kPolygonMaxVertices = 8;

// Positive when b lies counter-clockwise from a; the hull walk and the area sum both depend on
// this sign.
inline float PolygonCross2D(const Vector2f& a, const Vector2f& b)
{
    return a.x * b.y - a.y * b.x;
}

// Squared to avoid a root, so the tolerances compared with it must be squared too.
inline float PolygonDistance2(const Vector2f& a, const Vector2f& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Integer paths of the clipping library from placed float paths (units of 1e-7, truncated).
void ToClipperPaths2D(const dynamic_array<dynamic_array<int64_t>>& in, ClipperLib::Paths& out)
{
    out.resize(in.size());
    for (size_t i = 0; i < in.size(); ++i)
    {
        out[i].clear();
        // Each inner array is flat, x then y. The k + 1 bound leaves out an unpaired last number
        // instead of reading past the end.
        for (size_t k = 0; k + 1 < in[i].size(); k += 2)
            out[i].push_back(ClipperLib::IntPoint((ClipperLib::cInt)in[i][k], (ClipperLib::cInt)in[i][k + 1]));
    }
}

// Places one point with the collider's offset; z only feeds the validity test.
inline void PlacePolygonPoint(const Matrix4x4f& m, const Vector2f& p, const Vector2f& offset, float& x, float& y, float& z)
{
    // The offset is added before the matrix is applied, so it is in local space and turns and
    // scales with the collider.
    const float a = p.x + offset.x, b = p.y + offset.y;
    x = m.Get(0, 0) * a + m.Get(0, 1) * b + m.Get(0, 3);
    y = m.Get(1, 0) * a + m.Get(1, 1) * b + m.Get(1, 3);
    z = m.Get(2, 0) * a + m.Get(2, 1) * b + m.Get(2, 3);
}

// A placed point too far or not finite rejects its path before any integer scaling: 1e6 units
// times 1e7 still fits the clipping library's range.
inline bool PlacedPolygonPointIsUsable(float x, float y, float z)
{
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        return false;
    // Squaring a large finite coordinate can overflow to infinity; the comparison then fails and
    // the point is rejected as it should be.
    return x * x + y * y + z * z <= PolygonCollider2D::kMaxPointDistance2;
}

// The integer form of paths: each placed (or, with identity and no offset, raw) path scaled by
// 1e7 and truncated. A path with a rejected point is left out.
void PolygonPathsToIntegers2D(const Polygon2D::TPaths& paths, const Matrix4x4f& matrix, const Vector2f& offset,
                              dynamic_array<dynamic_array<int64_t>>& out)
{
    for (const Polygon2D::TPath& path : paths)
    {
        dynamic_array<int64_t> ints(kMemTempAlloc);
        ints.reserve(path.size() * 2);
        bool usable = true;
        for (const Vector2f& p : path)
        {
            float x, y, z;
            PlacePolygonPoint(matrix, p, offset, x, y, z);
            if (!PlacedPolygonPointIsUsable(x, y, z))
            {
                usable = false;
                break;
            }
            // Scaled as double because 1e6 units become 1e13, more than a float's 24 bits can hold
            // exactly. The cast cuts off the fraction: 1.5 gives 15000000, and 0.00000019 gives 1.
            ints.push_back((int64_t)((double)x * PolygonCollider2D::kIntegerScale));
            ints.push_back((int64_t)((double)y * PolygonCollider2D::kIntegerScale));
        }
        if (usable && !ints.empty())
            out.push_back(std::move(ints));
    }
}

// Re-tiles the paths for the tiling record; the generator runs as a job and is waited for.
void RetilePolygonPaths2D(const SpriteTilingProperty& property, const Polygon2D& source, Polygon2D& result)
{
    JobFence fence;
    GenerateTiledPhysicsShape(fence, property, 3, source, result, PolygonCollider2D::kTolerance);
    // The wait must come before the return: the job fills result, which the callers read at once,
    // and the fence is local to this function.
    SyncFence(fence);
}
}

// Unites closed outlines under the non-zero rule, so an area covered by several paths with the
// same direction is merged and not cut out. Old contents of result are discarded, and false means
// that no outline was left.
bool UnitePolygonPaths2D(const dynamic_array<dynamic_array<int64_t>>& paths, dynamic_array<dynamic_array<int64_t>>& result)
{
    result.clear();
    ClipperLib::Paths subject;
    ToClipperPaths2D(paths, subject);
    ClipperLib::Clipper clipper;
    for (const ClipperLib::Path& path : subject)
    {
        if (path.size() < 3)
            continue;
        try
        {
            clipper.AddPath(path, ClipperLib::ptSubject, true);
        }
        catch (...)
        {
            // A coordinate beyond the library's range: the path is left out.
        }
    }
    ClipperLib::Paths united;
    clipper.Execute(ClipperLib::ctUnion, united, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    // Removes vertices within about 1.4 integer units of a neighbour, or that close to the line
    // between neighbours, which is about 1.4e-7 world units. This can empty a path, hence the
    // check in the loop below.
    ClipperLib::CleanPolygons(united, 1.415);
    for (const ClipperLib::Path& path : united)
    {
        if (path.empty())
            continue;
        dynamic_array<int64_t> ints(kMemTempAlloc);
        ints.reserve(path.size() * 2);
        for (const ClipperLib::IntPoint& p : path)
        {
            ints.push_back((int64_t)p.X);
            ints.push_back((int64_t)p.Y);
        }
        result.push_back(std::move(ints));
    }
    return !result.empty();
}

// Tells beforehand whether b2PolygonShape::Set can be given these points: it welds close points,
// walks their hull, then checks edge lengths and area. The points may come in any order, and one
// inside the hull is simply passed over. The tolerance is a squared distance.
bool IsValidConvexPolygon2D(const Vector2f* vertices, int count, float tolerance2)
{
    // The upper limit also protects the fixed arrays below, which have room for eight points.
    if (vertices == nullptr || count < 3 || count > kPolygonMaxVertices)
        return false;
    Vector2f kept[kPolygonMaxVertices];
    int n = 0;
    for (int i = 0; i < count; ++i)
    {
        bool unique = true;
        // Compares with all kept points, not just the last, so any two that remain are at least
        // the tolerance apart.
        for (int k = 0; k < n; ++k)
            if (PolygonDistance2(vertices[i], kept[k]) < tolerance2)
            {
                unique = false;
                break;
            }
        if (unique)
            kept[n++] = vertices[i];
    }
    if (n < 3)
        return false;

    // The rightmost point, the lowest one on a tie, must be a corner of the hull, so the walk can
    // start and end there.
    int start = 0;
    for (int i = 1; i < n; ++i)
        if (kept[i].x > kept[start].x || (kept[i].x == kept[start].x && kept[i].y < kept[start].y))
            start = i;

    int hull[kPolygonMaxVertices];
    int hullCount = 0;
    int current = start;
    for (;;)
    {
        // Ends a walk that does not come back to its start, which rounding can cause, before it
        // writes past the array.
        if (hullCount == kPolygonMaxVertices)
            return false;
        hull[hullCount++] = current;
        int candidate = current == 0 ? 1 : 0;
        for (int p = candidate + 1; p < n; ++p)
        {
            if (p == current)
                continue;
            const Vector2f e = kept[candidate] - kept[current];
            const Vector2f v = kept[p] - kept[current];
            const float c = PolygonCross2D(e, v);
            // A negative product means p lies clockwise of the candidate edge. Switching to it
            // leaves the other points on the left, so the hull runs counter-clockwise. On a
            // straight line the farther point wins: from (0, 0), with (1, 0) and (2, 0), the edge
            // goes to (2, 0) and the middle point is skipped.
            if (c < 0.0f || (c == 0.0f && PolygonDistance2(kept[p], kept[current]) > PolygonDistance2(kept[candidate], kept[current])))
                candidate = p;
        }
        current = candidate;
        if (current == start)
            break;
    }
    // Points on one line give a hull of only two corners.
    if (hullCount < 3)
        return false;

    Vector2f centre(0.0f, 0.0f);
    for (int i = 0; i < hullCount; ++i)
        centre += kept[hull[i]];
    centre *= 1.0f / (float)hullCount;
    float area = 0.0f;
    for (int i = 0; i < hullCount; ++i)
    {
        const Vector2f& a = kept[hull[i]];
        const Vector2f& b = kept[hull[(i + 1) % hullCount]];
        if (PolygonDistance2(a, b) <= kPolygonMinEdgeLength2)
            return false;
        // Adds the triangles between the centre and each edge, positive because the hull is
        // counter-clockwise. A unit square gives four times 0.25, so 1. Measuring from the centre
        // keeps precision for a small polygon far from the origin.
        area += 0.5f * PolygonCross2D(a - centre, b - centre);
    }
    return std::isfinite(area) && area > kPolygonMinArea;
}

namespace
{
// Tessellates the source paths into convex solver polygons appended to shapes; state is set to
// 2 when a piece is dropped. True when at least one shape was made.
bool DecomposePolygonPaths2D(const Polygon2D::TPaths& source, const Matrix4x4f& matrix, const Vector2f& offset, dynamic_array<b2Shape*>& shapes,
                             int32_t& state)
{
    // Checked before the tessellator is created, so this return has nothing to destroy.
    b2World* world = GetPhysicsManager2D().GetWorld();
    if (world == nullptr)
        return false;
    const float t2 = PolygonCollider2D::kTolerance * PolygonCollider2D::kTolerance;
    PolygonTessellator* tess = PolygonTessellator::Create(nullptr);
    if (tess == nullptr)
        return false;

    Vector2f stackScratch[kPolygonStackScratchPoints];
    dynamic_array<Vector2f> heapScratch(kMemTempAlloc);
    int contours = 0;
    for (const Polygon2D::TPath& path : source)
    {
        const size_t count = path.size();
        if (count < 3)
            continue;
        Vector2f* placed = stackScratch;
        if (count > kPolygonStackScratchPoints)
        {
            heapScratch.resize_uninitialized(count);
            placed = heapScratch.data();
        }
        size_t kept = 0;
        bool rejected = false;
        for (size_t i = 0; i < count; ++i)
        {
            float x, y, z;
            PlacePolygonPoint(matrix, path[i], offset, x, y, z);
            if (!PlacedPolygonPointIsUsable(x, y, z))
            {
                rejected = true;
                break;
            }
            // Removes the rounding residue of the matrix, so points a hair off an axis end up
            // exactly on it.
            if (std::fabs(x) < kPolygonSnapToZero)
                x = 0.0f;
            if (std::fabs(y) < kPolygonSnapToZero)
                y = 0.0f;
            const Vector2f p(x, y);
            // Compares with the last kept point, not the previous source point, so a run of tiny
            // steps cannot vanish altogether: with steps of 0.6 tolerances, every second point is
            // kept.
            if (kept == 0 || PolygonDistance2(p, placed[kept - 1]) > t2)
                placed[kept++] = p;
        }
        // Only this path is left out; the others still make shapes.
        if (rejected || kept < 3)
            continue;
        // The next path overwrites the same buffer, so this relies on AddContour having taken over
        // the points when it returns.
        tess->AddContour(2, placed, (int)sizeof(Vector2f), (int)kept);
        ++contours;
    }

    bool made = false;
    // Under the odd rule, a path lying inside another becomes a hole. The results are polygons of
    // up to eight corners, with two floats per vertex.
    if (contours > 0 && tess->Tessellate(kTessWindingOdd, kTessPolygons, kPolygonMaxVertices, 2, nullptr) != 0 && tess->GetElementCount() > 0)
    {
        const int pieces = tess->GetElementCount();
        const float* vertices = tess->GetVertices();
        const int32_t* elements = tess->GetElements();
        const size_t first = shapes.size();
        shapes.reserve(first + (size_t)pieces);
        for (int piece = 0; piece < pieces; ++piece)
        {
            Vector2f corners[kPolygonMaxVertices];
            int n = 0;
            for (int k = 0; k < kPolygonMaxVertices; ++k)
            {
                // Each piece takes eight slots, so piece 2 starts at slot 16; a piece with fewer
                // corners ends at its first negative index.
                const int32_t index = elements[piece * kPolygonMaxVertices + k];
                if (index < 0)
                    break;
                const Vector2f v(vertices[index * 2], vertices[index * 2 + 1]);
                if (n > 0 && PolygonDistance2(v, corners[n - 1]) <= t2)
                    continue;
                corners[n++] = v;
            }
            // Tested before memory is taken, so a dropped piece leaves nothing to free. The other
            // pieces still go in, so the result can be true while the state says that pieces were
            // dropped.
            if (n < 3 || !IsValidConvexPolygon2D(corners, n, t2))
            {
                state = Collider2D::kPiecesDropped;
                continue;
            }
            b2Vec2 points[kPolygonMaxVertices];
            for (int k = 0; k < n; ++k)
                points[k].Set(corners[k].x, corners[k].y);
            // The memory belongs to the world's block allocator, so the shape must be returned
            // there and not deleted. The caller receives the shape through the array.
            void* memory = world->m_blockAllocator.Allocate((int32)sizeof(b2PolygonShape));
            b2PolygonShape* polygon = new (memory) b2PolygonShape();
            polygon->m_radius = b2_defaultContactOffset;
            polygon->Set(points, n);
            shapes.push_back(polygon);
            made = true;
        }
    }
    // The vertex and element arrays come from the tessellator, so it is destroyed only after the
    // loop has read them.
    PolygonTessellator::Destroy(tess);
    return made;
}
}

PolygonCollider2D::PolygonCollider2D(MemLabelId label, ObjectCreationMode mode) : Super(label, mode), m_Points(kMemPhysics2D)
{
}

PolygonCollider2D::~PolygonCollider2D()
{
    m_Points.Clear();
}

void PolygonCollider2D::InitializeClass()
{
    static bool s_RenameRegistered = false;
    if (s_RenameRegistered)
        return;
    // Set so that a second call does not register the rename again. The rename lets data stored
    // under m_Poly load into m_Points.
    s_RenameRegistered = true;
    RegisterAllowNameConversion("PolygonCollider2D", "m_Poly", "m_Points");
}

template<class TransferFunction>
void PolygonCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SpriteTilingProperty, "m_SpriteTilingProperty", kTransferMetaFlag0x800000 | 0x11);
    transfer.Transfer(m_AutoTiling, "m_AutoTiling", kTransferMetaFlag0x800000);
    // Padding after the bool is part of the stored layout, so it must stay between these two
    // fields in reading and writing alike.
    transfer.Align();
    SerializedPolygonPaths2D record;
    if (!transfer.IsReading())
    {
        record.m_Paths.resize_initialized(m_Points.GetPaths().size());
        for (size_t i = 0; i < m_Points.GetPaths().size(); ++i)
            for (const Vector2f& p : m_Points.GetPath((int)i))
                record.m_Paths[i].push_back(SerializedVector2f(p));
    }
    transfer.Transfer(record, "m_Points");
    // When data of another layout is converted and holds no m_Points, the record stays empty.
    // Copying it would wipe the present paths, so they are replaced only if the property was
    // really read.
    if (transfer.IsReading() && (!transfer.IsConvertingTypeTree() || transfer.DidReadLastProperty()))
    {
        m_Points.SetPathCount((int)record.m_Paths.size());
        for (size_t i = 0; i < record.m_Paths.size(); ++i)
        {
            Polygon2D::TPath& path = m_Points.GetPath((int)i);
            path.clear();
            path.reserve(record.m_Paths[i].size());
            for (const SerializedVector2f& p : record.m_Paths[i])
                path.push_back(p.Get());
        }
    }
}

void PolygonCollider2D::Reset()
{
    Super::Reset();
    m_AutoTiling = false;
    m_Points.Clear();
}

// Makes a pentagon fitted to the renderer's local box. Extents of 1 and 2 give a radius of 2; a
// missing or flat box gives 1.
void PolygonCollider2D::SmartReset()
{
    Super::SmartReset();
    float r = 1.0f;
    Vector2f centre(0.0f, 0.0f);
    AABB bounds;
    if (m_GameObject != nullptr && GetRendererLocalBox(*m_GameObject, bounds))
    {
        const Vector3f extent = bounds.GetExtent();
        r = std::max(extent.x, extent.y);
        if (!(r > 0.0f))
            r = 1.0f;
        centre = Vector2f(bounds.GetCenter().x, bounds.GetCenter().y);
    }
    m_Points.SetRegularPolygon(5, Vector2f(r, r), centre);
}

void PolygonCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    // Transfer copies the stored points unchecked, so this is where loaded ones are repaired.
    m_Points.ReplaceNonFinitePoints();
}

// Null or empty input changes nothing, so a path cannot be emptied through here. The repair comes
// before Recreate because one non-finite point would have its whole path rejected.
void PolygonCollider2D::SetPath(int index, const Vector2f* points, size_t count)
{
    if (points == nullptr || count == 0)
        return;
    m_Points.SetPath(index, points, count);
    m_Points.ReplaceNonFinitePoints();
    Recreate(nullptr);
}

void PolygonCollider2D::SetPathCount(int count)
{
    m_Points.SetPathCount(count);
    m_Points.ReplaceNonFinitePoints();
    Recreate(nullptr);
}

// Takes only the first path of the given polygon and puts it in place of path 0; this collider's
// other paths stay as they are.
void PolygonCollider2D::OnSetPolygon2D(const Polygon2D& polygon)
{
    if (polygon.GetPathCount() == 0)
        return;
    const Polygon2D::TPath& path = polygon.GetPath(0);
    if (m_Points.GetPathCount() == 0)
        m_Points.SetPathCount(1);
    m_Points.SetPath(0, path);
    m_Points.ReplaceNonFinitePoints();
    Recreate(nullptr);
}

// The record is stored even while auto tiling is off, but shapes are rebuilt only when it is on.
// An equivalent record returns early and spares the rebuild.
void PolygonCollider2D::SetSpriteTilingProperty(const SpriteTilingProperty& property)
{
    if (m_SpriteTilingProperty.IsEquivalent(property))
        return;
    m_SpriteTilingProperty = property;
    if (m_AutoTiling)
        OnTilingChanged();
}

void PolygonCollider2D::OnTilingChanged()
{
    Recreate(nullptr);
}

// Returns true when at least one shape was appended. An inactive or missing game object returns
// false without touching m_ShapeCreationState.
bool PolygonCollider2D::CreateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& matrix)
{
    if (m_GameObject == nullptr || !m_GameObject->IsActive())
        return false;
    // The first path decides: with two points or fewer there, no shape is made, whatever the later
    // paths hold.
    if (m_Points.GetPathCount() == 0 || m_Points.GetPath(0).size() <= 2)
    {
        m_ShapeCreationState = kNoShape;
        return false;
    }
    if (!IsTilingActive())
        return DecomposePolygonPaths2D(m_Points.GetPaths(), matrix, m_Offset, shapes, m_ShapeCreationState);

    // Filled on a worker thread: not this thread's temporary memory.
    Polygon2D tiled(kMemPhysics2D);
    RetilePolygonPaths2D(m_SpriteTilingProperty, m_Points, tiled);
    dynamic_array<dynamic_array<int64_t>> ints(kMemTempAlloc), united(kMemTempAlloc);
    // Identity and no offset keep the union in local space, because the final call applies the
    // matrix and the offset; using them here too would place the paths twice.
    PolygonPathsToIntegers2D(tiled.GetPaths(), Matrix4x4f(Matrix4x4f::kIdentity), Vector2f(0.0f, 0.0f), ints);
    // The union must come before tessellation: where two tiles overlap, the winding can be 2, and
    // the odd rule would cut that area out as a hole.
    if (!UnitePolygonPaths2D(ints, united))
    {
        m_ShapeCreationState = kNoShape;
        return false;
    }
    Polygon2D source(kMemTempAlloc);
    source.SetPathCount((int)united.size());
    for (size_t i = 0; i < united.size(); ++i)
    {
        Polygon2D::TPath& path = source.GetPath((int)i);
        // Undoes the integer scaling, so 15000000 becomes 1.5 again.
        for (size_t k = 0; k + 1 < united[i].size(); k += 2)
            path.push_back(Vector2f((float)((double)united[i][k] * 1e-7), (float)((double)united[i][k + 1] * 1e-7)));
    }
    return DecomposePolygonPaths2D(source.GetPaths(), matrix, m_Offset, shapes, m_ShapeCreationState);
}

bool PolygonCollider2D::GetCompositePaths(dynamic_array<dynamic_array<int64_t>>& paths, const Matrix4x4f& matrix)
{
    if (m_GameObject == nullptr || !m_GameObject->IsActive())
        return false;
    if (m_Points.GetPathCount() == 0 || m_Points.GetPath(0).size() <= 2)
    {
        m_ShapeCreationState = kNoShape;
        return false;
    }
    if (!IsTilingActive())
    {
        // The array may already hold paths added earlier, so success is judged by growth and not
        // by its being non-empty.
        const size_t before = paths.size();
        PolygonPathsToIntegers2D(m_Points.GetPaths(), matrix, m_Offset, paths);
        return paths.size() > before;
    }
    // Filled on a worker thread: not this thread's temporary memory.
    Polygon2D tiled(kMemPhysics2D);
    RetilePolygonPaths2D(m_SpriteTilingProperty, m_Points, tiled);
    dynamic_array<dynamic_array<int64_t>> ints(kMemTempAlloc), united(kMemTempAlloc);
    // Here the matrix and offset go in before the union, unlike in CreateShapes, because the
    // integer paths are the final result and no later step places them.
    PolygonPathsToIntegers2D(tiled.GetPaths(), matrix, m_Offset, ints);
    if (!UnitePolygonPaths2D(ints, united))
        return false;
    for (dynamic_array<int64_t>& path : united)
        paths.push_back(std::move(path));
    return true;
}
