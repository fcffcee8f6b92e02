#pragma once

// What the TLS module's files share: the objects behind the table's opaque types, raising with an
// mbed TLS error number, temporary buffers and the shared module record.

#include "Modules/Tls/TlsInterface.h"
#include "Runtime/Memory/MemoryManager.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/pk.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>

#include <new>

// The module's memory label.
inline constexpr MemLabelId kMemTlsModule = kMemSecure;

struct TlsKey
{
    mbedtls_pk_context pk;
};

// A certificate list is mbed TLS's chain; a certificate reference is one of its nodes.
struct TlsX509List
{
    mbedtls_x509_crt crt;
};

// One connection; the fields in the order of the design.
struct TlsContext
{
    mbedtls_ssl_context ssl;
    mbedtls_ssl_config config;
    TlsX509List ownChain;
    TlsKey ownKey;
    TlsX509List clientCAChain;
    TlsCallbacks callbacks;
    char* hostName;
    size_t hostNameLength;
    TlsCertificateCallback certificateCallback;
    void* certificateUserData;
    uint32_t verifyResult;
    TlsX509VerifyChainCallback x509VerifyCallback;
    void* x509VerifyUserData;
    TlsTraceCallback traceCallback;
    void* traceUserData;
    bool closed;
    TlsRef chainUnderVerification;
    int* cipherSuites;
    bool isServer;
};

inline bool TlsStateUsable(const TlsErrorState* state)
{
    return state != nullptr && state->magic == kTlsErrorStateMagic && state->code == kTlsSuccess;
}

// Raises `code` keeping mbed TLS's error number (or another detail) in `reserved`.
inline void TlsRaiseWithReserved(TlsErrorState* state, uint32_t code, int64_t reserved)
{
    if (state == nullptr || state->code != kTlsSuccess)
        return;
    state->code = code;
    state->reserved = uint64_t(reserved);
}

inline mbedtls_x509_crt* TlsCertificateFromRef(TlsRef ref)
{
    return reinterpret_cast<mbedtls_x509_crt*>(uintptr_t(ref));
}

inline TlsRef TlsRefFromCertificate(const mbedtls_x509_crt* crt)
{
    return TlsRef(reinterpret_cast<uintptr_t>(crt));
}

// Objects of the module, 16-byte aligned under its label; null when memory runs out.
template<class T>
T* TlsAllocateObject()
{
    void* p = MallocWithLabel(sizeof(T), 16, kMemTlsModule, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    return p != nullptr ? new (p) T() : nullptr;
}

template<class T>
void TlsFreeObject(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    FreeWithLabel(object, kMemTlsModule);
}

// A temporary buffer: on the stack below 2000 bytes, else from the temporary label.
class TlsTemporaryBuffer
{
public:
    explicit TlsTemporaryBuffer(size_t size) : m_Size(size)
    {
        if (size < sizeof m_Stack)
            m_Data = m_Stack;
        else
            m_Data = m_Heap = static_cast<uint8_t*>(MallocWithLabel(size, 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    }
    ~TlsTemporaryBuffer()
    {
        if (m_Heap != nullptr)
            FreeWithLabel(m_Heap, kMemTempAlloc);
    }
    TlsTemporaryBuffer(const TlsTemporaryBuffer&) = delete;
    TlsTemporaryBuffer& operator=(const TlsTemporaryBuffer&) = delete;

    uint8_t* Data() { return m_Data; }
    size_t Size() const { return m_Size; }
    bool Valid() const { return m_Data != nullptr; }

private:
    uint8_t m_Stack[2000];
    uint8_t* m_Heap = nullptr;
    uint8_t* m_Data = nullptr;
    size_t m_Size;
};

// PEM to DER: the first block's Base64 text decoded into `out` (null: the needed size).
size_t TlsPemToDer(uint8_t* out, size_t outLength, const char* pem, size_t pemLength, char* labelOut, TlsErrorState* state);

// mbed TLS's verification flags as a verification result.
uint32_t TlsTranslateVerifyFlags(uint32_t flags);

// The shared module record: an empty certificate list (every context's default CA chain), the
// entropy source and the random generator. Created on first use, destroyed at exit.
struct TlsModuleRecord
{
    mbedtls_x509_crt emptyChain;
    mbedtls_entropy_context entropy;
    mbedtls_ctr_drbg_context drbg;
    bool seeded;
};
TlsModuleRecord& TlsGetModuleRecord();
// The random function handed to mbed TLS for connections (the shared generator, or a test's).
int TlsModuleRandom(void* unused, unsigned char* output, size_t length);
