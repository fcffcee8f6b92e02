// ZolvaEngine.UI.ContentSizeFitter: sizes its own rectangle along either axis to the minimum or
// preferred size its object's layout elements report. A self controller: the rebuilder calls it
// before the other controllers of the object, and it marks its layout whenever its settings or
// its rectangle change.

#include "Scripts/UI/Layout.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace ZolvaEngine
{
namespace UI
{
namespace
{
// The two axis values are separate bits, 1 << 12 and 1 << 13, so one axis can be recorded as
// driven without the other.
constexpr int32_t kFitterDrivenNone = 0;
constexpr int32_t kFitterDrivenSizeDeltaX = 4096;
constexpr int32_t kFitterDrivenSizeDeltaY = 8192;

Component* ContentSizeFitterComponent(ContentSizeFitter* self) { return &self->base.base.base.base; }

// With both axes unconstrained, a new fitter leaves its rectangle's size alone until a mode is
// set.
void ContentSizeFitter_ctor(ContentSizeFitter* self)
{
    self->m_HorizontalFit = ContentSizeFitterFitMode::Unconstrained;
    self->m_VerticalFit = ContentSizeFitterFitMode::Unconstrained;
}

// Looks the rectangle up on first use and again whenever the cached one is no longer alive. The
// lookup can still yield nothing usable, which is why the fitting method checks the result again.
RectTransform* ContentSizeFitter_get_rectTransform(ContentSizeFitter* self)
{
    if (!LayoutIsAlive(self->m_Rect))
        self->m_Rect = reinterpret_cast<RectTransform*>(Component_GetComponentOf(ContentSizeFitterComponent(self), ZolvaEngine_RectTransform));
    return self->m_Rect;
}

// An inactive fitter asks for no rebuild. Setters called meanwhile still store their value, and
// OnEnable marks the layout later, so the new mode is picked up then.
void ContentSizeFitter_SetDirty(ContentSizeFitter* self)
{
    if (!LayoutUIBehaviourIsActive(&self->base))
        return;
    LayoutRebuilder_MarkLayoutForRebuild(ContentSizeFitter_get_rectTransform(self));
}

ContentSizeFitterFitMode ContentSizeFitter_get_horizontalFit(ContentSizeFitter* self) { return self->m_HorizontalFit; }
void ContentSizeFitter_set_horizontalFit(ContentSizeFitter* self, ContentSizeFitterFitMode value)
{
    // Setting the same mode again ends here, so it costs no layout rebuild.
    if (self->m_HorizontalFit == value)
        return;
    self->m_HorizontalFit = value;
    ContentSizeFitter_SetDirty(self);
}
ContentSizeFitterFitMode ContentSizeFitter_get_verticalFit(ContentSizeFitter* self) { return self->m_VerticalFit; }
void ContentSizeFitter_set_verticalFit(ContentSizeFitter* self, ContentSizeFitterFitMode value)
{
    if (self->m_VerticalFit == value)
        return;
    self->m_VerticalFit = value;
    ContentSizeFitter_SetDirty(self);
}

void ContentSizeFitter_OnEnable(ContentSizeFitter* self) { ContentSizeFitter_SetDirty(self); }

// Releases the driven properties, then marks the layout directly. Going through SetDirty would put
// the request behind its active check, which could drop it while the component is being switched
// off.
void ContentSizeFitter_OnDisable(ContentSizeFitter* self)
{
    DrivenRectTransformTracker_Clear(&self->m_Tracker);
    LayoutRebuilder_MarkLayoutForRebuild(ContentSizeFitter_get_rectTransform(self));
}

void ContentSizeFitter_OnRectTransformDimensionsChange(ContentSizeFitter* self) { ContentSizeFitter_SetDirty(self); }

// Must run before the vertical pass. It clears the tracker for both axes and the vertical pass
// only adds to it, so the reverse order would lose the record that the height is driven.
void ContentSizeFitter_SetLayoutHorizontal(ContentSizeFitter* self)
{
    DrivenRectTransformTracker_Clear(&self->m_Tracker);
    ContentSizeFitter_HandleSelfFittingAlongAxis(self, 0);
}

void ContentSizeFitter_SetLayoutVertical(ContentSizeFitter* self) { ContentSizeFitter_HandleSelfFittingAlongAxis(self, 1); }
}

// Fits one axis, 0 for width and 1 for height. With a horizontal mode of PreferredSize and a
// reported preferred width of 120, axis 0 sets the width to 120 and leaves the height to the other
// pass.
void ContentSizeFitter_HandleSelfFittingAlongAxis(ContentSizeFitter* self, int32_t axis)
{
    const ContentSizeFitterFitMode fitting = axis == 0 ? self->m_HorizontalFit : self->m_VerticalFit;
    RectTransform* rect = ContentSizeFitter_get_rectTransform(self);
    // Without a living rectangle there is nothing to size or to record as driven, so the pass ends
    // quietly.
    if (!LayoutIsAlive(rect))
        return;
    Object* driver = &ContentSizeFitterComponent(self)->base;
    if (fitting == ContentSizeFitterFitMode::Unconstrained)
    {
        // The fitter still registers with the tracker, but claims no property, so the size on this
        // axis stays free for others to edit.
        DrivenRectTransformTracker_Add(&self->m_Tracker, driver, &rect->base, kFitterDrivenNone);
        return;
    }
    DrivenRectTransformTracker_Add(&self->m_Tracker, driver, &rect->base, axis == 0 ? kFitterDrivenSizeDeltaX : kFitterDrivenSizeDeltaY);
    // Unconstrained has already returned, so any mode other than MinSize takes the preferred size.
    // m_Rect is the same pointer as rect here, because the getter above has just refreshed it.
    const float size = fitting == ContentSizeFitterFitMode::MinSize ? LayoutUtility_GetMinSize(self->m_Rect, axis)
                                                                    : LayoutUtility_GetPreferredSize(self->m_Rect, axis);
    // The size is measured before it is written, and the property was recorded as driven before
    // that.
    RectTransform_SetSizeWithCurrentAnchors(rect, axis, size);
}
}
}

