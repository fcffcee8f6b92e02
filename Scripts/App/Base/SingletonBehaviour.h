#pragma once

// App.SingletonBehaviour<T>: the base of the application's component singletons. `Instance` names
// the first component of T that woke; it is never searched for or created. A component destroyed
// with its scene stays stored but compares equal to null, so the next one to wake takes over; a
// class whose OnDestroy calls SingletonBehaviour_OnDestroy forgets it instead.
// Nothing is kept across scene loads here: a class that must outlive its scene keeps its own game
// object after the base Awake.

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/Object.h"

namespace App
{
template <class T>
struct SingletonBehaviour
{
    ZolvaEngine::MonoBehaviour base;
};

template <class T>
struct SingletonBehaviourStatics
{
    static inline T* s_Instance = nullptr;
};

template <class T>
T* SingletonBehaviour_get_Instance()
{
    return SingletonBehaviourStatics<T>::s_Instance;
}

template <class T>
void SingletonBehaviour_set_Instance(T* instance)
{
    SingletonBehaviourStatics<T>::s_Instance = instance;
}

// Tests start each case with no instance.
template <class T>
void SingletonBehaviour_ResetForTests()
{
    SingletonBehaviourStatics<T>::s_Instance = nullptr;
}

// For a class's OnDestroy: this component, if stored, is forgotten. The static is a collector
// root, so a dead instance left there keeps all it refers to (texts with their native generators)
// until another component wakes, or for good.
template <class T>
void SingletonBehaviour_OnDestroy(T* self)
{
    if (SingletonBehaviour_get_Instance<T>() == self)
        SingletonBehaviour_set_Instance<T>(nullptr);
}

template <class T>
ZolvaEngine::Object* SingletonBehaviour_AsObject(T* component)
{
    return &reinterpret_cast<SingletonBehaviour<T>*>(component)->base.base.base.base;
}

// The base Awake: with a live instance already stored, this component's whole game object is
// destroyed at once (false: the caller stops); otherwise this component becomes the instance.
template <class T>
bool SingletonBehaviour_Awake(T* self)
{
    T* existing = SingletonBehaviour_get_Instance<T>();
    if (ZolvaEngine::Object_op_Inequality(existing ? SingletonBehaviour_AsObject(existing) : nullptr, nullptr))
    {
        auto* component = &reinterpret_cast<SingletonBehaviour<T>*>(self)->base.base.base;
        ZolvaEngine::Object_DestroyImmediate(&ZolvaEngine::Component_get_gameObject(component)->base);
        return false;
    }
    SingletonBehaviour_set_Instance(self);
    return true;
}
}
