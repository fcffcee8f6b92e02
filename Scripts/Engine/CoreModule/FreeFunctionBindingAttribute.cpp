// ZolvaEngine.Bindings.FreeFunctionBindingAttribute: a member bound to a native free function.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/BindingAttributes.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

namespace ZolvaEngine
{
// Marks a bound member as a free function by setting isFreeFunction in the embedded
// BindingMethodAttribute, which each of the three constructors does. It adds no fields of its own,
// so the registration table lists constructors only.
struct FreeFunctionBindingAttribute { BindingMethodAttribute base; };

namespace
{
// Writes the flag alone; base.name and base.isThreadSafe keep what the object held before the
// call.
void FreeFunctionBindingAttribute_ctor(FreeFunctionBindingAttribute* self) { self->base.isFreeFunction = true; }
void FreeFunctionBindingAttribute_ctor_name(FreeFunctionBindingAttribute* self, kavrin::String* name)
{
    // The name is stored as ValidatedBindingText returns it; "name" is the parameter name handed
    // along with it.
    self->base.name = ValidatedBindingText(name, "name");
    self->base.isFreeFunction = true;
}
void FreeFunctionBindingAttribute_ctor_safe(FreeFunctionBindingAttribute* self, kavrin::String* name, bool isThreadSafe)
{
    self->base.name = name;
    self->base.isFreeFunction = true;
    self->base.isThreadSafe = isThreadSafe;
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Bindings_FreeFunctionBindingAttribute, FreeFunctionBindingAttribute, kCoreModuleAssembly,
                   "internal class ZolvaEngine.Bindings.FreeFunctionBindingAttribute : ZolvaEngine.Bindings.BindingMethodAttribute")
    KAVRIN_METHOD(FreeFunctionBindingAttribute_ctor, "public .ctor()")
    KAVRIN_METHOD(FreeFunctionBindingAttribute_ctor_name, "public .ctor(name)")
    KAVRIN_METHOD(FreeFunctionBindingAttribute_ctor_safe, "public .ctor(name, isThreadSafe)")
KAVRIN_END_CLASS()
