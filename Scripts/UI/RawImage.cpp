// ZolvaEngine.UI.RawImage: a texture, or the part of it a UV rectangle names, drawn as one quad
// over the element's rect.

#include "Scripts/UI/Image.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"

#include <cmath>

namespace ZolvaEngine
{
namespace UI
{
namespace
{
// Picks a texture, sizes the element to it on request and builds the quad that shows it. The
// setters store a value and mark the graphic dirty only if it changed; OnPopulateMesh later reads
// the texture and UV rectangle to fill the mesh. Sizing and drawing both ask for the main texture
// through the virtual getter, so they agree on the fallback and on any override.
Graphic* RawImageGraphic(RawImage* self) { return &self->base.base; }

void RawImage_ctor(RawImage* self)
{
    // The default rectangle covers the whole texture.
    self->m_UVRect = Rect{0.0f, 0.0f, 1.0f, 1.0f};
    MaskableGraphic_ctor(&self->base);
    // Set after the base constructor so that this value is the one that lasts.
    Graphic_set_useLegacyMeshGeneration(RawImageGraphic(self), false);
}

// An exact comparison with no tolerance, so even the smallest change to the rectangle triggers a
// rebuild.
bool RawImageSameRect(const Rect& a, const Rect& b)
{
    return a.m_XMin == b.m_XMin && a.m_YMin == b.m_YMin && a.m_Width == b.m_Width && a.m_Height == b.m_Height;
}

// The texture's size in whole pixels of the UV rectangle: nearest, halves to the even neighbour.
float RawImageNativeSize(int32_t pixels, float fraction) { return std::nearbyint(static_cast<float>(pixels) * fraction); }
}

// Tries the image's own texture, then the material's main texture, then the shared white one. The
// result can still be null if the white texture has not been set.
Texture* RawImage_get_mainTexture(RawImage* self)
{
    if (ImageQuery_Alive(self->m_Texture))
        return self->m_Texture;
    Material* material = Graphic_Virtual_get_material(RawImageGraphic(self));
    if (ImageQuery_Alive(material))
    {
        Texture* texture = ImageQuery_MaterialMainTexture(material);
        if (ImageQuery_Alive(texture))
            return texture;
    }
    Texture2D* white = kavrin::ClassStatics<GraphicStatics>(ZolvaEngine_UI_Graphic)->s_WhiteTexture;
    return white != nullptr ? &white->base : nullptr;
}

Texture* RawImage_get_texture(RawImage* self) { return self->m_Texture; }
void RawImage_set_texture(RawImage* self, Texture* value)
{
    if (Object_op_Equality(reinterpret_cast<Object*>(self->m_Texture), reinterpret_cast<Object*>(value)))
        return;
    self->m_Texture = value;
    // The vertices depend on the texture too, since the UV scale comes from its size and texel
    // size.
    Graphic_Virtual_SetVerticesDirty(RawImageGraphic(self));
    Graphic_Virtual_SetMaterialDirty(RawImageGraphic(self));
}

Rect RawImage_get_uvRect(RawImage* self) { return self->m_UVRect; }
void RawImage_set_uvRect(RawImage* self, Rect value)
{
    if (RawImageSameRect(self->m_UVRect, value))
        return;
    self->m_UVRect = value;
    // The material is left alone, because the rectangle affects only the quad's coordinates.
    Graphic_Virtual_SetVerticesDirty(RawImageGraphic(self));
}

void RawImage_SetNativeSize(RawImage* self)
{
    Texture* texture = Graphic_Virtual_get_mainTexture(RawImageGraphic(self));
    if (!ImageQuery_Alive(texture))
        return;
    // A 256 by 128 texture with a UV rectangle 0.5 wide and 1 high gives 128 by 128.
    const float w = RawImageNativeSize(ImageQuery_TextureWidth(texture), self->m_UVRect.m_Width);
    const float h = RawImageNativeSize(ImageQuery_TextureHeight(texture), self->m_UVRect.m_Height);
    RectTransform* rectTransform = Graphic_get_rectTransform(RawImageGraphic(self));
    // sizeDelta is the size relative to the anchors, so it equals the real size only when both
    // anchors coincide.
    RectTransform_set_anchorMax(rectTransform, RectTransform_get_anchorMin(rectTransform));
    RectTransform_set_sizeDelta(rectTransform, Vector2{w, h});
}

void RawImage_OnPopulateMesh(RawImage* self, VertexHelper* vh)
{
    Graphic* g = RawImageGraphic(self);
    Texture* texture = Graphic_Virtual_get_mainTexture(g);
    // Clearing comes before the texture test, so an image without a texture ends up with an empty
    // mesh, not its previous quad.
    VertexHelper_Clear(vh);
    if (!ImageQuery_Alive(texture))
        return;
    const Rect r = Graphic_GetPixelAdjustedRect(g);
    const float x0 = r.m_XMin, y0 = r.m_YMin, x1 = r.m_XMin + r.m_Width, y1 = r.m_YMin + r.m_Height;
    const Vector2 texel = ImageQuery_TextureTexelSize(texture);
    // With a texel size of one over the width this is 1, as in 256 * (1/256), and the coordinates
    // pass unchanged; any other texel size scales them.
    const float scaleX = static_cast<float>(ImageQuery_TextureWidth(texture)) * texel.x;
    const float scaleY = static_cast<float>(ImageQuery_TextureHeight(texture)) * texel.y;
    const Color32 color = ImageMesh::ToColor32(Graphic_Virtual_get_color(g));
    // The rectangle's own minimum and maximum: a negative width or height mirrors the texture.
    const Rect& uvRect = self->m_UVRect;
    // A rectangle with x 1 and width -1 gives uMin 1 and uMax 0, so the left edge samples the
    // texture's right side.
    const float uMin = uvRect.m_XMin, vMin = uvRect.m_YMin, uMax = uvRect.m_XMin + uvRect.m_Width, vMax = uvRect.m_YMin + uvRect.m_Height;
    VertexHelper_AddVert(vh, Vector3{x0, y0, 0}, color, Vector2{uMin * scaleX, vMin * scaleY});
    VertexHelper_AddVert(vh, Vector3{x0, y1, 0}, color, Vector2{uMin * scaleX, vMax * scaleY});
    VertexHelper_AddVert(vh, Vector3{x1, y1, 0}, color, Vector2{uMax * scaleX, vMax * scaleY});
    VertexHelper_AddVert(vh, Vector3{x1, y0, 0}, color, Vector2{uMax * scaleX, vMin * scaleY});
    // The corners were added bottom left, top left, top right, bottom right. The indices rely on
    // that order and on the mesh having been cleared; both triangles share the diagonal from 0 to
    // 2.
    VertexHelper_AddTriangle(vh, 0, 1, 2);
    VertexHelper_AddTriangle(vh, 2, 3, 0);
}
}
}

using namespace ZolvaEngine::UI;

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_RawImage, RawImage, ZolvaEngine::kUIAssembly,
                   "[ZolvaEngine.AddComponentMenu(\"UI/Raw Image\", 12)] public class ZolvaEngine.UI.RawImage : ZolvaEngine.UI.MaskableGraphic")
    KAVRIN_FIELD(m_Texture, "[ZolvaEngine.Serialization.FormerlySerializedAs(\"m_Tex\")] [ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_UVRect, "[ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(RawImage_ctor, "protected .ctor()")
    KAVRIN_METHOD(RawImage_get_mainTexture, "public override get_mainTexture()")
    KAVRIN_METHOD(RawImage_get_texture, "public get_texture()")
    KAVRIN_METHOD(RawImage_set_texture, "public set_texture(value)")
    KAVRIN_METHOD(RawImage_get_uvRect, "public get_uvRect()")
    KAVRIN_METHOD(RawImage_set_uvRect, "public set_uvRect(value)")
    KAVRIN_METHOD(RawImage_SetNativeSize, "public override SetNativeSize()")
    KAVRIN_METHOD(RawImage_OnPopulateMesh, "protected override OnPopulateMesh(vh)")
KAVRIN_END_CLASS()
