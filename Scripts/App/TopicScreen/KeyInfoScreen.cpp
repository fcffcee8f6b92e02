// App.KeyInfoScreen: the colour-key mode's information screen.

#include "Scripts/App/TopicScreen/KeyInfoScreen.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Viewer/PickRegistry.h"
#include "Scripts/App/Screens/ScreenSwitcher.h"
#include "Scripts/App/Screens/SideMenu.h"
#include "Scripts/App/TopicScreen/TopicScreen.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
// Shows either a colour-key entry or a plain part on one information screen, and empties the key
// registry on a refresh that finds nothing keeping it in use. ShowPart stores a name and calls
// ShowKey with an empty key, which leads to the search by name; a key with text leads through the
// registry instead. The hooks stand in for the two open-state questions that Refresh asks.
KeyInfoHooks s_KeyInfoHooks;
}

void KeyInfoScreen_ctor(KeyInfoScreen* self) { PartInfoScreen_ctor(&self->base); }

bool KeyInfoScreen_IsShown()
{
    ScreenSwitcher* switcher = ScreenSwitcher_get_Instance();
    if (!ScreenSwitcher_IsAlive(switcher))
        return false;
    // A scene without the key screen has none shown (no missing-key error from a question).
    UiScreen* screen = ScreenSwitcher_Find(switcher, kavrin_string_new(kKeyInfoScreenKey));
    // The cast below is valid only for this class, so a screen of another class under the same key
    // counts as not shown.
    if (screen == nullptr || kavrin_object_isinst(&screen->base.base.base.base.base.header, App_KeyInfoScreen) == nullptr)
        return false;
    return PartInfoScreen_get_IsShown(&reinterpret_cast<KeyInfoScreen*>(screen)->base);
}

void KeyInfoScreen_ShowPart(KeyInfoScreen* self, kavrin::String* name)
{
    // The name has to be stored before the call, because ShowKey reads PartName when the key is
    // empty.
    self->PartName = name;
    PartInfoScreen_CallShowKey(&self->base, kavrin_string_new(""));
}

kavrin::String* KeyInfoScreen_LinkQuery(kavrin::String* key)
{
    // Underscores in the key become plus signs: upper_left gives topic?key=upper+left.
    return kavrin_string_new((kKeyInfoLinkPrefix + ZolvaEngine::ReplacedText(ZolvaEngine::ScriptText(key), kKeyInfoLinkFrom, kKeyInfoLinkTo)).c_str());
}

void KeyInfoScreen_ShowKey(KeyInfoScreen* self, kavrin::String* key)
{
    if (key == nullptr || kavrin_string_length(key) == 0)
    {
        PartInfoScreen_Find(&self->base, self->PartName);
        return;
    }
    kavrin::String* description = nullptr;
    // The search comes before the registry check, so it runs even when the method then logs the
    // error and returns with nothing applied.
    PartInfoScreen_FindWithClosure(&self->base, key, description);
    PickRegistry* registry = PickRegistry_get_Instance();
    if (registry == nullptr)
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, kKeyInfoNoRegistryLine, nullptr);
        return;
    }
    // A key the registry does not hold raises KeyNotFoundException here.
    kavrin::Object* entry = PickRegistry_GetEntry(registry, key);
    PartInfoScreen_Apply(&self->base, IColorKeyEntry_GetTitle(entry), description, KeyInfoScreen_LinkQuery(key));
}

void KeyInfoScreen_Refresh(KeyInfoScreen* self)
{
    // The base refreshes while the registry still holds its entries; clearing them is the last
    // step.
    PartInfoScreen_Refresh(&self->base);
    PickRegistry* registry = PickRegistry_get_Instance();
    if (registry == nullptr)
        return;
    // Unset, the panel-open flag is the topic screen's (none: closed).
    TopicScreen* topic = TopicScreen_get_Instance();
    // The tests run from left to right, so get_PanelOpen is reached only with a live topic screen,
    // and a set hook skips that screen altogether.
    const bool panelOpen = s_KeyInfoHooks.panelOpen != nullptr
                               ? s_KeyInfoHooks.panelOpen()
                               : topic != nullptr && ZolvaEngine::Object_op_Implicit(SingletonBehaviour_AsObject(topic)) && TopicScreen_get_PanelOpen(topic);
    const bool sideMenuOpen = s_KeyInfoHooks.sideMenuOpen != nullptr ? s_KeyInfoHooks.sideMenuOpen() : SideMenu_IsOpenNow();
    if (!panelOpen && !sideMenuOpen)
        PickRegistry_Clear(registry);
}

// The hooks are replaced as a whole: an entry left null goes back to the live question.
void KeyInfoScreen_SetHooks(const KeyInfoHooks& hooks) { s_KeyInfoHooks = hooks; }
void KeyInfoScreen_ResetForTests() { s_KeyInfoHooks = {}; }
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_KeyInfoScreen, KeyInfoScreen, kAppScriptAssembly, "public class App.KeyInfoScreen : App.PartInfoScreen")
    KAVRIN_FIELD(PartName, "public string")
    KAVRIN_METHOD(KeyInfoScreen_ctor, "public .ctor()")
    KAVRIN_METHOD(KeyInfoScreen_IsShown, "public static IsShown()")
    KAVRIN_METHOD(KeyInfoScreen_ShowPart, "public ShowPart(name)")
    KAVRIN_METHOD(KeyInfoScreen_ShowKey, "public override ShowKey(key)")
    KAVRIN_METHOD(KeyInfoScreen_Refresh, "public override Refresh()")
KAVRIN_END_CLASS()
