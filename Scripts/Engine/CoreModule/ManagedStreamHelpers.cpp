// ZolvaEngine.ManagedStreamHelpers: the entry points native loading code calls to read a script
// stream. Results go to a native address, so the address and the stream are checked before the
// stream is asked anything.

#include "Scripts/Engine/CoreModule/ManagedStreamHelpers.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

#include <cstring>

namespace ZolvaEngine
{
namespace
{
using kavrin::corlib::Stream;

// Reads, seeks and measures a script stream for native callers, who receive the answer through
// memory instead of a return value. Each entry point tests the address, then the stream, then
// makes a virtual call on Stream and stores what it returned. The store comes last, so an
// exception raised by the stream itself also leaves the address untouched.
kavrin::Method* StreamMethod(const char* name, int paramCount)
{
    // The count must agree with the declaration in Stream: 3 for Read, 2 for Seek, 0 for the
    // property getters.
    return kavrin_class_get_method_from_name(System_IO_Stream, name, paramCount);
}

// Zero is the one address refused. The caller must provide room for the result: 4 bytes for a
// read, 8 for a seek or a length.
void RequireResultAddress(intptr_t returnValueAddress)
{
    if (returnValueAddress == 0)
        kavrin_raise_argument("Return value address cannot be 0.", "returnValueAddress");
}

// The native address may be unaligned: the value is copied bytewise.
template <class T>
void Store(intptr_t returnValueAddress, T value)
{
    // The number of bytes written follows T, which comes from the type given to CallVirtual, so
    // changing that type changes what native callers find at the address.
    std::memcpy(reinterpret_cast<void*>(returnValueAddress), &value, sizeof value);
}
}

// The null test comes first because the two questions after it are virtual calls on the stream.
// Seeking is required of every stream, even when it is only read or measured.
void ManagedStreamHelpers_ValidateStream(Stream* stream)
{
    static kavrin::Method* canRead = StreamMethod("get_CanRead", 0);
    static kavrin::Method* canSeek = StreamMethod("get_CanSeek", 0);
    if (!stream)
        kavrin_raise_argument_null("stream");
    if (!kavrin::CallVirtual<bool>(canRead, stream))
        kavrin_raise_argument("Target stream is not readable.", "stream");
    if (!kavrin::CallVirtual<bool>(canSeek, stream))
        kavrin_raise_argument("Target stream is not seekable.", "stream");
}

// The buffer, offset and count go to the stream's Read unchecked. The stored number may be smaller
// than count, as Stream.Read permits.
void ManagedStreamHelpers_ManagedStreamRead(kavrin::ArrayOf<uint8_t>* buffer, int32_t offset, int32_t count, Stream* stream,
                                            intptr_t returnValueAddress)
{
    static kavrin::Method* read = StreamMethod("Read", 3);
    RequireResultAddress(returnValueAddress);
    ManagedStreamHelpers_ValidateStream(stream);
    Store(returnValueAddress, kavrin::CallVirtual<int32_t>(read, stream, buffer, offset, count));
}

void ManagedStreamHelpers_ManagedStreamSeek(kavrin::Int64 offset, uint32_t origin, Stream* stream, intptr_t returnValueAddress)
{
    static kavrin::Method* seek = StreamMethod("Seek", 2);
    RequireResultAddress(returnValueAddress);
    ManagedStreamHelpers_ValidateStream(stream);
    // The number is cast without a range check; 0, 1 and 2 are Begin, Current and End, and any
    // other value reaches the stream as it is.
    const auto seekOrigin = static_cast<kavrin::corlib::SeekOrigin>(origin);
    // Stream.Seek returns the new position, and that is what is stored, not the offset passed in.
    Store(returnValueAddress, kavrin::CallVirtual<kavrin::Int64>(seek, stream, offset, seekOrigin));
}

void ManagedStreamHelpers_ManagedStreamLength(Stream* stream, intptr_t returnValueAddress)
{
    static kavrin::Method* length = StreamMethod("get_Length", 0);
    RequireResultAddress(returnValueAddress);
    ManagedStreamHelpers_ValidateStream(stream);
    Store(returnValueAddress, kavrin::CallVirtual<kavrin::Int64>(length, stream));
}
}

using namespace ZolvaEngine;

// The class is static and has no instances, so plain kavrin::Object stands in as its layout.
KAVRIN_BEGIN_CLASS(ZolvaEngine_ManagedStreamHelpers, kavrin::Object, kCoreModuleAssembly, "internal static class ZolvaEngine.ManagedStreamHelpers")
    KAVRIN_METHOD(ManagedStreamHelpers_ValidateStream, "private static ValidateStream(stream)")
    KAVRIN_METHOD(ManagedStreamHelpers_ManagedStreamRead, "internal static ManagedStreamRead(buffer, offset, count, stream, returnValueAddress)")
    KAVRIN_METHOD(ManagedStreamHelpers_ManagedStreamSeek, "internal static ManagedStreamSeek(offset, origin, stream, returnValueAddress)")
    KAVRIN_METHOD(ManagedStreamHelpers_ManagedStreamLength, "internal static ManagedStreamLength(stream, returnValueAddress)")
KAVRIN_END_CLASS()
