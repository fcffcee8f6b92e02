// App.ToggleBase: the app's toggle. The state machine and the group rule; the look is the
// subclass's PlayEffect.

#include "Scripts/App/Widgets/ToggleBase.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
using namespace ZolvaEngine;

// Holds an on/off state and carries each change through one path. A click or submit reaches
// InternalToggle, which asks Set for the opposite state, and the setters call Set directly; Set
// stores the value, lets the group correct it, then runs OnToggleChanged and, if asked, the event.
// Enabling, disabling and changing group all go through SetToggleGroup, which keeps the group's
// member list in step with the toggle's group field. A toggle has to be registered before it
// reports to its group, because the group raises an error for a stranger.
KAVRIN_EXTERN(ToggleBaseNative_touchCount, "ZolvaEngine.Input::get_touchCount()", int32_t());

// Raises on a missing name instead of returning null, so the callers can hand the result straight
// to CallVirtual.
kavrin::Method* ToggleBaseSlot(const char* name, int params)
{
    kavrin::Method* method = kavrin_class_get_method_from_name(App_ToggleBase, name, params);
    if (method == nullptr)
        kavrin_raise_missing_method(name);
    return method;
}

bool ToggleBaseIsNone(const void* engineObject) { return UI::UISelectableIsNone(engineObject); }

// The class is registered as an ICanvasElement, which requires these three members; the toggle has
// nothing to rebuild, so they stay empty.
void ToggleBase_Rebuild(ToggleBase*, UI::CanvasUpdate) {}
void ToggleBase_LayoutComplete(ToggleBase*) {}
void ToggleBase_GraphicUpdateComplete(ToggleBase*) {}
Transform* ToggleBase_get_transform(ToggleBase* self) { return Component_get_transform(&self->base.base.base.base.base); }
}

int32_t ToggleBase_TouchCount() { return ToggleBaseNative_touchCount(); }

bool ToggleBase_IsActive(ToggleBase* self) { return EventSystems::UIBehaviour_IsActive_Virtual(&self->base.base); }

void ToggleBase_ctor(ToggleBase* self)
{
    self->onValueChanged = reinterpret_cast<UI::ToggleEvent*>(kavrin_object_new(ZolvaEngine_UI_Toggle_ToggleEvent));
    self->onValueChanged->base.m_ArgumentArray = nullptr;
    Events::ZolvaEventBase_Init(&self->onValueChanged->base.base);
    UI::Selectable_ctor(&self->base);
}

bool ToggleBase_get_isOn(ToggleBase* self) { return self->isOn; }
void ToggleBase_set_isOn(ToggleBase* self, bool value) { ToggleBase_Set_Virtual(self, value, true); }
void ToggleBase_SetIsOn(ToggleBase* self, bool value) { ToggleBase_Set_Virtual(self, value, true); }
// Only this toggle's event is held back. Members the group switches off in response are set with
// sendCallback true and still raise theirs.
void ToggleBase_SetIsOnSilently(ToggleBase* self, bool value) { ToggleBase_Set_Virtual(self, value, false); }
ToggleGroupOverride* ToggleBase_get_group(ToggleBase* self) { return self->group; }

void ToggleBase_set_group(ToggleBase* self, ToggleGroupOverride* value)
{
    // SetToggleGroup stores the group itself; storing it first would hide the old group from it,
    // and the toggle would stay registered there.
    ToggleBase_SetToggleGroup(self, value, true);
    ToggleBase_PlayEffect_Virtual(self, true);
}

void ToggleBase_OnEnable(ToggleBase* self)
{
    UI::Selectable_OnEnable(&self->base);
    // Passing the toggle's own group removes and adds it again, which leaves one registration. Old
    // and new group are equal, so no notification goes out and enabling a toggle that is on does
    // not switch the others off.
    ToggleBase_SetToggleGroup(self, self->group, false);
    ToggleBase_PlayEffect_Virtual(self, true);
}

void ToggleBase_OnDisable(ToggleBase* self)
{
    // With setMemberValue false the group field survives, so the next OnEnable can join the same
    // group again. SetToggleGroup would register the toggle anew if IsActive were still true, so
    // leaving depends on the behaviour already counting as inactive here.
    ToggleBase_SetToggleGroup(self, nullptr, false);
    UI::Selectable_OnDisable(&self->base);
}

