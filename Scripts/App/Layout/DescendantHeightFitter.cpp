// App.DescendantHeightFitter: its height from the positions and heights of its active descendants.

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

// Sets the rectangle's height to baseHeight plus an amount for each active descendant down to
// maxDepth. Events and setters only mark the layout for rebuild; the layout passes do the work,
// the horizontal one clearing the tracker and the vertical one driving the height with the result
// of Measure. Measure is recursive and passes the running total down and back up.
constexpr int32_t kDescendantDrivenSizeY = 8192;
// Only -1 lifts the limit. Any other negative maxDepth stops Measure at depth 0, which leaves just
// the base height.
constexpr int32_t kDescendantUnlimitedDepth = -1;

Component* DescendantComponent(DescendantHeightFitter* self) { return &self->base.base.base.base; }

RectTransform* DescendantRect(DescendantHeightFitter* self)
{
    if (!LayoutIsAlive(self->m_Rect))
        self->m_Rect = LayoutRectTransformOf(DescendantComponent(self));
    return self->m_Rect;
}

void DescendantMark(DescendantHeightFitter* self)
{
    // An inactive fitter requests nothing; OnEnable marks it when it comes back.
    if (LayoutUIBehaviourIsActive(&self->base))
        LayoutRebuilder_MarkLayoutForRebuild(DescendantRect(self));
}

float DescendantHeightFitter_get_baseHeight(DescendantHeightFitter* self) { return self->baseHeight; }
int32_t DescendantHeightFitter_get_maxDepth(DescendantHeightFitter* self) { return self->maxDepth; }
void DescendantHeightFitter_set_baseHeight(DescendantHeightFitter* self, float value)
{
    if (SetStructIfChanged(self->baseHeight, value))
        DescendantMark(self);
}
void DescendantHeightFitter_set_maxDepth(DescendantHeightFitter* self, int32_t value)
{
    if (SetStructIfChanged(self->maxDepth, value))
        DescendantMark(self);
}

void DescendantHeightFitter_OnEnable(DescendantHeightFitter* self) { DescendantMark(self); }
void DescendantHeightFitter_OnRectTransformDimensionsChange(DescendantHeightFitter* self) { DescendantMark(self); }
void DescendantHeightFitter_OnDisable(DescendantHeightFitter* self)
{
    DrivenRectTransformTracker_Clear(&self->m_Tracker);
    // Requests the rebuild directly, since DescendantMark would skip it if the fitter already
    // counts as inactive.
    LayoutRebuilder_MarkLayoutForRebuild(DescendantRect(self));
}

// Relies on the horizontal pass coming before the vertical one, which adds the registration again;
// otherwise registrations would pile up.
void DescendantHeightFitter_SetLayoutHorizontal(DescendantHeightFitter* self) { DrivenRectTransformTracker_Clear(&self->m_Tracker); }

void DescendantHeightFitter_SetLayoutVertical(DescendantHeightFitter* self)
{
    RectTransform* own = DescendantRect(self);
    if (!LayoutIsAlive(own))
        return;
    DrivenRectTransformTracker_Add(&self->m_Tracker, &DescendantComponent(self)->base, &own->base, kDescendantDrivenSizeY);
    RectTransform_SetSizeWithCurrentAnchors(own, 1, DescendantHeightFitter_Measure(self, &own->base, 0, self->baseHeight));
}
}

// The result is a sum over descendants, not the lowest edge. From a base of 20, a child at y -10
// with height 50 gives 20 + 10 + 50 = 80, and its own child at y -5 with height 30 brings it to
// 115. Siblings add to the same total.
float DescendantHeightFitter_Measure(DescendantHeightFitter* self, Transform* node, int32_t depth, float value)
{
    // Depth 0 handles the direct children, so maxDepth 0 counts only them and 1 adds the
    // grandchildren.
    if (self->maxDepth != kDescendantUnlimitedDepth && depth > self->maxDepth)
        return value;
    const int32_t count = Transform_get_childCount(node);
    for (int32_t i = 0; i < count; ++i)
    {
        Transform* child = Transform_GetChild(node, i);
        // Checked before the active test, so even an inactive child without a rect transform
        // raises the exception.
        if (child == nullptr || kavrin_object_isinst(&child->base.base.header, ZolvaEngine_RectTransform) == nullptr)
            kavrin_raise_exception(kavrin_exception_from_name_msg(kavrin_get_corlib(), "System", "InvalidCastException",
                                                                  "DescendantHeightFitter: a descendant is not a rect transform"));
        // Skipping an inactive child also skips everything below it.
        if (!GameObject_get_activeSelf(Component_get_gameObject(&child->base)))
            continue;
        auto* rect = reinterpret_cast<RectTransform*>(child);
        // Positions below the anchor are negative, so subtracting them makes the total grow; a
        // positive y reduces it.
        value -= RectTransform_get_anchoredPosition(rect).y;
        float height = LayoutUtility_GetPreferredSize(rect, 1);
        // A child that reports no preferred height counts with the current height of its
        // rectangle.
        if (height == 0)
            height = AppLayoutRectSizeOf(rect, 1);
        value = DescendantHeightFitter_Measure(self, child, depth + 1, value + height);
    }
    return value;
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_DescendantHeightFitter, DescendantHeightFitter, kAppScriptAssembly,
                   "public class App.DescendantHeightFitter : ZolvaEngine.EventSystems.UIBehaviour, ZolvaEngine.UI.ILayoutController, "
                   "ZolvaEngine.UI.ILayoutSelfController")
    KAVRIN_FIELD(baseHeight, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(maxDepth, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(m_Rect, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_Tracker, "private")
    KAVRIN_METHOD(DescendantHeightFitter_get_baseHeight, "public get_baseHeight()")
    KAVRIN_METHOD(DescendantHeightFitter_set_baseHeight, "public set_baseHeight(value)")
    KAVRIN_METHOD(DescendantHeightFitter_get_maxDepth, "public get_maxDepth()")
    KAVRIN_METHOD(DescendantHeightFitter_set_maxDepth, "public set_maxDepth(value)")
    KAVRIN_METHOD(DescendantHeightFitter_Measure, "private Measure(node, depth, value)")
    KAVRIN_METHOD(DescendantHeightFitter_OnEnable, "protected override OnEnable()")
    KAVRIN_METHOD(DescendantHeightFitter_OnDisable, "protected override OnDisable()")
    KAVRIN_METHOD(DescendantHeightFitter_OnRectTransformDimensionsChange, "protected override OnRectTransformDimensionsChange()")
    KAVRIN_METHOD(DescendantHeightFitter_SetLayoutHorizontal, "public virtual SetLayoutHorizontal()")
    KAVRIN_METHOD(DescendantHeightFitter_SetLayoutVertical, "public virtual SetLayoutVertical()")
KAVRIN_END_CLASS()
