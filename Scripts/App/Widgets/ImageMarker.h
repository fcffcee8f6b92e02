#pragma once

// App.ImageMarker: keeps a marker on a fixed point of a picture that is drawn with its aspect
// ratio kept inside its rectangle. App.LayoutElementInfo is the record of one label of the
// labelled image. App.SelfDestroy removes itself; App.EmptyBehaviour does nothing.

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"
#include "Scripts/UI/UI.h"

namespace ZolvaEngine
{
namespace UI
{
struct Graphic;
struct Image;
struct Text;
}
}

namespace App
{
struct ImageMarker
{
    ZolvaEngine::EventSystems::UIBehaviour base;
    ZolvaEngine::UI::Image* image;
    ZolvaEngine::UI::Graphic* marker;
    float pointX;
    float pointY;
};

struct ImageMarkerPlacement
{
    float x;
    float y;
    float scale;
};

// Where the marker goes (anchors, 0 to 1 of the rectangle) and its scale, for a picture of
// spriteWidth x spriteHeight drawn in `rect` with the rectangle's pivot: the picture fills the
// width or the height and is offset by the pivot along the other axis. A degenerate picture or
// rectangle leaves the point as given at scale 1.
ImageMarkerPlacement ImageMarker_Compute(ZolvaEngine::Rect rect, float spriteWidth, float spriteHeight, ZolvaEngine::Vector2 pivot,
                                         float pointX, float pointY);
void ImageMarker_Place(ImageMarker* self);
void ImageMarker_OnRectTransformDimensionsChange(ImageMarker* self);

struct LayoutElementInfo
{
    kavrin::Object header;
    ZolvaEngine::UI::Text* label;
    ZolvaEngine::GameObject* labelObject;
    float x;
    float y;
    bool autoSize;
    bool toggleable;
};
LayoutElementInfo* LayoutElementInfo_New(ZolvaEngine::UI::Text* label, ZolvaEngine::GameObject* labelObject, float x, float y,
                                         bool autoSize, bool toggleable);

struct SelfDestroy
{
    ZolvaEngine::MonoBehaviour base;
};
void SelfDestroy_DestroySelf(SelfDestroy* self);

struct EmptyBehaviour
{
    ZolvaEngine::MonoBehaviour base;
};
}

KAVRIN_DECLARE_CLASS(App_ImageMarker);
KAVRIN_DECLARE_CLASS(App_LayoutElementInfo);
KAVRIN_DECLARE_CLASS(App_SelfDestroy);
KAVRIN_DECLARE_CLASS(App_EmptyBehaviour);
