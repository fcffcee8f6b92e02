/*
 * Keeps the pixels of array and volume textures in one CPU buffer each and carries them to the
 * GPU. A texture gets its shape and buffer either from InitTexture, which ends in ReplacePixels,
 * or from Transfer, which checks the record with CheckReadShape before TransferImageData reads the
 * bytes. UploadTexture then compares the buffer with the shape, lets PrepareDevicePixels convert
 * it where the device has no matching format, and frees it unless the texture is readable. An
 * array stores slice after slice, each with its own mip chain; a volume stores level after level,
 * each with all its depth slices. The two functions at the end work on SharedTextureData blocks
 * instead and fill one level at a time.
 */
#include "Runtime/Graphics/TextureArrays.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TextureUploadInstruction.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

ZOLVA_IMPLEMENT_CLASS(Texture3D, 117, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(Texture2DArray, 187, kClassNoFlags)

namespace
{
    // Totals must stay strictly below this, so the largest accepted one is 2147483647 bytes, which
    // also fits the 32-bit size fields that Transfer writes.
    const uint64_t kArrayTextureByteLimit = 2147483648ull;

    // v & (v - 1) clears the lowest set bit: 64 & 63 is 0 and passes, 96 & 95 is 64 and does not.
    // Zero passes as well. Negative values are turned away first, so v - 1 cannot overflow.
    bool IsVolumeSizePowerOfTwoOrZero(int v) { return v >= 0 && (v & (v - 1)) == 0; }

    bool Supports2DArrays() { return (GetGraphicsCaps().shaderCaps & kShaderCapTextureArrays) != 0; }

    // Evaluated at compile time for `if constexpr`, so the code that derives state from a record
    // is compiled only into the two reading transfers. Writing, remapping and type tree building
    // take the other branch.
    template<class TransferFunction>
    constexpr bool IsArrayReadTransfer() { return std::is_same_v<TransferFunction, BinaryReadTransfer> || std::is_same_v<TransferFunction, TypeTreeReadTransfer>; }
}

// At 4 bytes a pixel, a 4x4x4 volume with 3 levels takes 256 + 32 + 4 = 292 bytes. An extent that
// reaches 1 stays there while the others go on halving.
uint64_t CalculateVolumeSize(int width, int height, int depth, TextureFormat format, int mipCount)
{
    uint64_t total = 0;
    int w = std::max(width, 1), h = std::max(height, 1), d = std::max(depth, 1);
    for (int mip = 0; mip < std::max(mipCount, 1); ++mip)
    {
        total += CalculateImageSize(w, h, format) * static_cast<uint64_t>(d);
        w = std::max(w >> 1, 1);
        h = std::max(h >> 1, 1);
        d = std::max(d >> 1, 1);
    }
    return total;
}

// ---------------------------------------------------------------------------------------------
// The shared buffer part

PixelBufferTexture::~PixelBufferTexture()
{
    // After MainThreadCleanup the upload flag is already clear, so the second call here does
    // nothing; it matters for a texture destroyed without that cleanup.
    FreeData();
    DestroyGpuTexture();
}

uint8_t* PixelBufferTexture::AllocatePixels(uint64_t size)
{
    // An empty texture still asks for one byte, so a null result stands for a failed allocation
    // and not for a size of zero.
    return static_cast<uint8_t*>(MallocWithLabel(static_cast<size_t>(std::max<uint64_t>(size, 1)), 32, kMemTexture, kAllocateOptionReturnNullIfOutOfMemory));
}

bool PixelBufferTexture::CheckDimensionInRange(const char* kind, const char* what, int64_t value, int64_t max) const
{
    if (value >= 1 && value <= max)
        return true;
    LogStringFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(), "%s has out of range %s (got %lld max supported %lld)", kind, what,
                    static_cast<long long>(value), static_cast<long long>(max));
    return false;
}

bool PixelBufferTexture::ReplacePixels(uint64_t size, uint64_t sliceSize, uint64_t padding, uint8_t fill)
{
    uint8_t* buffer = AllocatePixels(size + padding);
    if (buffer == nullptr)
        return false;
    // The padding is filled too, so a reader that runs into it meets defined bytes.
    std::memset(buffer, fill, static_cast<size_t>(size + padding));
    FreeData();
    DestroyGpuTexture();
    m_Data = buffer;
    // The padding is left out of m_DataSize. Size comparisons, such as the one in SetVolumeData,
    // therefore count pixels only.
    m_DataSize = size;
    m_SliceSize = sliceSize;
    // Uses the stored width and height, so StoreShape has to run before this function.
    SetTexelSize(1.0f / std::max(m_Width, 1), 1.0f / std::max(m_Height, 1));
    return true;
}

