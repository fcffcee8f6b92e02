// App.TopicListView: the per-chapter checklist screen, with its section progress and entries.

#include "Scripts/App/TopicScreen/TopicListView.h"

#include "Scripts/App/Services/AnalyticsEvents.h"
#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Base/AppGenericOperations.h"
#include "Scripts/App/TopicScreen/CompactLayout.h"
#include "Scripts/App/Base/MathUtil.h"
#include "Scripts/App/TopicScreen/OverlayController.h"
#include "Scripts/App/Base/ResourceUtil.h"
#include "Scripts/App/Base/ScreenWatcher.h"
#include "Scripts/App/Catalog/TopicCatalogHooks.h"
#include "Scripts/App/TopicScreen/TopicListRow.h"

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinDictionary.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/PlayerPrefs.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/UI/Selectable.h"
#include "Scripts/UI/UI.h"

#include <string>

KAVRIN_DECLARE_CLASS(ZolvaEngine_TextAsset);
KAVRIN_DECLARE_CLASS(List_AppString);
KAVRIN_DECLARE_CLASS(List_AppSectionProgress);
KAVRIN_DECLARE_CLASS(List_AppTopicEntry);
KAVRIN_DECLARE_CLASS(App_TopicListView_Tick);
KAVRIN_DECLARE_CLASS(App_TopicListView_ChapterHandler);

namespace App
{
namespace
{
using namespace ZolvaEngine;
using kavrin::String;

KAVRIN_EXTERN(TopicListAssetText, "ZolvaEngine.TextAsset::get_text()", String*(Object*));
KAVRIN_EXTERN(TopicListUnloadAsset, "ZolvaEngine.Resources::UnloadAsset(ZolvaEngine.Object)", void(Object*));
KAVRIN_EXTERN(TopicListUnloadUnused, "ZolvaEngine.Resources::UnloadUnusedAssets()", kavrin::Object*());
KAVRIN_EXTERN(TopicListSiblingIndex, "ZolvaEngine.Transform::GetSiblingIndex()", int32_t(Transform*));

TopicListViewHooks s_TopicListViewHooks;

// The closure of one entry row's check box.
struct TopicListTick
{
    kavrin::Object header;
    TopicListView* view;
    TopicListEntry* entry;
    UI::Text* sectionHeader;
    int32_t section;
};

// The closure of one chapter toggle.
struct TopicListChapterHandler
{
    kavrin::Object header;
    TopicListView* view;
    int32_t chapter;
};

TopicListViewStatics* TopicListStatics() { return kavrin::ClassStatics<TopicListViewStatics>(App_TopicListView); }

bool TopicListAlive(void* object) { return Object_op_Inequality(reinterpret_cast<Object*>(object), nullptr); }
String* TopicListText(const char* utf8) { return kavrin_string_new(utf8); }
bool TopicListSame(String* a, String* b) { return a != nullptr && b != nullptr && kavrin::dictionary_detail::StringEquals(a, b); }

void TopicListLog(LogType type, const std::string& text) { Debug_LogText(type, text.c_str(), nullptr); }

String* TopicListFormat(const char* key, std::initializer_list<String*> values)
{
    auto* args = reinterpret_cast<kavrin::ArrayOf<String*>*>(kavrin_array_new(System_String, values.size()));
    uint32_t i = 0;
    for (String* value : values)
        (*args)[i++] = value != nullptr ? value : TopicListText("");
    return TranslateWithArgs(TopicListText(key), args, [](String* k) { return Localizer_Translate(k); });
}

String* TopicListNumber(int32_t value) { return TopicListText(std::to_string(value).c_str()); }

String* TopicListLowerCased(String* text)
{
    if (text == nullptr)
        return nullptr;
    const int32_t length = kavrin_string_length(text);
    std::u16string lowered(kavrin_string_chars(text), static_cast<size_t>(length));
    for (char16_t& c : lowered)
        c = bcl::Char_ToLower(c);
    return kavrin_string_new_utf16(lowered.data(), static_cast<int32_t>(lowered.size()));
}

SectionProgress* TopicListSectionAt(TopicListView* self, int32_t s) { return kavrin::list_detail::GetItem(self->sectionProgress, s); }

Transform* TopicListContent(TopicListView* self)
{
    if (!TopicListAlive(self->scrollRect))
        kavrin_raise_null_reference();
    return reinterpret_cast<Transform*>(self->scrollRect->m_Content);
}

GameObject* TopicListCopyUnderContent(TopicListView* self, GameObject* original)
{
    if (!TopicListAlive(original))
        kavrin_raise_null_reference();
    auto* copy = reinterpret_cast<GameObject*>(Object_Instantiate(reinterpret_cast<Object*>(original)));
    Transform_SetParent(GameObject_get_transform(copy), TopicListContent(self), false);
    return copy;
}

// The text of the element the reader is on; the empty string for an empty element. The reader is
// left on the content node.
String* TopicListReadContent(bcl::XmlReader* reader)
{
    if (bcl::XmlReader_get_IsEmptyElement(reader))
        return TopicListText("");
    if (!bcl::XmlReader_Read(reader))
        return TopicListText("");
    const bcl::XmlNodeType type = bcl::XmlReader_get_NodeType(reader);
    if (type == bcl::XmlNodeType::EndElement)
        return TopicListText("");
    return bcl::XmlReader_get_Value(reader);
}

String* TopicListLoadText(const std::string& path, Object*& asset)
{
    asset = Resources_LoadOf(TopicListText(path.c_str()), ZolvaEngine_TextAsset);
    return TopicListAlive(asset) ? TopicListAssetText(asset) : nullptr;
}

void TopicListListenToChapter(TopicListView* self, ToggleBase* toggle, int32_t chapter)
{
    auto* handler = reinterpret_cast<TopicListChapterHandler*>(kavrin_object_new(App_TopicListView_ChapterHandler));
    handler->view = self;
    handler->chapter = chapter;
    static kavrin::Method* method = kavrin_class_get_method_from_name(App_TopicListView_ChapterHandler, "OnValueChanged", 1);
    auto* callback = reinterpret_cast<Events::EventCallback1<bool>*>(kavrin_delegate_new(Events::EventCallbackClass<bool>(), &handler->header, method));
    Events::ZolvaEvent1_AddListener<bool>(&toggle->onValueChanged->base, callback);
}

// The overlay's second flag: a chapter toggle shows its chapter only while the overlay holds the list.
bool TopicListOverlayBlocking()
{
    OverlayController* overlay = OverlayController_get_Instance();
    return overlay != nullptr && ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(overlay)) &&
           OverlayController_get_IsBlocking(overlay);
}
}

