// App.TopicTable: the catalogue read into lists, its queries, the placeholders of list 1, the
// titles of a new language and the two preference migrations.

#include "Scripts/App/Catalog/TopicTable.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/Base/MatchesId.h"
#include "Scripts/App/Base/ResourceUtil.h"
#include "Scripts/App/Base/ScreenScale.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/PlayerPrefs.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/Kavrin/KavrinDictionary.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <cmath>
#include <set>
#include <string>

// The list and dictionary classes that this file hands to kavrin_object_new and kavrin_array_new.
// Except for List_AppString, which is just declared here, the instance macros at the end of the
// file define them.
KAVRIN_DECLARE_CLASS(List_AppString);
KAVRIN_DECLARE_CLASS(List_AppCatalogItem);
KAVRIN_DECLARE_CLASS(List_AppTopicSection);
KAVRIN_DECLARE_CLASS(List_AppPositionVector);
KAVRIN_DECLARE_CLASS(List_AppCatalogInt);
KAVRIN_DECLARE_CLASS(Dictionary_AppString_ScoredEntry);

namespace App
{
namespace
{
using kavrin::String;
using ItemList = kavrin::List<CatalogItem*>;

// A hook that is set replaces the matching lookup by class name in the helpers below; an empty one
// leaves the lookup in place.
TopicTableHooks s_TopicTableHooks;
// The pieces already reported by TableLogMissing, so that a lookup repeated for every element of
// the catalogue gives one warning and not hundreds.
std::set<std::string> s_TopicTableMissingLogged;

std::string TableUtf8(String* text) { return ZolvaEngine::ScriptText(text); }
String* TableText(const std::string& text) { return kavrin_string_new_len(text.data(), text.size()); }
String* TableAttribute(bcl::XmlReader* xml, const std::string& name) { return bcl::XmlReader_GetAttribute(xml, TableText(name)); }
// The title attribute is named by prefix and current language, read afresh at every call. That is
// what lets ReloadTitles retitle the table by walking the same document again after a language
// change.
String* TableTitle(bcl::XmlReader* xml) { return TableAttribute(xml, kTopicTableTitlePrefix + TableUtf8(Localizer_GetCurrentLanguage())); }

void TableLogMissing(const std::string& what)
{
    // insert reports false in `second` for a text that is already in the set.
    if (!s_TopicTableMissingLogged.insert(what).second)
        return;
    ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Warning, ("Topic table: the build has no " + what + "; the step is skipped.").c_str(), nullptr);
}

// Allocates the list without running a constructor. The cast is unchecked, so `klass` has to be
// the list class of T.
template <class T>
kavrin::List<T>* TableNewList(kavrin::Class* klass)
{
    return reinterpret_cast<kavrin::List<T>*>(kavrin_object_new(klass));
}

// One of the table's lists: 0 holds section headings and topics, 1 holds chapter markers, scored
// entries and trailing placeholders. The negative test comes first because the unsigned comparison
// alone would rely on wrap-around; a bad number raises the managed index error.
ItemList* TableList(TopicTable* self, int32_t list)
{
    if (list < 0 || static_cast<uint32_t>(list) >= self->lists->length)
        kavrin_raise_index_out_of_range();
    return (*self->lists)[list];
}

int32_t TableCount(ItemList* list) { return kavrin::list_detail::GetCount(list); }

// Finds the class of a topic or scored kind by name. Null means the build lacks the kind, and the
// callers then leave the element out of the table.
kavrin::Class* TableKindClass(const char* kindName)
{
    if (s_TopicTableHooks.kindClass)
        return s_TopicTableHooks.kindClass(kindName);
    kavrin::Class* klass = kavrin_class_from_name_in_any_image("App", kindName);
    if (klass == nullptr)
        TableLogMissing(std::string("App.") + kindName);
    return klass;
}

bool TableParamIsString(kavrin::Method* method, int index)
{
    kavrin::Type* type = kavrin_method_get_param(method, index);
    return type != nullptr && kavrin_class_from_type(type) == System_String;
}

// The kind's own constructor with `count` parameters whose last one is (or is not) a string.
kavrin::Method* TableConstructor(kavrin::Class* klass, int count, int lastIsString)
{
    // The iterator keeps the place in the class's method list between calls; it has to start as
    // null.
    void* iterator = nullptr;
    while (kavrin::Method* method = kavrin_class_get_methods(klass, &iterator))
    {
        if (std::string(kavrin_method_get_name(method)) != ".ctor" || kavrin_method_get_param_count(method) != count)
            continue;
        // `lastIsString` has three settings: negative accepts any last parameter, 0 wants one that
        // is not a string, 1 wants a string. The figure kind asks with -1 and adapts its argument
        // afterwards; the other callers ask with 1.
        if (lastIsString < 0 || TableParamIsString(method, count - 1) == (lastIsString != 0))
            return method;
    }
    return nullptr;
}

// Whether a topic of list 0 already has the id.
bool TableTopicIdTaken(ItemList* topics, String* id)
{
    // A topic without an id attribute clashes with nothing, so several of them can stand in the
    // table.
    if (id == nullptr)
        return false;
    const int32_t count = TableCount(topics);
    for (int32_t i = 0; i < count; ++i)
    {
        // List 0 mixes headings with topics, so the type test has to come before the id is read
        // through the cast. The scan covers the whole list for each topic added, which makes the
        // build quadratic in the number of topics.
        auto* item = reinterpret_cast<kavrin::Object*>(kavrin::list_detail::GetItem(topics, i));
        if (kavrin_object_isinst(item, App_ContentEntry) != nullptr && kavrin_string_equal(ContentEntry_get_Id(reinterpret_cast<ContentEntry*>(item)), id))
            return true;
    }
    return false;
}

// Makes a topic of the class that stands for `kind`, trying the constructors from the most special
// to the most general: seven parameters for the figure kind, then six ending in a string, then the
// shared TopicEntry constructor called directly. Returns null when the build has no such class.
TopicEntry* TableNewTopic(int kind, bcl::XmlReader* xml, String* id, String* title, String* sectionId, int32_t number)
{
    kavrin::Class* klass = TableKindClass(kTopicTableTopicKinds[kind]);
    if (klass == nullptr)
        return nullptr;
    // The object exists before a constructor is chosen, so the kind's class must derive from
    // TopicEntry for the direct constructor call at the end to fit it.
    auto* topic = reinterpret_cast<TopicEntry*>(kavrin_object_new(klass));
    String* file = TableAttribute(xml, kTopicTableFileAttribute);
    if (kind == kTopicTableFigureKind)
    {
        // The figure kind takes its figure count last, as text or as a number.
        String* figures = TableAttribute(xml, kTopicTableFigureAttribute);
        if (kavrin::Method* ctor = TableConstructor(klass, 7, -1))
        {
            // A missing figure attribute counts as 0.
            int32_t count = figures ? bcl::Int32_Parse(figures) : 0;
            // Reference arguments go in as the pointer itself and value arguments as the address
            // of the value, hence &number and &count. The last slot follows the type the found
            // constructor declares: the raw text for a string, the parsed count otherwise.
            void* args[] = {id, title, sectionId, &number, id, file, TableParamIsString(ctor, 6) ? static_cast<void*>(figures) : &count};
            kavrin_runtime_invoke(ctor, topic, args, nullptr);
            return topic;
        }
    }
    // A figure kind without a seven-parameter constructor also arrives here, and is then made
    // without its figure count.
    if (kavrin::Method* ctor = TableConstructor(klass, 6, 1))
    {
        void* args[] = {id, title, sectionId, &number, id, file};
        kavrin_runtime_invoke(ctor, topic, args, nullptr);
    }
    else
        TopicEntry_ctor(topic, id, title, sectionId, number, id, file);
    return topic;
}

// The scored counterpart of TableNewTopic. The order of arguments differs: the title comes first,
// there is a letter in place of the running number, and the id fills both the fourth and the sixth
// place.
ScoredEntry* TableNewScored(int kind, bcl::XmlReader* xml, String* id, String* title, String* sectionId, String* letter)
{
    kavrin::Class* klass = TableKindClass(kTopicTableScoredKinds[kind]);
    if (klass == nullptr)
        return nullptr;
    auto* entry = reinterpret_cast<ScoredEntry*>(kavrin_object_new(klass));
    String* file = TableAttribute(xml, kTopicTableFileAttribute);
    String* score = TableAttribute(xml, kTopicTableScoreAttribute);
    // The score is handed over as the attribute's text, so the constructor looked for must end in
    // a string; otherwise ScoredEntry's own text constructor does the work.
    if (kavrin::Method* ctor = TableConstructor(klass, 7, 1))
    {
        void* args[] = {title, sectionId, letter, id, file, id, score};
        kavrin_runtime_invoke(ctor, entry, args, nullptr);
    }
    else
        ScoredEntry_ctorFromText(entry, title, sectionId, letter, id, file, id, score);
    return entry;
}

// The position found is later used as the index into the table of class names, so the type list
// and the kind list must keep the same order and length. A missing or unknown type gives -1.
int TableTypeIndex(String* type, const char* const* types, int count)
{
    const std::string text = TableUtf8(type);
    for (int i = 0; i < count; ++i)
        if (type != nullptr && text == types[i])
            return i;
    return -1;
}

// Hands a chapter's marker to the shared download list, which is reached by name because it
// belongs to another class of the app.
void TableAddChapterEntry(ChapterMarker* marker)
{
    if (s_TopicTableHooks.addChapterEntry)
    {
        s_TopicTableHooks.addChapterEntry(marker);
        return;
    }
    kavrin::Class* klass = kavrin_class_from_name_in_any_image("App", "DownloadList");
    kavrin::Method* instance = klass ? kavrin_class_get_method_from_name(klass, "get_Instance", 0) : nullptr;
    kavrin::Method* add = klass ? kavrin_class_get_method_from_name(klass, "AddChapterEntry", 1) : nullptr;
    // Both methods are checked before either is called, so the download list is not created when
    // it could not take the marker anyway.
    if (instance == nullptr || add == nullptr)
    {
        TableLogMissing("App.DownloadList.AddChapterEntry");
        return;
    }
    if (kavrin::Object* list = kavrin_runtime_invoke(instance, nullptr, nullptr, nullptr))
    {
        void* args[] = {marker};
        kavrin_runtime_invoke(add, list, args, nullptr);
    }
}

// The shared list of chapter titles: the panel toggle's, or the topic index list's under its own
// name; null (logged once) when the build has neither.
kavrin::List<String*>* TableSharedChapterTitles()
{
    kavrin::Class* klass = kavrin_class_from_name_in_any_image("App", "PanelToggle");
    kavrin::Field* field = klass ? kavrin_class_get_field_from_name(klass, "chapterTitles") : nullptr;
    if (field == nullptr)
    {
        klass = kavrin_class_from_name_in_any_image("App", "TopicIndexList");
        field = klass ? kavrin_class_get_field_from_name(klass, "localizedTitles") : nullptr;
    }
    if (field == nullptr)
    {
        TableLogMissing("App.PanelToggle.chapterTitles");
        return nullptr;
    }
    kavrin_class_get_static_data(klass);    // runs the static constructor that makes the list
    kavrin::List<String*>* titles = nullptr;
    kavrin_field_static_get_value(field, &titles);
    return titles;
}

// Without a hook and without a shared list the title is dropped, and the build goes on.
void TableAddChapterTitle(String* title)
{
    if (s_TopicTableHooks.addChapterTitle)
    {
        s_TopicTableHooks.addChapterTitle(title);
        return;
    }
    if (kavrin::List<String*>* titles = TableSharedChapterTitles())
        kavrin::list_detail::Add(titles, title);
}

// The shared download list's set of chapter entries, as TableAddChapterEntry reaches it; null
// when the build has no download list.
kavrin::Object* TableChapterEntrySet()
{
    // A missing piece is not logged here: the one caller is undoing a failed build, and null
    // simply tells it that there is nothing to take back.
    kavrin::Class* klass = kavrin_class_from_name_in_any_image("App", "DownloadList");
    kavrin::Method* instance = klass ? kavrin_class_get_method_from_name(klass, "get_Instance", 0) : nullptr;
    kavrin::Method* headers = klass ? kavrin_class_get_method_from_name(klass, "get_HiddenHeaders", 0) : nullptr;
    kavrin::Object* list = instance ? kavrin_runtime_invoke(instance, nullptr, nullptr, nullptr) : nullptr;
    return list != nullptr && headers != nullptr ? kavrin_runtime_invoke(headers, list, nullptr, nullptr) : nullptr;
}

// The preference key the topic list view uses for an entry id. GetEntryKey is invoked without an
// object, so it has to be static; null means that the build does not have it.
String* TableEntryKey(String* id)
{
    if (s_TopicTableHooks.entryKey)
        return s_TopicTableHooks.entryKey(id);
    kavrin::Class* klass = kavrin_class_from_name_in_any_image("App", "TopicListView");
    kavrin::Method* key = klass ? kavrin_class_get_method_from_name(klass, "GetEntryKey", 1) : nullptr;
    if (key == nullptr)
    {
        TableLogMissing("App.TopicListView.GetEntryKey");
        return nullptr;
    }
    void* args[] = {id};
    return reinterpret_cast<String*>(kavrin_runtime_invoke(key, nullptr, args, nullptr));
}

// The count is a value argument, so its address is passed. Like GetEntryKey, the method is static.
void TableSetSavedCount(int32_t count)
{
    if (s_TopicTableHooks.setSavedCount)
    {
        s_TopicTableHooks.setSavedCount(count);
        return;
    }
    kavrin::Class* klass = kavrin_class_from_name_in_any_image("App", "TopicListView");
    kavrin::Method* set = klass ? kavrin_class_get_method_from_name(klass, "SetSavedCount", 1) : nullptr;
    if (set == nullptr)
    {
        TableLogMissing("App.TopicListView.SetSavedCount");
        return;
    }
    void* args[] = {&count};
    kavrin_runtime_invoke(set, nullptr, args, nullptr);
}

// On null PadScoredList returns before it touches the list.
kavrin::Class* TablePlaceholderClass()
{
    if (s_TopicTableHooks.placeholderClass)
        return s_TopicTableHooks.placeholderClass();
    kavrin::Class* klass = kavrin_class_from_name_in_any_image("App", "PlaceholderEntry");
    if (klass == nullptr)
        TableLogMissing("App.PlaceholderEntry");
    return klass;
}

// Clears what belongs to the current chapter and section. The section id, the two running numbers
// and the letters are not touched here; TableBuild sets them itself before it calls this.
void TableResetReader(TopicTableCatalogReader* reader)
{
    reader->chapter = nullptr;
    reader->section = nullptr;
    reader->topic = nullptr;
    reader->scored = nullptr;
    reader->firstScoredIndex = -1;
    reader->chapterHasScored = false;
    reader->firstTopicMarked = false;
    reader->chapterTopicCount = 0;
}

// Walks a document of the content; a malformed one ends its walk with an error line naming the
// fault and false, and what was read before the fault stays (content packages come from outside,
// and a broken one must not cost the app its catalogue). Other errors go on to the caller.
bool TableWalkDocument(const char* path, const XmlHandlerFn& onElement, const XmlHandlerFn& onEndElement)
{
    try
    {
        // The handlers run inside this try while the document is being read, so a managed
        // exception raised by a handler arrives in the catch below just as one from the reader
        // does.
        ResourceUtil_ReadXmlResourceElements(TableText(path), onElement, onEndElement);
        return true;
    }
    catch (const kavrin::ManagedException& raised)
    {
        const std::string fault = ResourceUtil_XmlFaultMessage(raised);
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error,
                                   (std::string("Topic table: the document \"") + path + "\" is malformed (" + fault +
                                    "); what was read before the fault is kept.")
                                       .c_str(),
                                   nullptr);
        return false;
    }
}

