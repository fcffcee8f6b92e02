// App.BottomAnchoredFitter: a padded content size fitter pinned to the parent's bottom edge.

#include "Scripts/App/Layout/AspectFitter.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Layout/AppLayoutSupport.h"
#include "Scripts/App/Base/ScreenScale.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
using namespace ZolvaEngine;
using namespace ZolvaEngine::UI;

// Anchor min y, anchor max y and anchored position y.
constexpr int32_t kBottomAnchoredDriven = 512 | 2048 | 4;

// Extends the padded content size fitter's FitAxis: the base sizes the axis first, then the
// vertical call pins both y anchors to the parent's bottom edge and sets the anchored y from
// GetBottomOffset. The x values are read back and kept, and the driven properties are recorded in
// the base's tracker.
void BottomAnchoredFitter_ctor(BottomAnchoredFitter* self) { PaddedContentSizeFitter_ctor(&self->base); }
}

// With bottomOffset 50, canvasFactor 0.1 and a canvas 1000 high, the result is 50 - 100 = -50. It
// is computed anew on each call, so a changed canvas takes effect at the next vertical fit.
float BottomAnchoredFitter_GetBottomOffset(BottomAnchoredFitter* self) { return self->bottomOffset - self->canvasFactor * ScreenScale_GetCanvasSize().y; }

void BottomAnchoredFitter_FitAxis(BottomAnchoredFitter* self, int32_t axis)
{
    PaddedContentSizeFitter_FitAxis(&self->base, axis);
    // The horizontal call ends here, with only the base's sizing done.
    if (axis != 1 || !LayoutUIBehaviourIsActive(&self->base.base.base))
        return;
    RectTransform* rect = PaddedContentSizeFitter_OwnRect(&self->base);
    if (!LayoutIsAlive(rect))
        return;
    DrivenRectTransformTracker_Add(&self->base.m_PaddedTracker, reinterpret_cast<Object*>(self), &rect->base, kBottomAnchoredDriven);
    const Vector2 anchorMax = RectTransform_get_anchorMax(rect);
    // With both y anchors at 0 the rectangle no longer stretches with the parent's height, and the
    // anchored y counts from the bottom edge.
    RectTransform_set_anchorMax(rect, Vector2{anchorMax.x, 0});
    const Vector2 anchorMin = RectTransform_get_anchorMin(rect);
    RectTransform_set_anchorMin(rect, Vector2{anchorMin.x, 0});
    const Vector2 position = RectTransform_get_anchoredPosition(rect);
    RectTransform_set_anchoredPosition(rect, Vector2{position.x, BottomAnchoredFitter_GetBottomOffset(self)});
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_BottomAnchoredFitter, BottomAnchoredFitter, kAppScriptAssembly,
                   "public class App.BottomAnchoredFitter : App.PaddedContentSizeFitter")
    KAVRIN_FIELD(bottomOffset, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(canvasFactor, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_METHOD(BottomAnchoredFitter_ctor, "public .ctor()")
    KAVRIN_METHOD(BottomAnchoredFitter_GetBottomOffset, "public GetBottomOffset()")
    KAVRIN_METHOD(BottomAnchoredFitter_FitAxis, "protected override FitAxis(axis)")
KAVRIN_END_CLASS()
