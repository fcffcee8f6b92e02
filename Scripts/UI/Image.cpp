// ZolvaEngine.UI.Image: the sprite image. Its properties mark only real changes, its mesh is one of
// the four generators of ImageMesh, its material and textures follow the sprite's alpha split,
// it reports layout sizes and filters raycasts by the sprite's alpha, and images whose sprite
// still waits for its atlas are rebuilt when an atlas that serves them registers.

#include "Scripts/UI/Image.h"

#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/PropertySetters.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/Engine/CoreModule/ZolvaException.h"
#include "Scripts/UI/ImageMeshOutput.h"

#include <cmath>
#include <string>

namespace ZolvaEngine
{
namespace UI
{
namespace
{
// Holds an image's sprite and drawing settings and turns them into a mesh, a material, textures,
// layout sizes and raycast answers. Setters store a changed value and mark the graphic dirty;
// OnPopulateMesh and UpdateMaterial later read the current state. Sprite-dependent work goes
// through Image_get_activeSprite, so an override takes effect everywhere at once. ImageMeshInputOf
// gathers the state for the ImageMesh generators and lends them scratch arrays shared by the
// class. Images whose sprite lacks a texture join a static list, which RebuildImage works through
// when an atlas registers. The class constructor must have created the arrays and the list first.
Graphic* ImageGraphic(Image* self) { return &self->base.base; }
ImageStatics* ImageStaticsOf() { return kavrin::ClassStatics<ImageStatics>(ZolvaEngine_UI_Image); }
Component* ImageComponent(Image* self) { return &self->base.base.base.base.base.base; }

// Stands in for both the sprite's and the canvas's value, so an image with neither has a ratio of
// 1.
constexpr float kImageDefaultPixelsPerUnit = 100.0f;

// Sprites compare as engine objects: two absent or destroyed references are equal.
bool ImageSetSpriteIfChanged(Sprite*& field, Sprite* value)
{
    // Because of this equality, assigning null over a destroyed sprite counts as no change: the
    // field keeps its old reference and nothing is marked dirty.
    if (Object_op_Equality(reinterpret_cast<Object*>(field), reinterpret_cast<Object*>(value)))
        return false;
    field = value;
    return true;
}

float ImageClamp01(float value)
{
    if (value < 0.0f)
        return 0.0f;
    if (value > 1.0f)
        return 1.0f;
    return value;
}

// Puts the image on the waiting list when its active sprite is alive but has no live texture.
// OnEnable and both sprite setters call it after the new state is in place. It looks at the active
// sprite, not at the one just assigned, so a live override decides.
void ImageTrackSprite(Image* self)
{
    Sprite* sprite = Image_get_activeSprite(self);
    if (ImageQuery_Alive(sprite) && !ImageQuery_Alive(ImageQuery_SpriteTexture(sprite)))
    {
        Image_TrackImage(self);
        // Remembered per image so that OnDisable searches the shared list only for images that
        // were once put on it.
        self->m_Tracked = true;
    }
}

std::string ImageObjectName(Image* self)
{
    kavrin::String* name = Object_get_name(reinterpret_cast<Object*>(Component_get_gameObject(ImageComponent(self))));
    if (name == nullptr)
        return std::string();
    size_t length = 0;
    char* text = kavrin_string_to_utf8(name, &length);
    // The text is copied by its given length before the buffer is freed; the returned string does
    // not depend on that buffer.
    std::string result(text, length);
    kavrin_free(text);
    return result;
}

// Callback for the tile generator, which knows nothing of Image: the untyped argument is the
// tooManyTilesUser pointer set in ImageMeshInputOf, and the cast holds only as long as that is an
// Image.
void ImageTooManyTiles(void* user)
{
    auto* self = static_cast<Image*>(user);
    const std::string text = "Image \"" + ImageObjectName(self) +
                             "\" would need more than 65000 vertices to draw its tiles; the tiles are enlarged to fit.";
    Debug_LogText(LogType::Error, text.c_str(), reinterpret_cast<Object*>(self));
}

// What the generators read of this image, now.
ImageMesh::Input ImageMeshInputOf(Image* self)
{
    Graphic* g = ImageGraphic(self);
    ImageStatics* statics = ImageStaticsOf();
    ImageMesh::Input in{};
    // The input is a snapshot taken on each call, with the override already resolved, so a
    // generator sees one consistent state and later property changes need a new input.
    in.sprite = ImageQuery_SpriteInput(Image_get_activeSprite(self));
    in.pixelsPerUnit = Image_get_pixelsPerUnit(self);
    in.pixelAdjustedRect = Graphic_GetPixelAdjustedRect(g);
    RectTransform* rectTransform = Graphic_get_rectTransform(g);
    in.rect = RectTransform_get_rect(rectTransform);
    in.pivot = RectTransform_get_pivot(rectTransform);
    in.preserveAspect = self->m_PreserveAspect;
    in.fillCenter = self->m_FillCenter;
    in.fillMethod = static_cast<int32_t>(self->m_FillMethod);
    in.fillAmount = self->m_FillAmount;
    in.fillClockwise = self->m_FillClockwise;
    in.fillOrigin = self->m_FillOrigin;
    in.color = ImageMesh::ToColor32(Graphic_Virtual_get_color(g));
    // The callback and its user pointer belong together: ImageTooManyTiles casts the pointer back
    // to Image.
    in.tooManyTiles = &ImageTooManyTiles;
    in.tooManyTilesUser = self;
    // These point into class-wide arrays of four elements, not into storage of this image. Inputs
    // of different images share them, so their contents cannot be relied on after another mesh has
    // been built.
    in.vertScratch = statics->s_VertScratch->data();
    in.uvScratch = statics->s_UVScratch->data();
    in.xy = statics->s_Xy->data();
    in.uv = statics->s_Uv->data();
    return in;
}

// Creates the shared storage that ImageMeshInputOf and the tracking functions use without testing
// for null. The atlas callback is not subscribed here but on the first tracked image.
void Image_cctor()
{
    ImageStatics* statics = ImageStaticsOf();
    statics->s_ETC1DefaultUI = nullptr;
    // Four elements, one per corner of a quad. ImageResetStaticsForTests writes indices 0 to 3 of
    // all four arrays, so the lengths must not shrink.
    statics->s_VertScratch = reinterpret_cast<kavrin::ArrayOf<Vector2>*>(kavrin_array_new(ZolvaEngine_Vector2, 4));
    statics->s_UVScratch = reinterpret_cast<kavrin::ArrayOf<Vector2>*>(kavrin_array_new(ZolvaEngine_Vector2, 4));
    statics->s_Xy = reinterpret_cast<kavrin::ArrayOf<Vector3>*>(kavrin_array_new(ZolvaEngine_Vector3, 4));
    statics->s_Uv = reinterpret_cast<kavrin::ArrayOf<Vector3>*>(kavrin_array_new(ZolvaEngine_Vector3, 4));
    statics->s_TrackedTexturelessImages = reinterpret_cast<ImageList*>(kavrin_object_new(List_UIImage));
}

void Image_ctor(Image* self)
{
    self->m_Type = ImageType::Simple;
    self->m_PreserveAspect = false;
    self->m_FillCenter = true;
    self->m_FillMethod = ImageFillMethod::Radial360;
    self->m_FillAmount = 1.0f;
    self->m_FillClockwise = true;
    self->m_FillOrigin = 0;
    // A threshold of 0 makes IsRaycastLocationValid accept at once, so an image needs no readable
    // texture unless a hit threshold is set.
    self->m_AlphaHitTestMinimumThreshold = 0.0f;
    self->m_Tracked = false;
    MaskableGraphic_ctor(&self->base);
    // Comes after the base constructor, which sets up the part of the object this call changes;
    // the other way round the base could overwrite the value.
    Graphic_set_useLegacyMeshGeneration(ImageGraphic(self), false);
}

// The older property is the complement of the stored threshold: a stored 0.25 reads as 0.75, and
// writing 0.75 stores 0.25. There is no second field to keep in step.
float Image_get_eventAlphaThreshold(Image* self) { return 1.0f - self->m_AlphaHitTestMinimumThreshold; }
void Image_set_eventAlphaThreshold(Image* self, float value) { self->m_AlphaHitTestMinimumThreshold = 1.0f - value; }

// Only the getter has rules of its own; the assigned material is kept by Graphic, and
// Image_get_material reads it from there first.
void Image_set_material(Image* self, Material* value) { Graphic_set_material(ImageGraphic(self), value); }

void Image_OnBeforeSerialize(Image*) {}

void Image_OnEnable(Image* self)
{
    MaskableGraphic_OnEnable(&self->base);
    // Tracking is repeated on each enable because OnDisable takes the image off the list; if its
    // texture arrived in the meantime, nothing is added.
    ImageTrackSprite(self);
}

void Image_OnDisable(Image* self)
{
    MaskableGraphic_OnDisable(&self->base);
    // Keeps a disabled image from being dirtied by an atlas. If RebuildImage has already dropped
    // the image, the search finds no entry and changes nothing.
    if (self->m_Tracked)
        Image_UnTrackImage(self);
}

// Bound to both the horizontal and the vertical pass. There is nothing to prepare, since the
// preferred sizes are worked out from the sprite each time they are read.
void Image_CalculateLayoutInput(Image*) {}
// This function and the flexible one are each registered for both width and height, so a change
// affects both axes.
float Image_get_minSize(Image*) { return 0.0f; }
float Image_get_flexibleSize(Image*) { return -1.0f; }
int32_t Image_get_layoutPriority(Image*) { return 0; }

void Image_TrackSprite(Image* self) { ImageTrackSprite(self); }

// ---- the generators as members, over the image's current inputs ----

void Image_GenerateSimpleSprite(Image* self, VertexHelper* vh, bool lPreserveAspect)
{
    // Each generator wrapper adapts the VertexHelper to the output type ImageMesh writes to and
    // takes a fresh input. Aspect handling follows the parameter given here; OnPopulateMesh passes
    // the image's own setting.
    ImageMesh::VertexHelperOutput out(vh);
    ImageMesh::GenerateSimpleSprite(ImageMeshInputOf(self), out, lPreserveAspect);
}
void Image_GenerateSlicedSprite(Image* self, VertexHelper* toFill)
{
    ImageMesh::VertexHelperOutput out(toFill);
    ImageMesh::GenerateSlicedSprite(ImageMeshInputOf(self), out);
}
void Image_GenerateTiledSprite(Image* self, VertexHelper* toFill)
{
    ImageMesh::VertexHelperOutput out(toFill);
    ImageMesh::GenerateTiledSprite(ImageMeshInputOf(self), out);
}
void Image_GenerateFilledSprite(Image* self, VertexHelper* toFill, bool preserveAspect)
{
    ImageMesh::VertexHelperOutput out(toFill);
    ImageMesh::GenerateFilledSprite(ImageMeshInputOf(self), out, preserveAspect);
}
Vector4 Image_GetDrawingDimensions(Image* self, bool shouldPreserveAspect)
{
    return ImageMesh::GetDrawingDimensions(ImageMeshInputOf(self), shouldPreserveAspect);
}
Vector4 Image_GetAdjustedBorders(Image* self, Vector4 border, Rect adjustedRect)
{
    return ImageMesh::GetAdjustedBorders(ImageMeshInputOf(self), border, adjustedRect);
}
void Image_AddQuadCorners(VertexHelper* vertexHelper, kavrin::ArrayOf<Vector3>* quadPositions, Color32 color, kavrin::ArrayOf<Vector3>* quadUVs)
{
    // Null is ruled out before the lengths are read, so a bad argument raises a managed exception
    // instead of being dereferenced.
    if (quadPositions == nullptr || quadUVs == nullptr || vertexHelper == nullptr)
        kavrin_raise_null_reference();
    // AddQuad receives bare data pointers without a length, so the four corners must be checked
    // for here. Longer arrays are accepted.
    if (quadPositions->length < 4 || quadUVs->length < 4)
        kavrin_raise_index_out_of_range();
    ImageMesh::VertexHelperOutput out(vertexHelper);
    ImageMesh::AddQuad(out, quadPositions->data(), color, quadUVs->data());
}
void Image_AddQuadRect(VertexHelper* vertexHelper, Vector2 posMin, Vector2 posMax, Color32 color, Vector2 uvMin, Vector2 uvMax)
{
    if (vertexHelper == nullptr)
        kavrin_raise_null_reference();
    ImageMesh::VertexHelperOutput out(vertexHelper);
    ImageMesh::AddQuad(out, posMin, posMax, color, uvMin, uvMax);
}
// Cuts the caller's arrays through their data pointers, so the checks on both arrays have to come
// first. The result is that of ImageMesh::RadialCut, passed on unchanged.
bool Image_RadialCutQuad(kavrin::ArrayOf<Vector3>* xy, kavrin::ArrayOf<Vector3>* uv, float fill, bool invert, int32_t corner)
{
    if (xy == nullptr || uv == nullptr)
        kavrin_raise_null_reference();
    if (xy->length < 4 || uv->length < 4)
        kavrin_raise_index_out_of_range();
    return ImageMesh::RadialCut(xy->data(), uv->data(), fill, invert, corner);
}
// The overload for one array and a given cosine and sine; the caller applies it to positions and
// texture coordinates separately if both are to be cut.
void Image_RadialCutCorners(kavrin::ArrayOf<Vector3>* xy, float cos, float sin, bool invert, int32_t corner)
{
    if (xy == nullptr)
        kavrin_raise_null_reference();
    if (xy->length < 4)
        kavrin_raise_index_out_of_range();
    ImageMesh::RadialCut(xy->data(), cos, sin, invert, corner);
}
// The drawing type goes along as a number because the mapping from a point in the rectangle to one
// in the sprite depends on how the sprite is drawn.
Vector2 Image_MapCoordinate(Image* self, Vector2 local, Rect rect)
{
    return ImageMesh::MapCoordinate(ImageMeshInputOf(self), static_cast<int32_t>(self->m_Type), local, rect);
}
}

// ---- properties ----

Sprite* Image_get_sprite(Image* self) { return self->m_Sprite; }
void Image_set_sprite(Image* self, Sprite* value)
{
    if (ImageSetSpriteIfChanged(self->m_Sprite, value))
    {
        // A new sprite can alter mesh, material, textures and preferred size together, so
        // everything is marked, unlike in the setters for shape settings. Tracking follows once
        // the field holds the new value.
        Graphic_Virtual_SetAllDirty(ImageGraphic(self));
        ImageTrackSprite(self);
    }
}

// Returns the sprite in effect, not the raw field: without a live override the caller gets the
// ordinary sprite, not null.
Sprite* Image_get_overrideSprite(Image* self) { return Image_get_activeSprite(self); }
void Image_set_overrideSprite(Image* self, Sprite* value)
{
    if (ImageSetSpriteIfChanged(self->m_OverrideSprite, value))
    {
        Graphic_Virtual_SetAllDirty(ImageGraphic(self));
        ImageTrackSprite(self);
    }
}

// A destroyed override falls back to m_Sprite without being cleared. m_Sprite itself is returned
// untested and may be null or destroyed, which is why callers check it with ImageQuery_Alive.
Sprite* Image_get_activeSprite(Image* self) { return ImageQuery_Alive(self->m_OverrideSprite) ? self->m_OverrideSprite : self->m_Sprite; }

ImageType Image_get_type(Image* self) { return self->m_Type; }
// Like the shape setters below, this marks only the vertices: the value is read when
// OnPopulateMesh builds the mesh and does not affect the choice of material.
void Image_set_type(Image* self, ImageType value)
{
    if (SetStructIfChanged(self->m_Type, value))
        Graphic_Virtual_SetVerticesDirty(ImageGraphic(self));
}

bool Image_get_preserveAspect(Image* self) { return self->m_PreserveAspect; }
void Image_set_preserveAspect(Image* self, bool value)
{
    if (SetStructIfChanged(self->m_PreserveAspect, value))
        Graphic_Virtual_SetVerticesDirty(ImageGraphic(self));
}

bool Image_get_fillCenter(Image* self) { return self->m_FillCenter; }
void Image_set_fillCenter(Image* self, bool value)
{
    if (SetStructIfChanged(self->m_FillCenter, value))
        Graphic_Virtual_SetVerticesDirty(ImageGraphic(self));
}

ImageFillMethod Image_get_fillMethod(Image* self) { return self->m_FillMethod; }
void Image_set_fillMethod(Image* self, ImageFillMethod value)
{
    if (SetStructIfChanged(self->m_FillMethod, value))
    {
        Graphic_Virtual_SetVerticesDirty(ImageGraphic(self));
        // Origins mean different things for different methods, and the linear ones have only 0 and
        // 1, so an origin chosen for the old method is dropped. Code that sets both must set the
        // method first, or its origin is lost.
        self->m_FillOrigin = 0;
    }
}

float Image_get_fillAmount(Image* self) { return self->m_FillAmount; }
void Image_set_fillAmount(Image* self, float value)
{
    // The value is clamped before the comparison, so assigning 1.5 to an image already at 1
    // changes nothing and rebuilds nothing.
    if (SetStructIfChanged(self->m_FillAmount, ImageClamp01(value)))
        Graphic_Virtual_SetVerticesDirty(ImageGraphic(self));
}

bool Image_get_fillClockwise(Image* self) { return self->m_FillClockwise; }
void Image_set_fillClockwise(Image* self, bool value)
{
    if (SetStructIfChanged(self->m_FillClockwise, value))
        Graphic_Virtual_SetVerticesDirty(ImageGraphic(self));
}

int32_t Image_get_fillOrigin(Image* self) { return self->m_FillOrigin; }
void Image_set_fillOrigin(Image* self, int32_t value)
{
    if (SetStructIfChanged(self->m_FillOrigin, value))
        Graphic_Virtual_SetVerticesDirty(ImageGraphic(self));
}

float Image_get_alphaHitTestMinimumThreshold(Image* self) { return self->m_AlphaHitTestMinimumThreshold; }
// Nothing is marked dirty because only the raycast test and eventAlphaThreshold read this value.
// It is not clamped: above 1, IsRaycastLocationValid rejects the point.
void Image_set_alphaHitTestMinimumThreshold(Image* self, float value) { self->m_AlphaHitTestMinimumThreshold = value; }

bool Image_get_hasBorder(Image* self)
{
    Sprite* sprite = Image_get_activeSprite(self);
    if (!ImageQuery_Alive(sprite))
        return false;
    const Vector4 b = ImageQuery_SpriteBorder(sprite);
    // The squared length is positive as soon as one side is not zero: a border of 0, 0, 0, 4 gives
    // 16.
    return b.x * b.x + b.y * b.y + b.z * b.z + b.w * b.w > 0.0f;
}

// Sprite pixels per layout unit, used to turn pixel sizes into layout sizes. A sprite at 200 on a
// canvas with a reference of 100 gives 2, so 400 sprite pixels become 200 units.
float Image_get_pixelsPerUnit(Image* self)
{
    Sprite* sprite = Image_get_activeSprite(self);
    const float spritePixelsPerUnit = ImageQuery_Alive(sprite) ? ImageQuery_SpritePixelsPerUnit(sprite) : kImageDefaultPixelsPerUnit;
    Canvas* canvas = Graphic_get_canvas(ImageGraphic(self));
    const float referencePixelsPerUnit = ImageQuery_Alive(canvas) ? ImageQuery_CanvasReferencePixelsPerUnit(canvas) : kImageDefaultPixelsPerUnit;
    return spritePixelsPerUnit / referencePixelsPerUnit;
}

Material* Image_get_defaultETC1GraphicMaterial()
{
    ImageStatics* statics = ImageStaticsOf();
    // Fetched on first use and shared by all images. The test is for a live object, not just for
    // null, so a destroyed material is fetched again.
    if (!ImageQuery_Alive(statics->s_ETC1DefaultUI))
        statics->s_ETC1DefaultUI = ImageQuery_ETC1SupportedCanvasMaterial();
    return statics->s_ETC1DefaultUI;
}

Material* Image_get_material(Image* self)
{
    Graphic* g = ImageGraphic(self);
    // An explicitly assigned material wins, even for a sprite with a separate alpha texture. A
    // destroyed one counts as unassigned, and the choice falls through to the sprite.
    if (ImageQuery_Alive(g->m_Material))
        return g->m_Material;
    // A sprite with an associatedAlphaSplitTexture needs the canvas's two-texture material,
    // defaultETC1GraphicMaterial.
    Sprite* sprite = Image_get_activeSprite(self);
    if (ImageQuery_Alive(sprite) && ImageQuery_Alive(ImageQuery_SpriteAlphaTexture(sprite)))
        return Image_get_defaultETC1GraphicMaterial();
    return Graphic_Virtual_get_defaultMaterial(g);
}

Texture* Image_get_mainTexture(Image* self)
{
    Sprite* sprite = Image_get_activeSprite(self);
    // A live sprite ends the search here: without a texture the answer is null, not the material's
    // texture or the white one.
    if (ImageQuery_Alive(sprite))
    {
        // A sprite waiting for its atlas has no texture yet.
        Texture2D* texture = ImageQuery_SpriteTexture(sprite);
        return texture != nullptr ? &texture->base : nullptr;
    }
    // Reached only without a live sprite. The material's main texture comes first, then Graphic's
    // shared white texture, so a plain coloured rectangle can still be drawn.
    Material* material = Graphic_Virtual_get_material(ImageGraphic(self));
    if (ImageQuery_Alive(material))
    {
        Texture* texture = ImageQuery_MaterialMainTexture(material);
        if (ImageQuery_Alive(texture))
            return texture;
    }
    Texture2D* white = kavrin::ClassStatics<GraphicStatics>(ZolvaEngine_UI_Graphic)->s_WhiteTexture;
    return white != nullptr ? &white->base : nullptr;
}

void Image_UpdateMaterial(Image* self)
{
    Graphic* g = ImageGraphic(self);
    // The base update comes first; the alpha texture is an addition of Image on the same renderer.
    Graphic_UpdateMaterial(g);
    // The renderer's alpha texture follows the sprite: one without an alpha split texture also
    // unbinds the texture an earlier sprite left there.
    Sprite* sprite = Image_get_activeSprite(self);
    Texture2D* alpha = ImageQuery_Alive(sprite) ? ImageQuery_SpriteAlphaTexture(sprite) : nullptr;
    // The second test covers an alpha texture that is absent or destroyed; both bind null.
    ImageQuery_SetAlphaTexture(Graphic_get_canvasRenderer(g), ImageQuery_Alive(alpha) ? &alpha->base : nullptr);
}

void Image_OnPopulateMesh(Image* self, VertexHelper* toFill)
{
    // Without a live sprite the generators have nothing to map, so Graphic's own mesh is used and
    // the drawing type is ignored.
    if (!ImageQuery_Alive(Image_get_activeSprite(self)))
    {
        Graphic_OnPopulateMesh(ImageGraphic(self), toFill);
        return;
    }
    switch (self->m_Type)
    {
    // Only the simple and filled types honour the aspect setting; the sliced and tiled generators
    // are called without it.
    case ImageType::Simple: Image_GenerateSimpleSprite(self, toFill, self->m_PreserveAspect); break;
    case ImageType::Sliced: Image_GenerateSlicedSprite(self, toFill); break;
    case ImageType::Tiled: Image_GenerateTiledSprite(self, toFill); break;
    case ImageType::Filled: Image_GenerateFilledSprite(self, toFill, self->m_PreserveAspect); break;
    default: break;  // another value leaves the helper as it is
    }
}

void Image_SetNativeSize(Image* self)
{
    Sprite* sprite = Image_get_activeSprite(self);
    if (!ImageQuery_Alive(sprite))
        return;
    const Rect rect = ImageQuery_SpriteRect(sprite);
    const float ppu = Image_get_pixelsPerUnit(self);
    Graphic* g = ImageGraphic(self);
    RectTransform* rectTransform = Graphic_get_rectTransform(g);
    // Bringing the anchors together makes sizeDelta stand for the whole size instead of a
    // difference from the anchored span. The upper anchor moves to the lower one.
    RectTransform_set_anchorMax(rectTransform, RectTransform_get_anchorMin(rectTransform));
    // A sprite of 200 by 100 pixels at a ratio of 2 becomes 100 by 50 units.
    RectTransform_set_sizeDelta(rectTransform, Vector2{rect.m_Width / ppu, rect.m_Height / ppu});
    Graphic_Virtual_SetAllDirty(g);
}

float Image_get_preferredWidth(Image* self)
{
    Sprite* sprite = Image_get_activeSprite(self);
    if (!ImageQuery_Alive(sprite))
        return 0.0f;
    // Sliced and tiled images fill their area by stretching or repeating parts, so they ask only
    // for the sprite's min size. The other types ask for the full sprite: at a ratio of 2, a
    // 64-pixel width gives 32.
    if (self->m_Type == ImageType::Sliced || self->m_Type == ImageType::Tiled)
        return ImageQuery_SpriteMinSize(sprite).x / Image_get_pixelsPerUnit(self);
    return ImageQuery_SpriteRect(sprite).m_Width / Image_get_pixelsPerUnit(self);
}

float Image_get_preferredHeight(Image* self)
{
    Sprite* sprite = Image_get_activeSprite(self);
    if (!ImageQuery_Alive(sprite))
        return 0.0f;
    // Must choose by the same types as the width, or an image would prefer its full size on one
    // axis and its min size on the other.
    if (self->m_Type == ImageType::Sliced || self->m_Type == ImageType::Tiled)
        return ImageQuery_SpriteMinSize(sprite).y / Image_get_pixelsPerUnit(self);
    return ImageQuery_SpriteRect(sprite).m_Height / Image_get_pixelsPerUnit(self);
}

// Decides whether a point counts as hitting the image by the alpha of the sprite pixel under it.
// The point goes from screen to local space, then to a position in the sprite, then to texture
// coordinates. Where there is no pixel to test, the hit is accepted; only a point that cannot be
// mapped to the rectangle's plane or too low an alpha rejects it.
bool Image_IsRaycastLocationValid(Image* self, Vector2 screenPoint, Camera* eventCamera)
{
    const float threshold = self->m_AlphaHitTestMinimumThreshold;
    if (threshold <= 0.0f)
        return true;
    // Alpha does not exceed 1, so nothing could pass. A threshold of exactly 1 is still tested and
    // lets only fully opaque pixels through.
    if (threshold > 1.0f)
        return false;
    Sprite* sprite = Image_get_activeSprite(self);
    if (!ImageQuery_Alive(sprite))
        return true;
    // A sprite still waiting for its atlas has no pixels to test: the hit is accepted.
    Texture2D* texture = ImageQuery_SpriteTexture(sprite);
    if (!ImageQuery_Alive(texture))
        return true;

    Graphic* g = ImageGraphic(self);
    RectTransform* rectTransform = Graphic_get_rectTransform(g);
    Vector2 local{};
    if (!ImageQuery_ScreenPointToLocalPointInRectangle(rectTransform, screenPoint, eventCamera, local))
        return false;
    const Rect rect = Graphic_GetPixelAdjustedRect(g);
    const Vector2 pivot = RectTransform_get_pivot(rectTransform);
    // Moves the origin from the pivot to the rectangle's lower left corner: with a pivot of 0.5
    // and a width of 100, x from -50 to 50 becomes 0 to 100.
    local.x += pivot.x * rect.m_Width;
    local.y += pivot.y * rect.m_Height;
    local = Image_MapCoordinate(self, local, rect);

    // The sprite may occupy only part of its texture, so the position is combined with the
    // sprite's texture rectangle and divided by the size of the whole texture, not of the sprite.
    const Rect textureRect = ImageQuery_SpriteTextureRect(sprite);
    const Vector2 uv = ImageMesh::HitTextureCoordinate(local, textureRect, static_cast<float>(ImageQuery_TextureWidth(&texture->base)),
                                                       static_cast<float>(ImageQuery_TextureHeight(&texture->base)));
    try
    {
        // An alpha equal to the threshold is a hit: 0.5 passes at 0.5.
        return ImageQuery_GetPixelBilinear(texture, uv.x, uv.y).a >= threshold;
    }
    catch (const kavrin::ManagedException& failure)
    {
        kavrin::Object* exception = failure.exception();
        // Only the engine's own exception type is taken as an unreadable texture. Others are
        // passed on with a bare throw, which keeps the original exception object.
        if (exception == nullptr || !kavrin_object_isinst(exception, ZolvaEngine_ZolvaException))
            throw;
        size_t length = 0;
        char* text = kavrin_string_to_utf8(kavrin_exception_get_message(exception), &length);
        const std::string message = "The image's alpha hit test cannot read its sprite's texture, so the hit is accepted. " + std::string(text, length) +
                                    " Make the texture readable, or set alphaHitTestMinimumThreshold to 0.";
        // Freed only after the message has taken its copy of the text.
        kavrin_free(text);
        Debug_LogText(LogType::Error, message.c_str(), reinterpret_cast<Object*>(self));
        // An unreadable texture leaves the image clickable and reports the cause, in line with the
        // other cases that have no pixel to test.
        return true;
    }
}

void Image_OnAfterDeserialize(Image* self)
{
    // Horizontal and vertical fills have two origins, 0 and 1; the radial ones have four, 0 to 3.
    // Loaded data with a horizontal fill and origin 2 is reset to 0, while a radial fill keeps the
    // 2.
    const bool linear = self->m_FillMethod == ImageFillMethod::Horizontal || self->m_FillMethod == ImageFillMethod::Vertical;
    if (self->m_FillOrigin < 0 || self->m_FillOrigin > 3 || (linear && self->m_FillOrigin > 1))
        self->m_FillOrigin = 0;
    // Written straight to the field, not through the setter, so loading marks nothing dirty.
    self->m_FillAmount = ImageClamp01(self->m_FillAmount);
}

// ---- images whose sprite waits for its atlas ----

ImageList* Image_TrackedTexturelessImages() { return ImageStaticsOf()->s_TrackedTexturelessImages; }

void Image_TrackImage(Image* g)
{
    ImageStatics* statics = ImageStaticsOf();
    // The atlas callback is subscribed once for the class, when the first image has to wait. A
    // second subscription would run RebuildImage twice for each atlas.
    if (!statics->s_Initialized)
    {
        // Looked up by managed name and parameter count, so this must match the RebuildImage entry
        // in the class registration below. The static local keeps the result after the first
        // lookup.
        static kavrin::Method* const rebuild = kavrin_class_get_method_from_name(ZolvaEngine_UI_Image, "RebuildImage", 1);
        ImageQuery_AddAtlasRegistered(ImageQuery_NewAtlasCallback(rebuild));
        statics->s_Initialized = true;
    }
    // No duplicate test: an image tracked twice is listed twice (and dirtied twice when its atlas
    // registers), as the list has always behaved.
    kavrin::list_detail::Add(statics->s_TrackedTexturelessImages, g);
}

void Image_UnTrackImage(Image* g)
{
    ImageList* list = ImageStaticsOf()->s_TrackedTexturelessImages;
    // Removes the first match only and returns at once, so the shifted indices do not matter. An
    // image listed twice keeps one entry; one not listed leaves the list unchanged.
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(list); ++i)
        if (kavrin::list_detail::GetItem(list, i) == g)
        {
            kavrin::list_detail::RemoveAt(list, i);
            return;
        }
}

// Called when an atlas registers. Each waiting image whose active sprite the atlas can serve is
// marked dirty and taken off the list; the rest stay for a later atlas.
void Image_RebuildImage(SpriteAtlas* spriteAtlas)
{
    if (spriteAtlas == nullptr)
        return;
    ImageList* list = ImageStaticsOf()->s_TrackedTexturelessImages;
    // From the last entry to the first; a rebuild that changes the list is re-read by index.
    for (int32_t i = kavrin::list_detail::GetCount(list) - 1; i >= 0; --i)
    {
        // Marking an image dirty may run code that shortens the list, so the index is checked
        // against the current count, not the one at the start. Images appended during the pass lie
        // behind the index and are not visited.
        if (i >= kavrin::list_detail::GetCount(list))
            continue;
        Image* image = kavrin::list_detail::GetItem(list, i);
        if (image == nullptr || !ImageQuery_AtlasCanBindTo(spriteAtlas, Image_get_activeSprite(image)))
            continue;
        Graphic_Virtual_SetAllDirty(ImageGraphic(image));
        // The entry is removed by index only if it is still this image. If marking it dirty moved
        // entries, index i may hold another image, and the right one is searched for instead.
        if (i < kavrin::list_detail::GetCount(list) && kavrin::list_detail::GetItem(list, i) == image)
            kavrin::list_detail::RemoveAt(list, i);
        else
            Image_UnTrackImage(image);
    }
}

void Image_ResetStaticsForTests()
{
    ImageStatics* statics = ImageStaticsOf();
    // Empties the list but keeps the object. s_Initialized is left alone too, so the atlas
    // callback from an earlier TrackImage stays in force and is not subscribed a second time.
    kavrin::list_detail::Clear(statics->s_TrackedTexturelessImages);
    statics->s_ETC1DefaultUI = nullptr;
    for (int i = 0; i < 4; ++i)
    {
        (*statics->s_VertScratch)[i] = Vector2{0, 0};
        (*statics->s_UVScratch)[i] = Vector2{0, 0};
        (*statics->s_Xy)[i] = Vector3{0, 0, 0};
        (*statics->s_Uv)[i] = Vector3{0, 0, 0};
    }
}
}
}

