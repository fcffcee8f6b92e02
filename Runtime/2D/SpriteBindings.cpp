// The script natives of ZolvaEngine.Sprite (queries of the stored fields and the render data, the
// UV and padding queries, creation from a texture), of ZolvaEngine.U2D.SpriteAtlas (CanBindTo) and
// of ZolvaEngine.U2D.SpriteAtlasManager (Register). Every instance native raises
// NullReferenceException for a null or destroyed receiver before touching it.

#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteAtlas.h"
#include "Runtime/2D/SpriteAtlasManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/RTTI.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace SpritesBindings
{
// A new sprite made by script code from a texture (null allowed: the sprite then has only its
// rectangle mesh). It never requests an atlas.
Sprite* CreateSprite(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsPerUnit, uint32_t extrude, int32_t meshType,
                     const Vector4f& border, bool generateFallbackPhysicsShape)
{
    // AwakeFromLoad runs twice: first on the freshly reset fields, so that SetupFromTexture works
    // on an object that is already awake, then again on the fields the setup has filled in.
    Sprite* sprite = CreateObjectFromCode<Sprite>(kMemBaseObject);
    sprite->Reset();
    sprite->AwakeFromLoad(kAwakeFromLoadAfterClone);
    // The mesh type arrives from script as a plain integer. Only 1 selects the tight mesh; any
    // other value, such as 7, falls back to the full rectangle, so no invalid enum value reaches
    // the setup.
    sprite->SetupFromTexture(texture, rect, pivot, extrude, meshType == kSpriteMeshTypeTight ? kSpriteMeshTypeTight : kSpriteMeshTypeFullRect,
                             border, false, pixelsPerUnit, -1.0f, generateFallbackPhysicsShape);
    sprite->AwakeFromLoad(kAwakeFromLoadAfterClone);
    return sprite;
}
}

namespace
{
    // The static_cast checks nothing itself, so the type handed to ScriptingEngineSelf must name
    // the same class as the cast. Since a bad receiver raises there, callers use the reference
    // without a test.
    Sprite& SpriteSelf(ScriptingObjectPtr self) { return *static_cast<Sprite*>(ScriptingEngineSelf(self, *TypeOf<Sprite>())); }

