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
    builder.Declare(assembly,
                    (std::string("public interface System.Collections.Generic.IEnumerable`1<") + element + ">").c_str(),
                    0, 1, false);
}
}
}

#define KAVRIN_FUNC_INSTANCE(Symbol, CppArgument, CppResult, ArgumentTypeName, ResultTypeName, Assembly)           \
    KAVRIN_DETAIL_BEGIN(Symbol)                                                                                    \
    {                                                                                                              \
        ::kavrin::collection_detail::DescribeFunc<CppArgument, CppResult>(kavrin_builder, Assembly,               \
                                                                          ArgumentTypeName, ResultTypeName);       \
    }
