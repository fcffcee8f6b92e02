// App.SavedView: a saved view's files, record, thumbnail, picture and index; App.PlaceholderEntry.

#include "Scripts/App/SavedItems/SavedView.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/SavedItems/DownloadList.h"
#include "Scripts/App/Services/RatePrompt.h"
#include "Scripts/App/Base/ResourceUtil.h"
#include "Scripts/App/SavedItems/SnapshotViewer.h"
#include "Scripts/App/Catalog/TopicTable.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

// Gives a saved view its identity, its place in the catalogue and its files on disk. The id made
// at construction names the picture, the thumbnail and the XML record, so those paths are derived
// from it and not stored. SavedView_ResolveIndex asks a replaceable table of catalogue functions
// for the list position, and needs the topic id and the migrated flag set first. Saving writes
// only the record; reading one back fills a blank view and checks its id before handing it out.
// Thumbnails are decoded on demand and cached on the view, while the full picture is decoded
// afresh at each opening.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Sprite);

namespace App
{
namespace
{
// Each binding pairs an engine call's full signature text with a C++ function type; the two must
// be changed together.
KAVRIN_EXTERN(SavedViewDataPath, "ZolvaEngine.Application::get_persistentDataPath()", kavrin::String*());
KAVRIN_EXTERN(SavedViewRandomRange, "ZolvaEngine.Random::RandomRangeInt(System.Int32,System.Int32)", int32_t(int32_t, int32_t));
KAVRIN_EXTERN(SavedViewScreenWidth, "ZolvaEngine.Screen::get_width()", int32_t());
KAVRIN_EXTERN(SavedViewScreenHeight, "ZolvaEngine.Screen::get_height()", int32_t());
KAVRIN_EXTERN(SavedViewLoadImage, "ZolvaEngine.ImageConversion::LoadImage(ZolvaEngine.Texture2D,System.Byte[],System.Boolean)",
              bool(ZolvaEngine::Texture2D*, kavrin::ArrayOf<uint8_t>*, bool));

// The topic table's answers.
kavrin::List<CatalogItem*>* SavedViewTableList(int32_t list) { return TopicTable_GetList(TopicTable_get_Instance(), list); }
// The lookup is limited to list 0 and to the class App_TopicEntry, and the cast of its result
// relies on that class.
TopicEntry* SavedViewTableTopic(kavrin::String* id)
{
    return reinterpret_cast<TopicEntry*>(TopicTable_FindInList(TopicTable_get_Instance(), 0, id, App_TopicEntry));
}
int32_t SavedViewTableChapter(kavrin::String* id) { return TopicTable_IndexOfChapter(TopicTable_get_Instance(), id); }
int32_t SavedViewTableChapters() { return TopicTable_get_ChapterCount(TopicTable_get_Instance()); }
int32_t SavedViewTableFirstSection(int32_t chapter) { return TopicTable_GetFirstSection(TopicTable_get_Instance(), chapter); }
int32_t SavedViewTableSectionRow(int32_t list, int32_t section) { return TopicTable_GetSectionRow(TopicTable_get_Instance(), list, section); }

// The initialiser is positional, so these functions must stay in the order of SavedViewCatalog's
// members. It is constant because SavedView_ResetForTests copies it back.
const SavedViewCatalog kSavedViewTableCatalog{&SavedViewTableList,        &SavedViewTableTopic,       &SavedViewTableChapter,
                                              &SavedViewTableChapters,    &SavedViewTableFirstSection, &SavedViewTableSectionRow};

// The table in use, shared by every view. It starts as a copy of the real one, and
// SavedView_ResolveIndex reads it at each call, so a replacement affects later resolutions but not
// indexes already stored.
SavedViewCatalog s_SavedViewCatalog = kSavedViewTableCatalog;

// Passes a C string, so text with a zero character inside is cut there. Each call makes a new
// managed string.
kavrin::String* SavedViewText(const std::string& text) { return kavrin_string_new(text.c_str()); }
std::string SavedViewUtf8(kavrin::String* text) { return ZolvaEngine::ScriptText(text); }
kavrin::String* SavedViewOrEmpty(kavrin::String* text) { return text != nullptr ? text : kavrin_string_empty(); }

// Only allocates: no constructor has run, so each caller must run exactly one of them on the
// result.
SavedView* SavedViewAllocate() { return reinterpret_cast<SavedView*>(kavrin_object_new(App_SavedView)); }

// Methods are found by name and parameter count, so the count is what picks among overloads.
kavrin::Method* SavedViewTextureMethod(const char* name, int parameters)
{
    return kavrin_class_get_method_from_name(ZolvaEngine_Texture2D, name, parameters);
}

// A new RGB24 texture without mipmaps, the bytes decoded into it (the decode sizes it), applied
// with a mipmap update and left readable.
ZolvaEngine::Texture2D* SavedViewDecode(kavrin::ArrayOf<uint8_t>* bytes, int32_t width, int32_t height)
{
    // The lookups are static so that they run once, at the first decode, and not for every
    // picture.
    static kavrin::Method* ctor = SavedViewTextureMethod(".ctor", 4);
    static kavrin::Method* apply = SavedViewTextureMethod("Apply", 2);
    auto* texture = reinterpret_cast<ZolvaEngine::Texture2D*>(kavrin_object_new(ZolvaEngine_Texture2D));
    kavrin::CallVirtual<void>(ctor, texture, width, height, kSavedViewTextureFormat, false);
    // The decode replaces the size given to the constructor, which is why the thumbnail's caller
    // can pass 0 by 0. The last argument keeps the pixels readable, as does the one of Apply
    // below.
    SavedViewLoadImage(texture, bytes, false);
    kavrin::CallVirtual<void>(apply, texture, true, false);
    return texture;
}

// Makes a new sprite over the whole texture at each call, with its pivot in the centre. At 100
// pixels per unit a texture of 200 by 100 pixels becomes a sprite of 2 by 1 units.
ZolvaEngine::Sprite* SavedViewSpriteOf(ZolvaEngine::Texture2D* texture)
{
    static kavrin::Method* create = kavrin_class_get_method_from_name(ZolvaEngine_Sprite, "Create", 4);
    const float width = static_cast<float>(ZolvaEngine::Texture_get_width(&texture->base));
    const float height = static_cast<float>(ZolvaEngine::Texture_get_height(&texture->base));
    ZolvaEngine::Rect rect{0.0f, 0.0f, width, height};
    ZolvaEngine::Vector2 pivot{0.5f, 0.5f};
    float pixelsPerUnit = 100.0f;
    // The invocation takes a reference object as its own pointer but a value type by address, so
    // the rectangle, pivot and scale must be locals that live until the call returns.
    void* args[] = {texture, &rect, &pivot, &pixelsPerUnit};
    return reinterpret_cast<ZolvaEngine::Sprite*>(kavrin_runtime_invoke(create, nullptr, args, nullptr));
}

// Works in one pass over the source characters, so the ampersands it writes are never escaped
// again. The bytes of a multi-byte UTF-8 character match none of the cases and pass through
// unchanged.
std::string SavedViewEscape(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        switch (c)
        {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            // A raw carriage return would be read back as a line feed (XML's line-end rule).
            case '\r': out += "&#13;"; break;
            default: out += c;
        }
    }
    return out;
}

// Parses into a local so that the caller's value stays untouched on failure. Text out of the
// 32-bit range fails too: "2147483647" is accepted, "2147483648" is not.
bool SavedViewParseInt(const std::string& text, int32_t& value)
{
    int32_t parsed = 0;
    if (!bcl::Int32_TryParse(SavedViewText(text), parsed))
        return false;
    value = parsed;
    return true;
}

// The state kept while the record text is walked.
struct SavedViewRecordRead
{
    SavedView* view = nullptr;
    // Set at the first element of depth 0, whatever its name, so that a text without any root can
    // be told from one with the wrong root.
    bool sawRoot = false;
    // Empty while all is well. The first problem ends the reading loop, so a later one can't
    // replace it.
    std::string problem;
};

// Stores one field of the record in the view. Names it doesn't know are skipped without a problem,
// so a record with additional fields still loads. The id is stored as it is and checked only once
// the whole record has been read.
void SavedViewReadField(SavedViewRecordRead& read, const std::string& field, const std::string& value)
{
    SavedView* view = read.view;
    int32_t number = 0;
    if (field == "Name")
        CatalogItem_CallSetName(&view->base.base, SavedViewText(value));
    else if (field == "Group")
        CatalogEntry_CallSetGroup(&view->base, SavedViewText(value));
    else if (field == "TopicId")
        CatalogEntry_set_TopicId(&view->base, SavedViewText(value));
    else if (field == "Index" || field == "Width" || field == "Height")
    {
        if (!SavedViewParseInt(value, number))
        {
            read.problem = "the " + field + " \"" + value + "\" is not a number";
            return;
        }
        if (field == "Index")
            CatalogItem_CallSetIndex(&view->base.base, number);
        else if (field == "Width")
            view->width = number;
        else
            view->height = number;
    }
    else if (field == "IsMigrated")
    {
        // Only the two lower-case words that SavedView_ToRecordText writes are accepted; "True" or
        // "1" makes the whole record fail.
        if (value != "true" && value != "false")
            read.problem = "the migrated flag \"" + value + "\" is neither true nor false";
        else
            view->isMigrated = value == "true";
    }
    else if (field == "Id")
        view->id = SavedViewText(value);
    else if (field == "Camera")
        view->camera = SavedViewText(value);
    else if (field == "Parts")
        view->parts = SavedViewText(value);
    // FileName follows the id: what the record says is ignored.
}
}

