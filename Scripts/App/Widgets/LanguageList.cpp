// App.LanguageList: the language rows, the non-English switch and the panel's pages.

#include "Scripts/App/Widgets/LanguageList.h"

#include "Scripts/App/Services/AnalyticsEvents.h"
#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Services/AppPrefs.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/UI/Graphic.h"
#include "Scripts/UI/Image.h"
#include "Scripts/UI/Text.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <algorithm>

namespace App
{
namespace
{
// Fills a settings panel with one toggle row per language and reacts to the user's choice. Build
// clones the row template, gives each clone a LanguageListRow as its listener's target, and sizes
// the content for the longer of the two pages. Choosing a row sets the language, logs the choice,
// updates the label and moves the non-English switch, whose own listener stores the preference.
// Open and Close show and hide the panel, and Close also resets the pages and the toggle that
// opened it.
bool LanguageListAlive(void* object) { return ZolvaEngine::Object_op_Implicit(static_cast<ZolvaEngine::Object*>(object)); }

ZolvaEngine::GameObject* LanguageListObjectOf(void* component)
{
    // A missing component raises the managed null reference error here, before the engine is asked
    // for its object.
    if (!LanguageListAlive(component))
        kavrin_raise_null_reference();
    return ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(component));
}

void LanguageListSetActive(void* component, bool on) { ZolvaEngine::GameObject_SetActive(LanguageListObjectOf(component), on); }

void LanguageListColourRow(LanguageList* self, ZolvaEngine::GameObject* row, uint32_t index)
{
    auto* image = reinterpret_cast<ZolvaEngine::UI::Graphic*>(ZolvaEngine::GameObject_GetComponentOf(row, ZolvaEngine_UI_Image));
    if (!LanguageListAlive(image))
        kavrin_raise_null_reference();
    // The colours repeat: with two colours, rows 0, 2 and 4 take the first and rows 1 and 3 the
    // second. The remainder needs a non-empty array, which Build checks before it colours a row.
    ZolvaEngine::UI::Graphic_set_color(image, self->rowColors->data()[index % kavrin_array_length(self->rowColors)]);
}

void LanguageListLog(const char* action, kavrin::String* label)
{
    AnalyticsEvents_LogEvent(kavrin_string_new(kLanguageListCategory), kavrin_string_new(action), label, -1);
}
}

void LanguageList_SetLabel(LanguageList* self, kavrin::String* text)
{
    if (!LanguageListAlive(self->currentLanguageLabel))
        kavrin_raise_null_reference();
    ZolvaEngine::UI::Text_Virtual_set_text(self->currentLanguageLabel, text);
}

