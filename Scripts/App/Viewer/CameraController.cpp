// App.CameraController: presses, releases and drags on the 3D view; tap counting; the orbit's gate;
// framing bounds and fly-to requests; the camera's culling mask.

#include "Scripts/App/Viewer/CameraController.h"
#include "Scripts/App/Onboarding/OnboardController.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Viewer/CameraOrbit.h"
#include "Scripts/App/Viewer/CameraRig.h"
#include "Scripts/App/Viewer/ComponentUtil.h"
#include "Scripts/App/Input/InputSources.h"
#include "Scripts/App/Viewer/ModelRegistry.h"
#include "Scripts/App/Viewer/PickHandler.h"
#include "Scripts/App/Viewer/PickingCamera.h"
#include "Scripts/App/Viewer/PickRegistry.h"
#include "Scripts/App/Viewer/SelectionManager.h"
#include "Scripts/App/Base/ScreenMetrics.h"
#include "Scripts/App/Base/ScreenScale.h"
#include "Scripts/App/Viewer/SequencePlayer.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Material.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Turns mouse and touch input into picks, pans and camera flights for the model view. Awake finds
// the rig and cameras and stores the home pose; each Update then reads one input frame, records a
// press, runs the pan and settles the release, and LateUpdate lets the orbit move once the press
// is old enough. A press picks the part, and the release decides between a single pick and a
// flight to that part. Flights are requests written into the shared CameraRig from the current
// CameraOrbit values. The culling mask functions keep a saved mask pair, so a temporary hide can
// be undone.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Renderer);

namespace App
{
namespace
{
using ZolvaEngine::Bounds;
using ZolvaEngine::Vector3;

// The bounds come back through the reference argument, so the caller supplies the storage;
// CameraControllerBoundsOf wraps this into a plain return value.
KAVRIN_EXTERN(CameraControllerRendererBounds, "ZolvaEngine.Renderer::get_bounds_Injected(ZolvaEngine.Bounds&)", void(ZolvaEngine::Renderer*, Bounds&));
KAVRIN_EXTERN(CameraControllerSetFrameRate, "ZolvaEngine.Application::set_targetFrameRate(System.Int32)", void(int32_t));
KAVRIN_EXTERN(CameraControllerGetCullingMask, "ZolvaEngine.Camera::get_cullingMask()", int32_t(ZolvaEngine::Camera*));
KAVRIN_EXTERN(CameraControllerSetCullingMask, "ZolvaEngine.Camera::set_cullingMask(System.Int32)", void(ZolvaEngine::Camera*, int32_t));
KAVRIN_EXTERN(CameraControllerSetLightMask, "ZolvaEngine.Light::set_cullingMask(System.Int32)", void(ZolvaEngine::Light*, int32_t));
KAVRIN_EXTERN(CameraControllerNameToLayer, "ZolvaEngine.LayerMask::NameToLayer(System.String)", int32_t(kavrin::String*));

// Shared by every helper below. Each entry is tested for null on its own, so a caller may replace
// one step, such as the pick, and keep the built-in behaviour for the others.
CameraPickHooks s_CameraPickHooks;

// Words searched in part names to choose the side a part is seen from.
constexpr const char PositiveSideMarker[] = "left";
constexpr const char NegativeSideMarker[] = "right";
constexpr const char RearViewMarker[] = "back";
constexpr const char FrontViewMarker[] = "front";

// Asks the engine's own object conversion instead of comparing the pointer with null. The helpers
// use it before touching engine objects that were stored or looked up earlier.
bool CameraControllerAlive(void* object) { return ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(object)); }

// The light that keeps its own mask and stays on (it lights the interface, not the model).
constexpr const char kCameraKeptLightName[] = "InterfaceLight";

// Every light on the camera's object or its active descendants but the kept one.
template <class Action>
void CameraControllerForEachLight(CameraController* self, Action&& action)
{
    if (!CameraControllerAlive(self->camera))
        return;
    ZolvaEngine::GameObject* holder = ZolvaEngine::Component_get_gameObject(&self->camera->base.base);
    // The final false leaves out inactive children, so a light on an inactive object keeps its old
    // mask and enabled state when an action runs over the lights.
    kavrin::Array* lights = ZolvaEngine::GameObject_GetComponentsInChildrenOf(holder, ZolvaEngine_Light, false);
    const uint32_t count = lights != nullptr ? kavrin_array_length(lights) : 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        ZolvaEngine::Light* light = kavrin::ArrayElements<ZolvaEngine::Light*>(lights)[i];
        if (!CameraControllerAlive(light))
            continue;
        // The kept light is recognised by its exact object name; renaming it in the scene would
        // make it follow the model's mask and on/off switch like the rest.
        const std::string name = ZolvaEngine::ScriptText(ZolvaEngine::Object_get_name(&light->base.base.base));
        if (name != kCameraKeptLightName)
            action(light);
    }
}

// Gives the mask bit for a layer name: index 5 becomes 1 << 5 = 32. The shift is done on an
// unsigned value because bit 31 does not fit a positive int32_t.
int32_t CameraControllerLayerBit(const char* layer)
{
    const int32_t index = CameraControllerNameToLayer(kavrin_string_new(layer));
    // An unknown layer (-1) is taken modulo 32 like any index: bit 31.
    return static_cast<int32_t>(1u << (static_cast<uint32_t>(index) % 32u));
}

// Looks only at the object itself, not at its children. Null covers both a dead object and one
// without a renderer, so callers need a single test.
ZolvaEngine::Renderer* CameraControllerRendererOf(ZolvaEngine::GameObject* gameObject)
{
    if (!CameraControllerAlive(gameObject))
        return nullptr;
    auto* renderer = reinterpret_cast<ZolvaEngine::Renderer*>(ZolvaEngine::GameObject_GetComponentOf(gameObject, ZolvaEngine_Renderer));
    return CameraControllerAlive(renderer) ? renderer : nullptr;
}

Bounds CameraControllerBoundsOf(ZolvaEngine::Renderer* renderer)
{
    Bounds bounds{};
    CameraControllerRendererBounds(renderer, bounds);
    return bounds;
}

Vector3 CameraControllerRigPosition(CameraController* self)
{
    // Without a rig the origin stands in. The press and the release then compare equal, so a
    // missing rig does not by itself stop a pick.
    ZolvaEngine::Transform* rig = CameraTransformOfObject(self->cameraObject);
    return rig != nullptr ? ZolvaEngine::Transform_get_position(rig) : Vector3{0, 0, 0};
}

