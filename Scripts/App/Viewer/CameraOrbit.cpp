// App.CameraOrbit: orbit state, scroll zoom, drag rotation and the near clip by distance.

#include "Scripts/App/Viewer/CameraOrbit.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Viewer/CameraController.h"
#include "Scripts/App/Viewer/CameraRig.h"
#include "Scripts/App/Onboarding/InputLock.h"
#include "Scripts/App/Input/InputSources.h"
#include "Scripts/App/Base/ScreenMetrics.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <algorithm>
#include <cmath>

namespace App
{
namespace
{
// These bindings pass the camera pointer on unchecked; CameraSetNearClip and CameraScreenToWorld
// below make the liveness test first, so call those instead.
KAVRIN_EXTERN(CameraOrbitSetNearClip, "ZolvaEngine.Camera::set_nearClipPlane(System.Single)", void(ZolvaEngine::Camera*, float));
KAVRIN_EXTERN(CameraOrbitScreenToWorld,
              "ZolvaEngine.Camera::ScreenToWorldPoint_Injected(ZolvaEngine.Vector3&,ZolvaEngine.Camera/MonoOrStereoscopicEye,ZolvaEngine.Vector3&)",
              void(ZolvaEngine::Camera*, ZolvaEngine::Vector3&, ZolvaEngine::MonoOrStereoscopicEye, ZolvaEngine::Vector3&));
KAVRIN_EXTERN(CameraOrbitDpi, "ZolvaEngine.Screen::get_dpi()", float());

// With no controller instance this reads as disabled, so drags and scrolls do nothing until one
// exists.
bool CameraOrbitInteractionEnabled()
{
    CameraController* controller = CameraController_get_Instance();
    return controller != nullptr && controller->interactionEnabled;
}

// The placement written to the orbit's own transform (none while the component is not live).
void CameraOrbitPlace(CameraOrbit* self, bool withRotation)
{
    ZolvaEngine::Transform* transform = CameraTransformOf(&self->base.base.base.base);
    if (transform == nullptr)
        return;
    ZolvaEngine::Transform_set_position(transform, self->Position);
    if (withRotation)
        ZolvaEngine::Transform_set_rotation(transform, self->Rotation);
}

// Steps back from the target by Distance along the view's own z axis. With identity rotation,
// Distance 55 and Target (1, 2, 3) the result is (1, 2, -52). Rotation must already match Yaw and
// Pitch, because only the quaternion is read here.
ZolvaEngine::Vector3 CameraOrbitPlacement(CameraOrbit* self)
{
    return ZolvaEngine::Vector3_op_Addition(ZolvaEngine::Quaternion_op_Multiply(self->Rotation, {0, 0, -self->Distance}), self->Target);
}

void CameraOrbitScrollIfAllowed(CameraOrbit* self)
{
    // Scroll arriving during a rig flight or while interaction is off is dropped, not kept for
    // later.
    if (CameraRig_IsBusy() || !CameraOrbitInteractionEnabled())
        return;
    GestureInputDevice& device = GestureInput_Device();
    // The axis is looked up before it is read, so a device without it counts as no scroll.
    // ApplyScroll still runs with 0, which clamps Distance and refreshes ZoomDistance.
    const float axis = device.HasAxis(kOrbitScrollAxis) ? device.GetAxis(kOrbitScrollAxis) : 0.0f;
    CameraOrbit_ApplyScroll(self, axis);
}
}

bool CameraInput_IsBlocked()
{
    // Without an event system nothing can block input, and the lock itself is not asked.
    if (InputLock_get_EventSystem() == nullptr)
        return false;
    return InputLock_IsInputBlocked();
}

ZolvaEngine::Transform* CameraTransformOf(ZolvaEngine::Component* component)
{
    // The engine's own object test is used instead of a plain null check, so callers get null for
    // a component that is no longer live.
    if (!ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(component)))
        return nullptr;
    return ZolvaEngine::Component_get_transform(component);
}

ZolvaEngine::Transform* CameraTransformOfObject(ZolvaEngine::GameObject* gameObject)
{
    if (!ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(gameObject)))
        return nullptr;
    return ZolvaEngine::GameObject_get_transform(gameObject);
}

