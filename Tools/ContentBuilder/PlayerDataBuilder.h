#pragma once

// Builds the files the player reads at start-up from text sources: "globalgamemanagers" (player,
// input, build, graphics, quality and time settings, the scripting manager), its preload file
// "globalgamemanagers.assets", the built-in resources file "zolva default resources", and
// "level0" with "sharedassets0.assets" holding a small scene and the sample cubemap.
//
// Sources (in one folder):
//   settings.txt  "[Section]" lines followed by "key = value" lines;
//   level0.txt    one game object per line: "<name> <parent name or -> <x> <y> <z>"; a manager
//                 object stored in the level: "@<class name>"; a line
//                 "+ <game object> <Namespace.Class> [<JSON object>]" adds a script component of
//                 that class (from the [MonoManager] assemblies) with those field values, written
//                 through the script-field transfer together with its script asset. In the JSON,
//                 {"$object": "<game object>"[, "$component": "<class>"]} and {"$asset": "<name>"}
//                 stand for the scene's objects, components and assets. An object line with
//                 anchorMin=, anchorMax=, pivot= or sizeDelta= (x,y) gets a rect transform whose
//                 anchored position is its x, y; rot=x,y,z turns it (degrees) and scale=x,y,z
//                 (non-zero factors) scales it.

#include "Runtime/Graphics/Image.h"

#include <cstdint>
#include <string>

class Cubemap;

namespace ContentBuilder
{
    bool BuildPlayerData(const std::string& sourceFolder, const std::string& dataFolder, std::string* error);

    // The sample cubemap of "sharedassets0.assets": "SampleSky" at this path id, faces of this
    // size with full mip chains, texel (x, y) of face f as below.
    const int64_t kSampleCubemapPathID = 100; // after the sample textures, which start at 2
    // The sample fonts, each followed by its texture: DejaVu Sans 200/201, DejaVu Sans Bold 202/203,
    // the static test font 204/205.
    const int64_t kSampleFontsPathID = 200;
    const int kSampleCubemapSize = 16;
    inline ColorRGBA32 SampleCubemapFaceTexel(int face, int x, int y)
    {
        static const uint8_t kFaceColours[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
        const uint8_t shade = (uint8_t)(128 + y * 8);
        (void)x;
        return ColorRGBA32((uint8_t)(kFaceColours[face][0] * shade / 255), (uint8_t)(kFaceColours[face][1] * shade / 255),
                           (uint8_t)(kFaceColours[face][2] * shade / 255), 255);
    }
    bool WriteSampleCubemapFaces(Cubemap& cube, std::string* error);
}