// ---- SectionProgress ----

SectionProgress* SectionProgress_New() { return reinterpret_cast<SectionProgress*>(kavrin_object_new(App_SectionProgress)); }
int32_t SectionProgress_get_completed(SectionProgress* self) { return self->completed; }
void SectionProgress_set_completed(SectionProgress* self, int32_t value) { self->completed = value; }
int32_t SectionProgress_get_total(SectionProgress* self) { return self->total; }
void SectionProgress_set_total(SectionProgress* self, int32_t value) { self->total = value; }

SectionProgress* SectionProgress_Add(SectionProgress* self, bool completed)
{
    self->total += 1;
    if (completed)
        self->completed += 1;
    return self;
}

// ---- TopicListEntry ----

void TopicListEntry_ctor(TopicListEntry* self, String* key, String* text, kavrin::List<TopicEntry*>* topics)
{
    self->key = key;
    self->text = text != nullptr ? bcl::Regex_ReplaceStatic(text, TopicListText(kTopicListEmphasisPattern),
                                                              TopicListText(Localizer_get_IsReady() ? kTopicListEmphasisReady : kTopicListEmphasisPlain))
                                 : TopicListText("");
    self->topics = topics != nullptr ? topics : reinterpret_cast<kavrin::List<TopicEntry*>*>(kavrin_object_new(List_AppTopicEntry));
    // Read, not stored: the state comes from the preferences.
    self->completed = PlayerPrefs_GetIntDefault(key, 0) == 1;
}

