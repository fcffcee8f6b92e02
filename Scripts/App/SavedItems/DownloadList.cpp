// App.DownloadList: the saved list's files, order, headers, migration and thumbnails.

#include "Scripts/App/SavedItems/DownloadList.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Base/StaticInstance.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/PlayerPrefs.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <string>
#include <vector>

KAVRIN_DECLARE_CLASS(HashSet_AppBundleNames);
KAVRIN_DECLARE_CLASS(ZolvaEngine_WaitForFixedUpdate);

namespace App
{
namespace
{
KAVRIN_EXTERN(DownloadListDataPath, "ZolvaEngine.Application::get_persistentDataPath()", kavrin::String*());
KAVRIN_EXTERN(DownloadListUnloadUnused, "ZolvaEngine.Resources::UnloadUnusedAssets()", kavrin::Object*());

namespace hs = kavrin::hashset_detail;
namespace ls = kavrin::list_detail;

kavrin::String* ListText(const std::string& text) { return kavrin_string_new(text.c_str()); }
std::string ListUtf8(kavrin::String* text) { return ZolvaEngine::ScriptText(text); }
std::string ListData() { return ListUtf8(DownloadListDataPath()); }

void ListLog(ZolvaEngine::LogType type, const std::string& text) { ZolvaEngine::Debug_LogText(type, text.c_str(), nullptr); }

TopicSection* ListAsHeader(CatalogItem* item)
{
    return item != nullptr ? reinterpret_cast<TopicSection*>(kavrin_object_isinst(&item->header, App_TopicSection)) : nullptr;
}
SavedView* ListAsView(CatalogItem* item)
{
    return item != nullptr ? reinterpret_cast<SavedView*>(kavrin_object_isinst(&item->header, App_SavedView)) : nullptr;
}
ContentEntry* ListAsContent(CatalogItem* item)
{
    return item != nullptr ? reinterpret_cast<ContentEntry*>(kavrin_object_isinst(&item->header, App_ContentEntry)) : nullptr;
}

// The id a catalogue entry is saved under; null for items without one.
kavrin::String* ListIdOf(CatalogItem* entry)
{
    ContentEntry* content = ListAsContent(entry);
    return content != nullptr ? ContentEntry_get_Id(content) : nullptr;
}

kavrin::List<CatalogItem*>* ListItemsOrLog()
{
    kavrin::List<CatalogItem*>* items = DownloadList_get_Items();
    if (items == nullptr)
        ListLog(ZolvaEngine::LogType::Warning, "DownloadList: there is no catalogue, so there is no saved list.");
    return items;
}

void ListAppendHiddenHeaders(DownloadList* self, kavrin::List<CatalogItem*>* items)
{
    auto it = hs::GetEnumerator(self->HiddenHeaders);
    while (hs::EnumeratorMoveNext(&it))
        ls::Add(items, hs::EnumeratorGetCurrent(&it));
}

// Ordered as the default culture compares text: letters without regard to case first, then lower
// case before upper case, then the code units.
int32_t ListCompareTitles(kavrin::String* a, kavrin::String* b)
{
    if (a == b)
        return 0;
    if (a == nullptr)
        return -1;
    if (b == nullptr)
        return 1;
    const char16_t* x = kavrin_string_chars(a);
    const char16_t* y = kavrin_string_chars(b);
    const int32_t nx = kavrin_string_length(a);
    const int32_t ny = kavrin_string_length(b);
    const int32_t n = nx < ny ? nx : ny;
    for (int32_t i = 0; i < n; ++i)
    {
        const char16_t fx = bcl::Char_ToLower(x[i]);
        const char16_t fy = bcl::Char_ToLower(y[i]);
        if (fx != fy)
            return fx < fy ? -1 : 1;
    }
    if (nx != ny)
        return nx < ny ? -1 : 1;
    for (int32_t i = 0; i < n; ++i)
        if (x[i] != y[i])
            return bcl::Char_IsLower(x[i]) ? -1 : 1;
    return 0;
}

bool ListValidStem(const std::string& stem)
{
    if (stem.empty() || stem.size() > kSavedViewMaxIdLength)
        return false;
    for (char c : stem)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-'))
            return false;
    return true;
}

// Moves a file as read, write and delete through the sandboxed file access; a missing source is
// logged and skipped.
void ListMoveFile(const std::string& from, kavrin::String* to)
{
    kavrin::String* source = ListText(from);
    if (!bcl::File_Exists(source))
    {
        ListLog(ZolvaEngine::LogType::Warning, "DownloadList: the old snapshot file \"" + from + "\" is missing; it is not moved.");
        return;
    }
    bcl::File_WriteAllBytes(to, bcl::File_ReadAllBytes(source));
    bcl::File_Delete(source);
}

// A record that does not read is moved beside itself under a free "<name>.damaged[.n]" (a name
// no later listing reads as a record, and none already there is replaced), so it is kept for
// inspection and the next start does not trip over it again. Empty when it could not be moved.
std::string ListKeepAside(const std::string& path)
{
    std::string aside = path + kDownloadListDamagedSuffix;
    for (int i = 1; bcl::File_Exists(ListText(aside)); ++i)
    {
        if (i >= 1000)
            return std::string();
        aside = path + kDownloadListDamagedSuffix + "." + std::to_string(i);
    }
    try
    {
        bcl::File_WriteAllBytes(ListText(aside), bcl::File_ReadAllBytes(ListText(path)));
    }
    catch (const kavrin::ManagedException&)
    {
        return std::string();
    }
    std::string problem;
    if (!bcl::File_DeleteQuietly(path, problem))
        ListLog(ZolvaEngine::LogType::Warning, "DownloadList: the damaged record \"" + path + "\" is copied aside but stays: " + problem);
    return aside;
}
// One unreadable thumbnail (a file gone or damaged) must not stop the others nor the load's end,
// which the list screen waits for: it is logged and its row shows none.
void ListPrepareThumbnail(SavedView* view)
{
    try
    {
        FileRequest::PrepareThumbnail(view);
    }
    catch (const kavrin::ManagedException& raised)
    {
        auto* exception = reinterpret_cast<kavrin::corlib::Exception*>(raised.exception());
        ListLog(ZolvaEngine::LogType::Error, "DownloadList: the thumbnail of \"" + ListUtf8(CatalogItem_CallGetName(&view->base.base)) +
                                                 "\" cannot be read: " + (exception ? ListUtf8(exception->_message) : std::string()));
    }
}

DownloadListHooks s_DownloadListHooks;
}

// ---- instance ----

void DownloadList_ctor(DownloadList* self)
{
    self->savedIds = reinterpret_cast<kavrin::HashSet<kavrin::String*>*>(kavrin_object_new(HashSet_AppBundleNames));
    self->HiddenHeaders = reinterpret_cast<kavrin::HashSet<CatalogItem*>*>(kavrin_object_new(HashSet_AppCatalogItem));
}

// The handle that keeps the one instance alive for the collector.
uint32_t s_DownloadListHandle = 0;

DownloadList* DownloadList_get_Instance()
{
    return StaticInstance_get_Instance<DownloadList>([] {
        auto* made = reinterpret_cast<DownloadList*>(kavrin_object_new(App_DownloadList));
        s_DownloadListHandle = kavrin_gchandle_new(&made->header, false);
        DownloadList_ctor(made);
        return made;
    });
}

kavrin::HashSet<CatalogItem*>* DownloadList_get_HiddenHeaders(DownloadList* self) { return self->HiddenHeaders; }

void DownloadList_AddChapterEntry(DownloadList* self, ChapterMarker* marker)
{
    if (marker != nullptr)
        hs::Add(self->HiddenHeaders, &marker->base.base);
}
void DownloadList_set_HiddenHeaders(DownloadList* self, kavrin::HashSet<CatalogItem*>* value) { self->HiddenHeaders = value; }

kavrin::List<CatalogItem*>* DownloadList_get_Items()
{
    const SavedViewCatalog& catalog = SavedView_GetCatalog();
    return catalog.getList != nullptr ? catalog.getList(2) : nullptr;
}

// ---- loading and saving ----

void DownloadList_Refresh(DownloadList* self)
{
    const std::string data = ListData();
    kavrin::String* folder = ListText(data + kDownloadListRecordsFolder);
    if (!bcl::Directory_Exists(folder))
        return;
    kavrin::List<CatalogItem*>* items = ListItemsOrLog();
    if (items == nullptr)
        return;
    const SavedViewCatalog& catalog = SavedView_GetCatalog();
    kavrin::ArrayOf<kavrin::String*>* files = bcl::Directory_GetFiles(folder);
    for (uint32_t f = 0; files != nullptr && f < files->length; ++f)
    {
        kavrin::String* path = (*files)[f];
        const std::string text = ListUtf8(path);
        if (text.find(kDownloadListIgnoredMarker) != std::string::npos)
            continue;
        const size_t dot = text.rfind('.');
        const size_t slash = text.rfind('/');
        const std::string extension = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? text.substr(dot) : std::string();
        if (extension == kDownloadListIdsExtension)
        {
            const std::string whole = ListUtf8(bcl::File_ReadAllText(path));
            hs::Clear(self->savedIds);
            size_t start = 0;
            for (;;)
            {
                const size_t end = whole.find(kDownloadListIdSeparator, start);
                hs::Add(self->savedIds, ListText(whole.substr(start, end == std::string::npos ? std::string::npos : end - start)));
                if (end == std::string::npos)
                    break;
                start = end + 1;
            }
            std::vector<std::string> orphans;
            auto it = hs::GetEnumerator(self->savedIds);
            while (hs::EnumeratorMoveNext(&it))
            {
                kavrin::String* id = hs::EnumeratorGetCurrent(&it);
                if (kavrin_string_length(id) == 0)
                    continue;
                TopicEntry* found = catalog.findTopic != nullptr ? catalog.findTopic(id) : nullptr;
                if (found != nullptr)
                    ls::Add(items, &found->base.base.base);
                else
                    orphans.push_back(ListUtf8(id));
            }
            for (const std::string& orphan : orphans)
            {
                ListLog(ZolvaEngine::LogType::Log, kDownloadListOrphanStart + orphan + kDownloadListOrphanEnd);
                hs::Remove(self->savedIds, ListText(orphan));
            }
        }
        else if (extension == kDownloadListRecordExtension)
        {
            std::string problem;
            SavedView* view = SavedView_ReadRecord(bcl::File_ReadAllText(path), problem);
            if (view == nullptr)
            {
                const std::string aside = ListKeepAside(text);
                ListLog(ZolvaEngine::LogType::Error, "DownloadList: the record \"" + text + "\" is skipped: " + problem + "." +
                                                         (aside.empty() ? std::string(" It stays where it is.") : " It is kept aside as \"" + aside + "\"."));
                continue;
            }
            ls::Add(items, &FileRequest::Start(view, nullptr)->base.base);
        }
    }
    if (ls::GetCount(items) > 0)
        ListAppendHiddenHeaders(self, items);
    DownloadList_SortItems();
    if (ls::GetCount(items) > 0)
        DownloadList_RemoveEmptyHeaders(self);
    DownloadList_SaveIds(self);
}

kavrin::String* DownloadList_JoinIds(kavrin::String* first, kavrin::String* second)
{
    return ListText(ListUtf8(first) + kDownloadListIdSeparator + ListUtf8(second));
}

void DownloadList_SaveIds(DownloadList* self)
{
    kavrin::String* path = ListText(ListData() + kDownloadListIdsPath);
    if (hs::GetCount(self->savedIds) == 0)
    {
        if (bcl::File_Exists(path))
            bcl::File_Delete(path);
        return;
    }
    kavrin::String* joined = nullptr;
    auto it = hs::GetEnumerator(self->savedIds);
    while (hs::EnumeratorMoveNext(&it))
    {
        kavrin::String* id = hs::EnumeratorGetCurrent(&it);
        joined = joined == nullptr ? id : DownloadList_JoinIds(joined, id);
    }
    kavrin::String* folder = ListText(ListData() + kDownloadListRecordsFolder);
    if (!bcl::Directory_Exists(folder))
        bcl::Directory_CreateDirectory(folder);
    bcl::File_WriteAllText(path, joined);
}

// ---- saved state ----

bool DownloadList_Contains(DownloadList* self, CatalogItem* entry)
{
    kavrin::String* id = ListIdOf(entry);
    return id != nullptr && hs::Contains(self->savedIds, id);
}

void DownloadList_ToggleItem(DownloadList* self, CatalogItem* entry) { DownloadList_SetSaved(self, entry, !DownloadList_Contains(self, entry)); }

void DownloadList_ToggleById(DownloadList* self, kavrin::String* id)
{
    const SavedViewCatalog& catalog = SavedView_GetCatalog();
    TopicEntry* entry = catalog.findTopic != nullptr ? catalog.findTopic(id) : nullptr;
    if (entry == nullptr)
    {
        ListLog(ZolvaEngine::LogType::Error, "DownloadList: there is no catalogue entry \"" + ListUtf8(id) + "\" to save.");
        return;
    }
    DownloadList_ToggleItem(self, &entry->base.base.base);
}

void DownloadList_SetSaved(DownloadList* self, CatalogItem* entry, bool saved)
{
    kavrin::String* id = ListIdOf(entry);
    if (id == nullptr)
    {
        ListLog(ZolvaEngine::LogType::Error, "DownloadList: only catalogue entries with an id can be saved.");
        return;
    }
    if (saved)
    {
        hs::Add(self->savedIds, id);
        DownloadList_AddItem(self, entry);
    }
    else
    {
        hs::Remove(self->savedIds, id);
        DownloadList_Remove(self, entry);
    }
    DownloadList_SaveIds(self);
}

// ---- the list ----

void DownloadList_AddItem(DownloadList* self, CatalogItem* entry)
{
    kavrin::List<CatalogItem*>* items = ListItemsOrLog();
    if (items == nullptr)
        return;
    ListAppendHiddenHeaders(self, items);
    ls::Add(items, entry);
    DownloadList_SortItems();
    DownloadList_RemoveEmptyHeaders(self);
}

void DownloadList_RemoveEmptyHeaders(DownloadList* self)
{
    kavrin::List<CatalogItem*>* items = DownloadList_get_Items();
    hs::Clear(self->HiddenHeaders);
    if (items == nullptr)
        return;
    int32_t i = 0;
    while (i < ls::GetCount(items))
    {
        CatalogItem* item = ls::GetItem(items, i);
        const bool last = i + 1 == ls::GetCount(items);
        if (ListAsHeader(item) != nullptr && (last || ListAsHeader(ls::GetItem(items, i + 1)) != nullptr))
        {
            hs::Add(self->HiddenHeaders, item);
            ls::RemoveAt(items, i);
            continue;
        }
        ++i;
    }
}

void DownloadList_Remove(DownloadList* self, CatalogItem* entry)
{
    kavrin::List<CatalogItem*>* items = ListItemsOrLog();
    if (items == nullptr)
        return;
    const int32_t at = ls::IndexOf(items, entry);
    if (at < 0)
    {
        ListLog(ZolvaEngine::LogType::Error, "DownloadList: the item to remove is not in the saved list.");
        return;
    }
    ls::RemoveAt(items, at);
    int32_t header = at - 1;
    while (header >= 0 && ListAsHeader(ls::GetItem(items, header)) == nullptr)
        --header;
    if (header < 0)
        return;
    if (header + 1 == ls::GetCount(items) || ListAsHeader(ls::GetItem(items, header + 1)) != nullptr)
    {
        hs::Add(self->HiddenHeaders, ls::GetItem(items, header));
        ls::RemoveAt(items, header);
    }
}

int32_t DownloadList_CompareItems(CatalogItem* a, CatalogItem* b)
{
    const int32_t ia = ContentItem::SortIndex(a);
    const int32_t ib = ContentItem::SortIndex(b);
    if (ia != ib)
        return ia < ib ? -1 : 1;
    SavedView* va = ListAsView(a);
    SavedView* vb = ListAsView(b);
    if (va == nullptr && vb == nullptr)
    {
        // Undefined by the order itself: a header before the entries of its section.
        const bool ha = ListAsHeader(a) != nullptr;
        const bool hb = ListAsHeader(b) != nullptr;
        return ha == hb ? 0 : (ha ? -1 : 1);
    }
    if (va == nullptr)
        return -1;
    if (vb == nullptr)
        return 1;
    const int32_t sa = FileRequest::get_State(va);
    const int32_t sb = FileRequest::get_State(vb);
    if (sa != sb)
        return sa == 0 ? -1 : 1;
    return ListCompareTitles(ContentItem::Title(a), ContentItem::Title(b));
}

void DownloadList_SortItems()
{
    kavrin::List<CatalogItem*>* items = DownloadList_get_Items();
    if (items == nullptr)
        return;
    // In place, stably: the list is short and nothing is copied out of managed memory.
    const int32_t count = ls::GetCount(items);
    for (int32_t i = 1; i < count; ++i)
    {
        CatalogItem* moving = ls::GetItem(items, i);
        int32_t j = i - 1;
        while (j >= 0 && DownloadList_CompareItems(ls::GetItem(items, j), moving) > 0)
        {
            ls::SetItem(items, j + 1, ls::GetItem(items, j));
            --j;
        }
        ls::SetItem(items, j + 1, moving);
    }
}

// ---- thumbnails ----

kavrin::IEnumerator* DownloadList_LoadThumbnailsRange(DownloadList*, int32_t first, int32_t end, ZolvaEngine::Events::EventCallback* onDone)
{
    kavrin::List<CatalogItem*>* items = DownloadList_get_Items();
    if (items != nullptr)
    {
        const int32_t count = ls::GetCount(items);
        int32_t index = first < 0 ? 0 : first;
        const int32_t highest = count - 1 > 0 ? count - 1 : 0;
        if (index > highest)
            index = highest;
        for (; index < end && index < ls::GetCount(items); ++index)
            if (SavedView* view = ListAsView(ls::GetItem(items, index)))
                ListPrepareThumbnail(view);
    }
    co_yield kavrin_object_new(ZolvaEngine_WaitForFixedUpdate);
    ZolvaEngine::PlayerPrefs_SetInt(ListText(kDownloadListBusyKey), -1);
    DownloadListUnloadUnused();
    if (onDone != nullptr)
        kavrin::InvokeDelegate<void>(&onDone->base);
}

kavrin::IEnumerator* DownloadList_LoadThumbnails(DownloadList* self, ZolvaEngine::Events::EventCallback* onDone)
{
    kavrin::List<CatalogItem*>* items = DownloadList_get_Items();
    return DownloadList_LoadThumbnailsRange(self, 0, items != nullptr ? ls::GetCount(items) : 0, onDone);
}

void DownloadList_UnloadThumbnails()
{
    if (kavrin::List<CatalogItem*>* items = DownloadList_get_Items())
        for (int32_t i = 0; i < ls::GetCount(items); ++i)
            if (SavedView* view = ListAsView(ls::GetItem(items, i)))
                FileRequest::ResetProgress(view);
    DownloadListUnloadUnused();
    kavrin_gc_collect(kavrin_gc_max_generation());
}

// ---- migration ----

void DownloadList_MigrateFromPreferences(DownloadList* self)
{
    const std::string data = ListData();
    if (!bcl::Directory_Exists(ListText(data + kDownloadListRecordsFolder)))
        for (const char* folder : {kDownloadListRecordsFolder, kDownloadListPictureFolder, kDownloadListThumbnailFolder})
            bcl::Directory_CreateDirectory(ListText(data + folder));
    kavrin::String* countKey = ListText(kDownloadListOldCountKey);
    if (!ZolvaEngine::PlayerPrefs_HasKey(countKey))
        return;
    // No text reads as 0; any other text that is no number raises before anything moves.
    kavrin::String* countText = ZolvaEngine::PlayerPrefs_GetStringDefault(countKey, kavrin_string_empty());
    const int32_t count = kavrin_string_length(countText) == 0 ? 0 : bcl::Convert_ToInt32(countText);
    for (int32_t i = 0; i < count; ++i)
    {
        const std::string prefix = std::string(kDownloadListOldPrefixKey) + std::to_string(i);
        kavrin::String* prefixKey = ListText(prefix);
        const std::string value = ListUtf8(ZolvaEngine::PlayerPrefs_GetStringDefault(prefixKey, kavrin_string_empty()));
        const size_t separator = value.find(kDownloadListOldSeparator);
        if (value.empty() || separator == std::string::npos)
            continue;
        const std::string idPart = value.substr(0, separator);
        const std::string stem = value.substr(separator + std::char_traits<char>::length(kDownloadListOldSeparator));
        if (!ListValidStem(stem))
        {
            ListLog(ZolvaEngine::LogType::Error, "DownloadList: the old snapshot " + std::to_string(i) + " names the file \"" + stem +
                                                     "\", which may not name files; it is not migrated.");
            continue;
        }
        kavrin::String* widthKey = ListText(prefix + kDownloadListOldWidthSuffix);
        kavrin::String* heightKey = ListText(prefix + kDownloadListOldHeightSuffix);
        kavrin::String* titleKey = ListText(prefix + kDownloadListOldTitleSuffix);
        const int32_t width = ZolvaEngine::PlayerPrefs_GetIntDefault(widthKey, 0);
        const int32_t height = ZolvaEngine::PlayerPrefs_GetIntDefault(heightKey, 0);
        kavrin::String* title = ListText(stem);
        const bool hasTitle = ZolvaEngine::PlayerPrefs_HasKey(titleKey);
        if (hasTitle)
        {
            title = ZolvaEngine::PlayerPrefs_GetStringDefault(titleKey, kavrin_string_empty());
            ZolvaEngine::PlayerPrefs_DeleteKey(titleKey);
        }
        SavedView* view = FileRequest::ctorWithSize(title, width, height, ListText(idPart));
        DownloadList_AddItem(self, &view->base.base);
        FileRequest::SaveToDisk(view);
        ListMoveFile(data + kDownloadListOldFolder + stem + kDownloadListOldPictureExtension, FileRequest::GetCachePath(view));
        ListMoveFile(data + kDownloadListOldFolder + stem + kDownloadListOldThumbnailSuffix, FileRequest::GetLocalPath(view));
        ZolvaEngine::PlayerPrefs_DeleteKey(widthKey);
        ZolvaEngine::PlayerPrefs_DeleteKey(heightKey);
        if (ZolvaEngine::PlayerPrefs_HasKey(prefixKey))
            ZolvaEngine::PlayerPrefs_DeleteKey(prefixKey);
    }
    ZolvaEngine::PlayerPrefs_DeleteKey(countKey);
}

void DownloadList_SetHooks(const DownloadListHooks& hooks) { s_DownloadListHooks = hooks; }
const DownloadListHooks& DownloadList_GetHooks() { return s_DownloadListHooks; }

void DownloadList_ResetForTests()
{
    if (s_DownloadListHandle != 0)
        kavrin_gchandle_free(s_DownloadListHandle);
    s_DownloadListHandle = 0;
    StaticInstance_ResetForTests<DownloadList>();
    s_DownloadListHooks = DownloadListHooks{};
}
}

