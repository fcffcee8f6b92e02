/*
 * Tests the TLS contexts built on mbed TLS: creation, handshake, certificate checks, data
 * transfer, closing, tracing and damaged transports. A client and a server context live in one
 * process and exchange bytes through in-memory pipes, so no sockets are involved. RunHandshake
 * drives both sides, and the tests then look at the error states, the verification results and the
 * counters or records kept by the pipes and callbacks. Callbacks get their test's data through a
 * user pointer, so that data has to outlive the handshake. After a call that is expected to raise,
 * a fresh error state is made before the next check, so that an old code cannot be mistaken for a
 * new one.
 */
#include "Modules/Tls/Tests/TlsTestSupport.h"
#include "Modules/Tls/TlsInternal.h"
#include "Runtime/Testing/LogCapture.h"

#include <mbedtls/debug.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace tlstest;

namespace
{
    const uint32_t kSuiteAes128Gcm = 0xC02B;   // ECDHE-ECDSA-AES128-GCM-SHA256
    const uint32_t kSuiteAes256Gcm = 0xC02C;   // ECDHE-ECDSA-AES256-GCM-SHA384

    // Releases a context through TlsContextFree when its pointer leaves scope, which also covers a
    // test that returns early from a failed ASSERT.
    struct ContextDeleter
    {
        void operator()(TlsContext* c) const { TlsContextFree(c); }
    };
    using Context = std::unique_ptr<TlsContext, ContextDeleter>;

    // A server presenting the localhost leaf and the intermediate, a client expecting "localhost",
    // over one pair of pipes; the platform's anchors are the test root.
    struct Connection
    {
        explicit Connection(TlsProtocolRange range = {0, 2}, const char* host = "localhost")
            : chain(P().leaf.certificatePem + P().intermediate.certificatePem), key(KeyOf(P().leaf)), anchors({&P().root})
        {
            // One state serves both creations, so an error from either of them ends up in
            // `created`.
            TlsErrorState s = TlsErrorStateCreate();
            server.reset(TlsContextCreateServer(range, pipes.Server(), chain.ref(), key.ref(), &s));
            client.reset(TlsContextCreateClient(range, pipes.Client(), host, std::strlen(host), &s));
            created = s;
        }
        // The order of these members matters. The contexts are created from the pipes, the chain
        // and the key, so those are declared first: they are built before the contexts and
        // destroyed after them.
        Pipes pipes;
        List chain;
        Key key;
        Anchors anchors;
        Context server, client;
        TlsErrorState created;
    };

    // Moves `data` from one established context to the other; what arrived.
    std::vector<uint8_t> Transfer(TlsContext* from, TlsContext* to, const std::vector<uint8_t>& data)
    {
        // Alternates between writing a piece and draining the other side, so the pipe does not
        // have to hold the whole message. The round limit ends a stalled connection with a short
        // result, which then fails the caller's comparison instead of hanging the test.
        std::vector<uint8_t> received;
        // Larger than the 16384 bytes of plaintext a TLS record can carry, so one read has room
        // for a full record.
        std::vector<uint8_t> buffer(20000);
        size_t sent = 0;
        for (int guard = 0; guard < 100000 && received.size() < data.size(); ++guard)
        {
            if (sent < data.size())
            {
                TlsErrorState s = TlsErrorStateCreate();
                // A write may accept less than it was offered; the count it returns moves the
                // start of the next one.
                sent += TlsContextWrite(from, data.data() + sent, data.size() - sent, &s);
                if (s.code != 0)
                    break;
            }
            // Reads until nothing more comes. An error here, such as would-block on an empty pipe,
            // ends only the draining; the outer loop then goes on writing.
            while (true)
            {
                TlsErrorState s = TlsErrorStateCreate();
                const size_t n = TlsContextRead(to, buffer.data(), buffer.size(), &s);
                received.insert(received.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t(n));
                if (s.code != 0 || n == 0)
                    break;
            }
        }
        return received;
    }

    // Makes repeatable test data with a linear congruential generator, whose unsigned arithmetic
    // wraps at 32 bits. The top byte is taken because the low bits of such a generator repeat
    // after short periods. Seed 1 steps to 1015568748, so its first byte is 60; seed 2 also starts
    // with 60 but differs from the second byte on.
    std::vector<uint8_t> Pattern(size_t n, uint32_t seed)
    {
        std::vector<uint8_t> v(n);
        for (size_t i = 0; i < n; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            v[i] = uint8_t(seed >> 24);
        }
        return v;
    }
}

