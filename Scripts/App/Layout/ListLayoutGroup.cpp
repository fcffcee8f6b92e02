// App.ListLayoutGroup, App.VerticalListGroup and App.SpacedVerticalListGroup: a line of children
// sized per axis by a child mode, with the spacing applied through two virtual hooks.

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

// Measures and places a line of children in two steps per axis: CalcAlongAxis stores the group's
// total sizes, and SetChildrenAlongAxis reads them back to share out the real size, so measuring
// must come first. Child modes, spacing and both passes are called through virtual methods, which
// this function looks up by name on the base class. VerticalListGroup feeds the layout passes into
// them as a column. SpacedVerticalListGroup overrides the spacing hooks and walks a list of
// per-child spacings with a cursor that each pass sets back to zero.
kavrin::Method* ListLayoutVirtual(const char* name, int parameters)
{
    kavrin::Method* method = kavrin_class_get_method_from_name(App_ListLayoutGroup, name, parameters);
    // Raised here because the callers keep the result in a static and hand it to CallVirtual
    // without a check of their own.
    if (method == nullptr)
        kavrin_raise_missing_method(name);
    return method;
}

// Calls the hook that adds one child to the running totals. The totals are passed by address to
// match the ref parameters of the registered method, so an override changes the caller's variables
// directly.
void ListLayoutAddSpacingToTotals(ListLayoutGroup* self, RectTransform* child, float& totalMin, float& totalPreferred, float min, float preferred)
{
    static kavrin::Method* method = ListLayoutVirtual("AddSpacingToTotals", 5);
    kavrin::CallVirtual<void>(method, self, child, &totalMin, &totalPreferred, min, preferred);
}

// Calls the hook that moves the position past a child. Here too the address is passed, and the new
// position comes back through it.
void ListLayoutAddSpacingToPosition(ListLayoutGroup* self, RectTransform* child, float& position, float size)
{
    static kavrin::Method* method = ListLayoutVirtual("AddSpacingToPosition", 3);
    kavrin::CallVirtual<void>(method, self, child, &position, size);
}

// The two passes through the vtable, so that a subclass's own pass runs.
void ListLayoutCalcAlongAxisVirtual(ListLayoutGroup* self, int32_t axis, bool vertical)
{
    static kavrin::Method* method = ListLayoutVirtual("CalcAlongAxis", 2);
    kavrin::CallVirtual<void>(method, self, axis, vertical);
}
void ListLayoutSetChildrenAlongAxisVirtual(ListLayoutGroup* self, int32_t axis, bool vertical)
{
    static kavrin::Method* method = ListLayoutVirtual("SetChildrenAlongAxis", 2);
    kavrin::CallVirtual<void>(method, self, axis, vertical);
}

float ListLayoutGroup_get_spacing(ListLayoutGroup* self) { return self->spacing; }
void ListLayoutGroup_set_spacing(ListLayoutGroup* self, float value) { LayoutGroup_SetProperty(&self->base, self->spacing, value); }

// Default hook: each child brings its size plus one spacing, the last child included.
// CalcAlongAxis takes the surplus spacing off afterwards. With spacing 10 and minimum sizes 30 and
// 50, the hook adds 40 and 60, and the total falls from 100 to 90.
void ListLayoutGroup_AddSpacingToTotals(ListLayoutGroup* self, RectTransform*, float& totalMin, float& totalPreferred, float min, float preferred)
{
    const float spacing = ListLayoutGroup_Spacing(self);
    totalMin += min + spacing;
    totalPreferred += preferred + spacing;
}

void ListLayoutGroup_AddSpacingToPosition(ListLayoutGroup* self, RectTransform*, float& position, float size)
{
    // Spacing is read through the virtual getter, so a subclass that overrides get_spacing affects
    // measuring and placing alike.
    position += size + ListLayoutGroup_Spacing(self);
}

AppLayoutChildSizes ListLayoutSizesOf(ListLayoutGroup* self, RectTransform* child, int32_t axis)
{
    // Only the Expand mode is told apart here; None and Control both reach AppLayoutSizesOf as
    // false.
    return AppLayoutSizesOf(child, axis, ListLayoutGroup_ChildMode(self, axis) == kListChildModeExpand);
}

// ---- the column ----

