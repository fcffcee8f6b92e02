// libFuzzer target: the XML documents the app reads from its content packages and from disk. The
// input's first byte picks the reader (its value modulo 6; the higher values pick a variant), the
// remaining bytes are the document:
//   0  the base class library's XmlSerializer into a small type (attributes, simple elements, a
//      list of objects, a list of strings, a nested object of its own kind)
//   1  the catalogue: the topic table over "Catalog/catalog" (even variants), or a topic page walked
//      by ContentEntry.Parse and ParseSync (odd variants)
//   2  a guide text through GuideTextReader.Load
//   3  a quiz page through the opening of a choice quiz (even variants) or a tap quiz (odd)
//   4  a saved-view record through SavedView_ReadRecord; a record read is written and read again
//   5  the guided tour's topic index through TopicList_Read
// Every reader must end in its result or in a failure it logs (or the one exception its contract
// names); anything else that escapes, and a record whose values do not survive being saved and
// read back, aborts the run so that libFuzzer keeps the input. ZOLVA_FUZZ_APP_MODE=<n> forces the
// mode whatever the first byte says; ZOLVA_FUZZ_APP_LOG=1 prints the engine's log lines.
//
// Built only with -DZOLVA_FUZZ=ON and clang (see docs/Testing.md).

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/App/Catalog/CatalogEntry.h"
#include "Scripts/App/Quizzes/ChoiceQuiz.h"
#include "Scripts/App/Catalog/GuideTextReader.h"
#include "Scripts/App/Onboarding/InputLock.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/Quizzes/QuestionSet.h"
#include "Scripts/App/SavedItems/SavedView.h"
#include "Scripts/App/Quizzes/TapQuiz.h"
#include "Scripts/App/Onboarding/TopicList.h"
#include "Scripts/App/Catalog/TopicTable.h"
#include "Scripts/App/Testing/AppTestPreferences.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

KAVRIN_DECLARE_CLASS(ZolvaEngine_TextAsset);
KAVRIN_DECLARE_CLASS(AppDocFuzz_FuzzPage);

namespace AppDocFuzz
{
const char kAsm[] = "AppDocumentFuzz.dll";

// The serializer's test type: a document with an id attribute, simple elements, a list of items,
// a list of strings and one nested item; an item nests an item of its own.
struct FuzzItem
{
    kavrin::Object header;
    kavrin::String* name;
    bool on;
    int32_t value;
    FuzzItem* inner;
};
struct FuzzDoc
{
    kavrin::Object header;
    kavrin::String* id;
    int32_t count;
    kavrin::String* title;
    int32_t number;
    float scale;
    kavrin::List<FuzzItem*>* items;
    kavrin::List<kavrin::String*>* words;
    FuzzItem* single;
};
void FuzzItem_ctor(FuzzItem* self) { self->name = kavrin_string_new("unnamed"); }
void FuzzDoc_ctor(FuzzDoc* self) { self->scale = 1.0f; }

// A topic kind whose page routines read the way the app's kinds do: attributes, the text after
// an element, and (for "ahead") on to the next element.
struct FuzzPage
{
    App::TopicEntry base;
};
}

using namespace AppDocFuzz;

KAVRIN_LIST_INSTANCE(AppDocFuzz_List_FuzzItem, AppDocFuzz::FuzzItem*, "AppDocFuzz.FuzzItem", AppDocFuzz::kAsm)
KAVRIN_LIST_INSTANCE(AppDocFuzz_List_String, kavrin::String*, "string", AppDocFuzz::kAsm)

