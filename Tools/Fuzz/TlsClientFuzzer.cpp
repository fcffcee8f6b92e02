// libFuzzer target: the TLS module's client context fed arbitrary bytes as the server's records,
// in pieces of a size the input picks, with a transport that would block between pieces. The
// client's handshake, then reads and a write when it completes, must end in an error code in the
// error state, never in a crash, a hang or an unbounded allocation.
//
// Input: the first byte is the piece size (1 to 255; 0 hands over whatever is asked for), the
// second picks whether the client's verification accepts every chain (bit 0) and the protocol
// range (bits 1-2); the rest is what the server sends.
//
// ZOLVA_FUZZ_SEED=<file>: writes a seed (what a real server context sent a client in a whole
// handshake, then a message and its close notification) and exits.
// Built only with -DZOLVA_FUZZ=ON and clang (see docs/Testing.md).

#include "Modules/Tls/Tests/TlsTestSupport.h"
#include "Modules/Tls/TlsInterface.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
    bool QuietConsole(int, const char*, va_list) { return false; }

    struct Feed
    {
        const uint8_t* data;
        size_t size;
        size_t position;
        size_t piece;
        bool blockNext;
    };

    size_t FeedRead(void* user, uint8_t* buffer, size_t length, TlsErrorState* state)
    {
        Feed& f = *static_cast<Feed*>(user);
        if (f.blockNext || f.position == f.size)
        {
            f.blockNext = false;
            TlsErrorStateRaiseError(state, kTlsWouldBlock);
            return 0;
        }
        size_t n = f.size - f.position;
        if (n > length)
            n = length;
        if (f.piece != 0 && n > f.piece)
            n = f.piece;
        std::memcpy(buffer, f.data + f.position, n);
        f.position += n;
        f.blockNext = true;
        return n;
    }

    size_t DropWrite(void*, const uint8_t*, size_t length, TlsErrorState*) { return length; }
    uint32_t AcceptAll(void*, TlsRef, TlsErrorState*) { return kTlsVerifyOk; }

    TlsRef ListRef(TlsX509List* list)
    {
        TlsErrorState s = TlsErrorStateCreate();
        return TlsX509ListGetRef(list, &s);
    }

    std::vector<uint8_t> gServerSent;
    size_t RecordingWrite(void* user, const uint8_t* data, size_t length, TlsErrorState* state)
    {
        gServerSent.insert(gServerSent.end(), data, data + length);
        return tlstest::Pipes::Write(user, data, length, state);
    }

    // What a real server context sends a client over in-memory pipes: the handshake, a message
    // and the close notification; the seed is the piece byte 0, the accept-all flag, then that.
    bool WriteSeed(const char* path)
    {
        const testpki::Pki& pki = testpki::Pki::Get();
        TlsErrorState s = TlsErrorStateCreate();
        TlsX509List* chain = TlsX509ListCreate(&s);
        const std::string pems = pki.leaf.certificatePem + pki.intermediate.certificatePem;
        TlsX509ListAppendPem(chain, pems.c_str(), pems.size() + 1, &s);
        TlsKey* key = TlsKeyParsePem(pki.leaf.keyPem.c_str(), pki.leaf.keyPem.size() + 1, nullptr, 0, &s);
        TlsRef keyRef = TlsKeyGetRef(key, &s);
        tlstest::Pipes pipes;
        TlsContext* server =
            TlsContextCreateServer({0, 2}, TlsCallbacks{&tlstest::Pipes::Read, &RecordingWrite, &pipes.serverEnd}, ListRef(chain), keyRef, &s);
        TlsContext* client = TlsContextCreateClient({0, 2}, pipes.Client(), "localhost", 9, &s);
        if (server == nullptr || client == nullptr || s.code != 0)
            return false;
        TlsContextSetX509VerifyCallback(client, &AcceptAll, nullptr, &s);
        bool clientDone = false, serverDone = false;
        for (int i = 0; i < 200 && !(clientDone && serverDone); ++i)
        {
            TlsErrorState c = TlsErrorStateCreate(), v = TlsErrorStateCreate();
            if (!clientDone)
                clientDone = TlsContextProcessHandshake(client, &c) != kTlsVerifyFatal;
            if (!serverDone)
                serverDone = TlsContextProcessHandshake(server, &v) != kTlsVerifyFatal;
            if ((c.code != 0 && c.code != kTlsWouldBlock) || (v.code != 0 && v.code != kTlsWouldBlock))
                return false;
        }
        if (!clientDone || !serverDone)
            return false;
        TlsErrorState w = TlsErrorStateCreate();
        TlsContextWrite(server, reinterpret_cast<const uint8_t*>("hello"), 5, &w);
        TlsContextNotifyClose(server, &w);
        TlsContextFree(client);
        TlsContextFree(server);
        TlsKeyFree(key);
        TlsX509ListFree(chain);
        FILE* file = std::fopen(path, "wb");
        if (file == nullptr)
            return false;
        const uint8_t head[2] = {0, 1};
        bool ok = std::fwrite(head, 1, 2, file) == 2 && std::fwrite(gServerSent.data(), 1, gServerSent.size(), file) == gServerSent.size();
        return std::fclose(file) == 0 && ok;
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    GetMemoryManager().InitializeMainThread();
    RunStaticInitCreate();
    SetConsoleHook(&QuietConsole);
    if (const char* seed = std::getenv("ZOLVA_FUZZ_SEED"))
        std::exit(WriteSeed(seed) ? 0 : 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static const TlsProtocolRange kRanges[4] = {{0, 2}, {2, 2}, {0, 0}, {1, 2}};
    Feed feed{data + 2, size - 2, 0, data[0], false};
    TlsErrorState s = TlsErrorStateCreate();
    TlsContext* client = TlsContextCreateClient(kRanges[(data[1] >> 1) & 3], TlsCallbacks{&FeedRead, &DropWrite, &feed}, "localhost", 9, &s);
    if (client == nullptr)
        return 0;
    if (data[1] & 1)
        TlsContextSetX509VerifyCallback(client, &AcceptAll, nullptr, &s);
    uint32_t result = kTlsVerifyFatal;
    // Every call either takes a piece or blocks once: twice the bytes bounds the calls.
    for (size_t calls = 0; calls < 2 * feed.size + 8; ++calls)
    {
        TlsErrorState h = TlsErrorStateCreate();
        result = TlsContextProcessHandshake(client, &h);
        if (result != kTlsVerifyFatal || (h.code != kTlsWouldBlock))
            break;
        if (feed.position == feed.size && !feed.blockNext)
            break;
    }
    if (result != kTlsVerifyFatal)
    {
        uint8_t buffer[4096];
        for (size_t calls = 0; calls < 2 * feed.size + 8; ++calls)
        {
            TlsErrorState r = TlsErrorStateCreate();
            TlsContextRead(client, buffer, sizeof(buffer), &r);
            if (r.code != 0 && r.code != kTlsWouldBlock)
                break;
            if (feed.position == feed.size && !feed.blockNext)
                break;
        }
        TlsErrorState w = TlsErrorStateCreate();
        TlsContextWrite(client, reinterpret_cast<const uint8_t*>("ping"), 4, &w);
        TlsContextNotifyClose(client, &w);
    }
    TlsContextFree(client);
    return 0;
}
