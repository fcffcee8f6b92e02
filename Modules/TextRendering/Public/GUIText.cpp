/*
 * Draws a text block at a position given in fractions of the screen and lets scripts set its
 * properties. GetFontAndMaterial settles what to draw with, FetchTextMesh turns text and settings
 * into a cached mesh and an offset, and RenderGUIElement and GetScreenRect both build on that
 * result. These two repeat the same placement arithmetic, so a change to one usually needs the
 * same change in the other. Pixel-correct text is snapped to whole pixels; other text is scaled
 * with its transform.
 */
#include "Modules/TextRendering/Public/GUIText.h"

#include "Modules/TextRendering/CachedTextMesh.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/FontImpl.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Containers/UTF16String.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SerializedVectorRecords.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>

using TextRendering::CachedTextMesh;
using TextRendering::Font;

namespace TextRenderingPrivate
{
namespace
{
// The default font and its material, fetched once when first needed.
struct GUITextDefaults
{
    // Set before the first attempt, so a failed fetch is not repeated and its message is logged
    // once.
    bool fetched = false;
    PPtr<Font> font;
    PPtr<Material> material;
};
GUITextDefaults& GetGUITextDefaults()
{
    static GUITextDefaults s_Defaults;
    return s_Defaults;
}

// The stored colour: "ColorRGBA", four bytes read as one word (r in the low byte).
struct GUITextSerializedColor
{
    static const char* GetTypeString() { return "ColorRGBA"; }
    static constexpr bool MightContainPPtr() { return false; }
    static constexpr bool AllowTypeNameConversion() { return false; }

    uint32_t rgba = 0;

    GUITextSerializedColor() = default;
    explicit GUITextSerializedColor(const ColorRGBA& c) : rgba(c.GetUInt32()) {}
    ColorRGBA Get() const { return ColorRGBA(rgba); }
    template<class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(rgba, "rgba"); }
};

Transform* GUITextTransform(GUIText& text)
{
    GameObject* go = text.GetGameObject();
    return go != nullptr ? go->QueryComponent<Transform>() : nullptr;
}
}

GUIText::GUIText(MemLabelId label, ObjectCreationMode mode) : Super(label, mode), m_Text(label) {}

GUIText::~GUIText() {}

void GUIText::Reset()
{
    Super::Reset();
    m_Alignment = 0;
    m_Anchor = 0;
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
    m_PixelCorrect = true;
    m_PixelOffset = Vector2f(0.0f, 0.0f);
}

// Returns both pointers or neither. The material is the text's own, else its font's default, else
// the default font's. A missing font is replaced alone, so a text with only a material keeps that
// material.
std::pair<Font*, Material*> GUIText::GetFontAndMaterial()
{
    Font* font = m_Font;
    Material* material = m_Material;
    if (material == nullptr && font != nullptr)
        material = font->GetDefaultMaterial();
    if (font == nullptr || material == nullptr)
    {
        GUITextDefaults& defaults = GetGUITextDefaults();
        if (!defaults.fetched)
        {
            defaults.fetched = true;
            Font* defaultFont = TextRendering::GetDefaultFont();
            if (defaultFont == nullptr)
                InfoString("Couldn't load default font!");
            else if ((Material*)defaultFont->GetDefaultMaterial() == nullptr)
                InfoString("Couldn't load default font material!");
            else
            {
                defaults.font = defaultFont;
                defaults.material = defaultFont->GetDefaultMaterial();
            }
        }
        Font* defaultFont = defaults.font;
        Material* defaultMaterial = defaults.material;
        if (defaultFont == nullptr || defaultMaterial == nullptr)
            return {nullptr, nullptr};
        if (font == nullptr)
            font = defaultFont;
        if (material == nullptr)
            material = defaultMaterial;
    }
    return {font, material};
}

// Null means there is nothing to show: empty text, no font or no mesh entry. A non-null result
// guarantees a non-null font, which GetScreenRect relies on when it reads the pixel scale.
CachedTextMesh* GUIText::FetchTextMesh(Font*& font, Material*& material, Vector2f& offset)
{
    font = nullptr;
    material = nullptr;
    offset = Vector2f(0.0f, 0.0f);
    if (m_Text.empty())
        return nullptr;
    std::tie(font, material) = GetFontAndMaterial();
    if (font == nullptr)
        return nullptr;
    const UTF16String text(m_Text, kMemUTF16String);
    CachedTextMesh* entry = TextRendering::GetCachedTextMesh(text, font, m_Anchor, m_Alignment, m_RichText, m_PixelCorrect, m_Color, m_FontSize,
                                                             0.0f, m_TabSize, m_LineSpacing, 1.0f, m_FontStyle, 5);
    if (entry == nullptr)
        return nullptr;
    const float W = entry->bounds.width, H = entry->bounds.height;
    // The rectangle comes from the block's own size, -100 by 40 for W = 100 and H = 20, so the
    // offset needs neither screen nor camera.
    offset = TextRendering::GetRawTextOffset(*entry, Rectf(0.0f, 0.0f, -W, 2.0f * H));
    return entry;
}

