#pragma once

// App.ScreenScale: the UI scale factor the root canvas chose, published for every screen class.

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/UI/CanvasScaler.h"

#include <cstdint>

namespace App
{
struct ScreenScale
{
    ZolvaEngine::MonoBehaviour base;
    float tabletMinScale;
    float tabletMaxScale;
};

float ScreenScale_get_Factor();
void ScreenScale_set_Factor(float value);
// The root canvas's rectangle, stored by Awake (null before).
ZolvaEngine::RectTransform* ScreenScale_get_CanvasRect();
void ScreenScale_set_CanvasRect(ZolvaEngine::RectTransform* canvas);
// The root canvas rectangle's size; before any Awake NullReferenceException.
ZolvaEngine::Vector2 ScreenScale_GetCanvasSize();
// Always true: the screens use the variant of each pair of alternative fixed names.
bool ScreenScale_get_UseVariantNames();

// The scale FitTo sets for factor 0: on tablets whose longer side is at least 1335 pixels
// tabletMin + (longer / 2436) x (tabletMax - tabletMin), on other tablets tabletMin; on phones 2
// from a longer side of 1025 on, below that `authored` (the scaler keeps its own value).
float ScreenScale_ChooseScale(bool isTablet, int32_t longerSide, float tabletMin, float tabletMax, float authored);
// What FitTo returns: the scaler's factor, at least 0.0001.
float ScreenScale_FactorInUse(float scalerFactor);
// With `factor` 0 the chosen scale (ChooseScale over the screen's longer side; a phone under 1025
// pixels keeps the scaler's), else `factor`, set on the scaler; returns the factor in use.
float ScreenScale_FitTo(ScreenScale* self, ZolvaEngine::UI::CanvasScaler* scaler, float factor);
// FitTo(the canvas scaler on this object, 0).
float ScreenScale_Fit(ScreenScale* self);
// Stores this object's rectangle as the canvas rectangle and publishes Fit() as the factor.
void ScreenScale_Awake(ScreenScale* self);

void ScreenScale_ResetForTests();
}
KAVRIN_DECLARE_CLASS(App_ScreenScale);