    Texture2D* SpriteTextureArgument(ScriptingObjectPtr object)
    {
        // Unlike a receiver, a texture argument does not raise: a null reference, a destroyed
        // object or an object of another type gives null, which CreateSprite accepts.
        Object* native = object != nullptr ? GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(object)) : nullptr;
        return native != nullptr ? dynamic_zolva_cast<Texture2D>(native) : nullptr;
    }

    // Comparing with 0 turns the masked bit into exactly 1 or 0, wherever the bit sits in
    // settingsRaw. The settings come from the render data, so binding to an atlas can change the
    // answer.
    int32_t Sprite_GetPackingMode(ScriptingObjectPtr self) { return (SpriteSelf(self).GetRenderData().settingsRaw & kSpriteSettingPackingMode) != 0 ? 1 : 0; }
    bool Sprite_GetPacked(ScriptingObjectPtr self) { return (SpriteSelf(self).GetRenderData().settingsRaw & kSpriteSettingPacked) != 0; }
    float Sprite_get_pixelsPerUnit(ScriptingObjectPtr self) { return SpriteSelf(self).GetPixelsToUnits(); }
    // Struct results are written through ret instead of being returned; plain values such as the
    // pixels per unit are returned directly.
    void Sprite_GetInnerUVs_Injected(ScriptingObjectPtr self, Vector4f& ret) { ret = SpriteSelf(self).GetInnerUVs(); }
    void Sprite_GetOuterUVs_Injected(ScriptingObjectPtr self, Vector4f& ret) { ret = SpriteSelf(self).GetOuterUVs(); }
    void Sprite_GetPadding_Injected(ScriptingObjectPtr self, Vector4f& ret) { ret = SpriteSelf(self).GetPadding(); }
    // This is the rectangle in the texture the sprite currently draws from, so after binding it is
    // the placement in the atlas. Sprite_get_rect_Injected gives the sprite's own m_Rect instead.
    void Sprite_GetTextureRect_Injected(ScriptingObjectPtr self, Rectf& ret) { ret = SpriteSelf(self).GetRenderData().textureRect; }
    void Sprite_get_border_Injected(ScriptingObjectPtr self, Vector4f& ret) { ret = SpriteSelf(self).GetBorder(); }
    void Sprite_get_rect_Injected(ScriptingObjectPtr self, Rectf& ret) { ret = SpriteSelf(self).GetRect(); }

    ScriptingObjectPtr Sprite_get_texture(ScriptingObjectPtr self)
    {
        // The wrapper is found from the stored id, without resolving the texture pointer here.
        // Once the sprite is bound, the id is that of the atlas texture.
        return ScriptingWrapperForInstanceID(SpriteSelf(self).GetRenderData().texture.GetInstanceID());
    }

    ScriptingObjectPtr Sprite_get_associatedAlphaSplitTexture(ScriptingObjectPtr self)
    {
        return ScriptingWrapperForInstanceID(SpriteSelf(self).GetRenderData().alphaTexture.GetInstanceID());
    }

    // rect, pivot and border come in by reference because they are structs; they are only read,
    // and nothing is written back to the caller.
    ScriptingObjectPtr Sprite_CreateSprite_Injected(ScriptingObjectPtr texture, Rectf& rect, Vector2f& pivot, float pixelsPerUnit, uint32_t extrude,
                                                    int32_t meshType, Vector4f& border, bool generateFallbackPhysicsShape)
    {
        Sprite* sprite = SpritesBindings::CreateSprite(SpriteTextureArgument(texture), rect, pivot, pixelsPerUnit, extrude, meshType, border,
                                                       generateFallbackPhysicsShape);
        return ScriptingWrapperFor(sprite);
    }

    // A null or destroyed sprite cannot be bound: false.
    bool SpriteAtlas_CanBindTo(ScriptingObjectPtr self, ScriptingObjectPtr sprite)
    {
        // Receiver and argument are treated differently: a dead atlas raises, while the sprite is
        // resolved by hand so that a dead one can reach CanBindTo as null.
        SpriteAtlas& atlas = *static_cast<SpriteAtlas*>(ScriptingEngineSelf(self, *TypeOf<SpriteAtlas>()));
        Object* native = sprite != nullptr ? GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(sprite)) : nullptr;
        return atlas.CanBindTo(native != nullptr ? dynamic_zolva_cast<Sprite>(native) : nullptr);
    }

    // No liveness check: a null or destroyed atlas gives id 0, which the manager ignores.
    void SpriteAtlasManager_Register(ScriptingObjectPtr atlas)
    {
        // The manager is not created on demand, so without one the call does nothing. Otherwise
        // the waiting sprites are bound and the script callback has run before this returns.
        if (SpriteAtlasManager* manager = GetSpriteAtlasManager())
            manager->Register(GetInstanceIDFromScriptingWrapper(atlas));
    }

    // These file-scope objects are constructed during static initialisation, each pairing a script
    // method's full name with its native function. The compiler cannot compare the string with the
    // script side, so renaming a method or changing its parameters there means changing the entry
    // and the function here as well.
    ScriptingBindingNative s_SpriteAtlasCanBindTo("ZolvaEngine.U2D.SpriteAtlas::CanBindTo", &SpriteAtlas_CanBindTo);
    ScriptingBindingNative s_SpriteAtlasManagerRegister("ZolvaEngine.U2D.SpriteAtlasManager::Register", &SpriteAtlasManager_Register);
    ScriptingBindingNative s_SpriteGetPacked("ZolvaEngine.Sprite::GetPacked", &Sprite_GetPacked);
    ScriptingBindingNative s_SpriteGetPackingMode("ZolvaEngine.Sprite::GetPackingMode", &Sprite_GetPackingMode);
    ScriptingBindingNative s_SpriteGetPixelsPerUnit("ZolvaEngine.Sprite::get_pixelsPerUnit", &Sprite_get_pixelsPerUnit);
    // The _Injected suffix is part of the looked-up name and marks the natives that pass structs
    // by reference.
    ScriptingBindingNative s_SpriteGetInnerUVs("ZolvaEngine.Sprite::GetInnerUVs_Injected", &Sprite_GetInnerUVs_Injected);
    ScriptingBindingNative s_SpriteGetOuterUVs("ZolvaEngine.Sprite::GetOuterUVs_Injected", &Sprite_GetOuterUVs_Injected);
    ScriptingBindingNative s_SpriteGetPadding("ZolvaEngine.Sprite::GetPadding_Injected", &Sprite_GetPadding_Injected);
    ScriptingBindingNative s_SpriteGetTextureRect("ZolvaEngine.Sprite::GetTextureRect_Injected", &Sprite_GetTextureRect_Injected);
    ScriptingBindingNative s_SpriteGetBorder("ZolvaEngine.Sprite::get_border_Injected", &Sprite_get_border_Injected);
    ScriptingBindingNative s_SpriteGetRect("ZolvaEngine.Sprite::get_rect_Injected", &Sprite_get_rect_Injected);
    ScriptingBindingNative s_SpriteCreateSprite("ZolvaEngine.Sprite::CreateSprite_Injected", &Sprite_CreateSprite_Injected);
    ScriptingBindingNative s_SpriteGetAlphaTexture("ZolvaEngine.Sprite::get_associatedAlphaSplitTexture", &Sprite_get_associatedAlphaSplitTexture);
    ScriptingBindingNative s_SpriteGetTexture("ZolvaEngine.Sprite::get_texture", &Sprite_get_texture);
}
