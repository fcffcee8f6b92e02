// ZolvaEngine.UI.HorizontalLayoutGroup: lays its children out along x (left to right, in sibling order) and fits them across y.

#include "Scripts/UI/Layout.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace ZolvaEngine
{
namespace UI
{
namespace
{
// Binds the shared row-and-column code to a row by passing isVertical as false throughout, so axis
// 0 is the stacking direction and axis 1 the fitted one. For each axis the CalculateLayoutInput
// call stores the totals that SetChildrenAlongAxis later reads back when it stacks children, so
// measuring must come before placing. No state is added here; spacing, flags and children live in
// the bases.
void HorizontalLayoutGroup_ctor(HorizontalLayoutGroup* self) { HorizontalOrVerticalLayoutGroup_ctor(&self->base); }

void HorizontalLayoutGroup_CalculateLayoutInputHorizontal(HorizontalLayoutGroup* self)
{
    // The base pass runs before CalcAlongAxis reads m_RectChildren. The vertical pass has no such
    // call and works on the list as it finds it.
    LayoutGroup_CalculateLayoutInputHorizontal(&self->base.base);
    HorizontalOrVerticalLayoutGroup_CalcAlongAxis(&self->base, 0, false);
}

// Axis 1 with isVertical false is the across case (false xor true), so heights are combined by
// maximum instead of being summed.
void HorizontalLayoutGroup_CalculateLayoutInputVertical(HorizontalLayoutGroup* self) { HorizontalOrVerticalLayoutGroup_CalcAlongAxis(&self->base, 1, false); }
void HorizontalLayoutGroup_SetLayoutHorizontal(HorizontalLayoutGroup* self) { HorizontalOrVerticalLayoutGroup_SetChildrenAlongAxis(&self->base, 0, false); }
void HorizontalLayoutGroup_SetLayoutVertical(HorizontalLayoutGroup* self) { HorizontalOrVerticalLayoutGroup_SetChildrenAlongAxis(&self->base, 1, false); }
}
}
}

using namespace ZolvaEngine::UI;

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_HorizontalLayoutGroup, HorizontalLayoutGroup, ZolvaEngine::kUIAssembly,
                   "[ZolvaEngine.AddComponentMenu(\"Layout/Horizontal Layout Group\", 150)] public class ZolvaEngine.UI.HorizontalLayoutGroup : "
                   "ZolvaEngine.UI.HorizontalOrVerticalLayoutGroup")
    KAVRIN_METHOD(HorizontalLayoutGroup_ctor, "protected .ctor()")
    KAVRIN_METHOD(HorizontalLayoutGroup_CalculateLayoutInputHorizontal, "public override CalculateLayoutInputHorizontal()")
    KAVRIN_METHOD(HorizontalLayoutGroup_CalculateLayoutInputVertical, "public override CalculateLayoutInputVertical()")
    KAVRIN_METHOD(HorizontalLayoutGroup_SetLayoutHorizontal, "public override SetLayoutHorizontal()")
    KAVRIN_METHOD(HorizontalLayoutGroup_SetLayoutVertical, "public override SetLayoutVertical()")
KAVRIN_END_CLASS()