TopicListEntry* TopicListEntry_New(String* key, String* text, kavrin::List<TopicEntry*>* topics)
{
    auto* made = reinterpret_cast<TopicListEntry*>(kavrin_object_new(App_TopicListEntry));
    TopicListEntry_ctor(made, key, text, topics);
    return made;
}

void TopicListEntry_set_completed(TopicListEntry* self, bool value)
{
    self->completed = value;
    TopicListEntry_SaveState(self->key, value ? 1 : 0);
}

void TopicListEntry_SaveState(String* key, int32_t value)
{
    if (!PlayerPrefs_HasKey(key) && value != 0)
        TopicListView_SetSavedCount(TopicListView_GetSavedCount() + 1);
    PlayerPrefs_SetInt(key, value);
}

// ---- TopicListView: statics ----

void TopicListView_cctor()
{
    TopicListViewStatics* statics = TopicListStatics();
    statics->totalCount = -1;
    statics->savedCount = -1;
    statics->sectionName = nullptr;
}

int32_t TopicListView_GetTotalCount()
{
    TopicListViewStatics* statics = TopicListStatics();
    if (statics->totalCount < 0)
    {
        Object* asset = nullptr;
        String* text = TopicListLoadText(kTopicListTotalCountPath, asset);
        // White space round the number is no fault (a text file ends with a line break).
        std::string digits = ScriptText(text);
        const size_t first = digits.find_first_not_of(" \t\r\n"), last = digits.find_last_not_of(" \t\r\n");
        digits = first == std::string::npos ? std::string() : digits.substr(first, last - first + 1);
        // A missing or unreadable count is logged and read as 0, so that it is not asked again.
        char* end = nullptr;
        const long value = digits.empty() ? -1 : std::strtol(digits.c_str(), &end, 10);
        if (text == nullptr || digits.empty() || *end != '\0' || value < 0 || value > INT32_MAX)
        {
            TopicListLog(LogType::Error, std::string("TopicListView: the total count '") + kTopicListTotalCountPath + "' is missing or no decimal number.");
            statics->totalCount = 0;
        }
        else
            statics->totalCount = static_cast<int32_t>(value);
        TopicListUnloadUnused();
    }
    return statics->totalCount;
}

int32_t TopicListView_GetSavedCount()
{
    TopicListViewStatics* statics = TopicListStatics();
    if (statics->savedCount < 0)
        statics->savedCount = PlayerPrefs_GetIntDefault(TopicListText(kTopicListSavedCountKey), 0);
    return statics->savedCount;
}

void TopicListView_SetSavedCount(int32_t n)
{
    TopicListViewStatics* statics = TopicListStatics();
    const int32_t old = TopicListView_GetSavedCount();
    if (n <= old)
        return;
    AnalyticsEvents_LogSavedFraction(old, n, TopicListView_GetTotalCount());
    statics->savedCount = n;
    PlayerPrefs_SetInt(TopicListText(kTopicListSavedCountKey), n);
}

String* TopicListView_GetEntryKey(String* id) { return TopicListText((std::string(kTopicListEntryKeyPrefix) + ScriptText(id)).c_str()); }

TopicEntry* TopicListView_FindTopicRow(int32_t section, String* topicId)
{
    const int32_t r = TopicCatalog_GetSectionRow(0, section);
    CatalogItemList* rows = TopicCatalog_GetList(0);
    const int32_t count = TopicCatalog_Count(rows);
    for (int32_t k = r + 1; k >= 0 && k < count; ++k)
    {
        kavrin::Object* row = kavrin::list_detail::GetItem(rows, k);
        if (!TopicCatalog_IsTopicEntry(row))
            break;
        if (TopicListSame(TopicCatalog_GetItemId(row), topicId))
            return reinterpret_cast<TopicEntry*>(row);
    }
    TopicListLog(LogType::Error, "TopicListView: the topic '" + ScriptText(topicId) + "' is not in section " + std::to_string(section) + ".");
    return nullptr;
}

// ---- TopicListView: the screen ----

void TopicListView_ctor(TopicListView* self) { self->chapter = -1; }

TopicListView* TopicListView_get_Instance() { return SingletonBehaviour_get_Instance<TopicListView>(); }

