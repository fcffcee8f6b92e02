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
}
