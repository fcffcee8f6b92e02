/*
 * Checks a .NET-style base class library by calling its flat C++ functions on objects of the
 * Kavrin runtime and comparing the results, or the exceptions raised, with literals. The shared
 * fixture starts the runtime once per process and collects garbage after each test. Small helpers
 * turn C literals into managed strings, managed strings back into std::string, and a raised
 * exception into "Class: message" text, so many expectations come down to comparing strings. Two
 * pieces of state outlast a test: the log recorded at startup, and the file sandbox, which the
 * file tests set and then empty again. The serializer tests also register small classes of their
 * own, whose field attributes steer the XML mapping.
 */
#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace kavrin;
using namespace bcl;

namespace
{
// Messages the runtime logs while it starts. Filled once inside BclTestsInit and read by the
// registration test, which searches it for classes that failed to register.
std::vector<std::string> g_BclStartupLog;

// Called from every SetUp, but the body runs once per process: call_once lets the first test start
// the runtime and turns later calls into no-ops.
void BclTestsInit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The callback must be in place before kavrin_init, or messages logged during startup
        // would be lost. The lambda captures nothing, which is why the log is a global.
        kavrin_set_log_callback([](int, const char* message, void*) { g_BclStartupLog.emplace_back(message); }, nullptr);
        kavrin_init("BCL Tests Domain");
        // Detached again so that messages logged by later tests do not end up in the startup log.
        kavrin_set_log_callback(nullptr, nullptr);
    });
}

// Takes zero-terminated UTF-8, so a text with a zero byte inside would end there. Use BclU16 where
// the exact UTF-16 units matter.
String* S(const char* utf8) { return kavrin_string_new(utf8); }

// A null string becomes "<null>", so an expectation can tell a null result from an empty one.
std::string Text(String* s)
{
    if (!s)
        return "<null>";
    size_t length = 0;
    // The length comes back separately and is used for the copy, so zero characters inside the
    // string survive.
    char* text = kavrin_string_to_utf8(s, &length);
    std::string result(text, length);
    // The buffer belongs to the caller. It is released after std::string has taken its copy.
    kavrin_free(text);
    return result;
}

// "Class: message" of what the call raised; empty when it returned.
template <class F>
std::string Raised(F call)
{
    // ManagedException is the one type caught here. Any other C++ exception passes through and
    // fails the test in GoogleTest itself.
    try
    {
        call();
    }
    catch (const ManagedException& e)
    {
        // The full class name comes first, so a test that cares about the class alone can cut the
        // text at a fixed length, as many do with substr.
        return std::string(kavrin_class_get_full_name(kavrin_object_get_class(e.exception()))) + ": " +
               Text(kavrin_exception_get_message(e.exception()));
    }
    // Empty means the call returned normally, so EXPECT_NE("", ...) reads as "something was
    // raised".
    return "";
}

// The value is a parameter so that even a literal has an address to pass. The runtime sees just
// that pointer, so T must have the layout of klass; hence the explicit int32_t(7) at the call
// sites.
template <class T>
Object* Box(Class* klass, T value) { return kavrin_value_box(klass, &value); }

class BaseClassLibrary : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture object for each test and calls this before the body, so any
    // test can also run alone under a filter.
    void SetUp() override { BclTestsInit(); }
    // Readers and patterns hold native handles their finalizers free: collect after each test,
    // not at exit.
    void TearDown() override
    {
        // The order matters: the collection finds the objects that have become unreachable, and
        // the call after it runs their finalizers.
        kavrin_gc_collect(0);
        kavrin_gc_run_finalizers();
    }
};

TEST_F(BaseClassLibrary, EveryClassRegistersWithoutStartupErrors)
{
    // A count of zero is checked along with the log text, since the two are reported separately by
    // the runtime.
    EXPECT_EQ(0, kavrin_startup_error_count());
    // The lines are joined so that one search covers the whole log and a failure prints all of it.
    std::string all;
    for (const std::string& line : g_BclStartupLog)
        all += line + "\n";
    EXPECT_EQ(std::string::npos, all.find("not registered")) << all;
    // The handles are written with get() because the list needs plain Class pointers; a null one
    // would mean that the class was never resolved.
    for (Class* klass : {System_Text_StringBuilder.get(), System_IO_StringReader.get(), System_DateTime.get(), System_TimeSpan.get(),
                         System_Random.get(), System_Text_RegularExpressions_Regex.get(), System_Xml_XmlReader.get(), System_IO_File.get()})
        EXPECT_NE(nullptr, klass);
    EXPECT_TRUE(kavrin_class_is_subclass_of(System_IO_StringReader, System_IO_TextReader, false));
    EXPECT_TRUE(kavrin_class_is_subclass_of(System_IO_FileNotFoundException, System_IO_IOException, false));
}

// ---- StringBuilder / StringReader --------------------------------------------------------------

TEST_F(BaseClassLibrary, StringBuilderAppendsInsertsRemovesAndGrowsPastItsCapacity)
{
    // The expected text is built up as "ab", "c", "-42", "0.5", "!" and a line feed. The two
    // numbers touch, which is why it reads "-420.5".
    StringBuilder* b = StringBuilder_New(S("ab"));
    StringBuilder_AppendChar(b, u'c');
    StringBuilder_AppendInt(b, -42);
    StringBuilder_AppendFloat(b, 0.5f);
    StringBuilder_AppendLineString(b, S("!"));
    EXPECT_EQ("abc-420.5!\n", Text(StringBuilder_ToString(b)));
    // After the insert the text is ">>abc-420.5!" plus the line feed, so removing three characters
    // from index 2 takes out "abc" and leaves the minus sign at index 2.
    StringBuilder_Insert(b, 0, S(">>"));
    StringBuilder_Remove(b, 2, 3);   // "abc"
    EXPECT_EQ(">>-420.5!\n", Text(StringBuilder_ToString(b)));
    EXPECT_EQ(u'-', StringBuilder_get_Chars(b, 2));
    // Many appends: each growth keeps the text before it.
    StringBuilder_Clear(b);
    // The letters cycle through the alphabet, so a character lost or moved during growth shows up
    // at a known index: 999 % 26 is 11, which makes the last one 'l'.
    for (int i = 0; i < 1000; ++i)
        StringBuilder_AppendChar(b, static_cast<char16_t>(u'a' + i % 26));
    EXPECT_EQ(1000, StringBuilder_get_Length(b));
    EXPECT_EQ(u'a' + 999 % 26, StringBuilder_get_Chars(b, 999));
    EXPECT_EQ(u'a', StringBuilder_get_Chars(b, 0));
    // Setting a shorter length cuts the text; the capacity gained before is of no concern to the
    // result.
    StringBuilder_set_Length(b, 3);
    EXPECT_EQ("abc", Text(StringBuilder_ToString(b)));
    // Limits: index == length is the last valid insert point, one past raises.
    StringBuilder_Insert(b, 3, S("d"));
    EXPECT_EQ("abcd", Text(StringBuilder_ToString(b)));
    // "System.ArgumentOutOfRangeException" is 34 characters long, so the cut leaves the class and
    // drops the message.
    EXPECT_EQ("System.ArgumentOutOfRangeException", Raised([&] { StringBuilder_Insert(b, 5, S("x")); }).substr(0, 34));
    EXPECT_NE("", Raised([&] { StringBuilder_Remove(b, 1, 4); }));   // 1 + 4 > 4
    // Index 1 plus count 3 equals the length 4, the largest removal allowed. The result "a" also
    // shows that the refused removal just before left the text whole.
    StringBuilder_Remove(b, 1, 3);
    EXPECT_EQ("a", Text(StringBuilder_ToString(b)));
    // With one character left, index 1 is one past the end. Reading a character raises a different
    // class than the one Insert raises.
    EXPECT_EQ("System.IndexOutOfRangeException", Raised([&] { StringBuilder_get_Chars(b, 1); }).substr(0, 31));
}

TEST_F(BaseClassLibrary, StringReaderSplitsLinesAtEachKindOfBreak)
{
    // Allocation and construction are separate steps here. That also lets the test run the
    // constructor a second time on the same object further down.
    auto* r = reinterpret_cast<StringReader*>(kavrin_object_new(System_IO_StringReader));
    StringReader_ctor(r, S("one\r\ntwo\rthree\n\nfour"));
    // "\r\n" counts as one break, and a lone "\r" or "\n" as one each. The doubled "\n" therefore
    // yields an empty line between "three" and "four".
    const char* expected[] = {"one", "two", "three", "", "four"};
    for (const char* line : expected)
        EXPECT_EQ(line, Text(StringReader_ReadLine(r)));
    // The end is a null string, which differs from the empty line returned earlier. The pointer is
    // compared directly for that reason.
    EXPECT_EQ(nullptr, StringReader_ReadLine(r));
    EXPECT_EQ(-1, StringReader_Peek(r));
    // Constructing again replaces the used-up text and starts at its first character. Read takes
    // 'x', and ReadToEnd returns what is left rather than the whole text.
    StringReader_ctor(r, S("xy"));
    EXPECT_EQ('x', StringReader_Read(r));
    EXPECT_EQ("y", Text(StringReader_ReadToEnd(r)));
    StringReader_Close(r);
    // A closed reader raises, while a reader at its end answers -1 or null.
    EXPECT_EQ("System.ObjectDisposedException: Cannot read from a closed TextReader.", Raised([&] { StringReader_Read(r); }));
}

// ---- Numbers -----------------------------------------------------------------------------------

