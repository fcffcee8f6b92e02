#include "Runtime/Logging/SystemConsole.h"
#include "Runtime/Logging/LogAssert.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <unistd.h>

namespace
{
    std::atomic<FILE*> gSystemLogStream { nullptr };
    std::atomic<int> gDebugAlertCount { 0 };

    void WaitUntilDismissed(const char*)
    {
        if (isatty(STDIN_FILENO))
        {
            std::fprintf(stdout, "Press Enter to go on.\n");
            std::fflush(stdout);
            for (int c = std::getchar(); c != '\n' && c != EOF; c = std::getchar())
            {
            }
            return;
        }
        while (!IsDebuggerAttached())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    std::atomic<DebugAlertWaitFunction> gDebugAlertWait { &WaitUntilDismissed };
}

int ParseTracerPid(const char* statusText)
{
    if (statusText == nullptr)
        return 0;
    const char* line = statusText;
    while (line != nullptr && *line != '\0')
    {
        if (std::strncmp(line, "TracerPid:", 10) == 0)
        {
            const char* p = line + 10;
            while (*p == ' ' || *p == '\t')
                ++p;
            long pid = 0;
            while (*p >= '0' && *p <= '9' && pid < 0x7FFFFFFF)
                pid = pid * 10 + (*p++ - '0');
            return static_cast<int>(pid);
        }
        line = std::strchr(line, '\n');
        if (line != nullptr)
            ++line;
    }
    return 0;
}

bool IsDebuggerAttached()
{
    FILE* file = std::fopen("/proc/self/status", "r");
    if (file == nullptr)
        return false;
    char text[4096];
    const size_t count = std::fread(text, 1, sizeof(text) - 1, file);
    std::fclose(file);
    text[count] = '\0';
    return ParseTracerPid(text) != 0;
}

bool SystemLogConsoleHook(int level, const char* format, va_list args)
{
    FILE* stream = gSystemLogStream.load();
    if (stream == nullptr)
        stream = stderr;
    std::vfprintf(stream, format, args);
    std::fflush(stream);
    return true;
}

bool InstallSystemLogConsoleHook()
{
    if (IsDebuggerAttached())
        return false;
    SetConsoleHook(&SystemLogConsoleHook);
    return true;
}

void SetSystemLogStream(FILE* stream)
{
    gSystemLogStream.store(stream);
}

void ShowDebugAlert(const char* message)
{
    gDebugAlertCount.fetch_add(1);
    PrintfConsole("Debug: %s [Ok]\n", message != nullptr ? message : "");
}

void ShowDebugWaitAlert(const char* message)
{
    ShowDebugAlert(message);
    gDebugAlertWait.load()(message);
}

void SetDebugAlertWaitFunction(DebugAlertWaitFunction wait)
{
    gDebugAlertWait.store(wait != nullptr ? wait : &WaitUntilDismissed);
}

int GetDebugAlertCount()
{
    return gDebugAlertCount.load();
}
