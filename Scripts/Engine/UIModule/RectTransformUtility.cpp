// ZolvaEngine.RectTransformUtility: screen-to-rectangle geometry and layout flipping for UI
// rectangles. Hit tests and pixel snapping are native; rays, plane hits and flips are computed here.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"
#include "Scripts/Engine/UIModule/UIModule.h"

// Turns screen points into rays, plane hits and rectangle-local points, and mirrors or transposes
// the layout of a rectangle and, on request, its rectangle descendants. The queries are layered:
// the local point is made from the world point, which is made from the ray. A query that misses
// returns false and leaves its out value at zero. The flips read and write layout through the
// RectTransform accessors, children before parent. Containment and pixel snapping go straight to
// native calls, and the table at the end binds the functions to their script names.
KAVRIN_DECLARE_CLASS(ZolvaEngine_RectTransformUtility);

namespace ZolvaEngine
{
struct Canvas;

namespace
{
KAVRIN_EXTERN(PointInRectangle_Injected,
              "ZolvaEngine.RectTransformUtility::PointInRectangle_Injected(ZolvaEngine.Vector2&,ZolvaEngine.RectTransform,ZolvaEngine."
              "Camera)",
              bool(Vector2&, RectTransform*, Camera*));
KAVRIN_EXTERN(PixelAdjustPoint_Injected,
              "ZolvaEngine.RectTransformUtility::PixelAdjustPoint_Injected(ZolvaEngine.Vector2&,ZolvaEngine.Transform,ZolvaEngine."
              "Canvas,ZolvaEngine.Vector2&)",
              void(Vector2&, Transform*, Canvas*, Vector2&));
KAVRIN_EXTERN(PixelAdjustRect_Injected,
              "ZolvaEngine.RectTransformUtility::PixelAdjustRect_Injected(ZolvaEngine.RectTransform,ZolvaEngine.Canvas,ZolvaEngine."
              "Rect&)",
              void(RectTransform*, Canvas*, Rect&));
// An instance call: the signature string lists just the point, eye and ray, while the function
// type takes the camera first. The eye enum travels as a plain int32_t.
KAVRIN_EXTERN(Camera_ScreenPointToRay_Injected,
              "ZolvaEngine.Camera::ScreenPointToRay_Injected(ZolvaEngine.Vector2&,ZolvaEngine.Camera/MonoOrStereoscopicEye,ZolvaEngine."
              "Ray&)",
              void(Camera*, Vector2&, int32_t, Ray&));

// The camera's own eye when none is named.
constexpr int32_t kMonoEye = 2;
// Without a camera the ray starts this far in front of the screen plane.
constexpr float kScreenRayStart = -100.0f;

bool RectTransformUtility_PointInRectangle(Vector2 screenPoint, RectTransform* rect, Camera* cam)
{
    return PointInRectangle_Injected(screenPoint, rect, cam);
}
Vector2 RectTransformUtility_PixelAdjustPoint(Vector2 point, Transform* elementTransform, Canvas* canvas)
{
    // Zeroed first, so the returned value is defined even if the native call writes nothing.
    Vector2 result{};
    PixelAdjustPoint_Injected(point, elementTransform, canvas, result);
    return result;
}
Rect RectTransformUtility_PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas)
{
    Rect result{};
    PixelAdjustRect_Injected(rectTransform, canvas, result);
    return result;
}

// Both containment forms carry the same script name in the table below; the C++ names differ so
// that each entry names exactly one function. This one passes a null camera.
bool RectTransformUtility_RectangleContainsScreenPoint(RectTransform* rect, Vector2 screenPoint)
{
    return RectTransformUtility_PointInRectangle(screenPoint, rect, nullptr);
}
bool RectTransformUtility_RectangleContainsScreenPointCamera(RectTransform* rect, Vector2 screenPoint, Camera* cam)
{
    return RectTransformUtility_PointInRectangle(screenPoint, rect, cam);
}

// A null or destroyed camera takes the fallback ray, which treats screen coordinates as world x
// and y and looks along +z.
Ray RectTransformUtility_ScreenPointToRay(Camera* cam, Vector2 screenPos)
{
    if (Object_op_Implicit(reinterpret_cast<Object*>(cam)))
    {
        Ray ray{};
        Camera_ScreenPointToRay_Injected(cam, screenPos, kMonoEye, ray);
        return ray;
    }
    return {{screenPos.x, screenPos.y, kScreenRayStart}, {0.0f, 0.0f, 1.0f}};
}

// Intersects the screen ray with the infinite plane of the rectangle, not with its bounds, so a
// point outside the rectangle's edges can still succeed. Callers that need containment must test
// it separately.
bool RectTransformUtility_ScreenPointToWorldPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam, Vector3& worldPoint)
{
    // Cleared before the raycast, so a miss hands back zero and not the caller's old value.
    worldPoint = {0.0f, 0.0f, 0.0f};
    const Ray ray = RectTransformUtility_ScreenPointToRay(cam, screenPoint);
    Plane plane{};
    // The plane passes through the transform's position, and its normal is the rectangle's own -z
    // axis turned into world space. Unrotated, it faces against the fallback ray.
    Plane_ctor(&plane, Quaternion_op_Multiply(Transform_get_rotation(&rect->base), Vector3{0.0f, 0.0f, -1.0f}),
               Transform_get_position(&rect->base));
    float enter = 0.0f;
    // The plane must lie ahead of the ray's origin. With the fallback ray starting at z = -100, a
    // plane at z = -300 would need a distance of -200 and counts as a miss.
    if (!Plane_Raycast(&plane, ray, enter))
        return false;
    // Origin plus distance along the direction: a plane at z = 5 gives enter = 105 from z = -100,
    // so the hit has z = 5.
    worldPoint = Vector3_op_Addition(ray.m_Origin, Vector3_op_Multiply(ray.m_Direction, enter));
    return true;
}

