// The catalogue item family: names, groups and indexes of items and headings, the resource path
// of an entry's page and pictures, the two walks over a page's XML and opening a topic.

#include "Scripts/App/Catalog/CatalogEntry.h"

#include "Scripts/App/Base/ResourceUtil.h"
#include "Scripts/App/Services/AnalyticsEvents.h"
#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Onboarding/InputLock.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/App/Viewer/ModelRegistry.h"
#include "Scripts/App/Onboarding/OnboardController.h"
#include "Scripts/App/Services/RatePrompt.h"
#include "Scripts/App/Catalog/TopicTable.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/PlayerPrefs.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinCoroutine.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <cstring>
#include <set>
#include <string>

// Names catalogue items, finds their resources and walks their pages, as C++ functions that the
// tables at the end register as script classes. A function with Call in its name dispatches to the
// object's own override; the one without it is a single class's implementation. Opening a topic
// first walks the page as a coroutine, one element routine at a time, then runs the done callback
// and a second, synchronous pass over the same text. A malformed page ends a pass without undoing
// what was read. Hooks shared by the whole process can replace the steps that reach other parts of
// the app.
KAVRIN_DECLARE_CLASS(ZolvaEngine_TextAsset);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Texture2D);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Sprite);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Resources);
KAVRIN_DECLARE_CLASS(ZolvaEngine_ResourceRequest);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_EventCallback);

namespace App
{
namespace
{
using kavrin::String;
using ObjectArray = kavrin::ArrayOf<kavrin::Object*>;

// Each binding is found by its signature text. The text and the C++ type beside it must describe
// the same arguments, as the compiler cannot compare them.
KAVRIN_EXTERN(CatalogAssetText, "ZolvaEngine.TextAsset::get_text()", String*(ZolvaEngine::Object*));
KAVRIN_EXTERN(CatalogUnloadAsset, "ZolvaEngine.Resources::UnloadAsset(ZolvaEngine.Object)", void(ZolvaEngine::Object*));
KAVRIN_EXTERN(CatalogLoadAll, "ZolvaEngine.Resources::LoadAll(System.String,System.Type)",
              kavrin::ArrayOf<ZolvaEngine::Object*>*(String*, kavrin::corlib::TypeObject*));

// An empty member means that the default step in this file is used, so each hook can be set
// without the others.
TopicEntryHooks s_TopicEntryHooks;
// The outside classes the build lacks, each logged once.
std::set<std::string> s_CatalogMissingLogged;

std::string CatalogUtf8(String* text) { return ZolvaEngine::ScriptText(text); }

// Passes the length along, so text with a zero character inside is not cut short.
String* CatalogText(const std::string& text) { return kavrin_string_new_len(text.data(), text.size()); }
// Makes a new string through UTF-8; neither operand is changed.
String* CatalogConcat(String* a, const char* b, String* c) { return CatalogText(CatalogUtf8(a) + b + CatalogUtf8(c)); }

kavrin::Object* CatalogAsObject(void* p) { return reinterpret_cast<kavrin::Object*>(p); }

// Finds a method by name and parameter count, and raises an error if the class lacks it. Two
// overloads with the same count cannot be told apart here. Callers keep the result in a
// function-local static, so the lookup by text runs once for each call site, and a wrong name
// shows at the first call, not at start-up.
kavrin::Method* CatalogSlot(kavrin::Class* klass, const char* name, int parameters)
{
    kavrin::Method* method = kavrin_class_get_method_from_name(klass, name, parameters);
    if (method == nullptr)
        kavrin_raise_missing_method(name);
    return method;
}

// The text itself is the key. A missing class "App.X" and a missing member "App.X.Y" therefore
// give one line each, however often the step is tried.
void CatalogLogMissing(const std::string& what)
{
    if (!s_CatalogMissingLogged.insert(what).second)
        return;
    ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Warning, ("Catalogue: the build has no " + what + "; the step is skipped.").c_str(), nullptr);
}

// The static instance of App.<className> through its get_Instance, or null (logged once) when the
// build has no such class or no live instance.
kavrin::Object* CatalogInstanceOf(const char* className)
{
    // The class is looked up by name when it is needed, so this file builds and runs without it.
    kavrin::Class* klass = kavrin_class_from_name_in_any_image("App", className);
    kavrin::Method* instance = klass ? kavrin_class_get_method_from_name(klass, "get_Instance", 0) : nullptr;
    if (instance == nullptr)
    {
        CatalogLogMissing(std::string("App.") + className);
        return nullptr;
    }
    kavrin::Object* found = kavrin_runtime_invoke(instance, nullptr, nullptr, nullptr);
    // An engine object can be destroyed while the script side still holds a reference to it. Such
    // an instance counts as absent, but is not logged, because the class itself exists. Instances
    // that are not engine objects skip this test.
    if (found != nullptr && kavrin_class_is_subclass_of(kavrin_object_get_class(found), ZolvaEngine_Object, false) &&
        !ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(found)))
        return nullptr;
    return found;
}

// Calls `member` (with `count` arguments) on the instance of App.<className>; false when either is
// missing.
bool CatalogCallOnInstance(const char* className, const char* member, int count, void** args)
{
    kavrin::Object* target = CatalogInstanceOf(className);
    if (target == nullptr)
        return false;
    // Looked up on the class of the instance found, so a member added by a subclass is found as
    // well.
    kavrin::Method* method = kavrin_class_get_method_from_name(kavrin_object_get_class(target), member, count);
    if (method == nullptr)
    {
        CatalogLogMissing(std::string("App.") + className + "." + member);
        return false;
    }
    kavrin_runtime_invoke(method, target, args, nullptr);
    return true;
}

// Tries the method SetTopic first and the property setter second. If the class or its instance is
// missing both calls return false; the log still gets at most one line for the class.
void CatalogDefaultSetTopic(TopicEntry* entry)
{
    // A reference argument goes into the array as the object pointer itself, not as the address of
    // a variable.
    void* args[] = {entry};
    if (!CatalogCallOnInstance("TopicScreen", "SetTopic", 1, args))
        CatalogCallOnInstance("TopicScreen", "set_Topic", 1, args);
}

// Reports the chapter's id and the topic's position within the table.
void CatalogDefaultLogProgress(TopicEntry* entry)
{
    TopicTable* table = TopicTable_get_Instance();
    const int32_t chapter = TopicTable_GetChapterOfItem(table, &entry->base.base);
    // A negative chapter means that the table does not hold the item, and then there is nothing to
    // report.
    if (chapter < 0)
        return;
    AnalyticsEvents_LogTopicProgress(TopicTable_GetChapterId(table, chapter), TopicTable_GetTopicPosition(table, &entry->base.base));
}

kavrin::corlib::TypeObject* CatalogTypeOf(kavrin::Class* klass) { return ZolvaEngine::TypeOf(klass); }

// Whether the object is exactly of the class (the loaders' exact type test).
bool CatalogIsExactly(kavrin::Object* object, kavrin::Class* klass) { return object != nullptr && kavrin_object_get_class(object) == klass; }