void TopicListView_Awake(TopicListView* self)
{
    if (!SingletonBehaviour_Awake(self))
        return;
    if (!TopicListAlive(self->chapterToggles))
        kavrin_raise_null_reference();
    Transform* strip = Component_get_transform(reinterpret_cast<Component*>(self->chapterToggles));
    const int32_t count = Transform_get_childCount(strip);
    for (int32_t i = 0; i < count; ++i)
    {
        auto* toggle = reinterpret_cast<ToggleBase*>(
            GameObject_GetComponentOf(Component_get_gameObject(&Transform_GetChild(strip, i)->base), App_ToggleBase));
        if (TopicListAlive(toggle))
            TopicListListenToChapter(self, toggle, i);
    }
}

void TopicListView_OnDestroy(TopicListView* self)
{
    // The localizer and the instance static outlive the scene: either would keep the dead screen,
    // its texts and their native generators, and the localizer would still reload it.
    if (self->reloadHandler != nullptr && Localizer_get_IsReady())
        Localizer_remove_AfterLanguageChanged(self->reloadHandler);
    SingletonBehaviour_OnDestroy(self);
}

void TopicListView_SetExpanded(TopicListView* self, bool open)
{
    if (self->reloadHandler == nullptr)
    {
        static kavrin::Method* reload = kavrin_class_get_method_from_name(App_TopicListView, "Reload", 0);
        self->reloadHandler = reinterpret_cast<LanguageChangedHandler*>(kavrin_delegate_new(App_LanguageChangedHandler, reinterpret_cast<kavrin::Object*>(self), reload));
    }
    if (!open)
    {
        self->chapter = -1;
        Localizer_remove_AfterLanguageChanged(self->reloadHandler);
        return;
    }
    try
    {
        if (!TopicListAlive(self->chapterToggles))
            kavrin_raise_null_reference();
        // The first toggle of the group that is on, in the group's order.
        ToggleBase* first = nullptr;
        kavrin::List<ToggleBase*>* toggles = self->chapterToggles->toggles;
        for (int32_t k = 0; first == nullptr && toggles != nullptr && k < toggles->_size; ++k)
            if (ToggleBase* toggle = kavrin::list_detail::GetItem(toggles, k); toggle != nullptr && toggle->isOn)
                first = toggle;
        if (first == nullptr)
            kavrin_raise_invalid_operation("No chapter toggle is on.");
        const int32_t i = TopicListSiblingIndex(Component_get_transform(reinterpret_cast<Component*>(first)));
        TopicListView_ShowChapter(self, i);
    }
    catch (const kavrin::ManagedException& raised)
    {
        Debug_LogError(raised.exception());
    }
    // Opened twice, the screen still reloads once per language change.
    Localizer_remove_AfterLanguageChanged(self->reloadHandler);
    Localizer_add_AfterLanguageChanged(self->reloadHandler, false);
}

void TopicListView_ShowChapter(TopicListView* self, int32_t i)
{
    if (i == self->chapter)
        return;
    Object* asset = Resources_LoadOf(TopicListText((kTopicListChapterPrefix + ScriptText(TopicCatalog_GetChapterKey(i))).c_str()), ZolvaEngine_TextAsset);
    if (!TopicListAlive(asset))
        return;
    self->chapter = i;
    TopicListView_LoadChapter(self, asset);
}

void TopicListView_Reload(TopicListView* self)
{
    if (self->chapter < 0)
        return;
    Object* asset = Resources_LoadOf(TopicListText((kTopicListChapterPrefix + ScriptText(TopicCatalog_GetChapterKey(self->chapter))).c_str()), ZolvaEngine_TextAsset);
    if (TopicListAlive(asset))
        TopicListView_LoadChapter(self, asset);
}

void TopicListView_ScrollToTop(TopicListView* self)
{
    if (!TopicListAlive(self->scrollRect))
        kavrin_raise_null_reference();
    static kavrin::Method* method = kavrin_class_get_method_from_name(ZolvaEngine_UI_ScrollRect, "set_normalizedPosition", 1);
    kavrin::CallVirtual<void>(method, self->scrollRect, Vector2{0.0f, 1.0f});
}

