#pragma once

// Small types and helpers the canvas, its groups and its renderers share: the request bits a
// canvas acts on at its next update, the renderer's record link, the hierarchy broadcast of the
// canvas messages and the float-to-int clamp used before every cast of a computed size.

#include "Runtime/Math/Vector3.h"

#include <cmath>
#include <cstdint>
#include <limits>

class Transform;
class MessageIdentifier;
class GameObject;

namespace UI
{
class Canvas;

// Requests a canvas acts on at its next update: rebuild the render data, re-collect the records.
enum CanvasDirtyRequest : uint16_t
{
    kCanvasDirtyRenderData = 2,
    kCanvasDirtyOrder = 4,
    kCanvasDirtyAll = kCanvasDirtyRenderData | kCanvasDirtyOrder
};

// Where a renderer's record lives: the owning canvas, the record's index, the link's own place in
// the canvas's link list and the absolute depth the canvas assigned. Unlinked is {null, -1, -1, -1}.
struct CanvasRecordLink
{
    Canvas* canvas = nullptr;
    int recordIndex = -1;
    int linkIndex = -1;
    int absoluteDepth = -1;

    bool IsLinked() const { return canvas != nullptr; }
    void Reset() { *this = CanvasRecordLink(); }
};

// The empty box: min +inf, max -inf.
struct UIMinMaxBox
{
    Vector3f min = Vector3f(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity());
    Vector3f max = Vector3f(-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity());

    bool IsEmpty() const { return !(min.x <= max.x && min.y <= max.y && min.z <= max.z); }
    void Encapsulate(const UIMinMaxBox& other)
    {
        if (other.IsEmpty())
            return;
        min = Vector3f(std::fmin(min.x, other.min.x), std::fmin(min.y, other.min.y), std::fmin(min.z, other.min.z));
        max = Vector3f(std::fmax(max.x, other.max.x), std::fmax(max.y, other.max.y), std::fmax(max.z, other.max.z));
    }
};

// A float turned into an int without undefined behaviour: NaN gives fallback, values beyond the
// int range give its ends (a cast of either is undefined in C++).
int ClampFloatToInt(float value, int fallback = 0);

// Sends the message to every component of the transform's game object, then to each child
// transform's, depth first. Children are walked by index and re-read after each send, so a
// receiver that re-parents or destroys a child does not leave the walk on a stale entry.
void SendMessageToTransformHierarchy(Transform& transform, const MessageIdentifier& message);

// The transform of a game object, or null.
Transform* UIGetTransform(const GameObject* gameObject);
}
