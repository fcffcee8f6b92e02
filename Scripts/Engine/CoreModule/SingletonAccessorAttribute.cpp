// ZolvaEngine.Bindings.SingletonAccessorAttribute: the native singleton a class's members act on.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/BindingAttributes.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

namespace ZolvaEngine
{
// Defines an attribute that carries one string: the constructor stores it and the registration
// exposes it as a public field.
struct SingletonAccessorAttribute
{
    // Stays first, so that a pointer to the attribute is also a pointer to its object header.
    kavrin::Object header;
    kavrin::String* accessor;
};

namespace
{
void SingletonAccessorAttribute_ctor(SingletonAccessorAttribute* self, kavrin::String* accessor)
{
    // Keeps the reference as given, null included, without checking it.
    self->accessor = accessor;
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Bindings_SingletonAccessorAttribute, SingletonAccessorAttribute, kCoreModuleAssembly,
                   "internal class ZolvaEngine.Bindings.SingletonAccessorAttribute : System.Attribute")
    KAVRIN_FIELD(accessor, "public")
    KAVRIN_METHOD(SingletonAccessorAttribute_ctor, "public .ctor(accessor)")
KAVRIN_END_CLASS()