void TopicListView_Open(TopicListView* self)
{
    GameObject_SetActive(Component_get_gameObject(reinterpret_cast<Component*>(self)), true);
    OverlayController* overlay = OverlayController_get_Instance();
    if (TopicListAlive(overlay))
        OverlayController_SetHeld(overlay, true);
    TopicListView_SetExpanded(self, true);
}

void TopicListView_Close(TopicListView* self)
{
    TopicListView_SetExpanded(self, false);
    OverlayController* overlay = OverlayController_get_Instance();
    if (TopicListAlive(overlay))
        OverlayController_SetHeld(overlay, false);
    GameObject_SetActive(Component_get_gameObject(reinterpret_cast<Component*>(self)), false);
}

void TopicListView_LoadChapter(TopicListView* self, Object* textAsset)
{
    self->entryCount = 0;
    self->completedCount = 0;
    self->sectionProgress = reinterpret_cast<kavrin::List<SectionProgress*>*>(kavrin_object_new(List_AppSectionProgress));
    Transform* content = TopicListContent(self);
    for (int32_t c = Transform_get_childCount(content) - 1; c >= 0; --c)
        Object_Destroy(reinterpret_cast<Object*>(Component_get_gameObject(&Transform_GetChild(content, c)->base)));

    self->sectionTitles = reinterpret_cast<kavrin::List<String*>*>(kavrin_object_new(List_AppString));
    CatalogItemList* sections = TopicCatalog_GetChapterSections(self->chapter);
    for (int32_t k = 0; k < TopicCatalog_Count(sections); ++k)
        kavrin::list_detail::Add(self->sectionTitles, TopicCatalog_GetItemName(kavrin::list_detail::GetItem(sections, k)));
    const int32_t first = TopicCatalog_GetFirstSection(self->chapter);

    String* language = Localizer_GetCurrentLanguage();
    String* sectionName = TopicListText(kTopicListSectionElement);
    String* entryName = TopicListText(kTopicListEntryElement);
    String* topicName = TopicListText(kTopicListTopicElement);
    String* idName = TopicListText(kTopicListIdAttribute);
    int32_t s = 0;
    UI::Text* header = nullptr;
    TopicListEntry* entry = nullptr;
    String* lastId = nullptr;
    try
    {
        ResourceUtil_ReadXml(TopicListAssetText(textAsset), [&](bcl::XmlReader* reader) {
            while (bcl::XmlReader_Read(reader))
            {
                const bcl::XmlNodeType type = bcl::XmlReader_get_NodeType(reader);
                String* name = bcl::XmlReader_get_Name(reader);
                if (type == bcl::XmlNodeType::Element)
                {
                    if (TopicListSame(name, sectionName))
                    {
                        // Every section, empty or not, has its progress record, so that the
                        // records stay in step with the section numbers.
                        kavrin::list_detail::Add(self->sectionProgress, SectionProgress_New());
                        if (bcl::XmlReader_get_IsEmptyElement(reader))
                            ++s;
                        else
                            header = TopicListView_AddSectionHeader(self);
                    }
                    else if (TopicListSame(name, entryName))
                    {
                        lastId = bcl::XmlReader_GetAttribute(reader, idName);
                        entry = nullptr;
                    }
                    else if (TopicListSame(name, language))
                        entry = TopicListEntry_New(TopicListView_GetEntryKey(lastId), TopicListReadContent(reader), nullptr);
                    else if (TopicListSame(name, topicName))
                    {
                        String* topicId = TopicListReadContent(reader);
                        if (entry != nullptr)
                            kavrin::list_detail::Add(entry->topics, TopicListView_FindTopicRow(s + first, topicId));
                    }
                }
                else if (type == bcl::XmlNodeType::EndElement)
                {
                    if (TopicListSame(name, entryName))
                    {
                        if (entry == nullptr)
                            TopicListLog(LogType::Warning, "TopicListView: the entry '" + ScriptText(lastId) + "' has no sentence in '" + ScriptText(language) + "'.");
                        else
                        {
                            TopicListView_AddEntryRow(self, entry, header, s);
                            TopicListView_CountEntry(self, entry->completed);
                        }
                        entry = nullptr;
                    }
                    else if (TopicListSame(name, sectionName))
                    {
                        TopicListView_UpdateSectionText(self, header, s);
                        ++s;
                    }
                }
            }
        });
    }
    catch (const kavrin::ManagedException& raised)
    {
        auto* exception = reinterpret_cast<kavrin::corlib::Exception*>(raised.exception());
        TopicListLog(LogType::Error, "TopicListView: chapter " + std::to_string(self->chapter) + " is malformed: " + (exception != nullptr ? ScriptText(exception->_message) : std::string()));
    }

    kavrin::Object* chapterItem = TopicCatalog_GetChapter(self->chapter);
    String* chapterName = chapterItem != nullptr ? TopicCatalog_GetItemName(chapterItem) : TopicListText("");
    if (TopicListSame(language, TopicListText(kTopicListLowerCaseFirst)) || TopicListSame(language, TopicListText(kTopicListLowerCaseSecond)))
        chapterName = TopicListLowerCased(chapterName);
    if (TopicListAlive(self->titleText))
        UI::Text_Virtual_set_text(self->titleText, TopicListFormat(kTopicListTitleKey, {chapterName}));
    TopicListLog(LogType::Log, "TopicListView: chapter " + std::to_string(self->chapter) + " (" + ScriptText(TopicCatalog_GetChapterKey(self->chapter)) + ") in \"" +
                                   ScriptText(language) + "\": " + std::to_string(self->sectionProgress->_size) + " sections, " + std::to_string(self->entryCount) +
                                   " entries, " + std::to_string(self->completedCount) + " ticked.");
    TopicListView_UpdateProgressText(self);
    TopicListUnloadAsset(textAsset);
}

