#pragma once

// App.CameraOrbit: the model camera's orbit about a target point (distance within limits, yaw,
// pitch) and the camera's placement from it. The camera controller runs UpdateOrbit from its late
// update; the rig, the gestures and the sequence player move it through Zoom and its fields.

#include "Scripts/App/Base/SingletonBehaviour.h"
#include "Scripts/Engine/CoreModule/Camera.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include <cstdint>

namespace App
{
struct CameraOrbit
{
    SingletonBehaviour<CameraOrbit> base;
    float Distance;
    float MaxDistance;
    float MinDistance;
    float DragThreshold;
    float ZoomDistance;
    float ZoomFactor;
    float MouseYawFactor;
    float MousePitchFactor;
    float Yaw;
    float Pitch;
    ZolvaEngine::Vector3 Position;
    ZolvaEngine::Quaternion Rotation;
    float DragTotalX;
    float DragTotalY;
    float HomeYaw;
    float HomePitch;
    float Roll;
    ZolvaEngine::Vector3 StartOffset;
    ZolvaEngine::Vector3 Target;
    float SafeDistance;
};

// The engine input axes the orbit reads.
inline constexpr const char kOrbitScrollAxis[] = "Mouse ScrollWheel";
inline constexpr const char kOrbitHorizontalAxis[] = "Mouse X";
inline constexpr const char kOrbitVerticalAxis[] = "Mouse Y";

void CameraOrbit_ctor(CameraOrbit* self);
CameraOrbit* CameraOrbit_get_Instance();
void CameraOrbit_Awake(CameraOrbit* self);
void CameraOrbit_Start(CameraOrbit* self);
// Scroll zoom (when the rig is idle and interaction is on), then newDistance when above 0, the
// clamp, and the placement of the camera's transform.
void CameraOrbit_Zoom(CameraOrbit* self, float newDistance);
// The scroll step alone: step = max(Distance x ZoomFactor, 0.5), Distance -= step x axis, clamped.
void CameraOrbit_ApplyScroll(CameraOrbit* self, float axis);
// A yaw/pitch step slowed as the camera comes closer, then Zoom(0).
void CameraOrbit_Rotate(CameraOrbit* self, float dx, float dy);
void CameraOrbit_UpdateOrbit(CameraOrbit* self);
// One step of the pan gesture (the picking camera's pan): the target follows the world point under
// the pointer at the near clip distance; with three touches a resting hand or a jump of 10% or more
// of that distance moves nothing. The controller's last world point is renewed either way.
void CameraOrbit_PanStep(CameraOrbit* self, struct CameraController* controller);
// The camera's near clipping distance for an orbit distance.
float CameraOrbit_NearClipFor(float distance);
// fmod that keeps the dividend's sign, as the orbit's angles wrap.
float CameraOrbit_WrapAngle(float degrees);

float CameraOrbit_get_MaxDistance(CameraOrbit* self);
float CameraOrbit_get_MinDistance(CameraOrbit* self);
float CameraOrbit_get_DragThreshold(CameraOrbit* self);
ZolvaEngine::Vector3 CameraOrbit_get_Target(CameraOrbit* self);
void CameraOrbit_set_Target(CameraOrbit* self, ZolvaEngine::Vector3 value);
float CameraOrbit_get_HomeYaw(CameraOrbit* self);
void CameraOrbit_set_HomeYaw(CameraOrbit* self, float value);
float CameraOrbit_get_HomePitch(CameraOrbit* self);
void CameraOrbit_set_HomePitch(CameraOrbit* self, float value);

// Shared by the camera classes: input is blocked (false while no event system is stored, as in
// tests that drive the camera without a scene).
bool CameraInput_IsBlocked();
// The transform of a component or game object that is alive, else null.
ZolvaEngine::Transform* CameraTransformOf(ZolvaEngine::Component* component);
ZolvaEngine::Transform* CameraTransformOfObject(ZolvaEngine::GameObject* gameObject);
void CameraSetNearClip(ZolvaEngine::Camera* camera, float nearClip);
ZolvaEngine::Vector3 CameraScreenToWorld(ZolvaEngine::Camera* camera, ZolvaEngine::Vector3 screen);
}

KAVRIN_DECLARE_CLASS(App_CameraOrbit);
