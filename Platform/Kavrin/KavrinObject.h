#pragma once

// Memory layout of managed objects: the contract between the runtime, the script layer and the
// engine. The engine computes with these offsets directly (field data at 16, boxed data at 16,
// array elements at 32), so every offset is checked here at compile time.

#include <cstddef>
#include <cstdint>

namespace kavrin
{
struct Class;
struct Method;
struct Field;
struct Type;
struct Image;
struct Assembly;
struct Domain;
struct Thread;

// Every managed object starts with this header. Script classes are standard-layout structs whose
// first member is the header (or the struct of their base class, which starts with it).
struct Object
{
    Class* klass;       // the object's class
    void* monitor;      // lock record; null until a monitor is needed
};

// A one-dimensional array. Element i lives at byte 32 + i * element size.
struct Array
{
    Object header;
    uint32_t length;    // element count
    uint32_t reserved0;
    uint64_t reserved1;
};

// An immutable string of UTF-16 code units. The units are followed by a 0 unit that is not
// counted in the length, so `chars` can be handed to code that wants a terminated text.
struct String
{
    Object header;
    int32_t length;     // in UTF-16 code units
    char16_t chars[1];  // really `length + 1` units
};

// System.Int64 and System.UInt64 in C++ signatures (int64_t is the same C++ type as intptr_t here,
// and stands for System.IntPtr).
using Int64 = long long;
using UInt64 = unsigned long long;

constexpr size_t kObjectHeaderSize = 16;
constexpr size_t kArrayDataOffset = 32;
constexpr size_t kStringCharsOffset = 20;

static_assert(sizeof(Object) == 16);
static_assert(offsetof(Object, klass) == 0);
static_assert(offsetof(Object, monitor) == 8);
static_assert(offsetof(Array, length) == 16);
static_assert(sizeof(Array) == kArrayDataOffset);
static_assert(offsetof(String, length) == 16);
static_assert(offsetof(String, chars) == kStringCharsOffset);

// A one-dimensional array whose elements are T (T* for reference elements): the C++ type of a
// script array of that element type in signatures and fields.
template <class T>
struct ArrayOf : Array
{
    T* data() { return reinterpret_cast<T*>(reinterpret_cast<char*>(this) + kArrayDataOffset); }
    T& operator[](size_t index) { return data()[index]; }
};

// Data of a boxed value type, or the first instance field of an object.
inline void* ObjectData(Object* object) { return reinterpret_cast<char*>(object) + kObjectHeaderSize; }

// Address of element `index` of an array whose elements are `elementSize` bytes. No bounds check.
inline void* ArrayElementAddress(Array* array, size_t index, size_t elementSize)
{
    return reinterpret_cast<char*>(array) + kArrayDataOffset + index * elementSize;
}

template <class T>
inline T* ArrayElements(Array* array)
{
    return reinterpret_cast<T*>(reinterpret_cast<char*>(array) + kArrayDataOffset);
}
}