bool RectTransformUtility_ScreenPointToLocalPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam, Vector2& localPoint)
{
    localPoint = {0.0f, 0.0f};
    Vector3 world{};
    if (!RectTransformUtility_ScreenPointToWorldPointInRectangle(rect, screenPoint, cam, world))
        return false;
    // The hit lies on the rectangle's own plane, so its local z is zero apart from rounding and
    // can be dropped.
    const Vector3 local = Transform_InverseTransformPoint(&rect->base, world);
    localPoint = {local.x, local.y};
    return true;
}

Vector2 RectTransformUtility_GetTransposed(Vector2 input) { return {input.y, input.x}; }

// Returns a reference, so assigning to the result changes the caller's vector. Any axis other than
// 0 selects y.
float& Axis(Vector2& v, int32_t axis) { return axis == 0 ? v.x : v.y; }

// The RectTransform children of `rect`, in child order.
template <class F>
void ForEachRectChild(RectTransform* rect, F&& visit)
{
    // The count is read once, so a visitor must not add or remove children of this rectangle.
    const int32_t count = Transform_get_childCount(&rect->base);
    for (int32_t i = 0; i < count; ++i)
    {
        Transform* child = Transform_GetChild(&rect->base, i);
        // Compares for the exact class. A child with a plain Transform is skipped, and so is
        // everything beneath it, because the flips recurse just through visited children.
        if (child != nullptr && kavrin_object_get_class(&child->base.base.header) == ZolvaEngine_RectTransform)
            visit(reinterpret_cast<RectTransform*>(child));
    }
}

