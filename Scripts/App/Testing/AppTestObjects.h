#pragma once

// The game objects an app test makes over the object layer, and the script components it puts on
// them. A test keeps one TestObjects: Make gives a new object's transform (a rect transform unless
// the kind says otherwise), parented or kept as a root; DestroyAll destroys the roots that are
// still alive (by instance id, since the code under test may have destroyed some already) and
// their children with them.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <vector>

namespace AppTesting
{
class TestObjects
{
public:
    template <class T = Transform>
    T& Make(const char* name, Transform* parent = nullptr, const char* kind = "RectTransform")
    {
        GameObject* gameObject = CreateGameObject(name, kind, nullptr);
        T& transform = *gameObject->QueryComponent<T>();
        if (parent)
            transform.SetParent(parent, false);
        else
            m_Roots.push_back(gameObject->GetInstanceID());
        return transform;
    }

    // A root that is no longer one (it has a parent now, or the test destroyed it itself).
    void Forget(GameObject* root) { std::erase(m_Roots, root->GetInstanceID()); }
    void ForgetLast() { m_Roots.pop_back(); }

    void DestroyAll()
    {
        for (InstanceID id : m_Roots)
            if (Object* alive = Object::IDToPointer(id))
                DestroyObjectHighLevel(alive);
        m_Roots.clear();
    }

private:
    std::vector<InstanceID> m_Roots;
};

// A script component of the class on the transform's object; what its Awake logs stays out of the
// test's output.
inline MonoBehaviour* AddScript(Transform& transform, kavrin::Class* klass)
{
    MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
    behaviour->SetScriptFromClass(klass);
    LogCapture quiet;
    transform.GetGameObject()->AddComponentInternal(behaviour);
    return behaviour;
}

// The same, as its script object.
template <class T>
T* AddScriptAs(Transform& transform, kavrin::Class* klass)
{
    return reinterpret_cast<T*>(ScriptingWrapperFor(AddScript(transform, klass)));
}
}
