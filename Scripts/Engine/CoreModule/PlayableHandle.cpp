// ZolvaEngine.Playables.PlayableHandle: names a node of the native playable graph by pointer and
// version. The null handle has pointer 0 and version -1; validity and the playable's type are the
// native side's answers.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

#include <cstdint>

namespace ZolvaEngine
{
namespace Playables
{
struct PlayableHandle
{
    intptr_t m_Handle;
    int32_t m_Version;
};

namespace
{
using TypeObject = kavrin::corlib::TypeObject;

KAVRIN_EXTERN(PlayableHandle_IsValid_Injected, "ZolvaEngine.Playables.PlayableHandle::IsValid_Injected(ZolvaEngine.Playables.PlayableHandle&)",
              bool(PlayableHandle&));
KAVRIN_EXTERN(PlayableHandle_GetPlayableType_Injected,
              "ZolvaEngine.Playables.PlayableHandle::GetPlayableType_Injected(ZolvaEngine.Playables.PlayableHandle&)",
              TypeObject*(PlayableHandle&));

PlayableHandle PlayableHandle_get_Null() { return PlayableHandle{0, -1}; }
bool PlayableHandle_IsValid(PlayableHandle* self) { return PlayableHandle_IsValid_Injected(*self); }
TypeObject* PlayableHandle_GetPlayableType(PlayableHandle* self) { return PlayableHandle_GetPlayableType_Injected(*self); }
bool PlayableHandle_CompareVersion(PlayableHandle lhs, PlayableHandle rhs)
{
    return lhs.m_Handle == rhs.m_Handle && lhs.m_Version == rhs.m_Version;
}
bool PlayableHandle_op_Equality(PlayableHandle x, PlayableHandle y) { return PlayableHandle_CompareVersion(x, y); }
}

// IsPlayableOfType<T> with the class of T: the very type, a derived one does not match.
bool PlayableHandle_IsPlayableOfTypeOf(PlayableHandle* self, kavrin::Class* type)
{
    TypeObject* playableType = PlayableHandle_GetPlayableType(self);
    return playableType != nullptr && kavrin_class_from_system_type(&playableType->header) == type;
}
}
}

using namespace ZolvaEngine::Playables;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Playables_PlayableHandle, PlayableHandle, ZolvaEngine::kCoreModuleAssembly,
                   "public struct ZolvaEngine.Playables.PlayableHandle")
    KAVRIN_FIELD(m_Handle, "internal")
    KAVRIN_FIELD(m_Version, "internal")
    KAVRIN_METHOD(PlayableHandle_get_Null, "public static get_Null()")
    KAVRIN_METHOD(PlayableHandle_IsValid, "public IsValid()")
    KAVRIN_METHOD(PlayableHandle_GetPlayableType, "public GetPlayableType()")
    KAVRIN_ABSTRACT("public bool IsPlayableOfType<T>()")
    KAVRIN_METHOD(PlayableHandle_CompareVersion, "private static CompareVersion(lhs, rhs)")
    KAVRIN_METHOD(PlayableHandle_op_Equality, "public static op_Equality(x, y)")
    KAVRIN_METHOD(PlayableHandle_IsValid_Injected, "private static IsValid_Injected(ref _zolva_self)")
    KAVRIN_METHOD(PlayableHandle_GetPlayableType_Injected, "private static GetPlayableType_Injected(ref _zolva_self)")
KAVRIN_END_CLASS()