// ---- ids and files ----

kavrin::String* SavedView_MakeId()
{
    // UTC ticks, counted in units of 100 nanoseconds, keep ids independent of the time zone; the
    // random part tells apart views made within the same tick.
    bcl::DateTime now = bcl::DateTime_get_UtcNow();
    const kavrin::Int64 ticks = bcl::DateTime_get_Ticks(&now);
    const int32_t random = SavedViewRandomRange(0, kSavedViewRandomBound);
    return SavedViewText(std::string() + std::to_string(ticks) + kContentLanguageSeparator + std::to_string(random));
}

// The id becomes part of file names, so only ASCII letters, digits, underscore and hyphen pass. A
// slash or a dot is refused, as "../a" would lead out of the view's folder. Empty text and text
// longer than kSavedViewMaxIdLength are refused as well.
bool SavedView_IsValidId(kavrin::String* id)
{
    const std::string text = SavedViewUtf8(id);
    if (text.empty() || text.size() > kSavedViewMaxIdLength)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-'))
            return false;
    return true;
}

kavrin::String* SavedView_get_ImagePath(SavedView* self)
{
    return SavedViewText(SavedViewUtf8(SavedViewDataPath()) + kSavedViewImageFolder + SavedViewUtf8(self->id) + kSavedViewImageSuffix);
}

