// App.SortedHorizontalGroup and App.ReversedHorizontalGroup: rows on the library's horizontal
// group that place their children in another order: by each child's order key, or last first.

#include "Scripts/App/Layout/ListLayoutGroup.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Layout/AppLayoutSupport.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <algorithm>
#include <vector>

namespace App
{
namespace
{
using namespace ZolvaEngine;
using namespace ZolvaEngine::UI;

// Registered as a virtual method, and SortedRowKeyOf calls it through that registration, so a
// subclass that overrides GetOrder supplies its own key.
int32_t LayoutOrderKey_GetOrder(LayoutOrderKey* self) { return self->order; }

// A child's key: the order value of its key component (0 without one).
int32_t SortedRowKeyOf(RectTransform* child)
{
    // Looked up on the first call and kept for the life of the process. The name and the parameter
    // count 0 have to match the registration of LayoutOrderKey.
    static kavrin::Method* getOrder = kavrin_class_get_method_from_name(App_LayoutOrderKey, "GetOrder", 0);
    Component* key = GameObject_GetComponentOf(Component_get_gameObject(&child->base.base), App_LayoutOrderKey);
    // A child without a key therefore sorts after negative keys and before positive ones.
    if (!LayoutIsAlive(key))
        return 0;
    return kavrin::CallVirtual<int32_t>(getOrder, reinterpret_cast<LayoutOrderKey*>(key));
}

// Places the children in the order of `order` (indices into the layout children).
void SortedRowSetChildrenAlongAxis(HorizontalOrVerticalLayoutGroup* self, int32_t axis, const std::vector<int32_t>& order)
{
    // Shared by both row classes. `order` must hold valid child indices; an empty one places
    // nothing. The children list itself is only read, so sibling order in the hierarchy stays as
    // it is.
    LayoutGroup* group = &self->base;
    const float size = LayoutGroup_RectSize(group, axis);
    const float padding = AppLayoutPadding(group, axis);
    const bool expand = axis == 0 ? self->m_ChildForceExpandWidth : self->m_ChildForceExpandHeight;
    RectTransformChildren* children = group->m_RectChildren;
    const int32_t count = static_cast<int32_t>(order.size());
    if (axis == 1)
    {
        // Each child is sized and placed from its own sizes alone here, so `order` has no effect
        // on the result across the row.
        for (int32_t i = count - 1; i >= 0; --i)
        {
            RectTransform* child = kavrin::list_detail::GetItem(children, order[i]);
            const AppLayoutChildSizes sizes = AppLayoutSizesOf(child, axis, expand);
            // The upper limit depends on whether the child flexes. With size 40 and padding 0, a
            // flexible child takes 40, while an inflexible one with a preferred size of 25 takes
            // 25.
            const float space = AppLayoutClamp(size - padding, sizes.min, sizes.flexible > 0 ? size : sizes.preferred);
            LayoutGroup_SetChildAlongAxis(group, child, axis, LayoutGroup_GetStartOffset(group, axis, space), space);
        }
        return;
    }
    const float totalMin = LayoutGroup_GetTotalMinSize(group, axis);
    const float totalPreferred = LayoutGroup_GetTotalPreferredSize(group, axis);
    const float totalFlexible = LayoutGroup_GetTotalFlexibleSize(group, axis);
    float position = static_cast<float>(axis == 0 ? RectOffset_Right(group->m_Padding) : RectOffset_Bottom(group->m_Padding));
    // With nothing flexible to take up the surplus, the row is offset as one block. Widths 50, 60
    // and 70 with two gaps of 5 prefer 190 of 300, and the block of 190 is aligned within the
    // group.
    if (totalFlexible == 0 && size > totalPreferred)
        position = LayoutGroup_GetStartOffset(group, axis, totalPreferred - padding);
    // One fraction serves the whole row, so in a tight row each child gives up the same share of
    // its own range between minimum and preferred size.
    const float t = AppLayoutMinMaxLerp(size, totalMin, totalPreferred);
    const float extra = AppLayoutFlexibleMultiplier(size, totalPreferred, totalFlexible);
    for (int32_t i = 0; i < count; ++i)
    {
        RectTransform* child = kavrin::list_detail::GetItem(children, order[i]);
        const AppLayoutChildSizes sizes = AppLayoutSizesOf(child, axis, expand);
        // `extra` is space per unit of flexible size, so a child whose flexible size is 0 gets
        // none of it.
        const float childSize = AppLayoutLerp(sizes.min, sizes.preferred, t) + sizes.flexible * extra;
        LayoutGroup_SetChildAlongAxis(group, child, axis, position, childSize);
        // Positions accumulate in the order of `order`, which is what makes the visual order
        // differ from the sibling order. The spacing added after the last child is not used.
        position += childSize + self->m_Spacing;
    }
}

// Reads each key once before sorting, so the comparison works on plain integers and makes no
// script calls. Keys 3, 1, 2 start with indices 0, 1, 2 and give the order 1, 2, 0.
std::vector<int32_t> SortedRowOrder(HorizontalOrVerticalLayoutGroup* self)
{
    RectTransformChildren* children = self->base.m_RectChildren;
    const int32_t count = kavrin::list_detail::GetCount(children);
    std::vector<int32_t> keys(static_cast<size_t>(count));
    std::vector<int32_t> order(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        keys[static_cast<size_t>(i)] = SortedRowKeyOf(kavrin::list_detail::GetItem(children, i));
        order[static_cast<size_t>(i)] = i;
    }
    // Equal keys keep their sibling order.
    std::stable_sort(order.begin(), order.end(), [&keys](int32_t a, int32_t b) { return keys[static_cast<size_t>(a)] < keys[static_cast<size_t>(b)]; });
    return order;
}

// Three children give 2, 1, 0. With no children the loop does not run and the order is empty.
std::vector<int32_t> ReversedRowOrder(HorizontalOrVerticalLayoutGroup* self)
{
    const int32_t count = kavrin::list_detail::GetCount(self->base.m_RectChildren);
    std::vector<int32_t> order;
    order.reserve(static_cast<size_t>(count));
    for (int32_t i = count - 1; i >= 0; --i)
        order.push_back(i);
    return order;
}

// This class registers its own constructor, so the library's constructor has to be run explicitly
// on the base part.
void SortedHorizontalGroup_ctor(SortedHorizontalGroup* self) { AppLayoutCallBase(ZolvaEngine_UI_HorizontalLayoutGroup, ".ctor", &self->base); }
// The order is computed anew on each call, for each axis, so a changed key takes effect at the
// next layout without any cache to invalidate. The unnamed flag is part of the registered
// signature; `axis` alone decides.
void SortedHorizontalGroup_SetChildrenAlongAxis(SortedHorizontalGroup* self, int32_t axis, bool)
{
    SortedRowSetChildrenAlongAxis(&self->base.base, axis, SortedRowOrder(&self->base.base));
}
// SetChildrenAlongAxis is registered as `new` and only hides the library's method. The two
// SetLayout overrides are what bring the sorted placement into the layout pass.
void SortedHorizontalGroup_SetLayoutHorizontal(SortedHorizontalGroup* self) { SortedHorizontalGroup_SetChildrenAlongAxis(self, 0, false); }
void SortedHorizontalGroup_SetLayoutVertical(SortedHorizontalGroup* self) { SortedHorizontalGroup_SetChildrenAlongAxis(self, 1, false); }

void ReversedHorizontalGroup_ctor(ReversedHorizontalGroup* self) { AppLayoutCallBase(ZolvaEngine_UI_HorizontalLayoutGroup, ".ctor", &self->base); }
// Works from sibling positions alone; order keys on the children are not read.
void ReversedHorizontalGroup_SetChildrenAlongAxis(ReversedHorizontalGroup* self, int32_t axis, bool)
{
    SortedRowSetChildrenAlongAxis(&self->base.base, axis, ReversedRowOrder(&self->base.base));
}
void ReversedHorizontalGroup_SetLayoutHorizontal(ReversedHorizontalGroup* self) { ReversedHorizontalGroup_SetChildrenAlongAxis(self, 0, false); }
void ReversedHorizontalGroup_SetLayoutVertical(ReversedHorizontalGroup* self) { ReversedHorizontalGroup_SetChildrenAlongAxis(self, 1, false); }
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_LayoutOrderKey, LayoutOrderKey, kAppScriptAssembly, "public class App.LayoutOrderKey : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(order, "public")
    KAVRIN_METHOD(LayoutOrderKey_GetOrder, "public virtual GetOrder()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_SortedHorizontalGroup, SortedHorizontalGroup, kAppScriptAssembly,
                   "public class App.SortedHorizontalGroup : ZolvaEngine.UI.HorizontalLayoutGroup")
    KAVRIN_METHOD(SortedHorizontalGroup_ctor, "public .ctor()")
    KAVRIN_METHOD(SortedHorizontalGroup_SetChildrenAlongAxis, "protected new SetChildrenAlongAxis(axis, isVertical)")
    KAVRIN_METHOD(SortedHorizontalGroup_SetLayoutHorizontal, "public override SetLayoutHorizontal()")
    KAVRIN_METHOD(SortedHorizontalGroup_SetLayoutVertical, "public override SetLayoutVertical()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_ReversedHorizontalGroup, ReversedHorizontalGroup, kAppScriptAssembly,
                   "public class App.ReversedHorizontalGroup : ZolvaEngine.UI.HorizontalLayoutGroup")
    KAVRIN_METHOD(ReversedHorizontalGroup_ctor, "public .ctor()")
    KAVRIN_METHOD(ReversedHorizontalGroup_SetChildrenAlongAxis, "protected new SetChildrenAlongAxis(axis, isVertical)")
    KAVRIN_METHOD(ReversedHorizontalGroup_SetLayoutHorizontal, "public override SetLayoutHorizontal()")
    KAVRIN_METHOD(ReversedHorizontalGroup_SetLayoutVertical, "public override SetLayoutVertical()")
KAVRIN_END_CLASS()
