// App.TouchCameraInput: pinch zoom about the fingers, the hand-over to the controller's pan, and the
// two-finger tap's visibility cycle.

#include "Scripts/App/Viewer/TouchCameraInput.h"

#include "Scripts/App/Viewer/ModelVisibility.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Viewer/CameraController.h"
#include "Scripts/App/Viewer/CameraOrbit.h"
#include "Scripts/App/Viewer/CameraRig.h"
#include "Scripts/App/Viewer/SelectionManager.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include <algorithm>
#include <cmath>
#include <string>

// Turns two-finger touches into camera zoom, camera pan or a change in how the selected part is
// shown. Update reads the touch frame, compares the directions of the two fingers and hands
// control to Pinch or SetPan, using frame counters to switch between them in mid-gesture. Pinch
// writes the orbit's Distance and Target directly, while SetPan just starts or stops the
// controller's own pan. When the last finger lifts, a gesture that peaked at two touches and was
// not seen to change the orbit counts as a tap and goes to CycleVisibility. A static table of
// hooks can replace the selection lookup, the permission check and the three visibility actions.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Renderer);

namespace App
{
namespace
{
using ZolvaEngine::Vector3;

// Shared by every instance. A null entry means the built-in behaviour is used, so each entry is
// tested before it is called.
TouchCameraHooks s_TouchCameraHooks;

// Raw position is filled with the same value as position; fields not assigned here stay zero from
// the empty initialiser.
ZolvaEngine::Touch TouchCameraRecord(const GestureTouch& touch)
{
    ZolvaEngine::Touch record{};
    record.m_FingerId = touch.fingerId;
    record.m_Position = touch.position;
    record.m_RawPosition = touch.position;
    record.m_PositionDelta = touch.deltaPosition;
    record.m_Phase = touch.phase;
    return record;
}

Vector3 TouchCameraNormalised(ZolvaEngine::Vector2 v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    // A finger that did not move has no direction (the engine's normalise gives zero too).
    if (!(length > 1e-5f))
        return {0, 0, 0};
    return {v.x / length, v.y / length, 0};
}

// Compares squared lengths, so 1e-10 stands for a distance of 1e-5. The negated test makes a NaN
// coordinate count as a difference.
bool TouchCameraDiffers(Vector3 a, Vector3 b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return !(dx * dx + dy * dy + dz * dz < 1e-10f);
}

KAVRIN_EXTERN(TouchCameraRendererEnabled, "ZolvaEngine.Renderer::get_enabled()", bool(ZolvaEngine::Renderer*));

// The state the tap leaves the selection in, once per tap.
void TouchCameraLogState(const char* state)
{
    ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, (std::string("TouchCameraInput: two-finger tap, selection ") + state).c_str(), nullptr);
}

// The event field can be null, in which case the tap still changes the visibility but nobody is
// told.
void TouchCameraRaise(TouchCameraInput* self, ZolvaEngine::Events::NullableBool value)
{
    if (self->visibilityStateChanged != nullptr)
        ZolvaEngine::Events::ZolvaEvent1_Invoke<ZolvaEngine::Events::NullableBool>(&self->visibilityStateChanged->base, value);
}
}

// Replaces the whole table: an entry left null in the new one goes back to the built-in behaviour,
// even if it was set before.
void TouchCameraInput_SetHooks(const TouchCameraHooks& hooks) { s_TouchCameraHooks = hooks; }

void TouchCameraInput_ctor(TouchCameraInput* self)
{
    self->pinchCentre = {-1, -1};
    // The event is made with the component (a scene may replace it with its own listeners).
    self->visibilityStateChanged = reinterpret_cast<VisibilityStateEvent*>(kavrin_object_new(App_VisibilityStateEvent));
    ZolvaEngine::Events::ZolvaEventBase_Init(&self->visibilityStateChanged->base.base);
}

TouchCameraInput* TouchCameraInput_get_Instance() { return SingletonBehaviour_get_Instance<TouchCameraInput>(); }

