// The script natives of ZolvaEngine.AudioSource: playing, the clip, and the extension-property
// store. Property names cross as their integer identifiers.

#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace
{
AudioSource& AudioSourceBindingSelf(ScriptingObjectPtr self)
{
    return *static_cast<AudioSource*>(ScriptingEngineSelf(self, *TypeOf<AudioSource>()));
}

// The delay counts output samples at 44.1 kHz; Play takes -seconds for a start after a delay.
void AudioSourceBinding_Play(ScriptingObjectPtr self, uint64_t delay)
{
    AudioSource& source = AudioSourceBindingSelf(self);
    if (delay != 0)
        WarningString("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!");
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
}
