// ZolvaEngine.iOS.LocalNotification: holds a native notification, released when the holder is
// finalised. Dates the platform gives relative to its own reference date convert through
// referenceDateTicks.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

KAVRIN_DECLARE_CLASS(ZolvaEngine_iOS_LocalNotification);

namespace ZolvaEngine::iOS
{
struct LocalNotification
{
    kavrin::Object header;
    intptr_t notificationPtr;
};
struct LocalNotificationStatics { int64_t referenceDateTicks; };

namespace
{
KAVRIN_EXTERN(NotificationHelper_DestroyLocal, "ZolvaEngine.iOS.NotificationHelper::DestroyLocal(System.IntPtr)", void(intptr_t));

// 2001-01-01 00:00:00 UTC in 100-nanosecond ticks since 0001-01-01.
constexpr int64_t kReferenceDateTicks = 631139040000000000;

void LocalNotification_cctor()
{
    kavrin::ClassStatics<LocalNotificationStatics>(ZolvaEngine_iOS_LocalNotification)->referenceDateTicks = kReferenceDateTicks;
}
// The runtime's base finaliser does nothing, so nothing is left to run when the release raises.
void LocalNotification_Finalize(LocalNotification* self) { NotificationHelper_DestroyLocal(self->notificationPtr); }
}
}

using namespace ZolvaEngine::iOS;

KAVRIN_BEGIN_CLASS(ZolvaEngine_iOS_LocalNotification, LocalNotification, ZolvaEngine::kCoreModuleAssembly,
                   "public sealed class ZolvaEngine.iOS.LocalNotification")
    KAVRIN_FIELD(notificationPtr, "private")
    KAVRIN_STATICS(LocalNotificationStatics)
    KAVRIN_STATIC_FIELD(referenceDateTicks, "private static")
    KAVRIN_METHOD(LocalNotification_cctor, ".cctor()")
    KAVRIN_METHOD(LocalNotification_Finalize, "protected override Finalize()")
KAVRIN_END_CLASS()
