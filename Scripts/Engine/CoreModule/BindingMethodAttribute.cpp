// ZolvaEngine.Bindings.BindingMethodAttribute: the native function or member a script member calls.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/BindingAttributes.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

namespace ZolvaEngine
{
namespace
{
// Records how a script member reaches native code, as a name plus four flags. The struct lives in
// BindingAttributes.h because the property attribute embeds it as its base. The constructors fill
// in different amounts, and whatever one does not assign keeps the value it had before the call.
// Each accessor then reads or overwrites a single field, so combinations of flags are not checked
// here.
void BindingMethodAttribute_ctor(BindingMethodAttribute*) {}
// The one constructor here that checks the name: null or empty raises before the assignment, so
// the field is not written.
void BindingMethodAttribute_ctor_name(BindingMethodAttribute* self, kavrin::String* name) { self->name = ValidatedBindingText(name, "name"); }
// Takes the name as given, so null or empty is accepted. With ("Foo", true) it sets name and
// isFreeFunction and leaves the other three flags untouched.
void BindingMethodAttribute_ctor_free(BindingMethodAttribute* self, kavrin::String* name, bool isFreeFunction)
{
    self->name = name;
    self->isFreeFunction = isFreeFunction;
}
// The two bool arguments are adjacent, so swapping them still compiles: ("Foo", true, false) means
// a free function that is not marked thread-safe. The throwsException and hasExplicitThis flags
// have no constructor argument and are set through their setters.
void BindingMethodAttribute_ctor_free_safe(BindingMethodAttribute* self, kavrin::String* name, bool isFreeFunction, bool isThreadSafe)
{
    self->name = name;
    self->isFreeFunction = isFreeFunction;
    self->isThreadSafe = isThreadSafe;
}
kavrin::String* BindingMethodAttribute_get_Name(BindingMethodAttribute* self) { return self->name; }
// No check is made here, so a name that passed the checking constructor can still be replaced by
// null.
void BindingMethodAttribute_set_Name(BindingMethodAttribute* self, kavrin::String* value) { self->name = value; }
bool BindingMethodAttribute_get_IsThreadSafe(BindingMethodAttribute* self) { return self->isThreadSafe; }
void BindingMethodAttribute_set_IsThreadSafe(BindingMethodAttribute* self, bool value) { self->isThreadSafe = value; }
bool BindingMethodAttribute_get_IsFreeFunction(BindingMethodAttribute* self) { return self->isFreeFunction; }
void BindingMethodAttribute_set_IsFreeFunction(BindingMethodAttribute* self, bool value) { self->isFreeFunction = value; }
bool BindingMethodAttribute_get_ThrowsException(BindingMethodAttribute* self) { return self->throwsException; }
void BindingMethodAttribute_set_ThrowsException(BindingMethodAttribute* self, bool value) { self->throwsException = value; }
bool BindingMethodAttribute_get_HasExplicitThis(BindingMethodAttribute* self) { return self->hasExplicitThis; }
void BindingMethodAttribute_set_HasExplicitThis(BindingMethodAttribute* self, bool value) { self->hasExplicitThis = value; }
}
}

using namespace ZolvaEngine;

// The constructors share the script name .ctor, so the C++ functions need distinct names and the
// parameter list in each text tells them apart. Keep that list in step with the C++ signature.
KAVRIN_BEGIN_CLASS(ZolvaEngine_Bindings_BindingMethodAttribute, BindingMethodAttribute, kCoreModuleAssembly,
                   "internal class ZolvaEngine.Bindings.BindingMethodAttribute : System.Attribute")
    KAVRIN_FIELD(name, "private")
    KAVRIN_FIELD(isThreadSafe, "private")
    KAVRIN_FIELD(isFreeFunction, "private")
    KAVRIN_FIELD(throwsException, "private")
    KAVRIN_FIELD(hasExplicitThis, "private")
    KAVRIN_METHOD(BindingMethodAttribute_ctor, "public .ctor()")
    KAVRIN_METHOD(BindingMethodAttribute_ctor_name, "public .ctor(name)")
    KAVRIN_METHOD(BindingMethodAttribute_ctor_free, "public .ctor(name, isFreeFunction)")
    KAVRIN_METHOD(BindingMethodAttribute_ctor_free_safe, "public .ctor(name, isFreeFunction, isThreadSafe)")
    KAVRIN_METHOD(BindingMethodAttribute_get_Name, "public get_Name()")
    KAVRIN_METHOD(BindingMethodAttribute_set_Name, "public set_Name(value)")
    KAVRIN_METHOD(BindingMethodAttribute_get_IsThreadSafe, "public get_IsThreadSafe()")
    KAVRIN_METHOD(BindingMethodAttribute_set_IsThreadSafe, "public set_IsThreadSafe(value)")
    KAVRIN_METHOD(BindingMethodAttribute_get_IsFreeFunction, "public get_IsFreeFunction()")
    KAVRIN_METHOD(BindingMethodAttribute_set_IsFreeFunction, "public set_IsFreeFunction(value)")
    KAVRIN_METHOD(BindingMethodAttribute_get_ThrowsException, "public get_ThrowsException()")
    KAVRIN_METHOD(BindingMethodAttribute_set_ThrowsException, "public set_ThrowsException(value)")
    KAVRIN_METHOD(BindingMethodAttribute_get_HasExplicitThis, "public get_HasExplicitThis()")
    KAVRIN_METHOD(BindingMethodAttribute_set_HasExplicitThis, "public set_HasExplicitThis(value)")
KAVRIN_END_CLASS()
