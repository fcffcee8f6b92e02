// ZolvaEngine.AudioSettings: the selected spatializer and ambisonic-decoder plug-ins, and the
// entry points native audio code calls: a configuration change, the end of every audio-manager
// update, and every source that starts playing.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/AudioModule/AudioModule.h"

namespace ZolvaEngine
{
namespace
{
// Both bindings are static and take no arguments, so the answer concerns the whole audio system
// and not one source or listener.
KAVRIN_EXTERN(AudioSettings_GetSpatializerPluginName_Native, "ZolvaEngine.AudioSettings::GetSpatializerPluginName()", kavrin::String*());
KAVRIN_EXTERN(AudioSettings_GetAmbisonicDecoderPluginName_Native, "ZolvaEngine.AudioSettings::GetAmbisonicDecoderPluginName()", kavrin::String*());

void AudioSettings_InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
{
    // Read once into a local, so the null test and the call use the same delegate even if the
    // static field changes in between.
    AudioConfigurationChangeHandler* handler = kavrin::ClassStatics<AudioSettingsStatics>(ZolvaEngine_AudioSettings)->OnAudioConfigurationChanged;
    // Null means nobody has subscribed, and the change then passes without any call.
    if (handler != nullptr)
        kavrin::InvokeDelegate<void>(&handler->base, deviceWasChanged);
}

// Holds no logic of its own: the per-update work is in the extension manager, so its cost is paid
// on every audio update.
void AudioSettings_InvokeOnAudioManagerUpdate() { AudioExtensionManager_Update(); }
// The source is handed on untested, so the manager receives exactly what native code passed.
void AudioSettings_InvokeOnAudioSourcePlay(AudioSource* source) { AudioExtensionManager_OnAudioSourcePlay(source); }
}

// Nothing is cached here; each call asks native code again, and the string is returned as
// received.
kavrin::String* AudioSettings_GetSpatializerPluginName() { return AudioSettings_GetSpatializerPluginName_Native(); }
kavrin::String* AudioSettings_GetAmbisonicDecoderPluginName() { return AudioSettings_GetAmbisonicDecoderPluginName_Native(); }
}

using namespace ZolvaEngine;

// Uses the plain object type because the class has no instance fields; its one piece of state
// lives in the statics struct, which has to be named before the static field is listed.
KAVRIN_BEGIN_CLASS(ZolvaEngine_AudioSettings, kavrin::Object, kAudioModuleAssembly, "public sealed class ZolvaEngine.AudioSettings")
    KAVRIN_STATICS(AudioSettingsStatics)
    KAVRIN_STATIC_FIELD(OnAudioConfigurationChanged, "public static")
    KAVRIN_METHOD(AudioSettings_GetSpatializerPluginName, "internal static GetSpatializerPluginName()")
    KAVRIN_METHOD(AudioSettings_GetAmbisonicDecoderPluginName, "internal static GetAmbisonicDecoderPluginName()")
    KAVRIN_METHOD(AudioSettings_InvokeOnAudioConfigurationChanged, "internal static InvokeOnAudioConfigurationChanged(deviceWasChanged)")
    KAVRIN_METHOD(AudioSettings_InvokeOnAudioManagerUpdate, "internal static InvokeOnAudioManagerUpdate()")
    KAVRIN_METHOD(AudioSettings_InvokeOnAudioSourcePlay, "internal static InvokeOnAudioSourcePlay(source)")
KAVRIN_END_CLASS()

KAVRIN_DELEGATE(ZolvaEngine_AudioSettings_AudioConfigurationChangeHandler, AudioConfigurationChangeHandler, kAudioModuleAssembly,
                "public sealed class ZolvaEngine.AudioSettings/AudioConfigurationChangeHandler", void(bool))
