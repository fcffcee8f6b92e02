/*
 * Stores a private copy of the process arguments and answers option and value queries from it.
 * SetupCommandLine must run first: it replaces the copy, then derives the mode flags and
 * stack-trace settings through the same lookups that callers use. Option names are matched by
 * FindOption, while IsCommandLineValue decides where an option's values end. The state is held in
 * unlocked globals.
 */
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
    // A private copy of the arguments on the C heap: it must exist before the memory manager,
    // and must not depend on the caller keeping its array alive.
    int gArgc = 0;
    char** gArgv = nullptr;
    bool gBatchMode = false;
    bool gTestMode = false;
    bool gAutomatedMode = false;

    // Resets pointer and count together, so a repeated call frees nothing twice and later lookups
    // see an empty list.
    void FreeArguments()
    {
        if (gArgv != nullptr)
        {
            for (int i = 0; i < gArgc; ++i)
                std::free(gArgv[i]);
            std::free(gArgv);
        }
        gArgv = nullptr;
        gArgc = 0;
    }

    // Its static instance releases the copy when static objects are destroyed at exit.
    struct ArgumentsOwner
    {
        ~ArgumentsOwner() { FreeArguments(); }
    };
    ArgumentsOwner gArgumentsOwner;

    // argument == "-" + name, ASCII case-insensitive.
    bool IsOption(const char* argument, const char* name)
    {
        if (argument == nullptr || argument[0] != '-' || name == nullptr)
            return false;
        return StrICmp(argument + 1, name) == 0;
    }

    // Starts at 1 to skip the program path. The first match wins, so a repeated option is read
    // from its first occurrence; -1 means absent.
    int FindOption(const char* name)
    {
        for (int i = 1; i < gArgc; ++i)
            if (IsOption(gArgv[i], name))
                return i;
        return -1;
    }

    void ApplyStackTraceOptions()
    {
        if (CommandLineHasArgument("stackTraceLogType"))
        {
            const int index = FindOption("stackTraceLogType");
            // When the option is the last argument, index + 1 equals gArgc and the lookup returns
            // null, which ends in the warning below with an empty value.
            const char* value = GetCommandLineValueArgument(index + 1);
            // The values are compared case-sensitively, unlike option names: "none" is rejected.
            if (value != nullptr && std::strcmp(value, "None") == 0)
                SetStackTraceTypeForAll(kStackTraceLogNone);
            else if (value != nullptr && std::strcmp(value, "ScriptOnly") == 0)
                SetStackTraceTypeForAll(kStackTraceLogScriptOnly);
            else if (value != nullptr && std::strcmp(value, "Full") == 0)
                SetStackTraceTypeForAll(kStackTraceLogFull);
            else
            {
                char message[256];
                std::snprintf(message, sizeof(message), "-stackTraceLogType ignored: expected None, ScriptOnly or Full, got '%.64s'", value != nullptr ? value : "");
                LogString(message, 0, __FILE__, __LINE__, kLogModeWarningNoStackTrace, 0, 0);
            }
        }

        if (CommandLineHasArgument("forceFullStacktrace"))
        {
            const int index = FindOption("forceFullStacktrace");
            // Takes values up to the next option or empty argument. An unknown name is warned
            // about and skipped, so the names after it still apply.
            for (int i = index + 1; i < gArgc; ++i)
            {
                const char* value = GetCommandLineValueArgument(i);
                if (value == nullptr)
                    break;
                bool known = false;
                for (int type = 0; type < kLogTypeCount; ++type)
                {
                    if (std::strcmp(value, GetLogTypeName(type)) == 0)
                    {
                        ForceStackTraceType(type, kStackTraceLogFull);
                        known = true;
                    }
                }
                if (!known)
                {
                    char message[256];
                    std::snprintf(message, sizeof(message), "-forceFullStacktrace: unknown log type '%.64s'", value);
                    LogString(message, 0, __FILE__, __LINE__, kLogModeWarningNoStackTrace, 0, 0);
                }
            }
        }
    }
}

// Lets negative numbers and a lone dash pass as values: "-5" and "-" are accepted, "-batchmode"
// and "" are not.
bool IsCommandLineValue(const char* argument)
{
    if (argument == nullptr || argument[0] == '\0')
        return false;
    if (argument[0] != '-')
        return true;
    const char second = argument[1];
    return second == '\0' || (second >= '0' && second <= '9');
}

void SetupCommandLine(int argc, const char* const* argv)
{
    // Pointers obtained earlier from GetCommandLineArgv become invalid here.
    FreeArguments();
    if (argc > 0 && argv != nullptr)
    {
        // The extra zeroed slot leaves the array null-terminated, like the argv of main.
        gArgv = static_cast<char**>(std::calloc(static_cast<size_t>(argc) + 1, sizeof(char*)));
        if (gArgv != nullptr)
        {
            gArgc = argc;
            // A null argument becomes "" so that later ones keep their index. Should strdup fail,
            // the slot stays null, which IsOption and IsCommandLineValue both accept.
            for (int i = 0; i < argc; ++i)
                gArgv[i] = strdup(argv[i] != nullptr ? argv[i] : "");
        }
    }

    // These lookups read gArgv, so they must follow the copy. Running setup again overwrites a
    // mode chosen through SetBatchMode.
    gBatchMode = CommandLineHasArgument("batchmode");
    gTestMode = CommandLineHasArgument("runTests") || CommandLineHasArgument("runEditorTests");
    gAutomatedMode = CommandLineHasArgument("automated");
    ApplyStackTraceOptions();
}

int GetCommandLineArgc()
{
    return gArgc;
}

const char* const* GetCommandLineArgv()
{
    return gArgv;
}

bool CommandLineHasArgument(const char* name)
{
    return FindOption(name) >= 0;
}

// For "-scenes a -5 -quit b", asking for "scenes" gives "a" and "-5"; "-quit" stops the
// collection.
dynamic_array<core::string> GetCommandLineArgumentValues(const char* name)
{
    dynamic_array<core::string> values(kMemString);
    const int index = FindOption(name);
    if (index < 0)
        return values;
    for (int i = index + 1; i < gArgc; ++i)
    {
        const char* value = GetCommandLineValueArgument(i);
        if (value == nullptr)
            break;
        values.push_back(core::string(value));
    }
    return values;
}

// An absent option and one without a value both give an empty string; CommandLineHasArgument tells
// them apart.
core::string GetCommandLineArgumentValue(const char* name)
{
    const int index = FindOption(name);
    const char* value = index >= 0 ? GetCommandLineValueArgument(index + 1) : nullptr;
    return core::string(value != nullptr ? value : "");
}

const char* GetCommandLineValueArgument(int index)
{
    if (index < 0 || index >= gArgc)
        return nullptr;
    return IsCommandLineValue(gArgv[index]) ? gArgv[index] : nullptr;
}

bool IsBatchMode()
{
    return gBatchMode;
}

void SetBatchMode(bool batchMode)
{
    gBatchMode = batchMode;
}

bool IsTestMode()
{
    return gTestMode;
}

bool IsAutomatedMode()
{
    return gAutomatedMode;
}

bool IsInteractiveSession()
{
    return !gBatchMode && !gAutomatedMode && !gTestMode;
}
