#pragma once

// App.SingletonObject<T>: a plain service whose constructor stores the new object as `Instance`
// (a later construction replaces it).

namespace App
{
template <class T>
struct SingletonObjectStatics
{
    static inline T* s_Instance = nullptr;
};

template <class T>
T* SingletonObject_get_Instance()
{
    return SingletonObjectStatics<T>::s_Instance;
}

template <class T>
void SingletonObject_set_Instance(T* instance)
{
    SingletonObjectStatics<T>::s_Instance = instance;
}

// The base constructor: the derived constructor calls it first.
template <class T>
void SingletonObject_ctor(T* self)
{
    SingletonObjectStatics<T>::s_Instance = self;
}

template <class T>
void SingletonObject_ResetForTests()
{
    SingletonObjectStatics<T>::s_Instance = nullptr;
}
}
