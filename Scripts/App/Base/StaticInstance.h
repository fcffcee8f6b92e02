#pragma once

// App.StaticInstance<T>: the one T made with `create` (T's parameterless construction) when the
// type is first asked for its instance, as the type initialiser does.

namespace App
{
template <class T>
struct StaticInstanceStatics
{
    static inline T* s_Instance = nullptr;
    static inline bool s_Initialised = false;
};

template <class T, class Create>
T* StaticInstance_get_Instance(Create&& create)
{
    if (!StaticInstanceStatics<T>::s_Initialised)
    {
        StaticInstanceStatics<T>::s_Initialised = true;
        StaticInstanceStatics<T>::s_Instance = create();
    }
    return StaticInstanceStatics<T>::s_Instance;
}

template <class T>
void StaticInstance_set_Instance(T* instance)
{
    StaticInstanceStatics<T>::s_Initialised = true;
    StaticInstanceStatics<T>::s_Instance = instance;
}

// Tests see the type uninitialised again.
template <class T>
void StaticInstance_ResetForTests()
{
    StaticInstanceStatics<T>::s_Instance = nullptr;
    StaticInstanceStatics<T>::s_Initialised = false;
}
}
