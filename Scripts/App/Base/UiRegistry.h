#pragma once

// App.UiRegistry.GetEntryAs<T>: a typed entry of the registry of named user-interface objects.

#include "Platform/Kavrin/KavrinDictionary.h"

namespace App
{
using UiRegistryEntries = kavrin::Dictionary<kavrin::String*, kavrin::Object*>;

// The entry under `key` as a `t`: a missing key raises KeyNotFoundException, a null entry gives
// null, an entry of another class raises InvalidCastException.
inline kavrin::Object* UiRegistry_GetEntryAs(UiRegistryEntries* entries, kavrin::String* key, kavrin::Class* t)
{
    kavrin::Object* value = kavrin::dictionary_detail::GetItem(entries, key);
    if (value == nullptr)
        return nullptr;
    if (kavrin_object_isinst(value, t) == nullptr)
        kavrin_raise_invalid_cast(kavrin_object_get_class(value), t);
    return value;
}
}
