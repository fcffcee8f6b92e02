// Cube, 3D and array textures and sampler objects of the OpenGL ES device.

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/Logging/LogAssert.h"

#include <algorithm>

namespace
{
const int kUploadToGraphicsGLES[] = {kGraphicsFormatRGBA8, kGraphicsFormatR8, kGraphicsFormatRGBA16F};

const char* TextureKindNameGLES(uint32_t target)
{
    switch (target)
    {
        case GL_TEXTURE_CUBE_MAP: return "UploadTextureCube";
        case GL_TEXTURE_3D: return "UploadTexture3D";
        default: return "UploadTexture2DArray";
    }
}

GLint WrapModeGLES(int wrap)
{
    switch (wrap)
    {
        case 0: return GL_REPEAT;
        case 2: return GL_MIRRORED_REPEAT;
        default: return GL_CLAMP_TO_EDGE;
    }
}
}

bool GfxDeviceGLES::UploadTextureLayersGLES(TextureID texture, uint32_t target, const uint8_t* data, size_t dataSize, int width, int height,
                                            int depth, int uploadFormat, int mipCount, size_t faceDataSize)
{
    const char* what = TextureKindNameGLES(target);
    const GraphicsCapsGLES& caps = GetCaps();
    if (target != GL_TEXTURE_CUBE_MAP && caps.level < kGLLevelES3)
    {
        ErrorStringFormat("%s: texture %u needs OpenGL ES 3.0 or later", what, texture);
        return false;
    }
    if (uploadFormat < 0 || uploadFormat > 2)
    {
        ErrorStringFormat("%s: unknown format %i for texture %u", what, uploadFormat, texture);
        return false;
    }
    const int graphicsFormat = kUploadToGraphicsGLES[uploadFormat];
    if (graphicsFormat == kGraphicsFormatRGBA16F && caps.level < kGLLevelES3)
    {
        ErrorStringFormat("%s: half-float texture %u needs OpenGL ES 3.0 or later", what, texture);
        return false;
    }
    const int maxSize = target == GL_TEXTURE_CUBE_MAP ? caps.maxCubemapSize : target == GL_TEXTURE_3D ? caps.max3DTextureSize : caps.maxTextureSize;
    const int maxDepth = target == GL_TEXTURE_3D ? caps.max3DTextureSize : target == GL_TEXTURE_2D_ARRAY ? caps.maxTextureArraySlices : 6;
    if (width <= 0 || height <= 0 || depth <= 0 || mipCount <= 0 || mipCount > 16 || width > maxSize || height > maxSize || depth > maxDepth)
    {
        ErrorStringFormat("%s: invalid size %ix%ix%i with %i mips for texture %u (limits %i, depth %i)", what, width, height, depth, mipCount,
                          texture, maxSize, maxDepth);
        return false;
    }
    const GLFormatRecord f = GetGLFormatRecord(graphicsFormat);
    // Bytes of every mip (of one face for cubes), checked before anything is read.
    uint64_t needed = 0;
    for (int m = 0; m < mipCount; ++m)
    {
        const uint64_t slices = target == GL_TEXTURE_3D ? std::max(1, depth >> m) : target == GL_TEXTURE_2D_ARRAY ? depth : 1;
        needed += static_cast<uint64_t>(std::max(1, width >> m)) * std::max(1, height >> m) * slices * f.bytesPerPixel;
    }
    const bool cube = target == GL_TEXTURE_CUBE_MAP;
    if (data != nullptr && (cube ? (faceDataSize < needed || dataSize / 6 < faceDataSize) : dataSize < needed))
    {
        ErrorStringFormat("%s: %zu bytes do not cover %ix%ix%i with %i mips (%llu needed%s) for texture %u", what, dataSize, width, height, depth,
                          mipCount, (unsigned long long)needed, cube ? " per face" : "", texture);
        return false;
    }

    TextureRecordGLES& r = m_Textures[texture];
    if (r.name != 0)
    {
        m_Api.UnbindTextureEverywhere(r.name);
        m_Api.gl.glDeleteTextures(1, &r.name);
        r.name = 0;
    }
    const GLESEntryPoints& gl = m_Api.gl;
    gl.glGenTextures(1, &r.name);
    r.target = target;
    r.width = width;
    r.height = height;
    r.depth = depth;
    r.mipCount = mipCount;
    r.graphicsFormat = graphicsFormat;
    m_Api.BindTexture(0, r.name, target);
    const bool storage = caps.hasTextureStorage;
    const GLint internalFormat = caps.level == kGLLevelES2 ? static_cast<GLint>(f.format) : static_cast<GLint>(f.internalFormat);
    if (target == GL_TEXTURE_CUBE_MAP)
    {
        if (storage)
            gl.glTexStorage2D(target, mipCount, f.internalFormat, width, height);
        for (int face = 0; face < 6; ++face)
        {
            const uint8_t* p = data != nullptr ? data + faceDataSize * static_cast<size_t>(face) : nullptr;
            for (int m = 0; m < mipCount; ++m)
            {
                const int w = std::max(1, width >> m), h = std::max(1, height >> m);
                const GLenum faceTarget = GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face);
                if (storage)
                {
                    if (p != nullptr)
                        gl.glTexSubImage2D(faceTarget, m, 0, 0, w, h, f.format, f.type, p);
                }
                else
                    gl.glTexImage2D(faceTarget, m, internalFormat, w, h, 0, f.format, f.type, p);
                if (p != nullptr)
                    p += static_cast<size_t>(w) * h * f.bytesPerPixel;
            }
        }
    }
    else
    {
        gl.glTexStorage3D(target, mipCount, f.internalFormat, width, height, depth);
        const uint8_t* p = data;
        for (int m = 0; m < mipCount && p != nullptr; ++m)
        {
            const int w = std::max(1, width >> m), h = std::max(1, height >> m);
            const int d = target == GL_TEXTURE_3D ? std::max(1, depth >> m) : depth;
            gl.glTexSubImage3D(target, m, 0, 0, 0, w, h, d, f.format, f.type, p);
            p += static_cast<size_t>(w) * h * d * f.bytesPerPixel;
        }
    }
    gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, mipCount > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (target != GL_TEXTURE_2D_ARRAY && caps.level >= kGLLevelES3)
        gl.glTexParameteri(target, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    if (caps.hasTextureMaxLevel)
        gl.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, mipCount - 1);
    return true;
}