void LanguageList_Build(LanguageList* self)
{
    if (self->rowColors == nullptr || kavrin_array_length(self->rowColors) == 0)
        kavrin_raise_argument("LanguageList: the panel needs at least one row colour", "rowColors");
    // Checked before the loop, so that a panel lacking its template or group fails before a row is
    // created.
    if (!LanguageListAlive(self->rowTemplate) || !LanguageListAlive(self->languageGroup))
        kavrin_raise_null_reference();
    kavrin::ArrayOf<LanguageInfo*>* languages = Localizer_GetLanguageList();
    // A null list counts as no languages; the fixed rows and the switch are still set up.
    const uint32_t languageCount = languages != nullptr ? kavrin_array_length(languages) : 0;
    kavrin::String* current = Localizer_GetCurrentLanguage();
    ZolvaEngine::Transform* groupTransform = ZolvaEngine::Component_get_transform(&self->languageGroup->base.base.base.base);
    // One method serves all the rows. The lookup goes by name and parameter count, so it must stay
    // in step with the registration of OnToggled at the end of the file.
    kavrin::Method* listener = kavrin_class_get_method_from_name(App_LanguageListRow, "OnToggled", 1);
    for (uint32_t i = 0; i < languageCount; ++i)
    {
        LanguageInfo* language = languages->data()[i];
        // Each row needs its own object: it is the delegate's target and the only way OnToggled
        // learns which language was chosen.
        auto* closure = reinterpret_cast<LanguageListRow*>(kavrin_object_new(App_LanguageListRow));
        closure->code = language->code;
        closure->name = language->displayName;
        closure->panel = self;
        auto* row = reinterpret_cast<ZolvaEngine::GameObject*>(ZolvaEngine::Object_Instantiate(&self->rowTemplate->base));
        LanguageListColourRow(self, row, i);
        ZolvaEngine::Object_set_name(&row->base, language->code);
        auto* toggle = reinterpret_cast<ToggleBase*>(ZolvaEngine::GameObject_GetComponentOf(row, App_ToggleOverride));
        if (!LanguageListAlive(toggle))
            kavrin_raise_null_reference();
        // The row joins the group before it can be switched on below, so that the current row is
        // already a member when it is selected.
        ToggleBase_set_group(toggle, self->languageGroup);
        // The toggle is required, but the label is optional: a template without an active text
        // child still gives a working row.
        auto* label = reinterpret_cast<ZolvaEngine::UI::Text*>(ZolvaEngine::GameObject_GetComponentInChildrenOf(row, ZolvaEngine_UI_Text, false));
        if (LanguageListAlive(label))
            ZolvaEngine::UI::Text_Virtual_set_text(label, language->displayName);
        if (kavrin_string_equal(language->code, current))
        {
            ToggleBase_set_isOn(toggle, true);
            LanguageList_SetLabel(self, language->displayName);
        }
        // The listener is added after the current row was switched on. In the other order, marking
        // the current language would run OnToggled, which sets the language again and logs a
        // choice the user never made.
        ZolvaEngine::Events::ZolvaEvent1_AddListener<bool>(
            &toggle->onValueChanged->base,
            reinterpret_cast<ZolvaEngine::Events::EventCallback1<bool>*>(
                kavrin_delegate_new(ZolvaEngine::Events::EventCallbackClass<bool>(), &closure->header, listener)));
        // Passing false keeps the row's local position and scale, so it takes its place relative
        // to the group instead of holding its world position.
        ZolvaEngine::Transform_SetParent(ZolvaEngine::GameObject_get_transform(row), groupTransform, false);
    }
    auto* fixedTransform = reinterpret_cast<ZolvaEngine::Transform*>(self->fixedRows);
    const int32_t fixedCount = LanguageListAlive(fixedTransform) ? ZolvaEngine::Transform_get_childCount(fixedTransform) : 0;
    for (int32_t j = 0; j < fixedCount; ++j)
        LanguageListColourRow(self, ZolvaEngine::Component_get_gameObject(&ZolvaEngine::Transform_GetChild(fixedTransform, j)->base),
                              static_cast<uint32_t>(j));
    if (LanguageListAlive(self->nonEnglishSwitch))
    {
        // Set before the listener is added, so that showing the stored preference neither writes
        // it back nor logs a change. The delegate has a null target because OnNonEnglishChanged is
        // static.
        ToggleBase_set_isOn(&self->nonEnglishSwitch->base, AppPrefs_IsNonEnglishLanguage());
        ZolvaEngine::Events::ZolvaEvent1_AddListener<bool>(
            &self->nonEnglishSwitch->base.onValueChanged->base,
            reinterpret_cast<ZolvaEngine::Events::EventCallback1<bool>*>(kavrin_delegate_new(
                ZolvaEngine::Events::EventCallbackClass<bool>(), nullptr, kavrin_class_get_method_from_name(App_LanguageList, "OnNonEnglishChanged", 1))));
    }
    // Both pages share the content area, so the longer one decides. With 12 languages, 5 fixed
    // rows and a row height of 80, the content grows by 960 while the fixed page is set to 400.
    const float rows = static_cast<float>(std::max<int64_t>(languageCount, fixedCount));
    if (LanguageListAlive(self->content))
    {
        ZolvaEngine::Vector2 size = ZolvaEngine::RectTransform_get_sizeDelta(self->content);
        // The rows' height is added to the designed height, which keeps room for other content. A
        // second Build would add it again, along with a second set of rows.
        size.y += self->rowHeight * rows;
        ZolvaEngine::RectTransform_set_sizeDelta(self->content, size);
    }
    // Axis 1 is the vertical one.
    if (LanguageListAlive(self->fixedRows))
        ZolvaEngine::RectTransform_SetSizeWithCurrentAnchors(self->fixedRows, 1, self->rowHeight * static_cast<float>(fixedCount));
}

void LanguageList_Start(LanguageList* self) { LanguageList_Build(self); }