// Creates one context per row and checks the pointer, the code and the reserved value separately,
// because an error does not always mean a null context. With a protocol number of 3 the client is
// still returned along with the error, while the server is not.
TEST(TlsContext, CreationChecksItsArguments)
{
    const Pki& pki = P();
    List chain(pki.leaf.certificatePem);
    Key key(KeyOf(pki.leaf));
    Pipes pipes;
    const TlsCallbacks ok = pipes.Client();
    // The fields are read function, write function and user data; these two variants each leave
    // out one function.
    const TlsCallbacks noRead{nullptr, &Pipes::Write, &pipes.clientEnd};
    const TlsCallbacks noWrite{&Pipes::Read, nullptr, &pipes.clientEnd};
    // Client rows use `cn` and leave the references at 0; server rows use the references and leave
    // `cn` null.
    struct Case
    {
        const char* name;
        bool server;
        TlsProtocolRange range;
        TlsCallbacks callbacks;
        const char* cn;
        TlsRef chain, key;
        bool context;
        uint32_t code;
        uint64_t reserved;
    } cases[] = {
        {"client {0, 2}", false, {0, 2}, ok, "localhost", 0, 0, true, 0, 0},
        {"server {0, 2}", true, {0, 2}, ok, nullptr, chain.ref(), key.ref(), true, 0, 0},
        {"client {2, 0}", false, {2, 0}, ok, "localhost", 0, 0, false, kTlsInvalidArgument, 0},
        {"server {2, 0}", true, {2, 0}, ok, nullptr, chain.ref(), key.ref(), false, kTlsInvalidArgument, 0},
        {"client {0, 3}", false, {0, 3}, ok, "localhost", 0, 0, true, kTlsInvalidArgument, 3},
        {"server {0, 3}", true, {0, 3}, ok, nullptr, chain.ref(), key.ref(), false, kTlsInvalidArgument, 3},
        {"client {3, 3}", false, {3, 3}, ok, "localhost", 0, 0, true, kTlsInvalidArgument, 3},
        {"client without read", false, {0, 2}, noRead, "localhost", 0, 0, false, kTlsInvalidArgument, 0},
        {"client without write", false, {0, 2}, noWrite, "localhost", 0, 0, false, kTlsInvalidArgument, 0},
        {"client without name", false, {0, 2}, ok, nullptr, 0, 0, false, kTlsInvalidArgument, 0},
        {"server without chain", true, {0, 2}, ok, nullptr, kTlsInvalidRef, key.ref(), false, kTlsInvalidArgument, 0},
        {"server without key", true, {0, 2}, ok, nullptr, chain.ref(), kTlsInvalidRef, false, kTlsInvalidArgument, 0},
    };
    for (const Case& c : cases)
    {
        TlsErrorState s = TlsErrorStateCreate();
        // The row without a name passes length 0, because strlen on a null pointer is undefined.
        Context context(c.server ? TlsContextCreateServer(c.range, c.callbacks, c.chain, c.key, &s)
                                 : TlsContextCreateClient(c.range, c.callbacks, c.cn, c.cn != nullptr ? std::strlen(c.cn) : 0, &s));
        EXPECT_EQ(c.context, context != nullptr) << c.name;
        EXPECT_EQ(c.code, s.code) << c.name;
        EXPECT_EQ(c.reserved, s.reserved) << c.name;
        if (context)
        {
            // Also reached by the client rows {0, 3} and {3, 3}, which return a context together
            // with an error: even those must start with verification not done.
            EXPECT_EQ(uint32_t(kTlsVerifyNotDone), context->verifyResult) << c.name;
            EXPECT_EQ(c.server, context->isServer) << c.name;
        }
    }
}

// Runs five operations on a client that has not begun its handshake and then on a null context.
// The first must raise invalid state and the second invalid argument, so the null check has to
// come before the state check.
TEST(TlsContext, ConnectionOperationsNeedACompletedHandshake)
{
    Connection c;
    ASSERT_TRUE(c.client && c.server);
    uint8_t buffer[16];
    // The lambdas check the return value themselves, since it differs between operations; the loop
    // checks only the raised code.
    struct Op
    {
        const char* name;
        std::function<void(TlsContext*, TlsErrorState*)> run;
    } ops[] = {
        {"read", [&](TlsContext* x, TlsErrorState* s) { EXPECT_EQ(0u, TlsContextRead(x, buffer, sizeof buffer, s)); }},
        {"write", [&](TlsContext* x, TlsErrorState* s) { EXPECT_EQ(0u, TlsContextWrite(x, buffer, sizeof buffer, s)); }},
        {"close", [&](TlsContext* x, TlsErrorState* s) { TlsContextNotifyClose(x, s); }},
        {"suite", [&](TlsContext* x, TlsErrorState* s) { EXPECT_EQ(kTlsInvalidCipherSuite, TlsContextGetCipherSuite(x, s)); }},
        {"protocol", [&](TlsContext* x, TlsErrorState* s) { EXPECT_EQ(uint32_t(kTlsProtocolInvalid), TlsContextGetProtocol(x, s)); }},
    };
    for (const Op& op : ops)
    {
        TlsErrorState s = TlsErrorStateCreate();
        op.run(c.client.get(), &s);
        EXPECT_EQ(uint32_t(kTlsInvalidState), s.code) << op.name;
        s = TlsErrorStateCreate();
        op.run(nullptr, &s);
        EXPECT_EQ(uint32_t(kTlsInvalidArgument), s.code) << op.name << " without a context";
    }
    // Neither creating the client nor the refused operations may touch its transport.
    EXPECT_EQ(0u, c.pipes.clientCalls) << "no transport calls";
    TlsErrorState s = TlsErrorStateCreate();
    EXPECT_EQ(kTlsVerifyFatal, TlsContextProcessHandshake(nullptr, &s));
    EXPECT_EQ(uint32_t(kTlsInvalidArgument), s.code);
}

