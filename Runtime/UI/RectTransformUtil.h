#pragma once

// The rectangle utilities of the UI widget library: snapping a point or a rectangle of an element
// to the pixel grid of a pixel-perfect canvas, and testing a screen point against a rect
// transform. No state.

#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class Camera;
class Transform;

namespace UI
{
class Canvas;
class RectTransform;
}

namespace RectTransformUtility
{
Vector2f PixelAdjustPoint(const Vector2f& point, Transform* element, UI::Canvas* canvas);
Rectf PixelAdjustRect(UI::RectTransform* rectTransform, UI::Canvas* canvas);
bool PointInRectangle(const Vector2f& screenPoint, UI::RectTransform* rectTransform, Camera* camera);
// 0 inside the quad (even-odd over its edges), else the distance to its nearest edge.
float DistanceToQuad(const Vector3f corners[4], const Vector2f& point);
float DistancePointToSegment(const Vector2f& point, const Vector2f& a, const Vector2f& c);
}