TEST_F(BaseClassLibrary, Int32ParseAcceptsTheInvariantFormAndRejectsEverythingElse)
{
    // One row drives Parse and TryParse alike, so the two cannot drift apart unnoticed.
    struct Case
    {
        const char* text;
        // Compared for rows that parse; the rows that raise carry 0 as a filler.
        int32_t value;
        const char* raised;   // empty when it parses
    };
    // Blanks around the number and one leading sign are accepted. Both ends of the 32-bit range
    // parse and one step past either overflows. A run of nines too long even for 64 bits must
    // still report overflow, not a format error. Digits outside ASCII are refused although
    // Char_IsDigit accepts them.
    const Case cases[] = {
        {"42", 42, ""},
        {"  -17 ", -17, ""},
        {"+5", 5, ""},
        {"2147483647", 2147483647, ""},
        {"-2147483648", INT32_MIN, ""},
        {"2147483648", 0, "System.OverflowException: Value was either too large or too small for an Int32."},
        {"-2147483649", 0, "System.OverflowException: Value was either too large or too small for an Int32."},
        {"99999999999999999999999", 0, "System.OverflowException: Value was either too large or too small for an Int32."},
        {"", 0, "System.FormatException: Input string was not in a correct format."},
        {"-", 0, "System.FormatException: Input string was not in a correct format."},
        {"1.5", 0, "System.FormatException: Input string was not in a correct format."},
        {"12a", 0, "System.FormatException: Input string was not in a correct format."},
        {"1 2", 0, "System.FormatException: Input string was not in a correct format."},
        {"\xD9\xA3", 0, "System.FormatException: Input string was not in a correct format."},   // Arabic-Indic three
    };
    for (const Case& c : cases)
    {
        int32_t value = -1;
        EXPECT_EQ(c.raised, Raised([&] { value = Int32_Parse(S(c.text)); })) << c.text;
        // No row expects -1, so this start value reveals whether TryParse really writes 0 when it
        // fails.
        int32_t tried = -1;
        // An empty raised text marks a row that parses, so TryParse must return true exactly where
        // Parse did not raise.
        EXPECT_EQ(c.raised[0] == 0, Int32_TryParse(S(c.text), tried)) << c.text;
        if (!c.raised[0])
        {
            EXPECT_EQ(c.value, value) << c.text;
            EXPECT_EQ(c.value, tried) << c.text;
        }
        else
            EXPECT_EQ(0, tried) << c.text;
    }
    // The first 28 characters are the class name. Null has its own exception, unlike an empty
    // string, which is a format error.
    EXPECT_EQ("System.ArgumentNullException", Raised([] { Int32_Parse(nullptr); }).substr(0, 28));
    // Convert takes null as 0 and is Parse otherwise.
    EXPECT_EQ(0, Convert_ToInt32(nullptr));
    EXPECT_EQ(12, Convert_ToInt32(S("12")));
    EXPECT_EQ("System.FormatException: Input string was not in a correct format.", Raised([] { Convert_ToInt32(S("x")); }));
    EXPECT_EQ(0.0f, Convert_ToSingle(nullptr));
    // 0.375 is 3/8 and has an exact binary form, so comparing with == is sound.
    EXPECT_EQ(0.375f, Convert_ToSingle(S("0.375")));
    EXPECT_EQ(0, Convert_ToInt64(nullptr));
    EXPECT_EQ(0.0, Convert_ToDouble(nullptr));
    // 9223372036854775807 is the largest 64-bit value; the number one higher must be refused
    // instead of wrapping to a negative one.
    Int64 ticks = 0;
    EXPECT_TRUE(Int64_TryParse(S("9223372036854775807"), ticks));
    EXPECT_EQ(INT64_MAX, ticks);
    EXPECT_FALSE(Int64_TryParse(S("9223372036854775808"), ticks));
}

TEST_F(BaseClassLibrary, FloatParseIsCultureIndependent)
{
    // Expected values are compared exactly, without a tolerance, because parsing must give the
    // same nearest double as the compiler does for the literal.
    struct Case
    {
        const char* text;
        double value;
        bool ok;
    };
    // Commas between digits are dropped wherever they stand, so "1,5" is 15, but a leading comma
    // is refused. A missing digit is allowed on one side of the point, not after the exponent
    // letter. A number too large for a double parses as infinity instead of raising.
    const Case cases[] = {
        {"1.5", 1.5, true},       {" -0.25 ", -0.25, true}, {"1e3", 1000, true},  {"2.5E-2", 0.025, true},
        {"1,234.5", 1234.5, true}, {".5", 0.5, true},        {"5.", 5, true},      {"1e400", HUGE_VAL, true},
        {"1,5", 15, true},  // "," is only ever a group separator
        {"1.2.3", 0, false},      {"", 0, false},           {"e5", 0, false},     {"1e", 0, false},
        {",5", 0, false},         {"0x10", 0, false},       {"1.5f", 0, false},
    };
    for (const Case& c : cases)
    {
        // Starts at a value no row expects, so a TryParse that reports success without writing its
        // result would fail the comparison.
        double value = -1;
        EXPECT_EQ(c.ok, Double_TryParse(S(c.text), value)) << c.text;
        if (c.ok)
            EXPECT_EQ(c.value, value) << c.text;
        else
            EXPECT_EQ("System.FormatException: Input string was not in a correct format.", Raised([&] { Double_Parse(S(c.text)); })) << c.text;
    }
    float f = 0;
    // The nearest float to 0.1 differs from the nearest double, so the result has to be compared
    // with 0.1f.
    EXPECT_TRUE(Single_TryParse(S("0.1"), f));
    EXPECT_EQ(0.1f, f);
    // NaN is unequal even to itself, so isnan is needed where EXPECT_EQ would always fail.
    EXPECT_TRUE(std::isnan(Single_Parse(S("NaN"))));
    EXPECT_EQ(-HUGE_VALF, Single_Parse(S("-Infinity")));
}

TEST_F(BaseClassLibrary, NumberFormatsFollowTheStandardLetters)
{
    struct Case
    {
        double value;
        // Chooses between Int32_ToString and Double_ToString. Every 32-bit integer fits a double
        // exactly, so storing both kinds in one field loses nothing.
        bool integer;
        const char* format;
        const char* expected;
    };
    // D pads the digits and does not count the sign: -42 with D5 is "-00042". X shows a negative
    // number in two's complement, so -1 is eight F's. Halves round away from zero: 2.5 gives "3"
    // and -1.5 gives "-2" under F0. A negative that rounds to zero keeps its sign, as in "-0.00".
    // P multiplies by a hundred, so 0.125 becomes "12.5 %". Without a format, very large and very
    // small values switch to an exponent of at least two digits, while E writes three.
    const Case cases[] = {
        {42, true, "", "42"},         {42, true, "D5", "00042"},       {-42, true, "D5", "-00042"},
        {255, true, "X", "FF"},       {255, true, "x4", "00ff"},       {-1, true, "X", "FFFFFFFF"},
        {1234567, true, "N0", "1,234,567"}, {1234, true, "N", "1,234.00"}, {7, true, "F1", "7.0"},
        {0.5, false, "", "0.5"},      {1.0 / 3, false, "F2", "0.33"},  {2.5, false, "F0", "3"},
        {1234.5, false, "N1", "1,234.5"}, {0.125, false, "P1", "12.5 %"}, {12345.678, false, "E2", "1.23E+004"},
        {1e20, false, "", "1E+20"},   {1e-7, false, "", "1E-07"},      {0.0001, false, "", "0.0001"},
        {3.14159, false, "0.00", "3.14"}, {3.1, false, "0.##", "3.1"}, {1234.5, false, "#,##0", "1,235"},
        {5, false, "00", "05"},       {-0.0, false, "", "-0"},      {0.125, false, "F2", "0.13"},
        {-1.5, false, "F0", "-2"},    {0.004, false, "F2", "0.00"},    {-0.004, false, "F2", "-0.00"},
    };
    for (const Case& c : cases)
    {
        String* format = S(c.format);
        // The cast back to int32_t is needed because X and D work on the integer's own bits and
        // digits.
        const std::string text = c.integer ? Text(Int32_ToString(static_cast<int32_t>(c.value), format)) : Text(Double_ToString(c.value, format));
        EXPECT_EQ(c.expected, text) << c.value << " " << c.format;
    }
    EXPECT_EQ("0.1", Text(Single_ToString(0.1f, nullptr)));   // shortest round trip of the float, not of the double
    // A null format gives the default form. The special values print as the same words that
    // Single_Parse accepts in the test above.
    EXPECT_EQ("NaN", Text(Double_ToString(NAN, nullptr)));
    EXPECT_EQ("-Infinity", Text(Double_ToString(-HUGE_VAL, nullptr)));
    // The precision limit: two digits (99) is the last accepted, three raise.
    EXPECT_EQ(101u, Text(Double_ToString(1, S("F99"))).size());
    // F99 gave 101 characters: one digit, the point and 99 zeros. A third precision digit is
    // refused even though the letter itself is valid.
    EXPECT_EQ("System.FormatException: Format specifier was invalid.", Raised([] { Double_ToString(1, S("F100")); }));
    // An unknown letter is reported with the same message as a precision that is too long.
    EXPECT_EQ("System.FormatException: Format specifier was invalid.", Raised([] { Int32_ToString(1, S("Q")); }));
}

TEST_F(BaseClassLibrary, CompositeFormatsPlaceAlignAndFormatEachItem)
{
    // Format arguments are objects, so plain values must be boxed first, each with the class that
    // matches its C++ type.
    Object* i = Box(System_Int32, int32_t(7));
    Object* f = Box(System_Single, 2.5f);
    Object* b = Box(System_Boolean, true);
    EXPECT_EQ("7 and 2.5", Text(String_Format2(S("{0} and {1}"), i, f)));
    // A positive width pads on the left and a negative one on the right, after the item's own
    // format has been applied: 2.5 becomes "2.50" and then gains one blank to reach five.
    EXPECT_EQ("[    7][2.50 ]", Text(String_Format2(S("[{0,5}][{1,-5:F2}]"), i, f)));
    // Doubled braces stand for one literal brace, so "{{{0}}}" reads as "{", item 0 and "}". Items
    // may appear out of order and more than once, each time with another format.
    EXPECT_EQ("{7} True 007", Text(String_Format3(S("{{{0}}} {2} {0:D3}"), i, f, b)));
    // A managed string begins with its object header, so the header's address serves as the Object
    // pointer that the formatter takes.
    EXPECT_EQ("a  b", Text(String_Format1(S("a{0}b"), &S("  ")->header)));
    // A null argument prints as nothing and does not raise.
    EXPECT_EQ("[]", Text(String_Format1(S("[{0}]"), nullptr)));
    // String_Format takes its arguments as one managed array. It is reused below with an index
    // that is too high and with its highest valid index.
    auto* args = reinterpret_cast<ArrayOf<Object*>*>(kavrin_array_new(System_Object, 2));
    kavrin_array_set_ref(args, 0, &S("x")->header);
    kavrin_array_set_ref(args, 1, i);
    EXPECT_EQ("x=7", Text(String_Format(S("{0}={1}"), args)));
    // Alignment limit: 999999 pads, 1000000 raises.
    EXPECT_EQ(999999, kavrin_string_length(String_Format1(S("{0,999999}"), i)));
    const std::string bad = "System.FormatException: Input string was not in a correct format.";
    const std::string badIndex =
        "System.FormatException: Index (zero based) must be greater than or equal to zero and less than the size of the argument list.";
    // The width limit is part of parsing the format, so going past it gives the format message,
    // not an out-of-range exception.
    EXPECT_EQ(bad, Raised([&] { String_Format1(S("{0,1000000}"), i); }));
    // One argument was passed, so index 1 is already too high. This has a message of its own,
    // apart from the one for malformed text.
    EXPECT_EQ(badIndex, Raised([&] { String_Format1(S("{1}"), i); }));
    EXPECT_EQ(badIndex, Raised([&] { String_Format(S("{2}"), args); }));
    EXPECT_EQ("x7", Text(String_Format(S("{0}{1}"), args)));   // the last index still resolves
    // Covers unclosed and stray braces, an index that is no number or negative, an empty or bare
    // minus width, and a brace inside an item. All of them give the same message, while "{1}"
    // above gave the index message.
    for (const char* format : {"{", "}", "{0", "{x}", "{-1}", "{0,}", "{0:F2", "{0,-}", "a}b", "{0{1}}"})
        EXPECT_EQ(bad, Raised([&] { String_Format1(S(format), i); })) << format;
}

// ---- Enum ----------------------------------------------------------------------------------------