int32_t VerticalListGroup_get_childWidthMode(VerticalListGroup* self) { return self->childWidthMode; }
void VerticalListGroup_set_childWidthMode(VerticalListGroup* self, int32_t value) { LayoutGroup_SetProperty(&self->base.base, self->childWidthMode, value); }
// The height mode is derived from expandChildHeight, so for this class it is either Expand or
// Control and not None. That is why the vertical passes below have no mode check.
int32_t VerticalListGroup_get_childHeightMode(VerticalListGroup* self) { return self->expandChildHeight ? kListChildModeExpand : kListChildModeControl; }
// The base class declares this setter abstract, so it has to exist, but there is no height mode
// field to store into. A call has no effect; expandChildHeight is what changes the mode.
void VerticalListGroup_set_childHeightMode(VerticalListGroup*, int32_t) {}
bool VerticalListGroup_get_expandChildHeight(VerticalListGroup* self) { return self->expandChildHeight; }
void VerticalListGroup_set_expandChildHeight(VerticalListGroup* self, bool value) { LayoutGroup_SetProperty(&self->base.base, self->expandChildHeight, value); }

void VerticalListGroup_CalculateLayoutInputHorizontal(VerticalListGroup* self)
{
    // The base step runs in every mode. Only the column's own width measuring depends on the mode.
    LayoutGroup_CalculateLayoutInputHorizontal(&self->base.base);
    if (ListLayoutGroup_ChildMode(&self->base, 0) != kListChildModeNone)
        ListLayoutCalcAlongAxisVirtual(&self->base, 0, true);
}
// Axis 1 with vertical set to true is the direction the column runs in, so heights and spacings
// are added up. The horizontal pass uses axis 0 and takes the widest child instead.
void VerticalListGroup_CalculateLayoutInputVertical(VerticalListGroup* self) { ListLayoutCalcAlongAxisVirtual(&self->base, 1, true); }
void VerticalListGroup_SetLayoutHorizontal(VerticalListGroup* self)
{
    // In mode None neither the x position nor the width of a child is written, because
    // SetChildAlongAxis sets both in one call.
    if (ListLayoutGroup_ChildMode(&self->base, 0) != kListChildModeNone)
        ListLayoutSetChildrenAlongAxisVirtual(&self->base, 0, true);
}
void VerticalListGroup_SetLayoutVertical(VerticalListGroup* self) { ListLayoutSetChildrenAlongAxisVirtual(&self->base, 1, true); }

// ---- per-child spacing ----

// The listed spacing of `child` when the entry at the cursor names it (the cursor then moves on),
// else the default spacing. Entries are matched in child order only: one the cursor has passed is
// never used.
float SpacedVerticalListSpacingAfter(SpacedVerticalListGroup* self, RectTransform* child)
{
    kavrin::List<SpacedVerticalListGroupEntry*>* entries = self->childSpacings;
    // A null list counts as empty, which gives every child the default spacing.
    const int32_t count = entries != nullptr ? kavrin::list_detail::GetCount(entries) : 0;
    if (self->spacingCursor < count)
    {
        SpacedVerticalListGroupEntry* entry = kavrin::list_detail::GetItem(entries, self->spacingCursor);
        // An entry that does not match stays at the cursor and waits for its child. With default
        // 10, children A, B, C and entries B 20, C 5, the results are 10, 20 and 5. With the
        // entries in the order C, B, child B gets 10, C gets 5, and the entry for B is not
        // reached.
        if (entry != nullptr && entry->target == child)
        {
            ++self->spacingCursor;
            return entry->spacing;
        }
    }
    return ListLayoutGroup_Spacing(&self->base.base);
}

void SpacedVerticalListGroup_CalcAlongAxis(SpacedVerticalListGroup* self, int32_t axis, bool vertical)
{
    // Every pass visits the children from the start, so the cursor has to start over as well. Left
    // where the previous pass ended, it would give default spacings to children whose entries were
    // already used.
    self->spacingCursor = 0;
    ListLayoutGroup_CalcAlongAxis(&self->base.base, axis, vertical);
}
void SpacedVerticalListGroup_SetChildrenAlongAxis(SpacedVerticalListGroup* self, int32_t axis, bool vertical)
{
    self->spacingCursor = 0;
    // This calls the base function directly. Going through the virtual helper would land in this
    // override again and recurse without end.
    ListLayoutGroup_SetChildrenAlongAxis(&self->base.base, axis, vertical);
}
void SpacedVerticalListGroup_AddSpacingToTotals(SpacedVerticalListGroup* self, RectTransform* child, float& totalMin, float& totalPreferred,
                                                float min, float preferred)
{
    // Fetched once and used for both totals, because the call can move the cursor; a second call
    // for the same child could return a different spacing.
    const float spacing = SpacedVerticalListSpacingAfter(self, child);
    totalMin += min + spacing;
    totalPreferred += preferred + spacing;
}
void SpacedVerticalListGroup_AddSpacingToPosition(SpacedVerticalListGroup* self, RectTransform* child, float& position, float size)
{
    // Matches entries in the same child order as the measuring pass, so each child gets the
    // spacing it was measured with.
    position += size + SpacedVerticalListSpacingAfter(self, child);
}
void SpacedVerticalListGroup_ctor(SpacedVerticalListGroup* self) { VerticalListGroup_ctor(&self->base); }
void SpacedVerticalListGroupEntry_ctor(SpacedVerticalListGroupEntry*) {}

