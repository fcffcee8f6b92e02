#pragma once

// Collects the response body in memory, up to a limit: a body past it (or a "Content-Length"
// announcing one) fails the request with 13 and an error in the log, holding no more than the
// limit. The default limit is kDefaultMaxBytes, settable for the process and per handler.

#include "Modules/ZolvaWebRequest/Public/DownloadHandler/DownloadHandler.h"

class DownloadHandlerBuffer : public DownloadHandler
{
public:
    // Up-front capacity taken from a "Content-Length" at most: a larger announced length grows
    // the buffer by doubling as the bytes really arrive.
    enum : uint64_t { kMaxContentLengthReserve = 64ull * 1024 * 1024 };

    enum : uint64_t { kDefaultMaxBytes = 256ull * 1024 * 1024 };

    // The limit of handlers created from now on (0: kDefaultMaxBytes again).
    static void SetDefaultMaxBytes(uint64_t bytes);
    static uint64_t GetDefaultMaxBytes();

    DownloadHandlerBuffer();
    ~DownloadHandlerBuffer() override;

    static DownloadHandlerBuffer* Create(ScriptingObjectPtr scriptObject);

    uint32_t OnReceiveData(const void* data, uint32_t length) override;
    void OnReceiveContentLength(uint64_t length) override;
    void OnCompleteContent() override { m_Done = true; }
    const uint8_t* GetData() override { return m_Data; }
    uint64_t GetDataCapacity() override { return m_Capacity; }
    uint64_t GetDataSize() override { return m_Size; }
    float GetProgress() override;
    int GetCompletionError() override { return m_Failure.load(std::memory_order_acquire); }
    int GetRefusalError() override
    {
        const int failure = m_Failure.load(std::memory_order_acquire);
        return failure != 0 ? failure : int(kWebErrorAborted);
    }

    // Before the transfer: the most bytes this handler holds (0: the process default).
    void SetMaxBytes(uint64_t bytes);
    uint64_t GetMaxBytes() const { return m_MaxBytes; }

private:
    bool Reserve(uint64_t capacity);
    // True for the first failure, which alone is logged.
    bool MarkFailed();

    uint8_t* m_Data = nullptr;
    uint64_t m_Size = 0;
    uint64_t m_Capacity = 0;
    uint64_t m_MaxBytes;
    std::atomic<int> m_Failure{0};   // 13 once the limit is passed or memory ran out
};
