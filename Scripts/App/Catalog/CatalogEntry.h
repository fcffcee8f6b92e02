#pragma once

// The catalogue item family. Everything a list shows is a CatalogItem: section and chapter
// headings (TopicSection, ChapterMarker in catalogue list 1), and entries (CatalogEntry) with a
// group and the id of the topic they belong to. A ContentEntry's page, thumbnail and row sprite
// share one resource path; TopicEntry is the base of the topic kinds, ScoredEntry of the quiz kinds.
//
// Every operation the kinds may replace is a virtual of the script class: X_Name is the base
// implementation (what a derived class's override may call as its base), X_CallName dispatches
// through the object's class so that an override in another file answers.

#include "Scripts/App/Base/ResourceUtil.h"
#include "Platform/Kavrin/KavrinCorlib.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/Texture.h"

namespace ZolvaEngine
{
struct Sprite;
}

namespace App
{
// The two separators of entry names: the name is group + name separator + local name, a
// sectioned group is section + position separator + position.
inline constexpr const char kCatalogNameSeparator[] = " ";
inline constexpr const char kCatalogPositionSeparator[] = ".";
// Resource path of an entry: path prefix + folder + file name, nothing inserted, so file names in
// the catalogue begin with "/". The folder is the folder prefix + the topic id.
inline constexpr const char kContentPathPrefix[] = "Catalog/";
inline constexpr const char kContentFolderPrefix[] = "Topics/";
// Localised kinds put this and the language code after the base folder.
inline constexpr const char kContentLanguageSeparator[] = "_";
// What CatalogEntry.get_IconIndex answers for no icon.
inline constexpr int32_t kCatalogNoIcon = -1;
// A page whose XML is malformed: "Topic: the page of "<id>" is malformed (<cause>); what was read
// before the fault is shown." and the banner's text key.
inline constexpr const char kContentMalformedPrefix[] = "Topic: the page of \"";
inline constexpr const char kContentMalformedMiddle[] = "\" is malformed (";
inline constexpr const char kContentMalformedEnd[] = "); what was read before the fault is shown.";
inline constexpr const char kContentMalformedBannerKey[] = "topic.malformed";
// The analytics category of topic events.
inline constexpr const char kTopicAnalyticsCategory[] = "Topic";
// The kind names TopicEntry.Open tells apart (the figure kind answers the image kind's name), and
// the screen names logged for them.
inline constexpr const char kTopicKindMovie[] = "Movie";
inline constexpr const char kTopicKindSceneCommand[] = "SceneCommand";
inline constexpr const char kTopicKindSceneView[] = "SceneView";
inline constexpr const char kTopicKindImage[] = "Image";
inline constexpr const char kTopicScreenMovie[] = "Movie Topic";
inline constexpr const char kTopicScreenScene[] = "Scene Topic";
inline constexpr const char kTopicScreenArticle[] = "Article Topic";
// The score preference key of a scored entry: this prefix + the entry's id.
inline constexpr const char kScoredEntryKeyPrefix[] = "score.";

// App.TextureCallback: void (ZolvaEngine.Texture2D); App.SpriteCallback: void (ZolvaEngine.Sprite).
struct TextureCallback
{
    kavrin::corlib::Delegate base;
};
struct SpriteCallback
{
    kavrin::corlib::Delegate base;
};

struct CatalogItem
{
    kavrin::Object header;
    kavrin::String* name;
};

struct TopicSection
{
    CatalogItem base;
    bool isSection;
};

struct ChapterMarker
{
    TopicSection base;
    int32_t markerIndex;
};

struct CatalogEntry
{
    CatalogItem base;
    kavrin::String* group;
    kavrin::String* topicId;
    int32_t index;
};

struct ContentEntry
{
    CatalogEntry base;
    kavrin::String* id;
    kavrin::String* fileName;
};

struct TopicEntry
{
    ContentEntry base;
    bool isFirstOfSection;
    int32_t firstScoredIndex;
};

struct ScoredEntry
{
    ContentEntry base;
    bool endsChapter;
    float maxScore;
    float score;
    kavrin::String* scoreKey;
};

// ---- CatalogItem ----
void CatalogItem_ctor(CatalogItem* self, kavrin::String* name);
kavrin::String* CatalogItem_get_Name(CatalogItem* self);
void CatalogItem_set_Name(CatalogItem* self, kavrin::String* value);
kavrin::String* CatalogItem_CallGetName(CatalogItem* self);
void CatalogItem_CallSetName(CatalogItem* self, kavrin::String* value);
int32_t CatalogItem_CallGetIndex(CatalogItem* self);
void CatalogItem_CallSetIndex(CatalogItem* self, int32_t value);

// ---- TopicSection, ChapterMarker ----
void TopicSection_ctor(TopicSection* self, kavrin::String* name, bool isSection);
TopicSection* TopicSection_New(kavrin::String* name, bool isSection);
// The fixed index of a heading: -1 whatever is assigned.
int32_t TopicSection_get_Index(TopicSection* self);
void TopicSection_set_Index(TopicSection* self, int32_t value);
bool TopicSection_get_IsSection(TopicSection* self);
void TopicSection_set_IsSection(TopicSection* self, bool value);
void ChapterMarker_ctor(ChapterMarker* self, int32_t index, kavrin::String* name, bool isSection);
void ChapterMarker_ctorFrom(ChapterMarker* self, int32_t index, TopicSection* source);
ChapterMarker* ChapterMarker_NewFrom(int32_t index, TopicSection* source);
int32_t ChapterMarker_get_Index(ChapterMarker* self);
void ChapterMarker_set_Index(ChapterMarker* self, int32_t value);

// ---- CatalogEntry ----
void CatalogEntry_ctor(CatalogEntry* self, kavrin::String* name);
void CatalogEntry_ctorWithTopic(CatalogEntry* self, kavrin::String* name, kavrin::String* topicId);
void CatalogEntry_ctorCompound(CatalogEntry* self, kavrin::String* localName, kavrin::String* group, kavrin::String* topicId);
void CatalogEntry_ctorSectioned(CatalogEntry* self, kavrin::String* localName, kavrin::String* section, kavrin::String* position,
                                kavrin::String* topicId);
void CatalogEntry_ctorSectionedWithFile(CatalogEntry* self, kavrin::String* localName, kavrin::String* section, kavrin::String* position,
                                        kavrin::String* topicId, kavrin::String* file);
int32_t CatalogEntry_get_Index(CatalogEntry* self);
void CatalogEntry_set_Index(CatalogEntry* self, int32_t value);
kavrin::String* CatalogEntry_get_Group(CatalogEntry* self);
void CatalogEntry_set_Group(CatalogEntry* self, kavrin::String* value);
kavrin::String* CatalogEntry_get_TopicId(CatalogEntry* self);
void CatalogEntry_set_TopicId(CatalogEntry* self, kavrin::String* value);
kavrin::String* CatalogEntry_JoinName(kavrin::String* left, kavrin::String* right);
void CatalogEntry_SetLocalName(CatalogEntry* self, kavrin::String* localName);
// Virtual dispatch of the entry's slots.
kavrin::String* CatalogEntry_CallGetGroup(CatalogEntry* self);
void CatalogEntry_CallSetGroup(CatalogEntry* self, kavrin::String* value);
kavrin::String* CatalogEntry_CallGetKindName(CatalogEntry* self);
int32_t CatalogEntry_CallGetIconIndex(CatalogEntry* self);
kavrin::String* CatalogEntry_CallGetFileName(CatalogEntry* self);
void CatalogEntry_CallSetFileName(CatalogEntry* self, kavrin::String* value);
kavrin::IEnumerator* CatalogEntry_CallOpen(CatalogEntry* self, ZolvaEngine::Events::EventCallback* onDone);
kavrin::IEnumerator* CatalogEntry_CallLoadThumbnailAsync(CatalogEntry* self, TextureCallback* onLoaded);
kavrin::IEnumerator* CatalogEntry_CallLoadSpriteAsync(CatalogEntry* self, SpriteCallback* onLoaded);
ZolvaEngine::Texture2D* CatalogEntry_CallGetThumbnail(CatalogEntry* self);
ZolvaEngine::Sprite* CatalogEntry_CallGetSprite(CatalogEntry* self);

// ---- ContentEntry ----
void ContentEntry_ctor(ContentEntry* self, kavrin::String* id, kavrin::String* localName, kavrin::String* section, kavrin::String* position,
                       kavrin::String* topicId, kavrin::String* file);
kavrin::String* ContentEntry_get_Id(ContentEntry* self);
void ContentEntry_set_Id(ContentEntry* self, kavrin::String* value);
kavrin::String* ContentEntry_get_FileName(ContentEntry* self);
void ContentEntry_set_FileName(ContentEntry* self, kavrin::String* value);
kavrin::String* ContentEntry_get_ResourceFolder(ContentEntry* self);
kavrin::String* ContentEntry_get_ResourcePath(ContentEntry* self);
// The localised folder a kind's override answers: the base folder + language separator + the
// current language.
kavrin::String* ContentEntry_LocalizedFolder(ContentEntry* self);
bool ContentEntry_TryGetText(ContentEntry* self, kavrin::String*& text);
kavrin::IEnumerator* ContentEntry_Parse(ContentEntry* self, XmlReaderHandler* onReader, kavrin::ArrayOf<kavrin::Object*>* arguments);
// The same walk in which only the elements `accept` takes start a routine (all with null).
using ContentElementFilter = bool (*)(bcl::XmlReader* reader);
kavrin::IEnumerator* ContentEntry_ParseFiltered(ContentEntry* self, XmlReaderHandler* onReader, kavrin::ArrayOf<kavrin::Object*>* arguments,
                                                ContentElementFilter accept);
ZolvaEngine::Texture2D* ContentEntry_GetThumbnail(ContentEntry* self);
ZolvaEngine::Sprite* ContentEntry_GetSprite(ContentEntry* self);
kavrin::IEnumerator* ContentEntry_LoadThumbnailAsync(ContentEntry* self, TextureCallback* onLoaded);
kavrin::IEnumerator* ContentEntry_LoadSpriteAsync(ContentEntry* self, SpriteCallback* onLoaded);
kavrin::String* ContentEntry_CallGetResourceFolder(ContentEntry* self);
kavrin::String* ContentEntry_CallGetResourcePath(ContentEntry* self);
bool ContentEntry_CallTryGetText(ContentEntry* self, kavrin::String*& text);
kavrin::IEnumerator* ContentEntry_CallParse(ContentEntry* self, XmlReaderHandler* onReader, kavrin::ArrayOf<kavrin::Object*>* arguments);
kavrin::IEnumerator* ContentEntry_CallHandleElement(ContentEntry* self, bcl::XmlReader* reader, kavrin::ArrayOf<kavrin::Object*>* arguments);

// ---- TopicEntry ----
void TopicEntry_ctor(TopicEntry* self, kavrin::String* id, kavrin::String* title, kavrin::String* section, int32_t number,
                     kavrin::String* topicId, kavrin::String* file);
bool TopicEntry_get_IsFirstOfSection(TopicEntry* self);
void TopicEntry_set_IsFirstOfSection(TopicEntry* self, bool value);
int32_t TopicEntry_get_FirstScoredIndex(TopicEntry* self);
void TopicEntry_set_FirstScoredIndex(TopicEntry* self, int32_t value);
int32_t TopicEntry_get_IconIndex(TopicEntry* self);
kavrin::IEnumerator* TopicEntry_Open(TopicEntry* self, ZolvaEngine::Events::EventCallback* onDone);
kavrin::String* TopicEntry_get_OnboardingId(TopicEntry* self);
kavrin::IEnumerator* TopicEntry_ParseAll(TopicEntry* self);
void TopicEntry_ParseSync(TopicEntry* self);
void TopicEntry_LogEvent(kavrin::String* action, kavrin::String* label);
void TopicEntry_ToggleDownload(TopicEntry* self);
kavrin::String* TopicEntry_CallGetOnboardingId(TopicEntry* self);
kavrin::IEnumerator* TopicEntry_CallParseAll(TopicEntry* self);
void TopicEntry_CallParseSync(TopicEntry* self);
void TopicEntry_CallParseElement(TopicEntry* self, bcl::XmlReader* reader);

// ---- ScoredEntry ----
void ScoredEntry_ctor(ScoredEntry* self, kavrin::String* title, kavrin::String* section, kavrin::String* letter, kavrin::String* topicId,
                      kavrin::String* file, kavrin::String* id, int32_t maxScore);
// The same with the maximum as text: absent text is 0; text that is no integer is FormatException.
void ScoredEntry_ctorFromText(ScoredEntry* self, kavrin::String* title, kavrin::String* section, kavrin::String* letter, kavrin::String* topicId,
                              kavrin::String* file, kavrin::String* id, kavrin::String* maxScore);
bool ScoredEntry_get_EndsChapter(ScoredEntry* self);
void ScoredEntry_set_EndsChapter(ScoredEntry* self, bool value);
float ScoredEntry_get_MaxScore(ScoredEntry* self);
void ScoredEntry_set_MaxScore(ScoredEntry* self, float value);
float ScoredEntry_get_Score(ScoredEntry* self);
// Also stores the score, truncated to int, under the entry's key.
void ScoredEntry_set_Score(ScoredEntry* self, float value);
bool ScoredEntry_get_HasNext(ScoredEntry* self);
kavrin::String* ScoredEntry_get_ExtraText(ScoredEntry* self);
bool ScoredEntry_CallGetEndsChapter(ScoredEntry* self);

// What opening a topic reaches outside the catalogue: the topic screen's SetTopic, the sliding
// panel's Layout, the onboarding's Open, the collection list's ToggleItem and the coroutine host.
// Unset hooks find each by its class name (App.TopicScreen, App.SlidePanel, App.OnboardController,
// App.DownloadList) and its member name, and log once when the build has none. Tests set their own.
struct TopicEntryHooks
{
    void (*setTopic)(TopicEntry* entry) = nullptr;
    void (*layoutSlidePanel)() = nullptr;
    void (*openOnboarding)(kavrin::String* onboardingId) = nullptr;
    void (*toggleDownload)(CatalogEntry* entry) = nullptr;
    void (*logTopicProgress)(TopicEntry* entry) = nullptr;
    // The screen view Open sends (unset: AnalyticsEvents.LogScreen).
    void (*logScreen)(kavrin::String* screenName) = nullptr;
    // Starts a routine on the coroutine host and answers what the caller yields to wait for it.
    kavrin::Object* (*startCoroutine)(kavrin::IEnumerator* routine) = nullptr;
};
void TopicEntry_SetHooks(const TopicEntryHooks& hooks);
// The host's start (the model registry's instance); with no live host the routine itself, which
// the engine's scheduler runs as a nested routine.
kavrin::Object* CatalogEntry_StartOnHost(kavrin::IEnumerator* routine);
void CatalogEntry_ResetForTests();
// Shows a text in the main screen's banner (a malformed topic page); set at start-up by the
// screens' folder, whose banner it is. Unset, a fault is only logged.
void ContentEntry_SetBannerShower(void (*show)(kavrin::String* text));
}

KAVRIN_DECLARE_CLASS(App_CatalogItem);
KAVRIN_DECLARE_CLASS(App_TopicSection);
KAVRIN_DECLARE_CLASS(App_ChapterMarker);
KAVRIN_DECLARE_CLASS(App_CatalogEntry);
KAVRIN_DECLARE_CLASS(App_ContentEntry);
KAVRIN_DECLARE_CLASS(App_TopicEntry);
KAVRIN_DECLARE_CLASS(App_ScoredEntry);
KAVRIN_DECLARE_CLASS(App_TextureCallback);
KAVRIN_DECLARE_CLASS(App_SpriteCallback);
