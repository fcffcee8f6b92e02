// ZolvaEngine.Analytics.AnalyticsSessionInfo: the native client reports every session state
// change through CallSessionStateChanged, which hands it to the subscribers of
// sessionStateChanged, if any.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/ZolvaAnalyticsModule/ZolvaAnalyticsModule.h"

namespace ZolvaEngine
{
namespace Analytics
{
namespace
{
// Relays session state changes from the native client to script subscribers. The handler lives in
// the class's static storage, and a delivery passes the state, session id, elapsed time and
// changed flag through to it unaltered. The tables below register the state enum, the static
// field, the entry point and the delegate type, whose parameter list must match the arguments
// passed here.
void AnalyticsSessionInfo_CallSessionStateChanged(AnalyticsSessionState sessionState, kavrin::Int64 sessionId, kavrin::Int64 sessionElapsedTime,
                                                  bool sessionChanged)
{
    // Read once: a subscriber that unsubscribes during the call does not change this delivery.
    SessionStateChanged* handler = kavrin::ClassStatics<AnalyticsSessionInfoStatics>(ZolvaEngine_Analytics_AnalyticsSessionInfo)->sessionStateChanged;
    // The field is null while nobody is subscribed, and the report is then dropped; nothing is
    // queued for later subscribers.
    if (handler != nullptr)
        kavrin::InvokeDelegate<void>(&handler->base, sessionState, sessionId, sessionElapsedTime, sessionChanged);
}
}
}
}

using namespace ZolvaEngine;
using namespace ZolvaEngine::Analytics;

// The values are written as literals here, so they must be kept in step with the C++ enum and with
// the numbers the native client sends.
KAVRIN_BEGIN_CLASS(ZolvaEngine_Analytics_AnalyticsSessionState, AnalyticsSessionState, kZolvaAnalyticsModuleAssembly,
                   "public enum ZolvaEngine.Analytics.AnalyticsSessionState : int")
    KAVRIN_ENUM_VALUE(kSessionStopped, 0)
    KAVRIN_ENUM_VALUE(kSessionStarted, 1)
    KAVRIN_ENUM_VALUE(kSessionPaused, 2)
    KAVRIN_ENUM_VALUE(kSessionResumed, 3)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Analytics_AnalyticsSessionInfo, kavrin::Object, kZolvaAnalyticsModuleAssembly,
                   "public static class ZolvaEngine.Analytics.AnalyticsSessionInfo")
    KAVRIN_STATICS(AnalyticsSessionInfoStatics)
    KAVRIN_STATIC_FIELD(sessionStateChanged, "private static")
    KAVRIN_METHOD(AnalyticsSessionInfo_CallSessionStateChanged,
                  "internal static CallSessionStateChanged(sessionState, sessionId, sessionElapsedTime, sessionChanged)")
KAVRIN_END_CLASS()

KAVRIN_DELEGATE(ZolvaEngine_Analytics_AnalyticsSessionInfo_SessionStateChanged, SessionStateChanged, kZolvaAnalyticsModuleAssembly,
                "public sealed class ZolvaEngine.Analytics.AnalyticsSessionInfo/SessionStateChanged",
                void(AnalyticsSessionState, kavrin::Int64, kavrin::Int64, bool))
