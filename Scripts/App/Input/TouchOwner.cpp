// App.TouchOwner: a panel owned by the first pointer pressed on it, moved by that pointer only and
// kept inside the canvas.

#include "Scripts/App/Input/TouchOwner.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Base/ScreenScale.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/UI/Selectable.h"

#include <cmath>

// Lets one pointer drag a panel and keeps the panel within its margins on the canvas. The three
// event handlers cast the event and call Claim, Move and Release through a lookup by name. Claim
// stores the pointer's id, Move compares ids before it drags, and Release clears the id. Drag
// filters the event and hands its delta to MoveBy, where the position is scaled, clamped and
// written. Activate and Refresh run MoveBy with a zero delta, which applies the limits again
// without a pointer.
KAVRIN_DECLARE_CLASS(ZolvaEngine_RectTransformUtility);

namespace App
{
namespace
{
using namespace ZolvaEngine;
using EventSystems::BaseEventData;
using EventSystems::PointerEventData;

// Looks the method up on App_TouchOwner, so name and parameter count must match an entry in the
// class registration below; a mismatch raises a missing-method error at the call.
kavrin::Method* TouchOwnerSlot(const char* name, int params)
{
    kavrin::Method* method = kavrin_class_get_method_from_name(App_TouchOwner, name, params);
    if (method == nullptr)
        kavrin_raise_missing_method(name);
    return method;
}

float TouchOwnerMargin(TouchOwner* self, const char* name)
{
    kavrin::Method* method = TouchOwnerSlot(name, 0);
    return kavrin::CallVirtual<float>(method, self);
}

void TouchOwnerCall(TouchOwner* self, const char* name, PointerEventData* e)
{
    kavrin::Method* method = TouchOwnerSlot(name, 1);
    kavrin::CallVirtual<void>(method, self, e);
}

// A null event stays null here; Claim, Move and Release each raise the null reference themselves.
PointerEventData* TouchOwnerPointer(BaseEventData* e)
{
    if (e == nullptr)
        return nullptr;
    return reinterpret_cast<PointerEventData*>(kavrin_object_isinst(&e->base.header, ZolvaEngine_EventSystems_PointerEventData));
}

RectTransform* TouchOwnerAsRect(Transform* transform)
{
    if (transform == nullptr)
        return nullptr;
    return reinterpret_cast<RectTransform*>(kavrin_object_isinst(&transform->base.base.header, ZolvaEngine_RectTransform));
}

RectTransform* TouchOwnerOwnRect(TouchOwner* self) { return TouchOwnerAsRect(Component_get_transform(&self->base.base.base)); }

bool TouchOwnerScreenPointInPlane(RectTransform* rect, Vector2 screenPoint, Camera* camera)
{
    // Looked up on the first call and kept for later ones.
    static kavrin::Method* method = kavrin_class_get_method_from_name(ZolvaEngine_RectTransformUtility, "ScreenPointToWorldPointInRectangle", 4);
    if (method == nullptr)
        kavrin_raise_missing_method("ScreenPointToWorldPointInRectangle");
    kavrin::CallFn call = kavrin_method_get_call(method);
    if (call == nullptr)
        kavrin_raise_missing_method("ScreenPointToWorldPointInRectangle");
    Vector3 world{};
    // The object arguments go in as they are, the two vectors by address. The callee's world point
    // lands in a local that is then dropped, since the caller needs just the hit flag.
    void* slots[] = {rect, &screenPoint, camera, &world, nullptr};
    bool hit = false;
    call(nullptr, slots, &hit);
    return hit;
}

// Read before any canvas has published one, the factor is 0; a move is then taken at scale 1
// rather than divided by zero.
float TouchOwnerFactor()
{
    const float factor = ScreenScale_get_Factor();
    // The comparison is false for zero, negative and NaN factors; isfinite also turns away
    // infinity, which would shrink every move to nothing.
    return factor > 0.0f && std::isfinite(factor) ? factor : 1.0f;
}

void TouchOwner_Start(TouchOwner* self) { TouchOwner_Activate(self); }
void TouchOwner_OnRectTransformDimensionsChange(TouchOwner* self) { TouchOwner_Refresh(self); }
}

void TouchOwner_ctor(TouchOwner* self)
{
    // A zeroed field would read as owned by pointer 0, so the free state needs its own value.
    self->pointerId = kTouchOwnerNoPointer;
}

void TouchOwner_Claim(TouchOwner* self, PointerEventData* e)
{
    if (e == nullptr)
        kavrin_raise_null_reference();
    // While pointer 0 holds the panel, a press by pointer 1 ends here, before it can replace the
    // id or hitRect.
    if (self->pointerId != kTouchOwnerNoPointer)
        return;
    self->pointerId = e->m_PointerId;
    // Each claim starts again from the panel's own rectangle; Drag may then swap in the one the
    // pointer has entered.
    self->hitRect = TouchOwnerOwnRect(self);
    TouchOwner_Drag(self, e);
}

void TouchOwner_Move(TouchOwner* self, PointerEventData* e)
{
    if (e == nullptr)
        kavrin_raise_null_reference();
    if (e->m_PointerId == self->pointerId)
        TouchOwner_Drag(self, e);
}

void TouchOwner_Release(TouchOwner* self, PointerEventData* e)
{
    if (e == nullptr)
        kavrin_raise_null_reference();
    // Lifting a pointer that is not the owner leaves the drag running.
    if (e->m_PointerId == self->pointerId)
        self->pointerId = kTouchOwnerNoPointer;
}

void TouchOwner_OnPointerDownEvent(TouchOwner* self, BaseEventData* e) { TouchOwnerCall(self, "Claim", TouchOwnerPointer(e)); }
void TouchOwner_OnDragEvent(TouchOwner* self, BaseEventData* e) { TouchOwnerCall(self, "Move", TouchOwnerPointer(e)); }
void TouchOwner_OnPointerUpEvent(TouchOwner* self, BaseEventData* e) { TouchOwnerCall(self, "Release", TouchOwnerPointer(e)); }

void TouchOwner_Activate(TouchOwner* self)
{
    // From here on Refresh acts too; a dimension change that arrives before activation is ignored.
    self->active = true;
    TouchOwner_MoveBy(self, 0.0f, 0.0f);
}

void TouchOwner_Refresh(TouchOwner* self)
{
    if (self->active)
        TouchOwner_MoveBy(self, 0.0f, 0.0f);
}

void TouchOwner_Drag(TouchOwner* self, PointerEventData* e)
{
    const Vector2 delta = e->m_Delta;
    if (delta.x == 0.0f && delta.y == 0.0f)
        return;
    // A touch record with a NaN or infinite delta would carry the panel off the canvas for good.
    if (!std::isfinite(delta.x) || !std::isfinite(delta.y))
        return;
    // An event without an entered object, or whose object has no RectTransform, leaves hitRect as
    // an earlier event or Claim set it.
    if (e->m_PointerEnter != nullptr)
        if (RectTransform* entered = TouchOwnerAsRect(GameObject_get_transform(e->m_PointerEnter)))
            self->hitRect = entered;
    if (UI::UISelectableIsNone(self->hitRect))
        return;
    // If the pointer's position misses the rectangle's plane, this delta is dropped, not saved up
    // for the next event.
    if (!TouchOwnerScreenPointInPlane(self->hitRect, e->m_Position, EventSystems::PointerEventData_get_pressEventCamera(e)))
        return;
    TouchOwner_MoveBy(self, delta.x, delta.y);
}

// Both limits are themselves allowed values, and the low one is tested first.
float TouchOwner_Clamp(float value, float lowMargin, float highLimit)
{
    if (value < lowMargin)
        return lowMargin;
    if (value > highLimit)
        return highLimit;
    return value;
}

// dx and dy are in screen units and are divided by the scale factor. Zero for both is a valid
// call: a panel left outside its limits is pulled back in.
void TouchOwner_MoveBy(TouchOwner* self, float dx, float dy)
{
    RectTransform* rect = TouchOwnerOwnRect(self);
    if (rect == nullptr)
        kavrin_raise_null_reference();
    const float factor = TouchOwnerFactor();
    const Vector2 anchored = RectTransform_get_anchoredPosition(rect);
    const Vector2 size = RectTransform_get_sizeDelta(rect);
    const Vector2 canvas = ScreenScale_GetCanvasSize();
    // With a canvas 1000 wide, margins of 20 left and 30 right and a panel 200 wide, x may run
    // from 20 to 770. At factor 2 a delta of 100 adds 50, so 740 becomes 790 and is clamped to
    // 770. Taking off the whole size treats anchoredPosition as the panel's lower-left corner.
    const float x = TouchOwner_Clamp(anchored.x + dx / factor, TouchOwnerMargin(self, "get_LeftMargin"),
                                     canvas.x - TouchOwnerMargin(self, "get_RightMargin") - size.x);
    const float y = TouchOwner_Clamp(anchored.y + dy / factor, TouchOwnerMargin(self, "get_BottomMargin"),
                                     canvas.y - (TouchOwnerMargin(self, "get_TopMargin") + size.y));
    RectTransform_set_anchoredPosition(rect, Vector2{x, y});
}
}

