#pragma once

// The part of the base class library that application script code reads beyond the runtime's
// core: text building and reading, invariant number parsing and composite formats, enum names,
// dates and durations, random numbers, regular expressions (PCRE2), files below the sandbox
// folders and a forward-only XML reader (libxml2). Classes are registered in "mscorlib.dll" and
// "System.Xml.dll" with the runtime's macros; members of classes the runtime registers itself
// (String, Int32, Single, Double, Int64, Enum) are the C++ functions below, which script code
// calls directly.

#include "Platform/Kavrin/KavrinCorlib.h"

#include <cstdio>
#include <string>
#include <vector>

namespace bcl
{
using kavrin::Object;
using kavrin::String;

// ---- System.Text.StringBuilder --------------------------------------------------------------

struct StringBuilder
{
    Object header;
    kavrin::ArrayOf<char16_t>* _chars;   // capacity = its length
    int32_t _length;
};

StringBuilder* StringBuilder_New(String* initial);
void StringBuilder_ctor(StringBuilder* self);
void StringBuilder_ctor_string(StringBuilder* self, String* value);
void StringBuilder_ctor_capacity(StringBuilder* self, int32_t capacity);
StringBuilder* StringBuilder_Append(StringBuilder* self, String* value);
StringBuilder* StringBuilder_AppendChar(StringBuilder* self, char16_t value);
StringBuilder* StringBuilder_AppendInt(StringBuilder* self, int32_t value);
StringBuilder* StringBuilder_AppendFloat(StringBuilder* self, float value);
StringBuilder* StringBuilder_AppendObject(StringBuilder* self, Object* value);
StringBuilder* StringBuilder_AppendLine(StringBuilder* self);
StringBuilder* StringBuilder_AppendLineString(StringBuilder* self, String* value);
StringBuilder* StringBuilder_AppendFormat(StringBuilder* self, String* format, kavrin::ArrayOf<Object*>* args);
StringBuilder* StringBuilder_Insert(StringBuilder* self, int32_t index, String* value);
StringBuilder* StringBuilder_Remove(StringBuilder* self, int32_t start, int32_t length);
StringBuilder* StringBuilder_Clear(StringBuilder* self);
int32_t StringBuilder_get_Length(StringBuilder* self);
void StringBuilder_set_Length(StringBuilder* self, int32_t value);
char16_t StringBuilder_get_Chars(StringBuilder* self, int32_t index);
String* StringBuilder_ToString(StringBuilder* self);

// ---- System.IO.TextReader / StringReader ------------------------------------------------------

struct TextReader
{
    Object header;
};

struct StringReader
{
    TextReader base;
    String* _s;      // null once closed
    int32_t _pos;
};

void StringReader_ctor(StringReader* self, String* s);
int32_t StringReader_Peek(StringReader* self);
int32_t StringReader_Read(StringReader* self);
String* StringReader_ReadLine(StringReader* self);
String* StringReader_ReadToEnd(StringReader* self);
void StringReader_Close(StringReader* self);

// ---- Invariant numbers and composite formats -------------------------------------------------

// Parse raises ArgumentNullException for null, FormatException for text that is not a number
// and OverflowException for an integer outside the type. Leading and trailing white space and
// one sign are accepted; Single/Double also take a fraction, an exponent, "," group separators
// in the integer digits, "Infinity", "-Infinity" and "NaN". The culture never matters.
int32_t Int32_Parse(String* s);
bool Int32_TryParse(String* s, int32_t& result);
kavrin::Int64 Int64_Parse(String* s);
bool Int64_TryParse(String* s, kavrin::Int64& result);
float Single_Parse(String* s);
bool Single_TryParse(String* s, float& result);
double Double_Parse(String* s);
bool Double_TryParse(String* s, double& result);

// System.Convert from text: null gives 0, anything else is the Parse of the type.
int32_t Convert_ToInt32(String* value);
kavrin::Int64 Convert_ToInt64(String* value);
float Convert_ToSingle(String* value);
double Convert_ToDouble(String* value);

// ToString(format) of the number types: standard formats D, X, F, N, G, E, P (with a precision
// of at most 99 digits) and the empty or null format.
String* Int32_ToString(int32_t value, String* format);
String* Single_ToString(float value, String* format);
String* Double_ToString(double value, String* format);

// String.Format: "{index[,alignment][:format]}" items, "{{" and "}}" for braces. A bad item or an
// index outside the arguments raises FormatException; |alignment| stays below 1,000,000.
String* String_Format(String* format, kavrin::ArrayOf<Object*>* args);
String* String_Format1(String* format, Object* arg0);
String* String_Format2(String* format, Object* arg0, Object* arg1);
String* String_Format3(String* format, Object* arg0, Object* arg1, Object* arg2);

// ---- System.Char and System.String ----------------------------------------------------------

// Unicode general categories from ICU: letters are Lu, Ll, Lt, Lm and Lo; digits Nd; white space
// the separators plus tab to carriage return and U+0085. Case maps are ICU's simple ones; a lone
// surrogate is neither a letter nor mapped.
bool Char_IsLetter(char16_t c);
bool Char_IsDigit(char16_t c);
bool Char_IsLetterOrDigit(char16_t c);
bool Char_IsWhiteSpace(char16_t c);
bool Char_IsUpper(char16_t c);
bool Char_IsLower(char16_t c);
char16_t Char_ToUpper(char16_t c);
char16_t Char_ToLower(char16_t c);

// Ordinal, in UTF-16 code units. A null self raises NullReferenceException, a null argument
// ArgumentNullException, an index outside the text ArgumentOutOfRangeException. Start indices may
// equal the length, except Remove(startIndex) and LastIndexOf(char, startIndex), which must name
// a character.
String* String_Substring(String* self, int32_t startIndex);
String* String_Substring2(String* self, int32_t startIndex, int32_t length);
String* String_Insert(String* self, int32_t startIndex, String* value);
String* String_Remove(String* self, int32_t startIndex);
String* String_Remove2(String* self, int32_t startIndex, int32_t count);
int32_t String_IndexOfChar(String* self, char16_t value);
int32_t String_IndexOfCharFrom(String* self, char16_t value, int32_t startIndex);
int32_t String_IndexOf(String* self, String* value);
int32_t String_IndexOfFrom(String* self, String* value, int32_t startIndex);
int32_t String_LastIndexOfChar(String* self, char16_t value);
int32_t String_LastIndexOfCharFrom(String* self, char16_t value, int32_t startIndex);
// The empty text is found at length - 1 (0 in the empty string).
int32_t String_LastIndexOf(String* self, String* value);
String* String_ReplaceChar(String* self, char16_t oldChar, char16_t newChar);
// An empty oldValue raises ArgumentException; a null newValue removes the matches.
String* String_Replace(String* self, String* oldValue, String* newValue);

// ---- Enum ------------------------------------------------------------------------------------

// Enum.Parse(Type, string[, ignoreCase]): a member name, a comma-separated list of names (their
// values or'ed) or a decimal number, boxed as the enum. Unknown names raise ArgumentException.
Object* Enum_Parse(kavrin::corlib::TypeObject* enumType, String* value, bool ignoreCase);
// Enum.GetName(Type, object): the name of the member with that value, or null.
String* Enum_GetName(kavrin::corlib::TypeObject* enumType, Object* value);
// The text of a boxed enum: its member's name, else its number.
String* Enum_ToString(Object* boxedEnum);
bool Enum_IsDefined(kavrin::corlib::TypeObject* enumType, Object* value);

// ---- System.TimeSpan / DateTime / Random -----------------------------------------------------

struct TimeSpan
{
    kavrin::Int64 _ticks;
};

constexpr kavrin::Int64 kTicksPerMillisecond = 10000;
constexpr kavrin::Int64 kTicksPerSecond = 10000000;
constexpr kavrin::Int64 kTicksPerDay = 864000000000LL;

TimeSpan TimeSpan_FromDays(double value);
TimeSpan TimeSpan_FromHours(double value);
TimeSpan TimeSpan_FromMinutes(double value);
TimeSpan TimeSpan_FromSeconds(double value);
TimeSpan TimeSpan_FromMilliseconds(double value);
double TimeSpan_get_TotalDays(TimeSpan* self);
double TimeSpan_get_TotalSeconds(TimeSpan* self);
String* TimeSpan_ToString(TimeSpan* self);

using kavrin::corlib::DateTime;
// Ticks (100 ns since 0001-01-01) in the low 62 bits, the kind (0 unspecified, 1 UTC, 2 local)
// in the top two.
DateTime DateTime_FromTicks(kavrin::Int64 ticks, int kind);
kavrin::Int64 DateTime_get_Ticks(DateTime* self);
DateTime DateTime_get_UtcNow();
DateTime DateTime_get_Now();
DateTime DateTime_AddDays(DateTime* self, double days);
TimeSpan DateTime_op_Subtraction(DateTime a, DateTime b);
// Invariant text "MM/dd/yyyy HH:mm:ss"; "o" gives the round-trip form.
String* DateTime_ToString(DateTime* self);
String* DateTime_ToStringFormat(DateTime* self, String* format);
// Reads the invariant text, the round-trip form and "yyyy-MM-dd[ HH:mm[:ss]]".
bool DateTime_TryParse(String* s, DateTime& result);
DateTime DateTime_Parse(String* s);

struct Random
{
    Object header;
    uint64_t _s0;
    uint64_t _s1;
};

void Random_ctor(Random* self);
void Random_ctor_seed(Random* self, int32_t seed);
int32_t Random_Next(Random* self);
int32_t Random_NextMax(Random* self, int32_t maxValue);
int32_t Random_NextRange(Random* self, int32_t minValue, int32_t maxValue);
double Random_NextDouble(Random* self);

// ---- System.Text.RegularExpressions ----------------------------------------------------------

struct Regex
{
    Object header;
    String* _pattern;
    int32_t _options;
    intptr_t _code;   // pcre2_code_16*, freed by the finalizer
};

struct Match
{
    Object header;
    Regex* _regex;
    String* _input;
    kavrin::ArrayOf<int32_t>* _groups;   // start, end per group; -1 for an unset group
    bool _success;
};

// Patterns are at most this many UTF-16 units; matching stops after this many backtracking steps
// and raises RegexMatchTimeoutException.
constexpr int32_t kRegexMaxPatternLength = 16384;
constexpr uint32_t kRegexMatchLimit = 1000000;

void Regex_ctor(Regex* self, String* pattern);
void Regex_ctor_options(Regex* self, String* pattern, int32_t options);
bool Regex_IsMatch(Regex* self, String* input);
Match* Regex_Match(Regex* self, String* input);
String* Regex_Replace(Regex* self, String* input, String* replacement);
bool Regex_IsMatchStatic(String* input, String* pattern);
String* Regex_ReplaceStatic(String* input, String* pattern, String* replacement);
bool Match_get_Success(Match* self);
String* Match_get_Value(Match* self);
int32_t Match_get_Index(Match* self);
int32_t Match_get_Length(Match* self);
Match* Match_NextMatch(Match* self);
// The text of group `group` (empty when it did not take part); the group count with group 0.
String* Match_GroupValue(Match* self, int32_t group);
int32_t Match_GroupCount(Match* self);

// ---- System.IO.File / Directory --------------------------------------------------------------

// The folders script code may read and write below, and those it may only read below
// (absolute). Paths from script must be absolute and lie below one of them; ".." anywhere, links
// on the way, paths elsewhere and changes below a read-only folder raise
// UnauthorizedAccessException. The scripting start-up sets the application's sandbox folders.
void SetFileSandbox(const std::vector<std::string>& folders, const std::vector<std::string>& readOnlyFolders = {});

bool File_Exists(String* path);
String* File_ReadAllText(String* path);
void File_WriteAllText(String* path, String* contents);
kavrin::ArrayOf<uint8_t>* File_ReadAllBytes(String* path);
void File_WriteAllBytes(String* path, kavrin::ArrayOf<uint8_t>* bytes);
void File_Delete(String* path);
bool Directory_Exists(String* path);
void Directory_CreateDirectory(String* path);
kavrin::ArrayOf<String*>* Directory_GetFiles(String* path);

// For script code that keeps a sandbox file open across calls (a text reader, an appending
// writer): the file opened as a C stream by File's rules (below a sandbox folder, no link
// followed on the way or at the file itself, a plain file only, nothing written below a
// read-only folder), without raising. Replace and Append create the file (mode 0600) when it
// is missing. Null with the reason in `problem`.
enum class FileStreamMode
{
    Read,
    Replace,
    Append,
};
std::FILE* File_OpenStream(const std::string& path, FileStreamMode mode, std::string& problem);
// File.Delete by the same rules, without raising: true when no file is left at the path (a link
// planted there is removed itself, never its target).
bool File_DeleteQuietly(const std::string& path, std::string& problem);

// Files larger than this are refused (IOException) rather than read whole.
constexpr kavrin::Int64 kFileMaxReadBytes = 256LL * 1024 * 1024;
// A folder listing stops with IOException past this many entries.
constexpr int32_t kDirectoryMaxEntries = 65536;

// ---- System.Xml.XmlReader --------------------------------------------------------------------

enum class XmlNodeType : int32_t
{
    None = 0, Element = 1, Attribute = 2, Text = 3, CDATA = 4, EntityReference = 5, Entity = 6,
    ProcessingInstruction = 7, Comment = 8, Document = 9, DocumentType = 10, DocumentFragment = 11,
    Notation = 12, Whitespace = 13, SignificantWhitespace = 14, EndElement = 15, EndEntity = 16,
    XmlDeclaration = 17,
};

struct XmlReader
{
    Object header;
    intptr_t _reader;   // xmlTextReaderPtr, freed by Close or the finalizer
    intptr_t _buffer;   // the UTF-8 text the reader reads
    int32_t _state;     // 0 initial, 1 interactive, 2 end of file, 3 error, 4 closed
};

XmlReader* XmlReader_Create(TextReader* input);
bool XmlReader_Read(XmlReader* self);
XmlNodeType XmlReader_get_NodeType(XmlReader* self);
String* XmlReader_get_Name(XmlReader* self);
String* XmlReader_get_LocalName(XmlReader* self);
String* XmlReader_get_Value(XmlReader* self);
int32_t XmlReader_get_Depth(XmlReader* self);
bool XmlReader_get_IsEmptyElement(XmlReader* self);
bool XmlReader_get_EOF(XmlReader* self);
int32_t XmlReader_get_AttributeCount(XmlReader* self);
String* XmlReader_GetAttribute(XmlReader* self, String* name);
String* XmlReader_GetAttributeAt(XmlReader* self, int32_t index);
bool XmlReader_MoveToNextAttribute(XmlReader* self);
bool XmlReader_MoveToElement(XmlReader* self);
void XmlReader_Close(XmlReader* self);

// ---- System.Xml.Serialization.XmlSerializer (reading) -----------------------------------------

struct XmlSerializer;
// A serializer for documents whose root is an instance of `klass`.
XmlSerializer* XmlSerializer_New(kavrin::Class* klass);
Object* XmlSerializer_Deserialize(XmlSerializer* self, TextReader* input);
Object* XmlSerializer_DeserializeReader(XmlSerializer* self, XmlReader* reader);
}

