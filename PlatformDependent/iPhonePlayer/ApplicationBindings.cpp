// The natives behind the script side's facts of the running application and device: play state,
// platform, folders, version, language, reachability, the screen, cursor and displays, the colour
// space, system information and saved preferences. All static: each forwards to one engine or
// platform operation.

#include "PlatformDependent/iPhonePlayer/ApplicationInfo.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "PlatformDependent/iPhonePlayer/PlayerServices.h"
#include "PlatformDependent/iPhonePlayer/RenderingGlue.h"
#include "PlatformDependent/iPhonePlayer/SystemInfoIPhone.h"
#include "PlatformDependent/iPhonePlayer/WebViewController.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/File/ApplicationFolders.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/SystemInfo.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Answers script calls about the application, screen, device and saved preferences by converting
// the arguments, forwarding to an engine or platform function and converting the result back.
// Script strings come in through AppText, where null becomes empty text, and go out through
// AppString or AppStringOrNull. The functions keep no state of their own. The static objects at
// the end tie script method names to these functions, which have internal linkage and so are
// reached from elsewhere only through those entries.
core::string AppText(kavrin::String* text)
{
    return text ? ScriptingStringToCoreString(reinterpret_cast<ScriptingStringPtr>(text)) : core::string();
}

// Has no null case: empty text is passed on with length 0. The length travels with the characters,
// so it is not measured again.
kavrin::String* AppString(const core::string& text)
{
    return reinterpret_cast<kavrin::String*>(ScriptingStringNewWithLength(text.c_str(), text.size()));
}

// Null text stays a null script string, which lets scripts tell a missing value from an empty one.
kavrin::String* AppStringOrNull(const char* text)
{
    return text ? reinterpret_cast<kavrin::String*>(ScriptingStringNew(text)) : nullptr;
}

// ---- Application ----

bool Application_get_isPlaying() { return IsWorldPlaying(); }
// The number reaches scripts unchanged, so the engine's platform values have to agree with the
// ones scripts compare against.
int32_t Application_get_platform() { return GetRuntimePlatform(); }
kavrin::String* Application_get_streamingAssetsPath() { return AppString(GetStreamingAssetsFolder()); }
kavrin::String* Application_get_persistentDataPath() { return AppString(GetPersistentDataFolder()); }
// The converted text is a temporary that lives until this call returns; the pointer must not be
// kept beyond that.
void Application_Internal_ExternalCall(kavrin::String* text) { ApplicationExternalCall(AppText(text).c_str()); }
kavrin::String* Application_get_version() { return AppString(GetApplicationInfo().GetVersion()); }
// A null url is forwarded as empty text, not stopped here.
void Application_OpenURL(kavrin::String* url) { ZolvaOpenURL(AppText(url)); }
// The rate is forwarded without a range check, so zero and negative values reach
// SetTargetFrameRate as given.
void Application_set_targetFrameRate(int32_t frameRate) { SetTargetFrameRate(frameRate); }
int32_t Application_get_systemLanguage() { return ZolvaGetSystemLanguage(); }
void Application_SetLogCallbackDefined(bool defined) { SetScriptLogCallbackDefined(defined); }
// The manager is used directly, without the null check the screen functions make, so it has to
// exist by the time a script sets the priority.
void Application_set_backgroundLoadingPriority(int32_t priority) { GetPreloadManager().SetThreadPriority(priority); }
int32_t Application_get_internetReachability() { return ZolvaGetInternetReachability(); }

// ---- Screen, Cursor, Display ----

int32_t Screen_get_width()
{
    // The manager is looked up on each call and may be null; scripts then read a width of 0, so 0
    // must not be used as a divisor on the script side.
    ScreenManager* screen = GetScreenManagerPtr();
    return screen ? screen->GetWidth() : 0;
}

int32_t Screen_get_height()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen ? screen->GetHeight() : 0;
}

float Screen_get_dpi()
{
    // Without a screen manager the answer is 0, which is not a usable density.
    ScreenManager* screen = GetScreenManagerPtr();
    return screen ? screen->GetDPI() : 0.0f;
}

