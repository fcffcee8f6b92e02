// App.CameraRig: absolute and relative camera targets from texts, and the flight's step routine.

#include "Scripts/App/Viewer/CameraRig.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Viewer/CameraController.h"
#include "Scripts/App/Viewer/CameraOrbit.h"
#include "Scripts/App/Input/InputSources.h"
#include "Scripts/App/Base/ScreenMetrics.h"
#include "Scripts/App/Base/ScreenScale.h"
#include "Scripts/App/Base/TransformUtil.h"

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Camera.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace App
{
namespace
{
using ZolvaEngine::Quaternion;
using ZolvaEngine::Vector3;

// Both startTime and the now given to Advance by Step come from this clock, so their difference is
// a true elapsed time. Mixing in another clock would break the progress.
float CameraRigNow() { return GestureInput_Device().Time(); }

KAVRIN_EXTERN(CameraRigGetViewport, "ZolvaEngine.Camera::get_rect_Injected(ZolvaEngine.Rect&)", void(ZolvaEngine::Camera*, ZolvaEngine::Rect&));
KAVRIN_EXTERN(CameraRigSetViewport, "ZolvaEngine.Camera::set_rect_Injected(ZolvaEngine.Rect&)", void(ZolvaEngine::Camera*, ZolvaEngine::Rect&));

// One set for the whole program, not one per rig. Its function members may be null, and
// FitViewport tests each before calling it.
CameraRigSideAreas s_CameraRigSideAreas;

// Progress outside 0 to 1 is clamped, so a late step stops at b instead of overshooting: from 10
// to 20, t = 0.25 gives 12.5 and t = 1.3 gives 20.
float CameraRigLerp(float a, float b, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return a + (b - a) * t;
}

Vector3 CameraRigLerp3(Vector3 a, Vector3 b, float t)
{
    return {CameraRigLerp(a.x, b.x, t), CameraRigLerp(a.y, b.y, t), CameraRigLerp(a.z, b.z, t)};
}

// Each axis is compared alone, with a difference of exactly 0.001 already too far. Leg uses this
// to decide that a flight has arrived before its time is up.
bool CameraRigNear3(Vector3 a, Vector3 b)
{
    return std::fabs(a.x - b.x) < 0.001f && std::fabs(a.y - b.y) < 0.001f && std::fabs(a.z - b.z) < 0.001f;
}

// Looked up anew on each call, so no stale transform is kept between steps. With no controller or
// no live camera object the result is null: the readers below then give the origin or the identity
// rotation, and the setters do nothing.
ZolvaEngine::Transform* CameraRigCamera()
{
    CameraController* controller = CameraController_get_Instance();
    return controller != nullptr ? CameraTransformOfObject(controller->cameraObject) : nullptr;
}

Vector3 CameraRigCameraPosition()
{
    ZolvaEngine::Transform* camera = CameraRigCamera();
    return camera != nullptr ? ZolvaEngine::Transform_get_position(camera) : Vector3{0, 0, 0};
}

Quaternion CameraRigCameraRotation()
{
    ZolvaEngine::Transform* camera = CameraRigCamera();
    return camera != nullptr ? ZolvaEngine::Transform_get_rotation(camera) : ZolvaEngine::Quaternion_get_identity();
}

void CameraRigSetCameraPosition(Vector3 position)
{
    if (ZolvaEngine::Transform* camera = CameraRigCamera())
        ZolvaEngine::Transform_set_position(camera, position);
}

void CameraRigSetCameraRotation(Quaternion rotation)
{
    if (ZolvaEngine::Transform* camera = CameraRigCamera())
        ZolvaEngine::Transform_set_rotation(camera, rotation);
}

void CameraRigLog(ZolvaEngine::LogType type, const std::string& text) { ZolvaEngine::Debug_LogText(type, text.c_str(), nullptr); }

// The fields of a spec: split at every comma, each an invariant float. A field that does not parse
// or is not finite refuses the whole spec.
bool CameraRigFields(const std::string& spec, std::vector<float>& fields)
{
    fields.clear();
    size_t start = 0;
    while (true)
    {
        // Every comma ends a field, so an empty text or a trailing comma yields an empty piece,
        // which does not parse and refuses the spec. A decimal comma would split one number into
        // two fields.
        const size_t comma = spec.find(',', start);
        const std::string piece = spec.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        float value = 0;
        // The finite test is separate because a parse can succeed with infinity or NaN, and either
        // would spread through every interpolated value of the flight.
        if (!bcl::Single_TryParse(kavrin_string_new(piece.c_str()), value) || !std::isfinite(value))
        {
            // Fields past the fourth are ignored by the short form, but a bad one still marks a broken spec.
            CameraRigLog(ZolvaEngine::LogType::Error, "CameraRig: the camera target \"" + spec + "\" has a field that is not a number");
            return false;
        }
        fields.push_back(value);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // Both text forms read four values from their starting index without further checks, so this
    // minimum is what keeps f[3] within the vector.
    if (fields.size() < 4)
    {
        CameraRigLog(ZolvaEngine::LogType::Error, "CameraRig: the camera target \"" + spec + "\" needs at least four numbers");
        return false;
    }
    return true;
}

// Takes the orbit and camera as they stand now. It has to run before the orbit is written, because
// each later step interpolates from these values and not from the previous step's result.
void CameraRigCaptureStart(CameraRig* self, CameraOrbit* orbit)
{
    self->startYaw = orbit->Yaw;
    self->startPitch = orbit->Pitch;
    self->startDistance = orbit->Distance;
    self->startCameraPosition = CameraRigCameraPosition();
    self->startCameraRotation = CameraRigCameraRotation();
    self->startPivot = orbit->Target;
}

// Steps 5 to 7 of a target: capture the start, then fly or jump.
void CameraRigBegin(CameraRig* self, CameraOrbit* orbit, CameraController* controller, float seconds)
{
    CameraRigCaptureStart(self, orbit);
    // Seconds of exactly 0 mean a jump. That path starts no routine and raises no arrival event.
    if (seconds != 0.0f)
    {
        // Leg picks its branch by this flag, so a leftover true would send the camera home instead
        // of to the target just filled in.
        self->isHomeFlight = false;
        self->isFlying = true;
        self->duration = seconds;
        self->startTime = CameraRigNow();
        self->flightLabel = kavrin_string_new(kCameraRigFlightLabel);
        // Comes last because the routine's first step reads startTime, duration and the captured
        // start.
        CameraRig_StartMove(self);
        return;
    }
    orbit->Target = self->targetPivot;
    orbit->Yaw = self->targetYaw;
    orbit->Pitch = self->targetPitch;
    orbit->Distance = self->targetDistance;
    CameraRigSetCameraPosition(controller->homeCameraPosition);
    CameraRigSetCameraRotation(controller->homeCameraRotation);
    // Zero means no new distance: Zoom keeps the one just assigned, clamps it to the orbit's
    // limits and places the camera from the fields above.
    CameraOrbit_Zoom(orbit, 0.0f);
}

// Both references are written even when the result is false, so either may then be null and
// neither may be used. The flight calls this again at every step, since the scene can lose a
// partner between steps.
bool CameraRigHasPartners(CameraOrbit*& orbit, CameraController*& controller)
{
    orbit = CameraOrbit_get_Instance();
    controller = CameraController_get_Instance();
    if (orbit != nullptr && controller != nullptr)
        return true;
    CameraRigLog(ZolvaEngine::LogType::Error, "CameraRig: no camera orbit or camera controller in the scene");
    return false;
}

void CameraRigRaiseArrived(CameraRig* self)
{
    // The event is made with the component; one missing from a hand-built rig is skipped.
    if (self->onArrived == nullptr)
        return;
    // Looked up once, at the first arrival, and reused for later ones.
    static kavrin::Method* invoke = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "Invoke", 0);
    kavrin_runtime_invoke(invoke, self->onArrived, nullptr, nullptr);
}

// Copies the queued goal and restarts the clock, but leaves chainPending set. The caller has to
// clear it, or the next Advance would take the same chain again.
void CameraRigTakeNext(CameraRig* self)
{
    self->targetYaw = self->nextYaw;
    self->targetPitch = self->nextPitch;
    self->targetDistance = self->nextDistance;
    self->targetPivot = self->nextPivot;
    self->isHomeFlight = false;
    self->startTime = CameraRigNow();
    self->isFlying = true;
}

// Home means the home angles, the greatest distance and a target at the origin. With
// distanceAlways false a held distance stays untouched; with true it is overwritten. The orbit's
// fields are only filled here, and the caller brings the camera in line through Zoom.
void CameraRigApplyHome(CameraOrbit* orbit, CameraController* controller, bool distanceAlways)
{
    orbit->Yaw = orbit->HomeYaw;
    orbit->Pitch = orbit->HomePitch;
    if (distanceAlways || !controller->holdDistance)
        orbit->Distance = orbit->MaxDistance;
    CameraRigSetCameraPosition(controller->homeCameraPosition);
    CameraRigSetCameraRotation(controller->homeCameraRotation);
    orbit->Target = {0, 0, 0};
}

// The home goal of an angle: the home value from within a half turn, else the nearer full turn,
// so a flight from 270 ends at 360 instead of sweeping back through 180.
float CameraRigHomeGoal(float start, float home)
{
    // Exactly 180 in either direction still goes to the home value. Beyond it the sign decides:
    // 270 heads for 360 and -200 for -360.
    if (std::fabs(start) <= 180.0f)
        return home;
    return start > 0.0f ? 360.0f : -360.0f;
}
}

void CameraRig_ctor(CameraRig* self)
{
    self->duration = 1.0f;
    self->boundsMin = {100, 100, 100};
    self->boundsMax = {0, 0, 0};
    // A zero-filled quaternion is not a valid rotation, so the field starts as identity for any
    // read before the first capture.
    self->startCameraRotation = ZolvaEngine::Quaternion_get_identity();
    // The arrival event is made with the component (a scene may replace it with its own listeners).
    self->onArrived = reinterpret_cast<ZolvaEngine::Events::ZolvaEvent*>(kavrin_object_new(ZolvaEngine_Events_ZolvaEvent));
    static kavrin::Method* ctor = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, ".ctor", 0);
    kavrin_runtime_invoke(ctor, self->onArrived, nullptr, nullptr);
}

