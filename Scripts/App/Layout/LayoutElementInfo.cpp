// App.LayoutElementInfo: one label of the labelled image.

#include "Scripts/App/Widgets/ImageMarker.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
// Fills a label record that ties a text and its object to an x and y position and two flags;
// LayoutElementInfo_New allocates the record and runs this constructor on it.
void LayoutElementInfo_ctor(LayoutElementInfo* self, ZolvaEngine::UI::Text* label, ZolvaEngine::GameObject* labelObject, float x, float y,
                            bool autoSize, bool toggleable)
{
    self->label = label;
    self->labelObject = labelObject;
    self->x = x;
    self->y = y;
    self->autoSize = autoSize;
    self->toggleable = toggleable;
}
}

// Native code gets a finished record from here, since allocation and constructor run together and
// the constructor writes all six fields.
LayoutElementInfo* LayoutElementInfo_New(ZolvaEngine::UI::Text* label, ZolvaEngine::GameObject* labelObject, float x, float y,
                                         bool autoSize, bool toggleable)
{
    auto* made = reinterpret_cast<LayoutElementInfo*>(kavrin_object_new(App_LayoutElementInfo));
    // The arguments go on in the same order. x and y, like the two flags, share a type, so the
    // compiler would not notice a swap.
    LayoutElementInfo_ctor(made, label, labelObject, x, y, autoSize, toggleable);
    return made;
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_LayoutElementInfo, LayoutElementInfo, kAppScriptAssembly, "public class App.LayoutElementInfo")
    KAVRIN_FIELD(label, "public")
    KAVRIN_FIELD(labelObject, "public")
    KAVRIN_FIELD(x, "public")
    KAVRIN_FIELD(y, "public")
    KAVRIN_FIELD(autoSize, "public")
    KAVRIN_FIELD(toggleable, "public")
    KAVRIN_METHOD(LayoutElementInfo_ctor, "public .ctor(label, labelObject, x, y, autoSize, toggleable)")
KAVRIN_END_CLASS()
