/*
 * Snaps points and rectangles by carrying them from element space into the space of a
 * pixel-perfect canvas, rounding them there and carrying them back. Both snapping calls first
 * build a frame with the two matrices, the grid origin and the scale; when no frame can be made
 * they return their input unsnapped. The hit test places the four corners in world space, then
 * either casts a camera ray at two triangles or measures the point's distance to the quad.
 */
#include "Runtime/UI/RectTransformUtil.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas.h"

#include <cmath>

namespace
{
// The frame of the pixel grid: the grid canvas's rect transform and the root scale factor.
struct PixelGridFrame
{
    Matrix4x4f toCanvas;   // element space to grid-canvas space
    Matrix4x4f fromCanvas; // its full inverse
    float originX, originY, scale;
};

// The frame is complete only when this returns true; callers must not read it otherwise.
bool MakePixelGridFrame(Transform& element, UI::Canvas* canvas, PixelGridFrame& frame)
{
    if (canvas == nullptr || canvas->GetRenderMode() == UI::Canvas::kRenderModeWorld)
        return false;
    const float scale = canvas->GetScaleFactor();
    // A zero or non-finite scale has no grid; snapping with it would divide by zero.
    if (scale == 0.0f || !std::isfinite(scale) || !canvas->GetPixelPerfect())
        return false;
    UI::Canvas* grid = canvas;
    // Climbs while each parent is pixel perfect and stops at the first that is not, so nested
    // canvases in an unbroken chain share the grid of the highest one.
    for (UI::Canvas* up = canvas->GetParentCanvas(); up != nullptr && up->GetPixelPerfect(); up = up->GetParentCanvas())
        grid = up;
    GameObject* gridObject = grid->GetGameObject();
    UI::RectTransform* gridRect = gridObject != nullptr ? dynamic_zolva_cast<UI::RectTransform>(UI::UIGetTransform(gridObject)) : nullptr;
    if (gridRect == nullptr)
        return false;
    MultiplyMatrices4x4(gridRect->GetWorldToLocalMatrix(), element.GetLocalToWorldMatrix(), frame.toCanvas);
    // Without an inverse a snapped point could not be brought back to element space, so there is
    // no snapping.
    if (!InvertMatrix4x4Full(frame.toCanvas, frame.fromCanvas))
        return false;
    const RectTransformRect r = gridRect->GetRect();
    frame.originX = r.x;
    frame.originY = r.y;
    frame.scale = scale;
    return true;
}

// Multiplies by the column-major matrix and divides by w. A w within 1e-7 of zero yields the
// origin instead of huge or infinite coordinates.
Vector3f ProjectThrough(const Matrix4x4f& m, const Vector3f& q)
{
    const float* d = m.m_Data;
    const float x = d[0] * q.x + d[4] * q.y + d[8] * q.z + d[12];
    const float y = d[1] * q.x + d[5] * q.y + d[9] * q.z + d[13];
    const float z = d[2] * q.x + d[6] * q.y + d[10] * q.z + d[14];
    const float w = d[3] * q.x + d[7] * q.y + d[11] * q.z + d[15];
    if (std::fabs(w) > 1e-7f)
        return Vector3f(x / w, y / w, z / w);
    return Vector3f(0.0f, 0.0f, 0.0f);
}

// With origin 0 and scale 2 the lines are 0.5 apart: 0.3 becomes floor(0.6 + 0.5) / 2 = 0.5. The
// scale must not be zero, which MakePixelGridFrame ensures.
float SnapToGrid(float value, float origin, float scale)
{
    // Round half up to the grid of 1/scale canvas units.
    return origin + std::floor(scale * (value - origin) + 0.5f) / scale;
}

Vector3f SnapPoint(const PixelGridFrame& frame, const Vector3f& local, bool snapX, bool snapY)
{
    const Vector3f c = ProjectThrough(frame.toCanvas, local);
    const Vector3f snapped(snapX ? SnapToGrid(c.x, frame.originX, frame.scale) : c.x, snapY ? SnapToGrid(c.y, frame.originY, frame.scale) : c.y, c.z);
    return ProjectThrough(frame.fromCanvas, snapped);
}
}

