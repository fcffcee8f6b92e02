// App.DrawingGate: the drawing mode's frame step and its blocked areas.

#include "Scripts/App/Screens/DrawingGate.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Screens/SideMenu.h"
#include "Scripts/App/Input/InputSources.h"
#include "Scripts/App/Base/ScreenMetrics.h"
#include "Scripts/Engine/CoreModule/Object.h"

#include "Platform/Kavrin/KavrinRegister.h"

// Decides once per frame whether the finger pen may draw, and keeps a table of screen rectangles
// in which it may not. Other objects register a rectangle under themselves as key and move or
// remove it later. While the gate is on, Update tests the pointer against the table, the lock flag
// and the side menu's panels, and hands the verdict to the pen. When the pen reports drawing, the
// gate notes it and takes the drawing overlay as its child.
KAVRIN_DICTIONARY_INSTANCE(Dictionary_AppObject_DrawingRect, kavrin::Object*, ZolvaEngine::Rect, "object", "ZolvaEngine.Rect", App::kAppScriptAssembly)

namespace App
{
namespace
{
bool DrawingGateAlive(void* object) { return ZolvaEngine::Object_op_Implicit(static_cast<ZolvaEngine::Object*>(object)); }

// Makes the table on first use, so callers need no null check and do not depend on the constructor
// having run.
DrawingAreaTable* DrawingGateAreas(DrawingGate* self)
{
    if (self->blockedAreas == nullptr)
        self->blockedAreas = reinterpret_cast<DrawingAreaTable*>(kavrin_object_new(Dictionary_AppObject_DrawingRect));
    return self->blockedAreas;
}

FingerPen* DrawingGatePen(DrawingGate* self)
{
    if (self->pen == nullptr)
        self->pen = FingerPen_New();
    return self->pen;
}
}

void DrawingGate_ctor(DrawingGate* self)
{
    DrawingGateAreas(self);
    DrawingGatePen(self);
}

bool DrawingGate_get_IsOn(DrawingGate* self) { return self->on; }

// Changes the flag alone; SetOn is the variant that also resets the pen.
void DrawingGate_set_IsOn(DrawingGate* self, bool on) { self->on = on; }

void DrawingGate_SetOn(DrawingGate* self, bool on)
{
    self->on = on;
    // Resetting on switch-off matters because Update returns early while off and would no longer
    // reach the pen.
    if (!on)
        FingerPen_Reset(DrawingGatePen(self));
}

void DrawingGate_AddArea(DrawingGate* self, kavrin::Object* owner, float x, float y, float width, float height)
{
    if (owner == nullptr)
        kavrin_raise_argument_null("owner");
    DrawingAreaTable* areas = DrawingGateAreas(self);
    // A second call for the same owner keeps the first rectangle; UpdateArea is the way to change
    // it.
    if (!kavrin::dictionary_detail::ContainsKey(areas, owner))
        kavrin::dictionary_detail::Add(areas, owner, ZolvaEngine::Rect{x, y, width, height});
}

// A null or unknown owner is ignored, unlike in AddArea, where null raises an exception.
void DrawingGate_RemoveArea(DrawingGate* self, kavrin::Object* owner)
{
    if (owner != nullptr)
        kavrin::dictionary_detail::Remove(DrawingGateAreas(self), owner);
}

void DrawingGate_UpdateArea(DrawingGate* self, kavrin::Object* owner, float x, float y, float width, float height)
{
    DrawingAreaTable* areas = DrawingGateAreas(self);
    // Only changes existing entries, so an owner that was removed is not brought back by a late
    // update.
    if (owner != nullptr && kavrin::dictionary_detail::ContainsKey(areas, owner))
        kavrin::dictionary_detail::SetItem(areas, owner, ZolvaEngine::Rect{x, y, width, height});
}

bool DrawingGate_IsPointerOutsideAreas(DrawingGate* self)
{
    const ZolvaEngine::Vector3 p = GestureInput_Device().MousePosition();
    // Areas count y from the top, the pointer from the bottom. On a screen 1000 high, pointer y
    // 900 becomes 100.
    const float flippedY = static_cast<float>(ScreenMetrics_Height()) - p.y;
    DrawingAreaTable* areas = DrawingGateAreas(self);
    int32_t index = 0;
    // NextEntry moves index forward and returns the slot of the next entry; a negative result ends
    // the loop.
    for (int32_t i; (i = kavrin::dictionary_detail::NextEntry(areas, areas->_version, index)) >= 0;)
    {
        const ZolvaEngine::Rect& r = (*areas->_values)[static_cast<size_t>(i)];
        // The comparisons are strict, so a point exactly on an edge is outside. An area at 0, 0
        // sized 200 by 150 blocks the point 50, 100 but not 200, 100.
        if (r.m_XMin < p.x && p.x < r.m_XMin + r.m_Width && r.m_YMin < flippedY && flippedY < r.m_YMin + r.m_Height)
            return false;
    }
    return true;
}

bool DrawingGate_AnyPanelBusy() { return SideMenu_IsAnyPanelBusyNow(); }

void DrawingGate_Update(DrawingGate* self)
{
    if (!self->on)
        return;
    bool allow = false;
    // The panels are asked only if the pointer is outside all areas and the gate is not locked.
    if (DrawingGate_IsPointerOutsideAreas(self) && !self->locked)
        allow = !DrawingGate_AnyPanelBusy();
    // The pen is updated even when drawing is not allowed, so it learns of the refusal in that
    // same frame.
    if (!FingerPen_Update(DrawingGatePen(self), allow))
        return;
    self->drawn = true;
    ZolvaEngine::Transform* own = ZolvaEngine::Component_get_transform(reinterpret_cast<ZolvaEngine::Component*>(self));
    // Any child means there is nothing left to attach, which also avoids the search by name on
    // later frames.
    if (!DrawingGateAlive(own) || ZolvaEngine::Transform_get_childCount(own) != 0)
        return;
    ZolvaEngine::GameObject* overlay = ZolvaEngine::GameObject_Find(kavrin_string_new(kDrawingOverlayObjectName));
    // If the overlay is not found, the search is repeated on the next update in which the pen
    // reports drawing.
    if (DrawingGateAlive(overlay))
        ZolvaEngine::Transform_set_parent(ZolvaEngine::GameObject_get_transform(overlay), own);
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_DrawingGate, DrawingGate, kAppScriptAssembly, "public class App.DrawingGate : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(on, "private")
    KAVRIN_FIELD(blockedAreas, "private System.Collections.Generic.Dictionary`2<object, ZolvaEngine.Rect>")
    KAVRIN_FIELD(locked, "private")
    KAVRIN_FIELD(drawn, "private")
    KAVRIN_FIELD(pen, "private")
    KAVRIN_METHOD(DrawingGate_ctor, "public .ctor()")
    KAVRIN_METHOD(DrawingGate_get_IsOn, "public get_IsOn()")
    KAVRIN_METHOD(DrawingGate_set_IsOn, "public set_IsOn(value)")
    KAVRIN_METHOD(DrawingGate_SetOn, "public SetOn(on)")
    KAVRIN_METHOD(DrawingGate_AddArea, "public AddArea(owner, x, y, width, height)")
    KAVRIN_METHOD(DrawingGate_RemoveArea, "public RemoveArea(owner)")
    KAVRIN_METHOD(DrawingGate_UpdateArea, "public UpdateArea(owner, x, y, width, height)")
    KAVRIN_METHOD(DrawingGate_IsPointerOutsideAreas, "public IsPointerOutsideAreas()")
    KAVRIN_METHOD(DrawingGate_Update, "private Update()")
KAVRIN_END_CLASS()