// Steps the client alone first, to see it stop and resume, then completes the handshake with both
// sides and asks again for the result.
TEST(TlsContext, HandshakeResultsWouldBlockAndTheStoredResult)
{
    Connection c;
    ASSERT_TRUE(c.client && c.server);
    // The client's first step sends its hello and then has to wait for the server.
    TlsErrorState s = TlsErrorStateCreate();
    // Having to wait is reported with the same return value as a failure. Only the code tells them
    // apart, so a caller must look for would-block before giving up.
    EXPECT_EQ(kTlsVerifyFatal, TlsContextProcessHandshake(c.client.get(), &s));
    EXPECT_EQ(uint32_t(kTlsWouldBlock), s.code);
    // The negative mbed TLS code is widened with its sign, so -0x6900 is stored as
    // 0xFFFFFFFFFFFF9700.
    EXPECT_EQ(uint64_t(int64_t(-0x6900)), s.reserved) << "mbed TLS's want-read";
    const size_t hello = c.pipes.toServer.size();
    EXPECT_GT(hello, 0u);
    s = TlsErrorStateCreate();
    EXPECT_EQ(kTlsVerifyFatal, TlsContextProcessHandshake(c.client.get(), &s));
    EXPECT_EQ(uint32_t(kTlsWouldBlock), s.code);
    EXPECT_EQ(hello, c.pipes.toServer.size()) << "the next call continues where it stopped: no second hello";
    // A read that would block in the middle of the handshake is resumed the same way.
    c.pipes.clientReadBlocksOnce = true;
    // The hello sent above is still in the pipe, so this run continues the handshake already
    // begun.
    const HandshakeOutcome o = RunHandshake(c.client.get(), c.server.get());
    ASSERT_TRUE(o.done) << std::hex << o.clientState.code << " " << o.serverState.code;
    EXPECT_EQ(uint32_t(kTlsVerifyOk), o.client);
    EXPECT_EQ(uint32_t(kTlsVerifyNotDone), o.server) << "a server without client authentication verifies nothing";
    s = TlsErrorStateCreate();
    EXPECT_EQ(uint32_t(kTlsProtocolTls12), TlsContextGetProtocol(c.client.get(), &s));

    // Done: the stored result, without transport calls.
    const size_t calls = c.pipes.clientCalls + c.pipes.serverCalls;
    // The call totals taken before this loop must not change, however often a finished context is
    // asked.
    for (int i = 0; i < 3; ++i)
    {
        s = TlsErrorStateCreate();
        EXPECT_EQ(uint32_t(kTlsVerifyOk), TlsContextProcessHandshake(c.client.get(), &s));
        EXPECT_EQ(uint32_t(kTlsVerifyNotDone), TlsContextProcessHandshake(c.server.get(), &s));
        EXPECT_EQ(0u, s.code);
    }
    EXPECT_EQ(calls, c.pipes.clientCalls + c.pipes.serverCalls);
}

namespace
{
    uint32_t TlsContextAnswerNotTrusted(void*, TlsRef, TlsErrorState*) { return kTlsVerifyNotTrusted; }
    // Accepts any chain, whatever name was expected, and stores its reference through the user
    // pointer so that the test can inspect it after the handshake.
    uint32_t TlsContextAnswerOk(void* userData, TlsRef chain, TlsErrorState*)
    {
        *static_cast<TlsRef*>(userData) = chain;
        return kTlsVerifyOk;
    }
    // Raises an error and also returns 0, the value that otherwise accepts the chain. The raised
    // error has to win over the answer.
    uint32_t TlsContextAnswerRaising(void*, TlsRef, TlsErrorState* state)
    {
        TlsErrorStateRaiseError(state, 0x100077);
        return 0;
    }
}

