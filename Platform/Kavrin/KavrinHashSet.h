/*
 * Implements a chained hash set as free function templates over a plain object layout, then
 * describes that layout and those functions to the runtime's class builder. Add, Remove and
 * Contains hash the item first, then hand bucket and chain work to the shared collection_detail
 * helpers, passing lambdas that touch the typed slot array. An enumerator is a separate value that
 * walks the slots by index and compares its copy of the set's version on each step. The macro at
 * the end emits both registrations for one element type.
 */
#pragma once

// System.Collections.Generic.HashSet`1: one C++ template, registered once per instantiation.
//
//   KAVRIN_HASHSET_INSTANCE(HashSet_Shape, Tests::Shape*, "Tests.Shape", "KavrinTests.dll")
//
// registers "System.Collections.Generic.HashSet`1<Tests.Shape>" and its enumerator struct
// (Symbol_Enumerator). Elements compare as Dictionary`2 keys do (references through their virtual
// Equals/GetHashCode, strings by characters); null is an element like any other, as in the base
// class library. Separate chaining over parallel managed arrays (buckets, next, hashes, slots), so
// the collector scans the elements exactly when they are references; removed slots go to a free
// list. Enumeration runs in slot order.

#include "Platform/Kavrin/KavrinCollections.h"

#include <cstring>
#include <string>

