// App.UiScreen: the switchable screen's base.

#include "Scripts/App/Screens/UiScreen.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Screens/ScreenEvents.h"
#include "Scripts/App/Screens/ScreenSwitcher.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
// Gives a switchable screen its default behaviour and lets other code question a screen that may
// be gone. The plain functions are the base versions; the Call functions find the virtual method
// once, dispatch to the screen's own class, and have a fixed result for a null or destroyed
// screen. GoTo hands the change of screen to the ScreenSwitcher, and GetAnimationPath names an
// element relative to that switcher's transform.
ZolvaEngine::Component* ScreenComponent(UiScreen* self) { return &self->base.base.base.base; }

// Searches App_UiScreen, so name and argument count must match a registration at the end of the
// file. Callers keep the result in a static and search once.
kavrin::Method* ScreenMethod(const char* name, int arguments) { return kavrin_class_get_method_from_name(App_UiScreen, name, arguments); }
}

void UiScreen_ctor(UiScreen* self) { self->showAtStart = true; }
kavrin::String* UiScreen_get_Key(UiScreen* self) { return self->key; }
bool UiScreen_get_ShowAtStart(UiScreen* self) { return self->showAtStart; }
ScreenEvents* UiScreen_get_Events(UiScreen* self) { return self->events; }
void UiScreen_set_Events(UiScreen* self, ScreenEvents* value) { self->events = value; }

void UiScreen_SetShown(UiScreen* self, bool show)
{
    ZolvaEngine::GameObject_SetActive(ZolvaEngine::Component_get_gameObject(ScreenComponent(self)), show);
}

// Looks for the event hub among the screen's own components. With none alive, events becomes null,
// replacing whatever was set before.
void UiScreen_Awake(UiScreen* self)
{
    ZolvaEngine::Component* hub = ZolvaEngine::Component_GetComponentOf(ScreenComponent(self), App_ScreenEvents);
    self->events = hub != nullptr && ZolvaEngine::Object_op_Implicit(&hub->base) ? reinterpret_cast<ScreenEvents*>(hub) : nullptr;
}

void UiScreen_GoTo(UiScreen* self, kavrin::String* targetKey)
{
    ScreenSwitcher* switcher = ScreenSwitcher_get_Instance();
    // Without a live switcher the error is logged with this screen as its context, and no
    // transition starts.
    if (!ScreenSwitcher_IsAlive(switcher))
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, kScreenSwitcherMissingLine, &ScreenComponent(self)->base);
        return;
    }
    ScreenSwitcher_TransitionByKeys(switcher, self->key, targetKey);
}

// Builds the path from the element upwards, putting each parent's name in front. Title under Panel
// under Home under root gives Home, Panel and Title joined by the separator; root's own name stays
// out. Asking for root itself gives an empty path. With a null root, or one that is not an
// ancestor, the walk goes on to the topmost transform and includes its name.
std::string UiScreen_AnimationPathBelow(ZolvaEngine::Transform* transform, ZolvaEngine::Transform* root)
{
    std::string path;
    for (ZolvaEngine::Transform* at = transform; at != nullptr && ZolvaEngine::Object_op_Implicit(&at->base.base) && at != root;
         at = ZolvaEngine::Transform_get_parent(at))
    {
        const std::string name = ZolvaEngine::ScriptText(ZolvaEngine::Object_get_name(&at->base.base));
        path = path.empty() ? name : name + kAnimationPathSeparator + path;
    }
    return path;
}

kavrin::String* UiScreen_GetAnimationPath(ZolvaEngine::Transform* transform)
{
    ScreenSwitcher* switcher = ScreenSwitcher_get_Instance();
    // A null root makes the path start at the topmost transform, so it is then longer by the names
    // above the screens.
    ZolvaEngine::Transform* root =
        ScreenSwitcher_IsAlive(switcher) ? ZolvaEngine::Component_get_transform(&switcher->base.base.base.base) : nullptr;
    return kavrin_string_new(UiScreen_AnimationPathBelow(transform, root).c_str());
}

bool UiScreen_IsAlive(UiScreen* screen) { return screen != nullptr && ZolvaEngine::Object_op_Implicit(&ScreenComponent(screen)->base); }

kavrin::String* UiScreen_CallKey(UiScreen* screen)
{
    if (!UiScreen_IsAlive(screen))
        return kavrin_string_new("");
    static kavrin::Method* method = ScreenMethod("get_Key", 0);
    return kavrin::CallVirtual<kavrin::String*>(method, screen);
}

