#pragma once

// App.LayeredDictionary<TKey, TValue>: a layered collection of dictionaries. Reads fall back from
// the overlay to the root; a write goes where the key already is (overlay first, then root), and a
// new key always lands in the open layer. Instances: object keys to object values
// (`App_LayeredDictionary_Object_Object`).

#include "Platform/Kavrin/KavrinDictionary.h"
#include "Scripts/App/Base/LayeredCollection.h"

namespace App
{
template <class K, class V>
using LayeredDictionary = LayeredCollection<kavrin::Dictionary<K, V>>;

// The message of the error `AddOrVerify` raises when the key holds another value.
inline constexpr const char kLayeredAddOrVerifyConflict[] = "The key is already registered with a different value.";

template <class K, class V>
void LayeredDictionary_PopLayer(LayeredDictionary<K, V>* self)
{
    LayeredCollection_PopLayer(self, [](kavrin::Dictionary<K, V>* layer) { kavrin::dictionary_detail::Clear(layer); });
}

template <class K, class V>
int32_t LayeredDictionary_get_Count(LayeredDictionary<K, V>* self)
{
    return kavrin::dictionary_detail::GetCount(self->current);
}

// The overlay's value, else the root's; a key in neither raises KeyNotFoundException (from the root
// lookup, so only a missing key falls through).
template <class K, class V>
V LayeredDictionary_get_Item(LayeredDictionary<K, V>* self, K key)
{
    V value{};
    if (kavrin::dictionary_detail::TryGetValue(self->current, key, value))
        return value;
    return kavrin::dictionary_detail::GetItem(self->root, key);
}

template <class K, class V>
void LayeredDictionary_set_Item(LayeredDictionary<K, V>* self, K key, V value)
{
    using namespace kavrin::dictionary_detail;
    if (!ContainsKey(self->current, key) && ContainsKey(self->root, key))
        SetItem(self->root, key, value);
    else
        SetItem(self->current, key, value);
}

// Adds to the open layer only: a key already there raises ArgumentException; a key only in the
// root may be added to the overlay, which then hides the root's entry for reads.
template <class K, class V>
void LayeredDictionary_Add(LayeredDictionary<K, V>* self, K key, V value)
{
    kavrin::dictionary_detail::Add(self->current, key, value);
}

// Adds a missing key; an equal stored value (by `equals`) is accepted; another value raises
// System.Exception with kLayeredAddOrVerifyConflict and changes nothing.
template <class K, class V, class Equals>
void LayeredDictionary_AddOrVerify(LayeredDictionary<K, V>* self, K key, V value, Equals&& equals)
{
    V stored{};
    if (!kavrin::dictionary_detail::TryGetValue(self->current, key, stored))
    {
        kavrin::dictionary_detail::Add(self->current, key, value);
        return;
    }
    if (!equals(stored, value))
        kavrin_raise_exception(kavrin_exception_from_name_msg(kavrin_get_corlib(), "System", "Exception", kLayeredAddOrVerifyConflict));
}

template <class K, class V>
bool LayeredDictionary_ContainsKey(LayeredDictionary<K, V>* self, K key)
{
    return kavrin::dictionary_detail::ContainsKey(self->current, key) || kavrin::dictionary_detail::ContainsKey(self->root, key);
}

template <class K, class V>
bool LayeredDictionary_TryGetValue(LayeredDictionary<K, V>* self, K key, V& value)
{
    if (kavrin::dictionary_detail::TryGetValue(self->current, key, value))
        return true;
    return kavrin::dictionary_detail::TryGetValue(self->root, key, value);
}

// `action(key, value)` for every entry of the open layer in its order, then, with an overlay open,
// for every entry of the root.
template <class K, class V, class Action>
void LayeredDictionary_ForEach(LayeredDictionary<K, V>* self, Action&& action)
{
    auto visit = [&](kavrin::Dictionary<K, V>* layer) {
        const int32_t version = layer->_version;
        int32_t index = 0;
        for (int32_t i = kavrin::dictionary_detail::NextEntry(layer, version, index); i >= 0;
             i = kavrin::dictionary_detail::NextEntry(layer, version, index))
            action((*layer->_keys)[i], (*layer->_values)[i]);
    };
    visit(self->current);
    if (self->current != self->root)
        visit(self->root);
}
}
