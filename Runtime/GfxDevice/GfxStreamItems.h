#pragma once

// The items of the device command stream and the data rule for bulk data, written and read by
// the same code paths on both sides so that every item lands at the same offset.
//
//   uint32 item      4 bytes at the current position (integers, enums, float bits, bools)
//   aligned 8 item   position rounded up to 8, then 8 bytes (pointers, sizes)
//   block            a record copied whole at the current position (multiple of 4 bytes)
//   data             by pointer (an aligned 8 item), inline (rounded up to 4, no size written),
//                    or streamed in 4 KiB chunks when larger than the ring's inline limit

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Threading/ThreadedStreamBuffer.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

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
            else if constexpr ((std::is_arithmetic_v<T> || std::is_enum_v<T>) && sizeof(T) == 8)
                WriteA8(s, (uint64_t)v); // sizes and offsets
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
            else if constexpr ((std::is_arithmetic_v<T> || std::is_enum_v<T>) && sizeof(T) == 8)
                return (T)ReadA8(s);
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

namespace gfx_stream
{
    // What the worker keeps of one argument until the call: the value itself for plain items;
    // for data, arrays and strings a holder of the delivered bytes.
    template<class T> struct Field
    {
        typedef T Type;
    };

    // Data: an aligned 8 size, then the bytes by the data rule (never by pointer: the caller's
    // memory may be gone before the worker runs). Inline bytes are used in place.
    struct BytesField
    {
        GfxBytes value;
        std::vector<char> copy;
    };
    template<> struct Field<GfxBytes> { typedef BytesField Type; };
    void WriteBytes(ThreadedStreamBuffer& s, GfxBytes bytes);
    void ReadBytes(ThreadedStreamBuffer& s, BytesField& out);
    template<> struct Item<GfxBytes>
    {
        static void Write(ThreadedStreamBuffer& s, const GfxBytes& v) { WriteBytes(s, v); }
    };
    inline void Read(ThreadedStreamBuffer& s, BytesField& out) { ReadBytes(s, out); }

    // Arrays: a count item, then the elements as data; the worker copies them (aligned).
    template<class T> struct SpanField
    {
        std::vector<T> items;
    };
    template<class T> struct Field<std::span<const T>> { typedef SpanField<T> Type; };
    template<class T> struct Item<std::span<const T>>
    {
        static_assert(std::is_trivially_copyable_v<T>, "array elements are copied as bytes");
        static void Write(ThreadedStreamBuffer& s, const std::span<const T>& v)
        {
            WriteU32(s, (uint32_t)v.size());
            WriteBufferData(s, v.data(), v.size_bytes(), false);
        }
    };
    template<class T> void Read(ThreadedStreamBuffer& s, SpanField<T>& out)
    {
        const uint32_t count = ReadU32(s);
        out.items.resize(count);
        const size_t size = (size_t)count * sizeof(T);
        const void* data = ReadBufferData(s, size, false, out.items.data());
        if (data != nullptr && data != (const void*)out.items.data() && size != 0)
            memcpy((void*)out.items.data(), data, size);
    }

    // Strings: the length with its NUL (0 for null), then the characters.
    struct StringField
    {
        std::string text;
        bool null = true;
    };
    template<> struct Field<const char*> { typedef StringField Type; };
    template<> struct Item<const char*>
    {
        static void Write(ThreadedStreamBuffer& s, const char* const& v)
        {
            const uint32_t length = v != nullptr ? (uint32_t)strlen(v) + 1 : 0;
            WriteU32(s, length);
            if (length != 0)
                WriteString(s, v, length);
        }
    };
    inline void Read(ThreadedStreamBuffer& s, StringField& out)
    {
        const uint32_t length = ReadU32(s);
        out.null = length == 0;
        if (!out.null)
            out.text = ReadString(s, length);
    }
}

// Holders become arguments again (after client proxies were translated).
inline GfxBytes GfxTranslateProxy(const gfx_stream::BytesField& f) { return f.value; }
inline const char* GfxTranslateProxy(const gfx_stream::StringField& f) { return f.null ? nullptr : f.text.c_str(); }
// Elements of arrays that hold client proxies are translated in place (see GfxDeviceClient.h).
template<class T> inline void GfxTranslateElement(T&) {}
template<class T> inline std::span<const T> GfxTranslateProxy(gfx_stream::SpanField<T>& f)
{
    for (T& item : f.items)
        GfxTranslateElement(item);
    return std::span<const T>(f.items);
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
