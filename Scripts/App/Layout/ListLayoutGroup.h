#pragma once

// The app's linear layout groups.
//
// App.ListLayoutGroup (abstract): a line of children whose sizing is chosen per axis by a child
// mode (0 the axis is not laid out, 1 sizes controlled, 2 controlled and forced to expand) and
// whose spacing goes through two overridable hooks. App.VerticalListGroup is its column;
// App.SpacedVerticalListGroup lets listed children have their own spacing after them.
//
// Rows on the library's horizontal group: App.SortedHorizontalGroup places its children in the
// order of a per-child key (App.LayoutOrderKey), App.ReversedHorizontalGroup from the last child
// to the first (both start at the right or bottom padding); App.BreakpointHorizontalGroup switches
// sets of objects on or off, one frame later, when its width crosses configured widths.
//
// App.UniformRowGroup: a column whose rows share one height that scales with the group's width,
// and that sizes itself to its rows.

#include "Scripts/UI/Layout.h"

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinList.h"

namespace App
{
inline constexpr int32_t kListChildModeNone = 0;
inline constexpr int32_t kListChildModeControl = 1;
inline constexpr int32_t kListChildModeExpand = 2;
// Driven properties of a placed child: anchored position, anchor min, anchor max and size on the axis.
inline constexpr int32_t kListDrivenVertical = 4 | 512 | 2048 | 8192;      // 10756
inline constexpr int32_t kListDrivenHorizontal = 2 | 256 | 1024 | 4096;    // 5378

struct ListLayoutGroup
{
    ZolvaEngine::UI::LayoutGroup base;
    float spacing;
};

// The virtual members, through the vtable.
int32_t ListLayoutGroup_ChildMode(ListLayoutGroup* self, int32_t axis);
float ListLayoutGroup_Spacing(ListLayoutGroup* self);
void ListLayoutGroup_CalcAlongAxis(ListLayoutGroup* self, int32_t axis, bool vertical);
void ListLayoutGroup_SetChildrenAlongAxis(ListLayoutGroup* self, int32_t axis, bool vertical);
void ListLayoutGroup_SetChildAlongAxis(ListLayoutGroup* self, ZolvaEngine::RectTransform* child, int32_t axis, float position, float size);
void ListLayoutGroup_ctor(ListLayoutGroup* self);

struct VerticalListGroup
{
    ListLayoutGroup base;
    int32_t childWidthMode;
    bool expandChildHeight;
};

void VerticalListGroup_ctor(VerticalListGroup* self);

struct SpacedVerticalListGroupEntry
{
    kavrin::Object header;
    ZolvaEngine::RectTransform* target;
    float spacing;
};

struct SpacedVerticalListGroup
{
    VerticalListGroup base;
    kavrin::List<SpacedVerticalListGroupEntry*>* childSpacings;
    int32_t spacingCursor;
};

// The component whose order value sorts a child of a SortedHorizontalGroup (0 for a child without one).
struct LayoutOrderKey
{
    ZolvaEngine::MonoBehaviour base;
    int32_t order;
};

struct SortedHorizontalGroup
{
    ZolvaEngine::UI::HorizontalLayoutGroup base;
};

struct ReversedHorizontalGroup
{
    ZolvaEngine::UI::HorizontalLayoutGroup base;
};

struct Breakpoint
{
    kavrin::Object header;
    float width;
    kavrin::List<ZolvaEngine::GameObject*>* objects;
    kavrin::corlib::Nullable<bool> pendingState;
};

struct BreakpointHorizontalGroup
{
    ZolvaEngine::UI::HorizontalLayoutGroup base;
    kavrin::List<Breakpoint*>* breakpoints;
    float lastWidth;
    bool breakpointPending;
};

void BreakpointHorizontalGroup_ctor(BreakpointHorizontalGroup* self);
void BreakpointHorizontalGroup_OnRectTransformDimensionsChange(BreakpointHorizontalGroup* self);
void BreakpointHorizontalGroup_Update(BreakpointHorizontalGroup* self);

struct UniformRowGroup
{
    ZolvaEngine::UI::VerticalLayoutGroup base;
    bool uniformEnabled;
    float baseRowHeight;
    float referenceWidth;
    float rowScale;
    float rowHeight;
};

void UniformRowGroup_ctor(UniformRowGroup* self);
}

KAVRIN_DECLARE_CLASS(App_ListLayoutGroup);
KAVRIN_DECLARE_CLASS(App_VerticalListGroup);
KAVRIN_DECLARE_CLASS(App_SpacedVerticalListGroup);
KAVRIN_DECLARE_CLASS(App_SpacedVerticalListGroup_Entry);
KAVRIN_DECLARE_CLASS(List_AppChildSpacing);
KAVRIN_DECLARE_CLASS(App_LayoutOrderKey);
KAVRIN_DECLARE_CLASS(App_SortedHorizontalGroup);
KAVRIN_DECLARE_CLASS(App_ReversedHorizontalGroup);
KAVRIN_DECLARE_CLASS(App_Breakpoint);
KAVRIN_DECLARE_CLASS(List_AppBreakpoint);
KAVRIN_DECLARE_CLASS(App_BreakpointHorizontalGroup);
KAVRIN_DECLARE_CLASS(App_UniformRowGroup);
