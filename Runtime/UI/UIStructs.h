#pragma once

// Helpers the canvas, its groups and its renderers share: the hierarchy broadcast of the canvas
// messages and the component search up the transform parents. The request
// bits, the record link and the records themselves are the batch data's (CanvasBatching.h).

#include "Runtime/UI/CanvasBatching.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "Runtime/BaseClasses/Object.h"

class Transform;
class MessageIdentifier;
class GameObject;
namespace Zolva { class Component; }

namespace UI
{
// Sends the message to every component of the transform's game object, then to each child
// transform's, depth first. Children are walked by index and re-read after each send, so a
// receiver that re-parents or destroys a child does not leave the walk on a stale entry.
void SendMessageToTransformHierarchy(Transform& transform, const MessageIdentifier& message);

// The transform of a game object, or null.
Transform* UIGetTransform(const GameObject* gameObject);

// The first component of type T on the game object or, walking up the transform parents, on an
// ancestor (enabled or not); null when there is none.
Zolva::Component* FindComponentInParent(const GameObject* gameObject, const RTTI* type);
template<class T>
T* FindComponentInParent(const GameObject* gameObject)
{
    return static_cast<T*>(FindComponentInParent(gameObject, TypeOf<T>()));
}
}
