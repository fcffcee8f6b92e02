/*
 * Implements reference-counted certificate, policy and trust objects on top of Mbed TLS. A caller
 * parses DER into certificates, makes a policy, joins them in a trust, optionally gives it its own
 * anchors, and evaluates it; the flags and built chain then describe that evaluation until the
 * next one. Parsed anchor lists are held by shared pointer, and a trust without its own list uses
 * the process-wide one, which a mutex guards.
 */
#include "Platform/Security/Security.h"

#include <mbedtls/x509_crt.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

// Every object starts with this header, so one release serves them all.
struct SecObjectHeader
{
    enum Kind : uint32_t { kCertificate = 0x53454343, kPolicy = 0x53455050, kTrust = 0x53455454 };
    explicit SecObjectHeader(Kind k) : kind(k) {}
    // Virtual so that CFRelease, which sees only the header, runs the right destructor.
    virtual ~SecObjectHeader() = default;
    mutable std::atomic<int32_t> references{1};
    Kind kind;
};

struct SecCertificate : SecObjectHeader
{
    SecCertificate() : SecObjectHeader(kCertificate) { mbedtls_x509_crt_init(&crt); }
    ~SecCertificate() override { mbedtls_x509_crt_free(&crt); }
    mbedtls_x509_crt crt;
};

struct SecPolicy : SecObjectHeader
{
    SecPolicy() : SecObjectHeader(kPolicy) {}
    bool checkName = false;
    std::string hostName;
};

namespace
{
    // A parsed anchor list shared by every evaluation that uses it.
    struct SecAnchorList
    {
        SecAnchorList() { mbedtls_x509_crt_init(&crt); }
        ~SecAnchorList() { mbedtls_x509_crt_free(&crt); }
        // The Mbed TLS list is owned through raw pointers; a copied struct would free it twice.
        SecAnchorList(const SecAnchorList&) = delete;
        SecAnchorList& operator=(const SecAnchorList&) = delete;
        mbedtls_x509_crt crt;
        size_t count = 0;
    };

    std::shared_ptr<SecAnchorList> SecAnchorsFromFile(const char* path)
    {
        auto list = std::make_shared<SecAnchorList>();
        // A bundle with a few unreadable entries still serves with the rest.
        const int r = mbedtls_x509_crt_parse_file(&list->crt, path);
        // A parsed certificate has a version of at least 1, so 0 means the list head is still
        // empty. Callers then get a list with count 0, not null.
        if (r < 0 && list->crt.version == 0)
            return list;
        for (const mbedtls_x509_crt* c = &list->crt; c != nullptr && c->version != 0; c = c->next)
            ++list->count;
        return list;
    }

    std::shared_ptr<SecAnchorList> SecAnchorsFromCertificates(const SecCertificateRef* anchors, size_t count)
    {
        auto list = std::make_shared<SecAnchorList>();
        for (size_t i = 0; i < count; ++i)
        {
            // Null and unparsable entries are skipped, so count can end up lower than the number
            // given.
            if (anchors[i] == nullptr)
                continue;
            if (mbedtls_x509_crt_parse_der(&list->crt, anchors[i]->crt.raw.p, anchors[i]->crt.raw.len) == 0)
                ++list->count;
        }
        return list;
    }

    std::mutex gSecDefaultAnchorsMutex;
    std::shared_ptr<SecAnchorList> gSecDefaultAnchors;

    std::shared_ptr<SecAnchorList> SecDefaultAnchors()
    {
        std::lock_guard<std::mutex> lock(gSecDefaultAnchorsMutex);
        // Read on first use under the lock, so threads arriving together parse the file once. An
        // empty result is kept too, until the default is set again.
        if (!gSecDefaultAnchors)
            gSecDefaultAnchors = SecAnchorsFromFile(kSecSystemAnchorFile);
        return gSecDefaultAnchors;
    }
}

