/*
 * Sets up, rebuilds, uploads and serializes two kinds of six-faced texture: one keeps its faces as
 * six images of a shared pixel block, the other keeps six slices per cube in a plain buffer. Both
 * check their shape when initialised, can rebuild mips on the CPU for uncompressed formats, and
 * convert pixels the device does not take before uploading. After a successful upload a texture
 * that is not readable gives up its CPU pixels, so later work that needs them stops early. The
 * async path fills a command describing the pixels instead of uploading them here.
 */
#include "Runtime/Graphics/Cubemap.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/CrunchTexture.h"
#include "Runtime/Graphics/Format/GraphicsFormat.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

ZOLVA_IMPLEMENT_CLASS(Cubemap, 89, kClassNoFlags)

// CubemapArray has a type record (base Texture, a factory) but no name or class id in the
// registry: no serialized file can create one, code makes them.
namespace
{
// Starts from the placeholder record and fills in three fields; the rest keep their placeholder
// values. The recorded base is Texture, although the C++ parent is PixelBufferTexture, so a walk
// up the records goes straight to Texture.
RTTI MakeCubemapArrayRecord()
{
    RTTI record = ZOLVA_RTTI_PLACEHOLDER_INITIALIZER;
    record.base = Texture::GetTypeStatic();
    record.factory = &CubemapArray::Produce;
    record.size = static_cast<int32_t>(sizeof(CubemapArray));
    return record;
}

// This is 2^31 bytes, and the test against it uses >=, so the largest accepted total is
// 2147483647.
const uint64_t kCubeArrayByteLimit = 2147483648ull;

bool IsCubeFacePowerOfTwo(int v)
{
    // A power of two shares no bits with the number below it: 64 & 63 is 0, while 96 & 95 is 64.
    // Zero would pass the mask test too, hence the separate v > 0.
    return v > 0 && (v & (v - 1)) == 0;
}

bool SupportsCubemapArrays()
{
    return (GetGraphicsCaps().shaderCaps & kShaderCapCubeArrays) != 0;
}

template<class TransferFunction>
constexpr bool IsCubeReadTransfer()
{
    // Only these two transfer types count as reading; CubemapArray::Transfer uses this at compile
    // time to leave its read-only steps out of the other instantiations.
    return std::is_same_v<TransferFunction, BinaryReadTransfer> || std::is_same_v<TransferFunction, TypeTreeReadTransfer>;
}

// Reading with this flag keeps pixels in memory even when they could come through the stream.
const uint32_t kTransferFlagKeepStreamedPixels = 1u << 24;
}

RTTI CubemapArray::s_TypeRecord = MakeCubemapArrayRecord();
Object* CubemapArray::Produce(MemLabelId label, ObjectCreationMode mode)
{
    return ObjectFactory<CubemapArray, false>::Produce(label, mode);
}
void CubemapArray::RegisterWith(ClassRegistry&, const char*) {}

// ---------------------------------------------------------------------------------------------
// Cubemap