CameraRig* CameraRig_get_Instance() { return SingletonBehaviour_get_Instance<CameraRig>(); }

// Turns widths in canvas units into the camera's normalised viewport. On a canvas 2000 wide, a
// side of 500 and a menu of 300 give x = 0.25 and width = 0.6. The vertical extent is kept, and
// whenever no sensible view results the old viewport stays.
void CameraRig_PlaceViewport(ZolvaEngine::Camera* camera, float side, float menu)
{
    // The second test is the engine's own liveness check: a destroyed camera can still be a
    // non-null pointer.
    if (camera == nullptr || !ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(camera)))
        return;
    if (ScreenScale_get_CanvasRect() == nullptr)
    {
        CameraRigLog(ZolvaEngine::LogType::Warning, "CameraRig: no main canvas to fit the viewport to; the viewport is kept.");
        return;
    }
    const float W = ScreenScale_GetCanvasSize().x;
    const float x = side / W, width = 1 - (side + menu) / W;
    // A canvas width of 0 makes the divisions infinite or NaN, which the finite tests catch. Side
    // areas that fill the canvas give a width of 0 or less and are refused as well.
    if (!std::isfinite(x) || !std::isfinite(width) || !(width > 0.0f))
    {
        CameraRigLog(ZolvaEngine::LogType::Warning, "CameraRig: side areas of " + std::to_string(side) + " and " + std::to_string(menu) + " leave no view on a canvas " +
                                          std::to_string(W) + " wide; the viewport is kept.");
        return;
    }
    ZolvaEngine::Rect rect{};
    // Read first because the engine sets the rectangle as a whole; the vertical position and
    // height have to be handed back unchanged.
    CameraRigGetViewport(camera, rect);
    ZolvaEngine::Rect next{x, rect.m_YMin, width, rect.m_Height};
    CameraRigSetViewport(camera, next);
}

