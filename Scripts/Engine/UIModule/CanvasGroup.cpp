// ZolvaEngine.CanvasGroup: alpha, interactivity and raycast blocking for a UI subtree.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/UIModule/UIModule.h"

// Exposes a native group's opacity and input settings to scripts, and lets the group act as a
// raycast filter. The filter's answer is the current native raycast-blocking flag, so changing
// that property affects the next query without any script-side state to update.
KAVRIN_DECLARE_CLASS(ZolvaEngine_CanvasGroup);

namespace ZolvaEngine
{
// No fields beyond Behaviour, since each property is read from or written to the native object.
struct CanvasGroup { Behaviour base; };

namespace
{
// Getters and setters go straight to the native, with no range check or clamping of alpha on this
// side.
KAVRIN_EXTERN(CanvasGroup_get_alpha, "ZolvaEngine.CanvasGroup::get_alpha()", float(CanvasGroup*));
KAVRIN_EXTERN(CanvasGroup_set_alpha, "ZolvaEngine.CanvasGroup::set_alpha(System.Single)", void(CanvasGroup*, float));
KAVRIN_EXTERN(CanvasGroup_get_interactable, "ZolvaEngine.CanvasGroup::get_interactable()", bool(CanvasGroup*));
KAVRIN_EXTERN(CanvasGroup_set_interactable, "ZolvaEngine.CanvasGroup::set_interactable(System.Boolean)", void(CanvasGroup*, bool));
KAVRIN_EXTERN(CanvasGroup_get_blocksRaycasts, "ZolvaEngine.CanvasGroup::get_blocksRaycasts()", bool(CanvasGroup*));
KAVRIN_EXTERN(CanvasGroup_set_blocksRaycasts, "ZolvaEngine.CanvasGroup::set_blocksRaycasts(System.Boolean)", void(CanvasGroup*, bool));
// Bound as a getter alone; this class registers no matching setter.
KAVRIN_EXTERN(CanvasGroup_get_ignoreParentGroups, "ZolvaEngine.CanvasGroup::get_ignoreParentGroups()", bool(CanvasGroup*));

// A group answers for its whole area: the point and camera do not matter.
bool CanvasGroup_IsRaycastLocationValid(CanvasGroup* self, Vector2, Camera*) { return CanvasGroup_get_blocksRaycasts(self); }
}
}

using namespace ZolvaEngine;

// The class string names the raycast filter interface, and IsRaycastLocationValid is registered as
// virtual to implement it. The two have to stay together.
KAVRIN_BEGIN_CLASS(ZolvaEngine_CanvasGroup, CanvasGroup, kUIModuleAssembly,
                   "public sealed class ZolvaEngine.CanvasGroup : ZolvaEngine.Behaviour, ZolvaEngine.UI.ICanvasRaycastFilter")
    KAVRIN_METHOD(CanvasGroup_get_alpha, "public get_alpha()")
    KAVRIN_METHOD(CanvasGroup_set_alpha, "public set_alpha(value)")
    KAVRIN_METHOD(CanvasGroup_get_interactable, "public get_interactable()")
    KAVRIN_METHOD(CanvasGroup_set_interactable, "public set_interactable(value)")
    KAVRIN_METHOD(CanvasGroup_get_blocksRaycasts, "public get_blocksRaycasts()")
    KAVRIN_METHOD(CanvasGroup_set_blocksRaycasts, "public set_blocksRaycasts(value)")
    KAVRIN_METHOD(CanvasGroup_get_ignoreParentGroups, "public get_ignoreParentGroups()")
    KAVRIN_METHOD(CanvasGroup_IsRaycastLocationValid, "public virtual IsRaycastLocationValid(sp, eventCamera)")
KAVRIN_END_CLASS()
