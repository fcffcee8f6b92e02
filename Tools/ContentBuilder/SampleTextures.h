#pragma once

// Texture2D objects from the PNG and JPEG files of a source folder, decoded with the engine's own
// decoders: PNG as RGBA32, JPEG as RGB24, rows bottom-up, no mip chain, named after the file.
// Images of at most kInlineTextureBytes keep their pixels in the record; larger ones put them in
// the resource stream (each at a 16-byte aligned offset) and record where in "m_StreamData".

#include <cstdint>
#include <string>
#include <vector>

class Texture2D;

namespace ContentBuilder
{
    enum { kInlineTextureBytes = 16 * 1024 };

    // Files "*.png" and "*.jpg" of folder in name order (a missing folder gives none). False with
    // the file's name in error when a file cannot be read or decoded.
    // One PNG (RGBA32) or JPEG (RGB24) file's texture, or null when it cannot be decoded.
    Texture2D* DecodeSampleTexture(const std::vector<uint8_t>& bytes, bool jpeg);

    bool MakeSampleTextures(const std::string& folder, const std::string& streamFileName, std::vector<Texture2D*>& textures,
                            std::vector<uint8_t>& stream, std::string* error);
}