// Two decimals with halves to the even neighbour, as the still-camera test compares positions.
float CameraControllerTwoDecimals(float value) { return std::nearbyint(value * 100.0f) / 100.0f; }

// Each axis is rounded before comparing, so this is not a distance test: 1.231 and 1.234 both
// round to 1.23 and match, while 1.234 and 1.236 round to 1.23 and 1.24 and differ.
bool CameraControllerSameAtTwoDecimals(Vector3 a, Vector3 b)
{
    return CameraControllerTwoDecimals(a.x) == CameraControllerTwoDecimals(b.x) && CameraControllerTwoDecimals(a.y) == CameraControllerTwoDecimals(b.y) &&
           CameraControllerTwoDecimals(a.z) == CameraControllerTwoDecimals(b.z);
}

// Supplies the depth at which screen points are turned into world points, so that the press anchor
// and the pan anchor lie at the same depth.
float CameraControllerNearClip(CameraController* self)
{
    return CameraControllerAlive(self->camera) ? ZolvaEngine::Camera_get_nearClipPlane(self->camera) : 0.0f;
}

void CameraControllerPick()
{
    if (s_CameraPickHooks.pick != nullptr)
        s_CameraPickHooks.pick();
}

SelectionManager* CameraControllerSelection()
{
    // The instance is checked for being alive as well as for null, so callers can use the result
    // after a plain null test.
    SelectionManager* selection = SelectionManager_get_Instance();
    return selection != nullptr && CameraControllerAlive(SingletonBehaviour_AsObject(selection)) ? selection : nullptr;
}

// Without a hook the selection manager's pick handler applies the pick.
void CameraControllerApplyPick()
{
    if (s_CameraPickHooks.applyPick != nullptr)
    {
        s_CameraPickHooks.applyPick();
        return;
    }
    SelectionManager* selection = CameraControllerSelection();
    kavrin::Object* handler = selection != nullptr ? SelectionManager_get_PickHandler(selection) : nullptr;
    if (handler != nullptr)
        IPickHandler_OnPicked(handler);
}

// Without a hook: the part of the registry's colour entry under the picking camera's key.
ZolvaEngine::GameObject* CameraControllerPickedObject()
{
    // An installed hook decides alone, and its null result is final; the registry is not asked as
    // a second try.
    if (s_CameraPickHooks.pickedObject != nullptr)
        return s_CameraPickHooks.pickedObject();
    ModelRegistry* registry = ModelRegistry_get_Instance();
    if (registry == nullptr || !CameraControllerAlive(SingletonBehaviour_AsObject(registry)))
        return nullptr;
    kavrin::Object* entry = nullptr;
    // The key is the one the picking camera holds at this moment, so the pick has to run first.
    // Update keeps this order by calling CameraControllerPick just before
    // CameraController_UpdatePickedPart.
    if (!ModelRegistry_PickerTryFind(registry, PickingCamera_get_InstancePickKey(), entry))
        return nullptr;
    return ModelRegistry_ColorSetTarget(entry);
}

bool CameraControllerIsSelected(ZolvaEngine::GameObject* part)
{
    if (s_CameraPickHooks.isSelected != nullptr)
        return s_CameraPickHooks.isSelected(part);
    SelectionManager* selection = CameraControllerSelection();
    return selection != nullptr && SelectionManager_IsSelected(selection, part);
}

void CameraControllerKeepSelection(bool keep)
{
    // With neither a hook nor a live selection manager the request is dropped silently.
    if (s_CameraPickHooks.setKeepSelection != nullptr)
        s_CameraPickHooks.setKeepSelection(keep);
    else if (SelectionManager* selection = CameraControllerSelection())
        selection->keepSelection = keep;
}

// One line per flight to a part, so a session's log tells where the camera went.
void CameraControllerLogFlight(ZolvaEngine::GameObject* part, Vector3 centre)
{
    const std::string name = CameraControllerAlive(part) ? ZolvaEngine::ScriptText(ZolvaEngine::Object_get_name(&part->base)) : std::string();
    char where[96];
    // Coordinates are written with two decimals; snprintf cuts an overlong text at the buffer's
    // size, so huge values shorten the line instead of overrunning it.
    std::snprintf(where, sizeof where, "(%.2f, %.2f, %.2f)", static_cast<double>(centre.x), static_cast<double>(centre.y), static_cast<double>(centre.z));
    const std::string line = std::string(kCameraFlightLinePrefix) + name + "\" at " + where;
    ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, line.c_str(), nullptr);
}

// Brings an angle given in 0..360 into the range above -180 up to 180, so that a flight turns the
// short way: 270 becomes -90, 180 stays 180 and 360 becomes 0. Only one turn is taken off and
// negative angles pass unchanged.
float CameraControllerViewAngle(float degrees)
{
    if (degrees == 360.0f)
        return 0.0f;
    return degrees > 180.0f ? degrees - 360.0f : degrees;
}

// The request fields every flight built here sets, then the start.
void CameraControllerStartRequest(CameraController* self, CameraRig* rig, CameraOrbit* orbit, Vector3 centre, float distance, float now)
{
    // All fields are filled before CameraRig_StartMove at the end, so the move starts from a
    // complete request. Callers set what differs between flights, isHomeFlight and the chained
    // leg, before calling this.
    rig->startTime = now;
    rig->isFlying = true;
    // The target angles equal the start angles, so this leg asks for no turn of its own; FocusOn
    // puts its new angles into the chained leg's fields instead.
    rig->targetYaw = orbit->Yaw;
    rig->targetPitch = orbit->Pitch;
    rig->targetPivot = centre;
    rig->targetDistance = distance;
    // The rig is sent to the stored home position while the pivot goes to the part's centre, so
    // the approach itself is expressed by targetDistance.
    rig->targetCameraPosition = self->homeCameraPosition;
    rig->startYaw = orbit->Yaw;
    rig->startPitch = orbit->Pitch;
    rig->startDistance = orbit->Distance;
    rig->startCameraPosition = CameraControllerRigPosition(self);
    ZolvaEngine::Transform* camera = CameraTransformOfObject(self->cameraObject);
    rig->startCameraRotation = camera != nullptr ? ZolvaEngine::Transform_get_rotation(camera) : ZolvaEngine::Quaternion_get_identity();
    rig->startPivot = orbit->Target;
    // A leg duration of zero or less falls back to 1, which keeps the flight's duration positive.
    rig->duration = rig->legDuration > 0.0f ? rig->legDuration : 1.0f;
    rig->flightLabel = kavrin_string_new(kCameraFocusLabel);
    CameraRig_StartMove(rig);
}

