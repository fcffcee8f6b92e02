#pragma once

// App.CameraRig: moves the view from its framing to a new orbit (yaw, pitch, distance, pivot) and
// camera position, at once or as a timed flight. Each run of the step routine takes one
// interpolation step by the elapsed fraction of the leg and then waits one fixed update; the camera
// controller starts the next run while a flight is on. A home flight returns to the home view and
// may chain a second leg to prepared values.

#include "Scripts/App/Base/SingletonBehaviour.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include "Platform/Kavrin/KavrinCoroutine.h"

#include <cstdint>
#include <string>

namespace ZolvaEngine
{
struct Camera;
}

namespace App
{
struct CameraRig
{
    SingletonBehaviour<CameraRig> base;
    float startTime;
    bool isFlying;
    float targetYaw;
    float targetPitch;
    float targetDistance;
    ZolvaEngine::Vector3 targetPivot;
    float duration;
    float legDuration;
    kavrin::String* flightLabel;
    float startYaw;
    float startPitch;
    float startDistance;
    ZolvaEngine::Vector3 startCameraPosition;
    ZolvaEngine::Quaternion startCameraRotation;
    ZolvaEngine::Vector3 startPivot;
    bool isHomeFlight;
    bool chainPending;
    float nextYaw;
    float nextPitch;
    float nextDistance;
    ZolvaEngine::Vector3 nextPivot;
    ZolvaEngine::Vector3 targetCameraPosition;
    ZolvaEngine::Vector3 extraOffset;
    ZolvaEngine::Vector3 boundsMin;
    ZolvaEngine::Vector3 boundsMax;
    ZolvaEngine::Vector3 savedPivot;
    ZolvaEngine::Events::ZolvaEvent* onArrived;
};

inline constexpr const char kCameraRigFlightLabel[] = "flight";
inline constexpr const char kCameraRigStopLine[] = "CameraRig: flight stopped";

// What the run must do after its one fixed-update wait.
enum class CameraRigResume : int32_t
{
    None = 0,           // the run ended without waiting
    End = 1,            // wait, then end
    ZoomAndRelease = 2, // wait, then Zoom(0) and clear the controller's holdDistance (ending D)
    Release = 3,        // wait, then clear the controller's holdDistance (ending F)
    Leg = 4,            // a chained leg was taken: wait, then run the leg with the same progress
};

void CameraRig_ctor(CameraRig* self);
// The rig's distance setting: the goal distance of the current or last flight.
float CameraRig_get_Distance(CameraRig* self);
CameraRig* CameraRig_get_Instance();
void CameraRig_Awake(CameraRig* self);
void CameraRig_SetTarget(CameraRig* self, kavrin::String* spec);
// Absolute target: "x,y,z,yaw,pitch,distance,seconds" or "yaw,pitch,distance,seconds". A bad spec
// is logged and leaves the rig unchanged (false).
bool CameraRig_SetTargetEx(CameraRig* self, kavrin::String* spec, bool keepDistance);
bool CameraRig_SetTargetText(CameraRig* self, const std::string& spec, bool keepDistance);
// Relative target: "yaw change,pitch change,distance factor,seconds".
bool CameraRig_FlyTo(CameraRig* self, kavrin::String* spec);
bool CameraRig_FlyToText(CameraRig* self, const std::string& spec);
void CameraRig_StartMove(CameraRig* self);
kavrin::IEnumerator* CameraRig_Step(CameraRig* self);
// One run's work before its wait, at the given time; the leg's progress goes to *progress.
CameraRigResume CameraRig_Advance(CameraRig* self, float now, float* progress = nullptr);
// The leg's work for a progress (state 1 of a run).
CameraRigResume CameraRig_Leg(CameraRig* self, float t);
// The run's work after its wait.
void CameraRig_Resume(CameraRig* self, CameraRigResume resume);
void CameraRig_Stop(CameraRig* self);
float CameraRig_get_LegDuration(CameraRig* self);
void CameraRig_set_LegDuration(CameraRig* self, float value);
ZolvaEngine::Vector3 CameraRig_get_ExtraOffset(CameraRig* self);
void CameraRig_set_ExtraOffset(CameraRig* self, ZolvaEngine::Vector3 value);
bool CameraRig_IsBusy();

// The 3D view kept clear of the side areas: the camera's normalized viewport from x = s / W with
// width 1 - (s + m) / W (its y and height kept), where W is the main canvas's width and s and m
// the side panel's and the menu panel's widths in its units. A width that leaves nothing of the
// view (or a canvas without width) is refused with a log line and the viewport kept.
void CameraRig_PlaceViewport(ZolvaEngine::Camera* camera, float side, float menu);
// The rig as the side menu's viewport fitter: the viewport of the camera on the rig's object beside
// the side panel (its width only when it is open and ignoreSide is false) and the menu panel.
void CameraRig_FitViewport(CameraRig* self, bool ignoreSide);
// What the fit asks of the panels above this folder (set by them at start-up; unset: the side
// panel closed and no menu panel).
struct CameraRigSideAreas
{
    float (*sideWidth)() = nullptr;
    bool (*sideOpen)() = nullptr;
    // The menu panel's width beside the camera on this object.
    float (*menuWidth)(ZolvaEngine::GameObject* cameraObject) = nullptr;
};
void CameraRig_SetSideAreas(const CameraRigSideAreas& areas);
}

KAVRIN_DECLARE_CLASS(App_CameraRig);
