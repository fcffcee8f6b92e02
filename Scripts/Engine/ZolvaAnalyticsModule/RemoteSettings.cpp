// ZolvaEngine.RemoteSettings: the native client announces a fetch, its completion and applied
// settings through three entry points, each handing the news to its event's subscribers, if any.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/ZolvaAnalyticsModule/ZolvaAnalyticsModule.h"

namespace ZolvaEngine
{
namespace
{
// Passes remote settings news from the native client to script subscribers, one static handler
// field for each of three events. Each entry point fetches the statics through this accessor,
// copies its handler into a local and invokes it if it is not null. The events are independent: no
// entry point calls another or records that it ran, so their order is the client's alone.
RemoteSettingsStatics* RemoteSettings_Statics() { return kavrin::ClassStatics<RemoteSettingsStatics>(ZolvaEngine_RemoteSettings); }

// The client passes whether the last update came from the server; subscribers are not told.
void RemoteSettings_RemoteSettingsUpdated(bool)
{
    // The local copy keeps the null check and the call on the same delegate, even if the field is
    // changed during delivery.
    RemoteSettingsUpdatedEventHandler* handler = RemoteSettings_Statics()->Updated;
    if (handler != nullptr)
        kavrin::InvokeDelegate<void>(&handler->base);
}

// Carries no data; with no subscriber the notice is dropped.
void RemoteSettings_RemoteSettingsBeforeFetchFromServer()
{
    RemoteSettingsBeforeFetchHandler* handler = RemoteSettings_Statics()->BeforeFetchFromServer;
    if (handler != nullptr)
        kavrin::InvokeDelegate<void>(&handler->base);
}

// Unlike the plain update notice, this one hands all its arguments on, with the server response as
// the raw integer received.
void RemoteSettings_RemoteSettingsUpdateCompleted(bool wasUpdatedFromServer, bool settingsChanged, int32_t serverResponse)
{
    RemoteSettingsCompletedHandler* handler = RemoteSettings_Statics()->Completed;
    if (handler != nullptr)
        kavrin::InvokeDelegate<void>(&handler->base, wasUpdatedFromServer, settingsChanged, serverResponse);
}
}
}

using namespace ZolvaEngine;

// The handler fields are registered as statics of the script class, so scripts and the entry
// points above work on the same storage.
KAVRIN_BEGIN_CLASS(ZolvaEngine_RemoteSettings, kavrin::Object, kZolvaAnalyticsModuleAssembly, "public static class ZolvaEngine.RemoteSettings")
    KAVRIN_STATICS(RemoteSettingsStatics)
    KAVRIN_STATIC_FIELD(Updated, "private static")
    KAVRIN_STATIC_FIELD(BeforeFetchFromServer, "private static")
    KAVRIN_STATIC_FIELD(Completed, "private static")
    KAVRIN_METHOD(RemoteSettings_RemoteSettingsUpdated, "internal static RemoteSettingsUpdated(wasLastUpdatedFromServer)")
    KAVRIN_METHOD(RemoteSettings_RemoteSettingsBeforeFetchFromServer, "internal static RemoteSettingsBeforeFetchFromServer()")
    KAVRIN_METHOD(RemoteSettings_RemoteSettingsUpdateCompleted,
                  "internal static RemoteSettingsUpdateCompleted(wasUpdatedFromServer, settingsChanged, serverResponse)")
KAVRIN_END_CLASS()

KAVRIN_DELEGATE(ZolvaEngine_RemoteSettings_UpdatedEventHandler, RemoteSettingsUpdatedEventHandler, kZolvaAnalyticsModuleAssembly,
                "public sealed class ZolvaEngine.RemoteSettings/UpdatedEventHandler", void())
KAVRIN_DELEGATE(ZolvaEngine_RemoteSettings_BeforeFetchFromServerHandler, RemoteSettingsBeforeFetchHandler, kZolvaAnalyticsModuleAssembly,
                "public sealed class ZolvaEngine.RemoteSettings/BeforeFetchFromServerHandler", void())
KAVRIN_DELEGATE(ZolvaEngine_RemoteSettings_CompletedHandler, RemoteSettingsCompletedHandler, kZolvaAnalyticsModuleAssembly,
                "public sealed class ZolvaEngine.RemoteSettings/CompletedHandler", void(bool, bool, int32_t))
