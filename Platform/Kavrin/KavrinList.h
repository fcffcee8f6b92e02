/*
 * Implements a growable list as C++ templates and describes each instantiation to the class
 * builder. A list holds an array, a count and a version; the array is created by the capacity
 * constructor or on first growth. Methods that add elements get space through Grow or EnsureRoom,
 * and a change to the elements raises the version. Enumerators copy that version and refuse to go
 * on once it differs. Slots that fall out of use are zeroed so that the collector can drop what
 * they pointed at. The describing functions pair each template function with a declaration text,
 * which the metadata build checks against the C++ types.
 */
#pragma once

// System.Collections.Generic.List`1: one C++ template, registered once per instantiation.
//
//   KAVRIN_LIST_INSTANCE(List_Shape, Tests::Shape*, "Tests.Shape", "KavrinTests.dll")
//
// registers "System.Collections.Generic.List`1<Tests.Shape>" (in the base class library's image;
// the assembly only names where the element type is looked up). An instantiation registered by
// several assemblies is one class. Its fields are {_items, _size, _version}: natives that fill a
// list reuse or replace _items, set _size and increment _version. The instantiation also registers
// its enumerator struct (List`1/Enumerator`1<T>), Predicate`1<T>, Comparison`1<T> and
// IEnumerable`1<T>, reachable as Symbol_Enumerator, Symbol_Predicate, Symbol_Comparison.
//
// Elements compare as the default equality comparer does (IndexOf, Contains, Remove): references
// through their virtual Equals, strings by characters, floats by value (NaN equals NaN), other
// values by their bytes.

#include "Platform/Kavrin/KavrinCollections.h"

#include <cstring>
#include <string>
#include <vector>

namespace kavrin
{
template <class T>
struct List
{
    Object header;
    Array* _items;
    int32_t _size;
    int32_t _version;
};

// The offsets follow from a 16-byte header, an 8-byte array pointer and two 4-byte integers. No
// field's type depends on T, so checking one instantiation covers them all.
static_assert(offsetof(List<int32_t>, _items) == 16);
static_assert(offsetof(List<int32_t>, _size) == 24);
static_assert(offsetof(List<int32_t>, _version) == 28);
static_assert(sizeof(List<int32_t>) == 32);

// List`1/Enumerator: a struct the caller keeps (on the stack, which the collector scans).
template <class T>
struct ListEnumerator
{
    List<T>* _list;
    // Index of the element the next MoveNext reads, not of _current; it is the list's size plus
    // one once the end was reached.
    int32_t _index;
    int32_t _version;
    T _current;
};

namespace list_detail
{
// The list's element class (its class's generic argument).
Class* ElementClass(Object* list);

template <class T>
int32_t Capacity(List<T>* self)
{
    // A list without an array counts as capacity 0, so the first Add grows it.
    return self->_items ? static_cast<int32_t>(self->_items->length) : 0;
}

template <class T>
T* Items(List<T>* self)
{
    return ArrayElements<T>(self->_items);
}

template <class T>
void Grow(List<T>* self, int32_t minimum)
{
    int32_t capacity = Capacity(self);
    // An empty list starts with 4 slots and then doubles: 4, 8, 16. Above 0x3FFFFFFF doubling
    // would overflow int32_t, so the largest value is used instead. The caller's minimum wins if
    // it is larger, as when AddRange brings 100 elements to a list of 4.
    int32_t wanted = capacity == 0 ? 4 : (capacity > 0x3FFFFFFF ? 0x7FFFFFFF : capacity * 2);
    if (wanted < minimum)
        wanted = minimum;
    // Allocated before the list is touched, so an exception raised here leaves it as it was. The
    // old array is not changed, so code that still holds it keeps reading the old elements.
    Array* items = kavrin_array_new(ElementClass(&self->header), static_cast<uintptr_t>(wanted));
    if (self->_size > 0)
        std::memcpy(ArrayElements<T>(items), Items(self), static_cast<size_t>(self->_size) * sizeof(T));
    self->_items = items;
}

// Room for `count` more elements; a total past the largest array raises OutOfMemoryException.
template <class T>
void EnsureRoom(List<T>* self, int64_t count)
{
    // Added as 64-bit numbers: 0x7FFFFFFF plus 1 in 32 bits would overflow instead of failing the
    // check below.
    int64_t needed = static_cast<int64_t>(self->_size) + count;
    if (needed > 0x7FFFFFFF)
        kavrin_raise_exception(kavrin_exception_from_class_msg(System_OutOfMemoryException,
                                                               "Array dimensions exceeded supported range."));
    if (needed > Capacity(self))
        Grow(self, static_cast<int32_t>(needed));
}

template <class T>
void Ctor(List<T>*)
{
}

template <class T>
void CtorCapacity(List<T>* self, int32_t capacity)
{
    if (capacity < 0)
        kavrin_raise_argument_out_of_range("capacity");
    // Zero allocates nothing; Grow makes the array when the first element comes.
    if (capacity > 0)
        self->_items = kavrin_array_new(ElementClass(&self->header), static_cast<uintptr_t>(capacity));
}

template <class T>
int32_t GetCount(List<T>* self)
{
    return self->_size;
}

template <class T>
int32_t GetCapacity(List<T>* self)
{
    return Capacity(self);
}

template <class T>
void Add(List<T>* self, T item)
{
    if (self->_size == Capacity(self))
        Grow(self, self->_size + 1);
    Items(self)[self->_size++] = item;
    ++self->_version;
}

template <class T>
T GetItem(List<T>* self, int32_t index)
{
    // One unsigned comparison covers both ends: -1 becomes 0xFFFFFFFF and fails like an index at
    // or past _size. The spare slots up to the capacity are out of reach too.
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(self->_size))
        kavrin_raise_argument_out_of_range("index");
    return Items(self)[index];
}

template <class T>
void SetItem(List<T>* self, int32_t index, T value)
{
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(self->_size))
        kavrin_raise_argument_out_of_range("index");
    Items(self)[index] = value;
    // Replacing an element counts as a change, so an enumerator made earlier raises on its next
    // step.
    ++self->_version;
}

