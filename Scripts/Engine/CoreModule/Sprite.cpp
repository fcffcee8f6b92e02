// ZolvaEngine.Sprite, ZolvaEngine.Sprites.DataUtility, ZolvaEngine.U2D.SpriteAtlas and
// ZolvaEngine.U2D.SpriteAtlasManager: a sprite's stored rectangle, border, scale and textures, its
// packing, UVs and padding through its engine bindings; creation from a texture with the checks
// of the rectangle and the scale and the defaults of the shorter forms; whether an atlas holds a
// sprite; and the atlas request protocol, in which native code asks scripts for an atlas by tag and
// scripts hand the loaded atlas back through one completion callback.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/Texture.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include <cstdint>
#include <string>

// Wraps sprite and atlas bindings for managed callers. Getters let native code fill a zeroed
// struct and return it by value; the creation forms pass their defaults down to Sprite_Create,
// which validates and then calls the engine. The atlas part keeps its delegates in one statics
// block: a request goes out through atlasRequested with a reusable callback bound to Register, and
// a registered atlas is announced through onAtlasRegistered. Methods are looked up by managed
// name, so the registrations at the end are part of how the code works.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Sprite);
KAVRIN_DECLARE_CLASS(ZolvaEngine_U2D_SpriteAtlasManager);
KAVRIN_DECLARE_CLASS(ZolvaEngine_U2D_SpriteAtlasManager_AtlasCallback);
KAVRIN_DECLARE_CLASS(ZolvaEngine_U2D_SpriteAtlasManager_AtlasRequestCallback);

