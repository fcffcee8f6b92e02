// App.GuideTextReader, App.TextChunk and App.TextStep.

#include "Scripts/App/Catalog/GuideTextReader.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Base/ResourceUtil.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <string>
#include <vector>

// Reads guide XML in one forward pass into nested lists, and separately rewrites such a text with
// ids added. Load drives a single reader through nested subtree walks: the outer loop finds
// entries, a walk finds their steps, and GuideReadStep walks each step for its segments. Because
// all levels share that reader, attributes must be read before a walk moves it on. The finished
// list is dumped to the log and stored in the reader's table, where GetLoaded finds it by key. The
// segment class is process-wide state, so it has to be set before the loads that should use it.
KAVRIN_DECLARE_CLASS(ZolvaEngine_TextAsset);
KAVRIN_DECLARE_CLASS(List_AppTextChunk);
KAVRIN_DECLARE_CLASS(List_AppTextStep);
KAVRIN_DECLARE_CLASS(List_AppGuideSegment);

namespace App
{
namespace
{
using kavrin::String;

KAVRIN_EXTERN(GuideAssetText, "ZolvaEngine.TextAsset::get_text()", String*(ZolvaEngine::Object*));
KAVRIN_EXTERN(GuidePersistentDataPath, "ZolvaEngine.Application::get_persistentDataPath()", String*());

// Holds only a class given through SetSegmentClass. A class found by name is not kept here, so
// while this is null each segment looks it up again.
kavrin::Class* s_GuideSegmentClass = nullptr;
bool s_GuideMissingLogged = false;

std::string GuideUtf8(String* text) { return ZolvaEngine::ScriptText(text); }
String* GuideText(const std::string& text) { return kavrin_string_new_len(text.data(), text.size()); }
String* GuideAttribute(bcl::XmlReader* xml, const char* name) { return bcl::XmlReader_GetAttribute(xml, kavrin_string_new(name)); }
bool GuideIsElement(bcl::XmlReader* xml) { return bcl::XmlReader_get_NodeType(xml) == bcl::XmlNodeType::Element; }
bool GuideNamed(bcl::XmlReader* xml, const char* name) { return GuideUtf8(bcl::XmlReader_get_Name(xml)) == name; }

// The set class wins over the lookup by name. A null answer is not an error: GuideNewSegment
// passes it on and the step simply gets no segment.
kavrin::Class* GuideSegmentClass()
{
    kavrin::Class* klass = s_GuideSegmentClass ? s_GuideSegmentClass : kavrin_class_from_name_in_any_image("App", "OnboardEntry");
    if (klass == nullptr && !s_GuideMissingLogged)
    {
        s_GuideMissingLogged = true;
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Warning, "Guide text: the build has no App.OnboardEntry; steps keep no segments.", nullptr);
    }
    return klass;
}

kavrin::Object* GuideNewSegment(bcl::XmlReader* xml)
{
    kavrin::Class* klass = GuideSegmentClass();
    if (klass == nullptr)
        return nullptr;
    // Looked up before anything is allocated, so a class without a three-argument constructor
    // yields null instead of a half-made segment. This case is not logged.
    kavrin::Method* ctor = kavrin_class_get_method_from_name(klass, ".ctor", 3);
    if (ctor == nullptr)
        return nullptr;
    kavrin::Object* segment = kavrin_object_new(klass);
    void* args[] = {GuideAttribute(xml, kGuideSegmentAttributes[0]), GuideAttribute(xml, kGuideSegmentAttributes[1]),
                    GuideAttribute(xml, kGuideSegmentAttributes[2])};
    kavrin_runtime_invoke(ctor, segment, args, nullptr);
    return segment;
}

// The field is found by name on the segment's own class, because SetSegmentClass can swap that
// class and its layout is not known here.
std::string GuideSegmentText(kavrin::Object* segment, const char* field)
{
    kavrin::Field* found = kavrin_class_get_field_from_name(kavrin_object_get_class(segment), field);
    String* value = nullptr;
    if (found != nullptr)
        kavrin_field_get_value(segment, found, &value);
    return GuideUtf8(value);
}

// The nodes below the element the reader is on: `onElement` at each element start within it, in
// document order (it may read on inside the subtree). The reader ends on the element's end (or
// on the element itself when it is empty).
template <class F>
void GuideWalkSubtree(bcl::XmlReader* xml, F onElement)
{
    // An empty element has no end node to stop at. Without this return the first Read would land
    // on the next sibling, end the walk there, and the caller's own Read would then skip that
    // sibling.
    if (bcl::XmlReader_get_IsEmptyElement(xml))
        return;
    const int32_t depth = bcl::XmlReader_get_Depth(xml);
    while (bcl::XmlReader_Read(xml))
    {
        const int32_t at = bcl::XmlReader_get_Depth(xml);
        // An end node has the depth of its start node. For a step at depth 2, segments at depth 3
        // are visited and the step's end at depth 2 stops the walk. A callback that walks an inner
        // element stops on that element's end, which is deeper, so this loop carries on correctly
        // after it.
        if (at <= depth)
            return;
        if (GuideIsElement(xml))
            onElement(xml);
    }
}

TextStep* GuideReadStep(bcl::XmlReader* xml)
{
    // No constructor runs here; the code counts on a new object's fields being zero, since
    // segments is tested for null below.
    auto* step = reinterpret_cast<TextStep*>(kavrin_object_new(App_TextStep));
    step->flag = GuideUtf8(GuideAttribute(xml, kGuideFlagAttribute)) == kGuideFlagValue;
    bool found = false;
    GuideWalkSubtree(xml, [&](bcl::XmlReader* inner) {
        // Segments begin at the first segment element; every element from there on is one.
        if (!found && !GuideNamed(inner, kGuideSegmentElement))
            return;
        found = true;
        // Only attributes are read, so the reader stays on this element and the walk goes on into
        // its children. An element nested in a segment therefore becomes a further segment of the
        // same step.
        kavrin::Object* segment = GuideNewSegment(inner);
        if (segment == nullptr)
            return;
        // The list is made with the first segment, so a step without segments keeps null and code
        // that reads it must test for that, as GuideDump does.
        if (step->segments == nullptr)
            step->segments = reinterpret_cast<kavrin::List<kavrin::Object*>*>(kavrin_object_new(List_AppGuideSegment));
        kavrin::list_detail::Add(step->segments, segment);
    });
    return step;
}

// Each step becomes one line unless a segment has an empty first text, which adds its own break.
// Segments ("Title", "Open"), ("+", "now"), ("hint", "tap") give "[Title] Open [+] now, [hint]
// tap": the text put between two segments depends on the first text of the later one.
std::string GuideDump(String* key, kavrin::List<TextChunk*>* chunks)
{
    std::string dump = GuideUtf8(key) + kGuideDumpHeader;
    for (int32_t c = 0; c < kavrin::list_detail::GetCount(chunks); ++c)
    {
        TextChunk* chunk = kavrin::list_detail::GetItem(chunks, c);
        for (int32_t s = 0; chunk->steps && s < kavrin::list_detail::GetCount(chunk->steps); ++s)
        {
            TextStep* step = kavrin::list_detail::GetItem(chunk->steps, s);
            const int32_t count = step->segments ? kavrin::list_detail::GetCount(step->segments) : 0;
            for (int32_t g = 0; g < count; ++g)
            {
                kavrin::Object* segment = kavrin::list_detail::GetItem(step->segments, g);
                const std::string first = GuideSegmentText(segment, "first"), second = GuideSegmentText(segment, "second");
                if (first.empty())
                {
                    dump += second + kGuideDumpLineBreak;
                    continue;
                }
                dump += kGuideDumpFrameOpen + first + kGuideDumpFrameClose + second;
                if (g + 1 >= count)
                    continue;
                const std::string next = GuideSegmentText(kavrin::list_detail::GetItem(step->segments, g + 1), "first");
                // True when the next style is not empty and has no letter A to Z, so digits and
                // signs count as lower too. "+" would also pass, which is why the continue style
                // is compared before this flag is used.
                bool lower = !next.empty();
                for (char ch : next)
                    lower = lower && !(ch >= 'A' && ch <= 'Z');
                if (next.empty())
                    dump += kGuideDumpLineBreak;
                else if (next == kGuideDumpContinueStyle)
                    dump += kGuideDumpJoinContinue;
                else if (lower)
                    dump += kGuideDumpJoinLower;
                else
                    dump += kGuideDumpJoinOther;
            }
            dump += kGuideDumpLineBreak;
        }
    }
    return dump;
}

// Compares bytes against ASCII ranges, so dots, slashes, spaces and every accented letter fail:
// "intro_2" passes, "a/b" does not.
bool GuideIsPlainName(const std::string& name)
{
    if (name.empty())
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    return true;
}
}

