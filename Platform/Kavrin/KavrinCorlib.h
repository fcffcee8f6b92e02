#pragma once

// The base class library ("mscorlib.dll"): the managed layouts script classes build on and the
// symbols of its registered classes. Registered in KavrinCorlib*.cpp with the same macros as
// every script class.

#include "Platform/Kavrin/Kavrin.h"

namespace kavrin::corlib
{
struct Exception
{
    Object header;
    String* _message;
    Exception* _innerException;
    String* _stackTraceString;
    int32_t _HResult;
};

struct ArgumentException
{
    Exception base;
    String* _paramName;
};

// System.Type (and the runtime's System.RuntimeType): a handle on a type descriptor.
struct TypeObject
{
    Object header;
    Type* _impl;
};

// System.Delegate and System.MulticastDelegate (one layout): a single delegate holds its target
// and method; a combined one also holds its invocation list, whose last entry supplies target and
// method. Delegate types are structs of their own that start with this one.
struct Delegate
{
    Object header;
    Object* m_target;
    intptr_t method_ptr;            // the method's typed entry (kavrin::CallFn)
    Method* method;
    ArrayOf<Delegate*>* delegates;  // invocation list of a combined delegate; null for a single one
};

struct DateTime
{
    uint64_t _dateData;
};

// System.Guid: 128 bits in the fields' order (KavrinCorlibGuid.cpp).
struct Guid
{
    int32_t _a;
    int16_t _b;
    int16_t _c;
    uint8_t _d, _e, _f, _g, _h, _i, _j, _k;
};
static_assert(sizeof(Guid) == 16, "a Guid is 16 bytes");

// The default text form "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (lower-case hex).
String* Guid_ToString(Guid* self);
// Reads that form (upper or lower case, optionally in braces) or 32 hex digits; false for any
// other text (then `result` is all zero).
bool Guid_TryParse(String* input, Guid& result);
// Parse that raises ArgumentNullException for null and FormatException for bad text.
Guid Guid_Parse(String* input);
bool Guid_op_Equality(Guid a, Guid b);

template <class T>
struct Boxed
{
    T m_value;
};

// System.Nullable<T>: boxes to null or to a boxed T, so code that boxes or unboxes one does it by
// hand (the runtime's box does not know the rule).
template <class T>
struct Nullable
{
    bool hasValue;
    T value;
};

// System.IO.Stream: the abstract byte stream (reading, seeking, length). MemoryStream reads a
// byte array it was given; its length is the array's and it never grows.
struct Stream
{
    Object header;
};

enum class SeekOrigin : int32_t
{
    Begin = 0,
    Current = 1,
    End = 2,
};

struct MemoryStream
{
    Stream base;
    ArrayOf<uint8_t>* _buffer;
    Int64 _position;    // may lie past the end: reads there give 0 bytes
};

static_assert(offsetof(Exception, _message) == 16);
static_assert(offsetof(Exception, _innerException) == 24);
static_assert(offsetof(Exception, _stackTraceString) == 32);
static_assert(offsetof(Exception, _HResult) == 40);
static_assert(sizeof(Exception) == 48);
static_assert(offsetof(ArgumentException, _paramName) == 48);
static_assert(offsetof(TypeObject, _impl) == 16);
static_assert(offsetof(Delegate, m_target) == 16 && sizeof(Delegate) == 48);
}

KAVRIN_DECLARE_CLASS(System_Object);
KAVRIN_DECLARE_CLASS(System_ValueType);
KAVRIN_DECLARE_CLASS(System_Enum);
KAVRIN_DECLARE_CLASS(System_Void);
KAVRIN_DECLARE_CLASS(System_Boolean);
KAVRIN_DECLARE_CLASS(System_Char);
KAVRIN_DECLARE_CLASS(System_SByte);
KAVRIN_DECLARE_CLASS(System_Byte);
KAVRIN_DECLARE_CLASS(System_Int16);
KAVRIN_DECLARE_CLASS(System_UInt16);
KAVRIN_DECLARE_CLASS(System_Int32);
KAVRIN_DECLARE_CLASS(System_UInt32);
KAVRIN_DECLARE_CLASS(System_Int64);
KAVRIN_DECLARE_CLASS(System_UInt64);
KAVRIN_DECLARE_CLASS(System_Single);
KAVRIN_DECLARE_CLASS(System_Double);
KAVRIN_DECLARE_CLASS(System_IntPtr);
KAVRIN_DECLARE_CLASS(System_UIntPtr);
KAVRIN_DECLARE_CLASS(System_String);
KAVRIN_DECLARE_CLASS(System_Array);
KAVRIN_DECLARE_CLASS(System_Type);
KAVRIN_DECLARE_CLASS(System_RuntimeType);
KAVRIN_DECLARE_CLASS(System_Attribute);
KAVRIN_DECLARE_CLASS(System_Exception);
KAVRIN_DECLARE_CLASS(System_SystemException);
KAVRIN_DECLARE_CLASS(System_Collections_Generic_KeyNotFoundException);
KAVRIN_DECLARE_CLASS(System_Nullable_Boolean);
KAVRIN_DECLARE_CLASS(System_Nullable_Int32);
KAVRIN_DECLARE_CLASS(System_ArgumentException);
KAVRIN_DECLARE_CLASS(System_ArgumentNullException);
KAVRIN_DECLARE_CLASS(System_ArgumentOutOfRangeException);
KAVRIN_DECLARE_CLASS(System_NullReferenceException);
KAVRIN_DECLARE_CLASS(System_InvalidOperationException);
KAVRIN_DECLARE_CLASS(System_InvalidCastException);
KAVRIN_DECLARE_CLASS(System_IndexOutOfRangeException);
KAVRIN_DECLARE_CLASS(System_NotSupportedException);
KAVRIN_DECLARE_CLASS(System_FormatException);
KAVRIN_DECLARE_CLASS(System_Guid);
KAVRIN_DECLARE_CLASS(System_NotImplementedException);
KAVRIN_DECLARE_CLASS(System_OutOfMemoryException);
KAVRIN_DECLARE_CLASS(System_ArithmeticException);
KAVRIN_DECLARE_CLASS(System_OverflowException);
KAVRIN_DECLARE_CLASS(System_MissingMethodException);
KAVRIN_DECLARE_CLASS(System_Reflection_TargetInvocationException);
KAVRIN_DECLARE_CLASS(System_IDisposable);
KAVRIN_DECLARE_CLASS(System_IO_Stream);
KAVRIN_DECLARE_CLASS(System_IO_SeekOrigin);
KAVRIN_DECLARE_CLASS(System_IO_MemoryStream);
KAVRIN_DECLARE_CLASS(System_Collections_IEnumerator);
KAVRIN_DECLARE_CLASS(System_Collections_Generic_List_1);
