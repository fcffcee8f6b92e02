// ZolvaEngine.Playables.PlayableOutputHandle: names an output of the native playable graph, with
// the same pointer-and-version identity and null value as the node handle.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/Playables.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
namespace Playables
{
namespace
{
// Equality, hash and null value of an output handle, worked out from its two fields without a
// native call. These functions are local to this file and are reached through the registration
// table at the end.
bool PlayableOutputHandle_CompareVersion(PlayableOutputHandle lhs, PlayableOutputHandle rhs)
{
    return lhs.m_Handle == rhs.m_Handle && lhs.m_Version == rhs.m_Version;
}
PlayableOutputHandle PlayableOutputHandle_get_Null() { return kNullPlayableOutputHandle; }
bool PlayableOutputHandle_op_Equality(PlayableOutputHandle lhs, PlayableOutputHandle rhs)
{
    return PlayableOutputHandle_CompareVersion(lhs, rhs);
}
bool PlayableOutputHandle_Equals(PlayableOutputHandle* self, kavrin::Object* p)
{
    // An object that does not unbox to an output handle gives null and so compares unequal. The
    // class passed here keeps a boxed node handle from matching, although its layout is the same.
    const PlayableOutputHandle* other = UnboxAs<PlayableOutputHandle>(p, ZolvaEngine_Playables_PlayableOutputHandle);
    return other != nullptr && PlayableOutputHandle_CompareVersion(*self, *other);
}
bool PlayableOutputHandle_Equals_Handle(PlayableOutputHandle* self, PlayableOutputHandle other)
{
    return PlayableOutputHandle_CompareVersion(*self, other);
}
// Shares the node handle's hash function, so an output and a node with equal pointer and version
// hash alike. Tables keyed by one handle type are not affected.
int32_t PlayableOutputHandle_GetHashCode(PlayableOutputHandle* self) { return PlayableHandleHash(self->m_Handle, self->m_Version); }
}
}
}

using namespace ZolvaEngine::Playables;

// Both Equals overloads need their own C++ function name, hence PlayableOutputHandle_Equals_Handle
// for the typed one. The validity query is not registered here; scripts reach it through
// PlayableOutputExtensions.
KAVRIN_BEGIN_CLASS(ZolvaEngine_Playables_PlayableOutputHandle, PlayableOutputHandle, ZolvaEngine::kCoreModuleAssembly,
                   "public struct ZolvaEngine.Playables.PlayableOutputHandle")
    KAVRIN_FIELD(m_Handle, "internal")
    KAVRIN_FIELD(m_Version, "internal")
    KAVRIN_METHOD(PlayableOutputHandle_get_Null, "public static get_Null()")
    KAVRIN_METHOD(PlayableOutputHandle_op_Equality, "public static op_Equality(lhs, rhs)")
    KAVRIN_METHOD(PlayableOutputHandle_Equals, "public override Equals(p)")
    KAVRIN_METHOD(PlayableOutputHandle_Equals_Handle, "public Equals(other)")
    KAVRIN_METHOD(PlayableOutputHandle_GetHashCode, "public override GetHashCode()")
    KAVRIN_METHOD(PlayableOutputHandle_CompareVersion, "private static CompareVersion(lhs, rhs)")
KAVRIN_END_CLASS()
