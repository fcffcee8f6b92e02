// ZolvaEngine.Serialization.FormerlySerializedAsAttribute: a field's former name, so data written
// under it still loads.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

namespace ZolvaEngine
{
// Keeps one string reference on an attribute object: the constructor stores it and the getter
// hands the same reference back.
struct FormerlySerializedAsAttribute
{
    kavrin::Object header;
    // Registered as private, so scripts read it through get_oldName.
    kavrin::String* m_oldName;
};

namespace
{
// Takes one name per attribute object, stored without a check: a null name comes back as null from
// the getter.
void FormerlySerializedAsAttribute_ctor(FormerlySerializedAsAttribute* self, kavrin::String* oldName) { self->m_oldName = oldName; }
kavrin::String* FormerlySerializedAsAttribute_get_oldName(FormerlySerializedAsAttribute* self) { return self->m_oldName; }
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Serialization_FormerlySerializedAsAttribute, FormerlySerializedAsAttribute, kCoreModuleAssembly,
                   "public sealed class ZolvaEngine.Serialization.FormerlySerializedAsAttribute : System.Attribute")
    KAVRIN_FIELD(m_oldName, "private")
    KAVRIN_METHOD(FormerlySerializedAsAttribute_ctor, "public .ctor(oldName)")
    KAVRIN_METHOD(FormerlySerializedAsAttribute_get_oldName, "public get_oldName()")
KAVRIN_END_CLASS()