// May be called repeatedly, since the pointer is cleared. Shape and slice size are kept: after an
// upload they still describe the texture on the device.
void PixelBufferTexture::FreeData()
{
    if (m_Data != nullptr)
        FreeWithLabel(m_Data, kMemTexture);
    m_Data = nullptr;
    m_DataSize = 0;
}

void PixelBufferTexture::MainThreadCleanup()
{
    DestroyGpuTexture();
    Super::MainThreadCleanup();
}

// m_IsUploaded tells whether m_TexID has something to delete. It is cleared even when the device
// is already gone, so a later call does not try again.
void PixelBufferTexture::DestroyGpuTexture()
{
    if (!m_IsUploaded)
        return;
    if (IsGfxDevice())
        GetGfxDevice().DeleteTexture(m_TexID);
    m_IsUploaded = false;
}

void PixelBufferTexture::Reset()
{
    Super::Reset();
    m_TextureSettings = TextureSettings();
}

void PixelBufferTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // In the modes numbered 0 and 4 a texture without a CPU buffer is left alone. In other modes
    // the call goes on without one: an array's UploadTexture then returns at once, while a
    // volume's creates an empty device texture.
    if ((static_cast<int>(mode) == 0 || static_cast<int>(mode) == 4) && m_Data == nullptr)
        return;
    if (!AwaitStreamedUpload())
        UploadTexture();
}

void PixelBufferTexture::UploadToGfxDevice()
{
    // The CPU buffer is the fallback, used when the reload from disk is not taken.
    if (!TryReloadFromDisk(m_Data != nullptr, m_IsReadable))
        UploadTexture();
}

void PixelBufferTexture::Apply(bool updateMipmaps)
{
    // The mips have to be rebuilt before the upload, because UploadTexture frees the buffer of a
    // non-readable texture and RebuildMipMap works inside that buffer.
    if (updateMipmaps)
        RebuildMipMap();
    UploadTexture();
}

bool PixelBufferTexture::SlicesFitBuffer(int slices) const
{
    // An invalid format yields the largest 64-bit value, so the comparison below fails and the
    // error is logged without any size being computed. For a 4x4 slice at 4 bytes a pixel with 3
    // mips the chain is 64 + 16 + 4 = 84 bytes, and 5 slices need a buffer of 420. A slice size
    // above the chain is accepted.
    const uint64_t chain = IsValidTextureFormat(m_Format) ? CalculateImageMipMapSize(m_Width, m_Height, m_Format, std::max(m_MipCount, 1)) : ~0ull;
    if (m_SliceSize >= chain && static_cast<uint64_t>(std::max(slices, 0)) * m_SliceSize <= m_DataSize)
        return true;
    LogStringFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(), "%s: %llu bytes of pixel data do not hold %d slices of %llu bytes (%dx%d, format %d, %d mips)",
                    GetName(), static_cast<unsigned long long>(m_DataSize), slices, static_cast<unsigned long long>(m_SliceSize), m_Width, m_Height,
                    static_cast<int>(m_Format), m_MipCount);
    return false;
}

// Gives level 0 of the first slice whatever image index is passed; the last two arguments are not
// used.
bool PixelBufferTexture::ExtractImage(ImageRef* image, int blitMode, bool, int) const
{
    if (m_Data == nullptr || image == nullptr)
        return false;
    // The first image is read: a buffer shorter than it (from a bad record) is not.
    if (!IsValidTextureFormat(m_Format) || IsCompressedTextureFormat(m_Format) || CalculateImageSize(m_Width, m_Height, m_Format) > m_DataSize)
        return false;
    // The row length is the width times the bytes of one block, which is right only where a block
    // is a single pixel. That is why compressed formats are refused above.
    ImageRef source(m_Width, m_Height, m_Width * static_cast<int>(GetTextureFormatBlockBytes(m_Format)), m_Format, m_Data);
    image->BlitFrom(source, blitMode);
    return true;
}

