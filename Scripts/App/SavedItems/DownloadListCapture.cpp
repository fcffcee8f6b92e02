// App.DownloadList's snapshot capture: the screen rectangle as a PNG picture, a 256 x 206
// thumbnail of its centred crop, the saved view that names them, added to the saved list.

#include "Scripts/App/SavedItems/DownloadList.h"

#include "Scripts/App/SavedItems/ViewState.h"
#include "Scripts/App/Services/Localizer.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/App/Screens/SideMenu.h"
#include "Scripts/Engine/CoreModule/PlayerPrefs.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <cmath>
#include <string>

namespace App
{
// Turns a rectangle of the drawn screen into a saved view with a picture, a thumbnail and a record
// file. Three public entry points feed one coroutine, which waits for the busy flag and the end of
// the frame, reads the pixels, writes the picture, builds the thumbnail and, a frame later, writes
// the remaining files. The view joins the saved list after its files are written; a failed write
// removes them and ends the routine early. Both endings set the busy preference to -1, because
// another capture waits while it reads 1. The small helpers reach texture methods by name, and the
// crop and sampling arithmetic stands apart from the texture work.
const DownloadListHooks& DownloadList_GetHooks();

namespace
{
KAVRIN_EXTERN(CaptureEncodeToPNG, "ZolvaEngine.ImageConversion::EncodeToPNG(ZolvaEngine.Texture2D)", kavrin::ArrayOf<uint8_t>*(ZolvaEngine::Texture2D*));
KAVRIN_EXTERN(CaptureUnloadUnused, "ZolvaEngine.Resources::UnloadUnusedAssets()", kavrin::Object*());

// Finds a method by name and parameter count, not by parameter types. The count passed must
// therefore match the argument list at the call, or another overload, or none, is found. Callers
// keep the result in a function-local static, so each lookup runs once.
kavrin::Method* CaptureTextureMethod(const char* name, int parameters)
{
    return kavrin_class_get_method_from_name(ZolvaEngine_Texture2D, name, parameters);
}

// Allocation and construction are two steps here: the object is created first and its
// four-argument constructor is then called on it by hand.
ZolvaEngine::Texture2D* CaptureNewTexture(int32_t width, int32_t height, int32_t format, bool mips)
{
    static kavrin::Method* ctor = CaptureTextureMethod(".ctor", 4);
    auto* texture = reinterpret_cast<ZolvaEngine::Texture2D*>(kavrin_object_new(ZolvaEngine_Texture2D));
    kavrin::CallVirtual<void>(ctor, texture, width, height, format, mips);
    return texture;
}

void CaptureApply(ZolvaEngine::Texture2D* texture)
{
    static kavrin::Method* apply = CaptureTextureMethod("Apply", 0);
    kavrin::CallVirtual<void>(apply, texture);
}

ZolvaEngine::Color CaptureGetPixel(ZolvaEngine::Texture2D* texture, int32_t x, int32_t y)
{
    static kavrin::Method* getPixel = CaptureTextureMethod("GetPixel", 2);
    return kavrin::CallVirtual<ZolvaEngine::Color>(getPixel, texture, x, y);
}

void CaptureSetPixel(ZolvaEngine::Texture2D* texture, int32_t x, int32_t y, ZolvaEngine::Color color)
{
    static kavrin::Method* setPixel = CaptureTextureMethod("SetPixel", 3);
    kavrin::CallVirtual<void>(setPixel, texture, x, y, color);
}

// Accepts null. Textures are destroyed explicitly, not left to the collection that ends a
// successful capture.
void CaptureDestroy(ZolvaEngine::Texture2D* texture)
{
    if (texture != nullptr)
        ZolvaEngine::Object_Destroy(reinterpret_cast<ZolvaEngine::Object*>(texture));
}

kavrin::String* CaptureBusyKey() { return kavrin_string_new(kDownloadListBusyKey); }
// One file of the capture, whole; false with the reason when it cannot be written (a full disk, a
// refused path), so that the capture can undo its own files and leave every saved view as it was.
bool CaptureWrite(kavrin::String* path, kavrin::ArrayOf<uint8_t>* bytes, kavrin::String* text, std::string& problem)
{
    // The path is converted once, for the hook; the write itself uses the managed string. An empty
    // answer from the hook also leaves the problem text empty.
    const std::string where = ZolvaEngine::ScriptText(path);
    if (DownloadList_GetHooks().failWrite != nullptr)
    {
        problem = DownloadList_GetHooks().failWrite(where);
        if (!problem.empty())
            return false;
    }
    try
    {
        // The text argument decides the kind of file: non-null writes text and the bytes are not
        // looked at, null writes the bytes. The record passes null bytes, the two images null
        // text.
        if (text != nullptr)
            bcl::File_WriteAllText(path, text);
        else
            bcl::File_WriteAllBytes(path, bytes);
        return true;
    }
    catch (const kavrin::ManagedException& raised)
    {
        // Managed exceptions alone become a false result; any other C++ exception passes through
        // to the caller. An exception object that is null gets the fixed wording.
        auto* exception = reinterpret_cast<kavrin::corlib::Exception*>(raised.exception());
        problem = exception != nullptr ? ZolvaEngine::ScriptText(exception->_message) : std::string("the file cannot be written");
        return false;
    }
}
// A capture that could not write: its own files go (the others are never touched), the textures
// go, the busy flag is cleared so the next capture does not wait for ever, and the log says why.
void CaptureFail(SavedView* record, kavrin::String* title, const std::string& problem, std::initializer_list<ZolvaEngine::Texture2D*> textures)
{
    std::string ignored;
    // All three paths are tried however far the capture got, so after a failed first write the
    // thumbnail and record may not exist yet. The reason a deletion fails is collected but not
    // reported, so the log names the original problem.
    for (kavrin::String* path : {FileRequest::GetCachePath(record), FileRequest::GetLocalPath(record), SavedView_get_DataPath(record)})
        bcl::File_DeleteQuietly(ZolvaEngine::ScriptText(path), ignored);
    for (ZolvaEngine::Texture2D* texture : textures)
        if (texture != nullptr)
            ZolvaEngine::Object_Destroy(reinterpret_cast<ZolvaEngine::Object*>(texture));
    ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error,
                               ("DownloadList: the snapshot \"" + ZolvaEngine::ScriptText(title) + "\" is not saved: " + problem +
                                "; the views saved before it are kept.")
                                   .c_str(),
                               nullptr);
    // The waiting loop tests for exactly 1, so -1 lets the next capture through.
    ZolvaEngine::PlayerPrefs_SetInt(kavrin_string_new(kDownloadListBusyKey), -1);
}

// The capture's states 0 to 4, one per resumption.
kavrin::IEnumerator* CaptureRoutine(DownloadList* owner, kavrin::String* title, CatalogEntry* entry, kavrin::String* referenceId, int32_t x, int32_t y,
                                    int32_t width, int32_t height)
{
    // 0: the title.
    title = DownloadList_DefaultTitle(title);
    // 1: wait while another capture or thumbnail load holds the flag.
    while (ZolvaEngine::PlayerPrefs_GetIntDefault(CaptureBusyKey(), 0) == 1)
        co_yield nullptr;
    // Reached once the flag reads something other than 1; a flag that was never stored reads 0 and
    // does not hold the capture back.
    co_yield kavrin_object_new(ZolvaEngine_WaitForFixedUpdate);
    // 2: to the end of the frame, when the screen holds what was drawn.
    co_yield kavrin_object_new(ZolvaEngine_WaitForEndOfFrame);
    // 3: the picture, the crop and the thumbnail.
    SavedView* record = nullptr;
    {
        auto* content = entry != nullptr ? reinterpret_cast<ContentEntry*>(kavrin_object_isinst(&entry->base.header, App_ContentEntry)) : nullptr;
        // With a content entry the record is built from that entry and the reference id is not
        // used. A null entry, or one of another kind, falls back to the reference id, which may
        // itself be null.
        record = content != nullptr ? FileRequest::ctorForItem(title, content, width, height) : FileRequest::ctorScreenSized(title, referenceId, width, height);
    }
    // The view as it is drawn in this frame: the camera and the parts' visibility go with it.
    ViewState_Store(record);
    ZolvaEngine::Texture2D* screen = CaptureNewTexture(width, height, kSnapshotFormatRGB24, false);
    {
        static kavrin::Method* readPixels = CaptureTextureMethod("ReadPixels", 4);
        // The rectangle is in screen coordinates, while the pixels land at 0, 0 of a texture of
        // exactly the same size, so they fill it.
        const ZolvaEngine::Rect source{static_cast<float>(x), static_cast<float>(y), static_cast<float>(width), static_cast<float>(height)};
        kavrin::CallVirtual<void>(readPixels, screen, source, int32_t{0}, int32_t{0}, false);
    }
    kavrin::ArrayOf<uint8_t>* png = CaptureEncodeToPNG(screen);
    SavedView_EnsureFolders();
    kavrin::String* path = FileRequest::GetCachePath(record);
    std::string problem;
    if (!CaptureWrite(path, png, nullptr, problem))
    {
        CaptureFail(record, title, problem, {screen});
        co_return;
    }
    // The crop counts from the picture's own corner, not the screen's, so x and y of the screen
    // rectangle must not be added to it.
    const SnapshotCrop crop = DownloadList_ThumbnailCrop(width, height);
    static kavrin::Method* getPixels = CaptureTextureMethod("GetPixels", 4);
    auto* pixels = kavrin::CallVirtual<kavrin::ArrayOf<ZolvaEngine::Color>*>(getPixels, screen, crop.x, crop.y, crop.width, crop.height);
    // The size must equal the block just read, as SetPixels takes the whole array of crop.width *
    // crop.height colours.
    ZolvaEngine::Texture2D* cropTexture = CaptureNewTexture(crop.width, crop.height, kSnapshotFormatRGBA32, true);
    {
        static kavrin::Method* setPixels = CaptureTextureMethod("SetPixels", 1);
        kavrin::CallVirtual<void>(setPixels, cropTexture, pixels);
    }
    CaptureApply(cropTexture);
    ZolvaEngine::Texture2D* thumbnail = DownloadList_Downscale(cropTexture, kSnapshotThumbnailWidth, kSnapshotThumbnailHeight);
    CaptureApply(thumbnail);
    // Record, textures and problem text live in the coroutine's frame and so survive this pause.
    // The thumbnail is encoded on the next resumption, which spreads the work over two steps.
    co_yield nullptr;
    // 4: the thumbnail file, the record in the list and on disk, and the clean-up.
    png = CaptureEncodeToPNG(thumbnail);
    // The thumbnail goes to the local path; the full picture went to the cache path.
    path = FileRequest::GetLocalPath(record);
    // The record is written before the view joins the list, so that the list never shows a view
    // whose record a full disk kept from being written.
    if (!CaptureWrite(path, png, nullptr, problem) || !CaptureWrite(SavedView_get_DataPath(record), nullptr, SavedView_ToRecordText(record), problem))
    {
        CaptureFail(record, title, problem, {screen, cropTexture, thumbnail});
        co_return;
    }
    CaptureDestroy(screen);
    CaptureDestroy(cropTexture);
    CaptureDestroy(thumbnail);
    // A coroutine's locals last until its frame ends, so the large arrays are let go by hand
    // before the collection below.
    png = nullptr;
    pixels = nullptr;
    DownloadList_AddItem(owner, &record->base.base);
    // The returned operation is dropped: the routine does not wait for the unloading to finish.
    CaptureUnloadUnused();
    kavrin_gc_collect(kavrin_gc_max_generation());
    // The side menu's panel flag: the flag SideMenu.AddPanel sets and SideMenu.HasTypedText tests.
    if (DownloadList_GetHooks().clearSideMenuPanels != nullptr)
        DownloadList_GetHooks().clearSideMenuPanels();
    else if (SideMenu* menu = SideMenu_get_Instance())
        menu->hasPanels = false;
    ZolvaEngine::PlayerPrefs_SetInt(CaptureBusyKey(), -1);
}
}

