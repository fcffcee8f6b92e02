// ZolvaEngine.Bindings.BindingHeaderAttribute: the native header a bound member needs.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/BindingAttributes.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

namespace ZolvaEngine
{
// Keeps one header path for a bound member, and also defines ValidatedBindingText, the argument
// check that constructors of other binding attributes call too. The constructor here passes its
// argument through that check before storing it, while the setter writes directly.
struct BindingHeaderAttribute
{
    kavrin::Object header;
    kavrin::String* headerPath;
};

kavrin::String* ValidatedBindingText(kavrin::String* value, const char* paramName)
{
    // Null has to be ruled out before the length is read below, which relies on the raise call not
    // returning.
    if (value == nullptr)
        kavrin_raise_argument_null(paramName);
    if (kavrin_string_length(value) == 0)
        kavrin_raise_argument("The text must not be empty.", paramName);
    // The same pointer comes back, not a copy, so a caller can check and assign in one expression.
    // A single space has length 1 and gets here.
    return value;
}

namespace
{
void BindingHeaderAttribute_ctor(BindingHeaderAttribute* self, kavrin::String* header)
{
    self->headerPath = ValidatedBindingText(header, "header");
}
kavrin::String* BindingHeaderAttribute_get_Header(BindingHeaderAttribute* self) { return self->headerPath; }
// Replaces the path as given, null or empty included.
void BindingHeaderAttribute_set_Header(BindingHeaderAttribute* self, kavrin::String* value) { self->headerPath = value; }
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Bindings_BindingHeaderAttribute, BindingHeaderAttribute, kCoreModuleAssembly,
                   "internal class ZolvaEngine.Bindings.BindingHeaderAttribute : System.Attribute")
    KAVRIN_FIELD(headerPath, "private string header")
    KAVRIN_METHOD(BindingHeaderAttribute_ctor, "public .ctor(header)")
    KAVRIN_METHOD(BindingHeaderAttribute_get_Header, "public get_Header()")
    KAVRIN_METHOD(BindingHeaderAttribute_set_Header, "public set_Header(value)")
KAVRIN_END_CLASS()
