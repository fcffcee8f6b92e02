#pragma once

// App.TouchOwner: the base of panels dragged with one finger. The first pointer pressed on the
// panel owns it until it is lifted; other pointers change nothing. Moves are divided by the UI scale
// factor and clamped so that the panel stays inside the canvas, within the margins each subclass
// supplies (canvas units). The panel's rectangle is anchored at the canvas's lower left.

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/UI/UI.h"

namespace App
{
inline constexpr int32_t kTouchOwnerNoPointer = -999;

struct TouchOwner
{
    ZolvaEngine::MonoBehaviour base;
    ZolvaEngine::RectTransform* hitRect;
    int32_t pointerId;
    bool active;
};

void TouchOwner_ctor(TouchOwner* self);
void TouchOwner_Claim(TouchOwner* self, ZolvaEngine::EventSystems::PointerEventData* e);
void TouchOwner_Move(TouchOwner* self, ZolvaEngine::EventSystems::PointerEventData* e);
void TouchOwner_Release(TouchOwner* self, ZolvaEngine::EventSystems::PointerEventData* e);
void TouchOwner_OnPointerDownEvent(TouchOwner* self, ZolvaEngine::EventSystems::BaseEventData* e);
void TouchOwner_OnDragEvent(TouchOwner* self, ZolvaEngine::EventSystems::BaseEventData* e);
void TouchOwner_OnPointerUpEvent(TouchOwner* self, ZolvaEngine::EventSystems::BaseEventData* e);
void TouchOwner_Activate(TouchOwner* self);
void TouchOwner_Refresh(TouchOwner* self);
void TouchOwner_Drag(TouchOwner* self, ZolvaEngine::EventSystems::PointerEventData* e);
void TouchOwner_MoveBy(TouchOwner* self, float dx, float dy);
// The clamp MoveBy applies to one axis: low margin, else the far limit (extent - far margin - size).
float TouchOwner_Clamp(float value, float lowMargin, float highLimit);
}

KAVRIN_DECLARE_CLASS(App_TouchOwner);
