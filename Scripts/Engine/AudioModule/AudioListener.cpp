// ZolvaEngine.AudioListener: the store of extension properties that script code set before the
// listener's extension existed (read by index, cleared per extension name). Property names pass by
// address.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/AudioModule/AudioModule.h"

namespace ZolvaEngine
{
namespace
{
KAVRIN_EXTERN(AudioListener_GetNumExtensionProperties_Native, "ZolvaEngine.AudioListener::GetNumExtensionProperties()", int32_t(AudioListener*));
KAVRIN_EXTERN(AudioListener_ReadExtensionPropertyValue_Native, "ZolvaEngine.AudioListener::ReadExtensionPropertyValue(System.Int32)",
              float(AudioListener*, int32_t));
// Registered as static, so the listener is an explicit first parameter in the string, unlike in
// the two bindings above. The name comes back through the last parameter, not as a return value.
KAVRIN_EXTERN(AudioListener_INTERNAL_CALL_ReadExtensionName,
              "ZolvaEngine.AudioListener::INTERNAL_CALL_ReadExtensionName(ZolvaEngine.AudioListener,System.Int32,ZolvaEngine.PropertyName&)",
              void(AudioListener*, int32_t, PropertyName&));
KAVRIN_EXTERN(AudioListener_INTERNAL_CALL_ReadExtensionPropertyName,
              "ZolvaEngine.AudioListener::INTERNAL_CALL_ReadExtensionPropertyName(ZolvaEngine.AudioListener,System.Int32,ZolvaEngine.PropertyName&)",
              void(AudioListener*, int32_t, PropertyName&));
KAVRIN_EXTERN(AudioListener_INTERNAL_CALL_ClearExtensionProperties,
              "ZolvaEngine.AudioListener::INTERNAL_CALL_ClearExtensionProperties(ZolvaEngine.AudioListener,ZolvaEngine.PropertyName&)",
              void(AudioListener*, PropertyName&));

}

// The native binding is local to this file, so other audio code reaches it through this wrapper,
// which the module header declares.
int32_t AudioListener_GetNumExtensionProperties(AudioListener* self) { return AudioListener_GetNumExtensionProperties_Native(self); }
// The index goes to native code as given; no range check happens here.
float AudioListener_ReadExtensionPropertyValue(AudioListener* self, int32_t index) { return AudioListener_ReadExtensionPropertyValue_Native(self, index); }

PropertyName AudioListener_ReadExtensionName(AudioListener* self, int32_t listenerIndex)
{
    // Zeroed first, so the result is a defined value even if the native call writes nothing to it.
    PropertyName name = {};
    AudioListener_INTERNAL_CALL_ReadExtensionName(self, listenerIndex, name);
    return name;
}

// Differs from ReadExtensionName in the binding it calls: one gives the extension's name, the
// other the property's name, for the index passed in.
PropertyName AudioListener_ReadExtensionPropertyName(AudioListener* self, int32_t listenerIndex)
{
    PropertyName name = {};
    AudioListener_INTERNAL_CALL_ReadExtensionPropertyName(self, listenerIndex, name);
    return name;
}

void AudioListener_ClearExtensionProperties(AudioListener* self, PropertyName extensionName)
{
    // Native code gets the address of this local, which is valid until the function returns.
    // Anything written through it is dropped and never reaches the caller.
    PropertyName local = extensionName;
    AudioListener_INTERNAL_CALL_ClearExtensionProperties(self, local);
}
}

using namespace ZolvaEngine;

// The INTERNAL_CALL rows register the native bindings themselves, while the count and value rows
// register the C++ wrappers. The managed names in the strings carry no AudioListener_ prefix.
KAVRIN_BEGIN_CLASS(ZolvaEngine_AudioListener, AudioListener, kAudioModuleAssembly, "public sealed class ZolvaEngine.AudioListener : ZolvaEngine.Behaviour")
    KAVRIN_FIELD(spatializerExtension, "internal")
    KAVRIN_METHOD(AudioListener_GetNumExtensionProperties, "internal GetNumExtensionProperties()")
    KAVRIN_METHOD(AudioListener_ReadExtensionPropertyValue, "internal ReadExtensionPropertyValue(listenerIndex)")
    KAVRIN_METHOD(AudioListener_INTERNAL_CALL_ReadExtensionName, "private static INTERNAL_CALL_ReadExtensionName(self, listenerIndex, out value)")
    KAVRIN_METHOD(AudioListener_INTERNAL_CALL_ReadExtensionPropertyName,
                  "private static INTERNAL_CALL_ReadExtensionPropertyName(self, listenerIndex, out value)")
    KAVRIN_METHOD(AudioListener_INTERNAL_CALL_ClearExtensionProperties, "private static INTERNAL_CALL_ClearExtensionProperties(self, ref extensionName)")
    KAVRIN_METHOD(AudioListener_ReadExtensionName, "internal ReadExtensionName(listenerIndex)")
    KAVRIN_METHOD(AudioListener_ReadExtensionPropertyName, "internal ReadExtensionPropertyName(listenerIndex)")
    KAVRIN_METHOD(AudioListener_ClearExtensionProperties, "internal ClearExtensionProperties(extensionName)")
KAVRIN_END_CLASS()