void CameraControllerRelease(CameraController* self, CameraOrbit* orbit, float now, Vector3 release, bool touchDown)
{
    // Must run before Update stores the new pointer position, because the count compares this
    // release with the position of the previous one.
    if (CameraController_CountTap(self, now, release.x, release.y, touchDown, orbit->DragTotalX, orbit->DragTotalY))
        self->doubleTap = true;
    // The platform's own double-tap count is not read: the tap counting above covers both inputs.
    CameraControllerKeepSelection(false);
    // A button press that came while an earlier press was still open counts as a double tap
    // whatever its timing. Setting tappedPart to the picked part makes the same-part test below
    // succeed, and clearing awaitingSecondTap stops the next tap from pairing with this one.
    if (self->mouseRepress && !self->doubleTap)
    {
        self->doubleTap = true;
        self->awaitingSecondTap = false;
        self->lastTapTime = now;
        self->tappedPart = self->pickedPart;
    }
    // With interaction disabled a double tap falls through to the single tap handling below, so it
    // can still pick but starts no flight.
    if (self->doubleTap && self->interactionEnabled)
    {
        self->targetPart = self->pickedPart;
        // Two quick taps on different parts are not a double tap on either. The second part is
        // picked as by a single tap and remembered, so that a later double tap on it passes this
        // test.
        if (self->tappedPart != self->targetPart)
        {
            self->doubleTap = false;
            self->tappedPart = self->targetPart;
            CameraControllerApplyPick();
            return;
        }
        ZolvaEngine::Renderer* renderer = CameraControllerRendererOf(self->targetPart);
        // Flying needs a renderer on the part itself, since the framing comes from its bounds.
        // Otherwise the double tap ends here without a pick or a flight.
        if (self->hit && renderer != nullptr)
        {
            if (!CameraControllerIsSelected(self->targetPart))
                CameraControllerApplyPick();
            // The selection is already settled at this point, so without a rig the part is still
            // picked and only the flight is left out.
            CameraRig* rig = CameraRig_get_Instance();
            if (rig == nullptr)
                return;
            const Bounds b = CameraControllerBoundsOf(renderer);
            // Only width and height count, depth does not. A part 2 wide and 3 high has size 3,
            // and the distance becomes MaxDistance * 3 / 6, half the maximum.
            const float size = std::max(b.m_Extents.x, b.m_Extents.y) * 2.0f;
            // Marks a direct flight with a single leg, as opposed to the chained flight that
            // FocusOn requests; it is reset here because the rig is shared by both.
            rig->isHomeFlight = false;
            CameraControllerStartRequest(self, rig, orbit, b.m_Center, orbit->MaxDistance * size / 6.0f, now);
            CameraControllerLogFlight(self->targetPart, b.m_Center);
        }
        return;
    }
    // Asked again at the release: when nothing is under the key, tappedPart is cleared, so a tap
    // on empty space cannot form a same-part pair with an earlier tap.
    ZolvaEngine::GameObject* picked = CameraControllerPickedObject();
    self->tappedPart = picked != nullptr ? self->pickedPart : nullptr;
    // A release is a pick only if the view stayed put since the press: the orbit target moved less
    // than 0.1 on each axis, the drag totals are at most 0.1 and the rig's position is unchanged
    // at two decimals. Without these tests every rotation or pan would end by selecting the part
    // it began on.
    const Vector3 moved = ZolvaEngine::Vector3_op_Subtraction(orbit->Target, self->pressOrbitTarget);
    const bool still = std::fabs(moved.x) < 0.1f && std::fabs(moved.y) < 0.1f && std::fabs(moved.z) < 0.1f && orbit->DragTotalX <= 0.1f &&
                       orbit->DragTotalY <= 0.1f && CameraControllerSameAtTwoDecimals(CameraControllerRigPosition(self), self->pressRigPosition);
    if (still)
        CameraControllerApplyPick();
}
}

// Replaces the whole set, so an entry left null in the argument goes back to its built-in
// behaviour. To change one hook, start from CameraController_GetPickHooks.
void CameraController_SetPickHooks(const CameraPickHooks& hooks) { s_CameraPickHooks = hooks; }
CameraPickHooks CameraController_GetPickHooks() { return s_CameraPickHooks; }

// Sets starting values only; Update recomputes panSpeed and doubleTapWindow, so changing them here
// affects just the time before its first run. The rotation starts as identity because an all-zero
// quaternion is no rotation.
void CameraController_ctor(CameraController* self)
{
    self->panSpeed = 5.0f;
    self->doubleTapWindow = 0.6f;
    self->homeCameraRotation = ZolvaEngine::Quaternion_get_identity();
}

CameraController* CameraController_get_Instance() { return SingletonBehaviour_get_Instance<CameraController>(); }

void CameraController_Awake(CameraController* self)
{
    // When the base declines this object, nothing shared is touched: the switches, the frame rate
    // and the scene objects stay as they are.
    if (!SingletonBehaviour_Awake(self))
        return;
    // Hands out the address of a field inside this object, so the pointer must be withdrawn before
    // the object goes away; OnDestroy does that.
    ComponentUtil_SetCameraSwitches(&self->interactionEnabled);
    // Caps the target at 30 frames per second. At that rate the double tap window is 0.7 seconds,
    // the shortest that CameraController_DoubleTapWindowFor gives.
    CameraControllerSetFrameRate(30);
    // The order is fixed, since the code below goes by index: 0 is the rig, 1 the pivot, 2 the
    // second camera and 3 the model camera.
    const char* names[] = {kCameraRigObjectName, kCameraPivotObjectName, kSecondCameraObjectName, kModelCameraObjectName};
    ZolvaEngine::GameObject* found[4] = {};
    for (int i = 0; i < 4; ++i)
    {
        found[i] = ZolvaEngine::GameObject_Find(kavrin_string_new(names[i]));
        // Each object found is kept across scene loads, as the controller holds on to the rig and
        // the cameras found here.
        if (CameraControllerAlive(found[i]))
            ZolvaEngine::Object_DontDestroyOnLoad(&found[i]->base);
        else if (i == 0 || i == 3)
        {
            // The rig and the model camera are required; the pivot and the second camera are optional.
            const std::string line = std::string("CameraController: no scene object \"") + names[i] + "\"";
            ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, line.c_str(), nullptr);
        }
    }
    self->cameraObject = found[0];
    // The home pose is read once, while the rig still stands where the scene placed it; after a
    // flight the same read would store the flight's end as home.
    if (ZolvaEngine::Transform* rig = CameraTransformOfObject(found[0]))
    {
        self->homeCameraPosition = ZolvaEngine::Transform_get_position(rig);
        self->homeCameraRotation = ZolvaEngine::Transform_get_rotation(rig);
    }
    if (CameraControllerAlive(found[3]))
        self->camera = reinterpret_cast<ZolvaEngine::Camera*>(ZolvaEngine::GameObject_GetComponentOf(found[3], ZolvaEngine_Camera));
    if (CameraControllerAlive(found[2]))
        self->secondCamera = reinterpret_cast<ZolvaEngine::Camera*>(ZolvaEngine::GameObject_GetComponentOf(found[2], ZolvaEngine_Camera));
}

