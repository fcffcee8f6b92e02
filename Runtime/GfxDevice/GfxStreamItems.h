#pragma once

// The items of the device command stream and the data rule for bulk data, written and read by
// the same code paths on both sides so that every item lands at the same offset.
//
//   uint32 item      4 bytes at the current position (integers, enums, float bits, bools)
//   aligned 8 item   position rounded up to 8, then 8 bytes (pointers, sizes)
//   block            a record copied whole at the current position (multiple of 4 bytes)
//   data             by pointer (an aligned 8 item), inline (rounded up to 4, no size written),
//                    or streamed in 4 KiB chunks when larger than the ring's inline limit

#include "Runtime/Threading/ThreadedStreamBuffer.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace gfx_stream
{
    inline void WriteU32(ThreadedStreamBuffer& s, uint32_t v) { s.WriteValue(v); }
    inline uint32_t ReadU32(ThreadedStreamBuffer& s) { return s.ReadValue<uint32_t>(); }

    inline void WriteA8(ThreadedStreamBuffer& s, uint64_t v)
    {
        s.AlignWriteOffset(8);
        s.WriteValue(v);
    }
    inline uint64_t ReadA8(ThreadedStreamBuffer& s)
    {
        s.AlignReadOffset(8);
        return s.ReadValue<uint64_t>();
    }

    template<class T> struct Item
    {
        static_assert(std::is_trivially_copyable_v<T>, "stream items are copied as bytes");
        static void Write(ThreadedStreamBuffer& s, const T& v)
        {
            if constexpr (std::is_same_v<T, bool>)
                WriteU32(s, v ? 1u : 0u);
            else if constexpr (std::is_pointer_v<T>)
                WriteA8(s, (uint64_t)(uintptr_t)v);
            else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
            {
                static_assert(sizeof(T) == 4, "scalar items are 4 bytes");
                s.WriteValue(v);
            }
            else
            {
                static_assert(sizeof(T) % 4 == 0, "blocks are a multiple of 4 bytes");
                s.WriteValue(v);
            }
        }
        static T Read(ThreadedStreamBuffer& s)
        {
            if constexpr (std::is_same_v<T, bool>)
                return (ReadU32(s) & 0xFF) != 0;
            else if constexpr (std::is_pointer_v<T>)
                return (T)(uintptr_t)ReadA8(s);
            else
                return s.ReadValue<T>();
        }
    };

    template<class T> void Write(ThreadedStreamBuffer& s, const T& v) { Item<T>::Write(s, v); }
    template<class T> void Read(ThreadedStreamBuffer& s, T& out) { out = Item<T>::Read(s); }

    // How a data block of the given size travels through this stream.
    enum DataForm { kDataByPointer, kDataInline, kDataStreamed };
    inline DataForm ChooseDataForm(const ThreadedStreamBuffer& s, size_t size, bool passPointer)
    {
        if (passPointer)
            return kDataByPointer;
        if (s.GetMode() == ThreadedStreamBuffer::kModeThreaded && size > s.GetMaxNonChunkedSize())
            return kDataStreamed;
        return kDataInline;
    }

    // A NUL-terminated string of length bytes (the NUL included), reserved rounded up to 4; the
    // padding bytes are not written.
    void WriteString(ThreadedStreamBuffer& s, const char* text, uint32_t length);
    const char* ReadString(ThreadedStreamBuffer& s, uint32_t length);

    // Data of any size in chunks (a size item, then 4 KiB chunks, or the inline limit of tiny
    // rings), so it never needs to fit the ring at once. A null destination drops the bytes.
    void WriteStreamingData(ThreadedStreamBuffer& s, const void* data, uint32_t size);
    void ReadStreamingData(ThreadedStreamBuffer& s, void* destination, uint32_t size);

    void WriteBufferData(ThreadedStreamBuffer& s, const void* data, size_t size, bool passPointer);
    // Returns the data: in place (by pointer, inline) or copied into scratch (streamed, which
    // must hold size bytes). Null when the stream could not deliver it.
    const void* ReadBufferData(ThreadedStreamBuffer& s, size_t size, bool passPointer, void* scratch);
}

// The client's ring. A writer that must wait for room first publishes what it has written:
// state commands are not published one by one, and the space the writer waits for can only be
// freed once the reader has seen them.
class GfxCommandRing : public ThreadedStreamBuffer
{
public:
    GfxCommandRing(uint32_t size, MemLabelId label) : ThreadedStreamBuffer(kModeThreaded, size, label) {}
    BufferRange HandleWriteOverflow(BufferRange range) override
    {
        WriteSubmitData();
        return ThreadedStreamBuffer::HandleWriteOverflow(range);
    }
};
