// App.AnnouncementPopup, App.AnnouncementLink and the OnboardEntry record.

#include "Scripts/App/Screens/AnnouncementPopup.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Screens/ScreenSwitcher.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/PlayerPrefs.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
KAVRIN_EXTERN(AnnouncementOpenURL, "ZolvaEngine.Application::OpenURL(System.String)", void(kavrin::String*));
KAVRIN_EXTERN(AnnouncementSetGroupAlpha, "ZolvaEngine.CanvasGroup::set_alpha(System.Single)", void(ZolvaEngine::Component*, float));

bool AnnouncementAlive(void* object) { return ZolvaEngine::Object_op_Implicit(static_cast<ZolvaEngine::Object*>(object)); }

ZolvaEngine::GameObject* AnnouncementObject(AnnouncementPopup* self) { return ZolvaEngine::Component_get_gameObject(&self->base.base.base); }

// Each alpha change of the popup passes through here, both the direct ones and the steps of a
// fade. A missing fader raises a null reference instead of being skipped.
void AnnouncementSetAlpha(AnnouncementPopup* self, float value)
{
    if (!AnnouncementAlive(self->fader))
        kavrin_raise_null_reference();
    AnnouncementSetGroupAlpha(self->fader, value);
}

// The fades run on the screen switcher: the popup destroys itself at the end of the second.
void AnnouncementFade(AnnouncementPopup* self, const char* setterName, bool show, const char* doneName)
{
    ScreenSwitcher* switcher = ScreenSwitcher_get_Instance();
    if (!ScreenSwitcher_IsAlive(switcher))
    {
        // A scene without the switcher still shows and dismisses the popup, only without the fade.
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Warning, kAnnouncementNoSwitcherLine, nullptr);
        // Jumps straight to the value the fade would end on: 1 when showing, 0 when hiding.
        AnnouncementSetAlpha(self, show ? 1.0f : 0.0f);
        // On this path the name is only tested for presence and OnHidden is called directly. Hide
        // is the one caller that passes a name, and it passes that one; another completion method
        // would need its own handling here.
        if (doneName != nullptr)
            AnnouncementPopup_OnHidden(self);
        return;
    }
    // The callbacks are found by name and argument count, one for the setter and none for the
    // completion. The names passed in must therefore match methods registered for the class at the
    // end of the file, and a renamed method has to be changed in both places.
    kavrin::Class* klass = kavrin_object_get_class(&self->base.base.base.base.header);
    auto* setter = reinterpret_cast<FadeSetter*>(
        kavrin_delegate_new(App_FadeSetter, &self->base.base.base.base.header, kavrin_class_get_method_from_name(klass, setterName, 1)));
    // Stays null for a fade with nothing to do afterwards, as when the popup is shown.
    ZolvaEngine::Events::EventCallback* done = nullptr;
    if (doneName != nullptr)
        done = reinterpret_cast<ZolvaEngine::Events::EventCallback*>(kavrin_delegate_new(
            ZolvaEngine_Events_EventCallback, &self->base.base.base.base.header, kavrin_class_get_method_from_name(klass, doneName, 0)));
    ZolvaEngine::MonoBehaviour_StartCoroutine(&switcher->base.base, ScreenSwitcher_Fade(switcher, setter, show, done));
}
}

// The alpha drops to 0 before the object is activated, so the popup can't appear at full strength
// before the fade begins.
void AnnouncementPopup_Show(AnnouncementPopup* self)
{
    AnnouncementSetAlpha(self, 0.0f);
    ZolvaEngine::GameObject_SetActive(AnnouncementObject(self), true);
    AnnouncementFade(self, "SetAlphaIn", true, nullptr);
}

// Returns while the fade is still running if there is a switcher; the seen flag and the removal
// wait for OnHidden at its end. Without a switcher all of that happens before this returns.
void AnnouncementPopup_Hide(AnnouncementPopup* self) { AnnouncementFade(self, "SetAlphaOut", false, "OnHidden"); }

// Does the same as SetAlphaOut. The two exist as separate named targets for the fade in and the
// fade out.
void AnnouncementPopup_SetAlphaIn(AnnouncementPopup* self, float value) { AnnouncementSetAlpha(self, value); }

void AnnouncementPopup_SetAlphaOut(AnnouncementPopup* self, float value) { AnnouncementSetAlpha(self, value); }

// Ends the popup's life, so nothing may use it afterwards. The seen flag is written here and not
// in Hide, which means a popup whose fade out never finishes is not recorded as seen.
void AnnouncementPopup_OnHidden(AnnouncementPopup* self)
{
    ZolvaEngine::PlayerPrefs_SetInt(kavrin_string_new(kAnnouncementSeenKey), 1);
    ZolvaEngine::GameObject* popup = AnnouncementObject(self);
    ZolvaEngine::GameObject_SetActive(popup, false);
    // Destroy is given the game object rather than this component, so the whole popup goes and not
    // just its script.
    ZolvaEngine::Object_Destroy(&popup->base);
}

void AnnouncementPopup_OpenLink(AnnouncementPopup*) { AnnouncementOpenURL(kavrin_string_new(kAnnouncementAddress)); }

void AnnouncementLink_OpenLink(AnnouncementLink*) { AnnouncementOpenURL(kavrin_string_new(kAnnouncementAddress)); }

// Keeps the three references as given, null included, without checking or copying the texts.
void OnboardEntry_ctor(OnboardEntry* self, kavrin::String* first, kavrin::String* second, kavrin::String* third)
{
    self->first = first;
    self->second = second;
    self->third = third;
}

// Allocation and construction are separate steps: the constructor is called by hand on the new
// object before it is handed out.
OnboardEntry* OnboardEntry_New(kavrin::String* first, kavrin::String* second, kavrin::String* third)
{
    auto* made = reinterpret_cast<OnboardEntry*>(kavrin_object_new(App_OnboardEntry));
    OnboardEntry_ctor(made, first, second, third);
    return made;
}
}

using namespace App;

// SetAlphaIn, SetAlphaOut and OnHidden have to stay registered under these names, since the fade
// looks them up at run time.
KAVRIN_BEGIN_CLASS(App_AnnouncementPopup, AnnouncementPopup, kAppScriptAssembly, "public class App.AnnouncementPopup : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(fader, "public ZolvaEngine.CanvasGroup")
    KAVRIN_METHOD(AnnouncementPopup_Show, "public Show()")
    KAVRIN_METHOD(AnnouncementPopup_Hide, "public Hide()")
    KAVRIN_METHOD(AnnouncementPopup_SetAlphaIn, "public SetAlphaIn(value)")
    KAVRIN_METHOD(AnnouncementPopup_SetAlphaOut, "public SetAlphaOut(value)")
    KAVRIN_METHOD(AnnouncementPopup_OnHidden, "public OnHidden()")
    KAVRIN_METHOD(AnnouncementPopup_OpenLink, "public OpenLink()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_AnnouncementLink, AnnouncementLink, kAppScriptAssembly, "public class App.AnnouncementLink : ZolvaEngine.MonoBehaviour")
    KAVRIN_METHOD(AnnouncementLink_OpenLink, "public OpenLink()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_OnboardEntry, OnboardEntry, kAppScriptAssembly, "public class App.OnboardEntry")
    KAVRIN_FIELD(first, "public")
    KAVRIN_FIELD(second, "public")
    KAVRIN_FIELD(third, "public")
    KAVRIN_METHOD(OnboardEntry_ctor, "public .ctor(first, second, third)")
KAVRIN_END_CLASS()