bool UiScreen_CallShowAtStart(UiScreen* screen)
{
    static kavrin::Method* method = ScreenMethod("get_ShowAtStart", 0);
    return UiScreen_IsAlive(screen) && kavrin::CallVirtual<bool>(method, screen);
}

// The getter is abstract, so the answer comes from the derived class. The && keeps a dead screen
// from being dispatched on and makes it answer false.
bool UiScreen_CallSequential(UiScreen* screen)
{
    static kavrin::Method* method = ScreenMethod("get_Sequential", 0);
    return UiScreen_IsAlive(screen) && kavrin::CallVirtual<bool>(method, screen);
}

bool UiScreen_CallKeepShownWhenHidden(UiScreen* screen)
{
    static kavrin::Method* method = ScreenMethod("get_KeepShownWhenHidden", 0);
    return UiScreen_IsAlive(screen) && kavrin::CallVirtual<bool>(method, screen);
}

ScreenEvents* UiScreen_CallEvents(UiScreen* screen)
{
    if (!UiScreen_IsAlive(screen))
        return nullptr;
    static kavrin::Method* method = ScreenMethod("get_Events", 0);
    return kavrin::CallVirtual<ScreenEvents*>(method, screen);
}

bool UiScreen_CallIsInstant(UiScreen* screen)
{
    // True here, unlike the false of the other yes-or-no calls: a screen that is gone has no
    // movement to play.
    if (!UiScreen_IsAlive(screen))
        return true;
    static kavrin::Method* method = ScreenMethod("IsInstant", 0);
    return kavrin::CallVirtual<bool>(method, screen);
}

void UiScreen_CallAddTransitionCurves(UiScreen* screen, ZolvaEngine::AnimationClip* clip, bool incoming, bool otherInstant)
{
    // A dead screen adds nothing, and the clip stays as it was.
    if (!UiScreen_IsAlive(screen))
        return;
    static kavrin::Method* method = ScreenMethod("AddTransitionCurves", 3);
    kavrin::CallVirtual<void>(method, screen, clip, incoming, otherInstant);
}

// Goes through the class, so a derived screen can replace the plain activation in
// UiScreen_SetShown with its own way of showing.
void UiScreen_CallSetShown(UiScreen* screen, bool show)
{
    if (!UiScreen_IsAlive(screen))
        return;
    static kavrin::Method* method = ScreenMethod("SetShown", 1);
    kavrin::CallVirtual<void>(method, screen, show);
}
}

using namespace App;

// The virtual slots in this order: Key, ShowAtStart, Sequential, KeepShownWhenHidden, Events,
// IsInstant, AddTransitionCurves, SetShown.
KAVRIN_BEGIN_CLASS(App_UiScreen, UiScreen, kAppScriptAssembly, "public abstract class App.UiScreen : ZolvaEngine.EventSystems.UIBehaviour")
    KAVRIN_FIELD(key, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(showAtStart, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(events, "protected App.ScreenEvents")
    KAVRIN_METHOD(UiScreen_ctor, "protected .ctor()")
    KAVRIN_METHOD(UiScreen_get_Key, "public virtual get_Key()")
    KAVRIN_METHOD(UiScreen_get_ShowAtStart, "public virtual get_ShowAtStart()")
    KAVRIN_ABSTRACT("public abstract bool get_Sequential()")
    KAVRIN_ABSTRACT("public abstract bool get_KeepShownWhenHidden()")
    KAVRIN_METHOD(UiScreen_get_Events, "public virtual get_Events()")
    KAVRIN_METHOD(UiScreen_set_Events, "public virtual set_Events(value)")
    KAVRIN_ABSTRACT("public abstract bool IsInstant()")
    KAVRIN_ABSTRACT("public abstract void AddTransitionCurves(ZolvaEngine.AnimationClip clip, bool incoming, bool otherInstant)")
    KAVRIN_METHOD(UiScreen_SetShown, "public virtual SetShown(show)")
    KAVRIN_METHOD(UiScreen_Awake, "protected override Awake()")
    KAVRIN_METHOD(UiScreen_GoTo, "public GoTo(targetKey)")
    KAVRIN_METHOD(UiScreen_GetAnimationPath, "public static GetAnimationPath(transform)")
KAVRIN_END_CLASS()
