#pragma once

// Small helpers shared by the adding, destroying and finding halves of GameObjectUtility.h.
// Internal to Runtime/Misc.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Transform/Transform.h"

namespace game_object_utility
{
    inline void SetError(core::string* error, const core::string& text)
    {
        if (error != nullptr)
            *error = text;
    }

    inline bool IsClassOrDerived(ScriptingClassPtr klass, ScriptingClassPtr base)
    {
        return klass != nullptr && base != nullptr && (klass == base || ScriptingClassIsSubclassOf(klass, base));
    }

    // The object behind id is still this one (callbacks may have destroyed it).
    inline bool StillExists(InstanceID id, const Object* object)
    {
        return id != kInstanceIDNone && Object::IDToPointer(id) == object;
    }

    inline GameObject* GameObjectOfTransform(Transform* transform)
    {
        return transform != nullptr ? transform->GetGameObject() : nullptr;
    }

    inline Transform* TransformOf(const GameObject& gameObject)
    {
        return static_cast<Transform*>(gameObject.QueryComponentByType(TypeOf<Transform>()));
    }
}