// Works on the camera component of the rig's own game object. ignoreSide drops only the side area,
// while the menu's width still counts. A missing callback counts as a width of 0.
void CameraRig_FitViewport(CameraRig* self, bool ignoreSide)
{
    ZolvaEngine::GameObject* cameraObject = ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(self));
    ZolvaEngine::Component* camera = ZolvaEngine::Component_GetComponentOf(reinterpret_cast<ZolvaEngine::Component*>(self), ZolvaEngine_Camera);
    const CameraRigSideAreas& areas = s_CameraRigSideAreas;
    // The order matters: sideOpen is tested for null before it is called, and the width is asked
    // for only when the side area is open.
    const bool sideCounts = !ignoreSide && areas.sideOpen != nullptr && areas.sideOpen() && areas.sideWidth != nullptr;
    const float side = sideCounts ? areas.sideWidth() : 0.0f;
    const float menu = areas.menuWidth != nullptr ? areas.menuWidth(cameraObject) : 0.0f;
    CameraRig_PlaceViewport(reinterpret_cast<ZolvaEngine::Camera*>(camera), side, menu);
}

void CameraRig_SetSideAreas(const CameraRigSideAreas& areas) { s_CameraRigSideAreas = areas; }

// A scene without a rig counts as not busy, so callers need no null check of their own.
bool CameraRig_IsBusy()
{
    CameraRig* rig = CameraRig_get_Instance();
    return rig != nullptr && rig->isFlying;
}

