/*
 * Converts BGRA pixel buffers in memory into RGBA textures, and keeps the current frame and its
 * texture for video sampling. A texture is a converted copy, so later changes to the buffer do not
 * show in it. The cache holds weak references only: a texture lives as long as someone holds its
 * shared pointer. InitVideoSampling must come before SampleVideoFrame, which gives no texture
 * without a cache; each sample drops the previous texture, flushes the cache and converts the new
 * frame.
 */
#include "Classes/Zolva/CVTextureCache.h"

#include "Classes/ShellAssert.h"
#include "Classes/ZolvaAppController.h"
#include "Classes/Zolva/DisplayManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
    int gCacheFailure = 0;
    int gTextureFailure = 0;
    // Names start at 1 because a handle of 0 means no texture.
    uint32_t gNextName = 1;
    const char* const kCacheSource = "Classes/Zolva/CVTextureCache";
}

void SetCVTextureCacheFailureForTests(int cacheStatus, int textureStatus)
{
    gCacheFailure = cacheStatus;
    gTextureFailure = textureStatus;
}

CVTextureCacheRef CreateCVTextureCache()
{
    if (gCacheFailure != 0)
    {
        std::printf("Error at CVOpenGLESTextureCacheCreate: %d\n", gCacheFailure);
        // Cleared once reported, so a status set by the test hook fails a single creation.
        gCacheFailure = 0;
        return nullptr;
    }
    return std::make_shared<CVTextureCacheObject>();
}

void FlushCVTextureCache(const CVTextureCacheRef& cache)
{
    if (!cache)
        return;
    auto& t = cache->textures;
    // Erases only entries whose texture is already gone; a texture still held elsewhere keeps its
    // entry.
    t.erase(std::remove_if(t.begin(), t.end(), [](const std::weak_ptr<CVTexture>& w) { return w.expired(); }), t.end());
}

CVTextureRef CreateTextureFromCVTextureCache(const CVTextureCacheRef& cache, const CVPixelBufferRef& image, int width, int height)
{
    int status = gTextureFailure;
    // Taken and cleared before the arguments are checked, so the hook affects this call only,
    // whatever its outcome.
    gTextureFailure = 0;
    // The null tests come first because the later ones read the image. A size smaller than the
    // image is accepted and takes its top left part. Rows may be padded but not short: an image
    // 100 pixels wide needs at least 400 bytes per row, and the data must cover all its rows.
    if (status == 0 && (!cache || !image || width <= 0 || height <= 0 || width > image->width || height > image->height ||
                        image->bytesPerRow < (size_t)image->width * 4 || image->bgra.size() < image->bytesPerRow * (size_t)image->height))
        status = -6661;   // an invalid argument, as the platform reports it
    if (status != 0)
    {
        std::printf("Error at CVOpenGLESTextureCacheCreateTextureFromImage: %d\n", status);
        return nullptr;
    }
    auto texture = std::make_shared<CVTexture>();
    texture->name = gNextName++;
    texture->width = width;
    texture->height = height;
    texture->rgba.resize((size_t)width * height * 4);
    // Internal format RGBA from BGRA rows.
    for (int y = 0; y < height; ++y)
    {
        // Source rows are bytesPerRow apart, while output rows are packed at width * 4, so the two
        // offsets are computed separately.
        const uint8_t* row = image->bgra.data() + (size_t)y * image->bytesPerRow;
        uint8_t* out = texture->rgba.data() + (size_t)y * width * 4;
        for (int x = 0; x < width; ++x)
        {
            // Bytes 0 and 2 change places: B, G, R, A of 10, 20, 30, 255 becomes R, G, B, A of 30,
            // 20, 10, 255.
            out[x * 4 + 0] = row[x * 4 + 2];
            out[x * 4 + 1] = row[x * 4 + 1];
            out[x * 4 + 2] = row[x * 4 + 0];
            out[x * 4 + 3] = row[x * 4 + 3];
        }
    }
    cache->textures.push_back(texture);
    return texture;
}

uintptr_t GetGLTextureFromCVTextureCache(const CVTextureRef& texture)
{
    // Reported, not fatal: the caller gets no texture.
    SHELL_ASSERT(kCacheSource, ZolvaSelectedRenderingAPI() != 4, "ZolvaSelectedRenderingAPI() != apiMetal");
    return texture && ZolvaSelectedRenderingAPI() != 4 ? texture->name : 0;
}