KAVRIN_BEGIN_CLASS(AppDocFuzz_FuzzItem, AppDocFuzz::FuzzItem, AppDocFuzz::kAsm, "public class AppDocFuzz.FuzzItem")
    KAVRIN_FIELD(name, "[System.Xml.Serialization.XmlAttribute] public string")
    KAVRIN_FIELD(on, "[System.Xml.Serialization.XmlAttribute(\"flag\")] public bool")
    KAVRIN_FIELD(value, "public int")
    KAVRIN_FIELD(inner, "public AppDocFuzz.FuzzItem")
    KAVRIN_METHOD(AppDocFuzz::FuzzItem_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(AppDocFuzz_FuzzDoc, AppDocFuzz::FuzzDoc, AppDocFuzz::kAsm, "public class AppDocFuzz.FuzzDoc")
    KAVRIN_FIELD(id, "[System.Xml.Serialization.XmlAttribute] public string")
    KAVRIN_FIELD(count, "[System.Xml.Serialization.XmlAttribute] public int")
    KAVRIN_FIELD(title, "public string")
    KAVRIN_FIELD(number, "public int")
    KAVRIN_FIELD(scale, "public float")
    KAVRIN_FIELD(items, "public System.Collections.Generic.List`1<AppDocFuzz.FuzzItem>")
    KAVRIN_FIELD(words, "public System.Collections.Generic.List`1<string>")
    KAVRIN_FIELD(single, "public AppDocFuzz.FuzzItem")
    KAVRIN_METHOD(AppDocFuzz::FuzzDoc_ctor, "public .ctor()")
KAVRIN_END_CLASS()

namespace AppDocFuzz
{
using kavrin::String;

std::string Utf8(String* text) { return text != nullptr ? ZolvaEngine::ScriptText(text) : std::string("<null>"); }

// ---- stand-ins: the document as every text resource, preferences in maps ----
String* g_Document = nullptr;
std::map<kavrin::Object*, String*> g_TextOfAsset;
intptr_t g_NextNative = 0x10000;

std::string ClassNameOf(kavrin::corlib::TypeObject* type)
{
    kavrin::Class* klass = type != nullptr ? kavrin_class_from_system_type(reinterpret_cast<kavrin::Object*>(type)) : nullptr;
    return klass != nullptr ? kavrin_class_get_name(klass) : "";
}
kavrin::Object* StandInLoad(String*, kavrin::corlib::TypeObject* type)
{
    const std::string kind = ClassNameOf(type);
    if (g_Document == nullptr || (kind != "TextAsset" && kind != "Object"))
        return nullptr;
    kavrin::Object* asset = kavrin_object_new(ZolvaEngine_TextAsset);
    reinterpret_cast<ZolvaEngine::Object*>(asset)->m_CachedPtr = (g_NextNative += 0x100);
    g_TextOfAsset[asset] = g_Document;
    return asset;
}
String* StandInAssetText(kavrin::Object* asset)
{
    auto found = g_TextOfAsset.find(asset);
    return found != g_TextOfAsset.end() ? found->second : kavrin_string_empty();
}
void StandInUnload(kavrin::Object*) {}

// ---- the log: error lines are counted, printed only on request ----
bool g_PrintLog = false;
int g_ErrorLines = 0;
std::string g_LastError;
bool QuietConsole(int, const char*, va_list) { return g_PrintLog; }
void CountErrors(const LogMessageInfo& record, LogType type, void*)
{
    if (type == kLogTypeError || type == kLogTypeException || type == kLogTypeAssert)
    {
        ++g_ErrorLines;
        g_LastError = record.message;
    }
    if (g_PrintLog)
        std::fprintf(stderr, "[log %d] %s\n", static_cast<int>(type), record.message);
}

[[noreturn]] void Fault(const char* mode, const std::string& what)
{
    std::fprintf(stderr, "AppDocumentFuzzer: %s: %s\n", mode, what.c_str());
    std::abort();
}

std::string Describe(const kavrin::ManagedException& e)
{
    kavrin::Object* raised = e.exception();
    if (raised == nullptr)
        return "a null exception";
    return std::string(kavrin_class_get_full_name(kavrin_object_get_class(raised))) + ": " + Utf8(kavrin_exception_get_message(raised));
}

bool IsOfClass(const kavrin::ManagedException& e, const char* fullName)
{
    kavrin::Object* raised = e.exception();
    return raised != nullptr && std::strcmp(kavrin_class_get_full_name(kavrin_object_get_class(raised)), fullName) == 0;
}

// Runs a routine to its end as the scheduler does: a yielded routine runs to its own end before
// the outer one resumes. Bounded, so that a walk that never ends is reported as one.
void RunToEnd(kavrin::IEnumerator* routine, int& steps)
{
    if (routine == nullptr)
        return;
    kavrin::Class* klass = kavrin_object_get_class(&routine->header);
    kavrin::Method* moveNext = kavrin_class_get_method_from_name(klass, "MoveNext", 0);
    kavrin::Method* current = kavrin_class_get_method_from_name(klass, "get_Current", 0);
    if (moveNext == nullptr || current == nullptr)
        Fault("walk", "a routine without MoveNext");
    for (;;)
    {
        kavrin::Object* more = kavrin_runtime_invoke(moveNext, routine, nullptr, nullptr);
        if (more == nullptr || !*static_cast<bool*>(kavrin_object_unbox(more)))
            return;
        if (++steps > 1000000)
            Fault("walk", "more than a million steps");
        kavrin::Object* yielded = kavrin_runtime_invoke(current, routine, nullptr, nullptr);
        if (yielded != nullptr && kavrin_object_isinst(yielded, kavrin_class_from_name(kavrin_get_corlib(), "System.Collections", "IEnumerator")))
            RunToEnd(reinterpret_cast<kavrin::IEnumerator*>(yielded), steps);
    }
}

kavrin::Object* StartInline(kavrin::IEnumerator* routine) { return &routine->header; }
void NoTopicStep(App::TopicEntry*) {}
void NoLayout() {}
void NoOnboarding(String*) {}
void NoToggle(App::CatalogEntry*) {}
void NoScreen(String*) {}

// ---- the page kind of mode 1 ----
kavrin::IEnumerator* FuzzPage_HandleElement(FuzzPage*, bcl::XmlReader* reader, kavrin::ArrayOf<kavrin::Object*>*)
{
    const std::string name = Utf8(bcl::XmlReader_get_Name(reader));
    bcl::XmlReader_GetAttribute(reader, kavrin_string_new("id"));
    if (name == "ahead")
        while (bcl::XmlReader_Read(reader) && bcl::XmlReader_get_NodeType(reader) != bcl::XmlNodeType::Element)
        {
        }
    else if (name == "en" && !bcl::XmlReader_get_IsEmptyElement(reader) && bcl::XmlReader_Read(reader))
        bcl::XmlReader_get_Value(reader);
    co_yield nullptr;
}
void FuzzPage_ParseElement(FuzzPage*, bcl::XmlReader* reader) { bcl::XmlReader_get_Depth(reader); }

// ---- the quiz run: the set read is kept ----
App::QuestionSet* g_QuizSet = nullptr;
kavrin::IEnumerator* RecordQuizRun(String*, int32_t, String*, int32_t, bool, App::QuizScoreCallback*, App::QuestionSet* set)
{
    g_QuizSet = set;
    return nullptr;
}

// ---- the table's seams ----
void NoChapterEntry(App::ChapterMarker*) {}
void NoChapterTitle(String*) {}
String* EntryKeyOf(String* id) { return kavrin_string_new(("entry." + Utf8(id)).c_str()); }
void NoSavedCount(int32_t) {}

void ResetState()
{
    AppTestPreferences::g_Strings.clear();
    AppTestPreferences::g_Ints.clear();
    AppTestPreferences::g_Strings[App::kLocalizerLanguageKey] = "en";
    g_TextOfAsset.clear();
    g_ErrorLines = 0;
    g_LastError.clear();
    g_QuizSet = nullptr;
}

// ---- the modes ----

void RunSerializer(String* text)
{
    auto* input = reinterpret_cast<bcl::StringReader*>(kavrin_object_new(System_IO_StringReader));
    bcl::StringReader_ctor(input, text);
    try
    {
        kavrin::Object* read = bcl::XmlSerializer_Deserialize(bcl::XmlSerializer_New(AppDocFuzz_FuzzDoc), &input->base);
        if (read == nullptr || kavrin_object_get_class(read) != AppDocFuzz_FuzzDoc)
            Fault("serializer", "the result is no FuzzDoc");
    }
    catch (const kavrin::ManagedException& e)
    {
        // The serializer's one failure: InvalidOperationException naming the cause.
        if (!IsOfClass(e, "System.InvalidOperationException"))
            Fault("serializer", Describe(e));
    }
}

void RunTable(String*)
{
    App::TopicTable* table = nullptr;
    try
    {
        table = App::TopicTable_New();
    }
    catch (const kavrin::ManagedException& e)
    {
        // The table's own refusals: a section's 27th quiz (past the letters) and a count or score
        // that is no integer. A malformed catalogue is logged and keeps what was read.
        if (!IsOfClass(e, "System.IndexOutOfRangeException") && !IsOfClass(e, "System.FormatException") && !IsOfClass(e, "System.OverflowException"))
            Fault("catalogue", Describe(e));
        return;
    }
    for (int32_t list = 0; list < App::kCatalogListCount; ++list)
        kavrin::list_detail::GetCount(App::TopicTable_GetList(table, list));
}

void RunPageWalk(String*)
{
    auto* page = reinterpret_cast<FuzzPage*>(kavrin_object_new(AppDocFuzz_FuzzPage));
    App::TopicEntry_ctor(&page->base, kavrin_string_new("t1"), kavrin_string_new("Heart"), kavrin_string_new("S"), 1, kavrin_string_new("t1"),
                         kavrin_string_new("/page"));
    int steps = 0;
    try
    {
        auto* arguments = reinterpret_cast<kavrin::ArrayOf<kavrin::Object*>*>(kavrin_array_new(System_Object, 1));
        RunToEnd(App::ContentEntry_CallParse(&page->base.base, nullptr, arguments), steps);
    }
    catch (const kavrin::ManagedException& e)
    {
        // The walk passes a malformed page's XmlException on to its scheduler, which logs it.
        if (!IsOfClass(e, "System.Xml.XmlException"))
            Fault("page walk", Describe(e));
    }
    try
    {
        App::TopicEntry_CallParseSync(&page->base);
    }
    catch (const kavrin::ManagedException& e)
    {
        if (!IsOfClass(e, "System.Xml.XmlException"))
            Fault("page walk (sync)", Describe(e));
    }
}

void RunGuide(String*)
{
    auto* reader = reinterpret_cast<App::GuideTextReader*>(kavrin_object_new(App_GuideTextReader));
    App::GuideTextReader_ctor(reader);
    String* key = kavrin_string_new("fuzz");
    try
    {
        App::GuideTextReader_Load(reader, kavrin_string_new("fuzz"), key);
    }
    catch (const kavrin::ManagedException& e)
    {
        Fault("guide text", Describe(e));
    }
    if (App::GuideTextReader_GetLoaded(reader, key) == nullptr)
        Fault("guide text", "nothing is stored under the key");
}

void RunQuiz(String*, bool tap)
{
    App::ScoredEntry* quiz = App::QuizEntry_NewForType(kavrin_string_new(tap ? App::kTapQuizType : App::kChoiceQuizType), kavrin_string_new("Quiz"),
                                                       kavrin_string_new("S1"), kavrin_string_new("a"), kavrin_string_new("T1"),
                                                       kavrin_string_new("/quiz1"), kavrin_string_new("Q7"), kavrin_string_new("10"));
    int steps = 0;
    try
    {
        RunToEnd(App::CatalogEntry_CallOpen(&quiz->base.base, nullptr), steps);
    }
    catch (const kavrin::ManagedException& e)
    {
        Fault("quiz", Describe(e));
    }
    if (g_QuizSet == nullptr)
        Fault("quiz", "the quiz did not run");
}

// The values a record holds; a record writes a null text as the empty one, so both compare equal.
std::string SavedViewFields(App::SavedView* view)
{
    auto text = [](String* value) { return value != nullptr ? ZolvaEngine::ScriptText(value) : std::string(); };
    return text(App::CatalogItem_CallGetName(&view->base.base)) + "|" + text(view->base.group) + "|" + text(App::CatalogEntry_get_TopicId(&view->base)) +
           "|" + std::to_string(App::CatalogItem_CallGetIndex(&view->base.base)) + "|" + (view->isMigrated ? "m" : "n") + "|" + text(view->id) + "|" +
           std::to_string(view->width) + "x" + std::to_string(view->height);
}

void RunSavedView(String* text)
{
    std::string problem;
    App::SavedView* view = nullptr;
    try
    {
        view = App::SavedView_ReadRecord(text, problem);
    }
    catch (const kavrin::ManagedException& e)
    {
        Fault("saved view", Describe(e));
    }
    if (view == nullptr)
    {
        if (problem.empty())
            Fault("saved view", "no view and no reason");
        return;
    }
    // What was read must survive being saved and read back.
    const std::string before = SavedViewFields(view);
    String* written = App::SavedView_ToRecordText(view);
    std::string again;
    App::SavedView* back = nullptr;
    try
    {
        back = App::SavedView_ReadRecord(written, again);
    }
    catch (const kavrin::ManagedException& e)
    {
        Fault("saved view (read back)", Describe(e));
    }
    if (back == nullptr)
        Fault("saved view", "the record written does not read back: " + again + "\n" + Utf8(written));
    if (SavedViewFields(back) != before)
        Fault("saved view", "saving changed the record: " + before + " became " + SavedViewFields(back));
}

void RunTopicIndex(String* text)
{
    App::TopicList* list = nullptr;
    const int errorsBefore = g_ErrorLines;
    try
    {
        list = App::TopicList_Read(text);
    }
    catch (const kavrin::ManagedException& e)
    {
        Fault("topic index", Describe(e));
    }
    if (list == nullptr && g_ErrorLines == errorsBefore)
        Fault("topic index", "no list and no error line");
    if (list != nullptr && list->TopicIndices == nullptr)
        Fault("topic index", "a list without entries");
}

int g_ForcedMode = -1;
}

KAVRIN_BEGIN_CLASS(AppDocFuzz_FuzzPage, AppDocFuzz::FuzzPage, AppDocFuzz::kAsm, "public class AppDocFuzz.FuzzPage : App.TopicEntry")
    KAVRIN_METHOD(AppDocFuzz::FuzzPage_HandleElement, "public override HandleElement(reader, arguments)")
    KAVRIN_METHOD(AppDocFuzz::FuzzPage_ParseElement, "public override ParseElement(reader)")
KAVRIN_END_CLASS()

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_PrintLog = std::getenv("ZOLVA_FUZZ_APP_LOG") != nullptr;
    if (const char* mode = std::getenv("ZOLVA_FUZZ_APP_MODE"))
        g_ForcedMode = std::atoi(mode) % 6;
    GetMemoryManager().InitializeMainThread();
    RunStaticInitCreate();
    RegisterAllClasses();
    ObjectLayerInitializeNoGraphics();
    ObjectLayerInitializeGraphics();
    SetConsoleHook(&QuietConsole);
    SetLogEntryObserver({&CountErrors, nullptr});
    const char* argv[] = {"player", nullptr};
    InitializeKavrin("Managed", "Managed", 1, argv);
    MonoManager* manager = CreateObjectFromCode<MonoManager>();
    for (const char* name : {"ZolvaEngine.dll", "ZolvaEngine.CoreModule.dll", kAsm})
        manager->GetAssemblyNames().push_back(name);
    for (int32_t type : {0, 4, 0})
        manager->GetAssemblyTypes().push_back(type);
    SetManagerInContext(ManagerContext::kMonoManager, manager);
    manager->PostLoadStartup();

    kavrin::AddInternalCall("ZolvaEngine.Resources::Load", &StandInLoad);
    kavrin::AddInternalCall("ZolvaEngine.Resources::UnloadAsset", &StandInUnload);
    kavrin::AddInternalCall("ZolvaEngine.TextAsset::get_text", &StandInAssetText);
    AppTestPreferences::Install();

    App::TopicEntryHooks topicHooks;
    topicHooks.setTopic = NoTopicStep;
    topicHooks.layoutSlidePanel = NoLayout;
    topicHooks.openOnboarding = NoOnboarding;
    topicHooks.toggleDownload = NoToggle;
    topicHooks.logTopicProgress = NoTopicStep;
    topicHooks.logScreen = NoScreen;
    topicHooks.startCoroutine = StartInline;
    App::TopicEntry_SetHooks(topicHooks);
    App::QuizEntryHooks quizHooks;
    quizHooks.run = RecordQuizRun;
    quizHooks.openOnboarding = NoOnboarding;
    App::QuizEntry_SetHooks(quizHooks);
    App::TopicTableHooks tableHooks;
    tableHooks.addChapterEntry = NoChapterEntry;
    tableHooks.addChapterTitle = NoChapterTitle;
    tableHooks.entryKey = EntryKeyOf;
    tableHooks.setSavedCount = NoSavedCount;
    App::TopicTable_SetHooks(tableHooks);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int selector = data[0];
    const int mode = g_ForcedMode >= 0 ? g_ForcedMode : selector % 6;
    const int variant = selector / 6;
    ResetState();
    String* text = kavrin_string_new_len(reinterpret_cast<const char*>(data + 1), size - 1);
    g_Document = text;
    switch (mode)
    {
    case 0: RunSerializer(text); break;
    case 1:
        if (variant % 2 == 0)
            RunTable(text);
        else
            RunPageWalk(text);
        break;
    case 2: RunGuide(text); break;
    case 3: RunQuiz(text, variant % 2 != 0); break;
    case 4: RunSavedView(text); break;
    default: RunTopicIndex(text); break;
    }
    g_Document = nullptr;
    // Readers hold native handles their finalizers free: collect now and then, not only at exit.
    static unsigned runs = 0;
    if (++runs % 256 == 0)
    {
        kavrin_gc_collect(0);
        kavrin_gc_run_finalizers();
    }
    return 0;
}