void CameraSetNearClip(ZolvaEngine::Camera* camera, float nearClip)
{
    if (ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(camera)))
        CameraOrbitSetNearClip(camera, nearClip);
}

ZolvaEngine::Vector3 CameraScreenToWorld(ZolvaEngine::Camera* camera, ZolvaEngine::Vector3 screen)
{
    // A camera that is not live yields the origin, which looks like a valid point; callers that
    // must tell the two apart test the camera first, as CameraOrbit_PanStep does.
    ZolvaEngine::Vector3 world{0, 0, 0};
    if (ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(camera)))
        CameraOrbitScreenToWorld(camera, screen, ZolvaEngine::MonoOrStereoscopicEye::Mono, world);
    return world;
}

void CameraOrbit_ctor(CameraOrbit* self)
{
    // The view starts fully zoomed out, with Distance equal to MaxDistance. The angles, home
    // angles and drag threshold are not set here but in CameraOrbit_Start.
    self->Distance = 55.0f;
    self->MaxDistance = 55.0f;
    self->MinDistance = 0.0001f;
    self->ZoomFactor = 0.45f;
    self->MouseYawFactor = 5.0f;
    self->MousePitchFactor = 5.0f;
    self->Rotation = ZolvaEngine::Quaternion_get_identity();
}

CameraOrbit* CameraOrbit_get_Instance() { return SingletonBehaviour_get_Instance<CameraOrbit>(); }
void CameraOrbit_Awake(CameraOrbit* self) { SingletonBehaviour_Awake(self); }

// fmod keeps the sign of its input, so the result lies between -360 and 360, both excluded: 370
// becomes 10 and -370 becomes -10. Don't rely on a non-negative angle.
float CameraOrbit_WrapAngle(float degrees) { return std::fmod(degrees, 360.0f); }

float CameraOrbit_NearClipFor(float distance)
{
    // Closer views need a closer near plane; the steps keep depth precision at each range.
    struct Row
    {
        float above;
        float nearClip;
    };
    // Rows must stay in descending order because the first match wins. The test is strict: 55
    // gives 2, exactly 30 falls through to 1, and exactly 2 matches no row and gives 0.01.
    static constexpr Row kRows[] = {{30, 2}, {20, 1}, {10, 0.25f}, {8, 0.2f}, {5, 0.1f}, {4, 0.08f}, {3, 0.06f}, {2, 0.04f}};
    for (const Row& row : kRows)
        if (distance > row.above)
            return row.nearClip;
    return 0.01f;
}

void CameraOrbit_ApplyScroll(CameraOrbit* self, float axis)
{
    // The step is proportional to the distance, with a floor of 0.5 so that zooming doesn't stall
    // close to the target. At 55 the step is 24.75, so an axis of 0.1 moves to 52.525; at 1 the
    // floor applies and the same axis moves to 0.95. A positive axis zooms in.
    const float step = std::max(self->Distance * self->ZoomFactor, 0.5f);
    float d = self->Distance - step * axis;
    if (d <= self->MinDistance)
        d = self->MinDistance;
    else if (d >= self->MaxDistance)
        d = self->MaxDistance;
    self->ZoomDistance = d;
    self->Distance = d;
}

void CameraOrbit_Zoom(CameraOrbit* self, float newDistance)
{
    // Scroll is applied first so that an explicit newDistance overrides it. Zero or a negative
    // value means keep the current distance, which is how the other methods here ask for a plain
    // refresh.
    CameraOrbitScrollIfAllowed(self);
    if (newDistance > 0.0f)
        self->Distance = newDistance;
    // Rebuilt from the angles before the placement below, which reads it; a caller therefore only
    // changes Yaw or Pitch and then calls Zoom.
    self->Rotation = ZolvaEngine::Quaternion_FromEulerDegrees({self->Pitch, self->Yaw, self->Roll});
    // Clamped again because newDistance does not pass through ApplyScroll's limits.
    if (self->Distance < self->MinDistance)
        self->Distance = self->MinDistance;
    else if (self->Distance > self->MaxDistance)
        self->Distance = self->MaxDistance;
    self->Position = CameraOrbitPlacement(self);
    CameraOrbitPlace(self, true);
}