void TouchCameraInput_Awake(TouchCameraInput* self)
{
    // When the singleton base turns this instance down, its fields are left as they are.
    if (!SingletonBehaviour_Awake(self))
        return;
    self->maxTouches = 0;
    self->gestureActive = false;
    self->orbitChanged = false;
    // The -99 values are placeholders. Update reads the start values only while gestureActive is
    // set, and it stores real ones in the same step that sets that flag.
    self->startDistance = -99.0f;
    self->startTarget = {-99, -99, -99};
}

// Scales the pinch by how far out the camera is, with a floor of 0.25. With a maximum of 40, a
// distance of 30 gives 0.75, while a distance of 4 would give 0.1 and is raised to 0.25. A maximum
// of zero or less also gives 0.25, which avoids the division.
float TouchCameraInput_ZoomFactorFor(float distance, float maxDistance)
{
    // Near the minimum distance the factor would vanish and the pinch would stall.
    return maxDistance > 0.0f ? std::max(distance / maxDistance, 0.25f) : 0.25f;
}

void TouchCameraInput_Update(TouchCameraInput* self)
{
    CameraController* controller = CameraController_get_Instance();
    CameraOrbit* orbit = CameraOrbit_get_Instance();
    // While any of these conditions holds, nothing is reset: the gesture flags and counters keep
    // their values and are picked up again on the next frame that gets past this test.
    if (controller == nullptr || orbit == nullptr || !controller->interactionEnabled || CameraRig_IsBusy() || CameraInput_IsBlocked())
        return;
    const TouchFrame& frame = GestureInput_Frame();
    GestureInputDevice& device = GestureInput_Device();
    if (frame.count == 0)
    {
        // Set by an earlier two-finger frame and kept while fingers lift one at a time, so a tap
        // is recognised even if the two fingers leave on different frames.
        if (self->gestureActive)
        {
            self->gestureActive = false;
            const bool allowed = s_TouchCameraHooks.modelAllowsVisibility == nullptr || s_TouchCameraHooks.modelAllowsVisibility();
            // maxTouches is the peak since the screen was last empty, so a gesture that ever had a
            // third finger is no tap. It must be read before it is cleared below.
            if (!self->orbitChanged && self->maxTouches == 2 && allowed)
                TouchCameraInput_CycleVisibility(self);
            self->orbitChanged = false;
            self->startDistance = -99.0f;
            self->startTarget = {-99, -99, -99};
        }
        self->maxTouches = 0;
        self->antiParallelFrames = 0;
        self->parallelFrames = 0;
    }
    self->maxTouches = std::max(self->maxTouches, frame.count);
    // A finger in its ended phase is still listed in the frame, so the count alone would treat a
    // lifting finger as part of a pinch.
    const bool twoFingers = frame.count == 2 && frame.touches[0].phase != kTouchEnded && frame.touches[1].phase != kTouchEnded;
    if (!twoFingers)
    {
        // SetPan(false) clears the controller's panning flag whoever set it. Three touches or a
        // held mouse button 1 or 2 therefore leave the flag alone.
        if (frame.count != 3 && !device.GetMouseButton(2) && !device.GetMouseButton(1))
            TouchCameraInput_SetPan(self, false);
        // Ending the pinch here makes the next one take a fresh starting span instead of measuring
        // against fingers that have since been lifted.
        self->pinchActive = false;
        return;
    }
    if (self->gestureActive)
    {
        // Compares the orbit itself, so a change from any source rules out the tap. The flag
        // latches: moving back to the starting view does not clear it.
        if (orbit->Distance != self->startDistance || TouchCameraDiffers(orbit->Target, self->startTarget))
            self->orbitChanged = true;
    }
    else
    {
        self->gestureActive = true;
        self->startDistance = orbit->Distance;
        self->startTarget = orbit->Target;
    }
    // The dot product of two unit directions is the cosine of the angle between them: near 1 when
    // the fingers travel together, near -1 when they travel in opposite directions. The 0.8 limit
    // allows about 37 degrees of deviation, and the 1.2 bounds leave room for rounding. A resting
    // finger gives 0, which is neither case.
    const float d = ZolvaEngine::Vector3_Dot(TouchCameraNormalised(frame.touches[0].deltaPosition), TouchCameraNormalised(frame.touches[1].deltaPosition));
    const bool antiParallel = d > -1.2f && d < -0.8f;
    const bool parallel = d > 0.8f && d < 1.2f;
    // A running pinch continues whatever the direction, and a running pan keeps a new pinch from
    // starting. Leaving either mode is decided by the counters below.
    if ((antiParallel && !self->panActive) || self->pinchActive)
    {
        self->antiParallelFrames = 0;
        TouchCameraInput_Pinch(self, true);
    }
    else if (parallel)
    {
        self->parallelFrames = 0;
        TouchCameraInput_SetPan(self, true);
    }
    // Switching modes takes two opposing frames. During a pan, the first anti-parallel frame
    // counts 1, the second counts 2 and stops the pan, and the third can start a pinch. Going from
    // pinch to pan works the same way with parallelFrames. Frames that are neither leave both
    // counters alone, so the two need not be adjacent.
    if (antiParallel)
    {
        ++self->antiParallelFrames;
        self->parallelFrames = 0;
        if (self->antiParallelFrames == 2)
            TouchCameraInput_SetPan(self, false);
    }
    else if (parallel)
    {
        ++self->parallelFrames;
        self->antiParallelFrames = 0;
        if (self->parallelFrames == 2)
            self->pinchActive = false;
    }
}

