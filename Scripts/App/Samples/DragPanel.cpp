// Sample.DragPanel: the main scene's draggable panel, a TouchOwner that takes its pointer events
// itself and keeps the margins set on it from the canvas's edges.

#include "Scripts/App/Input/TouchOwner.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace Sample
{
// Adds four stored margins to a TouchOwner and leaves the response to touches to it. Pointer down,
// drag and up each go straight to the matching TouchOwner function, with no state kept here
// between them. The margins travel the other way: the getters are registered as protected
// overrides, so a virtual read of a margin on this panel yields the field's present value.
inline constexpr const char kDragPanelAssembly[] = "App.dll";

struct DragPanel
{
    App::TouchOwner base;
    // The margins are public and returned unchanged, with no clamping, so a negative value passes
    // through and a change shows at the next read.
    float leftMargin;
    float rightMargin;
    float topMargin;
    float bottomMargin;
};

namespace
{
using ZolvaEngine::EventSystems::PointerEventData;

float DragPanel_get_LeftMargin(DragPanel* self) { return self->leftMargin; }
float DragPanel_get_RightMargin(DragPanel* self) { return self->rightMargin; }
float DragPanel_get_TopMargin(DragPanel* self) { return self->topMargin; }
float DragPanel_get_BottomMargin(DragPanel* self) { return self->bottomMargin; }
// Both arguments are narrowed to their embedded bases, so TouchOwner works on this same panel and
// event, not on copies.
void DragPanel_OnPointerDown(DragPanel* self, PointerEventData* e) { App::TouchOwner_OnPointerDownEvent(&self->base, &e->base); }
void DragPanel_OnDrag(DragPanel* self, PointerEventData* e) { App::TouchOwner_OnDragEvent(&self->base, &e->base); }
void DragPanel_OnPointerUp(DragPanel* self, PointerEventData* e) { App::TouchOwner_OnPointerUpEvent(&self->base, &e->base); }
}
}

using namespace Sample;

// The three handler interfaces named here pair with the three pointer methods registered below;
// add or remove them together.
KAVRIN_BEGIN_CLASS(Sample_DragPanel, DragPanel, kDragPanelAssembly,
                   "public class Sample.DragPanel : App.TouchOwner, ZolvaEngine.EventSystems.IPointerDownHandler, "
                   "ZolvaEngine.EventSystems.IDragHandler, ZolvaEngine.EventSystems.IPointerUpHandler")
    KAVRIN_FIELD(leftMargin, "public")
    KAVRIN_FIELD(rightMargin, "public")
    KAVRIN_FIELD(topMargin, "public")
    KAVRIN_FIELD(bottomMargin, "public")
    KAVRIN_METHOD(DragPanel_get_LeftMargin, "protected override get_LeftMargin()")
    KAVRIN_METHOD(DragPanel_get_RightMargin, "protected override get_RightMargin()")
    KAVRIN_METHOD(DragPanel_get_TopMargin, "protected override get_TopMargin()")
    KAVRIN_METHOD(DragPanel_get_BottomMargin, "protected override get_BottomMargin()")
    KAVRIN_METHOD(DragPanel_OnPointerDown, "public virtual OnPointerDown(eventData)")
    KAVRIN_METHOD(DragPanel_OnDrag, "public virtual OnDrag(eventData)")
    KAVRIN_METHOD(DragPanel_OnPointerUp, "public virtual OnPointerUp(eventData)")
KAVRIN_END_CLASS()