// Repeats the effect from OnEnable, so a state written between the two calls is shown even when
// the subclass leaves OnToggleChanged empty.
void ToggleBase_Start(ToggleBase* self) { ToggleBase_PlayEffect_Virtual(self, true); }

void ToggleBase_OnPointerClick(ToggleBase* self, EventSystems::PointerEventData* eventData)
{
    if (eventData == nullptr)
        kavrin_raise_null_reference();
    if (eventData->m_Button != EventSystems::InputButton::Left)
        return;
    ToggleBase_InternalToggle_Virtual(self);
}

void ToggleBase_OnSubmit(ToggleBase* self, EventSystems::BaseEventData*) { ToggleBase_InternalToggle_Virtual(self); }

// These checks guard user input only; the setters go to Set directly and can change a toggle that
// is not interactable. A mouse click with no finger down counts 0 touches and passes, one finger
// passes, two are refused. OnSubmit is held to the same touch limit.
void ToggleBase_InternalToggle(ToggleBase* self)
{
    // A second finger on the screen means a pinch or a two-finger drag, not a tap on this toggle.
    if (!ToggleBase_IsActive(self) || !UI::Selectable_IsInteractable_Virtual(&self->base) || ToggleBase_TouchCount() > 1)
        return;
    ToggleBase_Set_Virtual(self, !self->isOn, true);
}

void ToggleBase_OnToggleChanged(ToggleBase*) {}

void ToggleBase_Set(ToggleBase* self, bool value, bool sendCallback)
{
    // Besides sparing listeners a repeated event, this ends the recursion when the group switches
    // off members that are already off.
    if (self->isOn == value)
        return;
    // The state has to be stored before the group is told. With A on and B being set on,
    // NotifyToggleOn sets A off, and A's own Set then asks AnyTogglesOn: it finds B and lets A go
    // off. If B were still off, A would turn itself back on.
    self->isOn = value;
    // Without a group, or while inactive, the value stands as given and no other member is
    // touched.
    if (!ToggleBaseIsNone(self->group) && ToggleBase_IsActive(self))
    {
        // Switching off the only member that is on, in a group that refuses it, turns it straight
        // back on; the event below still reports the change (with true).
        if (self->isOn || (!ToggleGroupOverride_AnyTogglesOn(self->group) && !self->group->allowSwitchOff))
        {
            self->isOn = true;
            ToggleGroupOverride_NotifyToggleOn(self->group, self);
        }
    }
    // Runs after the group has settled the state and before the event. When B replaces A, A's hook
    // and event have already run inside NotifyToggleOn, so listeners hear A go off before B comes
    // on.
    ToggleBase_OnToggleChanged_Virtual(self);
    if (sendCallback)
        Events::ZolvaEvent1_Invoke<bool>(&self->onValueChanged->base, self->isOn);
}

// Moving from G1 to G2 unregisters from G1, stores G2, registers there and, if the toggle is on,
// switches the other members of G2 off. Setting the same group again moves the toggle to the end
// of the list and notifies nobody.
void ToggleBase_SetToggleGroup(ToggleBase* self, ToggleGroupOverride* newGroup, bool setMemberValue)
{
    ToggleGroupOverride* oldGroup = self->group;
    if (!ToggleBaseIsNone(oldGroup))
        ToggleGroupOverride_UnregisterToggle(oldGroup, self);
    if (setMemberValue)
        self->group = newGroup;
    // Tests the field, not newGroup, because the two differ when setMemberValue is false.
    if (!ToggleBaseIsNone(self->group) && ToggleBase_IsActive(self))
        ToggleGroupOverride_RegisterToggle(self->group, self);
    // Comes after the registration because NotifyToggleOn raises an error for a toggle that is not
    // in the list.
    if (!ToggleBaseIsNone(newGroup) && !Object_op_Equality(reinterpret_cast<Object*>(newGroup), reinterpret_cast<Object*>(oldGroup)) &&
        self->isOn && ToggleBase_IsActive(self))
        ToggleGroupOverride_NotifyToggleOn(self->group, self);
}

