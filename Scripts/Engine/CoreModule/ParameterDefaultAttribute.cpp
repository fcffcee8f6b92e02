// ZolvaEngine.ParameterDefaultAttribute: the default of an optional parameter, kept as the text
// the engine wrote for it ("Mathf.Infinity", "Time.deltaTime", "null", "0", ...). Two attributes
// are equal when their texts are (both null, or equal by the text's own equality).

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

// Equals needs the class before its registration at the end of the file, hence the declaration
// here.
KAVRIN_DECLARE_CLASS(ZolvaEngine_ParameterDefaultAttribute);

namespace ZolvaEngine
{
namespace
{
struct ParameterDefaultAttribute
{
    kavrin::Object header;
    // Typed as a plain object although the constructor takes a string, which is why equality and
    // hashing go through virtual calls.
    kavrin::Object* value;
};

// Finds the method on System.Object by name and parameter count; CallVirtual then runs the
// override belonging to the value's own class.
kavrin::Method* ObjectMethod(const char* name, int count)
{
    return kavrin_class_get_method_from_name(System_Object, name, count);
}

void ParameterDefaultAttribute_ctor(ParameterDefaultAttribute* self, kavrin::String* value)
{
    self->value = reinterpret_cast<kavrin::Object*>(value);
}

kavrin::Object* ParameterDefaultAttribute_get_Value(ParameterDefaultAttribute* self) { return self->value; }

// Anything that is null or not this attribute class is unequal. Separate strings holding "0"
// match, but a null value does not match the text "null".
bool ParameterDefaultAttribute_Equals(ParameterDefaultAttribute* self, kavrin::Object* obj)
{
    if (obj == nullptr || kavrin_object_isinst(obj, ZolvaEngine_ParameterDefaultAttribute) == nullptr)
        return false;
    kavrin::Object* other = reinterpret_cast<ParameterDefaultAttribute*>(obj)->value;
    // The virtual call needs an object to dispatch on, so a null value is settled first. The other
    // value may still be null and is then passed as the argument.
    if (self->value == nullptr)
        return other == nullptr;
    return kavrin::CallVirtual<bool>(ObjectMethod("Equals", 1), self->value, other);
}

int32_t ParameterDefaultAttribute_GetHashCode(ParameterDefaultAttribute* self)
{
    if (self->value == nullptr)
        return kavrin_object_get_hash_code(&self->header);
    // Equal texts give equal hashes, in step with Equals.
    return kavrin::CallVirtual<int32_t>(ObjectMethod("GetHashCode", 0), self->value);
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_ParameterDefaultAttribute, ParameterDefaultAttribute, kCoreModuleAssembly,
                   "public class ZolvaEngine.ParameterDefaultAttribute : System.Attribute")
    KAVRIN_FIELD(value, "private object")
    KAVRIN_METHOD(ParameterDefaultAttribute_ctor, "public .ctor(value)")
    KAVRIN_METHOD(ParameterDefaultAttribute_get_Value, "public get_Value()")
    KAVRIN_METHOD(ParameterDefaultAttribute_Equals, "public override Equals(obj)")
    KAVRIN_METHOD(ParameterDefaultAttribute_GetHashCode, "public override GetHashCode()")
KAVRIN_END_CLASS()
