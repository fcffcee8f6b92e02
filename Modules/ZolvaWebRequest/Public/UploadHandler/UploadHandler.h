#pragma once

// The body source of a web request. Reference counted like the download handler.

#include "Modules/ZolvaWebRequest/Public/WebRequestHandler.h"

class UploadHandler : public WebRequestHandler
{
public:
    // What Read answers for a handler without any data.
    enum : uint32_t { kNoUploadData = 0xFFFFFFFFu };

    UploadHandler() = default;

    virtual void Rewind() = 0;
    virtual uint32_t Read(void* destination, uint32_t size, uint32_t count) = 0;
    // The data at the current position; length in: wanted, out: clamped to what is left.
    virtual const uint8_t* GetCurrentData(uint32_t& length) = 0;
    virtual void Advance(uint64_t n) = 0;
    virtual uint64_t GetRemaining() = 0;
    virtual const uint8_t* GetData() = 0;
    virtual uint64_t GetPosition() = 0;
    virtual float GetProgress() = 0;
    virtual void OnBytesSent(uint64_t) {}

    void SetContentType(const char* type) { m_ContentType = type != nullptr ? type : ""; }
    const core::string& GetContentType() const { return m_ContentType; }

protected:
    core::string m_ContentType;
};
