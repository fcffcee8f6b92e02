#pragma once

// ZolvaEngine.Camera and ZolvaEngine.Display as other script classes call them (the mouse-event
// dispatch, the widget library): the C++ functions of their members.

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include <cstddef>

namespace ZolvaEngine
{
// The eye of a conversion; Mono is the plain view every conversion without an eye uses.
enum class MonoOrStereoscopicEye : int32_t
{
    Left = 0,
    Right = 1,
    Mono = 2,
};

struct Display
{
    kavrin::Object header;
    intptr_t nativeDisplay;
};
static_assert(offsetof(Display, nativeDisplay) == 16, "the native display pointer is the one field");

struct DisplaysUpdatedDelegate
{
    kavrin::corlib::Delegate base;
};

struct DisplayStatics
{
    kavrin::ArrayOf<Display*>* displays;
    Display* main;
    DisplaysUpdatedDelegate* onDisplaysUpdated;
};

float Camera_get_nearClipPlane(Camera* self);
float Camera_get_farClipPlane(Camera* self);
int32_t Camera_get_cullingMask(Camera* self);
int32_t Camera_get_eventMask(Camera* self);
int32_t Camera_get_clearFlags(Camera* self);
Rect Camera_get_pixelRect(Camera* self);
Texture* Camera_get_targetTexture(Camera* self);
int32_t Camera_get_targetDisplay(Camera* self);
Vector3 Camera_WorldToScreenPoint(Camera* self, Vector3 position);
Ray Camera_ScreenPointToRay_Vector3(Camera* self, Vector3 position);
GameObject* Camera_RaycastTry(Camera* self, Ray ray, float distance, int32_t layerMask);
GameObject* Camera_RaycastTry2D(Camera* self, Ray ray, float distance, int32_t layerMask);
int32_t Camera_get_allCamerasCount();
int32_t Camera_GetAllCameras(kavrin::ArrayOf<Camera*>* cameras);

DisplayStatics* Display_Statics();
int32_t Display_get_systemWidth(Display* self);
int32_t Display_get_systemHeight(Display* self);
Vector3 Display_RelativeMouseAt(Vector3 inputMouseCoordinates);
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_Camera);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Display);