// The result of the walk is dropped on purpose of the rule above: a catalogue cut short by a fault
// still gives a table, made of the elements before it.
void TableWalk(TopicTableCatalogReader* reader)
{
    TableWalkDocument(
        kTopicTableResource, [reader](bcl::XmlReader* xml) { TopicTableCatalogReader_OnElementStart(reader, xml); },
        [reader](bcl::XmlReader* xml) { TopicTableCatalogReader_OnElementEnd(reader, xml); });
}

// Walks a migration map: `apply` (old key, v) for every element `element` whose k names a stored
// preference, which is then deleted. False for a malformed map (logged): the entries before the
// fault have moved, the others wait for a readable map.
template <class F>
bool TableWalkMap(const char* map, const char* element, F apply)
{
    return TableWalkDocument(
        map,
        [&](bcl::XmlReader* xml) {
            if (TableUtf8(bcl::XmlReader_get_Name(xml)) != element)
                return;
            // An entry whose old key is gone is passed over. This makes a second walk over the
            // same map harmless, since entries moved by the first one no longer have their key.
            String* oldKey = TableAttribute(xml, "k");
            if (oldKey == nullptr || !ZolvaEngine::PlayerPrefs_HasKey(oldKey))
                return;
            // The target can be null when the element has no v, so `apply` has to cope with that.
            apply(oldKey, TableAttribute(xml, "v"));
            // The deletion must come after `apply`, which reads the old value through this key.
            ZolvaEngine::PlayerPrefs_DeleteKey(oldKey);
        },
        nullptr);
}
}