// Without a callback the platform decides, and it rejects a wrong name. With a callback its answer
// replaces the platform's, which is why the wrong name completes in the fourth row. In every row
// `verifyResult` must keep the outcome, also when the handshake fails.
TEST(TlsContext, TheVerificationHookAsksTheCallbackOrThePlatform)
{
    struct Case
    {
        const char* name;
        const char* host;
        TlsX509VerifyChainCallback callback;
        bool completes;
        uint32_t stored;
    } cases[] = {
        {"platform, right name", "localhost", nullptr, true, kTlsVerifyOk},
        {"platform, wrong name", "elsewhere.example", nullptr, false, kTlsVerifyNameMismatch},
        {"callback answers 8", "localhost", &TlsContextAnswerNotTrusted, false, kTlsVerifyNotTrusted},
        {"callback answers 0 for a wrong name", "elsewhere.example", &TlsContextAnswerOk, true, kTlsVerifyOk},
        {"callback raises", "localhost", &TlsContextAnswerRaising, false, kTlsVerifyFatal},
    };
    for (const Case& k : cases)
    {
        Connection c({0, 2}, k.host);
        TlsRef shown = kTlsInvalidRef;
        if (k.callback != nullptr)
        {
            TlsErrorState s = TlsErrorStateCreate();
            // All the callbacks receive the address of `shown`, but only the accepting one writes
            // to it.
            TlsContextSetX509VerifyCallback(c.client.get(), k.callback, &shown, &s);
            ASSERT_EQ(0u, s.code);
        }
        const HandshakeOutcome o = RunHandshake(c.client.get(), c.server.get());
        EXPECT_EQ(k.completes, o.done) << k.name;
        if (!k.completes)
        {
            // The row whose callback raises 0x100077 expects the internal error too: a code raised
            // during verification is not passed on to the handshake's caller.
            EXPECT_EQ(uint32_t(kTlsInternalError), o.clientState.code) << k.name;
        }
        EXPECT_EQ(k.stored, c.client->verifyResult) << k.name;
        if (k.callback == &TlsContextAnswerOk)
        {
            // The chain given to the callback is the peer's: the leaf, then the intermediate.
            TlsErrorState s = TlsErrorStateCreate();
            // The first export has no buffer and is made for its return value, the size needed;
            // the second fills a vector of that size.
            std::vector<uint8_t> der(TlsX509ExportDer(TlsX509ListGetX509(shown, 0, &s), nullptr, 0, &s));
            TlsX509ExportDer(TlsX509ListGetX509(shown, 0, &s), der.data(), der.size(), &s);
            EXPECT_EQ(P().leaf.certificateDer, der);
            EXPECT_NE(kTlsInvalidRef, TlsX509ListGetX509(shown, 1, &s));
        }
    }
}

// Shows that a rejected suite list leaves the earlier one in force, then that the protocol range
// decides the version negotiated.
TEST(TlsContext, CipherSuitesAndProtocols)
{
    {
        Connection c;
        const uint32_t one[] = {kSuiteAes256Gcm};
        // The first entry is a real suite and the second is not, so a setter that stored entries
        // while checking them would already have overwritten the kept list.
        const uint32_t bad[] = {kSuiteAes128Gcm, 0xFFFFFF};
        TlsErrorState s = TlsErrorStateCreate();
        TlsContextSetSupportedCipherSuites(c.client.get(), one, 1, &s);
        ASSERT_EQ(0u, s.code);
        TlsContextSetSupportedCipherSuites(c.client.get(), bad, 2, &s);
        EXPECT_EQ(uint32_t(kTlsInvalidArgument), s.code);
        // The list of the first call is still there, followed by the 0 that ends a suite list in
        // mbed TLS.
        EXPECT_EQ(kSuiteAes256Gcm, uint32_t(c.client->cipherSuites[0]));
        EXPECT_EQ(0, c.client->cipherSuites[1]);
        for (size_t count : {size_t(0)})
        {
            s = TlsErrorStateCreate();
            TlsContextSetSupportedCipherSuites(c.client.get(), one, count, &s);
            EXPECT_EQ(uint32_t(kTlsInvalidArgument), s.code);
        }
        s = TlsErrorStateCreate();
        TlsContextSetSupportedCipherSuites(c.client.get(), nullptr, 1, &s);
        EXPECT_EQ(uint32_t(kTlsInvalidArgument), s.code);
        const HandshakeOutcome o = RunHandshake(c.client.get(), c.server.get());
        ASSERT_TRUE(o.done);
        s = TlsErrorStateCreate();
        // The server was given no list of its own, so the client's single suite decides the
        // outcome.
        EXPECT_EQ(kSuiteAes256Gcm, TlsContextGetCipherSuite(c.client.get(), &s)) << "the kept list was offered";
        EXPECT_EQ(kSuiteAes256Gcm, TlsContextGetCipherSuite(c.server.get(), &s));
    }
    // The numbers 0, 1 and 2 select TLS 1.0, 1.1 and 1.2. The last row shows that a wide range
    // settles on its highest version.
    const struct
    {
        TlsProtocolRange range;
        uint32_t protocol;
    } ranges[] = {{{0, 0}, kTlsProtocolTls10}, {{1, 1}, kTlsProtocolTls11}, {{2, 2}, kTlsProtocolTls12}, {{0, 2}, kTlsProtocolTls12}};
    for (const auto& r : ranges)
    {
        Connection c(r.range);
        const HandshakeOutcome o = RunHandshake(c.client.get(), c.server.get());
        ASSERT_TRUE(o.done) << r.range.min << "-" << r.range.max;
        TlsErrorState s = TlsErrorStateCreate();
        EXPECT_EQ(r.protocol, TlsContextGetProtocol(c.client.get(), &s));
        EXPECT_EQ(r.protocol, TlsContextGetProtocol(c.server.get(), &s));
    }
}

