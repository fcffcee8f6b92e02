// ZolvaEngine.Bindings.BindingConditionAttribute: the platform condition under which a binding exists (for example "PLATFORM_IPHONE || PLATFORM_TVOS").

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/BindingAttributes.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

namespace ZolvaEngine
{
// Carries a condition text and an on flag, both filled by the constructor and registered as public
// fields. The text is only stored; nothing here parses or evaluates it.
struct BindingConditionAttribute
{
    kavrin::Object header;
    kavrin::String* condition;
    bool enabled;
};

namespace
{
void BindingConditionAttribute_ctor(BindingConditionAttribute* self, kavrin::String* condition)
{
    // Stored without ValidatedBindingText, so null and the empty string are accepted.
    self->condition = condition;
    // The constructor takes no flag, so a condition starts enabled and is turned off by writing
    // the field afterwards.
    self->enabled = true;
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Bindings_BindingConditionAttribute, BindingConditionAttribute, kCoreModuleAssembly,
                   "internal class ZolvaEngine.Bindings.BindingConditionAttribute : System.Attribute")
    KAVRIN_FIELD(condition, "public")
    KAVRIN_FIELD(enabled, "public")
    KAVRIN_METHOD(BindingConditionAttribute_ctor, "public .ctor(condition)")
KAVRIN_END_CLASS()