using namespace App;

// The names inside these signature strings are the ones TouchOwnerSlot asks for, so renaming
// Claim, Move, Release or a margin getter means changing both places.
KAVRIN_BEGIN_CLASS(App_TouchOwner, TouchOwner, kAppScriptAssembly, "public abstract class App.TouchOwner : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(hitRect, "private")
    KAVRIN_FIELD(pointerId, "private")
    KAVRIN_FIELD(active, "private")
    KAVRIN_METHOD(TouchOwner_ctor, "protected .ctor()")
    KAVRIN_ABSTRACT("protected abstract float get_RightMargin()")
    KAVRIN_ABSTRACT("protected abstract float get_LeftMargin()")
    KAVRIN_ABSTRACT("protected abstract float get_TopMargin()")
    KAVRIN_ABSTRACT("protected abstract float get_BottomMargin()")
    KAVRIN_METHOD(TouchOwner_Claim, "public virtual Claim(e)")
    KAVRIN_METHOD(TouchOwner_OnPointerDownEvent, "public virtual OnPointerDownEvent(e)")
    KAVRIN_METHOD(TouchOwner_OnDragEvent, "public virtual OnDragEvent(e)")
    KAVRIN_METHOD(TouchOwner_OnPointerUpEvent, "public virtual OnPointerUpEvent(e)")
    KAVRIN_METHOD(TouchOwner_Move, "public virtual Move(e)")
    KAVRIN_METHOD(TouchOwner_Release, "public virtual Release(e)")
    KAVRIN_METHOD(TouchOwner_Activate, "public Activate()")
    KAVRIN_METHOD(TouchOwner_Refresh, "public Refresh()")
    KAVRIN_METHOD(TouchOwner_Drag, "private Drag(e)")
    KAVRIN_METHOD(TouchOwner_MoveBy, "private MoveBy(dx, dy)")
    KAVRIN_METHOD(TouchOwner_Start, "protected virtual Start()")
    KAVRIN_METHOD(TouchOwner_OnRectTransformDimensionsChange, "protected virtual OnRectTransformDimensionsChange()")
KAVRIN_END_CLASS()
