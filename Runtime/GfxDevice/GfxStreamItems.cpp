/*
 * Carries strings and bulk data through the command stream as pairs of writer and reader. No tag
 * tells the reader which form was used: both sides call ChooseDataForm with the same size and flag
 * and must reach the same answer. A change to the rounding, order or form on one side therefore
 * needs the same change on the other.
 */
#include "Runtime/GfxDevice/GfxStreamItems.h"

namespace gfx_stream
{
    // 4 KiB chunks; a ring too small for one (tests use tiny rings) takes chunks of its inline limit.
    static uint32_t ChunkSize(const ThreadedStreamBuffer& s)
    {
        // Rounded down to 4 so that chunks keep the item alignment: a limit of 1023 gives chunks
        // of 1020, a limit of 8192 gives 4096. Writer and reader compute it from the same ring and
        // so agree on the chunk borders.
        const uint32_t limit = s.GetMaxNonChunkedSize() & ~3u;
        return limit < 4096 && limit >= 4 ? limit : 4096;
    }

    void WriteString(ThreadedStreamBuffer& s, const char* text, uint32_t length)
    {
        char* dst = static_cast<char*>(s.GetWritePointer((length + 3) & ~3u));
        if (dst != nullptr)
            memcpy(dst, text, length);
    }

    const char* ReadString(ThreadedStreamBuffer& s, uint32_t length)
    {
        // The rounded length is taken before the terminator is checked, so a rejected string still
        // leaves the reader at the next item.
        const char* text = static_cast<const char*>(s.GetReadPointer((length + 3) & ~3u));
        // A record whose string lost its terminator is not read past its end.
        return text != nullptr && length != 0 && text[length - 1] == '\0' ? text : "";
    }

    void WriteStreamingData(ThreadedStreamBuffer& s, const void* data, uint32_t size)
    {
        s.WriteChunked(data, size, 0, 4, ChunkSize(s));
    }
    void ReadStreamingData(ThreadedStreamBuffer& s, void* destination, uint32_t size)
    {
        s.ReadChunked(destination, size, 0, 4, ChunkSize(s));
    }
    void WriteBufferData(ThreadedStreamBuffer& s, const void* data, size_t size, bool passPointer)
    {
        switch (ChooseDataForm(s, size, passPointer))
        {
        // Only the address travels, so the memory must stay valid until the reader is done with
        // it.
        case kDataByPointer:
            WriteA8(s, (uint64_t)(uintptr_t)data);
            s.WriteSubmitData();
            return;
        case kDataStreamed:
            WriteStreamingData(s, data, (uint32_t)size);
            return;
        case kDataInline:
        {
            // Publish first so that the reader can drain the ring if this reservation waits.
            s.WriteSubmitData();
            const uint32_t reserved = (uint32_t)((size + 3) & ~(size_t)3);
            void* dst = s.GetWritePointer(reserved);
            if (dst != nullptr && size != 0)
                memcpy(dst, data, size);
            s.WriteSubmitData();
            return;
        }
        }
    }

    const void* ReadBufferData(ThreadedStreamBuffer& s, size_t size, bool passPointer, void* scratch)
    {
        switch (ChooseDataForm(s, size, passPointer))
        {
        case kDataByPointer:
            return (const void*)(uintptr_t)ReadA8(s);
        case kDataStreamed:
            ReadStreamingData(s, scratch, (uint32_t)size);
            return scratch;
        case kDataInline:
        default:
            // Points into the ring itself, so the bytes hold only until the reader releases that
            // space.
            return s.GetReadPointer((uint32_t)((size + 3) & ~(size_t)3));
        }
    }

    void WriteBytes(ThreadedStreamBuffer& s, GfxBytes bytes)
    {
        WriteA8(s, bytes.size);
        if (bytes.size != 0)
            WriteBufferData(s, bytes.data, bytes.size, false);
    }

    void ReadBytes(ThreadedStreamBuffer& s, BytesField& out)
    {
        const size_t size = (size_t)ReadA8(s);
        out.value = GfxBytes(nullptr, size);
        if (size == 0)
            return;
        if (ChooseDataForm(s, size, false) == kDataStreamed)
        {
            // Only streamed data needs memory of its own; value.data then points into copy, which
            // must not be resized while it is in use.
            out.copy.resize(size);
            out.value.data = ReadBufferData(s, size, false, out.copy.data());
        }
        else
            out.value.data = ReadBufferData(s, size, false, nullptr);
    }
}