KAVRIN_DECLARE_CLASS(System_Text_StringBuilder);
KAVRIN_DECLARE_CLASS(System_IO_TextReader);
KAVRIN_DECLARE_CLASS(System_IO_StringReader);
KAVRIN_DECLARE_CLASS(System_TimeSpan);
KAVRIN_DECLARE_CLASS(System_DateTime);
KAVRIN_DECLARE_CLASS(System_Random);
KAVRIN_DECLARE_CLASS(System_Convert);
KAVRIN_DECLARE_CLASS(System_Text_RegularExpressions_Regex);
KAVRIN_DECLARE_CLASS(System_Text_RegularExpressions_Match);
KAVRIN_DECLARE_CLASS(System_Text_RegularExpressions_RegexMatchTimeoutException);
KAVRIN_DECLARE_CLASS(System_IO_File);
KAVRIN_DECLARE_CLASS(System_IO_Directory);
KAVRIN_DECLARE_CLASS(System_IO_IOException);
KAVRIN_DECLARE_CLASS(System_IO_FileNotFoundException);
KAVRIN_DECLARE_CLASS(System_IO_DirectoryNotFoundException);
KAVRIN_DECLARE_CLASS(System_UnauthorizedAccessException);
KAVRIN_DECLARE_CLASS(System_ObjectDisposedException);
KAVRIN_DECLARE_CLASS(System_Xml_XmlReader);
KAVRIN_DECLARE_CLASS(System_Xml_XmlNodeType);
KAVRIN_DECLARE_CLASS(System_Xml_XmlException);
KAVRIN_DECLARE_CLASS(System_Xml_Serialization_XmlSerializer);
KAVRIN_DECLARE_CLASS(System_Xml_Serialization_XmlAttributeAttribute);
KAVRIN_DECLARE_CLASS(System_Xml_Serialization_XmlIgnoreAttribute);
