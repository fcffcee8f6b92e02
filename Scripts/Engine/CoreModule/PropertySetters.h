#pragma once

// Set-if-changed property operations: a property setter stores a new value only when it differs
// from the current one and reports whether it did, so that unchanged values skip the dirty-marking
// and re-layout a change triggers. Other code knows them as SetClass/SetStruct.

#include "Scripts/Engine/CoreModule/Object.h"

#include <type_traits>

namespace ZolvaEngine
{
// Reference values: two nulls are equal; otherwise the current value's own equality decides (engine
// objects compare by the engine-object rules, so a destroyed object equals null).
template <class T>
bool SetRefIfChanged(T*& current, T* value)
{
    if (current == nullptr && value == nullptr)
        return false;
    if (current != nullptr)
    {
        bool equal;
        if constexpr (std::is_base_of_v<Object, T> || std::is_same_v<T, Object>)
            equal = Object_Equals(reinterpret_cast<Object*>(current), reinterpret_cast<kavrin::Object*>(value));
        else
            equal = current == value;
        if (equal)
            return false;
    }
    current = value;
    return true;
}

// Value types: the type's own equality.
template <class T>
bool SetStructIfChanged(T& current, const T& value)
{
    if (current == value)
        return false;
    current = value;
    return true;
}
}