const uint8_t* PixelBufferTexture::PrepareDevicePixels(std::vector<uint8_t>& converted, int& deviceFormat, uint64_t& size) const
{
    deviceFormat = GetDeviceUploadFormat(m_Format);
    size = m_DataSize;
    // A missing buffer is handled here as well: the caller gets null together with a format that
    // is still usable, because Texture3D::UploadTexture creates an empty volume with it.
    if (m_Data == nullptr || deviceFormat >= 0)
    {
        deviceFormat = std::max(deviceFormat, static_cast<int>(kGfxFormatRGBA32));
        return m_Data;
    }
    deviceFormat = kGfxFormatRGBA32;
    converted.clear();
    if (GetDimension() == kTexDim3D)
    {
        // Level m: max(1, d >> m) depth slices of rows, viewed as one image of w x (h x d).
        int w = std::max(m_Width, 1), h = std::max(m_Height, 1), d = std::max(m_Depth, 1);
        uint64_t offset = 0;
        for (int m = 0; m < std::max(m_MipCount, 1); ++m)
        {
            const uint64_t bytes = CalculateImageSize(w, h, m_Format) * static_cast<uint64_t>(d);
            // Checked before the level is read, so a buffer shorter than its shape ends in null
            // rather than in a read past its end.
            if (offset + bytes > m_DataSize)
                return nullptr;
            // Remembered as an offset and not as a pointer, since resize may move the vector's
            // storage.
            const size_t at = converted.size();
            converted.resize(at + static_cast<size_t>(w) * h * d * 4);
            // Stacking the depth slices lets one blit convert a whole level. An 8x4x2 volume is
            // handled as images of 8x8, 4x2, 2x1 and 1x1, which gives 256 + 32 + 8 + 4 = 300 bytes
            // of RGBA32.
            ImageRef source(w, h * d, w * static_cast<int>(GetTextureFormatBlockBytes(m_Format)), m_Format, m_Data + offset);
            ImageRef destination(w, h * d, w * 4, TextureFormat::RGBA32, converted.data() + at);
            // Without this the zeros written by resize would be passed on as pixels.
            if (source.IsEmpty())
                return nullptr;
            destination.BlitFrom(source);
            offset += bytes;
            w = std::max(w >> 1, 1);
            h = std::max(h >> 1, 1);
            d = std::max(d >> 1, 1);
        }
    }
    else
    {
        const int slices = GetSliceCount();
        std::vector<uint8_t> chain;
        for (int slice = 0; slice < slices; ++slice)
        {
            // Source slices are found by m_SliceSize, which may exceed the mip chain, while the
            // converted chains are appended back to back. The stride of the result can therefore
            // differ from m_SliceSize.
            if (static_cast<uint64_t>(slice + 1) * m_SliceSize > m_DataSize ||
                !ConvertMipChainToRGBA32(m_Data + static_cast<uint64_t>(slice) * m_SliceSize, m_Width, m_Height, m_Format, std::max(m_MipCount, 1), chain))
                return nullptr;
            converted.insert(converted.end(), chain.begin(), chain.end());
        }
    }
    size = converted.size();
    // The pointer leads into the caller's vector, so that vector must outlive the device call and
    // must not be changed before it.
    return converted.data();
}

// The caller sets command.mipCount itself, because the dataSize it passes in is computed from that
// count.
void PixelBufferTexture::FillBufferUploadCommand(TextureUploadCommand& command, uint64_t dataSize)
{
    command.format = static_cast<int>(m_Format);
    command.path = m_StreamData.path; // made absolute by the upload manager, which owns the file system access
    command.offset = m_StreamData.offset;
    command.sliceSize = m_SliceSize;
    command.depth = m_Depth;
    // Crunched data has a variable length that cannot be derived from the shape, so the length
    // recorded for the stream is used.
    command.dataSize = IsCrunchedTextureFormat(m_Format) ? m_StreamData.size : dataSize;
    command.hasMipMaps = HasMipMap();
    command.needsConversion = false;
    command.needsUnscaledTexture = false;
    // Set as soon as the command is filled, so that a later DestroyGpuTexture deletes the texture
    // the streamed upload fills.
    m_IsUploaded = true;
}

void PixelBufferTexture::ReadPixelBuffer(uint32_t bytes, uint64_t extra, bool streamAllowed)
{
    FreeData();
    DestroyGpuTexture();
    m_DataSize = bytes;
    // When streaming is not allowed, an empty record still gets a small buffer. m_Data is then
    // non-null, which AwakeFromLoad and IsReloadable test.
    if (bytes == 0 && streamAllowed)
        return; // the pixels arrive through m_StreamData
    m_Data = AllocatePixels(static_cast<uint64_t>(bytes) + extra);
    // Keeps size and pointer in step: with no buffer, the fit checks compare against zero bytes.
    if (m_Data == nullptr)
        m_DataSize = 0;
}