template <class T>
void Clear(List<T>* self)
{
    // The array is kept, so the capacity does not shrink; zeroing its used slots lets go of the
    // references in them.
    if (self->_size > 0)
        std::memset(static_cast<void*>(Items(self)), 0, static_cast<size_t>(self->_size) * sizeof(T));
    self->_size = 0;
    ++self->_version;
}

template <class T>
void RemoveAt(List<T>* self, int32_t index)
{
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(self->_size))
        kavrin_raise_argument_out_of_range("index");
    // The count goes down first, so it is also the index of the last slot. Removing index 1 from
    // [a, b, c, d] gives count 3, moves the 2 elements c and d one place down and zeroes slot 3,
    // which would otherwise still hold d.
    --self->_size;
    T* items = Items(self);
    if (index < self->_size)
        std::memmove(static_cast<void*>(items + index), items + index + 1,
                     static_cast<size_t>(self->_size - index) * sizeof(T));
    std::memset(static_cast<void*>(items + self->_size), 0, sizeof(T));
    ++self->_version;
}

template <class T>
void Insert(List<T>* self, int32_t index, T item)
{
    // Greater than, not greater or equal: an index equal to the count is allowed and appends.
    if (static_cast<uint32_t>(index) > static_cast<uint32_t>(self->_size))
        kavrin_raise_argument_out_of_range("index");
    EnsureRoom(self, 1);
    // Read after EnsureRoom, which may have replaced the array.
    T* items = Items(self);
    if (index < self->_size)
        std::memmove(static_cast<void*>(items + index + 1), items + index,
                     static_cast<size_t>(self->_size - index) * sizeof(T));
    items[index] = item;
    ++self->_size;
    ++self->_version;
}

template <class T>
int32_t IndexOf(List<T>* self, T item)
{
    // Equals may run script code: the array and count are taken once and read through the array.
    Array* items = self->_items;
    int32_t size = self->_size;
    // With no array the count is 0, and the loop ends before items->length is read.
    for (int32_t i = 0; i < size && static_cast<uint32_t>(i) < items->length; ++i)
        if (collection_detail::Equal(ArrayElements<T>(items)[i], item))
            return i;
    return -1;
}

