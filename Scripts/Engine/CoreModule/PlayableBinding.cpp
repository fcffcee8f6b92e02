// ZolvaEngine.Playables.PlayableBinding: one output a playable asset offers (a stream name, the
// object it drives, the method that makes its output). The statics are what an asset without
// outputs and without a duration of its own answers: no bindings, an endless duration.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/PlayableBinding.h"

#include <limits>

namespace ZolvaEngine
{
namespace Playables
{
namespace
{
void PlayableBinding_cctor()
{
    PlayableBindingStatics* statics = kavrin::ClassStatics<PlayableBindingStatics>(ZolvaEngine_Playables_PlayableBinding);
    statics->None = reinterpret_cast<kavrin::ArrayOf<PlayableBinding>*>(kavrin_array_new(ZolvaEngine_Playables_PlayableBinding, 0));
    statics->DefaultDuration = std::numeric_limits<double>::infinity();
}

kavrin::String* PlayableBinding_get_streamName(PlayableBinding* self) { return self->m_StreamName; }
void PlayableBinding_set_streamName(PlayableBinding* self, kavrin::String* value) { self->m_StreamName = value; }
Object* PlayableBinding_get_sourceObject(PlayableBinding* self) { return self->m_SourceObject; }
void PlayableBinding_set_sourceObject(PlayableBinding* self, Object* value) { self->m_SourceObject = value; }

// The binding's output in a graph: its method called with the graph and the stream name; a binding
// without a method has no output (the null output).
PlayableOutput PlayableBinding_CreateOutput(PlayableBinding* self, PlayableGraph graph)
{
    if (self->m_CreateOutputMethod == nullptr)
        return PlayableOutput{kNullPlayableOutputHandle};
    return kavrin::InvokeDelegate<PlayableOutput>(&self->m_CreateOutputMethod->base, graph, self->m_StreamName);
}
}

kavrin::ArrayOf<PlayableBinding>* PlayableBinding_get_None()
{
    return kavrin::ClassStatics<PlayableBindingStatics>(ZolvaEngine_Playables_PlayableBinding)->None;
}

double PlayableBinding_get_DefaultDuration()
{
    return kavrin::ClassStatics<PlayableBindingStatics>(ZolvaEngine_Playables_PlayableBinding)->DefaultDuration;
}
}
}

using namespace ZolvaEngine::Playables;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Playables_PlayableBinding, PlayableBinding, ZolvaEngine::kCoreModuleAssembly,
                   "public struct ZolvaEngine.Playables.PlayableBinding")
    KAVRIN_FIELD(m_StreamName, "private")
    KAVRIN_FIELD(m_SourceObject, "private")
    KAVRIN_FIELD(m_CreateOutputMethod, "private")
    KAVRIN_STATICS(PlayableBindingStatics)
    KAVRIN_STATIC_FIELD(None, "public static readonly")
    KAVRIN_STATIC_FIELD(DefaultDuration, "public static readonly")
    KAVRIN_METHOD(PlayableBinding_cctor, "private static .cctor()")
    KAVRIN_METHOD(PlayableBinding_get_streamName, "public get_streamName()")
    KAVRIN_METHOD(PlayableBinding_set_streamName, "public set_streamName(value)")
    KAVRIN_METHOD(PlayableBinding_get_sourceObject, "public get_sourceObject()")
    KAVRIN_METHOD(PlayableBinding_set_sourceObject, "public set_sourceObject(value)")
    KAVRIN_METHOD(PlayableBinding_CreateOutput, "internal CreateOutput(graph)")
KAVRIN_END_CLASS()

KAVRIN_DELEGATE(ZolvaEngine_Playables_PlayableBinding_CreateOutputMethod, PlayableBindingCreateOutputMethod,
                ZolvaEngine::kCoreModuleAssembly, "public sealed class ZolvaEngine.Playables.PlayableBinding/CreateOutputMethod",
                PlayableOutput(PlayableGraph, kavrin::String*))
