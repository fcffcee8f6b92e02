// App.CatalogRecord: a catalogue item's record and its log text.

#include "Scripts/App/Catalog/CatalogRecord.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

namespace App
{
namespace
{
// Builds a record from four plain values and turns it into one line of log text. CatalogRecord_New
// allocates the object and runs the constructor on it; ToString reads the fields anew at each
// call, so a changed field or target name shows in the next text. Kind and flag are stored
// unchecked, and ToString copes with values it has no text for.
void CatalogRecord_ctor(CatalogRecord* self, ZolvaEngine::GameObject* target, int32_t kind, int32_t flag, float value)
{
    self->target = target;
    self->kind = kind;
    self->flag = flag;
    self->value = value;
}
}

CatalogRecord* CatalogRecord_New(ZolvaEngine::GameObject* target, int32_t kind, int32_t flag, float value)
{
    auto* made = reinterpret_cast<CatalogRecord*>(kavrin_object_new(App_CatalogRecord));
    CatalogRecord_ctor(made, target, kind, flag, value);
    return made;
}

kavrin::String* CatalogRecord_ToString(CatalogRecord* self)
{
    const std::string value = ZolvaEngine::ScriptText(bcl::Single_ToString(self->value, nullptr));
    const std::string name = self->target ? ZolvaEngine::ScriptText(ZolvaEngine::Object_get_name(&self->target->base)) : std::string();
    // The range is tested before the table is indexed, so kind 6 or -1 gives empty brackets. Value
    // 3, a target named "Door", kind 1 and flag 1 give "3 Door [part] *".
    const std::string kind = self->kind >= 0 && self->kind <= 5 ? kCatalogKindTexts[self->kind] : "";
    const std::string marker = self->flag == 1 ? kCatalogFlagMarker : "";
    return kavrin_string_new((value + " " + name + " [" + kind + "]" + marker).c_str());
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_CatalogRecord, CatalogRecord, kAppScriptAssembly, "public class App.CatalogRecord")
    KAVRIN_FIELD(target, "public")
    KAVRIN_FIELD(kind, "public")
    KAVRIN_FIELD(flag, "public")
    KAVRIN_FIELD(value, "public")
    KAVRIN_METHOD(CatalogRecord_ctor, "public .ctor(target, kind, flag, value)")
    KAVRIN_METHOD(CatalogRecord_ToString, "public override ToString()")
KAVRIN_END_CLASS()