// ---- memberless bases the app's prefabs name ----

struct ListLayoutElement
{
    // The wrapper adds no data, so its layout is that of LayoutElement and the constructor can
    // pass &self->base on.
    LayoutElement base;
};
struct ListLayoutGroupBase
{
    ListLayoutGroup base;
};
void ListLayoutElement_ctor(ListLayoutElement* self)
{
    AppLayoutCallBase(ZolvaEngine_UI_LayoutElement, ".ctor", &self->base);
}
// Adds nothing of its own; the ListLayoutGroup constructor does all the work.
void ListLayoutGroupBase_ctor(ListLayoutGroupBase* self) { ListLayoutGroup_ctor(&self->base); }
}

void ListLayoutGroup_ctor(ListLayoutGroup* self) { LayoutGroup_ctor(&self->base); }

// Returns the width mode for axis 0 and the height mode for any other axis value. The getters are
// abstract in the base class, so the answer comes from the concrete subclass.
int32_t ListLayoutGroup_ChildMode(ListLayoutGroup* self, int32_t axis)
{
    static kavrin::Method* width = ListLayoutVirtual("get_childWidthMode", 0);
    static kavrin::Method* height = ListLayoutVirtual("get_childHeightMode", 0);
    return kavrin::CallVirtual<int32_t>(axis == 0 ? width : height, self);
}

// Reads the default spacing through the virtual getter instead of the field, so that an override
// of get_spacing is respected.
float ListLayoutGroup_Spacing(ListLayoutGroup* self)
{
    static kavrin::Method* method = ListLayoutVirtual("get_spacing", 0);
    return kavrin::CallVirtual<float>(method, self);
}

void ListLayoutGroup_CalcAlongAxis(ListLayoutGroup* self, int32_t axis, bool vertical)
{
    LayoutGroup* group = &self->base;
    // The totals start with the padding of this axis, so an empty group still reports its padding
    // as its size.
    const float start = AppLayoutPadding(group, axis);
    float totalMin = start, totalPreferred = start, totalFlexible = 0;
    // True when the measured axis is the one the line runs in: axis 1 for a column, axis 0 for a
    // row. The other two combinations are the cross axis.
    const bool along = vertical == (axis == 1);
    RectTransformChildren* children = group->m_RectChildren;
    const int32_t count = kavrin::list_detail::GetCount(children);
    for (int32_t i = 0; i < count; ++i)
    {
        RectTransform* child = kavrin::list_detail::GetItem(children, i);
        const AppLayoutChildSizes sizes = ListLayoutSizesOf(self, child, axis);
        if (along)
        {
            ListLayoutAddSpacingToTotals(self, child, totalMin, totalPreferred, sizes.min, sizes.preferred);
            totalFlexible += sizes.flexible;
        }
        else
        {
            // Across the line the children do not add up; the largest one decides. With padding 20
            // and preferred widths 100 and 140, the preferred total is 160.
            totalMin = Mathf_Max(sizes.min + start, totalMin);
            totalPreferred = Mathf_Max(sizes.preferred + start, totalPreferred);
            totalFlexible = Mathf_Max(sizes.flexible, totalFlexible);
        }
    }
    // Takes off one default spacing, since the hook ran once per child but n children have n - 1
    // gaps. The count check keeps an empty group from dropping below its padding.
    if (along && count > 0)
    {
        const float spacing = ListLayoutGroup_Spacing(self);
        totalMin -= spacing;
        totalPreferred -= spacing;
    }
    // The preferred total is raised to the minimum total if it is smaller, so the stored pair
    // stays in order.
    LayoutGroup_SetLayoutInputForAxis(group, totalMin, Mathf_Max(totalMin, totalPreferred), totalFlexible, axis);
}

