#pragma once

// Texture2D: the image asset. Pixels live in a SharedTextureData block (mirrored by the layout
// fields here); the GPU gets them from Texture2D::UploadTexture, directly or through a converted
// main image and an unscaled (padded) second texture when the device cannot sample the size or
// format as stored. Cubemap derives from it.

#include "Runtime/Graphics/Texture.h"

#include <cstdint>
#include <vector>

// Texture flag bits.
enum
{
    kTexFlagMipChain = 1 << 0,
    kTexFlagDontInitializePixels = 1 << 2,
    kTexFlagKeepGpuTextures = 1 << 3,
    kTexFlagNativeTexture = 1 << 4,
    kTexFlagDeviceUploadFlag = 1 << 5,
    kTexFlagCrunched = 1 << 6,
};

// The largest side a 2D texture (and so an image decoded into one) may have.
constexpr int kMaxTextureDimension = 16384;

// Upload record of Texture2D::UploadTexture, consumed by UploadTexture2DData.
struct Texture2DUploadRecord
{
    TextureID textureId = 0;
    uint8_t* data = nullptr;
    uint64_t dataSize = 0;
    int width = 0, height = 0, mipCount = 0, format = 0;
    int forcedFallbackFormat = 4;
    int uploadFlags = 1;
    int usageMode = 0;
    int colorSpace = 0;
    int masterTextureLimit = 0;
    GfxDevice* device = nullptr;
    bool padded = false;
    bool downscaleFallback = false;
};
enum { kUploadFlagAlways = 1, kUploadFlagReadable = 2, kUploadFlagCrunched = 4, kUploadFlagDevice8 = 8 };

bool UploadTexture2DData(Texture2DUploadRecord& record);
// A streamed 2D chain to the device in the pixel forms its interface takes: RGBA32, R8 and
// RGBAHalf as they are, other uncompressed formats converted to RGBA32 level by level; compressed
// data goes as it is. False (logged) when a conversion fails.
bool UploadStreamedTexture2DLevels(GfxDevice& device, TextureID id, const uint8_t* data, size_t size, int width, int height, TextureFormat format, int mipCount);

// The device interface's pixel form (kGfxFormat*) of a texture format, or -1 when its pixels go to
// the device converted to RGBA32.
int GetDeviceUploadFormat(TextureFormat format);
// Every level of a mip chain (level 0 width x height) converted into RGBA32; false when a level
// cannot be decoded.
bool ConvertMipChainToRGBA32(const uint8_t* data, int width, int height, TextureFormat format, int mipCount, std::vector<uint8_t>& out);

// Size of the GPU texture along one axis for a data size.
int ComputeGLTextureSize(int size, bool mipmapped, TextureFormat format);
bool HasNpotSupport(bool mipmapped);
int ComputeMipLevelOffset(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight);
void SwapTextureDataEndianness(TextureFormat format, uint8_t* data, size_t byteCount);

class Texture2D;

// Visits every pixel of a texture's first image, row by row from y 0: (texture, pixel address, x,
// y, width, height). Byte stepping advances by the format's bytes per pixel, 16-bit stepping by
// that rounded down to whole 16-bit units. The pixel block is made private first; the walk covers
// the block's own size (the GPU copy may be padded larger), and a texture without pixels is not
// visited.
typedef void (*TexturePixelFunction)(Texture2D* texture, uint8_t* pixel, int x, int y, int width, int height);
enum TexturePixelStep
{
    kTexturePixelStepBytes,
    kTexturePixelStep16,
};
void ForEachTexturePixel(Texture2D& texture, TexturePixelFunction function, TexturePixelStep step = kTexturePixelStepBytes);

class Texture2D : public Texture
{
    ZOLVA_DECLARE_CLASS(Texture2D, Texture)
    DECLARE_OBJECT_SERIALIZE()
public:
    Texture2D(MemLabelId label, ObjectCreationMode mode);
    ~Texture2D() override;

    void MainThreadCleanup() override;
    // Creates and destroys the texture streaming manager with the class.
    static void InitializeClass();
    static void CleanupClass();
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void PostRead() override { PrepareAfterRead(); }
    virtual void PrepareAfterRead();
    void Reset() override;
    size_t GetRuntimeMemorySize() const override { return 256; }

