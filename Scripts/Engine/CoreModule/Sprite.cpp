// ZolvaEngine.Sprite, ZolvaEngine.Sprites.DataUtility and ZolvaEngine.U2D.SpriteAtlas: a sprite's stored rectangle, border,
// scale and textures, its packing, its UVs and padding, and creation from a texture; each a call
// of its engine binding; whether an atlas holds a sprite.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include <cstdint>

namespace ZolvaEngine
{
struct Sprite { Object base; };
struct SpritesDataUtility { kavrin::Object header; };
struct SpriteAtlas { Object base; };

namespace
{
KAVRIN_EXTERN(Sprite_GetPacked_Native, "ZolvaEngine.Sprite::GetPacked()", bool(Sprite*));
KAVRIN_EXTERN(Sprite_GetPackingMode_Native, "ZolvaEngine.Sprite::GetPackingMode()", int32_t(Sprite*));
KAVRIN_EXTERN(Sprite_get_pixelsPerUnit_Native, "ZolvaEngine.Sprite::get_pixelsPerUnit()", float(Sprite*));
KAVRIN_EXTERN(Sprite_GetInnerUVs_Injected_Native, "ZolvaEngine.Sprite::GetInnerUVs_Injected(ZolvaEngine.Vector4&)", void(Sprite*, Vector4&));
KAVRIN_EXTERN(Sprite_GetOuterUVs_Injected_Native, "ZolvaEngine.Sprite::GetOuterUVs_Injected(ZolvaEngine.Vector4&)", void(Sprite*, Vector4&));
KAVRIN_EXTERN(Sprite_GetPadding_Injected_Native, "ZolvaEngine.Sprite::GetPadding_Injected(ZolvaEngine.Vector4&)", void(Sprite*, Vector4&));
KAVRIN_EXTERN(Sprite_GetTextureRect_Injected_Native, "ZolvaEngine.Sprite::GetTextureRect_Injected(ZolvaEngine.Rect&)", void(Sprite*, Rect&));
KAVRIN_EXTERN(Sprite_get_border_Injected_Native, "ZolvaEngine.Sprite::get_border_Injected(ZolvaEngine.Vector4&)", void(Sprite*, Vector4&));
KAVRIN_EXTERN(Sprite_get_rect_Injected_Native, "ZolvaEngine.Sprite::get_rect_Injected(ZolvaEngine.Rect&)", void(Sprite*, Rect&));
KAVRIN_EXTERN(Sprite_CreateSprite_Injected_Native,
              "ZolvaEngine.Sprite::CreateSprite_Injected(ZolvaEngine.Texture2D,ZolvaEngine.Rect&,ZolvaEngine.Vector2&,System.Single,System.UInt32,ZolvaEngine.SpriteMeshType,ZolvaEngine.Vector4&,System.Boolean)",
              Sprite*(Texture*, Rect&, Vector2&, float, uint32_t, int32_t, Vector4&, bool));
KAVRIN_EXTERN(Sprite_get_associatedAlphaSplitTexture_Native, "ZolvaEngine.Sprite::get_associatedAlphaSplitTexture()", Texture*(Sprite*));
KAVRIN_EXTERN(Sprite_get_texture_Native, "ZolvaEngine.Sprite::get_texture()", Texture*(Sprite*));
KAVRIN_EXTERN(SpriteAtlas_CanBindTo_Native, "ZolvaEngine.U2D.SpriteAtlas::CanBindTo(ZolvaEngine.Sprite)", bool(SpriteAtlas*, Sprite*));

Rect Sprite_get_rect(Sprite* self)
{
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

Rect Sprite_get_textureRect(Sprite* self)
{
    Rect r = {};
    Sprite_GetTextureRect_Injected_Native(self, r);
    return r;
}

bool Sprite_get_packed(Sprite* self) { return Sprite_GetPacked_Native(self); }
int32_t Sprite_get_packingMode(Sprite* self) { return Sprite_GetPackingMode_Native(self); }

Sprite* Sprite_Create(Texture* texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint32_t extrude, int32_t meshType, Vector4 border,
                      bool generateFallbackPhysicsShape)
{
    return Sprite_CreateSprite_Injected_Native(texture, rect, pivot, pixelsPerUnit, extrude, meshType, border, generateFallbackPhysicsShape);
}

// The defaults of the shorter form: 100 pixels per unit, no extrusion, a tight mesh, no border.
Sprite* Sprite_CreateDefault(Texture* texture, Rect rect, Vector2 pivot)
{
    return Sprite_Create(texture, rect, pivot, 100.0f, 0, 1, Vector4{0, 0, 0, 0}, false);
}

Vector4 SpritesDataUtility_GetInnerUV(Sprite* sprite)
{
    Vector4 v = {};
    Sprite_GetInnerUVs_Injected_Native(sprite, v);
    return v;
}

Vector4 SpritesDataUtility_GetOuterUV(Sprite* sprite)
{
    Vector4 v = {};
    Sprite_GetOuterUVs_Injected_Native(sprite, v);
    return v;
}

Vector4 SpritesDataUtility_GetPadding(Sprite* sprite)
{
    Vector4 v = {};
    Sprite_GetPadding_Injected_Native(sprite, v);
    return v;
}
}
}

using namespace ZolvaEngine;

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
    KAVRIN_METHOD(Sprite_get_textureRect, "public get_textureRect()")
    KAVRIN_METHOD(Sprite_get_packed, "public get_packed()")
    KAVRIN_METHOD(Sprite_get_packingMode, "public get_packingMode()")
    KAVRIN_METHOD(Sprite_Create, "public static Create(texture, rect, pivot, pixelsPerUnit, extrude, meshType, border, generateFallbackPhysicsShape)")
    KAVRIN_METHOD(Sprite_CreateDefault, "public static Create(texture, rect, pivot)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Sprites_DataUtility, ZolvaEngine::SpritesDataUtility, kCoreModuleAssembly,
                   "public static class ZolvaEngine.Sprites.DataUtility")
    KAVRIN_METHOD(SpritesDataUtility_GetInnerUV, "public static GetInnerUV(sprite)")
    KAVRIN_METHOD(SpritesDataUtility_GetOuterUV, "public static GetOuterUV(sprite)")
    KAVRIN_METHOD(SpritesDataUtility_GetPadding, "public static GetPadding(sprite)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_U2D_SpriteAtlas, ZolvaEngine::SpriteAtlas, kCoreModuleAssembly, "public class ZolvaEngine.U2D.SpriteAtlas : ZolvaEngine.Object")
    KAVRIN_METHOD(SpriteAtlas_CanBindTo_Native, "public CanBindTo(sprite)")
KAVRIN_END_CLASS()
