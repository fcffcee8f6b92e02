// ZolvaEngine.UI.ToggleGroup: links toggles so that at most one of them is on and, unless it
// allows switching off, exactly one once any has been on. Toggles register themselves while active.

#include "Scripts/UI/Selectable.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_ToggleGroup_ActiveToggleSequence);

namespace ZolvaEngine
{
namespace UI
{
namespace
{
// The toggles of a group that are on, found as the sequence is walked.
struct ToggleGroupActiveToggleSequence
{
    kavrin::Object header;
    ToggleGroup* group;
};

void ToggleGroup_ctor(ToggleGroup* self)
{
    self->m_AllowSwitchOff = false;
    self->m_Toggles = reinterpret_cast<ToggleList*>(kavrin_object_new(List_UIToggle));
}

bool ToggleGroup_get_allowSwitchOff(ToggleGroup* self) { return self->m_AllowSwitchOff; }
void ToggleGroup_set_allowSwitchOff(ToggleGroup* self, bool value) { self->m_AllowSwitchOff = value; }

void ToggleGroup_ValidateToggleIsInGroup(ToggleGroup* self, Toggle* toggle)
{
    if (UISelectableIsNone(toggle) || !kavrin::list_detail::Contains(self->m_Toggles, toggle))
    {
        kavrin::String* message = FormatBoxed("Toggle {0} is not part of ToggleGroup {1}",
                                              {reinterpret_cast<kavrin::Object*>(toggle), &self->base.base.base.base.base.header});
        size_t length = 0;
        char* text = kavrin_string_to_utf8(message, &length);
        const std::string copy(text, length);
        kavrin_free(text);
        kavrin_raise_argument(copy.c_str(), nullptr);
    }
}

kavrin::IEnumerator* ToggleGroupActiveToggleSequence_GetEnumerator(ToggleGroupActiveToggleSequence* self)
{
    ToggleGroup* group = self->group;
    for (int32_t i = 0; i < group->m_Toggles->_size; ++i)
    {
        Toggle* toggle = kavrin::list_detail::GetItem(group->m_Toggles, i);
        if (Toggle_get_isOn(toggle))
            co_yield toggle;
    }
}

ToggleGroupActiveToggleSequence* ToggleGroup_ActiveToggles(ToggleGroup* self)
{
    auto* sequence =
        reinterpret_cast<ToggleGroupActiveToggleSequence*>(kavrin_object_new(ZolvaEngine_UI_ToggleGroup_ActiveToggleSequence));
    sequence->group = self;
    return sequence;
}
}

void ToggleGroup_RegisterToggle(ToggleGroup* self, Toggle* toggle)
{
    if (!kavrin::list_detail::Contains(self->m_Toggles, toggle))
        kavrin::list_detail::Add(self->m_Toggles, toggle);
}

void ToggleGroup_UnregisterToggle(ToggleGroup* self, Toggle* toggle)
{
    if (kavrin::list_detail::Contains(self->m_Toggles, toggle))
        kavrin::list_detail::Remove(self->m_Toggles, toggle);
}

void ToggleGroup_NotifyToggleOn(ToggleGroup* self, Toggle* toggle)
{
    ToggleGroup_ValidateToggleIsInGroup(self, toggle);
    // By index: each switch-off runs listeners, which may change the group.
    for (int32_t i = 0; i < self->m_Toggles->_size; ++i)
    {
        Toggle* other = kavrin::list_detail::GetItem(self->m_Toggles, i);
        if (other == toggle)
            continue;
        Toggle_set_isOn(other, false);
    }
}

bool ToggleGroup_AnyTogglesOn(ToggleGroup* self)
{
    for (int32_t i = 0; i < self->m_Toggles->_size; ++i)
    {
        Toggle* toggle = kavrin::list_detail::GetItem(self->m_Toggles, i);
        if (Toggle_get_isOn(toggle))
            return !UISelectableIsNone(toggle);  // a destroyed toggle reads as none
    }
    return false;
}

void ToggleGroup_SetAllTogglesOff(ToggleGroup* self)
{
    const bool oldAllowSwitchOff = self->m_AllowSwitchOff;
    self->m_AllowSwitchOff = true;
    for (int32_t i = 0; i < self->m_Toggles->_size; ++i)
        Toggle_set_isOn(kavrin::list_detail::GetItem(self->m_Toggles, i), false);
    self->m_AllowSwitchOff = oldAllowSwitchOff;
}
}
}

using namespace ZolvaEngine::UI;

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_ToggleGroup_ActiveToggleSequence, ToggleGroupActiveToggleSequence, ZolvaEngine::kUIAssembly,
                   "private sealed class ZolvaEngine.UI.ToggleGroup/ActiveToggleSequence : System.Object, "
                   "System.Collections.Generic.IEnumerable`1<ZolvaEngine.UI.Toggle>, System.Collections.IEnumerable")
    KAVRIN_FIELD(group, "private")
    KAVRIN_METHOD(ToggleGroupActiveToggleSequence_GetEnumerator, "public GetEnumerator()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_ToggleGroup, ToggleGroup, ZolvaEngine::kUIAssembly,
                   "[ZolvaEngine.AddComponentMenu(\"UI/Toggle Group\", 32)] public class ZolvaEngine.UI.ToggleGroup : ZolvaEngine.EventSystems.UIBehaviour")
    KAVRIN_FIELD(m_AllowSwitchOff, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_Toggles, "[NonSerialized] private")
    KAVRIN_METHOD(ToggleGroup_ctor, "protected .ctor()")
    KAVRIN_METHOD(ToggleGroup_get_allowSwitchOff, "public get_allowSwitchOff()")
    KAVRIN_METHOD(ToggleGroup_set_allowSwitchOff, "public set_allowSwitchOff(value)")
    KAVRIN_METHOD(ToggleGroup_ValidateToggleIsInGroup, "private ValidateToggleIsInGroup(toggle)")
    KAVRIN_METHOD(ToggleGroup_NotifyToggleOn, "public NotifyToggleOn(toggle)")
    KAVRIN_METHOD(ToggleGroup_UnregisterToggle, "public UnregisterToggle(toggle)")
    KAVRIN_METHOD(ToggleGroup_RegisterToggle, "public RegisterToggle(toggle)")
    KAVRIN_METHOD(ToggleGroup_AnyTogglesOn, "public AnyTogglesOn()")
    KAVRIN_METHOD(ToggleGroup_ActiveToggles, "public ActiveToggles()")
    KAVRIN_METHOD(ToggleGroup_SetAllTogglesOff, "public SetAllTogglesOff()")
KAVRIN_END_CLASS()

KAVRIN_LIST_INSTANCE(List_UIToggle, ZolvaEngine::UI::Toggle*, "ZolvaEngine.UI.Toggle", ZolvaEngine::kUIAssembly)
