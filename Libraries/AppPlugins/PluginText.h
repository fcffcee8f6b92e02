#pragma once

// Text the plug-in natives take from script code, as UTF-8.

#include "Platform/Kavrin/Kavrin.h"

#include <string>

namespace AppPlugins
{
// The empty text for null.
inline std::string PluginUtf8(kavrin::String* s)
{
    if (s == nullptr)
        return std::string();
    size_t length = 0;
    char* text = kavrin_string_to_utf8(s, &length);
    std::string result(text, length);
    kavrin_free(text);
    return result;
}
}