namespace
{
    // User data for the callback below: the references it should answer with, and a record of how
    // often and with which name it was called.
    struct TlsClientCertificateScript
    {
        TlsRef chain = kTlsInvalidRef, key = kTlsInvalidRef;
        int calls = 0;
        std::string name;
    };
    void TlsContextGiveCertificate(void* userData, TlsContext*, const char* name, size_t nameLength, const void* issuers, size_t issuerCount,
                                   TlsRef* chainOut, TlsRef* keyOut, TlsErrorState*)
    {
        auto* script = static_cast<TlsClientCertificateScript*>(userData);
        ++script->calls;
        // The name comes with a length, so it is copied by that length and not read up to a
        // terminator.
        script->name.assign(name, nameLength);
        EXPECT_EQ(nullptr, issuers);
        EXPECT_EQ(0u, issuerCount);
        EXPECT_EQ(kTlsInvalidRef, *chainOut) << "outputs are preset to 1";
        EXPECT_EQ(kTlsInvalidRef, *keyOut);
        *chainOut = script->chain;
        *keyOut = script->key;
    }
}

// Sends 1048576 bytes each way, which takes at least 64 full records and so exercises partial
// writes and repeated reads. The run without client authentication proves that the certificate
// callback is left alone when the server does not ask.
TEST(TlsContext, OneMebibyteBothWaysWithAndWithoutClientAuthentication)
{
    const Pki& pki = P();
    // The server is given only the root for checking clients, so the client has to send the
    // intermediate along with its own certificate.
    List clientChain(pki.client.certificatePem + pki.intermediate.certificatePem);
    Key clientKey(KeyOf(pki.client));
    List clientCAs(pki.root.certificatePem);
    for (bool clientAuthentication : {false, true})
    {
        Connection c;
        TlsClientCertificateScript script{clientChain.ref(), clientKey.ref()};
        TlsErrorState s = TlsErrorStateCreate();
        // Set in both rounds, so that a count of 0 in the first one means the callback was not
        // asked, not that it was absent.
        TlsContextSetCertificateCallback(c.client.get(), &TlsContextGiveCertificate, &script, &s);
        if (clientAuthentication)
            TlsContextRequireClientAuthentication(c.server.get(), clientCAs.ref(), &s);
        ASSERT_EQ(0u, s.code);
        const HandshakeOutcome o = RunHandshake(c.client.get(), c.server.get());
        ASSERT_TRUE(o.done) << clientAuthentication << " " << std::hex << o.clientState.code << " " << o.serverState.code;
        EXPECT_EQ(uint32_t(kTlsVerifyOk), o.client);
        EXPECT_EQ(clientAuthentication ? uint32_t(kTlsVerifyOk) : uint32_t(kTlsVerifyNotDone), o.server);
        EXPECT_EQ(clientAuthentication ? 1 : 0, script.calls) << "asked only when the server wants a certificate";
        if (clientAuthentication)
        {
            EXPECT_EQ("localhost", script.name);
        }
        // Different seeds give each direction its own data, so bytes that came back to their
        // sender would not pass as the expected ones.
        const std::vector<uint8_t> up = Pattern(1 << 20, 1), down = Pattern(1 << 20, 2);
        EXPECT_TRUE(Transfer(c.client.get(), c.server.get(), up) == up) << clientAuthentication;
        EXPECT_TRUE(Transfer(c.server.get(), c.client.get(), down) == down) << clientAuthentication;

        // The client closes: the server's reads raise 10 from then on, and so do the client's.
        s = TlsErrorStateCreate();
        TlsContextNotifyClose(c.client.get(), &s);
        EXPECT_EQ(0u, s.code);
        uint8_t buffer[64];
        // Repeated to show that the closed state lasts and is not reported just once.
        for (int i = 0; i < 3; ++i)
        {
            s = TlsErrorStateCreate();
            EXPECT_EQ(0u, TlsContextRead(c.server.get(), buffer, sizeof buffer, &s));
            EXPECT_EQ(uint32_t(kTlsStreamClosed), s.code) << "read " << i;
            s = TlsErrorStateCreate();
            // The side that closed is refused as well: after its own close the client can no
            // longer write.
            EXPECT_EQ(0u, TlsContextWrite(c.client.get(), buffer, sizeof buffer, &s));
            EXPECT_EQ(uint32_t(kTlsStreamClosed), s.code) << "write " << i;
        }
    }
}

