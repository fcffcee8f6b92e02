// ZolvaEngine.UI.RectMask2D and RectangularVertexClipper: clipping the maskable graphics below a
// rect mask to the intersection of its rectangle with those of the rect masks above it, in the
// outermost canvas's space, and culling what lies wholly outside.

#include "Scripts/UI/Masking.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinHashSet.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"

// Computes one clip rectangle per rect mask and hands it to the targets registered with that mask,
// along with a cull call. Enabling, reparenting, canvas changes and target changes do no clipping
// themselves: they set m_ShouldRecalculateClipRects, and the next RectMask2D_PerformClipping
// rebuilds the list of masks. Adding or removing a target also sets m_ForceClip, which makes that
// pass send the rectangle out even if it is unchanged. The canvas and the rect transform are
// cached and looked up again once they are gone. The corner arrays made by the constructors are
// scratch space, overwritten by each rectangle computation.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Vector3);
KAVRIN_DECLARE_CLASS(ZolvaEngine_RectTransform);

namespace ZolvaEngine
{
namespace UI
{
namespace
{
// Each entry pairs the engine's name for a function with the C++ signature used to call it, and
// the two have to agree. The _Injected forms take their structs by reference, so this one writes
// its result into the Rect argument.
KAVRIN_EXTERN(RectMask2D_RectTransform_get_rect, "ZolvaEngine.RectTransform::get_rect_Injected(ZolvaEngine.Rect&)", void(RectTransform*, Rect&));
KAVRIN_EXTERN(RectMask2D_Canvas_get_rootCanvas, "ZolvaEngine.Canvas::get_rootCanvas()", Canvas*(Canvas*));
KAVRIN_EXTERN(RectMask2D_Canvas_get_renderMode, "ZolvaEngine.Canvas::get_renderMode()", int32_t(Canvas*));
KAVRIN_EXTERN(RectMask2D_CanvasRenderer_get_hasMoved, "ZolvaEngine.CanvasRenderer::get_hasMoved()", bool(CanvasRenderer*));
KAVRIN_EXTERN(RectMask2D_PointInRectangle,
              "ZolvaEngine.RectTransformUtility::PointInRectangle_Injected(ZolvaEngine.Vector2&,ZolvaEngine.RectTransform,ZolvaEngine.Camera)",
              bool(Vector2&, RectTransform*, Camera*));

// RectMask2D_PerformClipping treats every render mode other than this one as having a screen the
// mask can leave.
constexpr int32_t kRectMaskWorldSpace = 2;

// Goes through the engine's equality, so a cached reference to a destroyed object counts as gone
// although its pointer is not null.
bool RectMaskAlive(void* object) { return !Object_op_Equality(reinterpret_cast<Object*>(object), nullptr); }
// Four base steps lead to the Component. Three give the Behaviour that the enabled test takes, and
// five give the Object whose header is registered as a clipper.
Component* RectMaskComponent(RectMask2D* self) { return &self->base.base.base.base; }
// Four slots, one per corner, matching the fixed indexes 0 to 3 in MaskingWorldCorners. The array
// is a runtime allocation, which is why the owners keep theirs in fields and reuse them.
Vector3Corners* RectMaskCorners() { return reinterpret_cast<Vector3Corners*>(kavrin_array_new(ZolvaEngine_Vector3, 4)); }

void RectangularVertexClipper_ctor(RectangularVertexClipper* self)
{
    self->m_WorldCorners = RectMaskCorners();
    self->m_CanvasCorners = RectMaskCorners();
}

void RectMask2D_ctor(RectMask2D* self)
{
    // The clipper's constructor is called by hand right after the allocation, as it makes the two
    // arrays that RectangularVertexClipper_GetCanvasRect writes into without a null test.
    self->m_VertexClipper = reinterpret_cast<RectangularVertexClipper*>(kavrin_object_new(ZolvaEngine_UI_RectangularVertexClipper));
    RectangularVertexClipper_ctor(self->m_VertexClipper);
    self->m_ClipTargets = reinterpret_cast<ClippableSet*>(kavrin_object_new(HashSet_UIClippable));
    self->m_Clippers = reinterpret_cast<RectMaskList*>(kavrin_object_new(List_UIRectMask2D));
    self->m_Corners = RectMaskCorners();
}

RectTransform* RectMask2D_get_rectTransform(RectMask2D* self)
{
    // Looked up at the first use and again if the cached transform has been destroyed.
    if (!RectMaskAlive(self->m_RectTransform))
        self->m_RectTransform = reinterpret_cast<RectTransform*>(Component_GetComponentOf(RectMaskComponent(self), ZolvaEngine_RectTransform));
    return self->m_RectTransform;
}

// The outermost canvas above the rect mask.
Canvas* RectMask2D_get_Canvas(RectMask2D* self)
{
    // A live cached canvas is returned without a search, so a change in the canvases above is
    // noticed only because RectMask2D_OnCanvasHierarchyChanged drops the cache.
    if (RectMaskAlive(self->m_Canvas))
        return self->m_Canvas;
    // A pooled list of components is borrowed to hold the canvases, hence the casts in and out. It
    // has to be released on every path, so there is no return before the release.
    EventSystems::ComponentList* canvases = ListPool_Get();
    GameObject_GetComponentsInParentOfIntoList(Component_get_gameObject(RectMaskComponent(self)), ZolvaEngine_Canvas, false,
                                               reinterpret_cast<kavrin::Object*>(canvases));
    const int32_t count = kavrin::list_detail::GetCount(canvases);
    // The search runs from the mask upwards, so the last entry is the outermost: of three
    // canvases, index 2. When none is found null is stored, and as null is not alive the next call
    // searches again.
    self->m_Canvas = count > 0 ? reinterpret_cast<Canvas*>(kavrin::list_detail::GetItem(canvases, count - 1)) : nullptr;
    ListPool_Release(canvases);
    return self->m_Canvas;
}

// The root canvas's own rectangle in its space: what a screen shows of the canvas, which a rect
// mask scrolled wholly off culls everything it clips. (Without a canvas, the rect mask's own
// rectangle in world space; clipping does nothing then.)
Rect RectMask2D_get_rootCanvasRect(RectMask2D* self)
{
    Canvas* canvas = RectMask2D_get_Canvas(self);
    if (!RectMaskAlive(canvas))
    {
        MaskingWorldCorners(RectMask2D_get_rectTransform(self), self->m_Corners);
    }
    else
    {
        Transform* root = Component_get_transform(reinterpret_cast<Component*>(RectMask2D_Canvas_get_rootCanvas(canvas)));
        MaskingWorldCorners(reinterpret_cast<RectTransform*>(root), self->m_Corners);
        // Converts in place. Each corner depends on its own old value alone, so overwriting the
        // array while reading it does no harm.
        for (uint32_t i = 0; i < 4; ++i)
            (*self->m_Corners)[i] = Transform_InverseTransformPoint(root, (*self->m_Corners)[i]);
    }
    // Corners 0 and 2 are diagonal opposites, the minimum and the maximum. With (-400, -300) and
    // (400, 300) the result is x -400, y -300, width 800, height 600.
    const Vector3 c0 = (*self->m_Corners)[0], c2 = (*self->m_Corners)[2];
    return Rect{c0.x, c0.y, c2.x - c0.x, c2.y - c0.y};
}

bool RectMask2D_IsRaycastLocationValid(RectMask2D* self, Vector2 sp, Camera* eventCamera)
{
    // A mask that is disabled or inactive blocks nothing: every point passes.
    if (!Behaviour_get_isActiveAndEnabled(&self->base.base.base))
        return true;
    return RectMask2D_PointInRectangle(sp, RectMask2D_get_rectTransform(self), eventCamera);
}

void RectMask2D_OnEnable(RectMask2D* self)
{
    self->m_ShouldRecalculateClipRects = true;
    // The registry gets the address of the object header, and RectMask2D_OnDisable has to pass the
    // same address to take the entry out.
    ClipperRegistry_Register(&self->base.base.base.base.base.header);
    MaskUtilities_Notify2DMaskStateChanged(RectMaskComponent(self));
}

void RectMask2D_OnDisable(RectMask2D* self)
{
    // The set is emptied without a SetClipRect call to the targets, unlike in
    // RectMask2D_RemoveClippable. The change is announced last: a target that registered again
    // during the announcement would be lost if the clearing came after it.
    kavrin::hashset_detail::Clear(self->m_ClipTargets);
    kavrin::list_detail::Clear(self->m_Clippers);
    ClipperRegistry_Unregister(&self->base.base.base.base.base.header);
    MaskUtilities_Notify2DMaskStateChanged(RectMaskComponent(self));
}

// A new parent may put other masks above this one. The list is only marked stale here and is
// rebuilt by the next clipping pass.
void RectMask2D_OnTransformParentChanged(RectMask2D* self) { self->m_ShouldRecalculateClipRects = true; }

void RectMask2D_OnCanvasHierarchyChanged(RectMask2D* self)
{
    // Forces a new search at the next RectMask2D_get_Canvas call, even though the old canvas may
    // still be alive.
    self->m_Canvas = nullptr;
    self->m_ShouldRecalculateClipRects = true;
}

bool RectMaskSameRect(Rect a, Rect b)
{
    // Exact comparison without a tolerance, so the slightest movement counts as a change and makes
    // the pass send the rectangle to all targets again.
    return a.m_XMin == b.m_XMin && a.m_YMin == b.m_YMin && a.m_Width == b.m_Width && a.m_Height == b.m_Height;
}
}

void MaskingWorldCorners(RectTransform* rectTransform, Vector3Corners* corners)
{
    Rect r{};
    RectMask2D_RectTransform_get_rect(rectTransform, r);
    // The order is minimum corner, then up, across and down, so indexes 0 and 2 are opposite
    // corners, which the callers rely on. A rectangle at (-50, -20) of size 100 by 40 gives (-50,
    // -20), (-50, 20), (50, 20), (50, -20), each then moved to world space.
    const Vector3 local[4] = {{r.m_XMin, r.m_YMin, 0.0f},
                              {r.m_XMin, r.m_YMin + r.m_Height, 0.0f},
                              {r.m_XMin + r.m_Width, r.m_YMin + r.m_Height, 0.0f},
                              {r.m_XMin + r.m_Width, r.m_YMin, 0.0f}};
    for (uint32_t i = 0; i < 4; ++i)
        (*corners)[i] = Transform_TransformPoint(&rectTransform->base, local[i]);
}

Rect RectangularVertexClipper_GetCanvasRect(RectangularVertexClipper* self, RectTransform* t, Canvas* c)
{
    // Without a canvas there is no space to measure in, and the result is an empty rectangle at
    // the origin.
    if (!RectMaskAlive(c))
        return Rect{0.0f, 0.0f, 0.0f, 0.0f};
    MaskingWorldCorners(t, self->m_WorldCorners);
    Transform* canvasTransform = Component_get_transform(reinterpret_cast<Component*>(c));
    for (uint32_t i = 0; i < 4; ++i)
        (*self->m_CanvasCorners)[i] = Transform_InverseTransformPoint(canvasTransform, (*self->m_WorldCorners)[i]);
    // Two opposite corners describe the rectangle as long as its edges stay parallel to the canvas
    // axes. The other two corners are converted but not read here.
    const Vector3 c0 = (*self->m_CanvasCorners)[0], c2 = (*self->m_CanvasCorners)[2];
    return Rect{c0.x, c0.y, c2.x - c0.x, c2.y - c0.y};
}

// canvasRect: the rect mask's rectangle in the space of the outermost canvas above it.
Rect RectMask2D_get_canvasRect(RectMask2D* self)
{
    // Computed from the transforms at each read and not stored, so a mask that moves needs no flag
    // to be set.
    return RectangularVertexClipper_GetCanvasRect(self->m_VertexClipper, RectMask2D_get_rectTransform(self), RectMask2D_get_Canvas(self));
}

void RectMask2D_AddClippable(RectMask2D* self, kavrin::Object* clippable)
{
    if (clippable == nullptr)
        return;
    self->m_ShouldRecalculateClipRects = true;
    // The set keeps one entry per target, so adding the same one twice does not clip it twice.
    kavrin::hashset_detail::Add(self->m_ClipTargets, reinterpret_cast<ClippableItem*>(clippable));
    // Without this, a target added under a mask that stands still would not be sent the clip
    // rectangle, since the pass would see no change.
    self->m_ForceClip = true;
}

void RectMask2D_RemoveClippable(RectMask2D* self, kavrin::Object* clippable)
{
    if (clippable == nullptr)
        return;
    self->m_ShouldRecalculateClipRects = true;
    // Tells the target that it has no valid clip rectangle any more. This has to happen here,
    // because once it is out of the set later passes do not reach it.
    IClippable_SetClipRect(clippable, Rect{0.0f, 0.0f, 0.0f, 0.0f}, false);
    kavrin::hashset_detail::Remove(self->m_ClipTargets, reinterpret_cast<ClippableItem*>(clippable));
    self->m_ForceClip = true;
}

void RectMask2D_PerformClipping(RectMask2D* self)
{
    Canvas* canvas = RectMask2D_get_Canvas(self);
    // Returns before either flag is consumed, so pending work waits for the first pass that has a
    // canvas.
    if (!RectMaskAlive(canvas))
        return;
    if (self->m_ShouldRecalculateClipRects)
    {
        // Only the list of masks is cached between passes. The rectangle is worked out from it in
        // every pass.
        MaskUtilities_GetRectMasksForClip(self, self->m_Clippers);
        self->m_ShouldRecalculateClipRects = false;
    }

    // Passed by reference: the call below returns the rectangle and reports through this flag
    // whether it can be used. The targets receive both.
    bool validRect = true;
    const Rect clipRect = Clipping_FindCullAndClipWorldRect(self->m_Clippers, validRect);

    // A rect mask scrolled off a screen-space canvas culls everything it clips; a world canvas
    // has no screen to leave.
    bool maskIsCulled = false;
    if (RectMask2D_Canvas_get_renderMode(RectMask2D_Canvas_get_rootCanvas(canvas)) != kRectMaskWorldSpace)
        maskIsCulled = !MaskingRectOverlaps(clipRect, RectMask2D_get_rootCanvasRect(self));

    // Decided once, before the loop, and the stored rectangle is replaced only after it, so all
    // targets in a pass are treated alike.
    const bool clipRectChanged = !RectMaskSameRect(clipRect, self->m_LastClipRectCanvasSpace);
    const bool forceClip = self->m_ForceClip;

    // A target may leave the set while it is told (its handlers run script code): the targets are
    // copied into a pooled list first.
    EventSystems::ComponentList* targets = ListPool_Get();
    kavrin::HashSetEnumerator<ClippableItem*> it = kavrin::hashset_detail::GetEnumerator(self->m_ClipTargets);
    while (kavrin::hashset_detail::EnumeratorMoveNext(&it))
        kavrin::list_detail::Add(targets, reinterpret_cast<Component*>(kavrin::hashset_detail::EnumeratorGetCurrent(&it)));
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(targets); ++i)
    {
        kavrin::Object* target = &kavrin::list_detail::GetItem(targets, i)->base.header;
        if (clipRectChanged || forceClip)
            IClippable_SetClipRect(target, clipRect, validRect);
        // A maskable graphic that has not moved under an unchanged rectangle would get the same
        // cull answer, so the call is skipped. A graphic scrolled beneath a still mask has moved
        // and is tested again. Targets of other types are culled in each pass.
        if (kavrin_object_isinst(target, ZolvaEngine_UI_MaskableGraphic))
        {
            auto* graphic = reinterpret_cast<Graphic*>(target);
            if (RectMaskAlive(graphic) && !RectMask2D_CanvasRenderer_get_hasMoved(Graphic_get_canvasRenderer(graphic)) && !clipRectChanged)
                continue;
        }
        // For a mask that is off the screen the target is given an empty rectangle marked invalid
        // in place of the real one, so its own position plays no part.
        if (maskIsCulled)
            IClippable_Cull(target, Rect{0.0f, 0.0f, 0.0f, 0.0f}, false);
        else
            IClippable_Cull(target, clipRect, validRect);
    }
    ListPool_Release(targets);

