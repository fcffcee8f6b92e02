#pragma once

// App.ModelController: the viewer's view controller, the one panel group the scene holds. It
// finds its views (the FadePanel components below it) by name and moves between them: a
// transition builds one clip from the shown panels of the view it moves to or from and plays it on
// the controller's Animation (when it has one). A linked view follows the view it is linked to.

#include "Scripts/App/Panels/PanelGroup.h"
#include "Scripts/App/Base/SingletonBehaviour.h"

#include "Platform/Kavrin/KavrinDictionary.h"
#include "Scripts/Engine/CoreModule/Events.h"

namespace ZolvaEngine
{
struct AnimationClip;
}

namespace App
{
struct ModelController
{
    PanelGroup base;
    // A view to the view that follows it.
    kavrin::Dictionary<kavrin::Object*, kavrin::Object*>* links;
    // Named interface objects panels look up (GetEntryAs); made on first registration.
    kavrin::Dictionary<kavrin::String*, kavrin::Object*>* entries;
    // Raised once a transition has finished (the frame its animation is no longer playing); a
    // transition started since the last raise is pending.
    ZolvaEngine::Events::ZolvaEvent* swapFinished;
    bool transitionPending;
};

inline constexpr const char kModelControllerMissingLine[] = "ModelController: there is no view controller in the scene";
inline constexpr const char kModelControllerNoViewLine[] = "ModelController: there is no view to select";
// The transition clip's name on the controller's Animation.
inline constexpr const char kModelControllerClipName[] = "ViewTransition";

void ModelController_ctor(ModelController* self);
ModelController* ModelController_get_Instance();
bool ModelController_IsAlive(ModelController* controller);
void ModelController_Awake(ModelController* self);
// Prepares the view (its Prepare(true)) and, unless that destroyed it, runs the transition towards
// it (on) or away from it (off); then the same for the view linked to it. A missing view is logged.
void ModelController_SelectPart(ModelController* self, FadePanel* part, bool on);
// `b` follows `a` from now on; a null `b` ends `a`'s link.
void ModelController_Link(ModelController* self, FadePanel* a, FadePanel* b);
FadePanel* ModelController_GetLink(ModelController* self, FadePanel* a);
// The view of that name below the controller, or null.
FadePanel* ModelController_FindView(ModelController* self, kavrin::String* name);
// From one named view to another: the first away, the second towards; logged when neither exists.
void ModelController_Swap(ModelController* self, kavrin::String* from, kavrin::String* to);
// Towards (on) or away from (off) the named view; logged when it is not found.
void ModelController_SelectByName(ModelController* self, kavrin::String* name, bool on);
// The transition's clip: a panel group's shown panels add their curves (reversed when moving
// away). Played on the controller's Animation when it has one.
ZolvaEngine::AnimationClip* ModelController_Transition(ModelController* self, FadePanel* view, bool on);

// The entry registered under `key` as a `type` (UiRegistry_GetEntryAs: a missing key raises
// KeyNotFoundException, another class InvalidCastException); SetEntry registers or replaces it.
kavrin::Object* ModelController_GetEntryAs(ModelController* self, kavrin::String* key, kavrin::Class* type);
void ModelController_SetEntry(ModelController* self, kavrin::String* key, kavrin::Object* entry);
// Whether the controller's Animation plays a transition (false without one).
bool ModelController_get_IsPlaying(ModelController* self);
// The swap-finished event, made on first use.
ZolvaEngine::Events::ZolvaEvent* ModelController_get_swapFinished(ModelController* self);
// Every frame: a pending transition whose animation has stopped raises swapFinished.
void ModelController_LateUpdate(ModelController* self);

void ModelController_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_ModelController);
