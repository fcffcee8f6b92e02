// App.ScrollList: the recycling vertical list over a fixed pool of item views.

#include "Scripts/App/Layout/ScrollList.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/Object.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

// Shows a long vertical list with a fixed pool of child views, moving views from one end of the
// hierarchy to the other as the content scrolls. firstIndex is the absolute index of the first
// child, and an absolute index minus leadingCount is a data index. topOffset is the height that
// recycled views have left above the pool. OnScroll recycles one step at a time, while
// ScrollToIndex and RebuildKeepingPosition move many views and leave a pending shift, which
// SetLayoutVertical applies once the children are placed. Concrete lists supply the items through
// virtual calls.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Resources);

namespace App
{
namespace
{
using ZolvaEngine::RectTransform;
using ZolvaEngine::Vector2;

KAVRIN_EXTERN(ScrollListSetSiblingIndex, "ZolvaEngine.Transform::SetSiblingIndex(System.Int32)", void(ZolvaEngine::Transform*, int32_t));
KAVRIN_EXTERN(ScrollListSetAsFirstSibling, "ZolvaEngine.Transform::SetAsFirstSibling()", void(ZolvaEngine::Transform*));
KAVRIN_EXTERN(ScrollListSetAsLastSibling, "ZolvaEngine.Transform::SetAsLastSibling()", void(ZolvaEngine::Transform*));

// The pointer is tested first, then the engine's own conversion to bool decides whether the object
// still counts as existing.
bool ScrollListAlive(void* object) { return object != nullptr && ZolvaEngine::Object_op_Implicit(static_cast<ZolvaEngine::Object*>(object)); }

ZolvaEngine::UI::LayoutGroup* ScrollListGroup(ScrollList* self) { return &self->base; }
ZolvaEngine::Component* ScrollListComponent(ScrollList* self) { return &self->base.base.base.base.base; }
ZolvaEngine::Object* ScrollListObject(ScrollList* self) { return &self->base.base.base.base.base.base; }
RectTransform* ScrollListRect(ScrollList* self) { return ZolvaEngine::UI::LayoutGroup_get_rectTransform(&self->base); }
ZolvaEngine::Transform* ScrollListTransform(ScrollList* self)
{
    RectTransform* rect = ScrollListRect(self);
    if (!ScrollListAlive(rect))
        kavrin_raise_null_reference();
    return &rect->base;
}

// Finds a method by name and parameter count, and raises when there is none. The callers keep the
// result in a static local, so each lookup is done once.
kavrin::Method* ScrollListMethod(kavrin::Class* klass, const char* name, int32_t count)
{
    kavrin::Method* method = kavrin_class_get_method_from_name(klass, name, count);
    if (method == nullptr)
        kavrin_raise_missing_method(name);
    return method;
}

// Reads the hierarchy as it is now, so it sees views moved since the last layout;
// ScrollListLayoutChild reads the list from the last collection. Code that moves several views in
// a row must use this one. An index outside the range, or a child that is not a RectTransform,
// gives null.
RectTransform* ScrollListChild(ScrollList* self, int32_t index)
{
    ZolvaEngine::Transform* own = ScrollListTransform(self);
    if (index < 0 || index >= ZolvaEngine::Transform_get_childCount(own))
        return nullptr;
    ZolvaEngine::Transform* child = ZolvaEngine::Transform_GetChild(own, index);
    if (child == nullptr || kavrin_object_isinst(&child->base.base.header, ZolvaEngine_RectTransform) == nullptr)
        return nullptr;
    return reinterpret_cast<RectTransform*>(child);
}

// The layout children, collected now when no horizontal pass has collected them yet: a scroll
// made before the first layout must count the pool, not an empty list.
ZolvaEngine::UI::RectTransformChildren* ScrollListLayoutChildren(ScrollList* self)
{
    ZolvaEngine::UI::RectTransformChildren* children = self->base.m_RectChildren;
    if (kavrin::list_detail::GetCount(children) == 0 && ZolvaEngine::Transform_get_childCount(ScrollListTransform(self)) > 0)
        ZolvaEngine::UI::LayoutGroup_CalculateLayoutInputHorizontal(&self->base);
    return self->base.m_RectChildren;
}

int32_t ScrollListLayoutCount(ScrollList* self) { return kavrin::list_detail::GetCount(ScrollListLayoutChildren(self)); }

// Gives the child in layout order, which matches the positions set by the last layout pass.
// OnScroll compares those positions, so it uses this and not the live hierarchy. Returns null
// outside the list.
RectTransform* ScrollListLayoutChild(ScrollList* self, int32_t index)
{
    ZolvaEngine::UI::RectTransformChildren* children = ScrollListLayoutChildren(self);
    if (index < 0 || index >= kavrin::list_detail::GetCount(children))
        return nullptr;
    return kavrin::list_detail::GetItem(children, index);
}

// Turns the null of the two child lookups into a raised null reference, for callers that cannot go
// on without a view.
RectTransform* ScrollListRequireView(RectTransform* view)
{
    if (!ScrollListAlive(view))
        kavrin_raise_null_reference();
    return view;
}

void ScrollListMarkForRebuild(ScrollList* self) { ZolvaEngine::UI::LayoutRebuilder_MarkLayoutForRebuild(ScrollListRect(self)); }

void ScrollListUnloadUnusedAssets()
{
    static kavrin::Method* const method = ScrollListMethod(ZolvaEngine_Resources, "UnloadUnusedAssets", 0);
    kavrin_runtime_invoke(method, nullptr, nullptr, nullptr);
}

// Axis 0 is horizontal and axis 1 vertical, here and in the methods below.
float ScrollListPadding(ScrollList* self, int32_t axis)
{
    ZolvaEngine::RectOffset* padding = self->base.m_Padding;
    return static_cast<float>(axis == 0 ? ZolvaEngine::RectOffset_Horizontal(padding) : ZolvaEngine::RectOffset_Vertical(padding));
}

// Asks the virtual getters, not the fields, so a concrete list that overrides a mode is obeyed in
// every layout pass.
int32_t ScrollListMode(ScrollList* self, int32_t axis)
{
    static kavrin::Method* const width = ScrollListMethod(App_ScrollList, "get_childWidthMode", 0);
    static kavrin::Method* const height = ScrollListMethod(App_ScrollList, "get_childHeightMode", 0);
    return kavrin::CallVirtual<int32_t>(axis == 0 ? width : height, self);
}

struct ScrollListSizes
{
    float min;
    float preferred;
    float flexible;
};

ScrollListSizes ScrollListChildSizes(ScrollList* self, RectTransform* child, int32_t axis)
{
    ScrollListSizes sizes{ZolvaEngine::UI::LayoutUtility_GetMinSize(child, axis), ZolvaEngine::UI::LayoutUtility_GetPreferredSize(child, axis),
                          ZolvaEngine::UI::LayoutUtility_GetFlexibleSize(child, axis)};
    // An expanded axis gives the view at least one share of the spare space, even when the view
    // itself asks for none. A larger share of its own is kept.
    if (ScrollListMode(self, axis) == kScrollListExpanded)
        sizes.flexible = ZolvaEngine::Mathf_Max(sizes.flexible, 1.0f);
    return sizes;
}

// A value below min gives min even when max is smaller still: 50 with min 80 and max 60 gives 80.
float ScrollListClamp(float value, float min, float max) { return value < min ? min : value > max ? max : value; }

// The virtual operations, through the class so that a concrete list's override runs.
float ScrollListCallMoveFirstToEnd(ScrollList* self, RectTransform* view)
{
    // The method is looked up on the base class, and CallVirtual then picks the override from the
    // object, so one cached method serves every concrete list. The same holds for the wrappers
    // below.
    static kavrin::Method* const method = ScrollListMethod(App_ScrollList, "MoveFirstToEnd", 1);
    return kavrin::CallVirtual<float>(method, self, view);
}
float ScrollListCallMoveLastToStart(ScrollList* self, RectTransform* view)
{
    static kavrin::Method* const method = ScrollListMethod(App_ScrollList, "MoveLastToStart", 1);
    return kavrin::CallVirtual<float>(method, self, view);
}
void ScrollListCallScrollDown(ScrollList* self, float& offset, RectTransform* view)
{
    static kavrin::Method* const method = ScrollListMethod(App_ScrollList, "ScrollDown", 2);
    // The offset goes by address, so an override changes the caller's own field: topOffset while
    // scrolling, shiftAmount during a jump.
    kavrin::CallVirtual<void>(method, self, &offset, view);
}
void ScrollListCallScrollUp(ScrollList* self, float& offset, RectTransform* view)
{
    static kavrin::Method* const method = ScrollListMethod(App_ScrollList, "ScrollUp", 2);
    kavrin::CallVirtual<void>(method, self, &offset, view);
}
void ScrollListCallReload(ScrollList* self, IScrollListItem* component, bool allViews)
{
    static kavrin::Method* const method = ScrollListMethod(App_ScrollList, "Reload", 2);
    kavrin::CallVirtual<void>(method, self, component, allViews);
}
float ScrollListCallGetLeadingHeight(ScrollList* self)
{
    static kavrin::Method* const method = ScrollListMethod(App_ScrollList, "GetLeadingHeight", 0);
    return kavrin::CallVirtual<float>(method, self);
}
int32_t ScrollListCallGetActiveViewCount(ScrollList* self)
{
    static kavrin::Method* const method = ScrollListMethod(App_ScrollList, "GetActiveViewCount", 0);
    return kavrin::CallVirtual<int32_t>(method, self);
}
void ScrollListCallCalcAlongAxis(ScrollList* self, int32_t axis, bool isVertical)
{
    static kavrin::Method* const method = ScrollListMethod(App_ScrollList, "CalcAlongAxis", 2);
    kavrin::CallVirtual<void>(method, self, axis, isVertical);
}
void ScrollListCallSetChildrenAlongAxis(ScrollList* self, int32_t axis, bool isVertical)
{
    static kavrin::Method* const method = ScrollListMethod(App_ScrollList, "SetChildrenAlongAxis", 2);
    kavrin::CallVirtual<void>(method, self, axis, isVertical);
}
}

int32_t ScrollList_CallItemCount(ScrollList* self)
{
    static kavrin::Method* const method = ScrollListMethod(App_ScrollList, "get_ItemCount", 0);
    return kavrin::CallVirtual<int32_t>(method, self);
}

bool ScrollList_CallGetItemKind(ScrollList* self, int32_t dataIndex)
{
    static kavrin::Method* const method = ScrollListMethod(App_ScrollList, "GetItemKind", 1);
    return kavrin::CallVirtual<bool>(method, self, dataIndex);
}

void ScrollList_CallBindItem(ScrollList* self, IScrollListItem* component, int32_t dataIndex, bool duringShift)
{
    static kavrin::Method* const method = ScrollListMethod(App_ScrollList, "BindItem", 3);
    kavrin::CallVirtual<void>(method, self, component, dataIndex, duringShift);
}

RectTransform* ScrollList_CallCreateView(ScrollList* self, bool kind, RectTransform* oldView)
{
    static kavrin::Method* const method = ScrollListMethod(App_ScrollList, "CreateView", 2);
    return kavrin::CallVirtual<RectTransform*>(method, self, kind, oldView);
}

void ScrollList_CallGetItemComponent(ScrollList* self, int32_t childIndex, RectTransform* view, IScrollListItem*& component)
{
    static kavrin::Method* const method = ScrollListMethod(App_ScrollList, "GetItemComponent", 3);
    // The component is an out argument passed by address; the caller's pointer is set by the
    // concrete list.
    kavrin::CallVirtual<void>(method, self, childIndex, view, &component);
}

void ScrollList_CallOnShiftApplied(ScrollList* self)
{
    static kavrin::Method* const method = ScrollListMethod(App_ScrollList, "OnShiftApplied", 0);
    kavrin::CallVirtual<void>(method, self);
}

bool ScrollListItem_CallKind(IScrollListItem* item)
{
    static kavrin::Method* const method = ScrollListMethod(App_IScrollListItem, "get_ItemKind", 0);
    // A view that carries no IScrollListItem component leads to a null item, and this is where it
    // is reported.
    if (item == nullptr)
        kavrin_raise_null_reference();
    return kavrin::CallVirtual<bool>(method, item);
}

void ScrollListItem_CallHide(IScrollListItem* item)
{
    static kavrin::Method* const method = ScrollListMethod(App_IScrollListItem, "Hide", 0);
    if (item == nullptr)
        kavrin_raise_null_reference();
    kavrin::CallVirtual<void>(method, item);
}

void ScrollListItem_CallShow(IScrollListItem* item)
{
    static kavrin::Method* const method = ScrollListMethod(App_IScrollListItem, "Show", 0);
    if (item == nullptr)
        kavrin_raise_null_reference();
    kavrin::CallVirtual<void>(method, item);
}

// Both axes start expanded, so views fill the spare space unless a mode is set otherwise.
void ScrollList_ctor(ScrollList* self)
{
    self->childWidthMode = kScrollListExpanded;
    self->childHeightMode = kScrollListExpanded;
    ZolvaEngine::UI::LayoutGroup_ctor(&self->base);
}

float ScrollList_get_spacing(ScrollList* self) { return self->spacing; }
void ScrollList_set_spacing(ScrollList* self, float value) { ZolvaEngine::UI::LayoutGroup_SetProperty(ScrollListGroup(self), self->spacing, value); }
int32_t ScrollList_get_childWidthMode(ScrollList* self) { return self->childWidthMode; }
void ScrollList_set_childWidthMode(ScrollList* self, int32_t value)
{
    ZolvaEngine::UI::LayoutGroup_SetProperty(ScrollListGroup(self), self->childWidthMode, value);
}
int32_t ScrollList_get_childHeightMode(ScrollList* self) { return self->childHeightMode; }
void ScrollList_set_childHeightMode(ScrollList* self, int32_t value)
{
    ZolvaEngine::UI::LayoutGroup_SetProperty(ScrollListGroup(self), self->childHeightMode, value);
}
int32_t ScrollList_get_leadingCount(ScrollList* self) { return self->leadingCount; }
// A new count changes which data item each child stands for. topOffset takes in the new leading
// height at the next Reload.
void ScrollList_set_leadingCount(ScrollList* self, int32_t value)
{
    ZolvaEngine::UI::LayoutGroup_SetProperty(ScrollListGroup(self), self->leadingCount, value);
}

// The list must sit below a ScrollRect: without one, or without its value event, this raises. The
// handler is found by its registered name and called for each change of the scroll position.
void ScrollList_Awake(ScrollList* self)
{
    self->scrollRect =
        reinterpret_cast<ZolvaEngine::UI::ScrollRect*>(ZolvaEngine::Component_GetComponentInParentOf(ScrollListComponent(self), ZolvaEngine_UI_ScrollRect));
    if (!ScrollListAlive(self->scrollRect))
        kavrin_raise_null_reference();
    if (self->scrollRect->m_OnValueChanged == nullptr)
        kavrin_raise_null_reference();
    static kavrin::Method* const handler = ScrollListMethod(App_ScrollList, "OnScroll", 1);
    auto* callback = reinterpret_cast<ZolvaEngine::Events::EventCallback1<Vector2>*>(
        kavrin_delegate_new(ZolvaEngine::Events::EventCallbackClass<Vector2>(), reinterpret_cast<kavrin::Object*>(self), handler));
    ZolvaEngine::Events::ZolvaEvent1_AddListener<Vector2>(&self->scrollRect->m_OnValueChanged->base, callback);
}

void ScrollList_OnScroll(ScrollList* self, Vector2)
{
    // During a pending shift the content's position and the children's places do not belong
    // together yet, so comparing them would recycle the wrong views.
    if (self->shiftPending)
        return;
    const float y = ZolvaEngine::RectTransform_get_anchoredPosition(ScrollListRect(self)).y;
    // Children before leadingCount are spare slots above the visible part, so this child is the
    // one that shows data item firstIndex.
    RectTransform* r = ScrollListLayoutChild(self, self->leadingCount);
    if (!ScrollListAlive(r))
        return;    // no view shows a data slot: nothing can be recycled
    const float rHeight = ZolvaEngine::RectTransform_get_rect(r).m_Height;
    const float rY = ZolvaEngine::RectTransform_get_anchoredPosition(r).y;
    // The view's y is its top edge, negative downwards. At rY = -200 with height 100 and spacing
    // 10, the view and its gap have gone past the top once y exceeds 310, and the first child can
    // move to the end.
    if (self->firstIndex < ScrollList_CallItemCount(self) && y > rHeight - rY + self->spacing)
    {
        ScrollListCallScrollDown(self, self->topOffset, ScrollListRequireView(ScrollListLayoutChild(self, 0)));
        ScrollListMarkForRebuild(self);
    }
    // With the same numbers, y below 200 means that the view's top edge has come down into sight,
    // so a view is needed above it. With a height and spacing that are not negative, this and the
    // test above cannot both hold.
    if (self->firstIndex >= 1 && y < -rY)
    {
        ScrollListCallScrollUp(self, self->topOffset, ScrollListRequireView(ScrollListLayoutChild(self, ScrollListLayoutCount(self) - 1)));
        ScrollListMarkForRebuild(self);
    }
}

// Lines the content up with the first data view: a view at y = -200 puts the content at y = 200. x
// is kept. It relies on the positions of the last layout and raises when the child does not exist.
void ScrollList_ScrollToTop(ScrollList* self)
{
    RectTransform* own = ScrollListRect(self);
    RectTransform* first = ScrollListRequireView(ScrollListChild(self, self->leadingCount));
    const float x = ZolvaEngine::RectTransform_get_anchoredPosition(own).x;
    ZolvaEngine::RectTransform_set_anchoredPosition(own, {x, -ZolvaEngine::RectTransform_get_anchoredPosition(first).y});
}

// Jumps by recycling views one by one, not by scrolling through the distance. With reset, the
// content is first aligned to the current first item, so that the shift ends exactly at the
// target.
void ScrollList_ScrollToIndex(ScrollList* self, int32_t index, bool reset)
{
    if (reset)
        ScrollList_ScrollToTop(self);
    const int32_t count = ScrollList_CallItemCount(self);
    // The index is limited to 0 through count, with count itself allowed: in a list of 20, an
    // index of 25 becomes 20.
    const int32_t target = index < 0 ? 0 : index > count ? count : index;
    // Leaving before the flag is set matters: a pending shift is cleared by the next vertical
    // layout, and none is requested here.
    if (self->firstIndex == target)
        return;
    self->shiftAmount = 0;
    self->shiftPending = true;
    // Going from 2 to 5 with views of 100 and spacing 10 moves three views and collects 330. An
    // override must still advance firstIndex, or the loop does not end.
    while (self->firstIndex < target)
        ScrollListCallScrollDown(self, self->shiftAmount, ScrollListRequireView(ScrollListChild(self, 0)));
    while (self->firstIndex > target)
    {
        // The last child is looked up anew on every turn, because each step brings another view to
        // the end.
        const int32_t last = ZolvaEngine::Transform_get_childCount(ScrollListTransform(self)) - 1;
        ScrollListCallScrollUp(self, self->shiftAmount, ScrollListRequireView(ScrollListChild(self, last)));
    }
    // The children start lower by the collected amount, and SetLayoutVertical moves the content by
    // the same amount, so the two changes cancel out on screen.
    self->topOffset += self->shiftAmount;
    ScrollListMarkForRebuild(self);
}

// Reloads from the first item and then recycles forward to the old index, so that topOffset is
// built again from the items' present heights.
void ScrollList_RebuildKeepingPosition(ScrollList* self)
{
    self->shiftPending = true;
    const int32_t old = self->firstIndex;
    const float oldOffset = self->topOffset;
    self->shiftAmount = self->topOffset;
    ScrollListCallReload(self, nullptr, true);
    // The count may have shrunk since: stop where a jump would stop, not past the last item.
    const int32_t limit = ScrollList_CallItemCount(self);
    while (self->firstIndex < old && self->firstIndex < limit)
        ScrollListCallScrollDown(self, self->topOffset, ScrollListRequireView(ScrollListChild(self, 0)));
    // Only the difference is left to shift: if the space above was 440 and is now 400, the content
    // moves by -40 and the same item stays in place.
    self->shiftAmount = self->topOffset - oldOffset;
    ScrollListMarkForRebuild(self);
}

// Starts again at item 0. With allViews false only the leading slots are prepared, and the
// remaining children keep what they show. The component passed in does not matter here, since
// PrepareView overwrites it before it is read.
void ScrollList_Reload(ScrollList* self, IScrollListItem* component, bool allViews)
{
    self->firstIndex = 0;
    // The leading slots are pushed above the start of the content. Two of them at 100 with spacing
    // 10 give -220, so the first data view begins at the top padding.
    self->topOffset = -ScrollListCallGetLeadingHeight(self);
    const int32_t count = allViews ? ZolvaEngine::Transform_get_childCount(ScrollListTransform(self)) : self->leadingCount;
    for (int32_t i = 0; i < count; ++i)
    {
        RectTransform* view = ScrollListRequireView(ScrollListChild(self, i));
        // firstIndex is 0 here, so the child index and the absolute index are the same. The
        // sibling index puts a newly created view back into the slot of the one it replaced.
        ScrollList_InsertAt(self, i, i, view, component);
        ScrollList_BindIfInRange(self, component, i, false);
    }
}

void ScrollList_Rebuild(ScrollList* self, bool allViews)
{
    // The reload comes before the unload request, so the items shown now are already bound when
    // unused assets are looked for.
    ScrollListCallReload(self, nullptr, allViews);
    ScrollListUnloadUnusedAssets();
}

// Binds the items again in place: firstIndex, the offsets and the order of the views stay the
// same. Kinds and the hidden state are not checked, so use a reload when the number or kind of
// items changed.
void ScrollList_RebindAll(ScrollList* self)
{
    const int32_t count = ZolvaEngine::Transform_get_childCount(ScrollListTransform(self));
    for (int32_t i = 0; i < count; ++i)
    {
        IScrollListItem* component = nullptr;
        ScrollList_CallGetItemComponent(self, i, ScrollListChild(self, i), component);
        // With firstIndex 3 and two leading slots, child 4 has absolute index 7 and gets data item
        // 5.
        ScrollList_BindIfInRange(self, component, i + self->firstIndex, false);
    }
    ScrollListUnloadUnusedAssets();
}

void ScrollList_GetComponentOf(RectTransform* view, IScrollListItem*& component)
{
    ScrollListRequireView(view);
    component = reinterpret_cast<IScrollListItem*>(ZolvaEngine::Component_GetComponentOf(&view->base.base, App_IScrollListItem));
}

// Adds one spacing for each leading slot, including the last, because a gap also separates it from
// the first data view.
float ScrollList_GetLeadingHeight(ScrollList* self)
{
    float height = 0;
    for (int32_t i = 0; i < self->leadingCount; ++i)
        height += ZolvaEngine::UI::LayoutUtility_GetPreferredHeight(ScrollListRequireView(ScrollListChild(self, i))) + self->spacing;
    return height;
}

int32_t ScrollList_GetActiveViewCount(ScrollList* self)
{
    const int32_t layoutCount = ScrollListLayoutCount(self);
    const int32_t items = ScrollList_CallItemCount(self);
    // Near the end some views have no item. With 8 views, 2 leading slots, firstIndex 3 and 7
    // items, 3 + 8 - 2 = 9 reaches past 7, so 2 + 7 - 3 = 6 views count, the last one standing for
    // item 6.
    if (self->firstIndex + layoutCount - self->leadingCount >= items)
        return self->leadingCount + items - self->firstIndex;
    return layoutCount;
}

// The view is taken by reference because PrepareView may put another one in its place; the sibling
// index has to go to that one.
void ScrollList_InsertAt(ScrollList* self, int32_t siblingIndex, int32_t absoluteIndex, RectTransform*& view, IScrollListItem*& component)
{
    ScrollList_PrepareView(self, absoluteIndex, view, component);
    ScrollListSetSiblingIndex(&ScrollListRequireView(view)->base, siblingIndex);
}

void ScrollList_BindIfInRange(ScrollList* self, IScrollListItem* component, int32_t absoluteIndex, bool duringShift)
{
    // Leading slots and slots past the last item have no data, so BindItem is not called for them
    // and receives valid data indices only.
    if (absoluteIndex < self->leadingCount || absoluteIndex >= self->leadingCount + ScrollList_CallItemCount(self))
        return;
    ScrollList_CallBindItem(self, component, absoluteIndex - self->leadingCount, duringShift);
}

// Makes a view fit for an absolute index: of the right kind, and shown or hidden. It does not bind
// data; callers do that afterwards through BindIfInRange. Both references may point to a new view
// and component on return.
void ScrollList_PrepareView(ScrollList* self, int32_t absoluteIndex, RectTransform*& view, IScrollListItem*& component)
{
    ScrollList_GetComponentOf(view, component);
    const int32_t dataIndex = absoluteIndex - self->leadingCount;
    // This is asked before the range check, so GetItemKind must answer for indices outside the
    // data too: absolute index 0 with two leading slots asks for -2.
    const bool kind = ScrollList_CallGetItemKind(self, dataIndex);
    const bool current = ScrollListItem_CallKind(component);
    if (current != kind)
    {
        // CreateView receives the kind of the view being replaced, not the wanted one. What
        // becomes of the old view is left to the concrete list.
        RectTransform* created = ScrollListRequireView(ScrollList_CallCreateView(self, current, view));
        view = created;
        ZolvaEngine::Transform_SetParent(&created->base, ScrollListTransform(self), false);
        ScrollList_GetComponentOf(created, component);
    }
    if (dataIndex < 0 || dataIndex >= ScrollList_CallItemCount(self))
        ScrollListItem_CallHide(component);
    else
        ScrollListItem_CallShow(component);
}

float ScrollList_MoveFirstToEnd(ScrollList* self, RectTransform* view)
{
    // Measured before the view is bound again: what leaves the top is the height of the old item,
    // and the offset must grow by exactly that.
    const float height = ZolvaEngine::UI::LayoutUtility_GetPreferredHeight(ScrollListRequireView(view));
    // The first index after the pool: 8 views from firstIndex 3 cover 3 to 10, so the view takes
    // 11. Only the size of the layout list is used, so its order may be out of date during a jump.
    const int32_t absoluteIndex = self->firstIndex + ScrollListLayoutCount(self);
    IScrollListItem* component = nullptr;
    ScrollList_PrepareView(self, absoluteIndex, view, component);
    ScrollList_BindIfInRange(self, component, absoluteIndex, self->shiftPending);
    // PrepareView may have replaced the view, and the reference now points to the one that has to
    // move.
    ScrollListSetAsLastSibling(&view->base);
    self->firstIndex += 1;
    return height + self->spacing;
}

float ScrollList_MoveLastToStart(ScrollList* self, RectTransform* view)
{
    // Callers must make sure that firstIndex is at least 1; OnScroll tests for it and
    // ScrollToIndex never aims below 0.
    const int32_t absoluteIndex = self->firstIndex - 1;
    IScrollListItem* component = nullptr;
    ScrollList_PrepareView(self, absoluteIndex, view, component);
    ScrollList_BindIfInRange(self, component, absoluteIndex, self->shiftPending);
    ScrollListSetAsFirstSibling(&view->base);
    self->firstIndex -= 1;
    // Measured after binding, the reverse of MoveFirstToEnd: the space given back at the top is
    // the height of the item that has just come in.
    return ZolvaEngine::UI::LayoutUtility_GetPreferredHeight(view) + self->spacing;
}

void ScrollList_ScrollDown(ScrollList* self, float& offset, RectTransform* view) { offset += ScrollListCallMoveFirstToEnd(self, view); }

void ScrollList_ScrollUp(ScrollList* self, float& offset, RectTransform* view) { offset -= ScrollListCallMoveLastToStart(self, view); }

// Works out the minimum, preferred and flexible size that the list asks for. Along the list the
// views add up; across it the largest one decides.
void ScrollList_CalcAlongAxis(ScrollList* self, int32_t axis, bool isVertical)
{
    const bool along = isVertical == (axis == 1);
    // Vertically the recycled space above the pool is part of the size. With topOffset 330,
    // padding 20 and three views of 100 with spacing 10, the list asks for 350 + 330 - 10 = 670.
    const float start = axis == 1 ? self->topOffset + ScrollListPadding(self, 1) : ScrollListPadding(self, 0);
    float totalMin = start;
    float totalPreferred = start;
    float totalFlexible = 0;
    ZolvaEngine::UI::RectTransformChildren* children = self->base.m_RectChildren;
    // Views past the last item are left out, so empty pool views do not lengthen the content.
    for (int32_t i = 0; i < ScrollListCallGetActiveViewCount(self) && i < kavrin::list_detail::GetCount(children); ++i)
    {
        const ScrollListSizes sizes = ScrollListChildSizes(self, kavrin::list_detail::GetItem(children, i), axis);
        if (along)
        {
            totalMin += sizes.min + self->spacing;
            totalPreferred += sizes.preferred + self->spacing;
            totalFlexible += sizes.flexible;
        }
        else
        {
            totalMin = ZolvaEngine::Mathf_Max(start + sizes.min, totalMin);
            totalPreferred = ZolvaEngine::Mathf_Max(start + sizes.preferred, totalPreferred);
            totalFlexible = ZolvaEngine::Mathf_Max(sizes.flexible, totalFlexible);
        }
    }
    if (along && kavrin::list_detail::GetCount(children) > 0)
    {
        // Each view added a spacing after itself, and the last one has no neighbour to be kept
        // apart from.
        totalMin -= self->spacing;
        totalPreferred -= self->spacing;
    }
    // The preferred size is never reported below the minimum.
    ZolvaEngine::UI::LayoutGroup_SetLayoutInputForAxis(&self->base, totalMin, ZolvaEngine::Mathf_Max(totalMin, totalPreferred), totalFlexible, axis);
}

// Places every child of the pool, hidden ones included, from the totals that CalcAlongAxis stored.
// The calculation for an axis must therefore have run before this.
void ScrollList_SetChildrenAlongAxis(ScrollList* self, int32_t axis, bool isVertical)
{
    ZolvaEngine::UI::LayoutGroup* group = &self->base;
    const float size = ZolvaEngine::UI::LayoutGroup_RectSize(group, axis);
    const bool along = isVertical == (axis == 1);
    ZolvaEngine::UI::RectTransformChildren* children = group->m_RectChildren;
    const int32_t count = kavrin::list_detail::GetCount(children);
    if (!along)
    {
        const float inner = size - (axis == 1 ? self->topOffset + ScrollListPadding(self, 1) : ScrollListPadding(self, 0));
        for (int32_t i = 0; i < count; ++i)
        {
            RectTransform* child = kavrin::list_detail::GetItem(children, i);
            const ScrollListSizes sizes = ScrollListChildSizes(self, child, axis);
            // A view with a flexible share fills the inner space, and another stops at its
            // preferred size. With 380 free, a preferred width of 300 gives 380 or 300; a view's
            // own minimum wins over a smaller space.
            const float space = ScrollListClamp(inner, sizes.min, sizes.flexible > 0 ? size : sizes.preferred);
            ScrollList_SetChildAlongAxis(self, child, axis, ZolvaEngine::UI::LayoutGroup_GetStartOffsetIn(group, axis, space, size), space);
        }
        return;
    }
    float pos = axis == 1 ? self->topOffset + float(ZolvaEngine::RectOffset_Top(group->m_Padding)) : float(ZolvaEngine::RectOffset_Left(group->m_Padding));
    const float totalMin = ZolvaEngine::UI::LayoutGroup_GetTotalMinSize(group, axis);
    const float totalPreferred = ZolvaEngine::UI::LayoutGroup_GetTotalPreferredSize(group, axis);
    const float totalFlexible = ZolvaEngine::UI::LayoutGroup_GetTotalFlexibleSize(group, axis);
    // Tells how far the views may grow from minimum to preferred. Totals of 300 and 500 in a size
    // of 400 give 0.5, so a view with 50 and 100 gets 75. Equal totals would divide by zero, hence
    // the test.
    const float lerp = totalMin != totalPreferred ? ZolvaEngine::Mathf_Clamp01((size - totalMin) / (totalPreferred - totalMin)) : 0.0f;
    // Space beyond the preferred total is split by flexible shares: 600 against 500 with 4 shares
    // gives 25 for each.
    const float extra = size > totalPreferred && totalFlexible > 0 ? (size - totalPreferred) / totalFlexible : 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        RectTransform* child = kavrin::list_detail::GetItem(children, i);
        const ScrollListSizes sizes = ScrollListChildSizes(self, child, axis);
        const float s = sizes.min + (sizes.preferred - sizes.min) * lerp + sizes.flexible * extra;
        ScrollList_SetChildAlongAxis(self, child, axis, pos, s);
        pos += s + self->spacing;
    }
}