TEST_F(BaseClassLibrary, EnumParseAndGetNameUseTheRegisteredMembers)
{
    // The enum functions take the managed Type object, which is reached from the class by way of
    // its runtime type.
    auto* type = reinterpret_cast<corlib::TypeObject*>(kavrin_type_get_object(kavrin_class_get_type(System_Xml_XmlNodeType)));
    Object* parsed = Enum_Parse(type, S("EndElement"), false);
    // The result is boxed as the enum's own class and not as a plain Int32, so later formatting
    // can still find the member's name.
    EXPECT_EQ(System_Xml_XmlNodeType.get(), kavrin_object_get_class(parsed));
    EXPECT_EQ(15, *static_cast<int32_t*>(kavrin_object_unbox(parsed)));
    // The last argument turns on matching without regard to case. Blanks around the name are
    // dropped.
    EXPECT_EQ(3, *static_cast<int32_t*>(kavrin_object_unbox(Enum_Parse(type, S(" text "), true))));
    // A comma-separated list combines the members' bits: Element is 1 and Attribute is 2, which
    // gives 3. That happens to be the value of Text as well.
    EXPECT_EQ(3, *static_cast<int32_t*>(kavrin_object_unbox(Enum_Parse(type, S("Element, Attribute"), false))));
    // Digits are taken as the value itself, even when no member has that value.
    EXPECT_EQ(42, *static_cast<int32_t*>(kavrin_object_unbox(Enum_Parse(type, S("42"), false))));
    EXPECT_EQ("System.ArgumentException: Requested value 'text' was not found.", Raised([&] { Enum_Parse(type, S("text"), false); }));
    // One unknown name fails the whole list, and the message quotes that name alone.
    EXPECT_EQ("System.ArgumentException: Requested value 'Bogus' was not found.", Raised([&] { Enum_Parse(type, S("Element,Bogus"), false); }));
    EXPECT_EQ("System.ArgumentException: Must specify valid information for parsing in the string.", Raised([&] { Enum_Parse(type, S(""), false); }));
    // A boxed plain integer is accepted as the value to look up. For a value without a member the
    // result is null, as the next check shows, whereas Enum_ToString falls back to the digits.
    EXPECT_EQ("Comment", Text(Enum_GetName(type, Box(System_Int32, int32_t(8)))));
    EXPECT_EQ("<null>", Text(Enum_GetName(type, Box(System_Int32, int32_t(99)))));
    EXPECT_EQ("Comment", Text(Enum_ToString(Box(System_Xml_XmlNodeType, XmlNodeType::Comment))));
    EXPECT_EQ("99", Text(Enum_ToString(Box(System_Xml_XmlNodeType, static_cast<XmlNodeType>(99)))));
    // IsDefined accepts a name or a number. 17 belongs to a member and 18 does not, which pins the
    // end of the registered values.
    EXPECT_TRUE(Enum_IsDefined(type, &S("Whitespace")->header));
    EXPECT_FALSE(Enum_IsDefined(type, Box(System_Int32, int32_t(18))));
    EXPECT_TRUE(Enum_IsDefined(type, Box(System_Int32, int32_t(17))));
    auto* notEnum = reinterpret_cast<corlib::TypeObject*>(kavrin_type_get_object(kavrin_class_get_type(System_Random)));
    // The cut at 56 characters keeps the class and exactly this sentence; any text after it is
    // left out of the comparison.
    EXPECT_EQ("System.ArgumentException: Type provided must be an Enum.", Raised([&] { Enum_Parse(notEnum, S("x"), false); }).substr(0, 56));
    // A composite format names an enum argument.
    EXPECT_EQ("<Text>", Text(String_Format1(S("<{0}>"), Box(System_Xml_XmlNodeType, XmlNodeType::Text))));
}

// ---- Time, dates, random -------------------------------------------------------------------------

TEST_F(BaseClassLibrary, DatesRoundTripThroughTheirTextsAndSubtractToSpans)
{
    // 2024 is a leap year, so February 29 is valid here, while the same day of 2023 is among the
    // refused texts below. The seven decimals reach down to a single tick of 100 nanoseconds.
    DateTime d{};
    ASSERT_TRUE(DateTime_TryParse(S("2024-02-29T13:05:09.1234567Z"), d));
    EXPECT_EQ("02/29/2024 13:05:09", Text(DateTime_ToString(&d)));
    // The "o" form keeps all seven decimals, whereas the default text above ends at whole seconds.
    EXPECT_EQ("2024-02-29T13:05:09.1234567Z", Text(DateTime_ToStringFormat(&d, S("o"))));
    DateTime back{};
    ASSERT_TRUE(DateTime_TryParse(DateTime_ToString(&d), back));
    // The default text dropped the fraction .1234567, so the two dates can agree only in whole
    // seconds. Dividing both tick counts removes the difference.
    EXPECT_EQ(DateTime_get_Ticks(&d) / kTicksPerSecond, DateTime_get_Ticks(&back) / kTicksPerSecond);
    // Ticks of known dates: day 0 and the Unix epoch.
    ASSERT_TRUE(DateTime_TryParse(S("0001-01-01"), d));
    EXPECT_EQ(0, DateTime_get_Ticks(&d));
    ASSERT_TRUE(DateTime_TryParse(S("1970-01-01 00:00"), d));
    EXPECT_EQ(621355968000000000LL, DateTime_get_Ticks(&d));
    ASSERT_TRUE(DateTime_TryParse(S("12/31/9999 23:59:59"), d));
    // The last whole second of year 9999. The largest tick count, used further down, lies
    // 9,999,999 ticks later.
    EXPECT_EQ(3155378975990000000LL, DateTime_get_Ticks(&d));
    // Refused are days and months that do not exist, hour 24, single-digit parts in the dashed
    // form, empty text, and years outside 1 to 9999.
    for (const char* bad : {"2023-02-29", "2024-13-01", "2024-01-32", "24:00", "2024-01-01T24:00", "2024-1-1", "", "10000-01-01", "0000-12-31"})
        EXPECT_FALSE(DateTime_TryParse(S(bad), d)) << bad;
    EXPECT_EQ("System.FormatException: String was not recognized as a valid DateTime.", Raised([] { DateTime_Parse(S("yesterday")); }));
    // Both dates are made from ticks, so the expected span does not depend on parsing. Half a day
    // prints as twelve hours: 60.5 days is "60.12:00:00".
    DateTime a = DateTime_FromTicks(10 * kTicksPerDay, 1);
    DateTime later = DateTime_AddDays(&a, 60.5);
    TimeSpan span = DateTime_op_Subtraction(later, a);
    EXPECT_EQ(60.5, TimeSpan_get_TotalDays(&span));
    EXPECT_EQ("60.12:00:00", Text(TimeSpan_ToString(&span)));
    // The last day that fits, and one past it.
    DateTime last = DateTime_FromTicks(3155378975999999999LL - kTicksPerDay, 0);
    // One whole day lands exactly on the largest tick count. A thousandth of a day more, about 86
    // seconds, must raise and not wrap around.
    EXPECT_EQ(3155378975999999999LL, DateTime_get_Ticks(&(later = DateTime_AddDays(&last, 1))));
    EXPECT_NE("", Raised([&] { DateTime_AddDays(&last, 1.001); }));
    DateTime now = DateTime_get_UtcNow();
    // A lower bound is enough to catch a wrong epoch or tick unit, and it holds whenever the test
    // runs.
    EXPECT_GT(DateTime_get_Ticks(&now), 638000000000000000LL);   // after 2022
}

TEST_F(BaseClassLibrary, TimeSpansRoundToMillisecondsAndRefuseOverflow)
{
    // 1.00049 seconds is 1000.49 milliseconds and rounds to 1000. Anything finer than a
    // millisecond is lost before the value becomes ticks.
    TimeSpan t = TimeSpan_FromSeconds(1.00049);
    EXPECT_EQ(1000 * kTicksPerMillisecond, t._ticks);
    // Halves round away from zero, so -1.5 milliseconds becomes -2. As text this is 20,000 ticks,
    // printed with seven decimals as .0020000.
    t = TimeSpan_FromMilliseconds(-1.5);
    EXPECT_EQ(-2 * kTicksPerMillisecond, t._ticks);
    EXPECT_EQ("-00:00:00.0020000", Text(TimeSpan_ToString(&t)));
    // The 64-bit tick range holds 10,675,199 whole days and not one more.
    t = TimeSpan_FromDays(10675199);
    // 10,675,199 days are 9,223,371,936,000,000,000 ticks, just below the 64-bit maximum of
    // 9,223,372,036,854,775,807. One more day adds 864,000,000,000 and passes it.
    EXPECT_EQ(10675199 * kTicksPerDay, t._ticks);
    t = TimeSpan_FromDays(-10675199);
    EXPECT_EQ(-10675199 * kTicksPerDay, t._ticks);
    EXPECT_EQ("System.OverflowException: TimeSpan overflowed because the duration is too long.", Raised([] { TimeSpan_FromDays(10675200); }));
    EXPECT_EQ("System.OverflowException: TimeSpan overflowed because the duration is too long.", Raised([] { TimeSpan_FromDays(-10675200); }));
    // NaN compares false with every bound, so a plain range check would let it through. It is
    // reported separately, as a bad argument and not as an overflow.
    EXPECT_EQ("System.ArgumentException: TimeSpan does not accept floating point Not-a-Number values.", Raised([] { TimeSpan_FromHours(NAN); }));
}

TEST_F(BaseClassLibrary, RandomStaysInItsRangeAndRepeatsForASeed)
{
    // Two generators with the same seed run side by side. They must be asked for the same things
    // in the same order to stay comparable.
    auto* a = reinterpret_cast<Random*>(kavrin_object_new(System_Random));
    auto* b = reinterpret_cast<Random*>(kavrin_object_new(System_Random));
    Random_ctor_seed(a, 1234);
    Random_ctor_seed(b, 1234);
    int seen[10] = {};
    for (int i = 0; i < 10000; ++i)
    {
        // The lower bound is included and the upper one is not, so the values are -3 to 6, ten in
        // all.
        const int32_t x = Random_NextRange(a, -3, 7);
        EXPECT_EQ(x, Random_NextRange(b, -3, 7));
        ASSERT_GE(x, -3);
        ASSERT_LT(x, 7);
        // Adding 3 maps -3..6 onto the indices 0..9. The two ASSERT lines above end the test
        // before a value outside the range could index past the array.
        ++seen[x + 3];
        const double d = Random_NextDouble(a);
        // The result is dropped on purpose: b must take the same draw as a, or the next round's
        // integers would no longer match.
        Random_NextDouble(b);
        ASSERT_GE(d, 0.0);
        ASSERT_LT(d, 1.0);
    }
    // 10,000 draws over ten values give about 1000 each. The margin of 200 is wide, and the fixed
    // seed makes the counts the same on each run.
    for (int count : seen)
        EXPECT_GT(count, 800);   // 1000 expected each
    // Equal bounds are allowed and return that bound. Bounds in the wrong order raise, as checked
    // below.
    EXPECT_EQ(5, Random_NextRange(a, 5, 5));
    EXPECT_EQ(0, Random_NextMax(a, 0));
    // The width of this range is 2^32 - 1, which does not fit a signed 32-bit integer, so it must
    // not be computed in one.
    EXPECT_LT(Random_NextRange(a, INT32_MIN, INT32_MAX), INT32_MAX);
    EXPECT_NE("", Raised([&] { Random_NextRange(a, 6, 5); }));
    EXPECT_NE("", Raised([&] { Random_NextMax(a, -1); }));
    Random_ctor_seed(b, 1235);
    EXPECT_NE(Random_Next(a), Random_Next(b));
}

