// The error state, keys, certificate lists and PEM decoding of the TLS module.

#include "Modules/Tls/TlsInternal.h"

#include <mbedtls/asn1.h>
#include <mbedtls/base64.h>

#include <cstring>

TlsErrorState TlsErrorStateCreate()
{
    return TlsErrorState{kTlsErrorStateMagic, kTlsSuccess, 0};
}

void TlsErrorStateRaiseError(TlsErrorState* state, uint32_t code)
{
    TlsRaiseWithReserved(state, code, 0);
}

TlsRef TlsKeyGetRef(TlsKey* key, TlsErrorState* state)
{
    if (key == nullptr)
    {
        TlsErrorStateRaiseError(state, kTlsInvalidArgument);
        return kTlsInvalidRef;
    }
    if (!TlsStateUsable(state))
        return kTlsInvalidRef;
    return TlsRef(reinterpret_cast<uintptr_t>(key));
}

namespace
{
    // SEQUENCE { AlgorithmIdentifier, OCTET STRING } and nothing after: the encrypted form. The
    // plain key forms start with a version INTEGER instead.
    bool TlsIsEncryptedKeyInfo(const uint8_t* der, size_t length)
    {
        unsigned char* p = const_cast<unsigned char*>(der);
        const unsigned char* end = der + length;
        size_t len = 0;
        if (mbedtls_asn1_get_tag(&p, end, &len, MBEDTLS_ASN1_CONSTRUCTED | MBEDTLS_ASN1_SEQUENCE) != 0 || p + len != end)
            return false;
        mbedtls_asn1_buf alg, params;
        if (mbedtls_asn1_get_alg(&p, end, &alg, &params) != 0)
            return false;
        if (mbedtls_asn1_get_tag(&p, end, &len, MBEDTLS_ASN1_OCTET_STRING) != 0)
            return false;
        return p + len == end;
    }
}

TlsKey* TlsKeyParseDer(const uint8_t* der, size_t length, const char* password, size_t passwordLength, TlsErrorState* state)
{
    if (der == nullptr || length == 0)
    {
        TlsErrorStateRaiseError(state, kTlsInvalidArgument);
        return nullptr;
    }
    if (!TlsStateUsable(state))
        return nullptr;
    TlsKey* key = TlsAllocateObject<TlsKey>();
    if (key == nullptr)
    {
        TlsErrorStateRaiseError(state, kTlsInternalError);
        return nullptr;
    }
    mbedtls_pk_init(&key->pk);
    const unsigned char* pwd = reinterpret_cast<const unsigned char*>(password);
    size_t pwdLength = passwordLength;
    if (password == nullptr || passwordLength == 0)
    {
        // The setting's text and its terminating zero.
        pwd = reinterpret_cast<const unsigned char*>(TlsGetDefaultKeyPassword());
        pwdLength = 37;
    }
    const int r = mbedtls_pk_parse_key(&key->pk, der, length, pwd, pwdLength);
    if (r == 0)
        return key;
    // A wrong password passes the cipher's padding check about once in 256 tries and then yields
    // bytes that are no key: an encrypted container that fails to open is still a password fault.
    const bool encrypted = r == MBEDTLS_ERR_PK_PASSWORD_REQUIRED || r == MBEDTLS_ERR_PK_PASSWORD_MISMATCH ||
                           TlsIsEncryptedKeyInfo(der, length);
    if (encrypted)
        TlsErrorStateRaiseError(state, kTlsInvalidPassword);
    else
        TlsRaiseWithReserved(state, kTlsInvalidFormat, r);
    TlsKeyFree(key);
    return nullptr;
}

TlsKey* TlsKeyParsePem(const char* pem, size_t length, const char* password, size_t passwordLength, TlsErrorState* state)
{
    if (pem == nullptr || length == 0)
    {
        TlsErrorStateRaiseError(state, kTlsInvalidArgument);
        return nullptr;
    }
    if (!TlsStateUsable(state))
        return nullptr;
    TlsTemporaryBuffer der(length);
    if (!der.Valid())
    {
        TlsErrorStateRaiseError(state, kTlsInternalError);
        return nullptr;
    }
    const size_t n = TlsPemToDer(der.Data(), der.Size(), pem, length, nullptr, state);
    if (!TlsStateUsable(state))
        return nullptr;
    return TlsKeyParseDer(der.Data(), n, password, passwordLength, state);
}

void TlsKeyFree(TlsKey* key)
{
    if (key == nullptr)
        return;
    mbedtls_pk_free(&key->pk);
    TlsFreeObject(key);
}