void ToggleBase_Set_Virtual(ToggleBase* self, bool value, bool sendCallback)
{
    // The lookup runs once, on the first call, and the static keeps the result; the object passed
    // to CallVirtual decides which override runs.
    static kavrin::Method* method = ToggleBaseSlot("Set", 2);
    kavrin::CallVirtual<void>(method, self, value, sendCallback);
}

void ToggleBase_OnToggleChanged_Virtual(ToggleBase* self)
{
    static kavrin::Method* method = ToggleBaseSlot("OnToggleChanged", 0);
    kavrin::CallVirtual<void>(method, self);
}

void ToggleBase_PlayEffect_Virtual(ToggleBase* self, bool instant)
{
    // PlayEffect is registered as abstract and has no body here, so each concrete subclass must
    // supply one.
    static kavrin::Method* method = ToggleBaseSlot("PlayEffect", 1);
    kavrin::CallVirtual<void>(method, self, instant);
}

void ToggleBase_InternalToggle_Virtual(ToggleBase* self)
{
    static kavrin::Method* method = ToggleBaseSlot("InternalToggle", 0);
    kavrin::CallVirtual<void>(method, self);
}
}

using namespace App;

// ToggleBaseSlot finds Set, OnToggleChanged, PlayEffect and InternalToggle by these names and
// parameter counts, so renaming one here without its lookup makes the first call raise a
// missing-method error.
KAVRIN_BEGIN_CLASS(App_ToggleBase, ToggleBase, kAppScriptAssembly,
                   "public abstract class App.ToggleBase : ZolvaEngine.UI.Selectable, ZolvaEngine.EventSystems.IPointerClickHandler, "
                   "ZolvaEngine.EventSystems.ISubmitHandler, ZolvaEngine.UI.ICanvasElement")
    // The editor's tooltip for it, "Is the toggle currently on or off?", has no attribute class in
    // this player (nothing here shows tooltips).
    KAVRIN_FIELD(isOn, "[ZolvaEngine.Serialization.FormerlySerializedAs(\"m_IsActive\")] [ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(group, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(onValueChanged, "public")
    KAVRIN_METHOD(ToggleBase_ctor, "protected .ctor()")
    KAVRIN_METHOD(ToggleBase_get_isOn, "public get_isOn()")
    KAVRIN_METHOD(ToggleBase_set_isOn, "public set_isOn(value)")
    KAVRIN_METHOD(ToggleBase_SetIsOn, "public SetIsOn(value)")
    KAVRIN_METHOD(ToggleBase_SetIsOnSilently, "public SetIsOnSilently(value)")
    KAVRIN_METHOD(ToggleBase_get_group, "public get_group()")
    KAVRIN_METHOD(ToggleBase_set_group, "public set_group(value)")
    KAVRIN_METHOD(ToggleBase_Set, "protected virtual Set(value, sendCallback)")
    KAVRIN_METHOD(ToggleBase_OnToggleChanged, "protected virtual OnToggleChanged()")
    KAVRIN_ABSTRACT("protected abstract void PlayEffect(bool instant)")
    KAVRIN_METHOD(ToggleBase_InternalToggle, "protected virtual InternalToggle()")
    KAVRIN_METHOD(ToggleBase_SetToggleGroup, "private SetToggleGroup(newGroup, setMemberValue)")
    KAVRIN_METHOD(ToggleBase_OnEnable, "protected override OnEnable()")
    KAVRIN_METHOD(ToggleBase_OnDisable, "protected override OnDisable()")
    KAVRIN_METHOD(ToggleBase_Start, "protected override Start()")
    KAVRIN_METHOD(ToggleBase_OnPointerClick, "public virtual OnPointerClick(eventData)")
    KAVRIN_METHOD(ToggleBase_OnSubmit, "public virtual OnSubmit(eventData)")
    KAVRIN_METHOD(ToggleBase_Rebuild, "public virtual Rebuild(executing)")
    KAVRIN_METHOD(ToggleBase_LayoutComplete, "public virtual LayoutComplete()")
    KAVRIN_METHOD(ToggleBase_GraphicUpdateComplete, "public virtual GraphicUpdateComplete()")
    KAVRIN_METHOD(ToggleBase_get_transform, "public get_transform()")
KAVRIN_END_CLASS()
