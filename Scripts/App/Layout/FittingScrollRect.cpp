// App.FittingScrollRect: a scroll view that sizes its content like a content size fitter.

#include "Scripts/App/Layout/SizeFitters.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Layout/AppLayoutSupport.h"
#include "Scripts/App/Layout/AutoHideScrollbar.h"
#include "Scripts/Engine/CoreModule/Events.h"

#include "Platform/Kavrin/KavrinCoroutine.h"
#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
using namespace ZolvaEngine;
using namespace ZolvaEngine::UI;

// Fits a scroll view's content rectangle to its minimum or preferred size, separately for width
// and height, during the layout passes. Each pass runs the ScrollRect version first and then
// FitContent for its own axis; the horizontal pass also empties m_FitTracker, so it has to run
// before the vertical one. The property setters mark the layout dirty when a value really changes.
// Apart from the fitting, Awake can link scroll events to an auto-hiding scrollbar, and OnEnable
// can start a coroutine that picks the movement type from the scrollbar's state.
constexpr int32_t kFittingDrivenSizeX = 4096;
constexpr int32_t kFittingDrivenSizeY = 8192;
// A fit value other than these two, such as 0, makes FitContent leave that axis alone.
constexpr int32_t kFittingFitMin = 1;
constexpr int32_t kFittingFitPreferred = 2;

Component* FittingComponent(FittingScrollRect* self) { return &self->base.base.base.base.base; }

RectTransform* FittingOwnRect(FittingScrollRect* self)
{
    // The looked-up rectangle is kept in m_OwnRect and fetched again once the kept one is no
    // longer alive.
    if (!LayoutIsAlive(self->m_OwnRect))
        self->m_OwnRect = LayoutRectTransformOf(FittingComponent(self));
    return self->m_OwnRect;
}

void FittingSetDirty(FittingScrollRect* self) { AppLayoutCallBase(ZolvaEngine_UI_ScrollRect, "SetDirty", &self->base); }

template <class T>
void FittingSet(FittingScrollRect* self, T& field, T value)
{
    // Writing the value a field already holds does not mark the layout dirty, so repeated
    // assignments ask for no rebuild.
    if (SetStructIfChanged(field, value))
        FittingSetDirty(self);
}

int32_t FittingScrollRect_get_horizontalFit(FittingScrollRect* self) { return self->horizontalFit; }
void FittingScrollRect_set_horizontalFit(FittingScrollRect* self, int32_t value) { FittingSet(self, self->horizontalFit, value); }
int32_t FittingScrollRect_get_verticalFit(FittingScrollRect* self) { return self->verticalFit; }
void FittingScrollRect_set_verticalFit(FittingScrollRect* self, int32_t value) { FittingSet(self, self->verticalFit, value); }
bool FittingScrollRect_get_showScrollbarOnScroll(FittingScrollRect* self) { return self->showScrollbarOnScroll; }
void FittingScrollRect_set_showScrollbarOnScroll(FittingScrollRect* self, bool value) { FittingSet(self, self->showScrollbarOnScroll, value); }

void FittingScrollRect_ctor(FittingScrollRect* self) { AppLayoutCallBase(ZolvaEngine_UI_ScrollRect, ".ctor", &self->base); }

void FittingScrollRect_Awake(FittingScrollRect* self)
{
    AppLayoutCallBase(ZolvaEngine_UI_ScrollRect, "Awake", &self->base);
    // The flag decides about the listener here and nowhere else: its setter stores the value and
    // marks the layout dirty, but adds no listener.
    if (!self->showScrollbarOnScroll || self->base.m_OnValueChanged == nullptr)
        return;
    // The name and the parameter count must match the registered OnScrolled(position). The static
    // lookup is shared by all instances, while the delegate made below is bound to this one.
    static kavrin::Method* handler = kavrin_class_get_method_from_name(App_FittingScrollRect, "OnScrolled", 1);
    auto* callback = reinterpret_cast<Events::EventCallback1<Vector2>*>(
        kavrin_delegate_new(Events::EventCallbackClass<Vector2>(), reinterpret_cast<kavrin::Object*>(self), handler));
    Events::ZolvaEvent1_AddListener<Vector2>(&self->base.m_OnValueChanged->base, callback);
}

// One frame after enabling, the scroll view bounces only when its vertical scrollbar is shown, and
// starts at the top.
kavrin::IEnumerator* FittingScrollRect_AdjustMovement(FittingScrollRect* self)
{
    if (!LayoutIsAlive(self->base.m_VerticalScrollbar))
        co_return;
    co_yield nullptr;
    // The bar is read again after the wait, because it may have been destroyed or replaced during
    // that frame.
    Scrollbar* bar = self->base.m_VerticalScrollbar;
    if (!LayoutIsAlive(bar))
        co_return;
    // activeSelf is the bar object's own flag, so a bar under an inactive parent still counts as
    // shown.
    const bool shown = GameObject_get_activeSelf(Component_get_gameObject(reinterpret_cast<Component*>(bar)));
    self->base.m_MovementType = shown ? ScrollRectMovementType::Elastic : ScrollRectMovementType::Clamped;
    Scrollbar_set_value(bar, 1.0f);
}