void TextChunk_ctor(TextChunk* self, String* name) { self->name = name; }

void GuideTextReader_ctor(GuideTextReader*) {}

void GuideTextReader_Load(GuideTextReader* self, String* name, String* key)
{
    // Made before the resource is looked up, so a missing resource still stores an empty list
    // under the key.
    auto* chunks = reinterpret_cast<kavrin::List<TextChunk*>*>(kavrin_object_new(List_AppTextChunk));
    ZolvaEngine::Object* asset = ZolvaEngine::Resources_LoadOf(GuideText(kGuideTextPathPrefix + GuideUtf8(name)), ZolvaEngine_TextAsset);
    if (!ZolvaEngine::Object_op_Equality(asset, nullptr))
    {
        try
        {
            ResourceUtil_ReadXml(GuideAssetText(asset), [chunks](bcl::XmlReader* xml) {
                while (bcl::XmlReader_Read(xml))
                {
                    if (!GuideIsElement(xml))
                        continue;
                    String* entryName = GuideAttribute(xml, kGuideEntryNameAttribute);
                    // An element without a name is no entry; what it holds is read on as any other
                    // element (a step or segment has no name and is passed the same way).
                    if (entryName == nullptr)
                        continue;
                    auto* steps = reinterpret_cast<kavrin::List<TextStep*>*>(kavrin_object_new(List_AppTextStep));
                    bool found = false;
                    // The walk uses up the whole entry, so a titled element inside it never
                    // becomes an entry of its own. GuideReadStep leaves the reader at the step's
                    // end, which keeps segments from being taken for steps.
                    GuideWalkSubtree(xml, [&](bcl::XmlReader* inner) {
                        // Steps begin at the first step element; every element from there on is one
                        // (its segments are read with it).
                        if (!found && !GuideNamed(inner, kGuideStepElement))
                            return;
                        found = true;
                        kavrin::list_detail::Add(steps, GuideReadStep(inner));
                    });
                    // Made and added only once the walk has returned; a fault during the walk
                    // therefore leaves no partial entry in the list.
                    auto* chunk = reinterpret_cast<TextChunk*>(kavrin_object_new(App_TextChunk));
                    TextChunk_ctor(chunk, entryName);
                    chunk->steps = steps;
                    kavrin::list_detail::Add(chunks, chunk);
                }
            });
        }
        catch (const kavrin::ManagedException& raised)
        {
            // A guide text comes with the content: a malformed one is logged and the entries read
            // before the fault are kept under the key like a whole text's (the entry being read
            // when the fault came is not). Other errors go on to the caller.
            const std::string fault = ResourceUtil_XmlFaultMessage(raised);
            ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error,
                                       ("Guide text: \"" + GuideUtf8(name) + "\" is malformed (" + fault +
                                        "); the entries read before the fault are kept.")
                                           .c_str(),
                                       nullptr);
        }
    }
    const std::string dump = GuideDump(key, chunks);
    ZolvaEngine::Debug_Log(&GuideText(dump)->header);
    if (self->cache == nullptr)
        self->cache = kavrin::corlib::HashtableNew();
    kavrin::corlib::HashtableSet(self->cache, &key->header, &chunks->header, true);
}

