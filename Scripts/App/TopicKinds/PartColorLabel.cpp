// App.PartColorLabel: a colour key's entry.

#include "Scripts/App/TopicKinds/PartColorLabel.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/TopicKinds/PartSelectionTopic.h"
#include "Scripts/App/Viewer/PickRegistry.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
// Builds and edits records that pair a text with an opaque colour, made either from given values
// or from a page element. Both ways of construction send the colour through
// PartColorLabel_set_color, so the stored alpha is 1 whichever way a record was made. The element
// way uses the attribute readers of the part-selection kind, so labels and view points understand
// the same label and colour attributes.
PartColorLabel* PartColorLabel_New(kavrin::String* label, ZolvaEngine::Color color)
{
    auto* made = reinterpret_cast<PartColorLabel*>(kavrin_object_new(App_PartColorLabel));
    made->label = label;
    PartColorLabel_set_color(made, color);
    return made;
}

namespace
{
// The reader has to stand on the item element when this runs, since both values are read from that
// element's attributes.
void PartColorLabel_ctorFromElement(PartColorLabel* self, bcl::XmlReader* reader)
{
    self->label = PartViewPoint_ReadLabel(reader);
    PartColorLabel_set_color(self, PartViewPoint_ReadColor(reader));
}
}

PartColorLabel* PartColorLabel_NewFromElement(bcl::XmlReader* reader)
{
    auto* made = reinterpret_cast<PartColorLabel*>(kavrin_object_new(App_PartColorLabel));
    PartColorLabel_ctorFromElement(made, reader);
    return made;
}

kavrin::String* PartColorLabel_get_label(PartColorLabel* self) { return self->label; }
void PartColorLabel_set_label(PartColorLabel* self, kavrin::String* value) { self->label = value; }
ZolvaEngine::Color PartColorLabel_get_color(PartColorLabel* self) { return self->color; }
// The alpha passed in is dropped: {0.2, 0.4, 0.6, 0.5} is stored as {0.2, 0.4, 0.6, 1}.
void PartColorLabel_set_color(PartColorLabel* self, ZolvaEngine::Color value) { self->color = ZolvaEngine::Color{value.r, value.g, value.b, 1}; }
kavrin::String* PartColorLabel_GetTitle(PartColorLabel* self) { return self->label; }

void PartColorLabel_SetLabel(PartColorLabel* self, kavrin::Object* label)
{
    // The type test yields null for an object of another type instead of raising, so a wrong
    // argument also discards the label held before.
    self->label = label != nullptr ? reinterpret_cast<kavrin::String*>(kavrin_object_isinst(label, System_String)) : nullptr;
}

ZolvaEngine::Color PartColorLabel_GetColor(PartColorLabel* self) { return self->color; }
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_PartColorLabel, PartColorLabel, kAppScriptAssembly, "public class App.PartColorLabel : App.IColorKeyEntry")
    KAVRIN_FIELD(label, "private string")
    KAVRIN_FIELD(color, "private ZolvaEngine.Color")
    KAVRIN_METHOD(PartColorLabel_ctorFromElement, "public .ctor(reader)")
    KAVRIN_METHOD(PartColorLabel_get_label, "public get_label()")
    KAVRIN_METHOD(PartColorLabel_set_label, "public set_label(value)")
    KAVRIN_METHOD(PartColorLabel_get_color, "public get_color()")
    KAVRIN_METHOD(PartColorLabel_set_color, "public set_color(value)")
    KAVRIN_METHOD(PartColorLabel_GetTitle, "public GetTitle()")
    KAVRIN_METHOD(PartColorLabel_SetLabel, "public SetLabel(label)")
    KAVRIN_METHOD(PartColorLabel_GetColor, "public GetColor()")
KAVRIN_END_CLASS()
