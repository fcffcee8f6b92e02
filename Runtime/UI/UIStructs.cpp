#include "Runtime/UI/UIStructs.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Transform/Transform.h"

namespace UI
{
Transform* UIGetTransform(const GameObject* gameObject)
{
    return gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
}

Zolva::Component* FindComponentInParent(const GameObject* gameObject, const RTTI* type)
{
    for (Transform* t = UIGetTransform(gameObject); t != nullptr; t = t->GetParent())
        if (GameObject* go = t->GetGameObject())
            if (Zolva::Component* found = go->QueryComponentByType(type))
                return found;
    return nullptr;
}

void SendMessageToTransformHierarchy(Transform& transform, const MessageIdentifier& message)
{
    if (GameObject* gameObject = transform.GetGameObject())
        gameObject->SendMessage(message);
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        if (Transform* child = transform.GetChildrenInternal()[i])
            SendMessageToTransformHierarchy(*child, message);
}
}
