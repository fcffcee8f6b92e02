// Regular expressions over PCRE2's 16-bit library, so script strings are matched in place and
// indices are UTF-16 units as script code counts them. Every match runs under a match, depth and
// heap limit, so a pattern that backtracks catastrophically stops with an exception.

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/BaseClassLibrary/BclInternal.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <memory>
#include <string>

using namespace kavrin;

namespace bcl
{
using namespace detail;

namespace
{
// RegexOptions bits.
constexpr int32_t kRegexIgnoreCase = 1, kRegexMultiline = 2, kRegexExplicitCapture = 4, kRegexSingleline = 16,
                  kRegexIgnorePatternWhitespace = 32, kRegexKnownOptions = 1 | 2 | 4 | 8 | 16 | 32 | 64 | 256 | 512;

// The limits that every pattern and match shares. The contexts are filled once and only read
// afterwards, so all regexes can use the same pair.
struct RegexContexts
{
    pcre2_compile_context* compile = nullptr;
    pcre2_match_context* match = nullptr;
};

// The static is initialised on first use, which C++ makes thread-safe, and lives until the process
// ends. A limit changed here applies to matching and replacing alike.
const RegexContexts& Contexts()
{
    static const RegexContexts contexts = [] {
        RegexContexts c;
        c.compile = pcre2_compile_context_create(nullptr);
        pcre2_set_max_pattern_length(c.compile, kRegexMaxPatternLength);
        c.match = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(c.match, kRegexMatchLimit);
        pcre2_set_depth_limit(c.match, 10000);
        pcre2_set_heap_limit(c.match, 16 * 1024);   // KiB
        return c;
    }();
    return contexts;
}

std::string PcreMessage(int code)
{
    PCRE2_UCHAR16 buffer[256];
    const int length = pcre2_get_error_message(code, buffer, 256);
    // PCRE2 returns a negative number for a code it doesn't know, and that becomes "unknown
    // error".
    return length > 0 ? Utf8(NewString(std::u16string_view(reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(length)))) : "unknown error";
}

// _code holds the compiled pattern as an integer; 0 means there is none.
pcre2_code* Code(Regex* self) { return reinterpret_cast<pcre2_code*>(self->_code); }

// Owns the result block of one match. It is sized from the pattern, so there is room for every
// group.
struct MatchData
{
    pcre2_match_data* data;
    explicit MatchData(pcre2_code* code) : data(pcre2_match_data_create_from_pattern(code, nullptr)) {}
    ~MatchData() { pcre2_match_data_free(data); }
    MatchData(const MatchData&) = delete;
    MatchData& operator=(const MatchData&) = delete;
};

// Tells a match that ran out of steps, depth or heap from all other errors. The first raises the
// timeout exception, the rest an ArgumentException.
[[noreturn]] void RaiseMatchFailure(Regex* self, int rc)
{
    if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT)
        Raise(System_Text_RegularExpressions_RegexMatchTimeoutException,
              "The pattern '" + Utf8(self->_pattern) + "' gave up: the match exceeded its step limit (" + PcreMessage(rc) + ").");
    Raise(System_ArgumentException, "Matching '" + Utf8(self->_pattern) + "' failed: " + PcreMessage(rc));
}

// Runs one match from `start`; false when there is none. Raises on a limit.
bool RunMatch(Regex* self, String* input, size_t start, MatchData& md)
{
    // The whole input is passed along with a start offset, not a pointer to its tail, so
    // lookbehind and anchors still see the text before `start`.
    const int rc = pcre2_match(Code(self), reinterpret_cast<PCRE2_SPTR>(kavrin_string_chars(input)), static_cast<PCRE2_SIZE>(kavrin_string_length(input)),
                               start, 0, md.data, Contexts().match);
    if (rc == PCRE2_ERROR_NOMATCH)
        return false;
    if (rc < 0)
        RaiseMatchFailure(self, rc);
    return true;
}

// Builds the script object from the match data, or an unsuccessful one when md is null. That path
// sets neither _groups nor _success, so it relies on a new object starting out zeroed.
Match* NewMatch(Regex* self, String* input, MatchData* md)
{
    auto* match = reinterpret_cast<Match*>(kavrin_object_new(System_Text_RegularExpressions_Match));
    match->_regex = self;
    match->_input = input;
    if (!md)
        return match;
    const uint32_t pairs = pcre2_get_ovector_count(md->data);
    PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(md->data);
    // Each group takes two entries, start and end, with group 0 for the whole match. The pattern
    // "a(b)?" on "xa" gives {1, 2, -1, -1}: the match covers unit 1, and the -1 pair marks a group
    // that took no part.
    match->_groups = reinterpret_cast<ArrayOf<int32_t>*>(kavrin_array_new(System_Int32, pairs * 2));
    for (uint32_t i = 0; i < pairs * 2; ++i)
        (*match->_groups)[i] = ovector[i] == PCRE2_UNSET ? -1 : static_cast<int32_t>(ovector[i]);
    match->_success = true;
    return match;
}

Match* MatchFrom(Regex* self, String* input, size_t start)
{
    // Reached when Match_NextMatch steps past an empty match at the end of the input. PCRE2 would
    // report such an offset as an error, not as "no match".
    if (start > static_cast<size_t>(kavrin_string_length(input)))
        return NewMatch(self, input, nullptr);
    MatchData md(Code(self));
    return RunMatch(self, input, start, md) ? NewMatch(self, input, &md) : NewMatch(self, input, nullptr);
}

// Also runs for an object whose constructor raised; _code is then 0 and freeing null does nothing.
void BclRegex_Finalize(Regex* self)
{
    pcre2_code_free(Code(self));
    self->_code = 0;
}

Regex* NewRegex(String* pattern, int32_t options)
{
    auto* regex = reinterpret_cast<Regex*>(kavrin_object_new(System_Text_RegularExpressions_Regex));
    Regex_ctor_options(regex, pattern, options);
    return regex;
}
}