bool PixelBufferTexture::CheckReadShape(const char* kind, int maxSide, int64_t slices, bool volume) const
{
    const int id = GetInstanceID();
    if (m_Width == 0 && m_Height == 0 && m_Depth == 0)
        return true;
    if (!IsValidTextureFormat(m_Format))
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, id, "Invalid texture format (%d) for %s", static_cast<int>(m_Format), kind);
        return false;
    }
    if (m_Width < 1 || m_Height < 1 || m_Width > maxSide || m_Height > maxSide || slices < 1 || slices > maxSide)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, id, "%s '%s': size %dx%d with %lld slices is out of range (sides 1 to %d)", kind, GetName(), m_Width,
                        m_Height, static_cast<long long>(slices), maxSide);
        return false;
    }
    // Slices of an array do not shrink from level to level, so they count as depth 1. A 4x4 array
    // of 16 slices may have 3 mips, while a 4x4x16 volume may have 5, as its depth runs 16, 8, 4,
    // 2, 1.
    const int chain = CalculateMipMapCount3D(m_Width, m_Height, volume ? static_cast<int>(slices) : 1);
    if (m_MipCount < 1 || m_MipCount > chain)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, id, "%s '%s': %d mips are not within the 1 to %d of its size", kind, GetName(), m_MipCount, chain);
        return false;
    }
    // Computed only after the range checks. Sides and slices are at most 16384 by now, which is
    // 2^42 pixels at the top level, far from the end of a 64-bit product.
    const uint64_t total = volume ? CalculateVolumeSize(m_Width, m_Height, static_cast<int>(slices), m_Format, m_MipCount)
                                  : CalculateImageMipMapSize(m_Width, m_Height, m_Format, m_MipCount) * static_cast<uint64_t>(slices);
    if (total >= kArrayTextureByteLimit)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, id, "%s '%s': %llu bytes of pixels exceed the 2 GiB texture limit", kind, GetName(),
                        static_cast<unsigned long long>(total));
        return false;
    }
    return true;
}

void PixelBufferTexture::DropRefusedRecord()
{
    FreeData();
    m_Width = m_Height = m_Depth = 0;
    // One level is the neutral value: RebuildMipMap returns at once for it.
    m_MipCount = 1;
    m_SliceSize = 0;
    m_StreamData = StreamingInfo();
}

// "image data" after the fields: the held bytes when writing; when reading, a new buffer of the
// stored length (plus `extra` bytes that are not part of the data) that the bytes are read into.
template<class TransferFunction>
void PixelBufferTexture::TransferImageData(TransferFunction& transfer, uint64_t extra, bool streamAllowed)
{
    if constexpr (!IsArrayReadTransfer<TransferFunction>())
    {
        // Without a CPU buffer a size of zero is written, and m_StreamData below is what still
        // leads to the pixels.
        uint32_t size = m_Data != nullptr ? static_cast<uint32_t>(m_DataSize) : 0;
        transfer.TransferTypelessSize(size, "image data", 1);
        transfer.TransferTypelessData(size, m_Data);
    }
    else
    {
        uint32_t size = 0;
        transfer.TransferTypelessSize(size, "image data", 1);
        // Has to be asked directly after the size, as the answer concerns the last property read.
        // A converted record that lacks the image data is treated as empty.
        const bool present = !transfer.IsConvertingTypeTree() || transfer.DidReadLastProperty();
        if (!present)
            size = 0;
        ReadPixelBuffer(size, extra, streamAllowed);
        // The stored bytes are consumed even if no buffer could be allocated. Otherwise
        // m_StreamData and whatever follows would be read from the wrong position.
        if (present && m_Data != nullptr)
            transfer.TransferTypelessData(size, m_Data);
        else if (present)
        {
            std::vector<uint8_t> skipped(size); // no buffer: the bytes are read past
            transfer.TransferTypelessData(size, skipped.data());
        }
    }
    transfer.Transfer(m_StreamData, "m_StreamData");
}

// ---------------------------------------------------------------------------------------------
// Texture2DArray

