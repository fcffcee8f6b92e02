// ZolvaEngine.UI.AspectRatioFitter: keeps its rectangle at a width-to-height ratio, deriving one
// side from the other or fitting into (or covering) the parent rectangle. It applies its size
// directly whenever something relevant changes; its layout callbacks do nothing. Enabling defers
// the first update to the next frame's Update.

#include "Scripts/UI/Layout.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace ZolvaEngine
{
namespace UI
{
namespace
{
// Masks handed to the tracker to say which side the fitter controls. The modes that derive a
// single side pass just one of them, so the side they read from is not marked as driven.
constexpr int32_t kAspectDrivenSizeDeltaX = 4096;
constexpr int32_t kAspectDrivenSizeDeltaY = 8192;
// Anchors, anchored position and size delta.
constexpr int32_t kAspectDrivenStretch = 16134;

// Steps down through the nested base structs to the Component part, which serves both for the
// component lookup and for naming the fitter as driver.
Component* AspectRatioFitterComponent(AspectRatioFitter* self) { return &self->base.base.base.base; }

void AspectRatioFitter_ctor(AspectRatioFitter* self)
{
    // With None, UpdateRect changes no size, so a new fitter leaves its rectangle alone until a
    // mode is chosen. The ratio of 1 describes a square.
    self->m_AspectMode = AspectRatioFitterAspectMode::None;
    self->m_AspectRatio = 1;
}

// Looks the component up on first use and again whenever the cached one no longer passes the alive
// test. The result can still fail that test, which is why UpdateRect checks it before use.
RectTransform* AspectRatioFitter_get_rectTransform(AspectRatioFitter* self)
{
    if (!LayoutIsAlive(self->m_Rect))
        self->m_Rect = reinterpret_cast<RectTransform*>(Component_GetComponentOf(AspectRatioFitterComponent(self), ZolvaEngine_RectTransform));
    return self->m_Rect;
}

// Despite its name this sets no flag: the rectangle is recomputed before the call returns. Only
// m_DelayedSetDirty postpones work.
void AspectRatioFitter_SetDirty(AspectRatioFitter* self) { AspectRatioFitter_UpdateRect(self); }

AspectRatioFitterAspectMode AspectRatioFitter_get_aspectMode(AspectRatioFitter* self) { return self->m_AspectMode; }
void AspectRatioFitter_set_aspectMode(AspectRatioFitter* self, AspectRatioFitterAspectMode value)
{
    if (self->m_AspectMode == value)
        return;
    // The field must be written before SetDirty, because UpdateRect reads the mode from it at
    // once.
    self->m_AspectMode = value;
    AspectRatioFitter_SetDirty(self);
}
float AspectRatioFitter_get_aspectRatio(AspectRatioFitter* self) { return self->m_AspectRatio; }
void AspectRatioFitter_set_aspectRatio(AspectRatioFitter* self, float value)
{
    // Exact comparison: a NaN written over a NaN counts as a change.
    if (self->m_AspectRatio == value)
        return;
    self->m_AspectRatio = value;
    AspectRatioFitter_SetDirty(self);
}

// Only raises the flag; no size is touched until Update sees it.
void AspectRatioFitter_OnEnable(AspectRatioFitter* self) { self->m_DelayedSetDirty = true; }

void AspectRatioFitter_OnDisable(AspectRatioFitter* self)
{
    // Gives up the driven properties first, then asks for a layout pass so that the surroundings
    // can settle without this fitter. The size last applied is not restored here.
    DrivenRectTransformTracker_Clear(&self->m_Tracker);
    LayoutRebuilder_MarkLayoutForRebuild(AspectRatioFitter_get_rectTransform(self));
}

void AspectRatioFitter_Update(AspectRatioFitter* self)
{
    if (!self->m_DelayedSetDirty)
        return;
    // Lowered before the work, so the update runs once per request, and a request raised while it
    // runs is kept for the next Update rather than wiped out.
    self->m_DelayedSetDirty = false;
    AspectRatioFitter_SetDirty(self);
}

void AspectRatioFitter_OnRectTransformDimensionsChange(AspectRatioFitter* self) { AspectRatioFitter_UpdateRect(self); }

// The parent's size, (0, 0) without a parent rect transform.
Vector2 AspectRatioFitter_GetParentSize(AspectRatioFitter* self)
{
    // Needs an existing rect transform, which UpdateRect has made sure of before it gets here.
    Transform* parent = Transform_get_parent(&AspectRatioFitter_get_rectTransform(self)->base);
    // A parent that is a plain Transform has no rectangle, so it counts as having no size, just
    // like a missing parent. The type test must come before the cast below.
    if (parent == nullptr || kavrin_object_isinst(&parent->base.base.header, ZolvaEngine_RectTransform) == nullptr)
        return {0, 0};
    const Rect rect = RectTransform_get_rect(reinterpret_cast<RectTransform*>(parent));
    return {rect.m_Width, rect.m_Height};
}

// The size delta that yields `size` under the current anchors.
float AspectRatioFitter_GetSizeDeltaToProduceSize(AspectRatioFitter* self, float size, int32_t axis)
{
    // The anchors already give the rectangle a share of the parent's size, and the size delta is
    // what has to be added to it. With size 50, a parent 200 wide and anchors from 0.25 to 0.75,
    // the share is 100 and the result is 50 - 100 = -50. Axis 0 is the width; any other value is
    // treated as the height.
    RectTransform* rect = AspectRatioFitter_get_rectTransform(self);
    const Vector2 parentSize = AspectRatioFitter_GetParentSize(self);
    const Vector2 anchorMin = RectTransform_get_anchorMin(rect);
    const Vector2 anchorMax = RectTransform_get_anchorMax(rect);
    return axis == 0 ? size - parentSize.x * (anchorMax.x - anchorMin.x) : size - parentSize.y * (anchorMax.y - anchorMin.y);
}

// Both callbacks have to exist because the class is registered as a layout controller, but
// UpdateRect has already written the size by itself.
void AspectRatioFitter_SetLayoutHorizontal(AspectRatioFitter*) {}
void AspectRatioFitter_SetLayoutVertical(AspectRatioFitter*) {}
}

// Every trigger ends up here: a changed property, the deferred update after enabling, and a change
// of the rectangle's dimensions. It starts from an empty tracker each time and then claims just
// what the current mode controls.
void AspectRatioFitter_UpdateRect(AspectRatioFitter* self)
{
    // An inactive fitter returns before the tracker is touched. A property changed in that state
    // is still stored, and the update requested by OnEnable applies it later.
    if (!LayoutUIBehaviourIsActive(&self->base))
        return;
    // Cleared before the mode is examined, so properties claimed under the previous mode do not
    // stay marked as driven. After a switch to None the tracker simply stays empty.
    DrivenRectTransformTracker_Clear(&self->m_Tracker);
    RectTransform* rect = AspectRatioFitter_get_rectTransform(self);
    if (!LayoutIsAlive(rect))
        return;
    Object* driver = &AspectRatioFitterComponent(self)->base;
    switch (self->m_AspectMode)
    {
    case AspectRatioFitterAspectMode::WidthControlsHeight:
        DrivenRectTransformTracker_Add(&self->m_Tracker, driver, &rect->base, kAspectDrivenSizeDeltaY);
        // Axis 1 is the height. A width of 160 with a ratio of 2 gives a height of 80.
        RectTransform_SetSizeWithCurrentAnchors(rect, 1, RectTransform_get_rect(rect).m_Width / self->m_AspectRatio);
        break;
    case AspectRatioFitterAspectMode::HeightControlsWidth:
        DrivenRectTransformTracker_Add(&self->m_Tracker, driver, &rect->base, kAspectDrivenSizeDeltaX);
        // Axis 0 is the width. A height of 90 with a ratio of 2 gives a width of 180.
        RectTransform_SetSizeWithCurrentAnchors(rect, 0, RectTransform_get_rect(rect).m_Height * self->m_AspectRatio);
        break;
    case AspectRatioFitterAspectMode::FitInParent:
    case AspectRatioFitterAspectMode::EnvelopeParent:
    {
        // These modes overwrite anchors, position and both sides, so the mask covers them all,
        // including the two single-side bits above.
        DrivenRectTransformTracker_Add(&self->m_Tracker, driver, &rect->base, kAspectDrivenStretch);
        // The anchors must be set to the parent's corners before the size delta is worked out,
        // since GetSizeDeltaToProduceSize reads the current ones. For a wanted width of 100 in a
        // parent 200 wide, full anchors give -100; leftover anchors that meet in one point would
        // give 100 instead.
        RectTransform_set_anchorMin(rect, {0, 0});
        RectTransform_set_anchorMax(rect, {1, 1});
        RectTransform_set_anchoredPosition(rect, {0, 0});
        // Under full anchors a delta of 0 makes a side equal to the parent's. One side keeps that
        // 0 and only the other is computed below.
        Vector2 sizeDelta{0, 0};
        const Vector2 parentSize = AspectRatioFitter_GetParentSize(self);
        // Fitting into a wider parent fills its height; enveloping it fills its width.
        const bool wider = parentSize.y * self->m_AspectRatio < parentSize.x;
        // Take a parent of 200 by 100 and a ratio of 1, so wider is true because 100 < 200.
        // FitInParent goes to the else branch: x = 100 - 200 = -100, a rectangle of 100 by 100
        // inside the parent. EnvelopeParent takes the first branch: y = 200 - 100 = 100, a
        // rectangle of 200 by 200 that covers it. For a narrower parent the two modes swap
        // branches.
        if (wider != (self->m_AspectMode == AspectRatioFitterAspectMode::FitInParent))
            sizeDelta.y = AspectRatioFitter_GetSizeDeltaToProduceSize(self, parentSize.x / self->m_AspectRatio, 1);
        else
            sizeDelta.x = AspectRatioFitter_GetSizeDeltaToProduceSize(self, parentSize.y * self->m_AspectRatio, 0);
        RectTransform_set_sizeDelta(rect, sizeDelta);
        break;
    }
    // None lands here, with the tracker already cleared and the rectangle left at its present
    // size.
    default:
        break;
    }
}
}
}

