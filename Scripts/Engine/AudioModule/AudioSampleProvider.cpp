// ZolvaEngine.Experimental.Audio.AudioSampleProvider: a script face of a native sample provider,
// told when sample frames become available or overflow; Dispose detaches it from its native
// provider once.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/AudioModule/AudioModule.h"

namespace ZolvaEngine
{
namespace Experimental
{
namespace Audio
{
namespace
{
// Static on the managed side: the provider is found by its id, and the object to tie to it is the
// second argument. Passing null there detaches.
KAVRIN_EXTERN(AudioSampleProvider_InternalSetScriptingPtr_Native,
              "ZolvaEngine.Experimental.Audio.AudioSampleProvider::InternalSetScriptingPtr(System.UInt32,ZolvaEngine.Experimental.Audio.AudioSampleProvider)",
              void(uint32_t, AudioSampleProvider*));

// Can be called repeatedly. With id 7, the first call passes (7, null) to native code and stores
// 0; a second call finds 0 and skips the native step.
void AudioSampleProvider_Dispose(AudioSampleProvider* self)
{
    if (self->id != 0)
    {
        // Has to run before the id is cleared, since the id is what tells native code which
        // provider to detach. If it raises, the id is kept and the finaliser is not suppressed.
        AudioSampleProvider_InternalSetScriptingPtr_Native(self->id, nullptr);
        self->id = 0;
    }
    // Stands outside the test, so an object whose id is already 0 also gives up its finaliser,
    // which would have nothing left to detach.
    kavrin_gc_suppress_finalize(&self->header);
}

// The runtime's base finaliser does nothing, so a raising Dispose leaves nothing else undone.
void AudioSampleProvider_Finalize(AudioSampleProvider* self) { AudioSampleProvider_Dispose(self); }

// The count arrives signed but the delegate takes an unsigned one, so it is cast to match that
// signature. The cast checks nothing: -1 would reach the handler as 4294967295.
void AudioSampleProvider_InvokeSampleFramesAvailable(AudioSampleProvider* self, int32_t sampleFrameCount)
{
    // With no handler set, the notification is dropped and not kept for a later subscriber.
    if (self->sampleFramesAvailable != nullptr)
        kavrin::InvokeDelegate<void>(&self->sampleFramesAvailable->base, self, static_cast<uint32_t>(sampleFrameCount));
}

// Follows the same path as the available-frames call, with its own handler and the number of
// frames lost as the count.
void AudioSampleProvider_InvokeSampleFramesOverflow(AudioSampleProvider* self, int32_t droppedSampleFrameCount)
{
    if (self->sampleFramesOverflow != nullptr)
        kavrin::InvokeDelegate<void>(&self->sampleFramesOverflow->base, self, static_cast<uint32_t>(droppedSampleFrameCount));
}
}
}
}
}

using namespace ZolvaEngine::Experimental::Audio;

// Finalize is registered as an override, which is how the runtime comes to run Dispose on a
// provider that was never disposed.
KAVRIN_BEGIN_CLASS(ZolvaEngine_Experimental_Audio_AudioSampleProvider, AudioSampleProvider, ZolvaEngine::kAudioModuleAssembly,
                   "public class ZolvaEngine.Experimental.Audio.AudioSampleProvider : System.IDisposable")
    KAVRIN_FIELD(id, "private")
    KAVRIN_FIELD(sampleFramesAvailable, "private")
    KAVRIN_FIELD(sampleFramesOverflow, "private")
    KAVRIN_METHOD(AudioSampleProvider_Finalize, "protected override Finalize()")
    KAVRIN_METHOD(AudioSampleProvider_Dispose, "public Dispose()")
    KAVRIN_METHOD(AudioSampleProvider_InternalSetScriptingPtr_Native, "private static InternalSetScriptingPtr(providerId, provider)")
    KAVRIN_METHOD(AudioSampleProvider_InvokeSampleFramesAvailable, "internal InvokeSampleFramesAvailable(sampleFrameCount)")
    KAVRIN_METHOD(AudioSampleProvider_InvokeSampleFramesOverflow, "internal InvokeSampleFramesOverflow(droppedSampleFrameCount)")
KAVRIN_END_CLASS()

KAVRIN_DELEGATE(ZolvaEngine_Experimental_Audio_AudioSampleProvider_SampleFramesHandler, SampleFramesHandler, ZolvaEngine::kAudioModuleAssembly,
                "public sealed class ZolvaEngine.Experimental.Audio.AudioSampleProvider/SampleFramesHandler", void(AudioSampleProvider*, uint32_t))
KAVRIN_DELEGATE(ZolvaEngine_Experimental_Audio_AudioSampleProvider_ConsumeSampleFramesNativeFunction, ConsumeSampleFramesNativeFunction,
                ZolvaEngine::kAudioModuleAssembly,
                "public sealed class ZolvaEngine.Experimental.Audio.AudioSampleProvider/ConsumeSampleFramesNativeFunction",
                uint32_t(uint32_t, intptr_t, uint32_t))