void CameraController_OnDestroy(CameraController* self)
{
    // Only the registered instance withdraws the switches. Otherwise destroying a duplicate, which
    // never installed its own, would disconnect the live controller.
    if (CameraController_get_Instance() == self)
        ComponentUtil_SetCameraSwitches(nullptr);
}

void CameraController_Start(CameraController* self)
{
    // Touches must not also arrive as mouse buttons, because Update reads both inputs and would
    // see one finger as a touch and a click.
    GestureInput_Device().SetSimulateMouseWithTouches(false);
    // Nothing is drawn until a screen shows a layer, unless the scene saved a mask to start with
    // (a scene without screens shows its model from the first frame).
    if (CameraControllerAlive(self->camera))
        CameraControllerSetCullingMask(self->camera, self->savedExtraMask < 0 ? self->savedMask : (self->savedMask | self->savedExtraMask));
}

// The slower the frames, the longer the wait for a second tap, since input is only sampled once
// per frame. The limits 5, 10 and 15 belong to the slower step and 20 to the faster: 15 gives 1.1,
// 19.9 gives 0.95 and 20 gives 0.7 seconds.
float CameraController_DoubleTapWindowFor(float fps)
{
    if (fps <= 5.0f)
        return 1.5f;
    if (fps <= 10.0f)
        return 1.25f;
    if (fps <= 15.0f)
        return 1.1f;
    if (fps < 20.0f)
        return 0.95f;
    return 0.7f;
}

// Returns true when this release completes a pair. With a window of 0.7, a touch release at time
// 10.0 and position (100, 200) starts the wait; one at 10.5 and (130, 180) is 0.5 later and 30 and
// 20 away, within the tolerance of 50, so it completes the pair. At 10.8 it would become a new
// first tap.
bool CameraController_CountTap(CameraController* self, float now, float x, float y, bool touchDown, float dragTotalX, float dragTotalY)
{
    // A finger rarely lands twice on the same spot, so touches get 50 units of slack on each axis;
    // a mouse has to stay practically where it was.
    const float tolerance = touchDown ? 50.0f : 0.05f;
    const bool still = dragTotalX <= 0.1f && dragTotalY <= 0.1f;
    if (self->awaitingSecondTap && now - self->lastTapTime <= self->doubleTapWindow && std::fabs(x - self->lastPointerX) <= tolerance &&
        std::fabs(y - self->lastPointerY) <= tolerance && still)
    {
        self->doubleTap = true;
        // Ending the wait means a third quick tap starts a new pair instead of making a second
        // double tap with the same tap.
        self->awaitingSecondTap = false;
        self->lastTapTime = now;
        return true;
    }
    // With no tap pending, a drag's release is ignored. With one pending, a release that fails the
    // pair test takes its place as the first tap and restarts the time.
    if (!self->awaitingSecondTap && !still)
        return false;
    self->doubleTap = false;
    self->awaitingSecondTap = true;
    self->lastTapTime = now;
    return false;
}

