// The TLS module's table, its settings, the shared record and random bytes, and its registration
// with the module manager (which hands the table to the scripting runtime).

#include "Modules/Tls/TlsInternal.h"
#include "Platform/Kavrin/Kavrin.h"
#include "Runtime/Modules/ModuleManager.h"

#include <cctype>
#include <cstring>
#include <mutex>

namespace
{
    // The default key password setting, in GUID form.
    char gTlsDefaultKeyPassword[37] = "8c2f1d4e-93a7-4b6e-b5d0-7e1a2c9f3b64";
    std::mutex gTlsDefaultKeyPasswordMutex;

    // Accepts exactly 36 characters in groups of 8, 4, 4, 4 and 12 hexadecimal digits, in either
    // case, with hyphens at indexes 8, 13, 18 and 23. Null and text of another length fail before
    // any character is looked at.
    bool TlsIsGuidText(const char* text)
    {
        if (text == nullptr || std::strlen(text) != 36)
            return false;
        for (int i = 0; i < 36; ++i)
        {
            const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
            // The cast matters because std::isxdigit is undefined for negative values, which a
            // plain char above 127 can have.
            if (hyphen ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
                return false;
        }
        return true;
    }
}

const char* TlsGetDefaultKeyPassword()
{
    return gTlsDefaultKeyPassword;
}

// Returns false and keeps the old setting when the text is not in GUID form.
bool TlsSetDefaultKeyPassword(const char* password)
{
    if (!TlsIsGuidText(password))
        return false;
    std::lock_guard<std::mutex> lock(gTlsDefaultKeyPasswordMutex);
    // The check above fixed the length at 36, so 37 bytes take in the terminator and fill the
    // array exactly.
    std::memcpy(gTlsDefaultKeyPassword, password, 37);
    return true;
}

namespace
{
    // Ties the record's mbed TLS set-up and release to the lifetime of the static object in
    // TlsGetModuleRecord.
    struct TlsModuleRecordOwner
    {
        TlsModuleRecordOwner()
        {
            mbedtls_x509_crt_init(&record.emptyChain);
            mbedtls_entropy_init(&record.entropy);
            mbedtls_ctr_drbg_init(&record.drbg);
            // A failed seeding is only noted here; TlsModuleRandom reads the flag and refuses to
            // give bytes.
            record.seeded = mbedtls_ctr_drbg_seed(&record.drbg, mbedtls_entropy_func, &record.entropy, nullptr, 0) == 0;
        }
        ~TlsModuleRecordOwner()
        {
            // The generator goes first because it was seeded with a pointer to the entropy
            // context.
            mbedtls_ctr_drbg_free(&record.drbg);
            mbedtls_entropy_free(&record.entropy);
            mbedtls_x509_crt_free(&record.emptyChain);
        }
        TlsModuleRecord record;
    };

