// App.BreakpointHorizontalGroup: a row that switches sets of objects on or off when its inner
// width grows past or falls to a breakpoint's width; the switch lands in the next frame's update,
// outside the layout pass that noticed it.

#include "Scripts/App/Layout/ListLayoutGroup.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Layout/AppLayoutSupport.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <limits>

namespace App
{
namespace
{
using namespace ZolvaEngine;
using namespace ZolvaEngine::UI;

// Turns width changes of a row into activation changes of object lists. The dimension callback
// compares the old and new inner width with each breakpoint and only notes a pending state; Update
// later applies it, so objects are not switched inside the callback. breakpointPending tells
// Update whether there is anything to do, and lastWidth carries the previous width from one
// callback to the next.
void Breakpoint_ctor(Breakpoint* self) { self->pendingState = {false, false}; }
}

void BreakpointHorizontalGroup_ctor(BreakpointHorizontalGroup* self)
{
    // The first measurement therefore counts as shrinking from infinity: breakpoints at or above
    // the measured width get a pending "off", while the objects of narrower ones stay as they are.
    self->lastWidth = std::numeric_limits<float>::infinity();
    AppLayoutCallBase(ZolvaEngine_UI_HorizontalLayoutGroup, ".ctor", &self->base);
}

void BreakpointHorizontalGroup_OnRectTransformDimensionsChange(BreakpointHorizontalGroup* self)
{
    LayoutGroup* group = &self->base.base.base;
    const float width = LayoutGroup_RectSize(group, 0) - AppLayoutPadding(group, 0);
    kavrin::List<Breakpoint*>* breakpoints = self->breakpoints;
    const int32_t count = breakpoints != nullptr ? kavrin::list_detail::GetCount(breakpoints) : 0;
    for (int32_t i = 0; i < count; ++i)
    {
        Breakpoint* breakpoint = kavrin::list_detail::GetItem(breakpoints, i);
        if (breakpoint == nullptr)
            continue;
        // Growing from 300 to 500 passes a breakpoint at 400, since 500 > 400 and 400 >= 300, so
        // its objects go on. Falling from 500 to exactly 400 takes the other branch, as a width
        // equal to the breakpoint counts as narrow. An unchanged width matches neither branch.
        if (width > breakpoint->width && breakpoint->width >= self->lastWidth)
        {
            breakpoint->pendingState = {true, true};
            self->breakpointPending = true;
        }
        else if (width <= breakpoint->width && breakpoint->width < self->lastWidth)
        {
            // A second crossing before the next Update overwrites the first, so only the latest
            // state is applied.
            breakpoint->pendingState = {true, false};
            self->breakpointPending = true;
        }
    }
    // Stored after the loop, because all breakpoints must be compared with the same previous
    // width.
    self->lastWidth = width;
    AppLayoutCallBase(ZolvaEngine_UI_HorizontalLayoutGroup, "OnRectTransformDimensionsChange", &self->base);
}

void BreakpointHorizontalGroup_Update(BreakpointHorizontalGroup* self)
{
    if (!self->breakpointPending)
        return;
    kavrin::List<Breakpoint*>* breakpoints = self->breakpoints;
    const int32_t count = breakpoints != nullptr ? kavrin::list_detail::GetCount(breakpoints) : 0;
    for (int32_t i = 0; i < count; ++i)
    {
        Breakpoint* breakpoint = kavrin::list_detail::GetItem(breakpoints, i);
        // Breakpoints that were not crossed have no value here, and their objects are left alone.
        if (breakpoint == nullptr || !breakpoint->pendingState.hasValue)
            continue;
        const bool state = breakpoint->pendingState.value;
        kavrin::List<GameObject*>* objects = breakpoint->objects;
        const int32_t objectCount = objects != nullptr ? kavrin::list_detail::GetCount(objects) : 0;
        for (int32_t j = 0; j < objectCount; ++j)
        {
            GameObject* object = kavrin::list_detail::GetItem(objects, j);
            // Destroyed or unset entries are skipped. An object listed under several pending
            // breakpoints ends up with the state of the last one in the list.
            if (LayoutIsAlive(object))
                GameObject_SetActive(object, state);
        }
        // Dropping the value keeps this state from being applied again when another breakpoint is
        // crossed later.
        breakpoint->pendingState = {false, false};
    }
    self->breakpointPending = false;
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_Breakpoint, Breakpoint, kAppScriptAssembly, "[System.Serializable] public class App.Breakpoint")
    KAVRIN_FIELD(width, "public")
    KAVRIN_FIELD(objects, "public")
    KAVRIN_FIELD(pendingState, "[System.NonSerialized] public")
    KAVRIN_METHOD(Breakpoint_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_LIST_INSTANCE(List_AppBreakpoint, App::Breakpoint*, "App.Breakpoint", kAppScriptAssembly)

KAVRIN_BEGIN_CLASS(App_BreakpointHorizontalGroup, BreakpointHorizontalGroup, kAppScriptAssembly,
                   "public class App.BreakpointHorizontalGroup : ZolvaEngine.UI.HorizontalLayoutGroup")
    KAVRIN_FIELD(breakpoints, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(lastWidth, "private")
    KAVRIN_FIELD(breakpointPending, "private")
    KAVRIN_METHOD(BreakpointHorizontalGroup_ctor, "public .ctor()")
    KAVRIN_METHOD(BreakpointHorizontalGroup_OnRectTransformDimensionsChange, "protected override OnRectTransformDimensionsChange()")
    KAVRIN_METHOD(BreakpointHorizontalGroup_Update, "protected Update()")
KAVRIN_END_CLASS()