bool Texture2DArray::InitTexture(int width, int height, int depth, TextureFormat format, bool mipChain)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int id = GetInstanceID();
    if (!Supports2DArrays())
    {
        ErrorStringInstance("Texture2DArray is not supported on this platform/GPU", id);
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, id, "Invalid texture format (%i) for Texture2DArray", static_cast<int>(format));
        return false;
    }
    // These checks come before StoreShape, so a call refused here leaves the texture exactly as it
    // was.
    if (!CheckDimensionInRange("Texture2DArray", "width", width, caps.maxTextureSize) ||
        !CheckDimensionInRange("Texture2DArray", "height", height, caps.maxTextureSize) ||
        !CheckDimensionInRange("Texture2DArray", "depth", depth, caps.maxTextureArraySlices))
        return false;
    // Depth is passed as 1 because only width and height shrink: an 8x4 array gets 4 levels (8x4,
    // 4x2, 2x1, 1x1) for any number of slices.
    StoreShape(width, height, depth, format, mipChain ? CalculateMipMapCount3D(width, height, 1) : 1);
    const uint64_t slice = CalculateImageMipMapSize(width, height, format, m_MipCount);
    const uint64_t total = slice * static_cast<uint64_t>(depth);
    // A 1024x1024 slice at 4 bytes a pixel without mips takes 4 MiB, so 511 slices pass while 512
    // reach the limit exactly and are refused.
    if (total >= kArrayTextureByteLimit)
    {
        ErrorStringInstance("Texture2DArray is too large; only support up to 2GB sizes", id);
        return false;
    }
    // No padding is added, and every byte of a new array starts as 0xFF.
    return ReplacePixels(total, slice, 0, 0xFF);
}

// Changes the CPU buffer only. The device keeps its old pixels until Apply or UploadTexture runs.
bool Texture2DArray::SetSliceData(int slice, const void* data, uint64_t size)
{
    if (m_Data == nullptr || data == nullptr || slice < 0 || slice >= m_Depth)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(), "Texture2DArray: slice %d is outside the array of %d slices or has no data", slice, m_Depth);
        return false;
    }
    // A slice includes its whole mip chain. For 4x4 at 4 bytes a pixel with 3 mips that is 84
    // bytes, and the 64 bytes of the top level alone are refused.
    if (size != m_SliceSize)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(), "Texture2DArray: slice data of %llu bytes does not match the slice size of %llu bytes",
                        static_cast<unsigned long long>(size), static_cast<unsigned long long>(m_SliceSize));
        return false;
    }
    std::memcpy(m_Data + static_cast<uint64_t>(slice) * m_SliceSize, data, size);
    return true;
}

void Texture2DArray::RebuildMipMap()
{
    if (m_MipCount == 1 || m_Data == nullptr)
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        ErrorStringInstance("Rebuilding mipmaps of compressed 2DArray textures is not supported", GetInstanceID());
        return;
    }
    // The shape may be newer than the buffer, as a failed InitTexture can leave it. CreateMipMaps
    // writes through the shape's numbers, so the fit is confirmed first.
    if (!SlicesFitBuffer(m_Depth))
        return;
    // Each slice is reduced on its own with a depth of 1, which keeps neighbouring slices from
    // blending into each other.
    for (int slice = 0; slice < m_Depth; ++slice)
        CreateMipMaps(m_Data + static_cast<uint64_t>(slice) * m_SliceSize, m_Width, m_Height, 1, m_Format);
}

void Texture2DArray::UploadTexture()
{
    // SlicesFitBuffer stands last because it logs an error. The conditions before it, such as a
    // buffer already freed, are ordinary states that end the call silently.
    if (!Supports2DArrays() || m_Data == nullptr || m_SliceSize == 0 || !IsGfxDevice() || !SlicesFitBuffer(m_Depth))
        return;
    std::vector<uint8_t> converted;
    int format = 0;
    uint64_t size = 0;
    const uint8_t* pixels = PrepareDevicePixels(converted, format, size);
    if (pixels == nullptr)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(), "Texture2DArray: format %d cannot be converted for upload", static_cast<int>(m_Format));
        return;
    }
    GetGfxDevice().UploadTexture2DArray(m_TexID, GfxBytes(pixels, size), m_Width, m_Height, m_Depth, format, m_MipCount, 0);
    RegisterTextureID(m_TexID, this);
    ApplySettings();
    GetGfxDevice().SetTextureName(m_TexID, GetName());
    m_IsUploaded = true;
    // From here on GetData returns null and SetSliceData refuses, until InitTexture or a read
    // brings a new buffer.
    if (!m_IsReadable)
        FreeData();
}

// The second argument has no effect: the whole mip chain is requested.
void Texture2DArray::FillAsyncUploadCommand(TextureUploadCommand& command, int)
{
    command.mipCount = m_MipCount;
    FillBufferUploadCommand(command, CalculateImageMipMapSize(m_Width, m_Height, m_Format, command.mipCount) * static_cast<uint64_t>(m_Depth));
}

