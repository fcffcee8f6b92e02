// ZolvaEngine.Bindings.BindingPropertyAttribute: a member bound to a native property.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/BindingAttributes.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

namespace ZolvaEngine
{
// Extends the method attribute with a target kind. The name and the free-function flag are stored
// in the embedded base, and only targetKind is added and registered here.
struct BindingPropertyAttribute
{
    // Must stay first, so that the object begins with the base layout, header included, and can be
    // handled as a BindingMethodAttribute.
    BindingMethodAttribute base;
    int32_t targetKind;
};

namespace
{
void BindingPropertyAttribute_ctor(BindingPropertyAttribute* self, kavrin::String* name, bool isFreeFunction, int32_t targetKind)
{
    // Checked before the other assignments, so a raise leaves all three fields unwritten.
    self->base.name = ValidatedBindingText(name, "name");
    self->base.isFreeFunction = isFreeFunction;
    // Kept as a plain integer with no range check.
    self->targetKind = targetKind;
}
int32_t BindingPropertyAttribute_get_TargetKind(BindingPropertyAttribute* self) { return self->targetKind; }
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Bindings_BindingPropertyAttribute, BindingPropertyAttribute, kCoreModuleAssembly,
                   "internal class ZolvaEngine.Bindings.BindingPropertyAttribute : ZolvaEngine.Bindings.BindingMethodAttribute")
    KAVRIN_FIELD(targetKind, "private")
    KAVRIN_METHOD(BindingPropertyAttribute_ctor, "public .ctor(name, isFreeFunction, targetKind)")
    KAVRIN_METHOD(BindingPropertyAttribute_get_TargetKind, "public get_TargetKind()")
KAVRIN_END_CLASS()