void CameraOrbit_Rotate(CameraOrbit* self, float dx, float dy)
{
    // The divisor grows as the view gets closer, so the same drag turns less. At MaxDistance it is
    // 10 and a dx of 20 turns 2 degrees; close to the target, with MaxDistance 55, it nears 27 and
    // the same dx turns about 0.74.
    const float c = (self->MaxDistance - self->Distance) * 17.0f / 55.0f + 10.0f;
    self->Yaw = CameraOrbit_WrapAngle(self->Yaw + dx / c);
    self->Pitch = CameraOrbit_WrapAngle(self->Pitch + dy / c);
    self->DragTotalX += dx / c;
    self->DragTotalY += dy / c;
    CameraOrbit_Zoom(self, 0.0f);
}

void CameraOrbit_Start(CameraOrbit* self)
{
    ZolvaEngine::Vector3 euler{0, 0, 0};
    ZolvaEngine::Transform* transform = CameraTransformOf(&self->base.base.base.base);
    if (transform != nullptr)
        euler = ZolvaEngine::Transform_get_eulerAngles(transform);
    // The angles the transform has in the scene become both the current and the home view; with no
    // live transform they are all zero.
    self->Yaw = self->HomeYaw = euler.y;
    self->Pitch = self->HomePitch = euler.x;
    self->Roll = euler.z;
    self->Rotation = ZolvaEngine::Quaternion_FromEulerDegrees(euler);
    // The start offset is turned with the view and Target plays no part yet. A zero offset at
    // distance 55 with no rotation gives (0, 0, -55).
    self->Position = ZolvaEngine::Quaternion_op_Multiply(self->Rotation, {self->StartOffset.x, self->StartOffset.y, self->StartOffset.z - self->Distance});
    // Only the position is written, since the rotation was just read from this transform.
    CameraOrbitPlace(self, false);
    self->DragTotalX = self->DragTotalY = 0.0f;
    self->DragThreshold = 0.1f;
}

void CameraOrbit_UpdateOrbit(CameraOrbit* self)
{
    // Taken before this frame's zoom, so it reflects the distance the frame began with, and it
    // never drops below 2.5.
    self->SafeDistance = std::max(self->Distance, 2.5f);
    CameraController* controller = CameraController_get_Instance();
    GestureInputDevice& device = GestureInput_Device();
    const TouchFrame& frame = GestureInput_Frame();
    if (CameraRig_IsBusy() || !CameraOrbitInteractionEnabled() || frame.count > 1 || CameraInput_IsBlocked())
    {
        // The refresh still runs while gestures are held off, so changes made elsewhere to Target,
        // the angles or Distance reach the transform.
        CameraOrbit_Zoom(self, 0.0f);
    }
    else
    {
        // A lone touch in its ended phase doesn't count as held, even if mouse button 0 still
        // reads as down.
        const bool ended = frame.count == 1 && frame.touches[0].phase == kTouchEnded;
        const bool held = (device.GetMouseButton(0) && !ended) || (frame.count == 1 && !ended);
        if (controller != nullptr && controller->dragRotationEnabled && held)
        {
            float dx = device.HasAxis(kOrbitHorizontalAxis) ? device.GetAxis(kOrbitHorizontalAxis) : 0.0f;
            float dy = device.HasAxis(kOrbitVerticalAxis) ? device.GetAxis(kOrbitVerticalAxis) : 0.0f;
            const bool touchDown = frame.count >= 1;
            // A touch replaces the axis values with its own movement since the last frame.
            if (touchDown)
            {
                dx = frame.touches[0].deltaPosition.x;
                dy = frame.touches[0].deltaPosition.y;
            }
            // Magnitudes are summed, so moving 5 right and 5 left counts as 10 instead of
            // cancelling out. Movement below the threshold counts too.
            self->DragTotalX += std::fabs(dx);
            self->DragTotalY += std::fabs(dy);
            // The threshold applies per frame, and one axis passing it lets both turn the view.
            if (std::fabs(dx) > self->DragThreshold || std::fabs(dy) > self->DragThreshold)
            {
                const float dpi = CameraOrbitDpi();
                // Dividing by the pixel density makes a touch drag turn by physical distance: at
                // 320 dpi s is 3.2, so 32 pixels turn 10 degrees. A density of 0 falls back to 1
                // and avoids a division by zero.
                const float s = dpi > 0.0f ? dpi / 100.0f : 1.0f;
                const float kx = touchDown ? 1.0f : self->MouseYawFactor;
                const float ky = touchDown ? 1.0f : self->MousePitchFactor;
                self->Yaw = CameraOrbit_WrapAngle(self->Yaw + dx * kx / s);
                self->Pitch = CameraOrbit_WrapAngle(self->Pitch - dy * ky / s);
                if (CameraRig* rig = CameraRig_get_Instance())
                    rig->isFlying = false;
            }
            CameraOrbit_Zoom(self, 0.0f);
        }
        if (controller == nullptr || (!controller->hit && !controller->panning))
        {
            const ZolvaEngine::Vector3 mouse = device.MousePosition();
            // Scroll counts only with the pointer inside the screen, edges included.
            if (mouse.x >= 0 && mouse.x <= static_cast<float>(ScreenMetrics_Width()) && mouse.y >= 0 &&
                mouse.y <= static_cast<float>(ScreenMetrics_Height()))
                CameraOrbitScrollIfAllowed(self);
            // Recomputed outside the pointer test, so a moved Target still shows when scroll is
            // ignored.
            self->Position = CameraOrbitPlacement(self);
            CameraOrbitPlace(self, false);
        }
    }
    // Done last in both branches, once Distance has its final value for the frame.
    if (controller != nullptr)
        CameraSetNearClip(controller->camera, CameraOrbit_NearClipFor(self->Distance));
}

