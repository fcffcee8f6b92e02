#pragma once

// ZolvaEngine.UI.GraphicRaycaster: the raycaster of a canvas's graphics. For one pointer it finds
// the pointer's position on the canvas's display, measures how far physics objects block the view
// (when asked to), collects the canvas's graphics under the pointer front-most first, drops those
// facing away or behind a blocking object, and appends one hit per accepted graphic. Its
// properties: `ignoreReversedGraphics`, `blockingObjects`, `canvas`, the priorities, `eventCamera`.

#include "Scripts/UI/EventSystem.h"
#include "Scripts/UI/Graphic.h"

namespace ZolvaEngine
{
namespace UI
{
enum class BlockingObjects : int32_t
{
    None = 0,
    TwoD = 1,
    ThreeD = 2,
    All = 3,
};

using GraphicList = kavrin::List<Graphic*>;

struct GraphicRaycaster
{
    EventSystems::BaseRaycaster base;
    bool m_IgnoreReversedGraphics;
    BlockingObjects m_BlockingObjects;
    LayerMask m_BlockingMask;
    Canvas* m_Canvas;
    GraphicList* m_RaycastResults;
};

struct GraphicRaycasterStatics
{
    GraphicList* s_SortedGraphics;
    kavrin::Comparison<Graphic*>* s_SortByDepth;   // stays null: the collection sorts natively by CompareDepth's rule
};

void GraphicRaycaster_ctor(GraphicRaycaster* self);
bool GraphicRaycaster_get_ignoreReversedGraphics(GraphicRaycaster* self);
void GraphicRaycaster_set_ignoreReversedGraphics(GraphicRaycaster* self, bool value);
BlockingObjects GraphicRaycaster_get_blockingObjects(GraphicRaycaster* self);
void GraphicRaycaster_set_blockingObjects(GraphicRaycaster* self, BlockingObjects value);
Canvas* GraphicRaycaster_get_canvas(GraphicRaycaster* self);
// Overrides of the raycaster base's slots.
int32_t GraphicRaycaster_get_sortOrderPriority(GraphicRaycaster* self);
int32_t GraphicRaycaster_get_renderOrderPriority(GraphicRaycaster* self);
Camera* GraphicRaycaster_get_eventCamera(GraphicRaycaster* self);
void GraphicRaycaster_Raycast(GraphicRaycaster* self, EventSystems::PointerEventData* eventData, EventSystems::RaycastResultList* resultAppendList);
// The hit collection step: graphics under the pointer, highest depth first, appended to results.
void GraphicRaycaster_CollectGraphics(Camera* eventCamera, Vector2 pointerPosition, IndexedSet* foundGraphics, GraphicList* results);
// Test-only: empties the shared sorting list.
void GraphicRaycaster_ResetForTests();
}
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_GraphicRaycaster);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_GraphicRaycaster_BlockingObjects);
KAVRIN_DECLARE_CLASS(List_RaycasterGraphic);
KAVRIN_DECLARE_CLASS(List_RaycasterGraphic_Comparison);
