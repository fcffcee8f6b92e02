#pragma once

// What the image widgets ask of sprites, sprite atlases, textures, canvases and rectangle
// transforms, each through the class's own script member or binding.

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/Texture.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"
#include "Scripts/UI/ImageMesh.h"

namespace ZolvaEngine
{
struct Sprite;
struct SpriteAtlas;
struct Canvas;
struct CanvasRenderer;

namespace UI
{
// A reference that exists and whose engine object is alive.
bool ImageQuery_Alive(const void* object);

Rect ImageQuery_SpriteRect(Sprite* sprite);
Vector4 ImageQuery_SpriteBorder(Sprite* sprite);
Rect ImageQuery_SpriteTextureRect(Sprite* sprite);
float ImageQuery_SpritePixelsPerUnit(Sprite* sprite);
bool ImageQuery_SpritePacked(Sprite* sprite);
Texture2D* ImageQuery_SpriteTexture(Sprite* sprite);
Texture2D* ImageQuery_SpriteAlphaTexture(Sprite* sprite);
// Border left + right, bottom + top.
Vector2 ImageQuery_SpriteMinSize(Sprite* sprite);
// Everything the mesh generators read of a sprite (all zero for none).
ImageMesh::SpriteInput ImageQuery_SpriteInput(Sprite* sprite);

bool ImageQuery_AtlasCanBindTo(SpriteAtlas* atlas, Sprite* sprite);
// Adds a handler (an AtlasCallback delegate) to the atlas manager's registration event.
void ImageQuery_AddAtlasRegistered(kavrin::Object* handler);
// A delegate of the atlas callback type calling the static method.
kavrin::Object* ImageQuery_NewAtlasCallback(kavrin::Method* method);

int32_t ImageQuery_TextureWidth(Texture* texture);
int32_t ImageQuery_TextureHeight(Texture* texture);
int32_t ImageQuery_TextureWrapMode(Texture* texture);
Vector2 ImageQuery_TextureTexelSize(Texture* texture);
// Raises the engine's exception for a texture scripts cannot read.
Color ImageQuery_GetPixelBilinear(Texture2D* texture, float u, float v);

Texture* ImageQuery_MaterialMainTexture(Material* material);
void ImageQuery_SetAlphaTexture(CanvasRenderer* renderer, Texture* texture);

float ImageQuery_CanvasReferencePixelsPerUnit(Canvas* canvas);
Material* ImageQuery_ETC1SupportedCanvasMaterial();

bool ImageQuery_ScreenPointToLocalPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam, Vector2& localPoint);
}
}