void ListLayoutGroup_SetChildrenAlongAxis(ListLayoutGroup* self, int32_t axis, bool vertical)
{
    LayoutGroup* group = &self->base;
    const float size = LayoutGroup_RectSize(group, axis);
    const float padding = AppLayoutPadding(group, axis);
    const bool along = vertical == (axis == 1);
    RectTransformChildren* children = group->m_RectChildren;
    const int32_t count = kavrin::list_detail::GetCount(children);
    if (!along)
    {
        const float inner = size - padding;
        for (int32_t i = 0; i < count; ++i)
        {
            RectTransform* child = kavrin::list_detail::GetItem(children, i);
            const AppLayoutChildSizes sizes = ListLayoutSizesOf(self, child, axis);
            // Each child is sized on its own across the line. With size 200 and padding 20 the
            // inner space is 180: a child with minimum 50 and preferred 120 gets 120 when it is
            // not flexible, and 180 when it is.
            const float space = AppLayoutClamp(inner, sizes.min, sizes.flexible > 0 ? size : sizes.preferred);
            ListLayoutGroup_SetChildAlongAxis(self, child, axis, LayoutGroup_GetStartOffset(group, axis, space), space);
        }
        return;
    }
    float position = static_cast<float>(axis == 0 ? RectOffset_Left(group->m_Padding) : RectOffset_Top(group->m_Padding));
    const float totalMin = LayoutGroup_GetTotalMinSize(group, axis);
    const float totalPreferred = LayoutGroup_GetTotalPreferredSize(group, axis);
    const float totalFlexible = LayoutGroup_GetTotalFlexibleSize(group, axis);
    // With room to spare and no flexible child to take it, the whole block is moved by the group's
    // alignment. Padding is subtracted because the stored totals include it: a preferred total of
    // 150 with padding 20 is a block of 130.
    if (totalFlexible == 0 && size > totalPreferred)
        position = LayoutGroup_GetStartOffset(group, axis, totalPreferred - padding);
    // Says how far the group's size lies between its minimum and preferred totals. All children
    // share this value, so they grow from minimum to preferred together.
    const float t = AppLayoutMinMaxLerp(size, totalMin, totalPreferred);
    const float extra = AppLayoutFlexibleMultiplier(size, totalPreferred, totalFlexible);
    for (int32_t i = 0; i < count; ++i)
    {
        RectTransform* child = kavrin::list_detail::GetItem(children, i);
        const AppLayoutChildSizes sizes = ListLayoutSizesOf(self, child, axis);
        // With t at 1 and extra at 15, a child with minimum 40, preferred 80 and flexible 2 gets
        // 80 + 2 * 15 = 110.
        const float childSize = AppLayoutLerp(sizes.min, sizes.preferred, t) + sizes.flexible * extra;
        ListLayoutGroup_SetChildAlongAxis(self, child, axis, position, childSize);
        // Advances by the size the child was really given, not by its preferred size, so the next
        // child starts right after it plus the spacing.
        ListLayoutAddSpacingToPosition(self, child, position, childSize);
    }
}

void ListLayoutGroup_SetChildAlongAxis(ListLayoutGroup* self, RectTransform* child, int32_t axis, float position, float size)
{
    // A destroyed child is skipped without an error, but the caller still advances its position,
    // so the gap for it remains.
    if (!LayoutIsAlive(child))
        return;
    DrivenRectTransformTracker_Add(&self->base.m_Tracker, &self->base.base.base.base.base.base, &child->base,
                                   axis == 0 ? kListDrivenHorizontal : kListDrivenVertical);
    // Edge 0 is the left side and edge 2 the top, so a growing position moves children right in a
    // row and down in a column.
    RectTransform_SetInsetAndSizeFromParentEdge(child, axis == 0 ? 0 : 2, position, size);
}

void VerticalListGroup_ctor(VerticalListGroup* self)
{
    // By default a column leaves the children's widths alone and expands their heights. The fields
    // are set before the base constructor runs.
    self->childWidthMode = kListChildModeNone;
    self->expandChildHeight = true;
    ListLayoutGroup_ctor(&self->base);
}
}

using namespace App;

