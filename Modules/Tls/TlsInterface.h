#pragma once

// The TLS module: one flat table of plain function pointers for keys, X.509 certificate lists,
// PEM and DER, certificate verification (against the platform trust store or explicit anchors),
// TLS client and server connections over transports the caller supplies, and random bytes.
// mbed TLS does the cryptography, the parsing and the protocol. Every function reports through a
// caller-owned error state in which the first error wins; objects cross the table as owning
// pointers or as references (the object's address; 1 means none). The module hands the table to
// the scripting runtime when the engine initialises its modules; nothing else calls it.

#include <cstddef>
#include <cstdint>

struct TlsErrorState
{
    uint32_t magic;
    uint32_t code;
    uint64_t reserved;   // mbed TLS's error number when the error came from an mbed TLS result
};
static_assert(sizeof(TlsErrorState) == 16, "the error state is 16 bytes");

inline constexpr uint32_t kTlsErrorStateMagic = 0x6CBFAC7;

enum TlsErrorCode : uint32_t
{
    kTlsSuccess = 0,
    kTlsInvalidArgument = 1,
    kTlsInvalidFormat = 2,
    kTlsInvalidPassword = 3,
    kTlsInvalidState = 4,
    kTlsBufferOverflow = 5,
    kTlsInternalError = 7,
    kTlsEntropyFailed = 9,
    kTlsStreamClosed = 10,
    kTlsWouldBlock = 0x100001,
    kTlsCallbackFailed = 0x100004,
};

typedef uint64_t TlsRef;
inline constexpr TlsRef kTlsInvalidRef = 1;

enum TlsVerifyResult : uint32_t
{
    kTlsVerifyOk = 0,
    kTlsVerifyExpired = 0x1,
    kTlsVerifyRevoked = 0x2,
    kTlsVerifyNameMismatch = 0x4,
    kTlsVerifyNotTrusted = 0x8,
    kTlsVerifyUnknownError = 0x8000000,
    kTlsVerifyNotDone = 0x80000000,
    kTlsVerifyFatal = 0xFFFFFFFF,
};

enum TlsProtocol : uint32_t
{
    kTlsProtocolTls10 = 0,
    kTlsProtocolTls11 = 1,
    kTlsProtocolTls12 = 2,
    kTlsProtocolInvalid = 3,
};

inline constexpr uint32_t kTlsInvalidCipherSuite = 0xFFFFFF;

struct TlsProtocolRange
{
    uint32_t min;
    uint32_t max;
};
static_assert(sizeof(TlsProtocolRange) == 8, "a protocol range travels as one 64-bit value");

typedef size_t (*TlsReadCallback)(void* userData, uint8_t* buffer, size_t length, TlsErrorState* state);
typedef size_t (*TlsWriteCallback)(void* userData, const uint8_t* data, size_t length, TlsErrorState* state);

struct TlsCallbacks
{
    TlsReadCallback read;
    TlsWriteCallback write;
    void* userData;
};

// mbed TLS objects, opaque to callers.
struct TlsKey;
struct TlsX509List;
struct TlsContext;

typedef uint32_t (*TlsX509VerifyCertificateCallback)(void* userData, TlsRef certificate, uint32_t result, TlsErrorState* state);
typedef void (*TlsCertificateCallback)(void* userData, TlsContext* context, const char* name, size_t nameLength, const void* issuers,
                                       size_t issuerCount, TlsRef* chainOut, TlsRef* keyOut, TlsErrorState* state);
typedef uint32_t (*TlsX509VerifyChainCallback)(void* userData, TlsRef chain, TlsErrorState* state);
typedef void (*TlsTraceCallback)(void* userData, TlsContext* context, const char* text, size_t textLength);

TlsErrorState TlsErrorStateCreate();
void TlsErrorStateRaiseError(TlsErrorState* state, uint32_t code);

TlsRef TlsKeyGetRef(TlsKey* key, TlsErrorState* state);
TlsKey* TlsKeyParseDer(const uint8_t* der, size_t length, const char* password, size_t passwordLength, TlsErrorState* state);
TlsKey* TlsKeyParsePem(const char* pem, size_t length, const char* password, size_t passwordLength, TlsErrorState* state);
void TlsKeyFree(TlsKey* key);

