/*
 * Builds and looks after the objects that cut GUI drawing at the clip rectangle, and draws
 * textures and text meshes with them. Both materials come from one helper that makes the clip
 * texture first, so asking for a material is enough to have the texture too. The caches are
 * instance ids in file-level variables, resolved again on every request, so a destroyed object is
 * simply rebuilt. Both draw calls return early without a graphics device, and text drawing changes
 * the device's view and world matrices and puts them back at the end.
 */
#include "Modules/IMGUI/GUITextureClip.h"

#include "Modules/IMGUI/GUIContent.h"
#include "Modules/TextRendering/CachedTextMesh.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/Format/FormatEnums.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Scripting/Serialization/GUIStyleLayout.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>

namespace
{
// Resolved on each request like the material ids below. It is written once the texture is filled,
// and goes back to none in DestroyGUIClipObjects.
InstanceID s_GUIClipTextureID = kInstanceIDNone;
// Hidden, not saved, not unloaded with the scene.
constexpr int kGUIClipTextureHideFlags = 61;
constexpr int kGUIClipFilterPoint = 0;
constexpr int kGUIClipWrapClamp = 1;

// Ids, not pointers: an unload may destroy the materials, and a stale id just resolves to null.
InstanceID s_GUITextureClipMaterialID = kInstanceIDNone;
InstanceID s_GUITextClipMaterialID = kInstanceIDNone;

// The type is checked as well as the pointer, so an id that resolves to another kind of object
// counts as no material instead of being cast wrongly.
Material* GUIClipMaterialFromID(InstanceID id)
{
    Object* object = Object::IDToPointer(id);
    return object != nullptr && object->Is<Material>() ? static_cast<Material*>(object) : nullptr;
}

// The cache is taken by reference, so one function serves both materials. A failed creation stores
// the none id, and the next call tries again.
Material* GUIClipMakeMaterial(InstanceID& cache, const char* shaderName)
{
    // Done before the cache lookup, so a clip texture that was destroyed while the material
    // survived is made again here.
    GetGUIClipTexture();
    if (Material* existing = GUIClipMaterialFromID(cache))
        return existing;
    Shader* shader = GraphicsHelper::FindShaderOrErrorShader(shaderName, "GUI drawing");
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(shader, kGUIClipTextureHideFlags);
    cache = material != nullptr ? material->GetInstanceID() : kInstanceIDNone;
    return material;
}
}

void FillGUIClipTexturePixels(uint8_t (&alpha)[kGUIClipTextureSize * kGUIClipTextureSize])
{
    for (int y = 0; y < kGUIClipTextureSize; ++y)
    {
        for (int x = 0; x < kGUIClipTextureSize; ++x)
        {
            // With a size of 16 the border is index 0 or 15 on either axis, which leaves the 14 x
            // 14 texels of indices 1 to 14 opaque.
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
    // The colour stays white in all texels; only alpha varies. Dividing by 255 turns the bytes 0
    // and 255 into exactly 0.0 and 1.0.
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
    // For r.y 10, height 40 and text height 20, middle is (20 + 40 - 20) * 0.5 = 20 and lower is
    // 10 + 40 - 20 = 30. A text taller than the rectangle gives a lower value above r.y, so it
    // overflows at the top.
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
    // Clamping comes first because converting an out-of-range float to uint8_t is undefined.
    // Adding 0.5 before the truncation rounds: 0.5 gives 127.5 + 0.5 = 128.
    auto byte = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return ColorRGBA(byte(c.r), byte(c.g), byte(c.b), byte(c.a));
}

Material* GetGUITextureClipMaterial()
{
    // Must be read before the call below, which fills the cache; afterwards a new material could
    // not be told from an old one. The colour space property is therefore set once per material,
    // not on each draw.
    const bool made = GUIClipMaterialFromID(s_GUITextureClipMaterialID) == nullptr;
    Material* material = GUIClipMakeMaterial(s_GUITextureClipMaterialID, "Hidden/Internal-GUITextureClip");
    if (made && material != nullptr)
        material->SetFloat(PropertyNameToID("_ManualTex2SRGB"), GetActiveColorSpace() == 1 ? 1.0f : 0.0f);
    return material;
}

Material* GetGUITextClipMaterial() { return GUIClipMakeMaterial(s_GUITextClipMaterialID, "Hidden/Internal-GUITextureClipText"); }

void DestroyGUIClipObjects()
{
    // The ids are walked by address so that each cache is reset along with its object, and the
    // next request starts from creation.
    for (InstanceID* id : {&s_GUITextureClipMaterialID, &s_GUITextClipMaterialID, &s_GUIClipTextureID})
    {
        DestroySingleObject(Object::IDToPointer(*id));
        *id = kInstanceIDNone;
    }
}

void DrawGUITextureClipped(const Rectf& rect, Texture* texture, const ColorRGBAf& color, int leftBorder, int rightBorder,
                           int topBorder, int bottomBorder)
{
    // Without a device there is nothing to draw on (and no material to make).
    if (texture == nullptr || !IsGfxDevice())
        return;
    Material* material = GetGUITextureClipMaterial();
    if (material == nullptr)
        return;
    DrawGUITexture(rect, texture, leftBorder, rightBorder, topBorder, bottomBorder, GUIColorToBytes(color), material, -1);
}

void DrawGUIText(const GUIStyle& style, const Rectf& rect, TextRendering::CachedTextMesh& text)
{
    if (text.mesh == nullptr || !IsGfxDevice())
        return;
    Material* material = GetGUITextClipMaterial();
    if (material == nullptr)
        return;
    static const int kColorName = PropertyNameToID("_Color");
    static const int kMainTexName = PropertyNameToID("_MainTex");
    // The vertex colours carry the text colour.
    material->SetColor(kColorName, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    // Set on every draw because all styles share this one material. If no font resolves, the
    // texture from the previous text stays set.
    if (TextRendering::Font* font = ResolveFont(style.font))
        material->SetTexture(kMainTexName, font->GetTexture());

    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    // Only the text's height enters the anchor. Horizontally it is the left edge, centre or right
    // edge of rect, so the mesh's own vertices have to be laid out around that x. Snapping to a
    // pixel keeps glyph texels from being blended between pixels.
    const Vector2f anchor = SnapGUIPointToPixel(GUITextAnchorPoint(style.alignment, rect, text.bounds.height));
    Matrix4x4f view;
    view.SetTranslate(Vector3f(anchor.x, anchor.y, 0.0f));
    // The anchor offset goes into the view matrix and the world matrix is identity, so the mesh
    // can be drawn at another place without rewriting its vertices.
    device.SetViewMatrix(view);
    device.SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    if (ShaderRenderState* state = GetGlobalShaderRenderStatePtr())
    {
        Mesh& mesh = *text.mesh;
        const int passCount = material->GetPassCount();
        for (int pass = 0; pass < passCount; ++pass)
        {
            // A result of -1 skips the pass. A positive result is the mask of vertex channels to
            // send, and 0 falls back to the text mesh's full channel mask.
            const int channels = material->SetPass(pass, *state, 0);
            if (channels == -1)
                continue;
            for (uint32_t subMesh = 0; subMesh < mesh.GetSubMeshCount(); ++subMesh)
                DrawMeshFromSystemMemory(channels > 0 ? static_cast<uint32_t>(channels) : TextRendering::kTextMeshChannelMask, mesh,
                                         static_cast<int>(subMesh));
        }
    }
    // Later GUI drawing uses the same device, so leaving the anchor translation in place would
    // shift it.
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}