// The method names and parameter counts here are what ListLayoutVirtual searches for. A change to
// one without the other makes the lookup raise at the first call, not at compile time.
KAVRIN_BEGIN_CLASS(App_ListLayoutGroup, ListLayoutGroup, kAppScriptAssembly, "public abstract class App.ListLayoutGroup : ZolvaEngine.UI.LayoutGroup")
    KAVRIN_FIELD(spacing, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_METHOD(ListLayoutGroup_ctor, "protected .ctor()")
    KAVRIN_ABSTRACT("public abstract int get_childWidthMode()")
    KAVRIN_ABSTRACT("public abstract void set_childWidthMode(int value)")
    KAVRIN_ABSTRACT("public abstract int get_childHeightMode()")
    KAVRIN_ABSTRACT("public abstract void set_childHeightMode(int value)")
    KAVRIN_METHOD(ListLayoutGroup_get_spacing, "public virtual get_spacing()")
    KAVRIN_METHOD(ListLayoutGroup_set_spacing, "public virtual set_spacing(value)")
    KAVRIN_METHOD(ListLayoutGroup_CalcAlongAxis, "protected virtual CalcAlongAxis(axis, vertical)")
    KAVRIN_METHOD(ListLayoutGroup_SetChildrenAlongAxis, "protected virtual SetChildrenAlongAxis(axis, vertical)")
    KAVRIN_METHOD(ListLayoutGroup_AddSpacingToTotals, "protected virtual AddSpacingToTotals(child, ref totalMin, ref totalPreferred, min, preferred)")
    KAVRIN_METHOD(ListLayoutGroup_AddSpacingToPosition, "protected virtual AddSpacingToPosition(child, ref position, size)")
    KAVRIN_METHOD(ListLayoutGroup_SetChildAlongAxis, "protected SetChildAlongAxis(child, axis, position, size)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_VerticalListGroup, VerticalListGroup, kAppScriptAssembly, "public class App.VerticalListGroup : App.ListLayoutGroup")
    KAVRIN_FIELD(childWidthMode, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(expandChildHeight, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_METHOD(VerticalListGroup_ctor, "public .ctor()")
    KAVRIN_METHOD(VerticalListGroup_get_childWidthMode, "public override get_childWidthMode()")
    KAVRIN_METHOD(VerticalListGroup_set_childWidthMode, "public override set_childWidthMode(value)")
    KAVRIN_METHOD(VerticalListGroup_get_childHeightMode, "public override get_childHeightMode()")
    KAVRIN_METHOD(VerticalListGroup_set_childHeightMode, "public override set_childHeightMode(value)")
    KAVRIN_METHOD(VerticalListGroup_get_expandChildHeight, "public get_expandChildHeight()")
    KAVRIN_METHOD(VerticalListGroup_set_expandChildHeight, "public set_expandChildHeight(value)")
    KAVRIN_METHOD(VerticalListGroup_CalculateLayoutInputHorizontal, "public override CalculateLayoutInputHorizontal()")
    KAVRIN_METHOD(VerticalListGroup_CalculateLayoutInputVertical, "public override CalculateLayoutInputVertical()")
    KAVRIN_METHOD(VerticalListGroup_SetLayoutHorizontal, "public override SetLayoutHorizontal()")
    KAVRIN_METHOD(VerticalListGroup_SetLayoutVertical, "public override SetLayoutVertical()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_SpacedVerticalListGroup_Entry, SpacedVerticalListGroupEntry, kAppScriptAssembly,
                   "[System.Serializable] public class App.SpacedVerticalListGroup/ChildSpacing")
    KAVRIN_FIELD(target, "public")
    KAVRIN_FIELD(spacing, "public")
    KAVRIN_METHOD(SpacedVerticalListGroupEntry_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_LIST_INSTANCE(List_AppChildSpacing, App::SpacedVerticalListGroupEntry*, "App.SpacedVerticalListGroup/ChildSpacing", kAppScriptAssembly)

KAVRIN_BEGIN_CLASS(App_SpacedVerticalListGroup, SpacedVerticalListGroup, kAppScriptAssembly,
                   "public class App.SpacedVerticalListGroup : App.VerticalListGroup")
    KAVRIN_FIELD(childSpacings, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(spacingCursor, "private")
    KAVRIN_METHOD(SpacedVerticalListGroup_ctor, "public .ctor()")
    KAVRIN_METHOD(SpacedVerticalListGroup_CalcAlongAxis, "protected override CalcAlongAxis(axis, vertical)")
    KAVRIN_METHOD(SpacedVerticalListGroup_SetChildrenAlongAxis, "protected override SetChildrenAlongAxis(axis, vertical)")
    KAVRIN_METHOD(SpacedVerticalListGroup_AddSpacingToTotals,
                  "protected override AddSpacingToTotals(child, ref totalMin, ref totalPreferred, min, preferred)")
    KAVRIN_METHOD(SpacedVerticalListGroup_AddSpacingToPosition, "protected override AddSpacingToPosition(child, ref position, size)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_ListLayoutElement, ListLayoutElement, kAppScriptAssembly, "public class App.ListLayoutElement : ZolvaEngine.UI.LayoutElement")
    KAVRIN_METHOD(ListLayoutElement_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_ListLayoutGroupBase, ListLayoutGroupBase, kAppScriptAssembly, "public abstract class App.ListLayoutGroupBase : App.ListLayoutGroup")
    KAVRIN_METHOD(ListLayoutGroupBase_ctor, "protected .ctor()")
KAVRIN_END_CLASS()
