#pragma once

// The cloud tests' client side of the shared loopback HTTPS server: the engine's own connections,
// trusting the test PKI's root while an instance lives; the server presents the PKI's "localhost"
// leaf (names localhost and 127.0.0.1) with its intermediate.

#include "Classes/Zolva/WWWConnection.h"
#include "Platform/HTTP/Tests/LoopbackServer.h"
#include "Platform/Security/Security.h"
#include "Platform/Security/Tests/TestPki.h"
#include "PlatformDependent/iPhonePlayer/WebTransportGlue.h"
#include "Runtime/Utilities/SpookyHash.h"

#include <cstdio>
#include <string>
#include <vector>

namespace cloudtests
{
    struct LoopbackTrust
    {
        LoopbackTrust() : LoopbackTrust(testpki::Pki::Get().root.certificateDer) {}
        // Another process's root (each process makes its own test PKI).
        explicit LoopbackTrust(const std::vector<uint8_t>& rootDer)
        {
            ZolvaSetWebConnectionFunctions(GetShellWebConnectionFunctions());
            SetWebRequestTransportCallbacks(GetEngineWebTransportCallbacks());
            SecCertificateRef root = SecCertificateCreateWithData(rootDer.data(), rootDer.size());
            SecTrustSetDefaultAnchorCertificates(&root, root != nullptr ? 1 : 0);
            if (root != nullptr)
                CFRelease(root);
        }
        ~LoopbackTrust() { SecTrustSetDefaultAnchorCertificates(nullptr, 0); }
        LoopbackTrust(const LoopbackTrust&) = delete;
        LoopbackTrust& operator=(const LoopbackTrust&) = delete;

        static loopback::Server::Identity ServerIdentity()
        {
            const testpki::Pki& pki = testpki::Pki::Get();
            loopback::Server::Identity id;
            id.chainPem = testpki::Pki::Pems({&pki.leaf, &pki.intermediate});
            id.keyPem = pki.leaf.keyPem;
            return id;
        }
    };

    // The "data_block_id" a body must carry, computed here rather than by the dispatcher: the 128-bit
    // hash with both seeds 0, each half's bytes low first, in lower-case hex.
    inline std::string ExpectedBlockId(const std::string& body)
    {
        uint64_t h[2] = {0, 0};
        SpookyHashV2Hash128(body.data(), body.size(), &h[0], &h[1]);
        std::string text;
        char digits[3];
        for (int half = 0; half < 2; ++half)
            for (int b = 0; b < 8; ++b)
            {
                std::snprintf(digits, sizeof digits, "%02x", unsigned((h[half] >> (8 * b)) & 0xFF));
                text += digits;
            }
        return text;
    }
}