void ScrollList_SetChildAlongAxis(ScrollList* self, RectTransform* child, int32_t axis, float pos, float size)
{
    if (!ScrollListAlive(child))
        return;
    if (axis == 1)
    {
        Vector2 pivot = ZolvaEngine::RectTransform_get_pivot(child);
        // With the pivot at the top, the anchored y is the view's top edge, which is what OnScroll
        // and ScrollToTop take it for. It is written only when it differs.
        if (pivot.y != 1.0f)
        {
            pivot.y = 1.0f;
            ZolvaEngine::RectTransform_set_pivot(child, pivot);
        }
    }
    // When both axes are laid out, either pass claims both; otherwise just the axis being placed
    // is claimed, and the other stays free for the scene or other code.
    const int32_t driven = ScrollListMode(self, 0) != kScrollListNotLaidOut && ScrollListMode(self, 1) != kScrollListNotLaidOut
                               ? kScrollListDrivenBothAxes
                               : axis == 1 ? kScrollListDrivenVertical : kScrollListDrivenHorizontal;
    ZolvaEngine::DrivenRectTransformTracker_Add(&self->base.m_Tracker, ScrollListObject(self), &child->base, driven);
    ZolvaEngine::RectTransform_SetInsetAndSizeFromParentEdge(child, axis == 1 ? 2 : 0, pos, size);
}

