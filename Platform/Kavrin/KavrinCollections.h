#pragma once

// What the generic collections (List`1, Dictionary`2, HashSet`1, Stack`1) share: element equality
// as the default equality comparer sees it, the bounded sort, and the delegate types they take
// (Predicate`1, Comparison`1, Func`2), each registered once per instantiation like the collections.
//
//   KAVRIN_FUNC_INSTANCE(Func_Shape_Int, Tests::Shape*, int32_t, "Tests.Shape", "int", "KavrinTests.dll")
//
// registers "System.Func`2<Tests.Shape,System.Int32>"; a List`1 instantiation registers its own
// Predicate`1 and Comparison`1.

#include "Platform/Kavrin/KavrinRegister.h"

#include <cstring>
#include <string>
#include <type_traits>

namespace kavrin
{
template <class T>
struct Predicate
{
    corlib::Delegate base;
};

template <class T>
struct Comparison
{
    corlib::Delegate base;
};

template <class T, class R>
struct Func
{
    corlib::Delegate base;
};

namespace collection_detail
{
// Object.Equals(object) / GetHashCode() through the object's class, so an override decides; strings
// compare by their characters. ObjectEquals(null, null) is true; ObjectHash is never negative.
bool ObjectEquals(Object* a, Object* b);
int32_t ObjectHash(Object* object);
Class* GenericArgument(Object* collection, int index);
// InvalidOperationException "Collection was modified; enumeration operation may not execute."
[[noreturn]] void RaiseModified();
// InvalidOperationException "Failed to compare two elements in the array." around what the
// comparison raised.
[[noreturn]] void RaiseComparisonFailed(Object* inner);

template <class T>
bool Equal(const T& a, const T& b)
{
    if constexpr (std::is_pointer_v<T>)
        return ObjectEquals(reinterpret_cast<Object*>(a), reinterpret_cast<Object*>(b));
    else if constexpr (std::is_floating_point_v<T>)
        return a == b || (a != a && b != b);    // NaN equals NaN, as Single.Equals answers
    else
        return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <class T>
int32_t HashOf(const T& value)
{
    if constexpr (std::is_pointer_v<T>)
        return value ? ObjectHash(reinterpret_cast<Object*>(value)) : 0;
    else
    {
        if constexpr (std::is_floating_point_v<T>)
        {
            if (value == 0)
                return 0;           // 0 and -0 are equal
            if (value != value)
                return 0x7FC00000;  // every NaN
        }
        uint32_t h = 2166136261u;
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&value);
        for (size_t i = 0; i < sizeof(T); ++i)
            h = (h ^ bytes[i]) * 16777619u;
        return static_cast<int32_t>(h & 0x7FFFFFFF);
    }
}

// Heapsort of elements [0, count) of `array` by `compare(a, b)` (negative: a first). Every index it
// touches lies inside that range whatever the comparison answers, and it makes O(n log n)
// comparisons, so a comparison that is no strict weak order (NaN keys, one that always answers -1)
// still ends, with the elements permuted, never lost or doubled. Elements are read through the
// array each time: the comparison may run script code that collects.
template <class T, class Compare>
void BoundedSort(Array* array, int32_t count, Compare&& compare)
{
    if (count < 2 || !array || static_cast<uint32_t>(count) > array->length)
        return;
    auto at = [array](int64_t i) -> T& { return ArrayElements<T>(array)[i]; };
    auto siftDown = [&](int64_t root, int64_t end) {
        for (;;)
        {
            int64_t child = 2 * root + 1;
            if (child >= end)
                return;
            if (child + 1 < end && compare(at(child), at(child + 1)) < 0)
                ++child;
            if (compare(at(root), at(child)) >= 0)
                return;
            T held = at(root);
            at(root) = at(child);
            at(child) = held;
            root = child;
        }
    };
    for (int64_t i = count / 2 - 1; i >= 0; --i)
        siftDown(i, count);
    for (int64_t end = count - 1; end > 0; --end)
    {
        T held = at(0);
        at(0) = at(end);
        at(end) = held;
        siftDown(0, end);
    }
}

template <class T>
void DescribePredicate(ClassBuilder& builder, const char* assembly, const char* element)
{
    std::string e = element;
    builder.Declare(assembly, ("public sealed class System.Predicate`1<" + e + "> : System.MulticastDelegate").c_str(),
                    sizeof(Predicate<T>), alignof(Predicate<T>), true, &kTypeKey<Predicate<T>>);
    builder.AddMethod(("public virtual bool Invoke(" + e + " obj)").c_str(),
                      detail::Binder<&detail::DelegateInvoker<Predicate<T>, bool(T)>::Invoke, false>::Get());
}

// The slot index that HashSet`1 and Dictionary`2 share: _buckets holds 1 + the first slot of each
// bucket's chain (0: empty), _next the next slot of a chain (-1: end) or of the free list, _hashes
// -1 for a free slot. The tables keep their own element arrays; these walk and relink the index.

// The slot whose hash matches and for which matches(slot) holds, or -1.
template <class Table, class Matches>
int32_t FindSlot(Table* self, int32_t hash, Matches matches)
{
    if (!self->_buckets)
        return -1;
    const uint32_t buckets = self->_buckets->length;
    for (int32_t i = (*self->_buckets)[static_cast<uint32_t>(hash) % buckets] - 1; i >= 0; i = (*self->_next)[i])
        if ((*self->_hashes)[i] == hash && matches(i))
            return i;
    return -1;
}

// A slot for a new entry: the first free one, else the next unused one, growing the arrays through
// grow(capacity) when they are full (full names the collection in the message past 2^30).
template <class Table, class Grow>
int32_t TakeSlot(Table* self, const char* full, Grow grow)
{
    if (self->_freeCount > 0)
    {
        const int32_t index = self->_freeList;
        self->_freeList = (*self->_next)[index];
        --self->_freeCount;
        return index;
    }
    const int32_t capacity = self->_buckets ? static_cast<int32_t>(self->_buckets->length) : 0;
    if (self->_count == capacity)
    {
        if (capacity > 0x3FFFFFFF)
            kavrin_raise_invalid_operation(full);
        grow(capacity == 0 ? 7 : capacity * 2 + 1);
    }
    return self->_count++;
}

// Puts the taken slot at the head of its bucket's chain.
template <class Table>
void LinkSlot(Table* self, int32_t index, int32_t hash)
{
    const uint32_t bucket = static_cast<uint32_t>(hash) % self->_buckets->length;
    (*self->_hashes)[index] = hash;
    (*self->_next)[index] = (*self->_buckets)[bucket] - 1;
    (*self->_buckets)[bucket] = index + 1;
    ++self->_version;
}

// New index arrays of the capacity with the first count slots' hashes and free-list links copied
// and the chains rebuilt; the caller copies its element arrays and stores all of them.
inline void RebuildSlotIndex(ArrayOf<int32_t>* oldNext, ArrayOf<int32_t>* oldHashes, int32_t count, int32_t capacity,
                             ArrayOf<int32_t>*& buckets, ArrayOf<int32_t>*& next, ArrayOf<int32_t>*& hashes)
{
    buckets = static_cast<ArrayOf<int32_t>*>(kavrin_array_new(System_Int32, static_cast<uintptr_t>(capacity)));
    next = static_cast<ArrayOf<int32_t>*>(kavrin_array_new(System_Int32, static_cast<uintptr_t>(capacity)));
    hashes = static_cast<ArrayOf<int32_t>*>(kavrin_array_new(System_Int32, static_cast<uintptr_t>(capacity)));
    for (int32_t i = 0; i < count; ++i)
    {
        (*hashes)[i] = (*oldHashes)[i];
        (*next)[i] = (*oldNext)[i];   // free-list links survive; chains are rebuilt below
    }
    for (int32_t i = 0; i < count; ++i)
    {
        if ((*hashes)[i] < 0)
            continue;
        const uint32_t bucket = static_cast<uint32_t>((*hashes)[i]) % static_cast<uint32_t>(capacity);
        (*next)[i] = (*buckets)[bucket] - 1;
        (*buckets)[bucket] = i + 1;
    }
}

// Unlinks the matching slot (see FindSlot), lets clear(slot) drop its elements, and puts it on the
// free list. False when no slot matches.
template <class Table, class Matches, class Clear>
bool UnlinkSlot(Table* self, int32_t hash, Matches matches, Clear clear)
{
    if (!self->_buckets)
        return false;
    const uint32_t bucket = static_cast<uint32_t>(hash) % self->_buckets->length;
    int32_t previous = -1;
    for (int32_t i = (*self->_buckets)[bucket] - 1; i >= 0; previous = i, i = (*self->_next)[i])
    {
        if ((*self->_hashes)[i] != hash || !matches(i))
            continue;
        if (previous < 0)
            (*self->_buckets)[bucket] = (*self->_next)[i] + 1;
        else
            (*self->_next)[previous] = (*self->_next)[i];
        (*self->_hashes)[i] = -1;
        clear(i);
        (*self->_next)[i] = self->_freeCount > 0 ? self->_freeList : -1;
        self->_freeList = i;
        ++self->_freeCount;
        ++self->_version;
        return true;
    }
    return false;
}

template <class T>
void DescribeComparison(ClassBuilder& builder, const char* assembly, const char* element)
{
    std::string e = element;
    builder.Declare(assembly, ("public sealed class System.Comparison`1<" + e + "> : System.MulticastDelegate").c_str(),
                    sizeof(Comparison<T>), alignof(Comparison<T>), true, &kTypeKey<Comparison<T>>);
    builder.AddMethod(("public virtual int Invoke(" + e + " x, " + e + " y)").c_str(),
                      detail::Binder<&detail::DelegateInvoker<Comparison<T>, int32_t(T, T)>::Invoke, false>::Get());
}

template <class T, class R>
void DescribeFunc(ClassBuilder& builder, const char* assembly, const char* argument, const char* result)
{
    std::string a = argument;
    std::string r = result;
    builder.Declare(assembly,
                    ("public sealed class System.Func`2<" + a + ", " + r + "> : System.MulticastDelegate").c_str(),
                    sizeof(Func<T, R>), alignof(Func<T, R>), true, &kTypeKey<Func<T, R>>);
    builder.AddMethod(("public virtual " + r + " Invoke(" + a + " arg)").c_str(),
                      detail::Binder<&detail::DelegateInvoker<Func<T, R>, R(T)>::Invoke, false>::Get());
}

// The generic enumerable interface of an element type; it declares no members here (the
// collections' GetEnumerator returns their struct enumerators), it names what AddRange takes.
inline void DescribeEnumerable(ClassBuilder& builder, const char* assembly, const char* element)
{
    // Appended in place: gcc 12 misreads the temporaries of a + chain as overflowing (-Warray-bounds).
    std::string declaration = "public interface System.Collections.Generic.IEnumerable`1<";
    declaration.append(element).append(">");
    builder.Declare(assembly, declaration.c_str(), 0, 1, false);
}
}
}

#define KAVRIN_FUNC_INSTANCE(Symbol, CppArgument, CppResult, ArgumentTypeName, ResultTypeName, Assembly)           \
    KAVRIN_DETAIL_BEGIN(Symbol)                                                                                    \
    {                                                                                                              \
        ::kavrin::collection_detail::DescribeFunc<CppArgument, CppResult>(kavrin_builder, Assembly,               \
                                                                          ArgumentTypeName, ResultTypeName);       \
    }