// Closes the XmlReader, then the StringReader, on every way out of the walk that runs C++
// destructors (its end and an exception).
struct CatalogWalkReaders
{
    // Both start as null and are filled in one after the other, so an exception between the two
    // steps closes just what exists.
    bcl::StringReader* text = nullptr;
    bcl::XmlReader* xml = nullptr;
    // The XML reader goes first because it reads from the text reader. Clearing both pointers
    // makes a second call do nothing, which the destructor relies on after an explicit Close.
    void Close()
    {
        if (xml)
            bcl::XmlReader_Close(xml);
        if (text)
            bcl::StringReader_Close(text);
        xml = nullptr;
        text = nullptr;
    }
    ~CatalogWalkReaders() { Close(); }
};

// Works on copies of the pointers, so the owner's are not cleared: after an error in an element
// routine the walk's own CatalogWalkReaders closes the same readers again. Closing a reader twice
// must therefore stay harmless.
bool CatalogCloseReaders(bcl::StringReader* text, bcl::XmlReader* xml)
{
    if (xml)
        bcl::XmlReader_Close(xml);
    if (text)
        bcl::StringReader_Close(text);
    return false;
}

// Runs an element routine step by step, passing on what it yields. An element routine runs on the
// host, outside the walk's own frame, so an error in it would never reach the walk: the readers
// are closed here before the error goes on.
// `fault` (when given) takes the message of a malformed page's XmlException that the routine met
// while it read on; the readers are closed and the routine ends. Any other error goes on.
kavrin::IEnumerator* CatalogGuardedElement(kavrin::IEnumerator* routine, bcl::StringReader* text, bcl::XmlReader* xml, std::string* fault)
{
    // A null routine from HandleElement means that the element needs no work.
    if (routine == nullptr)
        co_return;
    kavrin::Class* klass = kavrin_object_get_class(&routine->header);
    // The two methods are not cached in statics, unlike elsewhere in this file: each routine may
    // be of another class.
    kavrin::Method* moveNext = kavrin_class_get_method_from_name(klass, "MoveNext", 0);
    kavrin::Method* current = kavrin_class_get_method_from_name(klass, "get_Current", 0);
    if (moveNext == nullptr || current == nullptr)
        kavrin_raise_missing_method("MoveNext");
    for (;;)
    {
        // Carried out of the try block, so that the try covers the routine's own step and not the
        // wait at the yield.
        kavrin::Object* yielded = nullptr;
        try
        {
            // The invoke returns a boxed bool; unboxing gives the address of the value, which is
            // why it is read through a pointer.
            kavrin::Object* more = kavrin_runtime_invoke(moveNext, routine, nullptr, nullptr);
            if (!*static_cast<bool*>(kavrin_object_unbox(more)))
                break;
            yielded = kavrin_runtime_invoke(current, routine, nullptr, nullptr);
        }
        catch (const kavrin::ManagedException& raised)
        {
            // The readers are closed before it is decided whether the error goes on, so both
            // outcomes leave them closed.
            CatalogCloseReaders(text, xml);
            if (fault == nullptr)
                throw;
            *fault = ResourceUtil_XmlFaultMessage(raised);
            break;
        }
        catch (...)
        {
            // Catches what is not a managed exception. It is passed on unchanged once the readers
            // are closed.
            CatalogCloseReaders(text, xml);
            throw;
        }
        // The yielded object goes out as it is, so a wait asked for by the element routine holds
        // up the walk as well.
        co_yield yielded;
    }
}

// Reads the asset through the request's property getter, found by name. Callers do this after
// yielding the request, when the load is over.
kavrin::Object* CatalogRequestAsset(kavrin::Object* request)
{
    static kavrin::Method* asset = CatalogSlot(ZolvaEngine_ResourceRequest, "get_asset", 0);
    return kavrin_runtime_invoke(asset, request, nullptr, nullptr);
}

// Picks between the two overloads by parameter count. A null type asks for whatever asset lies at
// the path, so the caller has to check what comes back. The target passed to the invoke is null
// because both methods are static.
kavrin::Object* CatalogLoadAsync(String* path, kavrin::Class* type)
{
    static kavrin::Method* typed = CatalogSlot(ZolvaEngine_Resources, "LoadAsync", 2);
    static kavrin::Method* untyped = CatalogSlot(ZolvaEngine_Resources, "LoadAsync", 1);
    if (type == nullptr)
    {
        void* args[] = {path};
        return kavrin_runtime_invoke(untyped, nullptr, args, nullptr);
    }
    void* args[] = {path, CatalogTypeOf(type)};
    return kavrin_runtime_invoke(typed, nullptr, args, nullptr);
}
}

// ---- CatalogItem ----

void CatalogItem_ctor(CatalogItem* self, String* name) { CatalogItem_CallSetName(self, name); }
String* CatalogItem_get_Name(CatalogItem* self) { return self->name; }
void CatalogItem_set_Name(CatalogItem* self, String* value) { self->name = value; }

// The method found is CatalogItem's declaration; the virtual call then picks the override of the
// object's real class.
String* CatalogItem_CallGetName(CatalogItem* self)
{
    static kavrin::Method* method = CatalogSlot(App_CatalogItem, "get_Name", 0);
    return kavrin::CallVirtual<String*>(method, self);
}
// The constructor uses this too, so an override of the setter runs before the derived constructor
// has filled in its own fields.
void CatalogItem_CallSetName(CatalogItem* self, String* value)
{
    static kavrin::Method* method = CatalogSlot(App_CatalogItem, "set_Name", 1);
    kavrin::CallVirtual<void>(method, self, value);
}
// The index is abstract in CatalogItem, so there is no plain function beside this one. Sections
// answer -1, markers and entries a stored number.
int32_t CatalogItem_CallGetIndex(CatalogItem* self)
{
    static kavrin::Method* method = CatalogSlot(App_CatalogItem, "get_Index", 0);
    return kavrin::CallVirtual<int32_t>(method, self);
}
void CatalogItem_CallSetIndex(CatalogItem* self, int32_t value)
{
    static kavrin::Method* method = CatalogSlot(App_CatalogItem, "set_Index", 1);
    kavrin::CallVirtual<void>(method, self, value);
}

// ---- TopicSection, ChapterMarker ----

void TopicSection_ctor(TopicSection* self, String* name, bool isSection)
{
    // The base sets the name first, so an override of the name setter cannot rely on the section
    // flag yet.
    CatalogItem_ctor(&self->base, name);
    self->isSection = isSection;
}
// Allocation and construction are two steps here: the constructor has to be called on the new
// object by hand.
TopicSection* TopicSection_New(String* name, bool isSection)
{
    auto* section = reinterpret_cast<TopicSection*>(kavrin_object_new(App_TopicSection));
    TopicSection_ctor(section, name, isSection);
    return section;
}
// A plain section has no place in the numbering: it reports -1 whatever was set.
int32_t TopicSection_get_Index(TopicSection*) { return -1; }
// Drops the value without an error, so code that numbers a mixed list of items can run over
// sections too. ChapterMarker overrides both accessors and does keep its index.
void TopicSection_set_Index(TopicSection*, int32_t) {}
bool TopicSection_get_IsSection(TopicSection* self) { return self->isSection; }
void TopicSection_set_IsSection(TopicSection* self, bool value) { self->isSection = value; }

