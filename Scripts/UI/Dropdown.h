#pragma once

// The widget library's drop-down control.
//
// The drop-down shows the chosen option of a list; opening it copies its hidden template into a
// list of toggles guarded by a full-canvas blocker, fades the list in on the unscaled clock and
// fades it out and destroys it after a short real-time delay when it closes.

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/UI/Image.h"
#include "Scripts/UI/Selectable.h"
#include "Scripts/UI/Text.h"
#include "Scripts/UI/UI.h"

#include <type_traits>

namespace ZolvaEngine
{
namespace UI
{
// One option: a text and a sprite, either may be empty.
struct OptionData
{
    kavrin::Object header;
    kavrin::String* m_Text;
    Sprite* m_Image;
};

using OptionDataItems = kavrin::List<OptionData*>;
using OptionTextList = kavrin::List<kavrin::String*>;
using OptionSpriteList = kavrin::List<Sprite*>;

struct OptionDataList
{
    kavrin::Object header;
    OptionDataItems* m_Options;
};

struct DropdownEvent
{
    Events::ZolvaEvent1<int32_t> base;
};

// The item component of the template and of every item of an open list.
struct DropdownItem
{
    MonoBehaviour base;
    Text* m_Text;
    Image* m_Image;
    RectTransform* m_RectTransform;
    Toggle* m_Toggle;
};

using DropdownItemList = kavrin::List<DropdownItem*>;

struct Dropdown
{
    Selectable base;
    RectTransform* m_Template;
    Text* m_CaptionText;
    Image* m_CaptionImage;
    Text* m_ItemText;
    Image* m_ItemImage;
    int32_t m_Value;
    OptionDataList* m_Options;
    DropdownEvent* m_OnValueChanged;
    GameObject* m_Dropdown;
    GameObject* m_Blocker;
    DropdownItemList* m_Items;
    CoroutineTween::FloatTweenRunner* m_AlphaTweenRunner;
    bool validTemplate;
};

OptionData* OptionData_New(kavrin::String* text, Sprite* image);

int32_t Dropdown_get_value(Dropdown* self);
void Dropdown_set_value(Dropdown* self, int32_t value);
OptionDataItems* Dropdown_get_options(Dropdown* self);
void Dropdown_set_options(Dropdown* self, OptionDataItems* value);
void Dropdown_set_template(Dropdown* self, RectTransform* value);
void Dropdown_set_captionText(Dropdown* self, Text* value);
void Dropdown_set_captionImage(Dropdown* self, Image* value);
void Dropdown_set_itemText(Dropdown* self, Text* value);
void Dropdown_set_itemImage(Dropdown* self, Image* value);
void Dropdown_AddOptions(Dropdown* self, OptionDataItems* options);
void Dropdown_AddOptions(Dropdown* self, OptionTextList* options);
void Dropdown_AddOptions(Dropdown* self, OptionSpriteList* options);
void Dropdown_ClearOptions(Dropdown* self);
void Dropdown_RefreshShownValue(Dropdown* self);
void Dropdown_Show(Dropdown* self);
void Dropdown_Hide(Dropdown* self);
// Makes the shared no-option record anew (tests start from an untouched one).
void Dropdown_ResetStaticsForTests();
// The first texts of the options the default drop-down is built with, and the names the open list
// and its parts are given.
extern const char* const kDropdownDefaultOptions[3];
extern const char kDropdownListName[];
extern const char kDropdownBlockerName[];
extern const char kDropdownItemPrefix[];
extern const char kDropdownItemSeparator[];

// Calls of script members by name, shared by the two control files: instance members through the
// virtual slots, static ones through their typed entry.
inline kavrin::Method* ControlsMember(kavrin::Class* klass, const char* name, int params)
{
    kavrin::Method* method = kavrin_class_get_method_from_name(klass, name, params);
    if (method == nullptr)
        kavrin_raise_missing_method(name);
    return method;
}

template <class R, class Self, class... A>
R ControlsCall(kavrin::Class* klass, const char* name, Self* self, A... args)
{
    if (self == nullptr)
        kavrin_raise_null_reference();
    return kavrin::CallVirtual<R>(ControlsMember(klass, name, static_cast<int>(sizeof...(A))), self, args...);
}

template <class R, class... A>
R ControlsCallStatic(kavrin::Method* method, A... args)
{
    kavrin::CallFn call = kavrin_method_get_call(method);
    if (call == nullptr)
        kavrin_raise_missing_method(kavrin_method_get_name(method));
    void* slots[sizeof...(A) + 1] = {kavrin::detail::ArgumentSlot(args)..., nullptr};
    const kavrin::ScriptFrame frame(method, false);
    if constexpr (std::is_void_v<R>)
        call(nullptr, slots, nullptr);
    else
    {
        R result{};
        call(nullptr, slots, &result);
        return result;
    }
}

inline bool ControlsIsAlive(const void* engineObject) { return !UISelectableIsNone(engineObject); }
}
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Dropdown);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Dropdown_OptionData);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Dropdown_OptionDataList);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Dropdown_DropdownEvent);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Dropdown_DropdownItem);
KAVRIN_DECLARE_CLASS(List_UIOptionData);
KAVRIN_DECLARE_CLASS(List_UIDropdownItem);
KAVRIN_DECLARE_CLASS(List_UISprite);