void GUIText::RenderGUIElement(const Rectf& cameraRect, ShaderRenderState& state)
{
    Font* font;
    Material* material;
    Vector2f offset;
    CachedTextMesh* entry = FetchTextMesh(font, material, offset);
    // This and the transform check come before the device's matrices are changed, so an early exit
    // has nothing to restore.
    if (entry == nullptr || material == nullptr || entry->mesh == nullptr || entry->mesh->GetVertexCount() == 0 || !IsGfxDevice())
        return;
    Transform* transform = GUITextTransform(*this);
    if (transform == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedProjection = device.GetProjectionMatrix();

    const float W = entry->bounds.width;
    float ox = offset.x, oy = offset.y;
    // Alignment 2 shifts by the whole width, 1 by half of it. Pixel-correct text rounds the half
    // to stay on whole pixels: W = 101 gives floor(50.5 + 0.5) = 51.
    if (m_Alignment == 2)
        ox += W;
    else if (m_Alignment == 1)
        ox += m_PixelCorrect ? std::floor(W / 2.0f + 0.5f) : W / 2.0f;

    const Vector3f p = transform->GetPosition();
    Matrix4x4f view;
    if (m_PixelCorrect)
    {
        LoadPixelMatrix(RectFloat{0.0f, 0.0f, cameraRect.width, cameraRect.height}, device, false);
        // The position is a fraction of the camera rectangle: p.x = 0.5 in a width of 801 with no
        // pixel offset gives floor(400.5 + 0.5) = 401.
        const float X = std::floor(p.x * cameraRect.width + m_PixelOffset.x + 0.5f);
        const float Y = std::floor(p.y * cameraRect.height + m_PixelOffset.y + 0.5f);
        view.SetTranslate(Vector3f(X, Y, 0.0f));
        // The mesh's y axis is flipped. The vertical offset is applied inside the flip and is
        // therefore negated, so that it ends up added to Y, as in GetScreenRect.
        view.Scale(Vector3f(1.0f, -1.0f, 1.0f));
        view.Translate(Vector3f(ox, -oy, 0.0f));
    }
    else
    {
        Matrix4x4f projection;
        // The projection spans 0 to 1 both ways, so the transform's position is used as it stands;
        // m_PixelOffset plays no part in this mode.
        projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        device.SetProjectionMatrix(projection);
        const Vector3f s = transform->GetWorldScaleLossy();
        const float k = font->GetFontImpl().m_PixelScale * 0.05f;
        // With the default pixel scale of 0.1, k is 0.005, so at scale 1 a mesh 100 units wide
        // covers half the view. The negative sy flips the mesh's y axis.
        const float sx = s.x * k, sy = -(s.y * k);
        view.SetTranslate(Vector3f(p.x + ox * sx, p.y - oy * sy, 0.0f));
        view.Scale(Vector3f(sx, sy, 1.0f));
    }
    device.SetViewMatrix(view);
    device.SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));

    Mesh& mesh = *entry->mesh;
    const int passCount = material->GetPassCount();
    for (int pass = 0; pass < passCount; ++pass)
    {
        const int channels = material->SetPass(pass, state, 0);
        // A result of -1 skips the pass. A positive one is used as the channel mask, and 0 falls
        // back to kTextMeshChannelMask.
        if (channels == -1)
            continue;
        for (uint32_t subMesh = 0; subMesh < mesh.GetSubMeshCount(); ++subMesh)
            DrawMeshFromSystemMemory(channels > 0 ? static_cast<uint32_t>(channels) : TextRendering::kTextMeshChannelMask, mesh,
                                     static_cast<int>(subMesh));
    }

    device.SetWorldMatrix(savedWorld);
    device.SetViewMatrix(savedView);
    device.SetProjectionMatrix(savedProjection);
}