void ChapterMarker_ctor(ChapterMarker* self, int32_t index, String* name, bool isSection)
{
    TopicSection_ctor(&self->base, name, isSection);
    // Goes through the virtual setter, which reaches the marker's override; TopicSection's own
    // setter would lose the number.
    CatalogItem_CallSetIndex(&self->base.base, index);
}
// ctorFrom: the source's name through its virtual getter, its flag, then the index.
void ChapterMarker_ctorFrom(ChapterMarker* self, int32_t index, TopicSection* source)
{
    // Checked before anything is written, so a null source leaves the new marker untouched.
    if (source == nullptr)
        kavrin_raise_null_reference();
    TopicSection_ctor(&self->base, CatalogItem_CallGetName(&source->base), source->isSection);
    CatalogItem_CallSetIndex(&self->base.base, index);
}
// The marker takes over the source's name and flag at this moment. Later changes to the source do
// not reach it.
ChapterMarker* ChapterMarker_NewFrom(int32_t index, TopicSection* source)
{
    auto* marker = reinterpret_cast<ChapterMarker*>(kavrin_object_new(App_ChapterMarker));
    ChapterMarker_ctorFrom(marker, index, source);
    return marker;
}
int32_t ChapterMarker_get_Index(ChapterMarker* self) { return self->markerIndex; }
void ChapterMarker_set_Index(ChapterMarker* self, int32_t value) { self->markerIndex = value; }

// ---- CatalogEntry ----

void CatalogEntry_ctor(CatalogEntry* self, String* name) { CatalogItem_ctor(&self->base, name); }
// ctorWithTopic.
void CatalogEntry_ctorWithTopic(CatalogEntry* self, String* name, String* topicId)
{
    CatalogItem_ctor(&self->base, name);
    // Written to the field directly, as the topic id has no virtual accessor. The group stays
    // unset with this constructor.
    self->topicId = topicId;
}
// ctorCompound: name = JoinName (group, localName).
void CatalogEntry_ctorCompound(CatalogEntry* self, String* localName, String* group, String* topicId)
{
    // The joined name is built from the argument and not from the group property, which is not set
    // until two lines further down.
    CatalogItem_ctor(&self->base, CatalogEntry_JoinName(group, localName));
    self->topicId = topicId;
    CatalogEntry_CallSetGroup(self, group);
}
// ctorSectioned: the group is section + position separator + position.
void CatalogEntry_ctorSectioned(CatalogEntry* self, String* localName, String* section, String* position, String* topicId)
{
    // With section S and position 3 the group is S, the position separator and 3. The full name
    // then adds the name separator and the local name to that.
    CatalogEntry_ctorCompound(self, localName, CatalogConcat(section, kCatalogPositionSeparator, position), topicId);
}
// ctorSectionedWithFile.
void CatalogEntry_ctorSectionedWithFile(CatalogEntry* self, String* localName, String* section, String* position, String* topicId, String* file)
{
    CatalogEntry_ctorSectioned(self, localName, section, position, topicId);
    // This class has no field for the file name. The abstract setter leaves the storage to the
    // subclass.
    CatalogEntry_CallSetFileName(self, file);
}

int32_t CatalogEntry_get_Index(CatalogEntry* self) { return self->index; }
void CatalogEntry_set_Index(CatalogEntry* self, int32_t value) { self->index = value; }
String* CatalogEntry_get_Group(CatalogEntry* self) { return self->group; }
// Changes the group alone. The name still begins with the old group until SetLocalName builds it
// anew.
void CatalogEntry_set_Group(CatalogEntry* self, String* value) { self->group = value; }
String* CatalogEntry_get_TopicId(CatalogEntry* self) { return self->topicId; }
void CatalogEntry_set_TopicId(CatalogEntry* self, String* value) { self->topicId = value; }
// The one place that fixes the order, group before local name. SetLocalName builds its text in the
// same way, so a change here has to be made there too.
String* CatalogEntry_JoinName(String* left, String* right) { return CatalogConcat(left, kCatalogNameSeparator, right); }
// Replaces the whole name with one built from the current group. Pass the local part alone: a name
// that already has its group would get it twice.
void CatalogEntry_SetLocalName(CatalogEntry* self, String* localName)
{
    CatalogItem_CallSetName(&self->base, CatalogConcat(CatalogEntry_CallGetGroup(self), kCatalogNameSeparator, localName));
}

// Used by SetLocalName, so an override of the group shows in the name as well.
String* CatalogEntry_CallGetGroup(CatalogEntry* self)
{
    static kavrin::Method* method = CatalogSlot(App_CatalogEntry, "get_Group", 0);
    return kavrin::CallVirtual<String*>(method, self);
}
void CatalogEntry_CallSetGroup(CatalogEntry* self, String* value)
{
    static kavrin::Method* method = CatalogSlot(App_CatalogEntry, "set_Group", 1);
    kavrin::CallVirtual<void>(method, self, value);
}
// Abstract here. TopicEntry_Open compares the text with the known kinds to choose the screen it
// logs.
String* CatalogEntry_CallGetKindName(CatalogEntry* self)
{
    static kavrin::Method* method = CatalogSlot(App_CatalogEntry, "get_KindName", 0);
    return kavrin::CallVirtual<String*>(method, self);
}
int32_t CatalogEntry_CallGetIconIndex(CatalogEntry* self)
{
    static kavrin::Method* method = CatalogSlot(App_CatalogEntry, "get_IconIndex", 0);
    return kavrin::CallVirtual<int32_t>(method, self);
}
// Abstract in this class and stored by ContentEntry. The page check, the resource path and the
// fault messages read the file name through here, so an override affects all three.
String* CatalogEntry_CallGetFileName(CatalogEntry* self)
{
    static kavrin::Method* method = CatalogSlot(App_CatalogEntry, "get_FileName", 0);
    return kavrin::CallVirtual<String*>(method, self);
}
void CatalogEntry_CallSetFileName(CatalogEntry* self, String* value)
{
    static kavrin::Method* method = CatalogSlot(App_CatalogEntry, "set_FileName", 1);
    kavrin::CallVirtual<void>(method, self, value);
}
// Returns the routine of the concrete entry; the caller has to have it run, for example through
// CatalogEntry_StartOnHost.
kavrin::IEnumerator* CatalogEntry_CallOpen(CatalogEntry* self, ZolvaEngine::Events::EventCallback* onDone)
{
    static kavrin::Method* method = CatalogSlot(App_CatalogEntry, "Open", 1);
    return kavrin::CallVirtual<kavrin::IEnumerator*>(method, self, onDone);
}
kavrin::IEnumerator* CatalogEntry_CallLoadThumbnailAsync(CatalogEntry* self, TextureCallback* onLoaded)
{
    static kavrin::Method* method = CatalogSlot(App_CatalogEntry, "LoadThumbnailAsync", 1);
    return kavrin::CallVirtual<kavrin::IEnumerator*>(method, self, onLoaded);
}
kavrin::IEnumerator* CatalogEntry_CallLoadSpriteAsync(CatalogEntry* self, SpriteCallback* onLoaded)
{
    static kavrin::Method* method = CatalogSlot(App_CatalogEntry, "LoadSpriteAsync", 1);
    return kavrin::CallVirtual<kavrin::IEnumerator*>(method, self, onLoaded);
}
// The synchronous counterpart of LoadThumbnailAsync: the result is returned and no callback is
// involved.
ZolvaEngine::Texture2D* CatalogEntry_CallGetThumbnail(CatalogEntry* self)
{
    static kavrin::Method* method = CatalogSlot(App_CatalogEntry, "GetThumbnail", 0);
    return kavrin::CallVirtual<ZolvaEngine::Texture2D*>(method, self);
}
ZolvaEngine::Sprite* CatalogEntry_CallGetSprite(CatalogEntry* self)
{
    static kavrin::Method* method = CatalogSlot(App_CatalogEntry, "GetSprite", 0);
    return kavrin::CallVirtual<ZolvaEngine::Sprite*>(method, self);
}