    // Becomes the value that the next pass compares with.
    self->m_LastClipRectCanvasSpace = clipRect;
    self->m_ForceClip = false;
}
}
}

using namespace ZolvaEngine::UI;

// Readonly covers the array references, which the constructor alone assigns here. The corners
// inside them are rewritten by each GetCanvasRect call.
KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_RectangularVertexClipper, RectangularVertexClipper, ZolvaEngine::kUIAssembly,
                   "internal class ZolvaEngine.UI.RectangularVertexClipper")
    KAVRIN_FIELD(m_WorldCorners, "private readonly")
    KAVRIN_FIELD(m_CanvasCorners, "private readonly")
    KAVRIN_METHOD(RectangularVertexClipper_ctor, "public .ctor()")
    KAVRIN_METHOD(RectangularVertexClipper_GetCanvasRect, "public GetCanvasRect(t, c)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_RectMask2D, RectMask2D, ZolvaEngine::kUIAssembly,
                   "[ZolvaEngine.AddComponentMenu(\"UI/Rect Mask 2D\", 13)] public class ZolvaEngine.UI.RectMask2D : "
                   "ZolvaEngine.EventSystems.UIBehaviour, ZolvaEngine.UI.IClipper, ZolvaEngine.UI.ICanvasRaycastFilter")
    KAVRIN_FIELD(m_VertexClipper, "[System.NonSerialized] private readonly")
    KAVRIN_FIELD(m_RectTransform, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_ClipTargets, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_ShouldRecalculateClipRects, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_Clippers, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_LastClipRectCanvasSpace, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_ForceClip, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_Canvas, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_Corners, "[System.NonSerialized] private")
    KAVRIN_METHOD(RectMask2D_ctor, "protected .ctor()")
    KAVRIN_METHOD(RectMask2D_get_canvasRect, "public get_canvasRect()")
    KAVRIN_METHOD(RectMask2D_get_rectTransform, "public get_rectTransform()")
    KAVRIN_METHOD(RectMask2D_get_Canvas, "private get_Canvas()")
    KAVRIN_METHOD(RectMask2D_get_rootCanvasRect, "private get_rootCanvasRect()")
    KAVRIN_METHOD(RectMask2D_OnEnable, "protected override OnEnable()")
    KAVRIN_METHOD(RectMask2D_OnDisable, "protected override OnDisable()")
    KAVRIN_METHOD(RectMask2D_IsRaycastLocationValid, "public virtual IsRaycastLocationValid(sp, eventCamera)")
    KAVRIN_METHOD(RectMask2D_PerformClipping, "public virtual PerformClipping()")
    KAVRIN_METHOD(RectMask2D_AddClippable, "public AddClippable(clippable)")
    KAVRIN_METHOD(RectMask2D_RemoveClippable, "public RemoveClippable(clippable)")
    KAVRIN_METHOD(RectMask2D_OnTransformParentChanged, "protected override OnTransformParentChanged()")
    KAVRIN_METHOD(RectMask2D_OnCanvasHierarchyChanged, "protected override OnCanvasHierarchyChanged()")
KAVRIN_END_CLASS()

KAVRIN_LIST_INSTANCE(List_UIRectMask2D, RectMask2D*, "ZolvaEngine.UI.RectMask2D", ZolvaEngine::kUIAssembly)
KAVRIN_HASHSET_INSTANCE(HashSet_UIClippable, ClippableItem*, "ZolvaEngine.UI.IClippable", ZolvaEngine::kUIAssembly)
