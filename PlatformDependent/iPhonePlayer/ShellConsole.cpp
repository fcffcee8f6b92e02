/*
 * Forwards the shell's hook and stream settings to the engine's console, and turns its
 * printf-style messages into log entries or console lines. The log functions format the whole text
 * first and pass it on with its file and line, while the plain console print hands its arguments
 * on unformatted.
 */
#include "PlatformDependent/iPhonePlayer/ShellConsole.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/SystemConsole.h"

#include <string>

ZolvaConsoleLogHandler ZolvaGetConsoleLogHandler() { return GetConsoleHook(); }

void ZolvaSetConsoleLogHandler(ZolvaConsoleLogHandler handler) { SetConsoleHook(handler); }

void ZolvaSetSystemLogStream(FILE* stream) { SetSystemLogStream(stream); }

bool ZolvaInstallSystemLogConsoleHook() { return InstallSystemLogConsoleHook(); }

bool ZolvaConsoleCopiesToSystemLog() { return GetConsoleHook() == &SystemLogConsoleHook; }

namespace
{
    // The text in full, however long.
    std::string FormatShellLogText(const char* format, va_list args)
    {
        // Measuring uses up an argument list, so it works on a copy and leaves `args` for the real
        // formatting.
        va_list measure;
        va_copy(measure, args);
        const int length = std::vsnprintf(nullptr, 0, format, measure);
        va_end(measure);
        std::string text(length > 0 ? (size_t)length : 0, '\0');
        // A negative length (a formatting error) or zero yields an empty text. The extra byte in
        // the size is the string's own terminator.
        if (length > 0)
            std::vsnprintf(text.data(), text.size() + 1, format, args);
        return text;
    }
}

void ZolvaLogError(const char* file, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = FormatShellLogText(format, args);
    va_end(args);
    LogString(text.c_str(), 0, file, line, kLogModeError, 0, 0);
}

void ZolvaLogInfo(const char* file, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = FormatShellLogText(format, args);
    va_end(args);
    LogString(text.c_str(), 0, file, line, kLogModeLog, 0, 0);
}

void ZolvaPrintConsole(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ConsoleVPrintf(5, format, args);
    va_end(args);
}