// ---- ContentEntry ----

void ContentEntry_ctor(ContentEntry* self, String* id, String* localName, String* section, String* position, String* topicId, String* file)
{
    // The position arrives as text, so topics can pass a number and scored entries a letter
    // through the same constructor.
    CatalogEntry_ctorSectioned(&self->base, localName, section, position, topicId);
    CatalogEntry_CallSetFileName(&self->base, file);
    // Set last: setters overridden by a subclass run before this and still see no id.
    self->id = id;
}
String* ContentEntry_get_Id(ContentEntry* self) { return self->id; }
void ContentEntry_set_Id(ContentEntry* self, String* value) { self->id = value; }
String* ContentEntry_get_FileName(ContentEntry* self) { return self->fileName; }
void ContentEntry_set_FileName(ContentEntry* self, String* value) { self->fileName = value; }
// Uses the topic id field directly, so entries with the same topic id share a folder.
String* ContentEntry_get_ResourceFolder(ContentEntry* self)
{
    return CatalogText(kContentFolderPrefix + CatalogUtf8(self->base.topicId));
}
// The folder and the file name come from virtual getters, so a subclass can move its resources by
// overriding either. The parts are joined with nothing in between; separators have to be in the
// parts themselves.
String* ContentEntry_get_ResourcePath(ContentEntry* self)
{
    return CatalogText(kContentPathPrefix + CatalogUtf8(ContentEntry_CallGetResourceFolder(self)) +
                       CatalogUtf8(CatalogEntry_CallGetFileName(&self->base)));
}
// Starts from this class's own folder even when a subclass overrides the folder getter, then adds
// the language separator and the current language.
String* ContentEntry_LocalizedFolder(ContentEntry* self)
{
    return CatalogConcat(ContentEntry_get_ResourceFolder(self), kContentLanguageSeparator, Localizer_GetCurrentLanguage());
}

// Returns true with a copy of the page's text, or false with an empty string. The text is set on
// each way out, so callers can read it without testing for null.
bool ContentEntry_TryGetText(ContentEntry* self, String*& text)
{
    // A page whose file name leaves the topic's folder is never looked up.
    if (!ResourceUtil_CheckContentName("Catalogue", CatalogEntry_CallGetFileName(&self->base)))
    {
        text = kavrin_string_empty();
        return false;
    }
    ZolvaEngine::Object* asset = ZolvaEngine::Resources_LoadOf(ContentEntry_CallGetResourcePath(self), ZolvaEngine_TextAsset);
    // Uses the engine's equality and not a plain pointer test, so an asset that is no longer alive
    // counts as missing too.
    if (ZolvaEngine::Object_op_Equality(asset, nullptr))
    {
        text = kavrin_string_empty();
        return false;
    }
    String* loaded = CatalogAssetText(asset);
    // A copy: the asset's text goes with the asset.
    text = CatalogText(CatalogUtf8(loaded));
    // Comes after the copy above. The order matters, as unloading first would leave the text to be
    // read from an asset that is gone.
    CatalogUnloadAsset(asset);
    return true;
}

// The walk without a filter: each element of the page goes to HandleElement.
kavrin::IEnumerator* ContentEntry_Parse(ContentEntry* self, XmlReaderHandler* onReader, ObjectArray* arguments)
{
    return ContentEntry_ParseFiltered(self, onReader, arguments, nullptr);
}

namespace
{
// The main screen's banner, which sits in a folder above this one: it sets the hook at start-up.
void (*s_ContentBannerShower)(kavrin::String* text) = nullptr;
}

// Null is allowed and turns the banner off; a malformed page is then just logged.
void ContentEntry_SetBannerShower(void (*show)(kavrin::String* text)) { s_ContentBannerShower = show; }

namespace
{
std::string ContentEntryTopicName(ContentEntry* self)
{
    // The name is for messages only: the id if there is one, else the file name. The test is for
    // null, so an empty id is used as it is.
    return self->id != nullptr ? CatalogUtf8(self->id) : CatalogUtf8(CatalogEntry_CallGetFileName(&self->base));
}

// A malformed page: logged, and the reader told once through the banner that part of the topic
// is missing; what was read before the fault stays on the screen.
void ContentEntryReportFault(ContentEntry* self, const std::string& cause, bool banner)
{
    ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error,
                               (kContentMalformedPrefix + ContentEntryTopicName(self) + kContentMalformedMiddle + cause + kContentMalformedEnd).c_str(), nullptr);
    // The log line above is written in both passes, the banner in one. TopicEntry_ParseSync passes
    // false because it meets the same fault a second time.
    if (!banner || s_ContentBannerShower == nullptr)
        return;
    s_ContentBannerShower(Localizer_Translate(kavrin_string_new(kContentMalformedBannerKey)));
}

// The next node, or false at the end of the page or at a fault of its XML (reported).
bool ContentEntryReadOn(ContentEntry* self, bcl::XmlReader* reader, bool banner)
{
    // Keeps the message beyond the handler, so that the report runs outside the try block and its
    // own errors are not taken for faults of the page.
    std::string cause;
    try
    {
        return bcl::XmlReader_Read(reader);
    }
    catch (const kavrin::ManagedException& raised)
    {
        cause = ResourceUtil_XmlFaultMessage(raised);
    }
    ContentEntryReportFault(self, cause, banner);
    // The same answer as at the end of the page, so the loop that calls this needs no case of its
    // own for a fault.
    return false;
}
}

