#pragma once

// App.DownloadList: the user's saved list, the topic table's list 2. It holds section headers
// (the catalogue's headings, hidden while no entry lies below them), catalogue entries the user
// marked as saved (kept as a set of their ids in a text file) and saved views (snapshot records,
// App.SavedView). It loads and saves the list in the persistent data folder, keeps it sorted by
// index, migrates snapshots of the older preference-based storage, prepares and releases
// thumbnails, and captures new snapshots of the screen (CaptureSnapshot).
//
// Names read from disk or preferences are outside input: a saved view whose record id may not name
// files is skipped (logged), and an old snapshot whose file stem is not letters, digits, "_" and
// "-" is not migrated (logged), so that neither can reach files outside their folders.

#include "Scripts/App/SavedItems/SavedView.h"

#include "Platform/Kavrin/KavrinCoroutine.h"
#include "Platform/Kavrin/KavrinHashSet.h"
#include "Platform/Kavrin/KavrinList.h"

#include <cstdint>
#include <string>

namespace App
{
// Files below the persistent data folder.
inline constexpr const char kDownloadListIdsPath[] = "/SavedViews/Records/saved.ids";
inline constexpr const char kDownloadListRecordsFolder[] = "/SavedViews/Records";
inline constexpr const char kDownloadListPictureFolder[] = "/SavedViews/Pictures";
inline constexpr const char kDownloadListThumbnailFolder[] = "/SavedViews/Thumbnails";
inline constexpr const char kDownloadListIdsExtension[] = ".ids";
inline constexpr const char kDownloadListRecordExtension[] = ".xml";
// Files whose path holds this are left alone (the copies some file systems make beside a file).
inline constexpr const char kDownloadListIgnoredMarker[] = "/._";
inline constexpr char kDownloadListIdSeparator = '\n';
inline constexpr const char kDownloadListOrphanStart[] = "DownloadList: the saved id \"";
inline constexpr const char kDownloadListOrphanEnd[] = "\" names no catalogue entry; it is dropped.";
// The older preference-based snapshot storage.
inline constexpr const char kDownloadListOldCountKey[] = "snapshots.count";
inline constexpr const char kDownloadListOldPrefixKey[] = "snapshot.";
inline constexpr const char kDownloadListOldWidthSuffix[] = ".width";
inline constexpr const char kDownloadListOldHeightSuffix[] = ".height";
inline constexpr const char kDownloadListOldTitleSuffix[] = ".title";
inline constexpr const char kDownloadListOldSeparator[] = "|";
inline constexpr const char kDownloadListOldFolder[] = "/Snapshots/";
inline constexpr const char kDownloadListOldPictureExtension[] = ".png";
inline constexpr const char kDownloadListOldThumbnailSuffix[] = "_small.png";
// -1 when a thumbnail load or a capture has finished; a capture waits while it reads 1.
inline constexpr const char kDownloadListBusyKey[] = "snapshots.busy";
// Appended to a record that does not read when it is kept aside.
inline constexpr const char kDownloadListDamagedSuffix[] = ".damaged";
inline constexpr const char kDownloadListDefaultTitleKey[] = "snapshot.defaultTitle";
// The thumbnail: 256 x 206, aspect 256/206.
inline constexpr int32_t kSnapshotThumbnailWidth = 256;
inline constexpr int32_t kSnapshotThumbnailHeight = 206;
inline constexpr float kSnapshotThumbnailAspect = 1.2427185f;
inline constexpr int32_t kSnapshotFormatRGB24 = 3;
inline constexpr int32_t kSnapshotFormatRGBA32 = 4;

// A catalogue item under the names the saved list's order uses: its title is its name, its sort
// position its index (both through the item's virtual slots).
namespace ContentItem
{
inline kavrin::String* Title(CatalogItem* item) { return CatalogItem_CallGetName(item); }
inline int32_t SortIndex(CatalogItem* item) { return CatalogItem_CallGetIndex(item); }
}

struct DownloadList
{
    kavrin::Object header;
    kavrin::HashSet<kavrin::String*>* savedIds;
    kavrin::HashSet<CatalogItem*>* HiddenHeaders;
};

DownloadList* DownloadList_get_Instance();
void DownloadList_ctor(DownloadList* self);
kavrin::HashSet<CatalogItem*>* DownloadList_get_HiddenHeaders(DownloadList* self);
void DownloadList_set_HiddenHeaders(DownloadList* self, kavrin::HashSet<CatalogItem*>* value);
// The topic table's chapter markers start hidden: each comes into the list with its first entry.
void DownloadList_AddChapterEntry(DownloadList* self, ChapterMarker* marker);

// The saved section list (topic table list 2); null without a catalogue.
kavrin::List<CatalogItem*>* DownloadList_get_Items();
void DownloadList_Refresh(DownloadList* self);
void DownloadList_MigrateFromPreferences(DownloadList* self);
bool DownloadList_Contains(DownloadList* self, CatalogItem* entry);
void DownloadList_ToggleItem(DownloadList* self, CatalogItem* entry);
void DownloadList_ToggleById(DownloadList* self, kavrin::String* id);
void DownloadList_SetSaved(DownloadList* self, CatalogItem* entry, bool saved);
void DownloadList_AddItem(DownloadList* self, CatalogItem* entry);
void DownloadList_Remove(DownloadList* self, CatalogItem* entry);
void DownloadList_SaveIds(DownloadList* self);
kavrin::String* DownloadList_JoinIds(kavrin::String* first, kavrin::String* second);
void DownloadList_SortItems();
int32_t DownloadList_CompareItems(CatalogItem* a, CatalogItem* b);
void DownloadList_RemoveEmptyHeaders(DownloadList* self);
kavrin::IEnumerator* DownloadList_LoadThumbnails(DownloadList* self, ZolvaEngine::Events::EventCallback* onDone);
kavrin::IEnumerator* DownloadList_LoadThumbnailsRange(DownloadList* self, int32_t first, int32_t end, ZolvaEngine::Events::EventCallback* onDone);
void DownloadList_UnloadThumbnails();

// The capture (DownloadListCapture.cpp).
kavrin::IEnumerator* DownloadList_CaptureSnapshot(DownloadList* self, kavrin::String* title, kavrin::String* referenceId, int32_t x, int32_t y,
                                                  int32_t width, int32_t height, CatalogEntry* entry);
kavrin::IEnumerator* DownloadList_CaptureSnapshotForEntry(DownloadList* self, kavrin::String* title, CatalogEntry* entry, int32_t x, int32_t y,
                                                          int32_t width, int32_t height);
kavrin::IEnumerator* DownloadList_CaptureSnapshotForId(DownloadList* self, kavrin::String* title, kavrin::String* referenceId, int32_t x, int32_t y,
                                                       int32_t width, int32_t height);
kavrin::String* DownloadList_DefaultTitle(kavrin::String* title);
ZolvaEngine::Texture2D* DownloadList_Downscale(ZolvaEngine::Texture2D* source, int32_t width, int32_t height);

// The centred crop of a width x height rectangle with the thumbnail's aspect, truncated.
struct SnapshotCrop
{
    int32_t x, y, width, height;
};
SnapshotCrop DownloadList_ThumbnailCrop(int32_t width, int32_t height);

// The downscale's rule for one target pixel (i, j) of a W x H target over a source of sw x sh:
// the four source coordinates it averages (the 2 x 2 block at the start of its cell, each
// coordinate past the source's edge replaced by the block's first).
struct SnapshotSamples
{
    int32_t x0, x1, y0, y1;
};
SnapshotSamples DownloadList_DownscaleSamples(int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height, int32_t i, int32_t j);

// What the capture touches outside the list: the side menu's panel flag, cleared when it has
// finished (unset: the live side menu's, none without one).
struct DownloadListHooks
{
    void (*clearSideMenuPanels)() = nullptr;
    // Asked before each file the capture writes: a reason makes that write fail as a full disk
    // would (tests); null or an empty reason lets it go on.
    std::string (*failWrite)(const std::string& path) = nullptr;
};
void DownloadList_SetHooks(const DownloadListHooks& hooks);
void DownloadList_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_DownloadList);
KAVRIN_DECLARE_CLASS(HashSet_AppCatalogItem);