    std::atomic<TlsRandomSourceFunction> gTlsRandomSource{nullptr};
    std::atomic<void*> gTlsRandomSourceData{nullptr};
}

TlsModuleRecord& TlsGetModuleRecord()
{
    // Created once, on first use (the language makes the creation thread-safe), destroyed at exit.
    static TlsModuleRecordOwner owner;
    return owner.record;
}

void TlsSetRandomSourceForTesting(TlsRandomSourceFunction function, void* userData)
{
    // The data is stored before the function, so a thread that loads the new function also finds
    // its data in place.
    gTlsRandomSourceData.store(userData);
    gTlsRandomSource.store(function);
}

// Returns 0 or an mbed TLS error number, as mbed TLS expects of a random function. A test source,
// once set, replaces the shared generator entirely, and the record is then not created from here.
int TlsModuleRandom(void*, unsigned char* output, size_t length)
{
    if (TlsRandomSourceFunction source = gTlsRandomSource.load())
        return source(gTlsRandomSourceData.load(), output, length);
    TlsModuleRecord& record = TlsGetModuleRecord();
    if (!record.seeded)
        return MBEDTLS_ERR_CTR_DRBG_ENTROPY_SOURCE_FAILED;
    return mbedtls_ctr_drbg_random(&record.drbg, output, length);
}

// Fills the buffer piece by piece and stops at the first failure, leaving the pieces already
// written in place. A null buffer raises an error even when the length is 0.
void TlsRandomGenerateBytes(uint8_t* buffer, size_t length, TlsErrorState* state)
{
    if (buffer == nullptr)
    {
        TlsErrorStateRaiseError(state, kTlsInvalidArgument);
        return;
    }
    if (!TlsStateUsable(state) || length == 0)
        return;
    for (size_t done = 0; done < length;)
    {
        // By default mbed TLS refuses requests above 1024 bytes, so 2500 bytes are fetched as
        // 1024, 1024 and 452.
        const size_t n = length - done < 1024 ? length - done : 1024;
        const int r = TlsModuleRandom(nullptr, buffer + done, n);
        if (r != 0)
        {
            if (r == MBEDTLS_ERR_CTR_DRBG_ENTROPY_SOURCE_FAILED || r == MBEDTLS_ERR_CTR_DRBG_REQUEST_TOO_BIG)
                TlsRaiseWithReserved(state, kTlsEntropyFailed, r);
            else
                TlsRaiseWithReserved(state, kTlsInternalError, r);
            return;
        }
        done += n;
    }
}

const TlsInterface* TlsGetInterface()
{
    // The values are matched to the members of TlsInterface by position alone, so both orders must
    // change together; two swapped functions with the same signature would still compile.
    static const TlsInterface table = {
        kTlsInvalidRef,
        TlsProtocolRange{kTlsProtocolTls10, kTlsProtocolTls12},
        &TlsErrorStateCreate,
        &TlsErrorStateRaiseError,
        &TlsKeyGetRef,
        &TlsKeyParseDer,
        &TlsKeyParsePem,
        &TlsKeyFree,
        &TlsX509ExportDer,
        &TlsX509ListGetRef,
        &TlsX509ListGetX509,
        &TlsX509ListCreate,
        &TlsX509ListAppend,
        &TlsX509ListAppendDer,
        &TlsX509ListAppendPem,
        &TlsX509ListFree,
        &TlsVerifyDefaultCA,
        &TlsVerifyExplicitCA,
        &TlsContextCreateServer,
        &TlsContextCreateClient,
        &TlsContextRequireClientAuthentication,
        &TlsContextSetCertificateCallback,
        &TlsContextSetTraceCallback,
        &TlsContextSetX509VerifyCallback,
        &TlsContextSetSupportedCipherSuites,
        &TlsContextGetCipherSuite,
        &TlsContextGetProtocol,
        &TlsContextProcessHandshake,
        &TlsContextRead,
        &TlsContextWrite,
        &TlsContextNotifyClose,
        &TlsContextFree,
        &TlsRandomGenerateBytes,
    };
    return &table;
}

// mbed TLS's own locking (Debian builds it with pthread threading and without replaceable
// threading hooks) guards its shared state, so the module installs no locks of its own there.

void RegisterModule_TLS(ModuleManager& manager);

namespace
{
    // The module registers no engine classes.
    const ModuleTable kTlsModuleTable = {"TLS", nullptr, 0};

    void TlsModuleInitialize(void*)
    {
        kavrin_install_tls_interface(TlsGetInterface());
    }
    void TlsModuleNothing(void*) {}

    // Constructing the global below hands over RegisterModule_TLS during static initialisation, so
    // no other code here has to call it.
    struct TlsModuleRegistration
    {
        TlsModuleRegistration() { AddStaticModuleRegistration(&RegisterModule_TLS); }
    } gTlsModuleRegistration;
}

void RegisterModule_TLS(ModuleManager& manager)
{
    manager.RegisterModule(&kTlsModuleTable, &TlsModuleInitialize, &TlsModuleNothing, &TlsModuleNothing);
}
