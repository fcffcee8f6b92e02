#pragma once

// The canvas update registry: elements that became dirty wait in a layout queue or a graphic
// queue; once a frame, when the canvases are about to render, the registry rebuilds the layout
// queue in three stages (parents before children), lets the clippers clip, rebuilds the graphic
// queue in two stages and empties both queues.
//
// Elements are any objects implementing ICanvasElement; C++ code holds them as kavrin::Object*
// and calls the interface through the ICanvasElement_* helpers below (through the vtable, so a
// subclass's override always runs). Queue membership uses the element's own Equals/GetHashCode,
// so two elements that are equal (a layout rebuilder per root) share one queue entry.

#include "Scripts/UI/UI.h"

namespace ZolvaEngine
{
namespace UI
{
// The rebuild stages, in the order in which they run: 0 to 2 the layout pass, 3 and 4 the graphic pass.
enum class CanvasUpdate : int32_t
{
    Prelayout = 0,
    Layout = 1,
    PostLayout = 2,
    PreRender = 3,
    LatePreRender = 4,
};
using CanvasUpdateStage = CanvasUpdate;

// Calls of the element interface (Rebuild, transform, LayoutComplete, GraphicUpdateComplete,
// IsDestroyed). A null element raises the null-reference error.
void ICanvasElement_Rebuild(kavrin::Object* element, CanvasUpdate executing);
Transform* ICanvasElement_get_transform(kavrin::Object* element);
void ICanvasElement_LayoutComplete(kavrin::Object* element);
void ICanvasElement_GraphicUpdateComplete(kavrin::Object* element);
bool ICanvasElement_IsDestroyed(kavrin::Object* element);

struct CanvasUpdateRegistry
{
    kavrin::Object header;
    bool m_PerformingLayoutUpdate;
    bool m_PerformingGraphicUpdate;
    IndexedSet* m_LayoutRebuildQueue;
    IndexedSet* m_GraphicRebuildQueue;
};

// The process's one registry, created (and subscribed to the canvases' will-render event) on first use.
CanvasUpdateRegistry* CanvasUpdateRegistry_get_instance();
void CanvasUpdateRegistry_RegisterForLayoutRebuild(kavrin::Object* element);
bool CanvasUpdateRegistry_TryRegisterForLayoutRebuild(kavrin::Object* element);
void CanvasUpdateRegistry_RegisterForGraphicRebuild(kavrin::Object* element);
bool CanvasUpdateRegistry_TryRegisterForGraphicRebuild(kavrin::Object* element);
void CanvasUpdateRegistry_UnregisterForRebuild(kavrin::Object* element);
bool CanvasUpdateRegistry_IsRebuildingLayout();
bool CanvasUpdateRegistry_IsRebuildingGraphics();
// Ancestors above a transform up to its root (0 for a root, an absent or a destroyed transform).
int32_t CanvasUpdateRegistry_CountAncestors(Transform* child);
// The layout queue's order: a's ancestor count minus b's.
int32_t CanvasUpdateRegistry_CompareByAncestorCount(kavrin::Object* a, kavrin::Object* b);
// Test-only: empties both queues and clears both flags. The instance and its will-render
// subscription stay (a second instance would rebuild every frame twice).
void CanvasUpdateRegistry_ResetForTests();

// The names the drawable widgets use for the same operations.
inline void CanvasUpdateRegistry_RegisterCanvasElementForLayoutRebuild(kavrin::Object* element)
{
    CanvasUpdateRegistry_RegisterForLayoutRebuild(element);
}
inline bool CanvasUpdateRegistry_TryRegisterCanvasElementForLayoutRebuild(kavrin::Object* element)
{
    return CanvasUpdateRegistry_TryRegisterForLayoutRebuild(element);
}
inline void CanvasUpdateRegistry_RegisterCanvasElementForGraphicRebuild(kavrin::Object* element)
{
    CanvasUpdateRegistry_RegisterForGraphicRebuild(element);
}
inline bool CanvasUpdateRegistry_TryRegisterCanvasElementForGraphicRebuild(kavrin::Object* element)
{
    return CanvasUpdateRegistry_TryRegisterForGraphicRebuild(element);
}
inline void CanvasUpdateRegistry_UnRegisterCanvasElementForRebuild(kavrin::Object* element)
{
    CanvasUpdateRegistry_UnregisterForRebuild(element);
}
}
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_CanvasUpdate);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_ICanvasElement);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_CanvasUpdateRegistry);