// Applies one frame of zoom. Passing false just ends the pinch; the spans are left, since the next
// start overwrites previousSpan. Once a third finger has touched, the call does nothing until
// maxTouches drops again.
void TouchCameraInput_Pinch(TouchCameraInput* self, bool on)
{
    if (!on)
    {
        self->pinchActive = false;
        return;
    }
    const TouchFrame& frame = GestureInput_Frame();
    CameraOrbit* orbit = CameraOrbit_get_Instance();
    if (orbit == nullptr || frame.count != 2 || self->maxTouches > 2)
        return;
    const GestureTouch& a = frame.touches[0];
    const GestureTouch& b = frame.touches[1];
    self->touch1 = TouchCameraRecord(a);
    self->touch2 = TouchCameraRecord(b);
    auto movedFar = [](const GestureTouch& t) {
        return t.phase == kTouchMoved && std::sqrt(t.deltaPosition.x * t.deltaPosition.x + t.deltaPosition.y * t.deltaPosition.y) > 2.0f;
    };
    // previousSpan is not updated on this exit, so during an active pinch small movements add up
    // and are applied by the next frame that passes the threshold.
    if (!movedFar(a) && !movedFar(b))
        return;
    self->finger1 = {a.position.x, a.position.y, 0};
    self->finger2 = {b.position.x, b.position.y, 0};
    const float span = ZolvaEngine::Vector3_Magnitude(ZolvaEngine::Vector3_op_Subtraction(self->finger1, self->finger2));
    // On the first frame the span difference is therefore zero and the zoom starts without a jump.
    if (!self->pinchActive)
        self->previousSpan = span;
    self->currentSpan = span;
    self->pinchActive = true;
    self->zoomFactor = TouchCameraInput_ZoomFactorFor(orbit->Distance, orbit->MaxDistance);
    // Spreading the fingers brings the camera closer. At distance 10 with a maximum of 40 the
    // factor is 0.25, so a span growing from 200 to 240 gives 10 + 0.25 * (-40) * 0.125 = 8.75.
    float newDistance = orbit->Distance + self->zoomFactor * (self->previousSpan - self->currentSpan) * 0.125f;
    if (orbit->MinDistance > newDistance)
        newDistance = orbit->MinDistance;
    else if (newDistance > orbit->MaxDistance)
        newDistance = orbit->MaxDistance;
    self->pinchCentre = {(self->finger1.x + self->finger2.x) * 0.5f, (self->finger1.y + self->finger2.y) * 0.5f};
    CameraController* controller = CameraController_get_Instance();
    ZolvaEngine::Camera* camera = controller != nullptr ? controller->camera : nullptr;
    ZolvaEngine::Transform* view = CameraTransformOf(reinterpret_cast<ZolvaEngine::Component*>(camera));
    if (view != nullptr)
    {
        // The point under the fingers stays put: the target moves against the sideways shift of
        // that point. The shift along the view (the two depths' difference) is left out: the new
        // distance already brings the camera that much closer, and moving the target forward as
        // well would double the zoom and carry the target through the model.
        self->localBefore = ZolvaEngine::Transform_InverseTransformPoint(view, CameraScreenToWorld(camera, {self->pinchCentre.x, self->pinchCentre.y, orbit->Distance}));
        self->localAfter = ZolvaEngine::Transform_InverseTransformPoint(view, CameraScreenToWorld(camera, {self->pinchCentre.x, self->pinchCentre.y, newDistance}));
        Vector3 shift = ZolvaEngine::Vector3_op_Subtraction(self->localAfter, self->localBefore);
        shift.z = 0;
        // Example with a perspective camera: a point seen at local x = 2 at depth 10 lies at 1.75
        // at depth 8.75, so the shift is -0.25 and the target moves by +0.25. At a distance limit
        // both depths are equal and the target stays where it is.
        const Vector3 local = ZolvaEngine::Transform_InverseTransformPoint(view, orbit->Target);
        orbit->Target = ZolvaEngine::Transform_TransformPoint(view, ZolvaEngine::Vector3_op_Subtraction(local, shift));
    }
    // Written after the target is moved, because localBefore needs the old distance. Without a
    // view transform the zoom still applies, just without the correction of the target.
    orbit->Distance = newDistance;
    self->previousSpan = self->currentSpan;
}

