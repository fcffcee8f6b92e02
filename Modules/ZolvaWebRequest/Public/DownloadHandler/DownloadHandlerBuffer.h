#pragma once

// Collects the response body in memory.

#include "Modules/ZolvaWebRequest/Public/DownloadHandler/DownloadHandler.h"

class DownloadHandlerBuffer : public DownloadHandler
{
public:
    // Up-front capacity taken from a "Content-Length" at most: a larger announced length grows
    // the buffer by doubling as the bytes really arrive.
    enum : uint64_t { kMaxContentLengthReserve = 64ull * 1024 * 1024 };

    DownloadHandlerBuffer() = default;
    ~DownloadHandlerBuffer() override;

    static DownloadHandlerBuffer* Create(ScriptingObjectPtr scriptObject);

    uint32_t OnReceiveData(const void* data, uint32_t length) override;
    void OnReceiveContentLength(uint64_t length) override;
    void OnCompleteContent() override { m_Done = true; }
    const uint8_t* GetData() override { return m_Data; }
    uint64_t GetDataCapacity() override { return m_Capacity; }
    uint64_t GetDataSize() override { return m_Size; }
    float GetProgress() override;

private:
    bool Reserve(uint64_t capacity);

    uint8_t* m_Data = nullptr;
    uint64_t m_Size = 0;
    uint64_t m_Capacity = 0;
};