struct SecTrust : SecObjectHeader
{
    SecTrust() : SecObjectHeader(kTrust) {}
    ~SecTrust() override
    {
        for (SecCertificateRef c : given)
            CFRelease(c);
        for (SecCertificateRef c : built)
            CFRelease(c);
        CFRelease(policy);
    }
    // Each pointer in given and built holds one reference, which the destructor returns.
    std::vector<SecCertificateRef> given;
    SecPolicyRef policy = nullptr;
    std::shared_ptr<SecAnchorList> anchors;   // null: the process-wide anchors
    std::vector<SecCertificateRef> built;
    uint32_t flags = 0;
};

void CFRetain(const void* object)
{
    if (object != nullptr)
        static_cast<const SecObjectHeader*>(object)->references.fetch_add(1, std::memory_order_relaxed);
}

void CFRelease(const void* object)
{
    if (object == nullptr)
        return;
    auto* header = const_cast<SecObjectHeader*>(static_cast<const SecObjectHeader*>(object));
    if (header->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete header;
}

SecCertificateRef SecCertificateCreateWithData(const uint8_t* der, size_t length)
{
    if (der == nullptr || length == 0)
        return nullptr;
    auto* c = new (std::nothrow) SecCertificate();
    if (c == nullptr)
        return nullptr;
    // Mbed TLS copies the bytes here, so the caller's buffer may go afterwards.
    if (mbedtls_x509_crt_parse_der(&c->crt, der, length) != 0)
    {
        delete c;
        return nullptr;
    }
    return c;
}

const uint8_t* SecCertificateGetData(SecCertificateRef certificate, size_t* length)
{
    if (certificate == nullptr)
    {
        if (length != nullptr)
            *length = 0;
        return nullptr;
    }
    if (length != nullptr)
        *length = certificate->crt.raw.len;
    return certificate->crt.raw.p;
}

SecPolicyRef SecPolicyCreateBasicX509()
{
    return new (std::nothrow) SecPolicy();
}

SecPolicyRef SecPolicyCreateSSL(bool server, const char* hostName)
{
    auto* p = new (std::nothrow) SecPolicy();
    if (p != nullptr && server && hostName != nullptr)
    {
        p->checkName = true;
        p->hostName = hostName;
    }
    return p;
}

OSStatus SecTrustCreateWithCertificates(const SecCertificateRef* certificates, size_t count, SecPolicyRef policy, SecTrustRef* trust)
{
    if (trust == nullptr)
        return errSecParam;
    *trust = nullptr;
    if (certificates == nullptr || count == 0 || policy == nullptr)
        return errSecParam;
    // The arguments are checked before anything is retained, so a refused call leaves no
    // references behind and *trust null.
    for (size_t i = 0; i < count; ++i)
    {
        if (certificates[i] == nullptr)
            return errSecParam;
    }
    auto* t = new (std::nothrow) SecTrust();
    if (t == nullptr)
        return errSecAllocate;
    for (size_t i = 0; i < count; ++i)
    {
        CFRetain(certificates[i]);
        t->given.push_back(certificates[i]);
    }
    CFRetain(policy);
    t->policy = policy;
    *trust = t;
    return errSecSuccess;
}

OSStatus SecTrustSetAnchorCertificates(SecTrustRef trust, const SecCertificateRef* anchors, size_t count)
{
    if (trust == nullptr || (anchors == nullptr && count != 0))
        return errSecParam;
    // A count of 0 installs an empty list, which differs from having none: the trust then has no
    // anchors and does not fall back to the process-wide ones.
    trust->anchors = SecAnchorsFromCertificates(anchors, count);
    return errSecSuccess;
}

OSStatus SecTrustSetAnchorFile(SecTrustRef trust, const char* path)
{
    if (trust == nullptr || path == nullptr)
        return errSecParam;
    // The new list replaces the old one even when it is empty and errSecIO is returned.
    trust->anchors = SecAnchorsFromFile(path);
    return trust->anchors->count != 0 ? errSecSuccess : errSecIO;
}

namespace
{
    struct SecChainRecord
    {
        std::vector<std::vector<uint8_t>> byDepth;
    };

    int SecRecordChainCertificate(void* p, mbedtls_x509_crt* crt, int depth, uint32_t*)
    {
        auto* record = static_cast<SecChainRecord*>(p);
        // Returning 0 lets verification go on with its flags unchanged; depths beyond 64 are just
        // left out of the record, which bounds it to 65 entries.
        if (depth < 0 || depth > 64)
            return 0;
        // Storing by depth makes the order of callbacks irrelevant: a first call with depth 2
        // grows the list to 3 entries, and depths 1 and 0 are filled in later.
        if (record->byDepth.size() <= size_t(depth))
            record->byDepth.resize(size_t(depth) + 1);
        record->byDepth[size_t(depth)].assign(crt->raw.p, crt->raw.p + crt->raw.len);
        return 0;
    }
}

OSStatus SecTrustEvaluate(SecTrustRef trust, SecTrustResultType* result)
{
    if (trust == nullptr || result == nullptr)
        return errSecParam;
    *result = kSecTrustResultInvalid;
    // Results of an earlier evaluation are dropped first, so a certificate got from
    // SecTrustGetCertificateAtIndex must be retained to outlive this call.
    for (SecCertificateRef c : trust->built)
        CFRelease(c);
    trust->built.clear();
    trust->flags = 0;

    mbedtls_x509_crt chain;
    mbedtls_x509_crt_init(&chain);
    // Each certificate is parsed again into a private list, which leaves the shared objects
    // unlinked. The first one given becomes the head, and that is the certificate verified.
    for (SecCertificateRef c : trust->given)
    {
        if (mbedtls_x509_crt_parse_der(&chain, c->crt.raw.p, c->crt.raw.len) != 0)
        {
            mbedtls_x509_crt_free(&chain);
            *result = kSecTrustResultOtherError;
            // The status says only that the call ran; the verdict is in *result. Flags are still 0
            // on this path, so they mean nothing without that verdict.
            return errSecSuccess;
        }
    }
    // This local shared pointer keeps the anchors alive even if the default list is replaced
    // during verification.
    const std::shared_ptr<SecAnchorList> anchors = trust->anchors ? trust->anchors : SecDefaultAnchors();
    SecChainRecord record;
    uint32_t flags = 0;
    const char* name = trust->policy->checkName ? trust->policy->hostName.c_str() : nullptr;
    const int r = mbedtls_x509_crt_verify_with_profile(&chain, &anchors->crt, nullptr, &mbedtls_x509_crt_profile_default, name, &flags,
                                                       &SecRecordChainCertificate, &record);
    mbedtls_x509_crt_free(&chain);
    trust->flags = flags;
    for (const std::vector<uint8_t>& der : record.byDepth)
    {
        // Stopping at a gap keeps built contiguous, with the leaf at index 0 and the certificate
        // of depth i at index i.
        if (der.empty())
            break;
        SecCertificateRef c = SecCertificateCreateWithData(der.data(), der.size());
        if (c == nullptr)
            break;
        trust->built.push_back(c);
    }
    if (r == 0)
        *result = kSecTrustResultUnspecified;
    else if (r == MBEDTLS_ERR_X509_CERT_VERIFY_FAILED)
        *result = kSecTrustResultRecoverableTrustFailure;
    else
        *result = kSecTrustResultOtherError;
    return errSecSuccess;
}

uint32_t SecTrustGetVerifyFlags(SecTrustRef trust)
{
    return trust != nullptr ? trust->flags : 0;
}

size_t SecTrustGetCertificateCount(SecTrustRef trust)
{
    return trust != nullptr ? trust->built.size() : 0;
}

SecCertificateRef SecTrustGetCertificateAtIndex(SecTrustRef trust, size_t index)
{
    if (trust == nullptr || index >= trust->built.size())
        return nullptr;
    return trust->built[index];
}

void SecTrustSetDefaultAnchorCertificates(const SecCertificateRef* anchors, size_t count)
{
    // Parsed before the lock is taken, so the mutex is held only for the replacement. Null anchors
    // store null, and the next use reads the system file again; a non-null pointer with count 0
    // stores an empty list that stays.
    std::shared_ptr<SecAnchorList> list = anchors != nullptr ? SecAnchorsFromCertificates(anchors, count) : nullptr;
    std::lock_guard<std::mutex> lock(gSecDefaultAnchorsMutex);
    gSecDefaultAnchors = std::move(list);
}