// Update calls this on every parallel frame, so turning on is guarded by panActive and BeginPan
// runs once per pan. Turning off has no such guard and clears the controller's flag each time.
void TouchCameraInput_SetPan(TouchCameraInput* self, bool on)
{
    CameraController* controller = CameraController_get_Instance();
    if (on)
    {
        if (self->panActive)
            return;
        self->panActive = true;
        if (controller != nullptr)
            CameraController_BeginPan(controller, true);
        return;
    }
    self->panActive = false;
    if (controller != nullptr)
        controller->panning = false;
}

// Works out the current look from the part itself rather than from a stored state, then moves one
// step on: solid to see-through, see-through to hidden, hidden to solid.
void TouchCameraInput_CycleVisibility(TouchCameraInput* self)
{
    ZolvaEngine::GameObject* part = nullptr;
    // A hook that is set has the last word: if it returns null, the selection manager is not
    // asked.
    if (s_TouchCameraHooks.currentSelection != nullptr)
        part = s_TouchCameraHooks.currentSelection();
    else if (SelectionManager* selection = SelectionManager_get_Instance();
             selection != nullptr && ZolvaEngine::Object_op_Implicit(SingletonBehaviour_AsObject(selection)))
        part = SelectionManager_get_Current(selection);
    // Stays 0 when there is no part, no renderer is found or the renderer is disabled, so all of
    // these lead to the show-as-solid step.
    int state = 0;   // 0 hidden-like, 1 see-through, 2 solid
    if (ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(part)))
    {
        auto* renderer = reinterpret_cast<ZolvaEngine::Renderer*>(ZolvaEngine::GameObject_GetComponentOf(part, ZolvaEngine_Renderer));
        ZolvaEngine::GameObject* holder = part;
        if (!ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(renderer)))
        {
            renderer = reinterpret_cast<ZolvaEngine::Renderer*>(ZolvaEngine::GameObject_GetComponentInChildrenOf(part, ZolvaEngine_Renderer, false));
            // The tag is read from the object that carries the renderer, which may be a child of
            // the selected part.
            if (ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(renderer)))
                holder = ZolvaEngine::Component_get_gameObject(&renderer->base);
        }
        // A renderer is no behaviour: its own enabled flag is asked.
        if (ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(renderer)) && TouchCameraRendererEnabled(renderer))
            state = ZolvaEngine::ScriptText(ZolvaEngine::GameObject_get_tag(holder)) == kSeeThroughTag ? 1 : 2;
    }
    switch (state)
    {
    case 0:
        // visibilityState records the look found before the tap, whereas the log line and the
        // event give the look after it.
        self->visibilityState = kavrin_string_new(kVisibilityHiddenState);
        if (s_TouchCameraHooks.ShowSelectedAsSolid != nullptr)
            s_TouchCameraHooks.ShowSelectedAsSolid();
        else
            ModelVisibility_ShowSelectedAsSolid();
        TouchCameraLogState("solid");
        // Solid raises {true, true}, see-through {true, false} and hidden {false, false}, so
        // listeners can tell the three results apart.
        TouchCameraRaise(self, {true, true});
        break;
    case 1:
        self->visibilityState = kavrin_string_new(kVisibilitySeeThroughState);
        if (s_TouchCameraHooks.HideSelected != nullptr)
            s_TouchCameraHooks.HideSelected();
        else
            ModelVisibility_HideSelected();
        TouchCameraLogState("hidden");
        TouchCameraRaise(self, {false, false});
        break;
    default:
        self->visibilityState = kavrin_string_new(kVisibilitySolidState);
        if (s_TouchCameraHooks.FadeSelected != nullptr)
            s_TouchCameraHooks.FadeSelected();
        else
            ModelVisibility_FadeSelected();
        TouchCameraLogState("see-through");
        TouchCameraRaise(self, {true, false});
        break;
    }
}