void CameraController_Update(CameraController* self)
{
    // Without a meter 15 frames per second are assumed, which gives a window of 1.1 seconds.
    const float fps = self->frameRateMeter != nullptr ? FrameRateMeter_get_Fps(self->frameRateMeter) : 15.0f;
    self->doubleTapWindow = CameraController_DoubleTapWindowFor(fps);
    // A flight advances one step per run of the rig's routine; each frame starts the next run.
    CameraController_RestartFlight();
    if (!self->gesturesEnabled)
        return;
    CameraOrbit* orbit = CameraOrbit_get_Instance();
    if (orbit == nullptr)
        return;
    // Panning speeds up with distance and never falls below 2.5. Distance 17 gives (51 - 51) *
    // 0.0625 + 5 = 5, distance 25 gives 6.5, and distance 3 would give 2.375 and is raised to 2.5.
    self->panSpeed = std::max((orbit->Distance * 3.0f - 51.0f) * 0.0625f + 5.0f, 2.5f);
    if (!SequencePlayer_IsReadyOrAbsent())
        return;
    GestureInputDevice& device = GestureInput_Device();
    const TouchFrame& frame = GestureInput_Frame();
    const float now = device.Time();
    const bool mouseDown = device.GetMouseButtonDown(0);
    // Has to be read before the press block below sets pressInside; after it, any ordinary press
    // inside the view would look like a repeated one.
    self->mouseRepress = mouseDown && self->pressInside;
    // Only a lone finger starts or ends a press, so the fingers of a multi-touch gesture do not
    // pick parts.
    const bool began = frame.count == 1 && frame.touches[0].phase == kTouchBegan;
    const bool ended = frame.count == 1 && frame.touches[0].phase == kTouchEnded;
    const float width = static_cast<float>(ScreenMetrics_Width());
    const float height = static_cast<float>(ScreenMetrics_Height());
    if (began || mouseDown)
    {
        // Tells this frame's LateUpdate to leave the orbit alone, so the press itself does not
        // move the view.
        self->pressFrame = true;
        self->dragRotationEnabled = true;
        self->pressTime = now;
        // The totals must start from zero at each press, as the release compares them with 0.1 to
        // tell a tap from a drag.
        orbit->DragTotalX = orbit->DragTotalY = 0.0f;
        self->pressOrbitTarget = orbit->Target;
        const Vector3 mouse = device.MousePosition();
        self->tapX = mouseDown ? mouse.x : frame.touches[0].position.x;
        self->tapY = mouseDown ? mouse.y : frame.touches[0].position.y;
        // Decided once at the press and kept until the next one: a press made while input was
        // blocked is ignored at its release too, even if the block has gone by then.
        self->tapIgnored = CameraInput_IsBlocked();
        self->releaseHandled = false;
        // The lower edges belong to the view and the upper ones do not: on a width of 1000, x may
        // be 0 to just under 1000. Only a press inside moves the anchor, records the rig position
        // and picks.
        if (self->tapX >= 0 && self->tapX < width && self->tapY >= 0 && self->tapY < height)
        {
            self->pressInside = true;
            self->lastWorldPoint = CameraScreenToWorld(self->camera, {self->tapX, self->tapY, CameraControllerNearClip(self)});
            self->pressRigPosition = CameraControllerRigPosition(self);
            // The pick happens at the press, and the release works with that result, so a double
            // tap flies to the part under the press and not to what lies under the pointer at the
            // release.
            CameraControllerPick();
            CameraController_UpdatePickedPart(self);
        }
    }
    // Panning starts with button 1 or 2. Four or more touches prevent it here and stop a running
    // pan just below.
    if ((device.GetMouseButtonDown(2) || device.GetMouseButtonDown(1)) && frame.count <= 3 && !CameraInput_IsBlocked())
        CameraController_BeginPan(self, true);
    if (device.GetMouseButtonUp(2) || device.GetMouseButtonUp(1) || frame.count >= 4)
        self->panning = false;
    else if (self->panning && self->interactionEnabled)
    {
        // The pan step itself belongs to the picking camera; while the rig flies only the anchor moves.
        const Vector3 mouse = device.MousePosition();
        // Moving the anchor along with the pointer during a flight keeps the first pan step
        // afterwards from covering all the movement made meanwhile.
        if (CameraRig_IsBusy())
            self->lastWorldPoint = CameraScreenToWorld(self->camera, {mouse.x, mouse.y, CameraControllerNearClip(self)});
        else if (s_CameraPickHooks.panStep != nullptr)
            s_CameraPickHooks.panStep();
        else
            CameraOrbit_PanStep(orbit, self);
    }
    // One press gets at most one release: if the touch end and the button up arrive in different
    // frames, releaseHandled stops the second until a new press clears it.
    if (!(ended || device.GetMouseButtonUp(0)) || self->tapIgnored || self->releaseHandled)
        return;
    self->pressInside = false;
    self->releaseHandled = true;
    self->dragRotationEnabled = false;
    // With the press time at zero, LateUpdate's age test measures from time zero, so the orbit is
    // no longer held back by this press.
    self->pressTime = 0.0f;
    const Vector3 mouse = device.MousePosition();
    const Vector3 release = ended ? Vector3{frame.touches[0].position.x, frame.touches[0].position.y, 0} : mouse;
    // Both edges count as inside here, unlike at the press. A release outside skips taps and
    // picks, but the clean-up below still runs.
    if (release.x >= 0 && release.x <= width && release.y >= 0 && release.y <= height)
        CameraControllerRelease(self, orbit, now, release, frame.count > 0);
    // These flags describe a single release and are cleared after CameraControllerRelease has read
    // them, so they cannot leak into the next one.
    self->hit = false;
    self->doubleTap = false;
    self->mouseRepress = false;
    // Stored last, as the position the next release is compared with in CameraController_CountTap.
    if (frame.count > 0)
    {
        self->lastPointerX = frame.touches[0].position.x;
        self->lastPointerY = frame.touches[0].position.y;
    }
    else
    {
        self->lastPointerX = mouse.x;
        self->lastPointerY = mouse.y;
    }
}

void CameraController_LateUpdate(CameraController* self)
{
    const float now = GestureInput_Device().Time();
    // The orbit waits after a press so that a tap does not turn the view: a window of 0.7 gives
    // about 0.2 seconds and one of 1.5 gives a full second. The frame of the press is always
    // skipped.
    if (now - self->pressTime >= self->doubleTapWindow - 0.5f && !self->pressFrame)
    {
        if (CameraOrbit* orbit = CameraOrbit_get_Instance())
            CameraOrbit_UpdateOrbit(orbit);
    }
    self->pressFrame = false;
}

void CameraController_BeginPan(CameraController* self, bool on)
{
    if (!on)
    {
        self->panning = false;
        return;
    }
    self->panning = true;
    const Vector3 mouse = GestureInput_Device().MousePosition();
    // The anchor is taken at the moment the pan starts, so the first step is not measured from the
    // point of an earlier press or pan.
    self->lastWorldPoint = CameraScreenToWorld(self->camera, {mouse.x, mouse.y, CameraControllerNearClip(self)});
}

ZolvaEngine::GameObject* CameraController_UpdatePickedPart(CameraController* self)
{
    self->pickedPart = CameraControllerPickedObject();
    return self->pickedPart;
}

// A renderer on the node itself decides and its children are not visited. Otherwise the children
// are combined recursively: the centre is the average of their centres and the extents are the
// largest on each axis, so the result is a framing box that need not enclose them all. A dead
// transform gives an empty box at the origin.
ZolvaEngine::Bounds CameraController_GetBounds(CameraController* self, ZolvaEngine::Transform* transform, float lift)
{
    if (!CameraControllerAlive(transform))
        return {};
    ZolvaEngine::GameObject* gameObject = ZolvaEngine::Component_get_gameObject(&transform->base);
    if (ZolvaEngine::Renderer* renderer = CameraControllerRendererOf(gameObject))
        return CameraControllerBoundsOf(renderer);
    const int32_t n = ZolvaEngine::Transform_get_childCount(transform);
    // A node with neither renderer nor children frames as an empty box at its own position.
    if (n <= 0)
        return {ZolvaEngine::Transform_get_position(transform), {0, 0, 0}};
    Vector3 sum{0, 0, 0}, extents{0, 0, 0};
    for (int32_t i = 0; i < n; ++i)
    {
        const Bounds child = CameraController_GetBounds(self, ZolvaEngine::Transform_GetChild(transform, i), lift);
        sum = ZolvaEngine::Vector3_op_Addition(sum, child.m_Center);
        extents = ZolvaEngine::Vector3_Max(extents, child.m_Extents);
    }
    const float count = static_cast<float>(n);
    // Children centred at y 1 and 3 with lift 1.5 give 2 + 0.2 * 1.5 = 2.3. The lift is added at
    // each level without a renderer, so nested groups are raised more than once.
    return {{sum.x / count, sum.y / count + 0.2f * lift, sum.z / count}, extents};
}