namespace ZolvaEngine
{
// Adds no fields to the engine object: rectangle, border and textures are all read through the
// bindings below.
struct Sprite { Object base; };
struct SpritesDataUtility { kavrin::Object header; };
struct SpriteAtlas { Object base; };
struct SpriteAtlasManager { kavrin::Object header; };
// Receives an atlas: the completion callback of a request and the handlers of onAtlasRegistered.
struct SpriteAtlasCallback { kavrin::corlib::Delegate base; };
// Receives a request: the atlas tag and the callback to hand the loaded atlas to.
struct SpriteAtlasRequestCallback { kavrin::corlib::Delegate base; };

struct SpriteAtlasManagerStatics
{
    // Null while no script listens, which is what makes SpriteAtlasManager_RequestAtlas answer
    // false.
    SpriteAtlasRequestCallback* atlasRequested;
    // A delegate chain that may hold several handlers; null when it holds none.
    SpriteAtlasCallback* onAtlasRegistered;
    // Bound to Register on the first request and kept, so every request hands on the same object.
    SpriteAtlasCallback* atlasLoadedCallback;
};

namespace
{
KAVRIN_EXTERN(Sprite_GetPacked_Native, "ZolvaEngine.Sprite::GetPacked()", bool(Sprite*));
KAVRIN_EXTERN(Sprite_GetPackingMode_Native, "ZolvaEngine.Sprite::GetPackingMode()", int32_t(Sprite*));
KAVRIN_EXTERN(Sprite_get_pixelsPerUnit_Native, "ZolvaEngine.Sprite::get_pixelsPerUnit()", float(Sprite*));
// In the getters of this form the trailing reference is the result slot, which the caller must
// supply.
KAVRIN_EXTERN(Sprite_GetInnerUVs_Injected_Native, "ZolvaEngine.Sprite::GetInnerUVs_Injected(ZolvaEngine.Vector4&)", void(Sprite*, Vector4&));
KAVRIN_EXTERN(Sprite_GetOuterUVs_Injected_Native, "ZolvaEngine.Sprite::GetOuterUVs_Injected(ZolvaEngine.Vector4&)", void(Sprite*, Vector4&));
KAVRIN_EXTERN(Sprite_GetPadding_Injected_Native, "ZolvaEngine.Sprite::GetPadding_Injected(ZolvaEngine.Vector4&)", void(Sprite*, Vector4&));
KAVRIN_EXTERN(Sprite_GetTextureRect_Injected_Native, "ZolvaEngine.Sprite::GetTextureRect_Injected(ZolvaEngine.Rect&)", void(Sprite*, Rect&));
KAVRIN_EXTERN(Sprite_get_border_Injected_Native, "ZolvaEngine.Sprite::get_border_Injected(ZolvaEngine.Vector4&)", void(Sprite*, Vector4&));
KAVRIN_EXTERN(Sprite_get_rect_Injected_Native, "ZolvaEngine.Sprite::get_rect_Injected(ZolvaEngine.Rect&)", void(Sprite*, Rect&));
// Rectangle, pivot and border are inputs here although they go by reference; Sprite_Create passes
// its own by-value copies, so its caller's values stay untouched.
KAVRIN_EXTERN(Sprite_CreateSprite_Injected_Native,
              "ZolvaEngine.Sprite::CreateSprite_Injected(ZolvaEngine.Texture2D,ZolvaEngine.Rect&,ZolvaEngine.Vector2&,System.Single,System.UInt32,ZolvaEngine.SpriteMeshType,ZolvaEngine.Vector4&,System.Boolean)",
              Sprite*(Texture2D*, Rect&, Vector2&, float, uint32_t, int32_t, Vector4&, bool));
KAVRIN_EXTERN(Sprite_get_associatedAlphaSplitTexture_Native, "ZolvaEngine.Sprite::get_associatedAlphaSplitTexture()", Texture2D*(Sprite*));
KAVRIN_EXTERN(Sprite_get_texture_Native, "ZolvaEngine.Sprite::get_texture()", Texture2D*(Sprite*));
KAVRIN_EXTERN(SpriteAtlas_CanBindTo_Native, "ZolvaEngine.U2D.SpriteAtlas::CanBindTo(ZolvaEngine.Sprite)", bool(SpriteAtlas*, Sprite*));
// Reached through the delegate that SpriteAtlasManager_RequestAtlas builds, so an atlas handed to
// that callback goes straight to the engine.
KAVRIN_EXTERN(SpriteAtlasManager_Register_Native, "ZolvaEngine.U2D.SpriteAtlasManager::Register(ZolvaEngine.U2D.SpriteAtlas)", void(SpriteAtlas*));

// Sprite mesh types: a full rectangle, or the tight outline of the opaque pixels.
constexpr int32_t kSpriteMeshTypeTight = 1;
// The packing mode whose packed rectangle is the texture rectangle.
constexpr int32_t kSpritePackingModeRectangle = 1;

Rect Sprite_get_rect(Sprite* self)
{
    // Zeroed first, so the result is defined even where the binding writes nothing; the other
    // struct getters do the same.
    Rect r = {};
    Sprite_get_rect_Injected_Native(self, r);
    return r;
}

Vector4 Sprite_get_border(Sprite* self)
{
    Vector4 v = {};
    Sprite_get_border_Injected_Native(self, v);
    return v;
}

// Asks the engine without looking at the packing; Sprite_get_textureRect is the form that screens
// out tightly packed sprites.
Rect Sprite_GetTextureRect(Sprite* self)
{
    Rect r = {};
    Sprite_GetTextureRect_Injected_Native(self, r);
    return r;
}

bool Sprite_get_packed(Sprite* self) { return Sprite_GetPacked_Native(self); }
int32_t Sprite_get_packingMode(Sprite* self) { return Sprite_GetPackingMode_Native(self); }

// A sprite packed tightly into an atlas has no rectangle of its own there: it answers the empty one.
Rect Sprite_get_textureRect(Sprite* self)
{
    // The packing mode is asked only of a packed sprite. An unpacked one, or one packed in mode 1,
    // goes on to the engine's rectangle.
    if (Sprite_get_packed(self) && Sprite_get_packingMode(self) != kSpritePackingModeRectangle)
        return Rect{0.0f, 0.0f, 0.0f, 0.0f};
    return Sprite_GetTextureRect(self);
}

// The texture's size as its class answers it (get_width and get_height are overridable).
int32_t SpriteTextureWidth(Texture2D* texture)
{
    // Looked up once, on first use, and kept. The lookup names the base texture class, and the
    // virtual call then picks the override of the object's actual class.
    static kavrin::Method* const getter = kavrin_class_get_method_from_name(ZolvaEngine_Texture, "get_width", 0);
    return kavrin::CallVirtual<int32_t>(getter, &texture->base);
}
int32_t SpriteTextureHeight(Texture2D* texture)
{
    // Cached separately from the width getter, since each function has its own static.
    static kavrin::Method* const getter = kavrin_class_get_method_from_name(ZolvaEngine_Texture, "get_height", 0);
    return kavrin::CallVirtual<int32_t>(getter, &texture->base);
}

// Turns a managed message into a System.ArgumentException and raises it. It does not return, so
// callers need no return after it.
[[noreturn]] void RaiseSpriteArgument(kavrin::String* message)
{
    size_t length = 0;
    char* text = kavrin_string_to_utf8(message, &length);
    // The copy is bounded by the reported length and c_str() adds the terminator, so the buffer
    // itself need not end in one. The temporary lives until the call is over.
    kavrin::Object* exception = kavrin_exception_from_class_msg(System_ArgumentException, std::string(text, length).c_str());
    // Freed before the raise, because nothing after the raise runs and the buffer would leak.
    kavrin_free(text);
    kavrin_raise_exception(exception);
}

// All the shorter forms end here, so the checks hold for each of them. The order matters to
// callers: a missing texture gives null, then the rectangle is checked, then the scale.
Sprite* Sprite_Create(Texture2D* texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint32_t extrude, int32_t meshType, Vector4 border,
                      bool generateFallbackPhysicsShape)
{
    // Has to come before the size queries, which dereference the texture. A missing texture is
    // answered with null and not with an exception.
    if (Object_op_Equality(texture != nullptr ? &texture->base.base : nullptr, nullptr))
        return nullptr;
    // Only the far edges are tested: a rectangle may start left of or below the texture.
    const int32_t width = SpriteTextureWidth(texture);
    const int32_t height = SpriteTextureHeight(texture);
    // On a texture 128 wide, xMin 100 with width 50 reaches 150 and raises, while xMin 100 with
    // width 28 reaches exactly 128 and passes. One edge too far is enough.
    if (rect.m_XMin + rect.m_Width > static_cast<float>(width) || rect.m_YMin + rect.m_Height > static_cast<float>(height))
    {
        // The boxed values follow the placeholder order: rectangle first, then texture size, as in
        // "(100, 0, 50, 64) from a 128x64 texture".
        RaiseSpriteArgument(FormatBoxed("Could not create sprite ({0}, {1}, {2}, {3}) from a {4}x{5} texture.",
                                        {BoxFloat(rect.m_XMin), BoxFloat(rect.m_YMin), BoxFloat(rect.m_Width), BoxFloat(rect.m_Height),
                                         kavrin_value_box(System_Int32, &width), kavrin_value_box(System_Int32, &height)}));
    }
    // Zero and negative scales raise, but any positive one passes, however small. With a bad
    // rectangle as well, only the rectangle is reported.
    if (pixelsPerUnit <= 0.0f)
        RaiseSpriteArgument(kavrin_string_new("Could not create sprite because pixelsPerUnit is 0 or less."));
    return Sprite_CreateSprite_Injected_Native(texture, rect, pivot, pixelsPerUnit, extrude, meshType, border, generateFallbackPhysicsShape);
}

// Leaves out the fallback physics shape; the border is still the caller's.
Sprite* Sprite_CreateNoFallback(Texture2D* texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint32_t extrude, int32_t meshType, Vector4 border)
{
    return Sprite_Create(texture, rect, pivot, pixelsPerUnit, extrude, meshType, border, false);
}

// Supplies a zero border and no fallback shape, and goes directly to Sprite_Create. The three
// shorter forms all pass through here.
Sprite* Sprite_CreateNoBorder(Texture2D* texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint32_t extrude, int32_t meshType)
{
    return Sprite_Create(texture, rect, pivot, pixelsPerUnit, extrude, meshType, Vector4{0, 0, 0, 0}, false);
}

// Fixes the mesh type to the tight outline and keeps the caller's extrude.
Sprite* Sprite_CreateTight(Texture2D* texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint32_t extrude)
{
    return Sprite_CreateNoBorder(texture, rect, pivot, pixelsPerUnit, extrude, kSpriteMeshTypeTight);
}

// Adds an extrude of 0 to the tight mesh. Sprite_CreateDefault calls this, so a change of default
// here reaches that form too.
Sprite* Sprite_CreateScaled(Texture2D* texture, Rect rect, Vector2 pivot, float pixelsPerUnit)
{
    return Sprite_CreateNoBorder(texture, rect, pivot, pixelsPerUnit, 0, kSpriteMeshTypeTight);
}

// The shortest form: 100 pixels per unit.
Sprite* Sprite_CreateDefault(Texture2D* texture, Rect rect, Vector2 pivot) { return Sprite_CreateScaled(texture, rect, pivot, 100.0f); }

// ---- the sprite queries of the image widget ----

Sprite* NonNullSprite(Sprite* sprite)
{
    // Raises a managed null reference before a null pointer can reach a binding. It looks at the
    // pointer alone and asks nothing of the engine.
    if (sprite == nullptr)
        kavrin_raise_null_reference();
    return sprite;
}

Vector4 SpritesDataUtility_GetInnerUV(Sprite* sprite)
{
    Vector4 v = {};
    // The check is evaluated as an argument, so it runs before the native call; the outer UV and
    // padding queries rely on the same order.
    Sprite_GetInnerUVs_Injected_Native(NonNullSprite(sprite), v);
    return v;
}

Vector4 SpritesDataUtility_GetOuterUV(Sprite* sprite)
{
    Vector4 v = {};
    Sprite_GetOuterUVs_Injected_Native(NonNullSprite(sprite), v);
    return v;
}

Vector4 SpritesDataUtility_GetPadding(Sprite* sprite)
{
    Vector4 v = {};
    Sprite_GetPadding_Injected_Native(NonNullSprite(sprite), v);
    return v;
}

// The smallest size that keeps the borders whole: left + right, bottom + top.
Vector2 SpritesDataUtility_GetMinSize(Sprite* sprite)
{
    const Vector4 border = Sprite_get_border(NonNullSprite(sprite));
    // x and z are the left and right borders, y and w the bottom and top ones: a border of (4, 6,
    // 8, 10) gives a minimum size of (12, 16).
    return Vector2{border.x + border.z, border.y + border.w};
}

// ---- the atlas request protocol ----

SpriteAtlasManagerStatics* AtlasStatics() { return kavrin::ClassStatics<SpriteAtlasManagerStatics>(ZolvaEngine_U2D_SpriteAtlasManager); }

// Starts with no listeners on either side. The completion callback is not set here, because
// SpriteAtlasManager_RequestAtlas makes it when first needed.
void SpriteAtlasManager_cctor()
{
    SpriteAtlasManagerStatics* statics = AtlasStatics();
    statics->atlasRequested = nullptr;
    statics->onAtlasRegistered = nullptr;
}

// Native code asks for the atlas of a tag; false when no script listens (the native side warns).
bool SpriteAtlasManager_RequestAtlas(kavrin::String* tag)
{
    SpriteAtlasManagerStatics* statics = AtlasStatics();
    // Tested first, so without a listener no callback is created and the invocation never sees a
    // null delegate.
    if (statics->atlasRequested == nullptr)
        return false;
    if (statics->atlasLoadedCallback == nullptr)
    {
        // Found by the managed name and a count of one parameter, so this string must stay in step
        // with the Register entry in the registration below.
        kavrin::Method* registerMethod = kavrin_class_get_method_from_name(ZolvaEngine_U2D_SpriteAtlasManager, "Register", 1);
        // The null target is there because Register is static and has no instance to be bound to.
        statics->atlasLoadedCallback =
            reinterpret_cast<SpriteAtlasCallback*>(kavrin_delegate_new(ZolvaEngine_U2D_SpriteAtlasManager_AtlasCallback, nullptr, registerMethod));
    }
    // Runs the listeners before returning. They may use the callback at once or keep it for when
    // the atlas has loaded, so true means only that a listener was asked.
    kavrin::InvokeDelegate<void>(&statics->atlasRequested->base, tag, statics->atlasLoadedCallback);
    return true;
}

// Native code reports an atlas it registered (and bound its waiting sprites to).
void SpriteAtlasManager_PostRegisteredAtlas(SpriteAtlas* spriteAtlas)
{
    // The field is read once into handlers, so the delegate tested is the one invoked; with no
    // handlers the report is dropped silently.
    if (SpriteAtlasCallback* handlers = AtlasStatics()->onAtlasRegistered)
        kavrin::InvokeDelegate<void>(&handlers->base, spriteAtlas);
}

// Turns the untyped result of a combine or remove back into an atlas callback for storing in the
// statics.
SpriteAtlasCallback* AsAtlasCallback(kavrin::Object* chain)
{
    // The reinterpret_cast below checks nothing, so the class is verified here. Null skips the
    // check because a chain without handlers is null.
    if (chain != nullptr)
        kavrin_object_castclass(chain, ZolvaEngine_U2D_SpriteAtlasManager_AtlasCallback);
    return reinterpret_cast<SpriteAtlasCallback*>(chain);
}

// Appends the handler to the chain. Combining yields the chain to use from now on, so the result
// must be stored back or the handler would be lost.
void SpriteAtlasManager_add_onAtlasRegistered(SpriteAtlasCallback* value)
{
    SpriteAtlasManagerStatics* statics = AtlasStatics();
    statics->onAtlasRegistered = AsAtlasCallback(
        kavrin_delegate_combine(reinterpret_cast<kavrin::Object*>(statics->onAtlasRegistered), reinterpret_cast<kavrin::Object*>(value)));
}

// Takes the handler out of the chain and stores what remains. Removing the last handler leaves
// null, which SpriteAtlasManager_PostRegisteredAtlas tests for.
void SpriteAtlasManager_remove_onAtlasRegistered(SpriteAtlasCallback* value)
{
    SpriteAtlasManagerStatics* statics = AtlasStatics();
    statics->onAtlasRegistered = AsAtlasCallback(
        kavrin_delegate_remove(reinterpret_cast<kavrin::Object*>(statics->onAtlasRegistered), reinterpret_cast<kavrin::Object*>(value)));
}
}
}

