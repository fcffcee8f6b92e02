// System.Collections.Hashtable: the members script code uses (construction, Add, the indexer,
// ContainsKey, Count) over insertion-ordered arrays; a linear search is enough for the handful of
// entries (request headers) the tables hold.

#include "Platform/Kavrin/KavrinHashtable.h"

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <cstring>

using namespace kavrin;
using corlib::Hashtable;

namespace
{
constexpr const char* kCorlibHashtable = "mscorlib.dll";

// Keys are equal when they are the same object, strings with equal text, or boxed values of one
// class with equal bytes. Other reference types match by identity alone, so their own Equals is
// never called here.
bool HashtableKeysEqual(Object* a, Object* b)
{
    if (a == b)
        return true;
    // This also rules out a match across types: a boxed int 1 and a boxed long 1 are different
    // keys. The class test must come before the unboxing, which assumes both sides have the same
    // size.
    if (!a || !b || kavrin_object_get_class(a) != kavrin_object_get_class(b))
        return false;
    Class* klass = kavrin_object_get_class(a);
    if (klass == System_String)
        return kavrin_string_equal(reinterpret_cast<String*>(a), reinterpret_cast<String*>(b));
    if (kavrin_class_is_valuetype(klass))
        return std::memcmp(kavrin_object_unbox(a), kavrin_object_unbox(b), static_cast<size_t>(kavrin_class_value_size(klass))) == 0;
    return false;
}

// Answers the first matching index in insertion order, or -1. HashtableSet searches before it
// appends, so a key occurs at most once.
int32_t HashtableFind(Hashtable* table, Object* key)
{
    for (int32_t i = 0; i < table->_count; ++i)
        if (HashtableKeysEqual((*table->_keys)[i], key))
            return i;
    return -1;
}

// Nothing is allocated here; HashtableSet takes a null _keys as capacity 0 and makes the arrays on
// the first insertion.
void Hashtable_ctor(Hashtable*) {}
int32_t Hashtable_get_Count(Hashtable* self) { return self->_count; }
void Hashtable_Add(Hashtable* self, Object* key, Object* value) { corlib::HashtableSet(self, key, value, true); }
void Hashtable_set_Item(Hashtable* self, Object* key, Object* value) { corlib::HashtableSet(self, key, value, false); }
// A missing key answers null, and so does a key stored with a null value; ContainsKey tells the
// two apart.
Object* Hashtable_get_Item(Hashtable* self, Object* key)
{
    if (!key)
        kavrin_raise_argument_null("key");
    const int32_t index = HashtableFind(self, key);
    return index < 0 ? nullptr : (*self->_values)[index];
}
bool Hashtable_ContainsKey(Hashtable* self, Object* key)
{
    if (!key)
        kavrin_raise_argument_null("key");
    return HashtableFind(self, key) >= 0;
}
}

namespace kavrin::corlib
{
Hashtable* HashtableNew() { return reinterpret_cast<Hashtable*>(kavrin_object_new(System_Collections_Hashtable)); }
int32_t HashtableCount(Hashtable* table) { return table->_count; }
// The index must be below _count. The arrays may be longer than that, and their slots from _count
// on hold no entry.
Object* HashtableKeyAt(Hashtable* table, int32_t index) { return (*table->_keys)[index]; }
Object* HashtableValueAt(Hashtable* table, int32_t index) { return (*table->_values)[index]; }

// Shared by Add and the indexer's setter. With add set, an existing key raises and the table stays
// as it was; without it, the value is replaced in place and the key keeps its position.
void HashtableSet(Hashtable* table, Object* key, Object* value, bool add)
{
    if (!key)
        kavrin_raise_argument_null("key");
    const int32_t index = HashtableFind(table, key);
    if (index >= 0)
    {
        if (add)
            kavrin_raise_argument("Item has already been added.", "key");
        (*table->_values)[index] = value;
        // A replaced value counts as a change as well, although _count stays the same.
        ++table->_version;
        return;
    }
    const uint32_t capacity = table->_keys ? table->_keys->length : 0;
    if (static_cast<uint32_t>(table->_count) == capacity)
    {
        // Capacity runs 4, 8, 16 and so on, so the fifth entry moves the table from 4 slots to 8.
        const uint32_t grown = capacity == 0 ? 4 : capacity * 2;
        auto* keys = reinterpret_cast<ArrayOf<Object*>*>(kavrin_array_new(System_Object, grown));
        auto* values = reinterpret_cast<ArrayOf<Object*>*>(kavrin_array_new(System_Object, grown));
        for (int32_t i = 0; i < table->_count; ++i)
        {
            (*keys)[i] = (*table->_keys)[i];
            (*values)[i] = (*table->_values)[i];
        }
        // Both arrays are allocated and filled before either field changes, so _keys and _values
        // keep equal lengths even if an allocation raises.
        table->_keys = keys;
        table->_values = values;
    }
    (*table->_keys)[table->_count] = key;
    (*table->_values)[table->_count] = value;
    // The count goes up after the slots are written, because _count is the index of the new entry.
    ++table->_count;
    ++table->_version;
}
}

KAVRIN_BEGIN_CLASS(System_Collections_Hashtable, Hashtable, kCorlibHashtable, "[System.Serializable] public class System.Collections.Hashtable")
    KAVRIN_FIELD(_keys, "private object[]")
    KAVRIN_FIELD(_values, "private object[]")
    KAVRIN_FIELD(_count, "private")
    KAVRIN_FIELD(_version, "private")
    KAVRIN_METHOD(Hashtable_ctor, "public .ctor()")
    KAVRIN_METHOD(Hashtable_get_Count, "public virtual get_Count()")
    KAVRIN_METHOD(Hashtable_Add, "public virtual Add(key, value)")
    KAVRIN_METHOD(Hashtable_get_Item, "public virtual get_Item(key)")
    KAVRIN_METHOD(Hashtable_set_Item, "public virtual set_Item(key, value)")
    KAVRIN_METHOD(Hashtable_ContainsKey, "public virtual ContainsKey(key)")
KAVRIN_END_CLASS()