// Picks a yaw in three stages: the frame's shape decides between side views and front or rear
// views, a word in the name settles which, and the part's position decides if no word matches. The
// words are matched by case and anywhere in the name; a null name goes straight to the position.
float CameraController_ChooseViewYaw(ZolvaEngine::Bounds target, ZolvaEngine::Bounds frame, const char* name, ZolvaEngine::Vector3 rigPosition, float homeYaw, float lift)
{
    auto has = [&](const char* word) { return name != nullptr && std::strstr(name, word) != nullptr; };
    const float frameWidth = frame.m_Extents.x * 2.0f;
    const float frameDepth = frame.m_Extents.z * 2.0f;
    // The side views are used when the frame is clearly deeper than wide: extents of 2 in x and 3
    // in z give 4 * 1.375 = 5.5 < 6. With 2.5 in z the depth is 5 and the front or rear view is
    // chosen.
    if (frameWidth * 1.375f < frameDepth)
    {
        if (has(PositiveSideMarker))
            return 90.0f;
        if (has(NegativeSideMarker))
            return -90.0f;
        return target.m_Center.x <= rigPosition.x ? 90.0f : -90.0f;
    }
    if (has(RearViewMarker))
        return 180.0f;
    if (has(FrontViewMarker))
        return homeYaw;
    // The depth from which a part counts as being at the rear shrinks with its height: h = 0 gives
    // 4 / 17, about 0.24, and h = 4 gives -0.33. The two formulas nearly meet at h = 3, with about
    // 0.05 and 0.06, so there is no visible jump between them.
    const float h = target.m_Center.y - rigPosition.y + lift;
    const float limit = h >= 3.0f ? h * -0.3825f + 1.2f : (h - 4.0f) / -17.0f;
    return target.m_Center.z - rigPosition.z > limit ? 180.0f : homeYaw;
}

void CameraController_FocusOn(CameraController* self, ZolvaEngine::Bounds target, ZolvaEngine::Bounds frame, float divisor, kavrin::String* name, float yaw, float pitch, float lift)
{
    CameraOrbit* orbit = CameraOrbit_get_Instance();
    CameraRig* rig = CameraRig_get_Instance();
    // A zero divisor is refused before it is divided by, and the rig is left untouched, so a
    // running flight continues.
    if (orbit == nullptr || rig == nullptr || divisor == 0.0f)
        return;
    const float size = std::max(target.m_Extents.x, target.m_Extents.y) * 2.0f;
    // A larger divisor brings the camera closer: with 8, a part of size 4 is seen from half of
    // MaxDistance.
    const float distance = orbit->MaxDistance * size / divisor;
    float viewYaw = 0.0f, viewPitch = 0.0f;
    // Both angles at zero mean "choose for me". If either is set, both are taken as given, so yaw
    // 0 with pitch 20 is a view from yaw 0; an automatic view has pitch 0.
    if (yaw != 0.0f || pitch != 0.0f)
    {
        viewYaw = CameraControllerViewAngle(yaw);
        viewPitch = CameraControllerViewAngle(pitch);
    }
    else
    {
        // The text is held in a local because its c_str() pointer must stay valid during the call
        // below.
        const std::string text = name != nullptr ? ZolvaEngine::ScriptText(name) : std::string();
        viewYaw = CameraController_ChooseViewYaw(target, frame, name != nullptr ? text.c_str() : nullptr, CameraControllerRigPosition(self), orbit->HomeYaw, lift);
    }
    // The home leg with a chained leg to the part's framing.
    rig->nextYaw = viewYaw;
    rig->nextPitch = viewPitch;
    rig->nextDistance = distance;
    rig->nextPivot = target.m_Center;
    // The chained fields are written before CameraControllerStartRequest, since that call starts
    // the move.
    rig->isHomeFlight = true;
    rig->chainPending = true;
    CameraControllerStartRequest(self, rig, orbit, target.m_Center, distance, GestureInput_Device().Time());
}

bool CameraController_FocusOnKeyPart(CameraController* self, PickRegistry* keys, ZolvaEngine::Bounds frame, float yaw, float pitch, float lift)
{
    // A missing registry argument, name, part table or table entry all leave the part null and end
    // in the one warning below.
    kavrin::String* name = keys ? PickRegistry_get_PartName(keys) : nullptr;
    ModelRegistry* registry = ModelRegistry_get_Instance();
    kavrin::Object* handle = nullptr;
    ZolvaEngine::GameObject* part = nullptr;
    if (name != nullptr && registry != nullptr && ModelRegistry_get_PartTable(registry) != nullptr
        && LayeredDictionary_TryGetValue(ModelRegistry_get_PartTable(registry), &name->header, handle))
        part = PartRef_GetTargetOrNull(reinterpret_cast<PartRef*>(handle));
    if (!ZolvaEngine::Object_op_Inequality(part ? &part->base : nullptr, nullptr))
    {
        const std::string line = std::string(kFocusOnKeyPartMissingPrefix) + (name ? ZolvaEngine::ScriptText(name) : std::string("(none)"));
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Warning, line.c_str(), nullptr);
        return false;
    }
    // The caller's lift only shapes the bounds, while the choice of view gets a fixed 1.5. The
    // divisor 8 frames a part closer than the 6 used for a double tap.
    CameraController_FocusOn(self, CameraController_GetBounds(self, ZolvaEngine::GameObject_get_transform(part), lift), frame, 8.0f,
                             ZolvaEngine::Object_get_name(&part->base), yaw, pitch, 1.5f);
    // True means that the part was found; FocusOn may still have left the rig alone for want of an
    // orbit or a rig.
    return true;
}

void CameraController_SetCullingMask(CameraController* self, int32_t mask, int32_t extraMask, bool remember)
{
    // The comparison is with the plain mask, without the extra one. With mask 4 and extra 8 the
    // camera holds 12, so asking for 4 again is not skipped. A skipped call also leaves the lights
    // and the saved masks as they were.
    if (!CameraControllerAlive(self->camera) || CameraControllerGetCullingMask(self->camera) == mask)
        return;
    CameraControllerSetCullingMask(self->camera, extraMask < 0 ? mask : (mask | extraMask));
    // The lights get the mask without the extra layers, so those are drawn by the camera but not
    // lit by these lights.
    CameraControllerForEachLight(self, [&](ZolvaEngine::Light* light) { CameraControllerSetLightMask(light, mask); });
    if (remember)
    {
        self->savedMask = mask;
        self->savedExtraMask = extraMask;
    }
}