// ---- Regex ---------------------------------------------------------------------------------------

Regex* NewRegexForTest(const char* pattern, int32_t options = 0)
{
    // Allocates and then constructs, so an invalid pattern or option raises from this helper
    // before any matching. Tests wrap the call in Raised for that.
    auto* r = reinterpret_cast<Regex*>(kavrin_object_new(System_Text_RegularExpressions_Regex));
    Regex_ctor_options(r, S(pattern), options);
    return r;
}

TEST_F(BaseClassLibrary, RegexMatchesReplacesAndWalksMatchesInUtf16Units)
{
    // The second group is optional, so the same pattern yields one match with it set and one where
    // it took no part.
    Regex* r = NewRegexForTest("(\\d+)-(\\w+)?");
    Match* m = Regex_Match(r, S("ä 12-ab 7-"));
    ASSERT_TRUE(Match_get_Success(m));
    // Positions count UTF-16 units: "ä" is one unit and the blank another, so the match starts at
    // 2. A UTF-8 byte offset would give 3.
    EXPECT_EQ(2, Match_get_Index(m));
    EXPECT_EQ("12-ab", Text(Match_get_Value(m)));
    EXPECT_EQ("ab", Text(Match_GroupValue(m, 2)));
    m = Match_NextMatch(m);
    ASSERT_TRUE(Match_get_Success(m));
    EXPECT_EQ("7-", Text(Match_get_Value(m)));
    EXPECT_EQ("", Text(Match_GroupValue(m, 2)));   // an unset group is empty
    // The count includes group 0, the whole match, and also the group that took no part: 1 + 2 =
    // 3.
    EXPECT_EQ(3, Match_GroupCount(m));
    // Past the last match the walk returns a Match without success, not null, so a loop can test
    // Success directly.
    EXPECT_FALSE(Match_get_Success(Match_NextMatch(m)));
    // Text between matches stays, here the blank, and "$2" for the unset group inserts nothing,
    // which gives "[:7]".
    EXPECT_EQ("[ab:12] [:7]", Text(Regex_Replace(NewRegexForTest("(\\d+)-(\\w+)?"), S("12-ab 7-"), S("[$2:$1]"))));
    EXPECT_TRUE(Regex_IsMatch(NewRegexForTest("^HELLO$", 1), S("hello")));
    EXPECT_FALSE(Regex_IsMatch(NewRegexForTest("^HELLO$"), S("hello")));
    EXPECT_EQ("a_b_c", Text(Regex_ReplaceStatic(S("a b  c"), S("\\s+"), S("_"))));
    // Empty matches advance: "x*" over "ab" matches at 0, 1 and 2.
    int count = 0;
    // The bound of 10 ends the loop if an empty match ever failed to move on; the count would then
    // be 10 and the test would fail instead of hanging.
    for (Match* e = Regex_Match(NewRegexForTest("x*"), S("ab")); Match_get_Success(e) && count < 10; e = Match_NextMatch(e))
        ++count;
    EXPECT_EQ(3, count);
}

TEST_F(BaseClassLibrary, BadAndRunawayPatternsRaiseInsteadOfHanging)
{
    // The offset points at the end of the three-character pattern, where the closing parenthesis
    // was expected.
    EXPECT_EQ("System.ArgumentException: Invalid pattern '(ab' at offset 3. missing closing parenthesis",
              Raised([] { NewRegexForTest("(ab"); }));
    EXPECT_EQ("System.ArgumentNullException", Raised([] {
                  // The constructor is called directly because the helper converts its pattern
                  // with S, and this case needs a null managed string.
                  Regex_ctor(reinterpret_cast<Regex*>(kavrin_object_new(System_Text_RegularExpressions_Regex)), nullptr);
              }).substr(0, 28));
    // Catastrophic backtracking stops at the match limit.
    Regex* r = NewRegexForTest("^(a+)+$");
    // The "b" at the end rules out a match, so the engine tries the many ways of splitting the run
    // of a's between the inner and the outer plus before it can give up.
    EXPECT_EQ("System.Text.RegularExpressions.RegexMatchTimeoutException: The pattern '^(a+)+$' gave up: the match exceeded its step limit "
              "(match limit exceeded).",
              Raised([&] { Regex_IsMatch(r, S("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab")); }));
    // Where the step limit falls: "^(a+)+$" against n letters and a "b" takes about 2^n steps, so
    // 18 letters finish under 1,000,000 steps and 19 do not (the library's own default of ten
    // million would let 22 letters through).
    EXPECT_FALSE(Regex_IsMatch(r, S((std::string(18, 'a') + "b").c_str())));
    EXPECT_NE("", Raised([&] { Regex_IsMatch(r, S((std::string(19, 'a') + "b").c_str())); }));
    // The pattern length limit: at it compiles, one past is refused.
    const std::string atLimit(static_cast<size_t>(kRegexMaxPatternLength), 'a');
    // Going through the named limit instead of a number keeps both sides of the boundary in step
    // if the limit changes.
    EXPECT_EQ("", Raised([&] { NewRegexForTest(atLimit.c_str()); }));
    const std::string pastLimit = atLimit + "a";
    // The message quotes the first 64 characters of the pattern followed by "...", so a huge
    // pattern does not make a huge message.
    EXPECT_EQ("System.ArgumentException: Invalid pattern '" + std::string(64, 'a') + "...' at offset 0. pattern string is longer than the limit set by the application",
              Raised([&] { NewRegexForTest(pastLimit.c_str()); }));
}

TEST_F(BaseClassLibrary, RegexOptionsChangeWhatMatches)
{
    // Several rows come in pairs, the same pattern and input with and without an option, which
    // shows that the option alone changes the outcome.
    struct Case
    {
        const char* pattern;
        // A bit set passed on unchanged; the comments beside the rows name the bits they use.
        int32_t options;
        const char* input;
        bool matches;
    };
    const Case cases[] = {
        {"^b$", 0, "a\nb", false},      {"^b$", 2, "a\nb", true},          // Multiline
        {"a.b", 0, "a\nb", false},      {"a.b", 16, "a\nb", true},         // Singleline
        {"a b", 32, "ab", true},         {"a b", 0, "ab", false},           // IgnorePatternWhitespace
        {"\\w+$", 0, "\xC3\xA9t\xC3\xA9", true},                          // letters beyond ASCII are word characters
        {"\\u00e9", 0, "\xC3\xA9", true},                                 // \u escapes
        {"\xC3\x89T\xC3\x89", 1, "\xC3\xA9t\xC3\xA9", true},                   // IgnoreCase beyond ASCII
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.matches, Regex_IsMatch(NewRegexForTest(c.pattern, c.options), S(c.input))) << c.pattern << " " << c.options;
    // ExplicitCapture leaves unnamed groups uncaptured.
    EXPECT_EQ(1, Match_GroupCount(Regex_Match(NewRegexForTest("(a)(b)", 4), S("ab"))));
    // Bit 12 is no accepted option, and such a value is refused instead of ignored. The cut at 34
    // characters leaves the class name.
    EXPECT_EQ("System.ArgumentOutOfRangeException", Raised([] { NewRegexForTest("a", 1 << 12); }).substr(0, 34));
}

namespace
{
// Kept out of line so that the pointers to the new objects live in a stack frame that is gone when
// the caller starts a collection. Inlined, they could remain in the test's own frame and keep the
// objects alive.
[[gnu::noinline]] void BclMakeUnreachableRegexes(int count)
{
    for (int i = 0; i < count; ++i)
        Regex_IsMatch(NewRegexForTest("(x+)y"), S("xxy"));
}
}

TEST_F(BaseClassLibrary, UnreachableRegexesAreFinalizedAndBuildersKeepTheirTextAcrossCollections)
{
    // The builder is held in a local variable for the whole test, so it must survive the
    // collection that takes the regexes.
    StringBuilder* b = StringBuilder_New(S("kept"));
    for (int i = 0; i < 100; ++i)
        StringBuilder_Append(b, S("-more"));
    // The run count only has meaning as a difference, because finalizers from earlier tests have
    // already added to it.
    const uint64_t before = kavrin_gc_finalizer_run_count();
    BclMakeUnreachableRegexes(200);
    kavrin_gc_collect(0);
    kavrin_gc_run_finalizers();
    // The collector scans stacks conservatively: a few may stay, most must go.
    EXPECT_GE(kavrin_gc_finalizer_run_count() - before, 100u);
    // 4 characters of "kept" plus 100 times the 5 of "-more" make 504.
    EXPECT_EQ(504, StringBuilder_get_Length(b));
    EXPECT_EQ("kept-more", Text(StringBuilder_ToString(b)).substr(0, 9));
}

// ---- XmlReader -----------------------------------------------------------------------------------

XmlReader* XmlFor(const char* text)
{
    auto* sr = reinterpret_cast<StringReader*>(kavrin_object_new(System_IO_StringReader));
    StringReader_ctor(sr, S(text));
    // The XML reader takes any TextReader, so it is given the base part of the StringReader.
    return XmlReader_Create(&sr->base);
}