void CameraRig_Awake(CameraRig* self)
{
    // When the base declines this instance, the timing fields below are left alone.
    if (!SingletonBehaviour_Awake(self))
        return;
    self->startTime = CameraRigNow();
    // Set on every successful Awake, so a leg duration stored earlier is overwritten. Callers that
    // want another value have to set it afterwards.
    self->legDuration = 1.0f;
}

// The success flag is dropped here; a refused spec shows only as an error in the log.
void CameraRig_SetTarget(CameraRig* self, kavrin::String* spec) { CameraRig_SetTargetEx(self, spec, false); }

bool CameraRig_SetTargetEx(CameraRig* self, kavrin::String* spec, bool keepDistance)
{
    // A null spec becomes an empty text, so it is refused and logged like any other malformed one.
    return CameraRig_SetTargetText(self, spec != nullptr ? ZolvaEngine::ScriptText(spec) : std::string(), keepDistance);
}

// Seven fields are read as pivot x, y, z, then yaw, pitch, distance and seconds. Any other count
// from four up uses the first four as yaw, pitch, distance and seconds, and the current pivot
// stays. So "30,10,5,2" turns to yaw 30 and pitch 10 at distance 5, before scaling, in 2 seconds.
bool CameraRig_SetTargetText(CameraRig* self, const std::string& spec, bool keepDistance)
{
    CameraOrbit* orbit = nullptr;
    CameraController* controller = nullptr;
    std::vector<float> f;
    if (!CameraRigHasPartners(orbit, controller) || !CameraRigFields(spec, f))
        return false;
    Vector3 pivot = orbit->Target;
    size_t at = 0;
    if (f.size() == 7)
    {
        pivot = {f[0], f[1], f[2]};
        at = 3;
    }
    const float yaw = f[at], pitch = f[at + 1], distance = f[at + 2], seconds = f[at + 3];
    float factor = 1.0f;
    // keepDistance keeps the distance as written in the spec, not the orbit's current one.
    // Otherwise the screen's shape scales it: a written 10 becomes 10.870588 when the screen is
    // taller than wide, and 9.821896 when it is wider or square.
    if (!keepDistance)
        factor = ScreenMetrics_Height() > ScreenMetrics_Width() ? 1.0870588f : 0.9821896f;
    self->targetYaw = yaw;
    self->targetPitch = pitch;
    self->targetDistance = distance * factor;
    self->targetPivot = pivot;
    self->targetCameraPosition = controller->homeCameraPosition;
    CameraRigBegin(self, orbit, controller, seconds);
    return true;
}