int32_t TouchCameraInput_get_MaxTouches(TouchCameraInput* self) { return self->maxTouches; }
// Update clears the value once no finger is down and otherwise only raises it. Setting it above 2
// during a gesture therefore blocks both the pinch and the tap until all fingers are lifted.
void TouchCameraInput_set_MaxTouches(TouchCameraInput* self, int32_t value) { self->maxTouches = value; }

// The hooks are static and would otherwise carry over from one test to the next along with the
// singleton instance.
void TouchCameraInput_ResetForTests()
{
    s_TouchCameraHooks = {};
    SingletonBehaviour_ResetForTests<TouchCameraInput>();
}
}

using namespace App;

// The element type in this signature has to match the NullableBool that TouchCameraRaise passes
// when it invokes the event.
KAVRIN_BEGIN_CLASS(App_VisibilityStateEvent, VisibilityStateEvent, kAppScriptAssembly,
                   "[System.Serializable] public class App.VisibilityStateEvent : ZolvaEngine.Events.ZolvaEvent`1<System.Nullable`1<bool>>")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_TouchCameraInput, TouchCameraInput, kAppScriptAssembly, "public class App.TouchCameraInput : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(visibilityStateChanged, "public")
    KAVRIN_FIELD(pinchActive, "private")
    KAVRIN_FIELD(previousSpan, "private")
    KAVRIN_FIELD(currentSpan, "private")
    KAVRIN_FIELD(zoomFactor, "private")
    KAVRIN_FIELD(maxTouches, "private")
    KAVRIN_FIELD(finger1, "private")
    KAVRIN_FIELD(finger2, "private")
    KAVRIN_FIELD(touch1, "private")
    KAVRIN_FIELD(touch2, "private")
    KAVRIN_FIELD(visibilityState, "private")
    KAVRIN_FIELD(panActive, "private")
    KAVRIN_FIELD(gestureActive, "private")
    KAVRIN_FIELD(startDistance, "private")
    KAVRIN_FIELD(startTarget, "private")
    KAVRIN_FIELD(orbitChanged, "private")
    KAVRIN_FIELD(antiParallelFrames, "private")
    KAVRIN_FIELD(parallelFrames, "private")
    KAVRIN_FIELD(pinchCentre, "private")
    KAVRIN_FIELD(localBefore, "private")
    KAVRIN_FIELD(localAfter, "private")
    KAVRIN_METHOD(TouchCameraInput_ctor, "public .ctor()")
    KAVRIN_METHOD(TouchCameraInput_Awake, "private Awake()")
    KAVRIN_METHOD(TouchCameraInput_Update, "private Update()")
    KAVRIN_METHOD(TouchCameraInput_Pinch, "public Pinch(on)")
    KAVRIN_METHOD(TouchCameraInput_SetPan, "public SetPan(on)")
    KAVRIN_METHOD(TouchCameraInput_CycleVisibility, "public CycleVisibility()")
    KAVRIN_METHOD(TouchCameraInput_get_MaxTouches, "public get_MaxTouches()")
    KAVRIN_METHOD(TouchCameraInput_set_MaxTouches, "public set_MaxTouches(value)")
KAVRIN_END_CLASS()
