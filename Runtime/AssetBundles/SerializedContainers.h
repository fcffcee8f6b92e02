#pragma once

// Arrays whose type trees name them "map" or "set" (the stored bytes are those of any array).

#include "Runtime/Serialization/SerializeTraits.h"

#include <vector>

// Arrays stored under the type names "map" and "set": the same bytes as any array.
template<class T> struct SerializedMapArray : std::vector<T> {};
template<class T> struct SerializedSetArray : std::vector<T> {};
template<class T> struct ArrayAdapter<SerializedMapArray<T> > : ArrayAdapter<std::vector<T> > {};
template<class T> struct ArrayAdapter<SerializedSetArray<T> > : ArrayAdapter<std::vector<T> > {};
template<class T> struct SerializeTraits<SerializedMapArray<T> > : SerializeArrayTraits<SerializedMapArray<T> >
{
    static const char* GetTypeString() { return "map"; }
};
template<class T> struct SerializeTraits<SerializedSetArray<T> > : SerializeArrayTraits<SerializedSetArray<T> >
{
    static const char* GetTypeString() { return "set"; }
};

