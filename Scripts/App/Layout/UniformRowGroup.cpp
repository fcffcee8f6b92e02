// App.UniformRowGroup: a column whose rows share one height that scales with the group's width
// (blended by `rowScale` between the fixed and the width-proportional height), and that sets its
// own height to its rows.

#include "Scripts/App/Layout/ListLayoutGroup.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Layout/AppLayoutSupport.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
using namespace ZolvaEngine;
using namespace ZolvaEngine::UI;

// Overrides the four layout passes of a vertical group so that the children's own heights play no
// part. The vertical input pass works out one row height from the group's current width and stores
// it in rowHeight; the vertical placement pass reads it back to stack the rows and then sets the
// group's own height. The width must therefore be settled before the vertical input pass, and that
// pass must run before vertical placement. With uniformEnabled off each pass returns at once and
// does not fall back to the base group's layout.
constexpr int32_t kUniformRowDrivenHeight = 8192;

// Steps through the embedded base structs to the LayoutGroup part, the type the shared layout
// helpers take.
LayoutGroup* UniformRowBase(UniformRowGroup* self) { return &self->base.base.base; }

bool UniformRowGroup_get_uniformEnabled(UniformRowGroup* self) { return self->uniformEnabled; }
// The write goes through LayoutGroup_SetProperty with the owning group rather than a plain
// assignment; the other setters here follow the same rule.
void UniformRowGroup_set_uniformEnabled(UniformRowGroup* self, bool value) { LayoutGroup_SetProperty(UniformRowBase(self), self->uniformEnabled, value); }
float UniformRowGroup_get_baseRowHeight(UniformRowGroup* self) { return self->baseRowHeight; }
void UniformRowGroup_set_baseRowHeight(UniformRowGroup* self, float value) { LayoutGroup_SetProperty(UniformRowBase(self), self->baseRowHeight, value); }
float UniformRowGroup_get_referenceWidth(UniformRowGroup* self) { return self->referenceWidth; }
void UniformRowGroup_set_referenceWidth(UniformRowGroup* self, float value) { LayoutGroup_SetProperty(UniformRowBase(self), self->referenceWidth, value); }
float UniformRowGroup_get_rowScale(UniformRowGroup* self) { return self->rowScale; }
void UniformRowGroup_set_rowScale(UniformRowGroup* self, float value) { LayoutGroup_SetProperty(UniformRowBase(self), self->rowScale, value); }

void UniformRowGroup_CalculateLayoutInputHorizontal(UniformRowGroup* self)
{
    if (!self->uniformEnabled)
        return;
    // Nothing in this class fills m_RectChildren, which the other three passes read, so that is
    // left to the base class, whose own horizontal pass is called here.
    AppLayoutCallBase(ZolvaEngine_UI_VerticalLayoutGroup, "CalculateLayoutInputHorizontal", &self->base);
}

void UniformRowGroup_CalculateLayoutInputVertical(UniformRowGroup* self)
{
    // When switched off, rowHeight keeps its last value and no vertical sizes are reported.
    if (!self->uniformEnabled)
        return;
    LayoutGroup* group = UniformRowBase(self);
    const float a = self->baseRowHeight;
    // Axis 0 is the width. Padding is not taken off, so the rows scale with the group's whole
    // width.
    const float width = LayoutGroup_RectSize(group, 0);
    // Without a reference width there is nothing to scale by: the rows keep the base height.
    const float proportional = self->referenceWidth > 0 ? a * width / self->referenceWidth : a;
    // With a base height of 100, a reference width of 400 and a width of 600, proportional is 150:
    // rowScale 0 gives 100, 0.5 gives 125 and 1 gives 150. The factor is not clamped, so 2 would
    // give 200.
    self->rowHeight = a + (proportional - a) * self->rowScale;
    const int32_t count = kavrin::list_detail::GetCount(group->m_RectChildren);
    const float padding = AppLayoutPadding(group, 1);
    // Three rows of 125 with spacing 10 and padding 20 prefer 375 + 20 + 20 = 415. An empty group
    // takes the other branch, as count - 1 would otherwise subtract one spacing from the padding.
    const float preferred =
        count > 0 ? static_cast<float>(count) * self->rowHeight + padding + static_cast<float>(count - 1) * self->base.base.m_Spacing : padding;
    // Only the padding is reported as the minimum; the rows count towards the preferred height
    // alone, and the flexible size is 0.
    LayoutGroup_SetLayoutInputForAxis(group, padding, preferred, 0, 1);
}