// ---- construction ----

namespace
{
// Makes a new delegate at every call. Removing a listener with it still works because managed
// delegates are equal when target and method are, so nobody has to keep the one that was added.
// ReloadTitles is found by name and must stay registered in the class table below.
LanguageChangedHandler* TableReloadHandler(TopicTable* table)
{
    kavrin::Method* reload = kavrin_class_get_method_from_name(App_TopicTable, "ReloadTitles", 0);
    return reinterpret_cast<LanguageChangedHandler*>(kavrin_delegate_new(App_LanguageChangedHandler, &table->base.header, reload));
}

// Takes back what a build that raised handed out beyond the table: its language listener, its
// chapter titles in the shared list (those past `titlesBefore`) and its chapter markers in the
// download list's set. The singleton base drops the table itself, so a later build starts from
// nothing of a failed one.
void TableTakeBack(TopicTable* self, int32_t titlesBefore)
{
    Localizer_remove_LanguageChanged(TableReloadHandler(self));
    // With a title hook nothing went into the shared list, and a negative `titlesBefore` says that
    // the list was not found. Otherwise the list is cut from its end: with 5 titles before and 8
    // now, rows 7, 6 and 5 go. This relies on titles being appended.
    if (!s_TopicTableHooks.addChapterTitle && titlesBefore >= 0)
        if (kavrin::List<String*>* titles = TableSharedChapterTitles())
            while (kavrin::list_detail::GetCount(titles) > titlesBefore)
                kavrin::list_detail::RemoveAt(titles, kavrin::list_detail::GetCount(titles) - 1);
    // A hook took the markers itself, and without the array of lists the build failed before it
    // could make a marker.
    if (s_TopicTableHooks.addChapterEntry || self->lists == nullptr)
        return;
    kavrin::Object* set = TableChapterEntrySet();
    // The set is known just as an object, so Remove is looked up on the class it has at run time.
    kavrin::Method* remove = set ? kavrin_class_get_method_from_name(kavrin_object_get_class(set), "Remove", 1) : nullptr;
    if (remove == nullptr)
        return;
    // AddEntry puts a marker into list 1 before it hands it to the download list, so this walk
    // reaches the markers handed out. Scored entries share the list, hence the type test.
    ItemList* markers = TableList(self, 1);
    for (int32_t i = 0; i < TableCount(markers); ++i)
        if (CatalogItem* item = kavrin::list_detail::GetItem(markers, i); item != nullptr && kavrin_object_isinst(&item->header, App_ChapterMarker))
        {
            void* args[] = {item};
            kavrin_runtime_invoke(remove, set, args, nullptr);
        }
}

// Fills the table in a fixed order: empty lists, the counter migration, the walk of the catalogue,
// the correction of section rows, the score migration. The first must precede the walk, which
// appends to these lists; the last two need the finished rows and scored entries.
void TableBuild(TopicTable* self)
{
    TopicTableCatalogReader* reader = self->reader;
    self->lists = reinterpret_cast<kavrin::ArrayOf<ItemList*>*>(kavrin_array_new(List_AppCatalogItem, kCatalogListCount));
    for (int32_t i = 0; i < kCatalogListCount; ++i)
        (*self->lists)[i] = TableNewList<CatalogItem*>(List_AppCatalogItem);
    // Four lists that grow in step with the walk: positions, first section and id share the
    // chapter number as index, while sectionPositions is indexed by the section's number across
    // the whole catalogue.
    self->chapterPositions = TableNewList<PositionVector*>(List_AppPositionVector);
    self->sectionPositions = TableNewList<PositionVector*>(List_AppPositionVector);
    self->chapterFirstSection = TableNewList<int32_t>(List_AppCatalogInt);
    self->chapterIds = TableNewList<String*>(List_AppString);
    reader->letters = reinterpret_cast<kavrin::ArrayOf<char16_t>*>(kavrin_array_new(System_Char, kTopicTableLetterCount));
    // Number to letter: 0 gives a, 2 gives c.
    for (int32_t i = 0; i < kTopicTableLetterCount; ++i)
        (*reader->letters)[i] = static_cast<char16_t>(u'a' + i);
    // The state before any section has begun. A scored entry met now finds the number -1 and
    // raises the index error; the first section element sets usable numbers.
    reader->sectionId = nullptr;
    reader->scoredNumber = -1;
    reader->topicNumber = -1;
    // The counters are moved from preference to preference and need no table, so this can run
    // before the walk. The marker preference keeps it from running again once a whole map has been
    // read.
    if (!ZolvaEngine::PlayerPrefs_HasKey(TableText(kTopicTableCounterMarker)))
        TopicTable_MigrateCounters();
    TableResetReader(reader);
    TableWalk(reader);
    // Sections that begin their chapter before any of its scored entries point at its marker.
    const int32_t chapters = TopicTable_get_ChapterCount(self), sections = TopicTable_get_SectionCount(self);
    for (int32_t c = 0; c < chapters; ++c)
    {
        const int32_t first = TopicTable_GetFirstSection(self, c);
        // A last chapter without sections has a first section number equal to the section count,
        // which is no valid index.
        if (first >= sections)
            continue;
        // A section's row in list 1 is the length of that list when the section began. With the
        // chapter's marker at row 10 the first section records 11, and so does the next one if no
        // scored entry came between; both are set to 10. A section that begins after a scored
        // entry records 12 or more and ends the loop.
        const int32_t row = TopicTable_GetSectionRow(self, 1, first);
        for (int32_t s = first; s < sections && TopicTable_GetSectionRow(self, 1, s) == row; ++s)
            PositionVector_set_Item(kavrin::list_detail::GetItem(self->sectionPositions, s), 1, row - 1);
    }
    // Old scores are matched by the names of the scored entries, so they can be moved only after
    // the walk.
    if (!ZolvaEngine::PlayerPrefs_HasKey(TableText(kTopicTableScoreMarker)))
        TopicTable_MigrateScores(self);
}
}

