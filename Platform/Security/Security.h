#pragma once

// The platform trust store on Linux: certificates made from DER, the basic X.509 and SSL policies,
// and trust objects that build and judge a chain. Chains are built and checked by mbed TLS against
// anchors: by default Debian's CA bundle (read once, on first use); a trust object may be given its
// own anchors, and tests may replace the process-wide ones. Like the HTTP client this layer sits
// below the engine: it includes nothing of it and reports through its status and result values.
//
// Objects are reference counted: the create functions return one reference, CFRetain adds one and
// CFRelease drops one (null is ignored by both).

#include <cstddef>
#include <cstdint>

typedef int32_t OSStatus;
enum : OSStatus
{
    errSecSuccess = 0,
    errSecParam = -50,
    errSecAllocate = -108,
    errSecIO = -36,
    errSecDecode = -26275,
};

typedef uint32_t SecTrustResultType;
enum : SecTrustResultType
{
    kSecTrustResultInvalid = 0,
    kSecTrustResultProceed = 1,   // never given here: Linux keeps no per-user trust settings
    kSecTrustResultDeny = 3,
    kSecTrustResultUnspecified = 4,             // the chain reaches an anchor and every check passed
    kSecTrustResultRecoverableTrustFailure = 5, // a chain was built but a check failed
    kSecTrustResultFatalTrustFailure = 6,
    kSecTrustResultOtherError = 7,              // the evaluation itself failed
};

struct SecCertificate;
struct SecPolicy;
struct SecTrust;
typedef SecCertificate* SecCertificateRef;
typedef SecPolicy* SecPolicyRef;
typedef SecTrust* SecTrustRef;

// The file the system anchors come from.
inline constexpr const char* kSecSystemAnchorFile = "/etc/ssl/certs/ca-certificates.crt";

void CFRetain(const void* object);
void CFRelease(const void* object);

// A certificate from one DER-encoded X.509 certificate (copied); null when it cannot be read.
SecCertificateRef SecCertificateCreateWithData(const uint8_t* der, size_t length);
// The certificate's DER bytes (owned by the certificate) and their count.
const uint8_t* SecCertificateGetData(SecCertificateRef certificate, size_t* length);

// The basic X.509 policy: chain, signatures, key sizes and dates; no name.
SecPolicyRef SecPolicyCreateBasicX509();
// The SSL policy: the basic checks and, for a server with a non-null name, the leaf's name.
SecPolicyRef SecPolicyCreateSSL(bool server, const char* hostName);

// A trust object for `certificates` (leaf first, then any intermediates) under `policy`.
// errSecParam for a null output, no certificates, a null entry or a null policy.
OSStatus SecTrustCreateWithCertificates(const SecCertificateRef* certificates, size_t count, SecPolicyRef policy, SecTrustRef* trust);
// Replaces the anchors this trust object uses (instead of the process-wide ones).
OSStatus SecTrustSetAnchorCertificates(SecTrustRef trust, const SecCertificateRef* anchors, size_t count);
// Replaces the anchors with the certificates of a PEM (or DER) bundle file. errSecIO when the file
// yields no certificate: the trust object then has no anchors at all and trusts nothing.
OSStatus SecTrustSetAnchorFile(SecTrustRef trust, const char* path);
// Builds the chain and judges it: *result is 4, 5 or 7 (above).
OSStatus SecTrustEvaluate(SecTrustRef trust, SecTrustResultType* result);
// After an evaluation: mbed TLS's verification flags of the built chain (0: none).
uint32_t SecTrustGetVerifyFlags(SecTrustRef trust);
// After an evaluation: the built chain, leaf first and the anchor last, as far as it was built.
// The certificate at an index is owned by the trust object (null past the end).
size_t SecTrustGetCertificateCount(SecTrustRef trust);
SecCertificateRef SecTrustGetCertificateAtIndex(SecTrustRef trust, size_t index);

// Tests: the process-wide anchors become these certificates (copied); a null list with count 0
// restores the system bundle.
void SecTrustSetDefaultAnchorCertificates(const SecCertificateRef* anchors, size_t count);