// Compares keys by their text, one after another, and casts each to a string, so the table must
// hold string keys only. Null means nothing was stored under the key; an empty list means a load
// that found no entries.
kavrin::List<TextChunk*>* GuideTextReader_GetLoaded(GuideTextReader* self, String* key)
{
    if (self->cache == nullptr)
        return nullptr;
    for (int32_t i = 0; i < kavrin::corlib::HashtableCount(self->cache); ++i)
        if (kavrin_string_equal(reinterpret_cast<String*>(kavrin::corlib::HashtableKeyAt(self->cache, i)), key))
            return reinterpret_cast<kavrin::List<TextChunk*>*>(kavrin::corlib::HashtableValueAt(self->cache, i));
    return nullptr;
}

void GuideTextReader_AddIdsToResource(String* name)
{
    const std::string plain = GuideUtf8(name);
    // The name becomes part of a path that is written: nothing that could leave the folder.
    if (!GuideIsPlainName(plain))
        kavrin_raise_argument("A guide text name is letters, digits, \"_\" and \"-\" only.", "name");
    ZolvaEngine::Object* asset = ZolvaEngine::Resources_LoadOf(GuideText(kGuideTextPathPrefix + plain), ZolvaEngine_TextAsset);
    if (ZolvaEngine::Object_op_Equality(asset, nullptr))
        kavrin_raise_null_reference();
    const std::string text = GuideUtf8(GuideAssetText(asset));
    const std::string separator = kGuideIdSeparator;
    std::vector<std::string> pieces;
    size_t from = 0;
    for (;;)
    {
        const size_t at = text.find(separator, from);
        // The first piece is what precedes the first entry, and a text without entries gives one
        // piece and is copied unchanged. Closing tags do not match the separator because of their
        // slash.
        pieces.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            break;
        from = at + separator.size();
    }
    std::string result;
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        result += pieces[i];
        if (i + 1 == pieces.size())
            break;
        // The id: from position 8 of the next piece up to the end marker after it.
        String* next = GuideText(pieces[i + 1]);
        // For the piece ' title="intro">' position 8 is the "i" and the end marker is at 13, so
        // the id is the five characters "intro". This holds only when title is the first
        // attribute, after a single space.
        const int32_t end = bcl::String_IndexOfFrom(next, kavrin_string_new(kGuideIdEndMarker), kGuideIdStart);
        String* id = bcl::String_Substring2(next, kGuideIdStart, end - kGuideIdStart);
        result += kGuideIdOpening + GuideUtf8(id) + kGuideIdClosing;
    }
    // Replaces an earlier copy of the same name. The folder has to exist already, since writing a
    // file does not create it.
    bcl::File_WriteAllText(GuideText(GuideUtf8(GuidePersistentDataPath()) + kGuideAuthoringFolder + plain + kGuideAuthoringExtension), GuideText(result));
}

