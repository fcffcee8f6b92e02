// ZolvaEngine.iOS.RemoteNotification: holds a native notification, released when the holder is
// finalised.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

// Ties the life of a native notification to a script object, whose finaliser hands the stored
// pointer to the native destroy call.
KAVRIN_DECLARE_CLASS(ZolvaEngine_iOS_RemoteNotification);

namespace ZolvaEngine::iOS
{
struct RemoteNotification
{
    // Must stay first, so that a pointer to the struct is also a pointer to its object header.
    kavrin::Object header;
    // Passed on for destruction at finalisation, so a copy of it must not be used after that.
    intptr_t notificationPtr;
};

namespace
{
KAVRIN_EXTERN(NotificationHelper_DestroyRemote, "ZolvaEngine.iOS.NotificationHelper::DestroyRemote(System.IntPtr)", void(intptr_t));

void RemoteNotification_Finalize(RemoteNotification* self) { NotificationHelper_DestroyRemote(self->notificationPtr); }
}
}

using namespace ZolvaEngine::iOS;

KAVRIN_BEGIN_CLASS(ZolvaEngine_iOS_RemoteNotification, RemoteNotification, ZolvaEngine::kCoreModuleAssembly,
                   "public sealed class ZolvaEngine.iOS.RemoteNotification")
    KAVRIN_FIELD(notificationPtr, "private")
    KAVRIN_METHOD(RemoteNotification_Finalize, "protected override Finalize()")
KAVRIN_END_CLASS()
