#pragma once

// Shared by the TLS module's tests: certificate lists and keys from the test PKI, anchors for the
// platform trust store, an encrypted-key writer and a pair of in-memory pipes.

#include "Modules/Tls/TlsInterface.h"
#include "Platform/Security/Security.h"
#include "Platform/Security/Tests/TestPki.h"

#include <mbedtls/cipher.h>
#include <mbedtls/md.h>
#include <mbedtls/pkcs5.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace tlstest
{
    using testpki::Identity;
    using testpki::Pki;

    inline const Pki& P() { return Pki::Get(); }

    // A list of the PEM text's certificates; null when none parsed.
    inline TlsX509List* ListFromPem(const std::string& pem)
    {
        TlsErrorState s = TlsErrorStateCreate();
        TlsX509List* list = TlsX509ListCreate(&s);
        TlsX509ListAppendPem(list, pem.c_str(), pem.size(), &s);
        if (s.code != 0)
        {
            TlsX509ListFree(list);
            return nullptr;
        }
        return list;
    }

    inline TlsX509List* NewList()
    {
        TlsErrorState s = TlsErrorStateCreate();
        return TlsX509ListCreate(&s);
    }

    inline TlsRef Ref(TlsX509List* list)
    {
        TlsErrorState s = TlsErrorStateCreate();
        return TlsX509ListGetRef(list, &s);
    }
    inline TlsRef Ref(TlsKey* key)
    {
        TlsErrorState s = TlsErrorStateCreate();
        return TlsKeyGetRef(key, &s);
    }

    inline TlsKey* KeyOf(const Identity& id)
    {
        TlsErrorState s = TlsErrorStateCreate();
        return TlsKeyParsePem(id.keyPem.c_str(), id.keyPem.size(), nullptr, 0, &s);
    }

    // Owning holders, so a failed assertion frees what a test made.
    struct List
    {
        explicit List(TlsX509List* l = nullptr) : list(l) {}
        explicit List(const std::string& pem) : list(ListFromPem(pem)) {}
        ~List() { TlsX509ListFree(list); }
        List(const List&) = delete;
        List& operator=(const List&) = delete;
        TlsRef ref() const { return Ref(list); }
        TlsX509List* list;
    };
    struct Key
    {
        explicit Key(TlsKey* k) : key(k) {}
        ~Key() { TlsKeyFree(key); }
        Key(const Key&) = delete;
        Key& operator=(const Key&) = delete;
        TlsRef ref() const { return Ref(key); }
        TlsKey* key;
    };

    // The platform trust store's anchors become these certificates for the holder's lifetime.
    class Anchors
    {
    public:
        explicit Anchors(std::initializer_list<const Identity*> ids)
        {
            std::vector<SecCertificateRef> certs;
            for (const Identity* id : ids)
                certs.push_back(SecCertificateCreateWithData(id->certificateDer.data(), id->certificateDer.size()));
            SecTrustSetDefaultAnchorCertificates(certs.data(), certs.size());
            for (SecCertificateRef c : certs)
                CFRelease(c);
        }
        ~Anchors() { SecTrustSetDefaultAnchorCertificates(nullptr, 0); }
        Anchors(const Anchors&) = delete;
        Anchors& operator=(const Anchors&) = delete;
    };

    // DER helpers for the encrypted-key writer.
    inline std::vector<uint8_t> Der(uint8_t tag, const std::vector<uint8_t>& content)
    {
        std::vector<uint8_t> out{tag};
        const size_t n = content.size();
        if (n < 0x80)
            out.push_back(uint8_t(n));
        else if (n < 0x100)
            out.insert(out.end(), {0x81, uint8_t(n)});
        else
            out.insert(out.end(), {0x82, uint8_t(n >> 8), uint8_t(n)});
        out.insert(out.end(), content.begin(), content.end());
        return out;
    }
    inline std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts)
    {
        std::vector<uint8_t> out;
        for (const auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    }

    // An EC private key (SEC1 DER) as PKCS#8 encrypted with PBES2: PBKDF2 with HMAC-SHA1 and
    // DES-EDE3-CBC, salt and IV fixed so the result is the same every run.
    inline std::vector<uint8_t> EncryptedEcKey(const std::vector<uint8_t>& sec1, const uint8_t* password, size_t passwordLength,
                                               unsigned iterations = 2048)
    {
        const std::vector<uint8_t> oidEcPublicKey{0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01};
        const std::vector<uint8_t> oidPrime256v1{0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
        const std::vector<uint8_t> oidPbes2{0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x05, 0x0D};
        const std::vector<uint8_t> oidPbkdf2{0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x05, 0x0C};
        const std::vector<uint8_t> oidHmacSha1{0x06, 0x08, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02, 0x07};
        const std::vector<uint8_t> oidDesEde3Cbc{0x06, 0x08, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x03, 0x07};
        const std::vector<uint8_t> salt{1, 2, 3, 4, 5, 6, 7, 8};
        const std::vector<uint8_t> iv{9, 10, 11, 12, 13, 14, 15, 16};
        const std::vector<uint8_t> plain = Der(0x30, Cat({Der(0x02, {0}), Der(0x30, Cat({oidEcPublicKey, oidPrime256v1})), Der(0x04, sec1)}));

        uint8_t key[24];
        mbedtls_md_context_t md;
        mbedtls_md_init(&md);
        mbedtls_md_setup(&md, mbedtls_md_info_from_type(MBEDTLS_MD_SHA1), 1);
        mbedtls_pkcs5_pbkdf2_hmac(&md, password, passwordLength, salt.data(), salt.size(), iterations, sizeof key, key);
        mbedtls_md_free(&md);
        std::vector<uint8_t> encrypted(plain.size() + 16);
        size_t written = 0;
        mbedtls_cipher_context_t cipher;
        mbedtls_cipher_init(&cipher);
        mbedtls_cipher_setup(&cipher, mbedtls_cipher_info_from_type(MBEDTLS_CIPHER_DES_EDE3_CBC));
        mbedtls_cipher_setkey(&cipher, key, 192, MBEDTLS_ENCRYPT);
        mbedtls_cipher_crypt(&cipher, iv.data(), iv.size(), plain.data(), plain.size(), encrypted.data(), &written);
        mbedtls_cipher_free(&cipher);
        encrypted.resize(written);

        const std::vector<uint8_t> pbkdf2Params = Der(0x30, Cat({Der(0x04, salt), Der(0x02, {uint8_t(iterations >> 8), uint8_t(iterations)}),
                                                                 Der(0x30, Cat({oidHmacSha1, {0x05, 0x00}}))}));
        const std::vector<uint8_t> pbes2Params =
            Der(0x30, Cat({Der(0x30, Cat({oidPbkdf2, pbkdf2Params})), Der(0x30, Cat({oidDesEde3Cbc, Der(0x04, iv)}))}));
        return Der(0x30, Cat({Der(0x30, Cat({oidPbes2, pbes2Params})), Der(0x04, encrypted)}));
    }

    // Two one-way byte queues between a client and a server; reads of an empty queue would block.
    struct Pipes
    {
        std::deque<uint8_t> toServer, toClient;
        size_t clientCalls = 0, serverCalls = 0;
        bool clientReadBlocksOnce = false;   // the client's next read would block although data waits

        struct End
        {
            Pipes* pipes;
            bool client;
        };
        End clientEnd{this, true}, serverEnd{this, false};

        static size_t Read(void* userData, uint8_t* buffer, size_t length, TlsErrorState* state)
        {
            End* end = static_cast<End*>(userData);
            Pipes& p = *end->pipes;
            (end->client ? p.clientCalls : p.serverCalls)++;
            std::deque<uint8_t>& q = end->client ? p.toClient : p.toServer;
            if (end->client && p.clientReadBlocksOnce)
            {
                p.clientReadBlocksOnce = false;
                TlsErrorStateRaiseError(state, kTlsWouldBlock);
                return 0;
            }
            if (q.empty())
            {
                TlsErrorStateRaiseError(state, kTlsWouldBlock);
                return 0;
            }
            const size_t n = length < q.size() ? length : q.size();
            std::copy(q.begin(), q.begin() + std::ptrdiff_t(n), buffer);
            q.erase(q.begin(), q.begin() + std::ptrdiff_t(n));
            return n;
        }
        static size_t Write(void* userData, const uint8_t* data, size_t length, TlsErrorState*)
        {
            End* end = static_cast<End*>(userData);
            Pipes& p = *end->pipes;
            (end->client ? p.clientCalls : p.serverCalls)++;
            std::deque<uint8_t>& q = end->client ? p.toServer : p.toClient;
            q.insert(q.end(), data, data + length);
            return length;
        }
        TlsCallbacks Client() { return TlsCallbacks{&Read, &Write, &clientEnd}; }
        TlsCallbacks Server() { return TlsCallbacks{&Read, &Write, &serverEnd}; }
    };

    // Steps both handshakes in turn until both are done or one fails; the two results.
    struct HandshakeOutcome
    {
        uint32_t client = kTlsVerifyFatal, server = kTlsVerifyFatal;
        TlsErrorState clientState{}, serverState{};
        bool done = false;
    };
    inline HandshakeOutcome RunHandshake(TlsContext* client, TlsContext* server, int rounds = 200)
    {
        HandshakeOutcome o;
        bool clientDone = false, serverDone = false;
        for (int i = 0; i < rounds && !(clientDone && serverDone); ++i)
        {
            if (!clientDone)
            {
                o.clientState = TlsErrorStateCreate();
                o.client = TlsContextProcessHandshake(client, &o.clientState);
                if (o.client != kTlsVerifyFatal)
                    clientDone = true;
                else if (o.clientState.code != kTlsWouldBlock)
                    return o;
            }
            if (!serverDone)
            {
                o.serverState = TlsErrorStateCreate();
                o.server = TlsContextProcessHandshake(server, &o.serverState);
                if (o.server != kTlsVerifyFatal)
                    serverDone = true;
                else if (o.serverState.code != kTlsWouldBlock)
                    return o;
            }
        }
        o.done = clientDone && serverDone;
        return o;
    }
}