namespace kavrin
{
template <class T>
struct HashSet
{
    Object header;
    ArrayOf<int32_t>* _buckets;    // 1 + first slot of the bucket's chain, 0 when empty
    ArrayOf<int32_t>* _next;       // next slot in the chain (-1: end); of a free slot, the next free one
    ArrayOf<int32_t>* _hashes;     // -1 for free slots
    ArrayOf<T>* _slots;
    int32_t _count;                // slots in use or free
    // Head of the free slots, which are chained through _next; Clear resets it to -1.
    int32_t _freeList;
    int32_t _freeCount;
    // Enumerators copy this at creation and raise once it differs, so a change that would upset a
    // walk has to bump it.
    int32_t _version;
};

// Held by value; MoveNext takes a pointer to it because progress is kept in _index and _current.
template <class T>
struct HashSetEnumerator
{
    HashSet<T>* _set;
    int32_t _version;
    int32_t _index;
    T _current;
};

namespace hashset_detail
{
// Takes the hash from the caller so that Add can compute it once for both the search and the
// linking. A negative result means the item is absent.
template <class T>
int32_t Find(HashSet<T>* self, const T& item, int32_t hash)
{
    return collection_detail::FindSlot(self, hash, [&](int32_t i) { return collection_detail::Equal((*self->_slots)[i], item); });
}

template <class T>
void Resize(HashSet<T>* self, int32_t capacity)
{
    Class* element = collection_detail::GenericArgument(&self->header, 0);
    ArrayOf<int32_t>*buckets, *next, *hashes;
    // Builds the index arrays into locals, leaving the set's own fields to be switched together
    // below.
    collection_detail::RebuildSlotIndex(self->_next, self->_hashes, self->_count, capacity, buckets, next, hashes);
    auto* slots = static_cast<ArrayOf<T>*>(kavrin_array_new(element, static_cast<uintptr_t>(capacity)));
    // Elements keep their slot numbers, so links and hashes still refer to the right ones. On the
    // first growth _count is 0, and the loop never touches the old _slots.
    for (int32_t i = 0; i < self->_count; ++i)
        (*slots)[i] = (*self->_slots)[i];
    // Replaced only after the last allocation, so an allocation that raises does not leave arrays
    // of mixed capacity.
    self->_buckets = buckets;
    self->_next = next;
    self->_hashes = hashes;
    self->_slots = slots;
}

template <class T>
void Ctor(HashSet<T>*)
{
}

template <class T>
int32_t GetCount(HashSet<T>* self)
{
    // Free slots stay inside _count: with _count 5 and _freeCount 2 the set holds 3 elements.
    return self->_count - self->_freeCount;
}

template <class T>
bool Contains(HashSet<T>* self, T item)
{
    return Find(self, item, collection_detail::HashOf(item)) >= 0;
}

template <class T>
bool Add(HashSet<T>* self, T item)
{
    int32_t hash = collection_detail::HashOf(item);
    // Checked before a slot is taken, so adding a duplicate neither uses a slot nor grows the
    // arrays, and the element stored first stays.
    if (Find(self, item, hash) >= 0)
        return false;
    // This may run Resize and replace _slots, so the array must be read from the set again
    // afterwards, not cached before the call.
    const int32_t index = collection_detail::TakeSlot(self, "the set is full", [&](int32_t capacity) { Resize(self, capacity); });
    (*self->_slots)[index] = item;
    collection_detail::LinkSlot(self, index, hash);
    return true;
}

template <class T>
bool Remove(HashSet<T>* self, T item)
{
    // Without buckets nothing has been stored, and the lambdas below would have no slot array to
    // read.
    if (!self->_buckets)
        return false;
    return collection_detail::UnlinkSlot(
        self, collection_detail::HashOf(item), [&](int32_t i) { return collection_detail::Equal((*self->_slots)[i], item); },
        [&](int32_t i) { (*self->_slots)[i] = T{}; });   // drop the reference so the collector can reclaim it
}

template <class T>
void Clear(HashSet<T>* self)
{
    // Tests _count rather than the number of elements: a set whose slots are all free still needs
    // its index reset, while one with _count 0 may have no arrays yet.
    if (self->_count > 0)
    {
        // Every bucket is zeroed, since any may head a chain, but only the first _count slots can
        // hold elements. Old hashes and links may stay because _count drops to 0. The arrays keep
        // their capacity.
        std::memset(static_cast<void*>(self->_buckets->data()), 0, self->_buckets->length * sizeof(int32_t));
        std::memset(static_cast<void*>(self->_slots->data()), 0, static_cast<size_t>(self->_count) * sizeof(T));
    }
    self->_count = 0;
    self->_freeList = -1;
    self->_freeCount = 0;
    // Happens even for an empty set, so an enumerator obtained earlier raises on its next step.
    ++self->_version;
}

template <class T>
HashSetEnumerator<T> GetEnumerator(HashSet<T>* self)
{
    return HashSetEnumerator<T>{self, self->_version, 0, T{}};
}

template <class T>
bool EnumeratorMoveNext(HashSetEnumerator<T>* self)
{
    HashSet<T>* set = self->_set;
    // A default-initialised enumerator has no set and simply yields nothing.
    if (!set)
        return false;
    // Comes before the end test, so even a finished enumerator raises if the set has changed
    // since.
    if (self->_version != set->_version)
        collection_detail::RaiseModified();
    while (self->_index >= 0 && self->_index < set->_count)
    {
        // Advances before the test, so the next call resumes after this slot whether it was free
        // or returned.
        int32_t i = self->_index++;
        // Free slots are marked -1, so the stored hash of a live element must not be negative.
        if ((*set->_hashes)[i] >= 0)
        {
            self->_current = (*set->_slots)[i];
            return true;
        }
    }
    // Parks the index past the end so later calls return false again. With _count 4 and slot 1
    // free, the walk returns slots 0, 2 and 3, then sets the index to 5.
    self->_index = set->_count + 1;
    self->_current = T{};
    return false;
}

template <class T>
T EnumeratorGetCurrent(HashSetEnumerator<T>* self)
{
    // Makes no position check: before the first MoveNext and after the last it gives T{}.
    return self->_current;
}

template <class T>
void EnumeratorDispose(HashSetEnumerator<T>*)
{
}

// The declared texts must agree with the C++ members and signatures they are paired with. Texts
// joined with the element name are temporaries that die with each call, so the builder must not
// keep pointers to them.
template <class T>
void Describe(ClassBuilder& builder, const char* assembly, const char* element)
{
    using S = HashSet<T>;
    std::string e = element;
    builder.Declare(assembly, ("public class System.Collections.Generic.HashSet`1<" + e + ">").c_str(), sizeof(S),
                    alignof(S), true, &kTypeKey<S>);
    builder.AddField("_buckets", "private", offsetof(S, _buckets), detail::ShapeOf<decltype(S::_buckets)>(), false);
    builder.AddField("_next", "private", offsetof(S, _next), detail::ShapeOf<decltype(S::_next)>(), false);
    builder.AddField("_hashes", "private", offsetof(S, _hashes), detail::ShapeOf<decltype(S::_hashes)>(), false);
    builder.AddField("_slots", ("private " + e + "[] _slots").c_str(), offsetof(S, _slots),
                     detail::ShapeOf<decltype(S::_slots)>(), false);
    builder.AddField("_count", "private", offsetof(S, _count), detail::ShapeOf<int32_t>(), false);
    builder.AddField("_freeList", "private", offsetof(S, _freeList), detail::ShapeOf<int32_t>(), false);
    builder.AddField("_freeCount", "private", offsetof(S, _freeCount), detail::ShapeOf<int32_t>(), false);
    builder.AddField("_version", "private", offsetof(S, _version), detail::ShapeOf<int32_t>(), false);
    builder.AddMethod("public .ctor()", detail::Binder<&Ctor<T>, false>::Get());
    builder.AddMethod("public int get_Count()", detail::Binder<&GetCount<T>, false>::Get());
    builder.AddMethod(("public bool Add(" + e + " item)").c_str(), detail::Binder<&Add<T>, false>::Get());
    builder.AddMethod(("public bool Remove(" + e + " item)").c_str(), detail::Binder<&Remove<T>, false>::Get());
    builder.AddMethod(("public bool Contains(" + e + " item)").c_str(), detail::Binder<&Contains<T>, false>::Get());
    builder.AddMethod("public void Clear()", detail::Binder<&Clear<T>, false>::Get());
    builder.AddMethod(("public System.Collections.Generic.HashSet`1/Enumerator`1<" + e + "> GetEnumerator()").c_str(),
                      detail::Binder<&GetEnumerator<T>, false>::Get());
}

template <class T>
void DescribeEnumerator(ClassBuilder& builder, const char* assembly, const char* element)
{
    using E = HashSetEnumerator<T>;
    std::string e = element;
    builder.Declare(assembly, ("public struct System.Collections.Generic.HashSet`1/Enumerator`1<" + e + ">").c_str(),
                    sizeof(E), alignof(E), true, &kTypeKey<E>);
    // The set's type is spelled exactly as Describe declares it, so both must change together.
    builder.AddField("_set", ("private System.Collections.Generic.HashSet`1<" + e + "> _set").c_str(),
                     offsetof(E, _set), detail::ShapeOf<decltype(E::_set)>(), false);
    builder.AddField("_version", "private int _version", offsetof(E, _version), detail::ShapeOf<int32_t>(), false);
    builder.AddField("_index", "private int _index", offsetof(E, _index), detail::ShapeOf<int32_t>(), false);
    builder.AddField("_current", ("private " + e + " _current").c_str(), offsetof(E, _current), detail::ShapeOf<T>(),
                     false);
    builder.AddMethod("public bool MoveNext()", detail::Binder<&EnumeratorMoveNext<T>, false>::Get());
    builder.AddMethod(("public " + e + " get_Current()").c_str(), detail::Binder<&EnumeratorGetCurrent<T>, false>::Get());
    builder.AddMethod("public void Dispose()", detail::Binder<&EnumeratorDispose<T>, false>::Get());
}
}
}

// ElementTypeName is pasted into every signature as text, so it has to name the managed type that
// CppElement stands for. Symbol must be a plain identifier, because a suffix is joined to it.
#define KAVRIN_HASHSET_INSTANCE(Symbol, CppElement, ElementTypeName, Assembly)                                     \
    KAVRIN_DETAIL_BEGIN(Symbol)                                                                                    \
    {                                                                                                              \
        ::kavrin::hashset_detail::Describe<CppElement>(kavrin_builder, Assembly, ElementTypeName);                 \
    }                                                                                                              \
    KAVRIN_DETAIL_BEGIN(Symbol##_Enumerator)                                                                       \
    {                                                                                                              \
        ::kavrin::hashset_detail::DescribeEnumerator<CppElement>(kavrin_builder, Assembly, ElementTypeName);       \
    }