bool CameraRig_FlyTo(CameraRig* self, kavrin::String* spec)
{
    return CameraRig_FlyToText(self, spec != nullptr ? ZolvaEngine::ScriptText(spec) : std::string());
}

// The relative form: the first two fields are added to yaw and pitch, the third multiplies the
// distance and the fourth is the seconds. From yaw 40, pitch 10 and distance 8, "30,-5,0.5,2"
// leads to yaw 70, pitch 5 and distance 4 in 2 seconds. The pivot and the camera position are
// their own targets, so they stay put.
bool CameraRig_FlyToText(CameraRig* self, const std::string& spec)
{
    CameraOrbit* orbit = nullptr;
    CameraController* controller = nullptr;
    std::vector<float> f;
    if (!CameraRigHasPartners(orbit, controller) || !CameraRigFields(spec, f))
        return false;
    self->savedPivot = orbit->Target;
    self->targetYaw = orbit->Yaw + f[0];
    self->targetPitch = orbit->Pitch + f[1];
    self->targetDistance = f[2] * orbit->Distance;
    self->targetPivot = self->savedPivot;
    self->targetCameraPosition = CameraRigCameraPosition();
    CameraRigBegin(self, orbit, controller, f[3]);
    return true;
}

void CameraRig_StartMove(CameraRig* self)
{
    auto* behaviour = &self->base.base;
    // A rig that is not a live component (tests drive Advance themselves) has no coroutine host.
    if (ZolvaEngine::Object_op_Implicit(&behaviour->base.base.base))
        ZolvaEngine::MonoBehaviour_StartCoroutine(behaviour, CameraRig_Step(self));
}

// One run makes at most one move of the flight and ends; there is no loop, so a flight progresses
// by repeated runs. Advance does the move at once, or asks for Leg after a wait when a chain was
// pending. Resume then does the work left for after the last wait.
kavrin::IEnumerator* CameraRig_Step(CameraRig* self)
{
    float t = 0;
    // t leaves Advance through the pointer because Leg may need this same progress after the wait,
    // when the clock has moved on.
    CameraRigResume resume = CameraRig_Advance(self, CameraRigNow(), &t);
    if (resume == CameraRigResume::None)
        co_return;
    co_yield reinterpret_cast<kavrin::Object*>(kavrin_object_new(ZolvaEngine_WaitForFixedUpdate));
    if (resume == CameraRigResume::Leg)
    {
        resume = CameraRig_Leg(self, t);
        if (resume == CameraRigResume::None)
            co_return;
        co_yield reinterpret_cast<kavrin::Object*>(kavrin_object_new(ZolvaEngine_WaitForFixedUpdate));
    }
    CameraRig_Resume(self, resume);
}

// Progress is elapsed time over duration: started at 10 with a duration of 2, a call at 11 gives
// 0.5. The time comes in as a parameter, so a caller can step a flight without the real clock. The
// result tells Step what remains to be done after its wait.
CameraRigResume CameraRig_Advance(CameraRig* self, float now, float* progress)
{
    CameraOrbit* orbit = nullptr;
    CameraController* controller = nullptr;
    if (!CameraRigHasPartners(orbit, controller))
        return CameraRigResume::None;
    // A zero duration cannot come from the texts (they jump instead); a hand-filled one arrives at once.
    const float t = self->duration != 0.0f ? (now - self->startTime) / self->duration : 2.0f;
    if (progress != nullptr)
        *progress = t;
    // Zoom clamps the orbit to this limit, so a farther target could not match the orbit's
    // distance in the arrival test.
    if (self->targetDistance > orbit->MaxDistance)
        self->targetDistance = orbit->MaxDistance;
    // A pending chain takes over here, before any movement, and turns a home flight into an
    // ordinary one. Only yaw and pitch are replaced; target distance and pivot stay as they were.
    if (self->chainPending)
    {
        self->targetYaw = self->nextYaw;
        self->targetPitch = self->nextPitch;
        self->isHomeFlight = false;
        self->startTime = now;
        self->isFlying = true;
        self->chainPending = false;
        // After the wait the leg continues with the progress taken above.
        return CameraRigResume::Leg;
    }
    return CameraRig_Leg(self, t);
}