// Registers for language changes, notes the length of the shared title list and builds. If
// anything raises, the traces left in shared objects are removed and the same exception goes on to
// the caller.
void TopicTable_ctor(TopicTable* self)
{
    GenericObject_ctor(&self->base);
    auto* reader = reinterpret_cast<TopicTableCatalogReader*>(kavrin_object_new(App_TopicTable_CatalogReader));
    // The reader's callbacks receive just the reader, so it needs the way back to its table.
    reader->table = self;
    self->reader = reader;
    Localizer_add_LanguageChanged(TableReloadHandler(self), false);
    kavrin::List<String*>* titles = s_TopicTableHooks.addChapterTitle ? nullptr : TableSharedChapterTitles();
    // Counted before the first title is added; -1 stands for no shared list to cut back.
    const int32_t titlesBefore = titles ? kavrin::list_detail::GetCount(titles) : -1;
    try
    {
        TableBuild(self);
    }
    catch (...)
    {
        TableTakeBack(self, titlesBefore);
        throw;
    }
}

// Builds a table beside the shared one. The constructor does its full work again, so this table
// also listens for language changes and adds its titles and markers to the shared lists.
TopicTable* TopicTable_New()
{
    auto* table = reinterpret_cast<TopicTable*>(kavrin_object_new(App_TopicTable));
    TopicTable_ctor(table);
    return table;
}

// The constructor is passed as a callback, so the catalogue is read when the instance is first
// made and not on later calls.
TopicTable* TopicTable_get_Instance()
{
    return reinterpret_cast<TopicTable*>(
        GenericObject_GetInstance(App_TopicTable, [](GenericObject* made) { TopicTable_ctor(reinterpret_cast<TopicTable*>(made)); }));
}

// Stores the present length of the list, which is the row the next item added will take. It must
// therefore be called before that item is added.
void TopicTable_RecordPosition(TopicTable* self, PositionVector* vector, int32_t list)
{
    PositionVector_set_Item(vector, list, TableCount(TableList(self, list)));
}

// Records where a chapter or section begins in lists 0 and 1, then adds it to the one list that
// shows it: a chapter to list 1 as a marker, a section to list 0 as a heading. With 12 rows in
// list 0 and 5 in list 1, a chapter records (12, 5), its marker takes row 5 of list 1, and its
// first section heading will take row 12 of list 0.
void TopicTable_AddEntry(TopicTable* self, TopicSection* entry, bool isChapter)
{
    PositionVector* vector = PositionVector_New();
    TopicTable_RecordPosition(self, vector, 0);
    TopicTable_RecordPosition(self, vector, 1);
    if (isChapter)
    {
        kavrin::list_detail::Add(self->chapterPositions, vector);
        // The number of sections so far is the number the next section will get, so this is the
        // chapter's first section even though that section has not been read yet.
        kavrin::list_detail::Add(self->chapterFirstSection, kavrin::list_detail::GetCount(self->sectionPositions));
        // The marker also keeps the list 0 row at which the chapter starts.
        ChapterMarker* marker = ChapterMarker_NewFrom(TableCount(TableList(self, 0)), entry);
        kavrin::list_detail::Add(TableList(self, 1), &marker->base.base);
        TableAddChapterEntry(marker);
        return;
    }
    kavrin::list_detail::Add(self->sectionPositions, vector);
    kavrin::list_detail::Add(TableList(self, 0), &entry->base);
}

// Used by the build and by ReloadTitles, so a heading keeps its form of id, separator and title
// when the language changes.
String* TopicTable_SectionTitle(TopicTableCatalogReader*, bcl::XmlReader* xml)
{
    return TableText(TableUtf8(TableAttribute(xml, kTopicTableIdAttribute)) + kTopicTableSectionSeparator + TableUtf8(TableTitle(xml)));
}

