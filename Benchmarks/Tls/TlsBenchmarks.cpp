// The TLS module against mbed TLS driven directly, in the same run (PairedSamples):
//
// TlsHandshakeAnd16MiB: an EC P-256 handshake (ECDHE-ECDSA-AES128-GCM-SHA256, TLS 1.2) and
// 16 MiB from client to server over in-memory pipes. Engine: client and server contexts of the
// module (the client verifies through the platform trust store and mbed TLS). Anchor: mbed TLS's
// client and server with the same suite, certificates and host name, the client verifying against
// the test root itself. Ratio "module_over_mbedtls" (goal: within 1.1).
//
// TlsParseSystemCABundle: the system CA bundle through TlsX509ListAppendPem against
// mbedtls_x509_crt_parse_file. Ratio "append_pem_over_parse_file" (goal: within 1.1).
//
// Reported: the medians of both sides and their ratio; nothing is asserted.

#include "Benchmarks/EngineBenchmarkMain.h"
#include "Benchmarks/PairedSamples.h"
#include "Modules/Tls/TlsInterface.h"
#include "Platform/Security/Security.h"
#include "Platform/Security/Tests/TestPki.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/ssl.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    // 16u << 20 is 16 * 1048576 = 16777216 bytes, the amount each side sends per run.
    const size_t kTlsBenchBytes = 16u << 20;
    // Kept as an int because the mbed TLS suite list takes ints; the module's list casts it to
    // uint32_t.
    const int kTlsBenchSuite = 0xC02B;

    // One direction of an in-memory pipe: a byte buffer read from the front.
    struct TlsBenchQueue
    {
        std::vector<uint8_t> bytes;
        // Bytes before this index have already been read; it never passes bytes.size(), so the
        // subtraction in Take cannot wrap.
        size_t at = 0;
        // Gives at most what is queued, so a short count or 0 is normal. With 5 bytes queued, Take
        // of 3 returns 3 and leaves at = 3; a following Take of 10 returns 2 and resets the queue.
        size_t Take(uint8_t* out, size_t n)
        {
            const size_t k = std::min(n, bytes.size() - at);
            std::memcpy(out, bytes.data() + at, k);
            at += k;
            if (at == bytes.size())
            {
                // Dropping the read bytes once the queue is drained keeps the buffer from growing
                // to the whole transfer, and avoids shifting the remainder on each read.
                bytes.clear();
                at = 0;
            }
            return k;
        }
        void Put(const uint8_t* data, size_t n) { bytes.insert(bytes.end(), data, data + n); }
    };
    // One peer's view of the two queues. The pointers are borrowed, so both queues must outlive
    // the end and the TLS context that uses it.
    struct TlsBenchEnd
    {
        TlsBenchQueue* in;
        TlsBenchQueue* out;
    };

    // Read callback for the module. An empty queue is reported as kTlsWouldBlock, which the loops
    // in TlsBenchModuleRun take as "let the other end run", not as a failure.
    size_t TlsBenchRead(void* u, uint8_t* buffer, size_t n, TlsErrorState* s)
    {
        auto* e = static_cast<TlsBenchEnd*>(u);
        const size_t k = e->in->Take(buffer, n);
        if (k == 0)
            TlsErrorStateRaiseError(s, kTlsWouldBlock);
        return k;
    }
    // The queue grows as needed, so a write is accepted whole and no error is raised.
    size_t TlsBenchWrite(void* u, const uint8_t* data, size_t n, TlsErrorState*)
    {
        static_cast<TlsBenchEnd*>(u)->out->Put(data, n);
        return n;
    }
    // The same read for mbed TLS, where a plain 0 would mean that the connection had ended; an
    // empty queue therefore has to become WANT_READ.
    int TlsBenchRecv(void* u, unsigned char* buffer, size_t n)
    {
        const size_t k = static_cast<TlsBenchEnd*>(u)->in->Take(buffer, n);
        return k == 0 ? MBEDTLS_ERR_SSL_WANT_READ : int(k);
    }
    int TlsBenchSend(void* u, const unsigned char* data, size_t n)
    {
        static_cast<TlsBenchEnd*>(u)->out->Put(data, n);
        return int(n);
    }

    // Built once on the first call and shared by both sides, so they encrypt identical data. The
    // values wrap modulo 256: index 0 gives 7, index 1 gives 138, and index 2 gives 269 - 256 =
    // 13.
    const std::vector<uint8_t>& TlsBenchPayload()
    {
        static const std::vector<uint8_t> payload = [] {
            std::vector<uint8_t> v(kTlsBenchBytes);
            for (size_t i = 0; i < v.size(); ++i)
                v[i] = uint8_t(i * 131 + 7);
            return v;
        }();
        return payload;
    }

    // The module: handshake, then the payload client to server; false on any failure.
    bool TlsBenchModuleRun()
    {
        const testpki::Pki& pki = testpki::Pki::Get();
        TlsBenchQueue toServer, toClient;
        // The queues are crossed: what the client writes to toServer is what the server reads, and
        // the reverse for toClient.
        TlsBenchEnd clientEnd{&toClient, &toServer}, serverEnd{&toServer, &toClient};
        TlsErrorState s = TlsErrorStateCreate();
        // Leaf first, then the intermediate: the order in which a TLS server sends its chain.
        const std::string chainPem = pki.leaf.certificatePem + pki.intermediate.certificatePem;
        TlsX509List* chain = TlsX509ListCreate(&s);
        TlsX509ListAppendPem(chain, chainPem.c_str(), chainPem.size(), &s);
        TlsKey* key = TlsKeyParseDer(pki.leaf.keyDer.data(), pki.leaf.keyDer.size(), nullptr, 0, &s);
        TlsContext* server = TlsContextCreateServer({2, 2}, {&TlsBenchRead, &TlsBenchWrite, &serverEnd}, TlsX509ListGetRef(chain, &s),
                                                    TlsKeyGetRef(key, &s), &s);
        // 9 is the length of "localhost" without its terminator.
        TlsContext* client = TlsContextCreateClient({2, 2}, {&TlsBenchRead, &TlsBenchWrite, &clientEnd}, "localhost", 9, &s);
        // Restricting the client is enough to fix the suite, since a server can choose only from
        // what the client offers.
        const uint32_t suite[] = {uint32_t(kTlsBenchSuite)};
        TlsContextSetSupportedCipherSuites(client, suite, 1, &s);
        // The setup calls all report into s, which is looked at once here; on an error both loops
        // are skipped and control falls through to the frees.
        bool ok = s.code == 0;
        bool clientDone = false, serverDone = false;
        // Both ends run on one thread, so they take turns: each call goes as far as the queued
        // bytes allow. The limit of 100 rounds ends the loop if neither end makes progress.
        for (int i = 0; ok && i < 100 && !(clientDone && serverDone); ++i)
        {
            TlsErrorState c = TlsErrorStateCreate(), v = TlsErrorStateCreate();
            // The done flags latch, and the short circuit keeps a finished end from being called
            // again. The ends finish on different results: kTlsVerifyOk for the client,
            // kTlsVerifyNotDone for the server.
            clientDone = clientDone || TlsContextProcessHandshake(client, &c) == kTlsVerifyOk;
            serverDone = serverDone || TlsContextProcessHandshake(server, &v) == kTlsVerifyNotDone;
            ok = (c.code == 0 || c.code == kTlsWouldBlock) && (v.code == 0 || v.code == kTlsWouldBlock);
        }
        ok = ok && clientDone && serverDone;
        const std::vector<uint8_t>& payload = TlsBenchPayload();
        std::vector<uint8_t> buffer(16384);
        size_t sent = 0, received = 0;
        // Writes and reads alternate in pieces of up to 16384 bytes, the largest plaintext of a
        // TLS record, so little data piles up in the queue. Full pieces make 16777216 / 16384 =
        // 1024 writes.
        while (ok && received < payload.size())
        {
            TlsErrorState w = TlsErrorStateCreate();
            if (sent < payload.size())
                sent += TlsContextWrite(client, payload.data() + sent, std::min<size_t>(payload.size() - sent, 16384), &w);
            TlsErrorState r = TlsErrorStateCreate();
            const size_t n = TlsContextRead(server, buffer.data(), buffer.size(), &r);
            received += n;
            // Would-block is accepted for the read alone: the server may find no complete record
            // yet, while the client's queue takes whatever is written.
            ok = w.code == 0 && (r.code == 0 || r.code == kTlsWouldBlock);
        }
        // The contexts go first, because the server was created with references to the key and the
        // chain.
        TlsContextFree(client);
        TlsContextFree(server);
        TlsKeyFree(key);
        TlsX509ListFree(chain);
        return ok;
    }

    // mbed TLS directly, the same configuration.
    bool TlsBenchMbedRun()
    {
        const testpki::Pki& pki = testpki::Pki::Get();
        static mbedtls_entropy_context entropy;
        static mbedtls_ctr_drbg_context drbg;
        // The generator is seeded on the first call and kept for the process, so later runs do not
        // pay for gathering entropy.
        static bool seeded = [] {
            mbedtls_entropy_init(&entropy);
            mbedtls_ctr_drbg_init(&drbg);
            return mbedtls_ctr_drbg_seed(&drbg, mbedtls_entropy_func, &entropy, nullptr, 0) == 0;
        }();
        TlsBenchQueue toServer, toClient;
        TlsBenchEnd clientEnd{&toClient, &toServer}, serverEnd{&toServer, &toClient};
        mbedtls_x509_crt chain, root;
        mbedtls_pk_context key;
        mbedtls_ssl_config clientConfig, serverConfig;
        mbedtls_ssl_context client, server;
        // Everything is initialised before the first step that can fail, so the frees at the end
        // are valid wherever the setup stopped.
        mbedtls_x509_crt_init(&chain);
        mbedtls_x509_crt_init(&root);
        mbedtls_pk_init(&key);
        mbedtls_ssl_config_init(&clientConfig);
        mbedtls_ssl_config_init(&serverConfig);
        mbedtls_ssl_init(&client);
        mbedtls_ssl_init(&server);
        const std::string chainPem = pki.leaf.certificatePem + pki.intermediate.certificatePem;
        // For PEM input the length must include the terminating null, hence size() + 1; the DER
        // calls take the exact size. A positive result counts certificates that could not be
        // parsed, so == 0 demands the whole chain.
        bool ok = seeded && mbedtls_x509_crt_parse(&chain, reinterpret_cast<const unsigned char*>(chainPem.c_str()), chainPem.size() + 1) == 0 &&
                  mbedtls_x509_crt_parse_der(&root, pki.root.certificateDer.data(), pki.root.certificateDer.size()) == 0 &&
                  mbedtls_pk_parse_key(&key, pki.leaf.keyDer.data(), pki.leaf.keyDer.size(), nullptr, 0) == 0;
        // The list ends with 0, and mbed TLS keeps the pointer instead of copying the entries.
        static const int suites[] = {kTlsBenchSuite, 0};
        ok = ok && mbedtls_ssl_config_defaults(&serverConfig, MBEDTLS_SSL_IS_SERVER, MBEDTLS_SSL_TRANSPORT_STREAM, MBEDTLS_SSL_PRESET_DEFAULT) == 0 &&
             mbedtls_ssl_config_defaults(&clientConfig, MBEDTLS_SSL_IS_CLIENT, MBEDTLS_SSL_TRANSPORT_STREAM, MBEDTLS_SSL_PRESET_DEFAULT) == 0;
        for (mbedtls_ssl_config* c : {&serverConfig, &clientConfig})
        {
            mbedtls_ssl_conf_rng(c, mbedtls_ctr_drbg_random, &drbg);
            // Major 3, minor 3 is how TLS 1.2 is numbered on the wire; setting it as both minimum
            // and maximum leaves no other version to negotiate.
            mbedtls_ssl_conf_min_version(c, MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_3);
            mbedtls_ssl_conf_max_version(c, MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_3);
        }
        mbedtls_ssl_conf_ciphersuites(&clientConfig, suites);
        mbedtls_ssl_conf_ca_chain(&clientConfig, &root, nullptr);
        // The contexts keep pointers to their configurations, so these are filled in first. The
        // host name is what the client checks the leaf certificate against.
        ok = ok && mbedtls_ssl_conf_own_cert(&serverConfig, &chain, &key) == 0 && mbedtls_ssl_setup(&server, &serverConfig) == 0 &&
             mbedtls_ssl_setup(&client, &clientConfig) == 0 && mbedtls_ssl_set_hostname(&client, "localhost") == 0;
        mbedtls_ssl_set_bio(&client, &clientEnd, &TlsBenchSend, &TlsBenchRecv, nullptr);
        mbedtls_ssl_set_bio(&server, &serverEnd, &TlsBenchSend, &TlsBenchRecv, nullptr);
        bool clientDone = false, serverDone = false;
        for (int i = 0; ok && i < 100 && !(clientDone && serverDone); ++i)
        {
            // A finished end counts as 0 without another handshake call, so its flag stays set
            // while the other end catches up.
            const int c = clientDone ? 0 : mbedtls_ssl_handshake(&client);
            const int v = serverDone ? 0 : mbedtls_ssl_handshake(&server);
            clientDone = c == 0;
            serverDone = v == 0;
            ok = (c == 0 || c == MBEDTLS_ERR_SSL_WANT_READ) && (v == 0 || v == MBEDTLS_ERR_SSL_WANT_READ);
        }
        ok = ok && clientDone && serverDone;
        const std::vector<uint8_t>& payload = TlsBenchPayload();
        std::vector<uint8_t> buffer(16384);
        size_t sent = 0, received = 0;
        while (ok && received < payload.size())
        {
            if (sent < payload.size())
            {
                const int w = mbedtls_ssl_write(&client, payload.data() + sent, std::min<size_t>(payload.size() - sent, 16384));
                ok = w >= 0;
                // An error is a negative int; clamping it to 0 keeps the cast to size_t from
                // turning it into a huge count.
                sent += size_t(std::max(w, 0));
            }
            const int r = mbedtls_ssl_read(&server, buffer.data(), buffer.size());
            ok = ok && (r >= 0 || r == MBEDTLS_ERR_SSL_WANT_READ);
            received += size_t(std::max(r, 0));
        }
        // Released from user to used: contexts point to configurations, and these point to the key
        // and certificates.
        mbedtls_ssl_free(&client);
        mbedtls_ssl_free(&server);
        mbedtls_ssl_config_free(&clientConfig);
        mbedtls_ssl_config_free(&serverConfig);
        mbedtls_pk_free(&key);
        mbedtls_x509_crt_free(&root);
        mbedtls_x509_crt_free(&chain);
        return ok;
    }

    void TlsHandshakeAnd16MiB(benchmark::State& state)
    {
        // Makes the test certificates exist before the loop, so that creating them is not timed.
        testpki::Pki::Get();
        // The module's client asks the platform trust store, anchored here on the test root.
        SecCertificateRef root = SecCertificateCreateWithData(testpki::Pki::Get().root.certificateDer.data(), testpki::Pki::Get().root.certificateDer.size());
        SecTrustSetDefaultAnchorCertificates(&root, 1);
        CFRelease(root);
        PairedSamples samples;
        bool ok = true;
        for (auto _ : state)
        {
            // The run stands to the left of && ok: the other way round, one failure would
            // short-circuit the later runs and they would time nothing.
            samples.Run([&] { return PairedSamples::Seconds([&] { ok = TlsBenchModuleRun() && ok; }); },
                        [&] { return PairedSamples::Seconds([&] { ok = TlsBenchMbedRun() && ok; }); });
        }
        SecTrustSetDefaultAnchorCertificates(nullptr, 0);
        if (!ok)
            state.SkipWithError("a handshake or transfer failed");
        samples.Report(state, "module_over_mbedtls");
        // The factor 2 counts both transfers, the module's and mbed TLS's: 15 iterations give 15 *
        // 16 * 2 = 480 MiB.
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTlsBenchBytes) * 2);
    }

    void TlsParseSystemCABundle(benchmark::State& state)
    {
        // Read once, outside the timing: the module parses this text from memory, while the anchor
        // opens and reads the file in each run.
        std::ifstream f(kSecSystemAnchorFile, std::ios::binary);
        std::stringstream text;
        text << f.rdbuf();
        const std::string bundle = text.str();
        if (bundle.empty())
        {
            state.SkipWithError("the system CA bundle cannot be read");
            return;
        }
        PairedSamples samples;
        size_t moduleCount = 0, mbedCount = 0;
        for (auto _ : state)
        {
            samples.Run(
                [&] {
                    return PairedSamples::Seconds([&] {
                        // Creating and freeing the list is timed on both sides, so the ratio
                        // covers its whole life.
                        TlsErrorState s = TlsErrorStateCreate();
                        TlsX509List* list = TlsX509ListCreate(&s);
                        moduleCount = TlsX509ListAppendPem(list, bundle.data(), bundle.size(), &s);
                        TlsX509ListFree(list);
                    });
                },
                [&] {
                    return PairedSamples::Seconds([&] {
                        mbedtls_x509_crt list;
                        mbedtls_x509_crt_init(&list);
                        mbedtls_x509_crt_parse_file(&list, kSecSystemAnchorFile);
                        mbedCount = 0;
                        // An initialised but empty list still has its head node, with version 0;
                        // parsed certificates have 1 to 3. Testing the version makes an empty list
                        // count as 0, not 1.
                        for (const mbedtls_x509_crt* c = &list; c != nullptr && c->version != 0; c = c->next)
                            ++mbedCount;
                        mbedtls_x509_crt_free(&list);
                    });
                });
        }
        // The ratio means something only if both sides did the same work; the counts compared are
        // those of the last run.
        if (moduleCount != mbedCount)
            state.SkipWithError("the two parsers read different numbers of certificates");
        state.counters["certificates"] = double(moduleCount);
        samples.Report(state, "append_pem_over_parse_file");
    }
}

// The iteration count is fixed, so the number of samples behind the medians does not depend on the
// machine's speed.
BENCHMARK(TlsHandshakeAnd16MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);
BENCHMARK(TlsParseSystemCABundle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);
ZOLVA_ENGINE_BENCHMARK_MAIN();
