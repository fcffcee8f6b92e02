#pragma once

// Pixel buffers turned into textures of the selected API, and the video sampling on top. The
// pixel buffers are CPU memory (32-bit BGRA rows); a texture made from one holds its pixels
// converted to RGBA under a texture name, with its sampling state. A cache tracks the textures
// it made; a flush drops the ones no longer referenced.

#include <cstdint>
#include <memory>
#include <vector>

struct CVPixelBuffer
{
    int width = 0;
    int height = 0;
    size_t bytesPerRow = 0;
    std::vector<uint8_t> bgra;
};
using CVPixelBufferRef = std::shared_ptr<CVPixelBuffer>;

struct CVTexture
{
    uint32_t name = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    bool linearFilter = false;
    bool clampToEdge = false;
};
using CVTextureRef = std::shared_ptr<CVTexture>;

struct CVTextureCacheObject
{
    std::vector<std::weak_ptr<CVTexture>> textures;
};
using CVTextureCacheRef = std::shared_ptr<CVTextureCacheObject>;

// A test hook: the next cache or texture creation fails with this status (0: none).
void SetCVTextureCacheFailureForTests(int cacheStatus, int textureStatus);

CVTextureCacheRef CreateCVTextureCache();
void FlushCVTextureCache(const CVTextureCacheRef& cache);
CVTextureRef CreateTextureFromCVTextureCache(const CVTextureCacheRef& cache, const CVPixelBufferRef& image, int width, int height);
uintptr_t GetGLTextureFromCVTextureCache(const CVTextureRef& texture);
void* GetMetalTextureFromCVTextureCache(const CVTextureRef& texture);
uintptr_t GetTextureFromCVTextureCache(const CVTextureRef& texture);
CVPixelBufferRef CreatePixelBufferForCVTextureCache(int width, int height);
CVTextureRef CreateCVTextureWithPixelBuffer(const CVTextureCacheRef& cache, int width, int height, CVPixelBufferRef* pixelBuffer);

struct CMVideoSampling
{
    CVTextureCacheRef cvTextureCache;
    CVTextureRef cvTextureCacheTexture;
    CVPixelBufferRef cvImageBuffer;
};
void InitVideoSampling(CMVideoSampling* sampling);
void ReleaseVideoSampling(CMVideoSampling* sampling);
// The sample buffer is the decoded frame's pixel buffer. The texture handle, or 0.
uintptr_t SampleVideoFrame(CMVideoSampling* sampling, const CVPixelBufferRef& sampleBuffer, int* width, int* height);
uintptr_t LastSampledTexture(CMVideoSampling* sampling);