void GfxDeviceGLES::UploadTextureCube(TextureID texture, GfxBytes data, int faceDataSize, int size, int format, int mipCount, uint32_t flags)
{
    if (faceDataSize < 0)
    {
        ErrorStringFormat("UploadTextureCube: negative face size for texture %u", texture);
        return;
    }
    UploadTextureLayersGLES(texture, GL_TEXTURE_CUBE_MAP, static_cast<const uint8_t*>(data.data), data.size, size, size, 6, format, mipCount,
                            static_cast<size_t>(faceDataSize));
}

void GfxDeviceGLES::UploadTexture3D(TextureID texture, GfxBytes data, int width, int height, int depth, int format, int mipCount, uint32_t flags)
{
    UploadTextureLayersGLES(texture, GL_TEXTURE_3D, static_cast<const uint8_t*>(data.data), data.size, width, height, depth, format, mipCount, 0);
}

void GfxDeviceGLES::UploadTexture2DArray(TextureID texture, GfxBytes data, int width, int height, int sliceCount, int format, int mipCount, uint32_t flags)
{
    UploadTextureLayersGLES(texture, GL_TEXTURE_2D_ARRAY, static_cast<const uint8_t*>(data.data), data.size, width, height, sliceCount, format,
                            mipCount, 0);
}

void GfxDeviceGLES::SetTextureParams(TextureID texture, const GfxTextureSamplingParams& params)
{
    auto it = m_Textures.find(texture);
    if (it == m_Textures.end())
    {
        ErrorStringFormat("SetTextureParams: texture %u does not exist", texture);
        return;
    }
    TextureRecordGLES& r = it->second;
    const bool mips = r.mipCount > 1;
    const GLint mag = params.filterMode == 0 ? GL_NEAREST : GL_LINEAR;
    const GLint min = !mips ? mag : params.filterMode == 0 ? GL_NEAREST_MIPMAP_NEAREST : params.filterMode == 1 ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR;
    const GLESEntryPoints& gl = m_Api.gl;
    if (GetCaps().level < kGLLevelES3)
    {
        // No sampler objects: the texture carries its own sampling state.
        m_Api.BindTexture(0, r.name, r.target);
        gl.glTexParameteri(r.target, GL_TEXTURE_MIN_FILTER, min);
        gl.glTexParameteri(r.target, GL_TEXTURE_MAG_FILTER, mag);
        gl.glTexParameteri(r.target, GL_TEXTURE_WRAP_S, WrapModeGLES(params.wrapU));
        gl.glTexParameteri(r.target, GL_TEXTURE_WRAP_T, WrapModeGLES(params.wrapV));
        return;
    }
    // The key holds only what the sampler depends on, so equal settings share one object.
    GfxTextureSamplingParams key = params;
    key.reserved = mips ? 1 : 0;
    uint32_t& sampler = m_SamplerObjects[key];
    if (sampler == 0)
    {
        gl.glGenSamplers(1, &sampler);
        gl.glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, min);
        gl.glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, mag);
        gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, WrapModeGLES(params.wrapU));
        gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, WrapModeGLES(params.wrapV));
        gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, WrapModeGLES(params.wrapW));
        if (params.minLod < params.maxLod)
        {
            gl.glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, params.minLod);
            gl.glSamplerParameterf(sampler, GL_TEXTURE_MAX_LOD, params.maxLod);
        }
        if (params.compareMode != 0)
        {
            gl.glSamplerParameteri(sampler, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            gl.glSamplerParameteri(sampler, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
    }
    r.sampler = sampler;
}
