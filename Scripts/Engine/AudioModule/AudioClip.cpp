// ZolvaEngine.AudioClip: native audio code asks a clip's script callbacks for samples and tells it
// of a new read position; each callback runs only when set.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/AudioModule/AudioModule.h"

namespace ZolvaEngine
{
namespace
{
// Carries calls in both directions between a clip's script object and native audio code. Script
// reads the ambisonic flag through a native binding, while the two Invoke functions are entries
// that forward to delegates held in the clip's own fields.
KAVRIN_EXTERN(AudioClip_get_ambisonic_Native, "ZolvaEngine.AudioClip::get_ambisonic()", bool(AudioClip*));

// Passes the array on as it came, so the callback works on the caller's own buffer. With no
// callback set, the buffer is left untouched.
void AudioClip_InvokePCMReaderCallback_Internal(AudioClip* self, kavrin::ArrayOf<float>* data)
{
    // The test must precede the call, which goes through the delegate's base member.
    if (self->pcmReaderCallback != nullptr)
        kavrin::InvokeDelegate<void>(&self->pcmReaderCallback->base, data);
}

void AudioClip_InvokePCMSetPositionCallback_Internal(AudioClip* self, int32_t position)
{
    if (self->pcmSetPositionCallback != nullptr)
        kavrin::InvokeDelegate<void>(&self->pcmSetPositionCallback->base, position);
}
}

// Sits outside the unnamed namespace so other source files can call it;
// AudioExtensionManager_OnAudioSourcePlay uses it to decide whether a decoder is needed.
bool AudioClip_get_ambisonic(AudioClip* self) { return AudioClip_get_ambisonic_Native(self); }
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_AudioClip, AudioClip, kAudioModuleAssembly, "public sealed class ZolvaEngine.AudioClip : ZolvaEngine.Object")
    KAVRIN_FIELD(pcmReaderCallback, "private")
    KAVRIN_FIELD(pcmSetPositionCallback, "private")
    KAVRIN_METHOD(AudioClip_get_ambisonic, "public get_ambisonic()")
    KAVRIN_METHOD(AudioClip_InvokePCMReaderCallback_Internal, "private InvokePCMReaderCallback_Internal(data)")
    KAVRIN_METHOD(AudioClip_InvokePCMSetPositionCallback_Internal, "private InvokePCMSetPositionCallback_Internal(position)")
KAVRIN_END_CLASS()

KAVRIN_DELEGATE(ZolvaEngine_AudioClip_PCMReaderCallback, PCMReaderCallback, kAudioModuleAssembly,
                "public sealed class ZolvaEngine.AudioClip/PCMReaderCallback", void(kavrin::ArrayOf<float>*))
KAVRIN_DELEGATE(ZolvaEngine_AudioClip_PCMSetPositionCallback, PCMSetPositionCallback, kAudioModuleAssembly,
                "public sealed class ZolvaEngine.AudioClip/PCMSetPositionCallback", void(int32_t))
