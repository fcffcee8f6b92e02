// App.WrapLayoutGroup: equal-width cells in rows that wrap upward (rows counted from the last child).

#include "Scripts/App/Layout/LayoutGroups.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Layout/AppLayoutSupport.h"

#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <cmath>

namespace App
{
namespace
{
using namespace ZolvaEngine;
using namespace ZolvaEngine::UI;

// Places children in as many columns as the group's width allows, with the last row full and the
// first row taking any remainder. The input passes measure all children as one unwrapped row;
// SetLayoutHorizontal then derives columns and rows, stores them in the group and sets x positions
// and widths. SetLayoutVertical reads those stored counts, so it has to run after it. Every row is
// as tall as the group's inner height, and the rows before the last are stacked above it. The
// totals struct carries the summed sizes from measuring to placing.
struct WrapLayoutTotals
{
    float min;
    float preferred;
    float flexible;
};

bool WrapLayoutExpand(WrapLayoutGroup* self, int32_t axis) { return axis == 0 ? self->childForceExpandWidth : self->childForceExpandHeight; }
float WrapLayoutSpacing(WrapLayoutGroup* self, int32_t axis) { return axis == 0 ? self->spacing.x : self->spacing.y; }

// Children are placed side by side along x; along y every child spans the row.
WrapLayoutTotals WrapLayoutTotalsOver(WrapLayoutGroup* self, int32_t axis, int32_t first, int32_t end)
{
    const float padding = AppLayoutPadding(&self->base, axis);
    const bool along = axis == 0;
    // An empty range thus reports the padding as both minimum and preferred size.
    WrapLayoutTotals totals{padding, padding, 0};
    RectTransformChildren* children = self->base.m_RectChildren;
    for (int32_t i = first; i < end; ++i)
    {
        const AppLayoutChildSizes sizes = AppLayoutSizesOf(kavrin::list_detail::GetItem(children, i), axis, WrapLayoutExpand(self, axis));
        if (along)
        {
            // One spacing is added per child here and the surplus one is taken off after the loop:
            // three children with minimum 50, spacing 10 and padding 20 give 20 + 3 * 60 - 10 =
            // 190.
            totals.min += sizes.min + WrapLayoutSpacing(self, axis);
            totals.preferred += sizes.preferred + WrapLayoutSpacing(self, axis);
            totals.flexible += sizes.flexible;
        }
        else
        {
            // Across the row the sizes do not add up: the largest child plus padding decides.
            totals.min = Mathf_Max(totals.min, sizes.min + padding);
            totals.preferred = Mathf_Max(totals.preferred, sizes.preferred + padding);
            totals.flexible = Mathf_Max(totals.flexible, sizes.flexible);
        }
    }
    // An empty range added no spacing, so taking one off would push the totals below the padding.
    if (along && end > first)
    {
        totals.min -= WrapLayoutSpacing(self, axis);
        totals.preferred -= WrapLayoutSpacing(self, axis);
    }
    // Keeps the preferred size from falling below the minimum, so the blend between the two in
    // SetLayoutHorizontal has its ends in order.
    totals.preferred = Mathf_Max(totals.min, totals.preferred);
    return totals;
}

// The unnamed flag is ignored; axis alone decides between summing and taking the largest. The
// range covers all children, so the reported width is that of a single unwrapped row.
void WrapLayoutGroup_CalcAlongAxis(WrapLayoutGroup* self, int32_t axis, bool)
{
    const WrapLayoutTotals totals = WrapLayoutTotalsOver(self, axis, 0, kavrin::list_detail::GetCount(self->base.m_RectChildren));
    LayoutGroup_SetLayoutInputForAxis(&self->base, totals.min, totals.preferred, totals.flexible, axis);
}

float WrapLayoutGroup_get_cellWidth(WrapLayoutGroup* self) { return self->cellWidth; }
Vector2 WrapLayoutGroup_get_spacing(WrapLayoutGroup* self) { return self->spacing; }

// Row breaks fall after the children whose distance from the last child is a multiple of the
// column count.
bool WrapLayoutEndsRow(int32_t count, int32_t index, int32_t columns) { return (count - 1 - index) % columns == 0; }
}

void WrapLayoutGroup_ctor(WrapLayoutGroup* self)
{
    self->spacing = Vector2{0, 0};
    self->childForceExpandWidth = true;
    self->childForceExpandHeight = true;
    // columns is not set here; SetLayoutHorizontal works out both counts anew each time it runs.
    self->rows = 1;
    LayoutGroup_ctor(&self->base);
}

void WrapLayoutGroup_set_cellWidth(WrapLayoutGroup* self, float value) { LayoutGroup_SetProperty(&self->base, self->cellWidth, value); }
void WrapLayoutGroup_set_spacing(WrapLayoutGroup* self, Vector2 value) { LayoutGroup_SetProperty(&self->base, self->spacing, value); }

void WrapLayoutGroup_CalculateLayoutInputHorizontal(WrapLayoutGroup* self)
{
    // The base call comes first because the totals read m_RectChildren, which no code in this
    // class fills.
    LayoutGroup_CalculateLayoutInputHorizontal(&self->base);
    WrapLayoutGroup_CalcAlongAxis(self, 0, false);
}

// Reports the height of one row, the largest child plus padding; the number of rows does not enter
// into it.
void WrapLayoutGroup_CalculateLayoutInputVertical(WrapLayoutGroup* self) { WrapLayoutGroup_CalcAlongAxis(self, 1, false); }

void WrapLayoutGroup_SetLayoutHorizontal(WrapLayoutGroup* self)
{
    LayoutGroup* group = &self->base;
    RectTransformChildren* children = group->m_RectChildren;
    const int32_t count = kavrin::list_detail::GetCount(children);
    float width = LayoutGroup_RectSize(group, 0);
    const float padding = AppLayoutPadding(group, 0);

    // A row of c cells needs c widths and the c - 1 gaps between them.
    self->columns = count;
    // Starts with all children in one row and drops a column until the row fits. For five
    // children, width 350, cells of 100, spacing 10 and padding 20, the needs are 560, 450 and
    // then 340, so three columns remain. The loop stops at one column even if a single cell is too
    // wide, and leaves 0 only when there are no children.
    while (self->columns >= 2 && width < self->cellWidth * static_cast<float>(self->columns) +
                                             self->spacing.x * static_cast<float>(self->columns - 1) + padding)
        --self->columns;
    if (self->columns == 0)
    {
        // No children: no rows and nothing to place (the row count would divide by zero).
        self->rows = 0;
        return;
    }
    // Division rounded up, so a partly filled row counts: five children in three columns give (5 +
    // 2) / 3 = 2 rows.
    self->rows = (count + self->columns - 1) / self->columns;
    // A group narrower than one cell sizes its children as if it were one cell wide. Apart from
    // this floor and the column count, cellWidth has no say in a child's width.
    width = Mathf_Max(width, self->cellWidth);

    // These totals were stored by the horizontal input pass and describe all children side by
    // side, so they fit only when nothing wraps.
    WrapLayoutTotals totals{LayoutGroup_GetTotalMinSize(group, 0), LayoutGroup_GetTotalPreferredSize(group, 0),
                            LayoutGroup_GetTotalFlexibleSize(group, 0)};
    // Once wrapped, the last row is measured instead, as it is the one sure to be full: with five
    // children and three columns that is indices 2 to 4. The factors t and f taken from it size
    // the children of every row.
    if (self->columns != count)
        totals = WrapLayoutTotalsOver(self, 0, count - self->columns, count);

    float rowStart = static_cast<float>(RectOffset_Left(group->m_Padding));
    // The group's alignment matters only when no child can stretch and there is width to spare;
    // otherwise rows start at the left padding. The start is shared, so a shorter first row begins
    // at the same x as the rest.
    if (totals.flexible == 0 && totals.preferred < width)
        rowStart = LayoutGroup_GetStartOffset(group, 0, totals.preferred - padding);
    const float t = AppLayoutMinMaxLerp(width, totals.min, totals.preferred);
    const float f = AppLayoutFlexibleMultiplier(width, totals.preferred, totals.flexible);

    float position = rowStart;
    for (int32_t i = 0; i < count; ++i)
    {
        RectTransform* child = kavrin::list_detail::GetItem(children, i);
        const AppLayoutChildSizes sizes = AppLayoutSizesOf(child, 0, self->childForceExpandWidth);
        // Between minimum and preferred by t, plus f for each unit of flexible size: 40 and 80
        // with t 0.5 and f 0 give 60.
        const float childWidth = AppLayoutLerp(sizes.min, sizes.preferred, t) + f * sizes.flexible;
        LayoutGroup_SetChildAlongAxis(group, child, 0, position, childWidth);
        // With five children and three columns the test holds at index 1 (3 % 3) and index 4 (0 %
        // 3), so the rows are 0-1 and 2-4.
        if (WrapLayoutEndsRow(count, i, self->columns))
            position = rowStart;
        else
            position += childWidth + self->spacing.x;
    }
}

void WrapLayoutGroup_SetLayoutVertical(WrapLayoutGroup* self)
{
    LayoutGroup* group = &self->base;
    RectTransformChildren* children = group->m_RectChildren;
    const int32_t count = kavrin::list_detail::GetCount(children);
    // The row test takes a remainder by columns, so a zero count, as before any horizontal
    // placement, must not reach the loop.
    if (count == 0 || self->columns <= 0)
        return;
    const float inner = LayoutGroup_RectSize(group, 1) - AppLayoutPadding(group, 1);
    const float bottomRowTop = LayoutGroup_GetStartOffset(group, 1, inner);
    // The first child lies in the topmost row, which has the highest number; the count falls to 0
    // at the last row.
    int32_t row = self->rows - 1;
    for (int32_t i = 0; i < count; ++i)
    {
        // With two rows, an inner height of 100, spacing 10 and a bottom row top of 5, row 1 lies
        // at 5 - 110 = -105 and row 0 at 5.
        LayoutGroup_SetChildAlongAxis(group, kavrin::list_detail::GetItem(children, i), 1,
                                      bottomRowTop - static_cast<float>(row) * (inner + self->spacing.y), inner);
        // Must be the same test as in SetLayoutHorizontal, or a child's x and y would belong to
        // different rows.
        if (WrapLayoutEndsRow(count, i, self->columns))
            --row;
    }
}
}

