// ZolvaEngine.Bindings.StaticAccessorBindingAttribute: the native accessor through which static members reach their object (for example "GetScreenManager()").

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/BindingAttributes.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

namespace ZolvaEngine
{
// Holds the accessor text and the kind exactly as the constructor receives them, with no check or
// conversion, and the registration below exposes both fields and the constructor to the runtime.
// The object header has to stay the first member, because a pointer to the runtime object serves
// as a pointer to this struct.
struct StaticAccessorBindingAttribute
{
    kavrin::Object header;
    kavrin::String* accessor;
    int32_t kind;
};

namespace
{
void StaticAccessorBindingAttribute_ctor(StaticAccessorBindingAttribute* self, kavrin::String* accessor, int32_t kind)
{
    self->accessor = accessor;
    self->kind = kind;
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Bindings_StaticAccessorBindingAttribute, StaticAccessorBindingAttribute, kCoreModuleAssembly,
                   "internal class ZolvaEngine.Bindings.StaticAccessorBindingAttribute : System.Attribute")
    KAVRIN_FIELD(accessor, "public")
    KAVRIN_FIELD(kind, "public")
    KAVRIN_METHOD(StaticAccessorBindingAttribute_ctor, "public .ctor(accessor, kind)")
KAVRIN_END_CLASS()