// Passes remember as false, so the saved masks survive and CameraController_RestoreCullingMask can
// bring the view back. The bool argument is ignored in both functions.
void CameraController_HideAll(CameraController* self, bool) { CameraController_SetCullingMask(self, 0, -1, false); }
void CameraController_RestoreCullingMask(CameraController* self, bool) { CameraController_SetCullingMask(self, self->savedMask, self->savedExtraMask, true); }

void CameraController_ShowLayerOnly(CameraController* self, kavrin::String* layerName)
{
    const std::string layer = layerName != nullptr ? ZolvaEngine::ScriptText(layerName) : std::string();
    // The always-shown layer is part of the mask itself, so it is lit as well as drawn; the extra
    // layer goes in separately and is only drawn.
    const int32_t mask = CameraControllerLayerBit(layer.c_str()) | CameraControllerLayerBit(kCameraAlwaysShownLayer);
    CameraController_SetCullingMask(self, mask, CameraControllerLayerBit(kCameraExtraLayer), true);
}

bool CameraController_IsLayerShown(CameraController* self, kavrin::String* layerName)
{
    const std::string layer = layerName != nullptr ? ZolvaEngine::ScriptText(layerName) : std::string();
    return CameraController_IsMaskShown(self, CameraControllerLayerBit(layer.c_str()));
}

void CameraController_SetLightsEnabled(bool on)
{
    CameraController* self = CameraController_get_Instance();
    // Does nothing unless the variant names are in use, so callers need not test for that
    // themselves.
    if (self == nullptr || !ScreenScale_get_UseVariantNames())
        return;
    CameraControllerForEachLight(self, [&](ZolvaEngine::Light* light) { ZolvaEngine::Behaviour_set_enabled(&light->base, on); });
}

bool CameraController_IsMaskShown(CameraController* self, int32_t mask)
{
    // One shared bit is enough: a mask of several layers counts as shown as soon as one of them
    // is.
    return CameraControllerAlive(self->camera) && (CameraControllerGetCullingMask(self->camera) & mask) != 0;
}

void CameraController_RestartFlight()
{
    CameraRig* rig = CameraRig_get_Instance();
    // Only a flight under way is started again; with isFlying false the call has no effect, which
    // lets Update make it every frame.
    if (rig != nullptr && rig->isFlying)
        CameraRig_StartMove(rig);
}

bool CameraController_get_Panning(CameraController* self) { return self->panning; }
// Sets the flag alone; CameraController_BeginPan also takes a new anchor and is the one to use for
// starting a pan at the pointer.
void CameraController_set_Panning(CameraController* self, bool value) { self->panning = value; }
bool CameraController_get_TapIgnored(CameraController* self) { return self->tapIgnored; }
// Setting this during a press makes Update skip that press's release; the next press overwrites
// it.
void CameraController_set_TapIgnored(CameraController* self, bool value) { self->tapIgnored = value; }
bool CameraController_get_DoubleTap(CameraController* self) { return self->doubleTap; }
void CameraController_set_DoubleTap(CameraController* self, bool value) { self->doubleTap = value; }
bool CameraController_get_DragRotationEnabled(CameraController* self) { return self->dragRotationEnabled; }
void CameraController_set_DragRotationEnabled(CameraController* self, bool value) { self->dragRotationEnabled = value; }
float CameraController_get_TapX(CameraController* self) { return self->tapX; }
void CameraController_set_TapX(CameraController* self, float value) { self->tapX = value; }
float CameraController_get_TapY(CameraController* self) { return self->tapY; }
void CameraController_set_TapY(CameraController* self, float value) { self->tapY = value; }
ZolvaEngine::Vector3 CameraController_get_HomePosition(CameraController* self) { return self->homeCameraPosition; }
// Takes effect with the next flight request, which copies it into the rig's target position; a
// flight already started keeps its own copy.
void CameraController_set_HomePosition(CameraController* self, ZolvaEngine::Vector3 value) { self->homeCameraPosition = value; }
ZolvaEngine::Quaternion CameraController_get_HomeRotation(CameraController* self) { return self->homeCameraRotation; }
void CameraController_set_HomeRotation(CameraController* self, ZolvaEngine::Quaternion value) { self->homeCameraRotation = value; }
ZolvaEngine::GameObject* CameraController_get_Rig(CameraController* self) { return self->cameraObject; }
// Does not read the home pose again, so a new rig object needs its home position and rotation set
// separately.
void CameraController_set_Rig(CameraController* self, ZolvaEngine::GameObject* value) { self->cameraObject = value; }
ZolvaEngine::Camera* CameraController_get_Camera(CameraController* self) { return self->camera; }
void CameraController_set_Camera(CameraController* self, ZolvaEngine::Camera* value) { self->camera = value; }
ZolvaEngine::Camera* CameraController_get_SecondCamera(CameraController* self) { return self->secondCamera; }
void CameraController_set_SecondCamera(CameraController* self, ZolvaEngine::Camera* value) { self->secondCamera = value; }

void CameraController_ResetForTests()
{
    // Drops the hooks together with the instance, so that one test's replacements do not reach the
    // next.
    s_CameraPickHooks = {};
    SingletonBehaviour_ResetForTests<CameraController>();
}
}

namespace App
{
namespace
{
// The guided tour hides the scene behind its pages: every layer off, then the saved masks back.
void CameraControllerHideSceneForTour(bool hide)
{
    // Looked up at each call, because the function is registered before a controller exists and
    // the tour may run without one.
    CameraController* camera = CameraController_get_Instance();
    if (camera == nullptr || !CameraControllerAlive(SingletonBehaviour_AsObject(camera)))
        return;
    // Hiding does not remember its empty mask; otherwise the restoring branch would bring back an
    // empty view.
    if (hide)
        CameraController_SetCullingMask(camera, 0, -1, false);
    else
        CameraController_SetCullingMask(camera, camera->savedMask, camera->savedExtraMask, true);
}

// The constant exists for its initialiser, which registers the function while the program starts;
// the comma expression supplies the value, and the attribute silences the warning that it is never
// read.
[[maybe_unused]] const bool kCameraControllerHidesForTheTour = (OnboardController_SetSceneHider(&CameraControllerHideSceneForTour), true);
}
}

