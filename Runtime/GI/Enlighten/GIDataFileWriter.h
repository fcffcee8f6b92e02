#pragma once

// Writes the eight GI data file kinds in the layout the readers accept. The content builder's GI
// baker and the tests build their files with it.

#include "Runtime/Utilities/Hash128.h"

#include <cstdint>
#include <string>
#include <vector>

namespace GIDataFileWriter
{
    typedef std::vector<uint8_t> Bytes;

    // A structure file: the kind's magic, version and fixed header (the GUID first, zeros after),
    // then one block per payload (the kind's block count; missing payloads are empty blocks).
    Bytes InputWorkspace(const Hash128& guid, const std::vector<Bytes>& payloads);
    Bytes MaterialData(const Hash128& guid, const std::vector<Bytes>& payloads);
    // outputWidth x outputHeight: the system's output size, kept in the core's metadata.
    Bytes SystemCore(const Hash128& guid, uint32_t outputWidth, uint32_t outputHeight, const std::vector<Bytes>& payloads);
    Bytes ProbeSetCore(const Hash128& guid, const std::vector<Bytes>& payloads);
    Bytes Visibility(const Bytes& payload);
    Bytes RGBXTexture(uint32_t width, uint32_t height, const std::vector<uint32_t>& texels);
    Bytes ChartMask(int32_t width, int32_t height, const std::vector<uint32_t>& values);
    Bytes ProbePositions(const std::vector<float>& xyzw);

    // Writes bytes to folder/<MakeGIFileName(hash, extension[.suffix])>, creating the subfolder;
    // the file name relative to the folder, or an empty string on failure.
    std::string WriteFile(const std::string& folder, const Hash128& hash, const char* extension, bool platformSuffix, const Bytes& bytes);
}