Cubemap::Cubemap(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_SourceTextures(6)
{
}

// The image count and native dimension parameters are unnamed because they are ignored: the base
// set-up is always given six images and the cube dimension.
bool Cubemap::InitTexture(int width, int height, TextureFormat format, uint32_t flags, int, int mipCount, void* nativeTexture, int)
{
    const InstanceID id = GetInstanceID();
    // A mip chain (asked by count or, with a derived count, by the flag) needs full support.
    const bool mipmapped = mipCount > 1 || (mipCount == -1 && (flags & kTexFlagMipChain) != 0);
    // The device is asked only when a side is not a power of two: 128x128 skips the question,
    // 100x100 depends on the answer.
    if ((!IsCubeFacePowerOfTwo(width) || !IsCubeFacePowerOfTwo(height)) && !HasNpotSupport(mipmapped))
    {
        ErrorStringInstance("NPOT Cubemaps are not supported", id);
        return false;
    }
    if (width != height)
    {
        ErrorStringInstance("Cubemap faces must be square", id);
        return false;
    }
    if (!Texture2D::InitTexture(width, width, format, flags, 6, mipCount, nativeTexture, kTexDimCUBE))
        return false;
    m_TextureDimension = kTexDimCUBE;
    return true;
}

void Cubemap::UploadTexture(int)
{
    const InstanceID id = GetInstanceID();
    // This only logs. The test below decides whether to stop, so a GPU size mismatch or a block
    // with more than six images is reported and the upload still goes on.
    if (GetGPUWidth() != GetGPUHeight() || m_TexData == nullptr || m_TexData->GetImageCount() != 6)
        ErrorString("GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6");
    // Six faces are read below: a block without them (or without bytes) is not uploaded.
    if (m_TexData == nullptr || m_TexData->GetData() == nullptr || m_TexData->GetImageCount() < 6)
        return;
    GfxDevice* device = GetGfxDeviceForResources();
    if (device == nullptr)
        return;

    UnshareTextureData();
    // The pointer is read after unsharing, so it refers to the block the texture holds from here
    // on.
    SharedTextureData* store = m_TexData;
    TextureFormat format = store->GetFormat();
    if (static_cast<int>(format) == -1)
        format = TextureFormat::RGBA32;
    const bool crunched = IsCrunchedTextureFormat(format) || (m_TextureFlags & kTexFlagCrunched) != 0;
    uint64_t faceSize = store->GetImageSize();
    // A crunched block is one stream for all six faces, so its image size is already the total;
    // otherwise the total is six times one face.
    uint64_t total = crunched ? store->GetImageSize() : faceSize * 6;
    // This extra reference keeps the pixels alive until the upload is done. It is given back on
    // the decrunch failure path or by ReleaseSharedTextureData near the end.
    store->Retain();
    // Crunched data starts with bits 0 and 2 set and loses bit 0 once it is unpacked, so the
    // device gets 4 for it and 1 for ordinary pixels.
    uint32_t flags = crunched ? 5 : 1;
    const int size = store->GetWidth();
    const int mipCount = std::max(store->GetMipCount(), 1);

    const uint8_t* pixels = store->GetData();
    uint8_t* decrunched = nullptr;
    if (crunched)
    {
        size_t bytes = static_cast<size_t>(total);
        // This call also replaces format with the stream's block format, if it names a known one,
        // and bytes with the unpacked size. Everything below must use those new values.
        decrunched = static_cast<uint8_t*>(DecompressCrunchedTexture(pixels, bytes, format, mipCount, size, size, 6, kMemTexture, 0));
        if (decrunched == nullptr)
        {
            store->Release();
            ErrorStringInstance("Decrunching failed.", id);
            return;
        }
        pixels = decrunched;
        total = bytes;
        // The division is exact because the decompressor reserves the same room for each face: 336
        // bytes in all means 56 per face.
        faceSize = total / 6;
        flags &= ~1u;
    }

    // The device takes three pixel forms; other formats go as RGBA32, face by face.
    int deviceFormat = GetDeviceUploadFormat(format);
    std::vector<uint8_t> converted;
    bool ok = true;
    if (deviceFormat < 0)
    {
        deviceFormat = kGfxFormatRGBA32;
        std::vector<uint8_t> chain;
        for (int face = 0; face < 6 && ok; ++face)
        {
            // Each face is converted separately and appended, which keeps the face-after-face
            // layout; the first failure ends the loop through ok.
            ok = ConvertMipChainToRGBA32(pixels + static_cast<uint64_t>(face) * faceSize, size, size, format, mipCount, chain);
            converted.insert(converted.end(), chain.begin(), chain.end());
        }
        // All faces have the same size and mip count, so the length of the last converted chain
        // serves as the face size for all six.
        faceSize = chain.size();
        total = converted.size();
        // The pointer is taken only after the loop, because each insert may move the vector's
        // storage.
        pixels = converted.data();
    }
    if (ok)
        device->UploadTextureCube(m_TexID, GfxBytes(pixels, static_cast<size_t>(total)), static_cast<int>(faceSize), size, deviceFormat, mipCount, flags);
    else
        LogStringFormat(__FILE__, __LINE__, kLogModeError, id, "Cubemap: format %d cannot be converted for upload", static_cast<int>(format));
    // pixels may point into this buffer, so it can be freed only after the upload call.
    if (decrunched != nullptr)
        ZOLVA_FREE(kMemTexture, decrunched);

    // Done before the ok test so that a failed conversion gives its reference back too.
    device->ReleaseSharedTextureData(store);
    if (!ok)
        return;
    RegisterTextureID(m_TexID, this);
    // The wrap modes are set before ApplySettings so that the clamped values are the ones in place
    // when it runs.
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = 1;
    m_IsUploaded = true;
    ApplySettings();
    device->SetTextureName(m_TexID, GetName());
    if (!m_IsReadable)
    {
        m_TexData->Release();
        m_TexData = nullptr;
    }
}

// Rewrites the lower levels of each face in place from its top level. A texture without mips
// returns silently, while compressed pixels or a block without six images log an error.
void Cubemap::RebuildMipMap()
{
    if (!HasMipMap())
        return;
    if (IsCompressedTextureFormat(m_TextureFormat))
    {
        ErrorStringInstance("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    if (m_TexData == nullptr || m_TexData->GetData() == nullptr || m_TexData->GetImageCount() != 6)
    {
        ErrorStringInstance("Cubemap must have 6 faces", GetInstanceID());
        return;
    }
    // The new levels are written straight into the block, so it must not be shared with another
    // texture at that point.
    UnshareTextureData();
    for (int face = 0; face < 6; ++face)
        CreateMipMaps(m_TexData->GetImageData(face), m_Width, m_Width, 1, m_TexData->GetFormat());
}

void Cubemap::FillAsyncUploadCommand(TextureUploadCommand& command, int)
{
    command.format = static_cast<int>(m_TextureFormat);
    command.path = m_StreamData.path; // made absolute by the upload manager, which owns the file system access
    command.offset = m_StreamData.offset;
    command.imageCount = std::max(m_ImageCount, 1);
    // Going through uint32_t first keeps a size above 2 GiB from being sign-extended: 3000000000
    // held in a signed int reads as -1294967296, but is widened here as 3000000000 before the
    // multiplication.
    command.dataSize = static_cast<uint64_t>(static_cast<uint32_t>(m_CompleteImageSize)) * static_cast<uint64_t>(command.imageCount);
    command.mipCount = m_MipCount;
    command.hasMipMaps = HasMipMap();
    command.width = m_Width;
    command.height = m_Height;
    command.needsConversion = false;
    command.needsUnscaledTexture = false;
    // Cubes are sampled clamped: the texture's settings and the request's alike.
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = 1;
    // Each wrap mode is a two-bit field, at bits 25, 27 and 29. The fields are cleared before 1 is
    // written, since OR-ing 1 onto an old value of 2 would leave 3.
    const uint32_t wrapBits = (3u << 25) | (3u << 27) | (3u << 29);
    command.packedSettings = (command.packedSettings & ~wrapBits) | (1u << 25) | (1u << 27) | (1u << 29);
    // Set as soon as the command is filled in, not when the upload has finished.
    m_IsUploaded = true;
}

template<class TransferFunction>
void Cubemap::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SourceTextures, "m_SourceTextures");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(Cubemap)
INSTANTIATE_TEMPLATE_TRANSFER(Cubemap)

// ---------------------------------------------------------------------------------------------
// CubemapArray

bool CubemapArray::Initialize(int width, int height, int cubemapCount, TextureFormat format, bool mipmaps)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const InstanceID id = GetInstanceID();
    if (!SupportsCubemapArrays())
    {
        ErrorStringInstance("TextureCubeArray is not supported on this platform/GPU", id);
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, id, "Invalid texture format (%i) for TextureCubeArray", static_cast<int>(format));
        return false;
    }
    if (!CheckDimensionInRange("TextureCubeArray", "width", width, caps.maxCubemapSize) ||
        !CheckDimensionInRange("TextureCubeArray", "height", height, caps.maxCubemapSize))
        return false;
    // The product is taken in 64 bits so that a huge count cannot wrap around and pass. With a
    // limit of 2048 slices, 341 cubes (2046 faces) fit and 342 (2052) do not.
    if (cubemapCount < 1 || static_cast<int64_t>(cubemapCount) * 6 > caps.maxTextureArraySlices)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, id, "TextureCubeArray has out of range cubemap count (got %i max supported %i)", cubemapCount,
                        caps.maxTextureArraySlices / 6);
        return false;
    }
    // Faces use the width; the height argument is only checked.
    StoreShape(width, width, cubemapCount, format, mipmaps ? CalculateMipMapCount3D(width, width, 1) : 1);
    // One slice is one face with its mips. m_MipCount is read here, so StoreShape has to run
    // first. For 1024x1024 RGBA32 without mips a slice is 4 MiB and a cube 24 MiB: 85 cubes (2040
    // MiB) pass the limit below, 86 (2064 MiB) do not.
    const uint64_t slice = CalculateImageMipMapSize(width, width, format, m_MipCount);
    const uint64_t total = slice * 6 * static_cast<uint64_t>(cubemapCount);
    if (total >= kCubeArrayByteLimit)
    {
        ErrorStringInstance("TextureCubeArray is too large; only support up to 2GB sizes", id);
        return false;
    }
    return ReplacePixels(total, slice, 0, 0xFF);
}

