// System.Char's Unicode tests (ICU's character database, the general categories) and the members
// of System.String that search and rebuild text. Indices and lengths count UTF-16 code units; a
// lone surrogate is a code unit like any other (never a letter, never case-mapped).

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"

#include <unicode/uchar.h>

#include <cstring>
#include <string>

namespace bcl
{
namespace
{
// The code unit is widened to a code point on its own, so half of a surrogate pair gets ICU's
// surrogate category, which matches none of the tests below. Characters outside the basic plane
// are therefore never classified as letters, digits or spaces here.
int8_t BclStringCategory(char16_t c) { return u_charType(static_cast<UChar32>(c)); }

const char16_t* BclStringChars(String* s) { return kavrin_string_chars(s); }

String* BclStringFrom(const char16_t* chars, size_t length) { return kavrin_string_new_utf16(chars, length); }

// Managed instance methods must raise a null reference error when called on null. These are plain
// functions with no receiver check of their own, so the public methods call this before they read
// the length.
void BclStringRequire(String* self)
{
    if (self == nullptr)
        kavrin_raise_null_reference();
}

// First ordinal match of value in self at or after start; value's length 0 matches at start.
int32_t BclStringFind(String* self, String* value, int32_t start)
{
    const int32_t length = kavrin_string_length(self), count = kavrin_string_length(value);
    const char16_t* chars = BclStringChars(self);
    const char16_t* wanted = BclStringChars(value);
    // The bound stops at the last start where value still fits: length 5 and count 2 try starts up
    // to 3. A value longer than the remaining text skips the loop and gives -1. The count test
    // comes first, so an empty value matches without comparing memory, even at start == length.
    for (int32_t i = start; i + count <= length; ++i)
        if (count == 0 || std::memcmp(chars + i, wanted, static_cast<size_t>(count) * sizeof(char16_t)) == 0)
            return i;
    return -1;
}
}

// ---- System.Char ------------------------------------------------------------------------------

bool Char_IsLetter(char16_t c)
{
    const int8_t category = BclStringCategory(c);
    return category == U_UPPERCASE_LETTER || category == U_LOWERCASE_LETTER || category == U_TITLECASE_LETTER ||
           category == U_MODIFIER_LETTER || category == U_OTHER_LETTER;
}

// Only decimal digits count. Other numeric characters, such as fractions, superscripts and Roman
// numerals, have different categories and are refused, while decimal digits of non-Latin scripts
// are accepted.
bool Char_IsDigit(char16_t c) { return BclStringCategory(c) == U_DECIMAL_DIGIT_NUMBER; }

bool Char_IsLetterOrDigit(char16_t c) { return Char_IsLetter(c) || Char_IsDigit(c); }

bool Char_IsWhiteSpace(char16_t c)
{
    // The separators plus the control characters that break text (tab to carriage return, next line).
    if ((c >= u'\t' && c <= u'\r') || c == 0x85)
        return true;
    // The control characters handled above have the control category, so this test alone would
    // miss them. The no-break space U+00A0 is a space separator and is accepted here.
    const int8_t category = BclStringCategory(c);
    return category == U_SPACE_SEPARATOR || category == U_LINE_SEPARATOR || category == U_PARAGRAPH_SEPARATOR;
}

// Titlecase letters have their own category, so they are neither upper nor lower case, although
// Char_IsLetter accepts them.
bool Char_IsUpper(char16_t c) { return BclStringCategory(c) == U_UPPERCASE_LETTER; }

bool Char_IsLower(char16_t c) { return BclStringCategory(c) == U_LOWERCASE_LETTER; }

char16_t Char_ToUpper(char16_t c)
{
    // This is ICU's simple one-to-one mapping, independent of locale. A character whose uppercase
    // form needs several letters, such as the German sharp s, comes back unchanged.
    const UChar32 mapped = u_toupper(static_cast<UChar32>(c));
    // A mapping that leaves the basic plane cannot be held in one code unit: the character stays.
    return mapped <= 0xFFFF ? static_cast<char16_t>(mapped) : c;
}

char16_t Char_ToLower(char16_t c)
{
    const UChar32 mapped = u_tolower(static_cast<UChar32>(c));
    // The same rule as in Char_ToUpper applies: a result too large for one code unit leaves the
    // character as it was.
    return mapped <= 0xFFFF ? static_cast<char16_t>(mapped) : c;
}

// ---- System.String ----------------------------------------------------------------------------

String* String_Substring(String* self, int32_t startIndex)
{
    BclStringRequire(self);
    const int32_t length = kavrin_string_length(self);
    // A start equal to the length is allowed and yields empty text. The check has to come before
    // the subtraction below, so that the length handed on is never negative and an error names
    // startIndex.
    if (startIndex < 0 || startIndex > length)
        kavrin_raise_argument_out_of_range("startIndex");
    return String_Substring2(self, startIndex, length - startIndex);
}

String* String_Substring2(String* self, int32_t startIndex, int32_t length)
{
    BclStringRequire(self);
    const int32_t total = kavrin_string_length(self);
    if (startIndex < 0 || startIndex > total)
        kavrin_raise_argument_out_of_range("startIndex");
    // Comparing with total - startIndex avoids the sum startIndex + length, which could overflow
    // int32_t. The start was checked first, so the difference is never negative.
    if (length < 0 || length > total - startIndex)
        kavrin_raise_argument_out_of_range("length");
    // Taking the whole text returns the same object, with no allocation. Callers must not assume
    // that the result is a new string.
    if (startIndex == 0 && length == total)
        return self;
    return BclStringFrom(BclStringChars(self) + startIndex, static_cast<size_t>(length));
}

String* String_Insert(String* self, int32_t startIndex, String* value)
{
    BclStringRequire(self);
    if (value == nullptr)
        kavrin_raise_argument_null("value");
    const int32_t length = kavrin_string_length(self);
    // A start equal to the length is valid and appends. Inserting "XY" into "abc" at 1 joins "a",
    // "XY" and "bc" into "aXYbc".
    if (startIndex < 0 || startIndex > length)
        kavrin_raise_argument_out_of_range("startIndex");
    const char16_t* chars = BclStringChars(self);
    std::u16string text(chars, static_cast<size_t>(startIndex));
    text.append(BclStringChars(value), static_cast<size_t>(kavrin_string_length(value)));
    text.append(chars + startIndex, static_cast<size_t>(length - startIndex));
    return BclStringFrom(text.data(), text.size());
}

String* String_Remove(String* self, int32_t startIndex)
{
    BclStringRequire(self);
    // Unlike Substring, the start must name a character: removing "from the end" is refused.
    if (startIndex < 0 || startIndex >= kavrin_string_length(self))
        kavrin_raise_argument_out_of_range("startIndex");
    // Everything before the start is kept, so startIndex 0 gives an empty string.
    return BclStringFrom(BclStringChars(self), static_cast<size_t>(startIndex));
}

String* String_Remove2(String* self, int32_t startIndex, int32_t count)
{
    BclStringRequire(self);
    const int32_t length = kavrin_string_length(self);
    // This overload accepts a start equal to the length, but then only a count of 0 passes the
    // next check. String_Remove refuses that start.
    if (startIndex < 0 || startIndex > length)
        kavrin_raise_argument_out_of_range("startIndex");
    if (count < 0 || count > length - startIndex)
        kavrin_raise_argument_out_of_range("count");
    const char16_t* chars = BclStringChars(self);
    std::u16string text(chars, static_cast<size_t>(startIndex));
    // The tail begins after the removed span. For "abcdef" with start 1 and count 2, "a" is
    // followed by three units from index 3, giving "adef".
    text.append(chars + startIndex + count, static_cast<size_t>(length - startIndex - count));
    return BclStringFrom(text.data(), text.size());
}

int32_t String_IndexOfChar(String* self, char16_t value) { return String_IndexOfCharFrom(self, value, 0); }

int32_t String_IndexOfCharFrom(String* self, char16_t value, int32_t startIndex)
{
    BclStringRequire(self);
    const int32_t length = kavrin_string_length(self);
    // Starting at the length is allowed and finds nothing, so a caller can resume at the index
    // after its last match without a special case.
    if (startIndex < 0 || startIndex > length)
        kavrin_raise_argument_out_of_range("startIndex");
    const char16_t* chars = BclStringChars(self);
    for (int32_t i = startIndex; i < length; ++i)
        if (chars[i] == value)
            return i;
    return -1;
}

int32_t String_IndexOf(String* self, String* value) { return String_IndexOfFrom(self, value, 0); }

int32_t String_IndexOfFrom(String* self, String* value, int32_t startIndex)
{
    BclStringRequire(self);
    if (value == nullptr)
        kavrin_raise_argument_null("value");
    // The start may equal the length: an empty value is then found at that index and any other
    // value gives -1.
    if (startIndex < 0 || startIndex > kavrin_string_length(self))
        kavrin_raise_argument_out_of_range("startIndex");
    return BclStringFind(self, value, startIndex);
}

int32_t String_LastIndexOfChar(String* self, char16_t value)
{
    BclStringRequire(self);
    const int32_t length = kavrin_string_length(self);
    // Empty text has no last character to start from, so it answers -1 here instead of passing -1
    // on as a start.
    return length == 0 ? -1 : String_LastIndexOfCharFrom(self, value, length - 1);
}

int32_t String_LastIndexOfCharFrom(String* self, char16_t value, int32_t startIndex)
{
    BclStringRequire(self);
    const int32_t length = kavrin_string_length(self);
    // Empty text returns before the range check, so on an empty string no startIndex raises an
    // error.
    if (length == 0)
        return -1;
    // The search runs backwards from startIndex, so it must name a character.
    if (startIndex < 0 || startIndex >= length)
        kavrin_raise_argument_out_of_range("startIndex");
    const char16_t* chars = BclStringChars(self);
    for (int32_t i = startIndex; i >= 0; --i)
        if (chars[i] == value)
            return i;
    return -1;
}

int32_t String_LastIndexOf(String* self, String* value)
{
    BclStringRequire(self);
    if (value == nullptr)
        kavrin_raise_argument_null("value");
    const int32_t length = kavrin_string_length(self), count = kavrin_string_length(value);
    // The empty text is found at the last start the backward search reads.
    if (count == 0)
        return length == 0 ? 0 : length - 1;
    const char16_t* chars = BclStringChars(self);
    const char16_t* wanted = BclStringChars(value);
    // The search starts at the last place where value fits. If value is longer than the text, that
    // start is negative, the loop does not run and the result is -1.
    for (int32_t i = length - count; i >= 0; --i)
        if (std::memcmp(chars + i, wanted, static_cast<size_t>(count) * sizeof(char16_t)) == 0)
            return i;
    return -1;
}

String* String_ReplaceChar(String* self, char16_t oldChar, char16_t newChar)
{
    BclStringRequire(self);
    const int32_t first = String_IndexOfChar(self, oldChar);
    // With nothing to replace, the original object is returned and no copy is made.
    if (first < 0)
        return self;
    std::u16string text(BclStringChars(self), static_cast<size_t>(kavrin_string_length(self)));
    // Units before the first match are already known to differ from oldChar, so the scan begins at
    // the match.
    for (size_t i = static_cast<size_t>(first); i < text.size(); ++i)
        if (text[i] == oldChar)
            text[i] = newChar;
    return BclStringFrom(text.data(), text.size());
}

String* String_Replace(String* self, String* oldValue, String* newValue)
{
    BclStringRequire(self);
    if (oldValue == nullptr)
        kavrin_raise_argument_null("oldValue");
    const int32_t oldLength = kavrin_string_length(oldValue);
    // Empty text matches at every position without moving forward, so the loop below would never
    // end. It is refused before any search.
    if (oldLength == 0)
        kavrin_raise_argument("String cannot be of zero length.", "oldValue");
    int32_t at = BclStringFind(self, oldValue, 0);
    if (at < 0)
        return self;
    const char16_t* chars = BclStringChars(self);
    const int32_t length = kavrin_string_length(self);
    std::u16string text;
    int32_t from = 0;
    while (at >= 0)
    {
        // Each round copies the untouched text between the previous match and this one.
        text.append(chars + from, static_cast<size_t>(at - from));
        // A null replacement removes each match.
        if (newValue != nullptr)
            text.append(BclStringChars(newValue), static_cast<size_t>(kavrin_string_length(newValue)));
        // The search resumes after the match in the original text, so matches do not overlap and
        // inserted text is not searched again. Replacing "aa" by "b" in "aaaa" matches at 0 and 2
        // and gives "bb".
        from = at + oldLength;
        at = BclStringFind(self, oldValue, from);
    }
    // What follows the last match still has to be copied; this appends nothing when the match
    // ended the text.
    text.append(chars + from, static_cast<size_t>(length - from));
    return BclStringFrom(text.data(), text.size());
}
}