void CameraOrbit_PanStep(CameraOrbit* self, CameraController* controller)
{
    ZolvaEngine::Camera* camera = controller->camera;
    if (!ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(camera)))
        return;
    const float nearClip = ZolvaEngine::Camera_get_nearClipPlane(camera);
    const ZolvaEngine::Vector3 mouse = GestureInput_Device().MousePosition();
    // The pointer is projected onto the near plane, so movement is measured in world units at that
    // depth.
    const ZolvaEngine::Vector3 p = CameraScreenToWorld(camera, {mouse.x, mouse.y, nearClip});
    const ZolvaEngine::Vector3 last = controller->lastWorldPoint;
    const TouchFrame& frame = GestureInput_Frame();
    // The near clip test also protects the divisions by nearClip below.
    bool move = !ZolvaEngine::Vector3_op_Equality(p, last) && nearClip > 0.0f;
    const ZolvaEngine::Vector3 d = ZolvaEngine::Vector3_op_Subtraction(p, last);
    if (move && frame.count == 3)
    {
        bool still = true;
        for (int i = 0; i < 3; ++i)
            still = still && frame.touches[static_cast<size_t>(i)].deltaPosition.x == 0.0f && frame.touches[static_cast<size_t>(i)].deltaPosition.y == 0.0f;
        // Three resting fingers, or a jump of a tenth of the near distance or more, move nothing.
        if (still || ZolvaEngine::Vector3_Magnitude(d) / nearClip >= 0.1f)
            move = false;
    }
    if (move)
    {
        const float scale = ZolvaEngine::Vector3_Magnitude(ZolvaEngine::Vector3_op_Subtraction(d, last)) / nearClip;
        // The target moves against the pointer's movement, so the model appears to follow it.
        self->Target = ZolvaEngine::Vector3_op_Subtraction(self->Target, ZolvaEngine::Vector3_op_Multiply(d, scale));
        CameraOrbit_Zoom(self, 0.0f);
    }
    // Projected again because Zoom may have moved the camera, and the same pointer then maps to
    // another world point; keeping p would make the camera's own shift look like a drag next time.
    // It also runs when nothing moved, so a rejected jump is not carried into the next step.
    controller->lastWorldPoint = CameraScreenToWorld(camera, {mouse.x, mouse.y, nearClip});
}

