// ZolvaEngine.NoAllocHelpers: hands a growable list's storage to native code without copying,
// and null-safe lengths of arrays and lists.

#include "Scripts/Engine/CoreModule/Mesh.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

namespace ZolvaEngine
{
namespace
{
KAVRIN_EXTERN(NoAllocHelpers_ExtractArrayFromList_Native, "ZolvaEngine.NoAllocHelpers::ExtractArrayFromList(System.Object)",
              kavrin::Array*(kavrin::Object*));
}

// The storage array itself (it may hold more slots than the list has elements).
kavrin::Array* NoAllocHelpers_ExtractArrayFromList(kavrin::Object* list) { return NoAllocHelpers_ExtractArrayFromList_Native(list); }

int32_t NoAllocHelpers_SafeLength(kavrin::Array* values) { return values != nullptr ? static_cast<int32_t>(kavrin_array_length(values)) : 0; }

// Every List`1 instantiation has the same layout, so the count is read the same way for any T.
int32_t NoAllocHelpers_SafeLengthOfList(kavrin::Object* values)
{
    return values != nullptr ? reinterpret_cast<kavrin::List<int32_t>*>(values)->_size : 0;
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_NoAllocHelpers, kavrin::Object, kCoreModuleAssembly, "internal static class ZolvaEngine.NoAllocHelpers")
    KAVRIN_METHOD(NoAllocHelpers_ExtractArrayFromList, "public static ExtractArrayFromList(list)")
    KAVRIN_METHOD(NoAllocHelpers_SafeLength, "public static SafeLength(values)")
    KAVRIN_ABSTRACT("public static int SafeLength<T>(System.Collections.Generic.List<T> values)")
KAVRIN_END_CLASS()
