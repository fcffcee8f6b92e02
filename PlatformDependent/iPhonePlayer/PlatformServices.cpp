#include "PlatformDependent/iPhonePlayer/PlatformServices.h"

#include "Platform/Fonts/FontLookup.h"
#include "Platform/Kavrin/Kavrin.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace
{
    bool gHasException = false;
    std::string gException[3];
}

SystemFont ZolvaFindSystemFont(const core::string& family, bool bold, bool italic)
{
    SystemFont font;
    zplatform::FontMatch match = zplatform::FindSystemFont(std::string(family.c_str(), family.size()), bold, italic);
    if (!match.found)
        return font;
    font.fontName = match.fontName.c_str();
    font.familyName = match.familyName.c_str();
    font.styleName = match.styleName.c_str();
    font.filePath = match.filePath.c_str();
    font.bold = match.bold;
    font.italic = match.italic;
    return font;
}

void ZolvaGetFallbackFontNames(dynamic_array<core::string>& names)
{
    names.clear();
    for (const std::string& name : zplatform::GetFallbackFontNames())
        names.push_back(core::string(name.c_str()));
}

void ZolvaToLowerASCII(core::string& text)
{
    for (size_t i = 0; i < text.size(); ++i)
    {
        char& c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    }
}

core::string ZolvaStringFromPlatform(const std::string* text)
{
    return text == nullptr ? core::string() : core::string(text->c_str(), text->size());
}

std::string ZolvaPlatformStringFromEngine(const core::string& text)
{
    return std::string(text.c_str(), text.size());
}

std::string ZolvaPlatformStringFromC(const char* text)
{
    return text == nullptr ? std::string() : std::string(text);
}

void ZolvaSetUnhandledExceptionInfo(const char* name, const char* message, const char* stackTrace)
{
    gHasException = true;
    gException[0] = name != nullptr ? name : "";
    gException[1] = message != nullptr ? message : "";
    gException[2] = stackTrace != nullptr ? stackTrace : "";
}

bool ZolvaHasUnhandledExceptionInfo() { return gHasException; }
const char* ZolvaGetUnhandledExceptionInfo(int index) { return index >= 0 && index < 3 ? gException[index].c_str() : nullptr; }

ScriptingArrayPtr ZolvaStringsToScriptArray(const dynamic_array<core::string>& strings)
{
    if (!IsScriptingBridgeInitialized() || !kavrin_is_initialized())
        return nullptr;
    ScriptingArrayPtr array = ScriptingArrayNew(GetCorlibClass("System", "String"), sizeof(void*), strings.size());
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < strings.size(); ++i)
        *static_cast<ScriptingStringPtr*>(ScriptingArrayElementPtr(array, i, sizeof(void*))) =
            ScriptingStringNewWithLength(strings[i].c_str(), strings[i].size());
    return array;
}