// Called for each opening element in document order. A chapter or section resets the running state
// that the topics and scored entries after it use, so those must be nested in their section for
// numbers, letters and section id to be right.
void TopicTableCatalogReader_OnElementStart(TopicTableCatalogReader* self, bcl::XmlReader* xml)
{
    TopicTable* table = self->table;
    const std::string name = TableUtf8(bcl::XmlReader_get_Name(xml));
    if (name == kTopicTableChapterElement)
    {
        String* title = TableTitle(xml);
        TopicSection* chapter = TopicSection_New(title, false);
        self->chapter = chapter;
        TopicTable_AddEntry(table, chapter, true);
        // Added once per chapter, as AddEntry does with the chapter's positions, so that one
        // chapter number serves both lists.
        kavrin::list_detail::Add(table->chapterIds, TableAttribute(xml, kTopicTableIdAttribute));
        TableAddChapterTitle(title);
        // Both values are gathered over all sections of the chapter and used when its closing
        // element comes.
        self->chapterTopicCount = 0;
        self->chapterHasScored = false;
    }
    else if (name == kTopicTableSectionElement)
    {
        TopicSection* section = TopicSection_New(TopicTable_SectionTitle(self, xml), true);
        self->section = section;
        TopicTable_AddEntry(table, section, false);
        // Topics are numbered from 1 within the section. The scored number starts at 0 because it
        // is an index into the letters. -1 means that the section has no scored entry so far.
        self->sectionId = TableAttribute(xml, kTopicTableIdAttribute);
        self->scoredNumber = 0;
        self->topicNumber = 1;
        self->firstScoredIndex = -1;
        self->firstTopicMarked = false;
    }
    else if (name == kTopicTableTopicElement)
    {
        // An unknown type is left out without a message and takes no number. ReloadTitles applies
        // the same test, so both walks skip the same types.
        const int kind = TableTypeIndex(TableAttribute(xml, kTopicTableTypeAttribute), kTopicTableTopicTypes, 6);
        if (kind < 0)
            return;
        String* id = TableAttribute(xml, kTopicTableIdAttribute);
        // Ids name a topic's pages, its searches and its progress: a second topic of the same id
        // would open the first one's; it is left out (and takes no running number), the rest stays.
        if (TableTopicIdTaken(TableList(table, 0), id))
        {
            ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Warning,
                                       ("Topic table: the topic id \"" + TableUtf8(id) + "\" is given twice; the second topic is left out.").c_str(), nullptr);
            return;
        }
        TopicEntry* topic = TableNewTopic(kind, xml, id, TableTitle(xml), self->sectionId, self->topicNumber);
        if (topic == nullptr)
            return;
        self->topic = topic;
        ItemList* topics = TableList(table, 0);
        // The index is the row the topic is about to take, so it has to be set before the topic is
        // added. GetChapterOfItem and GetTopicPosition depend on it.
        CatalogItem_CallSetIndex(&topic->base.base.base, TableCount(topics));
        // The flag is raised by the first topic that is really added, so a leading element that
        // was left out does not take the mark with it.
        if (!self->firstTopicMarked)
        {
            TopicEntry_set_IsFirstOfSection(topic, true);
            self->firstTopicMarked = true;
        }
        kavrin::list_detail::Add(topics, &topic->base.base.base);
        // Counted after the topic is in the list, so elements that were left out cause no gap in
        // the numbers.
        ++self->topicNumber;
        ++self->chapterTopicCount;
    }
    else if (name == kTopicTableScoredElement)
    {
        const int kind = TableTypeIndex(TableAttribute(xml, kTopicTableTypeAttribute), kTopicTableScoredTypes, 2);
        if (kind < 0)
            return;
        // The twenty-seventh scored entry of a section runs past the letters.
        if (self->scoredNumber < 0 || static_cast<uint32_t>(self->scoredNumber) >= self->letters->length)
            kavrin_raise_index_out_of_range();
        const char16_t letterChar = (*self->letters)[self->scoredNumber];
        // A single UTF-16 unit is enough for a letter from a to z.
        String* letter = kavrin_string_new_utf16(&letterChar, 1);
        String* id = TableAttribute(xml, kTopicTableIdAttribute);
        ScoredEntry* entry = TableNewScored(kind, xml, id, TableTitle(xml), self->sectionId, letter);
        if (entry == nullptr)
            return;
        // Raised after the entry exists, so a kind the build lacks does not use up a letter.
        ++self->scoredNumber;
        self->scored = entry;
        ItemList* scored = TableList(table, 1);
        // Remembers the row in list 1 of the section's first scored entry. The closing section
        // element passes it to the section's last topic.
        if (self->firstScoredIndex < 0)
        {
            self->firstScoredIndex = TableCount(scored);
            self->chapterHasScored = true;
        }
        CatalogItem_CallSetIndex(&entry->base.base.base, TableCount(scored));
        kavrin::list_detail::Add(scored, &entry->base.base.base);
    }
}

// Completes what can be known only at the end: the chapter's progress string and last scored
// entry, and the link from a section's last topic to its scored entries.
void TopicTableCatalogReader_OnElementEnd(TopicTableCatalogReader* self, bcl::XmlReader* xml)
{
    TopicTable* table = self->table;
    const std::string name = TableUtf8(bcl::XmlReader_get_Name(xml));
    if (name == kTopicTableChapterElement)
    {
        const int32_t chapters = kavrin::list_detail::GetCount(table->chapterIds);
        if (chapters == 0)
            return;
        // The chapter that is closing is the last one whose id was added. GetChapterKey builds the
        // same key and must be changed together with this.
        String* key = TableText(kTopicTableChapterKeyPrefix + TableUtf8(kavrin::list_detail::GetItem(table->chapterIds, chapters - 1)));
        // The stored string has one character per topic of the chapter. It is kept if the length
        // still fits; with 12 stored characters and 13 topics now, it is replaced by 13 zeros.
        const bool kept = ZolvaEngine::PlayerPrefs_HasKey(key) &&
                          kavrin_string_length(ZolvaEngine::PlayerPrefs_GetString(key)) == self->chapterTopicCount;
        if (!kept)
            ZolvaEngine::PlayerPrefs_SetString(key, TableText(std::string(static_cast<size_t>(self->chapterTopicCount), '0')));
        if (self->chapterHasScored)
        {
            // The flag guarantees that a scored entry followed the chapter's marker, so the list
            // is not empty and its last item belongs to this chapter.
            ItemList* scored = TableList(table, 1);
            if (ScoredEntry* last = TopicTable_AsScored(kavrin::list_detail::GetItem(scored, TableCount(scored) - 1)))
                ScoredEntry_set_EndsChapter(last, true);
        }
    }
    else if (name == kTopicTableSectionElement)
    {
        // When the section closes, its last topic is the last item of list 0. If it has no topics
        // the last item is its own heading, and the type test gives null.
        ItemList* topics = TableList(table, 0);
        CatalogItem* last = TableCount(topics) > 0 ? kavrin::list_detail::GetItem(topics, TableCount(topics) - 1) : nullptr;
        auto* topic = last ? reinterpret_cast<TopicEntry*>(kavrin_object_isinst(&last->header, App_TopicEntry)) : nullptr;
        // A section without topics has no topic to take the index: bad content, logged.
        if (topic == nullptr)
        {
            ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error,
                                       ("Topic table: the section \"" + TableUtf8(self->sectionId) + "\" has no topics.").c_str(), nullptr);
            return;
        }
        // Stays -1 when the section has no scored entries.
        TopicEntry_set_FirstScoredIndex(topic, self->firstScoredIndex);
    }
}

// ---- queries ----

int32_t TopicTable_get_ChapterCount(TopicTable* self) { return kavrin::list_detail::GetCount(self->chapterPositions); }
int32_t TopicTable_get_SectionCount(TopicTable* self) { return kavrin::list_detail::GetCount(self->sectionPositions); }
// In list 1 this is the row of the chapter's marker. List 0 has no row for a chapter, so there it
// is the row of the chapter's first section heading.
int32_t TopicTable_GetChapterStart(TopicTable* self, int32_t list, int32_t chapter)
{
    return PositionVector_get_Item(kavrin::list_detail::GetItem(self->chapterPositions, chapter), list);
}
// In list 0 the row of the section's heading. In list 1 the row at which its scored entries begin,
// or the chapter marker's row for the sections corrected at the end of TableBuild.
int32_t TopicTable_GetSectionRow(TopicTable* self, int32_t list, int32_t section)
{
    return PositionVector_get_Item(kavrin::list_detail::GetItem(self->sectionPositions, section), list);
}
// Equals the section count for a last chapter without sections, so check it before using it as an
// index.
int32_t TopicTable_GetFirstSection(TopicTable* self, int32_t chapter) { return kavrin::list_detail::GetItem(self->chapterFirstSection, chapter); }
kavrin::List<CatalogItem*>* TopicTable_GetList(TopicTable* self, int32_t list) { return TableList(self, list); }

