// App.TopicLinks: the linked topics' labels after the topic screen's article.

#include "Scripts/App/TopicScreen/TopicLinks.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Base/ResourceUtil.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/TopicScreen/TopicScreen.h"
#include "Scripts/App/TopicScreen/TopicScreenHost.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

// Keeps a sorted table of topic links and puts the matching labels after the open topic's article.
// Awake installs the inline link hooks, loads the table and hands its text to ReadTable, which
// inserts one record per topic in name order. ReadTable and Find share one lower-bound search, so
// both depend on that order. LateUpdate compares the topic and language on screen with those last
// shown; on a change it clears the old labels, finds the record and has InlineLinkText build new
// ones. The hooks supply the linked items, their names and the action that opens a topic.
KAVRIN_DECLARE_CLASS(ZolvaEngine_TextAsset);
KAVRIN_DECLARE_CLASS(List_AppCatalogItem);
KAVRIN_DECLARE_CLASS(List_AppTextRecord);
KAVRIN_EXTERN(TopicLinksAssetText, "ZolvaEngine.TextAsset::get_text()", kavrin::String*(ZolvaEngine::Object*));
KAVRIN_EXTERN(TopicLinksUnloadAsset, "ZolvaEngine.Resources::UnloadAsset(ZolvaEngine.Object)", void(ZolvaEngine::Object*));

