#pragma once

// Textures whose pixels are one plain CPU byte buffer (not a shared pixel block): Texture2DArray
// (slices of one size and format), Texture3D (a volume) and CubemapArray (cubes of six square
// faces). Checked when set up (each failed check logs with the instance id and returns false),
// uploaded whole, freed after upload unless readable.

#include "Runtime/Graphics/Texture.h"

#include <cstdint>
#include <vector>

class SharedTextureData;

// The part the buffer-backed textures share: size, format, the buffer and its upload state. It is
// not a class of its own in the type registry: the registered classes below name Texture as
// their base.
class PixelBufferTexture : public Texture
{
public:
    typedef Texture Super;
    PixelBufferTexture(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode) {}
    ~PixelBufferTexture() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void PostRead() override { PrepareAfterRead(); }
    virtual void PrepareAfterRead() { QueueStreamedUpload(GetMipmapCount()); }
    void Reset() override;
    size_t GetRuntimeMemorySize() const override { return static_cast<size_t>(m_DataSize); }
    bool IsReloadable() const override { return m_Data != nullptr || CanReloadFromDisk(); }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    bool GetIsReadable() const override { return m_IsReadable; }
    void UnloadFromGfxDevice(bool) override { DestroyGpuTexture(); }
    void UploadToGfxDevice() override;
    bool ExtractImage(ImageRef* image, int blitMode, bool fitMipToImage, int imageIndex) const override;

    // updateMipmaps: RebuildMipMap first; then UploadTexture.
    void Apply(bool updateMipmaps);
    void DestroyGpuTexture();
    virtual void RebuildMipMap() = 0;
    virtual void UploadTexture() = 0;

    TextureFormat GetTextureFormat() const { return m_Format; }
    const uint8_t* GetData() const { return m_Data; }
    uint8_t* GetData() { return m_Data; }
    uint64_t GetDataSize() const { return m_DataSize; }
    uint64_t GetSliceSize() const { return m_SliceSize; }
    bool IsUploaded() const { return m_IsUploaded; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }

protected:
    void FreeData();
    // The buffer holds `slices` slices of the slice size, each holding its mip chain (else logged).
    bool SlicesFitBuffer(int slices) const;
    // The buffer: size bytes (at least 1) under the texture label, alignment 32; null on failure.
    static uint8_t* AllocatePixels(uint64_t size);
    // Logs "<kind> has out of range <what> (got V max supported M)" unless 1 <= value <= max.
    bool CheckDimensionInRange(const char* kind, const char* what, int64_t value, int64_t max) const;
    // Creation's last step, once the shape is stored and the size checked: a new buffer of
    // size + padding bytes filled with `fill` takes the place of the old one. Until it exists
    // nothing changes, so a failed allocation leaves the old pixels (a shape that no longer
    // matches them is caught by SlicesFitBuffer before any use).
    bool ReplacePixels(uint64_t size, uint64_t sliceSize, uint64_t padding, uint8_t fill);
    // Creation stores the shape before its size check; the shape stays if the check fails.
    void StoreShape(int width, int height, int depth, TextureFormat format, int mipCount)
    {
        m_Width = width;
        m_Height = height;
        m_Depth = depth;
        m_Format = format;
        m_MipCount = mipCount;
    }
    // The pixels in one of the device interface's forms (deviceFormat, a kGfxFormat*): the buffer
    // itself when its format is one, else every slice (or volume level) converted to RGBA32 into
    // `converted`. Null when the buffer is missing or a level cannot be converted.
    const uint8_t* PrepareDevicePixels(std::vector<uint8_t>& converted, int& deviceFormat, uint64_t& size) const;
    // The common part of the streamed-upload command of the three classes.
    void FillBufferUploadCommand(TextureUploadCommand& command, uint64_t dataSize);
    // Reading: drops the old buffer and GPU texture, then allocates `bytes` (plus `extra`) unless
    // the image data is empty and the pixels may come through the stream.
    void ReadPixelBuffer(uint32_t bytes, uint64_t extra, bool streamAllowed);
    template<class TransferFunction> void TransferImageData(TransferFunction& transfer, uint64_t extra, bool streamAllowed);
    // The largest side and slice count a stored array or cube record may have (the 2D limit).
    static constexpr int kMaxRecordSide = 16384;
    // Reading, before any size is derived from the record: format, sides (1 to maxSide), slice
    // count, mip count (at most a full chain; volumes halve their depth too) and the 64-bit byte
    // total (below 2 GiB) are checked. False after an error naming the record; an all-zero shape
    // (a texture written before it was set up) is accepted without one.
    bool CheckReadShape(const char* kind, int maxSide, int64_t slices, bool volume) const;
    // A refused record keeps no pixels, no stream and an empty shape, so no later step computes
    // with its numbers.
    void DropRefusedRecord();