// Walks the page once, front to back, and runs one routine for each accepted element. A page that
// cannot be loaded ends the walk quietly, without a call to onReader, and whoever waits for it
// goes on as after an empty page.
kavrin::IEnumerator* ContentEntry_ParseFiltered(ContentEntry* self, XmlReaderHandler* onReader, ObjectArray* arguments, ContentElementFilter accept)
{
    String* text = nullptr;
    if (!ContentEntry_CallTryGetText(self, text))
        co_return;
    CatalogWalkReaders readers;
    auto* stringReader = reinterpret_cast<bcl::StringReader*>(kavrin_object_new(System_IO_StringReader));
    bcl::StringReader_ctor(stringReader, text);
    // Handed over before the XML reader is made, so that a failure in Create still closes the text
    // reader.
    readers.text = stringReader;
    readers.xml = bcl::XmlReader_Create(&stringReader->base);
    // The callback sees the reader before the first read, so it can keep it but finds no node in
    // it yet.
    if (onReader != nullptr)
        kavrin::InvokeDelegate<void>(&onReader->base, readers.xml);
    // Lives in this coroutine's frame and is filled in by the guarded routine through a pointer.
    // That works because the walk stays suspended while the routine runs.
    std::string fault;
    while (ContentEntryReadOn(self, readers.xml, true))
    {
        // End tags, text and comments are passed over. The filter is asked about elements alone,
        // after the null test, so without one each element is accepted.
        if (bcl::XmlReader_get_NodeType(readers.xml) != bcl::XmlNodeType::Element || (accept != nullptr && !accept(readers.xml)))
            continue;
        // The routine gets the walk's own reader. Whatever it reads past is consumed, and the loop
        // goes on from where it stopped.
        kavrin::IEnumerator* routine = ContentEntry_CallHandleElement(self, readers.xml, arguments);
        // The walk waits for the routine before it reads again. Without the wait both would move
        // the same reader and elements would be lost.
        co_yield CatalogEntry_StartOnHost(CatalogGuardedElement(routine, readers.text, readers.xml, &fault));
        // A routine that read on into the fault: the page ends there, as at a fault of the walk's own read.
        if (!fault.empty())
        {
            // The guard has closed the readers by now, so the walk must not read on. Ending here
            // also keeps the report to one for each walk.
            ContentEntryReportFault(self, fault, true);
            co_return;
        }
    }
    // The end of the page. After this the destructor finds both pointers null and does nothing.
    readers.Close();
}

ZolvaEngine::Texture2D* ContentEntry_GetThumbnail(ContentEntry* self)
{
    // The loaded object is cast without a check; the class passed to the load is what makes the
    // cast valid.
    return reinterpret_cast<ZolvaEngine::Texture2D*>(ZolvaEngine::Resources_LoadOf(ContentEntry_CallGetResourcePath(self), ZolvaEngine_Texture2D));
}

ZolvaEngine::Sprite* ContentEntry_GetSprite(ContentEntry* self)
{
    // One path can hold several sprites, so all of them are loaded and the first is taken.
    kavrin::ArrayOf<ZolvaEngine::Object*>* all = CatalogLoadAll(ContentEntry_CallGetResourcePath(self), CatalogTypeOf(ZolvaEngine_Sprite));
    // No sprite is an error of the content: the first element of an empty result.
    if (all == nullptr || all->length == 0)
        kavrin_raise_index_out_of_range();
    ZolvaEngine::Object* first = (*all)[0];
    // A null first element gives null. Anything else goes through a checked cast, which raises an
    // error for an object that is not a sprite.
    return first ? reinterpret_cast<ZolvaEngine::Sprite*>(kavrin_object_castclass(&first->header, ZolvaEngine_Sprite)) : nullptr;
}

kavrin::IEnumerator* ContentEntry_LoadThumbnailAsync(ContentEntry* self, TextureCallback* onLoaded)
{
    // No type is passed, so the asset found may be of another class. The exact test further down
    // turns such an asset into null.
    kavrin::Object* request = CatalogLoadAsync(ContentEntry_CallGetResourcePath(self), nullptr);
    co_yield request;
    // Tested after the wait: without a callback the asset is still loaded, but nobody is told.
    if (onLoaded == nullptr)
        co_return;
    kavrin::Object* asset = request ? CatalogRequestAsset(request) : nullptr;
    // The callback is also called with null when the load fails, so a caller can end its waiting
    // state there in either case.
    kavrin::InvokeDelegate<void>(&onLoaded->base,
                                 CatalogIsExactly(asset, ZolvaEngine_Texture2D) ? reinterpret_cast<ZolvaEngine::Texture2D*>(asset) : nullptr);
}

kavrin::IEnumerator* ContentEntry_LoadSpriteAsync(ContentEntry* self, SpriteCallback* onLoaded)
{
    // Asks for a sprite by type, since the untyped request may return another asset stored at the
    // same path.
    kavrin::Object* request = CatalogLoadAsync(ContentEntry_CallGetResourcePath(self), ZolvaEngine_Sprite);
    co_yield request;
    if (onLoaded == nullptr)
        co_return;
    kavrin::Object* asset = request ? CatalogRequestAsset(request) : nullptr;
    // The test is for the exact class: an instance of a class derived from Sprite would be handed
    // on as null.
    kavrin::InvokeDelegate<void>(&onLoaded->base, CatalogIsExactly(asset, ZolvaEngine_Sprite) ? reinterpret_cast<ZolvaEngine::Sprite*>(asset) : nullptr);
}

String* ContentEntry_CallGetResourceFolder(ContentEntry* self)
{
    static kavrin::Method* method = CatalogSlot(App_ContentEntry, "get_ResourceFolder", 0);
    return kavrin::CallVirtual<String*>(method, self);
}
// The loads of page, thumbnail and sprite go through this one getter, so overriding the path in a
// subclass moves all of them together.
String* ContentEntry_CallGetResourcePath(ContentEntry* self)
{
    static kavrin::Method* method = CatalogSlot(App_ContentEntry, "get_ResourcePath", 0);
    return kavrin::CallVirtual<String*>(method, self);
}
bool ContentEntry_CallTryGetText(ContentEntry* self, String*& text)
{
    static kavrin::Method* method = CatalogSlot(App_ContentEntry, "TryGetText", 1);
    // Through the invoke entry: an out argument travels as the variable's address.
    kavrin::Method* target = kavrin_object_get_virtual_method(CatalogAsObject(self), method);
    // The array holds the address of the caller's variable, which the method writes through.
    // Passing the string pointer itself would lose the result.
    void* args[] = {&text};
    kavrin::Object* result = kavrin_runtime_invoke(target, self, args, nullptr);
    return *static_cast<bool*>(kavrin_object_unbox(result));
}
// TopicEntry_ParseAll enters the walk here, so a subclass that overrides Parse changes what
// opening a topic does.
kavrin::IEnumerator* ContentEntry_CallParse(ContentEntry* self, XmlReaderHandler* onReader, ObjectArray* arguments)
{
    static kavrin::Method* method = CatalogSlot(App_ContentEntry, "Parse", 2);
    return kavrin::CallVirtual<kavrin::IEnumerator*>(method, self, onReader, arguments);
}
// Abstract: the concrete entry decides what an element becomes. It may return null when there is
// nothing to run.
kavrin::IEnumerator* ContentEntry_CallHandleElement(ContentEntry* self, bcl::XmlReader* reader, ObjectArray* arguments)
{
    static kavrin::Method* method = CatalogSlot(App_ContentEntry, "HandleElement", 2);
    return kavrin::CallVirtual<kavrin::IEnumerator*>(method, self, reader, arguments);
}

// ---- TopicEntry ----