float CameraOrbit_get_MaxDistance(CameraOrbit* self) { return self->MaxDistance; }
float CameraOrbit_get_MinDistance(CameraOrbit* self) { return self->MinDistance; }
float CameraOrbit_get_DragThreshold(CameraOrbit* self) { return self->DragThreshold; }
ZolvaEngine::Vector3 CameraOrbit_get_Target(CameraOrbit* self) { return self->Target; }
// Only stores the value; the view follows at the next Zoom or UpdateOrbit.
void CameraOrbit_set_Target(CameraOrbit* self, ZolvaEngine::Vector3 value) { self->Target = value; }
float CameraOrbit_get_HomeYaw(CameraOrbit* self) { return self->HomeYaw; }
void CameraOrbit_set_HomeYaw(CameraOrbit* self, float value) { self->HomeYaw = value; }
float CameraOrbit_get_HomePitch(CameraOrbit* self) { return self->HomePitch; }
void CameraOrbit_set_HomePitch(CameraOrbit* self, float value) { self->HomePitch = value; }
}

using namespace App;

// Names and signatures listed here are what the script runtime sees, so a renamed field or method
// has to be changed here as well. ApplyScroll, PanStep, WrapAngle and NearClipFor are not
// registered.
KAVRIN_BEGIN_CLASS(App_CameraOrbit, CameraOrbit, kAppScriptAssembly, "public class App.CameraOrbit : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(Distance, "public")
    KAVRIN_FIELD(MaxDistance, "public")
    KAVRIN_FIELD(MinDistance, "public")
    KAVRIN_FIELD(DragThreshold, "public")
    KAVRIN_FIELD(ZoomDistance, "public")
    KAVRIN_FIELD(ZoomFactor, "public")
    KAVRIN_FIELD(MouseYawFactor, "public")
    KAVRIN_FIELD(MousePitchFactor, "public")
    KAVRIN_FIELD(Yaw, "public")
    KAVRIN_FIELD(Pitch, "public")
    KAVRIN_FIELD(Position, "public")
    KAVRIN_FIELD(Rotation, "public")
    KAVRIN_FIELD(DragTotalX, "public")
    KAVRIN_FIELD(DragTotalY, "public")
    KAVRIN_FIELD(HomeYaw, "public")
    KAVRIN_FIELD(HomePitch, "public")
    KAVRIN_FIELD(Roll, "public")
    KAVRIN_FIELD(StartOffset, "public")
    KAVRIN_FIELD(Target, "public")
    KAVRIN_FIELD(SafeDistance, "public")
    KAVRIN_METHOD(CameraOrbit_ctor, "public .ctor()")
    KAVRIN_METHOD(CameraOrbit_Awake, "private Awake()")
    KAVRIN_METHOD(CameraOrbit_Start, "private Start()")
    KAVRIN_METHOD(CameraOrbit_Zoom, "public Zoom(newDistance)")
    KAVRIN_METHOD(CameraOrbit_Rotate, "public Rotate(dx, dy)")
    KAVRIN_METHOD(CameraOrbit_UpdateOrbit, "public UpdateOrbit()")
    KAVRIN_METHOD(CameraOrbit_get_MaxDistance, "public get_MaxDistance()")
    KAVRIN_METHOD(CameraOrbit_get_MinDistance, "public get_MinDistance()")
    KAVRIN_METHOD(CameraOrbit_get_DragThreshold, "public get_DragThreshold()")
    KAVRIN_METHOD(CameraOrbit_get_Target, "public get_Target()")
    KAVRIN_METHOD(CameraOrbit_set_Target, "public set_Target(value)")
    KAVRIN_METHOD(CameraOrbit_get_HomeYaw, "public get_HomeYaw()")
    KAVRIN_METHOD(CameraOrbit_set_HomeYaw, "public set_HomeYaw(value)")
    KAVRIN_METHOD(CameraOrbit_get_HomePitch, "public get_HomePitch()")
    KAVRIN_METHOD(CameraOrbit_set_HomePitch, "public set_HomePitch(value)")
KAVRIN_END_CLASS()