void FittingScrollRect_OnEnable(FittingScrollRect* self)
{
    AppLayoutCallBase(ZolvaEngine_UI_ScrollRect, "OnEnable", &self->base);
    FittingSetDirty(self);
    if (self->adjustMovementOnEnable)
        MonoBehaviour_StartCoroutine(&self->base.base.base, FittingScrollRect_AdjustMovement(self));
}

void FittingScrollRect_OnDisable(FittingScrollRect* self)
{
    // The claim on the content's size is given up first, then a rebuild is requested so that the
    // layout can settle without it.
    DrivenRectTransformTracker_Clear(&self->m_FitTracker);
    LayoutRebuilder_MarkLayoutForRebuild(FittingOwnRect(self));
    AppLayoutCallBase(ZolvaEngine_UI_ScrollRect, "OnDisable", &self->base);
}

void FittingScrollRect_FitContent(FittingScrollRect* self, int32_t axis)
{
    const int32_t fit = axis == 0 ? self->horizontalFit : self->verticalFit;
    RectTransform* content = self->base.m_Content;
    // These checks come before the tracker call, so an axis that is not fitted is not registered
    // as driven either.
    if ((fit != kFittingFitMin && fit != kFittingFitPreferred) || !LayoutIsAlive(content))
        return;
    DrivenRectTransformTracker_Add(&self->m_FitTracker, &FittingComponent(self)->base, &content->base, axis == 0 ? kFittingDrivenSizeX : kFittingDrivenSizeY);
    // For a content with minimum width 120 and preferred width 300, fit 1 on axis 0 gives a width
    // of 120 and fit 2 gives 300.
    const float size = fit == kFittingFitMin ? LayoutUtility_GetMinSize(content, axis) : LayoutUtility_GetPreferredSize(content, axis);
    RectTransform_SetSizeWithCurrentAnchors(content, axis, size);
}

void FittingScrollRect_SetLayoutHorizontal(FittingScrollRect* self)
{
    // Cleared in this pass and not in the vertical one, which adds its height entry beside the
    // width entry made here. Clearing there too would drop the width entry.
    DrivenRectTransformTracker_Clear(&self->m_FitTracker);
    AppLayoutCallBase(ZolvaEngine_UI_ScrollRect, "SetLayoutHorizontal", &self->base);
    FittingScrollRect_FitContent(self, 0);
}

void FittingScrollRect_SetLayoutVertical(FittingScrollRect* self)
{
    AppLayoutCallBase(ZolvaEngine_UI_ScrollRect, "SetLayoutVertical", &self->base);
    FittingScrollRect_FitContent(self, 1);
}
}

void FittingScrollRect_OnScrolled(FittingScrollRect* self, Vector2)
{
    Scrollbar* bar = self->base.m_VerticalScrollbar;
    // A plain Scrollbar is ignored. The type test is what makes the cast on the next line valid.
    if (LayoutIsAlive(bar) && kavrin_object_isinst(reinterpret_cast<kavrin::Object*>(bar), App_AutoHideScrollbar) != nullptr)
        AutoHideScrollbar_Show(reinterpret_cast<AutoHideScrollbar*>(bar));
}
}

using namespace App;

// Awake finds OnScrolled through the name registered here, so the two strings have to change
// together.
KAVRIN_BEGIN_CLASS(App_FittingScrollRect, FittingScrollRect, kAppScriptAssembly, "public class App.FittingScrollRect : ZolvaEngine.UI.ScrollRect")
    KAVRIN_FIELD(horizontalFit, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(verticalFit, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(showScrollbarOnScroll, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(m_FitTracker, "private")
    KAVRIN_FIELD(adjustMovementOnEnable, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(m_OwnRect, "[System.NonSerialized] private")
    KAVRIN_METHOD(FittingScrollRect_ctor, "public .ctor()")
    KAVRIN_METHOD(FittingScrollRect_get_horizontalFit, "public get_horizontalFit()")
    KAVRIN_METHOD(FittingScrollRect_set_horizontalFit, "public set_horizontalFit(value)")
    KAVRIN_METHOD(FittingScrollRect_get_verticalFit, "public get_verticalFit()")
    KAVRIN_METHOD(FittingScrollRect_set_verticalFit, "public set_verticalFit(value)")
    KAVRIN_METHOD(FittingScrollRect_get_showScrollbarOnScroll, "public get_showScrollbarOnScroll()")
    KAVRIN_METHOD(FittingScrollRect_set_showScrollbarOnScroll, "public set_showScrollbarOnScroll(value)")
    KAVRIN_METHOD(FittingScrollRect_Awake, "protected override Awake()")
    KAVRIN_METHOD(FittingScrollRect_OnScrolled, "private OnScrolled(position)")
    KAVRIN_METHOD(FittingScrollRect_AdjustMovement, "private AdjustMovement()")
    KAVRIN_METHOD(FittingScrollRect_OnEnable, "protected override OnEnable()")
    KAVRIN_METHOD(FittingScrollRect_OnDisable, "protected override OnDisable()")
    KAVRIN_METHOD(FittingScrollRect_SetLayoutHorizontal, "public override SetLayoutHorizontal()")
    KAVRIN_METHOD(FittingScrollRect_SetLayoutVertical, "public override SetLayoutVertical()")
KAVRIN_END_CLASS()
