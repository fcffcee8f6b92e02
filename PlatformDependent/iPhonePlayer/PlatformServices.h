#pragma once

// Small services of the platform layer: system font lookup, string conversions, and the slots
// filled for crash reports.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"

#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CallbackArray.h"

#include <string>

namespace zplatform
{
    class PlatformDictionary;
    class PlatformNotification;
}

struct SystemFont
{
    core::string fontName;
    core::string familyName;
    core::string styleName;
    core::string filePath;
    bool bold = false;
    bool italic = false;
};

// The matching installed font; four empty strings and both flags false when none matches.
SystemFont ZolvaFindSystemFont(const core::string& family, bool bold, bool italic);
void ZolvaGetFallbackFontNames(dynamic_array<core::string>& names);
// "A" to "Z" become lower case; other bytes stay.
void ZolvaToLowerASCII(core::string& text);

// Platform strings are UTF-8 byte strings here.
core::string ZolvaStringFromPlatform(const std::string* text);
std::string ZolvaPlatformStringFromEngine(const core::string& text);
std::string ZolvaPlatformStringFromC(const char* text);

// A script string array with one new string per engine string, in order; null while the
// scripting runtime is not up.
ScriptingArrayPtr ZolvaStringsToScriptArray(const dynamic_array<core::string>& strings);

// Crash-context slots: the unhandled script exception (name, message, stack trace).
void ZolvaSetUnhandledExceptionInfo(const char* name, const char* message, const char* stackTrace);
bool ZolvaHasUnhandledExceptionInfo();
const char* ZolvaGetUnhandledExceptionInfo(int index);

// The graphics capabilities' first text, stored after graphics initialization (empty before).
const char* ZolvaGetCrashContextGraphicsText();
// The analytics identifiers (0-2; the third is the device's unique identifier or "unknown") and
// the client, stored when the analytics client is ready.
const char* ZolvaGetCrashContextAnalyticsIdentifier(int index);
void* ZolvaGetCrashContextAnalyticsClient();

// Raised by the analytics client once it is ready: (client, three identifiers).
typedef CallbackArrayN<void*, const char*, const char*, const char*> AnalyticsClientReadyList;
AnalyticsClientReadyList& GetAnalyticsClientReadyCallbacks();
// At runtime initialization: the two crash-context callbacks are registered (after graphics
// initialization; analytics ready); at runtime cleanup they are removed.
void ZolvaRegisterCrashContextCallbacks();
void ZolvaUnregisterCrashContextCallbacks();

// Platform dictionaries (request headers).
zplatform::PlatformDictionary* ZolvaNewPlatformDictionary(size_t capacity);
void ZolvaPlatformDictionarySetString(zplatform::PlatformDictionary* dictionary, const core::string& key, const core::string& value);

// Local notifications received by the shell, kept (retained) in arrival order for the life of
// the process.
void ZolvaReceiveLocalNotification(zplatform::PlatformNotification* notification);
int ZolvaGetReceivedLocalNotificationCount();
zplatform::PlatformNotification* ZolvaGetReceivedLocalNotification(int index);
void ZolvaClearReceivedLocalNotificationsForTests();
// The native slot of a script notification object: cleared, its notification released.
void ZolvaDestroyLocalNotification(zplatform::PlatformNotification** slot);

// The native side of a script remote-notification object.
struct RemoteNotificationRecord
{
    core::string alertBody;
    core::string soundName;
    core::string category;
    zplatform::PlatformDictionary* userInfo = nullptr;
};
// Releases the dictionary and destroys the strings (the record's memory stays the caller's).
void ZolvaDestroyRemoteNotification(RemoteNotificationRecord* record);
