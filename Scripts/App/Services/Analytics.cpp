// App.Analytics: start-up of the usage analytics, the client id, the opt-out, first-launch
// statistics and the report of logged errors.

#include "Scripts/App/Services/Analytics.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/Base/ResourceUtil.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Application.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/PlayerPrefs.h"

#include <chrono>
#include <cstdio>

namespace App
{
namespace
{
// One component that survives scene changes drives a single tracker, and the data they share sits
// in one static state object. Awake works in a fixed order: claim the instance, read the config,
// settle client id, cache path and address, initialise the tracker, apply the stored opt-out, send
// the first-launch statistics, then hook the log callback. From then on logged errors reach the
// tracker as exception hits through that callback, while the static senders go to the tracker
// directly and send nothing until it exists. Device values come through replaceable function
// pointers. OnDestroy saves the tracker's state and unhooks the callback.
KAVRIN_EXTERN(AnalyticsPersistentDataPath, "ZolvaEngine.Application::get_persistentDataPath()", kavrin::String*());
KAVRIN_EXTERN(AnalyticsGraphicsName, "ZolvaEngine.SystemInfo::GetGraphicsDeviceName()", kavrin::String*());
KAVRIN_EXTERN(AnalyticsGraphicsVersion, "ZolvaEngine.SystemInfo::GetGraphicsDeviceVersion()", kavrin::String*());
KAVRIN_EXTERN(AnalyticsProcessorType, "ZolvaEngine.SystemInfo::GetProcessorType()", kavrin::String*());
KAVRIN_EXTERN(AnalyticsDeviceType, "ZolvaEngine.SystemInfo::GetDeviceType()", int32_t());

constexpr const char* kAnalyticsDeviceTypeNames[4] = {"Unknown", "Handheld", "Console", "Desktop"};
// Indexed by the engine's language number, so the order carries meaning: index 10 gives "English".
// The size 43 is repeated as the bound in AnalyticsDefaultSystemLanguage and has to change
// together with the table.
constexpr const char* kAnalyticsLanguageNames[43] = {
    "Afrikaans", "Arabic", "Basque", "Belarusian", "Bulgarian", "Catalan", "Chinese", "Czech", "Danish", "Dutch", "English",
    "Estonian", "Faroese", "Finnish", "French", "German", "Greek", "Hebrew", "Icelandic", "Indonesian", "Italian", "Japanese",
    "Korean", "Latvian", "Lithuanian", "Norwegian", "Polish", "Portuguese", "Romanian", "Russian", "SerboCroatian", "Slovak",
    "Slovenian", "Spanish", "Swedish", "Thai", "Turkish", "Ukrainian", "Vietnamese", "ChineseSimplified", "ChineseTraditional",
    "Unknown", "Hungarian"};

std::string AnalyticsUtf8(kavrin::String* text) { return AnalyticsTracker_Utf8(text); }

kavrin::String* AnalyticsText(const std::string& text) { return kavrin_string_new_len(text.data(), text.size()); }
void AnalyticsLog(ZolvaEngine::LogType type, const std::string& line) { ZolvaEngine::Debug_LogText(type, line.c_str(), nullptr); }

std::string AnalyticsDefaultGraphicsName() { return AnalyticsUtf8(AnalyticsGraphicsName()); }
std::string AnalyticsDefaultGraphicsVersion() { return AnalyticsUtf8(AnalyticsGraphicsVersion()); }
std::string AnalyticsDefaultProcessor() { return AnalyticsUtf8(AnalyticsProcessorType()); }
std::string AnalyticsDefaultDeviceType()
{
    const int32_t type = AnalyticsDeviceType();
    // A number outside the table is returned as digits, so 7 becomes "7" and the array is not read
    // past its end.
    return type >= 0 && type < 4 ? kAnalyticsDeviceTypeNames[type] : std::to_string(type);
}
std::string AnalyticsDefaultSystemLanguage()
{
    const int32_t language = AnalyticsTracker_GetEnvironment().systemLanguage();
    return language >= 0 && language < 43 ? kAnalyticsLanguageNames[language] : std::to_string(language);
}
std::string AnalyticsDefaultDataPath() { return AnalyticsUtf8(AnalyticsPersistentDataPath()); }
std::string AnalyticsDefaultLanguage() { return AnalyticsUtf8(Localizer_GetCurrentLanguage()); }
int64_t AnalyticsDefaultUnixTime()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

AnalyticsDevice AnalyticsDefaults()
{
    // The order follows the members of AnalyticsDevice. The first seven functions share one
    // signature, so swapping two of them would still compile and send the wrong value under a
    // label.
    return AnalyticsDevice{&AnalyticsDefaultGraphicsName, &AnalyticsDefaultGraphicsVersion, &AnalyticsDefaultProcessor, &AnalyticsDefaultDeviceType,
                           &AnalyticsDefaultSystemLanguage, &AnalyticsDefaultDataPath, &AnalyticsDefaultLanguage, &AnalyticsDefaultUnixTime};
}

// Kept outside the component so that the static functions can reach it and the tracker outlasts
// the scene object that set it up. Awake resets the endpoint and the two config flags; the tracker
// and the device functions stay until Analytics_ResetForTests.
struct AnalyticsStatics
{
    AnalyticsTracker* tracker = nullptr;
    Analytics* instance = nullptr;
    AnalyticsDevice device = AnalyticsDefaults();
    // The delegate handed to the engine, kept because removal needs the same one again; null means
    // nothing is hooked.
    kavrin::Object* logCallback = nullptr;
    std::string endpoint;
    bool configSecure = true;
    bool configSeen = false;
    // A flag of its own, so that an empty test text still takes the place of the resource.
    bool useConfigText = false;
    std::string configText;
};

AnalyticsStatics& AnalyticsState()
{
    // Built on the first call, so callers do not depend on the order in which static objects of
    // different source files are constructed.
    static AnalyticsStatics state;
    return state;
}

kavrin::String* AnalyticsKey(const char* key) { return kavrin_string_new(key); }

// The string hash the client id mixes in: FNV-1a over the UTF-8 bytes.
uint32_t AnalyticsHash(const std::string& text)
{
    uint32_t hash = 2166136261u;
    // The unsigned type matters for bytes above 127: as a signed char, 0xE9 would widen to
    // 0xFFFFFFE9 and alter the upper bits of the hash. The product wraps modulo 2^32, which
    // unsigned arithmetic defines, and empty text returns the start value unchanged.
    for (unsigned char c : text)
        hash = (hash ^ c) * 16777619u;
    return hash;
}

std::string AnalyticsMakeClientId()
{
    const AnalyticsDevice& device = AnalyticsState().device;
    // XOR folds the four device hashes into one 32-bit number that stays the same while those
    // texts do. The time and the random number are what tell apart two devices of the same model
    // and system.
    const uint32_t hash = AnalyticsHash(device.graphicsDeviceName()) ^ AnalyticsHash(device.graphicsDeviceVersion()) ^
                          AnalyticsHash(AnalyticsTracker_GetEnvironment().operatingSystem()) ^ AnalyticsHash(device.processorType());
    const int32_t random = AnalyticsTracker_GetEnvironment().randomRange(0, 2147483647);
    char id[64];
    // Fixed widths give 8 + 10 + 8 = 26 characters, well within the buffer and above
    // kAnalyticsClientIdMinLength. Time 1700000000, random 42 and hash 0x1a2b become "6553f100",
    // "0000000042" and "00001a2b", joined without separators.
    std::snprintf(id, sizeof id, "%08x%010d%08x", static_cast<uint32_t>(Analytics_GetUnixTime()), random, hash);
    return id;
}

// A file name below the data folder: one name, no folders, no "..".
bool AnalyticsCacheNameIsSafe(const std::string& name)
{
    // Two dots are refused anywhere in the name, so "a..b" fails just as ".." does.
    if (name.empty() || name == "." || name.find("..") != std::string::npos)
        return false;
    // Only these ASCII characters pass, which shuts out slashes, colons and spaces:
    // "analytics-cache.txt" is accepted, "logs/cache.txt" stops at the slash.
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.'))
            return false;
    return true;
}

// A non-null pointer does not prove that the component still exists, so the engine is asked as
// well; the null test has to come first because the base's address is taken from the pointer.
bool AnalyticsIsAlive(Analytics* component) { return component != nullptr && ZolvaEngine::Object_op_Implicit(&component->base.base.base.base); }
}

void Analytics_SetDevice(const AnalyticsDevice& device)
{
    // A null member goes back to the engine's function, not to whatever an earlier call installed.
    // Each call therefore describes the whole device, and passing all nulls restores the defaults.
    const AnalyticsDevice d = AnalyticsDefaults();
    AnalyticsDevice& e = AnalyticsState().device;
    e.graphicsDeviceName = device.graphicsDeviceName ? device.graphicsDeviceName : d.graphicsDeviceName;
    e.graphicsDeviceVersion = device.graphicsDeviceVersion ? device.graphicsDeviceVersion : d.graphicsDeviceVersion;
    e.processorType = device.processorType ? device.processorType : d.processorType;
    e.deviceTypeName = device.deviceTypeName ? device.deviceTypeName : d.deviceTypeName;
    e.systemLanguageName = device.systemLanguageName ? device.systemLanguageName : d.systemLanguageName;
    e.persistentDataPath = device.persistentDataPath ? device.persistentDataPath : d.persistentDataPath;
    e.currentLanguage = device.currentLanguage ? device.currentLanguage : d.currentLanguage;
    e.unixTime = device.unixTime ? device.unixTime : d.unixTime;
}

// Leaves no text field null, so Awake and the log handler can compare and pass them on directly.
// The cache switch and the file name are both filled in, which makes the offline cache the
// starting state.
void Analytics_ctor(Analytics* self)
{
    self->appVersion = kavrin_string_empty();
    // Device data goes only over HTTPS unless the config says otherwise.
    self->secureTransport = true;
    self->useOfflineCache = true;
    self->sendSystemInfo = true;
    self->sendExceptions = true;
    self->sendExceptionsInEditor = false;
    self->cacheFolderName = kavrin_string_new(kAnalyticsDefaultCacheFile);
    self->lastLogCondition = kavrin_string_empty();
    self->lastLogStackTrace = kavrin_string_empty();
}

// Awake hands this to the XML reader as its callback, and elements of other names are passed over.
// If the wanted element came twice, the later one would decide endpoint and transport, while an
// earlier version text would survive a later element without one.
void Analytics_OnConfigElement(Analytics* self, bcl::XmlReader* reader)
{
    if (AnalyticsUtf8(bcl::XmlReader_get_Name(reader)) != kAnalyticsConfigElement)
        return;
    AnalyticsStatics& state = AnalyticsState();
    state.configSeen = true;
    kavrin::String* version = bcl::XmlReader_GetAttribute(reader, AnalyticsKey(kAnalyticsConfigVersion));
    if (version == nullptr || kavrin_string_length(version) == 0)
        AnalyticsLog(ZolvaEngine::LogType::Warning, "The analytics config has no version; hits carry no version.");
    else
        self->appVersion = version;
    state.endpoint = AnalyticsUtf8(bcl::XmlReader_GetAttribute(reader, AnalyticsKey(kAnalyticsConfigEndpoint)));
    // Only the exact text "false" turns HTTPS off; "False", "0" or a misspelling leaves it on.
    state.configSecure = AnalyticsUtf8(bcl::XmlReader_GetAttribute(reader, AnalyticsKey(kAnalyticsConfigSecure))) != "false";
}

void Analytics_Awake(Analytics* self)
{
    AnalyticsStatics& state = AnalyticsState();
    // A second component beside a live one removes its whole game object and leaves the shared
    // state untouched. Once the former component has been destroyed, the alive test fails and the
    // new one takes over.
    if (AnalyticsIsAlive(state.instance) && state.instance != self)
    {
        ZolvaEngine::Object_DestroyImmediate(&ZolvaEngine::Component_get_gameObject(&self->base.base.base)->base);
        return;
    }
    state.instance = self;
    ZolvaEngine::Object_DontDestroyOnLoad(&ZolvaEngine::Component_get_gameObject(&self->base.base.base)->base);

    // Reset before the read, so that values from an earlier component's config cannot carry over
    // when this config lacks the element.
    state.endpoint.clear();
    state.configSecure = true;
    state.configSeen = false;
    try
    {
        const auto onElement = [self](bcl::XmlReader* reader) { Analytics_OnConfigElement(self, reader); };
        if (state.useConfigText)
            ResourceUtil_ReadXmlElements(AnalyticsText(state.configText), onElement);
        else
            ResourceUtil_ReadXmlResourceElements(AnalyticsKey(kAnalyticsConfigResource), onElement, nullptr);
    }
    catch (const kavrin::ManagedException&)
    {
        AnalyticsLog(ZolvaEngine::LogType::Warning, "The analytics config is malformed; nothing is sent.");
        // The element may already have been read when the reader met the malformed part, so its
        // endpoint is dropped again; otherwise hits could go out despite the warning.
        state.endpoint.clear();
    }
    if (!state.configSeen)
        AnalyticsLog(ZolvaEngine::LogType::Warning, "No analytics config was found; nothing is sent.");
    // The config can only switch HTTPS off. A component whose own secureTransport is false stays
    // that way even if the config says "true".
    self->secureTransport = self->secureTransport && state.configSecure;

    // Client id.
    kavrin::String* idKey = AnalyticsKey(kAnalyticsClientIdKey);
    std::string clientId = ZolvaEngine::PlayerPrefs_HasKey(idKey) ? AnalyticsUtf8(ZolvaEngine::PlayerPrefs_GetStringDefault(idKey, kavrin_string_empty())) : "";
    // A missing, empty or short id is replaced: a stored "abc" has 3 bytes, fewer than 8, and
    // gives way to a new one.
    if (clientId.size() < kAnalyticsClientIdMinLength)
    {
        // Never logged: the id is what ties the hits to this device.
        clientId = AnalyticsMakeClientId();
        ZolvaEngine::PlayerPrefs_SetString(idKey, AnalyticsText(clientId));
        // Saved at once, because if the app ended before a later save, the next launch would make
        // another id and count as a new device.
        ZolvaEngine::PlayerPrefs_Save();
    }

    // Cache path.
    std::string cachePath;
    const std::string cacheName = AnalyticsUtf8(self->cacheFolderName);
    // With the cache off, the name empty or the name refused, cachePath stays empty and is passed
    // to Initialize like that.
    if (self->useOfflineCache && !cacheName.empty())
    {
        if (AnalyticsCacheNameIsSafe(cacheName))
            cachePath = state.device.persistentDataPath() + "/" + cacheName;
        else
            AnalyticsLog(ZolvaEngine::LogType::Warning, "The analytics cache name \"" + cacheName + "\" is not a plain file name; no offline cache.");
    }

    // Endpoint: HTTPS unless the config turns it off; a plain address under HTTPS is refused.
    std::string plain, secure;
    // rfind with position 0 tests the start of the text only, and by exact case. With HTTPS on, a
    // plain http address falls through to the warning and both texts stay empty; with it off, the
    // same address goes into plain.
    if (!state.endpoint.empty())
    {
        if (state.endpoint.rfind("https://", 0) == 0)
            secure = state.endpoint;
        else if (state.endpoint.rfind("http://", 0) == 0 && !self->secureTransport)
            plain = state.endpoint;
        else
            AnalyticsLog(ZolvaEngine::LogType::Warning, "The analytics endpoint is not an " + std::string(self->secureTransport ? "https" : "http") +
                                                            " address; nothing is sent.");
    }
    AnalyticsTracker_SetCollectionAddresses(AnalyticsText(plain), AnalyticsText(secure));

    // A tracker from an earlier component is used again and only initialised anew.
    if (state.tracker == nullptr)
        state.tracker = AnalyticsTracker_get_Instance();
    AnalyticsTracker_Initialize(state.tracker, &self->base, AnalyticsKey(kAnalyticsPropertyIdentifier), AnalyticsText(clientId),
                                AnalyticsKey(kAnalyticsApplicationName), self->appVersion, self->secureTransport, AnalyticsText(cachePath));
    if (AnalyticsTracker_CheckSettings(state.tracker))
        AnalyticsLog(ZolvaEngine::LogType::Warning, "The analytics settings are still their placeholders.");

    kavrin::String* optOutKey = AnalyticsKey(kAnalyticsOptOutKey);
    // Placed before the statistics below, so that a user who opted out in an earlier run sends
    // none on this launch. Without a stored choice the tracker's own setting stands.
    if (ZolvaEngine::PlayerPrefs_HasKey(optOutKey))
        AnalyticsTracker_SetDisabled(state.tracker, ZolvaEngine::PlayerPrefs_GetIntDefault(optOutKey, 0) != 0);

    kavrin::String* firstKey = AnalyticsKey(kAnalyticsFirstLaunchKey);
    // The key is written only when the events are sent. A launch that is opted out, or that has
    // neither cache nor connection, leaves it unset, and a later launch tries again.
    if (!AnalyticsTracker_get_IsDisabled(state.tracker) && self->sendSystemInfo &&
        (self->useOfflineCache || AnalyticsTracker_CanSendNow(state.tracker)) && !ZolvaEngine::PlayerPrefs_HasKey(firstKey))
    {
        // The loop pairs labels with kAnalyticsStatisticsActions by index, so both orders must
        // match: label 1, the device type, goes out under "DeviceType". The -1 passed below means
        // no value.
        const std::string labels[5] = {AnalyticsTracker_GetEnvironment().operatingSystem(), state.device.deviceTypeName(),
                                       AnalyticsTracker_GetEnvironment().deviceModel(), state.device.currentLanguage(), state.device.systemLanguageName()};
        for (int i = 0; i < 5; ++i)
            Analytics_SendNonInteractiveEvent(AnalyticsKey(kAnalyticsStatisticsCategory), AnalyticsKey(kAnalyticsStatisticsActions[i]),
                                              AnalyticsText(labels[i]), -1);
        // Later launches test only whether the key exists; the time is just a record.
        ZolvaEngine::PlayerPrefs_SetInt(firstKey, Analytics_GetUnixTime());
        ZolvaEngine::PlayerPrefs_Save();
    }

    if (self->sendExceptions)
    {
        // Found by name and parameter count, so renaming the handler or changing its three
        // parameters would break the hook without a compile error.
        kavrin::Method* handler = kavrin_class_get_method_from_name(App_Analytics, "Callback_HandleLog", 3);
        state.logCallback = kavrin_delegate_new(ZolvaEngine_Application_LogCallback, &self->base.base.base.base.header, handler);
        ZolvaEngine::Application_add_logMessageReceived(reinterpret_cast<ZolvaEngine::LogCallback*>(state.logCallback));
    }
}

void Analytics_OnDestroy(Analytics* self)
{
    AnalyticsStatics& state = AnalyticsState();
    // A duplicate that Awake destroyed also arrives here; without this test it would unhook the
    // log callback of the component that is still running.
    if (state.instance != self)
        return;
    if (state.tracker != nullptr)
        AnalyticsTracker_SaveState(state.tracker);
    if (state.logCallback != nullptr)
    {
        ZolvaEngine::Application_remove_logMessageReceived(reinterpret_cast<ZolvaEngine::LogCallback*>(state.logCallback));
        state.logCallback = nullptr;
    }
}

// The numbers follow kTypeNames. Asserts (1) and exceptions (4) qualify for a report, an error (0)
// does unless its text starts with the filter prefix, and warnings (2) and plain logs (3) do not.
void Analytics_Callback_HandleLog(Analytics* self, kavrin::String* condition, kavrin::String* stackTrace, ZolvaEngine::LogType logType)
{
    AnalyticsStatics& state = AnalyticsState();
    const int32_t type = static_cast<int32_t>(logType);
    const std::string text = AnalyticsUtf8(condition);
    bool report = false;
    if (type == 0)
        report = text.rfind(kAnalyticsErrorFilter, 0) != 0;
    else if (type == 1 || type == 4)
        report = true;
    if (!report || state.tracker == nullptr)
        return;
    AnalyticsTracker_ClearHit(state.tracker);
    const std::string trace = AnalyticsUtf8(stackTrace);
    // Only back-to-back repeats are dropped, and both text and trace must match: messages A, A, B,
    // A give three hits. This keeps an error that recurs each frame from flooding the tracker.
    if (text == AnalyticsUtf8(self->lastLogCondition) && trace == AnalyticsUtf8(self->lastLogStackTrace))
        return;
    if (type < 0 || type > 4)
        return;
    static const char* const kTypeNames[5] = {"Error", "Assert", "Warning", "Log", "Exception"};
    // An error "boom" yields "Log Error: boom", a line break and then the stack trace.
    const std::string description = std::string(kAnalyticsDescription1) + kTypeNames[type] + kAnalyticsDescription2 + text + kAnalyticsDescription3 + trace;
    // The last argument marks the hit as fatal: false for an error, true for an assert or an
    // exception.
    AnalyticsTracker_SendExceptionHit(state.tracker, AnalyticsText(description), type != 0);
    // Null is stored as empty text, which keeps both fields non-null for the next comparison.
    self->lastLogCondition = condition != nullptr ? condition : kavrin_string_empty();
    self->lastLogStackTrace = stackTrace != nullptr ? stackTrace : kavrin_string_empty();
}

Analytics* Analytics_get_Instance() { return AnalyticsState().instance; }

kavrin::String* Analytics_get_AppVersion(Analytics* self) { return self != nullptr ? self->appVersion : kavrin_string_empty(); }

// Reads the replaceable clock, so a test that sets unixTime also fixes the client id's time part
// and the first-launch stamp.
int32_t Analytics_GetUnixTime() { return static_cast<int32_t>(AnalyticsState().device.unixTime()); }

// Works before Awake too: with no tracker yet, the choice is only stored, and Awake applies it
// later.
void Analytics_SetOptOut(bool optOut)
{
    if (AnalyticsState().tracker != nullptr)
        AnalyticsTracker_SetDisabled(AnalyticsState().tracker, optOut);
    ZolvaEngine::PlayerPrefs_SetInt(AnalyticsKey(kAnalyticsOptOutKey), optOut ? 1 : 0);
    ZolvaEngine::PlayerPrefs_Save();
}

// Builds the hit step by step in the shared tracker, so the calls from BeginHit to SendHit belong
// together. A null label and a negative value are left out; a value of 0 is sent.
void Analytics_SendNonInteractiveEvent(kavrin::String* category, kavrin::String* action, kavrin::String* label, int32_t value)
{
    AnalyticsTracker* tracker = AnalyticsState().tracker;
    if (tracker == nullptr || AnalyticsTracker_get_IsDisabled(tracker))
        return;
    AnalyticsTracker_BeginHit(tracker, kAnalyticsHitEvent);
    AnalyticsTracker_AddEventCategory(tracker, category);
    AnalyticsTracker_AddEventAction(tracker, action);
    if (label != nullptr)
        AnalyticsTracker_AddEventLabel(tracker, label);
    if (value >= 0)
        AnalyticsTracker_AddEventValue(tracker, value);
    AnalyticsTracker_AppendFixedParameter(tracker);
    AnalyticsTracker_SendHit(tracker);
}

// A view reported before Awake has set the tracker is dropped, not queued.
void Analytics_SendScreenView(kavrin::String* screenName)
{
    if (AnalyticsState().tracker != nullptr)
        AnalyticsTracker_SendScreenViewHit(AnalyticsState().tracker, screenName);
}

void Analytics_Start(Analytics*) {}
void Analytics_Update(Analytics*) {}

AnalyticsTracker* Analytics_get_Tracker() { return AnalyticsState().tracker; }

// Has to come before the component's Awake, which reads the config once, and after
// Analytics_ResetForTests, which clears the text and its flag.
void Analytics_SetConfigTextForTests(const std::string& text)
{
    AnalyticsState().useConfigText = true;
    AnalyticsState().configText = text;
}

void Analytics_ResetForTests()
{
    AnalyticsStatics& state = AnalyticsState();
    // Unhooked before the state is replaced, since the delegate needed for the removal would be
    // lost with it. The stored preferences are not touched: client id, opt-out and first-launch
    // key carry over into the next test.
    if (state.logCallback != nullptr)
        ZolvaEngine::Application_remove_logMessageReceived(reinterpret_cast<ZolvaEngine::LogCallback*>(state.logCallback));
    state = AnalyticsStatics();
}
}