void CubemapArray::RebuildMipmaps()
{
    if (m_MipCount == 1 || m_Data == nullptr)
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        ErrorStringInstance("Rebuilding mipmaps of compressed CubemapArray textures is not supported", GetInstanceID());
        return;
    }
    // The cube count can come from a file, so it is bounded before the face count is narrowed to
    // int and before any slice address is computed.
    if (m_Depth < 1 || FaceCount() > kMaxRecordSide || !SlicesFitBuffer(static_cast<int>(FaceCount())))
        return;
    // Slices run through all cubes in order, so face 3 of cube 2 is slice 2 * 6 + 3 = 15.
    for (int slice = 0; slice < FaceCount(); ++slice)
        CreateMipMaps(m_Data + static_cast<uint64_t>(slice) * m_SliceSize, m_Width, m_Width, 1, m_Format);
}

void CubemapArray::UploadTexture()
{
    // These cases return without a message. The face count is tested against kMaxRecordSide before
    // the cast to int, so the cast cannot lose bits.
    if (!SupportsCubemapArrays() || m_Data == nullptr || m_SliceSize == 0 || !IsGfxDevice() || m_Depth < 1 || FaceCount() > kMaxRecordSide ||
        !SlicesFitBuffer(static_cast<int>(FaceCount())))
        return;
    // Declared out here because the returned pixel pointer may refer to its storage, which has to
    // last until the upload call returns.
    std::vector<uint8_t> converted;
    int format = 0;
    uint64_t size = 0;
    const uint8_t* pixels = PrepareDevicePixels(converted, format, size);
    if (pixels == nullptr)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(), "TextureCubeArray: format %d cannot be converted for upload", static_cast<int>(m_Format));
        return;
    }
    GetGfxDevice().UploadTextureCubeArray(m_TexID, GfxBytes(pixels, static_cast<size_t>(size)), m_Width, m_Depth, format, m_MipCount, 0);
    RegisterTextureID(m_TexID, this);
    ApplySettings();
    GetGfxDevice().SetTextureName(m_TexID, GetName());
    m_IsUploaded = true;
    if (!m_IsReadable)
        FreeData();
}

