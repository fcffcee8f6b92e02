#pragma once

// App.ScrollList: the abstract vertical list that shows any number of data items with a small,
// fixed pool of item views. It is the content of a scroll view: as the user scrolls, the view that
// leaves the top moves to the bottom and is bound to the next slot (or the one that leaves the
// bottom moves to the top and is bound to the previous slot), and `topOffset` grows or shrinks by
// the height that left, so the views keep their virtual positions. `leadingCount` slots come before
// the data (they show no item) so that the first item can be scrolled into the middle of the pool.
//
// A concrete list supplies the item count, the item kinds, the view factory and the binding. Every
// view carries one component implementing App.IScrollListItem (kind flag, Hide, Show). The kind is
// asked for every slot a view takes, the empty leading and trailing ones too (a data index below 0
// or past the last item).

#include "Scripts/UI/Layout.h"
#include "Scripts/UI/Selectable.h"

namespace App
{
// Child modes, per axis.
inline constexpr int32_t kScrollListNotLaidOut = 0;
inline constexpr int32_t kScrollListControlled = 1;
inline constexpr int32_t kScrollListExpanded = 2;

// The rectangle properties the list drives on a view (bits of the layout tracker).
inline constexpr int32_t kScrollListDrivenVertical = 43524;      // anchored y, anchor min/max y, size y, pivot y
inline constexpr int32_t kScrollListDrivenHorizontal = 38146;    // anchored x, anchor min/max x, size x, pivot y
inline constexpr int32_t kScrollListDrivenBothAxes = 48902;

// Any component implementing App.IScrollListItem.
struct IScrollListItem
{
    kavrin::Object header;
};

struct ScrollList
{
    ZolvaEngine::UI::LayoutGroup base;
    float spacing;
    int32_t childWidthMode;
    int32_t childHeightMode;
    int32_t leadingCount;
    float topOffset;
    int32_t firstIndex;
    bool shiftPending;
    float shiftAmount;
    ZolvaEngine::UI::ScrollRect* scrollRect;
};

void ScrollList_ctor(ScrollList* self);

// The serialized settings: a setter stores a changed value and marks the layout dirty.
float ScrollList_get_spacing(ScrollList* self);
void ScrollList_set_spacing(ScrollList* self, float value);
int32_t ScrollList_get_childWidthMode(ScrollList* self);
void ScrollList_set_childWidthMode(ScrollList* self, int32_t value);
int32_t ScrollList_get_childHeightMode(ScrollList* self);
void ScrollList_set_childHeightMode(ScrollList* self, int32_t value);
int32_t ScrollList_get_leadingCount(ScrollList* self);
void ScrollList_set_leadingCount(ScrollList* self, int32_t value);

// The base Awake, then the scroll view in the parents; OnScroll listens to its value changes.
void ScrollList_Awake(ScrollList* self);
// The recycle check: at most one view moves in each direction per call; nothing while a shift waits.
void ScrollList_OnScroll(ScrollList* self, ZolvaEngine::Vector2 position);
// The first data slot to the top of the viewport.
void ScrollList_ScrollToTop(ScrollList* self);
// Brings the pool to start at `index` (clamped to [0, ItemCount]); the shift lands at the next
// vertical layout pass.
void ScrollList_ScrollToIndex(ScrollList* self, int32_t index, bool reset);
// Reloads from the first slot and scrolls the pool back to where it was, keeping the content put.
void ScrollList_RebuildKeepingPosition(ScrollList* self);
void ScrollList_Reload(ScrollList* self, IScrollListItem* component, bool allViews);
void ScrollList_Rebuild(ScrollList* self, bool allViews);
void ScrollList_RebindAll(ScrollList* self);
// The view's item component (the App.IScrollListItem on it), or null.
void ScrollList_GetComponentOf(ZolvaEngine::RectTransform* view, IScrollListItem*& component);
float ScrollList_GetLeadingHeight(ScrollList* self);
int32_t ScrollList_GetActiveViewCount(ScrollList* self);
void ScrollList_InsertAt(ScrollList* self, int32_t siblingIndex, int32_t absoluteIndex, ZolvaEngine::RectTransform*& view, IScrollListItem*& component);
void ScrollList_BindIfInRange(ScrollList* self, IScrollListItem* component, int32_t absoluteIndex, bool duringShift);
void ScrollList_PrepareView(ScrollList* self, int32_t absoluteIndex, ZolvaEngine::RectTransform*& view, IScrollListItem*& component);
float ScrollList_MoveFirstToEnd(ScrollList* self, ZolvaEngine::RectTransform* view);
float ScrollList_MoveLastToStart(ScrollList* self, ZolvaEngine::RectTransform* view);
void ScrollList_ScrollDown(ScrollList* self, float& offset, ZolvaEngine::RectTransform* view);
void ScrollList_ScrollUp(ScrollList* self, float& offset, ZolvaEngine::RectTransform* view);
void ScrollList_CalcAlongAxis(ScrollList* self, int32_t axis, bool isVertical);
void ScrollList_SetChildrenAlongAxis(ScrollList* self, int32_t axis, bool isVertical);
void ScrollList_SetChildAlongAxis(ScrollList* self, ZolvaEngine::RectTransform* child, int32_t axis, float pos, float size);
// The layout passes.
void ScrollList_CalculateLayoutInputHorizontal(ScrollList* self);
void ScrollList_CalculateLayoutInputVertical(ScrollList* self);
void ScrollList_SetLayoutHorizontal(ScrollList* self);
void ScrollList_SetLayoutVertical(ScrollList* self);

// The concrete list's operations and the item's, through the classes (overrides answer).
int32_t ScrollList_CallItemCount(ScrollList* self);
bool ScrollList_CallGetItemKind(ScrollList* self, int32_t dataIndex);
void ScrollList_CallBindItem(ScrollList* self, IScrollListItem* component, int32_t dataIndex, bool duringShift);
ZolvaEngine::RectTransform* ScrollList_CallCreateView(ScrollList* self, bool kind, ZolvaEngine::RectTransform* oldView);
void ScrollList_CallGetItemComponent(ScrollList* self, int32_t childIndex, ZolvaEngine::RectTransform* view, IScrollListItem*& component);
void ScrollList_CallOnShiftApplied(ScrollList* self);
bool ScrollListItem_CallKind(IScrollListItem* item);
void ScrollListItem_CallHide(IScrollListItem* item);
void ScrollListItem_CallShow(IScrollListItem* item);
}

KAVRIN_CPP_NAME(App::IScrollListItem, "App.IScrollListItem");

KAVRIN_DECLARE_CLASS(App_ScrollList);
KAVRIN_DECLARE_CLASS(App_IScrollListItem);