using namespace ZolvaEngine::UI;

// These numbers are what the serialized fit fields hold, so changing them would alter the meaning
// of saved settings.
KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_ContentSizeFitter_FitMode, ContentSizeFitterFitMode, ZolvaEngine::kUIAssembly,
                   "public enum ZolvaEngine.UI.ContentSizeFitter/FitMode : int")
    KAVRIN_ENUM_VALUE(Unconstrained, 0)
    KAVRIN_ENUM_VALUE(MinSize, 1)
    KAVRIN_ENUM_VALUE(PreferredSize, 2)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_ContentSizeFitter, ContentSizeFitter, ZolvaEngine::kUIAssembly,
                   "[ZolvaEngine.AddComponentMenu(\"Layout/Content Size Fitter\", 141)] public class ZolvaEngine.UI.ContentSizeFitter : "
                   "ZolvaEngine.EventSystems.UIBehaviour, ZolvaEngine.UI.ILayoutController, ZolvaEngine.UI.ILayoutSelfController")
    KAVRIN_FIELD(m_HorizontalFit, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(m_VerticalFit, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(m_Rect, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_Tracker, "private")
    KAVRIN_METHOD(ContentSizeFitter_ctor, "protected .ctor()")
    KAVRIN_METHOD(ContentSizeFitter_get_horizontalFit, "public get_horizontalFit()")
    KAVRIN_METHOD(ContentSizeFitter_set_horizontalFit, "public set_horizontalFit(value)")
    KAVRIN_METHOD(ContentSizeFitter_get_verticalFit, "public get_verticalFit()")
    KAVRIN_METHOD(ContentSizeFitter_set_verticalFit, "public set_verticalFit(value)")
    KAVRIN_METHOD(ContentSizeFitter_get_rectTransform, "private get_rectTransform()")
    KAVRIN_METHOD(ContentSizeFitter_OnEnable, "protected override OnEnable()")
    KAVRIN_METHOD(ContentSizeFitter_OnDisable, "protected override OnDisable()")
    KAVRIN_METHOD(ContentSizeFitter_OnRectTransformDimensionsChange, "protected override OnRectTransformDimensionsChange()")
    KAVRIN_METHOD(ContentSizeFitter_HandleSelfFittingAlongAxis, "private HandleSelfFittingAlongAxis(axis)")
    KAVRIN_METHOD(ContentSizeFitter_SetLayoutHorizontal, "public virtual SetLayoutHorizontal()")
    KAVRIN_METHOD(ContentSizeFitter_SetLayoutVertical, "public virtual SetLayoutVertical()")
    KAVRIN_METHOD(ContentSizeFitter_SetDirty, "protected SetDirty()")
KAVRIN_END_CLASS()
