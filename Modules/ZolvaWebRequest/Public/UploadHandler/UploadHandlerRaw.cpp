/*
 * Serves a request body from a private copy of the bytes, tracked by one read position. A sender
 * either copies out with Read, which moves the position itself, or takes a pointer from
 * GetCurrentData and then calls Advance for what it consumed.
 */
#include "Modules/ZolvaWebRequest/Public/UploadHandler/UploadHandlerRaw.h"

#include <algorithm>
#include <cstring>

UploadHandlerRaw::UploadHandlerRaw(const void* data, uint64_t length)
{
    if (data != nullptr && length != 0)
        m_Data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
}

UploadHandlerRaw* UploadHandlerRaw::Create(ScriptingObjectPtr scriptObject, const void* data, uint64_t length)
{
    UploadHandlerRaw* handler = ZOLVA_NEW(UploadHandlerRaw, kMemWebRequest)(data, length);
    if (handler != nullptr)
        handler->SetScriptObject(scriptObject);
    return handler;
}

uint32_t UploadHandlerRaw::Read(void* destination, uint32_t size, uint32_t count)
{
    if (m_Data.empty())
        return kNoUploadData;
    if (m_Position >= m_Data.size())
        return 0;
    // Multiplied in 64 bits, since 65536 items of 65536 bytes would wrap to 0 in 32; the cap at
    // 0xFFFFFFFE keeps a full read distinct from kNoUploadData.
    const uint64_t wanted = uint64_t(size) * uint64_t(count);
    const uint64_t n = std::min<uint64_t>(std::min<uint64_t>(wanted, m_Data.size() - m_Position), 0xFFFFFFFEu);
    std::memcpy(destination, m_Data.data() + m_Position, size_t(n));
    m_Position += n;
    return uint32_t(n);
}

const uint8_t* UploadHandlerRaw::GetCurrentData(uint32_t& length)
{
    if (!m_Data.empty() && m_Position < m_Data.size())
    {
        length = uint32_t(std::min<uint64_t>(length, m_Data.size() - m_Position));
        return m_Data.data() + m_Position;
    }
    length = 0;
    return nullptr;
}

float UploadHandlerRaw::GetProgress()
{
    // Nothing to send counts as complete, and the division below needs a size above zero.
    if (m_Data.empty())
        return 1.0f;
    return float(double(m_Position) / double(m_Data.size()));
}
