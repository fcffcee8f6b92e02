#include "PlatformDependent/iPhonePlayer/PlatformServices.h"

#include "Platform/Fonts/FontLookup.h"
#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Notifications/PlatformNotification.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace
{
    bool gHasException = false;
    std::string gException[3];
}

SystemFont ZolvaFindSystemFont(const core::string& family, bool bold, bool italic)
{
    SystemFont font;
    zplatform::FontMatch match = zplatform::FindSystemFont(std::string(family.c_str(), family.size()), bold, italic);
    if (!match.found)
        return font;
    font.fontName = match.fontName.c_str();
    font.familyName = match.familyName.c_str();
    font.styleName = match.styleName.c_str();
    font.filePath = match.filePath.c_str();
    font.bold = match.bold;
    font.italic = match.italic;
    return font;
}

void ZolvaGetFallbackFontNames(dynamic_array<core::string>& names)
{
    names.clear();
    for (const std::string& name : zplatform::GetFallbackFontNames())
        names.push_back(core::string(name.c_str()));
}

void ZolvaToLowerASCII(core::string& text)
{
    for (size_t i = 0; i < text.size(); ++i)
    {
        char& c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    }
}

core::string ZolvaStringFromPlatform(const std::string* text)
{
    return text == nullptr ? core::string() : core::string(text->c_str(), text->size());
}

std::string ZolvaPlatformStringFromEngine(const core::string& text)
{
    return std::string(text.c_str(), text.size());
}

std::string ZolvaPlatformStringFromC(const char* text)
{
    return text == nullptr ? std::string() : std::string(text);
}

void ZolvaSetUnhandledExceptionInfo(const char* name, const char* message, const char* stackTrace)
{
    gHasException = true;
    gException[0] = name != nullptr ? name : "";
    gException[1] = message != nullptr ? message : "";
    gException[2] = stackTrace != nullptr ? stackTrace : "";
}

bool ZolvaHasUnhandledExceptionInfo() { return gHasException; }
const char* ZolvaGetUnhandledExceptionInfo(int index) { return index >= 0 && index < 3 ? gException[index].c_str() : nullptr; }

ScriptingArrayPtr ZolvaStringsToScriptArray(const dynamic_array<core::string>& strings)
{
    if (!IsScriptingBridgeInitialized() || !kavrin_is_initialized())
        return nullptr;
    ScriptingArrayPtr array = ScriptingArrayNew(GetCorlibClass("System", "String"), sizeof(void*), strings.size());
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < strings.size(); ++i)
        *static_cast<ScriptingStringPtr*>(ScriptingArrayElementPtr(array, i, sizeof(void*))) =
            ScriptingStringNewWithLength(strings[i].c_str(), strings[i].size());
    return array;
}

namespace
{
    std::string gGraphicsText;
    std::string gAnalyticsIdentifiers[3];
    void* gAnalyticsClient = nullptr;
    constinit AnalyticsClientReadyList gAnalyticsReady;
    std::vector<zplatform::PlatformNotification*> gReceivedLocalNotifications;

    void StoreGraphicsText()
    {
        gGraphicsText = GetGraphicsCaps().rendererString.c_str();
    }

    void StoreAnalyticsIdentifiers(void* client, const char* first, const char* second, const char* third)
    {
        gAnalyticsIdentifiers[0] = first != nullptr ? first : "";
        gAnalyticsIdentifiers[1] = second != nullptr ? second : "";
        gAnalyticsIdentifiers[2] = third != nullptr ? third : "";
        gAnalyticsClient = client;
    }
}

const char* ZolvaGetCrashContextGraphicsText() { return gGraphicsText.c_str(); }

const char* ZolvaGetCrashContextAnalyticsIdentifier(int index)
{
    return index >= 0 && index < 3 ? gAnalyticsIdentifiers[index].c_str() : "";
}

void* ZolvaGetCrashContextAnalyticsClient() { return gAnalyticsClient; }

AnalyticsClientReadyList& GetAnalyticsClientReadyCallbacks() { return gAnalyticsReady; }

void ZolvaRegisterCrashContextCallbacks()
{
    GlobalCallbacks::Get().initializedEngineGraphics.Register(&StoreGraphicsText);
    gAnalyticsReady.Register(&StoreAnalyticsIdentifiers);
}

void ZolvaUnregisterCrashContextCallbacks()
{
    GlobalCallbacks::Get().initializedEngineGraphics.Unregister(&StoreGraphicsText);
    gAnalyticsReady.Unregister(&StoreAnalyticsIdentifiers);
}

zplatform::PlatformDictionary* ZolvaNewPlatformDictionary(size_t capacity)
{
    return zplatform::PlatformDictionary::Create(capacity);
}

void ZolvaPlatformDictionarySetString(zplatform::PlatformDictionary* dictionary, const core::string& key, const core::string& value)
{
    if (dictionary != nullptr)
        dictionary->SetString(ZolvaPlatformStringFromEngine(key), ZolvaPlatformStringFromEngine(value));
}

void ZolvaReceiveLocalNotification(zplatform::PlatformNotification* notification)
{
    if (notification == nullptr)
        return;
    notification->Retain();
    gReceivedLocalNotifications.push_back(notification);
}

int ZolvaGetReceivedLocalNotificationCount() { return (int)gReceivedLocalNotifications.size(); }

zplatform::PlatformNotification* ZolvaGetReceivedLocalNotification(int index)
{
    return index >= 0 && index < (int)gReceivedLocalNotifications.size() ? gReceivedLocalNotifications[index] : nullptr;
}

void ZolvaClearReceivedLocalNotificationsForTests()
{
    for (zplatform::PlatformNotification* notification : gReceivedLocalNotifications)
        notification->Release();
    gReceivedLocalNotifications.clear();
}

void ZolvaDestroyLocalNotification(zplatform::PlatformNotification** slot)
{
    if (slot == nullptr || *slot == nullptr)
        return;
    zplatform::PlatformNotification* notification = *slot;
    *slot = nullptr;
    notification->Release();
}

void ZolvaDestroyRemoteNotification(RemoteNotificationRecord* record)
{
    if (record == nullptr)
        return;
    if (record->userInfo != nullptr)
        record->userInfo->Release();
    record->userInfo = nullptr;
    record->alertBody = core::string();
    record->soundName = core::string();
    record->category = core::string();
}