namespace
{
    const char kTlsPemBegin[] = "-----BEGIN ";
    const char kTlsPemEnd[] = "-----END ";
    const size_t kTlsPemBeginLength = sizeof kTlsPemBegin - 1;
    const size_t kTlsPemEndLength = sizeof kTlsPemEnd - 1;

    const char* TlsFindText(const char* from, const char* end, const char* text, size_t textLength)
    {
        // A scan for the first character, not memmem: the search costs what it reads up to the
        // hit, also for range-checking tools that inspect memmem's whole range.
        while (from < end && size_t(end - from) >= textLength)
        {
            const char* hit = static_cast<const char*>(std::memchr(from, text[0], size_t(end - from) - textLength + 1));
            if (hit == nullptr)
                return nullptr;
            if (std::memcmp(hit, text, textLength) == 0)
                return hit;
            from = hit + 1;
        }
        return nullptr;
    }

    bool TlsIsPemSpace(char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }
}

size_t TlsPemToDer(uint8_t* out, size_t outLength, const char* pem, size_t pemLength, char* labelOut, TlsErrorState* state)
{
    if (!TlsStateUsable(state))
        return 0;
    const char* end = pem != nullptr ? pem + pemLength : nullptr;
    const char* begin = pem != nullptr ? TlsFindText(pem, end, kTlsPemBegin, kTlsPemBeginLength) : nullptr;
    const char* close = pem != nullptr ? TlsFindText(pem, end, kTlsPemEnd, kTlsPemEndLength) : nullptr;
    if (begin == nullptr || close == nullptr || close <= begin + kTlsPemBeginLength)
    {
        TlsErrorStateRaiseError(state, kTlsInvalidFormat);
        return 0;
    }
    const char* label = begin + kTlsPemBeginLength;
    const char* labelEnd = label;
    while (labelEnd < close && *labelEnd != '-')
        ++labelEnd;
    if (labelOut != nullptr)
    {
        const size_t n = size_t(labelEnd - label) < 32 ? size_t(labelEnd - label) : 32;
        std::memcpy(labelOut, label, n);
        labelOut[n] = '\0';
    }
    const char* text = labelEnd;
    while (text < close && (*text == '-' || TlsIsPemSpace(*text)))
        ++text;
    const char* textEnd = text;
    while (textEnd < close && *textEnd != '\0')
        ++textEnd;
    const size_t textLength = size_t(textEnd - text);
    if (textLength == 0)
    {
        TlsErrorStateRaiseError(state, kTlsInvalidFormat);
        return 0;
    }
    if (textLength < 4)
    {
        TlsErrorStateRaiseError(state, kTlsInvalidArgument);
        return 0;
    }
    size_t written = 0;
    const int r = mbedtls_base64_decode(out, out != nullptr ? outLength : 0, &written, reinterpret_cast<const unsigned char*>(text), textLength);
    if (r == 0)
        return written;
    if (r == MBEDTLS_ERR_BASE64_INVALID_CHARACTER)
        TlsRaiseWithReserved(state, kTlsInvalidFormat, r);
    else if (r == MBEDTLS_ERR_BASE64_BUFFER_TOO_SMALL)
    {
        if (out == nullptr)
            return written;
        TlsErrorStateRaiseError(state, kTlsBufferOverflow);
    }
    else
        TlsRaiseWithReserved(state, kTlsInternalError, r);
    return 0;
}

size_t TlsX509ExportDer(TlsRef certificate, uint8_t* buffer, size_t bufferLength, TlsErrorState* state)
{
    if (certificate == kTlsInvalidRef || certificate == 0)
    {
        TlsErrorStateRaiseError(state, kTlsInvalidArgument);
        return 0;
    }
    if (!TlsStateUsable(state))
        return 0;
    const mbedtls_x509_crt* crt = TlsCertificateFromRef(certificate);
    if (buffer == nullptr)
        return crt->raw.len;
    if (bufferLength < crt->raw.len)
    {
        TlsErrorStateRaiseError(state, kTlsBufferOverflow);
        return 0;
    }
    if (crt->raw.len != 0)
        std::memcpy(buffer, crt->raw.p, crt->raw.len);
    return crt->raw.len;
}

TlsRef TlsX509ListGetRef(TlsX509List* list, TlsErrorState* state)
{
    if (list == nullptr)
    {
        TlsErrorStateRaiseError(state, kTlsInvalidArgument);
        return kTlsInvalidRef;
    }
    if (!TlsStateUsable(state))
        return kTlsInvalidRef;
    return TlsRefFromCertificate(&list->crt);
}