void ScrollList_CalculateLayoutInputHorizontal(ScrollList* self)
{
    // The children are collected whatever the width mode: the vertical passes place the same list.
    ZolvaEngine::UI::LayoutGroup_CalculateLayoutInputHorizontal(&self->base);
    if (ScrollListMode(self, 0) != kScrollListNotLaidOut)
        ScrollListCallCalcAlongAxis(self, 0, true);
}

// Uses the children gathered by the horizontal calculation, which must come first.
void ScrollList_CalculateLayoutInputVertical(ScrollList* self)
{
    if (ScrollListMode(self, 1) != kScrollListNotLaidOut)
        ScrollListCallCalcAlongAxis(self, 1, true);
}

void ScrollList_SetLayoutHorizontal(ScrollList* self)
{
    if (ScrollListMode(self, 0) != kScrollListNotLaidOut)
        ScrollListCallSetChildrenAlongAxis(self, 0, true);
}

// Finishes a jump as well. The shift is applied even when the height mode leaves the children
// alone, since the flag would otherwise keep OnScroll switched off.
void ScrollList_SetLayoutVertical(ScrollList* self)
{
    if (ScrollListMode(self, 1) != kScrollListNotLaidOut)
        ScrollListCallSetChildrenAlongAxis(self, 1, true);
    if (!self->shiftPending)
        return;
    RectTransform* own = ScrollListRect(self);
    Vector2 position = ZolvaEngine::RectTransform_get_anchoredPosition(own);
    // The children have just been placed with the new topOffset, so the content follows in the
    // same pass and the jump in their positions is not seen.
    position.y += self->shiftAmount;
    ZolvaEngine::RectTransform_set_anchoredPosition(own, position);
    // Cleared before the callback, so that a concrete list can start another jump from
    // OnShiftApplied without its flag being wiped.
    self->shiftPending = false;
    ScrollList_CallOnShiftApplied(self);
    // Stops the movement left over from before the jump, which would carry the list away from its
    // new place.
    if (ScrollListAlive(self->scrollRect))
        self->scrollRect->m_Velocity = Vector2{0, 0};
}
}

