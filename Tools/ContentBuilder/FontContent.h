#pragma once

// Fonts the content builder writes: the built-in "Arial.ttf" resources (DejaVu Sans as a dynamic
// font, its material, texture and shader), the DejaVu dynamic fonts of the sample data (regular
// and bold), and the synthetic static font layout tests use (StaticFontFixture.h).

#include <cstdint>
#include <string>
#include <vector>

class Object;
class Texture2D;
namespace TextRendering { class Font; }

namespace ContentBuilder
{
    class ObjectFileBuilder;

    inline constexpr const char* kDejaVuSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    inline constexpr const char* kDejaVuSansBoldPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

    // The whole file; false (error set) when it cannot be read.
    bool ReadFontFile(const std::string& path, std::vector<uint8_t>& bytes, std::string* error);

    // A dynamic font (not yet awakened) over a font file's bytes, with family as its first name,
    // fontSize, and a fresh texture of its own. Every object made is appended to made. Null
    // (error set) when the file cannot be read.
    TextRendering::Font* MakeDynamicFont(const std::string& path, const char* name, const char* family, int fontSize,
                                         std::vector<Object*>& made, std::string* error);
    // The synthetic static font with a 128 x 128 alpha texture whose glyph cells are covered, the
    // cell of glyph i filled with 255 inside a one-pixel border.
    TextRendering::Font* MakeStaticTestFont(std::vector<Object*>& made);

    // The source of the fonts' own shader ("GUI/Text Shader"): glyph coverage times the colours.
    const char* FontShaderSource();
    // The built-in resources of the default font: material 10100, shader "Font.shader" 10101,
    // font 10102 and texture 10103, all named "Arial.ttf" except the shader.
    bool AddBuiltinFontResources(ObjectFileBuilder& resources, std::vector<Object*>& made, std::string* error);
    // The sample data's fonts: "DejaVu Sans" and "DejaVu Sans Bold" (dynamic) and the static test
    // font, each with its texture, from pathID on; returns the next free pathID, or -1 (error set).
    int64_t AddSampleFonts(ObjectFileBuilder& assets, int64_t pathID, std::vector<Object*>& made, std::string* error);
}
