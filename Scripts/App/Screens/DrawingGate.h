#pragma once

// App.DrawingGate: runs the side menu's drawing mode. While on, it hands each frame's pointer to its
// finger pen, letting a stroke begin only outside the blocked screen rectangles other components
// register, while not locked and while no floating panel of the side menu is busy. Switching it
// off erases every stroke. The first time the pen draws, the gate adopts the drawing overlay object.

#include "Platform/Kavrin/KavrinDictionary.h"
#include "Scripts/App/Viewer/FingerPen.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace App
{
using DrawingAreaTable = kavrin::Dictionary<kavrin::Object*, ZolvaEngine::Rect>;

struct DrawingGate
{
    ZolvaEngine::MonoBehaviour base;
    bool on;
    DrawingAreaTable* blockedAreas;
    bool locked;
    bool drawn;
    FingerPen* pen;
};

// The object the gate adopts as its child once the pen has drawn.
inline constexpr const char kDrawingOverlayObjectName[] = "DrawingOverlay";

void DrawingGate_ctor(DrawingGate* self);
// The IsOn property: the on flag; its setter only stores it (SetOn also erases).
bool DrawingGate_get_IsOn(DrawingGate* self);
void DrawingGate_set_IsOn(DrawingGate* self, bool on);
// Stores on; off erases the pen's strokes.
void DrawingGate_SetOn(DrawingGate* self, bool on);
// The first rectangle of an owner stays.
void DrawingGate_AddArea(DrawingGate* self, kavrin::Object* owner, float x, float y, float width, float height);
void DrawingGate_RemoveArea(DrawingGate* self, kavrin::Object* owner);
// Only an owner that has a rectangle gets a new one.
void DrawingGate_UpdateArea(DrawingGate* self, kavrin::Object* owner, float x, float y, float width, float height);
// Rectangles are in pixels from the top left; the pointer's y is flipped by the screen height. A
// point on an edge is outside.
bool DrawingGate_IsPointerOutsideAreas(DrawingGate* self);
void DrawingGate_Update(DrawingGate* self);
// The side menu's answer (App.SideMenu.IsAnyPanelBusy), false without a side menu.
bool DrawingGate_AnyPanelBusy();
}

KAVRIN_DECLARE_CLASS(App_DrawingGate);