void LanguageList_Open(LanguageList* self, ToggleOverride* opener)
{
    // Remembered so that Close can switch this toggle off again.
    self->opener = opener;
    LanguageListSetActive(self, true);
    LanguageListLog(kLanguageListOpenAction, nullptr);
}

void LanguageList_ShowLanguages(LanguageList* self, bool on)
{
    LanguageListSetActive(self->fixedRows, !on);
    LanguageListSetActive(self->languageGroup, on);
    ZolvaEngine::GameObject_SetActive(self->listPage, on);
}

// Leaves the language group as it is, unlike ShowLanguages, which switches the group together with
// the list page.
void LanguageList_ShowListPage(LanguageList* self, bool on)
{
    LanguageListSetActive(self->fixedRows, !on);
    ZolvaEngine::GameObject_SetActive(self->listPage, on);
}

void LanguageList_Close(LanguageList* self)
{
    // The opener is null until Open has run, so Close also works on a panel that was never opened
    // this way.
    if (LanguageListAlive(self->opener))
        ToggleBase_SetIsOnSilently(&self->opener->base, false);
    LanguageList_ShowLanguages(self, false);
    LanguageList_ShowListPage(self, false);
    LanguageListSetActive(self, false);
}

void LanguageList_OnNonEnglishChanged(bool on)
{
    AppPrefs_SetNonEnglishLanguage(on ? 1 : 0);
    // The state is part of the action name, giving "Non-English content on" or "Non-English
    // content off".
    const std::string action = std::string(kLanguageListContentAction) + (on ? kLanguageListContentOn : kLanguageListContentOff);
    LanguageListLog(action.c_str(), nullptr);
}

void LanguageList_OnScrolled(LanguageList*) {}

void LanguageListRow_OnToggled(LanguageListRow* self, bool on)
{
    // Changing the choice within a group also notifies the row being switched off; only the row
    // switched on may set the language.
    if (!on)
        return;
    LanguageList* panel = self->panel;
    Localizer_SetLanguage(self->code);
    LanguageListLog(kLanguageListChooseAction, self->name);
    LanguageList_SetLabel(panel, self->name);
    // Choosing "en" turns the switch off and any other code turns it on. The ordinary setter is
    // used so that a change reaches OnNonEnglishChanged, which stores the preference.
    if (LanguageListAlive(panel->nonEnglishSwitch))
        ToggleBase_set_isOn(&panel->nonEnglishSwitch->base, !kavrin_string_equal(self->code, kavrin_string_new(kLanguageListReferenceCode)));
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_LanguageList, LanguageList, kAppScriptAssembly, "public class App.LanguageList : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(content, "public")
    KAVRIN_FIELD(fixedRows, "public")
    KAVRIN_FIELD(languageGroup, "public")
    KAVRIN_FIELD(listPage, "public")
    KAVRIN_FIELD(currentLanguageLabel, "public")
    KAVRIN_FIELD(nonEnglishSwitch, "public")
    KAVRIN_FIELD(rowTemplate, "public")
    KAVRIN_FIELD(rowHeight, "public")
    KAVRIN_FIELD(rowColors, "public ZolvaEngine.Color[]")
    KAVRIN_FIELD(opener, "private")
    KAVRIN_METHOD(LanguageList_Start, "private Start()")
    KAVRIN_METHOD(LanguageList_Build, "public Build()")
    KAVRIN_METHOD(LanguageList_SetLabel, "public SetLabel(text)")
    KAVRIN_METHOD(LanguageList_Open, "public Open(opener)")
    KAVRIN_METHOD(LanguageList_ShowLanguages, "public ShowLanguages(on)")
    KAVRIN_METHOD(LanguageList_ShowListPage, "public ShowListPage(on)")
    KAVRIN_METHOD(LanguageList_Close, "public Close()")
    KAVRIN_METHOD(LanguageList_OnNonEnglishChanged, "public static OnNonEnglishChanged(on)")
    KAVRIN_METHOD(LanguageList_OnScrolled, "public OnScrolled()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_LanguageListRow, LanguageListRow, kAppScriptAssembly, "public class App.LanguageListRow")
    KAVRIN_FIELD(code, "public")
    KAVRIN_FIELD(name, "public")
    KAVRIN_FIELD(panel, "public")
    KAVRIN_METHOD(LanguageListRow_OnToggled, "public OnToggled(on)")
KAVRIN_END_CLASS()