// Goes through the virtual file name getter, which here answers the id plus the thumbnail suffix,
// so the path follows the id just as the other two do.
kavrin::String* SavedView_get_ThumbnailPath(SavedView* self)
{
    return SavedViewText(SavedViewUtf8(SavedViewDataPath()) + kSavedViewThumbnailFolder + SavedViewUtf8(CatalogEntry_CallGetFileName(&self->base)));
}

kavrin::String* SavedView_get_DataPath(SavedView* self)
{
    return SavedViewText(SavedViewUtf8(SavedViewDataPath()) + kSavedViewDataFolder + SavedViewUtf8(self->id) + kSavedViewDataSuffix);
}

// ---- construction ----

void SavedView_ctor(SavedView* self)
{
    // Makes a blank view: no id is generated and no index resolved. SavedView_ReadRecord relies on
    // this, as it takes both from the record.
    CatalogEntry_ctor(&self->base, kavrin_string_empty());
    CatalogEntry_set_TopicId(&self->base, kavrin_string_empty());
}

// The shared construction of a new view. The order matters at the end: SavedView_ResolveIndex
// chooses its rule by the migrated flag and looks up the topic id, so both must be stored before
// it runs.
void SavedViewCtors::ctorCore(SavedView* self, kavrin::String* name, kavrin::String* topicId, bool migrated)
{
    CatalogEntry_ctor(&self->base, name);
    CatalogEntry_set_TopicId(&self->base, topicId);
    CatalogItem_CallSetName(&self->base.base, name);
    self->id = SavedView_MakeId();
    self->isMigrated = migrated;
    SavedView_ResolveIndex(self, nullptr);
}

void SavedViewCtors::ctorMigrated(SavedView* self, kavrin::String* name, int32_t width, int32_t height, kavrin::String* topicId)
{
    // Unlike ctorSized, the size is stored exactly as given; a negative value is not replaced by
    // the screen's.
    SavedViewCtors::ctorCore(self, name, topicId, true);
    self->width = width;
    self->height = height;
}

void SavedViewCtors::ctorSized(SavedView* self, kavrin::String* name, kavrin::String* topicId, int32_t width, int32_t height)
{
    SavedViewCtors::ctorCore(self, name, topicId, false);
    // A negative size means the screen's current one, decided for each side separately; zero is
    // kept. On a 1920 by 1080 screen, -1 and 600 give 1920 by 600.
    self->width = width < 0 ? SavedViewScreenWidth() : width;
    self->height = height < 0 ? SavedViewScreenHeight() : height;
}

void SavedViewCtors::ctorForEntry(SavedView* self, kavrin::String* name, ContentEntry* entry, int32_t width, int32_t height)
{
    // Only the entry's id is kept. The topic is then looked up in the catalogue by that id, so the
    // entry itself supplies neither the group nor the index.
    SavedViewCtors::ctorSized(self, name, ContentEntry_get_Id(entry), width, height);
}