    int m_Width = 0;
    int m_Height = 0;
    int m_Depth = 0;
    TextureFormat m_Format = TextureFormat::ARGB32;
    uint8_t* m_Data = nullptr;
    uint64_t m_DataSize = 0;
    uint64_t m_SliceSize = 0;
    bool m_IsUploaded = false;
    bool m_IsReadable = true;
};

class Texture2DArray : public PixelBufferTexture
{
    ZOLVA_DECLARE_CLASS(Texture2DArray, PixelBufferTexture)
    DECLARE_OBJECT_SERIALIZE()
public:
    Texture2DArray(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}

    int GetSliceCount() const override { return m_Depth; }
    int GetDimension() const override { return kTexDim2DArray; }
    void FillAsyncUploadCommand(TextureUploadCommand& command, int mipSkip) override;

    bool InitTexture(int width, int height, int depth, TextureFormat format, bool mipChain);
    bool Initialize(int width, int height, int depth, TextureFormat format, bool mipChain) { return InitTexture(width, height, depth, format, mipChain); }
    void RebuildMipMap() override;
    void UploadTexture() override;

    int GetDepth() const { return m_Depth; }
    // Copies size bytes into slice `slice`; refused (error) when they are not one slice or the
    // slice is outside the array.
    bool SetSliceData(int slice, const void* data, uint64_t size);
};

class Texture3D : public PixelBufferTexture
{
    ZOLVA_DECLARE_CLASS(Texture3D, PixelBufferTexture)
    DECLARE_OBJECT_SERIALIZE()
public:
    Texture3D(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}

    enum { kMaxVolumeSize = 2048 };
    int GetSliceCount() const override { return m_Depth; }
    int GetDimension() const override { return kTexDim3D; }
    void FillAsyncUploadCommand(TextureUploadCommand& command, int mipSkip) override;

    bool InitTexture(int width, int height, int depth, TextureFormat format, bool mipChain);
    bool Initialize(int width, int height, int depth, TextureFormat format, bool mipChain) { return InitTexture(width, height, depth, format, mipChain); }
    void RebuildMipMap() override;
    void UploadTexture() override;

    int GetDepth() const { return m_Depth; }
    // Copies a whole volume; a null buffer or one of another size is refused with an error.
    bool SetVolumeData(const void* data, uint64_t size);
};

// Bytes of a volume of the format with mipCount levels (each level w x h x d, halving all three;
// a zero extent counts as 1).
uint64_t CalculateVolumeSize(int width, int height, int depth, TextureFormat format, int mipCount);

// Level `level` of image `image` of the destination block, filled from the same image of the
// source block: padded compressed destinations through CopyCompressedLevel, else by the pixel
// extraction of the nearest source level (bilinear scaling when scale is set).
void FillUploadImageLevel(const SharedTextureData& source, SharedTextureData& destination, int image, int level, bool padded, bool scale);
// Copies the source level nearest in size to destinationWidth x destinationHeight (of image
// `image`) into the top-left corner of the destination level, zero-filling the rest.
void CopyCompressedLevel(const SharedTextureData& source, uint8_t* destination, int destinationWidth, int destinationHeight, int image);
