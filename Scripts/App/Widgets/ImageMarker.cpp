// App.ImageMarker: a marker held on a point of an aspect-kept picture.

#include "Scripts/App/Widgets/ImageMarker.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/UI/Graphic.h"
#include "Scripts/UI/Image.h"
#include "Scripts/UI/ImageQueries.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <algorithm>
#include <cmath>

namespace App
{
namespace
{
// Turns a point given as fractions of a picture into fractions of the rectangle the picture is
// drawn in, so that a marker stays on the same detail whatever the rectangle's shape.
// ImageMarker_Place reads the adjusted rectangle, the sprite size and the pivot, passes them to
// the purely arithmetic ImageMarker_Compute, and writes the result to the marker's anchors and
// scale. The dimensions callback repeats this at each resize; Start does nothing.
float ImageMarkerLerp(float a, float b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }
bool ImageMarkerMissing(void* object) { return ZolvaEngine::Object_op_Equality(reinterpret_cast<ZolvaEngine::Object*>(object), nullptr); }
}

ImageMarkerPlacement ImageMarker_Compute(ZolvaEngine::Rect rect, float spriteWidth, float spriteHeight, ZolvaEngine::Vector2 pivot,
                                         float pointX, float pointY)
{
    ImageMarkerPlacement placed{pointX, pointY, 1.0f};
    // The test is written as a negation so that a NaN size, for which every comparison is false,
    // also returns here. The finite check catches a quotient that overflows although both sizes
    // are positive.
    if (!(spriteWidth > 0 && spriteHeight > 0 && rect.m_Width > 0 && rect.m_Height > 0) || !std::isfinite(spriteWidth / spriteHeight))
        return placed;
    const float a = spriteWidth / spriteHeight;
    const float b = rect.m_Width / rect.m_Height;
    if (a > b)
    {
        // The picture is wider than the rectangle, so it fills the width. A 200 x 100 sprite in a
        // 100 x 100 rectangle with pivot y 0.5 gives shown 50, bottom 0.25 and scale 0.5; pointY 1
        // lands at 0.75.
        const float shown = rect.m_Width / a;
        const float bottom = (rect.m_Height - shown) * pivot.y / rect.m_Height;
        // The interpolation clamps pointY to the picture's edges; x passes through as given,
        // without a clamp.
        placed.y = ImageMarkerLerp(bottom, bottom + shown / rect.m_Height, pointY);
        placed.scale = rect.m_Width / spriteWidth;
    }
    else if (a < b)
    {
        // The mirror case fills the height. A 100 x 200 sprite in a 100 x 100 rectangle with pivot
        // x 0 gives shown 50 and left 0, so pointX 1 lands at 0.5.
        const float shown = a * rect.m_Height;
        const float left = (rect.m_Width - shown) * pivot.x / rect.m_Width;
        placed.x = ImageMarkerLerp(left, left + shown / rect.m_Width, pointX);
        placed.scale = rect.m_Height / spriteHeight;
    }
    else
        placed.scale = rect.m_Height / spriteHeight;
    return placed;
}

void ImageMarker_Place(ImageMarker* self)
{
    if (ImageMarkerMissing(self->image) || ImageMarkerMissing(self->marker))
        return;
    ZolvaEngine::UI::Graphic* picture = reinterpret_cast<ZolvaEngine::UI::Graphic*>(self->image);
    ZolvaEngine::Sprite* sprite = ZolvaEngine::UI::Image_get_sprite(self->image);
    if (ImageMarkerMissing(sprite))
        return;
    const ZolvaEngine::Rect r = ZolvaEngine::UI::Graphic_GetPixelAdjustedRect(picture);
    const ZolvaEngine::Rect s = ZolvaEngine::UI::ImageQuery_SpriteRect(sprite);
    const ZolvaEngine::Vector2 pivot = ZolvaEngine::RectTransform_get_pivot(ZolvaEngine::UI::Graphic_get_rectTransform(picture));
    const ImageMarkerPlacement placed = ImageMarker_Compute(r, s.m_Width, s.m_Height, pivot, self->pointX, self->pointY);
    ZolvaEngine::RectTransform* rt = ZolvaEngine::UI::Graphic_get_rectTransform(self->marker);
    // Both anchors get the same point, so the marker is pinned there instead of stretching with
    // its parent.
    ZolvaEngine::RectTransform_set_anchorMax(rt, {placed.x, placed.y});
    ZolvaEngine::RectTransform_set_anchorMin(rt, {placed.x, placed.y});
    ZolvaEngine::Transform_set_localScale(reinterpret_cast<ZolvaEngine::Transform*>(rt), {placed.scale, placed.scale, placed.scale});
}

void ImageMarker_OnRectTransformDimensionsChange(ImageMarker* self) { ImageMarker_Place(self); }
}

using namespace App;

namespace
{
void ImageMarker_Start(ImageMarker*) {}
}

KAVRIN_BEGIN_CLASS(App_ImageMarker, ImageMarker, kAppScriptAssembly, "public class App.ImageMarker : ZolvaEngine.EventSystems.UIBehaviour")
    KAVRIN_FIELD(image, "public")
    KAVRIN_FIELD(marker, "public")
    KAVRIN_FIELD(pointX, "public")
    KAVRIN_FIELD(pointY, "public")
    KAVRIN_METHOD(ImageMarker_OnRectTransformDimensionsChange, "protected override OnRectTransformDimensionsChange()")
    KAVRIN_METHOD(ImageMarker_Place, "public Place()")
    KAVRIN_METHOD(ImageMarker_Start, "protected override Start()")
KAVRIN_END_CLASS()