// Moves the orbit and camera to progress t, or finishes the flight. None means the flight is over
// and nothing is left to do, End that a step was made, and the two Release results that a queued
// leg follows and the distance hold is lifted after the wait.
CameraRigResume CameraRig_Leg(CameraRig* self, float t)
{
    CameraOrbit* orbit = nullptr;
    CameraController* controller = nullptr;
    if (!CameraRigHasPartners(orbit, controller))
        return CameraRigResume::None;
    const Vector3 cameraPosition = CameraRigCameraPosition();
    if (!self->isHomeFlight)
    {
        // Strictly above 1: at exactly 1 the interpolation below still runs and lands on the
        // target, and a later run finishes the flight.
        if (t > 1.0f)
        {
            // Ending B.
            self->flightLabel = nullptr;
            orbit->Yaw = self->targetYaw;
            orbit->Pitch = self->targetPitch;
            // A held distance survives the end of the flight; the hold itself is lifted only
            // further down.
            if (!controller->holdDistance)
                orbit->Distance = self->targetDistance;
            CameraRigSetCameraPosition(self->targetCameraPosition);
            orbit->Target = self->targetPivot;
            // Cleared before the arrival event, because a listener may set the next target there.
            // Clearing it afterwards would mark that new flight as ended.
            self->isFlying = false;
            CameraOrbit_Zoom(orbit, 0.0f);
            CameraRigRaiseArrived(self);
            // Comes after the event, so listeners still find the hold as the flight had it.
            controller->holdDistance = false;
            return CameraRigResume::None;
        }
        // The orbit's angles are reduced by full turns before comparing, so an orbit at 370
        // matches a target of 10. All five values have to agree. This can end a flight early, even
        // at its first step when the start already equals the target.
        const bool arrived = std::fabs(std::fmod(orbit->Yaw, 360.0f) - self->targetYaw) < 0.001f &&
                             std::fabs(std::fmod(orbit->Pitch, 360.0f) - self->targetPitch) < 0.001f &&
                             std::fabs(orbit->Distance - self->targetDistance) < 0.001f &&
                             CameraRigNear3(cameraPosition, self->targetCameraPosition) && CameraRigNear3(orbit->Target, self->targetPivot);
        if (arrived)
        {
            // Ending A.
            self->isFlying = false;
            self->flightLabel = nullptr;
            orbit->Yaw = self->targetYaw;
            orbit->Pitch = self->targetPitch;
            orbit->Distance = self->targetDistance;
            CameraRigSetCameraPosition(self->targetCameraPosition);
            orbit->Target = self->targetPivot;
            CameraOrbit_Zoom(orbit, 0.0f);
            CameraRigRaiseArrived(self);
            controller->holdDistance = false;
            return CameraRigResume::None;
        }
        // The angles are interpolated as plain numbers, not along the shorter way round: from 350
        // to 10 the yaw runs back through 180.
        orbit->Yaw = CameraRigLerp(self->startYaw, self->targetYaw, t);
        orbit->Pitch = CameraRigLerp(self->startPitch, self->targetPitch, t);
        if (!controller->holdDistance)
            orbit->Distance = CameraRigLerp(self->startDistance, self->targetDistance, t);
        CameraRigSetCameraPosition(CameraRigLerp3(self->startCameraPosition, self->targetCameraPosition, t));
        orbit->Target = CameraRigLerp3(self->startPivot, self->targetPivot, t);
        return CameraRigResume::End;
    }
    if (t > 1.0f)
    {
        if (!self->chainPending)
        {
            // Ending E.
            CameraRigApplyHome(orbit, controller, true);
            self->isFlying = false;
            self->flightLabel = nullptr;
            CameraOrbit_Zoom(orbit, 0.0f);
            CameraRigRaiseArrived(self);
            controller->holdDistance = false;
            return CameraRigResume::None;
        }
        // Ending F (reached when a chain was set after this run's first test).
        CameraRigTakeNext(self);
        // Home was not applied on this path, so the next leg has to start from wherever the last
        // step left the orbit.
        CameraRigCaptureStart(self, orbit);
        self->duration = self->legDuration;
        self->chainPending = false;
        return CameraRigResume::Release;
    }
    const Quaternion rotation = CameraRigCameraRotation();
    const Quaternion home = controller->homeCameraRotation;
    // Only x, y and z of the rotations are compared, since for a unit quaternion they fix w up to
    // its sign. The distance counts as home only at the orbit's maximum.
    const bool atHome = std::fabs(std::fmod(orbit->Yaw, 360.0f) - orbit->HomeYaw) < 0.001f &&
                        std::fabs(std::fmod(orbit->Pitch, 360.0f) - orbit->HomePitch) < 0.001f &&
                        std::fabs(orbit->Distance - orbit->MaxDistance) < 0.001f &&
                        CameraRigNear3(cameraPosition, controller->homeCameraPosition) &&
                        CameraRigNear3({rotation.x, rotation.y, rotation.z}, {home.x, home.y, home.z}) &&
                        CameraRigNear3(orbit->Target, {0, 0, 0});
    if (atHome)
    {
        CameraRigApplyHome(orbit, controller, false);
        if (!self->chainPending)
        {
            // Ending C: no arrival event.
            self->isFlying = false;
            self->flightLabel = nullptr;
            CameraOrbit_Zoom(orbit, 0.0f);
            controller->holdDistance = false;
            return CameraRigResume::None;
        }
        // Ending D.
        CameraRigTakeNext(self);
        // The hold stays on for now: Resume zooms first and lifts it afterwards, once the wait is
        // over.
        self->chainPending = false;
        return CameraRigResume::ZoomAndRelease;
    }
    // With a start of 270 the goal is 360, so half way the yaw is 315.
    orbit->Yaw = CameraRigLerp(self->startYaw, CameraRigHomeGoal(self->startYaw, orbit->HomeYaw), t);
    orbit->Pitch = CameraRigLerp(self->startPitch, CameraRigHomeGoal(self->startPitch, orbit->HomePitch), t);
    if (!controller->holdDistance)
        orbit->Distance = CameraRigLerp(self->startDistance, orbit->MaxDistance, t);
    CameraRigSetCameraPosition(CameraRigLerp3(self->startCameraPosition, controller->homeCameraPosition, t));
    if (ZolvaEngine::Transform* camera = CameraRigCamera())
    {
        Quaternion current = rotation;
        Quaternion start = self->startCameraRotation;
        // Euler angles run from 0 to 360, so a roll in the upper half unwinds upward and one in
        // the lower half downward. A start of 350 passes 355 half way to 360; a start of 20 passes
        // 10 on its way to 0.
        const float rollGoal = ZolvaEngine::Quaternion_get_eulerAngles(&current).z >= 180.0f ? 360.0f : 0.0f;
        const float roll = CameraRigLerp(ZolvaEngine::Quaternion_get_eulerAngles(&start).z, rollGoal, t);
        Vector3 euler = ZolvaEngine::Quaternion_get_eulerAngles(&current);
        // Only the roll is replaced; the camera's other two angles are written back as they were
        // read.
        euler.z = roll;
        ZolvaEngine::Transform_set_rotation(camera, ZolvaEngine::Quaternion_FromEulerDegrees(euler));
    }
    orbit->Target = CameraRigLerp3(self->startPivot, {0, 0, 0}, t);
    return CameraRigResume::End;
}

