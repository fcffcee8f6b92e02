#include "Modules/ZolvaWebRequest/Public/DownloadHandler/DownloadHandlerBuffer.h"

#include <algorithm>
#include <cstring>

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

bool DownloadHandlerBuffer::Reserve(uint64_t capacity)
{
    if (capacity <= m_Capacity)
        return true;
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

uint32_t DownloadHandlerBuffer::OnReceiveData(const void* data, uint32_t length)
{
    if (length == 0)
        return 0;
    const uint64_t needed = m_Size + length;
    if (needed > m_Capacity && !Reserve(std::max(m_Capacity * 2, needed)))
        return 0;  // out of memory: the transfer stops
    std::memcpy(m_Data + m_Size, data, length);
    m_Size = needed;
    m_ReceivedBytes.fetch_add(length, std::memory_order_acq_rel);
    return length;
}

void DownloadHandlerBuffer::OnReceiveContentLength(uint64_t length)
{
    // A remote length is only a promise: never reserve more than the cap on its word.
    Reserve(std::min<uint64_t>(length, kMaxContentLengthReserve));
}

float DownloadHandlerBuffer::GetProgress()
{
    if (m_Done)
        return 1.0f;
    if (m_Capacity == 0)
        return 0.0f;
    return std::min(float(double(m_Size) / double(m_Capacity)), 1.0f);
}