// Keeps the full side that limits the crop and shortens the other. 1920 x 1080 is wider than the
// thumbnail, so the height stays 1080, the width is 1080 * 256 / 206 = 1342.1, cut to 1342, and x
// is 288.9, cut to 288. Truncation rounds down, so the crop stays inside the picture.
SnapshotCrop DownloadList_ThumbnailCrop(int32_t width, int32_t height)
{
    float cropWidth = 0.0f;
    float cropHeight = 0.0f;
    if (static_cast<float>(width) / static_cast<float>(height) < kSnapshotThumbnailAspect)
    {
        cropWidth = static_cast<float>(width);
        // The last factor is 1/256. For 1080 x 1920 this gives 869.06, so the crop is 1080 x 869
        // at y = 525.
        cropHeight = static_cast<float>(width) * 206.0f * 0.00390625f;
    }
    else
    {
        cropWidth = static_cast<float>(height) * 256.0f / 206.0f;
        cropHeight = static_cast<float>(height);
    }
    SnapshotCrop crop;
    crop.x = static_cast<int32_t>((static_cast<float>(width) - cropWidth) * 0.5f);
    crop.y = static_cast<int32_t>((static_cast<float>(height) - cropHeight) * 0.5f);
    crop.width = static_cast<int32_t>(cropWidth);
    crop.height = static_cast<int32_t>(cropHeight);
    return crop;
}

