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

// The scale FitTo sets for factor 0: on tablets whose longer side is at least 1335 pixels
// tabletMin + (longer / 2436) x (tabletMax - tabletMin), on other tablets tabletMin; on phones 2
// from a longer side of 1025 on, below that `authored` (the scaler keeps its own value).
float ScreenScale_ChooseScale(bool isTablet, int32_t longerSide, float tabletMin, float tabletMax, float authored);
// What FitTo returns: the scaler's factor, at least 0.0001.
float ScreenScale_FactorInUse(float scalerFactor);
// With `factor` 0 the chosen scale (ChooseScale over the screen's longer side; a phone under 1025
// pixels keeps the scaler's), else `factor`, set on the scaler; returns the factor in use.
float ScreenScale_FitTo(ScreenScale* self, ZolvaEngine::UI::CanvasScaler* scaler, float factor);
// Publishes FitTo(the scaler on this object, 0) as the factor.
void ScreenScale_Awake(ScreenScale* self);

void ScreenScale_ResetForTests();
}
