// libFuzzer target: arbitrary bytes as a JSON text read by the JSON reader into values of every
// basic kind, containers and nested members. Bad text must end in a failed parse or converted
// values, never in a crash, a hang or an unbounded allocation (the parse is iterative, so deep
// nesting cannot exhaust the stack).
//
// Built only with -DZOLVA_FUZZ=ON and clang (see docs/Testing.md).

#include "Modules/JsonSerialization/JSONRead.h"
#include "Modules/JsonSerialization/JSONWrite.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <cstdarg>
#include <string>

namespace
{
    bool QuietConsole(int, const char*, va_list) { return false; }
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    GetMemoryManager().InitializeMainThread();
    RunStaticInitCreate();
    SetConsoleHook(&QuietConsole);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Every byte of the input, NULs included.
    JSONRead reader(reinterpret_cast<const char*>(data), size, 0);
    int32_t i = 0;
    uint8_t flag = 0;
    int64_t big = 0;
    uint64_t ubig = 0;
    double d = 0;
    float f = 0;
    bool b = false;
    core::string s;
    dynamic_array<int32_t> ints(kMemTempAlloc);
    dynamic_array<core::string> strings(kMemTempAlloc);
    reader.Transfer(i, "i");
    reader.Transfer(flag, "flag", 0x100);
    reader.Transfer(big, "big");
    reader.Transfer(ubig, "ubig");
    reader.Transfer(d, "d");
    reader.Transfer(f, "f");
    reader.Transfer(b, "b");
    reader.Transfer(s, "s");
    reader.Transfer(ints, "ints");
    reader.Transfer(strings, "strings");
    if (reader.BeginMember("o", 0, "Nested"))
    {
        reader.Transfer(i, "i");
        reader.LookupVersion();
        reader.Transfer(ints, "data");
        reader.EndMember();
    }
    // What was read writes back out.
    JSONWrite writer;
    writer.Transfer(s, "s");
    writer.Transfer(ints, "ints");
    writer.Transfer(d, "d");
    core::string out;
    writer.OutputToString(out, kJSONOutputPretty);
    return 0;
}
