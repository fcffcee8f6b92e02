// The script natives of the audio module: the source's clip and playback, the listener and
// source extension-property stores, the clip's ambisonic flag, the configured plug-in names, the
// current listener and the sample provider's link to its script object. Property names cross as
// their integer identifiers; a null or destroyed receiver raises NullReferenceException.

#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace
{
AudioSource& AudioSourceBindingSelf(ScriptingObjectPtr self)
{
    return *static_cast<AudioSource*>(ScriptingEngineSelf(self, *TypeOf<AudioSource>()));
}

AudioListener& AudioListenerBindingSelf(ScriptingObjectPtr self)
{
    return *static_cast<AudioListener*>(ScriptingEngineSelf(self, *TypeOf<AudioListener>()));
}

// The delay counts output samples at 44.1 kHz; Play takes -seconds for a start after a delay.
// The warning comes before the receiver check (instance 0 for a receiver that is gone).
void AudioSourceBinding_Play(ScriptingObjectPtr self, uint64_t delay)
{
    if (delay != 0)
    {
        const InstanceID id = self != nullptr ? GetInstanceIDFromScriptingWrapper(self) : kInstanceIDNone;
        const bool alive = dynamic_zolva_cast<AudioSource>(Object::IDToPointer(id)) != nullptr;
        WarningStringInstance("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!",
                              alive ? id : kInstanceIDNone);
    }
    AudioSource& source = AudioSourceBindingSelf(self);
    source.Play(-(static_cast<double>(delay) / 44100.0));
}

ScriptingObjectPtr AudioSourceBinding_GetClip(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(AudioSourceBindingSelf(self).GetAudioClip());
}

void AudioSourceBinding_SetClip(ScriptingObjectPtr self, ScriptingObjectPtr clip)
{
    AudioSource& source = AudioSourceBindingSelf(self);
    AudioClip* native = nullptr;
    if (clip != nullptr)
        native = dynamic_cast<AudioClip*>(static_cast<Object*>(PPtr<Object>(GetInstanceIDFromScriptingWrapper(clip))));
    source.SetAudioClip(native);
}

bool AudioSourceBinding_GetIsPlaying(ScriptingObjectPtr self) { return AudioSourceBindingSelf(self).IsPlaying(); }
bool AudioSourceBinding_GetSpatialize(ScriptingObjectPtr self) { return AudioSourceBindingSelf(self).GetSpatialize(); }
int32_t AudioSourceBinding_GetNumExtensionProperties(ScriptingObjectPtr self)
{
    return AudioSourceBindingSelf(self).GetNumExtensionProperties();
}
float AudioSourceBinding_ReadExtensionPropertyValue(ScriptingObjectPtr self, int32_t index)
{
    return AudioSourceBindingSelf(self).ReadExtensionPropertyValue(index);
}
void AudioSourceBinding_ReadExtensionName(ScriptingObjectPtr self, int32_t index, int32_t& name)
{
    name = AudioSourceBindingSelf(self).ReadExtensionName(index);
}
void AudioSourceBinding_ReadExtensionPropertyName(ScriptingObjectPtr self, int32_t index, int32_t& name)
{
    name = AudioSourceBindingSelf(self).ReadExtensionPropertyName(index);
}
void AudioSourceBinding_ClearExtensionProperties(ScriptingObjectPtr self, int32_t& name)
{
    AudioSourceBindingSelf(self).ClearExtensionProperties(name);
}

int32_t AudioListenerBinding_GetNumExtensionProperties(ScriptingObjectPtr self)
{
    return AudioListenerBindingSelf(self).GetNumExtensionProperties();
}
float AudioListenerBinding_ReadExtensionPropertyValue(ScriptingObjectPtr self, int32_t index)
{
    return AudioListenerBindingSelf(self).ReadExtensionPropertyValue(index);
}
void AudioListenerBinding_ReadExtensionName(ScriptingObjectPtr self, int32_t index, int32_t& name)
{
    name = AudioListenerBindingSelf(self).ReadExtensionName(index);
}
void AudioListenerBinding_ReadExtensionPropertyName(ScriptingObjectPtr self, int32_t index, int32_t& name)
{
    name = AudioListenerBindingSelf(self).ReadExtensionPropertyName(index);
}
void AudioListenerBinding_ClearExtensionProperties(ScriptingObjectPtr self, int32_t& name)
{
    AudioListenerBindingSelf(self).ClearExtensionProperties(name);
}

bool AudioClipBinding_GetAmbisonic(ScriptingObjectPtr self)
{
    return static_cast<AudioClip*>(ScriptingEngineSelf(self, *TypeOf<AudioClip>()))->m_Ambisonic;
}

ScriptingStringPtr AudioSettingsBinding_GetSpatializerPluginName()
{
    AudioManager* manager = GetAudioManagerPtr();
    return ScriptingStringNew(manager != nullptr ? manager->GetSpatializerPluginName().c_str() : "");
}

ScriptingStringPtr AudioSettingsBinding_GetAmbisonicDecoderPluginName()
{
    AudioManager* manager = GetAudioManagerPtr();
    return ScriptingStringNew(manager != nullptr ? manager->GetAmbisonicDecoderPluginName().c_str() : "");
}

// The listener heard: the most recently enabled one.
ScriptingObjectPtr AudioExtensionManagerBinding_GetAudioListener()
{
    const std::vector<AudioListener*>& listeners = AudioListener::GetActiveListeners();
    return listeners.empty() ? nullptr : ScriptingWrapperFor(listeners.back());
}

ScriptingBindingNative s_AudioListenerNumExtensions("ZolvaEngine.AudioListener::GetNumExtensionProperties",
                                                    &AudioListenerBinding_GetNumExtensionProperties);
ScriptingBindingNative s_AudioListenerExtensionValue("ZolvaEngine.AudioListener::ReadExtensionPropertyValue",
                                                     &AudioListenerBinding_ReadExtensionPropertyValue);
ScriptingBindingNative s_AudioListenerExtensionName("ZolvaEngine.AudioListener::INTERNAL_CALL_ReadExtensionName",
                                                    &AudioListenerBinding_ReadExtensionName);
ScriptingBindingNative s_AudioListenerExtensionPropertyName("ZolvaEngine.AudioListener::INTERNAL_CALL_ReadExtensionPropertyName",
                                                            &AudioListenerBinding_ReadExtensionPropertyName);
ScriptingBindingNative s_AudioListenerClearExtensions("ZolvaEngine.AudioListener::INTERNAL_CALL_ClearExtensionProperties",
                                                      &AudioListenerBinding_ClearExtensionProperties);
ScriptingBindingNative s_AudioClipAmbisonic("ZolvaEngine.AudioClip::get_ambisonic", &AudioClipBinding_GetAmbisonic);
ScriptingBindingNative s_AudioSettingsSpatializer("ZolvaEngine.AudioSettings::GetSpatializerPluginName",
                                                  &AudioSettingsBinding_GetSpatializerPluginName);
ScriptingBindingNative s_AudioSettingsAmbisonic("ZolvaEngine.AudioSettings::GetAmbisonicDecoderPluginName",
                                                &AudioSettingsBinding_GetAmbisonicDecoderPluginName);
ScriptingBindingNative s_AudioExtensionManagerListener("ZolvaEngine.AudioExtensionManager::GetAudioListener",
                                                       &AudioExtensionManagerBinding_GetAudioListener);
ScriptingBindingNative s_AudioSourcePlay("ZolvaEngine.AudioSource::Play", &AudioSourceBinding_Play);
ScriptingBindingNative s_AudioSourceGetClip("ZolvaEngine.AudioSource::get_clip", &AudioSourceBinding_GetClip);
ScriptingBindingNative s_AudioSourceSetClip("ZolvaEngine.AudioSource::set_clip", &AudioSourceBinding_SetClip);
ScriptingBindingNative s_AudioSourceIsPlaying("ZolvaEngine.AudioSource::get_isPlaying", &AudioSourceBinding_GetIsPlaying);
ScriptingBindingNative s_AudioSourceSpatialize("ZolvaEngine.AudioSource::get_spatializeInternal", &AudioSourceBinding_GetSpatialize);
ScriptingBindingNative s_AudioSourceNumExtensions("ZolvaEngine.AudioSource::GetNumExtensionProperties",
                                                  &AudioSourceBinding_GetNumExtensionProperties);
ScriptingBindingNative s_AudioSourceExtensionValue("ZolvaEngine.AudioSource::ReadExtensionPropertyValue",
                                                   &AudioSourceBinding_ReadExtensionPropertyValue);
ScriptingBindingNative s_AudioSourceExtensionName("ZolvaEngine.AudioSource::INTERNAL_CALL_ReadExtensionName",
                                                  &AudioSourceBinding_ReadExtensionName);
ScriptingBindingNative s_AudioSourceExtensionPropertyName("ZolvaEngine.AudioSource::INTERNAL_CALL_ReadExtensionPropertyName",
                                                          &AudioSourceBinding_ReadExtensionPropertyName);
ScriptingBindingNative s_AudioSourceClearExtensions("ZolvaEngine.AudioSource::INTERNAL_CALL_ClearExtensionProperties",
                                                    &AudioSourceBinding_ClearExtensionProperties);
ScriptingBindingNative s_AudioSampleProviderSetScriptingPtr("ZolvaEngine.Experimental.Audio.AudioSampleProvider::InternalSetScriptingPtr",
                                                            &AudioSampleProvider::InternalSetScriptingPtr);
}