using namespace App;

// The entries use the identifiers of the fields and functions above, so renaming one of those
// means changing its line here as well.
KAVRIN_BEGIN_CLASS(App_CameraController, CameraController, kAppScriptAssembly, "public class App.CameraController : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(tappedPart, "private")
    KAVRIN_FIELD(targetPart, "private")
    KAVRIN_FIELD(pickedPart, "public")
    KAVRIN_FIELD(interactionEnabled, "public")
    KAVRIN_FIELD(gesturesEnabled, "public")
    KAVRIN_FIELD(hit, "public")
    KAVRIN_FIELD(panning, "private")
    KAVRIN_FIELD(tapIgnored, "private")
    KAVRIN_FIELD(doubleTap, "private")
    KAVRIN_FIELD(mouseRepress, "private")
    KAVRIN_FIELD(pressTime, "private")
    KAVRIN_FIELD(pressFrame, "private")
    KAVRIN_FIELD(dragRotationEnabled, "private")
    KAVRIN_FIELD(pressInside, "private")
    KAVRIN_FIELD(releaseHandled, "private")
    KAVRIN_FIELD(lastWorldPoint, "public")
    KAVRIN_FIELD(pressRigPosition, "private")
    KAVRIN_FIELD(tapX, "private")
    KAVRIN_FIELD(tapY, "private")
    KAVRIN_FIELD(homeCameraPosition, "private")
    KAVRIN_FIELD(homeCameraRotation, "private")
    KAVRIN_FIELD(cameraObject, "private")
    KAVRIN_FIELD(camera, "private")
    KAVRIN_FIELD(secondCamera, "private")
    KAVRIN_FIELD(panSpeed, "public")
    KAVRIN_FIELD(doubleTapWindow, "public")
    KAVRIN_FIELD(lastTapTime, "private")
    KAVRIN_FIELD(awaitingSecondTap, "private")
    KAVRIN_FIELD(lastPointerX, "private")
    KAVRIN_FIELD(lastPointerY, "private")
    KAVRIN_FIELD(frameRateMeter, "public")
    KAVRIN_FIELD(savedMask, "public")
    KAVRIN_FIELD(savedExtraMask, "public")
    KAVRIN_FIELD(pressOrbitTarget, "private")
    KAVRIN_FIELD(holdDistance, "public")
    KAVRIN_FIELD(pivot, "public")
    KAVRIN_FIELD(directFraming, "public")
    KAVRIN_METHOD(CameraController_ctor, "public .ctor()")
    KAVRIN_METHOD(CameraController_Awake, "private Awake()")
    KAVRIN_METHOD(CameraController_Start, "private Start()")
    KAVRIN_METHOD(CameraController_OnDestroy, "private OnDestroy()")
    KAVRIN_METHOD(CameraController_Update, "private Update()")
    KAVRIN_METHOD(CameraController_LateUpdate, "private LateUpdate()")
    KAVRIN_METHOD(CameraController_BeginPan, "public BeginPan(on)")
    KAVRIN_METHOD(CameraController_UpdatePickedPart, "public UpdatePickedPart()")
    KAVRIN_METHOD(CameraController_GetBounds, "public GetBounds(transform, lift)")
    KAVRIN_METHOD(CameraController_FocusOn, "public FocusOn(target, frame, divisor, name, yaw, pitch, lift)")
    KAVRIN_METHOD(CameraController_SetCullingMask, "public SetCullingMask(mask, extraMask, remember)")
    KAVRIN_METHOD(CameraController_HideAll, "public HideAll(unused)")
    KAVRIN_METHOD(CameraController_RestoreCullingMask, "public RestoreCullingMask(unused)")
    KAVRIN_METHOD(CameraController_IsMaskShown, "public IsMaskShown(mask)")
    KAVRIN_METHOD(CameraController_ShowLayerOnly, "public ShowLayerOnly(layerName)")
    KAVRIN_METHOD(CameraController_IsLayerShown, "public IsLayerShown(layerName)")
    KAVRIN_METHOD(CameraController_SetLightsEnabled, "public static SetLightsEnabled(on)")
    KAVRIN_METHOD(CameraController_RestartFlight, "public static RestartFlight()")
    KAVRIN_METHOD(CameraController_get_Panning, "public get_Panning()")
    KAVRIN_METHOD(CameraController_set_Panning, "public set_Panning(value)")
    KAVRIN_METHOD(CameraController_get_TapIgnored, "public get_TapIgnored()")
    KAVRIN_METHOD(CameraController_set_TapIgnored, "public set_TapIgnored(value)")
    KAVRIN_METHOD(CameraController_get_DoubleTap, "public get_DoubleTap()")
    KAVRIN_METHOD(CameraController_set_DoubleTap, "public set_DoubleTap(value)")
    KAVRIN_METHOD(CameraController_get_DragRotationEnabled, "public get_DragRotationEnabled()")
    KAVRIN_METHOD(CameraController_set_DragRotationEnabled, "public set_DragRotationEnabled(value)")
    KAVRIN_METHOD(CameraController_get_TapX, "public get_TapX()")
    KAVRIN_METHOD(CameraController_set_TapX, "public set_TapX(value)")
    KAVRIN_METHOD(CameraController_get_TapY, "public get_TapY()")
    KAVRIN_METHOD(CameraController_set_TapY, "public set_TapY(value)")
    KAVRIN_METHOD(CameraController_get_HomePosition, "public get_HomePosition()")
    KAVRIN_METHOD(CameraController_set_HomePosition, "public set_HomePosition(value)")
    KAVRIN_METHOD(CameraController_get_HomeRotation, "public get_HomeRotation()")
    KAVRIN_METHOD(CameraController_set_HomeRotation, "public set_HomeRotation(value)")
    KAVRIN_METHOD(CameraController_get_Rig, "public get_Rig()")
    KAVRIN_METHOD(CameraController_set_Rig, "public set_Rig(value)")
    KAVRIN_METHOD(CameraController_get_Camera, "public get_Camera()")
    KAVRIN_METHOD(CameraController_set_Camera, "public set_Camera(value)")
    KAVRIN_METHOD(CameraController_get_SecondCamera, "public get_SecondCamera()")
    KAVRIN_METHOD(CameraController_set_SecondCamera, "public set_SecondCamera(value)")
KAVRIN_END_CLASS()
