#pragma once

// The assets scripts load by path (Resources.Load): the builder writes them to
// "resources.assets" and lists them, under their lower-cased paths, in the resource manager of
// "globalgamemanagers". What the app's sources add to them:
//
//   [StartPictures] in settings.txt: "size = <width>,<height>" and one line per offered language,
//   "<language code> = r,g,b" (the picture's ground colour, 0..1): the picture
//   "StartPictures/<code>" is the heart's outline on that ground, drawn here.

#include "Runtime/Graphics/Image.h"

#include <map>
#include <string>
#include <vector>

class Object;

namespace ContentBuilder
{
    struct ResourceAsset
    {
        std::string path;
        Object* object;
    };

    // The heart: |x| and y in units of its half height, centred; inside while
    // (x^2 + y^2 - 1)^3 - x^2 y^3 <= 0. The outline is what lies inside the heart of radius
    // r = kStartPictureHeartRadius x height but outside the one of kStartPictureOutlineInner x r.
    constexpr float kStartPictureHeartRadius = 0.3f;
    constexpr float kStartPictureOutlineInner = 0.88f;
    const ColorRGBA32 kStartPictureOutline = ColorRGBA32(255, 255, 255, 255);

    // Texel (x, y) of a width x height picture on `ground` (y = 0 the bottom row).
    ColorRGBA32 StartPictureTexel(int width, int height, ColorRGBA32 ground, int x, int y);

    // The start pictures of the [StartPictures] section (none when it is empty). A language code
    // must be [A-Za-z0-9_-]; a bad size, colour or code is an error naming the line's key.
    bool MakeStartPictures(const std::map<std::string, std::string>& section, std::vector<ResourceAsset>& out, std::string* error);
}