namespace
{
    // Leaves both output references at their preset values, so the raised code is the only thing
    // it reports.
    void TlsContextRaisingCertificate(void*, TlsContext*, const char*, size_t, const void*, size_t, TlsRef*, TlsRef*, TlsErrorState* state)
    {
        TlsErrorStateRaiseError(state, 0x100321);
    }
}

// Covers three ways a client certificate can fail to arrive, each on a new connection because a
// failed handshake cannot be reused for the next case. The rest checks the arguments of the
// setters.
TEST(TlsContext, ClientCertificateCallbackFailuresAndARequiredCertificateMissing)
{
    const Pki& pki = P();
    List clientCAs(pki.root.certificatePem);
    Key clientKey(KeyOf(pki.client));
    {
        // The callback leaves its chain at 1: 1 raised, the handshake stops.
        Connection c;
        // Only the chain is missing and the key is valid, so half an answer must already count as
        // none.
        TlsClientCertificateScript script{kTlsInvalidRef, clientKey.ref()};
        TlsErrorState s = TlsErrorStateCreate();
        TlsContextSetCertificateCallback(c.client.get(), &TlsContextGiveCertificate, &script, &s);
        TlsContextRequireClientAuthentication(c.server.get(), clientCAs.ref(), &s);
        const HandshakeOutcome o = RunHandshake(c.client.get(), c.server.get());
        EXPECT_FALSE(o.done);
        EXPECT_EQ(uint32_t(kTlsInvalidArgument), o.clientState.code);
    }
    {
        // A callback raising a code of its own stops the handshake with that code.
        Connection c;
        TlsErrorState s = TlsErrorStateCreate();
        TlsContextSetCertificateCallback(c.client.get(), &TlsContextRaisingCertificate, nullptr, &s);
        TlsContextRequireClientAuthentication(c.server.get(), clientCAs.ref(), &s);
        const HandshakeOutcome o = RunHandshake(c.client.get(), c.server.get());
        EXPECT_FALSE(o.done);
        // The callback's own code reaches the client's caller unchanged, unlike a code raised by
        // the verification callback.
        EXPECT_EQ(0x100321u, o.clientState.code);
        // A reference of 0 differs from kTlsInvalidRef, which is 1, and has to be refused as well.
        TlsRef zero[] = {0};
        s = TlsErrorStateCreate();
        EXPECT_EQ(nullptr, TlsContextCreateServer({0, 2}, c.pipes.Server(), zero[0], clientKey.ref(), &s)) << "a null reference";
        EXPECT_EQ(uint32_t(kTlsInvalidArgument), s.code);
    }
    {
        // No client certificate at all: the server refuses the handshake.
        Connection c;
        TlsErrorState s = TlsErrorStateCreate();
        // The client has no certificate callback here, so it answers the request with no
        // certificate and the error shows up on the server's side.
        TlsContextRequireClientAuthentication(c.server.get(), clientCAs.ref(), &s);
        const HandshakeOutcome o = RunHandshake(c.client.get(), c.server.get());
        EXPECT_FALSE(o.done);
        EXPECT_EQ(uint32_t(kTlsInternalError), o.serverState.code);
    }
    // Argument checks of the setters.
    Connection c;
    TlsErrorState s = TlsErrorStateCreate();
    // Only a server can demand a certificate from its peer, so a client context is refused even
    // with a valid list.
    TlsContextRequireClientAuthentication(c.client.get(), clientCAs.ref(), &s);
    EXPECT_EQ(uint32_t(kTlsInvalidArgument), s.code) << "a client";
    s = TlsErrorStateCreate();
    TlsContextRequireClientAuthentication(c.server.get(), kTlsInvalidRef, &s);
    EXPECT_EQ(uint32_t(kTlsInvalidArgument), s.code);
    s = TlsErrorStateCreate();
    TlsContextSetCertificateCallback(c.client.get(), nullptr, nullptr, &s);
    EXPECT_EQ(uint32_t(kTlsInvalidArgument), s.code);
    s = TlsErrorStateCreate();
    TlsContextSetTraceCallback(nullptr, nullptr, nullptr, &s);
    EXPECT_EQ(uint32_t(kTlsInvalidArgument), s.code);
    s = TlsErrorStateCreate();
    TlsContextSetX509VerifyCallback(c.client.get(), nullptr, nullptr, &s);
    EXPECT_EQ(uint32_t(kTlsInvalidArgument), s.code);
    EXPECT_EQ(nullptr, c.client->x509VerifyCallback) << "nothing stored";
    // Freeing a null context has to do nothing; a crash here would be the failure.
    TlsContextFree(nullptr);
}