// The rectangle goes back through the reference instead of the return value. It is assigned on
// both paths, so whatever the caller had in it is replaced even when there is no screen manager.
void Screen_get_safeArea(ScreenRect& result)
{
    ScreenManager* screen = GetScreenManagerPtr();
    result = screen ? screen->GetSafeArea() : ScreenRect();
}

int32_t Cursor_get_lockState()
{
    ScreenManager* screen = GetScreenManagerPtr();
    // This is the state that was requested, and 0 when there is no manager to ask.
    return screen ? screen->GetRequestedCursorLockState() : 0;
}

// The two unnamed inputs are ignored. Both outputs are still written, so a caller that reads them
// without looking at the returned 0 gets (0, 0) and not leftover values.
int32_t Display_RelativeMouseAtImpl(int32_t, int32_t, int32_t& x, int32_t& y)
{
    // No relative mouse positions on this platform.
    x = 0;
    y = 0;
    return 0;
}

// The handle is the shell's display as listed to scripts; one no longer (or never) listed gives 0 x 0.
void Display_GetSystemExtImpl(intptr_t display, int32_t& width, int32_t& height)
{
    // Started at 0 so that a call that leaves them untouched yields 0 x 0. The locals also match
    // the int pointers the platform function takes, while scripts receive int32_t.
    int w = 0, h = 0;
    // Scripts carry the display as a pointer-sized integer, and it is turned back into a pointer
    // only here.
    ZolvaDisplaySystemResolution(reinterpret_cast<void*>(display), &w, &h);
    width = w;
    height = h;
}

void Display_GetRenderingExtImpl(intptr_t display, int32_t& width, int32_t& height)
{
    // Same pattern as the system resolution: zeroed locals first, then copied out, so both outputs
    // are set on every call.
    int w = 0, h = 0;
    ZolvaDisplayRenderingResolution(reinterpret_cast<void*>(display), &w, &h);
    width = w;
    height = h;
}

int32_t QualitySettings_get_activeColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // Without player settings the answer is 0, the same number a script could get from real
    // settings.
    return settings ? settings->GetActiveColorSpace() : 0;
}

// ---- SystemInfo ----

kavrin::String* SystemInfo_GetOperatingSystem() { return AppString(core::string(iphonesysteminfo::GetOperatingSystemText().c_str())); }
// A fixed answer for this platform; nothing is queried.
int32_t SystemInfo_GetOperatingSystemFamily() { return 0; }
// The text is rebuilt as a core::string from its characters because AppString takes that type. The
// temporaries last until the whole expression is done, long enough for the script string to be
// made.
kavrin::String* SystemInfo_GetProcessorType() { return AppString(core::string(iphonesysteminfo::GetProcessorTypeText().c_str())); }
// A null identifier reaches the script as null, not as an empty string.
kavrin::String* SystemInfo_GetDeviceUniqueIdentifier() { return AppStringOrNull(ZolvaGetDeviceUniqueIdentifier()); }
kavrin::String* SystemInfo_GetDeviceModel() { return AppStringOrNull(ZolvaGetDeviceModel()); }
// Fixed like the operating system family, so phones and tablets get the same number.
int32_t SystemInfo_GetDeviceType() { return 1; }
// Empty until a graphics back end fills the record.
kavrin::String* SystemInfo_GetGraphicsDeviceName() { return AppString(GetGraphicsCaps().rendererString); }
// Read from the capabilities record on each call and not cached here, so a script that asks again
// later sees what the record holds by then.
kavrin::String* SystemInfo_GetGraphicsDeviceVersion() { return AppString(GetGraphicsCaps().deviceVersionString); }

// ---- PlayerPrefs ----

bool PlayerPrefs_TrySetInt(kavrin::String* key, int32_t value)
{
    // A null key turns into the empty key here; the setters, getters, HasKey and DeleteKey all
    // convert keys the same way.
    PlayerPrefs::SetInt(AppText(key), value);
    // The result is fixed: true says the call was passed on and carries no answer from
    // PlayerPrefs.
    return true;
}

