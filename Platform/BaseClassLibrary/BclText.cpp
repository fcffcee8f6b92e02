// StringBuilder, StringReader, invariant number parsing and formatting, composite formats.

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/BaseClassLibrary/BclInternal.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

using namespace kavrin;

namespace bcl::detail
{
std::string Utf8(String* s)
{
    // A null string becomes empty text, so the caller cannot tell the two apart.
    if (!s)
        return std::string();
    size_t length = 0;
    char* text = kavrin_string_to_utf8(s, &length);
    // The runtime hands over a buffer that must be released with kavrin_free. It is copied with
    // its explicit length first, so embedded NUL characters survive.
    std::string result(text, length);
    kavrin_free(text);
    return result;
}

std::u16string Utf16(std::string_view utf8)
{
    // The runtime does the decoding: a temporary runtime string is made and its units are copied
    // into a buffer the caller owns.
    String* s = kavrin_string_new_len(utf8.data(), utf8.size());
    return std::u16string(View(s));
}

void Raise(Class* klass, const std::string& message)
{
    // The message is passed as a C string, so text after an embedded NUL would not reach the
    // exception. Callers rely on this not returning, as several have no return statement after it.
    kavrin_raise_exception(kavrin_exception_from_class_msg(klass, message.c_str()));
}

void RaiseFormat(const char* message)
{
    // A null message selects the general wording that the parsers use; the formatters pass their
    // own text for a bad specifier.
    Raise(System_FormatException, message ? message : "Input string was not in a correct format.");
}
}