// The client sends the name it expects at the start of the handshake, and the server's callback
// receives it and picks the certificate. The first round answers with a matching chain. The second
// answers with no chain, and the server must then fail and not fall back on its own certificate.
TEST(TlsContext, TheServerAsksItsCallbackForTheNamedServersCertificate)
{
    const Pki& pki = P();
    List chain(pki.leaf.certificatePem + pki.intermediate.certificatePem);
    Key key(KeyOf(pki.leaf));
    List wrongChain(pki.wrongName.certificatePem + pki.intermediate.certificatePem);
    Key wrongKey(KeyOf(pki.wrongName));
    for (bool answer : {true, false})
    {
        // Built by hand because Connection would give the server a certificate that already
        // matches, and then the callback's effect could not be seen.
        Pipes pipes;
        Anchors anchors({&pki.root});
        TlsErrorState s = TlsErrorStateCreate();
        // The server's own certificate names someone else; the callback's is the one presented.
        Context server(TlsContextCreateServer({0, 2}, pipes.Server(), wrongChain.ref(), wrongKey.ref(), &s));
        // The 9 is the length of "localhost".
        Context client(TlsContextCreateClient({0, 2}, pipes.Client(), "localhost", 9, &s));
        TlsClientCertificateScript script{answer ? chain.ref() : kTlsInvalidRef, key.ref()};
        TlsContextSetCertificateCallback(server.get(), &TlsContextGiveCertificate, &script, &s);
        ASSERT_EQ(0u, s.code);
        const HandshakeOutcome o = RunHandshake(client.get(), server.get());
        EXPECT_EQ(answer, o.done);
        EXPECT_EQ(1, script.calls);
        EXPECT_EQ("localhost", script.name);
        if (!answer)
        {
            EXPECT_EQ(uint32_t(kTlsInternalError), o.serverState.code);
        }
    }
}

namespace
{
    // Builds a string from the pointer and the length, so the collected lines do not depend on the
    // text after the callback returns.
    void TlsContextCollectTrace(void* userData, TlsContext*, const char* text, size_t length)
    {
        static_cast<std::vector<std::string>*>(userData)->emplace_back(text, length);
    }
}

TEST(TlsContext, TracesGoToTheCallbackOnlyNeverToTheEngineLog)
{
    // The capture starts before the contexts exist, so it also sees anything logged while they are
    // created.
    LogCapture log;
    std::vector<std::string> lines;
    {
        Connection c;
        TlsErrorState s = TlsErrorStateCreate();
        TlsContextSetTraceCallback(c.client.get(), &TlsContextCollectTrace, &lines, &s);
        ASSERT_EQ(0u, s.code);
        EXPECT_TRUE(RunHandshake(c.client.get(), c.server.get()).done);
    }
    mbedtls_debug_set_threshold(0);   // process-wide: the other tests run quiet
    // Makes sure that tracing really ran; without it, an empty engine log would prove nothing.
    EXPECT_GT(lines.size(), 10u);
    EXPECT_EQ(0u, log.Count());
}

namespace
{
    // Transport faults: a callback raising its own code, a record cut short, a flipped byte.
    struct TlsFaultyPipes : Pipes
    {
        // The code raised when the server reads; 0 turns this fault off.
        uint32_t raiseOnServerRead = 0;
        long flipAt = -1;     // the byte of the server-to-client stream to flip
        long cutAt = -1;      // the server-to-client stream ends after this many bytes
        // Counts the bytes the server has written, including those dropped by a cut, so positions
        // refer to the stream as the server sent it.
        long toClientSoFar = 0;
        // Damages only what the server writes; the client's writes go straight to the plain pipe.
        static size_t FaultyWrite(void* userData, const uint8_t* data, size_t length, TlsErrorState* state)
        {
            End* end = static_cast<End*>(userData);
            // Valid only because these functions are installed with the ends of a TlsFaultyPipes;
            // with the ends of plain pipes the cast would be undefined.
            auto& p = static_cast<TlsFaultyPipes&>(*end->pipes);
            if (end->client)
                return Write(userData, data, length, state);
            std::vector<uint8_t> bytes(data, data + length);
            for (size_t i = 0; i < length; ++i, ++p.toClientSoFar)
            {
                // XOR with a nonzero value is sure to change the byte: 0x16, which opens a TLS
                // handshake record, becomes 0x4C.
                if (p.toClientSoFar == p.flipAt)
                    bytes[i] ^= 0x5A;
                // With `cutAt` 23, bytes 0 to 22 arrive and the rest are dropped; a negative value
                // turns the cut off.
                if (p.cutAt < 0 || p.toClientSoFar < p.cutAt)
                    p.toClient.push_back(bytes[i]);
            }
            // Reports the full length even when bytes were dropped, so the server believes they
            // were sent and the client is left waiting.
            return length;
        }
        static size_t FaultyRead(void* userData, uint8_t* buffer, size_t length, TlsErrorState* state)
        {
            End* end = static_cast<End*>(userData);
            auto& p = static_cast<TlsFaultyPipes&>(*end->pipes);
            if (!end->client && p.raiseOnServerRead != 0)
            {
                TlsErrorStateRaiseError(state, p.raiseOnServerRead);
                return 0;
            }
            return Read(userData, buffer, length, state);
        }
    };
}

