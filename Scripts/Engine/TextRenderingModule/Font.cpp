// ZolvaEngine.Font: a few font properties read from the native font, and the notification that a
// font's glyph texture was rebuilt (text laid out with it must be laid out again): the static
// event first, then the font's own callback.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/TextRenderingModule/TextRenderingModule.h"

// Binds a font's properties straight to native calls and passes on the notice that a glyph texture
// was rebuilt. Script code subscribes through the add and remove methods, which keep one delegate
// chain in the class statics, shared by all fonts. When native code reports a rebuild, that chain
// runs with the font as argument, and the font's own callback runs after it without one.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Font_FontTextureRebuildCallback);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Font_TextureRebuiltHandler);

namespace ZolvaEngine
{
namespace
{
struct TextureRebuiltHandler { kavrin::corlib::Delegate base; };

KAVRIN_EXTERN(Font_get_material, "ZolvaEngine.Font::get_material()", Material*(Font*));
KAVRIN_EXTERN(Font_get_dynamic_Native, "ZolvaEngine.Font::get_dynamic()", bool(Font*));
KAVRIN_EXTERN(Font_get_fontSize, "ZolvaEngine.Font::get_fontSize()", int32_t(Font*));
KAVRIN_EXTERN(Font_get_lineHeight, "ZolvaEngine.Font::get_lineHeight()", int32_t(Font*));
KAVRIN_EXTERN(Font_HasCharacter, "ZolvaEngine.Font::HasCharacter(System.Char)", bool(Font*, char16_t));

// Null while nobody is subscribed, which the invoking method tests before it calls.
struct FontStatics { TextureRebuiltHandler* textureRebuilt; };
FontStatics* Statics() { return kavrin::ClassStatics<FontStatics>(ZolvaEngine_Font); }

TextureRebuiltHandler* AsHandler(kavrin::Object* chain)
{
    // An empty chain, as left by removing the last handler, skips the type check and is returned
    // as null. The cast's result is not used, so the call serves purely as a check.
    if (chain != nullptr)
        kavrin_object_castclass(chain, ZolvaEngine_Font_TextureRebuiltHandler);
    return reinterpret_cast<TextureRebuiltHandler*>(chain);
}
void Font_add_textureRebuilt(TextureRebuiltHandler* value)
{
    // The combined chain has to be stored back, because the static is what the rebuild notice
    // reads.
    Statics()->textureRebuilt = AsHandler(kavrin_delegate_combine(reinterpret_cast<kavrin::Object*>(Statics()->textureRebuilt),
                                                                  reinterpret_cast<kavrin::Object*>(value)));
}
void Font_remove_textureRebuilt(TextureRebuiltHandler* value)
{
    Statics()->textureRebuilt = AsHandler(kavrin_delegate_remove(reinterpret_cast<kavrin::Object*>(Statics()->textureRebuilt),
                                                                 reinterpret_cast<kavrin::Object*>(value)));
}

// Native code calls this by name after it rebuilt a font's glyph texture. A null font still reaches
// the event's handlers, then raises when its own callback is looked up.
void Font_InvokeTextureRebuilt_Internal(Font* font)
{
    // The chain is read once into a local, so the null test and the call use the same delegate
    // even if a handler unsubscribes while it runs.
    if (TextureRebuiltHandler* handlers = Statics()->textureRebuilt)
        kavrin::InvokeDelegate<void>(&handlers->base, font);
    if (font == nullptr)
        kavrin_raise_null_reference();
    if (font->m_FontTextureRebuildCallback != nullptr)
        kavrin::InvokeDelegate<void>(&font->m_FontTextureRebuildCallback->base);
}
}

// Sits outside the unnamed namespace, so other source files can link to it. The class registration
// uses the native binding directly.
bool Font_get_dynamic(Font* self) { return Font_get_dynamic_Native(self); }
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Font, Font, kTextRenderingModuleAssembly, "public sealed class ZolvaEngine.Font : ZolvaEngine.Object")
    KAVRIN_FIELD(m_FontTextureRebuildCallback, "private")
    KAVRIN_STATICS(FontStatics)
    KAVRIN_STATIC_FIELD(textureRebuilt, "private static")
    KAVRIN_METHOD(Font_add_textureRebuilt, "public static add_textureRebuilt(value)")
    KAVRIN_METHOD(Font_remove_textureRebuilt, "public static remove_textureRebuilt(value)")
    KAVRIN_METHOD(Font_InvokeTextureRebuilt_Internal, "private static InvokeTextureRebuilt_Internal(font)")
    KAVRIN_METHOD(Font_get_material, "public get_material()")
    KAVRIN_METHOD(Font_get_dynamic_Native, "public get_dynamic()")
    KAVRIN_METHOD(Font_get_fontSize, "public get_fontSize()")
    KAVRIN_METHOD(Font_get_lineHeight, "public get_lineHeight()")
    KAVRIN_METHOD(Font_HasCharacter, "public HasCharacter(c)")
KAVRIN_END_CLASS()

KAVRIN_DELEGATE(ZolvaEngine_Font_FontTextureRebuildCallback, FontTextureRebuildCallback, kTextRenderingModuleAssembly,
                "public sealed class ZolvaEngine.Font/FontTextureRebuildCallback", void())
KAVRIN_DELEGATE(ZolvaEngine_Font_TextureRebuiltHandler, TextureRebuiltHandler, kTextRenderingModuleAssembly,
                "public sealed class ZolvaEngine.Font/TextureRebuiltHandler", void(Font*))
