// App.FillLayoutGroup: a row laid out last child first, one child held at a width taken from the
// group's height.

#include "Scripts/App/Layout/LayoutGroups.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Layout/AppLayoutSupport.h"

#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
using namespace ZolvaEngine;
using namespace ZolvaEngine::UI;

// Lays out a row in which the last child comes first from the left and one chosen child has a
// fixed width, fillSize, derived from the group's height. UpdateFillSize computes that width on
// notifications and property changes and marks the group dirty. In the layout pass, CalcAlongAxis
// then stores the group's totals per axis and SetChildrenAlongAxis divides the space by them. Both
// get child sizes from FillLayoutSizesOf, so that they agree on the fixed width.
LayoutGroup* FillLayoutBase(FillLayoutGroup* self) { return &self->base.base; }
bool FillLayoutExpand(FillLayoutGroup* self, int32_t axis) { return axis == 0 ? self->base.m_ChildForceExpandWidth : self->base.m_ChildForceExpandHeight; }

// Along x the fill child counts at its fixed size whatever its own layout says.
AppLayoutChildSizes FillLayoutSizesOf(FillLayoutGroup* self, RectTransform* child, int32_t axis)
{
    // Equal minimum and preferred sizes with no flexibility keep this child at exactly fillSize,
    // even when the group forces expansion. The mode is not consulted, so the last fillSize stays
    // in force after a change of mode.
    if (axis == 0 && LayoutIsAlive(self->fillChild) && child == self->fillChild)
        return {self->fillSize, self->fillSize, 0};
    return AppLayoutSizesOf(child, axis, FillLayoutExpand(self, axis));
}

// Along x the children's sizes add up; along y the largest child decides. The unnamed bool is
// ignored, as the axis alone selects the case.
void FillLayoutGroup_CalcAlongAxis(FillLayoutGroup* self, int32_t axis, bool)
{
    LayoutGroup* group = FillLayoutBase(self);
    const float padding = AppLayoutPadding(group, axis);
    const bool along = axis == 0;
    float totalMin = padding, totalPreferred = padding, totalFlexible = 0;
    RectTransformChildren* children = group->m_RectChildren;
    const int32_t count = kavrin::list_detail::GetCount(children);
    for (int32_t i = 0; i < count; ++i)
    {
        const AppLayoutChildSizes sizes = FillLayoutSizesOf(self, kavrin::list_detail::GetItem(children, i), axis);
        if (along)
        {
            // Every child adds one spacing, which is one too many and is taken off after the loop.
            // Padding 20, spacing 10 and preferred widths 100 and 50 give 20 + 110 + 60 - 10 =
            // 180.
            totalMin += sizes.min + self->base.m_Spacing;
            totalPreferred += sizes.preferred + self->base.m_Spacing;
            totalFlexible += sizes.flexible;
        }
        else
        {
            // The padding is added to each child because the running maximum already starts at the
            // padding.
            totalMin = Mathf_Max(totalMin, sizes.min + padding);
            totalPreferred = Mathf_Max(totalPreferred, sizes.preferred + padding);
            totalFlexible = Mathf_Max(totalFlexible, sizes.flexible);
        }
    }
    // The count test keeps an empty group at its bare padding instead of one spacing less.
    if (along && count > 0)
    {
        totalMin -= self->base.m_Spacing;
        totalPreferred -= self->base.m_Spacing;
    }
    // The preferred total is never reported below the minimum, even if a child's own sizes are the
    // wrong way round.
    LayoutGroup_SetLayoutInputForAxis(group, totalMin, Mathf_Max(totalMin, totalPreferred), totalFlexible, axis);
}

