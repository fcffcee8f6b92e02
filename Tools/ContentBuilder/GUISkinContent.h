#pragma once

// The default skin of the immediate-mode GUI in the built-in resource file: the GUISkin script
// asset "GameSkin/GameSkin.guiskin" (path 11000) with its twenty styles under the skin's own
// style names, drawn with the built-in font (DejaVu Sans, "Arial.ttf") and small solid textures
// of the "GameSkin/..." entries, plus the GUISkin script object (path 12001). Written only when
// the build's assemblies hold the GUI's script classes.

#include <cstdint>
#include <string>
#include <vector>

class MonoManager;
class Object;
namespace TextRendering
{
class Font;
}

namespace ContentBuilder
{
class ObjectFileBuilder;

// The colour (RGBA, 0-255) every texel of a skin texture has; false for a path id that is no
// skin texture.
bool GUISkinTextureColor(int64_t pathID, uint8_t rgba[4]);

// Adds the skin, its textures and its script to the resource file; true and nothing written when
// the build has no GUI script classes. Made objects are appended to made (the caller frees them).
bool AddBuiltinGUISkin(ObjectFileBuilder& resources, MonoManager& mono, TextRendering::Font* font, std::vector<Object*>& made,
                       std::string* error);
}
