#pragma once

// Textures of the Metal device: the entry behind each TextureID (texture, second texture, sampler
// settings), uploads, the sampler cache, the per-stage texture and sampler bindings pushed to
// encoders in ranges, and the textures handed to plug-ins, which keep receiving re-uploads of
// the same shape through copies at the end of the next render pass.

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

struct MetalContext;
// Samplers are made once per MetalSamplerSettings and shared by every binding that uses them.
using MTLSamplerState = mtl::SamplerState;

// Sampler settings: filter, wrap U, V, W, anisotropy, flags (bit 0: depth comparison).
struct MetalSamplerSettings
{
    uint8_t bytes[6] = {};
    bool operator<(const MetalSamplerSettings& o) const;
    bool operator==(const MetalSamplerSettings& o) const;
};

struct MetalTextureEntry
{
    std::shared_ptr<mtl::Texture> texture;
    std::shared_ptr<mtl::Texture> secondTexture;
    MetalSamplerSettings sampler;
    // Handed out through the native-pointer query: re-uploads are copied into that texture.
    bool tracked = false;
    // The frame that last bound the texture; once the GPU has completed it, an upload of the
    // same shape may write the texture in place.
    int32_t lastUseFrame = -1;
};

// The entry of an id (null without one; an id past the table logs the range error).
MetalTextureEntry* GetMetalTextureEntry(TextureID id);
void RegisterTexture(TextureID id, std::shared_ptr<mtl::Texture> texture);
void RemoveTexture(TextureID id);
void SetSecondTexture(TextureID id, std::shared_ptr<mtl::Texture> texture);
// Forgets every entry (device destruction).
void RemoveAllMetalTextures();

enum { kMetalTextureSlots = 64, kMetalSamplerSlots = 16 };

// What a plug-in's texture-update callback receives (events 7, begin, and 8, end): it may set
// data to pixels of the reported format covering the whole texture.
struct MetalTextureUpdateParams
{
    void* data;
    uint32_t userData;
    TextureID textureID;
    uint32_t format;
    uint32_t width;
    uint32_t height;
    uint32_t bytesPerPixel;
};
enum { kMetalPluginTextureUpdateBegin = 7, kMetalPluginTextureUpdateEnd = 8 };

struct MetalBindingRange
{
    int32_t firstBound = -1, firstChanged = -1, lastBound = 0, lastChanged = 0;
    void Mark(int slot);
};

class MetalTextureBindings
{
public:
    MetalTextureBindings();
    ~MetalTextureBindings();

    // dimension: 2 2D, 3 3D, 4 cube, 5 2D array, 6 cube array; sliceStride: bytes between faces
    // or slices of the source (0: consecutive).
    void UploadTexture(TextureID id, int dimension, int textureFormat, const uint8_t* source, size_t sourceSize, size_t sliceStride, int width,
                       int height, int depth, int mipCount, bool sRGB);
    // false when the region lies outside the texture's level or data does not cover it.
    bool UploadTextureSubData2D(TextureID id, const void* data, size_t dataSize, int mip, int x, int y, int width, int height, int textureFormat);
    void SetTextureParams(TextureID id, const GfxTextureSamplingParams& params);
    void* GetNativeTexturePointer(TextureID id);

    // Binding: false for id 0 without entry (the slot is left as it is).
    bool SetTexture(int stage, int textureIndex, int samplerIndex, TextureID id);
    // kind: 0 compute, 1 vertex, 2 fragment encoder; all: every bound slot, else the changed ones.
    void ApplyBindings(int stage, int kind, mtl::CommandEncoder* encoder, bool all);
    void ApplyAllRenderBindings(mtl::RenderCommandEncoder* encoder);
    void ApplyComputeBindings(mtl::ComputeCommandEncoder* encoder, int stage);
    void FlushPendingTextureCopies(MetalContext& context);
    std::shared_ptr<MTLSamplerState> GetSampler(const MetalSamplerSettings& settings);
    // Forgets the stage's bindings.
    void ResetStage(int stage);

    const std::shared_ptr<mtl::Texture>& BoundTexture(int stage, int slot) const { return m_Textures[stage][slot]; }
    const std::shared_ptr<MTLSamplerState>& BoundSampler(int stage, int slot) const { return m_Samplers[stage][slot]; }
    const MetalBindingRange& TextureRange(int stage) const { return m_TextureRanges[stage]; }
    size_t SamplerCacheSize() const { return m_SamplerCache.size(); }
    size_t PendingCopies() const { return m_PendingCopies.size(); }
    const MetalTextureEntry& DefaultEntry();

private:
    void WriteTextureLevels(TextureID id, mtl::Texture& texture, int dimension, int textureFormat, int uploadFormat, const uint8_t* source,
                            size_t sourceSize, size_t sliceStride, int width, int height, int depth, int mips);
    std::map<MetalSamplerSettings, std::shared_ptr<MTLSamplerState>> m_SamplerCache;
    std::shared_ptr<mtl::Texture> m_Textures[3][kMetalTextureSlots];
    MetalBindingRange m_TextureRanges[3];
    std::shared_ptr<MTLSamplerState> m_Samplers[3][kMetalSamplerSlots];
    MetalSamplerSettings m_SamplerSettings[3][kMetalSamplerSlots];
    MetalBindingRange m_SamplerRanges[3];
    MetalTextureEntry m_Default;
    struct PendingCopy
    {
        std::shared_ptr<mtl::Texture> texture;
        TextureID id;
    };
    std::vector<PendingCopy> m_PendingCopies;
};

// The textures handed out through the native-pointer query, by id.
class MetalReformatMap
{
public:
    std::shared_ptr<mtl::Texture> Get(TextureID id) const;
    void Insert(TextureID id, std::shared_ptr<mtl::Texture> texture);
    void Erase(TextureID id);

private:
    mutable std::mutex m_Mutex;
    std::map<TextureID, std::shared_ptr<mtl::Texture>> m_Map;
};
MetalReformatMap& GetMetalReformatMap();
