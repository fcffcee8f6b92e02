#pragma once

// The native properties of ZolvaEngine.RectTransform, one binding call each, for the script
// classes that lay out UI rectangles.

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace ZolvaEngine
{
Vector2 RectTransform_get_anchorMin(RectTransform* self);
void RectTransform_set_anchorMin(RectTransform* self, Vector2 value);
Vector2 RectTransform_get_anchorMax(RectTransform* self);
void RectTransform_set_anchorMax(RectTransform* self, Vector2 value);
Vector2 RectTransform_get_anchoredPosition(RectTransform* self);
void RectTransform_set_anchoredPosition(RectTransform* self, Vector2 value);
Vector2 RectTransform_get_sizeDelta(RectTransform* self);
void RectTransform_set_sizeDelta(RectTransform* self, Vector2 value);
Vector2 RectTransform_get_pivot(RectTransform* self);
void RectTransform_set_pivot(RectTransform* self, Vector2 value);
Rect RectTransform_get_rect(RectTransform* self);
// The lower-left and upper-right corners relative to the anchors (offsetMin, offsetMax); a write
// keeps the other corner where it is.
Vector2 RectTransform_OffsetMin(RectTransform* self);
void RectTransform_SetOffsetMin(RectTransform* self, Vector2 value);
Vector2 RectTransform_OffsetMax(RectTransform* self);
void RectTransform_SetOffsetMax(RectTransform* self, Vector2 value);
// Edges: 0 left, 1 right, 2 top, 3 bottom; axes: 0 horizontal, 1 vertical.
void RectTransform_SetInsetAndSizeFromParentEdge(RectTransform* self, int32_t edge, float inset, float size);
void RectTransform_SetSizeWithCurrentAnchors(RectTransform* self, int32_t axis, float size);

// Which rectangle properties a driver controls, for tools; adding and clearing do nothing here.
struct DrivenRectTransformTracker
{
    uint8_t unused;
};
void DrivenRectTransformTracker_Add(DrivenRectTransformTracker* self, Object* driver, Transform* rectTransform, int32_t drivenProperties);
void DrivenRectTransformTracker_Clear(DrivenRectTransformTracker* self);
}
