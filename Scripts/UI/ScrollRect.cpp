// ZolvaEngine.UI.ScrollRect: moves a content rectangle inside a view rectangle by dragging and the
// scroll wheel, holds it inside the view with a spring, a clamp or not at all, lets it glide on
// after a drag, drives optional scrollbars both ways and reports every change of its normalized
// position. Bounds are boxes in the view rectangle's local space.

#include "Scripts/UI/Selectable.h"

#include "Scripts/UI/Layout.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <cmath>
#include <limits>

namespace ZolvaEngine
{
namespace UI
{
namespace
{
using EventSystems::InputButton;
using EventSystems::PointerEventData;

// Seeds the search for the smallest and largest corner in ScrollRect_GetBounds: any ordinary
// coordinate is below the positive value and above its negative, so the first corner replaces both
// seeds.
constexpr float kScrollRectLargestFloat = 3.4028235e38f;

void ScrollRectEvent_ctor(ScrollRectEvent* self)
{
    self->base.m_ArgumentArray = nullptr;
    Events::ZolvaEventBase_Init(&self->base.base);
}

// Returns a reference, so callers can assign through it; LateUpdate and SetNormalizedPosition
// write single axes of the velocity this way. Axis 0 is x and any other number is y.
float& ScrollRectAxis(Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }
// The read-only counterpart for boxes: it returns a copy, and z is out of reach because scrolling
// happens in the plane.
float ScrollRectAxis(const Vector3& v, int axis) { return axis == 0 ? v.x : v.y; }
// Bounds stores a centre and half sizes, so the full size is twice the extents. An extent of 50
// gives a size of 100.
Vector3 ScrollRectSize(const Bounds& b) { return Vector3{b.m_Extents.x * 2.0f, b.m_Extents.y * 2.0f, b.m_Extents.z * 2.0f}; }
Vector3 ScrollRectMin(const Bounds& b) { return Vector3_op_Subtraction(b.m_Center, b.m_Extents); }
Vector3 ScrollRectMax(const Bounds& b) { return Vector3_op_Addition(b.m_Center, b.m_Extents); }
// Inverse of ScrollRectSize: takes a full size and stores half of it. Passing extents here by
// mistake would halve the box.
Bounds ScrollRectBoundsOf(Vector3 center, Vector3 size) { return Bounds{center, Vector3{size.x * 0.5f, size.y * 0.5f, size.z * 0.5f}}; }

// Compares the squared distance with the squared tolerance, which avoids a square root. The test
// is written as "not less than", so a NaN in either vector counts as a difference.
bool ScrollRectVectorsDiffer(Vector2 a, Vector2 b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return !(dx * dx + dy * dy < kVectorEpsilonSquared);
}

// Two boxes count as the same only when both centre and extents match under the engine's vector
// equality; a content box that moves without changing size is therefore still reported as changed.
bool ScrollRectBoundsDiffer(const Bounds& a, const Bounds& b)
{
    return !(Vector3_op_Equality(a.m_Center, b.m_Center) && Vector3_op_Equality(a.m_Extents, b.m_Extents));
}

Transform* ScrollRectTransform(ScrollRect* self) { return Component_get_transform(&self->base.base.base.base); }

void ScrollRectMarkLayoutForRebuild(RectTransform* rect) { LayoutRebuilder_MarkLayoutForRebuild(rect); }
void ScrollRectForceRebuildLayoutImmediate(RectTransform* rect) { LayoutRebuilder_ForceRebuildLayoutImmediate(rect); }

// Looks up a member of this class by name and parameter count and raises when it is not found, so
// callers can use the result without a null test. Both have to agree with what is registered for
// the class at the end.
kavrin::Method* ScrollRectOwnMember(const char* name, int params)
{
    kavrin::Method* method = kavrin_class_get_method_from_name(ZolvaEngine_UI_ScrollRect, name, params);
    if (method == nullptr)
        kavrin_raise_missing_method(name);
    return method;
}

// Content whose object was destroyed counts as none (engine equality), as a missing one does.
bool ScrollRectHasContent(ScrollRect* self) { return !UISelectableIsNone(self->m_Content); }

// Goes through virtual dispatch instead of calling ScrollRect_IsActive directly, so an override in
// a derived class is respected. This class's own version also requires content, and the handlers
// rely on that before they touch m_Content.
bool ScrollRectIsActiveVirtual(ScrollRect* self) { return EventSystems::UIBehaviour_IsActive_Virtual(&self->base); }

// Every move made by the wheel, a drag or the glide passes through here, so a derived class that
// overrides SetContentAnchoredPosition sees them all.
void ScrollRectSetContentAnchoredPositionVirtual(ScrollRect* self, Vector2 position)
{
    // A function-local static: the lookup runs on the first call only and the handle is reused
    // afterwards.
    static kavrin::Method* method = ScrollRectOwnMember("SetContentAnchoredPosition", 1);
    kavrin::CallVirtual<void>(method, self, position);
}

// The common route of the normalized position setters and the scrollbar listeners, dispatched
// virtually so that an override of SetNormalizedPosition catches both.
void ScrollRectSetNormalizedPositionVirtual(ScrollRect* self, float value, int32_t axis)
{
    static kavrin::Method* method = ScrollRectOwnMember("SetNormalizedPosition", 2);
    kavrin::CallVirtual<void>(method, self, value, axis);
}

// ---- the cached rectangles ----

RectTransform* ScrollRect_get_viewRect(ScrollRect* self)
{
    // A destroyed viewport reads as none, so the view falls back to this component's rectangle.
    if (UISelectableIsNone(self->m_ViewRect))
        self->m_ViewRect = self->m_Viewport;
    // With no usable viewport the component scrolls inside its own rectangle. The result stays
    // cached in m_ViewRect and is looked up again only once that reference reads as none.
    if (UISelectableIsNone(self->m_ViewRect))
        self->m_ViewRect = reinterpret_cast<RectTransform*>(
            kavrin_object_castclass(reinterpret_cast<kavrin::Object*>(ScrollRectTransform(self)), ZolvaEngine_RectTransform));
    return self->m_ViewRect;
}

// Fetched on first use and kept. It is this component's own rectangle, the one marked for layout,
// and it can differ from the view rectangle when a viewport is assigned.
RectTransform* ScrollRect_get_rectTransform(ScrollRect* self)
{
    if (UISelectableIsNone(self->m_Rect))
        self->m_Rect = reinterpret_cast<RectTransform*>(Component_GetComponentOf(&self->base.base.base.base, ZolvaEngine_RectTransform));
    return self->m_Rect;
}

// Reads the view's rectangle afresh and turns its corner-and-size form into centre and extents.
// With an xMin of -50 and a width of 200 the centre is -50 + 100 = 50 and the x extent is 100.
// Nothing is stored; callers assign m_ViewBounds themselves.
Bounds ScrollRectViewBoundsNow(ScrollRect* self)
{
    const Rect r = UISelectableRect(ScrollRect_get_viewRect(self));
    return ScrollRectBoundsOf(Vector3{r.m_XMin + r.m_Width * 0.5f, r.m_YMin + r.m_Height * 0.5f, 0.0f}, Vector3{r.m_Width, r.m_Height, 0.0f});
}

// ---- bounds ----

Bounds ScrollRect_GetBounds(ScrollRect* self)
{
    // Without content the result is a zero box at the origin, which UpdateBounds stores as it is.
    if (!ScrollRectHasContent(self))
        return Bounds{};
    // Fills the component's one four-element array, so no array is allocated per call. Its
    // contents are valid only until the next call.
    UISelectableGetWorldCorners(self->m_Content, self->m_Corners);
    // World corners are brought into the view's local space so that the content box can be
    // compared directly with the view box, which is already in that space.
    const Matrix4x4 m = UISelectableWorldToLocal(&ScrollRect_get_viewRect(self)->base);
    Vector3 vMin{kScrollRectLargestFloat, kScrollRectLargestFloat, kScrollRectLargestFloat};
    Vector3 vMax{-kScrollRectLargestFloat, -kScrollRectLargestFloat, -kScrollRectLargestFloat};
    // All four corners are needed, not just two opposite ones: if the content is rotated relative
    // to the view, any corner may hold an extreme, and the result is the axis-aligned box around
    // them.
    for (uint32_t j = 0; j < 4; ++j)
    {
        const Vector3 p = kavrin::ArrayElements<Vector3>(self->m_Corners)[j];
        // Applies the first three rows of the matrix by hand, with the fourth column as the
        // translation. There is no perspective divide.
        const Vector3 v{((m.m00 * p.x + m.m01 * p.y) + m.m02 * p.z) + m.m03, ((m.m10 * p.x + m.m11 * p.y) + m.m12 * p.z) + m.m13,
                        ((m.m20 * p.x + m.m21 * p.y) + m.m22 * p.z) + m.m23};
        vMin = Vector3_Min(v, vMin);
        vMax = Vector3_Max(v, vMax);
    }
    // A box at the minimum with no size, grown to hold the maximum.
    const Vector3 lo = Vector3_Min(vMin, vMax);
    const Vector3 hi = Vector3_Max(vMin, vMax);
    // Half the span on each axis; adding it to the low corner gives the centre. Corners running
    // from x = -150 to 50 give an extent of 100 and a centre of -50.
    const Vector3 extents{(hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, (hi.z - lo.z) * 0.5f};
    return Bounds{Vector3_op_Addition(lo, extents), extents};
}

// Works on the caller's size and position through references and leaves the view box and the pivot
// unchanged. Only the computed box grows; the content's own transform is not touched.
void ScrollRect_AdjustBounds(Bounds& viewBounds, Vector2& contentPivot, Vector3& contentSize, Vector3& contentPos)
{
    // The content box is never smaller than the view; the pivot decides where the added size goes.
    const Vector3 viewSize = ScrollRectSize(viewBounds);
    // Positive where the view is larger than the content. Depth stays at zero because nothing
    // scrolls along it.
    const Vector3 excess{viewSize.x - contentSize.x, viewSize.y - contentSize.y, 0.0f};
    if (excess.x > 0.0f)
    {
        // Shifts the centre so that the edge at the pivot stays put. For a view of 100, content of
        // 60 and a pivot of 0, the excess is 40 and the centre moves by +20: the left edge was
        // centre - 30 and is now centre + 20 - 50, the same place. A pivot of 0.5 shifts nothing.
        contentPos.x -= excess.x * (contentPivot.x - 0.5f);
        contentSize.x = viewSize.x;
    }
    if (excess.y > 0.0f)
    {
        contentPos.y -= excess.y * (contentPivot.y - 0.5f);
        contentSize.y = viewSize.y;
    }
}

// Refreshes both cached boxes from the current transforms. The offset, normalized position and
// scrollbar code reads these fields, so this has to run after anything that moves or resizes the
// content or view and before those results are used.
void ScrollRect_UpdateBounds(ScrollRect* self)
{
    self->m_ViewBounds = ScrollRectViewBoundsNow(self);
    self->m_ContentBounds = ScrollRect_GetBounds(self);
    if (!ScrollRectHasContent(self))
        return;
    // The raw content box is unpacked into size and centre, widened to at least the view, and
    // packed again. After this the content box is no smaller than the view in x and y, which
    // CalculateOffset depends on.
    Vector3 contentSize = ScrollRectSize(self->m_ContentBounds);
    Vector3 contentPos = self->m_ContentBounds.m_Center;
    Vector2 contentPivot = RectTransform_get_pivot(self->m_Content);
    ScrollRect_AdjustBounds(self->m_ViewBounds, contentPivot, contentSize, contentPos);
    self->m_ContentBounds = ScrollRectBoundsOf(contentPos, contentSize);
}

// Returns the correction that brings the content back to the view's edge if it were first moved by
// delta, or zero where no gap would open. It reads the cached boxes, so callers run UpdateBounds
// first, and delta must be measured from the position those boxes describe.
Vector2 ScrollRect_CalculateOffset(ScrollRect* self, Vector2 delta)
{
    Vector2 offset{0.0f, 0.0f};
    if (self->m_MovementType == ScrollRectMovementType::Unrestricted)
        return offset;
    const Vector3 contentMin = ScrollRectMin(self->m_ContentBounds);
    const Vector3 contentMax = ScrollRectMax(self->m_ContentBounds);
    const Vector2 min{contentMin.x + delta.x, contentMin.y + delta.y};
    const Vector2 max{contentMax.x + delta.x, contentMax.y + delta.y};
    const Vector3 viewMin = ScrollRectMin(self->m_ViewBounds);
    const Vector3 viewMax = ScrollRectMax(self->m_ViewBounds);
    // An axis that is switched off gets no correction, in keeping with SetContentAnchoredPosition,
    // which refuses to move it.
    if (self->m_Horizontal)
    {
        // A gap on the left: the content's left edge lies inside the view. With the view starting
        // at -50 and the content at -40 the correction is -50 - (-40) = -10. The right edge is
        // tested only when the left one has no gap; content at least as wide as the view cannot
        // leave both open.
        if (viewMin.x < min.x)
            offset.x = viewMin.x - min.x;
        else if (viewMax.x > max.x)
            offset.x = viewMax.x - max.x;
    }
    if (self->m_Vertical)
    {
        // The vertical case tests the top edge first, then the bottom one.
        if (viewMax.y > max.y)
            offset.y = viewMax.y - max.y;
        else if (viewMin.y < min.y)
            offset.y = viewMin.y - min.y;
    }
    return offset;
}

// Before the first finished layout pass the sizes may not be settled, so the canvases are updated
// at once. During a running layout rebuild this is skipped, since it would start another update
// from inside the current one. Rebuild sets the flag and OnDisable clears it.
void ScrollRect_EnsureLayoutHasRebuilt(ScrollRect* self)
{
    if (!self->m_HasRebuiltLayout && !CanvasUpdateRegistry_IsRebuildingLayout())
        UISelectableForceUpdateCanvases();
}

// ---- normalized position ----

float ScrollRectNormalizedOnAxis(ScrollRect* self, int axis)
{
    // Refreshes the boxes on every read, so the answer reflects the content's present position
    // even between frames.
    ScrollRect_UpdateBounds(self);
    const float contentSize = ScrollRectAxis(ScrollRectSize(self->m_ContentBounds), axis);
    const float viewSize = ScrollRectAxis(ScrollRectSize(self->m_ViewBounds), axis);
    const float viewMin = ScrollRectAxis(ScrollRectMin(self->m_ViewBounds), axis);
    const float contentMin = ScrollRectAxis(ScrollRectMin(self->m_ContentBounds), axis);
    // Nothing is hidden on this axis, so the division below would have a zero or negative divisor.
    // The answer becomes one of the two ends, depending on whether the content's low edge lies
    // below the view's.
    if (contentSize <= viewSize)
        return viewMin > contentMin ? 1.0f : 0.0f;
    // The hidden length before the view's low edge as a share of the whole hidden length. With the
    // view starting at 0 and 100 long, and content starting at -50 and 300 long, this is 50 / 200
    // = 0.25. On y, 0 is the bottom and 1 the top. The value is not clamped, so overstretched
    // content can read below 0 or above 1.
    return (viewMin - contentMin) / (contentSize - viewSize);
}

float ScrollRect_get_horizontalNormalizedPosition(ScrollRect* self) { return ScrollRectNormalizedOnAxis(self, 0); }
float ScrollRect_get_verticalNormalizedPosition(ScrollRect* self) { return ScrollRectNormalizedOnAxis(self, 1); }
void ScrollRect_set_horizontalNormalizedPosition(ScrollRect* self, float value) { ScrollRectSetNormalizedPositionVirtual(self, value, 0); }
void ScrollRect_set_verticalNormalizedPosition(ScrollRect* self, float value) { ScrollRectSetNormalizedPositionVirtual(self, value, 1); }

Vector2 ScrollRect_get_normalizedPosition(ScrollRect* self)
{
    const float x = ScrollRect_get_horizontalNormalizedPosition(self);
    return Vector2{x, ScrollRect_get_verticalNormalizedPosition(self)};
}
// The axes are applied one after the other, and each call refreshes the bounds itself, so the
// second works on the position the first one left.
void ScrollRect_set_normalizedPosition(ScrollRect* self, Vector2 value)
{
    ScrollRectSetNormalizedPositionVirtual(self, value.x, 0);
    ScrollRectSetNormalizedPositionVirtual(self, value.y, 1);
}

// These two are the scrollbar callbacks. A bar reports a single float, so each axis needs its own
// method to supply the axis number.
void ScrollRect_SetHorizontalNormalizedPosition(ScrollRect* self, float value) { ScrollRectSetNormalizedPositionVirtual(self, value, 0); }
void ScrollRect_SetVerticalNormalizedPosition(ScrollRect* self, float value) { ScrollRectSetNormalizedPositionVirtual(self, value, 1); }

// Computes where the content's low edge has to lie for the wanted value and shifts the content by
// the difference. Value is not clamped, so numbers outside 0 to 1 place the content beyond its
// edges.
void ScrollRect_SetNormalizedPosition(ScrollRect* self, float value, int32_t axis)
{
    // Comes before the bounds are read, because a layout pass can change the sizes they are taken
    // from.
    ScrollRect_EnsureLayoutHasRebuilt(self);
    ScrollRect_UpdateBounds(self);
    if (!ScrollRectHasContent(self))
        kavrin_raise_null_reference();
    const int a = axis == 0 ? 0 : 1;
    // The length that does not fit in the view. It is zero when the content box was widened to the
    // view, and then every value leads to the same position.
    const float hiddenLength = ScrollRectAxis(ScrollRectSize(self->m_ContentBounds), a) - ScrollRectAxis(ScrollRectSize(self->m_ViewBounds), a);
    const float contentBoundsMinPosition = ScrollRectAxis(ScrollRectMin(self->m_ViewBounds), a) - value * hiddenLength;
    Vector3 localPosition = Transform_get_localPosition(&self->m_Content->base);
    const float current = a == 0 ? localPosition.x : localPosition.y;
    // Moves the local position by the distance the content box has to travel. With a view minimum
    // of 0, a hidden length of 200 and a value of 0.25 the target is -50; if the content box now
    // starts at 0 and the local x is 10, the new x is 10 - 50 - 0 = -40. This takes one unit in
    // the view's space to equal one unit of localPosition.
    const float newLocalPosition = current + contentBoundsMinPosition - ScrollRectAxis(ScrollRectMin(self->m_ContentBounds), a);
    // Moves of 0.01 or less are ignored: this ends the loop between the bars and the view.
    if (std::fabs(current - newLocalPosition) > 0.01f)
    {
        (a == 0 ? localPosition.x : localPosition.y) = newLocalPosition;
        Transform_set_localPosition(&self->m_Content->base, localPosition);
        // Drops the glide on this axis, or the next LateUpdate would carry the content away from
        // the position just set. The other axis keeps its velocity.
        ScrollRectAxis(self->m_Velocity, a) = 0.0f;
        // The content has moved, so the cached boxes are stale until they are read again.
        ScrollRect_UpdateBounds(self);
    }
}

// ---- scrollbars ----

bool ScrollRect_get_hScrollingNeeded(ScrollRect* self)
{
    // Compares the cached boxes without refreshing them, so the caller must have updated them. The
    // 0.01 margin keeps rounding from making a bar appear for content that just fits. Outside play
    // mode the answer is true.
    if (UISelectableIsPlaying())
        return ScrollRectSize(self->m_ContentBounds).x > ScrollRectSize(self->m_ViewBounds).x + 0.01f;
    return true;
}

bool ScrollRect_get_vScrollingNeeded(ScrollRect* self)
{
    if (UISelectableIsPlaying())
        return ScrollRectSize(self->m_ContentBounds).y > ScrollRectSize(self->m_ViewBounds).y + 0.01f;
    return true;
}

// Sets each bar's handle size and value from the cached boxes. Offset is how far the content is
// pulled past its edge, and it only affects the handle size.
void ScrollRect_UpdateScrollbars(ScrollRect* self, Vector2 offset)
{
    if (!UISelectableIsNone(self->m_HorizontalScrollbar))
    {
        const float contentWidth = ScrollRectSize(self->m_ContentBounds).x;
        // The handle shows the visible share of the content and shrinks while it is overstretched.
        // A view of 100 over content of 400 gives 0.25; pulled 20 past the edge it is (100 - 20) /
        // 400 = 0.2. Content of zero width would divide by zero, so it gets a full handle.
        if (contentWidth > 0.0f)
            Scrollbar_set_size(self->m_HorizontalScrollbar, Mathf_Clamp01((ScrollRectSize(self->m_ViewBounds).x - std::fabs(offset.x)) / contentWidth));
        else
            Scrollbar_set_size(self->m_HorizontalScrollbar, 1.0f);
        // A bar's value change comes back through its listener to SetNormalizedPosition, whose
        // minimum move keeps the two from chasing each other.
        Scrollbar_set_value(self->m_HorizontalScrollbar, ScrollRect_get_horizontalNormalizedPosition(self));
    }
    if (!UISelectableIsNone(self->m_VerticalScrollbar))
    {
        const float contentHeight = ScrollRectSize(self->m_ContentBounds).y;
        if (contentHeight > 0.0f)
            Scrollbar_set_size(self->m_VerticalScrollbar, Mathf_Clamp01((ScrollRectSize(self->m_ViewBounds).y - std::fabs(offset.y)) / contentHeight));
        else
            Scrollbar_set_size(self->m_VerticalScrollbar, 1.0f);
        Scrollbar_set_value(self->m_VerticalScrollbar, ScrollRect_get_verticalNormalizedPosition(self));
    }
}

// Records the state that LateUpdate compares with on a later frame, both to detect changes and to
// measure the drag speed.
void ScrollRect_UpdatePrevData(ScrollRect* self)
{
    self->m_PrevPosition = !ScrollRectHasContent(self) ? Vector2{0.0f, 0.0f} : RectTransform_get_anchoredPosition(self->m_Content);
    self->m_PrevViewBounds = self->m_ViewBounds;
    self->m_PrevContentBounds = self->m_ContentBounds;
}

// Serves both axes despite the parameter names: the caller passes the need, the switch and the bar
// that belong to one axis.
void ScrollRect_UpdateOneScrollbarVisibility(bool xScrollingNeeded, bool xAxisEnabled, ScrollbarVisibility scrollbarVisibility, Scrollbar* scrollbar)
{
    if (UISelectableIsNone(scrollbar))
        return;
    GameObject* barObject = Component_get_gameObject(&scrollbar->base.base.base.base.base);
    // A permanent bar follows the axis switch alone, even if nothing needs scrolling. Both
    // auto-hide modes follow the need alone and do not look at the switch.
    const bool wanted = scrollbarVisibility == ScrollbarVisibility::Permanent ? xAxisEnabled : xScrollingNeeded;
    // Switches the object only when its state differs, because this runs every frame and a
    // redundant activation call is avoided.
    if (GameObject_get_activeSelf(barObject) != wanted)
        GameObject_SetActive(barObject, wanted);
}

void ScrollRect_UpdateScrollbarVisibility(ScrollRect* self)
{
    ScrollRect_UpdateOneScrollbarVisibility(ScrollRect_get_vScrollingNeeded(self), self->m_Vertical, self->m_VerticalScrollbarVisibility,
                                            self->m_VerticalScrollbar);
    ScrollRect_UpdateOneScrollbarVisibility(ScrollRect_get_hScrollingNeeded(self), self->m_Horizontal, self->m_HorizontalScrollbarVisibility,
                                            self->m_HorizontalScrollbar);
}

// The bar listeners: bound to this component, so a removal finds them by target and method.
kavrin::Method* ScrollRectListenerMethod(bool horizontal)
{
    // Both handles are resolved on the first call, whichever one is asked for. Attach and Detach
    // must get the same handle for the same bar, since removal matches on it.
    static kavrin::Method* h = ScrollRectOwnMember("SetHorizontalNormalizedPosition", 1);
    static kavrin::Method* v = ScrollRectOwnMember("SetVerticalNormalizedPosition", 1);
    return horizontal ? h : v;
}

// Adds this component as a listener of the bar's value event. The horizontal flag picks the
// callback, so it must match the bar's axis and the flag later given to Detach.
void ScrollRectAttach(ScrollRect* self, Scrollbar* bar, bool horizontal)
{
    if (UISelectableIsNone(bar))
        return;
    auto* callback = reinterpret_cast<Events::EventCallback1<float>*>(
        kavrin_delegate_new(Events::EventCallbackClass<float>(), &self->base.base.base.base.base.header, ScrollRectListenerMethod(horizontal)));
    Events::ZolvaEvent1_AddListener<float>(&bar->m_OnValueChanged->base, callback);
}

// The counterpart of Attach. No delegate has to be kept for the removal, because the target object
// and method identify the listener.
void ScrollRectDetach(ScrollRect* self, Scrollbar* bar, bool horizontal)
{
    if (UISelectableIsNone(bar))
        return;
    Events::ZolvaEventBase_RemoveListener(&bar->m_OnValueChanged->base.base, &self->base.base.base.base.base.header,
                                          reinterpret_cast<intptr_t>(ScrollRectListenerMethod(horizontal)));
}

// ---- dirtying ----

bool ScrollRect_IsActive(ScrollRect* self) { return EventSystems::UIBehaviour_IsActive(&self->base) && ScrollRectHasContent(self); }

// Asks for a new layout of this rectangle only. It is enough for changes that SetLayoutHorizontal
// reads directly, such as the scrollbar spacing.
void ScrollRect_SetDirty(ScrollRect* self)
{
    if (!ScrollRectIsActiveVirtual(self))
        return;
    ScrollRectMarkLayoutForRebuild(ScrollRect_get_rectTransform(self));
}

// The stronger form of SetDirty: it also registers the component itself, so that Rebuild runs and
// its first stage refreshes the cached bar data. Needed when the viewport, a scrollbar or a
// visibility mode changes, as UpdateCachedData derives its fields from those.
void ScrollRect_SetDirtyCaching(ScrollRect* self)
{
    if (!ScrollRectIsActiveVirtual(self))
        return;
    CanvasUpdateRegistry_RegisterCanvasElementForLayoutRebuild(&self->base.base.base.base.base.header);
    ScrollRectMarkLayoutForRebuild(ScrollRect_get_rectTransform(self));
}

// A resize of this rectangle changes the room available but not which bars exist, so the lighter
// form suffices.
void ScrollRect_OnRectTransformDimensionsChange(ScrollRect* self) { ScrollRect_SetDirty(self); }

// ---- construction and properties ----

void ScrollRect_ctor(ScrollRect* self)
{
    // Sets the defaults for a new component: both axes scroll, the edges are elastic and the
    // content glides after a drag.
    self->m_Content = nullptr;
    self->m_Horizontal = true;
    self->m_Vertical = true;
    self->m_MovementType = ScrollRectMovementType::Elastic;
    // Passed to the smooth damp in LateUpdate as its time in seconds, so a larger value makes the
    // spring back slower.
    self->m_Elasticity = 0.1f;
    self->m_Inertia = true;
    // The share of the velocity left after one second of gliding: 0.135 keeps 13.5 percent. A
    // value of 1 would never slow down and 0 would stop at once.
    self->m_DecelerationRate = 0.135f;
    self->m_ScrollSensitivity = 1.0f;
    self->m_Viewport = nullptr;
    self->m_HorizontalScrollbar = nullptr;
    self->m_VerticalScrollbar = nullptr;
    self->m_HorizontalScrollbarVisibility = ScrollbarVisibility::Permanent;
    self->m_VerticalScrollbarVisibility = ScrollbarVisibility::Permanent;
    self->m_HorizontalScrollbarSpacing = 0.0f;
    self->m_VerticalScrollbarSpacing = 0.0f;
    // The event object is created here so that LateUpdate can raise it and callers can add
    // listeners without first assigning one.
    self->m_OnValueChanged = reinterpret_cast<ScrollRectEvent*>(kavrin_object_new(ZolvaEngine_UI_ScrollRect_ScrollRectEvent));
    ScrollRectEvent_ctor(self->m_OnValueChanged);
    // Four elements, one per rectangle corner; GetBounds refills this same array and reads exactly
    // indices 0 to 3.
    self->m_Corners = reinterpret_cast<kavrin::ArrayOf<Vector3>*>(kavrin_array_new(ZolvaEngine_Vector3, 4));
}

RectTransform* ScrollRect_get_content(ScrollRect* self) { return self->m_Content; }
// A plain store that requests no layout. The next UpdateBounds, at the latest in LateUpdate,
// measures the new content.
void ScrollRect_set_content(ScrollRect* self, RectTransform* value) { self->m_Content = value; }
bool ScrollRect_get_horizontal(ScrollRect* self) { return self->m_Horizontal; }
void ScrollRect_set_horizontal(ScrollRect* self, bool value) { self->m_Horizontal = value; }
bool ScrollRect_get_vertical(ScrollRect* self) { return self->m_Vertical; }
void ScrollRect_set_vertical(ScrollRect* self, bool value) { self->m_Vertical = value; }
ScrollRectMovementType ScrollRect_get_movementType(ScrollRect* self) { return self->m_MovementType; }
void ScrollRect_set_movementType(ScrollRect* self, ScrollRectMovementType value) { self->m_MovementType = value; }
float ScrollRect_get_elasticity(ScrollRect* self) { return self->m_Elasticity; }
void ScrollRect_set_elasticity(ScrollRect* self, float value) { self->m_Elasticity = value; }
bool ScrollRect_get_inertia(ScrollRect* self) { return self->m_Inertia; }
void ScrollRect_set_inertia(ScrollRect* self, bool value) { self->m_Inertia = value; }
float ScrollRect_get_decelerationRate(ScrollRect* self) { return self->m_DecelerationRate; }
void ScrollRect_set_decelerationRate(ScrollRect* self, float value) { self->m_DecelerationRate = value; }
float ScrollRect_get_scrollSensitivity(ScrollRect* self) { return self->m_ScrollSensitivity; }
void ScrollRect_set_scrollSensitivity(ScrollRect* self, float value) { self->m_ScrollSensitivity = value; }
RectTransform* ScrollRect_get_viewport(ScrollRect* self) { return self->m_Viewport; }
// The viewport's parent decides whether the bars may expand the view, so the cached data has to be
// rebuilt too.
void ScrollRect_set_viewport(ScrollRect* self, RectTransform* value)
{
    self->m_Viewport = value;
    ScrollRect_SetDirtyCaching(self);
}
Scrollbar* ScrollRect_get_horizontalScrollbar(ScrollRect* self) { return self->m_HorizontalScrollbar; }
void ScrollRect_set_horizontalScrollbar(ScrollRect* self, Scrollbar* value)
{
    // The old bar must be released before the field is overwritten, or it would go on moving this
    // content with nothing left here to detach it by. Either bar may be none, which Attach and
    // Detach skip.
    ScrollRectDetach(self, self->m_HorizontalScrollbar, true);
    self->m_HorizontalScrollbar = value;
    ScrollRectAttach(self, self->m_HorizontalScrollbar, true);
    ScrollRect_SetDirtyCaching(self);
}
Scrollbar* ScrollRect_get_verticalScrollbar(ScrollRect* self) { return self->m_VerticalScrollbar; }
void ScrollRect_set_verticalScrollbar(ScrollRect* self, Scrollbar* value)
{
    // Same order as for the horizontal bar; the false flag selects the vertical callback in both
    // calls.
    ScrollRectDetach(self, self->m_VerticalScrollbar, false);
    self->m_VerticalScrollbar = value;
    ScrollRectAttach(self, self->m_VerticalScrollbar, false);
    ScrollRect_SetDirtyCaching(self);
}
ScrollbarVisibility ScrollRect_get_horizontalScrollbarVisibility(ScrollRect* self) { return self->m_HorizontalScrollbarVisibility; }
void ScrollRect_set_horizontalScrollbarVisibility(ScrollRect* self, ScrollbarVisibility value)
{
    // The mode feeds the expand flags computed in UpdateCachedData, hence the caching form of the
    // dirty call.
    self->m_HorizontalScrollbarVisibility = value;
    ScrollRect_SetDirtyCaching(self);
}
ScrollbarVisibility ScrollRect_get_verticalScrollbarVisibility(ScrollRect* self) { return self->m_VerticalScrollbarVisibility; }
void ScrollRect_set_verticalScrollbarVisibility(ScrollRect* self, ScrollbarVisibility value)
{
    self->m_VerticalScrollbarVisibility = value;
    ScrollRect_SetDirtyCaching(self);
}
float ScrollRect_get_horizontalScrollbarSpacing(ScrollRect* self) { return self->m_HorizontalScrollbarSpacing; }
void ScrollRect_set_horizontalScrollbarSpacing(ScrollRect* self, float value)
{
    // The layout methods read the spacing directly and no cached field depends on it, so a layout
    // pass alone applies it.
    self->m_HorizontalScrollbarSpacing = value;
    ScrollRect_SetDirty(self);
}
float ScrollRect_get_verticalScrollbarSpacing(ScrollRect* self) { return self->m_VerticalScrollbarSpacing; }
void ScrollRect_set_verticalScrollbarSpacing(ScrollRect* self, float value)
{
    self->m_VerticalScrollbarSpacing = value;
    ScrollRect_SetDirty(self);
}
ScrollRectEvent* ScrollRect_get_onValueChanged(ScrollRect* self) { return self->m_OnValueChanged; }
void ScrollRect_set_onValueChanged(ScrollRect* self, ScrollRectEvent* value) { self->m_OnValueChanged = value; }
Vector2 ScrollRect_get_velocity(ScrollRect* self) { return self->m_Velocity; }
// Overwrites the glide speed in units per second. While the content is not being dragged,
// LateUpdate carries on from this value.
void ScrollRect_set_velocity(ScrollRect* self, Vector2 value) { self->m_Velocity = value; }

// ---- canvas element and layout ----

void ScrollRect_UpdateCachedData(ScrollRect* self)
{
    // Collects what the layout methods need to know about the bars: their rectangles, whether they
    // may take room from the view, and how thick they are. It has to run before
    // SetLayoutHorizontal, which is why Rebuild calls it in the stage before layout.
    Transform* own = ScrollRectTransform(self);
    self->m_HorizontalScrollbarRect = UISelectableIsNone(self->m_HorizontalScrollbar)
                                          ? nullptr
                                          : UISelectableAsRect(Component_get_transform(&self->m_HorizontalScrollbar->base.base.base.base.base));
    self->m_VerticalScrollbarRect = UISelectableIsNone(self->m_VerticalScrollbar)
                                        ? nullptr
                                        : UISelectableAsRect(Component_get_transform(&self->m_VerticalScrollbar->base.base.base.base.base));
    // Tests for a direct child only. A grandchild fails, because the layout code sizes the view
    // and bars as parts of this rectangle and that holds only for direct children.
    auto isChild = [own](Transform* t) {
        return Object_op_Equality(reinterpret_cast<Object*>(Transform_get_parent(t)), reinterpret_cast<Object*>(own));
    };
    const bool viewIsChild = isChild(&ScrollRect_get_viewRect(self)->base);
    // A missing bar counts as a child, so having just one bar does not block expansion for the
    // other.
    const bool hScrollbarIsChild = UISelectableIsNone(self->m_HorizontalScrollbarRect) || isChild(&self->m_HorizontalScrollbarRect->base);
    const bool vScrollbarIsChild = UISelectableIsNone(self->m_VerticalScrollbarRect) || isChild(&self->m_VerticalScrollbarRect->base);
    const bool allAreChildren = viewIsChild && hScrollbarIsChild && vScrollbarIsChild;
    // A bar takes room from the view only if it exists, is set to expand mode, and the view and
    // all present bars are direct children. When the view fell back to this component's own
    // rectangle, it is not its own child and both flags end up false.
    self->m_HSliderExpand = allAreChildren && !UISelectableIsNone(self->m_HorizontalScrollbarRect) &&
                            self->m_HorizontalScrollbarVisibility == ScrollbarVisibility::AutoHideAndExpandViewport;
    self->m_VSliderExpand = allAreChildren && !UISelectableIsNone(self->m_VerticalScrollbarRect) &&
                            self->m_VerticalScrollbarVisibility == ScrollbarVisibility::AutoHideAndExpandViewport;
    // The thickness across the scrolling direction: height for the horizontal bar and width for
    // the vertical one. A missing bar counts as zero.
    self->m_HSliderHeight = UISelectableIsNone(self->m_HorizontalScrollbarRect) ? 0.0f : UISelectableRect(self->m_HorizontalScrollbarRect).m_Height;
    self->m_VSliderWidth = UISelectableIsNone(self->m_VerticalScrollbarRect) ? 0.0f : UISelectableRect(self->m_VerticalScrollbarRect).m_Width;
}

// Acts on two stages of a canvas rebuild. The first caches bar data for the layout methods that
// run in between; the second measures the finished layout. Other stages pass through without
// effect.
void ScrollRect_Rebuild(ScrollRect* self, CanvasUpdate executing)
{
    if (executing == CanvasUpdate::Prelayout)
        ScrollRect_UpdateCachedData(self);
    if (executing == CanvasUpdate::PostLayout)
    {
        ScrollRect_UpdateBounds(self);
        // The offset is zero, so a handle is sized as if the content were at rest.
        ScrollRect_UpdateScrollbars(self, Vector2{0.0f, 0.0f});
        // Makes the state after layout the baseline, so LateUpdate does not raise the value event
        // just because layout settled the sizes.
        ScrollRect_UpdatePrevData(self);
        // Lets EnsureLayoutHasRebuilt skip its forced canvas update from now on, until the
        // component is disabled.
        self->m_HasRebuiltLayout = true;
    }
}

// Nothing is left to do at these points, as Rebuild has already finished its work in the stage
// after layout.
void ScrollRect_LayoutComplete(ScrollRect*) {}
void ScrollRect_GraphicUpdateComplete(ScrollRect*) {}
Transform* ScrollRect_get_transform(ScrollRect* self) { return ScrollRectTransform(self); }

// The component offers no measurement of its own: both input steps are empty, and the size getters
// and the priority return the constant -1 whatever the content is.
void ScrollRect_CalculateLayoutInputHorizontal(ScrollRect*) {}
void ScrollRect_CalculateLayoutInputVertical(ScrollRect*) {}
float ScrollRect_get_minWidth(ScrollRect*) { return -1.0f; }
float ScrollRect_get_preferredWidth(ScrollRect*) { return -1.0f; }
float ScrollRect_get_flexibleWidth(ScrollRect*) { return -1.0f; }
float ScrollRect_get_minHeight(ScrollRect*) { return -1.0f; }
float ScrollRect_get_preferredHeight(ScrollRect*) { return -1.0f; }
float ScrollRect_get_flexibleHeight(ScrollRect*) { return -1.0f; }
int32_t ScrollRect_get_layoutPriority(ScrollRect*) { return -1; }

// Finds the view size that leaves room for the bars actually needed. It starts with the full
// rectangle, measures, takes away room bar by bar and measures again, as each bar can change
// whether the other is needed.
void ScrollRect_SetLayoutHorizontal(ScrollRect* self)
{
    // Releases the properties claimed in the previous pass, so that they do not stay driven once
    // the expand mode is off. Claims for the bars are added again in UpdateScrollbarLayout, which
    // therefore has to run after this.
    DrivenRectTransformTracker_Clear(&self->m_Tracker);
    RectTransform* view = ScrollRect_get_viewRect(self);
    // Negative because the view's anchors are stretched over the parent, where sizeDelta is added
    // to the parent's size. A bar width of 20 with a spacing of -3 gives -17, so the view becomes
    // 17 narrower and overlaps the bar by 3.
    const float vRoom = -(self->m_VSliderWidth + self->m_VerticalScrollbarSpacing);
    const float hRoom = -(self->m_HSliderHeight + self->m_HorizontalScrollbarSpacing);
    if (self->m_HSliderExpand || self->m_VSliderExpand)
    {
        // The viewport fills this rectangle before the bars take their room.
        DrivenRectTransformTracker_Add(&self->m_Tracker, reinterpret_cast<Object*>(self), &view->base, 16134);
        // Anchors at the parent's corners with zero size and position make the view exactly as
        // large as this rectangle, so that what an earlier pass took away does not affect the new
        // measurement.
        RectTransform_set_anchorMin(view, Vector2{0.0f, 0.0f});
        RectTransform_set_anchorMax(view, Vector2{1.0f, 1.0f});
        RectTransform_set_sizeDelta(view, Vector2{0.0f, 0.0f});
        RectTransform_set_anchoredPosition(view, Vector2{0.0f, 0.0f});
        // The content's layout may depend on the width of the view, so it is rebuilt at once and
        // only then measured.
        ScrollRectForceRebuildLayoutImmediate(self->m_Content);
        self->m_ViewBounds = ScrollRectViewBoundsNow(self);
        self->m_ContentBounds = ScrollRect_GetBounds(self);
    }
    // The vertical bar comes first because it narrows the view, which can reflow the content and
    // change its height. The content is therefore laid out and measured again before the
    // horizontal bar is decided.
    if (self->m_VSliderExpand && ScrollRect_get_vScrollingNeeded(self))
    {
        RectTransform_set_sizeDelta(view, Vector2{vRoom, RectTransform_get_sizeDelta(view).y});
        ScrollRectForceRebuildLayoutImmediate(self->m_Content);
        self->m_ViewBounds = ScrollRectViewBoundsNow(self);
        self->m_ContentBounds = ScrollRect_GetBounds(self);
    }
    // Takes height from the view and keeps the width already set. With a view of 100 by 100,
    // content of 120 by 95 and a horizontal bar needing 20, the height drops to 80; the content
    // that fitted before is now too tall, which the last step catches.
    if (self->m_HSliderExpand && ScrollRect_get_hScrollingNeeded(self))
    {
        RectTransform_set_sizeDelta(view, Vector2{RectTransform_get_sizeDelta(view).x, hRoom});
        self->m_ViewBounds = ScrollRectViewBoundsNow(self);
        self->m_ContentBounds = ScrollRect_GetBounds(self);
    }
    // Making room for the horizontal bar may have made vertical scrolling necessary.
    if (self->m_VSliderExpand && ScrollRect_get_vScrollingNeeded(self))
    {
        // An x of exactly 0 means the vertical bar has not yet taken its width, and a negative y
        // means the horizontal bar has taken its height. Only then is the width still to be
        // reduced, so the room is never taken twice.
        const Vector2 sizeDelta = RectTransform_get_sizeDelta(view);
        if (sizeDelta.x == 0.0f && sizeDelta.y < 0.0f)
            RectTransform_set_sizeDelta(view, Vector2{vRoom, sizeDelta.y});
    }
}

// Fits the length of each bar to the room the other one leaves, so that they do not overlap in the
// corner. It relies on the bounds measured and the tracker cleared by SetLayoutHorizontal.
void ScrollRect_UpdateScrollbarLayout(ScrollRect* self)
{
    // The horizontal bar is adjusted on account of the vertical one, so the vertical expand flag
    // is tested together with the existence of the horizontal bar. The second block mirrors this.
    if (self->m_VSliderExpand && !UISelectableIsNone(self->m_HorizontalScrollbar) && !UISelectableIsNone(self->m_HorizontalScrollbarRect))
    {
        RectTransform* bar = self->m_HorizontalScrollbarRect;
        DrivenRectTransformTracker_Add(&self->m_Tracker, reinterpret_cast<Object*>(self), &bar->base, 5378);
        // Only the x parts are stretched and reset; the y parts are read back and kept, so the bar
        // stays at the height where it was placed.
        RectTransform_set_anchorMin(bar, Vector2{0.0f, RectTransform_get_anchorMin(bar).y});
        RectTransform_set_anchorMax(bar, Vector2{1.0f, RectTransform_get_anchorMax(bar).y});
        RectTransform_set_anchoredPosition(bar, Vector2{0.0f, RectTransform_get_anchoredPosition(bar).y});
        // Shortened by the vertical bar's width and spacing if that bar is needed, otherwise the
        // full width. With a width of 20 and a spacing of -3 the bar ends up 17 shorter than this
        // rectangle.
        const float width = ScrollRect_get_vScrollingNeeded(self) ? -(self->m_VSliderWidth + self->m_VerticalScrollbarSpacing) : 0.0f;
        RectTransform_set_sizeDelta(bar, Vector2{width, RectTransform_get_sizeDelta(bar).y});
    }
    if (self->m_HSliderExpand && !UISelectableIsNone(self->m_VerticalScrollbar) && !UISelectableIsNone(self->m_VerticalScrollbarRect))
    {
        RectTransform* bar = self->m_VerticalScrollbarRect;
        DrivenRectTransformTracker_Add(&self->m_Tracker, reinterpret_cast<Object*>(self), &bar->base, 10756);
        // The same fit turned by 90 degrees: y is stretched over the parent and x is kept.
        RectTransform_set_anchorMin(bar, Vector2{RectTransform_get_anchorMin(bar).x, 0.0f});
        RectTransform_set_anchorMax(bar, Vector2{RectTransform_get_anchorMax(bar).x, 1.0f});
        RectTransform_set_anchoredPosition(bar, Vector2{RectTransform_get_anchoredPosition(bar).x, 0.0f});
        const float height = ScrollRect_get_hScrollingNeeded(self) ? -(self->m_HSliderHeight + self->m_HorizontalScrollbarSpacing) : 0.0f;
        RectTransform_set_sizeDelta(bar, Vector2{RectTransform_get_sizeDelta(bar).x, height});
    }
}

void ScrollRect_SetLayoutVertical(ScrollRect* self)
{
    // The bars come first because their fit uses the bounds from the horizontal pass. The boxes
    // are then measured afresh but not widened to the view; the UpdateBounds in Rebuild's later
    // stage does that.
    ScrollRect_UpdateScrollbarLayout(self);
    self->m_ViewBounds = ScrollRectViewBoundsNow(self);
    self->m_ContentBounds = ScrollRect_GetBounds(self);
}

// ---- lifecycle ----

void ScrollRect_OnEnable(ScrollRect* self)
{
    // Pairs with the detaching in OnDisable, so the bars drive the content only while the
    // component is enabled.
    ScrollRectAttach(self, self->m_HorizontalScrollbar, true);
    ScrollRectAttach(self, self->m_VerticalScrollbar, false);
    // Registers the component so that Rebuild runs and fills the cached bar data before the first
    // layout, which SetDirty alone would not request.
    CanvasUpdateRegistry_RegisterCanvasElementForLayoutRebuild(&self->base.base.base.base.base.header);
    ScrollRect_SetDirty(self);
}

// Undoes OnEnable and also drops transient state, so that a later enable starts without leftover
// speed or driven properties.
void ScrollRect_OnDisable(ScrollRect* self)
{
    CanvasUpdateRegistry_UnRegisterCanvasElementForRebuild(&self->base.base.base.base.base.header);
    ScrollRectDetach(self, self->m_HorizontalScrollbar, true);
    ScrollRectDetach(self, self->m_VerticalScrollbar, false);
    // Sizes may change while the component is disabled, so the next access has to make sure of a
    // layout again.
    self->m_HasRebuiltLayout = false;
    DrivenRectTransformTracker_Clear(&self->m_Tracker);
    self->m_Velocity = Vector2{0.0f, 0.0f};
    // Marks the layout directly instead of through SetDirty, which returns early for an inactive
    // component and would lose the request.
    ScrollRectMarkLayoutForRebuild(ScrollRect_get_rectTransform(self));
}

// Ends only the glide. Content lying outside its edges still springs back when elastic, because
// LateUpdate also acts on a nonzero offset.
void ScrollRect_StopMovement(ScrollRect* self) { self->m_Velocity = Vector2{0.0f, 0.0f}; }

// ---- handlers ----

void ScrollRect_OnScroll(ScrollRect* self, PointerEventData* data)
{
    if (data == nullptr)
        kavrin_raise_null_reference();
    // Besides the enabled state this covers missing content, which the code below uses without a
    // test of its own.
    if (!ScrollRectIsActiveVirtual(self))
        return;
    ScrollRect_EnsureLayoutHasRebuilt(self);
    ScrollRect_UpdateBounds(self);
    Vector2 delta = data->m_ScrollDelta;
    // The sign is flipped because a positive wheel value should show what lies above, and for that
    // the content has to move down. With a delta of 1 and a sensitivity of 10 the anchored y falls
    // by 10.
    delta.y *= -1.0f;
    // A view that scrolls on one axis only takes whichever wheel axis moved more.
    if (self->m_Vertical && !self->m_Horizontal)
    {
        // For a vertical view and a wheel delta of (3, -1) after the flip, 3 beats 1, so y becomes
        // 3 and x is dropped. The value taken over from x keeps its own sign.
        if (std::fabs(delta.x) > std::fabs(delta.y))
            delta.y = delta.x;
        delta.x = 0.0f;
    }
    if (self->m_Horizontal && !self->m_Vertical)
    {
        // The mirrored case: here the value taken from y has already been flipped.
        if (std::fabs(delta.y) > std::fabs(delta.x))
            delta.x = delta.y;
        delta.y = 0.0f;
    }
    const Vector2 anchored = RectTransform_get_anchoredPosition(self->m_Content);
    Vector2 position{anchored.x + delta.x * self->m_ScrollSensitivity, anchored.y + delta.y * self->m_ScrollSensitivity};
    if (self->m_MovementType == ScrollRectMovementType::Clamped)
    {
        // Only the clamped mode corrects the wheel step. An elastic view may be scrolled past its
        // edge and is brought back by the spring in LateUpdate. The argument is the planned move,
        // since the boxes still describe the old position.
        const Vector2 offset = ScrollRect_CalculateOffset(self, Vector2{position.x - anchored.x, position.y - anchored.y});
        position = Vector2{position.x + offset.x, position.y + offset.y};
    }
    ScrollRectSetContentAnchoredPositionVirtual(self, position);
    // Leaves the cached boxes matching the new position, even if an override moved the content
    // without refreshing them.
    ScrollRect_UpdateBounds(self);
}

void ScrollRect_OnInitializePotentialDrag(ScrollRect* self, PointerEventData* eventData)
{
    if (eventData == nullptr)
        kavrin_raise_null_reference();
    if (eventData->m_Button != InputButton::Left)
        return;
    // A left press catches gliding content and stops it, before it is known whether a drag will
    // follow.
    self->m_Velocity = Vector2{0.0f, 0.0f};
}

void ScrollRect_OnBeginDrag(ScrollRect* self, PointerEventData* eventData)
{
    if (eventData == nullptr)
        kavrin_raise_null_reference();
    if (eventData->m_Button != InputButton::Left || !ScrollRectIsActiveVirtual(self))
        return;
    // Refreshes the boxes and then records two anchors, the cursor in view space and the content's
    // position. OnDrag works out every later position from this pair.
    ScrollRect_UpdateBounds(self);
    // Cleared first, so that a failed conversion that writes nothing does not leave the cursor of
    // an earlier drag here.
    self->m_PointerStartLocalCursor = Vector2{0.0f, 0.0f};
    UISelectableScreenPointToLocal(ScrollRect_get_viewRect(self), eventData->m_Position, EventSystems::PointerEventData_get_pressEventCamera(eventData),
                                   self->m_PointerStartLocalCursor);
    self->m_ContentStartPosition = RectTransform_get_anchoredPosition(self->m_Content);
    // While this is set, LateUpdate neither springs nor glides but measures the drag speed.
    self->m_Dragging = true;
}

void ScrollRect_OnEndDrag(ScrollRect* self, PointerEventData* eventData)
{
    if (eventData == nullptr)
        kavrin_raise_null_reference();
    if (eventData->m_Button != InputButton::Left)
        return;
    // Keeps the velocity, which is what LateUpdate lets the content glide on with. There is no
    // active test, so a drag also ends when the component has become inactive meanwhile.
    self->m_Dragging = false;
}

void ScrollRect_OnDrag(ScrollRect* self, PointerEventData* eventData)
{
    if (eventData == nullptr)
        kavrin_raise_null_reference();
    if (eventData->m_Button != InputButton::Left || !ScrollRectIsActiveVirtual(self))
        return;
    Vector2 localCursor{};
    // If the pointer cannot be mapped onto the view's plane, the content stays where it is for
    // this event.
    if (!UISelectableScreenPointToLocal(ScrollRect_get_viewRect(self), eventData->m_Position, EventSystems::PointerEventData_get_pressEventCamera(eventData),
                                        localCursor))
        return;
    ScrollRect_UpdateBounds(self);
    // Measured from the start of the drag and not from the last event, so rounding, edge
    // corrections and rubber pull do not add up. With the content starting at 30 and the cursor
    // moving from 10 to 25 the wanted x is 45, however many events lie between.
    Vector2 position{self->m_ContentStartPosition.x + (localCursor.x - self->m_PointerStartLocalCursor.x),
                     self->m_ContentStartPosition.y + (localCursor.y - self->m_PointerStartLocalCursor.y)};
    const Vector2 anchored = RectTransform_get_anchoredPosition(self->m_Content);
    const Vector2 offset = ScrollRect_CalculateOffset(self, Vector2{position.x - anchored.x, position.y - anchored.y});
    // Puts the content right at its edge if the wanted position would leave a gap. That is final
    // for the clamped mode, while in the unrestricted mode the offset is zero and nothing changes.
    position = Vector2{position.x + offset.x, position.y + offset.y};
    if (self->m_MovementType == ScrollRectMovementType::Elastic)
    {
        // Lets elastic content go past the edge by a damped amount. The offset points back to the
        // edge, so subtracting moves away from it: an offset of -100 in a view of 100 gives a
        // rubber delta of about -35.5, and the content ends 35.5 past the edge instead of 100.
        const Vector3 viewSize = ScrollRectSize(self->m_ViewBounds);
        if (offset.x != 0.0f)
            position.x = position.x - ScrollRect_RubberDelta(offset.x, viewSize.x);
        if (offset.y != 0.0f)
            position.y = position.y - ScrollRect_RubberDelta(offset.y, viewSize.y);
    }
    ScrollRectSetContentAnchoredPositionVirtual(self, position);
}

// The single place where wheel, drag and glide write the content's position. Callers must have
// made sure that content exists.
void ScrollRect_SetContentAnchoredPosition(ScrollRect* self, Vector2 position)
{
    const Vector2 anchored = RectTransform_get_anchoredPosition(self->m_Content);
    // A locked axis gets its current value back, so callers can compute both axes without regard
    // to the switches.
    if (!self->m_Horizontal)
        position.x = anchored.x;
    if (!self->m_Vertical)
        position.y = anchored.y;
    // Skips moves within the vector tolerance, which avoids touching the transform and measuring
    // the boxes again when nothing visibly changes.
    if (ScrollRectVectorsDiffer(position, anchored))
    {
        RectTransform_set_anchoredPosition(self->m_Content, position);
        ScrollRect_UpdateBounds(self);
    }
}

// The per-frame step: it moves the content by spring or glide, measures the speed during a drag,
// reports a change to the bars and listeners, and finally shows or hides the bars. Each part uses
// what the one before it left in the cached boxes.
void ScrollRect_LateUpdate(ScrollRect* self)
{
    if (!ScrollRectHasContent(self))
        return;
    ScrollRect_EnsureLayoutHasRebuilt(self);
    ScrollRect_UpdateBounds(self);
    const float deltaTime = UISelectableUnscaledDeltaTime();
    // With a zero delta this is how far the content lies past its edge right now; the spring takes
    // it as its distance to travel.
    Vector2 offset = ScrollRect_CalculateOffset(self, Vector2{0.0f, 0.0f});
    const Vector2 zero{0.0f, 0.0f};
    // Content at rest within its edges skips all of this, and during a drag the pointer alone
    // decides the position.
    if (!self->m_Dragging && (ScrollRectVectorsDiffer(offset, zero) || ScrollRectVectorsDiffer(self->m_Velocity, zero)))
    {
        const Vector2 anchored = RectTransform_get_anchoredPosition(self->m_Content);
        Vector2 position = anchored;
        for (int axis = 0; axis < 2; ++axis)
        {
            // A reference into m_Velocity, so the assignments below change the component's state
            // and not a copy.
            float& velocity = ScrollRectAxis(self->m_Velocity, axis);
            // The spring back of an elastic view, carrying the drag's velocity into it.
            if (self->m_MovementType == ScrollRectMovementType::Elastic && ScrollRectAxis(offset, axis) != 0.0f)
            {
                // The smooth damp updates the speed it is given, so the value is stored back for
                // the next frame. The target is the edge itself, and the infinite limit means the
                // return speed is not capped.
                float speed = velocity;
                const float from = axis == 0 ? anchored.x : anchored.y;
                ScrollRectAxis(position, axis) =
                    UISelectableSmoothDamp(from, from + ScrollRectAxis(offset, axis), speed, self->m_Elasticity, std::numeric_limits<float>::infinity(), deltaTime);
                // Below one unit per second the motion is no longer visible; zeroing it lets the
                // content come to rest instead of creeping on.
                if (std::fabs(speed) < 1.0f)
                    speed = 0.0f;
                velocity = speed;
            }
            else if (self->m_Inertia)
            {
                // Raising the rate to the elapsed time makes the slowdown independent of the frame
                // rate: two steps of half a second multiply to the same 0.135 as one step of a
                // full second.
                velocity *= std::pow(self->m_DecelerationRate, deltaTime);
                if (std::fabs(velocity) < 1.0f)
                    velocity = 0.0f;
                ScrollRectAxis(position, axis) += velocity * deltaTime;
            }
            else
            {
                // Without inertia a leftover speed is discarded, so the content stops as soon as
                // the drag ends.
                velocity = 0.0f;
            }
        }
        if (self->m_MovementType == ScrollRectMovementType::Clamped)
        {
            // Checked after the glide step, so that a fast glide ends at the edge instead of
            // passing it for a frame.
            offset = ScrollRect_CalculateOffset(self, Vector2{position.x - anchored.x, position.y - anchored.y});
            position = Vector2{position.x + offset.x, position.y + offset.y};
        }
        ScrollRectSetContentAnchoredPositionVirtual(self, position);
    }
    // A frame without time measures no finger speed (it would divide by zero).
    if (self->m_Dragging && self->m_Inertia && deltaTime > 0.0f)
    {
        // The content's actual movement since the last recorded position, so the measured speed
        // already includes the edge limits and the rubber pull.
        const Vector2 anchored = RectTransform_get_anchoredPosition(self->m_Content);
        const Vector2 newVelocity{(anchored.x - self->m_PrevPosition.x) / deltaTime, (anchored.y - self->m_PrevPosition.y) / deltaTime};
        // Blends the new speed in gradually, so one jerky frame does not decide the glide. At a
        // frame time of 0.02 t is 0.2: moving 12 units gives a speed of 600, and a velocity of 100
        // becomes 100 + 500 * 0.2 = 200. From 0.1 seconds upward the new speed is taken whole.
        const float t = Mathf_Clamp01(deltaTime * 10.0f);
        self->m_Velocity = Vector2{self->m_Velocity.x + (newVelocity.x - self->m_Velocity.x) * t,
                                   self->m_Velocity.y + (newVelocity.y - self->m_Velocity.y) * t};
    }
    // A resized view or content counts as a change too, because it alters the normalized position
    // and the handle sizes even if the content was not moved.
    if (ScrollRectBoundsDiffer(self->m_ViewBounds, self->m_PrevViewBounds) || ScrollRectBoundsDiffer(self->m_ContentBounds, self->m_PrevContentBounds) ||
        ScrollRectVectorsDiffer(RectTransform_get_anchoredPosition(self->m_Content), self->m_PrevPosition))
    {
        // The bars are updated before the event is raised, so listeners find them in agreement
        // with the reported position.
        ScrollRect_UpdateScrollbars(self, offset);
        UISelectableAddMarker("ScrollRect.value", reinterpret_cast<Object*>(self));
        Events::ZolvaEvent1_Invoke<Vector2>(&self->m_OnValueChanged->base, ScrollRect_get_normalizedPosition(self));
        // Recorded after the listeners have run, so a position they set is part of the new
        // baseline and does not raise the event again on the next frame.
        ScrollRect_UpdatePrevData(self);
    }
    // Runs every frame, also without a change, so that switching an axis or a visibility mode
    // takes effect even when the content stands still.
    ScrollRect_UpdateScrollbarVisibility(self);
}
}

// Turns the distance pulled past an edge into the distance actually shown, with the same sign.
// Small pulls follow at about 55 percent, and larger ones meet growing resistance as the result
// approaches viewSize.
float ScrollRect_RubberDelta(float overStretching, float viewSize)
{
    const float sign = overStretching >= 0.0f ? 1.0f : -1.0f;
    // For a pull of 100 in a view of 100 the bracket is 1 - 1 / 1.55, about 0.355, so the content
    // shows 35.5. The absolute value keeps the divisor at 1 or more for a positive view size, and
    // the sign is put back at the end.
    return (1.0f - 1.0f / (std::fabs(overStretching) * 0.55f / viewSize + 1.0f)) * viewSize * sign;
}
}
}

using namespace ZolvaEngine::UI;

// The tables from here on bind the functions above to their managed names and signatures. Four
// names are also looked up as text through ScrollRectOwnMember: SetContentAnchoredPosition,
// SetNormalizedPosition, SetHorizontalNormalizedPosition and SetVerticalNormalizedPosition.
// Renaming one or changing its parameter count here has to be matched there, or the lookup raises
// on first use.
KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_ScrollRect_MovementType, ScrollRectMovementType, ZolvaEngine::kUIAssembly,
                   "public enum ZolvaEngine.UI.ScrollRect/MovementType : int")
    KAVRIN_ENUM_VALUE(Unrestricted, 0)
    KAVRIN_ENUM_VALUE(Elastic, 1)
    KAVRIN_ENUM_VALUE(Clamped, 2)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_ScrollRect_ScrollbarVisibility, ScrollbarVisibility, ZolvaEngine::kUIAssembly,
                   "public enum ZolvaEngine.UI.ScrollRect/ScrollbarVisibility : int")
    KAVRIN_ENUM_VALUE(Permanent, 0)
    KAVRIN_ENUM_VALUE(AutoHide, 1)
    KAVRIN_ENUM_VALUE(AutoHideAndExpandViewport, 2)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_ScrollRect_ScrollRectEvent, ScrollRectEvent, ZolvaEngine::kUIAssembly,
                   "[System.Serializable] public class ZolvaEngine.UI.ScrollRect/ScrollRectEvent : ZolvaEngine.Events.ZolvaEvent`1<ZolvaEngine.Vector2>")
    KAVRIN_METHOD(ScrollRectEvent_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_ScrollRect, ScrollRect, ZolvaEngine::kUIAssembly,
                   "[ZolvaEngine.AddComponentMenu(\"UI/Scroll Rect\", 37)] public class ZolvaEngine.UI.ScrollRect : ZolvaEngine.EventSystems.UIBehaviour, "
                   "ZolvaEngine.EventSystems.IInitializePotentialDragHandler, ZolvaEngine.EventSystems.IBeginDragHandler, "
                   "ZolvaEngine.EventSystems.IEndDragHandler, ZolvaEngine.EventSystems.IDragHandler, ZolvaEngine.EventSystems.IScrollHandler, "
                   "ZolvaEngine.UI.ICanvasElement, ZolvaEngine.UI.ILayoutElement, ZolvaEngine.UI.ILayoutGroup")
    KAVRIN_FIELD(m_Content, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_Horizontal, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_Vertical, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_MovementType, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_Elasticity, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_Inertia, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_DecelerationRate, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_ScrollSensitivity, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_Viewport, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_HorizontalScrollbar, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_VerticalScrollbar, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_HorizontalScrollbarVisibility, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_VerticalScrollbarVisibility, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_HorizontalScrollbarSpacing, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_VerticalScrollbarSpacing, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_OnValueChanged, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_PointerStartLocalCursor, "[NonSerialized] private")
    KAVRIN_FIELD(m_ContentStartPosition, "[NonSerialized] protected")
    KAVRIN_FIELD(m_ViewRect, "[NonSerialized] private")
    KAVRIN_FIELD(m_ContentBounds, "[NonSerialized] protected")
    KAVRIN_FIELD(m_ViewBounds, "[NonSerialized] private")
    KAVRIN_FIELD(m_Velocity, "[NonSerialized] private")
    KAVRIN_FIELD(m_Dragging, "[NonSerialized] private")
    KAVRIN_FIELD(m_PrevPosition, "[NonSerialized] private")
    KAVRIN_FIELD(m_PrevContentBounds, "[NonSerialized] private")
    KAVRIN_FIELD(m_PrevViewBounds, "[NonSerialized] private")
    KAVRIN_FIELD(m_HasRebuiltLayout, "[NonSerialized] private")
    KAVRIN_FIELD(m_HSliderExpand, "[NonSerialized] private")
    KAVRIN_FIELD(m_VSliderExpand, "[NonSerialized] private")
    KAVRIN_FIELD(m_HSliderHeight, "[NonSerialized] private")
    KAVRIN_FIELD(m_VSliderWidth, "[NonSerialized] private")
    KAVRIN_FIELD(m_Rect, "[NonSerialized] private")
    KAVRIN_FIELD(m_HorizontalScrollbarRect, "[NonSerialized] private")
    KAVRIN_FIELD(m_VerticalScrollbarRect, "[NonSerialized] private")
    KAVRIN_FIELD(m_Tracker, "[NonSerialized] private")
    KAVRIN_FIELD(m_Corners, "[NonSerialized] private")
    KAVRIN_METHOD(ScrollRect_ctor, "protected .ctor()")
    KAVRIN_METHOD(ScrollRect_get_content, "public get_content()")
    KAVRIN_METHOD(ScrollRect_set_content, "public set_content(value)")
    KAVRIN_METHOD(ScrollRect_get_horizontal, "public get_horizontal()")
    KAVRIN_METHOD(ScrollRect_set_horizontal, "public set_horizontal(value)")
    KAVRIN_METHOD(ScrollRect_get_vertical, "public get_vertical()")
    KAVRIN_METHOD(ScrollRect_set_vertical, "public set_vertical(value)")
    KAVRIN_METHOD(ScrollRect_get_movementType, "public get_movementType()")
    KAVRIN_METHOD(ScrollRect_set_movementType, "public set_movementType(value)")
    KAVRIN_METHOD(ScrollRect_get_elasticity, "public get_elasticity()")
    KAVRIN_METHOD(ScrollRect_set_elasticity, "public set_elasticity(value)")
    KAVRIN_METHOD(ScrollRect_get_inertia, "public get_inertia()")
    KAVRIN_METHOD(ScrollRect_set_inertia, "public set_inertia(value)")
    KAVRIN_METHOD(ScrollRect_get_decelerationRate, "public get_decelerationRate()")
    KAVRIN_METHOD(ScrollRect_set_decelerationRate, "public set_decelerationRate(value)")
    KAVRIN_METHOD(ScrollRect_get_scrollSensitivity, "public get_scrollSensitivity()")
    KAVRIN_METHOD(ScrollRect_set_scrollSensitivity, "public set_scrollSensitivity(value)")
    KAVRIN_METHOD(ScrollRect_get_viewport, "public get_viewport()")
    KAVRIN_METHOD(ScrollRect_set_viewport, "public set_viewport(value)")
    KAVRIN_METHOD(ScrollRect_get_horizontalScrollbar, "public get_horizontalScrollbar()")
    KAVRIN_METHOD(ScrollRect_set_horizontalScrollbar, "public set_horizontalScrollbar(value)")
    KAVRIN_METHOD(ScrollRect_get_verticalScrollbar, "public get_verticalScrollbar()")
    KAVRIN_METHOD(ScrollRect_set_verticalScrollbar, "public set_verticalScrollbar(value)")
    KAVRIN_METHOD(ScrollRect_get_horizontalScrollbarVisibility, "public get_horizontalScrollbarVisibility()")
    KAVRIN_METHOD(ScrollRect_set_horizontalScrollbarVisibility, "public set_horizontalScrollbarVisibility(value)")
    KAVRIN_METHOD(ScrollRect_get_verticalScrollbarVisibility, "public get_verticalScrollbarVisibility()")
    KAVRIN_METHOD(ScrollRect_set_verticalScrollbarVisibility, "public set_verticalScrollbarVisibility(value)")
    KAVRIN_METHOD(ScrollRect_get_horizontalScrollbarSpacing, "public get_horizontalScrollbarSpacing()")
    KAVRIN_METHOD(ScrollRect_set_horizontalScrollbarSpacing, "public set_horizontalScrollbarSpacing(value)")
    KAVRIN_METHOD(ScrollRect_get_verticalScrollbarSpacing, "public get_verticalScrollbarSpacing()")
    KAVRIN_METHOD(ScrollRect_set_verticalScrollbarSpacing, "public set_verticalScrollbarSpacing(value)")
    KAVRIN_METHOD(ScrollRect_get_onValueChanged, "public get_onValueChanged()")
    KAVRIN_METHOD(ScrollRect_set_onValueChanged, "public set_onValueChanged(value)")
    KAVRIN_METHOD(ScrollRect_get_viewRect, "protected get_viewRect()")
    KAVRIN_METHOD(ScrollRect_get_velocity, "public get_velocity()")
    KAVRIN_METHOD(ScrollRect_set_velocity, "public set_velocity(value)")
    KAVRIN_METHOD(ScrollRect_get_rectTransform, "private get_rectTransform()")
    KAVRIN_METHOD(ScrollRect_Rebuild, "public virtual Rebuild(executing)")
    KAVRIN_METHOD(ScrollRect_LayoutComplete, "public virtual LayoutComplete()")
    KAVRIN_METHOD(ScrollRect_GraphicUpdateComplete, "public virtual GraphicUpdateComplete()")
    KAVRIN_METHOD(ScrollRect_UpdateCachedData, "private UpdateCachedData()")
    KAVRIN_METHOD(ScrollRect_OnEnable, "protected override OnEnable()")
    KAVRIN_METHOD(ScrollRect_OnDisable, "protected override OnDisable()")
    KAVRIN_METHOD(ScrollRect_IsActive, "public override IsActive()")
    KAVRIN_METHOD(ScrollRect_EnsureLayoutHasRebuilt, "private EnsureLayoutHasRebuilt()")
    KAVRIN_METHOD(ScrollRect_StopMovement, "public virtual StopMovement()")
    KAVRIN_METHOD(ScrollRect_OnScroll, "public virtual OnScroll(data)")
    KAVRIN_METHOD(ScrollRect_OnInitializePotentialDrag, "public virtual OnInitializePotentialDrag(eventData)")
    KAVRIN_METHOD(ScrollRect_OnBeginDrag, "public virtual OnBeginDrag(eventData)")
    KAVRIN_METHOD(ScrollRect_OnEndDrag, "public virtual OnEndDrag(eventData)")
    KAVRIN_METHOD(ScrollRect_OnDrag, "public virtual OnDrag(eventData)")
    KAVRIN_METHOD(ScrollRect_SetContentAnchoredPosition, "protected virtual SetContentAnchoredPosition(position)")
    KAVRIN_METHOD(ScrollRect_LateUpdate, "protected virtual LateUpdate()")
    KAVRIN_METHOD(ScrollRect_UpdatePrevData, "protected UpdatePrevData()")
    KAVRIN_METHOD(ScrollRect_UpdateScrollbars, "private UpdateScrollbars(offset)")
    KAVRIN_METHOD(ScrollRect_get_normalizedPosition, "public get_normalizedPosition()")
    KAVRIN_METHOD(ScrollRect_set_normalizedPosition, "public set_normalizedPosition(value)")
    KAVRIN_METHOD(ScrollRect_get_horizontalNormalizedPosition, "public get_horizontalNormalizedPosition()")
    KAVRIN_METHOD(ScrollRect_set_horizontalNormalizedPosition, "public set_horizontalNormalizedPosition(value)")
    KAVRIN_METHOD(ScrollRect_get_verticalNormalizedPosition, "public get_verticalNormalizedPosition()")
    KAVRIN_METHOD(ScrollRect_set_verticalNormalizedPosition, "public set_verticalNormalizedPosition(value)")
    KAVRIN_METHOD(ScrollRect_SetHorizontalNormalizedPosition, "private SetHorizontalNormalizedPosition(value)")
    KAVRIN_METHOD(ScrollRect_SetVerticalNormalizedPosition, "private SetVerticalNormalizedPosition(value)")
    KAVRIN_METHOD(ScrollRect_SetNormalizedPosition, "protected virtual SetNormalizedPosition(value, axis)")
    KAVRIN_METHOD(ScrollRect_RubberDelta, "private static RubberDelta(overStretching, viewSize)")
    KAVRIN_METHOD(ScrollRect_OnRectTransformDimensionsChange, "protected override OnRectTransformDimensionsChange()")
    KAVRIN_METHOD(ScrollRect_get_hScrollingNeeded, "private get_hScrollingNeeded()")
    KAVRIN_METHOD(ScrollRect_get_vScrollingNeeded, "private get_vScrollingNeeded()")
    KAVRIN_METHOD(ScrollRect_CalculateLayoutInputHorizontal, "public virtual CalculateLayoutInputHorizontal()")
    KAVRIN_METHOD(ScrollRect_CalculateLayoutInputVertical, "public virtual CalculateLayoutInputVertical()")
    KAVRIN_METHOD(ScrollRect_get_minWidth, "public virtual get_minWidth()")
    KAVRIN_METHOD(ScrollRect_get_preferredWidth, "public virtual get_preferredWidth()")
    KAVRIN_METHOD(ScrollRect_get_flexibleWidth, "public virtual get_flexibleWidth()")
    KAVRIN_METHOD(ScrollRect_get_minHeight, "public virtual get_minHeight()")
    KAVRIN_METHOD(ScrollRect_get_preferredHeight, "public virtual get_preferredHeight()")
    KAVRIN_METHOD(ScrollRect_get_flexibleHeight, "public virtual get_flexibleHeight()")
    KAVRIN_METHOD(ScrollRect_get_layoutPriority, "public virtual get_layoutPriority()")
    KAVRIN_METHOD(ScrollRect_SetLayoutHorizontal, "public virtual SetLayoutHorizontal()")
    KAVRIN_METHOD(ScrollRect_SetLayoutVertical, "public virtual SetLayoutVertical()")
    KAVRIN_METHOD(ScrollRect_UpdateScrollbarVisibility, "private UpdateScrollbarVisibility()")
    KAVRIN_METHOD(ScrollRect_UpdateOneScrollbarVisibility, "private static UpdateOneScrollbarVisibility(xScrollingNeeded, xAxisEnabled, scrollbarVisibility, scrollbar)")
    KAVRIN_METHOD(ScrollRect_UpdateScrollbarLayout, "private UpdateScrollbarLayout()")
    KAVRIN_METHOD(ScrollRect_UpdateBounds, "protected UpdateBounds()")
    KAVRIN_METHOD(ScrollRect_AdjustBounds, "internal static AdjustBounds(ref viewBounds, ref contentPivot, ref contentSize, ref contentPos)")
    KAVRIN_METHOD(ScrollRect_GetBounds, "private GetBounds()")
    KAVRIN_METHOD(ScrollRect_CalculateOffset, "private CalculateOffset(delta)")
    KAVRIN_METHOD(ScrollRect_SetDirty, "protected SetDirty()")
    KAVRIN_METHOD(ScrollRect_SetDirtyCaching, "protected SetDirtyCaching()")
    KAVRIN_METHOD(ScrollRect_get_transform, "public get_transform()")
KAVRIN_END_CLASS()