// Acts only on the two Release results and ignores the rest. Both partners are fetched again
// because a wait has passed since Leg used them. Zoom runs before the hold is lifted.
void CameraRig_Resume(CameraRig*, CameraRigResume resume)
{
    CameraController* controller = CameraController_get_Instance();
    if (resume == CameraRigResume::ZoomAndRelease)
    {
        if (CameraOrbit* orbit = CameraOrbit_get_Instance())
            CameraOrbit_Zoom(orbit, 0.0f);
    }
    if ((resume == CameraRigResume::ZoomAndRelease || resume == CameraRigResume::Release) && controller != nullptr)
        controller->holdDistance = false;
}

// Clears only the busy flag. The orbit stays where the last step left it, no arrival event is
// raised, and the distance hold and flight label keep their values. A run already waiting is not
// cancelled.
void CameraRig_Stop(CameraRig* self)
{
    CameraRigLog(ZolvaEngine::LogType::Log, kCameraRigStopLine);
    self->isFlying = false;
}

float CameraRig_get_LegDuration(CameraRig* self) { return self->legDuration; }
void CameraRig_set_LegDuration(CameraRig* self, float value) { self->legDuration = value; }
ZolvaEngine::Vector3 CameraRig_get_ExtraOffset(CameraRig* self) { return self->extraOffset; }
void CameraRig_set_ExtraOffset(CameraRig* self, ZolvaEngine::Vector3 value) { self->extraOffset = value; }
// This is the distance the rig is heading for, not the orbit's current one, so the two differ
// during a flight.
float CameraRig_get_Distance(CameraRig* self) { return self->targetDistance; }
}

