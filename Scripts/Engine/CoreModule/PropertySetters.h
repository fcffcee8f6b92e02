#pragma once

// Set-if-changed property operations: a property setter stores a new value only when it differs
// from the current one and reports whether it did, so that unchanged values skip the dirty-marking
// and re-layout a change triggers. Other code knows them as SetClass/SetStruct/SetProperty.

#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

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

// The equality a value type's default comparer (and its equality with a boxed value) uses: floats
// as numbers (0 equals -0) with two NaNs equal, 2D vectors componentwise alike, everything else by
// its own ==.
template <class T>
bool ValueEquals(const T& current, const T& value)
{
    if constexpr (std::is_same_v<T, float>)
        return FloatEqualsExact(current, value);
    else if constexpr (std::is_same_v<T, Vector2>)
        return FloatEqualsExact(current.x, value.x) && FloatEqualsExact(current.y, value.y);
    else
        return current == value;
}

// Value types: the type's default equality.
template <class T>
bool SetStructIfChanged(T& current, const T& value)
{
    if (ValueEquals(current, value))
        return false;
    current = value;
    return true;
}

// A layout property setter: when the field already equals the value nothing happens; otherwise the
// field takes it and `setDirty` marks the layout for rebuilding. References compare as
// SetRefIfChanged does (null equals only null, else the field's own equality).
template <class T, class SetDirty>
void SetAndDirty(T& field, T value, SetDirty&& setDirty)
{
    bool changed;
    if constexpr (std::is_pointer_v<T>)
        changed = SetRefIfChanged(field, value);
    else
        changed = SetStructIfChanged(field, value);
    if (changed)
        setDirty();
}

// The names the widgets' setters use for the same operations.
template <class T>
bool SetPropertyUtility_SetClass(T*& current, T* value)
{
    return SetRefIfChanged(current, value);
}
template <class T>
bool SetPropertyUtility_SetStruct(T& current, const T& value)
{
    return SetStructIfChanged(current, value);
}
}
