#pragma once

// App.SavedView: one saved view of a 3D model, a catalogue entry whose three files live in the
// persistent data folder under its unique id: the full picture, its thumbnail and an XML record
// that points back to the topic (or, for a view migrated from the old storage, the chapter) it was
// taken in. Opening it shows the picture in the snapshot viewer. App.PlaceholderEntry is the empty
// item that fills the last row of the catalogue's grid; its index stays int.MaxValue.
//
// An id read back from a record is outside input: only ids of letters, digits, "_" and "-" (at
// most kSavedViewMaxIdLength) name files. Delete leaves the files of any other id alone (logged)
// and a record with such an id is not read (SavedView_ReadRecord).

#include "Scripts/App/Catalog/CatalogEntry.h"

#include "Platform/Kavrin/KavrinCoroutine.h"
#include "Platform/Kavrin/KavrinList.h"

#include <string>

namespace App
{
inline constexpr const char kSavedViewKind[] = "SavedView";
inline constexpr const char kSavedViewMigratedGroup[] = "Migrated";
inline constexpr int32_t kSavedViewIconIndex = 3;
// The folders below the persistent data folder (with their separators) and the file suffixes.
inline constexpr const char kSavedViewImageFolder[] = "/SavedViews/Pictures/";
inline constexpr const char kSavedViewImageSuffix[] = ".png";
inline constexpr const char kSavedViewThumbnailFolder[] = "/SavedViews/Thumbnails/";
inline constexpr const char kSavedViewThumbnailSuffix[] = "_thumb.png";
inline constexpr const char kSavedViewDataFolder[] = "/SavedViews/Records/";
inline constexpr const char kSavedViewDataSuffix[] = ".xml";
inline constexpr const char kSavedViewEncoding[] = "utf-8";
// The random part of an id: 0 to 1048575.
inline constexpr int32_t kSavedViewRandomBound = 1048576;
inline constexpr size_t kSavedViewMaxIdLength = 64;
inline constexpr int32_t kPlaceholderIndex = 2147483647;
// RGB24, as the pictures are written.
inline constexpr int32_t kSavedViewTextureFormat = 3;

struct SavedView
{
    CatalogEntry base;
    bool isMigrated;
    kavrin::String* id;
    int32_t width;
    int32_t height;
    ZolvaEngine::Texture2D* thumbnail;
    // The view to come back to (ViewState.h's texts): the orbit camera and each drawn part's
    // visibility when it was taken. Empty in records written before views kept them; such a view
    // opens its picture but restores nothing.
    kavrin::String* camera;
    kavrin::String* parts;
};

struct PlaceholderEntry
{
    CatalogItem base;
};

// Constructors (each through the class, so the virtual name setter answers).
SavedView* SavedView_New();
SavedView* SavedView_NewCore(kavrin::String* name, kavrin::String* topicId, bool migrated);
SavedView* SavedView_NewMigrated(kavrin::String* name, int32_t width, int32_t height, kavrin::String* topicId);
SavedView* SavedView_NewSized(kavrin::String* name, kavrin::String* topicId, int32_t width, int32_t height);
SavedView* SavedView_NewForEntry(kavrin::String* name, ContentEntry* entry, int32_t width, int32_t height);
void SavedView_ctor(SavedView* self);
// The constructor forms by their names.
namespace SavedViewCtors
{
void ctorCore(SavedView* self, kavrin::String* name, kavrin::String* topicId, bool migrated);
void ctorMigrated(SavedView* self, kavrin::String* name, int32_t width, int32_t height, kavrin::String* topicId);
void ctorSized(SavedView* self, kavrin::String* name, kavrin::String* topicId, int32_t width, int32_t height);
void ctorForEntry(SavedView* self, kavrin::String* name, ContentEntry* entry, int32_t width, int32_t height);
}

// The unique id: UTC ticks, the separator, a random number below kSavedViewRandomBound.
kavrin::String* SavedView_MakeId();
bool SavedView_IsValidId(kavrin::String* id);

kavrin::String* SavedView_get_Name(SavedView* self);
void SavedView_set_Name(SavedView* self, kavrin::String* value);
kavrin::String* SavedView_get_Group(SavedView* self);
void SavedView_set_Group(SavedView* self, kavrin::String* value);
kavrin::String* SavedView_get_QualifiedName(SavedView* self);
kavrin::String* SavedView_get_KindName(SavedView* self);
int32_t SavedView_get_IconIndex(SavedView* self);
kavrin::String* SavedView_get_FileName(SavedView* self);
void SavedView_set_FileName(SavedView* self, kavrin::String* value);
bool SavedView_get_IsMigrated(SavedView* self);
void SavedView_set_IsMigrated(SavedView* self, bool value);
kavrin::String* SavedView_get_Id(SavedView* self);
void SavedView_set_Id(SavedView* self, kavrin::String* value);
int32_t SavedView_get_Width(SavedView* self);
void SavedView_set_Width(SavedView* self, int32_t value);
int32_t SavedView_get_Height(SavedView* self);
void SavedView_set_Height(SavedView* self, int32_t value);
kavrin::String* SavedView_get_ImagePath(SavedView* self);
kavrin::String* SavedView_get_ThumbnailPath(SavedView* self);
kavrin::String* SavedView_get_DataPath(SavedView* self);

void SavedView_ResolveIndex(SavedView* self, TopicEntry* entry);
// Makes the picture, thumbnail and record folders where they are missing (before any write).
void SavedView_EnsureFolders();
void SavedView_Save(SavedView* self);
void SavedView_Delete(SavedView* self);
void SavedView_ReleaseThumbnail(SavedView* self);
ZolvaEngine::Texture2D* SavedView_GetThumbnail(SavedView* self);
ZolvaEngine::Sprite* SavedView_GetSprite(SavedView* self);
kavrin::IEnumerator* SavedView_LoadThumbnailAsync(SavedView* self, TextureCallback* onLoaded);
kavrin::IEnumerator* SavedView_LoadSpriteAsync(SavedView* self, SpriteCallback* onLoaded);
kavrin::IEnumerator* SavedView_Open(SavedView* self, ZolvaEngine::Events::EventCallback* onDone);

// The stored record: its XML text, and a saved view read back from one. A text that is no record
// (malformed, another root, an id that may not name files) gives null with the reason; the reader
// then resolves the view's index.
kavrin::String* SavedView_ToRecordText(SavedView* self);
SavedView* SavedView_ReadRecord(kavrin::String* text, std::string& problem);

// The saved view under the snapshot record's names other documents use (one function each).
namespace FileRequest
{
// state 1: a migrated view, referring to a chapter by id; state 0: taken in a topic.
inline SavedView* ctorWithSize(kavrin::String* title, int32_t width, int32_t height, kavrin::String* referenceId)
{
    return SavedView_NewMigrated(title, width, height, referenceId);
}
inline SavedView* ctorScreenSized(kavrin::String* title, kavrin::String* referenceId, int32_t width, int32_t height)
{
    return SavedView_NewSized(title, referenceId, width, height);
}
inline SavedView* ctorForItem(kavrin::String* title, ContentEntry* entry, int32_t width, int32_t height)
{
    return SavedView_NewForEntry(title, entry, width, height);
}
inline int32_t get_State(SavedView* self) { return self->isMigrated ? 1 : 0; }
inline kavrin::String* GetCachePath(SavedView* self) { return SavedView_get_ImagePath(self); }
inline kavrin::String* GetLocalPath(SavedView* self) { return SavedView_get_ThumbnailPath(self); }
inline void SaveToDisk(SavedView* self) { SavedView_Save(self); }
inline void Delete(SavedView* self) { SavedView_Delete(self); }
inline void PrepareThumbnail(SavedView* self) { SavedView_GetThumbnail(self); }
inline void ResetProgress(SavedView* self) { SavedView_ReleaseThumbnail(self); }
// The sort position again from the current catalogue; the record itself.
inline SavedView* Start(SavedView* self, TopicEntry* entry)
{
    SavedView_ResolveIndex(self, entry);
    return self;
}
}

void PlaceholderEntry_ctor(PlaceholderEntry* self);
PlaceholderEntry* PlaceholderEntry_New();
int32_t PlaceholderEntry_get_Index(PlaceholderEntry* self);
void PlaceholderEntry_set_Index(PlaceholderEntry* self, int32_t value);

// The catalogue saved views and the saved list read (the topic table's answers: GetList,
// FindInList of a topic entry in list 0, IndexOfChapter, ChapterCount, GetFirstSection,
// GetSectionRow); the topic table's own unless tests set another. An unset answer means no list,
// no topic and no chapter.
struct SavedViewCatalog
{
    kavrin::List<CatalogItem*>* (*getList)(int32_t list) = nullptr;
    TopicEntry* (*findTopic)(kavrin::String* id) = nullptr;
    int32_t (*indexOfChapter)(kavrin::String* id) = nullptr;
    int32_t (*chapterCount)() = nullptr;
    int32_t (*firstSection)(int32_t chapter) = nullptr;
    int32_t (*sectionRow)(int32_t list, int32_t section) = nullptr;
};
void SavedView_SetCatalog(const SavedViewCatalog& catalog);
const SavedViewCatalog& SavedView_GetCatalog();
void SavedView_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_SavedView);
KAVRIN_DECLARE_CLASS(App_PlaceholderEntry);