using namespace App;

KAVRIN_HASHSET_INSTANCE(HashSet_AppCatalogItem, App::CatalogItem*, "App.CatalogItem", App::kAppScriptAssembly)

KAVRIN_BEGIN_CLASS(App_DownloadList, DownloadList, kAppScriptAssembly, "public class App.DownloadList")
    KAVRIN_FIELD(savedIds, "private System.Collections.Generic.HashSet`1<string>")
    KAVRIN_FIELD(HiddenHeaders, "private System.Collections.Generic.HashSet`1<App.CatalogItem>")
    KAVRIN_METHOD(DownloadList_ctor, "public .ctor()")
    KAVRIN_METHOD(DownloadList_get_Instance, "public static get_Instance()")
    KAVRIN_METHOD(DownloadList_get_HiddenHeaders, "public get_HiddenHeaders()")
    KAVRIN_METHOD(DownloadList_set_HiddenHeaders, "public set_HiddenHeaders(value)")
    KAVRIN_METHOD(DownloadList_AddChapterEntry, "public AddChapterEntry(marker)")
    KAVRIN_METHOD(DownloadList_get_Items, "public static get_Items()")
    KAVRIN_METHOD(DownloadList_Refresh, "public Refresh()")
    KAVRIN_METHOD(DownloadList_MigrateFromPreferences, "public MigrateFromPreferences()")
    KAVRIN_METHOD(DownloadList_Contains, "public Contains(entry)")
    KAVRIN_METHOD(DownloadList_ToggleItem, "public ToggleItem(entry)")
    KAVRIN_METHOD(DownloadList_ToggleById, "public ToggleById(id)")
    KAVRIN_METHOD(DownloadList_SetSaved, "public SetSaved(entry, saved)")
    KAVRIN_METHOD(DownloadList_AddItem, "public AddItem(entry)")
    KAVRIN_METHOD(DownloadList_Remove, "public Remove(entry)")
    KAVRIN_METHOD(DownloadList_SaveIds, "public SaveIds()")
    KAVRIN_METHOD(DownloadList_JoinIds, "private static JoinIds(first, second)")
    KAVRIN_METHOD(DownloadList_SortItems, "public static SortItems()")
    KAVRIN_METHOD(DownloadList_CompareItems, "private static CompareItems(a, b)")
    KAVRIN_METHOD(DownloadList_RemoveEmptyHeaders, "public RemoveEmptyHeaders()")
    KAVRIN_METHOD(DownloadList_LoadThumbnails, "public LoadThumbnails(onDone)")
    KAVRIN_METHOD(DownloadList_LoadThumbnailsRange, "public LoadThumbnails(first, end, onDone)")
    KAVRIN_METHOD(DownloadList_UnloadThumbnails, "public static UnloadThumbnails()")
    KAVRIN_METHOD(DownloadList_CaptureSnapshot, "public CaptureSnapshot(title, referenceId, x, y, width, height, entry)")
    KAVRIN_METHOD(DownloadList_CaptureSnapshotForEntry, "public CaptureSnapshot(title, entry, x, y, width, height)")
    KAVRIN_METHOD(DownloadList_CaptureSnapshotForId, "public CaptureSnapshot(title, referenceId, x, y, width, height)")
    KAVRIN_METHOD(DownloadList_DefaultTitle, "public static DefaultTitle(title)")
    KAVRIN_METHOD(DownloadList_Downscale, "public static Downscale(source, width, height)")
    // The names the topic screens and list views of the first part use.
    KAVRIN_METHOD(DownloadList_SetSaved, "public SetSelected(entry, saved)")
    KAVRIN_METHOD(DownloadList_MigrateFromPreferences, "public LoadFromDisk()")
    KAVRIN_METHOD(DownloadList_LoadThumbnails, "public CreateRow(onDone)")
    KAVRIN_METHOD(DownloadList_CaptureSnapshotForEntry, "public AddRow(title, entry, x, y, width, height)")
KAVRIN_END_CLASS()