void Regex_ctor(Regex* self, String* pattern) { Regex_ctor_options(self, pattern, 0); }

void Regex_ctor_options(Regex* self, String* pattern, int32_t options)
{
    if (!pattern)
        kavrin_raise_argument_null("pattern");
    // Any bit outside the mask is refused: 128, for example, is not part of it and raises.
    if (options & ~kRegexKnownOptions)
        kavrin_raise_argument_out_of_range("options");
    uint32_t flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_UCP | PCRE2_ALT_BSUX;
    if (options & kRegexIgnoreCase)
        flags |= PCRE2_CASELESS;
    if (options & kRegexMultiline)
        flags |= PCRE2_MULTILINE;
    if (options & kRegexExplicitCapture)
        flags |= PCRE2_NO_AUTO_CAPTURE;
    if (options & kRegexSingleline)
        flags |= PCRE2_DOTALL;
    if (options & kRegexIgnorePatternWhitespace)
        flags |= PCRE2_EXTENDED;
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kavrin_string_chars(pattern)), static_cast<PCRE2_SIZE>(kavrin_string_length(pattern)),
                                     flags, &error, &offset, Contexts().compile);
    // Raises before any field is written, so an object that is constructed again with a bad
    // pattern keeps its old one.
    if (!code)
    {
        // Only the first 64 units of a long pattern go into the message. The offset still counts
        // from the start of the full pattern, in UTF-16 units.
        std::string shown = kavrin_string_length(pattern) > 64 ? Utf8(NewString(View(pattern).substr(0, 64))) + "..." : Utf8(pattern);
        kavrin_raise_argument(("Invalid pattern '" + shown + "' at offset " + std::to_string(offset) + ". " + PcreMessage(error)).c_str(), nullptr);
    }
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);   // optional: matching works without it
    // Running the constructor again on the same object would otherwise leak the earlier compiled
    // pattern.
    if (self->_code)
        pcre2_code_free(Code(self));
    self->_pattern = pattern;
    self->_options = options;
    self->_code = reinterpret_cast<intptr_t>(code);
}

bool Regex_IsMatch(Regex* self, String* input)
{
    if (!input)
        kavrin_raise_argument_null("input");
    MatchData md(Code(self));
    return RunMatch(self, input, 0, md);
}

Match* Regex_Match(Regex* self, String* input)
{
    if (!input)
        kavrin_raise_argument_null("input");
    return MatchFrom(self, input, 0);
}

String* Regex_Replace(Regex* self, String* input, String* replacement)
{
    if (!input)
        kavrin_raise_argument_null("input");
    if (!replacement)
        kavrin_raise_argument_null("replacement");
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(kavrin_string_chars(input));
    const auto* with = reinterpret_cast<PCRE2_SPTR>(kavrin_string_chars(replacement));
    // Replaces every match. The two UNSET flags work together: a reference to a group that doesn't
    // exist counts as unset, and an unset group inserts nothing. The overflow flag makes a too
    // small buffer report the size needed.
    const uint32_t flags = PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | PCRE2_SUBSTITUTE_UNKNOWN_UNSET | PCRE2_SUBSTITUTE_UNSET_EMPTY;
    // A first guess that spares most calls a second pass. An input of 10 units gets a length of 74
    // and a buffer of 75, the extra unit being for the terminator.
    PCRE2_SIZE length = static_cast<PCRE2_SIZE>(kavrin_string_length(input)) + 64;
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        // Checked on both turns and before allocating, so an oversized result is refused without
        // asking for the memory.
        if (length > static_cast<PCRE2_SIZE>(INT32_MAX))
            Raise(System_OutOfMemoryException, "The replaced text is too long.");
        std::unique_ptr<char16_t[]> out(new char16_t[length + 1]);
        PCRE2_SIZE outLength = length + 1;
        const int rc = pcre2_substitute(Code(self), subject, static_cast<PCRE2_SIZE>(kavrin_string_length(input)), 0, flags, nullptr, Contexts().match, with,
                                        static_cast<PCRE2_SIZE>(kavrin_string_length(replacement)), reinterpret_cast<PCRE2_UCHAR*>(out.get()), &outLength);
        // rc is the number of replacements. With 0 the output is a copy of the input, so no match
        // is not an error. outLength now holds the length without the terminator.
        if (rc >= 0)
            return kavrin_string_new_utf16(out.get(), outLength);
        if (rc != PCRE2_ERROR_NOMEMORY)
        {
            // A step limit is reported the same way as in matching; other errors are blamed on the
            // replacement text.
            if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT)
                RaiseMatchFailure(self, rc);
            kavrin_raise_argument(("Replacement '" + Utf8(replacement) + "' is not valid: " + PcreMessage(rc)).c_str(), "replacement");
        }
        length = outLength;   // the length needed, without the terminating unit
    }
    Raise(System_OutOfMemoryException, "The replaced text could not be built.");
}

