// App.ScreenScale: the published scale factor and the rule that picks it.

#include "Scripts/App/Base/ScreenScale.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Base/ScreenMetrics.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"

#include <algorithm>

namespace App
{
namespace
{
// Picks the UI scale for a canvas and publishes it, with the canvas rectangle, in two statics.
// ScreenScale_Awake fills both: it stores the rectangle, then runs Fit, which finds the scaler and
// lets FitTo choose, apply and return a factor. Until Awake or a setter runs, the factor is 0 and
// the rectangle null. A later Awake replaces both values.
float s_ScreenScaleFactor = 0.0f;
ZolvaEngine::RectTransform* s_ScreenScaleCanvas = nullptr;
}

ZolvaEngine::RectTransform* ScreenScale_get_CanvasRect() { return s_ScreenScaleCanvas; }
void ScreenScale_set_CanvasRect(ZolvaEngine::RectTransform* canvas) { s_ScreenScaleCanvas = canvas; }

ZolvaEngine::Vector2 ScreenScale_GetCanvasSize()
{
    // The engine's equality also catches a canvas destroyed since it was stored.
    if (ZolvaEngine::Object_op_Equality(reinterpret_cast<ZolvaEngine::Object*>(s_ScreenScaleCanvas), nullptr))
        kavrin_raise_null_reference();
    const ZolvaEngine::Rect rect = ZolvaEngine::RectTransform_get_rect(s_ScreenScaleCanvas);
    return ZolvaEngine::Vector2{rect.m_Width, rect.m_Height};
}

bool ScreenScale_get_UseVariantNames() { return true; }

float ScreenScale_get_Factor() { return s_ScreenScaleFactor; }
void ScreenScale_set_Factor(float value) { s_ScreenScaleFactor = value; }

float ScreenScale_ChooseScale(bool isTablet, int32_t longerSide, float tabletMin, float tabletMax, float authored)
{
    if (isTablet)
    {
        // The scale jumps at this limit and is not clamped above. With a minimum of 1 and a
        // maximum of 2, a side of 1334 gives 1, 1335 about 1.55, 2436 exactly 2, and 2732 about
        // 2.12.
        if (longerSide >= 1335)
            return tabletMin + (static_cast<float>(longerSide) / 2436.0f) * (tabletMax - tabletMin);
        return tabletMin;
    }
    return longerSide >= 1025 ? 2.0f : authored;
}

// Raises only the returned number; a zero or negative factor on the scaler itself stays.
float ScreenScale_FactorInUse(float scalerFactor) { return std::max(scalerFactor, 0.0001f); }

float ScreenScale_FitTo(ScreenScale* self, ZolvaEngine::UI::CanvasScaler* scaler, float factor)
{
    if (scaler == nullptr)
        kavrin_raise_null_reference();
    // Zero means "choose for this screen", so it cannot be applied as a scale itself.
    if (factor == 0.0f)
    {
        // Taking the longer side gives the same choice in portrait and landscape.
        const int32_t longer = std::max(ScreenMetrics_Width(), ScreenMetrics_Height());
        const bool isTablet = ScreenMetrics_IsTablet();
        // On a smaller phone the setter is not called at all, so the scaler keeps its authored
        // factor.
        if (isTablet || longer >= 1025)
            ZolvaEngine::UI::CanvasScaler_set_scaleFactor(
                scaler, ScreenScale_ChooseScale(isTablet, longer, self->tabletMinScale, self->tabletMaxScale, scaler->m_ScaleFactor));
    }
    else
        ZolvaEngine::UI::CanvasScaler_set_scaleFactor(scaler, factor);
    // Read back from the scaler, so all paths, including the one that set nothing, report what it
    // holds.
    return ScreenScale_FactorInUse(scaler->m_ScaleFactor);
}

float ScreenScale_Fit(ScreenScale* self)
{
    auto* scaler = reinterpret_cast<ZolvaEngine::UI::CanvasScaler*>(
        ZolvaEngine::Component_GetComponentOf(&self->base.base.base, ZolvaEngine_UI_CanvasScaler));
    // A null scaler is not tested here; FitTo raises for it.
    return ScreenScale_FitTo(self, scaler, 0.0f);
}

void ScreenScale_Awake(ScreenScale* self)
{
    // A root canvas's transform is a RectTransform; anything else is stored as null.
    kavrin::Object* transform = reinterpret_cast<kavrin::Object*>(ZolvaEngine::Component_get_transform(&self->base.base.base));
    s_ScreenScaleCanvas = transform ? reinterpret_cast<ZolvaEngine::RectTransform*>(kavrin_object_isinst(transform, ZolvaEngine_RectTransform)) : nullptr;
    // Runs after the rectangle is stored, so if Fit raises, the new rectangle is already published
    // while the factor keeps its former value.
    s_ScreenScaleFactor = ScreenScale_Fit(self);
}

void ScreenScale_ResetForTests()
{
    s_ScreenScaleFactor = 0.0f;
    s_ScreenScaleCanvas = nullptr;
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_ScreenScale, ScreenScale, kAppScriptAssembly, "public class App.ScreenScale : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(tabletMinScale, "public")
    KAVRIN_FIELD(tabletMaxScale, "public")
    KAVRIN_METHOD(ScreenScale_Awake, "private Awake()")
    KAVRIN_METHOD(ScreenScale_FitTo, "public FitTo(scaler, factor)")
    KAVRIN_METHOD(ScreenScale_get_Factor, "public static get_Factor()")
    KAVRIN_METHOD(ScreenScale_set_Factor, "public static set_Factor(value)")
    KAVRIN_METHOD(ScreenScale_Fit, "public Fit()")
    KAVRIN_METHOD(ScreenScale_GetCanvasSize, "public static GetCanvasSize()")
    KAVRIN_METHOD(ScreenScale_get_UseVariantNames, "public static get_UseVariantNames()")
KAVRIN_END_CLASS()