namespace bcl
{
using namespace detail;

// ---- StringBuilder ---------------------------------------------------------------------------

namespace
{
constexpr int32_t kBuilderMaxLength = std::numeric_limits<int32_t>::max();

// Makes room for `needed` units in total, not for that many more. The count is 64-bit so that
// callers can add two int32_t lengths without overflow before the limit is tested here.
void BuilderReserve(StringBuilder* self, int64_t needed)
{
    if (needed > kBuilderMaxLength)
        kavrin_raise_argument_out_of_range("requiredLength");
    // A builder that has not stored anything has no array, which counts as capacity 0. Reserving 0
    // units leaves it that way.
    const int64_t capacity = self->_chars ? self->_chars->length : 0;
    if (needed <= capacity)
        return;
    // Doubling keeps repeated appends cheap, with 16 as the smallest size and the int32_t maximum
    // as the cap. From capacity 16, a need of 17 gives 32, while a need of 100 gives exactly 100.
    const int64_t grown = std::min<int64_t>(kBuilderMaxLength, std::max<int64_t>(needed, std::max<int64_t>(16, capacity * 2)));
    auto* chars = reinterpret_cast<ArrayOf<char16_t>*>(kavrin_array_new(System_Char, static_cast<uintptr_t>(grown)));
    // Only the used part is copied, since units past _length have no meaning. The test also keeps
    // a null _chars from being read on the first allocation.
    if (self->_length > 0)
        std::memcpy(chars->data(), self->_chars->data(), static_cast<size_t>(self->_length) * sizeof(char16_t));
    self->_chars = chars;
}

// The common path for the Append methods. Empty text returns early, so a builder may still have no
// array after it, and the builder itself is returned to allow chained calls.
StringBuilder* BuilderAppendUnits(StringBuilder* self, std::u16string_view text)
{
    if (text.empty())
        return self;
    BuilderReserve(self, static_cast<int64_t>(self->_length) + static_cast<int64_t>(text.size()));
    // The array is read from the builder after the reserve, because growing replaces _chars and an
    // earlier pointer would refer to the old one.
    std::memcpy(self->_chars->data() + self->_length, text.data(), text.size() * sizeof(char16_t));
    self->_length += static_cast<int32_t>(text.size());
    return self;
}

// Declared ahead because StringBuilder_AppendObject needs it, while its definition sits with the
// number formatters further down.
String* ObjectText(Object* value, std::u16string_view format);
}

void StringBuilder_ctor(StringBuilder* self)
{
    // No array is allocated until text arrives. Code that reads _chars must therefore check
    // _length first or reserve room.
    self->_chars = nullptr;
    self->_length = 0;
}

void StringBuilder_ctor_string(StringBuilder* self, String* value)
{
    StringBuilder_ctor(self);
    BuilderAppendUnits(self, View(value));
}

void StringBuilder_ctor_capacity(StringBuilder* self, int32_t capacity)
{
    if (capacity < 0)
        kavrin_raise_argument_out_of_range("capacity");
    StringBuilder_ctor(self);
    // The capacity is a hint: past a modest size the builder grows as text arrives instead.
    BuilderReserve(self, std::min<int32_t>(capacity, 1 << 16));
}

// Creates a builder from native code. The runtime object is only allocated by the first call, so
// the constructor has to be run explicitly before use.
StringBuilder* StringBuilder_New(String* initial)
{
    auto* self = reinterpret_cast<StringBuilder*>(kavrin_object_new(System_Text_StringBuilder));
    StringBuilder_ctor_string(self, initial);
    return self;
}

StringBuilder* StringBuilder_Append(StringBuilder* self, String* value) { return BuilderAppendUnits(self, View(value)); }
// The view refers to the parameter itself, which lives until the append has copied it.
StringBuilder* StringBuilder_AppendChar(StringBuilder* self, char16_t value) { return BuilderAppendUnits(self, std::u16string_view(&value, 1)); }
// Passing a null format selects the general form, so the number is written in plain digits with a
// minus sign when negative.
StringBuilder* StringBuilder_AppendInt(StringBuilder* self, int32_t value) { return StringBuilder_Append(self, Int32_ToString(value, nullptr)); }
StringBuilder* StringBuilder_AppendFloat(StringBuilder* self, float value) { return StringBuilder_Append(self, Single_ToString(value, nullptr)); }
// A null object yields empty text, so nothing is appended and no error is raised.
StringBuilder* StringBuilder_AppendObject(StringBuilder* self, Object* value) { return StringBuilder_Append(self, ObjectText(value, u"")); }
// The line end is a single line feed on every platform, not a carriage return and line feed pair.
StringBuilder* StringBuilder_AppendLine(StringBuilder* self) { return BuilderAppendUnits(self, u"\n"); }
StringBuilder* StringBuilder_AppendLineString(StringBuilder* self, String* value) { return StringBuilder_AppendLine(StringBuilder_Append(self, value)); }

StringBuilder* StringBuilder_AppendFormat(StringBuilder* self, String* format, ArrayOf<Object*>* args)
{
    // The text is formatted completely before anything is appended, so a format error leaves the
    // builder unchanged.
    return StringBuilder_Append(self, String_Format(format, args));
}

StringBuilder* StringBuilder_Insert(StringBuilder* self, int32_t index, String* value)
{
    // An index equal to the length is valid and makes this an append.
    if (index < 0 || index > self->_length)
        kavrin_raise_argument_out_of_range("index");
    const std::u16string_view text = View(value);
    if (text.empty())
        return self;
    BuilderReserve(self, static_cast<int64_t>(self->_length) + static_cast<int64_t>(text.size()));
    char16_t* chars = self->_chars->data();
    // The tail must move before the new text is written, or it would be overwritten. The two
    // ranges can overlap, hence memmove. Inserting "XY" into "abcd" at 1 moves "bcd" from 1 to 3
    // and then fills 1 and 2.
    std::memmove(chars + index + text.size(), chars + index, static_cast<size_t>(self->_length - index) * sizeof(char16_t));
    std::memcpy(chars + index, text.data(), text.size() * sizeof(char16_t));
    self->_length += static_cast<int32_t>(text.size());
    return self;
}

StringBuilder* StringBuilder_Remove(StringBuilder* self, int32_t start, int32_t length)
{
    if (start < 0)
        kavrin_raise_argument_out_of_range("startIndex");
    // The sum is made in 64 bits, because start + length could exceed int32_t and wrap to a
    // negative number that passes the test.
    if (length < 0 || static_cast<int64_t>(start) + length > self->_length)
        kavrin_raise_argument_out_of_range("length");
    // Removing nothing returns here, which also covers a builder that has no array yet.
    if (length == 0)
        return self;
    char16_t* chars = self->_chars->data();
    // The tail slides down over the removed span and the ranges may overlap. Removing 2 units at 1
    // from "abcdef" moves three units from 3 to 1 and leaves "adef" with length 4.
    std::memmove(chars + start, chars + start + length, static_cast<size_t>(self->_length - start - length) * sizeof(char16_t));
    self->_length -= length;
    return self;
}

StringBuilder* StringBuilder_Clear(StringBuilder* self)
{
    // The array is kept for reuse. Its old units stay in memory beyond _length, where the
    // builder's methods do not read them.
    self->_length = 0;
    return self;
}

int32_t StringBuilder_get_Length(StringBuilder* self) { return self->_length; }

void StringBuilder_set_Length(StringBuilder* self, int32_t value)
{
    if (value < 0)
        kavrin_raise_argument_out_of_range("value");
    if (value > self->_length)
    {
        BuilderReserve(self, value);
        // The added units must be cleared explicitly, since the array may still hold text from
        // before a Clear, a Remove or a shorter length.
        std::fill(self->_chars->data() + self->_length, self->_chars->data() + value, u'\0');
    }
    // Shrinking only lowers the length and keeps the array, so later appends can reuse the room.
    self->_length = value;
}

char16_t StringBuilder_get_Chars(StringBuilder* self, int32_t index)
{
    // The limit is the text length, not the array capacity, so leftover units past the end cannot
    // be read.
    if (index < 0 || index >= self->_length)
        kavrin_raise_index_out_of_range();
    return self->_chars->data()[index];
}

String* StringBuilder_ToString(StringBuilder* self)
{
    // With length 0 the array may be null, so the empty string is returned without touching it.
    // Otherwise the units are passed on with their count, and the capacity plays no part.
    return self->_length ? kavrin_string_new_utf16(self->_chars->data(), static_cast<size_t>(self->_length)) : kavrin_string_empty();
}

// ---- StringReader ----------------------------------------------------------------------------

namespace
{
// A null _s is the mark of a closed reader. The reading methods get their text through here, so
// each of them raises the disposed error after Close.
String* ReaderText(StringReader* self)
{
    if (!self->_s)
        Raise(System_ObjectDisposedException, "Cannot read from a closed TextReader.");
    return self->_s;
}
}

void StringReader_ctor(StringReader* self, String* s)
{
    // Null is refused at construction because a stored null would look like a closed reader.
    if (!s)
        kavrin_raise_argument_null("s");
    self->_s = s;
    self->_pos = 0;
}

int32_t StringReader_Peek(StringReader* self)
{
    String* s = ReaderText(self);
    // A code unit widens to 0 through 65535, so -1 cannot be confused with a character, not even
    // NUL. The position does not move.
    return self->_pos < s->length ? s->chars[self->_pos] : -1;
}

int32_t StringReader_Read(StringReader* self)
{
    String* s = ReaderText(self);
    // The position advances only when a unit was read, so repeated calls at the end keep returning
    // -1.
    return self->_pos < s->length ? s->chars[self->_pos++] : -1;
}

String* StringReader_ReadLine(StringReader* self)
{
    String* s = ReaderText(self);
    // Null means the text is used up, whereas an empty line returns an empty string. Text ending
    // in a line break gives no extra empty line: "a\n" reads as "a" and then null.
    if (self->_pos >= s->length)
        return nullptr;
    const std::u16string_view text = View(s);
    const size_t start = static_cast<size_t>(self->_pos);
    size_t end = start;
    while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
        ++end;
    size_t next = end;
    // A carriage return followed by a line feed counts as one break, and either alone also ends a
    // line. For "a\r\nb" the line ends at 1 and the next starts at 3. At the end of the text there
    // is nothing to skip.
    if (next < text.size())
        next += (text[next] == u'\r' && next + 1 < text.size() && text[next + 1] == u'\n') ? 2 : 1;
    self->_pos = static_cast<int32_t>(next);
    return NewString(text.substr(start, end - start));
}

String* StringReader_ReadToEnd(StringReader* self)
{
    String* s = ReaderText(self);
    // The position is held to the length, because substr throws when its start lies past the end.
    // At the end this gives an empty string, not null as ReadLine does.
    const std::u16string_view rest = View(s).substr(static_cast<size_t>(std::min(self->_pos, s->length)));
    self->_pos = s->length;
    return NewString(rest);
}

void StringReader_Close(StringReader* self)
{
    // Dropping the text is all that closing does. Calling it again has no further effect.
    self->_s = nullptr;
}

// ---- Number parsing --------------------------------------------------------------------------

namespace
{
// The white space allowed around numbers is narrower than in Char_IsWhiteSpace: space, tab through
// carriage return, and the no-break space.
bool NumberSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x00A0; }

// The text between leading and trailing white space, as ASCII; false when a unit is not ASCII.
bool TrimmedAscii(String* s, std::string& out)
{
    std::u16string_view text = View(s);
    while (!text.empty() && NumberSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && NumberSpace(text.back()))
        text.remove_suffix(1);
    out.clear();
    for (char16_t c : text)
    {
        // A non-ASCII unit inside the number fails the parse, so digits of other scripts are
        // refused even though Char_IsDigit accepts them. On failure `out` holds only the part
        // before that unit.
        if (c >= 0x80)
            return false;
        out.push_back(static_cast<char>(c));
    }
    return true;
}

// Format and Overflow are kept apart because the raising parsers throw a different exception for
// each, while the Try versions turn both into false.
enum class IntParse
{
    Ok,
    Format,
    Overflow
};

// The bounds are those of the target type, so one routine serves both integer widths. `result` is
// written only on Ok.
IntParse ParseInteger(String* s, int64_t minimum, int64_t maximum, int64_t& result)
{
    std::string text;
    if (!TrimmedAscii(s, text) || text.empty())
        return IntParse::Format;
    size_t at = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-')
    {
        negative = text[0] == '-';
        at = 1;
    }
    // A sign alone, such as "-", has no digits and is a format error.
    if (at == text.size())
        return IntParse::Format;
    // Accumulated as a negative number so that the minimum of the type fits.
    int64_t value = 0;
    bool overflow = false;
    for (; at < text.size(); ++at)
    {
        if (text[at] < '0' || text[at] > '9')
            return IntParse::Format;
        const int digit = text[at] - '0';
        // This tests whether value * 10 - digit would fall below the minimum, without computing
        // it. Division truncates towards zero, which gives the exact limit. At value
        // -922337203685477580 the digit 8 still fits and reaches the minimum, while 9 is an
        // overflow.
        if (!overflow && (value < (std::numeric_limits<int64_t>::min() + digit) / 10))
            overflow = true;
        // After an overflow the digits are still scanned but no longer added, so a later bad
        // character makes the whole text a format error rather than an overflow.
        if (!overflow)
            value = value * 10 - digit;
    }
    if (overflow)
        return IntParse::Overflow;
    if (!negative)
    {
        // The minimum has no positive counterpart in int64_t, so "9223372036854775808" must be
        // refused before the negation, which would overflow.
        if (value == std::numeric_limits<int64_t>::min())
            return IntParse::Overflow;
        value = -value;
    }
    // Applies the narrower range of the target type. For Int32, "-2147483648" passes and
    // "2147483648" does not.
    if (value < minimum || value > maximum)
        return IntParse::Overflow;
    result = value;
    return IntParse::Ok;
}

bool ParseFloating(String* s, double& result)
{
    std::string text;
    if (!TrimmedAscii(s, text) || text.empty())
        return false;
    // The sign is taken off here because from_chars does not accept a leading plus. A second sign,
    // as in "+-5", is not a digit and fails in the scan below.
    bool negative = false;
    std::string_view body(text);
    if (body[0] == '+' || body[0] == '-')
    {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    if (body == "Infinity" || body == "\xE2\x88\x9E")
    {
        result = negative ? -HUGE_VAL : HUGE_VAL;
        return true;
    }
    if (body == "NaN")
    {
        result = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    // Group separators may appear among the integer digits (never first, never after the point).
    std::string digits;
    bool sawPoint = false, sawExponent = false, sawDigit = false;
    for (size_t i = 0; i < body.size(); ++i)
    {
        const char c = body[i];
        if (c >= '0' && c <= '9')
        {
            sawDigit = true;
            digits.push_back(c);
        }
        else if (c == ',' && sawDigit && !sawPoint && !sawExponent)
            continue;
        else if (c == '.' && !sawPoint && !sawExponent)
        {
            sawPoint = true;
            digits.push_back(c);
        }
        else if ((c == 'e' || c == 'E') && sawDigit && !sawExponent)
        {
            sawExponent = true;
            digits.push_back('e');
            // A sign is accepted only directly after the exponent letter. It is consumed with the
            // letter, since the main scan would reject it.
            if (i + 1 < body.size() && (body[i + 1] == '+' || body[i + 1] == '-'))
                digits.push_back(body[++i]);
            // An exponent needs at least one digit, so "1e" and "1e+" fail here.
            if (i + 1 >= body.size())
                return false;
        }
        else
            return false;
    }
    // Text such as "." passes the scan without a digit and is refused here, while ".5" and "5."
    // are accepted.
    if (!sawDigit)
        return false;
    double value = 0;
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::general);
    // from_chars stops at the first character it cannot use, so the parse counts only if it
    // consumed all of the text.
    if (parsed.ptr != digits.data() + digits.size())
        return false;
    if (parsed.ec == std::errc::result_out_of_range)
    {
        // Too large reads as infinity, too small as zero.
        const size_t e = digits.find('e');
        const bool tiny = e != std::string::npos && digits[e + 1] == '-';
        value = tiny ? 0.0 : HUGE_VAL;
    }
    else if (parsed.ec != std::errc())
        return false;
    // The sign is applied to the finished value, so "-0" gives negative zero.
    result = negative ? -value : value;
    return true;
}

template <class T>
T ParseIntegerOrRaise(String* s)
{
    if (!s)
        kavrin_raise_argument_null("s");
    int64_t value = 0;
    // T selects both the range and the overflow message. The switch relies on Raise not returning,
    // as the overflow case would otherwise run on into the next one.
    switch (ParseInteger(s, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), value))
    {
    case IntParse::Ok: return static_cast<T>(value);
    case IntParse::Overflow:
        Raise(System_OverflowException, sizeof(T) == 4 ? "Value was either too large or too small for an Int32."
                                                       : "Value was either too large or too small for an Int64.");
    case IntParse::Format: break;
    }
    RaiseFormat();
}
}

