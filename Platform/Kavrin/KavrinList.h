#pragma once

// System.Collections.Generic.List`1: one C++ template, registered once per instantiation.
//
//   KAVRIN_LIST_INSTANCE(List_Shape, Tests::Shape*, "Tests.Shape", "KavrinTests.dll")
//
// registers "System.Collections.Generic.List`1<Tests.Shape>" (in the base class library's image;
// the assembly only names where the element type is looked up). An instantiation registered by
// several assemblies is one class. Its fields are {_items, _size, _version}: natives that fill a
// list reuse or replace _items, set _size and increment _version.

#include "Platform/Kavrin/KavrinRegister.h"

#include <cstring>
#include <string>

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

static_assert(offsetof(List<int32_t>, _items) == 16);
static_assert(offsetof(List<int32_t>, _size) == 24);
static_assert(offsetof(List<int32_t>, _version) == 28);
static_assert(sizeof(List<int32_t>) == 32);

namespace list_detail
{
// The list's element class (its class's generic argument).
Class* ElementClass(Object* list);

template <class T>
int32_t Capacity(List<T>* self)
{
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
    int32_t wanted = capacity == 0 ? 4 : (capacity > 0x3FFFFFFF ? 0x7FFFFFFF : capacity * 2);
    if (wanted < minimum)
        wanted = minimum;
    Array* items = kavrin_array_new(ElementClass(&self->header), static_cast<uintptr_t>(wanted));
    if (self->_size > 0)
        std::memcpy(ArrayElements<T>(items), Items(self), static_cast<size_t>(self->_size) * sizeof(T));
    self->_items = items;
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
    ++self->_version;
}

template <class T>
void Clear(List<T>* self)
{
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
    --self->_size;
    T* items = Items(self);
    if (index < self->_size)
        std::memmove(static_cast<void*>(items + index), items + index + 1,
                     static_cast<size_t>(self->_size - index) * sizeof(T));
    std::memset(static_cast<void*>(items + self->_size), 0, sizeof(T));
    ++self->_version;
}

template <class T>
void Describe(ClassBuilder& builder, const char* assembly, const char* element)
{
    std::string e = element;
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
}
}
}

#define KAVRIN_LIST_INSTANCE(Symbol, CppElement, ElementTypeName, Assembly)                                        \
    KAVRIN_DETAIL_BEGIN(Symbol)                                                                                    \
    {                                                                                                              \
        ::kavrin::list_detail::Describe<CppElement>(kavrin_builder, Assembly, ElementTypeName);                    \
    }
