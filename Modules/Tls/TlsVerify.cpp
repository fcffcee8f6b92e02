// Certificate verification: against explicit anchors with mbed TLS, and against the platform trust
// store, which picks the anchors and intermediates that mbed TLS then checks the chain with.

#include "Modules/Tls/TlsInternal.h"
#include "Platform/Security/Security.h"

#include <cstring>
#include <vector>

// Keeps the low four bits, where mbed TLS has expired, revoked, name mismatch and not trusted, and
// folds bits 4 to 19 into kTlsVerifyUnknownError. For example 0x9 stays 0x9, while 0x108 becomes
// 0x8 plus the unknown error.
uint32_t TlsTranslateVerifyFlags(uint32_t flags)
{
    if (flags == 0)
        return kTlsVerifyOk;
    uint32_t result = flags & 0xFu;
    if ((flags & 0xFFFF0u) != 0)
        result |= kTlsVerifyUnknownError;
    // Flags with bits above 19 alone leave the result at 0 here, so they are reported as the
    // unknown error.
    return result != 0 ? result : uint32_t(kTlsVerifyUnknownError);
}

namespace
{
    // Signatures with SHA-224 to SHA-512 only, any key type and curve, RSA keys of 2048 bits or more.
    const mbedtls_x509_crt_profile kTlsVerifyProfile = {
        MBEDTLS_X509_ID_FLAG(MBEDTLS_MD_SHA224) | MBEDTLS_X509_ID_FLAG(MBEDTLS_MD_SHA256) | MBEDTLS_X509_ID_FLAG(MBEDTLS_MD_SHA384) |
            MBEDTLS_X509_ID_FLAG(MBEDTLS_MD_SHA512),
        0xFFFFFFF,
        0xFFFFFFF,
        2048,
    };

    // Lives on the stack of TlsVerifyExplicitCA for one verification and reaches
    // TlsVerifyShowCertificate through mbed TLS's untyped pointer.
    struct TlsVerifyCallbackRecord
    {
        TlsX509VerifyCertificateCallback callback;
        void* userData;
        TlsErrorState* state;
        uint32_t lastAnswer;
    };

    // Called by mbed TLS for the certificates of the chain it built. The caller's callback sees
    // the findings in translated form, and its answer replaces them: 0 clears the flags, anything
    // else leaves MBEDTLS_X509_BADCERT_OTHER.
    int TlsVerifyShowCertificate(void* p, mbedtls_x509_crt* crt, int, uint32_t* flags)
    {
        auto* record = static_cast<TlsVerifyCallbackRecord*>(p);
        const uint32_t answer = record->callback(record->userData, TlsRefFromCertificate(crt), TlsTranslateVerifyFlags(*flags), record->state);
        record->lastAnswer = answer;
        *flags = (answer == 0 && TlsStateUsable(record->state)) ? 0u : uint32_t(MBEDTLS_X509_BADCERT_OTHER);
        // A nonzero return makes mbed TLS give up the verification, so an error raised by the
        // callback ends it at once.
        return TlsStateUsable(record->state) ? 0 : MBEDTLS_ERR_X509_FATAL_ERROR;
    }
}

uint32_t TlsVerifyExplicitCA(TlsRef chain, TlsRef trustedCA, const char* cn, size_t cnLength, TlsX509VerifyCertificateCallback callback,
                             void* userData, TlsErrorState* state)
{
    // References are cast straight to pointers, so both values that name no certificate must be
    // refused before mbed TLS follows them.
    if (chain == kTlsInvalidRef || chain == 0 || trustedCA == kTlsInvalidRef || trustedCA == 0)
    {
        TlsErrorStateRaiseError(state, kTlsInvalidArgument);
        return kTlsVerifyFatal;
    }
    if (!TlsStateUsable(state))
        return kTlsVerifyFatal;
    // A zero-terminated copy of the expected name; without a name none is checked.
    TlsTemporaryBuffer name(cn != nullptr ? cnLength + 1 : 1);
    // Only the heap path can fail: names of 1999 characters or more need 2000 bytes with the
    // terminator and no longer fit on the stack.
    if (!name.Valid())
    {
        TlsErrorStateRaiseError(state, kTlsInternalError);
        return kTlsVerifyFatal;
    }
    if (cn != nullptr)
    {
        std::memcpy(name.Data(), cn, cnLength);
        name.Data()[cnLength] = 0;
    }
    const char* expected = cn != nullptr ? reinterpret_cast<const char*>(name.Data()) : nullptr;
    uint32_t flags = 0;
    TlsVerifyCallbackRecord record{callback, userData, state, 0};
    // The null third argument is the revocation list, so none is consulted.
    const int r = mbedtls_x509_crt_verify_with_profile(TlsCertificateFromRef(chain), TlsCertificateFromRef(trustedCA), nullptr, &kTlsVerifyProfile,
                                                       expected, &flags, callback != nullptr ? &TlsVerifyShowCertificate : nullptr,
                                                       callback != nullptr ? &record : nullptr);
    uint32_t result = callback != nullptr ? record.lastAnswer : TlsTranslateVerifyFlags(flags);
    // MBEDTLS_ERR_X509_CERT_VERIFY_FAILED means the checks ran and found something, which is a
    // result and not an error. Other numbers are raised, but TlsRaiseWithReserved keeps an error
    // the callback has already put on the state.
    if (r != 0 && r != MBEDTLS_ERR_X509_CERT_VERIFY_FAILED)
        TlsRaiseWithReserved(state, kTlsInternalError, r);
    // A callback may answer with the fatal value itself, which is turned into an error on the
    // state.
    if (result == kTlsVerifyFatal)
    {
        TlsErrorStateRaiseError(state, kTlsCallbackFailed);
        return kTlsVerifyFatal;
    }
    // An error on the state outranks the answer, so a result is returned only with a usable state.
    if (!TlsStateUsable(state))
        return kTlsVerifyFatal;
    return result;
}