    void ApplySettings() override;
    TextureID GetUnscaledTextureID() const override { return m_HasUnscaledTexture ? m_UnscaledTexID : m_TexID; }
    int GetGLWidth() const override { return m_GLWidth; }
    int GetGLHeight() const override { return m_GLHeight; }
    Vector2f GetNpotTexelSize() const override;
    bool IsNpotAllowed() const override;
    bool IsReloadable() const override;
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetDimension() const override { return m_TextureDimension; }
    void FillAsyncUploadCommand(TextureUploadCommand& command, int mipSkip) override;
    bool AwaitStreamedUpload() override;
    bool GetIsReadable() const override { return m_IsReadable; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;
    bool ExtractImage(ImageRef* image, int blitMode, bool fitMipToImage, int imageIndex) const override;

    virtual void UploadTexture(int ignored = 0);
    virtual TextureFormat GetTextureFormat() const { return m_TextureFormat; }
    virtual bool InitTexture(int width, int height, TextureFormat format, uint32_t flags = kTexFlagMipChain, int imageCount = 1, int mipCount = -1, void* nativeTexture = nullptr, int nativeDimension = 2);
    virtual void UpdateImageData();
    virtual void UpdateImageDataDontTouchMipmap();
    virtual void RebuildMipMap();

    void InitTextureInternal(int width, int height, TextureFormat format, uint64_t imageSize, uint32_t flags, int imageCount, int mipCount);
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    // Scripts can no longer read the pixels; the CPU copy goes after the next upload.
    void MakeNoLongerReadable();
    int CountDataMipmaps() const;
    void DestroyGpuTextures();
    void ReleaseAll();
    void SetStreamingIndex(int index) { m_StreamingIndex = index; }
    int GetStreamingIndex() const { return m_StreamingIndex; }
    bool QueueStreamedUploadForMip(int mipSkip);
    bool GetStreamingMipmaps() const { return m_StreamingMipmaps; }
    void SetStreamingMipmaps(bool value) { m_StreamingMipmaps = value; }
    int GetStreamingMipmapsPriority() const { return m_StreamingMipmapsPriority; }
    void SetStreamingMipmapsPriority(int value) { m_StreamingMipmapsPriority = value; }
    int GetCompleteImageSize() const { return m_CompleteImageSize; }

    void UnshareTextureData();
    bool SetSharedTextureData(SharedTextureData* block);
    SharedTextureData* GetSharedTextureData() const { return m_TexData; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    uint32_t GetTextureFlags() const { return m_TextureFlags; }
    bool IsUploaded() const { return m_IsUploaded; }
    bool HasUnscaledTexture() const { return m_HasUnscaledTexture; }
    bool IsMadeUnreadable() const { return m_MadeUnreadable; }
    int GetImageCount() const { return m_ImageCount; }

    void CreateUploadImages(SharedTextureData** mainImage, SharedTextureData** unscaledImage);
    SharedTextureData* AllocateConvertedImage(TextureFormat format) const;

    // Pixel access (CPU copy; Apply uploads the changes).
    bool CheckReadable() const;
    ColorRGBAf GetPixel(int image, int x, int y) const;
    ColorRGBAf GetPixelBilinear(int image, float u, float v) const;
    void SetPixel(int image, int x, int y, const ColorRGBAf& color);
    bool GetPixels(int x, int y, int blockWidth, int blockHeight, int mip, ColorRGBAf* out, int image = 0) const;
    bool GetPixels32Block(int x, int y, int blockWidth, int blockHeight, int mip, ColorRGBA32* out, int image = 0) const;
    bool GetPixels32(int mip, ColorRGBA32* buffer, int bufferSize) const;
    void SetPixels(int x, int y, int blockWidth, int blockHeight, const ColorRGBAf* colors, int count, int mip, int image);
    void SetPixels32(int mip, const ColorRGBA32* colors, int count);
    void SetBlockOfPixels32(int x, int y, int blockWidth, int blockHeight, int mip, const ColorRGBA32* colors);
    bool GetWriteImageReference(ImageRef* image, int imageIndex, int mip);
    void ReadPixels(int image, int left, int bottom, int width, int height, int destX, int destY, uint32_t flags);

protected:
    int m_TextureDimension = 0;
    int m_Width = 0;
    int m_Height = 0;
    TextureFormat m_TextureFormat = static_cast<TextureFormat>(-1);
    int m_CompleteImageSize = 0;
    int m_ImageCount = 0;
    int m_GLWidth = 0;
    int m_GLHeight = 0;
    uint32_t m_TextureFlags = 0;
    bool m_PowerOfTwo = true;
    bool m_IsUploaded = false;
    bool m_HasUnscaledTexture = false;
    bool m_IsReadable = true;
    bool m_StreamingMipmaps = false;
    int m_StreamingMipmapsPriority = 0;
    bool m_MadeUnreadable = false;
    TextureID m_UnscaledTexID = 0;
    int m_StreamingIndex = -1;
    SharedTextureData* m_TexData = nullptr;
    mutable bool m_ReportedUnreadable = false;

    void UploadImage(SharedTextureData* image, TextureID id, int uploadFlags, int mipCount, bool padded);
    template<class TransferFunction> void TransferPixelData(TransferFunction& transfer, int mipCount, bool mipMapFlag);
};
