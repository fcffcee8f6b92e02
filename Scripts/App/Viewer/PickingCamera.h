#pragma once

// App.PickingCamera, App.PickState and App.IPickHandler: a tap on the model is resolved without a
// ray test. The model's camera renders once more with a replacement shader that paints every part
// in its flat pick colour, and the one pixel under the finger is read back and snapped to the pick
// grid. Parts that share one material (one pick colour) are told apart by a second render in which
// each member wears its own pick material; their shared materials are put back afterwards. What
// the colour means is the pick handler's business (IPickHandler).

#include "Platform/Kavrin/KavrinList.h"
#include "Scripts/App/Viewer/ColorPicker.h"
#include "Scripts/App/Viewer/PickHandler.h"
#include "Scripts/App/Base/SingletonBehaviour.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/Texture.h"

#include <functional>

namespace App
{
// The replacement tag: the pick shader's subshader answers every material whose shader is tagged
// with the same RenderType (opaque surfaces); see-through ones are not drawn into the pick.
inline constexpr const char kPickReplacementTag[] = "RenderType";
// Logged when a pick is asked for without a camera or a pick handler; the tap is no hit.
inline constexpr const char kPickWithoutCameraMessage[] = "A tap cannot be picked: the model camera or the pick handler is missing.";

// The per-pick record of the shared materials taken off the members of a shared-colour entry.
struct PickState
{
    kavrin::Object header;
    kavrin::List<ZolvaEngine::Material*>* SavedMaterials;
    int32_t RestoreIndex;
};

struct PickingCamera
{
    SingletonBehaviour<PickingCamera> base;
    ZolvaEngine::Vector3 PickKey;
    ZolvaEngine::Texture2D* ReadTexture;
};

// What a pick reads of the camera controller and the selection manager. `handler` is an object
// implementing App.IPickHandler; `colors` the model registry's colour picker (may be null: no
// shared-colour split then).
struct PickRequest
{
    ZolvaEngine::Camera* camera = nullptr;
    float tapX = 0.0f;
    float tapY = 0.0f;
    bool tapIgnored = false;
    kavrin::Object* handler = nullptr;
    ColorPicker* colors = nullptr;
    // The pick material of the selectable part handle of a part key (the member's own pick
    // colour); null when the key names no selectable part (a part without a renderer).
    std::function<ZolvaEngine::Material*(kavrin::String* partKey)> pickMaterialOf;
};

// What the pick asks of the selection manager and the model registry; unset entries give null
// (no handler: a tap is no hit, with a log line; no colour picker: no shared-colour split). By
// default: the selection manager's pick-handler field, the model registry's colour picker and the
// pick material of the registry's selectable part handle.
struct PickSelectionHooks
{
    kavrin::Object* (*handler)() = nullptr;          // the selection manager's pick-handler field
    ColorPicker* (*colors)() = nullptr;               // the model registry's colour picker
    ZolvaEngine::Material* (*pickMaterialOf)(kavrin::String* partKey) = nullptr;    // see PickRequest
};
void PickingCamera_SetSelectionHooks(const PickSelectionHooks& hooks);

PickingCamera* PickingCamera_get_Instance();
void PickingCamera_Awake(PickingCamera* self);
ZolvaEngine::Vector3 PickingCamera_get_PickKey(PickingCamera* self);
// The script property PickKey: the instance's key, (0, 0, 0) without an instance (the selection
// manager reads it when a tap ends).
ZolvaEngine::Vector3 PickingCamera_get_InstancePickKey();
// One pick for the request (two pick renders, the split of a shared-colour entry between them,
// the handler's verdict on the second colour). Answers the hit flag for the camera controller.
bool PickingCamera_PickFor(PickingCamera* self, const PickRequest& request);
// The pick of the tap stored in the camera controller (its camera, tap position and tap-ignored
// flag); writes the controller's hit flag. The controller's pick hook.
void PickingCamera_Pick(PickingCamera* self);
// Pick on the instance; nothing without one (the camera controller's pick hook takes this form).
void PickingCamera_PickInstance();
// RenderPickFrameFor the camera controller's camera and tap position and the installed handler.
ZolvaEngine::Color PickingCamera_RenderPickFrame(PickingCamera* self, ZolvaEngine::Events::EventCallback* callback);
// The per-frame update: with two or more touches down the controller's hit flag is cleared.
void PickingCamera_Update(PickingCamera* self);
// One pick render of `camera` with the handler's replacement shader and the read of the pixel at
// (x, y), or at (0, 0) when that lies off the screen; `callback` (may be empty) runs right after
// the read. Needs a live ReadTexture.
ZolvaEngine::Color PickingCamera_RenderPickFrameFor(PickingCamera* self, ZolvaEngine::Camera* camera, kavrin::Object* handler, float x, float y,
                                                  const std::function<void()>& callback);
// The 1x1 rectangle that is read for a tap at (x, y) on a screen of width x height pixels.
ZolvaEngine::Rect PickingCamera_ReadRect(float x, float y, int32_t width, int32_t height);
// The per-frame rule: with two or more touches down the hit flag is cleared.
bool PickingCamera_HitAfterFrame(bool hit, int32_t touchCount);

void PickingCamera_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_PickState);
KAVRIN_DECLARE_CLASS(App_PickingCamera);
KAVRIN_DECLARE_CLASS(List_AppMaterial);