void RectTransformUtility_FlipLayoutOnAxis(RectTransform* rect, int32_t axis, bool keepPositioning, bool recursive)
{
    if (!Object_op_Implicit(reinterpret_cast<Object*>(rect)))
        return;
    // Children are flipped with keepPositioning false whatever the caller passed; the flag applies
    // to the topmost rectangle alone.
    if (recursive)
        ForEachRectChild(rect, [&](RectTransform* child) { RectTransformUtility_FlipLayoutOnAxis(child, axis, false, true); });

    Vector2 pivot = RectTransform_get_pivot(rect);
    // Mirrors the pivot within the 0 to 1 range: 0.25 becomes 0.75, and 0.5 stays.
    Axis(pivot, axis) = 1.0f - Axis(pivot, axis);
    RectTransform_set_pivot(rect, pivot);
    if (keepPositioning)
        return;

    Vector2 position = RectTransform_get_anchoredPosition(rect);
    Axis(position, axis) = -Axis(position, axis);
    RectTransform_set_anchoredPosition(rect, position);

    Vector2 anchorMin = RectTransform_get_anchorMin(rect);
    Vector2 anchorMax = RectTransform_get_anchorMax(rect);
    // Saved because anchorMin is overwritten before anchorMax is derived from it. Mirroring also
    // swaps the two ends, which keeps min at or below max: 0.2 and 0.6 become 0.4 and 0.8.
    const float oldMin = Axis(anchorMin, axis);
    Axis(anchorMin, axis) = 1.0f - Axis(anchorMax, axis);
    Axis(anchorMax, axis) = 1.0f - oldMin;
    RectTransform_set_anchorMin(rect, anchorMin);
    RectTransform_set_anchorMax(rect, anchorMax);
}

// Swaps x and y in each layout value, so width and height trade places.
void RectTransformUtility_FlipLayoutAxes(RectTransform* rect, bool keepPositioning, bool recursive)
{
    if (!Object_op_Implicit(reinterpret_cast<Object*>(rect)))
        return;
    if (recursive)
        ForEachRectChild(rect, [&](RectTransform* child) { RectTransformUtility_FlipLayoutAxes(child, false, true); });

    RectTransform_set_pivot(rect, RectTransformUtility_GetTransposed(RectTransform_get_pivot(rect)));
    // The size is swapped even when keepPositioning is set; that flag protects the anchored
    // position and anchors.
    RectTransform_set_sizeDelta(rect, RectTransformUtility_GetTransposed(RectTransform_get_sizeDelta(rect)));
    if (keepPositioning)
        return;
    RectTransform_set_anchoredPosition(rect, RectTransformUtility_GetTransposed(RectTransform_get_anchoredPosition(rect)));
    RectTransform_set_anchorMin(rect, RectTransformUtility_GetTransposed(RectTransform_get_anchorMin(rect)));
    RectTransform_set_anchorMax(rect, RectTransformUtility_GetTransposed(RectTransform_get_anchorMax(rect)));
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_RectTransformUtility, kavrin::Object, kUIModuleAssembly,
                   "public sealed class ZolvaEngine.RectTransformUtility")
    KAVRIN_METHOD(RectTransformUtility_PointInRectangle, "private static PointInRectangle(screenPoint, rect, cam)")
    KAVRIN_METHOD(RectTransformUtility_PixelAdjustPoint, "public static PixelAdjustPoint(point, elementTransform, canvas)")
    KAVRIN_METHOD(RectTransformUtility_PixelAdjustRect, "public static PixelAdjustRect(rectTransform, canvas)")
    KAVRIN_METHOD(RectTransformUtility_RectangleContainsScreenPoint, "public static RectangleContainsScreenPoint(rect, screenPoint)")
    KAVRIN_METHOD(RectTransformUtility_RectangleContainsScreenPointCamera,
                  "public static RectangleContainsScreenPoint(rect, screenPoint, cam)")
    KAVRIN_METHOD(RectTransformUtility_ScreenPointToWorldPointInRectangle,
                  "public static ScreenPointToWorldPointInRectangle(rect, screenPoint, cam, out worldPoint)")
    KAVRIN_METHOD(RectTransformUtility_ScreenPointToLocalPointInRectangle,
                  "public static ScreenPointToLocalPointInRectangle(rect, screenPoint, cam, out localPoint)")
    KAVRIN_METHOD(RectTransformUtility_ScreenPointToRay, "public static ScreenPointToRay(cam, screenPos)")
    KAVRIN_METHOD(RectTransformUtility_FlipLayoutOnAxis, "public static FlipLayoutOnAxis(rect, axis, keepPositioning, recursive)")
    KAVRIN_METHOD(RectTransformUtility_FlipLayoutAxes, "public static FlipLayoutAxes(rect, keepPositioning, recursive)")
    KAVRIN_METHOD(RectTransformUtility_GetTransposed, "private static GetTransposed(input)")
KAVRIN_END_CLASS()
