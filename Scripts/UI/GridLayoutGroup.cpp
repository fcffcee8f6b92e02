// ZolvaEngine.UI.GridLayoutGroup: places its children in a grid of equal cells. The children's own
// layout sizes are ignored: every child is forced to the cell size. Columns and rows follow from
// the constraint (free, fixed column count, fixed row count), the available size and the number of
// children; the block of used cells is aligned inside the padding, and filled from the start
// corner along the start axis first.

#include "Scripts/UI/Layout.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <climits>
#include <cmath>

namespace ZolvaEngine
{
namespace UI
{
namespace
{
// Layout builds up in steps: the input calculations turn the child count into column and row
// totals, the horizontal pass forces anchors and size on the children, and the vertical pass
// places them on both axes. The vertical steps depend on the width settled by the horizontal ones,
// so the order matters. The steps share the child list, padding and tracker of the base group.
// Cell counts go through the conversion helpers below, which keep extreme sizes from producing
// undefined casts. The mask here is what the horizontal pass hands to the tracker for each living
// child.
constexpr int32_t kGridDrivenCell = 256 | 512 | 1024 | 2048 | 2 | 4 | 4096 | 8192;

// Float to integer as the ceiling and floor conversions do, but defined for every input: NaN and
// values beyond the integer range give the range's ends instead of undefined casts.
int32_t GridLayoutGroupToInt(double value)
{
    // Takes a double because INT_MAX has no exact float representation, so the range tests compare
    // against the true limits. NaN needs its own test, as it fails both comparisons and would
    // reach the cast.
    if (std::isnan(value) || value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int32_t>(value);
}
int32_t GridLayoutGroupCeil(float value) { return GridLayoutGroupToInt(std::ceil(value)); }
int32_t GridLayoutGroupFloor(float value) { return GridLayoutGroupToInt(std::floor(value)); }

// The lower bound is tested first, which matters when max is below min. With no children the range
// is 1 to 0: a value of 3 gives 0, while a value of 0 gives 1.
int32_t GridLayoutGroupClamp(int32_t value, int32_t min, int32_t max)
{
    if (value < min)
        return min;
    if (value > max)
        return max;
    return value;
}

int32_t GridLayoutGroupChildCount(GridLayoutGroup* self) { return kavrin::list_detail::GetCount(self->base.m_RectChildren); }

// Loaded data is not clamped by the property; a count below 1 lays out as 1 so that no division
// by zero happens.
int32_t GridLayoutGroupConstraintCount(GridLayoutGroup* self) { return self->m_ConstraintCount < 1 ? 1 : self->m_ConstraintCount; }

// ceil(n / count - 0.001): the lines needed for n children at count per line.
int32_t GridLayoutGroupLinesFor(int32_t n, int32_t count)
{
    // The small subtraction keeps rounding in an exact quotient from adding a line: 6 children at
    // 3 per line give 1.999 and so 2 lines, while 7 give 2.332 and so 3. No children give 0 lines.
    return GridLayoutGroupCeil(static_cast<float>(n) / static_cast<float>(count) - 0.001f);
}

void GridLayoutGroup_ctor(GridLayoutGroup* self)
{
    self->m_StartCorner = GridLayoutGroupCorner::UpperLeft;
    self->m_StartAxis = GridLayoutGroupAxis::Horizontal;
    self->m_CellSize = {100, 100};
    self->m_Spacing = {0, 0};
    self->m_Constraint = GridLayoutGroupConstraint::Flexible;
    self->m_ConstraintCount = 2;
    // The base constructor runs last, so anything it calls already sees this class's defaults.
    LayoutGroup_ctor(&self->base);
}

GridLayoutGroupCorner GridLayoutGroup_get_startCorner(GridLayoutGroup* self) { return self->m_StartCorner; }
// The setters pass the field and the new value to LayoutGroup_SetProperty instead of assigning the
// field themselves.
void GridLayoutGroup_set_startCorner(GridLayoutGroup* self, GridLayoutGroupCorner value) { LayoutGroup_SetProperty(&self->base, self->m_StartCorner, value); }
GridLayoutGroupAxis GridLayoutGroup_get_startAxis(GridLayoutGroup* self) { return self->m_StartAxis; }
void GridLayoutGroup_set_startAxis(GridLayoutGroup* self, GridLayoutGroupAxis value) { LayoutGroup_SetProperty(&self->base, self->m_StartAxis, value); }
Vector2 GridLayoutGroup_get_cellSize(GridLayoutGroup* self) { return self->m_CellSize; }
void GridLayoutGroup_set_cellSize(GridLayoutGroup* self, Vector2 value) { LayoutGroup_SetProperty(&self->base, self->m_CellSize, value); }
Vector2 GridLayoutGroup_get_spacing(GridLayoutGroup* self) { return self->m_Spacing; }
void GridLayoutGroup_set_spacing(GridLayoutGroup* self, Vector2 value) { LayoutGroup_SetProperty(&self->base, self->m_Spacing, value); }
GridLayoutGroupConstraint GridLayoutGroup_get_constraint(GridLayoutGroup* self) { return self->m_Constraint; }
void GridLayoutGroup_set_constraint(GridLayoutGroup* self, GridLayoutGroupConstraint value)
{
    LayoutGroup_SetProperty(&self->base, self->m_Constraint, value);
}
int32_t GridLayoutGroup_get_constraintCount(GridLayoutGroup* self) { return self->m_ConstraintCount; }
void GridLayoutGroup_set_constraintCount(GridLayoutGroup* self, int32_t value)
{
    // A value of 0 or less is stored as 1, so the getter can return something other than what was
    // passed in.
    LayoutGroup_SetProperty(&self->base, self->m_ConstraintCount, value < 1 ? 1 : value);
}

void GridLayoutGroup_CalculateLayoutInputHorizontal(GridLayoutGroup* self)
{
    // The base pass comes before the count, so n reflects the children it leaves in
    // m_RectChildren.
    LayoutGroup_CalculateLayoutInputHorizontal(&self->base);
    const int32_t n = GridLayoutGroupChildCount(self);
    int32_t minColumns = 0;
    int32_t preferredColumns = 0;
    switch (self->m_Constraint)
    {
    case GridLayoutGroupConstraint::FixedColumnCount:
        minColumns = preferredColumns = self->m_ConstraintCount;
        break;
    case GridLayoutGroupConstraint::FixedRowCount:
        // With the row count fixed, the columns follow from the children: 7 children in 2 rows
        // need 4 columns.
        minColumns = preferredColumns = GridLayoutGroupLinesFor(n, GridLayoutGroupConstraintCount(self));
        break;
    default:
        // The free grid can shrink to a single column but prefers a roughly square shape: 10
        // children have a root of about 3.16, so 4 columns are preferred.
        minColumns = 1;
        preferredColumns = GridLayoutGroupCeil(std::sqrt(static_cast<float>(n)));
        break;
    }
    const float padding = static_cast<float>(RectOffset_Horizontal(self->base.m_Padding));
    // Each column counts as a cell plus a gap, and one gap is taken off again because none follows
    // the last column. With padding 20, cells of 100, spacing 10 and 3 columns this gives 20 + 330
    // - 10 = 340.
    const float step = self->m_CellSize.x + self->m_Spacing.x;
    // The preferred total is not raised to the minimum: without children it is below it.
    LayoutGroup_SetLayoutInputForAxis(&self->base, padding + step * static_cast<float>(minColumns) - self->m_Spacing.x,
                                      padding + step * static_cast<float>(preferredColumns) - self->m_Spacing.x, -1, 0);
}

void GridLayoutGroup_CalculateLayoutInputVertical(GridLayoutGroup* self)
{
    // Unlike the horizontal calculation, this one does not call the base pass; it uses the child
    // list as it stands.
    const int32_t n = GridLayoutGroupChildCount(self);
    int32_t minRows = 0;
    switch (self->m_Constraint)
    {
    case GridLayoutGroupConstraint::FixedColumnCount:
        minRows = GridLayoutGroupLinesFor(n, GridLayoutGroupConstraintCount(self));
        break;
    case GridLayoutGroupConstraint::FixedRowCount:
        minRows = self->m_ConstraintCount;
        break;
    default:
    {
        // The height follows from the width the horizontal pass gave the group.
        const float width = LayoutGroup_RectSize(&self->base, 0);
        const float padding = static_cast<float>(RectOffset_Horizontal(self->base.m_Padding));
        // Spacing is added to the free width because the last column needs no gap. A width of 340
        // with padding 20, cells of 100 and spacing 10 gives 330.001 / 110, so 3 columns; the
        // 0.001 keeps an exact fit from being floored to 2 by rounding.
        int32_t cellCountX = GridLayoutGroupFloor((width - padding + self->m_Spacing.x + 0.001f) / (self->m_CellSize.x + self->m_Spacing.x));
        // A group narrower than one cell still gets a column, and the division below never sees a
        // zero or negative count.
        if (cellCountX < 1)
            cellCountX = 1;
        minRows = GridLayoutGroupCeil(static_cast<float>(n) / static_cast<float>(cellCountX));
        break;
    }
    }
    const float padding = static_cast<float>(RectOffset_Vertical(self->base.m_Padding));
    const float minSpace = padding + (self->m_CellSize.y + self->m_Spacing.y) * static_cast<float>(minRows) - self->m_Spacing.y;
    // The same height serves as minimum and preferred, since the row count is already settled by
    // this point.
    LayoutGroup_SetLayoutInputForAxis(&self->base, minSpace, minSpace, -1, 1);
}

// Under the free constraint: as many cells as fit, unlimited when a cell and its gap take no space.
int32_t GridLayoutGroupFlexibleCount(float size, int32_t padding, float cell, float spacing)
{
    // Checked before the division, which would otherwise have a zero or negative divisor. The
    // caller later trims the unlimited count to the number of children or lines in use.
    if (cell + spacing <= 0)
        return INT_MAX;
    const int32_t count = GridLayoutGroupFloor((size - static_cast<float>(padding) + spacing + 0.001f) / (cell + spacing));
    // At least one cell is reported even when the size cannot hold one, so the children overflow
    // instead of vanishing from the grid.
    return count < 1 ? 1 : count;
}

void GridLayoutGroup_SetLayoutHorizontal(GridLayoutGroup* self) { GridLayoutGroup_SetCellsAlongAxis(self, 0); }
void GridLayoutGroup_SetLayoutVertical(GridLayoutGroup* self) { GridLayoutGroup_SetCellsAlongAxis(self, 1); }
}

// Axis 0 only prepares the children; the other pass computes both coordinates. Even the column can
// depend on the height: when filling runs vertically, a child's column is its index divided by the
// cells per column.
void GridLayoutGroup_SetCellsAlongAxis(GridLayoutGroup* self, int32_t axis)
{
    LayoutGroup* group = &self->base;
    RectTransformChildren* children = group->m_RectChildren;
    const int32_t n = kavrin::list_detail::GetCount(children);
    if (axis == 0)
    {
        // Sizes only; positions need both cell counts and come with the vertical pass.
        for (int32_t i = 0; i < n; ++i)
        {
            RectTransform* rect = kavrin::list_detail::GetItem(children, i);
            if (!LayoutIsAlive(rect))
                continue;
            DrivenRectTransformTracker_Add(&group->m_Tracker, &self->base.base.base.base.base.base, &rect->base, kGridDrivenCell);
            // Both anchors sit on the parent's top left corner. With the anchors on one point,
            // sizeDelta is the child's actual size and not a difference from the parent's, so the
            // cell size can be written to it directly.
            RectTransform_set_anchorMin(rect, {0, 1});
            RectTransform_set_anchorMax(rect, {0, 1});
            RectTransform_set_sizeDelta(rect, self->m_CellSize);
        }
        return;
    }

    const Rect own{0, 0, LayoutGroup_RectSize(group, 0), LayoutGroup_RectSize(group, 1)};
    const int32_t paddingX = RectOffset_Horizontal(group->m_Padding);
    const int32_t paddingY = RectOffset_Vertical(group->m_Padding);
    int32_t cellCountX = 1;
    int32_t cellCountY = 1;
    // A fixed count settles one direction and the number of children the other: 3 columns and 7
    // children give 3 rows. The free constraint takes both counts from the group's size and
    // ignores the children until the trimming below.
    switch (self->m_Constraint)
    {
    case GridLayoutGroupConstraint::FixedColumnCount:
        cellCountX = GridLayoutGroupConstraintCount(self);
        cellCountY = GridLayoutGroupLinesFor(n, cellCountX);
        break;
    case GridLayoutGroupConstraint::FixedRowCount:
        cellCountY = GridLayoutGroupConstraintCount(self);
        cellCountX = GridLayoutGroupLinesFor(n, cellCountY);
        break;
    default:
        cellCountX = GridLayoutGroupFlexibleCount(own.m_Width, paddingX, self->m_CellSize.x, self->m_Spacing.x);
        cellCountY = GridLayoutGroupFlexibleCount(own.m_Height, paddingY, self->m_CellSize.y, self->m_Spacing.y);
        break;
    }

    const int32_t corner = static_cast<int32_t>(self->m_StartCorner);
    // The corner's number splits into two flags: odd values start at the right, and 2 and 3 start
    // at the bottom. LowerRight, 3, sets both.
    const int32_t cornerX = corner % 2;
    const int32_t cornerY = corner == 2 || corner == 3 ? 1 : 0;

    int32_t cellsPerMainAxis = 0;
    int32_t actualCellCountX = 0;
    int32_t actualCellCountY = 0;
    if (self->m_StartAxis == GridLayoutGroupAxis::Horizontal)
    {
        // This is the divisor for the positions below, so it must not be 0; a fixed row count
        // without children yields 0 columns. It stays untrimmed, unlike the actual counts.
        cellsPerMainAxis = cellCountX < 1 ? 1 : cellCountX;
        // Trimmed to the cells in use, so that alignment works on the visible block: if 4 columns
        // fit but there are 2 children, the block is 2 wide.
        actualCellCountX = GridLayoutGroupClamp(cellCountX, 1, n);
        // With 3 cells per row and 7 children, at most 3 rows count even if 5 would fit.
        actualCellCountY = GridLayoutGroupClamp(cellCountY, 1, GridLayoutGroupCeil(static_cast<float>(n) / static_cast<float>(cellsPerMainAxis)));
    }
    else
    {
        cellsPerMainAxis = cellCountY < 1 ? 1 : cellCountY;
        actualCellCountY = GridLayoutGroupClamp(cellCountY, 1, n);
        actualCellCountX = GridLayoutGroupClamp(cellCountX, 1, GridLayoutGroupCeil(static_cast<float>(n) / static_cast<float>(cellsPerMainAxis)));
    }

    // There is one gap fewer than cells: 3 cells of 100 with spacing 10 take 300 + 20 = 320.
    const Vector2 requiredSpace{static_cast<float>(actualCellCountX) * self->m_CellSize.x + static_cast<float>(actualCellCountX - 1) * self->m_Spacing.x,
                                static_cast<float>(actualCellCountY) * self->m_CellSize.y + static_cast<float>(actualCellCountY - 1) * self->m_Spacing.y};
    // Worked out once for the whole block, so all children shift together.
    const Vector2 startOffset{LayoutGroup_GetStartOffsetIn(group, 0, requiredSpace.x, own.m_Width),
                              LayoutGroup_GetStartOffsetIn(group, 1, requiredSpace.y, own.m_Height)};

    for (int32_t i = 0; i < n; ++i)
    {
        int32_t positionX;
        int32_t positionY;
        if (self->m_StartAxis == GridLayoutGroupAxis::Horizontal)
        {
            // With 3 cells per line, child 5 lands in column 2 of row 1; under the vertical start
            // axis it lands in column 1 of row 2.
            positionX = i % cellsPerMainAxis;
            positionY = i / cellsPerMainAxis;
        }
        else
        {
            positionX = i / cellsPerMainAxis;
            positionY = i % cellsPerMainAxis;
        }
        // Starting from the right or bottom mirrors only the index inside the used block: with 3
        // columns, position 0 becomes 2. The offsets are still measured from the same edge.
        if (cornerX == 1)
            positionX = actualCellCountX - 1 - positionX;
        if (cornerY == 1)
            positionY = actualCellCountY - 1 - positionY;
        RectTransform* rect = kavrin::list_detail::GetItem(children, i);
        // The step includes the gap, so position 2 with cells of 100 and spacing 10 lies 220 past
        // the start offset.
        LayoutGroup_SetChildAlongAxis(group, rect, 0, startOffset.x + (self->m_CellSize.x + self->m_Spacing.x) * static_cast<float>(positionX),
                                      self->m_CellSize.x);
        LayoutGroup_SetChildAlongAxis(group, rect, 1, startOffset.y + (self->m_CellSize.y + self->m_Spacing.y) * static_cast<float>(positionY),
                                      self->m_CellSize.y);
    }
}
}
}

using namespace ZolvaEngine::UI;

// These numbers carry meaning: SetCellsAlongAxis derives the right and bottom flags from them, so
// renumbering the corners would change where filling starts.
KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_GridLayoutGroup_Corner, GridLayoutGroupCorner, ZolvaEngine::kUIAssembly,
                   "public enum ZolvaEngine.UI.GridLayoutGroup/Corner : int")
    KAVRIN_ENUM_VALUE(UpperLeft, 0)
    KAVRIN_ENUM_VALUE(UpperRight, 1)
    KAVRIN_ENUM_VALUE(LowerLeft, 2)
    KAVRIN_ENUM_VALUE(LowerRight, 3)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_GridLayoutGroup_Axis, GridLayoutGroupAxis, ZolvaEngine::kUIAssembly,
                   "public enum ZolvaEngine.UI.GridLayoutGroup/Axis : int")
    KAVRIN_ENUM_VALUE(Horizontal, 0)
    KAVRIN_ENUM_VALUE(Vertical, 1)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_GridLayoutGroup_Constraint, GridLayoutGroupConstraint, ZolvaEngine::kUIAssembly,
                   "public enum ZolvaEngine.UI.GridLayoutGroup/Constraint : int")
    KAVRIN_ENUM_VALUE(Flexible, 0)
    KAVRIN_ENUM_VALUE(FixedColumnCount, 1)
    KAVRIN_ENUM_VALUE(FixedRowCount, 2)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_GridLayoutGroup, GridLayoutGroup, ZolvaEngine::kUIAssembly,
                   "[ZolvaEngine.AddComponentMenu(\"Layout/Grid Layout Group\", 152)] public class ZolvaEngine.UI.GridLayoutGroup : "
                   "ZolvaEngine.UI.LayoutGroup")
    KAVRIN_FIELD(m_StartCorner, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(m_StartAxis, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(m_CellSize, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(m_Spacing, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(m_Constraint, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(m_ConstraintCount, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_METHOD(GridLayoutGroup_ctor, "protected .ctor()")
    KAVRIN_METHOD(GridLayoutGroup_get_startCorner, "public get_startCorner()")
    KAVRIN_METHOD(GridLayoutGroup_set_startCorner, "public set_startCorner(value)")
    KAVRIN_METHOD(GridLayoutGroup_get_startAxis, "public get_startAxis()")
    KAVRIN_METHOD(GridLayoutGroup_set_startAxis, "public set_startAxis(value)")
    KAVRIN_METHOD(GridLayoutGroup_get_cellSize, "public get_cellSize()")
    KAVRIN_METHOD(GridLayoutGroup_set_cellSize, "public set_cellSize(value)")
    KAVRIN_METHOD(GridLayoutGroup_get_spacing, "public get_spacing()")
    KAVRIN_METHOD(GridLayoutGroup_set_spacing, "public set_spacing(value)")
    KAVRIN_METHOD(GridLayoutGroup_get_constraint, "public get_constraint()")
    KAVRIN_METHOD(GridLayoutGroup_set_constraint, "public set_constraint(value)")
    KAVRIN_METHOD(GridLayoutGroup_get_constraintCount, "public get_constraintCount()")
    KAVRIN_METHOD(GridLayoutGroup_set_constraintCount, "public set_constraintCount(value)")
    KAVRIN_METHOD(GridLayoutGroup_CalculateLayoutInputHorizontal, "public override CalculateLayoutInputHorizontal()")
    KAVRIN_METHOD(GridLayoutGroup_CalculateLayoutInputVertical, "public override CalculateLayoutInputVertical()")
    KAVRIN_METHOD(GridLayoutGroup_SetLayoutHorizontal, "public override SetLayoutHorizontal()")
    KAVRIN_METHOD(GridLayoutGroup_SetLayoutVertical, "public override SetLayoutVertical()")
    KAVRIN_METHOD(GridLayoutGroup_SetCellsAlongAxis, "private SetCellsAlongAxis(axis)")
KAVRIN_END_CLASS()
