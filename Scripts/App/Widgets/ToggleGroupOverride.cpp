// App.ToggleGroupOverride: keeps at most one of its toggles on and, unless switching off is
// allowed, one on once any has been. Members register while enabled and active.

#include "Scripts/App/Widgets/ToggleBase.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

// Keeps a list of toggles and enforces the one-on rule by calling back into them. Toggles add and
// remove themselves; one that has just come on calls NotifyToggleOn, which sends every other
// member through SetToggleIsOn to its own Set. That Set in turn reads AnyTogglesOn and
// allowSwitchOff here to decide whether going off is permitted, so the rule is split between the
// group and its members. The calls nest, and listeners run in the middle of a walk over the list.
KAVRIN_DECLARE_CLASS(App_ToggleGroupOverride_ActiveToggleSequence);

namespace App
{
namespace
{
// The members that are on, found while the sequence is walked.
struct ToggleGroupOverrideActiveSequence
{
    kavrin::Object header;
    // A reference to the live group, not a copy of its members.
    ToggleGroupOverride* group;
};

kavrin::IEnumerator* ToggleGroupOverrideActiveSequence_GetEnumerator(ToggleGroupOverrideActiveSequence* self)
{
    ToggleGroupOverride* group = self->group;
    // The size is read again each time the walk resumes, so members added or removed between steps
    // are tolerated, where a List enumerator would raise an error.
    for (int32_t i = 0; i < group->toggles->_size; ++i)
    {
        ToggleBase* toggle = kavrin::list_detail::GetItem(group->toggles, i);
        if (toggle != nullptr && toggle->isOn)
            co_yield toggle;
    }
}

// Only allocates the sequence. No toggle is examined until the caller steps the enumerator, so the
// answer reflects the states at that moment.
ToggleGroupOverrideActiveSequence* ToggleGroupOverride_ActiveToggles(ToggleGroupOverride* self)
{
    auto* sequence =
        reinterpret_cast<ToggleGroupOverrideActiveSequence*>(kavrin_object_new(App_ToggleGroupOverride_ActiveToggleSequence));
    sequence->group = self;
    return sequence;
}

bool ToggleGroupOverride_get_allowSwitchOff(ToggleGroupOverride* self) { return self->allowSwitchOff; }
// Changes the rule for later switch-offs only; setting it to false while no member is on does not
// turn one on.
void ToggleGroupOverride_set_allowSwitchOff(ToggleGroupOverride* self, bool value) { self->allowSwitchOff = value; }

kavrin::Method* ToggleGroupOverrideSlot(const char* name, int params)
{
    kavrin::Method* method = kavrin_class_get_method_from_name(App_ToggleGroupOverride, name, params);
    if (method == nullptr)
        kavrin_raise_missing_method(name);
    return method;
}
}

void ToggleGroupOverride_ctor(ToggleGroupOverride* self)
{
    // The field is serialized, so this is the default for a new group and a saved value replaces
    // it.
    self->allowSwitchOff = false;
    // The list is not serialized: a group starts empty and fills as its toggles are enabled.
    self->toggles = reinterpret_cast<ToggleBaseList*>(kavrin_object_new(List_AppToggleBase));
}

void ToggleGroupOverride_RegisterToggle(ToggleGroupOverride* self, ToggleBase* toggle)
{
    // Keeps every toggle in the list at most once, which is why a single Remove is enough to take
    // it out.
    if (!kavrin::list_detail::Contains(self->toggles, toggle))
        kavrin::list_detail::Add(self->toggles, toggle);
}

// Does nothing for a toggle that is not a member. Removing the one that is on leaves the group
// with none on; no other member is chosen in its place.
void ToggleGroupOverride_UnregisterToggle(ToggleGroupOverride* self, ToggleBase* toggle)
{
    if (kavrin::list_detail::Contains(self->toggles, toggle))
        kavrin::list_detail::Remove(self->toggles, toggle);
}

// A null toggle is refused in the same way as one that belongs to another group.
void ToggleGroupOverride_ValidateToggleIsInGroup(ToggleGroupOverride* self, ToggleBase* toggle)
{
    if (toggle != nullptr && kavrin::list_detail::Contains(self->toggles, toggle))
        return;
    kavrin::String* message = ZolvaEngine::FormatBoxed(
        "Toggle {0} is not part of ToggleGroup {1}", {reinterpret_cast<kavrin::Object*>(toggle), &self->base.base.base.base.base.header});
    size_t length = 0;
    char* text = kavrin_string_to_utf8(message, &length);
    // The copy lets the converted buffer be freed before the raise, which does not come back to
    // this function.
    const std::string copy(text, length);
    kavrin_free(text);
    kavrin_raise_argument(copy.c_str(), nullptr);
}

// The toggle must already have isOn set, or a member told to go off would find nobody on and turn
// itself back on. With A on and B just switched on in a list of A, B, C: A goes off and raises its
// event, B is skipped, and C is already off, so its Set returns without an event.
void ToggleGroupOverride_NotifyToggleOn(ToggleGroupOverride* self, ToggleBase* toggle)
{
    // Checked first, so a stranger raises an error before any member is switched off.
    ToggleGroupOverride_ValidateToggleIsInGroup(self, toggle);
    // By index: each switch-off runs listeners, which may change the group.
    for (int32_t i = 0; i < self->toggles->_size; ++i)
        if (kavrin::list_detail::GetItem(self->toggles, i) != toggle)
            ToggleGroupOverride_SetToggleIsOn_Virtual(self, i, false);
}

void ToggleGroupOverride_SetToggleIsOn(ToggleGroupOverride* self, int32_t index, bool value)
{
    ToggleBase* toggle = kavrin::list_detail::GetItem(self->toggles, index);    // an index outside raises
    if (toggle == nullptr)
        kavrin_raise_null_reference();
    // Goes through the toggle's Set, so the group rule still applies: switching off the only
    // member that is on has no lasting effect unless allowSwitchOff is true.
    ToggleBase_Set_Virtual(toggle, value, true);
}

// NotifyToggleOn and SetAllTogglesOff both come through this slot, so one override in a subclass
// sees every switch-off the group makes.
void ToggleGroupOverride_SetToggleIsOn_Virtual(ToggleGroupOverride* self, int32_t index, bool value)
{
    static kavrin::Method* method = ToggleGroupOverrideSlot("SetToggleIsOn", 2);
    kavrin::CallVirtual<void>(method, self, index, value);
}

// Counts registered members only; a toggle that is on but disabled has left the list and does not
// hold the group.
bool ToggleGroupOverride_AnyTogglesOn(ToggleGroupOverride* self)
{
    for (int32_t i = 0; i < self->toggles->_size; ++i)
    {
        ToggleBase* toggle = kavrin::list_detail::GetItem(self->toggles, i);
        if (toggle != nullptr && toggle->isOn)
            return true;
    }
    return false;
}

void ToggleGroupOverride_SetAllTogglesOff(ToggleGroupOverride* self)
{
    const bool oldAllowSwitchOff = self->allowSwitchOff;
    // Without this, the last member to go off would find AnyTogglesOn false and turn itself back
    // on. The flag stays raised during the loop, so listeners called from it see switching off
    // allowed.
    self->allowSwitchOff = true;
    for (int32_t i = 0; i < self->toggles->_size; ++i)
        ToggleGroupOverride_SetToggleIsOn_Virtual(self, i, false);
    // Puts back the caller's setting, so a strict group may stand with none on until a member is
    // next switched on.
    self->allowSwitchOff = oldAllowSwitchOff;
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_ToggleGroupOverride_ActiveToggleSequence, ToggleGroupOverrideActiveSequence, kAppScriptAssembly,
                   "private sealed class App.ToggleGroupOverride/ActiveToggleSequence : System.Object, "
                   "System.Collections.Generic.IEnumerable`1<App.ToggleBase>, System.Collections.IEnumerable")
    KAVRIN_FIELD(group, "private")
    KAVRIN_METHOD(ToggleGroupOverrideActiveSequence_GetEnumerator, "public GetEnumerator()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_ToggleGroupOverride, ToggleGroupOverride, kAppScriptAssembly,
                   "[ZolvaEngine.AddComponentMenu(\"UI/Toggle Group Override\", 36)] public class App.ToggleGroupOverride : "
                   "ZolvaEngine.EventSystems.UIBehaviour")
    KAVRIN_FIELD(allowSwitchOff, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(toggles, "[NonSerialized] private")
    KAVRIN_METHOD(ToggleGroupOverride_ctor, "protected .ctor()")
    KAVRIN_METHOD(ToggleGroupOverride_get_allowSwitchOff, "public get_allowSwitchOff()")
    KAVRIN_METHOD(ToggleGroupOverride_set_allowSwitchOff, "public set_allowSwitchOff(value)")
    KAVRIN_METHOD(ToggleGroupOverride_SetToggleIsOn, "protected virtual SetToggleIsOn(index, value)")
    KAVRIN_METHOD(ToggleGroupOverride_ValidateToggleIsInGroup, "private ValidateToggleIsInGroup(toggle)")
    KAVRIN_METHOD(ToggleGroupOverride_NotifyToggleOn, "public NotifyToggleOn(toggle)")
    KAVRIN_METHOD(ToggleGroupOverride_UnregisterToggle, "public UnregisterToggle(toggle)")
    KAVRIN_METHOD(ToggleGroupOverride_RegisterToggle, "public RegisterToggle(toggle)")
    KAVRIN_METHOD(ToggleGroupOverride_AnyTogglesOn, "public AnyTogglesOn()")
    KAVRIN_METHOD(ToggleGroupOverride_ActiveToggles, "public ActiveToggles()")
    KAVRIN_METHOD(ToggleGroupOverride_SetAllTogglesOff, "public SetAllTogglesOff()")
KAVRIN_END_CLASS()

KAVRIN_LIST_INSTANCE(List_AppToggleBase, App::ToggleBase*, "App.ToggleBase", kAppScriptAssembly)
