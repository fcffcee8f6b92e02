#pragma once

// The binding metadata attributes: how a script member maps to native code (header, function,
// property, accessor, condition). Created only when reflection asks for them; the checks of
// their string arguments are shared.

#include "Platform/Kavrin/KavrinCorlib.h"

namespace ZolvaEngine
{
struct BindingMethodAttribute
{
    kavrin::Object header;
    kavrin::String* name;
    bool isThreadSafe;
    bool isFreeFunction;
    bool throwsException;
    bool hasExplicitThis;
};

// A required text: null raises ArgumentNullException, the empty string ArgumentException (both
// naming the parameter); blanks pass.
kavrin::String* ValidatedBindingText(kavrin::String* value, const char* paramName);
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_Bindings_BindingMethodAttribute);
