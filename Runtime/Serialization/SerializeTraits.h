#pragma once

// How each field type is transferred: its type name in type trees and the backend operation it
// maps to. Primitives, engine strings, arrays (dynamic_array, std::vector), std::pair and every
// struct or class with a DECLARE_SERIALIZE routine are covered here; other types add a
// specialisation of SerializeTraits next to their declaration.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Serialization/TransferForward.h"

#include <cstdint>
#include <utility>
#include <vector>

// Structs and classes with their own routine (DECLARE_SERIALIZE / DECLARE_SERIALIZE_NO_PPTR).
template<class T>
struct SerializeTraits
{
    typedef T value_type;
    static const char* GetTypeString() { return T::GetTypeString(); }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr() { return T::MightContainPPtr(); }
    // When set, the converting reader accepts a stored field of another type name and reads it
    // member-wise (structs whose name changed, for instance).
    static constexpr bool AllowTypeNameConversion() { return T::AllowTypeNameConversion(); }
    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

#define ZOLVA_BASIC_SERIALIZE_TRAITS(Type, TypeName) \
    template<> \
    struct SerializeTraits<Type> \
    { \
        typedef Type value_type; \
        static const char* GetTypeString() { return TypeName; } \
        static constexpr bool IsBasicType() { return true; } \
        static constexpr bool MightContainPPtr() { return false; } \
        static constexpr bool AllowTypeNameConversion() { return false; } \
        template<class TransferFunction> \
        static void Transfer(Type& data, TransferFunction& transfer) { transfer.TransferBasicData(data); } \
    };

ZOLVA_BASIC_SERIALIZE_TRAITS(bool, "bool")
ZOLVA_BASIC_SERIALIZE_TRAITS(char, "char")
ZOLVA_BASIC_SERIALIZE_TRAITS(uint8_t, "UInt8")
ZOLVA_BASIC_SERIALIZE_TRAITS(int8_t, "SInt8")
ZOLVA_BASIC_SERIALIZE_TRAITS(uint16_t, "UInt16")
ZOLVA_BASIC_SERIALIZE_TRAITS(int16_t, "SInt16")
ZOLVA_BASIC_SERIALIZE_TRAITS(int32_t, "int")
ZOLVA_BASIC_SERIALIZE_TRAITS(uint32_t, "unsigned int")
ZOLVA_BASIC_SERIALIZE_TRAITS(float, "float")
ZOLVA_BASIC_SERIALIZE_TRAITS(int64_t, "SInt64")
ZOLVA_BASIC_SERIALIZE_TRAITS(uint64_t, "UInt64")
ZOLVA_BASIC_SERIALIZE_TRAITS(long long, "SInt64")
ZOLVA_BASIC_SERIALIZE_TRAITS(unsigned long long, "UInt64")
ZOLVA_BASIC_SERIALIZE_TRAITS(double, "double")

// Contiguous containers: size, resize and the element block.
template<class C> struct ArrayAdapter;

template<class T, size_t A>
struct ArrayAdapter<dynamic_array<T, A> >
{
    typedef T ElementType;
    static size_t Size(const dynamic_array<T, A>& c) { return c.size(); }
    static void Resize(dynamic_array<T, A>& c, size_t size) { c.resize(size); }
    // For a reader that fills every element (or zeroes what it cannot read).
    static void ResizeForOverwrite(dynamic_array<T, A>& c, size_t size) { c.resize_uninitialized(size); }
    static T* Data(dynamic_array<T, A>& c) { return c.data(); }
};

template<class T, class Alloc>
struct ArrayAdapter<std::vector<T, Alloc> >
{
    typedef T ElementType;
    static size_t Size(const std::vector<T, Alloc>& c) { return c.size(); }
    static void Resize(std::vector<T, Alloc>& c, size_t size) { c.resize(size); }
    static void ResizeForOverwrite(std::vector<T, Alloc>& c, size_t size) { c.resize(size); }
    static T* Data(std::vector<T, Alloc>& c) { return c.data(); }
};

template<>
struct ArrayAdapter<core::string>
{
    typedef char ElementType;
    static size_t Size(const core::string& c) { return c.size(); }
    static void Resize(core::string& c, size_t size) { c.resize(size); }
    static void ResizeForOverwrite(core::string& c, size_t size) { c.resize(size); }
    static char* Data(core::string& c) { return c.data(); }
};

// Arrays: a container node ("vector") holding the "Array" node of "data" elements.
template<class C>
struct SerializeArrayTraits
{
    typedef C value_type;
    typedef typename ArrayAdapter<C>::ElementType ElementType;
    static const char* GetTypeString() { return "vector"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr() { return SerializeTraits<ElementType>::MightContainPPtr(); }
    static constexpr bool AllowTypeNameConversion() { return false; }
    template<class TransferFunction>
    static void Transfer(C& data, TransferFunction& transfer) { transfer.TransferSTLStyleArray(data, kNoTransferMetaFlags); }
};

template<class T, size_t A> struct SerializeTraits<dynamic_array<T, A> > : SerializeArrayTraits<dynamic_array<T, A> > {};
template<class T, class Alloc> struct SerializeTraits<std::vector<T, Alloc> > : SerializeArrayTraits<std::vector<T, Alloc> > {};

// The engine string: "string" holding an "Array" (meta flag 0x1) of "char".
template<>
struct SerializeTraits<core::string>
{
    typedef core::string value_type;
    static const char* GetTypeString() { return "string"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr() { return false; }
    static constexpr bool AllowTypeNameConversion() { return false; }
    template<class TransferFunction>
    static void Transfer(core::string& data, TransferFunction& transfer) { transfer.TransferSTLStyleArray(data, kTransferMetaFlag0x1); }
};

// A pair: "pair" with "first" and "second".
template<class A, class B>
struct SerializeTraits<std::pair<A, B> >
{
    typedef std::pair<A, B> value_type;
    static const char* GetTypeString() { return "pair"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr() { return SerializeTraits<A>::MightContainPPtr() || SerializeTraits<B>::MightContainPPtr(); }
    static constexpr bool AllowTypeNameConversion() { return false; }
    template<class TransferFunction>
    static void Transfer(std::pair<A, B>& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.first, "first");
        transfer.Transfer(data.second, "second");
    }
};
