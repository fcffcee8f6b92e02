#pragma once

// Writes shader assets: the parsed form plus, per shader compiler platform, one LZ4 block of the
// program blob (a directory of subprogram records). The engine's own writer stores no programs,
// so the builder lays out the shader's fields itself, under the same names and types.

#include "Runtime/Shaders/SerializedShader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TypeTree;

namespace ContentBuilder
{
    class SerializedFileWriter;

    // One subprogram record of a program blob (current record version).
    std::vector<uint8_t> BuildSubProgramRecord(int gpuProgramType, const std::vector<std::string>& keywords, const std::string& code);
    // The blob: entry count, (offset, size) per entry, then the entries.
    std::vector<uint8_t> BuildProgramBlob(const std::vector<std::vector<uint8_t> >& records);

    struct ShaderPlatformBlob
    {
        uint32_t platform;
        std::vector<uint8_t> blob;      // decompressed
    };

    // The serialized fields of a Shader object, with the program blob filled in.
    struct ShaderAssetRecord
    {
        DECLARE_SERIALIZE_NO_PPTR(Shader)
        core::string m_Name;
        SerializedShader m_ParsedForm;
        std::vector<uint32_t> platforms;
        std::vector<uint32_t> offsets;
        std::vector<uint32_t> compressedLengths;
        std::vector<uint32_t> decompressedLengths;
        std::vector<uint8_t> compressedBlob;
        bool m_ShaderIsBaked = true;

        // Compresses each platform's blob with the high-compression LZ4 encoder and lays the
        // blocks side by side. False (error set) when the encoder fails.
        bool SetPlatformBlobs(const std::vector<ShaderPlatformBlob>& blobs, std::string* error);
    };

    // Adds the shader as an object of class 48 to a file being written (its type entry once).
    void AddShaderObject(SerializedFileWriter& writer, ShaderAssetRecord& record, int64_t pathID);

    // Our shader source text parsed into a record ready to write (see docs/Shaders.md).
    bool ParseShaderSource(const std::string& text, ShaderAssetRecord& out, std::string* error);
}