// Measures the server's stream in an undamaged handshake, then repeats the handshake with one
// fault at a time at positions spread over that length. Each damaged run must fail on at least one
// side with an expected code.
TEST(TlsContext, DamagedRecordsAndFailingTransportsFailTheHandshakeCleanly)
{
    const Pki& pki = P();
    List chain(pki.leaf.certificatePem + pki.intermediate.certificatePem);
    Key key(KeyOf(pki.leaf));
    Anchors anchors({&pki.root});
    // The length of the server's undamaged stream up to the end of the handshake.
    long streamLength = 0;
    {
        TlsFaultyPipes pipes;
        TlsErrorState s = TlsErrorStateCreate();
        Context server(TlsContextCreateServer({0, 2}, TlsCallbacks{&TlsFaultyPipes::FaultyRead, &TlsFaultyPipes::FaultyWrite, &pipes.serverEnd},
                                              chain.ref(), key.ref(), &s));
        Context client(TlsContextCreateClient({0, 2}, pipes.Client(), "localhost", 9, &s));
        ASSERT_TRUE(RunHandshake(client.get(), server.get()).done);
        streamLength = pipes.toClientSoFar;
        // The client has read the whole stream, so each measured position is a byte the handshake
        // depends on. Damage in unread bytes would go unnoticed.
        EXPECT_TRUE(pipes.toClient.empty()) << pipes.toClient.size() << " bytes unread";
    }
    ASSERT_GT(streamLength, 500);
    // The server's key-exchange signature (ECDSA, DER) varies by a few bytes from one handshake to
    // the next, so the last positions stay clear of the end.
    std::vector<long> positions;
    // For a stream of 1000 bytes this gives 0, 23 and so on up to 989, which is 44 positions, and
    // 992 is added after the loop. The strict comparison keeps that last one from appearing twice.
    for (long i = 0; i < streamLength - 8; i += 23)
        positions.push_back(i);
    positions.push_back(streamLength - 8);
    int failed = 0, cases = 0;
    std::vector<long> passedAt;
    // Kind 0 raises an error from the server's read, kind 1 flips a byte and kind 2 cuts the
    // stream.
    for (int kind = 0; kind < 3; ++kind)
    {
        // A raised error has no position, so it runs once, and its 1 only goes into the code:
        // 0x100000 + 77 is 0x10004D.
        const std::vector<long> where = kind == 0 ? std::vector<long>{1} : positions;
        for (long at : where)
        {
            // New pipes and contexts for each run, because the byte counter and the handshake
            // state cannot be used again.
            TlsFaultyPipes pipes;
            if (kind == 0)
                pipes.raiseOnServerRead = 0x100000 + uint32_t(at) * 77;
            else if (kind == 1)
                pipes.flipAt = at;
            else
                pipes.cutAt = at;
            TlsErrorState s = TlsErrorStateCreate();
            Context server(TlsContextCreateServer({0, 2}, TlsCallbacks{&TlsFaultyPipes::FaultyRead, &TlsFaultyPipes::FaultyWrite, &pipes.serverEnd},
                                                  chain.ref(), key.ref(), &s));
            Context client(TlsContextCreateClient({0, 2}, TlsCallbacks{&TlsFaultyPipes::FaultyRead, &TlsFaultyPipes::FaultyWrite, &pipes.clientEnd},
                                                  "localhost", 9, &s));
            ASSERT_EQ(0u, s.code);
            const HandshakeOutcome o = RunHandshake(client.get(), server.get());
            ++cases;
            // Packs the kind and the position into one number for the failure message: 100046 is a
            // flip at byte 46.
            if (o.done)
                passedAt.push_back(kind * 100000 + at);
            if (!o.done)
            {
                ++failed;
                // A side fails with 7, or waits for bytes that never come.
                auto failure = [](uint32_t code) { return code == kTlsInternalError || code == kTlsWouldBlock; };
                EXPECT_TRUE(failure(o.clientState.code) || failure(o.serverState.code))
                    << kind << " at " << at << ": " << o.clientState.code << " " << o.serverState.code;
            }
            // The transport's own code is not passed on: the server reports the internal error,
            // and -1 widened to 64 bits stands in the reserved value.
            if (kind == 0)
            {
                EXPECT_EQ(uint32_t(kTlsInternalError), o.serverState.code);
                EXPECT_EQ(uint64_t(int64_t(-1)), o.serverState.reserved) << "a transport failure is mbed TLS's -1";
            }
        }
    }
    EXPECT_EQ(cases, failed) << "every damaged handshake fails; passed: " << ::testing::PrintToString(passedAt);
}