// Null when the row holds something other than a heading.
TopicSection* TopicTable_GetSection(TopicTable* self, int32_t section)
{
    CatalogItem* item = kavrin::list_detail::GetItem(TableList(self, 0), TopicTable_GetSectionRow(self, 0, section));
    return item ? reinterpret_cast<TopicSection*>(kavrin_object_isinst(&item->header, App_TopicSection)) : nullptr;
}
// The chapter is looked up in list 1, because its marker is what stands for it; list 0 has no item
// for it.
TopicSection* TopicTable_GetChapter(TopicTable* self, int32_t chapter)
{
    CatalogItem* item = kavrin::list_detail::GetItem(TableList(self, 1), TopicTable_GetChapterStart(self, 1, chapter));
    return item ? reinterpret_cast<TopicSection*>(kavrin_object_isinst(&item->header, App_TopicSection)) : nullptr;
}

namespace
{
// The end is exclusive: the next chapter's first section, or the section count for the last
// chapter. With chapters beginning at sections 0 and 4 of 9, the ends are 4 and 9.
int32_t TableChapterEndSection(TopicTable* self, int32_t chapter)
{
    return chapter + 1 < TopicTable_get_ChapterCount(self) ? TopicTable_GetFirstSection(self, chapter + 1) : TopicTable_get_SectionCount(self);
}
}

// The list is made anew at each call, so a caller can change it without touching the table.
kavrin::List<TopicSection*>* TopicTable_GetChapterSections(TopicTable* self, int32_t chapter)
{
    auto* sections = TableNewList<TopicSection*>(List_AppTopicSection);
    const int32_t end = TableChapterEndSection(self, chapter);
    for (int32_t s = TopicTable_GetFirstSection(self, chapter); s < end; ++s)
        kavrin::list_detail::Add(sections, TopicTable_GetSection(self, s));
    return sections;
}

// Works on rows of list 0, so the entry must be a topic; a scored entry's index counts rows of
// list 1. The last chapter is not tested but is what remains: with starts 0, 20 and 45, index 21
// gives chapter 1 and index 50 gives chapter 2. Without chapters the result is -1.
int32_t TopicTable_GetChapterOfItem(TopicTable* self, CatalogEntry* entry)
{
    const int32_t chapters = TopicTable_get_ChapterCount(self);
    const int32_t index = CatalogItem_CallGetIndex(&entry->base);
    for (int32_t i = 0; i + 1 < chapters; ++i)
        if (TopicTable_GetChapterStart(self, 0, i) < index && index < TopicTable_GetChapterStart(self, 0, i + 1))
            return i;
    return chapters - 1;
}

// The topic's number within its chapter, counted from 0 across the chapter's sections and without
// their headings.
int32_t TopicTable_GetTopicPosition(TopicTable* self, CatalogEntry* entry)
{
    const int32_t chapter = TopicTable_GetChapterOfItem(self, entry);
    if (chapter < 0)
        return -1;
    const int32_t first = TopicTable_GetFirstSection(self, chapter), sections = TopicTable_get_SectionCount(self);
    const int32_t index = CatalogItem_CallGetIndex(&entry->base);
    // k counts the chapter's section headings above the entry.
    int32_t k = 1;
    // The first heading is counted from the outset. The loop may look at the next chapter's
    // sections, but their rows lie below the entry and stop it.
    while (first + k < sections && TopicTable_GetSectionRow(self, 0, first + k) < index)
        ++k;
    // For a chapter starting at row 20 with headings at 20 and 26, the topic at row 28 has two
    // headings above it: 28 - 20 - 2 = 6. Rows 21 to 25 are 0 to 4, and row 27 is 5.
    return index - TopicTable_GetChapterStart(self, 0, chapter) - k;
}

String* TopicTable_GetSectionRangeLabel(TopicTable* self, int32_t chapter)
{
    // The label counts sections from 1 and includes both ends. For sections 4 to 8 the first
    // number is 4 + 1 = 5; the exclusive end 9 is already the last section's number counted from
    // 1.
    return TableText(std::to_string(TopicTable_GetFirstSection(self, chapter) + 1) + kTopicTableRangeSeparator +
                     std::to_string(TableChapterEndSection(self, chapter)) + kTopicTableRangeSuffix);
}

String* TopicTable_GetChapterId(TopicTable* self, int32_t chapter) { return kavrin::list_detail::GetItem(self->chapterIds, chapter); }

// The first chapter with the id wins; -1 if there is none.
int32_t TopicTable_IndexOfChapter(TopicTable* self, String* id)
{
    const int32_t count = kavrin::list_detail::GetCount(self->chapterIds);
    for (int32_t i = 0; i < count; ++i)
        if (kavrin_string_equal(kavrin::list_detail::GetItem(self->chapterIds, i), id))
            return i;
    return -1;
}

// The preference key under which the closing chapter element stores the progress string.
String* TopicTable_GetChapterKey(TopicTable* self, int32_t chapter)
{
    return TableText(kTopicTableChapterKeyPrefix + TableUtf8(TopicTable_GetChapterId(self, chapter)));
}

// Returns the first entry in row order whose id and type satisfy the predicate, or null. The type
// is checked there against `klass`, so the caller can narrow a search to one kind of entry.
ContentEntry* TopicTable_FindInList(TopicTable* self, int32_t list, String* id, kavrin::Class* klass)
{
    ItemList* items = TableList(self, list);
    const int32_t count = TableCount(items);
    MatchesId* matches = MatchesId_New(id);
    for (int32_t i = 0; i < count; ++i)
    {
        CatalogItem* item = kavrin::list_detail::GetItem(items, i);
        // Only content entries have an identifier; the predicate asks the wanted type.
        if (item == nullptr || kavrin_object_isinst(&item->header, App_ContentEntry) == nullptr)
            continue;
        if (MatchesId_Invoke(matches, &item->header, klass, [](kavrin::Object* o) { return ContentEntry_get_Id(reinterpret_cast<ContentEntry*>(o)); }))
            return reinterpret_cast<ContentEntry*>(item);
    }
    return nullptr;
}

