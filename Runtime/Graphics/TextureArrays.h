#pragma once

// Texture2DArray (slices of one size and format) and Texture3D (a volume): pixels in one buffer,
// checked when set up (each failed check logs with the instance id and returns false), uploaded
// whole, freed after upload unless readable.

#include "Runtime/Graphics/Texture.h"

#include <cstdint>

class Texture2DArray : public Texture
{
    ZOLVA_DECLARE_CLASS(Texture2DArray, Texture)
public:
    Texture2DArray(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
    ~Texture2DArray() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void PrepareAfterRead();
    size_t GetRuntimeMemorySize() const override { return m_DataSize; }
    bool IsReloadable() const override { return m_Data != nullptr || CanReloadFromDisk(); }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetSliceCount() const override { return m_Depth; }
    bool GetIsReadable() const override { return m_IsReadable; }
    void UnloadFromGfxDevice(bool) override { DestroyGpuTexture(); }
    void UploadToGfxDevice() override;
    bool ExtractImage(ImageRef* image, int blitMode, bool fitMipToImage, int imageIndex) const override;
    void FillAsyncUploadCommand(TextureUploadCommand& command, int mipSkip) override;

    bool InitTexture(int width, int height, int depth, TextureFormat format, bool mipChain);
    void Apply(bool updateMipmaps);
    void DestroyGpuTexture();
    void RebuildMipMap();
    void UploadTexture();

    int GetDepth() const { return m_Depth; }
    TextureFormat GetTextureFormat() const { return m_Format; }
    const uint8_t* GetData() const { return m_Data; }
    uint32_t GetDataSize() const { return m_DataSize; }
    bool IsUploaded() const { return m_IsUploaded; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }

private:
    void FreeData();
    int m_Width = 0;
    int m_Height = 0;
    int m_Depth = 0;
    TextureFormat m_Format = TextureFormat::RGBA32;
    uint8_t* m_Data = nullptr;
    uint32_t m_DataSize = 0;
    bool m_IsReadable = true;
    bool m_IsUploaded = false;
    uint32_t m_SliceSize = 0;

public:
    int GetDimension() const override { return kTexDim2DArray; }
    uint32_t GetSliceSize() const { return m_SliceSize; }
    // Copies size bytes into slice `slice`; refused (error) when they are not one slice or the
    // slice is outside the array.
    bool SetSliceData(int slice, const void* data, uint64_t size);
};

class Texture3D : public Texture
{
    ZOLVA_DECLARE_CLASS(Texture3D, Texture)
public:
    Texture3D(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
    ~Texture3D() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void PrepareAfterRead();
    size_t GetRuntimeMemorySize() const override { return m_DataSize; }
    bool IsReloadable() const override { return m_Data != nullptr || CanReloadFromDisk(); }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetSliceCount() const override { return m_Depth; }
    bool GetIsReadable() const override { return m_IsReadable; }
    void UnloadFromGfxDevice(bool) override { DestroyGpuTexture(); }
    void UploadToGfxDevice() override;
    bool ExtractImage(ImageRef* image, int blitMode, bool fitMipToImage, int imageIndex) const override;
    void FillAsyncUploadCommand(TextureUploadCommand& command, int mipSkip) override;

    bool InitTexture(int width, int height, int depth, TextureFormat format, bool mipChain);
    void Apply(bool updateMipmaps);
    void DestroyGpuTexture();
    void RebuildMipMap();
    void UploadTexture();

    int GetDepth() const { return m_Depth; }
    TextureFormat GetTextureFormat() const { return m_Format; }
    const uint8_t* GetData() const { return m_Data; }
    uint32_t GetDataSize() const { return m_DataSize; }
    bool IsUploaded() const { return m_IsUploaded; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }

private:
    void FreeData();
    int m_Width = 0;
    int m_Height = 0;
    int m_Depth = 0;
    TextureFormat m_Format = TextureFormat::RGBA32;
    uint8_t* m_Data = nullptr;
    uint32_t m_DataSize = 0;
    bool m_IsReadable = true;
    bool m_IsUploaded = false;

public:
    enum { kMaxVolumeSize = 2048 };
    int GetDimension() const override { return kTexDim3D; }
    // Copies a whole volume; a null buffer or one of another size is refused with an error.
    bool SetVolumeData(const void* data, uint64_t size);
};

// Bytes of a volume of the format with mipCount levels (each level w x h x d, halving all three;
// a zero extent counts as 1).
uint64_t CalculateVolumeSize(int width, int height, int depth, TextureFormat format, int mipCount);
