#pragma once

// App.PartVisibility: hides, shows and fades parts of the loaded model by part key. A part's state
// lives in its engine objects only: the renderer's enabled flag, its material (the part handle's
// original or see-through copy) and the object's tag (OpaqueTag or FadedTag; other screens read
// FadedTag as "faded"). A group key reaches every drawn part below the group, a key's linked parts
// (the registry's groups holding the object) change with it, and a key whose stand-in part is
// drawn changes the stand-in instead. The one instance is reached as Instance.

#include "Platform/Kavrin/KavrinDictionary.h"
#include "Scripts/App/Base/StaticInstance.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace ZolvaEngine
{
struct Renderer;
}

namespace App
{
// The two tags a part carries. The opaque tag is the one the registry gives every drawn part, so a
// freshly set-up model reads as shown opaque.
inline constexpr const char OpaqueTag[] = "Part";
inline constexpr const char FadedTag[] = "Faded";
// FocusOn leaves an object of this name alone; its moves carry this label.
inline constexpr const char ExcludedFocusName[] = "NoFocus";
inline constexpr const char FocusMoveLabel[] = "focus";

struct PartVisibility
{
    kavrin::Object header;
    kavrin::Dictionary<kavrin::Object*, kavrin::Object*>* shownParts;    // part key to the object first shown under it
};

PartVisibility* PartVisibility_get_Instance();
void PartVisibility_ctor(PartVisibility* self);

// A key in neither layer of the part table raises KeyNotFoundException before anything changes; a
// key whose object is gone changes nothing.
void PartVisibility_Hide(PartVisibility* self, kavrin::String* key);
void PartVisibility_Show(PartVisibility* self, kavrin::String* key);
void PartVisibility_Fade(PartVisibility* self, kavrin::String* key);
// Every enabled renderer of the current model level gets its see-through look; hidden ones stay hidden.
void PartVisibility_FadeAll(PartVisibility* self);

// Frames the camera on the part (its bounds and name), the whole model (the model root's parent:
// the home view) or a group (its parts' bounds, relative to the camera) and starts the rig's move.
// The view yaw is the camera controller's rule. Without rig, orbit or controller: logged, no move.
void PartVisibility_FocusOn(PartVisibility* self, kavrin::String* key);
// Widens the rig's boundsMin/boundsMax by every drawn part below `t`, relative to the camera.
void PartVisibility_AccumulateBounds(PartVisibility* self, ZolvaEngine::Transform* t);

// The child walks: every drawn child, descending through undrawn ones but never below a drawn one.
void PartVisibility_HideChildren(PartVisibility* self, ZolvaEngine::Transform* t);
void PartVisibility_ShowChildren(PartVisibility* self, ZolvaEngine::Transform* t);
void PartVisibility_FadeChildren(PartVisibility* self, ZolvaEngine::Transform* t);

// What happens to each member of a linked group.
void PartVisibility_HideLinked(PartVisibility* self, ZolvaEngine::GameObject* member);
void PartVisibility_ShowLinked(PartVisibility* self, ZolvaEngine::GameObject* member);
void PartVisibility_FadeLinked(PartVisibility* self, ZolvaEngine::GameObject* member);
void PartVisibility_FadeRenderer(ZolvaEngine::Renderer* renderer);

// A script's visibility action on one object (0 shown, 1 faded, 2 hidden): a registered object by
// its part key, any other object (the model's parent) through its children. The sequence player's
// group hook.
void PartVisibility_ApplyState(ZolvaEngine::GameObject* object, int32_t state);

// The object recorded under `key` by Show or ShowLinked, or null.
ZolvaEngine::GameObject* PartVisibility_ShownPart(PartVisibility* self, kavrin::String* key);
int32_t PartVisibility_ShownCount(PartVisibility* self);
// The model reset of the viewer empties the record.
void PartVisibility_ClearShown(PartVisibility* self);

void PartVisibility_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_PartVisibility);
