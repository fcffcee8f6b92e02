#pragma once

// A request's certificate handler: stored and released by the request; decides whether a server
// certificate that failed the platform's checks may be trusted. The base trusts nothing.

#include "Modules/ZolvaWebRequest/Public/WebRequestCommon.h"

class CertificateHandler : public NonCopyable
{
public:
    virtual ~CertificateHandler() = default;
    virtual bool ValidateCertificate(const uint8_t* der, uint32_t length) { (void)der; (void)length; return false; }

    void AddRef() { m_RefCount.Retain(); }
    void Release();
    int32_t GetRefCount() const { return m_RefCount.Count(); }

private:
    AtomicRefCounter m_RefCount;
};
