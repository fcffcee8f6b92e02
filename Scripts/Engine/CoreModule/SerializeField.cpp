// ZolvaEngine.SerializeField: a private field the serializer writes anyway.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

namespace ZolvaEngine
{
namespace
{
// Provides an attribute with an empty constructor and no fields: it carries no data, so being
// attached to a field is all it says.
void SerializeField_ctor(kavrin::Object*) {}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_SerializeField, kavrin::Object, kCoreModuleAssembly, "public sealed class ZolvaEngine.SerializeField : System.Attribute")
    KAVRIN_METHOD(SerializeField_ctor, "public .ctor()")
KAVRIN_END_CLASS()