// Along x this reads the totals stored by CalcAlongAxis, so the calculation for that axis must
// have run first.
void FillLayoutGroup_SetChildrenAlongAxis(FillLayoutGroup* self, int32_t axis, bool)
{
    LayoutGroup* group = FillLayoutBase(self);
    const float size = LayoutGroup_RectSize(group, axis);
    const float padding = AppLayoutPadding(group, axis);
    RectTransformChildren* children = group->m_RectChildren;
    const int32_t count = kavrin::list_detail::GetCount(children);
    if (axis == 1)
    {
        const float inner = size - padding;
        for (int32_t i = count - 1; i >= 0; --i)
        {
            RectTransform* child = kavrin::list_detail::GetItem(children, i);
            const AppLayoutChildSizes sizes = FillLayoutSizesOf(self, child, axis);
            // In a group 100 high with 20 of padding, inner is 80. A child with minimum 30 and
            // preferred 50 gets 50, or the full 80 if it is flexible. If inner falls below the
            // minimum, the child keeps its minimum and overflows.
            const float space = AppLayoutClamp(inner, sizes.min, sizes.flexible > 0 ? size : sizes.preferred);
            LayoutGroup_SetChildAlongAxis(group, child, axis, LayoutGroup_GetStartOffset(group, axis, space), space);
        }
        return;
    }
    const float totalMin = LayoutGroup_GetTotalMinSize(group, axis);
    const float totalPreferred = LayoutGroup_GetTotalPreferredSize(group, axis);
    const float totalFlexible = LayoutGroup_GetTotalFlexibleSize(group, axis);
    float position = static_cast<float>(RectOffset_Left(group->m_Padding));
    // With space to spare and no flexible child, the row is placed as one block. The stored total
    // includes the padding, so it is taken off to give the width of the content alone.
    if (totalFlexible == 0 && size > totalPreferred)
        position = LayoutGroup_GetStartOffset(group, axis, totalPreferred - padding);
    // With totals of 100 and 200 and a size of 150, t is 0.5, so a child between 40 and 80 gets
    // 60. At size 260 with a flexible total of 3, t is 1 and f is 60 / 3 = 20 per unit of
    // flexibility.
    const float t = AppLayoutMinMaxLerp(size, totalMin, totalPreferred);
    const float f = AppLayoutFlexibleMultiplier(size, totalPreferred, totalFlexible);
    // Walking backwards while position moves right is what puts the last child leftmost.
    for (int32_t i = count - 1; i >= 0; --i)
    {
        RectTransform* child = kavrin::list_detail::GetItem(children, i);
        const AppLayoutChildSizes sizes = FillLayoutSizesOf(self, child, axis);
        const float childSize = AppLayoutLerp(sizes.min, sizes.preferred, t) + f * sizes.flexible;
        LayoutGroup_SetChildAlongAxis(group, child, axis, position, childSize);
        position += childSize + self->base.m_Spacing;
    }
}

int32_t FillLayoutGroup_get_mode(FillLayoutGroup* self) { return self->mode; }
float FillLayoutGroup_get_fraction(FillLayoutGroup* self) { return self->fraction; }

void FillLayoutGroup_CalculateLayoutInputHorizontal(FillLayoutGroup* self)
{
    // The layout group's own step comes first, before CalcAlongAxis reads m_RectChildren; the
    // vertical calculation has no such step.
    LayoutGroup_CalculateLayoutInputHorizontal(FillLayoutBase(self));
    FillLayoutGroup_CalcAlongAxis(self, 0, false);
}
void FillLayoutGroup_CalculateLayoutInputVertical(FillLayoutGroup* self) { FillLayoutGroup_CalcAlongAxis(self, 1, false); }
void FillLayoutGroup_SetLayoutHorizontal(FillLayoutGroup* self) { FillLayoutGroup_SetChildrenAlongAxis(self, 0, false); }
void FillLayoutGroup_SetLayoutVertical(FillLayoutGroup* self) { FillLayoutGroup_SetChildrenAlongAxis(self, 1, false); }

// Each notification first brings the fixed size up to date, then runs the group's own handling.
void FillLayoutGroup_OnEnable(FillLayoutGroup* self)
{
    FillLayoutGroup_UpdateFillSize(self);
    AppLayoutCallBase(ZolvaEngine_UI_LayoutGroup, "OnEnable", FillLayoutBase(self));
}
void FillLayoutGroup_OnRectTransformDimensionsChange(FillLayoutGroup* self)
{
    FillLayoutGroup_UpdateFillSize(self);
    AppLayoutCallBase(ZolvaEngine_UI_LayoutGroup, "OnRectTransformDimensionsChange", FillLayoutBase(self));
}
void FillLayoutGroup_OnTransformChildrenChanged(FillLayoutGroup* self)
{
    FillLayoutGroup_UpdateFillSize(self);
    AppLayoutCallBase(ZolvaEngine_UI_LayoutGroup, "OnTransformChildrenChanged", FillLayoutBase(self));
}
void FillLayoutGroup_OnDidApplyAnimationProperties(FillLayoutGroup* self)
{
    FillLayoutGroup_UpdateFillSize(self);
    AppLayoutCallBase(ZolvaEngine_UI_LayoutGroup, "OnDidApplyAnimationProperties", FillLayoutBase(self));
}
}