SavedView* SavedView_New()
{
    SavedView* made = SavedViewAllocate();
    SavedView_ctor(made);
    return made;
}
SavedView* SavedView_NewCore(kavrin::String* name, kavrin::String* topicId, bool migrated)
{
    SavedView* made = SavedViewAllocate();
    SavedViewCtors::ctorCore(made, name, topicId, migrated);
    return made;
}
SavedView* SavedView_NewMigrated(kavrin::String* name, int32_t width, int32_t height, kavrin::String* topicId)
{
    SavedView* made = SavedViewAllocate();
    SavedViewCtors::ctorMigrated(made, name, width, height, topicId);
    return made;
}
SavedView* SavedView_NewSized(kavrin::String* name, kavrin::String* topicId, int32_t width, int32_t height)
{
    SavedView* made = SavedViewAllocate();
    SavedViewCtors::ctorSized(made, name, topicId, width, height);
    return made;
}
SavedView* SavedView_NewForEntry(kavrin::String* name, ContentEntry* entry, int32_t width, int32_t height)
{
    SavedView* made = SavedViewAllocate();
    SavedViewCtors::ctorForEntry(made, name, entry, width, height);
    return made;
}

// ---- properties ----

kavrin::String* SavedView_get_Name(SavedView* self) { return CatalogItem_get_Name(&self->base.base); }
void SavedView_set_Name(SavedView* self, kavrin::String* value) { CatalogItem_set_Name(&self->base.base, value); }
// A migrated view answers a fixed group whatever is stored. The stored group stays underneath and
// shows again if the flag is cleared.
kavrin::String* SavedView_get_Group(SavedView* self) { return self->isMigrated ? SavedViewText(kSavedViewMigratedGroup) : self->base.group; }
void SavedView_set_Group(SavedView* self, kavrin::String* value) { self->base.group = value; }
kavrin::String* SavedView_get_QualifiedName(SavedView* self)
{
    // A missing group or name is joined as empty text, so CatalogEntry_JoinName gets no null from
    // here.
    return CatalogEntry_JoinName(SavedViewOrEmpty(CatalogEntry_CallGetGroup(&self->base)), SavedViewOrEmpty(CatalogItem_CallGetName(&self->base.base)));
}
kavrin::String* SavedView_get_KindName(SavedView*) { return SavedViewText(kSavedViewKind); }
int32_t SavedView_get_IconIndex(SavedView*) { return kSavedViewIconIndex; }
kavrin::String* SavedView_get_FileName(SavedView* self) { return SavedViewText(SavedViewUtf8(self->id) + kSavedViewThumbnailSuffix); }
// Deliberately empty: the file name is derived from the id, so an assigned one has nowhere to go.
void SavedView_set_FileName(SavedView*, kavrin::String*) {}
bool SavedView_get_IsMigrated(SavedView* self) { return self->isMigrated; }
// Changes the group answered from now on, but not the index, which stays as it was until
// SavedView_ResolveIndex is called.
void SavedView_set_IsMigrated(SavedView* self, bool value) { self->isMigrated = value; }
kavrin::String* SavedView_get_Id(SavedView* self) { return self->id; }
// Neither checks the id nor touches the disk. All three paths follow the new id at once, while
// files written under the old one keep their names.
void SavedView_set_Id(SavedView* self, kavrin::String* value) { self->id = value; }
int32_t SavedView_get_Width(SavedView* self) { return self->width; }
void SavedView_set_Width(SavedView* self, int32_t value) { self->width = value; }
int32_t SavedView_get_Height(SavedView* self) { return self->height; }
void SavedView_set_Height(SavedView* self, int32_t value) { self->height = value; }

// ---- index ----

void SavedView_ResolveIndex(SavedView* self, TopicEntry* entry)
{
    // The index starts as the number of rows in list 0, one past its last row, and is kept when no
    // rule below finds a better one. Each function of the table may be null, in which case its
    // step is skipped or a default is used.
    const SavedViewCatalog& catalog = s_SavedViewCatalog;
    kavrin::List<CatalogItem*>* listZero = catalog.getList ? catalog.getList(0) : nullptr;
    const int32_t listZeroCount = listZero != nullptr ? kavrin::list_detail::GetCount(listZero) : 0;
    int32_t index = listZeroCount;
    if (self->isMigrated)
    {
        const int32_t chapter = catalog.indexOfChapter ? catalog.indexOfChapter(self->base.topicId) : -1;
        const int32_t chapters = catalog.chapterCount ? catalog.chapterCount() : 0;
        // A migrated view goes to the end of its chapter, on the row before the next chapter's
        // first section. If that section is at row 12, the index is 11. The last chapter has no
        // next one, so the view keeps the end of the list: with 40 rows, index 40.
        if (chapter + 1 != chapters && catalog.firstSection && catalog.sectionRow)
            index = catalog.sectionRow(0, catalog.firstSection(chapter + 1)) - 1;
    }
    else
    {
        // A topic passed in spares the lookup; the constructors pass null and so search by topic
        // id.
        if (entry == nullptr && catalog.findTopic)
            entry = catalog.findTopic(self->base.topicId);
        if (entry != nullptr)
        {
            // The view takes over its topic's group and shares its index, so it sorts with the
            // topic; a group set earlier is overwritten.
            CatalogEntry_CallSetGroup(&self->base, CatalogEntry_CallGetGroup(&entry->base.base));
            index = CatalogItem_CallGetIndex(&entry->base.base.base);
        }
        // A topic no longer in the catalogue: the view keeps its group and goes to the end of
        // list 0, after every topic.
    }
    CatalogItem_CallSetIndex(&self->base.base, index);
}

