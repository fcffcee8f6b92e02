// System.IO.Stream and System.IO.MemoryStream: the byte streams script code hands to native
// loading code. A memory stream reads the array it was given and keeps a position of its own.

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <algorithm>
#include <cstring>
#include <limits>

using namespace kavrin;
using corlib::MemoryStream;
using corlib::SeekOrigin;
using corlib::Stream;

namespace
{
constexpr const char* kCorlibStreams = "mscorlib.dll";

void Stream_ctor(Stream*) {}

// The array is kept by reference, not copied, so later writes to it show up in reads. Rejecting
// null here lets the other methods use _buffer without a check.
void MemoryStream_ctor(MemoryStream* self, ArrayOf<uint8_t>* buffer)
{
    if (!buffer)
        kavrin_raise_argument_null("buffer");
    self->_buffer = buffer;
    self->_position = 0;
}

bool MemoryStream_get_CanRead(MemoryStream*) { return true; }
bool MemoryStream_get_CanSeek(MemoryStream*) { return true; }
// The length is the whole array's and is unaffected by the position.
Int64 MemoryStream_get_Length(MemoryStream* self) { return self->_buffer->length; }
Int64 MemoryStream_get_Position(MemoryStream* self) { return self->_position; }

// A position past the end is accepted; Read then answers 0 until the position moves back.
void MemoryStream_set_Position(MemoryStream* self, Int64 value)
{
    // Positions are array indices, so they stay within the 32-bit range.
    if (value < 0 || value > std::numeric_limits<int32_t>::max())
        kavrin_raise_argument_out_of_range("value");
    self->_position = value;
}

// Copies up to `count` bytes from the position into buffer[offset...]; answers the number copied
// (0 at or past the end).
int32_t MemoryStream_Read(MemoryStream* self, ArrayOf<uint8_t>* buffer, int32_t offset, int32_t count)
{
    // The arguments are checked before the end of the stream is considered, so a bad call raises
    // even when there is nothing left to read.
    if (!buffer)
        kavrin_raise_argument_null("buffer");
    if (offset < 0)
        kavrin_raise_argument_out_of_range("offset");
    if (count < 0)
        kavrin_raise_argument_out_of_range("count");
    // Subtracting in 64 bits lets the result go negative when offset lies beyond the array. With a
    // length of 10 and an offset of 8, a count of 2 passes and a count of 3 raises.
    if (static_cast<Int64>(buffer->length) - offset < count)
        kavrin_raise_argument("Offset and count reach past the end of the buffer.", nullptr);
    const Int64 length = self->_buffer->length;
    // The position can lie past the end, and the subtraction below would then give a negative
    // number of bytes.
    if (self->_position >= length)
        return 0;
    // With 10 bytes, position 8 and a count of 5, this gives 2. The result never exceeds count, so
    // the narrowing cast loses nothing.
    const int32_t copied = static_cast<int32_t>(std::min<Int64>(count, length - self->_position));
    // The destination may be the very array this stream reads, so the ranges can overlap; memmove
    // allows that where memcpy does not.
    if (copied > 0)
        std::memmove(buffer->data() + offset, self->_buffer->data() + self->_position, static_cast<size_t>(copied));
    self->_position += copied;
    return copied;
}

// Works out the target from the origin, checks it and then stores it, so a failed seek leaves the
// position unchanged. For a 10-byte stream, End with an offset of -4 gives 6.
Int64 MemoryStream_Seek(MemoryStream* self, Int64 offset, SeekOrigin origin)
{
    Int64 base = 0;
    switch (origin)
    {
    case SeekOrigin::Begin: base = 0; break;
    case SeekOrigin::Current: base = self->_position; break;
    case SeekOrigin::End: base = self->_buffer->length; break;
    // An enum argument can carry a number outside the three named values, so this case can be
    // reached.
    default: kavrin_raise_argument("Invalid seek origin.", "origin");
    }
    // The base is a 32-bit position; clamping the caller's offset keeps the sum exact.
    const Int64 position = base + std::clamp<Int64>(offset, -(Int64{1} << 33), Int64{1} << 33);
    // A clamped offset still fails one of these two checks: 2^33 is larger than any 32-bit length
    // or position, so the sum ends up below zero or above the int32 maximum.
    if (position < 0)
        kavrin_raise_argument("An attempt was made to move the position before the beginning of the stream.", "offset");
    // The same upper limit as in set_Position; being past the end of the data is not an error by
    // itself.
    if (position > std::numeric_limits<int32_t>::max())
        kavrin_raise_argument_out_of_range("offset");
    self->_position = position;
    return position;
}
}

KAVRIN_BEGIN_CLASS(System_IO_SeekOrigin, SeekOrigin, kCorlibStreams, "[System.Serializable] public enum System.IO.SeekOrigin")
    KAVRIN_ENUM_VALUE(Begin, 0)
    KAVRIN_ENUM_VALUE(Current, 1)
    KAVRIN_ENUM_VALUE(End, 2)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(System_IO_Stream, Stream, kCorlibStreams, "[System.Serializable] public abstract class System.IO.Stream")
    KAVRIN_METHOD(Stream_ctor, "protected .ctor()")
    KAVRIN_ABSTRACT("public abstract bool get_CanRead()")
    KAVRIN_ABSTRACT("public abstract bool get_CanSeek()")
    KAVRIN_ABSTRACT("public abstract long get_Length()")
    KAVRIN_ABSTRACT("public abstract int Read(byte[] buffer, int offset, int count)")
    KAVRIN_ABSTRACT("public abstract long Seek(long offset, System.IO.SeekOrigin origin)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(System_IO_MemoryStream, MemoryStream, kCorlibStreams, "[System.Serializable] public class System.IO.MemoryStream : System.IO.Stream")
    KAVRIN_FIELD(_buffer, "private")
    KAVRIN_FIELD(_position, "private")
    KAVRIN_METHOD(MemoryStream_ctor, "public .ctor(buffer)")
    KAVRIN_METHOD(MemoryStream_get_CanRead, "public override get_CanRead()")
    KAVRIN_METHOD(MemoryStream_get_CanSeek, "public override get_CanSeek()")
    KAVRIN_METHOD(MemoryStream_get_Length, "public override get_Length()")
    KAVRIN_METHOD(MemoryStream_get_Position, "public virtual get_Position()")
    KAVRIN_METHOD(MemoryStream_set_Position, "public virtual set_Position(value)")
    KAVRIN_METHOD(MemoryStream_Read, "public override Read(buffer, offset, count)")
    KAVRIN_METHOD(MemoryStream_Seek, "public override Seek(offset, origin)")
KAVRIN_END_CLASS()