TEST_F(BaseClassLibrary, XmlReaderWalksNodesInDocumentOrderWithAttributes)
{
    // The XML declaration at the front yields no node: the first one expected is root. The input
    // also holds a self-closed item and an empty pair of tags, which are reported differently.
    XmlReader* x = XmlFor("<?xml version=\"1.0\"?><root a=\"1\" b=\"x&amp;y\"><item name=\"ä\"/>text<!--c--><e></e></root>");
    struct Node
    {
        XmlNodeType type;
        const char* name;
        const char* value;
        int depth;
        bool empty;
    };
    // <item/> is one node marked empty and has no end node, while <e></e> gives a start and an end
    // and is not marked. An end tag has the depth of its start tag, so root closes at 0 and its
    // children stand at 1.
    const Node expected[] = {
        {XmlNodeType::Element, "root", "", 0, false},   {XmlNodeType::Element, "item", "", 1, true},
        {XmlNodeType::Text, "", "text", 1, false},       {XmlNodeType::Comment, "", "c", 1, false},
        {XmlNodeType::Element, "e", "", 1, false},      {XmlNodeType::EndElement, "e", "", 1, false},
        {XmlNodeType::EndElement, "root", "", 0, false},
    };
    // Before the first Read the reader stands on no node.
    EXPECT_EQ(XmlNodeType::None, XmlReader_get_NodeType(x));
    for (const Node& n : expected)
    {
        // ASSERT, because after a failed Read the checks on the current node below would say
        // nothing useful.
        ASSERT_TRUE(XmlReader_Read(x));
        EXPECT_EQ(n.type, XmlReader_get_NodeType(x)) << n.name;
        EXPECT_EQ(n.name, Text(XmlReader_get_Name(x)));
        EXPECT_EQ(n.name, Text(XmlReader_get_LocalName(x)));
        EXPECT_EQ(n.value, Text(XmlReader_get_Value(x))) << n.name;
        EXPECT_EQ(n.depth, XmlReader_get_Depth(x)) << n.name;
        EXPECT_EQ(n.empty, XmlReader_get_IsEmptyElement(x)) << n.name;
        // The end tag is also named root, so the node type is needed to pick the start, where the
        // attributes are.
        if (std::string(n.name) == "root" && n.type == XmlNodeType::Element)
        {
            EXPECT_EQ(2, XmlReader_get_AttributeCount(x));
            EXPECT_EQ("1", Text(XmlReader_GetAttribute(x, S("a"))));
            EXPECT_EQ("x&y", Text(XmlReader_GetAttribute(x, S("b"))));
            // An attribute that does not exist gives null by name, but an index past the last one
            // raises.
            EXPECT_EQ("<null>", Text(XmlReader_GetAttribute(x, S("c"))));
            EXPECT_EQ("x&y", Text(XmlReader_GetAttributeAt(x, 1)));
            EXPECT_NE("", Raised([&] { XmlReader_GetAttributeAt(x, 2); }));
        }
        if (std::string(n.name) == "item")
        {
            EXPECT_EQ("ä", Text(XmlReader_GetAttribute(x, S("name"))));
        }
    }
    EXPECT_FALSE(XmlReader_Read(x));
    EXPECT_TRUE(XmlReader_get_EOF(x));
    // Reading again at the end keeps answering false. After Close the same call raises.
    EXPECT_FALSE(XmlReader_Read(x));
    XmlReader_Close(x);
    EXPECT_EQ("System.ObjectDisposedException: Cannot access a closed XmlReader.", Raised([&] { XmlReader_Read(x); }));
    XmlReader_Close(x);   // closing twice is harmless
}

TEST_F(BaseClassLibrary, XmlTextNodesResolveEntityAndCharacterReferences)
{
    // A key table read the usual way: on an entry element, take its key, advance one node, take
    // that node's value.
    XmlReader* x = XmlFor("<t>\n  <e k=\"a\">Fish &amp; chips</e>\n  <g><e k=\"b\">caf&#233; &lt;1&gt;</e></g><e k=\"c\"><![CDATA[<raw>]]></e></t>");
    std::vector<std::string> pairs;
    while (XmlReader_Read(x))
    {
        // Skips end tags and other elements such as <g>, as well as any blank text between the
        // entries.
        if (XmlReader_get_NodeType(x) != XmlNodeType::Element || Text(XmlReader_get_Name(x)) != "e")
            continue;
        // The key has to be copied before the next Read, since the attributes belong to the
        // element the reader stands on now.
        const std::string key = Text(XmlReader_GetAttribute(x, S("k")));
        // This moves from the element to its content. It works for entry "c" too, where the
        // content is a CDATA section and "<raw>" comes back as plain text.
        if (XmlReader_Read(x))
            pairs.push_back(key + "=" + Text(XmlReader_get_Value(x)));
    }
    // &#233; is é, whose UTF-8 form is the two bytes C3 A9.
    const std::vector<std::string> expected = {"a=Fish & chips", "b=caf\xC3\xA9 <1>", "c=<raw>"};
    EXPECT_EQ(expected, pairs);
}

TEST_F(BaseClassLibrary, MalformedXmlRaisesXmlExceptionWithItsPositionAndStops)
{
    // The parser reads ahead, so the error may come before the nodes just ahead of it.
    XmlReader* x = XmlFor("<a><b></a>");
    std::string raised;
    int reads = 0;
    // Ends at the first exception, at the regular end of the document, or after 10 reads, so that
    // a reader that makes no progress cannot hang the test.
    for (bool more = true; more && raised.empty() && reads < 10; ++reads)
        raised = Raised([&] { more = XmlReader_Read(x); });
    // The text is ten characters long, and position 11 is the place just behind the closing tag
    // that does not match.
    EXPECT_EQ("System.Xml.XmlException: Opening and ending tag mismatch: b line 1 and a Line 1, position 11.", raised);
    EXPECT_LE(reads, 3);
    // After an error the reader counts as finished: EOF is set and further reads return false
    // without raising a second time.
    EXPECT_TRUE(XmlReader_get_EOF(x));
    EXPECT_FALSE(XmlReader_Read(x));
    XmlReader* empty = XmlFor("");
    // Empty text fails on the first Read and not when the reader is created.
    EXPECT_EQ("System.Xml.XmlException: Root element is missing.", Raised([&] { XmlReader_Read(empty); }));
    EXPECT_FALSE(XmlReader_Read(empty));
    for (const char* bad : {"<a", "not xml", "<a></b>", "<a x=1/>", "<a>&undefined;</a>", "\x01\x02\xff"})
    {
        std::vector<std::string> runtimeLog;
        // The user pointer carries this round's vector into a lambda that captures nothing. It
        // points at a local, so the callback must be removed before the vector goes out of scope.
        kavrin_set_log_callback([](int, const char* message, void* user) { static_cast<std::vector<std::string>*>(user)->emplace_back(message); },
                                &runtimeLog);
        XmlReader* r = XmlFor(bad);
        kavrin_set_log_callback(nullptr, nullptr);
        // Only this row holds a byte that is invalid in UTF-8, so only here does making the
        // managed string log a replacement. The position counts from zero: 0xFF is byte 2 of the
        // 3.
        if (bad[0] == '\x01')
        {
            ASSERT_EQ(1u, runtimeLog.size());
            EXPECT_EQ("invalid UTF-8 in a new string: 1 bad sequence(s), the first at byte 2 of 3; each was replaced with U+FFFD", runtimeLog[0]);
        }
        else
            EXPECT_TRUE(runtimeLog.empty()) << bad;
        std::string raised;
        bool ended = false;
        // Some inputs give a few nodes before the error appears, so the loop reads on until
        // something is raised or the document ends.
        for (int i = 0; i < 10 && raised.empty() && !ended; ++i)
            raised = Raised([&] { ended = !XmlReader_Read(r); });
        // 23 characters are the class name. The wording and position differ from input to input
        // and are not compared.
        EXPECT_EQ("System.Xml.XmlException", raised.substr(0, 23)) << bad;
    }
    // Entities are not expanded from outside the text.
    XmlReader* e = XmlFor("<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><a>&x;</a>");
    std::string all;
    // Two outcomes are accepted: the reader may raise at the reference or return nodes without its
    // content. What counts is that nothing from the named file reaches a value.
    try
    {
        while (XmlReader_Read(e))
            all += Text(XmlReader_get_Value(e));
    }
    catch (const ManagedException&)
    {
    }
    EXPECT_EQ(std::string::npos, all.find("root:"));
}

// ---- XmlSerializer -------------------------------------------------------------------------------

namespace XsTests
{
// The header comes first in each of these structs because the runtime handles them as Object
// pointers and the tests cast between the two.
struct XsItem
{
    Object header;
    String* name;
    bool flag;
    // The constructor fills this in, so a test can tell an absent attribute, which leaves
    // "default", from one that is present and empty.
    String* note;
};

// Has a field for each form the serializer handles: attributes of three types, child elements
// holding a number or text, a list, and one field to be ignored.
struct XsDoc
{
    Object header;
    String* id;
    bool hidden;
    int32_t count;
    float scale;
    String* title;
    // Stays null when the document has no <items> element, so readers must check it before use.
    kavrin::List<XsItem*>* items;
    String* skipped;
};

// A class holding one of itself, for the nesting bound.
struct XsNest
{
    Object header;
    XsNest* inner;
};

// Deserializing must run this before it assigns attributes, or the default would overwrite what
// was read.
void XsItem_ctor(XsItem* self) { self->note = kavrin_string_new("default"); }
void XsDoc_ctor(XsDoc*) {}
}

// Registers the list type that the items field below names. In the registrations that follow,
// XmlAttribute maps a field to an attribute, under the name in parentheses if one is given; a
// field without it maps to a child element, and XmlIgnore takes the field out of both.
KAVRIN_LIST_INSTANCE(List_XsItem, XsTests::XsItem*, "XsTests.XsItem", "BclTests.dll")

