#pragma once

// What the game-object repair needs of rect transforms without seeing the class: after a merge or
// a replacement the anchored position of a rect transform takes the x and y of its local position.

class Transform;
struct Vector3f;

// Nothing when transform is not a rect transform.
void SetRectTransformAnchoredPositionFromLocal(Transform& transform, const Vector3f& localPosition);