TlsRef TlsX509ListGetX509(TlsRef list, size_t index, TlsErrorState* state)
{
    if (list == kTlsInvalidRef || list == 0)
    {
        TlsErrorStateRaiseError(state, kTlsInvalidArgument);
        return kTlsInvalidRef;
    }
    if (!TlsStateUsable(state))
        return kTlsInvalidRef;
    const mbedtls_x509_crt* crt = TlsCertificateFromRef(list);
    for (size_t i = 0; i < index && crt != nullptr; ++i)
        crt = crt->next;
    if (crt == nullptr || crt->version == 0)
        return kTlsInvalidRef;
    return TlsRefFromCertificate(crt);
}

TlsX509List* TlsX509ListCreate(TlsErrorState* state)
{
    if (!TlsStateUsable(state))
        return nullptr;
    TlsX509List* list = TlsAllocateObject<TlsX509List>();
    if (list == nullptr)
    {
        TlsErrorStateRaiseError(state, kTlsInternalError);
        return nullptr;
    }
    mbedtls_x509_crt_init(&list->crt);
    return list;
}

void TlsX509ListAppend(TlsX509List* list, TlsRef certificate, TlsErrorState* state)
{
    if (list == nullptr || certificate == kTlsInvalidRef || certificate == 0)
    {
        TlsErrorStateRaiseError(state, kTlsInvalidArgument);
        return;
    }
    if (!TlsStateUsable(state))
        return;
    const mbedtls_x509_crt* crt = TlsCertificateFromRef(certificate);
    const int r = mbedtls_x509_crt_parse_der(&list->crt, crt->raw.p, crt->raw.len);
    if (r != 0)
        TlsRaiseWithReserved(state, kTlsInvalidFormat, r);
}

void TlsX509ListAppendDer(TlsX509List* list, const uint8_t* der, size_t length, TlsErrorState* state)
{
    if (list == nullptr || der == nullptr || length == 0)
    {
        TlsErrorStateRaiseError(state, kTlsInvalidArgument);
        return;
    }
    if (!TlsStateUsable(state))
        return;
    const int r = mbedtls_x509_crt_parse_der(&list->crt, der, length);
    if (r != 0)
        TlsRaiseWithReserved(state, kTlsInvalidFormat, r);
}

size_t TlsX509ListAppendPem(TlsX509List* list, const char* pem, size_t length, TlsErrorState* state)
{
    if (list == nullptr || pem == nullptr || length == 0)
    {
        TlsErrorStateRaiseError(state, kTlsInvalidArgument);
        return 0;
    }
    if (!TlsStateUsable(state))
        return 0;
    TlsTemporaryBuffer der(length);
    if (!der.Valid())
    {
        TlsErrorStateRaiseError(state, kTlsInternalError);
        return 0;
    }
    size_t appended = 0;
    const char* end = pem + length;
    const char* at = TlsFindText(pem, end, kTlsPemBegin, kTlsPemBeginLength);
    while (at != nullptr)
    {
        // A block's text ends before the next block: Base64 holds no '-', so a far "-----END "
        // behind later blocks could only fail, and searching up to it for every block of a text
        // with many openings and one end would take time quadratic in the text.
        const char* next = TlsFindText(at + 1, end, kTlsPemBegin, kTlsPemBeginLength);
        const char* blockEnd = next != nullptr ? next : end;
        TlsErrorState local = TlsErrorStateCreate();
        const size_t n = TlsPemToDer(der.Data(), der.Size(), at, size_t(blockEnd - at), nullptr, &local);
        if (local.code == kTlsSuccess)
            TlsX509ListAppendDer(list, der.Data(), n, &local);
        if (local.code != kTlsSuccess)
            *state = local;
        else
            ++appended;
        at = next;
    }
    if (appended != 0)
        return appended;
    for (const char* c = pem; c < end; ++c)
    {
        if (!TlsIsPemSpace(*c))
        {
            TlsErrorStateRaiseError(state, kTlsInvalidFormat);
            break;
        }
    }
    return 0;
}

void TlsX509ListFree(TlsX509List* list)
{
    if (list == nullptr)
        return;
    mbedtls_x509_crt_free(&list->crt);
    TlsFreeObject(list);
}

TlsX509List* TlsX509ListParseDer(const uint8_t* der, size_t length, TlsErrorState* state)
{
    if (der == nullptr || length == 0)
    {
        TlsErrorStateRaiseError(state, kTlsInvalidArgument);
        return nullptr;
    }
    TlsX509List* list = TlsX509ListCreate(state);
    if (list == nullptr)
        return nullptr;
    const int r = mbedtls_x509_crt_parse_der(&list->crt, der, length);
    if (r != 0)
    {
        TlsRaiseWithReserved(state, kTlsInvalidFormat, r);
        TlsX509ListFree(list);
        return nullptr;
    }
    return list;
}
