// ZolvaEngine.UI.MaskableGraphic: a graphic that reads the stencil written by the masks above it,
// is clipped by its nearest rect mask, and raises an event when its cull state changes. Also the
// interfaces of clippable and maskable elements.

#include "Scripts/UI/Masking.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

// Two separate mechanisms cut a graphic here. For stencil masks, methods set a flag and dirty the
// material, and the depth is worked out later, when GetModifiedMaterial swaps in a stencil variant
// of the material. For rect masks, UpdateClipParent keeps the graphic registered with one
// RectMask2D, while Cull and SetClipRect pass the given rectangle on to the canvas renderer.
// Enabling, disabling, reparenting and canvas changes refresh both. The IClippable and IMaskable
// functions call the interface methods on an object whose concrete type the caller need not know.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Vector3);

namespace ZolvaEngine
{
namespace UI
{
namespace
{
KAVRIN_EXTERN(MaskableGraphic_CanvasRenderer_get_cull, "ZolvaEngine.CanvasRenderer::get_cull()", bool(CanvasRenderer*));
KAVRIN_EXTERN(MaskableGraphic_CanvasRenderer_set_cull, "ZolvaEngine.CanvasRenderer::set_cull(System.Boolean)", void(CanvasRenderer*, bool));
// The rectangle goes by non-const reference, so callers need a variable of their own to pass;
// SetClipRect hands over its by-value parameter.
KAVRIN_EXTERN(MaskableGraphic_CanvasRenderer_EnableRectClipping, "ZolvaEngine.CanvasRenderer::EnableRectClipping_Injected(ZolvaEngine.Rect&)",
              void(CanvasRenderer*, Rect&));
KAVRIN_EXTERN(MaskableGraphic_CanvasRenderer_DisableRectClipping, "ZolvaEngine.CanvasRenderer::DisableRectClipping()", void(CanvasRenderer*));
KAVRIN_EXTERN(MaskableGraphic_Canvas_get_rootCanvas, "ZolvaEngine.Canvas::get_rootCanvas()", Canvas*(Canvas*));
KAVRIN_EXTERN(MaskableGraphic_AddMarker, "ZolvaEngine.UISystemProfilerApi::AddMarker(System.String,ZolvaEngine.Object)", void(kavrin::String*, Object*));

constexpr const char kCullMarkerText[] = "MaskableGraphic.cull changed";

// The lookup is by name and parameter count, so both must agree with the abstract methods
// registered at the end of the file.
kavrin::Method* MaskableInterfaceMethod(kavrin::Class* iface, const char* name, int params)
{
    return kavrin_class_get_method_from_name(iface, name, params);
}

// Uses the engine's equality and not a pointer test: a pointer that is not null can still belong
// to a destroyed object, which counts as not alive.
bool MaskableAlive(void* object) { return !Object_op_Equality(reinterpret_cast<Object*>(object), nullptr); }
Component* MaskableComponent(MaskableGraphic* self) { return &self->base.base.base.base.base; }
Graphic* MaskableBase(MaskableGraphic* self) { return &self->base; }

void CullStateChangedEvent_ctor(CullStateChangedEvent* self)
{
    self->base.m_ArgumentArray = nullptr;
    Events::ZolvaEventBase_Init(&self->base.base);
}

CullStateChangedEvent* MaskableGraphic_get_onCullStateChanged(MaskableGraphic* self) { return self->m_OnCullStateChanged; }
// Null is accepted; UpdateCull then skips the event but still changes the cull state.
void MaskableGraphic_set_onCullStateChanged(MaskableGraphic* self, CullStateChangedEvent* value) { self->m_OnCullStateChanged = value; }

// Needs a mask that is also enabled, unlike MaskableGraphicHasMask, for which presence is enough.
// GetModifiedMaterial uses this one; OnEnable and OnDisable use the other.
bool MaskableGraphicHasActiveMask(MaskableGraphic* self)
{
    auto* mask = reinterpret_cast<Mask*>(Component_GetComponentOf(MaskableComponent(self), ZolvaEngine_UI_Mask));
    return MaskableAlive(mask) && Mask_Virtual_MaskEnabled(mask);
}

bool MaskableGraphicHasMask(MaskableGraphic* self)
{
    return MaskableAlive(Component_GetComponentOf(MaskableComponent(self), ZolvaEngine_UI_Mask));
}

// onCullStateChanged is raised once per change of the renderer's cull state, not per test.
void MaskableGraphic_UpdateCull(MaskableGraphic* self, bool cull)
{
    CanvasRenderer* renderer = Graphic_get_canvasRenderer(MaskableBase(self));
    // Compares with the renderer's own flag, as the graphic keeps no copy that could drift from
    // it.
    if (MaskableGraphic_CanvasRenderer_get_cull(renderer) == cull)
        return;
    // The renderer is changed before listeners run, so a listener that reads the cull state sees
    // the new value. The virtual hook comes last, after the listeners.
    MaskableGraphic_CanvasRenderer_set_cull(renderer, cull);
    MaskableGraphic_AddMarker(kavrin_string_new(kCullMarkerText), reinterpret_cast<Object*>(self));
    if (self->m_OnCullStateChanged != nullptr)
        Events::ZolvaEvent1_Invoke(&self->m_OnCullStateChanged->base, cull);
    Graphic_Virtual_OnCullingChanged(MaskableBase(self));
}

// Moves the graphic between rect masks: find the new parent, leave the old one if needed, join the
// new one, then remember it. The old parent must stay in m_ParentMask until the removal is done,
// as it is the only record here of where the graphic is registered.
void MaskableGraphic_UpdateClipParent(MaskableGraphic* self)
{
    // A graphic that is inactive or not maskable gets no parent. Null then differs from any live
    // old parent, so the next step takes the graphic out of it.
    RectMask2D* newParent = self->m_Maskable && Graphic_Virtual_IsActive(MaskableBase(self))
                                ? MaskUtilities_GetRectMaskForClippable(&self->base.base.base.base.base.base.header)
                                : nullptr;
    // Leaves the old mask when the parent has changed, and also when it is the same mask but no
    // longer active. A destroyed old mask is skipped, so no removal is asked of it.
    if (MaskableAlive(self->m_ParentMask) &&
        (newParent != self->m_ParentMask || !MaskableAlive(newParent) || !UIBehaviour_IsActive(&newParent->base)))
    {
        RectMask2D_RemoveClippable(self->m_ParentMask, &self->base.base.base.base.base.base.header);
        // Once out of the mask the graphic gets no more cull tests from it, so a graphic culled at
        // that moment would stay hidden without this reset.
        MaskableGraphic_UpdateCull(self, false);
    }
    // This also runs when the parent is unchanged, so the same graphic can be added repeatedly;
    // the mask's targets are a hash set.
    if (MaskableAlive(newParent) && UIBehaviour_IsActive(&newParent->base))
        RectMask2D_AddClippable(newParent, &self->base.base.base.base.base.base.header);
    self->m_ParentMask = newParent;
}
}

// The comparisons are strict, so rectangles that only touch do not overlap: with a spanning x 0 to
// 10 and b spanning 10 to 15, b.m_XMin < 10 fails. A NaN position or size also gives false.
bool MaskingRectOverlaps(Rect a, Rect b)
{
    // Negative sizes count: both are ordered first.
    auto ordered = [](Rect r) {
        if (r.m_Width < 0.0f)
        {
            // The edge has to move before the sign flips. With m_XMin 5 and m_Width -3 this gives
            // 2 and 3, the same span from 2 to 5.
            r.m_XMin += r.m_Width;
            r.m_Width = -r.m_Width;
        }
        if (r.m_Height < 0.0f)
        {
            r.m_YMin += r.m_Height;
            r.m_Height = -r.m_Height;
        }
        return r;
    };
    a = ordered(a);
    b = ordered(b);
    return b.m_XMin + b.m_Width > a.m_XMin && b.m_XMin < a.m_XMin + a.m_Width && b.m_YMin + b.m_Height > a.m_YMin &&
           b.m_YMin < a.m_YMin + a.m_Height;
}

// ---- the interfaces ----
GameObject* IClippable_get_gameObject(kavrin::Object* clippable)
{
    // The static makes the lookup happen on the first call only; CallVirtual then picks the
    // object's own implementation on each call. The other interface functions work the same way.
    static kavrin::Method* method = MaskableInterfaceMethod(ZolvaEngine_UI_IClippable, "get_gameObject", 0);
    return kavrin::CallVirtual<GameObject*>(method, clippable);
}
void IClippable_RecalculateClipping(kavrin::Object* clippable)
{
    static kavrin::Method* method = MaskableInterfaceMethod(ZolvaEngine_UI_IClippable, "RecalculateClipping", 0);
    kavrin::CallVirtual<void>(method, clippable);
}
RectTransform* IClippable_get_rectTransform(kavrin::Object* clippable)
{
    static kavrin::Method* method = MaskableInterfaceMethod(ZolvaEngine_UI_IClippable, "get_rectTransform", 0);
    return kavrin::CallVirtual<RectTransform*>(method, clippable);
}
void IClippable_Cull(kavrin::Object* clippable, Rect clipRect, bool validRect)
{
    // The 2 counts clipRect and validRect, not the object itself.
    static kavrin::Method* method = MaskableInterfaceMethod(ZolvaEngine_UI_IClippable, "Cull", 2);
    kavrin::CallVirtual<void>(method, clippable, clipRect, validRect);
}
void IClippable_SetClipRect(kavrin::Object* clippable, Rect value, bool validRect)
{
    static kavrin::Method* method = MaskableInterfaceMethod(ZolvaEngine_UI_IClippable, "SetClipRect", 2);
    kavrin::CallVirtual<void>(method, clippable, value, validRect);
}
void IMaskable_RecalculateMasking(kavrin::Object* maskable)
{
    static kavrin::Method* method = MaskableInterfaceMethod(ZolvaEngine_UI_IMaskable, "RecalculateMasking", 0);
    kavrin::CallVirtual<void>(method, maskable);
}

// ---- MaskableGraphic ----
void MaskableGraphic_ctor(MaskableGraphic* self)
{
    // Starts set, so the first GetModifiedMaterial works out the stencil depth.
    self->m_ShouldRecalculateStencil = true;
    self->m_Maskable = true;
    self->m_OnCullStateChanged = reinterpret_cast<CullStateChangedEvent*>(kavrin_object_new(ZolvaEngine_UI_MaskableGraphic_CullStateChangedEvent));
    CullStateChangedEvent_ctor(self->m_OnCullStateChanged);
    // One slot per rectangle corner. The array is reused by get_rootCanvasRect, which overwrites
    // it on each call, so its contents mean nothing between calls.
    self->m_Corners = reinterpret_cast<Vector3Corners*>(kavrin_array_new(ZolvaEngine_Vector3, 4));
    // The base constructor runs last, when this type's own fields are already filled in.
    Graphic_ctor(MaskableBase(self));
}

bool MaskableGraphic_get_maskable(MaskableGraphic* self) { return self->m_Maskable; }

void MaskableGraphic_set_maskable(MaskableGraphic* self, bool value)
{
    if (value == self->m_Maskable)
        return;
    self->m_Maskable = value;
    // The depth depends on m_Maskable, so it is marked stale before the material is dirtied.
    self->m_ShouldRecalculateStencil = true;
    Graphic_Virtual_SetMaterialDirty(MaskableBase(self));
}

Material* MaskableGraphic_GetModifiedMaterial(MaskableGraphic* self, Material* baseMaterial)
{
    Material* toUse = baseMaterial;
    // The depth is worked out only when marked stale; repeated calls reuse m_StencilValue.
    // Whatever alters the masks above must therefore set the flag, as RecalculateMasking does.
    if (self->m_ShouldRecalculateStencil)
    {
        Transform* transform = Component_get_transform(MaskableComponent(self));
        // The search for masks stops at the canvas found by FindRootSortOverrideCanvas. A graphic
        // that is not maskable gets depth 0 and so keeps its base material.
        self->m_StencilValue =
            self->m_Maskable ? MaskUtilities_GetStencilDepth(transform, MaskUtilities_FindRootSortOverrideCanvas(transform)) : 0;
        self->m_ShouldRecalculateStencil = false;
    }
    // A graphic that is itself an active mask takes its material from the mask.
    if (self->m_StencilValue > 0 && !MaskableGraphicHasActiveMask(self))
    {
        // Sets one bit for each level of masking: depth 1 gives 1, depth 2 gives 3, depth 3 gives
        // 7. The value serves as both reference and read mask, so a pixel passes only where all
        // those bits are set.
        const int32_t readMask = (1 << self->m_StencilValue) - 1;
        // The write mask is 0 and the operation is keep, so drawing this graphic leaves the
        // stencil as it was. The new variant is added before the old one is released: if both are
        // the same cache entry, its count never drops to zero in between.
        Material* maskMaterial = StencilMaterial_Add(toUse, readMask, kStencilOpKeep, kCompareEqual, kColorWriteAll, readMask, 0);
        StencilMaterial_Remove(self->m_MaskMaterial);
        self->m_MaskMaterial = maskMaterial;
        toUse = self->m_MaskMaterial;
    }
    // When the branch above is skipped, the base material is returned as it came, and a variant
    // taken earlier stays held until it is replaced or OnDisable releases it.
    return toUse;
}

void MaskableGraphic_Cull(MaskableGraphic* self, Rect clipRect, bool validRect)
{
    // An invalid clip rectangle culls at once, without computing the corners. Otherwise both
    // rectangles must be in the root canvas's space for the test to mean anything.
    const bool cull = !validRect || !MaskingRectOverlaps(clipRect, MaskableGraphic_get_rootCanvasRect(self));
    MaskableGraphic_UpdateCull(self, cull);
}

void MaskableGraphic_SetClipRect(MaskableGraphic* self, Rect clipRect, bool validRect)
{
    CanvasRenderer* renderer = Graphic_get_canvasRenderer(MaskableBase(self));
    // An invalid rectangle turns clipping off rather than hiding the graphic; hiding is left to
    // Cull.
    if (validRect)
        MaskableGraphic_CanvasRenderer_EnableRectClipping(renderer, clipRect);
    else
        MaskableGraphic_CanvasRenderer_DisableRectClipping(renderer);
}

Rect MaskableGraphic_get_rootCanvasRect(MaskableGraphic* self)
{
    RectTransform* rectTransform = Graphic_get_rectTransform(MaskableBase(self));
    MaskingWorldCorners(rectTransform, self->m_Corners);
    Canvas* canvas = Graphic_get_canvas(MaskableBase(self));
    // Without a live canvas the corners stay in world space.
    if (MaskableAlive(canvas))
    {
        Canvas* rootCanvas = MaskableGraphic_Canvas_get_rootCanvas(canvas);
        Transform* rootTransform = Component_get_transform(reinterpret_cast<Component*>(rootCanvas));
        for (uint32_t i = 0; i < 4; ++i)
            (*self->m_Corners)[i] = Transform_InverseTransformPoint(rootTransform, (*self->m_Corners)[i]);
    }
    // Corners 0 and 2 are bottom left and top right: (-50, -20) and (50, 30) give x -50, y -20,
    // width 100, height 50. A graphic turned half round has a negative width and height, which
    // MaskingRectOverlaps puts in order.
    const Vector3 c0 = (*self->m_Corners)[0], c2 = (*self->m_Corners)[2];
    return Rect{c0.x, c0.y, c2.x - c0.x, c2.y - c0.y};
}

void MaskableGraphic_RecalculateClipping(MaskableGraphic* self) { MaskableGraphic_UpdateClipParent(self); }

void MaskableGraphic_RecalculateMasking(MaskableGraphic* self)
{
    // Only marks the depth as stale; the next GetModifiedMaterial recomputes it.
    self->m_ShouldRecalculateStencil = true;
    Graphic_Virtual_SetMaterialDirty(MaskableBase(self));
}

void MaskableGraphic_OnEnable(MaskableGraphic* self)
{
    Graphic_OnEnable(MaskableBase(self));
    self->m_ShouldRecalculateStencil = true;
    MaskableGraphic_UpdateClipParent(self);
    Graphic_Virtual_SetMaterialDirty(MaskableBase(self));
    // A mask on the same object uses this graphic to write the stencil its children read, so they
    // are notified when the graphic comes on or goes off.
    if (MaskableGraphicHasMask(self))
        MaskUtilities_NotifyStencilStateChanged(MaskableComponent(self));
}

void MaskableGraphic_OnDisable(MaskableGraphic* self)
{
    Graphic_OnDisable(MaskableBase(self));
    self->m_ShouldRecalculateStencil = true;
    Graphic_Virtual_SetMaterialDirty(MaskableBase(self));
    // Now inactive: it leaves its rect mask and is unculled.
    MaskableGraphic_UpdateClipParent(self);
    // Gives back this graphic's hold on the cached variant. The field is then cleared so that a
    // later GetModifiedMaterial does not release the same hold twice.
    StencilMaterial_Remove(self->m_MaskMaterial);
    self->m_MaskMaterial = nullptr;
    if (MaskableGraphicHasMask(self))
        MaskUtilities_NotifyStencilStateChanged(MaskableComponent(self));
}

void MaskableGraphic_OnTransformParentChanged(MaskableGraphic* self)
{
    Graphic_OnTransformParentChanged(MaskableBase(self));
    // The base handler has run by now in either case. An inactive graphic can skip the rest,
    // because OnEnable refreshes the stencil depth and the clip parent anyway.
    if (!Behaviour_get_isActiveAndEnabled(&self->base.base.base.base))
        return;
    self->m_ShouldRecalculateStencil = true;
    MaskableGraphic_UpdateClipParent(self);
    Graphic_Virtual_SetMaterialDirty(MaskableBase(self));
}

void MaskableGraphic_OnCanvasHierarchyChanged(MaskableGraphic* self)
{
    Graphic_OnCanvasHierarchyChanged(MaskableBase(self));
    if (!Behaviour_get_isActiveAndEnabled(&self->base.base.base.base))
        return;
    // A canvas change can move the point where the depth search stops, so the depth may differ
    // even if no mask has changed.
    self->m_ShouldRecalculateStencil = true;
    MaskableGraphic_UpdateClipParent(self);
    Graphic_Virtual_SetMaterialDirty(MaskableBase(self));
}
}
}

