#pragma once

// The body sink of a web request: every received byte goes to a download handler. Reference
// counted (the creator holds the first reference, an attached request one more); paired with its
// script object through a weak handle.

#include "Modules/ZolvaWebRequest/Public/WebRequestHandler.h"

class DownloadHandler : public WebRequestHandler
{
public:
    DownloadHandler();
    // Bytes taken; fewer than offered stops the transfer (GetRefusalError gives its code).
    virtual uint32_t OnReceiveData(const void* data, uint32_t length) = 0;
    virtual void OnReceiveContentLength(uint64_t length) = 0;
    // The transfer ended without error; before completion.
    virtual void OnTransferFinished() {}
    virtual void OnCompleteContent() = 0;
    // True: the request runs OnCompleteContent as a main-thread job.
    virtual bool NeedsMainThreadCompletion() { return false; }
    virtual const uint8_t* GetData() = 0;
    virtual uint64_t GetDataCapacity() = 0;
    virtual uint64_t GetDataSize() = 0;
    virtual float GetProgress() = 0;
    // Records the start time; a non-zero code stops the request before any transfer (1: done
    // without transfer).
    virtual int OnStart();
    virtual void OnAbort() {}
    virtual void OnHeadersReceived(const HeaderHelper& headers);
    virtual bool IsDone() { return m_Done; }
    virtual int GetCompletionError() { return 0; }
    // The code a transport stops with when this handler took fewer bytes than it was offered.
    virtual int GetRefusalError() { return kWebErrorAborted; }
    virtual bool IsBusy() { return false; }
    virtual double GetRemainingTime();

    const core::string& GetContentType() const { return m_ContentType; }
    uint64_t GetReceivedBytes() const { return m_ReceivedBytes.load(std::memory_order_acquire); }
    uint64_t GetContentLength() const { return m_ContentLength; }
    bool IsContentLengthKnown() const { return m_ContentLengthKnown.load(std::memory_order_acquire) != 0; }
    bool HaveHeadersBeenReceived() const { return m_HeadersReceived; }
    void SetHeadersReceived(bool received) { m_HeadersReceived = received; }

protected:
    bool m_HeadersReceived;
    bool m_Done;
    std::atomic<uint64_t> m_ContentLengthKnown;
    std::atomic<uint64_t> m_ReceivedBytes;
    uint64_t m_ContentLength;
    double m_StartTime;
    core::string m_ContentType;
};