bool PlayerPrefs_TrySetFloat(kavrin::String* key, float value)
{
    PlayerPrefs::SetFloat(AppText(key), value);
    return true;
}

bool PlayerPrefs_TrySetSetString(kavrin::String* key, kavrin::String* value)
{
    // A null value is passed on as empty text, so the two cannot be told apart when read back.
    PlayerPrefs::SetString(AppText(key), AppText(value));
    return true;
}

// The default goes down with the key, so the choice between stored value and default is made in
// PlayerPrefs and not here.
int32_t PlayerPrefs_GetInt(kavrin::String* key, int32_t defaultValue) { return PlayerPrefs::GetInt(AppText(key), defaultValue); }
float PlayerPrefs_GetFloat(kavrin::String* key, float defaultValue) { return PlayerPrefs::GetFloat(AppText(key), defaultValue); }

kavrin::String* PlayerPrefs_GetString(kavrin::String* key, kavrin::String* defaultValue)
{
    // A null default becomes empty text on the way in, so a script that passes null as the default
    // should test for an empty string, not for null.
    return AppString(PlayerPrefs::GetString(AppText(key), AppText(defaultValue)));
}

bool PlayerPrefs_HasKey(kavrin::String* key) { return PlayerPrefs::HasKey(AppText(key)); }
void PlayerPrefs_DeleteKey(kavrin::String* key) { PlayerPrefs::DeleteKey(AppText(key)); }
// The setters and DeleteKey above do not call Sync themselves; a script asks for it through this
// function.
void PlayerPrefs_Save() { PlayerPrefs::Sync(); }

// Each object from here on pairs a script method's full name with the function that answers it.
// They are built during static initialization, so their constructors must not count on engine
// managers being up. A new native needs its own entry, and the name has to match the script side
// letter for letter.
ScriptingBindingNative s_AppIsPlaying("ZolvaEngine.Application::get_isPlaying", &Application_get_isPlaying);
ScriptingBindingNative s_AppPlatform("ZolvaEngine.Application::get_platform", &Application_get_platform);
ScriptingBindingNative s_AppStreamingAssets("ZolvaEngine.Application::get_streamingAssetsPath", &Application_get_streamingAssetsPath);
ScriptingBindingNative s_AppPersistentData("ZolvaEngine.Application::get_persistentDataPath", &Application_get_persistentDataPath);
ScriptingBindingNative s_AppExternalCall("ZolvaEngine.Application::Internal_ExternalCall", &Application_Internal_ExternalCall);
ScriptingBindingNative s_AppVersion("ZolvaEngine.Application::get_version", &Application_get_version);
ScriptingBindingNative s_AppOpenURL("ZolvaEngine.Application::OpenURL", &Application_OpenURL);
ScriptingBindingNative s_AppTargetFrameRate("ZolvaEngine.Application::set_targetFrameRate", &Application_set_targetFrameRate);
ScriptingBindingNative s_AppSystemLanguage("ZolvaEngine.Application::get_systemLanguage", &Application_get_systemLanguage);
ScriptingBindingNative s_AppLogCallback("ZolvaEngine.Application::SetLogCallbackDefined", &Application_SetLogCallbackDefined);
ScriptingBindingNative s_AppLoadingPriority("ZolvaEngine.Application::set_backgroundLoadingPriority",
                                            &Application_set_backgroundLoadingPriority);
