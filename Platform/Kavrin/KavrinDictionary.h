#pragma once

// System.Collections.Generic.Dictionary`2: one C++ template, registered once per instantiation.
//
//   KAVRIN_DICTIONARY_INSTANCE(Dictionary_String_Shape, kavrin::String*, Tests::Shape*, "string",
//                              "Tests.Shape", "KavrinTests.dll")
//
// Keys: strings compare by their characters, other references through their virtual Equals and
// GetHashCode (a class overriding them finds an entry by an equal object), values (integers,
// enums, structs) by their bytes and floats by value. Enumeration (GetEnumerator, or a
// Dictionary`2/Enumerator`2 over KeyValuePair`2 entries) runs in slot order: insertion order while
// nothing was removed. The instantiation registers both structs as Symbol_Enumerator and Symbol_Pair,
// and the Keys and Values views with their enumerators (Symbol_Keys, Symbol_Values,
// Symbol_KeysEnumerator, Symbol_ValuesEnumerator). The table is separate chaining over parallel managed
// arrays (buckets, next, hashes, keys, values), so the collector scans keys and values exactly when
// they are references. Removed entries go to a free list that later additions reuse.

#include "Platform/Kavrin/KavrinCollections.h"

#include <cstring>
#include <string>

namespace kavrin
{
template <class K, class V>
struct Dictionary
{
    Object header;
    ArrayOf<int32_t>* _buckets;    // 1 + first entry of the bucket's chain, 0 when empty
    ArrayOf<int32_t>* _next;       // next entry in the chain (-1: end); of a free entry, the next free one
    ArrayOf<int32_t>* _hashes;     // -1 for free entries
    ArrayOf<K>* _keys;
    ArrayOf<V>* _values;
    int32_t _count;                // entries in use or free
    int32_t _freeList;             // first free entry, -1 when none
    int32_t _freeCount;
    int32_t _version;
};

template <class K, class V>
struct KeyValuePair
{
    K key;
    V value;
};

template <class K, class V>
struct DictionaryEnumerator
{
    Dictionary<K, V>* _dictionary;
    int32_t _version;
    int32_t _index;     // the next slot to look at
    KeyValuePair<K, V> _current;
};

// Dictionary`2/KeyCollection`2 (Keys) and ValueCollection`2 (Values): views of the dictionary,
// and their enumerator structs.
template <class K, class V, bool Keys>
struct DictionaryPart
{
    Object header;
    Dictionary<K, V>* _dictionary;
};

template <class K, class V, bool Keys>
struct DictionaryPartEnumerator
{
    using Element = std::conditional_t<Keys, K, V>;
    Dictionary<K, V>* _dictionary;
    int32_t _version;
    int32_t _index;
    Element _current;
};

namespace dictionary_detail
{
Class* KeyClass(Object* dictionary);
Class* ValueClass(Object* dictionary);
int32_t StringHash(const String* s);
bool StringEquals(const String* a, const String* b);
[[noreturn]] void RaiseKeyNotFound();
[[noreturn]] void RaiseDuplicateKey();
// The KeyCollection`2 (keys) or ValueCollection`2 instantiation of the dictionary's class.
Class* PartClass(Object* dictionary, bool keys);

template <class K>
int32_t Hash(const K& key)
{
    if constexpr (std::is_same_v<K, String*>)
        return key ? StringHash(key) : 0;
    else
        return collection_detail::HashOf(key);
}

template <class K>
bool Same(const K& a, const K& b)
{
    if constexpr (std::is_same_v<K, String*>)
        return StringEquals(a, b);
    else
        return collection_detail::Equal(a, b);
}

template <class K, class V>
int32_t Find(Dictionary<K, V>* self, const K& key)
{
    if constexpr (std::is_pointer_v<K>)
        if (!key)
            kavrin_raise_argument_null("key");
    if (!self->_buckets)
        return -1;
    return collection_detail::FindSlot(self, Hash(key), [&](int32_t i) { return Same((*self->_keys)[i], key); });
}

template <class K, class V>
void Resize(Dictionary<K, V>* self, int32_t capacity)
{
    // New arrays first: the old ones stay reachable from the object until replaced.
    ArrayOf<int32_t>*buckets, *next, *hashes;
    collection_detail::RebuildSlotIndex(self->_next, self->_hashes, self->_count, capacity, buckets, next, hashes);
    auto* keys = static_cast<ArrayOf<K>*>(kavrin_array_new(KeyClass(&self->header), static_cast<uintptr_t>(capacity)));
    auto* values = static_cast<ArrayOf<V>*>(kavrin_array_new(ValueClass(&self->header), static_cast<uintptr_t>(capacity)));
    for (int32_t i = 0; i < self->_count; ++i)
    {
        (*keys)[i] = (*self->_keys)[i];
        (*values)[i] = (*self->_values)[i];
    }
    self->_buckets = buckets;
    self->_next = next;
    self->_hashes = hashes;
    self->_keys = keys;
    self->_values = values;
}

template <class K, class V>
void Insert(Dictionary<K, V>* self, K key, V value, bool add)
{
    int32_t found = Find(self, key);     // raises for a null key
    if (found >= 0)
    {
        if (add)
            RaiseDuplicateKey();
        (*self->_values)[found] = value;
        ++self->_version;
        return;
    }
    int32_t hash = Hash(key);     // before any change: an overriding GetHashCode may raise
    const int32_t index = collection_detail::TakeSlot(self, "the dictionary is full", [&](int32_t capacity) { Resize(self, capacity); });
    (*self->_keys)[index] = key;
    (*self->_values)[index] = value;
    collection_detail::LinkSlot(self, index, hash);
}

template <class K, class V>
void Ctor(Dictionary<K, V>*)
{
}

template <class K, class V>
int32_t GetCount(Dictionary<K, V>* self)
{
    return self->_count - self->_freeCount;
}

template <class K, class V>
void Add(Dictionary<K, V>* self, K key, V value)
{
    Insert(self, key, value, true);
}

template <class K, class V>
void SetItem(Dictionary<K, V>* self, K key, V value)
{
    Insert(self, key, value, false);
}

template <class K, class V>
V GetItem(Dictionary<K, V>* self, K key)
{
    int32_t found = Find(self, key);
    if (found < 0)
        RaiseKeyNotFound();
    return (*self->_values)[found];
}

template <class K, class V>
bool TryGetValue(Dictionary<K, V>* self, K key, V& value)
{
    int32_t found = Find(self, key);
    value = found >= 0 ? (*self->_values)[found] : V{};
    return found >= 0;
}

template <class K, class V>
bool ContainsKey(Dictionary<K, V>* self, K key)
{
    return Find(self, key) >= 0;
}

template <class K, class V>
bool Remove(Dictionary<K, V>* self, K key)
{
    if constexpr (std::is_pointer_v<K>)
        if (!key)
            kavrin_raise_argument_null("key");
    if (!self->_buckets)
        return false;
    return collection_detail::UnlinkSlot(
        self, Hash(key), [&](int32_t i) { return Same((*self->_keys)[i], key); },
        [&](int32_t i) {
            (*self->_keys)[i] = K{};      // drop the references so the collector can reclaim them
            (*self->_values)[i] = V{};
        });
}

template <class K, class V>
void Clear(Dictionary<K, V>* self)
{
    if (self->_count == 0)
        return;
    std::memset(static_cast<void*>(self->_buckets->data()), 0, self->_buckets->length * sizeof(int32_t));
    std::memset(static_cast<void*>(self->_keys->data()), 0, static_cast<size_t>(self->_count) * sizeof(K));
    std::memset(static_cast<void*>(self->_values->data()), 0, static_cast<size_t>(self->_count) * sizeof(V));
    self->_count = 0;
    self->_freeList = -1;
    self->_freeCount = 0;
    ++self->_version;
}

template <class K, class V>
DictionaryEnumerator<K, V> GetEnumerator(Dictionary<K, V>* self)
{
    return DictionaryEnumerator<K, V>{self, self->_version, 0, {}};
}

// The next entry in use from `index` on, or -1 at the end; raises when the dictionary changed.
template <class K, class V>
int32_t NextEntry(Dictionary<K, V>* dictionary, int32_t version, int32_t& index)
{
    if (version != dictionary->_version)
        collection_detail::RaiseModified();
    while (index >= 0 && index < dictionary->_count)
    {
        int32_t i = index++;
        if ((*dictionary->_hashes)[i] >= 0)
            return i;
    }
    index = dictionary->_count + 1;
    return -1;
}

template <class K, class V>
bool EnumeratorMoveNext(DictionaryEnumerator<K, V>* self)
{
    Dictionary<K, V>* dictionary = self->_dictionary;
    if (!dictionary)
        return false;
    int32_t i = NextEntry(dictionary, self->_version, self->_index);
    self->_current = i >= 0 ? KeyValuePair<K, V>{(*dictionary->_keys)[i], (*dictionary->_values)[i]} : KeyValuePair<K, V>{};
    return i >= 0;
}

template <class K, class V, bool Keys>
DictionaryPart<K, V, Keys>* GetPart(Dictionary<K, V>* self)
{
    auto* part = reinterpret_cast<DictionaryPart<K, V, Keys>*>(kavrin_object_new(PartClass(&self->header, Keys)));
    part->_dictionary = self;
    return part;
}

template <class K, class V>
DictionaryPart<K, V, true>* GetKeys(Dictionary<K, V>* self)
{
    return GetPart<K, V, true>(self);
}

template <class K, class V>
DictionaryPart<K, V, false>* GetValues(Dictionary<K, V>* self)
{
    return GetPart<K, V, false>(self);
}

template <class K, class V, bool Keys>
int32_t PartGetCount(DictionaryPart<K, V, Keys>* self)
{
    return GetCount(self->_dictionary);
}

template <class K, class V, bool Keys>
DictionaryPartEnumerator<K, V, Keys> PartGetEnumerator(DictionaryPart<K, V, Keys>* self)
{
    return DictionaryPartEnumerator<K, V, Keys>{self->_dictionary, self->_dictionary->_version, 0, {}};
}

template <class K, class V, bool Keys>
bool PartEnumeratorMoveNext(DictionaryPartEnumerator<K, V, Keys>* self)
{
    Dictionary<K, V>* dictionary = self->_dictionary;
    if (!dictionary)
        return false;
    int32_t i = NextEntry(dictionary, self->_version, self->_index);
    if constexpr (Keys)
        self->_current = i >= 0 ? (*dictionary->_keys)[i] : K{};
    else
        self->_current = i >= 0 ? (*dictionary->_values)[i] : V{};
    return i >= 0;
}

template <class K, class V, bool Keys>
typename DictionaryPartEnumerator<K, V, Keys>::Element PartEnumeratorGetCurrent(DictionaryPartEnumerator<K, V, Keys>* self)
{
    return self->_current;
}

template <class K, class V, bool Keys>
void PartEnumeratorDispose(DictionaryPartEnumerator<K, V, Keys>*)
{
}

template <class K, class V>
KeyValuePair<K, V> EnumeratorGetCurrent(DictionaryEnumerator<K, V>* self)
{
    return self->_current;
}

template <class K, class V>
void EnumeratorDispose(DictionaryEnumerator<K, V>*)
{
}

template <class K, class V>
K PairGetKey(KeyValuePair<K, V>* self)
{
    return self->key;
}

template <class K, class V>
V PairGetValue(KeyValuePair<K, V>* self)
{
    return self->value;
}

inline std::string PairName(const char* key, const char* value)
{
    return std::string("System.Collections.Generic.KeyValuePair`2<") + key + ", " + value + ">";
}

template <class K, class V>
void DescribePair(ClassBuilder& builder, const char* assembly, const char* key, const char* value)
{
    using P = KeyValuePair<K, V>;
    builder.Declare(assembly, ("[System.Serializable] public struct " + PairName(key, value)).c_str(), sizeof(P),
                    alignof(P), true, &kTypeKey<P>);
    builder.AddField("key", (std::string("private ") + key + " key").c_str(), offsetof(P, key), detail::ShapeOf<K>(),
                     false);
    builder.AddField("value", (std::string("private ") + value + " value").c_str(), offsetof(P, value),
                     detail::ShapeOf<V>(), false);
    builder.AddMethod((std::string("public ") + key + " get_Key()").c_str(), detail::Binder<&PairGetKey<K, V>, false>::Get());
    builder.AddMethod((std::string("public ") + value + " get_Value()").c_str(),
                      detail::Binder<&PairGetValue<K, V>, false>::Get());
}

template <class K, class V>
void DescribeEnumerator(ClassBuilder& builder, const char* assembly, const char* key, const char* value)
{
    using E = DictionaryEnumerator<K, V>;
    std::string arguments = std::string(key) + ", " + value;
    builder.Declare(assembly,
                    ("public struct System.Collections.Generic.Dictionary`2/Enumerator`2<" + arguments + ">").c_str(),
                    sizeof(E), alignof(E), true, &kTypeKey<E>);
    builder.AddField("_dictionary",
                     ("private System.Collections.Generic.Dictionary`2<" + arguments + "> _dictionary").c_str(),
                     offsetof(E, _dictionary), detail::ShapeOf<decltype(E::_dictionary)>(), false);
    builder.AddField("_version", "private int _version", offsetof(E, _version), detail::ShapeOf<int32_t>(), false);
    builder.AddField("_index", "private int _index", offsetof(E, _index), detail::ShapeOf<int32_t>(), false);
    builder.AddField("_current", ("private " + PairName(key, value) + " _current").c_str(), offsetof(E, _current),
                     detail::ShapeOf<KeyValuePair<K, V>>(), false);
    builder.AddMethod("public bool MoveNext()", detail::Binder<&EnumeratorMoveNext<K, V>, false>::Get());
    builder.AddMethod(("public " + PairName(key, value) + " get_Current()").c_str(),
                      detail::Binder<&EnumeratorGetCurrent<K, V>, false>::Get());
    builder.AddMethod("public void Dispose()", detail::Binder<&EnumeratorDispose<K, V>, false>::Get());
}

inline std::string PartName(bool keys, const char* key, const char* value)
{
    return std::string("System.Collections.Generic.Dictionary`2/") + (keys ? "KeyCollection`2" : "ValueCollection`2") +
           "<" + key + ", " + value + ">";
}

inline std::string PartEnumeratorName(bool keys, const char* key, const char* value)
{
    return std::string("System.Collections.Generic.Dictionary`2/") + (keys ? "KeyCollection`2" : "ValueCollection`2") +
           "/Enumerator`2<" + key + ", " + value + ">";
}

template <class K, class V, bool Keys>
void DescribePart(ClassBuilder& builder, const char* assembly, const char* key, const char* value)
{
    using P = DictionaryPart<K, V, Keys>;
    builder.Declare(assembly, ("public sealed class " + PartName(Keys, key, value)).c_str(), sizeof(P), alignof(P), true,
                    &kTypeKey<P>);
    builder.AddField("_dictionary",
                     (std::string("private System.Collections.Generic.Dictionary`2<") + key + ", " + value +
                      "> _dictionary")
                         .c_str(),
                     offsetof(P, _dictionary), detail::ShapeOf<decltype(P::_dictionary)>(), false);
    builder.AddMethod("public int get_Count()", detail::Binder<&PartGetCount<K, V, Keys>, false>::Get());
    builder.AddMethod(("public " + PartEnumeratorName(Keys, key, value) + " GetEnumerator()").c_str(),
                      detail::Binder<&PartGetEnumerator<K, V, Keys>, false>::Get());
}

template <class K, class V, bool Keys>
void DescribePartEnumerator(ClassBuilder& builder, const char* assembly, const char* key, const char* value)
{
    using E = DictionaryPartEnumerator<K, V, Keys>;
    builder.Declare(assembly, ("public struct " + PartEnumeratorName(Keys, key, value)).c_str(), sizeof(E), alignof(E),
                    true, &kTypeKey<E>);
    builder.AddField("_dictionary",
                     (std::string("private System.Collections.Generic.Dictionary`2<") + key + ", " + value +
                      "> _dictionary")
                         .c_str(),
                     offsetof(E, _dictionary), detail::ShapeOf<decltype(E::_dictionary)>(), false);
    builder.AddField("_version", "private int _version", offsetof(E, _version), detail::ShapeOf<int32_t>(), false);
    builder.AddField("_index", "private int _index", offsetof(E, _index), detail::ShapeOf<int32_t>(), false);
    const char* element = Keys ? key : value;
    builder.AddField("_current", (std::string("private ") + element + " _current").c_str(), offsetof(E, _current),
                     detail::ShapeOf<typename E::Element>(), false);
    builder.AddMethod("public bool MoveNext()", detail::Binder<&PartEnumeratorMoveNext<K, V, Keys>, false>::Get());
    builder.AddMethod((std::string("public ") + element + " get_Current()").c_str(),
                      detail::Binder<&PartEnumeratorGetCurrent<K, V, Keys>, false>::Get());
    builder.AddMethod("public void Dispose()", detail::Binder<&PartEnumeratorDispose<K, V, Keys>, false>::Get());
}

template <class K, class V>
void Describe(ClassBuilder& builder, const char* assembly, const char* key, const char* value)
{
    using D = Dictionary<K, V>;
    std::string name = std::string("public class System.Collections.Generic.Dictionary`2<") + key + ", " + value + ">";
    builder.Declare(assembly, name.c_str(), sizeof(D), alignof(D), true, &kTypeKey<D>);
    builder.AddField("_buckets", "private", offsetof(D, _buckets), detail::ShapeOf<decltype(D::_buckets)>(), false);
    builder.AddField("_next", "private", offsetof(D, _next), detail::ShapeOf<decltype(D::_next)>(), false);
    builder.AddField("_hashes", "private", offsetof(D, _hashes), detail::ShapeOf<decltype(D::_hashes)>(), false);
    builder.AddField("_keys", "private", offsetof(D, _keys), detail::ShapeOf<decltype(D::_keys)>(), false);
    builder.AddField("_values", "private", offsetof(D, _values), detail::ShapeOf<decltype(D::_values)>(), false);
    builder.AddField("_count", "private", offsetof(D, _count), detail::ShapeOf<int32_t>(), false);
    builder.AddField("_freeList", "private", offsetof(D, _freeList), detail::ShapeOf<int32_t>(), false);
    builder.AddField("_freeCount", "private", offsetof(D, _freeCount), detail::ShapeOf<int32_t>(), false);
    builder.AddField("_version", "private", offsetof(D, _version), detail::ShapeOf<int32_t>(), false);
    builder.AddMethod("public .ctor()", detail::Binder<&Ctor<K, V>, false>::Get());
    builder.AddMethod("public get_Count()", detail::Binder<&GetCount<K, V>, false>::Get());
    builder.AddMethod("public Add(key, value)", detail::Binder<&Add<K, V>, false>::Get());
    builder.AddMethod("public get_Item(key)", detail::Binder<&GetItem<K, V>, false>::Get());
    builder.AddMethod("public set_Item(key, value)", detail::Binder<&SetItem<K, V>, false>::Get());
    builder.AddMethod("public TryGetValue(key, out value)", detail::Binder<&TryGetValue<K, V>, false>::Get());
    builder.AddMethod("public ContainsKey(key)", detail::Binder<&ContainsKey<K, V>, false>::Get());
    builder.AddMethod("public Remove(key)", detail::Binder<&Remove<K, V>, false>::Get());
    builder.AddMethod("public Clear()", detail::Binder<&Clear<K, V>, false>::Get());
    builder.AddMethod((std::string("public System.Collections.Generic.Dictionary`2/Enumerator`2<") + key + ", " + value +
                       "> GetEnumerator()")
                          .c_str(),
                      detail::Binder<&GetEnumerator<K, V>, false>::Get());
    builder.AddMethod(("public " + PartName(true, key, value) + " get_Keys()").c_str(),
                      detail::Binder<&GetKeys<K, V>, false>::Get());
    builder.AddMethod(("public " + PartName(false, key, value) + " get_Values()").c_str(),
                      detail::Binder<&GetValues<K, V>, false>::Get());
}
}
}

