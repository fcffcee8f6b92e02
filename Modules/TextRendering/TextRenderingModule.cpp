/*
 * Publishes the text rendering functions to the rest of the engine through one interface object
 * and ties the text caches to engine events. A static object hands the registration function to
 * the module system during static initialisation; that function later fills the class table and
 * gives the manager the initialize and cleanup functions. Initialization installs the object and
 * the callbacks, and cleanup ends by emptying the mesh cache. The object has no fields: its
 * methods forward to free functions or to the font, so the cached meshes live outside it.
 */
#include "Modules/TextRendering/TextRenderingModule.h"

#include "Modules/TextRendering/CachedTextMesh.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/FontImpl.h"
#include "Modules/TextRendering/Public/GUIText.h"
#include "Runtime/BaseClasses/RTTI.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/GfxDevice/GfxDeviceCallbacks.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/PlayerLoopSteps.h"
#include "Runtime/Modules/ModuleManager.h"

namespace TextRendering
{
CachedTextMesh* TextRenderingModule::GetCachedTextMesh(const UTF16String& text, FontImpl* font, int anchor, int alignment, bool richText,
                                                       bool pixelCorrect, ColorRGBA color, int fontSize, float wrapWidth, float tabSize,
                                                       float lineSpacing, float scale, int fontStyle, int keepFrames)
{
    // The free function wants the owning font, so the implementation record is turned back into
    // its owner; null is passed on as null.
    return TextRendering::GetCachedTextMesh(text, font != nullptr ? &font->GetOwner() : nullptr, anchor, alignment, richText, pixelCorrect,
                                            color, fontSize, wrapWidth, tabSize, lineSpacing, scale, fontStyle, keepFrames);
}

Vector2f TextRenderingModule::GetCursorPosition(CachedTextMesh& mesh, const Rectf& rect, int index)
{
    return TextRendering::GetCursorPosition(mesh, rect, index);
}

int TextRenderingModule::GetCursorIndex(CachedTextMesh& mesh, const Rectf& rect, const Vector2f& point)
{
    return TextRendering::GetCursorIndex(mesh, rect, point);
}

// The namespace qualifier matters: the bare name would find this method itself and recurse without
// end.
void TextRenderingModule::FlushCachedTextMeshes() { TextRendering::FlushCachedTextMeshes(); }

// The font requests the characters at its default size and measures them at the size given, so
// another size answers -1 unless its glyphs are already cached. Kept so: callers of the immediate
// GUI rely on the request staying at the default size.
int TextRenderingModule::GetFittingCharacterCount(FontImpl& font, const uint16_t* characters, int count, int size, int style, float width)
{
    return font.GetFittingCharacterCount(characters, count, size, style, width);
}
}

namespace
{
TextRendering::TextRenderingModule* s_TextRenderingModule = nullptr;

// The module's classes with their base classes: the font and the GUI text element. The type
// records exist only once the class registry is up, so the table is filled at registration.
enum { kTextRenderingTypePairCount = 2 };
// The const table below holds this array's address, so entries written at registration are seen
// through it.
ModuleTypePair s_TextRenderingTypePairs[kTextRenderingTypePairCount];
const ModuleTable kTextRenderingModuleTable = {"TextRendering", s_TextRenderingTypePairs, kTextRenderingTypePairCount};

void TextRenderingModuleCallback(void*) {}
void FlushCachedTextMeshesCallback() { TextRendering::FlushCachedTextMeshes(); }

struct TextRenderingModuleRegistration
{
    // Hands over only the function's address, because the type records that function reads do not
    // exist yet during static initialisation.
    TextRenderingModuleRegistration() { AddStaticModuleRegistration(&RegisterTextRenderingModule); }
} s_TextRenderingModuleRegistration;
}

void RegisterTextRenderingModule(ModuleManager& manager)
{
    s_TextRenderingTypePairs[0] = ModuleTypePair{TypeOf<TextRendering::Font>(), TypeOf<NamedObject>()};
    s_TextRenderingTypePairs[1] = ModuleTypePair{TypeOf<TextRenderingPrivate::GUIText>(), TypeOf<GUIElement>()};
    manager.RegisterModule(&kTextRenderingModuleTable, &InitializeTextRenderingModule, &TextRenderingModuleCallback,
                           &CleanupTextRenderingModule);
}

void InitializeTextRenderingModule(void*)
{
    // A repeated initialization keeps the existing object, so interface pointers already handed
    // out stay valid.
    if (s_TextRenderingModule == nullptr)
        s_TextRenderingModule = new TextRendering::TextRenderingModule();
    SetTextRenderingInterface(s_TextRenderingModule);
    // This hook is a single slot, not a list: the assignment replaces whatever was there.
    GetPlayerLoopModuleHooks().cleanupCachedData = &TextRendering::GarbageCollectCachedTextMeshes;
    CallbackArray& sceneLoaded = GlobalCallbacks::Get().singleSceneLoaded;
    // The checks before registering keep a repeated initialization from adding the same function
    // twice.
    if (!sceneLoaded.IsRegistered(&FlushCachedTextMeshesCallback))
        sceneLoaded.Register(&FlushCachedTextMeshesCallback);
    GfxDeviceCallbacks& device = GetGfxDeviceCallbacks();
    if (!device.afterDeviceRecreated.IsRegistered(&TextRendering::RebuildAllFontTextures))
        device.afterDeviceRecreated.Register(&TextRendering::RebuildAllFontTextures);
    if (!device.deviceResourcesInvalidated.IsRegistered(&FlushCachedTextMeshesCallback))
        device.deviceResourcesInvalidated.Register(&FlushCachedTextMeshesCallback);
    // A font texture rebuild leaves every cached mesh with stale texture coordinates.
    TextRendering::AddTextUsersRefreshCallback(&FlushCachedTextMeshesCallback);
}

void CleanupTextRenderingModule(void*)
{
    GfxDeviceCallbacks& device = GetGfxDeviceCallbacks();
    device.afterDeviceRecreated.Unregister(&TextRendering::RebuildAllFontTextures);
    device.deviceResourcesInvalidated.Unregister(&FlushCachedTextMeshesCallback);
    TextRendering::RemoveTextUsersRefreshCallback(&FlushCachedTextMeshesCallback);
    // Clears the slot only while it still holds this module's function, so a hook installed later
    // by someone else survives.
    if (GetPlayerLoopModuleHooks().cleanupCachedData == &TextRendering::GarbageCollectCachedTextMeshes)
        GetPlayerLoopModuleHooks().cleanupCachedData = nullptr;
    delete s_TextRenderingModule;
    // Initialization allocates only when this is null, so the reset lets the module start again
    // after a cleanup.
    s_TextRenderingModule = nullptr;
    SetTextRenderingInterface(nullptr);
    // Calls the free function directly, since the module object is already deleted.
    TextRendering::FlushCachedTextMeshes();
}
