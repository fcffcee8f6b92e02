// ZolvaEngine.UI.HorizontalOrVerticalLayoutGroup: the shared work of the row and the column group.
// Along the group's direction the children are placed one after another with the spacing between
// them; space is shared in two stages: from the minimum towards the preferred sizes every child
// grows by the same fraction, and only beyond the total preferred size does flexible space go out,
// in proportion to each child's flexibility. Across the direction every child is fitted to the
// inner size within its own limits and aligned.

#include "Scripts/UI/Layout.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace ZolvaEngine
{
namespace UI
{
namespace
{
// Measures and places the children of a row or column, one axis at a time. CalcAlongAxis turns the
// children's sizes into total min, preferred and flexible values and stores them in the
// LayoutGroup base; SetChildrenAlongAxis reads these totals back to decide how far each child
// grows, then positions it. Measuring must therefore precede placing, and a change of children or
// settings in between leaves the totals out of step. Both passes take child sizes from the same
// helper with the same control and expand flags, which keeps the sum of the placed sizes
// consistent with the totals.
struct HorizontalOrVerticalChildSizes
{
    float min;
    float preferred;
    float flexible;
};

// Takes min when value is below it, else max when value is above that.
float HorizontalOrVerticalClamp(float value, float min, float max)
{
    // The min test comes first, which matters when min exceeds max: with min 10 and max 8, a value
    // of 9 gives 10, while 12 gives 8.
    if (value < min)
        return min;
    if (value > max)
        return max;
    return value;
}

float HorizontalOrVerticalClamp01(float value) { return HorizontalOrVerticalClamp(value, 0.0f, 1.0f); }

// Reads the child's own size on one axis. It stands in for the layout sizes when the group does
// not control the child, and it is the size used to centre or align such a child in its cell.
float HorizontalOrVerticalSizeDelta(RectTransform* child, int32_t axis)
{
    const Vector2 sizeDelta = RectTransform_get_sizeDelta(child);
    return axis == 0 ? sizeDelta.x : sizeDelta.y;
}

// Gives the three sizes the group reckons with for one child. A controlled child is asked through
// LayoutUtility; an uncontrolled one counts as a fixed block of its current size. Both layout
// passes must call this with the same flags, or the stored totals would no longer match the
// children.
HorizontalOrVerticalChildSizes HorizontalOrVerticalLayoutGroup_GetChildSizes(RectTransform* child, int32_t axis, bool controlSize, bool childForceExpand)
{
    HorizontalOrVerticalChildSizes sizes{};
    if (!controlSize)
    {
        sizes.min = HorizontalOrVerticalSizeDelta(child, axis);
        // With preferred equal to min, the growth from min towards preferred is zero for this
        // child, so its cell can exceed its own size only through flexible space.
        sizes.preferred = sizes.min;
        sizes.flexible = 0;
    }
    else
    {
        sizes.min = LayoutUtility_GetMinSize(child, axis);
        sizes.preferred = LayoutUtility_GetPreferredSize(child, axis);
        sizes.flexible = LayoutUtility_GetFlexibleSize(child, axis);
    }
    // Forced expansion sets a floor of 1 and does not overwrite a larger wish: a flexibility of 0
    // becomes 1, while 3 stays 3 and still gets three times the share. It applies to uncontrolled
    // children too, whose cell then widens although their own size stays.
    if (childForceExpand)
        sizes.flexible = Mathf_Max(sizes.flexible, 1);
    return sizes;
}

// The form registered as the managed GetChildSizes, with out parameters in place of the returned
// struct. The group argument goes unused because the result depends only on the child and the
// flags passed in.
void HorizontalOrVerticalLayoutGroup_GetChildSizesOut(HorizontalOrVerticalLayoutGroup*, RectTransform* child, int32_t axis, bool controlSize,
                                                      bool childForceExpand, float& min, float& preferred, float& flexible)
{
    const HorizontalOrVerticalChildSizes sizes = HorizontalOrVerticalLayoutGroup_GetChildSizes(child, axis, controlSize, childForceExpand);
    min = sizes.min;
    preferred = sizes.preferred;
    flexible = sizes.flexible;
}

bool HorizontalOrVerticalControl(HorizontalOrVerticalLayoutGroup* self, int32_t axis)
{
    return axis == 0 ? self->m_ChildControlWidth : self->m_ChildControlHeight;
}
bool HorizontalOrVerticalExpand(HorizontalOrVerticalLayoutGroup* self, int32_t axis)
{
    return axis == 0 ? self->m_ChildForceExpandWidth : self->m_ChildForceExpandHeight;
}
// The padding of both ends of the axis together, as one amount: it is added to the totals when
// measuring and taken off the outer size when placing.
float HorizontalOrVerticalPadding(HorizontalOrVerticalLayoutGroup* self, int32_t axis)
{
    return static_cast<float>(axis == 0 ? RectOffset_Horizontal(self->base.m_Padding) : RectOffset_Vertical(self->base.m_Padding));
}

float HorizontalOrVerticalLayoutGroup_get_spacing(HorizontalOrVerticalLayoutGroup* self) { return self->m_Spacing; }
// The field is passed to LayoutGroup_SetProperty to be written there instead of being assigned
// here. The four flag setters below take the same route, so a new layout property should too.
void HorizontalOrVerticalLayoutGroup_set_spacing(HorizontalOrVerticalLayoutGroup* self, float value)
{
    LayoutGroup_SetProperty(&self->base, self->m_Spacing, value);
}
bool HorizontalOrVerticalLayoutGroup_get_childForceExpandWidth(HorizontalOrVerticalLayoutGroup* self) { return self->m_ChildForceExpandWidth; }
void HorizontalOrVerticalLayoutGroup_set_childForceExpandWidth(HorizontalOrVerticalLayoutGroup* self, bool value)
{
    LayoutGroup_SetProperty(&self->base, self->m_ChildForceExpandWidth, value);
}
bool HorizontalOrVerticalLayoutGroup_get_childForceExpandHeight(HorizontalOrVerticalLayoutGroup* self) { return self->m_ChildForceExpandHeight; }
void HorizontalOrVerticalLayoutGroup_set_childForceExpandHeight(HorizontalOrVerticalLayoutGroup* self, bool value)
{
    LayoutGroup_SetProperty(&self->base, self->m_ChildForceExpandHeight, value);
}
bool HorizontalOrVerticalLayoutGroup_get_childControlWidth(HorizontalOrVerticalLayoutGroup* self) { return self->m_ChildControlWidth; }
void HorizontalOrVerticalLayoutGroup_set_childControlWidth(HorizontalOrVerticalLayoutGroup* self, bool value)
{
    LayoutGroup_SetProperty(&self->base, self->m_ChildControlWidth, value);
}
bool HorizontalOrVerticalLayoutGroup_get_childControlHeight(HorizontalOrVerticalLayoutGroup* self) { return self->m_ChildControlHeight; }
void HorizontalOrVerticalLayoutGroup_set_childControlHeight(HorizontalOrVerticalLayoutGroup* self, bool value)
{
    LayoutGroup_SetProperty(&self->base, self->m_ChildControlHeight, value);
}
}

// With these defaults each child has a flexibility of at least 1 on both axes, so a group that has
// children shares out its spare room and the start alignment along the stacking axis does not come
// into play until expansion is switched off.
void HorizontalOrVerticalLayoutGroup_ctor(HorizontalOrVerticalLayoutGroup* self)
{
    self->m_Spacing = 0;
    self->m_ChildForceExpandWidth = true;
    self->m_ChildForceExpandHeight = true;
    self->m_ChildControlWidth = true;
    self->m_ChildControlHeight = true;
    // The group's own fields are set before the base constructor runs, so anything it triggers
    // already sees the defaults.
    LayoutGroup_ctor(&self->base);
}

// Measures one axis and stores the result in the base. Example with padding 10, spacing 5 and two
// children of min 20 and 30: along the stacking axis the min is 10 + 25 + 35 - 5 = 65; across it,
// the larger of 30 and 40, so 40.
void HorizontalOrVerticalLayoutGroup_CalcAlongAxis(HorizontalOrVerticalLayoutGroup* self, int32_t axis, bool isVertical)
{
    const float combinedPadding = HorizontalOrVerticalPadding(self, axis);
    const bool controlSize = HorizontalOrVerticalControl(self, axis);
    const bool childForceExpandSize = HorizontalOrVerticalExpand(self, axis);

    // The totals start at the padding, so a group without children reports its padding as min and
    // preferred size and a flexibility of 0.
    float totalMin = combinedPadding;
    float totalPreferred = combinedPadding;
    float totalFlexible = 0;

    // True when the axis is not the stacking one: a row (false) on axis 1 or a column (true) on
    // axis 0. SetChildrenAlongAxis uses the same expression, and the two must agree.
    const bool alongOtherAxis = isVertical ^ (axis == 1);
    RectTransformChildren* children = self->base.m_RectChildren;
    const int32_t count = kavrin::list_detail::GetCount(children);
    for (int32_t i = 0; i < count; ++i)
    {
        const HorizontalOrVerticalChildSizes sizes =
            HorizontalOrVerticalLayoutGroup_GetChildSizes(kavrin::list_detail::GetItem(children, i), axis, controlSize, childForceExpandSize);
        if (alongOtherAxis)
        {
            // Children lie side by side relative to this axis, so the largest one decides. Padding
            // is added to each candidate because the running total already includes it.
            totalMin = Mathf_Max(sizes.min + combinedPadding, totalMin);
            totalPreferred = Mathf_Max(sizes.preferred + combinedPadding, totalPreferred);
            totalFlexible = Mathf_Max(sizes.flexible, totalFlexible);
        }
        else
        {
            totalMin += sizes.min + self->m_Spacing;
            totalPreferred += sizes.preferred + self->m_Spacing;
            totalFlexible += sizes.flexible;
        }
    }

    // n children have n - 1 gaps.
    if (!alongOtherAxis && count > 0)
    {
        // The loop added spacing after each child, including the last. The count test keeps an
        // empty group from ending up at padding minus spacing.
        totalMin -= self->m_Spacing;
        totalPreferred -= self->m_Spacing;
    }
    // A child may prefer less than its min, so the preferred total is raised to the min total
    // where needed: min 65 and preferred 50 give 65. SetChildrenAlongAxis divides by the
    // difference of the two, which this keeps from being negative.
    totalPreferred = Mathf_Max(totalMin, totalPreferred);
    LayoutGroup_SetLayoutInputForAxis(&self->base, totalMin, totalPreferred, totalFlexible, axis);
}

// Places the children on one axis. Across the stacking direction each child is fitted by itself,
// without the stored totals; along it, the totals from CalcAlongAxis settle one growth fraction
// and one flexible multiplier, which are then applied to each child while a cursor moves on.
void HorizontalOrVerticalLayoutGroup_SetChildrenAlongAxis(HorizontalOrVerticalLayoutGroup* self, int32_t axis, bool isVertical)
{
    LayoutGroup* group = &self->base;
    const float size = LayoutGroup_RectSize(group, axis);
    const bool controlSize = HorizontalOrVerticalControl(self, axis);
    const bool childForceExpandSize = HorizontalOrVerticalExpand(self, axis);
    const float alignmentOnAxis = LayoutGroup_GetAlignmentOnAxis(group, axis);
    const bool alongOtherAxis = isVertical ^ (axis == 1);
    RectTransformChildren* children = group->m_RectChildren;
    const int32_t count = kavrin::list_detail::GetCount(children);

    if (alongOtherAxis)
    {
        const float innerSize = size - HorizontalOrVerticalPadding(self, axis);
        for (int32_t i = 0; i < count; ++i)
        {
            RectTransform* child = kavrin::list_detail::GetItem(children, i);
            const HorizontalOrVerticalChildSizes sizes = HorizontalOrVerticalLayoutGroup_GetChildSizes(child, axis, controlSize, childForceExpandSize);
            // A flexible child may take up to the outer size, another stops at its preferred size,
            // and neither goes below its min. With size 100 and padding 20 the inner size is 80: a
            // child with min 10 and preferred 50 gets 50, or 80 if flexible. A child with min 90
            // gets 90 and overflows the inner area.
            const float requiredSpace = HorizontalOrVerticalClamp(innerSize, sizes.min, sizes.flexible > 0 ? size : sizes.preferred);
            const float startOffset = LayoutGroup_GetStartOffsetIn(group, axis, requiredSpace, size);
            if (controlSize)
                LayoutGroup_SetChildAlongAxis(group, child, axis, startOffset, requiredSpace);
            else
            {
                // An uncontrolled child keeps its size and is aligned inside its space: 80 of
                // space, a child of 50 and an alignment of 0.5 shift it by 15. Without flexibility
                // the space equals the child's size and the shift is 0.
                const float offsetInCell = (requiredSpace - HorizontalOrVerticalSizeDelta(child, axis)) * alignmentOnAxis;
                LayoutGroup_SetChildAlongAxis(group, child, axis, startOffset + offsetInCell);
            }
        }
        return;
    }

    // The cursor starts behind the leading padding, the right place whenever the children fill the
    // group or overflow it.
    float pos = static_cast<float>(axis == 0 ? RectOffset_Left(group->m_Padding) : RectOffset_Top(group->m_Padding));
    // These totals were stored by CalcAlongAxis and include padding and gaps, so they compare
    // directly with the outer size.
    const float totalMin = LayoutGroup_GetTotalMinSize(group, axis);
    const float totalPreferred = LayoutGroup_GetTotalPreferredSize(group, axis);
    const float totalFlexible = LayoutGroup_GetTotalFlexibleSize(group, axis);
    // The alignment applies only when nothing can stretch.
    if (totalFlexible == 0 && totalPreferred < size)
        pos = LayoutGroup_GetStartOffsetIn(group, axis, totalPreferred - HorizontalOrVerticalPadding(self, axis), size);

    // How far all children move from min to preferred. With totals of 65 and 105, a size of 85
    // gives 0.5. Below 65 the clamp gives 0, so children keep their min sizes and overflow; above
    // 105 it gives 1. Equal totals are skipped to avoid dividing by zero, and the fraction then
    // stays 0.
    float minMaxLerp = 0;
    if (totalMin != totalPreferred)
        minMaxLerp = HorizontalOrVerticalClamp01((size - totalMin) / (totalPreferred - totalMin));

    // Room per unit of flexibility beyond the preferred total. With size 145, preferred 105 and a
    // total flexibility of 4 it is 10, so a child with flexibility 3 gains 30. It stays 0 when
    // there is no spare room or nobody can stretch, which also avoids a division by zero.
    float itemFlexibleMultiplier = 0;
    if (size > totalPreferred && totalFlexible > 0)
        itemFlexibleMultiplier = (size - totalPreferred) / totalFlexible;

    for (int32_t i = 0; i < count; ++i)
    {
        RectTransform* child = kavrin::list_detail::GetItem(children, i);
        const HorizontalOrVerticalChildSizes sizes = HorizontalOrVerticalLayoutGroup_GetChildSizes(child, axis, controlSize, childForceExpandSize);
        // A child with min 20 and preferred 60 at a fraction of 0.5 becomes 40. The flexible part
        // added next is non-zero only once the group exceeds the preferred total.
        float childSize = sizes.min + (sizes.preferred - sizes.min) * HorizontalOrVerticalClamp01(minMaxLerp);
        childSize += sizes.flexible * itemFlexibleMultiplier;
        if (controlSize)
            LayoutGroup_SetChildAlongAxis(group, child, axis, pos, childSize);
        else
        {
            // Here childSize is the cell, not the child: a block of 50 with 30 of flexible space
            // has a cell of 80 and, at alignment 0.5, sits 15 into it.
            const float offsetInCell = (childSize - HorizontalOrVerticalSizeDelta(child, axis)) * alignmentOnAxis;
            LayoutGroup_SetChildAlongAxis(group, child, axis, pos + offsetInCell);
        }
        // The cursor advances by the cell even when the child is smaller, so alignment inside one
        // cell does not shift the following children.
        pos += childSize + self->m_Spacing;
    }
}
}
}

