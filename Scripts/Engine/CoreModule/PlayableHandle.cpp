// ZolvaEngine.Playables.PlayableHandle: names a node of the native playable graph by pointer and
// version. The null handle has pointer 0 and version -1; validity and the playable's type are the
// native side's answers. Two handles are the same when pointer and version both match.

#include "Platform/Kavrin/KavrinBinding.h"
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
using TypeObject = kavrin::corlib::TypeObject;

// Identity questions about a node handle (equality, hash, null) are answered here from its pointer
// and version alone, while validity and type go to the native graph through the two externs. The
// equality members all end in PlayableHandle_CompareVersion, so they cannot disagree with each
// other.
KAVRIN_EXTERN(PlayableHandle_IsValid_Injected, "ZolvaEngine.Playables.PlayableHandle::IsValid_Injected(ZolvaEngine.Playables.PlayableHandle&)",
              bool(PlayableHandle&));
KAVRIN_EXTERN(PlayableHandle_GetPlayableType_Injected,
              "ZolvaEngine.Playables.PlayableHandle::GetPlayableType_Injected(ZolvaEngine.Playables.PlayableHandle&)",
              TypeObject*(PlayableHandle&));

PlayableHandle PlayableHandle_get_Null() { return kNullPlayableHandle; }
bool PlayableHandle_op_Equality(PlayableHandle x, PlayableHandle y) { return PlayableHandle_CompareVersion(x, y); }
bool PlayableHandle_Equals_Handle(PlayableHandle* self, PlayableHandle other) { return PlayableHandle_CompareVersion(*self, other); }
// Equality with a boxed object. A null result from UnboxAs counts as not equal, and the test must
// come first because *other is read right after it.
bool PlayableHandle_Equals(PlayableHandle* self, kavrin::Object* p)
{
    const PlayableHandle* other = UnboxAs<PlayableHandle>(p, ZolvaEngine_Playables_PlayableHandle);
    return other != nullptr && PlayableHandle_CompareVersion(*self, *other);
}
// Uses the same two fields as the comparison, so equal handles hash alike. Pointer 0x100000002
// with version 3 gives 2 ^ 1 = 3, then 3 ^ 3 = 0. The null handle hashes to -1. Unequal handles
// can share a hash.
int32_t PlayableHandle_GetHashCode(PlayableHandle* self) { return PlayableHandleHash(self->m_Handle, self->m_Version); }
}

bool PlayableHandle_IsValid(PlayableHandle* self)
{
    // The native side gets its own copy: it must not write through to this handle.
    PlayableHandle copy = *self;
    return PlayableHandle_IsValid_Injected(copy);
}

TypeObject* PlayableHandle_GetPlayableType(PlayableHandle* self)
{
    PlayableHandle copy = *self;
    return PlayableHandle_GetPlayableType_Injected(copy);
}

// Does not ask the native side, so two copies of a stale handle still compare equal. Pointer
// 0x1000 with version 1 and the same pointer with version 2 are different handles.
bool PlayableHandle_CompareVersion(PlayableHandle lhs, PlayableHandle rhs)
{
    return lhs.m_Handle == rhs.m_Handle && lhs.m_Version == rhs.m_Version;
}

bool PlayableHandle_IsPlayableOfTypeOf(PlayableHandle* self, kavrin::Class* type)
{
    TypeObject* playableType = PlayableHandle_GetPlayableType(self);
    // The null test guards the access to playableType->header and makes a handle without a type
    // answer false. The type object is turned into its class so that a single pointer comparison
    // decides.
    return playableType != nullptr && kavrin_class_from_system_type(&playableType->header) == type;
}
}
}

using namespace ZolvaEngine::Playables;

// IsPlayableOfType<T> is listed by signature only, with no function attached. C++ callers use
// PlayableHandle_IsPlayableOfTypeOf and pass the class as an argument.
KAVRIN_BEGIN_CLASS(ZolvaEngine_Playables_PlayableHandle, PlayableHandle, ZolvaEngine::kCoreModuleAssembly,
                   "public struct ZolvaEngine.Playables.PlayableHandle")
    KAVRIN_FIELD(m_Handle, "internal")
    KAVRIN_FIELD(m_Version, "internal")
    KAVRIN_METHOD(PlayableHandle_get_Null, "public static get_Null()")
    KAVRIN_METHOD(PlayableHandle_IsValid, "public IsValid()")
    KAVRIN_METHOD(PlayableHandle_GetPlayableType, "public GetPlayableType()")
    KAVRIN_ABSTRACT("public bool IsPlayableOfType<T>()")
    KAVRIN_METHOD(PlayableHandle_op_Equality, "public static op_Equality(x, y)")
    KAVRIN_METHOD(PlayableHandle_Equals, "public override Equals(p)")
    KAVRIN_METHOD(PlayableHandle_Equals_Handle, "public Equals(other)")
    KAVRIN_METHOD(PlayableHandle_GetHashCode, "public override GetHashCode()")
    KAVRIN_METHOD(PlayableHandle_CompareVersion, "private static CompareVersion(lhs, rhs)")
    KAVRIN_METHOD(PlayableHandle_IsValid_Injected, "private static IsValid_Injected(ref _zolva_self)")
    KAVRIN_METHOD(PlayableHandle_GetPlayableType_Injected, "private static GetPlayableType_Injected(ref _zolva_self)")
KAVRIN_END_CLASS()