// Lengthens list 1 with placeholders so that enough rows follow the start of the last chapter to
// fill the canvas. It can be called again, for instance with another row height, because earlier
// placeholders are removed first.
void TopicTable_PadScoredList(TopicTable* self, float rowHeight)
{
    ItemList* scored = TableList(self, 1);
    kavrin::Class* placeholder = TablePlaceholderClass();
    if (placeholder == nullptr)
        return;
    while (TableCount(scored) > 0)
    {
        CatalogItem* last = kavrin::list_detail::GetItem(scored, TableCount(scored) - 1);
        // Placeholders stand at the end of the list, so the first item of another class ends the
        // removal.
        if (last == nullptr || kavrin_object_isinst(&last->header, placeholder) == nullptr)
            break;
        kavrin::list_detail::RemoveAt(scored, TableCount(scored) - 1);
    }
    const ZolvaEngine::Vector2 canvas = s_TopicTableHooks.canvasSize ? s_TopicTableHooks.canvasSize() : ScreenScale_GetCanvasSize();
    // A partly visible row counts as a full one: a canvas of 1000 with rows of 150 gives 7. The
    // row height must be greater than zero.
    const int32_t rows = static_cast<int32_t>(std::ceil(canvas.y / rowHeight));
    const int32_t chapters = TopicTable_get_ChapterCount(self);
    if (chapters == 0)
        return;
    // Where the last chapter's first section begins in list 1. This needs that chapter to have at
    // least one section.
    const int32_t lastFirst = TopicTable_GetSectionRow(self, 1, TopicTable_GetFirstSection(self, chapters - 1));
    // With 10 rows to fill, 50 in the list and the last chapter starting at row 46, n is 10 - 50 +
    // 46 + 1 = 7. The list then has 57 rows, 11 of them from row 46 on: the canvas and one to
    // spare. A last chapter that is long enough gives zero or less, and nothing is added.
    const int32_t n = rows - TableCount(scored) + lastFirst + 1;
    kavrin::Method* ctor = kavrin_class_get_method_from_name(placeholder, ".ctor", 0);
    for (int32_t i = 0; i < n; ++i)
    {
        kavrin::Object* filler = kavrin_object_new(placeholder);
        // A placeholder class without a parameterless constructor is used as allocated.
        if (ctor != nullptr)
            kavrin_runtime_invoke(ctor, filler, nullptr, nullptr);
        kavrin::list_detail::Add(scored, reinterpret_cast<CatalogItem*>(filler));
    }
}

bool TopicTable_IsScored(CatalogItem* entry) { return entry != nullptr && kavrin_object_isinst(&entry->header, App_ScoredEntry) != nullptr; }
String* TopicTable_ScoredName(CatalogItem* entry) { return CatalogItem_CallGetName(entry); }
// Null for null and for markers, topics and placeholders, so the result serves as test and cast in
// one.
ScoredEntry* TopicTable_AsScored(CatalogItem* entry)
{
    return entry ? reinterpret_cast<ScoredEntry*>(kavrin_object_isinst(&entry->header, App_ScoredEntry)) : nullptr;
}

// ---- titles and migrations ----

void TopicTable_ReloadTitles(TopicTable* self)
{
    // Four cursors follow the document: the chapter and section numbers, and a row in each list.
    // Elements are matched to entries by order and not by id.
    int32_t chapter = 0, section = 0, topicRow = 0, scoredRow = 0;
    ItemList* topics = TableList(self, 0);
    ItemList* scored = TableList(self, 1);
    // The next catalogue entry of a list from `row` on; sections, markers and placeholders are passed.
    auto nextEntry = [](ItemList* list, int32_t& row) -> CatalogEntry* {
        while (row < TableCount(list))
        {
            // The cursor moves past the row it returns, so the next call goes on behind it.
            CatalogItem* item = kavrin::list_detail::GetItem(list, row++);
            if (item != nullptr && kavrin_object_isinst(&item->header, App_CatalogEntry) != nullptr)
                return reinterpret_cast<CatalogEntry*>(item);
        }
        return nullptr;
    };
    // A catalogue malformed since the build is logged and keeps the titles past its fault: the
    // language's other listeners still run.
    TableWalkDocument(
        kTopicTableResource,
        [&](bcl::XmlReader* xml) {
            const std::string name = TableUtf8(bcl::XmlReader_get_Name(xml));
            if (name == kTopicTableChapterElement)
            {
                // The bound covers a document that has more chapters now than when the table was
                // built.
                if (chapter < TopicTable_get_ChapterCount(self))
                    if (TopicSection* marker = TopicTable_GetChapter(self, chapter))
                        CatalogItem_CallSetName(&marker->base, TableTitle(xml));
                // Counted even when no marker was retitled, or the later chapters would get the
                // wrong titles.
                ++chapter;
            }
            else if (name == kTopicTableSectionElement)
            {
                // Sections are numbered through the whole catalogue, so this cursor is not reset
                // at a new chapter.
                if (section < TopicTable_get_SectionCount(self))
                    if (TopicSection* heading = TopicTable_GetSection(self, section))
                        CatalogItem_CallSetName(&heading->base, TopicTable_SectionTitle(self->reader, xml));
                ++section;
            }
            else if (name == kTopicTableTopicElement || name == kTopicTableScoredElement)
            {
                const bool isTopic = name == kTopicTableTopicElement;
                // Only the elements that made an entry have one to retitle.
                if (TableTypeIndex(TableAttribute(xml, kTopicTableTypeAttribute), isTopic ? kTopicTableTopicTypes : kTopicTableScoredTypes,
                                   isTopic ? 6 : 2) < 0)
                    return;
                // Topics and scored entries alternate in the document but lie in separate lists,
                // hence a row cursor for each.
                if (CatalogEntry* entry = isTopic ? nextEntry(topics, topicRow) : nextEntry(scored, scoredRow))
                    CatalogEntry_SetLocalName(entry, TableTitle(xml));
            }
        },
        nullptr);
}

// Moves the integer counters of old preference keys to the keys the topic list view uses now, and
// reports how many were moved. It uses no table, so it can be static and run before the catalogue
// is read.
void TopicTable_MigrateCounters()
{
    int32_t moved = 0;
    const bool read = TableWalkMap(kTopicTableCounterMap, "c", [&moved](String* oldKey, String* target) {
        String* newKey = TableEntryKey(target);
        if (newKey == nullptr)
            return;
        // Only the copy is made here; TableWalkMap deletes the old key once this returns.
        ZolvaEngine::PlayerPrefs_SetInt(newKey, ZolvaEngine::PlayerPrefs_GetInt(oldKey));
        ++moved;
    });
    TableSetSavedCount(moved);
    // The marker is set only after the whole map was read. After a malformed one the migration
    // runs again at the next build, where the entries already moved are passed over.
    if (read)
        ZolvaEngine::PlayerPrefs_SetInt(TableText(kTopicTableCounterMarker), kTopicTableMigratedValue);
}

// Moves old scores onto the scored entries of the finished table. It first indexes list 1 by name,
// then walks the map, whose targets are such names.
void TopicTable_MigrateScores(TopicTable* self)
{
    auto* byName = reinterpret_cast<kavrin::Dictionary<String*, ScoredEntry*>*>(kavrin_object_new(Dictionary_AppString_ScoredEntry));
    ItemList* scored = TableList(self, 1);
    for (int32_t i = 0; i < TableCount(scored); ++i)
    {
        CatalogItem* item = kavrin::list_detail::GetItem(scored, i);
        // List 1 also holds the chapter markers, which have no score.
        if (!TopicTable_IsScored(item))
            continue;
        // Old scores are found by name; a name the catalogue gives twice (a section id written
        // twice) leads to the first of its quizzes, and the table is still made.
        String* name = TopicTable_ScoredName(item);
        // The test must come before Add, which raises for a key that is already there.
        if (kavrin::dictionary_detail::ContainsKey(byName, name))
        {
            ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Warning,
                                       ("Topic table: two quizzes are named \"" + TableUtf8(name) + "\"; an old score of that name goes to the first.").c_str(),
                                       nullptr);
            continue;
        }
        kavrin::dictionary_detail::Add(byName, name, TopicTable_AsScored(item));
    }
    const bool read = TableWalkMap(kTopicTableScoreMap, "q", [byName](String* oldKey, String* target) {
        ScoredEntry* entry = nullptr;
        // A name the catalogue no longer has: the old score is dropped with its key.
        if (target != nullptr && kavrin::dictionary_detail::TryGetValue(byName, target, entry) && entry != nullptr)
            ScoredEntry_set_Score(entry, static_cast<float>(ZolvaEngine::PlayerPrefs_GetInt(oldKey)));
    });
    // As with the counters, a map that could not be read to its end leaves the marker unset, so
    // the rest is tried again at the next build.
    if (read)
        ZolvaEngine::PlayerPrefs_SetInt(TableText(kTopicTableScoreMarker), kTopicTableMigratedValue);
}