// The order of the fields and Align calls is the stored layout, shared by reading and writing, so
// a change on one side is a change of the format.
template<class TransferFunction>
void Texture2DArray::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The enum and the 64-bit size travel as plain 32-bit locals. When reading, m_DataSize is set
    // later by ReadPixelBuffer, from the length stored with the image data.
    int format = static_cast<int>(m_Format);
    uint32_t dataSize = static_cast<uint32_t>(m_DataSize);
    transfer.Transfer(m_Width, "m_Width", 0x10);
    transfer.Transfer(m_Height, "m_Height", 0x10);
    transfer.Transfer(m_Depth, "m_Depth", 0x10);
    transfer.Transfer(format, "m_Format");
    transfer.Transfer(m_MipCount, "m_MipCount", 0x10);
    transfer.Transfer(dataSize, "m_DataSize", 0x10);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Align();
    bool accepted = true;
    if constexpr (IsArrayReadTransfer<TransferFunction>())
    {
        m_Format = static_cast<TextureFormat>(format);
        accepted = CheckReadShape("Texture2DArray", kMaxRecordSide, m_Depth, false);
        // The slice size is not stored but derived: 420 bytes in 5 slices give 84. It stays 0 for
        // a refused or empty record, and UploadTexture does nothing with a slice size of 0.
        m_SliceSize = (accepted && dataSize != 0 && m_Depth > 0) ? dataSize / static_cast<uint32_t>(m_Depth) : 0;
        SetTexelSize(1.0f / std::max(m_Width, 1), 1.0f / std::max(m_Height, 1));
    }
    // Runs for a refused record too, so that its bytes are consumed and the reader stands at the
    // right place. Only then is the record dropped.
    TransferImageData(transfer, 0, !m_IsReadable && (transfer.GetFlags() & 1u) == 0);
    if (!accepted)
        DropRefusedRecord();
}

// The template's body is in a source file, so callers in other source files link against these
// five instances. A further transfer type needs its own line here.
template void PixelBufferTexture::TransferImageData<BinaryWriteTransfer>(BinaryWriteTransfer&, uint64_t, bool);
template void PixelBufferTexture::TransferImageData<BinaryReadTransfer>(BinaryReadTransfer&, uint64_t, bool);
template void PixelBufferTexture::TransferImageData<PPtrRemapTransfer>(PPtrRemapTransfer&, uint64_t, bool);
template void PixelBufferTexture::TransferImageData<TypeTreeBuildTransfer>(TypeTreeBuildTransfer&, uint64_t, bool);
template void PixelBufferTexture::TransferImageData<TypeTreeReadTransfer>(TypeTreeReadTransfer&, uint64_t, bool);

IMPLEMENT_OBJECT_SERIALIZE(Texture2DArray)
INSTANTIATE_TEMPLATE_TRANSFER(Texture2DArray)

// ---------------------------------------------------------------------------------------------
// Texture3D

bool Texture3D::InitTexture(int width, int height, int depth, TextureFormat format, bool mipChain)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int id = GetInstanceID();
    if (!IsVolumeSizePowerOfTwoOrZero(width) || !IsVolumeSizePowerOfTwoOrZero(height) || !IsVolumeSizePowerOfTwoOrZero(depth))
    {
        // A size that is not a power of two needs support level 1 without mips and level 2 with
        // them, so 100x64x64 can be accepted plain and refused with a mip chain.
        if (caps.npotSupport < (mipChain ? 2 : 1))
        {
            LogStringFormat(__FILE__, __LINE__, kLogModeError, id, "NPOT Texture3D is not supported (%dx%dx%d)", width, height, depth);
            return false;
        }
    }
    if (!IsValidTextureFormat(format))
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, id, "Invalid texture format (%d) for Texture3D", static_cast<int>(format));
        return false;
    }
    if (IsCompressedTextureFormat(format))
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, id, "Texture3D does not support compressed formats (format %d)", static_cast<int>(format));
        return false;
    }
    // The casts turn negative sizes into huge ones, -1 into 4294967295, so one comparison covers
    // both ends. Zero passes and counts as 1 in the size, but UploadTexture returns for such a
    // volume.
    if (static_cast<unsigned>(width) > kMaxVolumeSize || static_cast<unsigned>(height) > kMaxVolumeSize || static_cast<unsigned>(depth) > kMaxVolumeSize)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, id, "Texture3D has out of range width / height / depth (%dx%dx%d, max allowed %d)", width, height, depth, static_cast<int>(kMaxVolumeSize));
        return false;
    }
    // Here the depth takes part in the level count, so 4x4x16 gets 5 levels.
    StoreShape(width, height, depth, format, mipChain ? CalculateMipMapCount3D(width, height, depth) : 1);
    const uint64_t size = CalculateVolumeSize(width, height, depth, format, m_MipCount);
    if (size >= kArrayTextureByteLimit)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, id, "Texture3D (%dx%dx%d) is too large, currently up to 2GB is allowed", width, height, depth);
        return false;
    }
    // One block of slack past the volume: block readers may touch a whole block at the end.
    return ReplacePixels(size, 0, GetTextureFormatBlockBytes(format), 0xCD);
}