using namespace App;

// columns and rows are results of the horizontal placement, so they are registered without the
// SerializeField mark of the settings.
KAVRIN_BEGIN_CLASS(App_WrapLayoutGroup, WrapLayoutGroup, kAppScriptAssembly, "public class App.WrapLayoutGroup : ZolvaEngine.UI.LayoutGroup")
    KAVRIN_FIELD(cellWidth, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(spacing, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(childForceExpandWidth, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(childForceExpandHeight, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(columns, "public")
    KAVRIN_FIELD(rows, "public")
    KAVRIN_METHOD(WrapLayoutGroup_ctor, "public .ctor()")
    KAVRIN_METHOD(WrapLayoutGroup_get_cellWidth, "public get_cellWidth()")
    KAVRIN_METHOD(WrapLayoutGroup_set_cellWidth, "public set_cellWidth(value)")
    KAVRIN_METHOD(WrapLayoutGroup_get_spacing, "public get_spacing()")
    KAVRIN_METHOD(WrapLayoutGroup_set_spacing, "public set_spacing(value)")
    KAVRIN_METHOD(WrapLayoutGroup_CalcAlongAxis, "protected CalcAlongAxis(axis, isVertical)")
    KAVRIN_METHOD(WrapLayoutGroup_CalculateLayoutInputHorizontal, "public override CalculateLayoutInputHorizontal()")
    KAVRIN_METHOD(WrapLayoutGroup_CalculateLayoutInputVertical, "public override CalculateLayoutInputVertical()")
    KAVRIN_METHOD(WrapLayoutGroup_SetLayoutHorizontal, "public override SetLayoutHorizontal()")
    KAVRIN_METHOD(WrapLayoutGroup_SetLayoutVertical, "public override SetLayoutVertical()")
KAVRIN_END_CLASS()