// ---- record ----

kavrin::String* SavedView_ToRecordText(SavedView* self)
{
    // Escapes the value but not the element name, so names must be plain literals as below. They
    // must also match those SavedViewReadField compares with, or the value is lost on reading.
    auto field = [](const char* name, const std::string& value) { return std::string("  <") + name + ">" + SavedViewEscape(value) + "</" + name + ">\n"; };
    std::string text = std::string("<?xml version=\"1.0\" encoding=\"") + kSavedViewEncoding + "\"?>\n<SavedView>\n";
    // Name, group, index and file name are read through the virtual getters, so a migrated view
    // records its fixed group and not the stored one.
    text += field("Name", SavedViewUtf8(CatalogItem_CallGetName(&self->base.base)));
    text += field("Group", SavedViewUtf8(CatalogEntry_CallGetGroup(&self->base)));
    text += field("TopicId", SavedViewUtf8(CatalogEntry_get_TopicId(&self->base)));
    text += field("Index", std::to_string(CatalogItem_CallGetIndex(&self->base.base)));
    text += field("IsMigrated", self->isMigrated ? "true" : "false");
    text += field("Id", SavedViewUtf8(self->id));
    text += field("Width", std::to_string(self->width));
    text += field("Height", std::to_string(self->height));
    text += field("FileName", SavedViewUtf8(CatalogEntry_CallGetFileName(&self->base)));
    // The camera and the parts are written only when they hold text; a view without them gets a
    // shorter record, and reading that leaves both fields unset.
    if (self->camera != nullptr && kavrin_string_length(self->camera) > 0)
        text += field("Camera", SavedViewUtf8(self->camera));
    if (self->parts != nullptr && kavrin_string_length(self->parts) > 0)
        text += field("Parts", SavedViewUtf8(self->parts));
    text += "</SavedView>\n";
    return SavedViewText(text);
}

// Returns the view, or null with the reason in problem; on success problem is left untouched. The
// index is taken as recorded, so a caller whose catalogue may have changed has to call
// SavedView_ResolveIndex itself.
SavedView* SavedView_ReadRecord(kavrin::String* text, std::string& problem)
{
    SavedViewRecordRead read;
    read.view = SavedView_New();
    try
    {
        ResourceUtil_ReadXml(text, [&](bcl::XmlReader* reader) {
            // A field is an element below the root; its value is all the text inside it, however
            // the reader cuts it into nodes (text, CDATA, white space, pieces around a comment or
            // a nested element), taken at the field's end.
            std::string field, value;
            while (read.problem.empty() && bcl::XmlReader_Read(reader))
            {
                const bcl::XmlNodeType type = bcl::XmlReader_get_NodeType(reader);
                const int32_t depth = bcl::XmlReader_get_Depth(reader);
                if (type == bcl::XmlNodeType::Element)
                {
                    const std::string name = SavedViewUtf8(bcl::XmlReader_get_Name(reader));
                    if (depth == 0)
                    {
                        // A wrong root name sets the problem, and the loop's condition then ends
                        // the reading before any field is stored.
                        if (name != "SavedView")
                            read.problem = "its root is <" + name + ">, not <SavedView>";
                        read.sawRoot = true;
                        continue;
                    }
                    // Deeper elements start no field of their own, but their text still joins the
                    // field around them: a Name holding "A", a nested element with "B", then "C"
                    // reads as "ABC".
                    if (depth != 1)
                        continue;
                    field = name;
                    value.clear();
                    // An empty element is an empty value.
                    if (bcl::XmlReader_get_IsEmptyElement(reader))
                    {
                        // The reader reports no end element for an empty one, so the value must be
                        // stored here. Clearing the field afterwards keeps the white space before
                        // the next element from being collected.
                        SavedViewReadField(read, field, std::string());
                        field.clear();
                    }
                }
                else if ((type == bcl::XmlNodeType::Text || type == bcl::XmlNodeType::CDATA || type == bcl::XmlNodeType::Whitespace ||
                          type == bcl::XmlNodeType::SignificantWhitespace) &&
                         !field.empty())
                    value += SavedViewUtf8(bcl::XmlReader_get_Value(reader));
                else if (type == bcl::XmlNodeType::EndElement && depth == 1 && !field.empty())
                {
                    SavedViewReadField(read, field, value);
                    field.clear();
                }
            }
        });
    }
    catch (const kavrin::ManagedException& raised)
    {
        // Managed errors raised while reading arrive here as a C++ exception and are turned into a
        // problem text, so the caller handles bad XML like any other unusable record. The
        // exception object may be null, which leaves the message blank.
        auto* exception = reinterpret_cast<kavrin::corlib::Exception*>(raised.exception());
        problem = "it is not well-formed XML: " + (exception ? SavedViewUtf8(exception->_message) : std::string());
        return nullptr;
    }
    if (read.problem.empty() && !read.sawRoot)
        read.problem = "it is empty";
    // Checked last, when all fields are in, because the paths for loading and deleting are built
    // from this id.
    if (read.problem.empty() && !SavedView_IsValidId(read.view->id))
        read.problem = "its id \"" + SavedViewUtf8(read.view->id) + "\" may not name files";
    if (!read.problem.empty())
    {
        problem = read.problem;
        return nullptr;
    }
    return read.view;
}

