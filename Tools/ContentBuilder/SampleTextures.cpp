/*
 * Turns the PNG and JPEG pictures of a folder into Texture2D objects and splits their pixels
 * between the objects and a shared stream. MakeSampleTextures lists and sorts the files, reads
 * each one whole, has DecodeSampleTexture decode it and then appends large pixel blocks to the
 * stream. The first file that fails ends the run, with the textures made before it left in the
 * caller's list.
 */
#include "Tools/ContentBuilder/SampleTextures.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Texture2D.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace ContentBuilder
{
namespace
{
    bool ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return false;
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return true;
    }
}

// The decoded image as a new texture; null when the bytes are not a picture of that kind.
Texture2D* DecodeSampleTexture(const std::vector<uint8_t>& bytes, bool jpeg)
{
    // The cast gives both arms of the choice the one pointer type the conditional needs.
    std::unique_ptr<ImageDecoder> decoder(jpeg ? static_cast<ImageDecoder*>(new JpegDecoder) : new PngDecoder);
    decoder->SetMemorySource(bytes.data(), bytes.size());
    if (!decoder->ReadHeader())
        return nullptr;
    // The texture is made only once the header has been read, so a bad header leaves nothing to
    // destroy.
    Texture2D* texture = CreateObjectFromCode<Texture2D>();
    ImageRef pixels;
    const TextureFormat format = jpeg ? TextureFormat::RGB24 : TextureFormat::RGBA32;
    if (!texture->InitTexture((int)decoder->GetWidth(), (int)decoder->GetHeight(), format, kTexFlagDontInitializePixels, 1, 1) ||
        !texture->GetWriteImageReference(&pixels, 0, 0) || !decoder->ReadImage(pixels.data, pixels.rowBytes, true, format))
    {
        DestroySingleObject(texture);
        return nullptr;
    }
    return texture;
}

bool MakeSampleTextures(const std::string& folder, const std::string& streamFileName, std::vector<Texture2D*>& textures, std::vector<uint8_t>& stream,
                        std::string* error)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        return true;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    {
        // The comparison is exact, so names ending in .PNG or .jpeg are passed over.
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".png" || extension == ".jpg"))
            files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting keeps the texture order and the stream offsets the
    // same from run to run.
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files)
    {
        std::vector<uint8_t> bytes;
        Texture2D* texture = ReadWholeFile(file, bytes) ? DecodeSampleTexture(bytes, file.extension() == ".jpg") : nullptr;
        if (texture == nullptr)
        {
            if (error != nullptr)
                *error = "texture source " + file.filename().string() + " could not be decoded";
            return false;
        }
        texture->SetName(file.stem().string().c_str());
        const SharedTextureData* block = texture->GetSharedTextureData();
        const size_t size = (size_t)block->GetImageSize() * (size_t)block->GetImageCount();
        // A 64 x 64 RGBA32 picture is 16384 bytes and stays inline; one more row sends it to the
        // stream.
        if (size > kInlineTextureBytes)
        {
            // Rounds up to 16: 20 bytes become 35 / 16 * 16 = 32, and 32 stays 32. The offset is
            // read after this padding.
            stream.resize((stream.size() + 15) / 16 * 16);
            StreamingInfo& info = texture->GetStreamData();
            info.offset = (uint32_t)stream.size();
            info.size = (uint32_t)size;
            info.path = streamFileName.c_str();
            stream.insert(stream.end(), block->GetData(), block->GetData() + size);
        }
        textures.push_back(texture);
    }
    return true;
}
}
