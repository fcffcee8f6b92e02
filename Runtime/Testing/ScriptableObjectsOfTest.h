#pragma once

// A script object of a ScriptableObject class (a GUISkin) made by a test has an engine side of its
// own, which stays in the object registry until it is destroyed: nothing collects it. A fixture
// notes the ones alive when a test starts and destroys the others when it ends.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Mono/MonoBehaviour.h"

#include <algorithm>
#include <vector>

class ScriptableObjectsOfTest
{
public:
    void Begin() { m_Before = Alive(); }

    // The ones made since Begin that are still alive (each on no game object).
    void DestroyMadeSinceBegin()
    {
        for (InstanceID id : Alive())
            if (std::find(m_Before.begin(), m_Before.end(), id) == m_Before.end())
                if (Object* object = Object::IDToPointer(id))
                    DestroySingleObject(object);
        m_Before.clear();
    }

private:
    static std::vector<InstanceID> Alive()
    {
        dynamic_array<InstanceID> behaviours(kMemTempAlloc);
        FindInstanceIDsOfType(TypeOf<MonoBehaviour>(), behaviours);
        std::vector<InstanceID> alone;
        for (InstanceID id : behaviours)
            if (auto* behaviour = dynamic_zolva_cast<MonoBehaviour>(Object::IDToPointer(id)); behaviour != nullptr && behaviour->GetGameObject() == nullptr)
                alone.push_back(id);
        return alone;
    }

    std::vector<InstanceID> m_Before;
};
