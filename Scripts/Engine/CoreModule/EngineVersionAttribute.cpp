// ZolvaEngine.EngineVersionAttribute: the engine version an assembly was built against.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/BindingAttributes.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

namespace ZolvaEngine
{
// The header comes first because the runtime treats a pointer to the attribute as an object
// pointer.
struct EngineVersionAttribute
{
    kavrin::Object header;
    kavrin::String* version;
};

namespace
{
void EngineVersionAttribute_ctor(EngineVersionAttribute* self, kavrin::String* version)
{
    // Keeps the reference as given: the text is neither parsed nor checked, and a null version is
    // stored as null.
    self->version = version;
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_EngineVersionAttribute, EngineVersionAttribute, kCoreModuleAssembly,
                   "internal class ZolvaEngine.EngineVersionAttribute : System.Attribute")
    KAVRIN_FIELD(version, "public")
    KAVRIN_METHOD(EngineVersionAttribute_ctor, "public .ctor(version)")
KAVRIN_END_CLASS()