// Null returns to the lookup by name. Clearing the flag lets the warning appear once more if that
// lookup fails.
void GuideTextReader_SetSegmentClass(kavrin::Class* klass)
{
    s_GuideSegmentClass = klass;
    s_GuideMissingLogged = false;
}
}

using namespace App;

// Segments are listed as plain objects because their class is known only at run time.
KAVRIN_LIST_INSTANCE(List_AppTextChunk, App::TextChunk*, "App.TextChunk", kAppScriptAssembly)
KAVRIN_LIST_INSTANCE(List_AppTextStep, App::TextStep*, "App.TextStep", kAppScriptAssembly)
KAVRIN_LIST_INSTANCE(List_AppGuideSegment, kavrin::Object*, "object", kAppScriptAssembly)

KAVRIN_BEGIN_CLASS(App_TextStep, TextStep, kAppScriptAssembly, "public class App.TextStep")
    KAVRIN_FIELD(flag, "public")
    KAVRIN_FIELD(segments, "public")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_TextChunk, TextChunk, kAppScriptAssembly, "public class App.TextChunk")
    KAVRIN_FIELD(name, "public")
    KAVRIN_FIELD(steps, "public")
    KAVRIN_METHOD(TextChunk_ctor, "public .ctor(name)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_GuideTextReader, GuideTextReader, kAppScriptAssembly, "public class App.GuideTextReader")
    KAVRIN_FIELD(cache, "private")
    KAVRIN_METHOD(GuideTextReader_ctor, "public .ctor()")
    KAVRIN_METHOD(GuideTextReader_Load, "public Load(name, key)")
    KAVRIN_METHOD(GuideTextReader_AddIdsToResource, "public static AddIdsToResource(name)")
KAVRIN_END_CLASS()