// Awake looks up Callback_HandleLog in this class by name, so its entry has to keep that name and
// its three parameters.
KAVRIN_BEGIN_CLASS(App_Analytics, App::Analytics, App::kAppScriptAssembly, "public class App.Analytics : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(appVersion, "private")
    KAVRIN_FIELD(secureTransport, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(useOfflineCache, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(sendSystemInfo, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(sendExceptions, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(sendExceptionsInEditor, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(cacheFolderName, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(lastLogCondition, "private")
    KAVRIN_FIELD(lastLogStackTrace, "private")
    KAVRIN_METHOD(App::Analytics_ctor, "public .ctor()")
    KAVRIN_METHOD(App::Analytics_Awake, "private Awake()")
    KAVRIN_METHOD(App::Analytics_OnDestroy, "private OnDestroy()")
    KAVRIN_METHOD(App::Analytics_Start, "private Start()")
    KAVRIN_METHOD(App::Analytics_Update, "private Update()")
    KAVRIN_METHOD(App::Analytics_Callback_HandleLog, "public Callback_HandleLog(condition, stackTrace, type)")
    KAVRIN_METHOD(App::Analytics_get_Instance, "public static get_Instance()")
    KAVRIN_METHOD(App::Analytics_get_AppVersion, "public get_AppVersion()")
    KAVRIN_METHOD(App::Analytics_GetUnixTime, "public static GetUnixTime()")
    KAVRIN_METHOD(App::Analytics_SetOptOut, "public static SetOptOut(optOut)")
    KAVRIN_METHOD(App::Analytics_SendNonInteractiveEvent, "public static SendNonInteractiveEvent(category, action, label, value)")
    KAVRIN_METHOD(App::Analytics_SendScreenView, "public static SendScreenView(screenName)")
    KAVRIN_METHOD(App::Analytics_OnConfigElement, "public OnConfigElement(reader)")
KAVRIN_END_CLASS()
