#pragma once

// Texture: the base of every sampled image (2D, cube, arrays, volumes, render textures). It owns
// the GPU id, the sampler settings, the colour and usage information the device needs, where its
// pixel data lies in a resource file, and the process-wide texture state (master texture limit,
// anisotropic filtering mode, the id -> texture map).

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialization/StreamingInfo.h"

#include <cstdint>

// The common part of an asynchronous upload of a texture's streamed pixels; the texture class
// adds its format, sizes and file location.
struct TextureUploadCommand
{
    TextureID textureId = 0;
    core::string name;
    int forcedFallbackFormat = 4;
    bool downscaleFallback = false;
    int imageCount = 1;
    int width = 0, height = 0;
    float mipBias = 0.0f;
    // From the low bit up: mip count (8), aniso (6), dimension (4), usage mode (4), filter (3),
    // wrap U, V, W (2 each).
    uint32_t packedSettings = 0;
    int mipSkip = 0;
    int colorSpace = 0;

    // Filled by the texture class.
    int format = 0;
    core::string path;
    uint64_t offset = 0;
    uint64_t dataSize = 0;
    int mipCount = 0;
    bool hasMipMaps = false;
    bool needsConversion = false;
    bool needsUnscaledTexture = false;
    int convertedFormat = 0;
    int convertedWidth = 0, convertedHeight = 0;
    uint64_t convertedSize = 0;
    int paddedWidth = 0, paddedHeight = 0;
    uint64_t paddedSize = 0;
    // Arrays and volumes: slices (or depth) and the bytes of one slice.
    int depth = 1;
    uint64_t sliceSize = 0;
};

