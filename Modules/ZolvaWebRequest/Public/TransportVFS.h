#pragma once

// Local files, read synchronously inside the request's background job in 32 KiB chunks.

#include "Modules/ZolvaWebRequest/Public/ZolvaWebRequestTransport.h"

#include <atomic>

class TransportVFS : public ZolvaWebRequestTransport
{
public:
    enum { kChunkSize = 32768 };

    void Abort() override { m_Aborted.store(true, std::memory_order_release); }
    void Cleanup() override {}
    void Finish() override {}
    int GetError() override { return m_Aborted.load(std::memory_order_acquire) ? m_AbortCode.load(std::memory_order_acquire) : int(kWebErrorOK); }
    int Send(const Exchange& exchange) override;
    int GetFinalError() override { return kWebErrorOK; }
    uint64_t GetResponseCode() override { return m_StatusCode; }
    bool IsSynchronous() override { return true; }

private:
    std::atomic<bool> m_Aborted{false};
    // 17, or the code of a download handler that refused a chunk (its limit, say).
    std::atomic<int> m_AbortCode{kWebErrorAborted};
    uint64_t m_StatusCode = 0;
};