void TopicEntry_ctor(TopicEntry* self, String* id, String* title, String* section, int32_t number, String* topicId, String* file)
{
    // The number becomes the position in text form: 7 gives a group that ends in "7".
    ContentEntry_ctor(&self->base, id, title, section, CatalogText(std::to_string(number)), topicId, file);
    // Stays at -2 until the setter is called; a zeroed object would otherwise report 0, which
    // could be taken for a real index.
    self->firstScoredIndex = -2;
}
bool TopicEntry_get_IsFirstOfSection(TopicEntry* self) { return self->isFirstOfSection; }
void TopicEntry_set_IsFirstOfSection(TopicEntry* self, bool value) { self->isFirstOfSection = value; }
int32_t TopicEntry_get_FirstScoredIndex(TopicEntry* self) { return self->firstScoredIndex; }
void TopicEntry_set_FirstScoredIndex(TopicEntry* self, int32_t value) { self->firstScoredIndex = value; }
int32_t TopicEntry_get_IconIndex(TopicEntry*) { return kCatalogNoIcon; }
// Empty means that opening the topic starts no onboarding. A subclass overrides this to name one.
String* TopicEntry_get_OnboardingId(TopicEntry*) { return kavrin_string_empty(); }

kavrin::IEnumerator* TopicEntry_Open(TopicEntry* self, ZolvaEngine::Events::EventCallback* onDone)
{
    // A topic opened is a use of the content for the rating prompt.
    RatePrompt_CountUse();
    // Comes before the first yield, so that input is already off during the frame given up below.
    InputLock_set_InputAllowed(false);
    // Gives up one frame, so the work that follows does not run in the frame that asked for the
    // topic.
    co_yield nullptr;
    // The topic is set before the page is walked, so that element routines find the screen showing
    // the new one. The hook replaces the default entirely, and so do those below.
    if (s_TopicEntryHooks.setTopic)
        s_TopicEntryHooks.setTopic(self);
    else
        CatalogDefaultSetTopic(self);
    if (s_TopicEntryHooks.logTopicProgress)
        s_TopicEntryHooks.logTopicProgress(self);
    else
        CatalogDefaultLogProgress(self);
    // The kind comes from the subclass. Two kinds share one screen name, kTopicScreenScene. A kind
    // that matches none of the constants leaves the name null and no screen is logged.
    const std::string kind = CatalogUtf8(CatalogEntry_CallGetKindName(&self->base.base));
    const char* screen = nullptr;
    if (kind == kTopicKindMovie)
        screen = kTopicScreenMovie;
    else if (kind == kTopicKindSceneCommand || kind == kTopicKindSceneView)
        screen = kTopicScreenScene;
    else if (kind == kTopicKindImage)
        screen = kTopicScreenArticle;
    // A single call with either function as its target, so both need the same signature.
    if (screen != nullptr)
        (s_TopicEntryHooks.logScreen ? s_TopicEntryHooks.logScreen : AnalyticsEvents_LogScreen)(kavrin_string_new(screen));
    // Goes on when all element routines of the page are done, or at once if the page could not be
    // loaded.
    co_yield CatalogEntry_StartOnHost(TopicEntry_CallParseAll(self));
    // Runs before the panel layout and the synchronous pass, so a callback must not expect the
    // results of either.
    if (onDone != nullptr)
        kavrin::InvokeDelegate<void>(&onDone->base);
    if (s_TopicEntryHooks.layoutSlidePanel)
        s_TopicEntryHooks.layoutSlidePanel();
    else
        CatalogCallOnInstance("SlidePanel", "Layout", 0, nullptr);
    // The second pass loads and reads the page again from its start. It comes after the walk,
    // which has already told the reader of a malformed page.
    TopicEntry_CallParseSync(self);
    String* onboarding = TopicEntry_CallGetOnboardingId(self);
    // The hook is not called for an empty id. Without a hook and without a live controller the
    // onboarding is skipped silently.
    if (kavrin_string_length(onboarding) != 0)
    {
        if (s_TopicEntryHooks.openOnboarding)
            s_TopicEntryHooks.openOnboarding(onboarding);
        else if (OnboardController* tour = OnboardController_get_Instance())
            OnboardController_OpenTopic(tour, onboarding);
    }
}

kavrin::IEnumerator* TopicEntry_ParseAll(TopicEntry* self)
{
    // Passes an empty array instead of null, so element handlers can look at its length without a
    // test.
    return ContentEntry_CallParse(&self->base, nullptr, reinterpret_cast<ObjectArray*>(kavrin_array_new(System_Object, 0)));
}

void TopicEntry_ParseSync(TopicEntry* self)
{
    // The text is fetched anew and not kept from the walk. If that fails the pass ends and no
    // element is parsed.
    String* text = nullptr;
    if (!ContentEntry_CallTryGetText(&self->base, text))
        return;
    // Bound to the object's own override, as a script delegate to a virtual method is.
    static kavrin::Method* parseElement = CatalogSlot(App_TopicEntry, "ParseElement", 1);
    kavrin::Method* target = kavrin_object_get_virtual_method(CatalogAsObject(self), parseElement);
    auto* handler = reinterpret_cast<XmlReaderHandler*>(kavrin_delegate_new(App_XmlReaderHandler, CatalogAsObject(self), target));
    // The walk reported a malformed page already: the pass keeps the elements before the fault.
    try
    {
        // Runs to its end within this call, with no yield between elements, so ParseElement should
        // not wait for anything.
        ResourceUtil_ReadXmlElementsScript(text, handler);
    }
    catch (const kavrin::ManagedException& raised)
    {
        ContentEntryReportFault(&self->base, ResourceUtil_XmlFaultMessage(raised), false);
    }
}

// Puts events logged through here under one category; the caller chooses action and label.
void TopicEntry_LogEvent(String* action, String* label)
{
    AnalyticsEvents_LogEvent(kavrin_string_new(kTopicAnalyticsCategory), action, label, -1);
}

void TopicEntry_ToggleDownload(TopicEntry* self)
{
    // With a hook set the download list is not touched at all. Without one, a build that lacks the
    // list logs this once and the call has no effect.
    if (s_TopicEntryHooks.toggleDownload)
    {
        s_TopicEntryHooks.toggleDownload(&self->base.base);
        return;
    }
    void* args[] = {self};
    CatalogCallOnInstance("DownloadList", "ToggleItem", 1, args);
}

String* TopicEntry_CallGetOnboardingId(TopicEntry* self)
{
    static kavrin::Method* method = CatalogSlot(App_TopicEntry, "get_OnboardingId", 0);
    return kavrin::CallVirtual<String*>(method, self);
}
// Open uses this, so a subclass can replace the whole asynchronous walk.
kavrin::IEnumerator* TopicEntry_CallParseAll(TopicEntry* self)
{
    static kavrin::Method* method = CatalogSlot(App_TopicEntry, "ParseAll", 0);
    return kavrin::CallVirtual<kavrin::IEnumerator*>(method, self);
}
void TopicEntry_CallParseSync(TopicEntry* self)
{
    static kavrin::Method* method = CatalogSlot(App_TopicEntry, "ParseSync", 0);
    kavrin::CallVirtual<void>(method, self);
}
// Parses one element through the object's override, the same target that ParseSync binds its
// delegate to.
void TopicEntry_CallParseElement(TopicEntry* self, bcl::XmlReader* reader)
{
    static kavrin::Method* method = CatalogSlot(App_TopicEntry, "ParseElement", 1);
    kavrin::CallVirtual<void>(method, self, reader);
}