template <class T>
bool Contains(List<T>* self, T item)
{
    return IndexOf(self, item) >= 0;
}

template <class T>
bool Remove(List<T>* self, T item)
{
    int32_t index = IndexOf(self, item);
    // Equals may have run script code that shortened the list, so the index is checked against the
    // current count before RemoveAt, which would raise for it.
    if (index < 0 || index >= self->_size)
        return false;
    RemoveAt(self, index);
    return true;
}

// AddRange takes an IEnumerable`1<T>; here that is a list of the same instantiation (the list
// itself included) or an array of the element type. Other sources raise ArgumentException.
template <class T>
void AddRange(List<T>* self, Object* collection)
{
    if (!collection)
        kavrin_raise_argument_null("collection");
    Class* klass = kavrin_object_get_class(collection);
    int32_t count = 0;
    List<T>* sourceList = nullptr;
    Array* sourceArray = nullptr;
    // Classes are compared by identity: a list of a derived element type is refused, and so is an
    // array whose element class differs.
    if (klass == self->header.klass)
    {
        sourceList = reinterpret_cast<List<T>*>(collection);
        // The count is read before growing, so adding a list to itself doubles it once: [a, b]
        // becomes [a, b, a, b].
        count = sourceList->_size;
    }
    else if (klass == kavrin_array_class_get(ElementClass(&self->header), 1))
    {
        sourceArray = reinterpret_cast<Array*>(collection);
        count = static_cast<int32_t>(sourceArray->length);
    }
    else
        kavrin_raise_argument("AddRange takes a list of the same element type or an array of it.", "collection");
    // An empty source is no change: the version stays and enumerators go on.
    if (count == 0)
        return;
    EnsureRoom(self, count);
    // After growing: the source may be this list, whose array has just been replaced.
    const T* from = sourceList ? Items(sourceList) : ArrayElements<T>(sourceArray);
    std::memmove(static_cast<void*>(Items(self) + self->_size), from, static_cast<size_t>(count) * sizeof(T));
    self->_size += count;
    ++self->_version;
}

template <class T>
int32_t RemoveAll(List<T>* self, Predicate<T>* match)
{
    if (!match)
        kavrin_raise_argument_null("match");
    // The predicate runs on every element first and the list is compacted after, so a predicate
    // that raises leaves the list as it was.
    Array* items = self->_items;
    const int32_t size = self->_size;
    const int32_t version = self->_version;
    // One flag per element, filled in the first pass and read in the second, keeps script code out
    // of the time when elements are being moved.
    std::vector<bool> removed(static_cast<size_t>(size));
    for (int32_t i = 0; i < size; ++i)
    {
        removed[static_cast<size_t>(i)] = InvokeDelegate<bool>(&match->base, ArrayElements<T>(items)[i]);
        // A predicate that changes the list leaves nothing to compact safely (its count or its
        // array may be another).
        if (self->_version != version)
            collection_detail::RaiseModified();
    }
    // Kept elements slide down in order. Removing the even numbers from [1, 2, 3, 4] writes 1 and
    // 3 to slots 0 and 1, zeroes slots 2 and 3 and returns 2.
    int32_t kept = 0;
    for (int32_t i = 0; i < size; ++i)
        if (!removed[static_cast<size_t>(i)])
            ArrayElements<T>(items)[kept++] = ArrayElements<T>(items)[i];
    // Nothing matched, so each element was written onto itself and the version need not change.
    if (kept == size)
        return 0;
    std::memset(static_cast<void*>(ArrayElements<T>(items) + kept), 0, static_cast<size_t>(size - kept) * sizeof(T));
    self->_size = kept;
    ++self->_version;
    return size - kept;
}