size_t TlsX509ExportDer(TlsRef certificate, uint8_t* buffer, size_t bufferLength, TlsErrorState* state);
TlsRef TlsX509ListGetRef(TlsX509List* list, TlsErrorState* state);
TlsRef TlsX509ListGetX509(TlsRef list, size_t index, TlsErrorState* state);
TlsX509List* TlsX509ListCreate(TlsErrorState* state);
void TlsX509ListAppend(TlsX509List* list, TlsRef certificate, TlsErrorState* state);
void TlsX509ListAppendDer(TlsX509List* list, const uint8_t* der, size_t length, TlsErrorState* state);
size_t TlsX509ListAppendPem(TlsX509List* list, const char* pem, size_t length, TlsErrorState* state);
void TlsX509ListFree(TlsX509List* list);
// Outside the table, for the platform web transport: one certificate's DER as a new list.
TlsX509List* TlsX509ListParseDer(const uint8_t* der, size_t length, TlsErrorState* state);

uint32_t TlsVerifyDefaultCA(TlsRef chain, const char* cn, size_t cnLength, TlsX509VerifyCertificateCallback callback, void* userData,
                            TlsErrorState* state);
uint32_t TlsVerifyExplicitCA(TlsRef chain, TlsRef trustedCA, const char* cn, size_t cnLength, TlsX509VerifyCertificateCallback callback,
                             void* userData, TlsErrorState* state);

TlsContext* TlsContextCreateServer(TlsProtocolRange range, TlsCallbacks callbacks, TlsRef certificateChain, TlsRef key, TlsErrorState* state);
TlsContext* TlsContextCreateClient(TlsProtocolRange range, TlsCallbacks callbacks, const char* cn, size_t cnLength, TlsErrorState* state);
void TlsContextRequireClientAuthentication(TlsContext* context, TlsRef clientCAList, TlsErrorState* state);
void TlsContextSetCertificateCallback(TlsContext* context, TlsCertificateCallback callback, void* userData, TlsErrorState* state);
void TlsContextSetTraceCallback(TlsContext* context, TlsTraceCallback callback, void* userData, TlsErrorState* state);
void TlsContextSetX509VerifyCallback(TlsContext* context, TlsX509VerifyChainCallback callback, void* userData, TlsErrorState* state);
void TlsContextSetSupportedCipherSuites(TlsContext* context, const uint32_t* suites, size_t count, TlsErrorState* state);
uint32_t TlsContextGetCipherSuite(TlsContext* context, TlsErrorState* state);
uint32_t TlsContextGetProtocol(TlsContext* context, TlsErrorState* state);
uint32_t TlsContextProcessHandshake(TlsContext* context, TlsErrorState* state);
size_t TlsContextRead(TlsContext* context, uint8_t* buffer, size_t length, TlsErrorState* state);
size_t TlsContextWrite(TlsContext* context, const uint8_t* data, size_t length, TlsErrorState* state);
void TlsContextNotifyClose(TlsContext* context, TlsErrorState* state);
void TlsContextFree(TlsContext* context);

void TlsRandomGenerateBytes(uint8_t* buffer, size_t length, TlsErrorState* state);

// The types of the table's entries.
typedef decltype(&TlsErrorStateCreate) TlsErrorStateCreateFunction;
typedef decltype(&TlsErrorStateRaiseError) TlsErrorStateRaiseErrorFunction;
typedef decltype(&TlsKeyGetRef) TlsKeyGetRefFunction;
typedef decltype(&TlsKeyParseDer) TlsKeyParseDerFunction;
typedef decltype(&TlsKeyParsePem) TlsKeyParsePemFunction;
typedef decltype(&TlsKeyFree) TlsKeyFreeFunction;
typedef decltype(&TlsX509ExportDer) TlsX509ExportDerFunction;
typedef decltype(&TlsX509ListGetRef) TlsX509ListGetRefFunction;
typedef decltype(&TlsX509ListGetX509) TlsX509ListGetX509Function;
typedef decltype(&TlsX509ListCreate) TlsX509ListCreateFunction;
typedef decltype(&TlsX509ListAppend) TlsX509ListAppendFunction;
typedef decltype(&TlsX509ListAppendDer) TlsX509ListAppendDerFunction;
typedef decltype(&TlsX509ListAppendPem) TlsX509ListAppendPemFunction;
typedef decltype(&TlsX509ListFree) TlsX509ListFreeFunction;
typedef decltype(&TlsVerifyDefaultCA) TlsVerifyDefaultCAFunction;
typedef decltype(&TlsVerifyExplicitCA) TlsVerifyExplicitCAFunction;
typedef decltype(&TlsContextCreateServer) TlsContextCreateServerFunction;
typedef decltype(&TlsContextCreateClient) TlsContextCreateClientFunction;
typedef decltype(&TlsContextRequireClientAuthentication) TlsContextRequireClientAuthenticationFunction;
typedef decltype(&TlsContextSetCertificateCallback) TlsContextSetCertificateCallbackFunction;
typedef decltype(&TlsContextSetTraceCallback) TlsContextSetTraceCallbackFunction;
typedef decltype(&TlsContextSetX509VerifyCallback) TlsContextSetX509VerifyCallbackFunction;
typedef decltype(&TlsContextSetSupportedCipherSuites) TlsContextSetSupportedCipherSuitesFunction;
typedef decltype(&TlsContextGetCipherSuite) TlsContextGetCipherSuiteFunction;
typedef decltype(&TlsContextGetProtocol) TlsContextGetProtocolFunction;
typedef decltype(&TlsContextProcessHandshake) TlsContextProcessHandshakeFunction;
typedef decltype(&TlsContextRead) TlsContextReadFunction;
typedef decltype(&TlsContextWrite) TlsContextWriteFunction;
typedef decltype(&TlsContextNotifyClose) TlsContextNotifyCloseFunction;
typedef decltype(&TlsContextFree) TlsContextFreeFunction;
typedef decltype(&TlsRandomGenerateBytes) TlsRandomGenerateBytesFunction;