void SavedView_EnsureFolders()
{
    const std::string data = SavedViewUtf8(SavedViewDataPath());
    for (const char* folder : {kSavedViewImageFolder, kSavedViewThumbnailFolder, kSavedViewDataFolder})
    {
        // The path getters put the file name directly after the folder constant, so the constant
        // has to end with a separator. That last character is removed here to name the folder
        // itself; a constant without one would lose a letter.
        std::string path = data + folder;
        path.pop_back();
        kavrin::String* text = SavedViewText(path);
        if (!bcl::Directory_Exists(text))
            bcl::Directory_CreateDirectory(text);
    }
}

void SavedView_Save(SavedView* self)
{
    // The folders must exist before the write, which creates the file but not its folder. All
    // three are made, though only the record is written here; the picture and the thumbnail are
    // not.
    SavedView_EnsureFolders();
    bcl::File_WriteAllText(SavedView_get_DataPath(self), SavedView_ToRecordText(self));
}

void SavedView_Delete(SavedView* self)
{
    // The id is checked again because SavedView_set_Id accepts any text, and a bad one could lead
    // the deletion to files outside the view's folders.
    if (SavedView_IsValidId(self->id))
    {
        // A missing file is skipped, so a view that was saved only in part can still be deleted.
        for (kavrin::String* path : {SavedView_get_DataPath(self), SavedView_get_ThumbnailPath(self), SavedView_get_ImagePath(self)})
            if (bcl::File_Exists(path))
                bcl::File_Delete(path);
    }
    else
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error,
                                   ("SavedView: the id \"" + SavedViewUtf8(self->id) + "\" may not name files; no file is deleted.").c_str(), nullptr);
    }
    // Runs in both cases, so a view with a refused id still leaves the list although its files
    // stay.
    DownloadList_Remove(DownloadList_get_Instance(), &self->base.base);
}

// ---- pictures ----

void SavedView_ReleaseThumbnail(SavedView* self) { self->thumbnail = nullptr; }

ZolvaEngine::Texture2D* SavedView_GetThumbnail(SavedView* self)
{
    // The engine's own conversion is used and not a null comparison, because a texture the engine
    // has destroyed can leave a pointer that is not null.
    if (ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(self->thumbnail)))
        return self->thumbnail;
    self->thumbnail = SavedViewDecode(bcl::File_ReadAllBytes(SavedView_get_ThumbnailPath(self)), 0, 0);
    return self->thumbnail;
}

// The texture is cached but the sprite is not: each call makes another one over the same texture.
ZolvaEngine::Sprite* SavedView_GetSprite(SavedView* self) { return SavedViewSpriteOf(SavedView_GetThumbnail(self)); }

kavrin::IEnumerator* SavedView_LoadThumbnailAsync(SavedView* self, TextureCallback* onLoaded)
{
    // The file is read and decoded in this step, without any background work; only the callback is
    // put off until after the yield. It then receives whatever the thumbnail field holds at that
    // moment.
    SavedView_GetThumbnail(self);
    co_yield nullptr;
    if (onLoaded != nullptr)
        kavrin::InvokeDelegate<void>(&onLoaded->base, self->thumbnail);
}

