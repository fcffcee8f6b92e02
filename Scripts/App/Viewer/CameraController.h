#pragma once

// App.CameraController: owns the model camera and turns presses, releases and drags on the 3D view
// into taps (apply the pick), double taps (fly to the part) and drags (the orbit rotates, the pan
// moves its target). It gates the orbit's per-frame step, sizes the double-tap window by the frame
// rate and builds the rig's fly-to requests.

#include "Scripts/App/Widgets/FrameRateMeter.h"
#include "Scripts/App/Base/SingletonBehaviour.h"
#include "Scripts/Engine/CoreModule/Camera.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include <cstdint>

namespace App
{
struct CameraController
{
    SingletonBehaviour<CameraController> base;
    ZolvaEngine::GameObject* tappedPart;
    ZolvaEngine::GameObject* targetPart;
    ZolvaEngine::GameObject* pickedPart;
    bool interactionEnabled;
    bool gesturesEnabled;
    bool hit;
    bool panning;
    bool tapIgnored;
    bool doubleTap;
    bool mouseRepress;
    float pressTime;
    bool pressFrame;
    bool dragRotationEnabled;
    bool pressInside;
    bool releaseHandled;
    ZolvaEngine::Vector3 lastWorldPoint;
    ZolvaEngine::Vector3 pressRigPosition;
    float tapX;
    float tapY;
    ZolvaEngine::Vector3 homeCameraPosition;
    ZolvaEngine::Quaternion homeCameraRotation;
    ZolvaEngine::GameObject* cameraObject;
    ZolvaEngine::Camera* camera;
    ZolvaEngine::Camera* secondCamera;
    float panSpeed;
    float doubleTapWindow;
    float lastTapTime;
    bool awaitingSecondTap;
    float lastPointerX;
    float lastPointerY;
    FrameRateMeter* frameRateMeter;
    int32_t savedMask;
    int32_t savedExtraMask;
    ZolvaEngine::Vector3 pressOrbitTarget;
    // While set, rig flights leave the orbit distance alone (cleared when a flight ends).
    bool holdDistance;
    // The framing pivot of the part-focusing code.
    ZolvaEngine::Vector3 pivot;
    // The part-focusing code frames its part directly, without the home leg.
    bool directFraming;
};

// The fixed scene object names Awake looks up: the rig (required; the main scene's camera carries
// the rig and the orbit), a pivot object (optional), a second camera (optional) and the model camera (required).
inline constexpr const char kCameraRigObjectName[] = "MainCamera";
inline constexpr const char kCameraPivotObjectName[] = "CameraPivot";
inline constexpr const char kSecondCameraObjectName[] = "OverlayCamera";
inline constexpr const char kModelCameraObjectName[] = "MainCamera";
// A double tap's flight logs this, the part's name, "\" at " and the goal centre.
inline constexpr const char kCameraFlightLinePrefix[] = "CameraController: flight to \"";
// The flight label of the requests built here.
inline constexpr const char kCameraFocusLabel[] = "focus";

// What the controller asks of the picking and selection classes. Unset, the pick handler, the
// selection test and keep-selection go to the scene's SelectionManager, the pan step to
// CameraOrbit_PanStep, the picked part to the registry's colour entry under the picking camera's
// key; the pick itself is the picking camera's to install (a scene without picking still rotates
// and zooms).
struct CameraPickHooks
{
    void (*pick)() = nullptr;                                         // render pick colours, read the pixel
    ZolvaEngine::GameObject* (*pickedObject)() = nullptr;             // the part of the picked key, or null
    void (*applyPick)() = nullptr;                                    // the selection's pick handler
    bool (*isSelected)(ZolvaEngine::GameObject* part) = nullptr;
    void (*setKeepSelection)(bool keep) = nullptr;
    void (*panStep)() = nullptr;                                      // one step of the picking camera's pan
};
void CameraController_SetPickHooks(const CameraPickHooks& hooks);
// The installed hooks, so that each class sets only its own entries.
CameraPickHooks CameraController_GetPickHooks();

void CameraController_ctor(CameraController* self);
CameraController* CameraController_get_Instance();
void CameraController_Awake(CameraController* self);
void CameraController_Start(CameraController* self);
// Withdraws the published input switches.
void CameraController_OnDestroy(CameraController* self);
void CameraController_Update(CameraController* self);
void CameraController_LateUpdate(CameraController* self);
// The double-tap window for a frame rate (slow devices get longer).
float CameraController_DoubleTapWindowFor(float fps);
// The per-frame update also restarts a running rig flight, before the gesture switch is read.
// The release's tap counting (step 8 of the update): returns true when the release completed a
// double tap.
bool CameraController_CountTap(CameraController* self, float now, float x, float y, bool touchDown, float dragTotalX, float dragTotalY);
void CameraController_BeginPan(CameraController* self, bool on);
ZolvaEngine::GameObject* CameraController_UpdatePickedPart(CameraController* self);
// Framing bounds: a renderer's bounds, else the mean of the children's centres (lifted by
// 0.2 x lift) with their largest extent per axis.
ZolvaEngine::Bounds CameraController_GetBounds(CameraController* self, ZolvaEngine::Transform* transform, float lift);
// The view yaw for a part framed in a frame (used when no angles are given).
float CameraController_ChooseViewYaw(ZolvaEngine::Bounds target, ZolvaEngine::Bounds frame, const char* name, ZolvaEngine::Vector3 rigPosition, float homeYaw, float lift);
void CameraController_FocusOn(CameraController* self, ZolvaEngine::Bounds target, ZolvaEngine::Bounds frame, float divisor, kavrin::String* name, float yaw, float pitch, float lift);
struct PickRegistry;

// Frames the part the colour-key registry names (its PartName) in the model registry's part table.
// With no registry, no name or no such part it logs the reason and leaves the camera alone (false).
inline constexpr const char kFocusOnKeyPartMissingPrefix[] = "CameraController: no part to frame for the colour key: ";
bool CameraController_FocusOnKeyPart(CameraController* self, PickRegistry* keys, ZolvaEngine::Bounds frame, float yaw, float pitch, float lift);
void CameraController_SetCullingMask(CameraController* self, int32_t mask, int32_t extraMask, bool remember);
void CameraController_HideAll(CameraController* self, bool unused);
void CameraController_RestoreCullingMask(CameraController* self, bool unused);
bool CameraController_IsMaskShown(CameraController* self, int32_t mask);
// The layer with the always-shown selected parts, and the extra layer drawn but not lit.
inline constexpr const char kCameraAlwaysShownLayer[] = "Selected";
inline constexpr const char kCameraExtraLayer[] = "Markers";
void CameraController_ShowLayerOnly(CameraController* self, kavrin::String* layerName);
bool CameraController_IsLayerShown(CameraController* self, kavrin::String* layerName);
// With the variant-name build switch on, every light under the camera but the interface light.
void CameraController_SetLightsEnabled(bool on);
void CameraController_RestartFlight();

bool CameraController_get_Panning(CameraController* self);
void CameraController_set_Panning(CameraController* self, bool value);
bool CameraController_get_TapIgnored(CameraController* self);
void CameraController_set_TapIgnored(CameraController* self, bool value);
bool CameraController_get_DoubleTap(CameraController* self);
void CameraController_set_DoubleTap(CameraController* self, bool value);
bool CameraController_get_DragRotationEnabled(CameraController* self);
void CameraController_set_DragRotationEnabled(CameraController* self, bool value);
float CameraController_get_TapX(CameraController* self);
void CameraController_set_TapX(CameraController* self, float value);
float CameraController_get_TapY(CameraController* self);
void CameraController_set_TapY(CameraController* self, float value);
ZolvaEngine::Vector3 CameraController_get_HomePosition(CameraController* self);
void CameraController_set_HomePosition(CameraController* self, ZolvaEngine::Vector3 value);
ZolvaEngine::Quaternion CameraController_get_HomeRotation(CameraController* self);
void CameraController_set_HomeRotation(CameraController* self, ZolvaEngine::Quaternion value);
ZolvaEngine::GameObject* CameraController_get_Rig(CameraController* self);
void CameraController_set_Rig(CameraController* self, ZolvaEngine::GameObject* value);
ZolvaEngine::Camera* CameraController_get_Camera(CameraController* self);
void CameraController_set_Camera(CameraController* self, ZolvaEngine::Camera* value);
ZolvaEngine::Camera* CameraController_get_SecondCamera(CameraController* self);
void CameraController_set_SecondCamera(CameraController* self, ZolvaEngine::Camera* value);

void CameraController_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_CameraController);
