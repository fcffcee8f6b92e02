/*
 * Builds GI data files as byte arrays in memory and puts them on disk as a separate last step. The
 * structure kinds share one helper, which lays out a header and a fixed number of blocks; the
 * simpler kinds are put together word by word. The builders do not check payloads or sizes against
 * each other, so consistent input is up to the caller. WriteFile takes the finished bytes of any
 * kind and names the file by its hash.
 */
#include "Runtime/GI/Enlighten/GIDataFileWriter.h"

#include "Platform/Enlighten/GeoFiles.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace GIDataFileWriter
{
    namespace
    {
        // Shared by the four structure kinds. blockCount, not the number of payloads, decides how
        // many blocks are written: payloads beyond it are ignored, and blocks without a payload
        // keep their default state.
        Bytes WriteGIStructure(uint32_t version, const Hash128& guid, int blockCount, const std::vector<Bytes>& payloads, const void* extraHeader = nullptr,
                               uint32_t extraSize = 0)
        {
            std::vector<uint8_t> header(Enlighten::StructureHeaderSize(version), 0);
            std::memcpy(header.data(), &guid, sizeof(guid));
            // The extra fields follow the 16-byte GUID, so the header size of this version must be
            // at least 16 + extraSize.
            if (extraHeader != nullptr)
                std::memcpy(header.data() + 16, extraHeader, extraSize);
            std::vector<Enlighten::BlockSource> blocks((size_t)blockCount);
            for (int i = 0; i < blockCount && (size_t)i < payloads.size(); ++i)
            {
                // Only the pointer is kept, so the payloads must stay unchanged until
                // WriteStructureFile has run.
                blocks[i].bytes = payloads[i].data();
                blocks[i].length = (uint32_t)payloads[i].size();
                // Block types count from 1: the first payload gets type 1, the second type 2.
                blocks[i].dataType = (uint16_t)(i + 1);
            }
            Geo::MemoryOutputStream stream;
            Enlighten::WriteStructureFile(stream, version, header.data(), (uint32_t)header.size(), blocks.data(), blockCount);
            return stream.m_Bytes;
        }

        // Appends the value in the machine's own byte order. memcpy is used because the end of the
        // array need not be aligned for a uint32_t.
        void AppendGIWord(Bytes& bytes, uint32_t value)
        {
            const size_t at = bytes.size();
            bytes.resize(at + 4);
            std::memcpy(bytes.data() + at, &value, 4);
        }
    }

    Bytes InputWorkspace(const Hash128& guid, const std::vector<Bytes>& payloads)
    {
        return WriteGIStructure(Enlighten::InputWorkspace::kVersion, guid, 1 + Enlighten::InputWorkspace::kOptionalBlocks, payloads);
    }

    Bytes MaterialData(const Hash128& guid, const std::vector<Bytes>& payloads)
    {
        return WriteGIStructure(Enlighten::ClusterAlbedoWorkspaceMaterialData::kVersion, guid, 2, payloads);
    }

    Bytes SystemCore(const Hash128& guid, uint32_t outputWidth, uint32_t outputHeight, const std::vector<Bytes>& payloads)
    {
        // Lands in header bytes 16 to 23, width first, right behind the GUID.
        const uint32_t size[2] = {outputWidth, outputHeight};
        return WriteGIStructure(Enlighten::RadSystemCore::kVersion, guid, 1 + Enlighten::RadSystemCore::kOptionalBlocks, payloads, size, sizeof(size));
    }

    Bytes ProbeSetCore(const Hash128& guid, const std::vector<Bytes>& payloads)
    {
        return WriteGIStructure(Enlighten::RadProbeSetCore::kVersion, guid, Enlighten::RadProbeSetCore::kBlocks, payloads);
    }

    Bytes Visibility(const Bytes& payload)
    {
        Bytes bytes;
        // The payload's length comes first, without the four bytes of the length itself: a 5-byte
        // payload gives a 9-byte file.
        AppendGIWord(bytes, (uint32_t)payload.size());
        bytes.resize(4 + payload.size());
        if (!payload.empty())
            std::memcpy(bytes.data() + 4, payload.data(), payload.size());
        return bytes;
    }

    Bytes RGBXTexture(uint32_t width, uint32_t height, const std::vector<uint32_t>& texels)
    {
        // The body is built on its own first, because the outer header has to state its size.
        Bytes body;
        AppendGIWord(body, Geo::GeoRGBXTexture::kFormType);
        AppendGIWord(body, Geo::GeoRGBXTexture::kVersionId);
        AppendGIWord(body, 4);
        AppendGIWord(body, 1);
        AppendGIWord(body, Geo::GeoRGBXTexture::kTexelsId);
        // Counts what follows this word: the four words of width, height and two zeros, then the
        // texels. A 2 x 2 texture gives 16 + 16 = 32, a body of 56 bytes and a file of 64.
        AppendGIWord(body, (uint32_t)(16 + texels.size() * 4));
        AppendGIWord(body, width);
        AppendGIWord(body, height);
        AppendGIWord(body, 0);
        AppendGIWord(body, 0);
        for (uint32_t t : texels)
            AppendGIWord(body, t);
        Bytes bytes;
        AppendGIWord(bytes, Geo::GeoRGBXTexture::kFormId);
        AppendGIWord(bytes, (uint32_t)body.size());
        bytes.resize(8 + body.size());
        std::memcpy(bytes.data() + 8, body.data(), body.size());
        return bytes;
    }

    Bytes ChartMask(int32_t width, int32_t height, const std::vector<uint32_t>& values)
    {
        Bytes bytes;
        AppendGIWord(bytes, (uint32_t)width);
        AppendGIWord(bytes, (uint32_t)height);
        // The values follow the two size words directly with no count of their own, so there
        // should be width * height of them.
        for (uint32_t v : values)
            AppendGIWord(bytes, v);
        return bytes;
    }

    Bytes ProbePositions(const std::vector<float>& xyzw)
    {
        Bytes bytes;
        // Counts whole positions only, and the loop below stops at the same place. Ten floats give
        // a count of 2 and eight written words; the last two floats are dropped.
        AppendGIWord(bytes, (uint32_t)(xyzw.size() / 4));
        for (size_t i = 0; i + 3 < xyzw.size(); i += 4)
            for (int c = 0; c < 4; ++c)
            {
                uint32_t word;
                // Copies the float's bits; a plain conversion to uint32_t would cut off the
                // fraction.
                std::memcpy(&word, &xyzw[i + (size_t)c], 4);
                AppendGIWord(bytes, word);
            }
        return bytes;
    }

    std::string WriteFile(const std::string& folder, const Hash128& hash, const char* extension, bool platformSuffix, const Bytes& bytes)
    {
        const std::string relative = MakeGIFileName(hash, extension, platformSuffix ? -1 : kGINoSuffix).c_str();
        // Folders along the way (the data folder's own parents must exist).
        std::string path = folder + "/" + relative;
        // The search starts behind the folder's own slash, so only subfolders from the relative
        // name are created. The result of mkdir is not looked at, since the folder often exists
        // already; if it really could not be made, fopen fails next.
        for (size_t slash = folder.size() + 1; (slash = path.find('/', slash)) != std::string::npos; ++slash)
            mkdir(path.substr(0, slash).c_str(), 0755);
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr)
            return std::string();
        // An empty file is written as such (fwrite must not see the empty vector's null data).
        const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        // fclose is called first so the file is closed even after a short write. Its result counts
        // too, because buffered data may fail to reach the disk only at that point.
        return std::fclose(file) == 0 && ok ? relative : std::string();
    }
}
