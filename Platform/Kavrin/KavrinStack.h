/*
 * Keeps a last-in, first-out collection in an array that grows by doubling, with free functions
 * working on a plain struct. The live items sit in slots 0 to _size - 1 and the top is the last of
 * them, so Push, Pop and Peek work at that end. Describe hands the struct's layout and these
 * functions to a ClassBuilder, pairing each with the C# declaration that script code sees.
 */
#pragma once

// System.Collections.Generic.Stack`1: one C++ template, registered once per instantiation.
//
//   KAVRIN_STACK_INSTANCE(Stack_Shape, Tests::Shape*, "Tests.Shape", "KavrinTests.dll")
//
// registers "System.Collections.Generic.Stack`1<Tests.Shape>". Fields {_array, _size, _version}.

#include "Platform/Kavrin/KavrinCollections.h"

#include <cstring>
#include <string>

namespace kavrin
{
template <class T>
struct Stack
{
    Object header;
    ArrayOf<T>* _array;
    // Both the item count and the index of the next free slot; it never exceeds the array's
    // length.
    int32_t _size;
    // Goes up by one for each completed Push, Pop or Clear, even a Clear of an empty stack.
    int32_t _version;
};

namespace stack_detail
{
[[noreturn]] void RaiseEmpty();     // InvalidOperationException "Stack empty."

// Writes nothing, so the object must already hold a null _array and a zero _size; Push takes null
// as capacity 0.
template <class T>
void Ctor(Stack<T>*)
{
}

template <class T>
int32_t GetCount(Stack<T>* self)
{
    return self->_size;
}

template <class T>
void Push(Stack<T>* self, T item)
{
    int32_t capacity = self->_array ? static_cast<int32_t>(self->_array->length) : 0;
    if (self->_size == capacity)
    {
        // Doubling a larger capacity would overflow int32_t: 0x3FFFFFFF * 2 still fits, 0x40000000
        // * 2 does not.
        if (capacity > 0x3FFFFFFF)
            kavrin_raise_exception(kavrin_exception_from_class_msg(System_OutOfMemoryException,
                                                                   "Array dimensions exceeded supported range."));
        // Capacities run 4, 8, 16: the fifth Push finds _size 4 equal to capacity 4 and moves to
        // an array of 8.
        int32_t wanted = capacity == 0 ? 4 : capacity * 2;
        // The element class comes from the stack object's own generic argument, so the header must
        // already carry its class.
        auto* grown = static_cast<ArrayOf<T>*>(
            kavrin_array_new(collection_detail::GenericArgument(&self->header, 0), static_cast<uintptr_t>(wanted)));
        if (self->_size > 0)
            std::memcpy(static_cast<void*>(grown->data()), self->_array->data(), static_cast<size_t>(self->_size) * sizeof(T));
        // Stored only after the copy, which still reads the old array.
        self->_array = grown;
    }
    (*self->_array)[static_cast<uint32_t>(self->_size++)] = item;
    ++self->_version;
}

template <class T>
T Peek(Stack<T>* self)
{
    if (self->_size == 0)
        RaiseEmpty();
    return (*self->_array)[static_cast<uint32_t>(self->_size - 1)];
}

template <class T>
T Pop(Stack<T>* self)
{
    if (self->_size == 0)
        RaiseEmpty();
    // With three items, _size drops to 2 and slot 2 is the top; the item is copied out before that
    // slot is cleared.
    uint32_t top = static_cast<uint32_t>(--self->_size);
    T item = (*self->_array)[top];
    (*self->_array)[top] = T{};       // drop the reference so the collector can reclaim it
    ++self->_version;
    return item;
}

template <class T>
bool Contains(Stack<T>* self, T item)
{
    // Searches from the top down; an empty stack skips the loop, so a null _array is not touched.
    for (int32_t i = self->_size - 1; i >= 0; --i)
        if (static_cast<uint32_t>(i) < self->_array->length && collection_detail::Equal((*self->_array)[static_cast<uint32_t>(i)], item))
            return true;
    return false;
}

template <class T>
void Clear(Stack<T>* self)
{
    // The test also guards a stack that never had a Push, whose _array is null. The array is kept
    // for later pushes.
    if (self->_size > 0)
        std::memset(static_cast<void*>(self->_array->data()), 0, static_cast<size_t>(self->_size) * sizeof(T));
    self->_size = 0;
    ++self->_version;
}

template <class T>
void Describe(ClassBuilder& builder, const char* assembly, const char* element)
{
    using S = Stack<T>;
    std::string e = element;
    builder.Declare(assembly, ("public class System.Collections.Generic.Stack`1<" + e + ">").c_str(), sizeof(S),
                    alignof(S), true, &kTypeKey<S>);
    builder.AddField("_array", ("private " + e + "[] _array").c_str(), offsetof(S, _array),
                     detail::ShapeOf<decltype(S::_array)>(), false);
    builder.AddField("_size", "private int _size", offsetof(S, _size), detail::ShapeOf<int32_t>(), false);
    builder.AddField("_version", "private int _version", offsetof(S, _version), detail::ShapeOf<int32_t>(), false);
    builder.AddMethod("public .ctor()", detail::Binder<&Ctor<T>, false>::Get());
    builder.AddMethod("public int get_Count()", detail::Binder<&GetCount<T>, false>::Get());
    builder.AddMethod(("public void Push(" + e + " item)").c_str(), detail::Binder<&Push<T>, false>::Get());
    builder.AddMethod(("public " + e + " Pop()").c_str(), detail::Binder<&Pop<T>, false>::Get());
    builder.AddMethod(("public " + e + " Peek()").c_str(), detail::Binder<&Peek<T>, false>::Get());
    builder.AddMethod(("public bool Contains(" + e + " item)").c_str(), detail::Binder<&Contains<T>, false>::Get());
    builder.AddMethod("public void Clear()", detail::Binder<&Clear<T>, false>::Get());
}
}
}

// ElementTypeName is pasted into the declarations as text, so it must name the same type as
// CppElement.
#define KAVRIN_STACK_INSTANCE(Symbol, CppElement, ElementTypeName, Assembly)                                       \
    KAVRIN_DETAIL_BEGIN(Symbol)                                                                                    \
    {                                                                                                              \
        ::kavrin::stack_detail::Describe<CppElement>(kavrin_builder, Assembly, ElementTypeName);                   \
    }