void CubemapArray::FillAsyncUploadCommand(TextureUploadCommand& command, int)
{
    // Set first because the size calculation on the next line reads it back. A negative cube count
    // is taken as zero faces there, giving a size of 0.
    command.mipCount = m_MipCount;
    FillBufferUploadCommand(command, CalculateImageMipMapSize(m_Width, m_Width, m_Format, command.mipCount) * static_cast<uint64_t>(std::max<int64_t>(FaceCount(), 0)));
    // The command's depth counts faces, not cubes: 4 cubes give 24.
    command.depth = static_cast<int>(std::clamp<int64_t>(FaceCount(), 0, INT32_MAX));
}

template<class TransferFunction>
void CubemapArray::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The enum and the data size go through locals of fixed type. When reading, their values reach
    // the members only in the block below.
    int format = static_cast<int>(m_Format);
    uint32_t dataSize = static_cast<uint32_t>(m_DataSize);
    transfer.Transfer(m_Width, "m_Width", 0x10);
    transfer.Transfer(m_Depth, "m_CubemapCount", 0x10);
    transfer.Transfer(format, "m_Format");
    transfer.Transfer(m_MipCount, "m_MipCount", 0x10);
    transfer.Transfer(dataSize, "m_DataSize", 0x10);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Align();
    bool accepted = true;
    // Height, slice size and texel size are not transferred, so a read has to derive them again
    // from the fields that are.
    if constexpr (IsCubeReadTransfer<TransferFunction>())
    {
        m_Format = static_cast<TextureFormat>(format);
        m_Height = m_Width;
        accepted = CheckReadShape("TextureCubeArray", kMaxRecordSide, FaceCount(), false);
        // The stored bytes are split evenly: 12288 bytes for 2 cubes, or 12 faces, give slices of
        // 1024. The m_Depth test also keeps the division away from zero.
        m_SliceSize = (accepted && dataSize != 0 && m_Depth > 0) ? dataSize / static_cast<uint64_t>(FaceCount()) : 0;
        SetTexelSize(1.0f / std::max(m_Width, 1), 1.0f / std::max(m_Width, 1));
    }
    // The image data is transferred even for a refused record, so the reader still passes over it;
    // the record is dropped only afterwards.
    TransferImageData(transfer, 0, !m_IsReadable && (transfer.GetFlags() & kTransferFlagKeepStreamedPixels) == 0);
    if (!accepted)
        DropRefusedRecord();
}

IMPLEMENT_OBJECT_SERIALIZE(CubemapArray)
INSTANTIATE_TEMPLATE_TRANSFER(CubemapArray)
