// ZolvaEngine.PropertyName: an interned integer id for a string (the native side interns it, so
// equal strings give equal ids), and PropertyNameUtils, which asks the native for the id.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

// Wraps one int32_t id in a value type and takes equality, hashing and text from that id alone.
// Building or converting from a string goes through PropertyNameUtils_PropertyNameFromString,
// which has the native write the id into a local and returns it by value. The int32_t and copy
// routes store the number they are given without asking the native. The class tables at the end
// bind these functions to their script signatures.
KAVRIN_DECLARE_CLASS(ZolvaEngine_PropertyName);
KAVRIN_DECLARE_CLASS(ZolvaEngine_PropertyNameUtils);

namespace ZolvaEngine
{
namespace
{
KAVRIN_EXTERN(PropertyNameFromString_Injected,
              "ZolvaEngine.PropertyNameUtils::PropertyNameFromString_Injected(System.String,ZolvaEngine.PropertyName&)",
              int32_t(kavrin::String*, PropertyName&));

PropertyName PropertyNameUtils_PropertyNameFromString(kavrin::String* name)
{
    // The native answers through its reference parameter, so the struct has to exist before the
    // call; its id starts at 0.
    PropertyName result{0};
    PropertyNameFromString_Injected(name, result);
    return result;
}

void PropertyName_ctor_String(PropertyName* self, kavrin::String* name) { *self = PropertyNameUtils_PropertyNameFromString(name); }
void PropertyName_ctor_PropertyName(PropertyName* self, PropertyName other) { self->id = other.id; }
void PropertyName_ctor_Id(PropertyName* self, int32_t id) { self->id = id; }
bool PropertyName_op_Equality(PropertyName lhs, PropertyName rhs) { return lhs.id == rhs.id; }
bool PropertyName_op_Inequality(PropertyName lhs, PropertyName rhs) { return lhs.id != rhs.id; }
// The id serves as its own hash, so names that compare equal also hash equal, which hashed
// collections rely on.
int32_t PropertyName_GetHashCode(PropertyName* self) { return self->id; }
bool PropertyName_Equals_PropertyName(PropertyName* self, PropertyName other) { return self->id == other.id; }
bool PropertyName_Equals_Object(PropertyName* self, kavrin::Object* other)
{
    // A null from UnboxAs means there is no PropertyName to compare, and the answer is false; the
    // null test has to stay ahead of the read of name->id.
    const PropertyName* name = UnboxAs<PropertyName>(other, ZolvaEngine_PropertyName);
    return name != nullptr && name->id == self->id;
}
PropertyName PropertyName_op_Implicit_String(kavrin::String* name) { return PropertyNameUtils_PropertyNameFromString(name); }
// Nothing looks the number up: 7 becomes a PropertyName with id 7 whether or not a string was
// interned under it.
PropertyName PropertyName_op_Implicit_Id(int32_t id) { return {id}; }
kavrin::String* PropertyName_ToString(PropertyName* self)
{
    // The struct keeps no text, so only the number can be printed: id 42 gives "Unknown:42".
    return FormatBoxed("Unknown:{0}", {kavrin_value_box(System_Int32, &self->id)});
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_PropertyName, PropertyName, kCoreModuleAssembly, "public struct ZolvaEngine.PropertyName")
    KAVRIN_FIELD(id, "internal")
    KAVRIN_METHOD(PropertyName_ctor_String, "public .ctor(name)")
    KAVRIN_METHOD(PropertyName_ctor_PropertyName, "public .ctor(other)")
    KAVRIN_METHOD(PropertyName_ctor_Id, "public .ctor(id)")
    KAVRIN_METHOD(PropertyName_op_Equality, "public static op_Equality(lhs, rhs)")
    KAVRIN_METHOD(PropertyName_op_Inequality, "public static op_Inequality(lhs, rhs)")
    KAVRIN_METHOD(PropertyName_GetHashCode, "public override GetHashCode()")
    KAVRIN_METHOD(PropertyName_Equals_Object, "public override Equals(other)")
    KAVRIN_METHOD(PropertyName_Equals_PropertyName, "public Equals(other)")
    KAVRIN_METHOD(PropertyName_op_Implicit_String, "public static op_Implicit(name)")
    KAVRIN_METHOD(PropertyName_op_Implicit_Id, "public static op_Implicit(id)")
    KAVRIN_METHOD(PropertyName_ToString, "public override ToString()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_PropertyNameUtils, kavrin::Object, kCoreModuleAssembly, "public sealed class ZolvaEngine.PropertyNameUtils")
    KAVRIN_METHOD(PropertyNameUtils_PropertyNameFromString, "public static PropertyNameFromString(name)")
KAVRIN_END_CLASS()