using namespace ZolvaEngine::UI;

// Ties the native functions to their managed names, which need not match: two native functions
// each serve the AddQuad and RadialCut overloads, and the layout functions for both axes share one
// body. The override sprite, the hit threshold and the tracked flag are marked as not serialized,
// so they do not come back with loaded data. RebuildImage must keep its name and single parameter,
// since TrackImage looks it up by them.
KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_Image_Type, ImageType, ZolvaEngine::kUIAssembly, "public enum ZolvaEngine.UI.Image/Type : int")
    KAVRIN_ENUM_VALUE(Simple, ImageType::Simple)
    KAVRIN_ENUM_VALUE(Sliced, ImageType::Sliced)
    KAVRIN_ENUM_VALUE(Tiled, ImageType::Tiled)
    KAVRIN_ENUM_VALUE(Filled, ImageType::Filled)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_Image_FillMethod, ImageFillMethod, ZolvaEngine::kUIAssembly, "public enum ZolvaEngine.UI.Image/FillMethod : int")
    KAVRIN_ENUM_VALUE(Horizontal, ImageFillMethod::Horizontal)
    KAVRIN_ENUM_VALUE(Vertical, ImageFillMethod::Vertical)
    KAVRIN_ENUM_VALUE(Radial90, ImageFillMethod::Radial90)
    KAVRIN_ENUM_VALUE(Radial180, ImageFillMethod::Radial180)
    KAVRIN_ENUM_VALUE(Radial360, ImageFillMethod::Radial360)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_Image, Image, ZolvaEngine::kUIAssembly,
                   "[ZolvaEngine.AddComponentMenu(\"UI/Image\", 11)] public class ZolvaEngine.UI.Image : ZolvaEngine.UI.MaskableGraphic, "
                   "ZolvaEngine.ISerializationCallbackReceiver, ZolvaEngine.UI.ILayoutElement, ZolvaEngine.UI.ICanvasRaycastFilter")
    KAVRIN_FIELD(m_Sprite, "[ZolvaEngine.Serialization.FormerlySerializedAs(\"m_Frame\")] [ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_OverrideSprite, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_Type, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_PreserveAspect, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_FillCenter, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_FillMethod, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_FillAmount, "[ZolvaEngine.Range(0, 1)] [ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_FillClockwise, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_FillOrigin, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_AlphaHitTestMinimumThreshold, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_Tracked, "[System.NonSerialized] private")
    KAVRIN_STATICS(ImageStatics)
    KAVRIN_STATIC_FIELD(s_ETC1DefaultUI, "protected static")
    KAVRIN_STATIC_FIELD(s_VertScratch, "private static readonly")
    KAVRIN_STATIC_FIELD(s_UVScratch, "private static readonly")
    KAVRIN_STATIC_FIELD(s_Xy, "private static readonly")
    KAVRIN_STATIC_FIELD(s_Uv, "private static readonly")
    KAVRIN_STATIC_FIELD(s_TrackedTexturelessImages, "private static")
    KAVRIN_STATIC_FIELD(s_Initialized, "private static")
    KAVRIN_METHOD(Image_cctor, ".cctor()")
    KAVRIN_METHOD(Image_ctor, "protected .ctor()")
    KAVRIN_METHOD(Image_get_sprite, "public get_sprite()")
    KAVRIN_METHOD(Image_set_sprite, "public set_sprite(value)")
    KAVRIN_METHOD(Image_get_overrideSprite, "public get_overrideSprite()")
    KAVRIN_METHOD(Image_set_overrideSprite, "public set_overrideSprite(value)")
    KAVRIN_METHOD(Image_get_activeSprite, "private get_activeSprite()")
    KAVRIN_METHOD(Image_get_type, "public get_type()")
    KAVRIN_METHOD(Image_set_type, "public set_type(value)")
    KAVRIN_METHOD(Image_get_preserveAspect, "public get_preserveAspect()")
    KAVRIN_METHOD(Image_set_preserveAspect, "public set_preserveAspect(value)")
    KAVRIN_METHOD(Image_get_fillCenter, "public get_fillCenter()")
    KAVRIN_METHOD(Image_set_fillCenter, "public set_fillCenter(value)")
    KAVRIN_METHOD(Image_get_fillMethod, "public get_fillMethod()")
    KAVRIN_METHOD(Image_set_fillMethod, "public set_fillMethod(value)")
    KAVRIN_METHOD(Image_get_fillAmount, "public get_fillAmount()")
    KAVRIN_METHOD(Image_set_fillAmount, "public set_fillAmount(value)")
    KAVRIN_METHOD(Image_get_fillClockwise, "public get_fillClockwise()")
    KAVRIN_METHOD(Image_set_fillClockwise, "public set_fillClockwise(value)")
    KAVRIN_METHOD(Image_get_fillOrigin, "public get_fillOrigin()")
    KAVRIN_METHOD(Image_set_fillOrigin, "public set_fillOrigin(value)")
    KAVRIN_METHOD(Image_get_eventAlphaThreshold,
                  "[System.Obsolete(\"eventAlphaThreshold has been deprecated. Use eventMinimumAlphaThreshold instead (ZolvaUpgradable) -> "
                  "alphaHitTestMinimumThreshold\")] public get_eventAlphaThreshold()")
    KAVRIN_METHOD(Image_set_eventAlphaThreshold,
                  "[System.Obsolete(\"eventAlphaThreshold has been deprecated. Use eventMinimumAlphaThreshold instead (ZolvaUpgradable) -> "
                  "alphaHitTestMinimumThreshold\")] public set_eventAlphaThreshold(value)")
    KAVRIN_METHOD(Image_get_alphaHitTestMinimumThreshold, "public get_alphaHitTestMinimumThreshold()")
    KAVRIN_METHOD(Image_set_alphaHitTestMinimumThreshold, "public set_alphaHitTestMinimumThreshold(value)")
    KAVRIN_METHOD(Image_get_hasBorder, "public get_hasBorder()")
    KAVRIN_METHOD(Image_get_pixelsPerUnit, "public get_pixelsPerUnit()")
    KAVRIN_METHOD(Image_get_defaultETC1GraphicMaterial, "public static get_defaultETC1GraphicMaterial()")
    KAVRIN_METHOD(Image_get_material, "public override get_material()")
    KAVRIN_METHOD(Image_set_material, "public override set_material(value)")
    KAVRIN_METHOD(Image_get_mainTexture, "public override get_mainTexture()")
    KAVRIN_METHOD(Image_UpdateMaterial, "protected override UpdateMaterial()")
    KAVRIN_METHOD(Image_OnPopulateMesh, "protected override OnPopulateMesh(toFill)")
    KAVRIN_METHOD(Image_SetNativeSize, "public override SetNativeSize()")
    KAVRIN_METHOD(Image_OnEnable, "protected override OnEnable()")
    KAVRIN_METHOD(Image_OnDisable, "protected override OnDisable()")
    KAVRIN_METHOD(Image_OnBeforeSerialize, "public virtual OnBeforeSerialize()")
    KAVRIN_METHOD(Image_OnAfterDeserialize, "public virtual OnAfterDeserialize()")
    KAVRIN_METHOD(Image_GenerateSimpleSprite, "private GenerateSimpleSprite(vh, lPreserveAspect)")
    KAVRIN_METHOD(Image_GenerateSlicedSprite, "private GenerateSlicedSprite(toFill)")
    KAVRIN_METHOD(Image_GenerateTiledSprite, "private GenerateTiledSprite(toFill)")
    KAVRIN_METHOD(Image_GenerateFilledSprite, "private GenerateFilledSprite(toFill, preserveAspect)")
    KAVRIN_METHOD(Image_GetDrawingDimensions, "private GetDrawingDimensions(shouldPreserveAspect)")
    KAVRIN_METHOD(Image_GetAdjustedBorders, "private GetAdjustedBorders(border, adjustedRect)")
    KAVRIN_METHOD(Image_AddQuadCorners, "private static AddQuad(vertexHelper, quadPositions, color, quadUVs)")
    KAVRIN_METHOD(Image_AddQuadRect, "private static AddQuad(vertexHelper, posMin, posMax, color, uvMin, uvMax)")
    KAVRIN_METHOD(Image_RadialCutQuad, "private static RadialCut(xy, uv, fill, invert, corner)")
    KAVRIN_METHOD(Image_RadialCutCorners, "private static RadialCut(xy, cos, sin, invert, corner)")
    KAVRIN_METHOD(Image_CalculateLayoutInput, "public virtual CalculateLayoutInputHorizontal()")
    KAVRIN_METHOD(Image_CalculateLayoutInput, "public virtual CalculateLayoutInputVertical()")
    KAVRIN_METHOD(Image_get_minSize, "public virtual get_minWidth()")
    KAVRIN_METHOD(Image_get_preferredWidth, "public virtual get_preferredWidth()")
    KAVRIN_METHOD(Image_get_flexibleSize, "public virtual get_flexibleWidth()")
    KAVRIN_METHOD(Image_get_minSize, "public virtual get_minHeight()")
    KAVRIN_METHOD(Image_get_preferredHeight, "public virtual get_preferredHeight()")
    KAVRIN_METHOD(Image_get_flexibleSize, "public virtual get_flexibleHeight()")
    KAVRIN_METHOD(Image_get_layoutPriority, "public virtual get_layoutPriority()")
    KAVRIN_METHOD(Image_IsRaycastLocationValid, "public virtual IsRaycastLocationValid(screenPoint, eventCamera)")
    KAVRIN_METHOD(Image_MapCoordinate, "private MapCoordinate(local, rect)")
    KAVRIN_METHOD(Image_TrackSprite, "private TrackSprite()")
    KAVRIN_METHOD(Image_TrackImage, "private static TrackImage(g)")
    KAVRIN_METHOD(Image_UnTrackImage, "private static UnTrackImage(g)")
    KAVRIN_METHOD(Image_RebuildImage, "private static RebuildImage(spriteAtlas)")
KAVRIN_END_CLASS()

KAVRIN_LIST_INSTANCE(List_UIImage, ZolvaEngine::UI::Image*, "ZolvaEngine.UI.Image", ZolvaEngine::kUIAssembly)
