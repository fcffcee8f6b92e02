// ZolvaEngine.UI.VerticalLayoutGroup: lays its children out along y (top to bottom, in sibling order) and fits them across x.

#include "Scripts/UI/Layout.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace ZolvaEngine
{
namespace UI
{
namespace
{
// Everything is delegated to the shared horizontal-or-vertical base, with axis 0 for x, axis 1 for
// y and a fixed true that marks the group as vertical. Two functions calculate the layout inputs
// and two place the children, one per axis. The class adds no state of its own.
void VerticalLayoutGroup_ctor(VerticalLayoutGroup* self) { HorizontalOrVerticalLayoutGroup_ctor(&self->base); }

void VerticalLayoutGroup_CalculateLayoutInputHorizontal(VerticalLayoutGroup* self)
{
    // The base group's step runs first, and only in this pass; the vertical calculation goes
    // straight to its axis.
    LayoutGroup_CalculateLayoutInputHorizontal(&self->base.base);
    HorizontalOrVerticalLayoutGroup_CalcAlongAxis(&self->base, 0, true);
}

void VerticalLayoutGroup_CalculateLayoutInputVertical(VerticalLayoutGroup* self) { HorizontalOrVerticalLayoutGroup_CalcAlongAxis(&self->base, 1, true); }
// The flag stays true for axis 0 too: it describes the group's direction, not the axis being
// handled.
void VerticalLayoutGroup_SetLayoutHorizontal(VerticalLayoutGroup* self) { HorizontalOrVerticalLayoutGroup_SetChildrenAlongAxis(&self->base, 0, true); }
void VerticalLayoutGroup_SetLayoutVertical(VerticalLayoutGroup* self) { HorizontalOrVerticalLayoutGroup_SetChildrenAlongAxis(&self->base, 1, true); }
}
}
}

using namespace ZolvaEngine::UI;

// Registered as overrides, so calls made through a base type reach these versions.
KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_VerticalLayoutGroup, VerticalLayoutGroup, ZolvaEngine::kUIAssembly,
                   "[ZolvaEngine.AddComponentMenu(\"Layout/Vertical Layout Group\", 151)] public class ZolvaEngine.UI.VerticalLayoutGroup : "
                   "ZolvaEngine.UI.HorizontalOrVerticalLayoutGroup")
    KAVRIN_METHOD(VerticalLayoutGroup_ctor, "protected .ctor()")
    KAVRIN_METHOD(VerticalLayoutGroup_CalculateLayoutInputHorizontal, "public override CalculateLayoutInputHorizontal()")
    KAVRIN_METHOD(VerticalLayoutGroup_CalculateLayoutInputVertical, "public override CalculateLayoutInputVertical()")
    KAVRIN_METHOD(VerticalLayoutGroup_SetLayoutHorizontal, "public override SetLayoutHorizontal()")
    KAVRIN_METHOD(VerticalLayoutGroup_SetLayoutVertical, "public override SetLayoutVertical()")
KAVRIN_END_CLASS()
