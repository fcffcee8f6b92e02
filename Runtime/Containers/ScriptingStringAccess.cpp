/*
 * Turns managed strings into UTF-8 engine strings through one process-wide accessor pointer. The
 * conversion starts from the null-checked read, so it sees length zero when there is nothing to
 * convert. It then writes into scratch memory and copies the exact byte count into a result under
 * the caller's label.
 */
#include "Runtime/Containers/ScriptingStringAccess.h"

#include "Runtime/Containers/LabelledBlock.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    ScriptingStringGetCharsFunction gGetChars = nullptr;
}

void SetScriptingStringGetChars(ScriptingStringGetCharsFunction function)
{
    gGetChars = function;
}

ScriptingStringGetCharsFunction GetScriptingStringGetChars()
{
    return gGetChars;
}

ScriptingStringChars ScriptingStringGetChars(ScriptingStringPtr string)
{
    if (string == nullptr || gGetChars == nullptr)
        return ScriptingStringChars{ nullptr, 0 };
    ScriptingStringChars result = gGetChars(string);
    // A negative length must not get through: cast to size_t for the buffer size, it would become
    // huge.
    if (result.chars == nullptr || result.length < 0)
        result.length = 0;
    return result;
}

core::string ScriptingStringToCoreString(ScriptingStringPtr string, MemLabelId label)
{
    ScriptingStringChars chars = ScriptingStringGetChars(string);
    core::string result(label);
    if (chars.length == 0)
        return result;
    // Up to 4 bytes per unit. Short strings convert on the stack so the common case
    // allocates only the result; longer ones use a temporary block under label 1.
    const size_t bufferSize = (size_t)chars.length * 4;
    alignas(16) char stackBuffer[2000];
    LabelledBlock heapBuffer;
    char* buffer = stackBuffer;
    // 499 units need 1996 bytes and stay on the stack; 500 need 2000 and take the block.
    if (bufferSize > 1999)
    {
        heapBuffer.label = kMemTempAlloc;
        heapBuffer.ptr = MallocWithLabel(bufferSize, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
        buffer = (char*)heapBuffer.ptr;
    }
    int byteCount = 0;
    // A failed allocation or conversion leaves the result empty.
    if (buffer != nullptr && ConvertUTF16toUTF8(chars.chars, chars.length, buffer, byteCount))
        result.assign(buffer, (size_t)byteCount);
    heapBuffer.Free();
    return result;
}