// Lets the platform build a path for the chain, collects the certificates it added, and passes
// them as anchors to TlsVerifyExplicitCA, which gives the actual answer and calls the callback.
uint32_t TlsVerifyDefaultCA(TlsRef chain, const char* cn, size_t cnLength, TlsX509VerifyCertificateCallback callback, void* userData,
                            TlsErrorState* state)
{
    if (chain == kTlsInvalidRef || chain == 0)
    {
        TlsErrorStateRaiseError(state, kTlsInvalidArgument);
        return kTlsVerifyFatal;
    }
    if (!TlsStateUsable(state))
        return kTlsVerifyFatal;
    std::vector<SecCertificateRef> given;
    // The vector holds one reference to each certificate, so each way out from here on must call
    // this once.
    auto releaseAll = [&given] {
        for (SecCertificateRef c : given)
            CFRelease(c);
    };
    // An initialised but unfilled mbed TLS certificate has version 0, so an empty list gives no
    // certificates.
    for (const mbedtls_x509_crt* crt = TlsCertificateFromRef(chain); crt != nullptr && crt->version != 0; crt = crt->next)
    {
        SecCertificateRef c = SecCertificateCreateWithData(crt->raw.p, crt->raw.len);
        if (c == nullptr)
        {
            releaseAll();
            TlsErrorStateRaiseError(state, kTlsInvalidFormat);
            return kTlsVerifyFatal;
        }
        given.push_back(c);
    }
    // The basic policy compares no host name; the name is checked later by TlsVerifyExplicitCA.
    SecPolicyRef policy = SecPolicyCreateBasicX509();
    SecTrustRef trust = nullptr;
    const OSStatus created = policy != nullptr ? SecTrustCreateWithCertificates(given.data(), given.size(), policy, &trust) : errSecAllocate;
    CFRelease(policy);
    SecTrustResultType trustResult = kSecTrustResultInvalid;
    // A recoverable trust failure is let through because this result is not the verdict; it only
    // shows that a path was evaluated and can be read.
    if (created != errSecSuccess || SecTrustEvaluate(trust, &trustResult) != errSecSuccess ||
        (trustResult != kSecTrustResultProceed && trustResult != kSecTrustResultUnspecified && trustResult != kSecTrustResultRecoverableTrustFailure))
    {
        CFRelease(trust);
        releaseAll();
        TlsErrorStateRaiseError(state, kTlsInternalError);
        return kTlsVerifyFatal;
    }
    // The anchors and intermediates the platform supplied: what it found beyond the given chain.
    TlsX509List* supplied = TlsX509ListCreate(state);
    const size_t count = SecTrustGetCertificateCount(trust);
    for (size_t i = 0; i < count && supplied != nullptr; ++i)
    {
        size_t length = 0;
        const uint8_t* der = SecCertificateGetData(SecTrustGetCertificateAtIndex(trust, i), &length);
        // The evaluated path also contains the caller's certificates, compared here byte by byte.
        // They must stay out of the anchors, or the chain could vouch for itself. Given a leaf and
        // an intermediate, a path of leaf, intermediate and root adds just the root.
        bool isGiven = false;
        for (SecCertificateRef c : given)
        {
            size_t n = 0;
            const uint8_t* d = SecCertificateGetData(c, &n);
            if (n == length && std::memcmp(d, der, n) == 0)
                isGiven = true;
        }
        if (!isGiven)
            TlsX509ListAppendDer(supplied, der, length, state);
    }
    // Released only after the loop, because the certificates read there by index belong to the
    // trust object.
    CFRelease(trust);
    releaseAll();
    uint32_t result = kTlsVerifyFatal;
    if (supplied != nullptr)
        result = TlsVerifyExplicitCA(chain, TlsX509ListGetRef(supplied, state), cn, cnLength, callback, userData, state);
    // The reference passed above points into this list, so it is freed after the verification has
    // finished.
    TlsX509ListFree(supplied);
    return result;
}
