#pragma once

// The sprite image (`Image`): a sprite and a run-time override sprite, four image types (simple,
// sliced, tiled, filled) whose meshes `ImageMesh` builds, the alpha-split material and texture,
// native and layout sizes, an alpha hit test and the list of images waiting for their sprite's
// atlas. And the raw image (`RawImage`): any texture, or a part of it, as one quad.

#include "Scripts/UI/Graphic.h"
#include "Scripts/UI/Masking.h"
#include "Scripts/UI/ImageMesh.h"
#include "Scripts/UI/ImageQueries.h"

namespace ZolvaEngine
{
namespace UI
{
enum class ImageType : int32_t
{
    Simple = 0,
    Sliced = 1,
    Tiled = 2,
    Filled = 3,
};

enum class ImageFillMethod : int32_t
{
    Horizontal = 0,
    Vertical = 1,
    Radial90 = 2,
    Radial180 = 3,
    Radial360 = 4,
};

// The base the image widgets derive from.
using ImageGraphicBase = MaskableGraphic;

struct Image
{
    ImageGraphicBase base;
    Sprite* m_Sprite;
    Sprite* m_OverrideSprite;
    ImageType m_Type;
    bool m_PreserveAspect;
    bool m_FillCenter;
    ImageFillMethod m_FillMethod;
    float m_FillAmount;
    bool m_FillClockwise;
    int32_t m_FillOrigin;
    float m_AlphaHitTestMinimumThreshold;
    bool m_Tracked;
};

using ImageList = kavrin::List<Image*>;

struct ImageStatics
{
    Material* s_ETC1DefaultUI;
    kavrin::ArrayOf<Vector2>* s_VertScratch;
    kavrin::ArrayOf<Vector2>* s_UVScratch;
    kavrin::ArrayOf<Vector3>* s_Xy;
    kavrin::ArrayOf<Vector3>* s_Uv;
    ImageList* s_TrackedTexturelessImages;
    bool s_Initialized;
};

Sprite* Image_get_sprite(Image* self);
void Image_set_sprite(Image* self, Sprite* value);
Sprite* Image_get_overrideSprite(Image* self);
void Image_set_overrideSprite(Image* self, Sprite* value);
Sprite* Image_get_activeSprite(Image* self);
ImageType Image_get_type(Image* self);
void Image_set_type(Image* self, ImageType value);
bool Image_get_preserveAspect(Image* self);
void Image_set_preserveAspect(Image* self, bool value);
bool Image_get_fillCenter(Image* self);
void Image_set_fillCenter(Image* self, bool value);
ImageFillMethod Image_get_fillMethod(Image* self);
void Image_set_fillMethod(Image* self, ImageFillMethod value);
float Image_get_fillAmount(Image* self);
void Image_set_fillAmount(Image* self, float value);
bool Image_get_fillClockwise(Image* self);
void Image_set_fillClockwise(Image* self, bool value);
int32_t Image_get_fillOrigin(Image* self);
void Image_set_fillOrigin(Image* self, int32_t value);
float Image_get_alphaHitTestMinimumThreshold(Image* self);
void Image_set_alphaHitTestMinimumThreshold(Image* self, float value);
bool Image_get_hasBorder(Image* self);
float Image_get_pixelsPerUnit(Image* self);
Material* Image_get_defaultETC1GraphicMaterial();
Material* Image_get_material(Image* self);
Texture* Image_get_mainTexture(Image* self);
void Image_UpdateMaterial(Image* self);
void Image_OnPopulateMesh(Image* self, VertexHelper* toFill);
void Image_SetNativeSize(Image* self);
float Image_get_preferredWidth(Image* self);
float Image_get_preferredHeight(Image* self);
bool Image_IsRaycastLocationValid(Image* self, Vector2 screenPoint, Camera* eventCamera);
void Image_OnAfterDeserialize(Image* self);
void Image_TrackImage(Image* g);
void Image_UnTrackImage(Image* g);
void Image_RebuildImage(SpriteAtlas* spriteAtlas);
ImageList* Image_TrackedTexturelessImages();

// Test-only: empties the texture-less list, forgets the ETC1 material and zeroes the scratch
// arrays. The atlas handler, once added, stays.
void Image_ResetStaticsForTests();

struct RawImage
{
    ImageGraphicBase base;
    Texture* m_Texture;
    Rect m_UVRect;
};

Texture* RawImage_get_mainTexture(RawImage* self);
Texture* RawImage_get_texture(RawImage* self);
void RawImage_set_texture(RawImage* self, Texture* value);
Rect RawImage_get_uvRect(RawImage* self);
void RawImage_set_uvRect(RawImage* self, Rect value);
void RawImage_SetNativeSize(RawImage* self);
void RawImage_OnPopulateMesh(RawImage* self, VertexHelper* vh);
}
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Image);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Image_Type);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Image_FillMethod);
KAVRIN_DECLARE_CLASS(List_UIImage);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_RawImage);
