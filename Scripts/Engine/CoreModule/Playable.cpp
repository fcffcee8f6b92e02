// ZolvaEngine.Playables.Playable and PlayableOutput: a node and an output of the native playable
// graph as script code holds them, each one handle; their null values come from the null handles.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/Playables.h"

namespace ZolvaEngine
{
namespace Playables
{
namespace
{
// Class-wide storage, attached to the script class by KAVRIN_STATICS in the registration and
// filled by the class initializer below.
struct PlayableStatics
{
    Playable m_NullPlayable;
};
struct PlayableOutputStatics
{
    PlayableOutput m_NullPlayableOutput;
};

// Builds the null playable from the null handle and stores it, so that get_Null only has to read
// it back.
void Playable_cctor() { kavrin::ClassStatics<PlayableStatics>(ZolvaEngine_Playables_Playable)->m_NullPlayable = Playable{kNullPlayableHandle}; }
// Wraps the handle as given; a null handle is accepted and makes a playable equivalent to the null
// one.
void Playable_ctor(Playable* self, PlayableHandle handle) { self->m_Handle = handle; }
// Returns the struct by value, so a caller that changes its result leaves the stored null playable
// as it was.
Playable Playable_get_Null() { return kavrin::ClassStatics<PlayableStatics>(ZolvaEngine_Playables_Playable)->m_NullPlayable; }
PlayableHandle Playable_GetHandle(Playable* self) { return self->m_Handle; }
// Compares the handles and nothing else, so two separate Playable structs holding the same handle
// are equal.
bool Playable_Equals(Playable* self, Playable other) { return PlayableHandle_CompareVersion(self->m_Handle, other.m_Handle); }

// The same arrangement as for Playable, with its own statics block and its own null handle.
void PlayableOutput_cctor()
{
    kavrin::ClassStatics<PlayableOutputStatics>(ZolvaEngine_Playables_PlayableOutput)->m_NullPlayableOutput =
        PlayableOutput{kNullPlayableOutputHandle};
}
void PlayableOutput_ctor(PlayableOutput* self, PlayableOutputHandle handle) { self->m_Handle = handle; }
PlayableOutput PlayableOutput_get_Null()
{
    return kavrin::ClassStatics<PlayableOutputStatics>(ZolvaEngine_Playables_PlayableOutput)->m_NullPlayableOutput;
}
// Hands out a copy of the handle; changing that copy doesn't affect this output.
PlayableOutputHandle PlayableOutput_GetHandle(PlayableOutput* self) { return self->m_Handle; }
// Both parts of the handle have to match: the same m_Handle with m_Version 1 on one side and 2 on
// the other is unequal. No native call is made, and two null outputs are equal because both hold
// the same null handle.
bool PlayableOutput_Equals(PlayableOutput* self, PlayableOutput other)
{
    return self->m_Handle.m_Handle == other.m_Handle.m_Handle && self->m_Handle.m_Version == other.m_Handle.m_Version;
}
}
}
}

using namespace ZolvaEngine::Playables;

// Each struct registers its own initializer and statics block; the type given to KAVRIN_STATICS
// has to be the one its initializer and get_Null pass to ClassStatics.
KAVRIN_BEGIN_CLASS(ZolvaEngine_Playables_Playable, Playable, ZolvaEngine::kCoreModuleAssembly, "public struct ZolvaEngine.Playables.Playable")
    KAVRIN_FIELD(m_Handle, "private")
    KAVRIN_STATICS(PlayableStatics)
    KAVRIN_STATIC_FIELD(m_NullPlayable, "private static")
    KAVRIN_METHOD(Playable_cctor, "private static .cctor()")
    KAVRIN_METHOD(Playable_ctor, "internal .ctor(handle)")
    KAVRIN_METHOD(Playable_get_Null, "public static get_Null()")
    KAVRIN_METHOD(Playable_GetHandle, "public GetHandle()")
    KAVRIN_METHOD(Playable_Equals, "public Equals(other)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Playables_PlayableOutput, PlayableOutput, ZolvaEngine::kCoreModuleAssembly,
                   "public struct ZolvaEngine.Playables.PlayableOutput")
    KAVRIN_FIELD(m_Handle, "private")
    KAVRIN_STATICS(PlayableOutputStatics)
    KAVRIN_STATIC_FIELD(m_NullPlayableOutput, "private static")
    KAVRIN_METHOD(PlayableOutput_cctor, "private static .cctor()")
    KAVRIN_METHOD(PlayableOutput_ctor, "internal .ctor(handle)")
    KAVRIN_METHOD(PlayableOutput_get_Null, "public static get_Null()")
    KAVRIN_METHOD(PlayableOutput_GetHandle, "public GetHandle()")
    KAVRIN_METHOD(PlayableOutput_Equals, "public Equals(other)")
KAVRIN_END_CLASS()