class Texture : public NamedObject
{
    ZOLVA_DECLARE_CLASS(Texture, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Texture(MemLabelId label, ObjectCreationMode mode);
    ~Texture() override;

    void MainThreadCleanup() override;
    void CheckConsistency() override;
    void Reset() override;
    void SetName(const char* name) override;
    // Textures are ordinary unused-asset candidates: the collector treats ignored objects as roots.
    bool IgnoreInUnusedAssetScan() const override { return false; }

    virtual void ApplySettings();
    virtual TextureID GetUnscaledTextureID() const { return m_TexID; }
    virtual int GetGLWidth() const { return GetDataWidth(); }
    virtual int GetGLHeight() const { return GetDataHeight(); }
    virtual Vector2f GetNpotTexelSize() const { return Vector2f(m_TexelSizeX, m_TexelSizeY); }
    virtual bool HasMipMap() const { return m_MipCount > 1; }
    virtual int GetMipmapCount() const { return m_MipCount; }
    virtual int GetSamplingMode() const { return 2; }
    virtual bool IsDepthRenderTexture() const { return false; }
    virtual bool IsNpotAllowed() const { return false; }
    virtual bool IsReloadable() const { return true; }
    virtual bool IsMemoryless() const { return false; }
    virtual bool IsBoundAsMultisampled() const { return false; }
    virtual bool IsRandomWriteEnabled() const { return false; }
    virtual int GetDataWidth() const = 0;
    virtual int GetDataHeight() const = 0;
    virtual int GetSliceCount() const { return 1; }
    virtual int GetDimension() const = 0;
    virtual int GetVRUsage() const { return 0; }
    virtual void FillAsyncUploadCommand(TextureUploadCommand& command, int mipSkip) {}
    virtual bool AwaitStreamedUpload();
    virtual bool GetIsReadable() const { return true; }
    virtual void UnloadFromGfxDevice(bool forceUnloadAll) = 0;
    virtual void UploadToGfxDevice() = 0;
    virtual bool ExtractImage(ImageRef* image, int blitMode, bool fitMipToImage, int imageIndex) const = 0;

    // The same operations under the names the cube classes' callers use for them.
    int GetGPUWidth() const { return GetGLWidth(); }
    int GetGPUHeight() const { return GetGLHeight(); }
    bool HasMipmaps() const { return HasMipMap(); }
    int GetSamplerCompareMode() const { return GetSamplingMode(); }
    bool IsDepthFormat() const { return IsDepthRenderTexture(); }
    bool CanUseNonPowerOfTwo() const { return IsNpotAllowed(); }
    bool HasPixelData() const { return IsReloadable(); }
    bool GetBindMultisampled() const { return IsBoundAsMultisampled(); }
    void FillAsyncUploadRequest(TextureUploadCommand& request, int mipSkip) { FillAsyncUploadCommand(request, mipSkip); }
    bool FinishAsyncUpload() { return AwaitStreamedUpload(); }
    bool IsReadable() const { return GetIsReadable(); }
    void UnloadFromDevice(bool force) { UnloadFromGfxDevice(force); }
    void UploadToDevice() { UploadToGfxDevice(); }

    TextureID GetTextureID() const { return m_TexID; }
    const TextureSettings& GetSettings() const { return m_TextureSettings; }
    TextureSettings& GetSettings() { return m_TextureSettings; }

    void SetFilterMode(int mode);
    int GetFilterMode() const { return m_TextureSettings.m_FilterMode; }
    void SetWrapMode(int mode);
    int GetWrapModeU() const { return m_TextureSettings.m_WrapU; }
    void SetAnisoLevel(int level);
    int GetAnisoLevel() const { return m_TextureSettings.m_Aniso; }
    void SetUsageMode(int mode);
    int GetUsageMode() const { return m_UsageMode; }
    void SetStoredColorSpace(int space);
    void SetStoredColorSpaceNoDirty(int space) { m_ColorSpace = space; }
    int GetStoredColorSpace() const { return m_ColorSpace; }
    // The stored colour space when the project renders in linear space, else 0.
    int GetActiveTextureColorSpace() const;
    void SetTexelSize(float x, float y) { m_TexelSizeX = x; m_TexelSizeY = y; }
    Vector2f GetTexelSize() const { return Vector2f(m_TexelSizeX, m_TexelSizeY); }

    static int GetMasterTextureLimit();
    static void SetMasterTextureLimit(int limit, bool reload = true);
    static int GetAnisotropicFilteringMode();
    static void SetAnisotropicFilteringMode(int mode, bool force = false);
    static void ReloadAll(bool unload = true, bool load = true, bool forceUnloadAll = false);
    static Texture* FindTextureByID(TextureID id);
    // Insert-if-absent and removal of the id -> texture map.
    static void RegisterTextureID(TextureID id, Texture* texture);
    static void UnregisterTextureID(TextureID id);
    static void ResetStaticStateForTests();

    bool QueueStreamedUpload(int mipSkip);
    bool IsStreamedUploadDone() const;
    void BuildAsyncUploadCommand(TextureUploadCommand& command, int mipSkip);
    bool CanReloadFromDisk() const;
    bool TryReloadFromDisk(bool hasPixelData, bool isReadable);

    const StreamingInfo& GetStreamData() const { return m_StreamData; }
    StreamingInfo& GetStreamData() { return m_StreamData; }
    uint32_t GetUpdateCount() const { return m_UpdateCount; }
    // Content written by a copy the texture does not see (a probe render's final copy).
    void IncrementUpdateCount() { ++m_UpdateCount; }
    // The pending streamed upload: {handle, command id} as the queue hook returned them.
    uint64_t GetUploadHandle() const { return m_UploadHandle; }
    uint32_t GetUploadCommandId() const { return m_UploadCommandId; }
    int GetForcedFallbackFormat() const { return m_ForcedFallbackFormat; }
    bool GetDownscaleFallback() const { return m_DownscaleFallback; }

    // Hook the streamed-upload path goes through (the upload manager installs it): queues the
    // command and returns its handle and command id; null handle when nothing was queued.
    typedef bool (*StreamedUploadQueueFn)(Texture& texture, int mipSkip, uint64_t* handle, uint32_t* commandId);
    typedef bool (*StreamedUploadStateFn)(uint64_t handle, uint32_t commandId, bool complete);
    static void SetStreamedUploadHooks(StreamedUploadQueueFn queue, StreamedUploadStateFn state);

protected:
    TextureSettings m_TextureSettings;
    TextureID m_TexID = 0;
    int m_UsageMode = 0;
    int m_ColorSpace = 0;
    int m_ForcedFallbackFormat = 4;
    bool m_DownscaleFallback = false;
    float m_TexelSizeX = 1.0f;
    float m_TexelSizeY = 1.0f;
    int m_MipCount = 1;
    StreamingInfo m_StreamData;
    uint64_t m_UploadHandle = 0;
    uint32_t m_UploadCommandId = 0;
    uint32_t m_UpdateCount = 0;
};
