#pragma once

// App.AspectFitter keeps its rectangle at a natural size, shrunk uniformly to fit inside the
// parent's rectangle; it never grows past the natural size.
// App.BottomAnchoredFitter is a padded content size fitter that also pins its rectangle to the
// parent's bottom edge at `bottomOffset` - `canvasFactor` x the canvas height.

#include "Scripts/App/Layout/SizeFitters.h"

namespace App
{
// The smallest natural height the aspect divides by.
inline constexpr float kAspectFitterMinimumHeight = 0.001f;

struct AspectFitter
{
    ZolvaEngine::EventSystems::UIBehaviour base;
    ZolvaEngine::Vector2 size;
    ZolvaEngine::RectTransform* m_Rect;
    ZolvaEngine::DrivenRectTransformTracker m_Tracker;
};

ZolvaEngine::Vector2 AspectFitter_get_Size(AspectFitter* self);
void AspectFitter_set_Size(AspectFitter* self, ZolvaEngine::Vector2 value);
void AspectFitter_UpdateRect(AspectFitter* self);

struct BottomAnchoredFitter
{
    PaddedContentSizeFitter base;
    float bottomOffset;
    float canvasFactor;
};

float BottomAnchoredFitter_GetBottomOffset(BottomAnchoredFitter* self);
void BottomAnchoredFitter_FitAxis(BottomAnchoredFitter* self, int32_t axis);
}

KAVRIN_DECLARE_CLASS(App_AspectFitter);
KAVRIN_DECLARE_CLASS(App_BottomAnchoredFitter);
