// App.ReflowSizeFitter: one side of its rectangle from the other, keeping about the reference area.

#include "Scripts/App/Layout/SizeFitters.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Layout/AppLayoutSupport.h"
#include "Scripts/App/Services/DeviceModel.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
using namespace ZolvaEngine;
using namespace ZolvaEngine::UI;

// Derives one side of a rectangle from its other side, so that text-like content gets shorter as
// it gets wider, or narrower as it gets taller. All sizing happens in UpdateSize, which runs on
// enabling, on a change of the rectangle's dimensions and when a setter changes a value on an
// active component. The layout pass itself does nothing here. The tracker holds at most the one
// side that is currently computed, and it is emptied at the start of each update.
constexpr int32_t kReflowDrivenSizeX = 4096;
constexpr int32_t kReflowDrivenSizeY = 8192;

Component* ReflowComponent(ReflowSizeFitter* self) { return &self->base.base.base.base; }

RectTransform* ReflowRect(ReflowSizeFitter* self)
{
    // Cached after the first lookup; a rectangle that is no longer alive is looked up again.
    if (!LayoutIsAlive(self->m_Rect))
        self->m_Rect = LayoutRectTransformOf(ReflowComponent(self));
    return self->m_Rect;
}

bool ReflowIsActive(ReflowSizeFitter* self) { return LayoutUIBehaviourIsActive(&self->base); }

// Settings take effect at once while the component is active.
template <class T>
void ReflowSet(ReflowSizeFitter* self, T& field, T value)
{
    // Without this check, a setter called with the value already held would resize the rectangle
    // for nothing.
    if (ValueEquals(field, value))
        return;
    field = value;
    // On an inactive component the new value is just stored; OnEnable applies it later.
    if (ReflowIsActive(self))
        ReflowSizeFitter_UpdateSize(self);
}

void ReflowSizeFitter_set_referenceWidth(ReflowSizeFitter* self, float value) { ReflowSet(self, self->referenceWidth, value); }
void ReflowSizeFitter_set_referenceHeight(ReflowSizeFitter* self, float value) { ReflowSet(self, self->referenceHeight, value); }
void ReflowSizeFitter_set_reflowFactor(ReflowSizeFitter* self, float value) { ReflowSet(self, self->reflowFactor, value); }
// A change of mode also changes which side is driven; UpdateSize handles that by clearing the
// tracker before it picks a side.
void ReflowSizeFitter_set_reflowMode(ReflowSizeFitter* self, int32_t value) { ReflowSet(self, self->reflowMode, value); }
void ReflowSizeFitter_set_minimumSize(ReflowSizeFitter* self, float value) { ReflowSet(self, self->minimumSize, value); }
void ReflowSizeFitter_set_applyOnTablet(ReflowSizeFitter* self, bool value) { ReflowSet(self, self->applyOnTablet, value); }
float ReflowSizeFitter_get_referenceWidth(ReflowSizeFitter* self) { return self->referenceWidth; }
float ReflowSizeFitter_get_referenceHeight(ReflowSizeFitter* self) { return self->referenceHeight; }
float ReflowSizeFitter_get_reflowFactor(ReflowSizeFitter* self) { return self->reflowFactor; }
int32_t ReflowSizeFitter_get_reflowMode(ReflowSizeFitter* self) { return self->reflowMode; }
float ReflowSizeFitter_get_minimumSize(ReflowSizeFitter* self) { return self->minimumSize; }
bool ReflowSizeFitter_get_applyOnTablet(ReflowSizeFitter* self) { return self->applyOnTablet; }

// A factor of 1 applies the computed correction in full; with 0 the result would stay at the
// reference side (or the minimum) whatever the other side is.
void ReflowSizeFitter_ctor(ReflowSizeFitter* self)
{
    self->reflowFactor = 1.0f;
    self->applyOnTablet = true;
}

void ReflowSizeFitter_OnEnable(ReflowSizeFitter* self)
{
    if (ReflowIsActive(self))
        ReflowSizeFitter_UpdateSize(self);
}

// Releases the driven side and requests a rebuild. The computed size stays on the rectangle until
// something else sets it.
void ReflowSizeFitter_OnDisable(ReflowSizeFitter* self)
{
    DrivenRectTransformTracker_Clear(&self->m_Tracker);
    LayoutRebuilder_MarkLayoutForRebuild(ReflowRect(self));
}

// Setting the size in UpdateSize can itself change the dimensions. The result depends only on the
// opposite side, which UpdateSize does not write, so a repeated call arrives at the same size.
void ReflowSizeFitter_OnRectTransformDimensionsChange(ReflowSizeFitter* self)
{
    if (ReflowIsActive(self))
        ReflowSizeFitter_UpdateSize(self);
}

// Both layout callbacks are empty because the size is already set by UpdateSize, outside the
// layout pass. They are there to satisfy the layout controller interfaces.
void ReflowSizeFitter_SetLayoutHorizontal(ReflowSizeFitter*) {}
void ReflowSizeFitter_SetLayoutVertical(ReflowSizeFitter*) {}
}