// Needs the cached bounds but not the graphics device, so it can answer where RenderGUIElement
// would draw nothing. Without a mesh entry or a transform the rectangle is all zero.
Rectf GUIText::GetScreenRect(const Rectf& cameraRect)
{
    Font* font;
    Material* material;
    Vector2f offset;
    CachedTextMesh* entry = FetchTextMesh(font, material, offset);
    Transform* transform = GUITextTransform(*this);
    if (entry == nullptr || transform == nullptr)
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    // Without a screen (tools, tests) the camera's rectangle stands in for it.
    ScreenManager* screen = GetScreenManagerPtr();
    const float sw = screen != nullptr ? static_cast<float>(screen->GetWidth()) : cameraRect.width;
    const float sh = screen != nullptr ? static_cast<float>(screen->GetHeight()) : cameraRect.height;
    const float W = entry->bounds.width, H = entry->bounds.height;
    const Vector3f p = transform->GetPosition();
    if (m_PixelCorrect)
    {
        const float X = std::floor(sw * p.x + m_PixelOffset.x + 0.5f);
        const float Y = std::floor(sh * p.y + m_PixelOffset.y + 0.5f);
        // The block extends down from Y, so H is taken off to get the lower edge: sh = 600, p.y =
        // 0.5, H = 20 and no offsets give Y = 300 and a span of 280 to 300.
        return Rectf(offset.x + X, offset.y + Y - H, W, H);
    }
    const Vector3f s = transform->GetWorldScaleLossy();
    const float k = font->GetFontImpl().m_PixelScale * 0.05f;
    const float sx = s.x * k, sy = -(s.y * k);
    const float x = (offset.x * sx + p.x) * sw;
    const float width = W * sx * sw;
    const float y = (p.y - offset.y * sy) * sh;
    const float h = H * sy * sh;
    // A positive y scale makes sy, and so h, negative; the rectangle is turned over to keep its
    // height positive. With y = 300 and h = -60 it starts at 240 and is 60 high.
    if (h < 0.0f)
        return Rectf(x, y + h, width, -h);
    return Rectf(x, y, width, h);
}

// The order of the calls and the Align steps form the layout of binary data, so moving one would
// make stored texts read wrongly.
template<class TransferFunction>
void GUIText::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Text, "m_Text");
    // The string's length need not be a multiple of four, so the stream is padded before the next
    // field.
    transfer.Align();
    TRANSFER(m_Anchor);
    TRANSFER(m_Alignment);
    TransferAsRecord<SerializedVector2f>(transfer, m_PixelOffset, "m_PixelOffset", 0x200000);
    TRANSFER(m_LineSpacing);
    TRANSFER(m_TabSize);
    TRANSFER(m_Font);
    TRANSFER(m_Material);
    TRANSFER(m_FontSize);
    transfer.Transfer(m_FontStyle, "m_FontStyle", kTransferMetaFlag0x800000);
    TransferAsRecord<GUITextSerializedColor>(transfer, m_Color, "m_Color");
    TRANSFER(m_PixelCorrect);
    TRANSFER(m_RichText);
    transfer.Align();
}

// Transfer is a template defined in this source file, so its instantiations have to be made here
// as well.
IMPLEMENT_OBJECT_SERIALIZE(GUIText)
INSTANTIATE_TEMPLATE_TRANSFER(GUIText)
}

ZOLVA_IMPLEMENT_CLASS_NS(TextRenderingPrivate, GUIText, 132, kClassNoFlags)

namespace
{
using TextRenderingPrivate::GUIText;

GUIText& GUITextSelf(ScriptingObjectPtr self) { return *static_cast<GUIText*>(ScriptingEngineSelf(self, *TypeOf<GUIText>())); }

void GUIText_set_text(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    GUIText& text = GUITextSelf(self);
    // A null string from a script becomes empty text, for which FetchTextMesh returns null and
    // nothing is drawn.
    text.SetText(value != nullptr ? ScriptingStringToCoreString(value) : core::string());
}
void GUIText_set_anchor(ScriptingObjectPtr self, int32_t value) { GUITextSelf(self).SetAnchor(value); }
void GUIText_set_fontSize(ScriptingObjectPtr self, int32_t value) { GUITextSelf(self).SetFontSize(value); }
void GUIText_set_fontStyle(ScriptingObjectPtr self, int32_t value) { GUITextSelf(self).SetFontStyle(value); }
void GUIText_set_color_Injected(ScriptingObjectPtr self, ColorRGBAf& value) { GUITextSelf(self).SetColor(value.ToColorRGBA()); }

// These objects are constructed during static initialization and tie a script method's name to its
// function, so the strings must match the script side exactly.
ScriptingBindingNative s_GUITextSetText("ZolvaEngine.GUIText::set_text", &GUIText_set_text);
ScriptingBindingNative s_GUITextSetAnchor("ZolvaEngine.GUIText::set_anchor", &GUIText_set_anchor);
ScriptingBindingNative s_GUITextSetFontSize("ZolvaEngine.GUIText::set_fontSize", &GUIText_set_fontSize);
ScriptingBindingNative s_GUITextSetFontStyle("ZolvaEngine.GUIText::set_fontStyle", &GUIText_set_fontStyle);
ScriptingBindingNative s_GUITextSetColor("ZolvaEngine.GUIText::set_color_Injected", &GUIText_set_color_Injected);
}
