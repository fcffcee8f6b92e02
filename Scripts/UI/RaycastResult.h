#pragma once

// ZolvaEngine.EventSystems.RaycastResult: one hit of a raycaster, copied by value into the event
// system's hit list and into the pointer records. Apart from UI.h so that the pointer record can
// hold two of them by value; the raycasters themselves are declared in EventSystem.h.

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
namespace EventSystems
{
struct BaseRaycaster;

struct RaycastResult
{
    GameObject* m_GameObject;
    BaseRaycaster* module;
    float distance;
    // The hit list's count when the hit was appended: the sort's last tie-break.
    float index;
    int32_t depth;
    int32_t sortingLayer;
    int32_t sortingOrder;
    Vector3 worldPosition;
    Vector3 worldNormal;
    Vector2 screenPosition;
};

GameObject* RaycastResult_get_gameObject(RaycastResult* self);
void RaycastResult_set_gameObject(RaycastResult* self, GameObject* value);
bool RaycastResult_get_isValid(RaycastResult* self);
void RaycastResult_Clear(RaycastResult* self);
kavrin::String* RaycastResult_ToString(RaycastResult* self);
}
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_RaycastResult);