using namespace ZolvaEngine;

// Six C++ functions share the managed name Create and differ by parameter count, from eight down
// to three, so a new form needs a signature distinct from these.
KAVRIN_BEGIN_CLASS(ZolvaEngine_Sprite, ZolvaEngine::Sprite, kCoreModuleAssembly, "public sealed class ZolvaEngine.Sprite : ZolvaEngine.Object")
    KAVRIN_METHOD(Sprite_GetPacked_Native, "private GetPacked()")
    KAVRIN_METHOD(Sprite_GetPackingMode_Native, "private GetPackingMode()")
    KAVRIN_METHOD(Sprite_get_pixelsPerUnit_Native, "public get_pixelsPerUnit()")
    KAVRIN_METHOD(Sprite_GetInnerUVs_Injected_Native, "private GetInnerUVs_Injected(out ret)")
    KAVRIN_METHOD(Sprite_GetOuterUVs_Injected_Native, "private GetOuterUVs_Injected(out ret)")
    KAVRIN_METHOD(Sprite_GetPadding_Injected_Native, "private GetPadding_Injected(out ret)")
    KAVRIN_METHOD(Sprite_GetTextureRect_Injected_Native, "private GetTextureRect_Injected(out ret)")
    KAVRIN_METHOD(Sprite_get_border_Injected_Native, "private get_border_Injected(out ret)")
    KAVRIN_METHOD(Sprite_get_rect_Injected_Native, "private get_rect_Injected(out ret)")
    KAVRIN_METHOD(Sprite_CreateSprite_Injected_Native,
                  "private static CreateSprite_Injected(texture, ref rect, ref pivot, pixelsPerUnit, extrude, meshType, ref border, generateFallbackPhysicsShape)")
    KAVRIN_METHOD(Sprite_get_associatedAlphaSplitTexture_Native, "public get_associatedAlphaSplitTexture()")
    KAVRIN_METHOD(Sprite_get_texture_Native, "public get_texture()")
    KAVRIN_METHOD(Sprite_get_rect, "public get_rect()")
    KAVRIN_METHOD(Sprite_get_border, "public get_border()")
    KAVRIN_METHOD(Sprite_GetTextureRect, "private GetTextureRect()")
    KAVRIN_METHOD(Sprite_get_textureRect, "public get_textureRect()")
    KAVRIN_METHOD(Sprite_get_packed, "public get_packed()")
    KAVRIN_METHOD(Sprite_get_packingMode, "public get_packingMode()")
    KAVRIN_METHOD(Sprite_Create, "public static Create(texture, rect, pivot, pixelsPerUnit, extrude, meshType, border, generateFallbackPhysicsShape)")
    KAVRIN_METHOD(Sprite_CreateNoFallback, "public static Create(texture, rect, pivot, pixelsPerUnit, extrude, meshType, border)")
    KAVRIN_METHOD(Sprite_CreateNoBorder, "public static Create(texture, rect, pivot, pixelsPerUnit, extrude, meshType)")
    KAVRIN_METHOD(Sprite_CreateTight, "public static Create(texture, rect, pivot, pixelsPerUnit, extrude)")
    KAVRIN_METHOD(Sprite_CreateScaled, "public static Create(texture, rect, pivot, pixelsPerUnit)")
    KAVRIN_METHOD(Sprite_CreateDefault, "public static Create(texture, rect, pivot)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Sprites_DataUtility, ZolvaEngine::SpritesDataUtility, kCoreModuleAssembly,
                   "public static class ZolvaEngine.Sprites.DataUtility")
    KAVRIN_METHOD(SpritesDataUtility_GetInnerUV, "public static GetInnerUV(sprite)")
    KAVRIN_METHOD(SpritesDataUtility_GetOuterUV, "public static GetOuterUV(sprite)")
    KAVRIN_METHOD(SpritesDataUtility_GetPadding, "public static GetPadding(sprite)")
    KAVRIN_METHOD(SpritesDataUtility_GetMinSize, "public static GetMinSize(sprite)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_U2D_SpriteAtlas, ZolvaEngine::SpriteAtlas, kCoreModuleAssembly, "public class ZolvaEngine.U2D.SpriteAtlas : ZolvaEngine.Object")
    KAVRIN_METHOD(SpriteAtlas_CanBindTo_Native, "public CanBindTo(sprite)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_U2D_SpriteAtlasManager, ZolvaEngine::SpriteAtlasManager, kCoreModuleAssembly,
                   "public static class ZolvaEngine.U2D.SpriteAtlasManager")
    KAVRIN_STATICS(SpriteAtlasManagerStatics)
    KAVRIN_STATIC_FIELD(atlasRequested, "private static")
    KAVRIN_STATIC_FIELD(onAtlasRegistered, "private static")
    KAVRIN_STATIC_FIELD(atlasLoadedCallback, "private static")
    KAVRIN_METHOD(SpriteAtlasManager_cctor, ".cctor()")
    KAVRIN_METHOD(SpriteAtlasManager_Register_Native, "private static Register(spriteAtlas)")
    KAVRIN_METHOD(SpriteAtlasManager_RequestAtlas, "private static RequestAtlas(tag)")
    KAVRIN_METHOD(SpriteAtlasManager_PostRegisteredAtlas, "private static PostRegisteredAtlas(spriteAtlas)")
    KAVRIN_METHOD(SpriteAtlasManager_add_onAtlasRegistered, "public static add_onAtlasRegistered(value)")
    KAVRIN_METHOD(SpriteAtlasManager_remove_onAtlasRegistered, "public static remove_onAtlasRegistered(value)")
KAVRIN_END_CLASS()

KAVRIN_DELEGATE(ZolvaEngine_U2D_SpriteAtlasManager_AtlasCallback, SpriteAtlasCallback, kCoreModuleAssembly,
                "public sealed class ZolvaEngine.U2D.SpriteAtlasManager/AtlasCallback", void(SpriteAtlas*))
KAVRIN_DELEGATE(ZolvaEngine_U2D_SpriteAtlasManager_AtlasRequestCallback, SpriteAtlasRequestCallback, kCoreModuleAssembly,
                "public sealed class ZolvaEngine.U2D.SpriteAtlasManager/AtlasRequestCallback", void(kavrin::String*, SpriteAtlasCallback*))
