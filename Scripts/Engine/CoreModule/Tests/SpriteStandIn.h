/*
 * Answers the native calls behind sprite, atlas and texture bindings from std::function slots that
 * a test can change at will. Install registers one fixed forwarding function per binding, a single
 * time for the process, and each forwarder looks up its slot in the one shared Answers object at
 * the moment it is called. A slot changed after registration therefore takes effect on the next
 * call, even at a binding site that has already resolved its native. A test's set-up has to call
 * Install first and fill its slots afterwards, because Install empties them all.
 */
#pragma once

// Stand-in natives of sprites, sprite atlases and the texture queries sprite users make, shared by
// every test of the process: binding sites keep the first native they resolve, so each test file
// sets the answers it needs in its set-up instead of registering natives of its own.

#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include "Platform/Kavrin/KavrinBinding.h"

#include <functional>

namespace spritestandin
{
using Obj = kavrin::Object;
using ZolvaEngine::Color;
using ZolvaEngine::Rect;
using ZolvaEngine::Vector2;
using ZolvaEngine::Vector4;

// What each native answers; an unset answer gives zero (or none).
struct Answers
{
    // Sprites.
    std::function<bool(Obj*)> packed;
    std::function<int32_t(Obj*)> packingMode;
    std::function<float(Obj*)> pixelsPerUnit;
    std::function<void(Obj*, Vector4&)> innerUV;
    std::function<void(Obj*, Vector4&)> outerUV;
    std::function<void(Obj*, Vector4&)> padding;
    std::function<void(Obj*, Vector4&)> border;
    std::function<void(Obj*, Rect&)> textureRect;
    std::function<void(Obj*, Rect&)> rect;
    std::function<Obj*(Obj*)> texture;
    std::function<Obj*(Obj*)> alphaTexture;
    // Atlases: whether the atlas (first) can serve the sprite (second).
    std::function<bool(Obj*, Obj*)> canBindTo;
    // The atlas manager's registration of a loaded atlas (the request's completion).
    std::function<void(Obj*)> registerAtlas;
    // Textures.
    std::function<int32_t(Obj*)> dataWidth;
    std::function<int32_t(Obj*)> dataHeight;
    std::function<int32_t(Obj*)> wrapMode;
    std::function<void(Obj*, Vector2&)> texelSize;
    std::function<bool(Obj*)> readable;
    std::function<void(Obj*, int32_t, float, float, Color&)> bilinear;
};

// A static local of an inline function is one object for the whole program, however many source
// files include the header, and it is built on first use.
inline Answers& Current()
{
    static Answers answers;
    return answers;
}

// R cannot be deduced from the arguments, so callers name it, while F and A are deduced. The slot
// is tested before the call because calling an empty std::function throws std::bad_function_call.
template <class R, class F, class... A>
R AnswerOf(const F& answer, A... args)
{
    if (answer)
        return answer(args...);
    // Gives false, 0, 0.0f or a null pointer, depending on R.
    return R{};
}
// Serves the natives that hand back a struct through a reference instead of a return value.
template <class V, class F>
void OutAnswerOf(const F& answer, Obj* self, V& out)
{
    // Reset before the answer runs, so an answer may set only some components and the caller's old
    // contents do not show through.
    out = V{};
    if (answer)
        answer(self, out);
}

inline bool Packed(Obj* s) { return AnswerOf<bool>(Current().packed, s); }
inline int32_t PackingMode(Obj* s) { return AnswerOf<int32_t>(Current().packingMode, s); }
inline float PixelsPerUnit(Obj* s) { return AnswerOf<float>(Current().pixelsPerUnit, s); }
inline void InnerUV(Obj* s, Vector4& v) { OutAnswerOf(Current().innerUV, s, v); }
inline void OuterUV(Obj* s, Vector4& v) { OutAnswerOf(Current().outerUV, s, v); }
inline void Padding(Obj* s, Vector4& v) { OutAnswerOf(Current().padding, s, v); }
inline void Border(Obj* s, Vector4& v) { OutAnswerOf(Current().border, s, v); }
inline void TextureRect(Obj* s, Rect& r) { OutAnswerOf(Current().textureRect, s, r); }
inline void SpriteRect(Obj* s, Rect& r) { OutAnswerOf(Current().rect, s, r); }
inline Obj* SpriteTexture(Obj* s) { return AnswerOf<Obj*>(Current().texture, s); }
inline Obj* AlphaTexture(Obj* s) { return AnswerOf<Obj*>(Current().alphaTexture, s); }
inline bool CanBindTo(Obj* atlas, Obj* sprite) { return AnswerOf<bool>(Current().canBindTo, atlas, sprite); }
inline void RegisterAtlas(Obj* atlas)
{
    // With the slot unset, a registration is simply ignored.
    if (Current().registerAtlas)
        Current().registerAtlas(atlas);
}
inline int32_t DataWidth(Obj* t) { return AnswerOf<int32_t>(Current().dataWidth, t); }
inline int32_t DataHeight(Obj* t) { return AnswerOf<int32_t>(Current().dataHeight, t); }
inline int32_t WrapMode(Obj* t) { return AnswerOf<int32_t>(Current().wrapMode, t); }
inline void TexelSize(Obj* t, Vector2& v) { OutAnswerOf(Current().texelSize, t, v); }
inline bool Readable(Obj* t) { return AnswerOf<bool>(Current().readable, t); }
// Written out because OutAnswerOf passes on just the object and the result, while this answer also
// takes the image and the two coordinates. The order is the same: reset first, then ask.
inline void Bilinear(Obj* t, int32_t image, float u, float v, Color& c)
{
    c = Color{};
    if (Current().bilinear)
        Current().bilinear(t, image, u, v, c);
}

// Registers the natives (once) and clears every answer.
inline void Install()
{
    // The initialiser of a static local runs on the first call only, so later calls skip the
    // registrations and go straight to the clearing below.
    static const bool installed = [] {
        kavrin::AddInternalCall("ZolvaEngine.Sprite::GetPacked", &Packed);
        kavrin::AddInternalCall("ZolvaEngine.Sprite::GetPackingMode", &PackingMode);
        kavrin::AddInternalCall("ZolvaEngine.Sprite::get_pixelsPerUnit", &PixelsPerUnit);
        kavrin::AddInternalCall("ZolvaEngine.Sprite::GetInnerUVs_Injected", &InnerUV);
        kavrin::AddInternalCall("ZolvaEngine.Sprite::GetOuterUVs_Injected", &OuterUV);
        kavrin::AddInternalCall("ZolvaEngine.Sprite::GetPadding_Injected", &Padding);
        kavrin::AddInternalCall("ZolvaEngine.Sprite::get_border_Injected", &Border);
        kavrin::AddInternalCall("ZolvaEngine.Sprite::GetTextureRect_Injected", &TextureRect);
        kavrin::AddInternalCall("ZolvaEngine.Sprite::get_rect_Injected", &SpriteRect);
        kavrin::AddInternalCall("ZolvaEngine.Sprite::get_texture", &SpriteTexture);
        kavrin::AddInternalCall("ZolvaEngine.Sprite::get_associatedAlphaSplitTexture", &AlphaTexture);
        kavrin::AddInternalCall("ZolvaEngine.U2D.SpriteAtlas::CanBindTo", &CanBindTo);
        kavrin::AddInternalCall("ZolvaEngine.U2D.SpriteAtlasManager::Register", &RegisterAtlas);
        kavrin::AddInternalCall("ZolvaEngine.Texture::GetDataWidth", &DataWidth);
        kavrin::AddInternalCall("ZolvaEngine.Texture::GetDataHeight", &DataHeight);
        kavrin::AddInternalCall("ZolvaEngine.Texture::get_wrapMode", &WrapMode);
        kavrin::AddInternalCall("ZolvaEngine.Texture::get_texelSize_Injected", &TexelSize);
        kavrin::AddInternalCall("ZolvaEngine.Texture2D::IsReadable", &Readable);
        kavrin::AddInternalCall("ZolvaEngine.Texture2D::GetPixelBilinearImpl_Injected", &Bilinear);
        return true;
    }();
    (void)installed;
    // Runs on each call: the fresh object drops the lambdas of the previous test, including any
    // that captured its locals by reference.
    Current() = Answers{};
}
}