// ---- ScoredEntry ----

void ScoredEntry_ctor(ScoredEntry* self, String* title, String* section, String* letter, String* topicId, String* file, String* id, int32_t maxScore)
{
    // The letter takes the place that a topic's number has, so it becomes the end of the group.
    ContentEntry_ctor(&self->base, id, title, section, letter, topicId, file);
    self->maxScore = static_cast<float>(maxScore);
    // Built before the score is read, which needs it. Two entries with the same id would share one
    // saved score.
    self->scoreKey = CatalogText(kScoredEntryKeyPrefix + CatalogUtf8(id));
    // Takes the saved score, or 0 if there is none. The field is written directly, because the
    // setter would store the value again.
    self->score = static_cast<float>(ZolvaEngine::PlayerPrefs_GetIntDefault(self->scoreKey, 0));
}
// ctorFromText.
void ScoredEntry_ctorFromText(ScoredEntry* self, String* title, String* section, String* letter, String* topicId, String* file, String* id,
                              String* maxScore)
{
    // Null counts as 0. Text that is not a whole number makes the parse raise an error, and the
    // entry is then not constructed.
    ScoredEntry_ctor(self, title, section, letter, topicId, file, id, maxScore == nullptr ? 0 : bcl::Int32_Parse(maxScore));
}
bool ScoredEntry_get_EndsChapter(ScoredEntry* self) { return self->endsChapter; }
void ScoredEntry_set_EndsChapter(ScoredEntry* self, bool value) { self->endsChapter = value; }
float ScoredEntry_get_MaxScore(ScoredEntry* self) { return self->maxScore; }
void ScoredEntry_set_MaxScore(ScoredEntry* self, float value) { self->maxScore = value; }
float ScoredEntry_get_Score(ScoredEntry* self) { return self->score; }
void ScoredEntry_set_Score(ScoredEntry* self, float value)
{
    // The field keeps the fraction while the saved value drops it: 7.9 reads back as 7.9 from this
    // object, but an entry constructed later starts at 7.
    self->score = value;
    ZolvaEngine::PlayerPrefs_SetInt(self->scoreKey, static_cast<int32_t>(value));
}
// Asks the virtual getter, so an override of EndsChapter changes this answer too and the two
// cannot disagree.
bool ScoredEntry_get_HasNext(ScoredEntry* self) { return !ScoredEntry_CallGetEndsChapter(self); }
String* ScoredEntry_get_ExtraText(ScoredEntry*) { return kavrin_string_empty(); }
bool ScoredEntry_CallGetEndsChapter(ScoredEntry* self)
{
    static kavrin::Method* method = CatalogSlot(App_ScoredEntry, "get_EndsChapter", 0);
    return kavrin::CallVirtual<bool>(method, self);
}

// ---- hooks and the coroutine host ----

void TopicEntry_SetHooks(const TopicEntryHooks& hooks) { s_TopicEntryHooks = hooks; }

// Picks who runs the routine: the hook, else the live model registry, else nobody. The result is
// meant to be yielded, and the caller then waits until the routine is over.
kavrin::Object* CatalogEntry_StartOnHost(kavrin::IEnumerator* routine)
{
    if (s_TopicEntryHooks.startCoroutine)
        return s_TopicEntryHooks.startCoroutine(routine);
    ModelRegistry* host = ModelRegistry_get_Instance();
    // Without a live host the routine itself is returned, not started. Whatever drives the caller
    // then steps it as a nested routine.
    if (host == nullptr || !ZolvaEngine::Object_op_Implicit(SingletonBehaviour_AsObject(host)))
        return CatalogAsObject(routine);
    return CatalogAsObject(ZolvaEngine::MonoBehaviour_StartCoroutine(&host->base.base, routine));
}

// Puts the default steps back and lets missing classes be logged again. The banner function is a
// separate variable and stays as it was set.
void CatalogEntry_ResetForTests()
{
    s_TopicEntryHooks = TopicEntryHooks{};
    s_CatalogMissingLogged.clear();
}
}

using namespace App;

// From here on the tables tie the functions to their script names. CatalogSlot searches these
// names with their parameter counts, so renaming a method or changing its parameters means
// changing its Call function too. The abstract lines have no C++ function but are still needed,
// because the virtual calls start from their declarations.
KAVRIN_DELEGATE(App_TextureCallback, TextureCallback, kAppScriptAssembly, "public sealed class App.TextureCallback", void(ZolvaEngine::Texture2D*))
KAVRIN_DELEGATE(App_SpriteCallback, SpriteCallback, kAppScriptAssembly, "public sealed class App.SpriteCallback", void(ZolvaEngine::Sprite*))

