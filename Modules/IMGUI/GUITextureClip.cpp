#include "Modules/IMGUI/GUITextureClip.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Format/FormatEnums.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>

namespace
{
InstanceID s_GUIClipTextureID = kInstanceIDNone;
// Hidden, not saved, not unloaded with the scene.
constexpr int kGUIClipTextureHideFlags = 61;
constexpr int kGUIClipFilterPoint = 0;
constexpr int kGUIClipWrapClamp = 1;
}

void FillGUIClipTexturePixels(uint8_t (&alpha)[kGUIClipTextureSize * kGUIClipTextureSize])
{
    for (int y = 0; y < kGUIClipTextureSize; ++y)
    {
        for (int x = 0; x < kGUIClipTextureSize; ++x)
        {
            const bool border = x == 0 || y == 0 || x == kGUIClipTextureSize - 1 || y == kGUIClipTextureSize - 1;
            alpha[y * kGUIClipTextureSize + x] = border ? 0 : 255;
        }
    }
}

Texture2D* GetGUIClipTexture()
{
    if (Object* existing = Object::IDToPointer(s_GUIClipTextureID))
        if (existing->Is<Texture2D>())
            return static_cast<Texture2D*>(existing);
    Texture2D* texture = CreateObjectFromCode<Texture2D>();
    texture->SetHideFlags(kGUIClipTextureHideFlags);
    texture->SetName("ZolvaGUIClip");
    texture->InitTexture(kGUIClipTextureSize, kGUIClipTextureSize, TextureFormat::Alpha8, 0);
    uint8_t alpha[kGUIClipTextureSize * kGUIClipTextureSize];
    FillGUIClipTexturePixels(alpha);
    for (int y = 0; y < kGUIClipTextureSize; ++y)
        for (int x = 0; x < kGUIClipTextureSize; ++x)
            texture->SetPixel(0, x, y, ColorRGBAf(1.0f, 1.0f, 1.0f, alpha[y * kGUIClipTextureSize + x] / 255.0f));
    texture->SetFilterMode(kGUIClipFilterPoint);
    texture->SetWrapMode(kGUIClipWrapClamp);
    texture->Apply(false, false);
    s_GUIClipTextureID = texture->GetInstanceID();
    if (ShaderRenderState* global = GetGlobalShaderRenderStatePtr())
    {
        FastTexturePropertyName name(PropertyNameToID("_GUIClipTexture"));
        global->sheet.SetTextureWithDataSize(name, texture->GetTextureID(), kGUIClipTextureSize, kGUIClipTextureSize);
    }
    return texture;
}

Vector2f GUITextAnchorPoint(int alignment, const Rectf& r, float th)
{
    const float middle = (2.0f * r.y + r.height - th) * 0.5f, lower = r.y + r.height - th;
    switch (alignment)
    {
        case 0: return Vector2f(r.x, r.y);
        case 1: return Vector2f(r.x + r.width * 0.5f, r.y);
        case 2: return Vector2f(r.x + r.width, r.y);
        case 3: return Vector2f(r.x, middle);
        case 4: return Vector2f(r.x + r.width * 0.5f, middle);
        case 5: return Vector2f(r.x + r.width, middle);
        case 6: return Vector2f(r.x, lower);
        case 7: return Vector2f(r.x + r.width * 0.5f, lower);
        case 8: return Vector2f(r.x + r.width, lower);
        default: return Vector2f(0.0f, 0.0f);
    }
}

ColorRGBA GUIColorToBytes(const ColorRGBAf& c)
{
    auto byte = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return ColorRGBA(byte(c.r), byte(c.g), byte(c.b), byte(c.a));
}