// Compiles the pattern anew on each call and leaves the compiled code to the finalizer. A Regex
// object is cheaper for repeated use. A null pattern is noticed before a null input.
bool Regex_IsMatchStatic(String* input, String* pattern) { return Regex_IsMatch(NewRegex(pattern, 0), input); }
String* Regex_ReplaceStatic(String* input, String* pattern, String* replacement) { return Regex_Replace(NewRegex(pattern, 0), input, replacement); }

bool Match_get_Success(Match* self) { return self->_success; }
int32_t Match_get_Index(Match* self) { return self->_success ? (*self->_groups)[0] : 0; }
int32_t Match_get_Length(Match* self) { return self->_success ? (*self->_groups)[1] - (*self->_groups)[0] : 0; }
String* Match_get_Value(Match* self) { return Match_GroupValue(self, 0); }
// Counts group 0 as well, so "(a)(b)" gives 3. An unsuccessful match answers 1 without touching
// _groups.
int32_t Match_GroupCount(Match* self) { return self->_success ? static_cast<int32_t>(self->_groups->length / 2) : 1; }

String* Match_GroupValue(Match* self, int32_t group)
{
    // The order matters: _success is tested before _groups is read, and the range before the index
    // is used. A group that took no part starts at -1 and gives an empty string, the same as one
    // that matched nothing.
    if (!self->_success || group < 0 || group >= Match_GroupCount(self) || (*self->_groups)[group * 2] < 0)
        return kavrin_string_empty();
    const int32_t start = (*self->_groups)[group * 2];
    return kavrin_string_new_utf16(kavrin_string_chars(self->_input) + start, static_cast<size_t>((*self->_groups)[group * 2 + 1] - start));
}

Match* Match_NextMatch(Match* self)
{
    // An unsuccessful match returns itself, so a loop has to stop on Success and not on null.
    if (!self->_success)
        return self;
    // For "x*" on "ab" the matches are empty at 0, 1 and 2. The next start is then 3, past the
    // length of 2, and MatchFrom ends the walk.
    const int32_t start = (*self->_groups)[0], end = (*self->_groups)[1];
    // After an empty match the next one starts one unit further, so the walk always advances.
    return MatchFrom(self->_regex, self->_input, static_cast<size_t>(end == start ? end + 1 : end));
}
}

using namespace bcl;

KAVRIN_BEGIN_CLASS(System_Text_RegularExpressions_Regex, Regex, "System.dll", "[System.Serializable] public class System.Text.RegularExpressions.Regex")
    KAVRIN_FIELD(_pattern, "protected internal string pattern")
    KAVRIN_FIELD(_options, "protected internal int roptions")
    KAVRIN_FIELD(_code, "private")
    KAVRIN_METHOD(Regex_ctor, "public .ctor(pattern)")
    KAVRIN_METHOD(Regex_ctor_options, "public .ctor(pattern, options)")
    KAVRIN_METHOD(Regex_IsMatch, "public IsMatch(input)")
    KAVRIN_METHOD(Regex_Match, "public Match(input)")
    KAVRIN_METHOD(Regex_Replace, "public Replace(input, replacement)")
    KAVRIN_METHOD(Regex_IsMatchStatic, "public static IsMatch(input, pattern)")
    KAVRIN_METHOD(Regex_ReplaceStatic, "public static Replace(input, pattern, replacement)")
    KAVRIN_METHOD(BclRegex_Finalize, "protected override Finalize()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(System_Text_RegularExpressions_Match, Match, "System.dll", "[System.Serializable] public class System.Text.RegularExpressions.Match")
    KAVRIN_FIELD(_regex, "internal")
    KAVRIN_FIELD(_input, "internal")
    KAVRIN_FIELD(_groups, "internal")
    KAVRIN_FIELD(_success, "internal")
    KAVRIN_METHOD(Match_get_Success, "public get_Success()")
    KAVRIN_METHOD(Match_get_Value, "public get_Value()")
    KAVRIN_METHOD(Match_get_Index, "public get_Index()")
    KAVRIN_METHOD(Match_get_Length, "public get_Length()")
    KAVRIN_METHOD(Match_NextMatch, "public NextMatch()")
    KAVRIN_METHOD(Match_GroupValue, "public GetGroupValue(group)")
    KAVRIN_METHOD(Match_GroupCount, "public GetGroupCount()")
KAVRIN_END_CLASS()
