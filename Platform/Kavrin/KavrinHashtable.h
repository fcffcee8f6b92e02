#pragma once

// System.Collections.Hashtable: object keys and values in insertion order (two parallel object
// arrays). Keys compare as Equals would for the keys script code uses: strings by their
// characters, boxed values by class and bytes, other objects by identity.

#include "Platform/Kavrin/Kavrin.h"

namespace kavrin::corlib
{
struct Hashtable
{
    Object header;
    ArrayOf<Object*>* _keys;
    ArrayOf<Object*>* _values;
    int32_t _count;
    int32_t _version;
};

Hashtable* HashtableNew();
int32_t HashtableCount(Hashtable* table);
// The entry at an index in insertion order (no bounds check beyond the count).
Object* HashtableKeyAt(Hashtable* table, int32_t index);
Object* HashtableValueAt(Hashtable* table, int32_t index);
void HashtableSet(Hashtable* table, Object* key, Object* value, bool add);
}

KAVRIN_DECLARE_CLASS(System_Collections_Hashtable);