template <class T>
void Sort(List<T>* self, Comparison<T>* comparison)
{
    if (!comparison)
        kavrin_raise_argument_null("comparison");
    // The array is held here: if the comparison replaces the list's, the sort stays on this one.
    Array* items = self->_items;
    try
    {
        collection_detail::BoundedSort<T>(items, self->_size, [comparison](const T& a, const T& b) {
            return InvokeDelegate<int32_t>(&comparison->base, a, b);
        });
    }
    catch (const ManagedException& failure)
    {
        // A managed exception from the comparison does not pass through as it is; it is handed to
        // RaiseComparisonFailed as the cause.
        collection_detail::RaiseComparisonFailed(failure.exception());
    }
    ++self->_version;
}

template <class T>
ListEnumerator<T> GetEnumerator(List<T>* self)
{
    // The values follow the field order of ListEnumerator. Index 0 with a default _current puts
    // the enumerator before the first element.
    return ListEnumerator<T>{self, 0, self->_version, T{}};
}

template <class T>
bool EnumeratorMoveNext(ListEnumerator<T>* self)
{
    List<T>* list = self->_list;
    // A zeroed enumerator that did not come from GetEnumerator has no list and simply ends.
    if (!list)
        return false;
    // Checked before the end test, so a list changed after its last element was read still raises.
    if (self->_version != list->_version)
        collection_detail::RaiseModified();
    if (static_cast<uint32_t>(self->_index) < static_cast<uint32_t>(list->_size))
    {
        self->_current = Items(list)[self->_index];
        ++self->_index;
        return true;
    }
    // Moves past the end, so further calls on the unchanged list come here again and return false.
    self->_index = list->_size + 1;
    self->_current = T{};
    return false;
}

template <class T>
T EnumeratorGetCurrent(ListEnumerator<T>* self)
{
    // No state is checked: before the first MoveNext, and after the one that returned false, this
    // is the default value.
    return self->_current;
}

template <class T>
void EnumeratorDispose(ListEnumerator<T>*)
{
}

template <class T>
void DescribeEnumerator(ClassBuilder& builder, const char* assembly, const char* element)
{
    using E = ListEnumerator<T>;
    std::string e = element;
    builder.Declare(assembly, ("public struct System.Collections.Generic.List`1/Enumerator`1<" + e + ">").c_str(),
                    sizeof(E), alignof(E), true, &kTypeKey<E>);
    // Offsets here count from the start of the struct's data; LinkFields adds the object header
    // for value types.
    builder.AddField("_list", ("private System.Collections.Generic.List`1<" + e + "> _list").c_str(),
                     offsetof(E, _list), detail::ShapeOf<decltype(E::_list)>(), false);
    builder.AddField("_index", "private int _index", offsetof(E, _index), detail::ShapeOf<int32_t>(), false);
    builder.AddField("_version", "private int _version", offsetof(E, _version), detail::ShapeOf<int32_t>(), false);
    builder.AddField("_current", ("private " + e + " _current").c_str(), offsetof(E, _current),
                     detail::ShapeOf<T>(), false);
    builder.AddMethod("public bool MoveNext()", detail::Binder<&EnumeratorMoveNext<T>, false>::Get());
    builder.AddMethod(("public " + e + " get_Current()").c_str(), detail::Binder<&EnumeratorGetCurrent<T>, false>::Get());
    builder.AddMethod("public void Dispose()", detail::Binder<&EnumeratorDispose<T>, false>::Get());
}

