/*
 * Lays out the managed objects of the audio module and declares the functions its source files
 * call on one another. Control enters from native code through AudioSettings, which passes updates
 * and plays to the extension manager; the manager's work reaches script overrides through the Call
 * functions. A source and its extension point at each other, so both links have to be kept in step
 * when either is attached or destroyed. The manager's lists and the configuration-change handler
 * are shared state, kept in statics structs.
 */
#pragma once

// The audio module's script classes ("ZolvaEngine.AudioModule.dll"): clips with their sample-reader
// callbacks, sources and the listener with their stores of extension properties, the settings
// entry points native audio code calls every frame and every play, the experimental sample
// provider, and the extension manager that attaches, starts, updates and stops script-implemented
// spatializer and ambisonic-decoder extensions.

#include "Platform/Kavrin/KavrinList.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include <cstdint>

namespace ZolvaEngine
{
// Being inline, it is one object across all the source files that include this header.
inline constexpr const char kAudioModuleAssembly[] = "ZolvaEngine.AudioModule.dll";

// Separate wrapper types keep one kind of callback from being passed where another is expected.
// Code that raises one passes the address of its base member. The parameter list is not part of
// the struct; it is given where the delegate is registered.
struct PCMReaderCallback { kavrin::corlib::Delegate base; };
struct PCMSetPositionCallback { kavrin::corlib::Delegate base; };
struct AudioConfigurationChangeHandler { kavrin::corlib::Delegate base; };

struct AudioClip
{
    // The base comes first so that a pointer to the clip can also be used as a pointer to its
    // Object part. The other engine types here follow the same layout.
    Object base;
    PCMReaderCallback* pcmReaderCallback;
    PCMSetPositionCallback* pcmSetPositionCallback;
};

// Declared ahead because sources and listeners point to their extensions while the extensions
// point back.
struct AudioSourceExtension;
struct AudioListenerExtension;

struct AudioSource
{
    Behaviour base;
    // Spatializer and ambisonic decoder have separate slots, so a source can hold both at once. An
    // extension being destroyed checks both slots for itself.
    AudioSourceExtension* spatializerExtension;
    AudioSourceExtension* ambisonicExtension;
};

struct AudioListener
{
    Behaviour base;
    AudioListenerExtension* spatializerExtension;
};

// Position in the manager's running list, -1 when not in it.
struct AudioSourceExtension
{
    ScriptableObject base;
    AudioSource* audioSource;
    // Zero is a real list position, so zero-filled memory does not mean "not in the list"; the
    // constructor has to store -1.
    int32_t managedIndex;
};

// Has no list position, unlike a source extension: the manager's running list holds source
// extensions.
struct AudioListenerExtension
{
    ScriptableObject base;
    AudioListener* audioListener;
};

// A script type named by assembly, namespace and name, resolved once.
struct ExtensionTypeRef
{
    kavrin::Object header;
    kavrin::String* assemblyName;
    kavrin::String* nameSpace;
    kavrin::String* typeName;
    TypeObject* cachedType;
};

// The plug-in name an entry serves and the extension type it makes.
struct SpatializerEntry
{
    kavrin::Object header;
    PropertyName name;
    ExtensionTypeRef* definition;
};

// Same layout as SpatializerEntry, but a distinct type, so the compiler rejects a decoder entry in
// a spatializer list.
struct AmbisonicDecoderEntry
{
    kavrin::Object header;
    PropertyName name;
    ExtensionTypeRef* definition;
};

struct AudioExtensionManagerStatics
{
    // Listener and source spatializers share one entry type, so the compiler will not notice if
    // these two lists are swapped.
    kavrin::List<SpatializerEntry*>* listenerSpatializers;
    kavrin::List<SpatializerEntry*>* sourceSpatializers;
    kavrin::List<AmbisonicDecoderEntry*>* ambisonicDecoders;
    // An extension at position 2 here carries managedIndex 2, so code that moves or removes an
    // entry has to update the index of every extension it shifts.
    kavrin::List<AudioSourceExtension*>* runningExtensions;
    int32_t nextStopCheck;
    bool builtinsRegistered;
    PropertyName reservedExtensionName;
    PropertyName sourceExtensionName;
    PropertyName listenerExtensionName;
};

struct AudioSettingsStatics
{
    // Null while no handler is set; the code that raises the event tests for that.
    AudioConfigurationChangeHandler* OnAudioConfigurationChanged;
};

namespace Experimental
{
namespace Audio
{
struct SampleFramesHandler { kavrin::corlib::Delegate base; };
struct ConsumeSampleFramesNativeFunction { kavrin::corlib::Delegate base; };

struct AudioSampleProvider
{
    kavrin::Object header;
    // Nonzero while attached to a native provider. Dispose sets it to 0, which marks the object as
    // detached.
    uint32_t id;
    SampleFramesHandler* sampleFramesAvailable;
    SampleFramesHandler* sampleFramesOverflow;
};
}
}

// Members other audio classes and native-facing entry points call.
bool AudioSource_get_isPlaying(AudioSource* self);
AudioClip* AudioSource_get_clip(AudioSource* self);
bool AudioSource_get_spatializeInternal(AudioSource* self);
int32_t AudioSource_GetNumExtensionProperties(AudioSource* self);
float AudioSource_ReadExtensionPropertyValue(AudioSource* self, int32_t index);
PropertyName AudioSource_ReadExtensionName(AudioSource* self, int32_t index);
PropertyName AudioSource_ReadExtensionPropertyName(AudioSource* self, int32_t index);
// Takes the name by value even though the native binding wants an address; the wrapper supplies a
// local for that.
void AudioSource_ClearExtensionProperties(AudioSource* self, PropertyName extensionName);
int32_t AudioListener_GetNumExtensionProperties(AudioListener* self);
float AudioListener_ReadExtensionPropertyValue(AudioListener* self, int32_t index);
PropertyName AudioListener_ReadExtensionName(AudioListener* self, int32_t index);
PropertyName AudioListener_ReadExtensionPropertyName(AudioListener* self, int32_t index);
void AudioListener_ClearExtensionProperties(AudioListener* self, PropertyName extensionName);
bool AudioClip_get_ambisonic(AudioClip* self);
kavrin::String* AudioSettings_GetSpatializerPluginName();
kavrin::String* AudioSettings_GetAmbisonicDecoderPluginName();

void AudioSourceExtension_ctor(AudioSourceExtension* self);
void AudioListenerExtension_ctor(AudioListenerExtension* self);
// The extensions' virtual operations, dispatched to the override.
float AudioSourceExtension_CallReadExtensionProperty(AudioSourceExtension* self, PropertyName propertyName);
void AudioSourceExtension_CallWriteExtensionProperty(AudioSourceExtension* self, PropertyName propertyName, float propertyValue);
void AudioSourceExtension_CallPlay(AudioSourceExtension* self);
void AudioSourceExtension_CallStop(AudioSourceExtension* self);
void AudioSourceExtension_CallExtensionUpdate(AudioSourceExtension* self);
void AudioListenerExtension_CallWriteExtensionProperty(AudioListenerExtension* self, PropertyName propertyName, float propertyValue);
void AudioListenerExtension_CallExtensionUpdate(AudioListenerExtension* self);

AudioExtensionManagerStatics* AudioExtensionManager_Statics();
AudioSourceExtension* AudioExtensionManager_AttachSourceSpatializer(AudioSource* source);
AudioSourceExtension* AudioExtensionManager_AttachSourceAmbisonicDecoder(AudioSource* source);
AudioListenerExtension* AudioExtensionManager_AttachListenerSpatializer(AudioListener* listener);
void AudioExtensionManager_StartSourceExtension(AudioSourceExtension* extension);
void AudioExtensionManager_TrackExtension(AudioSourceExtension* extension);
// An extension's OnDestroy calls this without looking at managedIndex, so it can be reached with
// -1, for instance when an extension is destroyed before it was ever tracked.
void AudioExtensionManager_UntrackExtension(AudioSourceExtension* extension);
void AudioExtensionManager_Update();
void AudioExtensionManager_OnAudioSourcePlay(AudioSource* source);
}