KAVRIN_BEGIN_CLASS(XsTests_XsItem, XsTests::XsItem, "BclTests.dll", "public class XsTests.XsItem")
    KAVRIN_FIELD(name, "[System.Xml.Serialization.XmlAttribute] public string")
    KAVRIN_FIELD(flag, "[System.Xml.Serialization.XmlAttribute(\"on\")] public bool")
    KAVRIN_FIELD(note, "[System.Xml.Serialization.XmlAttribute] public string")
    KAVRIN_METHOD(XsTests::XsItem_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(XsTests_XsDoc, XsTests::XsDoc, "BclTests.dll", "public class XsTests.XsDoc")
    KAVRIN_FIELD(id, "[System.Xml.Serialization.XmlAttribute] public string")
    KAVRIN_FIELD(hidden, "[System.Xml.Serialization.XmlAttribute] public bool")
    KAVRIN_FIELD(count, "[System.Xml.Serialization.XmlAttribute] public int")
    KAVRIN_FIELD(scale, "public float")
    KAVRIN_FIELD(title, "public string")
    KAVRIN_FIELD(items, "public System.Collections.Generic.List`1<XsTests.XsItem>")
    KAVRIN_FIELD(skipped, "[System.Xml.Serialization.XmlIgnore] public string")
    KAVRIN_METHOD(XsTests::XsDoc_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(XsTests_XsNest, XsTests::XsNest, "BclTests.dll", "public class XsTests.XsNest")
    KAVRIN_FIELD(inner, "public XsTests.XsNest")
KAVRIN_END_CLASS()

namespace
{
// The document's root element must carry the class's own name. Failures reach the caller as
// managed exceptions, so tests expecting one wrap this call in Raised.
Object* XsRead(Class* klass, const std::string& text)
{
    auto* sr = reinterpret_cast<StringReader*>(kavrin_object_new(System_IO_StringReader));
    StringReader_ctor(sr, S(text.c_str()));
    return XmlSerializer_Deserialize(XmlSerializer_New(klass), &sr->base);
}
}

TEST_F(BaseClassLibrary, XmlSerializerReadsAttributesElementsAndListsByFieldName)
{
    // The input mixes valid parts with things to pass over: an unknown attribute, an unknown
    // element that itself contains an <items>, a foreign entry in the list, and the ignored field
    // given both as attribute and as element. The blanks around "true" must be dropped.
    auto* doc = reinterpret_cast<XsTests::XsDoc*>(XsRead(XsTests_XsDoc,
        "<?xml version=\"1.0\"?>\n<XsDoc id=\"heart\" hidden=\" true \" count=\"-3\" unknown=\"x\" skipped=\"no\">\n"
        "  <scale>0.5</scale><title>Heart &amp; lungs</title><extra><items/></extra>\n"
        "  <items><XsItem name=\"a\" on=\"1\"/><Other name=\"z\"/><XsItem name=\"b\" on=\"0\" note=\"\"></XsItem></items>\n"
        "  <skipped>no</skipped>\n</XsDoc>"));
    // ASSERT, because the lines below read through this pointer.
    ASSERT_NE(nullptr, doc);
    EXPECT_EQ("heart", Text(doc->id));
    EXPECT_TRUE(doc->hidden);
    EXPECT_EQ(-3, doc->count);
    EXPECT_EQ(0.5f, doc->scale);
    EXPECT_EQ("Heart & lungs", Text(doc->title));
    EXPECT_EQ(nullptr, doc->skipped) << "an ignored field is read from neither form";
    ASSERT_NE(nullptr, doc->items);
    ASSERT_EQ(2, doc->items->_size) << "items of another element name are skipped, as is the nested <items>";
    // Items keep the order of the document, with <Other> left out and no gap in its place.
    auto* first = kavrin::list_detail::GetItem(doc->items, 0);
    auto* second = kavrin::list_detail::GetItem(doc->items, 1);
    EXPECT_EQ("a", Text(first->name));
    EXPECT_TRUE(first->flag) << "the attribute's own name";
    EXPECT_EQ("default", Text(first->note)) << "absent: what the constructor set";
    EXPECT_EQ("b", Text(second->name));
    // Both spellings of a boolean occur: "true" for hidden, and "1" and "0" here.
    EXPECT_FALSE(second->flag);
    // note="" is present, so it replaces the constructor's default with an empty string.
    EXPECT_EQ("", Text(second->note));
    // The smallest valid document creates the object and leaves its references null.
    auto* bare = reinterpret_cast<XsTests::XsDoc*>(XsRead(XsTests_XsDoc, "<XsDoc/>"));
    EXPECT_EQ(nullptr, bare->items);
    EXPECT_EQ(nullptr, bare->id);
}

TEST_F(BaseClassLibrary, XmlSerializerRefusesOtherRootsBadValuesMalformedTextAndDeepNesting)
{
    // The common start of each message. The cause after it is searched for, not compared whole,
    // because parser errors carry further text such as a position.
    const std::string error = "System.InvalidOperationException: There is an error in XML document: ";
    struct Case
    {
        const char* text;
        const char* cause;
    };
    // The rows fail at different stages: a wrong root, a boolean that is none, an integer one past
    // the 32-bit maximum, a word for a float, a tag left open, and a document without any element.
    for (const Case& c : {Case{"<XsItem name=\"a\"/>", "<XsItem> was not expected; the document's root is <XsDoc>"},
                          Case{"<XsDoc hidden=\"yes\"/>", "'yes' is no boolean (field hidden)"},
                          Case{"<XsDoc count=\"2147483648\"/>", "'2147483648' is no value of the field count"},
                          Case{"<XsDoc><scale>half</scale></XsDoc>", "'half' is no value of the field scale"},
                          Case{"<XsDoc><title>open</XsDoc>", "Opening and ending tag mismatch"},
                          Case{"<!-- only a comment -->", "Line 1"}})
    {
        const std::string raised = Raised([&] { XsRead(XsTests_XsDoc, c.text); });
        EXPECT_EQ(error, raised.substr(0, error.size())) << c.text;
        EXPECT_NE(std::string::npos, raised.find(c.cause)) << raised;
    }
    // Builds one XsNest inside another: nest(2) gives "<XsNest><inner></inner></XsNest>". Level 0
    // is named after the class and deeper ones after the field, and the closing tags run in
    // reverse.
    auto nest = [](int levels) {
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += i == 0 ? "<XsNest>" : "<inner>";
        for (int i = levels - 1; i >= 0; --i)
            text += i == 0 ? "</XsNest>" : "</inner>";
        return text;
    };
    // The root is level 0: 65 elements reach level 64, the deepest read.
    Object* deepest = nullptr;
    EXPECT_EQ("", Raised([&] { deepest = XsRead(XsTests_XsNest, nest(65)); }));
    int depth = 0;
    // Counts links, not objects: 65 nested objects are joined by 64 links, so the result equals
    // the deepest level.
    for (auto* at = reinterpret_cast<XsTests::XsNest*>(deepest); at != nullptr && at->inner != nullptr; at = at->inner)
        ++depth;
    EXPECT_EQ(64, depth);
    EXPECT_NE(std::string::npos, Raised([&] { XsRead(XsTests_XsNest, nest(66)); }).find("deeper than 64 levels"));
}

// ---- Files ---------------------------------------------------------------------------------------

TEST_F(BaseClassLibrary, FilesInsideTheSandboxReadAndWriteAndEverythingElseIsRefused)
{
    TemporaryFolder sandbox;
    TemporaryFolder outside;
    outside.WriteFile("secret.txt", "no");
    // The folder is passed with a trailing slash here and without one in later tests; both must
    // work.
    SetFileSandbox({sandbox.Path() + "/"});
    const std::string root = sandbox.Path();
    File_WriteAllText(S((root + "/a.txt").c_str()), S("héllo"));
    // Checked through the test's own folder helper, so an error shared by the library's reading
    // and writing cannot hide itself.
    EXPECT_EQ("héllo", TemporaryFolder::ReadFile(root + "/a.txt"));
    EXPECT_TRUE(File_Exists(S((root + "/a.txt").c_str())));
    EXPECT_EQ("héllo", Text(File_ReadAllText(S((root + "/a.txt").c_str()))));
    // The three bytes of a UTF-8 byte order mark are not part of the text that is returned.
    sandbox.WriteFile("bom.txt", "\xEF\xBB\xBFx");
    EXPECT_EQ("x", Text(File_ReadAllText(S((root + "/bom.txt").c_str()))));
    // Creates the missing parent folder d as well.
    Directory_CreateDirectory(S((root + "/d/e").c_str()));
    EXPECT_TRUE(Directory_Exists(S((root + "/d/e").c_str())));
    EXPECT_TRUE(Directory_Exists(S(root.c_str())));
    // Zero and 0xFF are included because any treatment as text would cut or change them.
    auto* bytes = reinterpret_cast<ArrayOf<uint8_t>*>(kavrin_array_new(System_Byte, 3));
    (*bytes)[0] = 0;
    (*bytes)[1] = 0xFF;
    (*bytes)[2] = 7;
    File_WriteAllBytes(S((root + "/d/e/b.bin").c_str()), bytes);
    ArrayOf<uint8_t>* read = File_ReadAllBytes(S((root + "/d/e/b.bin").c_str()));
    ASSERT_EQ(3u, read->length);
    EXPECT_EQ(0xFF, (*read)[1]);
    ArrayOf<String*>* files = Directory_GetFiles(S(root.c_str()));
    // Only files directly in the folder are listed: the folder d and the file below it are not.
    // The names are full paths, with a.txt before bom.txt.
    ASSERT_EQ(2u, files->length);
    EXPECT_EQ(root + "/a.txt", Text((*files)[0]));
    EXPECT_EQ(root + "/bom.txt", Text((*files)[1]));
    File_Delete(S((root + "/a.txt").c_str()));
    EXPECT_FALSE(File_Exists(S((root + "/a.txt").c_str())));
    File_Delete(S((root + "/a.txt").c_str()));   // already gone: no error
    EXPECT_EQ("System.IO.FileNotFoundException: Could not find file '" + root + "/a.txt'.",
              Raised([&] { File_ReadAllText(S((root + "/a.txt").c_str())); }));
    // A missing folder on the way gives another exception than a missing file, and writing does
    // not create the folder.
    EXPECT_EQ("System.IO.DirectoryNotFoundException: Could not find a part of the path '" + root + "/none/x'.",
              Raised([&] { File_WriteAllText(S((root + "/none/x").c_str()), S("")); }));

    // Refused: outside, relative, "..", and a link planted inside leading out.
    ASSERT_EQ(0, symlink(outside.Path().c_str(), (root + "/link").c_str()));
    // Links at a folder and at a file are both needed: the first is followed in the middle of a
    // path, the second at its end.
    ASSERT_EQ(0, symlink((outside.Path() + "/secret.txt").c_str(), (root + "/filelink").c_str()));
    // Paths with "." or ".." are refused even when they would end up inside. The last entry is a
    // neighbour whose name merely begins like the root, so comparing the start of the string would
    // not be enough.
    const std::string refused[] = {outside.Path() + "/secret.txt", "a.txt", root + "/../" + outside.Path().substr(outside.Path().rfind('/') + 1) + "/secret.txt",
                                   root + "/d/../a.txt", root + "/./a.txt", root + "/link/secret.txt", root + "/filelink", root + "x/a.txt"};
    for (const std::string& path : refused)
    {
        EXPECT_EQ("System.UnauthorizedAccessException: Access to the path '" + path + "' is denied.",
                  Raised([&] { File_ReadAllText(S(path.c_str())); })) << path;
        // Writing is tried on the same paths, and the check after the loop confirms that the
        // outside file still holds its old text.
        EXPECT_NE("", Raised([&] { File_WriteAllText(S(path.c_str()), S("x")); })) << path;
        // Exists answers false for a refused path and does not raise.
        EXPECT_FALSE(File_Exists(S(path.c_str()))) << path;
    }
    EXPECT_EQ("no", TemporaryFolder::ReadFile(outside.Path() + "/secret.txt"));
    // With no folders set, access is refused everywhere, even to a file that was readable a moment
    // ago.
    SetFileSandbox({});
    EXPECT_NE("", Raised([&] { File_ReadAllText(S((root + "/bom.txt").c_str())); }));
}

TEST_F(BaseClassLibrary, AStreamOpensOnlyAPlainFileInsideTheSandboxAndDeletesNothingOutside)
{
    TemporaryFolder sandbox;
    TemporaryFolder outside;
    TemporaryFolder bundle;
    const std::string secret = outside.WriteFile("secret.txt", "no");
    const std::string asset = bundle.WriteFile("asset.txt", "content");
    // The first list holds folders open to reading and writing, the second those that may only be
    // read.
    SetFileSandbox({sandbox.Path()}, {bundle.Path()});
    const std::string root = sandbox.Path();
    // Streams report a refusal through a null result and this text, not by a managed exception.
    // One string is reused for all calls.
    std::string problem;
    auto writeThrough = [&](const std::string& path, FileStreamMode mode, const char* text) {
        std::FILE* file = File_OpenStream(path, mode, problem);
        if (file == nullptr)
            return false;
        std::fputs(text, file);
        // Buffered text may reach the file only on closing, so the result of fclose is part of
        // whether the write succeeded.
        return std::fclose(file) == 0;
    };
    // Created, appended to, replaced.
    ASSERT_TRUE(writeThrough(root + "/cache.txt", FileStreamMode::Append, "a\n")) << problem;
    ASSERT_TRUE(writeThrough(root + "/cache.txt", FileStreamMode::Append, "b\n")) << problem;
    EXPECT_EQ("a\nb\n", TemporaryFolder::ReadFile(root + "/cache.txt"));
    // Replace must drop the two lines already there, while the two Append calls before it kept
    // them.
    ASSERT_TRUE(writeThrough(root + "/cache.txt", FileStreamMode::Replace, "c\n")) << problem;
    EXPECT_EQ("c\n", TemporaryFolder::ReadFile(root + "/cache.txt"));
    std::FILE* reader = File_OpenStream(root + "/cache.txt", FileStreamMode::Read, problem);
    ASSERT_NE(nullptr, reader) << problem;
    EXPECT_EQ('c', std::fgetc(reader));
    std::fclose(reader);
    EXPECT_EQ(nullptr, File_OpenStream(root + "/missing.txt", FileStreamMode::Read, problem));
    EXPECT_EQ("'" + root + "/missing.txt' cannot be opened: No such file or directory", problem);

    // Refused in every mode: a link at the file or on the way (to a file or a missing one), a
    // folder, a pipe (never waited on), a path outside or with "..".
    sandbox.MakeFolder("folder");
    ASSERT_EQ(0, symlink(secret.c_str(), (root + "/filelink").c_str()));
    ASSERT_EQ(0, symlink((outside.Path() + "/new.txt").c_str(), (root + "/dangling").c_str()));
    ASSERT_EQ(0, symlink(outside.Path().c_str(), (root + "/folderlink").c_str()));
    // Opening a pipe normally waits for the other end, and nobody opens it here, so a plain open
    // would hang this test.
    ASSERT_EQ(0, mkfifo((root + "/pipe").c_str(), 0600));
    // Each path is tried in all three modes, because creating, truncating and reading could each
    // follow a link in their own way.
    const std::string refused[] = {root + "/filelink", root + "/dangling", root + "/folderlink/secret.txt", root + "/folderlink/new.txt",
                                   root + "/folder", root + "/pipe", secret, root + "/folder/../cache.txt"};
    for (const std::string& path : refused)
        for (FileStreamMode mode : {FileStreamMode::Read, FileStreamMode::Replace, FileStreamMode::Append})
        {
            std::FILE* file = File_OpenStream(path, mode, problem);
            EXPECT_EQ(nullptr, file) << path << " " << int(mode);
            // Closes a stream that was opened against expectation, so one failure does not leave
            // it open for the rest of the run.
            if (file != nullptr)
                std::fclose(file);
            EXPECT_NE("", problem) << path;
        }
    // Below a read-only folder: read, never written.
    EXPECT_EQ(nullptr, File_OpenStream(asset, FileStreamMode::Append, problem));
    // The asset can be read but not appended to, and the message is the same as for a path
    // outside.
    EXPECT_EQ("Access to the path '" + asset + "' is denied.", problem);
    reader = File_OpenStream(asset, FileStreamMode::Read, problem);
    ASSERT_NE(nullptr, reader) << problem;
    std::fclose(reader);

    // Deleting: a link goes itself; through a linked folder nothing goes; a missing file is gone.
    EXPECT_TRUE(File_DeleteQuietly(root + "/filelink", problem)) << problem;
    // is_symlink looks at the link itself, so this shows that the link is gone. That its target is
    // still there is checked near the end.
    EXPECT_FALSE(std::filesystem::is_symlink(root + "/filelink"));
    EXPECT_FALSE(File_DeleteQuietly(root + "/folderlink/secret.txt", problem));
    EXPECT_NE("", problem);
    EXPECT_FALSE(File_DeleteQuietly(secret, problem));
    EXPECT_FALSE(File_DeleteQuietly(asset, problem));
    // Deleting what is not there counts as success, since the wanted state is reached. That holds
    // even when the folder is missing too.
    EXPECT_TRUE(File_DeleteQuietly(root + "/missing.txt", problem)) << problem;
    EXPECT_TRUE(File_DeleteQuietly(root + "/no-folder/missing.txt", problem)) << problem;
    EXPECT_TRUE(File_DeleteQuietly(root + "/cache.txt", problem)) << problem;
    EXPECT_FALSE(std::filesystem::exists(root + "/cache.txt"));

    EXPECT_EQ("no", TemporaryFolder::ReadFile(secret));
    EXPECT_EQ("content", TemporaryFolder::ReadFile(asset));
    // The dangling link pointed at this name, so opening it for writing must not have created the
    // file behind it.
    EXPECT_FALSE(std::filesystem::exists(outside.Path() + "/new.txt"));
    // Emptied so that the next test does not inherit access to these folders.
    SetFileSandbox({});
}

TEST_F(BaseClassLibrary, BelowAReadOnlyFolderFilesReadButNeverChange)
{
    TemporaryFolder writable;
    TemporaryFolder bundle;
    bundle.MakeFolder("Data");
    const std::string asset = bundle.WriteFile("Data/asset.txt", "content");
    SetFileSandbox({writable.Path()}, {bundle.Path()});
    EXPECT_EQ("content", Text(File_ReadAllText(S(asset.c_str()))));
    EXPECT_TRUE(Directory_Exists(S((bundle.Path() + "/Data").c_str())));
    const std::string denied = "System.UnauthorizedAccessException: Access to the path '";
    // Writing, deleting and creating a folder all give the same refusal, each naming the full
    // path.
    EXPECT_EQ(denied + asset + "' is denied.", Raised([&] { File_WriteAllText(S(asset.c_str()), S("x")); }));
    EXPECT_EQ(denied + asset + "' is denied.", Raised([&] { File_Delete(S(asset.c_str())); }));
    EXPECT_EQ(denied + bundle.Path() + "/New' is denied.", Raised([&] { Directory_CreateDirectory(S((bundle.Path() + "/New").c_str())); }));
    EXPECT_EQ("content", TemporaryFolder::ReadFile(asset));
    EXPECT_FALSE(Directory_Exists(S((bundle.Path() + "/New").c_str())));
    // The writable folder still accepts files, so the refusals above come from the second list and
    // not from a sandbox that is closed altogether.
    File_WriteAllText(S((writable.Path() + "/w.txt").c_str()), S("ok"));
    EXPECT_EQ("ok", TemporaryFolder::ReadFile(writable.Path() + "/w.txt"));
    SetFileSandbox({});
}

TEST_F(BaseClassLibrary, AFileLargerThanTheReadLimitIsRefusedBeforeReading)
{
    TemporaryFolder sandbox;
    SetFileSandbox({sandbox.Path()});
    // Sparse: the size is there without the bytes.
    const std::string path = sandbox.WriteFile("big.bin", "");
    // Lengthens the empty file to one byte over the limit, so no large amount of data has to be
    // written.
    ASSERT_EQ(0, truncate(path.c_str(), kFileMaxReadBytes + 1));
    // The size is checked for both ways of reading a file whole, and the message names the path.
    EXPECT_EQ("System.IO.IOException: The file '" + path + "' is too large to read whole.", Raised([&] { File_ReadAllBytes(S(path.c_str())); }));
    EXPECT_EQ("System.IO.IOException: The file '" + path + "' is too large to read whole.", Raised([&] { File_ReadAllText(S(path.c_str())); }));
    SetFileSandbox({});
}

TEST_F(BaseClassLibrary, DirectoryListingStopsPastItsEntryLimit)
{
    TemporaryFolder sandbox;
    SetFileSandbox({sandbox.Path()});
    // Fills the folder to exactly the limit, which must still be listed in full. Each file is
    // closed at once, so the process does not run out of descriptors.
    for (int i = 0; i < kDirectoryMaxEntries; ++i)
    {
        const std::string path = sandbox / ("f" + std::to_string(i));
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(nullptr, f);
        std::fclose(f);
    }
    EXPECT_EQ(static_cast<uint32_t>(kDirectoryMaxEntries), Directory_GetFiles(S(sandbox.Path().c_str()))->length);
    sandbox.WriteFile("one-more", "");
    // The number in this message is written out, so the text here has to follow if
    // kDirectoryMaxEntries changes.
    EXPECT_EQ("System.IO.IOException: The folder '" + sandbox.Path() + "' holds more than 65536 files.",
              Raised([&] { Directory_GetFiles(S(sandbox.Path().c_str())); }));
    SetFileSandbox({});
}

// ---- System.Char and System.String ----

std::string BclU16Text(String* s) { return Text(s); }
// Passes UTF-16 units with their count, so lone surrogates and zero characters can be put into a
// string, which S cannot do.
String* BclU16(const std::u16string& text) { return kavrin_string_new_utf16(text.data(), text.size()); }
// Copies the units unchanged. Going through UTF-8, as Text does, could not carry half of a
// surrogate pair.
std::u16string BclU16Chars(String* s) { return std::u16string(kavrin_string_chars(s), static_cast<size_t>(kavrin_string_length(s))); }
constexpr const char kBclOutOfRange[] = "System.ArgumentOutOfRangeException";
// Keeps what stands before the first colon. When nothing was raised the text is empty and stays
// so, and therefore matches no class name.
std::string BclRaisedClass(const std::string& raised) { return raised.substr(0, raised.find(':')); }

TEST_F(BaseClassLibrary, CharTestsFollowTheUnicodeCategories)
{
    struct Case { char16_t c; bool letter, digit, space, upper, lower; char16_t upperCase, lowerCase; };
    // Every row states the five tests and both case mappings for one UTF-16 unit. Characters
    // without case map to themselves. The title case letter is a letter yet neither upper nor
    // lower, and still maps to one of each.
    const Case cases[] = {
        {u'a', true, false, false, false, true, u'A', u'a'},
        {u'Z', true, false, false, true, false, u'Z', u'z'},
        {u'7', false, true, false, false, false, u'7', u'7'},
        {u' ', false, false, true, false, false, u' ', u' '},
        {u'\t', false, false, true, false, false, u'\t', u'\t'},
        {u'\r', false, false, true, false, false, u'\r', u'\r'},
        {0x08, false, false, false, false, false, 0x08, 0x08},      // backspace: a control, not a space
        {0x0E, false, false, false, false, false, 0x0E, 0x0E},      // one past carriage return's range
        {0x85, false, false, true, false, false, 0x85, 0x85},        // next line
        {0xA0, false, false, true, false, false, 0xA0, 0xA0},        // no-break space
        {0x2029, false, false, true, false, false, 0x2029, 0x2029},  // paragraph separator
        {0x200B, false, false, false, false, false, 0x200B, 0x200B}, // zero width space is a format char
        {0xD7, false, false, false, false, false, 0xD7, 0xD7},       // multiplication sign
        {0xE9, true, false, false, false, true, 0xC9, 0xE9},         // é
        {0x0416, true, false, false, true, false, 0x0416, 0x0436},   // Cyrillic Zhe
        {0x03C9, true, false, false, false, true, 0x03A9, 0x03C9},   // Greek omega
        {0x0531, true, false, false, true, false, 0x0531, 0x0561},   // Armenian Ayb (outside any Latin/Greek/Cyrillic table)
        {0x10A0, true, false, false, true, false, 0x10A0, 0x2D00},   // Georgian An
        {0x05D0, true, false, false, false, false, 0x05D0, 0x05D0},  // Hebrew Alef: a letter without case
        {0x4E2D, true, false, false, false, false, 0x4E2D, 0x4E2D},  // a CJK ideograph
        {0x01C5, true, false, false, false, false, 0x01C4, 0x01C6},  // title case Dž: neither upper nor lower
        {0x0663, false, true, false, false, false, 0x0663, 0x0663},  // Arabic-Indic three
        {0x00B2, false, false, false, false, false, 0x00B2, 0x00B2}, // superscript two is no decimal digit
        {0xD800, false, false, false, false, false, 0xD800, 0xD800}, // a lone surrogate
        {0xFB00, true, false, false, false, true, 0xFB00, 0xFB00},   // ff ligature: its upper case is two letters
    };
    for (const Case& c : cases)
    {
        // Adds the character's code to any failure in this round, since most of these characters
        // do not print clearly.
        SCOPED_TRACE(static_cast<int>(c.c));
        EXPECT_EQ(c.letter, Char_IsLetter(c.c));
        EXPECT_EQ(c.digit, Char_IsDigit(c.c));
        // Derived from the two columns, so the combined test cannot disagree with its parts.
        EXPECT_EQ(c.letter || c.digit, Char_IsLetterOrDigit(c.c));
        EXPECT_EQ(c.space, Char_IsWhiteSpace(c.c));
        EXPECT_EQ(c.upper, Char_IsUpper(c.c));
        EXPECT_EQ(c.lower, Char_IsLower(c.c));
        // The mapping returns a single unit, so a letter whose upper case takes two, like the ff
        // ligature, comes back unchanged.
        EXPECT_EQ(c.upperCase, Char_ToUpper(c.c));
        EXPECT_EQ(c.lowerCase, Char_ToLower(c.c));
    }
}

TEST_F(BaseClassLibrary, SubstringInsertAndRemoveTakeIndicesUpToTheLength)
{
    String* abc = S("abc");
    // Substring: the start may be the length (empty result); one past raises.
    EXPECT_EQ("bc", BclU16Text(String_Substring(abc, 1)));
    EXPECT_EQ("", BclU16Text(String_Substring(abc, 3)));
    EXPECT_EQ(kBclOutOfRange, BclRaisedClass(Raised([&] { String_Substring(abc, 4); })));
    EXPECT_EQ(kBclOutOfRange, BclRaisedClass(Raised([&] { String_Substring(abc, -1); })));
    EXPECT_EQ("b", BclU16Text(String_Substring2(abc, 1, 1)));
    EXPECT_EQ("bc", BclU16Text(String_Substring2(abc, 1, 2)));   // start + length == length
    EXPECT_EQ(kBclOutOfRange, BclRaisedClass(Raised([&] { String_Substring2(abc, 1, 3); })));
    EXPECT_EQ("", BclU16Text(String_Substring2(abc, 3, 0)));
    // The start is checked even when the length is 0: index 3 is accepted for "abc" and index 4 is
    // not.
    EXPECT_EQ(kBclOutOfRange, BclRaisedClass(Raised([&] { String_Substring2(abc, 4, 0); })));
    EXPECT_EQ(kBclOutOfRange, BclRaisedClass(Raised([&] { String_Substring2(abc, 0, -1); })));
    // Insert: at the length appends; one past raises; a null value raises ArgumentNullException.
    EXPECT_EQ("xabc", BclU16Text(String_Insert(abc, 0, S("x"))));
    EXPECT_EQ("abxc", BclU16Text(String_Insert(abc, 2, S("x"))));
    EXPECT_EQ("abcxy", BclU16Text(String_Insert(abc, 3, S("xy"))));
    EXPECT_EQ(kBclOutOfRange, BclRaisedClass(Raised([&] { String_Insert(abc, 4, S("x")); })));
    EXPECT_EQ(kBclOutOfRange, BclRaisedClass(Raised([&] { String_Insert(abc, -1, S("x")); })));
    EXPECT_EQ("System.ArgumentNullException", BclRaisedClass(Raised([&] { String_Insert(abc, 0, nullptr); })));
    // Remove(start) must name a character: the last one is removable, the length is not.
    EXPECT_EQ("ab", BclU16Text(String_Remove(abc, 2)));
    // With one argument, index 3 raises, but the form with a count accepts 3 and 0 further down,
    // because nothing has to exist at that index.
    EXPECT_EQ(kBclOutOfRange, BclRaisedClass(Raised([&] { String_Remove(abc, 3); })));
    EXPECT_EQ(kBclOutOfRange, BclRaisedClass(Raised([&] { String_Remove(abc, -1); })));
    EXPECT_EQ("ac", BclU16Text(String_Remove2(abc, 1, 1)));
    EXPECT_EQ("a", BclU16Text(String_Remove2(abc, 1, 2)));   // start + count == length
    EXPECT_EQ(kBclOutOfRange, BclRaisedClass(Raised([&] { String_Remove2(abc, 1, 3); })));
    EXPECT_EQ("abc", BclU16Text(String_Remove2(abc, 3, 0)));
    EXPECT_EQ(kBclOutOfRange, BclRaisedClass(Raised([&] { String_Remove2(abc, 4, 0); })));
    EXPECT_EQ(kBclOutOfRange, BclRaisedClass(Raised([&] { String_Remove2(abc, 0, -1); })));
    // A null text raises NullReferenceException rather than reading nothing.
    EXPECT_EQ("System.NullReferenceException", BclRaisedClass(Raised([] { String_Substring(nullptr, 0); })));
    // Indices are UTF-16 code units: a surrogate pair is two, and may be cut.
    const std::u16string pair = u"a\U0001F600b";
    // The units are 'a', the two halves of the emoji, and 'b', which makes 'b' index 3.
    ASSERT_EQ(4u, pair.size());
    // Starting at 2 cuts the pair and leaves its second half before "b". Nothing is repaired or
    // refused, and the comparison has to be made in UTF-16.
    EXPECT_EQ(std::u16string(1, pair[2]) + u"b", BclU16Chars(String_Substring(BclU16(pair), 2)));
    EXPECT_EQ(u"ab", BclU16Chars(String_Remove2(BclU16(pair), 1, 2)));
}

TEST_F(BaseClassLibrary, IndexOfAndLastIndexOfSearchOrdinallyWithinTheirBounds)
{
    String* text = S("abcabc");
    EXPECT_EQ(1, String_IndexOfChar(text, u'b'));
    EXPECT_EQ(-1, String_IndexOfChar(text, u'z'));
    // The 'b' at index 1 lies before the start, so the one at 4 is found. The result counts from
    // the beginning of the text, not from the start index.
    EXPECT_EQ(4, String_IndexOfCharFrom(text, u'b', 2));
    EXPECT_EQ(5, String_IndexOfCharFrom(text, u'c', 5));
    EXPECT_EQ(-1, String_IndexOfCharFrom(text, u'a', 6));   // the length: nothing left to read
    EXPECT_EQ(kBclOutOfRange, BclRaisedClass(Raised([&] { String_IndexOfCharFrom(text, u'a', 7); })));
    EXPECT_EQ(kBclOutOfRange, BclRaisedClass(Raised([&] { String_IndexOfCharFrom(text, u'a', -1); })));
    EXPECT_EQ(1, String_IndexOf(text, S("bc")));
    EXPECT_EQ(4, String_IndexOfFrom(text, S("bc"), 2));
    EXPECT_EQ(4, String_IndexOfFrom(text, S("bc"), 4));     // a match ending at the last character
    EXPECT_EQ(-1, String_IndexOfFrom(text, S("bc"), 5));
    EXPECT_EQ(-1, String_IndexOf(text, S("abcabcd")));       // longer than the text
    // An empty text is found at the start index itself, even at 6, the length. Index 7 raises
    // although there would be nothing to compare.
    EXPECT_EQ(0, String_IndexOf(text, S("")));
    EXPECT_EQ(6, String_IndexOfFrom(text, S(""), 6));
    EXPECT_EQ(kBclOutOfRange, BclRaisedClass(Raised([&] { String_IndexOfFrom(text, S(""), 7); })));
    EXPECT_EQ("System.ArgumentNullException", BclRaisedClass(Raised([&] { String_IndexOf(text, nullptr); })));
    EXPECT_EQ(5, String_LastIndexOfChar(text, u'c'));
    EXPECT_EQ(-1, String_LastIndexOfChar(S(""), u'c'));
    // Searches backwards from index 4, so the 'c' at 5 is not seen and the one at 2 is the answer.
    EXPECT_EQ(2, String_LastIndexOfCharFrom(text, u'c', 4));
    EXPECT_EQ(5, String_LastIndexOfCharFrom(text, u'c', 5));  // the last character
    // The start of a backward search must name a character, so the length itself raises here,
    // unlike in the forward search.
    EXPECT_EQ(kBclOutOfRange, BclRaisedClass(Raised([&] { String_LastIndexOfCharFrom(text, u'c', 6); })));
    EXPECT_EQ(kBclOutOfRange, BclRaisedClass(Raised([&] { String_LastIndexOfCharFrom(text, u'c', -1); })));
    EXPECT_EQ(3, String_LastIndexOf(text, S("abc")));
    EXPECT_EQ(0, String_LastIndexOf(text, S("abcabc")));
    EXPECT_EQ(-1, String_LastIndexOf(text, S("cab c")));
    EXPECT_EQ(-1, String_LastIndexOf(S("ab"), S("abc")));
    // Searching backwards for an empty text gives the last index, 5, and not the length 6.
    EXPECT_EQ(5, String_LastIndexOf(text, S("")));
    // Ordinal: a case difference is no match.
    EXPECT_EQ(-1, String_IndexOf(text, S("B")));
}

TEST_F(BaseClassLibrary, ReplaceRewritesEveryMatchLeftToRight)
{
    EXPECT_EQ("a-b-c", BclU16Text(String_ReplaceChar(S("a b c"), u' ', u'-')));
    String* same = S("abc");
    // When nothing is replaced the very same object comes back; the pointers are compared, not the
    // texts.
    EXPECT_EQ(same, String_ReplaceChar(same, u'z', u'y'));
    // The two matches at 0 and 2 each become "x", and the "c" behind them is kept.
    EXPECT_EQ("xxc", BclU16Text(String_Replace(S("ababc"), S("ab"), S("x"))));
    // The first match takes indices 0 and 1, and the search goes on at 2, where one 'a' is left
    // over.
    EXPECT_EQ("ba", BclU16Text(String_Replace(S("aaa"), S("aa"), S("b"))));   // matches do not overlap
    // A null replacement deletes the matches, while a null or empty search text raises, each with
    // its own class.
    EXPECT_EQ("c", BclU16Text(String_Replace(S("ababc"), S("ab"), nullptr)));
    EXPECT_EQ("abab!", BclU16Text(String_Replace(S("abab?"), S("?"), S("!"))));   // a match at the end
    EXPECT_EQ("System.ArgumentException", BclRaisedClass(Raised([] { String_Replace(S("a"), S(""), S("b")); })));
    EXPECT_EQ("System.ArgumentNullException", BclRaisedClass(Raised([] { String_Replace(S("a"), nullptr, S("b")); })));
}
}
