// App.PartInfoScreen: the part-information screen.

#include "Scripts/App/Screens/PartInfoScreen.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/Viewer/ModelRegistry.h"
#include "Scripts/App/Base/NameUtil.h"
#include "Scripts/App/Screens/ScreenSwitcher.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/UI/Text.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
// Fills the part screen's texts and moves the screen in and out through the screen switcher, or
// directly when no live switcher exists. ShowKey leads to Find, which gathers the title and
// description and passes them to Apply; Apply writes them and brings the screen in if needed.
// labelShown ties the calls together: Apply sets it, Refresh clears it, and Close ends with
// Refresh so that the next Apply brings the screen in again.
PartInfoHooks s_PartInfoHooks;

// Takes an untyped pointer so that texts and game objects can share it; the argument must point to
// an engine object, since the cast is unchecked.
bool PartInfoAlive(void* object) { return object != nullptr && ZolvaEngine::Object_op_Implicit(static_cast<ZolvaEngine::Object*>(object)); }

// A text that is not assigned is skipped, and a null value clears the text instead of being passed
// on.
void PartInfoSetText(ZolvaEngine::UI::Text* text, kavrin::String* value)
{
    if (PartInfoAlive(text))
        ZolvaEngine::UI::Text_Virtual_set_text(text, value != nullptr ? value : kavrin_string_new(""));
}

UiScreen* PartInfoAsScreen(PartInfoScreen* self) { return &self->base.base; }
}

void PartInfoScreen_ctor(PartInfoScreen* self) { AnimatedScreen_ctor(&self->base); }

void PartInfoScreen_ShowKey(PartInfoScreen* self, kavrin::String* key) { PartInfoScreen_Find(self, key); }

// Goes through the virtual slot, so a derived screen's ShowKey runs. Calling
// PartInfoScreen_ShowKey directly would run the base version.
void PartInfoScreen_CallShowKey(PartInfoScreen* self, kavrin::String* key)
{
    static kavrin::Method* method = kavrin_class_get_method_from_name(App_PartInfoScreen, "ShowKey", 1);
    kavrin::CallVirtual<void>(method, self, key);
}

// A null name is treated as an empty one. The empty query passed to Apply replaces any topic link
// left from the part shown before.
void PartInfoScreen_Find(PartInfoScreen* self, kavrin::String* partName)
{
    kavrin::String* name = partName != nullptr ? partName : kavrin_string_new("");
    // Read in this order: the description's log line comes before the display line.
    kavrin::String* description = ModelRegistry_LoadPartText(name);
    PartInfoScreen_Apply(self, NameUtil_DisplayNameOrName(name), description, kavrin_string_new(""));
}

void PartInfoScreen_FindWithClosure(PartInfoScreen* self, kavrin::String* key, kavrin::String*& description)
{
    // Assigned before any early return, so the caller gets a description even when there is no
    // narration control or the language is another one.
    description = ModelRegistry_LoadPartText(key != nullptr ? key : kavrin_string_new(""));
    if (!PartInfoAlive(self->narration))
        return;
    kavrin::String* language = Localizer_GetCurrentLanguage();
    if (ZolvaEngine::ScriptText(language) != kPartInfoNarrationLanguage)
        return;
    // With no hook set this is false, so in the narration language the control is hidden.
    const bool narrated = s_PartInfoHooks.hasNarration != nullptr && s_PartInfoHooks.hasNarration(key);
    ZolvaEngine::GameObject_SetActive(self->narration, narrated);
}

void PartInfoScreen_Apply(PartInfoScreen* self, kavrin::String* title, kavrin::String* description, kavrin::String* query)
{
    PartInfoSetText(self->title, title);
    PartInfoSetText(self->description, description);
    self->linkQuery = query;
    // The old flag has to be read before it is set, or the test below would take the first showing
    // for a repeated one.
    const bool wasShown = self->labelShown;
    self->labelShown = true;
    ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, ("PartInfoScreen: " + ZolvaEngine::ScriptText(title)).c_str(), nullptr);
    // A screen already in place only changes its texts.
    if (wasShown && ZolvaEngine::GameObject_get_activeInHierarchy(ZolvaEngine::Component_get_gameObject(&self->base.base.base.base.base.base)))
        return;
    ScreenSwitcher* switcher = ScreenSwitcher_get_Instance();
    if (ScreenSwitcher_IsAlive(switcher))
        ScreenSwitcher_SetScreenShown(switcher, PartInfoAsScreen(self), true);
    else
        UiScreen_CallSetShown(PartInfoAsScreen(self), true);
}

void PartInfoScreen_Refresh(PartInfoScreen* self) { self->labelShown = false; }

// The virtual call lets a derived screen do its own refresh when it is closed.
void PartInfoScreen_CallRefresh(PartInfoScreen* self)
{
    static kavrin::Method* method = kavrin_class_get_method_from_name(App_PartInfoScreen, "Refresh", 0);
    kavrin::CallVirtual<void>(method, self);
}

void PartInfoScreen_Close(PartInfoScreen* self)
{
    ScreenSwitcher* switcher = ScreenSwitcher_get_Instance();
    if (ScreenSwitcher_IsAlive(switcher))
        ScreenSwitcher_SetScreenShown(switcher, PartInfoAsScreen(self), false);
    else
        UiScreen_CallSetShown(PartInfoAsScreen(self), false);
    // Without this the flag would stay set, and an Apply made while the object is still active
    // would change the texts but not bring the screen back.
    PartInfoScreen_CallRefresh(self);
}

// Reports the flag, not the object's state: true from Apply on and false once Refresh has run,
// whatever the transition is doing.
bool PartInfoScreen_get_IsShown(PartInfoScreen* self) { return self->labelShown; }

void PartInfoScreen_SetHooks(const PartInfoHooks& hooks) { s_PartInfoHooks = hooks; }
void PartInfoScreen_ResetForTests() { s_PartInfoHooks = {}; }
}

using namespace App;

// ShowKey and Refresh are called through lookups by name and parameter count (1 and 0), so a
// rename here must be made in those lookups too.
KAVRIN_BEGIN_CLASS(App_PartInfoScreen, PartInfoScreen, kAppScriptAssembly, "public class App.PartInfoScreen : App.AnimatedScreen")
    KAVRIN_FIELD(title, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(description, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(narration, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(linkQuery, "protected")
    KAVRIN_FIELD(labelShown, "protected")
    KAVRIN_METHOD(PartInfoScreen_ctor, "public .ctor()")
    KAVRIN_METHOD(PartInfoScreen_ShowKey, "public virtual ShowKey(key)")
    KAVRIN_METHOD(PartInfoScreen_Find, "public Find(partName)")
    KAVRIN_METHOD(PartInfoScreen_FindWithClosure, "public FindWithClosure(key, out description)")
    KAVRIN_METHOD(PartInfoScreen_Apply, "public Apply(title, description, query)")
    KAVRIN_METHOD(PartInfoScreen_Refresh, "public virtual Refresh()")
    KAVRIN_METHOD(PartInfoScreen_Close, "public Close()")
    KAVRIN_METHOD(PartInfoScreen_get_IsShown, "public get_IsShown()")
KAVRIN_END_CLASS()