bool Texture3D::SetVolumeData(const void* data, uint64_t size)
{
    if (data == nullptr)
    {
        ErrorStringInstance("Texture3D: the volume data buffer is null", GetInstanceID());
        return false;
    }
    // The size covers all levels, 292 bytes for 4x4x4 at 4 bytes a pixel with 3 mips, and excludes
    // the slack block after them.
    if (m_Data == nullptr || size != m_DataSize)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(), "Texture3D: volume data of %llu bytes does not match the texture's %llu bytes",
                        static_cast<unsigned long long>(size), static_cast<unsigned long long>(m_DataSize));
        return false;
    }
    std::memcpy(m_Data, data, size);
    return true;
}

void Texture3D::RebuildMipMap()
{
    if (m_MipCount == 1 || m_Data == nullptr)
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        ErrorStringInstance("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    // Does for a volume what SlicesFitBuffer does for an array: the stored shape is trusted only
    // if the buffer can hold it.
    if (!IsValidTextureFormat(m_Format) || CalculateVolumeSize(m_Width, m_Height, m_Depth, m_Format, m_MipCount) > m_DataSize)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(), "Texture3D: %llu bytes of pixel data do not hold a %dx%dx%d volume with %d mips",
                        static_cast<unsigned long long>(m_DataSize), m_Width, m_Height, m_Depth, m_MipCount);
        return;
    }
    // The real depth is passed, so each level is reduced in all three directions.
    CreateMipMaps(m_Data, m_Width, m_Height, m_Depth, m_Format);
}

void Texture3D::UploadTexture()
{
    if (!GetGraphicsCaps().has3DTexture || !IsGfxDevice() || m_Width < 1 || m_Height < 1 || m_Depth < 1)
        return;
    // A missing buffer is allowed here, unlike in Texture2DArray::UploadTexture; only a buffer
    // that is present has to match the shape.
    if (m_Data != nullptr && (!IsValidTextureFormat(m_Format) || CalculateVolumeSize(m_Width, m_Height, m_Depth, m_Format, m_MipCount) > m_DataSize))
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(), "Texture3D: %llu bytes of pixel data do not hold a %dx%dx%d volume with %d mips",
                        static_cast<unsigned long long>(m_DataSize), m_Width, m_Height, m_Depth, m_MipCount);
        return;
    }
    std::vector<uint8_t> converted;
    int format = 0;
    uint64_t size = 0;
    const uint8_t* pixels = PrepareDevicePixels(converted, format, size);
    // Null means a failed conversion only when there was a buffer to convert. Without one it leads
    // on to the empty volume below.
    if (pixels == nullptr && m_Data != nullptr)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(), "Texture3D: format %d cannot be converted for upload", static_cast<int>(m_Format));
        return;
    }
    // A non-readable volume uploaded once has no buffer left: the device gets an empty one.
    GetGfxDevice().UploadTexture3D(m_TexID, GfxBytes(pixels, pixels != nullptr ? size : 0), m_Width, m_Height, m_Depth, format, GetMipmapCount(), 0);
    RegisterTextureID(m_TexID, this);
    ApplySettings();
    GetGfxDevice().SetTextureName(m_TexID, GetName());
    m_IsUploaded = true;
    if (!m_IsReadable)
        FreeData();
}

void Texture3D::FillAsyncUploadCommand(TextureUploadCommand& command, int)
{
    command.mipCount = m_MipCount;
    FillBufferUploadCommand(command, CalculateVolumeSize(m_Width, m_Height, m_Depth, m_Format, command.mipCount));
}

