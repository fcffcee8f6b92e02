// ZolvaEngine.AudioSource: playing a clip, and the store of extension properties that script code
// set before an extension existed (read by index, cleared per extension name). Property names
// pass by address.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/AudioModule/AudioModule.h"

namespace ZolvaEngine
{
namespace
{
// These bindings pass the source as the instance, so the managed parameter lists leave it out
// while the C++ types put it first.
KAVRIN_EXTERN(AudioSource_get_isPlaying_Native, "ZolvaEngine.AudioSource::get_isPlaying()", bool(AudioSource*));
KAVRIN_EXTERN(AudioSource_get_clip_Native, "ZolvaEngine.AudioSource::get_clip()", AudioClip*(AudioSource*));
KAVRIN_EXTERN(AudioSource_set_clip_Native, "ZolvaEngine.AudioSource::set_clip(ZolvaEngine.AudioClip)", void(AudioSource*, AudioClip*));
// The delay is unsigned 64-bit on both sides, so a negative value cannot be expressed.
KAVRIN_EXTERN(AudioSource_Play_Native, "ZolvaEngine.AudioSource::Play(System.UInt64)", void(AudioSource*, kavrin::UInt64));
KAVRIN_EXTERN(AudioSource_get_spatializeInternal_Native, "ZolvaEngine.AudioSource::get_spatializeInternal()", bool(AudioSource*));
KAVRIN_EXTERN(AudioSource_GetNumExtensionProperties_Native, "ZolvaEngine.AudioSource::GetNumExtensionProperties()", int32_t(AudioSource*));
KAVRIN_EXTERN(AudioSource_ReadExtensionPropertyValue_Native, "ZolvaEngine.AudioSource::ReadExtensionPropertyValue(System.Int32)",
              float(AudioSource*, int32_t));
// A static binding, so here the source does appear in the managed parameter list. The name is an
// output, written through the reference.
KAVRIN_EXTERN(AudioSource_INTERNAL_CALL_ReadExtensionName,
              "ZolvaEngine.AudioSource::INTERNAL_CALL_ReadExtensionName(ZolvaEngine.AudioSource,System.Int32,ZolvaEngine.PropertyName&)",
              void(AudioSource*, int32_t, PropertyName&));
KAVRIN_EXTERN(AudioSource_INTERNAL_CALL_ReadExtensionPropertyName,
              "ZolvaEngine.AudioSource::INTERNAL_CALL_ReadExtensionPropertyName(ZolvaEngine.AudioSource,System.Int32,ZolvaEngine.PropertyName&)",
              void(AudioSource*, int32_t, PropertyName&));
// The reference carries an input here, not a result, although its type looks the same as in the
// two reading bindings.
KAVRIN_EXTERN(AudioSource_INTERNAL_CALL_ClearExtensionProperties,
              "ZolvaEngine.AudioSource::INTERNAL_CALL_ClearExtensionProperties(ZolvaEngine.AudioSource,ZolvaEngine.PropertyName&)",
              void(AudioSource*, PropertyName&));

// This setter and the two play functions stay local to the file: they are reached through the
// registration table and are not declared in the module header.
void AudioSource_set_clip(AudioSource* self, AudioClip* value) { AudioSource_set_clip_Native(self, value); }
// Does not tell the extension manager that playback began. That news arrives separately, when
// native code calls AudioSettings_InvokeOnAudioSourcePlay.
void AudioSource_Play(AudioSource* self, kavrin::UInt64 delay) { AudioSource_Play_Native(self, delay); }
// The managed overload Play() without arguments. It has its own C++ name so that its registration
// row points at one definite function, and it equals Play with a delay of 0.
void AudioSource_PlayNow(AudioSource* self) { AudioSource_Play_Native(self, 0); }
}

// Asks native code on every call, so two calls in a row can give different answers if playback
// ends between them.
bool AudioSource_get_isPlaying(AudioSource* self) { return AudioSource_get_isPlaying_Native(self); }
// The clip is not stored in the AudioSource struct; native code holds the assignment and is asked
// each time.
AudioClip* AudioSource_get_clip(AudioSource* self) { return AudioSource_get_clip_Native(self); }
bool AudioSource_get_spatializeInternal(AudioSource* self) { return AudioSource_get_spatializeInternal_Native(self); }
int32_t AudioSource_GetNumExtensionProperties(AudioSource* self) { return AudioSource_GetNumExtensionProperties_Native(self); }
// Passes the index on without checking it against GetNumExtensionProperties; staying in range is
// up to the caller.
float AudioSource_ReadExtensionPropertyValue(AudioSource* self, int32_t index) { return AudioSource_ReadExtensionPropertyValue_Native(self, index); }

// Turns the native output parameter into an ordinary return value, so callers need no local of
// their own.
PropertyName AudioSource_ReadExtensionName(AudioSource* self, int32_t sourceIndex)
{
    // Starts zeroed, so a call that leaves the reference unwritten still yields a defined name.
    PropertyName name = {};
    AudioSource_INTERNAL_CALL_ReadExtensionName(self, sourceIndex, name);
    return name;
}

// Gives the property's name where ReadExtensionName gives the extension's. Together with
// ReadExtensionPropertyValue, they read an entry's parts one call at a time, so a caller should
// use the same index for all three.
PropertyName AudioSource_ReadExtensionPropertyName(AudioSource* self, int32_t sourceIndex)
{
    PropertyName name = {};
    AudioSource_INTERNAL_CALL_ReadExtensionPropertyName(self, sourceIndex, name);
    return name;
}

void AudioSource_ClearExtensionProperties(AudioSource* self, PropertyName extensionName)
{
    // Gives the native call an address that stays valid for its duration; changes made through it
    // end with this function.
    PropertyName local = extensionName;
    AudioSource_INTERNAL_CALL_ClearExtensionProperties(self, local);
}
}

