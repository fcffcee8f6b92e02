#pragma once

// The topics' pictures: diagrams of the model drawn by the builder from the same parts file the
// model is made of (PartSurfaces.h), so a figure shows the very shapes the 3D view shows.
// [TopicPictures] in settings.txt gives one picture a line:
//
//   <resource path> = parts=<parts file> size=<w>,<h> [view=front|back|left|right]
//                     [show=<key prefix>,...] [mark=<key prefix>,...] [ground=r,g,b]
//
// Every part whose key (the name after its '~', e.g. "PT_Heart.Aorta") begins with one of the
// `show` prefixes is drawn (all parts without `show`); see-through materials (alpha below 0.5)
// are left out. Parts matching a `mark` prefix keep their material's colour, the other shown
// parts are drawn pale, so a figure can point at one part among its neighbours. The view is an
// orthographic one along the model's axes (front: from -z, as the viewer's camera starts), fitted
// to the drawn parts with a margin; faces are lit from the upper left, every part outlined.
// The builder writes the texture and a sprite over all of it under the resource path (the topic
// kinds load the first sprite of their path).

#include "Runtime/Graphics/Image.h"

#include <map>
#include <string>
#include <vector>

namespace ContentBuilder
{
    struct ResourceAsset;

    constexpr int kTopicPictureMaxSize = 2048;

    struct TopicPictureRequest
    {
        std::string partsFile;
        int width = 0, height = 0;
        std::string view = "front";
        std::vector<std::string> show, mark;
        ColorRGBA32 ground = ColorRGBA32(245, 242, 235, 255);
    };

    // Reads a request's settings (the text after '='); false with the reason in error.
    bool ReadTopicPictureRequest(const std::string& settings, TopicPictureRequest& out, std::string* error);

    // Draws the picture; rows bottom-up, width x height texels. False with the reason in error
    // (a parts file that does not read, no part drawn).
    bool DrawTopicPicture(const std::string& sourceFolder, const TopicPictureRequest& request, std::vector<ColorRGBA32>& pixels,
                          std::string* error);

    // The textures and sprites of the [TopicPictures] section.
    bool MakeTopicPictures(const std::string& sourceFolder, const std::map<std::string, std::string>& section, std::vector<ResourceAsset>& out,
                           std::string* error);
}