template<class TransferFunction>
void Texture3D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Set before the fields, because the choice between m_MipMap and m_MipCount below depends on
    // the record's version.
    transfer.SetVersion(2);
    int format = static_cast<int>(m_Format);
    uint32_t dataSize = static_cast<uint32_t>(m_DataSize);
    bool mipMap = false;
    transfer.Transfer(m_Width, "m_Width", 0x10);
    transfer.Transfer(m_Height, "m_Height", 0x10);
    transfer.Transfer(m_Depth, "m_Depth", 0x10);
    transfer.Transfer(format, "m_Format");
    if (transfer.IsVersionSmallerOrEqual(1))
        transfer.Transfer(mipMap, "m_MipMap");
    else
        transfer.Transfer(m_MipCount, "m_MipCount", 0x10);
    transfer.Align();
    transfer.Transfer(dataSize, "m_DataSize", 0x10);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Align();
    uint64_t extra = 0;
    bool accepted = true;
    if constexpr (IsArrayReadTransfer<TransferFunction>())
    {
        m_Format = static_cast<TextureFormat>(format);
        // Version 1 records hold only a flag. It becomes a full chain, 6 levels for 32x16x16, and
        // must do so before CheckReadShape tests the count.
        if (transfer.IsVersionSmallerOrEqual(1))
            m_MipCount = mipMap ? CalculateMipMapCount3D(m_Width, m_Height, m_Depth) : 1;
        accepted = CheckReadShape("Texture3D", kMaxVolumeSize, m_Depth, true);
        // A volume has no slice size: the mips of one depth slice do not lie together, so there is
        // no stride to step by.
        m_SliceSize = 0;
        // Allocates the same slack block as InitTexture. The bytes are not part of the record, and
        // the block size is looked up only for a valid format.
        extra = IsValidTextureFormat(m_Format) ? GetTextureFormatBlockBytes(m_Format) : 0;
        SetTexelSize(1.0f / std::max(m_Width, 1), 1.0f / std::max(m_Height, 1));
    }
    TransferImageData(transfer, extra, !m_IsReadable && (transfer.GetFlags() & 1u) == 0);
    if (!accepted)
        DropRefusedRecord();
}

IMPLEMENT_OBJECT_SERIALIZE(Texture3D)
INSTANTIATE_TEMPLATE_TRANSFER(Texture3D)

// ---------------------------------------------------------------------------------------------
// Level fills of the upload images of Texture2D

void CopyCompressedLevel(const SharedTextureData& source, uint8_t* destination, int destinationWidth, int destinationHeight, int image)
{
    const int lastMip = std::max(source.GetMipCount(), 1) - 1;
    // Limited to the last level the source has, so GetMipOffset is not asked for one beyond it.
    const int level = std::min(ComputeMipLevelOffset(source.GetWidth(), source.GetHeight(), destinationWidth, destinationHeight), lastMip);
    const uint8_t* data = source.GetData();
    if (data == nullptr || destination == nullptr)
        return;
    // First the step to the image, then the step to the level inside that image's own mip chain.
    const uint8_t* levelData = data + static_cast<uint64_t>(image) * source.GetImageSize() + source.GetMipOffset(level);
    PadCompressedImage(source.GetFormat(), levelData, std::max(source.GetWidth() >> level, 1), std::max(source.GetHeight() >> level, 1), destination, destinationWidth,
                       destinationHeight, true);
}

void FillUploadImageLevel(const SharedTextureData& source, SharedTextureData& destination, int image, int level, bool padded, bool scale)
{
    if (source.GetWidth() == 0 || source.GetHeight() == 0 || destination.GetData() == nullptr || source.GetData() == nullptr)
        return;
    // The index must exist in both blocks, since the same number selects the image to read and the
    // one to write. A bad index or level leaves the destination unchanged and logs nothing.
    if (image < 0 || image >= source.GetImageCount() || image >= destination.GetImageCount() || level < 0 || level >= std::max(destination.GetMipCount(), 1))
        return;
    const int width = std::max(destination.GetWidth() >> level, 1), height = std::max(destination.GetHeight() >> level, 1);
    // Padding has a path of its own only for compressed destinations; uncompressed ones go through
    // the extraction below even when padded is set.
    if (padded && IsCompressedTextureFormat(destination.GetFormat()))
    {
        CopyCompressedLevel(source, destination.GetImageData(image) + destination.GetMipOffset(level), width, height, image);
        return;
    }
    ImageRef view;
    if (!destination.GetImageReference(&view, image, level))
        return;
    TextureDecodeTarget from;
    // The field takes a mutable pointer, hence the cast; this function writes nothing through it.
    from.data = const_cast<uint8_t*>(source.GetData());
    from.bytesPerImage = source.GetImageSize();
    from.width = source.GetWidth();
    from.height = source.GetHeight();
    from.imageCount = source.GetImageCount();
    from.format = static_cast<int>(source.GetFormat());
    from.mipCount = std::max(source.GetMipCount(), 1);
    // The result lands in the destination block through view, which refers to the chosen level.
    ExtractTextureImage(from, view, scale ? 2 : 0, true, image);
}