using namespace ZolvaEngine;

// Both play functions are registered under the managed name Play and differ in their parameter
// lists. The extension slots are listed as fields, while clip and playing state appear as methods
// because they live on the native side.
KAVRIN_BEGIN_CLASS(ZolvaEngine_AudioSource, AudioSource, kAudioModuleAssembly, "public sealed class ZolvaEngine.AudioSource : ZolvaEngine.Behaviour")
    KAVRIN_FIELD(spatializerExtension, "internal")
    KAVRIN_FIELD(ambisonicExtension, "internal")
    KAVRIN_METHOD(AudioSource_get_isPlaying, "public get_isPlaying()")
    KAVRIN_METHOD(AudioSource_get_clip, "public get_clip()")
    KAVRIN_METHOD(AudioSource_set_clip, "public set_clip(value)")
    KAVRIN_METHOD(AudioSource_Play, "public Play(delay)")
    KAVRIN_METHOD(AudioSource_PlayNow, "public Play()")
    KAVRIN_METHOD(AudioSource_get_spatializeInternal, "internal get_spatializeInternal()")
    KAVRIN_METHOD(AudioSource_GetNumExtensionProperties, "internal GetNumExtensionProperties()")
    KAVRIN_METHOD(AudioSource_ReadExtensionPropertyValue, "internal ReadExtensionPropertyValue(sourceIndex)")
    KAVRIN_METHOD(AudioSource_INTERNAL_CALL_ReadExtensionName, "private static INTERNAL_CALL_ReadExtensionName(self, sourceIndex, out value)")
    KAVRIN_METHOD(AudioSource_INTERNAL_CALL_ReadExtensionPropertyName,
                  "private static INTERNAL_CALL_ReadExtensionPropertyName(self, sourceIndex, out value)")
    KAVRIN_METHOD(AudioSource_INTERNAL_CALL_ClearExtensionProperties, "private static INTERNAL_CALL_ClearExtensionProperties(self, ref extensionName)")
    KAVRIN_METHOD(AudioSource_ReadExtensionName, "internal ReadExtensionName(sourceIndex)")
    KAVRIN_METHOD(AudioSource_ReadExtensionPropertyName, "internal ReadExtensionPropertyName(sourceIndex)")
    KAVRIN_METHOD(AudioSource_ClearExtensionProperties, "internal ClearExtensionProperties(extensionName)")
KAVRIN_END_CLASS()