UI::Text* TopicListView_AddSectionHeader(TopicListView* self)
{
    GameObject* copy = TopicListCopyUnderContent(self, self->sectionTemplate);
    return reinterpret_cast<UI::Text*>(GameObject_GetComponentInChildrenOf(copy, ZolvaEngine_UI_Text, false));
}

void TopicListView_AddEntryRow(TopicListView* self, TopicListEntry* entry, UI::Text* header, int32_t s)
{
    GameObject* copy = TopicListCopyUnderContent(self, self->entryTemplate);
    auto* row = reinterpret_cast<TopicListRow*>(GameObject_GetComponentOf(copy, App_TopicListRow));
    if (!TopicListAlive(row))
        kavrin_raise_null_reference();
    TopicListRow_SetText(row, entry->text);
    auto* tick = reinterpret_cast<TopicListTick*>(kavrin_object_new(App_TopicListView_Tick));
    tick->view = self;
    tick->entry = entry;
    tick->sectionHeader = header;
    tick->section = s;
    static kavrin::Method* method = kavrin_class_get_method_from_name(App_TopicListView_Tick, "OnValueChanged", 1);
    auto* listener = reinterpret_cast<Events::EventCallback1<bool>*>(kavrin_delegate_new(Events::EventCallbackClass<bool>(), &tick->header, method));
    TopicListRow_SetChecked(row, entry->completed, listener);
    TopicListRow_AddTopicLinks(row, entry);
    TopicListLog(LogType::Log, "TopicListView: row " + ScriptText(entry->key) + (entry->completed ? " (ticked): " : " (open): ") + ScriptText(entry->text));
}

void TopicListView_CountEntry(TopicListView* self, bool completed)
{
    self->entryCount += 1;
    const int32_t sections = self->sectionProgress->_size;
    if (sections > 0)
        SectionProgress_Add(kavrin::list_detail::GetItem(self->sectionProgress, sections - 1), completed);
    if (completed)
        self->completedCount += 1;
}

void TopicListView_AdjustCompleted(TopicListView* self, int32_t s, bool on)
{
    SectionProgress* section = TopicListSectionAt(self, s);
    const int32_t step = on ? 1 : -1;
    self->completedCount += step;
    section->completed += step;
}

void TopicListView_UpdateProgressText(TopicListView* self)
{
    if (!TopicListAlive(self->progressText))
        return;
    String* text = TopicListFormat(kTopicListProgressKey, {TopicListNumber(self->completedCount), TopicListNumber(self->entryCount),
                                                           TopicListNumber(MathUtil_PercentOfInts(self->completedCount, self->entryCount))});
    UI::Text_Virtual_set_text(self->progressText, text);
    TopicListLog(LogType::Log, "TopicListView: progress \"" + ScriptText(text) + "\"");
}

