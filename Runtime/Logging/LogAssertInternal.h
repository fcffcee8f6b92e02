#pragma once

// Pieces shared by the logging sources; not for use outside Runtime/Logging.

#include "Runtime/Logging/LogAssert.h"

#include <cstddef>

// Allocations of the logging itself (handler chain, long texts), under the "Log" label.
void* LogAllocate(size_t size);
void LogFree(void* p);

// A formatted text on the stack, or on the heap when it does not fit.
class LogTextBuffer
{
public:
    LogTextBuffer() { m_Inline[0] = '\0'; }
    ~LogTextBuffer();
    LogTextBuffer(const LogTextBuffer&) = delete;
    LogTextBuffer& operator=(const LogTextBuffer&) = delete;

    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void VFormat(const char* format, va_list args);
    const char* c_str() const { return m_Heap != nullptr ? m_Heap : m_Inline; }

private:
    char m_Inline[1024];
    char* m_Heap = nullptr;
};

// Emits a record that went through the stack-trace stage (class, nesting guard, observer,
// callbacks, handler chain, console line).
void EmitLogEntry(const LogMessageInfo& record);