void* GetMetalTextureFromCVTextureCache(const CVTextureRef& texture)
{
    SHELL_ASSERT(kCacheSource, ZolvaSelectedRenderingAPI() == 4, "ZolvaSelectedRenderingAPI() == apiMetal");
    // No Metal texture object is made here, so under API 4 the handle from
    // GetTextureFromCVTextureCache is 0.
    return nullptr;
}

uintptr_t GetTextureFromCVTextureCache(const CVTextureRef& texture)
{
    if (ZolvaSelectedRenderingAPI() == 4)
        return (uintptr_t)GetMetalTextureFromCVTextureCache(texture);
    return GetGLTextureFromCVTextureCache(texture);
}

CVPixelBufferRef CreatePixelBufferForCVTextureCache(int width, int height)
{
    // Sizes outside 1 to kMaxSurfaceSide give null, before anything is allocated.
    if (width <= 0 || height <= 0 || width > uikit::kMaxSurfaceSide || height > uikit::kMaxSurfaceSide)
        return nullptr;
    auto buffer = std::make_shared<CVPixelBuffer>();
    buffer->width = width;
    buffer->height = height;
    buffer->bytesPerRow = (size_t)width * 4;
    buffer->bgra.assign(buffer->bytesPerRow * height, 0);
    return buffer;
}

CVTextureRef CreateCVTextureWithPixelBuffer(const CVTextureCacheRef& cache, int width, int height, CVPixelBufferRef* pixelBuffer)
{
    CVPixelBufferRef buffer = CreatePixelBufferForCVTextureCache(width, height);
    // The caller's pointer is written even when creation failed, and is then null.
    if (pixelBuffer != nullptr)
        *pixelBuffer = buffer;
    return buffer ? CreateTextureFromCVTextureCache(cache, buffer, width, height) : nullptr;
}

void InitVideoSampling(CMVideoSampling* sampling)
{
    sampling->cvImageBuffer.reset();
    sampling->cvTextureCacheTexture.reset();
    // The cache can be null if creation failed; SampleVideoFrame checks for that.
    sampling->cvTextureCache = CreateCVTextureCache();
}

void ReleaseVideoSampling(CMVideoSampling* sampling)
{
    sampling->cvImageBuffer.reset();
    sampling->cvTextureCacheTexture.reset();
    sampling->cvTextureCache.reset();
}

uintptr_t SampleVideoFrame(CMVideoSampling* sampling, const CVPixelBufferRef& sampleBuffer, int* width, int* height)
{
    // Holds the frame until the next sample or the release. The sizes are written on every path,
    // as 0 for a null frame.
    sampling->cvImageBuffer = sampleBuffer;
    *width = sampleBuffer ? sampleBuffer->width : 0;
    *height = sampleBuffer ? sampleBuffer->height : 0;
    if (sampling->cvTextureCacheTexture)
    {
        // The reference must go before the flush, which removes only expired entries.
        sampling->cvTextureCacheTexture.reset();
        FlushCVTextureCache(sampling->cvTextureCache);
    }
    if (!sampling->cvTextureCache)
        return 0;
    // A null frame arrives here with size 0, is refused as an invalid argument, and the result is
    // 0.
    sampling->cvTextureCacheTexture = CreateTextureFromCVTextureCache(sampling->cvTextureCache, sampleBuffer, *width, *height);
    if (!sampling->cvTextureCacheTexture)
        return 0;
    const int api = ZolvaSelectedRenderingAPI();
    // OpenGL ES 2 needs clamping for textures whose sides are not powers of two, as is usual for
    // video frames.
    if (api == 2 || api == 3)
    {
        sampling->cvTextureCacheTexture->linearFilter = true;
        sampling->cvTextureCacheTexture->clampToEdge = true;
    }
    return GetTextureFromCVTextureCache(sampling->cvTextureCacheTexture);
}

uintptr_t LastSampledTexture(CMVideoSampling* sampling)
{
    return sampling->cvTextureCacheTexture ? GetTextureFromCVTextureCache(sampling->cvTextureCacheTexture) : 0;
}