using namespace ZolvaEngine::UI;

// m_AspectMode is a serialized field of this type, so the numbers should stay fixed; renumbering
// would change what stored values mean. They also have to agree with the C++ enum that the switch
// in UpdateRect uses.
KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_AspectRatioFitter_AspectMode, AspectRatioFitterAspectMode, ZolvaEngine::kUIAssembly,
                   "public enum ZolvaEngine.UI.AspectRatioFitter/AspectMode : int")
    KAVRIN_ENUM_VALUE(None, 0)
    KAVRIN_ENUM_VALUE(WidthControlsHeight, 1)
    KAVRIN_ENUM_VALUE(HeightControlsWidth, 2)
    KAVRIN_ENUM_VALUE(FitInParent, 3)
    KAVRIN_ENUM_VALUE(EnvelopeParent, 4)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_AspectRatioFitter, AspectRatioFitter, ZolvaEngine::kUIAssembly,
                   "[ZolvaEngine.AddComponentMenu(\"Layout/Aspect Ratio Fitter\")] public class ZolvaEngine.UI.AspectRatioFitter : "
                   "ZolvaEngine.EventSystems.UIBehaviour, ZolvaEngine.UI.ILayoutController, ZolvaEngine.UI.ILayoutSelfController")
    KAVRIN_FIELD(m_AspectMode, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_AspectRatio, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_Rect, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_DelayedSetDirty, "private")
    KAVRIN_FIELD(m_Tracker, "private")
    KAVRIN_METHOD(AspectRatioFitter_ctor, "protected .ctor()")
    KAVRIN_METHOD(AspectRatioFitter_get_aspectMode, "public get_aspectMode()")
    KAVRIN_METHOD(AspectRatioFitter_set_aspectMode, "public set_aspectMode(value)")
    KAVRIN_METHOD(AspectRatioFitter_get_aspectRatio, "public get_aspectRatio()")
    KAVRIN_METHOD(AspectRatioFitter_set_aspectRatio, "public set_aspectRatio(value)")
    KAVRIN_METHOD(AspectRatioFitter_get_rectTransform, "private get_rectTransform()")
    KAVRIN_METHOD(AspectRatioFitter_OnEnable, "protected override OnEnable()")
    KAVRIN_METHOD(AspectRatioFitter_OnDisable, "protected override OnDisable()")
    KAVRIN_METHOD(AspectRatioFitter_Update, "protected virtual Update()")
    KAVRIN_METHOD(AspectRatioFitter_OnRectTransformDimensionsChange, "protected override OnRectTransformDimensionsChange()")
    KAVRIN_METHOD(AspectRatioFitter_UpdateRect, "private UpdateRect()")
    KAVRIN_METHOD(AspectRatioFitter_GetSizeDeltaToProduceSize, "private GetSizeDeltaToProduceSize(size, axis)")
    KAVRIN_METHOD(AspectRatioFitter_GetParentSize, "private GetParentSize()")
    KAVRIN_METHOD(AspectRatioFitter_SetLayoutHorizontal, "public virtual SetLayoutHorizontal()")
    KAVRIN_METHOD(AspectRatioFitter_SetLayoutVertical, "public virtual SetLayoutVertical()")
    KAVRIN_METHOD(AspectRatioFitter_SetDirty, "protected SetDirty()")
KAVRIN_END_CLASS()
