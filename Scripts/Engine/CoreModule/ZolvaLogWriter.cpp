// ZolvaEngine.ZolvaLogWriter: the console output of script code. Everything written goes to the
// engine's console log unchanged (no line break added). The runtime has no console class of its
// own, so the installed writer is kept here.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

KAVRIN_DECLARE_CLASS(ZolvaEngine_ZolvaLogWriter);

namespace ZolvaEngine
{
struct ZolvaLogWriter
{
    // The header stays first because InstallAsConsoleOutput casts the raw object from
    // kavrin_object_new straight to this type.
    kavrin::Object header;
    kavrin::String* CoreNewLine;
};

void ZolvaLogWriter_InstallAsConsoleOutput();

namespace
{
using kavrin::String;

KAVRIN_EXTERN(WriteStringToZolvaLogImpl, "ZolvaEngine.ZolvaLogWriter::WriteStringToZolvaLogImpl(System.String)", void(String*));

struct ZolvaLogWriterStatics
{
    // Written only by InstallAsConsoleOutput, so a writer is available from get_ConsoleOutput only
    // after that call.
    ZolvaLogWriter* consoleOutput;
};

void ZolvaLogWriter_ctor(ZolvaLogWriter* self) { self->CoreNewLine = kavrin_string_new("\n"); }

// The common end of the three Write overloads. A null string is dropped here, while an empty one
// still goes to the log binding.
void ZolvaLogWriter_WriteToLog(String* s)
{
    if (s != nullptr)
        WriteStringToZolvaLogImpl(s);
}

String* ZolvaLogWriter_get_Encoding(ZolvaLogWriter*) { return kavrin_string_new("utf-8"); }
// One UTF-16 code unit becomes a string of length 1, so each character written costs a string
// allocation and a log call.
void ZolvaLogWriter_WriteChar(ZolvaLogWriter*, char16_t value) { ZolvaLogWriter_WriteToLog(kavrin_string_new_utf16(&value, 1)); }
void ZolvaLogWriter_WriteString(ZolvaLogWriter*, String* s) { ZolvaLogWriter_WriteToLog(s); }

void ZolvaLogWriter_WriteBuffer(ZolvaLogWriter*, kavrin::ArrayOf<char16_t>* buffer, int32_t index, int32_t count)
{
    if (buffer == nullptr)
        kavrin_raise_argument_null("buffer");
    // The sum is formed in 64 bits: index 2147483647 with count 1 gives 2147483648 and is refused,
    // where a 32-bit sum would overflow. For a buffer of length 10, index 8 with count 2 passes
    // and count 3 does not.
    if (index < 0 || count < 0 || static_cast<int64_t>(index) + count > buffer->length)
        kavrin_raise_argument_out_of_range("count");
    ZolvaLogWriter_WriteToLog(kavrin_string_new_utf16(buffer->data() + index, static_cast<size_t>(count)));
}

ZolvaLogWriter* ZolvaLogWriter_get_ConsoleOutput()
{
    return kavrin::ClassStatics<ZolvaLogWriterStatics>(ZolvaEngine_ZolvaLogWriter)->consoleOutput;
}
}

void ZolvaLogWriter_InstallAsConsoleOutput()
{
    auto* writer = reinterpret_cast<ZolvaLogWriter*>(kavrin_object_new(ZolvaEngine_ZolvaLogWriter));
    // The constructor is called by hand before the writer is stored, so get_ConsoleOutput hands
    // out an object whose CoreNewLine is set. A second install replaces the first writer.
    ZolvaLogWriter_ctor(writer);
    kavrin::ClassStatics<ZolvaLogWriterStatics>(ZolvaEngine_ZolvaLogWriter)->consoleOutput = writer;
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_ZolvaLogWriter, ZolvaLogWriter, kCoreModuleAssembly, "internal sealed class ZolvaEngine.ZolvaLogWriter")
    KAVRIN_FIELD(CoreNewLine, "protected")
    KAVRIN_STATICS(ZolvaLogWriterStatics)
    KAVRIN_STATIC_FIELD(consoleOutput, "private static")
    KAVRIN_METHOD(ZolvaLogWriter_ctor, "public .ctor()")
    KAVRIN_METHOD(ZolvaLogWriter_InstallAsConsoleOutput, "public static InstallAsConsoleOutput()")
    KAVRIN_METHOD(ZolvaLogWriter_get_ConsoleOutput, "public static get_ConsoleOutput()")
    KAVRIN_METHOD(ZolvaLogWriter_get_Encoding, "public get_Encoding()")
    KAVRIN_METHOD(ZolvaLogWriter_WriteToLog, "public static WriteToLog(s)")
    KAVRIN_METHOD(WriteStringToZolvaLogImpl, "private static WriteStringToZolvaLogImpl(message)")
    KAVRIN_METHOD(ZolvaLogWriter_WriteChar, "public Write(value)")
    KAVRIN_METHOD(ZolvaLogWriter_WriteString, "public Write(s)")
    KAVRIN_METHOD(ZolvaLogWriter_WriteBuffer, "public Write(buffer, index, count)")
KAVRIN_END_CLASS()
