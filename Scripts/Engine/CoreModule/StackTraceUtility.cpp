// ZolvaEngine.StackTraceUtility: the script call stacks and exception chains the engine log shows,
// and the clean-up of stack texts before display. Frame lines read
// "Namespace.Type:Method(ParamType,ParamType)", followed by " (at file:line)" when the frame knows
// its file.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include <cstring>
#include <string>
#include <vector>

// Builds and cleans the call stack texts that go with log entries. CurrentFrames reads the
// runtime's stack and FormatStackFrames turns it into text, for ExtractStackTrace and, appended
// after the exception chain, for ExtractStringFromExceptionInternal. PostprocessStacktrace works
// apart from these: it takes finished text, splits it into lines, and drops or rewrites them one
// by one. The project folder is the one piece of shared state; SetProjectFolder stores it with
// forward slashes, and both the formatter and the clean-up cut it from file paths, so it has to be
// set before they run to have an effect.
KAVRIN_DECLARE_CLASS(ZolvaEngine_StackTraceUtility);

namespace ZolvaEngine
{
namespace
{
using kavrin::String;

// The texts of a frame line.
constexpr const char kNamespaceSeparator[] = ".";
constexpr const char kMemberSeparator[] = ":";
constexpr const char kOpenBracket[] = "(";
constexpr const char kCloseBracket[] = ")";
constexpr const char kParameterSeparator[] = ",";
constexpr const char kLocationOpener[] = " (at ";
constexpr const char kLineBreak[] = "\n";
constexpr const char kMessageSeparator[] = ": ";
constexpr const char kRethrowPrefix[] = "Rethrow as ";
constexpr const char kBackslashSeparator[] = "\\";
constexpr const char kSlashSeparator[] = "/";

// Texts of the clean-up: lines the runtime adds around frames, and the file marker it writes.
constexpr const char kSkippedLineMarker[] = "--- End of";
constexpr const char kStopMarker[] = "ZolvaEditor.";
constexpr const char kSystemFrameCut[] = " (at";
// Searched for anywhere in a line, and without an opening bracket, so "ZolvaEngine.Debug:Log" also
// catches "ZolvaEngine.Debug:LogError(Object)".
constexpr const char* const kLoggingLines[] = {"ZolvaEngine.Debug:Log", "ZolvaEngine.Logger:Log", "ZolvaEngine.DebugLogHandler:"};
constexpr const char kInternalFramePrefix[] = "ZolvaEngine.StackTraceUtility:";
constexpr const char kAtPrefix[] = "at ";
constexpr const char kAddressOpener[] = " (0x";
constexpr const char kUnknownFile[] = " in <unknown>:0";
constexpr const char kRuntimeFileMarker[] = " at: ";
// Each prefix ends in a dot, so a type such as "SystemClock:Tick()" is not taken for a system
// frame.
constexpr const char* const kSystemPrefixes[] = {"System.", "Kavrin.", "mscorlib.", "Microsoft.", "Zolva.Collections.", "ZolvaEngine.Internal."};

// Frames of these logging entry points never show a file.
struct LoggingEntry
{
    const char* nameSpace;
    const char* type;
    // Null stands for all methods of the type; otherwise the name must match exactly.
    const char* method;
};
constexpr LoggingEntry kLoggingEntries[] = {{"ZolvaEngine", "Debug", nullptr},
                                            {"ZolvaEngine", "Logger", nullptr},
                                            {"ZolvaEngine", "DebugLogHandler", nullptr},
                                            {"ZolvaEngine", "StackTraceUtility", nullptr},
                                            {"ZolvaEngine", "Application", "CallLogCallback"}};

struct StackTraceUtilityStatics
{
    // Compared with paths whose backslashes have been turned into slashes, so a folder stored with
    // backslashes would not match.
    String* projectFolderPath;
};
StackTraceUtilityStatics* StackStatics() { return kavrin::ClassStatics<StackTraceUtilityStatics>(ZolvaEngine_StackTraceUtility); }

// rfind with position 0 can match only at the start, so a long line is not searched to its end.
bool StackStartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

void StackTraceUtility_cctor() { StackStatics()->projectFolderPath = kavrin_string_new(""); }

void StackTraceUtility_SetProjectFolder(String* folder)
{
    // A null or empty folder skips the conversion and is stored as it came.
    if (folder != nullptr && kavrin_string_length(folder) > 0)
        folder = kavrin_string_new(ReplacedText(ScriptText(folder), kBackslashSeparator, kSlashSeparator).c_str());
    StackStatics()->projectFolderPath = folder;
}

// A frame of the runtime's stack: its method (file and line are not recorded by the runtime).
struct Frame
{
    kavrin::Method* method;
    const char* file;
    int line;
};

// Writes one line per frame, innermost first, each ended by a line break. Frames without a method
// or class are left out, so there can be fewer lines than frames, and an empty list gives an empty
// text.
std::string FormatStackFrames(const std::vector<Frame>& frames)
{
    std::string text;
    text.reserve(255);
    const std::string folder = ScriptText(StackStatics()->projectFolderPath);
    for (const Frame& frame : frames)
    {
        kavrin::Method* method = frame.method;
        kavrin::Class* type = method ? kavrin_method_get_class(method) : nullptr;
        if (type == nullptr)
            continue;
        const char* nameSpace = kavrin_class_get_namespace(type);
        if (nameSpace != nullptr && nameSpace[0] != '\0')
            text.append(nameSpace).append(kNamespaceSeparator);
        text.append(kavrin_class_get_name(type)).append(kMemberSeparator).append(kavrin_method_get_name(method)).append(kOpenBracket);
        for (int i = 0; i < kavrin_method_get_param_count(method); ++i)
        {
            if (i > 0)
                text.append(kParameterSeparator);
            kavrin::Class* paramClass = kavrin_type_get_class_or_element_class(kavrin_method_get_param(method, i));
            char* full = kavrin_type_get_name(kavrin_method_get_param(method, i));
            // The name is copied before the runtime's buffer is released, since `full` must not be
            // read after kavrin_free.
            std::string name = full ? full : "";
            kavrin_free(full);
            // Short names: the text after the namespace.
            const char* ns = paramClass ? kavrin_class_get_namespace(paramClass) : nullptr;
            // For "System.String" with namespace "System" the cut is 6 + 1 = 7 characters, which
            // leaves "String". The dot is part of the test, so a namespace that merely begins the
            // same way is not cut.
            if (ns && ns[0] && name.rfind(std::string(ns) + ".", 0) == 0)
                name = name.substr(std::strlen(ns) + 1);
            text.append(name);
        }
        text.append(kCloseBracket);
        // A location needs a known file and a method outside the logging entries. Frames from
        // CurrentFrames carry a null file, so their lines end at the closing bracket.
        bool showFile = frame.file != nullptr;
        for (const LoggingEntry& entry : kLoggingEntries)
            if (std::strcmp(nameSpace ? nameSpace : "", entry.nameSpace) == 0 && std::strcmp(kavrin_class_get_name(type), entry.type) == 0 &&
                (entry.method == nullptr || std::strcmp(kavrin_method_get_name(method), entry.method) == 0))
                showFile = false;
        if (showFile)
        {
            std::string file = frame.file;
            text.append(kLocationOpener);
            // The comparison uses a copy with forward slashes, but the cut is made on the original
            // path. That works because one character replaces one character, so folder.size() fits
            // both: folder "C:/Game/" and file "C:\Game\Assets\A.cs" give "Assets\A.cs".
            if (!folder.empty() && StackStartsWith(ReplacedText(file, kBackslashSeparator, kSlashSeparator), folder.c_str()))
                file = file.substr(folder.size());
            text.append(file).append(kMemberSeparator).append(std::to_string(frame.line)).append(kCloseBracket);
        }
        text.append(kLineBreak);
    }
    return text;
}

// The current script call stack, skipping `skip` innermost frames.
std::vector<Frame> CurrentFrames(int skip)
{
    // The buffer has room for the most frames that are asked for, and `count` tells how many were
    // filled. A `skip` of `count` or more yields an empty list; a negative one would index before
    // the buffer.
    std::vector<kavrin::Method*> methods(kavrin::kMaxShadowFrames);
    const int count = kavrin_stack_frames(methods.data(), kavrin::kMaxShadowFrames);
    std::vector<Frame> frames;
    for (int i = skip; i < count; ++i)
        frames.push_back({methods[i], nullptr, 0});
    return frames;
}

String* StackTraceUtility_ExtractStackTrace()
{
    // This method's own frame is the innermost one when it was entered through the runtime.
    kavrin::Method* first = nullptr;
    // A direct C++ call leaves no frame of this method on the stack, and skipping one regardless
    // would then lose the caller. So the class and the method name of the innermost frame are both
    // checked first.
    const bool ownFrame = kavrin_stack_frames(&first, 1) == 1 && first != nullptr &&
                          kavrin_method_get_class(first) == ZolvaEngine_StackTraceUtility.klass &&
                          std::strcmp(kavrin_method_get_name(first), "ExtractStackTrace") == 0;
    return kavrin_string_new(FormatStackFrames(CurrentFrames(ownFrame ? 1 : 0)).c_str());
}

bool IsSystemLine(const std::string& text)
{
    for (const char* prefix : kSystemPrefixes)
        if (StackStartsWith(text, prefix))
            return true;
    return false;
}

bool StackTraceUtility_IsSystemFrameLine(String* line) { return IsSystemLine(ScriptText(line)); }

// Walks from the outer exception to the innermost one and puts each trace in front of what is
// already there, so the result reads from the original cause outwards. For B caused by A: A's
// trace, "Rethrow as B: text", B's trace, then the current stack. Both outputs are assigned at the
// end, so they stay untouched when an argument check raises.
void StackTraceUtility_ExtractStringFromExceptionInternal(kavrin::Object* thrown, String*& message, String*& stackTrace)
{
    if (thrown == nullptr)
        kavrin_raise_argument("ExtractStringFromExceptionInternal called with null exception", nullptr);
    // The class is checked before the cast below, which reads the object's memory as an Exception.
    if (!kavrin_class_has_parent(kavrin_object_get_class(thrown), System_Exception))
        kavrin_raise_argument("ExtractStringFromExceptionInternal called with an exception that was not of type System.Exception", nullptr);
    auto* outer = reinterpret_cast<kavrin::corlib::Exception*>(thrown);
    std::string builder;
    builder.reserve(outer->_stackTraceString ? 2 * kavrin_string_length(outer->_stackTraceString) : 512);
    std::string text;
    std::string trace;
    for (kavrin::corlib::Exception* exception = outer; exception != nullptr; exception = exception->_innerException)
    {
        const std::string own = ScriptText(exception->_stackTraceString);
        // An empty trace occurs on the first pass alone, because a pass that has an inner
        // exception to go on to puts a "Rethrow as" line in front.
        trace = trace.empty() ? own : own + kLineBreak + trace;
        std::string name = kavrin_class_get_name(kavrin_object_get_class(&exception->header));
        const std::string body = ScriptText(exception->_message);
        // A blank message adds nothing, so the class name stands without a trailing ": ".
        if (body.find_first_not_of(" \t\r\n") != std::string::npos)
            name += kMessageSeparator + body;
        // Overwritten on each pass, so `message` ends up describing the innermost exception.
        text = name;
        if (exception->_innerException != nullptr)
            trace = kRethrowPrefix + name + kLineBreak + trace;
    }
    builder += trace + kLineBreak;
    builder += FormatStackFrames(CurrentFrames(1));
    message = kavrin_string_new(text.c_str());
    stackTrace = kavrin_string_new(builder.c_str());
}

// Null input gives an empty text. The order of the steps matters: lines are dropped or shortened
// by their start first, and "at ", addresses and paths are rewritten afterwards, so the prefix
// tests see the trimmed line as it was written.
String* StackTraceUtility_PostprocessStacktrace(String* stackText, bool stripInternal)
{
    if (stackText == nullptr)
        return kavrin_string_new("");
    const std::string input = ScriptText(stackText);
    std::vector<std::string> lines;
    // Splits at line breaks and keeps empty pieces: "a\n" gives "a" and "", and an empty input
    // gives one empty line.
    for (size_t start = 0;;)
    {
        const size_t end = input.find('\n', start);
        lines.push_back(input.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    for (std::string& line : lines)
    {
        // Trimming '\r' as well lets texts with Windows line ends match the same tests.
        const size_t first = line.find_first_not_of(" \t\r");
        const size_t last = line.find_last_not_of(" \t\r");
        line = first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
    }
    const std::string folder = ScriptText(StackStatics()->projectFolderPath);
    std::string output;
    output.reserve(input.size());
    for (size_t i = 0; i < lines.size(); ++i)
    {
        std::string line = lines[i];
        if (line.empty() || line[0] == '\n' || StackStartsWith(line, kSkippedLineMarker))
            continue;
        // Ends the whole text here: the editor frame and all lines after it are left out.
        if (stripInternal && StackStartsWith(line, kStopMarker))
            break;
        if (stripInternal && i + 1 < lines.size() && IsSystemLine(line))
        {
            // Of a run of system frames the last one stays, without its location, to show where
            // script code was entered from. "System.A:B()", "System.C:D() (at x:1)", "Game.E:F()"
            // become "System.C:D()" and "Game.E:F()". A system frame on the very last line has no
            // successor and is kept whole.
            if (IsSystemLine(lines[i + 1]))
                continue;
            const size_t cut = line.find(kSystemFrameCut);
            if (cut != std::string::npos)
                line = line.substr(0, cut);
        }
        bool logging = false;
        for (const char* text : kLoggingLines)
            logging = logging || line.find(text) != std::string::npos;
        if (logging)
            continue;
        // back() needs a character; empty lines were skipped above, and the system frame cut
        // leaves at least the prefix.
        if (stripInternal && StackStartsWith(line, kInternalFramePrefix) && line.back() == kCloseBracket[0])
            continue;
        if (StackStartsWith(line, kAtPrefix))
            line.erase(0, 3);
        const size_t opener = line.find(kAddressOpener);
        if (opener != std::string::npos)
        {
            // Removes the address with both brackets: "A.B () (0x0001f) x" becomes "A.B () x".
            // Without a closing bracket the line stays as it is.
            const size_t close = line.find(kCloseBracket, opener);
            if (close != std::string::npos && close > opener)
                line.erase(opener, close - opener + 1);
        }
        line = ReplacedText(line, kUnknownFile, "");
        line = ReplacedText(line, kBackslashSeparator, kSlashSeparator);
        // Comes after the slash conversion, since the stored folder uses forward slashes.
        if (!folder.empty())
            line = ReplacedText(line, folder, "");
        for (char& c : line)
            if (c == '\\')
                c = '/';
        const size_t marker = line.rfind(kRuntimeFileMarker);
        if (marker != std::string::npos)
        {
            // The marker " at: " is 5 characters long, and the added bracket closes the opener:
            // "A:B() at: Assets/A.cs:12" becomes "A:B() (at Assets/A.cs:12)".
            line.replace(marker, 5, kLocationOpener);
            line += kCloseBracket;
        }
        output += line + kLineBreak;
    }
    return kavrin_string_new(output.c_str());
}
}
}

using namespace ZolvaEngine;

// ExtractStackTrace recognises its own frame by this class and the text "ExtractStackTrace", so
// the registered method name and that text have to stay equal.
KAVRIN_BEGIN_CLASS(ZolvaEngine_StackTraceUtility, kavrin::Object, kCoreModuleAssembly, "public static class ZolvaEngine.StackTraceUtility")
    KAVRIN_STATICS(StackTraceUtilityStatics)
    KAVRIN_STATIC_FIELD(projectFolderPath, "private static")
    KAVRIN_METHOD(StackTraceUtility_cctor, ".cctor()")
    KAVRIN_METHOD(StackTraceUtility_SetProjectFolder, "internal static SetProjectFolder(folder)")
    KAVRIN_METHOD(StackTraceUtility_ExtractStackTrace, "public static ExtractStackTrace()")
    KAVRIN_METHOD(StackTraceUtility_IsSystemFrameLine, "private static IsSystemFrameLine(line)")
    KAVRIN_METHOD(StackTraceUtility_ExtractStringFromExceptionInternal,
                  "internal static ExtractStringFromExceptionInternal(exceptiono, out message, out stackTrace)")
    KAVRIN_METHOD(StackTraceUtility_PostprocessStacktrace, "internal static PostprocessStacktrace(oldString, stripEngineInternalInformation)")
KAVRIN_END_CLASS()