namespace RectTransformUtility
{
Vector2f PixelAdjustPoint(const Vector2f& point, Transform* element, UI::Canvas* canvas)
{
    PixelGridFrame frame;
    if (element == nullptr || !MakePixelGridFrame(*element, canvas, frame))
        return point;
    const Vector3f r = SnapPoint(frame, Vector3f(point.x, point.y, 0.0f), true, true);
    return Vector2f(r.x, r.y);
}

Rectf PixelAdjustRect(UI::RectTransform* rectTransform, UI::Canvas* canvas)
{
    if (rectTransform == nullptr)
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    const RectTransformRect r = rectTransform->GetRect();
    PixelGridFrame frame;
    if (!MakePixelGridFrame(*rectTransform, canvas, frame))
        return Rectf(r.x, r.y, r.width, r.height);
    // Each edge midpoint is snapped along the axis across its edge only.
    const Vector3f left = SnapPoint(frame, Vector3f(r.x, r.y + r.height * 0.5f, 0.0f), true, true);
    const Vector3f bottom = SnapPoint(frame, Vector3f(r.x + r.width * 0.5f, r.y, 0.0f), true, true);
    const Vector3f right = SnapPoint(frame, Vector3f(r.x + r.width, r.y + r.height * 0.5f, 0.0f), true, true);
    const Vector3f top = SnapPoint(frame, Vector3f(r.x + r.width * 0.5f, r.y + r.height, 0.0f), true, true);
    // The size comes from the snapped edges, not from rounding the width: on a grid of whole
    // units, x 0.4 and width 10.2 give edges 0 and 11, so width 11.
    return Rectf(left.x, bottom.y, right.x - left.x, top.y - bottom.y);
}

float DistancePointToSegment(const Vector2f& p, const Vector2f& a, const Vector2f& c)
{
    const float dx = c.x - a.x, dy = c.y - a.y;
    const float lengthSq = dx * dx + dy * dy;
    const float px = p.x - a.x, py = p.y - a.y;
    // t is the projection's place along the segment, 0 at a and 1 at c. From (0,0) to (10,0), the
    // point (13,4) has t 1.3, so c is nearest and the distance is 5. The zero-length test avoids
    // 0/0.
    const float t = lengthSq != 0.0f ? (px * dx + py * dy) / lengthSq : -1.0f;
    float qx = a.x, qy = a.y;
    if (lengthSq == 0.0f || t < 0.0f)
    {
        qx = a.x;
        qy = a.y;
    }
    else if (t > 1.0f)
    {
        qx = c.x;
        qy = c.y;
    }
    else
    {
        qx = a.x + t * dx;
        qy = a.y + t * dy;
    }
    return std::sqrt((p.x - qx) * (p.x - qx) + (p.y - qy) * (p.y - qy));
}

float DistanceToQuad(const Vector3f corners[4], const Vector2f& p)
{
    bool inside = false;
    const int edges[4][2] = {{1, 0}, {2, 1}, {3, 2}, {0, 3}};
    for (const auto& edge : edges)
    {
        const Vector3f& a = corners[edge[0]];
        const Vector3f& c = corners[edge[1]];
        // Strict on both ends, so a corner level with the point is not counted twice, and a
        // horizontal edge never reaches the division below.
        if ((a.y < p.y) != (c.y < p.y))
        {
            const float crossing = a.x + (p.y - a.y) * (c.x - a.x) / (c.y - a.y);
            if (p.x < crossing)
                inside = !inside;
        }
    }
    if (inside)
        return 0.0f;
    float best = INFINITY;
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f& a = corners[i];
        const Vector3f& c = corners[(i + 1) & 3];
        // fmin passes over a NaN operand, so if every distance is NaN the result stays infinite
        // and the point counts as outside.
        best = std::fmin(best, DistancePointToSegment(p, Vector2f(a.x, a.y), Vector2f(c.x, c.y)));
    }
    return best;
}

bool PointInRectangle(const Vector2f& screenPoint, UI::RectTransform* rectTransform, Camera* camera)
{
    if (rectTransform == nullptr)
        return false;
    const RectTransformRect r = rectTransform->GetRect();
    const Vector3f local[4] = {Vector3f(r.x, r.y, 0.0f), Vector3f(r.x, r.y + r.height, 0.0f), Vector3f(r.x + r.width, r.y + r.height, 0.0f),
                               Vector3f(r.x + r.width, r.y, 0.0f)};
    const Matrix4x4f toWorld = rectTransform->GetLocalToWorldMatrix();
    Vector3f world[4];
    for (int i = 0; i < 4; ++i)
        world[i] = toWorld.MultiplyPoint3(local[i]);
    if (camera != nullptr)
    {
        const Ray ray = camera->ScreenPointToRay(screenPoint);
        // The corners run around the rectangle, so these triangles share the diagonal 0-2 and
        // together cover it.
        return IntersectRayTriangle(ray, world[0], world[1], world[2]) || IntersectRayTriangle(ray, world[0], world[2], world[3]);
    }
    // Without a camera, world x and y are compared directly with the screen point and z is
    // ignored.
    return DistanceToQuad(world, screenPoint) == 0.0f;
}
}