ScriptingBindingNative s_AppReachability("ZolvaEngine.Application::get_internetReachability", &Application_get_internetReachability);
ScriptingBindingNative s_ScreenWidth("ZolvaEngine.Screen::get_width", &Screen_get_width);
ScriptingBindingNative s_ScreenHeight("ZolvaEngine.Screen::get_height", &Screen_get_height);
ScriptingBindingNative s_ScreenDpi("ZolvaEngine.Screen::get_dpi", &Screen_get_dpi);
// The registered name ends in _Injected, unlike the function's, and belongs to the form that
// returns the rectangle through a reference parameter.
ScriptingBindingNative s_ScreenSafeArea("ZolvaEngine.Screen::get_safeArea_Injected", &Screen_get_safeArea);
ScriptingBindingNative s_CursorLockState("ZolvaEngine.Cursor::get_lockState", &Cursor_get_lockState);
ScriptingBindingNative s_DisplayRelativeMouse("ZolvaEngine.Display::RelativeMouseAtImpl", &Display_RelativeMouseAtImpl);
ScriptingBindingNative s_DisplaySystemExt("ZolvaEngine.Display::GetSystemExtImpl", &Display_GetSystemExtImpl);
ScriptingBindingNative s_DisplayRenderingExt("ZolvaEngine.Display::GetRenderingExtImpl", &Display_GetRenderingExtImpl);
ScriptingBindingNative s_QualityColorSpace("ZolvaEngine.QualitySettings::get_activeColorSpace", &QualitySettings_get_activeColorSpace);
ScriptingBindingNative s_SysOperatingSystem("ZolvaEngine.SystemInfo::GetOperatingSystem", &SystemInfo_GetOperatingSystem);
ScriptingBindingNative s_SysFamily("ZolvaEngine.SystemInfo::GetOperatingSystemFamily", &SystemInfo_GetOperatingSystemFamily);
ScriptingBindingNative s_SysProcessor("ZolvaEngine.SystemInfo::GetProcessorType", &SystemInfo_GetProcessorType);
ScriptingBindingNative s_SysUniqueId("ZolvaEngine.SystemInfo::GetDeviceUniqueIdentifier", &SystemInfo_GetDeviceUniqueIdentifier);
ScriptingBindingNative s_SysModel("ZolvaEngine.SystemInfo::GetDeviceModel", &SystemInfo_GetDeviceModel);
ScriptingBindingNative s_SysDeviceType("ZolvaEngine.SystemInfo::GetDeviceType", &SystemInfo_GetDeviceType);
ScriptingBindingNative s_SysGraphicsName("ZolvaEngine.SystemInfo::GetGraphicsDeviceName", &SystemInfo_GetGraphicsDeviceName);
ScriptingBindingNative s_SysGraphicsVersion("ZolvaEngine.SystemInfo::GetGraphicsDeviceVersion", &SystemInfo_GetGraphicsDeviceVersion);
ScriptingBindingNative s_PrefsSetInt("ZolvaEngine.PlayerPrefs::TrySetInt", &PlayerPrefs_TrySetInt);
ScriptingBindingNative s_PrefsSetFloat("ZolvaEngine.PlayerPrefs::TrySetFloat", &PlayerPrefs_TrySetFloat);
// The doubled Set is part of the registered name; changing it here alone would break the match
// with the script method.
ScriptingBindingNative s_PrefsSetString("ZolvaEngine.PlayerPrefs::TrySetSetString", &PlayerPrefs_TrySetSetString);
ScriptingBindingNative s_PrefsGetInt("ZolvaEngine.PlayerPrefs::GetInt", &PlayerPrefs_GetInt);
ScriptingBindingNative s_PrefsGetFloat("ZolvaEngine.PlayerPrefs::GetFloat", &PlayerPrefs_GetFloat);
ScriptingBindingNative s_PrefsGetString("ZolvaEngine.PlayerPrefs::GetString", &PlayerPrefs_GetString);
ScriptingBindingNative s_PrefsHasKey("ZolvaEngine.PlayerPrefs::HasKey", &PlayerPrefs_HasKey);
ScriptingBindingNative s_PrefsDeleteKey("ZolvaEngine.PlayerPrefs::DeleteKey", &PlayerPrefs_DeleteKey);
// The script method is called Save while the function behind it calls Sync; there is no separate
// save operation in these bindings.
ScriptingBindingNative s_PrefsSave("ZolvaEngine.PlayerPrefs::Save", &PlayerPrefs_Save);
}