void UniformRowGroup_SetLayoutHorizontal(UniformRowGroup* self)
{
    if (!self->uniformEnabled)
        return;
    LayoutGroup* group = UniformRowBase(self);
    const float left = static_cast<float>(RectOffset_Left(group->m_Padding));
    // Every child gets the full inner width whatever sizes it asks for: a 600 wide group with 10
    // on the left and 30 of horizontal padding in total places each child at 10, 570 wide.
    const float width = LayoutGroup_RectSize(group, 0) - AppLayoutPadding(group, 0);
    RectTransformChildren* children = group->m_RectChildren;
    const int32_t count = kavrin::list_detail::GetCount(children);
    for (int32_t i = 0; i < count; ++i)
        LayoutGroup_SetChildAlongAxis(group, kavrin::list_detail::GetItem(children, i), 0, left, width);
}

void UniformRowGroup_SetLayoutVertical(UniformRowGroup* self)
{
    if (!self->uniformEnabled)
        return;
    LayoutGroup* group = UniformRowBase(self);
    RectTransform* own = LayoutGroup_get_rectTransform(group);
    // Without a live rect of its own the group places no child either.
    if (!LayoutIsAlive(own))
        return;
    // This pass writes the group's own height as well as its children's, so the group's own rect
    // is added to the tracker too.
    DrivenRectTransformTracker_Add(&group->m_Tracker, &group->base.base.base.base.base, &own->base, kUniformRowDrivenHeight);
    float position = static_cast<float>(RectOffset_Top(group->m_Padding));
    RectTransformChildren* children = group->m_RectChildren;
    const int32_t count = kavrin::list_detail::GetCount(children);
    for (int32_t i = 0; i < count; ++i)
    {
        // rowHeight is whatever the last vertical input pass stored; it is not worked out again
        // here.
        LayoutGroup_SetChildAlongAxis(group, kavrin::list_detail::GetItem(children, i), 1, position, self->rowHeight);
        position += self->rowHeight + self->base.base.m_Spacing;
    }
    RectTransform_SetSizeWithCurrentAnchors(own, 1, position + static_cast<float>(RectOffset_Bottom(group->m_Padding)));
}
}

void UniformRowGroup_ctor(UniformRowGroup* self)
{
    // Starts with the full width-proportional height. The value has no effect until referenceWidth
    // is above zero, because both ends of the blend are then the base height.
    self->rowScale = 1.0f;
    AppLayoutCallBase(ZolvaEngine_UI_VerticalLayoutGroup, ".ctor", &self->base);
}
}

using namespace App;

// rowHeight is registered without the SerializeField mark that the four settings carry, since the
// vertical input pass computes it.
KAVRIN_BEGIN_CLASS(App_UniformRowGroup, UniformRowGroup, kAppScriptAssembly, "public class App.UniformRowGroup : ZolvaEngine.UI.VerticalLayoutGroup")
    KAVRIN_FIELD(uniformEnabled, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(baseRowHeight, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(referenceWidth, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(rowScale, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(rowHeight, "public")
    KAVRIN_METHOD(UniformRowGroup_ctor, "public .ctor()")
    KAVRIN_METHOD(UniformRowGroup_get_uniformEnabled, "public get_uniformEnabled()")
    KAVRIN_METHOD(UniformRowGroup_set_uniformEnabled, "public set_uniformEnabled(value)")
    KAVRIN_METHOD(UniformRowGroup_get_baseRowHeight, "public get_baseRowHeight()")
    KAVRIN_METHOD(UniformRowGroup_set_baseRowHeight, "public set_baseRowHeight(value)")
    KAVRIN_METHOD(UniformRowGroup_get_referenceWidth, "public get_referenceWidth()")
    KAVRIN_METHOD(UniformRowGroup_set_referenceWidth, "public set_referenceWidth(value)")
    KAVRIN_METHOD(UniformRowGroup_get_rowScale, "public get_rowScale()")
    KAVRIN_METHOD(UniformRowGroup_set_rowScale, "public set_rowScale(value)")
    KAVRIN_METHOD(UniformRowGroup_CalculateLayoutInputHorizontal, "public override CalculateLayoutInputHorizontal()")
    KAVRIN_METHOD(UniformRowGroup_CalculateLayoutInputVertical, "public override CalculateLayoutInputVertical()")
    KAVRIN_METHOD(UniformRowGroup_SetLayoutHorizontal, "public override SetLayoutHorizontal()")
    KAVRIN_METHOD(UniformRowGroup_SetLayoutVertical, "public override SetLayoutVertical()")
KAVRIN_END_CLASS()