template <class T>
void Describe(ClassBuilder& builder, const char* assembly, const char* element)
{
    std::string e = element;
    // The element name given to the macro is spliced into the declaration texts, while the C++
    // side uses T. The two must name the same type, and linking reports an error where kind, size
    // or class is found to disagree.
    builder.Declare(assembly, ("public class System.Collections.Generic.List`1<" + e + ">").c_str(), sizeof(List<T>),
                    alignof(List<T>), true, &kTypeKey<List<T>>);
    builder.AddField("_items", ("private " + e + "[] _items").c_str(), offsetof(List<T>, _items),
                     detail::ShapeOf<Array*>(), false);
    builder.AddField("_size", "private int _size", offsetof(List<T>, _size), detail::ShapeOf<int32_t>(), false);
    builder.AddField("_version", "private int _version", offsetof(List<T>, _version), detail::ShapeOf<int32_t>(),
                     false);
    builder.AddMethod("public .ctor()", detail::Binder<&Ctor<T>, false>::Get());
    builder.AddMethod("public .ctor(int capacity)", detail::Binder<&CtorCapacity<T>, false>::Get());
    builder.AddMethod("public int get_Count()", detail::Binder<&GetCount<T>, false>::Get());
    builder.AddMethod("public int get_Capacity()", detail::Binder<&GetCapacity<T>, false>::Get());
    builder.AddMethod(("public void Add(" + e + " item)").c_str(), detail::Binder<&Add<T>, false>::Get());
    builder.AddMethod(("public " + e + " get_Item(int index)").c_str(), detail::Binder<&GetItem<T>, false>::Get());
    builder.AddMethod(("public void set_Item(int index, " + e + " value)").c_str(),
                      detail::Binder<&SetItem<T>, false>::Get());
    builder.AddMethod("public void Clear()", detail::Binder<&Clear<T>, false>::Get());
    builder.AddMethod("public void RemoveAt(int index)", detail::Binder<&RemoveAt<T>, false>::Get());
    builder.AddMethod(("public void Insert(int index, " + e + " item)").c_str(), detail::Binder<&Insert<T>, false>::Get());
    builder.AddMethod(("public int IndexOf(" + e + " item)").c_str(), detail::Binder<&IndexOf<T>, false>::Get());
    builder.AddMethod(("public bool Contains(" + e + " item)").c_str(), detail::Binder<&Contains<T>, false>::Get());
    builder.AddMethod(("public bool Remove(" + e + " item)").c_str(), detail::Binder<&Remove<T>, false>::Get());
    builder.AddMethod(("public void AddRange(System.Collections.Generic.IEnumerable`1<" + e + "> collection)").c_str(),
                      detail::Binder<&AddRange<T>, false>::Get());
    builder.AddMethod(("public int RemoveAll(System.Predicate`1<" + e + "> match)").c_str(),
                      detail::Binder<&RemoveAll<T>, false>::Get());
    builder.AddMethod(("public void Sort(System.Comparison`1<" + e + "> comparison)").c_str(),
                      detail::Binder<&Sort<T>, false>::Get());
    // The signature names the enumerator's own instantiation, so that has to be registered as
    // well; the macro below does both.
    builder.AddMethod(("public System.Collections.Generic.List`1/Enumerator`1<" + e + "> GetEnumerator()").c_str(),
                      detail::Binder<&GetEnumerator<T>, false>::Get());
}
}
}

// Makes five registrations, for the list, its enumerator, the two delegate types and the
// enumerable type. The list's signatures may name the others whatever their order, because classes
// are linked only after those of one build have been created.
#define KAVRIN_LIST_INSTANCE(Symbol, CppElement, ElementTypeName, Assembly)                                        \
    KAVRIN_DETAIL_BEGIN(Symbol)                                                                                    \
    {                                                                                                              \
        ::kavrin::list_detail::Describe<CppElement>(kavrin_builder, Assembly, ElementTypeName);                    \
    }                                                                                                              \
    KAVRIN_DETAIL_BEGIN(Symbol##_Enumerator)                                                                       \
    {                                                                                                              \
        ::kavrin::list_detail::DescribeEnumerator<CppElement>(kavrin_builder, Assembly, ElementTypeName);          \
    }                                                                                                              \
    KAVRIN_DETAIL_BEGIN(Symbol##_Predicate)                                                                        \
    {                                                                                                              \
        ::kavrin::collection_detail::DescribePredicate<CppElement>(kavrin_builder, Assembly, ElementTypeName);     \
    }                                                                                                              \
    KAVRIN_DETAIL_BEGIN(Symbol##_Comparison)                                                                       \
    {                                                                                                              \
        ::kavrin::collection_detail::DescribeComparison<CppElement>(kavrin_builder, Assembly, ElementTypeName);    \
    }                                                                                                              \
    KAVRIN_DETAIL_BEGIN(Symbol##_Enumerable)                                                                       \
    {                                                                                                              \
        ::kavrin::collection_detail::DescribeEnumerable(kavrin_builder, Assembly, ElementTypeName);                \
    }
