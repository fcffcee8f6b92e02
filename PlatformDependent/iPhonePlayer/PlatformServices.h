#pragma once

// Small services of the platform layer: system font lookup, string conversions, and the slots
// filled for crash reports.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"

#include "Runtime/Scripting/ScriptingTypes.h"

#include <string>

struct SystemFont
{
    core::string fontName;
    core::string familyName;
    core::string styleName;
    core::string filePath;
    bool bold = false;
    bool italic = false;
};

// The matching installed font; four empty strings and both flags false when none matches.
SystemFont ZolvaFindSystemFont(const core::string& family, bool bold, bool italic);
void ZolvaGetFallbackFontNames(dynamic_array<core::string>& names);
// "A" to "Z" become lower case; other bytes stay.
void ZolvaToLowerASCII(core::string& text);

// Platform strings are UTF-8 byte strings here.
core::string ZolvaStringFromPlatform(const std::string* text);
std::string ZolvaPlatformStringFromEngine(const core::string& text);
std::string ZolvaPlatformStringFromC(const char* text);

// A script string array with one new string per engine string, in order; null while the
// scripting runtime is not up.
ScriptingArrayPtr ZolvaStringsToScriptArray(const dynamic_array<core::string>& strings);

// Crash-context slots: the unhandled script exception (name, message, stack trace).
void ZolvaSetUnhandledExceptionInfo(const char* name, const char* message, const char* stackTrace);
bool ZolvaHasUnhandledExceptionInfo();
const char* ZolvaGetUnhandledExceptionInfo(int index);
