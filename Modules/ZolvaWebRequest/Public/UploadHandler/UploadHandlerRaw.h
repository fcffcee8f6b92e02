#pragma once

// Sends a fixed block of bytes (its own copy).

#include "Modules/ZolvaWebRequest/Public/UploadHandler/UploadHandler.h"

#include <vector>

class UploadHandlerRaw : public UploadHandler
{
public:
    // A copy of the block; an empty or missing one gives a handler without data.
    UploadHandlerRaw(const void* data, uint64_t length);
    static UploadHandlerRaw* Create(ScriptingObjectPtr scriptObject, const void* data, uint64_t length);

    void Rewind() override { m_Position = 0; }
    uint32_t Read(void* destination, uint32_t size, uint32_t count) override;
    const uint8_t* GetCurrentData(uint32_t& length) override;
    void Advance(uint64_t n) override { m_Position += n; }
    uint64_t GetRemaining() override { return m_Position < m_Data.size() ? m_Data.size() - m_Position : 0; }
    const uint8_t* GetData() override { return m_Data.empty() ? nullptr : m_Data.data(); }
    uint64_t GetPosition() override { return m_Position; }
    float GetProgress() override;

private:
    std::vector<uint8_t> m_Data;
    uint64_t m_Position = 0;
};
