// ZolvaEngine.EventSystems.UIBehaviour: the base of every UI component. The engine calls the hooks
// by message name; here they do nothing, so a subclass overrides only what it needs.

#include "Scripts/UI/UI.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace ZolvaEngine
{
namespace EventSystems
{
bool UIBehaviour_IsActive(UIBehaviour* self) { return Behaviour_get_isActiveAndEnabled(&self->base.base); }

// Engine-object equality: a component whose native object was destroyed equals null.
bool UIBehaviour_IsDestroyed(UIBehaviour* self) { return Object_op_Equality(reinterpret_cast<Object*>(self), nullptr); }

namespace
{
void UIBehaviour_ctor(UIBehaviour*) {}
void UIBehaviour_Hook(UIBehaviour*) {}
}
}
}

using namespace ZolvaEngine::EventSystems;

KAVRIN_BEGIN_CLASS(ZolvaEngine_EventSystems_UIBehaviour, UIBehaviour, ZolvaEngine::kUIAssembly,
                   "public abstract class ZolvaEngine.EventSystems.UIBehaviour : ZolvaEngine.MonoBehaviour")
    KAVRIN_METHOD(UIBehaviour_ctor, "protected .ctor()")
    KAVRIN_METHOD(UIBehaviour_Hook, "protected virtual Awake()")
    KAVRIN_METHOD(UIBehaviour_Hook, "protected virtual OnEnable()")
    KAVRIN_METHOD(UIBehaviour_Hook, "protected virtual Start()")
    KAVRIN_METHOD(UIBehaviour_Hook, "protected virtual OnDisable()")
    KAVRIN_METHOD(UIBehaviour_Hook, "protected virtual OnDestroy()")
    KAVRIN_METHOD(UIBehaviour_IsActive, "public virtual IsActive()")
    KAVRIN_METHOD(UIBehaviour_Hook, "protected virtual OnRectTransformDimensionsChange()")
    KAVRIN_METHOD(UIBehaviour_Hook, "protected virtual OnBeforeTransformParentChanged()")
    KAVRIN_METHOD(UIBehaviour_Hook, "protected virtual OnTransformParentChanged()")
    KAVRIN_METHOD(UIBehaviour_Hook, "protected virtual OnDidApplyAnimationProperties()")
    KAVRIN_METHOD(UIBehaviour_Hook, "protected virtual OnCanvasGroupChanged()")
    KAVRIN_METHOD(UIBehaviour_Hook, "protected virtual OnCanvasHierarchyChanged()")
    KAVRIN_METHOD(UIBehaviour_IsDestroyed, "public IsDestroyed()")
KAVRIN_END_CLASS()
