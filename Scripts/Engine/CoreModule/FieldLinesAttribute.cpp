// ZolvaEngine.FieldLinesAttribute: the line range of a text field in tools.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/BindingAttributes.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

namespace ZolvaEngine
{
// Carries two line counts on an attribute object, which scripts read back as public fields.
struct FieldLinesAttribute
{
    // Comes first, so a pointer to the attribute also points to its kavrin::Object.
    kavrin::Object header;
    int32_t minLines;
    int32_t maxLines;
};

namespace
{
void FieldLinesAttribute_ctor(FieldLinesAttribute* self, int32_t minLines, int32_t maxLines)
{
    // Both values are stored as passed, with no ordering or clamping: (2, 5) is kept as 2 and 5.
    self->minLines = minLines;
    self->maxLines = maxLines;
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_FieldLinesAttribute, FieldLinesAttribute, kCoreModuleAssembly,
                   "internal class ZolvaEngine.FieldLinesAttribute : System.Attribute")
    KAVRIN_FIELD(minLines, "public")
    KAVRIN_FIELD(maxLines, "public")
    KAVRIN_METHOD(FieldLinesAttribute_ctor, "public .ctor(minLines, maxLines)")
KAVRIN_END_CLASS()