struct TlsInterface
{
    uint64_t invalidRef;
    TlsProtocolRange defaultRange;
    TlsErrorStateCreateFunction TlsErrorStateCreate;
    TlsErrorStateRaiseErrorFunction TlsErrorStateRaiseError;
    TlsKeyGetRefFunction TlsKeyGetRef;
    TlsKeyParseDerFunction TlsKeyParseDer;
    TlsKeyParsePemFunction TlsKeyParsePem;
    TlsKeyFreeFunction TlsKeyFree;
    TlsX509ExportDerFunction TlsX509ExportDer;
    TlsX509ListGetRefFunction TlsX509ListGetRef;
    TlsX509ListGetX509Function TlsX509ListGetX509;
    TlsX509ListCreateFunction TlsX509ListCreate;
    TlsX509ListAppendFunction TlsX509ListAppend;
    TlsX509ListAppendDerFunction TlsX509ListAppendDer;
    TlsX509ListAppendPemFunction TlsX509ListAppendPem;
    TlsX509ListFreeFunction TlsX509ListFree;
    TlsVerifyDefaultCAFunction TlsVerifyDefaultCA;
    TlsVerifyExplicitCAFunction TlsVerifyExplicitCA;
    TlsContextCreateServerFunction TlsContextCreateServer;
    TlsContextCreateClientFunction TlsContextCreateClient;
    TlsContextRequireClientAuthenticationFunction TlsContextRequireClientAuthentication;
    TlsContextSetCertificateCallbackFunction TlsContextSetCertificateCallback;
    TlsContextSetTraceCallbackFunction TlsContextSetTraceCallback;
    TlsContextSetX509VerifyCallbackFunction TlsContextSetX509VerifyCallback;
    TlsContextSetSupportedCipherSuitesFunction TlsContextSetSupportedCipherSuites;
    TlsContextGetCipherSuiteFunction TlsContextGetCipherSuite;
    TlsContextGetProtocolFunction TlsContextGetProtocol;
    TlsContextProcessHandshakeFunction TlsContextProcessHandshake;
    TlsContextReadFunction TlsContextRead;
    TlsContextWriteFunction TlsContextWrite;
    TlsContextNotifyCloseFunction TlsContextNotifyClose;
    TlsContextFreeFunction TlsContextFree;
    TlsRandomGenerateBytesFunction TlsRandomGenerateBytes;
};
static_assert(sizeof(TlsInterface) == 16 + 31 * sizeof(void*), "two constants, then 31 function pointers");

// The table: built on the first call, the same pointer on every call.
const TlsInterface* TlsGetInterface();

// The password tried for an encrypted key parsed without one: a setting, 36 characters in GUID
// form (8-4-4-4-12 hexadecimal digits), handed to the key parser with its terminating zero.
const char* TlsGetDefaultKeyPassword();
// False (and the setting unchanged) for a text that is not in that form.
bool TlsSetDefaultKeyPassword(const char* password);

// Tests: the function that serves random requests instead of the shared generator (null restores
// it). It answers 0 or an mbed TLS error, like the generator.
typedef int (*TlsRandomSourceFunction)(void* userData, unsigned char* output, size_t length);
void TlsSetRandomSourceForTesting(TlsRandomSourceFunction function, void* userData);