void FillLayoutGroup_ctor(FillLayoutGroup* self)
{
    // A fraction of 1 makes the fill child as wide as the group's inner height.
    self->fraction = 1.0f;
    self->fillSize = 0;
    HorizontalOrVerticalLayoutGroup_ctor(&self->base);
}

void FillLayoutGroup_set_mode(FillLayoutGroup* self, int32_t value)
{
    if (self->mode == value)
        return;
    // The mode must be stored before UpdateFillSize, which reads it. Switching away from the fixed
    // mode makes that call return early and leaves fillSize unchanged.
    LayoutGroup_SetProperty(FillLayoutBase(self), self->mode, value);
    FillLayoutGroup_UpdateFillSize(self);
}

void FillLayoutGroup_set_fraction(FillLayoutGroup* self, float value)
{
    // An equal value returns early, so neither the width nor the layout is touched.
    if (ValueEquals(self->fraction, value))
        return;
    LayoutGroup_SetProperty(FillLayoutBase(self), self->fraction, value);
    FillLayoutGroup_UpdateFillSize(self);
}

void FillLayoutGroup_UpdateFillSize(FillLayoutGroup* self)
{
    // Without a living fill child, or in another mode, the width stays as it was and this method
    // does not mark the group dirty.
    if (!LayoutIsAlive(self->fillChild) || self->mode != kFillLayoutFixedMode)
        return;
    LayoutGroup* group = FillLayoutBase(self);
    // Fraction 1.5 in a group 100 high with 20 of vertical padding gives 1.5 * 80 = 120. The
    // height is the one the group has now, so a later change needs another call.
    self->fillSize = self->fraction * (LayoutGroup_RectSize(group, 1) - AppLayoutPadding(group, 1));
    // Marked dirty even if the result is the same as before.
    LayoutGroup_SetDirty(group);
}
}

using namespace App;

// fillChild is a plain field, so assigning it triggers nothing here; call UpdateFillSize
// afterwards. CalcAlongAxis and SetChildrenAlongAxis are registered as new, not as overrides, so
// the four overridden layout methods are what lead to them.
KAVRIN_BEGIN_CLASS(App_FillLayoutGroup, FillLayoutGroup, kAppScriptAssembly,
                   "public class App.FillLayoutGroup : ZolvaEngine.UI.HorizontalOrVerticalLayoutGroup")
    KAVRIN_FIELD(mode, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(fraction, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(fillChild, "public")
    KAVRIN_FIELD(fillSize, "public")
    KAVRIN_METHOD(FillLayoutGroup_ctor, "public .ctor()")
    KAVRIN_METHOD(FillLayoutGroup_get_mode, "public get_mode()")
    KAVRIN_METHOD(FillLayoutGroup_set_mode, "public set_mode(value)")
    KAVRIN_METHOD(FillLayoutGroup_get_fraction, "public get_fraction()")
    KAVRIN_METHOD(FillLayoutGroup_set_fraction, "public set_fraction(value)")
    KAVRIN_METHOD(FillLayoutGroup_UpdateFillSize, "public UpdateFillSize()")
    KAVRIN_METHOD(FillLayoutGroup_CalcAlongAxis, "protected new CalcAlongAxis(axis, isVertical)")
    KAVRIN_METHOD(FillLayoutGroup_SetChildrenAlongAxis, "protected new SetChildrenAlongAxis(axis, isVertical)")
    KAVRIN_METHOD(FillLayoutGroup_CalculateLayoutInputHorizontal, "public override CalculateLayoutInputHorizontal()")
    KAVRIN_METHOD(FillLayoutGroup_CalculateLayoutInputVertical, "public override CalculateLayoutInputVertical()")
    KAVRIN_METHOD(FillLayoutGroup_SetLayoutHorizontal, "public override SetLayoutHorizontal()")
    KAVRIN_METHOD(FillLayoutGroup_SetLayoutVertical, "public override SetLayoutVertical()")
    KAVRIN_METHOD(FillLayoutGroup_OnEnable, "protected override OnEnable()")
    KAVRIN_METHOD(FillLayoutGroup_OnRectTransformDimensionsChange, "protected override OnRectTransformDimensionsChange()")
    KAVRIN_METHOD(FillLayoutGroup_OnTransformChildrenChanged, "protected override OnTransformChildrenChanged()")
    KAVRIN_METHOD(FillLayoutGroup_OnDidApplyAnimationProperties, "protected override OnDidApplyAnimationProperties()")
KAVRIN_END_CLASS()
