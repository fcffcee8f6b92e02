// ZolvaEngine.RemoteConfigSettings: a script object owning one native settings record, released
// once by Destroy (also from Dispose and the finaliser); the native client announces applied
// settings through RemoteConfigSettingsUpdated.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/ZolvaAnalyticsModule/ZolvaAnalyticsModule.h"

namespace ZolvaEngine
{
namespace
{
// Manages the lifetime of a native settings record held by a script object and passes update
// notices to that object's subscribers. Dispose and the finaliser both release through Destroy,
// with m_Ptr as the shared sign of whether a record is still held. Notices arrive with the
// settings object as an argument, so each instance has its own handler.
KAVRIN_EXTERN(RemoteConfigSettings_Internal_Destroy_Native, "ZolvaEngine.RemoteConfigSettings::Internal_Destroy(System.IntPtr)", void(intptr_t));

void RemoteConfigSettings_Destroy(RemoteConfigSettings* self)
{
    if (self->m_Ptr != 0)
    {
        RemoteConfigSettings_Internal_Destroy_Native(self->m_Ptr);
        // Zero means released, so a second Dispose, or Destroy after Dispose, skips the native
        // call.
        self->m_Ptr = 0;
    }
}

void RemoteConfigSettings_Dispose(RemoteConfigSettings* self)
{
    RemoteConfigSettings_Destroy(self);
    // Comes after Destroy, so if the release raises, the finaliser stays armed.
    kavrin_gc_suppress_finalize(&self->header);
}

// The runtime's base finaliser does nothing, so a raising Destroy leaves nothing else undone.
void RemoteConfigSettings_Finalize(RemoteConfigSettings* self) { RemoteConfigSettings_Destroy(self); }

void RemoteConfigSettings_RemoteConfigSettingsUpdated(RemoteConfigSettings* settings, bool wasUpdatedFromServer)
{
    // The entry point is static and gets the object as a plain argument, so null is checked by
    // hand to give scripts the usual exception.
    if (settings == nullptr)
        kavrin_raise_null_reference();
    RemoteConfigUpdatedHandler* handler = settings->Updated;
    if (handler != nullptr)
        kavrin::InvokeDelegate<void>(&handler->base, wasUpdatedFromServer);
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_RemoteConfigSettings, RemoteConfigSettings, kZolvaAnalyticsModuleAssembly,
                   "public class ZolvaEngine.RemoteConfigSettings : System.IDisposable")
    KAVRIN_FIELD(m_Ptr, "internal")
    KAVRIN_FIELD(Updated, "private")
    KAVRIN_METHOD(RemoteConfigSettings_Finalize, "protected override Finalize()")
    KAVRIN_METHOD(RemoteConfigSettings_Destroy, "private Destroy()")
    KAVRIN_METHOD(RemoteConfigSettings_Dispose, "public Dispose()")
    KAVRIN_METHOD(RemoteConfigSettings_Internal_Destroy_Native, "internal static Internal_Destroy(ptr)")
    KAVRIN_METHOD(RemoteConfigSettings_RemoteConfigSettingsUpdated, "internal static RemoteConfigSettingsUpdated(rcs, updatedFromServer)")
KAVRIN_END_CLASS()

KAVRIN_DELEGATE(ZolvaEngine_RemoteConfigSettings_UpdatedHandler, RemoteConfigUpdatedHandler, kZolvaAnalyticsModuleAssembly,
                "public sealed class ZolvaEngine.RemoteConfigSettings/UpdatedHandler", void(bool))
