// ZolvaEngine.TrackedReference: a script object standing for native data that is not an engine
// object (animation states). Equality is equality of the native pointer; zero equals null.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/TrackedReference.h"

namespace ZolvaEngine
{
namespace
{
void TrackedReference_ctor(TrackedReference*) {}

bool TrackedReference_op_Equality(TrackedReference* x, TrackedReference* y)
{
    if (x == nullptr && y == nullptr)
        return true;
    if (y == nullptr)
        return x->nativePtr == 0;
    if (x == nullptr)
        return y->nativePtr == 0;
    return x->nativePtr == y->nativePtr;
}

bool TrackedReference_op_Inequality(TrackedReference* x, TrackedReference* y) { return !TrackedReference_op_Equality(x, y); }

bool TrackedReference_Equals(TrackedReference* self, kavrin::Object* o)
{
    kavrin::Object* other = o != nullptr ? kavrin_object_isinst(o, ZolvaEngine_TrackedReference) : nullptr;
    return TrackedReference_op_Equality(self, reinterpret_cast<TrackedReference*>(other));
}

int32_t TrackedReference_GetHashCode(TrackedReference* self) { return static_cast<int32_t>(self->nativePtr); }
bool TrackedReference_op_Implicit(TrackedReference* exists) { return exists != nullptr && exists->nativePtr != 0; }
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_TrackedReference, TrackedReference, kCoreModuleAssembly, "public class ZolvaEngine.TrackedReference")
    KAVRIN_FIELD(nativePtr, "internal")
    KAVRIN_METHOD(TrackedReference_ctor, "protected .ctor()")
    KAVRIN_METHOD(TrackedReference_op_Equality, "public static op_Equality(x, y)")
    KAVRIN_METHOD(TrackedReference_op_Inequality, "public static op_Inequality(x, y)")
    KAVRIN_METHOD(TrackedReference_Equals, "public override Equals(o)")
    KAVRIN_METHOD(TrackedReference_GetHashCode, "public override GetHashCode()")
    KAVRIN_METHOD(TrackedReference_op_Implicit, "public static op_Implicit(exists)")
KAVRIN_END_CLASS()