// The texture callback of LoadSpriteAsync: the sprite built as GetSprite builds it.
struct SavedViewSpriteRelay
{
    // Must stay the first member, as the relay is handled as a managed object through this header.
    kavrin::Object header;
    SpriteCallback* onLoaded;
};
void SavedViewSpriteRelay_OnTexture(SavedViewSpriteRelay* self, ZolvaEngine::Texture2D* texture)
{
    // Without a receiver no sprite is built.
    if (self->onLoaded != nullptr)
        kavrin::InvokeDelegate<void>(&self->onLoaded->base, SavedViewSpriteOf(texture));
}
}

KAVRIN_DECLARE_CLASS(App_SavedView_SpriteRelay);

namespace App
{
kavrin::IEnumerator* SavedView_LoadSpriteAsync(SavedView* self, SpriteCallback* onLoaded)
{
    // The relay is a managed object because the delegate needs a target that can carry the
    // caller's callback until the texture arrives.
    auto* relay = reinterpret_cast<SavedViewSpriteRelay*>(kavrin_object_new(App_SavedView_SpriteRelay));
    relay->onLoaded = onLoaded;
    // The method is found by the text "OnTexture" with one parameter, so it must match the name
    // registered for the relay at the end of the file.
    auto* callback = reinterpret_cast<TextureCallback*>(kavrin_delegate_new(
        App_TextureCallback, &relay->header, kavrin_class_get_method_from_name(App_SavedView_SpriteRelay, "OnTexture", 1)));
    return SavedView_LoadThumbnailAsync(self, callback);
}

// Counts the use first, then shows the picture under the view's name. Without a live viewer it
// only logs a warning, and the callback still runs after the yield, so it tells that the step is
// over and not that a picture is shown.
kavrin::IEnumerator* SavedView_Open(SavedView* self, ZolvaEngine::Events::EventCallback* onDone)
{
    RatePrompt_CountUse();
    ZolvaEngine::Texture2D* picture = SavedViewDecode(bcl::File_ReadAllBytes(SavedView_get_ImagePath(self)), self->width, self->height);
    SnapshotViewer* viewer = SnapshotViewer_get_Instance();
    if (viewer != nullptr && ZolvaEngine::Object_op_Implicit(SingletonBehaviour_AsObject(viewer)))
        SnapshotViewer_Show(viewer, CatalogItem_CallGetName(&self->base.base), picture);
    else
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Warning, "SavedView: there is no snapshot viewer to show the picture in.", nullptr);
    co_yield nullptr;
    if (onDone != nullptr)
        kavrin::InvokeDelegate<void>(&onDone->base);
}

// ---- placeholder ----

void PlaceholderEntry_ctor(PlaceholderEntry* self) { CatalogItem_ctor(&self->base, kavrin_string_empty()); }
PlaceholderEntry* PlaceholderEntry_New()
{
    auto* made = reinterpret_cast<PlaceholderEntry*>(kavrin_object_new(App_PlaceholderEntry));
    PlaceholderEntry_ctor(made);
    return made;
}
int32_t PlaceholderEntry_get_Index(PlaceholderEntry*) { return kPlaceholderIndex; }
// Ignores the value, so code that numbers the items of a list can't move the placeholder from its
// fixed index.
void PlaceholderEntry_set_Index(PlaceholderEntry*, int32_t) {}

// Copies the table, so the caller's own need not outlive the call; the functions it points to
// must.
void SavedView_SetCatalog(const SavedViewCatalog& catalog) { s_SavedViewCatalog = catalog; }
// Refers to the live table, not a snapshot: whoever wants to put it back later must copy it before
// calling SavedView_SetCatalog.
const SavedViewCatalog& SavedView_GetCatalog() { return s_SavedViewCatalog; }
void SavedView_ResetForTests() { s_SavedViewCatalog = kSavedViewTableCatalog; }
}

using namespace App;