int32_t Int32_Parse(String* s) { return ParseIntegerOrRaise<int32_t>(s); }
Int64 Int64_Parse(String* s) { return ParseIntegerOrRaise<int64_t>(s); }

bool Int32_TryParse(String* s, int32_t& result)
{
    int64_t value = 0;
    // Null counts as a failed parse and not as an error. The test on s comes first, so the parser
    // is not called with null.
    const bool ok = s && ParseInteger(s, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), value) == IntParse::Ok;
    // A failed parse always stores 0, so the caller's old value does not survive.
    result = ok ? static_cast<int32_t>(value) : 0;
    return ok;
}

bool Int64_TryParse(String* s, Int64& result)
{
    int64_t value = 0;
    const bool ok = s && ParseInteger(s, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), value) == IntParse::Ok;
    result = ok ? value : 0;
    return ok;
}

double Double_Parse(String* s)
{
    if (!s)
        kavrin_raise_argument_null("s");
    double value = 0;
    if (!ParseFloating(s, value))
        RaiseFormat();
    // Reached only after a successful parse. A magnitude too large for a double was already turned
    // into infinity, so it raises no overflow error.
    return value;
}

bool Double_TryParse(String* s, double& result)
{
    double value = 0;
    const bool ok = s && ParseFloating(s, value);
    result = ok ? value : 0;
    return ok;
}

