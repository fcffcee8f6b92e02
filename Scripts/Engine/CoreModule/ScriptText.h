#pragma once

// Script strings as UTF-8 for script code that builds or inspects text in C++.

#include "Platform/Kavrin/Kavrin.h"

#include <string>

namespace ZolvaEngine
{
// The UTF-8 text of a script string; empty for null.
inline std::string ScriptText(kavrin::String* text)
{
    size_t length = 0;
    char* bytes = text ? kavrin_string_to_utf8(text, &length) : nullptr;
    std::string result = bytes ? std::string(bytes, length) : std::string();
    kavrin_free(bytes);
    return result;
}

// Every occurrence of `from` replaced by `to`, left to right, replacements not searched again.
inline std::string ReplacedText(std::string text, const std::string& from, const std::string& to)
{
    if (from.empty())
        return text;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}
}