// Registers the relay so that SavedView_LoadSpriteAsync can create it and find its method by name;
// the field entry describes the callback it holds to the runtime.
KAVRIN_BEGIN_CLASS(App_SavedView_SpriteRelay, SavedViewSpriteRelay, kAppScriptAssembly, "private sealed class App.SavedView/SpriteRelay")
    KAVRIN_FIELD(onLoaded, "public App.SpriteCallback")
    KAVRIN_METHOD(SavedViewSpriteRelay_OnTexture, "public OnTexture(texture)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_SavedView, SavedView, kAppScriptAssembly, "public class App.SavedView : App.CatalogEntry")
    KAVRIN_FIELD(isMigrated, "private")
    KAVRIN_FIELD(id, "private")
    KAVRIN_FIELD(width, "private")
    KAVRIN_FIELD(height, "private")
    KAVRIN_FIELD(thumbnail, "[System.NonSerialized] private ZolvaEngine.Texture2D")
    KAVRIN_FIELD(camera, "private")
    KAVRIN_FIELD(parts, "private")
    KAVRIN_METHOD(SavedView_ctor, "public .ctor()")
    KAVRIN_METHOD(SavedViewCtors::ctorCore, "public .ctor(name, topicId, migrated)")
    KAVRIN_METHOD(SavedViewCtors::ctorMigrated, "public .ctor(name, width, height, topicId)")
    KAVRIN_METHOD(SavedViewCtors::ctorSized, "public .ctor(name, topicId, width, height)")
    KAVRIN_METHOD(SavedViewCtors::ctorForEntry, "public .ctor(name, entry, width, height)")
    KAVRIN_METHOD(SavedView_get_Name, "public override get_Name()")
    KAVRIN_METHOD(SavedView_set_Name, "public override set_Name(value)")
    KAVRIN_METHOD(SavedView_get_Group, "public override get_Group()")
    KAVRIN_METHOD(SavedView_set_Group, "public override set_Group(value)")
    KAVRIN_METHOD(SavedView_get_KindName, "public override get_KindName()")
    KAVRIN_METHOD(SavedView_get_IconIndex, "public override get_IconIndex()")
    KAVRIN_METHOD(SavedView_get_FileName, "public override get_FileName()")
    KAVRIN_METHOD(SavedView_set_FileName, "public override set_FileName(value)")
    KAVRIN_METHOD(SavedView_Open, "public override Open(onDone)")
    KAVRIN_METHOD(SavedView_LoadThumbnailAsync, "public override LoadThumbnailAsync(onLoaded)")
    KAVRIN_METHOD(SavedView_LoadSpriteAsync, "public override LoadSpriteAsync(onLoaded)")
    KAVRIN_METHOD(SavedView_GetThumbnail, "public override GetThumbnail()")
    KAVRIN_METHOD(SavedView_GetSprite, "public override GetSprite()")
    KAVRIN_METHOD(SavedView_get_QualifiedName, "public get_QualifiedName()")
    KAVRIN_METHOD(SavedView_get_IsMigrated, "public get_IsMigrated()")
    KAVRIN_METHOD(SavedView_set_IsMigrated, "public set_IsMigrated(value)")
    KAVRIN_METHOD(SavedView_get_Id, "public get_Id()")
    KAVRIN_METHOD(SavedView_set_Id, "public set_Id(value)")
    KAVRIN_METHOD(SavedView_get_Width, "public get_Width()")
    KAVRIN_METHOD(SavedView_set_Width, "public set_Width(value)")
    KAVRIN_METHOD(SavedView_get_Height, "public get_Height()")
    KAVRIN_METHOD(SavedView_set_Height, "public set_Height(value)")
    KAVRIN_METHOD(SavedView_get_ImagePath, "public get_ImagePath()")
    KAVRIN_METHOD(SavedView_get_ThumbnailPath, "public get_ThumbnailPath()")
    KAVRIN_METHOD(SavedView_get_DataPath, "public get_DataPath()")
    KAVRIN_METHOD(SavedView_ResolveIndex, "public ResolveIndex(entry)")
    KAVRIN_METHOD(SavedView_Save, "public Save()")
    KAVRIN_METHOD(SavedView_Delete, "public Delete()")
    KAVRIN_METHOD(SavedView_ReleaseThumbnail, "public ReleaseThumbnail()")
    KAVRIN_METHOD(FileRequest::get_State, "public get_State()")
    KAVRIN_METHOD(FileRequest::GetCachePath, "public GetCachePath()")
    KAVRIN_METHOD(FileRequest::GetLocalPath, "public GetLocalPath()")
    KAVRIN_METHOD(FileRequest::SaveToDisk, "public SaveToDisk()")
    KAVRIN_METHOD(FileRequest::PrepareThumbnail, "public PrepareThumbnail()")
    KAVRIN_METHOD(FileRequest::ResetProgress, "public ResetProgress()")
    KAVRIN_METHOD(FileRequest::Start, "public Start(entry)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_PlaceholderEntry, PlaceholderEntry, kAppScriptAssembly, "public class App.PlaceholderEntry : App.CatalogItem")
    KAVRIN_METHOD(PlaceholderEntry_ctor, "public .ctor()")
    KAVRIN_METHOD(PlaceholderEntry_get_Index, "public override get_Index()")
    KAVRIN_METHOD(PlaceholderEntry_set_Index, "public override set_Index(value)")
KAVRIN_END_CLASS()
