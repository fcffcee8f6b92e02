/*
 * Appends each chunk of a response body to one block that grows towards the handler's limit.
 * OnReceiveContentLength may reserve room ahead; OnReceiveData then checks the limit, grows the
 * block through Reserve and copies. The first failure stays in m_Failure: later chunks are refused
 * with 0, and both error getters report it.
 */
#include "Modules/ZolvaWebRequest/Public/DownloadHandler/DownloadHandlerBuffer.h"

#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>

namespace
{
    std::atomic<uint64_t> gDownloadBufferDefaultMaxBytes{DownloadHandlerBuffer::kDefaultMaxBytes};
}

void DownloadHandlerBuffer::SetDefaultMaxBytes(uint64_t bytes)
{
    gDownloadBufferDefaultMaxBytes.store(bytes != 0 ? bytes : uint64_t(kDefaultMaxBytes), std::memory_order_release);
}

uint64_t DownloadHandlerBuffer::GetDefaultMaxBytes()
{
    return gDownloadBufferDefaultMaxBytes.load(std::memory_order_acquire);
}

DownloadHandlerBuffer::DownloadHandlerBuffer() : m_MaxBytes(GetDefaultMaxBytes())
{
}

DownloadHandlerBuffer::~DownloadHandlerBuffer()
{
    if (m_Data != nullptr)
        FreeWithLabel(m_Data, kMemWebRequest);
}

DownloadHandlerBuffer* DownloadHandlerBuffer::Create(ScriptingObjectPtr scriptObject)
{
    DownloadHandlerBuffer* handler = ZOLVA_NEW(DownloadHandlerBuffer, kMemWebRequest)();
    if (handler != nullptr)
        handler->SetScriptObject(scriptObject);
    return handler;
}

void DownloadHandlerBuffer::SetMaxBytes(uint64_t bytes)
{
    m_MaxBytes = bytes != 0 ? bytes : GetDefaultMaxBytes();
}

bool DownloadHandlerBuffer::MarkFailed()
{
    int none = 0;
    // Swaps the code in only while it is still 0, so one caller gets true and logs, and later
    // failures stay quiet.
    return m_Failure.compare_exchange_strong(none, int(kWebErrorOutOfMemory), std::memory_order_acq_rel);
}

// Grows the block and never shrinks it. m_Data and m_Capacity change only on success, so after a
// failure the destructor still frees the block held before.
bool DownloadHandlerBuffer::Reserve(uint64_t capacity)
{
    if (capacity <= m_Capacity)
        return true;
    // Where size_t has 32 bits, the cast below would cut a larger capacity short.
    if (capacity > SIZE_MAX)
        return false;
    void* grown = ReallocWithLabel(m_Data, size_t(capacity), kDefaultMemoryAlignment, kMemWebRequest,
                                   kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (grown == nullptr)
        return false;
    m_Data = static_cast<uint8_t*>(grown);
    m_Capacity = capacity;
    return true;
}

// Takes the whole chunk or none of it. With a limit of 100, a full block of 60 and 10 more bytes,
// needed is 70 and the block grows to min(max(120, 70), 100) = 100.
uint32_t DownloadHandlerBuffer::OnReceiveData(const void* data, uint32_t length)
{
    if (length == 0 || m_Failure.load(std::memory_order_acquire) != 0)
        return 0;
    const uint64_t needed = m_Size + length;
    if (needed > m_MaxBytes)
    {
        if (MarkFailed())
            LogStringFormat(__FILE__, __LINE__, kLogModeError | kLogModeNoStackTrace, 0,
                            "DownloadHandlerBuffer: the response body passes %llu bytes, more than the buffer's limit of %llu bytes; the request fails",
                            (unsigned long long)needed, (unsigned long long)m_MaxBytes);
        return 0;
    }
    // Doubling, but never past the limit: the buffer holds at most the limit.
    if (needed > m_Capacity && !Reserve(std::min(std::max(m_Capacity * 2, needed), m_MaxBytes)))
    {
        if (MarkFailed())
            LogStringFormat(__FILE__, __LINE__, kLogModeError | kLogModeNoStackTrace, 0,
                            "DownloadHandlerBuffer: out of memory growing the buffer to %llu bytes; the request fails", (unsigned long long)needed);
        return 0;
    }
    std::memcpy(m_Data + m_Size, data, length);
    m_Size = needed;
    m_ReceivedBytes.fetch_add(length, std::memory_order_acq_rel);
    return length;
}

// A reservation that fails here is not recorded as a failure: OnReceiveData tries again with the
// size it needs when bytes arrive.
void DownloadHandlerBuffer::OnReceiveContentLength(uint64_t length)
{
    // A length past the limit fails before a byte is held; the body would only fail later.
    if (length > m_MaxBytes)
    {
        if (MarkFailed())
            LogStringFormat(__FILE__, __LINE__, kLogModeError | kLogModeNoStackTrace, 0,
                            "DownloadHandlerBuffer: the response announces %llu bytes, more than the buffer's limit of %llu bytes; the request fails",
                            (unsigned long long)length, (unsigned long long)m_MaxBytes);
        return;
    }
    // A remote length is only a promise: never reserve more than the cap on its word.
    Reserve(std::min<uint64_t>(length, kMaxContentLengthReserve));
}

// Measures against the capacity, not the announced length: 6 bytes in a block of 12 give 0.5.
// m_Done is asked first, so a completed empty body reads 1 rather than 0.
float DownloadHandlerBuffer::GetProgress()
{
    if (m_Done)
        return 1.0f;
    if (m_Capacity == 0)
        return 0.0f;
    return std::min(float(double(m_Size) / double(m_Capacity)), 1.0f);
}
