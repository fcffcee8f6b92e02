// ZolvaEngine.UI.Toggle: a selectable on/off control. A click or a submit flips it, its graphic
// fades in when on and out when off, and every change is reported through its event; a toggle
// group keeps at most one member on.

#include "Scripts/UI/Selectable.h"

#include "Platform/Kavrin/KavrinRegister.h"

KAVRIN_DECLARE_CLASS(ZolvaEngine_CanvasRenderer);

namespace ZolvaEngine
{
namespace UI
{
namespace
{
bool ToggleIsNone(const void* engineObject) { return UISelectableIsNone(engineObject); }

bool ToggleIsActive(Toggle* self) { return EventSystems::UIBehaviour_IsActive_Virtual(&self->base.base); }

void ToggleEvent_ctor(ToggleEvent* self)
{
    self->base.m_ArgumentArray = nullptr;
    Events::ZolvaEventBase_Init(&self->base.base);
}

void Toggle_ctor(Toggle* self)
{
    self->toggleTransition = ToggleTransition::Fade;
    self->graphic = nullptr;
    self->m_Group = nullptr;
    self->onValueChanged = reinterpret_cast<ToggleEvent*>(kavrin_object_new(ZolvaEngine_UI_Toggle_ToggleEvent));
    ToggleEvent_ctor(self->onValueChanged);
    self->m_IsOn = false;
    Selectable_ctor(&self->base);
}

void Toggle_PlayEffect(Toggle* self, bool instant)
{
    if (ToggleIsNone(self->graphic))
        return;
    Graphic_Virtual_CrossFadeAlpha(self->graphic, self->m_IsOn ? 1.0f : 0.0f, instant ? 0.0f : 0.1f, true);
}

ToggleGroup* Toggle_get_group(Toggle* self) { return self->m_Group; }

void Toggle_SetOne(Toggle* self, bool value) { Toggle_Set(self, value, true); }

void Toggle_InternalToggle(Toggle* self)
{
    if (!ToggleIsActive(self) || !Selectable_IsInteractable_Virtual(&self->base))
        return;
    Toggle_set_isOn(self, !Toggle_get_isOn(self));
}

void Toggle_OnPointerClick(Toggle* self, EventSystems::PointerEventData* eventData)
{
    if (eventData == nullptr)
        kavrin_raise_null_reference();
    if (eventData->m_Button != EventSystems::InputButton::Left)
        return;
    Toggle_InternalToggle(self);
}

void Toggle_OnSubmit(Toggle* self, EventSystems::BaseEventData*) { Toggle_InternalToggle(self); }

void Toggle_Rebuild(Toggle*, CanvasUpdate) {}
void Toggle_LayoutComplete(Toggle*) {}
void Toggle_GraphicUpdateComplete(Toggle*) {}
Transform* Toggle_get_transform(Toggle* self) { return Component_get_transform(&self->base.base.base.base.base); }

void Toggle_OnEnable(Toggle* self)
{
    Selectable_OnEnable(&self->base);
    Toggle_SetToggleGroup(self, self->m_Group, false);
    Toggle_PlayEffect(self, true);
}

void Toggle_OnDisable(Toggle* self)
{
    Toggle_SetToggleGroup(self, nullptr, false);
    Selectable_OnDisable(&self->base);
}

void Toggle_Start(Toggle* self) { Toggle_PlayEffect(self, true); }

void Toggle_OnDidApplyAnimationProperties(Toggle* self)
{
    // An animation wrote the serialized fields; the drawn mark tells the state it meant.
    if (!ToggleIsNone(self->graphic))
    {
        static kavrin::Method* colourOf = kavrin_class_get_method_from_name(ZolvaEngine_CanvasRenderer, "GetColor", 0);
        auto* renderer = reinterpret_cast<kavrin::Object*>(Graphic_get_canvasRenderer(self->graphic));
        if (renderer == nullptr)
            kavrin_raise_null_reference();
        const bool drawn = !Mathf_Approximately(kavrin::CallVirtual<Color>(colourOf, renderer).a, 0.0f);
        if (self->m_IsOn != drawn)
        {
            self->m_IsOn = drawn;
            Toggle_Set(self, !drawn, true);
        }
    }
    Selectable_OnDidApplyAnimationProperties(&self->base);
}
}

bool Toggle_get_isOn(Toggle* self) { return self->m_IsOn; }
void Toggle_set_isOn(Toggle* self, bool value) { Toggle_Set(self, value, true); }

void Toggle_Set(Toggle* self, bool value, bool sendCallback)
{
    if (self->m_IsOn == value)
        return;
    self->m_IsOn = value;
    if (!ToggleIsNone(self->m_Group) && ToggleIsActive(self))
    {
        // Kept as designed: switching off the only toggle that is on in a group without switch-off
        // turns it straight back on, and the event below still reports it (with true). It is set on
        // before the others are switched off, so their switch-off sees one toggle on.
        if (self->m_IsOn || (!ToggleGroup_AnyTogglesOn(self->m_Group) && !self->m_Group->m_AllowSwitchOff))
        {
            self->m_IsOn = true;
            ToggleGroup_NotifyToggleOn(self->m_Group, self);
        }
    }
    Toggle_PlayEffect(self, self->toggleTransition == ToggleTransition::None);
    if (sendCallback)
    {
        UISelectableAddMarker("Toggle.value", reinterpret_cast<Object*>(self));
        Events::ZolvaEvent1_Invoke<bool>(&self->onValueChanged->base, self->m_IsOn);
    }
}

void Toggle_SetToggleGroup(Toggle* self, ToggleGroup* newGroup, bool setMemberValue)
{
    ToggleGroup* oldGroup = self->m_Group;
    if (!ToggleIsNone(self->m_Group))
        ToggleGroup_UnregisterToggle(self->m_Group, self);
    if (setMemberValue)
        self->m_Group = newGroup;
    if (!ToggleIsNone(newGroup) && ToggleIsActive(self))
        ToggleGroup_RegisterToggle(newGroup, self);
    if (!ToggleIsNone(newGroup) && !Object_op_Equality(reinterpret_cast<Object*>(newGroup), reinterpret_cast<Object*>(oldGroup)) &&
        Toggle_get_isOn(self) && ToggleIsActive(self))
        ToggleGroup_NotifyToggleOn(newGroup, self);
}

void Toggle_set_group(Toggle* self, ToggleGroup* value)
{
    Toggle_SetToggleGroup(self, value, true);
    Toggle_PlayEffect(self, true);
}
}
}