// A 1342-wide crop on 256 columns has a step of 5.24: column 255 starts at floor(1336.8) = 1336
// and averages 1336 and 1337. The rest of the cell is skipped, so the cost per target pixel is
// constant.
SnapshotSamples DownloadList_DownscaleSamples(int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height, int32_t i, int32_t j)
{
    const float sx = static_cast<float>(sourceWidth) / static_cast<float>(width);
    const float sy = static_cast<float>(sourceHeight) / static_cast<float>(height);
    SnapshotSamples samples;
    samples.x0 = static_cast<int32_t>(std::floor(sx * static_cast<float>(i)));
    samples.y0 = static_cast<int32_t>(std::floor(sy * static_cast<float>(j)));
    // At the last source column the pixel is its own neighbour: with 256 columns on 256, column
    // 255 gives x0 = x1 = 255 and not 256, which lies outside. Rows follow the same rule.
    samples.x1 = samples.x0 + 1 >= sourceWidth ? samples.x0 : samples.x0 + 1;
    samples.y1 = samples.y0 + 1 >= sourceHeight ? samples.y0 : samples.y0 + 1;
    return samples;
}

// Returns a new texture that the caller must destroy; the source is left as it is. Each pixel
// costs four reads and one write through method calls, 52,736 pixels for a 256 x 206 thumbnail.
ZolvaEngine::Texture2D* DownloadList_Downscale(ZolvaEngine::Texture2D* source, int32_t width, int32_t height)
{
    ZolvaEngine::Texture2D* result = CaptureNewTexture(width, height, kSnapshotFormatRGB24, false);
    const int32_t sourceWidth = ZolvaEngine::Texture_get_width(&source->base);
    const int32_t sourceHeight = ZolvaEngine::Texture_get_height(&source->base);
    for (int32_t i = 0; i < width; ++i)
        for (int32_t j = 0; j < height; ++j)
        {
            const SnapshotSamples s = DownloadList_DownscaleSamples(sourceWidth, sourceHeight, width, height, i, j);
            const ZolvaEngine::Color a = CaptureGetPixel(source, s.x0, s.y0);
            const ZolvaEngine::Color b = CaptureGetPixel(source, s.x1, s.y0);
            const ZolvaEngine::Color c = CaptureGetPixel(source, s.x0, s.y1);
            const ZolvaEngine::Color d = CaptureGetPixel(source, s.x1, s.y1);
            // A plain mean per channel. Alpha is fixed at 1, whatever the source holds, since the
            // RGB24 target stores none.
            const ZolvaEngine::Color mean{(a.r + b.r + c.r + d.r) / 4.0f, (a.g + b.g + c.g + d.g) / 4.0f, (a.b + b.b + c.b + d.b) / 4.0f, 1.0f};
            CaptureSetPixel(result, i, j, mean);
        }
    CaptureApply(result);
    return result;
}