#define KAVRIN_DICTIONARY_INSTANCE(Symbol, CppKey, CppValue, KeyTypeName, ValueTypeName, Assembly)                 \
    KAVRIN_DETAIL_BEGIN(Symbol)                                                                                    \
    {                                                                                                              \
        ::kavrin::dictionary_detail::Describe<CppKey, CppValue>(kavrin_builder, Assembly, KeyTypeName,             \
                                                                ValueTypeName);                                    \
    }                                                                                                              \
    KAVRIN_DETAIL_BEGIN(Symbol##_Pair)                                                                             \
    {                                                                                                              \
        ::kavrin::dictionary_detail::DescribePair<CppKey, CppValue>(kavrin_builder, Assembly, KeyTypeName,         \
                                                                    ValueTypeName);                                \
    }                                                                                                              \
    KAVRIN_DETAIL_BEGIN(Symbol##_Enumerator)                                                                       \
    {                                                                                                              \
        ::kavrin::dictionary_detail::DescribeEnumerator<CppKey, CppValue>(kavrin_builder, Assembly, KeyTypeName,   \
                                                                          ValueTypeName);                          \
    }                                                                                                              \
    KAVRIN_DETAIL_BEGIN(Symbol##_Keys)                                                                             \
    {                                                                                                              \
        ::kavrin::dictionary_detail::DescribePart<CppKey, CppValue, true>(kavrin_builder, Assembly, KeyTypeName,   \
                                                                          ValueTypeName);                          \
    }                                                                                                              \
    KAVRIN_DETAIL_BEGIN(Symbol##_Values)                                                                           \
    {                                                                                                              \
        ::kavrin::dictionary_detail::DescribePart<CppKey, CppValue, false>(kavrin_builder, Assembly, KeyTypeName,  \
                                                                           ValueTypeName);                         \
    }                                                                                                              \
    KAVRIN_DETAIL_BEGIN(Symbol##_KeysEnumerator)                                                                   \
    {                                                                                                              \
        ::kavrin::dictionary_detail::DescribePartEnumerator<CppKey, CppValue, true>(kavrin_builder, Assembly,      \
                                                                                    KeyTypeName, ValueTypeName);   \
    }                                                                                                              \
    KAVRIN_DETAIL_BEGIN(Symbol##_ValuesEnumerator)                                                                 \
    {                                                                                                              \
        ::kavrin::dictionary_detail::DescribePartEnumerator<CppKey, CppValue, false>(kavrin_builder, Assembly,     \
                                                                                     KeyTypeName, ValueTypeName);  \
    }