namespace App
{
namespace
{
using namespace ZolvaEngine;

TopicLinks* s_TopicLinksInstance = nullptr;

bool LinksAlive(void* object) { return Object_op_Inequality(reinterpret_cast<Object*>(object), nullptr); }
void LinksLog(LogType type, const std::string& text) { Debug_LogText(type, text.c_str(), nullptr); }
kavrin::String* LinksText(const char* text) { return kavrin_string_new(text); }
std::u16string LinksChars(kavrin::String* text)
{
    // A null string becomes an empty one, so callers can pass a missing name or attribute straight
    // in.
    return text == nullptr ? std::u16string() : std::u16string(kavrin_string_chars(text), static_cast<size_t>(kavrin_string_length(text)));
}

// The id with the spaces and line ends around it taken off ("" for none).
kavrin::String* LinksTrimmed(kavrin::String* text)
{
    const std::u16string chars = LinksChars(text);
    // The kept part is [first, last). For " movie\n", 7 characters long, first stops at 1 and last
    // at 6, which leaves the 5 characters of "movie". With nothing but blanks first reaches last,
    // and the result is empty, which ReadTable treats as a missing id.
    size_t first = 0, last = chars.size();
    while (first < last && (chars[first] == u' ' || chars[first] == u'\n' || chars[first] == u'\r' || chars[first] == u'\t'))
        ++first;
    while (last > first && (chars[last - 1] == u' ' || chars[last - 1] == u'\n' || chars[last - 1] == u'\r' || chars[last - 1] == u'\t'))
        --last;
    const std::u16string trimmed = chars.substr(first, last - first);
    return kavrin_string_new_utf16(trimmed.data(), trimmed.size());
}

// The first record whose name is not before `name` (binary search with a probe record).
int32_t LinksLowerBound(TopicLinks* self, kavrin::String* name)
{
    // The comparer takes two records, so the name is wrapped in one that serves only for this
    // search.
    auto* probe = reinterpret_cast<TextRecord*>(kavrin_object_new(App_TextRecord));
    TextRecord_ctor(probe, name);
    int32_t low = 0, high = kavrin::list_detail::GetCount(self->records);
    // Records before low sort before the name, and those from high on do not. With a, c, e and the
    // name d, middle 1 (c) moves low to 2, middle 2 (e) moves high to 2, and 2 is returned. The
    // result equals the count when every record sorts before the name, so callers must check it
    // before reading an item.
    while (low < high)
    {
        const int32_t middle = low + (high - low) / 2;
        if (TextRecordComparer_Compare(self->comparer, kavrin::list_detail::GetItem(self->records, middle), probe) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void LinksClearLabels(TopicLinks* self)
{
    if (!LinksAlive(self->article))
        return;
    Transform* own = Component_get_transform(reinterpret_cast<Component*>(self->article));
    // Children below firstFlowChild are not link labels and stay. The loop runs backwards because
    // each detached child shortens the list; going forwards would skip the one that moves into its
    // place.
    for (int32_t i = Transform_get_childCount(own) - 1; i >= self->article->firstFlowChild; --i)
    {
        GameObject* child = Component_get_gameObject(&Transform_GetChild(own, i)->base);
        // Away from the flow at once (the destroy lands at the end of the frame).
        Transform_SetParent(GameObject_get_transform(child), nullptr, false);
        Object_Destroy(reinterpret_cast<Object*>(child));
    }
}

// ---- what the inline links ask of the app ----

kavrin::List<kavrin::Object*>* LinksItemsOf(kavrin::Object* entry)
{
    // The hook hands over a plain object, so its type is tested; anything but a text record has no
    // link items.
    auto* record = reinterpret_cast<TextRecord*>(kavrin_object_isinst(entry, App_TextRecord));
    return record != nullptr ? reinterpret_cast<kavrin::List<kavrin::Object*>*>(TopicLinks_LinkedTopics(record)) : nullptr;
}

kavrin::String* LinksDisplayName(kavrin::Object* item)
{
    kavrin::String* name = CatalogItem_CallGetName(reinterpret_cast<CatalogItem*>(item));
    return name != nullptr ? name : kavrin_string_empty();
}

// The cast is unchecked: it relies on the items coming from TopicLinks_LinkedTopics, which adds
// only topic entries.
kavrin::String* LinksModelName(kavrin::Object* item) { return ContentEntry_get_Id(reinterpret_cast<ContentEntry*>(item)); }

// The link's load opens its topic through the host, which does the view swap of the main screen
// (no view controller lives there to be asked for it afterwards).
kavrin::IEnumerator* LinksLoad(kavrin::Object* item, InlineLinkAction*)
{
    TopicScreenHost* host = TopicScreenHost_get_Instance();
    if (!LinksAlive(host))
    {
        LinksLog(LogType::Error, std::string(kTopicLinksTopicLine) + ScriptText(LinksModelName(item)) + " cannot open: there is no topic screen.");
        return nullptr;
    }
    LinksLog(LogType::Log, "TopicLinks: opening the linked topic " + ScriptText(LinksModelName(item)));
    TopicScreenHost_OpenEntry(host, reinterpret_cast<CatalogItem*>(item));
    return nullptr;
}

void LinksInstallHooks()
{
    // The functions here work from their arguments and the current host and hold no TopicLinks
    // instance, so they do not depend on the component that installed them.
    InlineLinkHooks hooks;
    hooks.linkItems = &LinksItemsOf;
    hooks.createLabel = &PopupFactory_CreateUnder;
    hooks.displayName = &LinksDisplayName;
    hooks.modelName = &LinksModelName;
    hooks.load = &LinksLoad;
    InlineLinkText_SetHooks(hooks);
}
}

// The engine check turns a stored instance that no longer counts as alive into a plain null for
// callers.
TopicLinks* TopicLinks_get_Instance() { return LinksAlive(s_TopicLinksInstance) ? s_TopicLinksInstance : nullptr; }

void TopicLinks_Awake(TopicLinks* self)
{
    s_TopicLinksInstance = self;
    // Made before the table is looked for: without a table the list stays empty, and Find returns
    // null for any id.
    self->records = reinterpret_cast<kavrin::List<TextRecord*>*>(kavrin_object_new(List_AppTextRecord));
    self->comparer = reinterpret_cast<TextRecordComparer*>(kavrin_object_new(App_TextRecordComparer));
    TextRecordComparer_ctor(self->comparer);
    // Installed ahead of the early return below, so the hooks are set even when there is no link
    // table.
    LinksInstallHooks();
    Object* asset = Resources_LoadOf(LinksText(kTopicLinksResource), ZolvaEngine_TextAsset);
    if (Object_op_Equality(asset, nullptr))
    {
        LinksLog(LogType::Warning, std::string("TopicLinks: there is no link table \"") + kTopicLinksResource + "\"; the articles carry no links.");
        return;
    }
    kavrin::String* text = TopicLinksAssetText(asset);
    // The text is taken out first; from here on only the string is used, not the asset.
    TopicLinksUnloadAsset(asset);
    TopicLinks_ReadTable(self, text);
    LinksLog(LogType::Log, "TopicLinks: " + std::to_string(kavrin::list_detail::GetCount(self->records)) + " topics carry links.");
}

void TopicLinks_OnDestroy(TopicLinks* self)
{
    // Only the current instance clears the pointer. If a second component has awoken since,
    // destroying the first leaves the second registered.
    if (s_TopicLinksInstance == self)
        s_TopicLinksInstance = nullptr;
}

void TopicLinks_ReadTable(TopicLinks* self, kavrin::String* text)
{
    // The state of the topic being read. A non-null pairs means that a topic is open; its id may
    // still be empty.
    kavrin::String* topic = nullptr;
    kavrin::List<TextPair>* pairs = nullptr;
    // Closes the open topic and files its record. It resets both variables, so a further call does
    // nothing; that lets it run at a start tag, at an end tag and once more after the reading.
    auto finish = [&]() {
        if (pairs == nullptr)
            return;
        if (kavrin_string_length(topic) == 0)
            LinksLog(LogType::Error, "TopicLinks: a topic of the link table has no id; its links are left out.");
        else
        {
            // The lower bound is both where an equal name would be and where a new one belongs, so
            // one search finds a repeat and keeps the list sorted.
            const int32_t at = LinksLowerBound(self, topic);
            if (at < kavrin::list_detail::GetCount(self->records) && TextRecord_CompareNames(kavrin::list_detail::GetItem(self->records, at)->name, topic) == 0)
                LinksLog(LogType::Warning, std::string(kTopicLinksTopicLine) + ScriptText(topic) + " is in the link table twice; its first links are kept.");
            else
                kavrin::list_detail::Insert(self->records, at, TextRecord_New(topic, pairs));
        }
        topic = nullptr;
        pairs = nullptr;
    };
    try
    {
        ResourceUtil_ReadXml(text, [&](bcl::XmlReader* xml) {
            while (bcl::XmlReader_Read(xml))
            {
                const bcl::XmlNodeType type = bcl::XmlReader_get_NodeType(xml);
                const std::u16string name = LinksChars(bcl::XmlReader_get_Name(xml));
                if (type == bcl::XmlNodeType::Element && name == u"topic")
                {
                    // A topic that starts while another is open closes the earlier one first, so
                    // its links are not mixed with the new ones.
                    finish();
                    topic = LinksTrimmed(bcl::XmlReader_GetAttribute(xml, LinksText("id")));
                    // Every link goes in under the same key, and TopicLinks_LinkedTopics reads
                    // them back as that key's list.
                    pairs = TextRecord_NewPairList();
                    // An element written as <topic/> gets no end tag from the reader, so it has to
                    // be closed here.
                    if (bcl::XmlReader_get_IsEmptyElement(xml))
                        finish();
                }
                else if (type == bcl::XmlNodeType::Element && name == u"link")
                {
                    kavrin::String* id = kavrin_string_empty();
                    // The id is the text node after the start tag. The empty-element test comes
                    // first, so that <link/> does not use up the node that follows it.
                    if (!bcl::XmlReader_get_IsEmptyElement(xml) && bcl::XmlReader_Read(xml) && bcl::XmlReader_get_NodeType(xml) == bcl::XmlNodeType::Text)
                        id = LinksTrimmed(bcl::XmlReader_get_Value(xml));
                    // The catalogue is asked only when there is an open topic and an id. It
                    // therefore has to be filled before the table is read, or the links are
                    // dropped as unknown.
                    if (pairs == nullptr || kavrin_string_length(id) == 0)
                        LinksLog(LogType::Error, std::string("TopicLinks: a link ") + (pairs == nullptr ? "outside a topic" : "of the topic " + ScriptText(topic)) +
                                                     " names no topic; it is left out.");
                    else if (TopicScreenHost_FindTopic(id) == nullptr)
                        LinksLog(LogType::Error, std::string(kTopicLinksTopicLine) + ScriptText(topic) + " links to " + ScriptText(id) +
                                                     ", which the catalogue does not have; the link is left out.");
                    else
                        kavrin::list_detail::Add(pairs, TextPair{kTopicLinksKey, id});
                }
                else if (type == bcl::XmlNodeType::EndElement && name == u"topic")
                    finish();
            }
        });
    }
    catch (const kavrin::ManagedException& raised)
    {
        // The fault ends here, so Awake carries on with the records filed so far.
        LinksLog(LogType::Error, "TopicLinks: the link table is malformed (" + ResourceUtil_XmlFaultMessage(raised) + "); the links read before the fault are kept.");
    }
    // A topic cut off by the fault keeps the links read for it.
    finish();
}

TextRecord* TopicLinks_Find(TopicLinks* self, kavrin::String* id)
{
    // The list is null until Awake has run; a search before that finds nothing.
    if (id == nullptr || self->records == nullptr)
        return nullptr;
    const int32_t at = LinksLowerBound(self, id);
    if (at >= kavrin::list_detail::GetCount(self->records))
        return nullptr;
    TextRecord* record = kavrin::list_detail::GetItem(self->records, at);
    // The search gives only the place where the id would be. Without this comparison, an id
    // missing from the table would return the record of the next name.
    return TextRecord_CompareNames(record->name, id) == 0 ? record : nullptr;
}

kavrin::List<CatalogItem*>* TopicLinks_LinkedTopics(TextRecord* record)
{
    auto* topics = reinterpret_cast<kavrin::List<CatalogItem*>*>(kavrin_object_new(List_AppCatalogItem));
    kavrin::List<kavrin::String*>* ids = nullptr;
    // A record without links gives an empty list, never null, so callers can loop over the result
    // directly.
    if (record->entries == nullptr || !kavrin::dictionary_detail::TryGetValue(record->entries, kTopicLinksKey, ids) || ids == nullptr)
        return topics;
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(ids); ++i)
    {
        // Looked up anew on each call, so the result holds the entries the catalogue has now.
        kavrin::String* id = kavrin::list_detail::GetItem(ids, i);
        // The table's reading left out the ids the catalogue lacks; one that went since is skipped.
        if (TopicEntry* found = TopicScreenHost_FindTopic(id))
            kavrin::list_detail::Add(topics, &found->base.base.base);
    }
    return topics;
}

void TopicLinks_LateUpdate(TopicLinks* self)
{
    TopicScreenHost* host = TopicScreenHost_get_Instance();
    TopicScreen* screen = TopicScreen_get_Instance();
    // A closed or missing topic screen counts as no topic, so closing it is a change too and
    // clears the labels.
    kavrin::Object* topic = LinksAlive(host) && TopicScreenHost_get_IsOpen(host) && LinksAlive(screen) ? screen->topic : nullptr;
    kavrin::String* language = Localizer_GetCurrentLanguage();
    // The topic is compared by identity, the language by content. Without this return the labels
    // would be destroyed and rebuilt every frame.
    if (topic == self->shownTopic && kavrin_string_equal(language, self->shownLanguage))
        return;
    LinksClearLabels(self);
    // Stored before the lookup and the early returns, so a topic without links is also handled
    // once and not on every frame.
    self->shownTopic = topic;
    self->shownLanguage = language;
    auto* entry = topic != nullptr ? reinterpret_cast<ContentEntry*>(kavrin_object_isinst(topic, App_ContentEntry)) : nullptr;
    TextRecord* record = entry != nullptr ? TopicLinks_Find(self, ContentEntry_get_Id(entry)) : nullptr;
    if (!LinksAlive(self->article))
        return;
    // The block lays the article out only while it carries links: an article without them keeps
    // its text's own height (the block would add its margin below every article).
    Behaviour_set_enabled(reinterpret_cast<Behaviour*>(self->article), record != nullptr);
    if (record == nullptr)
        return;
    InlineLinkText_BuildLinks(self->article, &record->header);
    // The old labels were detached at once by LinksClearLabels, so only new ones are counted: 5
    // children with firstFlowChild at 2 make 3 links.
    const int32_t labels = Transform_get_childCount(Component_get_transform(reinterpret_cast<Component*>(self->article))) - self->article->firstFlowChild;
    LinksLog(LogType::Log, std::string(kTopicLinksTopicLine) + ScriptText(record->name) + " shows " + std::to_string(labels) + " links.");
}

// Drops only the pointer; the installed hooks and the component's records stay.
void TopicLinks_ResetForTests() { s_TopicLinksInstance = nullptr; }
}

using namespace App;

// Defines the list class that Awake instantiates for the records.
KAVRIN_LIST_INSTANCE(List_AppTextRecord, App::TextRecord*, "App.TextRecord", kAppScriptAssembly)

KAVRIN_BEGIN_CLASS(App_TopicLinks, TopicLinks, kAppScriptAssembly, "public class App.TopicLinks : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(article, "public App.InlineLinkText")
    KAVRIN_FIELD(factory, "public App.PopupFactory")
    KAVRIN_FIELD(records, "private")
    KAVRIN_FIELD(comparer, "private")
    KAVRIN_FIELD(shownTopic, "private")
    KAVRIN_FIELD(shownLanguage, "private")
    KAVRIN_METHOD(TopicLinks_get_Instance, "public static get_Instance()")
    KAVRIN_METHOD(TopicLinks_Awake, "private Awake()")
    KAVRIN_METHOD(TopicLinks_OnDestroy, "private OnDestroy()")
    KAVRIN_METHOD(TopicLinks_Find, "public Find(id)")
    KAVRIN_METHOD(TopicLinks_LateUpdate, "private LateUpdate()")
KAVRIN_END_CLASS()