using namespace App;

// The names and parameter counts in these two tables are what ScrollListMethod searches for, so a
// renamed or extended method must be changed in its wrapper too. The abstract entries are the part
// a concrete list has to provide.
KAVRIN_BEGIN_DEFINITION(App_IScrollListItem, kAppScriptAssembly, "public interface App.IScrollListItem")
    KAVRIN_ABSTRACT("public abstract bool get_ItemKind()")
    KAVRIN_ABSTRACT("public abstract void Hide()")
    KAVRIN_ABSTRACT("public abstract void Show()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_ScrollList, ScrollList, kAppScriptAssembly, "public abstract class App.ScrollList : ZolvaEngine.UI.LayoutGroup")
    KAVRIN_FIELD(spacing, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(childWidthMode, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(childHeightMode, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(leadingCount, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(topOffset, "protected")
    KAVRIN_FIELD(firstIndex, "protected")
    KAVRIN_FIELD(shiftPending, "protected")
    KAVRIN_FIELD(shiftAmount, "protected")
    KAVRIN_FIELD(scrollRect, "protected")
    KAVRIN_METHOD(ScrollList_ctor, "protected .ctor()")
    KAVRIN_METHOD(ScrollList_get_childWidthMode, "public virtual get_childWidthMode()")
    KAVRIN_METHOD(ScrollList_set_childWidthMode, "public virtual set_childWidthMode(value)")
    KAVRIN_METHOD(ScrollList_get_childHeightMode, "public virtual get_childHeightMode()")
    KAVRIN_METHOD(ScrollList_set_childHeightMode, "public virtual set_childHeightMode(value)")
    KAVRIN_ABSTRACT("public abstract int get_ItemCount()")
    KAVRIN_METHOD(ScrollList_ScrollDown, "protected virtual ScrollDown(ref offset, view)")
    KAVRIN_METHOD(ScrollList_ScrollUp, "protected virtual ScrollUp(ref offset, view)")
    KAVRIN_METHOD(ScrollList_MoveFirstToEnd, "protected virtual MoveFirstToEnd(view)")
    KAVRIN_METHOD(ScrollList_MoveLastToStart, "protected virtual MoveLastToStart(view)")
    // Declared for the concrete lists; the base never calls it.
    KAVRIN_ABSTRACT("protected abstract void OnShiftStarting()")
    KAVRIN_ABSTRACT("protected abstract void OnShiftApplied()")
    KAVRIN_ABSTRACT("protected abstract void GetItemComponent(int childIndex, ZolvaEngine.RectTransform view, out App.IScrollListItem component)")
    // Declared for the concrete lists; the base never calls it.
    KAVRIN_ABSTRACT("public abstract void OnContentChanged()")
    KAVRIN_METHOD(ScrollList_Reload, "protected virtual Reload(component, allViews)")
    KAVRIN_METHOD(ScrollList_GetLeadingHeight, "protected virtual GetLeadingHeight()")
    KAVRIN_ABSTRACT("protected abstract void BindItem(App.IScrollListItem component, int dataIndex, bool duringShift)")
    KAVRIN_ABSTRACT("protected abstract ZolvaEngine.RectTransform CreateView(bool kind, ZolvaEngine.RectTransform oldView)")
    KAVRIN_ABSTRACT("protected abstract bool GetItemKind(int dataIndex)")
    KAVRIN_METHOD(ScrollList_CalcAlongAxis, "protected virtual CalcAlongAxis(axis, isVertical)")
    KAVRIN_METHOD(ScrollList_GetActiveViewCount, "protected virtual GetActiveViewCount()")
    KAVRIN_METHOD(ScrollList_SetChildrenAlongAxis, "protected virtual SetChildrenAlongAxis(axis, isVertical)")
    KAVRIN_METHOD(ScrollList_get_spacing, "public get_spacing()")
    KAVRIN_METHOD(ScrollList_set_spacing, "public set_spacing(value)")
    KAVRIN_METHOD(ScrollList_get_leadingCount, "public get_leadingCount()")
    KAVRIN_METHOD(ScrollList_set_leadingCount, "public set_leadingCount(value)")
    KAVRIN_METHOD(ScrollList_Awake, "protected override Awake()")
    KAVRIN_METHOD(ScrollList_OnScroll, "protected OnScroll(position)")
    KAVRIN_METHOD(ScrollList_ScrollToTop, "public ScrollToTop()")
    KAVRIN_METHOD(ScrollList_ScrollToIndex, "public ScrollToIndex(index, reset)")
    KAVRIN_METHOD(ScrollList_RebuildKeepingPosition, "public RebuildKeepingPosition()")
    KAVRIN_METHOD(ScrollList_Rebuild, "public Rebuild(allViews)")
    KAVRIN_METHOD(ScrollList_RebindAll, "public RebindAll()")
    KAVRIN_METHOD(ScrollList_GetComponentOf, "protected static GetComponentOf(view, out component)")
    KAVRIN_METHOD(ScrollList_InsertAt, "protected InsertAt(siblingIndex, absoluteIndex, ref view, ref component)")
    KAVRIN_METHOD(ScrollList_BindIfInRange, "protected BindIfInRange(component, absoluteIndex, duringShift)")
    KAVRIN_METHOD(ScrollList_PrepareView, "protected PrepareView(absoluteIndex, ref view, ref component)")
    KAVRIN_METHOD(ScrollList_SetChildAlongAxis, "protected SetChildAlongAxis(child, axis, pos, size)")
    KAVRIN_METHOD(ScrollList_CalculateLayoutInputHorizontal, "public override CalculateLayoutInputHorizontal()")
    KAVRIN_METHOD(ScrollList_CalculateLayoutInputVertical, "public override CalculateLayoutInputVertical()")
    KAVRIN_METHOD(ScrollList_SetLayoutHorizontal, "public override SetLayoutHorizontal()")
    KAVRIN_METHOD(ScrollList_SetLayoutVertical, "public override SetLayoutVertical()")
KAVRIN_END_CLASS()