using namespace ZolvaEngine::UI;

// These names and parameter counts are what the IClippable functions look up at run time. A rename
// here needs the same change in the matching string there, as the compiler does not compare them.
KAVRIN_BEGIN_DEFINITION(ZolvaEngine_UI_IClippable, ZolvaEngine::kUIAssembly, "public interface ZolvaEngine.UI.IClippable")
    KAVRIN_ABSTRACT("public abstract ZolvaEngine.GameObject get_gameObject()")
    KAVRIN_ABSTRACT("public abstract void RecalculateClipping()")
    KAVRIN_ABSTRACT("public abstract ZolvaEngine.RectTransform get_rectTransform()")
    KAVRIN_ABSTRACT("public abstract void Cull(ZolvaEngine.Rect clipRect, bool validRect)")
    KAVRIN_ABSTRACT("public abstract void SetClipRect(ZolvaEngine.Rect value, bool validRect)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_UI_IMaskable, ZolvaEngine::kUIAssembly, "public interface ZolvaEngine.UI.IMaskable")
    KAVRIN_ABSTRACT("public abstract void RecalculateMasking()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_MaskableGraphic_CullStateChangedEvent, CullStateChangedEvent, ZolvaEngine::kUIAssembly,
                   "[System.Serializable] public class ZolvaEngine.UI.MaskableGraphic/CullStateChangedEvent : ZolvaEngine.Events.ZolvaEvent`1<bool>")
    KAVRIN_METHOD(CullStateChangedEvent_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_MaskableGraphic, MaskableGraphic, ZolvaEngine::kUIAssembly,
                   "public abstract class ZolvaEngine.UI.MaskableGraphic : ZolvaEngine.UI.Graphic, ZolvaEngine.UI.IClippable, "
                   "ZolvaEngine.UI.IMaskable, ZolvaEngine.UI.IMaterialModifier")
    KAVRIN_FIELD(m_ShouldRecalculateStencil, "[System.NonSerialized] protected")
    KAVRIN_FIELD(m_MaskMaterial, "[System.NonSerialized] protected")
    KAVRIN_FIELD(m_ParentMask, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_Maskable, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_OnCullStateChanged, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_StencilValue, "[System.NonSerialized] protected")
    KAVRIN_FIELD(m_Corners, "[System.NonSerialized] private readonly")
    KAVRIN_METHOD(MaskableGraphic_ctor, "protected .ctor()")
    KAVRIN_METHOD(MaskableGraphic_get_onCullStateChanged, "public get_onCullStateChanged()")
    KAVRIN_METHOD(MaskableGraphic_set_onCullStateChanged, "public set_onCullStateChanged(value)")
    KAVRIN_METHOD(MaskableGraphic_get_maskable, "public get_maskable()")
    KAVRIN_METHOD(MaskableGraphic_set_maskable, "public set_maskable(value)")
    KAVRIN_METHOD(MaskableGraphic_GetModifiedMaterial, "public virtual GetModifiedMaterial(baseMaterial)")
    KAVRIN_METHOD(MaskableGraphic_Cull, "public virtual Cull(clipRect, validRect)")
    KAVRIN_METHOD(MaskableGraphic_UpdateCull, "private UpdateCull(cull)")
    KAVRIN_METHOD(MaskableGraphic_SetClipRect, "public virtual SetClipRect(clipRect, validRect)")
    KAVRIN_METHOD(MaskableGraphic_get_rootCanvasRect, "private get_rootCanvasRect()")
    KAVRIN_METHOD(MaskableGraphic_OnEnable, "protected override OnEnable()")
    KAVRIN_METHOD(MaskableGraphic_OnDisable, "protected override OnDisable()")
    KAVRIN_METHOD(MaskableGraphic_OnTransformParentChanged, "protected override OnTransformParentChanged()")
    KAVRIN_METHOD(MaskableGraphic_OnCanvasHierarchyChanged, "protected override OnCanvasHierarchyChanged()")
    KAVRIN_METHOD(MaskableGraphic_RecalculateClipping, "public virtual RecalculateClipping()")
    KAVRIN_METHOD(MaskableGraphic_RecalculateMasking, "public virtual RecalculateMasking()")
    KAVRIN_METHOD(MaskableGraphic_UpdateClipParent, "private UpdateClipParent()")
KAVRIN_END_CLASS()