// Replaces the whole set, so a member left empty goes back to the lookup by name. The hooks are
// used while the table is built and must be set before the first get_Instance to take effect
// there.
void TopicTable_SetHooks(const TopicTableHooks& hooks) { s_TopicTableHooks = hooks; }

void TopicTable_ResetForTests()
{
    // Peeking does not create the table, so a reset before first use reads no catalogue.
    if (auto* table = reinterpret_cast<TopicTable*>(GenericObject_PeekInstance(App_TopicTable)))
    {
        // The listener has to go before the instance, or the localizer would go on calling the
        // dropped table at each language change.
        Localizer_remove_LanguageChanged(TableReloadHandler(table));
        GenericObject_DropInstance(App_TopicTable);
    }
    s_TopicTableHooks = TopicTableHooks{};
    s_TopicTableMissingLogged.clear();
}
}

using namespace App;

// The element type and the managed name in each instance must describe the same type, as int32_t
// and int do. The class tables that follow are what lookups by name find: ReloadTitles must stay
// listed, because the language listener is made from that name.
KAVRIN_LIST_INSTANCE(List_AppCatalogItem, App::CatalogItem*, "App.CatalogItem", kAppScriptAssembly)
KAVRIN_LIST_INSTANCE(List_AppTopicSection, App::TopicSection*, "App.TopicSection", kAppScriptAssembly)
KAVRIN_LIST_INSTANCE(List_AppPositionVector, App::PositionVector*, "App.PositionVector", kAppScriptAssembly)
KAVRIN_LIST_INSTANCE(List_AppCatalogInt, int32_t, "int", kAppScriptAssembly)
KAVRIN_DICTIONARY_INSTANCE(Dictionary_AppString_ScoredEntry, kavrin::String*, App::ScoredEntry*, "string", "App.ScoredEntry", kAppScriptAssembly)

KAVRIN_BEGIN_CLASS(App_CatalogList, CatalogList, kAppScriptAssembly, "public enum App.CatalogList : int")
    KAVRIN_ENUM_VALUE(Topics, 0)
    KAVRIN_ENUM_VALUE(Scored, 1)
    KAVRIN_ENUM_VALUE(Saved, 2)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_TopicTable_CatalogReader, TopicTableCatalogReader, kAppScriptAssembly, "public class App.TopicTable/CatalogReader")
    KAVRIN_FIELD(chapter, "public")
    KAVRIN_FIELD(chapterTopicCount, "public")
    KAVRIN_FIELD(chapterHasScored, "public")
    KAVRIN_FIELD(section, "public")
    KAVRIN_FIELD(sectionId, "public")
    KAVRIN_FIELD(scoredNumber, "public")
    KAVRIN_FIELD(topicNumber, "public")
    KAVRIN_FIELD(firstScoredIndex, "public")
    KAVRIN_FIELD(firstTopicMarked, "public")
    KAVRIN_FIELD(topic, "public")
    KAVRIN_FIELD(letters, "public")
    KAVRIN_FIELD(scored, "public")
    KAVRIN_FIELD(table, "public")
    KAVRIN_METHOD(TopicTableCatalogReader_OnElementStart, "public OnElementStart(reader)")
    KAVRIN_METHOD(TopicTableCatalogReader_OnElementEnd, "public OnElementEnd(reader)")
    KAVRIN_METHOD(TopicTable_SectionTitle, "public SectionTitle(reader)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_TopicTable, TopicTable, kAppScriptAssembly, "public class App.TopicTable : App.GenericObject")
    KAVRIN_FIELD(chapterPositions, "private")
    KAVRIN_FIELD(sectionPositions, "private")
    KAVRIN_FIELD(chapterFirstSection, "private")
    KAVRIN_FIELD(lists, "private")
    KAVRIN_FIELD(chapterIds, "private")
    KAVRIN_FIELD(reader, "private")
    KAVRIN_METHOD(TopicTable_ctor, "public .ctor()")
    KAVRIN_METHOD(TopicTable_get_Instance, "public static get_Instance()")
    KAVRIN_METHOD(TopicTable_get_ChapterCount, "public get_ChapterCount()")
    KAVRIN_METHOD(TopicTable_get_SectionCount, "public get_SectionCount()")
    KAVRIN_METHOD(TopicTable_GetChapterStart, "public GetChapterStart(list, chapter)")
    KAVRIN_METHOD(TopicTable_GetSectionRow, "public GetSectionRow(list, section)")
    KAVRIN_METHOD(TopicTable_GetFirstSection, "public GetFirstSection(chapter)")
    KAVRIN_METHOD(TopicTable_GetList, "public GetList(list)")
    KAVRIN_METHOD(TopicTable_GetSection, "public GetSection(section)")
    KAVRIN_METHOD(TopicTable_GetChapter, "public GetChapter(chapter)")
    KAVRIN_METHOD(TopicTable_GetChapterSections, "public GetChapterSections(chapter)")
    KAVRIN_METHOD(TopicTable_GetChapterOfItem, "public GetChapterOfItem(entry)")
    KAVRIN_METHOD(TopicTable_GetTopicPosition, "public GetTopicPosition(entry)")
    KAVRIN_METHOD(TopicTable_GetSectionRangeLabel, "public GetSectionRangeLabel(chapter)")
    KAVRIN_METHOD(TopicTable_GetChapterId, "public GetChapterId(chapter)")
    KAVRIN_METHOD(TopicTable_IndexOfChapter, "public IndexOfChapter(id)")
    KAVRIN_METHOD(TopicTable_GetChapterKey, "public GetChapterKey(chapter)")
    KAVRIN_METHOD(TopicTable_FindInList, "public FindInList(list, id, type)")
    KAVRIN_METHOD(TopicTable_PadScoredList, "public PadScoredList(rowHeight)")
    KAVRIN_METHOD(TopicTable_IsScored, "public static IsScored(entry)")
    KAVRIN_METHOD(TopicTable_ScoredName, "public static ScoredName(entry)")
    KAVRIN_METHOD(TopicTable_AsScored, "public static AsScored(entry)")
    KAVRIN_METHOD(TopicTable_AddEntry, "public AddEntry(entry, isChapter)")
    KAVRIN_METHOD(TopicTable_RecordPosition, "public RecordPosition(vector, list)")
    KAVRIN_METHOD(TopicTable_ReloadTitles, "public ReloadTitles()")
    KAVRIN_METHOD(TopicTable_MigrateCounters, "public static MigrateCounters()")
    KAVRIN_METHOD(TopicTable_MigrateScores, "public MigrateScores()")
KAVRIN_END_CLASS()