// The text is rounded to double first and then to float; there is no separate parser for float.
float Single_Parse(String* s) { return static_cast<float>(Double_Parse(s)); }

bool Single_TryParse(String* s, float& result)
{
    double value = 0;
    const bool ok = Double_TryParse(s, value);
    // On failure Double_TryParse has set value to 0, so the result is 0 here as well.
    result = static_cast<float>(value);
    return ok;
}

// Null converts to 0 in these four methods, whereas the Parse methods raise an error for it. Empty
// text is still a format error in both.
int32_t Convert_ToInt32(String* value) { return value ? Int32_Parse(value) : 0; }
Int64 Convert_ToInt64(String* value) { return value ? Int64_Parse(value) : 0; }
float Convert_ToSingle(String* value) { return value ? Single_Parse(value) : 0.0f; }
double Convert_ToDouble(String* value) { return value ? Double_Parse(value) : 0.0; }

// ---- Number formatting -----------------------------------------------------------------------

namespace
{
// The limit for custom patterns matches the largest precision that two digits can give in a
// standard format. The fixed-size buffers of the formatters count on precisions of this size.
constexpr int kMaxFormatPrecision = 99;

struct StandardFormat
{
    char letter = 0;       // upper case; 0 for a custom pattern
    int precision = -1;    // -1 when not given
    bool lowerCaseHex = false;
};

// "" and null are "G"; a letter with up to two digits is standard; anything else is custom.
StandardFormat ReadStandardFormat(std::u16string_view format)
{
    StandardFormat result;
    if (format.empty())
    {
        result.letter = 'G';
        return result;
    }
    const char16_t first = format[0];
    const bool letter = (first >= u'A' && first <= u'Z') || (first >= u'a' && first <= u'z');
    bool digits = format.size() > 1;
    for (size_t i = 1; i < format.size(); ++i)
        digits = digits && format[i] >= u'0' && format[i] <= u'9';
    // This test comes before the one on length, so long text that is not a letter plus digits is
    // taken as a custom pattern. Only something like "D100" reaches the error below.
    if (!letter || (format.size() > 1 && !digits))
        return result;
    if (format.size() - 1 > 2)
        RaiseFormat("Format specifier was invalid.");
    // Upper and lower case select the same format; the letter's case matters only for hex digits,
    // which is why it is recorded separately.
    result.letter = static_cast<char>(first >= u'a' ? first - 32 : first);
    result.lowerCaseHex = first == u'x';
    if (format.size() > 1)
    {
        result.precision = 0;
        for (size_t i = 1; i < format.size(); ++i)
            result.precision = result.precision * 10 + (format[i] - u'0');
    }
    return result;
}

// Expects digits only: a sign or fraction would be counted into the groups, so callers add those
// afterwards.
std::string GroupThousands(const std::string& digits)
{
    std::string out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i)
    {
        // A comma goes in where a multiple of three digits remains. With seven digits that is
        // before index 1 and 4, so "1234567" becomes "1,234,567".
        if (i > 0 && (n - i) % 3 == 0)
            out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

// Fixed notation of |value| with `decimals` digits after the point, optionally grouped.
// Midpoints round away from zero, on the value's exact decimal expansion (1074 fraction digits
// hold any double exactly), not on a binary neighbour.
std::string FixedText(double magnitude, int decimals, bool group)
{
    constexpr int kExactDigits = 1074;
    // The largest double has 309 digits before the point, so 320 extra places cover them and the
    // point itself. The buffer is shared by calls on one thread, and its content is copied out at
    // once.
    static thread_local char buffer[kExactDigits + 320];
    const auto written = std::to_chars(buffer, buffer + sizeof(buffer), magnitude, std::chars_format::fixed, kExactDigits);
    std::string text(buffer, written.ec == std::errc() ? written.ptr : buffer);
    const size_t dot = text.find('.');
    if (dot != std::string::npos)
    {
        // Looks at the first digit that will be dropped, so it must run before the resize. As the
        // expansion is exact, this one digit decides whether to round up.
        const bool up = text.size() > dot + 1 + static_cast<size_t>(decimals) && text[dot + 1 + static_cast<size_t>(decimals)] >= '5';
        // With no decimals the point goes too, so "3.25" becomes "3" and not "3.".
        text.resize(decimals > 0 ? dot + 1 + static_cast<size_t>(decimals) : dot);
        if (up)
        {
            // Adds one to the last kept digit and carries leftwards over nines, stepping past the
            // point. For 99.5 with no decimals, "99" turns into "00" and a leading 1 makes it
            // "100".
            size_t i = text.size();
            while (i > 0)
            {
                --i;
                if (text[i] == '.')
                    continue;
                if (text[i] != '9')
                {
                    ++text[i];
                    break;
                }
                text[i] = '0';
                if (i == 0)
                    text.insert(0, 1, '1');
            }
        }
    }
    // Grouping comes after rounding, because a carry can add a digit: 999.5 with no decimals
    // becomes 1000 and then needs its comma.
    if (!group)
        return text;
    const size_t point = text.find('.');
    const std::string integer = text.substr(0, point);
    return GroupThousands(integer) + (point == std::string::npos ? std::string() : text.substr(point));
}

// Scientific notation: one digit, `decimals` digits, 'E', sign and at least `exponentDigits`.
std::string ScientificText(double magnitude, int decimals, char e, int exponentDigits)
{
    char buffer[512];
    const auto written = std::to_chars(buffer, buffer + sizeof(buffer), magnitude, std::chars_format::scientific, decimals);
    std::string text(buffer, written.ec == std::errc() ? written.ptr : buffer);
    const size_t at = text.find('e');
    if (at == std::string::npos)
        return text;
    const char sign = text[at + 1];
    std::string exponent = text.substr(at + 2);
    // to_chars writes at least two exponent digits. They are stripped to the bare number and then
    // padded to the requested width, so 1234.5 with two decimals and three exponent digits turns
    // from "1.23e+03" into "1.23E+003".
    while (exponent.size() > 1 && exponent[0] == '0')
        exponent.erase(0, 1);
    while (static_cast<int>(exponent.size()) < exponentDigits)
        exponent.insert(0, 1, '0');
    return text.substr(0, at) + e + sign + exponent;
}

// The shortest text that reads back as the same value; scientific beyond the range where
// fixed notation stays short.
template <class T>
std::string ShortestText(T magnitude)
{
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof(buffer), magnitude, std::chars_format::scientific);
    const std::string scientific(buffer, written.ptr);
    const size_t at = scientific.find('e');
    const int exponent = std::atoi(scientific.c_str() + at + 1);
    // The scientific form is made first to learn the exponent. From 1E+15 upwards and below
    // 0.00001 it is kept: 0.00001 prints in full, and 0.000001 prints as "1E-06".
    if (exponent >= 15 || exponent < -5)
    {
        std::string mantissa = scientific.substr(0, at);
        const std::string digitsOnly = std::to_string(std::abs(exponent));
        // The exponent has at least two digits here, unlike the three that the E format asks for.
        return mantissa + 'E' + (exponent < 0 ? '-' : '+') + (digitsOnly.size() < 2 ? "0" : "") + digitsOnly;
    }
    const auto fixed = std::to_chars(buffer, buffer + sizeof(buffer), magnitude, std::chars_format::fixed);
    return std::string(buffer, fixed.ptr);
}

// A custom pattern of '0', '#', ',' and '.' between literal prefix and suffix ("0.00", "#,##0",
// "0.0 %"): a '%' in the literals multiplies by 100.
std::string CustomText(double value, std::u16string_view format)
{
    // The first unbroken run of pattern characters is the number; everything before and after it
    // is literal. A later '0' or '#' beyond that run is copied as text.
    size_t begin = 0;
    while (begin < format.size() && std::u16string_view(u"0#,.").find(format[begin]) == std::u16string_view::npos)
        ++begin;
    size_t end = begin;
    while (end < format.size() && std::u16string_view(u"0#,.").find(format[end]) != std::u16string_view::npos)
        ++end;
    std::string prefix, suffix;
    for (size_t i = 0; i < format.size(); ++i)
    {
        if (i >= begin && i < end)
            continue;
        const char16_t c = format[i];
        // Quote marks are dropped wherever they stand among the literals, and the text between
        // them is kept.
        if (c == u'\'' || c == u'"')
            continue;
        if (c >= 0x80)
            RaiseFormat("Format specifier was invalid.");
        (i < begin ? prefix : suffix).push_back(static_cast<char>(c));
    }
    // The scaling has to precede rounding. With "0.0 %", 0.256 becomes 25.6 and prints as "25.6
    // %".
    if (prefix.find('%') != std::string::npos || suffix.find('%') != std::string::npos)
        value *= 100;
    const std::u16string_view pattern = format.substr(begin, end - begin);
    const size_t point = pattern.find(u'.');
    const std::u16string_view integerPart = pattern.substr(0, point);
    const std::u16string_view fractionPart = point == std::u16string_view::npos ? std::u16string_view() : pattern.substr(point + 1);
    // Each '0' is a digit that must appear and each '#' one that may. "0.0#" therefore has one
    // required integer digit and between one and two fraction digits.
    const int minInteger = static_cast<int>(std::count(integerPart.begin(), integerPart.end(), u'0'));
    const int minFraction = static_cast<int>(std::count(fractionPart.begin(), fractionPart.end(), u'0'));
    const int maxFraction = static_cast<int>(std::count(fractionPart.begin(), fractionPart.end(), u'0') +
                                             std::count(fractionPart.begin(), fractionPart.end(), u'#'));
    const bool group = integerPart.find(u',') != std::u16string_view::npos;
    if (maxFraction > kMaxFormatPrecision || minInteger > kMaxFormatPrecision)
        RaiseFormat("Format specifier was invalid.");
    // Rounds to the most decimals the pattern allows; the optional zeros are removed afterwards.
    // The sign is left out so that padding and grouping see only digits.
    std::string text = FixedText(std::fabs(value), maxFraction, false);
    size_t dot = text.find('.');
    std::string integer = text.substr(0, dot);
    std::string fraction = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    // Trailing zeros go only down to the required count. With "0.0#", 1.5 is first "1.50" and ends
    // as "1.5", while 2 ends as "2.0".
    while (static_cast<int>(fraction.size()) > minFraction && !fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    // A pattern with no '0' before the point shows no leading zero, so ".5" can result. With
    // "#.##" the value 0 leaves an empty number.
    if (integer == "0" && minInteger == 0)
        integer.clear();
    while (static_cast<int>(integer.size()) < minInteger)
        integer.insert(0, 1, '0');
    // Grouping follows the zero padding so that the added zeros are grouped too: 5 with "0,000"
    // gives "0,005".
    if (group)
        integer = GroupThousands(integer);
    std::string number = integer + (fraction.empty() ? std::string() : "." + fraction);
    // A value that rounds to zero loses its minus sign: -0.001 with "0.00" prints "0.00".
    // Otherwise the sign stands before the prefix, so -5 with "$0" prints "-$5".
    const bool zero = number.find_first_not_of("0.,") == std::string::npos;
    return (std::signbit(value) && !zero ? "-" : "") + prefix + number + suffix;
}

// A float arrives widened to double, and `single` records that so the shortest form can be
// computed at float precision.
std::string FloatingText(double value, bool single, std::u16string_view format)
{
    const StandardFormat spec = ReadStandardFormat(format);
    if (spec.letter == 0)
        return CustomText(value, format);
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-Infinity" : "Infinity";
    // signbit is used rather than a comparison with 0 so that negative zero keeps its sign. The
    // formatters below receive only the magnitude.
    const std::string sign = std::signbit(value) ? "-" : "";
    const double magnitude = std::fabs(value);
    switch (spec.letter)
    {
    case 'G':
    case 'R':
        // No precision or precision 0 means the shortest text that reads back the same, and R
        // ignores its precision altogether.
        if (spec.precision <= 0 || spec.letter == 'R')
            return sign + (single ? ShortestText(static_cast<float>(magnitude)) : ShortestText(magnitude));
        {
            char buffer[512];
            // Here the precision counts significant digits, and to_chars chooses between fixed and
            // scientific notation. For G3, 1234.5 gives "1.23e+03", which is rewritten below as
            // "1.23E+03".
            const auto written = std::to_chars(buffer, buffer + sizeof(buffer), magnitude, std::chars_format::general, spec.precision);
            std::string text(buffer, written.ptr);
            const size_t e = text.find('e');
            if (e != std::string::npos)
            {
                const int exponent = std::atoi(text.c_str() + e + 1);
                const std::string digitsOnly = std::to_string(std::abs(exponent));
                text = text.substr(0, e) + 'E' + (exponent < 0 ? '-' : '+') + (digitsOnly.size() < 2 ? "0" : "") + digitsOnly;
            }
            return sign + text;
        }
    case 'F': return sign + FixedText(magnitude, spec.precision < 0 ? 2 : spec.precision, false);
    case 'N': return sign + FixedText(magnitude, spec.precision < 0 ? 2 : spec.precision, true);
    case 'E': return sign + ScientificText(magnitude, spec.precision < 0 ? 6 : spec.precision, 'E', 3);
    // The scaling is done before rounding, so 0.256 with P1 prints as "25.6 %".
    case 'P': return sign + FixedText(magnitude * 100, spec.precision < 0 ? 2 : spec.precision, true) + " %";
    default: RaiseFormat("Format specifier was invalid.");
    }
}

// `bits` is the size of the original integer type. Only the hex format needs it, as the value
// itself has been widened to 64 bits.
std::string IntegerText(int64_t value, int bits, std::u16string_view format)
{
    const StandardFormat spec = ReadStandardFormat(format);
    if (spec.letter == 0)
        return CustomText(static_cast<double>(value), format);
    const std::string sign = value < 0 ? "-" : "";
    // Negating in unsigned arithmetic handles the smallest int64_t, whose magnitude does not fit
    // the signed type.
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    switch (spec.letter)
    {
    case 'G':
    case 'D':
    {
        std::string digits = std::to_string(magnitude);
        while (static_cast<int>(digits.size()) < spec.precision)
            digits.insert(0, 1, '0');
        return sign + digits;
    }
    case 'X':
    {
        // The two's complement bits of the value's own size.
        const uint64_t bitsValue = bits == 64 ? static_cast<uint64_t>(value) : static_cast<uint64_t>(value) & ((uint64_t(1) << bits) - 1);
        char buffer[32];
        const auto written = std::to_chars(buffer, buffer + sizeof(buffer), bitsValue, 16);
        std::string digits(buffer, written.ptr);
        if (!spec.lowerCaseHex)
            std::transform(digits.begin(), digits.end(), digits.begin(), [](char c) { return c >= 'a' ? static_cast<char>(c - 32) : c; });
        while (static_cast<int>(digits.size()) < spec.precision)
            digits.insert(0, 1, '0');
        // No sign is added, because the bit pattern already expresses a negative value.
        return digits;
    }
    case 'N':
    case 'F':
    {
        std::string text = sign;
        text += spec.letter == 'N' ? GroupThousands(std::to_string(magnitude)) : std::to_string(magnitude);
        // An integer has no fraction, so the decimals are plain zeros and no rounding through
        // double is needed. 1234567 with N prints "1,234,567.00".
        const int decimals = spec.precision < 0 ? 2 : spec.precision;
        if (decimals > 0)
        {
            text.push_back('.');
            text.append(static_cast<size_t>(decimals), '0');
        }
        return text;
    }
    case 'E': return sign + ScientificText(static_cast<double>(magnitude), spec.precision < 0 ? 6 : spec.precision, 'E', 3);
    case 'P': return sign + FixedText(static_cast<double>(magnitude) * 100, spec.precision < 0 ? 2 : spec.precision, true) + " %";
    default: RaiseFormat("Format specifier was invalid.");
    }
}

// Turns a boxed value into text for the builder and for composite formats. Classes are compared by
// identity, and the payload is read as exactly the type of the matching class.
String* ObjectText(Object* value, std::u16string_view format)
{
    if (!value)
        return kavrin_string_empty();
    Class* klass = kavrin_object_get_class(value);
    void* data = kavrin_object_unbox(value);
    // A string is returned as the same object, and its format is ignored.
    if (klass == System_String.get())
        return reinterpret_cast<String*>(value);
    if (klass == System_Int32.get())
        return NewAscii(IntegerText(*static_cast<int32_t*>(data), 32, format));
    if (klass == System_Int64.get())
        return NewAscii(IntegerText(*static_cast<int64_t*>(data), 64, format));
    if (klass == System_Int16.get())
        return NewAscii(IntegerText(*static_cast<int16_t*>(data), 16, format));
    if (klass == System_Byte.get())
        return NewAscii(IntegerText(*static_cast<uint8_t*>(data), 8, format));
    // The unsigned value is widened to int64_t without loss, so it does not turn negative even
    // when its top bit is set.
    if (klass == System_UInt32.get())
        return NewAscii(IntegerText(*static_cast<uint32_t*>(data), 32, format));
    if (klass == System_Single.get())
        return NewAscii(FloatingText(*static_cast<float*>(data), true, format));
    if (klass == System_Double.get())
        return NewAscii(FloatingText(*static_cast<double*>(data), false, format));
    if (klass == System_Boolean.get())
        return NewAscii(*static_cast<bool*>(data) ? "True" : "False");
    if (klass == System_Char.get())
        return NewString(std::u16string_view(static_cast<char16_t*>(data), 1));
    // Enums have classes of their own and match none of the number tests above, so they need this
    // separate question.
    if (kavrin_class_is_enum(klass))
        return Enum_ToString(value);
    if (klass == System_DateTime.get())
        return format.empty() ? DateTime_ToString(static_cast<DateTime*>(data)) : DateTime_ToStringFormat(static_cast<DateTime*>(data), NewString(format));
    if (klass == System_TimeSpan.get())
        return TimeSpan_ToString(static_cast<TimeSpan*>(data));
    // The method is looked up on System.Object but called virtually, so an override in the
    // object's own class runs. A null result is replaced by the empty string, which callers can
    // measure and copy.
    Method* toString = kavrin_class_get_method_from_name(System_Object, "ToString", 0);
    String* text = CallVirtual<String*>(toString, value);
    return text ? text : kavrin_string_empty();
}
}

// The width of 32 makes negative values print eight hex digits under X.
String* Int32_ToString(int32_t value, String* format) { return NewAscii(IntegerText(value, 32, View(format))); }
// The flag marks the value as a float, so 0.1f prints as "0.1" by default.
String* Single_ToString(float value, String* format) { return NewAscii(FloatingText(value, true, View(format))); }
String* Double_ToString(double value, String* format) { return NewAscii(FloatingText(value, false, View(format))); }

// ---- Composite formats -----------------------------------------------------------------------

namespace
{
constexpr int32_t kFormatMaxAlignment = 1000000;   // |alignment| must stay below this

// Scans the format once from left to right, copying literals and replacing each item as it is met.
// An error raises before any result string exists.
String* FormatItems(String* format, Object* const* args, int32_t count)
{
    if (!format)
        kavrin_raise_argument_null("format");
    const std::u16string_view text = View(format);
    std::u16string out;
    size_t i = 0;
    while (i < text.size())
    {
        const char16_t c = text[i];
        // A closing brace in literal text must be doubled: "}}" prints one brace, and a single one
        // is a format error.
        if (c == u'}')
        {
            if (i + 1 < text.size() && text[i + 1] == u'}')
            {
                out.push_back(u'}');
                i += 2;
                continue;
            }
            RaiseFormat();
        }
        if (c != u'{')
        {
            out.push_back(c);
            ++i;
            continue;
        }
        // A doubled opening brace is literal, so it has to be ruled out before an item is parsed.
        // "{{0}}" prints "{0}" and uses no argument.
        if (i + 1 < text.size() && text[i + 1] == u'{')
        {
            out.push_back(u'{');
            i += 2;
            continue;
        }
        // An item: index, optional alignment, optional format, closing brace.
        ++i;
        auto skipSpaces = [&] { while (i < text.size() && text[i] == u' ') ++i; };
        // The index must follow the brace directly, so "{ 0}" and "{}" are errors. Spaces are
        // allowed only after the index and around the alignment.
        if (i >= text.size() || text[i] < u'0' || text[i] > u'9')
            RaiseFormat();
        int64_t index = 0;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
        {
            index = index * 10 + (text[i] - u'0');
            // The limit is tested after each digit, so a long run of digits fails early and cannot
            // overflow the number. Indices share this limit with alignments.
            if (index >= kFormatMaxAlignment)
                RaiseFormat();
            ++i;
        }
        skipSpaces();
        int64_t alignment = 0;
        if (i < text.size() && text[i] == u',')
        {
            ++i;
            skipSpaces();
            bool negative = false;
            if (i < text.size() && text[i] == u'-')
            {
                negative = true;
                ++i;
            }
            if (i >= text.size() || text[i] < u'0' || text[i] > u'9')
                RaiseFormat();
            while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
            {
                alignment = alignment * 10 + (text[i] - u'0');
                if (alignment >= kFormatMaxAlignment)
                    RaiseFormat();
                ++i;
            }
            // The sign of the alignment chooses the side: "{0,5}" pads on the left and "{0,-5}" on
            // the right.
            if (negative)
                alignment = -alignment;
            skipSpaces();
        }
        std::u16string itemFormat;
        if (i < text.size() && text[i] == u':')
        {
            ++i;
            // The item's format runs up to the first closing brace and spaces in it are kept. An
            // opening brace is refused, so a format cannot contain braces.
            while (i < text.size() && text[i] != u'}')
            {
                if (text[i] == u'{')
                    RaiseFormat();
                itemFormat.push_back(text[i++]);
            }
        }
        if (i >= text.size() || text[i] != u'}')
            RaiseFormat();
        ++i;
        // The argument count is checked only once the item is complete, so a malformed item
        // reports the syntax error even if its index is also too large.
        if (index >= count)
            RaiseFormat("Index (zero based) must be greater than or equal to zero and less than the size of the argument list.");
        const std::u16string_view value = View(ObjectText(args[index], itemFormat));
        const size_t width = static_cast<size_t>(alignment < 0 ? -alignment : alignment);
        // Width is a minimum: longer text is kept whole. With "{0,6:F1}" the value 2.5 becomes
        // "2.5" and gets three spaces in front.
        const size_t pad = width > value.size() ? width - value.size() : 0;
        if (alignment > 0)
            out.append(pad, u' ');
        out.append(value);
        if (alignment < 0)
            out.append(pad, u' ');
        // The length is compared before the result string is made, since runtime strings have
        // int32_t lengths.
        if (out.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
            Raise(System_OutOfMemoryException, "The formatted text is too long.");
    }
    return NewString(out);
}
}

String* String_Format(String* format, ArrayOf<Object*>* args)
{
    // The argument array is checked first, so when both parameters are null the error names args.
    if (!args)
        kavrin_raise_argument_null("args");
    return FormatItems(format, args->data(), static_cast<int32_t>(args->length));
}

// The single parameter serves as an array of one, which FormatItems only reads during the call.
String* String_Format1(String* format, Object* arg0) { return FormatItems(format, &arg0, 1); }

String* String_Format2(String* format, Object* arg0, Object* arg1)
{
    // The arguments sit in a local array for the duration of the call. A null entry is allowed and
    // prints as empty text.
    Object* args[] = {arg0, arg1};
    return FormatItems(format, args, 2);
}

String* String_Format3(String* format, Object* arg0, Object* arg1, Object* arg2)
{
    Object* args[] = {arg0, arg1, arg2};
    return FormatItems(format, args, 3);
}
}

// ---- Registration ----------------------------------------------------------------------------

using namespace bcl;

// Connects the native functions to their managed signatures. Five native functions register under
// the same Append(value) text, one for each parameter type, so the native names are what tells
// these overloads apart here.
KAVRIN_BEGIN_CLASS(System_Text_StringBuilder, StringBuilder, "mscorlib.dll", "[System.Serializable] public sealed class System.Text.StringBuilder")
    KAVRIN_FIELD(_chars, "internal")
    KAVRIN_FIELD(_length, "internal")
    KAVRIN_METHOD(StringBuilder_ctor, "public .ctor()")
    KAVRIN_METHOD(StringBuilder_ctor_string, "public .ctor(value)")
    KAVRIN_METHOD(StringBuilder_ctor_capacity, "public .ctor(capacity)")
    KAVRIN_METHOD(StringBuilder_Append, "public Append(value)")
    KAVRIN_METHOD(StringBuilder_AppendChar, "public Append(value)")
    KAVRIN_METHOD(StringBuilder_AppendInt, "public Append(value)")
    KAVRIN_METHOD(StringBuilder_AppendFloat, "public Append(value)")
    KAVRIN_METHOD(StringBuilder_AppendObject, "public Append(value)")
    KAVRIN_METHOD(StringBuilder_AppendLine, "public AppendLine()")
    KAVRIN_METHOD(StringBuilder_AppendLineString, "public AppendLine(value)")
    KAVRIN_METHOD(StringBuilder_AppendFormat, "public AppendFormat(format, args)")
    KAVRIN_METHOD(StringBuilder_Insert, "public Insert(index, value)")
    KAVRIN_METHOD(StringBuilder_Remove, "public Remove(startIndex, length)")
    KAVRIN_METHOD(StringBuilder_Clear, "public Clear()")
    KAVRIN_METHOD(StringBuilder_get_Length, "public get_Length()")
    KAVRIN_METHOD(StringBuilder_set_Length, "public set_Length(value)")
    KAVRIN_METHOD(StringBuilder_get_Chars, "public get_Chars(index)")
    KAVRIN_METHOD(StringBuilder_ToString, "public override ToString()")
KAVRIN_END_CLASS()

namespace
{
// The base reader has no state, so its constructor and Dispose do nothing. They exist to give the
// managed class members that can be called and overridden.
void BclTextReader_ctor(TextReader*) {}
void BclTextReader_Dispose(TextReader*) {}
// Disposing is the same as closing: a later read raises the disposed error.
void BclStringReader_Dispose(StringReader* self) { StringReader_Close(self); }
}

// Dispose is registered as virtual here and as an override in StringReader below, so disposing
// through a TextReader reference closes the string reader.
KAVRIN_BEGIN_CLASS(System_IO_TextReader, TextReader, "mscorlib.dll", "[System.Serializable] public abstract class System.IO.TextReader : System.IDisposable")
    KAVRIN_METHOD(BclTextReader_ctor, "protected .ctor()")
    KAVRIN_METHOD(BclTextReader_Dispose, "public virtual Dispose()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(System_IO_StringReader, StringReader, "mscorlib.dll", "[System.Serializable] public class System.IO.StringReader : System.IO.TextReader")
    KAVRIN_FIELD(_s, "private")
    KAVRIN_FIELD(_pos, "private")
    KAVRIN_METHOD(StringReader_ctor, "public .ctor(s)")
    KAVRIN_METHOD(StringReader_Peek, "public Peek()")
    KAVRIN_METHOD(StringReader_Read, "public Read()")
    KAVRIN_METHOD(StringReader_ReadLine, "public ReadLine()")
    KAVRIN_METHOD(StringReader_ReadToEnd, "public ReadToEnd()")
    KAVRIN_METHOD(StringReader_Close, "public Close()")
    KAVRIN_METHOD(BclStringReader_Dispose, "public override Dispose()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(System_Convert, Object, "mscorlib.dll", "public static class System.Convert")
    KAVRIN_METHOD(Convert_ToInt32, "public static ToInt32(value)")
    KAVRIN_METHOD(Convert_ToInt64, "public static ToInt64(value)")
    KAVRIN_METHOD(Convert_ToSingle, "public static ToSingle(value)")
    KAVRIN_METHOD(Convert_ToDouble, "public static ToDouble(value)")
KAVRIN_END_CLASS()