using namespace ZolvaEngine::UI;

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_Toggle_ToggleTransition, ToggleTransition, ZolvaEngine::kUIAssembly,
                   "public enum ZolvaEngine.UI.Toggle/ToggleTransition : int")
    KAVRIN_ENUM_VALUE(None, 0)
    KAVRIN_ENUM_VALUE(Fade, 1)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_Toggle_ToggleEvent, ToggleEvent, ZolvaEngine::kUIAssembly,
                   "[System.Serializable] public class ZolvaEngine.UI.Toggle/ToggleEvent : ZolvaEngine.Events.ZolvaEvent`1<bool>")
    KAVRIN_METHOD(ToggleEvent_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_Toggle, Toggle, ZolvaEngine::kUIAssembly,
                   "[ZolvaEngine.AddComponentMenu(\"UI/Toggle\", 31)] public class ZolvaEngine.UI.Toggle : ZolvaEngine.UI.Selectable, "
                   "ZolvaEngine.EventSystems.IPointerClickHandler, ZolvaEngine.EventSystems.ISubmitHandler, ZolvaEngine.UI.ICanvasElement")
    KAVRIN_FIELD(toggleTransition, "public")
    KAVRIN_FIELD(graphic, "public")
    KAVRIN_FIELD(m_Group, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(onValueChanged, "public")
    KAVRIN_FIELD(m_IsOn, "[ZolvaEngine.Serialization.FormerlySerializedAs(\"m_IsActive\")] [ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(Toggle_ctor, "protected .ctor()")
    KAVRIN_METHOD(Toggle_get_group, "public get_group()")
    KAVRIN_METHOD(Toggle_set_group, "public set_group(value)")
    KAVRIN_METHOD(Toggle_Rebuild, "public virtual Rebuild(executing)")
    KAVRIN_METHOD(Toggle_LayoutComplete, "public virtual LayoutComplete()")
    KAVRIN_METHOD(Toggle_GraphicUpdateComplete, "public virtual GraphicUpdateComplete()")
    KAVRIN_METHOD(Toggle_OnDisable, "protected override OnDisable()")
    KAVRIN_METHOD(Toggle_OnDidApplyAnimationProperties, "protected override OnDidApplyAnimationProperties()")
    KAVRIN_METHOD(Toggle_SetToggleGroup, "private SetToggleGroup(newGroup, setMemberValue)")
    KAVRIN_METHOD(Toggle_get_isOn, "public get_isOn()")
    KAVRIN_METHOD(Toggle_set_isOn, "public set_isOn(value)")
    KAVRIN_METHOD(Toggle_SetOne, "private Set(value)")
    KAVRIN_METHOD(Toggle_Set, "private Set(value, sendCallback)")
    KAVRIN_METHOD(Toggle_PlayEffect, "private PlayEffect(instant)")
    KAVRIN_METHOD(Toggle_Start, "protected override Start()")
    KAVRIN_METHOD(Toggle_InternalToggle, "private InternalToggle()")
    KAVRIN_METHOD(Toggle_OnPointerClick, "public virtual OnPointerClick(eventData)")
    KAVRIN_METHOD(Toggle_OnSubmit, "public virtual OnSubmit(eventData)")
    KAVRIN_METHOD(Toggle_OnEnable, "protected override OnEnable()")
    KAVRIN_METHOD(Toggle_get_transform, "public get_transform()")
KAVRIN_END_CLASS()