void TopicListView_UpdateSectionText(TopicListView* self, UI::Text* header, int32_t s)
{
    if (!TopicListAlive(header))
        return;
    SectionProgress* section = TopicListSectionAt(self, s);
    String* title = s < self->sectionTitles->_size ? kavrin::list_detail::GetItem(self->sectionTitles, s) : TopicListText("");
    UI::Text_Virtual_set_text(header, TopicListFormat(kTopicListSectionKey, {title, TopicListNumber(MathUtil_PercentOfInts(section->completed, section->total))}));
}

Object* TopicListView_get_LinkedObject(TopicListView* self) { return self->linkedObject; }

void TopicListView_SetHooks(const TopicListViewHooks& hooks) { s_TopicListViewHooks = hooks; }

void TopicListView_ResetForTests()
{
    s_TopicListViewHooks = {};
    SingletonBehaviour_ResetForTests<TopicListView>();
    TopicListView_cctor();
}

namespace
{
void TopicListTick_OnValueChanged(TopicListTick* self, bool on)
{
    TopicListEntry_SaveState(self->entry->key, on ? 1 : 0);
    self->entry->completed = on;
    TopicListView_AdjustCompleted(self->view, self->section, on);
    TopicListView_UpdateSectionText(self->view, self->sectionHeader, self->section);
    TopicListView_UpdateProgressText(self->view);
    AnalyticsEvents_LogEvent(TopicListText(kTopicListCategory), TopicListText(kTopicListTickAction), nullptr, -1);
    TopicListLog(LogType::Log, "TopicListView: " + ScriptText(self->entry->key) + (on ? " ticked" : " unticked") + "; saved count " +
                                   std::to_string(TopicListView_GetSavedCount()) + ".");
}

void TopicListChapterHandler_OnValueChanged(TopicListChapterHandler* self, bool on)
{
    if (!on || !TopicListOverlayBlocking())
        return;
    TopicListView_ShowChapter(self->view, self->chapter);
    // DeviceInfo.IsLargeScreenDefault: on a narrow screen the page indicator's toggle goes off.
    if (ScreenWatcher_IsNarrow(-1.0f) && s_TopicListViewHooks.switchOffPageIndicator != nullptr)
        s_TopicListViewHooks.switchOffPageIndicator();
    else if (CompactLayout_get_Instance() != nullptr)
        CompactLayout_ClosePanelIfNarrow();
}
}
}

using namespace App;

KAVRIN_LIST_INSTANCE(List_AppSectionProgress, App::SectionProgress*, "App.SectionProgress", kAppScriptAssembly)
KAVRIN_LIST_INSTANCE(List_AppTopicEntry, App::TopicEntry*, "App.TopicEntry", kAppScriptAssembly)