kavrin::String* DownloadList_DefaultTitle(kavrin::String* title)
{
    // Null and empty titles are treated alike; a title of blanks counts as given.
    if (title != nullptr && kavrin_string_length(title) > 0)
        return title;
    return Localizer_Translate(kavrin_string_new(kDownloadListDefaultTitleKey));
}

kavrin::IEnumerator* DownloadList_CaptureSnapshot(DownloadList* self, kavrin::String* title, kavrin::String* referenceId, int32_t x, int32_t y,
                                                  int32_t width, int32_t height, CatalogEntry* entry)
{
    return CaptureRoutine(self, title, entry, referenceId, x, y, width, height);
}

kavrin::IEnumerator* DownloadList_CaptureSnapshotForEntry(DownloadList* self, kavrin::String* title, CatalogEntry* entry, int32_t x, int32_t y,
                                                          int32_t width, int32_t height)
{
    // An entry that is not a content entry yields a null id, and the routine then builds the
    // record from the screen size without a reference.
    auto* content = entry != nullptr ? reinterpret_cast<ContentEntry*>(kavrin_object_isinst(&entry->base.header, App_ContentEntry)) : nullptr;
    return CaptureRoutine(self, title, entry, content != nullptr ? ContentEntry_get_Id(content) : nullptr, x, y, width, height);
}

kavrin::IEnumerator* DownloadList_CaptureSnapshotForId(DownloadList* self, kavrin::String* title, kavrin::String* referenceId, int32_t x, int32_t y,
                                                       int32_t width, int32_t height)
{
    // The null entry makes the routine take the reference id for the record.
    return CaptureRoutine(self, title, nullptr, referenceId, x, y, width, height);
}
}