KAVRIN_BEGIN_CLASS(App_CatalogItem, CatalogItem, kAppScriptAssembly, "public abstract class App.CatalogItem")
    KAVRIN_FIELD(name, "protected")
    KAVRIN_METHOD(CatalogItem_ctor, "public .ctor(name)")
    KAVRIN_METHOD(CatalogItem_get_Name, "public virtual get_Name()")
    KAVRIN_METHOD(CatalogItem_set_Name, "public virtual set_Name(value)")
    KAVRIN_ABSTRACT("public abstract int get_Index()")
    KAVRIN_ABSTRACT("public abstract void set_Index(int value)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_TopicSection, TopicSection, kAppScriptAssembly, "public class App.TopicSection : App.CatalogItem")
    KAVRIN_FIELD(isSection, "protected")
    KAVRIN_METHOD(TopicSection_ctor, "public .ctor(name, isSection)")
    KAVRIN_METHOD(TopicSection_get_Index, "public override get_Index()")
    KAVRIN_METHOD(TopicSection_set_Index, "public override set_Index(value)")
    KAVRIN_METHOD(TopicSection_get_IsSection, "public get_IsSection()")
    KAVRIN_METHOD(TopicSection_set_IsSection, "public set_IsSection(value)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_ChapterMarker, ChapterMarker, kAppScriptAssembly, "public class App.ChapterMarker : App.TopicSection")
    KAVRIN_FIELD(markerIndex, "private")
    KAVRIN_METHOD(ChapterMarker_ctor, "public .ctor(index, name, isSection)")
    KAVRIN_METHOD(ChapterMarker_ctorFrom, "public .ctor(index, source)")
    KAVRIN_METHOD(ChapterMarker_get_Index, "public override get_Index()")
    KAVRIN_METHOD(ChapterMarker_set_Index, "public override set_Index(value)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_CatalogEntry, CatalogEntry, kAppScriptAssembly, "public abstract class App.CatalogEntry : App.CatalogItem")
    KAVRIN_FIELD(group, "protected")
    KAVRIN_FIELD(topicId, "protected")
    KAVRIN_FIELD(index, "protected")
    KAVRIN_METHOD(CatalogEntry_ctor, "public .ctor(name)")
    KAVRIN_METHOD(CatalogEntry_ctorWithTopic, "public .ctor(name, topicId)")
    KAVRIN_METHOD(CatalogEntry_ctorCompound, "public .ctor(localName, group, topicId)")
    KAVRIN_METHOD(CatalogEntry_ctorSectioned, "public .ctor(localName, section, position, topicId)")
    KAVRIN_METHOD(CatalogEntry_ctorSectionedWithFile, "public .ctor(localName, section, position, topicId, file)")
    KAVRIN_METHOD(CatalogEntry_get_Index, "public override get_Index()")
    KAVRIN_METHOD(CatalogEntry_set_Index, "public override set_Index(value)")
    KAVRIN_METHOD(CatalogEntry_get_Group, "public virtual get_Group()")
    KAVRIN_METHOD(CatalogEntry_set_Group, "public virtual set_Group(value)")
    KAVRIN_ABSTRACT("public abstract string get_KindName()")
    KAVRIN_ABSTRACT("public abstract int get_IconIndex()")
    KAVRIN_ABSTRACT("public abstract string get_FileName()")
    KAVRIN_ABSTRACT("public abstract void set_FileName(string value)")
    KAVRIN_ABSTRACT("public abstract System.Collections.IEnumerator Open(ZolvaEngine.Events.EventCallback onDone)")
    KAVRIN_ABSTRACT("public abstract System.Collections.IEnumerator LoadThumbnailAsync(App.TextureCallback onLoaded)")
    KAVRIN_ABSTRACT("public abstract System.Collections.IEnumerator LoadSpriteAsync(App.SpriteCallback onLoaded)")
    KAVRIN_ABSTRACT("public abstract ZolvaEngine.Texture2D GetThumbnail()")
    KAVRIN_ABSTRACT("public abstract ZolvaEngine.Sprite GetSprite()")
    KAVRIN_METHOD(CatalogEntry_get_TopicId, "public get_TopicId()")
    KAVRIN_METHOD(CatalogEntry_set_TopicId, "public set_TopicId(value)")
    KAVRIN_METHOD(CatalogEntry_JoinName, "public static JoinName(left, right)")
    KAVRIN_METHOD(CatalogEntry_SetLocalName, "public SetLocalName(localName)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_ContentEntry, ContentEntry, kAppScriptAssembly, "public abstract class App.ContentEntry : App.CatalogEntry")
    KAVRIN_FIELD(id, "protected")
    KAVRIN_FIELD(fileName, "protected")
    KAVRIN_METHOD(ContentEntry_ctor, "public .ctor(id, localName, section, position, topicId, file)")
    KAVRIN_METHOD(ContentEntry_get_FileName, "public override get_FileName()")
    KAVRIN_METHOD(ContentEntry_set_FileName, "public override set_FileName(value)")
    KAVRIN_METHOD(ContentEntry_LoadThumbnailAsync, "public override LoadThumbnailAsync(onLoaded)")
    KAVRIN_METHOD(ContentEntry_LoadSpriteAsync, "public override LoadSpriteAsync(onLoaded)")
    KAVRIN_METHOD(ContentEntry_GetThumbnail, "public override GetThumbnail()")
    KAVRIN_METHOD(ContentEntry_GetSprite, "public override GetSprite()")
    KAVRIN_METHOD(ContentEntry_get_ResourceFolder, "public virtual get_ResourceFolder()")
    KAVRIN_METHOD(ContentEntry_get_ResourcePath, "public virtual get_ResourcePath()")
    KAVRIN_METHOD(ContentEntry_TryGetText, "public virtual TryGetText(out text)")
    KAVRIN_METHOD(ContentEntry_Parse, "public virtual Parse(onReader, arguments)")
    KAVRIN_ABSTRACT("public abstract System.Collections.IEnumerator HandleElement(System.Xml.XmlReader reader, object[] arguments)")
    KAVRIN_METHOD(ContentEntry_get_Id, "public get_Id()")
    KAVRIN_METHOD(ContentEntry_set_Id, "public set_Id(value)")
    KAVRIN_METHOD(ContentEntry_LocalizedFolder, "protected LocalizedFolder()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_TopicEntry, TopicEntry, kAppScriptAssembly, "public abstract class App.TopicEntry : App.ContentEntry")
    KAVRIN_FIELD(isFirstOfSection, "protected")
    KAVRIN_FIELD(firstScoredIndex, "protected")
    KAVRIN_METHOD(TopicEntry_ctor, "public .ctor(id, title, section, number, topicId, file)")
    KAVRIN_METHOD(TopicEntry_Open, "public override Open(onDone)")
    KAVRIN_METHOD(TopicEntry_get_IconIndex, "public override get_IconIndex()")
    KAVRIN_METHOD(TopicEntry_get_OnboardingId, "public virtual get_OnboardingId()")
    KAVRIN_METHOD(TopicEntry_ParseAll, "public virtual ParseAll()")
    KAVRIN_METHOD(TopicEntry_ParseSync, "public virtual ParseSync()")
    KAVRIN_ABSTRACT("public abstract void ParseElement(System.Xml.XmlReader reader)")
    KAVRIN_METHOD(TopicEntry_get_IsFirstOfSection, "public get_IsFirstOfSection()")
    KAVRIN_METHOD(TopicEntry_set_IsFirstOfSection, "public set_IsFirstOfSection(value)")
    KAVRIN_METHOD(TopicEntry_get_FirstScoredIndex, "public get_FirstScoredIndex()")
    KAVRIN_METHOD(TopicEntry_set_FirstScoredIndex, "public set_FirstScoredIndex(value)")
    KAVRIN_METHOD(TopicEntry_LogEvent, "public static LogEvent(action, label)")
    KAVRIN_METHOD(TopicEntry_ToggleDownload, "public ToggleDownload()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_ScoredEntry, ScoredEntry, kAppScriptAssembly, "public abstract class App.ScoredEntry : App.ContentEntry")
    KAVRIN_FIELD(endsChapter, "protected")
    KAVRIN_FIELD(maxScore, "protected")
    KAVRIN_FIELD(score, "protected")
    KAVRIN_FIELD(scoreKey, "protected")
    KAVRIN_METHOD(ScoredEntry_ctor, "public .ctor(title, section, letter, topicId, file, id, maxScore)")
    KAVRIN_METHOD(ScoredEntry_ctorFromText, "public .ctor(title, section, letter, topicId, file, id, maxScoreText)")
    KAVRIN_METHOD(ScoredEntry_get_EndsChapter, "public virtual get_EndsChapter()")
    KAVRIN_METHOD(ScoredEntry_set_EndsChapter, "public set_EndsChapter(value)")
    KAVRIN_METHOD(ScoredEntry_get_MaxScore, "public get_MaxScore()")
    KAVRIN_METHOD(ScoredEntry_set_MaxScore, "public set_MaxScore(value)")
    KAVRIN_METHOD(ScoredEntry_get_Score, "public get_Score()")
    KAVRIN_METHOD(ScoredEntry_set_Score, "public set_Score(value)")
    KAVRIN_METHOD(ScoredEntry_get_HasNext, "public get_HasNext()")
    KAVRIN_METHOD(ScoredEntry_get_ExtraText, "public get_ExtraText()")
KAVRIN_END_CLASS()
