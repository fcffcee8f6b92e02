// App.PaddedContentSizeFitter: a content size fitter that measures its target and adds a padding.

#include "Scripts/App/Layout/SizeFitters.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Layout/AppLayoutSupport.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
using namespace ZolvaEngine;
using namespace ZolvaEngine::UI;

// Resizes the fitter's own rectangle to the measured minimum or preferred size of a target, plus a
// fixed padding per axis. Both layout entry points reach FitAxis through a virtual call, and
// FitAxis does the measuring and sizing. The horizontal pass empties the shared tracker and the
// vertical pass only adds to it, so the horizontal pass has to run first.
constexpr int32_t kPaddedDrivenSizeX = 4096;
constexpr int32_t kPaddedDrivenSizeY = 8192;

Component* PaddedComponent(PaddedContentSizeFitter* self) { return &self->base.base.base.base.base; }

Vector2 PaddedContentSizeFitter_get_padding(PaddedContentSizeFitter* self) { return self->padding; }

void PaddedContentSizeFitter_SetLayoutHorizontal(PaddedContentSizeFitter* self)
{
    DrivenRectTransformTracker_Clear(&self->m_PaddedTracker);
    PaddedContentSizeFitter_FitAxisVirtual(self, 0);
}
// Leaves the tracker alone: a clear here would drop the width entry that the horizontal pass has
// just added.
void PaddedContentSizeFitter_SetLayoutVertical(PaddedContentSizeFitter* self) { PaddedContentSizeFitter_FitAxisVirtual(self, 1); }

// Gives up the driven size properties and asks for a rebuild before the base class runs its own
// OnDisable. The size set last is not put back here.
void PaddedContentSizeFitter_OnDisable(PaddedContentSizeFitter* self)
{
    DrivenRectTransformTracker_Clear(&self->m_PaddedTracker);
    LayoutRebuilder_MarkLayoutForRebuild(PaddedContentSizeFitter_OwnRect(self));
    AppLayoutCallBase(ZolvaEngine_UI_ContentSizeFitter, "OnDisable", &self->base);
}
}

void PaddedContentSizeFitter_ctor(PaddedContentSizeFitter* self) { AppLayoutCallBase(ZolvaEngine_UI_ContentSizeFitter, ".ctor", &self->base); }

RectTransform* PaddedContentSizeFitter_OwnRect(PaddedContentSizeFitter* self)
{
    // The rectangle is cached in the base class's field and looked up again once the cached one is
    // no longer alive.
    if (!LayoutIsAlive(self->base.m_Rect))
        self->base.m_Rect = LayoutRectTransformOf(PaddedComponent(self));
    return self->base.m_Rect;
}

void PaddedContentSizeFitter_set_padding(PaddedContentSizeFitter* self, Vector2 value)
{
    // An equal value stops here, so writing the same padding repeatedly does not dirty the layout.
    if (ValueEquals(self->padding, value))
        return;
    self->padding = value;
    AppLayoutCallBase(ZolvaEngine_UI_ContentSizeFitter, "SetDirty", &self->base);
}

void PaddedContentSizeFitter_FitAxisVirtual(PaddedContentSizeFitter* self, int32_t axis)
{
    // Found once by name and parameter count (1), then called virtually, so a subclass's override
    // of FitAxis is the one that runs.
    static kavrin::Method* fitAxis = kavrin_class_get_method_from_name(App_PaddedContentSizeFitter, "FitAxis", 1);
    kavrin::CallVirtual<void>(fitAxis, self, axis);
}

void PaddedContentSizeFitter_FitAxis(PaddedContentSizeFitter* self, int32_t axis)
{
    const ContentSizeFitterFitMode fit = axis == 0 ? self->base.m_HorizontalFit : self->base.m_VerticalFit;
    // An unconstrained axis is left wholly alone: it is not driven and gets no padding.
    if (fit == ContentSizeFitterFitMode::Unconstrained)
        return;
    RectTransform* own = PaddedContentSizeFitter_OwnRect(self);
    if (!LayoutIsAlive(own))
        return;
    DrivenRectTransformTracker_Add(&self->m_PaddedTracker, &PaddedComponent(self)->base, &own->base, axis == 0 ? kPaddedDrivenSizeX : kPaddedDrivenSizeY);
    // Without a target the fitter measures its own rectangle, as a plain content size fitter does.
    RectTransform* measured = LayoutIsAlive(self->target) ? self->target : own;
    const float size = fit == ContentSizeFitterFitMode::MinSize ? LayoutUtility_GetMinSize(measured, axis) : LayoutUtility_GetPreferredSize(measured, axis);
    // The padding is the total for the axis, not per side: a preferred width of 120 with padding.x
    // 16 gives 136. The fitter's own rectangle is resized even when the target was the one
    // measured.
    RectTransform_SetSizeWithCurrentAnchors(own, axis, size + (axis == 0 ? self->padding.x : self->padding.y));
}
}

using namespace App;

// FitAxis must stay registered under this name with one parameter, because FitAxisVirtual looks it
// up that way.
KAVRIN_BEGIN_CLASS(App_PaddedContentSizeFitter, PaddedContentSizeFitter, kAppScriptAssembly,
                   "public class App.PaddedContentSizeFitter : ZolvaEngine.UI.ContentSizeFitter")
    KAVRIN_FIELD(target, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(padding, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(m_PaddedTracker, "private")
    KAVRIN_METHOD(PaddedContentSizeFitter_ctor, "public .ctor()")
    KAVRIN_METHOD(PaddedContentSizeFitter_get_padding, "public get_padding()")
    KAVRIN_METHOD(PaddedContentSizeFitter_set_padding, "public set_padding(value)")
    KAVRIN_METHOD(PaddedContentSizeFitter_FitAxis, "protected virtual FitAxis(axis)")
    KAVRIN_METHOD(PaddedContentSizeFitter_SetLayoutHorizontal, "public override SetLayoutHorizontal()")
    KAVRIN_METHOD(PaddedContentSizeFitter_SetLayoutVertical, "public override SetLayoutVertical()")
    KAVRIN_METHOD(PaddedContentSizeFitter_OnDisable, "protected override OnDisable()")
KAVRIN_END_CLASS()