// Declared at global scope because the registration blocks stand outside the namespaces.
// Underscores replace the dots and slashes of the managed name, so AudioClip/PCMReaderCallback
// becomes ZolvaEngine_AudioClip_PCMReaderCallback.
KAVRIN_DECLARE_CLASS(ZolvaEngine_AudioClip);
KAVRIN_DECLARE_CLASS(ZolvaEngine_AudioClip_PCMReaderCallback);
KAVRIN_DECLARE_CLASS(ZolvaEngine_AudioClip_PCMSetPositionCallback);
KAVRIN_DECLARE_CLASS(ZolvaEngine_AudioSource);
KAVRIN_DECLARE_CLASS(ZolvaEngine_AudioListener);
KAVRIN_DECLARE_CLASS(ZolvaEngine_AudioSourceExtension);
KAVRIN_DECLARE_CLASS(ZolvaEngine_AudioListenerExtension);
KAVRIN_DECLARE_CLASS(ZolvaEngine_ExtensionTypeRef);
KAVRIN_DECLARE_CLASS(ZolvaEngine_SpatializerEntry);
KAVRIN_DECLARE_CLASS(ZolvaEngine_AmbisonicDecoderEntry);
KAVRIN_DECLARE_CLASS(ZolvaEngine_AudioExtensionManager);
KAVRIN_DECLARE_CLASS(ZolvaEngine_AudioSettings);
KAVRIN_DECLARE_CLASS(ZolvaEngine_AudioSettings_AudioConfigurationChangeHandler);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Experimental_Audio_AudioSampleProvider);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Experimental_Audio_AudioSampleProvider_SampleFramesHandler);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Experimental_Audio_AudioSampleProvider_ConsumeSampleFramesNativeFunction);
// Three list classes serve the manager's four lists, since both spatializer lists have the same
// element type.
KAVRIN_DECLARE_CLASS(List_AudioSpatializerEntry);
KAVRIN_DECLARE_CLASS(List_AudioAmbisonicDecoderEntry);
KAVRIN_DECLARE_CLASS(List_AudioSourceExtension);