using namespace ZolvaEngine::UI;

// The struct-returning size helper is not bound; its out-parameter twin is registered under the
// name GetChildSizes. The class is abstract, and the measuring and placing methods are protected
// because a derived group supplies the isVertical argument.
KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_HorizontalOrVerticalLayoutGroup, HorizontalOrVerticalLayoutGroup, ZolvaEngine::kUIAssembly,
                   "public abstract class ZolvaEngine.UI.HorizontalOrVerticalLayoutGroup : ZolvaEngine.UI.LayoutGroup")
    KAVRIN_FIELD(m_Spacing, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(m_ChildForceExpandWidth, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(m_ChildForceExpandHeight, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(m_ChildControlWidth, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(m_ChildControlHeight, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_METHOD(HorizontalOrVerticalLayoutGroup_ctor, "protected .ctor()")
    KAVRIN_METHOD(HorizontalOrVerticalLayoutGroup_get_spacing, "public get_spacing()")
    KAVRIN_METHOD(HorizontalOrVerticalLayoutGroup_set_spacing, "public set_spacing(value)")
    KAVRIN_METHOD(HorizontalOrVerticalLayoutGroup_get_childForceExpandWidth, "public get_childForceExpandWidth()")
    KAVRIN_METHOD(HorizontalOrVerticalLayoutGroup_set_childForceExpandWidth, "public set_childForceExpandWidth(value)")
    KAVRIN_METHOD(HorizontalOrVerticalLayoutGroup_get_childForceExpandHeight, "public get_childForceExpandHeight()")
    KAVRIN_METHOD(HorizontalOrVerticalLayoutGroup_set_childForceExpandHeight, "public set_childForceExpandHeight(value)")
    KAVRIN_METHOD(HorizontalOrVerticalLayoutGroup_get_childControlWidth, "public get_childControlWidth()")
    KAVRIN_METHOD(HorizontalOrVerticalLayoutGroup_set_childControlWidth, "public set_childControlWidth(value)")
    KAVRIN_METHOD(HorizontalOrVerticalLayoutGroup_get_childControlHeight, "public get_childControlHeight()")
    KAVRIN_METHOD(HorizontalOrVerticalLayoutGroup_set_childControlHeight, "public set_childControlHeight(value)")
    KAVRIN_METHOD(HorizontalOrVerticalLayoutGroup_CalcAlongAxis, "protected CalcAlongAxis(axis, isVertical)")
    KAVRIN_METHOD(HorizontalOrVerticalLayoutGroup_GetChildSizesOut,
                  "private GetChildSizes(child, axis, controlSize, childForceExpand, out min, out preferred, out flexible)")
    KAVRIN_METHOD(HorizontalOrVerticalLayoutGroup_SetChildrenAlongAxis, "protected SetChildrenAlongAxis(axis, isVertical)")
KAVRIN_END_CLASS()
