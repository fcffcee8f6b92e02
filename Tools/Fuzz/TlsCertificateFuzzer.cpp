// libFuzzer target: arbitrary bytes as DER and PEM for the TLS module's certificate lists and
// keys (random, truncated and bit-flipped input alike). The first byte picks the reader; a list
// that comes back is exported and verified against itself. Bad input must end in an error code in
// the error state, never in a crash, a hang or an unbounded allocation.
//
// Built only with -DZOLVA_FUZZ=ON and clang (see docs/Testing.md).

#include "Modules/Tls/TlsInterface.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <cstdarg>
#include <vector>

namespace
{
    bool QuietConsole(int, const char*, va_list) { return false; }

    void ExerciseList(TlsX509List* list)
    {
        TlsErrorState s = TlsErrorStateCreate();
        const TlsRef ref = TlsX509ListGetRef(list, &s);
        for (size_t i = 0; i < 8; ++i)
        {
            TlsErrorState e = TlsErrorStateCreate();
            const TlsRef cert = TlsX509ListGetX509(ref, i, &e);
            if (cert == kTlsInvalidRef)
                break;
            std::vector<uint8_t> der(TlsX509ExportDer(cert, nullptr, 0, &e));
            TlsX509ExportDer(cert, der.data(), der.size(), &e);
        }
        TlsErrorState v = TlsErrorStateCreate();
        TlsVerifyExplicitCA(ref, ref, "localhost", 9, nullptr, nullptr, &v);
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    GetMemoryManager().InitializeMainThread();
    RunStaticInitCreate();
    SetConsoleHook(&QuietConsole);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0] % 5;
    const uint8_t* bytes = data + 1;
    const size_t n = size - 1;
    TlsErrorState s = TlsErrorStateCreate();
    switch (mode)
    {
        case 0:
        {
            TlsX509List* list = TlsX509ListCreate(&s);
            TlsX509ListAppendDer(list, bytes, n, &s);
            ExerciseList(list);
            TlsX509ListFree(list);
            break;
        }
        case 1:
        {
            TlsX509List* list = TlsX509ListCreate(&s);
            TlsX509ListAppendPem(list, reinterpret_cast<const char*>(bytes), n, &s);
            ExerciseList(list);
            TlsX509ListFree(list);
            break;
        }
        case 2:
            TlsKeyFree(TlsKeyParseDer(bytes, n, nullptr, 0, &s));
            break;
        case 3:
            TlsKeyFree(TlsKeyParsePem(reinterpret_cast<const char*>(bytes), n, "password", 8, &s));
            break;
        default:
        {
            TlsX509List* list = TlsX509ListParseDer(bytes, n, &s);
            if (list != nullptr)
                ExerciseList(list);
            TlsX509ListFree(list);
            break;
        }
    }
    return 0;
}