KAVRIN_BEGIN_CLASS(App_SectionProgress, SectionProgress, kAppScriptAssembly, "public class App.SectionProgress")
    KAVRIN_FIELD(completed, "private")
    KAVRIN_FIELD(total, "private")
    KAVRIN_METHOD(SectionProgress_get_completed, "public get_completed()")
    KAVRIN_METHOD(SectionProgress_set_completed, "public set_completed(value)")
    KAVRIN_METHOD(SectionProgress_get_total, "public get_total()")
    KAVRIN_METHOD(SectionProgress_set_total, "public set_total(value)")
    KAVRIN_METHOD(SectionProgress_Add, "public Add(completed)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_TopicListEntry, TopicListEntry, kAppScriptAssembly, "public class App.TopicListEntry")
    KAVRIN_FIELD(text, "private")
    KAVRIN_FIELD(topics, "private")
    KAVRIN_FIELD(completed, "private")
    KAVRIN_FIELD(key, "private")
    KAVRIN_METHOD(TopicListEntry_ctor, "public .ctor(key, text, topics)")
    KAVRIN_METHOD(TopicListEntry_set_completed, "public set_completed(value)")
    KAVRIN_METHOD(TopicListEntry_SaveState, "public static SaveState(key, value)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_TopicListView_Tick, TopicListTick, kAppScriptAssembly, "private sealed class App.TopicListView/Tick")
    KAVRIN_FIELD(view, "public")
    KAVRIN_FIELD(entry, "public")
    KAVRIN_FIELD(sectionHeader, "public")
    KAVRIN_FIELD(section, "public")
    KAVRIN_METHOD(TopicListTick_OnValueChanged, "public OnValueChanged(on)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_TopicListView_ChapterHandler, TopicListChapterHandler, kAppScriptAssembly, "private sealed class App.TopicListView/ChapterHandler")
    KAVRIN_FIELD(view, "public")
    KAVRIN_FIELD(chapter, "public")
    KAVRIN_METHOD(TopicListChapterHandler_OnValueChanged, "public OnValueChanged(on)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_TopicListView, TopicListView, kAppScriptAssembly, "public class App.TopicListView : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(sectionTemplate, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(entryTemplate, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(chapterToggles, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(scrollRect, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(titleText, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(progressText, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(sectionTitles, "[System.NonSerialized] private")
    KAVRIN_FIELD(sectionProgress, "[System.NonSerialized] private")
    KAVRIN_FIELD(entryCount, "[System.NonSerialized] private")
    KAVRIN_FIELD(completedCount, "[System.NonSerialized] private")
    KAVRIN_FIELD(chapter, "[System.NonSerialized] private")
    KAVRIN_FIELD(linkedObject, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(reloadHandler, "[System.NonSerialized] private")
    KAVRIN_STATICS(TopicListViewStatics)
    KAVRIN_STATIC_FIELD(totalCount, "private static int")
    KAVRIN_STATIC_FIELD(savedCount, "private static int")
    KAVRIN_STATIC_FIELD(sectionName, "private static object")
    KAVRIN_METHOD(TopicListView_cctor, ".cctor()")
    KAVRIN_METHOD(TopicListView_ctor, "public .ctor()")
    KAVRIN_METHOD(TopicListView_Awake, "private Awake()")
    KAVRIN_METHOD(TopicListView_OnDestroy, "private OnDestroy()")
    KAVRIN_METHOD(TopicListView_get_Instance, "public static get_Instance()")
    KAVRIN_METHOD(TopicListView_GetTotalCount, "public static GetTotalCount()")
    KAVRIN_METHOD(TopicListView_GetSavedCount, "public static GetSavedCount()")
    KAVRIN_METHOD(TopicListView_SetSavedCount, "public static SetSavedCount(n)")
    KAVRIN_METHOD(TopicListView_GetEntryKey, "public static GetEntryKey(id)")
    KAVRIN_METHOD(TopicListView_FindTopicRow, "public static FindTopicRow(section, topicId)")
    KAVRIN_METHOD(TopicListView_SetExpanded, "public SetExpanded(open)")
    KAVRIN_METHOD(TopicListView_ShowChapter, "public ShowChapter(i)")
    KAVRIN_METHOD(TopicListView_Reload, "public Reload()")
    KAVRIN_METHOD(TopicListView_ScrollToTop, "public ScrollToTop()")
    KAVRIN_METHOD(TopicListView_Open, "public Open()")
    KAVRIN_METHOD(TopicListView_Close, "public Close()")
    KAVRIN_METHOD(TopicListView_get_LinkedObject, "public get_LinkedObject()")
    KAVRIN_METHOD(TopicListView_LoadChapter, "private LoadChapter(textAsset)")
    KAVRIN_METHOD(TopicListView_AddSectionHeader, "private AddSectionHeader()")
    KAVRIN_METHOD(TopicListView_AddEntryRow, "private AddEntryRow(entry, header, s)")
    KAVRIN_METHOD(TopicListView_CountEntry, "private CountEntry(completed)")
    KAVRIN_METHOD(TopicListView_AdjustCompleted, "private AdjustCompleted(s, on)")
    KAVRIN_METHOD(TopicListView_UpdateProgressText, "private UpdateProgressText()")
    KAVRIN_METHOD(TopicListView_UpdateSectionText, "private UpdateSectionText(header, s)")
KAVRIN_END_CLASS()