using namespace App;

// Fields and methods are bound by their C++ names, so a rename has to be made here too. The text
// variants, Advance and Leg are not listed and are called from C++ directly.
KAVRIN_BEGIN_CLASS(App_CameraRig, CameraRig, kAppScriptAssembly, "public class App.CameraRig : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(startTime, "public")
    KAVRIN_FIELD(isFlying, "public")
    KAVRIN_FIELD(targetYaw, "public")
    KAVRIN_FIELD(targetPitch, "public")
    KAVRIN_FIELD(targetDistance, "public")
    KAVRIN_FIELD(targetPivot, "public")
    KAVRIN_FIELD(duration, "public")
    KAVRIN_FIELD(legDuration, "public")
    KAVRIN_FIELD(flightLabel, "public")
    KAVRIN_FIELD(startYaw, "public")
    KAVRIN_FIELD(startPitch, "public")
    KAVRIN_FIELD(startDistance, "public")
    KAVRIN_FIELD(startCameraPosition, "public")
    KAVRIN_FIELD(startCameraRotation, "public")
    KAVRIN_FIELD(startPivot, "public")
    KAVRIN_FIELD(isHomeFlight, "public")
    KAVRIN_FIELD(chainPending, "public")
    KAVRIN_FIELD(nextYaw, "public")
    KAVRIN_FIELD(nextPitch, "public")
    KAVRIN_FIELD(nextDistance, "public")
    KAVRIN_FIELD(nextPivot, "public")
    KAVRIN_FIELD(targetCameraPosition, "public")
    KAVRIN_FIELD(extraOffset, "public")
    KAVRIN_FIELD(boundsMin, "public")
    KAVRIN_FIELD(boundsMax, "public")
    KAVRIN_FIELD(savedPivot, "public")
    KAVRIN_FIELD(onArrived, "[ZolvaEngine.SerializeField] public")
    KAVRIN_METHOD(CameraRig_ctor, "public .ctor()")
    KAVRIN_METHOD(CameraRig_Awake, "private Awake()")
    KAVRIN_METHOD(CameraRig_SetTarget, "public SetTarget(spec)")
    KAVRIN_METHOD(CameraRig_SetTargetEx, "public SetTargetEx(spec, keepDistance)")
    KAVRIN_METHOD(CameraRig_FlyTo, "public FlyTo(spec)")
    KAVRIN_METHOD(CameraRig_get_Distance, "public get_Distance()")
    KAVRIN_METHOD(CameraRig_StartMove, "public StartMove()")
    KAVRIN_METHOD(CameraRig_Step, "public Step()")
    KAVRIN_METHOD(CameraRig_Stop, "public Stop()")
    KAVRIN_METHOD(CameraRig_FitViewport, "public FitViewport(ignoreSide)")
    KAVRIN_METHOD(CameraRig_get_LegDuration, "public get_LegDuration()")
    KAVRIN_METHOD(CameraRig_set_LegDuration, "public set_LegDuration(value)")
    KAVRIN_METHOD(CameraRig_get_ExtraOffset, "public get_ExtraOffset()")
    KAVRIN_METHOD(CameraRig_set_ExtraOffset, "public set_ExtraOffset(value)")
KAVRIN_END_CLASS()
