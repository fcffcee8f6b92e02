// ZolvaEngine.RectTransform: the transform of UI elements. Anchors, pivot, size and position are
// native properties; offsets, corners, edge insets and sizing against the parent are derived here,
// each property read or written through its own binding call.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

// Gives script code the rectangle of a UI element, with several derived ways to read and write it.
// The native side holds the values and no copy is kept here, so the offset, inset and sizing
// functions are read-modify-write sequences over anchors, pivot, sizeDelta and anchoredPosition.
// Corner queries start from the native rect and, for world space, go on through the local-to-world
// matrix. The one piece of shared state is a static delegate chain, fired through
// RectTransform_SendReapplyDrivenProperties. The tables at the end register the functions under
// their script names.
KAVRIN_DECLARE_CLASS(ZolvaEngine_RectTransform_ReapplyDrivenProperties);

namespace ZolvaEngine
{
// The delegate is the first and only member, so the event code can cast between this type and
// kavrin::Object.
struct ReapplyDrivenProperties { kavrin::corlib::Delegate base; };

namespace
{
using Corners = kavrin::ArrayOf<Vector3>;

// The getters among these bindings fill their result through a reference, so callers hand in a
// zeroed local and return it by value. The setters take their value by reference as well.
KAVRIN_EXTERN(get_rect_Injected, "ZolvaEngine.RectTransform::get_rect_Injected(ZolvaEngine.Rect&)", void(RectTransform*, Rect&));
KAVRIN_EXTERN(get_anchorMin_Injected, "ZolvaEngine.RectTransform::get_anchorMin_Injected(ZolvaEngine.Vector2&)",
              void(RectTransform*, Vector2&));
KAVRIN_EXTERN(set_anchorMin_Injected, "ZolvaEngine.RectTransform::set_anchorMin_Injected(ZolvaEngine.Vector2&)",
              void(RectTransform*, Vector2&));
KAVRIN_EXTERN(get_anchorMax_Injected, "ZolvaEngine.RectTransform::get_anchorMax_Injected(ZolvaEngine.Vector2&)",
              void(RectTransform*, Vector2&));
KAVRIN_EXTERN(set_anchorMax_Injected, "ZolvaEngine.RectTransform::set_anchorMax_Injected(ZolvaEngine.Vector2&)",
              void(RectTransform*, Vector2&));
KAVRIN_EXTERN(get_anchoredPosition_Injected, "ZolvaEngine.RectTransform::get_anchoredPosition_Injected(ZolvaEngine.Vector2&)",
              void(RectTransform*, Vector2&));
KAVRIN_EXTERN(set_anchoredPosition_Injected, "ZolvaEngine.RectTransform::set_anchoredPosition_Injected(ZolvaEngine.Vector2&)",
              void(RectTransform*, Vector2&));
KAVRIN_EXTERN(get_sizeDelta_Injected, "ZolvaEngine.RectTransform::get_sizeDelta_Injected(ZolvaEngine.Vector2&)",
              void(RectTransform*, Vector2&));
KAVRIN_EXTERN(set_sizeDelta_Injected, "ZolvaEngine.RectTransform::set_sizeDelta_Injected(ZolvaEngine.Vector2&)",
              void(RectTransform*, Vector2&));
KAVRIN_EXTERN(get_pivot_Injected, "ZolvaEngine.RectTransform::get_pivot_Injected(ZolvaEngine.Vector2&)", void(RectTransform*, Vector2&));
KAVRIN_EXTERN(set_pivot_Injected, "ZolvaEngine.RectTransform::set_pivot_Injected(ZolvaEngine.Vector2&)", void(RectTransform*, Vector2&));
// Registered under Transform, not RectTransform, so it takes the base pointer; GetWorldCorners
// passes &self->base.
KAVRIN_EXTERN(get_localToWorldMatrix_Injected, "ZolvaEngine.Transform::get_localToWorldMatrix_Injected(ZolvaEngine.Matrix4x4&)",
              void(Transform*, Matrix4x4&));

// One message covers both a null and a short array, because CornersUsable does not tell the two
// apart.
constexpr const char kLocalCornersError[] = "Calling GetLocalCorners with an array that is null or has less than 4 elements.";
constexpr const char kWorldCornersError[] = "Calling GetWorldCorners with an array that is null or has less than 4 elements.";

struct RectTransformStatics
{
    // Head of the combined handler chain, null while nobody is subscribed. It sits in the class
    // statics, so one chain serves all RectTransform objects and a handler learns from its
    // argument which one is meant.
    ReapplyDrivenProperties* reapplyDrivenProperties;
};
RectTransformStatics* Statics() { return kavrin::ClassStatics<RectTransformStatics>(ZolvaEngine_RectTransform); }

// The ordinary event accessors: the combined chain must stay of the event's delegate type.
void RectTransform_add_reapplyDrivenProperties(ReapplyDrivenProperties* value)
{
    // The combined chain is kept in a local and stored only after the type check below, so a cast
    // that raises leaves the earlier subscribers in place.
    kavrin::Object* chain = kavrin_delegate_combine(reinterpret_cast<kavrin::Object*>(Statics()->reapplyDrivenProperties),
                                                    reinterpret_cast<kavrin::Object*>(value));
    // Combining null with null gives null, which has no class to check and is stored as it is.
    if (chain != nullptr)
        kavrin_object_castclass(chain, ZolvaEngine_RectTransform_ReapplyDrivenProperties);
    Statics()->reapplyDrivenProperties = reinterpret_cast<ReapplyDrivenProperties*>(chain);
}
void RectTransform_remove_reapplyDrivenProperties(ReapplyDrivenProperties* value)
{
    kavrin::Object* chain = kavrin_delegate_remove(reinterpret_cast<kavrin::Object*>(Statics()->reapplyDrivenProperties),
                                                   reinterpret_cast<kavrin::Object*>(value));
    // Removing the last handler leaves null; the check is skipped and the event is back in its
    // unsubscribed state.
    if (chain != nullptr)
        kavrin_object_castclass(chain, ZolvaEngine_RectTransform_ReapplyDrivenProperties);
    Statics()->reapplyDrivenProperties = reinterpret_cast<ReapplyDrivenProperties*>(chain);
}

// Called by the native side when a driven transform must have its driven values applied again.
void RectTransform_SendReapplyDrivenProperties(RectTransform* driven)
{
    // The field is read once into a local, so the null test and the call see the same chain.
    // Without subscribers the notification is simply dropped.
    if (ReapplyDrivenProperties* handlers = Statics()->reapplyDrivenProperties)
        kavrin::InvokeDelegate<void>(&handlers->base, driven);
}

}

// The rectangle is in the element's own space and has no setter here. GetLocalCorners and
// GetParentSize both build on it.
Rect RectTransform_get_rect(RectTransform* self)
{
    Rect value{};
    get_rect_Injected(self, value);
    return value;
}

// One getter and setter pair per native Vector2 property.
#define ZOLVA_RECT_VECTOR2_PROPERTY(Name)                                                                        \
    Vector2 RectTransform_get_##Name(RectTransform* self)                                                         \
    {                                                                                                             \
        Vector2 value{};                                                                                          \
        get_##Name##_Injected(self, value);                                                                       \
        return value;                                                                                             \
    }                                                                                                             \
    void RectTransform_set_##Name(RectTransform* self, Vector2 value) { set_##Name##_Injected(self, value); }
// Expands to RectTransform_get_anchorMin and RectTransform_set_anchorMin. The expansions stand
// outside the unnamed namespace because the header declares these functions for other files.
ZOLVA_RECT_VECTOR2_PROPERTY(anchorMin)
ZOLVA_RECT_VECTOR2_PROPERTY(anchorMax)
ZOLVA_RECT_VECTOR2_PROPERTY(anchoredPosition)
ZOLVA_RECT_VECTOR2_PROPERTY(sizeDelta)
ZOLVA_RECT_VECTOR2_PROPERTY(pivot)
#undef ZOLVA_RECT_VECTOR2_PROPERTY

namespace
{
// This and the next three helpers work per component, so x and y never mix and the formulas below
// can be checked one axis at a time.
Vector2 Add(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
Vector2 Sub(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
Vector2 Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
// For a pivot this is the share of the size that lies beyond it: (0.25, 0.5) gives (0.75, 0.5).
Vector2 OneMinus(Vector2 v) { return {1.0f - v.x, 1.0f - v.y}; }
// Returns a reference into v, so it can stand on the left of an assignment. Axis 0 picks x and any
// other value picks y.
float& AxisOf(Vector2& v, int32_t axis) { return axis == 0 ? v.x : v.y; }

Vector2 RectTransform_get_offsetMin(RectTransform* self)
{
    // The lower-left corner lies pivot times size before the pivot point. With anchoredPosition
    // (10, 20), sizeDelta (100, 50) and pivot (0.5, 0.5) the result is (-40, -5).
    return Sub(RectTransform_get_anchoredPosition(self), Scale(RectTransform_get_sizeDelta(self), RectTransform_get_pivot(self)));
}
void RectTransform_set_offsetMin(RectTransform* self, Vector2 value)
{
    // The offset has to be taken before either write, since get_offsetMin depends on both
    // sizeDelta and anchoredPosition.
    const Vector2 offset = Sub(value, RectTransform_get_offsetMin(self));
    // Moving the lower-left corner inward shrinks the size by the same amount. Going from (-40,
    // -5) to (-30, -5) gives an offset of (10, 0), and sizeDelta goes from (100, 50) to (90, 50).
    RectTransform_set_sizeDelta(self, Sub(RectTransform_get_sizeDelta(self), offset));
    // The pivot point follows by 1 - pivot of the offset, which holds offsetMax still. In the same
    // example x goes from 10 to 15, and 15 + 90 * 0.5 is 60, just as 10 + 100 * 0.5 was.
    RectTransform_set_anchoredPosition(self, Add(RectTransform_get_anchoredPosition(self),
                                                 Scale(offset, OneMinus(RectTransform_get_pivot(self)))));
}
Vector2 RectTransform_get_offsetMax(RectTransform* self)
{
    // The part of the size beyond the pivot is added: position (10, 20), size (100, 50) and pivot
    // (0.5, 0.5) give (60, 45).
    return Add(RectTransform_get_anchoredPosition(self),
               Scale(RectTransform_get_sizeDelta(self), OneMinus(RectTransform_get_pivot(self))));
}
void RectTransform_set_offsetMax(RectTransform* self, Vector2 value)
{
    // Mirrors set_offsetMin, but the size grows with the offset and the pivot point moves by pivot
    // times the offset, so offsetMin stays. Raising x from 60 to 80 takes sizeDelta.x from 100 to
    // 120 and the position from 10 to 20, and 20 - 120 * 0.5 is still -40.
    const Vector2 offset = Sub(value, RectTransform_get_offsetMax(self));
    RectTransform_set_sizeDelta(self, Add(RectTransform_get_sizeDelta(self), offset));
    RectTransform_set_anchoredPosition(self,
                                       Add(RectTransform_get_anchoredPosition(self), Scale(offset, RectTransform_get_pivot(self))));
}

// The null test must come first, as the length is read through the pointer. Longer arrays are
// accepted too; just their first four elements are written.
bool CornersUsable(Corners* corners) { return corners != nullptr && corners->length >= 4; }

void RectTransform_GetLocalCorners(RectTransform* self, Corners* fourCornersArray)
{
    if (!CornersUsable(fourCornersArray))
    {
        // Bad input is logged and not raised, and the array stays as it was, so the caller gets no
        // other sign of the failure.
        Debug_LogText(LogType::Error, kLocalCornersError, nullptr);
        return;
    }
    const Rect r = RectTransform_get_rect(self);
    // The rect stores its minimum corner and its size, so the far edges are derived: m_XMin -50
    // and m_Width 100 give xMax 50.
    const float xMax = r.m_XMin + r.m_Width, yMax = r.m_YMin + r.m_Height;
    Vector3* out = fourCornersArray->data();
    // The order is lower left, upper left, upper right, lower right, and z is 0 because the
    // rectangle lies in the element's own plane. Callers index by position, so the order must not
    // change.
    out[0] = {r.m_XMin, r.m_YMin, 0};
    out[1] = {r.m_XMin, yMax, 0};
    out[2] = {xMax, yMax, 0};
    out[3] = {xMax, r.m_YMin, 0};
}

void RectTransform_GetWorldCorners(RectTransform* self, Corners* fourCornersArray)
{
    // Checked here as well so that the message names GetWorldCorners. Once this passes, the same
    // check inside GetLocalCorners cannot fail.
    if (!CornersUsable(fourCornersArray))
    {
        Debug_LogText(LogType::Error, kWorldCornersError, nullptr);
        return;
    }
    // The caller's array doubles as working space: it holds the local corners first and is then
    // overwritten in place, which saves a second array.
    RectTransform_GetLocalCorners(self, fourCornersArray);
    Matrix4x4 localToWorld{};
    get_localToWorldMatrix_Injected(&self->base, localToWorld);
    Vector3* corners = fourCornersArray->data();
    // The matrix was fetched once for the four corners, and each slot is read before it is
    // overwritten, so the corner order is kept.
    for (int i = 0; i < 4; ++i)
        corners[i] = Matrix4x4_MultiplyPoint(&localToWorld, corners[i]);
}

Vector2 RectTransform_GetParentSize(RectTransform* self)
{
    Transform* parent = Transform_get_parent(&self->base);
    // The null test must come first, because the class is read from the object's header. Comparing
    // the class exactly is enough since RectTransform is registered as sealed, and it is what
    // makes the cast below valid. A parent that fails any of the three tests counts as having size
    // (0, 0).
    if (parent == nullptr || kavrin_object_get_class(&parent->base.base.header) != ZolvaEngine_RectTransform ||
        !Object_op_Implicit(&parent->base.base))
        return {0, 0};
    const Rect r = RectTransform_get_rect(reinterpret_cast<RectTransform*>(parent));
    return {r.m_Width, r.m_Height};
}

}

// The offset accessors sit in the unnamed namespace, so other files reach them through these four
// forwards.
Vector2 RectTransform_OffsetMin(RectTransform* self) { return RectTransform_get_offsetMin(self); }
void RectTransform_SetOffsetMin(RectTransform* self, Vector2 value) { RectTransform_set_offsetMin(self, value); }
Vector2 RectTransform_OffsetMax(RectTransform* self) { return RectTransform_get_offsetMax(self); }
void RectTransform_SetOffsetMax(RectTransform* self, Vector2 value) { RectTransform_set_offsetMax(self, value); }

// Edges: 0 left, 1 right, 2 top, 3 bottom.
void RectTransform_SetInsetAndSizeFromParentEdge(RectTransform* self, int32_t edge, float inset, float size)
{
    // Edges 2 and 3 select the vertical axis and any other number the horizontal one. Right and
    // top are the far edges, where the anchor coordinate is 1 instead of 0.
    const int32_t axis = (edge == 2 || edge == 3) ? 1 : 0;
    const bool far = edge == 1 || edge == 2;
    const float anchor = far ? 1.0f : 0.0f;

    // Both anchors go to the same edge on this axis, so the span between them is zero and
    // sizeDelta there equals the size outright. The other axis is read and written back unchanged.
    Vector2 anchorMin = RectTransform_get_anchorMin(self);
    AxisOf(anchorMin, axis) = anchor;
    RectTransform_set_anchorMin(self, anchorMin);
    Vector2 anchorMax = RectTransform_get_anchorMax(self);
    AxisOf(anchorMax, axis) = anchor;
    RectTransform_set_anchorMax(self, anchorMax);
    Vector2 sizeDelta = RectTransform_get_sizeDelta(self);
    AxisOf(sizeDelta, axis) = size;
    RectTransform_set_sizeDelta(self, sizeDelta);

    // Read after the anchors and the size have been written, so it reflects whatever the native
    // side holds by then. The component on the other axis is carried over.
    Vector2 position = RectTransform_get_anchoredPosition(self);
    Vector2 pivot = RectTransform_get_pivot(self);
    // A positive inset leads inward from either edge. With inset 10, size 100 and pivot 0.25, the
    // left edge gives 10 + 25 = 35 and the right edge gives -10 - 75 = -85.
    AxisOf(position, axis) = far ? -inset - (1.0f - AxisOf(pivot, axis)) * size : inset + size * AxisOf(pivot, axis);
    RectTransform_set_anchoredPosition(self, position);
}

// Axes: 0 horizontal, 1 vertical.
void RectTransform_SetSizeWithCurrentAnchors(RectTransform* self, int32_t axis, float size)
{
    Vector2 sizeDelta = RectTransform_get_sizeDelta(self);
    // This is (0, 0) without a usable parent, and the formula below then reduces to sizeDelta
    // equal to size.
    Vector2 parentSize = RectTransform_GetParentSize(self);
    Vector2 anchorMax = RectTransform_get_anchorMax(self);
    Vector2 anchorMin = RectTransform_get_anchorMin(self);
    // The anchors already span a share of the parent, so that share is taken off the wanted size.
    // For size 300, a parent 800 wide and anchors at 0.25 and 0.75 the result is 300 - 400 = -100,
    // and a negative value is valid here. With equal anchors it is just the size.
    AxisOf(sizeDelta, axis) = size - AxisOf(parentSize, axis) * (AxisOf(anchorMax, axis) - AxisOf(anchorMin, axis));
    RectTransform_set_sizeDelta(self, sizeDelta);
}
}

using namespace ZolvaEngine;

// The offset accessors are registered in their get_ and set_ forms; the OffsetMin and OffsetMax
// forwards serve C++ callers. SendReapplyDrivenProperties is called by nothing above and is
// exposed through its entry here.
KAVRIN_BEGIN_CLASS(ZolvaEngine_RectTransform, RectTransform, kCoreModuleAssembly,
                   "public sealed class ZolvaEngine.RectTransform : ZolvaEngine.Transform")
    KAVRIN_STATICS(RectTransformStatics)
    KAVRIN_STATIC_FIELD(reapplyDrivenProperties, "private static")
    KAVRIN_METHOD(RectTransform_add_reapplyDrivenProperties, "public static add_reapplyDrivenProperties(value)")
    KAVRIN_METHOD(RectTransform_remove_reapplyDrivenProperties, "public static remove_reapplyDrivenProperties(value)")
    KAVRIN_METHOD(RectTransform_get_rect, "public get_rect()")
    KAVRIN_METHOD(RectTransform_get_anchorMin, "public get_anchorMin()")
    KAVRIN_METHOD(RectTransform_set_anchorMin, "public set_anchorMin(value)")
    KAVRIN_METHOD(RectTransform_get_anchorMax, "public get_anchorMax()")
    KAVRIN_METHOD(RectTransform_set_anchorMax, "public set_anchorMax(value)")
    KAVRIN_METHOD(RectTransform_get_anchoredPosition, "public get_anchoredPosition()")
    KAVRIN_METHOD(RectTransform_set_anchoredPosition, "public set_anchoredPosition(value)")
    KAVRIN_METHOD(RectTransform_get_sizeDelta, "public get_sizeDelta()")
    KAVRIN_METHOD(RectTransform_set_sizeDelta, "public set_sizeDelta(value)")
    KAVRIN_METHOD(RectTransform_get_pivot, "public get_pivot()")
    KAVRIN_METHOD(RectTransform_set_pivot, "public set_pivot(value)")
    KAVRIN_METHOD(RectTransform_get_offsetMin, "public get_offsetMin()")
    KAVRIN_METHOD(RectTransform_set_offsetMin, "public set_offsetMin(value)")
    KAVRIN_METHOD(RectTransform_get_offsetMax, "public get_offsetMax()")
    KAVRIN_METHOD(RectTransform_set_offsetMax, "public set_offsetMax(value)")
    KAVRIN_METHOD(RectTransform_GetLocalCorners, "public GetLocalCorners(fourCornersArray)")
    KAVRIN_METHOD(RectTransform_GetWorldCorners, "public GetWorldCorners(fourCornersArray)")
    KAVRIN_METHOD(RectTransform_SetInsetAndSizeFromParentEdge, "public SetInsetAndSizeFromParentEdge(edge, inset, size)")
    KAVRIN_METHOD(RectTransform_SetSizeWithCurrentAnchors, "public SetSizeWithCurrentAnchors(axis, size)")
    KAVRIN_METHOD(RectTransform_SendReapplyDrivenProperties, "private static SendReapplyDrivenProperties(driven)")
    KAVRIN_METHOD(RectTransform_GetParentSize, "private GetParentSize()")
KAVRIN_END_CLASS()

KAVRIN_DELEGATE(ZolvaEngine_RectTransform_ReapplyDrivenProperties, ReapplyDrivenProperties, kCoreModuleAssembly,
                "public sealed class ZolvaEngine.RectTransform/ReapplyDrivenProperties", void(RectTransform*))
