/*
 * Bridges script strings and native text for the rest of the library. View borrows a string's
 * UTF-16 units without copying, so it must not outlive the string, and it turns null into an empty
 * view. Raise does not return.
 */
#pragma once

// Helpers the library's files share: text conversion and raising the library's exceptions.

#include "Platform/Kavrin/Kavrin.h"

#include <string>
#include <string_view>

namespace bcl::detail
{
inline std::u16string_view View(kavrin::String* s)
{
    return s ? std::u16string_view(kavrin_string_chars(s), static_cast<size_t>(kavrin_string_length(s))) : std::u16string_view();
}

inline kavrin::String* NewString(std::u16string_view text)
{
    return kavrin_string_new_utf16(text.data(), text.size());
}

inline kavrin::String* NewAscii(std::string_view text)
{
    return kavrin_string_new_len(text.data(), text.size());
}

std::string Utf8(kavrin::String* s);
std::u16string Utf16(std::string_view utf8);

[[noreturn]] void Raise(kavrin::Class* klass, const std::string& message);
[[noreturn]] void RaiseFormat(const char* message = nullptr);
}