// Can be called directly; unlike the callbacks and setters, it does not check whether the
// component is active.
void ReflowSizeFitter_UpdateSize(ReflowSizeFitter* self)
{
    // Cleared before any early return, so a side driven under an earlier mode or setting does not
    // stay locked.
    DrivenRectTransformTracker_Clear(&self->m_Tracker);
    RectTransform* rect = ReflowRect(self);
    if (!LayoutIsAlive(rect))
        return;
    const float a = self->referenceWidth;
    const float b = self->referenceHeight;
    // The device is asked only when applyOnTablet is off; otherwise the rectangle reflows on every
    // device.
    const bool reflows = self->applyOnTablet || !DeviceModel_get_IsTablet();
    Object* driver = &ReflowComponent(self)->base;
    // A mode that matches neither branch leaves the size as it is, with nothing driven.
    if (self->reflowMode == kReflowHeightFromWidth)
    {
        // On an excluded tablet the side is set to its plain reference value. Neither the minimum
        // nor the factor applies, and the side is not registered as driven.
        if (!reflows)
        {
            RectTransform_SetSizeWithCurrentAnchors(rect, 1, b);
            return;
        }
        DrivenRectTransformTracker_Add(&self->m_Tracker, driver, &rect->base, kReflowDrivenSizeY);
        // The divisor is held at kReflowMinimumSide or more, so a collapsed rectangle does not
        // blow up the quotient below.
        const float w = Mathf_Max(kReflowMinimumSide, AppLayoutRectSizeOf(rect, 0));
        // a * b / w is the height that keeps the reference area, and the factor blends towards it
        // from b. With a 200, b 100 and w 400 it is 50: factor 1 gives 50, factor 0.5 gives 75. A
        // minimumSize of 60 would raise the first to 60 and leave the second.
        RectTransform_SetSizeWithCurrentAnchors(rect, 1, Mathf_Max(self->minimumSize, b + (a * b / w - b) * self->reflowFactor));
    }
    else if (self->reflowMode == kReflowWidthFromHeight)
    {
        // The same exclusion as in the other mode, here fixing the width at its reference value.
        if (!reflows)
        {
            RectTransform_SetSizeWithCurrentAnchors(rect, 0, a);
            return;
        }
        DrivenRectTransformTracker_Add(&self->m_Tracker, driver, &rect->base, kReflowDrivenSizeX);
        const float h = Mathf_Max(kReflowMinimumSide, AppLayoutRectSizeOf(rect, 1));
        // The mirror of the height formula: with a 200, b 100 and h 50 the area-keeping width is
        // 400, so factor 0.5 gives 300. At h equal to b the correction is zero and the width is a,
        // unless the minimum is larger.
        RectTransform_SetSizeWithCurrentAnchors(rect, 0, Mathf_Max(self->minimumSize, a + (a * b / h - a) * self->reflowFactor));
    }
}
}

using namespace App;

// The serialized settings are stored directly in these fields; only the set_ methods trigger an
// immediate resize.
KAVRIN_BEGIN_CLASS(App_ReflowSizeFitter, ReflowSizeFitter, kAppScriptAssembly,
                   "public class App.ReflowSizeFitter : ZolvaEngine.EventSystems.UIBehaviour, ZolvaEngine.UI.ILayoutController, "
                   "ZolvaEngine.UI.ILayoutSelfController")
    KAVRIN_FIELD(referenceWidth, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(referenceHeight, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(reflowFactor, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(reflowMode, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(minimumSize, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(applyOnTablet, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(m_Rect, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_Tracker, "private")
    KAVRIN_METHOD(ReflowSizeFitter_ctor, "public .ctor()")
    KAVRIN_METHOD(ReflowSizeFitter_get_referenceWidth, "public get_referenceWidth()")
    KAVRIN_METHOD(ReflowSizeFitter_set_referenceWidth, "public set_referenceWidth(value)")
    KAVRIN_METHOD(ReflowSizeFitter_get_referenceHeight, "public get_referenceHeight()")
    KAVRIN_METHOD(ReflowSizeFitter_set_referenceHeight, "public set_referenceHeight(value)")
    KAVRIN_METHOD(ReflowSizeFitter_get_reflowFactor, "public get_reflowFactor()")
    KAVRIN_METHOD(ReflowSizeFitter_set_reflowFactor, "public set_reflowFactor(value)")
    KAVRIN_METHOD(ReflowSizeFitter_get_reflowMode, "public get_reflowMode()")
    KAVRIN_METHOD(ReflowSizeFitter_set_reflowMode, "public set_reflowMode(value)")
    KAVRIN_METHOD(ReflowSizeFitter_get_minimumSize, "public get_minimumSize()")
    KAVRIN_METHOD(ReflowSizeFitter_set_minimumSize, "public set_minimumSize(value)")
    KAVRIN_METHOD(ReflowSizeFitter_get_applyOnTablet, "public get_applyOnTablet()")
    KAVRIN_METHOD(ReflowSizeFitter_set_applyOnTablet, "public set_applyOnTablet(value)")
    KAVRIN_METHOD(ReflowSizeFitter_UpdateSize, "public UpdateSize()")
    KAVRIN_METHOD(ReflowSizeFitter_OnEnable, "protected override OnEnable()")
    KAVRIN_METHOD(ReflowSizeFitter_OnDisable, "protected override OnDisable()")
    KAVRIN_METHOD(ReflowSizeFitter_OnRectTransformDimensionsChange, "protected override OnRectTransformDimensionsChange()")
    KAVRIN_METHOD(ReflowSizeFitter_SetLayoutHorizontal, "public virtual SetLayoutHorizontal()")
    KAVRIN_METHOD(ReflowSizeFitter_SetLayoutVertical, "public virtual SetLayoutVertical()")
KAVRIN_END_CLASS()
